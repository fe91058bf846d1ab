// The segment and triangle primitives: the listed cases, then random inputs against the
// exact distances of an independent geometry library.
#include "zr/collide/primitives.h"

#include <gtest/gtest.h>

#include <random>

#include "zr/collide/tests/cgalref.h"

namespace {

// Values worked out by hand pin down each primitive's result, its parameters and which outputs it
// leaves alone; random inputs then compare the distances with cgalref. Where a primitive returns
// parameters, the random test turns them back into points, on triangles through OnTriangle, and
// measures the distance again, so a right distance with wrong parameters still fails. All
// distances are squared.
void ExpectNear(const gvector& want, const gvector& got, float tol = 1e-5f)
{
    EXPECT_NEAR(want.x, got.x, tol);
    EXPECT_NEAR(want.y, got.y, tol);
    EXPECT_NEAR(want.z, got.z, tol);
}

// Absolute near zero and relative for large values: 1e-4 at d = 0, 1e-3 at d = 9.
float Tol(double d)
{
    return float(1e-4 * (1 + d));
}

// The point for the parameters (s, t): (0, 0) is v0, (1, 0) is v1 and (0, 1) is v2. Inside the
// triangle s and t are not negative and s + t is at most 1.
gvector OnTriangle(const gvector& v0, const gvector& v1, const gvector& v2, float s, float t)
{
    return v0 + (v1 - v0) * s + (v2 - v0) * t;
}

}  // namespace

TEST(Primitives, LineClosestParams)
{
    // 7 and 8 are values no call here would compute, so finding them afterwards proves the outputs
    // were not written.
    float a = 7, b = 8;
    EXPECT_EQ(1, LineClosestParams({0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, &a, &b));
    EXPECT_FLOAT_EQ(0.5f, a);
    EXPECT_FLOAT_EQ(0.5f, b);
    a = 7, b = 8;
    // Parallel lines answer -1 and leave both parameters alone.
    EXPECT_EQ(-1, LineClosestParams({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, &a, &b));
    EXPECT_EQ(7, a);
    EXPECT_EQ(8, b);
    // A segment this short counts as a point: the answer is 0, as for the zero-length one below,
    // and nothing is written.
    EXPECT_EQ(0, LineClosestParams({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 1, 5e-7f}, &a, &b));
    EXPECT_EQ(0, LineClosestParams({3, 3, 3}, {3, 3, 3}, {1, -1, 0}, {1, 1, 0}, &a, &b));
    EXPECT_EQ(7, a);
    EXPECT_EQ(8, b);
    // The lines cross outside the first segment: parameters written, result 0.
    EXPECT_EQ(0, LineClosestParams({0, 0, 0}, {2, 0, 0}, {3, -1, 0}, {3, 1, 0}, &a, &b));
    // The crossing is at x = 3 on a segment of length 2, hence 3 / 2.
    EXPECT_FLOAT_EQ(1.5f, a);
    EXPECT_FLOAT_EQ(0.5f, b);
    // The denominator limit is absolute: short but not parallel segments count as parallel.
    EXPECT_EQ(-1, LineClosestParams({0, 0, 0}, {0.01f, 0, 0}, {0, 0, 1}, {0, 0.01f, 1}, &a, &b));
}

TEST(Primitives, PointInTriangle)
{
    const gvector v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0), n(0, 0, 1);
    EXPECT_TRUE(PointInTriangle(v1, v0, v1, v2, n));
    EXPECT_TRUE(PointInTriangle({0.5f, 0, 0}, v0, v1, v2, n));  // on an edge
    EXPECT_TRUE(PointInTriangle({0.25f, 0.25f, 0}, v0, v1, v2, n));
    EXPECT_FALSE(PointInTriangle({0.5f, -0.001f, 0}, v0, v1, v2, n));
    // The height along n plays no part: a point is judged by its projection onto the plane, so
    // callers must check the distance to the plane themselves.
    for (float h : {-100.0f, 3.0f, 1e4f}) {
        EXPECT_TRUE(PointInTriangle({0.25f, 0.25f, h}, v0, v1, v2, n));
        EXPECT_FALSE(PointInTriangle({0.5f, -0.001f, h}, v0, v1, v2, n));
    }
}

TEST(Primitives, ListedDistances)
{
    float t = -1;
    // The nearest point is clamped to the end (1, 0, 0): 2 * 2 + 1 * 1 = 5.
    EXPECT_FLOAT_EQ(5, PointSegmentDistanceSq({3, 1, 0}, {0, 0, 0}, {1, 0, 0}, &t));
    EXPECT_EQ(1, t);
    EXPECT_FLOAT_EQ(4, PointSegmentDistanceSq({0, 2, 0}, {0, 0, 0}, {0, 0, 0}, &t));  // zero length
    EXPECT_EQ(0, t);
    float s = 3;
    t = 4;
    // Parallel segments give 1e30 and untouched outputs, although these two are only 1 apart.
    EXPECT_EQ(1e30f, SegmentSegmentDistanceSq({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, &s, &t));
    EXPECT_EQ(3, s);
    EXPECT_EQ(4, t);
    // The clamped line points, not the true segment distance.
    EXPECT_FLOAT_EQ(2, SegmentSegmentDistanceSq({0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {2, 1, 1}, &s, &t));
    // The line's own parameter would be 2; clamped to 1 it gives (1, 0, 0) against (2, 0, 1), so 1
    // + 1 = 2.
    EXPECT_EQ(1, s);
    EXPECT_FLOAT_EQ(0.5f, t);
    // A degenerate segment: its start against the other segment, either way round.
    EXPECT_FLOAT_EQ(1, SegmentSegmentDistanceSq({0.5f, 1, 0}, {0.5f, 1, 0}, {0, 0, 0}, {1, 0, 0}, &s, &t));
    EXPECT_EQ(0, s);
    EXPECT_FLOAT_EQ(0.5f, t);
    EXPECT_FLOAT_EQ(1, SegmentSegmentDistanceSq({0, 0, 0}, {1, 0, 0}, {0.25f, 1, 0}, {0.25f, 1, 0}, &s, &t));
    EXPECT_FLOAT_EQ(0.25f, s);
    EXPECT_EQ(0, t);

    const gvector v0(0, 0, 0), v1(2, 0, 0), v2(0, 2, 0);
    gvector c;
    EXPECT_FLOAT_EQ(9, PointTriangleDistanceSq({0.5f, 0.5f, 3}, v0, v1, v2, &c, &s, &t));
    ExpectNear({0.5f, 0.5f, 0}, c);
    // The foot (0.5, 0.5, 0) lies a quarter of the way along both edges of length 2.
    EXPECT_FLOAT_EQ(0.25f, s);
    EXPECT_FLOAT_EQ(0.25f, t);
    // One point beyond each corner; there the parameters must be exactly 0 or 1.
    struct Corner {
        gvector p;
        float s, t;
    } corners[] = {{{3, -1, 0}, 1, 0}, {{-1, 3, 0}, 0, 1}, {{-1, -1, 1}, 0, 0}};
    for (const Corner& k : corners) {
        const gvector corner = OnTriangle(v0, v1, v2, k.s, k.t);
        EXPECT_FLOAT_EQ(LengthSquared(k.p - corner), PointTriangleDistanceSq(k.p, v0, v1, v2, &c, &s, &t));
        EXPECT_EQ(k.s, s);
        EXPECT_EQ(k.t, t);
    }
    // No area: the longest edge.
    EXPECT_FLOAT_EQ(1, PointTriangleDistanceSq({1, 1, 0}, v0, v1, {1, 0, 0}, &c, &s, &t));
    ExpectNear({1, 0, 0}, c);

    float r = -1;
    EXPECT_EQ(0, SegmentTriangleDistanceSq({0.5f, 0.25f, -1}, {0.5f, 0.25f, 3}, v0, v1, v2, &r, &s, &t));
    // The segment climbs from z = -1 to 3 and meets the plane after 1 of 4 units. The hit (0.5,
    // 0.25, 0) gives s = 0.5 / 2 and t = 0.25 / 2.
    EXPECT_FLOAT_EQ(0.25f, r);
    EXPECT_FLOAT_EQ(0.25f, s);
    EXPECT_FLOAT_EQ(0.125f, t);

    const gvector a[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const gvector b[3] = {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, {3, 3, 0}};
    // The first edge of b pierces a at (0.5, 0.5, 0). Null parameter outputs are allowed.
    EXPECT_EQ(0, TriangleTriangleDistanceSq(a[0], a[1], a[2], b[0], b[1], b[2], nullptr, nullptr, nullptr, nullptr));
}

TEST(Primitives, RandomInputsAgainstExactDistances)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-3, 3);
    // The fixed seed repeats a run, but the order in which the three arguments are drawn is the
    // compiler's choice, so failing trials can differ between toolchains. An extra draw shifts all
    // later inputs.
    auto rv = [&] { return gvector(u(rng), u(rng), u(rng)); };
    // These count how often the conditional checks below really ran, so that they cannot pass by
    // never being reached.
    int exactSegSeg = 0, exactSegTri = 0, piercing = 0, meeting = 0;
    for (int trial = 0; trial < 2000; trial++) {
        const gvector p = rv(), a = rv(), b = rv(), c = rv(), d = rv();
        const gvector v[3] = {rv(), rv(), rv()};
        float t = -1;
        const float ps = PointSegmentDistanceSq(p, a, b, &t);
        const double ps0 = cgalref::PointSegment(p, a, b);
        EXPECT_NEAR(ps0, ps, Tol(ps0));
        EXPECT_NEAR(ps, LengthSquared(p - (a + (b - a) * t)), Tol(ps));

        gvector q;
        float s = -1;
        const float pt = PointTriangleDistanceSq(p, v[0], v[1], v[2], &q, &s, &t);
        const double pt0 = cgalref::PointTriangle(p, v[0], v[1], v[2]);
        ASSERT_NEAR(pt0, pt, Tol(pt0)) << trial;
        EXPECT_GE(s, -1e-6f);
        EXPECT_GE(t, -1e-6f);
        EXPECT_LE(s + t, 1 + 1e-5f);
        ExpectNear(q, OnTriangle(v[0], v[1], v[2], s, t), 1e-4f);
        EXPECT_NEAR(pt, LengthSquared(p - q), Tol(pt));

        // Segment against segment: never below the true distance; equal when the lines'
        // closest points lie on both segments.
        float la = 0, lb = 0;
        const int inside = LineClosestParams(a, b, c, d, &la, &lb);
        const float ss = SegmentSegmentDistanceSq(a, b, c, d, &s, &t);
        const double ss0 = cgalref::SegmentSegment(a, b, c, d);
        // The clamped points lie on the segments, so their distance can exceed the true minimum
        // but not undercut it; parallel segments give 1e30, which passes too.
        EXPECT_GE(ss, ss0 - Tol(ss0));
        if (inside == 1) {
            EXPECT_NEAR(ss0, ss, Tol(ss0));
            exactSegSeg++;
        }

        // Segment against triangle: never below the true distance, 0 when the segment pierces
        // the triangle, and the parameters give points that far apart.
        float r = -1;
        const float st = SegmentTriangleDistanceSq(a, b, v[0], v[1], v[2], &r, &s, &t);
        const double st0 = cgalref::SegmentTriangle(a, b, v[0], v[1], v[2]);
        EXPECT_GE(st, st0 - Tol(st0)) << trial;
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 1);
        EXPECT_NEAR(st, LengthSquared((a + (b - a) * r) - OnTriangle(v[0], v[1], v[2], s, t)), Tol(st)) << trial;
        // Exactness is counted rather than required, as this distance may come out above the true
        // one.
        if (std::fabs(st - st0) <= Tol(st0))
            exactSegTri++;
        if (cgalref::SegmentCrossesTriangle(a, b, v[0], v[1], v[2])) {
            EXPECT_NEAR(0, st, 1e-4f) << trial;
            piercing++;
        }

        // Triangle against triangle.
        const gvector w[3] = {c, d, p};
        float s1, t1, s2, t2;
        const float tt = TriangleTriangleDistanceSq(v[0], v[1], v[2], w[0], w[1], w[2], &s1, &t1, &s2, &t2);
        const double tt0 = cgalref::TriangleTriangle(v, w);
        EXPECT_GE(tt, tt0 - Tol(tt0));
        EXPECT_NEAR(tt, LengthSquared(OnTriangle(v[0], v[1], v[2], s1, t1) - OnTriangle(w[0], w[1], w[2], s2, t2)),
                    Tol(tt));
        if (cgalref::TrianglesMeet(v, w)) {
            EXPECT_NEAR(0, tt, 1e-4f) << trial;
            meeting++;
        }
    }
    // The random cases reach the paths that matter.
    EXPECT_GT(exactSegSeg, 100);
    EXPECT_GT(piercing, 50);
    EXPECT_GT(meeting, 50);
    // More than three quarters of the 2000 trials must match the exact distance.
    EXPECT_GT(exactSegTri, 1500);
}
