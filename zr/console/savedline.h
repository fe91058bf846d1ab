// Writing command lines that read back as exactly one command.
//
// Saved files ("whxm.cfg") are console scripts: every saved alias and variable is a command
// line that the command processor runs at the next start. Such a line must split into the
// same command and words again, whatever the saved text holds. The processor knows two quote
// characters and no escape, and reads files in lines of at most kCommandLineMax characters,
// so a text is written:
//   - in double quotes when it holds no double quote, else in single quotes when it holds
//     no single quote;
//   - never when it holds both quote characters, a line break (CR or LF), or when the line
//     would be longer than kCommandLineMax characters: such a text cannot be written as one
//     command line, and the line is left out (the caller logs it).
// A name (the first word after the command) is written bare when it is a plain word (not
// empty, no white space or ";", not starting with a quote), else quoted the same way.
#pragma once

#include <string>

// The quote character for text: '"' when it holds none, '\'' when it holds no single quote,
// else 0.
char ChooseSaveQuote(const char* text);

// Builds "<command> <name> <q><value><q>\n" with q chosen by ChooseSaveQuote. Returns false
// (out unchanged) when the line cannot be written so that it reads back as the same single
// command.
bool FormatSavedCommand(std::string& out, const char* command, const char* name,
                        const char* value);
