#include "zr/encode/lzss.h"

#include <cstring>

#include "zr/kernel/zrmalloc.h"

LZSS::LZSS() {
    memset(m_lson, 0, sizeof m_lson);
    memset(m_rson, 0, sizeof m_rson);
    memset(m_dad, 0, sizeof m_dad);
    Init();
}

int LZSS::Init() {
    // The whole ring, not only the initial window, so nothing is ever read uninitialised.
    memset(m_ring, 0, sizeof m_ring);
    m_lookahead = 0;
    m_codesize = 0;
    return 1;
}

void LZSS::InitTree() {
    for (int i = N + 1; i <= N + 256; i++) m_rson[i] = NIL;
    for (int i = 0; i < N; i++) m_dad[i] = NIL;
}

void LZSS::InsertNode(int r) {
    int cmp = 1;
    const unsigned char* key = &m_ring[r];
    uint32_t p = N + 1 + key[0];
    m_rson[r] = m_lson[r] = NIL;
    m_matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (m_rson[p] != uint32_t(NIL)) {
                p = m_rson[p];
            } else {
                m_rson[p] = r;
                m_dad[r] = p;
                return;
            }
        } else {
            if (m_lson[p] != uint32_t(NIL)) {
                p = m_lson[p];
            } else {
                m_lson[p] = r;
                m_dad[r] = p;
                return;
            }
        }
        int i;
        for (i = 1; i < F; i++)
            if ((cmp = key[i] - m_ring[p + i]) != 0) break;
        if (i > m_matchLength) {
            m_matchPosition = int(p);
            if ((m_matchLength = i) >= F) break;
        }
    }
    // A full-length match: r takes p's place and p leaves the tree.
    m_dad[r] = m_dad[p];
    m_lson[r] = m_lson[p];
    m_rson[r] = m_rson[p];
    m_dad[m_lson[p]] = r;
    m_dad[m_rson[p]] = r;
    if (m_rson[m_dad[p]] == p)
        m_rson[m_dad[p]] = r;
    else
        m_lson[m_dad[p]] = r;
    m_dad[p] = NIL;
}

void LZSS::DeleteNode(int p) {
    if (m_dad[p] == uint32_t(NIL)) return;
    uint32_t q;
    if (m_rson[p] == uint32_t(NIL)) {
        q = m_lson[p];
    } else if (m_lson[p] == uint32_t(NIL)) {
        q = m_rson[p];
    } else {
        q = m_lson[p];
        if (m_rson[q] != uint32_t(NIL)) {
            do {
                q = m_rson[q];
            } while (m_rson[q] != uint32_t(NIL));
            m_rson[m_dad[q]] = m_lson[q];
            m_dad[m_lson[q]] = m_dad[q];
            m_lson[q] = m_lson[p];
            m_dad[m_lson[p]] = q;
        }
        m_rson[q] = m_rson[p];
        m_dad[m_rson[p]] = q;
    }
    m_dad[q] = m_dad[p];
    if (m_rson[m_dad[p]] == uint32_t(p))
        m_rson[m_dad[p]] = q;
    else
        m_lson[m_dad[p]] = q;
    m_dad[p] = NIL;
}

uint64_t LZSS::Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    const unsigned char* in = static_cast<const unsigned char*>(src);
    const unsigned char* inEnd = in + srclen;
    unsigned char* out = static_cast<unsigned char*>(dst);
    uint64_t room = dstlen;

    InitTree();
    int s = 0;
    int r = kStart;
    int len = 0;
    for (; len < F && in < inEnd; len++) {
        m_ring[r + len] = *in++;
    }
    m_lookahead = uint64_t(len);
    if (len == 0) return 0;
    for (int i = 1; i <= F; i++) InsertNode(r - i);
    InsertNode(r);

    unsigned char codeBuf[17];
    int codeBufPtr = 1;
    unsigned char mask = 1;
    codeBuf[0] = 0;
    // Copies one finished group; output that fills dst completely counts as too small.
    auto flush = [&]() -> bool {
        for (int i = 0; i < codeBufPtr; i++) {
            if (room == 0) return false;
            *out++ = codeBuf[i];
            room--;
            m_codesize++;
            if (room == 0) return false;
        }
        return true;
    };

    do {
        if (m_matchLength > len) m_matchLength = len;
        if (m_matchLength <= THRESHOLD) {
            m_matchLength = 1;
            codeBuf[0] |= mask;
            codeBuf[codeBufPtr++] = m_ring[r];
        } else {
            codeBuf[codeBufPtr++] = static_cast<unsigned char>(m_matchPosition);
            codeBuf[codeBufPtr++] = static_cast<unsigned char>(
                ((m_matchPosition >> 4) & 0xF0) | (m_matchLength - (THRESHOLD + 1)));
        }
        if ((mask = static_cast<unsigned char>(mask << 1)) == 0) {
            if (!flush()) return 0;
            codeBuf[0] = 0;
            codeBufPtr = 1;
            mask = 1;
        }
        int lastMatchLength = m_matchLength;
        int i;
        for (i = 0; i < lastMatchLength && in < inEnd; i++) {
            unsigned char c = *in++;
            DeleteNode(s);
            m_ring[s] = c;
            if (s < F - 1) m_ring[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        while (i++ < lastMatchLength) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) InsertNode(r);
        }
        m_lookahead = uint64_t(len);
    } while (len > 0);

    if (codeBufPtr > 1 && !flush()) return 0;
    return m_codesize;
}

int64_t LZSS::Decompress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    const unsigned char* in = static_cast<const unsigned char*>(src);
    const unsigned char* inEnd = in + srclen;
    unsigned char* out = static_cast<unsigned char*>(dst);
    uint64_t written = 0;
    unsigned r = kStart;
    unsigned flags = 0;
    while (written < dstlen) {
        if (((flags >>= 1) & 0x100) == 0) {
            if (in == inEnd) break;
            flags = *in++ | 0xFF00u;
        }
        if (flags & 1) {
            if (in == inEnd) break;
            unsigned char c = *in++;
            out[written++] = c;
            m_ring[r] = c;
            r = (r + 1) & (N - 1);
        } else {
            if (inEnd - in < 2) break;
            unsigned pos = in[0] | ((in[1] & 0xF0u) << 4);
            unsigned len = (in[1] & 0x0Fu) + THRESHOLD + 1;
            in += 2;
            for (unsigned k = 0; k < len && written < dstlen; k++) {
                unsigned char c = m_ring[(pos + k) & (N - 1)];
                out[written++] = c;
                m_ring[r] = c;
                r = (r + 1) & (N - 1);
            }
        }
    }
    return int64_t(written);
}

int64_t LZSS::DecompressStream(void*, uint64_t, const void*, uint64_t) {
    _ZRassert("0", "zr/encode/lzss", 230);
}

int64_t LZSS::DecompressMore(void*, uint64_t) {
    _ZRassert("0", "zr/encode/lzss", 236);
}
