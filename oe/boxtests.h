// Cheap culling tests of spheres against axis-aligned boxes (octree cells).
#pragma once

#include "zr/math/gvector.h"

// The sphere taken as its bounding cube against the box [min, max]: false when, on x, y or z
// in that order, the box lies wholly beyond the cube.
inline bool SphereOverlapsBox(const gvector& centre, float r, const gvector& min, const gvector& max)
{
    if (min.x > centre.x + r || centre.x - r > max.x)
        return false;
    if (min.y > centre.y + r || centre.y - r > max.y)
        return false;
    if (min.z > centre.z + r || centre.z - r > max.z)
        return false;
    return true;
}
