// The 4x4 matrix library, the matrix stack and the solvers, against GLM and Eigen.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <random>

#include "zr/math/matrix.h"

namespace {

using RowMat4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// Maps the sixteen floats in place without a copy, so a write through the result changes m.
// RowMajor makes E(m)(r, c) the same element as m[r][c]; Eigen's default storage order would show
// the transpose.
Eigen::Map<RowMat4> E(zrmatrix& m) { return Eigen::Map<RowMat4>(&m[0][0]); }

// Sixteen consecutive values, row by row: Fill(m, 100) gives 100 to 103 in row 0 and 112 to 115 in
// row 3. Since they all differ, a swapped or transposed element shows up in a comparison.
void Fill(zrmatrix& m, float v0)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = v0 + 4 * r + c;
}

class MatrixTest : public ::testing::Test {
protected:
    // The seed is fixed and gtest builds a new fixture for each test, so every test starts the
    // same sequence and a failing n can be reproduced.
    std::mt19937 rng{99};
    std::uniform_real_distribution<float> uni{-3.0f, 3.0f};

    void Random(zrmatrix& m)
    {
        for (auto& row : m)
            for (float& v : row) v = uni(rng);
    }
    gvector RandomVector() { return gvector(uni(rng), uni(rng), uni(rng)); }
    quaternion RandomUnit()
    {
        // Eigen's constructor takes w first while quaternion takes x, y, z, w, hence the
        // reordering in the return. The length must be 1 because toRotationMatrix() assumes a unit
        // quaternion.
        Eigen::Quaternionf q(uni(rng), uni(rng), uni(rng), uni(rng));
        q.normalize();
        return quaternion(q.x(), q.y(), q.z(), q.w());
    }
    // Walks the stack back to depth 0.
    void ResetStack()
    {
        // The stack is reached through free functions and outlives the fixture, so a test may
        // inherit some depth from an earlier one. 25 pops exceed the deepest level of 19, and the
        // surplus ones just reload slot 0.
        for (int i = 0; i < 25; ++i) popmat();
    }
};

}  // namespace

TEST_F(MatrixTest, StackSaturatesAtNineteenLevels)
{
    ResetStack();
    // Push the matrices 1 .. 20 (each filled from its number).
    for (int i = 1; i <= 20; ++i) {
        // Push i stores 100·i in slot i − 1, so push 19 fills slot 18 and brings the depth to 19.
        // Push 20 writes slot 19 but the depth stays at 19.
        zrmatrix m;
        Fill(m, 100.0f * i);
        setmat(m);
        pushmat();
    }
    zrmatrix want;
    // The 20th push overwrote slot 19, which is never read back: the first pop gives push 19.
    popmat();
    Fill(want, 1900.0f);
    EXPECT_TRUE(comparemat(matrix_stack_top(), want));
    // These pops walk through slots 17 down to 0. The last one leaves depth 0 with the matrix
    // filled from 100, and want keeps that value for the checks after the loop.
    for (int i = 18; i >= 1; --i) {
        popmat();
        Fill(want, 100.0f * i);
        EXPECT_TRUE(comparemat(matrix_stack_top(), want)) << i;
    }
    // At depth 0 every pop reloads slot 0.
    identitymat();
    // The top was set to the identity just before; otherwise it would already equal want and the
    // reload could not be seen.
    popmat();
    EXPECT_TRUE(comparemat(matrix_stack_top(), want));
    // A second round shows that the first surplus pop left the depth at 0 instead of taking it
    // below.
    identitymat();
    popmat();
    EXPECT_TRUE(comparemat(matrix_stack_top(), want));
}

TEST_F(MatrixTest, PushThenModifyThenPopRestores)
{
    ResetStack();
    identitymat();
    pushmat();
    translatemat(1, 2, 3);
    scalemat(gvector(2, 2, 2));
    // (0, 1, 0, 0) is a half turn about y. The comparison below is bitwise, so the pop has to
    // bring back a stored copy; undoing the three steps by arithmetic would not be a substitute.
    rotatemat(quaternion(0, 1, 0, 0));
    popmat();
    zrmatrix id;
    identitymat(id);
    EXPECT_TRUE(comparemat(matrix_stack_top(), id));
}

TEST_F(MatrixTest, CompareIsBitwise)
{
    zrmatrix a, b;
    identitymat(a);
    identitymat(b);
    EXPECT_TRUE(comparemat(a, b));
    b[1][2] = -0.0f;  // −0 and +0 differ
    EXPECT_FALSE(comparemat(a, b));
    // One chained assignment puts the same NaN into both matrices. As NaN == NaN is false, an
    // element by element float comparison would fail the check that follows.
    a[0][0] = b[0][0] = std::numeric_limits<float>::quiet_NaN();
    b[1][2] = 0.0f;
    EXPECT_TRUE(comparemat(a, b));  // equal NaN patterns compare equal
    zrmatrix c;
    // copymat takes the source first and the destination second, whereas TransposeMatrix and
    // InvertMatrix take the destination first.
    copymat(a, c);
    EXPECT_TRUE(comparemat(a, c));
    zrmatrix t;
    Fill(a, 0.0f);
    TransposeMatrix(t, a);
    EXPECT_EQ(E(t), E(a).transpose());
}

TEST_F(MatrixTest, ProductIsExactlyGlmsRowByColumnSum)
{
    // GLM sums ((a0·b0 + a1·b1) + a2·b2) + a3·b3 like the library, so the results agree to the bit.
    for (int n = 0; n < 2000; ++n) {
        zrmatrix a, b, out;
        Random(a);
        Random(b);
        // a[1][1] = 1e7 puts terms of up to about 3e7 into row 1 of the product, beside terms of
        // at most 9. Floats are 1 to 2 apart at that size, so small terms are rounded differently
        // depending on when they are added.
        if (n % 3 == 0) a[1][1] = 1e7f, b[1][2] = 1e-7f;  // sums where the order shows
        multmat(a, b, out);
        // GLM is column-major: its memory holds the transposes, and bᵀaᵀ = (ab)ᵀ.
        glm::mat4 ga = glm::make_mat4(&a[0][0]), gb = glm::make_mat4(&b[0][0]);
        glm::mat4 gp = gb * ga;
        // 64 bytes are the 16 floats. memcmp also tells −0 from +0, which a comparison with ==
        // would let pass.
        EXPECT_EQ(std::memcmp(&out[0][0], glm::value_ptr(gp), 64), 0) << n;
        // Only approximate, since Eigen is free to add the four products in another order.
        EXPECT_TRUE(E(out).isApprox(E(a) * E(b), 1e-5f));
        // On the current matrix.
        setmat(a);
        // The one-argument form replaces the current matrix by current · b, so b is applied first
        // to a column vector. It has to give the same bits as the three-argument form.
        multmat(b);
        EXPECT_TRUE(comparemat(matrix_stack_top(), out));
    }
}

TEST_F(MatrixTest, PointAndDirectionTransforms)
{
    for (int n = 0; n < 500; ++n) {
        zrmatrix m;
        Random(m);
        gvector v = RandomVector(), out;
        // The fourth component 1 makes v a point, so the fourth column of m is added as a
        // translation. h[3] is kept for the multmat_w check below.
        Eigen::Vector4f h = E(m) * Eigen::Vector4f(v.x, v.y, v.z, 1.0f);
        multmat(m, v, out);
        EXPECT_TRUE(Eigen::Vector3f(out.x, out.y, out.z).isApprox(h.head<3>(), 1e-4f));
        // multmat2 uses the upper left 3x3 block alone, so a direction is not translated.
        multmat2(m, v, out);
        Eigen::Vector3f d = E(m).topLeftCorner<3, 3>() * Eigen::Vector3f(v.x, v.y, v.z);
        EXPECT_TRUE(Eigen::Vector3f(out.x, out.y, out.z).isApprox(d, 1e-4f));
        // multmat2r multiplies by the transposed block. For a pure rotation that is the inverse,
        // which takes a direction back.
        multmat2r(m, v, out);
        d = E(m).topLeftCorner<3, 3>().transpose() * Eigen::Vector3f(v.x, v.y, v.z);
        EXPECT_TRUE(Eigen::Vector3f(out.x, out.y, out.z).isApprox(d, 1e-4f));
        multmat_w(m, v, out);
        // The division happens only for w > 0. Dividing by a small w magnifies rounding errors,
        // which is why this tolerance is ten times wider than the ones above.
        Eigen::Vector3f want = h[3] > 0.0f ? Eigen::Vector3f(h.head<3>() / h[3]) : Eigen::Vector3f(h.head<3>());
        EXPECT_TRUE(Eigen::Vector3f(out.x, out.y, out.z).isApprox(want, 1e-3f)) << n;
    }
    // w = 0 and w < 0 leave the coordinates undivided.
    zrmatrix m;
    identitymat(m);
    m[3][3] = 0.0f;
    gvector out;
    multmat_w(m, gvector(1, 2, 3), out);
    EXPECT_EQ(out, gvector(1, 2, 3));
    m[3][3] = -2.0f;
    multmat_w(m, gvector(1, 2, 3), out);
    EXPECT_EQ(out, gvector(1, 2, 3));
    m[3][3] = 2.0f;
    multmat_w(m, gvector(1, 2, 3), out);
    EXPECT_EQ(out, gvector(0.5f, 1, 1.5f));
}

TEST_F(MatrixTest, InverseAgainstEigen)
{
    for (int n = 0; n < 1000; ++n) {
        zrmatrix m, inv;
        Random(m);
        // Matrices close to singular are skipped, because there the inverse magnifies rounding
        // errors beyond the relative tolerance of 1e-3.
        if (std::fabs(E(m).determinant()) < 0.5f) continue;
        InvertMatrix(inv, m);
        EXPECT_TRUE(E(inv).isApprox(E(m).inverse(), 1e-3f)) << n;
    }
    zrmatrix id, out;
    identitymat(id);
    InvertMatrix(out, id);
    // The comparison is bitwise, so the zeros of the result must be +0; a −0 from a negated
    // cofactor would fail.
    EXPECT_TRUE(comparemat(out, id));
    // Singular: out untouched.
    zrmatrix singular;
    Fill(singular, 1.0f);  // rows in arithmetic progression
    // Each term of the determinant contains one factor from column 0, so a zero column makes the
    // determinant exactly 0. The progression alone is singular in exact arithmetic only, and
    // rounding could leave a small remainder.
    singular[0][0] = 0;
    singular[1][0] = 0;
    singular[2][0] = 0;
    singular[3][0] = 0;
    // Recognisable contents for out: the caller gets no result matrix for a singular input and
    // keeps what was there, so it has to put a usable value in beforehand.
    Fill(out, 42.0f);
    zrmatrix before;
    copymat(out, before);
    InvertMatrix(out, singular);
    EXPECT_TRUE(comparemat(out, before));
}

TEST_F(MatrixTest, TranslateAndScaleMultiplyOnTheRight)
{
    for (int n = 0; n < 300; ++n) {
        zrmatrix m, ref;
        Random(m);
        copymat(m, ref);
        gvector v = RandomVector();
        translatemat(m, v);
        RowMat4 t = RowMat4::Identity();
        // With the offset in the fourth column, m · T changes only the fourth column of m: m[r][3]
        // grows by m[r][0]·x + m[r][1]·y + m[r][2]·z.
        t.block<3, 1>(0, 3) = Eigen::Vector3f(v.x, v.y, v.z);
        EXPECT_TRUE(E(m).isApprox(E(ref) * t, 1e-5f));
        copymat(ref, m);
        scalemat(m, v.x, v.y, v.z);
        RowMat4 s = Eigen::Vector4f(v.x, v.y, v.z, 1.0f).asDiagonal();
        // Each element is m[r][c] times one factor, and the other terms of Eigen's sum are
        // products with zero, so exact equality can be asked for.
        EXPECT_EQ(E(m), E(ref) * s);  // one product per element: exact
        setmat(ref);
        translatemat(v.x, v.y, v.z);
        copymat(ref, m);
        translatemat(m, v.x, v.y, v.z);
        // The form for the current matrix and the form with an explicit matrix start from the same
        // ref and must agree to the bit.
        EXPECT_TRUE(comparemat(matrix_stack_top(), m));
    }
}

TEST_F(MatrixTest, RotationBuildersAreTransposedTextbookForms)
{
    for (int n = 0; n < 500; ++n) {
        zrmatrix m, ref;
        Random(m);
        copymat(m, ref);
        quaternion q = RandomUnit();
        rotatemat(m, q);
        Eigen::Quaternionf eq(q.w, q.x, q.y, q.z);
        RowMat4 r = RowMat4::Identity();
        // rotatemat multiplies by the transpose of the usual column-vector rotation, that is, by
        // the turn through the opposite angle. QuaternionToMatrix3x3 is untransposed, so the two
        // cannot be exchanged without a transpose.
        r.topLeftCorner<3, 3>() = eq.toRotationMatrix().transpose();
        EXPECT_TRUE(E(m).isApprox(E(ref) * r, 1e-5f));
        // The scalar-first form is the same matrix.
        zrmatrix m2;
        copymat(ref, m2);
        rotatemat(m2, q.w, q.x, q.y, q.z);
        EXPECT_TRUE(comparemat(m, m2));

        gvector axis = Normalize(RandomVector());
        float angle = uni(rng);
        // m still holds the product from above, yet the expected value is a alone: rotateanglemat
        // replaces the matrix, while rotatemat multiplies onto it. The angle is in radians.
        rotateanglemat(m, axis, angle);
        RowMat4 a = RowMat4::Identity();
        a.topLeftCorner<3, 3>() =
            Eigen::AngleAxisf(angle, Eigen::Vector3f(axis.x, axis.y, axis.z)).toRotationMatrix().transpose();
        EXPECT_TRUE(E(m).isApprox(a, 1e-5f));
    }
    // (1, 0, 0, 0) with the scalar first is the identity rotation.
    zrmatrix m, before;
    // The values 0.5 to 15.5 contain no zero, so a product with the identity reproduces them bit
    // for bit and no sign of zero can get in the way.
    Fill(m, 0.5f);
    setmat(m);
    copymat(m, before);
    rotatemat(1, 0, 0, 0);
    EXPECT_TRUE(comparemat(matrix_stack_top(), before));
}

TEST_F(MatrixTest, LookAt)
{
    for (int n = 0; n < 300; ++n) {
        gvector eye = RandomVector(), at = RandomVector(), up = RandomVector();
        zrmatrix m;
        identitymat(m);
        lookatmat(eye, at, up, m);
        // The rotation part is GLM's view rotation read in the other storage order.
        glm::mat4 g = glm::lookAtRH(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(at.x, at.y, at.z),
                                    glm::vec3(up.x, up.y, up.z));
        const float* gp = glm::value_ptr(g);
        // gp[4 * r + c] is column r, row c in GLM, so the side, up and backward vectors stand in
        // the columns of m. For example m[0][1] is compared with gp[1], the x component of the up
        // vector.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c], gp[4 * r + c], 1e-4f);
        // Fourth column: minus the rotated eye.
        Eigen::Vector3f t = -(E(m).topLeftCorner<3, 3>() * Eigen::Vector3f(eye.x, eye.y, eye.z));
        EXPECT_TRUE(Eigen::Vector3f(m[0][3], m[1][3], m[2][3]).isApprox(t, 1e-4f));
        EXPECT_EQ(m[3][3], 1.0f);
    }
    // Up parallel to the view direction: s and u vanish, so the first two columns are zero.
    zrmatrix m;
    identitymat(m);
    // The view direction is (0, 1, 0), the same as up, so their cross product is zero. The third
    // column still holds minus the view direction, which gives the −1 in m[1][2] below.
    lookatmat(gvector(0, 0, 0), gvector(0, 5, 0), gvector(0, 1, 0), m);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(m[r][0], 0.0f);
        EXPECT_EQ(m[r][1], 0.0f);
    }
    EXPECT_EQ(m[1][2], -1.0f);
    // The unused form changes nothing.
    zrmatrix before;
    copymat(m, before);
    lookatmatoptneg(m, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(comparemat(m, before));
}

TEST_F(MatrixTest, Projections)
{
    for (int n = 0; n < 200; ++n) {
        // l is at most −1 and r at least 1, likewise b and t, and zf is at least 10 beyond zn. No
        // divisor of the projection formulas gets near zero.
        float l = -1.0f - std::fabs(uni(rng)), r = 1.0f + std::fabs(uni(rng));
        float b = -1.0f - std::fabs(uni(rng)), t = 1.0f + std::fabs(uni(rng));
        float zn = 0.1f + std::fabs(uni(rng)), zf = zn + 10.0f + std::fabs(uni(rng)) * 100.0f;
        zrmatrix m;
        identitymat(m);
        frustummat(l, r, b, t, zn, zf, m);
        glm::mat4 g = glm::frustumRH_NO(l, r, b, t, zn, zf);
        // m is row-major and GLM column-major, so equal memory means that m is the transpose of
        // GLM's matrix: GLM's g[2][3] = −1 stands in m[2][3].
        EXPECT_EQ(std::memcmp(&m[0][0], glm::value_ptr(g), 64), 0) << n;

        float fovy = 20.0f + std::fabs(uni(rng)) * 30.0f, aspect = 0.5f + std::fabs(uni(rng));
        identitymat(m);
        // fovy is in degrees here, hence glm::radians for the reference. The tolerance below grows
        // with the element, as the depth terms can be far larger than 1.
        perspectivemat(fovy, aspect, zn, zf, m);
        glm::mat4 p = glm::perspectiveRH_NO(glm::radians(fovy), aspect, zn, zf);
        const float* pp = glm::value_ptr(p);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR((&m[0][0])[i], pp[i], 1e-4f * (1 + std::fabs(pp[i])));
        // On the current matrix.
        identitymat();
        perspectivemat(fovy, aspect, zn, zf);
        EXPECT_TRUE(comparemat(matrix_stack_top(), m));
        identitymat();
        frustummat(l, r, b, t, zn, zf);
        EXPECT_EQ(std::memcmp(&matrix_stack_top()[0][0], glm::value_ptr(g), 64), 0);
    }
}

namespace {

using SolverRows = Eigen::Matrix<float, 15, 15, Eigen::RowMajor>;

}  // namespace

TEST_F(MatrixTest, LUSolverAgainstEigen)
{
    for (int n = 1; n <= 15; ++n) {
        for (int rep = 0; rep < 40; ++rep) {
            // The solver gets a bare pointer and n, so rows are 15 floats apart whatever n is:
            // element (i, j) is at 15·i + j, even for a 2x2 system.
            SolverRows a = SolverRows::Zero();
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) a(i, j) = uni(rng);
            // A separate copy of the system, because LUsolver overwrites a with the factors and
            // the product check below needs the original rows.
            Eigen::MatrixXf A = a.topLeftCorner(n, n);
            // Singular values come in decreasing order, so index n − 1 is the smallest. Skipping
            // small ones keeps ill-conditioned systems from failing on rounding alone.
            if (std::fabs(A.determinant()) < 1e-2f || A.jacobiSvd().singularValues()(n - 1) < 0.05f) continue;
            Eigen::VectorXf b = Eigen::VectorXf::Random(n);
            Eigen::VectorXf want = A.partialPivLu().solve(b);
            float bb[15], x[15];
            for (int i = 0; i < n; ++i) bb[i] = b[i];
            ASSERT_EQ(LUsolver(a.data(), n, bb, x), 1);
            float scale = 1.0f + want.cwiseAbs().maxCoeff();
            for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], want[i], 2e-3f * scale) << n << ' ' << i;
            // The factors are those of partial pivoting: L·U = P·A.
            const int32_t* perm = LUpermutation();
            Eigen::MatrixXf L = Eigen::MatrixXf::Identity(n, n), U = Eigen::MatrixXf::Zero(n, n), PA(n, n);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    // Rows are not moved in memory: row i of the factors is row perm[i] of a.
                    // Multipliers lie left of the diagonal, U on and right of it, and the ones on
                    // L's diagonal are not stored, so L starts as the identity.
                    if (j < i) L(i, j) = a(perm[i], j);
                    else U(i, j) = a(perm[i], j);
                }
                PA.row(i) = A.row(perm[i]);
            }
            EXPECT_TRUE((L * U).isApprox(PA, 1e-4f));
            // The pivot is the largest candidate of its column in magnitude, so no multiplier
            // exceeds 1. A wrong pivot choice could still pass the product check but would show
            // here.
            EXPECT_LE(L.cwiseAbs().maxCoeff(), 1.0f);
        }
    }
}

TEST_F(MatrixTest, LUPivotThreshold)
{
    // Column 0 below 1e-15 everywhere: fails.
    SolverRows a = SolverRows::Zero();
    a(0, 0) = 1e-16f;
    a(1, 0) = -1e-16f;
    a(0, 1) = 1;
    a(1, 1) = 2;
    float b[2] = {1, 2}, x[2] = {7, 7};
    EXPECT_EQ(LUsolver(a.data(), 2, b, x), 0);
    // Just above it: factorised.
    a(0, 0) = 1e-14f;
    a(1, 0) = 0.0f;
    // The whole system is written again because the failed call had the same storage to work in.
    a(0, 1) = 1;
    a(1, 1) = 2;
    float b2[2] = {1, 2};
    EXPECT_EQ(LUsolver(a.data(), 2, b2, x), 1);
    // n = 1 is never checked.
    SolverRows z = SolverRows::Zero();
    EXPECT_EQ(LUfactorize(z.data(), 1), 1);
    // The first of equal candidates wins the pivot.
    SolverRows e = SolverRows::Zero();
    e(0, 0) = 2;
    e(1, 0) = -2;
    e(0, 1) = 1;
    e(1, 1) = 1;
    // The system is 2x + y = 3 and −2x + y = −1. With row 0 as pivot the multiplier is −1, row 1
    // becomes 2y = 2, and so y = 1 and x = 1.
    float b3[2] = {3, -1};
    ASSERT_EQ(matrixsolver(e.data(), 2, b3, x), 1);
    EXPECT_EQ(LUpermutation()[0], 0);
    EXPECT_FLOAT_EQ(x[0], 1.0f);
    EXPECT_FLOAT_EQ(x[1], 1.0f);
    int32_t p = 1, q = 2;
    LUswap(p, q);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(q, 1);
}

TEST_F(MatrixTest, GaussSeidel)
{
    // Diagonally dominant systems converge to Eigen's solution.
    for (int n = 1; n <= 15; ++n) {
        SolverRows a = SolverRows::Zero();
        for (int i = 0; i < n; ++i) {
            // At most 14 off-diagonal values of up to 0.03 add up to 0.42, against a diagonal of
            // at least 2. This dominance guarantees convergence.
            for (int j = 0; j < n; ++j) a(i, j) = uni(rng) * 0.01f;
            a(i, i) = 2.0f + std::fabs(uni(rng));
        }
        Eigen::VectorXf b = Eigen::VectorXf::Random(n);
        Eigen::VectorXf want = Eigen::MatrixXf(a.topLeftCorner(n, n)).partialPivLu().solve(b);
        // x is both the starting guess and the result, so it must be initialised before the call.
        float x[15] = {};
        EXPECT_EQ(gaussseidelsolver(a.data(), n, b.data(), x), 1) << n;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], want[i], 1e-5f);
    }
    // Starting at the solution: one sweep with zero residual.
    SolverRows a = SolverRows::Zero();
    a(0, 0) = 2;
    a(1, 1) = 4;
    float b[2] = {2, 8}, x[2] = {1, 2};
    EXPECT_EQ(gaussseidelsolver(a.data(), 2, b, x), 1);
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[1], 2.0f);
    // With no equations there is nothing left to reduce, so n = 0 counts as converged.
    EXPECT_EQ(gaussseidelsolver(a.data(), 0, b, x), 1);

    // A system that does not converge: 0 after nine sweeps, x holding the ninth sweep.
    SolverRows d = SolverRows::Zero();
    d(0, 0) = 1;
    d(0, 1) = 2;
    d(1, 0) = 3;
    d(1, 1) = 1;
    float db[2] = {1, 1}, dx[2] = {0, 0};
    // Each sweep maps x1 to 6·x1 − 2, so the error grows sixfold: x1 runs 0, −2, −14 and reaches
    // −4031078 after nine sweeps. The caller must check the return value, as x is overwritten even
    // on failure.
    EXPECT_EQ(gaussseidelsolver(d.data(), 2, db, dx), 0);
    double rx[2] = {0, 0};
    for (int sweep = 0; sweep < 9; ++sweep) {  // x0 = 1 − 2·x1, x1 = 1 − 3·x0
        rx[0] = 1 - 2 * rx[1];
        // Uses the x0 of the same sweep, which is what sets Gauss-Seidel apart from Jacobi. The
        // values stay whole numbers below 2^24, so float holds them exactly.
        rx[1] = 1 - 3 * rx[0];
    }
    EXPECT_FLOAT_EQ(dx[0], static_cast<float>(rx[0]));
    EXPECT_FLOAT_EQ(dx[1], static_cast<float>(rx[1]));
}
