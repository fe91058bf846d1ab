// The log and file-output service handed to the driver plug-ins.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrsysfuncs.h"

namespace {

// Forwards the plug-ins' calls to the global log and to C streams. The sink is looked up on each
// call, so a newly installed log takes effect at once.
class ZRLogFuncs final : public ZRLogFuncsIF {
public:
    int Remove(const char* path) override { return unlink(path); }

    // Opens, appends and closes on every call, so no stream is held between calls. When the path
    // cannot be opened, for example because its directory is missing, the text is dropped
    // silently.
    void LogToFile(const char* path, const char* format, ...) override {
        FILE* f = fopen(path, "a");
        if (!f) return;
        va_list args;
        va_start(args, format);
        vfprintf(f, format, args);
        va_end(args);
        fflush(f);
        fclose(f);
    }

    void Printf(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        GetGameLog()->VPrintf(format, args);
        va_end(args);
    }

    // Goes straight to Write without formatting: percent signs stay as they are and the buffer's
    // length limit does not apply.
    void Print(const char* text) override { GetGameLog()->Write(text); }

    int AppendToFile(const char* path, const char* text) override {
        FILE* f = fopen(path, "a");
        if (!f) return 0;
        fputs(text, f);
        fflush(f);
        // The result is that of fclose, 0 on success or EOF.
        return fclose(f);
    }

    // The caller owns the stream and gives it back through FileClose; null means that the open
    // failed.
    FILE* FileOpen(const char* path, const char* mode) override { return fopen(path, mode); }

    int FilePrintf(FILE* stream, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        int n = vfprintf(stream, format, args);
        va_end(args);
        return n;
    }

    int FilePuts(const char* text, FILE* stream) override { return fputs(text, stream); }

    size_t FileWrite(const void* data, size_t size, size_t count, FILE* stream) override {
        return fwrite(data, size, count, stream);
    }

    int FileClose(FILE* stream) override { return fclose(stream); }
};

ZRLogFuncs s_logFuncs;

}  // namespace

ZRLogFuncsIF* g_logFuncs = &s_logFuncs;
