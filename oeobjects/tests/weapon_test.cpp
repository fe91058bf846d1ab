// Projectiles: the damage split, the lifetime, hits on local and remote objects, the missile's
// explosion, its collision filter and its network state; and a missile flown into a ship
// through the engine's collision pass.
#include "oeobjects/weapon.h"

#include <cmath>
#include <string>

#include "oeobjects/tests/gameworld.h"
#include "tests/support/capturelog.h"
#include "zr/fx/fxevent.h"
#include "zr/supervisor/mesh/meshobject.h"

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class WeaponTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        sparks = Define("Sparks", "StdExplosionClass", "Generic");
        ship = Define("Fighter", "StdShipClass", "Ship", {{"HitPoints", "3000"}, {"Mass", "100"}});
    }
    StdMissile* Missile(const Keys& keys = {}, uint16_t node = kOwnNode, const char* className = "StdMissileClass")
    {
        const std::string name = "Missile" + std::to_string(++definitions);
        const uint32_t type = Define(name.c_str(), className, "Weapon", keys);
        return Make<StdMissile>(type, node, gvector(0, 0, 0), gvector(0, 0, 50));
    }
    StdShip* Ship(uint16_t node, const gvector& at)
    {
        StdShip* s = Make<StdShip>(ship, node, at);
        GiveCube(s);
        return s;
    }
    static int CountOfType(uint32_t type) { return static_cast<int>(InWorld(type).size()); }

    uint32_t sparks = 0;
    uint32_t ship = 0;
    int definitions = 0;
};

}  // namespace

TEST(SplitDamage, PartsCarryTheOppositeSignAndTheRestGoesToTheThird)
{
    struct Case {
        gvector forward;
        float amount;
        gvector parts;
    };
    const Case cases[] = {
        {{0, 1, 0}, 100, {0, -100, 0}},    // along the reference's second axis
        {{0, 0, 1}, 100, {0, 0, -100}},    // along the third (the weapon itself as reference)
        {{0.6f, 0.8f, 0}, 10, {-3, -6, 1}},  // floors 3 and 6: the rest 1 is added to a third of 0
        {{0, 0, -1}, 100, {0, 0, 100}},    // a negative cosine keeps the sign
        {{0.6f, 0, 0.8f}, 10, {-3, 0, -7}},  // a negative third part takes the rest away
        {{0, 1, 0}, -50, {0, 50, 0}},      // healing turns the signs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward.x << " " << c.forward.y << " " << c.forward.z << " x " << c.amount);
        const gvector p = SplitDamage(c.forward, kIdentity, c.amount);
        EXPECT_FLOAT_EQ(p.x, c.parts.x);
        EXPECT_FLOAT_EQ(p.y, c.parts.y);
        EXPECT_FLOAT_EQ(p.z, c.parts.z);
    }
}

TEST_F(WeaponTest, DefinitionKeysAndTheDamageQuery)
{
    StdMissile* m = Missile({{"TimeOut", "3"}, {"DeathTimeOut", "x"}, {"Damage", "250"}, {"DamageType", "1"},
                             {"BatteryDrain", "7.5"}, {"Explosion", "Sparks"}, {"IsNetworkExplosion", "True"}});
    EXPECT_FLOAT_EQ(m->lifetime, 3.0f);
    EXPECT_FLOAT_EQ(m->deathTimeOut, 0.2f);  // nothing parsed: the default
    EXPECT_FLOAT_EQ(m->damageAmount, 250.0f);
    EXPECT_EQ(m->damageType, 1);
    EXPECT_EQ(m->explosionType, sparks);
    EXPECT_FALSE(m->networkExplosion);  // only "true" exactly
    EXPECT_EQ(m->fixedAnimation, 1);

    StdMissile* plain = Missile();
    EXPECT_FLOAT_EQ(plain->lifetime, 0.2f);
    EXPECT_FLOAT_EQ(plain->damageAmount, 100.0f);
    EXPECT_EQ(plain->damageType, 2);
    EXPECT_EQ(plain->explosionType, 0xffffu);  // "LaserSparks" is not defined here

    // Code 9 splits over the record's reference object: a reference turned a quarter about
    // x has its second axis along the missile's forward axis.
    StdShip* target = Ship(kOwnNode, gvector(0, 0, 10));
    target->orientation = quaternion(-std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));
    target->InvalidateCaches();
    DamageRecord r;
    r.source = target;
    ASSERT_EQ(m->DoCmd(9, &r), 1);
    EXPECT_NEAR(std::fabs(r.vector.y), 250.0f, 1.0f);
    EXPECT_NEAR(r.vector.x, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(r.vector.x) + std::fabs(r.vector.y) + std::fabs(r.vector.z), 250.0f);
    EXPECT_EQ(r.sign, 1);
    EXPECT_FLOAT_EQ(r.batteryDrain, 7.5f);
    EXPECT_EQ(r.type, 1);

    float t = 0;
    m->DoCmd(73, &t);
    EXPECT_FLOAT_EQ(t, 3.0f);
    t = 0.5f;
    m->DoCmd(74, &t);
    EXPECT_FLOAT_EQ(m->lifetime, 0.5f);
}

TEST_F(WeaponTest, TheLifetimeCountsDownOnTheOwningNodeOnly)
{
    struct Case {
        const char* timeOut;
        uint16_t node;
        bool expires;
    };
    const Case cases[] = {{"0.2", kOwnNode, true}, {"0", kOwnNode, false}, {"-1", kOwnNode, false}, {"0.2", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeOut << " on node " << c.node);
        StdMissile* m = Missile({{"TimeOut", c.timeOut}}, c.node);
        m->AddToWorld(true);
        const float start = m->lifetime;
        for (int i = 0; i < 40 && m->IsValid(); ++i) Tick();
        EXPECT_EQ(m->IsValid() == 0, c.expires);
        // A remote copy counts down but stays until the network removes it.
        if (c.node != kOwnNode) {
            EXPECT_LT(m->lifetime, start);
        }
        if (m->IsValid()) m->RemoveFromWorld();
        engine.Update();
    }
}

// A missile hitting another node's ship: the report goes to the server when the hit may
// count; otherwise the missile only vanishes after its next local step.
TEST_F(WeaponTest, HitsOnRemoteObjects)
{
    struct Case {
        const char* what;
        bool teammate;
        const char* damage;
        int32_t friendlyFire;
        bool sender;
        bool shipVictim;
        bool reported;
    };
    const Case cases[] = {
        {"enemy", false, "100", 0, true, true, true},
        {"teammate", true, "100", 0, true, true, false},
        {"teammate, healing", true, "-100", 0, true, true, true},
        {"teammate, friendly fire", true, "100", 1, true, true, true},
        {"no sender", false, "100", 0, false, true, false},
        {"not a ship", false, "100", 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.sent.clear();
        Teammates(c.teammate);
        friendlyFire = c.friendlyFire;
        WHXMObject::SetEventClient(c.sender ? &events : nullptr);
        StdMissile* m = Missile({{"Damage", c.damage}, {"DeathTimeOut", "0.5"}, {"Explosion", "Sparks"}});
        m->AddToWorld(true);
        GiveCube(m);
        Object* victim = c.shipVictim ? static_cast<Object*>(Ship(3, gvector(0, 0, 5))) : Missile({}, 3);
        victim->position = gvector(0, 0, 5);
        gvector a, b, normal(0, 0, 1), point(0, 0, 4);
        m->time = 4242;
        m->OnCollision(victim, a, b, normal, point);

        const auto hits = Sent(StdWeapon::kHitEventCode);
        ASSERT_EQ(hits.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(hits[0]->target, 0x80000000u);
            const HitReport h = DecodeHit(*hits[0]);
            EXPECT_EQ(h.time, 4242u);
            EXPECT_EQ(h.node, 3u);
            EXPECT_EQ(h.victim, victim->objectid);
            EXPECT_EQ(h.source, m->objectid);
            EXPECT_FLOAT_EQ(m->lifetime, 0.5f);  // "DeathTimeOut"
        } else {
            EXPECT_FLOAT_EQ(m->lifetime, StdWeapon::kUnreportedLifetime);
        }
        // Whatever the branch: no more collisions, hidden, and the first vector is the
        // direction from the victim to the contact.
        EXPECT_EQ(m->shape.kind, kShapeNone);
        EXPECT_FLOAT_EQ(a.z, -1.0f);
        m->RemoveFromWorld();
        engine.Update();
    }
    WHXMObject::SetEventClient(&events);
}

TEST_F(WeaponTest, TheLocalExplosionAtTheContact)
{
    StdMissile* m = Missile({{"Explosion", "Sparks"}});
    m->AddToWorld(true);
    StdShip* target = Ship(kOwnNode, gvector(0, 0, 5));
    gvector a, b, normal(0, 0, 1), point(0.5f, 0, 4);
    engine.Interact();  // additions wait for the end of the pass, as in a collision
    m->OnCollision(target, a, b, normal, point);
    engine.Update();
    const auto made = InWorld(sparks);
    ASSERT_EQ(made.size(), 1u);
    auto* boom = dynamic_cast<StdExplosion*>(made[0]);
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->nodeid, kOwnNode);
    EXPECT_NE(boom->objectid, m->objectid);
    EXPECT_FALSE(boom->networked);
    EXPECT_FLOAT_EQ(boom->position.x, 0.5f);
    EXPECT_FLOAT_EQ(boom->position.z, 4.0f);
    // On the owning node the explosion faces against the normal: its z axis is -z.
    const float* r = boom->GetRotationMatrix();
    EXPECT_NEAR(r[8], -1.0f, 1e-5f);
    // No sound of a network explosion, and none at all for an unknown type.
    EXPECT_TRUE(Sent(17).empty());
    StdMissile* none = Missile({{"Explosion", "Nothing"}});
    none->AddToWorld(true);
    const int before = CountOfType(sparks);
    none->OnCollision(target, a, b, normal, point);
    engine.Update();
    EXPECT_EQ(CountOfType(sparks), before);
}

TEST_F(WeaponTest, ANetworkExplosionIsAnnounced)
{
    StdMissile* m = Missile({{"Explosion", "Sparks"}, {"IsNetworkExplosion", "true"}});
    m->AddToWorld(true);
    StdShip* target = Ship(3, gvector(0, 0, 5));
    gvector a, b, normal(0, 0, 1), point(0, 0, 4);
    const int before = CountOfType(sparks);
    m->OnCollision(target, a, b, normal, point);
    engine.Update();
    EXPECT_EQ(Sent(17).size(), 1u);
    EXPECT_EQ(CountOfType(sparks), before);  // made when the announcement comes back
}

TEST_F(WeaponTest, LocalHitsApplyTheDamage)
{
    StdMissile* m = Missile({{"Damage", "120"}});
    m->AddToWorld(true);
    StdShip* target = Ship(kOwnNode, gvector(0, 0, 5));
    target->AddToWorld(true);
    target->invulnerableTime = 0.0f;
    gvector a, b, normal(0, 0, 1), point(0, 0, 4);
    m->OnCollision(target, a, b, normal, point);
    // The parts are split over the missile's own axes: all of it on -z.
    EXPECT_EQ(target->damage.counters[0], 120u);
    EXPECT_EQ(target->damage.hull, 3000u - 120u);
    EXPECT_TRUE(Sent(StdWeapon::kHitEventCode).empty());
}

TEST_F(WeaponTest, WhatAMissileCollidesWith)
{
    StdMissile* m = Missile();
    StdShip* ownShip = Ship(kOwnNode, gvector());
    StdShip* otherShip = Ship(5, gvector());
    StdMissile* ownMissile = Missile();
    StdMissile* negative = Missile();
    negative->type |= 0x8000u;  // negative as a signed 16-bit type
    struct Case {
        const char* what;
        uint32_t owner;
        Object* other;
        bool collides;
    };
    const Case cases[] = {
        {"no owner, own ship", 0, ownShip, false},
        {"no owner, own negative type", 0, negative, false},
        {"no owner, own missile", 0, ownMissile, true},
        {"no owner, another node's ship", 0, otherShip, true},
        {"owner 5, its ship", 5, otherShip, false},
        {"owner 5, own ship", 5, ownShip, true},
        {"owner 5, own negative type", 5, negative, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->ownerId = c.owner;
        EXPECT_EQ(m->CanCollideWith(c.other), c.collides);
    }
    // Code 26: the owner's node when the object names no owner itself; 27 reads it.
    m->DoCmd(26, static_cast<Object*>(otherShip));
    uint32_t owner = 0;
    m->DoCmd(27, &owner);
    EXPECT_EQ(owner, 5u);
    m->DoCmd(26, static_cast<Object*>(nullptr));
    EXPECT_EQ(m->ownerId, 0u);
}

TEST_F(WeaponTest, NetworkStateOfMissilesAndTorpedoes)
{
    StdMissile* missile = Missile();
    StdMissile* torpedo = Missile({}, kOwnNode, "StdTorpedoClass");
    ASSERT_EQ(torpedo->classType, 8);
    int bits[2] = {};
    StdMissile* sources[2] = {missile, torpedo};
    for (int i = 0; i < 2; ++i) {
        StdMissile* from = sources[i];
        from->ownerId = 0x1234;
        from->position = gvector(1, 2, 3);
        from->velocity = gvector(0, 30, 40);
        EventBuf buf(64);
        buf.BeginWrite();
        from->WriteState(buf);
        buf.EndWrite();
        bits[i] = buf.GetBitLength();
        // The reference snapshot points along the velocity.
        const float* r = nullptr;
        Object probe;
        probe.orientation = from->reference.orientation;
        r = probe.GetRotationMatrix();
        EXPECT_NEAR(r[7], 0.6f, 1e-2f);  // the direction as sent, in 8 bits
        EXPECT_NEAR(r[8], 0.8f, 1e-2f);

        StdMissile* to = i == 0 ? Missile({}, 3) : Missile({}, 3, "StdTorpedoClass");
        to->ownerId = 0;
        buf.BeginRead();
        to->ReadState(buf);
        EXPECT_FALSE(to->StateRejected());
        EXPECT_EQ(to->ownerId, i == 0 ? 0u : 0x1234u);
        EXPECT_NEAR(to->target.velocity.y, 30.0f, 0.5f);
        probe.orientation = to->target.orientation;
        probe.InvalidateCaches();
        r = probe.GetRotationMatrix();
        EXPECT_NEAR(r[8], 0.8f, 1e-2f);
    }
    EXPECT_GT(bits[1], bits[0]);  // the torpedo's owner id trails

    // A state with a number that is not finite is refused.
    StdMissile* to = Missile({}, 3);
    EventBuf bad(64);
    bad.BeginWrite();
    bad.PutUInt32(0, enctbl::TIMER);
    bad.PutVector3f(gvector(NAN, 0, 0), enctbl::POSITION_E);
    bad.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 16, 8, gvector(0, 0, 10));
    bad.EndWrite();
    bad.BeginRead();
    const std::string log = LogOf([&] { to->ReadState(bad); });
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    EXPECT_TRUE(to->StateRejected());
}

TEST_F(WeaponTest, ATrailRidesOnTheMissileAndIsNotCopied)
{
    StdMissile* m = Missile({{"EffectName", "no such effect"}});
    ASSERT_NE(m->GetTrail(), nullptr);
    ASSERT_NE(m->GetSceneObject(), nullptr);
    EXPECT_EQ(m->GetTrail()->parent, m->GetSceneObject());
    StdMissile* copy = static_cast<StdMissile*>(m->Clone());
    copy->AddRef();
    held.push_back(copy);
    EXPECT_EQ(copy->GetTrail(), nullptr);
    EXPECT_EQ(copy->GetSceneObject()->firstchild, nullptr);
    gvector a, b, n(0, 0, 1), p;
    m->OnCollision(nullptr, a, b, n, p);
    EXPECT_EQ(m->GetTrail(), nullptr);
}

// A missile flown through the engine: it meets a ship of this node (fired by another
// node's ship, so its owner is that node) and damages it; against another node's ship the
// server hears of the hit. Either way the missile stops colliding and leaves its explosion.
TEST_F(WeaponTest, AMissileFlownIntoAShipThroughTheEngine)
{
    for (uint16_t shipNode : {kOwnNode, uint16_t(3)}) {
        SCOPED_TRACE(shipNode);
        events.sent.clear();
        StdShip* target = Ship(shipNode, gvector(0, 0, 12));
        target->AddToWorld(true);
        target->invulnerableTime = 0.0f;
        StdShip* shooter = Ship(4, gvector(0, 0, -20));
        StdMissile* m = Missile({{"Damage", "150"}, {"Explosion", "Sparks"}, {"TimeOut", "5"}, {"Mass", "1"}});
        m->DoCmd(26, static_cast<Object*>(shooter));
        GiveCube(m);
        m->AddToWorld(true);
        const int explosions = CountOfType(sparks);
        for (int i = 0; i < 20 && m->shape.kind != kShapeNone; ++i) {
            Tick();
            if (shipNode == kOwnNode) target->invulnerableTime = 0.0f;
        }
        ASSERT_EQ(m->shape.kind, kShapeNone) << "no hit";
        engine.Update();
        EXPECT_GT(CountOfType(sparks) + 1, explosions);  // made (and maybe gone already)
        if (shipNode == kOwnNode) {
            EXPECT_GE(target->damage.counters[0], 150u);
            EXPECT_LE(target->damage.hull, 3000u - 150u);
        } else {
            const auto hits = Sent(StdWeapon::kHitEventCode);
            ASSERT_EQ(hits.size(), 1u);
            const HitReport h = DecodeHit(*hits[0]);
            EXPECT_EQ(h.node, 3u);
            EXPECT_EQ(h.victim, target->objectid);
            EXPECT_EQ(h.source, m->objectid);
        }
        for (Object* o : {static_cast<Object*>(target), static_cast<Object*>(m)})
            if (o->IsValid()) o->RemoveFromWorld();
        engine.Update();
    }
}
