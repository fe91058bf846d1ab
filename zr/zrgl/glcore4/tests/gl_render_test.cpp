// Drawing primitives: the material programs link and draw lit and unlit, a screen-space
// textured quad reproduces its image, the counters of every type, sprite batches, wrapped
// dynamic buffers, overscan, the duplicate check and the rotation of the model matrix.
#include "gl_fixture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

struct Image : GImage {
    Image(int w, int h, const std::vector<uint8_t>& bgra)
    {
        width = w;
        height = h;
        format = GIMAGE_8888;
        shift = 2;
        ptr = ZRmalloc(bgra.size());
        std::memcpy(ptr, bgra.data(), bgra.size());
        count = int(bgra.size());
    }
};

// A fan over the rectangle (x0, y0)-(x1, y1) with texture coordinates 0 to 1.
struct Quad {
    float pos[12];
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    float nrm[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    ZRPrimitive prim{};
    Quad(ZRMaterial* m, float x0, float y0, float x1, float y1, float z = 0, uint8_t flags = 0x80)
    {
        const float p[12] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
        std::memcpy(pos, p, sizeof p);
        prim.material = m;
        prim.type = ZRPRIM_TRIFAN;
        prim.flags = flags;
        prim.numitems = 4;
        prim.positions = pos;
        prim.texcoords = uv;
    }
};

// Pixel (x, y) from the top-left of a BGRA read-back.
const uint8_t* Pixel(const uint8_t* buf, unsigned pitch, int height, int x, int y)
{
    return buf + size_t(height - 1 - y) * pitch + size_t(x) * 4;
}

class GL4Render : public GL4Test {
protected:
    void Begin()
    {
        ASSERT_TRUE(Open());
        drv->SetClearColor(0, 0, 0, 1);
        drv->CLS(3);
        drv->BeginScene();
        mat.diffuse = gcolor(1, 1, 1, 1);
    }
    std::vector<uint8_t> Frame(unsigned& pitch)
    {
        const uint8_t* b = static_cast<const uint8_t*>(drv->GetBuffer(pitch));
        return std::vector<uint8_t>(b, b + size_t(pitch) * size_t(drv->m_height));
    }
    ZRMaterial mat;
};

}  // namespace

TEST_F(GL4Render, EveryProgramOfTheFourSetsLinks)
{
    ASSERT_TRUE(Open());
    for (int k = 0; k < 4; k++) {
        const bool fog = k & 1, etc1 = k & 2;
        GL4ShaderSet set;
        drv->createShaders(set, fog, etc1);
        ASSERT_EQ(set.count, etc1 ? 23 : 22);
        for (int i = 0; i < 2 * set.count; i++) {
            GLint ok = 0;
            glGetProgramiv(set.materiallist[i], GL_LINK_STATUS, &ok);
            EXPECT_EQ(ok, GL_TRUE) << "set " << k << " program " << i;
            const GL4Bindings& b = set.bindinglist[i];
            EXPECT_GE(b.loc[kUMvp], 0);
            EXPECT_EQ(b.loc[kUFogColor] >= 0, fog) << i;
            EXPECT_EQ(b.loc[kUFoginfo] >= 0, fog) << i;
            EXPECT_EQ(b.loc[kUDiffuse] >= 0, i < set.count) << i;  // lit half only
            // The remembered values start unset.
            const uint8_t* d = reinterpret_cast<const uint8_t*>(&set.bindingdatalist[i]);
            for (size_t j = 0; j < sizeof(GL4BindingsDup); j++)
                ASSERT_EQ(d[j], 0xff);
        }
        EXPECT_GE(set.bindinglist[22 % set.count == 22 ? 22 : 1].loc[kUTex0], 0);
        if (etc1)
            EXPECT_GE(set.bindinglist[22].loc[kUTex0a], 0);
        drv->destroyShaders(set);
        EXPECT_EQ(set.materiallist, nullptr);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GL4Render, ScreenSpaceQuadReproducesItsImage)
{
    Begin();
    const int w = drv->m_width, h = drv->m_height;
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &px[size_t((y * w + x) * 4)];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t((x ^ y) * 5);
            p[3] = 255;
        }
    Image img(w, h, px);
    ZRGLTexture* t = drv->NewTexture(&img, 0x10000000 | 0x80000000 | 0x40000000);  // nearest, clamped
    ASSERT_TRUE(t);
    ZRTexture zt;
    zt.m_texture = t;
    mat.textures[0] = &zt;
    drv->SetMaterial(&mat);
    Quad q(&mat, 0, 0, 1, 1);
    drv->RenderPrimitive(&q.prim, 1);
    unsigned pitch = 0;
    std::vector<uint8_t> frame = Frame(pitch);
    int differing = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            differing += std::memcmp(Pixel(frame.data(), pitch, h, x, y), &px[size_t((y * w + x) * 4)], 3) != 0;
    EXPECT_EQ(differing, 0);

    // In pixels: the left half of the viewport.
    drv->CLS(3);
    Quad half(&mat, 0, 0, float(w) / 2, float(h), 0, 0x40);
    drv->RenderPrimitive(&half.prim, 1);
    frame = Frame(pitch);
    // Stretched twice across: the last pixel column of the half shows the last texel column.
    EXPECT_EQ(0, std::memcmp(Pixel(frame.data(), pitch, h, w / 2 - 1, 10), &px[size_t((10 * w + w - 1) * 4)], 3));
    EXPECT_EQ(0, std::memcmp(Pixel(frame.data(), pitch, h, 0, 10), &px[size_t((10 * w + 1) * 4)], 3));
    EXPECT_EQ(Pixel(frame.data(), pitch, h, w / 2 + 1, 10)[1], 0);
    EXPECT_EQ(Pixel(frame.data(), pitch, h, w / 2 + 1, 10)[2], 0);

    // Overscan 50: 5 % inset on each side during the draw, the viewport restored after.
    drv->CLS(3);
    const int before[4] = {drv->m_glviewport[0], drv->m_glviewport[1], drv->m_glviewport[2], drv->m_glviewport[3]};
    drv->Enable(ZRGL_OVERSCAN, 50);
    mat.textures[0] = nullptr;
    drv->RenderPrimitive(&q.prim, 1);
    drv->Enable(ZRGL_OVERSCAN, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(drv->m_glviewport[i], before[i]);
    frame = Frame(pitch);
    const int ix = w * 5 / 100, iy = h * 5 / 100;
    EXPECT_EQ(Pixel(frame.data(), pitch, h, ix - 1, h / 2)[0], 0);
    EXPECT_EQ(Pixel(frame.data(), pitch, h, ix, h / 2)[0], 255);
    EXPECT_EQ(Pixel(frame.data(), pitch, h, w / 2, iy - 1)[0], 0);
    EXPECT_EQ(Pixel(frame.data(), pitch, h, w / 2, iy)[0], 255);
    EXPECT_EQ(Pixel(frame.data(), pitch, h, w - ix, h / 2)[0], 0);
    EXPECT_EQ(Pixel(frame.data(), pitch, h, w - ix - 1, h / 2)[0], 255);
    drv->DeleteTexture(t);
}

TEST_F(GL4Render, ScreenSpaceQuadIsUprightInARenderTarget)
{
    Begin();
    struct Blank : GImage {
        Blank() { width = 64; height = 64; format = GIMAGE_8888; }
    } blank;
    ZRGLTexture* rt = drv->NewTexture(&blank, 2);
    if (!rt || !rt->fbo)
        GTEST_SKIP() << "no render target";
    drv->SetRenderTarget(rt, 0);
    drv->SetViewport(0, 0, 1, 1);
    drv->CLS(3);
    mat.diffuse = gcolor(1, 0, 0, 1);
    drv->SetMaterial(&mat);
    Quad top(&mat, 0, 0, 1, 0.5f);  // the upper half
    drv->RenderPrimitive(&top.prim, 1);
    std::vector<uint8_t> back(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, rt->texname);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    drv->SetRenderTarget(nullptr, 0);
    // Texture row 0 is read as the top of the image (v = 0): red there, black at the bottom.
    EXPECT_EQ(back[size_t((5 * 64 + 32) * 4)], 255);
    EXPECT_EQ(back[size_t((60 * 64 + 32) * 4)], 0);
    drv->DeleteTexture(rt);
}

namespace {

// Where green lies in a picture of width w and height h read from its top-left: counts in the
// quadrants [upper left, upper right, lower left, lower right].
template <typename PixelAt>
std::array<int, 4> GreenQuadrants(int w, int h, PixelAt at)
{
    std::array<int, 4> n{};
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4)
            if (at(x, y)[1] > 128)
                n[(y < h / 2 ? 0 : 2) + (x >= w / 2 ? 1 : 0)]++;
    return n;
}

}  // namespace

// A scene drawn into a render target holds the view upright in the texture (its first rows
// and columns the top left) and, shown on the frame through a screen-space quad (v = 0 at the
// top, as the glow and shadow passes read their targets), is the same picture as the scene
// drawn on the frame. The picture is a green square up and to the left of the line of sight
// (world -x is the screen's left), so that a flip or a mirror either way shows; the zrgl
// driver's test draws the same scene.
TEST_F(GL4Render, ASceneDrawnIntoATargetAndBackIsTheSceneOnTheFrame)
{
    Begin();
    mat.diffuse = gcolor(0, 1, 0, 1);
    // Both windings, so that culling keeps one of them whichever way the target turns it.
    Quad front(&mat, -3, 1, -1, 3, 10, 0), back(&mat, -1, 1, -3, 3, 10, 0);
    auto draw = [&] {
        drv->SetClearColor(0, 0, 0, 1);
        drv->CLS(3);
        gvector eye(0, 0, 0), dir(0, 0, 1), up(0, 1, 0);
        drv->SetFOV(60.0f);
        drv->SetCamera(ZRGL_EYE_MAIN, &eye, &dir, &up);
        drv->SetTextureTransform(-1);
        drv->IdentityMatrix();
        drv->SetAmbientLight(1, 1, 1);
        drv->SetMaterial(&mat);
        drv->RenderPrimitive(&front.prim, 1);
        drv->RenderPrimitive(&back.prim, 1);
    };
    const int w = drv->m_width, h = drv->m_height;
    draw();
    unsigned pitch = 0;
    std::vector<uint8_t> frame = Frame(pitch);
    const std::array<int, 4> direct =
        GreenQuadrants(w, h, [&](int x, int y) { return Pixel(frame.data(), pitch, h, x, y); });
    ASSERT_GT(direct[0], 0) << "the square is not up and to the left on the frame";
    EXPECT_EQ(direct[1] + direct[2] + direct[3], 0);

    struct Blank : GImage {
        Blank() { width = 64; height = 64; format = GIMAGE_8888; }
    } blank;
    ZRGLTexture* rt = drv->NewTexture(&blank, 2);
    if (!rt || !rt->fbo)
        GTEST_SKIP() << "no render target";
    drv->SetRenderTarget(rt, 0);
    drv->SetViewport(0, 0, 1, 1);
    draw();
    drv->SetRenderTarget(nullptr, 0);
    drv->SetViewport(0, 0, 1, 1);
    std::vector<uint8_t> texels(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, rt->texname);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const std::array<int, 4> stored =
        GreenQuadrants(64, 64, [&](int x, int y) { return &texels[size_t(y * 64 + x) * 4]; });
    EXPECT_GT(stored[0], 0);
    EXPECT_EQ(stored[1] + stored[2] + stored[3], 0) << "the target holds the view flipped or mirrored";

    // The target on the frame.
    drv->SetClearColor(0, 0, 0, 1);
    drv->CLS(3);
    ZRTexture record;
    record.m_texture = rt;
    ZRMaterial shown;
    shown.diffuse = gcolor(1, 1, 1, 1);
    shown.textures[0] = &record;
    drv->SetMaterial(&shown);
    Quad screen(&shown, 0, 0, 1, 1);
    drv->RenderPrimitive(&screen.prim, 1);
    frame = Frame(pitch);
    const std::array<int, 4> shownBack =
        GreenQuadrants(w, h, [&](int x, int y) { return Pixel(frame.data(), pitch, h, x, y); });
    EXPECT_GT(shownBack[0], 0) << "the square is missing";
    EXPECT_EQ(shownBack[1] + shownBack[2] + shownBack[3], 0) << "the square came out flipped or mirrored";
    record.m_texture = nullptr;
    drv->DeleteTexture(rt);
}

TEST_F(GL4Render, CountersOfEveryType)
{
    Begin();
    std::vector<float> pos(3 * 64, 0.0f), col(4 * 64, 1.0f);
    for (int i = 0; i < 64; i++) {
        pos[size_t(3 * i)] = 0.01f * float(i % 8);
        pos[size_t(3 * i + 1)] = 0.01f * float(i / 8);
    }
    uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    struct Case {
        uint8_t type;
        int numitems, numindices;
        unsigned instances;
        int polys, verts, calls;
    } cases[] = {
        {0, 5, 0, 1, 0, 5, 1},      // points
        {0, 5, 0, 3, 0, 15, 1},     // instances multiply vertices, not draw calls
        {2, 4, 0, 1, 0, 4, 1},      // line strip
        {3, 4, 0, 2, 0, 8, 1},      // lines
        {4, 5, 0, 1, 3, 5, 1},      // fan
        {5, 2, 0, 1, 0, 0, 0},      // a strip of 2 draws nothing
        {5, 6, 0, 2, 8, 12, 1},     // strip
        {6, 4, 3, 2, 2, 8, 1},      // 3 indices, instances 2
        {6, 4, 6, 1, 2, 4, 1},
        {6, 4, 2, 1, 0, 0, 0},      // below 3 indices
        {7, 4, 6, 1, 2, 4, 1},      // strips count index count / 3 too
        {1, 3, 0, 1, 6, 12, 1},     // textured points: quads
        {8, 3, 0, 2, 12, 24, 1},
    };
    mat.diffuse = gcolor(1, 1, 1, 1);
    drv->SetMaterial(&mat);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type) * 100 + c.numitems);
        ZRPrimitive p{};
        p.material = &mat;
        p.type = c.type;
        p.numitems = c.numitems;
        p.positions = pos.data();
        p.colors = col.data();
        if (c.type == 1 || c.type == 8) {
            p.pointsize = 0.01f;
            p.flags = ZRPRIM_SCREENUNITS;
        }
        p.data.trianglearray.numindices = c.numindices;
        p.indices = idx;
        drv->BeginScene();
        drv->RenderPrimitive(&p, c.instances);
        EXPECT_EQ(drv->GetPolys(), c.polys);
        EXPECT_EQ(drv->GetVerts(), c.verts);
        EXPECT_EQ(drv->GetDrawCalls(), c.calls);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GL4Render, SpriteBatchesAndSkippedSizes)
{
    Begin();
    drv->SetMaterial(&mat);
    std::vector<float> pos(3 * 5000, 0.0f);
    for (int i = 0; i < 5000; i++) {
        pos[size_t(3 * i)] = float(i % 100) * 8;
        pos[size_t(3 * i + 1)] = float(i / 100) * 8;
    }
    ZRPrimitive p{};
    p.material = &mat;
    p.type = ZRPRIM_TEXTUREDPOINTS;
    p.flags = ZRPRIM_SCREENPIXELS;
    p.numitems = 5000;
    p.positions = pos.data();
    p.pointsize = 4;
    drv->BeginScene();
    drv->RenderPrimitive(&p, 1);
    EXPECT_EQ(drv->GetDrawCalls(), 2);  // 4096 + 904
    EXPECT_EQ(drv->GetVerts(), 20000);

    // Per-point sizes: half sizes below 0.0001 are skipped.
    float sizes[2] = {0.0001f, 0.001f};
    p.numitems = 2;
    p.pointsizes = sizes;
    drv->BeginScene();
    drv->RenderPrimitive(&p, 1);
    EXPECT_EQ(drv->GetVerts(), 4);

    // The sprites draw where they are: a 4-pixel square at (400, 300).
    drv->CLS(3);
    float one[3] = {400, 300, 0};
    p.positions = one;
    p.numitems = 1;
    p.pointsizes = nullptr;
    drv->RenderPrimitive(&p, 1);
    unsigned pitch = 0;
    std::vector<uint8_t> f = Frame(pitch);
    const int h = drv->m_height;
    EXPECT_EQ(Pixel(f.data(), pitch, h, 400, 300)[0], 255);
    EXPECT_EQ(Pixel(f.data(), pitch, h, 398, 298)[0], 255);
    EXPECT_EQ(Pixel(f.data(), pitch, h, 403, 300)[0], 0);
    EXPECT_EQ(Pixel(f.data(), pitch, h, 400, 296)[0], 0);
}

// A sprite in screen pixels drawn on the head-mounted HUD panel (ZRGL_ENABLE 23: the 3D path,
// through a model matrix that lays the pixels 3 units ahead with y scaled negative, as the
// client's HUD projection does) shows as the flat screen sprite does: drawn (not culled as a
// back face: the driver culls with clockwise fronts), upright (its texture's first row on top)
// and centred where its pixel lies. The panel's middle pixel lies on the line of sight.
TEST_F(GL4Render, ScreenSpriteOnTheHUDPanelIsDrawnUprightAsOnTheScreen)
{
    Begin();
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // 2 x 2 texels: a red row over a green one.
    Image img(2, 2, {0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255});
    ZRGLTexture* t = drv->NewTexture(&img, 0x10000000 | 0x80000000 | 0x40000000);  // nearest, clamped
    ASSERT_TRUE(t);
    ZRTexture zt;
    zt.m_texture = t;
    mat.textures[0] = &zt;
    mat.flags = G3D_NODEPTHTEST | G3D_NODEPTHWRITE;
    const int w = drv->m_width, h = drv->m_height;
    float centre[3] = {float(w) / 2, float(h) / 2, 0.85f};  // z: a radar blip's forward part, not a depth
    float colour[4] = {1, 1, 1, 1};
    ZRPrimitive p{};
    p.material = &mat;
    p.type = ZRPRIM_TEXTUREDPOINTS;
    p.flags = ZRPRIM_SCREENPIXELS;
    p.numitems = 1;
    p.positions = centre;
    p.colors = colour;
    p.pointsize = 64;
    gvector eye(0, 0, 0), dir(0, 0, 1), up(0, 1, 0);
    for (const bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "on the HUD panel" : "on the screen");
        drv->CLS(3);
        if (panel) {
            drv->SetCamera(ZRGL_EYE_MAIN, &eye, &dir, &up);
            drv->Enable(ZRGL_SCREENPRIMMATERIAL, 1);
            drv->PushMatrix();
            drv->IdentityMatrix();
            drv->TranslateMatrix(gvector(0, 0, 3));
            drv->ScaleMatrix(gvector(0.0053f, -0.0053f, 0.0053f));
            drv->TranslateMatrix(gvector(-float(w) / 2, -float(h) / 2, 0));
        }
        drv->SetMaterial(&mat);
        drv->RenderPrimitive(&p, 1);
        if (panel) {
            drv->PopMatrix();
            drv->Enable(ZRGL_SCREENPRIMMATERIAL, 0);
        }
        unsigned pitch = 0;
        std::vector<uint8_t> f = Frame(pitch);
        const uint8_t* above = Pixel(f.data(), pitch, h, w / 2, h / 2 - 6);
        const uint8_t* below = Pixel(f.data(), pitch, h, w / 2, h / 2 + 6);
        EXPECT_GT(above[2], 200);
        EXPECT_LT(above[1], 50);
        EXPECT_GT(below[1], 200);
        EXPECT_LT(below[2], 50);
        // Nothing far off the sprite (its half size on the panel is some 30 pixels at most).
        EXPECT_EQ(Pixel(f.data(), pitch, h, w / 2 + 80, h / 2)[2], 0);
        EXPECT_EQ(Pixel(f.data(), pitch, h, w / 2, h / 2 - 80)[2], 0);
    }
    mat.textures[0] = nullptr;
    drv->DeleteTexture(t);
}

TEST_F(GL4Render, DynamicBufferWrapsAndStillDraws)
{
    Begin();
    mat.diffuse = gcolor(0, 1, 0, 1);
    drv->SetMaterial(&mat);
    // 4-vertex quads in pixels; 17000 of them pass 65536 vertices.
    Quad q(&mat, 0, 0, 10, 10, 0, 0x40);
    const uint32_t size = drv->m_dynregions[0]->m_size;
    uint32_t last = 0;
    bool wrapped = false;
    for (int i = 0; i < 17000; i++) {
        drv->RenderPrimitive(&q.prim, 1);
        wrapped |= drv->m_writepos[1] < last;
        last = drv->m_writepos[1];
    }
    EXPECT_TRUE(wrapped);
    EXPECT_LE(drv->m_writepos[1], size);
    drv->CLS(3);
    Quad big(&mat, 100, 100, 200, 200, 0, 0x40);
    drv->RenderPrimitive(&big.prim, 1);
    unsigned pitch = 0;
    std::vector<uint8_t> f = Frame(pitch);
    const int h = drv->m_height;
    EXPECT_EQ(Pixel(f.data(), pitch, h, 150, 150)[1], 255);
    EXPECT_EQ(Pixel(f.data(), pitch, h, 99, 150)[1], 0);
    EXPECT_EQ(Pixel(f.data(), pitch, h, 200, 150)[1], 0);
}

namespace {

// A camera at the origin looking down -z, a quad facing it at z = -5, one light.
struct LitScene {
    ZRLight light;
    ZRMaterial mat;
    LitScene()
    {
        mat.diffuse = gcolor(0.8f, 0.6f, 0.4f, 1.0f);
        mat.specular = gcolor(0, 0, 0, 1);
        mat.specularpower = 0;
        light.color[0] = 1.0f;
        light.color[1] = 0.5f;
        light.color[2] = 1.0f;
    }
    void Setup(OpenGLES* drv, const gvector& towardsLight)
    {
        gvector pos(0, 0, 0), dir(0, 0, -1), up(0, 1, 0);
        drv->SetCamera(ZRGL_EYE_MAIN, &pos, &dir, &up);
        drv->SetTextureTransform(-1);
        drv->IdentityMatrix();
        light.position = towardsLight;
        drv->AddLight(&light);
        drv->SetAmbientLight(0.1f, 0.2f, 0.1f);
    }
};

}  // namespace

TEST_F(GL4Render, LitQuadsMatchLambertAndAmbient)
{
    Begin();
    LitScene s;
    const float c = std::cos(1.0f), sn = std::sin(1.0f);
    s.Setup(drv, gvector(0, sn, c));  // NdotL = cos 1 for a normal towards the camera
    drv->SetMaterial(&s.mat);
    Quad q(&s.mat, -1, -1, 1, 1, -5, 0);
    q.prim.texcoords = nullptr;
    q.prim.normals = q.nrm;
    // The view mirrors x: this fan is wound clockwise on the screen and faces the camera.
    drv->RenderPrimitive(&q.prim, 1);
    unsigned pitch = 0;
    std::vector<uint8_t> f = Frame(pitch);
    const uint8_t* px = Pixel(f.data(), pitch, drv->m_height, drv->m_width / 2, drv->m_height / 2);
    // Without a colour array the vertex colour is the material's diffuse colour, which the
    // lit program multiplies in as well.
    const float lc[3] = {1.0f, 0.5f, 1.0f}, amb[3] = {0.1f, 0.2f, 0.1f}, d[3] = {0.8f, 0.6f, 0.4f};
    for (int k = 0; k < 3; k++) {
        const float v = std::min(1.0f, (lc[k] * c + amb[k]) * d[k] * d[k]);
        EXPECT_NEAR(px[2 - k], v * 255.0f, 2.0) << k;  // BGRA
    }

    // Specular: a light straight behind the camera, power 16. The highlight is computed at
    // the corners (±1, ±1, -5), where the half vector leans off the normal.
    drv->CLS(3);
    s.light.position = gvector(0, 0, 1);
    s.mat.specular = gcolor(0.5f, 0.5f, 0.5f, 1);
    s.mat.specularpower = 16;
    s.mat.diffuse = gcolor(0.2f, 0.2f, 0.2f, 1);
    drv->SetMaterial(&s.mat);
    drv->SetAmbientLight(0, 0, 0);
    drv->RenderPrimitive(&q.prim, 1);
    f = Frame(pitch);
    px = Pixel(f.data(), pitch, drv->m_height, drv->m_width / 2, drv->m_height / 2);
    const glm::vec3 eye = glm::normalize(glm::vec3(1, 1, 5));
    const float ndoth = glm::normalize(glm::vec3(0, 0, 1) + eye).z;
    EXPECT_NEAR(px[2], (0.2f * 0.2f + 0.5f * std::pow(ndoth, 16.0f)) * 255.0f, 2.0);

    // Unlit (no normals): the vertex colour.
    drv->CLS(3);
    q.prim.normals = nullptr;
    s.mat.diffuse = gcolor(0.25f, 0.5f, 0.75f, 1);
    drv->SetMaterial(&s.mat);
    drv->RenderPrimitive(&q.prim, 1);
    f = Frame(pitch);
    px = Pixel(f.data(), pitch, drv->m_height, drv->m_width / 2, drv->m_height / 2);
    EXPECT_NEAR(px[2], 63, 1);
    EXPECT_NEAR(px[1], 127, 1);
    EXPECT_NEAR(px[0], 191, 1);
}

TEST_F(GL4Render, ASecondDrawOfAMaterialSendsOnlyTheMatrices)
{
    Begin();
    LitScene s;
    s.Setup(drv, gvector(0, 0, 1));
    drv->SetMaterial(&s.mat);
    Quad q(&s.mat, -1, -1, 1, 1, -5, 0);
    q.prim.normals = q.nrm;
    drv->RenderPrimitive(&q.prim, 1);
    const GLuint prog = drv->m_programinuse;
    const GLint diffuse = glGetUniformLocation(prog, "diffuseMaterial");
    const GLint mvp = glGetUniformLocation(prog, "mvp");
    ASSERT_GE(diffuse, 0);
    // Overwrite both behind the driver's back: the next draw restores only "mvp".
    glUniform4f(diffuse, 9, 9, 9, 9);
    const float zero[16] = {};
    glUniformMatrix4fv(mvp, 1, GL_FALSE, zero);
    drv->TranslateMatrix(gvector(0, 0, 0));
    drv->RenderPrimitive(&q.prim, 1);
    EXPECT_EQ(drv->m_programinuse, prog);
    float got[16];
    glGetUniformfv(prog, diffuse, got);
    EXPECT_EQ(got[0], 9.0f);
    glGetUniformfv(prog, mvp, got);
    EXPECT_NE(got[0], 0.0f);
    // A changed material value is sent.
    s.mat.diffuse.r = 0.25f;
    drv->RenderPrimitive(&q.prim, 1);
    glGetUniformfv(prog, diffuse, got);
    EXPECT_EQ(got[0], 0.25f);
}

TEST_F(GL4Render, AdditiveMaterialsFadeToBlackInFog)
{
    Begin();
    LitScene s;
    s.Setup(drv, gvector(0, 0, 1));
    drv->FogEnable(1);
    drv->FogColor(gcolor(1, 0, 0, 1));
    s.mat.flags = 0x0002;
    drv->SetMaterial(&s.mat);
    Quad q(&s.mat, -1, -1, 1, 1, -5, 0);
    q.prim.normals = q.nrm;
    drv->RenderPrimitive(&q.prim, 1);
    const GLuint prog = drv->m_programinuse;
    const GLint fc = glGetUniformLocation(prog, "FogColor");
    ASSERT_GE(fc, 0);
    float got[4];
    glGetUniformfv(prog, fc, got);
    EXPECT_EQ(got[0], 0.0f);
    s.mat.flags = 0;
    drv->SetMaterial(&s.mat);
    drv->RenderPrimitive(&q.prim, 1);
    glGetUniformfv(drv->m_programinuse, fc, got);
    EXPECT_EQ(got[0], 1.0f);
}

// The fogged set is built by the first draw with fog on, not at the start; its programs draw
// what the same set built beforehand draws.
TEST_F(GL4Render, FoggedSetIsBuiltByTheFirstFoggedDrawAndDrawsAsOneBuiltBefore)
{
    Begin();
    ASSERT_NE(drv->m_matsets[0].materiallist, nullptr);
    EXPECT_EQ(drv->m_matsets[1].materiallist, nullptr);
    LitScene s;
    s.Setup(drv, gvector(0, 0, 1));
    drv->FogStart(1);
    drv->FogEnd(9);
    drv->FogColor(gcolor(1, 0, 0, 1));
    drv->SetMaterial(&s.mat);
    Quad q(&s.mat, -1, -1, 1, 1, -5, 0);
    q.prim.normals = q.nrm;
    unsigned pitch = 0;
    drv->RenderPrimitive(&q.prim, 1);
    const std::vector<uint8_t> clear = Frame(pitch);
    EXPECT_EQ(drv->m_matsets[1].materiallist, nullptr);  // no fog: nothing built

    drv->FogEnable(1);
    drv->CLS(3);
    drv->RenderPrimitive(&q.prim, 1);
    const std::vector<uint8_t> first = Frame(pitch);
    const GL4ShaderSet& fogged = drv->m_matsets[1];
    ASSERT_NE(fogged.materiallist, nullptr);
    EXPECT_EQ(fogged.count, kGL4MatPrograms);
    EXPECT_TRUE(std::find(fogged.materiallist, fogged.materiallist + 2 * fogged.count, drv->m_programinuse) !=
                fogged.materiallist + 2 * fogged.count);
    EXPECT_NE(first, clear);  // the fog shows
    // Drawn again with the set already there: the same program index, the same pixels.
    const ptrdiff_t index = std::find(fogged.materiallist, fogged.materiallist + 2 * fogged.count,
                                      drv->m_programinuse) - fogged.materiallist;
    drv->CLS(3);
    drv->RenderPrimitive(&q.prim, 1);
    EXPECT_EQ(drv->m_programinuse, fogged.materiallist[index]);
    EXPECT_EQ(Frame(pitch), first);
    // And against a set built before the draw, as the start used to build it.
    drv->destroyShaders(drv->m_matsets[1]);
    drv->createShaders(drv->m_matsets[1], true, false);
    drv->CLS(3);
    drv->RenderPrimitive(&q.prim, 1);
    EXPECT_EQ(drv->m_programinuse, drv->m_matsets[1].materiallist[index]);
    EXPECT_EQ(Frame(pitch), first);
    drv->FogEnable(0);
}

// Without "usefogshaders" 1 no fogged set is ever built: fog draws with the fog-less set.
TEST_F(GL4Render, NoFoggedSetWithoutFogShaders)
{
    Begin();
    drv->m_fogsetsonuse = false;
    LitScene s;
    s.Setup(drv, gvector(0, 0, 1));
    drv->SetMaterial(&s.mat);
    Quad q(&s.mat, -1, -1, 1, 1, -5, 0);
    q.prim.normals = q.nrm;
    drv->FogEnable(1);
    drv->RenderPrimitive(&q.prim, 1);
    EXPECT_EQ(drv->m_matsets[1].materiallist, nullptr);
    const GL4ShaderSet& plain = drv->m_matsets[0];
    EXPECT_TRUE(std::find(plain.materiallist, plain.materiallist + 2 * plain.count, drv->m_programinuse) !=
                plain.materiallist + 2 * plain.count);
    drv->FogEnable(0);
}

TEST_F(GL4Render, SetMaterialKeepsThePointerAndTheState)
{
    Begin();
    EXPECT_EQ(drv->SetMaterial(nullptr), -1);
    EXPECT_EQ(drv->m_material, nullptr);
    mat.flags = G3D_NODEPTHTEST;
    EXPECT_EQ(drv->SetMaterial(&mat), 0);
    EXPECT_EQ(drv->m_material, &mat);
    EXPECT_TRUE(drv->m_statebits & G3D_NODEPTHTEST);
    // A material changed after SetMaterial is what the next draw reads.
    mat.diffuse = gcolor(0, 0, 1, 1);
    Quad q(&mat, 0, 0, 1, 1);
    drv->RenderPrimitive(&q.prim, 1);
    unsigned pitch = 0;
    std::vector<uint8_t> f = Frame(pitch);
    EXPECT_EQ(Pixel(f.data(), pitch, drv->m_height, 10, 10)[0], 255);
    EXPECT_EQ(Pixel(f.data(), pitch, drv->m_height, 10, 10)[2], 0);
}

// A texture slot that is set but whose texture is not loaded samples white: the quad shows
// the material's colour, lit or in screen space, and nothing asserts.
TEST_F(GL4Render, ASetButUnloadedTextureSlotDrawsWhite)
{
    Begin();
    ZRTexture unloaded;  // no driver texture
    mat.textures[0] = &unloaded;
    mat.diffuse = gcolor(0.5f, 0.25f, 1.0f, 1);
    drv->SetMaterial(&mat);
    Quad q(&mat, 0, 0, 1, 1);
    drv->RenderPrimitive(&q.prim, 1);
    unsigned pitch = 0;
    std::vector<uint8_t> f = Frame(pitch);
    const uint8_t* px = Pixel(f.data(), pitch, drv->m_height, drv->m_width / 2, drv->m_height / 2);
    EXPECT_NEAR(px[2], 127, 1);
    EXPECT_NEAR(px[1], 63, 1);
    EXPECT_NEAR(px[0], 255, 1);
    mat.textures[0] = nullptr;
}

// The lit program's diffuse and ambient terms against Mesa's own fixed-function lighting in a
// compatibility context: the same directional light, normal and colours give the same
// pixel within 2 levels. (The lit program multiplies the material's diffuse colour in twice,
// as vertex colour and as material colour, so the fixed-function material is d × d.)
TEST_F(GL4Render, LitQuadMatchesFixedFunctionLighting)
{
    Begin();
    LitScene s;
    const float c = std::cos(1.0f), sn = std::sin(1.0f);
    s.Setup(drv, gvector(0, sn, c));
    drv->SetMaterial(&s.mat);
    Quad q(&s.mat, -1, -1, 1, 1, -5, 0);
    q.prim.texcoords = nullptr;
    q.prim.normals = q.nrm;
    drv->RenderPrimitive(&q.prim, 1);
    unsigned pitch = 0;
    std::vector<uint8_t> f = Frame(pitch);
    const uint8_t* ours = Pixel(f.data(), pitch, drv->m_height, drv->m_width / 2, drv->m_height / 2);

    GLFWwindow* own = glfwGetCurrentContext();
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    GLFWwindow* legacy = glfwCreateWindow(16, 16, "fixed function", nullptr, nullptr);
    if (!legacy)
        GTEST_SKIP() << "no compatibility context";
    glfwMakeContextCurrent(legacy);
    glViewport(0, 0, 16, 16);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float dir[4] = {0, sn, c, 0};
    const float lc[4] = {1.0f, 0.5f, 1.0f, 1};
    const float none[4] = {0, 0, 0, 1};
    const float amb[4] = {0.1f, 0.2f, 0.1f, 1};
    const float dd[4] = {0.8f * 0.8f, 0.6f * 0.6f, 0.4f * 0.4f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, dir);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lc);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dd);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, dd);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    uint8_t theirs[4] = {};
    glReadPixels(8, 8, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, theirs);
    glfwMakeContextCurrent(own);
    glfwDestroyWindow(legacy);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(ours[k], theirs[k], 2) << k;
    EXPECT_GT(theirs[2], 0);
}

namespace {

// A caller buffer holding a quad in pixels (fan order): 24-byte vertices {x, y, z, colour, u, v}
// with the packed colour given, or 20-byte ones {x, y, z, u, v} without colours (the
// material's diffuse colour then).
OGLVB* PixelQuadBuffer(OpenGLES* drv, float x0, float y0, float x1, float y1, const uint32_t* colour)
{
    const unsigned stride = colour ? 24 : 20;
    auto* vb = static_cast<OGLVB*>(drv->CreateVertexBuffer(4, stride, colour ? 0x142u : 0x102u, 0));
    if (!vb)
        return nullptr;
    const float corner[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::vector<uint8_t> bytes;
    for (const auto& c : corner) {
        const float xyz[3] = {c[0], c[1], 0}, uv[2] = {0, 0};
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(xyz), reinterpret_cast<const uint8_t*>(xyz) + 12);
        if (colour)
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(colour),
                         reinterpret_cast<const uint8_t*>(colour) + 4);
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(uv), reinterpret_cast<const uint8_t*>(uv) + 8);
    }
    vb->BufferSubData(0, unsigned(bytes.size()), bytes.data());
    return vb;
}

// The primitive a pixel quad buffer is drawn with.
ZRPrimitive PixelQuadPrim(ZRMaterial* m)
{
    ZRPrimitive p{};
    p.material = m;
    p.type = ZRPRIM_TRIFAN;
    p.flags = 0x40;
    p.numitems = 4;
    return p;
}

// R, G, B of a pixel of the frame (from the top left).
std::array<int, 3> FramePixel(OpenGLES* drv, int x, int y)
{
    unsigned pitch = 0;
    const uint8_t* b = static_cast<const uint8_t*>(drv->GetBuffer(pitch));
    const uint8_t* p = Pixel(b, pitch, drv->m_height, x, y);
    return {p[2], p[1], p[0]};
}

}  // namespace

// Every draw from a caller buffer reads that buffer's vertices, whatever was drawn before it:
// another buffer of the same store, the same buffer again after a draw from client memory,
// and a buffer of another layout made after the first was destroyed.
TEST_F(GL4Render, BufferDrawsReadTheirOwnVertices)
{
    Begin();
    drv->SetMaterial(&mat);
    const uint32_t red = 0xff0000ff, green = 0xff00ff00;
    OGLVB* a = PixelQuadBuffer(drv, 10, 10, 60, 60, &red);
    OGLVB* b = PixelQuadBuffer(drv, 100, 10, 150, 60, &green);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetID(), b->GetID());
    ZRPrimitive prim = PixelQuadPrim(&mat);
    using RGB = std::array<int, 3>;
    drv->RenderPrimitive(a, nullptr, &prim, 1);
    drv->RenderPrimitive(b, nullptr, &prim, 1);
    drv->RenderPrimitive(b, nullptr, &prim, 1);
    EXPECT_EQ(FramePixel(drv, 35, 35), (RGB{255, 0, 0}));
    EXPECT_EQ(FramePixel(drv, 125, 35), (RGB{0, 255, 0}));

    Quad q(&mat, 200, 10, 250, 60, 0, 0x40);
    drv->RenderPrimitive(a, nullptr, &prim, 1);
    drv->RenderPrimitive(&q.prim, 1);
    drv->CLS(3);
    drv->RenderPrimitive(a, nullptr, &prim, 1);
    EXPECT_EQ(FramePixel(drv, 35, 35), (RGB{255, 0, 0}));
    EXPECT_EQ(FramePixel(drv, 225, 35), (RGB{0, 0, 0}));

    drv->DestroyVertexBuffer(a);
    OGLVB* c = PixelQuadBuffer(drv, 10, 100, 60, 150, nullptr);
    ASSERT_TRUE(c);
    mat.diffuse = gcolor(0, 0, 1, 1);
    drv->SetMaterial(&mat);
    drv->CLS(3);
    drv->RenderPrimitive(c, nullptr, &prim, 1);
    EXPECT_EQ(FramePixel(drv, 35, 125), (RGB{0, 0, 255}));
    EXPECT_EQ(FramePixel(drv, 35, 35), (RGB{0, 0, 0}));
    drv->DestroyVertexBuffer(b);
    drv->DestroyVertexBuffer(c);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A buffer without colours takes the material's diffuse colour: after a draw with a colour
// array, when the same material is set again, and after the context is set up again (which
// resets GL's constant colour).
TEST_F(GL4Render, BuffersWithoutColoursTakeTheMaterialsColour)
{
    Begin();
    mat.diffuse = gcolor(0.25f, 0.5f, 0.75f, 1);
    drv->SetMaterial(&mat);
    const uint32_t green = 0xff00ff00;
    OGLVB* plain = PixelQuadBuffer(drv, 10, 10, 60, 60, nullptr);
    OGLVB* coloured = PixelQuadBuffer(drv, 100, 10, 150, 60, &green);
    ASSERT_TRUE(plain && coloured);
    ZRPrimitive prim = PixelQuadPrim(&mat);
    auto near = [](const std::array<int, 3>& got) {
        return std::abs(got[0] - 63) <= 1 && std::abs(got[1] - 127) <= 1 && std::abs(got[2] - 191) <= 1;
    };
    drv->RenderPrimitive(plain, nullptr, &prim, 1);
    EXPECT_TRUE(near(FramePixel(drv, 35, 35)));
    drv->RenderPrimitive(coloured, nullptr, &prim, 1);
    drv->SetMaterial(&mat);
    drv->CLS(3);
    drv->RenderPrimitive(plain, nullptr, &prim, 1);
    EXPECT_TRUE(near(FramePixel(drv, 35, 35)));
    EXPECT_EQ(FramePixel(drv, 125, 35), (std::array<int, 3>{0, 0, 0}));
    drv->DestroyVertexBuffer(plain);
    drv->DestroyVertexBuffer(coloured);

    drv->UnloadResources();
    drv->ReloadResources();
    drv->CLS(3);
    drv->BeginScene();
    drv->SetMaterial(&mat);
    plain = PixelQuadBuffer(drv, 10, 10, 60, 60, nullptr);
    ASSERT_TRUE(plain);
    drv->RenderPrimitive(plain, nullptr, &prim, 1);
    EXPECT_TRUE(near(FramePixel(drv, 35, 35)));
    drv->DestroyVertexBuffer(plain);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
