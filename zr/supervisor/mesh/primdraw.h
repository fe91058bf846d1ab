// The frame's scene drawing helpers: the instanced batch record, the fog-class filter, the
// bucket-drawing routine shared by the scene and shadow passes, and the sensor outline
// pass's line batch (far objects drawn through fog as fading wireframe).
#pragma once

#include <cstdint>

#include "zr/kernel/zrmalloc.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

class ZRObject;
class ZR3DObject;

// The pending instanced draw: the primitive, the entry whose buffers draw it, the count.
struct PrimBatch {
    ZRPrimitive* primitive = nullptr;
    const ZROPrimitive* entry = nullptr;
    unsigned count = 0;
};
// The record used when neither the caller nor the renderer keeps one.
PrimBatch* StaticPrimBatch();

// The entry whose vertex and index buffers draw an entry (its copy source, else itself).
inline const ZROPrimitive* BufferEntry(const ZROPrimitive* entry)
{
    return entry->source ? entry->source : entry;
}
// Draws the pending batch (when it holds a count) and empties the record.
void FlushPrimBatch(PrimBatch* batch, ZRGL* gl);
// Adds an entry to the batch; the batch is drawn at once when it reaches the capacity.
void AppendPrimBatch(PrimBatch* batch, const ZROPrimitive* entry, unsigned capacity, ZRGL* gl);

// The fog-volume filter of the scene walks: with the camera deep inside a volume (class 2)
// every object but one wholly outside (class 0) passes, otherwise objects up to class 1;
// an object not classified yet (-1) always passes.
inline bool PassesFogClass(int cameraClass, int objectClass)
{
    return cameraClass == 2 ? objectClass != 0 : objectClass <= 1;
}

// The fog-volume class of a posted mesh object (-1 while it is not classified).
int MeshObjectFogClass(const ZRObject* object);

// ---- The sensor outline pass ----
constexpr int kSensorLineVertices = 8192;
constexpr uint32_t kSensorLineFlags = 16421;
struct SensorState {
    float sweep = 0;  // radians, running backwards at one per second
    float fadestart = 0, fademiddle = 0, fadeend = 0;
};
SensorState& GetSensorState();
// The outline line batch (type 3, room for 8192 vertices) and its material.
ZRPrimitive* GetSensorLineBatch();
ZRMaterial* GetSensorLineMaterial();
// The range of the outline pass: the storm range while the storm switch is on, else the fog
// range (the game client sets them with the controlled ship).
extern float g_sensorFogRange;
extern float g_sensorStormRange;
extern int g_sensorStorm;
float SensorRange();
// True when the outline pass runs: fog on and its range beyond the fog end.
bool SensorPassRuns(int fogOn, float fogEnd, float range);
// The alpha of a vertex at world point v for a camera at P, sweep normal N and sweep
// direction S.
float SensorAlpha(const gvector& v, const gvector& P, const gvector& N, const gvector& S);
// Appends one segment (colours 0.5 grey with the two alphas); a full batch is drawn.
void AddOutlineSegment(const gvector& a, const gvector& b, ZRGL* gl, float alphaA, float alphaB);
// The outline segments of a triangle primitive under an object's world transform.
void DrawSensorOutline(ZRGL* gl, const ZRPrimitive* primitive, const ZR3DObject* object);
// Draws what the line batch holds (model matrix identity) and empties it.
void FlushSensorLines(ZRGL* gl);
// The per-entry step of the outline pass: plain grey lines of the entry's triangles.
// Translucent entries and entries without an object draw nothing.
void DrawSensorEntry(ZRGL* gl, const ZROPrimitive* entry, const ZR3DObject* object);

// The world transform of an object on the model stack (position, orientation and, with the
// scale flag, its scale).
void PushObjectTransform(ZRGL* gl, const ZR3DObject* object);

// The instance limit of a given material: its full-program effect's instance count when it
// has a program, else its vertex effect's when both shader effects are set, else 1.
unsigned MaterialInstanceLimit(const ZRMaterial* material);

// The batch record an entry appends to: the one given, else the one the renderer keeps
// (Do (11); a render proxy keeps what render_prim_container handed it with Do (10)), else
// the static record.
PrimBatch* ChoosePrimBatch(PrimBatch* given, ZRGL* gl);

// The camera's fog-volume class of the current supervisor (-1 without one).
int SceneCameraFogClass();
// The end of a container's drawing: the renderer forgets the batch record, the programs are
// cleared and, when the entries chose light lists, the last one is no longer designated.
void EndPrimContainer(ZRGL* gl, bool choseLights);

// The elements the drawing routine takes: bucket nodes, collected primitives (the shadow
// casters) and render items.
inline const ZROPrimitive* EntryOf(const ZRRenderBucketItem& n) { return n.entry; }
inline ZRMeshObject* ObjectOf(const ZRRenderBucketItem& n) { return n.object; }
inline const ZROPrimitive* EntryOf(const ZRCollectedPrimitive& c) { return c.primitive; }
inline ZRMeshObject* ObjectOf(const ZRCollectedPrimitive& c) { return c.object; }
inline const ZROPrimitive* EntryOf(const ZRRenderItem& r) { return r.entry; }
inline ZRMeshObject* ObjectOf(const ZRRenderItem& r) { return r.object; }
inline int FogClassOf(const ZRMeshObject* object) { return object->m_scene.fogclass; }
// An element's world transform onto the model stack and its fog-volume class: those of its
// object, unless the element carries its own (found by argument lookup where it is drawn).
template <class Item>
void PushItemTransform(ZRGL* gl, const Item& item)
{
    PushObjectTransform(gl, ObjectOf(item));
}
template <class Item>
int ItemFogClass(const Item& item)
{
    return FogClassOf(ObjectOf(item));
}

// A render bucket as a container: its entries in the bucket's order, read by index and handed
// out by value, so that the walk survives entries removed or filed while it runs (a removed
// entry is handed out empty and skipped; one filed during the walk stands before it).
class BucketRange {
public:
    explicit BucketRange(const ZRRenderBucket& bucket) : m_bucket(&bucket) {}
    class iterator {
    public:
        iterator(const ZRRenderBucket* b, size_t pushed, size_t body) : m_b(b), m_pushed(pushed), m_body(body) {}
        ZRRenderBucketItem operator*() const
        {
            return m_pushed ? m_b->Pushed()[m_pushed - 1] : m_b->Body()[m_body];
        }
        iterator& operator++()
        {
            if (m_pushed)
                m_pushed--;
            else
                m_body++;
            return *this;
        }
        bool operator!=(const iterator& o) const { return m_pushed != o.m_pushed || m_body != o.m_body; }

    private:
        const ZRRenderBucket* m_b;
        size_t m_pushed;  // entries of the pushed array still to come (read backwards)
        size_t m_body;    // the next entry of the sorted body
    };
    iterator begin() const { return iterator(m_bucket, m_bucket->Pushed().size(), 0); }
    iterator end() const { return iterator(m_bucket, 0, m_bucket->Body().size()); }

private:
    const ZRRenderBucket* m_bucket;
};

// Draws every (entry, mesh object) pair of a container in its order: a render bucket
// (BucketRange) or the shadow pass's caster array. Entries without vertices or indices are
// skipped, and objects the camera's fog-volume class filters out. Consecutive entries of
// one primitive share an instanced draw while the program allows (shader programs on); with
// a material every entry is drawn with it, batched up to the material's instance limit.
template <class Container>
void render_prim_container(const Container& container, ZRMaterial* material, ZRGL* gl,
                           int cameraFogClass = SceneCameraFogClass())
{
    const bool instancing = gl->IsEnabled(ZRGL_SHADERS) != 0;
    PrimBatch batch;
    unsigned limit = unsigned(gl->Do(10, &batch));
    if (material)
        limit = MaterialInstanceLimit(material);
    for (const auto& item : container) {
        const ZROPrimitive* entry = EntryOf(item);
        ZRMeshObject* object = ObjectOf(item);
        const ZRPrimitive* prim = entry ? entry->primitive : nullptr;
        if (!prim || prim->numitems == 0 || prim->data.trianglearray.numindices == 0)
            continue;
        if (!object)
            _ZRassert("gkobj!=NULL", "zr/supervisor/superrender", 508);
        if (!PassesFogClass(cameraFogClass, ItemFogClass(item)))
            continue;
        PushItemTransform(gl, item);
        if (material)
            RenderPrimEntryWithMaterial(material, limit, entry, object, instancing, gl, &batch);
        else
            RenderPrimEntry(entry, object, instancing, gl, &batch);
        gl->PopMatrix();
    }
    if (batch.count)
        FlushPrimBatch(&batch, gl);
    EndPrimContainer(gl, material == nullptr);
}
