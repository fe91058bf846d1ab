// Flight control: once per physics step the player's input commands become the controls of
// the ship the player flies. Flight assist may replace the thrust with a velocity-hold
// controller that flies the ship toward a target velocity, mouse-look flight may replace the
// rotation with a steering controller that turns the ship toward the camera's view, and the
// result goes to the ship item. A second step turns the fire commands into weapon-group
// triggers. The scripts read the raw input values and the moved and input-enabled flags
// through the Game table.
#pragma once

#include <lua.hpp>

#include "oeobjects/ship.h"
#include "zr/math/gvector.h"

class AddOn;
class Object;
class ShipItem;
struct InventoryItemRef;

// ---- state ----
// The velocity hold, in ship axes (right, up, forward).
struct VelocityHoldState {
    float error[3] = {};
    float rate[3] = {};
    float integral[3] = {};
};
// The steering controller, per axis (pitch, yaw, roll).
struct SteeringState {
    float previous[3] = {};
    float rate[3] = {};
    float integral[3] = {};
    float kp[3] = {5.7f, 5.7f, 5.7f};
    float td[3] = {0.14f, 0.14f, 0.14f};
    float ki[3] = {};
};
extern VelocityHoldState g_velocityHold;
extern SteeringState g_steering;
// The eight values read from the input commands in the last step, before any assist; zero
// whenever the step did not take the normal flight path.
extern ShipControls g_physicalInputControls;
// The weapon add-on of the turret seat the player sits in (null when not seated; client/view/turret.h
// sets and releases it); while it is set and no ship is controlled, the step drives the
// player's own ships of the object engine instead.
extern AddOn* g_turretAddOn;

// ---- the controlled ship ----
// The controlled ship as a ship item (null without one, or when it is another kind of item).
ShipItem* GetControlledShipItem();
// Its ship object (null without one).
Object* GetControlledShipObject();
// Whether that object exists and is in the world.
bool IsControlledShipInWorld();
// A ship object's maximum speed (object query 19; 0 when it does not answer).
float ShipMaxSpeed(Object* ship);

// ---- the steps ----
// One flight step of dt seconds (the object engine's step length). A step of no length, or
// one that is not a finite number, changes nothing.
void UpdateFlightControl(float dt);
// One trigger step, after the object engine's step (seated in a turret: the turret's step).
void UpdateWeaponTriggers();
// The three steering integrals back to 0 (camera modes that start steering afresh).
void ResetSteeringIntegrals();

// ---- the controllers ----
// One velocity-hold step toward the world-space target t from the velocity v, R the ship's
// rows right, up, forward; out gets strafe, lift and forward thrust. dt > 0.
void VelocityHoldStep(VelocityHoldState& s, const gvector& target, const gvector& velocity, const float R[9], float dt,
                      float out[3]);
// The steering gains of a ship item and its object into s (Kp, Td, Ki 0).
void ComputeSteeringGains(SteeringState& s, float controlParams, float controlResponse, float spinConst,
                          const float inverseInertia[9]);
// One steering step: adds the pitch, yaw and roll demands toward the target forward f and up
// u to p, R the ship's rows. dt > 0.
void SteeringStep(SteeringState& s, ShipControls& p, const float R[9], const gvector& f, const gvector& u, float dt);

// ---- script functions (table Game) ----
int LuaGetCurrentPhysicalInputControls(lua_State* L);
int LuaGetDesiredSpeed(lua_State* L);
int LuaSetDesiredSpeed(lua_State* L);
