// The program folder of the plug-in loader tests: a fresh temporary folder made the working
// directory, with the built plug-in linked into drivers/, an empty shaders/ and a windowed
// config.ini of the given size (and any further "[gl4]" lines); left and removed again by
// Leave or on destruction.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class LoaderFolder {
public:
    ~LoaderFolder() { Leave(); }
    // False when the folder cannot be made, entered or given the plug-in.
    bool Enter(const char* name, int width, int height, const std::string& moreLines = "")
    {
        std::string tmpl = "/tmp/" + std::string(name) + "XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return false;
        m_dir = tmpl;
        if (!getcwd(m_old, sizeof m_old) || chdir(m_dir.c_str()) != 0) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
            m_dir.clear();
            return false;
        }
        mkdir("drivers", 0755);
        mkdir("shaders", 0755);
        std::ofstream("config.ini") << "[gl4]\nwindowmode=1\nxsize=" << width << "\nysize=" << height << "\n"
                                    << moreLines;
        return symlink(GLCORE4_MODULE, "drivers/glcore4.so") == 0;
    }
    void Leave()
    {
        if (m_dir.empty())
            return;
        EXPECT_EQ(chdir(m_old), 0);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        EXPECT_FALSE(ec) << m_dir;
        m_dir.clear();
    }

private:
    char m_old[4096] = {};
    std::string m_dir;
};
