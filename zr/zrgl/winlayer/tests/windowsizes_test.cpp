// The window size of the host's settings as one more display mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr/zrgl/winlayer/glfwlayer.h"

namespace {

// Puts a space after each mode, the last one too, so the expected strings below end in a space and
// an empty list gives an empty string.
std::string Text(const LayerVideoMode* m, int n)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += std::to_string(m[i].width) + "x" + std::to_string(m[i].height) + "x" + std::to_string(m[i].bpp) + " ";
    return text;
}

}  // namespace

TEST(WindowSize, TheConfiguredSizeIsAModeWhenItFitsOnTheDesktop)
{
    // The monitor's modes seed the list, width and height are the configured size, and dw, dh and
    // dbpp describe the desktop. The whole resulting list is compared, so existing entries must
    // also keep their place.
    struct Case {
        const char* what;
        std::vector<LayerVideoMode> monitor;
        int capacity, width, height, dw, dh, dbpp;
        const char* listed;
    };
    // The rows probe both sides of each limit: 1280 wide on a 1280 desktop is added, 1281 is not.
    // An 800x600x16 mode does not block 800x600x32, since depth counts in the match.
    const Case cases[] = {
        {"a virtual display of one mode", {{1280, 1024, 32}}, 8, 800, 600, 1280, 1024, 32, "1280x1024x32 800x600x32 "},
        {"the desktop's own size exactly", {{1024, 768, 24}}, 8, 1280, 1024, 1280, 1024, 32, "1024x768x24 1280x1024x32 "},
        {"taller than the desktop", {{1280, 720, 32}}, 8, 1024, 768, 1280, 720, 32, "1280x720x32 "},
        {"wider than the desktop", {{1280, 720, 32}}, 8, 1281, 600, 1280, 720, 32, "1280x720x32 "},
        {"already a mode", {{800, 600, 32}, {1024, 768, 32}}, 8, 800, 600, 1024, 768, 32, "800x600x32 1024x768x32 "},
        {"a mode of that size at another depth", {{800, 600, 16}}, 8, 800, 600, 1024, 768, 32, "800x600x16 800x600x32 "},
        {"no size set", {{1280, 1024, 32}}, 8, 0, 0, 1280, 1024, 32, "1280x1024x32 "},
        {"one side only", {{1280, 1024, 32}}, 8, 800, 0, 1280, 1024, 32, "1280x1024x32 "},
        {"a negative side", {{1280, 1024, 32}}, 8, -800, 600, 1280, 1024, 32, "1280x1024x32 "},
        {"no room left", {{1280, 1024, 32}}, 1, 800, 600, 1280, 1024, 32, "1280x1024x32 "},
        {"no monitor modes", {}, 8, 800, 600, 1280, 1024, 32, "800x600x32 "},
    };
    for (const Case& c : cases) {
        // One slot past the capacity holds -1 as a sentinel. With capacity 1 and one monitor mode,
        // a wrong append would overwrite modes[1].
        std::vector<LayerVideoMode> modes(size_t(c.capacity) + 1, LayerVideoMode{-1, -1, -1});
        for (size_t i = 0; i < c.monitor.size(); i++)
            modes[i] = c.monitor[i];
        const int n = LayerAddWindowSize(modes.data(), int(c.monitor.size()), c.capacity, c.width, c.height, c.dw,
                                         c.dh, c.dbpp);
        EXPECT_EQ(Text(modes.data(), n), c.listed) << c.what;
        EXPECT_EQ(modes[size_t(c.capacity)].width, -1) << c.what << ": written past the list";
    }
}
