// The scripts' zrinterface functions for the video and audio options, the driver choice, the
// login fields of the command line, the clipboard and the platform game service (none here).
#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <string>

#include "client/data/startupsettings.h"
#include "client/data/interfacesize.h"
#include "client/luafunctions.h"
#include "client/data/optionlists.h"
#include "client/loop/options.h"
#include "client/data/configvars.h"
#include "zr/kernel/inifile.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"

namespace {

// Connects the scripts to the supervisor's drivers, the game settings and the start-up login
// fields. The option functions share one DLLoptions list per kind: a getter brings it up to date
// and pushes it, a setter lets ReadOptionList write the script's choices into the same list and
// then applies them. The audio list is kept here and refilled from the settings before each use,
// while the video list belongs to the renderer. When the driver is missing, the option functions
// return no values and change nothing.
const char* const kVolume[] = {"|---------- MUTE", "-|--------- 1", "--|-------- 2", "---|------- 3",
                               "----|------ 4",    "-----|----- 5", "------|---- 6", "-------|--- 7",
                               "--------|-- 8",    "---------|- 9", "----------| 10", nullptr};
const char* const kLimiting[] = {"Disabled", "Enabled", nullptr};

// FillAudioOptions and LuaSetAudioOptions address these rows by index, so their order must stay:
// effects, music, limiting.
DLLoption g_audioRows[] = {
    {"Sound Effect Volume", kVolume, 0},
    {"Music Volume", kVolume, 0},
    {"Audio Limiting", kLimiting, 0},
};
// The count must match the number of rows above.
DLLoptions g_audioOptions = {g_audioRows, 3};

constexpr size_t kLoginFieldMax = 64;

ZRGL* Renderer() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// Writes the corrected value back through the reference as well as returning it. NaN is tested
// first because it fails both range comparisons and would otherwise pass through to the integer
// conversion.
float ClampVolume(float& v)
{
    v = std::isnan(v) ? 0.0f : v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return v;
}

// The audio list from the three settings; the volumes are clamped into 0..1 and stored back.
void FillAudioOptions()
{
    GameSettings& s = g_gameSettings;
    // The added 0.1 keeps a product just below a whole number from being cut to the step below. A
    // volume of 1.0 gives 10.1 and so row 10, the last label; 0.75 gives 7.6 and so row 7.
    g_audioRows[0].selected = int(ClampVolume(s.snd_volume) * 10.0f + 0.1f);
    g_audioRows[1].selected = int(ClampVolume(s.snd_musicvolume) * 10.0f + 0.1f);
    g_audioRows[2].selected = s.snd_performAudioLimiting != 0 ? 1 : 0;
}

int PushDriverName(lua_State* L, const DriverInfo* record)
{
    if (!record || !record->name) return 0;
    lua_pushstring(L, record->name);
    return 1;
}

// The names of the loaded driver records of a type, then the current one's 1-based position.
int PushDrivers(lua_State* L, int type, const DriverInfo* current)
{
    // Without a supervisor the result has the same shape as for an empty list: no names, then
    // position 0.
    if (!g_supervisor) {
        lua_pushnumber(L, 0);
        return 1;
    }
    int n = 0, at = 0;
    for (const DriverInfo* record : g_supervisor->GetDriverList()) {
        if (!record || record->type != type) continue;
        // Room for this name and for the position pushed after the loop; Lua guarantees a C
        // function only a limited number of free slots, and the list may be longer.
        lua_checkstack(L, 2);
        lua_pushstring(L, record->name ? record->name : "");
        n++;
        // The position counts only records of the wanted type: for video, sound, video with the
        // third one current it is 2. It stays 0 when the current driver is not in the list.
        if (record == current) at = n;
    }
    lua_pushnumber(L, at);
    return n + 1;
}

// A login field from a script value: a string or number is copied (at most 64 characters),
// anything else clears the field.
void SetLoginField(lua_State* L, std::optional<std::string>& field)
{
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        // For a number, lua_tolstring turns the stack value itself into a string. The explicit
        // length keeps zero bytes inside the text.
        size_t length = 0;
        const char* text = lua_tolstring(L, 1, &length);
        field = std::string(text, std::min(length, kLoginFieldMax));
    } else {
        field.reset();
    }
}

int PushLoginField(lua_State* L, const std::optional<std::string>& field)
{
    // An unset field gives no result, while a field set to empty text gives an empty string.
    if (!field) return 0;
    lua_pushlstring(L, field->data(), field->size());
    return 1;
}

}  // namespace

int LuaGetVideoOptions(lua_State* L)
{
    ZRGL* gl = Renderer();
    DLLoptions* options = gl ? gl->GetOptions() : nullptr;
    if (!options || !options->options) return 0;
    // Row 0 is passed through the preset match before the push, so the script receives the matched
    // choice and the list keeps it.
    if (options->numoptions > 0) options->options[0].selected = MatchVisualQualityPreset(options->options[0].selected);
    PushOptionList(L, *options);
    return 1;
}

int LuaSetVideoOptions(lua_State* L)
{
    ZRGL* gl = Renderer();
    DLLoptions* options = gl ? gl->GetOptions() : nullptr;
    if (!options || !options->options) return 0;
    const bool refit = lua_toboolean(L, 2) != 0;
    ReadOptionList(L, *options);
    // What the driver and the presets save goes out in one write (a driver behind the render
    // proxies saves on the render thread, on its own).
    IniSaveBatch iniBatch;
    // A copy taken before the options are applied, so the old size is still there to compare once
    // UpdateModeInfo has run.
    const ZRGLDispMode before = g_supervisor->GetCurrentModeRecord();
    gl->SetOptions(options);
    g_supervisor->UpdateModeInfo();
    // Row 0 counts as the quality preset only if it carries this name; for a list that starts with
    // something else, ApplyVisualQuality gets 0.
    const bool quality = options->numoptions > 0 && options->options[0].name &&
                         std::strcmp(options->options[0].name, "Visual Quality") == 0;
    ApplyVisualQuality(quality ? options->options[0].selected : 0);
    const ZRGLDispMode& after = g_supervisor->GetCurrentModeRecord();
    // The interface is refitted only if the script asked for it and the size really changed, for
    // example from 1280x720 to 1920x1080.
    if (refit && (after.width != before.width || after.height != before.height)) UpdateAspectFovAndInterfaceSize();
    return 0;
}

int LuaGetAudioOptions(lua_State* L)
{
    if (!g_supervisor || !g_supervisor->GetSoundDriver()) return 0;
    FillAudioOptions();
    PushOptionList(L, g_audioOptions);
    return 1;
}

int LuaSetAudioOptions(lua_State* L)
{
    if (!g_supervisor || !g_supervisor->GetSoundDriver()) return 0;
    // Starting from the current settings lets a row that ReadOptionList leaves untouched keep its
    // present step. Volumes are stored in tenths afterwards, so 0.75 comes back as 0.7.
    FillAudioOptions();
    ReadOptionList(L, g_audioOptions);
    GameSettings& s = g_gameSettings;
    s.snd_volume = float(g_audioRows[0].selected) / 10.0f;
    s.snd_musicvolume = float(g_audioRows[1].selected) / 10.0f;
    s.snd_performAudioLimiting = uint32_t(g_audioRows[2].selected);
    return 0;
}

int LuaGetCurrentVideoDriverName(lua_State* L)
{
    return PushDriverName(L, g_supervisor ? g_supervisor->GetCurrentVideoDriverInfo() : nullptr);
}

int LuaGetCurrentAudioDriverName(lua_State* L)
{
    return PushDriverName(L, g_supervisor ? g_supervisor->GetCurrentSoundDriverInfo() : nullptr);
}

int LuaGetVideoDrivers(lua_State* L)
{
    return PushDrivers(L, ZRDRIVER_RENDERER, g_supervisor ? g_supervisor->GetCurrentVideoDriverInfo() : nullptr);
}

int LuaGetAudioDrivers(lua_State* L)
{
    return PushDrivers(L, ZRDRIVER_SOUND, g_supervisor ? g_supervisor->GetCurrentSoundDriverInfo() : nullptr);
}

int LuaGetPasswordOption(lua_State* L) { return PushLoginField(L, g_startup.password); }

int LuaSetPasswordOption(lua_State* L)
{
    SetLoginField(L, g_startup.password);
    return 0;
}

int LuaGetUsernameOption(lua_State* L)
{
    // The password decides whether there is any result: without one, a user name that is set is
    // not returned either.
    if (!g_startup.password) return 0;
    // PushLoginField pushes nothing for an unset name, so nil takes its place and the one result
    // promised below exists.
    if (!PushLoginField(L, g_startup.username)) lua_pushnil(L);
    return 1;
}

int LuaSetUsernameOption(lua_State* L)
{
    SetLoginField(L, g_startup.username);
    return 0;
}

int LuaGetSignupOption(lua_State* L) { return PushLoginField(L, g_startup.signup); }

// No name or password is kept on disk: with both given nothing is stored; with fewer the
// stored pair is emptied.
int LuaSaveUsernameAndPassword(lua_State* L)
{
    // lua_gettop counts arguments and not their values, so two explicit nils also end the call
    // here.
    if (lua_gettop(L) >= 2) return 0;
    ZRIniFuncs* ini = GetIniFuncs();
    ini->SetString("Security", "un", "", "config.ini");
    ini->SetString("Security", "pw", "", "config.ini");
    return 0;
}

int LuaFalse(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int LuaGetClipboardText(lua_State* L)
{
    ZRGL* gl = Renderer();
    char* text = gl ? gl->GetClipboardText() : nullptr;
    if (!text) {
        lua_pushnil(L);
        return 1;
    }
    // Lua makes its own copy of the text, so the buffer can go back to the renderer that supplied
    // it right after the push.
    lua_pushstring(L, text);
    gl->FreeClipboardText(text);
    return 1;
}

int LuaSetClipboardText(lua_State* L)
{
    size_t length = 0;
    // The argument check comes before the renderer is looked up, so a wrong type raises an error
    // even when there is no renderer.
    const char* text = luaL_checklstring(L, 1, &length);
    if (ZRGL* gl = Renderer()) gl->SetClipboardText(text, unsigned(length));
    return 0;
}

int LuaGSType(lua_State* L)
{
    lua_pushstring(L, "none");
    return 1;
}

int LuaEmptyString(lua_State* L)
{
    lua_pushstring(L, "");
    return 1;
}

int LuaGSGiveAchievement(lua_State* L)
{
    // The name is not used; the call is there to raise an error for an argument that is not text.
    luaL_checkstring(L, 1);
    return 0;
}
