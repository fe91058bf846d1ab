// Small string services: natural-order comparison, in-place case change and number
// formatting into standard strings. All functions are reentrant.
#pragma once

#include <string>

// Natural-order comparison: runs of digits compare by value ("item9" before "item10"),
// white space is skipped on both sides, bytes compare as signed 8-bit characters (so bytes
// 0x80-0xff sort before every ASCII character). Each returns -1, 0 or +1.
int StrNatCmp(const char* a, const char* b);      // case-sensitive
int StrNatCaseCmp(const char* a, const char* b);  // letters compared after upper-casing
// The common core; foldCase non-zero compares letters after upper-casing. Both strings must
// be non-null: a null string stops the program through _ZRassert.
int StrNatCompare(const char* a, const char* b, int foldCase);

// In-place upper-/lower-casing up to the terminating zero; each returns s (null for null).
char* StrUpper(char* s);
char* StrLower(char* s);

// "%d" / "%u" of v.
std::string IntToString(int v);
std::string UIntToString(unsigned v);
// The caller's printf format applied to v (as double), at most 30 characters kept. The
// format must consume exactly one floating-point argument.
std::string FloatToString(const char* format, float v);
