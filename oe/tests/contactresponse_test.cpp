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
