// Shadow maps: the splits and radii, the targets and their fallbacks, the pass's gates and
// the shadow worker's rings and signals.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "zr/supervisor/shadowdisplay.h"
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

TEST_F(Shadows, FrozenFrustumsRecordEachSliceAndItsLightBox)
{
    Start();
    m_sup->CreateShadowResources();
    ZRLight light;
    light.position = gvector(-1, -2, -0.5f);
    m_sup->AddLight(&light);
    ZRFrozenFrustums& frozen = GetFrozenFrustums();
    frozen = ZRFrozenFrustums();
    // 0 records nothing; 1 records while the shadows are still drawn.
    m_sup->RenderShadowMaps();
    EXPECT_TRUE(Same(frozen.points[3][1][7], gvector(0, 0, 0)));
    g_zrShadowSettings.freezefrustums = 1;
    const size_t before = m_gl->viewports.size();
    // (The pass leaves its last light camera set: the eye camera again.)
    m_gl->camera[0] = gvector(10, 20, 30);
    m_gl->camera[1] = gvector(0, 0, 1);
    m_gl->camera[2] = gvector(0, 1, 0);
    m_sup->RenderShadowMaps();
    EXPECT_GT(m_gl->viewports.size(), before);
    const ZRShadowSetJob& job = m_sup->GetShadowJob(0);
    // The slices stack along the view (camera at z 30 looking along +z): the first starts at
    // clip depth 0 (2fn / (f + n) from the eye with this renderer's projection), each ends
    // where the next starts, the last at the far clip.
    const float f = 20000, n = 1;
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(frozen.points[0][0][k].z, 30 + 2 * f * n / (f + n), 1e-2) << k;
        EXPECT_NEAR(frozen.points[3][0][k + 4].z, 30 + f, 1e-3 * f) << k;
        for (int i = 0; i < 3; i++) {
            const gvector& end = frozen.points[i][0][k + 4];
            const gvector& start = frozen.points[i + 1][0][k];
            EXPECT_NEAR(end.x, start.x, 1e-2f * std::fabs(end.z)) << i << "/" << k;
            EXPECT_NEAR(end.z, start.z, 1e-3f * std::fabs(end.z)) << i << "/" << k;
        }
    }
    for (int i = 0; i < 4; i++) {
        // The light box: its corners are the corners of the cascade's light clip space.
        zrmatrix V, OV;
        m_gl->ViewMatrix(V, job.cascades[i].centre, job.cascades[i].direction, job.cascades[i].up);
        multmat(job.cascades[i].projection, V, OV);
        const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int k = 0; k < 8; k++) {
            const gvector c = Apply(OV, frozen.points[i][1][k]);
            EXPECT_NEAR(c.x, xy[k & 3][0], 1e-3) << i << "/" << k;
            EXPECT_NEAR(c.y, xy[k & 3][1], 1e-3) << i << "/" << k;
            EXPECT_NEAR(c.z, k < 4 ? 0.0f : 1.0f, 1e-3) << i << "/" << k;
        }
    }
    m_sup->RemoveLight(&light);
}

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
