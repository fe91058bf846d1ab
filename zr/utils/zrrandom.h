// Random numbers: the tiny linear-congruential generator and the engine's Mersenne Twister
// (MT19937) with its one global instance. Nothing here takes a lock: the global generator,
// the cached Gaussian value and the linear-congruential state belong to the game thread.
#pragma once

#include <cstdint>
#include <ctime>

// Linear-congruential generator: state = state * 214013 + 2531011 (mod 2^32), starting at 0.
void SeedRand(int seed);
int Rand();  // (state >> 16) & 0x7fff, 0 ... 32767

// A generator of its own with the C library's additive-feedback constants: seeded with the
// same value it yields the sequence that srand/rand give (seed 0 counts as 1), without
// touching the C library's one shared state.
class AdditiveRand {
public:
    explicit AdditiveRand(unsigned seed);
    int Next();  // 0 ... 2^31 - 1

private:
    int32_t m_r[34];  // the last 34 words: word k sits at k mod 34
    int m_next = 34;  // the index of the next word, kept in 34 ... 67
};

// MT19937 state. Each word sits in a 64-bit integer whose upper 32 bits stay zero.
struct MTRand {
    static constexpr int N = 624;
    static constexpr int M = 397;

    uint64_t state[N];
    uint64_t* next;  // the next word to hand out
    int32_t left;    // words left before the next regeneration

    // Seed of the fallback when the system's random device cannot be read:
    // (h(t) + differ) ^ h(c), where h folds the value's bytes in memory order
    // (h = h * 257 + byte) and differ is a process-wide counter that each call increments,
    // so two seedings within the same second and clock tick still differ.
    static uint32_t hash(time_t t, clock_t c);
};

// The global generator, seeded from the system before the program's entry point runs.
extern MTRand g_mtrand;

// Reference initialisation (init_genrand) of the global or the given generator, followed
// at once by a regeneration of all 624 words.
void RandomSeed(unsigned seed);
void RandomSeed(MTRand* state, unsigned seed);
// Reference init_by_array; only the low 32 bits of each key element matter. A count of 0
// or less seeds as with the one-word key {0}. Regenerates at once.
void RandomSeedByArray(MTRand* state, const uint64_t* key, int count);
// Seeds from 624 eight-byte words of the random device ("/dev/urandom"); when the device is
// missing or short, from calendar time and processor clock (MTRand::hash).
void RandomSeedFromSystem(MTRand* state, const char* device = "/dev/urandom");
void RandomSeedGlobalFromSystem();

// The next tempered output.
unsigned RandomUInt32();
unsigned RandomUInt32(MTRand* state);
// The next output times 1/4294967295: uniform on the closed interval [0, 1].
double RandomDouble();
double RandomDouble(MTRand* state);
// RandomDouble of the global generator rounded to float.
float RandomFloat01();
// A standard normal deviate by the polar method; every second call returns the value
// cached by the call before it without drawing.
double RandomGaussian();
