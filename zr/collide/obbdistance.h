// Distances to collision meshes over their box hierarchies: branch-and-bound descents that skip
// boxes not strictly nearer than the best triangle so far. A mesh vertex v is placed in the world
// as (v ∘ scale) × rotation + position (row vector times the row-major 3×3 rotation). Squared
// distances, 32-bit floats.
#pragma once

#include "zr/collide/obbtree.h"
#include "zr/math/gvector.h"

// The squared distance from point to the placed mesh, at most bound: the closest point and
// the stored (unturned) face normal are written only when a triangle nearer than the bound
// was found. Without a tree: the distance to the position, which is the closest point, and the
// unit direction from it to the point as the normal.
float OBBTreeClosestPoint(const OBBTree* tree, const gvector& position, const float rotation[9],
                          const gvector& scale, const gvector& point, gvector* closest, float bound,
                          gvector* normal);

// The squared distance between two placed meshes and a closest point on each; without either
// tree the distance between the positions, which are then the closest points.
float OBBTreeDistance(const OBBTree* a, const OBBTree* b, const gvector& positionA, const float rotationA[9],
                      const gvector& scaleA, const gvector& positionB, const float rotationB[9],
                      const gvector& scaleB, gvector* pointA, gvector* pointB);
