// Exact squared distances and intersection tests of an independent geometry library, as the
// reference of the collision primitives' tests.
#pragma once

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <CGAL/squared_distance_3.h>

#include <algorithm>

#include "zr/math/gvector.h"

namespace cgalref {

using K = CGAL::Exact_predicates_exact_constructions_kernel;

inline K::Point_3 P(const gvector& v)
{
    return K::Point_3(double(v.x), double(v.y), double(v.z));
}
inline double PointSegment(const gvector& p, const gvector& a, const gvector& b)
{
    return CGAL::to_double(CGAL::squared_distance(P(p), K::Segment_3(P(a), P(b))));
}
inline double PointTriangle(const gvector& p, const gvector& a, const gvector& b, const gvector& c)
{
    return CGAL::to_double(CGAL::squared_distance(P(p), K::Triangle_3(P(a), P(b), P(c))));
}
inline double SegmentSegment(const gvector& a, const gvector& b, const gvector& c, const gvector& d)
{
    return CGAL::to_double(CGAL::squared_distance(K::Segment_3(P(a), P(b)), K::Segment_3(P(c), P(d))));
}
inline bool SegmentCrossesTriangle(const gvector& a, const gvector& b, const gvector& u, const gvector& v,
                                   const gvector& w)
{
    return CGAL::do_intersect(K::Segment_3(P(a), P(b)), K::Triangle_3(P(u), P(v), P(w)));
}
// The true segment-to-triangle distance: 0 when they meet, else the least of the segment
// against the three edges and of the two end points against the triangle.
inline double SegmentTriangle(const gvector& a, const gvector& b, const gvector& u, const gvector& v,
                              const gvector& w)
{
    if (SegmentCrossesTriangle(a, b, u, v, w))
        return 0;
    return std::min({SegmentSegment(a, b, u, v), SegmentSegment(a, b, v, w), SegmentSegment(a, b, w, u),
                     PointTriangle(a, u, v, w), PointTriangle(b, u, v, w)});
}
inline double TriangleTriangle(const gvector* a, const gvector* b)
{
    return CGAL::to_double(CGAL::squared_distance(K::Triangle_3(P(a[0]), P(a[1]), P(a[2])),
                                                  K::Triangle_3(P(b[0]), P(b[1]), P(b[2]))));
}
inline bool TrianglesMeet(const gvector* a, const gvector* b)
{
    return CGAL::do_intersect(K::Triangle_3(P(a[0]), P(a[1]), P(a[2])), K::Triangle_3(P(b[0]), P(b[1]), P(b[2])));
}

}  // namespace cgalref
