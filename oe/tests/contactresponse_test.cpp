#include "oe/contactresponse.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "oe/tests/testutil.h"

namespace {

// Remembers what each OnCollision call saw.
struct Body : Object {
    struct Seen {
        Object* other;
        gvector impact, second, normal, point, position;
    };
    std::vector<Seen> seen;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override
    {
        seen.push_back({other, impact, second, normal, point, position});
    }
};

struct Response : EngineFixture {
    Body a, b;
    ContactRecord record;
    Response()
    {
        engine.SetNodeID(1);
        a.nodeid = b.nodeid = 1;
        a.objectid = 1;
        b.objectid = 2;
        a.position = gvector(-1, 0, 0);
        b.position = gvector(1, 0, 0);
        a.velocity = gvector(5, 0, 0);
        b.velocity = gvector(-5, 0, 0);
        record.timeOfImpact = 0;
        record.AddContact(gvector(0, 0, 0), gvector(1, 0, 0));
    }
};

void ExpectNear(const gvector& got, const gvector& want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

TEST_F(Response, HeadOnUnitMassesExchangeNineAndAHalf)
{
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    ExpectNear(a.velocity, gvector(5 - 9.5f, 0, 0));
    ExpectNear(b.velocity, gvector(-5 + 9.5f, 0, 0));
    ASSERT_EQ(a.seen.size(), 1u);
    ASSERT_EQ(b.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].other, &b);
    // Each sees the other's approach relative to itself, scaled by 2/3.
    ExpectNear(a.seen[0].impact, gvector(-10, 0, 0) * (2.0f / 3.0f));
    ExpectNear(b.seen[0].impact, gvector(10, 0, 0) * (2.0f / 3.0f));
    ExpectNear(a.seen[0].second, gvector());
    ExpectNear(b.seen[0].normal, gvector(1, 0, 0));
}

TEST_F(Response, RemoteBodyIsLeftToItsOwner)
{
    b.nodeid = 2;
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    ExpectNear(a.velocity, gvector(-4.5f, 0, 0));
    ExpectNear(b.velocity, gvector(-5, 0, 0));
}

TEST_F(Response, SeparatingContactsAreIgnored)
{
    a.velocity = gvector(-1, 0, 0);
    b.velocity = gvector(1, 0, 0);
    EXPECT_FALSE(ApplyContactResponse(&a, &b, &record, 0.032f));
    EXPECT_TRUE(a.seen.empty());
    EXPECT_TRUE(b.seen.empty());
    ExpectNear(a.velocity, gvector(-1, 0, 0));
    record.timeOfImpact = 1;  // nothing within the step
    a.velocity = gvector(5, 0, 0);
    EXPECT_FALSE(ApplyContactResponse(&a, &b, &record, 0.032f));
    EXPECT_TRUE(a.seen.empty());
}

TEST_F(Response, MasslessBodyOnlyHearsTheDirection)
{
    b.SetMass(0);
    b.mass = 0;
    b.position = gvector(3, 0, 0);
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    ExpectNear(a.velocity, gvector(5, 0, 0));
    ExpectNear(b.velocity, gvector(-5, 0, 0));
    ASSERT_EQ(a.seen.size(), 1u);
    ASSERT_EQ(b.seen.size(), 1u);
    ExpectNear(a.seen[0].impact, gvector());
    ExpectNear(b.seen[0].impact, gvector(1, 0, 0) * (2.0f / 3.0f));
}

TEST_F(Response, SpinIsCappedAtFiveRadiansPerSecond)
{
    a.angvelocity = gvector(0, 0, 10);
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    EXPECT_FLOAT_EQ(Length(a.angvelocity), 5.0f);
    EXPECT_NEAR(a.angvelocity.z, 5.0f, 1e-5f);
}

TEST_F(Response, EqualContactsAverage)
{
    record.contacts.clear();
    for (int i = 0; i < 3; ++i) record.AddContact(gvector(0, 0, 0), gvector(1, 0, 0));
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    ExpectNear(a.velocity, gvector(-4.5f, 0, 0));
    ExpectNear(b.velocity, gvector(4.5f, 0, 0));
}

TEST_F(Response, OffCentreContactSpinsBothWays)
{
    record.contacts.clear();
    record.AddContact(gvector(0, 0.5f, 0), gvector(1, 0, 0));
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    // r × N is (0, 0, -0.5) for both: A's spin takes +I(r × jN), B's -I(r × jN).
    EXPECT_LT(a.velocity.x, 5.0f);
    EXPECT_LT(a.angvelocity.z, 0.0f);
    EXPECT_NEAR(a.angvelocity.z, -b.angvelocity.z, 1e-5f);
    // Linear momentum is conserved.
    EXPECT_NEAR(a.velocity.x + b.velocity.x, 0.0f, 1e-5f);
}

TEST_F(Response, BodiesMeetAtTheTimeOfImpactAndGoBack)
{
    record.timeOfImpact = 0.5f;
    a.velocity = gvector(5, 0, 0);
    b.velocity = gvector(-5, 0, 0);
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.064f));
    ASSERT_EQ(a.seen.size(), 1u);
    // Advanced by 0.032 s along the new motion.
    ExpectNear(a.seen[0].position, gvector(-1, 0, 0) + a.velocity * 0.032f);
    ExpectNear(b.seen[0].position, gvector(1, 0, 0) + b.velocity * 0.032f);
    ExpectNear(a.position, gvector(-1, 0, 0));
    ExpectNear(b.position, gvector(1, 0, 0));
}

// The corners of a face on a face are one blow: the pair parts at 0.9 times its closing speed
// and nothing spins, although each corner alone lies off the centre line.
TEST_F(Response, FaceOnFaceBouncesAsOneBlow)
{
    record.contacts.clear();
    for (float y : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f}) record.AddContact(gvector(0, y, z), gvector(1, 0, 0));
    record.AddContact(gvector(0, -1, -1), gvector(1, 0, 0));  // a corner of two triangles, twice
    record.AddContact(gvector(0, 1, 1), gvector(1, 0, 0));
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    ExpectNear(a.velocity, gvector(-4.5f, 0, 0));
    ExpectNear(b.velocity, gvector(4.5f, 0, 0));
    ExpectNear(a.angvelocity, gvector());
    ExpectNear(b.angvelocity, gvector());
}

// Off the centre line the blow also spins both; the relative normal speed at the touch turns
// by -0.9, and the pair keeps its momentum and its angular momentum (a spin vector here turns
// the other way round, see VelocityAtPoint).
TEST_F(Response, OffCentreTouchKeepsMomentumAndAngularMomentum)
{
    record.contacts.clear();
    for (float y : {0.25f, 1.0f})
        for (float z : {-0.5f, 0.5f}) record.AddContact(gvector(0, y, z), gvector(1, 0, 0));
    a.velocity = gvector(5, 1, 0);
    b.angvelocity = gvector(0.5f, 0, 0.5f);
    const gvector touch(0, 0.625f, 0);
    auto closing = [&] { return DotProduct(b.VelocityAtPoint(touch) - a.VelocityAtPoint(touch), gvector(1, 0, 0)); };
    auto momentum = [&] { return a.velocity + b.velocity; };
    // Unit masses, identity inertia: the orbital parts about the origin and the spins.
    auto angular = [&] {
        return CrossProduct(a.position, a.velocity) + CrossProduct(b.position, b.velocity) -
               (a.angvelocity + b.angvelocity);
    };
    const float before = closing();
    const gvector p0 = momentum(), l0 = angular();
    EXPECT_TRUE(ApplyContactResponse(&a, &b, &record, 0.032f));
    EXPECT_NEAR(closing(), -0.9f * before, 1e-4f);
    ExpectNear(momentum(), p0, 1e-5f);
    ExpectNear(angular(), l0, 1e-5f);
    EXPECT_GT(Length(a.angvelocity), 0.1f);
}

namespace {

// What a touch of several points would give if each point's impulse were reckoned alone from
// the bodies' motion before the response and the impulses then averaged: the velocity of A
// and of B afterwards (unit masses, identity inertia, both local).
void AveragedSeparateImpulses(const Body& a, const Body& b, const ContactRecord& record, gvector& va, gvector& vb)
{
    gvector dva, dvb;
    int n = 0;
    for (const ContactEntry& c : record.contacts) {
        const gvector rA = c.point - a.CenterOfMass(), rB = c.point - b.CenterOfMass();
        const float vn = DotProduct(b.VelocityAtPoint(c.point) - a.VelocityAtPoint(c.point), c.normal);
        if (vn >= 0) continue;
        const gvector tA = CrossProduct(CrossProduct(rA, c.normal), rA);
        const gvector tB = CrossProduct(CrossProduct(rB, c.normal), rB);
        const float j = -1.9f * vn / (2.0f + DotProduct(c.normal, tA + tB));
        dva = dva + c.normal * j;
        dvb = dvb + c.normal * j;
        ++n;
    }
    va = a.velocity - dva * (1.0f / float(n));
    vb = b.velocity + dvb * (1.0f / float(n));
}

}  // namespace

// One blow for a touch of one to four points: the touch at the points' mean parts at 0.9 times
// its closing speed, every point of it separates afterwards, and the pair keeps its momentum.
// Averaging each point's own impulse instead would leave the face-on pairs still closing.
TEST_F(Response, TouchOfOneToFourPointsPartsAsOneBlow)
{
    struct Case {
        const char* name;
        std::vector<gvector> points;
        float massA, massB;
        gvector va, vb, wa;
        bool averagingStillCloses;
    } cases[] = {
        {"one point on the centre line", {{0, 0, 0}}, 1, 1, {3, 0, 0}, {-3, 0, 0}, {}, false},
        {"two points across the face", {{0, 1, 0}, {0, -1, 0}}, 1, 1, {3, 0, 0}, {-3, 0, 0}, {}, true},
        {"three corners", {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}}, 1, 3, {2.5f, 0.3f, 0}, {-1.5f, 0, 0.2f}, {}, true},
        {"four corners of a face", {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}, {0, 1, -1}}, 1, 1, {10, 0, 0}, {-10, 0, 0},
         {}, true},
        {"three corners, unit masses", {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}}, 1, 1, {3, 0, 0}, {-3, 0, 0}, {}, true},
        {"four corners, heavier B, A spinning", {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}, {0, 1, -1}}, 2, 5, {2, 0, 0.5f},
         {-1, 0.2f, 0}, {0.3f, 0.2f, 0}, true},
        {"two points off the centre line", {{0, 0.5f, 0}, {0, 1.5f, 0}}, 1, 1, {3, 0, 0}, {-3, 0, 0}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body A, B;
        A.nodeid = B.nodeid = 1;
        A.position = gvector(-1, 0, 0);
        B.position = gvector(1, 0, 0);
        A.SetMass(c.massA);
        B.SetMass(c.massB);
        A.velocity = c.va;
        B.velocity = c.vb;
        A.angvelocity = c.wa;
        ContactRecord r;
        r.timeOfImpact = 0;
        for (const gvector& p : c.points) r.AddContact(p, gvector(1, 0, 0));
        gvector mean;
        for (const gvector& p : c.points) mean = mean + p * (1.0f / float(c.points.size()));
        auto closing = [&](const gvector& p) {
            return DotProduct(B.VelocityAtPoint(p) - A.VelocityAtPoint(p), gvector(1, 0, 0));
        };
        const float before = closing(mean);
        ASSERT_LT(before, 0.0f);
        const gvector p0 = A.velocity * A.mass + B.velocity * B.mass;
        if (c.massA == 1 && c.massB == 1) {
            gvector va, vb;
            AveragedSeparateImpulses(A, B, r, va, vb);
            if (c.averagingStillCloses)
                EXPECT_LT(vb.x - va.x, 0.0f) << "averaged separate impulses part the pair";
        }
        ASSERT_TRUE(ApplyContactResponse(&A, &B, &r, 0.032f));
        ExpectNear(A.velocity * A.mass + B.velocity * B.mass, p0, 1e-4f);
        EXPECT_NEAR(closing(mean), -0.9f * before, 1e-3f);
        for (const gvector& p : c.points) EXPECT_GE(closing(p), 0.0f) << p.x << " " << p.y << " " << p.z;
        // Below the spin cap throughout, which would keep part of the change.
        EXPECT_LT(Length(A.angvelocity), 5.0f);
        EXPECT_LT(Length(B.angvelocity), 5.0f);
        ASSERT_EQ(1u, A.seen.size());
        ASSERT_EQ(1u, B.seen.size());
    }
}

// What each body hears is the approach along the contact's normal: all of it head on, the
// part along the normal for a touch in passing (the rest of the relative velocity slides).
TEST_F(Response, ImpactIsTheApproachAlongTheNormal)
{
    for (float degrees : {0.0f, 30.0f, 60.0f, 85.0f}) {
        SCOPED_TRACE(degrees);
        Body A, B;
        A.nodeid = B.nodeid = 1;
        A.position = gvector(-1, 0, 0);
        B.position = gvector(1, 0, 0);
        A.velocity = gvector(5, 0, 0);
        B.velocity = gvector(-5, 0, 0);
        const float t = degrees * 3.14159265f / 180.0f;
        const gvector n(std::cos(t), std::sin(t), 0);
        ContactRecord r;
        r.timeOfImpact = 0;
        r.AddContact(gvector(0, 0, 0), n);
        ASSERT_TRUE(ApplyContactResponse(&A, &B, &r, 0.032f));
        const gvector approach = n * (-10.0f * std::cos(t));
        ASSERT_EQ(1u, A.seen.size());
        ExpectNear(A.seen[0].impact, approach * (2.0f / 3.0f), 1e-4f);
        ExpectNear(B.seen[0].impact, approach * (-2.0f / 3.0f), 1e-4f);
    }
}
