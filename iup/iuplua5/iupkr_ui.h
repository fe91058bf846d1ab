// The user interface's part in the game's Lua state: the toolkit, its control classes and the
// Lua binding opened in their fixed order, and their teardown.
#pragma once

#include <lua.hpp>

// The last step of the Lua state's creation and the second half of ResetIup.
void OpenUserInterface(lua_State* L);
// Destroys every dialog of the toolkit's list and closes the toolkit.
void CloseUserInterface();
// Installs the two as the Lua state's UI hooks; call before the state is created.
void InstallLuaUserInterface();
