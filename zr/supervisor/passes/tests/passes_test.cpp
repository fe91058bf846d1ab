// Building the shader effects, the glow pass's resources and quality switch, the device
// callbacks, the frame-time graph and the mesh cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/effects/fulleffect.h"
#include "zr/supervisor/passes/frametimegraph.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

using Shaders = ShaderListFixture;

std::string Source(ZREffect* effect)
{
    return effect && effect->program ? static_cast<FakeProgram*>(effect->program)->source : "(none)";
}

class Passes : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_glowQuality = 0;
        std::filesystem::create_directory(m_dir.Path() / "shaders");
        m_dir.WriteFile("shaders/glow.cg.test.8.0.1", "glow-variant");
        m_dir.WriteFile("shaders/glow.cg.test", "glow-ext");
        m_dir.WriteFile("shaders/ship.cg.test", "ship-ext");
        m_dir.WriteFile("shaders/ship.cg.0lights", "ship-plain");
        m_list.rows = {{"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"},
                       {"shaders/ship.cg", "Dot3ClassFactory", "GenericFPClassFactory"},
                       {"shaders/nofile.cg", "GenericVPClassFactory", "GenericFPClassFactory"}};
    }
    void TearDown() override
    {
        m_sup.reset();
        SetEffectInfoLists(nullptr);
        g_glowQuality = 0;
    }
    void Start(bool withShaders = true)
    {
        SetEffectInfoLists(withShaders ? &m_list : nullptr);
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        m_gl = InstallResourceRenderer(*m_sup);
        ASSERT_NE(m_gl, nullptr);
    }

    TempWorkDir m_dir;
    CaptureLog m_log{0};
    Shaders m_list;
    std::unique_ptr<ZRSupervisor> m_sup;
    ResourceRenderer* m_gl = nullptr;
};

}  // namespace

TEST_F(Passes, CompileShadersBuildsEveryRegisteredEffect)
{
    Start();
    BudgetTicker go(100);
    TickerScope scope(&go);
    g_maxShaderLights = 32;
    EXPECT_EQ(m_sup->CompileShaders(), 1);
    // One checkpoint per registered name (each shader also under ".0lights").
    EXPECT_EQ(go.ticks, std::vector<std::string>(6, "zr/supervisor/shaders:178"));
    EXPECT_EQ(g_maxShaderLights, 8);  // the renderer's dynamic-light count
    EXPECT_EQ(m_sup->GetShadowSwitch(), 0);
    EXPECT_EQ(m_sup->GetSSAOSwitch(), 1);

    // The renderer's variant first, then the name with its ending, then the plain name.
    ZREffect* gv = m_sup->FindEffect("shaders/glow.cg", ZREFFECT_VERTEX);
    ZREffect* gf = m_sup->FindEffect("shaders/glow.cg", ZREFFECT_FRAGMENT);
    EXPECT_EQ(Source(gv), "glow-variant");
    EXPECT_EQ(Source(gf), "glow-variant");
    EXPECT_EQ(gv->fvf, 0x142u);
    EXPECT_EQ(gv->refcount, 2);  // the cache's and ours
    ZREffect* gfull = m_sup->FindFullEffect(gv, gf);
    ASSERT_NE(gfull, nullptr);
    EXPECT_EQ(gfull->kind, ZREFFECT_FULL);
    EXPECT_STREQ(gfull->name, "shaders/glow.cgshaders/glow.cg");
    EXPECT_EQ(Source(gfull), "glow-variant+glow-variant");
    EXPECT_EQ(Source(m_sup->FindEffect("shaders/ship.cg", ZREFFECT_VERTEX)), "ship-ext");
    EXPECT_EQ(Source(m_sup->FindEffect("shaders/ship.cg.0lights", ZREFFECT_FRAGMENT)), "ship-plain");
    EXPECT_NE(m_sup->FindEffect("shaders/ship.cg.0lightsshaders/ship.cg.0lights", ZREFFECT_FULL), nullptr);
    // Without a source nothing is made or cached; lookups never create.
    EXPECT_EQ(m_sup->FindEffect("shaders/nofile.cg", ZREFFECT_VERTEX), nullptr);
    EXPECT_EQ(m_sup->FindEffect("shaders/glow.cg.0lights", ZREFFECT_VERTEX), nullptr);
    EXPECT_EQ(m_sup->FindEffect(nullptr, ZREFFECT_VERTEX), nullptr);
    EXPECT_EQ(m_sup->FindFullEffect(gv, nullptr), nullptr);
    EXPECT_EQ(m_sup->GetEffectCount(), 9u);
    const size_t programs = m_gl->programs.size();

    // A second run finds everything cached and makes nothing new.
    EXPECT_EQ(m_sup->CompileShaders(), 1);
    EXPECT_EQ(m_gl->programs.size(), programs);
    EXPECT_EQ(m_sup->GetEffectCount(), 9u);
}

TEST_F(Passes, CompileShadersStopsWhenATickSaysSo)
{
    Start();
    {
        BudgetTicker stop(0);
        TickerScope scope(&stop);
        EXPECT_EQ(m_sup->CompileShaders(), 0);
        EXPECT_EQ(stop.ticks.size(), 1u);
        EXPECT_EQ(m_sup->GetEffectCount(), 0u);
        EXPECT_EQ(m_gl->Count(RecordingRenderer::kCreateVertexProgram), 0);
    }
    {
        // Two entries (glow.cg and glow.cg.0lights), then stop: what was built stays.
        BudgetTicker two(2);
        TickerScope scope(&two);
        EXPECT_EQ(m_sup->CompileShaders(), 0);
        EXPECT_EQ(two.ticks.size(), 3u);
        EXPECT_EQ(m_sup->GetEffectCount(), 3u);
    }
    {
        BudgetTicker go(100);
        TickerScope scope(&go);
        EXPECT_EQ(m_sup->CompileShaders(), 1);
        EXPECT_EQ(m_sup->GetEffectCount(), 9u);
    }
}

namespace {
// The cached effects of the fixture's shader list, in the cache's key order.
std::vector<ZREffect*> CachedEffects(ZRSupervisor& sup)
{
    std::vector<ZREffect*> all;
    static const char* names[] = {"shaders/glow.cg", "shaders/ship.cg", "shaders/ship.cg.0lights"};
    for (int kind : {ZREFFECT_VERTEX, ZREFFECT_FRAGMENT})
        for (const char* name : names)
            if (ZREffect* e = sup.FindEffect(name, kind))
                all.push_back(e);
    for (const char* name : names)
        if (ZREffect* e = sup.FindEffect((std::string(name) + name).c_str(), ZREFFECT_FULL))
            all.push_back(e);
    return all;
}
}  // namespace

TEST_F(Passes, ReloadShadersRemakesEveryProgramInKeyOrder)
{
    Start();
    {
        // Nothing cached: nothing is re-made and the effects are not created either.
        BudgetTicker go(100);
        TickerScope scope(&go);
        m_sup->ReloadShaders();
        EXPECT_TRUE(go.ticks.empty());
        EXPECT_EQ(m_gl->Count(RecordingRenderer::kCreateVertexProgram), 0);
        EXPECT_EQ(m_sup->GetEffectCount(), 0u);
    }
    ASSERT_EQ(m_sup->CompileShaders(), 1);
    const std::vector<ZREffect*> effects = CachedEffects(*m_sup);
    ASSERT_EQ(effects.size(), 9u);
    std::vector<ZRGLEffect*> before;
    for (ZREffect* e : effects)
        before.push_back(e->program);
    m_dir.WriteFile("shaders/ship.cg.test", "ship-new");
    {
        BudgetTicker go(100);
        TickerScope scope(&go);
        m_sup->ReloadShaders();
        // One checkpoint per cached effect, then the creation of the missing ones.
        std::vector<std::string> expected(9, "zr/supervisor/shaders:79");
        expected.insert(expected.end(), 6, "zr/supervisor/shaders:178");
        EXPECT_EQ(go.ticks, expected);
    }
    EXPECT_EQ(m_sup->GetEffectCount(), 9u);
    for (size_t i = 0; i < effects.size(); i++) {
        ASSERT_NE(effects[i]->program, nullptr) << effects[i]->name;
        EXPECT_NE(effects[i]->program, before[i]) << effects[i]->name;
    }
    // The sources are read again, and a full effect is linked from the new programs.
    EXPECT_EQ(Source(m_sup->FindEffect("shaders/ship.cg", ZREFFECT_VERTEX)), "ship-new");
    EXPECT_EQ(Source(m_sup->FindEffect("shaders/ship.cgshaders/ship.cg", ZREFFECT_FULL)), "ship-new+ship-new");
}

TEST_F(Passes, ReloadShadersStopsAtOnceWhenATickSaysSo)
{
    Start();
    ASSERT_EQ(m_sup->CompileShaders(), 1);
    const std::vector<ZREffect*> effects = CachedEffects(*m_sup);
    ASSERT_EQ(effects.size(), 9u);
    const int made = m_gl->Count(RecordingRenderer::kCreateVertexProgram);
    BudgetTicker two(2);
    TickerScope scope(&two);
    m_sup->ReloadShaders();
    EXPECT_EQ(two.ticks, std::vector<std::string>(3, "zr/supervisor/shaders:79"));
    // The first two vertex effects were re-made; the rest keep no program of the lost
    // renderer, and no effect is created or dropped.
    EXPECT_EQ(m_gl->Count(RecordingRenderer::kCreateVertexProgram), made + 2);
    for (size_t i = 0; i < effects.size(); i++)
        EXPECT_EQ(effects[i]->program != nullptr, i < 2) << effects[i]->name;
    EXPECT_EQ(m_sup->GetEffectCount(), 9u);
}

TEST_F(Passes, TheDriversTextureReloadRemakesThePrograms)
{
    // A renderer that lost its resources (a context reload) calls its load-textures
    // callback: the effects get programs of the renderer again.
    Start();
    ASSERT_EQ(m_sup->CompileShaders(), 1);
    const std::vector<ZREffect*> effects = CachedEffects(*m_sup);
    std::vector<ZRGLEffect*> before;
    for (ZREffect* e : effects)
        before.push_back(e->program);
    ASSERT_NE(m_gl->m_loadtexturesfunc, nullptr);
    m_gl->m_loadtexturesfunc(m_gl->m_loadtexturesuser);
    for (size_t i = 0; i < effects.size(); i++) {
        ASSERT_NE(effects[i]->program, nullptr) << effects[i]->name;
        EXPECT_NE(effects[i]->program, before[i]) << effects[i]->name;
    }
}

TEST_F(Passes, RefusedProgramsAreNotCached)
{
    Start();
    m_gl->refusePrograms = true;
    EXPECT_EQ(m_sup->CompileShaders(), 1);
    EXPECT_EQ(m_sup->GetEffectCount(), 0u);
    m_gl->refusePrograms = false;
    EXPECT_EQ(m_sup->CompileShaders(), 1);  // tried again
    EXPECT_EQ(m_sup->GetEffectCount(), 9u);
}

TEST_F(Passes, ShaderSourceNames)
{
    Start();
    m_dir.WriteFile("shaders/inst.cg.test.8.0.1.n", "no-instancing");
    m_dir.WriteFile("shaders/inst.cg.test.8.0.1", "instancing");
    unsigned length = 0;
    char* text = m_sup->LoadShaderSource("shaders/inst.cg", &length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "instancing");
    EXPECT_EQ(length, 10u);
    ZRfree(text);
    // A renderer without a shader file ending: only the plain name, and the light count
    // stays.
    m_gl->shaderExt = nullptr;
    g_maxShaderLights = 32;
    EXPECT_EQ(m_sup->LoadShaderSource("shaders/inst.cg", &length), nullptr);
    EXPECT_EQ(length, 0u);
    text = m_sup->LoadShaderSource("shaders/ship.cg.0lights", &length);
    EXPECT_STREQ(text, "ship-plain");
    ZRfree(text);
    EXPECT_EQ(g_maxShaderLights, 32);
}

TEST_F(Passes, ShaderSourceWithoutInstancing)
{
    m_dir.WriteFile("config.ini", "[Kestrune]\ndoinstancing=0\n");
    m_dir.WriteFile("shaders/inst.cg.test.8.0.1.n", "no-instancing");
    m_dir.WriteFile("shaders/inst.cg.test.8.0.1", "instancing");
    testing::internal::CaptureStdout();
    Start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bypassing instanced rendering.\n");
    unsigned length = 0;
    char* text = m_sup->LoadShaderSource("shaders/inst.cg", &length);
    EXPECT_STREQ(text, "no-instancing");
    ZRfree(text);
}

TEST_F(Passes, GlowTargetsFollowTheQuality)
{
    Start();
    ASSERT_EQ(m_sup->CompileShaders(), 1);
    ZREffect* gv = m_sup->FindEffect("shaders/glow.cg", ZREFFECT_VERTEX);
    ZREffect* gf = m_sup->FindEffect("shaders/glow.cg", ZREFFECT_FRAGMENT);
    ZRGLEffect* ownProgram = gv->program;
    int lostCalls = 0;
    m_sup->SetDeviceLostCallback([](void* user) { ++*static_cast<int*>(user); }, &lostCalls);

    // The game thread's preparation builds the pass (1280 x 800 window, quality 0).
    m_sup->PrepareGameThread();
    EXPECT_EQ(lostCalls, 1);
    ASSERT_EQ(m_gl->textures.size(), 2u);
    for (const MadeTexture& t : m_gl->textures) {
        EXPECT_EQ(t.width, 410);
        EXPECT_EQ(t.height, 256);
        EXPECT_EQ(uint32_t(t.flags), 0xE8000012u);
    }
    EXPECT_FLOAT_EQ(m_sup->GetGlowTexelSize()[0], 1.0f / 410);
    EXPECT_FLOAT_EQ(m_sup->GetGlowTexelSize()[1], 1.0f / 256);
    ZRMaterial* material = m_sup->GetGlowMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->flags, 12u);
    EXPECT_EQ(material->diffuse.g, 1.0f);
    EXPECT_EQ(material->textures[0], m_sup->GetGlowTarget(0));
    ASSERT_NE(m_sup->GetGlowScreenQuad(), nullptr);
    EXPECT_EQ(m_sup->GetGlowScreenQuad()->type, ZRPRIM_TRISTRIP);
    EXPECT_EQ(m_sup->GetGlowScreenQuad()->positions[0], 1.0f);
    EXPECT_EQ(m_sup->GetGlowScreenQuad()->positions[1], -1.0f);
    EXPECT_EQ(m_sup->GetGlowOverlayQuad()->flags, ZRPRIM_SCREENUNITS);
    EXPECT_EQ(m_sup->GetGlowOverlayQuad()->material, material);
    // Both glow effects draw with the linked program while the pass holds them.
    ZREffect* full = m_sup->FindFullEffect(gv, gf);
    EXPECT_EQ(gv->program, full->program);
    EXPECT_EQ(gf->program, full->program);
    EXPECT_EQ(gv->refcount, 3);  // cache, pass, ours

    // The same quality does nothing.
    m_sup->SetGlowQuality(0);
    EXPECT_EQ(m_gl->textures.size(), 2u);
    EXPECT_TRUE(m_gl->deleted.empty());

    // Quality 1: the old targets go, the new ones are 512 high.
    m_sup->SetGlowQuality(1);
    EXPECT_EQ(g_glowQuality, 1);
    EXPECT_EQ(m_gl->deleted, (std::vector<ZRGLTexture*>{m_gl->Handle(0), m_gl->Handle(1)}));
    ASSERT_EQ(m_gl->textures.size(), 4u);
    EXPECT_EQ(m_gl->textures[2].width, 820);
    EXPECT_EQ(m_gl->textures[3].height, 512);
    EXPECT_EQ(gv->refcount, 3);
    EXPECT_EQ(m_sup->GetUnnamedTextureCount(), 2u);

    // Back to 0 with a three-screen span: twice as wide, half the x texel.
    m_gl->triple = 1;
    m_sup->SetGlowQuality(0);
    ASSERT_EQ(m_gl->textures.size(), 6u);
    EXPECT_EQ(m_gl->textures[4].width, 820);
    EXPECT_EQ(m_gl->textures[4].height, 256);
    EXPECT_FLOAT_EQ(m_sup->GetGlowTexelSize()[0], 0.5f / 820);

    // Releasing gives the effects their own programs back.
    m_sup->ReleaseGlow();
    EXPECT_EQ(gv->program, ownProgram);
    EXPECT_EQ(gv->refcount, 2);
    EXPECT_EQ(m_sup->GetGlowMaterial(), nullptr);
    EXPECT_EQ(m_sup->GetGlowTarget(0), nullptr);
    EXPECT_EQ(m_sup->GetUnnamedTextureCount(), 0u);
}

TEST_F(Passes, GlowStaysOffWithoutItsEffects)
{
    Start(false);
    m_sup->PrepareGameThread();
    m_sup->SetGlowQuality(2);
    EXPECT_EQ(m_gl->textures.size(), 0u);
    EXPECT_EQ(m_sup->GetGlowMaterial(), nullptr);
    EXPECT_EQ(m_sup->GetGlowTarget(0), nullptr);
}

TEST_F(Passes, DeviceRestoredCallbackGoesToTheDriver)
{
    Start(false);
    ZRGLLoadFunc restored = [](void*) {};
    ZRGLLoadFunc lost = [](void*) {};
    int user = 0;
    m_sup->SetDeviceRestoredCallback(restored, &user);
    EXPECT_EQ(m_gl->m_loadunmanagedfunc, restored);
    EXPECT_EQ(m_gl->m_loadunmanageduser, &user);
    // The lost-device callback is the supervisor's to call: the driver keeps the
    // supervisor's handler.
    m_sup->SetDeviceLostCallback(lost, &user);
    EXPECT_EQ(m_gl->m_loadtexturesuser, m_sup.get());
    EXPECT_NE(m_gl->m_loadtexturesfunc, lost);
}

TEST_F(Passes, FrameTimeGraphKeepsARingOfSamples)
{
    Start(false);
    {
        FrameTimeGraph graph(4, 100, 10, 0.1f, 0.7f, 0.1f);
        ZRPrimitive* line = graph.GetGraph();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->type, ZRPRIM_LINESTRIP);
        EXPECT_EQ(line->flags, ZRPRIM_SCREENUNITS);
        ASSERT_EQ(line->numitems, 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(line->positions[3 * i], float(i + 1) / 5);
            EXPECT_EQ(line->positions[3 * i + 1], 0.0f);
        }
        EXPECT_FLOAT_EQ(line->material->diffuse.g, 0.7f);
        EXPECT_EQ(line->material->diffuse.a, 1.0f);

        ZRPrimitive* grid = graph.GetGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->type, ZRPRIM_LINES);
        ASSERT_EQ(grid->numitems, 20);
        EXPECT_FLOAT_EQ(grid->material->diffuse.g, 0.35f);
        for (int k = 0; k < 10; k++) {
            const float y = (2.0f - 0.1f * float(k)) * 0.5f;
            EXPECT_FLOAT_EQ(grid->positions[6 * k + 0], 0.0f);
            EXPECT_FLOAT_EQ(grid->positions[6 * k + 1], y);
            EXPECT_FLOAT_EQ(grid->positions[6 * k + 3], 1.0f);
            EXPECT_FLOAT_EQ(grid->positions[6 * k + 4], y);
        }

        // Samples enter at the right and move left; the oldest falls out.
        const float samples[] = {0, 100, 50, 200, 25};
        for (float s : samples)
            graph.AddSample(s);
        const float expected[] = {0.5f, 0.75f, 0.0f, 0.875f};  // 100, 50, 200, 25
        for (int i = 0; i < 4; i++)
            EXPECT_FLOAT_EQ(line->positions[3 * i + 1], expected[i]) << i;
        EXPECT_FLOAT_EQ(line->positions[0], 0.2f);  // x stays

        m_gl->slots.clear();
        graph.Draw(m_gl);
        EXPECT_EQ(m_gl->slots, (std::vector<int>{RecordingRenderer::kSetMaterial, RecordingRenderer::kRenderPrimitive,
                                                 RecordingRenderer::kSetMaterial, RecordingRenderer::kRenderPrimitive}));
    }
    FrameTimeGraph plain(3, 50, 0, 1, 1, 1);
    EXPECT_EQ(plain.GetGrid(), nullptr);
    m_gl->slots.clear();
    plain.Draw(m_gl);
    EXPECT_EQ(m_gl->slots.size(), 2u);
}

namespace {
int s_meshesDeleted = 0;
class CountedMesh : public ZRMesh {
public:
    ~CountedMesh() override { s_meshesDeleted++; }
};
}  // namespace

TEST(MeshCache, LoadHandsOutReferencesAndFreeReleasesTheMap)
{
    CaptureLog log(0);
    s_meshesDeleted = 0;
    auto* mesh = new CountedMesh;
    RegisterMesh(mesh, "hull");
    EXPECT_EQ(GetMeshCount(), 1);
    ZRMesh* a = LoadMesh("hxm/ship.dfs", "hull", nullptr);
    ZRMesh* b = LoadMesh(nullptr, "hull", nullptr);
    EXPECT_EQ(a, mesh);
    EXPECT_EQ(b, mesh);
    EXPECT_EQ(mesh->GetRefCount(), 3);  // the map and two callers
    // A second mesh under the same name is refused with a warning.
    auto* dup = new CountedMesh;
    RegisterMesh(dup, "hull");
    EXPECT_TRUE(log.Has("Warning: Loading duplicate mesh 'hull'. This will leak memory."));
    EXPECT_EQ(GetMeshCount(), 1);
    dup->Release();
    // Names that are not mapped load nothing (no model reader yet), and no path gives null.
    EXPECT_EQ(LoadMesh("hxm/ship.dfs", "other", nullptr), nullptr);
    EXPECT_EQ(LoadMesh(nullptr, "other", nullptr), nullptr);

    FreeMeshCache();
    EXPECT_EQ(GetMeshCount(), 0);
    EXPECT_EQ(mesh->GetRefCount(), 2);
    a->Release();
    EXPECT_EQ(s_meshesDeleted, 1);  // the duplicate
    b->Release();
    EXPECT_EQ(s_meshesDeleted, 2);
    FreeMeshCache();  // nothing left: harmless

    auto* kept = new CountedMesh;
    RegisterMesh(kept, "x");
    UnregisterMesh("x");
    EXPECT_EQ(GetMeshCount(), 0);
    FreeMeshCache();
    EXPECT_EQ(s_meshesDeleted, 2);  // the caller keeps it
    kept->Release();
    EXPECT_EQ(s_meshesDeleted, 3);
}
