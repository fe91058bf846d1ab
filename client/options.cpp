/*
 * Applies the visual quality presets and recognizes them in the current settings. A script's
 * number passes through LuaSetVisualQuality to ApplyVisualQuality, which may first derive a preset
 * from the video memory and then writes one table row into the game settings. Detail levels are
 * stored beside the biases looked up from them, so both must change together.
 * MatchVisualQualityPreset only reads, comparing biases with a small tolerance.
 */
#include "client/options.h"

#include <lua.hpp>

#include "client/configvars.h"
#include "client/gameloop.h"
#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "zr/supervisor/supervisor.h"

namespace {

struct Preset {
    int glow;
    int background;
    int spaceJunk;
    int fogBlobs;
    int effects;
    int sceneLevel;     // the bias is the scene table's value of this level
    int distanceLevel;  // the bias is the distance table's value of this level
};

// Presets 1 to 6. Presets 4 and 5 set the same values.
const Preset kPresets[6] = {
    {0, 2, 1, 0, 1, 10, 0}, {0, 3, 3, 1, 3, 19, 5}, {0, 4, 3, 1, 3, 19, 6},
    {1, 6, 3, 1, 3, 19, 6}, {1, 6, 3, 1, 3, 19, 6}, {2, 6, 3, 1, 3, 19, 6},
};

// The tolerance is absolute, and a NaN difference fails both bounds and counts as unequal.
bool Same(float a, float b)
{
    const float d = a - b;
    return d > -1e-6f && d < 1e-6f;
}

// Whether the compared settings (not the fog blobs, not the levels) are those of the values.
bool Matches(int glow, int background, int spaceJunk, int effects, int sceneLevel, int distanceLevel)
{
    const GameSettings& s = g_gameSettings;
    return s.rglow == glow && s.rHiRezBK == background && s.rDoSpaceJunk == spaceJunk && s.rDoEffects == effects &&
           Same(s.rSceneLODBias, g_sceneLODTable[sceneLevel]) && Same(g_sceneLODOffset, SceneLODOffsetOf(sceneLevel)) &&
           Same(s.rDistanceLODBias, g_distanceLODTable[distanceLevel]);
}

}  // namespace

// Scripts count from 1: argument 1 becomes 0, the automatic choice, and 2 to 7 become presets 1 to
// 6.
int LuaSetVisualQuality(lua_State* L)
{
    ApplyVisualQuality(LuaCheckInt(L, 1) - 1);
    MarkUserConfigDirty();
    return 0;
}

// Upper bounds are inclusive: exactly 64 MiB gives 3 and one byte more gives 4. Zero, passed when
// there is no driver, gives 1.
int VisualQualityPresetForMemory(unsigned m)
{
    constexpr unsigned kMiB = 1024u * 1024u;
    if (m <= 16 * kMiB) return 1;
    if (m <= 32 * kMiB) return 2;
    if (m <= 64 * kMiB) return 3;
    if (m <= 128 * kMiB) return 4;
    if (m <= 256 * kMiB) return 5;
    return 6;
}

void ApplyVisualQuality(int preset)
{
    if (preset == 0) {
        // The automatic choice acts only while the background setting is still -1. Every preset
        // writes another value there, so a later call with 0 keeps the settings.
        if (g_gameSettings.rHiRezBK != -1) return;
        ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
        preset = VisualQualityPresetForMemory(gl ? static_cast<unsigned>(gl->GetVideoMemory()) : 0u);
    }
    if (preset < 1 || preset > 6) preset = 3;
    const Preset& p = kPresets[preset - 1];
    GameSettings& s = g_gameSettings;
    s.rglow = p.glow;
    s.rHiRezBK = p.background;
    s.rDoSpaceJunk = p.spaceJunk;
    s.rDoFogBlobs = p.fogBlobs;
    s.rDoEffects = p.effects;
    s.rSceneLODBias = g_sceneLODTable[p.sceneLevel];
    g_sceneLODLevel = p.sceneLevel;
    g_sceneLODOffset = SceneLODOffsetOf(p.sceneLevel);
    s.rDistanceLODBias = g_distanceLODTable[p.distanceLevel];
    g_distanceLODLevel = p.distanceLevel;
    if (preset == 6 && g_supervisor) g_supervisor->SetGlowQuality(1);
}

// The answer can differ from n: 3 and 4 share their tests, so asking for 4 while the first test
// holds answers 3.
int MatchVisualQualityPreset(int n)
{
    switch (n) {
    case 1:
        return Matches(0, 2, 1, 1, 10, 0) ? 1 : 0;
    case 2:
        return Matches(0, 3, 3, 3, 19, 5) ? 2 : 0;
    case 3:
    case 4:
        if (Matches(0, 4, 3, 3, 19, 6)) return 3;
        if (Matches(1, 4, 3, 3, 19, 6)) return 4;
        return 0;
    case 5:
        return Matches(1, 6, 3, 3, 19, 6) ? 5 : 0;
    case 6:
        return Matches(2, 6, 3, 3, 19, 6) ? 6 : 0;
    default:
        return 0;
    }
}
