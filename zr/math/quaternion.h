// Rotation quaternions (x, y, z, w), scalar part last, identity (0, 0, 0, 1).
// A unit quaternion q stands for the rotation matrix R(q) that QuaternionToMatrix3x3 builds;
// it rotates column vectors: v' = R(q)·v.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "zr/math/gvector.h"

struct quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr quaternion() = default;
    constexpr quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // Reads "x y z w" like the gvector text form. Only when all four values are present is
    // the result normalised (without a zero check); otherwise missing values keep the
    // identity's and nothing is normalised ("0 0 1" gives (0, 0, 1, 1)).
    explicit quaternion(const char* text);

    // this = this ⊗ o (Hamilton product, this on the left).
    constexpr quaternion& operator*=(const quaternion& o)
    {
        float nx = x * o.w + o.x * w + (y * o.z - z * o.y);
        float ny = y * o.w + o.y * w + (z * o.x - o.z * x);
        float nz = z * o.w + o.z * w + (x * o.y - y * o.x);
        float nw = w * o.w - (x * o.x + y * o.y + z * o.z);
        x = nx; y = ny; z = nz; w = nw;
        return *this;
    }

    // One explicit step q += ½·(q ⊗ (omega, 0)), omega in the body frame and already
    // multiplied by the time step; renormalised when |q|² > 1e-12.
    void Integrate(const gvector& omega);
};

constexpr quaternion operator*(quaternion a, const quaternion& b) { return a *= b; }
constexpr bool operator==(const quaternion& a, const quaternion& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr float QuaternionDot(const quaternion& a, const quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Spherical interpolation along the shorter arc from a (t = 0) to b (t = 1); nearly parallel
// rotations are blended linearly and renormalised. The result is a unit quaternion.
void SlerpQuaternion(quaternion& out, const quaternion& a, const quaternion& b, float t);

// m: nine floats, row-major (m[3r + c]). Defined here, like RotateVectorAroundAxis below, so
// that callers in every library build it in registers instead of calling out.
inline void QuaternionToMatrix3x3(float* m, const quaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - w * z);
    m[2] = 2.0f * (x * z + w * y);
    m[3] = 2.0f * (x * y + w * z);
    m[4] = 1.0f - 2.0f * (x * x + z * z);
    m[5] = 2.0f * (y * z - w * x);
    m[6] = 2.0f * (x * z - w * y);
    m[7] = 2.0f * (y * z + w * x);
    m[8] = 1.0f - 2.0f * (x * x + y * y);
}
void Matrix3x3ToQuaternion(quaternion& out, const float* m);

// out: sixteen floats, row-major; rotation R(q) in the upper 3x3, position in the fourth column.
void MakeMatrixFromQuatPos(float* out, const gvector& position, const quaternion& q);
// The inverse of MakeMatrixFromQuatPos (a view matrix): the transposed rotation and the
// position rotated by it and negated in the fourth column.
void MakeInverseMatrixFromQuatPos(float* out, const gvector& position, const quaternion& q);

// The arc between two directions; the scalar part is negative, so through R it carries b
// onto a. Opposite directions give the half turn (0, 1, 0, 0); a zero input the identity.
void ShortestArcQuaternion(quaternion& out, const gvector& a, const gvector& b);
// The rotation vector (axis times angle) of conj(qa) ⊗ qb, the shorter way round.
void RotationVectorBetween(gvector& out, const quaternion& qa, const quaternion& qb);
// (a × b, a·b), not normalised; the identity when |a × b| < 1e-5.
void QuaternionFromVectors(quaternion& out, const gvector& a, const gvector& b);
// out = v rotated right-handedly by angle radians about the unit axis: R(q)·v with
// q = (axis·sin(angle/2), cos(angle/2)), R(q) as QuaternionToMatrix3x3 builds it and each
// component summed (m[r][0]·v.x + m[r][1]·v.y) + m[r][2]·v.z. out may be v or axis.
inline void RotateVectorAroundAxis(gvector& out, const gvector& v, const gvector& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    const float c = std::cos(angle * 0.5f);
#if defined(__SSE__)
    // The columns of R(q) three elements at a time. Every lane does the operations of the
    // scalar form below in its order, so the result is the same to the bit.
    const __m128 q = _mm_mul_ps(_mm_setr_ps(axis.x, axis.y, axis.z, 0.0f), _mm_set1_ps(s));  // x y z
    const __m128 sq = _mm_mul_ps(q, q);                                                      // xx yy zz
    const __m128 cr = _mm_mul_ps(q, _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 0, 2, 1)));          // xy yz zx
    const __m128 wq = _mm_mul_ps(_mm_set1_ps(c), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 0, 2)));  // wz wx wy
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 plus = _mm_mul_ps(two, _mm_add_ps(cr, wq));   // m10 m21 m02
    const __m128 minus = _mm_mul_ps(two, _mm_sub_ps(cr, wq));  // m01 m12 m20
    const __m128 sums = _mm_add_ps(_mm_shuffle_ps(sq, sq, _MM_SHUFFLE(3, 0, 0, 1)),  // yy xx xx
                                   _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(3, 1, 2, 2))); // zz zz yy
    const __m128 diag = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(two, sums));  // m00 m11 m22
    const __m128 t0 = _mm_shuffle_ps(diag, plus, _MM_SHUFFLE(0, 0, 0, 0));     // m00 m00 m10 m10
    const __m128 t1 = _mm_shuffle_ps(minus, diag, _MM_SHUFFLE(1, 1, 0, 0));    // m01 m01 m11 m11
    const __m128 t2 = _mm_shuffle_ps(plus, minus, _MM_SHUFFLE(1, 1, 2, 2));    // m02 m02 m12 m12
    const __m128 c0 = _mm_shuffle_ps(t0, minus, _MM_SHUFFLE(2, 2, 2, 0));      // m00 m10 m20
    const __m128 c1 = _mm_shuffle_ps(t1, plus, _MM_SHUFFLE(1, 1, 2, 0));       // m01 m11 m21
    const __m128 c2 = _mm_shuffle_ps(t2, diag, _MM_SHUFFLE(2, 2, 2, 0));       // m02 m12 m22
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(v.x)), _mm_mul_ps(c1, _mm_set1_ps(v.y))),
                                _mm_mul_ps(c2, _mm_set1_ps(v.z)));
    out = gvector(_mm_cvtss_f32(r), _mm_cvtss_f32(_mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1))),
                  _mm_cvtss_f32(_mm_movehl_ps(r, r)));
#else
    const float vx = v.x, vy = v.y, vz = v.z;
    float m[9];
    QuaternionToMatrix3x3(m, quaternion(axis.x * s, axis.y * s, axis.z * s, c));
    out = gvector(m[0] * vx + m[1] * vy + m[2] * vz, m[3] * vx + m[4] * vy + m[5] * vz,
                  m[6] * vx + m[7] * vy + m[8] * vz);
#endif
}
