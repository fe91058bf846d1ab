// ZRMesh: its entries, their driver buffers and its teardown.
#include "zr/supervisor/zrmesh.h"

#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zreffect.h"
#include "zr/supervisor/zrmaterial.h"

namespace {

ZRGL* CurrentDriver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// Without a driver the buffers are only forgotten, not destroyed. Clearing both pointers lets
// ReleaseBuffers run before the destructor without a second destroy.
void DestroyBuffers(ZRGL* gl, ZROPrimitive& e)
{
    if (gl) {
        if (e.vb)
            gl->DestroyVertexBuffer(e.vb);
        if (e.ib)
            gl->DestroyIndexBuffer(e.ib);
    }
    e.vb = nullptr;
    e.ib = nullptr;
}

// Position, normal and texture set(s) per vertex: 32 bytes (274), or 40 (530) with a second
// texture set.
void CreatePlainBuffers(ZRGL* gl, ZROPrimitive& e)
{
    // The caller has already checked that the primitive is not null. Missing normals or texture
    // coordinates leave the entry without buffers, while missing positions are written as zeros.
    const ZRPrimitive* p = e.primitive;
    if (!p->normals || !p->texcoords || p->numitems <= 0)
        return;
    const bool two = (p->flags & ZRPRIM_TWOTEXSETS) != 0;
    const unsigned stride = two ? 40 : 32;
    const size_t n = size_t(p->numitems);
    e.vb = gl->CreateVertexBuffer(unsigned(n), stride, two ? 530 : 274, 0);
    void* out = nullptr;
    if (!e.vb || !e.vb->Lock(0, unsigned(n) * stride, &out, 0) || !out)
        return;
    float* v = static_cast<float*>(out);
    // The stride is in bytes but v steps in floats: 32 bytes advance it by 8, 40 bytes by 10.
    for (size_t i = 0; i < n; i++, v += stride / 4) {
        for (int k = 0; k < 3; k++) {
            v[k] = p->positions ? p->positions[i * 3 + k] : 0.0f;
            v[3 + k] = p->normals[i * 3 + k];
        }
        v[6] = p->texcoords[i * 2];
        v[7] = p->texcoords[i * 2 + 1];
        if (two) {
            // The second set lies behind the whole first set in the same array: with 100 vertices,
            // vertex 3 reads elements 206 and 207.
            v[8] = p->texcoords[(n + i) * 2];
            v[9] = p->texcoords[(n + i) * 2 + 1];
        }
    }
    e.vb->Unlock();
}

void CreateEntryBuffers(ZRGL* gl, ZROPrimitive& e, bool progressive)
{
    if (!e.primitive)
        return;
    const ZRMaterial* m = e.primitive->material;
    if (m && m->vertexeffect && m->vertexeffect->program) {
        m->vertexeffect->CreateBuffers(gl, &e);
        if (progressive && e.ib) {
            gl->DestroyIndexBuffer(e.ib);  // the indices change at run time
            e.ib = nullptr;
        }
    } else {
        CreatePlainBuffers(gl, e);
    }
    const ZRPrimitive* p = e.primitive;
    const int32_t count = p->data.trianglearray.numindices;
    // Fills in the index buffer only where the effect made none. Indices are 16 bits wide, so 36
    // of them take 72 bytes. A progressive mesh must stay without one here.
    if (e.vb && !e.ib && !progressive && p->indices && count > 0) {
        e.ib = gl->CreateIndexBuffer(unsigned(count) * 2, 2, 0);
        void* out = nullptr;
        if (e.ib && e.ib->Lock(0, unsigned(count) * 2, &out, 0) && out) {
            std::memcpy(out, p->indices, size_t(count) * 2);
            e.ib->Unlock();
        }
    }
}

}  // namespace

ZRMesh::~ZRMesh()
{
    ZRGL* gl = CurrentDriver();
    for (std::vector<ZROPrimitive*>* list : {&m_opaque, &m_translucent}) {
        for (ZROPrimitive* e : *list) {
            if (!m_source) {  // an instance's entries share the arrays of the mesh it was made from
                DestroyBuffers(gl, *e);
                if (e->primitive) {
                    // The material pointer is read first because the primitive that holds it is
                    // freed before the release. FreeData likewise has to run while the primitive
                    // still exists.
                    ZRMaterial* material = e->primitive->material;
                    e->primitive->FreeData();
                    ZRfree(e->primitive);
                    if (g_supervisor)
                        g_supervisor->ReleaseMaterial(material);
                }
            }
            delete e;
        }
        list->clear();
    }
    // The node list belongs to the source mesh, so an instance only drops its pointer.
    if (!m_source && m_nodes) {
        for (ZRMeshNode& n : *m_nodes) {
            ZRfree(n.name);
            ZRfree(n.extra);
        }
        delete m_nodes;
    }
    m_nodes = nullptr;
}

// Does nothing for an instance or without a driver. Call ReleaseBuffers before repeating it, since
// CreatePlainBuffers overwrites vb without destroying the old buffer.
void ZRMesh::CreateBuffers()
{
    ZRGL* gl = CurrentDriver();
    if (m_source || !gl)
        return;
    for (ZROPrimitive* e : m_translucent)
        CreateEntryBuffers(gl, *e, m_progressive != 0);
    for (ZROPrimitive* e : m_opaque)
        CreateEntryBuffers(gl, *e, m_progressive != 0);
}

void ZRMesh::ReleaseBuffers()
{
    ZRGL* gl = CurrentDriver();
    for (ZROPrimitive* e : m_translucent)
        DestroyBuffers(gl, *e);
    for (ZROPrimitive* e : m_opaque)
        DestroyBuffers(gl, *e);
}

// The mesh owns the new entry and deletes it in its destructor. Unless the mesh is an instance,
// the primitive and both buffers go with it, so the primitive must come from the allocator that
// ZRfree serves.
ZROPrimitive* ZRMesh::AddPrimitive(ZRPrimitive* primitive, ZRGLVB* vb, ZRGLIB* ib, ZROPrimitive* source,
                                   FXMaterial* fxmaterial)
{
    auto* entry = new ZROPrimitive;
    entry->primitive = primitive;
    entry->vb = vb;
    entry->ib = ib;
    entry->source = source;
    entry->fxmaterial = fxmaterial;
    // Bit 0 of the material flags picks the list: flags 5 goes to translucent, 4 to opaque. A null
    // primitive or material counts as opaque. The choice is made once, so later flag changes don't
    // move the entry.
    const bool translucent = primitive && primitive->material && (primitive->material->flags & 1);
    (translucent ? m_translucent : m_opaque).push_back(entry);
    return entry;
}
