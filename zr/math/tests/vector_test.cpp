// Text forms, 3x3 matrices, random directions, stick and trackball mapping, sphere sweeps
// and view-volume planes.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdlib>
#include <random>

#include "zr/math/gcolor.h"
#include "zr/math/quaternion.h"
#include "zr/math/vecmath.h"

TEST(TextForms, Vector)
{
    struct Case {
        const char* text;
        gvector want;
    } cases[] = {
        {"1 2", {1, 2, 0}},
        {"1 2 3", {1, 2, 3}},
        {"1 2 3 4", {1, 2, 3}},
        {"1  2", {1, 2, 2}},          // a run of blanks repeats the following number
        {" 1 2", {1, 1, 2}},          // a leading blank is a separator too
        {"1,2,3", {1, 0, 0}},         // only blanks separate
        {"-1.5e2 .25 x", {-150, 0.25f, 0}},
        {"", {0, 0, 0}},
        {"1 ", {1, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(gvector(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(gvector(static_cast<const char*>(nullptr)), gvector(0, 0, 0));
}

TEST(TextForms, QuaternionNormalisesOnlyWhenComplete)
{
    EXPECT_EQ(quaternion("0 0 1"), quaternion(0, 0, 1, 1));
    EXPECT_EQ(quaternion("0 0 0 2"), quaternion(0, 0, 0, 1));
    EXPECT_EQ(quaternion("3 0 0 4"), quaternion(0.6f, 0, 0, 0.8f));
    EXPECT_EQ(quaternion("2"), quaternion(2, 0, 0, 1));
    EXPECT_EQ(quaternion(static_cast<const char*>(nullptr)), quaternion(0, 0, 0, 1));
    // The doubled blank repeats the 2 and completes all four values, so it is normalised.
    quaternion q("0  2 0");
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(q.z, std::sqrt(0.5f));
    EXPECT_EQ(q.w, 0.0f);
}

TEST(TextForms, Colour)
{
    EXPECT_EQ(gcolor(), gcolor(1, 1, 1, 1));
    EXPECT_EQ(gcolor("0.5 2"), gcolor(0.5f, 2, 1, 1));  // no clamping
    EXPECT_EQ(gcolor("0 0 0 0 9"), gcolor(0, 0, 0, 0));
    EXPECT_EQ(gcolor(static_cast<const char*>(nullptr)), gcolor());
}

TEST(Vector, NormaliseRule)
{
    EXPECT_EQ(Normalize(gvector(0.0009f, 0, 0)), gvector(0, 0, 0));
    EXPECT_EQ(Normalize(gvector(0, 3, 4)), gvector(0, 0.6f, 0.8f));
    FloatQuadWithFlag f;
    EXPECT_EQ(f.v[0], 0.0f);
    EXPECT_EQ(f.v[3], 0.0f);
    EXPECT_EQ(f.flag, 1);
}

TEST(Matrix3x3, InverseDeterminantTransposeAgainstEigen)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uni(-2.0f, 2.0f);
    using RowMat3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;
    for (int n = 0; n < 1000; ++n) {
        float m[9];
        for (float& v : m) v = uni(rng);
        RowMat3 ref = Eigen::Map<RowMat3>(m);
        EXPECT_NEAR(Determinant3x3(m), ref.determinant(), 1e-4f);
        if (std::fabs(ref.determinant()) < 0.05f) continue;
        InvertMatrix3x3(m);
        EXPECT_TRUE((Eigen::Map<RowMat3>(m) * ref).isApprox(RowMat3::Identity(), 1e-3f)) << n;
        float t[9];
        std::copy(m, m + 9, t);
        TransposeMatrix3x3(t);
        EXPECT_EQ(Eigen::Map<RowMat3>(t), Eigen::Map<RowMat3>(m).transpose());
    }
    // |det| not above 1e-4 leaves the matrix as it was.
    float small[9] = {1e-5f, 0, 0, 0, 1, 0, 0, 0, 1};
    float copy[9];
    std::copy(small, small + 9, copy);
    InvertMatrix3x3(small);
    EXPECT_TRUE(std::equal(small, small + 9, copy));
}

TEST(Vector, FourByFourHelpers)
{
    float m[4][4] = {{1, 2, 3, 100}, {4, 5, 6, 200}, {7, 8, 9, 300}, {0, 0, 0, 1}};
    gvector out;
    RotateVectorByMatrix(out, gvector(1, 1, 1), m);
    EXPECT_EQ(out, gvector(6, 15, 24));
    int xy[2];
    MatrixRowsToInt2(gvector(-0.25f, 0, 0), m, xy);  // −0.25 and −1: truncated toward zero
    EXPECT_EQ(xy[0], 0);
    EXPECT_EQ(xy[1], -1);
    float p[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}};
    float r[4][4];
    PremultiplyMatrix(r, m, p);  // p × m swaps rows 0 and 1 and doubles row 3
    using RowMat4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
    EXPECT_EQ(Eigen::Map<RowMat4>(&r[0][0]), Eigen::Map<RowMat4>(&p[0][0]) * Eigen::Map<RowMat4>(&m[0][0]));
}

TEST(RandomDirections, StayInTheirBand)
{
    std::srand(3);
    for (int n = 0; n < 2000; ++n) {
        gvector v;
        RandomVectorOnSphere(v, 5.0f, -0.2f, 0.5f);
        EXPECT_NEAR(Length(v), 5.0f, 1e-4f);
        EXPECT_GE(v.z / 5.0f, -0.2f - 1e-5f);
        EXPECT_LE(v.z / 5.0f, 0.5f + 1e-5f);
        RandomVectorOnSphereMT(v, 2.0f, 0.9f, 1.0f);
        EXPECT_NEAR(Length(v), 2.0f, 1e-4f);
        EXPECT_GE(v.z / 2.0f, 0.9f - 1e-5f);
    }
    // Uniform over the sphere: the mean direction is near zero.
    gvector sum;
    for (int n = 0; n < 20000; ++n) {
        gvector v;
        RandomVectorOnSphere(v, 1.0f, -1.0f, 1.0f);
        sum += v;
    }
    EXPECT_LT(Length(sum) / 20000.0f, 0.03f);
}

TEST(Input, TrackballAndDeadzones)
{
    gvector s;
    MapPointToSphere(s, 0.0f, 0.0f);
    EXPECT_EQ(s, gvector(0, 0, 0.95f));
    MapPointToSphere(s, 0.3f, 0.4f);
    EXPECT_NEAR(Length(s), 0.95f, 1e-6f);
    MapPointToSphere(s, 3.0f, 4.0f);  // beyond the rim: pulled onto it
    EXPECT_NEAR(s.x, 0.57f, 1e-6f);
    EXPECT_NEAR(s.y, 0.76f, 1e-6f);
    EXPECT_EQ(s.z, 0.0f);

    float x, y;
    ApplyRadialDeadzone(x, y, 0.6f, 0.8f, 1.0f);  // length exactly the deadzone
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    ApplyRadialDeadzone(x, y, 0.0f, 2.0f, 0.2f);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    ApplyRadialDeadzone(x, y, 0.6f, 0.0f, 0.2f);  // (0.6 − 0.2)/(1 − 0.2)
    EXPECT_FLOAT_EQ(x, 0.5f);
    ApplyRadialDeadzoneRange(x, y, 0.0f, -0.5f, 0.1f, 0.9f);
    EXPECT_FLOAT_EQ(y, -0.5f);
    ApplyRadialDeadzoneRange(x, y, 0.0f, -1.0f, 0.1f, 0.9f);
    EXPECT_FLOAT_EQ(y, -1.0f);
}

TEST(SphereSweep, ContactTimes)
{
    gvector n(9, 9, 9);
    EXPECT_EQ(SphereSweepHitTime(gvector(10, 0, 0), gvector(-1, 0, 0), n, 0.0f, 1.0f), -1.0f);
    EXPECT_EQ(n, gvector(9, 9, 9));
    // Already inside: time 0 and the direction of p.
    EXPECT_EQ(SphereSweepHitTime(gvector(0, 0.5f, 0), gvector(1, 0, 0), n, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(n, gvector(0, 1, 0));
    // Approaching point at 10 with speed 2, sphere radius 1 growing at 1: |10 − 2t| = 1 + t
    // at t = 3, where the contact normal is +x.
    float t = SphereSweepHitTime(gvector(10, 0, 0), gvector(-2, 0, 0), n, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_NEAR(n.x, 1.0f, 1e-6f);
    // Growing faster than the point approaches (A < 0): |10 − t/2| = 1 + t at t = 6.
    t = SphereSweepHitTime(gvector(10, 0, 0), gvector(-0.5f, 0, 0), n, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(t, 6.0f);
    // Receding faster than the sphere grows: never.
    EXPECT_EQ(SphereSweepHitTime(gvector(10, 0, 0), gvector(3, 0, 0), n, 1.0f, 1.0f), -1.0f);
    // Growth equal to the speed (A = 0): never.
    EXPECT_EQ(SphereSweepHitTime(gvector(10, 0, 0), gvector(0, 1, 0), n, 1.0f, 1.0f), -1.0f);
    // Random cases: the contact condition |p + v t| = radius + rate t holds.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> uni(-10.0f, 10.0f);
    int hits = 0;
    for (int k = 0; k < 2000; ++k) {
        gvector p(uni(rng), uni(rng), uni(rng)), v(uni(rng), uni(rng), uni(rng));
        float rate = std::fabs(uni(rng)) * 0.3f + 0.01f, radius = std::fabs(uni(rng)) * 0.3f;
        float hit = SphereSweepHitTime(p, v, n, rate, radius);
        if (hit > 0.0f) {
            ++hits;
            EXPECT_NEAR(Length(p + v * hit), radius + rate * hit, 1e-3f * (1 + radius + rate * hit));
            EXPECT_NEAR(Length(n), 1.0f, 1e-3f);
        }
    }
    EXPECT_GT(hits, 50);
    gvector m;
    float th = SphereSweepHitTimeFromPoints(gvector(1, 0, 0), gvector(0, 0, 0), gvector(11, 0, 0),
                                            gvector(-1, 0, 0), m, 1.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(th, 3.0f);
}

TEST(ViewVolume, PlanesInOrderPointingInwards)
{
    // An axis-aligned box: right = x, up = y, forward = z (right × up = forward).
    float planes[6][4];
    BuildFrustumPlanes(planes, gvector(-1, -2, 1), gvector(3, 4, 10), gvector(0, 0, 0),
                       gvector(0, 0, 1), gvector(1, 0, 0), gvector(0, 1, 0));
    const float want[6][4] = {
        {1, 0, 0, 1},    // x min = −1
        {-1, 0, 0, 3},   // x max = 3
        {0, 1, 0, 2},    // y min = −2
        {0, -1, 0, 4},   // y max = 4
        {0, 0, -1, 10},  // far
        {0, 0, 1, -1},   // near
    };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(planes[i][j] + 0.0f, want[i][j]) << i << j;

    // A rotated, shifted box: points inside pass all six planes, each face is crossed at its plane.
    gvector fwd = Normalize(gvector(1, 1, 0)), right = Normalize(gvector(1, -1, 0));
    gvector up = CrossProduct(fwd, right);
    gvector origin(5, -3, 2);
    BuildFrustumPlanes(planes, gvector(-1, -1, 2), gvector(1, 1, 6), origin, fwd, right, up);
    auto at = [&](float sx, float sy, float sz) { return origin + fwd * sz + right * sx + up * sy; };
    auto side = [&](int i, const gvector& x) {
        return planes[i][0] * x.x + planes[i][1] * x.y + planes[i][2] * x.z + planes[i][3];
    };
    for (int i = 0; i < 6; ++i) EXPECT_GT(side(i, at(0, 0, 4)), 0.0f) << i;
    EXPECT_LT(side(0, at(-1.5f, 0, 4)), 0.0f);
    EXPECT_LT(side(1, at(1.5f, 0, 4)), 0.0f);
    EXPECT_LT(side(2, at(0, -1.5f, 4)), 0.0f);
    EXPECT_LT(side(3, at(0, 1.5f, 4)), 0.0f);
    EXPECT_LT(side(4, at(0, 0, 7)), 0.0f);
    EXPECT_LT(side(5, at(0, 0, 1)), 0.0f);
}
