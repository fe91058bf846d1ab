// The segment test of the beams and of picking: the nearest object whose collision mesh a
// segment crosses.
#pragma once

#include "zr/math/gvector.h"

class Object;

// The object whose mesh the segment start..end crosses nearest to start, or null. The
// candidates are the octree's objects whose bounding spheres come within radius of the
// segment; of them only those with an OBB tree (shape kinds 1 and 2) are tested, and the
// excluded object (may be null) never. When distance2 is given it receives the squared
// distance from start to the hit, or the segment's squared length when nothing was hit.
// A segment of (almost) no length crosses nothing. Game thread only.
Object* FindFirstObjectOnSegment(Object* excluded, const gvector& start, const gvector& end, float* distance2,
                                 float radius);
