// The missile launcher: bursts with their offsets and delay, dual fire in both orders, the last
// missile, the out-of-missiles message, the unknown type and the homing target.
#include "addons/missileaddon.h"

#include <list>
#include <string>

#include "addons/addonmanager.h"
#include "oeobjects/tests/gameworld.h"
#include "oeobjects/weapon.h"

namespace {

// Keeps the texts of local events of kind 11, whose data is the only one read here.
struct Recorder : EventLog {
    void LocalGameEvent(int kind, const void* data) override
    {
        if (kind == 11) texts.push_back(static_cast<const localevent::Text*>(data)->text);
    }
    std::vector<std::string> texts;
};

// Fixture for the launcher tests. Launcher() builds and loads a launcher, Xs() shows which barrel
// each missile came from, and Reports() picks the ammunition events out of what the recorder
// received.
class MissileTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        WHXMObject::SetEventClient(&recorder);
        missileType = Define("PointyMissile", "StdMissileClass", "Weapon", {{"TimeOut", "0"}});
        fighter = Define("Fighter", "StdShipClass", "Ship");
        // Away from the origin on purpose: launch positions must include the ship's, and Xs()
        // takes the 10 off again.
        ship = Make<StdShip>(fighter, kOwnNode, gvector(10, 0, 0));
        ship->AddToWorld(true);
        ship->energy = 1000.0f;
    }
    void TearDown() override
    {
        // Launchers go before the world, as one in the middle of a burst holds its ship.
        for (MissileAddOn* l : launchers) l->Release();
        GameWorld::TearDown();
    }
    MissileAddOn* Launcher(const Keys& keys, int32_t missiles = 5)
    {
        AddOnDef& def = defs.emplace_back();
        for (const auto& [k, v] : keys) def.parameters.SetParameter(k.c_str(), v.c_str());
        def.name = name;
        auto* l = new MissileAddOn(name, def);
        l->SetProperty(kAddOnAmmo, &missiles);
        // An offset to one side, so a mirrored barrel shows up as -1.
        l->m_mount[0] = 1.0f;
        launchers.push_back(l);
        return l;
    }
    // The x of every missile in the world, in launch (id) order.
    std::vector<float> Xs() const
    {
        std::vector<float> out;
        for (OEObject* o : InWorld(missileType)) out.push_back(o->position.x - 10.0f);
        return out;
    }

    // The ammunition events sent.
    std::vector<const SentEvent*> Reports() const
    {
        // The pointers lead into recorder.sent, so they are good only until it is cleared or
        // grows.
        std::vector<const SentEvent*> out;
        for (const SentEvent& e : recorder.sent) {
            if (e.bytes.empty()) continue;
            EncodeBuffer buf;
            buf.SetBuffer(const_cast<uint8_t*>(e.bytes.data()), static_cast<int>(e.bytes.size()));
            buf.BeginRead();
            if (buf.GetUInt8(enctbl::GETYPE) == kAddOnAmmoEvent) out.push_back(&e);
        }
        return out;
    }

    char name[8] = "missile";
    std::list<AddOnDef> defs;
    Recorder recorder;
    uint32_t missileType = 0, fighter = 0;
    StdShip* ship = nullptr;
    std::vector<MissileAddOn*> launchers;
};

// Three shots 0.2 s apart take 0.6 s, longer than the Delay of 0.5, so the reload delay becomes
// 0.6. The first missile already has one offset added, which gives heights 1, 2 and 3.
TEST_F(MissileTest, ABurstLeavesAtOnceThenAtTheBurstDelayFromGrowingOffsets)
{
    MissileAddOn* l = Launcher({{"BurstNumber", "3"}, {"BurstDelay", "0.2"}, {"Delay", "0.5"}, {"BurstOffset", "0 1 0"}});
    EXPECT_FLOAT_EQ(l->GetProperty(kAddOnReloadDelay), 0.6f);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(InWorld(missileType).size(), 1u);
    // Half the burst delay: the second shot is not due until the next 0.1 s.
    l->Update(0.1f);
    EXPECT_EQ(InWorld(missileType).size(), 1u);
    l->Update(0.1f);
    EXPECT_EQ(InWorld(missileType).size(), 2u);
    l->Update(0.2f);
    EXPECT_EQ(InWorld(missileType).size(), 3u);
    l->Update(0.2f);
    EXPECT_EQ(InWorld(missileType).size(), 3u) << "the burst is over";
    std::vector<float> ys;
    for (OEObject* o : InWorld(missileType)) ys.push_back(o->position.y);
    // Sorted, as the test is about which offsets occur and not about the order they are listed in.
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(l->GetProperty(kAddOnAmmo), 2.0f);
    EXPECT_EQ(Reports().size(), 3u) << "one ammunition report per shot";
}

// Firing both barrels at once launches from -1 and then 1 on each press and reports 2 missiles
// used. Taking turns launches one per press, first from -1, then from 1. A single missile left
// goes from -1 alone, is reported as 1, and the second press launches nothing.
TEST_F(MissileTest, DualFireOrders)
{
    struct Case {
        Keys keys;
        int32_t missiles;
        std::vector<float> xs;  // after two presses a delay apart
        uint32_t lastReported;
    };
    const Case cases[] = {
        {{{"DualFire", "true"}}, 5, {-1, 1, -1, 1}, 2},
        {{{"DualFire", "true"}, {"SimultaneousDualFire", "false"}}, 5, {-1, 1}, 1},
        {{{"DualFire", "true"}}, 1, {-1}, 1},  // the last missile: one launched, 1 reported
        {{}, 5, {1, 1}, 1},
    };
    for (const Case& k : cases) {
        events.sent.clear();
        recorder.sent.clear();
        MissileAddOn* l = Launcher(k.keys, k.missiles);
        l->Trigger(kAddOnFire, ItemRef(), ship);
        // Longer than the default delay of 1.5 s, so the second press is not refused for
        // reloading.
        l->Update(2.0f);
        l->Trigger(kAddOnFire, ItemRef(), ship);
        EXPECT_EQ(Xs(), k.xs) << k.keys.size() << " " << k.missiles;
        const auto reports = Reports();
        ASSERT_FALSE(reports.empty());
        EncodeBuffer buf;
        buf.SetBuffer(const_cast<uint8_t*>(reports.back()->bytes.data()), static_cast<int>(reports.back()->bytes.size()));
        buf.BeginRead();
        // This field and the next are read only to move on to the count behind them.
        buf.GetUInt8(enctbl::GETYPE);
        buf.GetUInt32(enctbl::NONE);
        EXPECT_EQ(buf.GetUInt32(enctbl::NONE), k.lastReported);
        // Clears the world for the next case, since Xs() lists every missile in it.
        for (OEObject* o : InWorld(missileType)) o->RemoveFromWorld();
        engine.Update();
    }
}

TEST_F(MissileTest, OutOfMissilesOncePerDelayAndNoEnergy)
{
    MissileAddOn* l = Launcher({{"EnergyUsage", "10"}}, 0);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"<CLICK!> Out of missiles!"});
    EXPECT_FLOAT_EQ(ship->energy, 1000.0f);
    const int32_t one = 1;
    l->SetProperty(kAddOnAmmo, &one);
    // Waits out the lock-out from the empty press, so the next press is refused for energy alone.
    l->Update(1.5f);
    ship->energy = 5.0f;
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_TRUE(InWorld(missileType).empty());
    EXPECT_FLOAT_EQ(l->GetProperty(kAddOnReloadRemaining), 1.5f);
}

// With a target set, the missile must know who launched it. An unknown type locks the launcher for
// 1 s and uses up no missile.
TEST_F(MissileTest, HomingHandsTheTargetAndUnknownTypesLockOut)
{
    StdShip* target = Make<StdShip>(fighter, 2, gvector(0, 0, 100));
    target->AddToWorld(false);
    ship->DoCmd(23, static_cast<Object*>(target));
    MissileAddOn* l = Launcher({});
    l->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_EQ(InWorld(missileType).size(), 1u);
    auto* m = dynamic_cast<StdMissile*>(InWorld(missileType).front());
    ASSERT_NE(m, nullptr);
    uint32_t owner = 0;
    // Command 27 writes its answer through the pointer; owner starts at 0, so a command that did
    // nothing would fail the check.
    m->DoCmd(27, &owner);
    EXPECT_EQ(owner, kOwnNode) << "the launcher was handed over";
    ship->DoCmd(23, static_cast<Object*>(nullptr));

    MissileAddOn* bad = Launcher({{"ObjectType", "Nothing"}});
    bad->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_FLOAT_EQ(bad->GetProperty(kAddOnReloadRemaining), 1.0f);
    EXPECT_EQ(bad->GetProperty(kAddOnAmmo), 5.0f);
}

// The later shots of a burst come from Update, with no new press, so the launcher must notice
// there that its ship is gone and drop the remaining shots.
TEST_F(MissileTest, ABurstStopsWhenItsHolderLeaves)
{
    MissileAddOn* l = Launcher({{"BurstNumber", "3"}, {"BurstDelay", "0.2"}});
    const int32_t before = ship->GetRefCount();
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(ship->GetRefCount(), before + 1) << "the burst holds its holder";
    ship->RemoveFromWorld();
    engine.Update();
    // Past the 0.2 s burst delay, so a second missile would be due if the burst were still
    // running.
    l->Update(0.3f);
    EXPECT_EQ(l->m_shotsLeft, 0);
    EXPECT_EQ(InWorld(missileType).size(), 1u);
}

}  // namespace
