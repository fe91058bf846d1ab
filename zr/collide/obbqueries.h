// The narrow phase on collision meshes: the dispatch of one candidate pair by its shape kinds,
// the descents of two trees into each other (swept over the step or at one instant) and of a
// tree against a sphere, and the segment and capsule queries of the weapons and the scripts.
#pragma once

#include <cstdint>

#include "zr/collide/boxtests.h"
#include "zr/collide/contactrecord.h"
#include "zr/collide/obbtree.h"
#include "zr/math/gvector.h"

// A body's collision shape.
struct CollisionShape {
    float radius = 0.0f;  // bounding radius
    float radius2 = 0.0f;
    OBBTree* tree = nullptr;
    gvector meshscale;
    int32_t kind = 0;  // 0 none, 1 OBB tree, 2 line, 3 sphere
};

enum CollisionShapeKind : int32_t {
    kShapeNone = 0,
    kShapeOBBTree = 1,
    kShapeLine = 2,
    kShapeSphere = 3,
};

// The world boxes of a node from a body's half: at the start of the step, or over the step.
NodeBox MakeNodeBox(const OBBNode* node, const gvector& position, const float* rotation, const gvector& scale);
NodeBox MakeNodeBox(const OBBNode* node, const ContactBody& half);
SweptNodeBox MakeSweptNodeBox(const OBBNode* node, const ContactBody& half);

// The test of one pair; contacts go into the record with normals from body 1 into body 2.
void CollideShapes(const CollisionShape& shape1, const CollisionShape& shape2, ContactRecord* record);
void CollideTreesSwept(const OBBTree* t1, const OBBTree* t2, ContactRecord* record);
void CollideTreesStatic(const OBBTree* t1, const OBBTree* t2, ContactRecord* record);
// The tree is the record's first half, the sphere of radius r sits at the second half's position.
void CollideTreeSphere(const OBBTree* tree, ContactRecord* record, float r);
void CollideNodesSwept(const OBBNode* n1, const OBBNode* n2, const SweptNodeBox& b1, const SweptNodeBox& b2,
                       ContactRecord* record);
void CollideNodesStatic(const OBBNode* n1, const OBBNode* n2, const NodeBox& b1, const NodeBox& b2,
                        ContactRecord* record);
bool CollideNodeSphere(const OBBNode* node, const Sphere& sphere, const NodeBox& box, ContactRecord* record);

// Called for every contact of a segment query: (point, normal, user data); its result is ignored.
using SegmentContactCallback = int (*)(const gvector& point, const gvector& normal, void* user);

// The segment from..to against the placed mesh: the callback for every crossed triangle (the
// crossing point and the triangle's world normal); 0 when something was crossed, else 1 (also
// for a segment shorter than 1e-6 or no tree).
float OBBTreeIntersectSegment(const OBBTree* tree, const gvector& position, const float* rotation,
                              const gvector& scale, const gvector& from, const gvector& to,
                              SegmentContactCallback callback, void* user);
// Whether a triangle of the placed mesh comes within radius of the segment from..to.
bool OBBTreeIntersectCapsule(const OBBTree* tree, const gvector& position, const float* rotation,
                             const gvector& scale, const gvector& from, const gvector& to, float radius);

struct CapsuleQuery {
    gvector direction;  // end minus start
    float radius;
    gvector start;
};
struct BodyTransform {
    gvector position;
    gvector scale;
    const float* rotation;
};
bool CapsuleNodeOverlap(const OBBNode* node, const NodeBox& box, const CapsuleQuery& capsule,
                        const BodyTransform& transform);
