/*
 * Computes SHA-1 digests of data that may arrive in pieces. Sha1Init sets the starting state,
 * Sha1Update counts the bits, keeps an incomplete block in the context's buffer and compresses
 * full blocks, and Sha1Final pads, writes the digest and clears the context. Compression goes
 * through Blocks, which uses the processor's SHA instructions where they exist and the portable
 * loops elsewhere; both must give the same state. A context holds everything about one message, so
 * separate contexts do not affect each other.
 */
#include "zr/utils/sha1.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KR_SHA1_X86 1
#endif

namespace {

// n must be 1 to 31; 0 would shift by the full 32 bits, which is undefined.
inline uint32_t Rol(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

}  // namespace

// The portable compression of n consecutive blocks, the four kinds of rounds in loops of their
// own. The message schedule lives on this call's stack, so two threads may hash at once.
void Sha1PortableBlocks(uint32_t state[5], const unsigned char* block, size_t n)
{
    for (; n > 0; --n, block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
                   (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
        // Each word depends on words up to 16 places back, so this has to run upwards: w[16] comes
        // from w[13], w[8], w[2] and w[0].
        for (int i = 16; i < 80; ++i)
            w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        // Captures a to e by reference; t is computed first because it needs all five old values.
        auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
            const uint32_t t = Rol(a, 5) + f + e + k + wi;
            e = d;
            d = c;
            c = Rol(b, 30);
            b = a;
            a = t;
        };
        for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5a827999u, w[i]);
        for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ed9eba1u, w[i]);
        for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8f1bbcdcu, w[i]);
        for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xca62c1d6u, w[i]);
        // The block's result is added to the state it started from, which chains the blocks
        // together.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

namespace {

#if KR_SHA1_X86
// The same compression with the processor's SHA instructions: four rounds an instruction,
// the message schedule four words at a time. Everything stays in registers and on the stack.
__attribute__((target("sha,sse4.1,ssse3"))) void ShaExtBlocks(uint32_t state[5], const unsigned char* block,
                                                               size_t n)
{
    // Big-endian words, word 0 in the top lane (where the instructions keep a and w[i]).
    const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1b reverses the four lanes: state[0] is loaded into the lowest lane, but the instructions
    // expect a in the top one.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; n > 0; --n, block += 64) {
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), order);
        // Group g: rounds 4g to 4g + 3. Its e comes from the a of the group before last
        // (sha1nexte), its words w[g % 4] are made from the four groups before it.
        __m128i before = abcd;
        // Group 0 adds e directly. sha1nexte would rotate it first, which is right only for an e
        // taken from an earlier a.
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w[0]), 0);
// A macro and not a loop, because the round selector f must be a compile-time constant. The four
// vectors of w serve as a ring: group 4 overwrites w[0], whose old words are no longer needed
// after that.
#define KR_SHA1_GROUP(g, f)                                                                                  \
    do {                                                                                                     \
        if ((g) >= 4)                                                                                        \
            w[(g) % 4] = _mm_sha1msg2_epu32(                                                                 \
                _mm_xor_si128(_mm_sha1msg1_epu32(w[(g) % 4], w[((g) + 1) % 4]), w[((g) + 2) % 4]),          \
                w[((g) + 3) % 4]);                                                                           \
        const __m128i e = _mm_sha1nexte_epu32(before, w[(g) % 4]);                                          \
        before = abcd;                                                                                       \
        abcd = _mm_sha1rnds4_epu32(abcd, e, f);                                                              \
    } while (0)
        KR_SHA1_GROUP(1, 0);
        KR_SHA1_GROUP(2, 0);
        KR_SHA1_GROUP(3, 0);
        KR_SHA1_GROUP(4, 0);
        KR_SHA1_GROUP(5, 1);
        KR_SHA1_GROUP(6, 1);
        KR_SHA1_GROUP(7, 1);
        KR_SHA1_GROUP(8, 1);
        KR_SHA1_GROUP(9, 1);
        KR_SHA1_GROUP(10, 2);
        KR_SHA1_GROUP(11, 2);
        KR_SHA1_GROUP(12, 2);
        KR_SHA1_GROUP(13, 2);
        KR_SHA1_GROUP(14, 2);
        KR_SHA1_GROUP(15, 3);
        KR_SHA1_GROUP(16, 3);
        KR_SHA1_GROUP(17, 3);
        KR_SHA1_GROUP(18, 3);
        KR_SHA1_GROUP(19, 3);
#undef KR_SHA1_GROUP
        // After the last group, before holds the a of round 76; rotated, it is the final e, and
        // the same instruction adds the saved one.
        e0 = _mm_sha1nexte_epu32(before, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// The second query overwrites c, so the SSE bits are read out before it. Processors without leaf 7
// answer false.
bool HaveShaExt()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse = (c & bit_SSSE3) && (c & bit_SSE4_1);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b & bit_SHA);
}
#endif

// n may be 0, which leaves the state as it was; Sha1Update relies on this when no whole block
// follows the buffered one.
void Blocks(uint32_t state[5], const unsigned char* block, size_t n)
{
#if KR_SHA1_X86
    // Detected on the first call only; initialisation of a function-local static is thread-safe.
    static const bool ext = HaveShaExt();
    if (ext) {
        ShaExtBlocks(state, block, n);
        return;
    }
#endif
    Sha1PortableBlocks(state, block, n);
}

}  // namespace

void Sha1Init(Sha1Context* context)
{
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xc3d2e1f0u;
    context->count[0] = 0;
    context->count[1] = 0;
}

// Compresses one block into the state without touching the bit count or the buffer.
void Sha1Transform(Sha1Context* context, const unsigned char block[64]) { Blocks(context->state, block, 1); }

void Sha1Update(Sha1Context* context, const void* data, unsigned len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The count is in bits, low word first; this gives the number of bytes waiting in the buffer,
    // 0 to 63.
    unsigned j = (context->count[0] >> 3) & 63;
    uint32_t bitsLow = uint32_t(len) << 3;
    // An unsigned sum smaller than its addend has wrapped: 0xfffffff8 + 16 gives 8, so one is
    // carried. The three bits that the shift by 3 drops from len are added to the high word below.
    if ((context->count[0] += bitsLow) < bitsLow)
        context->count[1]++;
    context->count[1] += uint32_t(len >> 29);

    unsigned i = 0;
    // The sum is taken in 64 bits so that a very large len cannot wrap. With 60 bytes waiting and
    // 200 new ones, 4 fill the buffer, 3 whole blocks are compressed directly, and the last 4
    // bytes are buffered.
    if (uint64_t(j) + len > 63) {
        i = 64 - j;
        std::memcpy(&context->buffer[j], p, i);
        Blocks(context->state, context->buffer, 1);
        // Every further whole block straight from the caller's bytes, in one run.
        const unsigned whole = (len - i) / 64;
        Blocks(context->state, p + i, whole);
        i += whole * 64;
        j = 0;
    }
    if (len > i)
        std::memcpy(&context->buffer[j], p + i, len - i);
}

void Sha1Final(unsigned char digest[20], Sha1Context* context)
{
    unsigned char length[8];
    // The length is stored big-endian, high word first, and has to be taken before padding,
    // because Sha1Update counts the padding too.
    for (int i = 0; i < 8; ++i)
        length[i] = (unsigned char)(context->count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
    static const unsigned char kPad80 = 0x80;
    static const unsigned char kZero = 0;
    Sha1Update(context, &kPad80, 1);
    // Zeros follow until 56 bytes of the block are used, leaving 8 for the length. A 3-byte
    // message takes 52 zeros and one block; a 60-byte one takes 59 zeros and two blocks.
    while ((context->count[0] & 504) != 448)
        Sha1Update(context, &kZero, 1);
    Sha1Update(context, length, 8);
    for (int i = 0; i < 20; ++i)
        digest[i] = (unsigned char)(context->state[i >> 2] >> ((3 - (i & 3)) * 8));
    // Clears the state as well, so the context needs Sha1Init before its next message.
    std::memset(context, 0, sizeof(*context));
}
