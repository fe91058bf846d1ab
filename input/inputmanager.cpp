/*
 * Turns keys, mouse, sensors, joysticks and head movement into values held by named commands,
 * which the game then polls. DispatchInput looks up the command bound to a code and executes it;
 * InputEvent::Execute stores the value and GetCommandValue reads it, sometimes clearing it. Mouse
 * movement is gathered between frames and smoothed in Update, which also advances the clock that
 * times key presses. Init must run first, because it creates the commands and makes the manager
 * current. Having the focus decides whether the mouse axes and head flight drive the commands, and
 * losing it sends zeros so that no axis stays deflected.
 */
#include "input/inputmanager.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "input/inputdispatch.h"
#include "input/inputinternal.h"
#include "input/inputnames.h"
#include "zr/archive/media.h"
#include "zr/console/savedline.h"
#include "zr/events/eventloop.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"

// Its members are pointers that may be null, so each use in this file tests the pointer before
// reading through it.
InputSettingRefs g_inputSettings;
// A fraction of full speed; UpdateDesiredSpeed keeps it within 0 to 1.
float g_desiredSpeed = 0;

namespace {

using input_internal::Joysticks;
using input_internal::Run;
using input_internal::kConfigFile;

// Not owned: Init and SetInputManager set it, and the destructor clears it only when it still
// points to the dying manager.
InputManager* s_input = nullptr;
// Sampled in Init, SetInputClockSource and Update rather than at each event, so all events between
// two updates carry the same time. It stands still while input is disabled, because Update returns
// before sampling.
int s_inputClock = 0;
uint64_t (*s_clockSource)() = nullptr;

int SampleClock()
{
    return int(s_clockSource ? s_clockSource() : GetMilliseconds());
}

// Console commands: they work on the current process-wide manager.
void BindFunc(const CommandWords& words, void*)
{
    if (InputManager* m = GetInputManager()) m->BindCommand(words);
}

void PrintFunc(const CommandWords& words, void*)
{
    if (InputManager* m = GetInputManager()) m->PrintCommand(words);
}

void LoadFunc(const CommandWords& words, void*)
{
    // The words hold only the arguments, not the command's own name. The scripts are loaded in the
    // order given.
    if (words.empty()) {
        LogPrintf("Usage: load [script.txt] <script2.txt> ...\n");
        return;
    }
    if (!g_commandProcessor) return;
    for (const std::string& w : words) g_commandProcessor->LoadCommands(w.c_str());
}

// Mode 1 switches on, 0 switches off and 2 flips the current state. In VR mode it leaves before
// SetMouseLook, so the gathered mouse movement is kept as well.
void MLookFunc(int mode)
{
    InputManager* m = GetInputManager();
    if (!m) return;
    if (g_vrMode) {
        LogPrintf("MouseLook not supported in stereoscopic mode.\n");
        return;
    }
    const int on = mode == 2 ? !m->GetMouseLook() : mode;
    m->SetMouseLook(on);
    LogPrintf(on ? "MouseLook On" : "MouseLook Off");
}

void MLookOnFunc(const CommandWords&, void*) { MLookFunc(1); }
void MLookOffFunc(const CommandWords&, void*) { MLookFunc(0); }
void MLookToggleFunc(const CommandWords&, void*) { MLookFunc(2); }

// Lets Init run more than once without adding the same function again. The kind is tested before
// the cast, because an event of another kind may bear the name; such an event, or one with a
// different callback, does not stop the new one from being added.
void RegisterOnce(const char* name, CommandCallback callback)
{
    BaseEvent* e = CommandProcessor::FindEvent(name);
    if (e && e->kind == kEventFunction && static_cast<CommandFunc*>(e)->callback == callback) return;
    CommandProcessor::AddEvent(new CommandFunc(name, callback, nullptr));
}

// The option value is the index into this list, and the null entry ends it.
const char* const kNormalInverted[] = {"normal", "inverted", nullptr};
const char* const kOrientations[] = {"Flat (0 degrees)", "30 degrees", "45 degrees", "60 degrees",
                                     "Upright (90 degrees)", "Custom", nullptr};
// The rows are static and handed out by pointer: GetMouseOptions refreshes their values at each
// call, so a table obtained earlier changes with it.
OptionRow s_mouseRows[2] = {{"X Axis", kNormalInverted, 0}, {"Y Axis", kNormalInverted, 0}};
OptionTable s_mouseTable = {s_mouseRows, 2};
OptionRow s_accelRows[4] = {{"X Axis", kNormalInverted, 0},
                            {"Y Axis", kNormalInverted, 0},
                            {"Z Axis", kNormalInverted, 0},
                            {"Default Orientation", kOrientations, 0}};
OptionTable s_accelTable = {s_accelRows, 4};

}  // namespace

namespace input_internal {

// The joystick driver when it has devices, else null.
GInput* Joysticks()
{
    // Callers may therefore use device 0 of a non-null result without counting the devices first.
    GInput* in = GetInputDriver();
    return in && in->GetNumDevices() > 0 ? in : nullptr;
}

}  // namespace input_internal

// ---------------------------------------------------------------------------------------------
// The clock and the process-wide manager

int GetInputClock() { return s_inputClock; }

void SetInputClockSource(uint64_t (*milliseconds)())
{
    // The clock is sampled again at once; otherwise the next Update would take the difference
    // between two unrelated clocks as elapsed time.
    s_clockSource = milliseconds;
    s_inputClock = SampleClock();
}

// The client's setting wins when it is installed; the global is only the fallback.
int InputUseGamepadInUI()
{
    return g_inputSettings.useGamepadInUI ? *g_inputSettings.useGamepadInUI : g_useGamepadInUI;
}

InputManager* GetInputManager() { return s_input; }
void SetInputManager(InputManager* input) { s_input = input; }

// ---------------------------------------------------------------------------------------------
// InputEvent

InputEvent::InputEvent(const char* name_, int index_, const char* display)
    : BaseEvent(name_), index(index_), displayText(display ? ZRstrdup(display) : nullptr)
{
    kind = kEventInput;
}

InputEvent::~InputEvent() { ZRfree(displayText); }

void InputEvent::Execute(int state, const CommandWords& words)
{
    const int now = s_inputClock;
    // Only the change from 0 to pressed starts the timing, so repeated press events do not restart
    // the ramp of GetCommandValue. A release and a new press at the same clock reading count as
    // one hold: pressed at 100, released and pressed again at 300, pressTime stays 100.
    if (state == kInputPressed && value == 0) {
        if (releaseTime != now) pressTime = now;
    } else if (state == 0 && value != 0) {
        releaseTime = now;
    }
    value = state;
    // A word given with the command replaces the state, though the timing above still follows the
    // state. "2500" becomes 1000, and text that is no number becomes 0.
    if (!words.empty()) value = std::clamp(std::atoi(words[0].c_str()), -1000, 1000);
}

// ---------------------------------------------------------------------------------------------
// Construction

InputManager::InputManager() = default;

InputManager::~InputManager()
{
    // A manager that has already been replaced must not clear its successor.
    if (s_input == this) s_input = nullptr;
    // The input events stay in the global command list.
}

// The same object is filed twice: under its index for quick polling and in the global list for
// lookup by name. The index is not checked here, so it must lie below kInputCommandSlots.
void InputManager::AddInputCommand(const char* name, int index, const char* display)
{
    auto* e = new InputEvent(name, index, display);
    m_commands[index] = e;
    CommandProcessor::AddEvent(e);
}

void InputManager::Init()
{
    s_inputClock = SampleClock();
    s_input = this;
    std::fill(std::begin(m_commands), std::end(m_commands), nullptr);
    m_loading = 0;
    ZeroMouse();
    m_invert = 0;
    std::fill(std::begin(m_headFly), std::end(m_headFly), nullptr);
    // All buttons and hats start as up, so one already held at the first menu-mode read is
    // reported as a press.
    std::memset(&m_savedJoystick, 0, sizeof m_savedJoystick);
    std::fill(std::begin(m_axisSlots), std::end(m_axisSlots), nullptr);
    m_mouseLook = 0;
    m_sensorInput = 1;
    m_touchMode = 0;
    // The cached NONE command is looked up again at the next dispatch, since this call adds a new
    // NONE event below.
    m_noneLooked = false;
    LoadTouchSensitivityEnvelope();

    RegisterOnce("bind", BindFunc);
    RegisterOnce("print", PrintFunc);
    RegisterOnce("load", LoadFunc);
    RegisterOnce("+MLook", MLookOnFunc);
    RegisterOnce("-MLook", MLookOffFunc);
    RegisterOnce("MLookToggle", MLookToggleFunc);

    struct Row {
        int index;
        const char* name;
        const char* display;
    };
    // The leading '+' matters beyond the name: GetCommandValue keeps the value of such commands
    // after a read, while others up to index 38 are cleared by it.
    static const Row kCommands[] = {
        {InputCommand::kNone, "NONE", "NONE"},
        {InputCommand::kTurnLeft, "+TurnLeft", "Turn Left"},
        {InputCommand::kTurnRight, "+TurnRight", "Turn Right"},
        {InputCommand::kTurnUp, "+TurnUp", "Turn Up"},
        {InputCommand::kTurnDown, "+TurnDown", "Turn Down"},
        {InputCommand::kStrafeLeft, "+StrafeLeft", "Strafe Left"},
        {InputCommand::kStrafeRight, "+StrafeRight", "Strafe Right"},
        {InputCommand::kStrafeUp, "+StrafeUp", "Strafe Up"},
        {InputCommand::kStrafeDown, "+StrafeDown", "Strafe Down"},
        {InputCommand::kRotateCW, "+RotateCW", "Rotate CW"},
        {InputCommand::kRotateCCW, "+RotateCCW", "Rotate CCW"},
        {InputCommand::kAccelerate, "+Accelerate", "Accelerate"},
        {InputCommand::kDecelerate, "+Decelerate", "Decelerate"},
        {InputCommand::kTurbo, "+Turbo", "Turbo"},
        {InputCommand::kBrakes, "+Brakes", "Brakes"},
        {InputCommand::kShoot2, "+Shoot2", "Fire Primary Weapon"},
        {InputCommand::kShoot1, "+Shoot1", "Fire Missile"},
        {InputCommand::kShoot3, "+Shoot3", "Drop Mine"},
        {InputCommand::kViewToggle, "ViewToggle", "Toggle View"},
        {InputCommand::kCameraToggle, "CameraToggle", "Toggle Camera"},
        {InputCommand::kLookX, "+LookX", nullptr},
        {InputCommand::kLookY, "+LookY", nullptr},
        {InputCommand::kLookPress, "+LookPress", nullptr},
        {InputCommand::kDisplayShipPos, "DisplayShipPos", nullptr},
        {InputCommand::kTurn, "Turn", nullptr},
        {InputCommand::kPitch, "Pitch", nullptr},
        {InputCommand::kRoll, "Roll", nullptr},
        {InputCommand::kAccel, "Accel", nullptr},
        {InputCommand::kAccelTouch, "AccelTouch", nullptr},
        {InputCommand::kStrafeLR, "StrafeLR", nullptr},
        {InputCommand::kStrafeUD, "StrafeUD", nullptr},
        {InputCommand::kHeadFlightTurn, "HeadFlightTurn", nullptr},
        {InputCommand::kHeadFlightPitch, "HeadFlightPitch", nullptr},
        {InputCommand::kHeadFlightRoll, "HeadFlightRoll", nullptr},
    };
    for (const Row& r : kCommands) AddInputCommand(r.name, r.index, r.display);
}

// ---------------------------------------------------------------------------------------------
// Command state

InputEvent* InputManager::GetCommand(int index) const
{
    // An index out of range gives null, as does a slot that has no command.
    return index >= 0 && index < kInputCommandSlots ? m_commands[index] : nullptr;
}

// Reading can change the state: a command without '+' and with an index up to 38 is set to 0, so a
// second reader in the same frame gets 0. Poll such a command in one place.
int InputManager::GetCommandValue(int index)
{
    InputEvent* e = GetCommand(index);
    if (!e) return 0;
    const int value = e->value;
    if (e->name[0] != '+' && index <= 38) e->value = 0;
    // Eases a key in over half a second, so that a short tap has a small effect. Held for 250 ms
    // it gives 500, and from 500 ms on it gives 1000. At 0 ms it gives 2, because 0 would read as
    // not pressed. Other values, such as those of analog axes, pass unchanged.
    if (value == kInputPressed && g_inputSettings.doKeyRamp && *g_inputSettings.doKeyRamp) {
        const int d = s_inputClock - e->pressTime;
        if (d > 499) return 1000;
        if (d == 0) return 2;
        return 2 * d;
    }
    return value;
}

// Returns 1 only when a command was executed. A nonzero state runs the press command with that
// state, and 0 runs the release command; a code without a bind returns 0.
int InputManager::DispatchInput(uint32_t code, int state)
{
    BaseEvent* press = nullptr;
    BaseEvent* release = nullptr;
    // The accelerometer axes have a command slot instead of a bind record. No release command is
    // set for them, so a state of 0 runs nothing here.
    if (code == kInputAccelX || code == kInputAccelY || code == kInputAccelZ) {
        press = *AxisSlot(code);
    } else {
        BindRecord* r = FindBind(code);
        if (!r) return 0;
        press = r->press;
        release = r->release;
    }
    if (!m_noneLooked) {
        m_noneCommand = CommandProcessor::FindEvent("NONE");
        m_noneLooked = true;
    }
    // A code bound to NONE behaves as if it were unbound, so the dispatch answers 0 for it.
    if (press == m_noneCommand) press = nullptr;
    if (release == m_noneCommand) release = nullptr;
    if (state != 0 && press) {
        press->Execute(state, m_noWords);
        return 1;
    }
    if (state == 0 && release) {
        release->Execute(0, m_noWords);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// CmdTarget

int InputManager::OnKey(int key, int down, unsigned)
{
    // The key counts as handled even when nothing is bound to it, because DispatchInput's answer
    // is dropped.
    DispatchInput(kInputKeyboard | uint32_t(key), down ? kInputPressed : 0);
    return 1;
}

int InputManager::OnMouseButton(unsigned button, unsigned, float x, float y)
{
    // Bit 0 tells press from release, and the other bits name the button.
    const bool pressed = (button & 1) != 0;
    // A press resets the count of pending touches; a release takes one off, but never below zero.
    if (pressed)
        m_pendingTouches = 0;
    else if (m_pendingTouches > 0)
        m_pendingTouches--;
    if (m_touchMode && (button & 0x3ff00u)) {
        OnTouchButton(button, x, y);
        return 1;
    }
    // Bit 0 is masked out so that press and release find the same bind: 0x101 and 0x100 both look
    // up 0x100 with the mouse bit.
    DispatchInput(kInputMouse | (button & 0xfffeu), pressed ? kInputPressed : 0);
    return 1;
}

int InputManager::OnMouseMove(unsigned flags, float dx, float dy)
{
    if (IsTripleScreen()) dx += GamepadCursorUIWidth() / 3;
    if (m_touchMode) {
        OnTouchMove(flags, dx, dy);
        return 1;
    }
    const float h = GamepadCursorUIHeight();
    if (!(h > 0)) return 1;  // no window: no size to measure the movement by
    // Both axes are divided by the height, so equal movements count equally in x and y whatever
    // the window's shape. 54 units in a height of 1080 give 0.05.
    dx /= h;
    dy /= h;
    // With mouse look the movements add up until Update consumes them; without it the newest event
    // replaces the earlier one.
    if (m_mouseLook) {
        m_mouseDX += dx;
        m_mouseDY += dy;
    } else {
        m_mouseDX = dx;
        m_mouseDY = dy;
    }
    return 1;
}

CmdTarget* InputManager::SetFocus()
{
    CmdTarget* previous = CmdTarget::SetFocus();
    if (ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr) gl->CaptureMouse(1);
    SetCapture();
    // Movement gathered before the focus arrived must not turn the ship in the first frame.
    ZeroMouse();
    return previous;
}

void InputManager::OnLoseFocus()
{
    ReleaseCapture();
    if (ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr) gl->CaptureMouse(0);
    // Remembers what is held at the hand-over. ReadJoysticks compares against this state in the
    // menus, so a button still down from the flight is not reported there as a new press.
    if (GInput* in = Joysticks()) {
        JoystickState raw;
        in->ReadDevice(in->GetDevice(0), &m_savedJoystick, &raw);
    }
    ReleaseRegionsOnFocusLoss();
    // These slots and the head flight commands would otherwise keep their last deflection. Slots 0
    // and 1 get their zeros from the next Update that runs with input enabled.
    for (int i = 2; i < 5; i++) Run(m_axisSlots[i], 0, m_noWords);
    for (BaseEvent* e : m_headFly) Run(e, 0, m_noWords);
    if (lua_State* L = g_luaState) {
        lua_getglobal(L, "InputManagerOnLoseFocus");
        // lua_getglobal pushes a value even when the script defines no such function, and that
        // value has to be popped to keep the stack level.
        if (lua_isfunction(L, -1))
            LuaSafeCall(L, 0, 0);
        else
            lua_pop(L, 1);
    }
}

void InputManager::SetInputMode(bool game)
{
    // Asking for the mode that is already set does nothing, so the mouse is neither captured again
    // nor zeroed.
    if (game) {
        if (!HasFocus()) SetFocus();
    } else if (HasFocus()) {
        KillFocus();  // tells this manager OnLoseFocus, which also clears the capture
        ReleaseCapture();
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse look and options

void InputManager::ZeroMouse()
{
    m_mouseDX = m_filteredX = m_mouseDY = m_filteredY = 0;
    ZeroRegionSmoothing();
}

void InputManager::SetMouseLook(int on)
{
    // In VR mode the flag stays as it is, but the gathered movement is dropped all the same.
    if (!g_vrMode) m_mouseLook = on ? 1 : 0;
    ZeroMouse();
}

OptionTable* InputManager::GetMouseOptions()
{
    s_mouseRows[0].value = (m_invert & 1) ? 1 : 0;
    s_mouseRows[1].value = (m_invert & 2) ? 1 : 0;
    return &s_mouseTable;
}

void InputManager::SetMouseOptions(const OptionTable* t)
{
    if (!t || t->count < 2) return;
    // Only bits 0 and 1 are replaced, as the accelerometer's bits share the field. With m_invert
    // 5, X normal and Y inverted give 6: bit 2 survives.
    m_invert = (m_invert & ~3u) | (t->rows[0].value ? 1u : 0u) | (t->rows[1].value ? 2u : 0u);
}

OptionTable* InputManager::GetAccelerometerOptions()
{
    s_accelRows[0].value = (m_invert & 4) ? 1 : 0;
    s_accelRows[1].value = (m_invert & 8) ? 1 : 0;
    s_accelRows[2].value = (m_invert & 16) ? 1 : 0;
    s_accelRows[3].value = m_accelCenterPreset;
    return &s_accelTable;
}

void InputManager::SetAccelerometerOptions(const OptionTable* t)
{
    if (!t || t->count < 4) return;
    // 28 covers the bits 4, 8 and 16, so the mouse inversions are kept. The fourth row is no flag
    // but the index of the chosen orientation, and is stored separately.
    m_invert = (m_invert & ~28u) | (t->rows[0].value ? 4u : 0u) | (t->rows[1].value ? 8u : 0u) |
               (t->rows[2].value ? 16u : 0u);
    m_accelCenterPreset = t->rows[3].value;
}

void InputManager::SetSensorInputEnabled(int on)
{
    // Only the change from on to off sends the zeros, which keeps the last tilt from steering on
    // after the sensor is silenced.
    if (!on && m_sensorInput)
        for (int i = 2; i < 5; i++) Run(m_axisSlots[i], 0, m_noWords);
    m_sensorInput = on ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Head fly

void InputManager::SetHeadMouseLookMode(int mode)
{
    if (g_vrMode) m_headMouseLook = mode;
}

// The slots hold pitch, turn and roll in this order, and UpdateHeadFly relies on it. Switching off
// sends each command a 0 before its pointer is dropped, since afterwards nothing here could reach
// it.
void InputManager::EnableHeadFlyMode(int on)
{
    if (on) {
        m_headFly[0] = CommandProcessor::FindEvent("HeadFlightPitch");
        m_headFly[1] = CommandProcessor::FindEvent("HeadFlightTurn");
        m_headFly[2] = CommandProcessor::FindEvent("HeadFlightRoll");
        return;
    }
    for (BaseEvent*& e : m_headFly) {
        Run(e, 0, m_noWords);
        e = nullptr;
    }
}

void InputManager::SetHeadFlySensitivity(float x, float y, float z)
{
    m_headFlySensitivity[0] = x;
    m_headFlySensitivity[1] = y;
    m_headFlySensitivity[2] = z;
    IniSaveBatch iniBatch;
    ZRIniFuncs* ini = GetIniFuncs();
    // Stored as whole hundredths: 1.25 is written as 125, and finer steps are lost in the file
    // though not in memory.
    ini->SetInt("HeadFly", "sensitivityX", ClampedInt32(x * 100.0f), kConfigFile);
    ini->SetInt("HeadFly", "sensitivityY", ClampedInt32(y * 100.0f), kConfigFile);
    ini->SetInt("HeadFly", "sensitivityZ", ClampedInt32(z * 100.0f), kConfigFile);
}

void InputManager::GetHeadFlySensitivity(float* x, float* y, float* z) const
{
    if (x) *x = m_headFlySensitivity[0];
    if (y) *y = m_headFlySensitivity[1];
    if (z) *z = m_headFlySensitivity[2];
}

void InputManager::SetHeadFlyDeadzone(float x, float y, float z)
{
    m_headFlyDeadzone[0] = x;
    m_headFlyDeadzone[1] = y;
    m_headFlyDeadzone[2] = z;
    IniSaveBatch iniBatch;
    ZRIniFuncs* ini = GetIniFuncs();
    // Stored as whole thousandths, so 0.05 is written as 50, unlike the sensitivities with their
    // hundredths.
    ini->SetInt("HeadFly", "deadzoneX", ClampedInt32(x * 1000.0f), kConfigFile);
    ini->SetInt("HeadFly", "deadzoneZ", ClampedInt32(z * 1000.0f), kConfigFile);
}

void InputManager::GetHeadFlyDeadzone(float* x, float* y, float* z) const
{
    if (x) *x = m_headFlyDeadzone[0];
    if (y) *y = m_headFlyDeadzone[1];
    if (z) *z = m_headFlyDeadzone[2];
}

void InputManager::SuspendHeadFly(int on)
{
    // The command pointers stay, so head flight can resume without another lookup; the zeros stop
    // the turning in the meantime.
    m_headFlySuspended = on ? 1 : 0;
    if (on)
        for (BaseEvent* e : m_headFly) Run(e, 0, m_noWords);
}

void InputManager::UpdateHeadFly(const float gaze[3], const float headAxis[3])
{
    if (!HasFocus() || !IsHeadFlyModeEnabled() || m_headFlySuspended) return;
    float t = 0, p = 0, unused = 0, r = 0;
    // Turn and pitch share one radial deadzone, so a diagonal gaze is measured by its distance
    // from the centre. Roll goes through the same function with its other axis at 0.
    ApplyRadialDeadzone(t, p, gaze[0], gaze[1], m_headFlyDeadzone[0]);
    ApplyRadialDeadzone(unused, r, 0.0f, headAxis[1], m_headFlyDeadzone[2]);
    // The sensitivity goes with the command slot, not the gaze axis: the first one scales pitch,
    // which comes from gaze[1]. A pitch of 0.25 at sensitivity 1 gives 500.
    Run(m_headFly[0], int(p * 2000.0f * m_headFlySensitivity[0]), m_noWords);
    Run(m_headFly[1], int(t * 2000.0f * m_headFlySensitivity[1]), m_noWords);
    Run(m_headFly[2], int(r * 2000.0f * m_headFlySensitivity[2]), m_noWords);
}

// ---------------------------------------------------------------------------------------------
// The frame's update

void InputManager::Update(float dt)
{
    m_lastDt = dt;
    GInput* in = GetInputDriver();
    // Done before the test for disabled input, so plugging and unplugging are noticed even then.
    if (in && in->DevicesChanged()) {
        const int before = in->GetNumDevices();
        {
            // The configuration must be saved before Shutdown, while the old devices are still
            // known, and the inner block ends the batch before Init. Swapping one device for
            // another leaves the count equal and raises neither event.
            IniSaveBatch iniBatch;  // the profiles and the calibration in one write
            SaveJoystickConfig(kConfigFile);
            in->Shutdown();
        }
        in->Init();
        LoadJoystickProfiles(kConfigFile);
        const int after = in->GetNumDevices();
        if (after > before) ProcessEvent("JOYSTICK_DETECTED");
        if (after < before) ProcessEvent("JOYSTICK_LOST");
    }
    if (!m_inputEnabled) return;

    const int now = SampleClock();
    const int elapsed = now - s_inputClock;
    s_inputClock = now;

    if (HasFocus()) {
        float tx = m_mouseDX * m_mouseSensitivity;
        float ty = m_mouseDY * m_mouseSensitivity;
        if (m_invert & 1) tx = -tx;
        if (m_invert & 2) ty = -ty;
        // The share of the way to the target covered in this frame, adapted to the frame's length:
        // 0 ms gives 0, 50 ms gives about 0.68, and even a very long frame stays below 0.9.
        const double k = 1.0 - std::pow(double(0.1f), double(elapsed) / (50.0 + double(elapsed)));
        // Lets the fading movement end at exactly zero instead of shrinking through ever smaller
        // numbers.
        if (std::fabs(m_filteredX) < 1e-10f) m_filteredX = 0;
        if (std::fabs(m_filteredY) < 1e-10f) m_filteredY = 0;
        m_filteredX = float(m_filteredX + (tx - m_filteredX) * k);
        m_filteredY = float(m_filteredY + (ty - m_filteredY) * k);
        Run(m_axisSlots[0], int(m_filteredX * 2000.0f), m_noWords);
        Run(m_axisSlots[1], int(m_filteredY * 2000.0f), m_noWords);
        m_mouseAxesActive = 1;
    } else if (m_mouseAxesActive) {
        Run(m_axisSlots[0], 0, m_noWords);
        Run(m_axisSlots[1], 0, m_noWords);
        m_mouseAxesActive = 0;
    }
    // Cleared with or without the focus, so each movement counts in one update only.
    m_mouseDX = m_mouseDY = 0;

    UpdateTouchRegions(float(elapsed));
    ReadJoysticks();
}

void InputManager::ReadJoysticks()
{
    GInput* in = Joysticks();
    if (!in) return;
    // Game mode applies when the gamepad is not used in the interface, or when this manager has
    // the focus and the gamepad cursor is inactive. In that mode only chords are fed from here;
    // otherwise changes are sent on as key events.
    const bool gameMode = InputUseGamepadInUI() == 0 || (HasFocus() && !g_gamepadCursor.active);
    const int count = in->GetNumDevices();
    if (gameMode) {
        for (int i = 0; i < count; i++) {
            JoystickDevice* d = in->GetDevice(i);
            JoystickState state;
            // The read stands before the index test, so the other devices are read too, although
            // only device 0 supplies chords.
            if (!in->ReadDevice(d, &state, nullptr) || i != 0) continue;
            for (int b = 0; b < d->numButtons; b++) {
                const int key = in->GetButtonKey(d, b);
                if (key == 0xf60 || key == 0xf61 || key == 0xf63 || key == 0xf64)
                    UpdateGamepadChords(key | 0x1000, state.buttons[b] != 0);
            }
        }
        return;
    }
    JoystickDevice* d0 = in->GetDevice(0);
    JoystickState fresh, raw;
    // The new state is saved only after a successful read, so a failed one does not look as if all
    // buttons had been let go.
    if (in->ReadDevice(d0, &fresh, &raw)) {
        if (d0->numHats > 0) {
            static const struct {
                int bit;
                int key;
            } kHatKeys[4] = {{kHatUp, 0x1f13}, {kHatRight, 0x1f16}, {kHatDown, 0x1f14}, {kHatLeft, 0x1f15}};
            for (const auto& h : kHatKeys)
                if ((fresh.hats[0] ^ m_savedJoystick.hats[0]) & h.bit)
                    HandleKeyInput(h.key, (fresh.hats[0] & h.bit) ? 1 : 0, 0);
        }
        for (int b = 0; b < kJoystickMaxButtons && b < d0->numButtons; b++) {
            // Compared as pressed or not, so two different nonzero values do not count as a
            // change.
            if ((fresh.buttons[b] != 0) == (m_savedJoystick.buttons[b] != 0)) continue;
            const int key = in->GetButtonKey(d0, b);
            if (!key) continue;
            // Key 27 is passed on unchanged; the others get the 0x1000 bit, as the chord keys do
            // above.
            HandleKeyInput(key == 27 ? 27 : key | 0x1000, fresh.buttons[b] ? 1 : 0, 0);
        }
        m_savedJoystick = fresh;
    }
    // The remaining devices are still read each frame, with their states discarded.
    for (int i = 1; i < count; i++) in->ReadDevice(in->GetDevice(i), nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// The desired speed

namespace {
using namespace InputCommand;
}  // namespace

void UpdateDesiredSpeed()
{
    const InputClientHooks& h = g_inputClientHooks;
    InputManager* m = GetInputManager();
    if (!m || !h.controlledShipInWorld || !h.controlledShipInWorld()) return;
    // The command is polled first, so a toggle is used up even in VR mode and does not fire later.
    if (m->GetCommandValue(kViewToggle) != 0 && !g_vrMode && h.cycleCameraMode) h.cycleCameraMode();
    m->GetCommandValue(kCameraToggle);  // read, and so cleared, with no other effect
    if (!g_inputSettings.flymodeflag || *g_inputSettings.flymodeflag == 0) return;
    if (h.cameraHold && h.cameraHold()) return;

    const float dt = h.frameSeconds ? h.frameSeconds() : 0.0f;
    // Both are read before the decision, so they are cleared even when a key decides the
    // direction.
    const int accel = m->GetCommandValue(kAccel);
    const int touch = m->GetCommandValue(kAccelTouch);
    float step;
    // Speeding up is tested first and wins when both directions are held. Half a unit per second
    // takes the speed from 0 to 1 in two seconds: a frame of 0.02 s adds 0.01.
    if (m->GetCommandValue(kAccelerate) != 0 || accel > 0 || touch > 0)
        step = 0.5f * dt;
    else if (m->GetCommandValue(kDecelerate) != 0 || accel < 0 || touch < 0)
        step = -0.5f * dt;
    else
        return;
    const float before = g_desiredSpeed;
    const float after = before + step;
    // NaN is tested apart, because std::clamp would let it through.
    g_desiredSpeed = std::isnan(after) ? 0.0f : std::clamp(after, 0.0f, 1.0f);
    // Set even when the speed is already at its limit, since the player did act; the event below
    // is raised only for a real change.
    m->m_playerMoved = 1;
    if (g_desiredSpeed != before) ProcessEvent("DESIRED_SPEED_CHANGED");
}

