/*
 * Turns the text of a canvas's lines into drawable segments, and spells button flags as a
 * fixed-width string. The parser makes one pass over the text, cutting it into tokens; colour,
 * mode, width and the last point carry over from token to token, so order matters. Each point that
 * continues a polyline adds a segment from the point before it, drawn with the settings in force
 * at that moment. The status string is independent of the parser and shares no state with it.
 */
#include "iup/driver/iupkr_canvaslines.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Reads an integer as "%d" does (leading blanks, a sign, digits), clamped to the int range.
bool ReadInt(const char*& p, int* out)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        p = start;
        return false;
    }
    long long v = 0;
    bool big = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        if (!big)
            v = v * 10 + (*p - '0');
        // INT_MAX + 1 is still let through so that -2147483648 reads exactly. Beyond it the value
        // stops growing, which prevents overflow, while the remaining digits are still consumed.
        if (v > (long long)INT_MAX + 1)
            big = true;
    }
    if (*start == '-')
        v = -v;
    if (big)
        v = *start == '-' ? INT_MIN : INT_MAX;
    *out = int(v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v));
    return true;
}

// Reads up to n comma-separated integers; the count read.
int ReadInts(const char* p, int* out, int n)
{
    int got = 0;
    while (got < n) {
        if (!ReadInt(p, &out[got]))
            break;
        ++got;
        if (got < n) {
            // The comma must follow the digits directly: "10 ,20" yields one number. Text after
            // the last number wanted is ignored.
            if (*p != ',')
                break;
            ++p;
        }
    }
    return got;
}

}  // namespace

std::vector<IupkrCanvasSegment> iupkrParseCanvasLines(const char* text, float originX, float originY)
{
    std::vector<IupkrCanvasSegment> out;
    if (!text || !*text)
        return out;
    float color[4] = {1, 1, 1, 1};
    unsigned mode = 33;
    float width = 2;
    bool havePrev = false;
    float px = 0, py = 0;

    const char* p = text;
    while (*p) {
        const char* end = p;
        // A '-' ends a token even before a digit, so the text cannot carry negative coordinates:
        // "-5,3" is an empty token and then the point 5,3.
        while (*end && *end != '-' && *end != ';')
            ++end;
        const std::string token(p, end);
        const char terminator = *end;
        p = *end ? end + 1 : end;

        if (!token.empty() && (token[0] == 'c' || token[0] == 'a')) {
            int v[4];
            if (ReadInts(token.c_str() + 1, v, 4) == 4)
                for (int i = 0; i < 4; ++i)
                    color[i] = float(v[i]) / 255.0f;
            // The mode follows the letter even when fewer than four numbers were read; the colour
            // then stays as it was.
            mode = token[0] == 'c' ? 33 : 3;
            // Skips the terminator test below, so a ';' after a colour or width token does not
            // break the polyline.
            continue;
        }
        if (!token.empty() && token[0] == 'w') {
            int w;
            const char* q = token.c_str() + 1;
            if (ReadInt(q, &w))
                width = float(w);
            continue;
        }
        int v[2];
        if (ReadInts(token.c_str(), v, 2) == 2) {
            const float x = float(v[0]) + originX;
            const float y = float(v[1]) + originY;
            if (havePrev) {
                const float dx = x - px, dy = y - py;
                const float len = std::sqrt(dx * dx + dy * dy);
                float ux = 0, uy = 0;
                // A repeated point has no direction; leaving the unit vector at 0 avoids the
                // division and gives a segment of zero size.
                if (len >= 0.001f && std::isfinite(len)) {
                    ux = dx / len;
                    uy = dy / len;
                }
                IupkrCanvasSegment s{};
                s.x = px;
                s.y = py;
                // From 0,0 to 30,40 with width 2 the length is 50 and the direction 0.6, 0.8, so
                // the size becomes 31.2 by 41.6.
                s.w = dx + ux * width;
                s.h = dy + uy * width;
                s.width = width;
                for (int i = 0; i < 4; ++i)
                    s.color[i] = color[i];
                s.flags = mode | 0xc;
                out.push_back(s);
            }
            px = x;
            py = y;
            havePrev = true;
        }
        // Empty and malformed tokens get here too, so their ';' still ends the polyline.
        if (terminator == ';')
            havePrev = false;
    }
    return out;
}

void iupkrButtonStatus(char* buffer, uint32_t flags)
{
    static const struct {
        char letter;
        uint32_t flag;
    } kPositions[17] = {
        {'S', 0x80000000u}, {'C', 0x40000000u}, {'1', 0x8},     {'2', 0x10},      {'3', 0x20},   {'4', 0x100},
        {'5', 0x200},       {'6', 0x400},       {'7', 0x800},   {'8', 0x1000},    {'9', 0x2000}, {'A', 0x4000},
        {'B', 0x8000},      {'U', 0x80},        {'D', 0x40},    {'L', 0x1000000}, {'J', 0x10000000},
    };
    // Each flag has a fixed column, so a reader can test by index: 0x40000000 with 0x8 gives a
    // blank, 'C', '1' and then 14 blanks.
    for (int i = 0; i < 17; ++i)
        buffer[i] = (flags & kPositions[i].flag) ? kPositions[i].letter : ' ';
    buffer[17] = '\0';
}
