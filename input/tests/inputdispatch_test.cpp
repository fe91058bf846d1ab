/*
 * Feeds keys, mouse buttons, moves and joystick polls into the input dispatch code and checks
 * which receiver gets each one: the gamepad cursor, a running drag, a dialog, the game's bindings
 * or the Lua scripts. DispatchFixture connects that code to fakes through g_inputClientHooks, with
 * two clocks the tests move by hand and a Lua state whose script logs its callbacks in a table.
 * ProbeDialog and Recorder note what arrives on the other routes, so a test can check both who
 * heard an event and who did not. The dispatch code keeps global state, which the fixture resets
 * on both sides of a test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "input/inputdispatch.h"
#include "input/inputlua.h"
#include "input/tests/inputtest.h"
#include "iup/core/iup.h"
#include "iup/controls/iupkr_drag.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/events/eventloop.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gdialog.h"

using namespace inputtest;

namespace {

// Builds the input code of a character key: 'k' (0x6b) gives 0x1000006b. The cast to uint8_t
// matters where char is signed, since a negative char would otherwise spread its sign bits over
// the upper part of the code.
constexpr uint32_t Key(char c) { return 0x10000000u | uint8_t(c); }
// Milliseconds handed out through the gameTime hook. Double clicks and long presses are measured
// on this clock, so a test sets the exact distance between two events by adding to it.
int g_gameNow = 0;
int GameNow() { return g_gameNow; }
// The event loop's own clock, apart from g_gameNow: moving one does not move the other. The D-pad
// repeat runs on this one.
uint64_t g_loopNow = 0;
// Lets the eventLoop hook be a plain function without captures; the fixture points it at its
// member loop and sets it back to null when it goes.
EventLoop* g_loop = nullptr;
EventLoop* CurrentLoop() { return g_loop; }
// A count instead of a flag, so that a second begin without an end would show as 2. The head look
// test repeats a key press to check just that.
int g_headLook = 0;  // +1 per begin, -1 per end
void BeginDrag() { g_headLook++; }
void EndDrag() { g_headLook--; }
bool Dragging() { return g_headLook > 0; }

// A dialog that takes (or declines) every button and records what reaches it.
class ProbeDialog : public GDialog {
public:
    // The rectangle decides what the pointer tests hit: with (0, 0, 100, 100) a click at 50,50
    // lands on the dialog and one at 500,500 misses it. The visible flag is set by hand because no
    // other code here shows the dialog.
    ProbeDialog(float x, float y, float w, float h) : GDialog(nullptr, nullptr)
    {
        SetPos(x, y);
        SetSize(w, h);
        m_flags |= ZRWND_VISIBLE;
    }
    int OnMouseButton(unsigned buttons, unsigned, float, float) override
    {
        seen.push_back(int(buttons));
        return takes;
    }
    // Moves are answered but not recorded, so `seen` holds button codes alone and tests can
    // compare it exactly even when moves were sent in between.
    int OnMouseMove(unsigned, float, float) override { return takes; }
    int OnKey(int key, int down, unsigned) override
    {
        // One signed list keeps presses and releases in order: pressing and releasing 'k' gives
        // {107, -107}. Key 0 would look the same both ways.
        keys.push_back(down ? key : -key);
        return takes;
    }
    std::vector<int> seen;
    std::vector<int> keys;
    // The answer of all three handlers. With 1 the event stops at the dialog; with 0 it goes on,
    // for a key to the scripts' OnKey.
    int takes = 1;
};

// The scripts' side: every event call is written to the global "events" as a line.
const char kScript[] = R"(
events = {}
local function add(s) events[#events + 1] = s end
function OnKey(k, p, f) add(string.format("key %d %s %x", k, tostring(p), f)) end
function OnMouseButton(b, x, y, f) add(string.format("button %x %g %g %x", b, x, y, f)) end
function OnMouseMove(x, y, f) add(string.format("move %g %g %x", x, y, f)) end
function AFKCheckNotIdle() add("idle") end
)";

// Each test gets a fresh Lua state, event loop, set of hooks and dialog lists on top of what
// InputFixture provides. The test bodies then use `input` and `script` from the base and L, loop
// and the helpers from here.
struct DispatchFixture : InputFixture {
    lua_State* L = nullptr;
    // The loop asks the lambda for the time, so timers see g_loopNow as it is at the moment they
    // are run, not as it was when the loop was built.
    EventLoop loop{[] { return g_loopNow; }};

    DispatchFixture()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Has to run before any input is sent: the callbacks append to the global `events`, and
        // Events() takes the length of that table.
        luaL_dostring(L, kScript);
        g_luaState = L;
        g_gameNow = 10000;
        g_loopNow = 5000;
        g_loop = &loop;
        g_headLook = 0;
        g_inputClientHooks = InputClientHooks();
        g_inputClientHooks.gameTime = GameNow;
        g_inputClientHooks.eventLoop = CurrentLoop;
        g_inputClientHooks.beginHeadLookDrag = BeginDrag;
        g_inputClientHooks.endHeadLookDrag = EndDrag;
        g_inputClientHooks.isHeadLookDragging = Dragging;
        // The dispatch code remembers things between calls, such as the last click, the modifier
        // word and held chord keys. Without the reset a test's first click could pair up with the
        // last one of the test before.
        ResetInputDispatch();
        g_gamepadCursor = GamepadCursorState();
        InitDialogLists();
        if (CmdTarget* f = CmdTarget::GetFocus()) f->KillFocus();
    }
    ~DispatchFixture() override
    {
        // Focus and capture are given up while the Lua state is still open, because losing the
        // focus can call a script function. For the same reason g_luaState is cleared before
        // lua_close.
        if (CmdTarget* f = CmdTarget::GetFocus()) f->KillFocus();
        if (CmdTarget::GetCapture()) CmdTarget::GetCapture()->ReleaseCapture();
        // The dialogs are locals of the test bodies and already destroyed when this runs, so an
        // entry left behind would refer to a dead object. The list is emptied before it is freed.
        g_dialogLists->dialogs.clear();
        FreeDialogLists();
        ResetInputDispatch();
        g_inputClientHooks = InputClientHooks();
        g_loop = nullptr;
        g_luaState = nullptr;
        lua_close(L);
        g_fakeVRMode = 0;
        g_vrMode = 0;
        g_gamepadCursor = GamepadCursorState();
    }

    // The script's event lines since the last call.
    std::vector<std::string> Events()
    {
        // Copies the lines out and then replaces the table, so each call returns just what
        // happened since the one before. Calling it and ignoring the result is how tests discard
        // events they don't care about. The Lua stack is left as it was found.
        std::vector<std::string> out;
        lua_getglobal(L, "events");
        const int n = int(lua_objlen(L, -1));
        for (int i = 1; i <= n; i++) {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        luaL_dostring(L, "events = {}");
        return out;
    }
    // Takes the position before the flags, unlike HandleMouseButton, so that most calls can leave
    // the flags out. The codes used are 9 and 8 for left press and release, 33 and 32 for the
    // right button.
    void Click(int button, float x, float y, unsigned flags = 0) { HandleMouseButton(button, flags, x, y, 0, 0); }
    void Loop(uint64_t ms)
    {
        // The time goes forward first and the timers run after it, so a timer due exactly at the
        // new time fires in this call.
        g_loopNow += ms;
        loop.RunTimers();
    }
};

using Dispatch = DispatchFixture;

}  // namespace

// With no dialog and no focus every click ends up in the scripts, so the event list shows the code
// and flags the dispatcher worked out. Times are sums of the steps: the first press is at 10000,
// the double click at 10400 and the plain third press at 10450.
TEST_F(Dispatch, DoubleClicksLongPressesAndTheModifierState)
{
    // Two left clicks 2 units apart within 400 ms: the second press is a double click; a third
    // right after is a plain press again.
    Click(9, 100, 100);
    g_gameNow += 100;
    Click(8, 100, 100);
    g_gameNow += 300;
    Click(9, 102, 98, kInputFlagShift);
    // While the button is down the modifier word holds the event's flags, the button code and the
    // double-click bit together; the release clears all of it, as the next check shows.
    EXPECT_EQ(GetModifierKeys(), kInputFlagShift | 9u | kInputDoubleClick);
    Click(8, 102, 98);
    EXPECT_EQ(GetModifierKeys(), 0u) << "released";
    g_gameNow += 50;
    Click(9, 102, 98);
    Click(8, 102, 98);
    // Too far apart, or too late: plain.
    g_gameNow += 100;
    // 100 ms after the last press, but 4 units away from it, so distance alone rules out a double
    // click. The press after it is on the same spot but 500 ms later, so there time alone does.
    Click(9, 106, 98);
    g_gameNow += 500;
    Click(9, 106, 98);
    // A right double click.
    g_gameNow += 5000;
    Click(33, 10, 10);
    g_gameNow += 10;
    Click(33, 10, 10);
    // A release 1.5 s after the last button event is a long press.
    g_gameNow += 1500;
    // The time counts from the last button event of either button: the event before was a right
    // press, and this left release still gets the long-press flag 1000000.
    Click(8, 10, 10);
    g_gameNow += 1000;
    Click(9, 10, 10);
    g_gameNow += 1000;
    Click(8, 10, 10);  // 1000 ms: not yet
    EXPECT_EQ(GetLastMouseX(), 10);
    // Numbers are printed in hex, so 33 appears as 21 and a right double click as 800021. An
    // "idle" follows each line because the dispatcher also reports activity to AFKCheckNotIdle for
    // each of these clicks.
    EXPECT_EQ(Events(), std::vector<std::string>({
                            "button 9 100 100 0",       "idle", "button 8 100 100 0",  "idle",
                            "button 800009 102 98 80000000", "idle", "button 8 102 98 0", "idle",
                            "button 9 102 98 0",        "idle", "button 8 102 98 0",   "idle",
                            "button 9 106 98 0",        "idle", "button 9 106 98 0",   "idle",
                            "button 21 10 10 0",        "idle", "button 800021 10 10 0", "idle",
                            "button 8 10 10 1000000",   "idle", "button 9 10 10 0",    "idle",
                            "button 8 10 10 0",         "idle",
                        }));
}

TEST_F(Dispatch, KeysReachTheFocusThenTheScriptsAndReleasesAlwaysTheGame)
{
    // Recorders are found by name, so they must exist before Bind is called; a name that is not
    // found leaves the key unbound. The pointer is kept just where the test reads the recorded
    // states.
    new Recorder("+Probe");
    auto* release = new Recorder("-Probe");
    input->Bind(Key('k'), "+Probe");
    ProbeDialog dialog(0, 0, 100, 100);
    dialog.takes = 0;
    dialog.SetFocus();
    HandleKeyInput('k', 1, 0);
    HandleKeyInput('k', 0, 0);
    // The dialog declines both events, so they go on to the scripts, and the release in addition
    // runs the '-' twin of the bound command. That keeps a command from staying on when the focus
    // moved while its key was down.
    EXPECT_EQ(dialog.keys, std::vector<int>({'k', -'k'}));
    EXPECT_EQ(release->states, std::vector<int>({0})) << "the release reached the game without the focus";
    // The manager focused: OnKey answers 1, the scripts hear nothing.
    input->SetFocus();
    HandleKeyInput('x', 1, 0);
    // Two lines for each of the two 'k' events and a single "idle" for 'x': the manager took that
    // key, so no key line was written, but it still counted as activity.
    EXPECT_EQ(Events(), std::vector<std::string>({"key 107 true 0", "idle", "key 107 false 0", "idle", "idle"}));
    // No focus at all: the scripts.
    input->KillFocus();
    HandleKeyInput(0x1b, 1, kInputFlagCtrl);
    EXPECT_EQ(Events(), std::vector<std::string>({"key 27 true 40000000", "idle"}));
}

TEST_F(Dispatch, ChordsDispatchOnceInOrder)
{
    auto* xy = new Recorder("ChordXYProbe");
    auto* ab = new Recorder("ChordABProbe");
    input->Bind(0x1000ee00u, "ChordXYProbe");
    input->Bind(0x1000ec00u, "ChordABProbe");
    // The result is 1 only for the press that completes a chord. 8035 then 8036 completes XY;
    // pressing 8036 again while the chord is held gives 0, and so do the releases. With 8032 and
    // 8033 down AB has fired, and adding 8036 does not start another chord.
    const struct {
        int key, pressed, handled;
    } steps[] = {{8035, 1, 0}, {8036, 1, 1}, {8036, 1, 0}, {8036, 0, 0}, {8035, 0, 0},
                 {8032, 1, 0}, {8033, 1, 1}, {8036, 1, 0}, {8033, 0, 0}};
    for (const auto& s : steps) EXPECT_EQ(UpdateGamepadChords(s.key, s.pressed), s.handled) << s.key;
    EXPECT_EQ(xy->states, std::vector<int>({1})) << "releases are dispatched but a CommandFunc has no release";
    EXPECT_EQ(ab->states, std::vector<int>({1}));
    // Through the key callback a handled chord stops the key.
    ResetInputDispatch();
    // The steps above leave 8032 held, hence the reset before this. The first key of a chord is
    // passed on as usual; the second is consumed so early that not even the "idle" call is made,
    // which leaves two lines in total.
    HandleKeyInput(8035, 1, 0);
    HandleKeyInput(8036, 1, 0);
    EXPECT_EQ(Events(), std::vector<std::string>({"key 8035 true 0", "idle"}));
}

// The focused dialog takes the keys, so each repeat shows up as one more entry in menu.keys. The
// press itself is the first entry and is delivered at once, without waiting for a timer.
TEST_F(Dispatch, DPadRepeatsInTheMenus)
{
    ProbeDialog menu(0, 0, 100, 100);
    menu.SetFocus();
    HandleKeyInput(7956, 1, 0);
    int key = 0;
    EXPECT_TRUE(DPadRepeatActive(&key));
    EXPECT_EQ(key, 7956);
    // Milliseconds are added up from the press: still one press at 249, the second at 250, then
    // one each 100 ms at 350, 450 and 550. The entries at 249 and 349 check that no repeat comes a
    // millisecond early.
    const struct {
        uint64_t ms;
        size_t presses;
    } steps[] = {{249, 1}, {1, 2}, {99, 2}, {1, 3}, {100, 4}, {100, 5}};
    for (const auto& s : steps) {
        Loop(s.ms);
        EXPECT_EQ(menu.keys.size(), s.presses) << g_loopNow;
    }
    HandleKeyInput(7956, 0, 0);
    EXPECT_FALSE(DPadRepeatActive(nullptr));
    // A full second after the release must add nothing, which shows that the release stopped the
    // timer and did not just hide the state.
    Loop(1000);
    EXPECT_EQ(menu.keys, std::vector<int>({7956, 7956, 7956, 7956, 7956, -7956}));
    // In the game the D-pad does not repeat.
    input->SetFocus();
    HandleKeyInput(7956, 1, 0);
    EXPECT_FALSE(DPadRepeatActive(nullptr));
}

TEST_F(Dispatch, GamepadCursorKeys)
{
    ProbeDialog menu(0, 0, 800, 600);
    menu.takes = 0;
    // The dialog needs both: the list lets the virtual mouse button find it under the cursor at
    // 400,300, and the focus makes it the receiver of keys.
    AddDialog(&menu, 1);
    menu.SetFocus();
    g_gamepadCursor.active = 1;
    g_gamepadCursor.started = 1;
    g_gamepadCursor.centerX = 400;
    g_gamepadCursor.centerY = 300;
    // A: the virtual left button at the cursor, consumed; its release ends the cursor.
    HandleKeyInput(8032, 1, 0);
    EXPECT_EQ(g_gamepadCursor.buttonHeld, 1);
    HandleKeyInput(8032, 0, 0);
    EXPECT_EQ(g_gamepadCursor.active, 0);
    // The A button arrived as a left press and release (9, 8), while menu.keys stayed empty, so
    // the gamepad key itself was not delivered as well.
    EXPECT_EQ(menu.seen, std::vector<int>({9, 8}));
    EXPECT_TRUE(menu.keys.empty());
    // Another key ends the cursor and is swallowed; L1 goes on.
    g_gamepadCursor.active = 1;
    // The key is swallowed even though the dialog has the focus: the next comparison of menu.keys
    // starts with 8038 and has no 'q'.
    HandleKeyInput('q', 1, 0);
    EXPECT_EQ(g_gamepadCursor.active, 0);
    g_gamepadCursor.active = 1;
    HandleKeyInput(8038, 1, 0);
    EXPECT_EQ(menu.keys, std::vector<int>({8038}));
    // Escape ends it and is passed on.
    g_gamepadCursor.active = 1;
    HandleKeyInput(27, 1, 0);
    EXPECT_EQ(g_gamepadCursor.active, 0);
    EXPECT_EQ(g_gamepadCursor.started, 0);
    EXPECT_EQ(menu.keys, std::vector<int>({8038, 27}));
    RemoveDialog(&menu, 0);
}

TEST_F(Dispatch, TheHeadLookKeyNeverReachesTheGameOrTheScripts)
{
    new Recorder("+VRLook");
    input->Bind(Key('h'), "+VRLook");
    // Key and mouse button take separate paths through the dispatcher, so both are bound and each
    // path is tested.
    input->Bind(kInputRButton, "+VRLook");
    g_fakeVRMode = 1;
    input->SetFocus();
    HandleKeyInput('h', 1, 0);
    EXPECT_EQ(g_headLook, 1);
    HandleKeyInput('h', 1, 0);
    EXPECT_EQ(g_headLook, 1) << "already dragging";
    HandleKeyInput('h', 0, 0);
    EXPECT_EQ(g_headLook, 0);
    Click(33, 5, 5);
    EXPECT_EQ(g_headLook, 1);
    Click(32, 5, 5);
    EXPECT_EQ(g_headLook, 0);
    // Not even "idle" is logged: the head look key is handled before the activity call, unlike a
    // key the focused game takes.
    EXPECT_TRUE(Events().empty());
    // From the gamepad cursor the key is an ordinary key.
    input->KillFocus();
    // The cursor flag (10000000 in the logged line) marks a press that came from the gamepad
    // cursor and keeps it from starting a drag. The focus was dropped first so that the key can be
    // seen arriving at the scripts.
    HandleKeyInput('h', 1, kInputFlagCursor);
    EXPECT_EQ(g_headLook, 0);
    EXPECT_EQ(Events(), std::vector<std::string>({"key 104 true 10000000", "idle"}));
}

TEST_F(Dispatch, PointerRoutingWithCaptureADialogOrNothing)
{
    ProbeDialog dialog(0, 0, 100, 100);
    AddDialog(&dialog, 1);
    // A listed dialog takes the click and the scripts hear nothing.
    Click(9, 50, 50);
    HandleMouseMove(0, 50, 50, 0, 0);
    EXPECT_EQ(dialog.seen, std::vector<int>({9}));
    // One "idle" for the click and one for the move. The dialog accepts both, and the move leaves
    // no trace in `seen`.
    EXPECT_EQ(Events(), std::vector<std::string>({"idle", "idle"}));
    // Nothing under the pointer: the scripts.
    Click(9, 500, 500);
    HandleMouseMove(0, 400, 400, 0, 0);
    EXPECT_EQ(Events(), std::vector<std::string>({"button 9 500 500 0", "idle", "move 400 400 0", "idle"}));
    // A capture target takes everything, even over the dialog; the manager holds the
    // capture while it has the focus, and a release reaches it when it does not.
    new Recorder("+Probe");
    auto* off = new Recorder("-Probe");
    // The code 0x20000008 is the left mouse button. With the manager focused, its press at 50,50
    // stays away from the dialog under it; after KillFocus the release runs "-Probe" and reaches
    // the dialog too.
    input->Bind(0x20000008u, "+Probe");
    input->SetFocus();
    dialog.seen.clear();
    Click(9, 50, 50);
    EXPECT_TRUE(dialog.seen.empty());
    input->KillFocus();
    Click(8, 50, 50);
    EXPECT_EQ(dialog.seen, std::vector<int>({8})) << "the release goes on to the dialog";
    EXPECT_EQ(off->states, std::vector<int>({0}));
    RemoveDialog(&dialog, 0);
}

TEST_F(Dispatch, UpdateReadsJoysticksForTheGameOrPostsTheirKeysInTheMenus)
{
    // Axes 0x10 and 0x11 together form the pad's hat: x is right when positive, y is down when
    // positive. The other two are ordinary axes.
    PlatformScriptedJoystick pad = Device("Pad", {0, 1, 0x10, 0x11}, 4);
    script.devices.push_back(pad);
    ScanJoysticks();
    auto* fire = new Recorder("+FireProbe");
    input->Bind(0x40000000u, "+FireProbe");
    input->EnableInput(1);
    g_useGamepadInUI = 1;
    // push_back copied the pad, so later changes must be made in script.devices[0]; writing to
    // `pad` would have no effect on the next poll.
    auto set = [&](int code, int value) {
        for (PlatformJoystickAxis& a : script.devices[0].info.axes)
            if (a.code == code) a.value = value;
    };
    // In the game the button runs its command and the hat posts nothing.
    input->SetFocus();
    script.devices[0].buttonState[kPlatformGamepadButtonsFirst] = 1;
    set(0x11, 1);  // hat down, held while the menu opens
    input->Update(0);
    EXPECT_EQ(fire->states, std::vector<int>({kInputPressed}));
    Events();
    // In the menus: the hat's changes become D-pad keys; what was held at the switch is not new.
    input->KillFocus();
    // The first poll after the switch takes the held hat as the starting state without posting it.
    // Otherwise opening a menu with the hat held down would at once move the selection.
    input->Update(0);
    EXPECT_TRUE(Events().empty());
    set(0x11, -1);  // up
    set(0x10, 1);   // and right
    input->Update(0);
    set(0x10, 0);   // up only
    input->Update(0);
    script.devices[0].buttonState[kPlatformGamepadButtonsFirst] = 0;
    input->Update(0);
    EXPECT_EQ(fire->states, std::vector<int>({kInputPressed})) << "no commands in the menus";
    // The first poll goes from down to up and right: 7955 and 7958 are pressed and 7956 is
    // released. The second goes from up and right to up, which releases 7958. Up stays held and is
    // not sent again.
    EXPECT_EQ(Events(), std::vector<std::string>({"key 7955 true 0", "idle", "key 7958 true 0", "idle",
                                                  "key 7956 false 0", "idle", "key 7958 false 0", "idle"}))
        << "bits in the order up, right, down, left";
    // Without useGamepadInUI the device always drives the game.
    g_useGamepadInUI = 0;
    // The button was let go while the menus had the device, and the command was not told. Once the
    // device drives the game again, this poll delivers the outstanding 0, so the command does not
    // stay pressed.
    input->Update(0);
    EXPECT_EQ(fire->states, std::vector<int>({kInputPressed, 0}));
}

TEST_F(Dispatch, FocusTakesTheMouseAndLosingItEndsSensorsAndTellsTheScripts)
{
    // Defined after the base script but appending to the same table, so Events() returns its line
    // with the others.
    luaL_dostring(L, "function InputManagerOnLoseFocus() events[#events + 1] = 'lost' end");
    auto* tilt = new Recorder("TiltProbe");
    input->Bind(kInputAccelX, "TiltProbe");
    input->SetInputMode(true);
    EXPECT_EQ(CmdTarget::GetFocus(), input);
    EXPECT_EQ(CmdTarget::GetCapture(), input);
    input->SetInputMode(false);
    EXPECT_EQ(CmdTarget::GetFocus(), nullptr);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    // A tilted device sends no release of its own, so losing the focus sends 0 to the bound sensor
    // command.
    EXPECT_EQ(tilt->states, std::vector<int>({0}));
    EXPECT_EQ(Events(), std::vector<std::string>({"lost"}));
    input->SetInputMode(false);
    EXPECT_TRUE(Events().empty()) << "only a focused manager gives it up";
}

TEST_F(Dispatch, GameFunctionsOverBindingsAndModes)
{
    static const luaL_Reg kGame[] = {{"GetFlightMode", LuaGetFlightMode},
                                     {"SetFlightMode", LuaSetFlightMode},
                                     {"SetInputMode", LuaSetInputMode},
                                     {"EnableInput", LuaEnableInput},
                                     {"DisableInput", LuaDisableInput},
                                     {"IsInputEnabled", LuaIsInputEnabled},
                                     {"PlayerHasMoved", LuaPlayerHasMoved},
                                     {"ClearPlayerMovedFlag", LuaClearPlayerMovedFlag},
                                     {"SetPlayerMovedFlag", LuaSetPlayerMovedFlag},
                                     {"GetBindForCommand", LuaGetBindForCommand},
                                     {"GetCommandForBind", LuaGetCommandForBind},
                                     {nullptr, nullptr}};
    // luaL_register makes the global table Game and leaves it on the stack; the pop keeps the
    // stack balanced for the calls below.
    luaL_register(L, "Game", kGame);
    lua_pop(L, 1);
    int32_t fly = 0;
    // The setting is a pointer to a local variable, so it is set back to null at the end of the
    // test.
    g_inputSettings.flymodeflag = &fly;
    new Recorder("TiltProbe");
    input->Bind(0x10000f7au, "+Shoot2");
    input->Bind(Key('s'), "+Shoot2");
    input->Bind(kInputAccelZ, "TiltProbe");
    // Calls without an argument continue the walk begun by the call with a name. The extra
    // parentheses cut a call to exactly one value: tostring raises an error when a function
    // returns nothing, but (f()) turns that into nil. 2147483651 is 0x80000003, the code of
    // ACCELZ, which does not fit a signed 32-bit number.
    const char* script = R"(
        out = {}
        out[1] = Game.GetBindForCommand("+shoot2")
        out[2] = Game.GetBindForCommand()
        out[3] = tostring((Game.GetBindForCommand()))
        out[4] = Game.GetCommandForBind(2147483651)
        out[5] = tostring((Game.GetCommandForBind(12345)))
        out[6] = tostring(Game.GetFlightMode())
        Game.SetFlightMode(true)
        Game.SetInputMode(true)
        Game.DisableInput()
        out[7] = tostring(Game.IsInputEnabled())
        Game.EnableInput()
        out[8] = tostring(Game.IsInputEnabled())
        Game.SetPlayerMovedFlag()
        out[9] = tostring(Game.PlayerHasMoved())
        Game.ClearPlayerMovedFlag()
        out[10] = tostring(Game.PlayerHasMoved())
    )";
    const int status = luaL_dostring(L, script);
    ASSERT_EQ(status, 0) << luaL_typename(L, -1) << " " << (lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
    lua_getglobal(L, "out");
    // Expects the table `out` on top of the stack. The text is copied into a std::string before
    // the pop, because Lua may free it once it is off the stack.
    auto at = [&](int i) {
        lua_rawgeti(L, -1, i);
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    };
    // F1 was bound before 's', and the walk returns the keys in that order; the third call finds
    // no more and answers nil.
    EXPECT_EQ(at(1), std::to_string(0x10000f7a));
    EXPECT_EQ(at(2), std::to_string(0x10000073));
    EXPECT_EQ(at(3), "nil");
    EXPECT_EQ(at(4), "TiltProbe") << "sensor codes cross as unsigned numbers";
    EXPECT_EQ(at(5), "nil");
    EXPECT_EQ(at(6), "false");
    EXPECT_EQ(at(7), "false");
    EXPECT_EQ(at(8), "true");
    EXPECT_EQ(at(9), "true");
    EXPECT_EQ(at(10), "false");
    lua_pop(L, 1);
    EXPECT_EQ(fly, 1);
    EXPECT_EQ(CmdTarget::GetFocus(), input);
    g_inputSettings.flymodeflag = nullptr;
}

TEST_F(Dispatch, TheWheelAndRelativeMovesReachTheFocusedGame)
{
    auto* up = new Recorder("+WheelProbe");
    // The wheel code carries 0x80, which is 128: the step up comes in as 129 for the press and 128
    // for the release.
    input->Bind(0x20000080u, "+WheelProbe");
    input->SetFocus();
    // One wheel step up: 129 then 128.
    Click(129, 10, 10);
    Click(128, 10, 10);
    EXPECT_EQ(up->states, std::vector<int>({kInputPressed, 0}));
    // Relative moves in window heights (500 in VR mode): summed with mouse look on,
    // replaced with it off.
    g_vrMode = 1;
    input->m_mouseLook = 1;
    HandleMouseMove(kInputFlagRelative, 50, -25, 0, 0);
    HandleMouseMove(kInputFlagRelative, 50, -25, 0, 0);
    EXPECT_FLOAT_EQ(input->m_mouseDX, 0.2f);
    EXPECT_FLOAT_EQ(input->m_mouseDY, -0.1f);
    input->m_mouseLook = 0;
    HandleMouseMove(kInputFlagRelative, 50, -25, 0, 0);
    EXPECT_FLOAT_EQ(input->m_mouseDX, 0.1f);
    // Two wheel clicks and three moves give five "idle" lines and nothing else.
    EXPECT_TRUE(Events() == std::vector<std::string>(5, "idle")) << "the game took every event";
}

namespace {
// The platform's driver, reporting a changed device set when told to.
class ChangingDriver : public GPlatformInput {
public:
    int DevicesChanged() override { return changed; }
    int changed = 0;
};
}  // namespace

TEST_F(Dispatch, AReportedDeviceChangeRescansAndRaisesItsEvent)
{
    luaL_dostring(L, "function ProcessEvent(e) events[#events + 1] = e end");
    ChangingDriver driver;
    SetInputDriver(&driver);
    script.devices.push_back(Device("Pad", {0, 1}, 2));
    ScanJoysticks();
    new Recorder("+Probe");
    input->Bind(0x40000001u, "+Probe");
    testing::internal::CaptureStdout();
    input->Update(0);
    EXPECT_TRUE(Events().empty()) << "no change reported";
    script.devices.push_back(Device("Pad", {0, 1}, 2));
    driver.changed = 1;
    // The change flag alone does not choose the event: the same value leads to JOYSTICK_DETECTED
    // when the scan finds more devices than before and to JOYSTICK_LOST when it finds fewer.
    input->Update(0);
    EXPECT_EQ(Events(), std::vector<std::string>({"JOYSTICK_DETECTED"}));
    EXPECT_EQ(driver.GetNumDevices(), 2);
    EXPECT_STREQ(driver.GetDevice(0)->buttons[1].press->name, "+Probe") << "kept through config.ini";
    script.devices.clear();
    input->Update(0);
    driver.changed = 0;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Events(), std::vector<std::string>({"JOYSTICK_LOST"}));
    // A rescan on request raises nothing.
    script.devices.push_back(Device("Pad", {0, 1}, 2));
    testing::internal::CaptureStdout();
    // The result tells the caller that there are more devices now; the script event belongs to the
    // path through Update.
    EXPECT_EQ(input->RescanJoysticks(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Events().empty());
    // The driver is a local of this test, so it is shut down and unregistered before it goes out
    // of scope.
    driver.Shutdown();
    SetInputDriver(nullptr);
}

namespace {
bool g_shipInWorld = false;
int g_cycles = 0;
int g_hold = 0;
bool ShipInWorld() { return g_shipInWorld; }
void CountCycle() { g_cycles++; }
int Hold() { return g_hold; }
float FrameSeconds() { return 0.25f; }
}  // namespace

// Each call of UpdateDesiredSpeed stands for one frame of 0.25 s. A held key changes the speed by
// 0.125 a frame, half of full speed per second, between 0 and 1.
TEST_F(Dispatch, TheDesiredSpeedFollowsAccelerateAndDecelerateWithAShipInTheWorld)
{
    luaL_dostring(L, "function ProcessEvent(e) events[#events + 1] = e end");
    int32_t fly = 1;
    g_inputSettings.flymodeflag = &fly;
    g_inputClientHooks.controlledShipInWorld = ShipInWorld;
    g_inputClientHooks.cycleCameraMode = CountCycle;
    g_inputClientHooks.cameraHold = Hold;
    g_inputClientHooks.frameSeconds = FrameSeconds;
    g_shipInWorld = false;
    g_cycles = g_hold = 0;
    g_desiredSpeed = 0;
    const uint32_t w = 0x10000000u | 'w', s = 0x10000000u | 's', v = 0x10000000u | 'v';
    input->Bind(w, "+Accelerate");
    input->Bind(s, "+Decelerate");
    input->Bind(v, "ViewToggle");

    // Without a ship in the world nothing moves, and the view toggle stays unread.
    input->DispatchInput(w, kInputPressed);
    // This press stays pending while there is no ship. Once the ship is in the world the first
    // update reads it and cycles the camera, and later updates find it used up.
    input->DispatchInput(v, kInputPressed);
    UpdateDesiredSpeed();
    EXPECT_EQ(g_desiredSpeed, 0.0f);
    EXPECT_EQ(g_cycles, 0);

    // 0.25 s frames: +0.125 each; two seconds of accelerate reach full speed and stop there.
    g_shipInWorld = true;
    input->m_playerMoved = 0;
    UpdateDesiredSpeed();
    EXPECT_FLOAT_EQ(g_desiredSpeed, 0.125f);
    EXPECT_EQ(g_cycles, 1) << "the view toggle cycles the camera once";
    EXPECT_EQ(input->m_playerMoved, 1);
    EXPECT_EQ(Events(), std::vector<std::string>({"DESIRED_SPEED_CHANGED"}));
    // Seven frames would be enough to get from 0.125 to 1; the rest check the clamp and that a
    // single toggle press still counts once.
    for (int i = 0; i < 10; i++) UpdateDesiredSpeed();
    EXPECT_FLOAT_EQ(g_desiredSpeed, 1.0f);
    EXPECT_EQ(g_cycles, 1);
    Events();
    input->m_playerMoved = 0;
    UpdateDesiredSpeed();
    EXPECT_TRUE(Events().empty()) << "no change at full speed";
    EXPECT_EQ(input->m_playerMoved, 1) << "but the player still moved";

    // Decelerate, the analog axis, flight mode off and the camera's hold.
    input->DispatchInput(w, 0);
    input->DispatchInput(s, kInputPressed);
    UpdateDesiredSpeed();
    EXPECT_FLOAT_EQ(g_desiredSpeed, 0.875f);
    input->DispatchInput(s, 0);
    // An analog push on command 43 raises the speed with no key held, from 0.875 back to the clamp
    // at 1.
    input->GetCommand(43)->Execute(300, {});
    UpdateDesiredSpeed();
    EXPECT_FLOAT_EQ(g_desiredSpeed, 1.0f);
    // The axis now asks for less speed, so a frame that ignored flight mode or the camera's hold
    // would show up as a value below 1.
    input->GetCommand(43)->Execute(-300, {});
    fly = 0;
    UpdateDesiredSpeed();
    fly = 1;
    g_hold = 1;
    UpdateDesiredSpeed();
    EXPECT_FLOAT_EQ(g_desiredSpeed, 1.0f) << "flight mode off or the free camera holding";
    g_hold = 0;
    for (int i = 0; i < 12; i++) UpdateDesiredSpeed();
    EXPECT_EQ(g_desiredSpeed, 0.0f) << "clamped at standstill";

    // In VR the view toggle does not cycle the camera.
    g_vrMode = 1;
    // Released first, so that the following press is a new one and not a key still held from
    // before.
    input->DispatchInput(v, 0);
    input->DispatchInput(v, kInputPressed);
    UpdateDesiredSpeed();
    EXPECT_EQ(g_cycles, 1);
    g_vrMode = 0;
    g_inputSettings.flymodeflag = nullptr;
    g_desiredSpeed = 0;
}

namespace {

// The toolkit's tables and one element standing for a control whose widget is a listed
// dialog: it is the drag's source and the window under the pointer, and its callbacks write
// what they get to `drag`.
std::vector<std::string> g_drag;
int g_feedbackAnswer = 0;
int g_queryAnswer = 1;

struct DragToolkit {
    Ihandle* element = nullptr;
    explicit DragToolkit(ZRWnd* widget)
    {
        iupkrCreateTables();
        iupCoreOpenHook();
        iupNamesInit();
        iupFuncInit();
        iupLexInit();
        iupCpiInit();
        iupGlobalsInit();
        element = IupUser();
        iupkrRegisterWindow(element, widget);
        // The unary plus turns a lambda without captures into a plain function pointer. The step
        // through void (*)() is the usual neutral type for casting between function pointers; the
        // toolkit must call the result with the lambda's real parameters, so each list has to
        // match its callback.
        auto fn = [](auto f) { return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(+f)); };
        IupSetFunction("t_enter", fn([](Ihandle*, int, int state, int, double x, double y) {
                           g_drag.push_back("enter " + Hex(state) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
                           return 2;
                       }));
        IupSetFunction("t_over", fn([](Ihandle*, int state, int, double x, double y) {
                           g_drag.push_back("over " + Hex(state) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
                           return 2;
                       }));
        IupSetFunction("t_feedback", fn([](Ihandle*, int effect) {
                           g_drag.push_back("feedback " + std::to_string(effect));
                           return g_feedbackAnswer;
                       }));
        // The answer steers the drag: 1 lets it go on, 2 makes it drop. Tests set it through
        // g_queryAnswer before sending the next input.
        IupSetFunction("t_query", fn([](Ihandle*, int, int state) {
                           g_drag.push_back("query " + Hex(state));
                           return g_queryAnswer;
                       }));
        IupSetFunction("t_drop", fn([](Ihandle*, int, int state, int, double, double) {
                           g_drag.push_back("drop " + Hex(state));
                           return 2;
                       }));
        IupSetFunction("t_result", fn([](Ihandle*, int effect) {
                           g_drag.push_back("result " + std::to_string(effect));
                           return 0;
                       }));
        // The attributes hold names, not pointers, and the names lead to the functions registered
        // above.
        IupSetAttribute(element, "DRAGENTER_CB", "t_enter");
        IupSetAttribute(element, "DRAGOVER_CB", "t_over");
        IupSetAttribute(element, "GIVEFEEDBACK_CB", "t_feedback");
        IupSetAttribute(element, "QUERYCONTINUEDRAG_CB", "t_query");
        IupSetAttribute(element, "DROP_CB", "t_drop");
        IupSetAttribute(element, "DRAGRESULT_CB", "t_result");
        // These globals outlive a toolkit, so what an earlier one left behind is cleared here.
        g_drag.clear();
        g_feedbackAnswer = 0;
        g_queryAnswer = 1;
    }
    ~DragToolkit()
    {
        // A drag still running is ended first and the element destroyed next, while the tables
        // they use still exist. The tables are created first and go last.
        iupkrDragCancel();
        IupDestroy(element);
        iupGlobalsFinish();
        iupNamesFinish();
        iupLexFinish();
        iupCpiFinish();
        iupFuncFinish();
        iupCoreCloseHook();
        iupkrDestroyTables();
    }
    // The shift bit 0x80000000 makes a state negative as an int; printing it as unsigned gives
    // 80000009.
    static std::string Hex(int v)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%x", unsigned(v));
        return text;
    }
    std::vector<std::string> Heard()
    {
        std::vector<std::string> out;
        out.swap(g_drag);
        return out;
    }
};

}  // namespace

TEST_F(Dispatch, DuringADragTheInputGoesToItWithTheButtonAndModifierBits)
{
    ProbeDialog dialog(0, 0, 100, 100);
    AddDialog(&dialog, 1);
    DragToolkit toolkit(&dialog);
    constexpr unsigned kShift = 0x80000000u, kControl = 0x40000000u;

    // A press over the control; its begin-drag handler would start the drag here.
    Click(9, 50, 40);
    EXPECT_EQ(dialog.seen, std::vector<int>({9}));
    lua_pushstring(L, "thing");
    // luaL_ref pops the string and returns its registry index, which stands for the dragged value.
    // The final 2 comes back as the effect in the feedback and result lines.
    iupkrDragStart(L, luaL_ref(L, LUA_REGISTRYINDEX), uintptr_t(dialog.m_id), 2);
    // Drops the callbacks made by the start and the events of the click, so the checks below see
    // only what the next input causes.
    toolkit.Heard();
    Events();

    // A move: the drag alone gets it, with the held button and the move's own modifiers (shift
    // is held now though no key event told so yet), and the handler answers the source's
    // feedback.
    g_feedbackAnswer = 5;
    EXPECT_EQ(HandleMouseMove(kShift, 60, 45, 0, 0), 5);
    EXPECT_EQ(toolkit.Heard(), std::vector<std::string>({"over 80000009 60,45", "feedback 2"}));
    EXPECT_EQ(Events(), std::vector<std::string>()) << "no routing, no script event";

    // A change of the modifier keys asks the source at the last position; the same keys again
    // ask nothing.
    HandleKeyInput(0, 1, kControl);
    // The position 60,45 is the one of the last move, since a key event brings none. The state
    // swaps shift for control and keeps the 9 of the held button.
    EXPECT_EQ(toolkit.Heard(), std::vector<std::string>({"query 40000009", "over 40000009 60,45", "feedback 2"}));
    HandleKeyInput(0, 0, kControl);
    EXPECT_EQ(toolkit.Heard(), std::vector<std::string>());

    // The release asks before the normal routing, which still runs; a drop ends the drag.
    g_queryAnswer = 2;
    dialog.seen.clear();
    Click(8, 70, 50, kControl);
    // The state ends in 8 now, as the button is up. The answer 2 leads from query to drop, and the
    // source is told the effect the drop handler returned.
    EXPECT_EQ(toolkit.Heard(), std::vector<std::string>({"query 40000008", "drop 40000008", "result 2"}));
    EXPECT_EQ(dialog.seen, std::vector<int>({8}));
    EXPECT_FALSE(iupkrDragActive());
    Events();

    // Without a drag the move is routed again and answers 0.
    EXPECT_EQ(HandleMouseMove(0, 60, 45, 0, 0), 0);
    EXPECT_EQ(toolkit.Heard(), std::vector<std::string>());
    RemoveDialog(&dialog, 0);
}
