/*
 * Enciphers and deciphers buffers in place, 8 bytes at a time, with a context that holds the round
 * keys and substitution tables. A context must be set up with a key first; this fills the tables
 * by running the cipher on its own partly built state. The buffer calls then load each block as
 * two words, run 16 rounds and store the words back. The byte order chosen at set-up stays in the
 * context and governs loading, storing and table indexing alike.
 */
#include "zr/archive/blowfish.h"

#include <cstring>

namespace {

// Bytes 01 02 03 04 load as 0x04030201 in the engine's order and as 0x01020304 in the standard
// one. StoreWord must mirror this exactly, or a round trip would scramble the bytes.
inline uint32_t LoadWord(const unsigned char* p, uint32_t order) {
    if (order == kBlowfishStandardOrder)
        return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

inline void StoreWord(unsigned char* p, uint32_t v, uint32_t order) {
    if (order == kBlowfishStandardOrder) {
        p[0] = (unsigned char)(v >> 24);
        p[1] = (unsigned char)(v >> 16);
        p[2] = (unsigned char)(v >> 8);
        p[3] = (unsigned char)v;
    } else {
        p[0] = (unsigned char)v;
        p[1] = (unsigned char)(v >> 8);
        p[2] = (unsigned char)(v >> 16);
        p[3] = (unsigned char)(v >> 24);
    }
}

inline uint32_t Round(const BlowfishContext* c, uint32_t x) {
    uint32_t b0 = x & 0xFF, b1 = (x >> 8) & 0xFF, b2 = (x >> 16) & 0xFF, b3 = x >> 24;
    if (c->order == kBlowfishStandardOrder)  // S0 takes the most significant byte
        return ((c->S[0][b3] + c->S[1][b2]) ^ c->S[2][b1]) + c->S[3][b0];
    // The additions wrap at 32 bits by design of the cipher, so the words must stay uint32_t.
    return ((c->S[0][b0] + c->S[1][b1]) ^ c->S[2][b2]) + c->S[3][b3];
}

void EncipherWords(const BlowfishContext* c, uint32_t* pl, uint32_t* pr) {
    uint32_t l = *pl, r = *pr;
    for (int i = 0; i < 16; ++i) {
        l ^= c->P[i];
        r ^= Round(c, l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    uint32_t t = l;  // undo the last swap
    l = r;
    r = t;
    r ^= c->P[16];
    l ^= c->P[17];
    *pl = l;
    *pr = r;
}

void DecipherWords(const BlowfishContext* c, uint32_t* pl, uint32_t* pr) {
    uint32_t l = *pl, r = *pr;
    // The same rounds with the subkeys taken backwards, 17 down to 2, then 1 and 0 at the end.
    for (int i = 17; i > 1; --i) {
        l ^= c->P[i];
        r ^= Round(c, l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    uint32_t t = l;
    l = r;
    r = t;
    r ^= c->P[1];
    l ^= c->P[0];
    *pl = l;
    *pr = r;
}

}  // namespace

int BlowfishInitOrder(BlowfishContext* ctx, const unsigned char* key, BlowfishByteOrder order) {
    if (!key)
        return 0;
    ctx->initialised = 1;
    ctx->order = order;
    std::memcpy(ctx->P, kBlowfishInitP, sizeof ctx->P);
    std::memcpy(ctx->S, kBlowfishInitS, sizeof ctx->S);
    const uint32_t k0 = LoadWord(key, order), k1 = LoadWord(key + 4, order);
    // The 8 key bytes make two words that alternate over the 18 subkeys: k0 for even indices, k1
    // for odd.
    for (int i = 0; i < 18; ++i)
        ctx->P[i] ^= (i & 1) ? k1 : k0;
    uint32_t l = 0, r = 0;
    // The pair l, r is carried from one call to the next and on into the S tables, and each call
    // already uses the entries replaced so far. The order of both loops is therefore part of the
    // cipher: 9 + 4 * 128 = 521 encryptions.
    for (int i = 0; i < 18; i += 2) {
        EncipherWords(ctx, &l, &r);
        ctx->P[i] = l;
        ctx->P[i + 1] = r;
    }
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < 256; i += 2) {
            EncipherWords(ctx, &l, &r);
            ctx->S[s][i] = l;
            ctx->S[s][i + 1] = r;
        }
    }
    return 1;
}

int BlowfishInit(BlowfishContext* ctx, const unsigned char* key) {
    return BlowfishInitOrder(ctx, key, kBlowfishEngineOrder);
}

void BlowfishCryptBlock(BlowfishContext* ctx, unsigned char* block, int direction) {
    uint32_t l = LoadWord(block, ctx->order), r = LoadWord(block + 4, ctx->order);
    if (direction == 0)
        EncipherWords(ctx, &l, &r);
    else
        DecipherWords(ctx, &l, &r);
    StoreWord(block, l, ctx->order);
    StoreWord(block + 4, r, ctx->order);
}

static uint64_t CryptBuffer(BlowfishContext* ctx, void* buffer, uint64_t length, int direction) {
    if (!ctx->initialised)
        return length;
    // A length of 13 processes 16 bytes, so up to 7 bytes past the given length are rewritten.
    const uint64_t rounded = (length + 7) & ~(uint64_t)7;
    unsigned char* p = static_cast<unsigned char*>(buffer);
    for (uint64_t off = 0; off < rounded; off += 8)
        BlowfishCryptBlock(ctx, p + off, direction);
    return rounded;
}

uint64_t BlowfishEncrypt(BlowfishContext* ctx, void* buffer, uint64_t length) {
    return CryptBuffer(ctx, buffer, length, 0);
}

uint64_t BlowfishDecrypt(BlowfishContext* ctx, void* buffer, uint64_t length) {
    return CryptBuffer(ctx, buffer, length, 1);
}
