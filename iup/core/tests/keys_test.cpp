// The key-name table against the list in key_names.txt, and its two look-ups.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "iup/core/iupkey.h"

namespace {

std::vector<std::pair<std::string, int>> ReadFixture()
{
    std::vector<std::pair<std::string, int>> rows;
    FILE* f = std::fopen(KR_TEST_DIR "/key_names.txt", "r");
    if (!f)
        return rows;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::string s = line;
        if (s.empty() || s[0] == '#')
            continue;
        const size_t tab = s.find('\t');
        if (tab == std::string::npos)
            continue;
        rows.emplace_back(s.substr(0, tab), int(std::stoul(s.substr(tab + 1), nullptr, 16)));
    }
    std::fclose(f);
    return rows;
}

TEST(KeyNames, EveryRowInOrder)
{
    const auto expected = ReadFixture();
    ASSERT_EQ(expected.size(), 259u);
    std::vector<std::pair<std::string, int>> rows;
    IupKeyForEach([](const char* name, int code, void* data) {
        static_cast<std::vector<std::pair<std::string, int>>*>(data)->emplace_back(name, code);
    }, &rows);
    EXPECT_EQ(iupKeyCount(), 259);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

TEST(KeyNames, LookUps)
{
    EXPECT_STREQ(iupKeyCodeToName(8), "K_BS");
    EXPECT_STREQ(iupKeyCodeToName(96), "K_grave");
    EXPECT_STREQ(iupKeyCodeToName(0x41), "K_A");
    EXPECT_STREQ(iupKeyCodeToName(9), "K_TAB");
    EXPECT_STREQ(iupKeyCodeToName(0x0D), "K_CR");
    EXPECT_STREQ(iupKeyCodeToName(0x3B), "K_semicolon ");
    EXPECT_STREQ(iupKeyCodeToName(0x99), "\x99");  // in no row: the code as one character
    EXPECT_EQ(iupKeyNameToCode("K_F1"), 0xF7A);
    EXPECT_EQ(iupKeyNameToCode("K_quoteleft"), 0x60);
    EXPECT_EQ(iupKeyNameToCode("K_semicolon"), 'K');  // the real name ends in a blank
    EXPECT_EQ(iupKeyNameToCode("Z"), 0x5A);
    EXPECT_EQ(iupKeyNameToCode(""), 0);
    // Every name finds its own code, and every code a name that has it.
    IupKeyForEach([](const char* name, int code, void*) {
        EXPECT_EQ(iupKeyNameToCode(name), code) << name;
        EXPECT_EQ(iupKeyNameToCode(iupKeyCodeToName(code)), code) << name;
    }, nullptr);
}

}  // namespace
