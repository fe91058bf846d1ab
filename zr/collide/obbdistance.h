// Point-to-mesh distance over a collision mesh's box hierarchy: a branch-and-bound descent that
// searches the nearer child first and skips boxes not nearer than the best triangle so far.
// A mesh vertex v is placed in the world as (v ∘ scale) × rotation + position (row vector
// times the row-major 3×3 rotation). Squared distances, 32-bit floats.
#pragma once

#include "zr/collide/obbtree.h"
#include "zr/math/gvector.h"

// The squared distance from p to the triangle (v0, v1, v2) and its closest point (by the
// triangle's Voronoi regions; a triangle of no area is handled by its edges).
float PointTriangleDistanceSq(const gvector& p, const gvector& v0, const gvector& v1, const gvector& v2,
                              gvector* closest);

// The squared distance from point to the placed mesh, at most bound: the closest point and
// the stored (unturned) face normal are written only when a triangle nearer than the bound
// was found. Without a tree: the distance to the position, which is the closest point, and the
// unit direction from it to the point as the normal.
float OBBTreeClosestPoint(const OBBTree* tree, const gvector& position, const float rotation[9],
                          const gvector& scale, const gvector& point, gvector* closest, float bound,
                          gvector* normal);
