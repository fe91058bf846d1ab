// Real X input under the virtual X server: key, character, mouse-move and mouse-button
// events sent with xdotool arrive as the host's codes and modifier bits.
#include "gl_fixture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Ev {
    char kind;  // 'K' key, 'C' character, 'M' mouse move, 'B' mouse button
    int code;   // key code, character or button event
    int pressed;
    unsigned mods;
    float x, y;
};

std::vector<Ev> g_events;
OpenGLES* g_offOnB = nullptr;  // when set, the key callback switches character capture off on 'b'

void OnKey(int key, int pressed, unsigned mods, void*)
{
    g_events.push_back({'K', key, pressed, mods, 0, 0});
    if (g_offOnB && key == 'b' && pressed)
        g_offOnB->CaptureChar(0);
}
void OnChar(unsigned char c, void*) { g_events.push_back({'C', c, 0, 0, 0, 0}); }
void OnMove(float x, float y, float, float, unsigned mods, void*) { g_events.push_back({'M', 0, 0, mods, x, y}); }
void OnButton(int ev, float x, float y, float, float, unsigned mods, void*)
{
    g_events.push_back({'B', ev, 0, mods, x, y});
}

bool HaveXdotool() { return system("command -v xdotool >/dev/null 2>&1") == 0; }

}  // namespace

class GL4Input : public GL4Test {
protected:
    void SetUp() override
    {
        GL4Test::SetUp();
        if (IsSkipped())
            return;
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(Open());
        drv->KeyCallback(OnKey, nullptr);
        drv->CharCallback(OnChar, nullptr);
        drv->MouseMoveCallback(OnMove, nullptr);
        drv->MouseButtonCallback(OnButton, nullptr);
        win = glfwGetX11Window(drv->m_window);
        Pump(100);
        ASSERT_TRUE(Xdo("windowfocus " + std::to_string(win)));
        ASSERT_TRUE(Xdo("mousemove --window " + std::to_string(win) + " 100 50"));
        Pump(150);
        g_events.clear();
    }
    void TearDown() override
    {
        g_offOnB = nullptr;
        GL4Test::TearDown();
    }

    bool Xdo(const std::string& args)
    {
        const std::string cmd = "xdotool " + args;
        return system(cmd.c_str()) == 0;
    }
    // Sends the input, lets the driver pump it and answers what arrived.
    std::vector<Ev> Send(const std::string& args)
    {
        g_events.clear();
        EXPECT_TRUE(Xdo(args)) << args;
        // Pump until nothing new has arrived for 150 ms (at most 3 s).
        size_t last = g_events.size();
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
        return g_events;
    }
    std::vector<Ev> Keys(const std::string& keys) { return Send("key --delay 20 " + keys); }

    unsigned long win = 0;
};

static std::string Show(const std::vector<Ev>& evs)
{
    std::string s;
    char buf[96];
    for (const Ev& e : evs) {
        snprintf(buf, sizeof buf, "%c(%d,%d,%08x,%g,%g) ", e.kind, e.code, e.pressed, e.mods, double(e.x), double(e.y));
        s += buf;
    }
    return s;
}

struct KeyCase {
    const char* keys;
    std::vector<Ev> want;  // only kind, code, pressed and mods are compared
};

static void ExpectEvents(const std::vector<Ev>& got, const std::vector<Ev>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what << ": " << Show(got);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].kind, want[i].kind) << what << " #" << i << ": " << Show(got);
        EXPECT_EQ(got[i].code, want[i].code) << what << " #" << i << ": " << Show(got);
        if (want[i].kind == 'K') {
            EXPECT_EQ(got[i].pressed, want[i].pressed) << what << " #" << i << ": " << Show(got);
            EXPECT_EQ(got[i].mods, want[i].mods) << what << " #" << i << ": " << Show(got);
        }
    }
}

TEST_F(GL4Input, KeysWithCharacterCapture)
{
    drv->CaptureChar(1);
    const unsigned S = ZRGL_MOD_SHIFT, C = ZRGL_MOD_CONTROL, A = ZRGL_MOD_ALT;
    const KeyCase cases[] = {
        {"a", {{'K', 97, 1, 0, 0, 0}, {'C', 97, 0, 0, 0, 0}, {'K', 97, 0, 0, 0, 0}}},
        {"keydown Shift_L keydown a keyup a keyup Shift_L",
         {{'K', 'A', 1, S, 0, 0}, {'C', 'A', 0, 0, 0, 0}, {'K', 'A', 0, S, 0, 0}}},
        {"keydown Shift_L keydown 1 keyup 1 keyup Shift_L",
         {{'K', '!', 1, S, 0, 0}, {'C', '!', 0, 0, 0, 0}, {'K', '!', 0, S, 0, 0}}},
        {"Left", {{'K', 0xF1C, 1, 0, 0, 0}, {'K', 0xF1C, 0, 0, 0, 0}}},
        {"Down", {{'K', 0xF1F, 1, 0, 0, 0}, {'K', 0xF1F, 0, 0, 0, 0}}},
        {"F1", {{'K', 0xF7A, 1, 0, 0, 0}, {'K', 0xF7A, 0, 0, 0, 0}}},
        {"F5", {{'K', 0xF60, 1, 0, 0, 0}, {'K', 0xF60, 0, 0, 0, 0}}},
        {"F13", {}},
        {"Home", {{'K', 0xF01, 1, 0, 0, 0}, {'K', 0xF01, 0, 0, 0, 0}}},
        {"End", {{'K', 0xF04, 1, 0, 0, 0}, {'K', 0xF04, 0, 0, 0, 0}}},
        {"Prior", {{'K', 0xF0B, 1, 0, 0, 0}, {'K', 0xF0B, 0, 0, 0, 0}}},
        {"Next", {{'K', 0xF0C, 1, 0, 0, 0}, {'K', 0xF0C, 0, 0, 0, 0}}},
        {"Delete", {{'K', 0xF06, 1, 0, 0, 0}, {'K', 0xF06, 0, 0, 0, 0}}},
        {"Insert", {{'K', 0xF05, 1, 0, 0, 0}, {'K', 0xF05, 0, 0, 0, 0}}},
        {"BackSpace", {{'K', 8, 1, 0, 0, 0}, {'C', 8, 0, 0, 0, 0}, {'K', 8, 0, 0, 0, 0}}},
        {"Tab", {{'K', 9, 1, 0, 0, 0}, {'C', 9, 0, 0, 0, 0}, {'K', 9, 0, 0, 0, 0}}},
        {"Escape", {{'K', 27, 1, 0, 0, 0}, {'C', 27, 0, 0, 0, 0}, {'K', 27, 0, 0, 0, 0}}},
        {"Return", {{'K', 13, 1, 0, 0, 0}, {'C', 13, 0, 0, 0, 0}, {'K', 13, 0, 0, 0, 0}}},
        {"KP_Enter", {{'K', 13, 1, 0, 0, 0}, {'C', 13, 0, 0, 0, 0}, {'K', 13, 0, 0, 0, 0}}},
        {"space", {{'K', 32, 1, 0, 0, 0}, {'C', 32, 0, 0, 0, 0}, {'K', 32, 0, 0, 0, 0}}},
        // The two modifier events, pressed = the left key is down.
        // xdotool holds the left control key around the right one on this keymap: every
        // change of either key reports whether the left one is down.
        {"keydown Control_R keyup Control_R",
         {{'K', 4094, 1, C, 0, 0}, {'K', 4094, 1, C, 0, 0}, {'K', 4094, 0, C, 0, 0}, {'K', 4094, 0, 0, 0, 0}}},
        {"Control_L", {{'K', 4094, 1, C, 0, 0}, {'K', 4094, 0, 0, 0, 0}}},
        {"Alt_L", {{'K', 4095, 1, A, 0, 0}, {'K', 4095, 0, 0, 0, 0}}},
        {"Shift_L", {}},
        {"keydown Control_L keydown a keyup a keyup Control_L",
         {{'K', 4094, 1, C, 0, 0}, {'K', 97, 1, C, 0, 0}, {'C', 1, 0, 0, 0, 0}, {'K', 97, 0, C, 0, 0},
          {'K', 4094, 0, 0, 0, 0}}},
        // Control+C, X and V type the copy, cut and paste characters.
        {"keydown Control_L keydown c keyup c keydown x keyup x keydown v keyup v keyup Control_L",
         {{'K', 4094, 1, C, 0, 0}, {'K', 'c', 1, C, 0, 0}, {'C', 3, 0, 0, 0, 0}, {'K', 'c', 0, C, 0, 0},
          {'K', 'x', 1, C, 0, 0}, {'C', 24, 0, 0, 0, 0}, {'K', 'x', 0, C, 0, 0},
          {'K', 'v', 1, C, 0, 0}, {'C', 22, 0, 0, 0, 0}, {'K', 'v', 0, C, 0, 0}, {'K', 4094, 0, 0, 0, 0}}},
    };
    for (const KeyCase& c : cases) {
        const std::string k = c.keys;
        ExpectEvents(k.find(' ') == std::string::npos ? Keys(k) : Send("sleep 0.02 " + k), c.want, c.keys);
    }
}

TEST_F(GL4Input, CharacterCaptureRules)
{
    // Capture off: keys only.
    ExpectEvents(Keys("a"), {{'K', 97, 1, 0, 0, 0}, {'K', 97, 0, 0, 0, 0}}, "capture off");
    // A key callback that switches capture off suppresses that key's character.
    drv->CaptureChar(1);
    g_offOnB = drv;
    ExpectEvents(Keys("b"), {{'K', 'b', 1, 0, 0, 0}, {'K', 'b', 0, 0, 0, 0}}, "switched off in the callback");
    EXPECT_EQ(drv->m_charcapture, 0);
    g_offOnB = nullptr;
    EXPECT_EQ(drv->CaptureChar(1), 1);
    EXPECT_EQ(drv->CaptureChar(1), 1);
    ExpectEvents(Keys("c"), {{'K', 'c', 1, 0, 0, 0}, {'C', 'c', 0, 0, 0, 0}, {'K', 'c', 0, 0, 0, 0}}, "on again");
}

TEST_F(GL4Input, CharactersBeyondAsciiArriveAsHostBytes)
{
    drv->CaptureChar(1);
    // xdotool's own scratch mapping of a missing keysym is undone before the window reads
    // the event: the keysyms get spare keycodes for the test's length instead.
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    int lo = 0, hi = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    const char* names[] = {"eacute", "udiaeresis", "EuroSign", "Cyrillic_zhe"};
    int per = 0;
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(lo), hi - lo + 1, &per);
    std::vector<int> spare;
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
    XSync(dpy, False);
    Send("sleep 0.2");
    // e acute is byte 0x8E of the host's text; a character it lacks arrives as "?".
    for (const auto& [keysym, want] : {std::pair<const char*, int>{"eacute", 0x8E}, {"udiaeresis", 0x9F},
                                       {"EuroSign", 0xDB}, {"Cyrillic_zhe", '?'}}) {
        std::vector<Ev> chars;
        for (const Ev& e : Keys(keysym))
            if (e.kind == 'C')
                chars.push_back(e);
        ExpectEvents(chars, {{'C', want, 0, 0, 0, 0}}, keysym);
    }
    for (int kc : spare) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy, kc, 1, &none, 1);
    }
    XCloseDisplay(dpy);
}

TEST_F(GL4Input, MouseMovesButtonsAndWheel)
{
    const std::string w = std::to_string(win);
    std::vector<Ev> evs = Send("mousemove --window " + w + " 300 200");
    ASSERT_FALSE(evs.empty());
    EXPECT_EQ(evs.back().kind, 'M');
    EXPECT_EQ(evs.back().x, 300.0f);
    EXPECT_EQ(evs.back().y, 200.0f);
    EXPECT_EQ(evs.back().mods, 0u);

    const struct {
        int button;
        int press, release;
    } clicks[] = {{1, 9, 8}, {3, 33, 32}, {2, 17, 16}, {4, 129, 128}, {5, 65, 64}, {6, 65, 64}, {7, 65, 64}};
    for (const auto& c : clicks) {
        evs = Send("click " + std::to_string(c.button));
        ASSERT_EQ(evs.size(), 2u) << c.button << ": " << Show(evs);
        EXPECT_EQ(evs[0].code, c.press) << c.button;
        EXPECT_EQ(evs[1].code, c.release) << c.button;
        EXPECT_EQ(evs[0].x, 300.0f);
        EXPECT_EQ(evs[0].y, 200.0f);
    }
    // Shift held: the modifier word, and bit 31 of the button event too.
    evs = Send("keydown shift click 1 keyup shift");
    std::vector<Ev> buttons;
    for (const Ev& e : evs)
        if (e.kind == 'B')
            buttons.push_back(e);
    ASSERT_EQ(buttons.size(), 2u) << Show(evs);
    EXPECT_EQ(unsigned(buttons[0].code), 0x80000009u);
    EXPECT_EQ(buttons[0].mods, ZRGL_MOD_SHIFT);

    // A move to (0, 0) is not reported.
    evs = Send("mousemove --window " + w + " 0 0");
    for (const Ev& e : evs)
        EXPECT_FALSE(e.kind == 'M' && e.x == 0 && e.y == 0) << Show(evs);
}

TEST_F(GL4Input, CapturedMouseGivesRelativeThenAbsolute)
{
    std::vector<Ev> evs = Send("mousemove --window " + std::to_string(win) + " 120 80");
    ASSERT_FALSE(evs.empty());
    EXPECT_EQ(drv->CaptureMouse(1), 1);
    Pump(100);
    evs = Send("mousemove_relative -- 10 5");
    // Each motion: one relative event (bit 27), then one absolute at the unchanged position.
    size_t rel = 0;
    for (size_t i = 0; i < evs.size(); i++) {
        if (evs[i].kind != 'M' || !(evs[i].mods & ZRGL_MOD_RELATIVE))
            continue;
        rel++;
        ASSERT_LT(i + 1, evs.size()) << Show(evs);
        EXPECT_EQ(evs[i + 1].mods & ZRGL_MOD_RELATIVE, 0u);
        EXPECT_EQ(evs[i + 1].x, 120.0f) << Show(evs);
        EXPECT_EQ(evs[i + 1].y, 80.0f) << Show(evs);
    }
    EXPECT_GE(rel, 1u) << Show(evs);
    EXPECT_EQ(drv->CaptureMouse(0), 0);
    EXPECT_EQ(glfwGetInputMode(drv->m_window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

// Native events the virtual server's keymap cannot produce alone, straight into the
// driver's decoder; and the pointer scaling of a full-resolution framebuffer.
TEST_F(GL4Test, RightControlAloneAndRetinaScaling)
{
    ASSERT_TRUE(Open());
    drv->KeyCallback(OnKey, nullptr);
    drv->MouseMoveCallback(OnMove, nullptr);
    g_events.clear();
    NativeKeyEvent down{kNativeModifiersChanged, 0, 0, kNativeRightControl};
    NativeKeyEvent up{kNativeModifiersChanged, 0, 0, 0};
    drv->OnKeyboardEvent(&down);
    drv->OnKeyboardEvent(&up);
    ExpectEvents(g_events, {{'K', 4094, 0, ZRGL_MOD_CONTROL, 0, 0}, {'K', 4094, 0, 0, 0, 0}}, "right control");
    g_events.clear();
    NativeKeyEvent opt{kNativeModifiersChanged, 0, 0, kNativeRightOption | kNativeShift};
    drv->OnKeyboardEvent(&opt);
    drv->OnKeyboardEvent(&up);
    ExpectEvents(g_events, {{'K', 4095, 0, ZRGL_MOD_ALT | ZRGL_MOD_SHIFT, 0, 0}, {'K', 4095, 0, 0, 0, 0}},
                 "right option");

    g_events.clear();
    drv->m_set.wantsRetina = 1;
    const int fw = _fbwidth, ww = _windowwidth;
    _fbwidth = 1600;
    _windowwidth = 800;
    drv->OnMouseMove(400, 30, 0);
    _fbwidth = fw;
    _windowwidth = ww;
    drv->m_set.wantsRetina = 0;
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].x, 800.0f);
    drv->OnMouseMove(0, 0, 0);
    EXPECT_EQ(g_events.size(), 1u);
}
