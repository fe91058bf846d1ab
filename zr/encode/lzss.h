// LZSS: a 4096-byte ring window, matches of 3 to 18 bytes, and flag bytes (least significant
// bit first, 1 = literal) in front of each group of eight items. A reference is two bytes:
// ring position = b0 | (b1 & 0xF0) << 4, length = (b1 & 0x0F) + 3.
#pragma once

#include "zr/encode/compr.h"
#include "zr/encode/matchtree.h"

class LZSS : public Compressor {
public:
    static constexpr int N = 4096;       // ring window
    static constexpr int F = 18;         // longest match
    static constexpr int THRESHOLD = 2;  // references are longer than this
    static constexpr int kStart = N - F; // the first ring position written

    LZSS();
    int Init() override;
    // The bytes written since the object was made or last reset, or 0 for an empty input or
    // a dst without at least one byte to spare.
    uint64_t Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    // The bytes written to dst (at most dstlen); a truncated input ends early, so a short
    // result shows the caller that the stream did not cover the expected size.
    int64_t Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    // Not supported: both end the program through the assertion routine.
    int64_t DecompressStream(void* dst, uint64_t dstlen, const void* source, uint64_t srclen) override;
    int64_t DecompressMore(void* dst, uint64_t dstlen) override;

private:
    unsigned char m_ring[N + F - 1];
    uint64_t m_lookahead = 0;
    uint64_t m_codesize = 0;
    // Matches are recorded as ring positions, the first of equal length found staying.
    MatchTree<uint32_t, F, matchtree::FirstPosition> m_tree;
    static_assert(decltype(m_tree)::N == N);
};
