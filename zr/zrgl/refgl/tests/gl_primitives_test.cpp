// Primitives read back from the frame: the tfactor combiner and its two-pass fallback,
// vertex colours, screen-space projections, the limits and counters, the material copy and
// the fog of additive materials.
#include "gl_fixture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

class PrimTest : public RefTest {
protected:
    void SetUp() override
    {
        RefTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Open(800, 600));
        Clear();
    }
    void TearDown() override
    {
        image.ptr = nullptr;
        RefTest::TearDown();
    }
    static void Clear()
    {
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // A full-viewport quad in viewport units as two indexed triangles.
    ZRPrimitive Quad(ZRMaterial* m, uint8_t type = 6)
    {
        ZRPrimitive p{};
        p.material = m;
        p.type = type;
        p.flags = 0x80;
        p.numitems = 4;
        p.positions = pos;
        p.texcoords = uv;
        p.data.trianglearray.numindices = 6;
        p.indices = idx;
        return p;
    }
    ZRGLTexture* Solid(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
    {
        texels.assign(16 * 16 * 4, 0);
        for (size_t i = 0; i < texels.size(); i += 4) {
            texels[i] = b;
            texels[i + 1] = g;
            texels[i + 2] = r;
            texels[i + 3] = a;
        }
        image.ptr = texels.data();
        image.format = 5;
        image.width = image.height = 16;
        image.shift = 2;
        return drv->NewTexture(&image, kTexKeepSize);
    }
    static void Pixel(int x, int y, uint8_t* out) { glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out); }
    static GLint Get(GLenum name)
    {
        GLint v = 0;
        glGetIntegerv(name, &v);
        return v;
    }

    float pos[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> texels;
    GImage image;
};

TEST_F(PrimTest, TFactorBlendsTextureAndFactorByTexelAlphaInOnePass)
{
    ZRGLTexture* t = Solid(0, 0, 255, 64);  // (1, 0, 0, 0.25)
    ASSERT_NE(t, nullptr);
    ZRTexture record;
    record.m_texture = t;
    ZRMaterial m;
    m.textures[0] = &record;
    m.diffuse = {1, 1, 1, 1};
    m.objectcolor = {0, 0, 1, 1};
    m.flags = 0x200 | kStateNoDepthTest;
    glDisable(GL_CULL_FACE);
    ASSERT_EQ(drv->SetMaterial(&m), 0);
    ZRPrimitive q = Quad(&m);
    drv->RenderPrimitive(&q, 1);
    uint8_t px[4];
    Pixel(400, 300, px);
    EXPECT_NEAR(px[0], 64, 2);
    EXPECT_NEAR(px[1], 0, 2);
    EXPECT_NEAR(px[2], 191, 2);
    EXPECT_EQ(drv->GetDrawCalls(), 1);
    EXPECT_EQ(drv->GetPolys(), 2);
    EXPECT_EQ(drv->GetVerts(), 4);
    // The same with the colour hack on: two passes, ending at GL_LESS with depth writes.
    drv->optionFlags |= kOptTFactorHack;
    Clear();
    m.flags = 0x200;
    drv->SetMaterial(&m);
    drv->RenderPrimitive(&q, 1);
    EXPECT_EQ(drv->GetDrawCalls(), 3);
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LESS);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    EXPECT_NE(drv->state->stateWord & kStateAlphaBlend, 0u);
    EXPECT_EQ(drv->state->stateWord & kStateNoDepthWrite, 0u);
    // Pass 1 tfactor blue, pass 2 the red texel at alpha 0.25 over it.
    Pixel(400, 300, px);
    EXPECT_NEAR(px[0], 64, 2);
    EXPECT_NEAR(px[2], 191, 2);
}

TEST_F(PrimTest, WithoutTextureUnitsTheTFactorPathTakesTwoPasses)
{
    ZRGLTexture* t = Solid(0, 0, 255, 64);
    ZRTexture record;
    record.m_texture = t;
    ZRMaterial m;
    m.textures[0] = &record;
    m.objectcolor = {0, 0, 1, 1};
    m.diffuse = {1, 1, 1, 1};
    m.flags = 0x200;
    drv->numTextureUnits = 0;
    drv->SetMaterial(&m);
    ZRPrimitive q = Quad(&m);
    drv->RenderPrimitive(&q, 1);
    EXPECT_EQ(drv->GetDrawCalls(), 2);
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LESS);
}

TEST_F(PrimTest, VertexColoursAndPixelSpace)
{
    ZRMaterial m;
    m.flags = kStateNoDepthTest;
    drv->SetMaterial(&m);
    // A fan in pixels over the top-left quarter (y downwards).
    float fan[12] = {0, 0, 0, 400, 0, 0, 400, 300, 0, 0, 300, 0};
    float colours[16] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    ZRPrimitive p{};
    p.material = &m;
    p.type = 4;
    p.flags = 0x40;
    p.numitems = 4;
    p.positions = fan;
    p.colors = colours;
    glDisable(GL_CULL_FACE);
    drv->RenderPrimitive(&p, 1);
    uint8_t px[4];
    Pixel(100, 600 - 100, px);  // inside, near the top
    EXPECT_EQ(px[1], 255);
    Pixel(600, 100, px);  // bottom right: untouched
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(drv->GetPolys(), 2);
    // The projection is restored afterwards.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(Get(GL_PROJECTION_STACK_DEPTH), 1);
}

TEST_F(PrimTest, LimitsAndCounters)
{
    ZRMaterial m;
    drv->SetMaterial(&m);
    ZRPrimitive q = Quad(&m);
    struct Case {
        uint8_t type;
        int numindices, numitems;
        int draws, polys;
    } cases[] = {
        {6, 2, 4, 0, 0},     {6, 65536, 4, 0, 0}, {6, 6, 65536, 0, 0}, {6, 6, 4, 1, 2},
        {7, 9, 4, 1, 3},     {9, 6, 4, 0, 0},     {200, 6, 4, 0, 0},   {5, 0, 2, 0, 0},
        {5, 0, 4, 1, 2},     {3, 0, 4, 1, 0},
    };
    std::vector<uint16_t> many(65536, 0);
    for (const Case& c : cases) {
        drv->BeginScene();
        ZRPrimitive p = q;
        p.type = c.type;
        p.numitems = c.numitems;
        p.data.trianglearray.numindices = c.numindices;
        p.indices = c.numindices > 6 ? many.data() : idx;
        std::vector<float> big;
        if (c.numitems > 4) {
            big.assign(size_t(c.numitems) * 3, 0);
            p.positions = big.data();
            p.texcoords = nullptr;
        }
        drv->RenderPrimitive(&p, 1);
        EXPECT_EQ(drv->GetDrawCalls(), c.draws) << int(c.type) << " " << c.numindices << " " << c.numitems;
        EXPECT_EQ(drv->GetPolys(), c.polys) << int(c.type) << " " << c.numindices;
    }
}

TEST_F(PrimTest, TheMaterialIsCopiedAtSetMaterial)
{
    ZRGLTexture* t = Solid(255, 0, 0, 255);  // blue
    ZRTexture record;
    record.m_texture = t;
    auto* m = new ZRMaterial;
    m->textures[0] = &record;
    m->diffuse = {1, 1, 1, 1};
    m->flags = kStateNoDepthTest;
    drv->SetMaterial(m);
    std::memset(static_cast<void*>(m), 0xEE, sizeof *m);  // the host reuses the record
    delete m;
    glDisable(GL_CULL_FACE);
    ZRPrimitive q = Quad(nullptr);
    drv->RenderPrimitive(&q, 1);
    uint8_t px[4];
    Pixel(400, 300, px);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[0], 0);
}

TEST_F(PrimTest, AdditiveMaterialsFogTowardsBlack)
{
    drv->FogColor(gcolor{0.5f, 0.25f, 1, 1});
    drv->FogEnable(1);
    ZRMaterial add;
    add.flags = kStateAdditive | kStateBlend;
    ZRMaterial plain;
    ZRPrimitive q = Quad(&add);
    float fog[4];
    drv->SetMaterial(&add);
    drv->RenderPrimitive(&q, 1);
    glGetFloatv(GL_FOG_COLOR, fog);
    EXPECT_EQ(fog[0] + fog[1] + fog[2], 0.0f);
    drv->SetMaterial(&plain);
    drv->RenderPrimitive(&q, 1);
    glGetFloatv(GL_FOG_COLOR, fog);
    EXPECT_FLOAT_EQ(fog[0], 0.5f);
    EXPECT_FLOAT_EQ(fog[2], 1.0f);
    drv->FogEnable(0);
}

TEST_F(PrimTest, BillboardsInBatchesOf4096FromAlternatingBuffersWithUnseenPointsLeftOut)
{
    zrmatrix id;
    identitymat(id);
    drv->SetProjectionMatrix(id);
    drv->SetViewMatrix(id);  // the model matrix too
    ZRMaterial m;
    m.diffuse = {1, 0.5f, 0, 1};
    m.flags = kStateNoDepthTest;
    glDisable(GL_CULL_FACE);
    drv->SetMaterial(&m);
    std::vector<float> points;
    for (int i = 0; i < 5000; i++) {
        points.insert(points.end(), {-0.5f + float(i % 100) / 100, -0.5f + float(i / 100) / 50, 0.5f});
        if (i % 50 == 0) {
            points.insert(points.end(), {0, 0, -0.5f});  // behind the camera
            points.insert(points.end(), {3, 0, 0.5f});   // right of the view
        }
    }
    ZRPrimitive p{};
    p.material = &m;
    p.type = 1;
    p.numitems = int(points.size() / 3);
    p.positions = points.data();
    p.pointsize = 0.01f;
    const int first = g_billboardScratch[0];
    drv->BeginScene();
    drv->RenderPrimitive(&p, 1);
    EXPECT_EQ(drv->GetDrawCalls(), 2);
    EXPECT_EQ(drv->GetVerts(), 5000 * 4);
    EXPECT_EQ(drv->GetPolys(), 5000 * 2);
    void* last = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &last);
    EXPECT_EQ(last, drv->vertexScratch[first ^ 1]);  // the second batch took the other buffer
    EXPECT_EQ(g_billboardScratch[0], first);
    // Drawn in the material's colour, without lighting.
    uint8_t px[4];
    Pixel(400, 300, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_NEAR(px[1], 127, 1);
    EXPECT_EQ(px[2], 0);
    // Screen-space billboards with per-point sizes: a point below the smallest size is left out.
    Clear();
    float pts[6] = {100, 100, 0, 300, 300, 0};
    float sizes[2] = {40, 0};
    float colours[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    ZRPrimitive s{};
    s.material = &m;
    s.type = 8;
    s.flags = 0x40;
    s.numitems = 2;
    s.positions = pts;
    s.colors = colours;
    s.pointsizes = sizes;
    drv->BeginScene();
    drv->RenderPrimitive(&s, 1);
    EXPECT_EQ(drv->GetVerts(), 4);
    Pixel(100, 600 - 100, px);
    EXPECT_EQ(px[1], 255);
    Pixel(100 + 25, 600 - 100, px);  // outside the 40-pixel quad
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PrimTest, Dot3BumpFacingTheLightIsWhiteAndAwayIsBlack)
{
    // A flat normal map texel (128, 128, 255) in BGRA order.
    ZRGLTexture* bump = Solid(255, 128, 128, 255);
    ASSERT_NE(bump, nullptr);
    ZRTexture record;
    record.m_texture = bump;
    ZRMaterial m;
    m.textures[1] = &record;
    m.diffuse = {0, 0, 0, 1};
    m.flags = kStateNoDepthTest;
    zrmatrix id;
    identitymat(id);
    drv->SetViewMatrix(id);  // the model matrix the light vector is turned by
    ZRLight light;
    light.type = 0;
    light.position = gvector(0, 0, 1);
    ASSERT_EQ(drv->AddLight(&light), 0);
    glDisable(GL_CULL_FACE);
    drv->Enable(ZRGL_ENABLE(0), 1);  // bump maps wanted
    drv->SetMaterial(&m);
    ZRPrimitive q = Quad(&m);
    drv->BeginScene();
    drv->RenderPrimitive(&q, 1);
    ASSERT_EQ(drv->optionFlags & (kOptEnvCombine | kOptDot3), kOptEnvCombine | kOptDot3);
    EXPECT_EQ(drv->GetDrawCalls(), 1);  // three units with combine and DOT3: one pass
    uint8_t px[4];
    Pixel(400, 300, px);
    EXPECT_GE(px[0], 250);
    EXPECT_GE(px[1], 250);
    EXPECT_GE(px[2], 250);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));  // on again after the draw
    light.position = gvector(0, 0, -1);
    Clear();
    drv->RenderPrimitive(&q, 1);
    Pixel(400, 300, px);
    EXPECT_LE(px[0] + px[1] + px[2], 6);
    // With two units the two-pass form: counted twice, ending at GL_LESS with depth writes.
    drv->numTextureUnits = 2;
    drv->BeginScene();
    drv->RenderPrimitive(&q, 1);
    EXPECT_EQ(drv->GetDrawCalls(), 2);
    EXPECT_EQ(drv->GetPolys(), 4);
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_NE(drv->state->stateWord & kStateOneOne, 0u);
    // Without DOT3 the basic path.
    drv->optionFlags &= ~kOptDot3;
    drv->BeginScene();
    drv->RenderPrimitive(&q, 1);
    EXPECT_EQ(drv->GetDrawCalls(), 1);
    drv->RemoveLight(0);
}

TEST_F(PrimTest, InverseTFactorAndIlluminatedTFactorPathsWithTheirFallbacks)
{
    ZRGLTexture* t = Solid(0, 0, 255, 255);
    ZRTexture record;
    record.m_texture = t;
    ZRGLTexture* glow = Solid(255, 255, 255, 255);
    ZRTexture illum;
    illum.m_texture = glow;
    ZRMaterial m;
    m.textures[0] = &record;
    m.diffuse = {1, 1, 1, 1};
    m.objectcolor = {0, 1, 0, 1};
    glDisable(GL_CULL_FACE);
    struct Case {
        unsigned flags;
        bool withIllum;
        int units;
        bool hack;
        int draws;
    } cases[] = {
        {0x1000, false, 8, false, 1},  // three stages in one pass
        {0x1000, false, 2, false, 1},  // one-pass fallback
        {0x1000, false, 8, true, 2},   // the colour hack: two passes
        {0x1000, false, 0, false, 2},
        {0x1200, false, 8, false, 1},  // both flags: the tfactor path
        {0x200, true, 8, false, 3},    // three passes (fog off)
    };
    const int units = drv->numTextureUnits;
    for (const Case& c : cases) {
        m.textures[3] = c.withIllum ? &illum : nullptr;
        m.flags = c.flags;
        drv->numTextureUnits = c.units;
        drv->optionFlags = c.hack ? drv->optionFlags | kOptTFactorHack : drv->optionFlags & ~kOptTFactorHack;
        drv->SetMaterial(&m);
        ZRPrimitive q = Quad(&m);
        drv->BeginScene();
        drv->RenderPrimitive(&q, 1);
        EXPECT_EQ(drv->GetDrawCalls(), c.draws) << std::hex << c.flags << " units " << c.units;
        if (c.draws > 1) {
            EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LESS);
            EXPECT_EQ(drv->state->stateWord & kStateNoDepthWrite, 0u);
        }
    }
    drv->numTextureUnits = units;
    drv->optionFlags &= ~kOptTFactorHack;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

int g_locks = 0, g_unlocks = 0;
PFNGLLOCKARRAYSEXTPROC g_realLock = nullptr;
PFNGLUNLOCKARRAYSEXTPROC g_realUnlock = nullptr;
void APIENTRY CountLock(GLint first, GLsizei count)
{
    g_locks++;
    g_realLock(first, count);
}
void APIENTRY CountUnlock()
{
    g_unlocks++;
    g_realUnlock();
}

TEST_F(PrimTest, CompiledArraysWrapUnbufferedFansAndMultiPassPathsOnly)
{
    if (!(drv->optionFlags & kOptCompiledArrays))
        GTEST_SKIP() << "no compiled vertex arrays on this context";
    g_realLock = _glLockArraysEXT;
    g_realUnlock = _glUnlockArraysEXT;
    _glLockArraysEXT = CountLock;
    _glUnlockArraysEXT = CountUnlock;
    ZRGLTexture* t = Solid(0, 0, 255, 255);
    ZRTexture record;
    record.m_texture = t;
    ZRMaterial m;
    m.textures[0] = &record;
    m.objectcolor = {0, 1, 0, 1};
    drv->SetMaterial(&m);
    struct Case {
        uint8_t type;
        unsigned flags;
        bool hack;
        int locks;
    } cases[] = {
        {4, 0, false, 1},      // a fan
        {6, 0, false, 0},      // one-pass indexed triangles
        {6, 0x200, false, 0},  // the one-pass tfactor
        {6, 0x200, true, 1},   // its two passes, locked once around both
    };
    for (const Case& c : cases) {
        g_locks = g_unlocks = 0;
        m.flags = c.flags;
        drv->optionFlags = c.hack ? drv->optionFlags | kOptTFactorHack : drv->optionFlags & ~kOptTFactorHack;
        drv->SetMaterial(&m);
        ZRPrimitive q = Quad(&m, c.type);
        drv->RenderPrimitive(&q, 1);
        EXPECT_EQ(g_locks, c.locks) << int(c.type) << " " << c.flags;
        EXPECT_EQ(g_unlocks, c.locks) << int(c.type) << " " << c.flags;
    }
    drv->optionFlags &= ~kOptTFactorHack;
    _glLockArraysEXT = g_realLock;
    _glUnlockArraysEXT = g_realUnlock;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PrimTest, CameraFacingBillboardsAndALitSphereUnderThePerspective)
{
    gvector eye{0, 0, 0}, dir{0, 0, 1}, up{0, 1, 0};
    drv->SetAspect(600.0f / 800.0f);  // the host hands height over width
    drv->SetCamera(ZRGL_RenderEyeTypes(0), &eye, &dir, &up);
    // A lit sphere of radius 10 at distance 60, finely tessellated.
    std::vector<float> pos, normals;
    std::vector<uint16_t> idx;
    const int rings = 48, segs = 96;
    for (int r = 0; r <= rings; r++)
        for (int s = 0; s <= segs; s++) {
            const float th = 3.1415927f * float(r) / rings, ph = 2 * 3.1415927f * float(s) / segs;
            const float nx = std::sin(th) * std::cos(ph), ny = std::cos(th), nz = std::sin(th) * std::sin(ph);
            normals.insert(normals.end(), {nx, ny, nz});
            pos.insert(pos.end(), {10 * nx, 10 * ny, 60 + 10 * nz});
        }
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segs; s++) {
            const uint16_t a = uint16_t(r * (segs + 1) + s), b = uint16_t(a + segs + 1);
            idx.insert(idx.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    ZRLight light;
    light.type = 0;
    light.position = gvector(-1, 0, 0);  // towards the light: the sphere's left half is lit
    ASSERT_EQ(drv->AddLight(&light), 0);
    ZRMaterial lit;
    lit.diffuse = {1, 1, 1, 1};
    glDisable(GL_CULL_FACE);
    drv->SetMaterial(&lit);
    ZRPrimitive sphere{};
    sphere.material = &lit;
    sphere.type = 6;
    sphere.numitems = int(pos.size() / 3);
    sphere.positions = pos.data();
    sphere.normals = normals.data();
    sphere.data.trianglearray.numindices = int(idx.size());
    sphere.indices = idx.data();
    drv->RenderPrimitive(&sphere, 1);
    // Two billboards of size 4 beside it, one behind the camera (left out).
    float points[9] = {-25, 0, 60, 25, 0, 60, 0, 0, -60};
    float colours[12] = {0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1};
    ZRMaterial flat;
    flat.flags = kStateNoDepthTest;
    drv->SetMaterial(&flat);
    ZRPrimitive bb{};
    bb.material = &flat;
    bb.type = 1;
    bb.numitems = 3;
    bb.positions = points;
    bb.colors = colours;
    bb.pointsize = 4;
    drv->BeginScene();
    drv->RenderPrimitive(&bb, 1);
    EXPECT_EQ(drv->GetVerts(), 8);
    const char* keep = getenv("ZRGL_FRAME_SHOT");
    if (keep)
        drv->ScreenDump(keep);
    uint8_t px[4];
    // The sphere's centre column: lit on its left (screen x below 400), dark on its right.
    Pixel(400 - 60, 300, px);
    const int left = px[0];
    Pixel(400 + 60, 300, px);
    const int right = px[0];
    EXPECT_GT(left, 150);
    EXPECT_LT(right, 100);
    // Billboards: x = ±25 at distance 60 lands at 400 ∓ ... pixels; green on one side, blue on the other.
    const float f = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);  // the driver's 60 degree field of view
    const int dx = int(25.0f / 60.0f * f / (800.0f / 600.0f) * 400.0f);
    int green = 0, blue = 0;
    for (int x : {400 - dx, 400 + dx}) {
        Pixel(x, 300, px);
        green += px[1] > 200;
        blue += px[2] > 200;
    }
    EXPECT_EQ(green, 1);
    EXPECT_EQ(blue, 1);
    drv->RemoveLight(0);
}

TEST_F(PrimTest, FlatBillboardsUnderEnable23KeepTheirCornersWithPerPointSizes)
{
    // Enable 23: screen-space primitives without the orthographic projection, billboards with
    // flat screen-aligned corners, not culled; per-point sizes only scale the flat corners.
    zrmatrix id;
    identitymat(id);
    drv->SetProjectionMatrix(id);
    drv->SetViewMatrix(id);
    OpenGLRef::camright = gvector(0, 1, 0);  // a turned camera: must not turn the flat quads
    OpenGLRef::camup = gvector(1, 0, 0);
    drv->Enable(ZRGL_ENABLE(23), 1);
    ZRMaterial m;
    m.diffuse = {1, 1, 1, 1};
    m.flags = kStateNoDepthTest;
    drv->SetMaterial(&m);
    float pts[6] = {-0.5f, 0, 0, 0.5f, 0, 5};  // the second one far outside the depth range
    float sizes[2] = {0.5f, 0.25f};
    ZRPrimitive p{};
    p.material = &m;
    p.type = 8;
    p.flags = 0x40;
    p.numitems = 2;
    p.positions = pts;
    p.pointsizes = sizes;
    glDisable(GL_CULL_FACE);
    drv->BeginScene();
    drv->RenderPrimitive(&p, 1);
    EXPECT_EQ(drv->GetVerts(), 8);  // neither is culled
    // Corners at z = 0: the first quad spans x -0.75..-0.25, y -0.25..0.25 in clip space.
    uint8_t px[4];
    Pixel(int(400 * (1 - 0.5f)), 300 + int(300 * 0.2f), px);
    EXPECT_EQ(px[0], 255);
    Pixel(int(400 * (1 - 0.5f)), 300 + int(300 * 0.3f), px);  // above its top edge
    EXPECT_EQ(px[0], 0);
    Pixel(int(400 * (1 + 0.5f)), 300 + int(300 * 0.1f), px);  // the second, 0.125 each way
    EXPECT_EQ(px[0], 255);
    drv->Enable(ZRGL_ENABLE(23), 0);
    OpenGLRef::camright = gvector(1, 0, 0);
    OpenGLRef::camup = gvector(0, 1, 0);
}

// A billboard in screen pixels drawn on the head-mounted HUD panel (enable 23: the 3D path,
// through a model matrix that lays the pixels 3 units ahead with y scaled negative, as the
// client's HUD projection does) shows as the screen billboard does: drawn with the driver's
// own culling on (clockwise fronts: a quad wound the other way is lost), upright (its
// texture's first rows on top) and centred where its pixel lies. The panel's middle pixel
// lies on the line of sight.
TEST_F(PrimTest, ScreenBillboardOnTheHUDPanelIsDrawnUprightAsOnTheScreen)
{
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // 16 x 16 texels: red rows over green ones.
    texels.assign(16 * 16 * 4, 255);
    for (size_t i = 0; i < texels.size(); i += 4) {
        const bool top = i < texels.size() / 2;
        texels[i] = 0;
        texels[i + 1] = top ? 0 : 255;
        texels[i + 2] = top ? 255 : 0;
    }
    image.ptr = texels.data();
    image.format = 5;
    image.width = image.height = 16;
    image.shift = 2;
    ZRGLTexture* t = drv->NewTexture(&image, kTexKeepSize);
    ASSERT_TRUE(t);
    ZRTexture zt;
    zt.m_texture = t;
    ZRMaterial m;
    m.diffuse = {1, 1, 1, 1};
    m.flags = kStateNoDepthTest;
    m.textures[0] = &zt;
    float centre[3] = {400, 300, 0.85f};  // z: a radar blip's forward part, not a depth
    float colour[4] = {1, 1, 1, 1};
    ZRPrimitive p{};
    p.material = &m;
    p.type = 1;
    p.flags = 0x40;
    p.numitems = 1;
    p.positions = centre;
    p.colors = colour;
    p.pointsize = 64;
    gvector eye(0, 0, 0), dir(0, 0, 1), up(0, 1, 0);
    drv->SetFOV(60.0f);
    drv->SetAspect(600.0f / 800.0f);
    drv->SetCamera(ZRGL_RenderEyeTypes(0), &eye, &dir, &up);
    for (const bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "on the HUD panel" : "on the screen");
        Clear();
        if (panel) {
            drv->Enable(ZRGL_ENABLE(23), 1);
            drv->PushMatrix();
            drv->IdentityMatrix();
            drv->TranslateMatrix(gvector(0, 0, 3));
            drv->ScaleMatrix(gvector(0.0053f, -0.0053f, 0.0053f));
            drv->TranslateMatrix(gvector(-400, -300, 0));
        }
        drv->SetMaterial(&m);
        drv->BeginScene();
        drv->RenderPrimitive(&p, 1);
        EXPECT_EQ(drv->GetVerts(), 4);
        if (panel) {
            drv->PopMatrix();
            drv->Enable(ZRGL_ENABLE(23), 0);
        }
        // (GL rows count from the bottom.)
        uint8_t above[4], below[4], off[4];
        Pixel(400, 300 + 12, above);
        Pixel(400, 300 - 12, below);
        EXPECT_GT(above[0], 200);
        EXPECT_LT(above[1], 50);
        EXPECT_GT(below[1], 200);
        EXPECT_LT(below[0], 50);
        // Nothing far off the billboard (its half size on the panel is some 30 pixels at most).
        Pixel(400 + 80, 300, off);
        EXPECT_EQ(off[0], 0);
        Pixel(400, 300 + 80, off);
        EXPECT_EQ(off[0], 0);
    }
    drv->DeleteTexture(t);
}

}  // namespace

namespace {

// A scene drawn into a render target and shown on the frame through a full-viewport quad (as
// the glow and shadow passes do) comes out as the same scene drawn on the frame: the target's
// projection is flipped so that its first texel row holds the top of the view, which a quad's
// v = 0 puts at the top. The picture is a green triangle up and to the left of the line of
// sight (world -x is the screen's left), so that a flip or a mirror either way shows.
class TargetOrientation : public PrimTest {
protected:
    void DrawScene()
    {
        Clear();
        gvector eye(0, 0, 0), dir(0, 0, 1), up(0, 1, 0);
        drv->SetFOV(60.0f);
        drv->SetAspect(1.0f);
        drv->SetCamera(ZRGL_RenderEyeTypes(0), &eye, &dir, &up);
        m.flags = kStateNoDepthTest;
        drv->SetMaterial(&m);
        ZRPrimitive p{};
        p.material = &m;
        p.type = 4;
        p.numitems = 3;
        p.positions = tri;
        p.colors = colours;
        glDisable(GL_CULL_FACE);
        drv->RenderPrimitive(&p, 1);
    }
    // Where green lies on the frame: counts in the quadrants [upper left, upper right, lower
    // left, lower right] of the screen (GL rows count from the bottom).
    static std::array<int, 4> Quadrants()
    {
        std::array<int, 4> n{};
        uint8_t px[4];
        for (int y = 0; y < 600; y += 10)
            for (int x = 0; x < 800; x += 10) {
                Pixel(x, y, px);
                if (px[1] > 128)
                    n[(y >= 300 ? 0 : 2) + (x >= 400 ? 1 : 0)]++;
            }
        return n;
    }

    ZRMaterial m;
    float tri[9] = {-3, 1, 10, -1, 1, 10, -2, 3, 10};
    float colours[12] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
};

TEST_F(TargetOrientation, ASceneDrawnIntoATargetAndBackIsTheSceneOnTheFrame)
{
    DrawScene();
    const std::array<int, 4> direct = Quadrants();
    ASSERT_GT(direct[0], 0) << "the triangle is not up and to the left on the frame";
    EXPECT_EQ(direct[1] + direct[2] + direct[3], 0);

    std::vector<uint32_t> none(64 * 64, 0);
    GImage targetImage;
    targetImage.ptr = none.data();
    targetImage.format = GIMAGE_8888;
    targetImage.width = targetImage.height = 64;
    ZRGLTexture* target = drv->NewTexture(&targetImage, kTexRenderTarget);
    targetImage.ptr = nullptr;
    ASSERT_TRUE(target);
    if (!target->fbo)
        GTEST_SKIP() << "no framebuffer objects";
    drv->SetRenderTarget(target, 0);
    DrawScene();
    drv->SetRenderTarget(nullptr, 0);

    // The texture itself: the triangle in its first rows (the top) and first columns.
    std::vector<uint8_t> texels(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, target->texname);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    std::array<int, 4> stored{};
    for (int row = 0; row < 64; row++)
        for (int col = 0; col < 64; col++)
            if (texels[(row * 64 + col) * 4 + 1] > 128)
                stored[(row < 32 ? 0 : 2) + (col >= 32 ? 1 : 0)]++;
    EXPECT_GT(stored[0], 0);
    EXPECT_EQ(stored[1] + stored[2] + stored[3], 0) << "the target holds the view flipped or mirrored";

    // The target on the frame, v = 0 at the top.
    Clear();
    ZRTexture record;
    record.m_texture = target;
    ZRMaterial shown;
    shown.diffuse = {1, 1, 1, 1};
    shown.flags = kStateNoDepthTest;
    shown.textures[0] = &record;
    ZRPrimitive quad = Quad(&shown);
    drv->SetMaterial(&shown);
    drv->RenderPrimitive(&quad, 1);
    const std::array<int, 4> back = Quadrants();
    EXPECT_GT(back[0], 0) << "the triangle is missing";
    EXPECT_EQ(back[1] + back[2] + back[3], 0) << "the triangle came out flipped or mirrored";
    record.m_texture = nullptr;
    drv->DeleteTexture(target);
}

}  // namespace
