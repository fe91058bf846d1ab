// The binary-tree match finder of the LZSS and LZHUF encoders.
//
// Every position of the 4096-byte ring window is a node in one of 256 binary search trees, one
// per first byte, ordered by the up to F bytes that start at the position. Inserting a position
// walks down its tree, compares the bytes after the first against each node met, and keeps the
// best match found on the way; a node matching all F bytes is replaced by the new position.
//
// The coders differ only in the width of a tree link, the longest match F and how a match is
// recorded, which is the Policy:
//   matchtree::FirstPosition      the match's ring position; the first of equal length met
//                                 stays;
//   matchtree::NearestDistance<T> only matches longer than T, recorded as distance - 1, that is
//                                 ((r - p) mod 4096) - 1; of equal lengths the nearer one wins.
// A policy must record a match of F bytes (the walk ends there).
//
// The ring itself belongs to the coder and holds N + F - 1 bytes: the bytes at positions below
// F - 1 are repeated past position N - 1, so comparisons may run over the ring's end.
#pragma once

#include <cstdint>
#include <limits>

namespace matchtree {

// The match's ring position; among matches of equal length the first one met stays.
struct FirstPosition {
    static void Record(int /*r*/, int p, int len, int& position, int& length) {
        if (len > length) {
            position = p;
            length = len;
        }
    }
};

// Only matches longer than Threshold count, recorded as distance - 1; among matches of equal
// length the one with the smaller distance wins.
template <int Threshold>
struct NearestDistance {
    static void Record(int r, int p, int len, int& position, int& length) {
        if (len <= Threshold) return;
        int dist = ((r - p) & (4096 - 1)) - 1;
        if (len > length) {
            position = dist;
            length = len;
        } else if (len == length && dist < position) {
            position = dist;
        }
    }
};

}  // namespace matchtree

template <typename Link, int F, class Policy>
class MatchTree {
public:
    static constexpr int N = 4096;           // ring window
    static constexpr Link NIL = Link(N);     // empty tree link
    static_assert(F >= 2 && F < N);
    static_assert(std::numeric_limits<Link>::max() >= uint64_t(N + 256),
                  "a link must reach the roots");

    // The current match, left by the last InsertNode (matchLength 0 when none counted). The
    // coder may clamp or overwrite both between insertions.
    int matchPosition = 0;
    int matchLength = 0;

    // Empties the 256 trees: every root and every position's parent link becomes NIL.
    void InitTree() {
        for (int i = N + 1; i <= N + 256; i++) m_rson[i] = NIL;
        for (int i = 0; i < N; i++) m_dad[i] = NIL;
    }

    // Inserts ring position r (0 <= r < N) and leaves the best match found in matchPosition
    // and matchLength.
    void InsertNode(const unsigned char* ring, int r) {
        int cmp = 1;
        const unsigned char* key = &ring[r];
        int p = N + 1 + key[0];
        m_rson[r] = m_lson[r] = NIL;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (m_rson[p] != NIL) {
                    p = m_rson[p];
                } else {
                    m_rson[p] = Link(r);
                    m_dad[r] = Link(p);
                    return;
                }
            } else {
                if (m_lson[p] != NIL) {
                    p = m_lson[p];
                } else {
                    m_lson[p] = Link(r);
                    m_dad[r] = Link(p);
                    return;
                }
            }
            int i;
            for (i = 1; i < F; i++)
                if ((cmp = key[i] - ring[p + i]) != 0) break;
            Policy::Record(r, p, i, matchPosition, matchLength);
            if (i >= F) break;
        }
        // A full-length match: r takes p's place and p leaves the tree.
        m_dad[r] = m_dad[p];
        m_lson[r] = m_lson[p];
        m_rson[r] = m_rson[p];
        m_dad[m_lson[p]] = Link(r);
        m_dad[m_rson[p]] = Link(r);
        if (m_rson[m_dad[p]] == Link(p))
            m_rson[m_dad[p]] = Link(r);
        else
            m_lson[m_dad[p]] = Link(r);
        m_dad[p] = NIL;
    }

    // Removes ring position p from its tree; nothing when p is in none. A node with one child is
    // replaced by that child, one with two by its in-order predecessor.
    void DeleteNode(int p) {
        if (m_dad[p] == NIL) return;
        int q;
        if (m_rson[p] == NIL) {
            q = m_lson[p];
        } else if (m_lson[p] == NIL) {
            q = m_rson[p];
        } else {
            q = m_lson[p];
            if (m_rson[q] != NIL) {
                do {
                    q = m_rson[q];
                } while (m_rson[q] != NIL);
                m_rson[m_dad[q]] = m_lson[q];
                m_dad[m_lson[q]] = m_dad[q];
                m_lson[q] = m_lson[p];
                m_dad[m_lson[p]] = Link(q);
            }
            m_rson[q] = m_rson[p];
            m_dad[m_rson[p]] = Link(q);
        }
        m_dad[q] = m_dad[p];
        if (m_rson[m_dad[p]] == Link(p))
            m_rson[m_dad[p]] = Link(q);
        else
            m_lson[m_dad[p]] = Link(q);
        m_dad[p] = NIL;
    }

private:
    // Index N is the NIL node; rson[N + 1 ... N + 256] are the roots of the 256 trees.
    Link m_lson[N + 1]{};
    Link m_rson[N + 257]{};
    Link m_dad[N + 1]{};
};
