/*
 * Turns colours into linear light through one per-channel curve, so callers can pass a colour
 * through SRGBToLinear whether or not g_srgb is on.
 */
#include "zr/supervisor/srgb.h"

#include <cmath>

#include "zr/supervisor/supervisor.h"

namespace {
float ChannelToLinear(float c) {
    if (c <= 0.0f) return 0.0f;
    if (c >= 1.0f) return 1.0f;
    if (c <= 0.04045f) return c / 12.92f;
    // A channel of 0.5 becomes about 0.214.
    return static_cast<float>(std::pow((double(c) + 0.055) / 1.055, 2.4));
}
}  // namespace

void SRGBToLinear(const float* src, float* dst) {
    if (!g_srgb) {
        if (dst != src)
            for (int i = 0; i < 4; ++i) dst[i] = src[i];
        return;
    }
    const float alpha = src[3];
    for (int i = 0; i < 3; ++i) dst[i] = ChannelToLinear(src[i]);
    dst[3] = alpha;
}
