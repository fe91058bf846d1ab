// The radar model's aiming and warning: the weapon queries and the gun lead against moving
// targets, the eased aim point and the lock-warning beeps against a model of the warning
// written out here.
#include "radarworld.h"

#include <cmath>
#include <tuple>

#include "addons/addon.h"
#include "addons/addonmanager.h"
#include "addons/shipitem.h"
#include "items/itemhandle.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// A gun with its projectile speed, life, auto-aim threshold and mount.
struct TestGun : AddOn {
    explicit TestGun(const AddOnDef& def) : AddOn(def.name, def) {}
    AddOn* Clone() override { return new TestGun(*this); }
    void Trigger(int, ItemRef, Object*) override {}
    void Update(float) override {}
    float GetProperty(int code) override { return BaseProperty(code); }
    void SetProperty(int, const void*) override {}
};

struct AimWorld : RadarWorld {
    AddOnDef gunDef;
    TestGun* gun = nullptr;
    std::vector<ShipPort> ports;
    ShipItem* item = nullptr;
    TargetObject* ship = nullptr;

    AimWorld() { gunDef.name = ZRstrdup("testgun"); }
    ~AimWorld() override
    {
        if (item) item->m_aop_array = nullptr;
        ReleaseControlledShip();
        for (ShipPort& p : ports)
            if (p.addon) p.addon->Release();
        ZRfree(gunDef.name);
    }

    // The player's ship at position with velocity, and a gun on port 1.
    void PlayerShip(gvector position, gvector velocity, float speed, gvector mount = {})
    {
        ship = Add(9, 1, 1, position, kOwnNode);
        ship->type = 0x8000 | 1;
        ship->velocity = velocity;
        gun = new TestGun(gunDef);
        gun->m_projectileSpeed = speed;
        gun->m_projectileLife = 2.5f;
        gun->m_autoAimThreshold = 0.97f;
        gun->m_mount[0] = mount.x;
        gun->m_mount[1] = mount.y;
        gun->m_mount[2] = mount.z;
        ports.resize(2);
        ports[1].addon = gun;
        item = new ShipItem(1, ParameterTable());
        item->m_classType = kItemClassShip;
        ship->AddRef();  // the item's reference
        item->m_ship = ship;
        item->m_aop_array = &ports;
        SetControlledShip(ItemRef::New(item).Detach());
    }
};

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The lead as the gun sees it: three refinements of the flight time.
gvector ExpectedLead(gvector rel, gvector offset, gvector targetVelocity, gvector viewerVelocity, float speed)
{
    const gvector g = rel - offset;
    if (speed <= 0) return g;
    const gvector v = (targetVelocity - viewerVelocity) * (1.0f / speed);
    gvector p = g + v * Length(rel);
    p = g + v * Length(p);
    return g + v * Length(p);
}

}  // namespace

TEST_F(AimWorld, WeaponQueriesComeFromTheShipItemOrAreZero)
{
    EXPECT_EQ(radar.GetWeaponSpeed(1), 0.0f);
    EXPECT_EQ(radar.GetWeaponLife(1), 0.0f);
    EXPECT_EQ(radar.GetAutoAimThreshold(1), 0.0f);
    EXPECT_EQ(radar.GetGunPortOffset(1), gvector());
    EXPECT_EQ(radar.GetTurretAimLimit(1, {0, 0, 1}), -1.0f);

    PlayerShip({0, 0, 0}, {}, 400.0f, {3, 1, 2});
    EXPECT_EQ(radar.GetWeaponSpeed(1), 400.0f);
    EXPECT_EQ(radar.GetWeaponLife(1), 2.5f);
    EXPECT_EQ(radar.GetAutoAimThreshold(1), 0.97f);
    EXPECT_EQ(radar.GetGunPortOffset(1), gvector(0, 1, 2)) << "the mount's y and z in world axes";
    EXPECT_EQ(radar.GetWeaponSpeed(0), 0.0f) << "an empty port";
    EXPECT_EQ(radar.GetTurretAimLimit(1, {0, 0, 1}), -1.0f) << "not in a turret";
}

TEST_F(AimWorld, LeadPointAgainstMovingTargets)
{
    EXPECT_EQ(radar.ComputeLeadPoint(nullptr, 1), 0) << "no target";

    struct Case {
        const char* name;
        gvector target, targetVelocity, viewerVelocity, mount;
        float speed;
    } cases[] = {
        {"still target", {0, 0, 800}, {}, {}, {}, 400},
        {"crossing target", {0, 0, 800}, {100, 0, 0}, {}, {}, 400},
        {"closing target", {0, 0, 800}, {0, 0, -150}, {}, {}, 400},
        {"receding and climbing", {200, -50, 600}, {0, 40, 90}, {}, {}, 600},
        {"the viewer moves along", {0, 0, 800}, {100, 0, 0}, {100, 0, 0}, {}, 400},
        {"the viewer drifts", {0, 0, 800}, {}, {0, 30, 0}, {}, 400},
        {"gun port offset", {0, 0, 500}, {50, 0, 0}, {}, {0, -2, 3}, 400},
        {"no projectile speed", {0, 0, 800}, {100, 0, 0}, {}, {0, 1, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.Clear();
        // The item goes with the controlled ship: its port list is let go first.
        if (item) item->m_aop_array = nullptr;
        ReleaseControlledShip();
        item = nullptr;
        for (ShipPort& p : ports)
            if (p.addon) p.addon->Release();
        ports.clear();
        PlayerShip({0, 0, 0}, c.viewerVelocity, c.speed, c.mount);
        radar.SetViewpoint({0, 0, 0}, kIdentity);
        TargetObject* t = Ship(20, c.target);
        t->velocity = c.targetVelocity;
        radar.SetTarget(t->GetID());
        ASSERT_EQ(radar.GetTarget(), t->GetID());

        gvector lead;
        ASSERT_EQ(radar.ComputeLeadPoint(&lead, 1), 1);
        const gvector want = ExpectedLead(c.target, c.mount, c.targetVelocity, c.viewerVelocity, c.speed);
        EXPECT_NEAR(lead.x, want.x, 1e-3f);
        EXPECT_NEAR(lead.y, want.y, 1e-3f);
        EXPECT_NEAR(lead.z, want.z, 1e-3f);
        if (c.speed > 0 && Length(c.targetVelocity - c.viewerVelocity) <= 0.25f * c.speed) {
            // A shot along the lead at the gun's speed (relative to the moving viewer) meets
            // the target within a metre: three refinements suffice for targets at up to a
            // quarter of the shot's speed (a faster closing target keeps an error).
            const float flight = Length(lead) / c.speed;
            const gvector meets = c.target - c.mount + (c.targetVelocity - c.viewerVelocity) * flight;
            EXPECT_LT(Length(meets - lead), 1.0f);
        }
        radar.SetTarget(0);
    }
}

// ---- the turret seat ----

namespace {

// The seat's gun: its speed and auto-aim threshold are properties, its life a field.
struct TurretGun : AddOn {
    explicit TurretGun(const AddOnDef& def) : AddOn(def.name, def) {}
    AddOn* Clone() override { return new TurretGun(*this); }
    void Trigger(int, ItemRef, Object*) override {}
    void Update(float) override {}
    float GetProperty(int code) override
    {
        if (code == kAddOnProjectileSpeed) return 900.0f;
        if (code == kAddOnAutoAimThreshold) return 0.9f;
        return BaseProperty(code);
    }
    void SetProperty(int, const void*) override {}
};

// An object answering the aim-limit command, or not.
struct Shooter : Object {
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code != 115 || !answers) return 0;
        *va_arg(args, float*) = 0.25f;
        return 1;
    }
    bool answers = true;
};

// What the installed seat answers (the client's seat stands behind these in the game).
struct SeatState {
    AddOn* addOn = nullptr;
    Object* parent = nullptr;
    gvector offset;
    Object* shooter = nullptr;
};
SeatState s_seat;

struct TurretWorld : AimWorld {
    AddOnDef turretDef;
    TurretGun* turretGun = nullptr;
    Shooter shooter;
    RadarTurretSeat saved;

    TurretWorld()
    {
        saved = GetRadarTurretSeat();
        turretDef.name = ZRstrdup("turretgun");
        turretGun = new TurretGun(turretDef);
        turretGun->m_projectileLife = 1.5f;
        RadarTurretSeat seat;
        seat.addOn = [] { return s_seat.addOn; };
        seat.parent = [] { return s_seat.parent; };
        seat.mountOffset = [] { return s_seat.offset; };
        seat.turretObject = [] { return s_seat.shooter; };
        SetRadarTurretSeat(seat);
        s_seat = SeatState();
    }
    ~TurretWorld() override
    {
        s_seat = SeatState();
        SetRadarTurretSeat(saved);
        turretGun->Release();
        ZRfree(turretDef.name);
    }
    // Seated on parent at the mount offset (in the parent's frame).
    void Sit(Object* parent, gvector offset)
    {
        s_seat.addOn = turretGun;
        s_seat.parent = parent;
        s_seat.offset = offset;
        s_seat.shooter = &shooter;
    }
    void Stand() { s_seat = SeatState(); }
};

}  // namespace

// Seated, the weapon queries answer from the seat's add-on whatever the ship's ports hold;
// standing up they answer from the ship again.
TEST_F(TurretWorld, WeaponQueriesTakeTheSeatsAddOnWhileSeated)
{
    PlayerShip({0, 0, 0}, {}, 400.0f, {3, 1, 2});
    TargetObject* carrier = Add(30, 9, 9, {0, 0, 50}, kOwnNode, 40.0f);
    struct Case {
        const char* name;
        bool seated;
        float speed, life, threshold;
        gvector offset;
        float limit;
    } cases[] = {
        {"standing: the ship's gun", false, 400.0f, 2.5f, 0.97f, {0, 1, 2}, -1.0f},
        {"seated: the turret's gun at the seat", true, 900.0f, 1.5f, 0.9f, {}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seated) Sit(carrier, {0, 0, 10});
        else Stand();
        EXPECT_EQ(radar.GetWeaponSpeed(1), c.speed);
        EXPECT_EQ(radar.GetWeaponLife(1), c.life);
        EXPECT_EQ(radar.GetAutoAimThreshold(1), c.threshold);
        EXPECT_EQ(radar.GetGunPortOffset(1), c.offset);
        EXPECT_EQ(radar.GetTurretAimLimit(1, {0, 0, 1}), c.limit);
    }
    // The port does not matter in the seat (port 0 of the ship is empty).
    Sit(carrier, {0, 0, 10});
    EXPECT_EQ(radar.GetWeaponSpeed(0), 900.0f);
    // A turret object that does not answer, or none: no limit.
    shooter.answers = false;
    EXPECT_EQ(radar.GetTurretAimLimit(1, {0, 0, 1}), -1.0f);
    s_seat.shooter = nullptr;
    EXPECT_EQ(radar.GetTurretAimLimit(1, {0, 0, 1}), -1.0f);
}

// Seated, the viewer moves with the seat's object at the mount point: its velocity plus
// its spin's share at the seat; standing, with the player's ship.
TEST_F(TurretWorld, ViewerVelocityIsTheSeatsObjectAtTheMountPoint)
{
    PlayerShip({0, 0, 0}, {0, 0, 70}, 400.0f);
    TargetObject* carrier = Add(30, 9, 9, {100, 0, 0}, kOwnNode, 40.0f);
    carrier->velocity = {5, 0, 0};
    carrier->angvelocity = {0, 1, 0};
    EXPECT_EQ(radar.GetViewerVelocity(), gvector(0, 0, 70)) << "standing";

    // Unturned, the seat 10 m ahead of the centre: the spin about the up axis adds 10 m/s
    // across (the object's point velocity is v - w x r).
    Sit(carrier, {0, 0, 10});
    gvector v = radar.GetViewerVelocity();
    EXPECT_NEAR(v.x, 5.0f - 10.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);

    // Turned a quarter round about the up axis, the seat's forward offset lies along -x from the
    // centre: the spin's share now runs along z.
    carrier->orientation = quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    carrier->InvalidateCaches();
    v = radar.GetViewerVelocity();
    EXPECT_NEAR(v.x, 5.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(v.z), 10.0f, 1e-4f);
    const gvector seat = carrier->position + RowTimesMatrix({0, 0, 10}, carrier->GetRotationMatrix());
    EXPECT_NEAR(Length(seat - gvector(100, 0, 0)), 10.0f, 1e-4f);
    EXPECT_NEAR(seat.y, 0.0f, 1e-4f);
    EXPECT_NEAR(seat.z, 0.0f, 1e-4f) << "the forward offset turned onto the x axis";

    // Seated without an object to follow: still.
    s_seat.parent = nullptr;
    EXPECT_EQ(radar.GetViewerVelocity(), gvector());
    Stand();
    EXPECT_EQ(radar.GetViewerVelocity(), gvector(0, 0, 70));
}

// The gun lead from the seat: the turret's shot speed, no port offset and the seat's velocity.
TEST_F(TurretWorld, LeadPointFromTheSeat)
{
    PlayerShip({0, 0, 0}, {0, 0, 70}, 400.0f, {0, -2, 3});
    TargetObject* carrier = Add(30, 9, 9, {0, 0, 0}, kOwnNode, 40.0f);
    carrier->velocity = {0, 20, 0};
    radar.SetViewpoint({0, 0, 0}, kIdentity);
    TargetObject* t = Ship(20, {0, 0, 800});
    t->velocity = {100, 0, 0};
    radar.SetTarget(t->GetID());
    ASSERT_EQ(radar.GetTarget(), t->GetID());

    gvector lead;
    ASSERT_EQ(radar.ComputeLeadPoint(&lead, 1), 1);
    gvector want = ExpectedLead({0, 0, 800}, {0, -2, 3}, {100, 0, 0}, {0, 0, 70}, 400.0f);
    EXPECT_NEAR(Length(lead - want), 0.0f, 1e-3f) << "standing: the ship's gun";

    Sit(carrier, {0, 0, 0});
    ASSERT_EQ(radar.ComputeLeadPoint(&lead, 1), 1);
    want = ExpectedLead({0, 0, 800}, {}, {100, 0, 0}, {0, 20, 0}, 900.0f);
    EXPECT_NEAR(Length(lead - want), 0.0f, 1e-3f) << "seated: the turret's gun";
    radar.SetTarget(0);
}

TEST_F(AimWorld, AimPointEasesTowardsTheTargetDistance)
{
    float offset = 5.0f;
    RadarHUDSources sources;
    sources.forwardAimOffset = &offset;
    radar.SetHUDSources(sources);
    radar.SetViewpoint({0, 0, 0}, kIdentity);

    radar.UpdateAimPoint(0.016f);
    EXPECT_FLOAT_EQ(radar.m_aimDistance, 5.0f) << "no target: the forward offset";
    EXPECT_EQ(radar.m_aimOffset, gvector(0, 0, 5));

    TargetObject* t = Ship(20, {0, 0, 100});
    radar.SetTarget(t->GetID());
    struct Step {
        float distance, dt, expected;
    } steps[] = {
        {100, 0.1f, 5 + 95 * 0.05f},                  // eased by half the frame time
        {100, 2.0f, 9.75f + (100 - 9.75f) * 0.5f},    // a frame over a second: half way
        {100, -1.0f, 54.875f},                         // a negative frame time holds it
        {2, 0.0f, 54.875f},                            // k = 0: held whatever the target does
        {2, 4.0f, 54.875f + (5 - 54.875f) * 0.5f},    // never nearer than the forward offset
    };
    for (const Step& s : steps) {
        t->position = {0, 0, s.distance};
        radar.UpdateAimPoint(s.dt);
        EXPECT_NEAR(radar.m_aimDistance, s.expected, 1e-4f) << s.distance << " " << s.dt;
    }

    // The offset follows the viewer's forward axis: a viewer turned to look along +x.
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    radar.SetViewpoint({0, 0, 0}, turned);
    offset = 30.0f;
    radar.SetTarget(0);
    radar.m_aimDistance = 0;
    radar.UpdateAimPoint(0.5f);
    EXPECT_FLOAT_EQ(radar.m_aimDistance, 30.0f);
    EXPECT_NEAR(radar.m_aimOffset.x, 30.0f, 1e-5f);
    EXPECT_NEAR(radar.m_aimOffset.z, 0.0f, 1e-5f);
}

// ---- the lock warning ----

namespace {

struct SoundCall {
    int frame;
    int which;  // 0 beep, 1 continuous tone
    int start;
    bool operator==(const SoundCall& o) const { return frame == o.frame && which == o.which && start == o.start; }
};
std::vector<SoundCall>* s_calls = nullptr;
int s_frame = 0;
void RecordLockSound(SoundHandle*, int which, int start) { s_calls->push_back({s_frame, which, start}); }

// The warning as the game describes it: nothing without a missile; within 50 m a continuous
// tone; else beeps of 0.25 s that start again (d - 50) / 500 s after their cut.
struct LockModel {
    bool beep = false, tone = false;
    float timer = -1.0f;
    void Frame(float distance, float dt, int frame, std::vector<SoundCall>& out)
    {
        if (distance < 0) {
            if (beep) out.push_back({frame, 0, 0});
            if (tone) out.push_back({frame, 1, 0});
            beep = tone = false;
            timer = -1.0f;
            return;
        }
        const float d = std::min(500.0f, distance) - 50.0f;
        if (d <= 0) {
            if (beep) out.push_back({frame, 0, 0}), beep = false;
            if (!tone) out.push_back({frame, 1, 1}), tone = true;
            timer = dt;
            return;
        }
        if (tone) {
            out.push_back({frame, 1, 0});
            tone = false;
            timer = dt;
            return;
        }
        const float interval = d / 500.0f;
        if (timer > 0 && beep && timer >= 0.25f) {
            out.push_back({frame, 0, 0});
            beep = false;
            timer = 0;
        }
        if (timer < 0 || (timer > 0 && timer >= interval)) {
            out.push_back({frame, 0, 1});
            beep = true;
            timer = dt;
        } else {
            timer += dt;
        }
    }
};

struct LockWarning : RadarWorld {
    std::vector<SoundCall> calls;
    LockWarning()
    {
        s_calls = &calls;
        g_radarLockSound = RecordLockSound;
    }
    ~LockWarning() override
    {
        g_radarLockSound = saved;
        s_calls = nullptr;
    }
    // 3 s at 60 frames a second with the missile at distance(frame) (negative: none); the
    // model's calls, and the radar's equal to them.
    template <class F>
    std::vector<SoundCall> Run(F distance, int frames = 180)
    {
        const float dt = 1.0f / 60.0f;
        std::vector<SoundCall> expected;
        for (s_frame = 0; s_frame < frames; s_frame++) {
            const float m = distance(s_frame);
            radar.m_nearestMissile2 = m < 0 ? -1.0f : m * m;
            radar.UpdateLockWarning(dt);
            model.Frame(m, dt, s_frame, expected);
            EXPECT_EQ(radar.m_nearestMissile2, -1.0f) << "reset for the next frame";
        }
        EXPECT_EQ(calls, expected);
        return calls;
    }
    std::vector<int> BeepStarts() const
    {
        std::vector<int> out;
        for (const SoundCall& c : calls)
            if (c.which == 0 && c.start) out.push_back(c.frame);
        return out;
    }
    // No missile for a frame: both at rest, the calls forgotten.
    void Rest()
    {
        std::vector<SoundCall> ignored;
        radar.m_nearestMissile2 = -1.0f;
        radar.UpdateLockWarning(0.016f);
        model.Frame(-1.0f, 0.016f, 0, ignored);
        calls.clear();
    }
    LockModel model;
    void (*saved)(SoundHandle*, int, int) = g_radarLockSound;
};

}  // namespace

TEST_F(LockWarning, WithinFiftyMetresTheToneIsContinuous)
{
    Run([](int) { return 40.0f; });
    EXPECT_EQ(calls, (std::vector<SoundCall>{{0, 1, 1}})) << "started once, never stopped";
    EXPECT_EQ(radar.m_lockTonePlaying, 1);
    // The missile goes: the tone stops, the timer rests.
    s_frame = 0;
    calls.clear();
    radar.UpdateLockWarning(0.016f);
    EXPECT_EQ(calls, (std::vector<SoundCall>{{0, 1, 0}}));
    EXPECT_EQ(radar.m_lockBeepTimer, -1.0f);
}

TEST_F(LockWarning, BeepsRepeatWithPausesThatShrinkWithTheDistance)
{
    for (auto [distance, period] : {std::tuple{300.0f, 0.75f}, std::tuple{500.0f, 1.15f}, std::tuple{700.0f, 1.15f}}) {
        SCOPED_TRACE(distance);
        Rest();
        Run([d = distance](int) { return d; });
        const std::vector<int> starts = BeepStarts();
        ASSERT_GE(starts.size(), 2u);
        EXPECT_EQ(starts[0], 0) << "from rest a beep starts at once";
        for (size_t i = 1; i < starts.size(); i++)
            EXPECT_NEAR((starts[i] - starts[i - 1]) / 60.0f, period, 1.5f / 60.0f);
        // Each beep is cut after 0.25 s.
        for (const SoundCall& c : calls)
            if (c.which == 0 && !c.start) {
                const int began = *std::prev(std::upper_bound(starts.begin(), starts.end(), c.frame - 1));
                EXPECT_NEAR((c.frame - began) / 60.0f, 0.25f, 1.5f / 60.0f);
            }
    }
}

TEST_F(LockWarning, AClosingMissileBeepsFasterThenTurnsContinuous)
{
    // 500 m to 0 m over 3 s.
    Run([](int f) { return 500.0f - f * (500.0f / 180.0f); });
    const std::vector<int> starts = BeepStarts();
    ASSERT_GE(starts.size(), 4u);
    for (size_t i = 2; i < starts.size(); i++)
        EXPECT_LE(starts[i] - starts[i - 1], starts[i - 1] - starts[i - 2]) << "pauses never grow";
    // The continuous tone starts at the first frame at 50 m or nearer, and the beep stops.
    int first = 0;
    while (500.0f - first * (500.0f / 180.0f) > 50.0f) first++;
    EXPECT_EQ(calls.back(), (SoundCall{first, 1, 1}));
    EXPECT_EQ(radar.m_lockBeepPlaying, 0);

    // Moving away again stops the tone, and the beeps come back.
    calls.clear();
    Run([](int f) { return f < 2 ? 30.0f : 320.0f; }, 60);
    EXPECT_EQ(calls.front(), (SoundCall{2, 1, 0}));
    EXPECT_FALSE(BeepStarts().empty());
}
