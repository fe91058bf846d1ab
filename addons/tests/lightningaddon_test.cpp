// The lightning: the scanner's energy per activation and the beam's per tick, the damage
// vector along the beam, the beam events, the line, the scanner effect on the holder, and
// the ways the beam stops.
#include "addons/lightningaddon.h"

#include <cmath>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "addons/addonmanager.h"
#include "oeobjects/tests/gameworld.h"
#include "zr/fx/fxlines.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

// An object that keeps the damage records it is given.
struct Victim : Object {
    // Handles command 10 itself and passes the rest on with the arguments still unread. The record
    // is copied, so tests can look at it after the call has returned.
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code != 10) return Object::Do(code, args);
        records.push_back(*va_arg(args, const DamageRecord*));
        return 1;
    }
    std::vector<DamageRecord> records;
};

// One decoded event of code 9. The node and object stay 0 for an event that turns the beam off, as
// that form does not carry them.
struct BeamEvent {
    uint32_t code, time, item;
    bool on;
    uint32_t node = 0, object = 0;
};

// Fixture for the lightning tests: a ship at the origin and a victim 30 units away that logs the
// damage it gets. Lightning() makes the add-ons, Aim() sets the ship's target, and Beams() turns
// the sent bytes back into beam events.
class LightningTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        fighter = Define("Fighter", "StdShipClass", "Ship");
        ship = Make<StdShip>(fighter, kOwnNode, gvector());
        ship->AddToWorld(true);
        ship->energy = 100.0f;
        victim = new Victim;
        // Keeps the victim alive after it leaves the world, as TheLineOfAClone moves it after
        // that. TearDown gives this reference back.
        victim->AddRef();  // the test's own
        // These two ids are what a beam event must name as the struck object.
        victim->nodeid = 2;
        victim->objectid = 40;
        victim->position = gvector(30, 0, 0);  // straight along +x from the ship
        victim->AddToWorld(false);
        engine.Update();
    }
    void TearDown() override
    {
        // The add-ons go first, then the ship's target is cleared, and only then does the victim
        // leave, so nothing still points at it when its last reference is dropped.
        for (LightningAddOn* a : made) a->Release();
        ship->DoCmd(23, static_cast<Object*>(nullptr));
        // A test may already have taken the victim out of the world.
        if (victim->IsValid()) victim->RemoveFromWorld();
        engine.Update();
        victim->Release();
        GameWorld::TearDown();
    }
    // A clone of a definition with the keys, fitted with item id 7 (0 when asked).
    LightningAddOn* Lightning(const Keys& keys, uint32_t itemId = 7)
    {
        defs.emplace_back();
        AddOnDef& def = defs.back();
        for (const auto& [k, v] : keys) def.parameters.SetParameter(k.c_str(), v.c_str());
        def.name = name;
        // The definition's add-on lives only for this call; tests work on the clone, so they also
        // cover what cloning copies or creates.
        LightningAddOn proto(name, def);
        auto* a = static_cast<LightningAddOn*>(proto.Clone());
        a->m_itemId = itemId;
        made.push_back(a);
        return a;
    }
    // Reads the fields in the order they were written, since each read moves the position on.
    // Events of another code are skipped right after their first byte, because the rest is laid
    // out differently.
    std::vector<BeamEvent> Beams() const
    {
        std::vector<BeamEvent> out;
        for (const SentEvent& e : events.sent) {
            EncodeBuffer buf;
            buf.SetBuffer(const_cast<uint8_t*>(e.bytes.data()), static_cast<int>(e.bytes.size()));
            buf.BeginRead();
            BeamEvent b{};
            b.code = buf.GetUInt8(enctbl::GETYPE);
            if (b.code != 9) continue;
            b.time = buf.GetUInt32(enctbl::TIMER);
            b.item = buf.GetUInt32(enctbl::NONE);
            b.on = buf.GetBool();
            // The ids follow only in an event that turns the beam on; reading them from the other
            // kind would run past its end.
            if (b.on) {
                b.node = buf.GetUInt16(enctbl::UID);
                b.object = buf.GetUInt16(enctbl::OID);
            }
            out.push_back(b);
        }
        return out;
    }
    // Passing null clears the target.
    void Aim(Object* target) { ship->DoCmd(23, target); }

    char name[6] = "zap";
    std::list<AddOnDef> defs;
    std::vector<LightningAddOn*> made;
    uint32_t fighter = 0;
    StdShip* ship = nullptr;
    Victim* victim = nullptr;
};

}  // namespace

// Checks the keys read into the fields, a negative damage among them, and the defaults of an
// add-on without keys: damage type 2 and no line.
TEST_F(LightningTest, KeysAndProperties)
{
    LightningAddOn* a = Lightning({{"EnergyUsage", "5"}, {"Damage", "-10"}, {"Range", "250"}, {"BatteryDrain", "2"},
                                   {"DamageType", "1"}, {"GridUsage", "4"}});
    EXPECT_FLOAT_EQ(a->m_energyUsage, 5.0f);
    EXPECT_FLOAT_EQ(a->m_damage, -10.0f);
    EXPECT_FLOAT_EQ(a->m_range, 250.0f);
    EXPECT_FLOAT_EQ(a->m_batteryDrain, 2.0f);
    EXPECT_EQ(a->m_damageType, 1);
    EXPECT_FLOAT_EQ(a->GetProperty(kAddOnAmmo), -1.0f);
    EXPECT_FLOAT_EQ(a->GetProperty(kAddOnGridUsage), 4.0f);
    LightningAddOn* plain = Lightning({});
    EXPECT_EQ(plain->m_damageType, 2);
    EXPECT_EQ(plain->GetLine(), nullptr);  // no texture, no line
}

// A scanner (no damage) draws its energy once per activation; a damaging beam per second,
// tick by tick.
TEST_F(LightningTest, EnergyPerActivationOrPerTick)
{
    struct Case {
        const char* damage;
        int presses;
        float drawn;
    };
    const float tick = engine.GetStep();
    // Usage is 5 per second. The scanner pays 5 once however long it is held, while the beam pays
    // 5 x step at each press: with a step of 0.02 s, five presses would cost 0.5 and one 0.1.
    const Case cases[] = {{"0", 5, 5.0f}, {"10", 5, 5 * 5.0f * tick}, {"10", 1, 5.0f * tick}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "damage " << c.damage << ", " << c.presses << " presses");
        // Refilled for each case, so 100 minus the rest is what this case drew.
        ship->energy = 100.0f;
        LightningAddOn* a = Lightning({{"EnergyUsage", "5"}, {"Damage", c.damage}, {"Range", "100"}});
        Aim(victim);
        // Each Trigger stands for one tick with the fire button held; no Update is needed between
        // them.
        for (int i = 0; i < c.presses; ++i) a->Trigger(kAddOnFire, ItemRef(), ship);
        EXPECT_NEAR(100.0f - ship->energy, c.drawn, 1e-4f);
        EXPECT_EQ(a->m_active, 1);
        a->Trigger(kAddOnRelease, ItemRef(), ship);
        EXPECT_EQ(a->m_active, 0);
    }
}

// The parts are the squares of the beam's unit direction, so they add up to 1 and lose its sign.
// For (30, 40, 0) the direction is (0.6, 0.8, 0) and the parts 0.36 and 0.64; for z = -30 the part
// is +1. Only negative damage makes them negative.
TEST_F(LightningTest, TheDamageVectorFollowsTheBeam)
{
    struct Case {
        gvector at;
        const char* damage;
        gvector parts;  // per unit of tick x damage
        int sign;
    };
    const Case cases[] = {
        {{30, 0, 0}, "10", {1, 0, 0}, 1},
        {{0, 0, -30}, "10", {0, 0, 1}, 1},
        {{30, 40, 0}, "10", {0.36f, 0.64f, 0}, 1},
        {{0, 30, 0}, "-4", {0, 1, 0}, -1},  // healing: the parts turn negative
    };
    const float tick = engine.GetStep();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
        // The victim is shared by the cases, so the earlier records must go before counting.
        victim->records.clear();
        victim->position = c.at;
        LightningAddOn* a = Lightning({{"Damage", c.damage}, {"BatteryDrain", "3"}, {"DamageType", "1"}});
        Aim(victim);
        a->Trigger(kAddOnFire, ItemRef(), ship);
        a->Trigger(kAddOnFire, ItemRef(), ship);
        ASSERT_EQ(victim->records.size(), 2u);  // every tick
        const DamageRecord& r = victim->records[0];
        // Negative for the healing case, -4 x tick, which flips the expected parts together with
        // the sign field.
        const float scale = tick * std::atof(c.damage);
        EXPECT_NEAR(r.vector.x, c.parts.x * scale, 1e-5f);
        EXPECT_NEAR(r.vector.y, c.parts.y * scale, 1e-5f);
        EXPECT_NEAR(r.vector.z, c.parts.z * scale, 1e-5f);
        EXPECT_EQ(r.sign, c.sign);
        EXPECT_EQ(r.source, ship);
        EXPECT_FLOAT_EQ(r.batteryDrain, 3.0f);
        EXPECT_EQ(r.type, 1);
        a->Trigger(kAddOnRelease, ItemRef(), ship);
    }
}

// Events mark changes, not presses: of four triggers only the first press and the first release
// send one.
TEST_F(LightningTest, TheBeamEventsCarryTheStruckObjectOnlyWhenOn)
{
    LightningAddOn* a = Lightning({{"Damage", "10"}});
    Aim(victim);
    a->Trigger(kAddOnFire, ItemRef(), ship);
    a->Trigger(kAddOnFire, ItemRef(), ship);  // still on: no second event
    a->Trigger(kAddOnRelease, ItemRef(), ship);
    a->Trigger(kAddOnRelease, ItemRef(), ship);  // already off
    const std::vector<BeamEvent> beams = Beams();
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_TRUE(beams[0].on);
    EXPECT_EQ(beams[0].item, 7u);
    EXPECT_EQ(beams[0].time, static_cast<uint32_t>(engine.GetTime()));
    EXPECT_EQ(beams[0].node, 2u);
    EXPECT_EQ(beams[0].object, 40u);
    EXPECT_FALSE(beams[1].on);

    // Item id 0: the beam goes on, nothing is told.
    events.sent.clear();
    LightningAddOn* loose = Lightning({{"Damage", "10"}}, 0);
    loose->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(loose->m_active, 1);
    loose->Trigger(kAddOnRelease, ItemRef(), ship);
    EXPECT_TRUE(Beams().empty());
}

// A scanner without a target reports the first object ahead and puts the scanner effect on
// its holder; the effect ends with the beam or when the holder leaves the world.
TEST_F(LightningTest, TheScannerReportsTheFirstObjectAhead)
{
    // Turns the ship from its default heading, +z, to +x, where the other objects stand.
    ShortestArcQuaternion(ship->orientation, gvector(0, 0, 1), gvector(1, 0, 0));  // facing +x
    // The orientation was written directly, so values cached from the old one have to be dropped
    // before the beam is traced.
    ship->InvalidateCaches();
    // At 50 it lies within a range of 100 but beyond 20. The victim stands nearer on the same
    // line, at 30, but was given no cube, and the event must name this ship.
    StdShip* ahead = Make<StdShip>(fighter, 3, gvector(50, 0, 0));
    GiveCube(ahead);
    ahead->AddToWorld(false);
    engine.Update();
    struct Case {
        const char* range;
        bool struck;
    };
    for (const Case& c : {Case{"100", true}, Case{"20", false}}) {
        SCOPED_TRACE(c.range);
        events.sent.clear();
        ship->energy = 100.0f;
        LightningAddOn* a = Lightning({{"EnergyUsage", "5"}, {"Range", c.range}});
        a->Trigger(kAddOnFire, ItemRef(), ship);
        EXPECT_EQ(a->m_active, 1);
        // The holder gets the effect whether or not the beam struck something.
        EXPECT_EQ(a->GetScannerHolder(), ship);
        EXPECT_EQ(ship->scannerOn, 1);
        const std::vector<BeamEvent> beams = Beams();
        if (c.struck) {
            ASSERT_EQ(beams.size(), 1u);
            EXPECT_EQ(beams[0].node, 3u);
            EXPECT_EQ(beams[0].object, ahead->objectid);
        } else {
            EXPECT_TRUE(beams.empty());  // on without a strike
        }
        a->Trigger(kAddOnRelease, ItemRef(), ship);
        EXPECT_EQ(ship->scannerOn, 0);
        EXPECT_EQ(a->GetScannerHolder(), nullptr);
    }

    LightningAddOn* a = Lightning({{"Range", "100"}});
    a->Trigger(kAddOnFire, ItemRef(), ship);
    // Counted while the beam is on, so the total already includes the add-on's reference.
    const int32_t refs = ship->GetRefCount();
    ship->RemoveFromWorld();
    engine.Update();
    a->Update(0.1f);
    EXPECT_EQ(a->GetScannerHolder(), nullptr);
    EXPECT_EQ(ship->scannerOn, 0);
    EXPECT_EQ(ship->GetRefCount(), refs - 2);  // the world's and the add-on's
    ahead->RemoveFromWorld();
    engine.Update();
}

// Three ways to stop without a release: energy that no longer pays for a tick, no target on an
// add-on with item id 0, and the reset property.
TEST_F(LightningTest, WaysTheBeamStops)
{
    // No energy.
    LightningAddOn* a = Lightning({{"EnergyUsage", "5"}, {"Damage", "10"}});
    Aim(victim);
    a->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_EQ(a->m_active, 1);
    // The next press finds no energy, turns the beam off and also sends the event for it.
    ship->energy = 0.0f;
    a->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(a->m_active, 0);
    EXPECT_FALSE(Beams().back().on);

    // No target with item id 0.
    Aim(nullptr);
    ship->energy = 100.0f;
    LightningAddOn* loose = Lightning({{"Damage", "10"}}, 0);
    // Set by hand to stand for a beam already on, so the press has something to turn off.
    loose->m_active = 1;
    loose->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(loose->m_active, 0);

    // Property 22.
    Aim(victim);
    LightningAddOn* b = Lightning({{"Damage", "10"}});
    b->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_EQ(b->m_active, 1);
    b->SetProperty(kAddOnReset, nullptr);
    EXPECT_EQ(b->m_active, 0);
}

// The supervisor is local to this test and is gone before TearDown runs, so the add-ons that own
// lines must be released inside the test body.
TEST_F(LightningTest, TheLineOfAClone)
{
    ZRSupervisor sup(nullptr, nullptr);
    LightningAddOn* a = Lightning({{"Damage", "10"}, {"LightningTexture", "bolt.png"}});
    ZRLightningLine* line = a->GetLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPointCount(), 11);  // 10 segments
    EXPECT_FLOAT_EQ(line->m_width, 0.1f);
    EXPECT_FLOAT_EQ(line->m_jitter, 5.0f);
    ASSERT_NE(a->GetMaterial(), nullptr);
    EXPECT_EQ(a->GetMaterial()->flags, 3u);
    // -1 means the line is not posted for drawing. It changes when the beam starts and returns to
    // -1 on release.
    EXPECT_EQ(line->m_post, -1);
    Aim(victim);
    a->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_NE(line->m_post, -1);
    EXPECT_EQ(line->m_end, victim->position);
    a->Trigger(kAddOnRelease, ItemRef(), ship);
    EXPECT_EQ(line->m_post, -1);

    // A target that left the world: the line stays where it was.
    a->Trigger(kAddOnFire, ItemRef(), ship);
    const gvector end = line->m_end;
    victim->RemoveFromWorld();
    engine.Update();
    // Moved only after leaving the world, so a line that still followed the target would show it
    // in its end point.
    victim->position = gvector(0, 90, 0);
    a->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(a->m_active, 1);
    EXPECT_EQ(line->m_end, end);
    a->Trigger(kAddOnRelease, ItemRef(), ship);
    // Destroyed before the supervisor.
    for (LightningAddOn* m : made) m->Release();
    // Emptied so that TearDown does not release the same add-ons a second time.
    made.clear();
}
