// Shared body of the decoder fuzz targets. Input: two bytes of output capacity (little-endian,
// the low 12 bits), then the compressed stream. The stream is copied to a block of exactly its
// size and decoded into a block of exactly the capacity followed by guard bytes, so the
// sanitizers catch a read past srclen and the guard check a write past dstlen.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zr/encode/compr.h"

namespace compress_fuzz {

constexpr unsigned char kGuard = 0x5A;
constexpr size_t kGuardBytes = 32;

inline void CheckGuard(const std::vector<unsigned char>& dst, size_t dstlen) {
    for (size_t i = dstlen; i < dst.size(); i++)
        if (dst[i] != kGuard) abort();
}

// Decodes; returns the result. more: also continue with DecompressMore into a second block.
inline int64_t Decode(Compressor& c, const uint8_t* data, size_t size, bool more,
                      std::vector<unsigned char>* out = nullptr) {
    if (size < 2) return 0;
    size_t dstlen = (data[0] | size_t(data[1]) << 8) & 0x0FFF;
    std::vector<unsigned char> src(data + 2, data + size);
    src.shrink_to_fit();
    std::vector<unsigned char> dst(dstlen + kGuardBytes, kGuard);
    int64_t n = c.Decompress(dst.data(), dstlen, src.empty() ? nullptr : src.data(), src.size());
    if (n > int64_t(dstlen)) abort();
    CheckGuard(dst, dstlen);
    if (out && n > 0) out->assign(dst.begin(), dst.begin() + n);
    if (more) {
        size_t morelen = dstlen / 3;
        std::vector<unsigned char> dst2(morelen + kGuardBytes, kGuard);
        int64_t m = c.DecompressMore(dst2.data(), morelen);
        if (m < 0 || m > int64_t(morelen)) abort();
        CheckGuard(dst2, morelen);
    }
    return n;
}

// Compresses the stream bytes as plain data and checks that they decode back.
template <class C>
inline void RoundTrip(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192) return;
    C enc;
    std::vector<unsigned char> packed(size * 3 + 64);
    uint64_t n = enc.Compress(packed.data(), packed.size(), data, size);
    if (n == 0 || n > packed.size()) abort();
    C dec;
    std::vector<unsigned char> back(size + kGuardBytes, kGuard);
    if (dec.Decompress(back.data(), size, packed.data(), n) != int64_t(size)) abort();
    CheckGuard(back, size);
    if (memcmp(back.data(), data, size) != 0) abort();
}

}  // namespace compress_fuzz
