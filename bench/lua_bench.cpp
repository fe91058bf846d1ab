// One event call from the engine into Lua through LuaSafeCall beside a bare lua_pcall, and
// gvector method calls made from a script; and the event call beside the bare call in
// alternating rounds (bench/peerrounds.h, "x_peer").
#include <benchmark/benchmark.h>

#include "bench/peerrounds.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"

namespace {

struct State {
    State() {
        L = CreateLuaState();
        g_luaState = L;
        luaL_dostring(L,
                      "ticks = 0 function OnIdle(dt) ticks = ticks + dt end\n"
                      "function VectorLoop(n) local v, w = gvector(1, 2, 3), gvector(0.5, 0.25, 0.125)\n"
                      "  for i = 1, n do v:add(w) end return v:x() end\n"
                      "function LengthLoop(n) local v, s = gvector(1, 2, 3), 0\n"
                      "  for i = 1, n do s = s + v:length() end return s end\n"
                      "function OperatorLoop(n) local v, w = gvector(1, 2, 3), gvector(0.5, 0.25, 0.125)\n"
                      "  for i = 1, n do v = v + w end return v:x() end\n"
                      "function EmptyLoop(n) local s = 0 for i = 1, n do s = s + i end return s end");
    }
    ~State() {
        CloseLuaState(L);
        g_luaState = nullptr;
    }
    lua_State* L;
};

void BM_EventThroughLuaSafeCall(benchmark::State& st) {
    State s;
    for (auto _ : st) {
        lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
        lua_pushnumber(s.L, 0.016);
        benchmark::DoNotOptimize(LuaSafeCall(s.L, 1, 0));
    }
}
BENCHMARK(BM_EventThroughLuaSafeCall);

void BM_EventThroughBarePcall(benchmark::State& st) {
    State s;
    for (auto _ : st) {
        lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
        lua_pushnumber(s.L, 0.016);
        benchmark::DoNotOptimize(lua_pcall(s.L, 1, 0, 0));
    }
}
BENCHMARK(BM_EventThroughBarePcall);

void BM_LuaSafeCallVsPcall(benchmark::State& st) {
    State s;
    peerrounds::Run(
        st, 1000,
        [&] {
            lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
            lua_pushnumber(s.L, 0.016);
            LuaSafeCall(s.L, 1, 0);
        },
        [&] {
            lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
            lua_pushnumber(s.L, 0.016);
            lua_pcall(s.L, 1, 0, 0);
        });
}
BENCHMARK(BM_LuaSafeCallVsPcall);

// What the message handler itself costs, whatever reads it: the same event call with a fixed
// handler read from a registry reference (no global read: the handler a script replaces would
// be missed), and with one left for good at the bottom of the stack (no read, no insert, no
// removal). Both beside the bare call, as above: the gap between them and LuaSafeCall is the
// per-call read of `_TRACEBACK` that the scripts' right to replace it requires.
void BM_CachedHandlerVsPcall(benchmark::State& st) {
    State s;
    lua_getfield(s.L, LUA_GLOBALSINDEX, "_TRACEBACK");
    const int ref = luaL_ref(s.L, LUA_REGISTRYINDEX);
    peerrounds::Run(
        st, 1000,
        [&] {
            lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
            lua_pushnumber(s.L, 0.016);
            const int base = lua_gettop(s.L) - 1;
            lua_rawgeti(s.L, LUA_REGISTRYINDEX, ref);
            lua_insert(s.L, base);
            lua_pcall(s.L, 1, 0, base);
            lua_remove(s.L, base);
        },
        [&] {
            lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
            lua_pushnumber(s.L, 0.016);
            lua_pcall(s.L, 1, 0, 0);
        });
    luaL_unref(s.L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(BM_CachedHandlerVsPcall);

void BM_PermanentHandlerVsPcall(benchmark::State& st) {
    State s;
    lua_getfield(s.L, LUA_GLOBALSINDEX, "_TRACEBACK");
    const int slot = lua_gettop(s.L);
    peerrounds::Run(
        st, 1000,
        [&] {
            lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
            lua_pushnumber(s.L, 0.016);
            lua_pcall(s.L, 1, 0, slot);
        },
        [&] {
            lua_getfield(s.L, LUA_GLOBALSINDEX, "OnIdle");
            lua_pushnumber(s.L, 0.016);
            lua_pcall(s.L, 1, 0, 0);
        });
    lua_settop(s.L, slot - 1);
}
BENCHMARK(BM_PermanentHandlerVsPcall);

// Items are single method calls made inside one script loop of 1000.
void RunLoop(benchmark::State& st, const char* fn) {
    State s;
    constexpr int kCalls = 1000;
    for (auto _ : st) {
        lua_getfield(s.L, LUA_GLOBALSINDEX, fn);
        lua_pushnumber(s.L, kCalls);
        lua_pcall(s.L, 1, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(s.L, -1));
        lua_pop(s.L, 1);
    }
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_GVectorMethodFromLua(benchmark::State& st) { RunLoop(st, "VectorLoop"); }
BENCHMARK(BM_GVectorMethodFromLua);

void BM_GVectorLengthFromLua(benchmark::State& st) { RunLoop(st, "LengthLoop"); }
BENCHMARK(BM_GVectorLengthFromLua);

void BM_GVectorOperatorFromLua(benchmark::State& st) { RunLoop(st, "OperatorLoop"); }
BENCHMARK(BM_GVectorOperatorFromLua);

// The loop without any call, for scale.
void BM_EmptyScriptLoop(benchmark::State& st) { RunLoop(st, "EmptyLoop"); }
BENCHMARK(BM_EmptyScriptLoop);

}  // namespace
