// Demo recording and playback: a scene and a scripted sequence of server records recorded
// through the network client's record stream and played back into a recording receiver in
// order and at the recorded game-clock times (fixed time step); the player's ship as camera
// target and the records of its node; the play length, the event codes that end or are
// skipped, fast-forward, the frozen clock; damaged and truncated files refused or ended
// without reading past their data; a missing file; the progress hook's stop; the sector, the
// Lua chunks and events and the benchmark line; the script functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "client/tests/luatablestest.h"
#include "client/engine/clientengine.h"
#include "client/loop/demo.h"
#include "client/view/framerender.h"
#include "client/loop/progresstickers.h"
#include "client/loop/gamecommands.h"
#include "backgrounds/levelgfx.h"
#include "addons/addon.h"
#include "addons/addonitem.h"
#include "addons/addonmanager.h"
#include "client/view/camera.h"
#include "client/view/flightcontrol.h"
#include "client/view/turret.h"
#include "items/inventoryitem.h"
#include "items/inventoryitemmanager.h"
#include "oeobjects/ship.h"
#include "commonlua/luastate.h"
#include "oe/objectdef.h"
#include "oe/whxmobject.h"
#include "whxmnet/tests/protopeer.h"
#include "whxmnet/whxmclient.h"
#include "zr/archive/media.h"
#include "zr/encode/encodebuffer.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"

namespace {

// Every event as "time kind fields state", the state as bit count and hex bytes.
std::string Hex(const EncodeBuffer* b)
{
    if (!b) return "-";
    const int bits = b->GetBitLength();
    std::string out = std::to_string(bits) + ":";
    char two[3];
    for (int i = 0; i < (bits + 7) / 8; ++i) {
        uint8_t v = b->GetData()[i];
        if (i == (bits + 7) / 8 - 1 && (bits & 7)) v &= uint8_t(0xFF << (8 - (bits & 7)));
        std::snprintf(two, sizeof(two), "%02x", v);
        out += two;
    }
    return out;
}

int ClockNow()
{
    GameClock* c = GetClientGameClock();
    return c ? c->GetTime() : 0;
}

class RecordingReceiver : public EventIF {
public:
    std::vector<std::string> log;
    // When set, each added object becomes a plain object of the object engine (or one that
    // make builds).
    bool addObjects = false;
    std::function<Object*()> make;

    void Add(const std::string& s) { log.push_back(std::to_string(ClockNow()) + " " + s); }
    void TimeSync(uint32_t, uint32_t) override { Add("timesync"); }
    void Notify(int, intptr_t, intptr_t) override {}
    void ReportError(const char*) override {}
    void ObjectAdd(uint16_t node, uint16_t obj, uint16_t type, EncodeBuffer* state) override
    {
        Add("add " + std::to_string(node) + ":" + std::to_string(obj) + " " + std::to_string(type) + " " + Hex(state));
        if (addObjects && GetObjectEngine()) {
            Object* o = make ? make() : new Object;
            o->SetID(MakeID(node, obj));
            o->type = type;
            GetObjectEngine()->AddObject(o, false);
        }
    }
    void ObjectRemove(uint16_t node, uint16_t obj) override
    {
        Add("remove " + std::to_string(node) + ":" + std::to_string(obj));
    }
    void ObjectUpdate(uint16_t node, uint16_t obj, EncodeBuffer* state) override
    {
        Add("update " + std::to_string(node) + ":" + std::to_string(obj) + " " + Hex(state));
    }
    void UserAdd(uint16_t, uint32_t, EncodeBuffer*) override { Add("useradd"); }
    void UserRemove(uint16_t) override { Add("userremove"); }
    void UserUpdate(uint16_t, EncodeBuffer*) override { Add("userupdate"); }
    void GameEvent(EncodeBuffer* ev, uint32_t target, uint32_t zero) override
    {
        Add("event " + std::to_string(target) + " " + std::to_string(zero) + " " + Hex(ev));
    }
    void ServerNotify(uint8_t, EncodeBuffer*) override { Add("notify"); }
};

// A demo file written by hand, little-endian.
class DemoBytes {
public:
    DemoBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i)));
        return *this;
    }
    DemoBytes& U16(uint16_t v)
    {
        bytes.push_back(char(v));
        bytes.push_back(char(v >> 8));
        return *this;
    }
    DemoBytes& Raw(const std::string& s)
    {
        bytes += s;
        return *this;
    }
    // Header and two scene blocks without objects.
    DemoBytes& Header(uint32_t start, uint32_t sector)
    {
        return U32(start).U32(sector).U16(3).U32(0).U32(0);
    }
    // A state: bit count and bytes.
    DemoBytes& State(const std::string& data, uint32_t bits)
    {
        return U32(bits).Raw(data);
    }
    DemoBytes& Event(uint32_t time, uint32_t target, const EncodeBuffer& ev)
    {
        U32(2).U32(time).U32(0).U32(target).U32(uint32_t(ev.GetBitLength()));
        return Raw(std::string(reinterpret_cast<const char*>(ev.GetData()), size_t(ev.GetLength())));
    }
    DemoBytes& Add(uint32_t time, uint32_t node, uint32_t obj, uint32_t type, const std::string& st)
    {
        return U32(2).U32(time).U32(1).U32(node).U32(obj).U32(type).State(st, uint32_t(st.size() * 8));
    }
    DemoBytes& Remove(uint32_t time, uint32_t node, uint32_t obj)
    {
        return U32(2).U32(time).U32(2).U32(node).U32(obj);
    }
    DemoBytes& Update(uint32_t time, uint32_t node, uint32_t obj, const std::string& st)
    {
        return U32(2).U32(time).U32(3).U32(node).U32(obj).State(st, uint32_t(st.size() * 8));
    }
    std::string bytes;
};

// A game event whose type is code, coded as every writer of game events codes it (the
// event-type table "GETYPE").
std::unique_ptr<EventBuf> EventCode(uint8_t code, uint32_t payload)
{
    auto b = std::make_unique<EventBuf>(16);
    b->BeginWrite();
    b->PutSymbol(code, enctbl::GETYPE);
    b->PutUInt32(payload, enctbl::NONE);
    b->EndWrite();
    b->BeginRead();
    return b;
}

// Collects the log lines and the script events in one sequence.
std::vector<std::string>* s_trace = nullptr;

class TraceLog : public GameLog {
public:
    void Write(const char* text) override
    {
        if (s_trace) s_trace->push_back(std::string("log ") + text);
    }
};

int LuaTrace(lua_State* L)
{
    if (s_trace) s_trace->push_back(std::string("lua ") + luaL_checkstring(L, 1));
    return 0;
}

class StopTicker : public ProgressTickerBase {
public:
    explicit StopTicker(int stopAt) : m_stopAt(stopAt) {}
    int Tick(const char*, int) override { return ++ticks == m_stopAt ? 0 : 1; }
    void SetTotal(int) override {}
    int ticks = 0;

private:
    int m_stopAt;
};

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedStep = g_fixedtimestep;
        g_fixedtimestep = 64;
        g_simulatedtime = 100000;
        engine = std::make_unique<ClientEngine>();
        SetEventReceiver(&rx);
        dir = std::filesystem::temp_directory_path() / ("demo_test." + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // Recordings are named below the working folder, as the program's are.
        m_savedCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        g_currentSector = 0;
    }
    void TearDown() override
    {
        EndPlayback(1);
        StopRecording();
        ClearSectorBackground();
        SetProgressTicker(nullptr);
        SetEventReceiver(nullptr);
        if (L) {
            g_luaState = nullptr;
            lua_close(L);
        }
        engine.reset();
        g_fixedtimestep = m_savedStep;
        std::filesystem::current_path(m_savedCwd);
        std::filesystem::remove_all(dir);
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // One frame: the clock advances by the fixed step; the feed's answer.
    int Frame()
    {
        engine->GetClock().Update();
        return FeedDemo(engine->GetClock().GetTime());
    }
    // Frames until the feed reports the end (at most limit); the number of frames run.
    int RunToEnd(int limit = 100)
    {
        for (int i = 1; i <= limit; ++i)
            if (Frame() != 0) return i;
        return -1;
    }
    // A Lua state with DemoStuff, a ProcessEvent that traces and a traced DemoShipSpeed.
    void MakeLua()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        g_luaState = L;
        lua_pushcfunction(L, &LuaTrace);
        lua_setglobal(L, "trace");
        luaL_dostring(L,
                      "DemoStuff = { InitPlayback = function() trace('InitPlayback') end }\n"
                      "function ProcessEvent(name) trace(name) end\n");
        RegisterClientLuaTable(L, "Game");
    }
    std::string LuaString(const char* expr)
    {
        luaL_dostring(L, (std::string("return tostring(") + expr + ")").c_str());
        std::string out = lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }

    RecordingReceiver rx;
    std::unique_ptr<ClientEngine> engine;
    std::filesystem::path dir;
    std::filesystem::path m_savedCwd;
    lua_State* L = nullptr;

private:
    int64_t m_savedStep = 0;
};

// ---- the round trip ----

TEST_F(DemoTest, RecordedSequencePlaysBackInOrderAtRecordedTimes)
{
    // The live side: a network client over a scripted transport delivering to a receiver.
    RecordingReceiver live;
    auto client = std::make_unique<WHXMClientInst>(&engine->GetLoop(), &live, 0, new peer::FakeTransport);
    SetPublishedNetworkClient(client.get());

    // The scene: a remote object of node 7 and the player's own ship (node 5, bit 15).
    ObjectEngine& oe = engine->GetEngine();
    oe.SetNodeID(5);
    auto* rock = new WHXMObject;
    rock->SetID(MakeID(7, 11));
    rock->type = 4;
    rock->position = gvector(10, 20, 30);
    oe.AddObject(rock, false);
    auto* ship = new WHXMObject;
    ship->SetID(MakeID(5, 1));
    ship->type = 0x8000 | 2;
    ship->position = gvector(-1, 2, -3);
    oe.AddObject(ship, false);

    engine->GetClock() = GameClock(5000);
    g_currentSector = 12;
    const std::string path = (dir / "round.rec").string();
    ASSERT_EQ(StartRecording("round.rec"), 1);
    ASSERT_TRUE(IsRecording());

    // Scripted frames: records arrive in packets during some frames.
    auto state1 = peer::Pattern(9, 1);
    auto state2 = peer::Pattern(30, 2);
    auto ev = EventCode(2, 0xABCDEF);
    std::vector<std::function<void(EncodeBuffer&)>> frames = {
        [&](EncodeBuffer& o) { peer::ObjectAdd(o, 7, 12, 9, *state1); },
        [&](EncodeBuffer&) {},
        [&](EncodeBuffer& o) {
            peer::GameEvent(o, 7, *ev);
            peer::ObjectUpdate(o, 7, 12, *state2);
        },
        [&](EncodeBuffer&) {},
        [&](EncodeBuffer&) {},
        [&](EncodeBuffer& o) { peer::ObjectRemove(o, 7, 12); },
    };
    for (auto& f : frames) {
        engine->GetClock().Update();
        EventBuf packet(64);
        packet.BeginWrite();
        f(packet);
        peer::End(packet);
        packet.EndWrite();
        packet.BeginRead();
        client->ProcessPacket(&packet);
    }
    StopRecording();
    EXPECT_FALSE(IsRecording());
    ASSERT_EQ(live.log.size(), 4u);

    // Playback into the recording receiver: the scene at the start time, block 1 then
    // block 2, then every record at the frame whose time reaches its recorded time.
    SetPublishedNetworkClient(nullptr);
    client.reset();
    oe.Clear();
    engine->GetClock() = GameClock(99999);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    EXPECT_EQ(g_demoPlaying, 1);
    EXPECT_EQ(engine->GetClock().GetTime(), 5000);
    EXPECT_EQ(oe.GetNodeID(), kDemoNodeID);
    EXPECT_EQ(g_currentSector, 12);
    ASSERT_EQ(rx.log.size(), 2u);
    EXPECT_EQ(rx.log[0].rfind("5000 add 7:11 4 ", 0), 0u) << rx.log[0];
    EXPECT_EQ(rx.log[1].rfind("5000 add 5:1 32770 ", 0), 0u) << rx.log[1];
    const int framesRun = RunToEnd();
    EXPECT_EQ(framesRun, int(frames.size()));  // the end of the data follows the last record
    std::vector<std::string> played(rx.log.begin() + 2, rx.log.end());
    EXPECT_EQ(played, live.log);
    EXPECT_EQ(live.log[0].rfind("5064 add 7:12 9 ", 0), 0u) << live.log[0];
    EndPlayback(1);
    EXPECT_EQ(g_demoPlaying, 0);
    EXPECT_EQ(FeedDemo(6000), -1);
}

TEST_F(DemoTest, ARecordingStartsWithTheEnginesSceneDumpAfterItsHeader)
{
    // A remote object and a local one whose state is longer than 192 bytes.
    struct LongState : WHXMObject {
        void WriteState(EncodeBuffer& buf) override
        {
            WHXMObject::WriteState(buf);
            for (int i = 0; i < 2000; ++i) buf.PutBit(i % 3 == 0);
        }
    };
    ObjectEngine& oe = engine->GetEngine();
    oe.SetNodeID(5);
    auto* a = new WHXMObject;
    a->SetID(MakeID(7, 11));
    a->type = 4;
    a->position = gvector(1, 2, 3);
    oe.AddObject(a, false);
    auto* b = new LongState;
    b->SetID(MakeID(5, 2));
    b->type = 0x8001;
    oe.AddObject(b, false);
    engine->GetClock() = GameClock(7000);
    g_currentSector = 21;

    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    ASSERT_EQ(StartRecording("dump.rec"), 1);
    StopRecording();
    FILE* f = std::fopen((dir / "engine.dump").c_str(), "wb");
    oe.DumpScene(f);
    std::fclose(f);
    const std::string rec = slurp(dir / "dump.rec");
    const std::string dump = slurp(dir / "engine.dump");
    ASSERT_GT(dump.size(), 10u + 2 * 12 + 250) << "the long state is written whole";
    ASSERT_EQ(rec.size(), 8 + dump.size());
    EXPECT_EQ(rec.substr(0, 8), std::string("\x58\x1b\0\0\x15\0\0\0", 8));  // 7000, sector 21
    EXPECT_EQ(rec.substr(8), dump);

    // Playback reads the long state back to its object.
    oe.Clear();
    rx.log.clear();
    ASSERT_EQ(StartPlayback((dir / "dump.rec").c_str(), 0, 1, 0, 0), 1);
    ASSERT_EQ(rx.log.size(), 2u);
    EXPECT_EQ(rx.log[0].rfind("7000 add 7:11 4 ", 0), 0u) << rx.log[0];
    EXPECT_EQ(rx.log[1].rfind("7000 add 5:2 32769 ", 0), 0u) << rx.log[1];
    EXPECT_GT(std::stoi(rx.log[1].substr(std::string("7000 add 5:2 32769 ").size())), 2000);
}

// ---- timing and ending ----

TEST_F(DemoTest, RecordsWaitForTheirTimeAndLengthEndsPlayback)
{
    auto ev = EventCode(2, 1);
    DemoBytes d;
    d.Header(1000, 4).Event(1000, 1, *ev).Event(1100, 2, *ev).Event(1150, 3, *ev).Event(1300, 4, *ev);
    const std::string path = Write("timing.rec", d.bytes);
    ASSERT_EQ(StartPlayback(path.c_str(), 200, 1, 0, 0), 1);
    EXPECT_EQ(FeedDemo(1000), 0);  // the first record is due at once
    ASSERT_EQ(rx.log.size(), 1u);
    EXPECT_EQ(FeedDemo(1064), 0);  // 1100 is not due: left in the file
    EXPECT_EQ(rx.log.size(), 1u);
    EXPECT_EQ(FeedDemo(1150), 0);  // 1100 and 1150
    EXPECT_EQ(rx.log.size(), 3u);
    EXPECT_EQ(FeedDemo(1199), 0);
    // The length of 200 ms ends playback at 1200, although a record remains.
    EXPECT_EQ(FeedDemo(1200), -1);
    EXPECT_EQ(rx.log.size(), 3u);
    // Without a length the remaining record plays and the end of the data ends the demo.
    rx.log.clear();
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    EXPECT_GT(FeedDemo(5000), 0);
    EXPECT_EQ(rx.log.size(), 4u);
}

TEST_F(DemoTest, EventCodesFifteenEndsSixAndTwelveSkipped)
{
    auto e2 = EventCode(2, 20), e6 = EventCode(6, 60), e12 = EventCode(12, 120), e15 = EventCode(15, 150);
    DemoBytes d;
    d.Header(0, 1).Event(0, 9, *e6).Event(0, 9, *e2).Event(0, 9, *e12).Event(10, 9, *e15).Event(10, 9, *e2);
    const std::string path = Write("codes.rec", d.bytes);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    EXPECT_EQ(FeedDemo(0), 0);
    ASSERT_EQ(rx.log.size(), 1u);
    EXPECT_EQ(rx.log[0], "0 event 9 0 " + Hex(e2.get()));
    EXPECT_EQ(FeedDemo(20), -1);  // code 15 ends the demo at once
    EXPECT_EQ(rx.log.size(), 1u);
}

TEST_F(DemoTest, FastForwardPlaysAheadInSteps)
{
    auto ev = EventCode(2, 7);
    DemoBytes d;
    d.Header(2000, 1).Event(2100, 1, *ev).Event(2250, 2, *ev).Event(2300, 3, *ev);
    const std::string path = Write("ff.rec", d.bytes);
    g_fixedtimestep = 32;
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 256, 0), 1);
    EXPECT_EQ(g_fixedtimestep, 32);  // restored after the 64 ms steps
    // Feeds at 2064, 2128, 2192 and 2256.
    ASSERT_EQ(rx.log.size(), 2u);
    EXPECT_EQ(rx.log[0].substr(0, 13), "2128 event 1 ");
    EXPECT_EQ(rx.log[1].substr(0, 13), "2256 event 2 ");
    EXPECT_EQ(engine->GetClock().GetTime(), 2256);
    EXPECT_EQ(engine->GetEngine().GetTime(), 2256);
    EXPECT_EQ(Frame(), 0);  // 2288
    EXPECT_EQ(rx.log.size(), 2u);
    EXPECT_NE(Frame(), 0);  // 2320: the last record, then the end of the data
    EXPECT_EQ(rx.log.size(), 3u);
}

TEST_F(DemoTest, FrozenClockReadsNothing)
{
    auto ev = EventCode(2, 7);
    DemoBytes d;
    d.Header(0, 1).Event(0, 1, *ev);
    const std::string path = Write("frozen.rec", d.bytes);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    g_fixedtimestep = -1;
    EXPECT_EQ(FeedDemo(100), 0);
    EXPECT_TRUE(rx.log.empty());
    g_fixedtimestep = 64;
    EXPECT_NE(FeedDemo(100), 0);
    EXPECT_EQ(rx.log.size(), 1u);
}

// ---- the camera target ----

TEST_F(DemoTest, PlayerShipRecordsOfItsNodeFiltered)
{
    rx.addObjects = true;
    DemoBytes d;
    d.U32(0).U32(1).U16(5);
    d.U32(1).U16(7).U16(11).U32(4).State("\x01", 8);             // block 1: another node's object
    d.U32(2).U16(5).U16(1).U32(0x8002).State("\x02", 8);         // block 2: the player's ship
    d.U16(5).U16(2).U32(3).State("\x03", 8);                     // and another own object
    d.Update(0, 5, 1, "\x11").Update(0, 5, 2, "\x22").Add(0, 5, 3, 3, "\x33").Update(0, 7, 11, "\x44");
    const std::string path = Write("ship.rec", d.bytes);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    rx.log.clear();
    RunToEnd();
    // Only the ship itself of node 5; node 7's update plays.
    ASSERT_EQ(rx.log.size(), 2u);
    EXPECT_EQ(rx.log[0], "64 update 5:1 8:11");
    EXPECT_EQ(rx.log[1], "64 update 7:11 8:44");
    // The tutorial played to its end has no camera target: every record plays.
    EndPlayback(1);
    Write("first.tutorial.rec", d.bytes);
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ASSERT_EQ(StartPlayback("first.tutorial.rec", 0, 1, 0, 0), 1);
    std::filesystem::current_path(cwd);
    rx.log.clear();
    RunToEnd();
    EXPECT_EQ(rx.log.size(), 4u);
    // With a length the tutorial's ship is the camera target again.
    EndPlayback(1);
    ASSERT_EQ(StartPlayback((dir / "first.tutorial.rec").c_str(), 10000, 1, 0, 0), 1);
    rx.log.clear();
    RunToEnd();
    EXPECT_EQ(rx.log.size(), 2u);
}

TEST_F(DemoTest, PlaysIntoTheClientEngine)
{
    // The real receiver: the scene's objects enter the object engine, the player's ship
    // becomes the camera target in seat view, and the scripts see the events.
    SetEventReceiver(engine.get());
    lua_State* S = CreateClientLuaState();
    engine->SetLuaState(S);
    ASSERT_EQ(luaL_dostring(S, "OManager.DefineEntity('object', 'demoship', 'StdShipClass', 'Ship', "
                               "{ Radius = '12', MeshName = \"o'hull\" })\n"
                               "calls = {}\n"
                               "function ObjectAdd(n, o, t) calls[#calls + 1] = 'add ' .. n .. ':' .. o end\n"
                               "function ObjectUpdate(n, o) calls[#calls + 1] = 'update ' .. n .. ':' .. o end\n"
                               "function DemoShipSpeed(v) speed = v end\n"
                               "DemoStuff = {}\n"),
              0)
        << lua_tostring(S, -1);
    const uint32_t type = GetObjectManager()->ObjectNameToType("demoship");
    ASSERT_LT(type, 0x8000u);
    auto motion = [](gvector position, gvector velocity, int32_t time) {
        _object_position s;
        s.position = position;
        s.velocity = velocity;
        s.time = time;
        EventBuf b(64);
        b.BeginWrite();
        WHXMObject::WriteMotion(b, s);
        b.EndWrite();
        return std::string(reinterpret_cast<const char*>(b.GetData()), size_t(b.GetLength()));
    };
    const std::string first = motion(gvector(1, 2, 3), gvector(0, 0, 0), 0);
    const std::string moved = motion(gvector(4, 5, 6), gvector(3, 0, 4), 64);
    DemoBytes d;
    d.U32(0).U32(9).U16(5).U32(0).U32(1);
    d.U16(5).U16(1).U32(0x8000 | type).State(first, uint32_t(first.size() * 8));
    d.Update(64, 5, 1, moved);
    const std::string path = Write("engine.rec", d.bytes);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    Object* ship = engine->GetEngine().GetObjectByID(MakeID(5, 1));
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(GetCameraTarget(), ship);
    EXPECT_EQ(GetCameraMode(), 6);
    EXPECT_FLOAT_EQ(g_cameraRecord.viewPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(g_cameraRecord.viewPosition.z, 3.0f);
    // The ship's mesh name (a quote in it stays part of the name) and its limits.
    luaL_dostring(S, "return DemoStuff.meshname .. ' ' .. DemoStuff.shipmaxspeed .. ' ' .. type(DemoStuff.shipmass)");
    EXPECT_STREQ(lua_tostring(S, -1), "o'hull 200 number");
    lua_pop(S, 1);
    EXPECT_NE(Frame(), 0);
    // DemoShipSpeed gets the length of the ship's world velocity (here still blending).
    luaL_dostring(S, "return table.concat(calls, ',') .. ' ' .. type(speed)");
    EXPECT_STREQ(lua_tostring(S, -1), "add 5:1,update 5:1 number");
    lua_pop(S, 1);
    EndPlayback(1);
    EXPECT_EQ(GetCameraTarget(), nullptr);
    EXPECT_EQ(GetCameraMode(), 1);
    EXPECT_EQ(engine->GetEngine().GetObjectByID(MakeID(5, 1)), nullptr);
    engine.reset();  // closes the Lua state
    DestroyObjectManager();
}

// A recorded ship that logs the object commands it is given.
struct CommandShip : Object {
    std::vector<uint32_t>* codes = nullptr;
    ShipDamageBlock damage;
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code == 1 || code == 7 || code == 20 || code == 58 || code == 76) codes->push_back(code);
        switch (code) {
        case 7:
            *va_arg(args, ShipDamageBlock**) = &damage;
            return 1;
        case 58:
            damage = *va_arg(args, const ShipDamageBlock*);
            return 1;
        case 76:
            invulnerable = *va_arg(args, const float*);
            return 1;
        default:
            return Object::Do(code, args);
        }
    }
    float invulnerable = 0.0f;
};

TEST_F(DemoTest, ARecordingPlaysBackSeatedInABlasterTurret)
{
    MakeLua();
    // A supervisor without a window lets the loading screen tick on.
    ZRSupervisor sup(nullptr, nullptr);
    ZRSupervisor* before = g_supervisor;
    g_supervisor = &sup;
    InventoryItemManager* items = GetInventoryItemManager();
    items->RegisterItemKind("addon", CreateAddonItem, kItemClassAddOn);
    ParameterTable gun;
    gun.SetParameter("Type", "0");
    gun.SetParameter("Delay", "0.25");
    ASSERT_EQ(GetAddOnManager()->AddAddOnDef("demo_gun", gun), 1);
    ParameterTable params;
    params.SetParameter("AddOn", "demo_gun");
    DefinitionRecord header{"Blaster01", "addon", "0"};
    items->AddItemDef(header, params, InventoryItemManager::kNoType);

    std::vector<uint32_t> codes;
    CommandShip* ship = nullptr;
    rx.addObjects = true;
    rx.make = [&] {
        ship = new CommandShip;
        ship->codes = &codes;
        ship->damage.counters[0] = ship->damage.counters[5] = 3;
        ship->damage.hullMax = 500;
        ship->damage.hull = 20;
        return ship;
    };
    DemoBytes d;
    d.U32(0).U32(1).U16(5).U32(0);
    d.U32(1).U16(5).U16(1).U32(0x8002).State("\x02", 8);
    const std::string path = Write("seated.rec", d.bytes);
    for (int quiet : {0, 1}) {
        SCOPED_TRACE(quiet ? "quiet" : "normal");
        codes.clear();
        ASSERT_EQ(StartPlayback(path.c_str(), 0, quiet, 0, 0), 1);
        ASSERT_NE(ship, nullptr);
        EXPECT_EQ(GetCameraTarget(), ship);
        EXPECT_EQ(GetCameraMode(), 6);
        // Seated first (the seat asks for the port list), then the commands in their order.
        EXPECT_EQ(IsInTurret(), !quiet);
        const std::vector<uint32_t> want =
            quiet ? std::vector<uint32_t>{1, 7, 58, 76} : std::vector<uint32_t>{20, 1, 7, 58, 76};
        EXPECT_EQ(codes, want);
        if (!quiet) {
            EXPECT_EQ(GetTurretSeatIndex(), 0u) << "seat -1";
            EXPECT_NE(g_turretProxy, nullptr);
            EXPECT_EQ(g_turretAddOn->GetProperty(kAddOnReloadDelay), 0.25f);
        }
        EXPECT_EQ(ship->damage.counters[0], 0u);
        EXPECT_EQ(ship->damage.counters[5], 0u) << "the first three 64-bit words";
        EXPECT_EQ(ship->damage.hullMax, 500u);
        EXPECT_EQ(ship->damage.hull, 500u);
        EXPECT_EQ(ship->invulnerable, 1000000.0f);

        // The end stands up, returns to the flight view and recentres the head look.
        SetFixedWorldHeadLookFlag(1);
        SetRecenterRequested(0);
        EndPlayback(quiet);
        EXPECT_FALSE(IsInTurret());
        EXPECT_EQ(g_turretProxy, nullptr);
        EXPECT_EQ(GetCameraTarget(), nullptr);
        EXPECT_EQ(GetCameraMode(), 1);
        EXPECT_EQ(IsRecenterRequested(), 1);
        SetFixedWorldHeadLookFlag(0);
        ship = nullptr;
    }
    ShutdownTurretSeats();
    DestroyInventoryItemManager();
    DestroyAddOnManager();
    g_supervisor = before;
}

// ---- damaged and missing files ----

TEST_F(DemoTest, DamagedFilesRefusedOrEnded)
{
    // An object in the engine shows that a refused file changes nothing.
    struct Case {
        const char* what;
        std::string bytes;
        bool starts;
        size_t delivered;
    };
    const std::string header = DemoBytes().Header(0, 1).bytes;
    const std::string big(3000, 'x');
    std::vector<Case> cases = {
        {"empty file", "", false, 0},
        {"header cut", header.substr(0, 9), false, 0},
        {"no second count", header.substr(0, 14), false, 0},
        {"scene count past the data", DemoBytes().U32(0).U32(1).U16(1).U32(3).U16(1).U16(2).U32(4).State("\x01", 8).U32(0).bytes,
         false, 0},
        {"scene bit count past the data", DemoBytes().U32(0).U32(1).U16(1).U32(1).U16(1).U16(2).U32(4).U32(0xFFFFFFFF).Raw("ab").U32(0).bytes,
         false, 0},
        {"event record cut in its fields", header + DemoBytes().Add(0, 1, 2, 3, "\x05").bytes.substr(0, 20), true, 0},
        {"event bit count past the data", header + DemoBytes().U32(2).U32(0).U32(3).U32(1).U32(2).U32(0xFFFFFFF0).Raw("abc").bytes,
         true, 0},
        {"marker cut", header + DemoBytes().Remove(0, 1, 2).bytes + "\x02\x00\x00", true, 1},
        {"overlong state skipped", header + DemoBytes().Update(0, 1, 2, big).Remove(0, 1, 2).bytes, true, 1},
        {"unknown kind skipped", header + DemoBytes().U32(2).U32(0).U32(77).Remove(0, 1, 9).bytes, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rx.log.clear();
        auto* keep = new Object;
        keep->SetID(MakeID(40, 40));
        engine->GetEngine().AddObject(keep, false);
        const std::string path = Write("damaged.rec", c.bytes);
        EXPECT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
        EXPECT_EQ(g_demoPlaying, c.starts ? 1 : 0);
        if (!c.starts) {
            EXPECT_NE(engine->GetEngine().GetObjectByID(MakeID(40, 40)), nullptr);
            EXPECT_EQ(FeedDemo(0), -1);
        } else {
            EXPECT_NE(FeedDemo(100), 0);  // the damage ends the demo
        }
        EXPECT_EQ(rx.log.size(), c.delivered);
        EndPlayback(1);
    }
}

TEST_F(DemoTest, DemoFromArchiveEntry)
{
    auto ev = EventCode(2, 3);
    DemoBytes d;
    d.Header(0, 1).Event(0, 1, *ev);
    InsertMediaFile("demos/memory.rec", d.bytes.data(), d.bytes.size());
    ASSERT_EQ(StartPlayback("demos/memory.rec", 0, 1, 0, 0), 1);
    EXPECT_EQ(g_demoPlaying, 1);
    EXPECT_NE(FeedDemo(0), 0);
    EXPECT_EQ(rx.log.size(), 1u);
    RemoveMediaFile("demos/memory.rec");
}

TEST_F(DemoTest, MissingFileStartsNothing)
{
    auto* keep = new Object;
    keep->SetID(MakeID(40, 40));
    engine->GetEngine().AddObject(keep, false);
    EXPECT_EQ(StartPlayback((dir / "none.rec").c_str(), 60, 1, 0, 0), 1);
    EXPECT_EQ(StartPlayback(nullptr, 0, 1, 0, 0), 1);
    EXPECT_EQ(g_demoPlaying, 0);
    EXPECT_EQ(FeedDemo(0), -1);
    EXPECT_NE(engine->GetEngine().GetObjectByID(MakeID(40, 40)), nullptr);
    EXPECT_TRUE(rx.log.empty());
}

TEST_F(DemoTest, ProgressTickStopAnswersZero)
{
    DemoBytes d;
    d.Header(0, 1);
    const std::string path = Write("stop.rec", d.bytes);
    for (int stopAt = 1; stopAt <= 5; ++stopAt) {
        StopTicker ticker(stopAt);
        SetProgressTicker(&ticker);
        EXPECT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 0) << stopAt;
        EXPECT_EQ(g_demoPlaying, 0);
        SetProgressTicker(nullptr);
    }
    StopTicker never(1000);
    SetProgressTicker(&never);
    EXPECT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    EXPECT_EQ(never.ticks, 5);
    SetProgressTicker(nullptr);
}

TEST_F(DemoTest, LoadingScreenStopAnswersZero)
{
    // Unless quiet the demo's own loading screen ticks after each scene record; without a
    // window (no supervisor) its tick answers 0, as when the player closed the window.
    DemoBytes d;
    d.U32(0).U32(1).U16(5).U32(1).U16(7).U16(1).U32(4).State("\x01", 8).U32(0);
    const std::string path = Write("screen.rec", d.bytes);
    EXPECT_EQ(StartPlayback(path.c_str(), 0, 0, 0, 0), 0);
    EXPECT_EQ(g_demoPlaying, 0);
    EXPECT_EQ(rx.log.size(), 1u);  // the record before the tick was delivered
    rx.log.clear();
    EXPECT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    EXPECT_EQ(g_demoPlaying, 1);
    EXPECT_EQ(rx.log.size(), 1u);
}

// ---- sector, scripts, events and the benchmark line ----

TEST_F(DemoTest, SectorZeroPlaysIn200AndScriptsSeeTheDemo)
{
    MakeLua();
    std::vector<std::string> trace;
    s_trace = &trace;
    DemoBytes d;
    d.Header(0, 0);
    const std::string path = Write("sector.rec", d.bytes);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 0, 0, 0), 1);
    EXPECT_EQ(g_currentSector, 200);
    EXPECT_EQ(LuaString("DemoStuff.sectorid"), "200");
    EXPECT_EQ(trace, (std::vector<std::string>{"lua InitPlayback", "lua STARTDEMO"}));
    // The sector's background was built for sector 200; a quiet start only clears it.
    EXPECT_EQ(GetPreviousSectorBackgroundId(), 200u);
    EndPlayback(1);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 0), 1);
    EXPECT_EQ(GetSectorBackground(), nullptr);
    s_trace = nullptr;
}

int s_sleeps = 0;
void CountSleep(unsigned) { s_sleeps++; }

TEST_F(DemoTest, ScreenTransitionsAroundTheStartAndTheEnd)
{
    // Each pass of a 500 ms transition sleeps once: 17 passes of 33 ms.
    IntroProgressTicker::SetSleepFunction(&CountSleep);
    MakeLua();
    DemoBytes d;
    d.Header(0, 0);
    const std::string path = Write("fade.rec", d.bytes);
    struct Case {
        int quiet, benchmark;
        int startSleeps;   // the logo in and out, and (not a benchmark) the scene from black
        float deferred;    // the fade the frame loop plays afterwards (negative: none)
    } cases[] = {
        {0, 0, 51, -1},
        {0, 1, 34, 1.0f},  // a benchmark leaves its fade from black to the frames
        {1, 0, 0, -1},
        {1, 1, 0, -1},
    };
    for (const Case& c : cases) {
        s_sleeps = 0;
        ASSERT_EQ(StartPlayback(path.c_str(), 0, c.quiet, 0, c.benchmark), 1);
        EXPECT_EQ(s_sleeps, c.startSleeps) << c.quiet << c.benchmark;
        const float alpha = DrawScreenFade(nullptr, 2);
        if (c.deferred < 0)
            EXPECT_LT(alpha, 0) << c.quiet << c.benchmark;
        else
            EXPECT_FLOAT_EQ(alpha, c.deferred);
        EXPECT_LT(DrawScreenFade(nullptr, 1), 0);
        // The end fades to black unless quiet, and leaves no fade behind.
        s_sleeps = 0;
        EndPlayback(c.quiet);
        EXPECT_EQ(s_sleeps, c.quiet ? 0 : 17);
        EXPECT_LT(DrawScreenFade(nullptr, 2), 0);
        StopScreenFade();
    }
    IntroProgressTicker::SetSleepFunction(nullptr);
}

TEST_F(DemoTest, BenchmarkLineBeforeEndDemo)
{
    MakeLua();
    TraceLog log;
    GameLog* previous = SetGameLog(&log);
    std::vector<std::string> trace;
    s_trace = &trace;
    DemoBytes d;
    d.Header(0, 1);
    const std::string path = Write("bench.rec", d.bytes);
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 0, 0, 1), 1);
    trace.clear();
    EXPECT_NE(Frame(), 0);
    EndPlayback(0);
    ASSERT_EQ(trace.size(), 2u);
    const std::string prefix = "log \"" + path + "\"\t";
    EXPECT_EQ(trace[0].rfind(prefix, 0), 0u) << trace[0];
    EXPECT_EQ(trace[0].substr(trace[0].size() - 4), "\t64\n");
    EXPECT_EQ(trace[1], "lua ENDDEMO");
    // Quiet: neither the line nor the event.
    trace.clear();
    ASSERT_EQ(StartPlayback(path.c_str(), 0, 1, 0, 1), 1);
    EndPlayback(1);
    EXPECT_TRUE(trace.empty());
    s_trace = nullptr;
    SetGameLog(previous);
}

TEST_F(DemoTest, ScriptFunctions)
{
    MakeLua();
    std::vector<std::string> trace;
    s_trace = &trace;
    DemoBytes d;
    d.Header(0, 1);
    const std::string first = Write("a.rec", d.bytes);
    const std::string second = Write("b.rec", d.bytes);
    ASSERT_EQ(luaL_dostring(L, ("Game.StartPlayback('" + first + "', 1.5, false, 0, false)").c_str()), 0);
    EXPECT_EQ(g_demoPlaying, 1);
    EXPECT_EQ(std::string(GetDemoFileName()), first);
    // A second start ends the first with ENDDEMO before STARTDEMO.
    trace.clear();
    ASSERT_EQ(luaL_dostring(L, ("Game.StartPlayback('" + second + "')").c_str()), 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"lua ENDDEMO", "lua InitPlayback", "lua STARTDEMO"}));
    EXPECT_EQ(std::string(GetDemoFileName()), second);
    trace.clear();
    ASSERT_EQ(luaL_dostring(L, "Game.EndPlayback(1)"), 0);
    EXPECT_EQ(g_demoPlaying, 0);
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(luaL_dostring(L, "Game.EndPlayback()"), 0);  // not playing: nothing
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(luaL_dostring(L, "return select('#', Game.IOReadTest()) + select('#', Game.SetBufferSize(4)) + "
                               "select('#', Game.ResetBenchmark())"),
              0);
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_settop(L, 0);

    // Recording through the scripts: the header with the game time and the current sector.
    engine->GetClock() = GameClock(777);
    engine->GetEngine().SetNodeID(0);
    g_currentSector = 31;
    const std::string rec = (dir / "script.rec").string();
    ASSERT_EQ(luaL_dostring(L, "Game.StartRecording('script.rec')"), 0);
    EXPECT_TRUE(IsRecording());
    ASSERT_EQ(luaL_dostring(L, "Game.StopRecording() Game.StopRecording()"), 0);
    EXPECT_FALSE(IsRecording());
    std::ifstream in(rec, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(s, DemoBytes().U32(777).U32(31).U16(0).U32(0).U32(0).bytes);
    // A file that cannot be made: nothing happens.
    ASSERT_EQ(luaL_dostring(L, "Game.StartRecording('no/such/dir.rec')"), 0);
    EXPECT_FALSE(IsRecording());
    // Names outside the program folder are refused with a line and nothing is written.
    std::filesystem::create_directories(dir / "inner");
    std::filesystem::current_path(dir / "inner");
    const std::string outside = (dir / "outside.rec").string();
    for (const std::string& name : {outside, std::string("../outside.rec")}) {
        ASSERT_EQ(luaL_dostring(L, ("Game.StartRecording('" + name + "')").c_str()), 0);
        EXPECT_FALSE(IsRecording()) << name;
        EXPECT_FALSE(std::filesystem::exists(outside)) << name;
    }
    std::filesystem::current_path(dir);
    s_trace = nullptr;
}

}  // namespace
