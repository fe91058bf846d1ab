// Shadow maps: the splits and radii, the targets and their fallbacks, the pass's gates and
// the shadow worker's rings and signals.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "zr/supervisor/shadows.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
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
