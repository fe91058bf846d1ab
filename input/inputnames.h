// The names of input codes: the key table (119 names, looked up case-insensitively by name
// and exactly by code) and the 70 joystick input names with the default commands of the
// joystick profiles.
#pragma once

#include <cstdint>

struct KeyName {
    const char* name;
    uint32_t code;
};

// The whole key table.
const KeyName* KeyTable(int* count);
const KeyName* FindKeyByName(const char* name);  // case-insensitive
const KeyName* FindKeyByCode(uint32_t code);

// A joystick input name: the item code (without 0x40000000 and the device), and the default
// command for devices with fewer than 4 axes and with 4 or more (null: none).
struct JoystickName {
    const char* name;  // "JOYBUTTON0" ...
    uint32_t item;
    const char* defaultFew;
    const char* defaultMany;
};
constexpr int kJoystickNameCount = 70;
const JoystickName* JoystickNameTable();
const JoystickName* FindJoystickName(uint32_t item);

// Axis ids: items 100-107 are ids 0-7, items 112-121 ids 8-17 (-1 / 0 otherwise).
int JoystickAxisIdForItem(uint32_t item);
uint32_t JoystickItemForAxisId(int id);
// The settings-key prefix of an axis id: x, y, z, Rx, Ry, Rz, Ru, Rv, A .. J.
const char* JoystickAxisPrefix(int id);
