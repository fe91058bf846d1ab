/*
 * Turns console input, key bindings and script calls into ship actions, log lines and named
 * events. Every command except the throttle is a CommandFunc that pairs a callback with one
 * untyped argument, so a few small callbacks serve many command names. Most built-in commands end
 * in ProcessEvent or in a Lua global of a fixed name, while commands added by LuaRegisterCommand
 * come back through ScriptCommand with the number the script chose. The Lua setters store state
 * that later commands read: ActivateCommand sends the stored jump destination, and both it and
 * WeaponGroupCommand depend on the controlled ship set by LuaSetControlledShip.
 */
#include "client/loop/gamecommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <lua.hpp>

#include "addons/shipitem.h"
#include "client/engine/clientengine.h"
#include "client/data/configvars.h"
#include "client/view/flightcontrol.h"
#include "client/data/startupsettings.h"
#include "client/view/hmd.h"
#include "client/engine/inventorylua.h"
#include "client/view/cinematics.h"
#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "commonlua/luna.h"
#include "items/itemhandle.h"
#include "radar/radarmodel.h"
#include "zr/kernel/fileops.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"
#include "zr/display/gimage.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/primdraw.h"

float g_throttle = 0.0f;
int32_t g_jumpDestination = 0;
int32_t g_currentSector = 0;

AnalogEvent::AnalogEvent(const char* name, float* v) : BaseEvent(name), value(v) {}

void AnalogEvent::Execute(int state, const CommandWords&)
{
    // The sum is made in integers before the division: state 0 gives 0.5 and state 500 gives 0.75.
    // Nothing is clamped, so a state outside the axis range gives a value outside 0..1.
    if (value) *value = static_cast<float>(state + 1000) / 2000.0f;
}

namespace {

// The event target of the server.
constexpr uint32_t kServerTarget = 0x80000000u;
// The game-event type of the activation request.
constexpr uint8_t kActivateEventType = 20;
// The code tables of its fields: the event type, then plain values.
constexpr int kTableEventType = 2;
constexpr int kTableNone = 0;

// Null until the supervisor exists, so callers test the result before using it.
ZRGL* VideoDriver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// ---- Lua helpers ----

// Calls the Lua global name with the words as text arguments when it is a function.
void CallLuaGlobalWithWords(const char* name, const CommandWords& words)
{
    lua_State* L = g_luaState;
    if (!L) return;
    // The global is looked up at every run, so a script may define or replace the function after
    // the command was registered.
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        // The value that is not a function was still pushed, so it must come off to leave the
        // stack as it was found.
        lua_pop(L, 1);
        return;
    }
    // Pushing with the length keeps a word whole even if it contains a zero byte. The words go on
    // after the function and in typed order, as Lua's calling convention requires.
    for (const std::string& w : words) lua_pushlstring(L, w.data(), w.size());
    LuaSafeCall(L, static_cast<int>(words.size()), 0);
}

// ---- the built-in commands ----

void CallGlobalCommand(const CommandWords& words, void* arg) { CallLuaGlobalWithWords(static_cast<const char*>(arg), words); }

void RaiseEventCommand(const CommandWords&, void* arg) { ProcessEvent(static_cast<const char*>(arg)); }

// The two overloads pack either a text or a number into the callback's argument, and the callback
// must unpack the same kind. Dropping const is harmless as long as callbacks only read the text. A
// number is passed as intptr_t, because a plain 0 would match both overloads equally well and not
// compile.
void* Arg(const char* text) { return const_cast<char*>(text); }
void* Arg(intptr_t n) { return reinterpret_cast<void*>(n); }

// Needs a controlled ship or a turret, and does nothing during a cinematic. A Lua function
// Activate_cmd, when defined, takes the place of the direct message to the server; the local
// ACTIVATE event follows in both cases.
void ActivateCommand(const CommandWords&, void*)
{
    InventoryItemRef* ship = GetControlledShip();
    if ((!ship && !g_turretAddOn) || IsCinematicRunning()) return;
    // In a turret without a ship there is no energy to read, so the level is the full 255.
    const int level = ship ? ActivationLevel(ship->m_item) : 255;
    lua_State* L = g_luaState;
    bool called = false;
    if (L) {
        lua_getglobal(L, "Activate_cmd");
        if (lua_isfunction(L, -1)) {
            lua_pushinteger(L, level);
            lua_pushinteger(L, g_jumpDestination);
            LuaSafeCall(L, 2, 0);
            // Set whatever the call's outcome, so a script that fails does not cause the request
            // to be sent here as well.
            called = true;
        } else {
            lua_pop(L, 1);
        }
    }
    if (!called) {
        EventBuf event(32);
        WriteActivateEvent(event, level, g_jumpDestination);
        if (EventBaseClient* sender = GetEventSender()) sender->SendGameEvent(&event, kServerTarget);
    }
    ProcessEvent("ACTIVATE");
}

void FlyModeToggleCommand(const CommandWords&, void*)
{
    // The subtraction swaps 0 and 1 and relies on the setting holding one of these; the auto-aim
    // and auto-fire toggles work the same way.
    g_gameSettings.flymodeflag = 1 - g_gameSettings.flymodeflag;
    ProcessEvent("FLIGHT_MODE_CHANGED");
}

void ToggleAutoAimCommand(const CommandWords&, void*)
{
    g_gameSettings.autoaim = 1 - g_gameSettings.autoaim;
    LimitAutoAimToggle("AUTOAIM_MODE_CHANGED");
}

void ToggleAutoFireCommand(const CommandWords&, void*)
{
    g_gameSettings.autofire = 1 - g_gameSettings.autofire;
    ProcessEvent("AUTOFIRE_MODE_CHANGED");
}

// Weapon-group selection n: primary n, secondary n + 6, tertiary n + 12 (the ship item ignores
// a group it does not allow).
void WeaponGroupCommand(const CommandWords&, void* arg)
{
    if (!GetControlledShip()) return;
    const uint32_t n = static_cast<uint32_t>(reinterpret_cast<intptr_t>(arg));
    if (ShipItem* ship = GetControlledShipItem()) {
        // One selector sets all three kinds of group: Weapon2 has n = 1 and so selects primary 1,
        // secondary 7 and tertiary 13.
        ship->SetPrimaryWeaponGroupID(n);
        ship->SetSecondaryWeaponGroupID(n + 6);
        ship->SetTertiaryWeaponGroupID(n + 12);
    }
    ProcessEvent("WEAPON_GROUP_CHANGED");
}

// Head look: the video driver captures the mouse for the drag and releases it after (the
// input manager never holds the keyboard focus yet, so this always happens), then the
// simulated head-mounted layer starts or ends its drag.
void BeginVRLookCommand(const CommandWords&, void*)
{
    if (ZRGL* gl = VideoDriver()) gl->CaptureMouse(1);
    BeginHeadLookDrag();
}

void EndVRLookCommand(const CommandWords&, void*)
{
    if (ZRGL* gl = VideoDriver()) gl->CaptureMouse(0);
    EndHeadLookDrag();
}

// ---- script functions ----

void ScriptCommand(const CommandWords& words, void* arg)
{
    // The number given at registration travels inside the pointer argument and is recovered here,
    // which tells the scripts which command ran.
    ProcessCommandEvent(static_cast<int>(reinterpret_cast<intptr_t>(arg)), words);
}

// A script number for an integer field: 0 when the value is not a number.
int32_t TruncatedNumber(lua_State* L, int index)
{
    // lua_isnumber also accepts a string that reads as a number, so "200" counts as 200.
    return lua_isnumber(L, index) ? ClampedInt32(lua_tonumber(L, index)) : 0;
}

}  // namespace

int LuaRegisterCommand(lua_State* L)
{
    // A bad name raises a Lua error here, before any command has been created.
    const char* name = luaL_checkstring(L, 1);
    const int id = LuaCheckInt(L, 2);
    new CommandFunc(name, ScriptCommand, Arg(static_cast<intptr_t>(id)));
    return 0;
}

int LuaSetVerboseLevel(lua_State* L)
{
    g_loglevel = LuaCheckInt(L, 1);
    return 0;
}

int LuaSetJumpDest(lua_State* L)
{
    g_jumpDestination = TruncatedNumber(L, 1);
    return 0;
}

int LuaSetCurrentSector(lua_State* L)
{
    g_currentSector = TruncatedNumber(L, 1);
    return 0;
}

float NumberOrZero(lua_State* L, int index)
{
    return lua_isnumber(L, index) ? ClampedFloat(lua_tonumber(L, index)) : 0.0f;
}

// A half-full ship gives 0.5 x 255 = 127.5, hence 127; a fraction above 1 is held at 255. A null
// item fails the first test and ends in the 0 below.
int ActivationLevel(InventoryItemIF* item)
{
    ShipItem* ship = item && item->m_classType == kItemClassShip ? dynamic_cast<ShipItem*>(item) : nullptr;
    ShipItemInfo* info = nullptr;
    if (!ship || !ship->GetShipInfo(&info) || !info) return 0;
    return std::clamp(ClampedInt32(info->energy[1] * 255.0f), 0, 255);
}

// The order of the three fields is the message format and must match what the server reads. The
// level is cut to 8 bits, so callers keep it in 0..255; 256 would arrive as 0.
void WriteActivateEvent(EncodeBuffer& event, int level, int32_t destination)
{
    event.BeginWrite();
    event.PutUInt8(kActivateEventType, kTableEventType);
    event.PutUInt8(static_cast<uint8_t>(level), kTableNone);
    event.PutUInt32(static_cast<uint32_t>(destination), kTableNone);
    event.EndWrite();
}

int LuaSetControlledShip(lua_State* L)
{
    // Only an explicit nil releases the ship. A missing argument is not nil and ends in the type
    // error, before any range has changed.
    const bool none = lua_isnil(L, 1) && !lua_isnone(L, 1);
    if (!none && !IsLuaUserdataOf(L, 1, "InventoryItem")) return luaL_typerror(L, 1, "InventoryItem");
    // Ranges left out by the script become 0, also when the call releases the ship.
    g_radarBaseRange = NumberOrZero(L, 2);
    g_radarStormRange = NumberOrZero(L, 3);
    g_radarFogRange = NumberOrZero(L, 4);
    // The sensor outline pass reaches as far as the radar in a storm and in fog.
    g_sensorStormRange = g_radarStormRange;
    g_sensorFogRange = g_radarFogRange;
    // nil releases the controlled ship; an item handle's record gains the client's count (an
    // empty handle holds no ship).
    if (none) {
        ReleaseControlledShip();
    } else if (InventoryItemRef* ref = ToInventoryItemRef(L, 1)) {
        ref->AddRef();
        SetControlledShip(ref);
    } else {
        ReleaseControlledShip();
    }
    return 0;
}

int SaveScreenshot(const char* path)
{
    ZRGL* gl = VideoDriver();
    if (!gl) return 0;
    unsigned pitch = 0;
    // Fills in pitch, the buffer's row size in bytes. A buffer obtained here must be given back
    // with ReleaseBuffer, so no return may come between the two once it is non-null.
    void* pixels = gl->GetBuffer(pitch);
    if (!pixels) return 0;
    // A non-null driver came from g_supervisor, so that pointer needs no test of its own.
    const char* name = g_supervisor->GetVideoDriverName();
    const bool flip = name && name[0] == 'O';
    const int result = WritePNGFile(path, gl->m_width, gl->m_height, int(pitch), 24, pixels, flip, true);
    gl->ReleaseBuffer();
    return result;
}

// The words exclude the command's own name: no word picks a numbered file, one word names the
// file.
void DumpCommand(const CommandWords& words, void*)
{
    if (words.size() > 1) {
        LogPrintMsg(4);
        return;
    }
    std::string name;
    if (words.empty()) {
        char buffer[32];
        // Takes the first number whose file cannot be opened: with dump0000.png and dump0001.png
        // present the result is dump0002.png. A gap left by a deleted file is filled first. Four
        // digits are a minimum, so 10000 simply makes the name longer, well within the buffer.
        for (int n = 0;; ++n) {
            std::snprintf(buffer, sizeof buffer, "dump%04d.png", n);
            FILE* existing = std::fopen(buffer, "rb");
            if (!existing) break;
            std::fclose(existing);
        }
        name = buffer;
        SaveScreenshot(name.c_str());
        // The writer's result is not used here; reopening the file shows whether it exists, and
        // the position at its end whether it holds any bytes.
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) {
            LogPrintf("Error: Unable to save screenshot.\n");
        } else {
            std::fseek(f, 0, SEEK_END);
            if (std::ftell(f) <= 0) LogPrintf("Error: Screenshot file is truncated.\n");
            std::fclose(f);
        }
    } else {
        name = words[0];
        // The console names a file of the program folder, never one elsewhere.
        if (!IsPathBelowWorkingFolder(name.c_str())) {
            LogPrintf("dump: refused '%s': only names below the program folder are written\n", name.c_str());
            return;
        }
        SaveScreenshot(name.c_str());
    }
    LogPrintMsg(5, name.c_str());
}

// Two words set a variable, one word prints its value, and any other count gets the usage message.
// While the command processor is in its set-only state, none of these writes to the log.
void SetCommand(const CommandWords& words, void*)
{
    const bool quiet = g_commandProcessor && g_commandProcessor->SetOnly();
    ConsoleVars* table = GetClientVariableTable();
    if (words.size() == 2) {
        // A missing variable table is reported like a variable that cannot be set.
        if (!table || !table->Set(words[0].c_str(), words[1].c_str())) {
            if (!quiet) LogPrintMsg(7, words[0].c_str());
        }
        return;
    }
    if (words.size() == 1) {
        char text[kCVarTextSize];
        if (table && table->GetText(words[0].c_str(), text, sizeof text)) {
            if (!quiet) LogPrintf("%s = %s", words[0].c_str(), text);
        } else if (!quiet) {
            LogPrintMsg(8, words[0].c_str());
        }
        return;
    }
    if (!quiet) LogPrintMsg(6);
}

void QueryCommand(const CommandWords& words, void*)
{
    ZRGL* gl = VideoDriver();
    if (words.size() == 1) {
        if (words[0] == "snd") {
            LogPrintf("%s", "If you hear sound, you have sound.");
        } else if (words[0] == "video") {
            ZRGLDispInfo* info = gl ? gl->GetDispInfo() : nullptr;
            // Driver texts are printed through "%s", so a percent sign in them is not taken as a
            // format.
            if (info && info->name) LogPrintf("%s", info->name);
        } else {
            LogPrintf("%s", "video or snd");
        }
    } else if (words.size() == 2 && words[0] == "video") {
        const char* answer = gl ? gl->QueryInfo(words[1].c_str()) : nullptr;
        if (answer) LogPrintf("%s", answer);
    }
}

void MsgCommand(const CommandWords& words, void*)
{
    if (words.size() < 2) LogPrintMsg(12);
}

void TimeCommand(const CommandWords&, void*)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The _r forms write into the caller's own storage instead of a shared static buffer.
    gmtime_r(&now, &utc);
    char text[64];
    if (!asctime_r(&utc, text)) return;
    // asctime_r ends its text with a newline, so the format adds none; it needs at least 26 bytes,
    // which the buffer exceeds.
    LogPrintf("GMT is: %s", text);
}

void RegisterGameCommands()
{
    new CommandFunc("dump", DumpCommand, nullptr);
    new CommandFunc("set", SetCommand, nullptr);
    new CommandFunc("query", QueryCommand, nullptr);
    new CommandFunc("msg", MsgCommand, nullptr);
    new CommandFunc("time", TimeCommand, nullptr);
}

void RegisterBuiltinCommands()
{
    // The command keeps this address and writes through it on every axis movement, so the target
    // has to be a variable that lives as long as the command.
    new AnalogEvent("Throttle", &g_throttle);
    new CommandFunc("Activate", ActivateCommand, Arg(intptr_t{0}));
    new CommandFunc("ConsoleToggle", CallGlobalCommand, Arg("OpenConsole"));
    new CommandFunc("Quit", RaiseEventCommand, Arg("SYSMENU_TOGGLE"));
    new CommandFunc("Help", CallGlobalCommand, Arg("OpenHelpMenu"));
    new CommandFunc("nav", RaiseEventCommand, Arg("NAVMENU_TOGGLE"));
    new CommandFunc("Jettison", RaiseEventCommand, Arg("JETTISONMENU_TOGGLE"));
    new CommandFunc("+TopList", RaiseEventCommand, Arg("PLAYERLIST_TOGGLE"));
    new CommandFunc("-TopList", RaiseEventCommand, Arg("PLAYERLIST_CLOSE"));
    new CommandFunc("CharInfo", RaiseEventCommand, Arg("CHARINFOMENU_TOGGLE"));
    new CommandFunc("toggleinventory", RaiseEventCommand, Arg("HUD_INVENTORY_TOGGLE"));
    new CommandFunc("FlyModeToggle", FlyModeToggleCommand, nullptr);
    new CommandFunc("toggleautoaim", ToggleAutoAimCommand, nullptr);
    new CommandFunc("toggleautofire", ToggleAutoFireCommand, nullptr);
    // The number is the group index given to WeaponGroupCommand. Weapon1 to Weapon6 cover 0 to 5,
    // and the missile and mine names are second names for 2 to 5: Missile1 equals Weapon3, and
    // Mine1 equals Weapon6.
    new CommandFunc("Weapon1", WeaponGroupCommand, Arg(intptr_t{0}));
    new CommandFunc("Weapon2", WeaponGroupCommand, Arg(intptr_t{1}));
    new CommandFunc("Missile1", WeaponGroupCommand, Arg(intptr_t{2}));
    new CommandFunc("Missile2", WeaponGroupCommand, Arg(intptr_t{3}));
    new CommandFunc("Missile3", WeaponGroupCommand, Arg(intptr_t{4}));
    new CommandFunc("Mine1", WeaponGroupCommand, Arg(intptr_t{5}));
    new CommandFunc("Weapon3", WeaponGroupCommand, Arg(intptr_t{2}));
    new CommandFunc("Weapon4", WeaponGroupCommand, Arg(intptr_t{3}));
    new CommandFunc("Weapon5", WeaponGroupCommand, Arg(intptr_t{4}));
    new CommandFunc("Weapon6", WeaponGroupCommand, Arg(intptr_t{5}));
    // Read once, at registration: changing the setting later neither adds nor removes the two
    // commands.
    if (g_startup.fakeVR) {
        new CommandFunc("+VRLook", BeginVRLookCommand, nullptr);
        new CommandFunc("-VRLook", EndVRLookCommand, nullptr);
    }
}
