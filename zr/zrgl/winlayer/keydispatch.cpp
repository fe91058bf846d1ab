/*
 * Each press or release reaches the host as a key callback first and then, for a press with
 * capture on, a character callback. DispatchNativeKeyEvent builds the host's modifier word once
 * and routes by event kind, while DispatchTypedCodePoint is a separate entry for text. All state
 * sits behind the target's pointers, so nothing is kept here between calls.
 */
#include "zr/zrgl/winlayer/keydispatch.h"

#include "zr/zrgl/winlayer/charset.h"

void DispatchNativeKeyPress(const NativeKeyEvent* ev, int pressed, unsigned modifiers, const KeyDispatchRule& rule,
                            const KeyDispatchTarget& t)
{
    if (!t.keyfunc || !ev)
        return;
    int key = 0;
    uint8_t character = 0;
    if (!MapNativeKey(ev->character, ev->virtualKey, ev->modifiers, &key, &character)) {
        if (pressed && *t.charCapture && character && t.charfunc)
            t.charfunc(character, t.charuser);
        return;
    }
    // Bit 30 is set for either Control key. Masking with 0x1F turns both 'c' (0x63) and 'C' (0x43)
    // into 3; the key code stays as it was.
    if (rule.controlLetters && (modifiers & (1u << 30)) &&
        ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')))
        character = uint8_t(character & 0x1F);
    // Taken before the callback because its handler may switch capture. The flag also catches a
    // switch off and on again, which comparing the two states would miss.
    const int wasOn = *t.charCapture;
    *t.captureChanged = 0;
    t.keyfunc(key, pressed, modifiers, t.keyuser);
    if (pressed && wasOn && *t.charCapture && !*t.captureChanged && character && t.charfunc)
        t.charfunc(character, t.charuser);
    *t.captureChanged = 0;
}

void DispatchNativeKeyEvent(const NativeKeyEvent* ev, const KeyDispatchRule& rule, const KeyDispatchTarget& t)
{
    if (!t.keyfunc || !ev)
        return;
    const unsigned mods = ModifierWordFromNative(ev->modifiers);
    switch (ev->kind) {
    case kNativeKeyDown:
    case kNativeKeyRepeat:
        DispatchNativeKeyPress(ev, 1, mods, rule, t);
        break;
    case kNativeKeyUp:
        DispatchNativeKeyPress(ev, 0, mods, rule, t);
        break;
    case kNativeModifiersChanged: {
        const uint32_t now = ev->modifiers, changed = now ^ *t.lastModifiers;
        const bool either = rule.modifierKeys == ModifierKeyReport::EitherKeyHeld;
        const uint32_t ctl = kNativeControl | kNativeRightControl, opt = kNativeOption | kNativeRightOption;
        if (changed & ctl)
            t.keyfunc(kKeyControl, (now & (either ? ctl : kNativeControl)) ? 1 : 0, mods, t.keyuser);
        if (changed & opt)
            t.keyfunc(kKeyOption, (now & (either ? opt : kNativeOption)) ? 1 : 0, mods, t.keyuser);
        *t.lastModifiers = now;
        break;
    }
    default:
        break;
    }
}

void DispatchTypedCodePoint(uint32_t codepoint, const KeyDispatchTarget& t)
{
    if (codepoint < 128 || !*t.charCapture || !t.charfunc)
        return;
    t.charfunc(CodePointToHostByte(codepoint), t.charuser);
}
