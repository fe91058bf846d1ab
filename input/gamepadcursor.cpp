/*
 * Turns the first joystick, or a head offset in VR with head mouse mode on, into mouse moves and
 * button events for the UI. The shared state is g_gamepadCursor: a centre taken at start, plus
 * offsets added to it for each event. UpdateGamepadCursor does the polling: while idle it looks
 * for a reason to start the cursor, and while active it moves the cursor, or ends it once the
 * input manager has focus.
 */
#include "input/gamepadcursor.h"

#include <algorithm>

#include "input/ginput.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"
#include "zr/console/command.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/gmouse.h"

GamepadCursorState g_gamepadCursor;
int g_headMouseMode = 0;
int g_dpadMode = 0;
int g_dpadNavigation = 0;
int g_useGamepadInUI = 0;

namespace {

// Inclusive at both ends: a reading of 100 is still at rest, 101 starts the cursor.
constexpr int64_t kStickRestBand = 100;
constexpr unsigned kButtonHeldBits = 9;  // left button, pressed

const CommandWords kNoWords;

bool InputManagerHasFocus()
{
    InputManager* m = GetInputManager();
    return m && m->HasFocus();
}

void HideUIMouse()
{
    if (GMouse* mouse = g_inputClientHooks.uiMouse ? g_inputClientHooks.uiMouse() : nullptr) mouse->Show(0);
}

bool HeadPointerMode() { return g_vrMode && g_headMouseMode; }

void PostMove(uint32_t flags, float x, float y, float e1, float e2) { HandleMouseMove(flags, x, y, e1, e2); }

// Ends a running cursor (also forgetting its centre).
void EndCursor()
{
    // Stopping alone leaves started set, so the next start would reuse the old centre; clearing it
    // makes that start measure the UI again.
    StopGamepadCursor();
    g_gamepadCursor.started = 0;
}

// The axis of device 0 with that id, or null.
PlatformAxisInfo* FindAxis(JoystickDevice* d, int id)
{
    for (int i = 0; i < d->numAxes; i++)
        if (d->axes[i]->axisId == id) return d->axes[i];
    return nullptr;
}

}  // namespace

// Without a video driver the size is 0, which puts the centre at 0 and clamps the stick offset to
// 0.
float GamepadCursorUIWidth()
{
    if (g_vrMode) return 800.0f;
    ZRGL* gl = g_supervisor ? g_supervisor->GetDirectVideoDriver() : nullptr;
    return gl ? float(gl->m_width) : 0.0f;
}

float GamepadCursorUIHeight()
{
    if (g_vrMode) return 500.0f;
    ZRGL* gl = g_supervisor ? g_supervisor->GetDirectVideoDriver() : nullptr;
    return gl ? float(gl->m_height) : 0.0f;
}

void StartGamepadCursor()
{
    GamepadCursorState& c = g_gamepadCursor;
    if (!c.started) {
        c.centerX = GamepadCursorUIWidth() / 2;
        c.centerY = GamepadCursorUIHeight() / 2;
        c.started = 1;
        if (g_headMouseMode)
            if (GMouse* mouse = g_inputClientHooks.uiMouse ? g_inputClientHooks.uiMouse() : nullptr)
                mouse->SetCursorPos(c.centerX, c.centerY);
    }
    c.active = 1;
    c.offsetX = c.offsetY = 0;
    c.headOffsetX = c.headOffsetY = 0;
    c.extra1 = c.extra2 = 0;
    PostMove(kGamepadCursorFlag, c.centerX, c.centerY, 0, 0);
    if (JoystickDevice* d = GetInputDriver()->GetDevice(0))
        for (int i = 0; i < d->numAxes; i++)
            if (d->axes[i]->command) d->axes[i]->command->Execute(0, kNoWords);
}

void StopGamepadCursor()
{
    // Goes out before the state changes, so a held button gets its release at the cursor's current
    // position.
    if (g_gamepadCursor.buttonHeld) SetGamepadCursorButton(0, 0, 0, 0);
    g_gamepadCursor.active = 0;
    HideUIMouse();
}

void SetGamepadCursorButton(int pressed, uint32_t flags, float extra1, float extra2)
{
    GamepadCursorState& c = g_gamepadCursor;
    const int held = pressed ? 1 : 0;
    // Repeated states are dropped, so presses and releases alternate. The new state is stored
    // before the event goes out, so a handler that calls back with the same state returns here.
    if (held == c.buttonHeld) return;
    c.buttonHeld = held;
    const int button = held ? 9 : 8;
    if (HeadPointerMode())
        HandleMouseButton(button, flags | kGamepadCursorFlag, c.centerX + c.headOffsetX, c.centerY + c.headOffsetY,
                          extra1, extra2);
    else
        HandleMouseButton(button, flags | kGamepadCursorFlag, c.centerX + c.offsetX, c.centerY + c.offsetY, 0, 0);
}

void UpdateGamepadCursor(float dt)
{
    GamepadCursorState& c = g_gamepadCursor;
    GInput* input = GetInputDriver();
    if (!c.active) {
        if (!input || InputManagerHasFocus()) return;
        if (HeadPointerMode()) {
            StartGamepadCursor();
            return;
        }
        if (!InputUseGamepadInUI()) return;
        JoystickDevice* d = input->GetDevice(0);
        if (!d) return;
        if (d->numAxes == 3 && d->numButtons == 4 && d->numSliders == 0) return;
        // Read without running the device's commands: the stick only asks for the cursor.
        JoystickState state, raw;
        if (!input->ReadDevice(d, &state, &raw)) return;
        if (state.axes[0] >= -kStickRestBand && state.axes[0] <= kStickRestBand &&
            state.axes[1] >= -kStickRestBand && state.axes[1] <= kStickRestBand)
            return;
        // This update only centres the cursor; the deflection that started it moves nothing until
        // the next one.
        StartGamepadCursor();
        return;
    }

    if (InputManagerHasFocus()) {
        EndCursor();
        return;
    }
    bool read = false;
    if (JoystickDevice* d = input->GetDevice(0)) {
        JoystickState state, raw;
        read = input->ReadDevice(d, &state, &raw) != 0;
        if (read) {
            float x = float(state.axes[0]);
            float y = float(state.axes[1]);
            // This negation and the division by -2.5 below cancel out, so an axis that is missing
            // or not inverted moves the cursor the way of its reading. With sensitivity 3 the
            // scale is 1, and a reading of 1000 over a dt of 0.1 adds 40.
            if (PlatformAxisInfo* a = FindAxis(d, 0); !a || !a->invert) x = -x;
            if (PlatformAxisInfo* a = FindAxis(d, 1); !a || !a->invert) y = -y;
            InputManager* manager = GetInputManager();
            const float s = manager ? manager->m_mouseSensitivity : 3.0f;
            const float halfW = GamepadCursorUIWidth() / 2;
            const float halfH = GamepadCursorUIHeight() / 2;
            // Half the size each way keeps the cursor inside the UI when the centre is its middle:
            // at width 800, 400 plus or minus 400 gives 0 to 800.
            c.offsetX = std::clamp(c.offsetX + x * dt / -2.5f * (s * 2 / 6), -halfW, halfW);
            c.offsetY = std::clamp(c.offsetY + (s * 2 / 6) * (y * dt / -2.5f), -halfH, halfH);
        }
    }
    const uint32_t flags = kGamepadCursorFlag | (c.buttonHeld ? kButtonHeldBits : 0u);
    // Head pointing posts a move even when the joystick read failed; the stick cursor then posts
    // nothing and stays where it was.
    if (HeadPointerMode())
        PostMove(flags, c.centerX + c.headOffsetX, c.centerY + c.headOffsetY, c.extra1, c.extra2);
    else if (read)
        PostMove(flags, c.centerX + c.offsetX, c.centerY + c.offsetY, 0, 0);
}
