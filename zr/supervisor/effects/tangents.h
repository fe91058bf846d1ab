// Per-vertex tangents and bitangents of normal-mapped meshes, computed once into the
// interleaved vertices of a vertex buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// vertices: count vertices of stride bytes (floats), texture set 0 (u, v) at byte uvoffset,
// the tangent and bitangent (3 floats each, zero on entry) at tangentoffset and
// tangentoffset + 12, the position at byte 0. strip: every window of three consecutive
// indices is a triangle (else each complete group of three). Triangles with an index at or
// past count add nothing. Each vertex's sums are normalised at the end (below 1e-6 squared
// length: zero).
void ComputeTangents(float* vertices, size_t count, size_t stride, size_t uvoffset, size_t tangentoffset,
                     const uint16_t* indices, size_t numindices, bool strip);
