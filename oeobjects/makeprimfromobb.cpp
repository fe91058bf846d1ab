/*
 * Turns the faces of a collision tree into a drawable mesh. MakePrimFromOBB picks one colour from
 * the running hue, cuts the face list into runs, and has MakeTriangles expand each run into a
 * primitive with its own arrays. The hue is shared by the whole process and moves on after each
 * mesh with nodes, so a mesh's colour depends on how many were built before it. The display switch
 * is only stored here and does not affect the building.
 */
#include "oeobjects/makeprimfromobb.h"

#include <algorithm>
#include <cstring>

#include "zr/collide/obbtree.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

constexpr const char* kSource = "oeobjects/makeprimfromobb";

int s_hue = 0;
bool s_collisionMeshDisplay = false;

// One colour channel as a function of hue: it ramps from m1 to m2 over 0 to 60 degrees, holds m2
// until 180, ramps down until 240 and stays at m1. A single wrap each way is enough because
// HLSToRGB shifts the hue by at most 120.
float HLSValue(float m1, float m2, float hue)
{
    if (hue >= 360.0f) hue -= 360.0f;
    if (hue < 0.0f) hue += 360.0f;
    if (hue < 60.0f) return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f) return m2;
    if (hue < 240.0f) return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

template <typename T>
T* Grow(T* block, size_t count, const char* expression, unsigned line)
{
    auto* grown = static_cast<T*>(ZRrealloc(block, count * sizeof(T)));
    if (!grown) _ZRassert(expression, kSource, line);
    return grown;
}

// One triangle array over faces [first, first + count) of the tree.
ZRPrimitive* MakeTriangles(const OBBTree* tree, uint32_t first, uint32_t count, const float rgb[3])
{
    auto* prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    // The zeroing must come before the Grow calls, which read the array pointers, and before
    // numindices is read as the old count.
    std::memset(prim, 0, sizeof *prim);
    prim->type = ZRPRIM_TRIANGLES;
    // Without a supervisor nothing is drawn: no material.
    if (g_supervisor) {
        prim->material = g_supervisor->GetMaterial(nullptr);
        prim->material->diffuse = gcolor(rgb[0], rgb[1], rgb[2], 1.0f);
    }

    const size_t items = size_t(count) * 3;
    prim->numitems = static_cast<int32_t>(items);
    prim->positions = Grow(prim->positions, items * 3, "prim->data.trianglearray.vertex", 21);
    prim->normals = Grow(prim->normals, items * 3, "prim->data.trianglearray.normal", 24);
    prim->texcoords = Grow(prim->texcoords, items * 2, "prim->data.trianglearray.texcoord", 27);
    const size_t oldIndices = size_t(prim->data.trianglearray.numindices);
    prim->indices = Grow(prim->indices, oldIndices + items, "prim->data.trianglearray.index", 31);
    prim->data.trianglearray.numindices = static_cast<int32_t>(oldIndices + items);
    std::memset(prim->texcoords, 0, items * 2 * sizeof(float));

    for (uint32_t f = 0; f < count; ++f) {
        const OBBFace& face = tree->faces[first + f];
        for (int c = 0; c < 3; ++c) {
            const size_t item = size_t(f) * 3 + size_t(c);
            std::memcpy(prim->positions + item * 3, face.corners[c], 3 * sizeof(float));
            std::memcpy(prim->normals + item * 3, face.normal, 3 * sizeof(float));
            // Indices restart at 0 in each primitive; a full run of 21845 faces ends at 65534,
            // which still fits 16 bits.
            prim->indices[oldIndices + item] = static_cast<uint16_t>(item);
        }
    }
    return prim;
}

}  // namespace

void HLSToRGB(float hue, float lightness, float saturation, float rgb[3])
{
    // With lightness 0.5 and saturation 1, m2 is 1 and m1 is 0. Hue 19 then gives red 1, green
    // 19/60 or about 0.32, and blue 0.
    const float m2 = lightness <= 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    const float m1 = 2.0f * lightness - m2;
    if (saturation == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = lightness;
        return;
    }
    rgb[0] = HLSValue(m1, m2, hue + 120.0f);
    rgb[1] = HLSValue(m1, m2, hue);
    rgb[2] = HLSValue(m1, m2, hue - 120.0f);
}

ZRMesh* MakePrimFromOBB(const OBBTree* tree)
{
    if (!tree) return nullptr;
    auto* mesh = new ZRMesh;
    if (tree->numnodes == 0) return mesh;

    float rgb[3];
    HLSToRGB(static_cast<float>(s_hue), 0.5f, 1.0f, rgb);
    // For example, 50000 faces become runs of 21845, 21845 and 6310.
    for (uint32_t first = 0; first < tree->numfaces; first += kMaxFacesPerPrimitive) {
        const uint32_t count = std::min(kMaxFacesPerPrimitive, tree->numfaces - first);
        mesh->AddPrimitive(MakeTriangles(tree, first, count, rgb), nullptr, nullptr, nullptr, nullptr);
    }
    mesh->m_radius = tree->radius;
    mesh->m_sqradius = tree->radius2;
    // Adds 19 and wraps by hand: 342 would become 361, so it turns into 1.
    s_hue = s_hue + 19 <= 359 ? s_hue + 19 : s_hue - 341;
    return mesh;
}

int GetCollisionMeshHue() { return s_hue; }

void SetCollisionMeshDisplay(bool on) { s_collisionMeshDisplay = on; }
bool GetCollisionMeshDisplay() { return s_collisionMeshDisplay; }
