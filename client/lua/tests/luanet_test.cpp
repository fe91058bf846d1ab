// The scripts' login functions of zrnet against the protocol client over a scripted
// transport: a script connects, the client logs in, the script sees the logged-in state,
// checks the password and disconnects; the arguments' conversions and refusals; and the
// functions without a network client. Then the test bed's settings: the server port of
// [Testbed] serverport and the script function Testbed.GameLoop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "client/tests/luatablestest.h"
#include "client/engine/clientengine.h"
#include "client/loop/gameloop.h"
#include "client/lua/luanet.h"
#include "client/lua/testbed.h"
#include "commonlua/luaeventbuffer.h"
#include "whxmnet/tests/protopeer.h"
#include "whxmnet/whxmclient.h"
#include "zr/net/netsock.h"

using namespace peer;

namespace {

class LuaNetTest : public ::testing::Test {
protected:
    LuaNetTest() : loop([this] { return now; }) {}

    void SetUp() override
    {
        transport = new FakeTransport;
        client = std::make_unique<WHXMClientInst>(&loop, &rx, 0, transport);
        client->SetClock([this] { return now; });
        SetPublishedNetworkClient(client.get());
        L = luaL_newstate();
        luaL_openlibs(L);
        OpenLuaEventBuffer(L);
        OpenLuaNet(L);
    }
    void TearDown() override
    {
        lua_close(L);
        SetPublishedNetworkClient(nullptr);
        client.reset();
    }

    // Runs a chunk; answers its error text, or "" when it ran.
    std::string Run(const char* chunk)
    {
        if (luaL_dostring(L, chunk) == 0) return "";
        std::string err = lua_tostring(L, -1);
        lua_pop(L, 1);
        return err;
    }
    std::string Global(const char* name)
    {
        lua_getglobal(L, name);
        std::string out = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                               : (lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1));
        lua_pop(L, 1);
        return out;
    }

    UDPXcvr* H() { return transport->Handle(); }
    void Deliver(const Bytes& payload) { client->OnPacket(H(), 5, payload.data(), static_cast<int>(payload.size())); }
    // Lets the client fill its datagrams; the server's side decodes them.
    void Drain()
    {
        const size_t before = transport->sent.size();
        for (int n = 0; n < 1000 && client->OnCanSend(H(), 1400); ++n) {}
        for (size_t i = before; i < transport->sent.size(); ++i)
            if (transport->sent[i].type == 5)
                server.Datagram(transport->sent[i].data.data(), static_cast<int>(transport->sent[i].data.size()));
    }
    // Connects through the script and answers the version request and the login.
    void LogIn()
    {
        ASSERT_EQ(Run("zrnet.Connect('127.0.0.1', 'bob', 'pw')"), "");
        client->OnConnect(H());
        Drain();
        const uint8_t c8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t c24[24] = {};
        Deliver(LoginReplyDatagram(*VersionReplyBody(true, c8, c24, "$2a$04$abcdefghijklmnopqrstuu")));
        Drain();
        Deliver(LoginReplyDatagram(*LoginResultBody(true, "welcome")));
        ASSERT_EQ(client->GetLoginState(), WHXMClientInst::kLoggedIn);
    }
    std::vector<ClientRecord> LoginMessages()
    {
        std::vector<ClientRecord> out;
        for (auto& r : server.records)
            if (r.type == 8 && r.kind == 20) out.push_back(r);
        return out;
    }

    uint64_t now = 1000;
    EventLoop loop;
    CaptureReceiver rx;
    FakeTransport* transport = nullptr;
    std::unique_ptr<WHXMClientInst> client;
    ClientDecoder server;
    lua_State* L = nullptr;
};

}  // namespace

TEST_F(LuaNetTest, AScriptLogsInChecksThePasswordAndDisconnects)
{
    // The flag's integer part, cut to 8 bits: 259.7 -> 3.
    ASSERT_EQ(Run(R"LUA(
        zrnet.Connect("127.0.0.1", "bob", "pw", 259.7)
        before = zrnet.IsConnected()
    )LUA"), "");
    EXPECT_EQ(Global("before"), "false");
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kConnecting);
    ASSERT_EQ(transport->connects, std::vector<std::string>{"127.0.0.1"});
    EXPECT_STREQ(client->GetLoginName(), "bob");

    client->OnConnect(H());
    Drain();
    auto msgs = LoginMessages();
    ASSERT_EQ(msgs.size(), 1u);
    auto body = BufferOf(msgs[0].packet);
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 133);  // the version request: 133, then the flag
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 3);

    const uint8_t c8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t c24[24] = {};
    Deliver(LoginReplyDatagram(*VersionReplyBody(true, c8, c24, "$2a$04$abcdefghijklmnopqrstuu")));
    Drain();
    ASSERT_EQ(LoginMessages().size(), 2u);  // the login information
    Deliver(LoginReplyDatagram(*LoginResultBody(true, "welcome")));
    ASSERT_EQ(client->GetLoginState(), WHXMClientInst::kLoggedIn);

    ASSERT_EQ(Run(R"LUA(
        connected = zrnet.IsConnected()
        right = zrnet.VerifyPassword("pw")
        wrong = zrnet.VerifyPassword("pwx")
        missing = zrnet.VerifyPassword()
        -- Connect while logged in changes nothing.
        zrnet.Connect("10.9.8.7", "eve", "other")
        still = zrnet.IsConnected()
        zrnet.Disconnect(7)
        after = zrnet.IsConnected()
    )LUA"), "");
    EXPECT_EQ(Global("connected"), "true");
    EXPECT_EQ(Global("right"), "true");
    EXPECT_EQ(Global("wrong"), "false");
    EXPECT_EQ(Global("missing"), "false");
    EXPECT_EQ(Global("still"), "true");
    EXPECT_EQ(Global("after"), "false");
    EXPECT_EQ(transport->connects.size(), 1u);
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle);

    // The disconnect packet (type 15) carries the reason.
    ASSERT_FALSE(transport->sent.empty());
    const auto& last = transport->sent.back();
    EXPECT_EQ(last.type, 15);
    EventBuf want;
    want.BeginWrite();
    want.PutUInt32(7, enctbl::NONE);
    want.EndWrite();
    EXPECT_EQ(last.data, Bytes(want.GetData(), want.GetData() + want.GetLength()));
    EXPECT_EQ(transport->shutdowns, 1);

    // Disconnect while idle sends nothing.
    const size_t sent = transport->sent.size();
    ASSERT_EQ(Run("zrnet.Disconnect()"), "");
    EXPECT_EQ(transport->sent.size(), sent);
}

TEST_F(LuaNetTest, ConnectTakesTextsAsTheyAreAndRefusesOtherValues)
{
    // A number becomes its text form.
    ASSERT_EQ(Run("zrnet.Connect('127.0.0.1', 12345, 'pw')"), "");
    EXPECT_STREQ(client->GetLoginName(), "12345");
    ASSERT_EQ(Run("zrnet.Disconnect(0)"), "");

    struct Case {
        const char* chunk;
        const char* message;
    };
    const Case cases[] = {
        {"zrnet.Connect('127.0.0.1', 'bob')", "bad argument #3 to 'Connect'"},
        {"zrnet.Connect({}, 'bob', 'pw')", "bad argument #1 to 'Connect'"},
        {"zrnet.Connect('127.0.0.1', true, 'pw')", "bad argument #2 to 'Connect'"},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 'x')", "bad argument #4 to 'Connect'"},
        {"zrnet.Disconnect('soon')", "bad argument #1 to 'Disconnect'"},
    };
    for (const Case& c : cases) {
        const std::string err = Run(c.chunk);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.chunk << ": " << err;
        EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle) << c.chunk;
    }
    EXPECT_EQ(transport->connects.size(), 1u);

    // A flag that is not a finite number counts as 0.
    ASSERT_EQ(Run("zrnet.Connect('127.0.0.1', 'bob', 'pw', 1/0)"), "");
    client->OnConnect(H());
    Drain();
    auto msgs = LoginMessages();
    ASSERT_FALSE(msgs.empty());
    auto body = BufferOf(msgs.back().packet);
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 133);
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 0);
}

// A port given to Connect is where the login goes, and the later ones; none keeps the
// client's port; a value that is not a port is refused and changes nothing; while a login
// runs a port changes nothing either.
TEST_F(LuaNetTest, ConnectTakesAPort)
{
    struct Case {
        const char* chunk;
        int port;             // where the login went (0: none started)
        const char* refused;  // the argument error, or null
    };
    const Case cases[] = {
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw')", WHXMClientInst::kDefaultPort, nullptr},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 40123)", 40123, nullptr},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw')", 40123, nullptr},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, nil)", 40123, nullptr},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 1)", 1, nullptr},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, '65535')", 65535, nullptr},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 0)", 0, "bad argument #5 to 'Connect' (a port from 1 to 65535)"},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 65536)", 0, "bad argument #5 to 'Connect'"},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, -21141)", 0, "bad argument #5 to 'Connect'"},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 21141.5)", 0, "bad argument #5 to 'Connect'"},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 0/0)", 0, "bad argument #5 to 'Connect'"},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 'port')", 0, "bad argument #5 to 'Connect'"},
        {"zrnet.Connect('127.0.0.1', 'bob', 'pw')", 65535, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        transport->lastPort = 0;
        const std::string err = Run(c.chunk);
        if (c.refused) {
            EXPECT_NE(err.find(c.refused), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(transport->lastPort, c.port);
        EXPECT_EQ(client->GetLoginState(), c.port ? WHXMClientInst::kConnecting : WHXMClientInst::kIdle);
        ASSERT_EQ(Run("zrnet.Disconnect(0)"), "");
    }

    // A port given while a login runs leaves it and the port alone.
    ASSERT_EQ(Run("zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 40000)"), "");
    ASSERT_EQ(Run("zrnet.Connect('127.0.0.1', 'bob', 'pw', 0, 40001)"), "");
    EXPECT_EQ(transport->connects.size(), 8u);
    ASSERT_EQ(Run("zrnet.Disconnect(0) zrnet.Connect('127.0.0.1', 'bob', 'pw')"), "");
    EXPECT_EQ(transport->lastPort, 40000);
}

TEST_F(LuaNetTest, WithoutANetworkClientNothingHappens)
{
    SetPublishedNetworkClient(nullptr);
    ASSERT_EQ(Run(R"LUA(
        zrnet.Connect("127.0.0.1", "bob", "pw")
        zrnet.Disconnect(1)
        connected = zrnet.IsConnected()
        same = zrnet.VerifyPassword("pw")
        zrnet.SendServerRequest(3)
        zrnet.SetMSS(500)
        zrnet.SetIPv6Support(1)
        stats = table.concat({zrnet.GetStats()}, " ")
    )LUA"), "");
    EXPECT_EQ(Global("connected"), "false");
    EXPECT_EQ(Global("same"), "false");
    EXPECT_EQ(Global("stats"), "0 0 0 0 0 0 0 0 0");
    EXPECT_TRUE(transport->options.empty());
    EXPECT_TRUE(transport->connects.empty());
    EXPECT_TRUE(transport->sent.empty());
}

// Server requests reach the server as records of their kind with the buffer's bits; the nine
// statistics are the protocol client's 2 to 10 as signed 32-bit numbers; the packet size and
// IPv6 switch are transport options 8 and 9; the lookup time-out is the process-wide one.
TEST_F(LuaNetTest, ServerRequestsStatisticsAndTransportOptions)
{
    LogIn();
    const size_t before = server.records.size();
    ASSERT_EQ(Run(R"LUA(
        local b = EventBuffer()
        b:BeginWrite() b:PutUInt32(3735928559, 0) b:PutString("dock", 5) b:EndWrite()
        zrnet.SendServerRequest(44, b)
        zrnet.SendServerRequest(301)       -- kind cut to 8 bits: 45, no body
        zrnet.SendServerRequest(46.7, nil)
    )LUA"), "");
    Drain();
    std::vector<ClientRecord> requests;
    for (size_t i = before; i < server.records.size(); ++i)
        if (server.records[i].type == 8) requests.push_back(server.records[i]);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, 44);
    auto body = BufferOf(requests[0].packet);
    EXPECT_EQ(body->GetUInt32(enctbl::NONE), 3735928559u);
    char text[16];
    body->GetString(text, sizeof text, enctbl::ASCII);
    EXPECT_STREQ(text, "dock");
    EXPECT_EQ(requests[1].kind, 45);
    EXPECT_EQ(requests[1].packet.bits, 0);
    EXPECT_EQ(requests[2].kind, 46);
    EXPECT_EQ(requests[2].packet.bits, 0);
    for (const char* bad : {"zrnet.SendServerRequest()", "zrnet.SendServerRequest('x')",
                            "zrnet.SendServerRequest(5, 'not a buffer')", "zrnet.SendServerRequest(1/0)"})
        EXPECT_NE(Run(bad).find("bad argument #"), std::string::npos) << bad;

    // Values beyond 31 bits come out as their low 32 bits, signed.
    transport->stats.bitRateOut = 0x100000005ull;
    transport->stats.bitRateIn = 7;
    transport->stats.bytesSent = 0xFFFFFFFFull;
    transport->stats.bytesReceived = 9000;
    transport->stats.rttMs = 12.34f;
    transport->stats.rttDevMs = 1.5f;
    transport->stats.lossPercent = 0.25f;
    transport->stats.packetSize = 1400;
    transport->stats.largestReceived = 1200;
    ASSERT_EQ(Run("count = select('#', zrnet.GetStats()) stats = table.concat({zrnet.GetStats()}, ' ')"), "");
    EXPECT_EQ(Global("count"), "9");
    EXPECT_EQ(Global("stats"), "5 7 -1 9000 123 15 250 1400 1200");

    transport->options.clear();
    ASSERT_EQ(Run("zrnet.SetMSS(576) zrnet.SetMSS(0) zrnet.SetIPv6Support(0) zrnet.SetIPv6Support(1.9)"), "");
    const std::vector<std::pair<int, intptr_t>> want = {{8, 576}, {8, 0}, {9, 0}, {9, 1}};
    EXPECT_EQ(transport->options, want);
    EXPECT_NE(Run("zrnet.SetMSS()").find("bad argument #1 to 'SetMSS'"), std::string::npos);
    EXPECT_NE(Run("zrnet.SetIPv6Support(2^40)").find("number out of range"), std::string::npos);
    EXPECT_EQ(transport->options, want);

    const int oldTimeout = GetGetaddrinfoTimeout();
    ASSERT_EQ(Run("zrnet.SetgetaddrinfoTimeout(5)"), "");
    EXPECT_EQ(GetGetaddrinfoTimeout(), 5);
    EXPECT_NE(Run("zrnet.SetgetaddrinfoTimeout('soon')").find("bad argument #1"), std::string::npos);
    EXPECT_EQ(GetGetaddrinfoTimeout(), 5);
    SetGetaddrinfoTimeout(oldTimeout);
}

// The test bed's server port and main-loop function, in a folder of its own (config.ini is a
// relative path).
TEST_F(LuaNetTest, TestbedServerPortAndGameLoop)
{
    char tmpl[] = "/tmp/kestrune-testbed-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);

    struct Case {
        const char* config;
        int port;  // what the client then connects to
    };
    const Case cases[] = {
        {"", WHXMClientInst::kDefaultPort},
        {"[Testbed]\nfile=x.lua\n", WHXMClientInst::kDefaultPort},
        {"[Testbed]\nserverport=40123\n", 40123},
        {"[Testbed]\nserverport=65535\n", 65535},
        {"[Testbed]\nserverport=0\n", WHXMClientInst::kDefaultPort},
        {"[Testbed]\nserverport=65536\n", WHXMClientInst::kDefaultPort},
        {"[Testbed]\nserverport=-5\n", WHXMClientInst::kDefaultPort},
        {"[Kestrune]\nserverport=40123\n", WHXMClientInst::kDefaultPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        std::ofstream("config.ini", std::ios::trunc) << c.config;
        auto* t = new FakeTransport;
        WHXMClientInst net(&loop, &rx, 0, t);
        PrepareTestbed(&net);
        net.Connect("127.0.0.1", "bob", "pw", 0);
        EXPECT_EQ(t->lastPort, c.port);
        EXPECT_EQ(GetTestbedServerPort(), c.port == WHXMClientInst::kDefaultPort ? 0 : c.port);
        EXPECT_EQ(IsTestbedRun(), std::string(c.config).find("file=x.lua") != std::string::npos);
    }
    PrepareTestbed(nullptr);  // no client: nothing to aim

    // Testbed.GameLoop exists only in a test-bed run's state; with the quit flag set it runs no
    // frame and returns to the script.
    RegisterUnlistedLuaFunctions(L, false);
    ASSERT_EQ(Run("before = type(Testbed)"), "");
    EXPECT_EQ(Global("before"), "nil");
    RegisterUnlistedLuaFunctions(L, true);
    g_quitFlag = 1;
    ASSERT_EQ(Run("Testbed.GameLoop() returned = true"), "");
    g_quitFlag = 0;
    EXPECT_EQ(Global("returned"), "true");

    ASSERT_EQ(chdir(old), 0);
    ASSERT_EQ(system((std::string("rm -rf '") + tmpl + "'").c_str()), 0);
}
