/*
 * Checks the generators against independent sources: fixed outputs, std::mt19937, Python's random
 * module and the C library's rand. Many tests compare whole streams, so one draw too many or too
 * few shows up as a mismatch from there on. Some tests use the shared g_mtrand and seed it first,
 * because earlier tests leave it in an arbitrary position. Others read or set the fields of MTRand
 * directly to check the bookkeeping or to force chosen outputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "zr/utils/zrrandom.h"

namespace {

TEST(Lcg, FirstOutputs)
{
    SeedRand(0);
    EXPECT_EQ(Rand(), 38);
    EXPECT_EQ(Rand(), 7719);
    // Seeds 0 and 1 must give different sequences, so 0 may not be replaced by 1.
    SeedRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
        EXPECT_EQ(Rand(), e);
}

TEST(MTRandTest, MatchesStdMt19937)
{
    // 5489 is the default seed of std::mt19937, for which the C++ standard fixes the 10,000th
    // output.
    RandomSeed(5489u);
    EXPECT_EQ(g_mtrand.left, 624);  // regenerated at once
    EXPECT_EQ(g_mtrand.next, g_mtrand.state);
    EXPECT_EQ(RandomUInt32(), 3499211612u);
    // One output is already drawn and this loop draws 9,998 more, so the next is number 10,000.
    for (int i = 2; i < 10000; ++i)
        RandomUInt32();
    EXPECT_EQ(RandomUInt32(), 4123659995u);  // the 10,000th output

    for (unsigned seed : {0u, 1u, 19650218u, 0xffffffffu}) {
        MTRand r;
        RandomSeed(&r, seed);
        std::mt19937 ref(seed);
        // 2000 draws run through more than three blocks of 624 words, so regeneration is covered
        // as well as seeding.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(RandomUInt32(&r), ref()) << "seed " << seed << " output " << i;
        // State words are 64 bits wide but carry 32-bit values; stray upper bits could leak into
        // later results through right shifts.
        for (const uint64_t& w : r.state)
            ASSERT_EQ(w >> 32, 0u);
    }
}

TEST(MTRandTest, InitByArrayReferenceOutputs)
{
    const uint64_t key[4] = {0x123, 0x234, 0x345, 0x456};
    MTRand r;
    RandomSeedByArray(&r, key, 4);
    EXPECT_EQ(r.left, 624);
    EXPECT_EQ(RandomUInt32(&r), 1067595299u);
    EXPECT_EQ(RandomUInt32(&r), 955945823u);
    EXPECT_EQ(RandomUInt32(&r), 477289528u);

    // Only the low 32 bits of each key word matter.
    const uint64_t wide[4] = {0xdead000000000123ull, 0xffffffff00000234ull, 0x0000000100000345ull,
                              0xffffffff00000456ull};
    MTRand w;
    RandomSeedByArray(&w, wide, 4);
    // r has already given three outputs, so it is seeded again to start level with w.
    RandomSeedByArray(&r, key, 4);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(RandomUInt32(&w), RandomUInt32(&r));
}

// Python's random module seeds with init_by_array of the integer's 32-bit words, least
// significant first.
std::vector<unsigned> PythonOutputs(const std::vector<uint64_t>& key, int count)
{
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string words;
    for (size_t i = 0; i < key.size(); ++i)
        words += (i ? "," : "") + std::to_string(key[i]);
    // The script joins the key words into one integer, word i shifted left by 32 * i. Its line
    // breaks survive the shell because the script is in single quotes.
    std::string cmd = std::string(python) + " -c 'import random\nk=[" + words +
                      "]\nrandom.seed(sum(w<<(32*i) for i,w in enumerate(k)))\nfor _ in range(" +
                      std::to_string(count) + "): print(random.getrandbits(32))' 2>/dev/null";
    // Stays empty if the pipe cannot be opened or Python does not start, which the caller takes as
    // a reason to skip.
    std::vector<unsigned> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    unsigned long v;
    while (std::fscanf(p, "%lu", &v) == 1)
        out.push_back(unsigned(v));
    pclose(p);
    return out;
}

TEST(MTRandTest, InitByArrayMatchesPython)
{
    // The lengths lie below, at and above the 624 words of the state, since a key may be shorter
    // or longer than the state it is mixed into.
    for (int len : {1, 7, 624, 700}) {
        std::vector<uint64_t> key(len);
        for (int i = 0; i < len; ++i)
            key[i] = (uint64_t(i) * 2654435761u + 12345u) & 0xffffffffu;
        key[len - 1] |= 1;  // a non-zero top word keeps Python's word count
        std::vector<unsigned> expected = PythonOutputs(key, 1500);
        if (expected.empty())
            GTEST_SKIP() << "python3 not available";
        ASSERT_EQ(expected.size(), 1500u);
        MTRand r;
        RandomSeedByArray(&r, key.data(), len);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(RandomUInt32(&r), expected[i]) << "key length " << len << " output " << i;
    }
}

// Inverse of the output tempering, to place a chosen output in the state.
uint32_t Untemper(uint32_t y)
{
    // Undoes v = x ^ (x >> s). The top s bits of v are already right, and each pass corrects s
    // more: for s = 11 the correct bits go 11, 22, then all 32 after three passes.
    auto undoRight = [](uint32_t v, int s) {
        uint32_t x = v;
        for (int i = 0; i < 32; i += s)
            x = v ^ (x >> s);
        return x;
    };
    // The same from the low end, with the mask applied to the shifted value: for s = 7 five passes
    // cover all 32 bits.
    auto undoLeft = [](uint32_t v, int s, uint32_t m) {
        uint32_t x = v;
        for (int i = 0; i < 32; i += s)
            x = v ^ ((x << s) & m);
        return x;
    };
    // The tempering steps are undone in reverse, the last one (shift 18) first.
    y = undoRight(y, 18);
    y = undoLeft(y, 15, 0xefc60000u);
    y = undoLeft(y, 7, 0x9d2c5680u);
    y = undoRight(y, 11);
    return y;
}

TEST(MTRandTest, RandomDoubleCoversClosedInterval)
{
    MTRand r;
    RandomSeed(&r, 42);
    std::mt19937 ref(42);
    // The factor is 1/4294967295, not 1/2^32, so the largest output maps to exactly 1.0.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(RandomDouble(&r), ref() * 2.3283064370807974e-10);

    ASSERT_EQ(Untemper(0xffffffffu) != 0, true);
    // Two prepared words and left = 2 make the next two draws return the largest and the smallest
    // output without a regeneration.
    r.state[5] = Untemper(0xffffffffu);
    r.state[6] = Untemper(0);
    r.next = &r.state[5];
    r.left = 2;
    EXPECT_EQ(RandomDouble(&r), 1.0);
    EXPECT_EQ(RandomDouble(&r), 0.0);
    EXPECT_EQ(r.left, 0);

    RandomSeed(7u);
    std::mt19937 g(7);
    // The product is formed in double and rounded to float once; another order of rounding could
    // break the exact comparison.
    EXPECT_EQ(RandomFloat01(), float(g() * (1.0 / 4294967295.0)));
}

TEST(MTRandTest, GaussianCachesSecondValue)
{
    // Clear a value cached by earlier draws: a call that did not touch the generator
    // returned the cache; one that drew left a new value in the cache.
    RandomSeed(1u);
    RandomGaussian();
    // If the first call drew, its second value is now cached and this call uses it up. Either way
    // the cache is empty before the generator is seeded for the real check.
    if (g_mtrand.left != 624)
        RandomGaussian();
    RandomSeed(2024u);
    std::mt19937 ref(2024u);
    double first = RandomGaussian();
    // Recompute from the reference stream: the polar method in float.
    float u1, u2, s;
    // Pairs outside the unit circle are rejected, as is s = 0, where the logarithm and the
    // division have no finite result. Each rejected pair still uses two outputs, so ref must
    // repeat the same loop to stay in step.
    do {
        u1 = 2.0f * float(ref() * (1.0 / 4294967295.0)) - 1.0f;
        u2 = 2.0f * float(ref() * (1.0 / 4294967295.0)) - 1.0f;
        s = u1 * u1 + u2 * u2;
    } while (!(s < 1.0f) || s == 0.0f);
    // The comparisons below are exact, so the mix of float and double must be kept: the logarithm
    // in double, then rounded to float before the division.
    float f = std::sqrt(-2.0f * float(std::log(double(s))) / s);
    EXPECT_EQ(first, double(u1 * f));
    double second = RandomGaussian();
    EXPECT_EQ(second, double(u2 * f));
    // The cached value drew nothing: the generator continues right after the accepted pair.
    EXPECT_EQ(RandomUInt32(), ref());
}

TEST(MTRandTest, GaussianMoments)
{
    RandomSeed(99u);
    double sum = 0, sq = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        double g = RandomGaussian();
        sum += g;
        sq += g * g;
    }
    // With 200,000 samples the standard error is about 0.0022 for the mean and 0.0032 for the
    // second moment, so the tolerances are over four and six times that. The fixed seed makes the
    // result repeatable.
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sq / n, 1.0, 0.02);
}

// Stands in for the system's random device with ordinary files of known content, which TearDown
// removes.
class SeedFromSystem : public ::testing::Test {
protected:
    std::string WriteDevice(size_t bytes, std::vector<uint64_t>* words)
    {
        char tmpl[] = "/tmp/fakeurandom_XXXXXX";
        int fd = mkstemp(tmpl);
        EXPECT_GE(fd, 0);
        std::vector<unsigned char> buf(bytes);
        std::mt19937_64 gen(77);
        for (auto& b : buf)
            b = (unsigned char)gen();
        EXPECT_EQ(write(fd, buf.data(), buf.size()), ssize_t(buf.size()));
        close(fd);
        if (words) {
            // Only whole 8-byte words are returned, copied in the machine's own byte order.
            words->resize(bytes / 8);
            std::memcpy(words->data(), buf.data(), words->size() * 8);
        }
        paths.push_back(tmpl);
        return tmpl;
    }
    void TearDown() override
    {
        for (auto& p : paths)
            unlink(p.c_str());
    }
    std::vector<std::string> paths;
};

TEST_F(SeedFromSystem, FullDeviceReadSeedsByArray)
{
    std::vector<uint64_t> words;
    // The file is 100 bytes longer than the 624 words needed; the surplus must not affect the
    // seed.
    std::string dev = WriteDevice(624 * 8 + 100, &words);
    MTRand a, b;
    RandomSeedFromSystem(&a, dev.c_str());
    RandomSeedByArray(&b, words.data(), 624);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(RandomUInt32(&a), RandomUInt32(&b));
}

TEST_F(SeedFromSystem, MissingOrShortDeviceFallsBackAndStillDiffers)
{
    // 623 * 8 + 7 = 4991 bytes, one short of the full 4992.
    std::string shortDev = WriteDevice(623 * 8 + 7, nullptr);
    for (const char* dev : {"/nonexistent/urandom", shortDev.c_str()}) {
        MTRand a, b;
        RandomSeedFromSystem(&a, dev);
        RandomSeedFromSystem(&b, dev);  // same second and, very likely, same clock tick
        EXPECT_EQ(a.left, 624);
        EXPECT_NE(RandomUInt32(&a), RandomUInt32(&b)) << dev;
    }
}

TEST(MTRandHash, CounterMakesRepeatedSeedsDiffer)
{
    // With zero time and clock both folds are 0, so the seed is the counter itself.
    uint32_t a = MTRand::hash(0, 0);
    // The hash advances a counter on each call, so the expected values below depend on the exact
    // number and order of calls in this test.
    uint32_t b = MTRand::hash(0, 0);
    EXPECT_EQ(b, a + 1);
    // Bytes fold in memory order, least significant first: h = h * 257 + byte.
    time_t t = time_t(0x0201);
    uint32_t c = MTRand::hash(t, 0);
    // The bytes 1 and 2 fold to 1 * 257 + 2 = 259; each remaining zero byte only multiplies by
    // 257.
    uint32_t foldT = 1u * 257u + 2u;
    for (size_t i = 2; i < sizeof(time_t); ++i)
        foldT *= 257u;
    EXPECT_EQ(c, foldT + (a + 2));
    uint32_t d = MTRand::hash(0, clock_t(5));
    uint32_t foldC = 5;
    for (size_t i = 1; i < sizeof(clock_t); ++i)
        foldC *= 257u;
    EXPECT_EQ(d, (a + 3) ^ foldC);
}

}  // namespace

TEST(AdditiveRand, YieldsTheCLibrarySequenceWithoutTouchingIt)
{
    // The C library's generator is the independent reference; the private one must leave its
    // state alone.
    std::srand(12345u);
    // A braced list is evaluated left to right, so the array holds the three draws in order.
    const int before[3] = {std::rand(), std::rand(), std::rand()};
    // Besides small seeds, the list covers both sides of the sign bit and the all-ones value.
    for (unsigned seed : {0u, 1u, 2u, 256u * 7u + 3u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        std::srand(seed);
        std::vector<int> reference;
        for (int i = 0; i < 1000; ++i) reference.push_back(std::rand());
        AdditiveRand mine(seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(mine.Next(), reference[size_t(i)]) << "seed " << seed << " draw " << i;
    }
    // Restarts the library's sequence, then uses the private generator before reading it again;
    // any shared state would change the three values.
    std::srand(12345u);
    AdditiveRand other(99u);
    other.Next();
    for (int v : before) EXPECT_EQ(std::rand(), v);
}
