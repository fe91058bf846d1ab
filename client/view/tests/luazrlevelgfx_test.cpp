/*
 * Drives the level-graphics Lua functions from small script chunks and checks what they leave in
 * the sector background, the effect database and the camera record. The fixture opens its own Lua
 * state, points the global state and database pointers at its own objects, and stores tiny
 * background scripts in memory that count their runs. Each chunk's result comes back as one
 * string, so values and errors are compared the same way. Teardown clears the background first and
 * closes the Lua state near the end. The image-fitting test is plain arithmetic and uses none of
 * this.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "client/view/camera.h"
#include "client/luafunctions.h"
#include "commonlua/luastate.h"
#include "zr/archive/media.h"
#include "zr/fx/fxinfo.h"

namespace {

class LevelGfxLuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = CreateLuaState();
        g_luaState = L;
        m_saved = g_fxInfoDatabase;
        // Definitions added by a test's scripts land in the fixture's own database; the previous
        // pointer comes back in TearDown.
        g_fxInfoDatabase = &m_db;
        const luaL_Reg functions[] = {{"InitializeLevelGfx", LuaInitializeLevelGfx},
                                      {"UninitializeLevelGfx", LuaUninitializeLevelGfx},
                                      {"AddFXEffect", LuaAddFXEffect},
                                      {"GetFXStringList", LuaGetFXStringList},
                                      {"GetFXEffect", LuaGetFXEffect},
                                      {"QueryAudio", LuaQueryAudio},
                                      {nullptr, nullptr}};
        luaL_register(L, "zrinterface", functions);
        // luaL_register leaves the library table on the stack.
        lua_pop(L, 1);
        // Each run raises Built by one and copies the global arg to LastArg, which shows how often
        // a background was built and for which id. Both media names get the same text, so the
        // count holds whichever script is run.
        const char script[] = "Built = (Built or 0) + 1\nLastArg = arg\nreturn {}\n";
        InsertMediaFile("lua/backgrounds.lua", script, sizeof(script) - 1);
        InsertMediaFile("lua/nonsectorbackgrounds.lua", script, sizeof(script) - 1);
    }
    void TearDown() override
    {
        // A background left over would make the next test's InitializeLevelGfx keep it instead of
        // building one.
        ClearSectorBackground();
        RemoveMediaFile("lua/backgrounds.lua");
        RemoveMediaFile("lua/nonsectorbackgrounds.lua");
        g_fxInfoDatabase = m_saved;
        CloseLuaState(L);
        g_luaState = nullptr;
    }
    // A failing chunk gives "error: " and the message, so a comparison prints the reason. Numbers
    // count as strings here, while a table or boolean result gives "".
    std::string Run(const char* code)
    {
        if (luaL_dostring(L, code) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }

    lua_State* L = nullptr;
    FXInfoDatabase m_db;
    FXInfoDatabase* m_saved = nullptr;
};

}  // namespace

TEST_F(LevelGfxLuaTest, InitializeTwiceKeepsTheFirstBackground)
{
    EXPECT_EQ(Run("zrinterface.InitializeLevelGfx(5) return tostring(Built) .. ' ' .. LastArg"), "1 5");
    Background* first = GetSectorBackground();
    ASSERT_NE(first, nullptr);
    // The second call neither runs the script again nor changes the id: Built stays 1 and the
    // remembered id stays 5, not 9.
    EXPECT_EQ(Run("zrinterface.InitializeLevelGfx(9, 1) return tostring(Built)"), "1");
    EXPECT_EQ(GetSectorBackground(), first);
    EXPECT_EQ(GetPreviousSectorBackgroundId(), 5u);
    Run("zrinterface.UninitializeLevelGfx()");
    EXPECT_EQ(GetSectorBackground(), nullptr);
    EXPECT_EQ(Run("zrinterface.InitializeLevelGfx(9, 1) return tostring(Built) .. ' ' .. LastArg"), "2 9");
}

TEST_F(LevelGfxLuaTest, EffectDatabaseFromScripts)
{
    // An array: one definition with the key (the list), then one row per value.
    Run("zrinterface.AddFXEffect('SkyList', 'TextureList', '', { 'a.dds', 'b.dds', 'c.dds' })");
    EXPECT_EQ(Run("local t = zrinterface.GetFXStringList('SkyList') return #t .. ':' .. table.concat(t, ',')"),
              "3:a.dds,b.dds,c.dds");
    // A table with keys: one definition per pair; read back in key order as strings.
    Run("zrinterface.AddFXEffect('TestMat', 'FXMat', '', { Diffuse = '1 0 0', Glow = 2 })");
    EXPECT_EQ(Run("local t = zrinterface.GetFXEffect('TestMat') return t.Diffuse .. '|' .. t.Glow .. '|' .. type(t.Glow)"),
              "1 0 0|2|string");
    // Fewer than four arguments, unknown names and a missing argument: nothing.
    Run("zrinterface.AddFXEffect('Other', 'TextureList', '')");
    EXPECT_EQ(m_db.FindList("Other"), nullptr);
    // select('#') counts returned values, so 0 means none at all, where a returned nil would count
    // as 1.
    EXPECT_EQ(Run("return select('#', zrinterface.GetFXEffect('Nope'))"), "0");
    EXPECT_EQ(Run("return select('#', zrinterface.GetFXStringList())"), "0");
    EXPECT_EQ(Run("return select('#', zrinterface.GetFXStringList('Nope'))"), "0");
    EXPECT_EQ(Run("return zrinterface.QueryAudio()"), "BOO NO SOUND.");
}

TEST(CoverFitTest, ImageCoversTheScreenCentred)
{
    // Filled with left, top, width and height. Here 1280 / (4/3) = 960 and (720 - 960) / 2 = -120.
    float r[4];
    // 4:3 on 1280 x 720: full width, 960 high, 120 cut at top and bottom.
    CoverFit(4.0f / 3.0f, 1280, 720, r);
    EXPECT_FLOAT_EQ(r[0], 0);
    EXPECT_FLOAT_EQ(r[1], -120);
    EXPECT_FLOAT_EQ(r[2], 1280);
    EXPECT_FLOAT_EQ(r[3], 960);
    // A wide image on a 4:3 screen: full height, cut left and right.
    CoverFit(2.0f, 800, 600, r);
    // The height of 600 gives a width of 600 * 2 = 1200, and (800 - 1200) / 2 = -200.
    EXPECT_FLOAT_EQ(r[0], -200);
    EXPECT_FLOAT_EQ(r[1], 0);
    EXPECT_FLOAT_EQ(r[2], 1200);
    EXPECT_FLOAT_EQ(r[3], 600);
}

// The script's camera reaches the camera record the frame sets its cameras from, and the
// camera update puts the background at the record's view position and lets it follow its
// settings.
TEST_F(LevelGfxLuaTest, ScriptCameraReachesTheRecordAndTheBackground)
{
    const luaL_Reg camera[] = {{"SetCamera", LuaSetCamera}, {nullptr, nullptr}};
    luaL_register(L, "zrinterface", camera);
    lua_pop(L, 1);
    // The record is global and both the script and UpdateCamera work on it, so it is put back at
    // the end.
    const CameraRecord saved = g_cameraRecord;
    EXPECT_EQ(Run("zrinterface.SetCamera(gvector(1, 2, 3), gvector(0, 0, -1), gvector(0, 1, 0))"), "");
    EXPECT_FLOAT_EQ(g_cameraRecord.viewPosition.z, 3);
    const float rows[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};  // right = up x forward, up, forward
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(g_cameraRecord.orientation[i], rows[i]) << i;

    int32_t quality = 0, blobs = 0;
    BindBackgroundSettings(&quality, &blobs);
    Run("zrinterface.InitializeLevelGfx(5)");
    Background* bg = GetSectorBackground();
    ASSERT_NE(bg, nullptr);
    // Changed after the binding and after the background was built: the update has to read it
    // through the bound pointer.
    blobs = 1;
    UpdateCamera(&g_cameraRecord, 0.016f);
    EXPECT_EQ(bg->fogBlobs, 1);
    EXPECT_FLOAT_EQ(bg->position.x, 1);
    EXPECT_FLOAT_EQ(bg->position.y, 2);
    // The bound addresses are those of locals, which end with this test.
    BindBackgroundSettings(nullptr, nullptr);
    g_cameraRecord = saved;
}
