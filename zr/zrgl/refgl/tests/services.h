// Host services for the driver's tests: an in-memory ini service recording every write, and
// helpers for a temporary working folder.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zr/kernel/zrsysfuncs.h"

class MemoryIni : public ZRIniFuncsIF {
public:
    int GetString(const char* section, const char* key, const char* def, char* buffer, int buflen,
                  const char* file) override;
    int GetInt(const char* section, const char* key, int def, const char* file) override;
    int SetString(const char* section, const char* key, const char* value, const char* file) override;
    int SetInt(const char* section, const char* key, int value, const char* file) override;

    void Put(const std::string& file, const std::string& key, int value);
    bool Has(const std::string& file, const std::string& key) const;
    int Value(const std::string& file, const std::string& key) const;

    std::map<std::string, std::string> values;         // "file|section|key"
    std::vector<std::pair<std::string, int>> writes;  // "file|key" and value, in order
};

// A fresh temporary working folder for one test; the old one is restored after.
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
// Runs a shell command and answers its standard output.
std::string RunCommand(const std::string& command);
