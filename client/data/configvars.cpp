/*
 * Binds names in a client and a server table to program-wide fields, so a change by name lands in
 * the field that engine code reads. Entries carry a type code and, for some, a reaction that works
 * on the stored field: it clamps it, derives level-of-detail or sound values, informs the
 * supervisor or raises a script event. The tables must exist before RegisterConfigVariables runs,
 * and RegisterShadowConfigVariables comes after it because it replaces placeholder entries made
 * there. The auto-aim limiter keeps state between calls, which freeing the tables resets.
 */
#include "client/data/configvars.h"

#include <cstring>

#include <lua.hpp>

#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "oe/whxmobject.h"
#include "zr/events/eventloop.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/core/supervisor.h"

// Table entries hold raw addresses into this object, so it has to outlive both tables; as a global
// it does.
GameSettings g_gameSettings;
int32_t g_sFriendlyFire = 0;

// g_sceneLODLevel and g_distanceLODLevel live with the progressive mesh objects that read
// them (zr/supervisor/mesh/pmobject.cpp).
float g_sceneLODOffset = 0.0f;
// OnMixAhead multiplies by the rate in force at the moment snd_mixahead changes.
uint32_t g_sndOutputRate = 44100;
uint32_t g_sndMixAheadSamples = 8820;  // 0.2 s at 44100 Hz

// Scene: powf(10, (8 (19 - i)) / 19) in single precision; distance: (19 - i) * (3 / 19).
const float g_sceneLODTable[kLODLevels] = {
    100000000.0f, 37926916.0f, 14384495.0f, 5455595.5f, 2069139.12f, 784759.812f, 297635.219f,
    112883.734f,  42813.3203f, 16237.7734f, 6158.4834f, 2335.72168f, 885.866699f, 335.98175f,
    127.427521f,  48.3293037f, 18.3298054f, 6.95192814f, 2.6366508f, 1.0f};
// Both tables must stay in descending order: the level searches scan from the last entry and stop
// at the first one that is large enough.
const float g_distanceLODTable[kLODLevels] = {
    3.0f,        2.84210515f, 2.6842103f,  2.52631569f, 2.36842108f, 2.21052623f, 2.05263138f,
    1.89473677f, 1.73684204f, 1.57894731f, 1.42105258f, 1.26315784f, 1.10526311f, 0.947368383f,
    0.789473653f, 0.631578922f, 0.473684192f, 0.315789461f, 0.157894731f, 0.0f};

namespace {

// The table in use is kept apart from the owned one because SetClientVariableTableInUse may point
// s_client at a table that belongs to its caller.
ConsoleVars* s_client = nullptr;  // the client table in use
ConsoleVars* s_server = nullptr;
ConsoleVars* s_ownedClient = nullptr;  // the tables CreateConfigVariableTables made
ConsoleVars* s_ownedServer = nullptr;

// The one integer the 25 shadow names point at until the shadow renderer's settings are
// registered.
int32_t s_shadowPlaceholder = 0;

// RegisterConfigVariables and RegisterShadowConfigVariables both walk this list, so a name added
// here is registered as a placeholder and later taken out again.
const char* const kShadowNames[25] = {
    "rblurshadow",      "freezefrustums",   "rshowshadowmaps",    "rshowfogmaps",     "rcascadeblend",
    "rminshadowattenuation", "rlightbleedfactor", "rcasecadistance0", "rcasecadistance1", "rcasecadistance2",
    "rshadowmapsize",   "rdossao",          "rshowssao",          "rssaostrength",    "rssaobase",
    "rssaoradius",      "rssaoanglemodifier", "rshadowbias0",     "rshadowbias1",     "rshadowbias2",
    "rshadowbias3",     "rpoissonblur0",    "rpoissonblur1",      "rpoissonblur2",    "rpoissonblur3"};

// The auto-aim toggle limiter's state.
struct AutoAimLimiter {
    bool initialised = false;
    // The value that a refused change is put back to.
    int32_t lastAccepted = 0;
    // Millisecond time one second after the last accepted change; 0 before the first one, which
    // therefore counts as long past.
    uint64_t deadline = 0;
    // True when the last accepted change itself came within a second of the one before, so the
    // next quick one is refused.
    bool secondUsed = false;
};
AutoAimLimiter s_autoAim;

// ---- change reactions ----

void OnFov(ConsoleVar*, void*)
{
    // Before the supervisor exists the new angle just stays in the setting.
    if (g_supervisor) g_supervisor->SetFOV(g_gameSettings.fov);
}

void ClampUnit(ConsoleVar* var, void*)
{
    float& v = *static_cast<float*>(var->variable);
    if (v > 1.0f) v = 1.0f;
    if (v < 0.0f) v = 0.0f;
}

// Reads the variable as a 32-bit integer and keeps it in 0..3, so 7 is stored as 3.
void ClampSpaceJunk(ConsoleVar* var, void*)
{
    int32_t& v = *static_cast<int32_t*>(var->variable);
    if (v > 3) v = 3;
    if (v < 0) v = 0;
}

void OnSceneLODBias(ConsoleVar*, void*)
{
    // The level has to be set first, since the offset is computed from it. A bias of 2.0 gives
    // level 18 and an offset of 4 / 19, about 0.21.
    g_sceneLODLevel = SceneLODLevelOf(g_gameSettings.rSceneLODBias);
    g_sceneLODOffset = SceneLODOffsetOf(g_sceneLODLevel);
}

void OnDistanceLODBias(ConsoleVar*, void*)
{
    g_distanceLODLevel = DistanceLODLevelOf(g_gameSettings.rDistanceLODBias);
}

void OnMixAhead(ConsoleVar*, void*)
{
    // The clamp comes before the conversion because a negative float has no defined value as an
    // unsigned integer. At 44100 Hz, 0.2 s gives 8820 samples and the upper limit of 5 s gives
    // 220500.
    float& v = g_gameSettings.snd_mixahead;
    if (v > 5.0f) v = 5.0f;
    if (v < 0.0f) v = 0.0f;
    g_sndMixAheadSamples = static_cast<uint32_t>(static_cast<float>(g_sndOutputRate) * v);
}

void OnOculusUIWidth(ConsoleVar*, void*)
{
    // The width is raised to at least 800 before the script runs, so ReloadInterface already finds
    // the corrected value.
    if (g_gameSettings.oculusuiwidth <= 799) g_gameSettings.oculusuiwidth = 800;
    lua_State* L = g_luaState;
    if (!L) return;
    lua_getglobal(L, "ReloadInterface");
    // The global may be missing or hold something else; it is then popped, so the Lua stack ends
    // at the height it had.
    if (lua_isfunction(L, -1))
        LuaSafeCall(L, 0, 0);
    else
        lua_pop(L, 1);
}

// The limiter decides whether the event is raised, so autoaim does not use RaiseEvent as autofire
// does.
void OnAutoAim(ConsoleVar*, void* event) { LimitAutoAimToggle(static_cast<const char*>(event)); }

// The event name is the argument given at registration, which lets one reaction serve several
// variables.
void RaiseEvent(ConsoleVar*, void* event) { ProcessEvent(static_cast<const char*>(event)); }

// The renderer keeps its cascade distances non-decreasing.
void OnCascadeDistance(ConsoleVar*, void*) { RecomputeShadowCascades(); }

// The shadow maps are made again at the new size.
void OnShadowMapSize(ConsoleVar*, void*)
{
    if (g_supervisor) g_supervisor->ResizeShadowMaps();
}

// Casts the const away only to fit the reaction's void* argument. The reactions cast it back to
// const char*, and must never write through it because the names are string literals.
void* EventArg(const char* name) { return const_cast<char*>(name); }

// ---- script functions ----

void PushValue(lua_State* L, const ConsoleVar* var)
{
    // The type code alone says how to read the untyped pointer, so it must match the field's real
    // type.
    switch (var->type) {
    case kCVarInt:
        lua_pushnumber(L, static_cast<lua_Number>(*static_cast<const int32_t*>(var->variable)));
        break;
    case kCVarFloat:
        lua_pushnumber(L, static_cast<lua_Number>(*static_cast<const float*>(var->variable)));
        break;
    case kCVarDouble:
        lua_pushnumber(L, static_cast<lua_Number>(*static_cast<const double*>(var->variable)));
        break;
    case kCVarUnsigned:
        lua_pushnumber(L, static_cast<lua_Number>(*static_cast<const uint32_t*>(var->variable)));
        break;
    case kCVarString: {
        const char* text = static_cast<const char*>(var->variable);
        // The length is bounded by the buffer size less one, so text that fills the buffer without
        // a terminator is not read past its end.
        lua_pushlstring(L, text, strnlen(text, kCVarStringSize - 1));
        break;
    }
    default:
        lua_pushnil(L);
        break;
    }
}

int GetVar(lua_State* L, ConsoleVars* table)
{
    // The type is tested exactly, so a number is not accepted as a name. With no table, an unknown
    // name or a variable without storage, the function returns no results and the script sees nil
    // on assignment.
    if (!table || lua_type(L, 1) != LUA_TSTRING) return 0;
    ConsoleVar* var = table->Find(lua_tostring(L, 1));
    if (!var || !var->variable) return 0;
    PushValue(L, var);
    return 1;
}

int SetVar(lua_State* L, ConsoleVars* table)
{
    // Unlike GetVar, this always returns one result, a boolean that is false when the table is
    // missing or an argument has the wrong type.
    int ok = 0;
    const int t = lua_type(L, 2);
    if (table && lua_type(L, 1) == LUA_TSTRING && (t == LUA_TSTRING || t == LUA_TNUMBER)) {
        // The name first: converting the value in place does not touch it.
        const char* name = lua_tostring(L, 1);
        // A number reaches Set as text, because lua_tostring converts it first: the script values
        // 3 and "3" take the same path.
        ok = table->Set(name, lua_tostring(L, 2));
    }
    lua_pushboolean(L, ok);
    return 1;
}

}  // namespace

int LuaGetCVar(lua_State* L) { return GetVar(L, s_client); }
int LuaSetCVar(lua_State* L) { return SetVar(L, s_client); }
int LuaGetServerCVar(lua_State* L) { return GetVar(L, s_server); }
int LuaSetServerCVar(lua_State* L) { return SetVar(L, s_server); }

int SceneLODLevelOf(float bias)
{
    // Scanning down from 19 yields the highest level whose threshold still covers the bias. A bias
    // of 1.0 gives 19, 2.0 gives 18 (2.0 <= 2.6366508), and anything above 37926916 falls through
    // to 0.
    for (int i = kLODLevels - 1; i >= 1; --i)
        if (bias <= g_sceneLODTable[i]) return i;
    return 0;
}

int DistanceLODLevelOf(float bias)
{
    // A bias of 0 or less gives 19, and 1.0 gives 12, since 0.947 at level 13 is too small and
    // 1.105 at level 12 is enough. Above 2.842 the result is 0.
    for (int i = kLODLevels - 1; i >= 1; --i)
        if (bias <= g_distanceLODTable[i]) return i;
    return 0;
}

// Level 19 gives 0, matching the start value of g_sceneLODOffset, and level 0 gives 4. The
// division is done in float, so the fraction is kept.
float SceneLODOffsetOf(int level) { return static_cast<float>((19 - level) * 4) / 19.0f; }

ConsoleVars* GetClientVariableTable() { return s_client; }
ConsoleVars* GetServerVariableTable() { return s_server; }

void SetClientVariableTableInUse(ConsoleVars* table) { s_client = table; }

void CreateConfigVariableTables()
{
    // Frees earlier tables first, so a second call does not leak them.
    FreeConfigVariableTables();
    s_client = s_ownedClient = new ConsoleVars;
    s_server = s_ownedServer = new ConsoleVars;
}

void FreeConfigVariableTables()
{
    // Deletes the owned pointers rather than the ones in use, so a table set by
    // SetClientVariableTableInUse is left to its caller. Deleting null is harmless, which allows a
    // call before any table was made.
    delete s_ownedClient;
    delete s_ownedServer;
    s_ownedClient = s_ownedServer = nullptr;
    s_client = s_server = nullptr;
    // The next session starts with no deadline and no remembered value, so its first auto-aim
    // change is accepted.
    s_autoAim = AutoAimLimiter();
}

void RegisterConfigVariables()
{
    ConsoleVars* t = s_client;
    GameSettings& s = g_gameSettings;
    if (t) {
        // In each call the type code must agree with the field's C++ type, since PushValue and the
        // clamps cast the pointer by it.
        t->Register("update_k", &g_update_k, kCVarFloat, nullptr, nullptr, 0);
        t->Register("snd_vel", &s.snd_vel, kCVarFloat, nullptr, nullptr, 0);
        t->Register("fov", &s.fov, kCVarFloat, OnFov, nullptr, 0);
        t->Register("rHiRezBK", &s.rHiRezBK, kCVarInt, nullptr, nullptr, 0);
        t->Register("rDoFogBlobs", &s.rDoFogBlobs, kCVarInt, nullptr, nullptr, 0);
        t->Register("rDoEffects", &s.rDoEffects, kCVarInt, nullptr, nullptr, 0);
        t->Register("rDoSpaceJunk", &s.rDoSpaceJunk, kCVarInt, ClampSpaceJunk, nullptr, 0);
        t->Register("rSceneLODBias", &s.rSceneLODBias, kCVarFloat, OnSceneLODBias, nullptr, 0);
        t->Register("rDistanceLODBias", &s.rDistanceLODBias, kCVarFloat, OnDistanceLODBias, nullptr, 0);
        t->Register("rRenderStationInMenu", &s.rRenderStationInMenu, kCVarInt, nullptr, nullptr, 0);
        t->Register("rRenderStationInLoginMenu", &s.rRenderStationInLoginMenu, kCVarInt, nullptr, nullptr, 0);
        t->Register("rRenderStationInPDAMenu", &s.rRenderStationInPDAMenu, kCVarInt, nullptr, nullptr, 0);
        t->Register("rStationMenuAlpha", &s.rStationMenuAlpha, kCVarFloat, ClampUnit, nullptr, 0);
        t->Register("doKeyRamp", &s.doKeyRamp, kCVarInt, nullptr, nullptr, 0);
        // The event name travels as the reaction's argument, so RaiseEvent sends
        // FLIGHT_MODE_CHANGED when this variable changes.
        t->Register("flymodeflag", &s.flymodeflag, kCVarInt, RaiseEvent, EventArg("FLIGHT_MODE_CHANGED"), 0);
        t->Register("useGamepadInUI", &s.useGamepadInUI, kCVarInt, nullptr, nullptr, 0);
        t->Register("chat_filter", &s.chat_filter, kCVarInt, nullptr, nullptr, 0);
        t->Register("snd_mixahead", &s.snd_mixahead, kCVarFloat, OnMixAhead, nullptr, 0);
        t->Register("snd_volume", &s.snd_volume, kCVarFloat, ClampUnit, nullptr, 0);
        t->Register("snd_musicvolume", &s.snd_musicvolume, kCVarFloat, ClampUnit, nullptr, 0);
        t->Register("snd_performAudioLimiting", &s.snd_performAudioLimiting, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("tts_volume", &s.tts_volume, kCVarFloat, ClampUnit, nullptr, 0);
        t->Register("autoaim", &s.autoaim, kCVarInt, OnAutoAim, EventArg("AUTOAIM_MODE_CHANGED"), 0);
        t->Register("autofire", &s.autofire, kCVarInt, RaiseEvent, EventArg("AUTOFIRE_MODE_CHANGED"), 0);
        t->Register("autodock", &s.autodock, kCVarInt, nullptr, nullptr, 0);
        t->Register("flightCameraMode", &s.flightCameraMode, kCVarInt, nullptr, nullptr, 0);
        t->Register("rHUDfadeout", &s.rHUDfadeout, kCVarFloat, nullptr, nullptr, 0);
        t->Register("filterprivatemsgs", &s.filterprivatemsgs, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("filtersectormsgs", &s.filtersectormsgs, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("filterhelpmsgs", &s.filterhelpmsgs, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("filtergroupmsgs", &s.filtergroupmsgs, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("filterguildmsgs", &s.filterguildmsgs, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("filterlongrangemsgs", &s.filterlongrangemsgs, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("filterchannelmsgs", &s.filterchannelmsgs, kCVarUnsigned, nullptr, nullptr, 0);
        t->Register("rHUDxscale", &s.rHUDxscale, kCVarFloat, RaiseEvent, EventArg("rHUDxscale"), 0);
        t->Register("rHUDyscale", &s.rHUDyscale, kCVarFloat, RaiseEvent, EventArg("rHUDyscale"), 0);
        t->Register("rTargetBoxMode", &s.rTargetBoxMode, kCVarInt, nullptr, nullptr, 0);
        t->Register("rForwardAimOffset", &s.rForwardAimOffset, kCVarFloat, nullptr, nullptr, 0);
        // No address operator, because the array itself decays to the char pointer that
        // kCVarString entries use; its size is kCVarStringSize, the bound PushValue relies on.
        t->Register("hailmsg", s.hailmsg, kCVarString, nullptr, nullptr, 0);
        t->Register("convergence", &s.convergence, kCVarInt, nullptr, nullptr, 0);
        t->Register("oculusuiwidth", &s.oculusuiwidth, kCVarInt, OnOculusUIWidth, nullptr, 0);
        t->Register("nShowNetQualReport", &s.nShowNetQualReport, kCVarInt, nullptr, nullptr, 0);
        t->Register("rdozprepass", &s.rdozprepass, kCVarInt, nullptr, nullptr, 0);
        // Bound straight to the renderer's setting and absent from kShadowNames, so this entry
        // stays when the placeholders are removed.
        t->Register("rdoshadows", &g_zrShadowSettings.rdoshadows, kCVarInt, nullptr, nullptr, 0);
        t->Register("stopshipinuimode", &s.stopshipinuimode, kCVarInt, nullptr, nullptr, 0);
        s_shadowPlaceholder = 0;
        // All the names share one integer, so a value set through one is read back through every
        // other until the real settings take over.
        for (const char* name : kShadowNames)
            t->Register(name, &s_shadowPlaceholder, kCVarInt, nullptr, nullptr, 0);
        t->Register("rglow", &g_glowOption, kCVarInt, nullptr, nullptr, 0);
        t->Register("controlresponse", &s.controlresponse, kCVarFloat, nullptr, nullptr, 0);
    }
    if (s_server) s_server->Register("sFriendlyFire", &g_sFriendlyFire, kCVarInt, nullptr, nullptr, 0);
}

void RegisterShadowConfigVariables()
{
    ConsoleVars* t = s_client;
    if (!t) return;
    // The placeholders go first, so no name is left pointing at the spare integer. Its value is
    // not carried over to the renderer's settings.
    for (const char* name : kShadowNames) t->Unregister(name);
    // From here on the names are the shadow renderer's own settings.
    ZRShadowSettings& s = g_zrShadowSettings;
    // The debug switches, blend parameters, cascade distances and map size below carry this flag
    // and stay out of the saved file; the eight bias and blur variables at the end pass 0 and are
    // saved.
    const uint8_t ns = kCVarNotSaved;
    t->Register("rblurshadow", &s.rblurshadow, kCVarInt, nullptr, nullptr, ns);
    t->Register("freezefrustums", &s.freezefrustums, kCVarInt, nullptr, nullptr, ns);
    t->Register("rshowshadowmaps", &s.rshowshadowmaps, kCVarInt, nullptr, nullptr, ns);
    t->Register("rshowfogmaps", &s.rshowfogmaps, kCVarInt, nullptr, nullptr, ns);
    t->Register("rcascadeblend", &s.params[0], kCVarFloat, nullptr, nullptr, ns);
    t->Register("rminshadowattenuation", &s.params[1], kCVarFloat, nullptr, nullptr, ns);
    t->Register("rlightbleedfactor", &s.params[2], kCVarFloat, nullptr, nullptr, ns);
    t->Register("rcasecadistance0", &s.splits[0], kCVarFloat, OnCascadeDistance, nullptr, ns);
    t->Register("rcasecadistance1", &s.splits[1], kCVarFloat, OnCascadeDistance, nullptr, ns);
    t->Register("rcasecadistance2", &s.splits[2], kCVarFloat, OnCascadeDistance, nullptr, ns);
    t->Register("rshadowmapsize", &s.rshadowmapsize, kCVarUnsigned, OnShadowMapSize, nullptr, ns);
    static const char* const kBias[4] = {"rshadowbias0", "rshadowbias1", "rshadowbias2", "rshadowbias3"};
    static const char* const kBlur[4] = {"rpoissonblur0", "rpoissonblur1", "rpoissonblur2", "rpoissonblur3"};
    // The digit in the name is the array index: rshadowbias2 writes bias[2].
    for (int i = 0; i < 4; ++i) t->Register(kBias[i], &s.bias[i], kCVarFloat, nullptr, nullptr, 0);
    for (int i = 0; i < 4; ++i) t->Register(kBlur[i], &s.poisson[i], kCVarFloat, nullptr, nullptr, 0);
}

int SaveConfigVariables(const char* path)
{
    // Without a variable table there is nothing to append: the rest of the file stands.
    return s_client ? s_client->Save(path, 0) : 0;
}

void LimitAutoAimToggle(const char* event)
{
    int32_t& autoaim = g_gameSettings.autoaim;
    if (!s_autoAim.initialised) {
        s_autoAim.initialised = true;
        // By now autoaim already holds the new value. That does no harm, as the first change is
        // accepted and stores the same value again.
        s_autoAim.lastAccepted = autoaim;
    }
    const uint64_t now = GetMilliseconds();
    // Signed on purpose: once the deadline has passed the difference must turn negative, where an
    // unsigned one would wrap to a huge number.
    const int64_t remaining = static_cast<int64_t>(s_autoAim.deadline) - static_cast<int64_t>(now);
    // Within the second since the last accepted change (a change in the same millisecond
    // counts too).
    const bool withinSecond = remaining >= 1 && remaining <= 1000;
    // With changes at 0, 300 and 600 ms, the second is accepted and moves the deadline to 1300,
    // and the third is refused with 700 ms left. A refusal leaves the deadline alone, so a change
    // at 1300 passes.
    if (withinSecond && s_autoAim.secondUsed) {
        // Writes the field directly rather than through the table, so the reaction is not started
        // again.
        autoaim = s_autoAim.lastAccepted;
        LogPrintf("Auto aim may be toggled in %.02f seconds.", static_cast<double>(remaining) / 1000.0);
        return;
    }
    s_autoAim.secondUsed = withinSecond;
    s_autoAim.deadline = now + 1000;
    s_autoAim.lastAccepted = autoaim;
    // Raised after the state is updated, so a handler that changes autoaim again meets the new
    // deadline. A null event accepts the change silently.
    if (event) ProcessEvent(event);
}
