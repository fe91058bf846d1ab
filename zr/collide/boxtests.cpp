#include "zr/collide/boxtests.h"

bool SphereOverlapsBox(const gvector& centre, float r, const gvector& min, const gvector& max)
{
    if (min.x > centre.x + r || centre.x - r > max.x)
        return false;
    if (min.y > centre.y + r || centre.y - r > max.y)
        return false;
    if (min.z > centre.z + r || centre.z - r > max.z)
        return false;
    return true;
}
