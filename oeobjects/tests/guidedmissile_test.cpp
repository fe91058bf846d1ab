// The guided missile: its keys, one guidance step against a model of the steering written
// here (intercept, turn limit, radar cone, the launch velocity's fading share), pursuit of a
// moving target through the engine, the proximity fuse and its lock-out, hits, the network
// state with its target and owner ids, and remote copies that steer on their own.
#include "oeobjects/guidedmissile.h"

#include <cmath>
#include <string>
#include <vector>

#include "oeobjects/tests/gameworld.h"
#include "tests/support/capturelog.h"
#include "zr/fx/fxevent.h"

namespace {

quaternion Facing(const gvector& direction)
{
    quaternion q;
    ShortestArcQuaternion(q, gvector(0, 0, 1), Normalize(direction));
    return q;
}

// One guidance step of a missile whose guidance runs and whose target is locked, as written
// out for a missile facing f with speed s, turn limit L and radar cone cosine fov; d is the
// target's offset, tv its velocity, w0 the angular velocity before the step. The launch
// weight given is the one after its fading.
struct Step {
    gvector w, v;
};
Step ModelStep(const gvector& f, const gvector& d, const gvector& tv, float s, float L, float fov, const gvector& w0,
               const gvector& launch, float weight)
{
    Step out{w0, f * s + launch * weight};
    const double d2 = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    if (d2 <= 1e-6) return out;
    const double len = std::sqrt(d2);
    const double u[3] = {d.x / len, d.y / len, d.z / len};
    const double c = f.x * u[0] + f.y * u[1] + f.z * u[2];
    if (c >= 1.0 || c < fov) {
        out.w = gvector();
        return out;
    }
    double a[3] = {u[0], u[1], u[2]};
    if (c > 0.0) {
        // The earliest t > 0 with |d + tv t| = s t.
        const double qa = double(tv.x) * tv.x + double(tv.y) * tv.y + double(tv.z) * tv.z - double(s) * s;
        const double qb = 2.0 * (double(d.x) * tv.x + double(d.y) * tv.y + double(d.z) * tv.z);
        const double disc = qb * qb - 4.0 * qa * d2;
        double t = -1.0;
        if (qa == 0.0)
            t = -d2 / qb;
        else if (disc >= 0.0) {
            const double r1 = (-qb - std::sqrt(disc)) / (2 * qa), r2 = (-qb + std::sqrt(disc)) / (2 * qa);
            t = r1 > 0 && (r1 < r2 || r2 <= 0) ? r1 : r2;
        }
        if (t > 0.0)
            for (int k = 0; k < 3; ++k) a[k] = ((&d.x)[k] + (&tv.x)[k] * t) / (s * t);
    }
    double w[3] = {3 * (a[1] * f.z - a[2] * f.y), 3 * (a[2] * f.x - a[0] * f.z), 3 * (a[0] * f.y - a[1] * f.x)};
    const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (wl == 0.0) {
        w[0] = L;
    } else if (wl > L) {
        for (double& k : w) k *= L / wl;
    }
    out.w = gvector(float(0.3 * w[0] + 0.7 * w0.x), float(0.3 * w[1] + 0.7 * w0.y), float(0.3 * w[2] + 0.7 * w0.z));
    return out;
}

void ExpectNear(const gvector& got, const gvector& want, float tol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

class GuidedMissileTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        boom = Define("StdExplosion", "StdExplosionClass", "Generic");
        ship = Define("Fighter", "StdShipClass", "Ship", {{"HitPoints", "3000"}});
        rock = Define("Rock", "StdObjectClass", "Generic");
    }
    uint32_t Type(const Keys& keys)
    {
        const std::string name = "Seeker" + std::to_string(++definitions);
        return Define(name.c_str(), "UberMissileClass", "Weapon", keys);
    }
    UberMissile* Missile(const Keys& keys = {}, uint16_t node = kOwnNode, const gvector& at = {},
                         const gvector& velocity = {0, 0, 20})
    {
        return Make<UberMissile>(Type(keys), node, at, velocity);
    }
    StdShip* Ship(uint16_t node, const gvector& at, const gvector& velocity = {})
    {
        StdShip* s = Make<StdShip>(ship, node, at, velocity);
        s->AddToWorld(false);
        return s;
    }
    void Enter() { engine.Update(); }
    // The missile pursuing target from now on (guidance running, no old turn).
    void Pursue(UberMissile* m, Object* target)
    {
        m->DoCmd(23, target);
        m->guidanceActive = true;
        m->angvelocity = gvector();
    }

    uint32_t boom = 0, ship = 0, rock = 0;
    int definitions = 0;
};

}  // namespace

TEST_F(GuidedMissileTest, DefinitionKeys)
{
    UberMissile* plain = Missile();
    EXPECT_FLOAT_EQ(plain->turnLimit, 0.75f);  // the limit itself, not 0.3 x 0.75
    EXPECT_FLOAT_EQ(plain->speed, 50.0f);
    EXPECT_FLOAT_EQ(plain->maxSpeed2, 2500.0f);
    EXPECT_FALSE(plain->speedLimited);
    EXPECT_FLOAT_EQ(plain->fovCos, -1.0f);
    EXPECT_FLOAT_EQ(plain->proximity2, -1.0f);
    EXPECT_FALSE(plain->proximity);
    EXPECT_FLOAT_EQ(plain->exhaustOffset, 1.0f);
    EXPECT_FLOAT_EQ(plain->launchWeight, 1.0f);

    struct Case {
        const char* key;
        const char* value;
        float turnLimit, fovCos, proximity2;
        bool proximityCalls;
        float radius;  // 0: not changed
    };
    const Case cases[] = {
        {"SpinConst", "1", 0.3f, -1, -1, false, 0},
        {"SpinConst", "x", 0.75f, -1, -1, false, 0},
        {"RadarFOV", "0.5", 0.75f, std::cos(0.5f), -1, false, 0},
        {"RadarFOV", "", 0.75f, -1, -1, false, 0},  // an empty value counts as missing
        {"proximity", "10", 0.75f, -1, 100, true, 10},
        {"proximity", "0", 0.75f, -1, 0, false, 0},
        {"proximity", "-3", 0.75f, -1, -3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        UberMissile* m = Missile({{c.key, c.value}});
        EXPECT_FLOAT_EQ(m->turnLimit, c.turnLimit);
        EXPECT_NEAR(m->fovCos, c.fovCos, 1e-6f);
        EXPECT_FLOAT_EQ(m->proximity2, c.proximity2);
        EXPECT_FLOAT_EQ(m->best2, c.proximity2);
        EXPECT_EQ(m->proximity, c.proximityCalls);
        if (c.radius > 0) {
            EXPECT_FLOAT_EQ(m->shape.radius, c.radius);
            EXPECT_FLOAT_EQ(m->shape.radius2, c.radius * c.radius);
        }
    }
    UberMissile* m = Missile({{"LockoutDistance", "30"}, {"MaxSpeed", "120"}, {"ThrustOffset", "-2"}});
    EXPECT_FLOAT_EQ(m->lockout2, 900.0f);
    EXPECT_FLOAT_EQ(m->speed, 120.0f);
    EXPECT_FLOAT_EQ(m->exhaustOffset, -2.0f);
}

// One step against the model: behind, ahead, off to the side, inside and outside the radar
// cone, moving targets led through the intercept, an earlier turn blended in.
TEST_F(GuidedMissileTest, OneGuidanceStepAgainstTheModel)
{
    struct Case {
        const char* what;
        gvector forward, offset, targetVelocity;
        const char* fov;  // null: all directions
        gvector oldTurn;
    };
    const Case cases[] = {
        {"straight behind: zero cross product", {0, 0, 1}, {0, 0, -100}, {}, nullptr, {}},
        {"straight ahead", {0, 0, 1}, {0, 0, 100}, {}, nullptr, {0.2f, 0, 0}},
        {"a quarter turn: the limit", {0, 0, 1}, {100, 0, 0}, {}, nullptr, {}},
        {"behind and aside: no lead", {0, 0, 1}, {30, 0, -100}, {0, 40, 0}, nullptr, {}},
        {"small angle, still", {0, 0, 1}, {5, 0, 100}, {}, nullptr, {}},
        {"small angle, crossing target", {0, 0, 1}, {5, 0, 100}, {0, 20, 0}, nullptr, {}},
        {"receding target", {0, 0, 1}, {10, 5, 200}, {0, 0, 30}, nullptr, {}},
        {"approaching target", {0, 0, 1}, {-8, 3, 150}, {5, 0, -60}, nullptr, {}},
        {"tilted missile", {0.6f, 0, 0.8f}, {20, 30, 90}, {10, -5, 0}, nullptr, {}},
        {"inside the cone", {0, 0, 1}, {20, 0, 100}, {}, "0.5", {}},
        {"outside the cone", {0, 0, 1}, {100, 0, 10}, {}, "0.5", {0.1f, 0.1f, 0}},
        {"an earlier turn blended", {0, 0, 1}, {4, 2, 100}, {}, nullptr, {0.1f, -0.2f, 0.05f}},
        {"target on the missile", {0, 0, 1}, {0, 0, 0}, {}, nullptr, {0.1f, 0.2f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys keys{{"MaxSpeed", "60"}, {"SpinConst", "2"}};
        if (c.fov) keys["RadarFOV"] = c.fov;
        UberMissile* m = Missile(keys, kOwnNode, gvector(10, 20, 30));
        StdShip* target = Ship(2, gvector(10, 20, 30) + c.offset, c.targetVelocity);
        m->AddToWorld(true);
        Enter();
        m->orientation = Facing(c.forward);
        m->InvalidateCaches();
        Pursue(m, target);
        m->angvelocity = c.oldTurn;
        m->launchVelocity = gvector(0, 0, 20);
        m->launchWeight = 0.5f;
        m->Guide();
        const float fov = c.fov ? std::cos(std::atof(c.fov)) : -1.0f;
        const Step want = ModelStep(Normalize(c.forward), c.offset, c.targetVelocity, 60.0f, 0.6f, fov, c.oldTurn,
                                    gvector(0, 0, 20), 0.5f - engine.GetStep());
        ExpectNear(m->angvelocity, want.w, 2e-4f);
        ExpectNear(m->velocity, want.v, 1e-3f);
        EXPECT_LE(Length(m->angvelocity), 0.6f * 0.3f + 0.7f * Length(c.oldTurn) + 1e-5f);
    }
}

// A target crossing ahead: every tick's turn is the model's for the state before the tick,
// and the missile closes in.
TEST_F(GuidedMissileTest, PursuitOfAMovingTargetTickByTick)
{
    UberMissile* m = Missile({{"MaxSpeed", "80"}, {"SpinConst", "3"}, {"TimeOut", "0"}}, kOwnNode, {}, {0, 0, 20});
    StdShip* target = Ship(2, gvector(60, 0, 300), gvector(-15, 10, 0));
    m->AddToWorld(true);
    Enter();
    m->DoCmd(23, target);
    ASSERT_TRUE(m->targetLocked);
    const float start = Length(target->position - m->position);
    int compared = 0;
    for (int i = 0; i < 60; ++i) {
        const float* r = m->GetRotationMatrix();
        const gvector f(r[6], r[7], r[8]);
        const bool active = m->guidanceActive || engine.GetTime() - m->guidanceTime > 0;
        // The remote target moves in the tick's first (remote) step, before the missile steers.
        const gvector d = target->position + target->velocity * engine.GetStep() - m->position;
        const gvector w0 = m->angvelocity;
        const gvector launch = m->launchVelocity;
        const float weight = std::max(0.0f, m->launchWeight - engine.GetStep());
        Tick();
        if (!active) continue;
        SCOPED_TRACE(testing::Message() << "tick " << i);
        const Step want = ModelStep(f, d, target->velocity, 80.0f, 0.9f, -1.0f, w0, launch, weight);
        ExpectNear(m->angvelocity, want.w, 2e-4f);
        ExpectNear(m->velocity, want.v, 1e-3f);
        ++compared;
    }
    EXPECT_GT(compared, 50);
    EXPECT_LT(Length(target->position - m->position), start * 0.5f);
    EXPECT_FLOAT_EQ(m->launchWeight, 0.0f);  // 60 ticks of 32 ms fade it out
}

TEST_F(GuidedMissileTest, StraightFlightAndTheStartOfTheGuidance)
{
    UberMissile* m = Missile({{"MaxSpeed", "40"}, {"Exhaust", "NoSuchEffect"}}, kOwnNode, {}, {0, 0, 25});
    ASSERT_NE(m->GetExhaust(), nullptr);
    m->AddToWorld(true);
    Enter();
    EXPECT_FLOAT_EQ(m->GetExhaust()->intensity, 0.0f);
    EXPECT_FALSE(m->guidanceActive);
    // The first step at the state's own time: not yet.
    m->Guide();
    EXPECT_FALSE(m->guidanceActive);
    engine.SetTime(engine.GetTime() + 1);
    m->Guide();
    EXPECT_TRUE(m->guidanceActive);
    EXPECT_FLOAT_EQ(m->GetExhaust()->intensity, 1.0f);
    // No target: the full launch velocity, whatever its weight; no turn.
    m->angvelocity = gvector(1, 1, 1);
    m->launchWeight = 0.25f;
    m->Guide();
    ExpectNear(m->velocity, gvector(0, 0, 40 + m->launchVelocity.z), 1e-4f);
    EXPECT_NEAR(m->launchVelocity.z, 25.0f, 0.5f);  // as the wire carries it
    ExpectNear(m->angvelocity, gvector(), 0);
    // A target that left the world is dropped: straight flight again, the fuse reset.
    StdShip* target = Ship(2, gvector(0, 0, 100));
    Enter();
    m->DoCmd(23, target);
    m->best2 = 5;
    target->RemoveFromWorld();
    engine.Update();
    const float weight = m->launchWeight;
    m->Guide();
    EXPECT_EQ(m->GetTarget(), nullptr);
    EXPECT_FLOAT_EQ(m->best2, m->proximity2);
    EXPECT_FLOAT_EQ(m->launchWeight, weight);  // not faded in that step
}

TEST_F(GuidedMissileTest, ALockedPursuitForcesAnUpdateEveryFourSeconds)
{
    UberMissile* m = Missile({{"TimeOut", "0"}});
    StdShip* target = Ship(2, gvector(0, 0, 100000));
    m->AddToWorld(true);
    Enter();
    m->DoCmd(23, target);
    int queued = 0;
    for (int i = 0; i < 260; ++i) {  // 8.3 s
        m->accumulatedError = -1e30f;  // no drift updates
        Tick();
        if (engine.UpdateQueue().count(m)) {
            ++queued;
            engine.ProcessUpdateQueue();
        }
    }
    EXPECT_EQ(queued, 2);
    EXPECT_LT(m->forcedUpdate, 4.0f);
}

// Closest approach: the fuse goes off once the distance stops falling, not within the
// lock-out of the owner, never for own-node ships, non-ships, or a radius of 0.
TEST_F(GuidedMissileTest, TheProximityFuse)
{
    struct Case {
        const char* what;
        const char* proximity;
        uint16_t victimNode;
        bool ship;
        bool ownerNear;
        std::vector<float> distances;
        int detonatesAt;  // index of the call, -1 never
    };
    const Case cases[] = {
        {"falling, then rising", "20", 2, true, false, {300, 200, 100, 150}, 3},
        {"constant counts as stopped", "20", 2, true, false, {300, 200, 200}, 2},
        {"outside the radius", "20", 2, true, false, {500, 450, 500}, -1},
        {"owner within the lock-out", "20", 2, true, true, {300, 100, 150, 200}, -1},
        {"own node", "20", kOwnNode, true, false, {300, 100, 150}, -1},
        {"not a ship", "20", 2, false, false, {300, 100, 150}, -1},
        {"radius 0", "0", 2, true, false, {0.0f, 0.0f, 0.0f}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UberMissile* m = Missile({{"proximity", c.proximity}, {"LockoutDistance", "50"}});
        Object* victim = c.ship ? static_cast<Object*>(Ship(c.victimNode, gvector(0, 0, 10), {0, 3, 0}))
                                : Make<StdObject>(rock, c.victimNode, gvector(0, 0, 10));
        if (!c.ship) victim->AddToWorld(false);
        StdShip* owner = Ship(kOwnNode, c.ownerNear ? gvector(0, 0, 20) : gvector(0, 0, -500));
        m->AddToWorld(true);
        Enter();
        m->DoCmd(26, owner);
        const size_t before = Sent(17).size();
        int detonated = -1;
        for (size_t i = 0; i < c.distances.size() && detonated < 0; ++i) {
            m->OnProximity(victim, c.distances[i]);
            if (m->exploded) detonated = static_cast<int>(i);
        }
        EXPECT_EQ(detonated, c.detonatesAt);
        if (c.detonatesAt >= 0) {
            EXPECT_EQ(Sent(17).size(), before + 1);  // the explosion announced
            ExpectNear(m->velocity, gvector(0, 3, 0), 0);  // the target's velocity
            engine.Update();
            EXPECT_FALSE(m->IsValid());
        }
    }
}

TEST_F(GuidedMissileTest, TheFuseTakesTheNearestShipAsTargetWithoutLockingIt)
{
    UberMissile* m = Missile({{"proximity", "50"}});
    StdShip* a = Ship(2, gvector(0, 0, 40));
    StdShip* b = Ship(3, gvector(0, 0, 30));
    m->AddToWorld(true);
    Enter();
    m->OnProximity(a, 1600);
    EXPECT_EQ(m->GetTarget(), a);
    m->OnProximity(b, 900);
    EXPECT_EQ(m->GetTarget(), b);
    EXPECT_EQ(a->GetRefCount(), 2);  // the test's and the world's
    EXPECT_FALSE(m->targetLocked);
    m->OnProximity(a, 1000);  // not the target: nothing
    EXPECT_FALSE(m->exploded);
}

TEST_F(GuidedMissileTest, HitsAndTheOwnersShips)
{
    UberMissile* m = Missile({{"UseOBBLine", "true"}});
    StdShip* owner = Ship(kOwnNode, gvector(0, 0, -10));
    StdShip* enemy = Ship(2, gvector(0, 0, 10), gvector(1, 2, 3));
    m->AddToWorld(true);
    Enter();
    m->DoCmd(26, owner);
    uint32_t id = 0;
    m->DoCmd(27, &id);
    EXPECT_EQ(id, kOwnNode);
    gvector a, b, n(0, 0, 1), p(0, 0, 9);
    m->OnCollision(owner, a, b, n, p);
    EXPECT_FALSE(m->exploded);
    EXPECT_NE(m->shape.kind, kShapeNone);
    m->DoCmd(23, enemy);
    m->OnCollision(enemy, a, b, n, p);
    EXPECT_TRUE(m->exploded);
    EXPECT_EQ(m->GetTarget(), nullptr);
    ExpectNear(m->velocity, gvector(1, 2, 3), 0);
    EXPECT_EQ(m->shape.kind, kShapeNone);
    // The weapon's hit reports are for class types 2, 7 and 8: a guided missile (3) only
    // leaves its explosion.
    EXPECT_TRUE(Sent(StdWeapon::kHitEventCode).empty());
    EXPECT_EQ(Sent(17).size(), 1u);
}

TEST_F(GuidedMissileTest, NetworkStateCarriesTargetAndOwner)
{
    UberMissile* from = Missile({{"TimeOut", "0"}}, kOwnNode, gvector(1, 2, 3), gvector(0, 30, 40));
    StdShip* target = Ship(2, gvector(0, 0, 100));
    from->AddToWorld(true);
    Enter();
    from->DoCmd(23, target);
    from->ownerId = 0x0107;
    from->guidanceActive = true;
    from->angvelocity = gvector(0.1f, 0, 0);
    EventBuf buf(64);
    buf.BeginWrite();
    from->WriteState(buf);
    buf.EndWrite();
    EXPECT_FALSE(from->guidanceActive);
    EXPECT_EQ(from->guidanceTime, engine.GetTime());
    ExpectNear(from->angvelocity, gvector(), 0);
    // The drift counts from what was sent.
    ExpectNear(from->reference.position, from->position, 0);
    ExpectNear(from->reference.velocity, from->velocity, 0);
    ExpectNear(from->reference.angvelocity, gvector(), 0);

    UberMissile* to = Missile({}, 2);
    buf.BeginRead();
    to->ReadState(buf);
    ASSERT_FALSE(to->StateRejected());
    EXPECT_EQ(to->GetTarget(), target);
    EXPECT_TRUE(to->targetLocked);
    EXPECT_EQ(to->ownerId, 0x0107u);
    EXPECT_NEAR(to->velocity.y, 30.0f, 1.0f);
    EXPECT_NEAR(to->velocity.z, 40.0f, 1.0f);
    const float* r = to->GetRotationMatrix();
    const float* s = from->GetRotationMatrix();
    EXPECT_NEAR(r[8], s[8], 1e-5f);  // the same transmitted axis
    EXPECT_FALSE(to->guidanceActive);

    // A record without the owner id leaves it; unknown target ids drop the target.
    EventBuf shortRecord(64);
    shortRecord.BeginWrite();
    shortRecord.PutUInt32(static_cast<uint32_t>(engine.GetTime()), enctbl::TIMER);
    shortRecord.PutVector3f(gvector(0, 0, 0), enctbl::POSITION_E);
    shortRecord.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, gvector(0, 0, 10));
    shortRecord.PutUnitVectorQ3f(enctbl::DIRECTION, 8, gvector(0, 0, 1));
    shortRecord.PutUInt16(7, enctbl::UID);
    shortRecord.PutUInt16(77, enctbl::OID);
    shortRecord.EndWrite();
    shortRecord.BeginRead();
    to->ReadState(shortRecord);
    EXPECT_EQ(to->ownerId, 0x0107u);
    EXPECT_EQ(to->GetTarget(), nullptr);
    EXPECT_TRUE(to->targetLocked);  // the lock flag stays as it was

    // A number that is not finite: refused with a line.
    EventBuf bad(64);
    bad.BeginWrite();
    bad.PutUInt32(0, enctbl::TIMER);
    bad.PutVector3f(gvector(0, NAN, 0), enctbl::POSITION_E);
    bad.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, gvector(0, 0, 10));
    bad.PutUnitVectorQ3f(enctbl::DIRECTION, 8, gvector(0, 0, 1));
    bad.PutUInt16(0, enctbl::UID);
    bad.PutUInt16(0, enctbl::OID);
    bad.EndWrite();
    bad.BeginRead();
    UberMissile* fresh = Missile({}, 2);
    const std::string log = LogOf([&] { fresh->ReadState(bad); });
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    EXPECT_TRUE(fresh->StateRejected());
}

// A remote copy steers between updates, and its launch share fades as on the owning node.
TEST_F(GuidedMissileTest, RemoteCopiesSteerToo)
{
    UberMissile* local = Missile({{"TimeOut", "0"}, {"MaxSpeed", "60"}}, kOwnNode, {}, {0, 0, 20});
    UberMissile* remote = Missile({{"TimeOut", "0"}, {"MaxSpeed", "60"}}, 2, {}, {0, 0, 20});
    StdShip* target = Ship(3, gvector(80, 0, 200));
    local->AddToWorld(true);
    remote->AddToWorld(false);
    Enter();
    local->DoCmd(23, target);
    remote->DoCmd(23, target);
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_GT(Length(remote->angvelocity), 0.0f);
    EXPECT_FLOAT_EQ(remote->launchWeight, local->launchWeight);
    EXPECT_LT(remote->launchWeight, 1.0f);
    const float* r = remote->GetRotationMatrix();
    EXPECT_GT(r[6], 0.05f);  // turned toward +x
    ExpectNear(remote->position, local->position, 1e-3f);
}

TEST_F(GuidedMissileTest, ClonesStartWithoutTargetOwnerOrExhaust)
{
    UberMissile* m = Missile({{"Exhaust", "NoSuchEffect"}, {"proximity", "9"}});
    StdShip* target = Ship(2, gvector(0, 0, 100));
    m->DoCmd(23, target);
    m->DoCmd(26, target);
    m->launchWeight = 0.4f;
    auto* copy = static_cast<UberMissile*>(m->Clone());
    copy->AddRef();
    EXPECT_EQ(copy->GetTarget(), nullptr);
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_EQ(copy->GetExhaust(), nullptr);
    EXPECT_FALSE(copy->targetLocked);
    EXPECT_EQ(copy->ownerId, m->ownerId);
    EXPECT_FLOAT_EQ(copy->proximity2, 81.0f);
    EXPECT_FLOAT_EQ(copy->launchWeight, 0.4f);
    copy->Release();
    const int32_t before = target->GetRefCount();
    m->DoCmd(23, static_cast<Object*>(nullptr));
    m->DoCmd(26, static_cast<Object*>(nullptr));
    EXPECT_EQ(target->GetRefCount(), before - 2);
}

// The fuse in the engine's collision pass: a seeker flown past a ship of another node goes off
// at the closest approach, on the same tick and at the same place with 4 collision workers
// as with none.
TEST_F(GuidedMissileTest, TheFuseInTheCollisionPassWithAndWithoutWorkers)
{
    struct Outcome {
        int tick = -1;
        gvector at;
    };
    Outcome outcomes[2];
    const int workers[2] = {0, 4};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << workers[run] << " workers");
        engine.SetNumWorkerThreads(workers[run]);
        UberMissile* m = Missile({{"proximity", "15"}, {"TimeOut", "0"}, {"MaxSpeed", "60"}, {"UseOBBLine", "true"}},
                                 kOwnNode, gvector(float(run) * 1000, 0, 0), {0, 0, 0});
        StdShip* passing = Ship(2, gvector(float(run) * 1000 + 8, 0, 60));
        GiveCube(passing);
        m->AddToWorld(true);
        Enter();
        for (int i = 0; i < 80 && m->IsValid(); ++i) {
            outcomes[run].at = m->position;
            Tick();
            if (!m->IsValid()) outcomes[run].tick = i;
        }
        EXPECT_GE(outcomes[run].tick, 0) << "no detonation";
        // The closest approach to a ship 8 to the side: the fuse goes off just past it.
        EXPECT_NEAR(outcomes[run].at.z, 60.0f, 3.0f);
        outcomes[run].at.x -= float(run) * 1000;
        passing->RemoveFromWorld();
        engine.Update();
    }
    EXPECT_EQ(outcomes[0].tick, outcomes[1].tick);
    ExpectNear(outcomes[0].at, outcomes[1].at, 0);
    engine.SetNumWorkerThreads(0);
}
