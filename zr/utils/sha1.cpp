#include "zr/utils/sha1.h"

#include <cstring>

namespace {

inline uint32_t Rol(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

}  // namespace

void Sha1Init(Sha1Context* context)
{
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xc3d2e1f0u;
    context->count[0] = 0;
    context->count[1] = 0;
}

void Sha1Transform(Sha1Context* context, const unsigned char block[64])
{
    // The message schedule lives on this call's stack, so two threads may hash at once.
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
               (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = context->state[0];
    uint32_t b = context->state[1];
    uint32_t c = context->state[2];
    uint32_t d = context->state[3];
    uint32_t e = context->state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdcu;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6u;
        }
        uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
    context->state[4] += e;
}

void Sha1Update(Sha1Context* context, const void* data, unsigned len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned j = (context->count[0] >> 3) & 63;
    uint32_t bitsLow = uint32_t(len) << 3;
    if ((context->count[0] += bitsLow) < bitsLow)
        context->count[1]++;
    context->count[1] += uint32_t(len >> 29);

    unsigned i = 0;
    if (uint64_t(j) + len > 63) {
        i = 64 - j;
        std::memcpy(&context->buffer[j], p, i);
        Sha1Transform(context, context->buffer);
        for (; len - i >= 64; i += 64)
            Sha1Transform(context, p + i);
        j = 0;
    }
    if (len > i)
        std::memcpy(&context->buffer[j], p + i, len - i);
}

void Sha1Final(unsigned char digest[20], Sha1Context* context)
{
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = (unsigned char)(context->count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
    static const unsigned char kPad80 = 0x80;
    static const unsigned char kZero = 0;
    Sha1Update(context, &kPad80, 1);
    while ((context->count[0] & 504) != 448)
        Sha1Update(context, &kZero, 1);
    Sha1Update(context, length, 8);
    for (int i = 0; i < 20; ++i)
        digest[i] = (unsigned char)(context->state[i >> 2] >> ((3 - (i & 3)) * 8));
    std::memset(context, 0, sizeof(*context));
}
