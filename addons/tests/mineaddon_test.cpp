// The mine layer: the drop event, the out-of-mines message and its lock-out, missing energy
// and the clamped mine count.
#include "addons/mineaddon.h"

#include <list>
#include <string>

#include "addons/addonmanager.h"
#include "oeobjects/tests/gameworld.h"

namespace {

// Extends the event log with the local events: the kind of each one, and the text of kind 11, the
// only kind whose data is read as a text. The string is copied, so it outlasts the call.
struct Recorder : EventLog {
    void LocalGameEvent(int kind, const void* data) override
    {
        kinds.push_back(kind);
        if (kind == 11) texts.push_back(static_cast<const localevent::Text*>(data)->text);
    }
    std::vector<int> kinds;
    std::vector<std::string> texts;
};

// Fixture for the mine layer. The recorder replaces the world's event client, so both the drop
// requests and the local messages end up there.
class MineTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        WHXMObject::SetEventClient(&recorder);
        // Defined before the layer is built, which is given no type key and must find this one by
        // its default name.
        mineType = Define("PointyMissile", "StdMineClass", "Mine");
        ship = Make<StdShip>(Define("Fighter", "StdShipClass", "Ship"), kOwnNode, gvector());
        ship->AddToWorld(true);
        // Pays for two drops at 10 each, with 5 left over.
        ship->energy = 25.0f;
        for (const auto& [k, v] : Keys{{"EnergyUsage", "10"}, {"Delay", "2"}})
            def.parameters.SetParameter(k.c_str(), v.c_str());
        def.name = name;
        layer = new MineAddOn(name, def);
        layer->m_itemId = 42;
    }
    void TearDown() override
    {
        layer->Release();
        GameWorld::TearDown();
    }
    char name[5] = "mine";
    AddOnDef def;
    Recorder recorder;
    uint32_t mineType = 0;
    StdShip* ship = nullptr;
    MineAddOn* layer = nullptr;
};

// A drop takes one mine and 10 energy, starts the 2 s delay and sends a request with the item id
// and the mine type. It puts no mine into the world itself.
TEST_F(MineTest, ADropAsksTheServerAndCountsDown)
{
    EXPECT_EQ(layer->GetProperty(kAddOnMaxAmmo), 5.0f);
    EXPECT_EQ(layer->m_mineType, mineType) << "the default type";
    const int32_t two = 2;
    layer->SetProperty(kAddOnAmmo, &two);
    layer->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(layer->GetProperty(kAddOnAmmo), 1.0f);
    EXPECT_FLOAT_EQ(ship->energy, 15.0f);
    ASSERT_EQ(recorder.sent.size(), 1u);
    EncodeBuffer buf;
    buf.SetBuffer(recorder.sent[0].bytes.data(), static_cast<int>(recorder.sent[0].bytes.size()));
    buf.BeginRead();
    EXPECT_EQ(buf.GetUInt8(enctbl::GETYPE), 133u);
    EXPECT_EQ(buf.GetUInt32(enctbl::NONE), 42u);
    EXPECT_EQ(buf.GetUInt32(enctbl::NONE), 1u);
    EXPECT_EQ(buf.GetUInt32(enctbl::NONE), mineType);
    EXPECT_EQ(recorder.sent[0].target, 0x80000000u);

    layer->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(layer->GetProperty(kAddOnAmmo), 1.0f) << "reloading";
    layer->Update(2.0f);
    ship->energy = 5.0f;
    layer->Trigger(kAddOnFire, ItemRef(), ship);
    // The whole list is compared, so this also shows that the drop and the press during the reload
    // raised no local event.
    EXPECT_EQ(recorder.kinds, std::vector<int>{12}) << "no energy";
    // Unlike the laser, a press refused for lack of energy starts the delay here.
    EXPECT_FLOAT_EQ(layer->GetProperty(kAddOnReloadRemaining), 2.0f);
}

// A new layer has no mines. The first press gives the message and starts the 2 s lock-out; presses
// at 0 s and 1 s are silent, and the one at 2 s tells again. None of them costs energy or sends a
// request.
TEST_F(MineTest, OutOfMinesIsToldOncePerDelay)
{
    layer->Trigger(kAddOnFire, ItemRef(), ship);
    layer->Trigger(kAddOnFire, ItemRef(), ship);
    layer->Update(1.0f);
    layer->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"<CLICK!> Out of mines!"});
    layer->Update(1.0f);
    layer->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(recorder.texts.size(), 2u);
    EXPECT_TRUE(recorder.sent.empty());
    EXPECT_FLOAT_EQ(ship->energy, 25.0f);
}

TEST_F(MineTest, TheCountIsClampedToTheMaximum)
{
    struct Case {
        int code;
        int32_t value;
        float mines;
    };
    // The cases share one layer and build on each other: after 3, adding 1 gives 4, adding 7 gives
    // 11 and is cut to 5, and adding -9 gives -4 and is raised to 0.
    const Case cases[] = {{kAddOnAmmo, -3, 0}, {kAddOnAmmo, 9, 5}, {kAddOnAmmo, 3, 3}, {kAddOnAddAmmo, 1, 4},
                          {kAddOnAddAmmo, 7, 5}, {kAddOnAddAmmo, -9, 0}};
    for (const Case& k : cases) {
        layer->SetProperty(k.code, &k.value);
        EXPECT_EQ(layer->GetProperty(kAddOnAmmo), k.mines) << k.code << " " << k.value;
    }
}

}  // namespace
