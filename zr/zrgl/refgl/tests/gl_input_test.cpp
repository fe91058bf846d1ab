// Real X input under the virtual X server: keys, modifier changes, pointer moves, buttons
// and the wheel sent with xdotool arrive as the host's codes and modifier bits.
#include "gl_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Records what the driver's input callbacks deliver as one flat list of events and compares it
// with an expected list. The callbacks append to g_events; Send empties that list, runs xdotool
// and pumps the driver until the events stop, so each result belongs to one action. RefInput needs
// an open, focused window with the pointer at a known place before it sends anything. The last
// test bypasses X and hands native events to the driver directly.
struct Ev {
    char kind;  // 'K' key, 'C' character, 'M' mouse move, 'B' mouse button
    // The key code, the character byte or the button event's value, by kind; 0 for a move.
    int code;
    // Carries a value for 'K' alone; a button's press and release differ in code instead.
    int pressed;
    unsigned mods;
    float x, y;
};

std::vector<Ev> g_events;
OpenGLRef* g_switchOnReturn = nullptr;  // when set, the key callback turns character capture on at return

void OnKey(int key, int pressed, unsigned mods, void*)
{
    g_events.push_back({'K', key, pressed, mods, 0, 0});
    // The event is recorded before the switch, so the press stays in the list whatever the switch
    // does.
    if (g_switchOnReturn && key == 13 && pressed)
        g_switchOnReturn->CaptureChar(1);
}
void OnChar(unsigned char c, void*) { g_events.push_back({'C', c, 0, 0, 0, 0}); }
void OnMove(float x, float y, float, float, unsigned mods, void*) { g_events.push_back({'M', 0, 0, mods, x, y}); }
void OnButton(int ev, float x, float y, float, float, unsigned mods, void*)
{
    g_events.push_back({'B', ev, 0, mods, x, y});
}

bool HaveXdotool() { return system("command -v xdotool >/dev/null 2>&1") == 0; }

std::string Show(const std::vector<Ev>& evs)
{
    std::string s;
    char buf[96];
    for (const Ev& e : evs) {
        // An entry takes some 64 characters at the widest (two ints of 11, eight hex digits, two
        // %g of 13), so 96 hold it.
        snprintf(buf, sizeof buf, "%c(%d,%d,%08x,%g,%g) ", e.kind, e.code, e.pressed, e.mods, double(e.x), double(e.y));
        s += buf;
    }
    return s;
}

void ExpectEvents(const std::vector<Ev>& got, const std::vector<Ev>& want, const char* what)
{
    // The sizes must match before the loop, which indexes got by want's length. A failed ASSERT
    // leaves only this helper; the calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size()) << what << ": " << Show(got);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].kind, want[i].kind) << what << " #" << i << ": " << Show(got);
        EXPECT_EQ(got[i].code, want[i].code) << what << " #" << i << ": " << Show(got);
        // Modifiers and the pressed state are compared for keys alone, and x and y for no kind, so
        // the zeros in the other rows of the tables are mere filling.
        if (want[i].kind == 'K') {
            EXPECT_EQ(got[i].pressed, want[i].pressed) << what << " #" << i << ": " << Show(got);
            EXPECT_EQ(got[i].mods, want[i].mods) << what << " #" << i << ": " << Show(got);
        }
    }
}

}  // namespace

class RefInput : public RefTest {
protected:
    void SetUp() override
    {
        RefTest::SetUp();
        // The skip in the base SetUp returns from that function only; without this check the code
        // below would run without a display.
        if (IsSkipped())
            return;
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ini.Put("config.ini", "windowmode", 1);
        ASSERT_TRUE(Open(800, 600));
        drv->KeyCallback(OnKey, nullptr);
        drv->CharCallback(OnChar, nullptr);
        drv->MouseMoveCallback(OnMove, nullptr);
        drv->MouseButtonCallback(OnButton, nullptr);
        win = glfwGetX11Window(drv->window);
        // Gives the window time to be mapped, as X refuses the input focus to a window that is not
        // viewable.
        Pump(100);
        ASSERT_TRUE(Xdo("windowfocus " + std::to_string(win)));
        ASSERT_TRUE(Xdo("mousemove --window " + std::to_string(win) + " 100 50"));
        Pump(150);
        // Drops the events of the focus change and the first pointer move.
        g_events.clear();
    }
    void TearDown() override
    {
        // Cleared before the base destroys the driver it points to; being a global, it would
        // otherwise dangle into the next test.
        g_switchOnReturn = nullptr;
        RefTest::TearDown();
    }

    // Blocks until xdotool has ended; the events wait on the window's connection until the driver
    // is next pumped.
    bool Xdo(const std::string& args) { return system(("xdotool " + args).c_str()) == 0; }
    std::vector<Ev> Send(const std::string& args)
    {
        g_events.clear();
        EXPECT_TRUE(Xdo(args)) << args;
        size_t last = g_events.size();
        // Ends after 150 ms without a new event (15 empty rounds in a row) or after 300 rounds in
        // all. The quiet time is also what proves an empty expectation: for F13 the loop makes 15
        // rounds and returns nothing.
        for (int t = 0, quiet = 0; t < 3000 && quiet < 150; t += 10) {
            drv->RenderMsgPump(0);
            usleep(10000);
            if (g_events.size() == last) {
                quiet += 10;
            } else {
                quiet = 0;
                last = g_events.size();
            }
        }
        // Returned as a copy, so a result stays valid when the next Send empties the list.
        return g_events;
    }
    std::vector<Ev> Keys(const std::string& keys) { return Send("key --delay 20 " + keys); }

    unsigned long win = 0;
};

TEST_F(RefInput, KeysWithCharacterCapture)
{
    // With capture on, a key that types gives press, character, release; a key without a
    // character, such as Left, gives the two key events alone.
    drv->CaptureChar(1);
    const unsigned S = ZRGL_MOD_SHIFT, C = ZRGL_MOD_CONTROL, A = ZRGL_MOD_ALT;
    const struct {
        const char* keys;
        std::vector<Ev> want;
    } cases[] = {
        {"a", {{'K', 97, 1, 0, 0, 0}, {'C', 97, 0, 0, 0, 0}, {'K', 97, 0, 0, 0, 0}}},
        {"keydown Shift_L keydown a keyup a keyup Shift_L",
         {{'K', 'A', 1, S, 0, 0}, {'C', 'A', 0, 0, 0, 0}, {'K', 'A', 0, S, 0, 0}}},
        {"Left", {{'K', 0xF1C, 1, 0, 0, 0}, {'K', 0xF1C, 0, 0, 0, 0}}},
        {"Right", {{'K', 0xF1D, 1, 0, 0, 0}, {'K', 0xF1D, 0, 0, 0, 0}}},
        {"Up", {{'K', 0xF1E, 1, 0, 0, 0}, {'K', 0xF1E, 0, 0, 0, 0}}},
        {"F1", {{'K', 0xF7A, 1, 0, 0, 0}, {'K', 0xF7A, 0, 0, 0, 0}}},
        {"F12", {{'K', 0xF6F, 1, 0, 0, 0}, {'K', 0xF6F, 0, 0, 0, 0}}},
        {"F13", {}},
        {"Home", {{'K', 0xF01, 1, 0, 0, 0}, {'K', 0xF01, 0, 0, 0, 0}}},
        {"Delete", {{'K', 0xF06, 1, 0, 0, 0}, {'K', 0xF06, 0, 0, 0, 0}}},
        {"Return", {{'K', 13, 1, 0, 0, 0}, {'C', 13, 0, 0, 0, 0}, {'K', 13, 0, 0, 0, 0}}},
        {"KP_Enter", {{'K', 13, 1, 0, 0, 0}, {'C', 13, 0, 0, 0, 0}, {'K', 13, 0, 0, 0, 0}}},
        {"Escape", {{'K', 27, 1, 0, 0, 0}, {'C', 27, 0, 0, 0, 0}, {'K', 27, 0, 0, 0, 0}}},
        {"Control_L", {{'K', 0xFFE, 1, C, 0, 0}, {'K', 0xFFE, 0, 0, 0, 0}}},
        {"Alt_L", {{'K', 0xFFF, 1, A, 0, 0}, {'K', 0xFFF, 0, 0, 0, 0}}},
        {"Shift_L", {}},
    };
    for (const auto& c : cases) {
        const std::string k = c.keys;
        // A single word is a key name for xdotool's key command. A text with a space is a chain of
        // xdotool commands of its own, run after a short sleep.
        ExpectEvents(k.find(' ') == std::string::npos ? Keys(k) : Send("sleep 0.02 " + k), c.want, c.keys);
    }
}

TEST_F(RefInput, AKeyWhoseHandlerSwitchesCaptureIsNotTyped)
{
    // Capture is off when Return goes down and on when its handler ends. The expected list has no
    // 'C', so the press that switched it on is not typed; the second Return, with capture on from
    // the start, is.
    g_switchOnReturn = drv;
    ExpectEvents(Keys("Return"), {{'K', 13, 1, 0, 0, 0}, {'K', 13, 0, 0, 0, 0}}, "switched on in the handler");
    EXPECT_EQ(drv->charCapture, 1);
    g_switchOnReturn = nullptr;
    ExpectEvents(Keys("Return"), {{'K', 13, 1, 0, 0, 0}, {'C', 13, 0, 0, 0, 0}, {'K', 13, 0, 0, 0, 0}}, "on");
    drv->CaptureChar(0);
    ExpectEvents(Keys("a"), {{'K', 97, 1, 0, 0, 0}, {'K', 97, 0, 0, 0, 0}}, "off");
}

TEST_F(RefInput, ButtonsWheelAndPointerScaling)
{
    const std::string w = std::to_string(win);
    std::vector<Ev> evs = Send("mousemove --window " + w + " 300 200");
    ASSERT_FALSE(evs.empty());
    // A move may arrive in several events, so only the last one has to lie at the target.
    EXPECT_EQ(evs.back().kind, 'M');
    EXPECT_EQ(evs.back().x, 300.0f);
    EXPECT_EQ(evs.back().y, 200.0f);
    // Each press code is its release code plus one, such as 9 and 8 for button 1. Buttons 4 and 5
    // are the wheel in X, and one wheel step arrives as such a pair too.
    const struct {
        int button;
        int press, release;
    } clicks[] = {{1, 9, 8}, {3, 33, 32}, {2, 17, 16}, {4, 129, 128}, {5, 65, 64}};
    for (const auto& c : clicks) {
        evs = Send("click " + std::to_string(c.button));
        ASSERT_EQ(evs.size(), 2u) << c.button << ": " << Show(evs);
        EXPECT_EQ(evs[0].code, c.press) << c.button;
        EXPECT_EQ(evs[1].code, c.release) << c.button;
        // The pointer has not moved since the move to 300, 200, so the clicks must still carry
        // that place.
        EXPECT_EQ(evs[0].x, 300.0f);
        EXPECT_EQ(evs[0].y, 200.0f);
    }
    evs = Send("keydown shift click 1 keyup shift");
    // Only the button events are counted; others that come with the shift key are passed over.
    std::vector<Ev> buttons;
    for (const Ev& e : evs)
        if (e.kind == 'B')
            buttons.push_back(e);
    ASSERT_EQ(buttons.size(), 2u) << Show(evs);
    // With shift the press of button 1 is its plain code 9 with the top bit set. The code is a
    // signed int and negative here, hence the cast. The wheel's 129 below stays without that bit.
    EXPECT_EQ(unsigned(buttons[0].code), 0x80000009u);
    EXPECT_EQ(buttons[0].mods, ZRGL_MOD_SHIFT);
    // Shift held while the wheel turns: the layer's modifier word reaches the wheel events.
    evs = Send("keydown shift click 4 keyup shift");
    buttons.clear();
    for (const Ev& e : evs)
        if (e.kind == 'B')
            buttons.push_back(e);
    ASSERT_EQ(buttons.size(), 2u) << Show(evs);
    EXPECT_EQ(buttons[0].code, 129);
    EXPECT_EQ(buttons[0].mods, ZRGL_MOD_SHIFT);
}

TEST_F(RefInput, CapturedMovesAreRelative)
{
    // Places the pointer and drains the resulting moves before capture starts, so that no absolute
    // move is left to mix with the relative ones.
    Send("mousemove --window " + std::to_string(win) + " 120 80");
    EXPECT_EQ(drv->CaptureMouse(1), 1);
    // Takes in any events that capturing itself causes; Send then empties the list.
    Pump(100);
    std::vector<Ev> evs = Send("mousemove_relative -- 10 5");
    size_t rel = 0;
    for (const Ev& e : evs) {
        ASSERT_EQ(e.kind, 'M') << Show(evs);
        EXPECT_TRUE(e.mods & ZRGL_MOD_RELATIVE) << Show(evs);
        rel++;
    }
    // The movement may come in one event or several, so the count has only a lower bound.
    EXPECT_GE(rel, 1u);
    EXPECT_EQ(drv->CaptureMouse(0), 0);
    EXPECT_EQ(glfwGetInputMode(drv->window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

// Text beyond ASCII comes from the window system as characters without a key of their own:
// with character capture on each arrives as the host's byte alone; without it nothing.
TEST_F(RefInput, CharactersBeyondAsciiArriveAsHostBytes)
{
    // xdotool's own scratch mapping of a missing keysym is undone before the window reads
    // the event: the keysyms get spare keycodes for the test's length instead.
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    int lo = 0, hi = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    const char* names[] = {"ediaeresis", "ssharp", "EuroSign", "Cyrillic_zhe"};
    int per = 0;
    // The map holds per keysyms for each keycode, starting at lo. With lo 8 and per 7, keycode 10
    // owns entries 14 to 20.
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(lo), hi - lo + 1, &per);
    std::vector<int> spare;
    // Searches from the highest keycode down and takes the first four whose keysyms are all
    // NoSymbol, so no key in use is remapped.
    for (int kc = hi; kc >= lo && spare.size() < 4; kc--) {
        bool empty = true;
        for (int i = 0; i < per; i++)
            empty = empty && map[(kc - lo) * per + i] == NoSymbol;
        if (empty)
            spare.push_back(kc);
    }
    XFree(map);
    ASSERT_EQ(spare.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        KeySym ks = XStringToKeysym(names[i]);
        XChangeKeyboardMapping(dpy, spare[i], 1, &ks, 1);
    }
    // Waits until the server has carried out the new mapping, which was sent on a connection other
    // than the window's.
    XSync(dpy, False);
    // Sends no key; it lets the driver's pump run so that the window's side can take in the
    // changed mapping before the first key.
    Send("sleep 0.2");
    // e with diaeresis is byte 0x91 of the host's text, sharp s 0xA7, the euro sign 0xDB; a
    // character it lacks arrives as "?".
    const struct {
        const char* keysym;
        int capture;
        std::vector<Ev> want;
    } cases[] = {
        {"ediaeresis", 1, {{'C', 0x91, 0, 0, 0, 0}}},
        {"ssharp", 1, {{'C', 0xA7, 0, 0, 0, 0}}},
        {"EuroSign", 1, {{'C', 0xDB, 0, 0, 0, 0}}},
        {"Cyrillic_zhe", 1, {{'C', '?', 0, 0, 0, 0}}},
        {"ediaeresis", 0, {}},
    };
    for (const auto& c : cases) {
        drv->CaptureChar(c.capture);
        ExpectEvents(Keys(c.keysym), c.want, c.keysym);
    }
    // The mapping belongs to the server, not to this connection, so it would outlast the test if
    // the keycodes were not emptied again.
    for (int kc : spare) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy, kc, 1, &none, 1);
    }
    XCloseDisplay(dpy);
}

// Native events the virtual server's keymap cannot produce, straight into the decoder.
TEST_F(RefTest, NativeEventsTheKeymapCannotProduce)
{
    ASSERT_TRUE(Open(800, 600));
    drv->KeyCallback(OnKey, nullptr);
    drv->CharCallback(OnChar, nullptr);
    drv->MouseMoveCallback(OnMove, nullptr);
    drv->CaptureChar(1);
    // The list is shared with the other tests and may still hold their events.
    g_events.clear();
    const NativeKeyEvent keypad3{kNativeKeyDown, 3, 0, kNativeKeypad};  // enter on the keypad
    drv->OnKeyboardEvent(&keypad3);
    const NativeKeyEvent plain3{kNativeKeyDown, 3, 0, 0};  // a control character: no key
    drv->OnKeyboardEvent(&plain3);
    const NativeKeyEvent high{kNativeKeyDown, 0xE9, 0, 0};  // upper half: the character alone
    drv->OnKeyboardEvent(&high);
    const NativeKeyEvent f13{kNativeKeyDown, kNativeFunctionKeyChar, 105, 0};
    drv->OnKeyboardEvent(&f13);
    // Four events go in and four come out, but not one for one: the keypad's enter gives a key and
    // a character, the next two a character each, and F13 nothing. The byte 0xE9 arrives
    // unchanged.
    ExpectEvents(g_events, {{'K', 13, 1, 0, 0, 0}, {'C', 13, 0, 0, 0, 0}, {'C', 3, 0, 0, 0, 0}, {'C', 0xE9, 0, 0, 0, 0}},
                 "native");
    g_events.clear();
    // Option and shift go down in one change. Only option gives a key event, with both modifier
    // bits in it; shift shows in the bits alone.
    const NativeKeyEvent opt{kNativeModifiersChanged, 0, 0, kNativeRightOption | kNativeShift};
    const NativeKeyEvent none{kNativeModifiersChanged, 0, 0, 0};
    drv->OnKeyboardEvent(&opt);
    drv->OnKeyboardEvent(&none);
    ExpectEvents(g_events, {{'K', 0xFFF, 1, ZRGL_MOD_ALT | ZRGL_MOD_SHIFT, 0, 0}, {'K', 0xFFF, 0, 0, 0, 0}}, "option");

    // High-resolution backing: the pointer is scaled by the framebuffer, else by the mode.
    g_events.clear();
    // These widths are globals that outlast the driver, so they are saved here and put back after
    // the two moves.
    const int fw = _fbwidth, ww = _windowwidth;
    drv->optionFlags |= kOptRetina;
    _fbwidth = 1600;
    _windowwidth = 800;
    // Scaled by framebuffer over window width: 400 * 1600 / 800 = 800. Without the flag the same
    // move gives 400, as the mode is 800 wide like the window.
    drv->OnMouseMove(400, 30, 0);
    drv->optionFlags &= ~kOptRetina;
    drv->OnMouseMove(400, 30, 0);
    _fbwidth = fw;
    _windowwidth = ww;
    // The third move fed in, yet two events are expected: this one must not reach the callback.
    drv->OnMouseMove(0, 0, 0);
    ASSERT_EQ(g_events.size(), 2u) << Show(g_events);
    EXPECT_EQ(g_events[0].x, 800.0f);
    EXPECT_EQ(g_events[1].x, 400.0f);
}
