/*
 * Collects flare sprites into one point batch per material, so that a material's sprites go out in
 * a single draw. Animate sets the batch counts to zero, AddFlare then appends sprites, and Render
 * draws what has gathered. Render leaves the counts alone, so a second Render before the next
 * Animate draws the same sprites again. With m_immediate set, AddFlare bypasses the batches and
 * draws its sprite on the spot.
 */
#include "zr/supervisor/passes/flares.h"

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/mesh/zrprimitive.h"

AllFlares* g_allFlares = nullptr;

namespace {
ZRMaterial* Loaded(ZRMaterial* material)
{
    return g_supervisor ? g_supervisor->LoadMaterialTextures(material) : material;
}

void DrawBatch(ZRGL* gl, ZRPrimitive* primitive)
{
    if (!gl)
        return;
    gl->SetMaterial(Loaded(primitive->material));
    gl->RenderPrimitive(primitive, 1);
}

template <typename T>
T* Array(size_t n)
{
    return static_cast<T*>(ZRmalloc(sizeof(T) * n));
}
}  // namespace

// Each batch holds one material reference, taken when AddFlare made it, and gives it back here.
// The point size needs no freeing: it is a plain float sharing its place with the texcoords
// pointer.
AllFlares::~AllFlares()
{
    for (auto& [material, batch] : m_batches) {
        ZRfree(batch->positions);
        ZRfree(batch->colors);
        ZRfree(batch->pointsizes);
        ZRfree(batch->data.rotations);
        if (g_supervisor)
            g_supervisor->ReleaseMaterial(material);
        ZRfree(batch);
    }
    m_batches.clear();
}

ZRPrimitive* AllFlares::GetBatch(ZRMaterial* material) const
{
    auto it = m_batches.find(material);
    return it == m_batches.end() ? nullptr : it->second;
}

void AllFlares::Animate(float)
{
    // Resets the counts alone; the arrays and the material references stay for the sprites to
    // come.
    for (auto& entry : m_batches)
        entry.second->numitems = 0;
}

void AllFlares::Render(ZRGL* gl, int)
{
    for (auto& entry : m_batches)
        if (entry.second->numitems != 0)
            DrawBatch(gl, entry.second);
}

int AllFlares::AddFlare(ZRGL* gl, ZRMaterial* material, const gvector& position, const gcolor& colour, float size,
                        float rotation)
{
    // While the background is drawn every sprite goes out at once.
    if (m_immediate) {
        float pos[3] = {position.x, position.y, position.z};
        float col[4] = {colour.r, colour.g, colour.b, colour.a};
        float sizes[1] = {size};
        float rotations[1] = {rotation};
        // The record points at arrays on this stack frame, so it is valid for this one draw only.
        // No batch is created and no material reference is taken.
        ZRPrimitive one{};
        one.material = material;
        one.type = ZRPRIM_TEXTUREDPOINTS;
        one.numitems = 1;
        one.positions = pos;
        one.colors = col;
        one.pointsize = 1.0f;
        one.pointsizes = sizes;
        one.data.rotations = rotations;
        DrawBatch(gl, &one);
        return 0;
    }

    // A reference to the map's slot: a new material gets a null entry here, and the assignment
    // below fills it in place.
    ZRPrimitive*& batch = m_batches[material];
    if (!batch) {
        batch = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
        *batch = ZRPrimitive{};
        batch->material = material;
        batch->type = ZRPRIM_TEXTUREDPOINTS;
        batch->pointsize = 1.0f;
        batch->positions = Array<float>(3 * kBatchCapacity);
        batch->colors = Array<float>(4 * kBatchCapacity);
        batch->pointsizes = Array<float>(kBatchCapacity);
        batch->data.rotations = Array<float>(kBatchCapacity);
        if (g_supervisor)
            g_supervisor->AddMaterialReference(material);
    }
    // A full batch is drawn and emptied first.
    if (batch->numitems >= kBatchCapacity) {
        // The 257th sprite finds 256 stored: those are drawn, the count returns to 0, and the new
        // sprite goes to index 0, so the call answers 1.
        DrawBatch(gl, batch);
        batch->numitems = 0;
    }
    const int i = batch->numitems;
    // Positions take three floats per sprite and colours four: sprite 2 fills positions 6 to 8 and
    // colours 8 to 11.
    batch->positions[3 * i] = position.x;
    batch->positions[3 * i + 1] = position.y;
    batch->positions[3 * i + 2] = position.z;
    batch->colors[4 * i] = colour.r;
    batch->colors[4 * i + 1] = colour.g;
    batch->colors[4 * i + 2] = colour.b;
    batch->colors[4 * i + 3] = colour.a;
    batch->pointsizes[i] = size;
    batch->data.rotations[i] = rotation;
    return ++batch->numitems;
}
