// Free vector helpers: 3x3 matrices, random directions, trackball and stick mapping,
// growing-sphere contact time and the planes of a box-shaped view volume.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"

// A value record of four floats and a flag; defaults to zeros and 1.
struct FloatQuadWithFlag {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t flag = 1;
};

// 3x3 matrices: nine floats, row-major (m[3r + c]).
// In place by cofactors; left unchanged when |det| <= 1e-4.
void InvertMatrix3x3(float* m);
void TransposeMatrix3x3(float* m);
float Determinant3x3(const float* m);

// out = upper-left 3x3 of the row-major 4x4 m4 times v (no translation).
void RotateVectorByMatrix(gvector& out, const gvector& v, const float (*m4)[4]);
// out[i] = (int)(row i of m4 · v) for rows 0 and 1, truncated toward zero.
void MatrixRowsToInt2(const gvector& v, const float (*m4)[4], int* out);
// out = p × m for 4x4 matrices; out must be a third matrix.
void PremultiplyMatrix(float (*out)[4], const float (*m)[4], const float (*p)[4]);

// A random direction of the given radius, uniform over the latitude band whose sines lie
// between sinLow and sinHigh; drawn from the C library's rand().
void RandomVectorOnSphere(gvector& out, float radius, float sinLow, float sinHigh);
// The same, drawn from the global Mersenne-Twister generator.
void RandomVectorOnSphereMT(gvector& out, float radius, float sinLow, float sinHigh);

// Trackball mapping onto a sphere of radius 0.95.
void MapPointToSphere(gvector& out, float x, float y);
void ApplyRadialDeadzone(float& outX, float& outY, float x, float y, float deadzone);
void ApplyRadialDeadzoneRange(float& outX, float& outY, float x, float y, float deadzone,
                              float saturation);

// The earliest time t >= 0 at which a point at relative position p moving with relative
// velocity v touches a sphere about the origin of radius radius + rate·t; −1 for never.
float SphereSweepHitTime(const gvector& p, const gvector& v, gvector& outNormal, float rate,
                         float radius);
float SphereSweepHitTimeFromPoints(const gvector& posA, const gvector& velA, const gvector& posB,
                                   const gvector& velB, gvector& outNormal, float radius,
                                   float rate, float velScale);

// Six planes (nx, ny, nz, d) in the order x-min, x-max, y-min, y-max, far, near of the box
// spanned from origin: lo = (x min, y min, near), hi = (x max, y max, far). Normals point
// inwards: X is inside when n·X + d >= 0 for all six.
void BuildFrustumPlanes(float (*planes)[4], const gvector& lo, const gvector& hi,
                        const gvector& origin, const gvector& forward, const gvector& right,
                        const gvector& up);
