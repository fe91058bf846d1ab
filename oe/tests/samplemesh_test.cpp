// The narrow phase on the collision cube that the project's mesh writer makes for the sample
// data, read back through the file reader; exact triangle intersections of an independent
// geometry library as the reference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "oe/readobb.h"
#include "oe/tests/samplecube.h"
#include "zr/archive/media.h"
#include "zr/collide/obbqueries.h"
#include "zr/collide/tests/cgalref.h"
#include "zr/math/quaternion.h"

namespace {


void World(const OBBTree* t, const ContactBody& h, uint32_t face, gvector* w)
{
    for (int k = 0; k < 3; k++)
        w[k] = BodyPoint(h, t->faces[face].corners[k]);
}

bool MeshesMeet(const OBBTree* t, const ContactBody& a, const ContactBody& b)
{
    for (uint32_t i = 0; i < t->numfaces; i++)
        for (uint32_t j = 0; j < t->numfaces; j++) {
            gvector wa[3], wb[3];
            World(t, a, i, wa);
            World(t, b, j, wb);
            if (cgalref::TrianglesMeet(wa, wb))
                return true;
        }
    return false;
}

double DistanceToMesh(const OBBTree* t, const ContactBody& h, const gvector& p)
{
    double best = 1e30;
    for (uint32_t i = 0; i < t->numfaces; i++) {
        gvector w[3];
        World(t, h, i, w);
        best = std::min(best, cgalref::PointTriangle(p, w[0], w[1], w[2]));
    }
    return best;
}

void Turn(std::mt19937& rng, float* m, float maxAngle)
{
    std::uniform_real_distribution<float> u(-1, 1);
    gvector axis = Normalize(gvector(u(rng), u(rng), u(rng)));
    const float angle = maxAngle * u(rng) / 2;
    QuaternionToMatrix3x3(m, quaternion(axis.x * std::sin(angle), axis.y * std::sin(angle), axis.z * std::sin(angle),
                                        std::cos(angle)));
}

CollisionShape TreeShape(const OBBTree* t)
{
    CollisionShape s;
    s.kind = kShapeOBBTree;
    s.tree = const_cast<OBBTree*>(t);
    s.radius = t->radius;
    return s;
}

}  // namespace

TEST(SampleMesh, InterpenetratingCubesGetTimeZeroAndContactsOnBoth)
{
    const OBBTree* cube = SampleCube();
    ASSERT_NE(nullptr, cube);
    ASSERT_EQ(12u, cube->numfaces);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    int tested = 0;
    for (int trial = 0; trial < 60; trial++) {
        ContactRecord r;
        Turn(rng, r.b.rotation, 0.4f);
        const gvector offset = Normalize(gvector(u(rng), u(rng), u(rng))) * 1.9f;
        r.b.position = offset;
        r.a.displacement = gvector(u(rng), u(rng), u(rng)) * 0.1f;
        if (!MeshesMeet(cube, r.a, r.b))
            continue;
        tested++;
        CollideShapes(TreeShape(cube), TreeShape(cube), &r);
        EXPECT_EQ(0.0f, r.timeOfImpact) << trial;
        ASSERT_FALSE(r.contacts.empty()) << trial;
        gvector mean(0, 0, 0);
        for (const ContactEntry& c : r.contacts) {
            EXPECT_LT(DistanceToMesh(cube, r.a, c.point), 1e-8) << trial;
            EXPECT_LT(DistanceToMesh(cube, r.b, c.point), 1e-8) << trial;
            EXPECT_NEAR(1, Length(c.normal), 1e-5f);
            mean += c.normal;
        }
        // From A into B: a face's normal may lean sideways, their mean points toward B.
        mean = mean * (1.0f / float(r.contacts.size()));
        EXPECT_GT(DotProduct(mean, offset), 0) << trial;
    }
    EXPECT_GT(tested, 30);
}

TEST(SampleMesh, ADropWithinTheStepNeverReportsALaterTimeThanTheFirstTouch)
{
    // A tilted cube falls onto another along a straight path. The first touch by bisection on
    // exact triangle intersection; the narrow phase keeps the earliest time its axes give, so it
    // is never later than that touch, and a fall that stays clear leaves the record untouched.
    const OBBTree* cube = SampleCube();
    ASSERT_NE(nullptr, cube);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1, 1);
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 40; trial++) {
        ContactRecord r;
        Turn(rng, r.a.rotation, 1.0f);
        // Within the two cubes' sphere reach at the start (the pre-test), clear of each other.
        r.a.position = gvector(0.3f * u(rng), 3.2f, 0.3f * u(rng));
        r.a.displacement = gvector(0, -(0.5f + 2 * (u(rng) + 1)), 0);
        if (MeshesMeet(cube, r.a, r.b))
            continue;
        auto at = [&](float t) {
            ContactBody moved = r.a;
            moved.position = r.a.position + r.a.displacement * t;
            return MeshesMeet(cube, moved, r.b);
        };
        float lo = 0, hi = -1;
        for (int k = 1; k <= 64 && hi < 0; k++) {
            if (at(k / 64.0f))
                hi = k / 64.0f;
            else
                lo = k / 64.0f;
        }
        if (hi < 0) {
            // Axes may still keep a time for a near miss; a far miss is never tested.
            misses++;
            continue;
        }
        for (int k = 0; k < 20; k++) {
            const float mid = (lo + hi) / 2;
            (at(mid) ? hi : lo) = mid;
        }
        hits++;
        CollideShapes(TreeShape(cube), TreeShape(cube), &r);
        EXPECT_LE(r.timeOfImpact, hi + 1e-3f) << trial;
    }
    EXPECT_GT(hits, 20);
    // A fall that stops short of the other cube's sphere reach: nothing at all.
    ContactRecord clear;
    clear.a.position = gvector(0, 4, 0);
    clear.a.displacement = gvector(0, -0.5f, 0);
    CollideShapes(TreeShape(cube), TreeShape(cube), &clear);
    EXPECT_EQ(1.0f, clear.timeOfImpact);
    EXPECT_TRUE(clear.contacts.empty());
}

TEST(SampleMesh, ASegmentThroughTheCubeAndBeside)
{
    const OBBTree* cube = SampleCube();
    ASSERT_NE(nullptr, cube);
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int calls = 0;
    auto count = [](const gvector&, const gvector&, void* n) {
        ++*static_cast<int*>(n);
        return 0;
    };
    EXPECT_EQ(0.0f, OBBTreeIntersectSegment(cube, {0, 0, 0}, I, {1, 1, 1}, {0.3f, -5, 0.1f}, {0.3f, 5, 0.1f}, count, &calls));
    EXPECT_EQ(2, calls);
    calls = 0;
    EXPECT_EQ(1.0f, OBBTreeIntersectSegment(cube, {0, 0, 0}, I, {1, 1, 1}, {1.3f, -5, 0.1f}, {1.3f, 5, 0.1f}, count, &calls));
    EXPECT_EQ(0, calls);
}
