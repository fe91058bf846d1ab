// The beam weapon: its length cut to the first object in its path on the firing node and
// carried in its state, its line and the fading, the nearest hit of a tick turned into an
// explosion and the weapon's hit, and a beam fired through the collision pass.
#include "oeobjects/beamer.h"

#include <cmath>
#include <string>

#include "oeobjects/tests/gameworld.h"
#include "tests/support/capturelog.h"
#include "zr/fx/fxlines.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

class BeamerTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        sparks = Define("LaserSparks", "StdExplosionClass", "Generic");
        ship = Define("Fighter", "StdShipClass", "Ship", {{"HitPoints", "3000"}, {"Mass", "100"}});
    }
    uint32_t BeamType(const Keys& keys = {})
    {
        const std::string name = "Beam" + std::to_string(++definitions);
        return Define(name.c_str(), "BeamClass", "Weapon", With({{"UseOBBLine", "true"}}, keys));
    }
    Beamer* Beam(const Keys& keys = {}, uint16_t node = kOwnNode, const gvector& at = {})
    {
        return Make<Beamer>(BeamType(keys), node, at);
    }
    // A ship with the 2 x 2 x 2 box as its mesh, in the world.
    StdShip* Hull(uint16_t node, const gvector& at)
    {
        StdShip* s = Make<StdShip>(ship, node, at);
        GiveCube(s);
        s->AddToWorld(false);
        engine.Update();
        return s;
    }
    // Additions of this tick in; the engine time moves on, so that they step in the next.
    void Enter()
    {
        engine.Update();
        engine.SetTime(engine.GetTime() + engine.GetStepMs());
    }
    void Hit(Beamer* b, Object* other, const gvector& point, const gvector& normal = {0, 0, -1})
    {
        gvector impact, second, n = normal, p = point;
        b->OnCollision(other, impact, second, n, p);
    }

    uint32_t sparks = 0, ship = 0;
    int definitions = 0;
};

}  // namespace

TEST_F(BeamerTest, DefinitionKeysAndClones)
{
    Beamer* plain = Beam();
    EXPECT_FLOAT_EQ(plain->length, 500.0f);
    EXPECT_EQ(plain->explosionType, sparks);
    EXPECT_EQ(plain->beamTexture, nullptr);
    EXPECT_TRUE(plain->proximity);
    EXPECT_FALSE(plain->deadReckoning);
    EXPECT_FLOAT_EQ(plain->nearest2, -1.0f);
    Beamer* b = Beam({{"Length", "300"}, {"Explosion", "Nothing"}, {"BeamTexture", "beam.png"}, {"Mass", "5"}});
    EXPECT_FLOAT_EQ(b->length, 300.0f);
    EXPECT_EQ(b->explosionType, 0xffffu);
    EXPECT_STREQ(b->beamTexture, "beam.png");
    EXPECT_FLOAT_EQ(b->mass, 0.0f);  // an instance is a clone
    EXPECT_FLOAT_EQ(b->invMass, 0.0f);
    EXPECT_EQ(b->GetLine(), nullptr);

    // A re-read without a usable "Length" keeps the length.
    b->length = 122.0f;
    ParameterTable t;
    t.SetParameter("Length", "x");
    b->ReadParameters(&t);
    EXPECT_FLOAT_EQ(b->length, 122.0f);
    EXPECT_EQ(b->explosionType, sparks);
}

TEST_F(BeamerTest, OnTheFiringNodeTheLengthStopsTwoPastTheFirstObject)
{
    struct Case {
        const char* what;
        uint16_t beamNode;
        float wallAt;  // the near face's distance; 0: no wall
        float length;
    };
    const Case cases[] = {
        {"a wall 120 away", kOwnNode, 120, 122},
        {"nothing in the way", kOwnNode, 0, 500},
        {"a wall beyond the beam", kOwnNode, 600, 500},
        {"another node's beam is not cut", 2, 120, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdShip* wall = c.wallAt > 0 ? Hull(3, gvector(0, 0, c.wallAt + 1)) : nullptr;
        Beamer* b = Beam({}, c.beamNode);
        EXPECT_NEAR(b->length, c.length, 1e-3f);
        // The state carries it.
        EventBuf buf(64);
        buf.BeginWrite();
        b->WriteState(buf);
        buf.EndWrite();
        Beamer* copy = Beam({}, 4);
        buf.BeginRead();
        copy->ReadState(buf);
        EXPECT_FALSE(copy->StateRejected());
        EXPECT_NEAR(copy->length, c.length, 1e-3f);
        if (wall) {
            wall->RemoveFromWorld();
            engine.Update();
        }
    }
}

TEST_F(BeamerTest, TheLineRunsTheLengthAndFadesWithTheLife)
{
    ZRSupervisor sup(nullptr, nullptr);
    Beamer* b = Beam({{"TimeOut", "0.64"}, {"Length", "80"}}, kOwnNode, gvector(1, 2, 3));
    ShortestArcQuaternion(b->orientation, gvector(0, 0, 1), gvector(1, 0, 0));
    b->InvalidateCaches();
    b->AddToWorld(true);
    Enter();
    EXPECT_FLOAT_EQ(b->shape.radius, 80.0f);
    EXPECT_FLOAT_EQ(b->shape.radius2, 6400.0f);
    EXPECT_FLOAT_EQ(b->shape.tree->radius, 80.0f);
    EXPECT_FLOAT_EQ(b->initialLife, 0.64f);
    ZRTexturedLine* line = b->GetLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->m_post, -1);
    EXPECT_FLOAT_EQ(line->m_width, 1.0f);
    ASSERT_EQ(line->GetPointCount(), 2);
    EXPECT_NEAR(line->GetPoint(1).x, 81.0f, 1e-4f);
    EXPECT_NEAR(line->GetPoint(1).y, 2.0f, 1e-4f);
    ZRMaterial* m = b->GetMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags, 7u);
    for (int i = 0; i < 10; ++i) Tick();  // 0.32 s of 0.64
    EXPECT_NEAR(m->diffuse.a, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(b->shape.radius, 80.0f);  // the line shape is the beam's, not the step's
    for (int i = 0; i < 12 && b->IsValid(); ++i) Tick();
    EXPECT_FALSE(b->IsValid());
    EXPECT_EQ(b->GetLine(), nullptr);
    EXPECT_EQ(b->GetMaterial(), nullptr);
}

// Several objects touched in one tick: only the nearest counts, gets the explosion and the
// weapon's hit; objects of the beam's own node never count.
TEST_F(BeamerTest, OnlyTheNearestHitOfATickCounts)
{
    Beamer* b = Beam({{"TimeOut", "1"}});
    // Off the beam's line, so that the collision pass adds no touches of its own.
    StdShip* far = Hull(2, gvector(0, 50, 60));
    StdShip* nearer = Hull(3, gvector(0, 50, 30));
    StdShip* own = Hull(kOwnNode, gvector(0, 50, 10));
    b->AddToWorld(true);
    Enter();
    Hit(b, far, gvector(0, 50, 59));
    Hit(b, nearer, gvector(0, 50, 29));
    Hit(b, far, gvector(0, 50, 59));
    Hit(b, own, gvector(0, 50, 9));
    EXPECT_EQ(b->GetHitObject(), nearer);
    EXPECT_FLOAT_EQ(b->nearest2, 50.0f * 50.0f + 29.0f * 29.0f);
    EXPECT_EQ(b->hitFlag, 1);
    EXPECT_EQ(b->hitTime, engine.GetTime());
    Tick();
    const auto reports = Sent(StdWeapon::kHitEventCode);
    ASSERT_EQ(reports.size(), 1u);
    const HitReport h = DecodeHit(*reports[0]);
    EXPECT_EQ(h.node, 3u);
    EXPECT_EQ(h.victim, nearer->objectid);
    EXPECT_EQ(h.source, b->objectid);
    const auto made = InWorld(sparks);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FLOAT_EQ(made[0]->position.z, 29.0f);
    EXPECT_FALSE(made[0]->networked);
    EXPECT_NEAR(made[0]->GetRotationMatrix()[8], 1.0f, 1e-5f);  // against the normal (0, 0, -1)
    EXPECT_EQ(b->shape.kind, kShapeNone);
    EXPECT_EQ(b->GetHitObject(), nullptr);
    EXPECT_EQ(nearer->GetRefCount(), 2);  // the test's and the world's again

    // An own-node object alone: nothing recorded.
    Beamer* other = Beam();
    other->AddToWorld(true);
    Enter();
    Hit(other, own, gvector(0, 50, 9));
    EXPECT_EQ(other->GetHitObject(), nullptr);
    EXPECT_EQ(other->hitFlag, 0);
}

TEST_F(BeamerTest, AnUnknownExplosionStillHitsAndTheLifeIsKept)
{
    Teammates(true);  // a teammate's ship: the weapon would end itself at once
    Beamer* b = Beam({{"Explosion", "Nothing"}, {"TimeOut", "1"}});
    StdShip* mate = Hull(2, gvector(0, 0, 30));
    b->AddToWorld(true);
    Enter();
    Hit(b, mate, gvector(0, 0, 29));
    Tick();
    EXPECT_TRUE(InWorld(sparks).empty());
    EXPECT_TRUE(Sent(StdWeapon::kHitEventCode).empty());
    EXPECT_NEAR(b->lifetime, 1.0f - engine.GetStep(), 1e-5f);  // not the 0.001 s of the base
    EXPECT_EQ(b->shape.kind, kShapeNone);  // the hit was applied

    Teammates(false);
    Beamer* c = Beam({{"Explosion", "Nothing"}});
    c->AddToWorld(true);
    Enter();
    Hit(c, mate, gvector(0, 0, 29));
    Tick();
    EXPECT_EQ(Sent(StdWeapon::kHitEventCode).size(), 1u);
}

TEST_F(BeamerTest, AStateWithANumberThatIsNotFiniteIsRefused)
{
    Beamer* from = Beam();
    Beamer* to = Beam({}, 2);
    to->length = 77.0f;
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "length" : "position");
        from->length = which == 0 ? INFINITY : 10.0f;
        from->position = which == 0 ? gvector() : gvector(NAN, 0, 0);
        EventBuf buf(64);
        buf.BeginWrite();
        from->WriteState(buf);
        buf.EndWrite();
        buf.BeginRead();
        const std::string log = LogOf([&] { to->ReadState(buf); });
        EXPECT_NE(log.find("weird: "), std::string::npos) << log;
        EXPECT_FLOAT_EQ(to->length, 77.0f);
        EXPECT_TRUE(to->StateRejected());
    }
}

// Fired through the engine at another node's ship: the collision pass reports the touch,
// the next step applies it.
TEST_F(BeamerTest, ABeamFiredThroughTheCollisionPass)
{
    StdShip* target = Hull(2, gvector(0.5f, 0, 41));
    Beamer* b = Beam({{"TimeOut", "0.5"}});
    EXPECT_NEAR(b->length, 42.0f, 1e-3f);
    b->AddToWorld(true);
    Enter();
    for (int i = 0; i < 5 && Sent(StdWeapon::kHitEventCode).empty(); ++i) Tick();
    const auto reports = Sent(StdWeapon::kHitEventCode);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(DecodeHit(*reports[0]).victim, target->objectid);
    EXPECT_EQ(InWorld(sparks).size(), 1u);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Sent(StdWeapon::kHitEventCode).size(), 1u);  // one hit per beam
}
