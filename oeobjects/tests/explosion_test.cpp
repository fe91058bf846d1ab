// Area explosions: the radius and pass counter from the definition, the fall-off over the
// distance to a mesh, the branches of the area effect by owner, the damage query with self
// damage, self-removal, and one pass through the engine.
#include "oeobjects/explosion.h"

#include <algorithm>
#include <cmath>

#include "oeobjects/tests/gameworld.h"
#include "zr/collide/obbdistance.h"
#include "zr/fx/fxevent.h"

namespace {

// A plain body of a given class that records the damage records it receives.
struct Target : Object {
    explicit Target(int32_t cls) { classType = cls; }
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code != 10) return 0;
        records.push_back(*va_arg(args, DamageRecord*));
        return 1;
    }
    std::vector<DamageRecord> records;
};

class ExplosionTest : public GameWorld {
protected:
    StdExplosion* Explosion(const Keys& keys, uint16_t node = kOwnNode, const gvector& at = {})
    {
        const std::string name = "Boom" + std::to_string(++definitions);
        return Make<StdExplosion>(Define(name.c_str(), "StdExplosionClass", "Generic", keys), node, at);
    }
    Target* Body(int32_t cls, uint16_t node, const gvector& at)
    {
        auto* t = new Target(cls);
        t->AddRef();
        held.push_back(t);
        uint32_t id = 0;
        engine.AllocateObjectID(id, node);
        t->SetID(id);
        t->position = at;
        t->SetMass(10.0f);
        GiveCube(t);
        return t;
    }
    StdShip* Ship(uint16_t node, const gvector& at, const Keys& keys = {{"HitPoints", "3000"}, {"Mass", "100"}})
    {
        const std::string name = "Ship" + std::to_string(++definitions);
        StdShip* s = Make<StdShip>(Define(name.c_str(), "StdShipClass", "Ship", keys), node, at);
        GiveCube(s);
        return s;
    }
    int definitions = 0;
};

const Keys kBlast = {{"areaeffectradius", "10"}, {"Damage", "200"}, {"Force", "500"}, {"DamageType", "1"}};

}  // namespace

TEST_F(ExplosionTest, RadiusAndPassCounterFromTheDefinition)
{
    struct Case {
        const char* radius;
        const char* damage;
        const char* force;
        float radius2;
        int32_t counter;
        bool proximity;
    };
    const Case cases[] = {
        {"0.2", "10", "0", 0.1f, 2, true},  // the square is at least 0.1
        {"3", "0", "5", 9.0f, 2, true},
        {"3", "0", "0", 9.0f, 0, false},   // nothing to do: no proximity calls at all
        {"x", "-5", "0", 1.0f, 2, true},   // the default radius; healing counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.damage << " " << c.force);
        StdExplosion* e = Explosion({{"areaeffectradius", c.radius}, {"Damage", c.damage}, {"Force", c.force}});
        EXPECT_FLOAT_EQ(e->radius2, c.radius2);
        EXPECT_FLOAT_EQ(e->shape.radius2, c.radius2);
        EXPECT_EQ(e->passCounter, c.counter);
        EXPECT_EQ(e->proximity, c.proximity);
        EXPECT_EQ(e->shape.kind, kShapeNone);
        EXPECT_FALSE(e->dynamic);
    }
    StdExplosion* e = Explosion({{"SelfDamagePercent", "50"}});
    EXPECT_FLOAT_EQ(e->selfDamage, 0.5f);
    EXPECT_EQ(e->damageType, 1);
}

// At three distances from a box mesh the damage query answers 1 - d²/R² of the damage, d
// measured to the closest point of the mesh, the parts summing to that share.
TEST_F(ExplosionTest, TheFallOffOverTheDistanceToTheMesh)
{
    StdExplosion* e = Explosion({{"areaeffectradius", "5"}, {"Damage", "1"}}, kOwnNode, gvector(0.5f, 0.3f, 0));
    Target* box = Body(3, 2, gvector());
    box->orientation = quaternion(0.2f, 0.1f, 0.3f, 0.927362f);
    box->InvalidateCaches();
    for (float x : {1.5f, 3.0f, 5.0f}) {
        SCOPED_TRACE(x);
        e->position = gvector(x, 0.3f, 0.4f);
        gvector closest;
        const float d2 = OBBTreeClosestPoint(box->shape.tree, box->position, box->GetRotationMatrix(),
                                             box->shape.meshscale, e->position, &closest, 1e30f, nullptr);
        DamageRecord r;
        r.source = box;
        ASSERT_EQ(e->DoCmd(9, &r), 1);
        const float k = std::max(0.0f, 1.0f - d2 / 25.0f);
        EXPECT_NEAR(r.vector.x + r.vector.y + r.vector.z, k, 1e-5f);
        EXPECT_GE(r.vector.x, 0.0f);
        EXPECT_EQ(r.sign, 1);
        EXPECT_EQ(r.type, 1);
    }
}

TEST_F(ExplosionTest, AnObjectAtTheRadiusGetsNothing)
{
    StdExplosion* e = Explosion({{"areaeffectradius", "4"}, {"Damage", "100"}, {"Force", "50"}});
    Target* box = Body(3, kOwnNode, gvector(5, 0, 0));  // its face at 4
    DamageRecord r;
    r.source = box;
    e->DoCmd(9, &r);
    EXPECT_FLOAT_EQ(r.vector.x + r.vector.y + r.vector.z, 0.0f);
    e->passCounter = 1;
    e->OnProximity(box, 25.0f);
    ASSERT_EQ(box->records.size(), 1u);
    EXPECT_FLOAT_EQ(box->force.x, 0.0f);  // a push of no strength
    EXPECT_FLOAT_EQ(box->records[0].vector.z, 1.0f);
}

// Who is pushed, damaged or reported, by the owners of explosion and victim.
TEST_F(ExplosionTest, TheAreaEffectByOwner)
{
    struct Case {
        const char* what;
        uint16_t explosionNode;
        int32_t victimClass;
        uint16_t victimNode;
        bool teammate;
        bool pushed;
        bool damaged;
        bool reported;
    };
    const Case cases[] = {
        {"remote explosion, local mine", 2, 4, kOwnNode, false, true, true, false},
        {"remote explosion, local ship", 2, 1, kOwnNode, false, true, false, false},
        {"remote explosion, local rock", 2, 3, kOwnNode, false, true, false, false},
        {"remote explosion, remote ship", 2, 1, 3, false, false, false, false},
        {"local explosion, remote enemy ship", kOwnNode, 1, 3, false, false, false, true},
        {"local explosion, remote teammate", kOwnNode, 1, 3, true, false, false, false},
        {"local explosion, local ship", kOwnNode, 1, kOwnNode, true, true, false, true},
        {"local explosion, local rock", kOwnNode, 3, kOwnNode, false, true, true, false},
        {"local explosion, remote rock", kOwnNode, 3, 3, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.sent.clear();
        Teammates(c.teammate);
        StdExplosion* e = Explosion(kBlast, c.explosionNode);
        e->passCounter = 1;
        e->position = gvector(-3, 0, 0);
        Target* victim = Body(c.victimClass, c.victimNode, gvector());
        e->OnProximity(victim, 9.0f);
        EXPECT_EQ(victim->force.x > 0.0f, c.pushed) << victim->force.x;
        EXPECT_EQ(!victim->records.empty(), c.damaged);
        if (!victim->records.empty()) {
            EXPECT_EQ(victim->records[0].source, e);
            EXPECT_FLOAT_EQ(victim->records[0].vector.z, 1.0f);
            EXPECT_EQ(victim->records[0].sign, 1);
        }
        const auto hits = Sent(23);
        ASSERT_EQ(hits.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            const HitReport h = DecodeHit(*hits[0]);
            EXPECT_EQ(h.time, static_cast<uint32_t>(engine.GetTime()));
            EXPECT_EQ(h.node, c.victimNode);
            EXPECT_EQ(h.victim, victim->objectid);
            EXPECT_EQ(h.source, e->objectid);
        }
    }
    // Outside the radius, or in any pass but the one at 1, nothing happens.
    StdExplosion* e = Explosion(kBlast);
    Target* far = Body(3, kOwnNode, gvector(20, 0, 0));
    e->passCounter = 1;
    e->OnProximity(far, 400.0f);
    Target* near = Body(3, kOwnNode, gvector(2, 0, 0));
    e->passCounter = 2;
    e->OnProximity(near, 4.0f);
    EXPECT_TRUE(far->records.empty());
    EXPECT_TRUE(near->records.empty());
}

TEST_F(ExplosionTest, SelfDamageOnOwnShipsIsAShareOfTheHitPoints)
{
    StdExplosion* e = Explosion({{"areaeffectradius", "10"}, {"Damage", "100"}, {"SelfDamagePercent", "50"}});
    StdShip* own = Ship(kOwnNode, gvector(0, 0, 0));
    own->orientation = quaternion(0.3f, 0.2f, 0.1f, 0.927362f);
    own->InvalidateCaches();
    own->position = gvector(0, 0, 0);
    e->position = gvector(0, 0, 0);
    // At the centre (inside the box: distance 0) the whole 50 % of 3000.
    own->shape.kind = kShapeSphere;
    DamageRecord r;
    r.source = own;
    e->DoCmd(9, &r);
    EXPECT_NEAR(r.vector.x + r.vector.y + r.vector.z, 1500.0f, 0.05f);
    // Another node's ship takes the definition's damage.
    StdShip* other = Ship(4, gvector(0, 0, 0));
    other->shape.kind = kShapeSphere;
    r.source = other;
    e->DoCmd(9, &r);
    EXPECT_NEAR(r.vector.x + r.vector.y + r.vector.z, 100.0f, 1e-3f);
}

TEST_F(ExplosionTest, CommandsAndSelfRemoval)
{
    // Without an effect a local explosion goes in the tick its counter reaches 0.
    StdExplosion* e = Explosion(kBlast);
    e->AddToWorld(false);
    Tick();  // a new object's first step comes with the next tick
    EXPECT_EQ(e->passCounter, 2);
    Tick();
    EXPECT_EQ(e->passCounter, 1);
    EXPECT_TRUE(e->IsValid());
    Tick();
    EXPECT_FALSE(e->IsValid());

    // After code 1 (counter -1) it never removes itself.
    StdExplosion* kept = Explosion(kBlast);
    kept->DoCmd(1);
    kept->AddToWorld(false);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_TRUE(kept->IsValid());
    EXPECT_EQ(kept->passCounter, -1);

    // Another node's explosion with a finished effect removes itself even so, unless it is
    // networked: the network removes those.
    for (bool networked : {false, true}) {
        SCOPED_TRACE(networked);
        StdExplosion* remote = Explosion(With(kBlast, {{"ExplosionVisualType", "no such effect"}}), 2);
        remote->DoCmd(1);
        remote->AddToWorld(networked);
        ASSERT_NE(remote->GetEffect(), nullptr);
        EXPECT_TRUE(remote->GetEffect()->finished);
        Tick();
        Tick();
        EXPECT_EQ(remote->IsValid() != 0, networked);
    }

    // Owner character and source object, cleared on entering the world; 81 forgets the names.
    StdExplosion* named = Explosion(With(kBlast, {{"ExplosionVisualType", "fx"}, {"SoundBegin", "snd"}}));
    uint32_t character = 77, got = 0;
    uint16_t source = 12, gotSource = 0;
    named->DoCmd(107, &character);
    named->DoCmd(113, &source);
    named->DoCmd(108, &got);
    named->DoCmd(114, &gotSource);
    EXPECT_EQ(got, 77u);
    EXPECT_EQ(gotSource, 12u);
    named->DoCmd(81);
    named->AddToWorld(false);
    EXPECT_EQ(named->GetEffect(), nullptr);
    named->DoCmd(108, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(named->DoCmd(55), 0);
}

// Through the engine's collision pass: an explosion pushes and reports the ships in its
// radius exactly once, leaves those outside alone, and goes; the same with workers testing
// the pairs (the area effect runs in the pass's filter, on the game thread).
TEST_F(ExplosionTest, OnePassThroughTheEngine)
{
    std::vector<std::vector<uint32_t>> reports;
    for (int workers : {0, 4}) {
        SCOPED_TRACE(workers);
        engine.SetNumWorkerThreads(workers);
        events.sent.clear();
        StdShip* own = Ship(kOwnNode, gvector(4, 0, 0));
        StdShip* enemy = Ship(3, gvector(0, 4, 0));
        StdShip* far = Ship(kOwnNode, gvector(40, 0, 0));
        for (StdShip* s : {own, enemy, far}) s->AddToWorld(true);
        StdExplosion* e = Explosion(kBlast, kOwnNode, gvector(0, 0, 0));
        e->AddToWorld(false);
        for (int i = 0; i < 6; ++i) Tick();
        EXPECT_FALSE(e->IsValid());
        const auto hits = Sent(23);
        ASSERT_EQ(hits.size(), 2u);
        std::vector<uint32_t> victims;
        for (const SentEvent* h : hits) victims.push_back(DecodeHit(*h).victim);
        EXPECT_NE(std::find(victims.begin(), victims.end(), own->objectid), victims.end());
        EXPECT_NE(std::find(victims.begin(), victims.end(), enemy->objectid), victims.end());
        EXPECT_GT(own->velocity.x, 0.0f);  // pushed away from the centre
        EXPECT_FLOAT_EQ(far->velocity.x, 0.0f);
        reports.push_back({own->velocity.x > 0.0f ? 1u : 0u, static_cast<uint32_t>(hits.size())});
        for (StdShip* s : {own, enemy, far}) s->RemoveFromWorld();
        engine.Update();
    }
    EXPECT_EQ(reports[0], reports[1]);
}
