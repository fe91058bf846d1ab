// Console commands, aliases and the command processor.
//
// Every typed console line, every line of a command file, every alias and every command line
// a script runs goes through one command processor: it splits the line into ";"-separated
// commands, each into words (double or single quotes group words), finds the named command
// in the one process-wide command list and runs it with the words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The words of one command, after its name.
using CommandWords = std::vector<std::string>;

// Kinds of command objects.
enum EventKind : int32_t {
    kEventPlain = 0,     // a plain command (the analog axes of the input system)
    kEventInput = 1,     // an input command of the input manager
    kEventAlias = 2,     // AliasEvent
    kEventFunction = 3,  // CommandFunc
};

// The state commands run with from a command line: the value of a key press.
constexpr int kCommandPressState = 1001;

// Longest line a command file is read in at once (longer lines continue as the next line).
constexpr int kCommandLineMax = 255;

// Most ProcessCommand calls that may be under way at once is kCommandDepthLimit + 1.
constexpr int kCommandDepthLimit = 10;
// Most commands one outermost ProcessCommand call runs, aliases expanded: aliases that run
// each other several times would otherwise cost up to k^10 commands.
constexpr int kCommandExpansionLimit = 4096;

// A named command. The constructor links the new object at the head of the global command
// list; objects are never unlinked one by one, the whole list is deleted by ClearEvents.
class BaseEvent {
public:
    explicit BaseEvent(const char* name);
    virtual ~BaseEvent();
    BaseEvent(const BaseEvent&) = delete;
    BaseEvent& operator=(const BaseEvent&) = delete;

    // state: the input value (kCommandPressState from a command line); words: the words
    // after the command's name.
    virtual void Execute(int state, const CommandWords& words) = 0;

    char* name;       // owned copy
    int32_t kind;     // EventKind
    BaseEvent* next;  // next (older) command in the global list
};

// A command that calls a function.
using CommandCallback = void (*)(const CommandWords& words, void* arg);

class CommandFunc : public BaseEvent {
public:
    CommandFunc(const char* name, CommandCallback callback, void* arg);
    // Calls the callback with (words, user argument) when there is one.
    void Execute(int state, const CommandWords& words) override;

    CommandCallback callback;
    void* arg;
};

// A name standing for a command line.
class AliasEvent : public BaseEvent {
public:
    AliasEvent(const char* name, const char* text);
    ~AliasEvent() override;
    // Runs the text through the global command processor; the words are ignored.
    void Execute(int state, const CommandWords& words) override;
    void SetText(const char* text);

    char* text;  // owned copy
};

// The first (newest) command of the global list, or null.
BaseEvent* GetFirstEvent();

// True for the names of the analog axes, which command lines never run (compared without
// regard to case).
bool IsAnalogAxisName(const char* name);

// One parsed command of a line.
struct ParsedCommand {
    std::string name;
    CommandWords words;
};
// Splits a command line into its commands the way ProcessCommand does.
std::vector<ParsedCommand> SplitCommandLine(const char* line);

class CommandProcessor {
public:
    CommandProcessor() = default;
    // Deletes every command and clears the global pointer (ClearEvents).
    ~CommandProcessor();
    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

    // Runs a command line. With the set-only flag set only commands named exactly "set" run
    // and nothing is logged; the analog-axis names are skipped silently; an unknown command
    // logs "Error: no such command '%s'". Calls nested deeper than the limit return at once.
    void ProcessCommand(const char* line);
    // Runs every line of a file read through the media layer, except lines beginning with
    // "#"; a line longer than kCommandLineMax characters is refused whole with one log line.
    // 1, or 0 when the file cannot be opened.
    int LoadCommands(const char* path);
    // The newest command of that name (without regard to case), or null.
    static BaseEvent* FindEvent(const char* name);
    // Registration hook; the constructor has already linked the command. Returns 1.
    static int AddEvent(BaseEvent* command);
    // Defines or redefines an alias. 0 when name or text is missing or a command of that
    // name exists that is not an alias ("alias: '%s' is a reserved word" unless set-only).
    int DefineAlias(const char* name, const char* text);
    // The console command "alias": no words lists the aliases, two words define one.
    void AliasCommand(const CommandWords& words);
    // Callback form of AliasCommand for a CommandFunc (uses the global processor).
    static void AliasCommandFunc(const CommandWords& words, void* arg);
    // Kind 0: every command name; 1: the input commands; 2: the aliases with their text.
    void ListCommands(int kind);
    // Writes one "alias" line per alias, oldest first, replacing the file. 1, or 0 when the path is
    // missing or the file cannot be created. An alias that cannot be written so that it
    // reads back as the same single command is left out with a log line.
    int SaveAliases(const char* path);
    // Deletes every command object and forgets the global processor.
    static void ClearEvents();

    bool SetOnly() const { return setOnly != 0; }
    void SetSetOnly(bool on) { setOnly = on ? 1 : 0; }

    uint8_t setOnly = 0;
};

// The global processor (created by the game's set-up), or null.
extern CommandProcessor* g_commandProcessor;
