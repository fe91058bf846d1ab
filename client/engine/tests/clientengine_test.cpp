// The client engine's event road in a real Lua state: every network event reaching its Lua
// global with its arguments, the object road into and out of the object engine (positions at
// and beyond the world bound, non-finite positions), the Lua log, the crash report's protected
// call, sending and local events, and Init with a start-up script of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "client/tests/luatablestest.h"
#include "client/engine/chatsend.h"
#include "client/engine/clientengine.h"
#include "client/engine/clientengine_lua.h"
#include "client/engine/oelua.h"
#include "client/loop/gameloop.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/inputmanager.h"
#include "items/inventoryitemmanager.h"
#include "zr/console/command.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/oeobject.h"
#include "oe/whxmobject.h"
#include "oe/eventbaseclient.h"
#include "oeobjects/ship.h"
#include "oeobjects/stdobject.h"
#include "tests/support/capturelog.h"
#include "radar/radarmodel.h"
#include "whxmnet/complaint.h"
#include "whxmnet/whxmclient.h"
#include "zr/encode/encodebuffer.h"

namespace {

// Every raised global appends "Name,arg,arg..." to the Lua table `calls`; an EventBuffer
// argument appears as "buf:<first 32-bit value read with table 0>".
const char kRecorder[] = R"LUA(
calls = {}
local function show(v)
  if type(v) == "userdata" then
    local ok, f = pcall(function() return v.GetUInt32 end)
    if not (ok and f) then return "OEObject" end
    return "buf:" .. string.format("%d", v:GetUInt32(0))
  elseif type(v) == "table" then
    return "table:" .. tostring(v.msg)
  elseif type(v) == "number" then
    return string.format("%.0f", v)
  end
  return tostring(v)
end
local function rec(name)
  return function(...)
    local t = { name }
    for i = 1, select("#", ...) do t[#t + 1] = show(select(i, ...)) end
    calls[#calls + 1] = table.concat(t, ",")
  end
end
for _, n in ipairs({ "ObjectAdd", "ObjectUpdate", "ObjectRemove", "UnknownObjectAdd",
    "UnknownObjectUpdate", "UnknownObjectRemove", "UserAdd", "UserRemove", "UserUpdate",
    "GameEvent", "ServerNotify", "onSendGameEvent", "ZoneTrigger", "OnTrigger",
    "LocalGameEvent", "GameLog", "ProcessEvent" }) do
  _G[n] = rec(n)
end
OManager.DefineEntity("object", "testrock", "StdObjectClass", "Generic", { Radius = "5" })
OManager.DefineEntity("object", "testship", "StdShipClass", "Ship", { Radius = "12" })
)LUA";

// A buffer with one 32-bit number, already rewound for reading. The recorder shows it as "buf:"
// and the number, and doing so moves the read position, so a test that hands the same buffer on
// must call BeginRead first.
std::unique_ptr<EventBuf> Value32(uint32_t v)
{
    auto b = std::make_unique<EventBuf>(16);
    b->BeginWrite();
    b->PutUInt32(v, enctbl::NONE);
    b->EndWrite();
    b->BeginRead();
    return b;
}

// A motion state stamped with the current time and rewound, ready to be passed straight to
// ObjectAdd or ObjectUpdate.
std::unique_ptr<EventBuf> State(float x, float y, float z)
{
    _object_position s;
    s.position = gvector(x, y, z);
    s.time = OENow();
    auto b = std::make_unique<EventBuf>(64);
    b->BeginWrite();
    WHXMObject::WriteMotion(*b, s);
    b->EndWrite();
    b->BeginRead();
    return b;
}

// Gives each test an engine with a Lua state and the recorder, but without Init. There is
// therefore no network client and no radar, and a test that needs the objects' event client sets
// it itself.
class ClientEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the flag clear, destroying the engine saves no key bindings into the folder the
        // tests run in.
        g_userConfigLoaded = 0;
        // Taken before the engine gets its Lua state, because from then on the global log is the
        // one that writes to the scripts.
        plainLog = GetGameLog();
        engine = std::make_unique<ClientEngine>();
        SetEventReceiver(engine.get());
        L = CreateClientLuaState();
        engine->SetLuaState(L);
        ASSERT_EQ(0, luaL_dostring(L, kRecorder)) << lua_tostring(L, -1);
        rock = GetObjectManager()->ObjectNameToType("testrock");
        ASSERT_NE(rock, kNoTypeId);
        // Whatever the set-up itself raised is dropped, so a test sees its own calls only.
        ClearCalls();
    }
    void TearDown() override
    {
        // The engine goes first, while the definitions still exist. A test may have destroyed it
        // already, and a second reset does nothing. Destroying the object manager keeps this
        // test's definitions out of the next one.
        engine.reset();
        SetEventReceiver(nullptr);
        DestroyObjectManager();
    }

    // Reads the recorded calls in order up to the first nil and leaves the stack balanced. The
    // global must be a table, and its entries strings.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        lua_getglobal(L, "calls");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    // Puts a new table in place of the old one. The recording functions look the global up at
    // every call, so they go on into the new table.
    void ClearCalls() { luaL_dostring(L, "calls = {}"); }

    std::unique_ptr<ClientEngine> engine;
    // Belongs to the engine and is not closed here; it must not be used once the engine is gone.
    lua_State* L = nullptr;
    GameLog* plainLog = nullptr;
    // The type id of "testrock", looked up anew for each test because the definitions are made
    // anew.
    uint32_t rock = 0;
};

using Strings = std::vector<std::string>;

TEST_F(ClientEngineTest, PublishesItsMembersWhileItLives)
{
    EXPECT_EQ(GetClientEngine(), engine.get());
    EXPECT_EQ(GetObjectEngine(), &engine->GetEngine());
    EXPECT_EQ(GetClientEventLoop(), &engine->GetLoop());
    EXPECT_EQ(GetClientGameClock(), &engine->GetClock());
    EXPECT_EQ(GetInputManager(), engine->GetInput());
    EXPECT_EQ(GetEventSender(), static_cast<EventBaseClient*>(engine.get()));
    EXPECT_EQ(g_luaState, L);
    // These two are made by Init, which has not run here.
    EXPECT_EQ(engine->GetNetClient(), nullptr);
    EXPECT_EQ(engine->GetRadar(), nullptr);
    // Destroying the engine must clear every published pointer and put the former log back, or
    // later code would reach a dead object through a global.
    engine.reset();
    EXPECT_EQ(GetClientEngine(), nullptr);
    EXPECT_EQ(GetObjectEngine(), nullptr);
    EXPECT_EQ(GetClientEventLoop(), nullptr);
    EXPECT_EQ(GetClientGameClock(), nullptr);
    EXPECT_EQ(GetInputManager(), nullptr);
    EXPECT_EQ(GetEventSender(), nullptr);
    EXPECT_EQ(GetEventReceiver(), nullptr);
    EXPECT_EQ(WHXMObject::GetEventClient(), nullptr);
    EXPECT_EQ(g_luaState, nullptr);
    EXPECT_EQ(GetGameLog(), plainLog);
}

TEST_F(ClientEngineTest, UserAndServerEventsReachTheirGlobals)
{
    // The calls go through the interface the network side uses, not through the engine's own type.
    EventIF* r = engine.get();
    // The values lie above the signed ranges of 16 and 32 bits: 0xfffffff0 must arrive as
    // 4294967280 and not as -16.
    r->UserAdd(0xfffe, 0xfffffff0u, Value32(77).get());
    r->UserUpdate(9, Value32(0xdeadbeef).get());
    r->ServerNotify(200, Value32(5).get());
    // A missing buffer becomes nil in Lua, so the function still gets its full number of
    // arguments.
    r->ServerNotify(3, nullptr);
    // Notify raises no global, which is why the expected list has no entry for it.
    r->Notify(1, 2, 3);
    EXPECT_EQ(Calls(), (Strings{"UserAdd,65534,4294967280,buf:77", "UserUpdate,9,buf:3735928559",
                                "ServerNotify,200,buf:5", "ServerNotify,3,nil"}));
}

TEST_F(ClientEngineTest, AMissingOrNonFunctionGlobalIsSkipped)
{
    luaL_dostring(L, "UserAdd = nil; UserUpdate = 5");
    // The stack level is compared afterwards because looking up a global pushes a value even when
    // it cannot be called; each skipped call has to pop it.
    int top = lua_gettop(L);
    engine->UserAdd(1, 2, Value32(3).get());
    engine->UserUpdate(1, Value32(3).get());
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ClientEngineTest, AnErrorInACallbackIsReportedAndTheEngineGoesOn)
{
    // The error must come out as text and leave nothing on the stack. The next event then shows
    // that the state is still usable.
    luaL_dostring(L, "function UserRemove() error('boom') end");
    testing::internal::CaptureStdout();
    engine->UserRemove(4);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("boom"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
    engine->UserAdd(4, 1, nullptr);
    EXPECT_EQ(Calls(), (Strings{"UserAdd,4,1,nil"}));
}

TEST_F(ClientEngineTest, ObjectArrivalUpdateAndRemoval)
{
    ObjectEngine& oe = engine->GetEngine();
    engine->ObjectAdd(3, 17, rock, State(10, 20, 30).get());
    Object* o = oe.GetObjectByID(MakeID(3, 17));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsValid());
    EXPECT_EQ(o->GetRefCount(), 1) << "the creator's reference is released";

    // The bound is inclusive: 1500000 in either direction is accepted, while 1500001 is refused.
    engine->ObjectUpdate(3, 17, State(1500000, -1500000, 0).get());  // the bound itself is fine
    EXPECT_TRUE(o->IsValid());
    engine->ObjectRemove(3, 17);
    EXPECT_EQ(oe.GetObjectByID(MakeID(3, 17)), nullptr);
    // The object is gone by now, so the same removal is reported through the Unknown function, and
    // the update after it likewise.
    engine->ObjectRemove(3, 17);
    engine->ObjectUpdate(3, 17, Value32(42).get());
    // No definition has type 0x7ffe, which is 32766. The script gets the state's buffer still
    // unread, as the recorded 43 shows, and can decode it by itself.
    engine->ObjectAdd(3, 18, 0x7ffe, Value32(43).get());
    EXPECT_EQ(Calls(), (Strings{"ObjectAdd,3,17," + std::to_string(rock), "ObjectUpdate,3,17",
                                "ObjectRemove,3,17", "UnknownObjectRemove,3,17",
                                "UnknownObjectUpdate,3,17,buf:42", "UnknownObjectAdd,3,18,32766,buf:43"}));
}

// A state beyond the bound or not finite: the bytes are printed, a new object stays out of
// the world, an object in the world leaves it, and the script hears of it either way.
TEST_F(ClientEngineTest, PositionsBeyondTheBoundOrNotFiniteStayOutOfTheWorld)
{
    // Each case spoils a single coordinate, so a check that left out an axis, a sign or the
    // not-a-number case would fail on its own row.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
    } cases[] = {{2000000, 0, 0}, {0, -1500001, 0}, {0, 0, nan}, {inf, 0, 0}, {0, -inf, 0}};
    // Reports made by earlier tests would otherwise count against the limit and could hold back
    // the ones expected here.
    ResetComplaints();
    ObjectEngine& oe = engine->GetEngine();
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        ClearCalls();
        auto bad = State(c.x, c.y, c.z);
        std::string bytes;
        char hex[4];
        // Builds the expected dump with two hex digits and a space for each byte. The last byte
        // keeps its space too, so the line ends in a space before the newline. Four characters
        // hold the digits, the space and the terminator.
        for (int i = 0; i < bad->GetLength(); ++i) {
            std::snprintf(hex, sizeof hex, "%02x ", bad->GetData()[i]);
            bytes += hex;
        }

        testing::internal::CaptureStdout();
        engine->ObjectAdd(5, id, rock, bad.get());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "tried to add object (5:" + std::to_string(id) +
                           ") type (testrock) with huge position:\nstate: " + bytes + "\n");
        EXPECT_EQ(oe.GetObjectByID(MakeID(5, id)), nullptr);

        // The update is tried on a second object that entered the world with a good position,
        // since the first never got in.
        engine->ObjectAdd(5, id + 1, rock, State(1, 2, 3).get());
        Object* o = oe.GetObjectByID(MakeID(5, id + 1));
        ASSERT_NE(o, nullptr);
        // The add has read the buffer to its end or part of the way, so it is rewound before the
        // update reads the same bytes.
        bad->BeginRead();
        testing::internal::CaptureStdout();
        engine->ObjectUpdate(5, id + 1, bad.get());
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "tried to update object (5:" + std::to_string(id + 1) +
                           ") type (testrock) with huge position:\nstate: " + bytes + "\n");
        EXPECT_EQ(oe.GetObjectByID(MakeID(5, id + 1)), nullptr) << "taken out of the world";
        const std::string t = std::to_string(rock);
        // The refused object still raises ObjectAdd, and the update that takes the second one out
        // raises ObjectUpdate and no ObjectRemove.
        EXPECT_EQ(Calls(), (Strings{"ObjectAdd,5," + std::to_string(id) + "," + t,
                                    "ObjectAdd,5," + std::to_string(id + 1) + "," + t,
                                    "ObjectUpdate,5," + std::to_string(id + 1)}));
        // Each case uses two ids, 1 and 2 for the first, 3 and 4 for the second, so no case meets
        // an object of another.
        id += 2;
    }
}

namespace {
// The complaint limit takes its clock as a plain function without arguments, so the time the test
// sets has to live outside the test body.
uint64_t s_complaintNow = 0;
uint64_t ComplaintNow() { return s_complaintNow; }
}  // namespace

// A server sending such states without end fills no log: a few reports a second, then the count.
TEST_F(ClientEngineTest, AFloodOfHugePositionsIsHeldToTheComplaintsLimit)
{
    ResetComplaints();
    // The clock stands still during the loop, so all 100 adds fall within one second however long
    // they take.
    s_complaintNow = 90000;
    SetComplaintClock(ComplaintNow);
    testing::internal::CaptureStdout();
    for (uint16_t id = 1; id <= 100; ++id) engine->ObjectAdd(6, id, rock, State(3e6f, 0, 0).get());
    std::string out = testing::internal::GetCapturedStdout();
    size_t reports = 0;
    // Continuing one character after each hit counts every report in the output.
    for (size_t at = out.find("tried to add"); at != std::string::npos; at = out.find("tried to add", at + 1)) ++reports;
    EXPECT_EQ(reports, size_t(kComplaintsPerSecond));
    // One second later the limit opens again, and the next report is preceded by the number held
    // back, which is 100 less the ones already printed.
    s_complaintNow += 1000;
    testing::internal::CaptureStdout();
    engine->ObjectAdd(6, 200, rock, State(3e6f, 0, 0).get());
    out = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the very start, so the count has to come before the
    // report and not merely somewhere in the output.
    EXPECT_EQ(out.rfind("(" + std::to_string(100 - kComplaintsPerSecond) +
                            " more states with huge positions held back before)\ntried to add object (6:200)",
                        0),
              0u)
        << out;
    // The test's clock is taken out again, or later reports would be measured against a time that
    // stands still.
    SetComplaintClock(nullptr);
    ResetComplaints();
}

// A small ship's state: motion at rest, the status byte with the hull level, the colour, no
// attachment, the shield byte.
std::unique_ptr<EventBuf> ShipState(float x, uint32_t hullLevel, uint8_t shieldByte, uint8_t color)
{
    auto b = std::make_unique<EventBuf>(64);
    b->BeginWrite();
    // The fields carry no tags, so their order, tables and bit widths must agree with what the
    // ship reads; a difference in one field shifts everything behind it.
    b->PutUInt32(static_cast<uint32_t>(OENow()), enctbl::TIMER);
    b->PutVector3f(gvector(x, 0, 0), enctbl::POSITION_E);
    b->PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, gvector());
    b->PutUnitQuatQ4f(enctbl::ORIENTATION, 7, quaternion());
    b->PutVectorQ3f(enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8, gvector());
    // The hull level sits above the two lowest bits, which stay 0 here: level 16 gives the byte
    // 64, and level 31 gives 124.
    b->PutUInt8(static_cast<uint8_t>(hullLevel << 2), enctbl::SHIPFLAGS);
    b->PutUInt8(color, enctbl::NONE);
    b->PutBool(false);
    b->PutUInt8(shieldByte, enctbl::NONE);
    b->EndWrite();
    b->BeginRead();
    return b;
}

TEST_F(ClientEngineTest, AShipOfAnotherNodeReportsItsHullAndShield)
{
    ASSERT_EQ(0, luaL_dostring(L, "OManager.DefineEntity('object', 'shieldship', 'StdShipClass', 'Ship', "
                                  "{ HitPoints = '30', ShieldMaxStrength = '200' })"));
    const uint32_t type = GetObjectManager()->ObjectNameToType("shieldship");
    WHXMObject::SetEventClient(engine.get());  // as the engine's start-up does
    ClearCalls();
    engine->ObjectAdd(6, 40, type, ShipState(10, 16, 128, 3).get());
    // Level 16 of 30 points is 15: 50 %; the shield byte 128 of a maximum of 200 is 100.
    EXPECT_EQ(Calls(), (Strings{"LocalGameEvent,9,6,40,50,100", "ObjectAdd,6,40," + std::to_string(type)}))
        << "the hull event comes with the state";
    // The cast is unchecked and relies on the definition's class, StdShipClass, building a
    // StdShip.
    auto* ship = static_cast<StdShip*>(engine->GetEngine().GetObjectByID(MakeID(6, 40)));
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->colorIndex, 3);
    EXPECT_EQ(ship->damage.hull, 15u);

    // Hull and hit events reach the scripts as four values, the hit's fourth 0.
    ClearCalls();
    const localevent::Values hit{{6, 40, 1, 0}};
    engine->LocalGameEvent(10, &hit);
    EXPECT_EQ(Calls(), (Strings{"LocalGameEvent,10,6,40,1,0"}));

    // An update with a number that is not finite is ignored: the ship stays where it was.
    ClearCalls();
    std::string log;
    {
        // The engine's own log would pass the line to the scripts, so a capturing log stands in
        // while the update runs, and the former log returns before the capture leaves scope.
        CaptureLog capture;
        GameLog* previous = SetGameLog(&capture);
        // The hull level and shield byte differ from those of the first state. If only the
        // position were ignored, the hull would no longer be 15 afterwards.
        engine->ObjectUpdate(6, 40, ShipState(std::numeric_limits<float>::quiet_NaN(), 31, 255, 3).get());
        SetGameLog(previous);
        log = capture.text;
    }
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    // A rock with such a position is taken out of the world, but a ship stays: the same object
    // must still be found under its id.
    ASSERT_EQ(engine->GetEngine().GetObjectByID(MakeID(6, 40)), ship);
    EXPECT_EQ(ship->position.x, 10.0f);
    EXPECT_EQ(ship->damage.hull, 15u);
    // The event client is static and outlasts the test, so it is cleared before the engine it
    // points to is destroyed.
    WHXMObject::SetEventClient(nullptr);
}

TEST_F(ClientEngineTest, RemovingAUserRemovesEveryObjectOfItsNode)
{
    ObjectEngine& oe = engine->GetEngine();
    engine->ObjectAdd(7, 1, rock, State(0, 0, 0).get());
    engine->ObjectAdd(7, 2, rock, State(0, 0, 0).get());
    engine->ObjectAdd(8, 1, rock, State(0, 0, 0).get());
    ClearCalls();
    // The objects of node 7 go without an ObjectRemove for each; the script hears a single
    // UserRemove. The object of node 8 shows that the removal looks at the node and not at the
    // object number, since both nodes have an object 1.
    engine->UserRemove(7);
    EXPECT_EQ(oe.GetObjectByID(MakeID(7, 1)), nullptr);
    EXPECT_EQ(oe.GetObjectByID(MakeID(7, 2)), nullptr);
    EXPECT_NE(oe.GetObjectByID(MakeID(8, 1)), nullptr);
    EXPECT_EQ(Calls(), (Strings{"UserRemove,7"}));
}

TEST_F(ClientEngineTest, TimeSyncMovesTheClock)
{
    // The expected time is the server's 100000 plus half of the 20 passed with it, that is 100010.
    // The tolerance of 50 ms covers the time that passes before the clock is read.
    engine->TimeSync(100000, 20);  // far off: a jump to the server's time
    EXPECT_NEAR(engine->GetClock().GetTime(), 100010, 50);
}

// Before the login only chat events (first code 2) pass, with the read position after it.
TEST_F(ClientEngineTest, GameEventsBeforeTheLoginMustBeChat)
{
    auto event = [](uint8_t code) {
        auto b = std::make_unique<EventBuf>(16);
        b->BeginWrite();
        b->PutUInt8(code, enctbl::GETYPE);  // as every writer of game events codes the type
        b->PutUInt32(1234, enctbl::NONE);
        b->EndWrite();
        b->BeginRead();
        return b;
    };
    // Node id 0 is the state before the login, and it is what makes the engine look at the event's
    // type.
    ASSERT_EQ(engine->GetEngine().GetNodeID(), 0);
    // (Types whose codes differ between the event-type table and the record table: read with
    // the wrong one, 2 is taken for another type and 3 for 2.)
    engine->GameEvent(event(3).get(), 9, 0);
    engine->GameEvent(event(5).get(), 9, 0);
    engine->GameEvent(event(2).get(), 9, 0);
    // With a node id set, type 5 passes as well.
    engine->GetEngine().SetNodeID(12);
    auto logged = event(5);
    // After the login the engine hands the buffer on at the position it was given. The type is
    // therefore read off here, so that the recorder meets 1234 next, as it does for the chat
    // event.
    logged->GetUInt8(enctbl::GETYPE);
    engine->GameEvent(logged.get(), 0xC0000000u, 0);
    EXPECT_EQ(Calls(), (Strings{"GameEvent,buf:1234,9,0", "GameEvent,buf:1234,3221225472,0"}));
}

TEST_F(ClientEngineTest, SendingWithoutANetworkClient)
{
    engine->GetEngine().SetNodeID(12);
    auto chat = Value32(99);
    // Target 12 equals the own node id, so the event goes straight to GameEvent and
    // onSendGameEvent is not raised.
    engine->SendGameEvent(chat.get(), 12);  // own node: local only
    // The recorder has read the value, so the buffer is rewound before it is sent again.
    chat->BeginRead();
    // Both functions record 99 from one send, so the buffer has to be rewound between the two
    // calls; otherwise GameEvent would start reading behind the value.
    engine->SendGameEvent(chat.get(), 0xC0000000u);  // broadcast: not connected, then local
    chat->BeginRead();
    engine->SendGameEvent(chat.get(), 0x80000005u);  // to someone else: not connected only
    EXPECT_EQ(Calls(), (Strings{"GameEvent,buf:99,12,0", "onSendGameEvent,buf:99,3221225472,0",
                                "GameEvent,buf:99,3221225472,0", "onSendGameEvent,buf:99,2147483653,0"}));
}

TEST_F(ClientEngineTest, LocalGameEvents)
{
    engine->ObjectAdd(1, 1, rock, State(0, 0, 0).get());
    Object* o = engine->GetEngine().GetObjectByID(MakeID(1, 1));
    ASSERT_NE(o, nullptr);
    ClearCalls();
    // The second object is null and reaches the script as nil.
    localevent::ZoneTrigger zone{o, nullptr};
    engine->LocalGameEvent(5, &zone);
    // One reference is the world's and the other belongs to the userdata made for the event, which
    // keeps the object alive for as long as a script holds it.
    EXPECT_EQ(o->GetRefCount(), 2) << "the userdata holds a reference";
    engine->LocalGameEvent(6, &zone);
    // The number has all 32 bits set and must arrive as 4294967295, not as -1.
    localevent::Trigger trig{"door", 0xffffffffu};
    engine->LocalGameEvent(8, &trig);
    localevent::Text text{"hello"};
    engine->LocalGameEvent(11, &text);
    localevent::Values vals{{1, 2, 3, 0x80000000u}};
    engine->LocalGameEvent(9, &vals);
    engine->LocalGameEvent(12, &vals);
    // A power-up touch and a time-out (the id, then zeros).
    localevent::Values touch{{7, 3, 0x00020005u, 0}};
    engine->LocalGameEvent(2, &touch);
    localevent::Values timeout{{0x00010009u, 0, 0, 0}};
    engine->LocalGameEvent(3, &timeout);
    // Events 1, 4 and 13 raise nothing, so the expected list has no entry for them.
    engine->LocalGameEvent(1, &vals);
    engine->LocalGameEvent(4, &vals);
    engine->LocalGameEvent(13, &vals);
    // The chunk leaves its function on the stack, and luaL_ref pops it into the registry. Event 7
    // calls it by that reference, and the counter shows that it ran exactly once.
    luaL_dostring(L, "ranRef = 0; return function() ranRef = ranRef + 1 end");
    localevent::RegistryCall call{luaL_ref(L, LUA_REGISTRYINDEX)};
    engine->LocalGameEvent(7, &call);
    lua_getglobal(L, "ranRef");
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    lua_pop(L, 1);
    EXPECT_EQ(Calls(), (Strings{"ZoneTrigger,EnterZone,OEObject,nil", "ZoneTrigger,LeaveZone,OEObject,nil",
                                "OnTrigger,door,4294967295", "LocalGameEvent,11,hello",
                                "LocalGameEvent,9,1,2,3,2147483648", "LocalGameEvent,12,1,2,3,2147483648",
                                "LocalGameEvent,2,7,3,131077,0", "LocalGameEvent,3,65545,0,0,0"}));
    // The userdata of the zone events are garbage by now. A full collection runs their finalizers,
    // which leaves the world's reference alone.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(o->GetRefCount(), 1) << "collected userdata release their reference";
}

TEST_F(ClientEngineTest, LuaLogReplacesTheGlobalLogWhileTheStateExists)
{
    luaL_dostring(L, "function show(v) return v end");
    GameLog* log = GetGameLog();
    EXPECT_NE(log, plainLog);
    EXPECT_NE(dynamic_cast<LuaLog*>(log), nullptr);
    testing::internal::CaptureStdout();
    LogPrintf("hello %d", 5);
    // While GameLog exists, a line goes to the scripts only. It arrives twice there, as plain text
    // for GameLog and inside a table for ProcessEvent.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Calls(), (Strings{"GameLog,hello 5", "ProcessEvent,CHAT_MSG_PRINT,table:hello 5"}));
    // The former log must be back once the engine is gone, or the next line would be written
    // through a destroyed Lua state.
    engine.reset();
    EXPECT_EQ(GetGameLog(), plainLog);
}

TEST_F(ClientEngineTest, LuaLogWritesToThePreviousLogUntilTheScriptsDefineGameLog)
{
    // Before the start-up script defines GameLog, a line (a damaged file met while loading,
    // say) must reach the previous log, that is errors.log.
    luaL_dostring(L, "GameLog = nil");
    testing::internal::CaptureStdout();
    LogPrintf("early %d\n", 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("early 1\n"), std::string::npos);
    luaL_dostring(L, "GameLog = function(t) calls[#calls + 1] = 'late ' .. t end");
    ClearCalls();
    testing::internal::CaptureStdout();
    LogPrintf("late %d", 2);
    // As soon as the function exists the former log gets nothing more, without any switch on the
    // engine's side.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The first "late " comes from the Lua function and the second is part of the line itself.
    // Only the first entry is compared, because ProcessEvent is recorded after it.
    EXPECT_EQ(Calls().front(), "late late 2");
}

// The crash report's call into Lua is protected: a failing function neither ends the process
// nor leaves anything on the stack.
TEST_F(ClientEngineTest, ReportErrorCallsTheCrashReportProtected)
{
    luaL_dostring(L, "posted = {}; function SendLuaCrashpost(t) posted[#posted + 1] = t end");
    SetGameLog(plainLog);  // the text goes to standard output through the plain log
    testing::internal::CaptureStdout();
    engine->ReportError("first failure");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("first failure\n"), std::string::npos);
    luaL_dostring(L, "return posted[1]");
    EXPECT_STREQ(lua_tostring(L, -1), "first failure");
    lua_settop(L, 0);

    // The report's own function fails here. The call must swallow the error and still have printed
    // the text that was to be reported.
    luaL_dostring(L, "function SendLuaCrashpost(t) error('crash report broken: ' .. t) end");
    testing::internal::CaptureStdout();
    engine->ReportError("second");
    EXPECT_EQ(lua_gettop(L), 0);
    // A global of the wrong type must be handled like a failing function, with the text printed
    // and the stack left empty.
    luaL_dostring(L, "SendLuaCrashpost = 'not a function'");
    engine->ReportError("third");
    EXPECT_EQ(lua_gettop(L), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("second\n"), std::string::npos);
    EXPECT_NE(out.find("third\n"), std::string::npos);
    // An ordinary event afterwards shows that the Lua state survived both failures.
    engine->UserAdd(1, 1, nullptr);
    EXPECT_EQ(Calls(), (Strings{"UserAdd,1,1,nil"}));
}

TEST_F(ClientEngineTest, ScriptFunctionsOfTheEngine)
{
    // The calls depend on their order. "laser_mk1" is new and has a Type, so it gets id 1; the
    // later call without a Type succeeds only because the name is known by then, and returns the
    // same id. A call with one argument returns no value at all, which is why it is counted with
    // select.
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        Game.SetPlayerCharId(123456789)
        id = OManager.AddAddonDef("laser_mk1", { Type = "0", Damage = "12", Range = "800" })
        none = OManager.AddAddonDef("", {})
        untyped = OManager.AddAddonDef("laser_mk2", { Damage = "1" })
        again = OManager.AddAddonDef("laser_mk1", { Damage = "12" })
        dmg = OManager.GetAddonParameter("laser_mk1", "Damage")
        miss = OManager.GetAddonParameter("laser_mk1", "Speed")
        count = select("#", OManager.AddAddonDef("x"))
    )LUA")) << lua_tostring(L, -1);
    EXPECT_EQ(g_playerCharId, 123456789u);
    lua_getglobal(L, "id");
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    lua_getglobal(L, "none");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_getglobal(L, "untyped");
    EXPECT_TRUE(lua_isnil(L, -1)) << "a new definition without a Type is refused";
    lua_getglobal(L, "again");
    EXPECT_EQ(lua_tonumber(L, -1), 1) << "a repeated name is always accepted";
    lua_getglobal(L, "dmg");
    EXPECT_STREQ(lua_tostring(L, -1), "12");
    lua_getglobal(L, "miss");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_getglobal(L, "count");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_settop(L, 0);
    EXPECT_STREQ(GetObjectManager()->TypeToObjectName(rock), "testrock");
}

// OE.CreateObject makes an object of a definition outside the world, held by its handle
// alone; OE.AddToWorld and the handle's AddToWorld add it once.
TEST_F(ClientEngineTest, ScriptsCreateObjectsAndAddThemToTheWorld)
{
    // The counts are taken first and compared later, so objects that exist already do not matter.
    const size_t live = LiveObjectsByType().size();
    const size_t inWorld = engine->GetEngine().LocalObjects().Size();
    // Both calls return no value rather than nil: one names an unknown definition, the other lacks
    // the state table.
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        unknown = select("#", OE.CreateObject("nosuchrock", {}))
        short = select("#", OE.CreateObject("testrock"))
    )LUA")) << lua_tostring(L, -1);
    lua_getglobal(L, "unknown");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_getglobal(L, "short");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_settop(L, 0);
    EXPECT_EQ(LiveObjectsByType().size(), live);  // not even the prototype was built

    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        rock = OE.CreateObject("testrock", { position = gvector(1, 2, 3) })
        kind = tostring(rock):match("^OEObject") and "OEObject" or tostring(rock)
        held = rock:IsNotNULL()
    )LUA")) << lua_tostring(L, -1);
    lua_getglobal(L, "kind");
    EXPECT_STREQ(lua_tostring(L, -1), "OEObject");
    lua_getglobal(L, "held");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getglobal(L, "rock");
    // The pointer is borrowed without a reference of its own. It stays valid because the Lua
    // global holds the handle, and later because the world holds the object.
    Object* obj = ToOEObject(L, -1);
    lua_settop(L, 0);
    ASSERT_NE(obj, nullptr);
    // The mask leaves just the type id for the comparison, as the field can carry other bits.
    EXPECT_EQ(obj->type & kTypeIdMask, rock);
    EXPECT_EQ(obj->position, gvector(1, 2, 3));
    EXPECT_EQ(obj->nodeid, engine->GetEngine().GetNodeID());
    // No id was given, so the engine chose one; an object has its identity before it enters the
    // world.
    EXPECT_NE(obj->objectid, 0);
    EXPECT_EQ(obj->GetRefCount(), 1);  // the handle's only
    EXPECT_FALSE(obj->IsValid());
    EXPECT_EQ(engine->GetEngine().LocalObjects().Size(), inWorld);

    // A missing flag returns nothing, while a flag or handle of the wrong type raises an error.
    // Adding an object that is already in the world returns true again, and the world's count
    // below rises by one only.
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        wrongcount = select("#", OE.AddToWorld(rock))
        notbool = pcall(OE.AddToWorld, rock, 1)
        nothandle = pcall(OE.AddToWorld, {}, false)
        added = OE.AddToWorld(rock, false)
        again = OE.AddToWorld(rock, false)
        method = rock:AddToWorld()
    )LUA")) << lua_tostring(L, -1);
    for (const char* name : {"wrongcount"}) {
        lua_getglobal(L, name);
        EXPECT_EQ(lua_tonumber(L, -1), 0) << name;
    }
    for (const char* name : {"notbool", "nothandle"}) {
        lua_getglobal(L, name);
        EXPECT_FALSE(lua_toboolean(L, -1)) << name;
    }
    for (const char* name : {"added", "again", "method"}) {
        // lua_toboolean is true for any value but nil and false, so the type is checked as well.
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1)) << name;
    }
    lua_settop(L, 0);
    EXPECT_TRUE(obj->IsValid());
    EXPECT_FALSE(obj->networked);
    EXPECT_EQ(engine->GetEngine().LocalObjects().Size(), inWorld + 1);
    EXPECT_EQ(engine->GetEngine().GetObjectByID(obj->GetID()), obj);

    // The handle's AddToWorld: networked by default; a given flag must be a boolean.
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        second = OE.CreateObject("testrock", {})
        badflag = pcall(second.AddToWorld, second, "yes")
        second:AddToWorld()
        empty = OEObject()
        emptyheld = empty:IsNotNULL()
        emptyadd = select("#", empty:AddToWorld(false))
        emptyoe = select("#", OE.AddToWorld(empty, false))
    )LUA")) << lua_tostring(L, -1);
    lua_getglobal(L, "badflag");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getglobal(L, "emptyheld");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getglobal(L, "emptyadd");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_getglobal(L, "emptyoe");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_getglobal(L, "second");
    Object* second = ToOEObject(L, -1);
    lua_settop(L, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetID(), obj->GetID());
    EXPECT_TRUE(second->IsValid());
    // The call before it, with the wrong flag, raised its error and left the object outside, so
    // this value comes from the call without a flag.
    EXPECT_TRUE(second->networked);

    // A parent in the state table: the new object is attached to it; a parent that is not an
    // OEObject raises the argument error.
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        child = OE.CreateObject("testrock", { position = gvector(0, 5, 0), parent = rock })
        badparent = pcall(OE.CreateObject, "testrock", { parent = 5 })
    )LUA")) << lua_tostring(L, -1);
    lua_getglobal(L, "badparent");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getglobal(L, "child");
    Object* child = ToOEObject(L, -1);
    lua_settop(L, 0);
    ASSERT_NE(child, nullptr);
    // With a parent given, the position of the state table counts as the offset from that parent.
    EXPECT_EQ(child->parent, obj);
    EXPECT_EQ(child->attachOffset, gvector(0, 5, 0));

    // A foreign node: the id is that node's.
    ASSERT_EQ(0, luaL_dostring(L, "remote = OE.CreateObject('testrock', {}, 7, 40)")) << lua_tostring(L, -1);
    lua_getglobal(L, "remote");
    Object* remote = ToOEObject(L, -1);
    lua_settop(L, 0);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->nodeid, 7);

    // Release: the handle lets go (twice is harmless); the world keeps its own reference.
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        rock:Release()
        rock:Release()
        released = rock:IsNotNULL()
    )LUA")) << lua_tostring(L, -1);
    lua_getglobal(L, "released");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_settop(L, 0);
    // The handle has let go, so the world's reference is what keeps the pointer usable here.
    EXPECT_TRUE(obj->IsValid());
    EXPECT_EQ(engine->GetEngine().GetObjectByID(obj->GetID()), obj);
    // Every handle is dropped and collected while the engine still lives, so the objects are
    // released before the tear-down.
    luaL_dostring(L, "rock, second, child, remote, empty = nil collectgarbage()");
}

// Init in a folder of its own: the object tables and the main script from plain files, the
// key bindings from the master file, the loaded flag, and the save at the end.
TEST(ClientEngineInit, RunsTheStartupScriptsAndLoadsTheBindings)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("ce_init_" + std::to_string(getpid()));
    fs::create_directories(dir / "lua/datagen");
    fs::create_directories(dir / "kr");
    fs::create_directories(dir / "dat");
    // The first definition has to be there because Init builds its prototype, which is checked
    // below; the second shows that an ordinary definition arrives too.
    std::ofstream(dir / "lua/datagen/makeobjtable_direct.lua")
        << "OManager.DefineEntity('object', 'ship_frigate_damage_03', 'StdObjectClass', 'Generic', {})\n"
           "OManager.DefineEntity('object', 'initrock', 'StdObjectClass', 'Generic', {})\n";
    // A counter instead of a flag, so a start-up script that ran twice would show as 2.
    std::ofstream(dir / "kr/kr.lua") << "mainran = (mainran or 0) + 1\n";
    std::ofstream(dir / "dat/whxm.cfg.master") << "# defaults\nbind ESCAPE Quit\nbind w +Thrust\n";
    fs::path old = fs::current_path();
    fs::current_path(dir);
    {
        CommandProcessor processor;
        // Set before Init, since a line of the master file becomes a binding only if its command
        // is known, and kept until the engine has saved the bindings.
        g_commandProcessor = &processor;
        g_userConfigLoaded = 0;
        auto engine = std::make_unique<ClientEngine>();
        EXPECT_EQ(engine->GetLuaState(), nullptr);
        ASSERT_EQ(engine->Init(0), 1);
        EXPECT_NE(engine->GetLuaState(), nullptr) << "Init makes the state when nobody did";
        EXPECT_NE(engine->GetNetClient(), nullptr);
        EXPECT_EQ(GetNetworkClient(), engine->GetNetClient());
        EXPECT_EQ(engine->GetEngine().GetPeer(), static_cast<NetworkIF*>(engine->GetNetClient()));
        EXPECT_EQ(engine->GetEngine().GetStepMs(), 64);
        EXPECT_EQ(WHXMObject::GetEventClient(), static_cast<EventBaseClient*>(engine.get()));
        EXPECT_EQ(GetRadarModel(), engine->GetRadar());
        EXPECT_NE(GetObjectManager()->FindObjectDef("initrock"), nullptr);
        EXPECT_NE(GetObjectManager()->FindObjectDef("ship_frigate_damage_03")->prototype, nullptr);
        lua_getglobal(engine->GetLuaState(), "mainran");
        EXPECT_EQ(lua_tonumber(engine->GetLuaState(), -1), 1);
        lua_pop(engine->GetLuaState(), 1);
        EXPECT_EQ(g_userConfigLoaded & 1, 1);
        // Escape from the master file, then the gamepad keys' defaults whose commands exist;
        // +Thrust is no command: its line is kept aside and written back after the bindings.
        EXPECT_EQ(engine->GetInput()->Binds().size(), 9u);
        EXPECT_EQ(GetInventoryItemManager()->ItemNameToType("generalitem"), 0x95988F8Fu);
        EXPECT_EQ(GetInventoryItemManager()->KindOf("storage"), 4);
        EXPECT_EQ(GetInventoryItemManager()->KindOf("generalitem"), 0);
        EXPECT_LT(engine->GetClock().GetTime(), 1000);
        // Destroying the engine writes whxm.cfg into the working folder, so it has to happen
        // before the folder is changed back.
        engine.reset();
        EXPECT_EQ(GetRadarModel(), nullptr);
        EXPECT_EQ(GetNetworkClient(), nullptr);
        g_commandProcessor = nullptr;
    }
    std::ifstream saved(dir / "whxm.cfg");
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // The whole file is compared, so order and spelling count. ESCAPE comes back as the key's own
    // name, Escape, and the line that was kept aside comes last with its key in quotes.
    EXPECT_EQ(text, "bind Escape Quit\n"
                    "bind DPadUp +StrafeUp\nbind DPadDown +StrafeDown\nbind ThumbLeft +Turbo\n"
                    "bind ThumbRight +Brakes\nbind L1 +Shoot2\nbind R1 +Shoot1\n"
                    "bind JoyButtonA FlyModeToggle\nbind JoyButtonB Activate\n"
                    "bind \"w\" +Thrust\n");
    fs::current_path(old);
    DestroyObjectManager();
    DestroyInventoryItemManager();
    fs::remove_all(dir);
}

// Init gives up with 0 when a progress tick asks to stop, and when a preload finds the
// window gone (here: no supervisor at all).
TEST(ClientEngineInit, AbandonedSteps)
{
    // Lets the given number of ticks pass and answers 0 from then on. With 0 the very first tick
    // asks to stop; with 3 the fourth does.
    struct StopAfter : ProgressTickerBase {
        int left;
        explicit StopAfter(int n) : left(n) {}
        int Tick(const char*, int) override { return left-- > 0 ? 1 : 0; }
        void SetTotal(int) override {}
    };
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("ce_stop_" + std::to_string(getpid()));
    fs::create_directories(dir / "kr");
    fs::create_directories(dir / "lua/datagen");
    std::ofstream(dir / "kr/kr.lua") << "mainran = true\n";
    std::ofstream(dir / "lua/datagen/makeobjtable_direct.lua") << "-- nothing\n";
    fs::path old = fs::current_path();
    fs::current_path(dir);
    struct Case {
        int preload;
        int ticksBeforeStop;  // -1: no ticker
        bool mainRuns;
        // The rows trace where the ticks fall. With two allowed, the third stops Init before the
        // main script; with three, the script has run and the fourth tick stops it; with four,
        // Init completes. The first row has no ticker and ends at the preload.
        int result;
    } cases[] = {{1, -1, false, 0}, {0, 0, false, 0}, {0, 1, false, 0}, {0, 2, false, 0}, {0, 3, true, 0}, {0, 4, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preload " << c.preload << ", ticks " << c.ticksBeforeStop);
        StopAfter ticker(c.ticksBeforeStop);
        // The last argument -1 means that no ticker is registered, so nothing but the preload can
        // stop that case.
        if (c.ticksBeforeStop >= 0) SetProgressTicker(&ticker);
        g_userConfigLoaded = 0;
        auto engine = std::make_unique<ClientEngine>();
        EXPECT_EQ(engine->Init(c.preload), c.result);
        // The Lua state must exist even after an abandoned Init, since it is read in every case.
        lua_getglobal(engine->GetLuaState(), "mainran");
        EXPECT_EQ(lua_toboolean(engine->GetLuaState(), -1) != 0, c.mainRuns);
        lua_pop(engine->GetLuaState(), 1);
        // The result is 0 or 1 and so equals the flag's lowest bit: the bindings count as loaded
        // only when Init went all the way.
        EXPECT_EQ(g_userConfigLoaded & 1, c.result) << "no bindings, no save at the end";
        engine.reset();
        // The ticker lives in this turn of the loop, so the global pointer to it is cleared before
        // it goes.
        SetProgressTicker(nullptr);
        EXPECT_EQ(fs::exists(dir / "whxm.cfg"), c.result == 1);
        // The saved file is deleted so that the next case starts without one. Deleting a file that
        // does not exist is no error.
        fs::remove(dir / "whxm.cfg");
    }
    fs::current_path(old);
    DestroyObjectManager();
    fs::remove_all(dir);
}

}  // namespace

// A chat line to the own node goes from zrnet.SendChat through the engine's sender straight to
// the script's GameEvent, without a server.
TEST_F(ClientEngineTest, AChatToTheOwnNodeReachesGameEventLocally)
{
    engine->GetEngine().SetNodeID(12);
    // After a reset the next message is sent without a flood check, so chat sent by earlier tests
    // cannot hold this one back.
    ResetChatSendTimers();
    // The Lua function reads the fields in the order the sender writes them: type, channel, text
    // and second text. The second text is there because channel 1 was given one.
    ASSERT_EQ(0, luaL_dostring(L, "GameEvent = function(buf, src, z)\n"
                                  "  buf:BeginRead()\n"
                                  "  calls[#calls + 1] = string.format('%d,%d,%s,%s,%d', buf:GetUInt8(2),\n"
                                  "    buf:GetUInt8(17), buf:GetString(5), buf:GetString(5), src)\n"
                                  "end\n"
                                  "zrnet.SendChat('to myself', 12, 1, 'and more')"))
        << lua_tostring(L, -1);
    // Type 2, channel 1, both texts and the own node 12 as the source.
    EXPECT_EQ(Calls(), (Strings{"2,1,to myself,and more,12"}));
    ResetChatSendTimers();
}

// zrnet.SendGameEvent hands the script's buffer to the engine's sender: the target defaults to
// 0x80000000 and its integer part is taken modulo 2^32, an extra argument must be a whole number. Without a
// connection the sender passes the event to onSendGameEvent (buffer, target, 0). A mission
// chat line goes out on channel 10 with its index.
TEST_F(ClientEngineTest, ZrnetSendGameEventTargetsAndExtras)
{
    engine->GetEngine().SetNodeID(12);  // target 0 is then someone else
    // One buffer serves all cases without being rewound between them, so each expected buf:77 also
    // checks that sending starts reading at the beginning.
    ASSERT_EQ(0, luaL_dostring(L, "ev = EventBuffer() ev:BeginWrite() ev:PutUInt32(77, 0) ev:EndWrite() ev:BeginRead()"))
        << lua_tostring(L, -1);
    struct Case {
        const char* args;
        const char* answer;  // the recorded call, or the error's text
    };
    // Traced for the less obvious rows: -2.5 is cut to -2, and 4294967296 - 2 is 4294967294.
    // -4294967296 * 3 + 9.75 is cut to -12884901878, which is 10 above three times -4294967296, so
    // the target is 10. A target that is not a number becomes 0, but an extra argument that is
    // infinite is refused.
    const Case cases[] = {
        {"ev", "onSendGameEvent,buf:77,2147483648,0"},
        {"ev, nil", "onSendGameEvent,buf:77,2147483648,0"},
        {"ev, 0x80000005", "onSendGameEvent,buf:77,2147483653,0"},
        {"ev, -1", "onSendGameEvent,buf:77,4294967295,0"},
        {"ev, 4294967296 + 5", "onSendGameEvent,buf:77,5,0"},
        {"ev, -2.5", "onSendGameEvent,buf:77,4294967294,0"},  // truncated toward zero first
        {"ev, -4294967296 * 3 + 9.75", "onSendGameEvent,buf:77,10,0"},
        {"ev, 7.9, 3", "onSendGameEvent,buf:77,7,0"},
        {"ev, 7, -2", "onSendGameEvent,buf:77,7,0"},
        {"ev, 7, nil", "onSendGameEvent,buf:77,7,0"},
        {"ev, '13'", "onSendGameEvent,buf:77,13,0"},
        {"ev, 12", "GameEvent,buf:77,12,0"},  // the own node: delivered here only
        {"ev, 0/0", "onSendGameEvent,buf:77,0,0"},
        {"ev, 7, 1.5", "bad argument #3 to 'SendGameEvent' (integer expected)"},
        {"ev, 7, 1/0", "bad argument #3 to 'SendGameEvent' (integer expected)"},
        {"ev, 7, 'x'", "bad argument #3 to 'SendGameEvent' (number expected, got string)"},
        {"ev, {}", "bad argument #2 to 'SendGameEvent' (number expected, got table)"},
        {"", "bad argument #1 to 'SendGameEvent' (EventBuffer expected, got no value)"},
        {"'text'", "bad argument #1 to 'SendGameEvent' (EventBuffer expected, got string)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ClearCalls();
        const std::string chunk = std::string("zrnet.SendGameEvent(") + c.args + ")";
        if (luaL_dostring(L, chunk.c_str())) {
            const std::string err = lua_tostring(L, -1);
            lua_pop(L, 1);
            // Lua puts the chunk's position in front of the message, so the text is searched for
            // and not compared whole.
            EXPECT_NE(err.find(c.answer), std::string::npos) << err;
            // A refused argument must stop the call before anything is sent.
            EXPECT_TRUE(Calls().empty());
        } else {
            EXPECT_EQ(Calls(), Strings{c.answer});
        }
    }

    ResetChatSendTimers();
    ClearCalls();
    // The mission chat has no second text, so a 32-bit index follows the text directly. 4321.9 is
    // cut to 4321. The target 0x80000007 is beyond the signed 32-bit range and is printed with
    // %.0f as 2147483655.
    ASSERT_EQ(0, luaL_dostring(L, "onSendGameEvent = function(buf, target, z)\n"
                                  "  buf:BeginRead()\n"
                                  "  calls[#calls + 1] = string.format('%d,%d,%s,%d,%.0f,%d', buf:GetUInt8(2),\n"
                                  "    buf:GetUInt8(17), buf:GetString(5), buf:GetInt32(0), target, z)\n"
                                  "end\n"
                                  "zrnet.SendMissionChat('rendezvous at the gate', 0x80000007, 4321.9)"))
        << lua_tostring(L, -1);
    EXPECT_EQ(Calls(), (Strings{"2,10,rendezvous at the gate,4321,2147483655,0"}));
    ResetChatSendTimers();
}

// The scripts' region functions: x, y, width, height become the bounds; flags count only when
// exactly true; argument 9 is a boolean or the curve; the ids rise across the kinds.
TEST_F(ClientEngineTest, RegionFunctionsPassTheirArgumentsToTheInputManager)
{
    InputManager* input = engine->GetInput();
    ASSERT_NE(input, nullptr);
    // In the first call 1 and 'yes' stand where flags are expected and must not count, which
    // leaves the first and the last flag. Its argument 9 is true and gives curve 1, the second
    // call gives the number 258, and the third gives false for curve 0.
    ASSERT_EQ(0, luaL_dostring(L, "a = zrinterface.CreateTouchRegion(nil, nil, nil, true, 1, false, 'yes', true, true,"
                                  " 10, 20, 30, 40)\n"
                                  "b = zrinterface.CreateTrackpadRegion(nil, nil, nil, false, false, true, true, false,"
                                  " 258, 0, 0, 1, 1, 3)\n"
                                  "c = zrinterface.CreateTouchRegion(nil, nil, nil, false, false, false, false, false,"
                                  " false, 0, 0, 1, 1, -2)\n"
                                  "zrinterface.ChangeTouchRegionSize(a, 1, 2, 3, 4)\n"
                                  "zrinterface.EnableTouchMode(true)\n"
                                  "return a, b, c, zrinterface.IsTouchModeEnabled(), zrinterface.HasForcepad()"))
        << lua_tostring(L, -1);
    // The results lie at -5 to -1 in the order of the return. Touch and trackpad regions draw
    // their ids from one counter, so a, b and c follow one another.
    EXPECT_EQ(lua_tointeger(L, -5) + 1, lua_tointeger(L, -4));
    EXPECT_EQ(lua_tointeger(L, -4) + 1, lua_tointeger(L, -3));
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_FALSE(lua_toboolean(L, -1));
    const int a = int(lua_tointeger(L, -5));
    lua_settop(L, 0);
    // The touch regions are the first and the third call's. They are kept by order, so the one
    // with -2 stands before the one without an order, which counts as 0.
    ASSERT_EQ(input->TouchRegions().size(), 2u);
    const TouchRegion& first = input->TouchRegions().front();  // order -2 goes first
    const TouchRegion& second = input->TouchRegions().back();
    EXPECT_EQ(first.order, -2);
    EXPECT_EQ(first.curve, 0);
    EXPECT_EQ(second.id, a);
    EXPECT_EQ(second.flags, kRegionInvertX | kRegionCentre);
    EXPECT_EQ(second.curve, 1);
    EXPECT_EQ(second.order, 0);
    // The new size was 1, 2, 3, 4 as x, y, width and height, so the right edge is 1 + 3 = 4 and
    // the bottom 2 + 4 = 6.
    EXPECT_FLOAT_EQ(second.left, 1);
    EXPECT_FLOAT_EQ(second.top, 2);
    EXPECT_FLOAT_EQ(second.right, 4);
    EXPECT_FLOAT_EQ(second.bottom, 6);
    const TouchRegion& pad = input->TrackpadRegions().front();
    EXPECT_EQ(pad.flags, kRegionRelativeX | kRegionRelativeY);
    EXPECT_EQ(pad.curve, 258);
    EXPECT_EQ(pad.order, 3);
    // The chunk's a and b are globals and still hold the ids. One touch region remains, the third
    // call's.
    ASSERT_EQ(0, luaL_dostring(L, "zrinterface.DestroyTouchRegion(a) zrinterface.DestroyTrackpadRegion(b)"));
    EXPECT_EQ(input->TouchRegions().size(), 1u);
    EXPECT_TRUE(input->TrackpadRegions().empty());
    input->EnableTouchMode(false);
}

TEST_F(ClientEngineTest, AnExplosionWithoutAConnectionReachesTheScriptsOnce)
{
    // The engine is the objects' event sender; with no connection the announcement goes to
    // onSendGameEvent (and, sent to everyone, to GameEvent as well).
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        OManager.DefineEntity("object", "testboom", "StdExplosionClass", "Generic", {})
        OManager.DefineEntity("object", "testbomb", "StdObjectClass", "Generic", { Explosion = "testboom" })
        announced = {}
        function onSendGameEvent(buf, target, flags)
            local kind, node, id, type = buf:GetUInt8(2), buf:GetUInt16(7), buf:GetUInt16(8), buf:GetUInt16(10)
            local p = buf:GetVector3f(22)
            local q = buf:GetUnitQuatQ4f(19, 7)
            local value = buf:GetUInt32(0)
            announced[#announced + 1] = string.format("%d %d %d %d %g %g %g %.0f %d", kind, node, id, type,
                p:x(), p:y(), p:z(), target, value)
        end
        bomb = OE.CreateObject("testbomb", { position = gvector(4, 5, 6) })
        OE.AddToWorld(bomb, false)
    )LUA")) << lua_tostring(L, -1);
    lua_getglobal(L, "bomb");
    // The checked cast gives null if the definition did not build a StdObject, and the assertion
    // below stops the test then.
    auto* bomb = dynamic_cast<StdObject*>(ToOEObject(L, -1));
    lua_settop(L, 0);
    ASSERT_NE(bomb, nullptr);
    ASSERT_TRUE(bomb->IsValid());
    const uint32_t boom = GetObjectManager()->ObjectNameToType("testboom");
    // The definition names its explosion by text, and the object carries the type id that the name
    // stands for.
    EXPECT_EQ(bomb->explosionType, boom);

    // The explosion takes the object out of the world. The extra reference keeps the pointer
    // usable for the checks after that and is given back at the end.
    bomb->AddRef();
    WHXMObject::SetEventClient(engine.get());  // as the engine's set-up does
    EXPECT_EQ(bomb->DoCmd(14, nullptr), 1);
    // The command reports success again, but it must not announce a second explosion.
    EXPECT_EQ(bomb->DoCmd(14, nullptr), 1);  // exploded already: nothing more
    WHXMObject::SetEventClient(nullptr);
    EXPECT_FALSE(bomb->IsValid());
    // The announcements are joined with semicolons, so a second one would show as a semicolon in
    // the result.
    ASSERT_EQ(0, luaL_dostring(L, "result = table.concat(announced, ';')")) << lua_tostring(L, -1);
    lua_getglobal(L, "result");
    const std::string result = lua_tostring(L, -1);
    lua_settop(L, 0);
    char expected[128];
    // The doubled percent sign leaves a %d in the finished text, with which sscanf then reads the
    // explosion's id, as that cannot be known beforehand. The target 3221225472 is 0xC0000000,
    // everyone.
    std::snprintf(expected, sizeof expected, "17 %d %%d %u 4 5 6 3221225472 0", bomb->nodeid, boom);
    int id = -1;
    ASSERT_EQ(std::sscanf(result.c_str(), expected, &id), 1) << result;
    // The explosion is an object of its own: its id is set and differs from that of the object
    // that blew up.
    EXPECT_NE(id, 0);
    EXPECT_NE(id, bomb->objectid);
    EXPECT_EQ(result.find(';'), std::string::npos) << result;
    bomb->Release();
}
