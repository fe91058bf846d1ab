// The gamepad cursor: in the menus the gamepad's stick moves the mouse cursor, with a
// virtual left button. The frame tick and the scripts' render-frame call advance it once per
// frame (UpdateGamepadCursor); the key and mouse dispatch start, stop and press it.
//
// The cursor works on the joystick layer's device 0 and posts its movements and presses
// through the input dispatch (HandleMouseMove, HandleMouseButton); stopping it hides the
// interface's mouse cursor.
#pragma once

#include <cstdint>

// Event flags the cursor adds to what it posts.
constexpr uint32_t kGamepadCursorFlag = 0x10000000u;
constexpr uint32_t kHeadPointerFlag = 0x02000000u;

struct GamepadCursorState {
    int active = 0;
    int started = 0;
    float centerX = 0, centerY = 0;
    float offsetX = 0, offsetY = 0;
    float headOffsetX = 0, headOffsetY = 0;
    float extra1 = 0, extra2 = 0;
    float lastRealX = 0, lastRealY = 0;
    int buttonHeld = 0;  // the virtual left button
};
// The one cursor of the program.
extern GamepadCursorState g_gamepadCursor;

// Switches the scripts set (zrinterface.EnableHeadMouseMode, zrinterface.SetDpadMode), the
// D-pad navigation flag, and the configuration variable useGamepadInUI (0 at start: the
// sticks move the cursor only when it is on). The console variable is registered over it.
extern int g_headMouseMode;
extern int g_dpadMode;
extern int g_dpadNavigation;
extern int g_useGamepadInUI;

// The UI size: 800 x 500 in VR mode, else the video driver's current width and height
// (0 without one).
float GamepadCursorUIWidth();
float GamepadCursorUIHeight();

// One frame of the cursor (dt: the frame's seconds): an inactive cursor starts when the stick
// of device 0 leaves the +-100 band (only with useGamepadInUI on; in VR mode with head mouse
// mode at once); an active one moves by the stick and posts the movement.
void UpdateGamepadCursor(float dt);
// Activates the cursor at the screen centre (found on the first start), posts a movement
// there and stops the ship's turning (every axis command of device 0 gets 0).
void StartGamepadCursor();
// Releases the virtual button when held and deactivates the cursor.
void StopGamepadCursor();
// Presses or releases the virtual left button at the cursor (nothing when unchanged).
void SetGamepadCursorButton(int pressed, uint32_t flags, float extra1, float extra2);
