// Choosing a built-in material program, the fragment texts' prefix and form, the packed
// vertex colours, the screen-space scaler and the axis rotation.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/glcore4/materials.h"

namespace {

// Texture slots of a material: absent, set but not loaded, or loaded.
enum Slot { kNone, kSet, kLoaded };

// One material and primitive with the textures they point to. The material keeps raw pointers into
// this same object, so a fixture must be built in place and not copied, and must outlive the call
// under test.
struct Fixture {
    ZRGLTexture drvtex[4], alpha;
    ZRTexture tex[4];
    ZRMaterial mat;
    ZRPrimitive prim{};

    Fixture(Slot t, Slot b, Slot e, Slot i, uint32_t flags = 0)
    {
        // Slot order in the material: base texture 0, bump 1, environment 2, illumination 3.
        const Slot s[4] = {t, b, e, i};
        for (int k = 0; k < 4; k++) {
            // A slot that is set but not loaded has a ZRTexture without a driver texture behind
            // it. That still counts for the base texture but not for the environment or
            // illumination map, as the table below shows.
            if (s[k] == kLoaded)
                tex[k].m_texture = &drvtex[k];
            mat.textures[k] = s[k] == kNone ? nullptr : &tex[k];
        }
        mat.flags = flags;
        // Grey diffuse and a nonzero specular power keep the unlit cases off the simple program
        // 21; the second test changes both to reach it.
        mat.diffuse = gcolor(0.5f, 0.5f, 0.5f, 1.0f);
        mat.specularpower = 8;
        prim.type = ZRPRIM_TRISTRIP;
        prim.numitems = 3;
    }
};

// Used only as a non-null pointer that marks a primitive as having normals; the values stay zero.
float gNormals[9];

}  // namespace

TEST(GL4MaterialChoice, TableOfCases)
{
    // Unlit programs follow the lit ones in the same order, so an unlit result is n plus the lit
    // index.
    const int n = kGL4MatPrograms;
    // The plain indices add up by map: 1 for texture, 2 for bump, 4 for environment, 8 for
    // illumination. Texture, bump and environment give 7, and all four give 15. The flags pick
    // from 16 up instead: 0x200 gives 16, or 20 with illumination, and 0x1000 gives 18 or 19. An
    // override of -1 means none, and one of n or more is ignored.
    struct Case {
        const char* what;
        Slot t, b, e, i;
        uint32_t flags;
        bool bump, illum, env;
        uint8_t type, pflags;
        bool normals;
        unsigned fvf;
        int override_;
        int expected;
    } cases[] = {
        {"texture, lit strip", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 5, 0, true, 0, -1, 1},
        {"texture set but not loaded still counts", kSet, kNone, kNone, kNone, 0, 1, 1, 1, 5, 0, true, 0, -1, 1},
        {"nothing", kNone, kNone, kNone, kNone, 0, 1, 1, 1, 5, 0, true, 0, -1, 0},
        {"normals from the buffer format", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 6, 0, false, ZRGL_FVF_NORMAL, -1, 1},
        {"fan without normals: unlit", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 4, 0, false, 0, -1, n + 1},
        {"lines are never lit", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 3, 0, true, 0, -1, n + 1},
        {"0x200 with illumination", kLoaded, kNone, kNone, kLoaded, 0x200, 1, 1, 1, 5, 0, true, 0, -1, 20},
        {"0x200, illumination off", kLoaded, kNone, kNone, kLoaded, 0x200, 1, 0, 1, 5, 0, true, 0, -1, 16},
        {"0x200, map not loaded", kLoaded, kNone, kNone, kSet, 0x200, 1, 1, 1, 5, 0, true, 0, -1, 16},
        {"0x1000 with illumination", kLoaded, kNone, kNone, kLoaded, 0x1000, 1, 1, 1, 5, 0, true, 0, -1, 19},
        {"0x1000 without", kLoaded, kNone, kNone, kNone, 0x1000, 1, 1, 1, 5, 0, true, 0, -1, 18},
        {"bump only", kLoaded, kLoaded, kNone, kNone, 0, 1, 1, 1, 5, 0, true, 0, -1, 3},
        {"bump off", kLoaded, kLoaded, kNone, kNone, 0, 0, 1, 1, 5, 0, true, 0, -1, 1},
        {"env and bump", kLoaded, kLoaded, kLoaded, kNone, 0, 1, 1, 1, 5, 0, true, 0, -1, 7},
        {"env off: neither env nor bump", kLoaded, kLoaded, kLoaded, kNone, 0, 1, 1, 0, 5, 0, true, 0, -1, 1},
        {"env map not loaded: no bump", kLoaded, kLoaded, kSet, kNone, 0, 1, 1, 1, 5, 0, true, 0, -1, 1},
        {"everything", kLoaded, kLoaded, kLoaded, kLoaded, 0, 1, 1, 1, 5, 0, true, 0, -1, 15},
        {"illum only, untextured", kNone, kNone, kNone, kLoaded, 0, 1, 1, 1, 5, 0, true, 0, -1, 8},
        {"two UV sets", kLoaded, kNone, kSet, kNone, 0, 1, 1, 1, 6, 0x20, true, 0, -1, 17},
        {"two UV sets need type 6", kLoaded, kNone, kSet, kNone, 0, 1, 1, 1, 7, 0x20, true, 0, -1, 1},
        {"two UV sets not with 0x1000", kLoaded, kNone, kSet, kNone, 0x1000, 1, 1, 1, 6, 0x20, true, 0, -1, 18},
        {"override 5", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 5, 0, true, 0, 5, 5},
        {"override 5 unlit", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 4, 0, false, 0, 5, n + 5},
        {"override 44 ignored", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 5, 0, true, 0, 44, 1},
        {"override n ignored", kLoaded, kNone, kNone, kNone, 0, 1, 1, 1, 5, 0, true, 0, n, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each row keeps flags, normals and textures from leaking into the
        // next one.
        Fixture f(c.t, c.b, c.e, c.i, c.flags);
        f.prim.type = c.type;
        f.prim.flags = c.pflags;
        f.prim.normals = c.normals ? gNormals : nullptr;
        GL4ChoiceState s;
        s.bump = c.bump;
        s.illum = c.illum;
        s.env = c.env;
        // Normals count when the primitive points to them or when the vertex buffer format has
        // ZRGL_FVF_NORMAL, so either one can make a primitive lit.
        s.vbfvf = c.fvf;
        s.overrideshader = c.override_;
        EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), c.expected);
    }
}

TEST(GL4MaterialChoice, SimpleUnlitTextureAndSeparateAlpha)
{
    Fixture f(kLoaded, kNone, kNone, kNone);
    // The primitive starts without normals, so a fan is unlit and the index is offset by the
    // program count.
    f.prim.type = ZRPRIM_TRIFAN;
    GL4ChoiceState s;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), kGL4MatPrograms + 1);
    f.mat.specularpower = 0;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), kGL4MatPrograms + 1);  // diffuse not white
    f.mat.diffuse = gcolor(1, 1, 1, 1);
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), kGL4MatPrograms + 21);
    f.prim.normals = gNormals;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), 1);  // lit: no simple variant

    // The separate alpha program: ETC1 mode, blending on and a companion alpha texture.
    s.etc1 = true;
    // The unlit offset follows this count, not a fixed number: with the larger ETC1 set the unlit
    // form of 22 is kGL4MatProgramsETC1 + 22.
    s.count = kGL4MatProgramsETC1;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), 1);
    // The three conditions are met one at a time: with the mode alone, and then with the blend bit
    // 0x0001 added, the choice stays at 1. The companion alpha texture completes them and gives
    // 22.
    s.statebits = 0x0001;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), 1);
    f.drvtex[0].alphatex = &f.alpha;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), 22);
    f.prim.normals = nullptr;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), kGL4MatProgramsETC1 + 22);
    // With the mode off but the count unchanged, the choice falls back to the simple program 21,
    // still offset by the ETC1 count.
    s.etc1 = false;
    EXPECT_EQ(GL4ChooseProgramIndex(&f.mat, &f.prim, s), kGL4MatProgramsETC1 + 21);
}

TEST(GL4MaterialTexts, PrefixSpecularAndFog)
{
    // Runs over the ETC1 count so that the separate alpha program 22 is covered too.
    for (int i = 0; i < kGL4MatProgramsETC1; i++) {
        SCOPED_TRACE(GL4MatProgramName(i));
        for (bool fog : {false, true}) {
            const std::string t = GL4MatFragmentText(i, fog);
            // compare takes 73 characters of the text against the whole prefix string, so this
            // also requires the prefix to be exactly 73 characters long.
            ASSERT_EQ(t.compare(0, 73, kGL4MatFragmentPrefix), 0);
            EXPECT_EQ(t.find("FogColor") != std::string::npos, fog);
            // Without fog, programs 0, 1 and 22 add S whole; all but 21 add the specular.
            const bool whole = !fog && (i == 0 || i == 1 || i == 22);
            // Adding S whole also changes alpha, while S.rgb leaves alpha alone. Program 21 has
            // neither form, in keeping with its being chosen only when the specular power is 0.
            EXPECT_EQ(t.find(") + S;") != std::string::npos, whole);
            EXPECT_EQ(t.find("S.rgb") != std::string::npos, !whole && i != 21);
        }
    }
    // An index past the last program gives an empty text rather than a failure.
    EXPECT_EQ(GL4MatFragmentText(23, false), "");
    EXPECT_NE(GL4MatVertexText(false, true).find("foginfo"), std::string::npos);
    EXPECT_EQ(GL4MatVertexText(false, false).find("positionV"), std::string::npos);
    EXPECT_EQ(GL4MatVertexText(true, false).rfind("#version 100", 0), 0u);
}

TEST(GL4PrimitiveMath, PackedColoursTruncate)
{
    const float c[4] = {1.0f, 0.999f, 0.5f, 0.0f};
    // Red goes into the lowest byte and alpha into the highest. Rounding instead of truncating
    // would give 255 for 0.999 and 128 for 0.5.
    const uint32_t p = GL4PackColor(c);
    EXPECT_EQ(p & 0xff, 255u);
    EXPECT_EQ((p >> 8) & 0xff, 254u);   // 254.745 truncated
    EXPECT_EQ((p >> 16) & 0xff, 127u);  // 127.5 truncated
    EXPECT_EQ(p >> 24, 0u);
}

TEST(GL4PrimitiveMath, ScreenScaler)
{
    float s[4];
    // Read as scale and offset, y * -2/600 + 1 takes pixel row 0 to the top edge at +1 and row 600
    // to -1. The flag passed as true below flips both signs, so row 0 lands on -1.
    GL4ScreenScaler(ZRPRIM_SCREENPIXELS, 800, 600, false, s);
    EXPECT_FLOAT_EQ(s[0], 2.0f / 800);
    EXPECT_FLOAT_EQ(s[1], -2.0f / 600);
    EXPECT_EQ(s[3], 1.0f);
    GL4ScreenScaler(ZRPRIM_SCREENUNITS | ZRPRIM_SCREENPIXELS, 800, 600, true, s);
    EXPECT_FLOAT_EQ(s[0], 2.0f / 800);  // pixels win
    EXPECT_FLOAT_EQ(s[1], 2.0f / 600);
    EXPECT_EQ(s[3], -1.0f);
    // Screen units run from 0 to 1 across the screen, so the scale is 2 whatever the size in
    // pixels.
    GL4ScreenScaler(ZRPRIM_SCREENUNITS, 800, 600, false, s);
    EXPECT_EQ(s[0], 2.0f);
    EXPECT_EQ(s[1], -2.0f);
}

TEST(GL4PrimitiveMath, RotationIsTheTextbookOne)
{
    // Angles are in radians. Each axis has unit length, (0.6, 0, 0.8) included, so the comparison
    // does not depend on the normalising that glm::rotate does.
    struct {
        float angle;
        glm::vec3 axis;
    } cases[] = {{0.7f, {0, 0, 1}}, {-1.3f, {1, 0, 0}}, {2.0f, {0, 1, 0}}, {0.4f, {0.6f, 0.0f, 0.8f}}};
    for (const auto& c : cases) {
        zrmatrix m;
        RotateAngleMatrix(m, gvector(c.axis.x, c.axis.y, c.axis.z), c.angle);
        const glm::mat4 g = glm::rotate(glm::mat4(1), c.angle, c.axis);
        // The swapped indices matter here: the transpose of a rotation is the rotation by the
        // opposite angle. For 0.7 about z, m[1][0] is +sin 0.7, about 0.644, and m[0][1] is its
        // negative.
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(m[r][k], g[k][r], 1e-6f) << c.angle << " " << r << "," << k;
    }
}
