// The compressor of stored archive entries: a plain copy.
#pragma once

#include "zr/encode/compr.h"

class NullCompressor : public Compressor {
public:
    int Init() override;
    // Copies srclen bytes and returns srclen; 0 when dst holds fewer than srclen bytes.
    uint64_t Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    // Copies srclen bytes, but never more than dstlen; returns the bytes copied.
    int64_t Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    // Not supported: both end the program through the assertion routine.
    int64_t DecompressStream(void* dst, uint64_t dstlen, const void* source, uint64_t srclen) override;
    int64_t DecompressMore(void* dst, uint64_t dstlen) override;
};
