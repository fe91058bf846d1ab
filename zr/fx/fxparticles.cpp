#include "zr/fx/fxparticles.h"

FXParticleMeshes* g_fxParticleMeshes = nullptr;
FXNameMap* g_fxNameMap = nullptr;
ParticleSpriteBatch* g_particleSpriteBatch = nullptr;

void CreateFXParticleMeshes()
{
    if (!g_fxParticleMeshes)
        g_fxParticleMeshes = new FXParticleMeshes;
}

void DestroyFXParticleMeshes()
{
    delete g_fxParticleMeshes;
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
