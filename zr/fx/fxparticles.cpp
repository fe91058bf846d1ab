#include "zr/fx/fxparticles.h"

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
