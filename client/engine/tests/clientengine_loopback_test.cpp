// The client engine end to end over loopback: Init creates the protocol client, the client
// logs in to a small game server of the test's own, and the server's object adds, updates and
// removes reach the scripts' ObjectAdd, ObjectUpdate and ObjectRemove and the object engine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "client/engine/clientengine.h"
#include "commonlua/luastate.h"
#include "oe/objectdef.h"
#include "oe/whxmobject.h"
#include "whxmnet/tests/protopeer.h"
#include "whxmnet/whxmclient.h"
#include "zr/console/command.h"

using namespace peer;

namespace {

// The server's side of the UDP transport for one client on loopback: it answers the connect
// request, acknowledges every sequenced datagram and sends its own packets sequenced.
class ServerPeer {
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname then reads it back
    // into port for the client to use. The socket is non-blocking so that Poll returns once
    // nothing is waiting, since client and server take turns on one thread.
    ServerPeer()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~ServerPeer() { close(fd); }

    // Handles every waiting datagram first and sends the bare acknowledgements last. A reply sent
    // from Datagram goes through SendSeq, which carries up to seven queued acknowledgements with
    // it, so only the ones left over need a datagram of their own.
    void Poll()
    {
        uint8_t buf[4096];
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
            // A negative result covers the empty queue of the non-blocking socket. A datagram of
            // zero bytes gives 0 and goes on to Datagram, which drops it for its length.
            if (n < 0) break;
            client = from;
            haveClient = true;
            Datagram(buf, static_cast<int>(n));
        }
        // The first byte is the count alone, without the 0x10 flag, so these datagrams have no
        // sequence number and are not acknowledged themselves. With nine numbers waiting, the
        // first datagram takes seven and the second two.
        while (!acks.empty()) {
            Bytes d{static_cast<uint8_t>(std::min<size_t>(7, acks.size())), 251};
            for (int i = d[0]; i > 0; --i) {
                d.push_back(acks.front());
                acks.pop_front();
            }
            Raw(d);
        }
    }

    // Builds the header as flags and acknowledgement count, type, sequence number and the
    // acknowledged numbers, with the payload behind them. With two acknowledgements waiting the
    // first byte is 0x12. The count has three bits, hence the limit of seven.
    void SendSeq(int type, const Bytes& payload)
    {
        const int n = std::min<int>(7, static_cast<int>(acks.size()));
        Bytes d{static_cast<uint8_t>(0x10 | n), static_cast<uint8_t>(type), nextSeq};
        // Numbers run from 0 to 254: after 254 comes (254 + 1) % 255 = 0, so 255 is never sent.
        nextSeq = static_cast<uint8_t>((nextSeq + 1) % 255);
        for (int i = 0; i < n; ++i) {
            d.push_back(acks.front());
            acks.pop_front();
        }
        d.insert(d.end(), payload.begin(), payload.end());
        Raw(d);
    }
    // Each datagram that Pack returns goes out as a type 5 packet with a sequence number of its
    // own, in the order of the records.
    void SendRecords(std::vector<EventBuf*> records)
    {
        for (const Bytes& dg : Pack(records, 1200)) SendSeq(5, dg);
    }

    int fd = -1;
    uint16_t port = 0;
    ClientDecoder records;
    // Called once for each newly decoded record of type 8 and kind 20, and skipped while unset. It
    // runs inside Poll and may answer at once through SendSeq.
    std::function<void(const ClientRecord&)> onLoginMessage;

private:
    void Raw(const Bytes& d)
    {
        // The client's address is known only from a datagram it has sent, so nothing leaves the
        // server before the client has spoken.
        if (haveClient)
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof(client));
    }
    // Walks the variable header to find the payload. With flags 0x12 the sequence number is byte
    // 2, two acknowledged numbers follow in bytes 3 and 4, and the payload starts at byte 5. Flag
    // 0x08 adds four bytes and 0x20 one, which are skipped unread.
    void Datagram(const uint8_t* p, int n)
    {
        if (n < 2) return;
        const uint8_t flags = p[0];
        const int type = p[1];
        int pos = 2, seq = -1;
        if (flags & 0x10) seq = p[pos++];
        pos += flags & 7;
        if (flags & 0x08) pos += 4;
        if (flags & 0x20) pos += 1;
        // A header that claims more bytes than arrived is dropped. Equality is allowed and means
        // an empty payload.
        if (pos > n) return;
        const Bytes payload(p + pos, p + n);
        if (seq >= 0) {
            // The number is queued before the test for a repeat, because a client that sends a
            // datagram again may have missed the first acknowledgement. The search keeps one
            // number from being queued twice, and the set then stops a repeat from being processed
            // twice.
            if (std::find(acks.begin(), acks.end(), seq) == acks.end()) acks.push_back(static_cast<uint8_t>(seq));
            if (!seen.insert(seq).second) return;
        }
        if (type == 253 && payload.size() >= 4) {
            // The reply returns the first four payload bytes, by which it matches the request,
            // followed by four bytes of the server's own.
            Bytes reply(payload.begin(), payload.begin() + 4);
            for (uint8_t b : {0x78, 0x56, 0x34, 0x12}) reply.push_back(b);
            SendSeq(254, reply);
        } else if (type == 5 && !payload.empty()) {
            // The decoder keeps all records since the start, so the old size marks where this
            // datagram's records begin and no earlier login message is reported again.
            const size_t before = records.records.size();
            records.Datagram(payload.data(), static_cast<int>(payload.size()));
            for (size_t i = before; i < records.records.size(); ++i)
                if (records.records[i].type == 8 && records.records[i].kind == 20 && onLoginMessage)
                    onLoginMessage(records.records[i]);
        }
    }

    sockaddr_in client{};
    bool haveClient = false;
    uint8_t nextSeq = 0;
    std::deque<uint8_t> acks;
    std::set<int> seen;
};

// A motion state at the given position, left as finished output because it is embedded in an add
// or update record rather than read here.
std::unique_ptr<EventBuf> Motion(float x, float y, float z)
{
    _object_position s;
    s.position = gvector(x, y, z);
    auto b = std::make_unique<EventBuf>(64);
    b->BeginWrite();
    WHXMObject::WriteMotion(*b, s);
    b->EndWrite();
    return b;
}

// Copies the strings of a global Lua array up to its first nil. A global that is not a table gives
// an empty list, and the stack is left as it was found.
std::vector<std::string> LuaStrings(lua_State* L, const char* global)
{
    std::vector<std::string> out;
    lua_getglobal(L, global);
    for (int i = 1; lua_istable(L, -1); ++i) {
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

}  // namespace

TEST(ClientEngineLoopback, LoginThenObjectsReachTheScriptsAndTheObjectEngine)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("ce_loop_" + std::to_string(getpid()));
    fs::create_directories(dir / "lua/datagen");
    fs::create_directories(dir / "kr");
    std::ofstream(dir / "lua/datagen/makeobjtable_direct.lua")
        << "OManager.DefineEntity('object', 'loopship', 'StdShipClass', 'Ship', {})\n";
    std::ofstream(dir / "kr/kr.lua") << R"LUA(
seen = {}
function ObjectAdd(n, o, t) seen[#seen + 1] = string.format("add %d:%d %d", n, o, t) end
function ObjectUpdate(n, o) seen[#seen + 1] = string.format("update %d:%d", n, o) end
function ObjectRemove(n, o) seen[#seen + 1] = string.format("remove %d:%d", n, o) end
)LUA";
    fs::path old = fs::current_path();
    // Init finds its scripts by paths relative to the working folder, so the change must come
    // before it.
    fs::current_path(dir);
    {
        CommandProcessor processor;
        g_commandProcessor = &processor;
        ServerPeer server;
        auto engine = std::make_unique<ClientEngine>();
        SetEventReceiver(engine.get());
        ASSERT_EQ(engine->Init(0), 1);
        lua_State* L = engine->GetLuaState();
        const uint32_t type = GetObjectManager()->ObjectNameToType("loopship");
        ASSERT_NE(type, kNoTypeId);

        WHXMClientInst* client = engine->GetNetClient();
        // The server's port is known only at run time and has to be set before Connect.
        client->SetServerPort(server.port);
        int logins = 0;
        server.onLoginMessage = [&](const ClientRecord&) {
            // The login takes two exchanges: the client's first message is answered with the
            // version reply and every later one with the login result.
            if (logins++ == 0) {
                const uint8_t c8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                uint8_t c24[24] = {};
                server.SendSeq(5, LoginReplyDatagram(*VersionReplyBody(true, c8, c24, "$2a$04$abcdefghijklmnopqrstuu")));
            } else {
                server.SendSeq(5, LoginReplyDatagram(*LoginResultBody(true, "welcome")));
            }
        };
        // Lets client and server take turns on this thread until the condition holds or five
        // seconds have passed. The condition is tested once more at the end, so success in the
        // last turn still counts.
        auto run = [&](const std::function<bool()>& done) {
            const uint64_t end = GetMilliseconds() + 5000;
            while (GetMilliseconds() < end && !done()) {
                engine->GetLoop().ProcessIO();
                server.Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return done();
        };
        client->Connect("127.0.0.1", "bob", "pw", 0);
        ASSERT_TRUE(run([&] { return client->IsConnected(); }));

        EventBuf add1, add2, update, remove;
        auto m1 = Motion(10, 20, 30), m2 = Motion(-5, 0, 5), m3 = Motion(11, 21, 31);
        add1.BeginWrite();
        ObjectAdd(add1, 4, 1, static_cast<uint16_t>(type), *m1);
        add1.EndWrite();
        add2.BeginWrite();
        ObjectAdd(add2, 4, 2, static_cast<uint16_t>(type), *m2);
        add2.EndWrite();
        update.BeginWrite();
        ObjectUpdate(update, 4, 1, *m3);
        update.EndWrite();
        remove.BeginWrite();
        ObjectRemove(remove, 4, 2);
        remove.EndWrite();
        // All four records go out together, so the expected list also checks that their order
        // survives packing, transport and decoding.
        server.SendRecords({&add1, &add2, &update, &remove});
        ASSERT_TRUE(run([&] { return LuaStrings(L, "seen").size() >= 4; }));

        const std::string t = std::to_string(type);
        EXPECT_EQ(LuaStrings(L, "seen"),
                  (std::vector<std::string>{"add 4:1 " + t, "add 4:2 " + t, "update 4:1", "remove 4:2"}));
        EXPECT_NE(engine->GetEngine().GetObjectByID(MakeID(4, 1)), nullptr);
        EXPECT_EQ(engine->GetEngine().GetObjectByID(MakeID(4, 2)), nullptr);

        // The engine goes while the command processor and the server still exist. The global
        // pointers are cleared after it, before the processor they refer to leaves scope.
        engine.reset();
        SetEventReceiver(nullptr);
        g_commandProcessor = nullptr;
    }
    // The working folder is restored before the temporary one is deleted.
    fs::current_path(old);
    DestroyObjectManager();
    fs::remove_all(dir);
}
