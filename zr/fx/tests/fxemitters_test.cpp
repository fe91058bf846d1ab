// Emitters: the emission clock (rates, bursts, durations, delays, frame fractions), quality
// degradation, directions and offsets, the planar radius, nested emitters, trail points,
// and the rates that used to emit without end.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "zr/fx/fxemitters.h"
#include "zr/fx/fxlines.h"
#include "zr/fx/tests/fxtestutil.h"
#include "zr/math/quaternion.h"

namespace {
// Emitters made from the item text below are stepped by hand, and the tests read back the
// particles they leave in the "Sink" group. Make fetches an emitter by item name and sets its
// scale, Animate moves its clock, and Count, Velocity and Position look into the group's arrays.
// The group is shared, so counts add up within a test until ClearParticleGroups is called. Its
// FinalTime of 1000 seconds outlasts the simulated time, so a count equals the number emitted. An
// Animate result of 1 means the emitter goes on, 0 that it is done.
const char kDefinitions[] =
    "FXMat \"Glow\" { Blend = \"oneone\" ; }\n"
    "FXPGroupSprite \"Sink\" { Material = \"Glow\" ; FinalTime = \"1000\" ; }\n"
    "FXPGroupSprite \"Sink2\" { Material = \"Glow\" ; FinalTime = \"1000\" ; }\n"
    "FXEmitterExplosion \"Steady\" { PGroup = \"Sink   Nowhere Sink2\" ; PPS = \"10\" ; Duration = \"-1\" ; }\n"
    "FXEmitterExplosion \"Burst\" { PGroup = \"Sink\" ; PPS = \"12.7\" ; }\n"
    "FXEmitterExplosion \"Timed\" { PGroup = \"Sink\" ; PPS = \"10\" ; Duration = \"0.5\" ; }\n"
    "FXEmitterExplosion \"Delayed\" { PGroup = \"Sink\" ; PPS = \"10\" ; Duration = \"-1\" ; Delay = \"1\" ; }\n"
    "FXEmitterExplosion \"Degraded\" { PGroup = \"Sink\" ; PPS = \"9\" ; Duration = \"-1\" ;"
    " DegradationOverride = \"true\" ; }\n"
    "FXEmitterExplosion \"Axial\" { PGroup = \"Sink\" ; PPS = \"5\" ; MinSpeed = \"3\" ; MaxAngle = \"0\" ; }\n"
    "FXEmitterExplosion \"Backward\" { PGroup = \"Sink\" ; PPS = \"1\" ; MinSpeed = \"-2\" ; MaxAngle = \"0\" ;"
    " MinOffset = \"5\" ; }\n"
    "FXEmitterExplosion \"Negative\" { PGroup = \"Sink\" ; PPS = \"-5\" ; Duration = \"-1\" ; }\n"
    "FXEmitterExplosion \"NegativeMax\" { PGroup = \"Sink\" ; PPS = \"2\" ; PPSMax = \"-4\" ; Duration = \"-1\" ; }\n"
    "FXEmitterExplosion \"NegativeBurst\" { PGroup = \"Sink\" ; PPS = \"-3\" ; }\n"
    "FXEmitterExplosion \"NegativeTimed\" { PGroup = \"Sink\" ; PPS = \"-3\" ; Duration = \"0.3\" ; }\n"
    "FXEmitterPlanar \"Ring\" { PGroup = \"Sink\" ; PPS = \"1\" ; MaxRadius = \"2\" ; }\n"
    "FXEmitterPlanar \"Still\" { PGroup = \"Sink\" ; PPS = \"1\" ; MinOffset = \"3\" ; }\n"
    "FXEmitterMultiEvent \"Lost\" { EventName = \"Nothing\" ; Delay = \"0.5\" ; }\n"
    "FXEmitterMultiEvent \"Relay\" { EventName = \"Steady\" ; Scale = \"2\" ; UseParentVelocity = \"1\" ; }\n"
    "FXEmitterTrail \"Tail\" { Material = \"Glow\" ; PPS = \"4\" ; FinalTime = \"2\" ; SizeInitial = \"3\" ; }\n"
    "FXEmitterExplosion \"OverrideTwo\" { DegradationOverride = \"2\" ; }\n"
    "FXEmitterExplosion \"OverrideZero\" { DegradationOverride = \"0\" ; }\n"
    "FXEmitterExplosion \"OverrideWord\" { DegradationOverride = \"yes\" ; }\n";

class EmitterTest : public FXTest {
protected:
    const char* Definitions() const override { return kDefinitions; }
    // SetScale comes before the first Animate, as scaled values such as speed, offset and line
    // width are checked against it. The result is null if the manager makes no emitter for the
    // item.
    std::unique_ptr<FXEmitter> Make(const char* name, float scale = 1)
    {
        std::unique_ptr<FXEmitter> e(manager->GetEmitter(Item(name)));
        if (e)
            e->SetScale(scale);
        return e;
    }
    // The cast is unchecked, so the name must be that of an FXPGroupSprite item. The manager keeps
    // the group; callers must not delete it.
    FXSpriteParticles* Sink(const char* name = "Sink")
    {
        return static_cast<FXSpriteParticles*>(manager->GetParticleGroup(Item(name)));
    }
    int Count() { return Sink()->GetCount(); }
    gvector Velocity(int i) { return Sink()->m_pinfo[i].velocity; }
    // Positions are packed three floats to a particle, so particle 2 starts at float 6. The index
    // must be below Count().
    gvector Position(int i)
    {
        const float* p = Sink()->m_prim.positions + 3 * i;
        return {p[0], p[1], p[2]};
    }
};
}  // namespace

TEST_F(EmitterTest, SteadyRateEmitsTheFirstParticleAtOnceThenOnAverage)
{
    auto e = Make("Steady");
    ASSERT_EQ(e->Animate(0.25f), 1);
    // -0.25 + 0.1 + 0.1 + 0.1 = 0.05: three particles, into both named groups.
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Sink("Sink2")->GetCount(), 3);
    // Frame fractions 1, 0.6 and 0.2: the starting ages are those parts of the frame.
    EXPECT_NEAR(Sink()->m_pinfo[0].age, 0.25f, 1e-6);
    EXPECT_NEAR(Sink()->m_pinfo[1].age, 0.15f, 1e-6);
    EXPECT_NEAR(Sink()->m_pinfo[2].age, 0.05f, 1e-6);
    // With the first call this makes 100 frames of 0.25, or 25 seconds at 10 a second: 250
    // particles, give or take one for rounding of the clock.
    for (int i = 0; i < 99; i++)
        e->Animate(0.25f);
    EXPECT_NEAR(Count(), 250, 1);
}

TEST_F(EmitterTest, DurationsBurstsAndDelays)
{
    // Without a Duration the whole rate comes out in one call, cut to a whole number: 12.7 gives
    // 12. That call still returns 1; the next one emits nothing and returns 0.
    auto burst = Make("Burst");
    EXPECT_EQ(burst->Animate(0.1f), 1);
    EXPECT_EQ(Count(), 12);
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(Sink()->m_pinfo[i].age, 0);  // fraction 0
    EXPECT_EQ(burst->Animate(0.1f), 0);
    EXPECT_EQ(Count(), 12);

    auto timed = Make("Timed");
    // A braced list is evaluated from left to right, so the four calls run in order. The duration
    // goes 0.5, 0.3, 0.1, -0.1.
    const int results[] = {timed->Animate(0.2f), timed->Animate(0.2f), timed->Animate(0.2f), timed->Animate(0.2f)};
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(results[2], 1);  // -0.1 becomes -2: this frame still emits
    EXPECT_EQ(results[3], 0);

    // The burst and the timed emitter have filled the same group, and the delayed one is checked
    // against a count of 0.
    manager->ClearParticleGroups();
    auto delayed = Make("Delayed");
    // The delay of 1 goes to 0.6, 0.2 and -0.2. The call that crosses zero emits nothing yet; the
    // one after it does.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(delayed->Animate(0.4f), 1);
        EXPECT_EQ(Count(), 0) << "call " << i + 1;
    }
    delayed->Animate(0.4f);
    EXPECT_GT(Count(), 0);
}

TEST_F(EmitterTest, DegradationScalesTheRatesByQualityAndIntensity)
{
    quality = 1;
    auto e = Make("Degraded");
    for (int i = 0; i < 100; i++)
        e->Animate(0.1f);
    EXPECT_NEAR(Count(), 30, 1);  // 9 / 3 per second for 10 seconds
    // Quality 0 ends the call with 0, but the emitter isn't spent: the same object emits again
    // below once quality is back at 3.
    quality = 0;
    EXPECT_EQ(e->Animate(0.1f), 0);
    quality = 3;
    e->SetIntensity(0.5f);
    manager->ClearParticleGroups();
    for (int i = 0; i < 100; i++)
        e->Animate(0.1f);
    // Half intensity halves the rate: 9 × 0.5 for 10 seconds gives 45.
    EXPECT_NEAR(Count(), 45, 1);

    // The flag is read as "true" or a nonzero number. Another word, "0" or a missing key leaves it
    // off.
    struct {
        const char* name;
        bool on;
    } words[] = {{"Degraded", true}, {"OverrideTwo", true}, {"OverrideZero", false}, {"OverrideWord", false},
                 {"Steady", false}};
    for (const auto& w : words) {
        auto o = Make(w.name);
        EXPECT_EQ(static_cast<FXParticleEmitter*>(o.get())->degradationoverride, w.on) << w.name;
    }
}

TEST_F(EmitterTest, ZeroIntensityOrStateIdlesWithoutCountingDown)
{
    auto e = Make("Delayed");
    e->SetIntensity(0);
    // These frames cover 4 seconds, four times the delay. If idle time counted, particles would
    // appear as soon as the intensity returned.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(e->Animate(0.4f), 1);
    e->SetIntensity(1);
    e->SetState(0);
    EXPECT_EQ(e->Animate(0.4f), 1);
    e->SetState(1);
    for (int i = 0; i < 3; i++)
        e->Animate(0.4f);
    EXPECT_EQ(Count(), 0);  // the delay still had its whole second
    e->Animate(0.4f);
    EXPECT_GT(Count(), 0);
}

TEST_F(EmitterTest, ZeroAnglesSendEveryParticleAlongTheLocalZAxis)
{
    auto e = Make("Axial");
    // The squares add up to 1 (0.38 + 0.62), so the matrix is a pure rotation and its last three
    // entries are the turned z axis at unit length.
    const quaternion q(0.2f, 0.5f, -0.3f, 0.787401f);
    e->orientation = q;
    e->position = gvector(1, 2, 3);
    e->SetIntensity(0.5f);
    e->Animate(0.1f);
    // Intensity 0.5 halves the speed below but not the number, because this item doesn't set
    // DegradationOverride.
    ASSERT_EQ(Count(), 5);
    float r[9];
    QuaternionToMatrix3x3(r, q);
    for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(Velocity(i).x, 3 * r[6] * 0.5f, 1e-5);
        EXPECT_NEAR(Velocity(i).y, 3 * r[7] * 0.5f, 1e-5);
        EXPECT_NEAR(Velocity(i).z, 3 * r[8] * 0.5f, 1e-5);
        EXPECT_NEAR(Position(i).x, 1, 1e-5);  // a burst: fraction 0, no offset
    }
}

TEST_F(EmitterTest, ANegativeSpeedTurnsTheVelocityButNotTheOffset)
{
    auto e = Make("Backward", 2);  // speed -4, offset 10 (both scaled)
    e->Animate(0.1f);
    ASSERT_EQ(Count(), 1);
    // Local z is world z here: velocity −4·z turned to +4·z, offset along the unturned −z.
    EXPECT_NEAR(Velocity(0).z, 4, 1e-5);
    EXPECT_NEAR(Position(0).z, -10, 1e-4);
}

TEST_F(EmitterTest, PlanarRadiusUsesTheProductOfTwoDraws)
{
    // The same seed replays the same draws, so the emitter's first two must be those of the
    // radius. An extra draw in Make or earlier in Animate would break the comparison. With both
    // draws at 0.5 the radius would be 0.5 × (0.5 × 2) = 0.5.
    RandomSeed(77);
    const float u1 = RandomFloat01(), u2 = RandomFloat01();
    RandomSeed(77);
    auto e = Make("Ring");
    e->position = gvector(5, 0, 0);
    e->Animate(0.1f);
    ASSERT_EQ(Count(), 1);
    const gvector p = Position(0) - gvector(5, 0, 0);
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), u2 * (u1 * 2), 1e-5);
    EXPECT_FLOAT_EQ(p.z, 0);
    // No speed: there is no direction to offset along.
    manager->ClearParticleGroups();
    auto still = Make("Still");
    still->Animate(0.1f);
    ASSERT_EQ(Count(), 1);
    EXPECT_FLOAT_EQ(Position(0).z, 0);
}

TEST_F(EmitterTest, MultiEmittersRunTheirChildOrFinishAfterTheDelay)
{
    // "Nothing" names no item, so there is no child to run. The emitter only counts its delay
    // down, 0.3, 0.1, -0.1, and then returns 0.
    auto lost = Make("Lost");
    EXPECT_EQ(lost->Animate(0.2f), 1);
    EXPECT_EQ(lost->Animate(0.2f), 1);
    EXPECT_EQ(lost->Animate(0.2f), 0);

    auto relay = Make("Relay");
    auto* multi = static_cast<FXMultiEmitter*>(relay.get());
    ASSERT_NE(multi->child, nullptr);
    EXPECT_FLOAT_EQ(multi->child->scale, 2);
    EXPECT_TRUE(multi->child->useparentvelocity);
    relay->position = gvector(0, 7, 0);
    relay->SetParentVelocity(gvector(1, 0, 0));
    EXPECT_EQ(relay->Animate(0.25f), 1);
    EXPECT_EQ(Count(), 3);
    // "Steady" has no speed of its own, so the whole velocity is the parent's, passed through the
    // multi-emitter to its child.
    EXPECT_FLOAT_EQ(Velocity(0).x, 1);
}

TEST_F(EmitterTest, TrailEmittersPushOnePointPerCallAndForgetTheirLine)
{
    auto e = Make("Tail", 2);
    auto* trail = static_cast<FXTrailEmitter*>(e.get());
    ZRTrailLine* line = trail->line;
    ASSERT_NE(line, nullptr);
    // Capacity is FinalTime times PPS and ignores the scale of 2, while the width takes it: 3 × 2
    // = 6.
    EXPECT_EQ(line->m_capacity, 8);  // trunc(2 × 4)
    EXPECT_FLOAT_EQ(line->m_widthinitial, 6);
    EXPECT_EQ(line->m_post, 0);
    EXPECT_EQ(TrailLineRegistry().at(line), trail);
    for (int i = 0; i < 3; i++) {
        e->position = gvector(float(i), 0, 0);
        EXPECT_EQ(e->Animate(1), 1);
        // The first call leaves two points, and each later one adds a single point.
        EXPECT_EQ(line->GetPointCount(), 2 + i);
    }
    // A line that leaves the scene first is forgotten by its emitter, which then feeds none.
    auto other = Make("Tail");
    auto* second = static_cast<FXTrailEmitter*>(other.get());
    ZRTrailLine* secondLine = second->line;
    ASSERT_NE(secondLine, nullptr);
    // Unpost takes the line out of the registry and clears the emitter's pointer. From here the
    // line belongs to the test, which deletes it.
    secondLine->Unpost(0);
    EXPECT_EQ(second->line, nullptr);
    EXPECT_EQ(TrailLineRegistry().count(secondLine), 0u);
    delete secondLine;
    EXPECT_EQ(other->Animate(1), 1);
    // The emitter goes; the line stays registered without it and ages out by itself.
    e.reset();
    ASSERT_EQ(TrailLineRegistry().count(line), 1u);
    EXPECT_EQ(TrailLineRegistry().at(line), nullptr);
    // The registry outlives the test, so the orphaned line has to be destroyed here or it would
    // still be there for later tests.
    DestroyAllTrailLines();
    EXPECT_TRUE(TrailLineRegistry().empty());
}

TEST_F(EmitterTest, RatesAtOrBelowZeroEmitNothingAndEnd)
{
    // Each of these once looped for ever (a negative interval never moves the clock on).
    auto run = [this](const char* name, float dt, int calls) {
        auto e = Make(name);
        int last = 1;
        // The calls run on another thread so that an endless loop can be noticed. The variable
        // last is shared with the job and may be read only after the wait reports ready.
        auto job = std::async(std::launch::async, [&] {
            for (int i = 0; i < calls; i++)
                last = e->Animate(dt);
        });
        if (job.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "%s: the emitter does not return\n", name);
            // An ordinary failure would hang as well, since the destructor of a future from
            // std::async waits for its job. Leaving the process at once avoids that.
            std::_Exit(1);
        }
        return last;
    };
    EXPECT_EQ(run("Negative", 0.1f, 5), 1);
    EXPECT_EQ(run("NegativeMax", 0.1f, 5), 1);
    EXPECT_EQ(run("NegativeBurst", 0.1f, 1), 1);
    // 0.3 goes to 0.1, then -0.1, and only the third call returns 0.
    EXPECT_EQ(run("NegativeTimed", 0.2f, 3), 0);  // the duration still runs out
    // The four runs share the group, so one count covers them together.
    EXPECT_EQ(Count(), 0);
}
