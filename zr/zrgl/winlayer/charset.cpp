/*
 * Converts text between the host's 8-bit character set and Unicode. One table serves both
 * directions: indexing it turns a byte into a code point, and searching it does the reverse. The
 * two string functions do the UTF-8 coding themselves and pass each character through that pair.
 */
#include "zr/zrgl/winlayer/charset.h"

namespace {

// Code points of the bytes 128-255.
const uint16_t kUpper[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,};

}  // namespace

uint8_t CodePointToHostByte(uint32_t codepoint)
{
    if (codepoint < 128)
        return uint8_t(codepoint);
    // The index is the byte less 128, so U+00C4 at index 0 gives 128.
    for (int i = 0; i < 128; i++)
        if (kUpper[i] == codepoint)
            return uint8_t(128 + i);
    return '?';
}

uint32_t HostByteToCodePoint(uint8_t byte) { return byte < 128 ? byte : kUpper[byte - 128]; }

std::string UTF8ToHostText(const char* utf8)
{
    std::string out;
    if (!utf8)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        // The lead byte tells how many continuation bytes follow and holds the top bits of the
        // code point; each continuation byte adds six more.
        const unsigned c = *p;
        int extra;
        uint32_t cp;
        if (c < 0x80) {
            out += char(c);
            p++;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out += '?';
            p++;
            continue;
        }
        int i = 1;
        for (; i <= extra; i++) {
            // The terminating zero is not a continuation byte either, so a sequence cut off by the
            // end of the string stops here and nothing is read beyond it.
            if ((p[i] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (i <= extra) {
            // Truncated: the lead byte alone is dropped as one "?".
            out += '?';
            // Only the lead byte is skipped, so the bytes after it are judged afresh.
            p++;
            continue;
        }
        // The smallest code point that needs this many extra bytes. An overlong form falls below
        // it: C1 81 decodes to 0x41, under 0x80, and becomes "?".
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        out += char(cp < kMin[extra] || cp > 0x10FFFF ? uint8_t('?') : CodePointToHostByte(cp));
        p += extra + 1;
    }
    return out;
}

std::string HostTextToUTF8(const char* text, size_t length)
{
    std::string out;
    if (!text)
        return out;
    // Stops at length or at a zero byte, whichever comes first.
    for (size_t i = 0; i < length && text[i]; i++) {
        const uint32_t cp = HostByteToCodePoint(uint8_t(text[i]));
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            // Three bytes are enough because the table holds 16-bit values: U+20AC becomes E2 82
            // AC.
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
