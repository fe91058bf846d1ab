// Allocation-free distance and side tests on points, segments and triangles, single precision.
// A triangle is V0, V1, V2 with E0 = V1 - V0 and E1 = V2 - V0; its point (s, t) is
// V0 + s·E0 + t·E1 (s ≥ 0, t ≥ 0, s + t ≤ 1). Squared distances throughout.
#pragma once

#include "zr/math/gvector.h"

// True when P lies inside or on the border of the triangle as seen along n (only the sides of
// the three edges are tested, not the distance from the plane).
bool PointInTriangle(const gvector& p, const gvector& v0, const gvector& v1, const gvector& v2, const gvector& n);

// The parameters of the closest points of the lines P1P2 and P3P4. 0 without writing a and b
// when either segment is shorter than 1e-6 in every coordinate; -1 without writing them for
// parallel lines; otherwise 1 when both parameters lie in [0, 1], else 0.
int LineClosestParams(const gvector& p1, const gvector& p2, const gvector& p3, const gvector& p4, float* a, float* b);

// Squared distance from p to the segment ab; t (may be null) of the closest point in [0, 1].
float PointSegmentDistanceSq(const gvector& p, const gvector& a, const gvector& b, float* t);

// Squared distance between the line-closest points of the two segments with their parameters
// clamped to [0, 1] each on its own (written back); 1e30 for parallel lines, s and t untouched.
// A degenerate segment is taken as its start point against the other segment.
float SegmentSegmentDistanceSq(const gvector& s0, const gvector& s1, const gvector& e0, const gvector& e1, float* s,
                               float* t);

// Squared distance from p to the triangle with the closest point and its (s, t); each output
// may be null. A triangle without area is taken as its longest edge.
float PointTriangleDistanceSq(const gvector& p, const gvector& v0, const gvector& v1, const gvector& v2,
                              gvector* closest, float* s = nullptr, float* t = nullptr);

// Squared distance from the segment S0S1 to the triangle: r on the segment, (s, t) on the
// triangle; each output may be null.
float SegmentTriangleDistanceSq(const gvector& s0, const gvector& s1, const gvector& v0, const gvector& v1,
                                const gvector& v2, float* r, float* s, float* t);

// Squared distance between two triangles with the parameters of the closest points on each.
float TriangleTriangleDistanceSq(const gvector& a0, const gvector& a1, const gvector& a2, const gvector& b0,
                                 const gvector& b1, const gvector& b2, float* s1, float* t1, float* s2, float* t2);
