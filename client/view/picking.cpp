/*
 * Casts a thin ray from the eye through a screen point and reports the object it strikes. The
 * supervisor gives the point and the eye position, the radar gives the reach, and the segment test
 * does the search; the Lua function only checks its arguments and unpacks the ids.
 */
#include "client/view/picking.h"

#include <cmath>

#include "addons/shipitem.h"
#include "items/itemhandle.h"
#include "oe/object.h"
#include "oeobjects/segmenttest.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/core/supervisor.h"

namespace {

constexpr float kPickRadius = 0.1f;

// The ship object of the controlled ship item, or null.
Object* ControlledShipObject()
{
    InventoryItemRef* ref = GetControlledShip();
    auto* ship = ref ? dynamic_cast<ShipItem*>(ref->m_item) : nullptr;
    return ship ? ship->GetShipObject() : nullptr;
}

}  // namespace

Object* GetObjectAtScreenPos(float x, float y)
{
    ZRSupervisor* sup = g_supervisor;
    if (!sup) return nullptr;
    // The point under the screen position lies on eye 0's near plane; the segment starts at
    // that eye's position.
    const gvector P = sup->ScreenToWorld(x, y);
    const gvector C = sup->GetCameraRecord(0).position;
    const gvector toPoint = P - C;
    const float length2 = LengthSquared(toPoint);
    // The threshold is on the squared length, so a point within 0.001 of the eye gets a zero
    // direction instead of a division by almost zero.
    const gvector D = length2 < 1e-6f ? gvector(0, 0, 0) : toPoint * (1.0f / std::sqrt(length2));
    const RadarModel* radar = GetRadarModel();
    // Without a radar model the reach is 0 and the segment shrinks to the eye position.
    const gvector E = C + D * (radar ? radar->GetRadarRange() : 0.0f);
    Object* own = ControlledShipObject();
    if (own && !own->IsValid()) own = nullptr;
    return FindFirstObjectOnSegment(own, C, E, nullptr, kPickRadius);
}

int LuaGetObjectAtScreenPos(lua_State* L)
{
    const float x = static_cast<float>(luaL_checknumber(L, 1));
    const float y = static_cast<float>(luaL_checknumber(L, 2));
    Object* hit = GetObjectAtScreenPos(x, y);
    if (!hit) return 0;
    lua_pushnumber(L, hit->nodeid);
    lua_pushnumber(L, hit->objectid);
    return 2;
}
