// Shadow maps: the splits and radii, the targets and their fallbacks, the pass's gates and
// the shadow worker's rings and signals.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "zr/supervisor/shadows.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/zrgl_proxy.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/zrmaterial.h"
#include "zr/supervisor/zrobject.h"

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
        m_list.rows = {{"shaders/shadow.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
                       {"shaders/shadowblur.cg", "ShadowBlurVPClassFactory", "ShadowBlurFPClassFactory"}};
    }
    void TearDown() override
    {
        m_sup.reset();
        SetEffectInfoLists(nullptr);
        g_zrShadowSettings = ZRShadowSettings();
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
    };
    auto pass = [&](bool proxied) {
        Start();
        ZRLight light;
        light.position = gvector(-1, -2, -0.5f);
        m_sup->AddLight(&light);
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
            std::thread render([&] {
                while (!stop) {
                    first->RenderMsgPump(0);
                    if (!first->RenderFrame())
                        std::this_thread::yield();
                }
            });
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
        for (int i = 0; i < 4; i++)
            std::memcpy(seen.matrices[i], GetCascadeSet(0).matrices[i], sizeof(zrmatrix));
        m_sup->RemoveLight(&light);
        m_sup.reset();
        return seen;
    };
    const Seen direct = pass(false);
    const Seen worker = pass(true);
    ASSERT_EQ(direct.viewports.size(), 5u);
    EXPECT_EQ(worker.viewports, direct.viewports);
    EXPECT_EQ(worker.projections, direct.projections);
    EXPECT_GE(worker.targets, 1u);
    for (int i = 0; i < 4; i++)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(worker.matrices[i][r][c], direct.matrices[i][r][c],
                            1e-4f * std::max(1.0f, std::fabs(direct.matrices[i][r][c])));
}
