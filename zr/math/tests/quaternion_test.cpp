// Quaternions and their conversions, checked against Eigen for random rotations.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <glm/gtc/quaternion.hpp>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "zr/math/quaternion.h"

namespace {

// Eigen's constructor takes w first, quaternion takes it last. Passing the four values straight
// through would compile and give a different rotation.
Eigen::Quaternionf ToEigen(const quaternion& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }
Eigen::Vector3f ToEigen(const gvector& v) { return Eigen::Vector3f(v.x, v.y, v.z); }
quaternion FromEigen(const Eigen::Quaternionf& q) { return quaternion(q.x(), q.y(), q.z(), q.w()); }

class RandomRotations : public ::testing::Test {
protected:
    std::mt19937 rng{12345};
    std::uniform_real_distribution<float> uni{-1.0f, 1.0f};

    quaternion RandomUnit()
    {
        // The four components take both signs, so quaternions with negative w occur as well and
        // the sign handling of the functions under test gets exercised.
        Eigen::Quaternionf q(uni(rng), uni(rng), uni(rng), uni(rng));
        q.normalize();
        return FromEigen(q);
    }
    gvector RandomVector(float scale = 1.0f)
    {
        return gvector(uni(rng) * scale, uni(rng) * scale, uni(rng) * scale);
    }
};

// Compares component by component, so q and −q count as different. It is used where the sign is
// part of the expected result, and ExpectSameRotation where it is not.
void ExpectNear(const quaternion& a, const quaternion& b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// q and −q are the same rotation.
void ExpectSameRotation(const quaternion& a, const quaternion& b, float tol)
{
    // The dot product of q and −q is −1 for unit length, so a negative value means the two lie on
    // opposite sides and b is flipped before comparing.
    float sign = QuaternionDot(a, b) < 0.0f ? -1.0f : 1.0f;
    ExpectNear(a, quaternion(b.x * sign, b.y * sign, b.z * sign, b.w * sign), tol);
}

float Norm(const quaternion& q) { return std::sqrt(QuaternionDot(q, q)); }

}  // namespace

TEST(Quaternion, ProductIsHamiltonWithThisOnTheLeft)
{
    // i ⊗ j = k and j ⊗ i = −k: fixes both the product's order and its sign convention.
    quaternion i(1, 0, 0, 0), j(0, 1, 0, 0);
    // operator*= stores the product in its left operand, so each product works on a copy and i and
    // j stay usable for the second one.
    quaternion ij = i;
    ij *= j;
    EXPECT_EQ(ij, quaternion(0, 0, 1, 0));
    quaternion ji = j;
    ji *= i;
    EXPECT_EQ(ji, quaternion(0, 0, -1, 0));
}

TEST_F(RandomRotations, ProductMatchesEigen)
{
    for (int n = 0; n < 1000; ++n) {
        quaternion a = RandomUnit(), b = RandomUnit();
        quaternion p = a;
        p *= b;
        // The sign is compared too: the product must be Eigen's quaternion itself and not merely
        // the same rotation.
        ExpectNear(p, FromEigen(ToEigen(a) * ToEigen(b)), 2e-6f);
        // Composition: R(a ⊗ b) v = R(a) R(b) v.
        float m[9], ma[9], mb[9];
        QuaternionToMatrix3x3(m, p);
        QuaternionToMatrix3x3(ma, a);
        QuaternionToMatrix3x3(mb, b);
        // The nine floats are row-major. Read in Eigen's default order all three matrices would be
        // transposed, and the check would then ask for the product in reverse order.
        Eigen::Matrix3f M = Eigen::Map<Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(m);
        Eigen::Matrix3f MA = Eigen::Map<Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(ma);
        Eigen::Matrix3f MB = Eigen::Map<Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(mb);
        EXPECT_TRUE(M.isApprox(MA * MB, 1e-5f));
    }
}

TEST_F(RandomRotations, ToMatrixMatchesEigenAndRotatesColumnVectors)
{
    for (int n = 0; n < 1000; ++n) {
        quaternion q = RandomUnit();
        float m[9];
        QuaternionToMatrix3x3(m, q);
        Eigen::Matrix3f ref = ToEigen(q).toRotationMatrix();
        // GLM evaluates the same element formulas in the same order: equal to the bit.
        glm::mat3 g = glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(m[3 * r + c], ref(r, c), 2e-6f) << r << c;
                // GLM indexes the column first, hence g[c][r] against row r, column c of m.
                // Eigen's result above is allowed a tolerance because its formulas may round
                // differently.
                EXPECT_EQ(m[3 * r + c], g[c][r]) << r << c;
            }
        }
    }
}

TEST_F(RandomRotations, MatrixToQuaternionRoundTrip)
{
    // Random rotations plus half turns (trace −1) about the axes and diagonals, which take
    // the x, y and z branches.
    std::vector<quaternion> cases;
    for (int n = 0; n < 2000; ++n) cases.push_back(RandomUnit());
    // (h, h, 0, 0) is the half turn about the diagonal between x and y, where two diagonal
    // elements of the matrix tie. The last entry of the list is a 120° turn about (1, 1, 1), whose
    // trace is 4·0.25 − 1 = 0.
    const float h = std::sqrt(0.5f);
    for (quaternion q : {quaternion(1, 0, 0, 0), quaternion(0, 1, 0, 0), quaternion(0, 0, 1, 0),
                         quaternion(h, h, 0, 0), quaternion(0, h, h, 0), quaternion(h, 0, h, 0),
                         quaternion(0, 0, 0, 1), quaternion(0.5f, 0.5f, 0.5f, 0.5f)})
        cases.push_back(q);
    for (const quaternion& q : cases) {
        float m[9];
        QuaternionToMatrix3x3(m, q);
        quaternion back;
        Matrix3x3ToQuaternion(back, m);
        // A matrix does not record the sign of its quaternion, and for a half turn w = 0 gives no
        // natural choice, so either sign is accepted.
        ExpectSameRotation(back, q, 1e-5f);
        Eigen::Quaternionf ref(Eigen::Map<Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(m).eval());
        ExpectSameRotation(back, FromEigen(ref), 1e-5f);
    }
}

TEST(Quaternion, MatrixToQuaternionBranches)
{
    // Half turn about x: trace −1, x branch: (1, 0, 0, 0) exactly.
    float mx[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    quaternion q;
    Matrix3x3ToQuaternion(q, mx);
    // Exact because the numbers are: s = √(1 + 1 + 1 + 1) = 2, so x = 0.5·2 = 1, and the sums and
    // differences of the off-diagonal elements are 0.
    EXPECT_EQ(q, quaternion(1, 0, 0, 0));
    float my[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    Matrix3x3ToQuaternion(q, my);
    EXPECT_EQ(q, quaternion(0, 1, 0, 0));
    float mz[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    Matrix3x3ToQuaternion(q, mz);
    EXPECT_EQ(q, quaternion(0, 0, 1, 0));
    // Tie of m00 and m11 goes to the x branch: its first component is 0.5·s exactly.
    float mt[9] = {0, 1, 0, 1, 0, 0, 0, 0, -1};
    // Here s² = 0 − 0 + 1 + 1 = 2. The x branch computes x as 0.5·s and y as (1 + 1)·(0.5 / s),
    // while the y branch would swap the two expressions. Both are about 0.7071, so only the exact
    // comparison can tell which branch ran.
    Matrix3x3ToQuaternion(q, mt);
    EXPECT_EQ(q.x, 0.5f * std::sqrt(2.0f));
    EXPECT_EQ(q.y, 2.0f * (0.5f / std::sqrt(2.0f)));
}

TEST_F(RandomRotations, SlerpIsTheStandardShortestPathSlerp)
{
    for (int n = 0; n < 500; ++n) {
        quaternion a = RandomUnit(), b = RandomUnit();
        for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
            quaternion out;
            SlerpQuaternion(out, a, b, t);
            EXPECT_NEAR(Norm(out), 1.0f, 1e-5f);
            // Eigen's slerp takes the shorter path too.
            ExpectSameRotation(out, FromEigen(ToEigen(a).slerp(t, ToEigen(b))), 2e-5f);
        }
        quaternion q0, q1;
        SlerpQuaternion(q0, a, b, 0.0f);
        SlerpQuaternion(q1, a, b, 1.0f);
        ExpectNear(q0, a, 1e-6f);
        // At t = 1 the result is b with the sign that puts it on a's side, so it is −b when the
        // dot product is negative. Code that compares the end point with b component by component
        // has to allow for this.
        float s = QuaternionDot(a, b) < 0.0f ? -1.0f : 1.0f;
        ExpectNear(q1, quaternion(b.x * s, b.y * s, b.z * s, b.w * s), 1e-6f);
    }
}

TEST(Quaternion, SlerpKeepsUnitLengthForCloseAndDistantRotations)
{
    // 30° apart: the midpoint is the 15° rotation and of unit length.
    const float pi = 3.14159265f;
    // A quaternion holds half the angle: 30° gives π/12, and its midpoint, 15°, gives the π/24
    // expected below.
    quaternion a(0, 0, 0, 1), b(0, 0, std::sin(pi / 12), std::cos(pi / 12));
    quaternion mid;
    SlerpQuaternion(mid, a, b, 0.5f);
    ExpectNear(mid, quaternion(0, 0, std::sin(pi / 24), std::cos(pi / 24)), 1e-6f);
    EXPECT_NEAR(Norm(mid), 1.0f, 1e-6f);
    // Almost parallel (0.01°): linear blend, renormalised.
    quaternion c(0, std::sin(1e-4f), 0, std::cos(1e-4f));
    // cos(1e-4) differs from 1 by 5e-9, less than a float can show, so the dot product is exactly
    // 1. The sine formula would find an angle of 0 and divide by zero, hence the linear blend.
    SlerpQuaternion(mid, a, c, 0.5f);
    EXPECT_NEAR(Norm(mid), 1.0f, 1e-6f);
    EXPECT_NEAR(mid.y, std::sin(0.5e-4f), 1e-7f);
    // The longer way round is not taken: b and −b give the same blend.
    quaternion nb(-b.x, -b.y, -b.z, -b.w), m2;
    SlerpQuaternion(m2, a, nb, 0.5f);
    ExpectNear(m2, quaternion(0, 0, std::sin(pi / 24), std::cos(pi / 24)), 1e-6f);
}

TEST_F(RandomRotations, IntegrateIsOneBodyFrameStep)
{
    for (int n = 0; n < 500; ++n) {
        quaternion q = RandomUnit();
        // Integrate takes no time argument, so w is the rotation over the whole step, already
        // multiplied by the time.
        gvector w = RandomVector(0.1f);
        quaternion stepped = q;
        stepped.Integrate(w);
        Eigen::Quaternionf ref = ToEigen(q);
        // w stands on the right of the product, which makes it a rotation in the body's own frame;
        // on the left it would be one in world space.
        Eigen::Quaternionf d = ref * Eigen::Quaternionf(0, w.x, w.y, w.z);
        // A first-order step followed by normalising, not the exact rotation. For |w| = 0.1 the
        // turn is 2·atan(0.05) ≈ 0.09992, so the error grows with the step size.
        ref.coeffs() += 0.5f * d.coeffs();
        ref.normalize();
        ExpectNear(stepped, FromEigen(ref), 2e-6f);
    }
    // Below the 1e-12 guard nothing is normalised.
    quaternion tiny(1e-7f, 0, 0, 0);
    // The squared length is 1e-14, under the guard, so the value stays as it is; normalising would
    // have turned it into (1, 0, 0, 0).
    tiny.Integrate(gvector());
    EXPECT_EQ(tiny, quaternion(1e-7f, 0, 0, 0));
}

TEST_F(RandomRotations, ShortestArcCarriesBOntoA)
{
    for (int n = 0; n < 1000; ++n) {
        gvector a = RandomVector(3.0f), b = RandomVector(3.0f);
        quaternion q;
        ShortestArcQuaternion(q, a, b);
        // The result is the negative form of the short rotation. It turns vectors the same way,
        // but reading an angle directly from w would give the long way round.
        EXPECT_LE(q.w, 0.0f);
        // Eigen's a-to-b arc, taken the opposite way: −conj(e) = (e.xyz, −e.w).
        Eigen::Quaternionf e = Eigen::Quaternionf::FromTwoVectors(ToEigen(a), ToEigen(b));
        ExpectNear(q, quaternion(e.x(), e.y(), e.z(), -e.w()), 1e-4f);
        float m[9];
        QuaternionToMatrix3x3(m, q);
        // The direction is from b to a, the second vector argument to the first. b is normalised
        // because the rotation changes direction only, not length.
        Eigen::Vector3f rb = Eigen::Map<Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(m) * ToEigen(b).normalized();
        EXPECT_TRUE(rb.isApprox(ToEigen(a).normalized(), 1e-3f));
    }
}

TEST(Quaternion, ShortestArcSpecialCases)
{
    quaternion q;
    // Opposite vectors have no unique arc between them, so a fixed half turn about y is returned.
    // It carries −x to x here, and −z to z in the next case.
    ShortestArcQuaternion(q, gvector(1, 0, 0), gvector(-1, 0, 0));
    EXPECT_EQ(q, quaternion(0, 1, 0, 0));
    ShortestArcQuaternion(q, gvector(0, 0, 2), gvector(0, 0, -5));
    EXPECT_EQ(q, quaternion(0, 1, 0, 0));
    ShortestArcQuaternion(q, gvector(0, 0, 0), gvector(1, 0, 0));
    EXPECT_EQ(q, quaternion());
    // A vector of length 0.0009 is treated like the zero vector above: it is too short to give a
    // direction, and the default quaternion comes back.
    ShortestArcQuaternion(q, gvector(1, 0, 0), gvector(0, 0, 0.0009f));
    EXPECT_EQ(q, quaternion());
    ShortestArcQuaternion(q, gvector(1, 0, 0), gvector(1, 0, 0));
    // No rotation comes out as w = −1 instead of 1, in keeping with w ≤ 0 for the random pairs.
    EXPECT_EQ(q, quaternion(0, 0, 0, -1));
}

TEST_F(RandomRotations, RotationVectorBetween)
{
    for (int n = 0; n < 1000; ++n) {
        quaternion a = RandomUnit(), b = RandomUnit();
        gvector rv;
        RotationVectorBetween(rv, a, b);
        // conj(a) ⊗ b is the rotation that has to follow a on the right to give b, so the vector
        // is expressed in a's frame.
        Eigen::AngleAxisf aa(ToEigen(a).conjugate() * ToEigen(b));
        float angle = aa.angle();
        Eigen::Vector3f axis = aa.axis();
        // A turn of 270° about an axis is the turn of 90° about the opposite axis, so the
        // reference is brought to at most 180° before comparing.
        if (angle > 3.14159265f) {  // the shorter way round
            angle = 2.0f * 3.14159265f - angle;
            axis = -axis;
        }
        EXPECT_TRUE(ToEigen(rv).isApprox(axis * angle, 1e-3f)) << n;
        gvector zero;
        RotationVectorBetween(zero, a, a);
        EXPECT_EQ(zero, gvector());
        // −a is the same rotation as a, so the difference must be exactly zero and not a full turn
        // of 2π.
        RotationVectorBetween(zero, a, quaternion(-a.x, -a.y, -a.z, -a.w));
        EXPECT_EQ(zero, gvector());
    }
}

TEST_F(RandomRotations, QuaternionFromVectorsIsTwiceTheAngle)
{
    for (int n = 0; n < 500; ++n) {
        Eigen::Vector3f ea = ToEigen(RandomVector()).normalized(), eb = ToEigen(RandomVector()).normalized();
        quaternion q;
        QuaternionFromVectors(q, gvector(ea.x(), ea.y(), ea.z()), gvector(eb.x(), eb.y(), eb.z()));
        // Rounding can bring the dot product of two unit vectors slightly above 1, where acos
        // gives NaN, hence the clamp.
        float halfAngle = std::acos(std::clamp(ea.dot(eb), -1.0f, 1.0f));
        // For unit vectors at angle θ the expected quaternion is (axis·sin θ, cos θ), which turns
        // by 2θ: vectors 90° apart give a half turn. To carry one vector onto the other,
        // ShortestArcQuaternion is the one to use.
        Eigen::Quaternionf ref(Eigen::AngleAxisf(2.0f * halfAngle, ea.cross(eb).normalized()));
        Eigen::Quaternionf got = ToEigen(q).normalized();
        ExpectSameRotation(FromEigen(got), FromEigen(ref), 1e-3f);
    }
    quaternion q;
    // The cross product has a length of only 1e-6, too short to supply an axis, so the default
    // quaternion is expected.
    QuaternionFromVectors(q, gvector(1, 0, 0), gvector(1, 1e-6f, 0));
    EXPECT_EQ(q, quaternion());
}

TEST_F(RandomRotations, RotateVectorAroundAxisIsRightHanded)
{
    gvector out;
    // A quarter turn about z takes x to +y; with the opposite handedness the result would be −y.
    RotateVectorAroundAxis(out, gvector(1, 0, 0), gvector(0, 0, 1), 3.14159265f / 2);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
    for (int n = 0; n < 500; ++n) {
        gvector v = RandomVector(10.0f);
        Eigen::Vector3f axis = ToEigen(RandomVector()).normalized();
        float angle = uni(rng) * 6.0f;
        RotateVectorAroundAxis(out, v, gvector(axis.x(), axis.y(), axis.z()), angle);
        Eigen::Vector3f ref = Eigen::AngleAxisf(angle, axis) * ToEigen(v);
        EXPECT_TRUE(ToEigen(out).isApprox(ref, 1e-5f));
    }
}

TEST_F(RandomRotations, RotateVectorAroundAxisIsTheMatrixProductToTheBit)
{
    // R(q)·v with R(q) as QuaternionToMatrix3x3 builds it and each component summed
    // (m[r][0]·x + m[r][1]·y) + m[r][2]·z, to the bit however it is computed; out may be
    // the vector or the axis.
    auto bits = [](const gvector& v) {
        // The bit patterns are compared because == treats −0 and +0 as equal.
        return std::array<uint32_t, 3>{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                       std::bit_cast<uint32_t>(v.z)};
    };
    for (int n = 0; n < 3000; ++n) {
        // The mix covers zeros of both signs and two magnitudes. At n = 0 the zero vector, an axis
        // along −y and a zero angle all come together.
        gvector v = n % 50 == 0 ? gvector(-0.0f, 0.0f, -0.0f) : RandomVector(n % 2 ? 1000.0f : 1.0f);
        gvector axis = Normalize(RandomVector());
        if (n % 7 == 0) axis = gvector(0.0f, n % 3 ? 1.0f : -1.0f, 0.0f);
        float angle = n % 11 == 0 ? 0.0f : uni(rng) * 40.0f;
        float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
        float m[9];
        QuaternionToMatrix3x3(m, quaternion(axis.x * s, axis.y * s, axis.z * s, c));
        // The order of these additions is part of the expected result: regrouping them could
        // change the last bit.
        gvector want(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                     m[6] * v.x + m[7] * v.y + m[8] * v.z);
        gvector out;
        RotateVectorAroundAxis(out, v, axis, angle);
        EXPECT_EQ(bits(out), bits(want)) << n;
        gvector inPlace = v;
        // Output and input are the same object here, so the function has to read every component
        // before it writes the first. The next call asks the same with the axis as output.
        RotateVectorAroundAxis(inPlace, inPlace, axis, angle);
        EXPECT_EQ(bits(inPlace), bits(want)) << n;
        gvector intoAxis = axis;
        RotateVectorAroundAxis(intoAxis, v, intoAxis, angle);
        EXPECT_EQ(bits(intoAxis), bits(want)) << n;
    }
}

TEST_F(RandomRotations, MatrixFromQuatPosAndItsInverse)
{
    for (int n = 0; n < 500; ++n) {
        quaternion q = RandomUnit();
        gvector p = RandomVector(100.0f);
        float m[16], inv[16];
        MakeMatrixFromQuatPos(m, p, q);
        MakeInverseMatrixFromQuatPos(inv, p, q);
        Eigen::Matrix4f M = Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(m);
        Eigen::Matrix4f I = Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(inv);
        // Rotation first, then translation, so p stands unrotated in the fourth column. The
        // inverse accordingly has the transposed rotation and −Rᵀp as its offset.
        Eigen::Affine3f ref = Eigen::Translation3f(ToEigen(p)) * ToEigen(q);
        EXPECT_TRUE(M.isApprox(ref.matrix(), 1e-6f));
        EXPECT_TRUE(I.isApprox(ref.inverse().matrix(), 1e-5f));
        // An absolute bound: the offsets reach 100 per component and cancel in the product, so
        // what remains is rounding error at that scale.
        EXPECT_LT((M * I - Eigen::Matrix4f::Identity()).cwiseAbs().maxCoeff(), 1e-4f);
        // The view matrix takes the object's position to the origin.
        Eigen::Vector4f o = I * Eigen::Vector4f(p.x, p.y, p.z, 1.0f);
        EXPECT_LT(o.head<3>().norm(), 1e-4f);
    }
}
