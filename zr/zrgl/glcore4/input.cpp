// Input: the window's callbacks turned into the host's character, key, mouse-move and
// mouse-button callbacks. Everything runs inside RenderMsgPump.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/winlayer/glfwlayer.h"

// The last pointer position in drawing-surface pixels, and the last modifier word seen in a
// modifier-change event.
static double s_mousex = 0.0, s_mousey = 0.0;
static uint32_t s_lastmodifiers = 0;

// The window layer's events.
void OpenGLES::LayerClose() { gDone = 1; }

void OpenGLES::LayerCursorEnter(GLFWwindow* w, int entered)
{
    // The system cursor is hidden while it is over the window (unless captured, which hides
    // it anyway).
    if (!m_mousecapture)
        LayerHidePointerOver(w, entered != 0);
}

void OpenGLES::LayerMouseButton(int button, int action, int mods) { OnMouseButton(button, action, mods); }

void OpenGLES::LayerCursorPos(double x, double y, unsigned modifiers) { OnMouseMove(x, y, modifiers); }

void OpenGLES::LayerKey(const NativeKeyEvent* ev) { OnKeyboardEvent(ev); }

void OpenGLES::LayerChar(unsigned codepoint) { OnChar(codepoint); }

void OpenGLES::LayerFramebufferSize(GLFWwindow* w, int width, int height)
{
    _fbwidth = width;
    _fbheight = height;
    if (m_set.wantsRetina && (width != m_width || height != m_height)) {
        LayerRestoreWindowSize(w, m_width, m_height, &_windowwidth, &_windowheight);
        return;
    }
    // A window resized from outside (the window is not resizable, but a window manager or a
    // tool may still do it): the frame keeps the mode's size and is scaled onto the new
    // framebuffer, letterboxed, as a full-screen window over a larger desktop shows it; the
    // off-screen frame starts when the window no longer has the mode's size.
    if (!m_isopen || w != m_window || width <= 0 || height <= 0)
        return;
    glfwGetWindowSize(w, &_windowwidth, &_windowheight);
    m_screenwidth = width;
    m_screenheight = height;
    if (m_fbos[0]) {
        const GL4Letterbox box = ComputeLetterbox(m_screenwidth, m_screenheight, m_rtwidth, m_rtheight);
        m_marginx = box.x;
        m_marginy = box.y;
    } else if (width != m_width || height != m_height) {
        gDefaultWidth = m_width;
        gDefaultHeight = m_height;
        m_set.use_rt = 1;
        DoFBOstuff(true);
    }
}

void OpenGLES::LayerScroll(double dx, double dy, unsigned modifiers) { OnScroll(dx, dy, modifiers); }

int OpenGLES::CaptureMouse(int on)
{
    m_mousecapture = on;
    LayerCapturePointer(m_window, on != 0);
    return on;
}

int OpenGLES::CaptureChar(int on)
{
    if ((on != 0) != (m_charcapture != 0)) {
        m_charcapture = on;
        m_capturechanged = 1;
    }
    return on;
}

void OpenGLES::OnMouseMove(double x, double y, unsigned modifiers)
{
    if (x == 0.0 && y == 0.0)
        return;
    if (m_mousecapture) {
        if (m_mousemovefunc)
            m_mousemovefunc(float(x), float(y), 0, 0, modifiers | ZRGL_MOD_RELATIVE, m_mousemoveuser);
        if (m_window)
            glfwSetCursorPos(m_window, 0, 0);
    } else {
        const double sw = m_set.wantsRetina ? _fbwidth : m_width;
        const double sh = m_set.wantsRetina ? _fbheight : m_height;
        s_mousex = LayerScaleToSurface(x, sw, _windowwidth);
        s_mousey = LayerScaleToSurface(y, sh, _windowheight);
    }
    if (m_mousemovefunc)
        m_mousemovefunc(float(s_mousex), float(s_mousey), 0, 0, modifiers, m_mousemoveuser);
}

void OpenGLES::OnMouseButton(int button, int action, int mods)
{
    const unsigned m = ModifierWordFromGLFW(mods);
    const int ev = int(LayerMouseButtonWord(button, action, m));
    if (m_mousebuttonfunc)
        m_mousebuttonfunc(ev, float(s_mousex), float(s_mousey), 0, 0, m, m_mousebuttonuser);
}

void OpenGLES::OnScroll(double, double dy, unsigned modifiers)
{
    const int w = dy > 0 ? ZRGL_MOUSE_WHEEL_A : ZRGL_MOUSE_WHEEL_B;
    if (!m_mousebuttonfunc)
        return;
    m_mousebuttonfunc(w | 1, float(s_mousex), float(s_mousey), 0, 0, modifiers, m_mousebuttonuser);
    m_mousebuttonfunc(w, float(s_mousex), float(s_mousey), 0, 0, modifiers, m_mousebuttonuser);
}

void OpenGLES::OnChar(unsigned codepoint) { DispatchTypedCodePoint(codepoint, KeyTarget()); }

// The modifier keys report the left key's state; Control+letter types its control character.
static constexpr KeyDispatchRule kKeyRule{ModifierKeyReport::LeftKeyHeld, true};

KeyDispatchTarget OpenGLES::KeyTarget()
{
    return {m_keyfunc, m_keyuser, m_charfunc, m_charuser, &m_charcapture, &m_capturechanged, &s_lastmodifiers};
}

void OpenGLES::OnKeyboardEvent(const NativeKeyEvent* ev) { DispatchNativeKeyEvent(ev, kKeyRule, KeyTarget()); }

void OpenGLES::OnKeyPress(const NativeKeyEvent* ev, int pressed, unsigned modifiers)
{
    DispatchNativeKeyPress(ev, pressed, modifiers, kKeyRule, KeyTarget());
}
