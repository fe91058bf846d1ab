// The render passes' shaders of the sample data on the OpenGL 4 plug-in: the data script
// writes them and their "ShaderList" rows into a working folder, the effect database reads
// the rows, the supervisor builds the effects; every parameter the pass effects look up is
// declared and live in the linked programs, and the glow pass blurs and adds its target over
// the frame on real pixels.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zr/fx/fxinfo.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/effects/posteffects.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "loaderfolder.h"

extern int g_glowQuality;

namespace {

class PassShaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)";
        ASSERT_TRUE(m_folder.Enter("glcore4passes", 800, 600));
        // The data script's part for the pass shaders, sourced as the sample-data script does.
        const std::string part = std::string(KR_SOURCE_DIR) + "/data/parts/60-passshaders.sh";
        ASSERT_EQ(std::system(("bash -c 'src=. out=. root=.; . \"" + part + "\"'").c_str()), 0);
        ASSERT_EQ(m_db.Load("dat/effects.dat"), 1);
        g_glowQuality = 0;
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        ASSERT_NE(m_sup->GetDirectVideoDriver(), nullptr);
        ASSERT_EQ(m_sup->OpenWindow("passes"), 1);
        ASSERT_EQ(m_sup->CompileShaders(), 1);
        m_gl = m_sup->GetVideoDriver();
    }
    void TearDown() override
    {
        m_sup.reset();
        g_glowQuality = 0;
        m_folder.Leave();
    }
    ZREffect* Full(const char* name)
    {
        return m_sup->FindFullEffect(m_sup->FindEffect(name, ZREFFECT_VERTEX), m_sup->FindEffect(name, ZREFFECT_FRAGMENT));
    }
    // A pixel of the frame as BGR bytes: at the horizontal centre, the fraction v of the height
    // down from the top (the frame's rows are read bottom up).
    std::vector<int> Pixel(float v = 0.5f)
    {
        unsigned pitch = 0;
        const auto* b = static_cast<const unsigned char*>(m_gl->GetBuffer(pitch));
        if (!b)
            return {};
        const int row = m_gl->m_height - 1 - int(v * float(m_gl->m_height));
        const unsigned char* p = b + size_t(row) * pitch + size_t(m_gl->m_width / 2) * 4;
        return {p[0], p[1], p[2]};
    }

    LoaderFolder m_folder;
    FXInfoDatabase m_db;
    std::unique_ptr<ZRSupervisor> m_sup;
    ZRGL* m_gl = nullptr;
};

}  // namespace

TEST_F(PassShaders, EveryParameterThePassEffectsLookUpIsLiveInTheLinkedPrograms)
{
    // The rows name the pass classes.
    EXPECT_NE(dynamic_cast<ZRGlowEffect*>(m_sup->FindEffect("shaders/glow.cg", ZREFFECT_VERTEX)), nullptr);
    EXPECT_NE(dynamic_cast<ZRFPGlowEffect*>(m_sup->FindEffect("shaders/glow.cg", ZREFFECT_FRAGMENT)), nullptr);
    EXPECT_NE(dynamic_cast<ZRVPEffect*>(m_sup->FindEffect("shaders/shadow.cg", ZREFFECT_VERTEX)), nullptr);
    EXPECT_NE(dynamic_cast<ZRShadowBlurEffect*>(m_sup->FindEffect("shaders/shadowblur.cg", ZREFFECT_VERTEX)),
              nullptr);
    EXPECT_NE(dynamic_cast<ZRFPShadowBlurEffect*>(m_sup->FindEffect("shaders/shadowblur.cg", ZREFFECT_FRAGMENT)),
              nullptr);
    struct Case {
        const char* shader;
        std::vector<const char*> names;
    } cases[] = {
        {"shaders/glow.cg",
         {"ModelViewProj_matrix", "T0_Offset", "T1_Offset", "T2_Offset", "T3_Offset", "T0", "T1", "T2", "T3", "W0",
          "W1", "W2", "W3", "o0", "o1", "o2", "o3"}},
        {"shaders/shadow.cg", {"ModelViewProj_matrix"}},
        {"shaders/shadowblur.cg", {"BaseTexture", "TexelSize"}},
    };
    for (const Case& c : cases) {
        ZREffect* full = Full(c.shader);
        ASSERT_NE(full, nullptr) << c.shader;
        ASSERT_NE(full->program, nullptr) << c.shader << ": the programs did not build or link";
        for (const char* name : c.names) {
            ZRGLBindIter bind{};
            EXPECT_NE(full->program->GetBindByName(name, &bind), 0) << c.shader << ": " << name;
            EXPECT_NE(full->program->IsBindValid(&bind, m_gl), 0) << c.shader << ": " << name;
            full->program->FreeBindIter(&bind);
        }
    }
    // The glow programs announce no tap count: four taps and four samplers.
    m_sup->InitGlow();
    ASSERT_TRUE(m_sup->IsGlowReady());
    auto* fp = dynamic_cast<ZRFPGlowEffect*>(m_sup->FindEffect("shaders/glow.cg", ZREFFECT_FRAGMENT));
    auto* vp = dynamic_cast<ZRGlowEffect*>(m_sup->FindEffect("shaders/glow.cg", ZREFFECT_VERTEX));
    ASSERT_NE(fp, nullptr);
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(fp->numtaps, 4);
    EXPECT_EQ(fp->numsamplersused, 4);
    EXPECT_EQ(vp->numtaps, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(fp->samplers[i].found) << i;
        EXPECT_TRUE(fp->weights[i].found) << i;
        EXPECT_TRUE(fp->offsets[i].found) << i;
        EXPECT_TRUE(vp->tapoffsets[i].found) << i;
    }
    EXPECT_TRUE(vp->modelviewproj.found);
}

// A grey frame and a glow target of one colour: the composite adds the glow's texels to the
// frame's; each blur pass scales a flat target by its four taps of 0.29, 4 passes at quality 0
// ending in the first target and 5 at quality 1 ending in the second.
TEST_F(PassShaders, TheBlurredGlowIsAddedOverTheFrame)
{
    struct Case {
        int quality;
        int passes;  // -1: no blur, the composite of the target as it is
    } cases[] = {{0, -1}, {0, 4}, {1, 5}};
    const float frame = 0.25f;
    const float glow[3] = {0.06f, 0.1f, 0.0f};  // B, G, R
    for (const Case& c : cases) {
        m_sup->SetGlowQuality(c.quality);
        m_sup->InitGlow();
        ASSERT_TRUE(m_sup->IsGlowReady()) << c.quality;
        ZRGL* gl = m_gl;
        ASSERT_TRUE(gl->BeginScene());
        gl->SetRenderTarget(nullptr, 0);
        gl->SetClearColor(frame, frame, frame, 1);
        gl->CLS(7);
        gl->SetRenderTarget(m_sup->GetGlowTarget(0)->m_texture, 0);
        gl->SetClearColor(glow[2], glow[1], glow[0], 0);
        gl->CLS(7);
        if (c.passes > 0)
            m_sup->BlurGlow(0, gl);
        EXPECT_EQ(m_sup->GetGlowMaterial()->textures[0], m_sup->GetGlowTarget(c.passes == 5 ? 1 : 0)) << c.quality;
        gl->SetRenderTarget(nullptr, 0);
        m_sup->CompositeGlow(gl);
        gl->EndScene();
        const std::vector<int> px = Pixel();
        ASSERT_EQ(px.size(), 3u);
        const int base = int(std::lround(frame * 255));
        for (int k = 0; k < 3; k++) {
            // The target's bytes after each pass: four taps of 0.29 of a flat texture.
            double v = std::lround(glow[k] * 255);
            for (int p = 0; p < c.passes; p++)
                v = std::lround(v * 4 * 0.29);
            EXPECT_NEAR(px[size_t(k)], base + v, 2) << "quality " << c.quality << " passes " << c.passes
                                                     << " channel " << k;
        }
        gl->Flip();
    }
}

// A glow target lit in its upper half stays lit in the upper half of the frame through any
// number of blur passes: each pass keeps the target upright.
TEST_F(PassShaders, TheBlurKeepsTheGlowUpright)
{
    ZRMaterial* white = m_sup->GetMaterial(nullptr);
    white->diffuse = gcolor(1, 1, 1, 1);
    white->flags = 12;
    float positions[12] = {1, 0.5f, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 0};  // screen units: the upper half
    ZRPrimitive half{};
    half.material = white;
    half.type = ZRPRIM_TRISTRIP;
    half.flags = ZRPRIM_SCREENUNITS;
    half.numitems = 4;
    half.positions = positions;
    struct Case {
        int quality, passes;
    } cases[] = {{0, 0}, {0, 4}, {1, 5}};
    for (const Case& c : cases) {
        m_sup->SetGlowQuality(c.quality);
        m_sup->InitGlow();
        ASSERT_TRUE(m_sup->IsGlowReady());
        ZRGL* gl = m_gl;
        ASSERT_TRUE(gl->BeginScene());
        gl->SetRenderTarget(nullptr, 0);
        gl->SetClearColor(0, 0, 0, 1);
        gl->CLS(7);
        gl->SetRenderTarget(m_sup->GetGlowTarget(0)->m_texture, 0);
        gl->SetClearColor(0, 0, 0, 0);
        gl->CLS(7);
        gl->SetMaterial(white);
        gl->RenderPrimitive(&half, 1);
        if (c.passes)
            m_sup->BlurGlow(0, gl);
        gl->SetRenderTarget(nullptr, 0);
        m_sup->CompositeGlow(gl);
        gl->EndScene();
        const std::vector<int> top = Pixel(0.25f), bottom = Pixel(0.75f);
        ASSERT_EQ(top.size(), 3u);
        EXPECT_GT(top[1], 200) << c.passes << " passes";
        EXPECT_LT(bottom[1], 20) << c.passes << " passes";
        gl->Flip();
    }
    m_sup->ReleaseMaterial(white);
}
