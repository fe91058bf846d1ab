// A thin framing over the LZ4 block format: u32 compressed length (little-endian), then one
// raw LZ4 block.
#pragma once

#include "zr/encode/compr.h"

class LZ4 : public Compressor {
public:
    int Init() override;
    // The high-compression encoder at level 16, limited to dstlen - 4 bytes; returns n + 4,
    // or 0 when the block does not fit.
    uint64_t Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    // The decoded size (at most dstlen), or a negative value for a damaged framing or block.
    int64_t Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    int64_t DecompressStream(void* dst, uint64_t dstlen, const void* source, uint64_t srclen) override;
    int64_t DecompressMore(void* dst, uint64_t dstlen) override;

    static constexpr int kLevel = 16;
};
