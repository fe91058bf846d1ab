// The shared native key dispatch, run on sequences of native events with the rule of each
// renderer plug-in.
#include "zr/zrgl/winlayer/keydispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the host saw, one string per callback: "key K P M" or "char C".
struct Host {
    std::vector<std::string> calls;
    int charCapture = 0, captureChanged = 0;
    uint32_t lastModifiers = 0;
    // A key whose handler switches character capture (as a focus change would).
    int toggleCaptureOnKey = 0;

    static void Key(int key, int pressed, unsigned mods, void* user)
    {
        Host* h = static_cast<Host*>(user);
        h->calls.push_back("key " + std::to_string(key) + " " + std::to_string(pressed) + " " + std::to_string(mods >> 29));
        if (key == h->toggleCaptureOnKey && pressed) {
            h->charCapture = !h->charCapture;
            h->captureChanged = 1;
        }
    }
    static void Char(unsigned char c, void* user)
    {
        static_cast<Host*>(user)->calls.push_back("char " + std::to_string(c));
    }
    KeyDispatchTarget Target() { return {Key, this, Char, this, &charCapture, &captureChanged, &lastModifiers}; }
};

NativeKeyEvent Mods(uint32_t now) { return {kNativeModifiersChanged, 0, 0, now}; }
NativeKeyEvent Down(uint8_t c, uint32_t mods = 0) { return {kNativeKeyDown, c, 0, mods}; }
NativeKeyEvent Repeat(uint8_t c, uint32_t mods = 0) { return {kNativeKeyRepeat, c, 0, mods}; }
NativeKeyEvent Up(uint8_t c, uint32_t mods = 0) { return {kNativeKeyUp, c, 0, mods}; }

constexpr KeyDispatchRule kGLCore4{ModifierKeyReport::LeftKeyHeld, true};
constexpr KeyDispatchRule kZRGL{ModifierKeyReport::EitherKeyHeld, false};

// Modifier bits of the host word, shifted down: 1 option, 2 control, 4 shift.
struct Case {
    const char* name;
    std::vector<NativeKeyEvent> events;
    int capture;
    std::vector<std::string> glcore4;  // with the left-key rule
    std::vector<std::string> zrgl;     // with the either-key rule
};

const uint32_t LC = kNativeControl, RC = kNativeRightControl, LO = kNativeOption, RO = kNativeRightOption;

const Case kCases[] = {
    {"right control alone", {Mods(RC), Mods(0)}, 0,
     {"key 4094 0 2", "key 4094 0 0"},
     {"key 4094 1 2", "key 4094 0 0"}},
    {"left control", {Mods(LC), Mods(0)}, 0,
     {"key 4094 1 2", "key 4094 0 0"},
     {"key 4094 1 2", "key 4094 0 0"}},
    {"right option alone", {Mods(RO), Mods(0)}, 0,
     {"key 4095 0 1", "key 4095 0 0"},
     {"key 4095 1 1", "key 4095 0 0"}},
    {"left option, then right joins, then left leaves", {Mods(LO), Mods(LO | RO), Mods(RO), Mods(0)}, 0,
     {"key 4095 1 1", "key 4095 1 1", "key 4095 0 1", "key 4095 0 0"},
     {"key 4095 1 1", "key 4095 1 1", "key 4095 1 1", "key 4095 0 0"}},
    {"control and option in one change: control first", {Mods(LC | RO)}, 0,
     {"key 4094 1 3", "key 4095 0 3"},
     {"key 4094 1 3", "key 4095 1 3"}},
    {"shift and caps lock report no modifier key", {Mods(kNativeShift), Mods(kNativeShift | kNativeCapsLock), Mods(0)}, 0,
     {}, {}},
    {"a held with capture: down, repeat, up", {Down('a'), Repeat('a'), Up('a')}, 1,
     {"key 97 1 0", "char 97", "key 97 1 0", "char 97", "key 97 0 0"},
     {"key 97 1 0", "char 97", "key 97 1 0", "char 97", "key 97 0 0"}},
    {"a without capture: keys only", {Down('a'), Up('a')}, 0,
     {"key 97 1 0", "key 97 0 0"},
     {"key 97 1 0", "key 97 0 0"}},
    {"right control + c types the control character only with the left-key plug-in",
     {Mods(RC), Down('c', RC), Up('c', RC), Mods(0)}, 1,
     {"key 4094 0 2", "key 99 1 2", "char 3", "key 99 0 2", "key 4094 0 0"},
     {"key 4094 1 2", "key 99 1 2", "char 99", "key 99 0 2", "key 4094 0 0"}},
    {"shift + right option on a key: the modifier word", {Down('X', kNativeShift | RO)}, 0,
     {"key 88 1 5"}, {"key 88 1 5"}},
    {"a character outside the key table goes to the character callback alone", {Down(200), Up(200)}, 1,
     {"char 200"}, {"char 200"}},
    {"the left arrow has no character", {Down(28), Up(28)}, 1,
     {"key 3868 1 0", "key 3868 0 0"}, {"key 3868 1 0", "key 3868 0 0"}},
};

TEST(KeyDispatch, NativeEventsWithEachPluginsRule)
{
    for (const Case& c : kCases) {
        for (int plugin = 0; plugin < 2; plugin++) {
            Host host;
            host.charCapture = c.capture;
            for (const NativeKeyEvent& ev : c.events)
                DispatchNativeKeyEvent(&ev, plugin ? kZRGL : kGLCore4, host.Target());
            EXPECT_EQ(host.calls, plugin ? c.zrgl : c.glcore4) << c.name << (plugin ? " (zrgl)" : " (glcore4)");
        }
    }
}

TEST(KeyDispatch, AKeyThatSwitchesCaptureIsNotTyped)
{
    for (const KeyDispatchRule& rule : {kGLCore4, kZRGL}) {
        // Return switches capture on: key 13 but no character 13; the next key types.
        Host host;
        host.toggleCaptureOnKey = 13;
        const NativeKeyEvent ret = Down(13), b = Down('b');
        DispatchNativeKeyEvent(&ret, rule, host.Target());
        DispatchNativeKeyEvent(&b, rule, host.Target());
        EXPECT_EQ(host.calls, (std::vector<std::string>{"key 13 1 0", "key 98 1 0", "char 98"}));
        EXPECT_EQ(host.captureChanged, 0);
        // ... and switching it off suppresses the character of that key too.
        host.calls.clear();
        DispatchNativeKeyEvent(&ret, rule, host.Target());
        EXPECT_EQ(host.calls, (std::vector<std::string>{"key 13 1 0"}));
    }
}

TEST(KeyDispatch, NothingWithoutAKeyCallback)
{
    Host host;
    host.charCapture = 1;
    KeyDispatchTarget t = host.Target();
    t.keyfunc = nullptr;
    const NativeKeyEvent a = Down('a'), rc = Mods(RC);
    DispatchNativeKeyEvent(&a, kZRGL, t);
    DispatchNativeKeyEvent(&rc, kZRGL, t);
    DispatchNativeKeyEvent(nullptr, kZRGL, host.Target());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.lastModifiers, 0u);
}

// Text typed as code points (the window system's character input): what has no key of its own
// reaches the character callback alone, in the host's 8-bit text.
TEST(KeyDispatch, TypedCodePointsInTheHostsText)
{
    const struct {
        uint32_t codepoint;
        int capture;
        std::vector<std::string> want;
    } cases[] = {
        {'a', 1, {}},                // its key event carries it
        {0x00EB, 1, {"char 145"}},  // e with diaeresis
        {0x00E9, 1, {"char 142"}},  // e acute
        {0x00DF, 1, {"char 167"}},  // sharp s
        {0x20AC, 1, {"char 219"}},  // the euro sign
        {0x4E2D, 1, {"char 63"}},   // no byte for it: "?"
        {0x1F600, 1, {"char 63"}},
        {0x00EB, 0, {}},             // without capture nothing is typed
    };
    for (const auto& c : cases) {
        Host host;
        host.charCapture = c.capture;
        DispatchTypedCodePoint(c.codepoint, host.Target());
        EXPECT_EQ(host.calls, c.want) << "U+" << std::hex << c.codepoint << " capture " << c.capture;
        EXPECT_EQ(host.captureChanged, 0);
    }
    Host host;
    host.charCapture = 1;
    KeyDispatchTarget t = host.Target();
    t.charfunc = nullptr;
    DispatchTypedCodePoint(0x00EB, t);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
