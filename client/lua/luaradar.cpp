// The scripts' table radar: the HUD's icons and sizes, the destination arrows, the AWACS list,
// the friendly-status table, the selected target, the radar's visibility and the HUD viewport,
// all on the one radar model.
//
// Numbers read with the Lua conversion (a missing argument or one that is not a number reads
// as 0) unless a function tests them first; ids pass as two numbers, node first, object
// second. Without a radar model the functions do nothing and return nothing (false for
// SetRadarSelectionByPoint, true for IsObjectOccluded).
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/luafunctions.h"
#include "client/engine/oelua.h"
#include "oe/objectengine.h"
#include "radar/radarcommands.h"
#include "radar/radarmodel.h"
#include "zr/fx/fxmaterial.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zricon.h"

namespace {

constexpr uint32_t kHUDTextureFlags = 0xe8000110u;

bool IsNumber(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
bool IsString(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
float Number(lua_State* L, int i) { return float(lua_tonumber(L, i)); }
int Integer(lua_State* L, int i) { return int(lua_tointeger(L, i)); }

// The id of (node, object) at arguments i and i + 1.
uint32_t IdArgs(lua_State* L, int i) { return MakeID(uint16_t(Integer(L, i)), uint16_t(Integer(L, i + 1))); }

// The object of an OEObject argument (the type error for another userdata).
Object* ObjectArg(lua_State* L, int i) { return Luna<LuaOEObject>::check(L, i)->Get(); }

// Loads the named texture into a material's texture map, releasing the one it held; nothing
// when it does not load.
void ReplaceTexture(ZRMaterial* material, const char* name)
{
    ZRSupervisor* sup = g_supervisor;
    if (!sup || !material) return;
    ZRTexture* texture = sup->GetTexture(name, kHUDTextureFlags);
    if (!texture) return;
    if (material->textures[0]) sup->ReleaseTexture(material->textures[0]);
    material->textures[0] = texture;
}

}  // namespace

// radar.SetHUDIcon (index, image)
int LuaRadarSetHUDIcon(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (!radar || !IsString(L, 2)) return 0;
    const double d = lua_tonumber(L, 1);
    const unsigned index = d >= 0 && d < double(UINT_MAX) ? unsigned(d) : UINT_MAX;
    if (index >= unsigned(radar->m_hudIconCount)) return 0;
    if (FXMaterial* icon = radar->GetHUDIcon(int(index))) ReplaceTexture(icon->m_material, lua_tostring(L, 2));
    return 0;
}

// radar.SetAimDirIconSize (size)
int LuaRadarSetAimDirIconSize(lua_State* L)
{
    if (IsNumber(L, 1)) g_radarAimDirIconSize = Number(L, 1);
    return 0;
}

// radar.SetAimDirIcon (image)
int LuaRadarSetAimDirIcon(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (radar && IsString(L, 1)) ReplaceTexture(radar->m_aimMaterial, lua_tostring(L, 1));
    return 0;
}

// radar.SetAimDirIconColor (r, g, b, a, mode): the colour as given (0..1); the mode's first
// character picks the material flags.
int LuaRadarSetAimDirIconColor(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (!radar || !radar->m_aimMaterial) return 0;
    ZRMaterial* m = radar->m_aimMaterial;
    m->diffuse = gcolor(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4));
    const char* mode = IsString(L, 5) ? lua_tostring(L, 5) : "";
    switch (mode[0]) {
    case '+': m->flags = 15; break;
    case '*': m->flags = 45; break;
    case '&': m->flags = 8205; break;
    default: m->flags = 12; break;
    }
    return 0;
}

// radar.SetWormholeIconSize (size)
int LuaRadarSetWormholeIconSize(lua_State* L)
{
    if (IsNumber(L, 1)) g_radarWormholeIconSize = Number(L, 1);
    return 0;
}

// radar.SetNavpointFontHeight (height): the label text takes the new font size too.
int LuaRadarSetNavpointFontHeight(lua_State* L)
{
    if (!IsNumber(L, 1)) return 0;
    g_radarNavFontHeight = Number(L, 1);
    if (RadarModel* radar = GetRadarModel(); radar && radar->m_label) radar->m_label->SetFontSize(g_radarNavFontHeight);
    return 0;
}

// radar.SetNavDestinationArrowIconSize (size): the arrow icon becomes size x size.
int LuaRadarSetNavDestinationArrowIconSize(lua_State* L)
{
    if (!IsNumber(L, 1)) return 0;
    g_radarDestArrowSize = Number(L, 1);
    if (RadarModel* radar = GetRadarModel(); radar && radar->m_navArrow)
        radar->m_navArrow->SetSize(g_radarDestArrowSize, g_radarDestArrowSize);
    return 0;
}

// radar.SetDestArrows (kind, name): kind 2 the flag (type 12), 1 a wormhole (21), any other
// non-zero kind the 3000 m point (13), 0 or none no destination; the name's first 63
// characters.
int LuaRadarSetDestArrows(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (!radar) return 0;
    radar->m_arrowClock = 0;
    const int kind = IsNumber(L, 1) ? Integer(L, 1) : 0;
    radar->m_destArrowType = kind == 2 ? 12 : kind == 1 ? 21 : kind != 0 ? 13 : 0;
    std::memset(radar->m_destName, 0, sizeof radar->m_destName);
    if (IsString(L, 2)) std::strncpy(radar->m_destName, lua_tostring(L, 2), sizeof radar->m_destName - 1);
    return 0;
}

// radar.GetNearestObjectDistance () -> the nearest large object's distance (-1: none).
int LuaRadarGetNearestObjectDistance(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (!radar) return 0;
    lua_pushnumber(L, radar->m_nearestDistance);
    return 1;
}

// radar.AddAWACS (node, object, reach, normal, fog, storm) or (OEObject, reach, normal, fog,
// storm). In the six-number form an object of the own node stands for the player's own
// ranges (object 0).
int LuaRadarAddAWACS(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (lua_isnoneornil(L, 1)) {
        std::printf("Err: AddAWACS got nil first arg; called by old lua?\n");
        std::fflush(stdout);
        return 0;
    }
    if (lua_isuserdata(L, 1)) {
        Object* o = ObjectArg(L, 1);
        for (int i = 2; i <= 5; i++)
            if (!IsNumber(L, i)) return 0;
        if (radar && o) radar->AddAWACS(o->GetID(), Number(L, 2), Number(L, 3), Number(L, 4), Number(L, 5));
        return 0;
    }
    for (int i = 1; i <= 6; i++)
        if (!IsNumber(L, i)) return 0;
    if (!radar) return 0;
    uint16_t node = uint16_t(Integer(L, 1)), object = uint16_t(Integer(L, 2));
    if (ObjectEngine* oe = GetObjectEngine(); oe && node == oe->GetNodeID()) object = 0;
    radar->AddAWACS(MakeID(node, object), Number(L, 3), Number(L, 4), Number(L, 5), Number(L, 6));
    return 0;
}

// radar.RemoveAWACS (node, object)
int LuaRadarRemoveAWACS(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (radar && IsNumber(L, 1) && IsNumber(L, 2)) radar->RemoveAWACS(IdArgs(L, 1));
    return 0;
}

// radar.ClearAWACS (keepSightings)
int LuaRadarClearAWACS(lua_State* L)
{
    if (RadarModel* radar = GetRadarModel()) radar->ClearAWACS(lua_toboolean(L, 1) != 0);
    return 0;
}

// radar.SetRadarSelection (node, object), (OEObject) or (): selects that object, or nothing.
int LuaRadarSetRadarSelection(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (IsNumber(L, 1) && IsNumber(L, 2)) {
        if (radar) radar->SetTarget(IdArgs(L, 1));
    } else if (lua_isuserdata(L, 1)) {
        Object* o = ObjectArg(L, 1);
        if (radar) radar->SetTargetObject(o);
    } else if (lua_isnoneornil(L, 1)) {
        if (radar) radar->SetTarget(0);
    }
    return 0;
}

// radar.SetRadarSelectionByPoint (x, y, command) -> whether the search through that screen
// point found a target that is valid (a ship in its grace answers true without being
// selected).
int LuaRadarSetRadarSelectionByPoint(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    bool found = false;
    if (radar && g_supervisor && IsNumber(L, 1) && IsNumber(L, 2)) {
        const gvector world = g_supervisor->ScreenToWorld(Number(L, 1), Number(L, 2));
        const gvector camera = g_supervisor->GetCameraRecord(0).position;
        gvector direction = world - camera;
        const float l2 = LengthSquared(direction);
        direction = l2 < 0.000001f ? gvector{} : direction * (1.0f / std::sqrt(l2));
        const char* command = IsString(L, 3) ? lua_tostring(L, 3) : nullptr;
        if (Object* o = FindTargetByCommand(camera, direction, command)) {
            const uint32_t id = o->GetID();
            if (radar->IsTargetValid(id)) {
                radar->SetTarget(id);
                found = true;
            }
        }
    }
    lua_pushboolean(L, found);
    return 1;
}

// radar.GetRadarSelectionID () -> node, object of the selected target while it is valid; a
// lost target goes to the grace and answers nothing.
int LuaRadarGetRadarSelectionID(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (!radar) return 0;
    Object* o = radar->GetTargetObject();
    if (!o) return 0;
    lua_pushinteger(L, o->nodeid);
    lua_pushinteger(L, o->objectid);
    return 2;
}

// radar.SetFriendlyStatus (node, alwaysShown, status, highlighted): flags 2 always shown, 1
// highlighted; a negative status erases the node's entry.
int LuaRadarSetFriendlyStatus(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (!radar) return 0;
    const int flags = (lua_toboolean(L, 2) ? 2 : 0) + (Integer(L, 4) != 0 ? 1 : 0);
    radar->SetFriendlyStatus(uint16_t(Integer(L, 1)), Integer(L, 3), flags);
    return 0;
}

// radar.ClearFriendlyStatus ()
int LuaRadarClearFriendlyStatus(lua_State*)
{
    if (RadarModel* radar = GetRadarModel()) radar->ClearFriendlyStatus();
    return 0;
}

// radar.ShowRadar (), HideRadar (): the blips and the HUD overlays.
int LuaRadarShowRadar(lua_State*)
{
    if (RadarModel* radar = GetRadarModel()) radar->m_radarShown = 1;
    return 0;
}

int LuaRadarHideRadar(lua_State*)
{
    if (RadarModel* radar = GetRadarModel()) radar->m_radarShown = 0;
    return 0;
}

// radar.Show3000mNavpoint (), Hide3000mNavpoint ()
int LuaRadarShow3000mNavpoint(lua_State*)
{
    if (RadarModel* radar = GetRadarModel()) radar->m_showNavPoint3000 = 1;
    return 0;
}

int LuaRadarHide3000mNavpoint(lua_State*)
{
    if (RadarModel* radar = GetRadarModel()) radar->m_showNavPoint3000 = 0;
    return 0;
}

// radar.SetSelColor (r, g, b): 0..255; the alpha stays.
int LuaRadarSetSelColor(lua_State* L)
{
    RadarModel* radar = GetRadarModel();
    if (!radar || !radar->m_selMaterial) return 0;
    gcolor& c = radar->m_selMaterial->diffuse;
    c = gcolor(Number(L, 1) / 255.0f, Number(L, 2) / 255.0f, Number(L, 3) / 255.0f, c.a);
    return 0;
}

// radar.IsObjectOccluded (node, object) -> true unless the object is in the world and has a
// sighter (or does not say).
int LuaRadarIsObjectOccluded(lua_State* L)
{
    bool occluded = true;
    ObjectEngine* oe = GetObjectEngine();
    if (oe && IsNumber(L, 1) && IsNumber(L, 2)) {
        Object* o = oe->GetObjectByID(IdArgs(L, 1));
        if (o && o->valid) {
            uint32_t sighter = 0;
            occluded = o->DoCmd(105, &sighter) && sighter == 0;
        }
    }
    lua_pushboolean(L, occluded);
    return 1;
}

// radar.SetViewport (x, y, w, h): fractions of the screen.
int LuaRadarSetViewport(lua_State* L)
{
    if (RadarModel* radar = GetRadarModel())
        for (int i = 0; i < 4; i++) radar->m_viewport[i] = Number(L, i + 1);
    return 0;
}
