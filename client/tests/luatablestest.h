// The tests' way to a table of the client's Lua state without making the whole state: the
// functions the client's lists give that table, registered into a plain state.
#pragma once

#include <cstring>

#include "client/lua/luatables.h"

inline void RegisterClientLuaTable(lua_State* L, const char* table)
{
    const LuaStateContents& c = ClientLuaStateContents();
    auto add = [&](const luaL_Reg* list) {
        for (; list && list->name; list++)
            RegisterLuaFunction(L, table, list->name, list->func);
    };
    if (!std::strcmp(table, "joystick") && c.openJoystick) {
        c.openJoystick(L);
        lua_pop(L, 1);
    }
    for (int i = 0; i < kLuaInterfaceTableCount; i++)
        if (!std::strcmp(kLuaInterfaceTables[i], table))
            add(c.interfaceTables[i]);
    for (int g = 0; g < c.singleFunctionGroups; g++)
        if (c.singleFunctions[g].table && !std::strcmp(c.singleFunctions[g].table, table))
            add(c.singleFunctions[g].functions);
}
