// The block compressor interface shared by the archive layer's decoders.
#pragma once

#include <cstdint>

class Compressor {
public:
    virtual ~Compressor() = default;
    // Resets the object to the state of a new one; 1 when ready.
    virtual int Init() = 0;
    // Bytes written to dst, 0 on failure.
    virtual uint64_t Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) = 0;
    // Bytes written to dst; never more than dstlen. (A signed result for coders that report damage.)
    virtual int64_t Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) = 0;
    virtual int64_t DecompressStream(void* dst, uint64_t dstlen, const void* source, uint64_t srclen) = 0;
    virtual int64_t DecompressMore(void* dst, uint64_t dstlen) = 0;
};

// The coder of an archive entry's method number: 1 LZSS, 2 LZHUF, 3 and 4 LZ4 framing;
// anything else (stored) gets null. The caller owns the new object.
Compressor* CreateCompressorForMethod(unsigned method);
