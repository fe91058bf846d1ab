// The frame's scene drawing helpers: the instanced batch record, the fog-class filter, the
// bucket-drawing routine shared by the scene and shadow passes, and the sensor outline
// pass's line batch (far objects drawn through fog as fading wireframe).
#pragma once

#include <cstdint>

#include "zr/kernel/zrmalloc.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/zrgl.h"
#include "zr/supervisor/zrmaterial.h"
#include "zr/supervisor/zrprimitive.h"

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

// Draws every (entry, object) pair of a container: a render bucket or the shadow pass's
// caster array. The element type provides the entry and the object through EntryOf and
// ObjectOf; the object type provides its fog class through FogClassOf; the per-entry
// drawing is RenderPrimEntry, or RenderPrimEntryWithMaterial when a material is given.
template <class Container>
void render_prim_container(const Container& container, ZRMaterial* material, ZRGL* gl, int cameraFogClass)
{
    const bool instancing = gl->IsEnabled(ZRGL_SHADERS) != 0;
    PrimBatch batch;
    unsigned limit = unsigned(gl->Do(10, &batch));
    if (material)
        limit = MaterialInstanceLimit(material);
    for (const auto& item : container) {
        const ZROPrimitive* entry = EntryOf(item);
        auto* object = ObjectOf(item);
        const ZRPrimitive* prim = entry->primitive;
        if (!prim || prim->numitems == 0 || prim->data.trianglearray.numindices == 0)
            continue;
        if (!object)
            _ZRassert("gkobj!=NULL", "zr/supervisor/superrender", 508);
        if (!PassesFogClass(cameraFogClass, FogClassOf(object)))
            continue;
        PushObjectTransform(gl, object);
        if (material)
            RenderPrimEntryWithMaterial(material, limit, entry, object, instancing, gl, &batch);
        else
            RenderPrimEntry(entry, object, instancing, gl, &batch);
        gl->PopMatrix();
    }
    if (batch.count)
        FlushPrimBatch(&batch, gl);
    gl->Do(10, nullptr);
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
}
