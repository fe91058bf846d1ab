// The game's input dispatch: the four callbacks of the video driver while the game runs
// (keys, characters, mouse movement, mouse buttons) and what hangs on them: the modifier and
// mouse state the interface asks for, double clicks, long presses, gamepad chords, the
// gamepad D-pad's repeat in the menus, the head-look key of the simulated headset, the
// hand-over to drag and drop, and the routing order: the input manager, the focus or capture
// target, the dialog manager (zr/zriface/dialoglists.h), then the scripts' OnKey / OnMouseMove / OnMouseButton. Every event
// that passes ends with the script call AFKCheckNotIdle.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"

class CmdTarget;
class EventLoop;
class GMouse;

// Whether the drawing interface spans three screens.
bool IsTripleScreen();

// Event flag bits (beyond the driver's modifiers 0x80000000 Shift, 0x40000000 Ctrl,
// 0x20000000 Alt).
constexpr uint32_t kInputFlagShift = 0x80000000u;
constexpr uint32_t kInputFlagCtrl = 0x40000000u;
constexpr uint32_t kInputFlagAlt = 0x20000000u;
constexpr uint32_t kInputFlagCursor = 0x10000000u;    // posted by the gamepad cursor
constexpr uint32_t kInputFlagRelative = 0x08000000u;  // a relative movement (mouse captured)
constexpr uint32_t kInputFlagHead = 0x02000000u;      // a pointer event of the headset layer
constexpr uint32_t kInputFlagLongPress = 0x01000000u; // a left release >1000 ms after the last button event
constexpr uint32_t kInputDoubleClick = 0x00800000u;   // added to a double click's button code

// What the dispatch needs of the client (installed with the callbacks; null entries are
// skipped: no game clock reads the wall clock, no loop means no D-pad repeat).
struct InputClientHooks {
    int (*gameTime)() = nullptr;              // the game clock's milliseconds
    EventLoop* (*eventLoop)() = nullptr;      // the client engine's event loop
    GMouse* (*uiMouse)() = nullptr;           // the interface's mouse cursor
    void (*beginHeadLookDrag)() = nullptr;
    void (*endHeadLookDrag)() = nullptr;
    void (*addHeadLookDelta)(float dx, float dy) = nullptr;
    bool (*isHeadLookDragging)() = nullptr;
    void (*mapScreenToHUD)(float& x, float& y, float& e1, float& e2) = nullptr;
    // The aim update's pointer ray (VR mode with head mouse mode); without it the 3D
    // routing is not tried.
    void (*pointerRay)(gvector& origin, gvector& direction) = nullptr;
    // The desired-speed control: whether a controlled ship's object exists and is in the
    // world (without the hook: none), the camera controller's view toggle and hold flag,
    // and the game clock's last frame time in seconds.
    bool (*controlledShipInWorld)() = nullptr;
    void (*cycleCameraMode)() = nullptr;
    int (*cameraHold)() = nullptr;
    float (*frameSeconds)() = nullptr;
};
extern InputClientHooks g_inputClientHooks;

// ---- the callbacks ----
void HandleKeyInput(int key, int pressed, unsigned flags);
void HandleCharInput(unsigned char character, unsigned flags);
// While a drag and drop runs the move goes to it alone and its answer is returned; else 0.
int HandleMouseMove(unsigned flags, float x, float y, float extra1, float extra2);
void HandleMouseButton(int button, unsigned flags, float x, float y, float extra1, float extra2);

// The driver's callback forms (installed in the supervisor by the client engine).
void DriverCharInput(unsigned char character, void* user);
void DriverKeyInput(int key, int pressed, unsigned modifiers, void* user);
void DriverMouseMove(float x, float y, float extra1, float extra2, unsigned modifiers, void* user);
void DriverMouseButton(int event, float x, float y, float extra1, float extra2, unsigned modifiers, void* user);

// ---- the steps, for the frame tick, the input manager and the tests ----
// Chords of the gamepad keys A, B, X, Y, L2, R2: dispatches the first chord whose state
// changed (ChordXY, ChordYB, ChordAB, ChordL2R2) and answers whether the manager handled it.
int UpdateGamepadChords(int key, int pressed);
// Whether the binding of the input code holds +VRLook as press or release command.
bool IsHeadLookKey(uint32_t code);
bool DetectDoubleClick(int button, float x, float y);
// The last key flags OR the held buttons.
uint32_t GetModifierKeys();
float GetLastMouseX();
float GetLastMouseY();

// The state, for tests.
struct InputDispatchState {
    uint32_t lastKeyFlags = 0;
    uint32_t heldButtons = 0;
    float lastX = 0, lastY = 0;
    float clickX = 0, clickY = 0;
    int lastPress[3] = {-100000, -100000, -100000};  // left, right, middle
    int lastButtonTime = 0;
    uint8_t chordKeys[6] = {};    // A, B, X, Y, L2, R2
    uint8_t chordActive[4] = {};  // XY, YB, AB, L2R2
};
extern InputDispatchState g_inputDispatch;
// Back to the start state (the D-pad repeat timer is stopped).
void ResetInputDispatch();
// Whether the D-pad repeat timer runs, and for which key.
bool DPadRepeatActive(int* key);
