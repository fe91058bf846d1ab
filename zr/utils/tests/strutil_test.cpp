/*
 * Tests natural-order string comparison, in-place case conversion and number formatting. The
 * comparison tests run one table through three entry points in both argument orders, then use the
 * case-insensitive one as a sort predicate. Null handling differs by function: the comparisons
 * must abort, while the case converters return null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <string>
#include <vector>

#include "zr/utils/strutil.h"

namespace {

// Results are checked for equality, so the functions must return exactly -1, 0 or +1 and not just
// the right sign.
struct NatCase {
    const char* a;
    const char* b;
    int cmp;      // StrNatCmp(a, b)
    int caseCmp;  // StrNatCaseCmp(a, b)
};

// Expected results of both comparisons; each row is also checked with the arguments swapped.
const NatCase kNatCases[] = {
    // integer runs compare by value, right-aligned
    {"a2", "a10", -1, -1},
    {"a10", "a9", +1, +1},
    {"item99", "item100", -1, -1},
    {"x123y", "x99y", +1, +1},
    {"x12", "x13", -1, -1},
    {"v1.2.10", "v1.2.9", +1, +1},
    {"abc123def", "abc123deg", -1, -1},
    {"a1", "aa", -1, -1},  // '1' is below 'a'
    // fractional runs: a run that starts with 0 compares left-aligned
    {"x1.5", "x1.25", -1, -1},
    {"a01", "a1", -1, -1},
    {"a05", "a5", -1, -1},
    {"a001", "a01", -1, -1},
    {"a010", "a01", +1, +1},
    {"a0", "a00", -1, -1},
    {"1.010", "1.01", +1, +1},
    {"a007", "a007", 0, 0},
    // white space is skipped wherever it stands
    {"  abc", "abc", 0, 0},
    {"a b", "ab", 0, 0},
    {"abc ", "abc", 0, 0},
    {"x 1", "x1", 0, 0},
    {"item9", "item 10", -1, -1},
    {"\tz", " z", 0, 0},
    // case
    {"abc", "ABC", +1, 0},
    {"Item10", "item9", -1, +1},
    {"a_", "Az", +1, +1},  // folding upper-cases: '_' is above 'Z'
    {"ABC", "abd", -1, -1},
    // prefixes and signed bytes
    {"", "", 0, 0},
    {"", "a", -1, -1},
    {"abc", "abcd", -1, -1},
    {"abc", "abc\xc3\xa9", +1, +1},
    {"\xe9", "e", -1, -1},
    {"\x80", "\x7f", -1, -1},
};

TEST(StrNatCompare, CaseTable) {
    for (const NatCase& c : kNatCases) {
        SCOPED_TRACE(std::string("'") + c.a + "' vs '" + c.b + "'");
        EXPECT_EQ(StrNatCmp(c.a, c.b), c.cmp);
        // Swapping the arguments must negate the result; a sort relies on that.
        EXPECT_EQ(StrNatCmp(c.b, c.a), -c.cmp);
        EXPECT_EQ(StrNatCaseCmp(c.a, c.b), c.caseCmp);
        EXPECT_EQ(StrNatCaseCmp(c.b, c.a), -c.caseCmp);
        // The last argument selects case folding: 0 must agree with StrNatCmp and 1 with
        // StrNatCaseCmp.
        EXPECT_EQ(StrNatCompare(c.a, c.b, 0), c.cmp);
        EXPECT_EQ(StrNatCompare(c.a, c.b, 1), c.caseCmp);
    }
}

TEST(StrNatCompare, SortsNamesWithNumbers) {
    // "item02" sorts before "item1" because its leading zero makes the runs compare digit by
    // digit, and '0' is below '1'. The blank in "item 3" is ignored.
    std::vector<std::string> names = {"item10", "Item2", "item1", "item 3", "item02", "item9"};
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
        return StrNatCaseCmp(x.c_str(), y.c_str()) < 0;
    });
    std::vector<std::string> expected = {"item02", "item1", "Item2", "item 3", "item9", "item10"};
    EXPECT_EQ(names, expected);
}

TEST(StrNatCompareDeathTest, NullStringStopsTheProgram) {
    // Each call runs in a child process, so the abort does not end the test program.
    EXPECT_EXIT(StrNatCmp(nullptr, "a"), testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(StrNatCaseCmp("a", nullptr), testing::KilledBySignal(SIGABRT), "");
}

TEST(StrCase, UpperAndLowerInPlace) {
    // A writable array, since the functions change it. The byte 0xe9 must pass through both
    // unchanged.
    char text[] = "abC1-z\xe9";
    EXPECT_EQ(StrUpper(text), text);
    EXPECT_STREQ(text, "ABC1-Z\xe9");
    EXPECT_EQ(StrLower(text), text);
    EXPECT_STREQ(text, "abc1-z\xe9");
    EXPECT_EQ(StrUpper(nullptr), nullptr);
    EXPECT_EQ(StrLower(nullptr), nullptr);
}

// INT_MIN is included because its magnitude does not fit in an int. The last case formats 40
// characters, of which 3 + 27 remain.
TEST(NumberText, Formats) {
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(UIntToString(UINT_MAX), "4294967295");
    EXPECT_EQ(FloatToString("%f", 0.5f), "0.500000");
    EXPECT_EQ(FloatToString("%.2f m", 12.25f), "12.25 m");
    // at most 30 characters are kept
    EXPECT_EQ(FloatToString("%-40.1f", 1.5f), "1.5" + std::string(27, ' '));
}

}  // namespace
