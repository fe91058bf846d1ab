// Box culling tests and the leaf contacts of static queries.
#include "zr/collide/boxtests.h"

#include <gtest/gtest.h>

#include <random>

#include "zr/collide/obbqueries.h"
#include "zr/collide/tests/obbtestutil.h"
#include "zr/math/quaternion.h"

namespace {

OBBNode Node(float hx, float hy, float hz)
{
    OBBNode n{};
    n.axis[0][0] = n.axis[1][1] = n.axis[2][2] = 1;
    n.extent[0] = hx;
    n.extent[1] = hy;
    n.extent[2] = hz;
    n.volume = hx * hy * hz;
    return n;
}

NodeBox Box(const gvector& centre, const float* m = nullptr, const gvector& scale = {1, 1, 1})
{
    static const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!m)
        m = I;
    NodeBox b;
    for (int k = 0; k < 3; k++)
        b.axis[k] = gvector(m[3 * k], m[3 * k + 1], m[3 * k + 2]);
    b.center = centre;
    b.scale = scale;
    return b;
}

SweptNodeBox Swept(const NodeBox& b, const gvector& move)
{
    SweptNodeBox s;
    for (int k = 0; k < 3; k++)
        s.axisStart[k] = s.axisEnd[k] = b.axis[k];
    s.centerStart = b.center;
    s.centerDisplacement = move;
    s.rotationStep = gvector(0, 0, 0);
    s.scale = b.scale;
    return s;
}

void RandomRotation(std::mt19937& rng, float* m)
{
    std::normal_distribution<float> g;
    quaternion q(g(rng), g(rng), g(rng), g(rng));
    const float n = std::sqrt(QuaternionDot(q, q));
    QuaternionToMatrix3x3(m, quaternion(q.x / n, q.y / n, q.z / n, q.w / n));
}

// A point on the surface of a placed box.
gvector SurfacePoint(std::mt19937& rng, const NodeBox& b, const OBBNode& n)
{
    std::uniform_real_distribution<float> u(-1, 1);
    float c[3] = {u(rng), u(rng), u(rng)};
    const int face = int(rng() % 3);
    c[face] = rng() % 2 ? 1.0f : -1.0f;
    gvector p = b.center;
    const float s[3] = {b.scale.x, b.scale.y, b.scale.z};
    for (int k = 0; k < 3; k++)
        p += b.axis[k] * (c[k] * n.extent[k] * s[k]);
    return p;
}

}  // namespace

TEST(BoxTests, StaticPairs)
{
    const OBBNode a = Node(1, 1, 1), b = Node(1, 2, 0.5f);
    struct Case {
        const char* what;
        gvector centreB;
        bool disjoint;
    } cases[] = {
        {"sharing a face plane", {2, 0, 0}, false},
        {"a gap along A0", {2.01f, 0, 0}, true},
        {"a gap along A1", {0, 3.01f, 0}, true},
        {"touching in a corner", {2, 3, 1.5f}, false},
        {"overlapping", {0.5f, 0.5f, 0.5f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.disjoint, NodeBoxesDisjoint(&a, &b, Box({0, 0, 0}), Box(c.centreB))) << c.what;
    // Scale applies to the half-extents.
    EXPECT_FALSE(NodeBoxesDisjoint(&a, &b, Box({0, 0, 0}, nullptr, {2, 1, 1}), Box({3, 0, 0})));
    EXPECT_TRUE(NodeBoxesDisjoint(&a, &b, Box({0, 0, 0}), Box({3, 0, 0})));
    // Only a cross axis separates two edge-on boxes turned 45° about different axes.
    float rz[9], rx[9];
    QuaternionToMatrix3x3(rz, quaternion(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
    QuaternionToMatrix3x3(rx, quaternion(std::sin(0.3926991f), 0, 0, std::cos(0.3926991f)));
    const OBBNode c = Node(1, 1, 1);
    EXPECT_TRUE(NodeBoxesDisjoint(&c, &c, Box({0, 0, 0}, rz), Box({2.35f, 2.35f, 0.2f}, rx)));
}

TEST(BoxTests, TouchingRandomBoxesAreNeverDisjoint)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> e(0.1f, 3), sc(0.5f, 2);
    for (int trial = 0; trial < 3000; trial++) {
        const OBBNode a = Node(e(rng), e(rng), e(rng)), b = Node(e(rng), e(rng), e(rng));
        float ra[9], rb[9];
        RandomRotation(rng, ra);
        RandomRotation(rng, rb);
        NodeBox ba = Box({0, 0, 0}, ra, {sc(rng), sc(rng), sc(rng)});
        NodeBox bb = Box({0, 0, 0}, rb, {sc(rng), sc(rng), sc(rng)});
        // Move b so that a point of its surface lies on a point of a's surface.
        const gvector pa = SurfacePoint(rng, ba, a), pb = SurfacePoint(rng, bb, b);
        bb.center = bb.center + (pa - pb);
        ASSERT_FALSE(NodeBoxesDisjoint(&a, &b, ba, bb)) << trial;
        // The same contact reached at some time within a step.
        const gvector move(e(rng), -e(rng), e(rng));
        SweptNodeBox sa = Swept(ba, move * 0.5f), sb = Swept(bb, move * -0.5f);
        const float when = float(rng() % 1000) / 1000.0f;
        sa.centerStart = ba.center - sa.centerDisplacement * when;
        sb.centerStart = bb.center - sb.centerDisplacement * when;
        ASSERT_FALSE(SweptNodeBoxesDisjoint(&a, &b, sa, sb)) << trial;
        // A sphere touching a's surface.
        std::uniform_real_distribution<float> r(0.01f, 2);
        const float radius = r(rng);
        gvector out = pa - ba.center;
        out = out * (radius / Length(out));
        ASSERT_FALSE(SphereNodeBoxDisjoint(&a, Sphere{pa + out * 0.999f, radius}, ba)) << trial;
        // A capsule whose segment starts on a's surface, or ends there (a thousandth of the
        // way in: without a radius, an exact touch is at the mercy of rounding).
        const gvector dir(e(rng) - 1.5f, e(rng) - 1.5f, e(rng) - 1.5f);
        ASSERT_FALSE(CapsuleNodeBoxDisjoint(&a, ba, dir, radius, pa)) << trial;
        const gvector in = pa + (ba.center - pa) * 0.001f;
        ASSERT_FALSE(CapsuleNodeBoxDisjoint(&a, ba, dir, 0, in - dir)) << trial;
        ASSERT_FALSE(CapsuleNodeBoxDisjoint(&a, ba, dir, radius, pa + out - dir)) << trial;
    }
}

TEST(BoxTests, SweptPairs)
{
    const OBBNode n = Node(1, 1, 1);
    const NodeBox start = Box({-5, 0, 0});
    // Passing through each other over the step: the sides change on every axis.
    EXPECT_FALSE(SweptNodeBoxesDisjoint(&n, &n, Swept(start, {10, 0, 0}), Swept(Box({0, 0, 0}), {0, 0, 0})));
    // Apart on the same side at both ends along one axis.
    EXPECT_TRUE(SweptNodeBoxesDisjoint(&n, &n, Swept(start, {4, 0, 0}), Swept(Box({0, 3, 0}), {0, 0, 0})));
    // No relative motion: the instant tests alone decide.
    EXPECT_TRUE(SweptNodeBoxesDisjoint(&n, &n, Swept(start, {1, 1, 0}), Swept(Box({0, 0, 0}), {1, 1, 0})));
    EXPECT_FALSE(SweptNodeBoxesDisjoint(&n, &n, Swept(Box({-1.5f, 0, 0}), {1, 1, 0}), Swept(Box({0, 0, 0}), {1, 1, 0})));
    // Changing sides on every box axis while passing beside the other box: a motion axis
    // separates them.
    EXPECT_TRUE(SweptNodeBoxesDisjoint(&n, &n, Swept(Box({-7, -2.5f, 0}), {9.5f, 9.5f, 0}), Swept(Box({0, 0, 0}), {0, 0, 0})));
    // The same path a little lower hits the box.
    EXPECT_FALSE(SweptNodeBoxesDisjoint(&n, &n, Swept(Box({-7, -3.5f, 0}), {9.5f, 9.5f, 0}), Swept(Box({0, 0, 0}), {0, 0, 0})));
}

TEST(BoxTests, SphereAndCapsuleAgainstANodeBox)
{
    const OBBNode n = Node(1, 2, 3);
    const NodeBox b = Box({1, 1, 1});
    EXPECT_FALSE(SphereNodeBoxDisjoint(&n, Sphere{{1, 1, 1}, 0}, b));  // centre on centre
    EXPECT_TRUE(SphereNodeBoxDisjoint(&n, Sphere{{3.1f, 1, 1}, 1}, b));
    EXPECT_FALSE(SphereNodeBoxDisjoint(&n, Sphere{{3, 1, 1}, 1}, b));
    // Beyond a corner: no single axis separates, the centre direction does.
    EXPECT_TRUE(SphereNodeBoxDisjoint(&n, Sphere{{2.8f, 3.8f, 4.8f}, 1}, b));
    // A capsule starting inside is never separated.
    EXPECT_FALSE(CapsuleNodeBoxDisjoint(&n, b, {100, 0, 0}, 0, {1, 1, 1}));
    EXPECT_TRUE(CapsuleNodeBoxDisjoint(&n, b, {0, 10, 0}, 0.5f, {3, -5, 1}));
    EXPECT_FALSE(CapsuleNodeBoxDisjoint(&n, b, {0, 10, 0}, 1.5f, {3, -5, 1}));
    // A capsule of length 0 still meets its point tests.
    EXPECT_FALSE(CapsuleNodeBoxDisjoint(&n, b, {0, 0, 0}, 0.5f, {2.2f, 1, 1}));
    EXPECT_TRUE(CapsuleNodeBoxDisjoint(&n, b, {0, 0, 0}, 0.5f, {2.8f, 1, 1}));
}

TEST(BoxTests, AxisAlignedCells)
{
    // Near a corner the bounding cube touches the box but the sphere does not.
    EXPECT_TRUE(SphereOverlapsBox({1.9f, 1.9f, 1.9f}, 1, {-1, -1, -1}, {1, 1, 1}));
    EXPECT_FALSE(SphereOverlapsBox({2.1f, 0, 0}, 1, {-1, -1, -1}, {1, 1, 1}));
    EXPECT_FALSE(SphereOverlapsBox({0, 0, -2.1f}, 1, {-1, -1, -1}, {1, 1, 1}));
    auto capsule = [](gvector a, gvector b, float r) {
        OctreeCapsule c;
        c.start = a;
        c.end = b;
        c.radius = r;
        c.length = Length(b - a);
        c.dir = c.length > 0 ? (b - a) * (1 / c.length) : b - a;
        c.mid = (a + b) * 0.5f;
        return c;
    };
    EXPECT_FALSE(CapsuleOverlapsBox(capsule({0, 0, 0}, {0, 0, 0}, 5), {0, 0, 0}, 1));  // length 0
    EXPECT_TRUE(CapsuleOverlapsBox(capsule({-5, 0, 0}, {5, 0, 0}, 0.1f), {0, 0, 0}, 1));
    EXPECT_FALSE(CapsuleOverlapsBox(capsule({-5, 3, 0}, {5, 3, 0}, 0.1f), {0, 0, 0}, 1));
    EXPECT_TRUE(CapsuleOverlapsBox(capsule({-5, 3, 0}, {5, 3, 0}, 2.5f), {0, 0, 0}, 1));
    // A diagonal passing the corner: only a cross axis rejects it.
    EXPECT_FALSE(CapsuleOverlapsBox(capsule({-3, 0, 0}, {0, 3, 0}, 0.1f), {0, 0, 0}, 0.5f));
}


TEST(LeafContacts, StaticTrianglePairs)
{
    // B in the plane z = 0, normal +z; A's edge from (0.2, 0.2, 1) to (0.2, 0.2, -1) pierces it.
    TestFace b({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    TestFace a({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, {-3, -3, 0.5f});
    ContactRecord r;
    StaticTriangleContact(&a.face, &b.face, &r);
    ASSERT_EQ(1u, r.contacts.size());
    EXPECT_NEAR(0, Length(r.contacts[0].point - gvector(0.2f, 0.2f, 0)), 1e-5f);
    EXPECT_NEAR(0, Length(r.contacts[0].normal - gvector(0, 0, -1)), 1e-6f);

    // B passes through A like a blade: two of B's edges pierce A, none of A's pierces B.
    TestFace a2({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0});
    TestFace blade({0, 0, -1}, {1, 0, 1}, {0, 1, 1});
    ContactRecord r2;
    StaticTriangleContact(&a2.face, &blade.face, &r2);
    ASSERT_EQ(1u, r2.contacts.size());
    EXPECT_NEAR(0, Length(r2.contacts[0].normal - gvector(0, 0, 1)), 1e-6f);

    // An edge lying in the other plane gives nothing.
    TestFace flat({0.2f, 0.2f, 0}, {0.5f, 0.2f, 0}, {0.2f, 0.2f, 2});
    TestFace below({-1, -1, -1}, {3, -1, -1}, {-1, 3, -1});
    ContactRecord r3;
    StaticTriangleContact(&flat.face, &below.face, &r3);
    EXPECT_TRUE(r3.contacts.empty());

    // A segment face (V0 = V2) is only its edge: never a plane.
    float seg[2][3] = {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}};
    OBBFace line{{seg[0], seg[1], seg[0]}, {0, 1, 0}};
    ContactRecord r4;
    StaticTriangleContact(&b.face, &line, &r4);
    ASSERT_EQ(1u, r4.contacts.size());
    EXPECT_NEAR(0, Length(r4.contacts[0].point - gvector(0.5f, 0.5f, 0)), 1e-5f);
    EXPECT_NEAR(0, Length(r4.contacts[0].normal - gvector(0, 0, 1)), 1e-6f);

    // World placement: B's half moved and turned a quarter about x.
    ContactRecord r5;
    const float qx[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};  // y → z
    std::copy(qx, qx + 9, r5.b.rotation);
    TestFace a5({0.2f, 6, 0.2f}, {0.2f, 4, 0.2f}, {-3, 5, -3});
    r5.b.position = gvector(0, 5, 0);
    StaticTriangleContact(&a5.face, &b.face, &r5);
    ASSERT_EQ(1u, r5.contacts.size());
    EXPECT_NEAR(0, Length(r5.contacts[0].point - gvector(0.2f, 5, 0.2f)), 1e-5f);
    EXPECT_NEAR(0, Length(r5.contacts[0].normal - gvector(0, 1, 0)), 1e-6f);  // B's world normal is -y
}

TEST(LeafContacts, SphereTriangle)
{
    TestFace t({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    ContactRecord r;
    EXPECT_FALSE(SphereTriangleContact(&t.face, Sphere{{0.5f, 0.5f, 1}, 1}, &r));
    EXPECT_TRUE(SphereTriangleContact(&t.face, Sphere{{0.5f, 0.5f, 0.9f}, 1}, &r));
    ASSERT_EQ(1u, r.contacts.size());
    EXPECT_NEAR(0, Length(r.contacts[0].point - gvector(0.5f, 0.5f, 0)), 1e-6f);
    EXPECT_NEAR(0, Length(r.contacts[0].normal - gvector(0, 0, -1)), 1e-6f);
}
