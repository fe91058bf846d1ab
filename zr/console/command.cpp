/*
 * Splits each console line into commands, looks every name up in one process-wide linked list and
 * runs the object found there. A command object links itself into that list when it is
 * constructed, and ClearEvents deletes the whole list. An alias feeds its text back into
 * ProcessCommand through g_commandProcessor, so one line can nest; s_depth bounds the nesting and
 * s_expanded the total work. Command files take the same path line by line, and saved aliases are
 * written as lines that this path can read again.
 */
#include "zr/console/command.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/console/savedline.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

// Alias texts and the "alias" callback reach the processor only through this pointer; while it is
// null both do nothing.
CommandProcessor* g_commandProcessor = nullptr;

namespace {

BaseEvent* s_events = nullptr;  // newest first
int s_depth = 0;                // ProcessCommand calls under way
int s_expanded = 0;             // commands run for the outermost line under way
bool s_expansionCut = false;    // that line hit kCommandExpansionLimit

// The axes the input system drives directly; command lines never run them.
const char* const kAnalogAxisNames[] = {
    "+TurnLeft",  "+TurnRight",  "+TurnUp",     "+TurnDown", "+StrafeLeft", "+StrafeRight",
    "+StrafeUp",  "+StrafeDown", "+RotateCW",   "+RotateCCW", "+Accelerate", "+Decelerate",
    "+Brakes",    "+LookX",      "+LookY",      "Turn",      "Pitch",       "Roll",
    "Accel",      "StrafeLR",    "StrafeUD",
};

bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The quote an alias is listed with.
char ListQuote(const char* text) { return strchr(text, '"') ? '\'' : '"'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Command objects

BaseEvent::BaseEvent(const char* name_)
    : name(ZRstrdup(name_ ? name_ : "")), kind(kEventPlain), next(s_events) {
    // Linking at the head hides an older command of the same name from FindEvent without removing
    // it.
    s_events = this;
}

// Does not unlink the object, so the list must already have moved past it, as ClearEvents
// arranges.
BaseEvent::~BaseEvent() { ZRfree(name); }

CommandFunc::CommandFunc(const char* name_, CommandCallback callback_, void* arg_)
    : BaseEvent(name_), callback(callback_), arg(arg_) {
    kind = kEventFunction;
}

void CommandFunc::Execute(int, const CommandWords& words) {
    if (callback) callback(words, arg);
}

AliasEvent::AliasEvent(const char* name_, const char* text_)
    : BaseEvent(name_), text(ZRstrdup(text_ ? text_ : "")) {
    // DefineAlias, ListCommands and SaveAliases cast to AliasEvent on the strength of this value
    // alone, so no other class may carry it.
    kind = kEventAlias;
}

AliasEvent::~AliasEvent() { ZRfree(text); }

void AliasEvent::Execute(int, const CommandWords&) {
    // ProcessCommand copies the line first, so the alias may redefine itself while it runs.
    if (g_commandProcessor) g_commandProcessor->ProcessCommand(text);
}

void AliasEvent::SetText(const char* text_) {
    // Copied before the old text is freed, so text_ may point into the current text.
    char* copy = ZRstrdup(text_ ? text_ : "");
    ZRfree(text);
    text = copy;
}

BaseEvent* GetFirstEvent() { return s_events; }

bool IsAnalogAxisName(const char* name) {
    if (!name) return false;
    for (const char* axis : kAnalogAxisNames) {
        if (strcasecmp(name, axis) == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Splitting

std::vector<ParsedCommand> SplitCommandLine(const char* line) {
    std::vector<ParsedCommand> commands;
    if (!line) return commands;
    // The scan below writes terminators over separators, so it works on its own copy and leaves
    // the caller's text alone.
    std::string copy = line;
    char* s = copy.data();
    size_t pos = 0;

    for (;;) {
        // The command's name.
        while (IsBlank(s[pos])) ++pos;
        if (!s[pos]) return commands;
        // Empty commands are dropped here: " ;; cmd" yields just "cmd".
        if (s[pos] == ';') {
            ++pos;
            continue;
        }
        size_t start = pos;
        while (s[pos] && s[pos] != ';' && !IsBlank(s[pos])) ++pos;
        // The separator is kept before the terminator overwrites it, because it decides what
        // follows: end of line, next command or words. In "set a 1" it is the blank at index 3,
        // and the words are read from index 4.
        char end = s[pos];
        s[pos] = '\0';
        commands.push_back(ParsedCommand{std::string(s + start), {}});
        // Refers into the vector, so it holds only until the next push_back, which comes after
        // this command's words are complete.
        CommandWords& words = commands.back().words;
        if (!end) return commands;
        ++pos;
        if (end == ';') continue;

        // Its words, up to ";" or the end of the line.
        bool nextCommand = false;
        while (!nextCommand) {
            while (IsBlank(s[pos])) ++pos;
            char c = s[pos];
            if (!c) return commands;
            // A quote counts only where a word starts, so a"b stays one plain word. Inside quotes,
            // blanks, ";" and the other quote character are ordinary text.
            if (c == '"' || c == '\'') {
                start = pos + 1;
                char* close = strchr(s + start, c);
                // Without a closing quote the word takes the rest of the line, any ";" included.
                if (!close) {
                    words.emplace_back(s + start);
                    return commands;
                }
                *close = '\0';
                words.emplace_back(s + start);
                // Scanning resumes directly behind the closing quote, so "a b"c gives the two
                // words a b and c.
                pos = static_cast<size_t>(close - s) + 1;
            } else if (c == ';') {
                ++pos;
                nextCommand = true;
            } else {
                start = pos;
                while (s[pos] && s[pos] != ';' && !IsBlank(s[pos])) ++pos;
                end = s[pos];
                s[pos] = '\0';
                words.emplace_back(s + start);
                if (!end) return commands;
                ++pos;
                if (end == ';') nextCommand = true;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The processor

CommandProcessor::~CommandProcessor() { ClearEvents(); }

void CommandProcessor::ProcessCommand(const char* line) {
    // Tested before the increment, so depths 0 to 10 pass, which makes 11 nested calls, and this
    // early return has no count to undo.
    if (s_depth > kCommandDepthLimit) return;
    if (!line) return;
    // Only the outermost call resets the budget; the alias texts it runs all draw on the same one.
    if (s_depth == 0) {
        s_expanded = 0;
        s_expansionCut = false;
    }
    ++s_depth;
    // The whole line is split before its first command runs, and the names and words are owned
    // here, so they outlast any change a command makes to aliases.
    std::vector<ParsedCommand> commands = SplitCommandLine(line);
    for (const ParsedCommand& command : commands) {
        // Aliases that run each other fan out: one line may expand to this many commands.
        if (s_expansionCut) break;
        // Counted before the name is looked at, so skipped and unknown commands use up the budget
        // too. Command 4096 still runs; command 4097 sets the flag, which also ends the loops of
        // the outer calls once they resume.
        if (++s_expanded > kCommandExpansionLimit) {
            s_expansionCut = true;
            LogPrintf("Error: a command line expands to more than %d commands; the rest is not run\n",
                      kCommandExpansionLimit);
            break;
        }
        const char* name = command.name.c_str();
        // Compares case exactly, unlike FindEvent, so "SET" is skipped in this mode.
        if (setOnly && strcmp(name, "set") != 0) continue;
        // Comes before the lookup, so an axis name without a command object logs no error either.
        if (IsAnalogAxisName(name)) continue;
        BaseEvent* event = FindEvent(name);
        if (event) {
            event->Execute(kCommandPressState, command.words);
        } else if (!setOnly) {
            LogPrintf("Error: no such command '%s'\n", name);
        }
    }
    --s_depth;
}

int CommandProcessor::LoadCommands(const char* path) {
    MediaFile* file = MediaOpen(path, "r", nullptr);
    if (!file) return 0;
    // One byte more than a line may hold tells a longer line: it is refused whole, none of
    // its pieces runs.
    char line[kCommandLineMax + 2];
    int number = 0;
    while (MediaGetLine(line, kCommandLineMax + 1, file)) {
        // Counts lines of the file, not pieces: the rest of an overlong line is swallowed below
        // without counting, which keeps the logged numbers right.
        ++number;
        if (strlen(line) > static_cast<size_t>(kCommandLineMax)) {
            if (!setOnly)
                LogPrintf("Error: line %d of %s is longer than %d characters; not run\n", number,
                          path, kCommandLineMax);
            // The rest of the line: pieces until one shorter than the buffer ends it.
            while (MediaGetLine(line, kCommandLineMax + 1, file) &&
                   strlen(line) > static_cast<size_t>(kCommandLineMax)) {
            }
            continue;
        }
        // Only a "#" in the first column marks a comment; " #x" runs as a command named "#x". If a
        // running command calls LoadCommands, s_depth is already above zero and the file's lines
        // share that line's budget.
        if (line[0] != '#') ProcessCommand(line);
    }
    MediaClose(file);
    return 1;
}

BaseEvent* CommandProcessor::FindEvent(const char* name) {
    if (!name) return nullptr;
    for (BaseEvent* event = s_events; event; event = event->next) {
        if (strcasecmp(event->name, name) == 0) return event;
    }
    return nullptr;
}

int CommandProcessor::AddEvent(BaseEvent*) { return 1; }

int CommandProcessor::DefineAlias(const char* name, const char* text) {
    if (!name || !text) return 0;
    BaseEvent* event = FindEvent(name);
    if (event) {
        // An alias may replace another alias but not a command of a different kind.
        if (event->kind != kEventAlias) {
            if (!setOnly) LogPrintf("alias: '%s' is a reserved word\n", name);
            return 0;
        }
        // Changing the text in place keeps the object's position in the list and every pointer to
        // it valid.
        static_cast<AliasEvent*>(event)->SetText(text);
        return 1;
    }
    // The constructor has linked the object, so the list owns it from here on.
    AddEvent(new AliasEvent(name, text));
    return 1;
}

void CommandProcessor::AliasCommand(const CommandWords& words) {
    if (words.empty()) {
        ListCommands(kEventAlias);
    } else if (words.size() == 2) {
        DefineAlias(words[0].c_str(), words[1].c_str());
    } else {
        // Reached with one word or with three and more: an alias text containing blanks has to be
        // quoted to count as one word.
        LogPrintf("Usage: alias <newcommand> <command>\n");
    }
}

void CommandProcessor::AliasCommandFunc(const CommandWords& words, void*) {
    if (g_commandProcessor) g_commandProcessor->AliasCommand(words);
}

void CommandProcessor::ListCommands(int kind) {
    for (BaseEvent* event = s_events; event; event = event->next) {
        switch (kind) {
            case 0:
                LogPrintf("%s\n", event->name);
                break;
            case kEventInput:
                if (event->kind == kEventInput) LogPrintf("%s\n", event->name);
                break;
            case kEventAlias:
                if (event->kind == kEventAlias) {
                    const char* text = static_cast<AliasEvent*>(event)->text;
                    // For display only: a text holding both quote characters is still listed in
                    // single quotes, whereas SaveAliases leaves it out.
                    char quote = ListQuote(text);
                    LogPrintf("%s = %c%s%c\n", event->name, quote, text, quote);
                }
                break;
            default:
                // An unlisted kind, such as kEventFunction, ends the walk at the first entry with
                // nothing logged.
                return;
        }
    }
}

int CommandProcessor::SaveAliases(const char* path) {
    if (!path) return 0;
    FILE* file = fopen(path, "w");
    if (!file) return 0;
    // Oldest first: loading the file defines them in that order again, so the list, and the
    // file saved from it next time, come out the same.
    std::vector<AliasEvent*> aliases;
    for (BaseEvent* event = s_events; event; event = event->next) {
        if (event->kind == kEventAlias) aliases.push_back(static_cast<AliasEvent*>(event));
    }
    for (auto it = aliases.rbegin(); it != aliases.rend(); ++it) {
        std::string line;
        if (FormatSavedCommand(line, "alias", (*it)->name, (*it)->text)) {
            fputs(line.c_str(), file);
        } else {
            LogPrintf("alias: '%s' not saved: its text cannot be written as one command line\n",
                      (*it)->name);
        }
    }
    fclose(file);
    return 1;
}

// The list is static, so destroying any processor empties it for the whole process.
void CommandProcessor::ClearEvents() {
    while (s_events) {
        BaseEvent* event = s_events;
        // The head moves on before the delete, since next is gone once the object is freed.
        s_events = event->next;
        delete event;
    }
    // Only forgotten, not deleted: whoever created the processor still has to delete it.
    g_commandProcessor = nullptr;
}
