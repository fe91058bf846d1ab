// The single-entry drawing routines of meshes and mesh objects.
#include "zr/supervisor/primentry.h"

#include <cstring>

#include "zr/supervisor/meshobject.h"
#include "zr/supervisor/superrender.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zreffect.h"
#include "zr/supervisor/zrgl.h"
#include "zr/supervisor/zrmaterial.h"
#include "zr/supervisor/zrprimitive.h"

namespace {

// Without a supervisor the material goes through as it is.
ZRMaterial* Textured(ZRMaterial* m) { return g_supervisor ? g_supervisor->LoadMaterialTextures(m) : m; }

// Null gives null, so a missing effect and an effect without a program look the same to callers.
__attribute__((no_sanitize("vptr"))) ZRGLEffect* ProgramOf(const ZREffect* e) { return e ? e->program : nullptr; }

}  // namespace

ZRFXMaterialHooks g_fxMaterialHooks;

void RenderPrimEntry(const ZROPrimitive* entry, ZRMeshObject* object, ZRGL* gl)
{
    if (!entry || !entry->primitive || !gl)
        return;
    // The sensor pass is handled first, so neither the material nor the effect hooks are touched
    // in it.
    if (gl->IsEnabled(ZRGL_RENDERPASS) == ZRGL_PASS_SENSOR) {
        DrawSensorEntry(gl, entry, object);
        return;
    }
    ZRPrimitive* prim = entry->primitive;
    ZRMaterial* m = prim->material;
    // Only the buffers come from this entry; the primitive and material stay those of the entry
    // passed in.
    const ZROPrimitive* b = BufferEntry(entry);
    if (entry->fxmaterial && g_fxMaterialHooks.beginPass && g_fxMaterialHooks.endPass) {
        FXMaterial* fx = entry->fxmaterial;
        const int marker = gl->IsEnabled(ZRGL_ENABLE(22));
        if (object) {
            // Either bit is enough. The colour goes into the primitive's own material here, so it
            // stays there after the draw.
            if (m && (m->flags & (0x200 | 0x1000)))
                m->objectcolor = gcolor(object->m_color[0], object->m_color[1], object->m_color[2], object->m_color[3]);
            if (g_fxMaterialHooks.bindObject)
                g_fxMaterialHooks.bindObject(fx, object, marker, gl);
            if (g_fxMaterialHooks.update)
                g_fxMaterialHooks.update(fx, object->m_clock);
        }
        // A false beginPass ends the loop without an endPass: if passes 0 and 1 return true and 2
        // returns false, there are two draws and two endPass calls.
        for (int pass = 0; g_fxMaterialHooks.beginPass(fx, gl, pass, marker, false); pass++) {
            gl->RenderPrimitive(b->vb, b->ib, prim, 1);
            g_fxMaterialHooks.endPass(fx, gl, marker);
        }
        return;
    }
    // The driver keeps the pointer it is given until the next SetMaterial: the copy lives on.
    static ZRMaterial copy;
    if (m) {
        std::memcpy(static_cast<void*>(&copy), m, sizeof copy);
        // Only the copy is coloured, so objects sharing the primitive's material don't change it
        // on this path.
        if (object && (m->flags & (0x200 | 0x1000)))
            copy.objectcolor = gcolor(object->m_color[0], object->m_color[1], object->m_color[2], object->m_color[3]);
        // Clears programs left by an earlier draw, which would otherwise still be set for this
        // one.
        gl->SetPixelProgram(nullptr);
        gl->SetVertexProgram(nullptr);
        gl->UseFullProgram(nullptr);
        gl->SetMaterial(Textured(&copy));
    }
    // With no material, this draws with whatever material and programs are already set.
    gl->RenderPrimitive(b->vb, b->ib, prim, 1);
}

void RenderPrimEntryWithMaterial(ZRMaterial* material, const ZROPrimitive* entry, ZRMeshObject* object, ZRGL* gl)
{
    if (!object || !entry || !entry->primitive || !gl || !material)
        return;
    // A full program wins over the fragment and vertex pair. With only one of the pair, no program
    // call is made and the current programs stay.
    if (ZRGLEffect* full = ProgramOf(material->programeffect)) {
        material->programeffect->Apply(gl, material, 0);
        gl->UseFullProgram(full);
    } else if (material->fragmenteffect && material->vertexeffect) {
        material->fragmenteffect->Apply(gl, material, 0);
        material->vertexeffect->Apply(gl, material, 0);
        gl->SetPixelProgram(ProgramOf(material->fragmenteffect));
        gl->SetVertexProgram(ProgramOf(material->vertexeffect));
    }
    gl->SetState(material->flags);
    // This is the caller's material, not a copy, so it must stay alive while the driver holds the
    // pointer.
    gl->SetMaterial(Textured(material));
    const ZROPrimitive* b = BufferEntry(entry);
    gl->RenderPrimitive(b->vb, b->ib, entry->primitive, 1);
}
