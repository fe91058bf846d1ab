// The effect layer's shared drawing resources: the particle meshes (plane, cylinders, cones,
// spheres) that every particle of those shapes draws with, the effect layer's name map, and
// the particle sprite batch that collects the sprites of the particle fields.
#pragma once

#include <map>
#include <string>

#include "zr/supervisor/mesh/zrprimitive.h"

class ZRGL;
struct ZRMaterial;

// The shared particle meshes, one entry per detail level (0 the finest), each drawn with the
// material its particle group sets just before: unit spheres (14 x 18 down to 6 x 8 slices
// and stacks, texture coordinates, no normals), two-sided cones and cylinders of height 1
// along z (24 to 8 and 32 to 10 segments) and one two-sided 1 x 1 plane in x-y.
struct FXParticleMeshes {
    ZRPrimitive* spheres[4] = {};
    ZRPrimitive* cones[4] = {};
    float coneRadii[4][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
    ZRPrimitive* cylinders[4] = {};
    ZRPrimitive* plane = nullptr;
};

// Creates the shared particle meshes once (nothing when they exist); the release frees them
// and clears the pointer.
void CreateFXParticleMeshes();
void DestroyFXParticleMeshes();
extern FXParticleMeshes* g_fxParticleMeshes;

// The effect layer's name map (name to entry), empty at creation.
using FXNameMap = std::map<std::string, void*>;
void CreateFXNameMap();
void DestroyFXNameMap();
extern FXNameMap* g_fxNameMap;

// The particle sprite batch: one indexed-triangle primitive of 512 vertices (128 sprites of
// four corners and six indices each).
struct ParticleSpriteBatch {
    static constexpr int kCapacity = 512;
    static constexpr int kIndexCapacity = 768;

    ParticleSpriteBatch();
    ~ParticleSpriteBatch();
    ParticleSpriteBatch(const ParticleSpriteBatch&) = delete;
    ParticleSpriteBatch& operator=(const ParticleSpriteBatch&) = delete;

    // Appends one quad of half size `size` facing camera 2 at position, its up vector turned
    // by angle about the view line; the material of the last sprite draws the whole batch.
    // Dropped when the batch is full or the position lies behind the camera (z < 0.01 after
    // camera 2's projection and view).
    void AddSprite(ZRGL* gl, ZRMaterial* material, const float position[3], const float rgba[4],
                   const float up[3], float size, float angle);
    // In a pass other than 0 and with sprites collected: draws them and empties the batch.
    void Flush(ZRGL* gl, int pass);

    int capacity = kCapacity;
    ZRPrimitive primitive{};
};

// Makes the process-wide batch (nothing when it exists); the release frees it and sets the
// pointer to null.
void CreateParticleSpriteBatch();
void DestroyParticleSpriteBatch();
extern ParticleSpriteBatch* g_particleSpriteBatch;
