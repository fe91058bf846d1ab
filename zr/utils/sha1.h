// SHA-1 message digest (incremental). Reentrant: all state is in the caller's context.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha1Context {
    uint32_t state[5];
    uint32_t count[2];  // message length in bits, low word first
    unsigned char buffer[64];
};

void Sha1Init(Sha1Context* context);
// Appends len bytes; every full 64-byte block is compressed at once.
void Sha1Update(Sha1Context* context, const void* data, unsigned len);
// Pads, writes the 20 digest bytes and zeroes the context (Sha1Init it again before reuse).
void Sha1Final(unsigned char digest[20], Sha1Context* context);
// One compression of a 64-byte block into the context's state. Where the processor has SHA
// instructions they do the work; elsewhere Sha1PortableBlocks.
void Sha1Transform(Sha1Context* context, const unsigned char block[64]);
// The compression of n consecutive 64-byte blocks in portable code.
void Sha1PortableBlocks(uint32_t state[5], const unsigned char* blocks, size_t n);
