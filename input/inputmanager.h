// The input manager: turns raw input (keys, mouse buttons and movement, the wheel, joystick
// buttons, axes and hats, device sensors) into the state of the 52 named input commands that
// the game reads, and keeps the key bindings and their files. One instance lives inside the
// client engine; it is the game world's default CmdTarget: while it holds the keyboard
// focus, keys and mouse go to the game, while a widget holds it they go to the interface.
//
// Input codes are 32 bits, the top bits naming the source: 0x10000000 keyboard (| key),
// 0x15000000 extra keys, 0x20000000 mouse (| bits), 0x40000000 joystick
// (| device << 12 | item), 0x80000000 sensors.
//
// Touch, trackpad and forcepad regions: input/touchregions.h (their operations below are in
// touchregions.cpp). Not here: picking objects on screen.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "input/ginput.h"
#include "input/touchregions.h"
#include "zr/console/command.h"
#include "zr/zriface/cmdtarget.h"

struct lua_State;

// ---- input codes ----
constexpr uint32_t kInputKeyboard = 0x10000000u;
constexpr uint32_t kInputExtraKeys = 0x15000000u;
constexpr uint32_t kInputMouse = 0x20000000u;
constexpr uint32_t kInputJoystick = 0x40000000u;
constexpr uint32_t kInputSensor = 0x80000000u;
constexpr uint32_t kInputMouseX = 0x20000002u;
constexpr uint32_t kInputMouseY = 0x20000004u;
constexpr uint32_t kInputRButton = 0x20000020u;
constexpr uint32_t kInputAccelX = 0x80000001u;
constexpr uint32_t kInputAccelY = 0x80000002u;
constexpr uint32_t kInputAccelZ = 0x80000003u;

// Command states: a digital press, a release; analog values lie in -1000..1000.
constexpr int kInputPressed = 1001;
constexpr int kInputCommandSlots = 52;

// The command slots, by index: the binds' command names map to these (see the command table).
namespace InputCommand {
enum : int {
    kNone = 0,
    kTurnLeft = 1,
    kTurnRight = 2,
    kTurnUp = 3,
    kTurnDown = 4,
    kRotateCW = 5,
    kRotateCCW = 6,
    kAccelerate = 7,
    kDecelerate = 8,
    kTurbo = 9,
    kBrakes = 10,
    kShoot1 = 11,
    kShoot2 = 12,
    kShoot3 = 13,
    kCameraToggle = 14,
    kViewToggle = 15,
    kStrafeLeft = 17,
    kStrafeRight = 18,
    kStrafeUp = 19,
    kStrafeDown = 20,
    kLookX = 36,
    kLookY = 37,
    kDisplayShipPos = 38,
    kTurn = 40,
    kPitch = 41,
    kRoll = 42,
    kAccel = 43,
    kStrafeLR = 44,
    kStrafeUD = 45,
    kLookPress = 46,
    kAccelTouch = 47,
    kHeadFlightTurn = 48,
    kHeadFlightPitch = 49,
    kHeadFlightRoll = 50,
};
}  // namespace InputCommand

// The input clock: milliseconds, sampled when the manager is set up and at each Update.
int GetInputClock();
// The clock source (null: the event loop's GetMilliseconds). A test may set a fake one; the
// clock is sampled again at once.
void SetInputClockSource(uint64_t (*milliseconds)());

// Settings of the client's variable table that the manager reads (doKeyRamp, flymodeflag,
// useGamepadInUI), installed by the client; null reads 0 (useGamepadInUI: the gamepad
// cursor's own g_useGamepadInUI).
struct InputSettingRefs {
    const int32_t* doKeyRamp = nullptr;
    int32_t* flymodeflag = nullptr;
    const int32_t* useGamepadInUI = nullptr;
};
extern InputSettingRefs g_inputSettings;
int InputUseGamepadInUI();

// One input command: its state since the last input event.
class InputEvent : public BaseEvent {
public:
    InputEvent(const char* name, int index, const char* displayText);
    ~InputEvent() override;
    // state 1001 on a released command sets the press time (a re-press in the release's
    // millisecond keeps the old one); state 0 on a pressed one sets the release time. The
    // value becomes the state, or the first word (atoi, clamped to -1000..1000).
    void Execute(int state, const CommandWords& words) override;

    int32_t index;
    int32_t value = 0;
    int32_t pressTime = 0;
    int32_t releaseTime = -1;
    char* displayText;  // owned copy, or null
};

// A (key name, code) pair as the bind iterator answers it.
struct BindName {
    const char* keyName;  // into the key table, or null
    uint32_t code;
};

struct BindRecord {
    BaseEvent* press = nullptr;    // not owned
    BaseEvent* release = nullptr;  // not owned
    BindName name{};
};

struct PendingBind {
    uint32_t code;
    std::string text;
};

class InputManager : public CmdTarget {
public:
    InputManager();
    ~InputManager() override;

    // Samples the input clock, makes this the process-wide manager, resets the state,
    // registers bind, print, load, +MLook, -MLook and MLookToggle (once per process; they
    // work on the current manager) and creates the 52-slot command table.
    void Init();

    // ---- CmdTarget ----
    int OnCommand(uint64_t, int, intptr_t, float, float) override { return 0; }
    void OnChar(unsigned char, unsigned) override {}
    // Dispatches 0x10000000 | key; always 1.
    int OnKey(int key, int down, unsigned modifiers) override;
    // Mouse movement: divided by the UI height, added to the sums with mouse look on,
    // replacing them with it off. 1.
    int OnMouseMove(unsigned flags, float dx, float dy) override;
    // Bit 0 of the bits is the pressed flag. 1.
    int OnMouseButton(unsigned button, unsigned flags, float x, float y) override;
    CmdTarget* SetFocus() override;
    void OnLoseFocus() override;

    // ---- commands ----
    // The command's value: 0 for an empty slot; one-shot commands (no '+', index <= 38) are
    // cleared when read; with doKeyRamp a press ramps 2, 2d .. 1000 after 499 ms.
    int GetCommandValue(int index);
    InputEvent* GetCommand(int index) const;
    // Runs the bound command of the code; 1 when one ran.
    int DispatchInput(uint32_t code, int state);
    bool IsSwallowingTouches() const { return m_touchMode && m_pendingTouches != 0; }

    // ---- per frame ----
    void Update(float dt);

    // ---- input names ----
    static uint32_t GetInputCodeByName(const char* name);
    static uint32_t ParseJoystickInputName(const char* name);
    static const char* GetNameForInputCode(uint32_t code);
    static const char* GetBindName(const BindName* name);

    // ---- bindings ----
    int Bind(uint32_t code, const char* command);
    int BindJoystickInput(uint32_t code, const char* command);
    void Unbind(uint32_t code);
    void UnbindCommand(const char* name);
    BindRecord* FindBind(uint32_t code);
    const BindName* FindBindForCommand(const char* name);
    void ClearAllBinds();
    int LoadBinds(const char* file);
    int SaveBinds(const char* file);
    int LoadDefaults();
    const std::list<BindRecord>& Binds() const { return m_binds; }
    const std::vector<PendingBind>& PendingBinds() const { return m_pending; }
    bool IsLoading() const { return m_loading != 0; }

    // The console commands.
    void BindCommand(const CommandWords& words);
    void PrintCommand(const CommandWords& words);
    void ListBinds();

    // ---- joystick profiles ----
    void LoadJoystickProfiles(const char* file);
    void SaveJoystickConfig(const char* file);
    int RescanJoysticks();

    // ---- mouse look and options ----
    void SetMouseLook(int on);
    int GetMouseLook() const { return m_mouseLook; }
    void ZeroMouse();
    OptionTable* GetMouseOptions();
    void SetMouseOptions(const OptionTable* table);
    OptionTable* GetAccelerometerOptions();
    void SetAccelerometerOptions(const OptionTable* table);
    void SetSensorInputEnabled(int on);
    void EnableInput(int on) { m_inputEnabled = on ? 1 : 0; }
    bool IsInputEnabled() const { return m_inputEnabled != 0; }
    bool HasFocus() const { return CmdTarget::GetFocus() == this; }
    // Game.SetInputMode: true takes the focus, false gives it up.
    void SetInputMode(bool game);

    // ---- head fly (steering by the headset's gaze) ----
    // Stored only in VR mode (0, 1 or 2).
    void SetHeadMouseLookMode(int mode);
    int GetHeadMouseLookMode() const { return m_headMouseLook; }
    // On: the HeadFlightPitch, HeadFlightTurn, HeadFlightRoll commands are looked up; off:
    // each gets 0 and they are forgotten.
    void EnableHeadFlyMode(int on);
    bool IsHeadFlyModeEnabled() const { return m_headFly[0] != nullptr; }
    // Stored, and written to config.ini [HeadFly] as int(value x 100).
    void SetHeadFlySensitivity(float x, float y, float z);
    void GetHeadFlySensitivity(float* x, float* y, float* z) const;
    // Stored; X and Z written to [HeadFly] as int(value x 1000) (Y is kept but not used).
    void SetHeadFlyDeadzone(float x, float y, float z);
    void GetHeadFlyDeadzone(float* x, float* y, float* z) const;
    // Suspending ends the head-fly commands (they get 0).
    void SuspendHeadFly(int on);
    // One frame of head fly from the projected gaze and the head's first axis (focused,
    // enabled and not suspended only).
    void UpdateHeadFly(const float gaze[3], const float headAxis[3]);

    // ---- touch, trackpad and forcepad regions (touchregions.cpp) ----
    // Commands by name (null or unknown: none); the flags are invert X, invert Y, relative X,
    // relative Y, centre; curve as in TouchRegion; the bounds left, top, right, bottom. The
    // region goes after every region of its list with an equal or smaller order key; the id
    // comes from one counter shared by the three lists.
    int CreateTouchRegion(const char* xName, const char* yName, const char* buttonName, bool invertX, bool invertY,
                          bool relativeX, bool relativeY, bool centre, int curve, float left, float top, float right,
                          float bottom, int order);
    int CreateTrackpadRegion(const char* xName, const char* yName, const char* buttonName, bool invertX,
                             bool invertY, bool relativeX, bool relativeY, bool centre, int curve, float left,
                             float top, float right, float bottom, int order);
    int CreateForcepadRegion(const char* xName, const char* yName, const char* buttonName, bool invertX,
                             bool invertY, bool relativeX, bool relativeY, bool centre, int curve, float left,
                             float top, float right, float bottom, int order);
    void ChangeTouchRegionSize(int id, float left, float top, float right, float bottom);
    void ChangeTrackpadRegionSize(int id, float left, float top, float right, float bottom);
    void ChangeForcepadRegionSize(int id, float left, float top, float right, float bottom);
    // id -1: the default and every touch region.
    void ChangeTouchRegionDiscVisibility(int id, int visible);
    // The release, X and Y commands get 0; no Lua callback.
    void DestroyTouchRegion(int id);
    void DestroyTrackpadRegion(int id);
    void DestroyForcepadRegion(int id);
    bool HasForcepad() const { return false; }
    void EnableTouchMode(bool on) { m_touchMode = on ? 1 : 0; }
    bool IsTouchModeEnabled() const { return m_touchMode != 0; }

    void PressRegion(TouchRegion& region, unsigned touchBits, bool newTouch, int state, float x, float y);
    void ReleaseRegion(TouchRegion& region, bool clearOwner);
    // The stick after invert, curve, clamp and (unless turned off) smoothing over dt ms.
    void ComputeRegionStick(TouchRegion& region, float dtMs, float* outX, float* outY);

    const std::list<TouchRegion>& TouchRegions() const { return m_touchRegions; }
    const std::list<TouchRegion>& TrackpadRegions() const { return m_trackpadRegions; }
    const std::list<TouchRegion>& ForcepadRegions() const { return m_forcepadRegions; }
    int GetDefaultDiscVisibility() const { return m_defaultDisc; }
    // The last position of a touch index (0 .. 9).
    float GetTouchX(int index) const { return m_touchPos[index][0]; }
    float GetTouchY(int index) const { return m_touchPos[index][1]; }

    float m_lastDt = 0;
    // The mouse sensitivity (3.0 at start); the gamepad cursor's speed follows it.
    float m_mouseSensitivity = 3.0f;
    float m_accelSensitivity = 1.0f;
    int m_accelCenterPreset = 2;
    float m_accelCenterAngle = -0.7853975f;
    uint32_t m_invert = 0;  // 1 mouse X, 2 mouse Y, 4/8/16 accelerometer X/Y/Z
    uint8_t m_mouseLook = 0;
    uint8_t m_mouseAxesActive = 0;
    float m_mouseDX = 0, m_filteredX = 0, m_mouseDY = 0, m_filteredY = 0;
    BaseEvent* m_axisSlots[5] = {};  // MOUSEX, MOUSEY, ACCELX, ACCELY, ACCELZ
    BaseEvent* m_headFly[3] = {};    // HeadFlightPitch, HeadFlightTurn, HeadFlightRoll
    float m_headFlySensitivity[3] = {};
    float m_headFlyDeadzone[3] = {};
    uint8_t m_headFlySuspended = 0;
    int m_headMouseLook = 0;
    BaseEvent* m_savedRightButton = nullptr;
    JoystickState m_savedJoystick{};
    int m_pendingTouches = 0;
    uint8_t m_playerMoved = 0;
    uint8_t m_inputEnabled = 0;
    uint8_t m_sensorInput = 1;
    uint8_t m_touchMode = 0;

private:
    // Touch input (touch mode on): a press or release, a movement, one frame of the regions.
    void OnTouchButton(unsigned bits, float x, float y);
    void OnTouchMove(unsigned bits, float dx, float dy);
    void UpdateTouchRegions(float dtMs);
    // Focus loss: every active region released (touch ones counted as pending in touch mode).
    void ReleaseRegionsOnFocusLoss();
    void ZeroRegionSmoothing();
    int AddRegion(std::list<TouchRegion>& list, const char* xName, const char* yName, const char* buttonName,
                  bool invertX, bool invertY, bool relativeX, bool relativeY, bool centre, int curve, float left,
                  float top, float right, float bottom, int order, int disc);

    std::list<TouchRegion> m_touchRegions, m_trackpadRegions, m_forcepadRegions;
    int m_regionIdCounter = 0;
    int m_defaultDisc = 0;
    float m_touchPos[kTouchCount][2] = {};

    void AddInputCommand(const char* name, int index, const char* display);
    BaseEvent** AxisSlot(uint32_t code);
    void BindQuery(BaseEvent* bound);
    void AddPending(uint32_t code, const char* text);
    void ReadJoysticks();

    InputEvent* m_commands[kInputCommandSlots] = {};
    std::list<BindRecord> m_binds;
    CommandWords m_noWords;
    std::vector<PendingBind> m_pending;
    int m_loading = 0;
    BaseEvent* m_noneCommand = nullptr;
    bool m_noneLooked = false;
    // The bind iterator. It starts at its end and goes back there whenever a binding changes, so
    // a walk continued without a name never touches a record that was removed.
    void EndBindWalk() { m_iterStage = 2; }
    char m_iterName[256] = {};
    int m_iterStage = 2;  // 0 list, 1 joysticks, 2 done
    std::list<BindRecord>::iterator m_iterRecord;
    int m_iterDevice = 0, m_iterItem = 0;
    BindName m_iterPair{};
    BindRecord m_scratch{};
};

// The process-wide input manager (null when none).
InputManager* GetInputManager();
void SetInputManager(InputManager* input);

// The desired speed (0..1) that flight control steers to.
extern float g_desiredSpeed;
// The desired-speed control of the frame tick (after InputManager::Update). It works only
// while a controlled ship with a ship object is in the world (the client's hook
// controlledShipInWorld answers that).
void UpdateDesiredSpeed();

