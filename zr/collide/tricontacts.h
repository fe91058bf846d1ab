// Contact generators for two triangles moved to their moment of contact: a segment in a
// triangle's plane, a segment crossing a triangle, coplanar triangles and triangles in general
// position. They append (point, normal) entries only; the normal is one of the unit normals
// passed in, or its negation.
#pragma once

#include <vector>

#include "zr/collide/contactrecord.h"
#include "zr/math/gvector.h"

using ContactList = std::vector<ContactEntry>;

// A segment lying in the triangle's plane: the endpoints inside and the edge crossings, normal
// -n when negate is set, else n (at most three entries).
void CoplanarSegmentTriangleContacts(const gvector& s0, const gvector& s1, const gvector* tri, const gvector& n,
                                     ContactList& list, bool negate);
// The point where the segment crosses the triangle of plane n·x = offset.
void SegmentTriangleContact(const gvector& s0, const gvector& s1, const gvector* tri, const gvector& n,
                            ContactList& list, bool negate, float offset);
// Two triangles in one plane: corners of each inside the other, then the nine edge crossings.
void CoplanarTriangleContacts(const gvector* t1, const gvector& n1, const gvector* t2, const gvector& n2,
                              ContactList& list);
// Two triangles in general position: each edge that crosses the other's plane.
void TriangleTriangleContacts(const gvector* t1, const gvector& n1, const gvector* t2, const gvector& n2,
                              ContactList& list);
