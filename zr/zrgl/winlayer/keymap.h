// The driver's key encoding. The window layer hands the driver a native key event (kind,
// character code, virtual key code, native modifier word) in the layout of the desktop
// system the engine was first written for; the driver turns it into the host's key codes.
#pragma once

#include <cstdint>

// Event kinds.
enum : int {
    kNativeKeyDown = 1,
    kNativeKeyRepeat = 2,
    kNativeKeyUp = 3,
    kNativeModifiersChanged = 4,
};

// Native modifier bits.
enum : uint32_t {
    kNativeCommand = 0x0100,
    kNativeShift = 0x0200,
    kNativeCapsLock = 0x0400,
    kNativeOption = 0x0800,
    kNativeControl = 0x1000,
    kNativeRightShift = 0x2000,
    kNativeRightOption = 0x4000,
    kNativeRightControl = 0x8000,
    kNativeKeypad = 0x10000,  // bit 16: the key is on the numeric keypad
};

struct NativeKeyEvent {
    int kind;
    uint8_t character;    // character code of the key (one byte)
    uint16_t virtualKey;  // virtual key code (function keys)
    uint32_t modifiers;   // native modifier word after the event
};

// The character code of function keys; their virtual key code tells which one.
inline constexpr uint8_t kNativeFunctionKeyChar = 16;

// Host key codes of the two modifier events.
inline constexpr int kKeyControl = 4094;
inline constexpr int kKeyOption = 4095;

// The modifier word of the host callbacks from a native modifier word.
constexpr unsigned ModifierWordFromNative(uint32_t native)
{
    unsigned m = 0;
    if (native & (kNativeShift | kNativeRightShift)) m |= 1u << 31;
    if (native & (kNativeControl | kNativeRightControl)) m |= 1u << 30;
    if (native & (kNativeOption | kNativeRightOption)) m |= 1u << 29;
    return m;
}
// ... and from GLFW's modifier bits (shift 1, control 2, alt 4).
constexpr unsigned ModifierWordFromGLFW(int mods)
{
    unsigned m = 0;
    if (mods & 1) m |= 1u << 31;
    if (mods & 2) m |= 1u << 30;
    if (mods & 4) m |= 1u << 29;
    return m;
}

// The key table. For a key press or release with character code c (and virtual key vk for
// function keys, native modifiers for the enter key): *key receives the host key code, or 0
// when no key event is sent; *character receives the character for the character event
// (0: none). Answers whether a key event is sent.
bool MapNativeKey(uint8_t c, uint16_t vk, uint32_t native, int* key, uint8_t* character);
