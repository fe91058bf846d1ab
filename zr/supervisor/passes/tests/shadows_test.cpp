// Shadow maps: the splits and radii, the targets and their fallbacks, the pass's gates and
// the shadow worker's rings and signals.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/passes/shadowdisplay.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/tests/proxyreplay.h"

TEST(ShadowSplits, PositiveSplitsBecomeNonDecreasing)
{
    struct Case {
        float in[4], out[4];
    } cases[] = {
        {{100, 50, 3000, 20000}, {100, 100, 3000, 20000}},
        {{300, 200, 100, 20000}, {300, 300, 300, 20000}},
        {{100, 500, 0, 20000}, {100, 500, 0, 20000}},  // a zero split is left alone
        {{5, 0, 0, 0}, {5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        float s[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ZRCascadeSet set;
        set.radii[2] = 7;
        ValidateCascadeSplits(s, set);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(s[i], c.out[i]) << c.in[0] << "," << c.in[1] << " #" << i;
        EXPECT_EQ(set.radii[2], 0.0f);  // validation drops the cached radii
    }
}

TEST(ShadowSplits, RadiiRoundUpToSixteenths)
{
    for (auto [in, out] : {std::pair{123.4f, 123.4375f}, {1.0f, 1.0f}, {0.01f, 0.0625f}, {64.0625f, 64.0625f}})
        EXPECT_EQ(RoundCascadeRadius(in), out) << in;
    zrmatrix m;
    identitymat(m);
    m[2][0] = 2;
    m[2][3] = 1;
    MapLightDepth(m);
    EXPECT_EQ(m[2][0], 1.0f);
    EXPECT_EQ(m[2][2], 0.5f);
    EXPECT_EQ(m[2][3], 1.0f);
}

namespace {
// The resource renderer with shader programs and shadow maps on; it can refuse the
// multisampled shadow target.
class ShadowRenderer : public ResourceRenderer {
public:
    int IsEnabled(ZRGL_ENABLE id) override
    {
        if (id == ZRGL_SHADERS || id == ZRGL_SHADOWMAPS)
            return 1;
        return ResourceRenderer::IsEnabled(id);
    }
    ZRGLTexture* NewTexture(GImage* image, int flags) override
    {
        if (refuseMultisampled && uint32_t(flags) == 0xF0000012u)
            return nullptr;
        return ResourceRenderer::NewTexture(image, flags);
    }
    void SetRenderTarget(ZRGLTexture* t, int) override { targets.push_back(t); }
    // The matrix operations through GLM (rows of our matrices are GLM's columns read across).
    static void FromGlm(const glm::mat4& g, zrmatrix& out)
    {
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                out[r][c] = g[c][r];
    }
    static glm::vec3 V3(const gvector& v) { return {v.x, v.y, v.z}; }
    void ViewMatrix(zrmatrix& out, const gvector& pos, const gvector& dir, const gvector& up) override
    {
        FromGlm(glm::lookAt(V3(pos), V3(pos) + V3(dir), V3(up)), out);
    }
    void OrthoProjectionMatrix(zrmatrix& out, const gvector& lo, const gvector& hi) override
    {
        FromGlm(glm::ortho(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z), out);
    }
    void ProjectionMatrix(zrmatrix& out, float fov, float invAspect, float n, float f) override
    {
        FromGlm(glm::perspective(glm::radians(fov), 1.0f / invAspect, n, f), out);
    }
    void SetCamera(ZRGL_RenderEyeTypes, gvector* p, gvector* d, gvector* u) override
    {
        camera[0] = *p;
        camera[1] = *d;
        camera[2] = *u;
    }
    void GetCameraInfo(ZRGL_RenderEyeTypes, gvector* p, gvector* d, gvector* u) override
    {
        *p = camera[0];
        *d = camera[1];
        *u = camera[2];
    }
    void GetViewMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) override { ViewMatrix(out, camera[0], camera[1], camera[2]); }
    float GetFOV() const override { return 60.0f; }
    float GetNearZClip() const override { return 1.0f; }
    float GetFarZClip() const override { return 20000.0f; }
    void SetProjectionMatrix(const zrmatrix&) override { projections++; }
    void SetViewport(float x, float y, float w, float h) override { viewports.push_back({x, y, w, h}); }
    // The casters' draws: the primitive and the translation pushed before it.
    void TranslateMatrix(const gvector& v) override { translation = v; }
    void RenderPrimitive(ZRPrimitive* prim, unsigned) override
    {
        if (prim && prim->type == ZRPRIM_TRISTRIP && prim->numitems == 4 && prim->texcoords) {
            std::array<float, 8> uv;
            std::copy(prim->texcoords, prim->texcoords + 8, uv.begin());
            quads.push_back({prim->material, uv, targets.empty() ? nullptr : targets.back()});
            return;
        }
        drawn.push_back({prim, translation});
    }
    // The screen quads drawn (the blur's): material, texture coordinates and target.
    struct Quad {
        ZRMaterial* material;
        std::array<float, 8> uv;
        ZRGLTexture* target;
    };
    std::vector<Quad> quads;
    void RenderPrimitive(ZRGLVB*, ZRGLIB*, ZRPrimitive* prim, unsigned) override
    {
        drawn.push_back({prim, translation});
    }
    struct Drawn {
        ZRPrimitive* prim;
        gvector at;
        bool operator==(const Drawn& o) const
        {
            return prim == o.prim && at.x == o.at.x && at.y == o.at.y && at.z == o.at.z;
        }
    };
    gvector translation{0, 0, 0};
    std::vector<Drawn> drawn;
    gvector camera[3] = {gvector(10, 20, 30), gvector(0, 0, 1), gvector(0, 1, 0)};
    std::vector<std::array<float, 4>> viewports;
    int projections = 0;
    int AddLight(ZRLight*) override { return 0; }
    bool refuseMultisampled = false;
    std::vector<ZRGLTexture*> targets;
};
void* InstantiateShadowRenderer(void*) { return static_cast<ZRGL*>(new ShadowRenderer); }
DriverInfo g_shadowDriverInfo = {"Shadow ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                 InstantiateShadowRenderer, DestroyResourceRenderer, nullptr};

class Shadows : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_zrShadowSettings = ZRShadowSettings();
        std::filesystem::create_directory(m_dir.Path() / "shaders");
        m_dir.WriteFile("shaders/shadow.cg.test", "shadow");
        m_dir.WriteFile("shaders/shadowblur.cg.test", "blur");
        m_dir.WriteFile("shaders/glow.cg.test", "glow");
        m_list.rows = {{"shaders/shadow.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
                       {"shaders/shadowblur.cg", "ShadowBlurVPClassFactory", "ShadowBlurFPClassFactory"},
                       {"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"}};
    }
    void TearDown() override
    {
        m_sup.reset();
        SetEffectInfoLists(nullptr);
        g_zrShadowSettings = ZRShadowSettings();
        g_shadowCockpitHooks = ZRShadowCockpitHooks();
        g_vrMode = 0;
    }
    void Start(bool withShaders = true)
    {
        SetEffectInfoLists(withShaders ? &m_list : nullptr);
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        static DriverInfo* records[] = {&g_shadowDriverInfo, nullptr};
        m_sup->RegisterDrivers(records, nullptr);
        ASSERT_TRUE(m_sup->SetVideoDriver(&g_shadowDriverInfo));
        m_gl = static_cast<ShadowRenderer*>(m_sup->GetDirectVideoDriver());
        ASSERT_EQ(m_sup->CompileShaders(), 1);
    }
    TempWorkDir m_dir;
    CaptureLog m_log{0};
    ShaderListFixture m_list;
    std::unique_ptr<ZRSupervisor> m_sup;
    ShadowRenderer* m_gl = nullptr;
};
}  // namespace

namespace {
// A posted mesh object of one triangle primitive (with or without indices) under its own
// material, placed at a world point.
struct Caster {
    ZRMesh* mesh = nullptr;
    ZRMeshObject* object = nullptr;
    ZRPrimitive* prim = nullptr;
    Caster(ZRSupervisor& sup, const char* material, gvector at, int indices = 3)
    {
        mesh = new ZRMesh;
        mesh->m_radius = 1;
        prim = NewPrimitive(6, 3, indices, true);
        for (int i = 0; i < 9; i++)
            prim->positions[i] = float(i % 3 == 0);
        for (int i = 0; i < indices; i++)
            prim->indices[i] = uint16_t(i);
        prim->material = sup.GetMaterial(material);
        mesh->AddPrimitive(prim, nullptr, nullptr, nullptr, nullptr);
        object = new ZRMeshObject(mesh, nullptr, nullptr);
        object->position = at;
        object->Post(0);
    }
    ~Caster()
    {
        object->Unpost(0);
        delete object;
    }
};
}  // namespace

TEST(ShadowCasters, SortIsStableByEntryThenNearerFirst)
{
    // Entries without a primitive sort first; equal entries with equal keys keep the order
    // they were collected in (enough of them that an unstable sort would mix them).
    ZRPrimitive prim;
    ZROPrimitive none, some;
    some.primitive = &prim;
    std::vector<ZRShadowCaster> casters;
    for (int i = 0; i < 60; i++) {
        ZRShadowCaster c;
        c.entry = i % 3 ? &some : &none;
        c.distancekey = float((i * 7) % 2);
        c.object = reinterpret_cast<ZRMeshObject*>(uintptr_t(i + 1) * 16);  // the tag: collection order
        casters.push_back(c);
    }
    SortShadowCasters(casters);
    ASSERT_EQ(casters.size(), 60u);
    for (size_t i = 1; i < casters.size(); i++) {
        const ZRShadowCaster& a = casters[i - 1];
        const ZRShadowCaster& b = casters[i];
        const int c = CompareRenderEntries(a.entry, b.entry);
        ASSERT_LE(c, 0) << i;
        if (c == 0) {
            ASSERT_LE(a.distancekey, b.distancekey) << i;
            if (a.distancekey == b.distancekey)
                EXPECT_LT(uintptr_t(a.object), uintptr_t(b.object)) << "collection order kept at " << i;
        }
    }
    EXPECT_EQ(casters.front().entry, &none);
}

TEST(ShadowCasters, TheLightBoxHoldsWhatLiesWithinItsRadiusAndDepth)
{
    // Light along +z from (0, 0, 0) with up +y: the box is |x|, |y| ≤ r and |z| ≤ 20000.
    ZRFrustum box;
    BuildShadowFrustum(box, gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0), 10);
    struct Case {
        gvector at;
        float radius;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, 0, true},      {{9, -9, 19000}, 0, true}, {{11, 0, 0}, 0, false}, {{11, 0, 0}, 2, true},
        {{0, -12, 0}, 1, false},   {{0, 0, -20001}, 0, false}, {{0, 0, 20001}, 0, false}, {{0, 0, 20001}, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SphereInFrustum(&box, &c.at, c.radius), c.inside) << c.at.x << "," << c.at.y << "," << c.at.z;
}

TEST_F(Shadows, CastersAreCollectedSortedAndDrawnPerCascade)
{
    Start();
    m_sup->CreateShadowResources();
    ZRLight light;
    light.position = gvector(-1, -2, -0.5f);
    m_sup->AddLight(&light);
    // Ahead of the camera (10, 20, 30) looking along +z, inside cascade 0's light box.
    const gvector ahead(10, 20, 80), beside(12, 21, 70);
    Caster b(*m_sup, "b", ahead);                      // drawn
    Caster a(*m_sup, "a", beside);                     // drawn
    Caster off(*m_sup, "a", beside);                   // cast-shadows bit cleared
    off.object->flags &= ~8u;
    Caster deep(*m_sup, "a", beside);                  // deep inside a fog volume
    deep.object->m_scene.fogclass = 2;
    Caster edge(*m_sup, "a", ahead);                   // at a fog volume's edge: drawn
    edge.object->m_scene.fogclass = 1;
    Caster faraway(*m_sup, "a", gvector(1e6f, 20, 80));  // outside every light box
    Caster empty(*m_sup, "a", ahead, 0);               // no indices
    m_sup->RenderShadowMaps();
    const ZRShadowSetJob& job = m_sup->GetShadowJob(0);
    ASSERT_EQ(job.count, 4);
    const std::vector<ZRShadowCaster>& first = job.cascades[0].casters;
    std::set<ZRMeshObject*> objects;
    for (const ZRShadowCaster& c : first)
        objects.insert(c.object);
    EXPECT_EQ(objects, (std::set<ZRMeshObject*>{a.object, b.object, edge.object}));
    ASSERT_EQ(first.size(), 3u);
    // In the render-list order.
    for (size_t i = 1; i < first.size(); i++)
        EXPECT_LE(CompareRenderEntries(first[i - 1].entry, first[i].entry), 0) << i;
    EXPECT_EQ(first[0].position.x, first[0].object->position.x);
    // Every cascade's casters are drawn, in their order, at the transforms taken.
    std::vector<ShadowRenderer::Drawn> wanted;
    for (int i = 0; i < job.count; i++)
        for (const ZRShadowCaster& c : job.cascades[i].casters)
            wanted.push_back({c.entry->primitive, c.position});
    EXPECT_GE(wanted.size(), 3u);
    EXPECT_EQ(m_gl->drawn, wanted);
    for (const auto& d : m_gl->drawn)
        EXPECT_TRUE(d.prim == a.prim || d.prim == b.prim || d.prim == edge.prim);
    // A second pass collects afresh (nothing piles up). The pass leaves the last light camera
    // set: the frame sets its own view first.
    m_gl->drawn.clear();
    m_gl->camera[0] = gvector(10, 20, 30);
    m_gl->camera[1] = gvector(0, 0, 1);
    m_gl->camera[2] = gvector(0, 1, 0);
    m_sup->RenderShadowMaps();
    EXPECT_EQ(m_sup->GetShadowJob(0).cascades[0].casters.size(), 3u);
    EXPECT_EQ(m_gl->drawn, wanted);
    m_sup->RemoveLight(&light);
}

TEST_F(Shadows, TheAtlasHoldsFourTilesAndFallsBackWithoutMultisampling)
{
    Start();
    m_gl->textures.clear();
    m_sup->CreateShadowResources();
    ASSERT_NE(m_sup->GetShadowMap(0), nullptr);
    EXPECT_EQ(m_sup->GetShadowMap(1), nullptr);
    ASSERT_EQ(m_gl->textures.size(), 2u);  // atlas and blur target; no cockpit map outside VR
    for (const MadeTexture& t : m_gl->textures) {
        EXPECT_EQ(t.width, 2048);
        EXPECT_EQ(t.height, 2048);
        EXPECT_EQ(t.format, 5);
        EXPECT_EQ(uint32_t(t.flags), 0xF0000012u);
    }
    ASSERT_NE(m_sup->GetShadowMaterial(), nullptr);
    EXPECT_STREQ(m_sup->GetShadowMaterial()->name, "shadowmaterial");
    EXPECT_NE(m_sup->GetShadowMaterial()->fragmenteffect, nullptr);
    EXPECT_EQ(m_sup->GetShadowBlurMaterial()->flags, 12u);
    EXPECT_EQ(g_shadowState.maps[0], m_sup->GetShadowMap(0));
    EXPECT_EQ(g_shadowState.count, 4);
    EXPECT_TRUE(m_log.Has("Creating 2048x2048 shadowmap."));

    // Without multisampling the atlas is made plain; the blur target is then missing.
    m_sup->ReleaseShadowResources();
    EXPECT_EQ(m_sup->GetShadowMap(0), nullptr);
    m_gl->textures.clear();
    m_gl->refuseMultisampled = true;
    m_sup->CreateShadowResources();
    ASSERT_NE(m_sup->GetShadowMap(0), nullptr);
    EXPECT_EQ(m_sup->GetShadowMap(0)->m_flags, 0xEC000012u);
    EXPECT_TRUE(m_log.Has("Failed to create MSAA 2048x2048 shadowmap."));
}

TEST_F(Shadows, NoProgramNoResources)
{
    Start(false);
    m_sup->CreateShadowResources();
    EXPECT_EQ(m_sup->GetShadowMap(0), nullptr);
    EXPECT_EQ(m_sup->GetShadowMaterial(), nullptr);
    m_sup->RenderShadowMaps();
    EXPECT_TRUE(m_gl->targets.empty());
}

TEST_F(Shadows, ResizeFallsBackToThePreviousSize)
{
    Start();
    m_sup->CreateShadowResources();
    g_zrShadowSettings.rshadowmapsize = 512;
    m_sup->ResizeShadowMaps();
    EXPECT_EQ(m_sup->GetShadowMap(0)->m_width, 1024);
    EXPECT_EQ(m_sup->GetShadowBlurTarget()->m_width, 1024);

    // Every request refused: back to 512, then off.
    m_gl->refuseTextures = true;
    g_zrShadowSettings.rshadowmapsize = 4096;
    m_sup->ResizeShadowMaps();
    EXPECT_EQ(g_zrShadowSettings.rshadowmapsize, 512u);
    EXPECT_EQ(m_sup->GetShadowMap(0), nullptr);
    EXPECT_EQ(g_shadowState.maps, nullptr);
    EXPECT_TRUE(m_log.Has("Failed to set shadow texture size to 4096. Setting it back to 512."));
    EXPECT_TRUE(m_log.Has("Failed to set shadow texture size to 512. Disabling shadows."));
}

TEST_F(Shadows, FogPublishesNullMapsAndDrawsNothing)
{
    Start();
    m_sup->CreateShadowResources();
    ZRLight light;
    m_sup->AddLight(&light);
    m_sup->FogEnable(1);
    m_sup->RenderShadowMaps();
    EXPECT_EQ(g_shadowState.maps, nullptr);
    EXPECT_EQ(g_shadowState.count, 4);
    EXPECT_TRUE(m_gl->targets.empty());
    // Without fog the atlas is drawn (directly: no render proxies).
    m_sup->FogEnable(0);
    m_sup->RenderShadowMaps();
    EXPECT_EQ(g_shadowState.maps[0], m_sup->GetShadowMap(0));
    ASSERT_EQ(m_gl->targets.size(), 1u);
    EXPECT_EQ(m_gl->targets[0], m_sup->GetShadowMap(0)->m_texture);
    m_sup->RemoveLight(&light);
}

// Shadows switched off: the receivers see no maps, neither the one created nor the one the
// last frame drew (it would stay on them, frozen); switched on again, the pass draws and
// publishes the atlas.
TEST_F(Shadows, ShadowsOffPublishesNullMapsAndDrawsNothing)
{
    Start();
    m_sup->CreateShadowResources();
    ZRLight light;
    m_sup->AddLight(&light);
    const int doshadows = g_zrShadowSettings.rdoshadows;
    for (int drawnBefore : {0, 1}) {
        SCOPED_TRACE(drawnBefore);
        m_gl->targets.clear();
        if (drawnBefore) {
            g_zrShadowSettings.rdoshadows = 1;
            m_sup->RenderShadowMaps();
            ASSERT_EQ(g_shadowState.maps[0], m_sup->GetShadowMap(0));
            m_gl->targets.clear();
        }
        g_zrShadowSettings.rdoshadows = 0;
        m_sup->RenderShadowMaps();
        EXPECT_EQ(g_shadowState.maps, nullptr);
        EXPECT_EQ(g_shadowState.count, 4);
        EXPECT_TRUE(m_gl->targets.empty());
    }
    g_zrShadowSettings.rdoshadows = 1;
    m_sup->RenderShadowMaps();
    EXPECT_EQ(g_shadowState.maps[0], m_sup->GetShadowMap(0));
    EXPECT_EQ(m_gl->targets.size(), 1u);
    g_zrShadowSettings.rdoshadows = doshadows;
    m_sup->RemoveLight(&light);
}

namespace {
gvector Apply(const zrmatrix& m, const gvector& p)
{
    gvector out;
    multmat_w(m, p, out);
    return out;
}
}  // namespace

TEST_F(Shadows, CascadesCoverTheirSlicesInTheAtlasQuarters)
{
    Start();
    m_sup->CreateShadowResources();
    ZRLight light;
    light.position = gvector(-1, -2, -0.5f);  // a directional light shining along +x, +y, +z
    m_sup->AddLight(&light);
    m_sup->RenderShadowMaps();
    ASSERT_EQ(m_gl->viewports.size(), 5u);
    const float quarters[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m_gl->viewports[i][0], quarters[i][0]);
        EXPECT_EQ(m_gl->viewports[i][1], quarters[i][1]);
        EXPECT_EQ(m_gl->viewports[i][2], 0.5f);
    }

    const ZRCascadeSet& set = GetCascadeSet(0);
    const ZRShadowSetJob& job = m_sup->GetShadowJob(0);
    ASSERT_EQ(job.count, 4);
    // The eye camera the cascades were computed for (the drawing leaves the last light
    // camera set; the scene sets its own next).
    const gvector P(10, 20, 30), D(0, 0, 1);
    const float splits[5] = {0, 100, 500, 3000, 20000};
    const float f = 20000, n = 1;
    const float tanY = std::tan(glm::radians(30.0f)), tanX = tanY / 0.75f;
    for (int i = 0; i < 4; i++) {
        // Radii: multiples of 1/16, growing with the cascades.
        EXPECT_EQ(set.radii[i] * 16, std::floor(set.radii[i] * 16)) << i;
        if (i > 0)
            EXPECT_GT(set.radii[i], set.radii[i - 1]);
        EXPECT_FLOAT_EQ(set.scales[i].x, 1 / set.radii[i]);
        // Every corner of the slice lies inside the light box the cascade is drawn with.
        zrmatrix V, OV;
        m_gl->ViewMatrix(V, job.cascades[i].centre, job.cascades[i].direction, job.cascades[i].up);
        multmat(job.cascades[i].projection, V, OV);
        for (int k = 0; k < 8; k++) {
            // Distances along the view of the slice's two ends, as the cascade computes
            // them: near + (far − near) × split / far.
            const float depth = n + (f - n) * splits[i + (k >> 2)] / f;
            const float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f;
            const gvector corner(P.x + sx * tanX * depth, P.y + sy * tanY * depth, P.z + D.z * depth);
            const gvector inLight = Apply(OV, corner);
            EXPECT_LE(std::fabs(inLight.x), 1.0001f) << i << "/" << k;
            EXPECT_LE(std::fabs(inLight.y), 1.0001f) << i << "/" << k;
        }
        // The view-to-light matrix against GLM: unit ortho × rotation-only look-at × E⁻¹,
        // depth to 0…1.
        const glm::vec3 L(1, 2, 0.5f);
        const gvector up = ShadowLightUp(gvector(1, 2, 0.5f));
        glm::mat4 expected = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -20000.0f, 20000.0f) *
                             glm::lookAt(glm::vec3(0), L, glm::vec3(up.x, up.y, up.z)) *
                             glm::inverse(glm::lookAt(glm::vec3(P.x, P.y, P.z), glm::vec3(P.x, P.y, P.z + 1),
                                                      glm::vec3(0, 1, 0)));
        for (int c = 0; c < 4; c++) {
            expected[c][2] *= 0.5f;
        }
        expected[3][2] += 0.5f;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(set.matrices[i][r][c], expected[c][r], 1e-4) << i << ":" << r << c;
    }
    // The radii are cached: a second pass keeps them.
    const float r0 = set.radii[0];
    m_sup->RenderShadowMaps();
    EXPECT_EQ(GetCascadeSet(0).radii[0], r0);
    m_sup->RemoveLight(&light);
}

// The shadow worker: with render proxies the same cascades are recorded on the worker into the
// second proxy and replayed by the first at the point of the frame where the pass stood; the
// renderer sees the same viewports, projections and targets as when drawn directly.
TEST_F(Shadows, TheWorkerDrawsWhatTheDirectPassDraws)
{
    struct Seen {
        std::vector<std::array<float, 4>> viewports;
        int projections = 0;
        size_t targets = 0;
        zrmatrix matrices[4];
        std::vector<ShadowRenderer::Drawn> drawn, wanted;
    };
    auto pass = [&](bool proxied) {
        Start();
        ZRLight light;
        light.position = gvector(-1, -2, -0.5f);
        m_sup->AddLight(&light);
        // Casters in the first cascades: collected on the game thread, drawn by the worker.
        auto near = std::make_unique<Caster>(*m_sup, "hull", gvector(10, 20, 80));
        auto next = std::make_unique<Caster>(*m_sup, "wing", gvector(40, 10, 300));
        next->object->orientation = quaternion(0, 0.6f, 0, 0.8f);
        // The frame's view, set through the drawing interface of the game thread.
        auto view = [&] {
            const gvector p(10, 20, 30), d(0, 0, 1), u(0, 1, 0);
            m_sup->SetFOV(60);
            m_sup->SetNearZClip(1);
            m_sup->SetFarZClip(20000);
            m_sup->SetCamera(ZRGL_EYE_MAIN, &p, &d, &u);
        };
        if (!proxied) {
            m_sup->CreateShadowResources();
            view();
            ZRGL* gl = m_sup->GetVideoDriver();
            gl->BeginScene();
            m_sup->RenderShadowMaps();
            m_sup->WaitForRenderWorkers();
            gl->EndScene();
        } else {
            // The proxies ask the renderer's matrix helpers and capability switches from the
            // recording threads too: the slot log (a plain vector) stays off.
            m_gl->m_record = nullptr;
            m_sup->CreateRenderProxies();
            ZRGL_Proxy* first = m_sup->GetProxy(0);
            std::atomic<bool> stop{false};
            std::thread render([&] { ReplayUntil(first, stop); });
            std::thread game([&] {
                // The pass's targets are made through the first proxy.
                m_sup->AttachEffectsToProxy();
                if (!m_sup->GetShadowMap(0))
                    m_sup->CreateShadowResources();
                view();
                ZRGL* gl = m_sup->GetVideoDriver();
                gl->BeginScene();
                m_sup->RenderShadowMaps();
                gl->EndScene();
                m_sup->WaitForRenderWorkers();
                gl->Flip();
                first->FlushAndWait();
            });
            game.join();
            stop = true;
            render.join();
        }
        Seen seen;
        seen.viewports = m_gl->viewports;
        seen.projections = m_gl->projections;
        seen.targets = m_gl->targets.size();
        seen.drawn = m_gl->drawn;
        const ZRShadowSetJob& job = m_sup->GetShadowJob(0);
        for (int i = 0; i < job.count; i++)
            for (const ZRShadowCaster& c : job.cascades[i].casters)
                seen.wanted.push_back({c.entry->primitive, c.position});
        for (int i = 0; i < 4; i++)
            std::memcpy(seen.matrices[i], GetCascadeSet(0).matrices[i], sizeof(zrmatrix));
        m_sup->RemoveLight(&light);
        near.reset();
        next.reset();
        m_sup.reset();
        return seen;
    };
    const Seen direct = pass(false);
    const Seen worker = pass(true);
    ASSERT_EQ(direct.viewports.size(), 5u);
    EXPECT_EQ(worker.viewports, direct.viewports);
    EXPECT_EQ(worker.projections, direct.projections);
    EXPECT_GE(worker.targets, 1u);
    EXPECT_GE(direct.drawn.size(), 2u);
    // Each run draws its casters in the order its game thread sorted them (the order of
    // two materials follows their addresses, made anew in each run; the proxy hands the
    // renderer copies of the primitives): the same casters at the same transforms either way.
    auto at = [](const std::vector<ShadowRenderer::Drawn>& d) {
        std::vector<std::array<float, 3>> out;
        for (const auto& x : d)
            out.push_back({x.at.x, x.at.y, x.at.z});
        return out;
    };
    EXPECT_EQ(direct.drawn, direct.wanted);
    EXPECT_EQ(at(worker.drawn), at(worker.wanted));
    auto places = [&](const std::vector<ShadowRenderer::Drawn>& d) {
        const auto v = at(d);
        return std::multiset<std::array<float, 3>>(v.begin(), v.end());
    };
    EXPECT_EQ(places(worker.drawn), places(direct.drawn));
    for (int i = 0; i < 4; i++)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(worker.matrices[i][r][c], direct.matrices[i][r][c],
                            1e-4f * std::max(1.0f, std::fabs(direct.matrices[i][r][c])));
}

// The worker records from what the game thread prepared: the game thread may move the casters
// as soon as the pass has handed the job over (ThreadSanitizer watches the objects), and each
// frame's draws stand where the casters stood at that frame's pass.
TEST_F(Shadows, TheWorkerReadsNoLiveObject)
{
    Start();
    ZRLight light;
    light.position = gvector(-1, -2, -0.5f);
    m_sup->AddLight(&light);
    Caster ball(*m_sup, "hull", gvector(10, 20, 80));
    g_zrShadowSettings.rblurshadow = 1;
    m_gl->m_record = nullptr;  // the slot log is a plain vector; the proxies call from two threads
    m_sup->CreateRenderProxies();
    ZRGL_Proxy* first = m_sup->GetProxy(0);
    constexpr int kFrames = 6;
    std::atomic<bool> stop{false};
    std::thread render([&] { ReplayUntil(first, stop); });
    std::thread game([&] {
        m_sup->AttachEffectsToProxy();
        if (!m_sup->GetShadowMap(0))
            m_sup->CreateShadowResources();
        for (int f = 0; f < kFrames; f++) {
            const gvector p(10, 20, 30), d(0, 0, 1), u(0, 1, 0);
            m_sup->SetCamera(ZRGL_EYE_MAIN, &p, &d, &u);
            ZRGL* gl = m_sup->GetVideoDriver();
            gl->BeginScene();
            m_sup->RenderShadowMaps();
            // The rest of the frame: the caster moves and the glow's screen quad is drawn
            // while the worker records (and blurs).
            ball.object->position.x += 1;
            ZRPrimitive* quad = m_sup->GetGlowScreenQuad();
            ASSERT_NE(quad, nullptr);
            quad->texcoords[0] = float(f);
            gl->RenderPrimitive(quad, 1);
            ball.object->orientation = quaternion(0, 0.6f, 0, 0.8f);
            gl->EndScene();
            m_sup->WaitForRenderWorkers();
            gl->Flip();
            first->FlushAndWait();
        }
    });
    game.join();
    stop = true;
    render.join();
    ASSERT_FALSE(m_gl->drawn.empty());
    ASSERT_EQ(m_gl->drawn.size() % kFrames, 0u);
    const size_t n = m_gl->drawn.size() / kFrames;
    for (size_t i = 0; i < m_gl->drawn.size(); i++)
        EXPECT_EQ(m_gl->drawn[i].at.x, 10.0f + float(i / n)) << i;
    m_sup->RemoveLight(&light);
}

TEST_F(Shadows, EachBlurPassDrawsTwoQuadsThroughTheScratchTarget)
{
    Start();
    m_sup->InitGlow();
    m_sup->CreateShadowResources();
    ZRLight light;
    light.position = gvector(-1, -2, -0.5f);
    m_sup->AddLight(&light);
    ZRPrimitive* glow = m_sup->GetGlowScreenQuad();
    ASSERT_NE(glow, nullptr);
    std::array<float, 8> glowUV;
    std::copy(glow->texcoords, glow->texcoords + 8, glowUV.begin());
    for (int passes : {0, 1, 2}) {
        g_zrShadowSettings.rblurshadow = passes;
        m_gl->quads.clear();
        m_sup->RenderShadowMaps();
        ASSERT_EQ(m_gl->quads.size(), size_t(2 * passes)) << passes;
        ZRGLTexture* atlas = m_sup->GetShadowMap(0)->m_texture;
        ZRGLTexture* scratch = m_sup->GetShadowBlurTarget()->m_texture;
        for (int k = 0; k < passes; k++) {
            const auto& into = m_gl->quads[size_t(2 * k)];
            const auto& back = m_gl->quads[size_t(2 * k + 1)];
            EXPECT_EQ(into.material, m_sup->GetShadowBlurMaterial());
            EXPECT_EQ(into.target, scratch);
            EXPECT_EQ(back.target, atlas);
            EXPECT_EQ(into.uv, (std::array<float, 8>{1, 0, 1, 1, 0, 0, 0, 1}));
            EXPECT_EQ(back.uv, (std::array<float, 8>{0, 1, 0, 0, 1, 1, 1, 0}));
        }
        // The glow's own quad is left alone; the blur material keeps no map.
        EXPECT_EQ(std::equal(glowUV.begin(), glowUV.end(), glow->texcoords), true);
        EXPECT_EQ(m_sup->GetShadowBlurMaterial()->textures[0], nullptr);
    }
    m_sup->RemoveLight(&light);
}

namespace {
struct CockpitScene {
    static inline bool visible = false;
    static inline ZR3DObject* viewer = nullptr;
    static inline ZRMeshObject* shown = nullptr;
};
}  // namespace

// In head-mounted display mode the cockpit set draws one cascade into the cockpit map while
// the cockpit shows: without the object the cockpit camera views from, with the cockpit
// object itself last; the viewer's cast-shadows bit is back for the main set.
TEST_F(Shadows, TheCockpitSetLeavesOutItsViewerAndDrawsTheCockpitObject)
{
    g_vrMode = 1;
    Start();
    m_sup->CreateShadowResources();
    ASSERT_NE(m_sup->GetCockpitShadowMap(), nullptr);
    ZRLight light;
    light.position = gvector(-1, -2, -0.5f);
    m_sup->AddLight(&light);
    Caster viewer(*m_sup, "hull", gvector(10, 20, 32));
    Caster neighbour(*m_sup, "wing", gvector(10.5f, 20, 32.5f));
    Caster cockpit(*m_sup, "dash", gvector(10, 20, 31));
    g_shadowCockpitHooks.isCockpitVisible = [] { return CockpitScene::visible; };
    g_shadowCockpitHooks.cockpitCameraObject = [] { return CockpitScene::viewer; };
    g_shadowCockpitHooks.visibleCockpitObject = [] { return CockpitScene::shown; };
    CockpitScene::viewer = viewer.object;
    CockpitScene::shown = cockpit.object;
    auto objectsOf = [](const std::vector<ZRShadowCaster>& casters) {
        std::vector<ZRMeshObject*> out;
        for (const ZRShadowCaster& c : casters)
            out.push_back(c.object);
        return out;
    };
    for (bool visible : {true, false}) {
        CockpitScene::visible = visible;
        m_gl->camera[0] = gvector(10, 20, 30);
        m_gl->camera[1] = gvector(0, 0, 1);
        m_gl->camera[2] = gvector(0, 1, 0);
        m_gl->targets.clear();
        m_sup->RenderShadowMaps();
        const ZRShadowSetJob& set = m_sup->GetShadowJob(1);
        EXPECT_TRUE(viewer.object->flags & 8u);
        const std::vector<ZRMeshObject*> main = objectsOf(m_sup->GetShadowJob(0).cascades[0].casters);
        EXPECT_NE(std::find(main.begin(), main.end(), viewer.object), main.end());
        if (!visible) {
            EXPECT_EQ(set.count, 0);
            EXPECT_EQ(m_gl->targets.size(), 1u);  // the atlas only
            continue;
        }
        ASSERT_EQ(set.count, 1);
        EXPECT_EQ(set.target, m_sup->GetCockpitShadowMap());
        EXPECT_EQ(set.cascades[0].viewport[2], 1.0f);  // the whole map
        const std::vector<ZRMeshObject*> seen = objectsOf(set.cascades[0].casters);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(std::find(seen.begin(), seen.end(), viewer.object), seen.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), neighbour.object), seen.end());
        EXPECT_EQ(seen.back(), cockpit.object);
        ASSERT_EQ(m_gl->targets.size(), 2u);
        EXPECT_EQ(m_gl->targets[1], m_sup->GetCockpitShadowMap()->m_texture);
    }
    m_sup->RemoveLight(&light);
}

// freezefrustums 1 keeps drawing shadows while it records every cascade's slice and light
// box; 2 stops the shadow pass and keeps what was recorded; the display's lines by value.
TEST_F(Shadows, FrozenFrustumsRecordTheSlicesAndTheirLightBoxes)
{
    Start();
    m_sup->CreateShadowResources();
    ZRLight light;
    light.position = gvector(-1, -2, -0.5f);
    m_sup->AddLight(&light);
    g_zrShadowSettings.freezefrustums = 1;
    m_sup->RenderShadowMaps();
    EXPECT_EQ(m_gl->targets.size(), 1u);
    const ZRFrozenFrustums& frozen = GetFrozenFrustums();
    const ZRCascadeSet& set = GetCascadeSet(0);
    const gvector P(10, 20, 30);
    const float splits[5] = {0, 100, 500, 3000, 20000};
    const glm::vec3 L = glm::normalize(glm::vec3(1, 2, 0.5f));
    // The view frustum's edges through GLM: clip depth 0 to clip depth 1 at the four corners.
    const glm::mat4 toWorld =
        glm::inverse(glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 1.0f, 20000.0f) *
                     glm::lookAt(glm::vec3(P.x, P.y, P.z), glm::vec3(P.x, P.y, P.z + 1), glm::vec3(0, 1, 0)));
    auto unproject = [&](float x, float y, float z) {
        const glm::vec4 w = toWorld * glm::vec4(x, y, z, 1);
        return glm::vec3(w) / w.w;
    };
    const float cx[4] = {-1, 1, 1, -1}, cy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; i++) {
        const gvector* slice = frozen.points[i][0];
        const gvector* box = frozen.points[i][1];
        const float r = set.radii[i];
        for (int k = 0; k < 8; k++) {
            // The slice: along each edge from the cascade's start to its end (split / far).
            const glm::vec3 a = unproject(cx[k & 3], cy[k & 3], 0), b = unproject(cx[k & 3], cy[k & 3], 1);
            const glm::vec3 want = a + (b - a) * (splits[i + (k >> 2)] / 20000.0f);
            const float tol = 1e-3f * std::max(1.0f, glm::length(want));
            EXPECT_NEAR(slice[k].x, want.x, tol) << i << "/" << k;
            EXPECT_NEAR(slice[k].y, want.y, tol) << i << "/" << k;
            EXPECT_NEAR(slice[k].z, want.z, tol) << i << "/" << k;
        }
        // The light box is 2r wide and runs along the light; every slice corner lies within
        // r of its axis.
        auto v = [](const gvector& g) { return glm::vec3(g.x, g.y, g.z); };
        EXPECT_NEAR(glm::length(v(box[1]) - v(box[0])), 2 * r, 1e-3f * r) << i;
        EXPECT_NEAR(glm::length(v(box[3]) - v(box[0])), 2 * r, 1e-3f * r) << i;
        const glm::vec3 axis = glm::normalize(v(box[4]) - v(box[0]));
        EXPECT_NEAR(std::fabs(glm::dot(axis, L)), 1.0f, 1e-4f) << i;
        const glm::vec3 centre = (v(box[0]) + v(box[1]) + v(box[2]) + v(box[3])) * 0.25f;
        for (int k = 0; k < 8; k++) {
            const glm::vec3 d = v(slice[k]) - centre;
            const glm::vec3 across = d - axis * glm::dot(d, axis);
            EXPECT_LE(std::max(std::fabs(across.x), std::max(std::fabs(across.y), std::fabs(across.z))),
                      r * 1.0001f + 1e-3f)
                << i << "/" << k;
        }
    }
    // 2: no shadow pass; the record stands while the camera moves.
    const gvector kept = frozen.points[1][0][5];
    g_zrShadowSettings.freezefrustums = 2;
    m_gl->camera[0] = gvector(500, 0, 0);
    m_sup->RenderShadowMaps();
    EXPECT_EQ(m_gl->targets.size(), 1u);
    EXPECT_EQ(frozen.points[1][0][5].x, kept.x);

    struct Case {
        int freeze;
        size_t lines;
    } cases[] = {{0, 0}, {1, 4 * 24 + 256}, {2, 4 * 24 + 256}, {3, 24}, {4, 24}, {6, 24}, {7, 0}, {-1, 0}};
    for (const Case& c : cases) {
        std::vector<ZRFrustumLine> lines;
        FrozenFrustumLines(c.freeze, lines);
        EXPECT_EQ(lines.size(), c.lines) << c.freeze;
        if (c.freeze >= 3 && c.freeze <= 6 && !lines.empty()) {
            const gvector& a = lines[0].a;
            EXPECT_EQ(a.x, frozen.points[c.freeze - 3][0][0].x) << c.freeze;
        }
    }
    std::vector<ZRFrustumLine> lines;
    FrozenFrustumLines(4, lines);
    EXPECT_EQ(lines[0].colour.g, 1.0f);  // cascade 1: green
    EXPECT_EQ(lines[0].colour.r, 0.0f);
    lines.clear();
    FrozenFrustumLines(1, lines);
    // Cascade 2's 256 lines follow its 24 box lines: from edge 4→5 to edge 7→6.
    const gvector* b2 = frozen.points[2][1];
    const ZRFrustumLine& firstAcross = lines[3 * 24];
    const ZRFrustumLine& lastAcross = lines[3 * 24 + 255];
    EXPECT_EQ(firstAcross.a.x, b2[4].x);
    EXPECT_EQ(firstAcross.b.x, b2[7].x);
    EXPECT_NEAR(lastAcross.a.x, b2[5].x, 1e-3f * std::max(1.0f, std::fabs(b2[5].x)));
    EXPECT_NEAR(lastAcross.b.x, b2[6].x, 1e-3f * std::max(1.0f, std::fabs(b2[6].x)));
    EXPECT_EQ(lines.back().colour.r, 1.0f);  // cascade 3 last: white
    EXPECT_EQ(lines.back().colour.b, 1.0f);
    m_sup->RemoveLight(&light);
}

namespace {
// The debug displays' drawing, noted.
struct DebugDrawNotes {
    static DebugDrawNotes* current;
    struct Icon {
        ZRTexture* texture;
        float uv[4], x, y, w, h;
    };
    std::vector<Icon> icons;
    std::vector<std::array<gvector, 2>> lines;
    std::vector<gcolor> colors;
    std::vector<size_t> colorAt;  // the line count when each colour was set
    ZRDebugDrawHooks saved = g_debugDrawHooks;
    DebugDrawNotes()
    {
        current = this;
        g_debugDrawHooks.drawIcon = [](ZRTexture* t, const float uv[4], float x, float y, float w, float h, ZRGL*) {
            current->icons.push_back({t, {uv[0], uv[1], uv[2], uv[3]}, x, y, w, h});
        };
        g_debugDrawHooks.setColor = [](const gcolor& c) {
            current->colors.push_back(c);
            current->colorAt.push_back(current->lines.size());
        };
        g_debugDrawHooks.line3d = [](const gvector& a, const gvector& b, ZRGL*) { current->lines.push_back({a, b}); };
    }
    ~DebugDrawNotes()
    {
        g_debugDrawHooks = saved;
        current = nullptr;
    }
    void Clear()
    {
        icons.clear();
        lines.clear();
        colors.clear();
        colorAt.clear();
    }
};
DebugDrawNotes* DebugDrawNotes::current = nullptr;

bool Same(const gvector& a, const gvector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
}  // namespace

TEST_F(Shadows, TheSceneShowsTheMapsAndTheFrozenFrustumsOnRequest)
{
    Start();
    m_sup->CreateShadowResources();
    ASSERT_NE(m_sup->GetShadowMap(0), nullptr);
    ASSERT_EQ(m_sup->GetShadowSwitch(), 1);
    DebugDrawNotes notes;
    // The maps: only the atlas exists; its icon sits at the origin, half the atlas's size.
    g_zrShadowSettings.rshowshadowmaps = 1;
    m_sup->RenderScene(m_gl);
    ASSERT_EQ(notes.icons.size(), 1u);
    const ZRTexture* atlas = m_sup->GetShadowMap(0);
    EXPECT_EQ(notes.icons[0].texture, atlas);
    EXPECT_EQ(notes.icons[0].x, 0);
    EXPECT_EQ(notes.icons[0].y, 0);
    EXPECT_EQ(notes.icons[0].w, atlas->m_width / 2);
    EXPECT_EQ(notes.icons[0].h, atlas->m_height / 2);
    EXPECT_EQ(std::vector<float>(notes.icons[0].uv, notes.icons[0].uv + 4), (std::vector<float>{0, 0, 1, 1}));
    m_sup->DrawShadowMapIcon(m_gl, -1);  // no cockpit map outside head-mounted display mode
    EXPECT_EQ(notes.icons.size(), 1u);
    // With shadows off there are no maps to show.
    const int doshadows = g_zrShadowSettings.rdoshadows;
    g_zrShadowSettings.rdoshadows = 0;
    m_sup->RenderScene(m_gl);
    EXPECT_EQ(notes.icons.size(), 1u);
    g_zrShadowSettings.rdoshadows = doshadows;
    g_zrShadowSettings.rshowshadowmaps = 0;

    // The frusta: boxes of 12 edges for the slice and the light box of each cascade drawn.
    ZRFrozenFrustums& frozen = GetFrozenFrustums();
    for (int c = 0; c < 4; c++)
        for (int w = 0; w < 2; w++)
            for (int k = 0; k < 8; k++)
                frozen.points[c][w][k] = gvector(float(c), float(w), float(k));
    struct Case {
        int freeze;
        std::vector<int> cascades;  // the colours set, by cascade
        size_t lines;
    };
    const Case cases[] = {{0, {}, 0},        {1, {0, 1, 2, 3}, 4 * 24 + 256}, {2, {0, 1, 2, 3}, 4 * 24 + 256},
                          {3, {0}, 24},      {5, {2}, 24},                    {6, {3}, 24},
                          {7, {}, 0}};
    const gcolor kColors[4] = {gcolor(1, 0, 0, 1), gcolor(0, 1, 0, 1), gcolor(0, 0, 1, 1), gcolor(1, 1, 1, 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeze);
        notes.Clear();
        g_zrShadowSettings.freezefrustums = c.freeze;
        m_sup->RenderScene(m_gl);
        EXPECT_EQ(notes.lines.size(), c.lines);
        ASSERT_EQ(notes.colors.size(), c.cascades.size());
        for (size_t i = 0; i < c.cascades.size(); i++) {
            const gcolor& want = kColors[c.cascades[i]];
            EXPECT_TRUE(notes.colors[i].r == want.r && notes.colors[i].g == want.g && notes.colors[i].b == want.b);
            // The slice's first edges: the near loop, the far loop, the edge between them.
            const auto& first = notes.lines[notes.colorAt[i]];
            EXPECT_TRUE(Same(first[0], frozen.points[c.cascades[i]][0][0]));
            EXPECT_TRUE(Same(first[1], frozen.points[c.cascades[i]][0][1]));
            const auto& third = notes.lines[notes.colorAt[i] + 2];
            EXPECT_TRUE(Same(third[0], frozen.points[c.cascades[i]][0][0]));
            EXPECT_TRUE(Same(third[1], frozen.points[c.cascades[i]][0][4]));
        }
    }
    // The fill of cascade 2's light box: from the edge 4→5 to the edge 7→6, ends included.
    notes.Clear();
    g_zrShadowSettings.freezefrustums = 1;
    m_sup->RenderScene(m_gl);
    const size_t fill = notes.colorAt[2] + 24;
    const gvector* box = frozen.points[2][1];
    EXPECT_TRUE(Same(notes.lines[fill][0], box[4]) && Same(notes.lines[fill][1], box[7]));
    EXPECT_TRUE(Same(notes.lines[fill + 255][0], box[5]) && Same(notes.lines[fill + 255][1], box[6]));
    g_zrShadowSettings.freezefrustums = 0;
}
