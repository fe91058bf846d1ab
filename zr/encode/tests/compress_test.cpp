// Behaviour of the block compressors: the method table, the null copy, the LZ4 framing, and
// LZSS and LZHUF with their edge cases, bounds and round trips.
#include <gtest/gtest.h>

#include <lz4.h>

#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "compress_testdata.h"
#include "zr/encode/compr.h"
#include "zr/encode/lz4comp.h"
#include "zr/encode/lzhuf.h"
#include "zr/encode/lzss.h"
#include "zr/encode/nullcomp.h"

using compress_test::Bytes;

namespace {

// The std::string parameter ends at the first NUL when a caller passes a literal, so inputs with
// zero bytes are written as Bytes lists or Bytes(n, 0) instead.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Nonzero on purpose of the checks: several cases decode to runs of zeros, and a zero guard would
// not show such a run going past dstlen.
constexpr unsigned char kGuard = 0xA5;

// Decodes into a block of dstlen bytes followed by guard bytes; checks nothing was written
// past dstlen. The result is trimmed to the bytes reported.
struct Decoded {
    // Kept signed, because LZ4 reports damaged input as a negative value.
    int64_t result;
    // Stays empty when the result is zero or negative.
    Bytes bytes;
};

// Each decoding test goes through here, so the guard and the exact-size input are checked for
// valid and damaged streams alike. The object's state carries over between calls, since the caller
// owns the compressor.
Decoded DecodeGuarded(Compressor& c, const Bytes& src, size_t dstlen) {
    // The whole block is filled with the guard value, not just the 64 bytes behind dstlen, so
    // output bytes the decoder reports but did not write also show up as a mismatch.
    Bytes dst(dstlen + 64, kGuard);
    // An exact-size copy so that reading past srclen is caught by the sanitizers.
    auto in = std::make_unique<unsigned char[]>(src.size() ? src.size() : 1);
    // An empty vector may return a null data pointer, and memcpy must not get null even for zero
    // bytes.
    if (!src.empty()) memcpy(in.get(), src.data(), src.size());
    int64_t n = c.Decompress(dst.data(), dstlen, in.get(), src.size());
    // Stops at the first damaged guard byte, which gives one failure message instead of up to 64.
    for (size_t i = dstlen; i < dst.size(); i++) {
        EXPECT_EQ(dst[i], kGuard) << "written past dstlen at " << i;
        if (dst[i] != kGuard) break;
    }
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
    // function returns a Decoded.
    EXPECT_LE(n, int64_t(dstlen));
    Decoded d{n, {}};
    if (n > 0) d.bytes.assign(dst.begin(), dst.begin() + n);
    return d;
}

// Expects a fresh or newly initialised coder: LZSS adds to its count from call to call, and the
// result is cut to that count. A failed compression returns 0 and so gives an empty vector.
Bytes CompressAll(Compressor& c, const Bytes& src) {
    Bytes dst(src.size() * 3 + 1024);
    uint64_t n = c.Compress(dst.data(), dst.size(), src.data(), src.size());
    dst.resize(n);
    return dst;
}

}  // namespace

// ---------------------------------------------------------------- method table, null copy

TEST(CompressorFactory, MethodNumbersPickTheCoder) {
    for (unsigned m : {0u, 5u, 99u}) EXPECT_EQ(CreateCompressorForMethod(m), nullptr) << m;
    std::unique_ptr<Compressor> c1(CreateCompressorForMethod(1));
    std::unique_ptr<Compressor> c2(CreateCompressorForMethod(2));
    std::unique_ptr<Compressor> c3(CreateCompressorForMethod(3));
    std::unique_ptr<Compressor> c4(CreateCompressorForMethod(4));
    // A dynamic_cast of null gives null, so each line fails both for a missing object and for one
    // of another type. Methods 3 and 4 share the LZ4 class.
    EXPECT_NE(dynamic_cast<LZSS*>(c1.get()), nullptr);
    EXPECT_NE(dynamic_cast<LZHUF*>(c2.get()), nullptr);
    EXPECT_NE(dynamic_cast<LZ4*>(c3.get()), nullptr);
    EXPECT_NE(dynamic_cast<LZ4*>(c4.get()), nullptr);
}

TEST(NullCompressor, CopiesBothWays) {
    NullCompressor c;
    EXPECT_EQ(c.Init(), 1);
    Bytes src = Str("0123456789"), dst(10, 0);
    // The destination is exactly as large as the source; the plain copy needs no spare byte,
    // unlike LZSS.
    EXPECT_EQ(c.Compress(dst.data(), 10, src.data(), src.size()), 10u);
    EXPECT_EQ(dst, src);
    Bytes back(10, 0);
    EXPECT_EQ(c.Decompress(back.data(), 10, dst.data(), dst.size()), 10);
    EXPECT_EQ(back, src);
}

TEST(NullCompressor, NeverWritesPastDst) {
    // A stored entry whose sizes disagree: the copy stops at dstlen and the count shows it.
    NullCompressor c;
    Bytes src = Str("0123456789");
    Decoded d = DecodeGuarded(c, src, 4);
    EXPECT_EQ(d.result, 4);
    EXPECT_EQ(d.bytes, Str("0123"));
    Bytes dst(10, 0);
    // Compression does not cut the copy short as decompression does: 10 bytes into room for 9 is
    // refused with 0.
    EXPECT_EQ(c.Compress(dst.data(), 9, src.data(), src.size()), 0u);
}

// The assertion routine reports on standard output; the death test reads standard error.
#define EXPECT_ASSERTS(stmt, text) \
    EXPECT_DEATH(                  \
        {                          \
            fflush(stdout);        \
            dup2(2, 1);            \
            stmt;                  \
        },                         \
        text)

// EXPECT_DEATH runs its statement in a child process, so redirecting standard output there leaves
// this process alone and the same objects serve several checks. The number after the file name is
// part of the expected text and has to agree with what the assertion prints.
TEST(CompressorDeathTest, UnsupportedOperationsAssert) {
    unsigned char buf[4] = {};
    NullCompressor n;
    EXPECT_ASSERTS(n.DecompressStream(buf, 4, buf, 4), "zr/encode/compr:30\nExpression: 0\n");
    EXPECT_ASSERTS(n.DecompressMore(buf, 4), "zr/encode/compr:36\nExpression: 0\n");
    LZSS s;
    EXPECT_ASSERTS(s.DecompressStream(buf, 4, buf, 4), "zr/encode/lzss:230\nExpression: 0\n");
    EXPECT_ASSERTS(s.DecompressMore(buf, 4), "zr/encode/lzss:236\nExpression: 0\n");
}

// ---------------------------------------------------------------- LZ4 framing

TEST(LZ4Framing, RoundTripAndLengthField) {
    LZ4 c;
    EXPECT_EQ(c.Init(), 1);
    // The sources cover no data, one byte, text with many repeats, and random bytes that make the
    // block larger than its source.
    for (const Bytes& src : {Bytes{}, Str("a"), compress_test::TextBytes(100000, 1),
                             compress_test::RandomBytes(70000, 2)}) {
        // LZ4's own worst case plus the 4 bytes of the length field in front of the block.
        Bytes dst(LZ4_compressBound(int(src.size())) + 4);
        uint64_t n = c.Compress(dst.data(), dst.size(), src.data(), src.size());
        // Holds for the empty source too, since LZ4 still writes a token byte. It must stop the
        // test on failure because the next line reads the first four bytes.
        ASSERT_GT(n, 4u);
        // Assembles the length field low byte first. The top byte is cast before the shift, as a
        // promoted int would overflow for values of 0x80 and up.
        uint32_t stored = dst[0] | dst[1] << 8 | dst[2] << 16 | uint32_t(dst[3]) << 24;
        // The stored length counts the block without the field itself.
        EXPECT_EQ(stored, n - 4);
        dst.resize(n);
        Decoded d = DecodeGuarded(c, dst, src.size());
        EXPECT_EQ(d.result, int64_t(src.size()));
        EXPECT_EQ(d.bytes, src);
    }
    // LZ4 answers the two streaming calls with 0, where NullCompressor and LZSS assert.
    EXPECT_EQ(c.DecompressStream(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(c.DecompressMore(nullptr, 0), 0);
}

TEST(LZ4Framing, CompressFailsWithoutRoom) {
    LZ4 c;
    // Random bytes do not shrink, so even the largest room tried, 500, is far too small for them.
    Bytes src = compress_test::RandomBytes(1000, 3);
    Bytes dst(2000);
    // 0 and 3 cannot hold the length field, 4 holds it with nothing left for the block, and 5 and
    // 500 end inside the block.
    for (uint64_t room : {0u, 3u, 4u, 5u, 500u})
        EXPECT_EQ(c.Compress(dst.data(), room, src.data(), src.size()), 0u) << room;
}

TEST(LZ4Framing, DamagedFramingsAreNegative) {
    LZ4 c;
    Bytes src = compress_test::TextBytes(5000, 4);
    Bytes good(LZ4_compressBound(5000) + 4);
    good.resize(c.Compress(good.data(), good.size(), src.data(), src.size()));
    ASSERT_GT(good.size(), 4u);

    struct Case {
        const char* what;
        Bytes input;
        size_t dstlen;
    };
    Bytes longer = good;
    longer[0] = uint8_t(longer[0] + 1);  // stored length one past the block
    Bytes huge = good;
    // The top byte of the length field: the value becomes at least 0x80000000, which is negative
    // in a signed 32-bit integer and could slip through a signed size comparison.
    huge[3] = 0x80;
    // The length field is left as it was, so it now claims 10 bytes more than follow.
    Bytes cut(good.begin(), good.end() - 10);
    Bytes flipped = good;
    // Starts behind the length field, so the framing stays consistent and the damage reaches the
    // LZ4 block decoder.
    for (size_t i = 4; i < flipped.size(); i += 7) flipped[i] ^= 0xFF;
    const Case cases[] = {
        {"stored length beyond the block", longer, 5000},
        {"stored length near 2^31", huge, 5000},
        {"truncated block", cut, 5000},
        {"shorter than the length field", Bytes{1, 0}, 5000},
        {"empty", Bytes{}, 5000},
        {"destination too small", good, 4999},
        {"garbage block", flipped, 5000},
    };
    for (const Case& k : cases) {
        Decoded d = DecodeGuarded(c, k.input, k.dstlen);
        // LZ4 signals damage by sign. LZSS and LZHUF do not: the first returns a shorter count,
        // the second sets InputOverrun().
        EXPECT_LT(d.result, 0) << k.what;
    }
}

// ---------------------------------------------------------------- LZSS

TEST(LZSS, DecodeCases) {
    struct Case {
        const char* what;
        Bytes input;
        // 100 is more than any of these inputs produces, so there the input ends the decoding; the
        // last three cases let the destination end it.
        size_t dstlen;
        Bytes expect;
    };
    // A flag byte covers eight items, lowest bit first: 1 is a literal, 0 a two-byte reference.
    // The reference's position is the first byte plus the high nibble of the second times 256, and
    // its length is the low nibble plus 3. So EE F0 means position 0xFEE = 4078 and length 3;
    // after 'q' was stored at 4078, the copy reads back bytes it has just written and gives
    // "qqqq". A low nibble of 0x0F gives the longest length, 18.
    const Case cases[] = {
        {"literal group", Bytes{0xFF, 'a', 'b', 'c'}, 100, Str("abc")},
        {"self-overlapping reference at the start position",
         Bytes{0x01, 'q', 0xEE, 0xF0}, 100, Str("qqqq")},
        {"initial window reads as zero", Bytes{0x00, 0x00, 0x00}, 100, Bytes(3, 0)},
        {"longest reference", Bytes{0x00, 0x10, 0x0F}, 100, Bytes(18, 0)},
        {"flag byte announces more than follows", Bytes{0xFF, 'a', 'b'}, 100, Str("ab")},
        {"reference missing its second byte", Bytes{0x01, 'a', 0xEE}, 100, Str("a")},
        {"flag byte only", Bytes{0x00}, 100, Bytes{}},
        {"empty input", Bytes{}, 100, Bytes{}},
        {"second group", Bytes{0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'}, 100,
         Str("123456789")},
        {"dst full inside literals", Bytes{0xFF, 'a', 'b', 'c', 'd'}, 2, Str("ab")},
        {"dst full inside a reference", Bytes{0x00, 0x00, 0x0F}, 5, Bytes(5, 0)},
        {"dstlen 0", Bytes{0xFF, 'a'}, 0, Bytes{}},
    };
    for (const Case& k : cases) {
        // A new object for each case, because the ring would otherwise hold the bytes of the case
        // before.
        LZSS c;
        Decoded d = DecodeGuarded(c, k.input, k.dstlen);
        // Running out of input, even between the two bytes of a reference, and filling the
        // destination both end normally with the count so far.
        EXPECT_EQ(d.result, int64_t(k.expect.size())) << k.what;
        EXPECT_EQ(d.bytes, k.expect) << k.what;
    }
}

TEST(LZSS, RingCarriesOverBetweenCalls) {
    // Each call starts writing at 4078 again, but the ring keeps what the last call left.
    LZSS c;
    // The flag byte announces eight literals but three follow; they land at ring positions 4078 to
    // 4080.
    Bytes first = {0xFF, 'x', 'y', 'z'};
    EXPECT_EQ(DecodeGuarded(c, first, 10).bytes, Str("xyz"));
    Bytes second = {0x00, 0xEE, 0xF0};  // reference to 4078, 3 bytes
    EXPECT_EQ(DecodeGuarded(c, second, 10).bytes, Str("xyz"));
    // Init() clears the ring to zeros, so the same reference now gives three zero bytes.
    c.Init();
    EXPECT_EQ(DecodeGuarded(c, second, 10).bytes, Bytes(3, 0));
}

TEST(LZSS, CompressNeedsOneByteToSpare) {
    Bytes src = compress_test::TextBytes(3000, 5);
    LZSS probe;
    uint64_t size = CompressAll(probe, src).size();
    ASSERT_GT(size, 0u);
    Bytes dst(size + 1);
    // Separate objects, since a coder's count runs on until Init() and would spoil the second
    // comparison.
    LZSS exact, spare;
    // Room for exactly the packed size is refused; the next line shows that one more byte is
    // enough, and that the extra byte is not counted.
    EXPECT_EQ(exact.Compress(dst.data(), size, src.data(), src.size()), 0u);
    EXPECT_EQ(spare.Compress(dst.data(), size + 1, src.data(), src.size()), size);
    LZSS empty;
    // An empty source also gives 0, so the return value alone does not tell it from a lack of
    // room.
    EXPECT_EQ(empty.Compress(dst.data(), dst.size(), src.data(), 0), 0u);
}

TEST(LZSS, CountIsCumulativeUntilInit) {
    Bytes src = compress_test::TextBytes(2000, 6);
    LZSS c;
    Bytes a = CompressAll(c, src);
    Bytes dst(src.size() * 2);
    // The second call packs to the same size but returns the sum of both, so a caller that reuses
    // a coder has to call Init() first.
    EXPECT_EQ(c.Compress(dst.data(), dst.size(), src.data(), src.size()), 2 * a.size());
    c.Init();
    uint64_t n = c.Compress(dst.data(), dst.size(), src.data(), src.size());
    EXPECT_EQ(n, a.size());
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + n), a);
}

TEST(LZSS, ShortStreamShowsInTheCount) {
    // The caller compares the count with the size it expected.
    Bytes src = compress_test::TextBytes(20000, 7);
    LZSS enc;
    Bytes packed = CompressAll(enc, src);
    Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    LZSS dec;
    Decoded d = DecodeGuarded(dec, cut, src.size());
    EXPECT_GT(d.result, 0);
    EXPECT_LT(d.result, int64_t(src.size()));
    // What was decoded before the input ended is a correct prefix of the source.
    EXPECT_EQ(d.bytes, Bytes(src.begin(), src.begin() + d.result));
    LZSS dec2;
    // LZSS ends with its input, so 100 bytes of extra room add nothing to the count.
    EXPECT_EQ(DecodeGuarded(dec2, packed, src.size() + 100).result, int64_t(src.size()));
}

// ---------------------------------------------------------------- LZHUF

TEST(LZHUF, EmptyInputReadsAsZeroBits) {
    LZHUF c;
    // Zero bytes wanted means no bits read, so even an empty input is not overrun.
    EXPECT_EQ(DecodeGuarded(c, Bytes{}, 0).result, 0);
    EXPECT_FALSE(c.InputOverrun());
    Decoded d = DecodeGuarded(c, Bytes{}, 5);
    // The count equals the size asked for although there was no input at all; InputOverrun() is
    // what reveals it.
    EXPECT_EQ(d.result, 5);
    EXPECT_TRUE(c.InputOverrun());
}

TEST(LZHUF, ZerosMayMatchTheInitialWindow) {
    Bytes src(100, 0);
    LZHUF enc;
    Bytes packed = CompressAll(enc, src);
    EXPECT_LT(packed.size(), 10u);  // one or two matches into the zero-filled window
    LZHUF dec;
    Decoded d = DecodeGuarded(dec, packed, 100);
    EXPECT_EQ(d.bytes, src);
    EXPECT_FALSE(dec.InputOverrun());
}

TEST(LZHUF, CompressFailsWhenDstIsTooSmall) {
    Bytes src = compress_test::RandomBytes(1000, 8);
    Bytes dst(4000);
    LZHUF one;
    EXPECT_EQ(one.Compress(dst.data(), 1, src.data(), src.size()), 0u);
    LZHUF probe;
    uint64_t size = CompressAll(probe, src).size();
    LZHUF exact, less;
    // LZHUF fits into exactly its packed size, where LZSS wants a spare byte; one byte less fails
    // with 0.
    EXPECT_EQ(exact.Compress(dst.data(), size, src.data(), src.size()), size);
    EXPECT_EQ(less.Compress(dst.data(), size - 1, src.data(), src.size()), 0u);
    LZHUF empty;
    EXPECT_EQ(empty.Compress(dst.data(), dst.size(), src.data(), 0), 0u);
}

TEST(LZHUF, DecompressMoreResumes) {
    Bytes src = compress_test::TextBytes(10000, 9);
    LZHUF enc;
    Bytes packed = CompressAll(enc, src);

    LZHUF dec;
    Bytes out(10000);
    // This call hands over the input. DecompressMore takes an output block alone and goes on from
    // the state left here, so packed stays alive through the whole test.
    ASSERT_EQ(dec.Decompress(out.data(), 4096, packed.data(), packed.size()), 4096);
    // The stream carries no end marker: the output block's size bounds the count, and bits
    // beyond the stream read as zero. The 5,904 bytes left are the stream's rest.
    Bytes more(8192);
    EXPECT_EQ(dec.DecompressMore(more.data(), 5904), 5904);
    EXPECT_FALSE(dec.InputOverrun());
    memcpy(out.data() + 4096, more.data(), 5904);
    EXPECT_EQ(out, src);

    // Any split, including ones inside a match, gives the same bytes.
    for (size_t step : {1u, 7u, 59u, 60u, 61u, 4095u}) {
        // The first piece comes from Decompress and the rest from DecompressMore. With step 4095
        // the pieces are 4095, 4095 and 1810 bytes.
        LZHUF d2;
        Bytes got(src.size());
        size_t done = size_t(d2.Decompress(got.data(), std::min(step, got.size()), packed.data(), packed.size()));
        while (done < got.size()) {
            // The last request is cut to what is missing; a larger one would be filled from zero
            // bits behind the stream.
            int64_t n = d2.DecompressMore(got.data() + done, std::min(step, got.size() - done));
            // Has to stop the test, as a count of 0 would keep the loop running for ever.
            ASSERT_GT(n, 0);
            done += size_t(n);
        }
        EXPECT_EQ(got, src) << step;
        EXPECT_EQ(d2.DecompressMore(got.data(), 0), 0);
    }
}

TEST(LZHUF, TruncatedStreamIsDetected) {
    Bytes src = compress_test::TextBytes(30000, 10);
    LZHUF enc;
    Bytes packed = CompressAll(enc, src);
    for (size_t cut : {size_t(1), size_t(2), packed.size() / 2}) {
        Bytes shorter(packed.begin(), packed.end() - cut);
        LZHUF dec;
        // The count is still the full size, so comparing sizes does not find the cut as it does
        // for LZSS.
        EXPECT_EQ(DecodeGuarded(dec, shorter, src.size()).result, int64_t(src.size()));
        EXPECT_TRUE(dec.InputOverrun()) << cut;
    }
}

TEST(LZHUF, StreamAndInitBehaveLikeAFreshObject) {
    Bytes src = compress_test::TextBytes(5000, 11);
    LZHUF enc;
    Bytes packed = CompressAll(enc, src);
    LZHUF dec;
    Bytes out(src.size());
    EXPECT_EQ(dec.DecompressStream(out.data(), out.size(), packed.data(), packed.size()), int64_t(src.size()));
    EXPECT_EQ(out, src);
    EXPECT_EQ(dec.Init(), 1);
    // Wipes the first result so that it cannot pass for the output of the second decode.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(dec.Decompress(out.data(), out.size(), packed.data(), packed.size()), int64_t(src.size()));
    EXPECT_EQ(out, src);
    // The encoder, too, starts over after Init.
    enc.Init();
    EXPECT_EQ(CompressAll(enc, src), packed);
}

TEST(LZHUF, ModelRebuildAndDeepCodesStayInStep) {
    // 100,000 literals pass the model's rebuild at a root frequency of 0x8000 three times;
    // the skewed input sends codes of 15 or 16 bits.
    for (const Bytes& src : {compress_test::RandomBytes(100000, 12, true), compress_test::SkewedBytes(13)}) {
        LZHUF enc;
        Bytes packed = CompressAll(enc, src);
        ASSERT_GT(packed.size(), 0u);
        LZHUF dec;
        Decoded d = DecodeGuarded(dec, packed, src.size());
        // Encoder and decoder each adapt their own copy of the model symbol by symbol; one
        // differing update would garble everything after it.
        EXPECT_EQ(d.bytes, src);
        EXPECT_FALSE(dec.InputOverrun());
    }
}

TEST(LZHUF, CodesLongerThan16BitsDecode) {
    // The code path of a symbol is collected in 32 bits: a 16-bit word would lose its top
    // bits once the tree is deeper than 16 levels.
    Bytes text = compress_test::DeepTreeLiterals(14);
    int longest = 0;
    Bytes packed = LzhufTestAccess::CodeLiterals(text, &longest);
    ASSERT_FALSE(packed.empty());
    // Proves that the input really reaches codes beyond 16 bits; without this the test could pass
    // on shorter ones.
    EXPECT_GE(longest, 17);
    LZHUF dec;
    Decoded d = DecodeGuarded(dec, packed, text.size());
    // A plain comparison, so that a failure does not print thousands of bytes.
    EXPECT_TRUE(d.bytes == text);
    EXPECT_FALSE(dec.InputOverrun());
}

// ---------------------------------------------------------------- all methods

namespace {

// The factory returns null for method 0, so the null copy is made here to let the loops treat it
// like the others.
std::unique_ptr<Compressor> Make(int method) {
    if (method == 0) return std::make_unique<NullCompressor>();
    return std::unique_ptr<Compressor>(CreateCompressorForMethod(unsigned(method)));
}

}  // namespace

TEST(CompressRoundTrip, SizesAndKinds) {
    // The sizes sit on both sides of limits: 3 and 18 are the shortest and longest LZSS
    // references, and 4096 is the size of its ring. Method 4 is left out below because it makes
    // the same class as 3.
    const size_t sizes[] = {0, 1, 2, 3, 17, 18, 19, 60, 61, 4095, 4096, 4097, 100000, 300000};
    for (int method : {0, 1, 2, 3}) {
        for (size_t size : sizes) {
            // Random bytes give few matches and text gives many; zeros match the initial window at
            // once, and a run of 'z' overlaps itself.
            const Bytes inputs[] = {compress_test::RandomBytes(size, uint32_t(size)),
                                    compress_test::TextBytes(size, uint32_t(size) + 1), Bytes(size, 0),
                                    Bytes(size, 'z')};
            for (const Bytes& src : inputs) {
                auto enc = Make(method);
                Bytes packed(src.size() * 3 + 1024);
                uint64_t n = enc->Compress(packed.data(), packed.size(), src.data(), src.size());
                if (src.empty() && method != 3) {
                    // For the other methods 0 on an empty source is the normal result, and there
                    // is nothing to decode.
                    EXPECT_EQ(n, 0u);  // nothing to code (LZ4 still writes a block)
                    continue;
                }
                ASSERT_GT(n, 0u) << method << " " << size;
                packed.resize(n);
                auto dec = Make(method);
                Decoded d = DecodeGuarded(*dec, packed, src.size());
                EXPECT_EQ(d.result, int64_t(src.size())) << method << " " << size;
                EXPECT_TRUE(d.bytes == src) << method << " " << size;
            }
        }
    }
}

TEST(CompressRoundTrip, GarbageNeverOverruns) {
    // Damaged input gives wrong bytes or an error, never a write past dstlen or a read past srclen.
    for (int method : {1, 2, 3}) {
        for (uint32_t seed = 0; seed < 40; seed++) {
            Bytes junk = compress_test::RandomBytes(seed * 37, seed);
            // With a correct length field the junk gets past the LZ4 framing check and into the
            // block decoder.
            if (method == 3 && junk.size() >= 4) {
                uint32_t n = uint32_t(junk.size() - 4);
                memcpy(junk.data(), &n, 4);
            }
            auto dec = Make(method);
            // Input sizes run from 0 to 1443 and destinations from 0 to 429, with both empty for
            // seed 0. The checks on overruns are those inside DecodeGuarded.
            Decoded d = DecodeGuarded(*dec, junk, seed * 11);
            EXPECT_LE(d.result, int64_t(seed * 11));
        }
    }
}
