/*
 * Hashes a byte string by adding 12 bytes at a time to three 32-bit words and mixing them, then
 * folding in the tail and the total length. Arithmetic wraps modulo 2^32.
 */
#include "zr/utils/zrhash.h"

#include <cstdint>

namespace {

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// Builds the word from single bytes, so neither alignment nor the machine's byte order affects the
// hash.
inline uint32_t Load32(const unsigned char* k)
{
    return uint32_t(k[0]) | (uint32_t(k[1]) << 8) | (uint32_t(k[2]) << 16) | (uint32_t(k[3]) << 24);
}

}  // namespace

unsigned HashBytes(const void* data, unsigned length, unsigned initval)
{
    const unsigned char* k = static_cast<const unsigned char*>(data);
    uint32_t a = 0xa5be5705u;
    uint32_t b = 0xa5be5705u;
    uint32_t c = initval;
    unsigned len = length;

    while (len >= 12) {
        a += Load32(k);
        b += Load32(k + 4);
        c += Load32(k + 8);
        Mix(a, b, c);
        k += 12;
        len -= 12;
    }

    // The low byte of c is left for the length.
    c += length;
    // Each case falls through to add the remaining lower bytes. A length of 14 leaves 2 after one
    // round: k[1] goes to bits 8 to 15 of a and k[0] to its low byte. With no tail, the final Mix
    // still runs.
    switch (len) {
    case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
    case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];
    case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
    }
    Mix(a, b, c);
    return c;
}
