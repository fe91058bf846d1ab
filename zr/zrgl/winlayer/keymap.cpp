/*
 * Sorts a character code into function key, printable, high byte or control code; the first group
 * that fits decides. Both outputs are zeroed first, so a path that sets one leaves the other at 0,
 * and a false return may still carry a character.
 */
#include "zr/zrgl/winlayer/keymap.h"

bool MapNativeKey(uint8_t c, uint16_t vk, uint32_t native, int* key, uint8_t* character)
{
    *key = 0;
    *character = 0;
    if (c == kNativeFunctionKeyChar) {
        switch (vk) {
        case 96: case 97: case 98: case 99: case 100: case 101:
        case 103: case 109: case 111: case 118: case 120: case 122:
            *key = 0xF00 + vk;
            return true;
        default:
            return false;
        }
    }
    if (c >= 32 && c <= 126) {
        *key = c;
        *character = c;
        return true;
    }
    if (c >= 128) {
        // No key event; the character alone.
        *character = c;
        return false;
    }
    // With the keypad bit, code 3 becomes 13 and sends that key; without it, 3 reaches the default
    // as a character alone.
    if (c == 3 && (native & kNativeKeypad))
        c = 13;
    switch (c) {
    case 8: case 9: case 27: case 13:
        *key = c;
        *character = c;
        return true;
    case 1: *key = 0xF01; return true;
    case 4: *key = 0xF04; return true;
    case 5: *key = 0xF05; return true;
    case 6: case 127: *key = 0xF06; return true;
    case 11: *key = 0xF0B; return true;
    case 12: *key = 0xF0C; return true;
    case 28: case 29: case 30: case 31: *key = 0xF00 + c; return true;
    default:
        *character = c;
        return false;
    }
}
