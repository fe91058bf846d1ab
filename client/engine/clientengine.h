// The client's engine object: it owns the game clock, the object engine, the event loop, the
// input manager, the network client, the radar model and (from the game routine's hand) the
// Lua state, publishes each of them through a process-wide pointer while it lives, receives
// every event the network client delivers (EventIF) and hands it to the scripts, and sends
// the game events the client produces (EventBaseClient).
//
// Life: the game routine constructs it, hands it the Lua state (SetLuaState), calls Init,
// runs the main loop (whose frame tick reads the clock, the input manager and the event loop
// through the accessors below or the process-wide pointers) and destroys it.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oe/usermanager.h"
#include "whxmnet/networkif.h"
#include "zr/events/eventloop.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/zrlog.h"

class WHXMClientInst;
class InputManager;
class RadarModel;

// The global log while the Lua state exists: each line goes to the Lua global GameLog and
// to the script event "CHAT_MSG_PRINT" (a table {msg = text}). Until the scripts define
// GameLog (the start-up script runs after the state is set), lines go to the log that was
// in place before (errors.log), so nothing said in that window is lost.
class LuaLog : public GameLog {
public:
    LuaLog() = default;
    ~LuaLog() override;
    void Write(const char* text) override;
    // The log that takes the lines until the scripts' GameLog exists (null: standard output).
    void SetLogBefore(GameLog* before) { m_before = before; }

private:
    GameLog* m_before = nullptr;
};

class ClientEngine : public EventIF, public EventBaseClient {
public:
    // The members in order (clock, object engine, event loop, input manager), publishes the
    // event loop, object engine, event sender, clock and input manager, runs the input
    // manager's second-stage set-up.
    ClientEngine();
    // Saves the user's settings once more (when the bindings were loaded), closes the Lua
    // state, restores the plain log, destroys the members and clears every pointer.
    ~ClientEngine() override;
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    // ---- EventIF (slot order) ----
    void TimeSync(uint32_t serverValue, uint32_t roundTripMs) override;
    void Notify(int code, intptr_t a, intptr_t b) override;
    void ReportError(const char* text) override;
    void ObjectAdd(uint16_t userid, uint16_t objectid, uint16_t type, EncodeBuffer* state) override;
    void ObjectRemove(uint16_t userid, uint16_t objectid) override;
    void ObjectUpdate(uint16_t userid, uint16_t objectid, EncodeBuffer* state) override;
    void UserAdd(uint16_t userid, uint32_t value, EncodeBuffer* buf) override;
    void UserRemove(uint16_t userid) override;
    void UserUpdate(uint16_t userid, EncodeBuffer* buf) override;
    void GameEvent(EncodeBuffer* event, uint32_t source, uint32_t zero) override;
    void ServerNotify(uint8_t kind, EncodeBuffer* buf) override;
    // ---- EventBaseClient ----
    void SendGameEvent(EncodeBuffer* event, uint32_t target) override;
    void LocalGameEvent(int kind, const void* data) override;

    // The game routine's second step: the engine keeps the state (it closes it at
    // destruction) and installs LuaLog as the global log, remembering the previous one.
    // Publishes the state as g_luaState.
    void SetLuaState(lua_State* L);

    // Network client, object tables, main script "kr/kr.lua", key bindings (see the .cpp).
    // 1 on success; 0 when a progress tick asked to stop or a load failed.
    int Init(int preload);

    // ---- members, for the frame tick and the tests ----
    GameClock& GetClock() { return m_clock; }
    ObjectEngine& GetEngine() { return *m_engine; }
    EventLoop& GetLoop() { return *m_loop; }
    InputManager* GetInput() const { return m_input; }
    WHXMClientInst* GetNetClient() const { return m_net; }
    RadarModel* GetRadar() const { return m_radar; }
    lua_State* GetLuaState() const { return m_lua; }

    // The limit of a coordinate of a position that may enter the world.
    static constexpr float kPositionLimit = 1500000.0f;

    // The step length the engine gives the object engine at Init, in ms.
    static constexpr int32_t kObjectStepMs = 64;

private:
    void LoadObjectTables(int preload, int& ok);

    GameClock m_clock;
    ObjectEngine* m_engine;
    EventLoop* m_loop;
    WHXMClientInst* m_net = nullptr;
    lua_State* m_lua = nullptr;
    InputManager* m_input;
    RadarModel* m_radar = nullptr;
    GameLog* m_previousLog = nullptr;
    LuaLog* m_luaLog = nullptr;
};

// ---- process-wide pointers published by the engine while it lives (null otherwise) ----
// The event receiver: the engine as EventIF (published by the game routine right after it
// constructs the engine; the engine's destruction clears it).
EventIF* GetEventReceiver();
void SetEventReceiver(EventIF* receiver);
// The event sender: the engine as EventBaseClient.
EventBaseClient* GetEventSender();
// The engine's game clock, event loop and network client. The object engine is
// GetObjectEngine() (oe/objectengine.h), the input manager GetInputManager()
// (input/inputmanager.h), the radar model GetRadarModel() (radar/radarmodel.h), the Lua
// state g_luaState (commonlua/luastate.h).
GameClock* GetClientGameClock();
EventLoop* GetClientEventLoop();
WHXMClientInst* GetNetworkClient();
void SetPublishedNetworkClient(WHXMClientInst* client);
// The engine itself (null when none).
ClientEngine* GetClientEngine();

// The process-wide object-definition manager (created on first use, with the program's class
// registry). DestroyObjectManager deletes it (the next use makes a new one).
class ObjectManager;
ObjectManager* GetObjectManager();
void DestroyObjectManager();

// Bit 0: ClientEngine::Init has loaded the key bindings (no user-configuration save before).
extern uint8_t g_userConfigLoaded;
// The player's character id (Game.SetPlayerCharId); read by the radar.
extern uint32_t g_playerCharId;
