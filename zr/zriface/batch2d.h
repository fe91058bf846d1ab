// The 2D quad batcher: textured screen quads collected per texture into as few draw calls
// as possible. A Pen2D holds the clip rectangle, the pen position and an ordered list of
// batches; each batch is one indexed triangle list bound to one texture, drawn with one
// RenderPrimitive call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

class ZRGL;

struct Batch2D {
    ZRPrimitive primitive{};
    ZRMaterial material;
    bool prepared = false;
    std::vector<gvector> positions;
    std::vector<uint16_t> indices;
    std::vector<float> texcoords;  // u, v per vertex
    std::vector<gcolor> colors;

    Batch2D() = default;
    Batch2D(const Batch2D&) = delete;
    Batch2D& operator=(const Batch2D&) = delete;

    // A zeroed batch for the texture: material flags 45, type 6 (indexed triangle list),
    // flags 0x40 (screen pixels, one colour per vertex).
    void Init(ZRTexture* texture);
    // Takes the primitive's counts and array references from the arrays; the vertex count.
    int Prepare();
    // Prepares when needed and draws when there are vertices.
    void Draw(ZRGL* gl);
    int VertexCount() const { return int(positions.size()); }
};

struct Pen2D {
    float clip[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float x = 0, y = 0;
    std::vector<std::unique_ptr<Batch2D>> batches;

    // Destroys the batches.
    void Empty() { batches.clear(); }
};

// The batch for the next quad of that texture: the last batch when it has the texture and
// fewer than 65530 vertices, else a new one appended (the colour is not used).
Batch2D* GetQuadBatch(Pen2D* pen, const gcolor& color, ZRTexture* texture);
// Adds the quad (x0, y0)-(x1, y1) with the texture rectangle uL, vT, uR, vB, clipped to the
// pen's clip rectangle, in one colour. 1 when added; 0 for alpha 0 or less or a quad that
// clips away entirely.
int AddQuadToBatch(Batch2D* batch, const gcolor& color, Pen2D* pen, float x0, float y0, float x1, float y1,
                   float uL, float vT, float uR, float vB);
// Draws every batch of the pen in order.
void DrawQuadBatches(Pen2D* pen, ZRGL* gl);
