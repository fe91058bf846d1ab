/*
 * Moves a triangle mesh between levels of detail by replaying collapse records on its primitives'
 * index arrays and counts, in place. Level n means that records 0 to n - 1 are applied: Collapse
 * applies record m_level before the level rises, and Split undoes it after the level has dropped.
 * Records are kept only once Validate has accepted them, and SetErrorThreshold or SetLevel then
 * picks the level. Bake turns the chosen level into a plain mesh, while NewInstance makes a mesh
 * with its own indices over shared vertex arrays. The free functions at the end turn quality
 * levels and view settings into error factors.
 */
#include "zr/supervisor/mesh/zrpmesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
constexpr const char* kSource = "zr/supervisor/zrpmesh";
}

// Plays the records through on counts alone, in the order Collapse and Split use, to check each
// position and vertex before an array is touched. With 10 vertices, 12 indices and a change that
// removes one triangle, the collapse leaves 9 and 9; the split brings the indices back to 12, so
// the triangle's position may be at most 9.
bool ZRPMesh::Validate(const Records& records, size_t materialCount, const std::vector<ZRPrimitive*>& primitives)
{
    // The counts of every primitive as the records move them, from full detail down.
    std::vector<int64_t> items(primitives.size()), indices(primitives.size()), capacity(primitives.size());
    for (size_t i = 0; i < primitives.size(); i++) {
        const ZRPrimitive* p = primitives[i];
        if (!p)
            continue;
        items[i] = p->numitems;
        indices[i] = capacity[i] = p->data.trianglearray.numindices;
    }
    auto usable = [&](uint32_t k) {
        return k < materialCount && k < primitives.size() && primitives[k] && primitives[k]->type == ZRPRIM_TRIANGLES &&
               primitives[k]->indices;
    };
    for (const modelfile::Collapse& rec : records) {
        // Triangles come in fours, a position and three vertices; moves come in pairs, a position
        // and its new vertex.
        for (const modelfile::Collapse::Change& ch : rec.changes)
            if (!usable(ch.primitive) || ch.triangles.size() % 4 || ch.moves.size() % 2)
                return false;
        // Every vertex a record writes is one of the primitive's vertices before it.
        const std::vector<int64_t> before = items;
        // Collapse, change by change: one vertex fewer, the moved indices get remaining
        // vertices, the removed triangles leave the end of the index array.
        for (const modelfile::Collapse::Change& ch : rec.changes) {
            const uint32_t k = ch.primitive;
            const int64_t n = items[k] - 1;
            if (n < 0)
                return false;
            for (size_t m = 0; m < ch.moves.size(); m += 2) {
                const int64_t pos = ch.moves[m], v = ch.moves[m + 1];
                if (pos < 0 || pos >= indices[k] || v < 0 || v >= before[k])
                    return false;
            }
            items[k] = n;
            indices[k] -= 3 * int64_t(ch.triangles.size() / 4);
            if (indices[k] < 0)
                return false;
        }
        // Split from there, in the same change order: the removed vertex and the triangles
        // come back inside the restored counts.
        std::vector<int64_t> sindices = indices;
        for (const modelfile::Collapse::Change& ch : rec.changes) {
            const uint32_t k = ch.primitive;
            if (ch.vertex < 0 || ch.vertex >= before[k])
                return false;
            for (size_t t = 0; t < ch.triangles.size(); t += 4) {
                // The count grows triangle by triangle as in Split, so a position may reach only
                // into what is restored so far, and never past the full-detail array.
                sindices[k] += 3;
                const int64_t pos = ch.triangles[t];
                if (pos < 0 || pos + 2 >= sindices[k] || sindices[k] > capacity[k])
                    return false;
                for (int c = 1; c <= 3; c++)
                    if (ch.triangles[t + c] < 0 || ch.triangles[t + c] >= before[k])
                        return false;
            }
            for (size_t m = 0; m < ch.moves.size(); m += 2)
                if (ch.moves[m] < 0 || ch.moves[m] >= sindices[k])
                    return false;
        }
    }
    return true;
}

bool ZRPMesh::SetDescription(std::shared_ptr<const Records> records, std::vector<ZRMaterial*> materials,
                             std::vector<ZRPrimitive*> primitives)
{
    // The old records have to be undone while they and their primitives are still in place.
    SetLevel(0);
    m_materials = std::move(materials);
    m_primitives = std::move(primitives);
    m_level = 0;
    if (records && !Validate(*records, m_materials.size(), m_primitives)) {
        // A rejected description leaves the mesh at full detail without records, but with the new
        // lists.
        m_records.reset();
        return false;
    }
    m_records = std::move(records);
    return true;
}

// Takes over one reference for each non-null material. Those held from an earlier call are
// released here; the new ones go at the next call or in the destructor.
bool ZRPMesh::SetDescription(std::shared_ptr<const Records> records, std::vector<ZRMaterial*> materials)
{
    SetLevel(0);
    if (m_ownmaterials && g_supervisor)
        for (ZRMaterial* m : m_materials)
            if (m)
                g_supervisor->ReleaseMaterial(m);
    m_materials = std::move(materials);
    m_ownmaterials = true;
    m_level = 0;
    BuildPrimitiveIndex();
    if (records && !Validate(*records, m_materials.size(), m_primitives)) {
        m_records.reset();
        return false;
    }
    m_records = std::move(records);
    return true;
}

// Slot i gets the first primitive drawn with material i, opaque entries before translucent ones,
// or null. Records name primitives by slot, and two slots with the same material share one
// primitive.
void ZRPMesh::BuildPrimitiveIndex()
{
    m_primitives.assign(m_materials.size(), nullptr);
    for (size_t i = 0; i < m_materials.size(); i++)
        for (const auto* list : {&m_opaque, &m_translucent}) {
            for (const ZROPrimitive* e : *list)
                if (e->primitive && e->primitive->material == m_materials[i]) {
                    m_primitives[i] = e->primitive;
                    break;
                }
            if (m_primitives[i])
                break;
        }
    m_primitives.shrink_to_fit();
}

namespace {

// Whether AddPrimitive takes the material reference of an entry with this effect material.
bool EffectGivesMaterial(FXMaterial* fx)
{
    return fx && g_fxMaterialRenderMaterial && g_fxMaterialRenderMaterial(fx);
}

// The memory is raw, so it is cleared: array pointers stay null until the caller sets them. The
// material pointer is copied without a reference.
ZRPrimitive* NewRecordLike(const ZRPrimitive* p)
{
    auto* q = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(q, 0, sizeof *q);
    q->material = p->material;
    q->type = p->type;
    q->flags = p->flags;
    q->numitems = p->numitems;
    return q;
}

uint16_t* CopyIndices(const uint16_t* from, int32_t count)
{
    if (!from || count <= 0)
        return nullptr;
    auto* to = static_cast<uint16_t*>(ZRmalloc(size_t(count) * 2));
    std::memcpy(to, from, size_t(count) * 2);
    return to;
}

}  // namespace

// Builds a plain mesh from the level that SetErrorThreshold settles on. The vertex arrays move
// over and this mesh's triangle records lose them, while the active indices are copied. Entries
// that are not triangles are left out.
ZRMesh* ZRPMesh::Bake(float x)
{
    SetErrorThreshold(x);
    auto* mesh = new ZRMesh;
    mesh->m_radius = m_radius;
    mesh->m_sqradius = m_sqradius;
    if (!m_instance) {
        // The nodes change hands; with the pointer left set, both destructors would delete them.
        mesh->m_nodes = m_nodes;
        m_nodes = nullptr;
    }
    for (const auto* list : {&m_opaque, &m_translucent})
        for (ZROPrimitive* e : *list) {
            ZRPrimitive* p = e->primitive;
            if (!p || p->type != ZRPRIM_TRIANGLES)
                continue;
            ZRPrimitive* q = NewRecordLike(p);
            q->positions = p->positions;
            q->texcoords = p->texcoords;
            q->normals = p->normals;
            p->positions = p->texcoords = p->normals = nullptr;
            q->data.trianglearray.numindices = p->data.trianglearray.numindices;
            q->indices = CopyIndices(p->indices, p->data.trianglearray.numindices);
            // The baked mesh releases the material of each entry, so each needs a reference.
            // AddPrimitive takes it when the effect supplies the material; taking it here as well
            // would leave one too many.
            if (q->material && !EffectGivesMaterial(e->fxmaterial) && g_supervisor)
                g_supervisor->AddMaterialReference(q->material);
            mesh->AddPrimitive(q, nullptr, nullptr, nullptr, e->fxmaterial);
        }
    return mesh;
}

// Unlike the base class, this makes a new object with its own primitive records and index arrays,
// so its level can change without affecting this mesh.
ZRMesh* ZRPMesh::NewInstance()
{
    auto* m = new ZRPMesh;
    m->m_instance = 1;
    m->m_records = m_records;
    m->m_radius = m_radius;
    m->m_sqradius = m_sqradius;
    m->m_nodes = m_nodes;
    m->m_materials = m_materials;
    // The instance reads this mesh's vertex arrays: it keeps this mesh alive.
    m->m_owner = this;
    m_refcount++;
    // The index arrays are copied whole (as at full detail: the removed triangles stay behind
    // the active ones), and the instance starts at this mesh's level.
    std::vector<int32_t> full(m_primitives.size());
    for (size_t k = 0; k < m_primitives.size(); k++)
        full[k] = m_primitives[k] ? m_primitives[k]->data.trianglearray.numindices : 0;
    // Adds back what the applied records cut off: at level 2, with 300 active indices and two
    // triangles removed by each record, the full size is 300 + 6 + 6 = 312. Split in the instance
    // writes into that room.
    for (int r = 0; r < m_level; r++)
        for (const modelfile::Collapse::Change& ch : (*m_records)[size_t(r)].changes)
            full[ch.primitive] += 3 * int32_t(ch.triangles.size() / 4);
    m->m_level = m_level;
    for (const auto* list : {&m_opaque, &m_translucent})
        for (ZROPrimitive* e : *list) {
            const ZRPrimitive* p = e->primitive;
            if (!p)
                continue;
            ZRPrimitive* q = NewRecordLike(p);
            if (p->type == ZRPRIM_TRIANGLES) {
                q->positions = p->positions;
                q->texcoords = p->texcoords;
                q->normals = p->normals;
                q->data.trianglearray.numindices = p->data.trianglearray.numindices;
                int32_t size = p->data.trianglearray.numindices;
                for (size_t k = 0; k < m_primitives.size(); k++)
                    if (m_primitives[k] == p)
                        size = std::max(size, full[k]);
                q->indices = CopyIndices(p->indices, size);
            }
            if (q->material && !EffectGivesMaterial(e->fxmaterial) && g_supervisor)
                g_supervisor->AddMaterialReference(q->material);
            m->AddPrimitive(q, nullptr, nullptr, e->source ? e->source : e, e->fxmaterial);
        }
    m->BuildPrimitiveIndex();
    return m;
}

// Changes this mesh in place and returns it with one more reference, where the base class makes a
// separate variant. An entry keeps its material when it has no effect material or no variant with
// a render material is found.
ZRMesh* ZRPMesh::ApplyMaterialSpec(const char* spec)
{
    m_refcount++;
    ZRMaterialSpec parsed;
    ParseMaterialSpec(spec, g_materialSpecASTC, parsed);
    for (const auto* list : {&m_opaque, &m_translucent})
        for (ZROPrimitive* e : *list) {
            if (!g_fxMaterialVariant || !e->fxmaterial || !e->primitive)
                continue;
            FXMaterial* variant = g_fxMaterialVariant(e, parsed, list == &m_translucent);
            ZRMaterial* now = variant && g_fxMaterialRenderMaterial ? g_fxMaterialRenderMaterial(variant) : nullptr;
            if (!variant || !now)
                continue;
            if (g_supervisor) {
                // Taken before the release below: if both are the same material, releasing first
                // could drop its last reference.
                g_supervisor->AddMaterialReference(now);
                if (e->primitive->material)
                    g_supervisor->ReleaseMaterial(e->primitive->material);
            }
            e->primitive->material = now;
            e->fxmaterial = variant;
        }
    // Keeps the slot materials in step with the primitives, because BuildPrimitiveIndex matches on
    // them when an instance is made later.
    for (size_t i = 0; i < m_materials.size() && i < m_primitives.size(); i++) {
        if (!m_primitives[i] || m_primitives[i]->material == m_materials[i])
            continue;
        if (m_ownmaterials && g_supervisor) {
            g_supervisor->AddMaterialReference(m_primitives[i]->material);
            if (m_materials[i])
                g_supervisor->ReleaseMaterial(m_materials[i]);
        }
        m_materials[i] = m_primitives[i]->material;
    }
    return this;
}

// An instance empties its lists and clears the shared node pointer here, so the base destructor,
// which runs afterwards, finds nothing of the owner's to free. Any other mesh leaves its entries
// and nodes to the base destructor.
ZRPMesh::~ZRPMesh()
{
    if (m_instance) {
        // The copies share the source's vertex arrays: only their own buffers, records and
        // index arrays go.
        ZRMesh::ReleaseBuffers();
        for (auto* list : {&m_opaque, &m_translucent}) {
            for (ZROPrimitive* e : *list) {
                if (ZRPrimitive* p = e->primitive) {
                    if (p->material && g_supervisor)
                        g_supervisor->ReleaseMaterial(p->material);
                    ZRfree(p->indices);
                    ZRfree(p);
                }
                delete e;
            }
            list->clear();
        }
        m_nodes = nullptr;
    }
    if (m_ownmaterials && g_supervisor)
        for (ZRMaterial* m : m_materials)
            if (m)
                g_supervisor->ReleaseMaterial(m);
    m_materials.clear();
    m_primitives.clear();
    m_records.reset();
    // May delete the owner and the shared arrays with it, so the instance's entries have to be
    // gone by now.
    if (m_owner)
        m_owner->Release();
}

// Redirects the moved indices first, as their positions are counted before the triangles go, then
// shortens the active range. The triangles cut off stay in the array behind the count.
void ZRPMesh::Collapse()
{
    const modelfile::Collapse& rec = (*m_records)[size_t(m_level)];
    for (const modelfile::Collapse::Change& ch : rec.changes) {
        if (ch.primitive >= m_primitives.size())
            _ZRassert("i>=0 && i<num", "zr/supervisor/list.h", 38);
        ZRPrimitive* p = m_primitives[ch.primitive];
        p->numitems -= 1;
        for (size_t m = 0; m < ch.moves.size(); m += 2) {
            const int32_t index = ch.moves[m];
            if (!(index >= 0 && index < p->data.trianglearray.numindices))
                _ZRassert("(index >= 0) && (index < prim->data.trianglearray.numindices)", kSource, __LINE__);
            p->indices[index] = uint16_t(ch.moves[m + 1]);
        }
        p->data.trianglearray.numindices -= 3 * int32_t(ch.triangles.size() / 4);
        if (!(p->data.trianglearray.numindices >= 0))
            _ZRassert("prim->data.trianglearray.numindices>=0", kSource, __LINE__);
    }
}

// Brings the triangles back before the moves, because a moved position may lie in the part just
// restored. Each moved index then points to the removed vertex again.
void ZRPMesh::Split()
{
    const modelfile::Collapse& rec = (*m_records)[size_t(m_level)];
    for (const modelfile::Collapse::Change& ch : rec.changes) {
        if (ch.primitive >= m_primitives.size())
            _ZRassert("i>=0 && i<num", "zr/supervisor/list.h", 38);
        ZRPrimitive* p = m_primitives[ch.primitive];
        p->numitems += 1;
        for (size_t t = 0; t < ch.triangles.size(); t += 4) {
            p->data.trianglearray.numindices += 3;
            const int32_t index = ch.triangles[t];
            if (!(index >= 0))
                _ZRassert("index>=0", kSource, __LINE__);
            if (!((index + 2) < p->data.trianglearray.numindices))
                _ZRassert("(index+2)<prim->data.trianglearray.numindices", kSource, __LINE__);
            p->indices[index] = uint16_t(ch.triangles[t + 1]);
            p->indices[index + 1] = uint16_t(ch.triangles[t + 2]);
            p->indices[index + 2] = uint16_t(ch.triangles[t + 3]);
        }
        for (size_t m = 0; m < ch.moves.size(); m += 2) {
            const int32_t index = ch.moves[m];
            if (!(index >= 0))
                _ZRassert("index>=0", kSource, __LINE__);
            if (!(index < p->data.trianglearray.numindices))
                _ZRassert("index<prim->data.trianglearray.numindices", kSource, __LINE__);
            p->indices[index] = uint16_t(ch.vertex);
        }
    }
}

// Scans from the current level for the one that fits x. With record errors 1, 2, 3, 4, 5, 6 and x
// = 3.5, level 0 rises to 3, which applies errors 1 to 3. With x = 2.5 it then falls to level 1:
// the record found on the way down is itself left unapplied.
void ZRPMesh::SetErrorThreshold(float x)
{
    const int n = GetRecordCount();
    if (n == 0)
        return;
    const int c = m_level;
    // At level n there is no record n to compare, so the last record stands in.
    const int d = c < n ? c : n - 1;
    int target;
    if (GetError(d) > x) {
        // Too coarse: down to the largest record whose error is within x.
        if (d == 0)
            return;
        // Means that no record is within x. It ends up as level 0, but as -1 it makes the step
        // down from level 1 count as two, enough to pass the test below.
        target = -1;
        for (int i = d; i >= 0; i--)
            if (GetError(i) <= x) {
                target = i;
                break;
            }
    } else {
        // Fine enough: up to the first record whose error reaches x.
        if (d == n - 1)
            return;
        target = n;
        for (int i = d; i < n; i++)
            if (GetError(i) >= x) {
                target = i;
                break;
            }
    }
    // A change of one level is skipped, so a threshold hovering around one record does not keep
    // rewriting the indices.
    if (std::abs(target - c) < 2)
        return;
    target = std::max(target, 0);
    if (target == c || m_primitives.empty())
        return;
    target = std::min(target, n);
    while (m_level < target) {
        Collapse();
        m_level++;
    }
    while (m_level > target) {
        m_level--;
        Split();
    }
}

// Goes to the exact level, one-step changes included, after clamping it to the range 0 to n.
void ZRPMesh::SetLevel(int level)
{
    const int n = GetRecordCount();
    level = std::clamp(level, 0, n);
    while (m_level < level) {
        Collapse();
        m_level++;
    }
    while (m_level > level) {
        m_level--;
        Split();
    }
}

// Falls by equal ratios from 100000000 at level 0 to 1 at level 19.
double ProgressiveSceneFactor(int i)
{
    i = std::clamp(i, 0, 19);
    return std::pow(10.0, 8.0 * double(19 - i) / 19.0);
}

// Falls evenly from 3 at level 0 to 0 at level 19, where distance stops counting because its power
// is 1.
double ProgressiveDistanceExponent(int i)
{
    i = std::clamp(i, 0, 19);
    return 3.0 - 3.0 * double(i) / 19.0;
}

// With both levels at 19, a field of view of 90 and an aspect of 1, the factor is 1, the exponent
// 0 and the tangent that of 27 degrees, about 0.5095, so the result is about 0.0000133 at any
// distance. The aspect is a divisor and must not be zero.
float ProgressiveErrorScale(int sceneLevel, int distanceLevel, float distance, float fovDegrees, float aspect)
{
    const double k = ProgressiveSceneFactor(sceneLevel);
    const double p = ProgressiveDistanceExponent(distanceLevel);
    const double f = std::tan((fovDegrees * M_PI / 360.0) / aspect * 1.2 * 0.5);
    return float(k * 2.0 * std::pow(double(distance), p) * f / 76800.0);
}
