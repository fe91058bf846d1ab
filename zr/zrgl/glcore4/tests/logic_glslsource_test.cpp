// Shader source sections and the text in front of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zr/zrgl/glcore4/glslsource.h"

namespace {

GLSLSection Find(const std::string& text, bool fragment) { return FindGLSLSection(text.data(), text.size(), fragment); }

std::string Section(const std::string& text, bool fragment)
{
    // Start and end are offsets into the text, with end exclusive. "(none)" keeps a missing
    // section distinct from one that is found but empty.
    const GLSLSection s = Find(text, fragment);
    return s.found ? text.substr(s.start, s.end - s.start) : "(none)";
}

}  // namespace

TEST(GLSLSource, TheFirstMarkerInSearchOrderWinsAndItsLineBelongsToTheSection)
{
    // The ES vertex section comes first in the text, yet the 1.5 one must win: the search goes by
    // dialect, not by position. The section starts at the slashes of its start marker and stops
    // just before the line of its end marker.
    const std::string both =
        "//!!GLSLESvs1.0\nes\n//end !!GLSLESvs1.0\n//!!GLSLvs1.5\ncore\n//end !!GLSLvs1.5\n"
        "//!!GLSLfs3.0\nfrag\n//end !!GLSLfs3.0\n";
    const GLSLSection vs = Find(both, false);
    ASSERT_TRUE(vs.found);
    EXPECT_STREQ(vs.version, "#version 150\n");
    EXPECT_EQ(Section(both, false), "//!!GLSLvs1.5\ncore\n");
    const GLSLSection fs = Find(both, true);
    EXPECT_STREQ(fs.version, "#version 330\n");
    EXPECT_EQ(Section(both, true), "//!!GLSLfs3.0\nfrag\n");

    // Expected section text and version line for single dialects and for broken marker pairs. ES
    // 3.0 gets the desktop "#version 330", while ES 1.0 keeps "#version 100". A null version marks
    // the rows where no section is found, and the version check is skipped for them.
    struct Case {
        const char* text;
        bool fragment;
        const char* section;
        const char* version;
    } cases[] = {
        {"//!!GLSLESvs1.0\nx\n//end !!GLSLESvs1.0", false, "//!!GLSLESvs1.0\nx\n", "#version 100\n"},
        {"//!!GLSLESvs3.0\nx\n//end !!GLSLESvs3.0", false, "//!!GLSLESvs3.0\nx\n", "#version 330\n"},
        {"//!!GLSLESfs1.0\nx\n//end !!GLSLESfs1.0", true, "//!!GLSLESfs1.0\nx\n", "#version 100\n"},
        // A start marker without its end marker is no section, even when a later dialect
        // would be complete.
        {"//!!GLSLvs1.5\nx\n//!!GLSLESvs1.0\ny\n//end !!GLSLESvs1.0", false, "(none)", nullptr},
        // An end marker before the start marker does not count.
        {"//end !!GLSLvs1.5\n//!!GLSLvs1.5\nx\n", false, "(none)", nullptr},
        {"//!!GLSLvs1.5\nx\n//end !!GLSLvs1.5", true, "(none)", nullptr},
        {"", false, "(none)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Section(c.text, c.fragment), c.section);
        const GLSLSection s = Find(c.text, c.fragment);
        if (c.version)
            EXPECT_STREQ(s.version, c.version);
    }
    // A null text of length 0 must be accepted and reported as not found.
    EXPECT_FALSE(FindGLSLSection(nullptr, 0, false).found);
}

TEST(GLSLSource, WhenAFoggedVariantIsMade)
{
    // Vertex text counts as fogged on uniform_foginfo or DOFOG, fragment text on uniform_fogcolor;
    // uniform_foginfo alone does not do for a fragment. The leading newline in most vertex rows
    // moves the section off offset 0, so that the rule for a section at the very start does not
    // hide the word search.
    struct Case {
        const char* text;
        bool fragment;
        bool fogged;
    } cases[] = {
        // A vertex section at the very start always gets both variants.
        {"//!!GLSLvs1.5\nplain\n//end !!GLSLvs1.5", false, true},
        {"\n//!!GLSLvs1.5\nplain\n//end !!GLSLvs1.5", false, false},
        {"\n//!!GLSLvs1.5\nuniform_foginfo\n//end !!GLSLvs1.5", false, true},
        {"\n//!!GLSLvs1.5\n#ifdef DOFOG\n//end !!GLSLvs1.5", false, true},
        // Searched from the section's start to the end of the text, not before it.
        {"DOFOG uniform_foginfo\n//!!GLSLvs1.5\nplain\n//end !!GLSLvs1.5", false, false},
        {"\n//!!GLSLvs1.5\nplain\n//end !!GLSLvs1.5\nDOFOG", false, true},
        {"//!!GLSLfs1.5\nplain\n//end !!GLSLfs1.5", true, false},
        {"//!!GLSLfs1.5\nuniform_fogcolor\n//end !!GLSLfs1.5", true, true},
        {"//!!GLSLfs1.5\nuniform_foginfo\n//end !!GLSLfs1.5", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GLSLSection s = FindGLSLSection(c.text, std::strlen(c.text), c.fragment);
        // The fog check works from the section's start, so a row whose section is not found must
        // stop here.
        ASSERT_TRUE(s.found);
        EXPECT_EQ(GLSLNeedsFogVariant(c.text, std::strlen(c.text), s, c.fragment), c.fogged);
    }
}

TEST(GLSLSource, PreamblesVaryingsAndTextureModes)
{
    // A plain vertex preamble here, a fogged fragment one below. rfind with position 0 matches
    // only at the beginning, so these checks fix the order of the first lines as well as their
    // presence.
    const std::string vs = GLSLPreamble(false, false);
    EXPECT_EQ(vs.rfind("#define OPENGLES\n#define VERTEX_SHADER\n", 0), 0u);
    EXPECT_EQ(vs.find("DOFOG"), std::string::npos);
    // Without fog the macros still exist but do nothing: AddFog_nospec returns its argument and
    // varying_fog_nospec expands to nothing, so one shader text serves both variants.
    EXPECT_NE(vs.find("#define AddFog_nospec(c) (c)\n"), std::string::npos);
    EXPECT_NE(vs.find("#define varying_fog_nospec\n"), std::string::npos);
    const std::string fs = GLSLPreamble(true, true);
    EXPECT_EQ(fs.rfind("precision highp float;\n#define OPENGLES\n#define FRAGMENT_SHADER\n#define DOFOG\n", 0), 0u);
    EXPECT_NE(fs.find("#define uniform_fogcolor uniform lowp vec4 FogColor;\n"), std::string::npos);
    EXPECT_NE(fs.find("#define AddFog_spec(c) mix(FogColor.rgb, (c), varying_specularcolor.a)\n"), std::string::npos);
    // The fogged variant takes varying_fog_nospec from its varying lines.
    EXPECT_EQ(fs.find("varying_fog_nospec"), std::string::npos);

    // The first argument selects "in", the third the older "varying", and neither gives "out". The
    // second, fog, widens the specular colour to vec4, whose alpha is the mix factor AddFog_spec
    // reads, and adds varying_fog for shaders without specular.
    EXPECT_EQ(GLSLVaryings(false, false, true), "#define varying_fog_spec varying lowp vec3 varying_specularcolor;\n");
    EXPECT_EQ(GLSLVaryings(true, false, false), "#define varying_fog_spec in lowp vec3 varying_specularcolor;\n");
    EXPECT_EQ(GLSLVaryings(false, true, false),
              "#define varying_fog_spec out lowp vec4 varying_specularcolor;\n"
              "#define varying_fog_nospec out lowp float varying_fog;\n");
    // The define must be the first line when separate alpha is on and must be absent when it is
    // off, since a shader can test for it with #ifdef.
    EXPECT_EQ(GLSLTextureModeLines(true).rfind("#define USE_SEPARATE_ALPHA_TEXTURE\n", 0), 0u);
    EXPECT_EQ(GLSLTextureModeLines(false).find("USE_SEPARATE_ALPHA_TEXTURE"), std::string::npos);
}
