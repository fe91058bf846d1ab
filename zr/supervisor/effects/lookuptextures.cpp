/*
 * Builds small lookup images on the CPU and passes them to the supervisor as textures. The cube
 * map sits in one global pointer that is filled once, while the specular textures sit in two maps
 * keyed by exponent. Both specular getters go through Lookup, which takes the image builder as a
 * function pointer and calls it only when no usable texture is cached. The maps must be created
 * first; until then the specular getters return null.
 */
#include "zr/supervisor/effects/lookuptextures.h"

#include <cmath>
#include <map>
#include <memory>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

ZRTexture* g_normalizer = nullptr;
std::unique_ptr<std::map<int, ZRTexture*>> g_spec1d, g_spec2d;

void Alloc(GImage& img, int w, int h, int format)
{
    {
        GImage old;  // frees what the image held
        old.take(img);
    }
    img.width = w;
    img.height = h;
    img.format = format;
    img.bpp = 32;
    // Four bytes per pixel, matching bpp; the size_t casts keep the product out of int arithmetic.
    img.ptr = ZRmalloc(size_t(w) * size_t(h) * 4);
}

ZRTexture* Lookup(std::map<int, ZRTexture*>* cache, int exponent, ZRGL* gl, void (*build)(int, GImage&))
{
    if (!cache || !g_supervisor)
        return nullptr;
    auto it = cache->find(exponent);
    // A record whose m_texture is null falls through to the rebuild below, which refills the same
    // record, so pointers handed out earlier stay current.
    if (it != cache->end() && it->second->m_texture)
        return it->second;
    GImage img;
    build(exponent, img);
    if (it != cache->end()) {
        g_supervisor->ModifyTexture(&img, it->second, gl);
        return it->second;
    }
    ZRTexture* t = g_supervisor->CreateTexture(&img, 0xe8000090u, nullptr, gl);
    // A failed creation is not cached, so the next call with this exponent builds the image again.
    if (t)
        cache->emplace(exponent, t);
    return t;
}

}  // namespace

void BuildNormalizationCubeImage(int n, GImage& out)
{
    // The six faces are stacked vertically in one image, face 0 at the top.
    Alloc(out, n, n * 6, GIMAGE_888);
    uint8_t* p = static_cast<uint8_t*>(out.ptr);
    // Both edges of a face are sampled: n = 5 gives a step of 0.5 and s = -1, -0.5, 0, 0.5, 1. The
    // test avoids dividing by zero at n = 1.
    const float step = n > 1 ? 2.0f / float(n - 1) : 0.0f;
    for (int face = 0; face < 6; face++) {
        float t = -1.0f;
        for (int r = 0; r < n; r++, t += step) {
            float s = -1.0f;
            for (int c = 0; c < n; c++, s += step) {
                float d[3];
                switch (face) {
                case 0: d[0] = 1, d[1] = -t, d[2] = -s; break;
                case 1: d[0] = -1, d[1] = -t, d[2] = s; break;
                case 2: d[0] = s, d[1] = 1, d[2] = t; break;
                case 3: d[0] = s, d[1] = -1, d[2] = -t; break;
                case 4: d[0] = s, d[1] = -t, d[2] = 1; break;
                default: d[0] = -s, d[1] = -t, d[2] = -1; break;
                }
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                uint8_t* px = p + ((size_t(face) * n + r) * n + c) * 4;
                // Maps -1..1 to 0..254 and stores z, y, x in that order. The direction (1, 0, 0)
                // becomes the bytes 127, 127, 254.
                px[0] = uint8_t(int(127.0f * d[2] / len + 127.0f));
                px[1] = uint8_t(int(127.0f * d[1] / len + 127.0f));
                px[2] = uint8_t(int(127.0f * d[0] / len + 127.0f));
                px[3] = 0;  // unused
            }
        }
    }
}

void BuildSpecularImage1D(int n, GImage& out)
{
    Alloc(out, 256, 1, GIMAGE_8888);
    uint8_t* p = static_cast<uint8_t*>(out.ptr);
    for (int k = 0; k < 256; k++) {
        // With n = 2, entry 128 is 255 * 0.25 = 63.75, stored as 63. An exponent below 1 gives an
        // all-zero table.
        const uint8_t v = n < 1 ? 0 : uint8_t(int(255.0 * std::pow(k / 256.0, n)));
        for (int b = 0; b < 4; b++)
            p[k * 4 + b] = v;
    }
}

void BuildSpecularImage2D(int n, GImage& out)
{
    Alloc(out, 256, 256, GIMAGE_8888);
    uint8_t* p = static_cast<uint8_t*>(out.ptr);
    for (int j = 0; j < 256; j++) {
        const uint8_t a = n < 1 ? 0 : uint8_t(int(255.0 * std::pow(j / 256.0, n)));
        for (int k = 0; k < 256; k++) {
            uint8_t* px = p + (size_t(j) * 256 + k) * 4;
            // Colour is a linear ramp along the row (k = 128 gives 127); alpha holds the power
            // curve and changes only from row to row.
            px[0] = px[1] = px[2] = uint8_t(255 * k / 256);
            px[3] = a;
        }
    }
}

ZRTexture* GetNormalizationCubeMap(int width, int height)
{
    (void)height;  // the faces are square
    // Once the map exists, width is ignored and the first size stays.
    if (g_normalizer || !g_supervisor)
        return g_normalizer;
    GImage img;
    BuildNormalizationCubeImage(width, img);
    g_normalizer = g_supervisor->CreateTexture(&img, 0xe8000014u, nullptr, nullptr);
    return g_normalizer;
}

ZRTexture* GetSpecularLookup1D(int exponent, ZRGL* gl)
{
    return Lookup(g_spec1d.get(), exponent, gl, BuildSpecularImage1D);
}

ZRTexture* GetSpecularLookup2D(int exponent, ZRGL* gl)
{
    return Lookup(g_spec2d.get(), exponent, gl, BuildSpecularImage2D);
}

void CreateSpecularLookupCaches()
{
    g_spec1d = std::make_unique<std::map<int, ZRTexture*>>();
    g_spec2d = std::make_unique<std::map<int, ZRTexture*>>();
}

void DestroySpecularLookupCaches()
{
    // Lookup sees the null map from here on and returns null; the cube map is not affected.
    g_spec1d.reset();
    g_spec2d.reset();
}
