// The host's 8-bit text against code points and UTF-8, checked against the system's iconv.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zr/zrgl/winlayer/charset.h"

namespace {

std::string Iconv(const std::string& bytes)
{
    char path[] = "/tmp/charsetXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    FILE* f = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    std::string out;
    if (FILE* p = popen(("iconv -f MACINTOSH -t UTF-8 " + std::string(path)).c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    remove(path);
    return out;
}

}  // namespace

TEST(HostCharset, UpperHalfMatchesIconv)
{
    for (int b = 128; b < 256; b++) {
        // iconv differs on two bytes: the increment sign (it gives the Greek capital delta)
        // and the private-use logo.
        if (b == 0xC6 || b == 0xF0)
            continue;
        const std::string one(1, char(b));
        const std::string want = Iconv(one);
        ASSERT_FALSE(want.empty()) << "iconv is missing";
        EXPECT_EQ(HostTextToUTF8(one.c_str(), 1), want) << "byte " << b;
        EXPECT_EQ(UTF8ToHostText(want.c_str()), one) << "byte " << b;
    }
}

TEST(HostCharset, EveryByteRoundTrips)
{
    for (int b = 1; b < 256; b++) {
        EXPECT_EQ(CodePointToHostByte(HostByteToCodePoint(uint8_t(b))), b);
        const std::string one(1, char(b));
        EXPECT_EQ(UTF8ToHostText(HostTextToUTF8(one.c_str(), 1).c_str()), one);
    }
}

TEST(HostCharset, CodePointsAndMalformedText)
{
    const struct {
        const char* utf8;
        const char* host;
    } cases[] = {
        {"caf\xC3\xA9", "caf\x8E"},           // e acute
        {"\xE2\x80\x9C" "a\xE2\x80\x9D", "\xD2" "a\xD3"},  // curly quotes
        {"\xE4\xB8\xAD", "?"},                // no byte for it
        {"\xF0\x9F\x98\x80x", "?x"},          // four bytes, no byte for it
        {"\xC0\xAF", "?"},                    // overlong
        {"\xC3", "?"},                        // truncated at the end
        {"\xC3" "A", "?A"},                   // truncated before a letter
        {"\x80", "?"},                        // a lone continuation byte
        {"\xED\xA0\x80", "?"},                // a surrogate
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8ToHostText(c.utf8), c.host) << c.utf8;
    EXPECT_EQ(UTF8ToHostText(nullptr), "");
    EXPECT_EQ(CodePointToHostByte(0xE9), 0x8E);
    EXPECT_EQ(CodePointToHostByte(0x110000), '?');
    // The length bounds the text; a NUL ends it early.
    EXPECT_EQ(HostTextToUTF8("\x8E\x8Exyz", 3), "\xC3\xA9\xC3\xA9x");
    EXPECT_EQ(HostTextToUTF8("ab\0cd", 5), "ab");
}
