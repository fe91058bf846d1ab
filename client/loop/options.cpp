/*
 * Moves the graphics and game settings between their stored form and two others: numbered quality
 * presets and tables of labelled rows. Each Get function fills its one static table from the
 * settings, config.ini and the VR mode; the matching Apply function reads the rows back by
 * position, so the row order of the two must agree. Presets and graphics rows write the same
 * variables. A preset set by script marks the user configuration for saving, while a few rows are
 * written straight to config.ini.
 */
#include "client/loop/options.h"

#include <lua.hpp>

#include <algorithm>

#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/data/configvars.h"
#include "client/loop/gameloop.h"
#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/ginput.h"
#include "zr/kernel/inifile.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

// The two level fields are indexes into the level-of-detail tables, from which ApplyVisualQuality
// takes the biases and, for the scene, the offset.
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

// The biases are floats, so a difference below one millionth either way counts as equal; a NaN
// matches nothing.
bool Same(float a, float b)
{
    const float d = a - b;
    return d > -1e-6f && d < 1e-6f;
}

// Whether the compared settings (not the fog blobs, not the levels) are those of the values.
bool Matches(int glow, int background, int spaceJunk, int effects, int sceneLevel, int distanceLevel)
{
    // The biases are compared with the table values and not through the stored levels, so it does
    // not matter how a bias came to be set.
    const GameSettings& s = g_gameSettings;
    return g_glowOption == glow && s.rHiRezBK == background && s.rDoSpaceJunk == spaceJunk && s.rDoEffects == effects &&
           Same(s.rSceneLODBias, g_sceneLODTable[sceneLevel]) && Same(g_sceneLODOffset, SceneLODOffsetOf(sceneLevel)) &&
           Same(s.rDistanceLODBias, g_distanceLODTable[distanceLevel]);
}

}  // namespace

// The script counts one above the presets: 1 asks for the choice by video memory, 2 is preset 1
// and 7 is preset 6. The save is requested even when the choice by memory is skipped.
int LuaSetVisualQuality(lua_State* L)
{
    ApplyVisualQuality(LuaCheckInt(L, 1) - 1);
    MarkUserConfigDirty();
    return 0;
}

// Each limit belongs to the lower preset: exactly 64 MiB gives 3, one byte more gives 4. Zero,
// which ApplyVisualQuality passes when there is no driver, gives 1.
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
        // Every preset sets rHiRezBK to 2 or more, so a later preset 0 changes nothing. Reading
        // the graphics option table has the same effect, because its clamp turns -1 into 0.
        if (g_gameSettings.rHiRezBK != -1) return;
        ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
        preset = VisualQualityPresetForMemory(gl ? static_cast<unsigned>(gl->GetVideoMemory()) : 0u);
    }
    // A preset chosen by memory is already 1 to 6; this catches arguments such as -1 or 7 and
    // keeps the index below within 0 to 5.
    if (preset < 1 || preset > 6) preset = 3;
    const Preset& p = kPresets[preset - 1];
    GameSettings& s = g_gameSettings;
    g_glowOption = p.glow;
    s.rHiRezBK = p.background;
    s.rDoSpaceJunk = p.spaceJunk;
    s.rDoFogBlobs = p.fogBlobs;
    s.rDoEffects = p.effects;
    s.rSceneLODBias = g_sceneLODTable[p.sceneLevel];
    g_sceneLODLevel = p.sceneLevel;
    g_sceneLODOffset = SceneLODOffsetOf(p.sceneLevel);
    s.rDistanceLODBias = g_distanceLODTable[p.distanceLevel];
    g_distanceLODLevel = p.distanceLevel;
    // The other presets leave the supervisor's glow quality as it was.
    if (preset == 6 && g_supervisor) g_supervisor->SetGlowQuality(1);
}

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

namespace {

// The choice lists end with a null pointer, and a row's value is the position in its list.
const char* const kOffOn[] = {"Off", "On", nullptr};
const char* const kDetail[] = {"Off", "Low", "Medium", "High", nullptr};
const char* const kGlow[] = {"Off", "On", "High Quality", nullptr};
const char* const kChannel[] = {"No", "Yes", nullptr};
const char* const kLevel[] = {
    "|------------------- 1", "-|------------------ 2", "--|----------------- 3", "---|---------------- 4",
    "----|--------------- 5", "-----|-------------- 6", "------|------------- 7", "-------|------------ 8",
    "--------|----------- 9", "---------|---------- 10", "----------|--------- 11", "-----------|-------- 12",
    "------------|------- 13", "-------------|------ 14", "--------------|----- 15", "---------------|---- 16",
    "----------------|--- 17", "-----------------|-- 18", "------------------|- 19", "-------------------| 20",
    nullptr};
const char* const kFlightCamera[] = {"First-person", "Third-person", "Third-person Alternative", nullptr};
const char* const kCinematicCamera[] = {"Third-person", "First-person", nullptr};
// For a row whose value is a number and not a choice.
const char* const kNoChoices[] = {nullptr};

constexpr const char* kIniFile = "config.ini";
constexpr const char* kIniSection = "Kestrune";

// The positions are fixed: GetGraphicsOptionTable fills the rows and ApplyGraphicsOptions reads
// them by number, so adding or moving a row means changing both, and the row count that
// ApplyGraphicsOptions demands.
OptionRow g_graphicsRows[] = {
    {"Background Detail", kDetail, 0},
    {"Effects Detail", kDetail, 0},
    {"Space Junk Detail", kDetail, 0},
    {"Show Fog Blobs", kOffOn, 0},
    {"Scene Level of Detail", kLevel, 0},
    {"Distance Level of Detail", kLevel, 0},
    {"Full Scene Glow Effect", kGlow, 0},
    {"Preload All Resources on Startup", kOffOn, 0},
    {"Maximum Framerate in FPS", kNoChoices, 0},
};
OptionTable g_graphicsTable = {g_graphicsRows, int(sizeof g_graphicsRows / sizeof g_graphicsRows[0])};

// Room for the longest layout (13 rows); the count follows the VR mode.
OptionRow g_gameRows[13];
OptionTable g_gameTable = {g_gameRows, 0};

// Takes the setting by reference and stores the clamped value back, so reading the table also
// repairs the setting: an rDoEffects of 7 becomes 3.
int ClampStored(int32_t& setting, int low, int high)
{
    setting = std::clamp(setting, int32_t(low), int32_t(high));
    return setting;
}

// Holds a row's choice within the levels before it is used as an index into the level tables.
int LevelChoice(int choice) { return std::clamp(choice, 0, kLODLevels - 1); }

// Any non-zero value becomes 1, also in the setting itself, since the row's list has just two
// entries.
int Normalised(int32_t& setting)
{
    setting = setting != 0 ? 1 : 0;
    return setting;
}

// True when both are on or both are off. Once ApplyGameOptions has changed fakevrmode, the row
// stays away until g_vrMode agrees with it again.
bool ShowsSimulatedVRRow(bool fakeVR) { return (g_vrMode != 0) == fakeVR; }

bool FakeVRSetting() { return GetIniFuncs()->GetInt(kIniSection, "fakevrmode", 0, kIniFile) != 0; }

}  // namespace

OptionTable* GetGraphicsOptionTable()
{
    GameSettings& s = g_gameSettings;
    const int background = ClampStored(s.rHiRezBK, 0, 6);
    // Seven stored levels share four choices: 0 is Off, 1 to 3 Low, 4 and 5 Medium, 6 High.
    // ApplyGraphicsOptions writes back 0, 3, 4 or 6, so a stored 5 returns as 4.
    g_graphicsRows[0].value = background == 0 ? 0 : background <= 3 ? 1 : background <= 5 ? 2 : 3;
    g_graphicsRows[1].value = ClampStored(s.rDoEffects, 0, 3);
    g_graphicsRows[2].value = ClampStored(s.rDoSpaceJunk, 0, 3);
    g_graphicsRows[3].value = ClampStored(s.rDoFogBlobs, 0, 1);
    g_graphicsRows[4].value = SceneLODLevelOf(s.rSceneLODBias);
    g_graphicsRows[5].value = DistanceLODLevelOf(s.rDistanceLODBias);
    g_graphicsRows[6].value = g_glowOption;
    g_graphicsRows[7].value = GetIniFuncs()->GetInt(kIniSection, "cache_resources", 0, kIniFile) != 0 ? 1 : 0;
    // The row holds one less than the setting: a cap of 60 is 59 and no cap is -1.
    // ApplyGraphicsOptions adds the one again.
    g_graphicsRows[8].value = GetMaxFramerateSetting() - 1;
    return &g_graphicsTable;
}

void ApplyGraphicsOptions(const OptionTable* table)
{
    // A table with too few rows is refused whole, before any setting is touched.
    if (!table || table->count < 9) return;
    IniSaveBatch iniBatch;  // the options' keys go to config.ini in one write
    const OptionRow* r = table->rows;
    GameSettings& s = g_gameSettings;
    static const int kBackground[4] = {0, 3, 4, 6};
    s.rHiRezBK = kBackground[std::clamp(r[0].value, 0, 3)];
    s.rDoEffects = r[1].value;
    s.rDoSpaceJunk = r[2].value;
    s.rDoFogBlobs = r[3].value;
    const int scene = LevelChoice(r[4].value);
    // Level, bias and offset describe one choice and are set together; if the offset lagged behind
    // the bias, Matches would recognise no preset.
    g_sceneLODLevel = scene;
    s.rSceneLODBias = g_sceneLODTable[scene];
    g_sceneLODOffset = SceneLODOffsetOf(scene);
    const int distance = LevelChoice(r[5].value);
    g_distanceLODLevel = distance;
    s.rDistanceLODBias = g_distanceLODTable[distance];
    g_glowOption = r[6].value;
    // Off and On both use quality 0; High Quality, choice 2, uses quality 1.
    if (g_supervisor) g_supervisor->SetGlowQuality(r[6].value <= 1 ? 0 : r[6].value - 1);
    GetIniFuncs()->SetInt(kIniSection, "cache_resources", r[7].value != 0 ? 1 : 0, kIniFile);
    // The stored cap can differ from the one asked for: a row value of 2 asks for 3 frames per
    // second, which ApplyMaxFramerate raises to 5, so the row reads 4 next time.
    if (r[8].value + 1 != GetMaxFramerateSetting()) ApplyMaxFramerate(r[8].value + 1);
}

// Rewrites the same static rows on each call, so a table fetched earlier changes too. Eleven rows
// are there in either mode; Auto Fire or the cinematic camera makes twelve, and the simulated VR
// row may follow as the thirteenth.
OptionTable* GetGameOptionTable()
{
    GameSettings& s = g_gameSettings;
    const bool vr = g_vrMode != 0;
    const bool fakeVR = FakeVRSetting();
    int n = 0;
    auto add = [&](const char* label, const char* const* choices, int value) { g_gameRows[n++] = {label, choices, value}; };
    add("Chat Filter", kOffOn, Normalised(s.chat_filter));
    add("Show Private Channel", kChannel, int(s.filterprivatemsgs));
    add("Show Sector Channel", kChannel, int(s.filtersectormsgs));
    add("Show Help Channel", kChannel, int(s.filterhelpmsgs));
    add("Show Group Channel", kChannel, int(s.filtergroupmsgs));
    add("Show Guild Channel", kChannel, int(s.filterguildmsgs));
    add("Show LongRange Channel", kChannel, int(s.filterlongrangemsgs));
    add("Show CommNet Channels", kChannel, int(s.filterchannelmsgs));
    add("Auto Aim", kOffOn, Normalised(s.autoaim));
    if (vr) add("Auto Fire", kOffOn, Normalised(s.autofire));
    add("Auto Dock", kOffOn, Normalised(s.autodock));
    add("Flight Camera Mode", kFlightCamera, s.flightCameraMode);
    if (!vr) add("Cinematic Camera Mode", kCinematicCamera, GetDoFirstPersonCinematics() ? 1 : 0);
    if (ShowsSimulatedVRRow(fakeVR)) add("Simulated VR Mode", kOffOn, fakeVR ? 1 : 0);
    g_gameTable.count = n;
    return &g_gameTable;
}

// Works out the row layout anew from the VR mode and fakevrmode, so neither may change between
// GetGameOptionTable and this call. Row 9, for example, is Auto Fire in VR mode and Auto Dock
// outside it.
void ApplyGameOptions(const OptionTable* table)
{
    if (!table) return;
    GameSettings& s = g_gameSettings;
    const bool vr = g_vrMode != 0;
    const bool fakeVR = FakeVRSetting();
    const int expected = 12 + (ShowsSimulatedVRRow(fakeVR) ? 1 : 0);
    if (table->count < expected) return;
    IniSaveBatch iniBatch;  // the options' keys go to config.ini in one write
    const OptionRow* r = table->rows;
    int i = 0;
    s.chat_filter = r[i++].value;
    s.filterprivatemsgs = uint32_t(r[i++].value);
    s.filtersectormsgs = uint32_t(r[i++].value);
    s.filterhelpmsgs = uint32_t(r[i++].value);
    s.filtergroupmsgs = uint32_t(r[i++].value);
    s.filterguildmsgs = uint32_t(r[i++].value);
    s.filterlongrangemsgs = uint32_t(r[i++].value);
    s.filterchannelmsgs = uint32_t(r[i++].value);
    s.autoaim = r[i++].value;
    if (vr) s.autofire = r[i++].value;
    s.autodock = r[i++].value;
    const int camera = r[i++].value;
    // Reapplied only on a change, so confirming an untouched table leaves the camera alone.
    if (camera != s.flightCameraMode) {
        s.flightCameraMode = camera;
        ReapplyFlightCameraMode();
    }
    if (!vr) {
        const int cinematic = r[i++].value != 0 ? 1 : 0;
        if (cinematic != (GetDoFirstPersonCinematics() ? 1 : 0)) {
            SetDoFirstPersonCinematics(cinematic);
            GetIniFuncs()->SetInt(kIniSection, "dofirstpersoncinematics", cinematic, kIniFile);
        }
    }
    // The last row, so i is not advanced. Only config.ini is written; g_vrMode keeps its value
    // here.
    if (ShowsSimulatedVRRow(fakeVR)) GetIniFuncs()->SetInt(kIniSection, "fakevrmode", r[i].value != 0 ? 1 : 0, kIniFile);
}
