// Turret seats: the player leaves the pilot's seat and mans a gun turret on another object
// (usually a large ship). While seated, the turret's weapon add-on (g_turretAddOn of the flight
// control) replaces the ship's weapons: the flight control's trigger step runs UpdateTurret
// every simulation step, and the shots leave from a shooter object, TurretProxyObject, placed
// at the seat and pointed along the player's view.
//
// The turret object is the camera target (client/view/camera.h): entering takes the new object's
// reference first and then releases the previous target, so that entering the same object
// again never deletes it. The reload table keeps, per seat index, the simulation time at which
// that seat's gun is ready again; it survives leaving, so leaving and re-entering a seat does
// not reset its reload.
//
// Everything here runs on the game thread.
#pragma once

#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "oe/object.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class AddOn;

// The shooter of the turret's shots. Object type id, class id and generic type 0xffff (none).
class TurretProxyObject : public Object {
public:
    static constexpr float kAimLimit = 0.31190398f;

    TurretProxyObject();
    ~TurretProxyObject() override;
    // 18: true; 23: stores the given object pointer as target; 25: writes the stored target
    // (Object**); 47: writes the turret node id (int32_t*); 115: writes the aim limit (float*).
    // Anything else is Object::Do.
    int32_t Do(uint32_t code, va_list args) override;

    Object* m_targetObject = nullptr;  // not counted
    int32_t m_turretNodeId = 0;
};

// The published shooter (null while not seated); the radar model asks it for the aim limit.
extern TurretProxyObject* g_turretProxy;

// Seats the player on object (may be null) at the add-on port seatIndex (-1: none) with a clone
// of the add-on of the item type typeId; ammo >= 0 sets its ammunition. A second entry while
// seated switches object and seat and keeps the add-on and the shooter. A seat index below -1
// or above 1023 is refused (logged; nothing changes).
void EnterTurret(uint32_t typeId, Object* object, int seatIndex, int ammo);
// Stands up: the seat's ready time is stored, the add-on released, the shooter leaves the
// world and is released. The turret object stays the camera target.
void LeaveTurret();
// One simulation step while seated: the add-on follows the turret, is updated, and fires
// from +Shoot2 (or auto-fire in VR). Nothing without a seat. Without a turret object in the
// world nothing is updated or fired; the seat stays until LeaveTurret.
void UpdateTurret();
// Seated: the turret add-on exists.
bool IsInTurret();

// The chosen port's mount position and orientation in the turret object's frame (zero and
// identity when not seated or when the port does not exist).
gvector GetTurretSeatOffset();
quaternion GetTurretSeatOrientation();
// The current seat index (0 after an entry with -1).
unsigned GetTurretSeatIndex();
// The ready times by seat index (simulation seconds).
const std::vector<double>& GetTurretReloadTable();

// The radar model's view of the seat (its weapon queries and viewer velocity take the seat's
// add-on, object and mount offset while seated); installed at start-up.
void InstallRadarTurretSeat();

// Shutdown (and the tests): leaves the seat and forgets the reload table.
void ShutdownTurretSeats();

// ---- script functions (table Game) ----
// Game.EnterTurret(type id, OEObject, seat index[, ammo])
int LuaEnterTurret(lua_State* L);
int LuaLeaveTurret(lua_State* L);
// node id, object id of the turret object while seated with one; nothing otherwise.
int LuaGetTurretObjectID(lua_State* L);
// hit points, maximum hit points, shield, maximum shield while seated with a turret object
// that answers object commands 7, 95 and 97; nothing otherwise.
int LuaGetTurretHealth(lua_State* L);
