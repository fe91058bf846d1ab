// The archive cipher: a 64-bit block cipher with the round structure and key schedule of
// Blowfish and an 8-byte key, used in electronic-codebook mode over whole buffers. It
// deciphers enciphered archive entries and serves the network login and the script cypher.
//
// The engine forms words little-endian (key bytes 0-3 are K0, 4-7 are K1; a block's bytes
// 0-3 are L, 4-7 are R) and indexes S0 by a word's least significant byte. The standard
// byte order (big-endian words, S0 indexed by the most significant byte) can be chosen
// with BlowfishInitOrder; it exists so the core can be checked against published vectors.
#pragma once

#include <cstdint>

enum BlowfishByteOrder : uint32_t {
    kBlowfishEngineOrder = 0,    // the engine's little-endian forming (the default)
    kBlowfishStandardOrder = 1,  // big-endian forming of the published cipher
};

struct BlowfishContext {
    uint32_t initialised;  // non-zero once a key has been set
    uint32_t order;        // a BlowfishByteOrder
    uint32_t P[18];
    uint32_t S[4][256];
};

// The initial tables (the hexadecimal digits of pi), copied into a context before the key.
extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[4][256];

// Sets up the context from an 8-byte key in the engine's byte order. 1, or 0 without a key
// (the context is then left untouched).
int BlowfishInit(BlowfishContext* ctx, const unsigned char* key);
// The same with a chosen byte order.
int BlowfishInitOrder(BlowfishContext* ctx, const unsigned char* key, BlowfishByteOrder order);

// Enciphers the buffer in place over length rounded up to a multiple of 8 (the buffer must
// hold that many bytes) and returns the rounded length; 0 for length 0. An uninitialised
// context changes nothing and returns length unchanged.
uint64_t BlowfishEncrypt(BlowfishContext* ctx, void* buffer, uint64_t length);
// Deciphers in place in the same way.
uint64_t BlowfishDecrypt(BlowfishContext* ctx, void* buffer, uint64_t length);
// Enciphers (direction 0) or deciphers (non-zero) one 8-byte block in place.
void BlowfishCryptBlock(BlowfishContext* ctx, unsigned char* block, int direction);
