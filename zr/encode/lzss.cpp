/*
 * Replaces repeated bytes with references into a ring of recent bytes, and expands such streams
 * again. The encoder loop takes the match the tree left for the current position, adds one item to
 * a group buffer, then slides the window by that item's length, which produces the next match.
 * Both directions use m_ring and start at kStart, because references hold absolute ring positions.
 */
#include "zr/encode/lzss.h"

#include <cstring>

#include "zr/kernel/zrmalloc.h"

LZSS::LZSS() { Init(); }

int LZSS::Init() {
    // The whole ring, not only the initial window, so nothing is ever read uninitialised.
    memset(m_ring, 0, sizeof m_ring);
    m_lookahead = 0;
    m_codesize = 0;
    return 1;
}

uint64_t LZSS::Compress(void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    const unsigned char* in = static_cast<const unsigned char*>(src);
    const unsigned char* inEnd = in + srclen;
    unsigned char* out = static_cast<unsigned char*>(dst);
    uint64_t room = dstlen;

    m_tree.InitTree();
    // r is the position being coded, s the slot for the next input byte. s stays at (r + F) mod N,
    // here (4078 + 18) mod 4096 = 0.
    int s = 0;
    int r = kStart;
    int len = 0;
    for (; len < F && in < inEnd; len++) {
        m_ring[r + len] = *in++;
    }
    m_lookahead = uint64_t(len);
    if (len == 0) return 0;
    // These positions let the first bytes match the initial window. r goes in last, because the
    // loop starts from the match its insertion leaves.
    for (int i = 1; i <= F; i++) m_tree.InsertNode(m_ring, r - i);
    m_tree.InsertNode(m_ring, r);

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
        // Near the end of the input a match can run into old ring bytes past the lookahead.
        if (m_tree.matchLength > len) m_tree.matchLength = len;
        if (m_tree.matchLength <= THRESHOLD) {
            m_tree.matchLength = 1;
            codeBuf[0] |= mask;
            codeBuf[codeBufPtr++] = m_ring[r];
        } else {
            // Position 0xABC with length 5 becomes the bytes 0xBC and 0xA2.
            codeBuf[codeBufPtr++] = static_cast<unsigned char>(m_tree.matchPosition);
            codeBuf[codeBufPtr++] = static_cast<unsigned char>(
                ((m_tree.matchPosition >> 4) & 0xF0) | (m_tree.matchLength - (THRESHOLD + 1)));
        }
        if ((mask = static_cast<unsigned char>(mask << 1)) == 0) {
            if (!flush()) return 0;
            codeBuf[0] = 0;
            codeBufPtr = 1;
            mask = 1;
        }
        int lastMatchLength = m_tree.matchLength;
        int i;
        for (i = 0; i < lastMatchLength && in < inEnd; i++) {
            unsigned char c = *in++;
            // The trees are ordered by ring bytes, so s has to leave its tree before its byte
            // changes.
            m_tree.DeleteNode(s);
            m_ring[s] = c;
            if (s < F - 1) m_ring[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            m_tree.InsertNode(m_ring, r);
        }
        // With the input used up the window still slides over the rest of the item; len shrinks,
        // and nothing is inserted once it reaches 0.
        while (i++ < lastMatchLength) {
            m_tree.DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) m_tree.InsertNode(m_ring, r);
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
        // The ones in the high byte count the items: after eight shifts bit 8 is 0 and a new flag
        // byte is due.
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
            // Copying bytewise lets a reference overlap its own output, so a short run can repeat
            // itself.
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
