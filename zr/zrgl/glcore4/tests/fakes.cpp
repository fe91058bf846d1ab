/*
 * Backs the driver's tests with an in-memory settings store, a log on plain stdio and a temporary
 * working directory. Settings live in one map under a combined key, so what the driver writes can
 * be read back by the test and the reverse. Log calls open paths as given, so relative names land
 * in the directory that ScopedTempDir has entered, where ReadFile can fetch them.
 */
#include "fakes.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

static std::string Key(const std::string& file, const std::string& section, const std::string& key)
{
    return file + "|" + section + "|" + key;
}

int FakeIni::GetString(const char* section, const char* key, const char* def, char* buffer, int buflen,
                       const char* file)
{
    auto it = values.find(Key(file, section, key));
    // Text longer than the buffer is cut to buflen - 1 characters, and the returned length is that
    // of the cut text. buflen must be at least 1.
    snprintf(buffer, size_t(buflen), "%s", it == values.end() ? def : it->second.c_str());
    return int(strlen(buffer));
}

int FakeIni::GetInt(const char* section, const char* key, int def, const char* file)
{
    auto it = values.find(Key(file, section, key));
    // The default covers only a missing key; stored text that is not a number reads as 0.
    return it == values.end() ? def : atoi(it->second.c_str());
}

int FakeIni::SetString(const char* section, const char* key, const char* value, const char* file)
{
    values[Key(file, section, key)] = value;
    return 1;
}

int FakeIni::SetInt(const char* section, const char* key, int value, const char* file)
{
    // Recorded without the file name, and repeated writes each add an entry, so a test can check
    // order and count. SetString and Put add none.
    writes.emplace_back(std::string(section) + "/" + key, value);
    values[Key(file, section, key)] = std::to_string(value);
    return 1;
}

void FakeIni::Put(const std::string& file, const std::string& section, const std::string& key, int value)
{
    values[Key(file, section, key)] = std::to_string(value);
}

bool FakeIni::Has(const std::string& file, const std::string& section, const std::string& key) const
{
    return values.count(Key(file, section, key)) != 0;
}

int FakeIni::Value(const std::string& file, const std::string& section, const std::string& key) const
{
    auto it = values.find(Key(file, section, key));
    // A missing key and a stored 0 look alike here; Has tells them apart.
    return it == values.end() ? 0 : atoi(it->second.c_str());
}

int FileLog::Remove(const char* path) { return remove(path); }

void FileLog::LogToFile(const char* path, const char* format, ...)
{
    // Opened and closed on each call, so a test can read the text straight away.
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fclose(f);
}

void FileLog::Printf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
}

void FileLog::Print(const char* text) { fputs(text, stdout); }

int FileLog::AppendToFile(const char* path, const char* text)
{
    FILE* f = fopen(path, "a");
    if (!f)
        return 0;
    fputs(text, f);
    fclose(f);
    return 1;
}

FILE* FileLog::FileOpen(const char* path, const char* mode) { return fopen(path, mode); }

int FileLog::FilePrintf(FILE* stream, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(stream, format, ap);
    va_end(ap);
    return n;
}

int FileLog::FilePuts(const char* text, FILE* stream) { return fputs(text, stream); }
size_t FileLog::FileWrite(const void* data, size_t size, size_t count, FILE* stream)
{
    return fwrite(data, size, count, stream);
}
int FileLog::FileClose(FILE* stream) { return fclose(stream); }

ScopedTempDir::ScopedTempDir()
{
    char old[4096];
    if (getcwd(old, sizeof old))
        m_old = old;
    char tmpl[] = "/tmp/glcore4testXXXXXX";
    if (mkdtemp(tmpl))
        m_path = tmpl;
    // An empty m_path marks failure, and the destructor then removes nothing.
    if (!m_path.empty() && chdir(m_path.c_str()) != 0)
        m_path.clear();
}

ScopedTempDir::~ScopedTempDir()
{
    // Leaves the directory before deleting it, and deletes nothing if the way back fails.
    if (!m_old.empty() && chdir(m_old.c_str()) != 0)
        return;
    if (!m_path.empty()) {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (system(cmd.c_str()) != 0)
            return;
    }
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
