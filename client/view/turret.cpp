#include "client/view/turret.h"

#include <cmath>
#include <cstdint>

#include "addons/addon.h"
#include "addons/addonitem.h"
#include "client/view/camera.h"
#include "client/data/configvars.h"
#include "client/view/flightcontrol.h"
#include "client/view/framerender.h"
#include "client/engine/oelua.h"
#include "commonlua/luacall.h"
#include "input/inputmanager.h"
#include "items/inventoryitem.h"
#include "items/inventoryitemmanager.h"
#include "oe/objectengine.h"
#include "oeobjects/ship.h"
#include "radar/radarmodel.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/scene/hmdlayer.h"

TurretProxyObject* g_turretProxy = nullptr;

namespace {

// The highest auto-aim threshold a seat's add-on keeps.
constexpr float kMaxAutoAimThreshold = 0.99f;
// The class id of ships.
constexpr int32_t kShipClassId = 1;
// The highest seat index taken (no object has that many ports); a script's larger index would
// make the reload table grow without bound.
constexpr int kMaxSeatIndex = 1023;

// ---- seat state ----
gvector s_seatOffset;
quaternion s_seatOrientation;
TurretProxyObject* s_proxy = nullptr;
std::vector<double> s_reloadTable;
unsigned s_seatIndex = 0;

gvector Row(const float* R, int row) { return {R[3 * row], R[3 * row + 1], R[3 * row + 2]}; }

float Property(AddOn* a, int code) { return a->GetProperty(code); }

void SetFloatProperty(AddOn* a, int code, float value) { a->SetProperty(code, &value); }

// The seat's port: the object's add-on port list (command 20) at index, when it has one.
void TakeSeat(Object* object, unsigned index)
{
    s_seatOffset = gvector();
    s_seatOrientation = quaternion();
    if (!object) return;
    std::vector<ShipPort>* ports = nullptr;
    if (!object->DoCmd(20, &ports) || !ports || index >= ports->size()) return;
    s_seatOffset = (*ports)[index].position;
    s_seatOrientation = (*ports)[index].orientation;
}

// A clone of the add-on of the item type's prototype, or null when the type names no add-on item.
AddOn* CloneTurretAddOn(uint32_t typeId)
{
    InventoryItemManager* items = GetInventoryItemManager();
    ItemRef prototype = items ? items->GetPrototype(typeId) : ItemRef();
    InventoryItemIF* item = prototype.Get();
    auto* addonItem = item && item->m_classType == kItemClassAddOn ? dynamic_cast<AddonItem*>(item) : nullptr;
    if (!addonItem) return nullptr;
    AddOn* source = addonItem->GetAddOn();
    AddOn* clone = source ? source->Clone() : nullptr;
    addonItem->ReleaseAddOn();
    return clone;
}

// Auto-fire (VR only, with autofire and autoaim): the selected ship lies in reach and inside
// the auto-aim cone, the player is outside any no-fire zone, and the ship is not friendly.
bool AutoFire()
{
    if (!g_gameSettings.autofire || !g_gameSettings.autoaim || !g_vrMode) return false;
    RadarModel* radar = GetRadarModel();
    Object* target = radar ? radar->PeekTargetObject() : nullptr;
    if (!target || target->classType != kShipClassId) return false;
    // The radar answers for the seat's gun (its speed, life and threshold, no port offset,
    // the seat's velocity).
    gvector v;
    if (!radar->ComputeLeadPoint(&v, 0)) return false;
    const float speed = radar->GetWeaponSpeed(0);
    const float life = radar->GetWeaponLife(0);
    const float threshold = radar->GetAutoAimThreshold(0);
    const float d = Length(v);
    if (!(d > 0.0f)) return false;
    if (!(life * speed >= d - target->shape.radius)) return false;
    if (!(DotProduct(v * (1.0f / d), Row(radar->GetViewerOrientation(), 2)) > threshold)) return false;
    if (IsPlayerInNoFireZone()) return false;
    return GetFriendlyStatus(target->nodeid, nullptr, nullptr) == 0;
}

// One shot from the seat: the shooter sits at the seat, looks along the view and moves with
// the turret object at that point.
void Shoot(Object* turret)
{
    TurretProxyObject* proxy = s_proxy;
    if (!proxy) return;
    proxy->position = turret->position + RowTimesMatrix(s_seatOffset, turret->GetRotationMatrix());
    const float* view = g_vrMode ? GetFrameAimOrientation() : GetFrameCameraOrientation();
    ShortestArcQuaternion(proxy->orientation, gvector(0.0f, 0.0f, 1.0f), Row(view, 2));
    proxy->velocity = turret->VelocityAtPoint(proxy->position);
    proxy->InvalidateCaches();
    ObjectEngine* engine = GetObjectEngine();
    proxy->nodeid = engine ? engine->GetNodeID() : 0;
    proxy->m_turretNodeId = turret->nodeid;
    RadarModel* radar = GetRadarModel();
    proxy->DoCmd(23, radar ? radar->GetTargetObject() : static_cast<Object*>(nullptr));
    g_turretAddOn->Trigger(kAddOnFire, ItemRef(), proxy);
}

}  // namespace

// ---- the shooter ----

TurretProxyObject::TurretProxyObject()
{
    type = 0xffff;
    classType = 0xffff;
    genericType = 0xffff;
}

TurretProxyObject::~TurretProxyObject() = default;

int32_t TurretProxyObject::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 18:
        return 1;
    case 23:
        m_targetObject = va_arg(args, Object*);
        return 1;
    case 25:
        if (Object** out = va_arg(args, Object**)) *out = m_targetObject;
        return 1;
    case 47:
        if (int32_t* out = va_arg(args, int32_t*)) *out = m_turretNodeId;
        return 1;
    case 115:
        if (float* out = va_arg(args, float*)) *out = kAimLimit;
        return 1;
    default:
        return Object::Do(code, args);
    }
}

// ---- the seat ----

void EnterTurret(uint32_t typeId, Object* object, int seatIndex, int ammo)
{
    if (seatIndex < -1 || seatIndex > kMaxSeatIndex) {
        LogPrintf("EnterTurret: no seat %d\n", seatIndex);
        return;
    }
    // 1. The new reference first: entering the same object again never deletes it.
    SetCameraTarget(object);
    // 2.
    TakeSeat(object, static_cast<unsigned>(seatIndex));
    // 3. An add-on already held stays, whatever the type.
    if (!g_turretAddOn) {
        g_turretAddOn = CloneTurretAddOn(typeId);
        if (g_turretAddOn && ammo >= 0) {
            const int32_t rounds = ammo;
            g_turretAddOn->SetProperty(kAddOnAmmo, &rounds);
        }
    }
    // 4.
    if (!s_proxy) {
        s_proxy = new TurretProxyObject;
        s_proxy->AddRef();
        s_proxy->EnterWorld();
        g_turretProxy = s_proxy;
    }
    // 5., 6.
    const unsigned seat = seatIndex == -1 ? 0u : static_cast<unsigned>(seatIndex);
    if (s_reloadTable.size() <= seat) s_reloadTable.resize(size_t(seat) + 1, 0.0);
    s_seatIndex = seat;
    AddOn* a = g_turretAddOn;
    if (!a) return;
    if (Property(a, kAddOnAutoAimThreshold) > kMaxAutoAimThreshold)
        SetFloatProperty(a, kAddOnAutoAimThreshold, kMaxAutoAimThreshold);
    const double ready = s_reloadTable[seat];
    if (ready > g_simulationTime) SetFloatProperty(a, kAddOnReloadRemaining, float(ready - g_simulationTime));
}

void LeaveTurret()
{
    s_seatOffset = gvector();
    s_seatOrientation = quaternion();
    if (AddOn* a = g_turretAddOn) {
        if (s_seatIndex < s_reloadTable.size())
            s_reloadTable[s_seatIndex] = g_simulationTime + double(Property(a, kAddOnReloadRemaining));
        g_turretAddOn = nullptr;
        a->Release();
    }
    if (TurretProxyObject* proxy = s_proxy) {
        s_proxy = nullptr;
        g_turretProxy = nullptr;
        if (proxy->IsValid()) proxy->LeaveWorld();
        proxy->Release();
    }
}

void UpdateTurret()
{
    AddOn* a = g_turretAddOn;
    if (!a) return;
    InputManager* input = GetInputManager();
    bool fire = input && input->GetCommandValue(InputCommand::kShoot2) != 0;
    // Without its object in the world the seat has nothing to follow or fire from.
    Object* turret = GetCameraTarget();
    if (!turret || !turret->IsValid()) return;
    quaternion q = s_seatOrientation;
    q *= turret->orientation;
    a->m_mountOrientation[0] = q.x;
    a->m_mountOrientation[1] = q.y;
    a->m_mountOrientation[2] = q.z;
    a->m_mountOrientation[3] = q.w;
    ObjectEngine* engine = GetObjectEngine();
    a->Update(engine ? engine->GetStep() : 0.0f);
    if (!fire) fire = AutoFire();
    if (!fire) return;
    const double ready = s_seatIndex < s_reloadTable.size() ? s_reloadTable[s_seatIndex] : 0.0;
    if (g_simulationTime < ready || Property(a, kAddOnReloadRemaining) > 0.0f) return;
    Shoot(turret);
}

bool IsInTurret() { return g_turretAddOn != nullptr; }

gvector GetTurretSeatOffset() { return s_seatOffset; }
quaternion GetTurretSeatOrientation() { return s_seatOrientation; }
unsigned GetTurretSeatIndex() { return s_seatIndex; }
const std::vector<double>& GetTurretReloadTable() { return s_reloadTable; }

void InstallRadarTurretSeat()
{
    RadarTurretSeat seat;
    seat.addOn = [] { return g_turretAddOn; };
    seat.parent = [] { return g_turretAddOn ? GetCameraTarget() : nullptr; };
    seat.mountOffset = [] { return s_seatOffset; };
    seat.turretObject = [] { return static_cast<Object*>(g_turretProxy); };
    SetRadarTurretSeat(seat);
}

void ShutdownTurretSeats()
{
    LeaveTurret();
    s_reloadTable.clear();
    s_seatIndex = 0;
}

// ---- script functions ----

// The integer part of a script's number within [lo, hi]; outside (or not a number): fallback.
static int64_t IntegerIn(double v, double lo, double hi, int64_t fallback)
{
    return v >= lo && v <= hi ? static_cast<int64_t>(v) : fallback;
}

int LuaEnterTurret(lua_State* L)
{
    // Type ids are 32 bits; a number outside names no type.
    const auto typeId =
        static_cast<uint32_t>(IntegerIn(luaL_checknumber(L, 1), -2147483648.0, 4294967295.0, -1));
    Object* object = Luna<LuaOEObject>::check(L, 2)->Get();
    // A seat beyond the int range is refused like any other seat out of range.
    const auto seat = static_cast<int>(IntegerIn(luaL_checknumber(L, 3), INT32_MIN, INT32_MAX, INT32_MIN));
    const auto ammo = static_cast<int>(IntegerIn(luaL_optnumber(L, 4, -1), INT32_MIN, INT32_MAX, -1));
    EnterTurret(typeId, object, seat, ammo);
    return 0;
}

int LuaLeaveTurret(lua_State*)
{
    LeaveTurret();
    return 0;
}

int LuaGetTurretObjectID(lua_State* L)
{
    Object* turret = GetCameraTarget();
    if (!g_turretAddOn || !turret) return 0;
    const uint32_t id = turret->GetID();
    lua_pushnumber(L, IDNode(id));
    lua_pushnumber(L, IDObject(id));
    return 2;
}

int LuaGetTurretHealth(lua_State* L)
{
    Object* turret = GetCameraTarget();
    if (!g_turretAddOn || !turret) return 0;
    // Only what the object answers is read: an object without the health record or the shield
    // figures reports nothing.
    ShipDamageBlock* health = nullptr;
    int32_t shield = 0, shieldMax = 0;
    if (!turret->DoCmd(7, &health) || !health) return 0;
    if (!turret->DoCmd(95, &shield) || !turret->DoCmd(97, &shieldMax)) return 0;
    lua_pushnumber(L, health->hull);
    lua_pushnumber(L, health->hullMax);
    lua_pushnumber(L, shield);
    lua_pushnumber(L, shieldMax);
    return 4;
}
