// The scripts' zrinterface functions for the sector's graphics and the display: the level
// background, storm and fog, drawing the 3D scene or a backdrop instead, the frame steps the
// scripts run themselves, display and sound queries and the effect database.
#include <lua.hpp>

#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "backgrounds/skyobjects.h"
#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "client/luafunctions.h"
#include "commonlua/luamath.h"
#include "iup/core/iupkr_screen.h"
#include "zr/console/command.h"
#include "zr/fx/fxinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/zricon.h"

namespace {

// Null without a supervisor or a driver; the callers test it before use.
ZRGL* Driver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// The station sky box shown in VR mode and the backdrop shown without a 3D scene: made once,
// kept for the program's life.
SkyBox* s_stationSkyBox = nullptr;
ZRIcon* s_introBackdrop = nullptr;

constexpr int kBackdropList = -2;  // the front of the draw list
constexpr int kIntroBackdropRow = 6;

// An m_post of -1 marks an object that is in no draw list. This test and the one in PostIfUnposted
// let scripts repeat a Draw3DScene call without posting or unposting twice.
void UnpostIfPosted(ZRObject* object)
{
    if (object && object->m_post != -1)
        object->Unpost(object->m_post);
}

void PostIfUnposted(ZRObject* object, int list)
{
    if (object && object->m_post == -1)
        object->Post(list);
}

const char* IntroBackdropImage()
{
    FXInfoList* list = g_fxInfoDatabase ? g_fxInfoDatabase->FindList("IntroLoaderTextures") : nullptr;
    // Rows count from 0, so the list needs at least seven. A missing database, list, row or string
    // leads to the fixed image below.
    if (list && list->GetRowCount() > kIntroBackdropRow)
        if (const char* name = list->GetRow(kIntroBackdropRow)->GetString(0))
            return name;
    return "images/background.no3d.dds";
}

}  // namespace

// Fills out with x, y, width and height of a rectangle that keeps the image's aspect (width over
// height), covers the whole window and is centred, the excess hanging over two opposite edges. In
// a 1600 by 1200 window an aspect of 2 gives 2400 by 1200 at x -400, and an aspect of 1 gives 1600
// by 1600 at y -200. The height and the aspect must not be 0.
void CoverFit(float aspect, float width, float height, float out[4])
{
    if (aspect > width / height) {
        out[2] = aspect * height;
        out[3] = height;
        out[0] = -(aspect * height - width) / 2;
        out[1] = 0;
    } else {
        out[2] = width;
        out[3] = width / aspect;
        out[0] = 0;
        out[1] = -(width / aspect - height) / 2;
    }
}

// Later calls change the one existing box instead of making another, so pointers handed out
// earlier stay valid and a posted box stays posted. Callers must not delete it.
SkyBox* SetupMenuSkyBox(const char* textureList, float halfSize)
{
    if (!s_stationSkyBox) {
        s_stationSkyBox = new SkyBox(textureList, 0, 0, halfSize);
    } else {
        s_stationSkyBox->SetTextureList(textureList);
        s_stationSkyBox->SetSize(halfSize);
    }
    return s_stationSkyBox;
}

// Null until SetupMenuSkyBox or, in VR mode, LuaInitializeLevelGfx has made the box.
SkyBox* GetMenuSkyBox() { return s_stationSkyBox; }

// zrinterface.InitializeLevelGfx (id, non-sector flag): the background of that id.
int LuaInitializeLevelGfx(lua_State* L)
{
    const uint32_t id = uint32_t(lua_tointeger(L, 1));
    const int flag = lua_gettop(L) >= 2 ? int(lua_tointeger(L, 2)) : 0;
    SetSectorBackground(id, flag);
    // LuaDraw3DScene shows this box as the VR backdrop but doesn't make it, so it has to exist
    // beforehand. A box already set up by SetupMenuSkyBox keeps its textures and size.
    if (g_vrMode && !s_stationSkyBox)
        s_stationSkyBox = new SkyBox("StationSkybox01.dds", 0, 0, 100);
    return 0;
}

int LuaUninitializeLevelGfx(lua_State*)
{
    // Only the background goes; the station sky box stays for later use.
    ClearSectorBackground();
    return 0;
}

int LuaUnloadTextures(lua_State*)
{
    if (g_supervisor)
        g_supervisor->UnloadAllTextures();
    return 0;
}

int LuaStartStormFX(lua_State* L)
{
    // A missing argument counts as false.
    if (Background* bg = GetSectorBackground())
        bg->StartStormFX(lua_toboolean(L, 1) != 0);
    return 0;
}

int LuaStopStormFX(lua_State* L)
{
    if (Background* bg = GetSectorBackground())
        bg->StopStormFX(lua_toboolean(L, 1) != 0);
    return 0;
}

// zrinterface.SetFogInfo (start, end, colour).
int LuaSetFogInfo(lua_State* L)
{
    const float start = float(lua_tonumber(L, 1)), end = float(lua_tonumber(L, 2));
    const gvector c = CheckGVector(L, 3);
    if (Background* bg = GetSectorBackground()) {
        // The script gives the range first and the colour last; the background takes the colour
        // first.
        const float colour[3] = {c.x, c.y, c.z};
        bg->SetFogInfo(colour, start, end);
    }
    return 0;
}

int LuaEvictTextures(lua_State*)
{
    if (ZRGL* gl = Driver())
        gl->QueryInfo("evicttextures");
    return 0;
}

int LuaCaptureMouse(lua_State* L)
{
    if (ZRGL* gl = Driver())
        gl->CaptureMouse(lua_toboolean(L, 1));
    return 0;
}

// zrinterface.Draw3DScene (on, or a mode): the 3D scene, or the backdrop in its place.
int LuaDraw3DScene(lua_State* L)
{
    if (!g_supervisor)
        return 0;
    int mode;
    // Booleans and numbers differ: false turns the scene off without posting a backdrop, while 0
    // turns it off and posts one. true is mode 1 and other numbers pass through as the mode. A
    // missing argument is no boolean and converts to 0, so it asks for the backdrop.
    if (lua_isboolean(L, 1)) {
        UnpostIfPosted(s_stationSkyBox);
        if (!lua_toboolean(L, 1)) {
            g_supervisor->SetSceneRender(0);
            return 0;
        }
        mode = 1;
    } else {
        mode = int(lua_tointeger(L, 1));
        if (mode == 0) {
            ZRObject* backdrop;
            int list = kBackdropList;
            if (g_vrMode) {
                // Without a sky box there is nothing to post, so just the scene goes off.
                if (!s_stationSkyBox) {
                    g_supervisor->SetSceneRender(0);
                    return 0;
                }
                backdrop = s_stationSkyBox;
            } else {
                if (!s_introBackdrop)
                    s_introBackdrop = new ZRIcon(IntroBackdropImage(), nullptr, nullptr);
                ZRTexture* t = s_introBackdrop->m_material.textures[0];
                if (t)
                    t->GetHandle();  // the image's size comes with its loading
                // A missing texture or a height of 0 counts as square, which avoids a division by
                // zero here and in CoverFit.
                const float aspect = t && t->m_height > 0 ? float(t->m_width) / float(t->m_height) : 1.0f;
                float rect[4];
                // The fit is redone on each call, also for a backdrop already posted, so it
                // follows a changed window size.
                CoverFit(aspect, float(GetHMDXSize()), float(GetHMDYSize()), rect);
                s_introBackdrop->SetPos(rect[0], rect[1]);
                s_introBackdrop->SetSize(rect[2], rect[3]);
                backdrop = s_introBackdrop;
            }
            PostIfUnposted(backdrop, list);
            g_supervisor->SetSceneRender(0);
            return 0;
        }
    }
    // Either backdrop may have been posted by an earlier call, so both leave the draw list before
    // the scene comes back.
    UnpostIfPosted(s_introBackdrop);
    UnpostIfPosted(s_stationSkyBox);
    g_supervisor->SetSceneRender(mode);
    return 0;
}

int LuaSet3DViewport(lua_State* L)
{
    if (g_supervisor)
        g_supervisor->Set3DViewport(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)),
                                    float(lua_tonumber(L, 4)));
    return 0;
}

int LuaSetFOV(lua_State* L)
{
    if (g_supervisor)
        g_supervisor->SetFOV(float(lua_tonumber(L, 1)));
    return 0;
}

int LuaQueryVideo(lua_State* L)
{
    ZRGL* gl = Driver();
    const char* answer = gl ? gl->QueryInfo(lua_tostring(L, 1)) : nullptr;
    // A null pointer would reach the script as nil; this way the result is always a string.
    lua_pushstring(L, answer ? answer : "");
    return 1;
}

int LuaQueryAudio(lua_State* L)
{
    // Both answers are strings and so count as true in Lua; a script has to compare the text.
    lua_pushstring(L, g_supervisor && g_supervisor->GetSoundDriver() ? "YAY FOR SOUND!" : "BOO NO SOUND.");
    return 1;
}

int LuaGetXResolution(lua_State* L)
{
    lua_pushinteger(L, iupkrGetScreenWidth());
    return 1;
}

int LuaGetYResolution(lua_State* L)
{
    lua_pushinteger(L, iupkrGetScreenHeight());
    return 1;
}

int LuaGetStereoscopicMode(lua_State* L)
{
    lua_pushboolean(L, g_vrMode != 0);
    return 1;
}

int LuaZRBeginFrame(lua_State* L)
{
    ZRGL* gl = Driver();
    // False when there is no driver as well as when BeginScene answers 0.
    lua_pushboolean(L, gl && gl->BeginScene());
    return 1;
}

int LuaZREndFrame(lua_State*)
{
    if (ZRGL* gl = Driver())
        gl->EndScene();
    return 0;
}

int LuaZRClearFrame(lua_State*)
{
    if (ZRGL* gl = Driver())
        gl->CLS(7);
    return 0;
}

int LuaZRFlipFrame(lua_State*)
{
    // The frame counts as begun whatever LuaZRBeginFrame answered, so in VR mode this takes the
    // head-mounted present.
    if (ZRGL* gl = Driver())
        FlipFrame(gl, 1, 1);
    return 0;
}

int LuaResetOVR(lua_State*)
{
    if (g_vrMode)
        ResetHMDOrientation();
    return 0;
}

int LuaZRLoadCommands(lua_State* L)
{
    // The type test is strict: a number is ignored, though lua_tostring would convert it.
    if (lua_type(L, 1) == LUA_TSTRING && g_commandProcessor)
        g_commandProcessor->LoadCommands(lua_tostring(L, 1));
    return 0;
}

// zrinterface.AddFXEffect (name, kind, key, values): one definition with the key, then one
// per array value, or one per key of a table that is no array.
int LuaAddFXEffect(lua_State* L)
{
    if (lua_gettop(L) < 4 || !g_fxInfoDatabase || !lua_istable(L, 4))
        return 0;
    const char* name = lua_tostring(L, 1);
    const char* kind = lua_tostring(L, 2);
    const char* key = lua_tostring(L, 3);
    if (!name || !kind)
        return 0;
    g_fxInfoDatabase->AddDefinition(kind, name, key, nullptr);
    // Any length above 0 makes the table an array, and its named keys are then ignored. With {"a",
    // "b"} the definition for the key is followed by two without a key, valued a and b.
    const int n = int(lua_objlen(L, 4));
    if (n > 0) {
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, 4, i);
            lua_pushvalue(L, -1);  // the string conversion must not touch the table's own value
            g_fxInfoDatabase->AddDefinition(kind, name, nullptr, lua_tostring(L, -1));
            lua_pop(L, 2);
        }
        return 0;
    }
    lua_pushnil(L);
    while (lua_next(L, 4)) {
        lua_pushvalue(L, -2);  // a copy of the key: converting the key itself breaks lua_next
        lua_pushvalue(L, -2);
        g_fxInfoDatabase->AddDefinition(kind, name, lua_tostring(L, -2), lua_tostring(L, -1));
        // The stack holds key, value, key copy and value copy. Dropping three leaves the original
        // key on top, which lua_next needs to find the next pair.
        lua_pop(L, 3);
    }
    return 0;
}

int LuaGetFXStringList(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TSTRING || !g_fxInfoDatabase)
        return 0;
    FXInfoList* list = g_fxInfoDatabase->FindList(lua_tostring(L, 1));
    // An unknown list returns nothing, whereas a known list without rows returns an empty table.
    if (!list)
        return 0;
    lua_newtable(L);
    for (int i = 0; i < list->GetRowCount(); ++i) {
        const char* word = list->GetRow(i)->GetString(0);
        // An empty string stands in for a missing word, so the array has no holes and row i is
        // always at index i + 1.
        lua_pushstring(L, word ? word : "");
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int LuaGetFXEffect(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TSTRING || !g_fxInfoDatabase)
        return 0;
    FXInfoItem* item = g_fxInfoDatabase->FindItem(lua_tostring(L, 1));
    if (!item)
        return 0;
    lua_newtable(L);
    for (const auto& [key, param] : item->GetParams()) {
        lua_pushstring(L, key);
        // Storing nil would leave the key out of the table, so a parameter without a value is
        // given as an empty string.
        lua_pushstring(L, param && param->value ? param->value : "");
        lua_rawset(L, -3);
    }
    return 1;
}
