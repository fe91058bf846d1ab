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

InputSettingRefs g_inputSettings;
float g_desiredSpeed = 0;

namespace {

InputManager* s_input = nullptr;
int s_inputClock = 0;
uint64_t (*s_clockSource)() = nullptr;

const char kUserFile[] = "whxm.cfg";
const char kMasterFile[] = "dat/whxm.cfg.master";
const char kConfigFile[] = "config.ini";
const char kProfileFile[] = "dat/joyprofiles.ini";

int SampleClock()
{
    return int(s_clockSource ? s_clockSource() : GetMilliseconds());
}

bool IsJoystickCode(uint32_t code) { return (code & 0xF0000000u) == kInputJoystick; }
bool IsKeyboardCode(uint32_t code) { return (code & 0xF0000000u) == kInputKeyboard; }

// The release twin of a press command: for "+name" the "-name" command when it exists,
// else the press itself; none for other names.
BaseEvent* ReleaseFor(const char* text, BaseEvent* press)
{
    if (!press || !text || text[0] != '+') return nullptr;
    std::string twin = text;
    twin[0] = '-';
    BaseEvent* release = CommandProcessor::FindEvent(twin.c_str());
    return release ? release : press;
}

void Run(BaseEvent* command, int state, const CommandWords& words)
{
    if (command) command->Execute(state, words);
}

bool SameName(const BaseEvent* command, const char* name)
{
    return command && name && strcasecmp(command->name, name) == 0;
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
    if (words.empty()) {
        LogPrintf("Usage: load [script.txt] <script2.txt> ...\n");
        return;
    }
    if (!g_commandProcessor) return;
    for (const std::string& w : words) g_commandProcessor->LoadCommands(w.c_str());
}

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

void RegisterOnce(const char* name, CommandCallback callback)
{
    BaseEvent* e = CommandProcessor::FindEvent(name);
    if (e && e->kind == kEventFunction && static_cast<CommandFunc*>(e)->callback == callback) return;
    CommandProcessor::AddEvent(new CommandFunc(name, callback, nullptr));
}

// One bind line; false when it cannot be written as a single command word.
bool FormatBindLine(std::string& out, const char* keyName, uint32_t code, const char* command)
{
    char head[64];
    if (!keyName && IsKeyboardCode(code)) {
        const char c = char(code & 0xff);
        std::snprintf(head, sizeof head, c == '"' ? "bind '%c' " : "bind \"%c\" ", c);
    } else {
        std::snprintf(head, sizeof head, "bind %s ", keyName ? keyName : InputManager::GetNameForInputCode(code));
    }
    // The command is one word: bare when it is a plain word, else quoted.
    std::string value = command ? command : "";
    bool plain = !value.empty() && value[0] != '"' && value[0] != '\'';
    for (char c : value)
        if (c == ' ' || c == '\t' || c == ';' || c == '\r' || c == '\n' || c == '\v' || c == '\f') plain = false;
    std::string line = head;
    if (plain) {
        line += value;
    } else {
        const char q = ChooseSaveQuote(value.c_str());
        if (!q || value.find_first_of("\r\n") != std::string::npos) return false;
        line += q;
        line += value;
        line += q;
    }
    if (line.size() > size_t(kCommandLineMax)) return false;
    out = line + "\n";
    return true;
}

const char* const kNormalInverted[] = {"normal", "inverted", nullptr};
const char* const kOrientations[] = {"Flat (0 degrees)", "30 degrees", "45 degrees", "60 degrees",
                                     "Upright (90 degrees)", "Custom", nullptr};
OptionRow s_mouseRows[2] = {{"X Axis", kNormalInverted, 0}, {"Y Axis", kNormalInverted, 0}};
OptionTable s_mouseTable = {s_mouseRows, 2};
OptionRow s_accelRows[4] = {{"X Axis", kNormalInverted, 0},
                            {"Y Axis", kNormalInverted, 0},
                            {"Z Axis", kNormalInverted, 0},
                            {"Default Orientation", kOrientations, 0}};
OptionTable s_accelTable = {s_accelRows, 4};

const float kCenterAngles[6] = {0.0f, -0.5235984f, -0.7853975f, -1.0471967f, -1.570795f, 0.0f};

// The joystick driver when it has devices, else null.
GInput* Joysticks()
{
    GInput* in = GetInputDriver();
    return in && in->GetNumDevices() > 0 ? in : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The clock and the process-wide manager

int GetInputClock() { return s_inputClock; }

void SetInputClockSource(uint64_t (*milliseconds)())
{
    s_clockSource = milliseconds;
    s_inputClock = SampleClock();
}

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
    if (state == kInputPressed && value == 0) {
        if (releaseTime != now) pressTime = now;
    } else if (state == 0 && value != 0) {
        releaseTime = now;
    }
    value = state;
    if (!words.empty()) value = std::clamp(std::atoi(words[0].c_str()), -1000, 1000);
}

// ---------------------------------------------------------------------------------------------
// Construction

InputManager::InputManager() = default;

InputManager::~InputManager()
{
    if (s_input == this) s_input = nullptr;
    // The input events stay in the global command list.
}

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
    std::memset(&m_savedJoystick, 0, sizeof m_savedJoystick);
    std::fill(std::begin(m_axisSlots), std::end(m_axisSlots), nullptr);
    m_mouseLook = 0;
    m_sensorInput = 1;
    m_touchMode = 0;
    m_noneLooked = false;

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
    static const Row kCommands[] = {
        {0, "NONE", "NONE"},
        {1, "+TurnLeft", "Turn Left"},
        {2, "+TurnRight", "Turn Right"},
        {3, "+TurnUp", "Turn Up"},
        {4, "+TurnDown", "Turn Down"},
        {17, "+StrafeLeft", "Strafe Left"},
        {18, "+StrafeRight", "Strafe Right"},
        {19, "+StrafeUp", "Strafe Up"},
        {20, "+StrafeDown", "Strafe Down"},
        {5, "+RotateCW", "Rotate CW"},
        {6, "+RotateCCW", "Rotate CCW"},
        {7, "+Accelerate", "Accelerate"},
        {8, "+Decelerate", "Decelerate"},
        {9, "+Turbo", "Turbo"},
        {10, "+Brakes", "Brakes"},
        {12, "+Shoot2", "Fire Primary Weapon"},
        {11, "+Shoot1", "Fire Missile"},
        {13, "+Shoot3", "Drop Mine"},
        {15, "ViewToggle", "Toggle View"},
        {14, "CameraToggle", "Toggle Camera"},
        {36, "+LookX", nullptr},
        {37, "+LookY", nullptr},
        {46, "+LookPress", nullptr},
        {38, "DisplayShipPos", nullptr},
        {40, "Turn", nullptr},
        {41, "Pitch", nullptr},
        {42, "Roll", nullptr},
        {43, "Accel", nullptr},
        {47, "AccelTouch", nullptr},
        {44, "StrafeLR", nullptr},
        {45, "StrafeUD", nullptr},
        {48, "HeadFlightTurn", nullptr},
        {49, "HeadFlightPitch", nullptr},
        {50, "HeadFlightRoll", nullptr},
    };
    for (const Row& r : kCommands) AddInputCommand(r.name, r.index, r.display);
}

// ---------------------------------------------------------------------------------------------
// Command state

InputEvent* InputManager::GetCommand(int index) const
{
    return index >= 0 && index < kInputCommandSlots ? m_commands[index] : nullptr;
}

int InputManager::GetCommandValue(int index)
{
    InputEvent* e = GetCommand(index);
    if (!e) return 0;
    const int value = e->value;
    if (e->name[0] != '+' && index <= 38) e->value = 0;
    if (value == kInputPressed && g_inputSettings.doKeyRamp && *g_inputSettings.doKeyRamp) {
        const int d = s_inputClock - e->pressTime;
        if (d > 499) return 1000;
        if (d == 0) return 2;
        return 2 * d;
    }
    return value;
}

int InputManager::DispatchInput(uint32_t code, int state)
{
    BaseEvent* press = nullptr;
    BaseEvent* release = nullptr;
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
    DispatchInput(kInputKeyboard | uint32_t(key), down ? kInputPressed : 0);
    return 1;
}

int InputManager::OnMouseButton(unsigned button, unsigned, float, float)
{
    const bool pressed = (button & 1) != 0;
    if (pressed)
        m_pendingTouches = 0;
    else if (m_pendingTouches > 0)
        m_pendingTouches--;
    // Touches go to the touch regions, which this build does not have.
    if (m_touchMode && (button & 0x3ff00u)) return 1;
    DispatchInput(kInputMouse | (button & 0xfffeu), pressed ? kInputPressed : 0);
    return 1;
}

int InputManager::OnMouseMove(unsigned, float dx, float dy)
{
    if (IsTripleScreen()) dx += GamepadCursorUIWidth() / 3;
    if (m_touchMode) return 1;
    const float h = GamepadCursorUIHeight();
    if (!(h > 0)) return 1;  // no window: no size to measure the movement by
    dx /= h;
    dy /= h;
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
    ZeroMouse();
    return previous;
}

void InputManager::OnLoseFocus()
{
    ReleaseCapture();
    if (ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr) gl->CaptureMouse(0);
    if (GInput* in = Joysticks()) {
        JoystickState raw;
        in->ReadDevice(in->GetDevice(0), &m_savedJoystick, &raw);
    }
    for (int i = 2; i < 5; i++) Run(m_axisSlots[i], 0, m_noWords);
    for (BaseEvent* e : m_headFly) Run(e, 0, m_noWords);
    if (lua_State* L = g_luaState) {
        lua_getglobal(L, "InputManagerOnLoseFocus");
        if (lua_isfunction(L, -1))
            LuaSafeCall(L, 0, 0);
        else
            lua_pop(L, 1);
    }
}

void InputManager::SetInputMode(bool game)
{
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
}

void InputManager::SetMouseLook(int on)
{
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
    m_invert = (m_invert & ~28u) | (t->rows[0].value ? 4u : 0u) | (t->rows[1].value ? 8u : 0u) |
               (t->rows[2].value ? 16u : 0u);
    m_accelCenterPreset = t->rows[3].value;
}

void InputManager::SetSensorInputEnabled(int on)
{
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
    ZRIniFuncs* ini = GetIniFuncs();
    ini->SetInt("HeadFly", "sensitivityX", int(x * 100.0f), kConfigFile);
    ini->SetInt("HeadFly", "sensitivityY", int(y * 100.0f), kConfigFile);
    ini->SetInt("HeadFly", "sensitivityZ", int(z * 100.0f), kConfigFile);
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
    ZRIniFuncs* ini = GetIniFuncs();
    ini->SetInt("HeadFly", "deadzoneX", int(x * 1000.0f), kConfigFile);
    ini->SetInt("HeadFly", "deadzoneZ", int(z * 1000.0f), kConfigFile);
}

void InputManager::GetHeadFlyDeadzone(float* x, float* y, float* z) const
{
    if (x) *x = m_headFlyDeadzone[0];
    if (y) *y = m_headFlyDeadzone[1];
    if (z) *z = m_headFlyDeadzone[2];
}

void InputManager::SuspendHeadFly(int on)
{
    m_headFlySuspended = on ? 1 : 0;
    if (on)
        for (BaseEvent* e : m_headFly) Run(e, 0, m_noWords);
}

void InputManager::UpdateHeadFly(const float gaze[3], const float headAxis[3])
{
    if (!HasFocus() || !IsHeadFlyModeEnabled() || m_headFlySuspended) return;
    float t = 0, p = 0, unused = 0, r = 0;
    ApplyRadialDeadzone(t, p, gaze[0], gaze[1], m_headFlyDeadzone[0]);
    ApplyRadialDeadzone(unused, r, 0.0f, headAxis[1], m_headFlyDeadzone[2]);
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
    if (in && in->DevicesChanged()) {
        const int before = in->GetNumDevices();
        SaveJoystickConfig(kConfigFile);
        in->Shutdown();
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
        const double k = 1.0 - std::pow(double(0.1f), double(elapsed) / (50.0 + double(elapsed)));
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
    m_mouseDX = m_mouseDY = 0;

    ReadJoysticks();
}

void InputManager::ReadJoysticks()
{
    GInput* in = Joysticks();
    if (!in) return;
    const bool gameMode = InputUseGamepadInUI() == 0 || (HasFocus() && !g_gamepadCursor.active);
    const int count = in->GetNumDevices();
    if (gameMode) {
        for (int i = 0; i < count; i++) {
            JoystickDevice* d = in->GetDevice(i);
            JoystickState state;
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
            if ((fresh.buttons[b] != 0) == (m_savedJoystick.buttons[b] != 0)) continue;
            const int key = in->GetButtonKey(d0, b);
            if (!key) continue;
            HandleKeyInput(key == 27 ? 27 : key | 0x1000, fresh.buttons[b] ? 1 : 0, 0);
        }
        m_savedJoystick = fresh;
    }
    for (int i = 1; i < count; i++) in->ReadDevice(in->GetDevice(i), nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Names

uint32_t InputManager::GetInputCodeByName(const char* name)
{
    if (!name) return 0;
    if (std::strlen(name) < 2) return kInputKeyboard | uint8_t(name[0]);
    if (std::strncmp(name, "JOY", 3) == 0) return ParseJoystickInputName(name);
    const KeyName* k = FindKeyByName(name);
    return k ? k->code : 0;
}

uint32_t InputManager::ParseJoystickInputName(const char* name)
{
    if (!name || std::strncmp(name, "JOY", 3) != 0) return 0;
    const char* p = name + 3;
    unsigned device = 0;
    int digits = 0;
    while (digits < 31 && *p >= '0' && *p <= '9') {
        // Only devices 0-15 fit the code; larger numbers are remembered as "too large".
        if (device <= 15) device = device * 10 + unsigned(*p - '0');
        ++p;
        ++digits;
    }
    if (device > 15 || !*p) return 0;
    const JoystickName* table = JoystickNameTable();
    for (int i = 0; i < kJoystickNameCount; i++)
        if (std::strcmp(table[i].name + 3, p) == 0) return kInputJoystick | device << 12 | table[i].item;
    return 0;
}

const char* InputManager::GetNameForInputCode(uint32_t code)
{
    static char buffer[64];
    if (IsJoystickCode(code)) {
        const unsigned device = (code >> 12) & 0xf;
        const unsigned item = code & 0xfff;
        const unsigned low = item & 0xff;
        char rest[32];
        static const char* const kAxis[8] = {"X", "Y", "Z", "RX", "RY", "RZ", "RU", "RV"};
        static const char* const kDirs[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
        if (item < 32)
            std::snprintf(rest, sizeof rest, "BUTTON%u", item);
        else if (item >= 100 && item <= 107)
            std::snprintf(rest, sizeof rest, "%s", kAxis[item - 100]);
        else if (item >= 112 && item <= 121)
            std::snprintf(rest, sizeof rest, "AXIS%c", char('A' + (item - 112)));
        else if (low >= 108 && low <= 111)
            std::snprintf(rest, sizeof rest, "POV%u%s", item >> 8, kDirs[low - 108]);
        else
            std::snprintf(rest, sizeof rest, "???");
        std::snprintf(buffer, sizeof buffer, "JOY%u%s", device, rest);
        return buffer;
    }
    if (const KeyName* k = FindKeyByCode(code)) return k->name;
    buffer[0] = char(code & 0xff);
    buffer[1] = 0;
    return buffer;
}

const char* InputManager::GetBindName(const BindName* name)
{
    static char one[2];
    if (!name) return "(none)";
    if (name->keyName) return name->keyName;
    if (IsKeyboardCode(name->code)) {
        one[0] = char(name->code & 0xff);
        one[1] = 0;
        return one;
    }
    return GetNameForInputCode(name->code);
}

// ---------------------------------------------------------------------------------------------
// Bindings

BaseEvent** InputManager::AxisSlot(uint32_t code)
{
    switch (code) {
    case kInputMouseX: return &m_axisSlots[0];
    case kInputMouseY: return &m_axisSlots[1];
    case kInputAccelX: return &m_axisSlots[2];
    case kInputAccelY: return &m_axisSlots[3];
    case kInputAccelZ: return &m_axisSlots[4];
    default: return nullptr;
    }
}

void InputManager::BindQuery(BaseEvent* bound)
{
    LogPrintf("That key is currently bound to '%s'\n", bound ? bound->name : "nothing");
}

void InputManager::AddPending(uint32_t code, const char* text)
{
    LogPrintf("bind: no such command '%s'\n", text);
    if (m_loading) m_pending.push_back({code, text});
}

int InputManager::Bind(uint32_t code, const char* command)
{
    if (IsJoystickCode(code)) return BindJoystickInput(code, command);
    if (BaseEvent** slot = AxisSlot(code)) {
        if (!command) {
            BindQuery(*slot);
        } else if (!*command) {
            *slot = nullptr;
        } else {
            *slot = CommandProcessor::FindEvent(command);
            if (!*slot) AddPending(code, command);
        }
        return 1;
    }
    if (!command) {
        BindRecord* r = FindBind(code);
        BindQuery(r ? r->press : nullptr);
        return 1;
    }
    if (!*command) {
        Unbind(code);
        return 1;
    }
    BaseEvent* press = CommandProcessor::FindEvent(command);
    if (!press) {
        AddPending(code, command);
        Unbind(code);
        return 1;
    }
    BindRecord* r = FindBind(code);
    if (!r) {
        m_binds.emplace_back();
        r = &m_binds.back();
    }
    r->press = press;
    r->release = ReleaseFor(command, press);
    const KeyName* k = FindKeyByCode(code);
    r->name = {k ? k->name : nullptr, code};
    return 1;
}

int InputManager::BindJoystickInput(uint32_t code, const char* command)
{
    GInput* in = Joysticks();
    if (!in) return 1;
    JoystickDevice* d = in->GetDevice(int((code >> 12) & 0xf));
    if (!d) return 0;
    const unsigned item = code & 0xfff;
    const unsigned low = item & 0xff;
    if (low >= 108 && low <= 111) {
        const unsigned hatIndex = item >> 8;
        if (int(hatIndex) >= d->numHats) return 0;
        JoystickHat* hat = d->hats[hatIndex];
        const int dir = int(low - 108);
        if (!command) {
            BindQuery(hat->press[dir]);
            return 1;
        }
        Run(hat->press[dir], 0, m_noWords);
        Run(hat->release[dir], 0, m_noWords);
        hat->press[dir] = hat->release[dir] = nullptr;
        if (*command) {
            hat->press[dir] = CommandProcessor::FindEvent(command);
            if (!hat->press[dir])
                AddPending(code, command);
            else
                hat->release[dir] = ReleaseFor(command, hat->press[dir]);
        }
        return 1;
    }
    const int axisId = JoystickAxisIdForItem(item);
    if (axisId >= 0) {
        PlatformAxisInfo* axis = nullptr;
        for (int i = 0; i < d->numAxes; i++)
            if (d->axes[i]->axisId == axisId) axis = d->axes[i];
        if (!axis) return 0;
        const int64_t position = axis->lastReported;
        axis->lastReported += 1;  // the next poll reports the position again
        if (!command) {
            BindQuery(axis->command);
            return 1;
        }
        Run(axis->command, 0, m_noWords);
        if (!*command) {
            axis->command = nullptr;
        } else if (BaseEvent* found = CommandProcessor::FindEvent(command)) {
            axis->command = found;
            found->Execute(int(position), m_noWords);
        } else {
            AddPending(code, command);
        }
        return 1;
    }
    if (item >= 100 || int(item) >= d->numButtons) return 0;
    JoystickButton& b = d->buttons[item];
    if (!command) {
        BindQuery(b.press);
        return 1;
    }
    Run(b.press, 0, m_noWords);
    Run(b.release, 0, m_noWords);
    if (!*command) {
        b.press = b.release = nullptr;
    } else if (BaseEvent* found = CommandProcessor::FindEvent(command)) {
        b.press = found;
        b.release = ReleaseFor(command, found);
    } else {
        AddPending(code, command);
    }
    return 1;
}

void InputManager::Unbind(uint32_t code)
{
    if (IsJoystickCode(code)) {
        GInput* in = Joysticks();
        JoystickDevice* d = in ? in->GetDevice(int((code >> 12) & 0xf)) : nullptr;
        if (!d) return;
        const unsigned item = code & 0xfff;
        const unsigned low = item & 0xff;
        if (low >= 108 && low <= 111) {
            if (int(item >> 8) < d->numHats) {
                JoystickHat* hat = d->hats[item >> 8];
                hat->press[low - 108] = hat->release[low - 108] = nullptr;
            }
        } else if (int id = JoystickAxisIdForItem(item); id >= 0) {
            for (int i = 0; i < d->numAxes; i++)
                if (d->axes[i]->axisId == id) d->axes[i]->command = nullptr;
        } else if (int(item) < d->numButtons) {
            d->buttons[item].press = d->buttons[item].release = nullptr;
        }
        return;
    }
    if (BaseEvent** slot = AxisSlot(code)) {
        *slot = nullptr;
        return;
    }
    for (auto it = m_binds.begin(); it != m_binds.end(); ++it)
        if (it->name.code == code) {
            m_binds.erase(it);
            return;
        }
}

void InputManager::UnbindCommand(const char* name)
{
    if (!name) return;
    m_binds.remove_if([&](const BindRecord& r) { return SameName(r.press, name); });
    for (BaseEvent*& slot : m_axisSlots)
        if (SameName(slot, name)) slot = nullptr;
    GInput* in = Joysticks();
    for (int i = 0; in && i < in->GetNumDevices(); i++) {
        JoystickDevice* d = in->GetDevice(i);
        for (int a = 0; a < d->numAxes; a++)
            if (SameName(d->axes[a]->command, name)) d->axes[a]->command = nullptr;
        for (int h = 0; h < d->numHats; h++)
            for (int dir = 0; dir < 4; dir++)
                if (SameName(d->hats[h]->press[dir], name)) d->hats[h]->press[dir] = d->hats[h]->release[dir] = nullptr;
        for (int b = 0; b < d->numButtons; b++)
            if (SameName(d->buttons[b].press, name)) d->buttons[b].press = d->buttons[b].release = nullptr;
    }
}

BindRecord* InputManager::FindBind(uint32_t code)
{
    if (code == kInputAccelX || code == kInputAccelY || code == kInputAccelZ) {
        m_scratch.press = *AxisSlot(code);
        m_scratch.release = nullptr;
        m_scratch.name = {code == kInputAccelX ? "ACCELX" : code == kInputAccelY ? "ACCELY" : "ACCELZ", code};
        return &m_scratch;
    }
    for (BindRecord& r : m_binds)
        if (r.name.code == code) return &r;
    return nullptr;
}

const BindName* InputManager::FindBindForCommand(const char* name)
{
    if (name) {
        std::snprintf(m_iterName, sizeof m_iterName, "%s", name);
        m_iterStage = 0;
        m_iterRecord = m_binds.begin();
        m_iterDevice = 0;
        m_iterItem = 0;
    }
    if (m_iterStage == 0) {
        while (m_iterRecord != m_binds.end()) {
            BindRecord& r = *m_iterRecord++;
            if (SameName(r.press, m_iterName)) return &r.name;
        }
        m_iterStage = 1;
    }
    if (m_iterStage == 1) {
        GInput* in = Joysticks();
        static const int kDirOrder[4] = {0, 2, 3, 1};  // up, down, left, right
        while (in && m_iterDevice < in->GetNumDevices()) {
            JoystickDevice* d = in->GetDevice(m_iterDevice);
            const int total = d->numButtons + d->numHats * 4;
            while (m_iterItem < total) {
                const int i = m_iterItem++;
                const uint32_t base = kInputJoystick | uint32_t(m_iterDevice) << 12;
                if (i < d->numButtons) {
                    if (SameName(d->buttons[i].press, m_iterName)) {
                        m_iterPair = {nullptr, base | uint32_t(i)};
                        return &m_iterPair;
                    }
                    continue;
                }
                const int h = (i - d->numButtons) / 4;
                const int dir = kDirOrder[(i - d->numButtons) % 4];
                if (SameName(d->hats[h]->press[dir], m_iterName)) {
                    m_iterPair = {nullptr, base | uint32_t(h) << 8 | uint32_t(108 + dir)};
                    return &m_iterPair;
                }
            }
            m_iterDevice++;
            m_iterItem = 0;
        }
        m_iterStage = 2;
    }
    return nullptr;
}

void InputManager::ClearAllBinds()
{
    m_binds.clear();
    std::fill(std::begin(m_axisSlots), std::end(m_axisSlots), nullptr);
    GInput* in = Joysticks();
    for (int i = 0; in && i < in->GetNumDevices(); i++) {
        JoystickDevice* d = in->GetDevice(i);
        for (int a = 0; a < d->numAxes; a++) d->axes[a]->command = nullptr;
        for (int h = 0; h < d->numHats; h++)
            for (int dir = 0; dir < 4; dir++) d->hats[h]->press[dir] = d->hats[h]->release[dir] = nullptr;
        for (int b = 0; b < d->numButtons; b++) d->buttons[b].press = d->buttons[b].release = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Console commands

void InputManager::ListBinds()
{
    for (const BindRecord& r : m_binds) {
        const char* command = r.press ? r.press->name : "";
        if (!r.name.keyName && IsKeyboardCode(r.name.code))
            LogPrintf("'%c'  %s\n", char(r.name.code & 0xff), command);
        else
            LogPrintf("%s  %s\n", GetBindName(&r.name), command);
    }
}

void InputManager::BindCommand(const CommandWords& words)
{
    if (words.empty()) {
        ListBinds();
        return;
    }
    if (words.size() > 2) {
        LogPrintf("Usage: bind <key> [command]\n");
        return;
    }
    const uint32_t code = GetInputCodeByName(words[0].c_str());
    if (!code) return;
    Bind(code, words.size() == 2 ? words[1].c_str() : nullptr);
}

void InputManager::PrintCommand(const CommandWords& words)
{
    if (words.size() != 1) {
        LogPrintf("Usage: print <category>\n");
        return;
    }
    const int category = std::atoi(words[0].c_str());
    if (category == 0) {
        if (g_commandProcessor) g_commandProcessor->ListCommands(0);
        ListBinds();
    } else if (category == 3) {
        ListBinds();
    } else if (g_commandProcessor) {
        g_commandProcessor->ListCommands(category);
    }
}

// ---------------------------------------------------------------------------------------------
// Binding files

int InputManager::LoadBinds(const char* file)
{
    const char* path = file ? file : kUserFile;
    if (MediaFile* probe = MediaOpen(path, "r", nullptr))
        MediaClose(probe);
    else
        path = kMasterFile;
    int result = 0;
    m_loading = 1;
    if (g_commandProcessor) result = g_commandProcessor->LoadCommands(path);
    m_loading = 0;
    if (!result) {
        Bind(0x10000060u, "ConsoleToggle");
        Bind(0x1000001bu, "Quit");
    }
    LoadJoystickProfiles(kConfigFile);

    ZRIniFuncs* ini = GetIniFuncs();
    m_invert = 0;
    if (ini->GetInt("Mouse", "xaxisinvert", 0, kConfigFile)) m_invert |= 1;
    if (ini->GetInt("Mouse", "yaxisinvert", 0, kConfigFile)) m_invert |= 2;
    if (ini->GetInt("Accel", "xaxisinvert", 0, kConfigFile)) m_invert |= 4;
    if (ini->GetInt("Accel", "yaxisinvert", 0, kConfigFile)) m_invert |= 8;
    if (ini->GetInt("Accel", "zaxisinvert", 0, kConfigFile)) m_invert |= 16;
    m_mouseSensitivity = float(ini->GetInt("Mouse", "sensitivity", 6, kConfigFile)) * 0.5f;
    m_accelSensitivity = float(ini->GetInt("Accel", "sensitivity", 100, kConfigFile)) / 100.0f;
    m_accelCenterPreset = ini->GetInt("Accel", "centerangle", 2, kConfigFile);
    if (m_accelCenterPreset < 0 || m_accelCenterPreset > 5) m_accelCenterPreset = 2;
    const int presetDegrees = int(std::floor(kCenterAngles[m_accelCenterPreset] * 180.0 / 3.14159 + 0.5));
    m_accelCenterAngle =
        float(ini->GetInt("Accel", "centerangleCustom", presetDegrees, kConfigFile) * 3.14159 / 180.0);
    if (!g_vrMode) m_mouseLook = ini->GetInt("Mouse", "mlook", 1, kConfigFile) ? 1 : 0;
    ZeroMouse();

    if (g_fakeVRMode && !FindBindForCommand("+VRLook")) {
        BindRecord* r = FindBind(kInputRButton);
        m_savedRightButton = r ? r->press : nullptr;
        Bind(kInputRButton, "+VRLook");
    }
    return result;
}

int InputManager::SaveBinds(const char* file)
{
    const char* path = file ? file : kUserFile;
    if (g_commandProcessor) {
        g_commandProcessor->SaveAliases(path);
    } else if (FILE* f = std::fopen(path, "w")) {
        std::fclose(f);
    }
    SaveJoystickConfig(kConfigFile);

    ZRIniFuncs* ini = GetIniFuncs();
    ini->SetInt("Mouse", "xaxisinvert", (m_invert & 1) ? 1 : 0, kConfigFile);
    ini->SetInt("Mouse", "yaxisinvert", (m_invert & 2) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "xaxisinvert", (m_invert & 4) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "yaxisinvert", (m_invert & 8) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "zaxisinvert", (m_invert & 16) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "sensitivity", int(m_accelSensitivity * 100.0f), kConfigFile);
    ini->SetInt("Accel", "centerangle", m_accelCenterPreset, kConfigFile);
    ini->SetInt("Accel", "centerangleCustom", int(std::floor(m_accelCenterAngle * 180.0 / 3.14159 + 0.5)),
                kConfigFile);
    ini->SetInt("Mouse", "sensitivity", int(m_mouseSensitivity * 2.0f), kConfigFile);
    ini->SetInt("Mouse", "mlook", m_mouseLook, kConfigFile);

    FILE* f = std::fopen(path, "a");
    if (!f) return 0;
    std::string line;
    for (const BindRecord& r : m_binds) {
        const char* command = r.press ? r.press->name : "";
        if (r.name.code == kInputRButton && SameName(r.press, "+VRLook"))
            command = m_savedRightButton ? m_savedRightButton->name : "+Shoot1";
        if (FormatBindLine(line, r.name.keyName, r.name.code, command))
            std::fputs(line.c_str(), f);
        else
            LogPrintf("bind: the binding of '%s' cannot be written as one command and is not saved\n",
                      GetBindName(&r.name));
    }
    static const char* const kSlotNames[5] = {"MOUSEX", "MOUSEY", "ACCELX", "ACCELY", "ACCELZ"};
    for (int i = 0; i < 5; i++)
        if (m_axisSlots[i] && FormatBindLine(line, kSlotNames[i], 0, m_axisSlots[i]->name)) std::fputs(line.c_str(), f);
    for (const PendingBind& p : m_pending) {
        const KeyName* k = FindKeyByCode(p.code);
        const char* keyName = k ? k->name : nullptr;
        if (!keyName && !IsKeyboardCode(p.code)) keyName = GetNameForInputCode(p.code);
        if (FormatBindLine(line, keyName, p.code, p.text.c_str()))
            std::fputs(line.c_str(), f);
        else
            LogPrintf("bind: the pending binding '%s' cannot be written as one command and is dropped\n",
                      p.text.c_str());
    }
    m_pending.clear();
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok ? 1 : 0;
}

int InputManager::LoadDefaults()
{
    ClearAllBinds();
    if (g_commandProcessor) g_commandProcessor->LoadCommands(kMasterFile);
    if (g_vrMode && g_commandProcessor) {
        g_commandProcessor->ProcessCommand("set rRenderStationInMenu 0");
        g_commandProcessor->ProcessCommand("set rRenderStationInLoginMenu 1");
        g_commandProcessor->ProcessCommand("set rRenderStationInPDAMenu 1");
    }
    LoadJoystickProfiles(kProfileFile);
    if (!g_vrMode) m_mouseLook = 1;
    ZeroMouse();
    m_invert = 0;
    m_accelSensitivity = 1.0f;
    m_accelCenterPreset = 2;
    m_accelCenterAngle = -0.7853975f;
    m_mouseSensitivity = 3.0f;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Joystick profiles

void InputManager::LoadJoystickProfiles(const char* file)
{
    GInput* in = Joysticks();
    ZRIniFuncs* ini = GetIniFuncs();
    for (int dev = 0; in && dev < in->GetNumDevices(); dev++) {
        JoystickDevice* d = in->GetDevice(dev);
        const char* section = d->name.c_str();
        const bool many = d->numAxes >= 4;
        const bool keyPad = d->name.find("XInput Gamepad Controller") != std::string::npos;
        auto readInt = [&](const char* key, int def) {
            return ini->GetInt(section, key, ini->GetInt(section, key, def, kProfileFile), file);
        };
        d->enabled = ini->GetInt(section, "enabled", d->enabled, file) != 0;
        char key[64];
        for (int a = 0; a < d->numAxes; a++) {
            PlatformAxisInfo* axis = d->axes[a];
            const int id = axis->axisId;
            if (id < 0 || id > 17) continue;
            const char* prefix = JoystickAxisPrefix(id);
            const int invertDefault = many && (id == 1 || id == 2 || id == 3) ? 1 : 0;
            std::snprintf(key, sizeof key, "%saxisinvert", prefix);
            axis->invert = readInt(key, invertDefault) != 0;
            std::snprintf(key, sizeof key, "%saxiscenter", prefix);
            axis->SetCenter(readInt(key, 0));
            std::snprintf(key, sizeof key, "%saxisdeadzone", prefix);
            const int dead = readInt(key, 10);
            std::snprintf(key, sizeof key, "%saxismindeadzone", prefix);
            const int deadMin = ini->GetInt(section, key, -dead, file);
            axis->SetDeadzone(deadMin, dead);
            std::snprintf(key, sizeof key, "%saxissaturation", prefix);
            const int sat = readInt(key, 95);
            std::snprintf(key, sizeof key, "%saxisminsaturation", prefix);
            const int satMin = ini->GetInt(section, key, -sat, file);
            axis->SetSaturation(satMin, sat);
        }
        const JoystickName* table = JoystickNameTable();
        for (int i = 0; i < kJoystickNameCount; i++) {
            const JoystickName& j = table[i];
            const char* def = many ? j.defaultMany : j.defaultFew;
            if (keyPad && j.item <= 30) def = nullptr;
            char profile[256], text[256];
            ini->GetString(section, j.name, def ? def : "", profile, sizeof profile, kProfileFile);
            ini->GetString(section, j.name, profile, text, sizeof text, file);
            Bind(kInputJoystick | uint32_t(dev) << 12 | j.item, text);
        }
        char profile[256], binds[256];
        ini->GetString(section, "binds", "", profile, sizeof profile, kProfileFile);
        ini->GetString(section, "binds", profile, binds, sizeof binds, file);
        if (binds[0] && binds[0] != '-' && g_commandProcessor) g_commandProcessor->LoadCommands(binds);
    }
    static const struct {
        const char* key;
        const char* command;
    } kPadDefaults[] = {
        {"DPadUp", "+StrafeUp"},      {"DPadDown", "+StrafeDown"}, {"DPadLeft", "RadarNextNearestEnemy"},
        {"DPadRight", "RadarNextFront"}, {"ThumbLeft", "+Turbo"}, {"ThumbRight", "+Brakes"},
        {"L1", "+Shoot2"},            {"R1", "+Shoot1"},          {"Start", "+zoom"},
        {"JoyButtonA", "FlyModeToggle"}, {"JoyButtonB", "Activate"}, {"JoyButtonX", "missionchat"},
        {"JoyButtonY", "say_channel"},
    };
    for (const auto& p : kPadDefaults) {
        const uint32_t code = FindKeyByName(p.key)->code;
        if (!FindBind(code)) Bind(code, p.command);
    }
    const uint32_t buttonA = FindKeyByName("JoyButtonA")->code;
    if (!FindBind(buttonA)) Bind(buttonA, "+Shoot2");
}

void InputManager::SaveJoystickConfig(const char* file)
{
    GInput* in = Joysticks();
    ZRIniFuncs* ini = GetIniFuncs();
    char key[64];
    for (int dev = 0; in && dev < in->GetNumDevices(); dev++) {
        JoystickDevice* d = in->GetDevice(dev);
        const char* section = d->name.c_str();
        ini->SetInt(section, "enabled", d->enabled, file);
        ini->SetString(section, "binds", "-", file);
        for (int a = 0; a < d->numAxes; a++) {
            PlatformAxisInfo* axis = d->axes[a];
            const int id = axis->axisId;
            if (id < 0 || id > 17) continue;
            const JoystickName* j = FindJoystickName(JoystickItemForAxisId(id));
            ini->SetString(section, j->name, axis->command ? axis->command->name : "", file);
            const char* prefix = JoystickAxisPrefix(id);
            int lo = 0, hi = 0;
            std::snprintf(key, sizeof key, "%saxisinvert", prefix);
            ini->SetInt(section, key, axis->invert, file);
            axis->GetCenter(&lo);
            std::snprintf(key, sizeof key, "%saxiscenter", prefix);
            ini->SetInt(section, key, lo, file);
            axis->GetDeadzone(&lo, &hi);
            std::snprintf(key, sizeof key, "%saxismindeadzone", prefix);
            ini->SetInt(section, key, lo, file);
            std::snprintf(key, sizeof key, "%saxisdeadzone", prefix);
            ini->SetInt(section, key, hi, file);
            axis->GetSaturation(&lo, &hi);
            std::snprintf(key, sizeof key, "%saxisminsaturation", prefix);
            ini->SetInt(section, key, lo, file);
            std::snprintf(key, sizeof key, "%saxissaturation", prefix);
            ini->SetInt(section, key, hi, file);
        }
        for (int b = 0; b < d->numButtons; b++) {
            std::snprintf(key, sizeof key, "JOYBUTTON%d", b);
            ini->SetString(section, key, d->buttons[b].press ? d->buttons[b].press->name : "", file);
        }
        static const char* const kDirs[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
        for (int h = 0; h < d->numHats; h++)
            for (int dir = 0; dir < 4; dir++) {
                std::snprintf(key, sizeof key, "JOYPOV%d%s", h, kDirs[dir]);
                BaseEvent* press = d->hats[h]->press[dir];
                ini->SetString(section, key, press ? press->name : "", file);
            }
    }
}

int InputManager::RescanJoysticks()
{
    GInput* in = GetInputDriver();
    if (!in) return 0;
    const int before = in->GetNumDevices();
    SaveJoystickConfig(kConfigFile);
    in->Shutdown();
    in->Init();
    LoadJoystickProfiles(kConfigFile);
    return in->GetNumDevices() - before;
}

// ---------------------------------------------------------------------------------------------
// The desired speed

namespace {
// The command slots the desired speed reads.
constexpr int kAccelerate = 7, kDecelerate = 8, kCameraToggle = 14, kViewToggle = 15, kAccel = 43, kAccelTouch = 47;
}  // namespace

void UpdateDesiredSpeed()
{
    const InputClientHooks& h = g_inputClientHooks;
    InputManager* m = GetInputManager();
    if (!m || !h.controlledShipInWorld || !h.controlledShipInWorld()) return;
    if (m->GetCommandValue(kViewToggle) != 0 && !g_vrMode && h.cycleCameraMode) h.cycleCameraMode();
    m->GetCommandValue(kCameraToggle);  // read, and so cleared, with no other effect
    if (!g_inputSettings.flymodeflag || *g_inputSettings.flymodeflag == 0) return;
    if (h.cameraHold && h.cameraHold()) return;

    const float dt = h.frameSeconds ? h.frameSeconds() : 0.0f;
    const int accel = m->GetCommandValue(kAccel);
    const int touch = m->GetCommandValue(kAccelTouch);
    float step;
    if (m->GetCommandValue(kAccelerate) != 0 || accel > 0 || touch > 0)
        step = 0.5f * dt;
    else if (m->GetCommandValue(kDecelerate) != 0 || accel < 0 || touch < 0)
        step = -0.5f * dt;
    else
        return;
    const float before = g_desiredSpeed;
    const float after = before + step;
    g_desiredSpeed = std::isnan(after) ? 0.0f : std::clamp(after, 0.0f, 1.0f);
    m->m_playerMoved = 1;
    if (g_desiredSpeed != before) ProcessEvent("DESIRED_SPEED_CHANGED");
}

// ---------------------------------------------------------------------------------------------
// Lua

namespace {

int LuaGetFlightMode(lua_State* L)
{
    lua_pushboolean(L, g_inputSettings.flymodeflag && *g_inputSettings.flymodeflag != 0);
    return 1;
}

int LuaSetFlightMode(lua_State* L)
{
    const bool on = CheckBoolean(L, 1);
    if (g_inputSettings.flymodeflag) *g_inputSettings.flymodeflag = on ? 1 : 0;
    return 0;
}

int LuaSetInputMode(lua_State* L)
{
    const bool on = CheckBoolean(L, 1);
    if (InputManager* m = GetInputManager()) m->SetInputMode(on);
    return 0;
}

// No ship item carries a ship object yet, so there is no maximum speed to scale by: the
// desired speed reads 0 and is set from the speed itself (the divisor 1).
int LuaGetDesiredSpeed(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

int LuaSetDesiredSpeed(lua_State* L)
{
    const double speed = luaL_checknumber(L, 1);
    g_desiredSpeed = std::isnan(speed) ? 0.0f : float(std::clamp(speed, 0.0, 1.0));
    return 0;
}

int LuaEnableInput(lua_State*)
{
    if (InputManager* m = GetInputManager()) m->EnableInput(1);
    return 0;
}

int LuaDisableInput(lua_State*)
{
    if (InputManager* m = GetInputManager()) m->EnableInput(0);
    return 0;
}

int LuaGetBindForCommand(lua_State* L)
{
    InputManager* m = GetInputManager();
    if (!m) return 0;
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    const BindName* found = m->FindBindForCommand(name);
    if (!found) return 0;
    lua_pushnumber(L, double(found->code));
    return 1;
}

int LuaGetCommandForBind(lua_State* L)
{
    InputManager* m = GetInputManager();
    if (!m) return 0;
    const double n = luaL_checknumber(L, 1);
    if (!(n >= 0 && n <= 4294967295.0)) return 0;
    BindRecord* r = m->FindBind(uint32_t(n));
    if (!r || !r->press) return 0;
    lua_pushstring(L, r->press->name);
    return 1;
}

}  // namespace

void RegisterInputLuaFunctions(lua_State* L)
{
    RegisterLuaFunction(L, "Game", "GetFlightMode", LuaGetFlightMode);
    RegisterLuaFunction(L, "Game", "SetFlightMode", LuaSetFlightMode);
    RegisterLuaFunction(L, "Game", "SetInputMode", LuaSetInputMode);
    RegisterLuaFunction(L, "Game", "GetDesiredSpeed", LuaGetDesiredSpeed);
    RegisterLuaFunction(L, "Game", "SetDesiredSpeed", LuaSetDesiredSpeed);
    RegisterLuaFunction(L, "Game", "EnableInput", LuaEnableInput);
    RegisterLuaFunction(L, "Game", "DisableInput", LuaDisableInput);
    RegisterLuaFunction(L, "Game", "GetBindForCommand", LuaGetBindForCommand);
    RegisterLuaFunction(L, "Game", "GetCommandForBind", LuaGetCommandForBind);
}
