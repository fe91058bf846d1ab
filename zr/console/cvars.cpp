/*
 * Keeps a table that ties names to raw pointers and a type tag, and converts between text and the
 * settings behind them. Set and GetText look the entry up with Find and switch on its type; Save
 * walks the whole table with the same formats. The settings belong to other code and must outlive
 * their entries, and each must really have the registered type, because the pointers are cast
 * without a check. Save hands its lines to FormatSavedCommand so that the "set" command can read
 * them back.
 */
#include "zr/console/cvars.h"

#include <cerrno>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zr/console/savedline.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// Decimal integer conversion; the callers clamp it to their 32-bit type.
long long ParseInteger(const char* text) { return strtoll(text, nullptr, 10); }

// A string variable's text, bounded by its buffer even when the owner left no terminator.
constexpr int kStringTextMax = static_cast<int>(kCVarStringSize - 1);

}  // namespace

// Only the names are owned; the variables stay untouched.
ConsoleVars::~ConsoleVars() {
    for (ConsoleVar& var : entries) ZRfree(var.name);
}

void ConsoleVars::Register(const char* name, void* variable, int32_t type,
                           ConsoleVarCallback callback, void* arg, uint8_t flags) {
    if (!name) return;
    // Duplicates are accepted: Find keeps returning the earlier entry, while Save writes both.
    // Growing the vector may move the entries, so pointers obtained from Find must not be kept
    // across this call.
    entries.push_back(ConsoleVar{ZRstrdup(name), variable, arg, callback, flags, type});
}

int ConsoleVars::Unregister(const char* name) {
    if (!name) return 0;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (strcmp(it->name, name) == 0) {
            // ConsoleVar has no destructor, so the name has to be freed before the entry is
            // erased.
            ZRfree(it->name);
            entries.erase(it);
            return 1;
        }
    }
    return 0;
}

// The result points into the vector and is valid until the next Register or Unregister.
ConsoleVar* ConsoleVars::Find(const char* name) {
    if (!name) return nullptr;
    for (ConsoleVar& var : entries) {
        if (strcmp(var.name, name) == 0) return &var;
    }
    return nullptr;
}

int ConsoleVars::Set(const char* name, const char* text) {
    ConsoleVar* var = Find(name);
    if (!var || !text || !var->variable) return 0;
    switch (var->type) {
        case kCVarInt: {
            // Reads leading digits only: "12abc" gives 12, and text without a number gives 0. Out
            // of range values are clamped, so 3000000000 is stored as 2147483647.
            long long value = ParseInteger(text);
            if (value > INT_MAX) value = INT_MAX;
            if (value < INT_MIN) value = INT_MIN;
            *static_cast<int32_t*>(var->variable) = static_cast<int32_t>(value);
            break;
        }
        case kCVarFloat:
            *static_cast<float*>(var->variable) = static_cast<float>(strtod(text, nullptr));
            break;
        case kCVarDouble:
            *static_cast<double*>(var->variable) = strtod(text, nullptr);
            break;
        case kCVarString: {
            char* buffer = static_cast<char*>(var->variable);
            strncpy(buffer, text, kCVarStringSize - 1);
            // strncpy writes no terminator when the text has 255 characters or more.
            buffer[kCVarStringSize - 1] = '\0';
            break;
        }
        case kCVarUnsigned: {
            long long value = ParseInteger(text);
            // Rejected before anything is stored, so the old value stays and no callback runs. At
            // the other end 5000000000 becomes 4294967295.
            if (value < 0) return 0;
            if (value > UINT_MAX) value = UINT_MAX;
            *static_cast<uint32_t*>(var->variable) = static_cast<uint32_t>(value);
            break;
        }
        default:
            return 0;
    }
    // Runs after the store, so the callback sees the new value, and also when the value did not
    // change. The entry is not used afterwards, so the callback may alter the table.
    if (var->callback) var->callback(var, var->arg);
    return 1;
}

int ConsoleVars::GetText(const char* name, char* buffer, size_t size) {
    ConsoleVar* var = Find(name);
    if (!var || !buffer || size == 0 || !var->variable) return 0;
    switch (var->type) {
        case kCVarInt:
            snprintf(buffer, size, "%d", *static_cast<const int32_t*>(var->variable));
            break;
        case kCVarFloat:
            snprintf(buffer, size, "%f", static_cast<double>(*static_cast<const float*>(var->variable)));
            break;
        case kCVarDouble:
            snprintf(buffer, size, "%f", *static_cast<const double*>(var->variable));
            break;
        case kCVarString:
            // The quotes mark a string for display; Save omits them because FormatSavedCommand
            // picks its own.
            snprintf(buffer, size, "'%.*s'", kStringTextMax, static_cast<const char*>(var->variable));
            break;
        case kCVarUnsigned:
            snprintf(buffer, size, "%u", *static_cast<const uint32_t*>(var->variable));
            break;
        default:
            return 0;
    }
    return 1;
}

int ConsoleVars::Save(const char* path, int mode) {
    if (!path) {
        LogPrintf("set: the variables cannot be saved: no file named\n");
        return -1;
    }
    FILE* file = fopen(path, mode == 1 ? "w" : "a");
    if (!file) {
        LogPrintf("set: cannot open '%s' to save the variables: %s\n", path, strerror(errno));
        return -1;
    }
    for (const ConsoleVar& var : entries) {
        if ((var.flags & kCVarNotSaved) || !var.variable) continue;
        // The longest number is the largest negative double in "%f": a sign, 309 digits, the point
        // and 6 decimals make 317 characters, which fit with the terminator.
        char value[kCVarTextSize];
        switch (var.type) {
            case kCVarInt:
                snprintf(value, sizeof value, "%d", *static_cast<const int32_t*>(var.variable));
                break;
            case kCVarFloat:
                snprintf(value, sizeof value, "%f",
                         static_cast<double>(*static_cast<const float*>(var.variable)));
                break;
            case kCVarDouble:
                snprintf(value, sizeof value, "%f", *static_cast<const double*>(var.variable));
                break;
            case kCVarString:
                snprintf(value, sizeof value, "%.*s", kStringTextMax,
                         static_cast<const char*>(var.variable));
                break;
            case kCVarUnsigned:
                snprintf(value, sizeof value, "%u", *static_cast<const uint32_t*>(var.variable));
                break;
            default:
                // Continues the loop over the entries, so an entry of unknown type writes no line.
                continue;
        }
        std::string line;
        // A refused value costs only its own line; the result of Save reflects file errors alone.
        if (FormatSavedCommand(line, "set", var.name, value)) {
            fputs(line.c_str(), file);
        } else {
            LogPrintf("set: '%s' not saved: its value cannot be written as one command line\n",
                      var.name);
        }
    }
    // Has to be read before fclose ends the stream. fclose flushes what is still buffered, so it
    // can fail even when every fputs succeeded.
    const bool writeFailed = ferror(file) != 0;
    const int closed = fclose(file);
    if (writeFailed || closed != 0) {
        LogPrintf("set: cannot write the variables to '%s': %s\n", path, strerror(errno));
        return -1;
    }
    return 0;
}
