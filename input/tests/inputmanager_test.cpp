/*
 * Tests the input manager itself: its command table, the mapping between key names and codes, the
 * bindings made by the console's `bind`, the files they are kept in, and joystick profiles. Most
 * cases run console lines or load small files, then look at the records, the device objects, the
 * saved text or the states a Recorder was given. Commands are looked up by name when a binding is
 * made, so the recorders are created before the bind or load that needs them. All suites are
 * aliases of one fixture, which supplies the manager, a millisecond clock, the console log and the
 * scripted devices.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "input/inputnames.h"
#include "input/tests/inputtest.h"
#include "zr/kernel/inifile.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/scene/hmdlayer.h"

using namespace inputtest;

namespace {

using InputCommands = InputFixture;
using InputNames = InputFixture;
using Bindings = InputFixture;
using BindingFiles = InputFixture;
using JoystickProfiles = InputFixture;

// The byte goes into the code unchanged, so 'a' (0x10000061) and 'A' (0x10000041) are two
// different keys.
constexpr uint32_t Key(char c) { return 0x10000000u | uint8_t(c); }

// The key table as a text of its own: "name code" pairs, ranges spelled out one by one.
const char kKeyNames[] = R"(
MOUSEX 20000002 MOUSEY 20000004 LMBUTTON 20000008 RMBUTTON 20000020 MMBUTTON 20000010
XMBUTTON1 20000100 XMBUTTON2 20000200 XMBUTTON3 20000400 XMBUTTON4 20000800
XMBUTTON5 20001000 XMBUTTON6 20002000 XMBUTTON7 20004000 XMBUTTON8 20008000
MWHEELUP 20000080 MWHEELDOWN 20000040
TOUCH1 20000108 TOUCH2 20000208 TOUCH3 20000408 TOUCH4 20000808 TOUCH5 20001008
TOUCH6 20002008 TOUCH7 20004008 TOUCH8 20008008
Enter 1000000d UpArrow 10000f1e DownArrow 10000f1f LeftArrow 10000f1c RightArrow 10000f1d
Backspace 10000008 Escape 1000001b Space 10000020
F1 10000f7a F2 10000f78 F3 10000f63 F4 10000f76 F5 10000f60 F6 10000f61 F7 10000f62
F8 10000f64 F9 10000f65 F10 10000f6d F11 10000f67 F12 10000f6f
Insert 10000f05 Delete 10000f06 Home 10000f01 End 10000f04 PageUp 10000f0b PageDown 10000f0c
Tab 10000009 Ctrl 10000ffe Alt 10000fff Shift 10000ffd
ChordXY 1000ee00 ChordYB 1000ed00 ChordAB 1000ec00 ChordL2R2 1000eb00
DPadUp 10001f13 DPadDown 10001f14 DPadLeft 10001f15 DPadRight 10001f16
L1 10001f66 R1 10001f67 ThumbLeft 10001f6a ThumbRight 10001f6b Start 10001f6c
JoyButtonA 10001f60 JoyButtonB 10001f61 JoyButtonX 10001f63 JoyButtonY 10001f64
G1 15000001 G2 15000002 G3 15000003 G4 15000004 G5 15000005 G6 15000006 G7 15000007
G8 15000008 G9 15000009 G10 15000010 G11 15000011 G12 15000012 G13 15000013 G14 15000014
G15 15000015 G16 15000016 G17 15000017 G18 15000018 M1 15000019 M2 1500001a M3 1500001b
LCD0 1500001d LCD1 1500001e LCD2 1500001f LCD3 15000020 LCD4 15000021
ACCELX 80000001 ACCELY 80000002 ACCELZ 80000003 MAGNETX 80000004 MAGNETY 80000005
MAGNETZ 80000006 GYROX 80000007 GYROY 80000008 GYROZ 80000009 LEAPOX 8000000a
LEAPOY 8000000b LEAPOZ 8000000c LEAPTX 8000000d LEAPTY 8000000e LEAPTZ 8000000f
PENX 80000010 PENY 80000011 PENZ 80000012 PENRX 80000013 PENRY 80000014 PENRZ 80000015
PENBUTTON0 80000016 PENBUTTON1 80000017
)";

// The joystick names with their item codes, in table order.
const char kJoystickNames[] = R"(
JOYBUTTON0 0 JOYBUTTON1 1 JOYBUTTON2 2 JOYBUTTON3 3 JOYBUTTON4 4 JOYBUTTON5 5 JOYBUTTON6 6
JOYBUTTON7 7 JOYBUTTON8 8 JOYBUTTON9 9 JOYBUTTON10 10 JOYBUTTON11 11 JOYBUTTON12 12
JOYBUTTON13 13 JOYBUTTON14 14 JOYBUTTON15 15 JOYBUTTON16 16 JOYBUTTON17 17 JOYBUTTON18 18
JOYBUTTON19 19 JOYBUTTON20 20 JOYBUTTON21 21 JOYBUTTON22 22 JOYBUTTON23 23 JOYBUTTON24 24
JOYBUTTON25 25 JOYBUTTON26 26 JOYBUTTON27 27 JOYBUTTON28 28 JOYBUTTON29 29 JOYBUTTON30 30
JOYBUTTON31 31 JOYX 100 JOYY 101 JOYZ 102 JOYRZ 105 JOYRU 106 JOYRV 107 JOYRX 103 JOYRY 104
JOYAXISA 112 JOYAXISB 113 JOYAXISC 114 JOYAXISD 115 JOYAXISE 116 JOYAXISF 117 JOYAXISG 118
JOYAXISH 119 JOYAXISI 120 JOYAXISJ 121
JOYPOV0UP 108 JOYPOV0RIGHT 109 JOYPOV0DOWN 110 JOYPOV0LEFT 111
JOYPOV1UP 364 JOYPOV1RIGHT 365 JOYPOV1DOWN 366 JOYPOV1LEFT 367
JOYPOV2UP 620 JOYPOV2RIGHT 621 JOYPOV2DOWN 622 JOYPOV2LEFT 623
JOYPOV3UP 876 JOYPOV3RIGHT 877 JOYPOV3DOWN 878 JOYPOV3LEFT 879
JOYPOV4UP 1132 JOYPOV4RIGHT 1133 JOYPOV4DOWN 1134 JOYPOV4LEFT 1135
)";

// The cast to unsigned char is required: std::tolower is undefined for negative values other than
// EOF, and plain char may be signed.
std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- commands ----

TEST_F(InputCommands, TheTableHasItsSlotsNamesAndEmptyIndices)
{
    // A null display means the command is expected to have no display text at all, which is
    // checked apart from the string comparison.
    const struct {
        int index;
        const char* name;
        const char* display;
    } rows[] = {{0, "NONE", "NONE"},          {1, "+TurnLeft", "Turn Left"},
                {12, "+Shoot2", "Fire Primary Weapon"}, {11, "+Shoot1", "Fire Missile"},
                {15, "ViewToggle", "Toggle View"}, {36, "+LookX", nullptr},
                {47, "AccelTouch", nullptr},   {50, "HeadFlightRoll", nullptr}};
    for (const auto& r : rows) {
        InputEvent* e = input->GetCommand(r.index);
        ASSERT_NE(e, nullptr) << r.index;
        EXPECT_STREQ(e->name, r.name);
        EXPECT_EQ(e->kind, kEventInput);
        if (r.display)
            EXPECT_STREQ(e->displayText, r.display);
        else
            EXPECT_EQ(e->displayText, nullptr);
        EXPECT_EQ(CommandProcessor::FindEvent(r.name), e) << "registered as a console command";
    }
    // Counts the used slots, so a command added to the table or lost from it fails here even if it
    // is not among the rows above.
    int filled = 0;
    for (int i = 0; i < kInputCommandSlots; i++) filled += input->GetCommand(i) != nullptr;
    EXPECT_EQ(filled, 34);
    // Gaps in the numbering are legal indices: asking for the command gives null and asking for
    // the value gives 0, so callers can go through all slots without a check of their own.
    for (int empty : {16, 21, 35, 39, 51}) {
        EXPECT_EQ(input->GetCommand(empty), nullptr);
        EXPECT_EQ(input->GetCommandValue(empty), 0);
    }
}

TEST_F(InputCommands, ExecuteKeepsPressAndReleaseTimesAndWordsSetTheValue)
{
    InputEvent* turbo = input->GetCommand(9);
    // Before its first use a command has press time 0 and release time -1. The fixture's clock
    // starts at 1000.
    EXPECT_EQ(turbo->pressTime, 0);
    EXPECT_EQ(turbo->releaseTime, -1);
    turbo->Execute(kInputPressed, {});
    EXPECT_EQ(turbo->pressTime, 1000);
    Advance(40);
    turbo->Execute(0, {});
    EXPECT_EQ(turbo->releaseTime, 1040);
    // A re-press in the release's millisecond keeps the old press time; a later one does not.
    turbo->Execute(kInputPressed, {});
    EXPECT_EQ(turbo->pressTime, 1000);
    turbo->Execute(0, {});
    Advance(1);
    turbo->Execute(kInputPressed, {});
    EXPECT_EQ(turbo->pressTime, 1041);

    // Command lines: the first word is the value, clamped; the movement axes never run.
    const struct {
        const char* line;
        int value;
    } lines[] = {{"+Turbo 500", 500}, {"+Turbo 5000", 1000}, {"+Turbo -5000", -1000}, {"+Turbo x", 0},
                 {"+Turbo", kInputPressed}};
    for (const auto& l : lines) {
        Run(l.line);
        EXPECT_EQ(turbo->value, l.value) << l.line;
    }
    // The value stays 0 although the line names one: this command belongs to the movement axes,
    // which the console cannot run.
    Run("+TurnLeft 700");
    EXPECT_EQ(input->GetCommand(1)->value, 0);
}

TEST_F(InputCommands, OneShotCommandsReportAPressOnceAndHeldOnesUntilReleased)
{
    const uint32_t f1 = 0x10000f7au, f2 = 0x10000f78u, f3 = 0x10000f63u;
    input->Bind(f1, "ViewToggle");
    input->Bind(f2, "+TurnLeft");
    input->Bind(f3, "Turn");
    input->DispatchInput(f1, kInputPressed);
    input->DispatchInput(f2, kInputPressed);
    // Reading has a side effect for a one-shot command: the first read returns the press and
    // clears it, so two readers in a frame would not both see it. Command 1 is a held one and
    // answers the same until its release.
    EXPECT_EQ(input->GetCommandValue(15), kInputPressed);
    EXPECT_EQ(input->GetCommandValue(15), 0);
    EXPECT_EQ(input->GetCommandValue(1), kInputPressed);
    EXPECT_EQ(input->GetCommandValue(1), kInputPressed);
    input->DispatchInput(f2, 0);
    EXPECT_EQ(input->GetCommandValue(1), 0);
    // An analog command above index 38 keeps its value.
    input->GetCommand(40)->Execute(-300, {});
    EXPECT_EQ(input->GetCommandValue(40), -300);
    EXPECT_EQ(input->GetCommandValue(40), -300);
}

// The ramp is worked out when the value is read, from the time since the press, so the test just
// moves the clock and asks again.
TEST_F(InputCommands, KeyRampRisesOverHalfASecond)
{
    int32_t ramp = 1;
    g_inputSettings.doKeyRamp = &ramp;
    input->Bind(Key('w'), "+Accelerate");
    input->DispatchInput(Key('w'), kInputPressed);
    const struct {
        int held;
        int value;
    } steps[] = {{0, 2}, {1, 2}, {99, 200}, {149, 498}, {250, 998}, {1, 1000}, {500, 1000}};
    int total = 0;
    for (const auto& s : steps) {
        Advance(s.held);
        total += s.held;
        EXPECT_EQ(input->GetCommandValue(7), s.value) << total << " ms";
    }
    // The setting is read through its pointer at each query, so clearing it takes effect on a key
    // that is already down: the full value comes at once.
    ramp = 0;
    EXPECT_EQ(input->GetCommandValue(7), kInputPressed);
    g_inputSettings.doKeyRamp = nullptr;
}

TEST_F(InputCommands, DispatchRunsPressAndReleaseAndNoneIsUnbound)
{
    auto* vr = new Recorder("+VRLook");
    auto* on = new Recorder("+Probe");
    auto* off = new Recorder("-Probe");
    (void)vr;
    input->Bind(Key('n'), "NONE");
    input->Bind(Key('p'), "+Probe");
    input->Bind(Key('s'), "+Shoot2");
    input->Bind(0x10000f7au, "ConsoleToggleMissing");  // no such command: unbound
    // "handled" is what DispatchInput answers: 1 if a command ran, on the release as well as on
    // the press. A key bound to NONE, to a command that does not exist or to nothing answers 0.
    const struct {
        uint32_t code;
        int state;
        int handled;
    } cases[] = {{Key('n'), kInputPressed, 0}, {Key('n'), 0, 0},     {Key('p'), kInputPressed, 1},
                 {Key('p'), 0, 1},             {Key('s'), kInputPressed, 1}, {Key('s'), 0, 1},
                 {Key('z'), kInputPressed, 0}, {0x10000f7au, kInputPressed, 0}};
    for (const auto& c : cases) EXPECT_EQ(input->DispatchInput(c.code, c.state), c.handled) << std::hex << c.code;
    EXPECT_EQ(on->states, std::vector<int>({kInputPressed}));
    EXPECT_EQ(off->states, std::vector<int>({0})) << "the '-' twin takes the release";
    EXPECT_EQ(input->GetCommand(12)->value, 0) << "+Shoot2 is released by itself with 0";
    // The clock was not moved, so the release carries the start time. "+Shoot2" has no '-' twin
    // here and therefore gets its own release.
    EXPECT_EQ(input->GetCommand(12)->releaseTime, 1000);
    // OnKey answers 1 either way.
    EXPECT_EQ(input->OnKey('z', 1, 0), 1);
    EXPECT_EQ(input->OnKey('n', 1, 0), 1);
}

TEST_F(InputCommands, MouseLookConsoleCommandsAndTheirTwins)
{
    input->Bind(Key('m'), "+MLook");
    input->DispatchInput(Key('m'), kInputPressed);
    EXPECT_EQ(input->GetMouseLook(), 1);
    EXPECT_EQ(LastLog(), "MouseLook On");
    input->DispatchInput(Key('m'), 0);
    EXPECT_EQ(input->GetMouseLook(), 0) << "the release runs -MLook";
    EXPECT_EQ(LastLog(), "MouseLook Off");
    Run("MLookToggle");
    EXPECT_EQ(input->GetMouseLook(), 1);
    // VR mode is on just for this one call. The command then logs a refusal and leaves mouse look
    // as it was, so turning it off is refused like turning it on.
    g_vrMode = 1;
    Run("-MLook");
    g_vrMode = 0;
    EXPECT_EQ(LastLog(), "MouseLook not supported in stereoscopic mode.");
    EXPECT_EQ(input->GetMouseLook(), 1);
}

TEST_F(InputCommands, MouseLookFiltersTheMovementAndResetsOnceWithoutFocus)
{
    auto* x = new Recorder("LookXProbe");
    auto* y = new Recorder("LookYProbe");
    input->Bind(kInputMouseX, "LookXProbe");
    input->Bind(kInputMouseY, "LookYProbe");
    input->EnableInput(1);
    input->SetMouseLook(1);
    // The factor in the expected values: 0.1 of a window height times 3 gives the 0.3 below, and
    // -0.05 gives -0.15.
    input->m_mouseSensitivity = 3.0f;
    input->SetFocus();
    // No window: the movement is ignored (its unit is the window height).
    input->OnMouseMove(0, 100, 50);
    EXPECT_EQ(input->m_mouseDX, 0);

    // The filter: k = 1 - 0.1^(dt / (50 + dt)); dt = 50 ms gives k = 1 - sqrt(0.1).
    input->m_mouseDX = 0.1f;  // the sum of this frame's moves, in window heights
    input->m_mouseDY = -0.05f;
    g_fakeNow += 50;
    input->Update(0.05f);
    // 0.1f is widened to double on purpose, so that the test rounds as the filter does. k is about
    // 0.684, so x is 0.3 * 0.684 * 2000, cut to 410, and y is -205. A slightly different k could
    // move the cut by one.
    const double k = 1.0 - std::pow(double(0.1f), 0.5);
    ASSERT_EQ(x->states.size(), 1u);
    EXPECT_EQ(x->states[0], int(float(0.3f * k) * 2000.0f));
    EXPECT_EQ(y->states[0], int(float(-0.15f * k) * 2000.0f));
    EXPECT_EQ(input->m_mouseDX, 0) << "the sums are used up";
    // Inverted X.
    input->m_invert = 1;
    input->m_mouseDX = 0.1f;
    g_fakeNow += 50;
    input->Update(0.05f);
    // Inverting turns the same movement round. Only the direction is checked, because the filter
    // still carries part of the first frame.
    EXPECT_LT(x->states[1], x->states[0]);

    // Without the focus: one reset to 0, then nothing.
    input->KillFocus();
    g_fakeNow += 16;
    input->Update(0.016f);
    g_fakeNow += 16;
    input->Update(0.016f);
    // Two focused frames and one reset make three calls; a fourth would mean that the reset is
    // sent on each frame without the focus and could override other input.
    EXPECT_EQ(x->states.size(), 3u);
    EXPECT_EQ(x->states.back(), 0);
    EXPECT_EQ(y->states.back(), 0);

    // Input disabled: the clock stands still.
    input->EnableInput(0);
    // The input clock is what press and release times are taken from, so it must not run on while
    // input is off.
    const int clock = GetInputClock();
    g_fakeNow += 100;
    input->Update(0.1f);
    EXPECT_EQ(GetInputClock(), clock);
}

TEST_F(InputCommands, OptionTablesMapTheInvertBitsAndPreset)
{
    // One word holds the invert switches of both tables: 1 and 2 are the mouse's X and Y, 8 and 16
    // the second and third accelerometer rows. Each table changes its own bits and must leave the
    // others alone.
    input->m_invert = 2 | 8;
    OptionTable* m = input->GetMouseOptions();
    ASSERT_EQ(m->count, 2);
    EXPECT_STREQ(m->rows[0].label, "X Axis");
    EXPECT_STREQ(m->rows[1].choices[1], "inverted");
    EXPECT_EQ(m->rows[0].value, 0);
    EXPECT_EQ(m->rows[1].value, 1);
    m->rows[0].value = 1;
    m->rows[1].value = 0;
    // Going from 2|8 to 1|8 shows both sides: the mouse bits are replaced and the accelerometer's
    // 8 survives.
    input->SetMouseOptions(m);
    EXPECT_EQ(input->m_invert, 1u | 8u);
    OptionTable* a = input->GetAccelerometerOptions();
    ASSERT_EQ(a->count, 4);
    EXPECT_STREQ(a->rows[3].label, "Default Orientation");
    EXPECT_STREQ(a->rows[3].choices[5], "Custom");
    EXPECT_EQ(a->rows[1].value, 1);
    // The fourth row is a choice and not a switch: its value is the index of the orientation
    // preset, which starts at 2.
    EXPECT_EQ(a->rows[3].value, 2);
    a->rows[2].value = 1;
    a->rows[3].value = 4;
    input->SetAccelerometerOptions(a);
    EXPECT_EQ(input->m_invert, 1u | 8u | 16u);
    EXPECT_EQ(input->m_accelCenterPreset, 4);
}

// ---- names ----

TEST_F(InputNames, TheKeyTableBothWaysAndInAnyCase)
{
    // The text is split at blanks into pairs, which works because no key name contains one; the
    // space bar goes by the word "Space".
    std::istringstream in(kKeyNames);
    std::string name, hex;
    int count = 0;
    while (in >> name >> hex) {
        const uint32_t code = uint32_t(std::stoul(hex, nullptr, 16));
        EXPECT_EQ(InputManager::GetInputCodeByName(name.c_str()), code) << name;
        // Names are matched in any case, but the way back from a code gives the one spelling of
        // the table, which is also what gets saved to files.
        EXPECT_EQ(InputManager::GetInputCodeByName(Lower(name).c_str()), code) << name;
        EXPECT_STREQ(InputManager::GetNameForInputCode(code), name.c_str());
        count++;
    }
    EXPECT_EQ(count, 119);
    int tableCount = 0;
    KeyTable(&tableCount);
    // Both counts are compared with the same number: an entry added to the real table and not to
    // the text above would otherwise go unnoticed.
    EXPECT_EQ(tableCount, 119);
    EXPECT_EQ(InputManager::GetInputCodeByName("ENTER"), 0x1000000du);
    EXPECT_EQ(InputManager::GetInputCodeByName("G10"), 0x15000010u) << "not 0x1500000a";
}

TEST_F(InputNames, JoystickNamesForEveryDeviceBothWays)
{
    std::istringstream in(kJoystickNames);
    std::string name;
    uint32_t item;
    int count = 0;
    while (in >> name >> item) {
        // Drops "JOY" so that a device number can be put between it and the rest: JOYPOV2DOWN with
        // device 1 becomes JOY1POV2DOWN.
        const std::string rest = name.substr(3);
        for (unsigned device : {0u, 1u, 9u, 15u}) {
            // The device number sits above the lower 12 bits, which hold the item. Device 1 and
            // item 622 (0x26e) give 0x4000126e, the code checked at the end of this test.
            const uint32_t code = 0x40000000u | device << 12 | item;
            const std::string numbered = "JOY" + std::to_string(device) + rest;
            EXPECT_EQ(InputManager::GetInputCodeByName(numbered.c_str()), code) << numbered;
            EXPECT_STREQ(InputManager::GetNameForInputCode(code), numbered.c_str());
        }
        EXPECT_EQ(InputManager::GetInputCodeByName(name.c_str()), 0x40000000u | item) << "no digits: device 0";
        count++;
    }
    EXPECT_EQ(count, kJoystickNameCount);
    EXPECT_EQ(InputManager::GetInputCodeByName("JOY1POV2DOWN"), 0x4000126eu);
}

TEST_F(InputNames, EdgeCasesOfTheNameRules)
{
    // A single character names its own key, in its exact case, and the empty name gives the code
    // of character 0. A name that is not known gives 0, which callers take as failure.
    const struct {
        const char* name;
        uint32_t code;
    } cases[] = {
        {"a", 0x10000061u},
        {"A", 0x10000041u},
        {"", 0x10000000u},
        {"\"", 0x10000022u},
        {"joybutton1", 0},            // the prefix is case-sensitive, no table fallback
        {"JOYbutton1", 0},            // and so is the rest
        {"JOYBUTTON32", 0},           // buttons 0-31 are named
        {"JOY", 0},                   // nothing after the prefix
        {"JOY3", 0},
        {"JOY16X", 0},                // devices 0-15 only
        {"JOY015X", 0x4000f064u},     // leading zeros are digits
        {"JOY99999999999999999999999999999X", 0},  // however many digits: no overflow
        {"JOYPOV5UP", 0},
        {"NoSuchKey", 0},
        {"F13", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(InputManager::GetInputCodeByName(c.name), c.code) << "'" << c.name << "'";
    // Up to 31 digits form the device number; a 32nd is part of the rest.
    EXPECT_EQ(InputManager::GetInputCodeByName(("JOY" + std::string(30, '0') + "1X").c_str()), 0x40001064u);
    EXPECT_EQ(InputManager::GetInputCodeByName(("JOY" + std::string(31, '0') + "1X").c_str()), 0u);
    EXPECT_STREQ(InputManager::GetNameForInputCode(0x40003020u), "JOY3???") << "item 32 has no name";
    EXPECT_STREQ(InputManager::GetNameForInputCode(0x10000071u), "q");
    EXPECT_STREQ(InputManager::GetBindName(nullptr), "(none)");
    // A null name pointer makes GetBindName work the name out from the code: 0x4000206a is device
    // 2 with item 0x6a, or 106, hence JOY2RU.
    BindName keyboard{nullptr, 0x10000078u};
    EXPECT_STREQ(InputManager::GetBindName(&keyboard), "x");
    BindName stick{nullptr, 0x4000206au};
    EXPECT_STREQ(InputManager::GetBindName(&stick), "JOY2RU");
}

// ---- bindings ----

TEST_F(Bindings, TheBindCommandQueriesBindsAndReports)
{
    // One word after `bind` asks and two words bind. The answer is logged, so the checks read the
    // last log line.
    Run("bind F1");
    EXPECT_EQ(LastLog(), "That key is currently bound to 'nothing'");
    Run("bind F1 +Shoot2");
    Run("bind f1");
    EXPECT_EQ(LastLog(), "That key is currently bound to '+Shoot2'");
    Run("bind F1 NoSuchThing");
    EXPECT_EQ(LastLog(), "bind: no such command 'NoSuchThing'");
    // A command that is not found still removes what the key had before, so a mistyped name leaves
    // the key without a function.
    EXPECT_EQ(input->FindBind(0x10000f7au), nullptr) << "the old binding is dropped";
    EXPECT_TRUE(input->PendingBinds().empty()) << "kept only while the file loads";

    log.lines.clear();
    // Too many words change nothing: F1 stays unbound, as checked below, although the first two
    // words alone would be a correct binding.
    Run("bind F1 +Shoot2 extra");
    EXPECT_EQ(LastLog(), "Usage: bind <key> [command]");
    Run("bind NoSuchKey +Shoot2");
    Run("bind joybutton1 +Shoot2");
    // The single line is the usage text from before. Neither unknown key added one, so a wrong key
    // name in a bind line gives no message.
    EXPECT_EQ(log.lines.size(), 1u) << "unknown key names are silent";
    EXPECT_EQ(input->FindBind(0x10000f7au), nullptr);

    // a and A are two keys; rebinding keeps the record's place.
    Run("bind a +Shoot2");
    Run("bind A +Shoot1");
    Run("bind Tab +Turbo");
    Run("bind a +Shoot3");
    log.lines.clear();
    Run("bind");
    // 'a' was bound again last and is still listed first. Keys named by a single character are
    // shown in quotes and named keys such as Tab are not.
    EXPECT_EQ(log.lines, std::vector<std::string>({"'a'  +Shoot3", "'A'  +Shoot1", "Tab  +Turbo"}));
    Run("bind a \"\"");
    EXPECT_EQ(input->FindBind(Key('a')), nullptr) << "an empty command unbinds";
    EXPECT_EQ(input->Binds().size(), 2u);
}

TEST_F(Bindings, SlotsUnbindCommandAndLuaViews)
{
    auto* look = new Recorder("LookProbe");
    (void)look;
    Run("bind MOUSEX LookProbe");
    Run("bind ACCELY LookProbe");
    Run("bind Space LookProbe");
    Run("bind MOUSEX");
    EXPECT_EQ(LastLog(), "That key is currently bound to 'LookProbe'");
    // Mouse axes and sensors are kept in fixed slots, so of the three bindings only Space makes a
    // record. Code that lists Binds() alone misses the others.
    EXPECT_TRUE(input->Binds().size() == 1) << "the slots keep no records";
    BindRecord* accel = input->FindBind(kInputAccelY);
    ASSERT_NE(accel, nullptr);
    EXPECT_STREQ(accel->name.keyName, "ACCELY");
    // The two kinds of slot differ here: FindBind returns a sensor's slot but null for a mouse
    // axis, although `bind MOUSEX` has just reported its command.
    EXPECT_EQ(input->FindBind(kInputMouseX), nullptr);
    EXPECT_EQ(input->DispatchInput(kInputAccelY, 300), 1);
    EXPECT_EQ(look->states, std::vector<int>({300}));
    input->UnbindCommand("lookprobe");
    EXPECT_TRUE(input->Binds().empty());
    // A sensor's slot stays after unbinding with an empty command, so FindBind still returns it.
    // Callers have to look at `press` and not just at the pointer.
    EXPECT_EQ(input->FindBind(kInputAccelY)->press, nullptr);
    Run("bind MOUSEX");
    EXPECT_EQ(LastLog(), "That key is currently bound to 'nothing'");
}

TEST_F(Bindings, PrintAndLoad)
{
    Run("bind x +Turbo");
    log.lines.clear();
    // This category prints the key bindings, in the same form as `bind` without arguments.
    Run("print 3");
    EXPECT_EQ(log.lines, std::vector<std::string>({"'x'  +Turbo"}));
    Run("print");
    EXPECT_EQ(LastLog(), "Usage: print <category>");
    Run("load");
    EXPECT_EQ(LastLog(), "Usage: load [script.txt] <script2.txt> ...");
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // complete and closed before `load` reads it.
    std::ofstream("one.txt") << "bind y +Shoot1\n";
    std::ofstream("two.txt") << "# comment\nbind z +Shoot3\n";
    Run("load one.txt two.txt");
    EXPECT_NE(input->FindBind(Key('y')), nullptr);
    EXPECT_NE(input->FindBind(Key('z')), nullptr);
}

TEST_F(Bindings, FindBindForCommandWalksRecordsThenButtonsThenHatsUpDownLeftRight)
{
    // The first device has two plain axes and no hat; the pad's axes 0x10 to 0x13 pair up into
    // hats 0 and 1.
    script.devices.push_back(Device("Stick", {0, 1}, 2));
    script.devices.push_back(Device("Pad", {0, 1, 0x10, 0x11, 0x12, 0x13}, 3));
    ScanJoysticks();
    new Recorder("Probe");
    // Bound in a mixed order, so the order of the result can come only from the walk itself.
    for (const char* line : {"bind q Probe", "bind JOY1POV1RIGHT Probe", "bind JOY1POV0DOWN Probe",
                             "bind JOY1POV1UP Probe", "bind JOY1BUTTON2 Probe", "bind JOY0BUTTON1 Probe",
                             "bind F5 Probe", "bind JOY1POV2DOWN Probe", "bind JOY1POV1LEFT Probe"})
        Run(line);
    std::vector<uint32_t> codes;
    // A name starts the walk and null continues it, until null comes back. The name is matched in
    // any case.
    for (const BindName* n = input->FindBindForCommand("PROBE"); n; n = input->FindBindForCommand(nullptr))
        codes.push_back(n->code);
    // Records come first (q, F5), then the buttons of device 0 and device 1, then the hats. Hat 1
    // gives 16c, 16f, 16d, which is up, left, right: the walk goes up, down, left, right, while
    // the codes are numbered up, right, down, left.
    EXPECT_EQ(codes, std::vector<uint32_t>({Key('q'), 0x10000f60u, 0x40000001u, 0x40001002u, 0x4000106eu,
                                            0x4000116cu, 0x4000116fu, 0x4000116du}))
        << "JOY1POV2DOWN names a hat the pad lacks";
    EXPECT_EQ(input->FindBindForCommand(nullptr), nullptr);
    EXPECT_NE(input->FindBindForCommand("probe"), nullptr) << "a name starts over";
}

TEST_F(Bindings, AWalkWithoutANameOrAcrossAChangeOfTheBindingsEnds)
{
    EXPECT_EQ(input->FindBindForCommand(nullptr), nullptr) << "no walk was begun";
    new Recorder("Probe");
    // Each entry changes the bindings in another way. The last one merely adds a record, and that
    // ends the walk too, since adding may move the records the walk points into.
    const std::function<void()> changes[] = {
        [&] { Run("bind w \"\""); },
        [&] { input->Unbind(Key('w')); },
        [&] { input->UnbindCommand("probe"); },
        [&] { input->ClearAllBinds(); },
        [&] { Run("bind r Probe"); },
    };
    for (size_t i = 0; i < std::size(changes); i++) {
        // Each round starts from the same three records, with the walk stopped between 'q' and
        // 'w'.
        input->ClearAllBinds();
        Run("bind q Probe");
        Run("bind w Probe");
        Run("bind e Probe");
        const BindName* first = input->FindBindForCommand("Probe");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->code, Key('q'));
        changes[i]();  // the walk stood on the next record, which may be gone now
        EXPECT_EQ(input->FindBindForCommand(nullptr), nullptr) << "change " << i;
    }
    EXPECT_EQ(input->FindBindForCommand("Probe")->code, Key('q')) << "a name starts a new walk";
    // Asking for a binding in the middle of a walk is allowed: only changes end it.
    Run("bind q");
    EXPECT_NE(input->FindBindForCommand(nullptr), nullptr) << "a query changes nothing";
}

TEST_F(Bindings, JoystickInputsBindIntoTheDevice)
{
    script.devices.push_back(Device("Pad", {0, 1, 0x10, 0x11}, 4));
    ScanJoysticks();
    // The pointer is used for the whole test because no rescan happens in it.
    JoystickDevice* d = GetInputDriver()->GetDevice(0);
    auto* turn = new Recorder("TurnProbe");
    auto* fire = new Recorder("+FireProbe");

    // Axis: the new command gets the last reported value at once; the next poll reports again.
    d->axes[0]->lastReported = 250;
    Run("bind JOYX TurnProbe");
    EXPECT_EQ(d->axes[0]->command, turn);
    EXPECT_EQ(turn->states, std::vector<int>({250}));
    // One more than the axis really reported: the poll sends a value when it differs from the last
    // one, so an axis that has not moved is still reported to its new command.
    EXPECT_EQ(d->axes[0]->lastReported, 251);
    Run("bind JOYX NoSuchAxisCommand");
    EXPECT_EQ(d->axes[0]->command, turn) << "an axis keeps its command";
    // The failed bind leaves the command in place but sends it a 0, so it does not go on with an
    // old deflection.
    EXPECT_EQ(turn->states.back(), 0);

    // Button: release is the press itself without a '-' twin.
    Run("bind JOYBUTTON3 +FireProbe");
    EXPECT_EQ(d->buttons[3].press, fire);
    EXPECT_EQ(d->buttons[3].release, fire);
    Run("bind JOYBUTTON3 NoSuch");
    EXPECT_EQ(d->buttons[3].press, fire) << "a button keeps its commands";
    // The pad has buttons 0 to 3, so 4 is one past the end. 0x40001000 is button 0 of device 1,
    // and item 0x66 is 102, a Z axis this pad lacks. Each answers 0 and binds nothing.
    EXPECT_EQ(input->Bind(0x40000004u, "+FireProbe"), 0) << "a missing button";
    EXPECT_EQ(input->Bind(0x40001000u, "+FireProbe"), 0) << "a missing device";
    EXPECT_EQ(input->Bind(0x40000066u, "TurnProbe"), 0) << "a missing axis";

    // Hat: a command that is not found clears the direction.
    Run("bind JOYPOV0LEFT +FireProbe");
    // Directions are indexed up, right, down, left, so 3 is left. Unlike axes and buttons, a
    // direction loses its command when the new one is not found.
    EXPECT_EQ(d->hats[0]->press[3], fire);
    Run("bind JOYPOV0LEFT NoSuch");
    EXPECT_EQ(d->hats[0]->press[3], nullptr);
    EXPECT_EQ(input->Bind(0x4000016cu, "+FireProbe"), 0) << "a missing hat";

    input->ClearAllBinds();
    EXPECT_EQ(d->axes[0]->command, nullptr);
    EXPECT_EQ(d->buttons[3].press, nullptr);
}

// ---- binding files ----

TEST_F(BindingFiles, LoadFallsBackToTheMasterFileAndThenToTwoBindings)
{
    auto* toggle = new Recorder("ConsoleToggle");
    auto* quit = new Recorder("Quit");
    // Neither the user's file nor the master file exists, so the answer is 0. The two built-in
    // bindings still let a player open the console (0x60, the backquote) and leave with Escape.
    EXPECT_EQ(input->LoadBinds(nullptr), 0);
    EXPECT_EQ(input->FindBind(0x10000060u)->press, toggle);
    EXPECT_EQ(input->FindBind(0x1000001bu)->press, quit);
    EXPECT_EQ(input->GetMouseLook(), 1) << "mlook defaults to 1";
    EXPECT_FLOAT_EQ(input->m_mouseSensitivity, 3.0f);

    input->ClearAllBinds();
    mkdir("dat", 0755);
    // The path is relative to the working directory, as it is for the loader.
    std::ofstream("dat/whxm.cfg.master") << "bind x +Turbo\n";
    EXPECT_EQ(input->LoadBinds(nullptr), 1);
    EXPECT_NE(input->FindBind(Key('x')), nullptr);
    // The built-in pair is a last resort: a master file that was read replaces it and is not added
    // to, even if it does not bind Escape.
    EXPECT_EQ(input->FindBind(0x1000001bu), nullptr);
}

TEST_F(BindingFiles, SaveWritesAliasesBindsSlotsAndPendingLinesThatReadBack)
{
    new Recorder("+VRLook");
    new Recorder("LookProbe");
    std::ofstream("whxm.cfg") << "alias hello \"say hi\"\n"
                                 "bind a +Shoot2\n"
                                 "bind '\"' +Shoot1\n"
                                 "bind RMBUTTON +Shoot3\n"
                                 "bind MOUSEY LookProbe\n"
                                 "bind F2 LaterCommand\n"
                                 "bind F3 \"later with blanks\"\n"
                                 "bind F4 'later;semicolon'\n"
                                 "bind JOY3X NoDevice\n";
    // Fake VR mode is needed just while loading. It puts "+VRLook" on the right button and
    // remembers what the file had there.
    g_fakeVRMode = 1;
    EXPECT_EQ(input->LoadBinds(nullptr), 1);
    g_fakeVRMode = 0;
    EXPECT_STREQ(input->FindBind(kInputRButton)->press->name, "+VRLook") << "fake VR takes the right button";
    // F2, F3 and F4 name commands that do not exist yet, and their lines are kept for saving. The
    // line for JOY3X is not, because there is no such device.
    EXPECT_EQ(input->PendingBinds().size(), 3u);
    EXPECT_EQ(input->SaveBinds(nullptr), 1);
    const std::string saved = ReadText("whxm.cfg");
    // The order is fixed: aliases, key records in the order they were made, the gamepad defaults
    // that loading added, the slots and then the pending lines. The right button is written with
    // the "+Shoot3" from the file. Texts with a blank or semicolon get quotes, and the key '"' is
    // put in single quotes so that it reads back as one word.
    EXPECT_EQ(saved,
              "alias hello \"say hi\"\n"
              "bind \"a\" +Shoot2\n"
              "bind '\"' +Shoot1\n"
              "bind RMBUTTON +Shoot3\n"
              "bind DPadUp +StrafeUp\nbind DPadDown +StrafeDown\nbind ThumbLeft +Turbo\n"
              "bind ThumbRight +Brakes\nbind L1 +Shoot2\nbind R1 +Shoot1\nbind JoyButtonA +Shoot2\n"
              "bind MOUSEY LookProbe\n"
              "bind F2 LaterCommand\n"
              "bind F3 \"later with blanks\"\n"
              "bind F4 \"later;semicolon\"\n");
    // Saving empties the list, so anyone who needs the pending lines must read them before.
    EXPECT_TRUE(input->PendingBinds().empty());

    // Read back by a fresh manager, the file saves the same again.
    FreshManager({"+VRLook", "LookProbe"});
    // The recorders had to be made again for the new manager first; otherwise their lines would
    // read back as pending and the texts would differ.
    input->LoadBinds(nullptr);
    EXPECT_EQ(input->PendingBinds().size(), 3u) << "each pending line reads back as one command word";
    EXPECT_EQ(input->PendingBinds()[1].text, "later with blanks");
    input->SaveBinds(nullptr);
    EXPECT_EQ(ReadText("whxm.cfg"), saved);
}

// Every binding a loaded file leaves, the saved file gives back to a fresh manager.
TEST_F(BindingFiles, SaveAndLoadAreInverseForEveryBindingHeld)
{
    const auto fresh = [&] { FreshManager({"Turn", "Pitch"}); };
    // Puts the complete state into one text, so that two managers can be compared at once: the
    // records in order, the five slots as `bind` reports them and the pending lines.
    const auto held = [&] {
        std::string out;
        for (const BindRecord& r : input->Binds())
            out += std::to_string(r.name.code) + "=" + (r.press ? r.press->name : "") + "\n";
        for (const char* slot : {"bind MOUSEX", "bind MOUSEY", "bind ACCELX", "bind ACCELY", "bind ACCELZ"}) {
            Run(slot);
            out += LastLog() + "\n";
        }
        for (const PendingBind& p : input->PendingBinds()) out += std::to_string(p.code) + "?" + p.text + "\n";
        return out;
    };
    // "n" and "m" are not commands, so lines naming them become pending. The cases check that the
    // last line for a key wins: a later real binding or an empty command removes the pending one,
    // and a later pending line removes the binding.
    const struct {
        const char* file;
        const char* tBinding;  // what T answers after the load
    } cases[] = {
        {"bind T n\nbind T Turn\n", "Turn"},
        {"bind T Turn\nbind T n\n", "nothing"},
        {"bind T n\nbind T m\nbind T Turn\n", "Turn"},
        {"bind T n\nbind T \"\"\n", "nothing"},
        {"bind T Turn\nbind T Pitch\nbind u n\n", "Pitch"},
        {"bind MOUSEX n\nbind MOUSEX Turn\nbind T n\nbind T Pitch\n", "Pitch"},
        // The empty key name (code 0x10000000), pending or bound: once saved as `bind "b`.
        {"bind ''b\n", "nothing"},
        {"bind \"\"o\n", "nothing"},
        {"bind \"\" Turn\nbind T Pitch\n", "Pitch"},
    };
    for (const auto& c : cases) {
        fresh();
        std::ofstream("whxm.cfg") << c.file;
        input->LoadBinds(nullptr);
        Run("bind T");
        EXPECT_EQ(LastLog(), std::string("That key is currently bound to '") + c.tBinding + "'") << c.file;
        // Taken before the save, which empties the pending list; taken after it, the comparison
        // would miss those lines.
        const std::string before = held();
        ASSERT_EQ(input->SaveBinds(nullptr), 1);
        const std::string saved = ReadText("whxm.cfg");
        fresh();
        input->LoadBinds(nullptr);
        // Comparing the state catches a line that reads back as something else; comparing the text
        // of a second save catches a file that changes each time it is written.
        EXPECT_EQ(held(), before) << c.file << "saved as:\n" << saved;
        input->SaveBinds(nullptr);
        EXPECT_EQ(ReadText("whxm.cfg"), saved) << c.file;
    }
}

TEST_F(BindingFiles, SettingsGoToConfigIni)
{
    std::ofstream("config.ini") << "[Mouse]\nsensitivity=9\nyaxisinvert=1\nmlook=0\n"
                                   "[Accel]\nsensitivity=250\ncenterangle=7\nzaxisinvert=1\n";
    input->LoadBinds(nullptr);
    // The file holds whole numbers: mouse sensitivity in halves (9 is 4.5) and accelerometer
    // sensitivity in hundredths (250 is 2.5).
    EXPECT_FLOAT_EQ(input->m_mouseSensitivity, 4.5f);
    EXPECT_EQ(input->m_invert, 2u | 16u);
    EXPECT_EQ(input->GetMouseLook(), 0);
    EXPECT_FLOAT_EQ(input->m_accelSensitivity, 2.5f);
    EXPECT_EQ(input->m_accelCenterPreset, 2) << "outside 0-5";
    // Preset 7 falls back to 2, whose angle is -45 degrees; in memory it is kept in radians, about
    // -0.785.
    EXPECT_NEAR(input->m_accelCenterAngle, -45 * 3.14159 / 180, 1e-6);
    input->SaveBinds(nullptr);
    ZRIniFuncs* ini = GetIniFuncs();
    // The default of -1 is a value the file would not hold for these keys, so it tells a missing
    // key from one written as 0.
    EXPECT_EQ(ini->GetInt("Mouse", "sensitivity", -1, "config.ini"), 9);
    EXPECT_EQ(ini->GetInt("Accel", "sensitivity", -1, "config.ini"), 250);
    EXPECT_EQ(ini->GetInt("Accel", "centerangle", -1, "config.ini"), 2);
    EXPECT_EQ(ini->GetInt("Accel", "centerangleCustom", -1, "config.ini"), -45);
    EXPECT_EQ(ini->GetInt("Accel", "zaxisinvert", -1, "config.ini"), 1);
    // Was not in the file at the start: saving writes all the settings checked here and not just
    // the ones that were loaded.
    EXPECT_EQ(ini->GetInt("Mouse", "xaxisinvert", -1, "config.ini"), 0);
    EXPECT_EQ(ini->GetInt("Mouse", "mlook", -1, "config.ini"), 0);
}

// ---- joystick profiles ----

TEST_F(JoystickProfiles, DefaultsFollowTheAxisCountAndTheKeyPadRule)
{
    // Defaults are set only for commands that exist. These three are made so that their bindings
    // appear, while "Activate" is left out on purpose for the check on button 1.
    new Recorder("FlyModeToggle");
    new Recorder("Throttle");
    new Recorder("RadarNextFront");
    script.devices.push_back(Device("Small", {0, 1}, 8));
    script.devices.push_back(Device("Big", {0, 1, 2, 3, 4, 5, 0x10, 0x11}, 10));
    // Recognised by its name as a pad whose buttons come in as keys. It therefore gets axis
    // commands but no button commands, or one press would act twice.
    script.devices.push_back(Device("XInput Gamepad Controller", {0, 1, 2, 3}, 10));
    ScanJoysticks();
    input->LoadJoystickProfiles("config.ini");
    GInput* in = GetInputDriver();
    JoystickDevice* small = in->GetDevice(0);
    JoystickDevice* big = in->GetDevice(1);
    JoystickDevice* pad = in->GetDevice(2);
    EXPECT_STREQ(small->buttons[0].press->name, "+Shoot2");
    // With two axes the device gets the set for simple sticks, where a button serves as the
    // throttle; the one with six axes has different commands on the same buttons.
    EXPECT_STREQ(small->buttons[6].press->name, "+Accelerate");
    EXPECT_STREQ(small->axes[0]->command->name, "Turn");
    EXPECT_EQ(small->axes[1]->invert, 0);
    EXPECT_STREQ(big->buttons[0].press->name, "FlyModeToggle");
    EXPECT_STREQ(big->buttons[4].press->name, "+Shoot2");
    EXPECT_EQ(big->buttons[1].press, nullptr) << "Activate does not exist";
    EXPECT_STREQ(big->axes[2]->command->name, "Roll");
    EXPECT_STREQ(big->hats[0]->press[1]->name, "RadarNextFront");
    EXPECT_STREQ(big->hats[0]->press[0]->name, "+StrafeUp");
    for (int id : {1, 2, 3}) EXPECT_EQ(big->axes[id]->invert, 1) << id;
    EXPECT_EQ(big->axes[0]->invert, 0);
    EXPECT_EQ(pad->buttons[0].press, nullptr) << "its buttons arrive as gamepad keys";
    EXPECT_STREQ(pad->axes[0]->command->name, "StrafeLR");
    int lo = 0, hi = 0;
    big->axes[0]->GetDeadzone(&lo, &hi);
    // Lower bounds mirror the upper ones unless given: 10 becomes -10 to 10 and 95 becomes -95 to
    // 95.
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 10);
    big->axes[0]->GetSaturation(&lo, &hi);
    EXPECT_EQ(lo, -95);
    EXPECT_EQ(hi, 95);
    // Gamepad keys: defaults in order where the command exists, then JoyButtonA.
    EXPECT_STREQ(input->FindBind(0x10001f60u)->press->name, "FlyModeToggle");
    EXPECT_STREQ(input->FindBind(0x10001f16u)->press->name, "RadarNextFront");
    EXPECT_EQ(input->FindBind(0x10001f61u), nullptr);
}

TEST_F(JoystickProfiles, ProfileFileUserFileAndRoundTrip)
{
    new Recorder("FlyModeToggle");
    script.devices.push_back(Device("Pad", {0, 1, 0x10, 0x11}, 4));
    // The same name as the first device, so it is renamed "Pad 2" and gets settings of its own.
    // Without that both would share one section.
    script.devices.push_back(Device("Pad", {0, 1}, 2));
    mkdir("dat", 0755);
    // The profile gives a minimum of -3, which must be ignored: the bound is expected at -20, the
    // mirror of xaxisdeadzone.
    std::ofstream("dat/joyprofiles.ini") << "[Pad]\nxaxisdeadzone=20\nxaxismindeadzone=-3\nJOYBUTTON1=+Turbo\n";
    std::ofstream("config.ini") << "[Pad 2]\nyaxisinvert=1\nJOYBUTTON0=-Shoot1\nyaxismindeadzone=-30\nbinds=extra.cfg\n";
    std::ofstream("extra.cfg") << "bind JOY1BUTTON1 +Brakes\n";
    // All three files are written before the scan and the load, since the profile, the user's
    // settings and the bind script are applied in this one pass.
    ScanJoysticks();
    input->LoadJoystickProfiles("config.ini");
    GInput* in = GetInputDriver();
    JoystickDevice* one = in->GetDevice(0);
    JoystickDevice* two = in->GetDevice(1);
    ASSERT_STREQ(two->name.c_str(), "Pad 2");
    int lo = 0, hi = 0;
    one->axes[0]->GetDeadzone(&lo, &hi);
    EXPECT_EQ(hi, 20) << "from the profile";
    EXPECT_EQ(lo, -20) << "lower bounds come from the user file only";
    two->axes[1]->GetDeadzone(&lo, &hi);
    EXPECT_EQ(lo, -30);
    EXPECT_STREQ(one->buttons[1].press->name, "+Turbo");
    // The user's file wins over the built-in default even when its command cannot be found, so the
    // button ends up empty instead of getting "+Shoot2".
    EXPECT_EQ(two->buttons[0].press, nullptr) << "the user file's command does not exist: no binding";
    EXPECT_STREQ(one->buttons[0].press->name, "+Shoot2") << "the built-in default";
    EXPECT_EQ(two->axes[1]->invert, 1);
    EXPECT_STREQ(two->buttons[1].press->name, "+Brakes") << "the device's bind script ran";

    input->SaveJoystickConfig("config.ini");
    ZRIniFuncs* ini = GetIniFuncs();
    char text[256];
    ini->GetString("Pad 2", "binds", "?", text, sizeof text, "config.ini");
    // The script's bindings are now saved as ordinary entries, so the script is switched off with
    // "-". Naming it again would let it override later changes.
    EXPECT_STREQ(text, "-");
    ini->GetString("Pad", "JOYBUTTON1", "?", text, sizeof text, "config.ini");
    EXPECT_STREQ(text, "+Turbo");
    // An empty value records that a direction was left unbound on purpose; a missing key would
    // bring the default back.
    EXPECT_NE(ReadText("config.ini").find("\nJOYPOV0UP=\n"), std::string::npos) << "unbound: an empty value";
    EXPECT_EQ(ini->GetInt("Pad", "xaxisdeadzone", 0, "config.ini"), 20);
    EXPECT_EQ(ini->GetInt("Pad 2", "yaxismindeadzone", 0, "config.ini"), -30);
    // Debian's configparser reads the device sections as written.
    FILE* py = popen("/usr/bin/python3 -c \"import configparser; c = configparser.ConfigParser(interpolation=None); "
                     "c.read('config.ini'); p = c['Pad 2']; "
                     "print(p['binds'], p['JOYBUTTON1'], p['yaxisinvert'], p['yaxismindeadzone'], "
                     "repr(p['JOYPOV0UP'] if 'JOYPOV0UP' in p else None), sorted(c.sections()))\"",
                     "r");
    ASSERT_NE(py, nullptr);
    char out[512] = {};
    // One byte less than the buffer is read, so the text stays terminated by the zeros it was
    // filled with.
    const size_t n = std::fread(out, 1, sizeof out - 1, py);
    pclose(py);
    // "Pad 2" has no hat, so JOYPOV0UP is absent and prints as None, unlike the empty entry of
    // "Pad".
    EXPECT_EQ(std::string(out, n), "- +Brakes 1 -30 None ['Pad', 'Pad 2']\n");

    // A rescan keeps every binding through config.ini; the bind script does not run again.
    std::ofstream("extra.cfg") << "bind JOY1BUTTON1 +Shoot3\n";
    EXPECT_EQ(input->RescanJoysticks(), 0);
    // Fetched again, because the pointers from before the rescan are not relied on.
    two = in->GetDevice(1);
    EXPECT_STREQ(two->buttons[1].press->name, "+Brakes");
    EXPECT_EQ(two->axes[1]->invert, 1);
    script.devices.pop_back();
    // The result follows the number of devices: 0 when it is the same, -1 when there are fewer or
    // none.
    EXPECT_EQ(input->RescanJoysticks(), -1);
    script.devices.clear();
    EXPECT_EQ(input->RescanJoysticks(), -1);
    OptionTable* t = in->GetAxisList();
    ASSERT_EQ(t->count, 1);
    EXPECT_STREQ(t->rows[0].label, "No joysticks");
    // Without devices the table still has one row, with a label and no choices, so a list that
    // shows it is not empty.
    EXPECT_EQ(t->rows[0].choices[0], nullptr);
}

TEST_F(JoystickProfiles, AxisListAndSanitisedNames)
{
    script.devices.push_back(Device("Odd]Pad\r\nX", {0, 1, 6, 0x10, 0x11}, 2));
    ScanJoysticks();
    GInput* in = GetInputDriver();
    // The bracket, the carriage return and the line feed each become one blank, hence the two
    // blanks before X. Left in, they would end the section header early in the ini file.
    EXPECT_STREQ(in->GetDeviceName(0), "Odd Pad  X");
    input->LoadJoystickProfiles("config.ini");
    input->SaveJoystickConfig("config.ini");
    EXPECT_EQ(GetIniFuncs()->GetInt("Odd Pad  X", "enabled", -1, "config.ini"), 1) << "a section of its own";
    OptionTable* t = in->GetAxisList();
    // One row for the device and one for each of its axes 0, 1 and 6. The hat's two axes get none.
    ASSERT_EQ(t->count, 4);
    EXPECT_STREQ(t->rows[0].label, "Odd Pad  X");
    EXPECT_STREQ(t->rows[0].choices[1], "Enabled");
    EXPECT_EQ(t->rows[0].value, 1);
    EXPECT_STREQ(t->rows[1].label, "X");
    t->rows[0].value = 0;
    // Row 0 is the device, so an axis is found one row further down: row 3 is axes[2].
    t->rows[3].value = 1;
    in->SetAxisList(t);
    EXPECT_EQ(in->GetDevice(0)->enabled, 0);
    EXPECT_EQ(in->GetDevice(0)->axes[2]->invert, 1) << "the slider row";
}

TEST_F(InputCommands, HeadFlySteersByTheGazeWhileFocusedAndNotSuspended)
{
    const float gaze[3] = {0.5f, -0.25f, 1}, axis[3] = {0, 0.2f, 0};
    // Called before the mode is on, and it must not switch it on by itself.
    input->UpdateHeadFly(gaze, axis);
    EXPECT_FALSE(input->IsHeadFlyModeEnabled());
    input->EnableHeadFlyMode(1);
    ASSERT_TRUE(input->IsHeadFlyModeEnabled());
    input->SetHeadFlySensitivity(1.0f, 2.0f, 0.5f);
    input->SetHeadFlyDeadzone(0, 0.3f, 0);
    input->UpdateHeadFly(gaze, axis);
    EXPECT_EQ(input->GetCommand(49)->value, 0) << "not focused";
    input->SetFocus();
    input->UpdateHeadFly(gaze, axis);
    float t = 0, p = 0, unused = 0, r = 0;
    // The expected values go through the same dead zone function as the real ones: gaze x and y
    // for turn and pitch, and the axis vector's second part for roll.
    ApplyRadialDeadzone(t, p, 0.5f, -0.25f, 0);
    ApplyRadialDeadzone(unused, r, 0, 0.2f, 0);
    // The three sensitivities are used in the order pitch, turn, roll, while the commands are
    // numbered turn 48, pitch 49, roll 50.
    EXPECT_EQ(input->GetCommand(49)->value, int(p * 2000.0f * 1.0f));  // pitch
    EXPECT_EQ(input->GetCommand(48)->value, int(t * 2000.0f * 2.0f));  // turn
    EXPECT_EQ(input->GetCommand(50)->value, int(r * 2000.0f * 0.5f));  // roll
    EXPECT_NE(input->GetCommand(48)->value, 0);
    input->SuspendHeadFly(1);
    // Suspending sends 0 at once. Without that the ship would keep turning with the last gaze,
    // since the updates that follow are ignored.
    EXPECT_EQ(input->GetCommand(48)->value, 0);
    input->UpdateHeadFly(gaze, axis);
    EXPECT_EQ(input->GetCommand(48)->value, 0);
    ZRIniFuncs* ini = GetIniFuncs();
    // Stored in hundredths, so 2.0 becomes 200.
    EXPECT_EQ(ini->GetInt("HeadFly", "sensitivityY", 0, "config.ini"), 200);
    EXPECT_EQ(ini->GetInt("HeadFly", "deadzoneX", -1, "config.ini"), 0);
    EXPECT_EQ(ini->GetInt("HeadFly", "deadzoneY", -1, "config.ini"), -1) << "the Y dead zone is not written";
    input->SuspendHeadFly(0);
    input->EnableHeadFlyMode(0);
    EXPECT_FALSE(input->IsHeadFlyModeEnabled());
    input->KillFocus();
}

TEST_F(BindingFiles, LoadDefaultsClearsAndRestoresTheMasterAndProfileSettings)
{
    mkdir("dat", 0755);
    std::ofstream("dat/whxm.cfg.master") << "bind x +Turbo\n";
    input->Bind(Key('y'), "+Shoot1");
    // The settings are moved away from their defaults first, so that each check below shows a
    // value that was really put back.
    input->m_invert = 3;
    input->m_mouseSensitivity = 9;
    input->m_accelCenterPreset = 4;
    EXPECT_EQ(input->LoadDefaults(), 1);
    EXPECT_EQ(input->FindBind(Key('y')), nullptr);
    // The defaults come from the master file: 'x' is bound again and the binding of 'y' made here
    // is gone.
    EXPECT_NE(input->FindBind(Key('x')), nullptr);
    EXPECT_EQ(input->m_invert, 0u);
    EXPECT_FLOAT_EQ(input->m_mouseSensitivity, 3.0f);
    EXPECT_EQ(input->m_accelCenterPreset, 2);
    EXPECT_EQ(input->GetMouseLook(), 1);
    EXPECT_FALSE(std::ifstream("whxm.cfg").good()) << "nothing is written";
}

TEST_F(BindingFiles, TheRightButtonTakenByFakeVRIsSavedAsFireMissileWhenItWasFree)
{
    new Recorder("+VRLook");
    // The right button is not mentioned, so there is nothing to remember for it when fake VR takes
    // it over.
    std::ofstream("whxm.cfg") << "bind x +Turbo\n";
    g_fakeVRMode = 1;
    input->LoadBinds(nullptr);
    g_fakeVRMode = 0;
    EXPECT_STREQ(input->FindBind(kInputRButton)->press->name, "+VRLook");
    input->SaveBinds(nullptr);
    // With no earlier command to give back, the button is saved with "+Shoot1". "+VRLook" itself
    // must not get into the file, or it would stay on the button in later sessions without fake
    // VR.
    EXPECT_NE(ReadText("whxm.cfg").find("bind RMBUTTON +Shoot1\n"), std::string::npos) << ReadText("whxm.cfg");
}
