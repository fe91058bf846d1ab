// Rotation quaternions (x, y, z, w), scalar part last, identity (0, 0, 0, 1).
// A unit quaternion q stands for the rotation matrix R(q) that QuaternionToMatrix3x3 builds;
// it rotates column vectors: v' = R(q)·v.
#pragma once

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

// m: nine floats, row-major (m[3r + c]).
void QuaternionToMatrix3x3(float* m, const quaternion& q);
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
// out = v rotated right-handedly by angle radians about the unit axis.
void RotateVectorAroundAxis(gvector& out, const gvector& v, const gvector& axis, float angle);
