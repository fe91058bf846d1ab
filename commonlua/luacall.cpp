/*
 * Carries calls from the engine into Lua and turns script values back into C++ ones. Events and
 * queries fetch a global function from g_luaState, push their arguments and run it through
 * LuaSafeCall, which supplies the traceback handler and reports failures. Events ask for no
 * results; queries read theirs only after a successful call and then cut the stack back to its
 * starting height. Other bindings share the kept state through LuaKeepName and its serial. Ship
 * skins and palette colours are read from the scripts once and then served from static arrays.
 */
#include "commonlua/luacall.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <cstdio>
#include <mutex>
#include <string>

#include "commonlua/lualoader.h"
#include "commonlua/luamath.h"
#include "commonlua/luastate.h"
#include "commonlua/luna.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/srgb.h"

namespace {

// The state made by CreateLuaState keeps the interned name "_TRACEBACK" in a registry
// reference of its own (an entry of the registry's array part, read without hashing), so that
// a call reads the global without hashing its name again. Other states (made by hand, or a
// coroutine's thread) look the name up each time. Each kept state gets a new serial, which
// other bindings use to tell that the names they kept in it are still there.
lua_State* g_safeCallState = nullptr;
int g_tracebackNameRef = LUA_NOREF;
// Raised before each use, so a kept state does not get the 0 that stands for any other state.
unsigned g_keptStateSerial = 0;

}  // namespace

// A null L clears the state and the reference but leaves the serial alone, so the next state kept
// still gets a number of its own.
void LuaKeepSafeCallHandler(lua_State* L) {
    g_safeCallState = L;
    g_tracebackNameRef = LUA_NOREF;
    if (!L) return;
    ++g_keptStateSerial;
    lua_pushstring(L, "_TRACEBACK");
    g_tracebackNameRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

unsigned LuaKeptStateSerial(lua_State* L) { return L && L == g_safeCallState ? g_keptStateSerial : 0; }

// Each call makes a new registry entry that is not released here, so a name should be kept once
// per state and not once per use.
int LuaKeepName(lua_State* L, const char* name) {
    if (!LuaKeptStateSerial(L)) return LUA_NOREF;
    lua_pushstring(L, name);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

int LuaSafeCall(lua_State* L, int nargs, int nresults) {
    lua_checkstack(L, 2);
    // The function's absolute index, where the handler goes in: with 5 values on the stack and 2
    // arguments, base is 3, the handler takes slot 3 and the function moves to 4.
    const int base = lua_gettop(L) - nargs;
    // The global is read on every call (a script may replace it), raw, without metamethods.
    if (L == g_safeCallState)
        lua_rawgeti(L, LUA_REGISTRYINDEX, g_tracebackNameRef);
    else
        lua_pushstring(L, "_TRACEBACK");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, nresults, base);
    // Takes the handler out again; after a failure the one error message now sits at base.
    lua_remove(L, base);
    if (status == 0) return 0;

    lua_getfield(L, LUA_GLOBALSINDEX, "logerror");
    if (lua_isfunction(L, -1)) {
        // A copy, because lua_pcall consumes its argument and the original must still be there to
        // print.
        lua_pushvalue(L, -2);
        // On failure logerror's own message is left on top and is the one printed.
        lua_pcall(L, 1, 0, 0);
    } else {
        lua_pop(L, 1);
    }
    const char* text = lua_tostring(L, -1);
    std::printf("%s", text ? text : "(error object is not a string)");
    std::fflush(stdout);
    // Drops the message and whatever else the report left, down to just below the function's old
    // slot.
    lua_settop(L, base - 1);
    return status;
}

// The two failures differ on the stack: a load error leaves its message on top, while a failed run
// leaves nothing, because LuaSafeCall has removed it. A caller that goes on using the stack
// restores the height itself, as GetShipPaletteColor does.
int LuaRunFile(lua_State* L, const char* path) {
    int status = LuaLoadFile(L, path);
    if (status != 0) {
        std::printf("Unable to load %s!\nError:\n", path);
        const char* text = lua_tostring(L, -1);
        std::puts(text ? text : "");
        std::fflush(stdout);
        return status;
    }
    status = LuaSafeCall(L, 0, LUA_MULTRET);
    if (status != 0) {
        std::printf("Unable to execute %s!\nError:\n", path);
        std::fflush(stdout);
    }
    return status;
}

// The message is copied into text before the pop, since Lua may free the string once it is off the
// stack. The trace then walks from level 0, the function running now, until lua_getstack finds no
// further level.
int LuaErrorReport(lua_State* L) {
    std::string text = "*** Lua error: ";
    const char* msg = lua_tostring(L, -1);
    text += msg ? msg : "(null)";
    text += "\n";
    lua_pop(L, 1);
    text += "*** Stack trace:\n";
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sln", &ar);
        char line[LUA_IDSIZE + 256];
        // Levels are printed counting from 1, and snprintf cuts a line that is too long for the
        // buffer.
        std::snprintf(line, sizeof line, "   %d %s:%-4d in %s (%s)\n", level + 1, ar.short_src,
                      ar.currentline, ar.name ? ar.name : "(null)", ar.namewhat ? ar.namewhat : "(null)");
        text += line;
    }
    std::printf("%s", text.c_str());
    std::fflush(stdout);
    return 0;
}

void LuaReportMessage(lua_State* L, const char* text) {
    lua_pushstring(L, text ? text : "");
    LuaErrorReport(L);
}

// luaL_typerror does not return, so only a present value is converted. As in Lua itself, 0 and an
// empty string count as true.
bool CheckBoolean(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) luaL_typerror(L, index, "boolean");
    return lua_toboolean(L, index) != 0;
}

// The open bounds lie one beyond the int range because truncation comes after the test:
// -2147483648.5 passes and becomes -2147483648, 2147483647.9 becomes 2147483647, and 2147483648 is
// refused.
int LuaCheckedInt(lua_State* L, int arg, lua_Number n) {
    // The comparisons are false for NaN too.
    if (!(n > -2147483649.0 && n < 2147483648.0)) luaL_argerror(L, arg, "number out of range");
    return static_cast<int>(n);
}

// Doubles of this size have no fraction, so the lower bound is the exact minimum and is accepted,
// while the upper bound, 2 to the 63rd, is already one too many and is refused.
int64_t LuaCheckedInt64(lua_State* L, int arg, lua_Number n) {
    if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0)) luaL_argerror(L, arg, "number out of range");
    return static_cast<int64_t>(n);
}

// The ends are tested before the cast, which would be undefined beyond them: 3e9 gives 2147483647,
// -1e300 gives -2147483648 and 7.9 gives 7.
int32_t ClampedInt32(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n <= -2147483648.0) return INT32_MIN;
    if (n >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(n);
}

// Infinities count as beyond the range too and end at the largest finite float of their sign, so
// the result is finite for whatever input.
float ClampedFloat(lua_Number n) {
    if (std::isnan(n)) return 0.0f;
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(n < -limit ? -limit : n > limit ? limit : n);
}

int LuaCheckInt(lua_State* L, int arg) { return LuaCheckedInt(L, arg, luaL_checknumber(L, arg)); }

int LuaOptInt(lua_State* L, int arg, int def) {
    return lua_isnoneornil(L, arg) ? def : LuaCheckInt(L, arg);
}

void ReadObjectStateTable(lua_State* L, int index, gvector& position, gvector& velocity, gvector& angvelocity,
                          quaternion& orientation) {
    // Makes a relative index absolute, because the pushes below would shift it: -1 with three
    // values on the stack becomes 3. LUA_REGISTRYINDEX and the pseudo-indices below it stay as
    // they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    // The defaults go in first, so when a field raises its type error the outputs hold the fields
    // read so far and defaults for the rest.
    position = velocity = angvelocity = gvector();
    orientation = quaternion();
    struct Field {
        const char* name;
        gvector* v;
    };
    for (const Field& p : {Field{"position", &position}, Field{"velocity", &velocity}, Field{"angvelocity", &angvelocity}}) {
        lua_getfield(L, index, p.name);
        // Copied out before the pop, as the userdata may be collected once nothing holds it.
        if (!lua_isnil(L, -1)) *p.v = CheckGVector(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_getfield(L, index, "orientation");
    if (!lua_isnil(L, -1)) orientation = CheckQuaternion(L, lua_gettop(L));
    lua_pop(L, 1);
}

// Each lua_setfield pops the value it stores, so the new table is back on top before the next push
// and ends up as the one value left.
void PushObjectStateTable(lua_State* L, const gvector& position, const gvector& velocity,
                          const gvector& angvelocity, const quaternion& orientation) {
    lua_createtable(L, 0, 4);
    PushGVector(L, position);
    lua_setfield(L, -2, "position");
    PushGVector(L, velocity);
    lua_setfield(L, -2, "velocity");
    PushGVector(L, angvelocity);
    lua_setfield(L, -2, "angvelocity");
    PushQuaternion(L, orientation);
    lua_setfield(L, -2, "orientation");
}

// Row r starts at m[3 * r], so y is built from m[3], m[4] and m[5].
void PushMatrixTable(lua_State* L, const float* m) {
    lua_createtable(L, 0, 3);
    static const char* const kRows[] = {"x", "y", "z"};
    for (int r = 0; r < 3; ++r) {
        PushGVector(L, gvector(m[3 * r], m[3 * r + 1], m[3 * r + 2]));
        lua_setfield(L, -2, kRows[r]);
    }
}

namespace {
// Pushes the global ProcessEvent and the event name; null when there is no state or handler.
lua_State* BeginProcessEvent(const char* name) {
    // On success the function and the name are left on the stack, and the caller must finish with
    // a LuaSafeCall whose argument count includes the name. On null the stack is as it was.
    lua_State* L = g_luaState;
    if (!L) return nullptr;
    lua_getfield(L, LUA_GLOBALSINDEX, "ProcessEvent");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    lua_pushstring(L, name);
    return L;
}
}  // namespace

void ProcessEvent(const char* name) {
    if (lua_State* L = BeginProcessEvent(name)) LuaSafeCall(L, 1, 0);
}

void ProcessChatMsgPrintEvent(const char* text) {
    lua_State* L = BeginProcessEvent("CHAT_MSG_PRINT");
    if (!L) return;
    lua_createtable(L, 0, 1);
    lua_pushstring(L, text ? text : "");
    lua_setfield(L, -2, "msg");
    LuaSafeCall(L, 2, 0);
}

// Words are pushed with their length, so zero bytes inside them survive, and are stored in order
// from index 1. Without words the third argument is left out and no empty table is passed.
void ProcessCommandEvent(int id, const std::vector<std::string>& words) {
    lua_State* L = BeginProcessEvent("COMMAND");
    if (!L) return;
    lua_pushnumber(L, id);
    if (words.empty()) {
        LuaSafeCall(L, 2, 0);
        return;
    }
    lua_createtable(L, int(words.size()), 0);
    for (size_t i = 0; i < words.size(); ++i) {
        lua_pushlstring(L, words[i].data(), words[i].size());
        lua_rawseti(L, -2, int(i + 1));
    }
    LuaSafeCall(L, 3, 0);
}

void ProcessStartDemoModeLoopEvent(const char* demo) {
    lua_State* L = BeginProcessEvent("STARTDEMOMODELOOP");
    if (!L) return;
    lua_pushstring(L, demo ? demo : "");
    LuaSafeCall(L, 2, 0);
}

// ---- queries ----

namespace {

// Pushes the global name when it is a function; false (nothing pushed) otherwise.
bool PushGlobalFunction(lua_State* L, const char* name) {
    // Only real functions pass; a table with a __call metamethod is treated as missing.
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

InventoryItemRef* (*s_itemReader)(lua_State*, int) = nullptr;

// The reader runs only on a value already known to be an InventoryItem. The item reference is
// taken while that value is still on the stack, because after the lua_settop it may be collected.
ItemRef ItemQuery(const char* global, bool pushArg, uint32_t arg) {
    lua_State* L = g_luaState;
    if (!L) return ItemRef();
    const int top = lua_gettop(L);
    ItemRef item;
    if (PushGlobalFunction(L, global)) {
        if (pushArg) lua_pushnumber(L, arg);
        if (LuaSafeCall(L, pushArg ? 1 : 0, 1) == 0 && s_itemReader && IsLuaUserdataOf(L, -1, "InventoryItem"))
            item = ItemRef::Share(s_itemReader(L, lua_gettop(L)));
    }
    lua_settop(L, top);
    return item;
}

// The answer follows Lua's idea of truth: a script that returns 0 answers true, one that returns
// nil or nothing answers false.
bool BooleanQuery(const char* global, int nargs, const double* args) {
    lua_State* L = g_luaState;
    if (!L) return false;
    const int top = lua_gettop(L);
    bool result = false;
    if (PushGlobalFunction(L, global)) {
        for (int i = 0; i < nargs; ++i) lua_pushnumber(L, args[i]);
        if (LuaSafeCall(L, nargs, 1) == 0) result = lua_toboolean(L, -1) != 0;
    }
    lua_settop(L, top);
    return result;
}

}  // namespace

void SetLuaInventoryItemReader(InventoryItemRef* (*reader)(lua_State*, int)) { s_itemReader = reader; }

ItemRef FindInventoryItem(uint32_t id) { return ItemQuery("FindInventoryItem", true, id); }
ItemRef GetFirstInventoryItem(uint32_t container) {
    return ItemQuery("GetFirstInventoryItem", container != 0, container);
}
ItemRef GetNextInventoryItem() { return ItemQuery("GetNextInventoryItem", false, 0); }

bool IsInMyGroup(uint16_t node) {
    const double a[] = {double(node)};
    return BooleanQuery("IsInMyGroup", 1, a);
}
bool IsCharInMyGroup(uint32_t character) {
    const double a[] = {double(character)};
    return BooleanQuery("IsCharInMyGroup", 1, a);
}
bool IsTeammate(uint16_t a, uint16_t b) {
    const double v[] = {double(a), double(b)};
    return BooleanQuery("IsTeammate", 2, v);
}
bool IsCharTeammate(uint32_t character, uint16_t node) {
    const double v[] = {double(character), double(node)};
    return BooleanQuery("IsCharTeammate", 2, v);
}

int GetFriendlyStatus(uint16_t node, int* first, int* second) {
    if (first) *first = 0;
    if (second) *second = 0;
    lua_State* L = g_luaState;
    if (!L) return 0;
    const int top = lua_gettop(L);
    int status = 0;
    if (PushGlobalFunction(L, "GetFriendlyStatus")) {
        lua_pushnumber(L, node);
        // Asking for exactly 3 results makes lua_pcall pad with nil, so -3, -2 and -1 are the
        // status, first and second however many values the script returned. A nil status converts
        // to 0.
        if (LuaSafeCall(L, 1, 3) == 0) {
            status = int(lua_tointeger(L, -3));
            if (first && !lua_isnil(L, -2)) *first = int(lua_tointeger(L, -2));
            if (second && !lua_isnil(L, -1)) *second = int(lua_tointeger(L, -1));
        }
    }
    lua_settop(L, top);
    return status;
}

int GetNumGroupMembers() {
    lua_State* L = g_luaState;
    if (!L) return 0;
    const int top = lua_gettop(L);
    int count = 0;
    // The chain stops at the first step that fails, and the lua_settop below clears whatever that
    // step left.
    if (PushGlobalFunction(L, "GetNumGroupMembers") && LuaSafeCall(L, 0, 1) == 0 && lua_isnumber(L, -1))
        count = int(lua_tointeger(L, -1));
    lua_settop(L, top);
    return count;
}

bool GetGroupMemberPrimaryShipID(int index, uint32_t* objectId, uint16_t* nodeId) {
    if (objectId) *objectId = 0;
    if (nodeId) *nodeId = 0;
    lua_State* L = g_luaState;
    if (!L) return false;
    const int top = lua_gettop(L);
    bool both = false;
    if (PushGlobalFunction(L, "GetGroupMemberPrimaryShipID")) {
        lua_pushnumber(L, index);
        if (LuaSafeCall(L, 1, 2) == 0) {
            // Each id is judged by itself, so one can be filled in although the function returns
            // false. The object id is read as a lua_Number because the upper half of the uint32_t
            // range does not fit a 32-bit signed integer.
            const bool hasObject = lua_isnumber(L, -2) != 0, hasNode = lua_isnumber(L, -1) != 0;
            if (objectId && hasObject) *objectId = uint32_t(lua_tonumber(L, -2));
            if (nodeId && hasNode) *nodeId = uint16_t(lua_tointeger(L, -1));
            both = hasObject && hasNode;
        }
    }
    lua_settop(L, top);
    return both;
}

// Each level is checked to be a table before it is indexed, since indexing nil would raise an
// error outside any protected call made here. An NFZ of false counts as set, because only nil
// means absent.
bool IsPlayerInNoFireZone() {
    lua_State* L = g_luaState;
    if (!L) return false;
    const int top = lua_gettop(L);
    bool result = false;
    lua_getfield(L, LUA_GLOBALSINDEX, "player");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "zonemodes");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "NFZ");
            result = !lua_isnil(L, -1);
        }
    }
    lua_settop(L, top);
    return result;
}

namespace {
const char* g_shipSkins[256];
bool g_shipSkinsRead = false;
}  // namespace

const char* GetShipSkinName(int index) {
    lua_State* L = g_luaState;
    // Marked as read before the reading starts, so a missing or partly filled ShipSkins is not
    // looked at again. Without a state the mark stays clear and a later call tries.
    if (!g_shipSkinsRead && L) {
        g_shipSkinsRead = true;
        const int top = lua_gettop(L);
        lua_getfield(L, LUA_GLOBALSINDEX, "ShipSkins");
        if (lua_istable(L, -1)) {
            for (int i = 1; i < 256; ++i) {
                lua_rawgeti(L, -1, i);
                // A copy, because Lua's own string may go when the table changes or the state
                // closes. Numbers are skipped, as lua_type tells them from strings.
                if (lua_type(L, -1) == LUA_TSTRING) g_shipSkins[i] = ZRstrdup(lua_tostring(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_settop(L, top);
    }
    // The mask also wraps negative values: -1 asks for entry 255.
    return g_shipSkins[index & 255];
}

namespace {
float g_shipColors[256][4];
int g_shipColorCount = 0;
bool g_shipColorsRead = false;
const float kOpaqueWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void StoreOpaqueWhite() {
    for (int i = 0; i < 4; ++i) g_shipColors[0][i] = 1.0f;
    g_shipColorCount = 1;
}
}  // namespace

const float* GetShipPaletteColor(int index) {
    lua_State* L = g_luaState;
    if (!g_shipColorsRead && L) {
        // Set before the script runs, so a failing script or a raised type error is not repeated
        // by the next call.
        g_shipColorsRead = true;
        const int top = lua_gettop(L);
        if (LuaRunFile(L, "lua/dat/shippalette.lua") != 0) {
            StoreOpaqueWhite();
        } else {
            lua_settop(L, top);  // the chunk's results
            lua_getfield(L, LUA_GLOBALSINDEX, "ShipPalette");
            if (lua_istable(L, -1)) {
                const int palette = lua_gettop(L);
                const int length = int(lua_objlen(L, palette));
                // Lua entries count from 1 and fill the array from slot 0; entries after the 256th
                // colour are ignored.
                for (int i = 1; i <= length && g_shipColorCount < 256; ++i) {
                    lua_rawgeti(L, palette, i);
                    const gvector& v = CheckGVector(L, palette + 1);
                    const float srgb[4] = {v.x, v.y, v.z, 1.0f};
                    // Counted as soon as it is stored: a type error raised further on leaves
                    // the colours read so far.
                    SRGBToLinear(srgb, g_shipColors[g_shipColorCount++]);
                    lua_pop(L, 1);
                }
            }
            if (g_shipColorCount == 0) StoreOpaqueWhite();
        }
        lua_settop(L, top);
    }
    // No colours: no state yet, or a type error ended the reading before the first colour.
    if (g_shipColorCount == 0) return kOpaqueWhite;
    // With 10 colours, index 300 first becomes 300 & 255 = 44 and then 44 % 10 = 4.
    int i = index & 255;
    if (i >= g_shipColorCount) i %= g_shipColorCount;
    return g_shipColors[i];
}

namespace {
struct PacketLossState {
    bool started = false;
    uint64_t lastSample = 0;
    int previousLost = 0;
    // Negative until the first sample sets it.
    float meanPing = -1.0f;
    int samples = 0;
    bool bad = false;
} g_packetLoss;
}  // namespace

void UpdatePacketLossIndicator(const std::function<int(int)>& stats, uint64_t nowMs) {
    PacketLossState& s = g_packetLoss;
    if (!s.started) {
        s.started = true;
        s.lastSample = nowMs;
    }
    // The first call only starts the clock, so the first sample comes 7501 ms later. The
    // subtraction is unsigned: a clock that was set back gives a huge difference and samples at
    // once.
    if (nowMs - s.lastSample < 7501) return;
    if (s.samples < 500) ++s.samples;
    s.lastSample = nowMs;

    const int lossFigure = stats(8);
    const int cumulative = stats(12);
    const int ping = stats(6);
    const int lost = cumulative - s.previousLost;
    s.previousLost = cumulative;
    if (s.meanPing < 0.0f) s.meanPing = static_cast<float>(ping);
    // A running mean in which sample n has the weight 1/n, held at 1/500 once 500 samples are
    // reached so that it keeps following changes. Pings of 400 and then 1000 give 400 + 600 / 2 =
    // 700.
    s.meanPing += (static_cast<float>(ping) - s.meanPing) / static_cast<float>(s.samples);
    // Below a mean of 200 the fixed margin of 100 is the larger one, above it the factor 1.5: a
    // mean of 700 gives max(1050, 800) = 1050, so a ping of 1000 still passes.
    const float limit = std::max(1.5f * s.meanPing, s.meanPing + 100.0f);
    s.bad = lost > 2 || static_cast<float>(ping) > limit;

    lua_State* L = g_luaState;
    if (!L) return;
    lua_getfield(L, LUA_GLOBALSINDEX, "DisplayPacketLossIndicator");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // The script gets the figures only with a bad connection; a good one is reported as a lone
    // false.
    if (s.bad) {
        lua_pushboolean(L, 1);
        lua_pushnumber(L, lost);
        lua_pushnumber(L, lossFigure);
        lua_pushnumber(L, ping);
        lua_pushnumber(L, s.meanPing);
        LuaSafeCall(L, 5, 0);
    } else {
        lua_pushboolean(L, 0);
        LuaSafeCall(L, 1, 0);
    }
}

// An owned mine asks these on every proximity test: each says once that it is a stub.
int GroupIdOf(uint32_t) {
    static std::once_flag said;
    std::call_once(said, [] { std::puts("GroupIdOf called in client (just a stub)!"); });
    return 0;
}
int IsNodeTeammateOfCharId(uint16_t, uint32_t) {
    static std::once_flag said;
    std::call_once(said, [] { std::puts("IsNodeTeammateOfCharId called in client (just a stub)!"); });
    return 0;
}
int IsNodeFriendlyToMines(uint16_t, uint32_t) {
    static std::once_flag said;
    std::call_once(said, [] { std::puts("IsNodeFriendlyToMines called in client (just a stub)!"); });
    return 0;
}
int RemoveCharMine(uint32_t, uint32_t) { return 0; }
