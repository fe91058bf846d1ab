// The parameter declarations of program texts, read without a context.
#include <gtest/gtest.h>

#include <string>

#include "zr/zrgl/refgl/refgl.h"

namespace {

// Feeds program text with "#var name index" lines to an OGLEffect and looks the names up again.
// ReadDeclarations must run before Lookup, which fetches a bind by name and returns both the found
// flag and the index. The effects are built from null and zeros, so only parsing and refusals are
// exercised.
struct Bind {
    int found;
    int index;
};

// The iterator carries the index in two equal words. Reading it as a signed 32-bit value turns the
// mark of a missing name into -1.
Bind Lookup(OGLEffect& e, const char* name)
{
    ZRGLBindIter it{};
    const int found = e.GetBindByName(name, &it);
    EXPECT_EQ(it.data[0], it.data[1]);
    return {found, int(int32_t(it.data[0]))};
}

TEST(ProgramDeclarations, NamesMapToIndicesUntilANegativeOne)
{
    // The negative index ends the list for good: "after" has a usable 4 but is never entered,
    // which leaves a count of 2.
    const std::string text =
        "!!ARBvp1.0\n#var lightDir 0\n#var tint 1\n#var later -1\n#var after 4\nEND\n#end !!ARBvp1.0\n";
    OGLEffect e(nullptr, 0, 0, 0);
    e.ReadDeclarations(text.c_str(), text.c_str() + text.size());
    EXPECT_EQ(e.ParameterCount(), 2);
    struct Case {
        const char* name;
        int found, index;
    } cases[] = {{"lightDir", 1, 0}, {"tint", 1, 1}, {"later", 0, -1}, {"after", 0, -1}, {"missing", 0, -1}};
    for (const Case& c : cases) {
        const Bind b = Lookup(e, c.name);
        EXPECT_EQ(b.found, c.found) << c.name;
        EXPECT_EQ(b.index, c.index) << c.name;
    }
    ZRGLBindIter it{};
    e.GetBindByName("tint", &it);
    EXPECT_TRUE(e.IsBindValid(&it, nullptr));
    // Freeing writes -1 into both words, which is what makes the same iterator invalid afterwards.
    e.FreeBindIter(&it);
    EXPECT_EQ(int32_t(it.data[0]), -1);
    EXPECT_EQ(int32_t(it.data[1]), -1);
    EXPECT_FALSE(e.IsBindValid(&it, nullptr));
}

TEST(ProgramDeclarations, FirstIndexWinsAMissingNumberKeepsThePreviousAndLongNamesAreLeftOut)
{
    const std::string longName(300, 'n');
    // 255 characters is the longest name shown to be kept; the 300-character one is dropped while
    // the lines after it are still read.
    const std::string fits(255, 'f');
    // The repeated name keeps its 3 on lookup, yet the 7 is still parsed and carried to the next
    // line. Words after a number are ignored.
    const std::string text = "#var first 3\n#var first 7\n#var nonumber\n#var " + longName + " 5\n#var " + fits +
                             " 6\n#var tail 2 extra\n";
    OGLEffect e(nullptr, 0, 0, 0);
    e.ReadDeclarations(text.c_str(), text.c_str() + text.size());
    EXPECT_EQ(Lookup(e, "first").index, 3);
    // No number on its own line: the previous line's index (7), not the next line's.
    EXPECT_EQ(Lookup(e, "nonumber").index, 7);
    EXPECT_EQ(Lookup(e, longName.c_str()).found, 0);
    EXPECT_EQ(Lookup(e, fits.c_str()).index, 6);
    EXPECT_EQ(Lookup(e, "tail").index, 2);
    // Without a number before the first one, the index is -1: the list ends there.
    const std::string none = "#var lonely\n#var next 1\n";
    OGLEffect f(nullptr, 0, 0, 0);
    f.ReadDeclarations(none.c_str(), none.c_str() + none.size());
    EXPECT_EQ(f.ParameterCount(), 0);
}

TEST(ProgramDeclarations, TheSearchStopsAtTheEndGiven)
{
    const std::string text = "#var inside 0\n#end !!ARBfp1.0\n#var outside 1\n";
    OGLEffect e(nullptr, 0, 0, 0);
    // The string continues past the end pointer, so a search that ran to the terminating null
    // would also find "outside".
    e.ReadDeclarations(text.c_str(), text.c_str() + text.find("#end"));
    EXPECT_EQ(Lookup(e, "inside").found, 1);
    EXPECT_EQ(Lookup(e, "outside").found, 0);
}

TEST(ProgramDeclarations, SettersRefuseWithoutAValidBindOrData)
{
    OGLEffect e(nullptr, 0, 0, 0);
    ZRGLBindIter it{};
    // A zeroed iterator would name index 0, which can be a real parameter; freeing it first makes
    // it plainly invalid.
    e.FreeBindIter(&it);
    const float v[4] = {1, 2, 3, 4};
    EXPECT_EQ(e.SetVector4(&it, v, nullptr, 0), 0);
    EXPECT_EQ(e.SetData(&it, nullptr, 16, nullptr, 0), 0);
    EXPECT_EQ(e.SetIData(&it, v, 16, nullptr, 0), 0);
    EXPECT_EQ(e.SetConstantBuffer(&it, nullptr, nullptr), 0);
    EXPECT_EQ(e.GetProgramName(), nullptr);
}

}  // namespace
