/*
 * Converts colours between sRGB and linear light, and between RGB and hue, lightness and
 * saturation. The first pair works on four floats and depends on g_srgb at the time of the call:
 * when it is zero, the values pass through unclamped. The HSL pair ignores that switch and treats
 * its channels as plain numbers.
 */
#include "zr/supervisor/core/srgb.h"

#include <cmath>

#include "zr/supervisor/core/supervisor.h"

namespace {
float ChannelToLinear(float c) {
    if (c <= 0.0f) return 0.0f;
    if (c >= 1.0f) return 1.0f;
    if (c <= 0.04045f) return c / 12.92f;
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

namespace {
float ChannelToSRGB(float c) {
    if (c >= 1.0f) return 1.0f;
    if (c <= 0.0f) return 0.0f;
    if (c <= 0.0031308f) return 12.92f * c;
    return static_cast<float>(1.055 * std::pow(double(c), 1.0 / 2.4) - 0.055);
}

float HueToChannel(float p, float q, float h) {
    // The callers shift the hue by at most 120 degrees, so one turn is enough to wrap a hue from
    // [0, 360).
    if (h < 0.0f) h += 360.0f;
    else if (h >= 360.0f) h -= 360.0f;
    if (h < 60.0f) return p + (q - p) * h / 60.0f;
    if (h < 180.0f) return q;
    if (h < 240.0f) return p + (q - p) * (240.0f - h) / 60.0f;
    return p;
}
}  // namespace

void LinearToSRGB(const float* src, float* dst) {
    if (!g_srgb) {
        if (dst != src)
            for (int i = 0; i < 4; ++i) dst[i] = src[i];
        return;
    }
    const float alpha = src[3];
    for (int i = 0; i < 3; ++i) dst[i] = ChannelToSRGB(src[i]);
    dst[3] = alpha;
}

void RGBToHSL(float* hue, float* lightness, float* saturation, float red, float green, float blue) {
    const float mx = std::fmax(red, std::fmax(green, blue));
    const float mn = std::fmin(red, std::fmin(green, blue));
    const float l = (mx + mn) / 2.0f;
    *lightness = l;
    const float delta = mx - mn;
    // A grey has no hue, and returning here also keeps the divisions below away from a zero delta.
    if (delta < 0.000001f) {
        *hue = 0.0f;
        *saturation = 0.0f;
        return;
    }
    *saturation = l <= 0.5f ? delta / (mx + mn) : delta / (2.0f - mx - mn);
    float h;
    if (red == mx) h = (green - blue) / delta;
    else if (green == mx) h = 2.0f + (blue - red) / delta;
    else h = 4.0f + (red - green) / delta;
    h *= 60.0f;
    // Red largest with blue above green gives a negative angle: (1, 0, 0.5) yields -0.5, then -30,
    // then 330 degrees.
    if (h < 0.0f) h += 360.0f;
    *hue = h;
}

void HSLToRGB(float* red, float* green, float* blue, float hue, float lightness, float saturation) {
    if (saturation == 0.0f) {
        *red = *green = *blue = lightness;
        return;
    }
    // q is the largest channel and p the smallest, with lightness midway. Hue 330, lightness 0.5
    // and saturation 1 give q = 1 and p = 0; red reads 90 degrees (1), green 330 (0) and blue 210
    // (0.5).
    const float q = lightness <= 0.5f ? lightness * (1.0f + saturation)
                                      : lightness + saturation - lightness * saturation;
    const float p = 2.0f * lightness - q;
    *red = HueToChannel(p, q, hue + 120.0f);
    *green = HueToChannel(p, q, hue);
    *blue = HueToChannel(p, q, hue - 120.0f);
}
