#include "radarworld.h"

#include <cstring>

#include "oe/eventbaseclient.h"
#include "oe/whxmobject.h"
#include "radar/radartypes.h"
#include "zr/encode/encodebuffer.h"
#include "zr/events/gameclock.h"

// ---- the searches over one list ----

TEST_F(RadarWorld, PrevFrontSelectsTheFarthestInTheConeAndStaysThere)
{
    Ship(1, {0, 0, 100});
    Ship(2, {0, 0, 300});
    Ship(3, {0, 0, 200});
    Ship(4, {400, 0, 100});  // outside the cone
    Run("RadarPrevFront");
    EXPECT_EQ(SelectedId(), MakeID(2, 2));
    Run("RadarPrevFront");  // no reference: the same ship again
    EXPECT_EQ(SelectedId(), MakeID(2, 2));
}

TEST_F(RadarWorld, PrevNearestEnemyStepsNearerFromTheTargetAndClearsAtTheNearest)
{
    Ship(1, {0, 0, 100});
    Ship(2, {0, 200, 0});
    Ship(3, {-300, 0, 0});
    radar.SetTarget(MakeID(2, 2));
    Run("RadarPrevNearestEnemy");
    EXPECT_EQ(SelectedId(), MakeID(2, 1));
    Run("RadarPrevNearestEnemy");  // nothing nearer than 100 m
    EXPECT_EQ(SelectedId(), 0u);
    Run("RadarPrevNearestEnemy");  // no target: the farthest
    EXPECT_EQ(SelectedId(), MakeID(2, 3));
}

TEST_F(RadarWorld, NextSearchesTakeTheNearestOrTheMostCentral)
{
    Ship(1, {60, 0, 100});   // 116.6 m, about 31 degrees off the axis: outside the cone
    Ship(2, {20, 0, 150});   // central but farther
    Ship(3, {0, 0, 400});    // dead ahead
    struct Case {
        const char* command;
        uint32_t expected;
    };
    const Case cases[] = {
        {"RadarNextNearestEnemy", MakeID(2, 1)},
        {"RadarNextFrontEnemy", MakeID(2, 3)},  // metric 0 beats 151.3² x 0.0088
    };
    for (const Case& c : cases) {
        radar.SetTarget(0);
        Run(c.command);
        EXPECT_EQ(SelectedId(), c.expected) << c.command;
        Run(c.command);  // the Next searches pass no reference
        EXPECT_EQ(SelectedId(), c.expected) << c.command << " again";
    }
}

TEST_F(RadarWorld, EnemySearchesSkipFriendsAndUnsightedPlayerShips)
{
    Add(1, 6, 0, {0, 0, 50}, 3);   // power-up of a friendly node (status 3)
    Add(2, 6, 0, {0, 0, 90}, 2);   // power-up of a neutral node (status 2)
    Add(3, 6, 0, {0, 0, 70}, 4);   // status 2 too
    Lua("friendly[3] = 3 friendly[2] = 2 friendly[4] = 1");
    Run("RadarNextNearestPowerup");
    EXPECT_EQ(SelectedId(), MakeID(4, 3));
    Run("RadarPrevNearestPowerup");  // from 70 m to nothing nearer (the friend does not count)
    EXPECT_EQ(SelectedId(), 0u);

    TargetObject* unsighted = Ship(4, {0, 0, 40});
    unsighted->sighter = 0;
    Ship(5, {0, 0, 500}, 3);  // a friend's ship
    Ship(6, {0, 0, 600});
    Run("RadarNextNearestEnemy");
    EXPECT_EQ(SelectedId(), MakeID(2, 6));
}

TEST_F(RadarWorld, UnsightedNonPlayerShipIsReachedOnlyByTheForwardConeSearch)
{
    TargetObject* drone = Add(1, 1, 0, {0, 0, 300});  // a ship of family 0, not a player ship
    drone->sighter = 0;
    Run("RadarNextFront");
    EXPECT_EQ(SelectedId(), MakeID(2, 1));
    radar.SetTarget(0);
    Run("RadarPrevFront");
    EXPECT_EQ(SelectedId(), 0u);
}

TEST_F(RadarWorld, CandidatesNeedTargetableFlagAndNoSmallParent)
{
    TargetObject* mute = Add(1, 0, 0, {0, 0, 100});
    mute->targetable = -1;  // does not answer 86: not a candidate of an any-class search
    TargetObject* off = Add(2, 0, 0, {0, 0, 150});
    off->targetable = 0;
    TargetObject* small = Add(3, 0, 0, {5, 0, 200});
    TargetObject* carrier = Add(9, 0, 0, {0, 500, 0}, 5, 10.0f);
    small->parent = carrier;  // parent radius below 20
    Add(4, 0, 0, {10, 0, 250});
    EXPECT_EQ(FindNextTarget(false, nullptr, true, -1, {0, 0, 1}, {}, false, true, -1)->GetID(), MakeID(2, 4));
    carrier->shape.radius = 20.0f;
    EXPECT_EQ(FindNextTarget(false, nullptr, true, -1, {0, 0, 1}, {}, false, true, -1)->GetID(), MakeID(2, 3));
    small->parent = nullptr;
}

TEST_F(RadarWorld, ForwardSearchFromAReferenceStepsOutward)
{
    Ship(1, {0, 0, 100});
    Ship(2, {0, 0, 300});
    TargetObject* mid = Ship(3, {0, 0, 200});
    const gvector fwd{0, 0, 1};
    // Class 1 reference: the next farther one.
    EXPECT_EQ(FindNextTarget(false, mid, true, 1, fwd, {}, true, false, 1)->GetID(), MakeID(2, 2));
    // A reference of another class is no reference: the nearest of the class.
    EXPECT_EQ(FindNextTarget(false, mid, true, 6, fwd, {}, false, false, -1), nullptr);
    EXPECT_EQ(FindNextTarget(false, mid, true, -1, fwd, {}, false, false, -1)->GetID(), MakeID(2, 1));
    // Backward from the reference: the next nearer one.
    EXPECT_EQ(FindNextTarget(true, mid, true, 1, fwd, {}, true, false, 1)->GetID(), MakeID(2, 1));
    // The local list holds none of them.
    EXPECT_EQ(FindNextTarget(false, nullptr, false, 1, fwd, {}, true, false, 1), nullptr);
}

// ---- the aim pick ----

TEST_F(RadarWorld, AimPickTakesTheMostCentralRemoteObjectOnTheLine)
{
    // The pick keeps a running distance limit, so its answer depends on the query's order
    // unless the most central object is also the nearest: it is here.
    Add(1, 0, 0, {1, 0, 200}, 2, 10.0f);
    Add(2, 0, 0, {8, 0, 400}, 2, 10.0f);
    Add(3, 0, 0, {0, 0, 100}, kOwnNode, 10.0f);  // own node: skipped
    Add(4, 0, 0, {0, 0, 900}, 2, 10.0f);         // beyond 800
    Add(5, 0, 0, {40, 0, 300}, 2, 10.0f);        // more than 11 m off the line
    Add(6, 1, 1, {0, 0, 50}, 2, 10.0f);          // family 1: not in the pick
    Object* o = PickTargetAlongAim({0, 0, 0}, {0, 0, 1}, 800.0f);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetID(), MakeID(2, 1));  // (1 - cos) x distance: 0.0000125 x 190 beats 0.0002 x 390
    EXPECT_EQ(PickTargetAlongAim({0, 0, 0}, {0, 0, -1}, 800.0f), nullptr);

    // RadarNextFront prefers the pick over the cone search.
    Run("RadarNextFront");
    EXPECT_EQ(SelectedId(), MakeID(2, 1));
    EXPECT_EQ(SelectTargetAlong({0, 0, 0}, {0, 0, 1}, "RadarNextFront"), 1);
    EXPECT_EQ(SelectTargetAlong({0, 0, 0}, {0, 0, 1}, "RadarNextNearestPowerup"), 0);
}

// ---- the list walks ----

TEST_F(RadarWorld, RemoteWalkStepsInListOrderWithoutWrapAround)
{
    Add(1, 0, 0, {0, 0, 100});
    TargetObject* off = Add(2, 0, 0, {0, 0, 100});
    off->targetable = 0;
    Add(3, 0, 0, {0, 0, 9000});  // beyond the radar's range: not valid
    Add(4, 0, 0, {100, 0, 0});
    Add(5, 0, 0, {0, 0, 10}, kOwnNode);  // local: not in the remote list
    const uint32_t forward[] = {MakeID(2, 1), MakeID(2, 4), 0, MakeID(2, 1)};
    for (uint32_t id : forward) {
        Run("RadarNext");
        EXPECT_EQ(SelectedId(), id);
    }
    radar.SetTarget(0);
    const uint32_t backward[] = {MakeID(2, 4), MakeID(2, 1), 0, MakeID(2, 4)};
    for (uint32_t id : backward) {
        Run("RadarPrev");
        EXPECT_EQ(SelectedId(), id);
    }
}

TEST_F(RadarWorld, LocalWalkSkipsMissilesExplosionsZonesAndFences)
{
    Add(1, 2, 0, {0, 0, 10}, kOwnNode);   // missile
    Add(2, 0, 0, {0, 0, 20}, kOwnNode);
    Add(3, 9, 0, {0, 0, 30}, kOwnNode);   // explosion
    Add(4, 14, 0, {0, 0, 40}, kOwnNode);  // zone
    Add(5, 4, 0, {0, 0, 50}, kOwnNode);   // mine
    Add(6, 15, 0, {0, 0, 60}, kOwnNode);  // fence
    const uint32_t forward[] = {MakeID(1, 2), MakeID(1, 5), 0, MakeID(1, 2)};
    for (uint32_t id : forward) {
        Run("LocalRadarNext");
        EXPECT_EQ(SelectedId(), id);
    }
    radar.SetTarget(0);
    Run("LocalRadarPrev");
    EXPECT_EQ(SelectedId(), MakeID(1, 5));
    Run("LocalRadarPrev");
    EXPECT_EQ(SelectedId(), MakeID(1, 2));

    // With a remote target the walk continues in the remote list.
    Add(7, 0, 0, {0, 0, 70});
    Add(8, 2, 0, {0, 0, 80});
    Add(9, 0, 0, {0, 0, 90});
    radar.SetTarget(MakeID(2, 7));
    Run("LocalRadarNext");
    EXPECT_EQ(SelectedId(), MakeID(2, 9));
}

// ---- selection and its effects ----

namespace {
struct CapturedEvent {
    std::vector<uint8_t> bytes;
    int bits = 0;
    uint32_t target = 0;
};
class EventRecorder : public EventBaseClient {
public:
    void SendGameEvent(EncodeBuffer* event, uint32_t target) override
    {
        CapturedEvent e;
        e.bytes.assign(event->GetData(), event->GetData() + event->GetLength());
        e.bits = event->GetBitLength();
        e.target = target;
        sent.push_back(e);
    }
    void LocalGameEvent(int, const void*) override {}
    std::vector<CapturedEvent> sent;
};
}  // namespace

TEST_F(RadarWorld, SelectionRaisesTheEventAndSendsTheTargetMessage)
{
    EventRecorder recorder;
    WHXMObject::SetEventClient(&recorder);
    Add(0x1234, 0, 0, {0, 0, 100}, 0x0203);
    radar.SetTarget(MakeID(0x0203, 0x1234));
    radar.SetTarget(MakeID(0x0203, 0x1234));  // the same: nothing
    Run("RadarNone");
    Run("RadarNone");
    WHXMObject::SetEventClient(nullptr);

    EXPECT_EQ(EventCount(), 2);
    ASSERT_EQ(recorder.sent.size(), 2u);
    EXPECT_EQ(radar.GetPreviousTarget(), MakeID(0x0203, 0x1234));
    const uint16_t expect[2][2] = {{0x0203, 0x1234}, {0, 0}};
    for (int i = 0; i < 2; i++) {
        CapturedEvent& e = recorder.sent[size_t(i)];
        EXPECT_EQ(e.target, 0x80000000u);
        EncodeBuffer in;
        in.SetBuffer(e.bytes.data(), int(e.bytes.size()));
        in.BeginRead();
        EXPECT_EQ(in.GetUInt8(2), 63);
        EXPECT_EQ(in.GetUInt16(7), expect[i][0]);
        EXPECT_EQ(in.GetUInt16(8), expect[i][1]);
        in.SetBuffer(nullptr, 0);
    }
}

TEST_F(RadarWorld, InvalidObjectsAreRefusedAndLeaveTheSelection)
{
    Add(1, 0, 0, {0, 0, 100});
    TargetObject* off = Add(2, 0, 0, {0, 0, 100});
    off->targetable = 0;
    Add(3, 0, 0, {0, 0, 5001});
    radar.SetTarget(MakeID(2, 1));
    const int events = EventCount();
    for (uint32_t id : {MakeID(2, 2), MakeID(2, 3), MakeID(2, 77)}) {
        radar.SetTarget(id);
        EXPECT_EQ(SelectedId(), MakeID(2, 1));
    }
    EXPECT_EQ(EventCount(), events);
    // Id 0 and ids of object 0 that name nothing count as valid.
    EXPECT_EQ(radar.IsTargetValid(0), 1);
    EXPECT_EQ(radar.IsTargetValid(MakeID(9, 0)), 1);
    EXPECT_EQ(radar.IsTargetValid(MakeID(2, 3)), 0);
    EXPECT_EQ(radar.IsTargetValid(MakeID(2, 1)), 1);
}

TEST_F(RadarWorld, UnsightedPlayerShipKeepsTwoSecondsOfGrace)
{
    const int64_t savedStep = g_fixedtimestep;
    g_fixedtimestep = 64;
    g_simulatedtime = 100000;
    GameClock clock(50000);
    radar.SetGameClock(&clock);

    TargetObject* ship = Ship(1, {0, 0, 20000});  // player ships ignore the range
    radar.SetTarget(MakeID(2, 1));
    EXPECT_EQ(SelectedId(), MakeID(2, 1));
    EXPECT_EQ(g_radarGraceClock, 50000);
    ship->sighter = 0;
    g_simulatedtime += 2000;
    EXPECT_EQ(radar.IsTargetValid(MakeID(2, 1)), 2);
    EXPECT_EQ(radar.GetTargetObject(), ship);  // 2 still counts as valid here
    g_simulatedtime += 1;
    EXPECT_EQ(radar.IsTargetValid(MakeID(2, 1)), 0);
    EXPECT_EQ(radar.GetTargetObject(), nullptr);  // lost: the grace starts
    EXPECT_EQ(SelectedId(), 0u);
    EXPECT_EQ(radar.GetPreviousTarget(), MakeID(2, 1));
    EXPECT_FLOAT_EQ(radar.m_targetGrace, 2.0f);

    // A 2 cannot be selected.
    g_simulatedtime -= 1000;
    EXPECT_EQ(radar.IsTargetValid(MakeID(2, 1)), 2);
    radar.SetTarget(MakeID(2, 1));
    EXPECT_EQ(SelectedId(), 0u);
    // Its own ship (local node, type high bit) and group members are always valid.
    TargetObject* own = Ship(2, {0, 0, 50}, kOwnNode);
    own->sighter = 0;
    own->type = 0x8000 | 5;
    EXPECT_EQ(radar.IsTargetValid(MakeID(kOwnNode, 2)), 1);
    Lua("function IsInMyGroup(node) return node == 2 end");
    EXPECT_EQ(radar.IsTargetValid(MakeID(2, 1)), 1);

    radar.SetGameClock(nullptr);
    g_fixedtimestep = savedStep;
}

TEST_F(RadarWorld, CommandsDoNothingWithoutAModelOrEngine)
{
    Add(1, 0, 0, {0, 0, 100});
    SetObjectEngine(nullptr);
    for (const char* c : {"RadarNext", "RadarPrev", "LocalRadarNext", "RadarNextFront", "RadarPrevFront",
                          "RadarNextNearestEnemy", "RadarPrevNearestPowerup"}) {
        Run(c);
        EXPECT_EQ(SelectedId(), 0u) << c;
    }
    SetObjectEngine(&engine);
}

TEST(RadarCommands, RegisteredInOrderWithNullArguments)
{
    RegisterRadarCommands();
    const char* names[] = {"radartoggle", "radarhide", "radarshow", "RadarNone", "RadarNextFront",
                           "RadarPrevFront", "RadarNextFrontEnemy", "RadarPrevFrontEnemy",
                           "RadarNextNearestEnemy", "RadarPrevNearestEnemy", "RadarNextNearestPowerup",
                           "RadarPrevNearestPowerup", "RadarNext", "RadarPrev", "LocalRadarNext",
                           "LocalRadarPrev"};
    // The global list is newest first.
    BaseEvent* e = GetFirstEvent();
    for (int i = 15; i >= 0; i--) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, names[i]);
        EXPECT_EQ(e->kind, kEventFunction);
        EXPECT_EQ(static_cast<CommandFunc*>(e)->arg, nullptr);
        e = e->next;
    }
}

TEST(RadarCommands, TypeCommandsSwitchTypesOneToTwentyThree)
{
    RegisterRadarCommands();
    CreateRadarTypeTable();
    auto run = [](const char* name, CommandWords words) { CommandProcessor::FindEvent(name)->Execute(1001, words); };
    auto shown = [] {
        std::string s;
        for (const RadarTypeEntry& e : g_radarTypeTable->entries) s += char('0' + e.shown);
        return s;
    };
    run("radartoggle", {"0", "24", "-1", "x"});
    EXPECT_EQ(shown(), std::string(24, '1'));
    run("radarhide", {"2", "6"});
    EXPECT_EQ(shown(), "110111011111111111111111");
    run("radartoggle", {"2", "23", "23", "1"});
    EXPECT_EQ(shown(), "101111011111111111111111");
    run("radarshow", {"6", "0"});
    EXPECT_EQ(shown(), "101111111111111111111111");
    run("radarhide", {});
    EXPECT_EQ(shown(), "101111111111111111111111");
    DestroyRadarTypeTable();
    run("radarhide", {"3"});  // no table: nothing
}
