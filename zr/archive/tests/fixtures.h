// Test helpers: the archives of the independent fixture writer (tlb_fixtures.py), made once
// per build tree, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace arctest {

inline bool FileExists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

inline std::vector<unsigned char> ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& p, const void* data, size_t n) {
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    if (n)
        fwrite(data, 1, n, f);
    fclose(f);
}

inline void WriteFile(const std::string& p, const std::string& s) { WriteFile(p, s.data(), s.size()); }

// The fixture folder, or "" when python3 cannot make it. Made into a private folder and
// renamed into place, so test processes running side by side never see half of it.
inline std::string FixtureDir() {
    static std::string dir = [] {
        const std::string final = std::string(KR_BUILD_DIR) + "/zr/archive/tlb_fixtures";
        const std::string script = std::string(KR_TEST_DIR) + "/tlb_fixtures.py";
        struct stat made, src;
        if (stat((final + "/bad_entries.txt").c_str(), &made) == 0) {
            if (stat(script.c_str(), &src) != 0 || src.st_mtime <= made.st_mtime)
                return final;
            if (system(("rm -rf " + final).c_str()) != 0)  // made by an older writer
                return std::string();
        }
        if (!FileExists("/usr/bin/python3"))
            return std::string();
        const std::string tmp = final + ".tmp" + std::to_string(getpid());
        const std::string cmd = "/usr/bin/python3 " + script + " " + tmp;
        if (system(cmd.c_str()) != 0)
            return std::string();
        if (rename(tmp.c_str(), final.c_str()) != 0)
            (void)!system(("rm -rf " + tmp).c_str());  // another process got there first
        return FileExists(final + "/bad_entries.txt") ? final : std::string();
    }();
    return dir;
}

#define REQUIRE_FIXTURES()                                                                  \
    const std::string fx = arctest::FixtureDir();                                           \
    if (fx.empty())                                                                         \
        GTEST_SKIP() << "the fixture writer needs /usr/bin/python3 with the lz4 module"

// A scratch folder of this test process, removed when the process ends.
inline std::string ScratchDir() {
    struct Scratch {
        std::string dir;
        Scratch() {
            dir = std::string(KR_BUILD_DIR) + "/zr/archive/scratch" + std::to_string(getpid());
            std::filesystem::create_directories(dir);
        }
        ~Scratch() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static Scratch scratch;
    return scratch.dir;
}

}  // namespace arctest
