// Culling tests of oriented boxes (tree nodes placed in the world) against each other, a
// sphere or a capsule; of spheres and capsules against axis-aligned octree cells; and the
// triangle tests that turn a leaf pair of a static query into a contact. Every box test is
// conservative: "disjoint" only when a separating direction was found. 32-bit floats.
#pragma once

#include "zr/collide/contactrecord.h"
#include "zr/collide/obbtree.h"
#include "zr/math/gvector.h"

// One node's box in world space at one instant: axis k is the node's axis k turned by the
// body's rotation; the half-extents stay in the node and are combined with the scale.
struct NodeBox {
    gvector axis[3];
    gvector center;
    gvector scale;
};

// One node's box over a step.
struct SweptNodeBox {
    gvector axisStart[3];
    gvector axisEnd[3];
    gvector centerStart;
    gvector centerDisplacement;
    gvector rotationStep;
    gvector scale;
};

struct Sphere {
    gvector center;
    float radius;
};

// The octree form of a capsule: length 0 leaves dir as the raw end minus start.
struct OctreeCapsule {
    gvector start, end;
    float radius;
    float length;
    gvector dir;
    gvector mid;
};

bool NodeBoxesDisjoint(const OBBNode* a, const OBBNode* b, const NodeBox& ba, const NodeBox& bb);
bool SweptNodeBoxesDisjoint(const OBBNode* a, const OBBNode* b, const SweptNodeBox& ba, const SweptNodeBox& bb);
bool SphereNodeBoxDisjoint(const OBBNode* node, const Sphere& sphere, const NodeBox& box);
// The capsule is the segment start + [0, 1]·vector with the radius.
bool CapsuleNodeBoxDisjoint(const OBBNode* node, const NodeBox& box, const gvector& vector, float radius,
                            const gvector& start);

// The sphere taken as its bounding cube against the box [min, max]: false when, on x, y or z
// in that order, the box lies wholly beyond the cube.
bool SphereOverlapsBox(const gvector& centre, float r, const gvector& min, const gvector& max);
// A capsule against the cube of centre k and half-size h; false for a capsule of length 0.
bool CapsuleOverlapsBox(const OctreeCapsule& capsule, const gvector& k, float h);

// True and the crossing point when the edge e0e1 crosses the plane n·x = d of the triangle
// inside it (a point on an edge counts as inside).
bool EdgeCrossesTriangle(const gvector& u0, const gvector& u1, const gvector& u2, const gvector& e0,
                         const gvector& e1, const gvector& n, float d, gvector* point);
// At most one contact of a leaf pair of a static query: an edge of a piercing b (normal -n_b),
// else an edge of b piercing a (normal +n_a). Faces map to world through their halves.
void StaticTriangleContact(const OBBFace* fa, const OBBFace* fb, ContactRecord* record);
// The face belongs to the record's first half; a contact (the closest point, the negated face
// normal in world orientation) when the centre lies nearer than the radius.
bool SphereTriangleContact(const OBBFace* face, const Sphere& sphere, ContactRecord* record);
