/*
 * Takes key, character and mouse events from the driver's callbacks and offers each to a chain of
 * takers: the head-look drag, the gamepad cursor, drag and drop, the capture or focus target, the
 * dialogs, and finally the Lua scripts. A step that uses up an event usually returns, so the order
 * of the steps decides who wins. The steps share g_inputDispatch, which keeps the last position,
 * flags, buttons and click times from one event to the next. The D-pad timer and the gamepad
 * cursor's movement feed made-up events back into the same handlers, and flag bits tell such
 * events from real ones.
 */
#include "input/inputdispatch.h"

#include <strings.h>

#include <cmath>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "input/ginput.h"
#include "input/inputmanager.h"
#include "iup/controls/iupkr_drag.h"
#include "zr/events/eventloop.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/cmdtarget.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/gmouse.h"

// Any hook may be unset, so test each one before calling it, as the helpers below do.
InputClientHooks g_inputClientHooks;
InputDispatchState g_inputDispatch;

namespace {

// Gamepad key codes (without the keyboard prefix).
constexpr int kKeyEscape = 27;
constexpr int kDPadUp = 7955;
constexpr int kDPadRight = 7958;
constexpr int kSelectKey = 7959;
constexpr int kButtonA = 8032;
constexpr int kButtonB = 8033;
constexpr int kButtonX = 8035;
constexpr int kButtonY = 8036;
constexpr int kL1 = 8038;
constexpr int kR1 = 8039;
constexpr int kL2 = 8040;
constexpr int kR2 = 8041;
constexpr int kThumbLeft = 8042;

constexpr int kDoubleClickMs = 500;
constexpr float kDoubleClickDistance = 3;
constexpr int kLongPressMs = 1001;
constexpr int kTopDialogPress = 1339;

// Only differences of this value are used, for double clicks and long presses, so the starting
// point of the clock does not matter.
int Now()
{
    return g_inputClientHooks.gameTime ? g_inputClientHooks.gameTime() : int(GetMilliseconds());
}

bool ManagerHasFocus()
{
    InputManager* m = GetInputManager();
    return m && CmdTarget::GetFocus() == m;
}

// Null when the hook is unset or returns nothing; callers must check.
GMouse* UIMouse() { return g_inputClientHooks.uiMouse ? g_inputClientHooks.uiMouse() : nullptr; }

void CaptureMouse(int on)
{
    if (ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr) gl->CaptureMouse(on);
}

bool HeadLookDragging()
{
    return g_inputClientHooks.isHeadLookDragging && g_inputClientHooks.isHeadLookDragging();
}

// Starts (press) or ends (release) the head-look drag of the simulated headset.
void HeadLook(bool pressed)
{
    // The mouse capture is only touched while the game lacks the focus, on the press as well as on
    // the release.
    const bool gameFocused = ManagerHasFocus();
    if (!pressed) {
        if (!gameFocused) CaptureMouse(0);
        if (g_inputClientHooks.endHeadLookDrag) g_inputClientHooks.endHeadLookDrag();
        return;
    }
    // A repeated press during a running drag is dropped, so the capture and the begin hook run
    // once per drag.
    if (HeadLookDragging()) return;
    if (!gameFocused) CaptureMouse(1);
    if (g_inputClientHooks.beginHeadLookDrag) g_inputClientHooks.beginHeadLookDrag();
}

bool HeadPointer() { return g_vrMode && g_headMouseMode; }

// Ends the gamepad cursor because the real mouse moved or was pressed.
void EndGamepadCursor()
{
    StopGamepadCursor();
    if (GMouse* mouse = UIMouse()) mouse->Show(0);
    g_gamepadCursor.started = 0;
}

// On a triple screen the mouse handlers take a third of this off x: with a width of 3000, x = 1200
// becomes 200.
float UIWidth() { return GamepadCursorUIWidth(); }


// Pushes the global when it is a function; false (stack unchanged) otherwise.
bool PushLuaFunction(lua_State* L, const char* name)
{
    // On success the function stays on the stack, and the caller must push its arguments and call
    // it. Otherwise the value found is popped again, so the stack stays balanced.
    lua_getglobal(L, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void NotIdle()
{
    lua_State* L = g_luaState;
    if (L && PushLuaFunction(L, "AFKCheckNotIdle")) LuaSafeCall(L, 0, 0);
}

void LuaOnKey(int key, int pressed, unsigned flags)
{
    lua_State* L = g_luaState;
    if (!L || !PushLuaFunction(L, "OnKey")) return;
    lua_pushnumber(L, key);
    lua_pushboolean(L, pressed != 0);
    lua_pushnumber(L, double(flags));
    // The argument count must match the pushes above, and no results are left on the stack.
    LuaSafeCall(L, 3, 0);
}

void LuaOnMouseMove(float x, float y, unsigned flags)
{
    lua_State* L = g_luaState;
    if (!L || !PushLuaFunction(L, "OnMouseMove")) return;
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, double(flags));
    LuaSafeCall(L, 3, 0);
}

void LuaOnMouseButton(unsigned button, float x, float y, unsigned flags)
{
    lua_State* L = g_luaState;
    if (!L || !PushLuaFunction(L, "OnMouseButton")) return;
    lua_pushnumber(L, double(button));
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, double(flags));
    LuaSafeCall(L, 4, 0);
}

// The D-pad's auto-repeat in the menus: 250 ms after the press, then every 100 ms.
class DPadRepeatTimer : public Timer_Event {
public:
    explicit DPadRepeatTimer(EventLoop* loop) : Timer_Event(loop) {}
    void OnTimer(uint64_t) override
    {
        // The repeat takes the whole path of a real press, with flags 0, so it also reaches the
        // focus target and the scripts. The next timeout is set after that, which makes 100 ms the
        // last value set.
        HandleKeyInput(key, 1, 0);
        SetTimeout(100);
    }
    int key = 0;
};
// Created on first use by RepeatTimer and kept afterwards. It lives outside g_inputDispatch, so
// resetting that state does not stop it.
DPadRepeatTimer* s_dpadTimer = nullptr;

// Returns null when there is no event loop; keys then work without repeating.
DPadRepeatTimer* RepeatTimer()
{
    EventLoop* loop = g_inputClientHooks.eventLoop ? g_inputClientHooks.eventLoop() : nullptr;
    if (!loop) return nullptr;
    if (s_dpadTimer && s_dpadTimer->GetLoop() != loop) {
        // The loop was replaced (a new client engine): the timer follows it.
        s_dpadTimer->Kill();
        delete s_dpadTimer;
        s_dpadTimer = nullptr;
    }
    if (!s_dpadTimer) s_dpadTimer = new DPadRepeatTimer(loop);
    return s_dpadTimer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State queries

bool IsTripleScreen()
{
    ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
    return gl && gl->IsEnabled(ZRGL_TRIPLESCREEN);
}

// Combines the flags of the last key or button event with the button bits still held.
uint32_t GetModifierKeys() { return g_inputDispatch.lastKeyFlags | g_inputDispatch.heldButtons; }
float GetLastMouseX() { return g_inputDispatch.lastX; }
float GetLastMouseY() { return g_inputDispatch.lastY; }

void ResetInputDispatch()
{
    // The timer is only stopped, not deleted, so the next D-pad press can use it again.
    if (s_dpadTimer) s_dpadTimer->Kill();
    g_inputDispatch = InputDispatchState();
}

// The key pointer may be null; it receives 0 when no repeat is running.
bool DPadRepeatActive(int* key)
{
    const bool active = s_dpadTimer && s_dpadTimer->IsActive();
    if (key) *key = active ? s_dpadTimer->key : 0;
    return active;
}

// The code must already carry its keyboard or mouse prefix. A bind counts if either its press or
// its release event is +VRLook, in any letter case.
bool IsHeadLookKey(uint32_t code)
{
    InputManager* m = GetInputManager();
    BindRecord* r = m ? m->FindBind(code) : nullptr;
    if (!r) return false;
    auto isVRLook = [](BaseEvent* e) { return e && strcasecmp(e->name, "+VRLook") == 0; };
    return isVRLook(r->press) || isVRLook(r->release);
}

bool DetectDoubleClick(int button, float x, float y)
{
    InputDispatchState& s = g_inputDispatch;
    const int now = Now();
    bool isDouble = false;
    // Bit 0 marks a press, so 9 is left pressed and 8 is left released. Releases never count as
    // clicks, but they do update the position below.
    if (button & 1) {
        static const int kBits[3] = {8, 32, 16};  // left, right, middle
        for (int i = 0; i < 3; i++) {
            if (!(button & kBits[i])) continue;
            // Distance is tested per axis against the previous button event, and time against the
            // last press of the same button. Left presses at 1000 and 1300 ms make a double click
            // and store 1300 - 501 = 799; a third at 1400 is 601 ms later and counts as a first
            // click.
            if (std::fabs(x - s.clickX) <= kDoubleClickDistance && std::fabs(y - s.clickY) <= kDoubleClickDistance &&
                now - s.lastPress[i] < kDoubleClickMs) {
                isDouble = true;
                s.lastPress[i] = now - (kDoubleClickMs + 1);  // a third click starts afresh
            } else {
                s.lastPress[i] = now;
            }
            break;
        }
    }
    s.clickX = x;
    s.clickY = y;
    return isDouble;
}

int UpdateGamepadChords(int key, int pressed)
{
    InputDispatchState& s = g_inputDispatch;
    // The chord table below refers to these keys by index, so reordering them changes the chords:
    // {2, 3} is X with Y.
    static const int kKeys[6] = {kButtonA, kButtonB, kButtonX, kButtonY, kL2, kR2};
    for (int i = 0; i < 6; i++)
        if (key == kKeys[i]) s.chordKeys[i] = pressed ? 1 : 0;
    static const struct {
        int a, b;
        uint32_t code;
    } kChords[4] = {{2, 3, 0x1000ee00u}, {3, 1, 0x1000ed00u}, {0, 1, 0x1000ec00u}, {4, 5, 0x1000eb00u}};
    for (int c = 0; c < 4; c++) {
        const bool both = s.chordKeys[kChords[c].a] && s.chordKeys[kChords[c].b];
        // Only a change is sent. With X held, pressing Y sends 0x1000ee00 with 1, a repeated Y
        // sends nothing, and releasing either key sends it with 0.
        if (both == (s.chordActive[c] != 0)) continue;
        s.chordActive[c] = both ? 1 : 0;
        InputManager* m = GetInputManager();
        // A nonzero result makes HandleKeyInput stop, so the key that completed or broke the chord
        // does not reach the focus target.
        return m ? m->DispatchInput(kChords[c].code, both ? 1 : 0) : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Keys and characters

void HandleKeyInput(int key, int pressed, unsigned flags)
{
    InputDispatchState& s = g_inputDispatch;
    InputManager* manager = GetInputManager();
    // Matches codes 4096 to 8191, which covers every gamepad constant above: 8032 is 0x1F60.
    // Escape, 27, does not match.
    const bool gamepadKey = (key & 0xF000) == 0x1000;

    // 1. A gamepad key without a known device: look for devices again.
    if (gamepadKey && manager && GetInputDriver()->GetNumDevices() == 0 && !(flags & kInputFlagHead))
        manager->RescanJoysticks();

    // 2. The head-look key of the simulated headset goes no further.
    if (g_fakeVRMode && !(flags & (kInputFlagCursor | kInputFlagHead)) && IsHeadLookKey(kInputKeyboard | uint32_t(key))) {
        HeadLook(pressed != 0);
        return;
    }

    // 3. Drag and drop sees modifier changes.
    if (iupkrDragActive() && flags != s.lastKeyFlags)
        iupkrDragQueryContinue(g_luaState, 0, flags | s.heldButtons, s.lastX, s.lastY);
    // Must follow the comparison above, or drag and drop would never see a change. Characters
    // later reuse these flags, since their callback brings none.
    s.lastKeyFlags = flags;

    // With the focus on the game, a release is left to step 8, where the manager receives it as
    // the focus target; step 4 would otherwise deliver it twice.
    const bool gameFocused = ManagerHasFocus();
    // 4. A release always ends what it started in the game.
    if (!pressed && manager && !gameFocused) manager->OnKey(key, 0, flags);

    // 5. The D-pad repeats in the menus.
    if (key >= kDPadUp && key <= kDPadRight && !gameFocused) {
        if (DPadRepeatTimer* t = RepeatTimer()) {
            // A press starts the timer only when it is idle, so the timer's own presses and the
            // device's repeats do not begin the 250 ms delay again.
            if (pressed && !t->IsActive()) {
                t->key = key;
                t->SetTimeout(250);
            } else if (!pressed && t->IsActive()) {
                t->Kill();
            }
        }
    }

    // 6. The gamepad cursor's keys.
    if (g_gamepadCursor.active) {
        // Both cases end the cursor but do not return, so the key still goes on to the later
        // steps.
        if ((key == kKeyEscape && pressed) || gameFocused) {
            StopGamepadCursor();
            g_gamepadCursor.started = 0;
        } else {
            bool consumed = false;
            const bool select = key == kSelectKey || key == kButtonA || (!g_headMouseMode && key == kThumbLeft);
            if (select) {
                // In head mouse mode with D-pad navigation on, select is no click: it goes on as
                // an ordinary key, so the focused dialog can act on its selection.
                if (!g_headMouseMode || !g_dpadNavigation) {
                    SetGamepadCursorButton(pressed, 0, 0, 0);
                    consumed = true;
                }
                // Navigation is restored after the test above, so a release is treated the same
                // way as its press.
                if (!pressed) {
                    g_dpadNavigation = g_dpadMode;
                    if (!g_headMouseMode) StopGamepadCursor();
                }
            } else if (!g_headMouseMode) {
                StopGamepadCursor();
            } else {
                if (key == kButtonB) g_dpadNavigation = g_dpadMode;
                if (pressed && key >= kDPadUp && key <= kDPadRight) g_dpadNavigation = 1;
            }
            // L1 and R1 always pass on. Other keys stop here if they became a click, or whenever
            // head mouse mode is off, where they have just ended the cursor.
            if (key != kL1 && key != kR1 && (consumed || !g_headMouseMode)) return;
        }
    }

    // 7. Chords.
    if (UpdateGamepadChords(key, pressed)) return;

    // 8. The focus target, then the scripts.
    CmdTarget* focus = CmdTarget::GetFocus();
    // A nonzero result from the focus target keeps the key from the scripts.
    if (!focus || !focus->OnKey(key, pressed, flags)) LuaOnKey(key, pressed, flags);

    // 9.
    NotIdle();
}

void HandleCharInput(unsigned char character, unsigned flags)
{
    // Unlike keys, characters have no script fallback and are dropped when nothing has the focus.
    if (CmdTarget* focus = CmdTarget::GetFocus()) focus->OnChar(character, flags);
}

// ---------------------------------------------------------------------------------------------
// The mouse

int HandleMouseMove(unsigned flags, float x, float y, float extra1, float extra2)
{
    InputDispatchState& s = g_inputDispatch;
    GamepadCursorState& c = g_gamepadCursor;

    // 1. The simulated headset: a head-look drag takes the movement.
    if (g_fakeVRMode && !(flags & (kInputFlagCursor | kInputFlagHead))) {
        if (HeadLookDragging()) {
            CaptureMouse(1);
            // Absolute positions are swallowed during the drag; only relative movement turns the
            // view.
            if ((flags & kInputFlagRelative) && g_inputClientHooks.addHeadLookDelta)
                g_inputClientHooks.addHeadLookDelta(x, y);
            return 0;
        }
        if (!(flags & (kInputFlagCursor | kInputFlagRelative | kInputFlagHead)) && g_inputClientHooks.mapScreenToHUD)
            g_inputClientHooks.mapScreenToHUD(x, y, extra1, extra2);
    }

    // 2. The gamepad cursor.
    if (c.active && !(flags & kInputFlagCursor)) {
        if (g_headMouseMode) {
            if (!ManagerHasFocus()) {
                if (c.buttonHeld) {
                    // The offset runs from where the real button event happened, as stored by
                    // HandleMouseButton. After a press at (400, 300), a move to (410, 295) gives
                    // (10, -5), so a centre of (960, 540) is reported as (970, 535).
                    c.headOffsetX = x - c.lastRealX;
                    c.headOffsetY = y - c.lastRealY;
                    c.extra1 = extra1;
                    c.extra2 = extra2;
                    HandleMouseMove(0x12000009u, c.centerX + c.headOffsetX, c.centerY + c.headOffsetY, extra1, extra2);
                    // The nested call can move the cursor to the offset position, so it is put
                    // back in the centre afterwards.
                    if (GMouse* mouse = UIMouse()) mouse->SetCursorPos(c.centerX, c.centerY);
                    NotIdle();
                }
                // Without a held button the real movement is dropped, as the head does the
                // pointing.
                return 0;
            }
        } else {
            EndGamepadCursor();
        }
    }

    // 3.
    if (IsTripleScreen()) x -= UIWidth() / 3;

    // 4.
    GMouse* mouse = UIMouse();
    if (mouse && mouse->GetShown() && !(flags & kInputFlagHead)) mouse->SetCursorPos(x, y);
    s.lastX = x;
    s.lastY = y;

    // 5.
    if (iupkrDragActive())
        return iupkrDragMotion(flags | s.heldButtons, x, y);

    // 6.
    int handled = 0;
    // A capture target gets the movement alone; dialogs are not asked even if it returns 0, though
    // the scripts still are.
    if (CmdTarget* capture = CmdTarget::GetCapture()) {
        handled = capture->OnMouseMove(flags, x, y);
    } else {
        if (mouse) mouse->Show(1);
        if (HeadPointer() && g_inputClientHooks.pointerRay) {
            gvector origin, direction;
            g_inputClientHooks.pointerRay(origin, direction);
            handled = DialogsMouseMove3D(origin, direction, flags);
        }
        // The flat position is the fallback when there is no pointer ray or the ray's dialogs did
        // not take the movement.
        if (!handled) handled = DialogsMouseMove(flags, x, y);
    }
    if (!handled) LuaOnMouseMove(x, y, flags);

    // 7.
    NotIdle();
    return 0;
}

void HandleMouseButton(int buttonIn, unsigned flags, float x, float y, float extra1, float extra2)
{
    InputDispatchState& s = g_inputDispatch;
    GamepadCursorState& c = g_gamepadCursor;
    unsigned button = unsigned(buttonIn);
    const bool pressed = (button & 1) != 0;

    // 1. The head-look button of the simulated headset.
    if (g_fakeVRMode && !(flags & (kInputFlagCursor | kInputFlagHead))) {
        // Bit 0 is masked off so that press and release find the same bind: 9 and 8 both look up
        // 8.
        if (IsHeadLookKey(kInputMouse | (button & ~1u))) {
            HeadLook(pressed);
            return;
        }
        if (g_inputClientHooks.mapScreenToHUD) g_inputClientHooks.mapScreenToHUD(x, y, extra1, extra2);
    }

    // 2. The gamepad cursor.
    if (c.active) {
        if (g_headMouseMode) {
            if (!(flags & kInputFlagCursor)) {
                // Starting point for the offsets that HandleMouseMove computes while the button is
                // held. The real event ends here and acts through the cursor's button instead.
                c.lastRealX = x;
                c.lastRealY = y;
                c.offsetX = c.offsetY = c.headOffsetX = c.headOffsetY = 0;
                SetGamepadCursorButton(pressed, g_vrMode ? kInputFlagHead : 0, extra1, extra2);
                return;
            }
        } else if (!(flags & kInputFlagCursor) || button > 255) {
            EndGamepadCursor();
        }
    }

    // 3.
    if (IsTripleScreen()) x -= UIWidth() / 3;

    // 4. Long presses.
    const int now = Now();
    // True for a left release only: bit 3 set, bit 0 clear. The time counts from the previous
    // button event of any kind, so a press at 2000 and a release at 3001 is long, while one at
    // 3000 is not.
    if ((button & 9) == 8 && now - s.lastButtonTime >= kLongPressMs) flags |= kInputFlagLongPress;
    s.lastButtonTime = now;
    s.lastX = x;
    s.lastY = y;

    // 5. Double clicks.
    if (DetectDoubleClick(int(button), x, y)) button |= kInputDoubleClick;
    s.lastKeyFlags = flags;
    // Holds the bits of the latest event, not a union of buttons. It is set before the handlers
    // run, so GetModifierKeys already includes this button.
    s.heldButtons = button;

    // 6. A release always reaches the game too.
    InputManager* manager = GetInputManager();
    // If the manager holds the capture, it gets the release in step 8 instead, and so only once.
    if (!pressed && manager && CmdTarget::GetCapture() != manager) {
        // Read before the release is passed on, so that the decision rests on the state from
        // before the manager handled it.
        const bool swallowing = manager->IsSwallowingTouches();
        manager->OnMouseButton(button, flags, x, y);
        if (swallowing) return;
    }

    // 7.
    if (iupkrDragActive()) iupkrDragQueryContinue(g_luaState, 0, flags | button, x, y);

    // 8.
    int handled = 0;
    if (CmdTarget* capture = CmdTarget::GetCapture()) {
        handled = capture->OnMouseButton(button, flags, x, y);
    } else {
        if (GMouse* mouse = UIMouse()) mouse->Show(1);
        if (HeadPointer() && g_inputClientHooks.pointerRay) {
            gvector origin, direction;
            g_inputClientHooks.pointerRay(origin, direction);
            handled = DialogsMouseButton3D(button, origin, direction, flags);
        }
        if (!handled) handled = DialogsMouseButton(button, flags, x, y);
        // In VR, a cursor or head press that no dialog took is offered to the top dialog as a
        // command.
        if (g_vrMode && pressed && !handled && (flags & (kInputFlagCursor | kInputFlagHead))) {
            if (GDialog* top = GetTopDialog()) {
                int result = 0;
                // The address of a local variable is passed, so the dialog must write its answer
                // before OnCommand returns and must not keep the pointer. An untouched 0 means not
                // handled, and the scripts get the press.
                top->OnCommand(top->m_id, kTopDialogPress, reinterpret_cast<intptr_t>(&result), 0, 0);
                handled = result;
            }
        }
    }

    // 9.
    if (!handled) LuaOnMouseButton(button, x, y, flags);
    // Cleared after the handlers, which still see the released button's bits while they run.
    if (!pressed) s.heldButtons = 0;
    NotIdle();
}

// ---------------------------------------------------------------------------------------------
// The driver's callbacks

void DriverCharInput(unsigned char character, void*) { HandleCharInput(character, g_inputDispatch.lastKeyFlags); }

void DriverKeyInput(int key, int pressed, unsigned modifiers, void*) { HandleKeyInput(key, pressed, modifiers); }

// The driver passes the modifiers after the coordinates, while the handlers take them before; keep
// the reordering when changing either signature.
void DriverMouseMove(float x, float y, float extra1, float extra2, unsigned modifiers, void*)
{
    HandleMouseMove(modifiers, x, y, extra1, extra2);
}

void DriverMouseButton(int event, float x, float y, float extra1, float extra2, unsigned modifiers, void*)
{
    HandleMouseButton(event, modifiers, x, y, extra1, extra2);
}
