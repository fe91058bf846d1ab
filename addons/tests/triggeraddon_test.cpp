// The locking beam: the lock against the target's hull, the button states, the beam events,
// the failure texts, losing the target, the range and the energy.
#include "addons/triggeraddon.h"

#include <list>
#include <string>

#include "addons/addonmanager.h"
#include "oeobjects/tests/gameworld.h"

namespace {

struct Recorder : EventLog {
    // What data points to depends on the kind, so it is cast for kind 11 alone.
    void LocalGameEvent(int kind, const void* data) override
    {
        if (kind == 11) texts.push_back(static_cast<const localevent::Text*>(data)->text);
    }
    std::vector<std::string> texts;
};

// One decoded beam message. Node and object stay 0 when the beam is off, because such a message
// does not carry them.
struct BeamEvent {
    uint32_t code, time, item;
    bool on;
    uint32_t node = 0, object = 0;
};

// The own ship sits at the origin with the target's centre 150 away along z and a beam range of
// 100. The cube's scale of 60 puts its near face at 150 - 60 = 90, so a lock proves that the hull
// is measured and not the centre.
class LockTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        WHXMObject::SetEventClient(&recorder);
        fighter = Define("Fighter", "StdShipClass", "Ship");
        ship = Make<StdShip>(fighter, kOwnNode, gvector());
        ship->AddToWorld(true);
        ship->energy = 100.0f;
        target = Make<StdShip>(fighter, 2, gvector(0, 0, 150));
        GiveCube(target);
        target->shape.meshscale = gvector(60, 60, 60);  // the hull 90 away
        target->AddToWorld(false);
        // Selects the target on the ship; the same command with null clears it in TearDown.
        ship->DoCmd(23, static_cast<Object*>(target));
        for (const auto& [k, v] : Keys{{"Range", "100"}, {"EnergyUsage", "10"}, {"DistanceFailStr", "too far"},
                                       {"TargetFailStr", "no target"}, {"TargetDisappearedStr", "gone"},
                                       {"DistanceExceededStr", "lost"}})
            def.parameters.SetParameter(k.c_str(), v.c_str());
        // The definition is complete before the add-on is built from it. The item id is set
        // afterwards because a beam without one does not lock.
        def.name = name;
        beam = new TriggerAddOn(name, def);
        beam->m_itemId = 9;
    }
    void TearDown() override
    {
        // The beam goes first, since a lock still held counts a reference to the target, which
        // belongs to the world torn down last.
        beam->Release();
        ship->DoCmd(23, static_cast<Object*>(nullptr));
        GameWorld::TearDown();
    }
    std::vector<BeamEvent> Beams() const
    {
        std::vector<BeamEvent> out;
        for (const SentEvent& e : recorder.sent) {
            EncodeBuffer buf;
            // SetBuffer takes a writable pointer, hence the cast, but the bytes are only read. The
            // fields have to be read in the order in which they were written.
            buf.SetBuffer(const_cast<uint8_t*>(e.bytes.data()), static_cast<int>(e.bytes.size()));
            buf.BeginRead();
            BeamEvent b{};
            b.code = buf.GetUInt8(enctbl::GETYPE);
            b.time = buf.GetUInt32(enctbl::TIMER);
            b.item = buf.GetUInt32(enctbl::NONE);
            b.on = buf.GetBool();
            if (b.on) {
                b.node = buf.GetUInt16(enctbl::UID);
                b.object = buf.GetUInt16(enctbl::OID);
            }
            out.push_back(b);
        }
        return out;
    }

    // Five characters hold "lock" and its terminating zero. The definition and the beam are both
    // given this array, so it lives in the fixture.
    char name[5] = "lock";
    AddOnDef def;
    Recorder recorder;
    uint32_t fighter = 0;
    StdShip* ship = nullptr;
    StdShip* target = nullptr;
    TriggerAddOn* beam = nullptr;
};

// One full cycle of the button: idle, locking, locked and released, unlocking, idle. The first
// press locks and the next one after a release unlocks, while the releases just move the button
// state.
TEST_F(LockTest, LocksOnTheHullAndFollowsTheButtonStates)
{
    beam->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(beam->GetProperty(kAddOnLockedOn), 1.0f) << "hull 90 away, centre 150";
    EXPECT_EQ(beam->m_button, TriggerAddOn::kLocking);
    beam->Trigger(kAddOnFire, ItemRef(), ship);  // held: nothing more
    beam->Trigger(kAddOnRelease, ItemRef(), ship);
    EXPECT_EQ(beam->m_button, TriggerAddOn::kLockedReleased);
    EXPECT_EQ(beam->GetProperty(kAddOnLockedOn), 1.0f) << "the release keeps the lock";
    // 10 energy per second for 1 second: 100 - 10 = 90.
    beam->Update(1.0f);
    EXPECT_FLOAT_EQ(ship->energy, 90.0f) << "drawn per second through the holder";
    beam->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(beam->GetProperty(kAddOnLockedOn), 0.0f);
    EXPECT_EQ(beam->m_button, TriggerAddOn::kUnlocking);
    beam->Trigger(kAddOnRelease, ItemRef(), ship);
    EXPECT_EQ(beam->m_button, TriggerAddOn::kIdle);

    const std::vector<BeamEvent> events = Beams();
    // Changes of the lock are sent, one event for on and one for off; the held press and the
    // releases add none.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 9u);
    EXPECT_EQ(events[0].item, 9u);
    EXPECT_TRUE(events[0].on);
    EXPECT_EQ(events[0].node, 2u);
    EXPECT_EQ(events[0].object, target->objectid);
    EXPECT_FALSE(events[1].on);
    EXPECT_TRUE(recorder.texts.empty());
}

TEST_F(LockTest, FailuresAndLosses)
{
    // No mesh: the centre 150 away is out of range.
    target->shape.kind = kShapeNone;
    beam->Trigger(kAddOnFire, ItemRef(), ship);
    beam->Trigger(kAddOnRelease, ItemRef(), ship);
    EXPECT_EQ(beam->m_button, TriggerAddOn::kIdle);
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"too far"});
    // Restores the hull, and the scale with it, so that the next press finds it 90 away again.
    GiveCube(target);
    target->shape.meshscale = gvector(60, 60, 60);

    beam->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_EQ(beam->GetProperty(kAddOnLockedOn), 1.0f);
    // The near face is now 200 - 60 = 140 away, beyond the range of 100. Update notices the loss
    // without a button press.
    target->position = gvector(0, 0, 200);
    target->InvalidateCaches();
    beam->Update(0.1f);
    EXPECT_EQ(beam->GetProperty(kAddOnLockedOn), 0.0f);
    EXPECT_EQ(recorder.texts.back(), "lost");
    EXPECT_EQ(beam->m_button, TriggerAddOn::kIdle);

    target->position = gvector(0, 0, 150);
    target->InvalidateCaches();
    // The loss put the button back to idle without a release, so this press starts a new lock.
    beam->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_EQ(beam->GetProperty(kAddOnLockedOn), 1.0f);
    // 0.1 seconds cost 10 * 0.1 = 1, more than the 0.5 left.
    ship->energy = 0.5f;
    beam->Update(0.1f);
    EXPECT_EQ(beam->GetProperty(kAddOnLockedOn), 0.0f) << "no energy";

    beam->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_EQ(beam->GetProperty(kAddOnLockedOn), 1.0f);
    const int32_t before = target->GetRefCount();
    target->RemoveFromWorld();
    // The engine drops its reference to a removed object during Update, so the counts are compared
    // after it.
    engine.Update();
    EXPECT_EQ(target->GetRefCount(), before - 1) << "only the engine let go: the lock keeps its target counted";
    beam->Update(0.1f);
    EXPECT_EQ(recorder.texts.back(), "gone");
    // The ship's selected target has left the world too, so a new press finds nothing to lock on.
    beam->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(recorder.texts.back(), "no target");
}

TEST_F(LockTest, TheLockEffectFacesTheBeamAndASecondReplacesTheFirst)
{
    AddOnDef withEffect;
    const uint32_t glow = Define("LockGlow", "StdObjectClass", "Generic");
    withEffect.parameters.SetParameter("Range", "100");
    withEffect.parameters.SetParameter("Effect", "LockGlow");
    withEffect.name = name;
    auto* l = new TriggerAddOn(name, withEffect);
    l->m_itemId = 3;
    // The same x as the beam object below, so the line from the muzzle (2, 0, 0) to (2, 0, 50)
    // runs straight along z.
    l->m_mount[0] = 2.0f;
    l->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_EQ(l->GetProperty(kAddOnLockedOn), 1.0f);
    l->Trigger(kAddOnShowLock, ItemRef(), ship);
    EXPECT_TRUE(InWorld(glow).empty()) << "no beam object";
    Object* end = Make<Object>(fighter, kOwnNode, gvector(2, 0, 50));
    // m_beam is assigned directly, so the reference that goes with it is taken by hand.
    end->AddRef();
    l->m_beam = end;  // stands in for the beam object
    l->Trigger(kAddOnShowLock, ItemRef(), ship);
    l->Trigger(kAddOnShowLock, ItemRef(), ship);
    ASSERT_EQ(InWorld(glow).size(), 1u) << "the second replaces the first";
    OEObject* effect = InWorld(glow).front();
    EXPECT_EQ(effect->position, gvector(2, 0, 0)) << "at the muzzle";
    float m[9];
    QuaternionToMatrix3x3(m, effect->orientation);
    // m[8] is the z part of the effect's own z axis; 1 means that it points straight along world
    // z.
    EXPECT_NEAR(m[8], 1.0f, 1e-5f) << "its z axis towards the beam object";
    l->Trigger(kAddOnCancelLock, ItemRef(), ship);
    EXPECT_TRUE(InWorld(glow).empty());
    l->Release();
}

TEST_F(LockTest, AnItemlessBeamNeverLocks)
{
    // Without an item id the press produces neither a lock nor an event, and the ammo query
    // answers -1.
    beam->m_itemId = 0;
    beam->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(beam->GetProperty(kAddOnLockedOn), 0.0f);
    EXPECT_EQ(beam->GetProperty(kAddOnAmmo), -1.0f);
    EXPECT_TRUE(recorder.sent.empty());
}

}  // namespace
