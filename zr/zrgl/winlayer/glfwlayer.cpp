/*
 * Wraps GLFW for the renderer drivers: start-up, display modes, gamma, window creation, pointer
 * modes and the translation of keys into native events. LayerInit must succeed before the
 * functions that reach GLFW are of use. Two pieces of state last between calls: the retina
 * request, set through LayerWindowHint, and the modifier word, which LayerTranslateKey updates and
 * LayerResetModifiers clears. Modifier keys must therefore pass through LayerTranslateKey, or
 * later key events carry a stale word.
 */
#include "zr/zrgl/winlayer/glfwlayer.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

bool LayerInit()
{
    if (glfwInit() == GLFW_TRUE)
        return true;
    // The reason (no X display, for one) for the user, who sees only the failed window.
    const char* reason = nullptr;
    glfwGetError(&reason);
    fprintf(stderr, "window layer: %s\n", reason ? reason : "cannot start");
    printf("window layer: %s\n", reason ? reason : "cannot start");
    return false;
}

void LayerTerminate() { glfwTerminate(); }

static int ModeDepth(const GLFWvidmode& m)
{
    // A 24-bit colour mode is reported as 32 bits per pixel, while 5 + 6 + 5 stays 16.
    const int bits = m.redBits + m.greenBits + m.blueBits;
    return bits == 24 ? 32 : bits;
}

int LayerVideoModes(LayerVideoMode* out, int capacity)
{
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    if (!mon)
        return 0;
    int count = 0;
    const GLFWvidmode* modes = glfwGetVideoModes(mon, &count);
    if (!modes)
        return 0;
    int n = 0;
    // Modes beyond capacity are dropped without notice.
    for (int i = 0; i < count && n < capacity; i++)
        out[n++] = {modes[i].width, modes[i].height, ModeDepth(modes[i])};
    return n;
}

// Appends a window size to a mode list and returns the new count. A size that is not positive,
// exceeds the desktop, is already listed or finds the list full leaves the list and count as they
// were.
int LayerAddWindowSize(LayerVideoMode* modes, int count, int capacity, int width, int height, int desktopWidth,
                       int desktopHeight, int desktopBpp)
{
    if (width <= 0 || height <= 0 || width > desktopWidth || height > desktopHeight || count >= capacity)
        return count;
    for (int i = 0; i < count; i++)
        if (modes[i].width == width && modes[i].height == height && modes[i].bpp == desktopBpp)
            return count;
    modes[count] = {width, height, desktopBpp};
    return count + 1;
}

bool LayerDesktopMode(int* width, int* height, int* bpp)
{
    // On failure the three outputs are left untouched.
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    const GLFWvidmode* m = mon ? glfwGetVideoMode(mon) : nullptr;
    if (!m)
        return false;
    *width = m->width;
    *height = m->height;
    *bpp = ModeDepth(*m);
    return true;
}

int LayerGetGamma(float* red, float* green, float* blue, int capacity)
{
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    const GLFWgammaramp* ramp = mon ? glfwGetGammaRamp(mon) : nullptr;
    // A ramp that never rises (a virtual display's placeholder of zeros) counts as none:
    // raising it to a power would only write it back black.
    if (!ramp || ramp->size == 0 || ramp->red[ramp->size - 1] == 0 || ramp->green[ramp->size - 1] == 0 ||
        ramp->blue[ramp->size - 1] == 0)
        return 0;
    // A ramp cut to capacity can't be handed back: LayerSetGamma ignores a count that differs from
    // the display's ramp size.
    const int n = int(ramp->size) < capacity ? int(ramp->size) : capacity;
    for (int i = 0; i < n; i++) {
        red[i] = ramp->red[i] / 65535.0f;
        green[i] = ramp->green[i] / 65535.0f;
        blue[i] = ramp->blue[i] / 65535.0f;
    }
    return n;
}

void LayerSetGamma(const float* red, const float* green, const float* blue, int count)
{
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    const GLFWgammaramp* cur = mon ? glfwGetGammaRamp(mon) : nullptr;
    // The ramp must keep the display's own size.
    if (!cur || cur->size == 0 || int(cur->size) != count)
        return;
    const size_t n = static_cast<size_t>(count);
    std::vector<unsigned short> r(n), g(n), b(n);
    // Clamps to 0..1, then rounds to the nearest of 65536 steps: 0.5 becomes 32768.
    auto conv = [](float v) {
        if (v <= 0.0f) return (unsigned short)0;
        if (v >= 1.0f) return (unsigned short)65535;
        return (unsigned short)(v * 65535.0f + 0.5f);
    };
    for (int i = 0; i < count; i++) {
        r[size_t(i)] = conv(red[i]);
        g[size_t(i)] = conv(green[i]);
        b[size_t(i)] = conv(blue[i]);
    }
    GLFWgammaramp ramp{r.data(), g.data(), b.data(), unsigned(count)};
    // GLFW copies the ramp before it returns, so the vectors may die with this function.
    glfwSetGammaRamp(mon, &ramp);
}

// Answers the largest sample count the GL context supports, not the count of a given window; the
// argument is unused. A context must be current.
int glfwGetSamplesForCurrentRenderer(GLFWwindow*)
{
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return samples;
}

static bool s_retina = false;

void LayerWindowHint(int hint, int value)
{
    // This hint belongs to the layer, so it is remembered here and kept from GLFW.
    if (hint == kLayerHintRetinaFramebuffer) {
        s_retina = value != 0;
        return;
    }
    glfwWindowHint(hint, value);
}

bool LayerRetinaRequested() { return s_retina; }

GLFWwindow* LayerCreateWindow(int width, int height, const char* title, bool fullscreen)
{
    // The requested size counts only for a window; fullscreen takes the monitor's current size.
    if (!fullscreen)
        return glfwCreateWindow(width, height, title, nullptr, nullptr);
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    const GLFWvidmode* m = mon ? glfwGetVideoMode(mon) : nullptr;
    if (!m)
        return nullptr;
    // Asking for the monitor's current mode leaves the display mode as it is; the driver
    // renders at the chosen mode's size.
    glfwWindowHint(GLFW_RED_BITS, m->redBits);
    glfwWindowHint(GLFW_GREEN_BITS, m->greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, m->blueBits);
    glfwWindowHint(GLFW_REFRESH_RATE, m->refreshRate);
    return glfwCreateWindow(m->width, m->height, title, mon, nullptr);
}

// Modifier bits as they stand now: set while a key is held, except Caps Lock, which flips on each
// press.
static uint32_t s_native = 0;

uint32_t LayerNativeModifiers() { return s_native; }
void LayerResetModifiers() { s_native = 0; }

// Virtual key codes of F1 to F20 in the native numbering.
static const uint16_t kFunctionKeys[20] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                           103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

static uint8_t ShiftedUS(uint8_t c)
{
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 'A');
    // The two strings run in parallel: '2' at index 1 gives '@', so an edit to one needs the same
    // edit in the other.
    static const char plain[] = "1234567890-=[]\\;',./`";
    static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    const char* p = std::strchr(plain, c);
    // strchr finds the terminator when c is 0, hence the separate test of c.
    return (p && c) ? uint8_t(shifted[p - plain]) : c;
}

// Turns a GLFW key into a native event and keeps the modifier word current. Modifier keys yield a
// modifiers-changed event; other keys yield down, repeat or up with a character and, for function
// keys, a virtual key code. On false there is no event to deliver and out is not written.
bool LayerTranslateKey(int key, int scancode, int action, int mods, NativeKeyEvent* out)
{
    uint32_t bit = 0;
    switch (key) {
    case GLFW_KEY_LEFT_SHIFT: bit = kNativeShift; break;
    case GLFW_KEY_RIGHT_SHIFT: bit = kNativeRightShift; break;
    case GLFW_KEY_LEFT_CONTROL: bit = kNativeControl; break;
    case GLFW_KEY_RIGHT_CONTROL: bit = kNativeRightControl; break;
    case GLFW_KEY_LEFT_ALT: bit = kNativeOption; break;
    case GLFW_KEY_RIGHT_ALT: bit = kNativeRightOption; break;
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER: bit = kNativeCommand; break;
    case GLFW_KEY_CAPS_LOCK: bit = kNativeCapsLock; break;
    default: break;
    }
    if (bit) {
        if (action == GLFW_REPEAT)
            return false;
        if (bit == kNativeCapsLock) {
            // The lock changes on the press alone; acting on the release too would undo it.
            if (action != GLFW_PRESS)
                return false;
            s_native ^= bit;
        } else if (action == GLFW_PRESS) {
            s_native |= bit;
        } else {
            s_native &= ~bit;
        }
        *out = {kNativeModifiersChanged, 0, 0, s_native};
        return true;
    }

    NativeKeyEvent ev{action == GLFW_PRESS ? kNativeKeyDown : action == GLFW_REPEAT ? kNativeKeyRepeat
                                                                                     : kNativeKeyUp,
                      0, 0, s_native};
    const bool shift = (s_native & (kNativeShift | kNativeRightShift)) != 0;
    // GLFW reports Caps Lock in mods only when the window has that input mode enabled, so the
    // tracked bit is consulted as well.
    const bool caps = (s_native & kNativeCapsLock) || (mods & GLFW_MOD_CAPS_LOCK);
    if (key == GLFW_KEY_SPACE) {
        ev.character = ' ';
    } else if (key >= GLFW_KEY_APOSTROPHE && key <= GLFW_KEY_GRAVE_ACCENT) {
        const char* name = glfwGetKeyName(key, scancode);
        // The name follows the user's keyboard layout but counts only if it is a single ASCII
        // character. Otherwise the key code serves, being the US character itself, with letters
        // lowered.
        uint8_t c = (name && name[0] && !name[1] && uint8_t(name[0]) < 128) ? uint8_t(name[0]) : 0;
        if (!c)
            c = (key >= 'A' && key <= 'Z') ? uint8_t(key - 'A' + 'a') : uint8_t(key);
        const bool letter = c >= 'a' && c <= 'z';
        // Shift and Caps Lock cancel out on letters, so both together leave 'a' as it is. Caps
        // Lock alone doesn't touch '1'.
        if (shift != (letter && caps))
            c = ShiftedUS(c);
        ev.character = c;
    } else if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL) {
        // Follows GLFW's keypad order from KP_0 to KP_EQUAL; the \003 stands at the Enter key's
        // place.
        static const char kp[] = "0123456789./*-+\003=";
        ev.character = uint8_t(kp[key - GLFW_KEY_KP_0]);
        // The keypad bit goes into this event only, not into the tracked word.
        ev.modifiers |= kNativeKeypad;
    } else if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) {
        // The function keys share one character and are told apart by virtualKey: F5 gives 96, and
        // F21 to F25 give 0.
        ev.character = kNativeFunctionKeyChar;
        const int n = key - GLFW_KEY_F1;
        ev.virtualKey = n < 20 ? kFunctionKeys[n] : 0;
    } else {
        switch (key) {
        case GLFW_KEY_ESCAPE: ev.character = 27; break;
        case GLFW_KEY_ENTER: ev.character = 13; break;
        case GLFW_KEY_TAB: ev.character = 9; break;
        case GLFW_KEY_BACKSPACE: ev.character = 8; break;
        case GLFW_KEY_INSERT: ev.character = 5; break;  // the help key's place
        case GLFW_KEY_DELETE: ev.character = 127; break;
        case GLFW_KEY_RIGHT: ev.character = 29; break;
        case GLFW_KEY_LEFT: ev.character = 28; break;
        case GLFW_KEY_DOWN: ev.character = 31; break;
        case GLFW_KEY_UP: ev.character = 30; break;
        case GLFW_KEY_PAGE_UP: ev.character = 11; break;
        case GLFW_KEY_PAGE_DOWN: ev.character = 12; break;
        case GLFW_KEY_HOME: ev.character = 1; break;
        case GLFW_KEY_END: ev.character = 4; break;
        default: return false;
        }
    }
    *out = ev;
    return true;
}

unsigned LayerMouseButtonWord(int button, int action, unsigned modifierWord)
{
    static const unsigned bits[11] = {8, 32, 16, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
    // Bit 0 says pressed, and of the modifiers only bit 31 is carried over. Pressing button 1
    // gives 32 + 1 = 33; a button outside 0 to 10 adds no bit.
    unsigned word = (action == GLFW_PRESS ? 1u : 0u) | (modifierWord & (1u << 31));
    if (button >= 0 && button < 11)
        word |= bits[button];
    return word;
}

void LayerCapturePointer(GLFWwindow* w, bool on)
{
    if (!w)
        return;
    if (on) {
        glfwSetInputMode(w, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        // Set after the cursor is disabled, so this moves GLFW's virtual position and motion is
        // counted from the origin.
        glfwSetCursorPos(w, 0, 0);
    } else {
        glfwSetInputMode(w, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    }
}

void LayerHidePointerOver(GLFWwindow* w, bool over)
{
    glfwSetInputMode(w, GLFW_CURSOR, over ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
}

void LayerRestoreWindowSize(GLFWwindow* w, int width, int height, int* windowWidth, int* windowHeight)
{
    glfwSetWindowSize(w, width, height);
    // Reads the size back because the window system need not grant the one asked for.
    glfwGetWindowSize(w, windowWidth, windowHeight);
}
