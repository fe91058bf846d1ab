// Colours given in sRGB (palettes, widget and text colours) for a renderer that may work in
// linear light.
#pragma once

// When linear colour rendering is on (g_srgb), converts red, green and blue of the colour of
// four floats at src from sRGB to linear light into dst (a channel at or below 0 gives 0, at
// or above 1 gives 1, up to 0.04045 it is divided by 12.92, above it is
// ((c + 0.055) / 1.055) ^ 2.4) and copies alpha; otherwise copies the colour unchanged.
// src and dst may be the same.
void SRGBToLinear(const float* src, float* dst);
