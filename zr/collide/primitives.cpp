/*
 * Computes distances by reducing each problem to simpler ones: triangle pairs become
 * edge-against-triangle tests, which become segment pairs and point-against-triangle tests, and
 * those end in closest parameters on lines or a single segment. Parameters travel back up with
 * each squared distance, so every level converts an edge's own parameter into the triangle's (s,
 * t). Nothing is kept between calls. The side test at the top stands apart from this chain.
 */
#include "zr/collide/primitives.h"

#include <cmath>

bool PointInTriangle(const gvector& p, const gvector& v0, const gvector& v1, const gvector& v2, const gvector& n)
{
    const gvector* corners[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; i++) {
        const gvector& start = *corners[i];
        const gvector& end = *corners[(i + 1) % 3];
        // With n on the side from which the corners run counter-clockwise, n × edge points into
        // the triangle, so p is outside once it projects lower than the edge's start. Reversing n
        // turns the test round and rejects interior points. Equality passes, which keeps the
        // border inside.
        const gvector c = CrossProduct(n, end - start);
        if (DotProduct(c, start) > DotProduct(c, p))
            return false;
    }
    return true;
}

namespace {

bool Tiny(const gvector& v)
{
    return std::fabs(v.x) < 1e-6f && std::fabs(v.y) < 1e-6f && std::fabs(v.z) < 1e-6f;
}

float Clamp01(float x)
{
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

}  // namespace

int LineClosestParams(const gvector& p1, const gvector& p2, const gvector& p3, const gvector& p4, float* a, float* b)
{
    const gvector p43 = p4 - p3;
    if (Tiny(p43))
        return 0;
    const gvector p21 = p2 - p1;
    if (Tiny(p21))
        return 0;
    const gvector p13 = p1 - p3;
    const float d1343 = DotProduct(p13, p43), d4321 = DotProduct(p43, p21), d1321 = DotProduct(p13, p21);
    const float d4343 = DotProduct(p43, p43), d2121 = DotProduct(p21, p21);
    // This equals |p21|²·|p43|²·sin² of the angle between the lines, so the cutoff below depends
    // on the lengths as well as the angle.
    const float den = d2121 * d4343 - d4321 * d4321;
    if (std::fabs(den) < 1e-6f)
        return -1;
    const float ma = (d1343 * d4321 - d1321 * d4343) / den;
    // Projects the first line's point at ma onto the second line; the Tiny test on p43 has already
    // kept the divisor from being 0.
    const float mb = (d1343 + d4321 * ma) / d4343;
    *a = ma;
    *b = mb;
    // Both outputs are already written here, so a result of 0 can come with or without parameters,
    // and callers must initialise theirs or check for short segments.
    if (ma < 0 || ma > 1)
        return 0;
    if (mb < 0 || mb > 1)
        return 0;
    return 1;
}

float PointSegmentDistanceSq(const gvector& p, const gvector& a, const gvector& b, float* t)
{
    const gvector d = b - a;
    const float g = DotProduct(p - a, d), l2 = DotProduct(d, d);
    float u;
    // Comparing g with 0 and l2 before dividing also covers a == b: g is then 0 and u becomes 0
    // without a division. For a = (0,0,0), b = (4,0,0), p = (1,2,0), g = 4 and l2 = 16 give u =
    // 0.25 and a squared distance of 4.
    if (g <= 0)
        u = 0;
    else if (g >= l2)
        u = 1;
    else
        u = g / l2;
    if (t)
        *t = u;
    return LengthSquared(p - (a + d * u));
}

float SegmentSegmentDistanceSq(const gvector& s0, const gvector& s1, const gvector& e0, const gvector& e1, float* s,
                               float* t)
{
    float ls = 0, lt = 0;
    const int r = LineClosestParams(s0, s1, e0, e1, &ls, &lt);
    if (r < 0)
        return 1e30f;
    // A result of 0 also means parameters outside [0, 1], so the lengths are tested again. The
    // test must stay the same as the one in LineClosestParams, or unwritten parameters would pass
    // for real ones.
    if (r == 0 && (Tiny(s1 - s0) || Tiny(e1 - e0))) {
        // No line parameters: the degenerate segment's start against the other segment.
        if (Tiny(e1 - e0)) {
            ls = 0;
            PointSegmentDistanceSq(e0, s0, s1, &ls);
            lt = 0;
        } else {
            ls = 0;
            PointSegmentDistanceSq(s0, e0, e1, &lt);
        }
    }
    // Both points now lie on their segments, so the result bounds the squared distance from above.
    // For (0,0,0)-(10,0,0) and (2,1,0)-(3,2,0) the lines give 0.1 and -1; clamping yields (1,0,0)
    // and (2,1,0), squared distance 2, although (2,0,0) is only 1 away.
    ls = Clamp01(ls);
    lt = Clamp01(lt);
    if (s)
        *s = ls;
    if (t)
        *t = lt;
    return LengthSquared((e0 + (e1 - e0) * lt) - (s0 + (s1 - s0) * ls));
}

float PointTriangleDistanceSq(const gvector& p, const gvector& v0, const gvector& v1, const gvector& v2,
                              gvector* closest, float* sOut, float* tOut)
{
    const gvector e0 = v1 - v0, e1 = v2 - v0, D = v0 - p;
    const float a = DotProduct(e0, e0), b = DotProduct(e0, e1), c = DotProduct(e1, e1);
    const float d = DotProduct(e0, D), e = DotProduct(e1, D), f = DotProduct(D, D);
    const float det = std::fabs(a * c - b * b);
    // Minimises a·s² + 2b·s·t + c·t² + 2d·s + 2e·t + f. Here s and t are still multiplied by det,
    // so the region tests below compare s + t with det and only the interior case divides. For
    // (0,0,0), (2,0,0), (0,2,0) and p = (0.5,0.5,1), both are 4 and det is 16, giving s = t = 0.25
    // and a squared distance of 1.
    float s = b * e - c * d, t = b * d - a * e;
    // Written as a negation so that a NaN det takes this branch too.
    if (!(det > 0)) {
        // No area: the longest of the three edges.
        float u = 0, dist;
        if (a >= c && a >= LengthSquared(v2 - v1)) {
            dist = PointSegmentDistanceSq(p, v0, v1, &u);
            s = u;
            t = 0;
        } else if (c >= LengthSquared(v2 - v1)) {
            dist = PointSegmentDistanceSq(p, v0, v2, &u);
            s = 0;
            t = u;
        } else {
            dist = PointSegmentDistanceSq(p, v1, v2, &u);
            // v1 + u·(v2 - v1) equals v0 + (1 - u)·e0 + u·e1, hence this pair.
            s = 1 - u;
            t = u;
        }
        if (closest)
            *closest = v0 + e0 * s + e1 * t;
        if (sOut)
            *sOut = s;
        if (tOut)
            *tOut = t;
        return dist;
    }
    // The edge s = 0 and the edge t = 0, the closest parameter on each.
    auto edgeS0 = [&] {
        s = 0;
        t = e >= 0 ? 0 : (-e >= c ? 1 : -e / c);
    };
    auto edgeT0 = [&] {
        t = 0;
        s = d >= 0 ? 0 : (-d >= a ? 1 : -d / a);
    };
    if (s + t <= det) {
        if (s < 0) {
            if (t < 0) {
                // Beyond the corner v0: a negative d means the distance falls when leaving v0
                // along e0, so the closest point is on that edge; otherwise the other edge is
                // used, whose clamp may give v0 itself.
                if (d < 0)
                    edgeT0();
                else
                    edgeS0();
            } else {
                edgeS0();
            }
        } else if (t < 0) {
            edgeT0();
        } else {
            s /= det;
            t /= det;
        }
    } else {
        // The squared length of v2 - v1, the divisor for positions along the edge s + t = 1.
        const float denom = a - 2 * b + c;
        if (s < 0) {
            const float tmp0 = b + d, tmp1 = c + e;
            // Beyond the corner v2: the distance falls from v2 towards v1 exactly when tmp1 >
            // tmp0. Otherwise the closest point is on the edge s = 0, at v2 itself when tmp1 <= 0.
            if (tmp1 > tmp0) {
                const float numer = tmp1 - tmp0;
                s = numer >= denom ? 1 : numer / denom;
                t = 1 - s;
            } else {
                s = 0;
                t = tmp1 <= 0 ? 1 : (e >= 0 ? 0 : -e / c);
            }
        } else if (t < 0) {
            const float tmp0 = b + e, tmp1 = a + d;
            // The same choice at the corner v1, with the roles of s and t exchanged.
            if (tmp1 > tmp0) {
                const float numer = tmp1 - tmp0;
                t = numer >= denom ? 1 : numer / denom;
                s = 1 - t;
            } else {
                t = 0;
                s = tmp1 <= 0 ? 1 : (d >= 0 ? 0 : -d / a);
            }
        } else {
            s = Clamp01(((c + e) - (b + d)) / denom);
            t = 1 - s;
        }
    }
    // The quadratic is evaluated directly; rounding can take it slightly below 0 when p touches
    // the triangle, hence the absolute value.
    const float dist = std::fabs(s * (a * s + b * t + 2 * d) + t * (b * s + c * t + 2 * e) + f);
    if (closest)
        *closest = v0 + e0 * s + e1 * t;
    if (sOut)
        *sOut = s;
    if (tOut)
        *tOut = t;
    return dist;
}

namespace {

struct Best {
    float d = 0, r = 0, s = 0, t = 0;
    bool any = false;
    void Offer(float nd, float nr, float ns, float nt)
    {
        // The first offer is taken whatever its size, so d needs no large starting value; on a tie
        // the earlier offer stays.
        if (!any || nd < d) {
            d = nd;
            r = nr;
            s = ns;
            t = nt;
            any = true;
        }
    }
};

}  // namespace

float SegmentTriangleDistanceSq(const gvector& s0, const gvector& s1, const gvector& v0, const gvector& v1,
                                const gvector& v2, float* rOut, float* sOut, float* tOut)
{
    const gvector D = s1 - s0, E0 = v1 - v0, E1 = v2 - v0, N = CrossProduct(E0, E1);
    Best best;
    auto edge = [&](int k) {
        // r and u start at 0 because parallel lines leave them unwritten; the 1e30 that comes with
        // them loses to any ordinary distance offered.
        float r = 0, u = 0, dist;
        switch (k) {
        case 0:
            dist = SegmentSegmentDistanceSq(s0, s1, v0, v1, &r, &u);
            best.Offer(dist, r, u, 0);
            break;
        case 1:
            dist = SegmentSegmentDistanceSq(s0, s1, v0, v2, &r, &u);
            best.Offer(dist, r, 0, u);
            break;
        default:
            dist = SegmentSegmentDistanceSq(s0, s1, v1, v2, &r, &u);
            best.Offer(dist, r, 1 - u, u);
            break;
        }
    };
    auto endpoint = [&](int which) {
        float s = 0, t = 0;
        const float dist = PointTriangleDistanceSq(which ? s1 : s0, v0, v1, v2, nullptr, &s, &t);
        best.Offer(dist, float(which), s, t);
    };
    const float dn = DotProduct(D, N);
    // Requires the cosine between the segment and the normal to be at least 0.001 in size,
    // whatever the lengths. A segment of no length or a triangle of no area makes both sides 0 and
    // would pass, so dn != 0 is what prevents the division by 0.
    if (dn * dn >= 1e-6f * LengthSquared(D) * LengthSquared(N) && dn != 0) {
        // S0 + r·D = V0 + s·E0 + t·E1 by Cramer's rule: r·D - s·E0 - t·E1 = V0 - S0.
        const gvector w = v0 - s0;
        const float r = DotProduct(w, N) / dn;
        // s and t from the plane point q - V0 = s·E0 + t·E1.
        const gvector q = s0 + D * r - v0;
        const float a = DotProduct(E0, E0), b = DotProduct(E0, E1), c = DotProduct(E1, E1);
        const float qe0 = DotProduct(q, E0), qe1 = DotProduct(q, E1);
        const float det = a * c - b * b;
        // Solves q·E0 = a·s + b·t and q·E1 = b·s + c·t. The signs of s, t and 1 - s - t then tell
        // which edges face the point where the line crosses the plane.
        const float s = (c * qe0 - b * qe1) / det, t = (a * qe1 - b * qe0) / det;
        if (s + t <= 1) {
            if (s >= 0 && t >= 0) {
                // A crossing inside the triangle but off the segment offers nothing here; the
                // endpoint test below supplies the candidate.
                if (r >= 0 && r <= 1)
                    best.Offer(0, r, s, t);
            } else if (s < 0 && t >= 0) {
                edge(1);
            } else if (s < 0) {
                edge(1);
                edge(0);
            } else {
                edge(0);
            }
        } else {
            if (s >= 0 && t >= 0) {
                edge(2);
            } else if (s < 0) {
                edge(1);
                edge(2);
            } else {
                edge(0);
                edge(2);
            }
        }
        // The line crosses the plane before s0 or after s1, so the end on that side is the one
        // nearest the plane.
        if (r < 0)
            endpoint(0);
        else if (r > 1)
            endpoint(1);
    } else {
        // With no usable crossing point, every edge and both ends compete. The ends also cover
        // edges parallel to the segment, which only offer 1e30.
        edge(0);
        edge(1);
        edge(2);
        endpoint(0);
        endpoint(1);
    }
    if (rOut)
        *rOut = best.r;
    if (sOut)
        *sOut = best.s;
    if (tOut)
        *tOut = best.t;
    return best.d;
}

float TriangleTriangleDistanceSq(const gvector& a0, const gvector& a1, const gvector& a2, const gvector& b0,
                                 const gvector& b1, const gvector& b2, float* s1, float* t1, float* s2, float* t2)
{
    float best = 0, bs1 = 0, bt1 = 0, bs2 = 0, bt2 = 0;
    bool any = false;
    const gvector* A[3] = {&a0, &a1, &a2};
    const gvector* B[3] = {&b0, &b1, &b2};
    static const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // Both directions are needed: the closest or crossing point may lie on an edge of either
    // triangle while falling inside the other.
    for (int side = 0; side < 2; side++) {
        const gvector* const* P = side ? B : A;
        const gvector* const* Q = side ? A : B;
        for (int k = 0; k < 3; k++) {
            float r = 0, s = 0, t = 0;
            const float d = SegmentTriangleDistanceSq(*P[edges[k][0]], *P[edges[k][1]], *Q[0], *Q[1], *Q[2], &r, &s, &t);
            if (any && !(d < best))
                continue;
            any = true;
            best = d;
            // Turns the position along edge k into (s, t) of the triangle owning it, so it must
            // follow the order of the edges table: r = 0.25 on edge 2 gives (0.75, 0.25).
            const float es = k == 0 ? r : (k == 1 ? 0 : 1 - r), et = k == 0 ? 0 : r;
            // The edge belongs to A in the first pass and to B in the second, so the two parameter
            // pairs change places.
            if (side == 0) {
                bs1 = es;
                bt1 = et;
                bs2 = s;
                bt2 = t;
            } else {
                bs2 = es;
                bt2 = et;
                bs1 = s;
                bt1 = t;
            }
        }
    }
    if (s1)
        *s1 = bs1;
    if (t1)
        *t1 = bt1;
    if (s2)
        *s2 = bs2;
    if (t2)
        *t2 = bt2;
    return std::fabs(best);
}
