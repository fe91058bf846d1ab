/*
 * Tests placed triangle trees against each other, a sphere, a segment or a capsule by descending
 * their box hierarchies. CollideShapes picks the test by shape kind; a tree test first compares
 * bounding radii, then recurses with world boxes rebuilt from the record's halves, and hands
 * surviving leaves to the triangle tests, which write into the shared ContactRecord. A segment
 * query wraps the segment in a temporary one-leaf tree and reuses the static descent. The capsule
 * query needs no record and answers with a plain yes or no.
 */
#include "zr/collide/obbqueries.h"

#include <cmath>
#include <utility>

#include "zr/collide/primitives.h"
#include "zr/collide/sweptcontact.h"
#include "zr/math/quaternion.h"

NodeBox MakeNodeBox(const OBBNode* node, const gvector& position, const float* rotation, const gvector& scale)
{
    NodeBox box;
    for (int k = 0; k < 3; k++)
        box.axis[k] = TurnRow(rotation, node->axis[k]);
    // The centre is scaled in model space before it is turned, the same order as for mesh
    // vertices. The axes are turned but not scaled, so the scale travels in the box for later use
    // with the half-extents.
    const float c[3] = {node->center[0] * scale.x, node->center[1] * scale.y, node->center[2] * scale.z};
    box.center = TurnRow(rotation, c) + position;
    box.scale = scale;
    return box;
}

NodeBox MakeNodeBox(const OBBNode* node, const ContactBody& half)
{
    return MakeNodeBox(node, half.position, half.rotation, half.scale);
}

SweptNodeBox MakeSweptNodeBox(const OBBNode* node, const ContactBody& half)
{
    SweptNodeBox box;
    const float c[3] = {node->center[0] * half.scale.x, node->center[1] * half.scale.y,
                        node->center[2] * half.scale.z};
    const gvector cw = TurnRow(half.rotation, c);
    box.centerStart = cw + half.position;
    // Turning the body also moves a box centre that lies away from the body's position, hence the
    // cross product with the arm cw. It is a straight-line term over the step; a box centred on
    // the position has cw = 0 and moves by the displacement alone.
    box.centerDisplacement = half.displacement - CrossProduct(half.rotationStep, cw);
    quaternion q;
    q.Integrate(half.rotationStep);
    float M[9];
    QuaternionToMatrix3x3(M, q);
    for (int k = 0; k < 3; k++) {
        box.axisStart[k] = TurnRow(half.rotation, node->axis[k]);
        // M holds just the turn made during the step, so it is applied to the start axes, which
        // are already in world orientation.
        box.axisEnd[k] = TurnRow(M, box.axisStart[k]);
    }
    box.rotationStep = half.rotationStep;
    box.scale = half.scale;
    return box;
}

namespace {

// The sphere pre-test of two bodies: the unscaled tree radii at the start positions.
bool Near(float r1, float r2, const ContactRecord* record)
{
    const float r = r1 + r2;
    // Compares squares to avoid a root; spheres that exactly touch count as apart.
    return r * r > LengthSquared(record->b.position - record->a.position);
}

// The same test for two bodies moving over the step: the spheres turn with their bodies, so
// only the centres' paths count, and the test holds at the closest approach within the step.
// Taken at the start alone, bodies that meet within the step would be tested one step late,
// already inside each other, and a body faster than the two radii per step would pass through.
bool NearDuringStep(float r1, float r2, const ContactRecord* record)
{
    const gvector d = record->b.position - record->a.position;
    const gvector v = record->b.displacement - record->a.displacement;
    const float v2 = LengthSquared(v);
    // The time at which the centres are closest, with a guard for bodies that do not move relative
    // to each other. For d = (10, 0, 0) and v = (-20, 0, 0), t = 200 / 400 = 0.5 and the centres
    // meet there. Bodies moving apart give a negative t, which the clamp turns into the start of
    // the step.
    float t = v2 > 0 ? -DotProduct(d, v) / v2 : 0.0f;
    t = t < 0 ? 0.0f : (t > 1 ? 1.0f : t);
    const float r = r1 + r2;
    return r * r > LengthSquared(d + v * t);
}

// Split the first node when the second is a leaf, or when the first is an inner node whose
// box is at least as large as the second's.
bool SplitFirst(const OBBNode* n1, const OBBNode* n2)
{
    return n2->IsLeaf() || (!n1->IsLeaf() && n1->volume >= n2->volume);
}

}  // namespace

void CollideShapes(const CollisionShape& s1, const CollisionShape& s2, ContactRecord* record)
{
    if (!record)
        return;
    // Pairs of kinds not listed below, such as two spheres, leave the record as it was.
    const int k1 = s1.kind, k2 = s2.kind;
    if (k1 == kShapeOBBTree && k2 == kShapeOBBTree) {
        if (s1.tree && s2.tree)
            CollideTreesSwept(s1.tree, s2.tree, record);
    } else if ((k1 == kShapeOBBTree && k2 == kShapeLine) || (k1 == kShapeLine && k2 == kShapeOBBTree)) {
        if (s1.tree && s2.tree)
            CollideTreesStatic(s1.tree, s2.tree, record);
    } else if (k1 == kShapeOBBTree && k2 == kShapeSphere) {
        if (!s1.tree)
            return;
        // The sphere contact's normal points from the sphere into the tree's triangle: turned
        // round, it points from the tree (body 1) into the sphere (body 2).
        const size_t first = record->contacts.size();
        CollideTreeSphere(s1.tree, record, s2.radius);
        // Begins at the count taken before the test, so contacts already in the record keep their
        // normals.
        for (size_t i = first; i < record->contacts.size(); i++)
            record->contacts[i].normal = -record->contacts[i].normal;
    } else if (k1 == kShapeSphere && k2 == kShapeOBBTree) {
        if (!s2.tree)
            return;
        // The tree's half comes first for the test; the contact's normal then already points
        // from the sphere (body 1) into the tree (body 2), and the halves go back as they were.
        std::swap(record->a, record->b);
        CollideTreeSphere(s2.tree, record, s1.radius);
        std::swap(record->a, record->b);
    }
}

// Sets no time of impact itself, unlike the static test; that is left to the leaf contact routine.
void CollideTreesSwept(const OBBTree* t1, const OBBTree* t2, ContactRecord* record)
{
    if (!t1 || !t2 || !t1->nodes || !t2->nodes || !NearDuringStep(t1->radius, t2->radius, record))
        return;
    const SweptNodeBox b1 = MakeSweptNodeBox(&t1->nodes[0], record->a);
    const SweptNodeBox b2 = MakeSweptNodeBox(&t2->nodes[0], record->b);
    CollideNodesSwept(&t1->nodes[0], &t2->nodes[0], b1, b2, record);
}

void CollideNodesSwept(const OBBNode* n1, const OBBNode* n2, const SweptNodeBox& b1, const SweptNodeBox& b2,
                       ContactRecord* record)
{
    if (SweptNodeBoxesDisjoint(n1, n2, b1, b2))
        return;
    if (n1->IsLeaf() && n2->IsLeaf()) {
        SweptTriangleContact(n1->Face(), n2->Face(), record);
        return;
    }
    // The unsplit node's box is passed on unchanged, and just the two child boxes are built. Both
    // children are visited whatever the first one found.
    if (SplitFirst(n1, n2)) {
        const OBBNode* a = n1->a;
        const OBBNode* b = n1->ChildB();
        CollideNodesSwept(a, n2, MakeSweptNodeBox(a, record->a), b2, record);
        CollideNodesSwept(b, n2, MakeSweptNodeBox(b, record->a), b2, record);
    } else {
        const OBBNode* a = n2->a;
        const OBBNode* b = n2->ChildB();
        CollideNodesSwept(n1, a, b1, MakeSweptNodeBox(a, record->b), record);
        CollideNodesSwept(n1, b, b1, MakeSweptNodeBox(b, record->b), record);
    }
}

void CollideTreesStatic(const OBBTree* t1, const OBBTree* t2, ContactRecord* record)
{
    if (!t1 || !t2 || !t1->nodes || !t2->nodes || !Near(t1->radius, t2->radius, record))
        return;
    CollideNodesStatic(&t1->nodes[0], &t2->nodes[0], MakeNodeBox(&t1->nodes[0], record->a),
                       MakeNodeBox(&t2->nodes[0], record->b), record);
    // A static hit counts as impact at the start of the step. The whole list is checked, so
    // contacts left from an earlier pair would also set this; Reset the record between pairs.
    if (!record->contacts.empty())
        record->timeOfImpact = 0;
}

void CollideNodesStatic(const OBBNode* n1, const OBBNode* n2, const NodeBox& b1, const NodeBox& b2,
                        ContactRecord* record)
{
    if (NodeBoxesDisjoint(n1, n2, b1, b2))
        return;
    if (n1->IsLeaf() && n2->IsLeaf()) {
        StaticTriangleContact(n1->Face(), n2->Face(), record);
        return;
    }
    if (SplitFirst(n1, n2)) {
        const OBBNode* a = n1->a;
        const OBBNode* b = n1->ChildB();
        CollideNodesStatic(a, n2, MakeNodeBox(a, record->a), b2, record);
        CollideNodesStatic(b, n2, MakeNodeBox(b, record->a), b2, record);
    } else {
        const OBBNode* a = n2->a;
        const OBBNode* b = n2->ChildB();
        CollideNodesStatic(n1, a, b1, MakeNodeBox(a, record->b), record);
        CollideNodesStatic(n1, b, b1, MakeNodeBox(b, record->b), record);
    }
}

void CollideTreeSphere(const OBBTree* tree, ContactRecord* record, float r)
{
    if (!tree || !tree->nodes || !Near(tree->radius, r, record))
        return;
    // Takes the sphere at its start position; the displacements in the record are not used.
    const Sphere sphere{record->b.position, r};
    CollideNodeSphere(&tree->nodes[0], sphere, MakeNodeBox(&tree->nodes[0], record->a), record);
    if (!record->contacts.empty())
        record->timeOfImpact = 0;
}

bool CollideNodeSphere(const OBBNode* node, const Sphere& sphere, const NodeBox& box, ContactRecord* record)
{
    if (SphereNodeBoxDisjoint(node, sphere, box))
        return false;
    if (node->IsLeaf())
        return SphereTriangleContact(node->Face(), sphere, record);
    // Stops at the first triangle that reports a contact, so which one is recorded depends on the
    // tree order, with child a first, and it need not be the nearest.
    if (CollideNodeSphere(node->a, sphere, MakeNodeBox(node->a, record->a), record))
        return true;
    return CollideNodeSphere(node->ChildB(), sphere, MakeNodeBox(node->ChildB(), record->a), record);
}

float OBBTreeIntersectSegment(const OBBTree* tree, const gvector& position, const float* rotation,
                              const gvector& scale, const gvector& from, const gvector& to,
                              SegmentContactCallback callback, void* user)
{
    const gvector span = to - from;
    const float L = Length(span);
    // Written as a negated comparison so that a NaN length is turned away too.
    if (!tree || !(L >= 1e-6f))
        return 1.0f;
    // A one-leaf tree along its own z axis; its face repeats the first corner, so it is a segment.
    float corners[6] = {0, 0, 0, 0, 0, L};
    OBBFace face{{&corners[0], &corners[3], &corners[0]}, {0, 1, 0}};
    OBBNode node{};
    node.axis[0][0] = node.axis[1][1] = node.axis[2][2] = 1;
    // Centre L / 2 with half-extent L makes the box run from -L / 2 to 3L / 2 along z, longer than
    // the segment. The surplus can let extra triangles through to the leaf test but cannot cut off
    // an end.
    node.center[2] = L / 2;
    node.extent[0] = node.extent[1] = 0.01f;
    node.extent[2] = L;
    node.volume = 0;
    // The null child marks the node as a leaf, so b must hold the face. SplitFirst then splits the
    // mesh side without reading this node's volume.
    node.a = nullptr;
    node.b = &face;
    OBBTree line;
    line.numnodes = line.numfaces = 1;
    line.numverts = 2;
    line.nodes = &node;
    line.faces = &face;
    line.vertices = corners;
    line.radius = L;
    line.radius2 = L * L;

    ContactRecord record;
    record.a.position = position;
    record.a.scale = scale;
    for (int k = 0; k < 9; k++)
        record.a.rotation[k] = rotation[k];
    record.b.position = from;
    quaternion q;
    // Turns the local z axis onto the segment's direction. With the position at from and the scale
    // left at 1, the local point (0, 0, L) lands on to.
    ShortestArcQuaternion(q, gvector(0, 0, 1), span * (1.0f / L));
    QuaternionToMatrix3x3(record.b.rotation, q);
    CollideTreesStatic(tree, &line, &record);
    // Contacts arrive in the order of the descent, not sorted along the segment.
    if (callback)
        for (const ContactEntry& c : record.contacts)
            callback(c.point, c.normal, user);
    // A hit flag, not a fraction along the segment; crossing points are available through the
    // callback.
    return record.contacts.empty() ? 1.0f : 0.0f;
}

bool CapsuleNodeOverlap(const OBBNode* node, const NodeBox& box, const CapsuleQuery& capsule,
                        const BodyTransform& transform)
{
    if (CapsuleNodeBoxDisjoint(node, box, capsule.direction, capsule.radius, capsule.start))
        return false;
    if (!node->IsLeaf()) {
        const OBBNode* a = node->a;
        const OBBNode* b = node->ChildB();
        // One triangle within reach settles the answer, so the second child is skipped after a
        // hit.
        if (CapsuleNodeOverlap(a, MakeNodeBox(a, transform.position, transform.rotation, transform.scale), capsule,
                               transform))
            return true;
        return CapsuleNodeOverlap(b, MakeNodeBox(b, transform.position, transform.rotation, transform.scale),
                                  capsule, transform);
    }
    const OBBFace* f = node->Face();
    gvector w[3];
    for (int k = 0; k < 3; k++) {
        const float* v = f->corners[k];
        const float c[3] = {v[0] * transform.scale.x, v[1] * transform.scale.y, v[2] * transform.scale.z};
        w[k] = TurnRow(transform.rotation, c) + transform.position;
    }
    const float d2 = SegmentTriangleDistanceSq(capsule.start, capsule.start + capsule.direction, w[0], w[1], w[2],
                                               nullptr, nullptr, nullptr);
    // Both sides are squared and touching counts: with radius 0.5, a d2 of 0.25 is an overlap.
    return d2 <= capsule.radius * capsule.radius;
}

bool OBBTreeIntersectCapsule(const OBBTree* tree, const gvector& position, const float* rotation,
                             const gvector& scale, const gvector& from, const gvector& to, float radius)
{
    // Checked here because the root is read directly below; a tree without nodes overlaps nothing.
    if (!tree || !tree->nodes)
        return false;
    const CapsuleQuery capsule{to - from, radius, from};
    const BodyTransform transform{position, scale, rotation};
    return CapsuleNodeOverlap(&tree->nodes[0], MakeNodeBox(&tree->nodes[0], position, rotation, scale), capsule,
                              transform);
}
