// Host services for the driver's tests: settings kept in memory (with a record of every
// write) and a log that writes plain files in the working directory.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zr/kernel/zrsysfuncs.h"

class FakeIni : public ZRIniFuncsIF {
public:
    int GetString(const char* section, const char* key, const char* def, char* buffer, int buflen,
                  const char* file) override;
    int GetInt(const char* section, const char* key, int def, const char* file) override;
    int SetString(const char* section, const char* key, const char* value, const char* file) override;
    int SetInt(const char* section, const char* key, int value, const char* file) override;

    void Put(const std::string& file, const std::string& section, const std::string& key, int value);
    bool Has(const std::string& file, const std::string& section, const std::string& key) const;
    int Value(const std::string& file, const std::string& section, const std::string& key) const;

    std::map<std::string, std::string> values;
    std::vector<std::pair<std::string, int>> writes;  // "section/key" and value, in order
};

class FileLog : public ZRLogFuncsIF {
public:
    int Remove(const char* path) override;
    void LogToFile(const char* path, const char* format, ...) override;
    void Printf(const char* format, ...) override;
    void Print(const char* text) override;
    int AppendToFile(const char* path, const char* text) override;
    FILE* FileOpen(const char* path, const char* mode) override;
    int FilePrintf(FILE* stream, const char* format, ...) override;
    int FilePuts(const char* text, FILE* stream) override;
    size_t FileWrite(const void* data, size_t size, size_t count, FILE* stream) override;
    int FileClose(FILE* stream) override;
};

// A fresh temporary working directory for one test; the old one is restored after.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_old;
};

std::string ReadFile(const std::string& path);
