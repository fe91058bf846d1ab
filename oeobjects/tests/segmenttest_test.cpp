// The segment test: the nearest crossed mesh, the excluded object, misses, short and
// degenerate segments, the shapes that are tested, and the object's pose and scale.
#include "oeobjects/segmenttest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "oe/object.h"
#include "oe/objectengine.h"
#include "oe/tests/samplecube.h"
#include "zr/collide/obbqueries.h"

namespace {

class SegmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SampleCube(), nullptr);
        engine.SetNodeID(1);
        SetObjectEngine(&engine);
    }
    void TearDown() override
    {
        for (Object* o : held)
            if (o->IsValid()) o->RemoveFromWorld();
        engine.Update();
        for (Object* o : held) o->Release();
        engine.Clear();
        SetObjectEngine(nullptr);
    }

    // The 2 x 2 x 2 cube at the point, in the world (scaled and turned when asked).
    Object* Cube(const gvector& at, const gvector& scale = {1, 1, 1}, const quaternion& turn = {})
    {
        auto* o = new Object;
        o->AddRef();
        held.push_back(o);
        o->SetID(MakeID(1, static_cast<uint16_t>(held.size())));
        o->position = at;
        o->orientation = turn;
        o->scale = scale;
        o->shape.kind = kShapeOBBTree;
        o->shape.tree = SampleCube();
        o->shape.meshscale = scale;
        o->shape.radius = SampleCube()->radius * std::fmax(scale.x, std::fmax(scale.y, scale.z));
        o->shape.radius2 = o->shape.radius * o->shape.radius;
        o->InvalidateCaches();
        o->AddToWorld(false);
        EXPECT_TRUE(o->IsValid());
        return o;
    }

    ObjectEngine engine;
    std::vector<Object*> held;
};

TEST_F(SegmentTest, TheNearerOfTwoObjectsWhicheverWasAddedFirst)
{
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        Object* near = nullptr;
        Object* far = nullptr;
        if (nearFirst) {
            near = Cube({10, 0, 0});
            far = Cube({20, 0, 0});
        } else {
            far = Cube({20, 0, 0});
            near = Cube({10, 0, 0});
        }
        float d2 = -1;
        EXPECT_EQ(FindFirstObjectOnSegment(nullptr, {0, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, &d2, 0.01f), near);
        EXPECT_NEAR(d2, 81.0f, 1e-3f);  // the near face at x = 9
        // From the other side the far one comes first.
        EXPECT_EQ(FindFirstObjectOnSegment(nullptr, {50, 0.2f, 0.3f}, {0, 0.2f, 0.3f}, &d2, 0.01f), far);
        EXPECT_NEAR(d2, 841.0f, 1e-2f);  // x = 21
        // Without the out pointer the answer is the same.
        EXPECT_EQ(FindFirstObjectOnSegment(nullptr, {0, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, nullptr, 0.01f), near);
        near->RemoveFromWorld();
        far->RemoveFromWorld();
    }
}

TEST_F(SegmentTest, TheExcludedObjectIsNeverStruck)
{
    Object* near = Cube({10, 0, 0});
    Object* far = Cube({20, 0, 0});
    float d2 = -1;
    EXPECT_EQ(FindFirstObjectOnSegment(near, {0, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, &d2, 0.01f), far);
    EXPECT_NEAR(d2, 361.0f, 1e-2f);
    far->RemoveFromWorld();
    // The only object on the segment is the excluded one: nothing, the segment's length.
    EXPECT_EQ(FindFirstObjectOnSegment(near, {0, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, &d2, 0.01f), nullptr);
    EXPECT_FLOAT_EQ(d2, 2500.0f);
    // A segment that starts inside a mesh strikes it where it leaves.
    EXPECT_EQ(FindFirstObjectOnSegment(nullptr, {10, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, &d2, 0.01f), near);
    EXPECT_NEAR(d2, 1.0f, 1e-4f);
}

// Segments that strike nothing: the squared length comes back.
TEST_F(SegmentTest, MissesAnswerTheSegmentsSquaredLength)
{
    Cube({10, 0, 0});
    struct Case {
        const char* what;
        gvector start, end;
        float radius;
        float length2;
    };
    const Case cases[] = {
        // A candidate by its bounding sphere (radius sqrt 3) that passes beside the faces.
        {"beside the mesh", {0, 1.3f, 0}, {50, 1.3f, 0}, 0.1f, 2500.0f},
        // The radius only widens the search: a thick segment beside the mesh still misses.
        {"thick beside", {0, 1.3f, 0}, {50, 1.3f, 0}, 5.0f, 2500.0f},
        {"far away", {0, 100, 0}, {50, 100, 0}, 0.1f, 2500.0f},
        // Segment shorter than the distance to the object.
        {"short of it", {0, 0.2f, 0}, {5, 0.2f, 0}, 0.1f, 25.0f},
        {"ends just before the face", {0, 0.2f, 0}, {8.9f, 0.2f, 0}, 0.1f, 8.9f * 8.9f},
        // Degenerate: start and end the same point, even inside the mesh.
        {"degenerate inside", {10, 0.2f, 0.3f}, {10, 0.2f, 0.3f}, 0.1f, 0.0f},
        {"degenerate on a face", {9, 0.2f, 0.3f}, {9, 0.2f, 0.3f}, 0.1f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float d2 = -1;
        EXPECT_EQ(FindFirstObjectOnSegment(nullptr, c.start, c.end, &d2, c.radius), nullptr);
        EXPECT_NEAR(d2, c.length2, c.length2 * 1e-5f);
    }
}

// Only meshes are struck (shape kinds 1 and 2 with a tree); spheres, shapeless objects and a
// mesh kind without its tree are passed over.
TEST_F(SegmentTest, OnlyObjectsWithAMeshAreStruck)
{
    Object* sphere = Cube({10, 0, 0});
    sphere->shape.kind = kShapeSphere;
    Object* none = Cube({14, 0, 0});
    none->shape.kind = kShapeNone;
    Object* treeless = Cube({18, 0, 0});
    treeless->shape.tree = nullptr;
    Object* line = Cube({22, 0, 0});
    line->shape.kind = kShapeLine;
    Object* mesh = Cube({26, 0, 0});
    float d2 = -1;
    EXPECT_EQ(FindFirstObjectOnSegment(nullptr, {0, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, &d2, 0.01f), line);
    EXPECT_NEAR(d2, 441.0f, 1e-2f);
    EXPECT_EQ(FindFirstObjectOnSegment(line, {0, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, &d2, 0.01f), mesh);
    EXPECT_NEAR(d2, 625.0f, 1e-2f);
}

// The mesh is placed by the object's position, orientation and scale: a box of twice the
// size shows its face at 2 from its centre, and turned an eighth about z its edge at 2 sqrt 2
// (at 2 sqrt 2 - 0.2 where the segment passes 0.2 off the edge).
TEST_F(SegmentTest, TheMeshIsPlacedByTheObjectsPoseAndScale)
{
    const float a = 3.14159265f / 8;
    struct Case {
        const char* what;
        quaternion turn;
        float faceX;
    };
    const Case cases[] = {
        {"scaled", quaternion(), 8.0f},
        {"scaled and turned", quaternion(0, 0, std::sin(a), std::cos(a)), 10.0f - 2.0f * std::sqrt(2.0f) + 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* o = Cube({10, 0, 0}, {2, 2, 2}, c.turn);
        float d2 = -1;
        EXPECT_EQ(FindFirstObjectOnSegment(nullptr, {0, 0.2f, 0.3f}, {50, 0.2f, 0.3f}, &d2, 0.01f), o);
        EXPECT_NEAR(std::sqrt(d2), c.faceX, 1e-3f);
        o->RemoveFromWorld();
    }
}

// Without an engine nothing is struck.
TEST(SegmentTestWithoutEngine, NothingIsStruck)
{
    SetObjectEngine(nullptr);
    float d2 = -1;
    EXPECT_EQ(FindFirstObjectOnSegment(nullptr, {0, 0, 0}, {3, 4, 0}, &d2, 0.1f), nullptr);
    EXPECT_FLOAT_EQ(d2, 25.0f);
}

}  // namespace
