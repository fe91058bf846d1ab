// Quaternion operations and conversions to and from rotation matrices.
#include "zr/math/quaternion.h"

#include <cmath>

void quaternion::Integrate(const gvector& o)
{
    // All four lines below read the old components, so these copies keep an already updated x from
    // leaking into the new y, z and w.
    const float ox = x, oy = y, oz = z, ow = w;
    x = ox + 0.5f * (o.x * ow + oy * o.z - oz * o.y);
    y = oy + 0.5f * (o.y * ow + oz * o.x - ox * o.z);
    z = oz + 0.5f * (o.z * ow + ox * o.y - oy * o.x);
    w = ow + 0.5f * (-ox * o.x - oy * o.y - oz * o.z);
    double d = double(x) * x + double(y) * y + double(z) * z + double(w) * w;
    // The step lengthens q: from the identity with o = (0, 0, 0.2) it gives z = 0.1, w = 1, d =
    // 1.01, scaled back to about (0, 0, 0.0995, 0.995). A q near zero is left as it is instead of
    // being divided by its tiny length.
    if (d > 1e-12) {
        double k = 1.0 / std::sqrt(d);
        x = static_cast<float>(x * k);
        y = static_cast<float>(y * k);
        z = static_cast<float>(z * k);
        w = static_cast<float>(w * k);
    }
}

void SlerpQuaternion(quaternion& out, const quaternion& a, const quaternion& bIn, float t)
{
    // The shorter way round: q and −q are the same rotation.
    quaternion b = bIn;
    // For unit inputs this is the cosine of the angle between them as 4-vectors, half the angle of
    // the rotation that separates them.
    double d = QuaternionDot(a, b);
    if (d < 0.0) {
        b = quaternion(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    double k1, k2;
    // This branch also keeps a dot product rounded slightly above 1 away from acos, which would
    // return NaN.
    if (d > 0.9995) {
        // Nearly parallel: the sine of the angle is too small to divide by; blend linearly
        // and renormalise below.
        k1 = 1.0 - t;
        k2 = t;
    } else {
        double theta = std::acos(d);
        double s = std::sin(theta);
        // Sine weights keep unit inputs at unit length: d = 0 and t = 0.5 give k1 = k2 = 0.7071.
        // Only the linear blend needs the rescaling below.
        k1 = std::sin((1.0 - t) * theta) / s;
        k2 = std::sin(t * theta) / s;
    }
    double rx = k1 * a.x + k2 * b.x;
    double ry = k1 * a.y + k2 * b.y;
    double rz = k1 * a.z + k2 * b.z;
    double rw = k1 * a.w + k2 * b.w;
    if (d > 0.9995) {
        double len2 = rx * rx + ry * ry + rz * rz + rw * rw;
        if (len2 > 0.0) {
            double k = 1.0 / std::sqrt(len2);
            rx *= k;
            ry *= k;
            rz *= k;
            rw *= k;
        }
    }
    // Written after the last read of a, so out may be the same object as either input.
    out = quaternion(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz),
                     static_cast<float>(rw));
}


void Matrix3x3ToQuaternion(quaternion& out, const float* m)
{
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    float tr = m00 + m11 + m22;
    // For a rotation matrix the trace is 4w² − 1, so here |w| is at least 0.5 and s = 2|w| at
    // least 1, which keeps the division well conditioned. The identity gives tr = 3, s = 2, w = 1.
    if (tr >= 0.0f) {
        float s = std::sqrt(tr + 1.0f);
        float k = 0.5f / s;
        out = quaternion((m21 - m12) * k, (m02 - m20) * k, (m10 - m01) * k, 0.5f * s);
        return;
    }
    // The largest diagonal element picks the branch; ties go to x, then y.
    int branch = 0;
    if (m11 > m00) branch = 1;
    if (m22 > (m00 > m11 ? m00 : m11)) branch = 2;
    if (branch == 0) {
        // Here s is 2|x|, and x comes out non-negative; the antisymmetric difference gives w its
        // sign. With a negative trace the largest component exceeds 0.5 in size, so s stays above
        // 1 in whichever branch is taken.
        float s = std::sqrt(m00 - (m11 + m22) + 1.0f);
        float k = 0.5f / s;
        out = quaternion(0.5f * s, (m01 + m10) * k, (m20 + m02) * k, (m21 - m12) * k);
    } else if (branch == 1) {
        float s = std::sqrt(m11 - (m00 + m22) + 1.0f);
        float k = 0.5f / s;
        out = quaternion((m01 + m10) * k, 0.5f * s, (m12 + m21) * k, (m02 - m20) * k);
    } else {
        float s = std::sqrt(m22 - (m00 + m11) + 1.0f);
        float k = 0.5f / s;
        out = quaternion((m20 + m02) * k, (m12 + m21) * k, 0.5f * s, (m10 - m01) * k);
    }
}

void MakeMatrixFromQuatPos(float* out, const gvector& p, const quaternion& q)
{
    float r[9];
    QuaternionToMatrix3x3(r, q);
    out[0] = r[0]; out[1] = r[1]; out[2] = r[2]; out[3] = p.x;
    out[4] = r[3]; out[5] = r[4]; out[6] = r[5]; out[7] = p.y;
    out[8] = r[6]; out[9] = r[7]; out[10] = r[8]; out[11] = p.z;
    out[12] = 0.0f; out[13] = 0.0f; out[14] = 0.0f; out[15] = 1.0f;
}

void MakeInverseMatrixFromQuatPos(float* out, const gvector& p, const quaternion& q)
{
    // [R p; 0 1]⁻¹ = [Rᵀ −Rᵀp; 0 1].
    float r[9];
    QuaternionToMatrix3x3(r, q);
    // Reading r by columns transposes it, which inverts the rotation only while q has unit length.
    out[0] = r[0]; out[1] = r[3]; out[2] = r[6];
    out[4] = r[1]; out[5] = r[4]; out[6] = r[7];
    out[8] = r[2]; out[9] = r[5]; out[10] = r[8];
    out[3] = -(r[0] * p.x + r[3] * p.y + r[6] * p.z);
    out[7] = -(r[1] * p.x + r[4] * p.y + r[7] * p.z);
    out[11] = -(r[2] * p.x + r[5] * p.y + r[8] * p.z);
    out[12] = 0.0f; out[13] = 0.0f; out[14] = 0.0f; out[15] = 1.0f;
}

void ShortestArcQuaternion(quaternion& out, const gvector& aIn, const gvector& bIn)
{
    if (LengthSquared(aIn) < 1e-6f || LengthSquared(bIn) < 1e-6f) {
        out = quaternion();
        return;
    }
    gvector a = Normalize(aIn);
    gvector b = Normalize(bIn);
    // With θ between the directions, d = 1 + cos θ = 2cos²(θ/2), so s below is cos(θ/2), and
    // dividing the cross product by 2s leaves the axis times sin(θ/2). For a = x and b = y: d = 1,
    // s = 0.7071, out = (0, 0, 0.7071, −0.7071).
    float d = DotProduct(a, b) + 1.0f;
    if (d <= 1e-8f) {
        out = quaternion(0.0f, 1.0f, 0.0f, 0.0f);  // opposite: a half turn about y
        return;
    }
    float s = std::sqrt(d * 0.5f);
    gvector c = CrossProduct(a, b) * (1.0f / (2.0f * s));
    out = quaternion(c.x, c.y, c.z, -s);
}

void RotationVectorBetween(gvector& out, const quaternion& qa, const quaternion& qb)
{
    // Δ = conj(qa) ⊗ qb.
    float dw = QuaternionDot(qa, qb);
    gvector va(qa.x, qa.y, qa.z), vb(qb.x, qb.y, qb.z);
    gvector dv = vb * qa.w - va * qb.w - CrossProduct(va, vb);
    // Rounding can push the dot product of unit quaternions past ±1, where acos gives NaN; at
    // either end the rotations coincide and there is no axis to normalise.
    if (dw >= 1.0f || dw <= -1.0f) {
        out = gvector();
        return;
    }
    // Flipping both parts keeps the rotation and limits the angle to π: 270° about z has dw =
    // −0.7071 and becomes 90° about −z.
    if (dw < 0.0f) {
        dw = -dw;
        dv = -dv;
    }
    gvector axis = Normalize(dv);
    float angle = 2.0f * static_cast<float>(std::acos(static_cast<double>(dw)));
    out = axis * angle;
}

void QuaternionFromVectors(quaternion& out, const gvector& a, const gvector& b)
{
    gvector c = CrossProduct(a, b);
    // Parallel, opposite and very short vectors all end here. Otherwise unit inputs give twice the
    // angle between them: x and y yield (0, 0, 1, 0), a half turn.
    if (Length(c) < 1e-5f) {
        out = quaternion();
        return;
    }
    out = quaternion(c.x, c.y, c.z, DotProduct(a, b));
}
