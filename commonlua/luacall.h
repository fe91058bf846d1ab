// Calls from the engine into Lua: the protected call every event and query goes through,
// the script runner, the error report (also the state's panic function) and the engine
// queries answered by the scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "items/itemhandle.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

// Calls the function below nargs arguments on top of the stack with _TRACEBACK as message
// handler. Success: the results replace the function and arguments. Error: the message goes
// to the global logerror (when it is a function) and to standard output, and the stack is
// back at the height it had before the function was pushed. Returns lua_pcall's status.
int LuaSafeCall(lua_State* L, int nargs, int nresults);
// Prepares the state that CreateLuaState makes for fast LuaSafeCalls (one state at a time);
// null when CloseLuaState closes it.
void LuaKeepSafeCallHandler(lua_State* L);
// Nonzero, and different for every state kept so, while L is the state kept above; 0 for any
// other state (and after the kept state's close).
unsigned LuaKeptStateSerial(lua_State* L);
// Interns name in the kept state and keeps it in a registry reference of its own (read back
// with one lua_rawgeti, no hashing); LUA_NOREF when L is not the kept state. Valid while
// LuaKeptStateSerial answers what it answered at the keep.
int LuaKeepName(lua_State* L, const char* name);

// Loads a script through the archive-aware loader and runs it with LuaSafeCall (all results
// stay on the stack). Returns the failing step's status, else 0.
int LuaRunFile(lua_State* L, const char* path);

// Prints "*** Lua error: <top value>" and the stack trace to standard output and pops the
// value. A Lua C function (0 results); the state's panic function.
int LuaErrorReport(lua_State* L);

// Pushes text (null: "") and prints the error report for it without raising.
void LuaReportMessage(lua_State* L, const char* text);

// The truth value at index; nil or no value raises the argument error "boolean expected".
bool CheckBoolean(lua_State* L, int index);

// Script numbers as integers, truncated toward zero. A number that is not finite or lies
// outside the integer's range raises the argument error "number out of range" for argument
// arg (converting it would be undefined).
int LuaCheckInt(lua_State* L, int arg);                // a number is required
int LuaOptInt(lua_State* L, int arg, int def);         // def for none or nil
int LuaCheckedInt(lua_State* L, int arg, lua_Number n);  // a value computed from argument arg
int64_t LuaCheckedInt64(lua_State* L, int arg, lua_Number n);
// Script numbers for fields that take whatever number a script gives: NaN gives 0, a number
// beyond the field's range gives the nearest end of it, integers are truncated toward zero.
int32_t ClampedInt32(lua_Number n);
float ClampedFloat(lua_Number n);

// The object state table {position, velocity, angvelocity (gvectors), orientation (quaternion)}
// of an object's motion record. Reading fills every part: a missing field gives zero vectors
// and the identity orientation; a present field of the wrong type raises the type error.
void ReadObjectStateTable(lua_State* L, int index, gvector& position, gvector& velocity, gvector& angvelocity,
                          quaternion& orientation);
// Pushes a new table with new userdata copies of the four parts.
void PushObjectStateTable(lua_State* L, const gvector& position, const gvector& velocity,
                          const gvector& angvelocity, const quaternion& orientation);

// Pushes {x = gvector(row 0), y = gvector(row 1), z = gvector(row 2)} of a row-major 3x3 matrix.
void PushMatrixTable(lua_State* L, const float* m);

// The script event ProcessEvent, raised when the global is a function (the status is ignored):
// (name) alone.
void ProcessEvent(const char* name);
// ("CHAT_MSG_PRINT", {msg = text}) for a game-log line.
void ProcessChatMsgPrintEvent(const char* text);
// ("COMMAND", id) for a command the scripts registered, and the array of its words after the
// name as a third argument when there are any.
void ProcessCommandEvent(int id, const std::vector<std::string>& words);
// ("STARTDEMOMODELOOP", demo name).
void ProcessStartDemoModeLoopEvent(const char* demo);

// ---- Queries answered by the scripts (each restores the stack height it found) ----

// The engine's item queries: the global FindInventoryItem with the id, GetFirstInventoryItem
// with the container (no argument when it is 0), GetNextInventoryItem without arguments (the
// iteration lives in the scripts). Each answers a new counted reference to the item of the
// InventoryItem it returned; a missing global, an error, nil, an empty handle and any value
// that is not an InventoryItem all answer no item (nothing is raised).
ItemRef FindInventoryItem(uint32_t id);
ItemRef GetFirstInventoryItem(uint32_t container);
ItemRef GetNextInventoryItem();
// How the queries read the item record of an InventoryItem value (installed by the class;
// without it the queries find nothing).
void SetLuaInventoryItemReader(InventoryItemRef* (*reader)(lua_State* L, int index));

bool IsInMyGroup(uint16_t node);
bool IsCharInMyGroup(uint32_t character);
bool IsTeammate(uint16_t a, uint16_t b);
bool IsCharTeammate(uint32_t character, uint16_t node);
// The status (0 when the global is missing, fails or answers nil); first and second, when
// given, get 0 and then the second and third results that are not nil.
int GetFriendlyStatus(uint16_t node, int* first, int* second);
// The number of members of the player's group: 0 when the global is missing, fails or answers
// no number.
int GetNumGroupMembers();
// The primary ship of the group member at index: its object id and node id (each 0 when the
// global is missing or fails, or its result is not a number). False without two numbers.
bool GetGroupMemberPrimaryShipID(int index, uint32_t* objectId, uint16_t* nodeId);
bool IsPlayerInNoFireZone();
// The ship skin of the low 8 bits of index (entry 0 is always null), read once from ShipSkins.
const char* GetShipSkinName(int index);
// The ship colour (red, green, blue, alpha; linear when the renderer works in linear light) of
// the low 8 bits of index, modulo the number of colours when it is not below it. The first call
// runs "lua/dat/shippalette.lua" and takes up to 256 gvectors of the global ShipPalette as sRGB
// colours (an entry that is not a gvector raises the type error); no script or no colour gives
// the one colour opaque white.
const float* GetShipPaletteColor(int index);

// Once per frame tick: every 7501 ms at most, samples the network client's statistics (stats
// answers statistic 8, the packet-loss figure; 12, the cumulative lost packets; 6, the ping in
// tenths of milliseconds) and tells the script's DisplayPacketLossIndicator whether the
// connection looks bad. nowMs is the wall clock in milliseconds.
void UpdatePacketLossIndicator(const std::function<int(int)>& stats, uint64_t nowMs);

// Functions only the game server implements.
int GroupIdOf(uint32_t character);
int IsNodeTeammateOfCharId(uint16_t node, uint32_t character);
int IsNodeFriendlyToMines(uint16_t node, uint32_t character);
int RemoveCharMine(uint32_t character, uint32_t object);
