// The driver's window-system layer over the stock GLFW library: the display-mode list,
// the display gamma ramp, the renderer's sample limit, full screen without a display-mode
// change, and native key events synthesised from GLFW's key callback.
#pragma once

#include <cstdint>

#include "zr/zrgl/winlayer/keymap.h"

struct GLFWwindow;

struct LayerVideoMode {
    int width;
    int height;
    int bpp;
};

// Initialises the window library; false on failure.
bool LayerInit();
void LayerTerminate();

// The primary monitor's video modes (at most capacity); 0 when there is no monitor. The
// depth counts the pad byte of 24-bit colour modes, as the desktop's mode lists do (8/8/8
// becomes 32).
int LayerVideoModes(LayerVideoMode* out, int capacity);
// The display's own mode is never changed here (a window, or a full-screen window over the
// desktop's mode, rendering at the chosen size), so a window size the host's settings ask for
// (config.ini's xres × yres) is a mode as well, though a virtual display lists only its own
// size and a monitor its own few modes: appended to the count modes at the desktop's depth
// when both sides are above 0 and within the desktop's, the list has room and no mode has
// that size and depth. Answers the new count.
int LayerAddWindowSize(LayerVideoMode* modes, int count, int capacity, int width, int height, int desktopWidth,
                       int desktopHeight, int desktopBpp);
// The host's section of config.ini, where its window size (xres, yres) is kept.
inline constexpr const char* kLayerHostSection = "Kestrune";
// The primary monitor's current size and depth; false when there is none.
bool LayerDesktopMode(int* width, int* height, int* bpp);

// Gamma ramp of the primary monitor as floats 0..1, at most capacity entries per channel;
// the entry count, 0 when the display has no ramp.
int LayerGetGamma(float* red, float* green, float* blue, int capacity);
// Sets a ramp of count entries per channel; nothing when the display has no ramp.
void LayerSetGamma(const float* red, const float* green, const float* blue, int count);

// The highest multisample count of the renderer of the window's context (which is current).
int glfwGetSamplesForCurrentRenderer(GLFWwindow* window);

// The window hint asking for a high-resolution framebuffer on the desktop the engine was
// first written for; this system has none, so the layer takes it without complaint.
inline constexpr int kLayerHintRetinaFramebuffer = 0x21011;
// A window hint; kLayerHintRetinaFramebuffer is recorded (LayerRetinaRequested) and not
// passed on, every other hint goes to GLFW.
void LayerWindowHint(int hint, int value);
bool LayerRetinaRequested();

// Creates the window. fullscreen: on the primary monitor at the monitor's current mode
// (the display mode is never changed); else a plain window of width × height. Null on
// failure.
GLFWwindow* LayerCreateWindow(int width, int height, const char* title, bool fullscreen);

// Turns one GLFW key callback into a native key event; false when the key has none.
// The modifier state is tracked per key (left and right apart) from the events themselves.
bool LayerTranslateKey(int key, int scancode, int action, int mods, NativeKeyEvent* out);
// The tracked native modifier word, and its reset (on window destruction).
uint32_t LayerNativeModifiers();
void LayerResetModifiers();

// The host's mouse-button word of a GLFW button event: the button's bit (none past the
// eleventh button), 1 while pressed, and the shift bit of the modifier word (as made by
// ModifierWordFromGLFW).
unsigned LayerMouseButtonWord(int button, int action, unsigned modifierWord);
// Captures the pointer (hidden, and held at the window's origin) or lets it go; nothing
// without a window.
void LayerCapturePointer(GLFWwindow* w, bool on);
// Hides the system pointer while it is over the window, shows it again when it leaves.
void LayerHidePointerOver(GLFWwindow* w, bool over);
// Puts the window back to width × height (after its framebuffer changed size) and reads the
// size it has then into *windowWidth, *windowHeight.
void LayerRestoreWindowSize(GLFWwindow* w, int width, int height, int* windowWidth, int* windowHeight);
// A pointer coordinate in window units scaled to a drawing surface of surface pixels across
// a window of window units (unscaled when the window's size is not known yet).
inline double LayerScaleToSurface(double v, double surface, int window) { return window ? v * surface / window : v; }
