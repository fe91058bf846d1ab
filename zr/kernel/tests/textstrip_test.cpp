/*
 * Runs both strip functions over one table of inputs, each on its own copy of the original text.
 */
#include "zr/kernel/textstrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TextStrip, BothEnds) {
    struct Case {
        const char* in;
        const char* trailing;  // after StripTrailingSpace
        const char* leading;   // after StripLeadingSpaces of the original
    };
    const Case cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"a", "a", "a"},
        {"  key = v \r\n", "  key = v", "key = v \r\n"},
        {"\r\n\r\n", "", "\r\n\r\n"},
        {"x \n y\n", "x \n y", "x \n y\n"},
        {"\tlead", "\tlead", "\tlead"},  // only spaces are blanks here
    };
    for (const Case& c : cases) {
        // Both functions edit in place, so each gets a copy. The strings keep their old size(),
        // which is why the results are compared as C strings up to the new terminating zero.
        std::string a = c.in, b = c.in;
        StripTrailingSpace(a.data());
        EXPECT_STREQ(a.c_str(), c.trailing) << '"' << c.in << '"';
        StripLeadingSpaces(b.data(), std::strlen(c.in));
        EXPECT_STREQ(b.c_str(), c.leading) << '"' << c.in << '"';
    }
}
