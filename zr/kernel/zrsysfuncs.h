// The service interfaces the program hands to its driver plug-ins: ini settings, log and
// plain file output, archive-aware file reading. Their slot orders are a contract with the
// plug-ins: never reorder, insert or remove an operation.
#pragma once

#include <cstdint>
#include <cstdio>

struct MediaFile;

class ZRIniFuncsIF {
public:
    virtual ~ZRIniFuncsIF() = default;
    virtual int GetString(const char* section, const char* key, const char* def, char* buffer,
                          int buflen, const char* file) = 0;
    virtual int GetInt(const char* section, const char* key, int def, const char* file) = 0;
    virtual int SetString(const char* section, const char* key, const char* value, const char* file) = 0;
    virtual int SetInt(const char* section, const char* key, int value, const char* file) = 0;
};

class ZRLogFuncsIF {
public:
    virtual ~ZRLogFuncsIF() = default;
    virtual int Remove(const char* path) = 0;
    virtual void LogToFile(const char* path, const char* format, ...) = 0;
    virtual void Printf(const char* format, ...) = 0;
    virtual void Print(const char* text) = 0;
    virtual int AppendToFile(const char* path, const char* text) = 0;
    virtual FILE* FileOpen(const char* path, const char* mode) = 0;
    virtual int FilePrintf(FILE* stream, const char* format, ...) = 0;
    virtual int FilePuts(const char* text, FILE* stream) = 0;
    virtual size_t FileWrite(const void* data, size_t size, size_t count, FILE* stream) = 0;
    virtual int FileClose(FILE* stream) = 0;
};

class ZRtavlibFuncsIF {
public:
    virtual ~ZRtavlibFuncsIF() = default;
    virtual int Exists(const char* path) = 0;
    virtual MediaFile* Open(const char* path, const char* mode, const unsigned char* key) = 0;
    virtual MediaFile* OpenMemory(void* data, uint64_t size) = 0;
    virtual uint64_t Read(void* buffer, uint64_t length, MediaFile* file) = 0;
    virtual uint64_t ReadItems(void* buffer, uint64_t size, uint64_t count, MediaFile* file) = 0;
    virtual int GetChar(MediaFile* file) = 0;
    virtual int Seek(MediaFile* file, int64_t offset, int whence) = 0;
    virtual int Close(MediaFile* file) = 0;
    virtual int Eof(MediaFile* file) = 0;
    virtual int64_t Tell(MediaFile* file) = 0;
    virtual int UngetChar(int c, MediaFile* file) = 0;
    virtual char* GetLine(char* buffer, int n, MediaFile* file) = 0;
    virtual int GetWord(MediaFile* file) = 0;
    virtual int8_t ReadInt8(MediaFile* file) = 0;
    virtual int16_t ReadInt16(MediaFile* file) = 0;
    virtual int32_t ReadInt32(MediaFile* file) = 0;
    virtual uint8_t ReadUInt8(MediaFile* file) = 0;
    virtual uint16_t ReadUInt16(MediaFile* file) = 0;
    virtual uint32_t ReadUInt32(MediaFile* file) = 0;
    virtual float ReadFloat(MediaFile* file) = 0;
};

// The host's service record, three pointers in this order.
struct ZRSysFuncs {
    ZRIniFuncsIF* ini;
    ZRLogFuncsIF* log;
    ZRtavlibFuncsIF* tavlib;
};
static_assert(sizeof(ZRSysFuncs) == 24);

// The process-wide service objects. g_iniFuncs and g_logFuncs exist from static
// initialisation on. g_tavlibFuncs is installed by the media layer (zr/archive) when it
// is linked into the program; it is null otherwise.
extern ZRIniFuncsIF* g_iniFuncs;
extern ZRLogFuncsIF* g_logFuncs;
extern ZRtavlibFuncsIF* g_tavlibFuncs;
