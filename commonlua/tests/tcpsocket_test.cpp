#include "luatest.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "commonlua/luatcp.h"
#include "commonlua/luatimer.h"
#include "zr/events/eventloop.h"
#include "zr/net/netsock.h"

namespace {

// A free TCP port on the loopback (bound, read back, released).
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// A plain socket of the test's own, connected to the port.
int DialLoopback(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return s;
}

int FailingLookup(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }

class TCPSocketTest : public LuaTest {
protected:
    void SetUp() override
    {
        SetLuaEventLoop(&loop);
        LuaTest::SetUp();
        Run("log = {} function note(s) log[#log + 1] = s end");
    }
    void TearDown() override
    {
        // The sockets go with the state, and leave the loop.
        LuaTest::TearDown();
        EXPECT_EQ(loop.GetIOEventCount(), 0u);
        SetLuaEventLoop(nullptr);
        SetAddressLookupFunction(nullptr, nullptr);
    }
    // Runs the loop until the condition holds (at most two seconds).
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            loop.ProcessIO();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string Log() { return Eval("return table.concat(log, ',')"); }
    LuaTCP* Socket(const char* global)
    {
        lua_getglobal(L, global);
        LuaTCP* t = Luna<LuaTCP>::check(L, -1);
        lua_pop(L, 1);
        return t;
    }

    EventLoop loop;
};

}  // namespace

TEST_F(TCPSocketTest, ClassHasItsElevenMethodsInOrder)
{
    std::string names;
    for (const Luna<LuaTCP>::RegType* m = LuaTCP::methods; m->name; ++m)
        names += std::string(names.empty() ? "" : ",") + m->name;
    EXPECT_EQ(names, "Connect,Listen,Accept,Disconnect,Send,Recv,GetPeerName,SetReadHandler,SetWriteHandler,"
                     "SetConnectHandler,GetSocketError");
    EXPECT_EQ(Eval("return type(TCPSocket.Connect)"), "function");
}

// A listener accepts through its connect handler; the accepted socket and the connecting one
// exchange data in both directions through their handlers.
TEST_F(TCPSocketTest, ListenAcceptAndExchangeThroughHandlers)
{
    const int port = FreePort();
    Run("server = TCPSocket() assert(server:Listen(" + std::to_string(port) +
        ") == 1)\n"
        "server:SetConnectHandler(function() peer = server:Accept() note('accepted')\n"
        "  peer:SetReadHandler(function() local d = peer:Recv() if d then note('server got ' .. d) peer:Send('pong') end end)\n"
        "end)\n"
        "client = TCPSocket() assert(client:Connect('127.0.0.1', " +
        std::to_string(port) +
        ") == 1)\n"
        "client:SetWriteHandler(function() note('connected ' .. tostring((client:GetSocketError())))\n"
        "  client:SetWriteHandler(nil) client:Send('ping') end)\n"
        "client:SetReadHandler(function() local d, e = client:Recv() if d then note('client got ' .. d) end end)");
    ASSERT_TRUE(PumpUntil([&] { return Log().find("client got pong") != std::string::npos; })) << Log();
    // The two ends see the connection in the loop's order; the exchange follows.
    const std::string log = Log();
    EXPECT_TRUE(log == "connected nil,accepted,server got ping,client got pong" ||
                log == "accepted,connected nil,server got ping,client got pong")
        << log;
    EXPECT_EQ(Eval("return peer:GetPeerName():match('^127%.0%.0%.1:%d+$') ~= nil"), "true");
    // Without a second connection waiting, Accept gives nothing.
    EXPECT_EQ(Eval("return select('#', server:Accept())"), "0");
}

// An accepted socket without handlers stops watching each side at its first readiness; a read
// handler set later runs for data that is already waiting.
TEST_F(TCPSocketTest, SidesWithoutHandlersSwitchOffUntilAHandlerIsSet)
{
    const int port = FreePort();
    Run("server = TCPSocket() server:Listen(" + std::to_string(port) +
        ")\n"
        "server:SetConnectHandler(function() peer = server:Accept() end)");
    const int raw = DialLoopback(port);
    ASSERT_TRUE(PumpUntil([&] { return Eval("return peer ~= nil") == "true"; }));
    LuaTCP* peer = Socket("peer");
    ASSERT_NE(peer->m_connection, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return (peer->m_connection->mask & IO_Event::kWantWrite) == 0; }));
    EXPECT_NE(peer->m_connection->mask & IO_Event::kWantRead, 0) << "nothing to read yet";
    ASSERT_EQ(send(raw, "abc", 3, 0), 3);
    ASSERT_TRUE(PumpUntil([&] { return peer->m_connection->mask == 0; }));
    Run("peer:SetReadHandler(function() note(peer:Recv()) end)");
    EXPECT_NE(peer->m_connection->mask & IO_Event::kWantRead, 0);
    ASSERT_TRUE(PumpUntil([&] { return Log() == "abc"; })) << Log();
    // Switching the handler off stops the calls at once.
    Run("peer:SetReadHandler(nil)");
    EXPECT_EQ(peer->m_connection->mask & IO_Event::kWantRead, 0);
    ASSERT_EQ(send(raw, "def", 3, 0), 3);
    for (int i = 0; i < 20; i++)
        loop.ProcessIO();
    EXPECT_EQ(Log(), "abc");
    // The peer closes: Recv answers nil and error 0.
    close(raw);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Eval("local d, e = peer:Recv() d, e = peer:Recv() return tostring(d) .. ' ' .. tostring(e)"), "nil 0");
}

TEST_F(TCPSocketTest, PortsNoIntegerHoldsAreRefused)
{
    Run("s = TCPSocket()");
    for (const char* port : {"2^31", "-2^31 - 1", "0 / 0", "1 / 0", "2^63"}) {
        for (const std::string call : {std::string("s:Connect('127.0.0.1', ") + port + ")",
                                       std::string("s:Listen(") + port + ")"}) {
            const std::string answer = Eval("return (select(2, pcall(function() return " + call + " end)))");
            EXPECT_NE(answer.find("number out of range"), std::string::npos) << call << ": " << answer;
        }
    }
    EXPECT_EQ(Eval("return tostring(s:GetPeerName())"), "nil") << "a refused call leaves no connection";
}

TEST_F(TCPSocketTest, FailuresAndSocketsWithoutAConnection)
{
    SetAddressLookupFunction(FailingLookup, nullptr);
    EXPECT_EQ(Eval("local ok, m = TCPSocket():Connect('no.such.host.invalid', 80) return tostring(ok) .. '|' .. m"),
              "nil|Unable to resolve hostname 'no.such.host.invalid'");
    SetAddressLookupFunction(nullptr, nullptr);
    // A port another socket holds cannot be listened on.
    const int port = FreePort();
    Run("first = TCPSocket() assert(first:Listen(" + std::to_string(port) + ") == 1)");
    EXPECT_EQ(Eval("return tostring(TCPSocket():Listen(" + std::to_string(port) + "))"), "nil");
    // A socket without a connection: nothing to send to, read from, ask about or accept.
    Run("idle = TCPSocket()");
    EXPECT_EQ(Eval("return idle:Send('x')"), "-1");
    EXPECT_EQ(Eval("return select('#', idle:Recv())"), "0");
    EXPECT_EQ(Eval("return tostring(idle:GetPeerName())"), "nil");
    EXPECT_EQ(Eval("return select('#', idle:GetSocketError())"), "0");
    EXPECT_EQ(Eval("return select('#', idle:Accept())"), "0");
    EXPECT_EQ(Eval("return (select(2, pcall(idle.Connect, idle)))"),
              "bad argument #1 to '?' (string expected, got no value)");
}

// Sending to a peer that has gone answers -1 instead of ending the program with a signal; a
// second Connect lets the first connection go (it leaves the loop).
TEST_F(TCPSocketTest, SendToAClosedPeerAndReconnect)
{
    const int port = FreePort();
    Run("server = TCPSocket() server:Listen(" + std::to_string(port) +
        ")\n"
        "server:SetConnectHandler(function() peer = server:Accept() end)\n"
        "client = TCPSocket() client:Connect('127.0.0.1', " +
        std::to_string(port) + ")");
    ASSERT_TRUE(PumpUntil([&] { return Eval("return peer ~= nil") == "true"; }));
    Run("peer:Disconnect()");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int last = 0;
    for (int i = 0; i < 5 && last >= 0; i++)
        last = std::stoi(Eval("return client:Send(string.rep('x', 65536))"));
    EXPECT_EQ(last, -1);
    const size_t handlers = loop.GetIOEventCount();
    Run("client:Connect('127.0.0.1', " + std::to_string(port) + ")");
    EXPECT_EQ(loop.GetIOEventCount(), handlers);
}

// A connection whose peer has closed stays readable (and writable) for good. Each handler is
// called once more at the end (a read handler that ignores Recv's nil, one that never reads,
// a write handler left set), and then the socket is no longer watched: the loop's pass ends and
// the handlers stay quiet.
TEST_F(TCPSocketTest, APeerThatClosesEndsTheHandlersCallsOnce)
{
    const int port = FreePort();
    Run("server = TCPSocket() server:Listen(" + std::to_string(port) +
        ")\n"
        "peers = {} calls = {0, 0, 0}\n"
        "server:SetConnectHandler(function() peers[#peers + 1] = server:Accept() end)");
    int raw[3];
    for (int i = 0; i < 3; i++) {
        raw[i] = DialLoopback(port);
        const std::string n = std::to_string(i + 1);
        ASSERT_TRUE(PumpUntil([&] { return Eval("return #peers") == n; }));
    }
    Run("peers[1]:SetReadHandler(function() calls[1] = calls[1] + 1 local d, e = peers[1]:Recv() end)\n"
        "peers[2]:SetReadHandler(function() calls[2] = calls[2] + 1 end)\n"
        "peers[3]:SetReadHandler(function() peers[3]:Recv() end)\n"
        "peers[3]:SetWriteHandler(function() calls[3] = calls[3] + 1 end)");
    // Data before the end is read as ever.
    ASSERT_EQ(send(raw[1], "abc", 3, 0), 3);
    ASSERT_TRUE(PumpUntil([&] { return Eval("return calls[2]") != "0"; }));
    EXPECT_EQ(Eval("return peers[2]:Recv()"), "abc");
    // Each peer closes; the test waits until the kernel has the end at the accepted side.
    for (int i = 0; i < 3; i++) {
        close(raw[i]);
        lua_getglobal(L, "peers");
        lua_rawgeti(L, -1, i + 1);
        const int fd = Luna<LuaTCP>::check(L, -1)->m_connection->fd;
        lua_pop(L, 2);
        pollfd p{fd, POLLRDHUP, 0};  // without running the loop: its handlers have not seen the end
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        ASSERT_NE(p.revents & POLLRDHUP, 0);
    }
    Run("calls = {0, 0, 0}");
    // Once: the three ends for reading and the third for writing; then nothing is watched.
    EXPECT_EQ(loop.ProcessIO(), 4);
    for (int i = 0; i < 20; i++) EXPECT_EQ(loop.ProcessIO(), 0) << i;
    EXPECT_EQ(Eval("return table.concat(calls, ',')"), "1,1,1");
    for (int i = 0; i < 3; i++) {
        const std::string peer = "peers[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(Eval("local d, e = " + peer + ":Recv() return tostring(d) .. ' ' .. tostring(e)"), "nil 0");
    }
    EXPECT_EQ(loop.ProcessIO(), 0);
    // A handler set again watches the socket again, and it is told of the end once more.
    Run("peers[2]:SetReadHandler(function() calls[2] = calls[2] + 1 end)");
    loop.ProcessIO();
    loop.ProcessIO();
    EXPECT_EQ(Eval("return calls[2]"), "2");
}
