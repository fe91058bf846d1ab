// Target selection and cycling: the candidate searches over the object engine's lists, the
// pick along the aim line, and the console commands that step the radar's selected target
// and switch radar types on and off.
#pragma once

#include "zr/math/gvector.h"

class Object;

// The cosine of 30 degrees: the half-angle of the front cone.
constexpr float kRadarFrontCone = 0.8660254f;

// The next (or, backward, previous) candidate of one object list. current is the reference
// object (used only when its class id equals classId); remoteList chooses the remote list
// (objects of other nodes) or the local list; classId and family are -1 for any.
// Forward: the smallest metric strictly above the reference's (squared distance, or with the
// front cone squared distance x (1 - |cos|)). Backward: the largest squared distance strictly
// below the reference's (any, without one). Null when no candidate qualifies.
Object* FindNextTarget(bool backward, Object* current, bool remoteList, int classId,
                       const gvector& forward, const gvector& position, bool enemiesOnly,
                       bool frontCone, int family);

// The object of another node nearest the aim line from position along forward over length
// (within 30 degrees of it, best by (1 - |cos|) x distance), among the collidable generic
// objects within 1.0 + their radius of the line. Null when none.
Object* PickTargetAlongAim(const gvector& position, const gvector& forward, float length);

// The search the named target command makes, from any point and direction:
// "RadarNextFront", "RadarNextNearestEnemy", "RadarNextNearestPowerup"; any other name (or
// null) searches the enemy ships in the front cone.
Object* FindTargetByCommand(const gvector& position, const gvector& direction, const char* command);

// FindTargetByCommand, then selects the object found when it is a valid target. 1 when an
// object was found and selected, else 0.
int SelectTargetAlong(const gvector& position, const gvector& direction, const char* command);

// Registers, in this order, radartoggle, radarhide, radarshow, RadarNone, RadarNextFront,
// RadarPrevFront, RadarNextFrontEnemy, RadarPrevFrontEnemy, RadarNextNearestEnemy,
// RadarPrevNearestEnemy, RadarNextNearestPowerup, RadarPrevNearestPowerup, RadarNext,
// RadarPrev, LocalRadarNext and LocalRadarPrev as console commands with a null user
// argument. The target commands work on the process-wide radar model and object engine and
// do nothing without them; the type commands on the radar type table.
void RegisterRadarCommands();
