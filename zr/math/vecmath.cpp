// 3x3 matrices, random directions, trackball and stick mapping, sphere sweeps and the
// planes of a box-shaped view volume.
#include "zr/math/vecmath.h"

#include <cmath>
#include <numbers>
#include <cstdlib>

#include "zr/math/quaternion.h"
#include "zr/utils/zrrandom.h"

// Expansion along the first row. The middle cofactor has its minus sign folded in (m5·m6 − m3·m8),
// which is why all three terms are added.
float Determinant3x3(const float* m)
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void InvertMatrix3x3(float* m)
{
    float det = Determinant3x3(m);
    // The limit is absolute, so scale counts: a uniform scale of 0.04 has determinant 0.000064 and
    // stays uninverted. Written as a negated "greater than", the test also returns for a NaN
    // determinant.
    if (!(std::fabs(det) > 1e-4f)) return;
    // Results go to r first, because every cofactor still needs the original entries of m.
    float r[9];
    r[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    r[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    r[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    r[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    r[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    r[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    r[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    r[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    r[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    for (int i = 0; i < 9; ++i) m[i] = r[i];
}

void TransposeMatrix3x3(float* m)
{
    float t;
    t = m[1]; m[1] = m[3]; m[3] = t;
    t = m[2]; m[2] = m[6]; m[6] = t;
    t = m[5]; m[5] = m[7]; m[7] = t;
}

void RotateVectorByMatrix(gvector& out, const gvector& v, const float (*m)[4])
{
    // The whole vector is built before it is assigned, so out and v may be the same object.
    out = gvector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                  m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

void MatrixRowsToInt2(const gvector& v, const float (*m)[4], int* out)
{
    out[0] = static_cast<int>(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z);
    out[1] = static_cast<int>(m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z);
}

void PremultiplyMatrix(float (*out)[4], const float (*m)[4], const float (*p)[4])
{
    // Row i of p weights the rows of m. Entries of both inputs are read again after the first
    // writes, hence the need for a separate out.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = p[i][0] * m[0][j] + p[i][1] * m[1][j] + p[i][2] * m[2][j] + p[i][3] * m[3][j];
}

namespace {

// s is the sine of the latitude, so evenly spread s gives evenly spread area on the sphere. It
// must lie in [-1, 1], or asin yields NaN. With s = 0.5 the latitude is 30 degrees and z is half
// the radius.
void SphereFromSineLatitude(gvector& out, float radius, float lon, float s)
{
    float lat = static_cast<float>(std::asin(static_cast<double>(s)));
    float cl = std::cos(lat);
    out = gvector(radius * cl * std::cos(lon), radius * cl * std::sin(lon), radius * std::sin(lat));
}

}  // namespace

void RandomVectorOnSphere(gvector& out, float radius, float sinLow, float sinHigh)
{
    constexpr double kInv31 = 1.0 / 2147483648.0;
    int r1 = std::rand();
    // The factor 2.0 turns the product into a double before it could overflow an int. The scale
    // expects rand() to reach 2^31 - 1; a smaller RAND_MAX would cover only part of the circle.
    float lon = static_cast<float>(r1 * 2.0 * std::numbers::pi * kInv31);
    int r2 = std::rand();
    float s = static_cast<float>(r2) * (sinHigh - sinLow) * static_cast<float>(kInv31) + sinLow;
    SphereFromSineLatitude(out, radius, lon, s);
}

void RandomVectorOnSphereMT(gvector& out, float radius, float sinLow, float sinHigh)
{
    float u1 = RandomFloat01();
    float u2 = RandomFloat01();
    float lon = u1 * static_cast<float>(2.0 * std::numbers::pi);
    float s = u2 * (sinHigh - sinLow) + sinLow;
    SphereFromSineLatitude(out, radius, lon, s);
}

void MapPointToSphere(gvector& out, float x, float y)
{
    float d = x * x + y * y;
    // 0.9025 is 0.95 squared. Both branches give z = 0 at the rim, so the mapping has no jump
    // there.
    if (d > 0.9025f) {
        double k = 0.95 / std::sqrt(static_cast<double>(d));
        out = gvector(static_cast<float>(x * k), static_cast<float>(y * k), 0.0f);
    } else {
        out = gvector(x, y, std::sqrt(0.9025f - d));
    }
}

void ApplyRadialDeadzoneRange(float& outX, float& outY, float x, float y, float deadzone,
                              float saturation)
{
    float len = std::sqrt(x * x + y * y);
    // With a deadzone of zero or more, a zero length never reaches the division. Saturation must
    // exceed deadzone. For (0, 0.7) with 0.1 and 0.9, k = 0.6 / 0.8 = 0.75.
    if (deadzone < len) {
        float l = len < saturation ? len : saturation;
        float k = (l - deadzone) / (saturation - deadzone);
        outX = x / len * k;
        outY = y / len * k;
    } else {
        outX = 0.0f;
        outY = 0.0f;
    }
}

void ApplyRadialDeadzone(float& outX, float& outY, float x, float y, float deadzone)
{
    ApplyRadialDeadzoneRange(outX, outY, x, y, deadzone, 1.0f);
}

float SphereSweepHitTime(const gvector& p, const gvector& v, gvector& outNormal, float rate,
                         float radius)
{
    if (rate <= 0.0f) return -1.0f;
    // Squaring |p + v t| = radius + rate t gives a t² + b t + h = 0, and h > 0 means that the
    // point starts outside.
    float h = LengthSquared(p) - radius * radius;
    if (h > 0.0f) {
        float a = LengthSquared(v) - rate * rate;
        if (a == 0.0f) return -1.0f;
        float b = 2.0f * (DotProduct(p, v) - rate * radius);
        if (a > 0.0f && b > 0.0f) return -1.0f;  // separating
        float d = b * b - 4.0f * a * h;
        if (d < 0.0f) return -1.0f;
        // For a > 0 this is the earlier root, for a < 0 the only positive one. With p = (10, 0,
        // 0), v = (-2, 0, 0) and rate and radius 1: h = 99, a = 3, b = -42, d = 576, t = (-42 +
        // 24) / -6 = 3.
        float t = (b + std::sqrt(d)) / (-2.0f * a);
        if (t > 0.0f) {
            const gvector at = p + v * t;
            // At contact the distance from the origin equals r, so dividing by r gives a unit
            // normal without another square root.
            const float r = radius + rate * t;
            outNormal = gvector(at.x / r, at.y / r, at.z / r);
            return t;
        }
    }
    // Touching now.
    outNormal = Normalize(p);
    return 0.0f;
}

float SphereSweepHitTimeFromPoints(const gvector& posA, const gvector& velA, const gvector& posB,
                                   const gvector& velB, gvector& outNormal, float radius,
                                   float rate, float velScale)
{
    // The sphere travels with A, and velScale applies to B's velocity alone. Note that radius and
    // rate swap places between the two signatures.
    return SphereSweepHitTime(posB - posA, velB * velScale - velA, outNormal, rate, radius);
}

void BuildFrustumPlanes(float (*planes)[4], const gvector& lo, const gvector& hi,
                        const gvector& origin, const gvector& forward, const gvector& right,
                        const gvector& up)
{
    auto corner = [&](float sx, float sy, float sz) {
        return origin + forward * sz + right * sx + up * sy;
    };
    // The order of p1 and p2 decides which way the normal points; swapping them turns the plane
    // outwards.
    auto side = [&](float* plane, const gvector& base, const gvector& p1, const gvector& p2) {
        gvector n = Normalize(CrossProduct(p1 - base, p2 - base));
        plane[0] = n.x;
        plane[1] = n.y;
        plane[2] = n.z;
        plane[3] = -DotProduct(n, base);
    };
    const float xn = lo.x, yn = lo.y, zn = lo.z;
    const float xf = hi.x, yf = hi.y, zf = hi.z;
    gvector n00 = corner(xn, yn, zn);
    gvector n10 = corner(xf, yn, zn);
    gvector n01 = corner(xn, yf, zn);
    // In box coordinates the edges are (0, H, 0) and (0, H, D), whose cross product (H·D, 0, 0)
    // points along +right, into the box. This relies on right × up = forward and on hi lying above
    // lo.
    side(planes[0], n00, corner(xn, yf, zn), corner(xn, yf, zf));
    side(planes[1], n10, corner(xf, yn, zf), corner(xf, yf, zf));
    side(planes[2], n00, corner(xn, yn, zf), corner(xf, yn, zf));
    side(planes[3], n01, corner(xf, yf, zn), corner(xf, yf, zf));
    // Far and near use forward as given, without normalising, so n·X + d is a true distance only
    // for a unit forward.
    planes[4][0] = -forward.x;
    planes[4][1] = -forward.y;
    planes[4][2] = -forward.z;
    planes[4][3] = DotProduct(forward, origin + forward * zf);
    planes[5][0] = forward.x;
    planes[5][1] = forward.y;
    planes[5][2] = forward.z;
    planes[5][3] = -DotProduct(forward, origin + forward * zn);
}
