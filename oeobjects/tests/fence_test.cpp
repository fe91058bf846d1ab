/*
 * Checks the beam fence, a textured line whose two ends are worked out again as the objects it
 * hangs on move. The start is the fence's own position or, with a source, the point of the
 * source's surface nearest the far end; the far end is the raw end offset or, with an anchor, that
 * offset carried by the anchor's position and rotation. Fences are cloned from one prototype,
 * placed, put into the world and stepped with Tick. The state tests skip the world for the fences
 * and pass one fence's state to another through a buffer.
 */
#include "oeobjects/fence.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "tests/support/capturelog.h"
#include "zr/collide/tests/obbtestutil.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxlines.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

// For points that went through a rotation or a closest-point search; values that are merely copied
// are compared exactly.
void ExpectNear(const gvector& a, const gvector& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class BeamFenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is registered before the prototype is built. The prototype stays outside the
        // held list and gets no id; its unique_ptr deletes it.
        SetObjectEngine(&engine);
        params.SetParameter("BeamTexture", "beam");
        prototype = std::make_unique<BeamFence>(&params);
    }
    void TearDown() override
    {
        // Removing an object drops the world's hold on it, and the test's own reference keeps it
        // alive until the second loop.
        for (Object* o : held) {
            if (o->IsValid()) engine.RemoveObject(o->GetID(), false);
        }
        for (Object* o : held) o->Release();
        SetObjectEngine(nullptr);
    }
    // Takes the test's reference, which TearDown gives back, and assigns a fresh id and a
    // position. Entering the world is left to the test, so that it can set anchors and offsets
    // first.
    template <typename T>
    T* Keep(T* o, const gvector& where)
    {
        o->AddRef();
        held.push_back(o);
        uint32_t id = 0;
        engine.AssignObjectID(id);
        o->SetID(id);
        o->position = where;
        return o;
    }
    BeamFence* Fence(const gvector& where, const gvector& offset)
    {
        auto* f = Keep(static_cast<BeamFence*>(prototype->Clone()), where);
        f->endOffset = offset;
        return f;
    }
    // A plain still object (no definition).
    FixedObject* Body(const gvector& where) { return Keep(new FixedObject(nullptr), where); }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            // The clock moves by one step before each update, since an update without elapsed time
            // would have no step to run.
            engine.SetTime(engine.GetTime() + engine.GetStepMs());
            engine.Update();
        }
    }
    // Writes one fence's state and reads it into another.
    static void Transfer(BeamFence* from, BeamFence* to)
    {
        EventBuf buf(64);
        // Writing has to be closed before the same buffer is read from its start.
        buf.BeginWrite();
        from->WriteState(buf);
        buf.EndWrite();
        buf.BeginRead();
        to->ReadState(buf);
    }

    // Declared first and so destroyed last, after the prototype and the parameters.
    ObjectEngine engine;
    ParameterTable params;
    std::unique_ptr<BeamFence> prototype;
    std::vector<Object*> held;
};

TEST_F(BeamFenceTest, EnteringTheWorldMakesAWhiteBlendedHalfUnitLine)
{
    ZRSupervisor sup(nullptr, nullptr);
    BeamFence* f = Fence(gvector(1, 2, 3), gvector(0, 0, 40));
    EXPECT_EQ(f->shape.kind, kShapeNone);
    EXPECT_EQ(f->mass, 0.0f);
    EXPECT_EQ(f->invMass, 0.0f);
    f->AddToWorld(false);
    ZRMaterial* m = f->GetMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags, 7u);
    EXPECT_EQ(m->diffuse.r, 1.0f);
    EXPECT_EQ(m->diffuse.g, 1.0f);
    EXPECT_EQ(m->diffuse.b, 1.0f);
    EXPECT_EQ(m->diffuse.a, 1.0f);
    ZRTexturedLine* line = f->GetLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_width, 0.5f);
    EXPECT_NE(line->m_post, -1);
    ASSERT_EQ(line->GetPointCount(), 2);
    // Unanchored: from the position to the raw end offset.
    EXPECT_EQ(line->GetPoint(0), gvector(1, 2, 3));
    // The offset is used as a point of the world and not added to the position: the end is (0, 0,
    // 40), not (1, 2, 43).
    EXPECT_EQ(line->GetPoint(1), gvector(0, 0, 40));
    engine.RemoveObject(f->GetID(), false);
    // Leaving the world gives up the line and material at once, although the test still holds the
    // fence.
    EXPECT_EQ(f->GetLine(), nullptr);
    EXPECT_EQ(f->GetMaterial(), nullptr);
}

TEST_F(BeamFenceTest, TheFarEndStaysOnTheSamePointOfARotatingAnchor)
{
    FixedObject* station = Body(gvector(10, 0, 0));
    // A spin about z carries the end from (15, 0, 0) around a circle of radius 5.
    station->angvelocity = gvector(0, 0, 1);
    station->AddToWorld(false);
    BeamFence* f = Fence(gvector(0, 0, 0), gvector(5, 0, 0));
    f->SetAnchor(station);
    f->AddToWorld(false);
    ExpectNear(f->GetLine()->GetPoint(1), gvector(15, 0, 0));
    for (int i = 0; i < 30; ++i) {
        Tick();
        // Worked out from the station after the tick, so the fence has to use the station's state
        // of that same tick, not the one before.
        const gvector expected = station->position + RowTimesMatrix(gvector(5, 0, 0), station->GetRotationMatrix());
        ExpectNear(f->worldEnd, expected);
        ExpectNear(f->GetLine()->GetPoint(1), expected);
        EXPECT_EQ(f->GetLine()->GetPoint(0), f->position);
    }
    // The station turned, and the end went round with it.
    EXPECT_GT(std::fabs(f->worldEnd.y), 0.5f);
    // Together with the check on y this rules out a station that never turned and an end that
    // drifted off its circle.
    EXPECT_NEAR(Length(f->worldEnd - station->position), 5.0f, 1e-3f);
    // Anchored fences keep ticking although they do not move.
    EXPECT_FALSE(f->IsEvaluated());
}

TEST_F(BeamFenceTest, AMissingAnchorIsLookedForEveryTick)
{
    BeamFence* f = Fence(gvector(1, 0, 0), gvector(0, 3, 0));
    // An id is reserved for an object that does not exist yet, and the fence's fields are set
    // directly, because SetAnchor would need the object.
    uint32_t laterId = 0;
    engine.AssignObjectID(laterId);
    f->anchored = 1;
    f->anchorId = laterId;
    f->AddToWorld(false);
    Tick(3);
    EXPECT_EQ(f->GetAnchor(), nullptr);
    EXPECT_EQ(f->GetLine()->GetPoint(0), gvector(1, 0, 0));
    EXPECT_EQ(f->GetLine()->GetPoint(1), gvector(0, 3, 0));
    EXPECT_FALSE(f->IsEvaluated());  // not the fixed object's tick

    FixedObject* anchor = Keep(new FixedObject(nullptr), gvector(0, 0, 20));
    // Replaces the id Keep assigned with the awaited one, before the object enters the world and
    // can be found by it. The end then becomes (0, 0, 20) + (0, 3, 0).
    anchor->SetID(laterId);
    anchor->AddToWorld(false);
    Tick();
    EXPECT_EQ(f->GetAnchor(), anchor);
    ExpectNear(f->GetLine()->GetPoint(1), gvector(0, 3, 20));
    // An anchor that leaves the world is let go.
    engine.RemoveObject(anchor->GetID(), false);
    Tick();
    EXPECT_EQ(f->GetAnchor(), nullptr);
    // Only the test's reference is left: the world and the fence have both let go.
    EXPECT_EQ(anchor->GetRefCount(), 1);
}

TEST_F(BeamFenceTest, WithASourceTheBeamStartsOnItsSurfaceNearestTheFarEnd)
{
    // The box reaches 2 along y, so the point nearest to (0, 10, 0) is (0, 2, 0). The fence's own
    // position (50, 50, 50) must not show up anywhere.
    auto box = MakeBoxTree(1, 2, 3);
    FixedObject* source = Body(gvector(0, 0, 0));
    source->shape.kind = kShapeOBBTree;
    source->shape.tree = &box->tree;
    source->AddToWorld(false);
    FixedObject* anchor = Body(gvector(0, 10, 0));
    anchor->AddToWorld(false);
    BeamFence* f = Fence(gvector(50, 50, 50), gvector(0, 0, 0));
    f->SetAnchor(anchor);
    f->SetSource(source);
    f->AddToWorld(false);
    Tick();
    ExpectNear(f->GetLine()->GetPoint(0), gvector(0, 2, 0));
    ExpectNear(f->GetLine()->GetPoint(1), gvector(0, 10, 0));
    // Without a tree the source's position is the start.
    source->shape.kind = kShapeSphere;
    // The tree pointer is still set; the shape's kind alone decides.
    Tick();
    ExpectNear(f->GetLine()->GetPoint(0), gvector(0, 0, 0));
    engine.RemoveObject(source->GetID(), false);
    // The box ends with this test, but the source lives on until TearDown and must not keep a
    // pointer into it.
    source->shape.tree = nullptr;
}

TEST_F(BeamFenceTest, StatesCarryTheEndsAndTheHeldObjects)
{
    FixedObject* anchor = Body(gvector(0, 10, 0));
    FixedObject* source = Body(gvector(0, 0, 7));
    anchor->AddToWorld(false);
    source->AddToWorld(false);
    BeamFence* from = Fence(gvector(1, 2, 3), gvector(4, 5, 6));
    BeamFence* to = Fence(gvector(), gvector());
    from->SetAnchor(anchor);
    from->SetSource(source);
    Transfer(from, to);
    EXPECT_EQ(to->position, gvector(1, 2, 3));
    EXPECT_EQ(to->endOffset, gvector(4, 5, 6));
    EXPECT_EQ(to->time, from->time);
    EXPECT_EQ(to->anchored, 1);
    EXPECT_EQ(to->anchorId, anchor->GetID());
    EXPECT_EQ(to->GetAnchor(), anchor);
    EXPECT_EQ(to->GetSource(), source);

    // No anchor: both are let go.
    from->SetAnchor(nullptr);
    Transfer(from, to);
    EXPECT_EQ(to->anchored, 0);
    EXPECT_EQ(to->GetAnchor(), nullptr);
    EXPECT_EQ(to->GetSource(), nullptr);
    EXPECT_EQ(anchor->GetRefCount(), 2);  // the world's and the test's
    // The sender still holds its source, yet the receiver dropped its own: a state without an
    // anchor leaves the reader without a source as well.
    EXPECT_EQ(source->GetRefCount(), 3);  // and the sender's
}

TEST_F(BeamFenceTest, StatesWithNumbersThatAreNotFiniteAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One pair has a bad position and the other a bad offset, each beside a finite partner.
    for (const auto& [where, offset] : {std::pair{gvector(nan, 0, 0), gvector()}, std::pair{gvector(), gvector(0, inf, 0)}}) {
        BeamFence* from = Fence(where, offset);
        BeamFence* to = Fence(gvector(1, 1, 1), gvector(2, 2, 2));
        const std::string log = LogOf([&] { Transfer(from, to); });
        EXPECT_NE(log.find("weird: "), std::string::npos) << log;
        EXPECT_TRUE(to->StateRejected());
        // Neither field changes, not even the one that arrived finite, so a state is taken whole
        // or not at all.
        EXPECT_EQ(to->position, gvector(1, 1, 1));
        EXPECT_EQ(to->endOffset, gvector(2, 2, 2));
    }
}

}  // namespace
