// The single-entry drawing routines of the bucket drawing, meshes and mesh objects.
#include "zr/supervisor/mesh/primentry.h"

#include <cstring>
#include <vector>

#include "zr/collide/obbtree.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primdraw.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

ZRMaterial* Textured(ZRMaterial* m) { return g_supervisor ? g_supervisor->LoadMaterialTextures(m) : m; }

__attribute__((no_sanitize("vptr"))) ZRGLEffect* ProgramOf(const ZREffect* e) { return e ? e->program : nullptr; }
__attribute__((no_sanitize("vptr"))) bool TakesLightArrays(const ZREffect* e) { return e && e->lightarrays; }

// The list for entries drawn without an object.
std::vector<ZRLightKey> s_freelights;

// Designates the lights of an entry for the effect binders: the nearby-lights array of the
// object's topmost parent (gathered when empty), or without an object a list for the point
// the model matrix stands at.
void ChooseLights(ZRMeshObject* object, ZRGL* gl)
{
    if (!g_supervisor)
        return;
    std::vector<ZRLightKey>* list = &s_freelights;
    gvector position(0, 0, 0);
    float radius = 0;
    const SceneOctreeEntry* entry = nullptr;
    if (object) {
        // The topmost mesh object among the parents (only mesh objects keep a light array).
        ZRMeshObject* top = object;
        for (ZR3DObject* p = object->parent; p; p = p->parent)
            if (auto* m = dynamic_cast<ZRMeshObject*>(p))
                top = m;
        list = &top->m_nearbylights;
        if (list->empty()) {
            top->GetWorldTransform(&position, nullptr);
            radius = top->m_obbtree ? static_cast<const OBBTree*>(top->m_obbtree)->radius : 0.0f;
            entry = &top->m_scene.entry;
        }
    } else {
        s_freelights.clear();
        zrmatrix m;
        gl->GetModelMatrix(m);
        position = gvector(m[0][3], m[1][3], m[2][3]);
    }
    if (list->empty())
        g_supervisor->CollectLights(position, list, entry, radius);
    g_supervisor->SetCurrentLights(list);
}

// The batch record an instanced entry of prim joins (the one given, kept by the renderer, or
// the static one), flushed first when it holds a batch of another primitive or the capacity
// allows no batch; answers the count still pending.
unsigned JoinPrimBatch(PrimBatch*& record, PrimBatch* given, unsigned capacity, const ZRPrimitive* prim, ZRGL* gl)
{
    record = ChoosePrimBatch(given, gl);
    if (record->count && (capacity <= 1 || record->primitive != prim))
        FlushPrimBatch(record, gl);
    return record->count;
}

gcolor ObjectColor(const ZRMeshObject* object)
{
    return gcolor(object->m_color[0], object->m_color[1], object->m_color[2], object->m_color[3]);
}

}  // namespace

ZRFXMaterialHooks g_fxMaterialHooks;

PrimBatch* ChoosePrimBatch(PrimBatch* given, ZRGL* gl)
{
    if (given)
        return given;
    PrimBatch* kept = nullptr;
    if (gl->Do(11, &kept) && kept)
        return kept;
    return StaticPrimBatch();
}

void RenderPrimEntry(const ZROPrimitive* entry, ZRMeshObject* object, bool instancing, ZRGL* gl, PrimBatch* batch)
{
    if (!entry || !entry->primitive || !gl)
        return;
    ZRPrimitive* prim = entry->primitive;
    FXMaterial* fx =
        entry->fxmaterial && g_fxMaterialHooks.beginPass && g_fxMaterialHooks.endPass ? entry->fxmaterial : nullptr;
    // 1. The batch record and what it holds.
    const int marker = gl->IsEnabled(ZRGL_RENDERPASS);
    PrimBatch* record = nullptr;
    unsigned capacity = 1, pending = 0;
    if (instancing) {
        if (fx && g_fxMaterialHooks.programKind) {
            const int kind = g_fxMaterialHooks.programKind(fx, marker);
            capacity = kind > 1 ? unsigned(kind) : 1u;
        }
        pending = JoinPrimBatch(record, batch, capacity, prim, gl);
    }
    // 2. The sensor outline pass.
    if (marker == ZRGL_PASS_SENSOR) {
        DrawSensorEntry(gl, entry, object);
        return;
    }
    ZRMaterial* m = prim->material;
    const ZROPrimitive* b = BufferEntry(entry);
    // 3. An effect material.
    if (fx) {
        if (marker == ZRGL_PASS_MAIN && m &&
            (TakesLightArrays(m->fragmenteffect) || TakesLightArrays(m->programeffect) ||
             TakesLightArrays(m->vertexeffect)))
            ChooseLights(object, gl);
        if (object) {
            if (m && (m->flags & (0x200 | 0x1000)))
                m->objectcolor = ObjectColor(object);
            if (g_fxMaterialHooks.bindObject)
                g_fxMaterialHooks.bindObject(fx, object, marker, gl);
            if (g_fxMaterialHooks.update)
                g_fxMaterialHooks.update(fx, object->m_clock);
        }
        for (int pass = 0; g_fxMaterialHooks.beginPass(fx, gl, pass, marker, pending); pass++) {
            if (instancing)
                AppendPrimBatch(record, entry, capacity, gl);
            else
                gl->RenderPrimitive(b->vb, b->ib, prim, 1);
            g_fxMaterialHooks.endPass(fx, gl, marker);
        }
        return;
    }
    // 4. A plain material. The driver keeps the pointer it is given until the next
    // SetMaterial: the copy lives on.
    static ZRMaterial copy;
    if (m) {
        std::memcpy(static_cast<void*>(&copy), m, sizeof copy);
        if (object && (m->flags & (0x200 | 0x1000)))
            copy.objectcolor = ObjectColor(object);
        if (pending == 0) {
            gl->SetPixelProgram(nullptr);
            gl->SetVertexProgram(nullptr);
            gl->UseFullProgram(nullptr);
            gl->SetMaterial(Textured(&copy));
        }
    }
    gl->RenderPrimitive(b->vb, b->ib, prim, 1);
}

void RenderPrimEntryWithMaterial(ZRMaterial* material, unsigned capacity, const ZROPrimitive* entry,
                                 ZRMeshObject* object, bool instancing, ZRGL* gl, PrimBatch* batch)
{
    if (!object || !entry || !entry->primitive || !gl || !material)
        return;
    ZRPrimitive* prim = entry->primitive;
    PrimBatch* record = nullptr;
    unsigned pending = 0;
    if (instancing)
        pending = JoinPrimBatch(record, batch, capacity, prim, gl);
    if (ZRGLEffect* full = ProgramOf(material->programeffect)) {
        material->programeffect->Apply(gl, material, pending);
        if (!pending)
            gl->UseFullProgram(full);
    } else if (material->fragmenteffect && material->vertexeffect) {
        material->fragmenteffect->Apply(gl, material, pending);
        material->vertexeffect->Apply(gl, material, pending);
        if (!pending) {
            gl->SetPixelProgram(ProgramOf(material->fragmenteffect));
            gl->SetVertexProgram(ProgramOf(material->vertexeffect));
        }
    }
    if (!pending) {
        gl->SetState(material->flags);
        gl->SetMaterial(Textured(material));
    }
    if (instancing) {
        AppendPrimBatch(record, entry, capacity, gl);
    } else {
        const ZROPrimitive* b = BufferEntry(entry);
        gl->RenderPrimitive(b->vb, b->ib, prim, 1);
    }
}
