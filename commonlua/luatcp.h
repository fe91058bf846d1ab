// The Lua class TCPSocket: plain TCP connections and listeners for the scripts, watched by the
// game's event loop, calling script handlers when they become readable or writable or accept
// a connection. Game thread only.
#pragma once

#include <lua.hpp>

#include "commonlua/luna.h"
#include "zr/net/netsock.h"

class LuaTCP;

// A connection of a TCPSocket: the socket plus its owner and its place in the event loop.
class LuaTCPThingy : public ZRTCP {
public:
    LuaTCPThingy(LuaTCP* owner, int fd, int mask);
    ~LuaTCPThingy() override;
    void OnReadable() override;
    void OnWritable() override;

    LuaTCP* m_owner;
    IO_EventNode* m_node = nullptr;
};

// A listener of a TCPSocket; the descriptor of the last accepted connection waits for Accept.
class LuaTCPListenThingy : public ZRTCPListen {
public:
    LuaTCPListenThingy(LuaTCP* owner, int port);
    ~LuaTCPListenThingy() override;
    void OnAccept(int fd, const sockaddr_in& address) override;

    LuaTCP* m_owner;
    IO_EventNode* m_node = nullptr;
    int m_lastAccepted = -1;
};

class LuaTCP {
public:
    static constexpr int kNoHandler = -2;

    explicit LuaTCP(lua_State* L);
    ~LuaTCP();

    static const char className[];
    static const Luna<LuaTCP>::RegType methods[];

    int Connect(lua_State* L);
    int Listen(lua_State* L);
    int Accept(lua_State* L);
    int Disconnect(lua_State* L);
    int Send(lua_State* L);
    int Recv(lua_State* L);
    int GetPeerName(lua_State* L);
    int SetReadHandler(lua_State* L);
    int SetWriteHandler(lua_State* L);
    int SetConnectHandler(lua_State* L);
    int GetSocketError(lua_State* L);

    // Calls the handler of that registry reference on the game's Lua state (nothing for none).
    void CallHandler(int ref);

    int m_readRef = kNoHandler;
    int m_writeRef = kNoHandler;
    int m_connectRef = kNoHandler;
    LuaTCPThingy* m_connection = nullptr;
    LuaTCPListenThingy* m_listener = nullptr;
    lua_State* m_state;

private:
    // The game's Lua state, or the one that made the socket while there is none.
    lua_State* HandlerState() const;
    void Unref(int& ref);
    void CloseConnection();
    void CloseListener();
    // Closes, unregisters and deletes the connection or the listener.
    void DropConnection();
    void DropListener();
    void SetHandler(lua_State* L, int& ref, int maskBit);
    void StopWatching();
};

void OpenLuaTCPSocket(lua_State* L);
