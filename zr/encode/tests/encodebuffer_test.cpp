// The bit coder: its code tables, bit layout, field kinds, packets and truncated input.
#include "zr/encode/encodebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "zr/kernel/zrmalloc.h"

namespace {

// ---------------------------------------------------------------- helpers

// The valid bits of a buffer, most significant first.
std::vector<int> Bits(const EncodeBuffer& b) {
    std::vector<int> bits;
    // Bit i is in byte i / 8, counted down from bit 7: i = 10 is bit 5 of byte 1. GetBitLength()
    // leaves out the padding of the last byte, so buffers that differ just there compare equal.
    for (int i = 0; i < b.GetBitLength(); ++i) bits.push_back((b.m_data[i / 8] >> (7 - i % 8)) & 1);
    return bits;
}

// Adds the bits a symbol should produce to a test's model of the stream. Codes are left-aligned in
// 32 bits, so a 3-bit code is read from bits 31, 30 and 29.
void AppendCode(std::vector<int>& bits, int tbl, uint8_t byte) {
    for (int i = 0; i < g_EncodeLengths[tbl][byte]; ++i) bits.push_back((g_EncodeCodes[tbl][byte] >> (31 - i)) & 1);
}

// Tests compare floats through their bits, because NaN is unequal to itself and -0.0 equals 0.0.
uint32_t FloatBits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// The inverse of FloatBits; it turns random 32-bit patterns into floats, NaNs and infinities
// included.
float BitsFloat(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

// A buffer viewing exactly n heap bytes, so that any read past them is caught by the sanitizer.
struct ExactBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    EncodeBuffer buf;
    // The block is one byte for n = 0, but the buffer then gets a null pointer, so a cut down to
    // nothing is tested as a buffer without data. lastbits = 0 means that the last byte counts in
    // full.
    ExactBuffer(const uint8_t* data, int n, int lastbits = 0) : bytes(new uint8_t[n > 0 ? n : 1]) {
        if (n > 0) memcpy(bytes.get(), data, n);
        buf.SetBuffer(n > 0 ? bytes.get() : nullptr, n);
        buf.m_lastbits = lastbits;
        // Must come after the buffer and its last bits are set; reading then starts at the first
        // bit.
        buf.BeginRead();
    }
};

// A file that cannot be opened gives an empty string, which the caller sees as a mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------- tables

TEST(EncodeTables, NamesByNumber) {
    const char* expected[] = {"NONE", "EVENT", "GETYPE", "SNTYPE", "SRTYPE", "ASCII", "TEAM", "UID", "OID",
                              "SECTOR", "OTYPE", "SCOPE", "STATESIZE", "GESIZE", "SRSIZE", "SNSIZE", "TIMER",
                              "CHATSCOPE", "DIRECTION", "ORIENTATION", "FLOAT1_E", "FLOAT1_M", "POSITION_E",
                              "POSITION_M", "VELOCITY_E", "VELOCITY_M", "ANGVELOCITY_E", "ANGVELOCITY_M", "SCORE",
                              "BOUNTY", "SHIPFLAGS", "MISC"};
    // Runs one past the last table on purpose: the name list has one more entry than there are
    // code tables.
    for (int t = 0; t <= kEncodeTableCount; ++t) EXPECT_STREQ(g_EncodeTableNames[t], expected[t]) << t;
    EXPECT_EQ(enctbl::SHIPFLAGS, 30);
    // The float functions are given the exponent table and use the next number for the mantissa
    // bytes, so each _M must directly follow its _E.
    EXPECT_EQ(enctbl::FLOAT1_M, enctbl::FLOAT1_E + 1);
    EXPECT_EQ(enctbl::ANGVELOCITY_M, enctbl::ANGVELOCITY_E + 1);
}

// Every table is a complete prefix code over all 256 bytes with codes of 1 to 25 bits, the
// codes left-aligned, and its decode tree leads each code to its byte.
TEST(EncodeTables, CompletePrefixCodesAndTrees) {
    for (int t = 0; t < kEncodeTableCount; ++t) {
        SCOPED_TRACE(g_EncodeTableNames[t]);
        // The Kraft sum in whole numbers, scaled by 2 to the longest code length: a 1-bit code
        // adds half of the full total, and a code of the longest length adds 1.
        uint64_t kraft = 0;
        for (int s = 0; s < 256; ++s) {
            int len = g_EncodeLengths[t][s];
            // The two length checks come first because the shift below is defined just for lengths
            // under 32.
            ASSERT_GE(len, 1);
            ASSERT_LE(len, kEncodeMaxCodeLength);
            // The mask covers the bits below the code; for length 3 it is 0x1FFFFFFF. Stray bits
            // there would upset the sort and the prefix comparison further down.
            ASSERT_EQ(g_EncodeCodes[t][s] & (0xFFFFFFFFu >> len), 0u) << "code not left-aligned, byte " << s;
            kraft += uint64_t{1} << (kEncodeMaxCodeLength - len);
        }
        // A sum above 1 cannot be a prefix code, and one below 1 would leave bit patterns that
        // stand for no byte.
        EXPECT_EQ(kraft, uint64_t{1} << kEncodeMaxCodeLength) << "Kraft sum is not exactly 1";

        // Prefix-free: in code order, a code that is a prefix of any other is one of its successor.
        std::vector<int> order(256);
        for (int s = 0; s < 256; ++s) order[s] = s;
        // Left-aligned codes sort so that a code comes right before those that begin with it; on
        // equal words the shorter goes first. Comparing neighbours is then enough, instead of all
        // pairs.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return g_EncodeCodes[t][a] != g_EncodeCodes[t][b] ? g_EncodeCodes[t][a] < g_EncodeCodes[t][b]
                                                              : g_EncodeLengths[t][a] < g_EncodeLengths[t][b];
        });
        for (int i = 0; i + 1 < 256; ++i) {
            int a = order[i], b = order[i + 1];
            int len = g_EncodeLengths[t][a];
            // Keeps the top len bits: for length 2 the mask is 0xC0000000, and the successor must
            // differ from the code there.
            uint32_t mask = ~(0xFFFFFFFFu >> len);
            EXPECT_NE(g_EncodeCodes[t][a], g_EncodeCodes[t][b] & mask) << "code of " << a << " prefixes " << b;
        }

        // The tree: each of 255 internal nodes and 256 leaves is a child exactly once (the root never).
        std::vector<int> seen(511, 0);
        for (int i = 0; i < kEncodeTreeSize; ++i) {
            int child = g_EncodeTrees[t][i];
            // The root has the highest number and is nobody's child. Stopping here also keeps the
            // index into seen within range.
            ASSERT_LT(child, kEncodeTreeRoot);
            ++seen[child];
        }
        // Exactly one parent for each node below the root: no subtree is shared and no node is
        // left out.
        for (int n = 0; n < kEncodeTreeRoot; ++n) EXPECT_EQ(seen[n], 1) << "node " << n;
        for (int s = 0; s < 256; ++s) {
            unsigned node = kEncodeTreeRoot;
            int len = g_EncodeLengths[t][s];
            for (int i = 0; i < len; ++i) {
                // A leaf has no children, so going on from one would make node - 256 wrap around
                // and index far outside the tree.
                ASSERT_GE(node, 256u) << "leaf reached early for byte " << s;
                // The children of internal node n are at 2 * (n - 256) for bit 0 and the entry
                // after it for bit 1; node 300 uses entries 88 and 89.
                node = g_EncodeTrees[t][2 * (node - 256) + ((g_EncodeCodes[t][s] >> (31 - i)) & 1)];
            }
            EXPECT_EQ(node, static_cast<unsigned>(s));
        }
    }
}

// The committed tables are code lengths of real data: the uniform table is flat, the others are not.
TEST(EncodeTables, ShapesFollowTheData) {
    // Returns the shortest and the longest code length of a table.
    auto minmax = [](int t) {
        auto [lo, hi] = std::minmax_element(g_EncodeLengths[t], g_EncodeLengths[t] + 256);
        return std::make_pair(int(*lo), int(*hi));
    };
    EXPECT_EQ(minmax(enctbl::NONE).first, 1);
    // The one 1-bit code belongs to the zero byte, so the unused high bytes of small integers cost
    // a bit each.
    EXPECT_EQ(g_EncodeLengths[enctbl::NONE][0], 1);
    EXPECT_EQ(g_EncodeLengths[enctbl::SECTOR][0xFF], 1);
    EXPECT_LE(minmax(enctbl::ASCII).first, 4);
    // The shortest and longest codes differ by at most one bit, as expected where the byte values
    // are about equally frequent.
    EXPECT_LE(minmax(enctbl::POSITION_M).second - minmax(enctbl::POSITION_M).first, 1);
}

// ---------------------------------------------------------------- bit layout and edge cases

TEST(EncodeBufferLayout, OneRawBit) {
    uint8_t store[16];
    EncodeBuffer b;
    b.SetBuffer(store, sizeof store);
    b.BeginWrite();
    b.PutBit(1);
    EXPECT_EQ(b.EndWrite(), 1);
    // m_len counts the started byte, while m_lastbits says how many of its bits are valid.
    EXPECT_EQ(b.m_len, 1);
    EXPECT_EQ(b.m_lastbits, 1);
    // The first bit written goes to the top of the byte, and the padding below it is zero.
    EXPECT_EQ(store[0], 0x80);
    EXPECT_EQ(b.GetBitLength(), 1);
}

// Codes and raw bits follow each other most significant bit first with no gaps.
TEST(EncodeBufferLayout, BitsMatchTheCodesInOrder) {
    std::mt19937 rng(7);
    EventBuf b;
    std::vector<int> model;
    b.BeginWrite();
    for (int i = 0; i < 3000; ++i) {
        // About one write in four is a raw bit, which moves the following codes off any byte
        // boundary.
        if (rng() % 4 == 0) {
            int bit = rng() & 1;
            b.PutBit(bit);
            model.push_back(bit);
        } else {
            int t = rng() % kEncodeTableCount;
            uint8_t byte = rng() & 0xFF;
            b.PutSymbol(byte, t);
            AppendCode(model, t, byte);
        }
    }
    b.EndWrite();
    EXPECT_EQ(Bits(b), model);
    // The length is rounded up, and m_lastbits is 0 when the stream ends on a byte boundary: 19
    // bits give 3 bytes and 3 last bits, 24 bits give 3 bytes and 0.
    EXPECT_EQ(b.m_len, static_cast<int>((model.size() + 7) / 8));
    EXPECT_EQ(b.m_lastbits, static_cast<int>(model.size() % 8));
}

TEST(EncodeBufferLayout, IntegersLowByteFirstAndCodeBits) {
    EventBuf b;
    b.BeginWrite();
    b.PutUInt32(0x11223344u, enctbl::NONE);
    b.PutUInt16(0xA1B2, enctbl::UID);
    b.EndWrite();
    std::vector<int> model;
    // The model lists the bytes in stream order, 0x44 before 0x11, each coded as a symbol of its
    // own.
    for (uint8_t v : {0x44, 0x33, 0x22, 0x11}) AppendCode(model, enctbl::NONE, v);
    for (uint8_t v : {0xB2, 0xA1}) AppendCode(model, enctbl::UID, v);
    EXPECT_EQ(Bits(b), model);
    // GetCodeBits gives the cost of a value without writing it. The argument's type selects how
    // many bytes are counted, hence the explicit types.
    EXPECT_EQ(EncodeBuffer::GetCodeBits(uint32_t{0x11223344u}, enctbl::NONE) +
                  EncodeBuffer::GetCodeBits(uint16_t{0xA1B2}, enctbl::UID),
              static_cast<int>(model.size()));
    EXPECT_EQ(EncodeBuffer::GetCodeBits(uint8_t{7}, enctbl::TEAM), g_EncodeLengths[enctbl::TEAM][7]);
}

TEST(EncodeBufferLayout, FloatOneIsExponent7FThenThreeZeroBytes) {
    EventBuf b;
    b.BeginWrite();
    // The number passed is the exponent table, 20; the three mantissa bytes then go through table
    // 21.
    b.PutFloat32(20, 1.0f);
    b.EndWrite();
    std::vector<int> model;
    // 1.0f is 0x3F800000: the biased exponent is 127 = 0x7F, and the sign and mantissa bits are
    // zero. The exponent thus fills one symbol instead of being split across two bytes.
    AppendCode(model, 20, 0x7F);
    for (int i = 0; i < 3; ++i) AppendCode(model, 21, 0);
    EXPECT_EQ(Bits(b), model);
}

// The float split checked against IEEE bit patterns made by Python's struct module.
TEST(EncodeBufferLayout, FloatSplitMatchesPythonStructPack) {
    // Python writes each value twice, as text and as the hex of its four bytes. NaNs are dropped
    // by the v == v test, because their text would not keep the bit pattern. The script goes to
    // the shell in double quotes, so it has to do without double quotes, dollar signs and
    // backquotes.
    const char* script =
        "import random, struct\n"
        "r = random.Random(5)\n"
        "vals = [1.0, -3.0, 0.0, -0.0, 0.1, 1e-45, -1e-40, 3.4028234663852886e38, float('inf'), float('-inf'), 1500000.0]\n"
        "for i in range(400):\n"
        "    v = struct.unpack('<f', struct.pack('<I', r.getrandbits(32)))[0]\n"
        "    if v == v: vals.append(v)\n"
        "for e in range(-40, 40):\n"
        "    vals.append(r.uniform(-1, 1) * 10.0 ** e)\n"
        "for v in vals:\n"
        "    v = struct.unpack('<f', struct.pack('<f', v))[0]\n"
        "    print(repr(v), struct.pack('<f', v).hex())\n";
    std::string cmd = "/usr/bin/python3 -c \"" + std::string(script) + "\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) GTEST_SKIP() << "cannot run /usr/bin/python3";
    char text[128], hex[16];
    int checked = 0;
    // The field widths leave room for the terminator in both arrays. Anything but two items,
    // including the end of the output, ends the loop.
    while (fscanf(p, "%127s %15s", text, hex) == 2) {
        uint32_t le = static_cast<uint32_t>(strtoul(hex, nullptr, 16));
        // The hex lists the bytes in little-endian order, so the number read has to be
        // byte-swapped: 1.0 arrives as 0000803f and becomes 0x3F800000.
        uint32_t pattern = ((le & 0xFF) << 24) | ((le & 0xFF00) << 8) | ((le >> 8) & 0xFF00) | (le >> 24);
        float v = strtof(text, nullptr);
        // Makes sure strtof gave the very float Python packed, before the coder is judged by it.
        ASSERT_EQ(FloatBits(v), pattern) << text;
        EventBuf b;
        b.BeginWrite();
        b.PutFloat32(enctbl::POSITION_E, v);
        b.EndWrite();
        b.BeginRead();
        uint8_t e, m0, m1, m2;
        ASSERT_EQ(b.GetSymbol(&e, enctbl::POSITION_E), 1);
        ASSERT_EQ(b.GetSymbol(&m0, enctbl::POSITION_M), 1);
        ASSERT_EQ(b.GetSymbol(&m1, enctbl::POSITION_M), 1);
        ASSERT_EQ(b.GetSymbol(&m2, enctbl::POSITION_M), 1);
        EXPECT_EQ(e, (pattern >> 23) & 0xFF) << text;
        // The first mantissa byte carries the sign on top of the seven highest mantissa bits. For
        // -3.0, 0xC0400000, the four symbols are 0x80, 0xC0, 0 and 0.
        EXPECT_EQ(m0, ((pattern >> 31) << 7) | ((pattern >> 16) & 0x7F)) << text;
        EXPECT_EQ(m1, (pattern >> 8) & 0xFF) << text;
        EXPECT_EQ(m2, pattern & 0xFF) << text;
        // Rewinds, so the same bits are read again as one float after being checked symbol by
        // symbol.
        b.BeginRead();
        EXPECT_EQ(FloatBits(b.GetFloat32(enctbl::POSITION_E)), pattern) << text;
        ++checked;
    }
    int status = pclose(p);
    // popen succeeds as soon as a shell starts, so a missing interpreter shows up here as an empty
    // output and not as a null pipe.
    if (checked == 0) GTEST_SKIP() << "/usr/bin/python3 gave no vectors (status " << status << ")";
    // The script prints up to 491 lines, less the few random patterns that are NaN; a much smaller
    // count means its output broke off.
    EXPECT_GT(checked, 400);
}

TEST(EncodeBufferLayout, StringsAndTheNullString) {
    EventBuf b;
    b.BeginWrite();
    // A null pointer is written as the text "(null)", which therefore reads back like any other
    // string.
    b.PutString(nullptr, enctbl::ASCII);
    b.PutString("kestre", enctbl::ASCII);
    b.PutString("", enctbl::ASCII);
    b.PutUInt8(0x5A, enctbl::NONE);
    b.EndWrite();
    b.BeginRead();
    char buf[100];
    EXPECT_EQ(b.GetString(buf, 100, enctbl::ASCII), 6);
    EXPECT_STREQ(buf, "(null)");
    char small[4];
    // The return value is the full length of the string, not what was stored: 6, although three
    // characters and the terminator fit.
    EXPECT_EQ(b.GetString(small, 4, enctbl::ASCII), 6);
    EXPECT_STREQ(small, "kes");
    // This overload allocates the string, even an empty one, and the caller releases it with
    // ZRfree.
    char* empty = b.GetString(enctbl::ASCII);
    EXPECT_STREQ(empty, "");
    ZRfree(empty);
    EXPECT_EQ(b.GetUInt8(enctbl::NONE), 0x5A) << "the rest of a long string is read past";
    b.m_ptr = b.m_len;  // past the padding bits of the last byte
    // With no input left the buffer still gets a terminator, so the caller can use it without
    // looking at the result.
    EXPECT_EQ(b.GetString(buf, 100, enctbl::ASCII), 0) << "at the end";
    EXPECT_STREQ(buf, "");
}

TEST(EncodeBufferLayout, AllocatedStringComesBackWhole) {
    std::string text(3000, 'x');
    // The values stay within 1 to 255, since a zero would end the C string early. 37 has no factor
    // in common with 255, so every nonzero byte value occurs.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(1 + (i * 37) % 255);
    EventBuf b;
    b.BeginWrite();
    b.PutString(text.c_str(), enctbl::ASCII);
    b.PutUInt16(777, enctbl::NONE);
    b.EndWrite();
    b.BeginRead();
    char* s = b.GetString(enctbl::ASCII);
    EXPECT_EQ(std::string(s), text);
    ZRfree(s);
    // The number behind the string shows that the reader consumed the terminator and nothing
    // beyond it.
    EXPECT_EQ(b.GetUInt16(enctbl::NONE), 777);
}

// ---------------------------------------------------------------- round trips

enum Kind { kSymbol, kBit, kU8, kI8, kU16, kI16, kU32, kI32, kU64, kF32, kVec, kQuat, kString, kNullString,
            kPacket, kEmptyPacket, kKinds };

// One random value to write and to expect back. The kind decides which members count; the others
// are ignored by WriteField and ReadField.
struct Field {
    Kind kind;
    int tbl;
    // Narrower integer kinds use the low bits, with the same cast when writing and when comparing.
    uint64_t value;
    // Float components as raw bit patterns, so that NaNs and signed zeros can be compared exactly.
    uint32_t f[4];
    std::string text;
    std::vector<uint8_t> packet;
    // The exact length in bits; packet holds that many rounded up to whole bytes, and the surplus
    // bits are random and not compared.
    int packetBits;
};

Field RandomField(std::mt19937_64& rng) {
    Field f{};
    f.kind = static_cast<Kind>(rng() % kKinds);
    bool pair = f.kind == kF32 || f.kind == kVec || f.kind == kQuat;
    // Float kinds need the first table of an exponent and mantissa pair, so they draw from 20, 22,
    // 24 and 26.
    f.tbl = pair ? 20 + 2 * (rng() % 4) : rng() % kEncodeTableCount;
    // Small values are common in real fields; mix them with full-range ones.
    f.value = (rng() % 3 == 0) ? rng() % 4 : rng();
    for (auto& x : f.f) x = static_cast<uint32_t>(rng());
    if (f.kind == kString) {
        size_t n = rng() % 40;
        // No zero bytes, because PutString stops at the terminator.
        for (size_t i = 0; i < n; ++i) f.text.push_back(static_cast<char>(1 + rng() % 255));
    }
    if (f.kind == kPacket) {
        int choice = rng() % 8;
        // One draw in eight each gives no bits, a single bit, and 65535 bits, the most a packet
        // can carry; the remaining ones stay below 700.
        f.packetBits = choice == 0 ? 0 : choice == 1 ? 1 : choice == 2 ? 65535 : static_cast<int>(rng() % 700);
        f.packet.resize((f.packetBits + 7) / 8);
        for (auto& x : f.packet) x = static_cast<uint8_t>(rng());
    }
    return f;
}

// ReadField has to mirror this function case by case with the same tables. The stream holds no
// field tags, so a reader that expects another kind or table goes out of step.
void WriteField(EncodeBuffer& b, const Field& f) {
    switch (f.kind) {
    case kSymbol: b.PutSymbol(static_cast<uint8_t>(f.value), f.tbl); break;
    case kBit: b.PutBool(f.value & 1); break;
    case kU8: b.PutUInt8(static_cast<uint8_t>(f.value), f.tbl); break;
    case kI8: b.PutInt8(static_cast<int8_t>(f.value), f.tbl); break;
    case kU16: b.PutUInt16(static_cast<uint16_t>(f.value), f.tbl); break;
    case kI16: b.PutInt16(static_cast<int16_t>(f.value), f.tbl); break;
    case kU32: b.PutUInt32(static_cast<uint32_t>(f.value), f.tbl); break;
    case kI32: b.PutInt32(static_cast<int32_t>(f.value), f.tbl); break;
    case kU64: b.PutUInt64(f.value, f.tbl); break;
    case kF32: b.PutFloat32(f.tbl, BitsFloat(f.f[0])); break;
    case kVec: b.PutVector3f(f.tbl, BitsFloat(f.f[0]), BitsFloat(f.f[1]), BitsFloat(f.f[2])); break;
    case kQuat:
        b.PutUnitQuat4f(f.tbl, BitsFloat(f.f[0]), BitsFloat(f.f[1]), BitsFloat(f.f[2]), BitsFloat(f.f[3]));
        break;
    case kString: b.PutString(f.text.c_str(), f.tbl); break;
    case kNullString: b.PutString(nullptr, f.tbl); break;
    case kPacket: {
        // One byte more than the data, so that an empty packet still gets a buffer of nonzero
        // size.
        BufferedEncodeBuffer p(static_cast<int>(f.packet.size()) + 1);
        if (!f.packet.empty()) memcpy(p.m_data, f.packet.data(), f.packet.size());
        p.m_len = static_cast<int>(f.packet.size());
        // Zero for a whole number of bytes, which GetBitLength() takes as a full last byte.
        p.m_lastbits = f.packetBits % 8;
        b.PutPacket(p, f.tbl);
        break;
    }
    case kEmptyPacket: b.PutEmptyPacket(f.tbl); break;
    default: break;
    }
}

// Reads the field back; true when it equals what was written.
bool ReadField(EncodeBuffer& b, const Field& f) {
    switch (f.kind) {
    case kSymbol: {
        uint8_t v;
        return b.GetSymbol(&v, f.tbl) == 1 && v == static_cast<uint8_t>(f.value);
    }
    case kBit: return b.GetBool() == static_cast<bool>(f.value & 1);
    case kU8: return b.GetUInt8(f.tbl) == static_cast<uint8_t>(f.value);
    case kI8: return b.GetInt8(f.tbl) == static_cast<int8_t>(f.value);
    case kU16: return b.GetUInt16(f.tbl) == static_cast<uint16_t>(f.value);
    case kI16: return b.GetInt16(f.tbl) == static_cast<int16_t>(f.value);
    case kU32: return b.GetUInt32(f.tbl) == static_cast<uint32_t>(f.value);
    case kI32: return b.GetInt32(f.tbl) == static_cast<int32_t>(f.value);
    case kU64: return b.GetUInt64(f.tbl) == f.value;
    // Compares bits and not floats, because random patterns include NaNs.
    case kF32: return FloatBits(b.GetFloat32(f.tbl)) == f.f[0];
    case kVec: {
        float x, y, z;
        b.GetVector3f(&x, &y, &z, f.tbl);
        return FloatBits(x) == f.f[0] && FloatBits(y) == f.f[1] && FloatBits(z) == f.f[2];
    }
    case kQuat: {
        float x, y, z, w;
        b.GetUnitQuat4f(&x, &y, &z, &w, f.tbl);
        return FloatBits(x) == f.f[0] && FloatBits(y) == f.f[1] && FloatBits(z) == f.f[2] && FloatBits(w) == f.f[3];
    }
    case kString: {
        char* s = b.GetString(f.tbl);
        // Compared before the string is freed, and freed whether or not it matches.
        bool ok = f.text == s;
        ZRfree(s);
        return ok;
    }
    case kNullString: {
        char buf[16];
        return b.GetString(buf, sizeof buf, f.tbl) == 6 && std::string(buf) == "(null)";
    }
    case kPacket: {
        RefCountHolder* h = b.GetPacket(f.tbl);
        if (!h) return false;
        // The reader gets the holder with one reference of its own. The bit length is checked
        // first, as the loop below relies on it.
        bool ok = h->m_count == 1 && h->m_buf->GetBitLength() == f.packetBits;
        // XOR leaves a 1 wherever the two bytes differ, and the shift picks the bit in question,
        // so padding in the last byte does not matter.
        for (int i = 0; ok && i < f.packetBits; ++i)
            ok = ((h->m_buf->m_data[i / 8] ^ f.packet[i / 8]) >> (7 - i % 8) & 1) == 0;
        // Drops the last reference and with it the buffer, so it has to follow the comparison.
        h->Release();
        return ok;
    }
    case kEmptyPacket: {
        EventBuf out;
        // An empty packet is a success with length 0, distinct from the 0 returned for a failed
        // read.
        return b.GetPacket(out, f.tbl) == 1 && out.m_len == 0 && out.m_lastbits == 0;
    }
    default: return false;
    }
}

// Random messages of every field kind through every table, in a buffer that grows from 32 bytes.
TEST(EncodeBufferRoundTrip, EveryFieldKindThroughEveryTable) {
    // Fixed seeds make a failing round and field repeatable.
    std::mt19937_64 rng(1234);
    for (int round = 0; round < 60; ++round) {
        std::vector<Field> fields;
        for (int i = 0; i < 200; ++i) fields.push_back(RandomField(rng));
        EventBuf b;
        b.BeginWrite();
        for (const Field& f : fields) WriteField(b, f);
        b.EndWrite();
        b.BeginRead();
        for (size_t i = 0; i < fields.size(); ++i)
            ASSERT_TRUE(ReadField(b, fields[i])) << "round " << round << " field " << i << " kind " << fields[i].kind;
        // While reading, m_bit is the number of the next bit, counting down from 7, so 7 - m_bit
        // bits of the current byte are used up.
        EXPECT_EQ(b.GetBitLength(), b.m_ptr * 8 + (7 - b.m_bit)) << "everything read, nothing more";
    }
}

// Truncated input: every field that lies wholly inside the kept bytes reads back exactly, later
// reads give 0 / false, and nothing is read past the kept bytes (they are an exact heap block).
TEST(EncodeBufferRoundTrip, TruncatedInputNeverReadsPastTheData) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 6; ++round) {
        std::vector<Field> fields;
        for (int i = 0; i < 40; ++i) {
            Field f = RandomField(rng);
            // Long packets are cut to 300 bits, which take 38 bytes. The whole field list is read
            // again for every possible cut, so the size of the message counts twice.
            if (f.kind == kPacket && f.packetBits > 300) f.packetBits = 300, f.packet.resize(38);
            fields.push_back(f);
        }
        EventBuf full;
        full.BeginWrite();
        std::vector<int> ends;
        for (const Field& f : fields) {
            WriteField(full, f);
            // While writing, m_bit counts up the bits used in the current byte, so this is the bit
            // offset just behind the field. It has to be taken before EndWrite().
            ends.push_back(full.m_ptr * 8 + full.m_bit);
        }
        full.EndWrite();
        // Failures are collected here because standard output is captured during the loop; an
        // assertion that left the loop would leave the capture running.
        std::string problems;
        testing::internal::CaptureStdout();  // the packet reads report the cut packets
        for (int keep = 0; keep <= full.m_len; ++keep) {
            ExactBuffer t(full.m_data, keep);
            for (size_t i = 0; i < fields.size(); ++i) {
                // Reading goes on after the first cut field, since the fields behind it must not
                // run past the end either.
                bool ok = ReadField(t.buf, fields[i]);
                if (t.buf.m_ptr > t.buf.m_len) problems += "position past the end; ";
                // A field ending at bit 19 must read correctly with 3 bytes kept, which hold 24
                // bits, but may fail with 2. What a cut field returns is not judged.
                if (ends[i] <= keep * 8 && !ok)
                    problems += "keep " + std::to_string(keep) + " field " + std::to_string(i) + " kind " +
                                std::to_string(fields[i].kind) + "; ";
            }
            // Skips any bits left, so the next reads really start at the end.
            t.buf.m_ptr = t.buf.m_len;
            // Starts at 1 to show that a failed read stores 0 and does not leave the variable
            // alone.
            uint8_t v = 1;
            if (t.buf.GetSymbol(&v, 0) != 0 || v != 0 || t.buf.GetBit() != 0) problems += "read at the end; ";
        }
        // Ends the capture before the assertion, so that its message can be seen.
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(problems, "") << "round " << round;
    }
}

TEST(EncodeBufferTruncation, SymbolCutMidCodeEndsAtTheEnd) {
    // A byte whose code is longer than 8 bits, written at the start: one byte holds only part of it.
    int t = enctbl::ASCII, s = 0;
    while (g_EncodeLengths[t][s] <= 8) ++s;
    EventBuf w;
    w.BeginWrite();
    w.PutSymbol(static_cast<uint8_t>(s), t);
    w.EndWrite();
    // One byte is kept, and the code needs more than 8 bits, so the walk through the decode tree
    // runs out of input before it reaches a leaf.
    ExactBuffer cut(w.m_data, 1);
    uint8_t out = 9;
    EXPECT_EQ(cut.buf.GetSymbol(&out, t), 0);
    EXPECT_EQ(out, 0);
    // The rest of the partial code is consumed, so a later read finds the end and does not start
    // in the middle of a code.
    EXPECT_EQ(cut.buf.m_ptr, cut.buf.m_len);
}

TEST(EncodeBufferTruncation, PartialIntegersKeepTheirLowBytesAndAreNotCounted) {
    // Sets up the frequency counters this test watches. FreeEncodeTables at the end removes them
    // again, after which GetEncodeFrequencies returns null.
    InitEncodeTables(kEncodeTableCount, g_EncodeTrees, g_EncodeCodes, g_EncodeLengths);
    // Find how many whole bytes hold the first code bytes of the values.
    EventBuf w;
    w.BeginWrite();
    // Low byte first, the stream holds AA, 00, BB, 00. AA occurs once, so one full read changes
    // its count by one.
    w.PutUInt32(0x00BB00AAu, enctbl::TIMER);
    int afterTwo = EncodeBuffer::GetCodeBits(uint8_t{0xAA}, enctbl::TIMER) + EncodeBuffer::GetCodeBits(uint8_t{0}, enctbl::TIMER);
    w.EndWrite();
    {
        // Keep the bytes up to the end of the second code byte (the third is cut).
        int keep = afterTwo / 8;
        ExactBuffer t(w.m_data, keep);
        if (keep * 8 >= afterTwo) {
            uint32_t v = 1;
            const uint32_t before = GetEncodeFrequencies(enctbl::TIMER)[0xAA];
            EXPECT_EQ(t.buf.GetUInt32(&v, enctbl::TIMER), 0);
            // The bytes AA and 00 that were read stay in the value, and the two missing ones count
            // as zero.
            EXPECT_EQ(v, 0xAAu);
            // A value that is cut off is not counted at all, not even for its bytes that did
            // arrive.
            EXPECT_EQ(GetEncodeFrequencies(enctbl::TIMER)[0xAA], before);
            EXPECT_EQ(t.buf.m_ptr, t.buf.m_len);
        }
    }
    {
        ExactBuffer t(w.m_data, w.m_len);
        const uint32_t before = GetEncodeFrequencies(enctbl::TIMER)[0xAA];
        EXPECT_EQ(t.buf.GetUInt32(enctbl::TIMER), 0x00BB00AAu);
        // The same read on the full data counts the byte, and counts it once.
        EXPECT_EQ(GetEncodeFrequencies(enctbl::TIMER)[0xAA], before + 1);
    }
    EventBuf w16;
    w16.BeginWrite();
    w16.PutUInt16(0x1234, enctbl::NONE);
    w16.EndWrite();
    int first = EncodeBuffer::GetCodeBits(uint8_t{0x34}, enctbl::NONE);
    // Starts with the fewest bytes that hold the code of the low byte 0x34; the break ends the
    // loop as soon as the code of 0x12 fits too.
    for (int keep = (first + 7) / 8; keep < w16.m_len; ++keep) {
        if (keep * 8 >= first + EncodeBuffer::GetCodeBits(uint8_t{0x12}, enctbl::NONE)) break;
        ExactBuffer t(w16.m_data, keep);
        uint16_t v;
        EXPECT_EQ(t.buf.GetUInt16(&v, enctbl::NONE), 0);
        EXPECT_EQ(v, 0x34);
    }
    FreeEncodeTables(kEncodeTableCount);
    EXPECT_EQ(GetEncodeFrequencies(0), nullptr);
}

// ---------------------------------------------------------------- packets

TEST(EncodeBufferPackets, BitLengthOfAPacket) {
    BufferedEncodeBuffer p(9);
    p.m_len = 9;
    p.m_lastbits = 3;
    // Eight full bytes and 3 bits make 67. With m_lastbits at 0 the ninth byte counts in full,
    // which makes 72.
    EXPECT_EQ(p.GetBitLength(), 67);
    p.m_lastbits = 0;
    EXPECT_EQ(p.GetBitLength(), 72);
}

// Packets of the limiting sizes, at every start bit position, read back by all three readers.
TEST(EncodeBufferPackets, LimitsAndOddPositions) {
    std::mt19937 rng(3);
    // Lengths around a byte boundary, one of 8 bytes and 3 bits, and the largest ones a 16-bit
    // length can state.
    for (int bits : {0, 1, 7, 8, 9, 67, 4095, 65534, 65535}) {
        // The leading bits shift the packet through all eight positions within a byte.
        for (int lead = 0; lead < 8; ++lead) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " lead " + std::to_string(lead));
            BufferedEncodeBuffer p((bits + 7) / 8 + 1);
            // Fills the padding and the spare byte with random data too, so that copying bits
            // beyond the length would disturb the value written after the packet.
            for (int i = 0; i < p.m_size; ++i) p.m_data[i] = static_cast<uint8_t>(rng());
            p.m_len = (bits + 7) / 8;
            p.m_lastbits = bits % 8;
            EventBuf b;
            b.BeginWrite();
            for (int i = 0; i < lead; ++i) b.PutBit(1);
            b.PutPacket(p, enctbl::STATESIZE);
            // Read after each of the three readers to show that they stop exactly behind the
            // packet.
            b.PutUInt8(0xC3, enctbl::NONE);
            b.EndWrite();
            std::vector<int> want = Bits(p);

            b.BeginRead();
            for (int i = 0; i < lead; ++i) ASSERT_EQ(b.GetBit(), 1);
            EventBuf out;
            ASSERT_EQ(b.GetPacket(out, enctbl::STATESIZE), 1);
            EXPECT_EQ(Bits(out), want);
            // The growing destination ends up with at least two bytes more than the packet needs.
            EXPECT_GE(out.m_size, out.m_len + 2);
            EXPECT_EQ(b.GetUInt8(enctbl::NONE), 0xC3);

            b.BeginRead();
            for (int i = 0; i < lead; ++i) b.GetBit();
            RefCountHolder* h = b.GetPacket(enctbl::STATESIZE);
            ASSERT_NE(h, nullptr);
            // The allocated buffer, by contrast, has exactly the bytes of the packet.
            EXPECT_EQ(h->m_buf->m_size, (bits + 7) / 8);
            EXPECT_EQ(Bits(*h->m_buf), want);
            EXPECT_EQ(b.GetUInt8(enctbl::NONE), 0xC3);
            h->Release();

            b.BeginRead();
            for (int i = 0; i < lead; ++i) b.GetBit();
            // The smallest capacity that can hold the packet, with no spare byte; the reader must
            // accept it.
            BufferedEncodeBuffer fixed((bits + 7) / 8);
            ASSERT_EQ(b.GetPacketUnchecked(fixed, enctbl::STATESIZE), 1);
            EXPECT_EQ(Bits(fixed), want);
            EXPECT_EQ(b.GetUInt8(enctbl::NONE), 0xC3);
        }
    }
}

TEST(EncodeBufferPackets, OverlongPacketIsTruncatedWithAWarning) {
    // 9000 bytes are 72000 bits, more than the 16-bit length field can state.
    BufferedEncodeBuffer p(9000);
    for (int i = 0; i < 9000; ++i) p.m_data[i] = static_cast<uint8_t>(i * 7);
    p.m_len = 9000;
    EventBuf b;
    b.BeginWrite();
    testing::internal::CaptureStdout();
    b.PutPacket(p, enctbl::GESIZE);
    // Flushes the text still waiting in the stdio buffer, so that it is part of the captured
    // output.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning!  Truncating 72000-bit packet to 65535 bits!\n");
    b.EndWrite();
    b.BeginRead();
    RefCountHolder* h = b.GetPacket(enctbl::GESIZE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->m_buf->GetBitLength(), 65535);
    std::vector<int> want = Bits(p);
    // The first 65535 bits are kept and the tail is dropped; the length does not wrap around.
    want.resize(65535);
    EXPECT_EQ(Bits(*h->m_buf), want);
    h->Release();
}

TEST(EncodeBufferPackets, ReadFailuresPrintAndLeaveNoBadLength) {
    EventBuf b;
    b.BeginWrite();
    // A packet begins with its length in bits as a 16-bit value, so 800 stands for 100 bytes.
    b.PutUInt16(800, enctbl::SNSIZE);  // claims 100 bytes that are not there
    b.PutUInt8(1, enctbl::NONE);
    b.EndWrite();

    EventBuf out;
    b.BeginRead();
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.GetPacket(out, enctbl::SNSIZE), 0);
    fflush(stdout);
    // This reader leaves the position behind the length field when it fails, so the remaining byte
    // count in the message can be worked out afterwards.
    std::string left = std::to_string(b.m_len - b.m_ptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "encbuf: tried to get a 100-byte packet from a " + left + "/" +
                                                          std::to_string(b.m_len) + "-byte buffer!\n");
    // The claimed 100 bytes must not stay in the destination, where later users would take them
    // for data.
    EXPECT_EQ(out.m_len, 0);
    EXPECT_EQ(out.m_lastbits, 0);

    b.BeginRead();
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.GetPacket(enctbl::SNSIZE), nullptr);
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("100-byte packet"), std::string::npos);
    // The allocating reader moves to the end on failure instead, so the following reads find
    // nothing left.
    EXPECT_EQ(b.m_ptr, b.m_len);
    EXPECT_EQ(b.m_bit, 7);

    testing::internal::CaptureStdout();
    // At the very end both readers give a different message, as there is no length to report.
    EXPECT_EQ(b.GetPacket(enctbl::SNSIZE), nullptr);
    EXPECT_EQ(b.GetPacket(out, enctbl::SNSIZE), 0);
    fflush(stdout);
    std::string at = std::to_string(b.m_len);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "encbuf: m_ptr=m_len=" + at + " - tried to read a packet\n" +
                                                          "encbuf: m_ptr=m_len=" + at + " - tried to read a packet\n");

    // Unchecked: silent; a destination too small to hold the packet is refused.
    EventBuf c;
    c.BeginWrite();
    // 17 bits need three bytes, one more than the destination below has.
    c.PutUInt16(17, enctbl::NONE);
    for (int i = 0; i < 4; ++i) c.PutUInt8(0xFF, enctbl::NONE);
    c.EndWrite();
    c.BeginRead();
    BufferedEncodeBuffer two(2);
    // A stale length is set first, to show that the refused read clears it.
    two.m_len = 2;
    two.m_lastbits = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.GetPacketUnchecked(two, enctbl::NONE), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(two.m_len, 0);
    EXPECT_EQ(two.m_lastbits, 0);
}

TEST(EncodeBufferPackets, ConcatenateAndCopy) {
    std::mt19937 rng(11);
    BufferedEncodeBuffer src(40);
    for (int i = 0; i < 40; ++i) src.m_data[i] = static_cast<uint8_t>(rng());
    src.m_len = 40;
    // The source is 39 full bytes and 5 bits, 317 bits in all.
    src.m_lastbits = 5;
    std::vector<int> srcBits = Bits(src);
    for (int trial = 0; trial < 200; ++trial) {
        int lead = rng() % 13;
        // start + count can reach 338, so some ranges run past the end of the source.
        int start = rng() % 300;
        int count = rng() % 40;
        // A start and count of 0 ask for the whole source, up to its last valid bit.
        if (trial == 0) start = 0, count = 0;  // the whole source
        // Starts with 8 bytes, so longer appends have to grow the buffer.
        EventBuf b(8);
        b.BeginWrite();
        std::vector<int> model;
        for (int i = 0; i < lead; ++i) {
            int bit = rng() & 1;
            b.PutBit(bit);
            model.push_back(bit);
        }
        b.Concatenate(src, start, count);
        if (trial == 0) {
            model.insert(model.end(), srcBits.begin(), srcBits.end());
        } else {
            // The limit is the end of the last byte, bit 320, and not the 317 valid bits: padding
            // is copied as it stands, and positions beyond it give zeros.
            for (int i = start; i < start + count; ++i)
                model.push_back(i < static_cast<int>(src.m_len) * 8 ? (src.m_data[i / 8] >> (7 - i % 8)) & 1 : 0);
        }
        // A symbol after the appended bits shows that the write position was left right behind
        // them.
        b.PutSymbol(0x42, enctbl::OID);
        AppendCode(model, enctbl::OID, 0x42);
        b.EndWrite();
        ASSERT_EQ(Bits(b), model) << "trial " << trial;

        // The destination starts with one byte, so Copy has to enlarge it, and it keeps at least
        // one byte to spare.
        EventBuf copy(1);
        copy.Copy(b);
        EXPECT_EQ(Bits(copy), model);
        EXPECT_GT(copy.m_size, copy.m_len);
    }
}

// ---------------------------------------------------------------- growth, holders, counters

TEST(EncodeBufferDeathTest, PlainBufferCannotGrow) {
    // The assertion routine reports on standard output; the death test reads standard error.
    EXPECT_DEATH(
        {
            fflush(stdout);
            dup2(2, 1);
            uint8_t store[8];
            EncodeBuffer b;
            b.SetBuffer(store, sizeof store);
            b.BeginWrite();
            for (int i = 0; i < 100; ++i) b.PutUInt8(0xFF, enctbl::DIRECTION);
        },
        "Assertion failed!\nzr/encode/encbuf:188\nExpression: 0\n");
    // Buffers behind a holder have a fixed size as well. Four 8-bit codes would fill these 4 bytes
    // exactly, yet the write already asks for more room: the writer wants spare space behind the
    // data.
    EXPECT_DEATH(
        {
            fflush(stdout);
            dup2(2, 1);
            RefCountHolder* h = NewEncodeBufferRef(4);
            h->m_buf->BeginWrite();
            h->m_buf->PutUInt32(0, enctbl::DIRECTION);
        },
        "zr/encode/encbuf:188");
}

TEST(EncodeBufferGrowth, EventBufDoublesFrom32Bytes) {
    EventBuf b;
    EXPECT_EQ(b.m_size, 32);
    b.BeginWrite();
    for (int i = 0; i < 30; ++i) b.PutUInt8(0, enctbl::DIRECTION);  // 8 bits each
    // 30 bytes would still fit into 32, but the buffer has grown already, because the writer asks
    // for room before it is full.
    EXPECT_EQ(b.m_size, 64);
    b.Grow(1000);
    // The size doubles until it covers the request: 64, 128, 256, 512, 1024. The argument is a
    // total, as 1000 bytes on top of 64 would not fit.
    EXPECT_EQ(b.m_size, 1024);
    b.EndWrite();
    b.BeginRead();
    // The bytes written before both enlargements are still there.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(b.GetUInt8(enctbl::DIRECTION), 0);
}

TEST(FSAAlloc, RefillsInAddressOrderAndReusesTheLastReleased) {
    using Pool = FSA_Alloc<16, 8>;  // a pool of its own for this test
    std::vector<char*> got;
    for (int i = 0; i < 8; ++i) got.push_back(static_cast<char*>(Pool::Alloc()));
    for (int i = 1; i < 8; ++i) EXPECT_EQ(got[i], got[0] + 16 * i) << "one block, in address order";
    // Eight items of 16 bytes use up the first block, so the ninth lies outside its 128 bytes.
    char* next = static_cast<char*>(Pool::Alloc());  // a second block
    EXPECT_TRUE(next < got[0] || next >= got[0] + 128);
    Pool::Free(got[3]);
    Pool::Free(got[5]);
    // Released items are handed out again last in, first out, and before untouched ones.
    EXPECT_EQ(Pool::Alloc(), got[5]);
    EXPECT_EQ(Pool::Alloc(), got[3]);
    char* second = static_cast<char*>(Pool::Alloc());
    // With both released items in use again, the pool goes on in address order through its second
    // block.
    EXPECT_EQ(second, next + 16);
    // Everything is returned; the pool is shared through static functions and outlives the test.
    for (char* p : got) Pool::Free(p);
    Pool::Free(next);
    Pool::Free(second);
    static_assert(RefCountHolderPool::kBlockSize == 4096);
}

TEST(RefCountHolderTest, NewBufferRefAndRelease) {
    RefCountHolder* h = NewEncodeBufferRef(100);
    // The caller holds the first reference and has to release it.
    EXPECT_EQ(h->m_count, 1);
    EXPECT_EQ(h->m_buf->m_size, 100);
    EXPECT_EQ(h->m_buf->m_len, 0);
    EXPECT_EQ(h->m_buf->m_lastbits, 0);
    h->AddRef();
    h->Release();
    // AddRef and Release cancel out, and the holder may still be read because one reference is
    // left.
    EXPECT_EQ(h->m_count, 1);
    h->Release();  // deletes the buffer; the record goes back to the pool head
    RefCountHolder* again = NewEncodeBufferRef(1);
    // The pool gives back the record released last, so the same address returns, provided nothing
    // else takes a holder in between.
    EXPECT_EQ(again, h);
    again->Release();
}

TEST(EncodeFrequencies, CountsAndDumpFormat) {
    // Starts the counters; the writes and reads that follow are counted until FreeEncodeTables.
    InitEncodeTables(kEncodeTableCount, g_EncodeTrees, g_EncodeCodes, g_EncodeLengths);
    EventBuf b;
    b.BeginWrite();
    for (int i = 0; i < 12345; ++i) b.PutUInt8(0x09, enctbl::EVENT);
    // Counted by byte: 0x0100 adds one for 00 and one for 01.
    b.PutUInt16(0x0100, enctbl::TEAM);
    // Raw bits belong to no table and so do not appear in the dump.
    b.PutBit(1);
    b.EndWrite();
    b.BeginRead();
    // Reading counts as well as writing, which brings the 12345 writes to the 12346 in the
    // expected text.
    b.GetUInt8(enctbl::EVENT);
    std::string path = std::string(KR_BUILD_DIR) + "/encodebuffer_freq_test.txt";
    // The first argument is the number of tables to dump, here 0 to 6. The dump has to come before
    // the counters are freed.
    ASSERT_EQ(DumpEncodeFrequencies(7, path.c_str()), 1);
    FreeEncodeTables(kEncodeTableCount);
    // Each row covers eight byte values, and rows without a count are left out. Counts are padded
    // to four characters and simply run wider when they need more, as 12346 does.
    std::string want =
        "frequency table 0 (NONE):\n\n\n"
        "frequency table 1 (EVENT):\n"
        "08:   0|09:12346|0a:   0|0b:   0|0c:   0|0d:   0|0e:   0|0f:   0\n\n\n"
        "frequency table 2 (GETYPE):\n\n\n"
        "frequency table 3 (SNTYPE):\n\n\n"
        "frequency table 4 (SRTYPE):\n\n\n"
        "frequency table 5 (ASCII):\n\n\n"
        "frequency table 6 (TEAM):\n"
        "00:   1|01:   1|02:   0|03:   0|04:   0|05:   0|06:   0|07:   0\n\n\n";
    EXPECT_EQ(ReadFile(path), want);
    remove(path.c_str());
    // A path that cannot be opened gives 0.
    EXPECT_EQ(DumpEncodeFrequencies(1, "/nonexistent-dir/x.txt"), 0);
}

}  // namespace
