#include "commonlua/luatcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "commonlua/luatimer.h"

namespace {

constexpr int kRecvSize = 4096;

IO_EventNode* Watch(IO_Event* e)
{
    EventLoop* loop = GetLuaEventLoop();
    return loop ? loop->AddIOEvent(e) : nullptr;
}

void Unwatch(IO_EventNode*& node)
{
    if (node)
        if (EventLoop* loop = GetLuaEventLoop())
            loop->RemoveIOEvent(node);
    node = nullptr;
}

// The peer has closed its side (or the connection failed): nothing more will arrive.
bool PeerHasClosed(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// End of file with nothing left to read, or an error: the socket stays readable for good.
bool NothingMoreToRead(int fd)
{
    char c;
    const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

// ---- the connection and the listener ----

LuaTCPThingy::LuaTCPThingy(LuaTCP* owner, int descriptor, int initialMask)
    : ZRTCP(descriptor, initialMask), m_owner(owner)
{
}

LuaTCPThingy::~LuaTCPThingy() { CloseSocket(); }

// A side without a handler stops being watched at its first readiness. A connection that has
// ended stays ready for good: its handler is called once more (Recv answers nil, Send -1) and
// the side is no longer watched. The handler is the last thing done: it may disconnect or drop
// the socket, and this object with it.
void LuaTCPThingy::OnReadable()
{
    if (m_owner->m_readRef == LuaTCP::kNoHandler || NothingMoreToRead(fd))
        SetMask(mask & ~kWantRead);
    if (m_owner->m_readRef == LuaTCP::kNoHandler)
        return;
    m_owner->CallHandler(m_owner->m_readRef);
}

void LuaTCPThingy::OnWritable()
{
    if (m_owner->m_writeRef == LuaTCP::kNoHandler || PeerHasClosed(fd))
        SetMask(mask & ~kWantWrite);
    if (m_owner->m_writeRef == LuaTCP::kNoHandler)
        return;
    m_owner->CallHandler(m_owner->m_writeRef);
}

LuaTCPListenThingy::LuaTCPListenThingy(LuaTCP* owner, int port) : ZRTCPListen(port), m_owner(owner) {}

LuaTCPListenThingy::~LuaTCPListenThingy()
{
    // A connection accepted and never taken closes with its listener.
    if (m_lastAccepted >= 0)
        close(m_lastAccepted);
    CloseSocket();
}

void LuaTCPListenThingy::OnAccept(int descriptor, const sockaddr_in&)
{
    if (m_lastAccepted >= 0)
        close(m_lastAccepted);
    m_lastAccepted = descriptor;
    if (m_owner->m_connectRef != LuaTCP::kNoHandler)
        m_owner->CallHandler(m_owner->m_connectRef);
}

// ---- the Lua class ----

const char LuaTCP::className[] = "TCPSocket";
const Luna<LuaTCP>::RegType LuaTCP::methods[] = {
    {"Connect", &LuaTCP::Connect},
    {"Listen", &LuaTCP::Listen},
    {"Accept", &LuaTCP::Accept},
    {"Disconnect", &LuaTCP::Disconnect},
    {"Send", &LuaTCP::Send},
    {"Recv", &LuaTCP::Recv},
    {"GetPeerName", &LuaTCP::GetPeerName},
    {"SetReadHandler", &LuaTCP::SetReadHandler},
    {"SetWriteHandler", &LuaTCP::SetWriteHandler},
    {"SetConnectHandler", &LuaTCP::SetConnectHandler},
    {"GetSocketError", &LuaTCP::GetSocketError},
    {nullptr, nullptr},
};

LuaTCP::LuaTCP(lua_State* L) : m_state(L) {}

lua_State* LuaTCP::HandlerState() const { return g_luaState ? g_luaState : m_state; }

void LuaTCP::Unref(int& ref)
{
    if (ref != kNoHandler)
        if (lua_State* L = HandlerState())
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = kNoHandler;
}

LuaTCP::~LuaTCP()
{
    DropConnection();
    DropListener();
    Unref(m_readRef);
    Unref(m_writeRef);
    Unref(m_connectRef);
}

void LuaTCP::CallHandler(int ref)
{
    lua_State* L = HandlerState();
    if (!L || ref == kNoHandler)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    LuaSafeCall(L, 0, 0);
}

void LuaTCP::CloseConnection()
{
    if (!m_connection)
        return;
    m_connection->CloseSocket();
    Unref(m_readRef);
    Unref(m_writeRef);
}

void LuaTCP::CloseListener()
{
    if (!m_listener)
        return;
    m_listener->CloseSocket();
    Unref(m_connectRef);
}

void LuaTCP::DropConnection()
{
    if (!m_connection)
        return;
    CloseConnection();
    Unwatch(m_connection->m_node);
    delete m_connection;
    m_connection = nullptr;
}

void LuaTCP::DropListener()
{
    if (!m_listener)
        return;
    CloseListener();
    Unwatch(m_listener->m_node);
    delete m_listener;
    m_listener = nullptr;
}

// Connect (host, port): 1 while connecting; nil and a message when the name does not resolve or
// the socket cannot be made. A socket that had a connection lets the old one go first.
int LuaTCP::Connect(lua_State* L)
{
    const char* host = luaL_checkstring(L, 1);
    const int port = LuaCheckInt(L, 2);
    char hostCopy[1024];
    std::snprintf(hostCopy, sizeof hostCopy, "%s", host);
    lua_settop(L, 0);
    DropConnection();
    m_connection = new LuaTCPThingy(this, -1, 0);
    m_connection->m_node = Watch(m_connection);
    const int r = m_connection->Connect(hostCopy, port);
    if (r == 1) {
        lua_pushinteger(L, 1);
        return 1;
    }
    lua_pushnil(L);
    if (r < 0) {
        std::string message = std::string("Unable to resolve hostname '") + hostCopy + "'";
        if (message.size() > 1023)
            message.resize(1023);
        lua_pushlstring(L, message.data(), message.size());
    } else if (const char* e = m_connection->GetSocketError()) {
        lua_pushstring(L, e);
    } else {
        lua_pushnil(L);
    }
    return 2;
}

// Listen (port): 1, or nil and the socket's error when the port could not be bound.
int LuaTCP::Listen(lua_State* L)
{
    const int port = LuaCheckInt(L, 1);
    lua_settop(L, 0);
    DropListener();
    m_listener = new LuaTCPListenThingy(this, port);
    m_listener->m_node = Watch(m_listener);
    if (m_listener->fd < 0) {
        lua_pushnil(L);
        if (const char* e = m_listener->GetSocketError())
            lua_pushstring(L, e);
        else
            lua_pushnil(L);
        return 2;
    }
    lua_pushinteger(L, 1);
    return 1;
}

// Accept (): the connection the listener accepted last, as a new TCPSocket watched for reading
// and writing; nothing without a listener or a connection waiting. Each connection is handed
// out once.
int LuaTCP::Accept(lua_State* L)
{
    if (!m_listener || m_listener->m_lastAccepted < 0)
        return 0;
    const int descriptor = m_listener->m_lastAccepted;
    m_listener->m_lastAccepted = -1;
    LuaTCP* accepted = Luna<LuaTCP>::push(L, L);
    accepted->m_connection = new LuaTCPThingy(accepted, descriptor, IO_Event::kWantRead | IO_Event::kWantWrite);
    accepted->m_connection->m_node = Watch(accepted->m_connection);
    return 1;
}

int LuaTCP::Disconnect(lua_State*)
{
    CloseConnection();
    CloseListener();
    return 0;
}

// Send (data): one send of the whole string; the count it returned (-1 on an error). A peer
// that has gone is an error, never a signal that ends the program.
int LuaTCP::Send(lua_State* L)
{
    size_t length = 0;
    const char* data = luaL_checklstring(L, 1, &length);
    if (!m_connection || m_connection->fd < 0) {
        lua_pushinteger(L, -1);
        return 1;
    }
    const ssize_t n = send(m_connection->fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOBUFS)
        StopWatching();  // the peer is gone: its readiness would call the handlers for ever
    lua_pushinteger(L, static_cast<lua_Integer>(n));
    return 1;
}

// The connection has ended (end of file or a lasting error): it stays readable and writable
// for good, so the loop stops watching it; the script was told by the answer it just got.
void LuaTCP::StopWatching()
{
    if (m_connection)
        m_connection->SetMask(0);
}

// Recv (): 1 to 4096 bytes; nil and the pending error number (0 for none) when the peer closed
// or the read failed; nothing without a connection. After the end of the connection the socket
// is no longer watched: its handlers are not called for it again (a new handler set watches
// it again).
int LuaTCP::Recv(lua_State* L)
{
    if (!m_connection || m_connection->fd < 0)
        return 0;
    char buffer[kRecvSize];
    const ssize_t n = recv(m_connection->fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        lua_pushlstring(L, buffer, static_cast<size_t>(n));
        return 1;
    }
    const bool ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    lua_pushnil(L);
    lua_pushinteger(L, m_connection->GetSocketErrorCode());
    if (ended)
        StopWatching();
    return 2;
}

int LuaTCP::GetPeerName(lua_State* L)
{
    char text[128];
    if (!m_connection || m_connection->fd < 0 || !PeerAddressText(m_connection->fd, text, sizeof text)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, text);
    return 1;
}

void LuaTCP::SetHandler(lua_State* L, int& ref, int maskBit)
{
    Unref(ref);
    const bool set = lua_gettop(L) >= 1 && !lua_isnil(L, 1);
    if (set) {
        lua_settop(L, 1);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    if (maskBit && m_connection)
        m_connection->SetMask(set ? (m_connection->mask | maskBit) : (m_connection->mask & ~maskBit));
}

int LuaTCP::SetReadHandler(lua_State* L)
{
    SetHandler(L, m_readRef, IO_Event::kWantRead);
    return 0;
}

int LuaTCP::SetWriteHandler(lua_State* L)
{
    SetHandler(L, m_writeRef, IO_Event::kWantWrite);
    return 0;
}

int LuaTCP::SetConnectHandler(lua_State* L)
{
    SetHandler(L, m_connectRef, 0);
    return 0;
}

int LuaTCP::GetSocketError(lua_State* L)
{
    ZRTCP* s = m_connection ? static_cast<ZRTCP*>(m_connection) : static_cast<ZRTCP*>(m_listener);
    const char* e = s ? s->GetSocketError() : nullptr;
    if (!e)
        return 0;
    lua_pushstring(L, e);
    return 1;
}

void OpenLuaTCPSocket(lua_State* L) { Luna<LuaTCP>::Register(L); }
