// Joysticks and gamepads of the system: enumeration of the input devices that report
// absolute axes and joystick or gamepad buttons (the kernel's event devices
// /dev/input/event*), opening, closing, and reading the current values of their axes and
// buttons by polling.
//
// A scripted device list can stand in for the system's devices: a description of devices
// (names, axes with their ranges and values, buttons and their states) that its owner
// changes between reads. While one is installed, every function below works on it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PlatformJoystickAxis {
    int code = 0;  // the axis code of the event interface: 0 X ... 5 Rz, 6 throttle ... 0x10-0x17 hats
    int32_t min = 0;
    int32_t max = 0;
    int32_t value = 0;  // at enumeration (scripted: the current value)
};

// Bus types of the event interface, for the transport name.
enum : uint16_t {
    kPlatformBusUSB = 0x03,
    kPlatformBusBluetooth = 0x05,
    kPlatformBusVirtual = 0x06,
};

struct PlatformJoystickInfo {
    std::string path;       // the device node ("scripted:<index>" for a scripted device)
    std::string name;       // the product name
    std::string serial;     // the unique id the device reports (often empty)
    std::string location;   // the physical location the driver reports
    uint16_t bustype = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0;
    std::vector<PlatformJoystickAxis> axes;  // in code order
    std::vector<int> buttons;                // button codes, in code order
    bool gamepad = false;                    // has buttons of the gamepad block
};

// The transport name of a bus type ("USB", "Bluetooth", ...; "Unknown" otherwise).
const char* PlatformBusName(uint16_t bustype);

// Button code ranges of joysticks and gamepads.
constexpr int kPlatformJoystickButtonsFirst = 0x120;  // trigger .. dead
constexpr int kPlatformJoystickButtonsLast = 0x12f;
constexpr int kPlatformGamepadButtonsFirst = 0x130;   // south .. right thumb
constexpr int kPlatformGamepadButtonsLast = 0x13e;
constexpr int kPlatformExtraButtonsFirst = 0x2c0;     // the further buttons 1 .. 40
constexpr int kPlatformExtraButtonsLast = 0x2e7;
bool PlatformIsJoystickButton(int code);

// Fills out with every joystick or gamepad: a device that reports absolute axes (other than
// multi-touch slots) and at least one joystick or gamepad button. Devices that cannot be
// opened are left out. The order is the device nodes' numeric order. false (out empty) when
// the device list itself is not available.
bool PlatformEnumerateJoysticks(std::vector<PlatformJoystickInfo>& out);

struct PlatformJoystick;

// Opens an enumerated device for reading: null when it cannot be opened.
PlatformJoystick* PlatformOpenJoystick(const PlatformJoystickInfo& info);
void PlatformCloseJoystick(PlatformJoystick* joystick);
// Takes in the device's pending changes. false when the device has gone (it stays open
// until closed, reading nothing).
bool PlatformPollJoystick(PlatformJoystick* joystick);
// The current value of an axis (0 for a code the device lacks) and of a button (0 or 1).
int32_t PlatformJoystickAxisValue(const PlatformJoystick* joystick, int code);
int PlatformJoystickButtonValue(const PlatformJoystick* joystick, int code);

// ---- the scripted device list ----
struct PlatformScriptedJoystick {
    PlatformJoystickInfo info;       // axes[].value is each axis's current value
    std::map<int, int> buttonState;  // pressed buttons by code (missing: 0)
    bool gone = false;               // unplugged: polls fail, opening fails
    bool openable = true;
};
struct PlatformJoystickScript {
    bool listAvailable = true;  // false: the enumeration fails
    std::vector<PlatformScriptedJoystick> devices;
};
// Installs a scripted list (null: the system's devices again). The script must outlive
// every device opened from it.
void PlatformSetJoystickScript(PlatformJoystickScript* script);
