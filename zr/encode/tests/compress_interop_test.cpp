// The compressors against independent Debian tools: the lz4 command and python3-lz4 for the
// LZ4 framing, and lhasa (the classic LHA methods "-lz5-" and "-lh1-", which are the same
// LZSS and LZHUF formats) for our LZSS and LZHUF streams.
#include <gtest/gtest.h>

#include <lz4.h>

#include <cstring>
#include <string>

#include "compress_testdata.h"
#include "zr/encode/lz4comp.h"
#include "zr/encode/lzhuf.h"
#include "zr/encode/lzss.h"

using compress_test::Bytes;
using compress_test::ReadFile;
using compress_test::ScratchDir;
using compress_test::WriteFile;

namespace {

int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

void AppendU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

struct Sample {
    const char* name;
    Bytes data;
};

std::vector<Sample> LZ4Samples() {
    return {{"one byte", Bytes{'x'}},
            {"text 17", compress_test::TextBytes(17, 1)},
            {"text 100k", compress_test::TextBytes(100000, 2)},
            {"random 70k", compress_test::RandomBytes(70000, 3)},
            {"zeros 1M", Bytes(1 << 20, 0)},
            {"text 3M", compress_test::TextBytes(3 << 20, 4)}};
}

const Bytes kLegacyMagic = {0x02, 0x21, 0x4C, 0x18};

}  // namespace

// ---------------------------------------------------------------- LZ4

// The lz4 command's legacy format is the magic 02 21 4C 18 followed by blocks of up to 8 MiB
// of input, each framed exactly as ours: u32 length, raw block.
TEST(LZ4Interop, LegacyFormatOfTheLz4Command) {
    if (!compress_test::HaveProgram("lz4 --version")) GTEST_SKIP() << "the lz4 command is not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const Sample& s : LZ4Samples()) {
        // Theirs decoded by us.
        WriteFile(dir / "in", s.data);
        for (const char* level : {"-1", "-9"}) {
            ASSERT_EQ(Shell("lz4 -q -f -l " + std::string(level) + " " + (dir / "in") + " " + (dir / "in.lz4")), 0);
            Bytes theirs = ReadFile(dir / "in.lz4");
            ASSERT_GT(theirs.size(), 8u) << s.name;
            ASSERT_TRUE(std::equal(kLegacyMagic.begin(), kLegacyMagic.end(), theirs.begin())) << s.name;
            Bytes framing(theirs.begin() + 4, theirs.end());
            Bytes out(s.data.size() + 16);
            LZ4 c;
            EXPECT_EQ(c.Decompress(out.data(), out.size(), framing.data(), framing.size()), int64_t(s.data.size()))
                << s.name << " " << level;
            out.resize(s.data.size());
            EXPECT_TRUE(out == s.data) << s.name;
        }
        // Ours decoded by them.
        Bytes ours(LZ4_compressBound(int(s.data.size())) + 4);
        LZ4 c;
        ours.resize(c.Compress(ours.data(), ours.size(), s.data.data(), s.data.size()));
        ASSERT_GT(ours.size(), 4u);
        Bytes file = kLegacyMagic;
        file.insert(file.end(), ours.begin(), ours.end());
        WriteFile(dir / "ours.lz4", file);
        ASSERT_EQ(Shell("lz4 -q -f -d " + (dir / "ours.lz4") + " " + (dir / "ours.out")), 0) << s.name;
        EXPECT_TRUE(ReadFile(dir / "ours.out") == s.data) << s.name;
    }
}

TEST(LZ4Interop, PythonRawBlocks) {
    if (Shell("/usr/bin/python3 -c 'import lz4.block' 2>/dev/null") != 0) GTEST_SKIP() << "python3-lz4 is not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string script =
        "import lz4.block, sys\n"
        "op, src, dst, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])\n"
        "data = open(src, 'rb').read()\n"
        "if op == 'c':\n"
        "    out = lz4.block.compress(data, mode='high_compression', compression=12, store_size=False)\n"
        "else:\n"
        "    out = lz4.block.decompress(data, uncompressed_size=n)\n"
        "open(dst, 'wb').write(out)\n";
    WriteFile(dir / "blk.py", Bytes(script.begin(), script.end()));
    for (const Sample& s : LZ4Samples()) {
        std::string n = std::to_string(s.data.size());
        // Theirs decoded by us: their raw block behind our length field.
        WriteFile(dir / "in", s.data);
        ASSERT_EQ(Shell("/usr/bin/python3 " + (dir / "blk.py") + " c " + (dir / "in") + " " + (dir / "raw") + " 0"), 0);
        Bytes raw = ReadFile(dir / "raw");
        Bytes framing;
        AppendU32(framing, uint32_t(raw.size()));
        framing.insert(framing.end(), raw.begin(), raw.end());
        Bytes out(s.data.size());
        LZ4 c;
        EXPECT_EQ(c.Decompress(out.data(), out.size(), framing.data(), framing.size()), int64_t(s.data.size())) << s.name;
        EXPECT_TRUE(out == s.data) << s.name;
        // Ours decoded by them: the block after our length field.
        Bytes ours(LZ4_compressBound(int(s.data.size())) + 4);
        ours.resize(c.Compress(ours.data(), ours.size(), s.data.data(), s.data.size()));
        ASSERT_GT(ours.size(), 4u);
        WriteFile(dir / "ours", Bytes(ours.begin() + 4, ours.end()));
        ASSERT_EQ(Shell("/usr/bin/python3 " + (dir / "blk.py") + " d " + (dir / "ours") + " " + (dir / "back") + " " + n), 0);
        EXPECT_TRUE(ReadFile(dir / "back") == s.data) << s.name;
    }
}

// ---------------------------------------------------------------- LZSS and LZHUF against lhasa

namespace {

uint16_t Crc16(const Bytes& data) {  // the CRC-16 LHA stores: polynomial 0xA001 (reflected), start 0
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; i++) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// A one-member LHA archive with a level-0 header around a raw compressed stream.
Bytes LhaArchive(const char* method, const Bytes& packed, const Bytes& original) {
    const std::string name = "f";
    Bytes body(method, method + 5);
    AppendU32(body, uint32_t(packed.size()));
    AppendU32(body, uint32_t(original.size()));
    AppendU32(body, 0);   // MS-DOS time stamp
    body.push_back(0x20);  // attribute
    body.push_back(0);     // header level
    body.push_back(uint8_t(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    uint16_t crc = Crc16(original);
    body.push_back(uint8_t(crc));
    body.push_back(uint8_t(crc >> 8));
    unsigned sum = 0;
    for (unsigned char b : body) sum += b;
    Bytes out = {uint8_t(body.size()), uint8_t(sum)};
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), packed.begin(), packed.end());
    out.push_back(0);  // end of archive
    return out;
}

// lhasa's extraction of the one member; tq checks its CRC against the original's.
struct LhaResult {
    Bytes bytes;
    bool crcOk;
};

LhaResult Lha(const ScratchDir& dir, const char* method, const Bytes& packed, const Bytes& original) {
    WriteFile(dir / "a.lzh", LhaArchive(method, packed, original));
    LhaResult r;
    r.crcOk = Shell("lha tq " + (dir / "a.lzh") + " >/dev/null 2>&1") == 0;
    Shell("lha pq " + (dir / "a.lzh") + " > " + (dir / "a.out") + " 2>/dev/null");
    r.bytes = ReadFile(dir / "a.out");
    return r;
}

bool HaveLha() { return compress_test::HaveProgram("command -v lha"); }

// Inputs without zero bytes. Our ring starts zero-filled, lhasa's does not (spaces for
// "-lh1-", a pattern for "-lz5-", see below). Our encoders only reach into the initial window
// when the input starts a match with a zero byte, since the window positions they index hold
// zeros, so for these inputs no reference reads the initial window and both decoders agree.
std::vector<Sample> LhaSamples() {
    return {{"one byte", Bytes{'x'}},
            {"text 17", compress_test::TextBytes(17, 21)},
            {"text 4095", compress_test::TextBytes(4095, 22)},
            {"text 4096", compress_test::TextBytes(4096, 23)},
            {"text 100k", compress_test::TextBytes(100000, 24)},
            {"random 100k", compress_test::RandomBytes(100000, 25, true)},
            {"runs", Bytes(70000, 'z')},
            {"skewed", compress_test::SkewedBytes(26)}};
}

template <class C>
Bytes Pack(const Bytes& src) {
    C c;
    Bytes dst(src.size() * 3 + 1024);
    dst.resize(c.Compress(dst.data(), dst.size(), src.data(), src.size()));
    return dst;
}

}  // namespace

TEST(LhaInterop, LzssIsTheLz5Method) {
    if (!HaveLha()) GTEST_SKIP() << "lhasa (lha) is not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const Sample& s : LhaSamples()) {
        Bytes packed = Pack<LZSS>(s.data);
        ASSERT_GT(packed.size(), 0u) << s.name;
        LhaResult r = Lha(dir, "-lz5-", packed, s.data);
        EXPECT_TRUE(r.crcOk) << s.name;
        EXPECT_TRUE(r.bytes == s.data) << s.name;
    }
}

// Where the two agree and differ at the start. References are absolute ring positions in this
// format, so the start position matters: both write the first byte at 4078 (a reference to
// 4078 right after the first literal repeats it). The initial window differs: ours is all
// zero, lhasa's "-lz5-" ring starts with runs of 13 bytes of every value, the values 0-255 up
// and down, 128 zeros, spaces, and zeros from 4078.
TEST(LhaInterop, Lz5StartPositionAndInitialWindow) {
    if (!HaveLha()) GTEST_SKIP() << "lhasa (lha) is not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes selfRef = {0x01, 'q', 0xEE, 0xF0};  // literal, then 4078 for 3 bytes
    const Bytes expect = {'q', 'q', 'q', 'q'};
    LZSS ours;
    Bytes out(4);
    ASSERT_EQ(ours.Decompress(out.data(), 4, selfRef.data(), selfRef.size()), 4);
    EXPECT_EQ(out, expect);
    LhaResult r = Lha(dir, "-lz5-", selfRef, expect);
    EXPECT_TRUE(r.crcOk);
    EXPECT_EQ(r.bytes, expect);

    const Bytes windowRef = {0x00, 0x80, 0xF0};  // position 3968 (0xF80), 3 bytes
    EXPECT_EQ(Lha(dir, "-lz5-", windowRef, Bytes(3, 0)).bytes, Bytes(3, ' '));
}

TEST(LhaInterop, LzhufIsTheLh1Method) {
    if (!HaveLha()) GTEST_SKIP() << "lhasa (lha) is not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const Sample& s : LhaSamples()) {
        Bytes packed = Pack<LZHUF>(s.data);
        ASSERT_GT(packed.size(), 0u) << s.name;
        LhaResult r = Lha(dir, "-lh1-", packed, s.data);
        EXPECT_TRUE(r.crcOk) << s.name;
        EXPECT_TRUE(r.bytes == s.data) << s.name;
    }
}

TEST(LhaInterop, Lh1CodesLongerThan16Bits) {
    if (!HaveLha()) GTEST_SKIP() << "lhasa (lha) is not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Bytes text = compress_test::DeepTreeLiterals(15);
    int longest = 0;
    Bytes packed = LzhufTestAccess::CodeLiterals(text, &longest);
    ASSERT_GE(longest, 17);
    LhaResult r = Lha(dir, "-lh1-", packed, text);
    EXPECT_TRUE(r.crcOk);
    EXPECT_TRUE(r.bytes == text);
}

// "-lh1-" references are distances, so the start position does not show; only the initial
// window's fill does: 100 zero bytes become matches into our zero window, which lhasa's
// space-filled window turns into spaces.
TEST(LhaInterop, Lh1InitialWindowIsSpaces) {
    if (!HaveLha()) GTEST_SKIP() << "lhasa (lha) is not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Bytes zeros(100, 0);
    Bytes packed = Pack<LZHUF>(zeros);
    LhaResult r = Lha(dir, "-lh1-", packed, Bytes(100, ' '));
    EXPECT_EQ(r.bytes, Bytes(100, ' '));
}
