// Fixtures of the image tests: a temporary working folder with the media layer installed,
// files made there by a Python script run with the system's interpreter, and file reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zr/supervisor/core/supervisor.h"

inline std::string Shell(const std::string& command, bool* ok)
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

inline bool HaveTool(const char* name)
{
    bool ok = false;
    Shell(std::string("command -v ") + name + " >/dev/null 2>&1", &ok);
    return ok;
}

// A fresh folder made the working directory for the test's lifetime.
class ImageDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::filesystem::current_path();
        char tmpl[] = "/tmp/kr_images_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_path = tmpl;
        std::filesystem::current_path(m_path);
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);  // installs the media layer
    }
    void TearDown() override
    {
        m_sup.reset();
        std::filesystem::current_path(m_old);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Runs a Python script in the folder; skips the test when the interpreter or PIL is missing.
    void Python(const char* script, bool needMagick = false)
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "/usr/bin/python3 is missing";
        if (needMagick && !HaveTool("convert"))
            GTEST_SKIP() << "ImageMagick is missing";
        std::ofstream("make.py") << script;
        bool ok = false;
        const std::string out = Shell("/usr/bin/python3 make.py 2>&1", &ok);
        if (!ok && out.find("No module named") != std::string::npos)
            GTEST_SKIP() << out;
        ASSERT_TRUE(ok) << out;
    }
    static std::vector<uint8_t> Read(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    static std::vector<uint8_t> Pixels(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(b, b + n);
    }

    std::filesystem::path m_old, m_path;
    std::unique_ptr<ZRSupervisor> m_sup;
};
