// The joystick layer: the input driver that finds joysticks and gamepads and reads their
// axes, buttons and hats by polling. GInput is its interface, GIAxisInfo the interface of one
// axis; GPlatformInput implements them over the platform's joystick devices
// (platform/joystick.h). One GPlatformInput exists for the whole run, created empty at
// program start (GetInputDriver); the game routine initialises it and shuts it down.
//
// The device scan with its report, the per-device records (axes, buttons, hats), the
// calibration loaded from and saved to config.ini, reading devices (dead zone, saturation,
// inversion, the bound commands of changed inputs), recentring, the axis option table. The
// joystick profiles are the input manager's. Gamepad buttons stand for no keys here
// (GetButtonKey answers 0): event-device gamepads reach the menus through their hat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/joystick.h"

class BaseEvent;

// A table of options handed to the scripts: rows of a label, a null-terminated list of
// choice labels and the chosen index.
struct OptionRow {
    const char* label;
    const char* const* choices;
    int value;
};
struct OptionTable {
    OptionRow* rows;
    int count;
};

constexpr int kJoystickMaxAxes = 14;
constexpr int kJoystickMaxButtons = 36;
constexpr int kJoystickMaxHats = 4;

// Direction bits of a hat.
enum : int32_t { kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8 };

// One device's values as the last read left them (zeroed before each fill).
struct JoystickState {
    int64_t axes[kJoystickMaxAxes];      // by axis id; axes the device lacks stay 0
    int32_t hats[kJoystickMaxHats];      // direction bits of hats 0-3
    uint8_t buttons[kJoystickMaxButtons];  // non-zero = pressed
};

// One input element of a device: an axis of the platform device, or a button.
struct JoystickElement {
    int code = 0;          // the platform's axis or button code; its cookie in config.ini
    int usagePage = 0;     // 1 desktop controls, 9 buttons
    int usage = 0;         // 48-53 X..Rz, 54 slider, 57 hat switch, buttons 1..n
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    // The calibration range: widened to include every value read.
    int64_t calMin = 0;
    int64_t calMax = 0;
    // The user range the calibration maps onto.
    int32_t userMin = 0;
    int32_t userMax = 0;
};

class GIAxisInfo {
public:
    virtual ~GIAxisInfo();
    // The same as SetDeadzone.
    virtual void SetRange(int min, int max) = 0;
    // Dead zone and saturation in percent of full deflection (held x 10).
    virtual void SetDeadzone(int min, int max) = 0;
    virtual int GetDeadzone(int* min, int* max) = 0;
    virtual void SetSaturation(int min, int max) = 0;
    virtual int GetSaturation(int* min, int* max) = 0;
    virtual void SetCenter(int value) = 0;
    virtual int GetCenter(int* value) = 0;
    // The last calibrated value (-1000..1000, before dead zone and saturation).
    virtual int64_t GetRawValue() = 0;
    virtual const char* GetName() = 0;
    virtual void Reserved() {}
    // The last processed value (-1000..1000).
    virtual int64_t GetValue() = 0;
};

// One axis of a platform device.
class PlatformAxisInfo : public GIAxisInfo {
public:
    void SetRange(int min, int max) override { SetDeadzone(min, max); }
    void SetDeadzone(int min, int max) override;
    int GetDeadzone(int* min, int* max) override;
    void SetSaturation(int min, int max) override;
    int GetSaturation(int* min, int* max) override;
    void SetCenter(int value) override { center = value; }
    int GetCenter(int* value) override;
    int64_t GetRawValue() override { return calibrated; }
    const char* GetName() override;
    int64_t GetValue() override { return processed; }

    int axisId = 0;            // 0 X, 1 Y, 2 Z, 3 Rx, 4 Ry, 5 Rz, 6 first slider, 7 further sliders
    int64_t lastReported = 0;  // what the bound command last received
    BaseEvent* command = nullptr;  // the axis binding (not owned)
    uint8_t invert = 0;
    int64_t calibrated = 0;
    int64_t processed = 0;
    int32_t center = 0;
    int64_t rest = 0;          // the element's value when created or recentred
    int32_t satMin = -1000, satMax = 1000, deadMin = 0, deadMax = 0;  // value units
    JoystickElement* element = nullptr;
    struct JoystickDevice* device = nullptr;
    uint8_t hasCenter = 1;     // 0 for sliders (a throttle maps its whole range)
};

struct JoystickButton {
    int32_t pressed = 0;
    BaseEvent* press = nullptr;
    BaseEvent* release = nullptr;
    JoystickElement* element = nullptr;
};

// A hat: the platform reports it as two axes (x: -1 left, +1 right; y: -1 up, +1 down).
struct JoystickHat {
    int32_t bits = 0;
    BaseEvent* press[4] = {};    // up, right, down, left
    BaseEvent* release[4] = {};
    JoystickElement* xElement = nullptr;
    JoystickElement* yElement = nullptr;
};

struct JoystickDevice {
    std::string name;
    int32_t enabled = 1;
    PlatformAxisInfo* axes[kJoystickMaxAxes] = {};
    int32_t numAxes = 0;
    int32_t numButtons = 0;
    JoystickButton buttons[kJoystickMaxButtons];
    JoystickHat* hats[kJoystickMaxHats] = {};
    int32_t numHats = 0;
    int32_t buttonValues[kJoystickMaxButtons] = {};
    int32_t hatValues[kJoystickMaxHats] = {};
    PlatformJoystick* handle = nullptr;  // null: closed or gone
    int32_t numSliders = 0;
    // The response curves of the left and right stick that the scripts choose (saved as
    // left_stick_curve and right_stick_curve in the device's config.ini section).
    int16_t leftCurve = 0;
    int16_t rightCurve = 0;
    std::vector<JoystickElement> elements;  // every element of the device (stable storage)
};

class GInput {
public:
    // The implementation's destructor runs Shutdown.
    virtual ~GInput();
    // Scans the devices: 0 when the device list is not available, else 1.
    virtual int Init() = 0;
    // Saves the calibration, frees every device, releases the device list: 1.
    virtual int Shutdown() = 0;
    virtual int GetNumDevices() = 0;
    virtual const char* GetDeviceName(int index) = 0;
    // Null outside 0..count-1.
    virtual JoystickDevice* GetDevice(int index) = 0;
    // Polls the device into state and raw (either may be null); with a raw state no
    // command runs. 0 (nothing read) for a null, disabled or closed device.
    virtual int ReadDevice(JoystickDevice* device, JoystickState* state, JoystickState* raw) = 0;
    virtual void RecenterAxes(JoystickDevice* device) = 0;
    // The key a gamepad button stands for, 0 for none.
    virtual int GetButtonKey(JoystickDevice* device, int button) = 0;
    // The axis option table: row 0 device 0's name (choices "Disabled", "Enabled"), then
    // one row per axis of device 0 with id 0-7 (choices "normal", "inverted"); without
    // devices the single row "No joysticks" with no choices.
    virtual OptionTable* GetAxisList() = 0;
    // Device 0's enabled flag and the invert flags of its axes with id 0-7, from the rows.
    virtual void SetAxisList(const OptionTable* table) = 0;
    // Whether the device set changed since the scan.
    virtual int DevicesChanged() = 0;
};

class GPlatformInput : public GInput {
public:
    GPlatformInput() = default;
    ~GPlatformInput() override;
    GPlatformInput(const GPlatformInput&) = delete;
    GPlatformInput& operator=(const GPlatformInput&) = delete;

    int Init() override;
    int Shutdown() override;
    int GetNumDevices() override { return int(m_devices.size()); }
    const char* GetDeviceName(int index) override;
    JoystickDevice* GetDevice(int index) override;
    int ReadDevice(JoystickDevice* device, JoystickState* state, JoystickState* raw) override;
    void RecenterAxes(JoystickDevice* device) override;
    // No gamepad button stands for a key on this platform: 0.
    int GetButtonKey(JoystickDevice*, int) override { return 0; }
    OptionTable* GetAxisList() override;
    void SetAxisList(const OptionTable* table) override;
    // Devices are rescanned only on request: 0.
    int DevicesChanged() override { return 0; }

private:
    void AddDevice(const PlatformJoystickInfo& info, const std::string& name);
    void LoadCalibration(JoystickDevice* device);
    void PollAxis(PlatformAxisInfo* axis, bool events);
    int32_t PollHat(JoystickDevice* device, JoystickHat* hat, bool events);
    void PollButtons(JoystickDevice* device, bool events);

    bool m_haveList = false;
    std::vector<PlatformJoystickInfo> m_list;
    std::vector<JoystickDevice*> m_devices;
    std::vector<OptionRow> m_axisRows;
    OptionTable m_axisTable{};
};

// The process-wide input driver (never null; empty until initialised).
GInput* GetInputDriver();
// Puts another driver in place of the platform's (null: the platform's again); the caller
// keeps it.
void SetInputDriver(GInput* driver);
