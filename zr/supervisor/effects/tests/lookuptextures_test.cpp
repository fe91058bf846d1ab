// The fragment programs' lookup textures: their texels by the formulas, and the caches over
// a renderer that makes fake textures.
#include "zr/supervisor/effects/lookuptextures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "zr/display/gimage.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {
// Address of a texel in rows of four bytes per texel. The cube test uses it on a GIMAGE_888 image
// as well, so that format also takes four bytes here.
const uint8_t* Px(const GImage& img, int x, int y) { return static_cast<const uint8_t*>(img.ptr) + (size_t(y) * img.width + x) * 4; }
}  // namespace

TEST(LookupTextures, SpecularTexels)
{
    // The value is 255 * (texel / 256) ^ exponent, cut to an integer: exponent 2 at texel 128
    // gives 255 * 0.25 = 63.75, so 63. Exponents of 0 and below give 0, although a power of 0
    // would be 1.
    struct Case {
        int exponent, texel, value;
    } cases[] = {{37, 128, 0}, {37, 255, int(255 * std::pow(255 / 256.0, 37))}, {2, 128, 63},
                 {1, 200, 199}, {0, 255, 0}, {-3, 100, 0}};
    for (const Case& c : cases) {
        GImage one;
        BuildSpecularImage1D(c.exponent, one);
        ASSERT_EQ(one.format, GIMAGE_8888);
        ASSERT_EQ(one.width, 256);
        ASSERT_EQ(one.height, 1);
        // The one-dimensional image repeats the value in all four bytes of the texel.
        for (int b = 0; b < 4; b++)
            EXPECT_EQ(Px(one, c.texel, 0)[b], c.value) << c.exponent << " texel " << c.texel;
        GImage two;
        BuildSpecularImage2D(c.exponent, two);
        ASSERT_EQ(two.height, 256);
        // In two dimensions the row selects the specular value, kept in byte 3, while bytes 0 and
        // 2 hold a ramp along the columns: 255 * 77 / 256 gives 76.
        EXPECT_EQ(Px(two, 77, c.texel)[3], c.value) << c.exponent;
        EXPECT_EQ(Px(two, 77, c.texel)[0], 255 * 77 / 256);
        EXPECT_EQ(Px(two, 255, c.texel)[2], 254);
    }
}

TEST(LookupTextures, CubeTexelsByTheFormula)
{
    const int n = 256;
    GImage img;
    BuildNormalizationCubeImage(n, img);
    ASSERT_EQ(img.format, GIMAGE_888);
    ASSERT_EQ(img.width, n);
    ASSERT_EQ(img.height, 6 * n);
    for (int face = 0; face < 6; face++)
        for (int r : {0, 31, 128, 200, 255})
            for (int c : {0, 17, 127, 255}) {
                // Maps column and row to -1..1 with both ends included: column 0 gives -1 and
                // column 255 gives 1, hence the division by n - 1.
                const double s = -1 + 2.0 * c / (n - 1), t = -1 + 2.0 * r / (n - 1);
                // Unnormalised directions of the six faces in the order +x, -x, +y, -y, +z, -z.
                const double dirs[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
                const double* d = dirs[face];
                const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // The faces are stacked in one tall image, so face 2 starts at row 512.
                const uint8_t* px = Px(img, c, face * n + r);
                // bytes z, y, x as 127c + 127 (the stepped sums may round one step apart)
                for (int b = 0; b < 3; b++)
                    EXPECT_NEAR(px[b], int(127 * d[2 - b] / len + 127), 1) << face << " " << r << " " << c;
            }
    // the +X face's centre points along x
    EXPECT_EQ(Px(img, 0, 0)[2], int(127 + 127 / std::sqrt(3.0)));
}

namespace {
// Provides a supervisor with a renderer that keeps a list of the textures it made, and a work
// directory and log that exist before the supervisor does.
class LookupCaches : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        m_gl = InstallResourceRenderer(*m_sup);
        ASSERT_NE(m_gl, nullptr);
    }
    // Runs before the members are destroyed, so the cached textures go while the supervisor and
    // its renderer still exist.
    void TearDown() override { DestroySpecularLookupCaches(); }
    TempWorkDir m_dir;
    CaptureLog m_log{0};
    std::unique_ptr<ZRSupervisor> m_sup;
    ResourceRenderer* m_gl = nullptr;
};
}  // namespace

TEST_F(LookupCaches, MadeOncePerExponentAndRebuiltInTheirRecord)
{
    EXPECT_EQ(GetSpecularLookup1D(37, m_gl), nullptr);  // no caches yet
    CreateSpecularLookupCaches();
    ZRTexture* a = GetSpecularLookup1D(37, m_gl);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_flags, 0xe8000090u);
    EXPECT_EQ(a->m_width, 256);
    EXPECT_EQ(GetSpecularLookup1D(37, m_gl), a);
    ZRTexture* b = GetSpecularLookup2D(37, m_gl);
    ASSERT_NE(b, nullptr);
    // The one- and two-dimensional textures of an exponent are cached separately.
    EXPECT_NE(a, b);
    EXPECT_EQ(b->m_height, 256);
    const size_t made = m_gl->textures.size();

    // the renderer lost the driver texture: rebuilt into the same record
    a->m_texture = nullptr;
    // The record keeps its address, so pointers handed out earlier remain usable after the
    // rebuild. Exactly one more driver texture is made for it.
    EXPECT_EQ(GetSpecularLookup1D(37, m_gl), a);
    EXPECT_NE(a->m_texture, nullptr);
    EXPECT_EQ(m_gl->textures.size(), made + 1);

    // a texture that cannot be made: null, nothing cached
    m_gl->refuseTextures = true;
    EXPECT_EQ(GetSpecularLookup1D(5, m_gl), nullptr);
    m_gl->refuseTextures = false;
    // The same exponent works once textures can be made again, which shows that the earlier
    // failure was not remembered.
    ZRTexture* five = GetSpecularLookup1D(5, m_gl);
    EXPECT_NE(five, nullptr);

    DestroySpecularLookupCaches();
    // After the caches are destroyed a lookup gives null again, as it did before they were
    // created.
    EXPECT_EQ(GetSpecularLookup1D(37, m_gl), nullptr);
}

TEST_F(LookupCaches, OneCubeMapForTheRun)
{
    ZRTexture* c = GetNormalizationCubeMap(256, 256);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_flags, 0xe8000014u);
    // The second request returns the same record and makes no new texture, so the last one in the
    // renderer's list is still the cube map.
    EXPECT_EQ(GetNormalizationCubeMap(256, 256), c);
    const MadeTexture& made = m_gl->textures.back();
    EXPECT_EQ(made.format, GIMAGE_888);
    EXPECT_EQ(made.height, 6 * 256);
}
