#include "zr/encode/lz4comp.h"

#include <lz4.h>
#include <lz4hc.h>

#include <climits>

namespace {

uint32_t ReadU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteU32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

int LZ4::Init() { return 1; }

uint64_t LZ4::Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    if (dstlen < 4 || srclen > uint64_t(LZ4_MAX_INPUT_SIZE)) return 0;
    uint64_t room = dstlen - 4;
    if (room > uint64_t(INT_MAX)) room = INT_MAX;
    unsigned char* out = static_cast<unsigned char*>(dst);
    // The library reads through the source pointer even for an empty block.
    static const char kEmpty = 0;
    const char* in = srclen ? static_cast<const char*>(src) : &kEmpty;
    int n = LZ4_compress_HC(in, reinterpret_cast<char*>(out + 4),
                            int(srclen), int(room), kLevel);
    if (n <= 0) return 0;
    WriteU32(out, uint32_t(n));
    return uint64_t(n) + 4;
}

int64_t LZ4::Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    if (srclen < 4) return -1;
    const unsigned char* in = static_cast<const unsigned char*>(src);
    uint32_t n = ReadU32(in);
    // The stored length is outside input: it must lie inside the block we were given.
    if (n > srclen - 4 || n > uint32_t(INT_MAX)) return -1;
    int cap = dstlen > uint64_t(INT_MAX) ? INT_MAX : int(dstlen);
    return LZ4_decompress_safe(reinterpret_cast<const char*>(in + 4), static_cast<char*>(dst),
                               int(n), cap);
}

int64_t LZ4::DecompressStream(void*, uint64_t, const void*, uint64_t) { return 0; }

int64_t LZ4::DecompressMore(void*, uint64_t) { return 0; }
