// The peer's reading of ship item states against the client's ship item, both ways.
#include "tests/peer/shipitemstate.h"

#include <gtest/gtest.h>

#include "addons/shipitem.h"
#include "oe/paramtable.h"

namespace {

using namespace krpeer;

// A ship item without a ship definition: its state is all it has.
struct Item {
    // Declared ahead of ref because members are built in order and destroyed in reverse, so the
    // table is there for as long as the item constructed from it.
    ParameterTable keys;
    ItemRef ref = ItemRef::New(new ShipItem(1, keys));
    ShipItem* operator->() { return static_cast<ShipItem*>(ref.Get()); }
};

TEST(ShipItemState, ThePeerReadsWhatTheItemWrites)
{
    Item item;
    // 70000 does not fit in 16 bits: the 16-bit field is expected to read 0xffff while Damage(0)
    // still gives 70000. Slot 4 holds exactly 65535, the same 16-bit value, and must not be
    // mistaken for a larger one.
    item->m_damage[0] = 70000;
    item->m_damage[4] = 65535;
    item->m_damage[5] = 17;
    item->m_connections.assign(128, 0);
    for (uint32_t i = 0; i < 128; ++i) item->m_connections[i] = (i + 1) * 2654435761u;
    // In a group that starts empty, g.size() equals k, so the entries are 48k mod 128: 0, 48, 96,
    // 16 and so on, each a valid index into the 128 connections.
    for (auto& g : item->m_weaponGroups)
        for (int32_t k = 0; k < 12; ++k) g.push_back(static_cast<int32_t>((g.size() * 37 + k * 11) % 128));
    // The peer holds port indices as bytes, so -1 comes back as 0xff. That is why the comparison
    // loop skips group 3.
    item->m_weaponGroups[3] = {-1};
    item->m_color = 0x1ff;
    item->m_overlayIndex = 4;
    EventBuf buf;
    buf.BeginWrite();
    item->GetState(buf);
    buf.EndWrite();
    EXPECT_GT(buf.GetLength(), 600);
    ShipItemState s;
    std::string problem;
    ASSERT_TRUE(ReadShipItemState(BitsOf(buf), &s, &problem)) << problem;
    EXPECT_EQ(problem, "");
    EXPECT_EQ(s.damage16[0], 0xffff);
    EXPECT_EQ(s.Damage(0), 70000u);
    EXPECT_EQ(s.Damage(4), 65535u);
    EXPECT_EQ(s.Damage(5), 17u);
    EXPECT_EQ(s.connections, item->m_connections);
    ASSERT_EQ(s.groups.size(), 18u);
    for (size_t g = 0; g < 18; ++g)
        if (g != 3)
            EXPECT_EQ(std::vector<int32_t>(s.groups[g].begin(), s.groups[g].end()), item->m_weaponGroups[g]) << g;
    EXPECT_EQ(s.groups[3], std::vector<uint8_t>{0xff}) << "port indices go as bytes";
    EXPECT_EQ(s.color, 0xff);
    EXPECT_EQ(s.overlay, 4);
}

TEST(ShipItemState, TheItemReadsWhatThePeerWrites)
{
    struct Case {
        const char* what;
        size_t groups;
        bool full;
        size_t expectGroups;
        uint32_t expectDamage0;
    } cases[] = {
        {"18 groups, full damage", 18, true, 18, 70000},
        {"7 groups become 18, full damage", 7, true, 18, 70000},
        {"no groups keep the item's, cut after the colour", 0, false, 18, 65535},
    };
    for (const Case& c : cases) {
        ShipItemState s;
        s.damage[0] = 70000;
        s.connections = {5, 6, 7, 8, 9, 10};
        // Each group carries its own number plus 2, so a moved group can be recognised: group 5
        // holds 7, the value looked for at index 12.
        for (size_t g = 0; g < c.groups; ++g) s.groups.push_back({uint8_t(g + 2)});
        s.color = 3;
        s.hasFullDamage = s.hasOverlay = c.full;
        s.overlay = 2;
        EventBuf buf;
        buf.BeginWrite();
        WriteShipItemState(buf, s);
        buf.EndWrite();
        Item item;
        item->m_connections.assign(6, 0);
        buf.BeginRead();
        item->SetState(buf);
        // Without the full damage the item has just the 16-bit field to go by, so 70000 arrives as
        // 65535.
        EXPECT_EQ(item->m_damage[0], c.expectDamage0) << c.what;
        EXPECT_EQ(item->m_connections, s.connections) << c.what;
        EXPECT_EQ(item->m_weaponGroups.size(), c.expectGroups) << c.what;
        EXPECT_EQ(item->m_color, 3u) << c.what;
        EXPECT_EQ(item->m_overlayIndex, c.full ? 2u : 0u) << c.what;
        if (c.groups == 7) {
            EXPECT_EQ(item->m_weaponGroups[12], std::vector<int32_t>{7}) << "group 5 moved to 12";
            EXPECT_TRUE(item->m_weaponGroups[2].empty());
        }
    }
}

}  // namespace
