/*
 * Checks the state, mass, motion, forces and attachments of a single object, largely against
 * values worked out separately with Eigen or by hand. Most tests drive a bare object without a
 * world, calling Integrate with a chosen step or UpdateLocal with the engine's own step; the
 * refiling test needs the engine fixture and its octree. Objects start with no references, so the
 * tests that end in Release take one first. The slot tests pin the order of the virtual functions.
 */
#include "oe/object.h"

#include <cmath>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "zr/collide/obbtree.h"
#include "oe/objectengine.h"
#include "oe/objectdef.h"
#include "oe/oeobject.h"
#include "oe/paramtable.h"
#include "oe/tests/testutil.h"
#include "tests/support/vslot.h"

namespace {

// Inverts the stored inverse tensor, so results can be compared with ordinary moments. It needs a
// tensor that can be inverted; that of a massless object is all zeros.
Eigen::Matrix3d InertiaOf(const Object& o)
{
    Eigen::Matrix3d inv;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inv(i, j) = o.bodyInvInertia[3 * i + j];
    return inv.inverse();
}

// A solid box a × b × c centred at c0, as the collision-mesh reader reports it.
OBBTree BoxTree(double a, double b, double c, gvector c0)
{
    OBBTree t;
    double v = a * b * c;
    t.volume = static_cast<float>(v);
    t.centerOfMass = c0;
    // Volume integrals of x², y² and z² at unit density, not moments about an axis. For the
    // centred 2 × 3 × 5 box the volume is 30 and they are 10, 22.5 and 62.5.
    t.moments = gvector(static_cast<float>(v * (a * a / 12 + c0.x * c0.x)), static_cast<float>(v * (b * b / 12 + c0.y * c0.y)),
                        static_cast<float>(v * (c * c / 12 + c0.z * c0.z)));
    // The order is xy, yz, zx.
    t.products = gvector(static_cast<float>(v * c0.x * c0.y), static_cast<float>(v * c0.y * c0.z),
                         static_cast<float>(v * c0.z * c0.x));
    return t;
}

}  // namespace

TEST(ObjectBase, VirtualSlotOrder)
{
    // The first two slots belong to the virtual destructor, so the numbering here starts at 2. A
    // virtual function inserted or moved in Object shifts the ones after it.
    EXPECT_EQ(VSlot(&Object::SetState), 2);
    EXPECT_EQ(VSlot(&Object::Clone), 3);
    EXPECT_EQ(VSlot(&Object::ReportMemory), 4);
    EXPECT_EQ(VSlot(&Object::EnterWorld), 5);
    EXPECT_EQ(VSlot(&Object::LeaveWorld), 6);
    EXPECT_EQ(VSlot(&Object::UpdateLocal), 7);
    EXPECT_EQ(VSlot(&Object::UpdateRemote), 8);
    EXPECT_EQ(VSlot(&Object::WriteState), 9);
    EXPECT_EQ(VSlot(&Object::ReadState), 10);
    EXPECT_EQ(VSlot(&Object::OnProximity), 11);
    EXPECT_EQ(VSlot(&Object::OnCollision), 12);
    EXPECT_EQ(VSlot(&Object::CanCollideWith), 13);
    EXPECT_EQ(VSlot(&Object::Do), 14);
    // The derived classes carry on where Object ends at 14, so one more virtual function in Object
    // moves both of these.
    EXPECT_EQ(VSlot(&WHXMObject::DeadReckoningError), 15);
    EXPECT_EQ(VSlot(&OEObject::ReadParameters), 16);
}

TEST(ObjectBase, EngineAndDefinitionSlotOrder)
{
    EXPECT_EQ(VSlot(&ObjectEngine::AllocateObjectID), 2);
    EXPECT_EQ(VSlot(&ObjectEngine::GetNodeID), 3);
    EXPECT_EQ(VSlot(&ObjectEngine::IsLocalNode), 4);
    EXPECT_EQ(VSlot(&OETracker::ObjectAdded), 2);
    EXPECT_EQ(VSlot(&OETracker::ObjectRemoved), 3);
    EXPECT_EQ(VSlot(&OETracker::StateSent), 4);
    EXPECT_EQ(VSlot(&ParameterTableLoader::Clear), 2);
    EXPECT_EQ(VSlot(&ParameterTableLoader::GetName), 3);
    EXPECT_EQ(VSlot(&ParameterTableLoader::Load), 4);
    // A definition's own operation comes before its destructors.
    EXPECT_EQ(VSlot(&ObjectDef::BuildPrototype), 0);
    // Slots 1 and 2 are the destructor's two entries.
    EXPECT_EQ(VSlot(&ObjectDef::Instantiate), 3);
    EXPECT_EQ(VSlot(&ObjectDef::SetParameter), 4);
    EXPECT_EQ(VSlot(&ObjectDef::GetParameter), 5);
    EXPECT_EQ(VSlot(&ObjectClassDefs::CreateObjectDef), 2);
}

TEST(ObjectBase, DefaultsAndSetStateNull)
{
    Object o;
    // With a count of zero, an owner has to call AddRef before it may call Release.
    EXPECT_EQ(o.GetRefCount(), 0);
    EXPECT_EQ(o.IsValid(), 0);
    EXPECT_TRUE(o.collidable);
    EXPECT_TRUE(o.dynamic);
    EXPECT_FALSE(o.networked || o.proximity || o.speedLimited || o.prevSaved);
    EXPECT_EQ(o.mass, 1.0f);
    EXPECT_EQ(o.invMass, 1.0f);
    EXPECT_EQ(o.scale, gvector(1, 1, 1));

    _object s;
    s.position = gvector(1, 2, 3);
    s.velocity = gvector(4, 5, 6);
    s.SetID(MakeID(7, 9));
    s.type = 0x8003;
    s.time = 55;
    o.SetState(&s);
    EXPECT_EQ(o.nodeid, 7);
    EXPECT_EQ(o.objectid, 9);
    // SetState also moves the previous position, which a failed step falls back on.
    EXPECT_EQ(o.prevPosition, s.position);
    // Null resets placement, motion, id, type and time to their defaults; it does not leave the
    // object unchanged.
    o.SetState(nullptr);
    EXPECT_EQ(o.position, gvector());
    EXPECT_EQ(o.velocity, gvector());
    EXPECT_EQ(o.orientation, quaternion());
    EXPECT_EQ(o.GetID(), 0u);
    EXPECT_EQ(o.type, 0u);
    EXPECT_EQ(o.time, 0);
}

TEST(ObjectBase, CloneCopiesSettingsOnly)
{
    Object o;
    _object s;
    s.position = gvector(1, 1, 1);
    s.SetID(MakeID(2, 3));
    s.type = 12;
    o.SetState(&s);
    o.scale = gvector(2, 3, 4);
    o.classType = 5;
    o.genericType = 1;
    o.proximity = true;
    o.dynamic = false;
    o.minMass = 3;
    o.mass = 7;
    o.invMass = 1.0f / 7;
    o.maxSpeed = 10;
    o.maxSpeed2 = 100;
    o.force = gvector(1, 0, 0);
    // The copy takes type, scale, class, flags, mass and limits, but not placement, identity or
    // accumulated force, which belong to one particular object.
    Object* c = o.Clone();
    EXPECT_EQ(c->type, 12u);
    EXPECT_EQ(c->scale, o.scale);
    EXPECT_EQ(c->classType, 5);
    EXPECT_EQ(c->genericType, 1);
    EXPECT_TRUE(c->proximity);
    EXPECT_FALSE(c->dynamic);
    EXPECT_EQ(c->mass, 7.0f);
    EXPECT_EQ(c->maxSpeed2, 100.0f);
    EXPECT_EQ(c->position, gvector());  // set afterwards through SetState
    EXPECT_EQ(c->GetID(), 0u);
    EXPECT_EQ(c->force, gvector());
    EXPECT_EQ(c->GetRefCount(), 0);
    // The clone holds no reference, so it is deleted directly.
    delete c;
}

TEST(ObjectBase, SetMassMinimumAndZero)
{
    Object o;
    o.minMass = 1;
    o.SetMass(0.5f);
    EXPECT_EQ(o.mass, 2.0f);
    EXPECT_EQ(o.invMass, 0.5f);

    Object z;
    z.SetMass(0);
    // Zero mass gives inverse mass 0, not a division by zero, and so turns any force into no
    // acceleration.
    EXPECT_EQ(z.invMass, 0.0f);
    for (float v : z.bodyInvInertia) EXPECT_EQ(v, 0.0f);
    // Massless: forces and torques do nothing.
    z.force = gvector(10, 0, 0);
    z.torque = gvector(0, 10, 0);
    z.UpdateLocal();
    EXPECT_EQ(z.velocity, gvector());
    EXPECT_EQ(z.angvelocity, gvector());
}

// The textbook moments of a solid box, and the parallel-axis theorem for an offset one.
TEST(ObjectBase, InertiaOfBoxes)
{
    const double a = 2, b = 3, c = 5, m = 6;
    OBBTree centred = BoxTree(a, b, c, gvector());
    Object o;
    o.shape.kind = kShapeOBBTree;
    o.shape.tree = &centred;
    o.SetMass(static_cast<float>(m));
    Eigen::Matrix3d I = InertiaOf(o);
    // 6 · (9 + 25) / 12 = 17; the other two diagonal entries are 14.5 and 6.5.
    EXPECT_NEAR(I(0, 0), m * (b * b + c * c) / 12, 1e-3);
    EXPECT_NEAR(I(1, 1), m * (a * a + c * c) / 12, 1e-3);
    EXPECT_NEAR(I(2, 2), m * (a * a + b * b) / 12, 1e-3);
    EXPECT_NEAR(I(0, 1), 0, 1e-4);
    EXPECT_NEAR(I(1, 2), 0, 1e-4);
    EXPECT_EQ(o.comOffset, gvector());

    // The same box moved to d: its moments about the model origin carry m·d² more (the
    // parallel-axis theorem); about its centre of mass it is the centred box again.
    const gvector d(1.5f, -0.5f, 2.0f);
    OBBTree offset = BoxTree(a, b, c, d);
    Object p;
    // A line shape takes its mass properties from the tree just as an OBB tree shape does.
    p.shape.kind = kShapeLine;
    p.shape.tree = &offset;
    p.SetMass(static_cast<float>(m));
    EXPECT_EQ(p.comOffset, d);
    Eigen::Matrix3d J = InertiaOf(p);
    EXPECT_NEAR((J - I).cwiseAbs().maxCoeff(), 0.0, 2e-3);
    // About the origin: I_cm + m (|d|² E − d dᵀ).
    Eigen::Vector3d dv(d.x, d.y, d.z);
    Eigen::Matrix3d aboutOrigin = J + m * (dv.squaredNorm() * Eigen::Matrix3d::Identity() - dv * dv.transpose());
    // The tree's integrals are for unit density; 6 / 30 = 0.2 scales them to the mass.
    double k = m / offset.volume;
    // Both ways give 42.5: 17 + 6 · (0.25 + 4) from the theorem and (30 + 182.5) · 0.2 from the
    // integrals.
    EXPECT_NEAR(aboutOrigin(0, 0), (offset.moments.y + offset.moments.z) * k, 1e-2);
    // Off-diagonal entries of an inertia tensor are the negated products: -(-22.5) · 0.2 = 4.5.
    EXPECT_NEAR(aboutOrigin(0, 1), -offset.products.x * k, 1e-2);

    // Without mass properties (volume -1) or without a tree kind, the tensor is the identity.
    OBBTree none;
    Object q;
    q.shape.kind = kShapeOBBTree;
    q.shape.tree = &none;
    q.SetMass(4);
    // The fallback does not scale with the mass: mass 4 still leaves 1 on the diagonal.
    EXPECT_EQ(q.bodyInvInertia[0], 1.0f);
    EXPECT_EQ(q.bodyInvInertia[4], 1.0f);
    Object s;
    s.shape.kind = kShapeSphere;
    s.shape.tree = &centred;
    s.SetMass(4);
    // This tree does have mass properties; the sphere kind alone makes SetMass pass over them.
    EXPECT_EQ(s.bodyInvInertia[8], 1.0f);
}

// A constant spin against the closed-form rotation q0 ⊗ exp(ω t / 2).
TEST(ObjectBase, ConstantSpinMatchesClosedForm)
{
    const Eigen::Vector3d w(0.3, -1.1, 0.7);
    const Eigen::Quaterniond q0(Eigen::AngleAxisd(0.8, Eigen::Vector3d(1, 2, 3).normalized()));
    double prevErr = 1e9;
    // From coarse to fine, because each error must be smaller than the one before.
    for (double dt : {0.064, 0.032, 0.016}) {
        Object o;
        _object s;
        s.orientation = quaternion(static_cast<float>(q0.x()), static_cast<float>(q0.y()), static_cast<float>(q0.z()),
                                   static_cast<float>(q0.w()));
        s.angvelocity = gvector(static_cast<float>(w.x()), static_cast<float>(w.y()), static_cast<float>(w.z()));
        o.SetState(&s);
        // 2 / 0.064 is 31.25 and rounds to 31 steps, so the exact rotation below uses n · dt =
        // 1.984 s and not 2 s.
        const int n = static_cast<int>(std::lround(2.0 / dt));
        for (int i = 0; i < n; ++i) o.Integrate(static_cast<float>(dt));
        // The spin multiplies q0 from the right. The two axes differ, so swapping the factors
        // would give another rotation.
        Eigen::Quaterniond exact = q0 * Eigen::Quaterniond(Eigen::AngleAxisd(w.norm() * n * dt, w.normalized()));
        // Eigen's constructor takes w first, while the engine's quaternion takes it last.
        Eigen::Quaterniond got(o.orientation.w, o.orientation.x, o.orientation.y, o.orientation.z);
        double err = exact.angularDistance(got);
        // First-order bound of the explicit step: n · (|ω| dt)².
        double step = w.norm() * dt;
        // Halving dt doubles n and quarters the square, so the bound about halves: roughly 0.23 at
        // 0.064 and 0.06 at 0.016.
        EXPECT_LE(err, n * step * step) << "dt " << dt;
        EXPECT_LT(err, prevErr);
        prevErr = err;
        // The spin itself is untouched by integration.
        EXPECT_EQ(o.angvelocity, s.angvelocity);
    }
}

TEST(ObjectBase, NaNStepIsUndone)
{
    Object o;
    _object s;
    s.position = gvector(1, 2, 3);
    s.velocity = gvector(1, 0, 0);
    o.SetState(&s);
    o.Integrate(0.1f);
    // The previous-state fields now hold the state before that step.
    gvector before = o.prevPosition;
    EXPECT_EQ(before, gvector(1, 2, 3));
    quaternion q1 = o.orientation;
    o.velocity = gvector(NAN, 0, 0);
    o.angvelocity = gvector(0, 5, 0);
    o.position = gvector(9, 9, 9);
    o.Integrate(0.1f);
    // The undo returns to the saved state, here the start of the first step, and not to the (9, 9,
    // 9) set just before the failing step.
    EXPECT_EQ(o.position, before);
    EXPECT_EQ(o.velocity, gvector(1, 0, 0));
    // The spin of 5 was a valid number, yet it is dropped as well: the state goes back as a whole.
    EXPECT_EQ(o.angvelocity, gvector());
    EXPECT_EQ(o.orientation, q1);
}

TEST(ObjectBase, TinySpinBecomesZero)
{
    Object o;
    o.angvelocity = gvector(0.9e-6f, 0, 0);  // |ω|² = 0.81e-12
    o.Integrate(0.032f);
    EXPECT_EQ(o.angvelocity, gvector());
    // Its square is 1.21e-12, so the two cases enclose the cut-off between 0.81e-12 and 1.21e-12.
    o.angvelocity = gvector(1.1e-6f, 0, 0);
    o.Integrate(0.032f);
    EXPECT_NE(o.angvelocity, gvector());
}

TEST(ObjectBase, SpeedLimitAndAcceleration)
{
    Object o;
    o.speedLimited = true;
    o.maxSpeed = 2;
    // Set by hand together with maxSpeed; the two must agree, as this is its square.
    o.maxSpeed2 = 4;
    o.linAccel = gvector(100, 0, 0);
    o.Integrate(1.0f);
    // An acceleration of 100 over one second would give speed 100; the limit cuts it to 2.
    EXPECT_NEAR(Length(o.velocity), 2.0f, 1e-5f);
}

TEST_F(EngineFixture, RotationWithoutMotionIsNotRefiled)
{
    Object* o = new Object;
    o->AddRef();
    o->AddToWorld(false);
    Octree& tree = engine.GetOctree();
    EXPECT_EQ(tree.NumFiled(), 1);
    o->angvelocity = gvector(0, 1, 0);
    o->Integrate(0.032f);
    // Turning in place does not change where the object is filed, so Integrate spares the tree an
    // update. The move along x below costs exactly one.
    EXPECT_EQ(tree.UpdateCalls(), 0);
    o->velocity = gvector(1, 0, 0);
    o->Integrate(0.032f);
    EXPECT_EQ(tree.UpdateCalls(), 1);
    // Leaving the world comes before the last Release, since destroying an object that is still
    // valid asserts.
    o->RemoveFromWorld();
    EXPECT_EQ(tree.NumFiled(), 0);
    o->Release();
}

TEST(ObjectBase, PointVelocityAndForceAtPoint)
{
    Object o;
    o.position = gvector(1, 0, 0);
    o.comOffset = gvector(0, 1, 0);
    o.velocity = gvector(0, 0, 1);
    o.angvelocity = gvector(0, 0, 2);
    // v − ω × (P − C)
    gvector p(3, 1, 0);
    // The centre of mass is (1, 1, 0), so the lever is (2, 0, 0) and the result (0, -4, 1). The
    // minus sign is this engine's sense of rotation; the common v + ω × r would give (0, 4, 1).
    gvector expect = o.velocity - CrossProduct(o.angvelocity, p - gvector(1, 1, 0));
    EXPECT_EQ(o.VelocityAtPoint(p), expect);

    // The force splits into the part along the lever (linear) and a torque of the rest.
    o.ApplyForceAtPoint(gvector(1, 1, 0), gvector(3, 1, 0));  // r = (2, 0, 0)
    // Of (1, 1, 0), the part along the lever is (1, 0, 0); the remaining (0, 1, 0) gives the
    // torque (0, 0, 2).
    EXPECT_EQ(o.force, gvector(1, 0, 0));
    EXPECT_EQ(o.torque, CrossProduct(gvector(2, 0, 0), gvector(0, 1, 0)));
    // At the centre of mass the whole force is linear (no NaN lever direction).
    Object c;
    c.ApplyForceAtPoint(gvector(0, 3, 0), c.CenterOfMass());
    EXPECT_EQ(c.force, gvector(0, 3, 0));
    EXPECT_EQ(c.torque, gvector());
    // Not dynamic: ignored.
    Object f;
    f.dynamic = false;
    f.ApplyForceAtPoint(gvector(1, 0, 0), gvector(0, 1, 0));
    EXPECT_EQ(f.force, gvector());
}

TEST(ObjectBase, TorqueTurnsThroughWorldInertia)
{
    Object o;
    o.SetMass(2);  // identity tensor
    o.torque = gvector(0, 0, 1);
    o.UpdateLocal();
    // UpdateLocal advances one step of 0.032 s: torque 1 through the identity tensor adds 0.032 to
    // the spin.
    EXPECT_NEAR(o.angvelocity.z, 0.032f, 1e-6f);
    // The step uses the torque up, so a lasting one has to be applied again for every step.
    EXPECT_EQ(o.torque, gvector());
}

TEST(ObjectBase, AttachmentFollowsParent)
{
    CaptureLog log;
    Object* parent = new Object;
    Object* child = new Object;
    parent->AddRef();
    child->AddRef();
    _object s;
    s.SetID(MakeID(1, 1));
    // A quarter turn about z: body x maps to world y (row vectors).
    s.orientation = quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    s.position = gvector(10, 0, 0);
    parent->SetState(&s);
    parent->scale = gvector(2, 2, 2);
    s.SetID(MakeID(1, 2));
    s.orientation = quaternion();
    s.position = gvector();
    child->SetState(&s);

    // Half a radian about x, as a quaternion holds half the angle.
    quaternion rel(std::sin(0.25f), 0, 0, std::cos(0.25f));
    parent->AddChild(child, gvector(1, 0, 0), rel);
    EXPECT_EQ(child->parent, parent);
    // Parent and child hold a reference to each other, so both counts go from 1 to 2.
    EXPECT_EQ(parent->GetRefCount(), 2);
    EXPECT_EQ(child->GetRefCount(), 2);
    // The parent's scale stretches the offset to (2, 0, 0) before its quarter turn makes it (0, 2,
    // 0), so the child lands at (10, 2, 0).
    gvector expect = gvector(10, 0, 0) + RowTimesMatrix(gvector(2, 0, 0), parent->GetRotationMatrix());
    EXPECT_NEAR(child->position.x, expect.x, 1e-5f);
    EXPECT_NEAR(child->position.y, expect.y, 1e-5f);

    // Twice: a warning, references unchanged.
    parent->AddChild(child, gvector(1, 0, 0), rel);
    EXPECT_TRUE(log.Has("Warning! object(1:2) already child of (1:1).\n"));
    EXPECT_EQ(child->GetRefCount(), 2);

    // A dynamic child keeps its relative orientation; a non-dynamic one spins it.
    child->angvelocity = gvector(0, 3, 0);
    child->Integrate(0.032f);
    EXPECT_EQ(child->relOrientation, rel);
    // The relative rotation stands on the left, the order that fits row vectors.
    quaternion expectOrient = rel * parent->orientation;
    EXPECT_EQ(child->orientation, expectOrient);
    child->dynamic = false;
    child->Integrate(0.032f);
    EXPECT_NE(child->relOrientation, rel);

    // The parent's motion shows as the child's velocity.
    parent->position += gvector(0.064f, 0, 0);
    child->Integrate(0.032f);
    // The velocity is derived from the change of place: 0.064 in 0.032 s is 2.
    EXPECT_NEAR(child->velocity.x, 2.0f, 1e-3f);

    Object stranger;
    stranger.SetID(MakeID(3, 3));
    // Removing an object that is not a child only logs a warning; the stranger lives on the stack
    // and must not be released.
    parent->RemoveChild(&stranger);
    EXPECT_TRUE(log.Has("Warning! object(3:3) not child of (1:1).\n"));
    parent->RemoveChild(child);
    EXPECT_EQ(child->parent, nullptr);
    // RemoveChild gives back both references, leaving the test's own for the Release calls below.
    EXPECT_EQ(child->GetRefCount(), 1);
    EXPECT_EQ(parent->GetRefCount(), 1);
    child->Release();
    parent->Release();
}

TEST(ObjectBaseDeath, DestroyingAnObjectInTheWorldAsserts)
{
    // The block runs in a child process, so the abort ends that process and the test run goes on.
    // Setting valid by hand is enough to count as being in the world.
    EXPECT_DEATH(
        {
            Object* o = new Object;
            o->valid = 1;
            delete o;
        },
        "");  // the assertion text goes to standard output
}
