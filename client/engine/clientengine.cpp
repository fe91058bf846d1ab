/*
 * Joins the network client, the game's objects and the Lua scripts. Network events arrive through
 * the EventIF methods, which change the object engine where needed and raise Lua globals through
 * RaiseGlobal; SendGameEvent takes events the other way, and LocalGameEvent turns local records
 * into script calls. The constructor publishes the members in static pointers, SetLuaState adds
 * the scripts and their log, and the destructor takes everything down in a fixed order. Without a
 * Lua state the script calls do nothing, but object changes still happen.
 */
#include "client/engine/clientengine.h"
#include "items/itemhandle.h"

#include <cstdio>
#include <cstring>

#include "client/engine/clientengine_lua.h"
#include "client/engine/oelua.h"
#include "commonlua/luacall.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/luastate.h"
#include "commonlua/luatimer.h"
#include "input/inputmanager.h"
#include "oe/objectdef.h"
#include "oe/whxmobject.h"
#include "oeobjects/classregistry.h"
#include "oeobjects/ship.h"
#include "radar/radarmodel.h"
#include "whxmnet/complaint.h"
#include "whxmnet/whxmclient.h"
#include "zr/encode/encodebuffer.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {
EventIF* s_receiver = nullptr;
EventBaseClient* s_sender = nullptr;
GameClock* s_clock = nullptr;
EventLoop* s_loop = nullptr;
WHXMClientInst* s_net = nullptr;
ClientEngine* s_engine = nullptr;
// Owned through GetObjectManager and DestroyObjectManager, unlike the pointers above, which only
// publish objects held elsewhere. It does not end with the engine.
ObjectManager* s_objectManager = nullptr;

// Pushes the global name and its arguments and calls it through the protected call when it is
// a function; push pushes the arguments and answers their count.
template <typename Push>
void RaiseGlobal(lua_State* L, const char* name, Push push)
{
    // A missing state or a global that is no function is passed over silently, and push is then
    // not run. Otherwise the count push returns must match what it left on the stack, since it
    // tells the call where the function lies.
    if (!L) return;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    LuaSafeCall(L, push(L), 0);
}

// Keeps the value unsigned: target 0xC0000000 reaches the scripts as 3221225472, where PushS32
// would give -1073741824 for the same bits.
void PushU32(lua_State* L, uint32_t v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
void PushS32(lua_State* L, int32_t v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }

void PushBuffer(lua_State* L, EncodeBuffer* buf)
{
    // A missing buffer still takes its place as nil, so the argument counts given by the callers
    // stay true.
    if (buf)
        PushEventBuffer(L, *buf);
    else
        lua_pushnil(L);
}

// The position report of a state that may not enter the world: the header, every byte of
// the state's data as "%02x ", a line end. Goes to standard output directly.
// A server can send such states without end: the reports are held to the complaints' limit
// (one kind per verb), the count of those held back follows the next report's header.
void PrintHugePosition(const char* verb, uint16_t node, uint16_t obj, uint32_t type, EncodeBuffer* state)
{
    unsigned held = 0;
    if (!TakeComplaint(verb, &held)) return;
    if (held) std::printf("(%u more states with huge positions held back before)\n", held);
    ObjectManager* om = GetObjectManager();
    std::printf("tried to %s object (%d:%d) type (%s) with huge position:\nstate: ", verb, node, obj,
                om->TypeToObjectName(type));
    if (state) {
        const uint8_t* data = state->GetData();
        for (int i = 0; data && i < state->GetLength(); ++i) std::printf("%02x ", data[i]);
    }
    std::printf("\n");
    std::fflush(stdout);
}
}  // namespace

uint8_t g_userConfigLoaded = 0;
uint32_t g_playerCharId = 0;

EventIF* GetEventReceiver() { return s_receiver; }
void SetEventReceiver(EventIF* receiver) { s_receiver = receiver; }
EventBaseClient* GetEventSender() { return s_sender; }
GameClock* GetClientGameClock() { return s_clock; }
EventLoop* GetClientEventLoop() { return s_loop; }
WHXMClientInst* GetNetworkClient() { return s_net; }
ClientEngine* GetClientEngine() { return s_engine; }
void SetPublishedNetworkClient(WHXMClientInst* client) { s_net = client; }

ObjectManager* GetObjectManager()
{
    // Created on first use without a lock, so the first calls must not come from two threads at
    // once.
    if (!s_objectManager) {
        s_objectManager = new ObjectManager();
        SetClassDefs(*s_objectManager);
    }
    return s_objectManager;
}

void DestroyObjectManager()
{
    // The ships' and add-ons' definition lookups go through the services: never to a freed manager.
    if (GetShipServices().objects == s_objectManager)
        GetShipServices().objects = nullptr;
    delete s_objectManager;
    s_objectManager = nullptr;
}

// ---- LuaLog ----

LuaLog::~LuaLog() = default;

void LuaLog::Write(const char* text)
{
    lua_State* L = g_luaState;
    if (!text) text = "";
    bool scriptLog = false;
    // GameLog is looked up again for each line, so output moves to the scripts as soon as they
    // define it and goes back to the earlier log if they remove it.
    if (L) {
        lua_getglobal(L, "GameLog");
        scriptLog = lua_isfunction(L, -1);
        lua_pop(L, 1);
    }
    if (!scriptLog) {
        if (m_before)
            m_before->Write(text);
        else
            GameLog::Write(text);
    }
    // Does nothing when the lookup above found no function, so a line is not written twice. The
    // ProcessEvent call below is independent of it and also runs for lines that went to the
    // earlier log.
    RaiseGlobal(L, "GameLog", [text](lua_State* S) {
        lua_pushstring(S, text);
        return 1;
    });
    RaiseGlobal(L, "ProcessEvent", [text](lua_State* S) {
        lua_pushstring(S, "CHAT_MSG_PRINT");
        lua_newtable(S);
        lua_pushstring(S, text);
        // The table is at -2 while the text is on top; setting the field pops the text and leaves
        // the event name and the table as the two arguments.
        lua_setfield(S, -2, "msg");
        return 2;
    });
}

// ---- construction and destruction ----

ClientEngine::ClientEngine()
    : m_clock(), m_engine(new ObjectEngine()), m_loop(new EventLoop()), m_input(new InputManager())
{
    // The pointers are set before the input manager's Init, so code reached from there can already
    // use them. s_receiver is not set here; it stays as it was until SetEventReceiver is called.
    s_loop = m_loop;
    SetObjectEngine(m_engine);
    s_sender = this;
    s_clock = &m_clock;
    ZRSetSceneClock(&m_clock);  // scene objects move on the game clock
    SetInputManager(m_input);
    s_engine = this;
    m_net = nullptr;
    m_lua = nullptr;
    m_radar = nullptr;
    m_input->Init();
    m_previousLog = nullptr;
    g_userConfigLoaded = 0;
}

// Passing null clears both pointers and leaves the event loop and the log alone.
void ClientEngine::SetLuaState(lua_State* L)
{
    m_lua = L;
    g_luaState = L;
    if (!L) return;
    // The scripts' Timer objects run on this engine's event loop (ProcessIO in the frame).
    SetLuaEventLoop(m_loop);
    // Runs once per engine. On a later call with another state the global log is already m_luaLog,
    // and storing that as the previous log would make LuaLog forward lines to itself.
    if (!m_luaLog) {
        m_luaLog = new LuaLog();
        m_previousLog = SetGameLog(m_luaLog);
        m_luaLog->SetLogBefore(m_previousLog);
    }
}

// Users of a part go before the part: first the hold on the ship and the objects, then the
// scripts, then the radar and the network client, and last the input manager, the event loop and
// the object engine. The settings are saved in step 4 because m_input must still exist for it.
ClientEngine::~ClientEngine()
{
    // 1. The hold on the controlled ship.
    ReleaseControlledShip();
    // 2.
    m_engine->Clear();
    // 3.
    if (m_lua) {
        if (m_luaLog) {
            // The old log comes back before LuaLog is deleted and the state closed, so lines
            // logged during the close neither reach a deleted object nor call into a closing
            // state.
            SetGameLog(m_previousLog);
            delete m_luaLog;
            m_luaLog = nullptr;
        }
        // Closed while the event loop, input manager and object engine still exist, since
        // finalizers of Lua objects such as timers may run now.
        CloseLuaState(m_lua);
        // Cleared only if it still names this engine's state; a state published by someone else
        // since then is kept. The loop pointer below follows the same rule.
        if (g_luaState == m_lua) g_luaState = nullptr;
        if (GetLuaEventLoop() == m_loop) SetLuaEventLoop(nullptr);
        m_lua = nullptr;
    } else if (m_previousLog) {
        // Nothing replaced the log when no state was ever set; a null previous log would
        // otherwise put the process default in place of the game's own log.
        SetGameLog(m_previousLog);
    }
    m_previousLog = nullptr;
    // 4.
    ClientEngineSaveUserConfig(m_input, g_userConfigLoaded);
    // 5.
    delete m_radar;
    m_radar = nullptr;
    // The clock, sender and loop pointers are cleared only after this, so they can still be used
    // while the client shuts down.
    delete m_net;
    m_net = nullptr;
    s_net = nullptr;
    s_clock = nullptr;
    ZRSetSceneClock(nullptr);
    s_sender = nullptr;
    s_loop = nullptr;
    g_userManager = nullptr;
    SetInputManager(nullptr);
    SetObjectEngine(nullptr);
    WHXMObject::SetEventClient(nullptr);
    RemoveClientInputCallbacks();
    // The cast matters for the comparison: with two base classes, the EventIF part need not have
    // the same address as the whole object. A receiver set by someone else is left in place.
    if (s_receiver == static_cast<EventIF*>(this)) s_receiver = nullptr;
    if (s_engine == this) s_engine = nullptr;
    // 6.
    delete m_input;
    m_input = nullptr;
    delete m_loop;
    m_loop = nullptr;
    delete m_engine;
    m_engine = nullptr;
}

// ---- EventIF ----

void ClientEngine::TimeSync(uint32_t serverValue, uint32_t roundTripMs)
{
    m_clock.SyncToServer(static_cast<int>(serverValue), roundTripMs);
}

void ClientEngine::Notify(int, intptr_t, intptr_t) {}

void ClientEngine::ReportError(const char* text)
{
    if (!text) text = "";
    LogPrintf("%s\n", text);
    lua_State* L = m_lua;
    if (!L) return;
    // Uses the plain Lua calls instead of RaiseGlobal because the error result is handled here:
    // the message is popped and dropped.
    lua_getfield(L, LUA_GLOBALSINDEX, "SendLuaCrashpost");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushstring(L, text);
    // A protected call: an error in the crash report must not unwind through the network
    // client. The error is ignored.
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
}

void ClientEngine::ObjectAdd(uint16_t node, uint16_t obj, uint16_t type, EncodeBuffer* state)
{
    _object record;
    record.nodeid = node;
    record.objectid = obj;
    record.type = type;
    // CreateObject gives a null object when it cannot build this one. The scripts then get the raw
    // state as a fourth argument, which the normal ObjectAdd event does not carry.
    Object* o = GetObjectManager()->CreateObject(&record);
    if (!o) {
        RaiseGlobal(m_lua, "UnknownObjectAdd", [&](lua_State* L) {
            PushS32(L, node);
            PushS32(L, obj);
            PushS32(L, type);
            PushBuffer(L, state);
            return 4;
        });
        return;
    }
    // The state is read before the world check, because the check has to judge the position that
    // has just arrived.
    if (state) o->ReadState(*state);
    if (!o->HasWorldState())
        PrintHugePosition("add", node, obj, type, state);
    else
        o->AddToWorld(true);
    // Gives up this method's own reference on both paths, whether or not the object entered the
    // world. The object must not be used after this, so the script event carries only ids.
    o->Release();
    RaiseGlobal(m_lua, "ObjectAdd", [&](lua_State* L) {
        PushS32(L, node);
        PushS32(L, obj);
        PushS32(L, type);
        return 3;
    });
}

void ClientEngine::ObjectRemove(uint16_t node, uint16_t obj)
{
    // The object is removed before the event, so a script handling ObjectRemove gets only the ids
    // of something already gone. The result also picks the event name, which lets scripts tell a
    // removal that matched nothing.
    bool known = m_engine->RemoveObject(MakeID(node, obj), true);
    RaiseGlobal(m_lua, known ? "ObjectRemove" : "UnknownObjectRemove", [&](lua_State* L) {
        PushS32(L, node);
        PushS32(L, obj);
        return 2;
    });
}

void ClientEngine::ObjectUpdate(uint16_t node, uint16_t obj, EncodeBuffer* state)
{
    Object* o = m_engine->GetObjectByID(MakeID(node, obj));
    if (!o) {
        RaiseGlobal(m_lua, "UnknownObjectUpdate", [&](lua_State* L) {
            PushS32(L, node);
            PushS32(L, obj);
            PushBuffer(L, state);
            return 3;
        });
        return;
    }
    if (state) o->ReadState(*state);
    if (!o->HasWorldState()) {
        PrintHugePosition("update", node, obj, o->type, state);
        // An object already in the world is taken out when an update gives it a position that is
        // not allowed. The ObjectUpdate event below is still raised, using the ids and not the
        // object.
        if (o->IsValid()) o->RemoveFromWorld();
    }
    RaiseGlobal(m_lua, "ObjectUpdate", [&](lua_State* L) {
        PushS32(L, node);
        PushS32(L, obj);
        return 2;
    });
}

void ClientEngine::UserAdd(uint16_t userid, uint32_t value, EncodeBuffer* buf)
{
    RaiseGlobal(m_lua, "UserAdd", [&](lua_State* L) {
        PushU32(L, userid);
        PushU32(L, value);
        PushBuffer(L, buf);
        return 3;
    });
}

void ClientEngine::UserRemove(uint16_t userid)
{
    // Here the event comes first, in contrast to ObjectRemove: while scripts handle UserRemove,
    // the user's objects are still in the engine.
    RaiseGlobal(m_lua, "UserRemove", [&](lua_State* L) {
        PushU32(L, userid);
        return 1;
    });
    m_engine->RemoveNodeObjects(static_cast<uint16_t>(userid & 0xffff));
}

void ClientEngine::UserUpdate(uint16_t userid, EncodeBuffer* buf)
{
    RaiseGlobal(m_lua, "UserUpdate", [&](lua_State* L) {
        PushU32(L, userid);
        PushBuffer(L, buf);
        return 2;
    });
}

void ClientEngine::GameEvent(EncodeBuffer* event, uint32_t a, uint32_t b)
{
    if (!event) return;
    // Node ID 0 means that no ID has been assigned yet. Until then only events of type 2, the type
    // WriteChatEvent writes, go on to the scripts; others are logged and dropped.
    if (m_engine->GetNodeID() == 0) {
        event->BeginRead();
        // The event's type, coded with the table every writer of game events uses.
        if (event->GetUInt8(enctbl::GETYPE) != 2) {
            LogPrintfLevel(2, "GameEvent: weird; I don't have my ID yet\n");
            return;
        }
    }
    RaiseGlobal(m_lua, "GameEvent", [&](lua_State* L) {
        PushEventBuffer(L, *event);
        PushU32(L, a);
        PushU32(L, b);
        return 3;
    });
}

void ClientEngine::ServerNotify(uint8_t kind, EncodeBuffer* buf)
{
    RaiseGlobal(m_lua, "ServerNotify", [&](lua_State* L) {
        PushS32(L, kind);
        PushBuffer(L, buf);
        return 2;
    });
}

// ---- EventBaseClient ----

void ClientEngine::SendGameEvent(EncodeBuffer* event, uint32_t target)
{
    if (!event) return;
    // An event for the own node skips the network and goes straight to the scripts, with 0 as its
    // last argument, as for the other local deliveries below.
    if (target == m_engine->GetNodeID()) {
        GameEvent(event, target, 0);
        return;
    }
    if (m_net) m_net->SendGameEvent(0, event, target);
    // Tells the scripts about an event when there is no connected client to carry it. This can
    // come in addition to the local delivery below.
    if (!m_net || !m_net->IsConnected()) {
        RaiseGlobal(m_lua, "onSendGameEvent", [&](lua_State* L) {
            PushEventBuffer(L, *event);
            PushU32(L, target);
            PushU32(L, 0);
            return 3;
        });
    }
    // The top four bits choose the targets that are also delivered here. 0xC0000000 gives 0xC, so
    // a chat line sent to it reaches the own scripts too; target 5 gives 0 and does not.
    uint32_t top = target >> 28;
    if (top == 0xC || top == 0xA) GameEvent(event, target, 0);
}

void ClientEngine::LocalGameEvent(int kind, const void* data)
{
    // Kinds outside 2 to 12, kind 4 and null data are dropped here. For the rest, kind alone
    // decides which record data is cast to, so the caller must pass the matching localevent type.
    if (kind < 2 || kind > 12 || kind == 4 || !data) return;
    lua_State* L = m_lua;
    switch (kind) {
    case 5:
    case 6: {
        auto* z = static_cast<const localevent::ZoneTrigger*>(data);
        RaiseGlobal(L, "ZoneTrigger", [&](lua_State* S) {
            lua_pushstring(S, kind == 5 ? "EnterZone" : "LeaveZone");
            PushOEObject(S, z->first);
            PushOEObject(S, z->second);
            return 3;
        });
        break;
    }
    case 7: {
        // This case uses the Lua stack directly, so it needs its own null check; the others rely
        // on the one in RaiseGlobal.
        if (!L) return;
        auto* r = static_cast<const localevent::RegistryCall*>(data);
        // The function is found by its registry reference, not by name, and called without
        // arguments. The reference is not released here, so whoever made it still has to free it.
        lua_rawgeti(L, LUA_REGISTRYINDEX, r->ref);
        if (lua_isfunction(L, -1))
            LuaSafeCall(L, 0, 0);
        else
            lua_pop(L, 1);
        break;
    }
    case 8: {
        auto* t = static_cast<const localevent::Trigger*>(data);
        RaiseGlobal(L, "OnTrigger", [&](lua_State* S) {
            lua_pushstring(S, t->text ? t->text : "");
            PushU32(S, t->value);
            return 2;
        });
        break;
    }
    case 11: {
        auto* t = static_cast<const localevent::Text*>(data);
        RaiseGlobal(L, "LocalGameEvent", [&](lua_State* S) {
            PushS32(S, 11);
            lua_pushstring(S, t->text ? t->text : "");
            return 2;
        });
        break;
    }
    // Power-up touches (2) and time-outs (3) come as zero-padded 16-byte records, like the
    // four values of 9, 10 and 12.
    case 2:
    case 3:
    case 9:
    case 10:
    case 12: {
        auto* v = static_cast<const localevent::Values*>(data);
        RaiseGlobal(L, "LocalGameEvent", [&](lua_State* S) {
            PushS32(S, kind);
            // The kind and the four values make the five arguments returned below; a change in the
            // record's length must change that count as well.
            for (uint32_t x : v->v) PushU32(S, x);
            return 5;
        });
        break;
    }
    default:
        break;
    }
}
