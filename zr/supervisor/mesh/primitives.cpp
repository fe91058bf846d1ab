// Primitive records by type, and the generators of spheres, cylinders, cones, quads and boxes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// Allocates room for n floats, or for one when n is 0, so the request never has zero size. The
// contents are not initialised. The record that stores the pointer owns the array until FreeData
// releases it.
float* Floats(size_t n) { return static_cast<float*>(ZRmalloc(sizeof(float) * (n ? n : 1))); }
uint16_t* Indices(size_t n) { return static_cast<uint16_t*>(ZRmalloc(sizeof(uint16_t) * (n ? n : 1))); }

// Takes the pointer by reference and nulls it after freeing, so the record keeps no dangling array
// pointer.
template <typename T>
void Free(T*& p)
{
    ZRfree(p);
    p = nullptr;
}

// Zeroes the whole record without freeing anything. The generators call this on their output, so a
// record that still owns arrays must go through FreeData before it is generated into again, or
// those arrays leak.
void Clear(ZRPrimitive* out)
{
    std::memset(static_cast<void*>(out), 0, sizeof *out);
}

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

// Releases the arrays that belong to the record's type and sets the item count to 0. The record
// itself is not freed, and its type and flags stay. Changing the type while arrays are held would
// make this pick the wrong set.
void ZRPrimitive::FreeData()
{
    switch (type) {
    case ZRPRIM_TEXTUREDPOINTS:
    case ZRPRIM_TEXTUREDPOINTS2:
        Free(colors);
        Free(pointsizes);
        Free(positions);
        Free(data.rotations);
        break;
    case ZRPRIM_TRIFAN:
    case ZRPRIM_TRISTRIP:
        Free(positions);
        Free(colors);
        Free(texcoords);
        Free(normals);
        break;
    case ZRPRIM_TRIANGLES:
    case ZRPRIM_INDEXEDSTRIP:
        Free(positions);
        Free(colors);
        Free(texcoords);
        Free(normals);
        Free(indices);
        data.trianglearray.numindices = 0;
        break;
    case ZRPRIM_POINTS:
    case ZRPRIM_LINESTRIP:
    case ZRPRIM_LINES:
        Free(positions);
        Free(colors);
        break;
    default:
        // An unknown type gives no clue to which arrays are held, so nothing is freed and the item
        // count is left as it was.
        printf("ZRPrimitive::FreeData: Unknown primitive %d\n", TypeWord());
        fflush(stdout);
        return;
    }
    numitems = 0;
}

// Allocates a record and the arrays its type needs, leaving the arrays for the caller to fill. The
// extra switch means colours for points and lines, but normals for the triangle types. A type
// without a case here gets a record with no arrays.
ZRPrimitive* NewPrimitive(int typeWord, int numitems, int numindices, bool extra)
{
    auto* p = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    Clear(p);
    // The low byte is the type and the next byte the flags: 0x0203 gives type 3 and flags 2.
    // Higher bits are dropped.
    p->type = uint8_t(typeWord & 0xff);
    p->flags = uint8_t((typeWord >> 8) & 0xff);
    p->numitems = numitems;
    // A negative count is stored in the record as given, but its arrays are sized as for 0.
    const size_t n = numitems > 0 ? size_t(numitems) : 0;
    switch (p->type) {
    case ZRPRIM_POINTS:
    case ZRPRIM_LINESTRIP:
    case ZRPRIM_LINES:
        p->positions = Floats(3 * n);
        if (extra)
            p->colors = Floats(4 * n);
        break;
    case ZRPRIM_TEXTUREDPOINTS:
        p->positions = Floats(3 * n);
        p->pointsize = 1.0f;
        break;
    case ZRPRIM_TRIFAN:
    case ZRPRIM_TRISTRIP:
    case ZRPRIM_TRIANGLES:
    case ZRPRIM_INDEXEDSTRIP:
        p->positions = Floats(3 * n);
        p->texcoords = Floats(2 * n);
        if (extra)
            p->normals = Floats(3 * n);
        // Picks the indexed types by numeric order, so this depends on the fan and strip constants
        // lying below ZRPRIM_TRIANGLES and the indexed strip above it.
        if (p->type >= ZRPRIM_TRIANGLES) {
            p->data.trianglearray.numindices = numindices;
            p->indices = Indices(numindices > 0 ? size_t(numindices) : 0);
        }
        break;
    default:
        break;
    }
    return p;
}

// Gives a valid record with no vertices, indices or arrays. The type is set because FreeData needs
// a known one; render_prim_container skips such a record for its zero item count.
void MakeEmptyPrimitive(ZRPrimitive* out)
{
    Clear(out);
    out->type = ZRPRIM_TRIANGLES;
}

// Builds the sphere as vertical columns of vertices running from pole to pole along y, joined by
// one continuous indexed strip. A slice or stack count below 1 gives the empty primitive.
void GenerateSpherePrimitive(int slices, int stacks, bool normals, bool texcoords, bool inverted, ZRPrimitive* out,
                             float radius)
{
    Clear(out);
    if (slices < 1 || stacks < 1) {
        MakeEmptyPrimitive(out);
        return;
    }
    out->type = ZRPRIM_INDEXEDSTRIP;
    const int rows = stacks + 1;
    // The first column is repeated at the end so that the texture seam can have u = 1 on one side
    // and u = 0 on the other. With 8 slices and 4 stacks there are 9 columns of 5 rows, 45
    // vertices, and 8 * 5 * 2 = 80 indices. Indices are 16 bits wide, so the vertex count must not
    // exceed 65536.
    const int n = (slices + 1) * rows;
    const int ni = slices * rows * 2;
    out->numitems = n;
    out->data.trianglearray.numindices = ni;
    out->positions = Floats(3 * size_t(n));
    if (texcoords)
        out->texcoords = Floats(2 * size_t(n));
    if (normals)
        out->normals = Floats(3 * size_t(n));
    out->indices = Indices(size_t(ni));
    // Negating y mirrors the sphere, which reverses the winding of its triangles. The normals are
    // mirrored along with the positions and still point away from the centre.
    const float ys = inverted ? -1.0f : 1.0f;
    for (int i = 0; i <= slices; i++) {
        const float phi = (2 * kPi / float(slices)) * float(i);
        for (int j = 0; j <= stacks; j++) {
            const float theta = (kPi / float(stacks)) * float(j);
            const int v = i * rows + j;
            const float ux = std::sin(phi) * std::sin(theta), uy = std::cos(theta) * ys,
                        uz = std::sin(theta) * std::cos(phi);
            out->positions[3 * v] = radius * ux;
            out->positions[3 * v + 1] = radius * uy;
            out->positions[3 * v + 2] = radius * uz;
            if (normals) {
                out->normals[3 * v] = ux;
                out->normals[3 * v + 1] = uy;
                out->normals[3 * v + 2] = uz;
            }
            if (texcoords) {
                out->texcoords[2 * v] = 1.0f - float(i) / float(slices);
                out->texcoords[2 * v + 1] = float(j) / float(stacks);
            }
        }
    }
    // The strip snakes: even slices run down from the top of their near column, odd slices run up
    // from the bottom of their far column. With 2 stacks (3 rows), slice 0 emits 0 0 3 1 4 2 and
    // slice 1 emits 8 8 5 7 4 6.
    int s = 0;
    uint16_t* idx = out->indices;
    for (int c = 0; c < slices; c++) {
        // The repeated start index and the meeting of slices at a pole give triangles without
        // area, so the strip continues without a visible join.
        const int e = (c % 2 == 0) ? 1 : -1;
        *idx++ = uint16_t(s);
        *idx++ = uint16_t(s);
        for (int k = 0; k < stacks; k++) {
            *idx++ = uint16_t(s + e * rows + k * e);
            *idx++ = uint16_t(s + e + k * e);
        }
        // Moves to the end of the column just walked. After a downward slice, two more columns
        // lead to the far bottom of the next slice: with 3 rows, 0 + 2 + 6 = 8. After an upward
        // slice the end is already the next start: 8 - 2 = 6.
        s += e * stacks;
        if (e > 0)
            s += 2 * rows;
    }
}

// Builds an open tube along z from 0 to height, without caps, as a single strip holding an outer
// wall and then an inner wall. Texture coordinates are made whatever the unnamed switch says. Any
// stack count but 1, or no segments, gives the empty primitive.
void GenerateCylinderPrimitive(unsigned segments, int stacks, bool normals, bool, ZRPrimitive* out, float radius,
                               float height)
{
    if (stacks != 1 || segments == 0) {
        MakeEmptyPrimitive(out);
        return;
    }
    Clear(out);
    out->type = ZRPRIM_TRISTRIP;
    const size_t segs = segments;
    // Two walls of segs + 1 vertex pairs, the last pair closing the ring with its own u. With 8
    // segments that is 36 vertices: 0 to 17 outside, 18 to 35 inside.
    const size_t n = 4 * (segs + 1);
    out->numitems = int32_t(n);
    out->positions = Floats(3 * n);
    out->texcoords = Floats(2 * n);
    if (normals)
        out->normals = Floats(3 * n);
    auto put = [&](size_t v, float x, float y, float z, float u, float t, float nx, float ny, float nz) {
        out->positions[3 * v] = x;
        out->positions[3 * v + 1] = y;
        out->positions[3 * v + 2] = z;
        out->texcoords[2 * v] = u;
        out->texcoords[2 * v + 1] = t;
        if (normals) {
            out->normals[3 * v] = nx;
            out->normals[3 * v + 1] = ny;
            out->normals[3 * v + 2] = nz;
        }
    };
    for (size_t i = 0; i <= segs; i++) {
        const float b = float(i) / float(segs), u = 1 - b, phi = 2 * kPi * b;
        const float c = std::cos(phi), s = std::sin(phi);
        put(2 * i, radius * c, radius * s, height, u, 0, c, s, 0);
        put(2 * i + 1, radius * c, radius * s, 0, u, 1, c, s, 0);
        // The inner wall lists bottom before top, the reverse of the outer wall, so its triangles
        // face inward like its normals. The outer wall ends at the angle where the inner one
        // starts, so the triangles linking them have no area.
        put(2 * i + 2 * segs + 2, radius * c, radius * s, 0, u, 1, -c, -s, -0.0f);
        put(2 * i + 2 * segs + 3, radius * c, radius * s, height, u, 0, -c, -s, -0.0f);
    }
}

void GenerateConePrimitive(unsigned segments, int stacks, bool normals, bool half, ZRPrimitive* out,
                           float bottomRadius, float topRadius, float height)
{
    // Only the single-stack cone without normals is made; anything else leaves the record.
    if (stacks != 1 || normals || segments == 0)
        return;
    Clear(out);
    out->type = ZRPRIM_TRIANGLES;
    const size_t segs = segments;
    const size_t n = (half ? 2 : 4) * (segs + 1);
    // Each segment is one quad of two triangles, drawn in both windings: 12 indices. They reach
    // vertex 2 * segs + 1 at most; with 8 segments that is 17, which fits even the 18 vertices
    // made with half set.
    const size_t ni = 12 * segs;
    out->numitems = int32_t(n);
    out->data.trianglearray.numindices = int32_t(ni);
    out->positions = Floats(3 * n);
    out->texcoords = Floats(2 * n);
    out->indices = Indices(ni);
    for (size_t k = 0; k < n / 2; k++) {
        const float theta = 2 * kPi * float(k) / float(segs), u = 1 - float(k) / float(segs);
        const float c = std::cos(theta), s = std::sin(theta);
        // Each step writes a pair, top ring at the even vertex and bottom ring at the odd one.
        // ScaleConePrimitive depends on this order.
        float* p = out->positions + 6 * k;
        p[0] = topRadius * c;
        p[1] = topRadius * s;
        p[2] = height;
        p[3] = bottomRadius * c;
        p[4] = bottomRadius * s;
        p[5] = 0;
        float* t = out->texcoords + 4 * k;
        t[0] = u;
        t[1] = 0;
        t[2] = u;
        t[3] = 1;
    }
    uint16_t* idx = out->indices;
    for (size_t k = 0; k < segs; k++) {
        const uint16_t j = uint16_t(2 * k);
        // The first six indices form the quad and the last six repeat its two triangles with
        // reversed winding, so the wall shows from inside and outside under face culling.
        const uint16_t quad[12] = {j,
                                   uint16_t(j + 1),
                                   uint16_t(j + 2),
                                   uint16_t(j + 1),
                                   uint16_t(j + 3),
                                   uint16_t(j + 2),
                                   uint16_t(j + 1),
                                   j,
                                   uint16_t(j + 2),
                                   uint16_t(j + 1),
                                   uint16_t(j + 2),
                                   uint16_t(j + 3)};
        std::memcpy(idx, quad, sizeof quad);
        idx += 12;
    }
}

// Rescales the two rings of a cone from GenerateConePrimitive in place, telling them apart by
// vertex parity. Height and texture coordinates stay. The factors multiply the current radii, so
// calls accumulate: a top scale of 2 applied twice gives 4 times the radius.
void ScaleConePrimitive(ZRPrimitive* cone, float topScale, float bottomScale)
{
    for (int v = 0; v < cone->numitems; v++) {
        const float k = (v % 2 == 0) ? topScale : bottomScale;
        cone->positions[3 * v] *= k;
        cone->positions[3 * v + 1] *= k;
    }
}

// Builds a rectangle centred on the origin in the z = 0 plane, choosing a plain strip, an indexed
// grid or a subdivided strip from the two counts. A count of 1 or less means no subdivision that
// way. The twoSided switch acts on the undivided quad alone.
void GenerateQuadPrimitive(int columns, int rows, bool twoSided, bool normals, ZRPrimitive* out, float width,
                           float height)
{
    Clear(out);
    const float w = width / 2, h = height / 2;
    auto alloc = [&](size_t n) {
        out->numitems = int32_t(n);
        out->positions = Floats(3 * n);
        out->texcoords = Floats(2 * n);
        if (normals)
            out->normals = Floats(3 * n);
    };
    auto put = [&](size_t v, float x, float y, float u, float t, float nz) {
        out->positions[3 * v] = x;
        out->positions[3 * v + 1] = y;
        out->positions[3 * v + 2] = 0;
        out->texcoords[2 * v] = u;
        out->texcoords[2 * v + 1] = t;
        if (normals) {
            out->normals[3 * v] = 0;
            out->normals[3 * v + 1] = 0;
            out->normals[3 * v + 2] = nz;
        }
    };
    if (columns <= 1 && rows <= 1) {
        out->type = ZRPRIM_TRISTRIP;
        alloc(twoSided ? 8 : 4);
        put(0, -w, -h, 0, 0, 1);
        put(1, w, -h, 1, 0, 1);
        put(2, -w, h, 0, 1, 1);
        put(3, w, h, 1, 1, 1);
        if (twoSided) {
            // The back face starts on the edge where the front ended, so the two linking triangles
            // have no area. Going from the top edge to the bottom reverses the winding to match
            // the normal of -1.
            put(4, -w, h, 0, 1, -1);
            put(5, w, h, 1, 1, -1);
            put(6, -w, -h, 0, 0, -1);
            put(7, w, -h, 1, 0, -1);
        }
        return;
    }
    if (columns > 1 && rows > 1) {
        // A grid of (columns + 1) × (rows + 1) vertices, two triangles per cell.
        out->type = ZRPRIM_TRIANGLES;
        const size_t cx = size_t(columns), cy = size_t(rows);
        alloc((cx + 1) * (cy + 1));
        for (size_t j = 0; j <= cy; j++)
            for (size_t i = 0; i <= cx; i++) {
                const float u = float(i) / float(cx), t = float(j) / float(cy);
                put(j * (cx + 1) + i, -w + width * u, -h + height * t, u, t, 1);
            }
        const size_t ni = 6 * cx * cy;
        out->data.trianglearray.numindices = int32_t(ni);
        out->indices = Indices(ni);
        uint16_t* idx = out->indices;
        for (size_t j = 0; j < cy; j++)
            for (size_t i = 0; i < cx; i++) {
                // a and b are the cell's lower corners, c and d those one row up. With 2 columns
                // and 3 rows, the last cell has a = 7, b = 8, c = 10 and d = 11, the last of 12
                // vertices. The 16-bit indices limit the grid to 65536 vertices.
                const uint16_t a = uint16_t(j * (cx + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + cx + 1),
                               d = uint16_t(c + 1);
                const uint16_t cell[6] = {a, b, c, b, d, c};
                std::memcpy(idx, cell, sizeof cell);
                idx += 6;
            }
        return;
    }
    // One direction subdivided: a strip of vertex pairs across it.
    out->type = ZRPRIM_TRISTRIP;
    // Exactly one count is above 1 here, so testing the columns settles the direction. Four
    // columns give 5 pairs, 10 vertices.
    const bool alongX = columns > 1;
    const size_t cells = size_t(alongX ? columns : rows);
    alloc(2 * (cells + 1));
    for (size_t i = 0; i <= cells; i++) {
        const float f = float(i) / float(cells);
        if (alongX) {
            put(2 * i, -w + width * f, -h, f, 0, 1);
            put(2 * i + 1, -w + width * f, h, f, 1, 1);
        } else {
            put(2 * i, -w, -h + height * f, 0, f, 1);
            put(2 * i + 1, w, -h + height * f, 1, f, 1);
        }
    }
}

void GeneratePlanePrimitive(int segmentsX, int segmentsY, bool twoSided, bool normals, ZRPrimitive* out, float width,
                            float height)
{
    GenerateQuadPrimitive(segmentsX, segmentsY, twoSided, normals, out, width, height);
}

// Builds a box centred on the origin, without normals. Mind the parameter order: the z size comes
// before the y size.
void GenerateBoxPrimitive(ZRPrimitive* out, float sizeX, float sizeZ, float sizeY)
{
    Clear(out);
    out->type = ZRPRIM_TRIANGLES;
    // Corners are not shared between faces, so each face can span the full texture: 6 faces of 4
    // vertices and 6 indices.
    out->numitems = 24;
    out->data.trianglearray.numindices = 36;
    out->positions = Floats(3 * 24);
    out->texcoords = Floats(2 * 24);
    out->indices = Indices(36);
    const float hx = sizeX / 2, hy = sizeY / 2, hz = sizeZ / 2;
    // Each face: an axis, its side, and the two in-face axes (corners in strip order).
    struct Face {
        int axis;
        float side;
    };
    const Face faces[6] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    const float half[3] = {hx, hy, hz};
    const float corner[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    for (int f = 0; f < 6; f++) {
        // The in-face axes follow the face axis cyclically. Face 3 has axis y and side -1, so b is
        // z and c is x; its first corner, vertex 12, lies at (-hx, -hy, hz).
        const int a = faces[f].axis, b = (a + 1) % 3, c = (a + 2) % 3;
        for (int k = 0; k < 4; k++) {
            const int v = 4 * f + k;
            float p[3];
            p[a] = faces[f].side * half[a];
            // Keep the outside winding the same on both sides of an axis.
            p[b] = corner[k][0] * faces[f].side * half[b];
            p[c] = corner[k][1] * half[c];
            out->positions[3 * v] = p[0];
            out->positions[3 * v + 1] = p[1];
            out->positions[3 * v + 2] = p[2];
            out->texcoords[2 * v] = (corner[k][0] + 1) / 2;
            out->texcoords[2 * v + 1] = (corner[k][1] + 1) / 2;
        }
        const uint16_t base = uint16_t(4 * f);
        const uint16_t tri[6] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 1),
                                 uint16_t(base + 3), uint16_t(base + 2)};
        std::memcpy(out->indices + 6 * f, tri, sizeof tri);
    }
}
