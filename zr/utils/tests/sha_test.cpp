/*
 * Checks the SHA-1 and SHA-2 functions against known example digests, the coreutils programs and a
 * portable SHA-1 block routine. An Algo value runs through the tests as an index: it picks the
 * tool name, the streaming object from MakeStreamer and the single-call function in OneShot.
 * Digests are compared as lowercase hex text, the form in which the tools print them. Tests that
 * feed a tool put their data or its output in a fresh directory under /tmp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "zr/utils/sha1.h"
#include "zr/utils/sha2.h"

namespace {

// Writes the high four bits of each byte first, so 0xa9 becomes "a9" (10, then 9). The result has
// 2 * n characters.
std::string Hex(const unsigned char* d, unsigned n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// One incremental interface over the five digests.
struct Streamer {
    // Streamers are destroyed through a pointer to this base, which needs a virtual destructor to
    // reach the derived object.
    virtual ~Streamer() = default;
    virtual void Update(const void* data, unsigned len) = 0;
    virtual std::string Final() = 0;
};

// SHA-1 has its own struct because Sha1Final takes the digest before the context, the reverse of
// the SHA-2 finals that the template below accepts.
struct Sha1Streamer : Streamer {
    Sha1Context ctx;
    Sha1Streamer() { Sha1Init(&ctx); }
    void Update(const void* data, unsigned len) override { Sha1Update(&ctx, data, len); }
    std::string Final() override
    {
        unsigned char d[20];
        Sha1Final(d, &ctx);
        return Hex(d, 20);
    }
};

// The context type and its three functions are fixed at compile time, so a mismatched set does not
// compile. Size is the digest length in bytes, which nothing here checks against Fin.
template <typename Ctx, void (*Init)(Ctx*), void (*Upd)(Ctx*, const void*, unsigned),
          void (*Fin)(Ctx*, unsigned char*), unsigned Size>
struct Sha2Streamer : Streamer {
    Ctx ctx;
    Sha2Streamer() { Init(&ctx); }
    void Update(const void* data, unsigned len) override { Upd(&ctx, data, len); }
    std::string Final() override
    {
        // Room for the longest digest, SHA-512; only the first Size bytes are turned into text.
        unsigned char d[64];
        Fin(&ctx, d);
        return Hex(d, Size);
    }
};

// The order must match kTools and the values must run from 0 without gaps, because they index
// arrays and kAlgoCount sizes them.
enum Algo { kSha1, kSha224, kSha256, kSha384, kSha512, kAlgoCount };
const char* const kTools[kAlgoCount] = {"sha1sum", "sha224sum", "sha256sum", "sha384sum", "sha512sum"};

std::unique_ptr<Streamer> MakeStreamer(int algo)
{
    switch (algo) {
    case kSha1: return std::make_unique<Sha1Streamer>();
    case kSha224: return std::make_unique<Sha2Streamer<Sha224Context, Sha224Init, Sha224Update, Sha224Final, 28>>();
    case kSha256: return std::make_unique<Sha2Streamer<Sha256Context, Sha256Init, Sha256Update, Sha256Final, 32>>();
    case kSha384: return std::make_unique<Sha2Streamer<Sha384Context, Sha384Init, Sha384Update, Sha384Final, 48>>();
    // Takes kSha512, and any value outside the enum as well.
    default: return std::make_unique<Sha2Streamer<Sha512Context, Sha512Init, Sha512Update, Sha512Final, 64>>();
    }
}

// The one-shot functions (SHA-1 has none: one Update).
std::string OneShot(int algo, const void* data, unsigned len)
{
    unsigned char d[64];
    switch (algo) {
    case kSha224: Sha224Digest(data, len, d); return Hex(d, 28);
    case kSha256: Sha256Digest(data, len, d); return Hex(d, 32);
    case kSha384: Sha384Digest(data, len, d); return Hex(d, 48);
    case kSha512: Sha512Digest(data, len, d); return Hex(d, 64);
    default: {
        auto s = MakeStreamer(algo);
        s->Update(data, len);
        return s->Final();
    }
    }
}

bool HaveTool(const char* tool)
{
    // The shell's exit status is the answer: zero when it finds the command. Both output streams
    // are discarded to keep the test log readable.
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST(ShaDigests, FipsExamples)
{
    // 56 bytes (448 bits). With the 0x80 byte and the 8-byte length that makes 65, one more than a
    // 64-byte block, so the padding spills into a second block. The 112-byte message does the same
    // to the 128-byte blocks of SHA-384 and SHA-512: 112 + 1 + 16 = 129.
    const std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string m896 =
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
    // One row per algorithm: the digests of "abc", of the two messages above and of a million
    // letters 'a'.
    struct Case {
        int algo;
        const char* abc;
        const char* h448;
        const char* h896;
        const char* millionA;
    } cases[] = {
        {kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "a49b2446a02c645bf419f995b67091253a04a259", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {kSha224, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
         "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525",
         "c97ca9a559850ce97a04a96def6d99a9e0e0e2ab14e6b8df265fc0b3",
         "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
        {kSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {kSha384,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
         "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b",
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039",
         "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
        {kSha512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    // A thousand updates of 1000 bytes make the million. As 1000 is a multiple of neither 64 nor
    // 128, partly filled blocks must carry over from one update to the next.
    const std::string thousandA(1000, 'a');
    for (const Case& c : cases) {
        SCOPED_TRACE(kTools[c.algo]);
        EXPECT_EQ(OneShot(c.algo, "abc", 3), c.abc);
        EXPECT_EQ(OneShot(c.algo, m448.data(), unsigned(m448.size())), c.h448);
        EXPECT_EQ(OneShot(c.algo, m896.data(), unsigned(m896.size())), c.h896);
        auto s = MakeStreamer(c.algo);
        for (int i = 0; i < 1000; ++i)
            s->Update(thousandA.data(), 1000);
        EXPECT_EQ(s->Final(), c.millionA);
    }
}

// Lengths 0-300 cover the 55/56-byte (and 111/112-byte) padding boundaries and several blocks;
// every digest is checked against coreutils, one-shot and streamed in uneven pieces.
TEST(ShaDigests, MatchCoreutilsForLengthsAroundBlockBoundaries)
{
    namespace fs = std::filesystem;
    // mkdtemp overwrites the X characters with the name it chose, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/shalen_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    std::vector<unsigned char> data(300);
    // The i >> 3 term keeps the pattern from repeating after 256 bytes: data[0] is 7, while
    // data[256] is 39.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (unsigned char)(i * 131 + (i >> 3) + 7);
    // Each file is named after its length, which lets the tool's output be matched to lengths
    // later. Length 0 still creates a file, an empty one.
    for (unsigned len = 0; len <= 300; ++len) {
        FILE* f = std::fopen((dir / std::to_string(len)).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (len)
            std::fwrite(data.data(), 1, len, f);
        std::fclose(f);
    }
    // Sizes just below, at and just above the 64- and 128-byte blocks, mixed with tiny ones. The
    // index below is taken modulo 9, the number of entries.
    const unsigned pieces[] = {1, 7, 63, 64, 65, 3, 127, 128, 129};
    bool ranTool = false;
    for (int algo = 0; algo < kAlgoCount; ++algo) {
        // A missing tool drops only its own algorithm; the test counts as skipped only when none
        // of the five is found.
        if (!HaveTool(kTools[algo]))
            continue;
        ranTool = true;
        // Changing the directory first makes the tool print bare file names, so the second column
        // can be read as a number.
        std::string cmd = std::string("cd ") + dir.string() + " && " + kTools[algo] + " $(seq 0 300)";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::map<unsigned, std::string> expected;
        char hex[200];
        unsigned len;
        // The width 199 leaves space for the terminating zero. Reading stops at the end of the
        // output or at the first line of another form, and the count check below catches lines
        // lost that way.
        while (std::fscanf(p, "%199s %u", hex, &len) == 2)
            expected[len] = hex;
        pclose(p);
        ASSERT_EQ(expected.size(), 301u) << kTools[algo];
        for (auto& [n, want] : expected) {
            ASSERT_EQ(OneShot(algo, data.data(), n), want) << kTools[algo] << " length " << n;
            auto s = MakeStreamer(algo);
            unsigned done = 0;
            // Length 0 makes no Update call, so it tests Final straight after Init.
            for (int k = 0; done < n; ++k) {
                // Starting at n varies the sequence with the length, and the minimum trims the
                // last piece. For n = 100 the index starts at 1, giving pieces of 7, 63 and then
                // 30.
                unsigned step = std::min(pieces[(k + n) % 9], n - done);
                s->Update(data.data() + done, step);
                done += step;
            }
            ASSERT_EQ(s->Final(), want) << kTools[algo] << " streamed, length " << n;
        }
    }
    fs::remove_all(dir);
    if (!ranTool)
        GTEST_SKIP() << "coreutils sha*sum not available";
}

TEST(ShaDigests, Sha1FinalZeroesContext)
{
    Sha1Context ctx;
    Sha1Init(&ctx);
    Sha1Update(&ctx, "some bytes", 10);
    unsigned char d[20];
    Sha1Final(d, &ctx);
    Sha1Context zero;
    // The whole object is compared, so a padding byte or a leftover of the message in the buffer
    // would count too.
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof(ctx)), 0);
    // Initialised again, the context is usable.
    Sha1Init(&ctx);
    Sha1Update(&ctx, "abc", 3);
    Sha1Final(d, &ctx);
    EXPECT_EQ(Hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(ShaDigests, Sha1RunsOnSeveralThreadsAtOnce)
{
    const int kThreads = 8;
    std::vector<std::vector<unsigned char>> inputs(kThreads);
    std::vector<std::string> want(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Lengths run from 4096 to 4215 and the contents depend on t, so state shared between
        // threads would show up as a wrong digest. The expected values are computed before any
        // thread starts.
        inputs[t].resize(4096 + 17 * t);
        for (size_t i = 0; i < inputs[t].size(); ++i)
            inputs[t][i] = (unsigned char)(i * (t + 3) + t);
        want[t] = OneShot(kSha1, inputs[t].data(), unsigned(inputs[t].size()));
    }
    // Each thread writes only its own int, so no lock is needed. A vector<bool> would not do, as
    // its neighbouring elements can share a byte.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads run. The vectors go by
    // reference and outlive the threads, which are joined below before the failures are read.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 300; ++k)
                if (OneShot(kSha1, inputs[t].data(), unsigned(inputs[t].size())) != want[t])
                    ++failures[t];
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// The block compression the digests use (the processor's SHA instructions where it has them)
// against the portable one, block by block from chained states and over runs of blocks; and a
// megabyte from an odd address, in one update, against coreutils.
TEST(ShaDigests, Sha1CompressionMatchesThePortableOneAndCoreutils)
{
    // The extra byte leaves a full 2^20 bytes after skipping the first one.
    std::vector<unsigned char> data((1u << 20) + 1);
    uint32_t seed = 12345;
    for (unsigned char& b : data) {
        // A fixed seed gives the same data on every run. The byte comes from bits 23 to 30, since
        // the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        b = (unsigned char)(seed >> 23);
    }
    Sha1Context ctx;
    Sha1Init(&ctx);
    uint32_t portable[5];
    // Both sides start from the state Sha1Init sets. The loop never resets them, so each block is
    // compressed from the result of the one before.
    std::memcpy(portable, ctx.state, sizeof(portable));
    for (int k = 0; k < 200; ++k) {
        Sha1Transform(&ctx, data.data() + 1 + 64 * k);
        Sha1PortableBlocks(portable, data.data() + 1 + 64 * k, 1);
        ASSERT_EQ(std::memcmp(ctx.state, portable, sizeof(portable)), 0) << "block " << k;
    }
    // 64000 bytes are exactly 1000 blocks, so the update leaves no partial block and the states
    // can be compared without Final.
    Sha1Init(&ctx);
    std::memcpy(portable, ctx.state, sizeof(portable));
    Sha1PortableBlocks(portable, data.data() + 1, 1000);
    Sha1Update(&ctx, data.data() + 1, 64 * 1000);
    EXPECT_EQ(std::memcmp(ctx.state, portable, sizeof(portable)), 0);

    // The skip returns from the test here, after the comparisons with the portable routine have
    // already run.
    if (!HaveTool("sha1sum"))
        GTEST_SKIP() << "coreutils sha1sum not available";
    char tmpl[] = "/tmp/sha1mb_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/data";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data() + 1, 1, data.size() - 1, f);
    std::fclose(f);
    FILE* p = popen(("sha1sum " + file).c_str(), "r");
    ASSERT_NE(p, nullptr);
    // Holds the 40 hex digits and the terminating zero; the scan stops at the blank before the
    // file name.
    char want[64] = {};
    EXPECT_EQ(std::fscanf(p, "%63s", want), 1);
    pclose(p);
    std::filesystem::remove_all(tmpl);
    EXPECT_EQ(OneShot(kSha1, data.data() + 1, unsigned(data.size() - 1)), want);
}

// Long: streams 512 MiB + 1000003 bytes, past the point where a 32-bit bit count overflows,
// through all five digests and coreutils. Not part of the default run; run it with
//   test_zr_utils --gtest_also_run_disabled_tests --gtest_filter='*LongStream*'
TEST(ShaDigests, DISABLED_LongStreamOver512MiB)
{
    // Unlike the length test, this one needs every tool, because the loop below writes to all five
    // pipes.
    for (const char* tool : kTools)
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " not available";
    // 2^29 bytes are 2^32 bits, one more than a 32-bit count can hold; the odd remainder makes the
    // stream end inside a block.
    const uint64_t total = (uint64_t(1) << 29) + 1000003;
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/shalong_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;

    FILE* pipes[kAlgoCount];
    std::unique_ptr<Streamer> ours[kAlgoCount];
    for (int a = 0; a < kAlgoCount; ++a) {
        // Given no file argument, the tool hashes its standard input; its digest goes to a file
        // named after the tool.
        std::string cmd = std::string(kTools[a]) + " > " + (dir / kTools[a]).string();
        pipes[a] = popen(cmd.c_str(), "w");
        ASSERT_NE(pipes[a], nullptr);
        ours[a] = MakeStreamer(a);
    }
    std::vector<unsigned char> chunk((1 << 20) + 4099);
    uint32_t x = 12345;
    for (auto& b : chunk) {
        x = x * 1103515245u + 12345u;
        b = (unsigned char)(x >> 23);
    }
    uint64_t done = 0;
    for (unsigned k = 0; done < total; ++k) {
        // The start moves through offsets 0 to 199 to vary alignment, and the length shrinks by
        // the same amount to stay inside the chunk. The last piece is cut to reach total exactly.
        unsigned n = unsigned(std::min<uint64_t>(chunk.size() - (k % 200), total - done));
        for (int a = 0; a < kAlgoCount; ++a) {
            ours[a]->Update(chunk.data() + (k % 200), n);
            ASSERT_EQ(std::fwrite(chunk.data() + (k % 200), 1, n, pipes[a]), n);
        }
        done += n;
    }
    for (int a = 0; a < kAlgoCount; ++a) {
        // pclose flushes the pipe, signals end of input and waits for the tool to exit, so the
        // digest file is complete before it is opened.
        pclose(pipes[a]);
        FILE* f = std::fopen((dir / kTools[a]).c_str(), "r");
        ASSERT_NE(f, nullptr);
        char hex[200] = {0};
        ASSERT_EQ(std::fscanf(f, "%199s", hex), 1);
        std::fclose(f);
        EXPECT_EQ(ours[a]->Final(), hex) << kTools[a];
    }
    fs::remove_all(dir);
}

}  // namespace
