// The Lua binding of the UI toolkit: the table `iup`, element handles (full userdata of the
// type "iup handle" holding the element and its serial number), each element's script object,
// the binding's own Lua files under lua/iup/, and the callback bridge that turns every toolkit
// callback into a call of iup.callbackhandler.
#pragma once

#include <lua.hpp>

#include "iup/core/iup.h"

void iuplua_open(lua_State* L);
void iupimlua_open(lua_State* L);

void iuplua_enteriup(lua_State* L);
void iuplua_leaveiup(lua_State* L);

Ihandle* iuplua_checkihandle(lua_State* L, int index);
Ihandle* iuplua_testihandle(lua_State* L, int index);
void iuplua_pushihandle(lua_State* L, Ihandle* self);
Ihandle* iuplua_setstate(lua_State* L, Ihandle* self);
lua_State* iuplua_getstate(Ihandle* self);
void iuplua_pushobject(lua_State* L, Ihandle* self);

int iuplua_call(lua_State* L, int nargs, int nresults);
int iuplua_popresult(lua_State* L);
// The callback answer of a Lua value: nil -2, else the number truncated toward zero (0 when
// the value is no number; clamped to the int range).
int iuplua_toanswer(lua_State* L, int index);

const char* iuplua_optstring(lua_State* L, int index, const char* def);
char** iuplua_checkstringarray(lua_State* L, int index);
int* iuplua_checkintarray(lua_State* L, int index);
Ihandle** iuplua_checkihandlearray(lua_State* L, int index);

int iuplua_dostring(lua_State* L, const char* text, const char* chunkname);
int iuplua_report(lua_State* L, int status);
int iuplua_idle();

// Releases the element's script object and the userdata kept for its pointer attributes.
void iupluaFreeObject(Ihandle* self);
// Makes the toolkit's destruction of an element release its script object.
void iupluaInstallFreeObject();

// The callback bridge: begins a trampoline call of the element's callback (pushes the iup
// table, the message handler, the dispatcher, the name and the object); false when the
// element has no Lua state.
bool iupluaBeginCallback(Ihandle* self, const char* name, lua_State** L);
// A trampoline's callback name and the registry reference that holds it interned in the
// program's state (taken at the first call in that state); one static per trampoline.
struct IupluaCallbackName {
    const char* text;
    unsigned serial = 0;  // the kept state's serial the reference belongs to
    int ref = LUA_NOREF;
};
// The same begin for a trampoline's own name: in the program's state the name is pushed from
// its reference instead of being interned again.
bool iupluaBeginCallback(Ihandle* self, IupluaCallbackName& name, lua_State** L);
// Ends it: calls the dispatcher with the nargs values pushed since, answers the converted
// result and leaves the stack as it was before the begin.
int iupluaEndCallback(lua_State* L, int nargs);
// For the callbacks that read their results themselves: pushes the dispatcher, the name and
// the object only, to be called with iuplua_call; false when the element has no Lua state.
bool iupluaPushDispatcher(Ihandle* self, const char* name, lua_State** L);

// The 23 standard control openers, in their opening order.
void iupluaOpenControls(lua_State* L);
// Runs a binding file as the control openers do: loaded, run, its leftovers dropped; a file
// that does not load or run is named in the game log with its Lua error.
void iupluaRunQuiet(lua_State* L, const char* filename);
