#include "zr/encode/lzhuf.h"

#include <array>
#include <cstring>

#include "zr/kernel/zrmalloc.h"

namespace {

// The fixed prefix code of a match position's upper six bits: a canonical code whose lengths
// by value are 3 (0), 4 (1-3), 5 (4-11), 6 (12-23), 7 (24-47) and 8 bits (48-63), assigned in
// increasing order of value.
struct PositionCode {
    std::array<uint8_t, 64> len{};   // encoder: code length
    std::array<uint8_t, 64> code{};  // encoder: code left-aligned in a byte
    std::array<uint8_t, 256> dcode{};  // decoder: value by the next 8 input bits
    std::array<uint8_t, 256> dlen{};   // decoder: code length by the next 8 input bits
};

constexpr PositionCode MakePositionCode() {
    PositionCode pc;
    constexpr int counts[] = {1, 3, 8, 12, 24, 16};  // values of 3, 4 ... 8 bits
    unsigned code = 0;
    int value = 0;
    for (int l = 3; l <= 8; l++) {
        for (int k = 0; k < counts[l - 3]; k++, value++, code++) {
            pc.len[value] = uint8_t(l);
            pc.code[value] = uint8_t(code << (8 - l));
            for (unsigned j = 0; j < (1u << (8 - l)); j++) {
                pc.dcode[(code << (8 - l)) | j] = uint8_t(value);
                pc.dlen[(code << (8 - l)) | j] = uint8_t(l);
            }
        }
        code <<= 1;
    }
    return pc;
}

constexpr PositionCode kPos = MakePositionCode();
static_assert(kPos.code[0] == 0x00 && kPos.code[1] == 0x20 && kPos.code[2] == 0x30 &&
              kPos.code[3] == 0x40 && kPos.code[4] == 0x50 && kPos.code[5] == 0x58 &&
              kPos.code[63] == 0xFF && kPos.len[63] == 8);

}  // namespace

LZHUF::LZHUF() { Init(); }

int LZHUF::Init() {
    m_getbuf = 0;
    m_getlen = 0;
    m_putbuf = 0;
    m_putlen = 0;
    memset(m_ring, 0, sizeof m_ring);
    m_in = nullptr;
    m_inLeft = 0;
    m_pastEnd = 0;
    m_out = nullptr;
    m_outLeft = 0;
    m_written = 0;
    m_tree.matchPosition = 0;
    m_tree.matchLength = 0;
    StartHuff();
    m_state = 0;
    m_symbol = 0;
    m_matchSrc = m_matchLen = m_matchDone = 0;
    m_r = kStart;
    return 1;
}

// ---- adaptive Huffman model ----

void LZHUF::StartHuff() {
    for (int i = 0; i < N_CHAR; i++) {
        m_freq[i] = 1;
        m_son[i] = uint16_t(i + T);
        m_prnt[i + T] = uint16_t(i);
    }
    for (int i = 0, j = N_CHAR; j <= R; i += 2, j++) {
        m_freq[j] = uint16_t(m_freq[i] + m_freq[i + 1]);
        m_son[j] = uint16_t(i);
        m_prnt[i] = m_prnt[i + 1] = uint16_t(j);
    }
    m_freq[T] = 0xFFFF;
    m_prnt[R] = 0;
}

void LZHUF::Reconst() {
    // Keep only the leaves, in their present order, with halved frequencies.
    int j = 0;
    for (int i = 0; i < T; i++) {
        if (m_son[i] >= T) {
            m_freq[j] = uint16_t((m_freq[i] + 1) / 2);
            m_son[j] = m_son[i];
            j++;
        }
    }
    // Pair nodes again, each new node inserted where the frequencies stay ascending.
    for (int i = 0, jj = N_CHAR; jj < T; i += 2, jj++) {
        unsigned f = unsigned(m_freq[i]) + m_freq[i + 1];
        int k = jj - 1;
        while (k >= 0 && f < m_freq[k]) k--;
        k++;
        memmove(&m_freq[k + 1], &m_freq[k], sizeof(m_freq[0]) * size_t(jj - k));
        m_freq[k] = uint16_t(f);
        memmove(&m_son[k + 1], &m_son[k], sizeof(m_son[0]) * size_t(jj - k));
        m_son[k] = uint16_t(i);
    }
    for (int i = 0; i < T; i++) {
        int k = m_son[i];
        if (k >= T) {
            m_prnt[k] = uint16_t(i);
        } else {
            m_prnt[k] = m_prnt[k + 1] = uint16_t(i);
        }
    }
}

void LZHUF::Update(int c) {
    if (m_freq[R] == MAX_FREQ) Reconst();
    c = m_prnt[c + T];
    do {
        unsigned k = ++m_freq[c];
        int l = c + 1;
        if (k > m_freq[l]) {
            while (k > m_freq[++l]) {
            }
            l--;
            m_freq[c] = m_freq[l];
            m_freq[l] = uint16_t(k);

            int i = m_son[c];
            m_prnt[i] = uint16_t(l);
            if (i < T) m_prnt[i + 1] = uint16_t(l);

            int j = m_son[l];
            m_son[l] = uint16_t(i);

            m_prnt[j] = uint16_t(c);
            if (j < T) m_prnt[j + 1] = uint16_t(c);
            m_son[c] = uint16_t(j);

            c = l;
        }
    } while ((c = m_prnt[c]) != 0);
}

// ---- bit output ----

bool LZHUF::PutByte(unsigned char b) {
    if (m_outLeft == 0) return false;
    *m_out++ = b;
    m_outLeft--;
    m_written++;
    return true;
}

// l (at most 16) bits held left-aligned in c.
bool LZHUF::Put16(int l, uint16_t c) {
    m_putbuf = uint16_t(m_putbuf | (c >> m_putlen));
    if ((m_putlen = uint8_t(m_putlen + l)) >= 8) {
        if (!PutByte(uint8_t(m_putbuf >> 8))) return false;
        if ((m_putlen = uint8_t(m_putlen - 8)) >= 8) {
            if (!PutByte(uint8_t(m_putbuf))) return false;
            m_putlen = uint8_t(m_putlen - 8);
            m_putbuf = uint16_t(c << (l - m_putlen));
        } else {
            m_putbuf = uint16_t(m_putbuf << 8);
        }
    }
    return true;
}

// l (at most 32) bits held left-aligned in c.
bool LZHUF::Putcode(int l, uint32_t c) {
    if (l > 16) {
        if (!Put16(16, uint16_t(c >> 16))) return false;
        return Put16(l - 16, uint16_t(c));
    }
    return Put16(l, uint16_t(c >> 16));
}

bool LZHUF::EncodeChar(unsigned c) {
    // The path from the leaf to the root, the root's branch first; collected in 32 bits,
    // which is more than the deepest tree a root frequency below 0x8000 allows (about 22).
    uint32_t code = 0;
    int len = 0;
    int k = m_prnt[c + T];
    do {
        code >>= 1;
        if (k & 1) code += 0x80000000u;
        len++;
    } while ((k = m_prnt[k]) != R);
    if (len > 32) _ZRassert("len <= 32", "zr/encode/lzhuf", __LINE__);
    bool ok = Putcode(len, code);
    Update(int(c));
    return ok;
}

bool LZHUF::EncodePosition(unsigned c) {
    unsigned i = c >> 6;
    if (!Putcode(kPos.len[i], uint32_t(kPos.code[i]) << 24)) return false;
    return Putcode(6, uint32_t(c & 0x3F) << 26);
}

// ---- bit input ----

void LZHUF::Fill() {
    while (m_getlen <= 8) {
        unsigned i = 0;
        if (m_inLeft) {
            i = *m_in++;
            m_inLeft--;
        } else {
            m_pastEnd++;
        }
        m_getbuf = uint16_t(m_getbuf | (i << (8 - m_getlen)));
        m_getlen = uint8_t(m_getlen + 8);
    }
}

int LZHUF::GetBit() {
    Fill();
    int bit = m_getbuf >> 15;
    m_getbuf = uint16_t(m_getbuf << 1);
    m_getlen--;
    return bit;
}

int LZHUF::GetByte() {
    Fill();
    int byte = m_getbuf >> 8;
    m_getbuf = uint16_t(m_getbuf << 8);
    m_getlen = uint8_t(m_getlen - 8);
    return byte;
}

int LZHUF::DecodeChar() {
    unsigned c = m_son[R];
    while (c < unsigned(T)) {
        c += unsigned(GetBit());
        c = m_son[c];
    }
    c -= T;
    Update(int(c));
    return int(c);
}

int LZHUF::DecodePosition() {
    unsigned i = unsigned(GetByte());
    unsigned c = unsigned(kPos.dcode[i]) << 6;
    unsigned j = kPos.dlen[i] - 2u;
    while (j--) i = (i << 1) + unsigned(GetBit());
    return int(c | (i & 0x3F));
}

// ---- coding ----

uint64_t LZHUF::Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    const unsigned char* in = static_cast<const unsigned char*>(src);
    const unsigned char* inEnd = in + srclen;
    m_out = static_cast<unsigned char*>(dst);
    m_outLeft = dstlen;
    m_written = 0;

    m_tree.InitTree();
    int s = 0;
    int r = kStart;
    int len = 0;
    for (; len < F && in < inEnd; len++) m_ring[r + len] = *in++;
    if (len == 0) return 0;
    for (int i = 1; i <= F; i++) m_tree.InsertNode(m_ring, r - i);
    m_tree.InsertNode(m_ring, r);

    do {
        if (m_tree.matchLength > len) m_tree.matchLength = len;
        if (m_tree.matchLength <= THRESHOLD) {
            m_tree.matchLength = 1;
            if (!EncodeChar(m_ring[r])) return 0;
        } else {
            if (!EncodeChar(unsigned(255 - THRESHOLD + m_tree.matchLength))) return 0;
            if (!EncodePosition(unsigned(m_tree.matchPosition))) return 0;
        }
        int lastMatchLength = m_tree.matchLength;
        int i;
        for (i = 0; i < lastMatchLength && in < inEnd; i++) {
            unsigned char c = *in++;
            m_tree.DeleteNode(s);
            m_ring[s] = c;
            if (s < F - 1) m_ring[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            m_tree.InsertNode(m_ring, r);
        }
        while (i++ < lastMatchLength) {
            m_tree.DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) m_tree.InsertNode(m_ring, r);
        }
    } while (len > 0);

    // The last partial byte, its unused low bits zero.
    if (m_putlen) {
        if (!PutByte(uint8_t(m_putbuf >> 8))) return 0;
        m_putbuf = 0;
        m_putlen = 0;
    }
    return m_written;
}

int64_t LZHUF::Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    m_in = static_cast<const unsigned char*>(src);
    m_inLeft = srclen;
    return DecompressMore(dst, dstlen);
}

int64_t LZHUF::DecompressStream(void* dst, uint64_t dstlen, const void* source, uint64_t srclen) {
    return Decompress(dst, dstlen, source, srclen);
}

int64_t LZHUF::DecompressMore(void* dst, uint64_t dstlen) {
    unsigned char* out = static_cast<unsigned char*>(dst);
    uint64_t written = 0;
    while (written < dstlen) {
        if (m_state == 1) {
            unsigned char c = uint8_t(m_symbol);
            out[written++] = c;
            m_ring[m_r] = c;
            m_r = (m_r + 1) & (N - 1);
            m_state = 0;
        } else if (m_state == 2) {
            while (m_matchDone < m_matchLen && written < dstlen) {
                unsigned char c = m_ring[(m_matchSrc + m_matchDone) & (N - 1)];
                out[written++] = c;
                m_ring[m_r] = c;
                m_r = (m_r + 1) & (N - 1);
                m_matchDone++;
            }
            if (m_matchDone == m_matchLen) m_state = 0;
        } else {
            int c = DecodeChar();
            if (c < 256) {
                m_symbol = unsigned(c);
                m_state = 1;
            } else {
                unsigned pos = unsigned(DecodePosition());
                m_matchSrc = (m_r - pos - 1) & (N - 1);
                m_matchLen = unsigned(c - 255 + THRESHOLD);
                m_matchDone = 0;
                m_state = 2;
            }
        }
    }
    return int64_t(written);
}
