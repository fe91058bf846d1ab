/*
 * Finds the squared distance from a placed triangle tree to a point or to a second tree, by a
 * recursive descent that prunes. Each entry function keeps a DistanceQuery on its stack and passes
 * it down by reference. Leaves lower its best value and store the matching points, while the steps
 * above them compare box distances with that value to drop whole subtrees. World boxes are built
 * from the nodes on the way down, and the results are copied to the requested outputs at the end.
 */
#include "zr/collide/obbdistance.h"

#include <cmath>

#include "zr/collide/boxpair.h"
#include "zr/collide/boxtests.h"
#include "zr/collide/obbqueries.h"
#include "zr/collide/primitives.h"

namespace {

struct Transform {
    gvector position;
    gvector scale;
    // Borrowed from the caller and null on the point side of a point query, so Place and Box must
    // not be called there.
    const float* rotation;

    gvector Place(const float* v) const
    {
        const float c[3] = {v[0] * scale.x, v[1] * scale.y, v[2] * scale.z};
        const float* m = rotation;
        return {c[0] * m[0] + c[1] * m[3] + c[2] * m[6] + position.x, c[0] * m[1] + c[1] * m[4] + c[2] * m[7] + position.y,
                c[0] * m[2] + c[1] * m[5] + c[2] * m[8] + position.z};
    }
    NodeBox Box(const OBBNode* node) const { return MakeNodeBox(node, position, rotation, scale); }
};

struct DistanceQuery {
    Transform a;
    Transform b;  // a point query keeps its point as b's position
    float best;
    gvector closestA;
    gvector closestB;
    float normal[3];
    bool found;
};

float PointNodeBoxDistanceSq(const OBBNode* node, const gvector& point, const NodeBox& box)
{
    const gvector d = point - box.center;
    const float s[3] = {box.scale.x, box.scale.y, box.scale.z};
    float sum = 0;
    for (int k = 0; k < 3; k++) {
        // The magnitude of the scale keeps the half-extent from turning negative under a mirroring
        // scale. With e = 3, both l = 5 and l = -5 add 4, while l = 2 adds nothing. The zero axis
        // of a flat direction gives l = 0 and also adds nothing.
        const float l = DotProduct(box.axis[k], d), e = node->extent[k] * std::fabs(s[k]);
        if (l < -e)
            sum += (l + e) * (l + e);
        else if (l > e)
            sum += (l - e) * (l - e);
    }
    return sum;
}

void PointTriangleDistanceLeaf(const OBBFace* f, const gvector& point, DistanceQuery& q)
{
    gvector c;
    const float d = PointTriangleDistanceSq(point, q.a.Place(f->corners[0]), q.a.Place(f->corners[1]),
                                            q.a.Place(f->corners[2]), &c);
    if (q.best > d) {
        q.best = d;
        q.closestB = c;
        q.normal[0] = f->normal[0];
        q.normal[1] = f->normal[1];
        q.normal[2] = f->normal[2];
        q.found = true;
    }
}

// Descends into the child with the nearer box first, since a close triangle found early can rule
// out the other child. The second check reads best again after that descent: with box distances 1
// and 9, a triangle found at 4 in the first child skips the second.
void PointNodeDistance(const OBBNode* node, const gvector& point, DistanceQuery& q)
{
    if (node->IsLeaf()) {
        PointTriangleDistanceLeaf(node->Face(), point, q);
        return;
    }
    const OBBNode* a = node->a;
    const OBBNode* b = node->ChildB();
    const float da = PointNodeBoxDistanceSq(a, point, q.a.Box(a));
    const float db = PointNodeBoxDistanceSq(b, point, q.a.Box(b));
    if (da < db) {
        if (da < q.best)
            PointNodeDistance(a, point, q);
        if (q.best > db)
            PointNodeDistance(b, point, q);
    } else {
        if (q.best > db)
            PointNodeDistance(b, point, q);
        if (da < q.best)
            PointNodeDistance(a, point, q);
    }
}

float NodeBoxesDistanceBoundSq(const OBBNode* a, const OBBNode* b, const NodeBox& ba, const NodeBox& bb)
{
    const BoxPair pair(a, b, ba.axis, ba.center, ba.scale, bb.axis, bb.center, bb.scale);
    float g = 0;
    // Keeps the widest gap, so the order of the axes does not affect the result. Boxes that
    // overlap on all 15 axes leave g at 0.
    for (int k = 0; k < 15; k++) {
        float p, r;
        pair.Axis(kStaticAxisOrder[k], p, r);
        const float gap = std::fabs(p) - r;
        if (gap > g)
            g = gap;
    }
    return g * g;
}

void TrianglePairDistanceLeaf(const OBBFace* fa, const OBBFace* fb, DistanceQuery& q)
{
    const gvector P0 = q.a.Place(fa->corners[0]), P1 = q.a.Place(fa->corners[1]), P2 = q.a.Place(fa->corners[2]);
    const gvector Q0 = q.b.Place(fb->corners[0]), Q1 = q.b.Place(fb->corners[1]), Q2 = q.b.Place(fb->corners[2]);
    float s = 0, t = 0, u = 0, v = 0;
    const float d = TriangleTriangleDistanceSq(P0, P1, P2, Q0, Q1, Q2, &s, &t, &u, &v);
    if (q.best > d) {
        q.best = d;
        q.closestA = P0 + (P1 - P0) * s + (P2 - P0) * t;
        q.closestB = Q0 + (Q1 - Q0) * u + (Q2 - Q0) * v;
    }
}

void NodePairDistance(const OBBNode* a, const OBBNode* b, const NodeBox& ba, const NodeBox& bb, DistanceQuery& q)
{
    // Tested on entry, so the second pair of a split is held against the best its sibling left.
    // Once best is 0 no further pair passes.
    if (!(q.best > NodeBoxesDistanceBoundSq(a, b, ba, bb)))
        return;
    if (a->IsLeaf() && b->IsLeaf()) {
        TrianglePairDistanceLeaf(a->Face(), b->Face(), q);
        return;
    }
    // With a volume of 8 against 2, a is split; a leaf is never split, because two leaves returned
    // above.
    if (b->IsLeaf() || (!a->IsLeaf() && a->volume >= b->volume)) {
        NodePairDistance(a->a, b, q.a.Box(a->a), bb, q);
        NodePairDistance(a->ChildB(), b, q.a.Box(a->ChildB()), bb, q);
    } else {
        NodePairDistance(a, b->a, ba, q.b.Box(b->a), q);
        NodePairDistance(a, b->ChildB(), ba, q.b.Box(b->ChildB()), q);
    }
}

}  // namespace

float OBBTreeClosestPoint(const OBBTree* tree, const gvector& position, const float rotation[9],
                          const gvector& scale, const gvector& point, gvector* closest, float bound,
                          gvector* normal)
{
    if (!tree || !tree->nodes) {
        const gvector d = point - position;
        const float l2 = LengthSquared(d);
        if (closest)
            *closest = position;
        // A point exactly on the position has no direction, so the normal becomes zero instead of
        // dividing by zero. The bound plays no part in this branch.
        if (normal)
            *normal = l2 > 0 ? d * (1.0f / std::sqrt(l2)) : gvector(0, 0, 0);
        return l2;
    }
    // The bound is compared with squared distances: a reach of 5 is passed as 25. If no triangle
    // is nearer, that 25 is returned and closest and normal keep what the caller had in them.
    DistanceQuery q{{position, scale, rotation}, {point, gvector(1, 1, 1), nullptr}, bound, {}, {}, {0, 0, 0}, false};
    PointNodeDistance(&tree->nodes[0], point, q);
    if (q.found) {
        if (closest)
            *closest = q.closestB;
        if (normal)
            *normal = gvector(q.normal[0], q.normal[1], q.normal[2]);
    }
    return q.best < 0 ? 0 : q.best;
}

float OBBTreeDistance(const OBBTree* a, const OBBTree* b, const gvector& positionA, const float rotationA[9],
                      const gvector& scaleA, const gvector& positionB, const float rotationB[9],
                      const gvector& scaleB, gvector* pointA, gvector* pointB)
{
    if (!a || !b || !a->nodes || !b->nodes) {
        if (pointA)
            *pointA = positionA;
        if (pointB)
            *pointB = positionB;
        return LengthSquared(positionB - positionA);
    }
    DistanceQuery q{{positionA, scaleA, rotationA}, {positionB, scaleB, rotationB}, 1e30f, positionA, positionB,
                    {0, 0, 0}, false};
    NodePairDistance(&a->nodes[0], &b->nodes[0], q.a.Box(&a->nodes[0]), q.b.Box(&b->nodes[0]), q);
    if (pointA)
        *pointA = q.closestA;
    if (pointB)
        *pointB = q.closestB;
    return q.best < 0 ? 0 : q.best;
}
