#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

#include "backgrounds/levelgfx.h"
#include "backgrounds/skyobjects.h"
#include "zr/archive/media.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

std::vector<float> Positions(const StarField& f)
{
    return std::vector<float>(f.positions, f.positions + size_t(f.starCount) * 12);
}

float Distance(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

TEST(StarFieldTest, SameSeedSameStarsAndQuadsOnTheSphere)
{
    StarField a(nullptr, 9000, 7, 15000), b(nullptr, 9000, 7, 15000), c(nullptr, 9000, 8, 15000);
    a.Build(nullptr);
    b.Build(nullptr);
    c.Build(nullptr);
    ASSERT_TRUE(a.built);
    EXPECT_EQ(Positions(a), Positions(b));
    EXPECT_NE(Positions(a), Positions(c));
    // Rebuilt after a release (unposted, then posted again): the same stars.
    const std::vector<float> first = Positions(a);
    a.ReleaseMesh();
    EXPECT_FALSE(a.built);
    EXPECT_EQ(a.positions, nullptr);
    a.Build(nullptr);
    EXPECT_EQ(Positions(a), first);
    // Every quad's centre lies on the sphere, its corners form a square around it; the
    // indices address the star's own four vertices.
    for (int k = 0; k < a.starCount; k += 997) {
        const float* v = a.positions + 12 * k;
        float centre[3];
        for (int i = 0; i < 3; ++i)
            centre[i] = (v[i] + v[6 + i]) / 2;
        EXPECT_NEAR(std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]), 15000, 1.0f);
        EXPECT_NEAR(Distance(v, v + 3), Distance(v + 3, v + 6), 1e-2f);
        EXPECT_EQ(a.indices[6 * k + 5], 4 * k + 3);
    }
    ASSERT_NE(a.primitive, nullptr);
    EXPECT_EQ(a.primitive->numitems, 36000);
    EXPECT_EQ(a.primitive->data.trianglearray.numindices, 54000);
}

TEST(StarFieldTest, SizeAndBrightnessRule)
{
    struct Case {
        float s, size, brightness;
    };
    for (const Case& c : {Case{0.1f, 0.6f, 0.5f}, Case{0.3f, 0.9f, 1.0f}, Case{0.2f, 0.6f, 1.0f}, Case{1.4f, 4.2f, 1.0f}}) {
        float size, b;
        StarSizeAndBrightness(c.s, &size, &b);
        EXPECT_FLOAT_EQ(size, c.size) << c.s;
        EXPECT_FLOAT_EQ(b, c.brightness) << c.s;
    }
}

TEST(StarFieldTest, StarFileGivesHalfQuadOfTheRadiusAndReferenceAxis)
{
    // Magnitude 1: s = 1, size 3, half-quad 3 x 255 x 0.5 = 382.5 at radius 15000. The first
    // star points up (reference axis x), the second along z.
    const char stars[] = "0 0 1 0 15000 0\n0 0 1 0 0 15000\n";
    InsertMediaFile("stars/test.txt", stars, sizeof(stars) - 1);
    StarField f("stars/test.txt", 3, 1, 15000);
    f.Build(f.fileName);
    const float* v = f.positions;
    // Up: t1 = x × n = (0, 0, -1)... corner 0 = p - h t1 - h t2, all in the plane y = 15000.
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(v[3 * c + 1], 15000);
    EXPECT_NEAR(Distance(v, v + 3), 2 * 382.5f, 1e-2f);
    EXPECT_FLOAT_EQ(std::fabs(v[0]), 382.5f);
    EXPECT_FLOAT_EQ(std::fabs(v[2]), 382.5f);
    const float* w = f.positions + 12;
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(w[3 * c + 2], 15000);
    EXPECT_FLOAT_EQ(f.colors[3], 1);
    EXPECT_FLOAT_EQ(f.texcoords[1], 1);  // corner 0 (0, 1)
    // The third star is past the file's end: dropped (a zero-sized quad).
    const float* z = f.positions + 24;
    EXPECT_FLOAT_EQ(Distance(z, z + 6), 0);
    RemoveMediaFile("stars/test.txt");
}

TEST(StarFieldTest, CountIsClampedToTheSixteenBitIndices)
{
    StarField big(nullptr, 40000, 1, 15000), negative(nullptr, -5, 1, 15000);
    EXPECT_EQ(big.starCount, StarField::kMaxStars);
    EXPECT_EQ(negative.starCount, 0);
    big.Build(nullptr);
    // The last star's indices still address its own vertices.
    const int k = StarField::kMaxStars - 1;
    EXPECT_EQ(big.indices[6 * k + 2], uint16_t(4 * k + 2));
    negative.Build(nullptr);
    EXPECT_TRUE(negative.built);
}

TEST(SkyBoxTest, FacesBlendAndTextureCoordinates)
{
    // No renderer: a V-flip check flips (the name holds no "OpenGL 4"); without one it does
    // not.
    SkyBox plain(nullptr, 2, 0, 50), flipped(nullptr, 0, 1, 50);
    EXPECT_EQ(plain.listName, nullptr);
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(plain.faces[f]->material->flags, 23u);
        EXPECT_EQ(flipped.faces[f]->material->flags, 12u);
        EXPECT_FLOAT_EQ(plain.faces[f]->texcoords[1], 0);  // corner 0 (0, 0)
        EXPECT_FLOAT_EQ(plain.faces[f]->texcoords[5], 1);  // corner 2 (0, 1)
        EXPECT_FLOAT_EQ(flipped.faces[f]->texcoords[1], 1);
        EXPECT_FLOAT_EQ(flipped.faces[f]->texcoords[5], 0);
    }
    // The faces entered 5 down to 0; face 3 (+X) lies at x = +50, face 5 (-X) at x = -50.
    ASSERT_EQ(plain.mesh->m_opaque.size() + plain.mesh->m_translucent.size(), 6u);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(plain.faces[3]->positions[3 * c], 50);
        EXPECT_FLOAT_EQ(plain.faces[5]->positions[3 * c], -50);
        EXPECT_FLOAT_EQ(plain.faces[0]->positions[3 * c + 1], 50);
    }
    plain.SetSize(7);
    EXPECT_FLOAT_EQ(plain.faces[1]->positions[1], -7);
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    plain.SetColor(colour);
    EXPECT_FLOAT_EQ(plain.faces[4]->material->diffuse.a, 0.4f);
    const uint32_t flags[] = {12, 53, 23, 8213};
    for (int blend : {0, 1, 2, 3})
        EXPECT_EQ(SkyBoxBlendFlags(blend), flags[blend]);
    EXPECT_EQ(SkyBoxBlendFlags(9), 12u);
}

TEST(SkyBoxTest, TextureListNames)
{
    SkyBox box("ListA", 0, 0, 10);
    EXPECT_STREQ(box.listName, "ListA");
    char* kept = box.listName;
    box.SetTextureList("ListA");  // the same name: nothing changes
    EXPECT_EQ(box.listName, kept);
    box.SetTextureList(nullptr);
    EXPECT_EQ(box.listName, nullptr);
    box.SetTextureList("ListB");
    EXPECT_STREQ(box.listName, "ListB");
}

TEST(LevelGfxTest, PlanetTexturesShareAcrossLowEightBits)
{
    struct Case {
        uint32_t previous, id;
        bool share;
    };
    for (const Case& c : {Case{5, 300, false}, Case{256, 257, false}, Case{5, 200, true}, Case{257, 300, true},
                          Case{0, 1, false}, Case{0, 5, false}, Case{1, 256, true}}) {
        EXPECT_EQ(BackgroundIdsShareTextures(c.previous, c.id), c.share) << c.previous << " -> " << c.id;
    }
}

TEST(LevelGfxTest, FlushEmptiesThePlanetTextureCache)
{
    ZRTexture t;
    PlanetTextureCache.insert(&t);
    FlushPlanetTextureCache();
    EXPECT_TRUE(PlanetTextureCache.empty());
}

#include <memory>

#include "zr/display/gimage.h"
#include "zr/fx/fxinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"

namespace {

// A renderer that keeps the alpha bytes of every texture image it is handed.
class AlphaCaptureRenderer : public ResourceRenderer {
public:
    ZRGLTexture* NewTexture(GImage* image, int flags) override
    {
        if (image && image->ptr && image->format == GIMAGE_8888) {
            const auto* p = static_cast<const uint8_t*>(image->ptr);
            std::vector<int> alpha;
            for (int i = 0; i < image->width * image->height; ++i)
                alpha.push_back(p[4 * i + 3]);
            alphas.push_back(alpha);
        }
        return ResourceRenderer::NewTexture(image, flags);
    }
    std::vector<std::vector<int>> alphas;
};

void* InstantiateAlphaRenderer(void*) { return static_cast<ZRGL*>(new AlphaCaptureRenderer); }
void DestroyAlphaRenderer(void* driver) { delete static_cast<ZRGL*>(driver); }
DriverInfo g_alphaDriverInfo = {"Alpha ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                InstantiateAlphaRenderer, DestroyAlphaRenderer, nullptr};

// A 2 x 2 uncompressed 24-bit TGA, top row first, pixels given as R, G, B.
std::vector<char> Tga24(const int rgb[4][3])
{
    std::vector<char> f(18, 0);
    f[2] = 2;
    f[12] = 2;
    f[14] = 2;
    f[16] = 24;
    f[17] = 0x20;
    for (int i = 0; i < 4; ++i) {
        f.push_back(char(rgb[i][2]));
        f.push_back(char(rgb[i][1]));
        f.push_back(char(rgb[i][0]));
    }
    return f;
}

}  // namespace

TEST(SkyBoxTest, AlphaFacesFromTwentyFourBitImages)
{
    ZRSupervisor sup(nullptr, nullptr);
    static DriverInfo* records[] = {&g_alphaDriverInfo, nullptr};
    sup.RegisterDrivers(records, nullptr);
    ASSERT_TRUE(sup.SetVideoDriver(&g_alphaDriverInfo));
    auto* renderer = static_cast<AlphaCaptureRenderer*>(sup.GetDirectVideoDriver());
    const int colour[4][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    const int alpha[4][3] = {{0, 0, 0}, {255, 255, 255}, {30, 60, 90}, {1, 2, 4}};
    const std::vector<char> c = Tga24(colour), a = Tga24(alpha);
    InsertMediaFile("sky/c.tga", c.data(), c.size());
    InsertMediaFile("sky/a.tga", a.data(), a.size());
    FXInfoDatabase db;
    FXInfoDatabase* saved = g_fxInfoDatabase;
    g_fxInfoDatabase = &db;
    db.AddDefinition("TextureList", "AlphaSky", nullptr, nullptr);
    for (int i = 0; i < 6; ++i)
        db.AddDefinition("TextureList", "AlphaSky", nullptr, "sky/c.tga sky/a.tga");
    {
        SkyBox box("AlphaSky", 2, 0, 10);
        ASSERT_EQ(renderer->alphas.size(), 6u);
        // (R + G + B) / 3 of the alpha image, pixel by pixel: 0, 255, 60, 2.
        EXPECT_EQ(renderer->alphas[5], (std::vector<int>{0, 255, 60, 2}));
        for (ZRPrimitive* f : box.faces)
            EXPECT_NE(f->material->textures[0], nullptr);
    }
    g_fxInfoDatabase = saved;
    RemoveMediaFile("sky/c.tga");
    RemoveMediaFile("sky/a.tga");
}

namespace {

// A renderer under a name of the test's choice (set before the supervisor makes it).
const char* g_namedRendererName = "";
class NamedRenderer : public ResourceRenderer {
public:
    ZRGLDispInfo* GetDispInfo() override
    {
        ZRGLDispInfo* base = ResourceRenderer::GetDispInfo();
        if (base)
            info = *base;
        info.name = g_namedRendererName;
        return &info;
    }
    ZRGLDispInfo info{nullptr, nullptr, nullptr, nullptr, 0};
};
void* InstantiateNamedRenderer(void*) { return static_cast<ZRGL*>(new NamedRenderer); }
DriverInfo g_namedDriverInfo = {"Named ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                InstantiateNamedRenderer, DestroyResourceRenderer, nullptr};

}  // namespace

// The V-flip check by renderer: both OpenGL renderers keep V (the image's top row at the top
// of each face), any other renderer flips it.
TEST(SkyBoxTest, VFlipByRendererName)
{
    struct Case {
        const char* name;
        float corner0V;
    } cases[] = {
        {"OpenGL 4 ZRGL driver", 0},
        {"OpenGL Reference ZRGL driver", 0},
        {"Other ZRGL driver", 1},
    };
    for (const Case& c : cases) {
        g_namedRendererName = c.name;
        ZRSupervisor sup(nullptr, nullptr);
        static DriverInfo* records[] = {&g_namedDriverInfo, nullptr};
        sup.RegisterDrivers(records, nullptr);
        ASSERT_TRUE(sup.SetVideoDriver(&g_namedDriverInfo));
        SkyBox box(nullptr, 0, 1, 50);
        EXPECT_FLOAT_EQ(box.faces[0]->texcoords[1], c.corner0V) << c.name;
        EXPECT_FLOAT_EQ(box.faces[0]->texcoords[5], 1 - c.corner0V) << c.name;
    }
}

TEST(PlanetRingTest, FlatRingInTheHorizontalPlaneBetweenItsRadii)
{
    const float colour[3] = {1, 1, 1};
    const int segments = 16;
    // Without a supervisor the ring's material is its own (the supervisor keeps them otherwise):
    // it goes after the ring.
    ZRMaterial* material = nullptr;
    {
        PlanetRing ring("textures/noring.dds", colour, segments, 5200, 3600);
        ASSERT_NE(ring.primitive, nullptr);
        material = ring.primitive->material;
        // Both sides of the open cone: four vertices a segment step.
        ASSERT_EQ(ring.primitive->numitems, 4 * (segments + 1));
        ASSERT_GT(ring.primitive->data.trianglearray.numindices, 0);
        for (int i = 0; i < ring.primitive->numitems; ++i) {
            const float* p = ring.primitive->positions + 3 * i;
            const float v = ring.primitive->texcoords[2 * i + 1];
            EXPECT_FLOAT_EQ(p[1], 0.0f) << i;
            // The outer edge carries texture row 0, the inner row 1.
            EXPECT_NEAR(std::hypot(p[0], p[2]), v == 0 ? 5200.0f : 3600.0f, 0.05f) << i;
        }
    }
    delete material;
}
