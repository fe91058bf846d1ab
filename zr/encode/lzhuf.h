// LZHUF: LZSS with a 4096-byte window and matches of up to 60 bytes; literals and match
// lengths are coded with an adaptive Huffman code, the upper six bits of a match's distance
// with a fixed prefix code and the lower six bits plainly. Bits are sent most significant first.
#pragma once

#include "zr/encode/compr.h"
#include "zr/encode/matchtree.h"

class LZHUF : public Compressor {
public:
    static constexpr int N = 4096;                   // ring window
    static constexpr int F = 60;                     // longest match
    static constexpr int THRESHOLD = 2;              // a match is at least 3 bytes
    static constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314 symbols: bytes and match lengths
    static constexpr int T = N_CHAR * 2 - 1;         // 627 tree nodes
    static constexpr int R = T - 1;                  // root
    static constexpr unsigned MAX_FREQ = 0x8000;     // the model rebuilds when the root reaches it
    static constexpr int kStart = N - F;             // 4036, the first ring position written

    LZHUF();
    int Init() override;
    // Bytes written to dst, or 0 when dst is too small or srclen is 0.
    uint64_t Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    // Bytes written to dst, at most dstlen. The stream has no end marker: missing input reads as
    // zero bits, so the caller asks InputOverrun() whether the input really covered the output.
    int64_t Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) override;
    // The same as Decompress, from a memory source of srclen bytes.
    int64_t DecompressStream(void* dst, uint64_t dstlen, const void* source, uint64_t srclen) override;
    // Continues the previous decoding, with its input left over, into a new output block.
    int64_t DecompressMore(void* dst, uint64_t dstlen) override;

    // True when decoding since the last reset needed bits beyond the end of the input given
    // (a truncated stream).
    bool InputOverrun() const { return m_pastEnd * 8 > m_getlen; }

private:
    friend struct LzhufTestAccess;  // drives the model with chosen symbols in the tests

    // Adaptive Huffman model.
    void StartHuff();
    void Reconst();
    void Update(int c);
    // Bit output; false once the output block is used up.
    bool Putcode(int l, uint32_t c);
    bool Put16(int l, uint16_t c);
    bool PutByte(unsigned char b);
    bool EncodeChar(unsigned c);
    bool EncodePosition(unsigned c);
    // Bit input.
    void Fill();
    int GetBit();
    int GetByte();
    int DecodeChar();
    int DecodePosition();

    unsigned char m_ring[N + F - 1];
    // Match finder: matches of 3 bytes or more, recorded as distance - 1, the nearest of equal
    // length winning.
    MatchTree<uint16_t, F, matchtree::NearestDistance<THRESHOLD>> m_tree;
    static_assert(decltype(m_tree)::N == N);
    // Model.
    uint16_t m_freq[T + 1];
    uint16_t m_son[T];
    uint16_t m_prnt[T + N_CHAR];
    // Bit input and output.
    uint16_t m_getbuf = 0;
    uint8_t m_getlen = 0;
    uint16_t m_putbuf = 0;
    uint8_t m_putlen = 0;
    // Input, output and counters.
    const unsigned char* m_in = nullptr;
    uint64_t m_inLeft = 0;
    uint64_t m_pastEnd = 0;  // zero bytes shifted in past the end of the input
    unsigned char* m_out = nullptr;
    uint64_t m_outLeft = 0;
    uint64_t m_written = 0;
    // Resumable decoder.
    int m_state = 0;  // 0 need a symbol, 1 a literal waits for room, 2 a match copy is under way
    unsigned m_symbol = 0;
    unsigned m_matchSrc = 0;
    unsigned m_matchLen = 0;
    unsigned m_matchDone = 0;
    unsigned m_r = kStart;
};
