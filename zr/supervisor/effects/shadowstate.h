// The shadow settings and the published shadow state: what the shadow pass (passes/shadows.h)
// writes and the material effects' binders read.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"
#include "zr/math/matrix.h"

struct ZRTexture;

// The shadow settings (the client's configuration variables write them).
struct ZRShadowSettings {
    int32_t rdoshadows = 1;
    uint32_t rshadowmapsize = 1024;
    float splits[4] = {100.0f, 500.0f, 3000.0f, 20000.0f};  // rcasecadistance0-2, then 20000
    int32_t rblurshadow = 0;
    float bias[4] = {0.005f, 0.003f, 0.003f, 0.01f};
    float poisson[4] = {1300.0f, 2000.0f, 2500.0f, 3000.0f};
    float params[3] = {0.35f, 0.35f, 0.35f};  // cascade blend, minimum attenuation, light bleed
    int32_t freezefrustums = 0;
    int32_t rshowshadowmaps = 0;
    int32_t rshowfogmaps = 0;
};
extern ZRShadowSettings g_zrShadowSettings;

// One cascade set: its view-to-light matrices, scales, offsets and cached radii (0: not
// computed yet).
struct ZRCascadeSet {
    zrmatrix matrices[4] = {};
    gvector scales[4] = {};
    gvector offsets[4] = {};
    float radii[4] = {0, 0, 0, 0};
};

// The published shadow state the effect binders read.
struct ZRShadowState {
    ZRTexture* const* maps = nullptr;  // null while shadows are off
    int count = 4;
    const float* splits = nullptr;
    const ZRCascadeSet* set = nullptr;
    ZRTexture* ssao = nullptr;  // the ambient-occlusion texture, when one is made
};
extern ZRShadowState g_shadowState;
