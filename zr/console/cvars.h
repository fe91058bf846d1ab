// Console variables: names tied to settings that live elsewhere in the program, read and
// changed by name through the "set" command, the user configuration file and the scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum ConsoleVarType : int32_t {
    kCVarInt = 0,       // int32_t
    kCVarFloat = 1,     // float
    kCVarDouble = 2,    // double
    kCVarString = 3,    // char[kCVarStringSize]
    kCVarUnsigned = 4,  // uint32_t
};

// Size of a string variable's buffer; at most kCVarStringSize - 1 characters are kept.
constexpr size_t kCVarStringSize = 256;
// A buffer of this size holds every text GetText makes.
constexpr size_t kCVarTextSize = 320;
// Flag bit: the variable is not written by Save.
constexpr uint8_t kCVarNotSaved = 0x01;

struct ConsoleVar;
// Called after each change with the entry and the registration's argument.
using ConsoleVarCallback = void (*)(ConsoleVar* var, void* arg);

struct ConsoleVar {
    char* name;       // owned copy
    void* variable;   // the setting
    void* arg;        // callback argument
    ConsoleVarCallback callback;
    uint8_t flags;    // kCVarNotSaved
    int32_t type;     // ConsoleVarType
};

// A table of variables in registration order. Names compare exactly; the first entry of a
// name wins.
class ConsoleVars {
public:
    ConsoleVars() = default;
    ~ConsoleVars();
    ConsoleVars(const ConsoleVars&) = delete;
    ConsoleVars& operator=(const ConsoleVars&) = delete;

    // Appends an entry (a missing name adds nothing).
    void Register(const char* name, void* variable, int32_t type, ConsoleVarCallback callback,
                  void* arg, uint8_t flags);
    // Removes the first entry of that name: 1, or 0 when there is none.
    int Unregister(const char* name);
    // The first entry of that name, or null.
    ConsoleVar* Find(const char* name);
    // Converts text to the entry's type, stores it and calls the callback: 1; 0 (nothing
    // stored, no callback) for an unknown or missing name, missing text, or negative text for
    // an unsigned variable.
    int Set(const char* name, const char* text);
    // Writes the value as "%d", "%f", "'%s'" or "%u" into buffer (size bytes, cut to fit):
    // 1, or 0 for a missing or unknown name or a missing buffer.
    int GetText(const char* name, char* buffer, size_t size);
    // Writes one "set" line per saved entry, replacing the file (mode 1) or appending (any
    // other mode). 0 when the file was written and closed; -1 (with one log line) when no
    // path is given, the file cannot be opened, or writing or closing it fails.
    // A string whose line would not read back as the same single command is left out with
    // a log line.
    int Save(const char* path, int mode);

    const std::vector<ConsoleVar>& Entries() const { return entries; }

private:
    std::vector<ConsoleVar> entries;
};
