/*
 * Compares strings in natural order, changes case in place and formats numbers. StrNatCompare
 * walks both strings together and hands each pair of digit runs to CompareRight or CompareLeft;
 * the remaining characters it compares itself.
 */
#include "zr/utils/strutil.h"

#include <cctype>
#include <cstdio>

#include "zr/kernel/zrmalloc.h"

namespace {

// The cast to unsigned char is required: the ctype functions are undefined for negative values
// other than EOF.
bool IsDigit(signed char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsSpace(signed char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
signed char Upper(signed char c) {
    return static_cast<signed char>(toupper(static_cast<unsigned char>(c)));
}

// Integer runs, right-aligned: the longer run is the larger number; between runs of one
// length the first differing digit decides.
int CompareRight(const signed char* a, const signed char* b) {
    // Remembers the first difference until both runs end. For "99" and "100" it becomes +1 at the
    // first digit, but the left run ends first, so the result is -1.
    int bias = 0;
    for (;; ++a, ++b) {
        bool da = IsDigit(*a), db = IsDigit(*b);
        if (!da && !db) return bias;
        if (!da) return -1;
        if (!db) return +1;
        if (*a < *b) {
            if (!bias) bias = -1;
        } else if (*a > *b) {
            if (!bias) bias = +1;
        }
    }
}

// Fractional runs (one of them starts with 0), left-aligned: the first differing digit
// decides, and a run that ends first is the smaller.
int CompareLeft(const signed char* a, const signed char* b) {
    for (;; ++a, ++b) {
        bool da = IsDigit(*a), db = IsDigit(*b);
        if (!da && !db) return 0;
        if (!da) return -1;
        if (!db) return +1;
        if (*a < *b) return -1;
        if (*a > *b) return +1;
    }
}

}  // namespace

int StrNatCompare(const char* a_, const char* b_, int foldCase) {
    if (!(a_ && b_)) _ZRassert("a && b", "../../zr/utils/strnatcmp", 123);
    const signed char* a = reinterpret_cast<const signed char*>(a_);
    const signed char* b = reinterpret_cast<const signed char*>(b_);
    size_t ai = 0, bi = 0;
    for (;;) {
        // Neither skip can pass the end, because the terminating zero is not white space.
        signed char ca = a[ai], cb = b[bi];
        while (IsSpace(ca)) ca = a[++ai];
        while (IsSpace(cb)) cb = b[++bi];

        if (IsDigit(ca) && IsDigit(cb)) {
            // A leading zero on either side selects the fractional rule: in "1.05" and "1.5" the
            // runs "05" and "5" differ at once, giving -1.
            int result = (ca == '0' || cb == '0') ? CompareLeft(a + ai, b + bi)
                                                  : CompareRight(a + ai, b + bi);
            // Equal runs fall through and are then stepped over digit by digit.
            if (result != 0) return result;
        }
        if (ca == 0 && cb == 0) return 0;
        if (foldCase) {
            ca = Upper(ca);
            cb = Upper(cb);
        }
        if (ca < cb) return -1;
        if (ca > cb) return +1;
        ++ai;
        ++bi;
    }
}

int StrNatCmp(const char* a, const char* b) { return StrNatCompare(a, b, 0); }

int StrNatCaseCmp(const char* a, const char* b) { return StrNatCompare(a, b, 1); }

char* StrUpper(char* s) {
    if (!s) return nullptr;
    for (char* p = s; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return s;
}

char* StrLower(char* s) {
    if (!s) return nullptr;
    for (char* p = s; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return s;
}

std::string IntToString(int v) {
    char buffer[16];
    // The longest value, "-2147483648", takes 11 characters and fits.
    snprintf(buffer, sizeof buffer - 1, "%d", v);
    return buffer;
}

std::string UIntToString(unsigned v) {
    char buffer[16];
    snprintf(buffer, sizeof buffer - 1, "%u", v);
    return buffer;
}

std::string FloatToString(const char* format, float v) {
    char buffer[32];
    // Gives an empty string if snprintf fails without writing.
    buffer[0] = '\0';
    snprintf(buffer, sizeof buffer - 1, format, static_cast<double>(v));
    return buffer;
}
