// ZRMesh: entries, driver buffers, material variants and the hierarchy it owns.
#include "zr/supervisor/mesh/zrmesh.h"

#include <cstdio>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"

bool g_materialSpecASTC = false;
ZRMaterial* (*g_fxMaterialRenderMaterial)(FXMaterial* material) = nullptr;
FXMaterial* (*g_fxMaterialVariant)(const ZROPrimitive* entry, const ZRMaterialSpec& spec, bool translucent) = nullptr;
FXMaterial* (*g_fxNamedMaterial)(const char* name) = nullptr;

// Text before the first semicolon is the suffix; without a semicolon the whole spec is. Each turn
// of the loop then takes one key and its quoted value and steps over the semicolon:
// glow;Glow="0.5"; gives the suffix glow and the pair Glow, 0.5.
void ParseMaterialSpec(const char* spec, bool astc, ZRMaterialSpec& out)
{
    // Reset first, so a null spec or an early return leaves nothing of the caller's earlier
    // contents.
    out = {};
    if (!spec)
        return;
    const char* semi = std::strchr(spec, ';');
    if (!semi) {
        out.suffix = spec;
        return;
    }
    out.suffix.assign(spec, size_t(semi - spec));
    const char* p = semi + 1;
    while (*p) {
        const char* eq = std::strchr(p, '=');
        if (!eq || !eq[1])
            return;
        std::string key(p, size_t(eq - p));
        const char* v = eq + 2;  // past the opening quote
        const char* close = std::strchr(v, '"');
        if (!close)
            return;
        std::string value(v, size_t(close - v));
        if (astc) {
            const size_t at = value.find(".dds");
            if (at != std::string::npos)
                value.replace(at, 4, ".astc");
        }
        out.pairs.emplace_back(std::move(key), std::move(value));
        p = close + 1;
        if (*p)
            p++;  // the separating semicolon
    }
}

// The stride is the sum of what CreateEntryBuffers writes per vertex: 12 bytes of position, 12 of
// normal and 8 of texture coordinates make 32, and a second pair of coordinates makes 40. It is
// set to 0 whenever the format is 0.
unsigned ZRMeshBufferFormat(const ZRPrimitive* prim, unsigned* stride)
{
    const bool tex = prim->type >= 4 && prim->type <= 7 && prim->texcoords;
    if (!prim->normals || !tex || prim->numitems <= 0) {
        if (stride)
            *stride = 0;
        return 0;
    }
    const bool two = (prim->flags & ZRPRIM_TWOTEXSETS) != 0;
    if (stride)
        *stride = two ? 40 : 32;
    return two ? 530 : 274;
}

static ZRGL* CurrentDriver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// A mesh without a source gives up its entries' buffers, material references and arrays, and its
// nodes. A variant owns just its copied primitive records, the references taken through effect
// materials and one reference on its source.
ZRMesh::~ZRMesh()
{
    ZRGL* gl = CurrentDriver();
    for (auto* list : {&m_opaque, &m_translucent}) {
        for (ZROPrimitive* e : *list) {
            if (!m_source) {
                if (gl) {
                    if (e->vb)
                        gl->DestroyVertexBuffer(e->vb);
                    if (e->ib)
                        gl->DestroyIndexBuffer(e->ib);
                }
                if (e->primitive) {
                    if (e->primitive->material && g_supervisor)
                        g_supervisor->ReleaseMaterial(e->primitive->material);
                    e->primitive->FreeData();
                    ZRfree(e->primitive);
                }
            } else {
                // A variant's records share the source's arrays; its material references
                // were taken by AddPrimitive.
                if (e->fxmaterial && g_fxMaterialRenderMaterial && e->primitive && e->primitive->material && g_supervisor)
                    g_supervisor->ReleaseMaterial(e->primitive->material);
                ZRfree(e->primitive);
            }
            delete e;
        }
        list->clear();
    }
    if (!m_source && m_nodes) {
        for (ZRMeshNode& n : *m_nodes) {
            ZRfree(n.name);
            ZRfree(n.extra);
        }
        delete m_nodes;
    }
    m_nodes = nullptr;
    // Comes last, since the variant's records point into arrays that may go with this reference.
    if (m_source)
        m_source->Release();
}

ZRMesh* ZRMesh::NewInstance()
{
    m_refcount++;
    return this;
}

// A material supplied by the effect system replaces the primitive's own, and the entry takes a
// reference to it. Otherwise no reference is added here, so a caller whose mesh will release the
// material must already hold one for it.
ZROPrimitive* ZRMesh::AddPrimitive(ZRPrimitive* prim, ZRGLVB* vb, ZRGLIB* ib, ZROPrimitive* source,
                                   FXMaterial* fxmaterial)
{
    if (fxmaterial && prim && g_fxMaterialRenderMaterial) {
        if (ZRMaterial* m = g_fxMaterialRenderMaterial(fxmaterial)) {
            prim->material = m;
            if (g_supervisor)
                g_supervisor->AddMaterialReference(m);
        }
    }
    auto* e = new ZROPrimitive;
    e->primitive = prim;
    e->vb = vb;
    e->ib = ib;
    e->source = source;
    e->fxmaterial = fxmaterial;
    // Read after the replacement above, so the effect's material decides the list. An entry
    // without a primitive or material counts as opaque.
    const bool translucent = prim && prim->material && (prim->material->flags & 1u);
    (translucent ? m_translucent : m_opaque).push_back(e);
    return e;
}

void ZRMesh::Render(ZRGL* gl, int pass)
{
    const std::vector<ZROPrimitive*>& list = pass != 0 ? m_translucent : m_opaque;
    if (!gl || list.empty())
        return;
    for (const ZROPrimitive* e : list)
        RenderPrimEntry(e, nullptr, false, gl, nullptr);
    // Unbinds the programs so that none set for these entries carries over into later drawing.
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
}

// The loaded vertex effect of a material (its program made by the driver), or null.
__attribute__((no_sanitize("vptr"))) static ZREffect* LoadedSecondEffect(const ZRMaterial* m)
{
    return m && m->vertexeffect && m->vertexeffect->program ? m->vertexeffect : nullptr;
}

void ZRMesh::CreateEntryBuffers(ZRGL* gl, ZROPrimitive* e)
{
    ZRPrimitive* p = e->primitive;
    if (!p)
        return;
    if (ZREffect* fx = LoadedSecondEffect(p->material)) {
        fx->CreateBuffers(gl, e);
        // A progressive mesh rewrites its index array when its level changes, so a copy in a
        // driver buffer would go stale.
        if (m_progressive && e->ib) {
            gl->DestroyIndexBuffer(e->ib);
            e->ib = nullptr;
        }
        return;
    }
    unsigned stride = 0;
    const unsigned fvf = ZRMeshBufferFormat(p, &stride);
    // An existing buffer is kept, so a repeated call does not build a second one.
    if (fvf && !e->vb) {
        const unsigned n = unsigned(p->numitems);
        ZRGLVB* vb = gl->CreateVertexBuffer(n, stride, fvf, 0);
        void* out = nullptr;
        if (vb && vb->Lock(0, 0, &out, 0) && out) {
            auto* f = static_cast<float*>(out);
            const bool two = stride == 40;
            for (unsigned i = 0; i < n; i++) {
                std::memcpy(f, p->positions + 3 * i, 12);
                std::memcpy(f + 3, p->normals + 3 * i, 12);
                std::memcpy(f + 6, p->texcoords + 2 * i, 8);
                // The second set follows the whole first set in the array: with n = 100, vertex 5
                // takes floats 10 and 11, then 210 and 211.
                if (two)
                    std::memcpy(f + 8, p->texcoords + 2 * (n + i), 8);
                f += stride / 4;
            }
            vb->Unlock();
        }
        e->vb = vb;
    }
    const bool indexed = p->type == 6 || p->type == 7;
    const int count = indexed ? p->data.trianglearray.numindices : 0;
    if (e->vb && !e->ib && !m_progressive && count > 0 && p->indices) {
        ZRGLIB* ib = gl->CreateIndexBuffer(unsigned(count) * 2, 2, 0);
        void* out = nullptr;
        if (ib && ib->Lock(0, 0, &out, 0) && out) {
            std::memcpy(out, p->indices, size_t(count) * 2);
            ib->Unlock();
        }
        e->ib = ib;
    }
}

void ZRMesh::CreateBuffers()
{
    ZRGL* gl = CurrentDriver();
    if (m_source || !gl)
        return;
    for (ZROPrimitive* e : m_translucent)
        CreateEntryBuffers(gl, e);
    for (ZROPrimitive* e : m_opaque)
        CreateEntryBuffers(gl, e);
}

void ZRMesh::ReleaseBuffers()
{
    ZRGL* gl = CurrentDriver();
    for (auto* list : {&m_translucent, &m_opaque})
        for (ZROPrimitive* e : *list) {
            if (gl) {
                if (e->vb)
                    gl->DestroyVertexBuffer(e->vb);
                if (e->ib)
                    gl->DestroyIndexBuffer(e->ib);
            }
            // Cleared even without a driver: CreateEntryBuffers tests for null before building,
            // and the destructor destroys whatever is still set.
            e->vb = nullptr;
            e->ib = nullptr;
        }
}

ZRMesh* ZRMesh::ApplyMaterialSpec(const char* spec)
{
    ZRMaterialSpec parsed;
    ParseMaterialSpec(spec, g_materialSpecASTC, parsed);
    // Naming by the base mesh lets a variant of a variant find the same meshes: base 0x1000 and
    // suffix glow give 0x1000_glow whichever of them is asked. The pairs are not part of the name.
    ZRMesh* base = m_source ? m_source : this;
    char name[512];
    std::snprintf(name, sizeof name, "%p_%s", static_cast<void*>(base), parsed.suffix.c_str());
    if (ZRMesh* known = FindMesh(name))
        return known->NewInstance();
    auto* m = new ZRMesh;
    // The reference is on this mesh, which may itself be a variant; it holds its own source in
    // turn, so the shared arrays stay alive along the chain.
    m->m_source = NewInstance();
    m->m_radius = m_radius;
    m->m_sqradius = m_sqradius;
    m->m_nodes = m_nodes;
    m->m_progressive = m_progressive;
    // Effect-material variants come from the effect manager when it is present.
    for (auto* list : {&m_opaque, &m_translucent})
        for (ZROPrimitive* e : *list) {
            FXMaterial* variant = nullptr;
            if (g_fxMaterialVariant && e->fxmaterial)
                variant = g_fxMaterialVariant(e, parsed, list == &m_translucent);
            auto* copy = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
            std::memcpy(copy, e->primitive, sizeof(ZRPrimitive));
            // An entry that is itself a copy passes its source on, so the link leads straight to
            // the original entry.
            m->AddPrimitive(copy, nullptr, nullptr, e->source ? e->source : e, variant ? variant : e->fxmaterial);
        }
    // One reference for the mesh manager, which keeps the variant under its name, and one for the
    // caller.
    m->m_refcount = 2;
    RegisterMesh(m, name);
    return m;
}

std::string ZRMeshNodeTag(const ZRMeshNode& node)
{
    if (!node.extra || node.extrabytes == 0)
        return std::string();
    const char* bytes = static_cast<const char*>(node.extra);
    // The bytes need not end in a zero, so the length is bounded: 4 bytes holding glow give all
    // four.
    return std::string(bytes, strnlen(bytes, node.extrabytes));
}
