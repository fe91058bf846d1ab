// The mouse cursor, modifier-key, D-pad, device and system functions of the scripts'
// zrinterface table.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>

#include "client/view/framerender.h"
#include "client/tests/luatablestest.h"
#include "input/gamepadcursor.h"
#include "input/inputdispatch.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/gmouse.h"

namespace {

// Each test gets a fresh Lua state with the standard libraries and the zrinterface table. The
// functions under test work on globals that outlive the fixture, so the destructor puts those
// back.
struct LuaDevices : ::testing::Test {
    lua_State* L = nullptr;

    LuaDevices()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterClientLuaTable(L, "zrinterface");
    }
    ~LuaDevices() override
    {
        lua_close(L);
        // The tests' GMouse is a local of the test body and already destroyed here, so the global
        // pointer to it must not remain for the next test.
        SetMouseCursorWidget(nullptr);
        ResetInputDispatch();
        g_vrMode = 0;
        g_dpadMode = 0;
        g_dpadNavigation = 0;
    }
    void Lua(const std::string& code)
    {
        // A failed ASSERT leaves only this helper; the test that called it carries on with its
        // next statement.
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The chunk's results through tostring, joined by spaces ("error: ..." on failure).
    std::string Results(const std::string& chunk)
    {
        // The stack is emptied first because the loop below takes everything on it as the chunk's
        // results.
        lua_settop(L, 0);
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            std::string e = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return e;
        }
        std::string out;
        // Each pass pops the string it pushed, so lua_gettop is back at the number of results
        // whenever the condition is tested. No results give "", while a returned nil gives "nil".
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
    // The expression may be a list: "f(), g()" returns both values and reads as "a b".
    std::string Eval(const std::string& expr) { return Results("return " + expr); }
};

const char* const kNoImages[] = {nullptr};
const float kHot[2] = {0, 0};

}  // namespace

TEST_F(LuaDevices, MouseFunctionsDoNothingWithoutTheCursor)
{
    // Counting with select tells no result at all from a returned nil.
    EXPECT_EQ(Eval("select('#', zrinterface.GetMousePosition())"), "0");
    Lua("zrinterface.SetMouseCursor(1) zrinterface.SetMouseCursor('x.png') zrinterface.SetMouseHotspot(0.5, 0.5) "
        "zrinterface.SetMouseSize(3, 4) zrinterface.ShowMouse() zrinterface.HideMouse() "
        "zrinterface.SetMouseCursorIndexImage(0, 'x.png', 0, 0) zrinterface.SetMouseCursorIndexColor(0, 1, 1, 1, 1)");
}

TEST_F(LuaDevices, MousePositionSizeHotSpotAndShownFlag)
{
    GMouse mouse(kNoImages, kHot);
    SetMouseCursorWidget(&mouse);
    g_vrMode = 1;  // the UI is 800 x 500
    mouse.SetCursorPos(200, 125);
    // Positions are fractions of the UI size: 200 / 800 and 125 / 500 are both 0.25. The far
    // corner stays below 1, with 799 / 800 printed as 0.999 and 499 / 500 as 0.998.
    EXPECT_EQ(Eval("zrinterface.GetMousePosition()"), "0.25 0.25");
    mouse.SetCursorPos(799, 499);
    EXPECT_EQ(Eval("string.format('%.3f %.3f', zrinterface.GetMousePosition())"), "0.999 0.998");

    // Size and hot spot only with exactly two arguments.
    Lua("zrinterface.SetMouseSize(40, 20)");
    EXPECT_EQ(mouse.m_imagewidth, 40);
    EXPECT_EQ(mouse.m_imageheight, 20);
    Lua("zrinterface.SetMouseSize(80, 60, 1) zrinterface.SetMouseSize(80)");
    // The calls with three arguments and with one are both ignored, so the width is still the 40
    // set before.
    EXPECT_EQ(mouse.m_imagewidth, 40);
    Lua("zrinterface.SetMouseHotspot(0.5, 0.25)");
    // The hot spot is given as a fraction of the image size and stored in pixels: 0.5 * 40 = 20
    // and 0.25 * 20 = 5. The size therefore has to be set first.
    EXPECT_EQ(mouse.m_hotx, 20);
    EXPECT_EQ(mouse.m_hoty, 5);
    Lua("zrinterface.SetMouseHotspot(1, 1, 1)");
    EXPECT_EQ(mouse.m_hotx, 20) << "three arguments do nothing";

    Lua("zrinterface.HideMouse()");
    EXPECT_EQ(mouse.GetShown(), 0);
    Lua("zrinterface.ShowMouse()");
    EXPECT_EQ(mouse.GetShown(), 1);
    // Other types and indices the cursor lacks change nothing.
    Lua("zrinterface.SetMouseCursor(true) zrinterface.SetMouseCursor(5) zrinterface.SetMouseCursorIndexImage('0', "
        "'x.png', 0, 0) zrinterface.SetMouseCursorIndexColor(7, 1, 0, 0, 1)");
    EXPECT_EQ(mouse.GetShown(), 1);
}

TEST_F(LuaDevices, ModifierKeysAreTheTopThreeBits)
{
    // Shift is bit 31, ctrl bit 30 and alt bit 29. The last case sets all 29 lower bits and still
    // expects three times false, so no other bit may leak into the answers.
    struct Case {
        uint32_t flags;
        const char* answers;  // shift, ctrl, alt
    } cases[] = {
        {0, "false false false"},
        {0x80000000u, "true false false"},
        {0x40000000u, "false true false"},
        {0x20000000u, "false false true"},
        {0xE0000000u, "true true true"},
        {0x1FFFFFFFu, "false false false"},
    };
    for (const Case& c : cases) {
        // The flags are written straight into the dispatch state, so no key event is needed.
        g_inputDispatch.lastKeyFlags = c.flags;
        EXPECT_EQ(Eval("zrinterface.IsShiftKeyDown(), zrinterface.IsCtrlKeyDown(), zrinterface.IsAltKeyDown()"),
                  c.answers)
            << std::hex << c.flags;
    }
}

TEST_F(LuaDevices, DpadModeClearsNavigation)
{
    g_dpadNavigation = 1;
    Lua("zrinterface.SetDpadMode(true)");
    EXPECT_EQ(g_dpadMode, 1);
    EXPECT_EQ(g_dpadNavigation, 0);
    // Set to 1 again so that the zero below can only come from the second call. That call has no
    // argument, which counts as false: the mode goes off and navigation is cleared all the same.
    g_dpadNavigation = 1;
    Lua("zrinterface.SetDpadMode()");
    EXPECT_EQ(g_dpadMode, 0);
    EXPECT_EQ(g_dpadNavigation, 0);
}

TEST_F(LuaDevices, FixedDeviceAnswers)
{
    struct Case {
        const char* call;
        const char* answer;
    } cases[] = {
        {"HasMouse()", "true"},
        {"HasKeyboard()", "true"},
        {"HasTouchScreen()", "false"},
        {"HasAccelerometer()", "false"},
        {"HasDigitalPen()", "false"},
        {"HasLibrary('x')", "false"},
        {"IsOnscreenPenEnabled()", "false"},
        {"IsOffscreenPenEnabled()", "false"},
        {"HasSystemFeature('android.hardware.touchscreen')", "false"},
        {"GetScreenOrientation()", "0"},
        {"GetPenAxisInvert()", "0"},
        {"SetScreenOrientation(1)", ""},
        {"SetPenAxisInvert(1)", ""},
        {"EnableOnscreenPen(true)", ""},
        {"EnableOffscreenPen(true)", ""},
        {"GetDigitalPenValues()", ""},
    };
    // An empty answer means the function exists and returns nothing; a missing function would give
    // a text beginning with "error:".
    for (const Case& c : cases) EXPECT_EQ(Eval(std::string("zrinterface.") + c.call), c.answer) << c.call;
}

TEST_F(LuaDevices, SystemBuildInfoIsTheFiveUnameFields)
{
    // uname prints its fields in a fixed order on one line, whatever the order of the options, so
    // the machine's own answer serves as the expected text.
    FILE* p = popen("uname -s -n -r -v -m", "r");
    ASSERT_NE(p, nullptr);
    char line[1024] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    ASSERT_TRUE(got);
    std::string expected(line);
    // fgets keeps the newline, which the Lua answer does not have.
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(Eval("zrinterface.GetOSBuildInfo()"), expected);
    // Arguments make no difference, and both names give the same text.
    EXPECT_EQ(Eval("zrinterface.GetOSBuildVERSIONInfo(1, true)"), expected);
}
