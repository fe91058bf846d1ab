/*
 * Runs PowerUpObject through its timer, its collisions, its commands and its network state. Events
 * it raises locally reach a recording client, where the tests check the kind and the raw payload
 * bytes. The fixture sets the engine, node id 3 and that client before any object is made, and
 * lets go of the objects before clearing them. Time moves only when a test calls Tick, so the
 * timer tests do not depend on the real clock.
 */
#include "oeobjects/powerup.h"

#include <cstring>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "items/inventoryitemmanager.h"
#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "tests/support/capturelog.h"
#include "zr/encode/encodebuffer.h"

namespace {

// Drops network events and keeps a copy of each local one, since the caller's data need not
// outlive the call. It copies 16 bytes whatever the kind, so an event raised under these tests
// must supply at least that many.
struct RecordingEvents : EventBaseClient {
    struct Local {
        int kind;
        uint8_t bytes[16];
    };
    void SendGameEvent(EncodeBuffer*, uint32_t) override {}
    void LocalGameEvent(int kind, const void* data) override
    {
        Local l{kind, {}};
        std::memcpy(l.bytes, data, sizeof l.bytes);
        local.push_back(l);
    }
    std::vector<Local> local;
};

class PowerUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetNodeID(3);
        WHXMObject::SetEventClient(&events);
    }
    // Objects leave the engine first and lose the fixture's reference second, while the engine and
    // event client are still set, so cleanup in either step can still reach both.
    void TearDown() override
    {
        for (Object* o : held) {
            if (o->IsValid()) engine.RemoveObject(o->GetID(), false);
        }
        for (Object* o : held) o->Release();
        WHXMObject::SetEventClient(nullptr);
        SetObjectEngine(nullptr);
    }
    // A null timeout leaves the key out, which gives the default of 1000. The table stays in the
    // fixture and so outlives the object, whose reference goes in TearDown. The object is already
    // in held when its id is made, so the first one gets number 101 on node 3, and no two share an
    // id.
    PowerUpObject* PowerUp(const char* timeout)
    {
        auto* table = new ParameterTable;
        tables.emplace_back(table);
        if (timeout) table->SetParameter("Timeout", timeout);
        auto* p = new PowerUpObject(table);
        p->AddRef();
        held.push_back(p);
        p->SetID(MakeID(3, static_cast<uint16_t>(100 + held.size())));
        return p;
    }
    // The engine time must advance one step before each update; n counts steps, not seconds.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            engine.SetTime(engine.GetTime() + engine.GetStepMs());
            engine.Update();
        }
    }

    ObjectEngine engine;
    RecordingEvents events;
    std::vector<std::unique_ptr<ParameterTable>> tables;
    std::vector<Object*> held;
};

TEST_F(PowerUpTest, DefaultsAndClones)
{
    PowerUpObject* p = PowerUp(nullptr);
    EXPECT_EQ(p->timeout, 1000.0f);
    EXPECT_EQ(p->quantity, 1);
    EXPECT_EQ(p->itemType, 0u);
    EXPECT_EQ(p->mass, 0.0f);
    EXPECT_EQ(p->invMass, 0.0f);
    p->quantity = 5;
    p->itemType = 77;
    EncodeBuffer item;
    uint8_t bytes[2] = {1, 2};
    item.SetBuffer(bytes, 2);
    EXPECT_EQ(p->DoCmd(83, &item), 1);
    Object* copy = p->Clone();
    auto* c = static_cast<PowerUpObject*>(copy);
    EXPECT_EQ(c->quantity, 5);
    EXPECT_EQ(c->itemType, 77u);
    EXPECT_EQ(c->timeout, 1000.0f);
    // Quantity and item type pass to the clone, but the item state stored by command 83 stays with
    // the original.
    EXPECT_FALSE(c->HasStoredState());
    delete copy;
}

TEST_F(PowerUpTest, TheItemTypeIsTheItemDefinitionsTypeId)
{
    ParameterTable item;
    item.SetParameter("Name", "Ore");
    DefinitionRecord header;
    header.name = "ore";
    header.className = "flag";
    header.genericType = "1";
    // The type id is chosen by the manager, so the test keeps the returned value and does not
    // assume a number.
    const uint32_t ore = GetInventoryItemManager()->AddItemDef(header, item, InventoryItemManager::kNoType);
    ASSERT_EQ(GetInventoryItemManager()->ItemNameToType("ore"), ore);
    // The parameter holds an item name, which the constructor turns into a type id; an empty name
    // gives 0.
    for (const auto& [given, expected] : {std::pair<const char*, uint32_t>{"ore", ore}, {"", 0u}}) {
        ParameterTable params;
        params.SetParameter("ItemType", given);
        PowerUpObject p(&params);
        EXPECT_EQ(p.itemType, expected) << given;
    }
    // The manager is shared beyond this test, so it is destroyed here to keep "ore" out of later
    // ones.
    DestroyInventoryItemManager();
}

TEST_F(PowerUpTest, TheTimeOutRaisesKindThreeOnceAndZeroNeverExpires)
{
    PowerUpObject* never = PowerUp("0");
    PowerUpObject* soon = PowerUp("0.05");
    never->AddToWorld(false);
    soon->AddToWorld(false);
    // Runs well past the short timeout, so a second event from the expired object, or one from the
    // object with timeout 0, would break the count of one.
    Tick(20);
    ASSERT_EQ(events.local.size(), 1u);
    EXPECT_EQ(events.local[0].kind, 3);
    // The 16 bytes are read as four 32-bit values: the object's id, then three zeros.
    uint32_t values[4];
    std::memcpy(values, events.local[0].bytes, sizeof values);
    EXPECT_EQ(values[0], soon->GetID());
    EXPECT_EQ(values[1], 0u);
    EXPECT_EQ(values[2], 0u);
    EXPECT_EQ(values[3], 0u);
    EXPECT_LE(soon->timeout, 0.0f);
    EXPECT_EQ(never->timeout, 0.0f);
}

TEST_F(PowerUpTest, ReadParametersTakesTheTimeOutOnlyWhileItRuns)
{
    PowerUpObject* p = PowerUp("10");
    ParameterTable newer;
    newer.SetParameter("Timeout", "30");
    p->ReadParameters(&newer);
    EXPECT_EQ(p->timeout, 30.0f);
    // At 0 the timer is not running, so reading the same table again must not start it: 10 becomes
    // 30 above, but 0 stays 0.
    p->timeout = 0.0f;
    p->ReadParameters(&newer);
    EXPECT_EQ(p->timeout, 0.0f);
}

TEST_F(PowerUpTest, ShipsOfOtherNodesTouchingItRaiseKindTwo)
{
    PowerUpObject* p = PowerUp(nullptr);
    // Four different bytes, so a shifted or reordered field in the payload would show up in the
    // comparison.
    p->itemType = 0x11223344u;
    p->quantity = 6;
    struct Case {
        const char* what;
        int32_t genericType;
        uint16_t node;
        bool raises;
    };
    const Case cases[] = {
        {"a ship of another node", kGenericShip, 9, true},
        {"a ship of this node", kGenericShip, 3, false},
        {"not a ship", kGenericWeapon, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.local.clear();
        Object other;
        other.genericType = c.genericType;
        // The ship's node is given only through its id. Node 3 is the engine's own node, so that
        // ship raises nothing.
        other.SetID(MakeID(c.node, 40));
        gvector impact, second, normal, point;
        p->OnCollision(&other, impact, second, normal, point);
        ASSERT_EQ(events.local.size(), c.raises ? 1u : 0u);
        if (!c.raises) continue;
        EXPECT_EQ(events.local[0].kind, 2);
        // item type, quantity, ship node, power-up id, two zero bytes
        uint32_t type, quantity, id;
        uint16_t node;
        std::memcpy(&type, events.local[0].bytes, 4);
        std::memcpy(&quantity, events.local[0].bytes + 4, 4);
        std::memcpy(&node, events.local[0].bytes + 8, 2);
        // The id follows the 2-byte node at offset 10, which is not a multiple of 4, hence the
        // memcpy. It ends at 14, leaving the two zero bytes that fill the 16.
        std::memcpy(&id, events.local[0].bytes + 10, 4);
        EXPECT_EQ(type, 0x11223344u);
        EXPECT_EQ(quantity, 6u);
        EXPECT_EQ(node, 9u);
        EXPECT_EQ(id, p->GetID());
        EXPECT_EQ(events.local[0].bytes[14], 0);
        EXPECT_EQ(events.local[0].bytes[15], 0);
    }
}

TEST_F(PowerUpTest, StoredItemStatesAreCopiedAndAppended)
{
    PowerUpObject* p = PowerUp(nullptr);
    EventBuf out(32);
    out.BeginWrite();
    // Nothing is stored yet, so the command returns 0 and must leave the buffer untouched; a stray
    // write here would upset the reads below.
    EXPECT_EQ(p->DoCmd(82, &out), 0);

    EventBuf item(32);
    item.BeginWrite();
    item.PutUInt32(123456, enctbl::NONE);
    item.PutBool(true);
    item.EndWrite();
    EXPECT_EQ(p->DoCmd(83, &item), 1);
    EXPECT_TRUE(p->HasStoredState());
    // Content already in the buffer must survive: the stored item is appended after this value, so
    // the reads return true, 123456, true.
    out.PutBool(true);
    EXPECT_EQ(p->DoCmd(82, &out), 1);
    out.EndWrite();
    out.BeginRead();
    EXPECT_TRUE(out.GetBool());
    EXPECT_EQ(out.GetUInt32(enctbl::NONE), 123456u);
    EXPECT_TRUE(out.GetBool());

    EventBuf empty(8);
    empty.BeginWrite();
    empty.EndWrite();
    // Storing an empty state returns 0 and also discards the item stored before.
    EXPECT_EQ(p->DoCmd(83, &empty), 0);
    EXPECT_FALSE(p->HasStoredState());
}

TEST_F(PowerUpTest, CommandsAndStates)
{
    PowerUpObject* from = PowerUp(nullptr);
    PowerUpObject* to = PowerUp(nullptr);
    int32_t q = 12;
    uint32_t type = 4242;
    float t = 0;
    EXPECT_EQ(from->DoCmd(13, &q), 1);
    EXPECT_EQ(from->DoCmd(38, &type), 1);
    EXPECT_EQ(from->DoCmd(73, &t), 1);
    EXPECT_EQ(t, 1000.0f);
    // Both variables are cleared so that the values read back must come from the object.
    q = 0;
    type = 0;
    from->DoCmd(12, &q);
    from->DoCmd(39, &type);
    EXPECT_EQ(q, 12);
    EXPECT_EQ(type, 4242u);

    from->position = gvector(5, 6, 7);
    EventBuf buf(64);
    buf.BeginWrite();
    from->WriteState(buf);
    buf.EndWrite();
    buf.BeginRead();
    to->ReadState(buf);
    EXPECT_EQ(to->quantity, 12);
    EXPECT_EQ(to->itemType, 4242u);

    from->position.x = std::numeric_limits<float>::quiet_NaN();
    // The new quantity is valid but travels with a NaN position. The whole state is refused, so
    // the receiver keeps the 12 from the first transfer.
    from->quantity = 99;
    buf.BeginWrite();
    from->WriteState(buf);
    buf.EndWrite();
    buf.BeginRead();
    const std::string log = LogOf([&] { to->ReadState(buf); });
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    EXPECT_EQ(to->quantity, 12);
}

}  // namespace
