// Input: the window layer's events turned into the host's key, character, mouse-move and
// mouse-button callbacks. Everything runs inside RenderMsgPump.
#include <GLFW/glfw3.h>

#include "platform/osglue/osglue.h"
#include "zr/zrgl/refgl/refgl.h"
#include "zr/zrgl/winlayer/glfwlayer.h"

// Closing only raises the flag; nothing is torn down from inside the window callback.
void OpenGLRef::LayerClose() { gDone = 1; }

void OpenGLRef::LayerCursorEnter(GLFWwindow* w, int entered)
{
    if (entered)
        OSDisplayHideCursor();
    else
        OSDisplayShowCursor();
    // During capture the pointer's visibility belongs to LayerCapturePointer, so crossing the
    // window edge must not change it.
    if (!mouseCaptured)
        LayerHidePointerOver(w, entered != 0);
}

void OpenGLRef::LayerMouseButton(int button, int action, int mods)
{
    if (!m_mousebuttonfunc)
        return;
    // The button event carries no position, so the last one stored by OnMouseMove is reported,
    // already in surface units.
    const unsigned m = ModifierWordFromGLFW(mods);
    const unsigned word = LayerMouseButtonWord(button, action, m);
    m_mousebuttonfunc(int(word), float(lastCursorX), float(lastCursorY), 0, 0, m, m_mousebuttonuser);
}

void OpenGLRef::LayerCursorPos(double x, double y, unsigned modifiers) { OnMouseMove(float(x), float(y), modifiers); }

void OpenGLRef::LayerKey(const NativeKeyEvent* ev)
{
    if (ev)
        OnKeyboardEvent(ev);
}

void OpenGLRef::LayerChar(unsigned codepoint) { DispatchTypedCodePoint(codepoint, KeyTarget()); }

void OpenGLRef::LayerFramebufferSize(GLFWwindow* w, int width, int height)
{
    _fbwidth = width;
    _fbheight = height;
    // With Retina on, a framebuffer of another size than the chosen mode is not followed: the
    // window is put back to the mode's size and the function returns before FollowFramebufferSize.
    if ((optionFlags & kOptRetina) && (width != m_width || height != m_height)) {
        LayerRestoreWindowSize(w, m_width, m_height, &_windowwidth, &_windowheight);
        return;
    }
    if (w == window) {
        glfwGetWindowSize(w, &_windowwidth, &_windowheight);
        FollowFramebufferSize(width, height);
    }
}

void OpenGLRef::LayerScroll(double, double dy, unsigned modifiers)
{
    if (!m_mousebuttonfunc)
        return;
    const int wheel = dy > 0 ? ZRGL_MOUSE_WHEEL_A : ZRGL_MOUSE_WHEEL_B;
    // A wheel step has no release of its own, so a press (low bit set) and a release are sent back
    // to back.
    m_mousebuttonfunc(wheel | 1, float(lastCursorX), float(lastCursorY), 0, 0, modifiers, m_mousebuttonuser);
    m_mousebuttonfunc(wheel, float(lastCursorX), float(lastCursorY), 0, 0, modifiers, m_mousebuttonuser);
}

void OpenGLRef::OnMouseMove(float x, float y, uint32_t modifiers)
{
    // Putting the captured cursor back to the origin can itself produce an event at 0,0, which
    // must not reach the host as motion.
    if (x == 0.0f && y == 0.0f)
        return;
    if (mouseCaptured) {
        // The cursor returns to 0,0 after each captured event, so x and y are the distance moved
        // since then, and the modifier bit tells the host so. The stored absolute position is left
        // alone.
        if (m_mousemovefunc)
            m_mousemovefunc(x, y, 0, 0, modifiers | ZRGL_MOD_RELATIVE, m_mousemoveuser);
        if (window)
            glfwSetCursorPos(window, 0, 0);
        return;
    }
    // Window coordinates are scaled to the surface the host draws on: the framebuffer with Retina,
    // the mode's size without.
    const double sw = (optionFlags & kOptRetina) ? _fbwidth : m_width;
    const double sh = (optionFlags & kOptRetina) ? _fbheight : m_height;
    lastCursorX = LayerScaleToSurface(x, sw, _windowwidth);
    lastCursorY = LayerScaleToSurface(y, sh, _windowheight);
    if (m_mousemovefunc)
        m_mousemovefunc(float(lastCursorX), float(lastCursorY), 0, 0, modifiers, m_mousemoveuser);
}

// The modifier keys report whether either key is held.
static constexpr KeyDispatchRule kKeyRule{ModifierKeyReport::EitherKeyHeld, false};

// Built afresh for each event, so newly registered callbacks take effect at once. The three
// addresses let the dispatcher work on the driver's own capture and modifier state.
KeyDispatchTarget OpenGLRef::KeyTarget()
{
    return {m_keyfunc, m_keyuser, m_charfunc, m_charuser, &charCapture, &captureChanged, &lastModifiers};
}

void OpenGLRef::OnKeyboardEvent(const NativeKeyEvent* ev) { DispatchNativeKeyEvent(ev, kKeyRule, KeyTarget()); }

void OpenGLRef::OnKeyPress(const NativeKeyEvent* ev, int down, uint32_t modifiers)
{
    DispatchNativeKeyPress(ev, down, modifiers, kKeyRule, KeyTarget());
}

int OpenGLRef::CaptureMouse(int on)
{
    mouseCaptured = on;
    LayerCapturePointer(window, on != 0);
    return on;
}

int OpenGLRef::CaptureChar(int on)
{
    // Compared as true or false, so a change from 1 to 2 is no change and does not raise
    // captureChanged.
    if ((on != 0) != (charCapture != 0)) {
        charCapture = on;
        captureChanged = 1;
    }
    return on;
}
