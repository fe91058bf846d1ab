#include <gtest/gtest.h>

#include <string>

#include "iup/driver/iupkr_canvaslines.h"

TEST(CanvasLines, StripsColoursWidthsAndPolylines)
{
    // Two red strips 3 wide; the first from (10, 10), 50 long plus the width along its way.
    auto s = iupkrParseCanvasLines("w3;c255,0,0,255;10,10-60,10-60,40", 0, 0);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0].x, 10);
    EXPECT_FLOAT_EQ(s[0].y, 10);
    EXPECT_FLOAT_EQ(s[0].w, 53);
    EXPECT_FLOAT_EQ(s[0].h, 0);
    EXPECT_FLOAT_EQ(s[1].x, 60);
    EXPECT_FLOAT_EQ(s[1].y, 10);
    EXPECT_FLOAT_EQ(s[1].w, 0);
    EXPECT_FLOAT_EQ(s[1].h, 33);
    for (const auto& seg : s) {
        EXPECT_FLOAT_EQ(seg.width, 3);
        EXPECT_FLOAT_EQ(seg.color[0], 1);
        EXPECT_FLOAT_EQ(seg.color[1], 0);
        EXPECT_FLOAT_EQ(seg.color[3], 1);
        EXPECT_EQ(seg.flags, 33u | 0xcu);
    }
    // ";" ends a polyline: two segments, not three; points are relative to the canvas.
    s = iupkrParseCanvasLines("0,0-10,0;20,0-30,0", 100, 50);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0].x, 100);
    EXPECT_FLOAT_EQ(s[0].w, 12);  // default width 2
    EXPECT_FLOAT_EQ(s[1].x, 120);
    EXPECT_FLOAT_EQ(s[1].y, 50);
    EXPECT_FLOAT_EQ(s[0].color[2], 1);  // white until a colour token
}

TEST(CanvasLines, ModesAndMalformedTokens)
{
    struct Case {
        const char* text;
        size_t segments;
        unsigned flags;  // of the last segment
        float red;
    };
    const Case cases[] = {
        {"a0,0,0,128;0,0-5,5", 1, 3u | 0xc, 0},
        {"c1,2;0,0-5,5", 1, 33u | 0xc, 1},     // a colour without four numbers keeps white
        {"a1,2;0,0-5,5", 1, 3u | 0xc, 1},      // but still sets the mode
        {"0,0-x-5,5", 1, 33u | 0xc, 1},        // a malformed point is skipped, the line goes on
        {"0,0-5;6,6", 0, 0, 0},                // "5" is no point, and ";" ends the polyline
        {"0,0-0,0", 1, 33u | 0xc, 1},          // a zero step has no direction
        {"", 0, 0, 0},
        {"w", 0, 0, 0},
        {"----;;;", 0, 0, 0},
        {"0,0-99999999999999999999,0", 1, 33u | 0xc, 1},
    };
    for (const Case& c : cases) {
        const auto s = iupkrParseCanvasLines(c.text, 0, 0);
        ASSERT_EQ(s.size(), c.segments) << c.text;
        if (!s.empty()) {
            EXPECT_EQ(s.back().flags, c.flags) << c.text;
            EXPECT_FLOAT_EQ(s.back().color[0], c.red) << c.text;
        }
    }
    EXPECT_TRUE(iupkrParseCanvasLines(nullptr, 0, 0).empty());
    const auto zero = iupkrParseCanvasLines("w5;0,0-0,0", 0, 0);
    EXPECT_FLOAT_EQ(zero[0].w, 0);
    EXPECT_FLOAT_EQ(zero[0].h, 0);
}

TEST(ButtonStatus, LettersAtTheirPositions)
{
    struct Case {
        uint32_t flags;
        const char* status;
    };
    const Case cases[] = {
        {0, "                 "},
        {0x800009, "  1              "},  // a double-click press of button 1: no mark for the double
        {0x80000000u | 0x40000000u | 0x10 | 0x20, "SC 23            "},
        {0x100 | 0x4000 | 0x8000, "     4     AB    "},
        {0x80 | 0x40 | 0x1000000 | 0x10000000, "             UDLJ"},
        {0x20000000, "                 "},  // alt has no place
        {0xffffffffu, "SC123456789ABUDLJ"},
    };
    for (const Case& c : cases) {
        char buf[18];
        iupkrButtonStatus(buf, c.flags);
        EXPECT_EQ(std::string(buf), c.status) << std::hex << c.flags;
    }
}
