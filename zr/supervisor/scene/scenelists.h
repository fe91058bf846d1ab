// The supervisor's scene object lists and render buckets (it owns one): one walk cursor for
// the mesh-object and fog-volume lists, one for the others.
#pragma once

#include "zr/supervisor/scene/objectlist.h"
#include "zr/supervisor/scene/renderbuckets.h"

struct ZRSceneLists {
    ZRListWalkGroup listwalk;
    ZRListWalkGroup meshwalk;
    ZRObjectList objects;      // post list 0
    ZRObjectList lateobjects;  // post list 1
    ZRObjectList draw;         // post lists 2 and -2
    ZRObjectList background;   // post lists 3 and 4
    ZRObjectList update;
    ZRObjectList meshobjects;
    ZRObjectList fogvolumes;
    ZRRenderBucket buckets[3];
};
