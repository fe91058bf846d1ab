/*
 * Checks the Blowfish code against published vectors and the openssl command, then checks the
 * properties that hold for its own byte order as well. An init call first turns an 8-byte key into
 * a context, and the crypt calls then change the caller's buffer in place using that context. Only
 * the standard order can be compared with outside results; the order that BlowfishInit selects is
 * tested by round trip and by its difference from the standard one. The hex helpers carry keys and
 * blocks between text and bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "zr/archive/blowfish.h"

namespace {

// Takes two digits at a time, so "7CA1" gives 0x7C and 0xA1. An odd last digit is dropped, and a
// pair that does not start with a hex digit makes std::stoi throw.
std::vector<unsigned char> Hex(const char* s) {
    std::vector<unsigned char> out;
    for (size_t i = 0; s[i] && s[i + 1]; i += 2)
        out.push_back((unsigned char)std::stoi(std::string(s + i, 2), nullptr, 16));
    return out;
}

// Writes upper-case digits, because the results are compared as text with the upper-case strings
// of the vector table.
std::string ToHex(const unsigned char* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

// Published ECB test vectors of the 64-bit Blowfish cipher (key, plaintext, ciphertext).
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
};

TEST(Blowfish, StandardOrderMatchesPublishedVectors) {
    for (const Vector& v : kVectors) {
        BlowfishContext ctx;
        // The key bytes are a temporary that is gone after this statement, so the context must
        // hold all it needs from them before the block is processed.
        ASSERT_EQ(BlowfishInitOrder(&ctx, Hex(v.key).data(), kBlowfishStandardOrder), 1);
        std::vector<unsigned char> block = Hex(v.plain);
        BlowfishCryptBlock(&ctx, block.data(), 0);
        EXPECT_EQ(ToHex(block.data(), 8), v.cipher) << "key " << v.key;
        // Direction 1 deciphers the block that direction 0 has just enciphered in place, so the
        // plaintext must come back.
        BlowfishCryptBlock(&ctx, block.data(), 1);
        EXPECT_EQ(ToHex(block.data(), 8), v.plain) << "key " << v.key;
    }
}

// The openssl command's legacy provider holds the published cipher. Its default key length
// is 16 bytes; an 8-byte key K is given as K K, whose cyclic key schedule is the same.
TEST(Blowfish, StandardOrderAgreesWithOpenssl) {
    // A trial run on empty input. Any failure, be it a missing command or a missing provider,
    // skips the test instead of failing it.
    if (system("openssl enc -bf-ecb -provider legacy -provider default -K 00 -nopad "
               "</dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl with the legacy provider is not available";
    const std::string dir = arctest::ScratchDir();
    const unsigned char key[8] = {0x5A, 0x11, 0xC3, 0x07, 0xE8, 0x42, 0x9D, 0x36};
    std::vector<unsigned char> data(4096);
    // i * 131 alone would repeat every 256 bytes. The added i >> 7 shifts the pattern, so that
    // blocks swapped or processed twice would show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (unsigned char)(i * 131 + (i >> 7));
    arctest::WriteFile(dir + "/bf_in.bin", data.data(), data.size());
    const std::string k = ToHex(key, 8);
    // Without -nopad openssl would append a padding block, giving 4104 bytes for 4096 and a
    // mismatch in length.
    const std::string cmd = "openssl enc -bf-ecb -nopad -K " + k + k +
                            " -provider legacy -provider default -in " + dir + "/bf_in.bin -out " +
                            dir + "/bf_out.bin";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<unsigned char> theirs = arctest::ReadFile(dir + "/bf_out.bin");

    BlowfishContext ctx;
    BlowfishInitOrder(&ctx, key, kBlowfishStandardOrder);
    std::vector<unsigned char> ours = data;
    EXPECT_EQ(BlowfishEncrypt(&ctx, ours.data(), ours.size()), ours.size());
    EXPECT_EQ(ours, theirs);
    BlowfishDecrypt(&ctx, ours.data(), ours.size());
    EXPECT_EQ(ours, data);
}

TEST(Blowfish, EngineOrderDiffersFromStandardAndRoundTrips) {
    const unsigned char key[8] = {'T', 'q', '4', 'v', 'N', 'b', '9', 'X'};
    BlowfishContext eng, std_;
    BlowfishInit(&eng, key);
    BlowfishInitOrder(&std_, key, kBlowfishStandardOrder);
    unsigned char a[16], b[16], orig[16];
    // Both buffers start out equal and the key is the same, so a difference after enciphering can
    // only come from the order.
    for (int i = 0; i < 16; ++i)
        a[i] = b[i] = orig[i] = (unsigned char)(i * 17 + 3);
    EXPECT_EQ(BlowfishEncrypt(&eng, a, 16), 16u);
    BlowfishEncrypt(&std_, b, 16);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    EXPECT_NE(std::memcmp(a, orig, 16), 0);
    BlowfishDecrypt(&eng, a, 16);
    EXPECT_EQ(std::memcmp(a, orig, 16), 0);
}

TEST(Blowfish, BufferLengthsAndUninitialisedContext) {
    const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BlowfishContext ctx;
    ASSERT_EQ(BlowfishInit(&ctx, key), 1);
    unsigned char buf[24];
    std::memset(buf, 0xAB, sizeof buf);
    // The length is rounded up to whole blocks of 8, and the returned count is the rounded one. A
    // caller's buffer must have room for 16 bytes when it passes 13.
    EXPECT_EQ(BlowfishEncrypt(&ctx, buf, 13), 16u);  // two whole blocks change
    EXPECT_NE(buf[13], 0xAB);
    EXPECT_NE(buf[15], 0xAB);
    EXPECT_EQ(buf[16], 0xAB);  // nothing past the rounded length
    unsigned char before[24];
    std::memcpy(before, buf, sizeof buf);
    EXPECT_EQ(BlowfishEncrypt(&ctx, buf, 0), 0u);
    EXPECT_EQ(std::memcmp(before, buf, sizeof buf), 0);

    // Only the flag is set and the rest of the context stays indeterminate, so the crypt calls
    // have to test the flag before they use anything else.
    BlowfishContext none;
    none.initialised = 0;
    EXPECT_EQ(BlowfishInit(&none, nullptr), 0);
    EXPECT_EQ(none.initialised, 0u);  // left untouched
    // Without a key schedule the length comes back as given, 13 and not 16, and the buffer keeps
    // its contents.
    EXPECT_EQ(BlowfishEncrypt(&none, buf, 13), 13u);
    EXPECT_EQ(BlowfishDecrypt(&none, buf, 13), 13u);
    EXPECT_EQ(std::memcmp(before, buf, sizeof buf), 0);
}

// The keys differ in a single bit, 2 against 3 in the last byte. Equal ciphertexts for the same
// block would mean that the key schedule leaves out the end of the key.
TEST(Blowfish, KeysDifferingInTheLastByteGiveDifferentCiphertexts) {
    unsigned char k1[8] = {9, 8, 7, 6, 5, 4, 3, 2}, k2[8] = {9, 8, 7, 6, 5, 4, 3, 3};
    BlowfishContext c1, c2;
    BlowfishInit(&c1, k1);
    BlowfishInit(&c2, k2);
    unsigned char a[8] = {0}, b[8] = {0};
    BlowfishCryptBlock(&c1, a, 0);
    BlowfishCryptBlock(&c2, b, 0);
    EXPECT_NE(std::memcmp(a, b, 8), 0);
}

}  // namespace
