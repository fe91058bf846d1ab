// Shared fixtures of the supervisor tests: a log that keeps its lines, a temporary working
// folder with a drivers folder, and the built test plug-ins.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zr/kernel/zrlog.h"

// Each test header's log class in a namespace of its own: binaries that link several of
// them must not get one class's members for another's.
namespace supervisortest {
// Collects every log line (without the time stamp) while it is installed.
class CaptureLog : public GameLog {
public:
    explicit CaptureLog(int level = 1) : m_oldLevel(g_loglevel)
    {
        g_loglevel = level;
        m_old = SetGameLog(this);
    }
    ~CaptureLog() override
    {
        SetGameLog(m_old == this ? nullptr : m_old);
        g_loglevel = m_oldLevel;
    }
    void Write(const char* text) override { m_text += text; }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < m_text.size()) {
            size_t end = m_text.find('\n', start);
            if (end == std::string::npos)
                end = m_text.size();
            lines.push_back(m_text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    bool Has(const std::string& line) const
    {
        for (const std::string& l : Lines())
            if (l == line)
                return true;
        return false;
    }
    int Count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : Lines())
            n += l == line;
        return n;
    }
    bool HasPrefix(const std::string& prefix) const
    {
        for (const std::string& l : Lines())
            if (l.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
    void Clear() { m_text.clear(); }
    std::string m_text;

private:
    GameLog* m_old;
    int m_oldLevel;
};
}  // namespace supervisortest
using supervisortest::CaptureLog;

// A fresh folder that is the working directory while the object lives; it holds an empty
// drivers folder.
class TempWorkDir {
public:
    TempWorkDir()
    {
        char tmpl[] = "/tmp/rndtestXXXXXX";
        m_path = mkdtemp(tmpl);
        std::filesystem::create_directory(m_path / "drivers");
        m_oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~TempWorkDir()
    {
        std::filesystem::current_path(m_oldcwd);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path Drivers() const { return m_path / "drivers"; }

    // Copies the built test plug-in <name>.so into drivers/ (under another name if given).
    void AddPlugin(const std::string& name, const std::string& as = "") const
    {
        std::filesystem::copy_file(PluginPath(name), Drivers() / (as.empty() ? name + ".so" : as),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void WriteFile(const std::filesystem::path& rel, const std::string& text) const
    {
        std::ofstream(m_path / rel) << text;
    }
    std::string ReadFile(const std::filesystem::path& rel) const
    {
        std::ifstream in(m_path / rel);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string PluginPath(const std::string& name) { return std::string(KR_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_oldcwd;
};

// Runs a shell command and gives its standard output; ok is false when it could not run or
// did not exit with 0.
inline std::string RunCommand(const std::string& command, bool* ok)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *ok = false;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *ok = pclose(p) == 0;
    return out;
}
