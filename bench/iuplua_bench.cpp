// A button's ACTION through its trampoline (state lookup, dispatcher, object, message
// handler, result conversion) beside a plain lua_pcall of the same Lua function, separately
// and in alternating rounds (bench/peerrounds.h, "x_peer").
#include <benchmark/benchmark.h>

#include "bench/peerrounds.h"
#include "commonlua/luastate.h"
#include "iup/iuplua5/iupkr_ui.h"
#include "iup/iuplua5/iuplua.h"

namespace {

struct State {
    State() {
        InstallLuaUserInterface();
        L = CreateLuaState();
        g_luaState = L;
        // Without the lua/iup files: the dispatcher is defined here.
        luaL_dostring(L, "count = 0 function handler(name, obj) count = count + 1 return -2 end "
                         "iup.callbackhandler = handler b = iup.Button('b') iup.SetAttribute(b, 'ACTION', 'button_action')");
        lua_getglobal(L, "b");
        self = iuplua_testihandle(L, -1);
        lua_pop(L, 1);
        action = IupGetFunction("button_action");
    }
    ~State() {
        CloseLuaState(L);
        g_luaState = nullptr;
        SetLuaUIToolkit(LuaUIToolkit{nullptr, nullptr});
    }
    lua_State* L;
    Ihandle* self = nullptr;
    Icallback action = nullptr;
};

void BM_TrampolineCall(benchmark::State& st) {
    State s;
    for (auto _ : st) benchmark::DoNotOptimize(s.action(s.self));
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_TrampolineCall);

void BM_PlainPcall(benchmark::State& st) {
    State s;
    for (auto _ : st) {
        lua_getglobal(s.L, "handler");
        lua_pushstring(s.L, "action");
        lua_pushnil(s.L);
        lua_pcall(s.L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(s.L, -1));
        lua_pop(s.L, 1);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainPcall);

void BM_TrampolineVsPcall(benchmark::State& st) {
    State s;
    peerrounds::Run(
        st, 1000, [&] { benchmark::DoNotOptimize(s.action(s.self)); },
        [&] {
            lua_getglobal(s.L, "handler");
            lua_pushstring(s.L, "action");
            lua_pushnil(s.L);
            lua_pcall(s.L, 2, 1, 0);
            benchmark::DoNotOptimize(lua_tonumber(s.L, -1));
            lua_pop(s.L, 1);
        });
}
BENCHMARK(BM_TrampolineVsPcall);

}  // namespace
