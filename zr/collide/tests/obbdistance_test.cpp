// Point-to-mesh distances over hand-built box hierarchies against brute force over the faces.
#include <gtest/gtest.h>

#include <random>

#include "zr/collide/obbdistance.h"
#include "zr/collide/primitives.h"
#include "zr/collide/tests/obbtestutil.h"
#include "zr/math/quaternion.h"

// Point-to-triangle distances are first checked on cases worked out by hand, because the later
// tree test uses the same function as its yardstick. That test moves every face of a tree into the
// world, takes the smallest PointTriangleDistanceSq over them and expects OBBTreeClosestPoint to
// agree on distance, point and normal. The last test covers a null tree. All distances here are
// squared.
TEST(OBBDistance, PointTriangleRegions)
{
    const gvector a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case {
        gvector p;
        float d2;
        gvector closest;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 3}, 9, {0.5f, 0.5f, 0}},  // above the interior: the height
        {{-1, -1, 0}, 2, {0, 0, 0}},            // beyond a corner
        {{3, -1, 0}, 2, {2, 0, 0}},
        {{1, -2, 1}, 5, {1, 0, 0}},             // beyond an edge
        {{2, 2, 0}, 2, {1, 1, 0}},              // beyond the long edge
    };
    for (const Case& k : cases) {
        gvector q;
        EXPECT_NEAR(PointTriangleDistanceSq(k.p, a, b, c, &q), k.d2, 1e-5f);
        EXPECT_NEAR(Length(q - k.closest), 0, 1e-5f);
    }
    // A triangle without area: the distance to its edges.
    EXPECT_NEAR(PointTriangleDistanceSq({1, 1, 0}, a, b, {1, 0, 0}, nullptr), 1, 1e-6f);
}

TEST(OBBDistance, ClosestPointEqualsBruteForceOverTheFaces)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-1, 1);
    // A box and a random triangle soup.
    std::vector<float> soup;
    // Each of the 60 triangles owns its three vertices, so face i uses vertices 3i to 3i + 2 and
    // nothing is shared.
    std::vector<int> tris;
    for (int i = 0; i < 60; i++) {
        gvector centre(5 * u(rng), 5 * u(rng), 5 * u(rng));
        for (int k = 0; k < 3; k++) {
            soup.push_back(centre.x + u(rng));
            soup.push_back(centre.y + u(rng));
            soup.push_back(centre.z + u(rng));
            tris.push_back(3 * i + k);
        }
    }
    auto box = MakeBoxTree(1, 2, 3);
    // The second tree is the box again, rebuilt from its 8 corners (24 floats) with the triangle
    // list of MakeBoxTree. TestTree cannot be copied, so the elements are constructed in place.
    TestTree trees[] = {TestTree(soup, tris), TestTree(std::vector<float>(box->tree.vertices, box->tree.vertices + 24),
                                                       {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5})};
    for (TestTree& t : trees) {
        for (int trial = 0; trial < 200; trial++) {
            quaternion q(u(rng), u(rng), u(rng), u(rng));
            float n = std::sqrt(QuaternionDot(q, q));
            // Dividing by the length gives a unit quaternion, which the matrix needs to be a pure
            // rotation.
            q = quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
            float rot[9];
            QuaternionToMatrix3x3(rot, q);
            const gvector pos(3 * u(rng), 3 * u(rng), 3 * u(rng));
            // Each axis gets its own factor between 1 and 2, so the query has to cope with uneven
            // stretching.
            const gvector scale(1.5f + u(rng) / 2, 1.5f + u(rng) / 2, 1.5f + u(rng) / 2);
            const gvector p(12 * u(rng), 12 * u(rng), 12 * u(rng));
            float best = 1e30f;
            std::vector<std::pair<float, const OBBFace*>> dists;
            for (uint32_t f = 0; f < t.tree.numfaces; f++) {
                const OBBFace& face = t.tree.faces[f];
                gvector w[3];
                for (int k = 0; k < 3; k++) {
                    const float* v = face.corners[k];
                    const float x = v[0] * scale.x, y = v[1] * scale.y, z = v[2] * scale.z;
                    // Scale first, then rotate, then translate. The point multiplies the matrix as
                    // a row: the x axis (1, 0, 0) turns into (rot[0], rot[1], rot[2]).
                    w[k] = gvector(x * rot[0] + y * rot[3] + z * rot[6] + pos.x, x * rot[1] + y * rot[4] + z * rot[7] + pos.y,
                                   x * rot[2] + y * rot[5] + z * rot[8] + pos.z);
                }
                const float d = PointTriangleDistanceSq(p, w[0], w[1], w[2], nullptr);
                best = std::min(best, d);
                dists.push_back({d, &face});
            }
            gvector closest, normal;
            // The bound 1e30 exceeds any distance that can arise here, so the query must find a
            // real point.
            const float got = OBBTreeClosestPoint(&t.tree, pos, rot, scale, p, &closest, 1e30f, &normal);
            EXPECT_NEAR(got, best, 1e-3f * (1 + best)) << trial;
            EXPECT_NEAR(LengthSquared(closest - p), got, 1e-3f * (1 + got));
            // The stored normal of a nearest face (faces meeting at the closest point tie).
            bool normalOfANearestFace = false;
            // The comparison is exact and against the face's own normal, neither rotated nor
            // scaled: the query hands back the stored value.
            for (auto [d, f] : dists)
                normalOfANearestFace |= std::abs(d - got) <= 1e-3f * (1 + got) &&
                                        normal == gvector(f->normal[0], f->normal[1], f->normal[2]);
            EXPECT_TRUE(normalOfANearestFace) << trial;
            // A bound below the distance: the bound comes back, the outputs stay.
            gvector keep(7, 7, 7);
            // With a nearest squared distance of 8 the bound is 4, and exactly 4 must come back.
            EXPECT_EQ(OBBTreeClosestPoint(&t.tree, pos, rot, scale, p, &keep, best * 0.5f, nullptr), best * 0.5f);
            EXPECT_EQ(keep, gvector(7, 7, 7));
        }
    }
}

TEST(OBBDistance, WithoutATreeThePositionIsTheMesh)
{
    const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector closest, normal;
    // The point lies 4 above the position: 4 * 4 = 16, and the normal is the unit direction from
    // the position to the point.
    EXPECT_EQ(OBBTreeClosestPoint(nullptr, {1, 0, 0}, rot, {1, 1, 1}, {1, 0, 4}, &closest, 1e30f, &normal), 16);
    EXPECT_EQ(closest, gvector(1, 0, 0));
    EXPECT_EQ(normal, gvector(0, 0, 1));
    // At zero distance there is no direction, so the normal is zero.
    EXPECT_EQ(OBBTreeClosestPoint(nullptr, {1, 0, 0}, rot, {1, 1, 1}, {1, 0, 0}, nullptr, 1e30f, &normal), 0);
    EXPECT_EQ(normal, gvector(0, 0, 0));
}
