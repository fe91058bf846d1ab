/*
 * Keeps ini settings in one map, keyed by file, section and name joined together, and gives a test
 * its own working folder to run in. Integers are stored as decimal text, so the string and integer
 * calls read each other's values. Put, Has and Value work on the "refgl" section alone, which lets
 * a test seed and check settings without naming it. RunCommand also does the clean-up of the
 * temporary folder.
 */
#include "services.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

static std::string Key(const std::string& file, const std::string& section, const std::string& key)
{
    return file + "|" + section + "|" + key;
}

int MemoryIni::GetString(const char* section, const char* key, const char* def, char* buffer, int buflen,
                         const char* file)
{
    auto it = values.find(Key(file, section, key));
    snprintf(buffer, size_t(buflen), "%s", it == values.end() ? def : it->second.c_str());
    return int(strlen(buffer));
}

int MemoryIni::GetInt(const char* section, const char* key, int def, const char* file)
{
    auto it = values.find(Key(file, section, key));
    return it == values.end() ? def : atoi(it->second.c_str());
}

int MemoryIni::SetString(const char* section, const char* key, const char* value, const char* file)
{
    values[Key(file, section, key)] = value;
    return 1;
}

int MemoryIni::SetInt(const char* section, const char* key, int value, const char* file)
{
    // The log entry leaves out the section. Put does not come through here, so seeded values stay
    // out of the log.
    writes.emplace_back(std::string(file) + "|" + key, value);
    values[Key(file, section, key)] = std::to_string(value);
    return 1;
}

void MemoryIni::Put(const std::string& file, const std::string& key, int value)
{
    values[Key(file, "refgl", key)] = std::to_string(value);
}

bool MemoryIni::Has(const std::string& file, const std::string& key) const
{
    return values.count(Key(file, "refgl", key)) != 0;
}

int MemoryIni::Value(const std::string& file, const std::string& key) const
{
    auto it = values.find(Key(file, "refgl", key));
    return it == values.end() ? 0 : atoi(it->second.c_str());
}

ScopedTempDir::ScopedTempDir()
{
    char buf[4096];
    if (getcwd(buf, sizeof buf))
        m_old = buf;
    // mkdtemp fills in the six X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/refgl_test_XXXXXX";
    if (mkdtemp(tmpl)) {
        m_path = tmpl;
        if (chdir(m_path.c_str()) != 0)
            m_path.clear();
    }
}

ScopedTempDir::~ScopedTempDir()
{
    // The folder is left before it is removed; if the way back fails, nothing is deleted.
    if (!m_old.empty() && chdir(m_old.c_str()) != 0)
        return;
    if (!m_path.empty())
        RunCommand("rm -rf '" + m_path + "'");
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}
