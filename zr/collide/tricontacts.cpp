/*
 * TriangleTriangleContacts sends nearly parallel pairs to the coplanar routine and otherwise tests
 * the edges of each triangle against the other, where an edge lying along the plane falls back to
 * the coplanar segment routine. Every entry it causes carries n1 or -n2, so the normals keep to
 * one side of the pair. Entries are appended without clearing the list or removing duplicates.
 */
#include "zr/collide/tricontacts.h"

#include <cmath>

#include "zr/collide/primitives.h"

void CoplanarSegmentTriangleContacts(const gvector& s0, const gvector& s1, const gvector* tri, const gvector& n,
                                     ContactList& list, bool negate)
{
    const gvector m = negate ? -n : n;
    const bool in0 = PointInTriangle(s0, tri[0], tri[1], tri[2], n);
    if (in0)
        list.push_back({s0, m});
    const bool in1 = PointInTriangle(s1, tri[0], tri[1], tri[2], n);
    if (in1) {
        list.push_back({s1, m});
        // A triangle is convex: with both ends inside, the segment crosses no edge.
        if (in0)
            return;
    }
    int count = (in0 ? 1 : 0) + (in1 ? 1 : 0);
    auto edge = [&](const gvector& a, const gvector& b) {
        float pa = 0, pb = 0;
        if (LineClosestParams(s0, s1, a, b, &pa, &pb) == 1) {
            list.push_back({s0 + (s1 - s0) * pa, m});
            count++;
        }
    };
    edge(tri[0], tri[1]);
    edge(tri[1], tri[2]);
    // Two points are enough, and the third edge could only repeat a corner.
    if (count > 1)
        return;
    edge(tri[2], tri[0]);
}

void SegmentTriangleContact(const gvector& s0, const gvector& s1, const gvector* tri, const gvector& n,
                            ContactList& list, bool negate, float offset)
{
    const float den = DotProduct(n, s1 - s0);
    // den is the height gained along the segment; near zero, the division below would be
    // meaningless.
    if (std::fabs(double(den)) <= 1e-7) {
        CoplanarSegmentTriangleContacts(s0, s1, tri, n, list, negate);
        return;
    }
    // Solves n·(s0 + t(s1 - s0)) = offset: heights -1 and 3 with offset 0 give t = 1 / 4.
    const float t = (offset - DotProduct(n, s0)) / den;
    if (t < 0 || t > 1)
        return;
    const gvector p = s0 + (s1 - s0) * t;
    if (!PointInTriangle(p, tri[0], tri[1], tri[2], n))
        return;
    list.push_back({p, negate ? -n : n});
}

void CoplanarTriangleContacts(const gvector* t1, const gvector& n1, const gvector* t2, const gvector& n2,
                              ContactList& list)
{
    int inside = 0;
    for (int k = 0; k < 3; k++)
        if (PointInTriangle(t1[k], t2[0], t2[1], t2[2], n2)) {
            list.push_back({t1[k], -n2});
            inside++;
        }
    // The first triangle lies wholly within the second, so edge crossings would add nothing.
    if (inside == 3)
        return;
    inside = 0;
    for (int k = 0; k < 3; k++)
        if (PointInTriangle(t2[k], t1[0], t1[1], t1[2], n1)) {
            list.push_back({t2[k], n1});
            inside++;
        }
    if (inside == 3)
        return;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            float a = 0, b = 0;
            if (LineClosestParams(t1[i], t1[(i + 1) % 3], t2[j], t2[(j + 1) % 3], &a, &b) == 1)
                list.push_back({t1[i] + (t1[(i + 1) % 3] - t1[i]) * a, n1});
        }
}

void TriangleTriangleContacts(const gvector* t1, const gvector& n1, const gvector* t2, const gvector& n2,
                              ContactList& list)
{
    const float d = DotProduct(n1, n2);
    // Within about 0.08 degrees of parallel, facing the same or opposite ways. Only directions are
    // compared; that the planes coincide is up to the caller.
    if (d > 0.999999f || d < -0.999999f) {
        CoplanarTriangleContacts(t1, n1, t2, n2, list);
        return;
    }
    const float p2 = DotProduct(n2, t2[0]);
    for (int k = 0; k < 3; k++) {
        const gvector& s = t1[k];
        const gvector& e = t1[(k + 1) % 3];
        const float a = DotProduct(n2, s), b = DotProduct(n2, e);
        // The equality catches an edge that starts on the plane and rises (p2 = 0, a = 0, b = 2),
        // which the sign test misses. An edge coming down to end on the plane is skipped, but its
        // end is the next edge's start.
        if (a == p2 || (p2 > a) != (p2 > b))
            SegmentTriangleContact(s, e, t2, n2, list, true, p2);
    }
    const float p1 = DotProduct(n1, t1[0]);
    for (int k = 0; k < 3; k++) {
        const gvector& s = t2[k];
        const gvector& e = t2[(k + 1) % 3];
        const float a = DotProduct(n1, s), b = DotProduct(n1, e);
        // Same test with the roles swapped; n1 is not negated here, to match the -n2 above.
        if (a == p1 || (p1 > a) != (p1 > b))
            SegmentTriangleContact(s, e, t1, n1, list, false, p1);
    }
}
