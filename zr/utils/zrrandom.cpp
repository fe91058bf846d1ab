/*
 * Implements three independent generators: a small linear-congruential one, an additive-feedback
 * one held in an object, and the Mersenne Twister. The seeding functions fill the twister's state
 * and regenerate it at once; RandomUInt32 then hands out tempered words and regenerates when they
 * run out. The double, float and Gaussian functions all draw through it, so each call moves the
 * same sequence on. A static object seeds the global instance during start-up.
 */
#include "zr/utils/zrrandom.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint64_t kUpperMask = 0x80000000u;
constexpr uint64_t kLowerMask = 0x7fffffffu;
constexpr uint64_t kWord = 0xffffffffu;

uint32_t s_lcgState = 0;

float s_gaussianCache = 0.0f;
bool s_gaussianValid = false;

// Joins the top bit of one word to the low 31 bits of the next. The masks keep the result within
// 32 bits.
inline uint64_t Twist(uint64_t hi, uint64_t lo, uint64_t m)
{
    uint64_t y = (hi & kUpperMask) | (lo & kLowerMask);
    return m ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

void Regenerate(MTRand* r)
{
    constexpr int N = MTRand::N;
    constexpr int M = MTRand::M;
    uint64_t* mt = r->state;
    int kk = 0;
    // Works in place, so order matters: the first 227 words use old words 397 places ahead, and
    // later ones use words already renewed. The last word wraps round to the new mt[0].
    for (; kk < N - M; ++kk)
        mt[kk] = Twist(mt[kk], mt[kk + 1], mt[kk + M]);
    for (; kk < N - 1; ++kk)
        mt[kk] = Twist(mt[kk], mt[kk + 1], mt[kk + (M - N)]);
    mt[N - 1] = Twist(mt[N - 1], mt[0], mt[M - 1]);
    r->next = mt;
    r->left = N;
}

void InitGenrand(MTRand* r, uint32_t seed)
{
    uint64_t* mt = r->state;
    mt[0] = seed;
    for (int i = 1; i < MTRand::N; ++i)
        mt[i] = (1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + uint64_t(i)) & kWord;
}

// Bytes 1 and 2 in memory give 1 * 257 + 2 = 259.
template <typename T>
uint32_t FoldBytes(const T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    uint32_t h = 0;
    for (unsigned char b : bytes)
        h = h * 257u + b;
    return h;
}

}  // namespace

MTRand g_mtrand;

namespace {
// Seeds the global generator before the program's entry point runs.
struct GlobalSeeder {
    GlobalSeeder() { RandomSeedGlobalFromSystem(); }
} s_globalSeeder;
}  // namespace

AdditiveRand::AdditiveRand(unsigned seed)
{
    // 31 words of a multiplicative congruential sequence (Schrage's method keeps it in 32
    // bits), then 310 outputs thrown away to stir the register.
    int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
    int32_t r[31];
    r[0] = word;
    for (int i = 1; i < 31; ++i) {
        // 2147483647 = 16807 * 127773 + 2836, so this gives 16807 * word modulo 2147483647 without
        // overflow, once a negative result is raised by the modulus. From 1 the next word is
        // 16807.
        const int32_t hi = word / 127773;
        const int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 0; i < 31; ++i) m_r[i] = r[i];
    for (int i = 31; i < 34; ++i) m_r[i] = m_r[i - 31];
    for (int i = 34; i < 344; ++i) Next();
}

int AdditiveRand::Next()
{
    // r[i] = r[i-31] + r[i-3] (mod 2^32); the output drops the lowest bit.
    const int i = m_next;
    // Added as unsigned because signed overflow would be undefined.
    const uint32_t v = static_cast<uint32_t>(m_r[(i - 31) % 34]) + static_cast<uint32_t>(m_r[(i - 3) % 34]);
    m_r[i % 34] = static_cast<int32_t>(v);
    // Going from 67 back to 34 keeps the same slot modulo 34, and i - 31 stays positive.
    m_next = i + 1 < 68 ? i + 1 : i + 1 - 34;
    return static_cast<int>(v >> 1);
}

void SeedRand(int seed)
{
    s_lcgState = uint32_t(seed);
}

int Rand()
{
    // From state 0 the first state is 2531011, and the shift yields 38.
    s_lcgState = s_lcgState * 214013u + 2531011u;
    return int((s_lcgState >> 16) & 0x7fffu);
}

uint32_t MTRand::hash(time_t t, clock_t c)
{
    static uint64_t differ = 0;
    uint32_t h = uint32_t(FoldBytes(t) + differ) ^ FoldBytes(c);
    ++differ;
    return h;
}

void RandomSeed(MTRand* state, unsigned seed)
{
    InitGenrand(state, seed);
    Regenerate(state);
}

void RandomSeed(unsigned seed)
{
    RandomSeed(&g_mtrand, seed);
}

void RandomSeedByArray(MTRand* r, const uint64_t* key, int count)
{
    constexpr int N = MTRand::N;
    static const uint64_t kZeroKey[1] = {0};
    if (count <= 0) {
        // The reference reads key[0] even for an empty key; seed with {0} instead.
        key = kZeroKey;
        count = 1;
    }
    uint64_t* mt = r->state;
    InitGenrand(r, 19650218u);
    int i = 1;
    int j = 0;
    // Runs for the longer of state and key, so every key word is used and every state word
    // touched. When i wraps, mt[0] takes the last word, because the next step reads it as mt[i -
    // 1].
    for (int k = (N > count ? N : count); k; --k) {
        mt[i] = ((mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + (key[j] & kWord) + uint64_t(j)) & kWord;
        ++i;
        ++j;
        if (i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
        if (j >= count)
            j = 0;
    }
    for (int k = N - 1; k; --k) {
        // The subtraction may wrap below zero; the mask reduces it modulo 2^32.
        mt[i] = ((mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - uint64_t(i)) & kWord;
        ++i;
        if (i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
    }
    // Guarantees a state that is not all zero, from which the generator could never leave zero.
    mt[0] = 0x80000000u;
    Regenerate(r);
}

void RandomSeedFromSystem(MTRand* state, const char* device)
{
    uint64_t key[MTRand::N];
    int got = 0;
    if (FILE* f = std::fopen(device, "rb")) {
        while (got < MTRand::N && std::fread(&key[got], 8, 1, f) != 0)
            ++got;
        std::fclose(f);
    }
    // A partly read key is dropped, not used.
    if (got == MTRand::N) {
        RandomSeedByArray(state, key, MTRand::N);
        return;
    }
    RandomSeed(state, MTRand::hash(std::time(nullptr), std::clock()));
}

void RandomSeedGlobalFromSystem()
{
    RandomSeedFromSystem(&g_mtrand);
}

unsigned RandomUInt32(MTRand* r)
{
    uint64_t y;
    if (r->left != 0) {
        y = *r->next++;
        --r->left;
    } else {
        Regenerate(r);
        y = *r->next++;
        // One of the 624 fresh words has just been taken.
        r->left = MTRand::N - 1;
    }
    // Tempering changes only the copy; the stored word stays as the next regeneration needs it.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return unsigned(y & kWord);
}

unsigned RandomUInt32()
{
    return RandomUInt32(&g_mtrand);
}

double RandomDouble(MTRand* state)
{
    return RandomUInt32(state) * (1.0 / 4294967295.0);
}

double RandomDouble()
{
    return RandomDouble(&g_mtrand);
}

float RandomFloat01()
{
    return float(RandomDouble());
}

double RandomGaussian()
{
    if (s_gaussianValid) {
        s_gaussianValid = false;
        return s_gaussianCache;
    }
    float u1, u2, s;
    // Draws points in the square until one falls inside the unit circle. Zero is rejected because
    // the logarithm and the division below need s above 0.
    do {
        u1 = 2.0f * float(RandomDouble()) - 1.0f;
        u2 = 2.0f * float(RandomDouble()) - 1.0f;
        s = u1 * u1 + u2 * u2;
    } while (!(s < 1.0f) || s == 0.0f);
    float l = float(std::log(double(s)));
    // For u1 = 0.5 and u2 = 0, s is 0.25 and f about 3.33, so the call returns about 1.67 and
    // caches 0.
    float f = std::sqrt(-2.0f * l / s);
    s_gaussianCache = u2 * f;
    s_gaussianValid = true;
    return u1 * f;
}
