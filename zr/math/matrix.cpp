// The 4x4 matrix library, its current matrix and stack, and the dense solvers.
// Compiled into the renderer plug-ins as well: depends on nothing but the kernel's assertion.
#include "zr/math/matrix.h"

#include <cmath>
#include <numbers>
#include <cstring>

#include "zr/kernel/zrmalloc.h"

namespace {

// Implements 4x4 matrix arithmetic, a current matrix with a bounded stack, and direct and
// iterative solvers for small linear systems. The overloads without a matrix argument work on the
// shared current matrix and forward to the versions that take one. Rotation, look-at and
// projection calls build a factor and multiply it in on the right, so the factor added last acts
// first on a column vector. The direct solver fills a shared row permutation, factorises in place,
// then substitutes forwards and backwards through that permutation. The matrices, stack and
// permutation are plain globals, so callers on several threads must serialise their use.
constexpr int kStackSlots = 20;

zrmatrix m_mat;                      // the current matrix
zrmatrix g_stack[kStackSlots];
int32_t g_depth = 0;
int32_t g_perm[kSolverMaxEquations + 1];

void Zero(zrmatrix& m) { std::memset(m, 0, sizeof(zrmatrix)); }

// m = m × X through two temporaries.
void PostMultiply(zrmatrix& m, const zrmatrix& x)
{
    zrmatrix r;
    multmat(m, x, r);
    copymat(r, m);
}

// Expects a unit quaternion, since nothing here normalises it. For 90 degrees about z, qw = qz =
// 0.7071 gives x[0][1] = 1 and x[1][0] = -1, so multmat2 turns (1, 0, 0) into (0, -1, 0) and
// multmat2r turns it into (0, 1, 0).
void RotationX(zrmatrix& x, float qw, float qx, float qy, float qz)
{
    Zero(x);
    x[0][0] = 1.0f - 2.0f * (qy * qy + qz * qz);
    x[0][1] = 2.0f * (qx * qy + qw * qz);
    x[0][2] = 2.0f * (qx * qz - qw * qy);
    x[1][0] = 2.0f * (qx * qy - qw * qz);
    x[1][1] = 1.0f - 2.0f * (qx * qx + qz * qz);
    x[1][2] = 2.0f * (qy * qz + qw * qx);
    x[2][0] = 2.0f * (qx * qz + qw * qy);
    x[2][1] = 2.0f * (qy * qz - qw * qx);
    x[2][2] = 1.0f - 2.0f * (qx * qx + qy * qy);
    x[3][3] = 1.0f;
}

// Each of the pairs l and r, b and t, n and f must differ, because their differences are divisors.
// The -1 in x[2][3] and the depth term in x[3][2] sit in transposed places, matching the rotation
// builder.
void FrustumX(zrmatrix& x, float l, float r, float b, float t, float n, float f)
{
    Zero(x);
    x[0][0] = 2.0f * n / (r - l);
    x[2][0] = (r + l) / (r - l);
    x[1][1] = 2.0f * n / (t - b);
    x[2][1] = (t + b) / (t - b);
    x[2][2] = -(f + n) / (f - n);
    x[3][2] = -(2.0f * f * n) / (f - n);
    x[2][3] = -1.0f;
}

void PerspectiveX(zrmatrix& x, float fovy, float aspect, float znear, float zfar)
{
    // Dividing by 360 rather than 180 halves the angle while converting it to radians. With fovy
    // 90, znear 1 and aspect 2, ymax is 1 and xmax is 2, so x[0][0] is 0.5 and x[1][1] is 1.
    float ymax = static_cast<float>(std::tan(fovy * std::numbers::pi / 360.0)) * znear;
    float xmax = aspect * ymax;
    Zero(x);
    x[0][0] = 2.0f * znear / (2.0f * xmax);
    x[1][1] = 2.0f * znear / (2.0f * ymax);
    x[2][0] = (xmax - xmax) / (2.0f * xmax);
    x[2][1] = (ymax - ymax) / (2.0f * ymax);
    x[2][2] = -(znear + zfar) / (zfar - znear);
    x[3][2] = -(2.0f * zfar * znear) / (zfar - znear);
    x[2][3] = -1.0f;
}

}  // namespace

zrmatrix& matrix_stack_top() { return m_mat; }

void pushmat()
{
    copymat(m_mat, g_stack[g_depth]);
    // After 19 pushes the depth is 19. A 20th push writes slot 19 and leaves the depth there, so
    // the next pop restores slot 18, the matrix of the 19th push.
    g_depth = g_depth + 1 < kStackSlots - 1 ? g_depth + 1 : kStackSlots - 1;
}

void popmat()
{
    // The depth drops before the read because pushmat leaves it one past the slot it filled. At
    // depth 0 a pop copies slot 0 again, which is all zeros if nothing was ever pushed.
    g_depth = g_depth - 1 > 0 ? g_depth - 1 : 0;
    copymat(g_stack[g_depth], m_mat);
}

void setmat(const zrmatrix& m) { copymat(m, m_mat); }
void identitymat() { identitymat(m_mat); }
void multmat(const zrmatrix& m) { PostMultiply(m_mat, m); }

void identitymat(zrmatrix& m)
{
    Zero(m);
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0f;
}

void copymat(const zrmatrix& src, zrmatrix& dst) { std::memcpy(dst, src, sizeof(zrmatrix)); }

bool comparemat(const zrmatrix& a, const zrmatrix& b)
{
    // Bytes are compared, not float values: 0.0 and -0.0 count as different, while NaNs with the
    // same bits count as equal.
    return std::memcmp(a, b, sizeof(zrmatrix)) == 0;
}

void TransposeMatrix(zrmatrix& out, const zrmatrix& in)
{
    // out must not be in: writing out[0][1] would destroy the element that out[1][0] needs later.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = in[c][r];
}

// out and in must be different matrices, because o[0] is stored before m[0] is read for o[5].
void InvertMatrix(zrmatrix& out, const zrmatrix& in)
{
    const float* m = &in[0][0];
    // 2x2 minors of the top two rows (s) and the bottom two rows (c).
    float s0 = m[0] * m[5] - m[4] * m[1];
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];
    float c5 = m[10] * m[15] - m[14] * m[11];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c0 = m[8] * m[13] - m[12] * m[9];
    // Expands along the top two rows: each top minor meets the bottom minor of the two remaining
    // columns, so s0 from columns 0 and 1 pairs with c5 from columns 2 and 3.
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == 0.0f) return;
    float k = 1.0f / det;
    float* o = &out[0][0];
    o[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * k;
    o[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * k;
    o[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * k;
    o[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * k;
    o[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * k;
    o[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * k;
    o[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * k;
    o[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * k;
    o[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * k;
    o[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * k;
    o[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * k;
    o[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * k;
    o[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * k;
    o[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * k;
    o[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * k;
    o[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * k;
}

void multmat(const zrmatrix& m, const gvector& v, gvector& out)
{
    out.x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
    out.y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
    out.z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3];
}

void multmat2(const zrmatrix& m, const gvector& v, gvector& out)
{
    out.x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
    out.y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
    out.z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
}

// Uses the columns of m as rows. For a pure rotation the transpose is the inverse, so this undoes
// multmat2.
void multmat2r(const zrmatrix& m, const gvector& v, gvector& out)
{
    out.x = m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z;
    out.y = m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z;
    out.z = m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z;
}

void multmat_w(const zrmatrix& m, const gvector& v, gvector& out)
{
    float x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
    float y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
    float z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3];
    float w = m[3][0] * v.x + m[3][1] * v.y + m[3][2] * v.z + m[3][3];
    // A zero or negative w leaves x, y and z undivided, so a caller cannot tell from out alone
    // whether the division took place.
    if (w > 0.0f) {
        float k = 1.0f / w;
        x *= k;
        y *= k;
        z *= k;
    }
    out = gvector(x, y, z);
}

void translatemat(zrmatrix& m, float x, float y, float z)
{
    // Equals m × T for a translation T, which changes only the fourth column. The offset passes
    // through the existing axes: after a scale by 2, moving by x = 1 adds 2 to m[0][3].
    for (int r = 0; r < 4; ++r) m[r][3] += m[r][0] * x + m[r][1] * y + m[r][2] * z;
}
void translatemat(zrmatrix& m, const gvector& v) { translatemat(m, v.x, v.y, v.z); }
void translatemat(float x, float y, float z) { translatemat(m_mat, x, y, z); }
void translatemat(const gvector& v) { translatemat(m_mat, v.x, v.y, v.z); }

void scalemat(zrmatrix& m, float x, float y, float z)
{
    // Scales the first three columns only, so a translation already in the fourth column keeps its
    // size.
    for (int r = 0; r < 4; ++r) {
        m[r][0] *= x;
        m[r][1] *= y;
        m[r][2] *= z;
    }
}
void scalemat(zrmatrix& m, const gvector& v) { scalemat(m, v.x, v.y, v.z); }
void scalemat(float x, float y, float z) { scalemat(m_mat, x, y, z); }
void scalemat(const gvector& v) { scalemat(m_mat, v.x, v.y, v.z); }

void rotatemat(zrmatrix& m, float w, float x, float y, float z)
{
    zrmatrix r;
    RotationX(r, w, x, y, z);
    PostMultiply(m, r);
}
void rotatemat(float w, float x, float y, float z) { rotatemat(m_mat, w, x, y, z); }
void rotatemat(zrmatrix& m, const quaternion& q) { rotatemat(m, q.w, q.x, q.y, q.z); }
void rotatemat(const quaternion& q) { rotatemat(m_mat, q.w, q.x, q.y, q.z); }

void rotateanglemat(zrmatrix& m, const gvector& axis, float angle)
{
    // The axis is not normalised here, so it must arrive with length 1. For the z axis and a
    // quarter turn, c is 0 and s is 1, giving m[0][1] = 1 and m[1][0] = -1, the same layout as the
    // quaternion builder.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float a = axis.x, b = axis.y, d = axis.z;
    m[0][0] = a * a + (1.0f - a * a) * c;
    m[0][1] = a * b * t + d * s;
    m[0][2] = a * d * t - b * s;
    m[1][0] = a * b * t - d * s;
    m[1][1] = b * b + (1.0f - b * b) * c;
    m[1][2] = b * d * t + a * s;
    m[2][0] = a * d * t + b * s;
    m[2][1] = b * d * t - a * s;
    m[2][2] = d * d + (1.0f - d * d) * c;
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void lookatmat(const gvector& eye, const gvector& at, const gvector& up, zrmatrix& m)
{
    // Normalize returns zero for lengths under 0.001, so eye and at closer than that, or an up
    // vector parallel to the view direction, give zero columns and a singular result. u needs no
    // normalising because s and f are perpendicular unit vectors.
    gvector f = Normalize(at - eye);
    gvector s = Normalize(CrossProduct(f, up));
    gvector u = CrossProduct(s, f);
    zrmatrix x;
    Zero(x);
    x[0][0] = s.x; x[0][1] = u.x; x[0][2] = -f.x;
    x[1][0] = s.y; x[1][1] = u.y; x[1][2] = -f.y;
    x[2][0] = s.z; x[2][1] = u.z; x[2][2] = -f.z;
    x[3][3] = 1.0f;
    PostMultiply(m, x);
    // Translates by -eye after the rotation has been multiplied in, so points are moved to the eye
    // first and turned second. With m the identity, eye (0, 0, 5), at the origin and up (0, 1, 0),
    // the rotation is the identity and m[2][3] becomes -5.
    for (int r = 0; r < 4; ++r) m[r][3] += -(m[r][0] * eye.x + m[r][1] * eye.y + m[r][2] * eye.z);
}

void lookatmatoptneg(zrmatrix&, float, float, float, float, float, float, float, float, float) {}

void frustummat(float l, float r, float b, float t, float n, float f, zrmatrix& m)
{
    zrmatrix x;
    FrustumX(x, l, r, b, t, n, f);
    PostMultiply(m, x);
}
void frustummat(float l, float r, float b, float t, float n, float f) { frustummat(l, r, b, t, n, f, m_mat); }

void perspectivemat(float fovy, float aspect, float znear, float zfar, zrmatrix& m)
{
    zrmatrix x;
    PerspectiveX(x, fovy, aspect, znear, zfar);
    PostMultiply(m, x);
}
void perspectivemat(float fovy, float aspect, float znear, float zfar)
{
    perspectivemat(fovy, aspect, znear, zfar, m_mat);
}

// Solvers.

void LUswap(int32_t& a, int32_t& b)
{
    int32_t t = a;
    a = b;
    b = t;
}

int32_t* LUpermutation() { return g_perm; }

int LUfactorize(float* a, int n)
{
    if (n <= 1) return 1;
    ZRASSERT(n <= kSolverMaxEquations);
    auto A = [a](int r, int c) -> float& { return a[r * kSolverRowStride + c]; };
    for (int i = 0; i < n - 1; ++i) {
        int best = i;
        float bestMag = std::fabs(A(g_perm[i], i));
        for (int j = i + 1; j < n; ++j) {
            float mag = std::fabs(A(g_perm[j], i));
            if (mag > bestMag) {
                bestMag = mag;
                best = j;
            }
        }
        if (static_cast<double>(bestMag) < 1e-15) return 0;
        // Only the permutation entries are swapped; the rows of a stay where they are. Every later
        // access must therefore go through g_perm.
        LUswap(g_perm[i], g_perm[best]);
        const int pivotRow = g_perm[i];
        for (int j = i + 1; j < n; ++j) {
            const int row = g_perm[j];
            float l = A(row, i) / A(pivotRow, i);
            // The multiplier takes the place of the element it eliminates, so a ends up holding
            // both factors, with the unit diagonal of the lower one implied. Rows (1, 2) and (4,
            // 4) give the permutation 1, 0 and a multiplier of 0.25, and the first row becomes
            // (0.25, 1).
            A(row, i) = l;
            for (int k = i + 1; k < n; ++k) A(row, k) -= A(pivotRow, k) * l;
        }
    }
    return 1;
}

// Overwrites a with its factors and b with the forward-substituted values, so callers needing
// either again must keep a copy. When factorisation fails, b and x are untouched but a may already
// be partly reduced.
int LUsolver(float* a, int n, float* b, float* x)
{
    ZRASSERT(n >= 1 && n <= kSolverMaxEquations);
    for (int i = 0; i < n; ++i) g_perm[i] = i;
    if (!LUfactorize(a, n)) return 0;
    auto A = [a](int r, int c) -> float& { return a[r * kSolverRowStride + c]; };
    // Forward substitution, with b indexed by original row. For rows (1, 2) and (4, 4) with b =
    // (3, 8), b[0] becomes 3 - 0.25 * 8 = 1.
    for (int i = 1; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < i; ++j) sum += static_cast<double>(A(g_perm[i], j)) * b[g_perm[j]];
        b[g_perm[i]] -= static_cast<float>(sum);
    }
    x[n - 1] = b[g_perm[n - 1]] / A(g_perm[n - 1], n - 1);
    // Back substitution from the last unknown; x is in unknown order and needs no permutation. The
    // same example gives x[1] = 1 / 1 = 1, then x[0] = (8 - 4 * 1) / 4 = 1.
    for (int j = n - 2; j >= 0; --j) {
        double sum = 0.0;
        for (int k = j + 1; k < n; ++k) sum += static_cast<double>(A(g_perm[j], k)) * x[k];
        x[j] = static_cast<float>(b[g_perm[j]] - sum) / A(g_perm[j], j);
    }
    return 1;
}

int gaussseidelsolver(const float* a, int n, const float* b, float* x)
{
    if (n <= 0) return 1;
    ZRASSERT(n <= kSolverMaxEquations);
    for (int sweep = 0; sweep < 9; ++sweep) {
        float largest = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float* row = a + i * kSolverRowStride;
            double below = 0.0, rest = 0.0;
            for (int j = 0; j < i; ++j) below += static_cast<double>(row[j]) * x[j];
            // The sum starts at j = i, so r is the full residual of the row and is added to x[i]
            // as a correction. Entries below i already hold this sweep's values. Every diagonal
            // element must be nonzero.
            for (int j = i; j < n; ++j) rest += static_cast<double>(row[j]) * x[j];
            float r = static_cast<float>(b[i] - below - rest);
            x[i] += r / row[i];
            if (std::fabs(r) > largest) largest = std::fabs(r);
        }
        // Residuals are measured before each correction, so success shows one sweep late: 4x = 8
        // from x = 0 reaches 2 in the first sweep and returns 1 after the second.
        if (largest < 1e-6f) return 1;
    }
    return 0;
}

// Same terms as LUsolver: a and b are overwritten, and the shared permutation is reset.
int matrixsolver(float* a, int n, float* b, float* x) { return LUsolver(a, n, b, x); }
