/*
 * Draws single shapes by overwriting one static vertex array and handing the shared primitive to
 * the renderer at once. Each shape function writes its corners first and then calls Draw, which
 * binds the shared material, so PrimSetColor has to run before the shape it should colour.
 */
#include "client/view/primdraw.h"

#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

ZRMaterial MakeMaterial()
{
    ZRMaterial m;
    m.diffuse = gcolor(1, 1, 1, 1);
    m.flags = 12;
    return m;
}

ZRMaterial s_material = MakeMaterial();
float s_vertices[4 * 3] = {};
float s_texcoords[4 * 2] = {};
ZRPrimitive s_prim = {};

// The fields every call sets; the rest are left as the last call wrote them.
void Draw(ZRGL* gl, uint8_t type, uint8_t flags, int numitems)
{
    s_prim.material = &s_material;
    s_prim.type = type;
    s_prim.flags = flags;
    s_prim.numitems = numitems;
    s_prim.positions = s_vertices;
    // No colours per vertex: the colour comes from the material's diffuse.
    s_prim.colors = nullptr;
    gl->SetMaterial(&s_material);
    gl->RenderPrimitive(&s_prim, 1);
}

void Set2D(int i, float x, float y)
{
    s_vertices[i * 3] = x;
    s_vertices[i * 3 + 1] = y;
}

}  // namespace

void PrimSetColor(const gcolor& c)
{
    s_material.diffuse = c;
    // Both cases write the flags, so an opaque colour also undoes the blending of an earlier
    // translucent one.
    s_material.flags = c.a < 1.0f ? 45 : 12;
}

void PrimDrawTriangle(ZRGL* gl, float x1, float y1, float x2, float y2, float x3, float y3)
{
    Set2D(0, x1, y1);
    Set2D(1, x2, y2);
    Set2D(2, x3, y3);
    s_prim.texcoords = s_texcoords;
    s_prim.normals = nullptr;
    Draw(gl, 5, 0x40, 3);
}

void PrimDrawBox(ZRGL* gl, float x1, float y1, float x2, float y2)
{
    // The corners run round the outline: (0, 0) to (4, 2) gives (0, 0), (4, 0), (4, 2), (0, 2).
    Set2D(0, x1, y1);
    Set2D(1, x2, y1);
    Set2D(2, x2, y2);
    Set2D(3, x1, y2);
    s_prim.texcoords = s_texcoords;
    s_prim.normals = nullptr;
    Draw(gl, 4, 0x40, 4);
}

void PrimDrawLine(ZRGL* gl, float x1, float y1, float x2, float y2)
{
    Set2D(0, x1, y1);
    Set2D(1, x2, y2);
    Draw(gl, 2, 0x40, 2);
}

void PrimDraw3DLine(const gvector& from, const gvector& to, ZRGL* gl)
{
    // Two whole vertices, z included, which Set2D does not write.
    const float v[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
    for (int i = 0; i < 6; i++)
        s_vertices[i] = v[i];
    Draw(gl, 2, 0, 2);
}

const ZRMaterial* PrimDrawMaterial() { return &s_material; }
const ZRPrimitive* PrimDrawPrimitive() { return &s_prim; }
