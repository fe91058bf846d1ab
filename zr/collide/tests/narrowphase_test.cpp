// The narrow phase over hand-built box trees: the swept triangle test, the dispatch by shape
// kinds, the segment and capsule casts and the mesh-to-mesh distance.
#include "zr/collide/obbqueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "zr/collide/obbdistance.h"
#include "zr/collide/primitives.h"
#include "zr/collide/sweptcontact.h"
#include "zr/collide/tests/cgalref.h"
#include "zr/collide/tests/obbtestutil.h"
#include "zr/math/quaternion.h"

namespace {

// The world corners of a face of a half.
void World(const OBBFace* f, const ContactBody& h, gvector* w)
{
    for (int k = 0; k < 3; k++)
        w[k] = BodyPoint(h, f->corners[k]);
}

void Random(std::mt19937& rng, float* m)
{
    std::normal_distribution<float> g;
    quaternion q(g(rng), g(rng), g(rng), g(rng));
    const float n = std::sqrt(QuaternionDot(q, q));
    QuaternionToMatrix3x3(m, quaternion(q.x / n, q.y / n, q.z / n, q.w / n));
}

CollisionShape Shape(int kind, OBBTree* tree, float radius = 0)
{
    CollisionShape s;
    s.kind = kind;
    s.tree = tree;
    s.radius = radius;
    s.radius2 = radius * radius;
    return s;
}

}  // namespace

TEST(SweptContact, ClassifyProjection)
{
    struct Case {
        float p0, p1, p2;
        int order[3];
        int code;
    } cases[] = {
        {0, 1, 2, {0, 1, 2}, 3},   {0, 2, 1, {0, 2, 1}, 3},  {1, 2, 0, {2, 0, 1}, 3},
        {2, 1, 0, {2, 1, 0}, 3},   {1, 0, 2, {1, 0, 2}, 3},  {2, 0, 1, {1, 2, 0}, 3},
        {0, 0, 1, {0, 1, 2}, 1},   {0, 1, 1, {0, 1, 2}, 2},  {1, 1, 1, {0, 1, 2}, 0},
        {0, 0.0005f, 1, {0, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        ProjectionInterval r;
        ClassifyProjection(r, c.p0, c.p1, c.p2);
        EXPECT_EQ(c.order[0], r.order[0]) << c.p0 << " " << c.p1 << " " << c.p2;
        EXPECT_EQ(c.order[1], r.order[1]);
        EXPECT_EQ(c.order[2], r.order[2]);
        EXPECT_EQ(c.code, r.code) << c.p0 << " " << c.p1 << " " << c.p2;
        EXPECT_LE(r.min, r.mid);
        EXPECT_LE(r.mid, r.max);
    }
}

TEST(SweptContact, TimesAndRecordRules)
{
    // A: a triangle in z = 0 facing up; B: a small triangle above it, tilted a little and facing
    // down, falling 2 in the step, apart from A on every axis at the start. Along A's normal its
    // lowest corner would reach A's plane at 0.5; along the cross axis of A's edge (0, -1, 0) and
    // B's edge (0.1, 0.7, 0.1), that is (-0.1, 0, 0.1), the gap 0.015 closes at 0.2 per step:
    // 0.075. The smallest axis time is kept.
    TestFace a({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    TestFace b({0.2f, 0.2f, 1}, {0.3f, 0.9f, 1.1f}, {0.9f, 0.35f, 1.05f});
    auto fall = [&](ContactRecord& r, float dz) {
        r.b.displacement = gvector(0, 0, dz);
        SweptTriangleContact(&a.face, &b.face, &r);
    };
    ContactRecord r;
    fall(r, -2);
    EXPECT_NEAR(0.075f, r.timeOfImpact, 1e-5f);
    ASSERT_EQ(1u, r.contacts.size());
    // B's lowest corner alone at the low end of its interval, moved to that time; A's normal.
    EXPECT_NEAR(0, Length(r.contacts[0].point - gvector(0.9f, 0.35f, 0.9f)), 1e-5f);
    EXPECT_NEAR(0, Length(r.contacts[0].normal - gvector(0, 0, 1)), 1e-6f);

    // The same time again adds the contacts; a later time adds nothing; an earlier replaces.
    fall(r, -2);
    EXPECT_EQ(2u, r.contacts.size());
    ContactRecord later = r;
    fall(later, -1);
    EXPECT_EQ(2u, later.contacts.size());
    EXPECT_NEAR(0.075f, later.timeOfImpact, 1e-5f);
    ContactRecord earlier = r;
    fall(earlier, -4);
    EXPECT_EQ(1u, earlier.contacts.size());
    EXPECT_NEAR(0.0375f, earlier.timeOfImpact, 1e-5f);

    // Moving apart: nothing.
    ContactRecord apart;
    fall(apart, 2);
    EXPECT_EQ(1.0f, apart.timeOfImpact);
    EXPECT_TRUE(apart.contacts.empty());
    // Not reaching the cross axis within the step either: nothing.
    ContactRecord slow;
    fall(slow, -0.1f);
    EXPECT_EQ(1.0f, slow.timeOfImpact);
    EXPECT_TRUE(slow.contacts.empty());

    // Faces pointing the same way give nothing.
    TestFace floor({-2, -2, 0}, {4, -2, 0}, {-2, 4, 0});
    TestFace same({0, 0, 1}, {1, 0, 1.5f}, {0, 1, 1.5f});
    ContactRecord s;
    s.b.displacement = gvector(0, 0, -2);
    SweptTriangleContact(&floor.face, &same.face, &s);
    EXPECT_TRUE(s.contacts.empty());
    EXPECT_EQ(1.0f, s.timeOfImpact);

    // Already intersecting: time 0 and the crossing points at the start.
    TestFace through({0, 0, -1}, {0, 1, 1}, {1, 0, 1});
    ContactRecord i;
    SweptTriangleContact(&floor.face, &through.face, &i);
    EXPECT_EQ(0.0f, i.timeOfImpact);
    ASSERT_FALSE(i.contacts.empty());
    for (const ContactEntry& c : i.contacts) {
        EXPECT_NEAR(0, c.point.z, 1e-5f);
        EXPECT_NEAR(0, Length(c.normal - gvector(0, 0, 1)), 1e-5f);  // B's edges pierce A: N1
    }

    // Antiparallel faces with overlapping outlines: an in-plane axis overlaps at the start, so
    // time 0 although they are still apart; B's three corners lie inside A seen along A's normal.
    TestFace flat({0, 0, 1}, {0, 1, 1}, {1, 0, 1});
    ContactRecord ap;
    ap.b.displacement = gvector(0, 0, -2);
    SweptTriangleContact(&floor.face, &flat.face, &ap);
    EXPECT_EQ(0.0f, ap.timeOfImpact);
    EXPECT_EQ(3u, ap.contacts.size());
}

// A corner coming down at a face whose outline holds it: the in-plane axes overlap from the
// start, but nothing touches there; the contact is taken when the corner reaches the face, at
// the corner, with A's normal. A corner passing beside the face touches nothing.
TEST(SweptContact, ACornerComingAtAFaceTouchesItWhenItArrives)
{
    TestFace floor({-2, -2, 0}, {4, -2, 0}, {-2, 4, 0});
    TestFace corner({0.5f, 0.5f, 1}, {0.2f, 1.5f, 2}, {1.5f, 0.2f, 2.2f});
    ContactRecord r;
    r.b.displacement = gvector(0, 0, -4);
    SweptTriangleContact(&floor.face, &corner.face, &r);
    EXPECT_NEAR(0.25f, r.timeOfImpact, 1e-5f);
    ASSERT_EQ(1u, r.contacts.size());
    EXPECT_NEAR(0, Length(r.contacts[0].point - gvector(0.5f, 0.5f, 0)), 1e-5f);
    EXPECT_NEAR(0, Length(r.contacts[0].normal - gvector(0, 0, 1)), 1e-6f);
    // A record holding an earlier contact keeps it.
    ContactRecord earlier;
    earlier.timeOfImpact = 0.1f;
    earlier.AddContact(gvector(1, 2, 3), gvector(0, 0, 1));
    SweptTriangleContact(&floor.face, &corner.face, &earlier);
    EXPECT_EQ(0.1f, earlier.timeOfImpact);
    EXPECT_EQ(1u, earlier.contacts.size());
    // Falling past the floor's edge: the floor's plane is crossed, the triangle never met.
    ContactRecord beside;
    beside.b.position = gvector(4, 4, 0);
    beside.b.displacement = gvector(0, 0, -4);
    SweptTriangleContact(&floor.face, &corner.face, &beside);
    EXPECT_TRUE(beside.contacts.empty());
    // Too slow to arrive within the step.
    ContactRecord slow;
    slow.b.displacement = gvector(0, 0, -0.5f);
    SweptTriangleContact(&floor.face, &corner.face, &slow);
    EXPECT_TRUE(slow.contacts.empty());
    EXPECT_EQ(1.0f, slow.timeOfImpact);
}

// Two boxes, one turned so that a corner leads, closing along x: the contact comes within the
// step in which they meet, before they overlap, and not in the step before.
TEST(NarrowPhase, BoxesMeetingCornerFirstWithinTheStep)
{
    auto box = MakeBoxTree(1, 1, 1);
    float turned[9];
    QuaternionToMatrix3x3(turned, quaternion(0.1464466f, 0.3535534f, 0.3535534f, 0.8535534f));
    // The turned box's lowest corner in x, seen from its centre.
    float lead = 0;
    for (int i = 0; i < 8; i++) {
        const float c[3] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
        lead = std::min(lead, TurnRow(turned, c).x);
    }
    for (float gap : {0.3f, 0.9f, 1.2f}) {
        SCOPED_TRACE(gap);
        ContactRecord r;
        r.b.position = gvector(1 - lead + gap, 0.1f, -0.2f);
        std::memcpy(r.b.rotation, turned, sizeof turned);
        r.b.displacement = gvector(-1, 0, 0);
        CollideShapes(Shape(kShapeOBBTree, &box->tree), Shape(kShapeOBBTree, &box->tree), &r);
        if (gap > 1) {
            EXPECT_TRUE(r.contacts.empty());
            continue;
        }
        ASSERT_FALSE(r.contacts.empty());
        EXPECT_NEAR(gap, r.timeOfImpact, 2e-3f);
        for (const ContactEntry& c : r.contacts) {
            EXPECT_NEAR(1.0f, c.point.x, 2e-3f);  // on A's face x = 1
            EXPECT_NEAR(0, Length(c.normal - gvector(1, 0, 0)), 1e-4f);
        }
    }
}

TEST(NarrowPhase, BoxesFacingEachOtherAcrossAGap)
{
    // A above B, falling toward it face on: the faces' outlines overlap, so the contacts are
    // taken at the start (time 0), every normal from A into B.
    auto box = MakeBoxTree(1, 1, 1);
    ContactRecord r;
    r.a.position = gvector(0, 3, 0);
    r.a.displacement = gvector(0, -2, 0);
    CollideShapes(Shape(kShapeOBBTree, &box->tree, 2), Shape(kShapeOBBTree, &box->tree, 2), &r);
    ASSERT_FALSE(r.contacts.empty());
    EXPECT_EQ(0.0f, r.timeOfImpact);
    for (const ContactEntry& c : r.contacts)
        EXPECT_NEAR(0, Length(c.normal - gvector(0, -1, 0)), 1e-5f);
    // Moving apart: the swept boxes never meet.
    ContactRecord apart;
    apart.a.position = gvector(0, 3, 0);
    apart.a.displacement = gvector(0, 2, 0);
    CollideShapes(Shape(kShapeOBBTree, &box->tree), Shape(kShapeOBBTree, &box->tree), &apart);
    EXPECT_TRUE(apart.contacts.empty());
    EXPECT_EQ(1.0f, apart.timeOfImpact);
    // Farther apart than the two radii at the start: tested when the step brings the centres
    // closer than that (the fall of 4 crosses the gap of 1.47 within the step), not when the
    // closest approach stays outside (a sideways pass, a fall away).
    const float farY = 2 * std::sqrt(3.0f) + 0.01f;
    ContactRecord far;
    far.a.position = gvector(0, farY, 0);
    far.a.displacement = gvector(0, -4, 0);
    CollideShapes(Shape(kShapeOBBTree, &box->tree), Shape(kShapeOBBTree, &box->tree), &far);
    EXPECT_FALSE(far.contacts.empty());
    EXPECT_LT(far.timeOfImpact, 1.0f);
    for (const gvector d : {gvector(4, 0, 0), gvector(0, 4, 0)}) {
        ContactRecord past;
        past.a.position = gvector(0, farY, 0);
        past.a.displacement = d;
        CollideShapes(Shape(kShapeOBBTree, &box->tree), Shape(kShapeOBBTree, &box->tree), &past);
        EXPECT_TRUE(past.contacts.empty());
        EXPECT_EQ(1.0f, past.timeOfImpact);
    }
    // The same approach of the second body toward the first counts alike.
    ContactRecord towards;
    towards.b.position = gvector(0, -farY, 0);
    towards.b.displacement = gvector(0, 4, 0);
    CollideShapes(Shape(kShapeOBBTree, &box->tree), Shape(kShapeOBBTree, &box->tree), &towards);
    EXPECT_FALSE(towards.contacts.empty());
    // Shape pairs outside the table, and missing trees: nothing.
    for (auto kinds : {std::pair{0, 1}, {1, 0}, {2, 2}, {3, 3}, {2, 3}, {3, 2}}) {
        ContactRecord none = r;
        CollideShapes(Shape(kinds.first, &box->tree, 5), Shape(kinds.second, &box->tree, 5), &none);
        EXPECT_EQ(r.contacts.size(), none.contacts.size());
    }
    ContactRecord nul;
    nul.a.position = gvector(0, 1.5f, 0);
    CollideShapes(Shape(kShapeOBBTree, nullptr), Shape(kShapeOBBTree, &box->tree), &nul);
    EXPECT_TRUE(nul.contacts.empty());
}

TEST(NarrowPhase, StaticAndSphereRowsGiveNormalsFromTheFirstBodyIntoTheSecond)
{
    auto box = MakeBoxTree(1, 1, 1);
    // The box pierced by a segment tree (kind 2) either way round.
    float seg[6] = {0, 0, 0, 0, 0, 4};
    OBBFace face{{&seg[0], &seg[3], &seg[0]}, {0, 1, 0}};
    OBBNode leaf{};
    leaf.axis[0][0] = leaf.axis[1][1] = leaf.axis[2][2] = 1;
    leaf.center[2] = 2;
    leaf.extent[0] = leaf.extent[1] = 0.01f;
    leaf.extent[2] = 2;
    leaf.b = &face;
    OBBTree line;
    line.numnodes = line.numfaces = 1;
    line.nodes = &leaf;
    line.faces = &face;
    line.radius = 4;
    for (int order = 0; order < 2; order++) {
        ContactRecord r;
        ContactBody& lineHalf = order ? r.a : r.b;
        lineHalf.position = gvector(0.2f, 0.3f, -2);
        CollisionShape s1 = Shape(kShapeOBBTree, &box->tree), s2 = Shape(kShapeLine, &line);
        if (order)
            std::swap(s1, s2);
        CollideShapes(s1, s2, &r);
        EXPECT_EQ(0.0f, r.timeOfImpact) << order;
        ASSERT_EQ(2u, r.contacts.size()) << order;  // the segment crosses the bottom and the top
        for (const ContactEntry& c : r.contacts)
            EXPECT_NEAR(1, std::fabs(c.point.z), 1e-5f);
    }
    // A sphere touching the top face; tree first, then sphere first.
    for (int order = 0; order < 2; order++) {
        ContactRecord r;
        const gvector centre(0.2f, 0.1f, 1.5f);
        (order ? r.a : r.b).position = centre;
        CollisionShape tree = Shape(kShapeOBBTree, &box->tree, 2), sphere = Shape(kShapeSphere, &box->tree, 0.75f);
        if (order)
            CollideShapes(sphere, tree, &r);
        else
            CollideShapes(tree, sphere, &r);
        ASSERT_EQ(1u, r.contacts.size()) << order;  // the first triangle that touches
        EXPECT_EQ(0.0f, r.timeOfImpact);
        EXPECT_EQ(centre, (order ? r.a : r.b).position) << "the halves are as they were";
        const gvector intoSecond = order ? gvector(0, 0, -1) : gvector(0, 0, 1);
        EXPECT_NEAR(0, Length(r.contacts[0].normal - intoSecond), 1e-5f) << order;
        EXPECT_NEAR(1, r.contacts[0].point.z, 1e-5f);
    }
}

TEST(NarrowPhase, InterpenetratingBoxesAtOneInstant)
{
    // The static descent: every contact lies on both boxes' surfaces, the time becomes 0.
    auto a = MakeBoxTree(1, 1, 1);
    auto b = MakeBoxTree(1, 1, 1);
    ContactRecord r;
    r.b.position = gvector(0.5f, 0.6f, 0.7f);
    CollideTreesStatic(&a->tree, &b->tree, &r);
    ASSERT_FALSE(r.contacts.empty());
    EXPECT_EQ(0.0f, r.timeOfImpact);
    for (const ContactEntry& c : r.contacts) {
        const gvector q = c.point - r.b.position;
        const float onA = std::max({std::fabs(c.point.x), std::fabs(c.point.y), std::fabs(c.point.z)});
        const float onB = std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        EXPECT_NEAR(1, onA, 1e-5f);
        EXPECT_NEAR(1, onB, 1e-5f);
    }
}

TEST(NarrowPhase, EqualBoxesSplitTheFirstBodysNode)
{
    // Two roots of equal box volume, two leaves each; every leaf pair gives one contact, whose
    // x tells A's triangle and whose y tells B's. Splitting A's root first visits (a0, b0),
    // (a0, b1), (a1, b0), (a1, b1); splitting B's first would visit (a1, b0) second.
    TestFace a0({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), a1({3, 0, 0}, {4, 0, 0}, {3, 1, 0});
    TestFace b0({-1, 0.3f, -1}, {5, 0.3f, -1}, {2, 0.3f, 1.5f}), b1({-1, 0.6f, -1}, {5, 0.6f, -1}, {2, 0.6f, 1.5f});
    auto tree = [](OBBNode* nodes, OBBFace* fa, OBBFace* fb, OBBTree& t) {
        for (int i = 0; i < 3; i++) {
            nodes[i] = OBBNode{};
            for (int k = 0; k < 3; k++) {
                nodes[i].axis[k][k] = 1;
                nodes[i].extent[k] = 10;
            }
            nodes[i].volume = 1000;
        }
        nodes[0].a = &nodes[1];
        nodes[0].b = &nodes[2];
        nodes[1].b = fa;
        nodes[2].b = fb;
        t.nodes = nodes;
        t.numnodes = 3;
        t.radius = 20;
    };
    OBBNode na[3], nb[3];
    OBBTree ta, tb;
    tree(na, &a0.face, &a1.face, ta);
    tree(nb, &b0.face, &b1.face, tb);
    ContactRecord r;
    CollideTreesStatic(&ta, &tb, &r);
    ASSERT_EQ(4u, r.contacts.size());
    const struct {
        bool firstOfA;
        float y;
    } order[4] = {{true, 0.3f}, {true, 0.6f}, {false, 0.3f}, {false, 0.6f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(order[i].firstOfA, r.contacts[i].point.x < 2) << i;
        EXPECT_NEAR(order[i].y, r.contacts[i].point.y, 1e-6f) << i;
    }
}

TEST(NarrowPhase, SegmentCastThroughTheCube)
{
    auto box = MakeBoxTree(1, 1, 1);
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Hits {
        std::vector<ContactEntry> got;
    } hits;
    auto cb = [](const gvector& p, const gvector& n, void* user) {
        static_cast<Hits*>(user)->got.push_back({p, n});
        return 0;
    };
    EXPECT_EQ(0.0f, OBBTreeIntersectSegment(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {-3, 0.2f, 0.3f}, {3, 0.2f, 0.3f}, cb, &hits));
    ASSERT_EQ(2u, hits.got.size());  // one crossed triangle in each of the two side faces
    for (const ContactEntry& c : hits.got) {
        EXPECT_NEAR(1, std::fabs(c.point.x), 1e-5f);
        EXPECT_NEAR(0, Length(c.normal - gvector(c.point.x > 0 ? 1.0f : -1.0f, 0, 0)), 1e-5f);
    }
    hits.got.clear();
    EXPECT_EQ(1.0f, OBBTreeIntersectSegment(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {-3, 1.2f, 0}, {3, 1.2f, 0}, cb, &hits));
    EXPECT_TRUE(hits.got.empty());
    // A zero-length segment inside: nothing, 1.
    EXPECT_EQ(1.0f, OBBTreeIntersectSegment(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {0.5f, 0, 0}, {0.5f, 0, 0}, cb, &hits));
    EXPECT_TRUE(hits.got.empty());
    // A placed box: turned, scaled and moved; the normals are the world ones.
    float m[9];
    QuaternionToMatrix3x3(m, quaternion(0, 0, std::sin(0.3f), std::cos(0.3f)));
    const gvector pos(10, -4, 2), scale(2, 1, 0.5f);
    // Off the faces' diagonals: local (0.3, 0.1), scaled by 2 and 1 and turned with the box.
    const gvector off = TurnRow(m, gvector(0.6f, 0.1f, 0));
    const gvector from = pos + off + gvector(0, 0, -5), to = pos + off + gvector(0, 0, 5);
    EXPECT_EQ(0.0f, OBBTreeIntersectSegment(&box->tree, pos, m, scale, from, to, cb, &hits));
    ASSERT_EQ(2u, hits.got.size());
    for (const ContactEntry& c : hits.got) {
        EXPECT_NEAR(0.5f, std::fabs(c.point.z - pos.z), 1e-5f);
        EXPECT_NEAR(1, std::fabs(c.normal.z), 1e-5f);
    }
}

TEST(NarrowPhase, CapsuleCast)
{
    auto box = MakeBoxTree(1, 1, 1);
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_TRUE(OBBTreeIntersectCapsule(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {-3, 1.4f, 0}, {3, 1.4f, 0}, 0.5f));
    EXPECT_FALSE(OBBTreeIntersectCapsule(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {-3, 1.6f, 0}, {3, 1.6f, 0}, 0.5f));
    EXPECT_TRUE(OBBTreeIntersectCapsule(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {-3, 1, 0}, {3, 1, 0}, 0));
    EXPECT_FALSE(OBBTreeIntersectCapsule(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {-3, 1.01f, 0}, {3, 1.01f, 0}, 0));
    // Wholly inside a closed mesh: no triangle within reach.
    EXPECT_FALSE(OBBTreeIntersectCapsule(&box->tree, {0, 0, 0}, I, {1, 1, 1}, {-0.2f, 0, 0}, {0.2f, 0, 0}, 0.1f));
    EXPECT_TRUE(OBBTreeIntersectCapsule(&box->tree, {5, 0, 0}, I, {2, 2, 2}, {0, 0, 0}, {2, 0, 0}, 1.1f));
}

TEST(OBBTreeDistance, EqualsBruteForceOverAllFacePairs)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-1, 1);
    auto a = MakeBoxTree(1, 2, 0.5f);
    auto b = MakeBoxTree(0.3f, 0.3f, 3);
    int zero = 0;
    for (int trial = 0; trial < 300; trial++) {
        float ra[9], rb[9];
        Random(rng, ra);
        Random(rng, rb);
        const gvector pa(3 * u(rng), 3 * u(rng), 3 * u(rng)), pb(3 * u(rng), 3 * u(rng), 3 * u(rng));
        const gvector sa(1.2f + u(rng) / 2, 1.2f + u(rng) / 2, 1.2f + u(rng) / 2);
        const gvector sb(1.2f + u(rng) / 2, 1.2f + u(rng) / 2, 1.2f + u(rng) / 2);
        ContactBody ha, hb;
        ha.position = pa;
        ha.scale = sa;
        std::copy(ra, ra + 9, ha.rotation);
        hb.position = pb;
        hb.scale = sb;
        std::copy(rb, rb + 9, hb.rotation);
        double best = 1e30;
        bool meet = false;
        for (uint32_t i = 0; i < a->tree.numfaces; i++)
            for (uint32_t j = 0; j < b->tree.numfaces; j++) {
                gvector wa[3], wb[3];
                World(&a->tree.faces[i], ha, wa);
                World(&b->tree.faces[j], hb, wb);
                best = std::min(best, cgalref::TriangleTriangle(wa, wb));
                meet = meet || cgalref::TrianglesMeet(wa, wb);
            }
        gvector qa, qb;
        const float d = OBBTreeDistance(&a->tree, &b->tree, pa, ra, sa, pb, rb, sb, &qa, &qb);
        // The pair distance of the triangles never undercuts the truth; over the closest pair
        // it is exact or close.
        EXPECT_NEAR(best, d, 2e-3 * (1 + best)) << trial;
        EXPECT_NEAR(d, LengthSquared(qa - qb), 1e-3f * (1 + d)) << trial;
        if (meet) {
            EXPECT_NEAR(0, d, 1e-4f) << trial;
            zero++;
        }
    }
    EXPECT_GT(zero, 30);
    // Without a tree: the positions.
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector qa, qb;
    EXPECT_FLOAT_EQ(25, OBBTreeDistance(&a->tree, nullptr, {0, 0, 0}, I, {1, 1, 1}, {3, 4, 0}, I, {1, 1, 1}, &qa, &qb));
    EXPECT_EQ(gvector(3, 4, 0), qb);
    // A mesh inside another without touching: the distance between the nearest triangles.
    auto inner = MakeBoxTree(0.5f, 0.5f, 0.5f);
    auto outer = MakeBoxTree(2, 2, 2);
    EXPECT_NEAR(2.25f, OBBTreeDistance(&inner->tree, &outer->tree, {0, 0, 0}, I, {1, 1, 1}, {0, 0, 0}, I, {1, 1, 1}, &qa, &qb),
                1e-5f);
}

// A body faster than the two radii per step: the sphere pre-test at the start positions alone
// would let it pass through the other within one step, unseen. Taken at the centres' closest
// approach within the step, it sends the pair to the tree test, which finds the touch; a path
// that passes beside the other box, away from it or short of it finds nothing.
TEST(NarrowPhase, FastBodyDoesNotPassThroughInOneStep)
{
    auto box = MakeBoxTree(1, 1, 1);
    const float radii = 2 * box->tree.radius;
    struct Case {
        gvector start, displacement;
        bool touches;
    } cases[] = {
        {{-10, 0, 0}, {20, 0, 0}, true},       // through the middle, from far outside to far past
        {{-30, 0.5f, 0}, {60, 0, 0}, true},    // three times as fast, a little off the centre
        {{0, 12, 0.4f}, {0, -25, 0}, true},    // from above
        {{-10, 1.5f, 0}, {20, 0, 0}, true},    // grazing: the faces overlap by half a unit
        {{-10, 2.5f, 0}, {20, 0, 0}, false},   // beside it, within the radii but clear of the box
        {{-10, 0, 0}, {-20, 0, 0}, false},     // away from it
        {{-10, 0, 0}, {7, 0, 0}, false},       // short of it at the end of the step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " by " << c.displacement.x << ","
                                        << c.displacement.y);
        ASSERT_GT(Length(c.start), radii) << "the start positions alone fail the pre-test";
        ContactRecord r;
        r.a.position = c.start;
        r.a.displacement = c.displacement;
        CollideShapes(Shape(kShapeOBBTree, &box->tree), Shape(kShapeOBBTree, &box->tree), &r);
        if (!c.touches) {
            EXPECT_TRUE(r.contacts.empty());
            EXPECT_EQ(1.0f, r.timeOfImpact);
            continue;
        }
        // Found within the step, face on (antiparallel faces whose outlines overlap: the time
        // is 0 and the contacts are taken at the start, the leading faces' and the trailing
        // ones' that the path also crosses). The leading faces' normals point along the path
        // into the other box, and they are the ones the response answers (the others part).
        ASSERT_FALSE(r.contacts.empty());
        EXPECT_LT(r.timeOfImpact, 1.0f);
        const gvector dir = Normalize(c.displacement);
        int closing = 0;
        for (const ContactEntry& e : r.contacts) {
            EXPECT_NEAR(1.0f, std::fabs(DotProduct(e.normal, dir)), 1e-4f);
            closing += DotProduct(e.normal, dir) > 0;
        }
        EXPECT_GT(closing, 0);
    }
}

// Swept pairs that first touch inside the step, a corner or an edge coming first: an axis of
// the face pair overlaps at the start and would give the time 0, where nothing touches yet.
// The touch is taken when the last gap closes instead: the time is the gap over the speed,
// the points lie on A's face, and the contacts push the pair apart along the approach (the
// mean of their normals, which the response answers, points from A into B).
TEST(NarrowPhase, SweptPairFirstTouchInsideTheStep)
{
    auto box = MakeBoxTree(1, 1, 1);
    struct Case {
        quaternion turn;
        float gap, speed;
        gvector offset;
    } cases[] = {
        {quaternion(0.1464466f, 0.3535534f, 0.3535534f, 0.8535534f), 0.3f, 1.0f, {0, 0.1f, -0.2f}},  // a corner
        {quaternion(0.1464466f, 0.3535534f, 0.3535534f, 0.8535534f), 0.6f, 2.0f, {0, -0.3f, 0.2f}},
        {quaternion(0, 0, 0.3826834f, 0.9238795f), 0.25f, 0.5f, {0, 0, 0.3f}},  // an edge, turned 45° about z
        {quaternion(0, 0.3826834f, 0, 0.9238795f), 0.8f, 1.0f, {0, 0.4f, 0}},    // an edge, turned 45° about y
        {quaternion(0.2f, 0.1f, 0.3f, 0.927362f), 1.2f, 3.0f, {0, 0.2f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << " speed " << c.speed);
        float turned[9];
        QuaternionToMatrix3x3(turned, c.turn);
        float lead = 0;
        for (int i = 0; i < 8; i++) {
            const float p[3] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
            lead = std::min(lead, TurnRow(turned, p).x);
        }
        ContactRecord r;
        r.b.position = gvector(1 - lead + c.gap, 0, 0) + c.offset;
        std::memcpy(r.b.rotation, turned, sizeof turned);
        r.b.displacement = gvector(-c.speed, 0, 0);
        CollideShapes(Shape(kShapeOBBTree, &box->tree), Shape(kShapeOBBTree, &box->tree), &r);
        ASSERT_FALSE(r.contacts.empty());
        EXPECT_NEAR(c.gap / c.speed, r.timeOfImpact, 2e-3f);
        gvector mean;
        for (const ContactEntry& e : r.contacts) {
            EXPECT_NEAR(1.0f, e.point.x, 2e-3f);
            mean = mean + e.normal;
        }
        EXPECT_GT(Normalize(mean).x, 0.5f);
    }
}
