#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "input/ginput.h"
#include "zr/console/command.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {
class Recorder : public BaseEvent {
public:
    Recorder() : BaseEvent("test_cursor_axis") {}
    void Execute(int state, const CommandWords&) override { states.push_back(state); }
    std::vector<int> states;
};

PlatformScriptedJoystick Pad(int axes, int buttons, bool slider)
{
    PlatformScriptedJoystick d;
    d.info.name = "Pad";
    for (int i = 0; i < axes; i++) {
        PlatformJoystickAxis a;
        a.code = (slider && i == axes - 1) ? 6 : i;
        a.min = -1000;
        a.max = 1000;
        d.info.axes.push_back(a);
    }
    for (int i = 0; i < buttons; i++) d.info.buttons.push_back(kPlatformGamepadButtonsFirst + i);
    return d;
}
}  // namespace

// The process-wide input driver over a scripted pad, the UI size of VR mode (800 x 500,
// head mouse mode off) and a script that counts the mouse events posted (each ends with
// AFKCheckNotIdle).
struct GamepadCursorTest : ::testing::Test {
    char dir[64] = "/tmp/kr_cursor_XXXXXX";
    std::string previous;
    PlatformJoystickScript script;
    lua_State* L = nullptr;

    GamepadCursorTest()
    {
        char cwd[4096];
        previous = getcwd(cwd, sizeof cwd) ? cwd : "/";
        EXPECT_NE(mkdtemp(dir), nullptr);
        EXPECT_EQ(chdir(dir), 0);
        PlatformSetJoystickScript(&script);
        g_gamepadCursor = GamepadCursorState();
        g_useGamepadInUI = 1;
        g_headMouseMode = 0;
        g_vrMode = 1;
        L = luaL_newstate();
        g_luaState = L;
        luaL_dostring(L, "posted = 0 function AFKCheckNotIdle() posted = posted + 1 end");
    }
    ~GamepadCursorTest() override
    {
        GetInputDriver()->Shutdown();
        PlatformSetJoystickScript(nullptr);
        g_vrMode = 0;
        g_useGamepadInUI = 0;
        g_gamepadCursor = GamepadCursorState();
        g_luaState = nullptr;
        lua_close(L);
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::system((std::string("rm -rf ") + dir).c_str());
    }

    int Posted()
    {
        lua_getglobal(L, "posted");
        const int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }
    // Initialises the driver and calibrates the first two axes over -1000..1000.
    JoystickDevice* Start(PlatformScriptedJoystick pad)
    {
        script.devices = {pad};
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetInputDriver()->Init(), 1);
        testing::internal::GetCapturedStdout();
        JoystickDevice* d = GetInputDriver()->GetDevice(0);
        JoystickState s, raw;
        for (int v : {-1000, 1000, 0}) {
            Stick(v, v);
            GetInputDriver()->ReadDevice(d, &s, &raw);
        }
        return d;
    }
    void Stick(int x, int y)
    {
        script.devices[0].info.axes[0].value = x;
        script.devices[0].info.axes[1].value = y;
    }
};

TEST_F(GamepadCursorTest, StartsOnlyWhenTheStickLeavesTheRestBand)
{
    JoystickDevice* d = Start(Pad(2, 4, false));
    auto* turn = new Recorder;
    d->axes[0]->command = turn;

    g_useGamepadInUI = 0;
    Stick(900, 0);
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(g_gamepadCursor.active, 0);

    g_useGamepadInUI = 1;
    Stick(100, -100);
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(g_gamepadCursor.active, 0);
    EXPECT_TRUE(turn->states.empty());  // reading for the cursor runs no commands
    EXPECT_EQ(Posted(), 0);

    Stick(101, 0);
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(g_gamepadCursor.active, 1);
    EXPECT_FLOAT_EQ(g_gamepadCursor.centerX, 400.0f);
    EXPECT_FLOAT_EQ(g_gamepadCursor.centerY, 250.0f);
    EXPECT_EQ(Posted(), 1);  // the move to the centre
    EXPECT_EQ(turn->states, std::vector<int>({0}));  // the ship stops turning
    d->axes[0]->command = nullptr;
}

TEST_F(GamepadCursorTest, TheStickMovesTheCursorWithinTheScreen)
{
    JoystickDevice* d = Start(Pad(2, 4, false));
    StartGamepadCursor();
    const int posted = Posted();
    // Full right and half down for 0.1 s at the default sensitivity 3: 40 and 20 pixels.
    Stick(1000, 500);
    UpdateGamepadCursor(0.1f);
    EXPECT_FLOAT_EQ(g_gamepadCursor.offsetX, 40.0f);
    EXPECT_FLOAT_EQ(g_gamepadCursor.offsetY, 20.0f);
    EXPECT_EQ(Posted(), posted + 1);
    // An inverted axis reads negated and is then taken as it is: the cursor still follows
    // the stick.
    d->axes[0]->invert = 1;
    UpdateGamepadCursor(0.1f);
    EXPECT_FLOAT_EQ(g_gamepadCursor.offsetX, 80.0f);
    d->axes[0]->invert = 0;
    for (int i = 0; i < 200; i++) UpdateGamepadCursor(0.1f);
    EXPECT_FLOAT_EQ(g_gamepadCursor.offsetX, 400.0f);
    EXPECT_FLOAT_EQ(g_gamepadCursor.offsetY, 250.0f);

    // Without a readable device nothing is posted.
    script.devices[0].gone = true;
    const int before = Posted();
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(Posted(), before);
    EXPECT_EQ(g_gamepadCursor.active, 1);
}

TEST_F(GamepadCursorTest, VirtualButtonPressesAndStopReleasesIt)
{
    Start(Pad(2, 4, false));
    StartGamepadCursor();
    const int posted = Posted();
    SetGamepadCursorButton(1, 0, 0, 0);
    SetGamepadCursorButton(1, 0, 0, 0);  // unchanged: nothing
    EXPECT_EQ(g_gamepadCursor.buttonHeld, 1);
    EXPECT_EQ(Posted(), posted + 1);
    StopGamepadCursor();
    EXPECT_EQ(g_gamepadCursor.buttonHeld, 0);
    EXPECT_EQ(g_gamepadCursor.active, 0);
    EXPECT_EQ(Posted(), posted + 2);  // the release
    EXPECT_EQ(g_gamepadCursor.started, 1);  // the centre stays for the next start
}

TEST_F(GamepadCursorTest, ThreeAxisFourButtonDevicesAndMissingDevicesNeverStartIt)
{
    Start(Pad(3, 4, false));
    Stick(1000, 1000);
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(g_gamepadCursor.active, 0);
    GetInputDriver()->Shutdown();
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(g_gamepadCursor.active, 0);

    // With a slider the same device counts.
    Start(Pad(3, 4, true));
    Stick(1000, 1000);
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(g_gamepadCursor.active, 1);
}

TEST_F(GamepadCursorTest, HeadMouseModeInVRStartsAtOnceAndPostsEveryFrame)
{
    g_headMouseMode = 1;
    g_useGamepadInUI = 0;
    UpdateGamepadCursor(0.1f);  // no device needed
    EXPECT_EQ(g_gamepadCursor.active, 1);
    const int posted = Posted();
    UpdateGamepadCursor(0.1f);
    EXPECT_EQ(Posted(), posted + 1);
    g_headMouseMode = 0;
}
