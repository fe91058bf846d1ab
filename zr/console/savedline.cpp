/*
 * Builds one console line from a command, a name and a value, and refuses any text that
 * SplitCommandLine would not return unchanged.
 */
#include "zr/console/savedline.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "zr/console/command.h"

char ChooseSaveQuote(const char* text) {
    if (!strchr(text, '"')) return '"';
    if (!strchr(text, '\'')) return '\'';
    return 0;
}

namespace {

bool IsBareName(const char* text) {
    // Mirrors the splitter, where a quote matters only at the start of a word, so a"b may stay
    // bare.
    if (!*text || *text == '"' || *text == '\'') return false;
    for (const char* p = text; *p; ++p) {
        if (*p == ';' || isspace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

bool HasLineBreak(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

// Appends text as one word in quotes; false when it cannot be.
bool AppendQuoted(std::string& line, const char* text) {
    // A line break would end the line early when the file is read, even inside quotes.
    if (HasLineBreak(text)) return false;
    char quote = ChooseSaveQuote(text);
    if (!quote) return false;
    line += quote;
    line += text;
    line += quote;
    return true;
}

}  // namespace

bool FormatSavedCommand(std::string& out, const char* command, const char* name,
                        const char* value) {
    if (!command || !name || !value) return false;
    std::string line = command;
    line += ' ';
    if (IsBareName(name)) {
        line += name;
    } else if (!AppendQuoted(line, name)) {
        return false;
    }
    line += ' ';
    if (!AppendQuoted(line, value)) return false;
    // Measured before the line break is added, so exactly 255 characters still pass.
    if (line.size() > static_cast<size_t>(kCommandLineMax)) return false;
    line += '\n';
    // Assigned last, so every failure above leaves out as it was.
    out = std::move(line);
    return true;
}
