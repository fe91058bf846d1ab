// The names of input codes: the key table and the joystick input names.
#include "input/inputnames.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// Links input codes to the names used for them, in both directions, by linear search through two
// constant tables. Keyboard, mouse and sensor names are a literal table of full 32-bit codes,
// while the joystick names are generated once, on the first joystick lookup, and keyed by a bare
// item number. The axis helpers at the end convert between those item numbers and a dense id from
// 0 to 17, which also selects a settings prefix. Nothing changes after construction, so returned
// pointers stay valid until static destruction.
const KeyName kKeyTable[] = {
    {"MOUSEX", 0x20000002u},     {"MOUSEY", 0x20000004u},     {"LMBUTTON", 0x20000008u},
    {"RMBUTTON", 0x20000020u},   {"MMBUTTON", 0x20000010u},   {"XMBUTTON1", 0x20000100u},
    {"XMBUTTON2", 0x20000200u},  {"XMBUTTON3", 0x20000400u},  {"XMBUTTON4", 0x20000800u},
    {"XMBUTTON5", 0x20001000u},  {"XMBUTTON6", 0x20002000u},  {"XMBUTTON7", 0x20004000u},
    {"XMBUTTON8", 0x20008000u},  {"MWHEELUP", 0x20000080u},   {"MWHEELDOWN", 0x20000040u},
    {"TOUCH1", 0x20000108u},     {"TOUCH2", 0x20000208u},     {"TOUCH3", 0x20000408u},
    {"TOUCH4", 0x20000808u},     {"TOUCH5", 0x20001008u},     {"TOUCH6", 0x20002008u},
    {"TOUCH7", 0x20004008u},     {"TOUCH8", 0x20008008u},     {"Enter", 0x1000000du},
    {"UpArrow", 0x10000f1eu},    {"DownArrow", 0x10000f1fu},  {"LeftArrow", 0x10000f1cu},
    {"RightArrow", 0x10000f1du}, {"Backspace", 0x10000008u},  {"Escape", 0x1000001bu},
    {"Space", 0x10000020u},      {"F1", 0x10000f7au},         {"F2", 0x10000f78u},
    {"F3", 0x10000f63u},         {"F4", 0x10000f76u},         {"F5", 0x10000f60u},
    {"F6", 0x10000f61u},         {"F7", 0x10000f62u},         {"F8", 0x10000f64u},
    {"F9", 0x10000f65u},         {"F10", 0x10000f6du},        {"F11", 0x10000f67u},
    {"F12", 0x10000f6fu},        {"Insert", 0x10000f05u},     {"Delete", 0x10000f06u},
    {"Home", 0x10000f01u},       {"End", 0x10000f04u},        {"PageUp", 0x10000f0bu},
    {"PageDown", 0x10000f0cu},   {"Tab", 0x10000009u},        {"Ctrl", 0x10000ffeu},
    {"Alt", 0x10000fffu},        {"Shift", 0x10000ffdu},      {"ChordXY", 0x1000ee00u},
    {"ChordYB", 0x1000ed00u},    {"ChordAB", 0x1000ec00u},    {"ChordL2R2", 0x1000eb00u},
    {"DPadUp", 0x10001f13u},     {"DPadDown", 0x10001f14u},   {"DPadLeft", 0x10001f15u},
    {"DPadRight", 0x10001f16u},  {"L1", 0x10001f66u},         {"R1", 0x10001f67u},
    {"ThumbLeft", 0x10001f6au},  {"ThumbRight", 0x10001f6bu}, {"Start", 0x10001f6cu},
    {"JoyButtonA", 0x10001f60u}, {"JoyButtonB", 0x10001f61u}, {"JoyButtonX", 0x10001f63u},
    {"JoyButtonY", 0x10001f64u}, {"G1", 0x15000001u},         {"G2", 0x15000002u},
    {"G3", 0x15000003u},         {"G4", 0x15000004u},         {"G5", 0x15000005u},
    {"G6", 0x15000006u},         {"G7", 0x15000007u},         {"G8", 0x15000008u},
    {"G9", 0x15000009u},         {"G10", 0x15000010u},        {"G11", 0x15000011u},
    {"G12", 0x15000012u},        {"G13", 0x15000013u},        {"G14", 0x15000014u},
    {"G15", 0x15000015u},        {"G16", 0x15000016u},        {"G17", 0x15000017u},
    {"G18", 0x15000018u},        {"M1", 0x15000019u},         {"M2", 0x1500001au},
    {"M3", 0x1500001bu},         {"LCD0", 0x1500001du},       {"LCD1", 0x1500001eu},
    {"LCD2", 0x1500001fu},       {"LCD3", 0x15000020u},       {"LCD4", 0x15000021u},
    {"ACCELX", 0x80000001u},     {"ACCELY", 0x80000002u},     {"ACCELZ", 0x80000003u},
    {"MAGNETX", 0x80000004u},    {"MAGNETY", 0x80000005u},    {"MAGNETZ", 0x80000006u},
    {"GYROX", 0x80000007u},      {"GYROY", 0x80000008u},      {"GYROZ", 0x80000009u},
    {"LEAPOX", 0x8000000au},     {"LEAPOY", 0x8000000bu},     {"LEAPOZ", 0x8000000cu},
    {"LEAPTX", 0x8000000du},     {"LEAPTY", 0x8000000eu},     {"LEAPTZ", 0x8000000fu},
    {"PENX", 0x80000010u},       {"PENY", 0x80000011u},       {"PENZ", 0x80000012u},
    {"PENRX", 0x80000013u},      {"PENRY", 0x80000014u},      {"PENRZ", 0x80000015u},
    {"PENBUTTON0", 0x80000016u}, {"PENBUTTON1", 0x80000017u},
};

// Default commands: (fewer than 4 axes, 4 or more axes); null = none.
struct JoyDefaults {
    const char* few;
    const char* many;
};

// Keeps the pointers without copying the text, so the strings passed in must live as long as the
// table.
JoystickName MakeName(const char* name, uint32_t item, const char* few, const char* many)
{
    return {name, item, few, many};
}

// The entries point into the name buffers of the same object, so a copied table would still refer
// to the original's text. Joysticks() therefore hands out a reference to a single instance.
struct JoystickTable {
    JoystickName entries[kJoystickNameCount];
    char buttonNames[32][16];
    char povNames[20][16];
    JoystickTable()
    {
        static const JoyDefaults kButtons[10] = {
            {"+Shoot2", "FlyModeToggle"}, {"+Shoot1", "Activate"},  {"+Shoot3", "missionchat"},
            {"+Turbo", "say_channel"},    {nullptr, "+Shoot2"},     {nullptr, "+Shoot1"},
            {"+Accelerate", "Quit"},      {"+Decelerate", "+zoom"}, {nullptr, "+Turbo"},
            {nullptr, "+Brakes"},
        };
        // Runs through all groups below: 32 buttons, 8 named axes, 10 lettered axes and 20 hat
        // directions make 70. That sum must equal kJoystickNameCount, or the array is overrun or
        // left partly unset.
        int n = 0;
        for (int i = 0; i < 32; i++) {
            std::snprintf(buttonNames[i], sizeof buttonNames[i], "JOYBUTTON%d", i);
            // Only the first ten buttons have defaults; the test on i also keeps the index inside
            // kButtons. Button 4, for example, has none on a device with few axes and +Shoot2 on
            // one with many.
            entries[n++] = MakeName(buttonNames[i], uint32_t(i), i < 10 ? kButtons[i].few : nullptr,
                                    i < 10 ? kButtons[i].many : nullptr);
        }
        entries[n++] = MakeName("JOYX", 100, "Turn", "StrafeLR");
        entries[n++] = MakeName("JOYY", 101, "Pitch", "AccelTouch");
        entries[n++] = MakeName("JOYZ", 102, "Throttle", "Roll");
        entries[n++] = MakeName("JOYRZ", 105, nullptr, "Pitch");
        entries[n++] = MakeName("JOYRU", 106, "Throttle", "+RotateCW");
        entries[n++] = MakeName("JOYRV", 107, nullptr, "+RotateCCW");
        // Items 103 and 104 come after 107, so an entry's position cannot be worked out from its
        // item number.
        entries[n++] = MakeName("JOYRX", 103, nullptr, "Turn");
        entries[n++] = MakeName("JOYRY", 104, nullptr, "Pitch");
        static const char* const kAxisLetters = "ABCDEFGHIJ";
        static char axisNames[10][12];
        for (int i = 0; i < 10; i++) {
            std::snprintf(axisNames[i], sizeof axisNames[i], "JOYAXIS%c", kAxisLetters[i]);
            // Lettered axes start at 112 because 108 to 111 are the directions of hat 0. JOYAXISA
            // is 112 and JOYAXISJ is 121.
            entries[n++] = MakeName(axisNames[i], uint32_t(112 + i), nullptr, nullptr);
        }
        static const char* const kDirs[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
        static const JoyDefaults kPov0[4] = {
            {nullptr, "+StrafeUp"}, {nullptr, "RadarNextFront"}, {nullptr, "+StrafeDown"},
            {nullptr, "RadarNextNearestEnemy"}};
        for (int h = 0; h < 5; h++)
            for (int d = 0; d < 4; d++) {
                // The size is written as 16 in the next call because sizeof on this pointer would
                // not give the buffer's length.
                char* buffer = povNames[h * 4 + d];
                std::snprintf(buffer, 16, "JOYPOV%d%s", h, kDirs[d]);
                // The hat number goes above the low eight bits, which 108 + d never exceeds. Hat 1
                // DOWN is 256 + 110 = 366. Only hat 0 has default commands.
                entries[n++] = MakeName(buffer, uint32_t(h << 8 | (108 + d)), nullptr, h == 0 ? kPov0[d].many : nullptr);
            }
    }
};

// The local static is built by the first call, so other static initialisers can use it whatever
// the order of the source files.
const JoystickTable& Joysticks()
{
    static const JoystickTable table;
    return table;
}

}  // namespace

const KeyName* KeyTable(int* count)
{
    if (count) *count = int(sizeof kKeyTable / sizeof kKeyTable[0]);
    return kKeyTable;
}

// Covers the key table only: a joystick name such as JOYX gives null, as does a null name.
const KeyName* FindKeyByName(const char* name)
{
    if (!name) return nullptr;
    for (const KeyName& k : kKeyTable)
        if (strcasecmp(k.name, name) == 0) return &k;
    return nullptr;
}

// All 32 bits must match. 0x20000008 finds LMBUTTON, but 0x20000009, the same button with bit 0
// set, finds nothing.
const KeyName* FindKeyByCode(uint32_t code)
{
    for (const KeyName& k : kKeyTable)
        if (k.code == code) return &k;
    return nullptr;
}

const JoystickName* JoystickNameTable() { return Joysticks().entries; }

// Expects the item alone: a code that still carries its source or device bits gives null. Hat
// directions keep their hat number, so 366 finds JOYPOV1DOWN.
const JoystickName* FindJoystickName(uint32_t item)
{
    for (const JoystickName& j : Joysticks().entries)
        if (j.item == item) return &j;
    return nullptr;
}

// Closes the gap that the hat directions leave between the two axis ranges: item 107 is id 7 and
// item 112 is id 8. Items 108 to 111 give -1.
int JoystickAxisIdForItem(uint32_t item)
{
    if (item >= 100 && item <= 107) return int(item - 100);
    if (item >= 112 && item <= 121) return int(item - 112 + 8);
    return -1;
}

// The inverse of JoystickAxisIdForItem. The 0 for an unknown id is also the item of JOYBUTTON0, so
// check the id before using the result in a lookup.
uint32_t JoystickItemForAxisId(int id)
{
    if (id >= 0 && id <= 7) return uint32_t(100 + id);
    if (id >= 8 && id <= 17) return uint32_t(112 + id - 8);
    return 0;
}

const char* JoystickAxisPrefix(int id)
{
    // The order follows the axis ids, not the order of the name table: id 3 is item 103, JOYRX,
    // hence Rx.
    static const char* const kPrefix[18] = {"x", "y", "z", "Rx", "Ry", "Rz", "Ru", "Rv", "A",
                                            "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    return id >= 0 && id < 18 ? kPrefix[id] : "";
}
