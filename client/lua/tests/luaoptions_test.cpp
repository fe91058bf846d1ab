// The option tables the options screens read and write, the binding, mouse and
// accelerometer functions, and the login fields, through the scripts' zrinterface table over
// a real input manager in a folder of its own.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/data/configvars.h"
#include "client/app/gamemain.h"
#include "client/loop/gameloop.h"
#include "client/luafunctions.h"
#include "client/loop/options.h"
#include "client/tests/luatablestest.h"
#include "input/ginput.h"
#include "input/tests/inputtest.h"
#include "zr/kernel/inifile.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

// Fixture that joins a Lua state to the input manager of InputFixture. The settings under test are
// process-wide, so they are set to known values before each test and most are reset again
// afterwards.
struct LuaOptions : inputtest::InputFixture {
    lua_State* L = nullptr;

    LuaOptions()
    {
        // Starts from default settings, glow choice 1, no VR and a clean dirty flag. Several tests
        // count on these without setting them: the row numbers of the game table, for example,
        // hold only while g_vrMode is 0.
        g_gameSettings = GameSettings();
        g_glowOption = 1;
        g_vrMode = 0;
        g_userConfigDirty = 0;
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterClientLuaTable(L, "zrinterface");
        RegisterClientLuaTable(L, "joystick");
        // The script functions find the input manager through this process-wide pointer, so it has
        // to be set before a chunk touches bindings, mouse or head look.
        SetInputManager(input);
    }
    // This body runs before the base class is destroyed, so the Lua state closes while the
    // fixture's input manager still exists.
    ~LuaOptions() override
    {
        lua_close(L);
        g_vrMode = 0;
        g_gameSettings = GameSettings();
        g_userConfigDirty = 0;
        SetDoFirstPersonCinematics(0);
        g_startup = StartupSettings();
    }
    // Runs a chunk for its effects and drops its results. A failing ASSERT leaves only this
    // helper, so the calling test goes on to its next line.
    void Lua(const std::string& code)
    {
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The results of a chunk, each through tostring, joined by spaces ("error: ..." when it
    // fails).
    std::string Results(const std::string& chunk)
    {
        // Starts from an empty stack, so the results are exactly the slots from 1 to the top.
        lua_settop(L, 0);
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            std::string e = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return e;
        }
        std::string out;
        // Each pass pushes the text and pops it again, so the top, which is read anew each time,
        // stays the number of results. A nil result gives "nil" while no result at all gives "", a
        // difference the login tests rely on.
        for (int i = 1; i <= lua_gettop(L); i++) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            out += (i > 1 ? " " : "") + std::string(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return out;
    }
    // Since the text follows "return", several expressions separated by commas give several
    // results, but statements need Lua or Results.
    std::string Eval(const std::string& expr) { return Results("return " + expr); }
    // The default of -99 tells a key missing from config.ini from a stored 0 or 1.
    static int Ini(const char* key, int def = -99)
    {
        return GetIniFuncs()->GetInt("Kestrune", key, def, "config.ini");
    }
};

// The Lua form of a table: "name=value" per row.
const char* kRows =
    "local function rows(t) local o = {} for i, r in ipairs(t) do o[i] = r.name .. '=' .. r.value end "
    "return table.concat(o, ',') end ";

}  // namespace

// The setting runs from 0 to 6 but the row has four choices, so reading groups values and writing
// picks one value for each group.
TEST_F(LuaOptions, BackgroundDetailIsClampedMappedAndWrittenBack)
{
    // Reading clamps first and maps second: 9 becomes 6 and then choice 3. Stored 1 to 3 show as
    // choice 1, and 4 and 5 as choice 2.
    struct Case {
        int stored;
        int clamped;
        int choice;
    } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {3, 3, 1}, {4, 4, 2}, {5, 5, 2}, {6, 6, 3}, {9, 6, 3}};
    for (const Case& c : cases) {
        g_gameSettings.rHiRezBK = c.stored;
        OptionTable* t = GetGraphicsOptionTable();
        EXPECT_EQ(t->rows[0].value, c.choice) << c.stored;
        // Building the table has a side effect: the clamped number goes back into the setting even
        // though nothing was applied.
        EXPECT_EQ(g_gameSettings.rHiRezBK, c.clamped) << c.stored;
    }
    // Writing is not the exact inverse of reading. Choice 1 stores 3 and choice 2 stores 4, so a
    // setting of 5 reads as choice 2 and comes back as 4.
    struct Write {
        int choice;
        int stored;
    } writes[] = {{-2, 0}, {0, 0}, {1, 3}, {2, 4}, {3, 6}, {7, 6}};
    for (const Write& w : writes) {
        OptionTable* t = GetGraphicsOptionTable();
        // Set directly in the row, -2 and 7 bypass the clamping of the script form, so this tests
        // the clamping done by ApplyGraphicsOptions itself.
        t->rows[0].value = w.choice;
        ApplyGraphicsOptions(t);
        EXPECT_EQ(g_gameSettings.rHiRezBK, w.stored) << w.choice;
    }
    // The details are clamped into their ranges when read, and stored back.
    g_gameSettings.rDoEffects = 7;
    g_gameSettings.rDoSpaceJunk = -4;
    g_gameSettings.rDoFogBlobs = 3;
    OptionTable* t = GetGraphicsOptionTable();
    // One call corrects all three details: 7 falls to the top value 3, -4 rises to 0, and 3 falls
    // to 1.
    EXPECT_EQ(t->rows[1].value, 3);
    EXPECT_EQ(t->rows[2].value, 0);
    EXPECT_EQ(t->rows[3].value, 1);
    EXPECT_EQ(g_gameSettings.rDoEffects, 3);
    EXPECT_EQ(g_gameSettings.rDoSpaceJunk, 0);
    EXPECT_EQ(g_gameSettings.rDoFogBlobs, 1);
}

TEST_F(LuaOptions, LevelsGlowPreloadAndFrameRateRows)
{
    OptionTable* t = GetGraphicsOptionTable();
    // The count is asserted because the code below uses rows by number up to 8: 4 and 5 are the
    // two levels of detail, 6 the glow, 7 the preload and 8 the frame rate.
    ASSERT_EQ(t->count, 9);
    // With k = (19 - level) / 19, the listed values fit bias = 1e8 to the power k and offset = 4 *
    // k. Level 10 gives k = 9/19, so about 6158.48 and 1.8947. Choices outside 0 to 19 take the
    // nearest end.
    struct Level {
        int choice;
        int level;
        float bias;
        float offset;
    } levels[] = {{10, 10, 6158.4834f, 1.8947369f}, {0, 0, 1e8f, 4.0f}, {19, 19, 1.0f, 0.0f}, {-5, 0, 1e8f, 4.0f},
                  {25, 19, 1.0f, 0.0f}};
    for (const Level& l : levels) {
        t = GetGraphicsOptionTable();
        t->rows[4].value = l.choice;
        t->rows[5].value = l.choice;
        ApplyGraphicsOptions(t);
        EXPECT_EQ(g_sceneLODLevel, l.level) << l.choice;
        // The tolerance scales with the value because the biases run from 1 to 1e8: about 100 at
        // the top, one millionth at the bottom.
        EXPECT_NEAR(g_gameSettings.rSceneLODBias, l.bias, l.bias * 1e-6f) << l.choice;
        EXPECT_NEAR(g_sceneLODOffset, l.offset, 1e-6f) << l.choice;
        EXPECT_EQ(g_distanceLODLevel, l.level) << l.choice;
        // The distance bias is looked up in a table by level, unlike the scene bias, which is
        // checked against the numbers above.
        EXPECT_FLOAT_EQ(g_gameSettings.rDistanceLODBias, g_distanceLODTable[l.level]) << l.choice;
        // Read back, the row shows the level of the bias.
        EXPECT_EQ(GetGraphicsOptionTable()->rows[4].value, l.level);
    }

    t = GetGraphicsOptionTable();
    // The glow goes to a global, the preload row to cache_resources in config.ini. The 5 is stored
    // as 1, since any nonzero preload value means on.
    t->rows[6].value = 2;
    t->rows[7].value = 5;
    ApplyGraphicsOptions(t);
    EXPECT_EQ(g_glowOption, 2);
    EXPECT_EQ(Ini("cache_resources"), 1);
    EXPECT_EQ(GetGraphicsOptionTable()->rows[7].value, 1);
    t->rows[7].value = 0;
    ApplyGraphicsOptions(t);
    EXPECT_EQ(Ini("cache_resources"), 0);

    // The frame-rate row is the cap - 1; the cap is written only when it changes.
    GetIniFuncs()->SetInt("Kestrune", "maxframerate", 60, "config.ini");
    t = GetGraphicsOptionTable();
    EXPECT_EQ(t->rows[8].value, 59);
    // A null first choice marks a row without a list of labels: its value is a free number, not an
    // index.
    EXPECT_EQ(t->rows[8].choices[0], nullptr);
    t->rows[8].value = 29;
    ApplyGraphicsOptions(t);
    EXPECT_EQ(Ini("maxframerate"), 30);
    // A cap as low as 3 would be open to the rule that raises 2 to 5 in the script test below.
    // Applying an untouched table must leave it at 3, or merely opening the options would change
    // it.
    GetIniFuncs()->SetInt("Kestrune", "maxframerate", 3, "config.ini");
    t = GetGraphicsOptionTable();
    EXPECT_EQ(t->rows[8].value, 2);
    ApplyGraphicsOptions(t);
    EXPECT_EQ(Ini("maxframerate"), 3) << "unchanged cap: not applied";
}

TEST_F(LuaOptions, GameTableRowsFollowTheVRMode)
{
    // fake is the fakevrmode key of config.ini. The "Simulated VR Mode" row appears when it agrees
    // with the running mode: both off or both on. VR adds "Auto Fire" and drops "Cinematic Camera
    // Mode".
    struct Case {
        int vr;
        int fake;
        std::vector<std::string> tail;  // the labels after "Auto Aim"
    } cases[] = {
        {0, 0, {"Auto Dock", "Flight Camera Mode", "Cinematic Camera Mode", "Simulated VR Mode"}},
        {0, 1, {"Auto Dock", "Flight Camera Mode", "Cinematic Camera Mode"}},
        {1, 1, {"Auto Fire", "Auto Dock", "Flight Camera Mode", "Simulated VR Mode"}},
        {1, 0, {"Auto Fire", "Auto Dock", "Flight Camera Mode"}},
    };
    for (const Case& c : cases) {
        g_vrMode = c.vr;
        GetIniFuncs()->SetInt("Kestrune", "fakevrmode", c.fake, "config.ini");
        OptionTable* t = GetGameOptionTable();
        std::vector<std::string> tail;
        // Rows 0 to 8 are the same in each case, so the tail starts at 9. Its positions shift: the
        // flight camera is row 10 outside VR but row 11 in VR, behind "Auto Fire".
        for (int i = 9; i < t->count; i++) tail.push_back(t->rows[i].label);
        EXPECT_EQ(tail, c.tail) << c.vr << c.fake;
        EXPECT_STREQ(t->rows[8].label, "Auto Aim");
        EXPECT_STREQ(t->rows[0].label, "Chat Filter");
        EXPECT_EQ(t->count, 8 + 1 + int(c.tail.size()));
    }
}

TEST_F(LuaOptions, GameTableWritesBack)
{
    // With g_vrMode at 0 from the fixture, a fakevrmode of 0 gives the longest table, 13 rows, and
    // fixes what rows 9 to 12 mean below.
    GetIniFuncs()->SetInt("Kestrune", "fakevrmode", 0, "config.ini");
    g_gameSettings.chat_filter = 5;
    g_gameSettings.autoaim = 7;
    OptionTable* t = GetGameOptionTable();
    EXPECT_EQ(t->rows[0].value, 1);
    EXPECT_EQ(g_gameSettings.chat_filter, 1) << "normalised and stored back";
    EXPECT_EQ(g_gameSettings.autoaim, 1);
    // Asserted, not just expected, because the writes below reach row 12.
    ASSERT_EQ(t->count, 13);
    t->rows[0].value = 0;
    t->rows[6].value = 1;   // long range channel
    t->rows[8].value = 0;   // auto aim, written directly
    t->rows[10].value = 2;  // flight camera
    t->rows[11].value = 1;  // first-person cinematics
    t->rows[12].value = 1;  // simulated VR
    ApplyGameOptions(t);
    EXPECT_EQ(g_gameSettings.chat_filter, 0);
    EXPECT_EQ(g_gameSettings.filterlongrangemsgs, 1u);
    EXPECT_EQ(g_gameSettings.autoaim, 0);
    EXPECT_EQ(g_gameSettings.flightCameraMode, 2);
    // The cinematics choice must reach both the running flag and config.ini. Simulated VR is
    // checked in the file alone.
    EXPECT_TRUE(GetDoFirstPersonCinematics());
    EXPECT_EQ(Ini("dofirstpersoncinematics"), 1);
    EXPECT_EQ(Ini("fakevrmode"), 1);
}

// Scripts count choices from 1 while the C++ rows count from 0, so most values here are one higher
// than in the tests above. The frame rate differs: scripts see the cap itself, 60, where the C++
// row holds 59.
TEST_F(LuaOptions, ScriptFormRoundTripClampsIntoTheChoices)
{
    // A stored 5 is choice 2 in C++ and so 3 in the script's table, the entry labelled "Medium".
    g_gameSettings.rHiRezBK = 5;
    GetIniFuncs()->SetInt("Kestrune", "maxframerate", 60, "config.ini");
    EXPECT_EQ(Results(std::string(kRows) + "return rows(zrinterface.GetGraphicsOptions())"),
              "Background Detail=3,Effects Detail=4,Space Junk Detail=3,Show Fog Blobs=2,Scene Level of Detail=20,"
              "Distance Level of Detail=20,Full Scene Glow Effect=2,Preload All Resources on Startup=1,"
              "Maximum Framerate in FPS=60");
    EXPECT_EQ(Results("local g = zrinterface.GetGraphicsOptions() return g[1][3], #g[1], g[5][10], #g[9], g[7][3]"),
              "Medium 4 ---------|---------- 10 0 High Quality");
    // Choosing "Medium" stores 4; out-of-range values are clamped into 1..n, non-numbers leave
    // their row; the frame-rate row takes any value of 1 or more.
    Lua("zrinterface.SetGraphicsOptions({3, 9, -4, 'x', 11, 0, 3, 1, 120})");
    // The nine values in order: 3 is choice 2 and stores 4; 9 is cut to the last choice; -4 is
    // raised to the first; 'x' leaves fog blobs at 1; 11 is level 10; 0 is raised to 1, so level
    // 0; 3 is glow 2; 1 turns preloading off; 120 is the cap.
    EXPECT_EQ(g_gameSettings.rHiRezBK, 4);
    EXPECT_EQ(g_gameSettings.rDoEffects, 3);
    EXPECT_EQ(g_gameSettings.rDoSpaceJunk, 0);
    EXPECT_EQ(g_gameSettings.rDoFogBlobs, 1);
    EXPECT_EQ(g_sceneLODLevel, 10);
    EXPECT_EQ(g_distanceLODLevel, 0);
    EXPECT_EQ(g_glowOption, 2);
    EXPECT_EQ(Ini("maxframerate"), 120);
    // The fixture cleared this flag, so the script's setter is what marked the user's
    // configuration as changed.
    EXPECT_EQ(g_userConfigDirty, 1);
    // The frame-rate row holds the cap itself, 0 for none: a round trip keeps "no cap".
    Lua("zrinterface.SetGraphicsOptions({1, 1, 1, 1, 1, 1, 1, 1, -3})");
    EXPECT_EQ(GetMaxFramerateSetting(), 0);
    Lua("local v = {} for i, r in ipairs(zrinterface.GetGraphicsOptions()) do v[i] = r.value end "
        "zrinterface.SetGraphicsOptions(v)");
    EXPECT_EQ(GetMaxFramerateSetting(), 0);
    Lua("zrinterface.SetGraphicsOptions({1, 1, 1, 1, 1, 1, 1, 1, 2})");
    EXPECT_EQ(GetMaxFramerateSetting(), 5) << "the cap rule raises 2 to 5";
}

TEST_F(LuaOptions, BindingsThroughTheScripts)
{
    g_userConfigDirty = 0;
    EXPECT_EQ(Eval("zrinterface.BindCommand(zrinterface.GetInputCodeByName('F5'), '+Shoot2')"), "true");
    EXPECT_EQ(g_userConfigDirty, 1);
    Lua("zrinterface.BindCommand(zrinterface.GetInputCodeByName('G'), '+Shoot2')");
    EXPECT_EQ(Eval("table.concat(zrinterface.GetBindsForCommand('+Shoot2'), ',')"), "F5,G");
    EXPECT_EQ(Eval("zrinterface.GetNameForInputCode(zrinterface.GetInputCodeByName('F5'))"), "F5");
    // An unknown key name gives an empty answer and no error.
    EXPECT_EQ(Eval("zrinterface.GetInputCodeByName('NoSuchKey')"), "");
    // The lookup by keyboard bind takes the bare key code, so the flag that marks a code as a
    // keyboard one is masked off first.
    const uint32_t f5 = InputManager::GetInputCodeByName("F5") & ~kInputKeyboard;
    EXPECT_EQ(Eval("zrinterface.GetCommandForKeyboardBind(" + std::to_string(f5) + ")"), "+Shoot2 +Shoot2")
        << "a + command's release runs the same command (with state 0)";
    EXPECT_EQ(Eval("zrinterface.GetCommandForKeyboardBind(" + std::to_string(f5 + 1) + ")"), "");
    // Cleared again so that the check below sees the unbinding and not the earlier binds.
    g_userConfigDirty = 0;
    Lua("zrinterface.UnbindCommand('+Shoot2')");
    EXPECT_EQ(g_userConfigDirty, 1);
    EXPECT_EQ(Eval("#zrinterface.GetBindsForCommand('+Shoot2')"), "0");
    g_userConfigDirty = 0;
    Lua("zrinterface.LoadDefaults()");
    EXPECT_EQ(g_userConfigDirty, 0) << "loading the defaults is no change of the user's";
}

TEST_F(LuaOptions, JoystickAxisBindings)
{
    // Axes X, Y, Rz and a slider (ids 0, 1, 5, 6), a hat and four buttons.
    script.devices = {inputtest::Device("Pad", {0, 1, 5, 6, 0x10, 0x11}, 4)};
    ScanJoysticks();
    new inputtest::Recorder("+Turn");
    JoystickDevice* d = GetInputDriver()->GetDevice(0);
    // Asserted because d is dereferenced from here on.
    ASSERT_NE(d, nullptr);
    const int axes = d->numAxes;
    ASSERT_GE(axes, 3);
    // Axes count from 1 in this call and devices from 0. With n axes, both n + 1 and 0 fall
    // outside and are refused without an error; the bind count below confirms that nothing was
    // bound.
    EXPECT_EQ(Eval("zrinterface.BindJoystickCommand(0, " + std::to_string(axes + 1) + ", '+Turn')"), "");
    EXPECT_EQ(Eval("zrinterface.BindJoystickCommand(0, 0, '+Turn')"), "");
    EXPECT_EQ(Eval("zrinterface.BindJoystickCommand(3, 1, '+Turn')"), "") << "no such device";
    EXPECT_EQ(Eval("#zrinterface.GetBindsForCommand('+Turn')"), "0");
    EXPECT_EQ(Eval("zrinterface.BindJoystickCommand(0, 3, '+Turn')"), "true");
    // The code of the third axis (id 5) is 0x40000000 | 105: an axis code, left out of the
    // names; a button bound to the same command is listed.
    EXPECT_EQ(d->axes[2]->command != nullptr, true);
    Lua("zrinterface.BindCommand(0x40000001, '+Turn')");
    EXPECT_EQ(Eval("#zrinterface.GetBindsForCommand('+Turn')"), "1");
    // Rescanning forgets the scripts' per-device data: the snapshot is built anew.
    Lua("before = joystick.GetJoystickData(0)");
    EXPECT_EQ(Eval("before.Name"), "Pad");
    // The snapshot of a device is kept in the Lua registry under the device's address, so the test
    // looks it up with the same light userdata key.
    lua_pushlightuserdata(L, d);
    lua_gettable(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    Lua("joystick.ScanForJoysticks()");
    // Here d serves only as a key and is not dereferenced, so the lookup does not depend on the
    // device object surviving the rescan.
    lua_pushlightuserdata(L, d);
    lua_gettable(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    // Lua compares tables by identity, so equal contents would not hide a reused snapshot. The
    // global keeps the old table alive, so the new one cannot take its address.
    EXPECT_EQ(Eval("joystick.GetJoystickData(0) ~= before"), "true");
}

TEST_F(LuaOptions, MouseAndAccelerometerSettings)
{
    Lua("zrinterface.SetMouseSensitivity(3)");
    // The script's scale is twice the manager's: 3 is held as 1.5 and read back as 3.
    EXPECT_FLOAT_EQ(input->m_mouseSensitivity, 1.5f);
    EXPECT_EQ(Eval("zrinterface.GetMouseSensitivity()"), "3");
    Lua("zrinterface.SetMouseLookMode(true)");
    EXPECT_EQ(Eval("zrinterface.GetMouseLookMode()"), "true");
    Lua("zrinterface.SetAccelerometerSensitivity(0.25)");
    EXPECT_EQ(Eval("zrinterface.GetAccelerometerSensitivity()"), "0.25");
    Lua("zrinterface.SetAccelerometerCenteredAngle(0.3)");
    EXPECT_EQ(Eval("string.format('%.3f', zrinterface.GetAccelerometerCenteredAngle())"), "0.300");
    // r.value is the 1-based choice, so r[r.value] is its label. An angle of 0.3 set by hand shows
    // as "Custom".
    EXPECT_EQ(Eval("(function() for _, r in ipairs(zrinterface.GetAccelerometerOptions()) do "
                   "if r.name == 'Default Orientation' then return r[r.value] end end end)()"),
              "Custom");
    // The mouse table round trip: its rows come back as set.
    Lua("local t = zrinterface.GetMouseOptions() local v = {} for i, r in ipairs(t) do v[i] = #r end "
        "zrinterface.SetMouseOptions(v) saved = v");
    // Each row was set to its last choice, #r. Rows without choices are skipped, and the first row
    // that reads back differently is named in the failure.
    EXPECT_EQ(Eval("(function() local t = zrinterface.GetMouseOptions() for i, r in ipairs(t) do "
                   "if #r > 0 and r.value ~= saved[i] then return r.name end end return 'same' end)()"),
              "same");
}

TEST_F(LuaOptions, LoginFields)
{
    Lua("zrinterface.SetUsernameOption('pilot')");
    // The empty answer means no result at all. Once a password is set, a cleared name gives a real
    // nil, which Eval shows as "nil".
    EXPECT_EQ(Eval("zrinterface.GetUsernameOption()"), "") << "no password set: nothing";
    Lua("zrinterface.SetPasswordOption(string.rep('p', 80))");
    // An 80-character password is cut to 64.
    EXPECT_EQ(Eval("#zrinterface.GetPasswordOption()"), "64");
    EXPECT_EQ(Eval("zrinterface.GetUsernameOption()"), "pilot");
    Lua("zrinterface.SetUsernameOption({})");
    EXPECT_EQ(Eval("zrinterface.GetUsernameOption()"), "nil") << "cleared: nil while the password is set";
    Lua("zrinterface.SetPasswordOption(1234)");
    EXPECT_EQ(Eval("zrinterface.GetPasswordOption()"), "1234");
    Lua("zrinterface.SetPasswordOption(nil)");
    EXPECT_EQ(Eval("zrinterface.GetPasswordOption()"), "");
    EXPECT_EQ(Eval("zrinterface.GetSignupOption()"), "");
    g_startup.signup = "code";
    EXPECT_EQ(Eval("zrinterface.GetSignupOption()"), "code");

    // An old value is planted first, so that "nothing stored" can be told from "stored as empty"
    // below.
    GetIniFuncs()->SetString("Security", "un", "old", "config.ini");
    Lua("zrinterface.SaveUsernameAndPassword('pilot', 'secret')");
    EXPECT_EQ(inputtest::ReadText("config.ini").find("secret"), std::string::npos);
    char value[64];
    GetIniFuncs()->GetString("Security", "un", "", value, sizeof value, "config.ini");
    EXPECT_STREQ(value, "old") << "two arguments: nothing stored";
    Lua("zrinterface.SaveUsernameAndPassword('pilot')");
    // Searching for the whole line, from line break to line break, proves that the key is there
    // with an empty value, where reading it with an empty default could not.
    const std::string ini = inputtest::ReadText("config.ini");
    EXPECT_NE(ini.find("\nun=\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\npw=\n"), std::string::npos) << ini;
    EXPECT_EQ(Eval("zrinterface.GetUsernameAndPassword(), zrinterface.GetUsernameAndPasswordExistence()"),
              "false false");
    EXPECT_EQ(Eval("zrinterface.GSType(), zrinterface.GSIsEnabled(), zrinterface.GSIsLoggedIn(), "
                   "#zrinterface.GSName(), #zrinterface.GSIdentity()"),
              "none false false 0 0");
    // rfind with position 0 tests whether the text starts with "error:". A table is refused, while
    // the number below is accepted and returns nothing.
    EXPECT_EQ(Eval("zrinterface.GSGiveAchievement({})").rfind("error:", 0), 0u);
    EXPECT_EQ(Eval("zrinterface.GSGiveAchievement(7)"), "");
}

TEST_F(LuaOptions, HeadFlyAndHeadLookThroughOVR)
{
    RegisterClientLuaTable(L, "OVR");
    // Setting the head look mode works only in VR mode, as the end of this block checks, so the
    // mode is switched on first.
    g_vrMode = 1;
    SetRecenterRequested(0);
    Lua("OVR.SetHeadMouseLookMode(3)");
    EXPECT_EQ(input->GetHeadMouseLookMode(), 0);
    EXPECT_EQ(Eval("OVR.GetHeadMouseLookMode()"), "3") << "fixed world: 3 while the manager holds 0";
    // The head look recentres on the attached orientation.
    EXPECT_EQ(IsRecenterRequested(), 1);
    // The stored orientation, nine floats, must equal the one computed from the attached
    // orientation, which shows what the mode was fixed to.
    float fixed[9], expected[9];
    ASSERT_TRUE(GetFixedWorldOrientation(fixed));
    ComputeFixedWorldOrientation(expected, GetAttachedOrientation());
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(fixed[i], expected[i]) << i;
    // The request flag stays set until cleared, so it is reset before each mode change that is
    // checked.
    SetRecenterRequested(0);
    Lua("OVR.SetHeadMouseLookMode(2)");
    EXPECT_EQ(input->GetHeadMouseLookMode(), 2);
    EXPECT_EQ(Eval("OVR.GetHeadMouseLookMode()"), "2");
    EXPECT_EQ(IsRecenterRequested(), 0) << "mode 2 is no head look: nothing to recentre";
    Lua("OVR.SetHeadMouseLookMode(1)");
    EXPECT_EQ(IsRecenterRequested(), 1);
    SetRecenterRequested(0);
    Lua("OVR.SetHeadMouseLookMode(2)");
    g_vrMode = 0;
    Lua("OVR.SetHeadMouseLookMode(1)");
    EXPECT_EQ(Eval("OVR.GetHeadMouseLookMode()"), "2") << "outside VR mode the manager keeps its mode";
    Lua("OVR.SetHeadMouseLookMode(0)");
    EXPECT_EQ(GetFixedWorldHeadLookFlag(), 0);

    new inputtest::Recorder("HeadFlightPitch");
    new inputtest::Recorder("HeadFlightTurn");
    new inputtest::Recorder("HeadFlightRoll");
    // Head flying answers the numbers 0 and 1, while head mouse mode below answers booleans.
    // Scripts must not mix them up, because 0 is true in Lua.
    EXPECT_EQ(Eval("OVR.IsHeadFlyModeEnabled()"), "0");
    Lua("OVR.EnableHeadFlyMode(1)");
    EXPECT_EQ(Eval("OVR.IsHeadFlyModeEnabled()"), "1");
    Lua("OVR.SetHeadFlySensitivity(0.5, 1.25, 2) OVR.SetHeadFlyDeadzone(0.1, 0.2, 0.3)");
    // 0.5, 1.25 and 2 are exact in binary and print as given; 0.1, 0.2 and 0.3 are not, so the
    // dead zones are formatted to two decimals.
    EXPECT_EQ(Eval("OVR.GetHeadFlySensitivity()"), "0.5 1.25 2");
    EXPECT_EQ(Eval("string.format('%.2f %.2f %.2f', OVR.GetHeadFlyDeadzone())"), "0.10 0.20 0.30");
    // Numbers no setting holds: NaN is 0, the rest the nearest end, in the manager and in config.ini.
    Lua("OVR.SetHeadFlySensitivity(0 / 0, 1 / 0, -2^200) OVR.SetHeadFlyDeadzone(0 / 0, 1, -1 / 0)");
    EXPECT_EQ(Eval("string.format('%g %g %g', OVR.GetHeadFlySensitivity())"), "0 3.40282e+38 -3.40282e+38");
    // The extra parentheses cut the call to its first result, the dead zone that was given NaN.
    EXPECT_EQ(Eval("string.format('%g', (OVR.GetHeadFlyDeadzone()))"), "0");
    // The file holds integers, so infinity and -2^200 end at the limits of int and NaN at 0. The
    // default of 12345 in the lookup would expose a key that was never written.
    const std::vector<std::pair<const char*, int>> stored = {
        {"sensitivityX", 0}, {"sensitivityY", 2147483647}, {"sensitivityZ", -2147483647 - 1},
        {"deadzoneX", 0}, {"deadzoneZ", -2147483647 - 1}};
    for (const auto& [key, value] : stored)
        EXPECT_EQ(GetIniFuncs()->GetInt("HeadFly", key, 12345, "config.ini"), value) << key;
    Lua("OVR.SetHeadFlySensitivity(0.5, 1.25, 2) OVR.SetHeadFlyDeadzone(0.1, 0.2, 0.3)");
    Lua("OVR.EnableHeadFlyMode(0)");
    EXPECT_EQ(Eval("OVR.IsHeadFlyModeEnabled()"), "0");
    Lua("OVR.EnableHeadMouseMode(true)");
    EXPECT_EQ(Eval("OVR.IsHeadMouseModeEnabled()"), "true");
    Lua("OVR.EnableHeadMouseMode(false)");
    EXPECT_EQ(Eval("OVR.IsHeadMouseModeEnabled()"), "false");
}
