/*
 * Computes the SHA-224/256 and SHA-384/512 digests over two compression functions, one for 64-byte
 * blocks of 32-bit words and one for 128-byte blocks of 64-bit words. Each public Update and Final
 * is a thin call into the shared Update and Final templates, which buffer the input in the context
 * and pick the compression by the context's type. The order for a context is Init, then Update as
 * often as needed, then Final once. Final compresses the padding into the state without resetting
 * the counters, so the context needs Init again before another message.
 */
#include "zr/utils/sha2.h"

#include <cstring>
#include <type_traits>

namespace {

// One constant per round, added into t1 at the same index. Each equals the upper 32 bits of the
// entry of kK512 at that index. A single wrong digit changes the digests without any other sign.
constexpr uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

// The starting state is what separates SHA-224 from SHA-256, besides the digest length. These
// words are the lower halves of kInit384.
constexpr uint32_t kInit224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                  0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
// The upper halves of the words of kInit512.
constexpr uint32_t kInit256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr uint64_t kInit384[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                  0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                  0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
constexpr uint64_t kInit512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                  0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                  0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// n must stay between 1 and 31 here (63 in the 64-bit overload): with 0 the left shift would be by
// the full word width, which is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Builds the word byte by byte, so neither the processor's byte order nor the alignment of p
// matters. The bytes 61 62 63 80 (hex) give 0x61626380.
template <typename Word>
Word LoadBE(const unsigned char* p)
{
    Word v = 0;
    for (unsigned i = 0; i < sizeof(Word); ++i)
        v = (v << 8) | p[i];
    return v;
}

// The shift for a 32-bit word runs 24, 16, 8, 0, so the most significant byte lands at p[0] on
// every processor.
template <typename Word>
void StoreBE(Word v, unsigned char* p)
{
    for (unsigned i = 0; i < sizeof(Word); ++i)
        p[i] = (unsigned char)(v >> (8 * (sizeof(Word) - 1 - i)));
}

// h is input and output: the state left by one block is the start of the next, so blocks must
// arrive in message order. data must hold 64 * blocks readable bytes; with blocks = 0 the state
// stays as it is.
void Compress256(uint32_t h[8], const unsigned char* data, uint64_t blocks)
{
    for (uint64_t n = 0; n < blocks; ++n, data += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBE<uint32_t>(data + 4 * i);
        // Expands the 16 message words to 64. Each word depends on those 16, 15, 7 and 2 places
        // before it, so the loop must run upwards. Sums wrap modulo 2^32, as the algorithm
        // requires.
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t v[8];
        // The rounds work on a copy because the state from before the block is still needed for
        // the addition at the end.
        std::memcpy(v, h, sizeof(v));
        for (int i = 0; i < 64; ++i) {
            uint32_t S1 = Rotr(v[4], 6) ^ Rotr(v[4], 11) ^ Rotr(v[4], 25);
            // Bitwise choice: where a bit of v[4] is 1 the result takes the bit of v[5], otherwise
            // that of v[6].
            uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            uint32_t t1 = v[7] + S1 + ch + kK256[i] + w[i];
            uint32_t S0 = Rotr(v[0], 2) ^ Rotr(v[0], 13) ^ Rotr(v[0], 22);
            // Bitwise majority: a result bit is 1 when at least two of the three words have it
            // set.
            uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            uint32_t t2 = S0 + maj;
            // The words move from the highest index down so that each is read before it is
            // overwritten. t1 and t2 must be computed before this point, since they use the old
            // v[0] to v[7].
            v[7] = v[6]; v[6] = v[5]; v[5] = v[4]; v[4] = v[3] + t1;
            v[3] = v[2]; v[2] = v[1]; v[1] = v[0]; v[0] = t1 + t2;
        }
        // Adding the earlier state keeps the block step from being undone by running the rounds
        // backwards, and chains this block to those before it.
        for (int i = 0; i < 8; ++i)
            h[i] += v[i];
    }
}

// Same scheme as Compress256 with 64-bit words, 80 rounds and its own rotation and shift counts;
// the two sets of counts must not be mixed. data must hold 128 * blocks bytes.
void Compress512(uint64_t h[8], const unsigned char* data, uint64_t blocks)
{
    for (uint64_t n = 0; n < blocks; ++n, data += 128) {
        uint64_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBE<uint64_t>(data + 8 * i);
        for (int i = 16; i < 80; ++i) {
            uint64_t s0 = Rotr(w[i - 15], 1) ^ Rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
            uint64_t s1 = Rotr(w[i - 2], 19) ^ Rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint64_t v[8];
        std::memcpy(v, h, sizeof(v));
        for (int i = 0; i < 80; ++i) {
            uint64_t S1 = Rotr(v[4], 14) ^ Rotr(v[4], 18) ^ Rotr(v[4], 41);
            uint64_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            uint64_t t1 = v[7] + S1 + ch + kK512[i] + w[i];
            uint64_t S0 = Rotr(v[0], 28) ^ Rotr(v[0], 34) ^ Rotr(v[0], 39);
            uint64_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            uint64_t t2 = S0 + maj;
            v[7] = v[6]; v[6] = v[5]; v[5] = v[4]; v[4] = v[3] + t1;
            v[3] = v[2]; v[2] = v[1]; v[1] = v[0]; v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i)
            h[i] += v[i];
    }
}

// Overloads on the context type let the templates stay common. Sha224Context is an alias of
// Sha256Context, so both digests come here.
inline void CompressBlocks(Sha256Context* ctx, const unsigned char* data, uint64_t blocks)
{
    Compress256(ctx->h, data, blocks);
}
inline void CompressBlocks(Sha512Context* ctx, const unsigned char* data, uint64_t blocks)
{
    Compress512(ctx->h, data, blocks);
}

// Fills the pending block; once it is full it is compressed, then every further whole block
// straight from the caller's data; the rest stays pending.
template <unsigned Block, typename Ctx>
void Update(Ctx* ctx, const void* data, unsigned len)
{
    const unsigned char* msg = static_cast<const unsigned char*>(data);
    // length is below Block between calls, so room is at least 1.
    unsigned room = Block - ctx->length;
    unsigned take = len < room ? len : room;
    // Skipped for len = 0, so memcpy never sees a null data pointer that comes with a zero length.
    if (take)
        std::memcpy(&ctx->block[ctx->length], msg, take);
    // The sum is taken in 64 bits because length + len could wrap in 32 bits when len is near its
    // maximum, and a long input would then pass for a short one.
    if (uint64_t(ctx->length) + len < Block) {
        ctx->length += len;
        return;
    }
    // Example with Block = 64, 60 bytes pending and len = 150: take is 4, rest 146, blocks 2 and
    // remain 18. Three blocks are compressed and totalLength grows by 192.
    unsigned rest = len - take;
    unsigned blocks = rest / Block;
    const unsigned char* tail = msg + take;
    // The pending block holds the older bytes, so it must be compressed before the caller's data,
    // and before the new remainder overwrites it.
    CompressBlocks(ctx, ctx->block, 1);
    CompressBlocks(ctx, tail, blocks);
    unsigned remain = rest % Block;
    if (remain)
        std::memcpy(ctx->block, tail + uint64_t(blocks) * Block, remain);
    ctx->length = remain;
    // The extra 1 counts the block that was completed from pending bytes. Bytes still pending are
    // left out; Final adds them.
    ctx->totalLength += (uint64_t(blocks) + 1) * Block;
}

// Pads with 0x80 and zeros (one extra block when the length field does not fit), stores the
// full big-endian bit length (LenBytes wide) at the end and writes the state words big-endian,
// truncated to digestSize bytes.
template <unsigned Block, unsigned LenBytes, typename Ctx>
void Final(Ctx* ctx, unsigned char* digest, unsigned digestSize)
{
    // The 0x80 byte and the length field must fit behind the data. With 64-byte blocks 55 pending
    // bytes still fit (55 + 1 + 8 = 64) while 56 need a second block; with 128-byte blocks the
    // limit is 111. The context's buffer is two blocks long for this case.
    unsigned blocks = (ctx->length > Block - (LenBytes + 1)) ? 2 : 1;
    unsigned padded = blocks * Block;
    uint64_t bytes = ctx->totalLength + ctx->length;
    // Clearing comes first because it also covers the position of the 0x80 byte.
    std::memset(ctx->block + ctx->length, 0, padded - ctx->length);
    ctx->block[ctx->length] = 0x80;
    // Shifting left by 3 turns bytes into bits and drops the top three bits; the 16-byte length
    // field keeps those in its upper word through bytes >> 61.
    StoreBE<uint64_t>(bytes << 3, ctx->block + padded - 8);
    if (LenBytes == 16)
        StoreBE<uint64_t>(bytes >> 61, ctx->block + padded - 16);
    CompressBlocks(ctx, ctx->block, blocks);

    using Word = typename std::remove_reference<decltype(ctx->h[0])>::type;
    // Holds the whole state, so that the shorter digests can be cut from it: SHA-224 copies 28 of
    // 32 bytes, SHA-384 48 of 64.
    unsigned char out[8 * sizeof(Word)];
    for (int i = 0; i < 8; ++i)
        StoreBE<Word>(ctx->h[i], out + i * sizeof(Word));
    std::memcpy(digest, out, digestSize);
}

}  // namespace

// Init and Final must belong to the same digest. The context type is shared with SHA-256, so the
// compiler accepts a mixed pair.
void Sha224Init(Sha224Context* ctx)
{
    ctx->totalLength = 0;
    // A length of 0 marks the buffer as empty, so its old bytes need no clearing.
    ctx->length = 0;
    std::memcpy(ctx->h, kInit224, sizeof(ctx->h));
}
void Sha224Update(Sha224Context* ctx, const void* data, unsigned len) { Update<64>(ctx, data, len); }
void Sha224Final(Sha224Context* ctx, unsigned char* digest) { Final<64, 8>(ctx, digest, kSha224DigestSize); }
// digest is written only after all of data has been hashed, so the two may overlap.
void Sha224Digest(const void* data, unsigned len, unsigned char* digest)
{
    Sha224Context ctx;
    Sha224Init(&ctx);
    Sha224Update(&ctx, data, len);
    Sha224Final(&ctx, digest);
}

void Sha256Init(Sha256Context* ctx)
{
    ctx->totalLength = 0;
    ctx->length = 0;
    std::memcpy(ctx->h, kInit256, sizeof(ctx->h));
}
void Sha256Update(Sha256Context* ctx, const void* data, unsigned len) { Update<64>(ctx, data, len); }
void Sha256Final(Sha256Context* ctx, unsigned char* digest) { Final<64, 8>(ctx, digest, kSha256DigestSize); }
void Sha256Digest(const void* data, unsigned len, unsigned char* digest)
{
    Sha256Context ctx;
    Sha256Init(&ctx);
    Sha256Update(&ctx, data, len);
    Sha256Final(&ctx, digest);
}

// Differs from Sha512Init only in the starting words; the block size and the rounds are the same.
void Sha384Init(Sha384Context* ctx)
{
    ctx->totalLength = 0;
    ctx->length = 0;
    std::memcpy(ctx->h, kInit384, sizeof(ctx->h));
}
void Sha384Update(Sha384Context* ctx, const void* data, unsigned len) { Update<128>(ctx, data, len); }
// The 16 is the width of the length field; digest must have room for 48 bytes.
void Sha384Final(Sha384Context* ctx, unsigned char* digest) { Final<128, 16>(ctx, digest, kSha384DigestSize); }
void Sha384Digest(const void* data, unsigned len, unsigned char* digest)
{
    Sha384Context ctx;
    Sha384Init(&ctx);
    Sha384Update(&ctx, data, len);
    Sha384Final(&ctx, digest);
}

void Sha512Init(Sha512Context* ctx)
{
    ctx->totalLength = 0;
    ctx->length = 0;
    std::memcpy(ctx->h, kInit512, sizeof(ctx->h));
}
void Sha512Update(Sha512Context* ctx, const void* data, unsigned len) { Update<128>(ctx, data, len); }
void Sha512Final(Sha512Context* ctx, unsigned char* digest) { Final<128, 16>(ctx, digest, kSha512DigestSize); }
void Sha512Digest(const void* data, unsigned len, unsigned char* digest)
{
    Sha512Context ctx;
    Sha512Init(&ctx);
    Sha512Update(&ctx, data, len);
    Sha512Final(&ctx, digest);
}
