// Colours given in sRGB (palettes, widget and text colours) for a renderer that may work in
// linear light.
#pragma once

// When linear colour rendering is on (g_srgb), converts red, green and blue of the colour of
// four floats at src from sRGB to linear light into dst (a channel at or below 0 gives 0, at
// or above 1 gives 1, up to 0.04045 it is divided by 12.92, above it is
// ((c + 0.055) / 1.055) ^ 2.4) and copies alpha; otherwise copies the colour unchanged.
// src and dst may be the same.
void SRGBToLinear(const float* src, float* dst);

// The reverse: linear light to sRGB (0 and below give 0, 1 and above give 1, up to 0.0031308
// times 12.92, above 1.055 * c ^ (1 / 2.4) - 0.055) when g_srgb is on; otherwise a copy.
void LinearToSRGB(const float* src, float* dst);

// Hue in degrees [0, 360), lightness and saturation in [0, 1], from red, green and blue.
void RGBToHSL(float* hue, float* lightness, float* saturation, float red, float green, float blue);
// Red, green and blue from hue (degrees), lightness and saturation.
void HSLToRGB(float* red, float* green, float* blue, float hue, float lightness, float saturation);
