// The lookup textures of the fragment programs: a normalisation cube map for the whole run
// and, per integer specular exponent, a one- and a two-dimensional specular lookup.
#pragma once

#include <cstdint>
#include <vector>

class GImage;
class ZRGL;
struct ZRTexture;

// The cube map (faces width x width), made at the first call; null when it cannot be made
// (a later call tries again).
ZRTexture* GetNormalizationCubeMap(int width, int height);
// The lookups for an exponent: null without the caches or when the texture cannot be made.
// A cached record that lost its driver texture is rebuilt in place on gl.
ZRTexture* GetSpecularLookup1D(int exponent, ZRGL* gl);
ZRTexture* GetSpecularLookup2D(int exponent, ZRGL* gl);
// The caches exist between these calls (the game routine's start and end); destroying them
// forgets the records without releasing them.
void CreateSpecularLookupCaches();
void DestroySpecularLookupCaches();

// The images (four bytes per pixel).
void BuildNormalizationCubeImage(int size, GImage& out);
void BuildSpecularImage1D(int exponent, GImage& out);
void BuildSpecularImage2D(int exponent, GImage& out);
