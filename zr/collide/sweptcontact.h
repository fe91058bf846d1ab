// The leaf test of the swept tree descent: two triangles moving linearly over the step (each
// corner by its own displacement), separating axes for the whole step, the time of first
// contact and the contacts of the features that touch at that time.
#pragma once

#include <cstdint>

#include "zr/collide/contactrecord.h"
#include "zr/collide/obbtree.h"
#include "zr/collide/tricontacts.h"
#include "zr/math/gvector.h"

// One triangle projected on one axis. code bit 1: the lowest corner stands alone at the low
// end; bit 0: the highest corner stands alone at the high end (0: the face is perpendicular).
struct ProjectionInterval {
    int32_t code;
    int32_t order[3];  // corner indices from the lowest projection to the highest
    float min, max, mid;
    gvector axis;
};

void ClassifyProjection(ProjectionInterval& r, float p0, float p1, float p2);
void ProjectTriangleOnAxis(const gvector& axis, const gvector* corners, ProjectionInterval& r);
// False when the axis separates the triangles for the whole step; otherwise lowers t (and
// keeps the intervals and the kind) when this axis gives an earlier time. kind: 0 overlapping
// at the start, 1 the second triangle below the first, 2 the first below the second.
bool AxisContactTime(const ProjectionInterval& r1, const ProjectionInterval& r2, const float* speeds1,
                     const float* speeds2, ProjectionInterval& kept1, ProjectionInterval& kept2, int& kind, float& t);
void ContactFromFeatures(const gvector* a, const gvector& n1, const ProjectionInterval& ra, const gvector* b,
                         const gvector& n2, const ProjectionInterval& rb, int kind, ContactList& list);
void SweptTriangleContact(const OBBFace* f1, const OBBFace* f2, ContactRecord* record);
