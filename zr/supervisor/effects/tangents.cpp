/*
 * Derives a tangent and a bitangent per vertex from positions and texture coordinates. Each
 * triangle adds its pair to its three corners, and a final pass normalises the sums, so shared
 * vertices get a blend. The sums build up in the vertex memory itself, so the six floats at
 * tangentoffset must be zero beforehand.
 */
#include "zr/supervisor/effects/tangents.h"

#include <cmath>
#include <initializer_list>

namespace {

float* At(float* v, size_t stride, size_t i, size_t offset)
{
    // Stride and offsets are in bytes, hence the byte pointer.
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(v) + i * stride + offset);
}

void Normalise(float* v)
{
    const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 < 1e-6f) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    const float s = 1.0f / std::sqrt(l2);
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
}

}  // namespace

void ComputeTangents(float* vertices, size_t count, size_t stride, size_t uvoffset, size_t tangentoffset,
                     const uint16_t* indices, size_t numindices, bool strip)
{
    auto triangle = [&](size_t a, size_t b, size_t c) {
        if (a >= count || b >= count || c >= count)
            return;
        const float* pa = At(vertices, stride, a, 0);
        const float* pb = At(vertices, stride, b, 0);
        const float* pc = At(vertices, stride, c, 0);
        const float* ta = At(vertices, stride, a, uvoffset);
        const float* tb = At(vertices, stride, b, uvoffset);
        const float* tc = At(vertices, stride, c, uvoffset);
        const double du1 = double(tb[0]) - ta[0], dv1 = double(tb[1]) - ta[1];
        const double du2 = double(tc[0]) - ta[0], dv2 = double(tc[1]) - ta[1];
        const double det = du1 * dv2 - dv1 * du2;
        // Skips triangles without texture area; the negated test also rejects NaN.
        if (!(std::fabs(det) > 1e-12))
            return;
        float t[3], bt[3];
        for (int k = 0; k < 3; k++) {
            const double dc1 = double(pb[k]) - pa[k], dc2 = double(pc[k]) - pa[k];
            // Solves edge = du * t + dv * bt for both edges. With (du1, dv1) = (1, 0) and (du2,
            // dv2) = (0, 1), t is the first edge and bt the second.
            t[k] = float((dc1 * dv2 - dv1 * dc2) / det);
            bt[k] = float((du1 * dc2 - du2 * dc1) / det);
        }
        for (size_t v : {a, b, c}) {
            float* tv = At(vertices, stride, v, tangentoffset);
            for (int k = 0; k < 3; k++) {
                tv[k] += t[k];
                tv[3 + k] += bt[k];
            }
        }
    };
    if (strip) {
        // Alternating winding needs no correction: swapping two corners negates both numerator and
        // det. Repeated indices give det 0 and are skipped.
        for (size_t k = 2; k < numindices; k++)
            triangle(indices[k - 2], indices[k - 1], indices[k]);
    } else {
        for (size_t k = 0; k + 2 < numindices; k += 3)
            triangle(indices[k], indices[k + 1], indices[k + 2]);
    }
    for (size_t i = 0; i < count; i++) {
        float* tv = At(vertices, stride, i, tangentoffset);
        Normalise(tv);
        Normalise(tv + 3);
    }
}
