// The glow pass's drawing (render, blur, composite) and the full-screen quad effects'
// parameter binding, on a renderer whose programs declare named parameters and record what
// they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/effects/posteffects.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// What a program was given: the parameter's name and its values.
struct SetCall {
    std::string name;
    std::vector<float> values;
    const ZRGLTexture* texture = nullptr;
    int unit = -1;
};

// Parameters a program declares: name → first handle word (the announced count + 1, or any
// non-zero value).
using Declared = std::map<std::string, uint32_t>;

class NamedProgram : public FakeProgram {
public:
    NamedProgram(std::string text, const Declared* declared, std::vector<SetCall>* log)
        : FakeProgram(std::move(text)), m_declared(declared), m_log(log)
    {
    }
    int GetBindByName(const char* name, ZRGLBindIter* bind) override
    {
        auto it = m_declared->find(name);
        if (it == m_declared->end())
            return 0;
        names.push_back(name);
        bind->data[0] = it->second;
        bind->data[1] = uint32_t(names.size());  // index + 1 into names
        return 1;
    }
    void FreeBindIter(ZRGLBindIter* bind) override
    {
        freed++;
        bind->data[1] = 0;
    }
    int IsBindValid(ZRGLBindIter* bind, ZRGL*) override { return bind->data[1] != 0; }
    std::string Name(ZRGLBindIter* bind) const { return names[bind->data[1] - 1]; }
    int SetVector4(ZRGLBindIter* bind, const float* v, ZRGL*, int) override
    {
        m_log->push_back({Name(bind), {v[0], v[1], v[2], v[3]}});
        return 1;
    }
    int SetMatrix(ZRGLBindIter* bind, const float* m, ZRGL*, int) override
    {
        m_log->push_back({Name(bind), std::vector<float>(m, m + 16)});
        return 1;
    }
    int SetTexture(ZRGLBindIter* bind, const ZRGLTexture* texture, int unit, ZRGL*) override
    {
        m_log->push_back({Name(bind), {}, texture, unit});
        return 1;
    }
    std::vector<std::string> names;
    int freed = 0;

private:
    const Declared* m_declared;
    std::vector<SetCall>* m_log;
};

// The resource renderer with shader programs on, named parameters and a trace of the pass's
// drawing operations.
class GlowRenderer : public ResourceRenderer {
public:
    ZRGLEffect* CreateVertexProgram(const char* source, unsigned length, unsigned) override
    {
        return Make(std::string(source, length));
    }
    ZRGLEffect* CreatePixelProgram(const char* source, unsigned length) override
    {
        return Make(std::string(source, length));
    }
    ZRGLEffect* CreateFullProgram(ZRGLEffect* vertex, ZRGLEffect* pixel) override
    {
        if (!vertex || !pixel || noFull)
            return nullptr;
        return Make(static_cast<FakeProgram*>(vertex)->source + "+" + static_cast<FakeProgram*>(pixel)->source);
    }
    ZRGLEffect* Make(std::string text)
    {
        programs.push_back(std::make_unique<NamedProgram>(std::move(text), &declared, &sets));
        return programs.back().get();
    }
    int IsEnabled(ZRGL_ENABLE id) override
    {
        switch (id) {
        case ZRGL_SHADERS: return shaders;
        case ZRGL_STEREOEYE: return eye;
        case ZRGL_BUMPMAP: return bump;
        case ZRGL_ENVMAP: return 0;
        default: return ResourceRenderer::IsEnabled(id);
        }
    }
    void Enable(ZRGL_ENABLE id, int value) override
    {
        if (id == ZRGL_BUMPMAP)
            bump = value;
        trace.push_back("Enable " + std::to_string(int(id)) + " " + std::to_string(value));
    }
    void SetRenderTarget(ZRGLTexture* target, int) override
    {
        targets.push_back(target);
        trace.push_back("SetRenderTarget");
    }
    int SetMaterial(ZRMaterial* m) override
    {
        materialFlags.push_back(m->flags);
        materialMaps.push_back(m->textures[0]);
        return 1;
    }
    void RenderPrimitive(ZRPrimitive* p, unsigned) override
    {
        drawn.push_back(p);
        trace.push_back("RenderPrimitive");
    }
    void EnableLight(int index, int on) override
    {
        trace.push_back("EnableLight " + std::to_string(index) + " " + std::to_string(on));
    }
    void FogEnable(int on) override { trace.push_back("FogEnable " + std::to_string(on)); }
    void SetViewport(float x, float y, float w, float h) override
    {
        ResourceRenderer::SetViewport(x, y, w, h);
        char text[96];
        std::snprintf(text, sizeof text, "SetViewport %g %g %g %g", x, y, w, h);
        trace.push_back(text);
    }
    void FogColor(const gcolor& c) override { trace.push_back("FogColor " + std::to_string(c.r)); }
    int CLS(int buffers) override
    {
        trace.push_back("CLS " + std::to_string(buffers));
        return 1;
    }
    int AddLight(ZRLight*) override { return nextLight++; }

    Declared declared;
    std::vector<SetCall> sets;
    std::vector<std::unique_ptr<NamedProgram>> programs;
    std::vector<ZRGLTexture*> targets;
    std::vector<uint32_t> materialFlags;
    std::vector<ZRTexture*> materialMaps;
    std::vector<ZRPrimitive*> drawn;
    std::vector<std::string> trace;
    int shaders = 1, eye = 0, bump = 1, nextLight = 0;
    bool noFull = false;  // links no programs
};
}  // namespace

namespace {
void* InstantiateGlowRenderer(void*) { return static_cast<ZRGL*>(new GlowRenderer); }
DriverInfo g_glowDriverInfo = {"Glow ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                               InstantiateGlowRenderer, DestroyResourceRenderer, nullptr};

class Glow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_glowQuality = 0;
        std::filesystem::create_directory(m_dir.Path() / "shaders");
        m_dir.WriteFile("shaders/glow.cg.test", "glow");
        m_list.rows = {{"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"}};
    }
    void TearDown() override
    {
        m_sup.reset();
        SetEffectInfoLists(nullptr);
        g_glowQuality = 0;
        g_vrMode = 0;
    }
    // Builds the pass at the given quality with the declared parameters.
    void Start(Declared declared, int quality = 0)
    {
        SetEffectInfoLists(&m_list);
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        static DriverInfo* records[] = {&g_glowDriverInfo, nullptr};
        m_sup->RegisterDrivers(records, nullptr);
        ASSERT_TRUE(m_sup->SetVideoDriver(&g_glowDriverInfo));
        m_gl = static_cast<GlowRenderer*>(m_sup->GetDirectVideoDriver());
        m_gl->declared = std::move(declared);
        ASSERT_EQ(m_sup->CompileShaders(), 1);
        g_glowQuality = quality;
        m_sup->InitGlow();
        ASSERT_TRUE(m_sup->IsGlowReady());
        m_gl->sets.clear();
        m_gl->trace.clear();
    }
    ZRGLTexture* Target(int i) { return m_sup->GetGlowTarget(i)->m_texture; }
    // The values given to one parameter, in order.
    std::vector<std::vector<float>> Given(const std::string& name)
    {
        std::vector<std::vector<float>> out;
        for (const SetCall& c : m_gl->sets)
            if (c.name == name)
                out.push_back(c.values);
        return out;
    }

    TempWorkDir m_dir;
    CaptureLog m_log{0};
    ShaderListFixture m_list;
    std::unique_ptr<ZRSupervisor> m_sup;
    GlowRenderer* m_gl = nullptr;
};

const Declared kAllGlowParams = {{"ModelViewProj_matrix", 1}, {"T0", 1}, {"T1", 1}, {"T2", 1}, {"T3", 1},
                                 {"W0", 1}, {"W1", 1}, {"W2", 1}, {"W3", 1}, {"o0", 1}, {"o1", 1}, {"o2", 1},
                                 {"o3", 1}, {"T0_Offset", 1}, {"T1_Offset", 1}, {"T2_Offset", 1},
                                 {"T3_Offset", 1}};
}  // namespace

TEST(FullScreenMatrix, PassesXYAndPutsZeroDepthAtAFixedValue)
{
    zrmatrix m;
    FullScreenMatrix(m);
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.0505050532f, 0.242424265f}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(m[r][c], rows[r][c], 1e-7) << r << "," << c;

    // The look-at rows for an oblique view: right, up and forward are orthonormal and the
    // eye maps to the origin of the fourth column's translation.
    zrmatrix look;
    const gvector eye(3, 4, -2);
    LookAtMatrix(look, eye, gvector(0, 0, 0), gvector(0, 1, 0));
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            float dot = 0;
            for (int k = 0; k < 3; k++)
                dot += look[k][a] * look[k][b];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6) << a << b;
        }
    // A degenerate forward (eye at the target) normalises to zero, not to NaN.
    LookAtMatrix(look, gvector(0, 0, 0), gvector(0, 0, 0), gvector(0, 1, 0));
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(look[r][c], 0.0f);
}

TEST_F(Glow, TapCountsComeFromTheAnnouncedParameters)
{
    struct Case {
        Declared declared;
        int taps, samplers;
    } cases[] = {
        {{}, 4, 4},                                   // nothing announced
        {{{"NumSamples", 3}, {"NumSamplers", 2}}, 2, 1},
        {{{"NumSamples", 0}}, 4, 4},                  // a zero word is no announcement
        {{{"NumSamples", 7}}, 6, 4},
    };
    for (const Case& c : cases) {
        Start(c.declared);
        auto* fp = dynamic_cast<ZRFPGlowEffect*>(m_sup->FindEffect("shaders/glow.cg", ZREFFECT_FRAGMENT));
        auto* vp = dynamic_cast<ZRGlowEffect*>(m_sup->FindEffect("shaders/glow.cg", ZREFFECT_VERTEX));
        ASSERT_NE(fp, nullptr);
        ASSERT_NE(vp, nullptr);
        EXPECT_EQ(fp->numtaps, c.taps);
        EXPECT_EQ(fp->numsamplersused, c.samplers);
        EXPECT_EQ(vp->numtaps, c.taps);
        EXPECT_EQ(g_glowSamples, c.taps);
        // The linked program was asked for the names, the digit counting up.
        auto* full = static_cast<NamedProgram*>(fp->program);
        for (const auto& [name, word] : kAllGlowParams)
            m_gl->declared.emplace(name, word);
        fp->UnbindParameters(m_gl);
        full->names.clear();
        fp->BindParameters(m_gl);
        vp->BindParameters(m_gl);
        std::vector<std::string> expected;
        for (const char* n : {"NumSamples", "NumSamplers"})
            if (c.declared.count(n))
                expected.push_back(n);
        for (int i = 0; i < 4 && i < c.samplers; i++)
            expected.push_back(std::string("T") + char('0' + i));
        for (int i = 0; i < c.taps && i < 4; i++) {
            expected.push_back(std::string("W") + char('0' + i));
            expected.push_back(std::string("o") + char('0' + i));
        }
        expected.push_back("ModelViewProj_matrix");
        if (c.declared.count("NumSamples"))
            expected.push_back("NumSamples");
        for (int i = 0; i < c.taps && i < 4; i++)
            expected.push_back(std::string("T") + char('0' + i) + "_Offset");
        EXPECT_EQ(full->names, expected);
        m_sup.reset();
    }
}

TEST_F(Glow, BlurAlternatesTargetsAndEndsByQuality)
{
    struct Case {
        int quality, passes, last;
        std::vector<float> offsets;
    } cases[] = {
        {0, 4, 0, {0.5f, 1.5f, 1.5f, 2.5f}},
        {1, 5, 1, {0.5f, 1.5f, 2.5f, 2.5f, 3.5f}},
    };
    for (const Case& c : cases) {
        Start(kAllGlowParams, c.quality);
        m_sup->BlurGlow(0, m_gl);
        ASSERT_EQ(m_gl->targets.size(), size_t(c.passes));
        for (int k = 0; k < c.passes; k++) {
            EXPECT_EQ(m_gl->targets[k], Target(k % 2 == 0 ? 1 : 0)) << k;
            EXPECT_EQ(m_gl->materialMaps[k], m_sup->GetGlowTarget(k % 2 == 0 ? 0 : 1)) << "source of pass " << k;
            EXPECT_EQ(m_gl->materialFlags[k], 12u);
        }
        EXPECT_EQ(m_gl->drawn, std::vector<ZRPrimitive*>(c.passes, m_sup->GetGlowScreenQuad()));
        EXPECT_EQ(m_sup->GetGlowMaterial()->textures[0], m_sup->GetGlowTarget(c.last));

        // Four taps per pass at the pass's offset in texels, equal weights.
        const float* texel = m_sup->GetGlowTexelSize();
        const auto offsets = Given("o0");
        ASSERT_EQ(offsets.size(), size_t(c.passes));
        for (int k = 0; k < c.passes; k++) {
            EXPECT_FLOAT_EQ(offsets[k][0], -texel[0] * c.offsets[k]);
            EXPECT_FLOAT_EQ(offsets[k][1], texel[1] * c.offsets[k]);
            EXPECT_EQ(offsets[k][2], 0.0f);
        }
        const auto o2 = Given("o2");
        EXPECT_FLOAT_EQ(o2[0][0], texel[0] * 0.5f);
        EXPECT_FLOAT_EQ(o2[0][1], -texel[1] * 0.5f);
        EXPECT_EQ(Given("T3_Offset"), Given("o3"));
        EXPECT_EQ(Given("W1"), std::vector<std::vector<float>>(c.passes, {0.29f, 0.29f, 0.29f, 0.29f}));
        // The fixed matrix goes to the vertex program, the source to every sampler's unit.
        ASSERT_EQ(Given("ModelViewProj_matrix").size(), size_t(c.passes));
        EXPECT_FLOAT_EQ(Given("ModelViewProj_matrix")[0][11], 0.242424265f);
        for (const SetCall& s : m_gl->sets) {
            if (s.name == "T2") {
                EXPECT_EQ(s.unit, 2);
            }
        }
        m_sup.reset();
    }
}

TEST_F(Glow, FewerAnnouncedTapsSetFewerParameters)
{
    Declared declared = kAllGlowParams;
    declared["NumSamples"] = 3;  // two taps
    Start(declared);
    m_sup->BlurGlow(0, m_gl);
    EXPECT_EQ(Given("o1").size(), 4u);
    EXPECT_TRUE(Given("o2").empty());
    EXPECT_TRUE(Given("W3").empty());
}

TEST_F(Glow, RenderUsesTheEyesTargetsAndRestoresFogAndLights)
{
    Start(kAllGlowParams);
    ZRLight light;
    m_sup->AddLight(&light);
    m_sup->FogEnable(1);
    m_sup->FogColor(gcolor(0.5f, 0.5f, 0.5f, 1));
    m_gl->trace.clear();
    m_sup->RenderGlow(m_gl);
    const std::vector<std::string>& t = m_gl->trace;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "SetRenderTarget");
    auto at = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
    EXPECT_LT(at("EnableLight 0 0"), at("CLS 7"));
    EXPECT_LT(at("FogColor 0.000000"), at("EnableLight 0 1"));
    EXPECT_LT(at("FogColor 0.500000"), at("EnableLight 0 1"));
    EXPECT_EQ(t.back(), "FogEnable 1");  // the blur switched it off; the pass switches it back
    EXPECT_EQ(m_gl->bump, 1);
    EXPECT_EQ(m_gl->targets[0], Target(0));

    // VR: the right eye draws into targets 2 and 3; an eye value out of range stays on 0.
    m_sup.reset();
    g_vrMode = 1;
    for (auto [eye, a] : {std::pair{1, 2}, {-1, 0}, {-3, 0}, {0, 0}}) {
        Start(kAllGlowParams);
        ASSERT_NE(m_sup->GetGlowTarget(3), nullptr);
        m_gl->eye = eye;
        m_sup->RenderGlow(m_gl);
        ASSERT_EQ(m_gl->targets.size(), 5u) << eye;
        EXPECT_EQ(m_gl->targets[0], Target(a)) << eye;
        EXPECT_EQ(m_gl->targets[1], Target(a + 1)) << eye;
        m_sup.reset();
    }
}

TEST_F(Glow, NothingIsDrawnWithoutShadersOrPrograms)
{
    Start(kAllGlowParams);
    m_gl->shaders = 0;
    m_sup->RenderGlow(m_gl);
    m_sup->CompositeGlow(m_gl);
    EXPECT_TRUE(m_gl->drawn.empty());
    m_gl->shaders = 1;
    m_sup->ReleaseGlow();
    m_sup->RenderGlow(m_gl);
    m_sup->BlurGlow(0, m_gl);
    m_sup->CompositeGlow(m_gl);
    EXPECT_TRUE(m_gl->drawn.empty());
}

TEST_F(Glow, CompositeAddsTheOverlay)
{
    Start(kAllGlowParams);
    m_sup->BlurGlow(0, m_gl);
    m_gl->drawn.clear();
    m_sup->CompositeGlow(m_gl);
    ASSERT_EQ(m_gl->drawn.size(), 1u);
    EXPECT_EQ(m_gl->drawn[0], m_sup->GetGlowOverlayQuad());
    EXPECT_EQ(m_gl->materialFlags.back(), 0x40Du);
    EXPECT_EQ(m_gl->materialMaps.back(), m_sup->GetGlowTarget(0));
    // Three screens: the overlay spans all of them.
    m_gl->triple = 1;
    m_sup->CompositeGlow(m_gl);
    EXPECT_EQ(m_sup->GetGlowOverlayQuad()->positions[0], 2.0f);
    EXPECT_EQ(m_sup->GetGlowOverlayQuad()->positions[3], -1.0f);
}

// The player's glow option: off, the scene does not glow though the pass is set up; on, it
// glows; a pass that cannot run (a renderer without the glow programs, a release before a
// switch) leaves the frame without glow but keeps the option, and the glow is back once the
// pass is set up again.
TEST_F(Glow, TheScenePassFollowsTheGlowOption)
{
    Start(kAllGlowParams);
    g_glowOption = 0;
    m_sup->RenderScene(m_gl);
    EXPECT_TRUE(m_gl->drawn.empty());
    EXPECT_TRUE(m_sup->IsGlowOn());
    g_glowOption = 1;
    m_sup->RenderScene(m_gl);
    EXPECT_FALSE(m_gl->drawn.empty());
    EXPECT_EQ(g_glowOption, 1);
    m_sup->ReleaseGlow();
    m_gl->drawn.clear();
    m_sup->RenderScene(m_gl);
    EXPECT_TRUE(m_gl->drawn.empty());
    EXPECT_EQ(g_glowOption, 1);
    m_sup->InitGlow();
    ASSERT_TRUE(m_sup->IsGlowReady());
    m_sup->RenderScene(m_gl);
    EXPECT_FALSE(m_gl->drawn.empty());
    EXPECT_EQ(g_glowOption, 1);
    g_glowOption = 1;
}

// The programs of the glow effects the pass gives back when it lets go are the renderer's
// current ones: after the programs were made again (a reload, here by a renderer that links
// none, so that the pass keeps the separate ones), none of those made before comes back.
TEST_F(Glow, ReleaseAfterAReloadGivesBackNoProgramMadeBeforeIt)
{
    Start(kAllGlowParams);
    std::vector<ZRGLEffect*> before;
    for (auto& p : m_gl->programs)
        before.push_back(p.get());
    m_gl->noFull = true;
    m_sup->ReloadShaders();
    m_sup->InitGlow();
    m_sup->ReleaseGlow();
    for (int kind : {0, 1}) {
        ZREffect* effect = m_sup->FindEffect("shaders/glow.cg", kind);
        ASSERT_NE(effect, nullptr);
        EXPECT_NE(effect->program, nullptr) << kind;
        EXPECT_EQ(std::count(before.begin(), before.end(), effect->program), 0) << kind;
        effect->refcount--;
    }
}

namespace {
void* InstantiateSecondGlowRenderer(void*) { return static_cast<ZRGL*>(new GlowRenderer); }
DriverInfo g_secondGlowDriverInfo = {"Second glow ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 0,
                                     InstantiateSecondGlowRenderer, DestroyResourceRenderer, nullptr};
}  // namespace

// A switch without render proxies lets the glow pass go before the old renderer is destroyed:
// no glow target keeps a texture of it and the effects hold their own programs again.
TEST_F(Glow, ASingleThreadedSwitchReleasesThePass)
{
    Start(kAllGlowParams);
    static DriverInfo* records[] = {&g_secondGlowDriverInfo, nullptr};
    m_sup->RegisterDrivers(records, nullptr);
    ASSERT_TRUE(m_sup->SetVideoDriver(&g_secondGlowDriverInfo));
    EXPECT_EQ(m_sup->GetCurrentVideoDriverInfo(), &g_secondGlowDriverInfo);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(m_sup->GetGlowTarget(i), nullptr) << i;
    EXPECT_FALSE(m_sup->IsGlowReady());
    m_gl = static_cast<GlowRenderer*>(m_sup->GetDirectVideoDriver());
    m_gl->declared = kAllGlowParams;
    // The new renderer's reload sets the pass up on it.
    m_sup->ReloadShaders();
    m_sup->InitGlow();
    EXPECT_TRUE(m_sup->IsGlowReady());
    m_sup->ReleaseGlow();
}

namespace {
float s_renderScale = 1;
}

// Below full render scale a head-mounted display's eyes leave a smaller viewport: the glow
// target is drawn whole, right after it is set; at full scale (or without the hook) the
// viewport is left alone.
TEST_F(Glow, BelowFullRenderScaleTheGlowTargetGetsTheWholeViewport)
{
    Start(kAllGlowParams);
    struct Case {
        float scale;
        bool hook, reset;
    } cases[] = {{1.0f, false, false}, {1.0f, true, false}, {0.75f, true, true}, {0.5f, false, false}};
    for (const Case& c : cases) {
        s_renderScale = c.scale;
        g_hmdRenderScale = c.hook ? +[] { return s_renderScale; } : nullptr;
        m_gl->trace.clear();
        m_sup->RenderGlow(m_gl);
        const std::vector<std::string>& t = m_gl->trace;
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0], "SetRenderTarget");
        EXPECT_EQ(t[1] == "SetViewport 0 0 1 1", c.reset) << c.scale << " " << c.hook << ": " << t[1];
        EXPECT_EQ(std::count(t.begin(), t.end(), "SetViewport 0 0 1 1"), c.reset ? 1 : 0) << c.scale;
    }
    g_hmdRenderScale = nullptr;
}

// The shadow-blur and lens-warp effects: the names each looks up in its program, what
// SetSource gives (the material's map on unit 0, the fixed matrix), the parameters that get no
// values, the handles given back on unbinding, and nothing at all without a program.
TEST(QuadEffects, ShadowBlurAndLensWarpBindTheirNamesAndTheMaterialsMap)
{
    GlowRenderer gl;
    gl.declared = {{"ModelViewProj_matrix", 1}, {"BaseTexture", 1}, {"TexelSize", 1}, {"T0", 1},
                   {"LensCenter", 1},           {"ScreenCenter", 1}, {"Scale", 1},    {"ScaleIn", 1},
                   {"HmdWarpParam", 1},         {"ChromAbParam", 1}};
    auto* handle = reinterpret_cast<ZRGLTexture*>(uintptr_t(0x40));
    ZRTexture map;
    map.m_texture = handle;
    ZRMaterial material;
    material.textures[0] = &map;
    zrmatrix fixed;
    FullScreenMatrix(fixed);
    const std::vector<float> fixedValues(&fixed[0][0], &fixed[0][0] + 16);

    ZRShadowBlurEffect shadowBlur;
    ZRFPShadowBlurEffect shadowBlurFP;
    ZROculusRiftEffect lensWarp;
    ZRFPOculusRiftEffect lensWarpFP;
    struct Case {
        const char* what;
        ZRSourceEffect* effect;
        std::vector<std::string> names;  // looked up, in order
        std::vector<SetCall> given;      // by SetSource
    } cases[] = {
        {"shadow blur vertex", &shadowBlur, {}, {}},
        {"shadow blur fragment", &shadowBlurFP, {"BaseTexture", "TexelSize"}, {{"BaseTexture", {}, handle, 0}}},
        {"lens warp vertex", &lensWarp, {"ModelViewProj_matrix"}, {{"ModelViewProj_matrix", fixedValues}}},
        {"lens warp fragment",
         &lensWarpFP,
         {"T0", "LensCenter", "ScreenCenter", "Scale", "ScaleIn", "HmdWarpParam", "ChromAbParam"},
         {{"T0", {}, handle, 0}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* program = static_cast<NamedProgram*>(gl.Make(c.what));
        c.effect->program = program;
        c.effect->BindParameters(&gl);
        EXPECT_EQ(program->names, c.names);
        gl.sets.clear();
        c.effect->SetSource(&gl, &material);
        ASSERT_EQ(gl.sets.size(), c.given.size());
        for (size_t i = 0; i < c.given.size(); i++) {
            EXPECT_EQ(gl.sets[i].name, c.given[i].name);
            EXPECT_EQ(gl.sets[i].texture, c.given[i].texture);
            EXPECT_EQ(gl.sets[i].unit, c.given[i].unit);
            ASSERT_EQ(gl.sets[i].values.size(), c.given[i].values.size());
            for (size_t k = 0; k < c.given[i].values.size(); k++)
                EXPECT_NEAR(gl.sets[i].values[k], c.given[i].values[k], 1e-7) << k;
        }
        // An empty slot is passed as no texture.
        material.textures[0] = nullptr;
        gl.sets.clear();
        c.effect->SetSource(&gl, &material);
        for (const SetCall& s : gl.sets)
            EXPECT_EQ(s.texture, nullptr) << s.name;
        material.textures[0] = &map;
        // Unbinding gives back every handle and leaves nothing to set.
        c.effect->UnbindParameters(&gl);
        EXPECT_EQ(program->freed, int(c.names.size()));
        gl.sets.clear();
        c.effect->SetSource(&gl, &material);
        EXPECT_TRUE(gl.sets.empty());
        // Without a program nothing is looked up or set.
        c.effect->program = nullptr;
        program->names.clear();
        c.effect->BindParameters(&gl);
        c.effect->SetSource(&gl, &material);
        EXPECT_TRUE(program->names.empty());
        EXPECT_TRUE(gl.sets.empty());
    }
}
