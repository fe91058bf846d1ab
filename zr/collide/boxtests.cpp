/*
 * Decides whether pairs of collision volumes are apart and finds the contact point of two
 * triangles or of a sphere and a triangle. The disjoint tests project the centre offset and the
 * volumes' radii on a series of axes and return true at the first axis with a gap; false means
 * that no tried axis shows one. The contact functions take corners and normals to world space with
 * the bodies in the record, then add at most one contact to it.
 */
#include "zr/collide/boxtests.h"

#include <cmath>

#include "zr/collide/boxpair.h"
#include "zr/collide/primitives.h"

namespace {

// Vectors shorter than 0.001 become zero. Used as an axis, zero gives an offset of 0, which is
// never greater than a radius, so a degenerate axis cannot separate anything.
gvector Unit(const gvector& v)
{
    const float l2 = LengthSquared(v);
    return l2 < 1e-6f ? gvector(0, 0, 0) : v * (1.0f / std::sqrt(l2));
}

}  // namespace

bool NodeBoxesDisjoint(const OBBNode* a, const OBBNode* b, const NodeBox& ba, const NodeBox& bb)
{
    BoxPair pair(a, b, ba.axis, ba.center, ba.scale, bb.axis, bb.center, bb.scale);
    // The order of the axes affects only how soon a gap is found, not the answer. For nearly
    // parallel edges the cross product almost vanishes; the small term BoxPair adds to its radii
    // keeps rounding from passing as a gap there.
    for (int k = 0; k < 15; k++) {
        float p, r;
        pair.Axis(kStaticAxisOrder[k], p, r);
        if (std::fabs(p) > r)
            return true;
    }
    return false;
}

bool SweptNodeBoxesDisjoint(const OBBNode* a, const OBBNode* b, const SweptNodeBox& ba, const SweptNodeBox& bb)
{
    const BoxPair start(a, b, ba.axisStart, ba.centerStart, ba.scale, bb.axisStart, bb.centerStart, bb.scale);
    const gvector D = bb.centerDisplacement - ba.centerDisplacement;
    const BoxPair end(a, b, ba.axisEnd, ba.centerStart + ba.centerDisplacement, ba.scale, bb.axisEnd,
                      bb.centerStart + bb.centerDisplacement, bb.scale);
    for (int k = 0; k < 15; k++) {
        float p0, r0, p1, r1;
        start.Axis(kSweptAxisOrder[k], p0, r0);
        end.Axis(kSweptAxisOrder[k], p1, r1);
        // The gap must be on the same side at the start and at the end. With radii of 2, offsets
        // of 3 and then -3 are gaps at both times, but the boxes have changed sides and may have
        // met on the way.
        if ((p0 > r0 && p1 > r1) || (p0 < -r0 && p1 < -r1))
            return true;
    }
    const float d2 = LengthSquared(D);
    // With almost no relative motion there is no direction to build further axes from, and the
    // fifteen above decide.
    if (d2 >= 1e-6f) {
        const gvector d = D * (1.0f / std::sqrt(d2));
        const gvector T0 = bb.centerStart - ba.centerStart;
        const gvector* axes[6] = {&ba.axisStart[0], &ba.axisStart[1], &ba.axisStart[2],
                                  &bb.axisStart[0], &bb.axisStart[1], &bb.axisStart[2]};
        for (const gvector* axis : axes) {
            // L is perpendicular to the relative motion, so the centre offset along it stays the
            // same all the way and one comparison covers the path, using the start orientation. L
            // need not have unit length, as both sides scale with it.
            const gvector L = CrossProduct(d, *axis);
            float r = 0;
            for (int k = 0; k < 3; k++)
                r += start.ea[k] * std::fabs(DotProduct(ba.axisStart[k], L)) +
                     start.eb[k] * std::fabs(DotProduct(bb.axisStart[k], L));
            if (std::fabs(DotProduct(T0, L)) > r)
                return true;
        }
    }
    return false;
}

bool SphereNodeBoxDisjoint(const OBBNode* node, const Sphere& sphere, const NodeBox& box)
{
    const gvector T = sphere.center - box.center;
    const float sc[3] = {box.scale.x, box.scale.y, box.scale.z};
    float t[3], e[3];
    for (int k = 0; k < 3; k++) {
        t[k] = DotProduct(box.axis[k], T);
        e[k] = node->extent[k] * std::fabs(sc[k]);
        if (std::fabs(t[k]) > e[k] + sphere.radius)
            return true;
    }
    const float s = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    // The centres coincide, so the volumes overlap; this also keeps the division by s below from
    // dividing by zero.
    if (s == 0)
        return false;
    float r = sphere.radius;
    // The last axis runs from the box centre to the sphere centre and catches gaps at edges and
    // corners. With half extents 1, radius 1 and an offset of (1.8, 1.8, 0), the face tests pass
    // 1.8 <= 2, but 2.55 > 1 + 1.41 shows the gap.
    for (int k = 0; k < 3; k++)
        r += e[k] * std::fabs(t[k] / s);
    return s > r;
}

bool CapsuleNodeBoxDisjoint(const OBBNode* node, const NodeBox& box, const gvector& V, float radius,
                            const gvector& S)
{
    const gvector M = S + V * 0.5f;
    const gvector T = M - box.center;
    const float sc[3] = {box.scale.x, box.scale.y, box.scale.z};
    float e[3];
    for (int k = 0; k < 3; k++)
        e[k] = node->extent[k] * std::fabs(sc[k]);
    const gvector* A = box.axis;
    // A segment of nearly no length gets a zero direction: the cross axes then separate nothing,
    // and the corner axes run straight from the midpoint, as for a sphere.
    const gvector d = LengthSquared(V) < 1e-6f ? gvector(0, 0, 0) : Normalize(V);
    // The box's radius along L without the axes in skip (a bit mask).
    auto boxRadius = [&](const gvector& L, int skip) {
        float r = 0;
        for (int k = 0; k < 3; k++)
            if (!(skip & (1 << k)))
                r += e[k] * std::fabs(DotProduct(L, A[k]));
        return r;
    };
    auto crossAxis = [&](int k) {
        // L is perpendicular to both the segment and A[k], so the segment adds nothing but its
        // radius and the box term of A[k] can be left out.
        const gvector L = Unit(CrossProduct(d, A[k]));
        return std::fabs(DotProduct(T, L)) > boxRadius(L, 1 << k) + radius;
    };
    auto corner = [&](int s0, int s1, int s2) {
        const gvector C = box.center + A[0] * (float(s0) * e[0]) + A[1] * (float(s1) * e[1]) + A[2] * (float(s2) * e[2]);
        const gvector W = C - M;
        // Removing the part of W along the segment leaves the shortest direction from the
        // segment's line to the corner.
        const gvector L = Unit(W - d * DotProduct(d, W));
        return std::fabs(DotProduct(T, L)) > boxRadius(L, 0) + radius;
    };
    // 0: the point lies in the box; 1: separated along its excess; 2: not separated.
    auto endPoint = [&](const gvector& P) {
        const gvector rel = P - box.center;
        gvector W(0, 0, 0);
        bool inside = true;
        for (int k = 0; k < 3; k++) {
            const float l = DotProduct(A[k], rel);
            float o = 0;
            // The excess is the signed distance past the face: with e = 2, l = 5 gives 3 and l =
            // -5 gives -3. W then points from the nearest point of the box to P.
            if (l < -e[k])
                o = l + e[k];
            else if (l > e[k])
                o = l - e[k];
            if (o != 0)
                inside = false;
            W += A[k] * o;
        }
        if (inside)
            return 0;
        const gvector L = Unit(W);
        return std::fabs(DotProduct(T, L)) > std::fabs(DotProduct(L, V)) / 2 + boxRadius(L, 0) + radius ? 1 : 2;
    };
    if (crossAxis(0))
        return true;
    if (corner(1, 1, 1) || corner(-1, 1, 1) || corner(1, -1, 1))
        return true;
    if (crossAxis(1))
        return true;
    if (corner(-1, -1, 1) || corner(1, 1, -1) || corner(-1, 1, -1) || corner(1, -1, -1) || corner(-1, -1, -1))
        return true;
    const int atStart = endPoint(S);
    // An end point inside the box proves overlap, so the remaining axes need no test.
    if (atStart == 0)
        return false;
    if (atStart == 1)
        return true;
    if (crossAxis(2))
        return true;
    return endPoint(S + V) == 1;
}

bool SphereOverlapsBox(const gvector& centre, float r, const gvector& min, const gvector& max)
{
    // Compares the sphere's bounding cube with the box, so a sphere close to a corner can count as
    // overlapping without touching. Exact contact counts as overlap.
    if (min.x > centre.x + r || centre.x - r > max.x)
        return false;
    if (min.y > centre.y + r || centre.y - r > max.y)
        return false;
    if (min.z > centre.z + r || centre.z - r > max.z)
        return false;
    return true;
}

bool CapsuleOverlapsBox(const OctreeCapsule& c, const gvector& K, float h)
{
    if (c.length == 0)
        return false;
    const gvector D = K - c.mid, u = c.dir;
    const float half = c.length / 2, r = c.radius;
    if (std::fabs(D.x) > half * std::fabs(u.x) + h + r || std::fabs(D.y) > half * std::fabs(u.y) + h + r ||
        std::fabs(D.z) > half * std::fabs(u.z) + h + r)
        return false;
    // The axis is the capsule's direction crossed with the x axis; the next two tests use y and z.
    // The segment has no extent along them, so only the cube and r count.
    if (std::fabs(D.z * u.y - D.y * u.z) > h * std::fabs(u.y) + h * std::fabs(u.z) + r)
        return false;
    if (std::fabs(u.z * D.x - D.z * u.x) > h * std::fabs(u.x) + h * std::fabs(u.z) + r)
        return false;
    return std::fabs(D.y * u.x - D.x * u.y) <= r + h * std::fabs(u.x) + h * std::fabs(u.y);
}

bool EdgeCrossesTriangle(const gvector& u0, const gvector& u1, const gvector& u2, const gvector& e0,
                         const gvector& e1, const gvector& n, float d, gvector* point)
{
    const float lambda = (d - DotProduct(n, e0)) / DotProduct(n, e1 - e0);
    // An edge parallel to the plane divides by zero; the negated test rejects the resulting NaN as
    // well as infinity. For d = 0 and end points at -1 and 3, lambda is 1 / 4.
    if (!(lambda >= 0 && lambda <= 1))
        return false;
    const gvector X = e0 + (e1 - e0) * lambda;
    const gvector* U[3] = {&u0, &u1, &u2};
    for (int i = 0; i < 3; i++) {
        const gvector& start = *U[i];
        // m points into the triangle when the corners run counterclockwise about n. A point
        // exactly on an edge is accepted.
        const gvector m = CrossProduct(n, *U[(i + 1) % 3] - start);
        if (DotProduct(m, X) < DotProduct(m, start))
            return false;
    }
    *point = X;
    return true;
}

namespace {

bool Distinct(const OBBFace* f)
{
    return f->corners[0] != f->corners[1] && f->corners[1] != f->corners[2] && f->corners[0] != f->corners[2];
}

// The edges of e (world corners W) against the plane of the triangle t (world corners U, world
// normal n): at the first crossing inside t, the contact with the given normal.
bool EdgesAgainst(const OBBFace* edges, const gvector* W, const gvector* U, const gvector& n, const gvector& contactNormal,
                  ContactRecord* record)
{
    const float d = DotProduct(n, U[0]);
    static const int order[3][2] = {{2, 0}, {1, 2}, {0, 1}};
    // Equal first and last corners mark a segment, whose one real edge is 0-1, the last in the
    // order table.
    const bool segment = edges->corners[0] == edges->corners[2];
    for (int k = segment ? 2 : 0; k < 3; k++) {
        const gvector& p = W[order[k][0]];
        const gvector& q = W[order[k][1]];
        // A point in the plane counts as not below it. Edges with both ends on one side are
        // skipped, so the crossing test gets an edge that does change sides.
        const bool belowP = DotProduct(n, p) < d, belowQ = DotProduct(n, q) < d;
        if (belowP == belowQ)
            continue;
        gvector X;
        if (EdgeCrossesTriangle(U[0], U[1], U[2], p, q, n, d, &X)) {
            record->AddContact(X, contactNormal);
            return true;
        }
    }
    return false;
}

}  // namespace

void StaticTriangleContact(const OBBFace* fa, const OBBFace* fb, ContactRecord* record)
{
    gvector A[3], B[3];
    if (fa)
        for (int k = 0; k < 3; k++)
            A[k] = BodyPoint(record->a, fa->corners[k]);
    if (fb)
        for (int k = 0; k < 3; k++)
            B[k] = BodyPoint(record->b, fb->corners[k]);
    // The plane of b is tried first, and that of a only if it gives no contact. A face with
    // repeated corners has no plane to test against but can still supply edges. Reversing b's
    // normal keeps the contact normal in the same sense as a's own normal in the second pass.
    if (fb && fa && Distinct(fb)) {
        const gvector nb = TurnRow(record->b.rotation, fb->normal);
        if (EdgesAgainst(fa, A, B, nb, -nb, record))
            return;
    }
    if (fa && fb && Distinct(fa)) {
        const gvector na = TurnRow(record->a.rotation, fa->normal);
        EdgesAgainst(fb, B, A, na, na, record);
    }
}

bool SphereTriangleContact(const OBBFace* face, const Sphere& sphere, ContactRecord* record)
{
    const gvector v0 = BodyPoint(record->a, face->corners[0]);
    const gvector v1 = BodyPoint(record->a, face->corners[1]);
    const gvector v2 = BodyPoint(record->a, face->corners[2]);
    gvector closest;
    const float d2 = PointTriangleDistanceSq(sphere.center, v0, v1, v2, &closest);
    // Squared distances avoid a root. A sphere that just touches the triangle makes no contact,
    // and the negated test also turns away a NaN distance.
    if (!(d2 < sphere.radius * sphere.radius))
        return false;
    record->AddContact(closest, -TurnRow(record->a.rotation, face->normal));
    return true;
}
