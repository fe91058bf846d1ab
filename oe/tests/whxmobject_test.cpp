/*
 * Exercises the networked motion of WHXMObject: states written to and read from a buffer,
 * extrapolation by age, blending on remote nodes, drift detection on the owner, refusal of bad
 * states, and cloning. Most cases run in a fixture whose engine is node 1, so an id made with node
 * 2 is stepped as a remote object and one made with node 1 as a local one. States are packed into
 * a small wire buffer and fed straight to ReadState, while ticks step the engine and then move its
 * clock. The blend rate is a global that a case may change, so the fixture sets it before and
 * after each test.
 */
#include "oe/whxmobject.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/tests/testutil.h"
#include "zr/encode/encodebuffer.h"

namespace {

// One step is 32 ms, so a tick moves the motion by 0.032 s; the distances expected below build on
// that number unless a test sets its own step.
struct Networked : EngineFixture {
    Networked()
    {
        engine.SetNodeID(1);
        engine.SetStep(32);
        g_update_k = -3.5f;
    }
    // The blend rate outlives the fixture. Without this reset, the test that switches smoothing
    // off would leave it off for tests that don't use the fixture.
    ~Networked() override { g_update_k = -3.5f; }

    // A remote object in the world.
    WHXMObject* Remote(uint16_t id = 1)
    {
        // The AddRef is the test's own reference. It keeps the pointer usable while the engine
        // also holds the object, and each test gives it back with Release at its end.
        WHXMObject* o = new WHXMObject;
        o->SetID(MakeID(2, id));
        o->AddRef();
        engine.AddObject(o, true);
        return o;
    }
    void Tick()
    {
        // Objects are stepped first and the clock moves afterwards, so a state stamped with
        // GetTime() between two ticks has age zero when it is read at once.
        engine.Update();
        engine.SetTime(engine.GetTime() + engine.GetStepMs());
    }
};

// A state as the network carries it.
struct Wire {
    // The buffer works directly on this array, so the array must live as long as the buffer is
    // read; the destructor detaches the two before either goes away.
    uint8_t bytes[256];
    EncodeBuffer buf;
    explicit Wire(const _object_position& s)
    {
        buf.SetBuffer(bytes, sizeof bytes);
        buf.BeginWrite();
        WHXMObject::WriteMotion(buf, s);
        buf.EndWrite();
        // Left in read mode, so a test can hand buf to ReadState directly. The contents are meant
        // to be read once.
        buf.BeginRead();
    }
    ~Wire() { buf.SetBuffer(nullptr, 0); }
};

// Orientation and angular velocity keep the defaults of _object_position; tests that need others
// set them on the result.
_object_position At(gvector p, gvector v, int32_t time)
{
    _object_position s;
    s.position = p;
    s.velocity = v;
    s.time = time;
    return s;
}

}  // namespace

// Compares with exact equality, not a tolerance. That works only because the state has age zero
// when read: any positive age would make ReadState extrapolate it and change position and
// orientation.
TEST_F(Networked, StateRoundTripThroughTheCodeTables)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
    for (int i = 0; i < 200; ++i) {
        WHXMObject sender;
        sender.position = gvector(u(rng), u(rng), u(rng));
        sender.velocity = gvector(u(rng), u(rng), u(rng)) * 0.1f;
        sender.angvelocity = gvector(u(rng), u(rng), u(rng)) * 0.001f;
        quaternion q(u(rng), u(rng), u(rng), u(rng));
        // The orientation is written as a unit quaternion, so the random one is scaled to length 1
        // first.
        float n = std::sqrt(QuaternionDot(q, q));
        sender.orientation = quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
        sender.time = engine.GetTime();

        uint8_t bytes[192];
        EncodeBuffer buf;
        buf.SetBuffer(bytes, sizeof bytes);
        buf.BeginWrite();
        sender.WriteState(buf);
        buf.EndWrite();
        // Writing makes the sent state the reference of the drift.
        EXPECT_EQ(sender.reference.position, sender.position);

        WHXMObject receiver;
        buf.BeginRead();
        receiver.ReadState(buf);
        buf.SetBuffer(nullptr, 0);
        ASSERT_FALSE(receiver.StateRejected());
        EXPECT_EQ(receiver.position, sender.position);
        EXPECT_EQ(receiver.velocity, sender.velocity);
        EXPECT_EQ(receiver.orientation, sender.orientation);
        EXPECT_EQ(receiver.angvelocity, sender.angvelocity);
        EXPECT_TRUE(receiver.hasState);
        EXPECT_FALSE(receiver.blending);  // the first state is shown at once
        EXPECT_TRUE(receiver.prevSaved);
    }
}

// The object's own time is 64 ms behind the engine's. The record must carry 5000 and not 4936, or
// a receiver would extrapolate the motion by 64 ms too much.
TEST_F(Networked, WrittenStatesCarryTheEngineTime)
{
    engine.SetTime(5000);
    WHXMObject o;
    o.time = 4936;  // stepped last tick; its motion already holds for now
    uint8_t bytes[192];
    EncodeBuffer buf;
    buf.SetBuffer(bytes, sizeof bytes);
    buf.BeginWrite();
    o.WriteState(buf);
    buf.EndWrite();
    buf.BeginRead();
    _object_position s;
    WHXMObject::ReadMotion(buf, s);
    buf.SetBuffer(nullptr, 0);
    EXPECT_EQ(s.time, 5000);
}

// The first state is 500 ms old, so 2 units per second carry it from 0 to 1.0. The second lies 500
// ms ahead, its age is -0.5 s, and it is taken as it stands instead of being moved backwards.
TEST_F(Networked, OldStatesAreExtrapolatedFutureOnesAreNot)
{
    engine.SetTime(10000);
    WHXMObject a;
    Wire old(At(gvector(0, 0, 0), gvector(2, 0, 0), 9500));
    a.ReadState(old.buf);
    EXPECT_NEAR(a.position.x, 1.0f, 1e-5f);
    EXPECT_EQ(a.time, 10000);
    WHXMObject b;
    Wire future(At(gvector(0, 0, 0), gvector(2, 0, 0), 10500));
    b.ReadState(future.buf);
    EXPECT_EQ(b.position.x, 0.0f);
}

// One second after a state arrives the blend factor is e^-3.5: 97% of the way to the target.
TEST_F(Networked, BlendReaches97PercentAfterOneSecond)
{
    engine.SetStep(40);  // 25 steps make one second
    WHXMObject* o = Remote();
    Wire first(At(gvector(0, 0, 0), gvector(), engine.GetTime()));
    o->ReadState(first.buf);
    // An object is not stepped in the tick it arrives. Spending that tick here makes all 25 later
    // ticks count toward the blend.
    Tick();
    Wire second(At(gvector(100, 0, 0), gvector(), engine.GetTime()));
    o->ReadState(second.buf);
    EXPECT_TRUE(o->blending);
    // A new state only changes the target; the shown position moves with the following steps.
    EXPECT_EQ(o->position.x, 0.0f);  // nothing jumps
    for (int i = 0; i < 25; ++i) Tick();
    double f = std::exp(-3.5);
    EXPECT_NEAR(f, 0.030, 0.001);
    // With both velocities zero only the weight moves the object: 100 · (1 - 0.0302) is about
    // 96.98.
    EXPECT_NEAR(o->position.x, 100.0 * (1.0 - f), 0.05);
    // The shown velocity is the blend's motion.
    EXPECT_GT(o->velocity.x, 0.0f);
    o->Release();
}

// 130 steps of 0.032 s pass the 4 s cutoff, after which the object is integrated plainly. The
// target moves on during the blend too, so no distance is lost: 10 + 4.16 = 14.16.
TEST_F(Networked, BlendEndsAfterFourSeconds)
{
    WHXMObject* o = Remote();
    Wire first(At(gvector(), gvector(), engine.GetTime()));
    o->ReadState(first.buf);
    Tick();
    Wire second(At(gvector(10, 0, 0), gvector(1, 0, 0), engine.GetTime()));
    o->ReadState(second.buf);
    for (int i = 0; i < 130; ++i) Tick();  // 4.16 s
    EXPECT_FALSE(o->blending);
    // On the target's line of motion: 10 + 1·t.
    EXPECT_NEAR(o->position.x, 10.0f + 0.032f * 130, 0.01f);
    o->Release();
}

// The first state would be applied at once with any blend rate, so a second one is needed to show
// that a rate of zero skips the blend.
TEST_F(Networked, NoSmoothingAppliesStatesDirectly)
{
    g_update_k = 0.0f;
    WHXMObject* o = Remote();
    Wire first(At(gvector(), gvector(), engine.GetTime()));
    o->ReadState(first.buf);
    Wire second(At(gvector(5, 0, 0), gvector(1, 0, 0), engine.GetTime()));
    o->ReadState(second.buf);
    EXPECT_FALSE(o->blending);
    EXPECT_EQ(o->position.x, 5.0f);
    // Two ticks give one step, since the arrival tick doesn't move the object: 5 + 1 · 0.032 =
    // 5.032.
    Tick();
    Tick();
    EXPECT_NEAR(o->position.x, 5.032f, 1e-4f);  // plain integration
    o->Release();
}

// A remote object follows a stream of late, jittered, noisy updates of a steady motion.
TEST_F(Networked, RemoteConvergesUnderJitteredUpdates)
{
    // Fixed seed, so the same series of delays and noise is drawn on every run with a given
    // library.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> period(80, 220);
    std::uniform_int_distribution<int> latency(20, 120);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const gvector v(3.0f, -1.0f, 0.5f);
    auto truth = [&](int32_t t) { return v * (static_cast<float>(t) / 1000.0f); };

    WHXMObject* o = Remote();
    int32_t nextSend = 0;
    double lateError = 0;
    int lateSamples = 0;
    for (int tick = 0; tick < 400; ++tick) {
        int32_t now = engine.GetTime();
        if (now >= nextSend) {
            // Stamped with the moment of sending, 20 to 120 ms ago, so ReadState has to make up
            // the latency by extrapolation. In the first tick this time is negative, which the
            // signed age handles.
            int32_t sent = now - latency(rng);
            gvector p = truth(sent) + gvector(noise(rng), noise(rng), noise(rng));
            Wire w(At(p, v, sent));
            o->ReadState(w.buf);
            // The next update comes 80 to 220 ms later, far less than the blend cutoff, so blends
            // keep being restarted before they end.
            nextSend = now + period(rng);
        }
        Tick();
        // Only the last 100 of the 400 ticks count, which leaves the start out of the mean error.
        if (tick >= 300) {
            lateError += Length(o->position - truth(o->time));
            ++lateSamples;
        }
    }
    EXPECT_LT(lateError / lateSamples, 0.1);
    o->Release();
}

// The override returns a fixed 0.05 per step, so the test covers the summing, the strict
// comparison and the reset in UpdateLocal without depending on real motion. Four ticks make three
// steps: 0.05, 0.10, then 0.15, which queues the update and clears both counters.
TEST_F(Networked, DriftQueuesAnUpdateAboveTheThreshold)
{
    struct ConstantDrift : WHXMObject {
        float DeadReckoningError() override { return 0.05f; }
    };
    auto* o = new ConstantDrift;
    o->SetID(MakeID(1, 1));
    o->AddRef();
    o->AddToWorld(true);
    Tick();  // not stepped in the tick it arrived
    Tick();
    Tick();
    EXPECT_TRUE(engine.UpdateQueue().empty());  // 0.1 is not above 0.1
    Tick();
    EXPECT_EQ(engine.UpdateQueue().size(), 1u);  // 0.15
    EXPECT_EQ(o->accumulatedError, 0.0f);
    EXPECT_EQ(o->timeSinceState, 0.0f);
    o->Release();
}

// Four local objects get the same strong push, and three of them each fail one condition of
// UpdateLocal: the excluded type, not dynamic, not networked. Only the fourth may turn up in the
// queue.
TEST_F(Networked, SomeObjectsAreNeverQueuedByDrift)
{
    auto make = [&](uint16_t id, auto tweak) {
        WHXMObject* o = new WHXMObject;
        o->SetID(MakeID(1, id));
        o->shape.radius2 = 1.0f;
        o->AddRef();
        tweak(o);
        o->AddToWorld(o->networked);
        o->force = gvector(1000, 0, 0);
        return o;
    };
    WHXMObject* special = make(1, [](WHXMObject* o) { o->type = WHXMObject::kNeverDriftType; o->networked = true; });
    WHXMObject* fixed = make(2, [](WHXMObject* o) { o->dynamic = false; o->networked = true; });
    WHXMObject* quiet = make(3, [](WHXMObject* o) { o->networked = false; });
    WHXMObject* moving = make(4, [](WHXMObject* o) { o->networked = true; });
    for (int i = 0; i < 50; ++i) {
        // The force is set anew before each tick, so the push doesn't depend on whether a step
        // keeps it.
        for (WHXMObject* o : {special, fixed, quiet, moving}) o->force = gvector(1000, 0, 0);
        Tick();
    }
    // Checked first, because the loop below would pass on an empty queue without testing anything.
    ASSERT_FALSE(engine.UpdateQueue().empty());
    for (Object* q : engine.UpdateQueue()) EXPECT_EQ(q, moving);
    for (WHXMObject* o : {special, fixed, quiet, moving}) o->Release();
}

// Uses an engine of its own with a step of 100 ms, so dt is 0.1. The global pointer is cleared at
// the end, before the local engine is destroyed.
TEST(NetworkedErrors, DeadReckoningErrorMeasuresPositionAndRim)
{
    ObjectEngine e;
    SetObjectEngine(&e);
    e.SetStep(100);
    WHXMObject o;
    o.shape.radius2 = 4.0f;
    // Takes the snapshot at the object's present motion, so the only drift comes from the velocity
    // set on the reference afterwards.
    o.MarkStateSent();
    o.reference.velocity = gvector(1, 0, 0);  // the others think it moves at 1
    // Reference moves 0.1; Δp² = 0.01; no rotation.
    EXPECT_NEAR(o.DeadReckoningError(), 0.01f * 0.1f, 1e-7f);
    o.orientation = quaternion(0.1f, 0, 0, std::sqrt(0.99f));
    float dq2 = 0.01f + (1 - std::sqrt(0.99f)) * (1 - std::sqrt(0.99f));
    // Each call steps the reference again, so the second one finds it at 0.2 and Δp² is 0.04. With
    // dq2 near 0.010025 and radius2 of 4 the result is about (0.04 + 0.0401) · 0.1 = 0.00801.
    float dp2 = 0.04f;
    EXPECT_NEAR(o.DeadReckoningError(), (dp2 + dq2 * 4.0f) * 0.1f, 1e-6f);
    SetObjectEngine(nullptr);
}

// Non-finite states never enter the motion state, the blend or the integration.
TEST_F(Networked, NonFiniteStatesAreRefused)
{
    WHXMObject* o = Remote();
    // The good state has zero velocity, so the ticks between the bad ones leave the object at (1,
    // 2, 3) and every case can compare with that position.
    Wire good(At(gvector(1, 2, 3), gvector(), engine.GetTime()));
    o->ReadState(good.buf);
    EXPECT_TRUE(o->HasWorldState());
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (float x : bad) {
        for (int field = 0; field < 3; ++field) {
            _object_position s = At(gvector(1, 2, 3), gvector(), engine.GetTime());
            if (field == 0) s.position.y = x;
            if (field == 1) s.velocity.z = x;
            if (field == 2) s.angvelocity.x = x;
            Wire w(s);
            o->ReadState(w.buf);
            EXPECT_TRUE(o->StateRejected());
            EXPECT_FALSE(o->HasWorldState());
            EXPECT_EQ(o->position, gvector(1, 2, 3));
            EXPECT_EQ(o->velocity, gvector());
            EXPECT_FALSE(o->blending);
            // The refused object is still in the engine here, so this step shows that no bad value
            // reached the motion it integrates.
            Tick();
            EXPECT_TRUE(std::isfinite(o->position.x) && std::isfinite(o->position.y));
        }
    }
    // Also a NaN orientation, and a position beyond the world bound.
    _object_position s = At(gvector(), gvector(), engine.GetTime());
    s.orientation = quaternion(NAN, 0, 0, 1);
    Wire w(s);
    o->ReadState(w.buf);
    EXPECT_TRUE(o->StateRejected());
    Wire far(At(gvector(2000000, 0, 0), gvector(), engine.GetTime()));
    o->ReadState(far.buf);
    EXPECT_TRUE(o->StateRejected());
    EXPECT_FALSE(o->HasWorldState());
    EXPECT_EQ(o->position, gvector(1, 2, 3));
    // Finite on the wire, but carried past the bound (or to infinity) by its age.
    engine.SetTime(engine.GetTime() + 1000);
    // Both states are 1 s old and start at the origin, so their age alone takes them to 3e38 and
    // 2e6. The bound must therefore be checked after extrapolation.
    Wire fast(At(gvector(), gvector(3e38f, 0, 0), engine.GetTime() - 1000));
    o->ReadState(fast.buf);
    EXPECT_TRUE(o->StateRejected());
    Wire stale(At(gvector(), gvector(0, 2e6f, 0), engine.GetTime() - 1000));
    o->ReadState(stale.buf);
    EXPECT_TRUE(o->StateRejected());
    // The same through ApplyState, which game classes use for their extended states.
    o->ApplyState(At(gvector(NAN, 0, 0), gvector(), engine.GetTime()));
    EXPECT_TRUE(o->StateRejected());
    EXPECT_EQ(o->position, gvector(1, 2, 3));
    // A good state is taken again.
    Wire again(At(gvector(7, 0, 0), gvector(), engine.GetTime()));
    // Each read sets the rejected flag anew, so one good state is enough to undo the earlier
    // refusals.
    o->ReadState(again.buf);
    EXPECT_TRUE(o->HasWorldState());
    o->Release();
}

// The source gets a value other than the default in each field, so a field that is copied can be
// told from one that starts fresh.
TEST(NetworkedClone, CloneCopiesSwitchesAndResetsTheRest)
{
    WHXMObject a;
    a.deadReckoning = false;
    a.timeSinceState = 2.5f;
    a.accumulatedError = 0.3f;
    a.hasState = true;
    a.blending = true;
    a.reference.position = gvector(1, 1, 1);
    Object* c = a.Clone();
    auto* w = dynamic_cast<WHXMObject*>(c);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->deadReckoning);
    EXPECT_EQ(w->timeSinceState, 2.5f);
    EXPECT_EQ(w->accumulatedError, 0.0f);
    EXPECT_FALSE(w->hasState || w->blending);
    EXPECT_EQ(w->reference.position, gvector());
    EXPECT_EQ(w->target.orientation, quaternion());
    delete c;
    WHXMObject fresh;
    EXPECT_EQ(fresh.timeSinceState, 0.4f);
    EXPECT_TRUE(fresh.deadReckoning);
}
