/*
 * Creates and frees three process-wide resources of the effect layer and gathers particle sprites
 * into one triangle list. A create call does nothing when its pointer is already set, and a
 * destroy call leaves the pointer null, so the resource can be made again later. AddSprite writes
 * four world-space corners and six indices behind those already collected; Flush draws the lot and
 * resets both counters. The counters move together, six indices for every four vertices, which
 * keeps the fixed arrays in step.
 */
#include "zr/fx/fxparticles.h"

#include <cmath>

#include "zr/math/matrix.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"

FXParticleMeshes* g_fxParticleMeshes = nullptr;
FXNameMap* g_fxNameMap = nullptr;
ParticleSpriteBatch* g_particleSpriteBatch = nullptr;

void CreateFXParticleMeshes()
{
    if (g_fxParticleMeshes)
        return;
    auto* m = new FXParticleMeshes;
    static const int spheres[4][2] = {{14, 18}, {10, 14}, {8, 10}, {6, 8}};
    static const unsigned cones[4] = {24, 18, 12, 8};
    static const unsigned cylinders[4] = {32, 24, 16, 10};
    for (int i = 0; i < 4; i++) {
        m->spheres[i] = new ZRPrimitive{};
        GenerateSpherePrimitive(spheres[i][0], spheres[i][1], false, true, false, m->spheres[i], 1.0f);
        m->cones[i] = new ZRPrimitive{};
        GenerateConePrimitive(cones[i], 1, false, false, m->cones[i], 1.0f, 1.0f, 1.0f);
        m->cylinders[i] = new ZRPrimitive{};
        GenerateCylinderPrimitive(cylinders[i], 1, false, false, m->cylinders[i], 1.0f, 1.0f);
    }
    m->plane = new ZRPrimitive{};
    GeneratePlanePrimitive(1, 1, true, false, m->plane, 1.0f, 1.0f);
    // Published last, once all 13 primitives are generated, so a non-null pointer means that every
    // slot is filled.
    g_fxParticleMeshes = m;
}

void DestroyFXParticleMeshes()
{
    FXParticleMeshes* m = g_fxParticleMeshes;
    if (!m)
        return;
    auto release = [](ZRPrimitive*& p) {
        if (p) {
            p->FreeData();
            delete p;
            p = nullptr;
        }
    };
    release(m->plane);
    for (int i = 0; i < 4; i++) {
        release(m->cylinders[i]);
        release(m->cones[i]);
        release(m->spheres[i]);
    }
    delete m;
    g_fxParticleMeshes = nullptr;
}

void CreateFXNameMap()
{
    if (!g_fxNameMap)
        g_fxNameMap = new FXNameMap;
}

void DestroyFXNameMap()
{
    // The values are plain void pointers: deleting the map frees its nodes and keys, not what the
    // values point at.
    delete g_fxNameMap;
    g_fxNameMap = nullptr;
}

ParticleSpriteBatch::ParticleSpriteBatch()
{
    primitive.type = ZRPRIM_TRIANGLES;
    primitive.numitems = 0;
    primitive.positions = new float[size_t(kCapacity) * 3]();
    primitive.colors = new float[size_t(kCapacity) * 4]();
    primitive.texcoords = new float[size_t(kCapacity) * 2]();
    primitive.normals = nullptr;
    primitive.data.trianglearray.numindices = 0;
    primitive.indices = new uint16_t[kIndexCapacity]();
}

ParticleSpriteBatch::~ParticleSpriteBatch()
{
    delete[] primitive.positions;
    delete[] primitive.colors;
    delete[] primitive.texcoords;
    delete[] primitive.indices;
}

void CreateParticleSpriteBatch()
{
    if (!g_particleSpriteBatch)
        g_particleSpriteBatch = new ParticleSpriteBatch;
}

void DestroyParticleSpriteBatch()
{
    delete g_particleSpriteBatch;
    g_particleSpriteBatch = nullptr;
}


void ParticleSpriteBatch::AddSprite(ZRGL* gl, ZRMaterial* material, const float position[3], const float rgba[4],
                                    const float up[3], float size, float angle)
{
    const int first = primitive.numitems;
    // numitems rises in fours, so the last sprite accepted starts at vertex 508 and fills 508 to
    // 511. kCapacity has to stay a multiple of four, or the last quad would run past the arrays.
    if (first >= capacity || !gl)
        return;
    const gvector p{position[0], position[1], position[2]};
    zrmatrix projection, view, pv;
    gl->GetProjectionMatrix(ZRGL_RenderEyeTypes(2), projection);
    gl->GetViewMatrix(ZRGL_RenderEyeTypes(2), view);
    multmat(projection, view, pv);
    gvector clip;
    multmat(pv, p, clip);
    if (clip.z < 0.01f)
        return;
    gvector eye{0, 0, 0};
    gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &eye, nullptr, nullptr);
    // d is the view line from the eye to the sprite. Crossing it with the turned up vector gives
    // r, and crossing it with r gives t, so both edges are perpendicular to the view line and the
    // quad faces the eye. With d = (0,0,1) and u = (0,1,0), r is (-1,0,0) and t is (0,-1,0): t
    // points away from up.
    const gvector d = Normalize(gvector{p.x - eye.x, p.y - eye.y, p.z - eye.z});
    zrmatrix turn;
    rotateanglemat(turn, d, angle);
    gvector u;
    multmat2(turn, gvector{up[0], up[1], up[2]}, u);
    const gvector r = Normalize(CrossProduct(d, u));
    const gvector t = CrossProduct(d, r);
    // The four sign pairs walk round the edge of the quad. Corners 0 and 3 lie on the up side
    // (minus t) and take texture v = 1.
    const float sr[4] = {-size, -size, size, size};
    const float st[4] = {-size, size, size, -size};
    static const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        float* v = primitive.positions + size_t(first + c) * 3;
        v[0] = p.x + sr[c] * r.x + st[c] * t.x;
        v[1] = p.y + sr[c] * r.y + st[c] * t.y;
        v[2] = p.z + sr[c] * r.z + st[c] * t.z;
        float* col = primitive.colors + size_t(first + c) * 4;
        for (int k = 0; k < 4; ++k)
            col[k] = rgba[k];
        primitive.texcoords[(first + c) * 2] = uv[2 * c];
        primitive.texcoords[(first + c) * 2 + 1] = uv[2 * c + 1];
    }
    uint16_t* idx = primitive.indices + primitive.data.trianglearray.numindices;
    const uint16_t i = uint16_t(first);
    // Two triangles share the diagonal from corner 0 to corner 2: a sprite starting at vertex 8
    // gives 8, 9, 10 and 8, 10, 11.
    const uint16_t six[6] = {i, uint16_t(i + 1), uint16_t(i + 2), i, uint16_t(i + 2), uint16_t(i + 3)};
    for (int k = 0; k < 6; ++k)
        idx[k] = six[k];
    primitive.numitems += 4;
    primitive.data.trianglearray.numindices += 6;
    primitive.material = material;
}

void ParticleSpriteBatch::Flush(ZRGL* gl, int pass)
{
    // Pass 0 leaves the batch untouched, so the sprites collected so far wait for a later pass.
    if (pass == 0 || primitive.numitems <= 0 || !gl)
        return;
    if (g_supervisor && primitive.material)
        g_supervisor->LoadMaterialTextures(primitive.material);
    gl->SetMaterial(primitive.material);
    gl->RenderPrimitive(&primitive, 1);
    primitive.numitems = 0;
    primitive.data.trianglearray.numindices = 0;
}
