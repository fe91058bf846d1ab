// The null compressor and the choice of a coder by an archive entry's method number.
#include "zr/encode/compr.h"

#include <cstring>

#include "zr/encode/lz4comp.h"
#include "zr/encode/lzhuf.h"
#include "zr/encode/lzss.h"
#include "zr/encode/nullcomp.h"
#include "zr/kernel/zrmalloc.h"

int NullCompressor::Init() { return 1; }

// A dst smaller than the source is refused rather than overrun.
uint64_t NullCompressor::Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    if (srclen > dstlen) return 0;
    if (srclen) memcpy(dst, src, srclen);
    return srclen;
}

// Copies at most dstlen bytes; a short count tells the caller the sizes did not agree.
int64_t NullCompressor::Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    uint64_t n = srclen < dstlen ? srclen : dstlen;
    if (n) memcpy(dst, src, n);
    return static_cast<int64_t>(n);
}

int64_t NullCompressor::DecompressStream(void*, uint64_t, const void*, uint64_t) {
    _ZRassert("0", "zr/encode/compr", 30);
}

int64_t NullCompressor::DecompressMore(void*, uint64_t) {
    _ZRassert("0", "zr/encode/compr", 36);
}

Compressor* CreateCompressorForMethod(unsigned method) {
    switch (method) {
    case 1: return new LZSS;
    case 2: return new LZHUF;
    case 3:
    case 4: return new LZ4;
    default: return nullptr;
    }
}
