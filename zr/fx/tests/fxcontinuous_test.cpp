// The continuous effects: the exhaust trail's emission, growth, delay, thinning, capacity and
// its points along a jump; the beam's length and alpha step; the flare emitter's keys; and
// what the three emitters share (posting with the effect quality, the clamped intensity, the
// parent velocity, clones without an object, the shared alpha envelope).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "zr/fx/exhaustobj.h"
#include "zr/fx/flareobj.h"
#include "zr/fx/fxcontinuous.h"
#include "zr/fx/fxlines.h"
#include "zr/fx/tests/fxtestutil.h"
#include "zr/math/envelope.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {
const char kDefinitions[] =
    "FXContinuousTrail \"Exhaust\" { Texture = \"fx/spark.png\" ; TRAIL_GROW = \"1\" ; MAT_ALPHA = \"0\" ;"
    " RGB = \"1 0.5\" ; Alpha = \"0.8\" ; RenderList = \"0\" ; }\n"
    "FXContinuousTrail \"Plain\" { }\n"
    "FXContinuousFlare \"Flare\" { Texture = \"fx/flare.png\" ; Directional = \"1\" ; }\n"
    "FXContinuousFlare \"Defaults\" { }\n"
    "FXContinuousFlare \"Spot\" { Directional = \"1\" ; SpotlightAngle = \"1\" ; LightScale = \"0\" ; }\n"
    "FXContinuousFlare \"Faded\" { AlphaEnvelope = \"fx/alpha.env\" ; }\n"
    "FXContinuousTexLine \"Beam\" { Texture = \"fx/beam.png\" ; Length = \"10\" ; Width = \"2\" ; }\n";

// Four channels: alpha, r, g, b; alpha from 1 down to 0 over 2 seconds.
const char kAlpha[] = "DREN\n4\n2\n0\n0\n0\n1 1 0 0\n0 1 0 0 0\n0 0 1 0\n2 1 0 0 0\n";

class ContinuousTest : public FXTest {
protected:
    const char* Definitions() const override { return kDefinitions; }
    void SetUp() override
    {
        InsertMediaFile("fx/alpha.env", kAlpha, sizeof kAlpha - 1);
        FXTest::SetUp();
    }
    // A trail that emits n points in one step of dt (no thinning, full quality).
    static std::unique_ptr<ExhaustObj> Trail(ExhaustSettings s)
    {
        auto t = std::make_unique<ExhaustObj>(s);
        t->orientation = quaternion(0, 0, 0, 1);
        return t;
    }
};

TEST_F(ContinuousTest, GrowingPointsReachNinetyPercentAtTheirStage)
{
    struct Case {
        int32_t flag;
        float fraction;  // of the lifespan after the start delay
    };
    const Case cases[] = {{TRAIL_GROW, 0.3f}, {TRAIL_GROWFAST, 0.15f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        ExhaustSettings s;
        s.flags = c.flag;
        s.lifespan = 2;
        s.startdelay = 0.5f;
        s.numpersec = 10;
        s.degradationoverride = true;
        auto t = Trail(s);
        t->Animate(0.15f);  // one point
        ASSERT_EQ(t->count, 1);
        EXPECT_FLOAT_EQ(t->sizes[0], 0);
        t->state = 0;  // no more points
        // through the start delay the point keeps size 0
        t->Animate(0.45f);
        EXPECT_FLOAT_EQ(t->sizes[0], 0);
        const float life = t->lives[0];
        t->Animate(life - s.lifespan + c.fraction * s.lifespan);
        EXPECT_NEAR(t->sizes[0], 0.9f * s.sizefactor, 1e-3f);
    }
}

TEST_F(ContinuousTest, IntensityZeroEmitsNothingAndForgetsTheFraction)
{
    ExhaustSettings s;
    s.numpersec = 10;
    s.lifespan = 5;
    auto t = Trail(s);
    t->Animate(0.05f);  // half a point owed
    EXPECT_EQ(t->count, 0);
    EXPECT_NEAR(t->accumulator, 0.5f, 1e-5f);
    t->intensity = 0;
    t->Animate(0.05f);
    EXPECT_EQ(t->count, 0);
    EXPECT_FLOAT_EQ(t->accumulator, 0);
    t->intensity = 1;
    t->Animate(0.05f);
    EXPECT_EQ(t->count, 0);  // the earlier half is forgotten
}

TEST_F(ContinuousTest, EmissionThinsWithDistanceAndStopsAtAThousandUnits)
{
    ExhaustSettings s;
    s.numpersec = 100;
    s.lifespan = 5;
    auto t = Trail(s);
    t->cameradistance = 500;
    t->Animate(1);
    EXPECT_EQ(t->count, 50);
    t->cameradistance = 1000;
    t->Animate(1);
    EXPECT_EQ(t->count, 50);
    EXPECT_FLOAT_EQ(t->accumulator, 0);
    s.degradationoverride = true;
    auto far = Trail(s);
    far->cameradistance = 5000;
    far->Animate(1);
    EXPECT_EQ(far->count, 100);
    // the effect quality scales the rate
    quality = 1;
    auto low = Trail(s);
    low->Animate(0.345f);  // 100 / 3 a second
    EXPECT_EQ(low->count, 11);
}

TEST_F(ContinuousTest, TheCapacityIsNeverExceeded)
{
    ExhaustSettings s;
    s.numpersec = 1000;
    s.lifespan = 0.1f;
    s.degradationoverride = true;
    auto t = Trail(s);
    EXPECT_EQ(t->capacity, ExhaustObj::Capacity(0.1f, 0, 1000));
    EXPECT_EQ(t->capacity, 150);
    for (float dt : {0.05f, 5.0f, 0.01f, 10.0f}) {
        t->Animate(dt);
        EXPECT_LE(t->count, t->capacity);
        EXPECT_EQ(t->primitive.numitems, t->count);
    }
    EXPECT_EQ(ExhaustObj::Capacity(0, 0, 0), 1);
}

TEST_F(ContinuousTest, AJumpSpreadsTheFramesPointsAlongTheStraightPath)
{
    ExhaustSettings s;
    s.numpersec = 10;
    s.lifespan = 100;
    s.deviation = 0;
    s.exhaustspeed = 0;
    s.degradationoverride = true;
    auto t = Trail(s);
    t->Animate(0.15f);  // the first point at the origin, the previous place known from now on
    t->position = gvector(100, 0, 0);
    t->Animate(1);  // ten points over the jump
    ASSERT_EQ(t->count, 11);
    for (int i = 1; i < t->count; i++) {
        const float* p = t->positions + 3 * i;
        EXPECT_FLOAT_EQ(p[1], 0);
        EXPECT_FLOAT_EQ(p[2], 0);
        // the newest point (s = 0) sits at the new place, the others back along the path
        EXPECT_NEAR(p[0], 100 - 10 * float(10 - i), 1e-3f) << i;
    }
}

TEST_F(ContinuousTest, TheBeamFollowsTheIntensityInLengthAndAlpha)
{
    const float colour[4] = {1, 1, 1, 0.5f};
    ExhaustTexLine beam("fx/beam.png", colour, 10, 2, 1);
    ASSERT_NE(beam.material, nullptr);
    EXPECT_EQ(beam.material->flags, 7u);
    EXPECT_FLOAT_EQ(beam.line->m_width, 2);
    beam.orientation = quaternion(0, 0, 0, 1);
    beam.position = gvector(1, 2, 3);
    beam.intensity = 0.5f;
    beam.material->diffuse.a = 0;
    beam.Animate(0.1f);
    EXPECT_NEAR(Length(beam.line->GetPoint(1) - beam.line->GetPoint(0)), 10 * (0.25f + 0.75f * 0.5f), 1e-4f);
    EXPECT_EQ(beam.line->GetPoint(0), gvector(1, 2, 3));
    EXPECT_FLOAT_EQ(beam.material->diffuse.a, 0.2f);  // two per second
    beam.Animate(1);
    EXPECT_FLOAT_EQ(beam.material->diffuse.a, 0.25f);  // never past intensity × alpha
    beam.intensity = 0;
    beam.Animate(0.05f);
    EXPECT_FLOAT_EQ(beam.material->diffuse.a, 0.15f);
}

TEST_F(ContinuousTest, FlareKeysAndTheirDefaults)
{
    auto* flare = dynamic_cast<FXContinuousFlareEmitter*>(manager->GetEmitter(Item("Flare")));
    ASSERT_NE(flare, nullptr);
    EXPECT_FLOAT_EQ(flare->spotlightangle, 1.57f);
    flare->SetScale(1);
    ASSERT_NE(flare->object, nullptr);
    ASSERT_NE(flare->object->light, nullptr);
    EXPECT_FLOAT_EQ(flare->object->light->radius, 10);
    delete flare;
    std::unique_ptr<FXEmitter> d(manager->GetEmitter(Item("Defaults")));
    auto* defaults = static_cast<FXContinuousFlareEmitter*>(d.get());
    EXPECT_FLOAT_EQ(defaults->size, 9);
    EXPECT_FLOAT_EQ(defaults->ramptime, 0.5f);
    EXPECT_FLOAT_EQ(defaults->lightscale, 1);  // a light by default
    EXPECT_EQ(defaults->isadditive, 1);
    std::unique_ptr<FXEmitter> sp(manager->GetEmitter(Item("Spot")));
    auto* spot = static_cast<FXContinuousFlareEmitter*>(sp.get());
    EXPECT_FLOAT_EQ(spot->spotlightangle, 1);  // the value itself
    EXPECT_FLOAT_EQ(spot->lightscale, 0);
}

TEST_F(ContinuousTest, TheEmittersPostWithEffectsOnAndHandTheirValuesOn)
{
    const char* names[] = {"Exhaust", "Flare", "Beam"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<FXEmitter> e(manager->GetEmitter(Item(name)));
        ASSERT_NE(e, nullptr);
        e->SetScale(1);
        auto* object = dynamic_cast<GEffect*>(
            name[0] == 'E'   ? static_cast<ZR3DObject*>(static_cast<FXContinuousTrailEmitter*>(e.get())->object)
            : name[0] == 'F' ? static_cast<ZR3DObject*>(static_cast<FXContinuousFlareEmitter*>(e.get())->object)
                             : static_cast<ZR3DObject*>(static_cast<FXContinuousTexLineEmitter*>(e.get())->object));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_post, -1);
        e->position = gvector(4, 5, 6);
        EXPECT_EQ(e->Animate(0.1f), 1);
        EXPECT_EQ(object->m_post, 0);
        EXPECT_EQ(object->position, gvector(4, 5, 6));
        e->SetIntensity(-2);
        EXPECT_FLOAT_EQ(object->intensity, 0);
        e->SetParentVelocity(gvector(1, 0, 0));  // whatever "UseParentVelocity"
        EXPECT_EQ(object->parentvelocity, gvector(1, 0, 0));
        e->SetState(-1);
        EXPECT_EQ(object->state, -1);
        quality = 0;
        EXPECT_EQ(e->Animate(0.1f), 1);
        EXPECT_EQ(object->m_post, -1);
        quality = 3;
        e->Animate(0.1f);
        EXPECT_EQ(object->m_post, 0);
        // a clone has no object of its own and is not posted
        std::unique_ptr<FXEmitter> c(e->Clone());
        c->Animate(0.1f);
    }
}

TEST_F(ContinuousTest, TheAlphaEnvelopeIsSharedAndDrivesTheFlare)
{
    std::unique_ptr<FXEmitter> a(manager->GetEmitter(Item("Faded")));
    auto* flare = static_cast<FXContinuousFlareEmitter*>(a.get());
    ASSERT_NE(flare->alphaenvelope, nullptr);
    EXPECT_EQ(flare->alphaenvelope->references, 2);  // the prototype and this clone
    {
        std::unique_ptr<FXEmitter> b(flare->Clone());
        EXPECT_EQ(flare->alphaenvelope->references, 3);
    }
    EXPECT_EQ(flare->alphaenvelope->references, 2);
    flare->SetScale(1);
    flare->SetTimeOffset(-1);  // one second in
    flare->Animate(0.5f);
    EXPECT_FLOAT_EQ(flare->object->basealpha, 0.5f);
    EXPECT_FLOAT_EQ(flare->object->color[0], 0.5f);
    EXPECT_FLOAT_EQ(flare->object->color[2], 0.0f);
    EXPECT_FLOAT_EQ(flare->envelopetime, 1.5f);
}

TEST_F(ContinuousTest, TrailItemKeys)
{
    std::unique_ptr<FXEmitter> e(manager->GetEmitter(Item("Exhaust")));
    auto* trail = static_cast<FXContinuousTrailEmitter*>(e.get());
    EXPECT_EQ(trail->flags, TRAIL_GROW | MAT_ALPHA);  // present keys count, whatever their value
    EXPECT_FLOAT_EQ(trail->color[1], 0.5f);
    EXPECT_FLOAT_EQ(trail->color[2], 1);  // missing ones 1
    EXPECT_FLOAT_EQ(trail->color[3], 0.8f);
    trail->SetScale(1);
    EXPECT_EQ(trail->object->material->flags, 37u);
    std::unique_ptr<FXEmitter> p(manager->GetEmitter(Item("Plain")));
    auto* plain = static_cast<FXContinuousTrailEmitter*>(p.get());
    EXPECT_FLOAT_EQ(plain->lifespan, 0.3f);
    EXPECT_FLOAT_EQ(plain->numpersec, 150);
    EXPECT_FLOAT_EQ(plain->exhaustspeed, 50);
    plain->SetScale(1);
    EXPECT_EQ(plain->object->material->flags, 7u);
    EXPECT_EQ(plain->object->capacity, 67);
}
}  // namespace
