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
#include "client/clientengine.h"
#include "client/gameloop.h"
#include "client/luanet.h"
#include "client/testbed.h"
#include "whxmnet/tests/protopeer.h"
#include "whxmnet/whxmclient.h"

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

TEST_F(LuaNetTest, WithoutANetworkClientNothingHappens)
{
    SetPublishedNetworkClient(nullptr);
    ASSERT_EQ(Run(R"LUA(
        zrnet.Connect("127.0.0.1", "bob", "pw")
        zrnet.Disconnect(1)
        connected = zrnet.IsConnected()
        same = zrnet.VerifyPassword("pw")
    )LUA"), "");
    EXPECT_EQ(Global("connected"), "false");
    EXPECT_EQ(Global("same"), "false");
    EXPECT_TRUE(transport->connects.empty());
    EXPECT_TRUE(transport->sent.empty());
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
