// SHA-224, SHA-256, SHA-384 and SHA-512 message digests, incremental and one-shot.
// Reentrant: all state is in the caller's context. The message length is kept in full
// (64-bit bit count for SHA-224/256, 128-bit for SHA-384/512), so long streams hash correctly.
#pragma once

#include <cstdint>

struct Sha256Context {
    uint64_t totalLength;       // bytes of the whole blocks already compressed
    unsigned length;            // pending bytes in block
    unsigned char block[2 * 64];
    uint32_t h[8];
};
using Sha224Context = Sha256Context;

struct Sha512Context {
    uint64_t totalLength;
    unsigned length;
    unsigned char block[2 * 128];
    uint64_t h[8];
};
using Sha384Context = Sha512Context;

constexpr unsigned kSha224DigestSize = 28;
constexpr unsigned kSha256DigestSize = 32;
constexpr unsigned kSha384DigestSize = 48;
constexpr unsigned kSha512DigestSize = 64;

void Sha224Init(Sha224Context* ctx);
void Sha224Update(Sha224Context* ctx, const void* data, unsigned len);
void Sha224Final(Sha224Context* ctx, unsigned char* digest);  // 28 bytes
void Sha224Digest(const void* data, unsigned len, unsigned char* digest);

void Sha256Init(Sha256Context* ctx);
void Sha256Update(Sha256Context* ctx, const void* data, unsigned len);
void Sha256Final(Sha256Context* ctx, unsigned char* digest);  // 32 bytes
void Sha256Digest(const void* data, unsigned len, unsigned char* digest);

void Sha384Init(Sha384Context* ctx);
void Sha384Update(Sha384Context* ctx, const void* data, unsigned len);
void Sha384Final(Sha384Context* ctx, unsigned char* digest);  // 48 bytes
void Sha384Digest(const void* data, unsigned len, unsigned char* digest);

void Sha512Init(Sha512Context* ctx);
void Sha512Update(Sha512Context* ctx, const void* data, unsigned len);
void Sha512Final(Sha512Context* ctx, unsigned char* digest);  // 64 bytes
void Sha512Digest(const void* data, unsigned len, unsigned char* digest);
