// Cheap culling tests of spheres against axis-aligned boxes (octree cells).
#pragma once

#include "zr/math/gvector.h"

// The sphere taken as its bounding cube against the box [min, max]: false when, on x, y or z
// in that order, the box lies wholly beyond the cube.
bool SphereOverlapsBox(const gvector& centre, float r, const gvector& min, const gvector& max);
