/*
 * Creates the single global profile store on demand and deletes it; repeating either call changes
 * nothing.
 */
#include "commonlua/lallocprof.h"

LuaAllocationProfile* g_luaAllocationProfile = nullptr;

void CreateLuaAllocationProfile()
{
    if (!g_luaAllocationProfile)
        g_luaAllocationProfile = new LuaAllocationProfile;
}

void DestroyLuaAllocationProfile()
{
    delete g_luaAllocationProfile;
    g_luaAllocationProfile = nullptr;
}
