// The binary-tree match finder in both of its configurations (32-bit links with F = 18 and the
// first position kept; 16-bit links with F = 60, matches of 3 or more recorded as the nearest
// distance - 1), driven the way the encoders drive it and checked against a brute-force search
// of every position in the trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "zr/encode/matchtree.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int N = 4096;

Bytes SmallAlphabet(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<unsigned char>('a' + rng() % 3);
    return b;
}

// Runs of two values with lengths 1-80: many matches of full length, many trees replacements.
Bytes Runs(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) b.insert(b.end(), 1 + rng() % 80, static_cast<unsigned char>(rng() % 2));
    b.resize(n);
    return b;
}

// Words from a short list: text-like repeats of varying length.
Bytes Words(size_t n, uint32_t seed) {
    static const char* const kWords[] = {"orbit ", "station ", "the ", "trade ", "cargo ",
                                         "stat ",  "or ",      "car ", "\n",     "pilot "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n)
        for (const char* p = kWords[rng() % 10]; *p; p++) b.push_back(static_cast<unsigned char>(*p));
    b.resize(n);
    return b;
}

// Feeds data through the tree one byte per step, as an encoder coding only literals does, and
// after every insertion compares the match with the longest one among the positions in the trees.
template <typename Link, int F, class Policy, bool kDistance>
void CheckAgainstBruteForce(const Bytes& data) {
    constexpr int kMin = kDistance ? 3 : 1;  // the shortest match the policy counts
    static MatchTree<Link, F, Policy> tree;  // large; one per configuration
    std::vector<unsigned char> ring(N + F - 1, 0);
    std::vector<bool> inTree(N, false);
    size_t next = 0;

    auto put = [&](int pos, unsigned char c) {
        ring[size_t(pos)] = c;
        if (pos < F - 1) ring[size_t(pos + N)] = c;
    };
    auto matchAt = [&](int r, int p) {
        int i = 0;
        while (i < F && ring[size_t(r + i)] == ring[size_t(p + i)]) i++;
        return i;
    };
    auto insert = [&](int r, bool check) {
        tree.InsertNode(ring.data(), r);
        int best = 0;
        for (int p = 0; p < N; p++)
            if (inTree[size_t(p)] && p != r) best = std::max(best, matchAt(r, p));
        if (best < kMin) best = 0;
        if (check) {
            ASSERT_EQ(tree.matchLength, best) << "at ring position " << r << ", byte " << next;
            if (best > 0) {
                int p = kDistance ? (r - tree.matchPosition - 1) & (N - 1) : tree.matchPosition;
                ASSERT_TRUE(p >= 0 && p < N && inTree[size_t(p)]) << "match at " << p;
                ASSERT_EQ(matchAt(r, p), best);
                // A full-length match replaces its node.
                if (best == F) inTree[size_t(p)] = false;
            }
        } else if (best == F) {
            int p = kDistance ? (r - tree.matchPosition - 1) & (N - 1) : tree.matchPosition;
            inTree[size_t(p)] = false;
        }
        inTree[size_t(r)] = true;
    };

    tree.InitTree();
    int s = 0;
    int r = N - F;
    int len = 0;
    for (; len < F && next < data.size(); len++) ring[size_t(r + len)] = data[next++];
    for (int i = 1; i <= F; i++) insert(r - i, false);
    insert(r, true);
    while (next < data.size()) {
        tree.DeleteNode(s);
        inTree[size_t(s)] = false;
        put(s, data[next++]);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        insert(r, true);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

struct Input {
    const char* name;
    Bytes data;
};

std::vector<Input> Inputs() {
    return {{"small alphabet", SmallAlphabet(9000, 1)},
            {"runs", Runs(2500, 2)},
            {"words", Words(9000, 3)}};
}

TEST(MatchTree, LzssTreeFindsTheLongestMatchAtItsPosition) {
    for (const Input& in : Inputs()) {
        SCOPED_TRACE(in.name);
        CheckAgainstBruteForce<uint32_t, 18, matchtree::FirstPosition, false>(in.data);
    }
}

TEST(MatchTree, LzhufTreeFindsTheLongestMatchOfThreeOrMoreAsADistance) {
    for (const Input& in : Inputs()) {
        SCOPED_TRACE(in.name);
        CheckAgainstBruteForce<uint16_t, 60, matchtree::NearestDistance<2>, true>(in.data);
    }
}

// The recording rules on their own: which of the matches met on the way down stays.
TEST(MatchTree, PoliciesKeepFirstPositionOrNearestDistance) {
    int pos = 0, len = 0;
    matchtree::FirstPosition::Record(100, 7, 4, pos, len);
    matchtree::FirstPosition::Record(100, 9, 4, pos, len);  // equal length: the first stays
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(len, 4);
    matchtree::FirstPosition::Record(100, 9, 5, pos, len);
    EXPECT_EQ(pos, 9);
    EXPECT_EQ(len, 5);

    pos = len = 0;
    using Near = matchtree::NearestDistance<2>;
    Near::Record(100, 98, 2, pos, len);  // too short to count
    EXPECT_EQ(len, 0);
    Near::Record(100, 50, 3, pos, len);
    EXPECT_EQ(pos, 49);
    EXPECT_EQ(len, 3);
    Near::Record(100, 90, 3, pos, len);  // equal length, nearer: wins
    EXPECT_EQ(pos, 9);
    Near::Record(100, 20, 3, pos, len);  // equal length, farther: ignored
    EXPECT_EQ(pos, 9);
    Near::Record(5, 4000, 4, pos, len);  // the distance wraps round the ring
    EXPECT_EQ(pos, ((5 - 4000) & 4095) - 1);
    EXPECT_EQ(pos, 100);
    EXPECT_EQ(len, 4);
}

}  // namespace
