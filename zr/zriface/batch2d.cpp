/*
 * Gathers textured quads into vertex arrays per texture and draws them through the renderer in the
 * order they came. GetQuadBatch picks the batch, AddQuadToBatch fills it, and DrawQuadBatches
 * draws the pen's list from its first batch on. Only the newest batch is ever extended, so quads
 * of alternating textures cost one batch each but keep their painting order.
 */
#include "zr/zriface/batch2d.h"

#include <cstring>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/zrwnd.h"

namespace {

// Indices are 16 bits wide and vertices come four at a time: a batch of 65528 still takes a quad,
// giving 65532 vertices and a highest index of 65531. AddQuadToBatch does not test this itself.
constexpr int kBatchVertexLimit = 65530;

}  // namespace

void Batch2D::Init(ZRTexture* texture)
{
    memset(static_cast<void*>(&material), 0, sizeof material);
    material.textures[0] = texture;
    material.flags = 45;
    primitive = ZRPrimitive{};
    primitive.material = &material;
    primitive.type = ZRPRIM_TRIANGLES;
    primitive.flags = ZRPRIM_SCREENPIXELS;
    prepared = false;
}

// The primitive points straight into the vectors, so quads added after this call need another
// Prepare.
int Batch2D::Prepare()
{
    primitive.positions = positions.empty() ? nullptr : &positions[0].x;
    primitive.texcoords = texcoords.empty() ? nullptr : texcoords.data();
    primitive.colors = colors.empty() ? nullptr : &colors[0].r;
    primitive.indices = indices.empty() ? nullptr : indices.data();
    primitive.data.trianglearray.numindices = int32_t(indices.size());
    primitive.numitems = int32_t(positions.size());
    prepared = true;
    return primitive.numitems;
}

void Batch2D::Draw(ZRGL* gl)
{
    if (!prepared)
        Prepare();
    if (primitive.numitems > 0 && gl) {
        ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(&material) : &material;
        gl->SetMaterial(m);
        gl->RenderPrimitive(&primitive, 1);
    }
}

Batch2D* GetQuadBatch(Pen2D* pen, const gcolor&, ZRTexture* texture)
{
    if (!pen->batches.empty()) {
        Batch2D* last = pen->batches.back().get();
        if (last->material.textures[0] == texture && last->VertexCount() < kBatchVertexLimit)
            return last;
    }
    auto batch = std::make_unique<Batch2D>();
    batch->Init(texture);
    pen->batches.push_back(std::move(batch));
    return pen->batches.back().get();
}

int AddQuadToBatch(Batch2D* batch, const gcolor& color, Pen2D* pen, float x0, float y0, float x1, float y1,
                   float uL, float vT, float uR, float vB)
{
    if (color.a <= 0)
        return 0;
    const size_t n = batch->positions.size();
    batch->positions.resize(n + 4);
    batch->texcoords.resize((n + 4) * 2);
    batch->colors.resize(n + 4);
    ClipBatchQuad(x0, y0, x1, y1, uL, vT, uR, vB, 0, pen->clip, &batch->positions[n].x, &batch->texcoords[n * 2]);
    for (size_t i = n; i < n + 4; i++) {
        batch->positions[i].z = 0;
        batch->colors[i] = color;
    }
    // Top left, top right, bottom right, bottom left.
    const gvector& tl = batch->positions[n];
    const gvector& br = batch->positions[n + 2];
    // Crossed corners after clipping mean nothing is left; the three arrays shrink back together
    // to stay in step, before any index was added.
    if (tl.x > br.x || tl.y > br.y) {
        batch->positions.resize(n);
        batch->texcoords.resize(n * 2);
        batch->colors.resize(n);
        return 0;
    }
    const uint16_t b = uint16_t(n);
    // With n at 8 this appends 8, 9, 10 and 8, 10, 11.
    for (uint16_t k : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(0), uint16_t(2), uint16_t(3)})
        batch->indices.push_back(uint16_t(b + k));
    return 1;
}

void DrawQuadBatches(Pen2D* pen, ZRGL* gl)
{
    for (auto& batch : pen->batches)
        batch->Draw(gl);
}
