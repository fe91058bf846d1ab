// The native key dispatch both renderer plug-ins share: a native key event (key-down,
// auto-repeat, key-up or a modifier change) turned into the host's key and character
// callbacks, with the character-capture rule around the key callback.
#pragma once

#include <cstdint>

#include "zr/zrgl/winlayer/keymap.h"

// What the pressed flag of the two modifier keys (4094 Control, 4095 Option) reports on a
// modifier change.
enum class ModifierKeyReport {
    LeftKeyHeld,    // the left key is held (the right key alone reports 0 on both edges)
    EitherKeyHeld,  // either key is held
};

// Where the plug-ins differ.
struct KeyDispatchRule {
    ModifierKeyReport modifierKeys;
    // With Control held a letter types its control character (Control+C is 3).
    bool controlLetters;
};

// The host's callbacks and the plug-in's state the dispatch reads and writes. The capture
// flags are the plug-in's own: CaptureChar, called from inside the key callback, sets
// *captureChanged when it switches *charCapture.
struct KeyDispatchTarget {
    void (*keyfunc)(int key, int pressed, unsigned modifiers, void* user);
    void* keyuser;
    void (*charfunc)(unsigned char character, void* user);
    void* charuser;
    int* charCapture;
    int* captureChanged;
    uint32_t* lastModifiers;  // the native modifier word of the last modifier change
};

// One native event; nothing without a key callback or an event.
void DispatchNativeKeyEvent(const NativeKeyEvent* ev, const KeyDispatchRule& rule, const KeyDispatchTarget& target);
// The key-down, auto-repeat or key-up part: the key table, then the key callback and the
// character that follows it (pressed 1 or 0, the host's modifier word).
void DispatchNativeKeyPress(const NativeKeyEvent* ev, int pressed, unsigned modifiers, const KeyDispatchRule& rule,
                            const KeyDispatchTarget& target);

// A character the window system typed as text (a code point) that no key event carries: the
// characters outside ASCII, which have no key of their own in the key table. On key-down with
// character capture on they arrive as a character event alone, as the host's 8-bit byte ("?"
// when it has none). ASCII comes with its key event, so a code point below 128 is not sent
// twice.
void DispatchTypedCodePoint(uint32_t codepoint, const KeyDispatchTarget& target);
