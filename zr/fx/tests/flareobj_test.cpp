// Flare effect objects: the shared material per texture and blending, the alpha and size
// ramps, the sprites they hand the flare batcher, spot flares seen from behind, clones.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "zr/fx/flareobj.h"
#include "zr/supervisor/passes/flares.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
// (The supervisor tests' helpers; this test loads no plug-ins.)
#ifndef KR_TEST_PLUGIN_DIR
#define KR_TEST_PLUGIN_DIR ""
#endif
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
class FlareTest : public testing::Test {
protected:
    void SetUp() override
    {
        const gvector p(0, 0, 0), d(0, 0, 1), u(0, 1, 0);
        sup.SetCamera(ZRGL_EYE_MAIN, &p, &d, &u);
        s.texture = "images/flare.png";
        s.color[3] = 0.8f;
        s.size = 4;
        s.ramptime = 0.5f;
    }
    int Batched(ZRMaterial* m) const
    {
        ZRPrimitive* b = g_allFlares->GetBatch(m);
        return b ? b->numitems : 0;
    }
    TempWorkDir dir;
    CaptureLog log{1};
    ZRSupervisor sup{nullptr, nullptr};
    RecordingRenderer gl{nullptr, nullptr};
    FlareSettings s;
};
}  // namespace

TEST_F(FlareTest, FlaresOfOneTextureAndBlendingShareTheirMaterial)
{
    FlareObj a(s), b(s);
    s.additive = 1;
    FlareObj c(s);
    EXPECT_EQ(a.material, b.material);
    EXPECT_NE(a.material, c.material);
    EXPECT_EQ(a.material->flags, 37u);
    EXPECT_EQ(c.material->flags, 7u);
    EXPECT_STREQ(a.material->name, "images/flare.png0");
    EXPECT_STREQ(c.material->name, "images/flare.png1");
    EXPECT_FLOAT_EQ(a.currentsize, 4);
    EXPECT_EQ(a.light, nullptr);
}

TEST_F(FlareTest, RenderHandsOneSpriteToTheBatcherInTheTranslucentPassOnly)
{
    FlareObj f(s);
    f.position = gvector(0, 0, 50);
    f.Render(&gl, 0);
    EXPECT_EQ(Batched(f.material), 0);
    f.Render(&gl, 1);
    ASSERT_EQ(Batched(f.material), 1);
    ZRPrimitive* batch = g_allFlares->GetBatch(f.material);
    EXPECT_FLOAT_EQ(batch->positions[2], 50);
    EXPECT_FLOAT_EQ(batch->colors[3], 0.8f);
    EXPECT_FLOAT_EQ(batch->pointsizes[0], 4);
    // Behind the camera, hidden, or with no alpha: nothing.
    g_allFlares->Animate(0);
    f.position = gvector(0, 0, -50);
    f.Render(&gl, 1);
    f.position = gvector(0, 0, 50);
    f.state = -1;
    f.Render(&gl, 1);
    f.state = 1;
    f.color[3] = 0;
    f.Render(&gl, 1);
    EXPECT_EQ(Batched(f.material), 0);
}

TEST_F(FlareTest, AlphaAndSizeRampTowardTheirTargetsWithoutPassingThem)
{
    FlareObj f(s);
    f.intensity = 0.5f;
    f.Animate(0.1f);  // target alpha becomes 0.4 after the ramp step
    EXPECT_FLOAT_EQ(f.targetalpha, 0.4f);
    EXPECT_FLOAT_EQ(f.color[3], 0.8f);
    // Size target (0.5 + 1) × 0.5 × 4 = 3, ramp 2 per second × 4.
    EXPECT_FLOAT_EQ(f.currentsize, 4 - 0.1f * 2 * 4);
    f.Animate(0.1f);
    EXPECT_FLOAT_EQ(f.color[3], 0.6f);
    EXPECT_FLOAT_EQ(f.currentsize, 3);
    for (int i = 0; i < 5; i++)
        f.Animate(0.1f);
    EXPECT_FLOAT_EQ(f.color[3], 0.4f);
    EXPECT_FLOAT_EQ(f.currentsize, 3);
    f.state = 0;
    f.Animate(0.1f);
    EXPECT_FLOAT_EQ(f.targetalpha, 0);
}

TEST_F(FlareTest, SpotFlaresShowOnlyOnTheSideTheirAxisPointsTo)
{
    s.spotlightangle = 0.5f;
    s.lightscale = 1;
    FlareObj f(s);
    ASSERT_NE(f.light, nullptr);
    EXPECT_EQ(f.light->type, ZRLIGHT_SPOT);
    EXPECT_FLOAT_EQ(f.light->radius, 4 * 6);
    f.position = gvector(0, 0, 50);
    // Axis +z points away from the camera: hidden.
    f.Render(&gl, 1);
    EXPECT_EQ(Batched(f.material), 0);
    // Turned half a turn about y: the axis faces the camera, alpha √(1 × 0.8).
    f.orientation = quaternion(0, 1, 0, 0);
    f.Render(&gl, 1);
    ASSERT_EQ(Batched(f.material), 1);
    EXPECT_NEAR(g_allFlares->GetBatch(f.material)->colors[3], std::sqrt(0.8f), 1e-6);
    g_allFlares->Animate(0);
}

TEST_F(FlareTest, CloneSharesTheMaterialWithoutAReferenceOfItsOwn)
{
    s.lightscale = 2;
    FlareObj f(s);
    const int refs = f.material->refcount;
    {
        std::unique_ptr<FlareObj> c(static_cast<FlareObj*>(f.Clone()));
        EXPECT_EQ(c->material, f.material);
        EXPECT_EQ(c->ownsmaterial, 0);
        ASSERT_NE(c->light, nullptr);
        EXPECT_NE(c->light, f.light);
        EXPECT_FLOAT_EQ(c->light->radius, 4 * 6 * 2);
    }
    EXPECT_EQ(f.material->refcount, refs);
}
