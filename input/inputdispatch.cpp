#include "input/inputdispatch.h"

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"

namespace {
void NotIdle()
{
    lua_State* L = g_luaState;
    if (!L) return;
    lua_getfield(L, LUA_GLOBALSINDEX, "AFKCheckNotIdle");
    if (lua_isfunction(L, -1))
        LuaSafeCall(L, 0, 0);
    else
        lua_pop(L, 1);
}
}  // namespace

void GameCharInput(unsigned char, void*) { NotIdle(); }
void GameKeyInput(int, int, unsigned, void*) { NotIdle(); }
void GameMouseMove(float, float, float, float, unsigned, void*) { NotIdle(); }
void GameMouseButton(int, float, float, float, float, unsigned, void*) { NotIdle(); }
