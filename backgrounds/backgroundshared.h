// What the background's two sources share: its element reader and scene code
// (background.cpp) and its cube targets, settings and storm (backgroundcube.cpp).
#pragma once

#include <cstdint>

#include "zr/math/gcolor.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"

namespace background_shared {

// Texture flags of the cube-face render targets.
constexpr uint32_t kCubeTargetFlags = 0xe8000112u;
// The fog distances that mean "no fog".
constexpr float kNoFogStart = 60000.0f;
constexpr float kNoFogEnd = 61000.0f;

inline void SetSupervisorFog(const float color[3], float alpha, float start, float end, int on)
{
    if (!g_supervisor)
        return;
    g_supervisor->FogStart(start);
    g_supervisor->FogEnd(end);
    g_supervisor->FogColor(gcolor(color[0], color[1], color[2], alpha));
    g_supervisor->FogMode(1);
    g_supervisor->FogEnable(on);
}

inline void Copy3(float* out, const float* in)
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

inline ZRGL* VideoDriver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// Unposts the object from the list when it is posted there.
inline void UnpostFrom(ZRObject* object, int list)
{
    if (object && object->m_post == list)
        object->Unpost(list);
}

}  // namespace background_shared
