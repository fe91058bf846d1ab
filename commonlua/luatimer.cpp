/*
 * Backs each script timer with a pooled record that the event loop fires and that holds a registry
 * reference to the callback plus the state to call it on. SetTimeout stores the callback and
 * schedules the record; when the time comes OnTimer runs the callback through the protected call.
 * New records also join a linked list, which lets LuaKillAllTimers stop the timers of one state
 * without touching their userdata. The loop must be set before a Timer is created, since the
 * record takes it in its constructor.
 */
#include "commonlua/luatimer.h"

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "zr/kernel/fsa_alloc.h"

namespace {

EventLoop* g_luaEventLoop = nullptr;
LuaTimerThingy* g_liveTimers = nullptr;

// Rounds the record up to whole pointers: with 8-byte pointers, 60 bytes would become (60 + 7) / 8
// * 8 = 64.
constexpr size_t kRecordSize = (sizeof(LuaTimerThingy) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
using TimerPool = FSA_Alloc<kRecordSize, 85>;

// Walks the links rather than the records, so the head needs no special case; a record no longer
// on the list is left alone.
void Unlink(LuaTimerThingy* t) {
    for (LuaTimerThingy** p = &g_liveTimers; *p; p = &(*p)->m_next) {
        if (*p == t) {
            *p = t->m_next;
            t->m_next = nullptr;
            return;
        }
    }
}

}  // namespace

void SetLuaEventLoop(EventLoop* loop) { g_luaEventLoop = loop; }
EventLoop* GetLuaEventLoop() { return g_luaEventLoop; }

// ---- the record ----

void* LuaTimerThingy::operator new(size_t) { return TimerPool::Alloc(); }
void LuaTimerThingy::operator delete(void* p) { TimerPool::Free(p); }

LuaTimerThingy::LuaTimerThingy() : Timer_Event(g_luaEventLoop), m_state(g_luaState) {
    m_next = g_liveTimers;
    g_liveTimers = this;
}

LuaTimerThingy::~LuaTimerThingy() { Timer_Event::Kill(); }

void LuaTimerThingy::ReleaseCallback() {
    if (m_ref != LUA_NOREF && m_state) luaL_unref(m_state, LUA_REGISTRYINDEX, m_ref);
    m_ref = LUA_NOREF;
}

void LuaTimerThingy::OnTimer(uint64_t) {
    if (m_ref == LUA_NOREF || !m_state) return;
    lua_State* L = m_state;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    // SetTimeout stores whatever value it was given, so a reference to something else is popped
    // uncalled.
    if (lua_isfunction(L, -1))
        LuaSafeCall(L, 0, 0);
    else
        lua_pop(L, 1);
}

// ---- the Lua class ----

const char LuaTimer::className[] = "Timer";
const Luna<LuaTimer>::RegType LuaTimer::methods[] = {
    {"SetTimeout", &LuaTimer::SetTimeout},
    {"Kill", &LuaTimer::Kill},
    {"IsActive", &LuaTimer::IsActive},
    {nullptr, nullptr},
};

LuaTimer::LuaTimer(lua_State*) : m_timer(new LuaTimerThingy) {}

LuaTimer::~LuaTimer() {
    if (!m_timer) return;
    m_timer->ReleaseCallback();
    Unlink(m_timer);
    delete m_timer;
    m_timer = nullptr;
}

int LuaTimer::SetTimeout(lua_State* L) {
    // Not a number: 0 (no schedule); a number no int holds raises "number out of range".
    const int ms = lua_isnumber(L, 1) ? LuaCheckedInt(L, 1, lua_tonumber(L, 1)) : 0;
    if (lua_gettop(L) >= 2) {
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);  // the last argument
        // Must precede the new m_state: the old reference belongs to the registry of the old
        // state.
        m_timer->ReleaseCallback();
        m_timer->m_ref = ref;
        m_timer->m_state = g_luaState ? g_luaState : L;
    }
    // Without a loop there is nothing to schedule on.
    if (ms > 0 && m_timer->GetLoop()) m_timer->Timer_Event::SetTimeout(ms);
    return 0;
}

int LuaTimer::Kill(lua_State*) {
    m_timer->Timer_Event::Kill();
    m_timer->ReleaseCallback();
    return 0;
}

int LuaTimer::IsActive(lua_State* L) {
    lua_pushboolean(L, m_timer->Timer_Event::IsActive());
    return 1;
}

int LuaKillAllTimers(lua_State* L) {
    for (LuaTimerThingy* t = g_liveTimers; t;) {
        // Saved first, because m_next is cleared below.
        LuaTimerThingy* next = t->m_next;
        if (t->m_state == L) {
            t->Timer_Event::Kill();
            t->ReleaseCallback();
        }
        t->m_next = nullptr;
        t = next;
    }
    g_liveTimers = nullptr;
    return 0;
}

void OpenLuaTimer(lua_State* L) { Luna<LuaTimer>::Register(L); }
