// The drawing helpers of render entries, shared by the scene and shadow passes: the instanced
// batch record, the end of a container's drawing, the object transform, and the sensor
// outline pass's line batch (far objects drawn through fog as fading wireframe).
#include "zr/supervisor/mesh/primdraw.h"

#include <cmath>
#include <vector>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {
PrimBatch s_staticbatch;
SensorState s_sensor;

// The outline batch: positions and colours for 8192 vertices.
struct SensorLines {
    // Points to this struct's own material and arrays once constructed, so the struct must stay in
    // place: a copy would still draw from the original.
    ZRPrimitive primitive{};
    ZRMaterial material;
    float positions[kSensorLineVertices * 3];
    float colors[kSensorLineVertices * 4];
    SensorLines()
    {
        material = ZRMaterial{};
        material.diffuse = gcolor(1, 1, 1, 1);
        material.ambient = gcolor(0, 0, 0, 0);
        material.specular = gcolor(0, 0, 0, 0);
        material.objectcolor = gcolor(0, 0, 0, 0);
        material.flags = kSensorLineFlags;
        material.refcount = 0;
        primitive.material = &material;
        primitive.type = ZRPRIM_LINES;
        primitive.positions = positions;
        primitive.colors = colors;
    }
};
SensorLines& Lines()
{
    static SensorLines* lines = new SensorLines;  // lives until exit
    return *lines;
}
// Scratch arrays between calls: world positions and alphas, grown in steps of 1024.
std::vector<float> s_worldpos;
std::vector<float> s_alphas;

}  // namespace

int MeshObjectFogClass(const ZRObject* object)
{
    const auto* mesh = dynamic_cast<const ZRMeshObject*>(object);
    return mesh ? mesh->m_scene.fogclass : -1;
}

int SceneCameraFogClass() { return g_supervisor ? g_supervisor->GetCameraFogClass() : -1; }

void EndPrimContainer(ZRGL* gl, bool choseLights)
{
    gl->Do(10, nullptr);
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    // The list chosen for the last entry may belong to an object that goes away before the
    // next drawing. Entries drawn with a given material choose none (the shadow worker draws
    // so, and leaves the game thread's list alone).
    if (choseLights && g_supervisor)
        g_supervisor->SetCurrentLights(nullptr);
}

float g_sensorFogRange = 500.0f;
float g_sensorStormRange = 500.0f;
int g_sensorStorm = 0;

PrimBatch* StaticPrimBatch() { return &s_staticbatch; }

void FlushPrimBatch(PrimBatch* batch, ZRGL* gl)
{
    // An incomplete batch draws nothing, but the record is cleared either way, so a later flush
    // cannot repeat it or use old pointers.
    if (batch->count && batch->primitive && batch->entry)
        gl->RenderPrimitive(batch->entry->vb, batch->entry->ib, batch->primitive, batch->count);
    batch->primitive = nullptr;
    batch->entry = nullptr;
    batch->count = 0;
}

void AppendPrimBatch(PrimBatch* batch, const ZROPrimitive* entry, unsigned capacity, ZRGL* gl)
{
    // Only the latest entry is kept and all counted instances are drawn with it, so callers must
    // flush before changing to another primitive. With capacity 1 each append draws at once; with
    // 4 the fourth does.
    batch->count++;
    batch->primitive = entry->primitive;
    batch->entry = BufferEntry(entry);
    if (batch->count >= capacity)
        FlushPrimBatch(batch, gl);
}

unsigned MaterialInstanceLimit(const ZRMaterial* material)
{
    // A program effect without a program falls through to the fragment and vertex pair, which
    // needs both halves and takes its limit from the vertex effect. The final 1 means no
    // instancing.
    if (material->programeffect && material->programeffect->program)
        return unsigned(material->programeffect->numinstances);
    if (material->fragmenteffect && material->vertexeffect)
        return unsigned(material->vertexeffect->numinstances);
    return 1;
}

void PushObjectTransform(ZRGL* gl, const ZR3DObject* object)
{
    gvector pos;
    quaternion orient;
    object->GetWorldTransform(&pos, &orient);
    // The matrix stays pushed on return, so the caller has to pop it after drawing. Scale applies
    // only when flag 4 is set, the same test DrawSensorOutline makes.
    gl->PushMatrix();
    gl->TranslateMatrix(pos);
    gl->RotateMatrix(orient);
    if (object->flags & 4)
        gl->ScaleMatrix(object->scale);
}

// ---- Sensor outlines ----

SensorState& GetSensorState() { return s_sensor; }
ZRPrimitive* GetSensorLineBatch() { return &Lines().primitive; }
ZRMaterial* GetSensorLineMaterial() { return &Lines().material; }

float SensorRange() { return g_sensorStorm ? g_sensorStormRange : g_sensorFogRange; }

// The comparison is strict: with range 500 the pass runs for a fog end of 300 but not for 500.
bool SensorPassRuns(int fogOn, float fogEnd, float range) { return fogOn && range > fogEnd; }

float SensorAlpha(const gvector& v, const gvector& P, const gvector& N, const gvector& S)
{
    const SensorState& st = s_sensor;
    const float dx = v.x - P.x, dy = v.y - P.y, dz = v.z - P.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    float f;
    // A distance ramp that peaks at fademiddle. With fadestart 100, fademiddle 200 and fadeend
    // 300, distance 150 gives 0.5, 200 gives 1 and 250 gives 0.5; the clamp makes it 0 outside
    // that span.
    if (d < st.fademiddle)
        f = (d - st.fadestart) / (st.fademiddle - st.fadestart);
    else
        f = 1.0f - (d - st.fademiddle) / (st.fadeend - st.fademiddle);
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    if (d <= 0)
        return 0;
    // For a unit S this maps the cosine between S and the direction from P to v onto 0 to 1:
    // straight along S gives 1, sideways 0.5. Points behind the plane through P with normal N then
    // drop to 0.
    const float s = ((DotProduct(S, v) - DotProduct(S, P)) / d + 1.0f) * 0.5f;
    if (s < 0 || DotProduct(N, v) - DotProduct(N, P) < 0)
        return 0;
    return s * f;
}

void FlushSensorLines(ZRGL* gl)
{
    ZRPrimitive& batch = Lines().primitive;
    if (batch.numitems == 0)
        return;
    // The batched vertices are already world positions, so the current matrix is set aside while
    // they draw.
    gl->PushMatrix();
    gl->IdentityMatrix();
    gl->RenderPrimitive(&batch, 1);
    batch.numitems = 0;
    gl->PopMatrix();
}

void AddOutlineSegment(const gvector& a, const gvector& b, ZRGL* gl, float alphaA, float alphaB)
{
    SensorLines& lines = Lines();
    ZRPrimitive& batch = lines.primitive;
    const gvector* pts[2] = {&a, &b};
    const float alphas[2] = {alphaA, alphaB};
    for (int k = 0; k < 2; k++) {
        const int i = batch.numitems++;
        lines.positions[i * 3 + 0] = pts[k]->x;
        lines.positions[i * 3 + 1] = pts[k]->y;
        lines.positions[i * 3 + 2] = pts[k]->z;
        lines.colors[i * 4 + 0] = 0.5f;
        lines.colors[i * 4 + 1] = 0.5f;
        lines.colors[i * 4 + 2] = 0.5f;
        lines.colors[i * 4 + 3] = alphas[k];
    }
    // Checked after each pair, so the next segment has room: 8192 vertices are full after 4096
    // segments. A partly filled batch stays queued until FlushSensorLines is called.
    if (batch.numitems >= kSensorLineVertices)
        FlushSensorLines(gl);
}

void DrawSensorOutline(ZRGL* gl, const ZRPrimitive* primitive, const ZR3DObject* object)
{
    const int n = primitive->numitems;
    if (n <= 0 || !primitive->positions)
        return;
    // The size of s_alphas stands for both arrays. For 1500 vertices, 2523 / 1024 * 1024 gives
    // 2048 in integer arithmetic; the arrays never shrink.
    if (size_t(n) > s_alphas.size()) {
        const size_t cap = (size_t(n) + 1023) / 1024 * 1024;
        s_worldpos.resize(cap * 3);
        s_alphas.resize(cap);
    }
    // 1. World positions.
    gvector pos;
    quaternion orient;
    object->GetWorldTransform(&pos, &orient);
    const bool scaled = (object->flags & 4) != 0;
    float R[9];
    QuaternionToMatrix3x3(R, orient);
    for (int i = 0; i < n; i++) {
        gvector p(primitive->positions[i * 3], primitive->positions[i * 3 + 1], primitive->positions[i * 3 + 2]);
        // Scale has to come before rotation, since its factors belong to the object's own axes.
        if (scaled)
            p = gvector(p.x * object->scale.x, p.y * object->scale.y, p.z * object->scale.z);
        const gvector w(R[0] * p.x + R[1] * p.y + R[2] * p.z, R[3] * p.x + R[4] * p.y + R[5] * p.z,
                        R[6] * p.x + R[7] * p.y + R[8] * p.z);
        s_worldpos[i * 3 + 0] = w.x + pos.x;
        s_worldpos[i * 3 + 1] = w.y + pos.y;
        s_worldpos[i * 3 + 2] = w.z + pos.z;
    }
    // 2. The sweep plane.
    gvector P, D, U;
    gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &P, &D, &U);
    const gvector PxD = CrossProduct(P, D);
    gvector N, S;
    // N and S turn around U by the same sweep, so the half-space cut and the gradient in
    // SensorAlpha move together.
    RotateVectorAroundAxis(N, PxD, U, s_sensor.sweep);
    RotateVectorAroundAxis(S, D, U, s_sensor.sweep);
    // 3. Alphas.
    for (int i = 0; i < n; i++)
        s_alphas[i] = SensorAlpha(gvector(s_worldpos[i * 3], s_worldpos[i * 3 + 1], s_worldpos[i * 3 + 2]), P, N, S);
    // 4. Edges of every triangle.
    const int numindices = primitive->data.trianglearray.numindices;
    if (!primitive->indices)
        return;
    auto at = [](int v) { return gvector(s_worldpos[v * 3], s_worldpos[v * 3 + 1], s_worldpos[v * 3 + 2]); };
    // Leftover indices short of a triangle are ignored: 7 indices give two triangles. An edge
    // shared by two triangles is considered once for each.
    for (int t = 0; t + 2 < numindices; t += 3) {
        const int v[3] = {primitive->indices[t], primitive->indices[t + 1], primitive->indices[t + 2]};
        if (v[0] >= n || v[1] >= n || v[2] >= n)
            continue;  // an index past the vertices has no position
        for (int e = 0; e < 3; e++) {
            const int a = v[e], b = v[(e + 1) % 3];
            // Alphas are never negative, so an edge is dropped only when both ends are 0; with one
            // visible end the line fades out towards the other.
            if (s_alphas[a] + s_alphas[b] > 0)
                AddOutlineSegment(at(a), at(b), gl, s_alphas[a], s_alphas[b]);
        }
    }
}

void DrawSensorEntry(ZRGL* gl, const ZROPrimitive* entry, const ZR3DObject* object)
{
    const ZRPrimitive* prim = entry->primitive;
    // Materials with bit 1, which is part of the 37 set by the translucency rule in
    // modelmaterials.cpp, get no outline. A primitive without a material still does.
    if (!object || !prim || (prim->material && (prim->material->flags & 1)))
        return;
    ZRMaterial* material = GetSensorLineMaterial();
    material->illumination = 1.0f;
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->SetMaterial(material);
    DrawSensorOutline(gl, prim, object);
}
