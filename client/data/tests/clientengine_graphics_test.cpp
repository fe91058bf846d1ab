// The graphics defaults and hardware adjustments of the client engine's set-up, on a table of
// configuration variables like the game's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "client/data/clientengine_graphics.h"
#include "zr/console/cvars.h"

namespace {

// Checks how the client picks its graphics settings, by running the rules on a small table of
// configuration variables and reading back what they wrote. Each test builds a table whose entries
// point into the same object, calls one of the functions under test, then looks at the variables
// behind the table. The integers start at 9, so a 9 left in the result marks a variable that the
// call did not set. Hardware answers come from a query function handed in by the test, so no
// graphics device is needed.
struct Vars {
    Vars()
    {
        // Registering takes the address of a map element. A std::map does not move its elements
        // when others are inserted, so addresses taken early in the loop stay valid; a growing
        // vector would leave them dangling.
        for (const char* n : {"rHiRezBK", "rglow", "rDoEffects", "rDoSpaceJunk", "rDoFogBlobs", "rRenderStationInMenu",
                              "rRenderStationInLoginMenu", "rRenderStationInPDAMenu"})
            table.Register(n, &ints[n], kCVarInt, nullptr, nullptr, 0);
        table.Register("rSceneLODBias", &scene, kCVarFloat, nullptr, nullptr, 0);
        table.Register("rDistanceLODBias", &distance, kCVarFloat, nullptr, nullptr, 0);
        // Has to follow the registration loop, which creates the elements: before it the map is
        // empty and nothing would become 9.
        for (auto& [k, v] : ints) v = 9;  // "untouched"
    }
    std::string Summary()
    {
        char buf[160];
        // The three digits after "st" are the menu, login menu and PDA menu in that order. Four
        // decimals round the biases, so 2.6366508 shows as 2.6367.
        std::snprintf(buf, sizeof buf, "glow=%d hirez=%d fx=%d junk=%d fog=%d st=%d%d%d lod=%.4f/%.4f", ints["rglow"],
                      ints["rHiRezBK"], ints["rDoEffects"], ints["rDoSpaceJunk"], ints["rDoFogBlobs"],
                      ints["rRenderStationInMenu"], ints["rRenderStationInLoginMenu"], ints["rRenderStationInPDAMenu"],
                      scene, distance);
        return buf;
    }
    ConsoleVars table;
    std::map<std::string, int32_t> ints;
    float scene = 1.0f, distance = 1.0f;
};

TEST(ClientEngineGraphics, DefaultsRunUnlessTheVersionIs4AndTheBackgroundIsSet)
{
    Vars v;
    // With version 4 the answer hangs on rHiRezBK alone: -1 counts as not set and asks for the
    // defaults, 3 does not. An older version asks for them even with 3.
    v.ints["rHiRezBK"] = -1;
    EXPECT_TRUE(GraphicsDefaultsNeeded(&v.table, 4));
    v.ints["rHiRezBK"] = 3;
    EXPECT_FALSE(GraphicsDefaultsNeeded(&v.table, 4));
    EXPECT_TRUE(GraphicsDefaultsNeeded(&v.table, 3));
    EXPECT_TRUE(GraphicsDefaultsNeeded(nullptr, 4)) << "no variables: rHiRezBK reads as -1";
}

TEST(ClientEngineGraphics, HardwareAdjustments)
{
    struct Case {
        const char* desc;      // "hardwaredesc" answer (null: none)
        const char* renderer;  // "GL_RENDERER" answer (null: none)
        const char* driver;
        // Forcing high quality raises the background, effects, junk, fog and station values, but
        // the last row shows that it leaves the Intel glow of 0 and the raised biases in place.
        int forceHQ;
        const char* expect;
    } cases[] = {
        {"Intel(R) Graphics Media Accelerator 950", nullptr, "x", 0,
         "glow=0 hirez=3 fx=1 junk=1 fog=9 st=000 lod=2.6367/2.2105"},
        {"Intel(R) Graphics Media Accelerator X3100", nullptr, "x", 0,
         "glow=0 hirez=4 fx=1 junk=1 fog=9 st=000 lod=1.0000/1.0000"},
        {"Mobile Intel(R) 945 Express Chipset Family", nullptr, "x", 0,
         "glow=0 hirez=3 fx=1 junk=1 fog=9 st=000 lod=2.6367/2.2105"},
        {"NVIDIA GeForce", nullptr, "DirectX11 ZRGL", 0, "glow=2 hirez=6 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {"Radeon by ati", nullptr, "DirectX11 ZRGL", 0, "glow=1 hirez=4 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {"AMD Radeon (ATI)", nullptr, "DirectX11 ZRGL", 0, "glow=2 hirez=6 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {"Intel Iris Pro", nullptr, "DirectX11 ZRGL", 0, "glow=2 hirez=6 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {"Intel HD", nullptr, "DirectX11 ZRGL", 0, "glow=0 hirez=4 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {"Something else", nullptr, "DirectX11 ZRGL", 0, "glow=2 hirez=6 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {"NVIDIA GeForce", nullptr, "OpenGL 4 ZRGL", 0, "glow=9 hirez=9 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {"Unknown query", "Mesa DRI Intel(R) HD", "x", 0, "glow=0 hirez=3 fx=1 junk=1 fog=9 st=000 lod=2.6367/2.2105"},
        {nullptr, "Intel Pineview Platform", "x", 0, "glow=0 hirez=3 fx=1 junk=1 fog=9 st=000 lod=2.6367/2.2105"},
        {nullptr, "NVIDIA Tegra 3", "x", 0, "glow=9 hirez=4 fx=3 junk=1 fog=9 st=111 lod=1.0000/1.0000"},
        {nullptr, "Adreno (TM) 320", "x", 0, "glow=9 hirez=4 fx=3 junk=1 fog=9 st=111 lod=1.0000/1.0000"},
        {nullptr, "Adreno 330", "x", 0, "glow=9 hirez=4 fx=3 junk=1 fog=9 st=111 lod=1.0000/1.0000"},
        {nullptr, "Adreno (TM) 305", "x", 0, "glow=9 hirez=9 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {nullptr, "NVIDIA Tegra T30", "x", 0, "glow=9 hirez=4 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {nullptr, nullptr, "x", 0, "glow=9 hirez=9 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        // A software rasteriser keeps the glow on at its low quality (rglow 9 here: lowered to 1).
        {"Unknown query", "llvmpipe (LLVM 15.0.6, 256 bits)", "OpenGL 4 ZRGL", 0,
         "glow=1 hirez=9 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {nullptr, "softpipe", "x", 0, "glow=1 hirez=9 fx=9 junk=9 fog=9 st=999 lod=1.0000/1.0000"},
        {nullptr, "Mesa X11 Software Rasterizer", "x", 1, "glow=1 hirez=6 fx=3 junk=3 fog=1 st=111 lod=1.0000/1.0000"},
        {nullptr, "Mesa DRI Intel(R) HD", "x", 1, "glow=0 hirez=6 fx=3 junk=3 fog=1 st=111 lod=2.6367/2.2105"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desc ? c.desc : "-") + " / " + (c.renderer ? c.renderer : "-"));
        // A fresh table for each row, so a 9 cannot be hidden by what an earlier row wrote.
        Vars v;
        auto query = [&](const char* key) -> const char* {
            // Compares the characters of the key, since comparing the pointers would depend on
            // where the literals are stored.
            return std::string(key) == "hardwaredesc" ? c.desc : std::string(key) == "GL_RENDERER" ? c.renderer : nullptr;
        };
        ApplyHardwareAdjustments(&v.table, query, c.driver, c.forceHQ);
        EXPECT_EQ(v.Summary(), c.expect);
    }
}

TEST(ClientEngineGraphics, ASoftwareRasteriserOnlyLowersTheGlow)
{
    for (int glow : {0, 1, 2}) {
        Vars v;
        v.ints["rglow"] = glow;
        ApplyHardwareAdjustments(&v.table, [](const char* key) -> const char* {
            return std::string(key) == "GL_RENDERER" ? "llvmpipe (LLVM 15.0.6, 256 bits)" : nullptr;
        }, "OpenGL 4 ZRGL driver", 0);
        // The expected value is the smaller of glow and 1: 2 drops to 1, while 0 stays 0 and is
        // not switched on.
        EXPECT_EQ(v.ints["rglow"], glow < 1 ? glow : 1) << glow;
    }
}

TEST(ClientEngineGraphics, FogBlobsFollowTheVideoMemoryOnlyWhenTheUserSetNothing)
{
    Vars v;
    v.ints["rDoFogBlobs"] = -1;
    // 0x10000000 bytes is 256 MB, the smallest amount that turns the fog blobs on; one byte less
    // gives 0.
    ResolveFogBlobs(&v.table, 0, 0x10000000u);
    EXPECT_EQ(v.ints["rDoFogBlobs"], 1);
    v.ints["rDoFogBlobs"] = -1;
    ResolveFogBlobs(&v.table, 0, 0x0fffffffu);
    EXPECT_EQ(v.ints["rDoFogBlobs"], 0);
    v.ints["rDoFogBlobs"] = -1;
    ResolveFogBlobs(&v.table, 0, 0xfffff000u);  // beyond 2 GB: an unsigned comparison
    EXPECT_EQ(v.ints["rDoFogBlobs"], 1);
    v.ints["rDoFogBlobs"] = 2;
    // 512 MB would resolve an unset value to 1, so the 2 that remains shows that a value other
    // than -1 is kept.
    ResolveFogBlobs(&v.table, 0, 0x20000000u);
    EXPECT_EQ(v.ints["rDoFogBlobs"], 2);
}

}  // namespace
