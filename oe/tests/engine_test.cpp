/*
 * Drives a real object engine through its world bookkeeping and checks what comes out: which
 * objects are found, which are stepped and in what order, and what reaches the log, the tracker
 * and the peer. The tests build objects with chosen identifiers, file them with the engine, then
 * run ticks that each update the world and afterwards move its clock by one step. Objects of node
 * 1 are local in the fixture, those of other nodes remote. Reference counts are checked along the
 * way, since the test and the engine hold separate references. The tests that provoke removal
 * complaints reset the complaint limiter first, because its state is shared between tests.
 */
#include "oe/objectengine.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oe/tests/fakes.h"
#include "oe/tests/testutil.h"
#include "oe/whxmobject.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"

namespace {

// Records every step and runs an optional action during it.
struct StepObject : Object {
    std::vector<uint32_t>* order = nullptr;
    std::function<void()> onStep;
    void UpdateLocal() override { Step(); }
    void UpdateRemote() override { Step(); }
    // Local and remote updates both end here, so one list shows the order across the two sets. The
    // identifier is recorded before the action runs, so an action that changes the world cannot
    // alter its own entry.
    void Step()
    {
        if (order) order->push_back(GetID());
        if (onStep) onStep();
    }
};

// The returned object carries one reference owned by the test, which must end with Release. Counts
// start at 0, so an object held by the test and the engine shows 2, and 1 once the engine has let
// go.
StepObject* Make(uint16_t node, uint16_t id, std::vector<uint32_t>* order = nullptr)
{
    StepObject* o = new StepObject;
    _object s;
    s.SetID(MakeID(node, id));
    o->SetState(&s);
    o->order = order;
    o->AddRef();
    return o;
}

// Fixes the engine as node 1, so MakeID(1, n) names a local object and other nodes give remote
// ones.
struct Engine : EngineFixture {
    RecordingTracker tracker;
    Engine()
    {
        engine.SetNodeID(1);
        engine.SetTracker(&tracker);
    }
    // The tracker is a member of this struct and dies before the inherited engine, so it is
    // detached first; otherwise the engine would keep a dangling pointer during its own teardown.
    ~Engine() override { engine.SetTracker(nullptr); }
    // One tick as the frame runs it.
    void Tick()
    {
        // The time moves only after the update. An object whose time equals the engine's is passed
        // over in that update and is first stepped one tick later, which is why several tests run
        // one tick before the one they check.
        engine.Update();
        engine.SetTime(engine.GetTime() + engine.GetStepMs());
    }
};

}  // namespace

TEST(ObjectHashTable, BucketsAndOrder)
{
    // The three values fit node xor object with the high bits dropped: 1 ^ 5 = 4, 5 ^ 5 = 0, and
    // 0x0100 ^ 0x0001 = 0x0101 gives 1.
    EXPECT_EQ(ObjectHashTable::BucketOf(MakeID(1, 5)), 4);
    EXPECT_EQ(ObjectHashTable::BucketOf(MakeID(5, 5)), 0);
    EXPECT_EQ(ObjectHashTable::BucketOf(MakeID(0x0100, 0x0001)), 1);

    ResetComplaints();
    CaptureLog log;
    ObjectHashTable t;
    Object a, b, c;
    a.SetID(MakeID(1, 5));
    b.SetID(MakeID(5, 1));  // same bucket as a
    c.SetID(MakeID(2, 9));
    t.Insert(&a);
    t.Insert(&b);
    t.Insert(&c);
    EXPECT_EQ(t.Find(MakeID(5, 1)), &b);
    EXPECT_EQ(t.Find(MakeID(1, 4)), nullptr);
    // Removing one of two objects that share a bucket must leave the other reachable, which the
    // next line checks.
    EXPECT_EQ(t.Remove(MakeID(1, 5)), &a);
    EXPECT_EQ(t.Find(MakeID(5, 1)), &b);
    EXPECT_EQ(t.Remove(MakeID(1, 5)), nullptr);
    EXPECT_TRUE(log.Has("unable to remove object 1/5\n"));
    ASSERT_EQ(t.Size(), 2u);
    EXPECT_EQ(t.Objects().front(), &b);
    EXPECT_EQ(t.Objects().back(), &c);
}

namespace {
uint64_t s_complaintNow = 0;
// A clock that stands still until the test moves it, so all the failures of one loop fall into the
// same second.
uint64_t ComplaintNow() { return s_complaintNow; }
}  // namespace

// A server naming objects that are not there fills no log: a few lines a second, then the count.
TEST(ObjectHashTable, BadRemovesAreHeldToTheComplaintsLimit)
{
    ResetComplaints();
    s_complaintNow = 70000;
    SetComplaintClock(ComplaintNow);
    CaptureLog log;
    ObjectHashTable t;
    // Splits the captured log anew on each call. Only text ended by a newline counts as a line.
    const auto lines = [&] {
        std::vector<std::string> out;
        for (size_t at = 0, end; (end = log.text.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(log.text.substr(at, end - at));
        return out;
    };
    // All 230 removals happen at time 70000. The first kComplaintsPerSecond of them are written,
    // the rest only counted.
    for (int i = 0; i < 230; i++) EXPECT_EQ(t.Remove(MakeID(1, uint16_t(i))), nullptr);
    ASSERT_EQ(lines().size(), size_t(kComplaintsPerSecond)) << log.text;
    EXPECT_EQ(lines()[0], "unable to remove object 1/0");
    // One second later the allowance is fresh, and the next complaint carries the number held
    // back, 230 less those written.
    s_complaintNow += 1000;
    t.Remove(MakeID(3, 4));
    EXPECT_EQ(lines().back(),
              "unable to remove object 3/4 (and " + std::to_string(230 - kComplaintsPerSecond) + " more like it before)");
    // The clock and the counts outlive this test, so both are put back; a frozen clock would
    // silence complaints in later tests.
    SetComplaintClock(nullptr);
    ResetComplaints();
}

TEST_F(Engine, DefaultsAndStep)
{
    // A fresh engine is used because the fixture has already given its own a node number.
    ObjectEngine e;
    EXPECT_EQ(e.GetStepMs(), 32);
    EXPECT_FLOAT_EQ(e.GetStep(), 0.032f);
    EXPECT_EQ(e.GetNodeID(), 0);
    e.SetStep(64);
    EXPECT_FLOAT_EQ(e.GetStep(), 0.064f);
}

TEST_F(Engine, AllocateObjectIDs)
{
    uint32_t id = 0;
    ASSERT_TRUE(engine.AllocateObjectID(id, 1));
    EXPECT_EQ(id, MakeID(1, 1));
    // Taken identifiers are skipped.
    StepObject* two = Make(1, 2);
    engine.AddObject(two, false);
    // An allocation reserves nothing: only 2 is skipped, because an object with that identifier is
    // in the world. Identifier 1 was handed out but never filed, so it comes round again after the
    // wrap.
    ASSERT_TRUE(engine.AllocateObjectID(id, 1));
    EXPECT_EQ(IDObject(id), 3);
    // After the counter wraps, 0 is never handed out.
    for (int i = 0; i < 65531; ++i) engine.AllocateObjectID(id, 1);
    EXPECT_EQ(IDObject(id), 65534);
    engine.AllocateObjectID(id, 1);
    EXPECT_EQ(IDObject(id), 65535);
    engine.AllocateObjectID(id, 1);
    EXPECT_EQ(IDObject(id), 1);
    engine.AllocateObjectID(id, 1);
    EXPECT_EQ(IDObject(id), 3);  // 2 is taken

    // Another node: probing starts at the current id + 0x7fff + 1.
    id = MakeID(4, 10);
    id = MakeID(4, 10);
    // For a node other than the engine's own, the incoming identifier matters: 10 + 0x7fff + 1 =
    // 0x800a.
    engine.AllocateObjectID(id, 4);
    EXPECT_EQ(id, MakeID(4, 0x800a));
    id = MakeID(4, 0x8000);  // 0x8000 + 0x7fff + 1 wraps to 0, which is skipped
    engine.AllocateObjectID(id, 4);
    EXPECT_EQ(id, MakeID(4, 1));
    two->Release();
}

TEST_F(Engine, AllocationFailsAfterOneFullCycle)
{
    CaptureLog log;
    std::vector<Object*> all;
    // Fills all 65535 usable identifiers of node 9, 0 being excluded. The test takes no
    // references, so the engine holds the only ones and removing the node's objects frees them.
    for (uint32_t i = 1; i <= 0xffff; ++i) {
        Object* o = new Object;
        o->SetID(MakeID(9, static_cast<uint16_t>(i)));
        o->collidable = false;
        engine.AddObject(o, false);
    }
    uint32_t id = MakeID(9, 7);
    // With nothing free the search must stop after one round and return false instead of looping
    // for ever.
    EXPECT_FALSE(engine.AllocateObjectID(id, 9));
    engine.RemoveNodeObjects(9);
    EXPECT_TRUE(engine.RemoteObjects().Empty());
}

TEST_F(Engine, AddFindRemoveAndReplace)
{
    ResetComplaints();
    CaptureLog log;
    StepObject* local = Make(1, 7);
    StepObject* remote = Make(2, 7);
    EXPECT_TRUE(engine.AddObject(local, false));
    EXPECT_TRUE(engine.AddObject(remote, false));
    EXPECT_EQ(local->IsValid(), 1);
    EXPECT_EQ(engine.GetObjectByID(MakeID(1, 7)), local);
    EXPECT_EQ(engine.GetObjectByID(MakeID(2, 7)), remote);
    EXPECT_EQ(engine.LocalObjects().Size(), 1u);
    EXPECT_EQ(engine.RemoteObjects().Size(), 1u);
    EXPECT_EQ(local->GetRefCount(), 2);

    // The same identifier replaces the old object, which leaves the world.
    StepObject* again = Make(1, 7);
    engine.AddObject(again, false);
    EXPECT_EQ(local->IsValid(), 0);
    EXPECT_EQ(local->GetRefCount(), 1);
    EXPECT_EQ(engine.GetObjectByID(MakeID(1, 7)), again);
    // The tracker's entries show the object number without the node, so both first additions read
    // +7. On replacement the old object leaves before the new one enters.
    EXPECT_EQ(tracker.events, (std::vector<std::string>{"+7", "+7", "-7", "+7"}));

    EXPECT_TRUE(engine.RemoveObject(MakeID(2, 7), true));
    EXPECT_EQ(remote->IsValid(), 0);
    EXPECT_FALSE(engine.RemoveObject(MakeID(2, 7), true));
    // Both tables were searched and logged.
    EXPECT_TRUE(log.Has("unable to remove object 2/7\n"));
    local->Release();
    remote->Release();
    again->Release();
}

TEST_F(Engine, PeerHearsOfNetworkedLocalObjects)
{
    RecordingPeer peer;
    engine.SetPeer(&peer);
    WHXMObject* o = new WHXMObject;
    _object s;
    s.SetID(MakeID(1, 3));
    s.type = 17;
    o->SetState(&s);
    o->AddRef();
    o->AddToWorld(true);
    ASSERT_EQ(peer.calls, std::vector<std::string>{"add 1:3"});
    EXPECT_EQ(peer.lastType, 17);
    EXPECT_FALSE(peer.lastBytes.empty());
    o->RemoveFromWorld();
    EXPECT_EQ(peer.calls.back(), "remove 1:3");
    // Not connected: nothing is sent.
    peer.connected = false;
    o->AddToWorld(true);
    o->RemoveFromWorld();
    EXPECT_EQ(peer.calls.size(), 2u);
    o->Release();
    // The peer lives on this test's stack while the engine belongs to the fixture, so the pointer
    // is cleared before the peer goes away.
    engine.SetPeer(nullptr);
}

TEST_F(Engine, SteppingOrderIsObjectIdThenNodeId)
{
    std::vector<uint32_t> order;
    // The objects are filed in an order that differs from the expected one, so stepping by
    // insertion order would fail.
    std::vector<StepObject*> objs = {Make(1, 9, &order), Make(1, 2, &order), Make(2, 2, &order),
                                     Make(3, 1, &order), Make(1, 1, &order)};
    for (StepObject* o : objs) engine.AddObject(o, false);
    Tick();  // added between ticks: their time equals the engine time, so not stepped yet
    EXPECT_TRUE(order.empty());
    Tick();
    // Remote objects step first, then local ones, each set in (object id, node id) order.
    EXPECT_EQ(order, (std::vector<uint32_t>{MakeID(3, 1), MakeID(2, 2), MakeID(1, 1), MakeID(1, 2), MakeID(1, 9)}));
    for (StepObject* o : objs) o->Release();
}

TEST_F(Engine, ChangesDuringUpdateTakeEffectAfterItInRequestOrder)
{
    std::vector<uint32_t> order;
    StepObject* a = Make(1, 1, &order);
    StepObject* b = Make(1, 2, &order);
    StepObject* c = Make(1, 3, &order);
    StepObject* d = Make(1, 4, &order);
    StepObject* e = Make(1, 5, &order);
    engine.AddObject(a, false);
    engine.AddObject(b, false);
    engine.AddObject(c, false);
    // Brings the engine's time past the objects' times, so the next tick steps them. The action is
    // set only afterwards and runs once.
    Tick();
    // While an update runs, additions and removals are queued, so the sets being walked do not
    // change. Object 2 is removed before its turn and is still stepped.
    a->onStep = [&] {
        engine.AddObject(e, false);
        engine.RemoveObject(c->GetID(), true);
        engine.AddObject(d, false);
        engine.RemoveObject(b->GetID(), true);
        engine.RemoveObject(c->GetID(), true);  // queued once
        EXPECT_EQ(engine.NumPendingRemovals(), 2u);
        EXPECT_EQ(engine.NumPendingAdditions(), 2u);
        EXPECT_EQ(e->IsValid(), 0);
    };
    tracker.events.clear();
    Tick();
    // Everyone was stepped (the removed ones still this tick), the new ones were not.
    EXPECT_EQ(order, (std::vector<uint32_t>{MakeID(1, 1), MakeID(1, 2), MakeID(1, 3)}));
    // The requests were +5, -3, +4, -2. Additions are carried out first, then removals, each group
    // in the order requested.
    EXPECT_EQ(tracker.events, (std::vector<std::string>{"+5", "+4", "-3", "-2"}));
    EXPECT_EQ(e->IsValid(), 1);
    EXPECT_EQ(b->IsValid(), 0);
    EXPECT_FALSE(engine.Deferring());
    for (StepObject* o : {a, b, c, d, e}) o->Release();
}

TEST_F(Engine, ReAddingDuringAPassKeepsTheLastRequest)
{
    StepObject* a = Make(1, 1);
    StepObject* a2 = Make(1, 1);
    StepObject* driver = Make(1, 2);
    engine.AddObject(driver, false);
    Tick();
    driver->onStep = [&] {
        engine.AddObject(a, false);
        engine.AddObject(a2, true);  // same identifier: replaces the queued entry
        EXPECT_EQ(engine.NumPendingAdditions(), 1u);
    };
    Tick();
    EXPECT_EQ(engine.GetObjectByID(MakeID(1, 1)), a2);
    // Only the test's reference is left on the first object: the queue gave up its own when the
    // entry was replaced.
    EXPECT_EQ(a->GetRefCount(), 1);
    for (StepObject* o : {a, a2, driver}) o->Release();
}

TEST_F(Engine, ObjectsAheadOfTheEngineWait)
{
    std::vector<uint32_t> order;
    StepObject* o = Make(2, 1, &order);
    engine.AddObject(o, false);
    o->time = engine.GetTime() + 100;
    Tick();
    Tick();
    Tick();
    EXPECT_TRUE(order.empty());  // 0, 32, 64: not after 100
    // These two updates run at 96 and 128. Only 128 is past 100, so exactly one step follows.
    Tick();
    Tick();
    EXPECT_EQ(order.size(), 1u);  // at 128
    o->Release();
}

TEST_F(Engine, RemoveFromUpdateSetStopsStepping)
{
    std::vector<uint32_t> order;
    StepObject* o = Make(1, 1, &order);
    engine.AddObject(o, false);
    engine.RemoveFromUpdateSet(o);
    Tick();
    // The second tick is the one that proves something, as a new object is not stepped in the
    // first anyway. Leaving the update set does not take the object out of the world.
    Tick();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(engine.GetObjectByID(o->GetID()), o);
    o->Release();
}

TEST_F(Engine, OrphansWaitForTheirParent)
{
    Object* child = new Object;
    child->AddRef();
    _object s;
    s.SetID(MakeID(2, 20));
    child->SetState(&s);
    child->parentNodeId = 2;
    child->parentObjectId = 10;
    child->attachOffset = gvector(0, 0, 5);
    // Waiting for a parent that is not there: refused.
    EXPECT_FALSE(engine.AddObject(child, false));
    EXPECT_EQ(child->IsValid(), 0);
    engine.AddOrphan(child, MakeID(2, 10));
    engine.AddOrphan(child, MakeID(2, 10));  // once per key
    EXPECT_EQ(engine.NumOrphans(), 1u);
    // One reference from the test and one from the orphan list; the repeated call added none.
    EXPECT_EQ(child->GetRefCount(), 2);

    StepObject* parent = Make(2, 10);
    parent->position = gvector(1, 1, 1);
    // Adding the awaited parent brings the child in by the same call. The child takes over the
    // networked flag passed for the parent, and its place is the parent's plus the offset: (1, 1,
    // 1) + (0, 0, 5) = (1, 1, 6).
    engine.AddObject(parent, true);
    EXPECT_EQ(engine.NumOrphans(), 0u);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->IsValid(), 1);
    EXPECT_TRUE(child->networked);
    EXPECT_EQ(child->position, gvector(1, 1, 6));
    // Removing the parent removes the child with it.
    engine.RemoveObject(parent->GetID(), true);
    EXPECT_EQ(child->IsValid(), 0);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->GetRefCount(), 1);
    EXPECT_EQ(parent->GetRefCount(), 1);

    // An orphan is also found by its own identifier.
    engine.AddOrphan(child, MakeID(2, 11));
    EXPECT_TRUE(engine.RemoveObject(child->GetID(), true));
    EXPECT_EQ(engine.NumOrphans(), 0u);
    parent->Release();
    child->Release();
}

TEST_F(Engine, RemoveNodeObjects)
{
    RecordingPeer peer;
    engine.SetPeer(&peer);
    std::vector<Object*> objs;
    for (uint16_t n : {1, 1, 2, 2, 3}) {
        WHXMObject* o = new WHXMObject;
        // Object number 0 is only a starting point for the search. For node 2 it leads to 0x8000;
        // the second object finds that taken and gets another number.
        uint32_t id = MakeID(n, 0);
        engine.AllocateObjectID(id, n);
        o->SetID(id);
        o->AddRef();
        o->AddToWorld(true);
        objs.push_back(o);
    }
    Object* orphan = new Object;
    orphan->SetID(MakeID(2, 99));
    // The orphan belongs to node 2 but waits for a parent of node 3. Removing node 2 drops it, so
    // its own node decides, not its parent's.
    engine.AddOrphan(orphan, MakeID(3, 3));
    peer.calls.clear();
    engine.RemoveNodeObjects(2);
    EXPECT_EQ(engine.RemoteObjects().Size(), 1u);
    EXPECT_EQ(engine.NumOrphans(), 0u);
    engine.RemoveNodeObjects(1);  // own node: without notice
    EXPECT_TRUE(engine.LocalObjects().Empty());
    EXPECT_TRUE(peer.calls.empty());
    for (Object* o : objs) o->Release();
    engine.SetPeer(nullptr);
}

TEST_F(Engine, ClearEmptiesEverythingQuietlyWhenClean)
{
    CaptureLog log;
    RecordingPeer peer;
    engine.SetPeer(&peer);
    StepObject* a = Make(1, 1);
    StepObject* b = Make(4, 1);
    engine.AddObject(a, false);
    engine.AddObject(b, false);
    Object* orphan = new Object;
    orphan->SetID(MakeID(4, 2));
    engine.AddOrphan(orphan, MakeID(4, 9));
    // Discards what the setup may have logged, so the check below covers Clear alone.
    log.text.clear();
    engine.Clear();
    EXPECT_TRUE(engine.LocalObjects().Empty());
    EXPECT_TRUE(engine.RemoteObjects().Empty());
    EXPECT_EQ(engine.NumOrphans(), 0u);
    EXPECT_EQ(engine.GetNodeID(), 0);
    EXPECT_EQ(a->IsValid(), 0);
    EXPECT_TRUE(log.text.empty()) << log.text;
    EXPECT_TRUE(peer.calls.empty());
    a->Release();
    b->Release();
    engine.SetPeer(nullptr);
}

// An object whose identifier was changed while in the world cannot be removed by it: Clear
// ends anyway and reports it to the log and to the peer (request 48).
TEST_F(Engine, ClearReportsLeftovers)
{
    CaptureLog log;
    RecordingPeer peer;
    engine.SetPeer(&peer);
    StepObject* a = Make(1, 9);
    a->type = 33;
    a->classType = 2;
    engine.AddObject(a, false);
    StepObject* b = Make(1, 4);
    engine.AddObject(b, false);
    // The engine filed the object under 9, but it now answers to 8, so a removal by its present
    // identifier does not find it.
    a->objectid = 8;  // broken invariant
    log.text.clear();
    engine.Clear();
    // A leftover reads node:object(type:class type), here 1:8(33:2). It is listed twice because it
    // remains in both the object table and the local update set.
    const std::string expect = "local_objects.size=1\n1:8(33:2)\nm_UpdateSet_local.size=1\n1:8(33:2)\n";
    EXPECT_TRUE(log.Has(expect)) << log.text;
    ASSERT_EQ(peer.calls, std::vector<std::string>{"request 48"});
    uint8_t* data = peer.lastBytes.data();
    EncodeBuffer buf;
    // The peer receives the same text as the log, in encoded form. The buffer reads straight from
    // the peer's bytes, which the vector owns, so it is detached again after decoding.
    buf.SetBuffer(data, static_cast<int>(peer.lastBytes.size()));
    buf.BeginRead();
    char text[256];
    buf.GetString(text, sizeof text, enctbl::ASCII);
    buf.SetBuffer(nullptr, 0);
    EXPECT_EQ(std::string(text), expect);
    EXPECT_EQ(b->IsValid(), 0);
    EXPECT_EQ(a->IsValid(), 1);
    // Set aside, it was filed again under its present identifier: the next Clear takes it.
    engine.SetNodeID(1);
    engine.Clear();
    EXPECT_EQ(a->IsValid(), 0);
    a->Release();
    b->Release();
    engine.SetPeer(nullptr);
}

TEST_F(Engine, AdvanceToFollowsTheGameClock)
{
    engine.SetStep(64);
    std::vector<uint32_t> order;
    StepObject* o = Make(1, 1, &order);
    engine.AddObject(o, false);
    // Engine at 0, clock at 200: ticks at 0, 64, 128, 192.
    EXPECT_EQ(engine.AdvanceTo(200), 4);
    EXPECT_EQ(engine.GetTime(), 256);
    // Four ticks but three steps: the tick at 0 passes over the object, whose time is also 0.
    EXPECT_EQ(order.size(), 3u);
    // The engine stands at 256, already past 200, so there is nothing to run.
    EXPECT_EQ(engine.AdvanceTo(200), 0);
    // Far off: the engine jumps to the clock with its five low bits cleared.
    EXPECT_EQ(engine.AdvanceTo(100037), 1);
    EXPECT_EQ(engine.GetTime(), 100032 + 64);
    o->Release();
}

TEST_F(Engine, PhaseTimesComeFromTheClockSeam)
{
    static uint64_t fake = 0;
    // Each reading is 10 later than the one before, so a phase shows 10 only if its start and end
    // are consecutive readings. The counter is static so that the lambda can use it without a
    // capture.
    engine.SetMicrosecondClock([]() -> uint64_t { return fake += 10; });
    engine.Update();
    EXPECT_EQ(g_oeRemoteStepUs, 10);
    EXPECT_EQ(g_oeLocalStepUs, 10);
    EXPECT_EQ(g_oeAdditionsUs, 10);
    EXPECT_EQ(g_oeRemovalsUs, 10);
    engine.SetMicrosecondClock(nullptr);
}
