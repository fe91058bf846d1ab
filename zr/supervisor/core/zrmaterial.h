// ZRMaterial (184 bytes; the renderer plug-ins read it by offset) and ZRTexture, the host's
// record around a driver texture. The supervisor's material and texture tables keep them
// (textures.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr/math/gcolor.h"
#include "zr/supervisor/core/zrgl.h"

class ZREffect;

struct ZRTexture {
    ZRGLTexture* m_texture = nullptr;  // the driver texture (a proxy handle with render proxies)
    char* m_name = nullptr;
    uint32_t m_flags = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_refcount = 0;

    bool IsLoaded() const { return m_texture != nullptr; }
    // The driver texture, loaded through the global supervisor when missing (null when it
    // cannot be made).
    ZRGLTexture* GetHandle();
};
static_assert(offsetof(ZRTexture, m_name) == 8);
static_assert(offsetof(ZRTexture, m_flags) == 16);
static_assert(offsetof(ZRTexture, m_width) == 20);
static_assert(offsetof(ZRTexture, m_height) == 24);

inline constexpr int kZRMaterialTextures = 8;

struct ZRMaterial {
    ZREffect* fragmenteffect = nullptr;
    ZREffect* vertexeffect = nullptr;
    ZREffect* programeffect = nullptr;
    // texturemap, bumpmap, envmap, illummap, texture5 ... texture8
    ZRTexture* textures[kZRMaterialTextures] = {};
    gcolor diffuse{1.0f, 0.6f, 0.0f, 1.0f};
    gcolor ambient{0, 0, 0, 0};
    gcolor specular{0, 0, 0, 1};
    gcolor objectcolor{0, 0, 0, 1};
    float specularpower = 0;
    float illumination = 0;
    uint32_t reserved = 0;
    uint32_t flags = 0;
    char* name = nullptr;
    int32_t refcount = 1;
    int32_t pad = 0;
};
static_assert(sizeof(ZRMaterial) == 184);
static_assert(offsetof(ZRMaterial, textures) == 24);
static_assert(offsetof(ZRMaterial, diffuse) == 88);
static_assert(offsetof(ZRMaterial, ambient) == 104);
static_assert(offsetof(ZRMaterial, specular) == 120);
static_assert(offsetof(ZRMaterial, objectcolor) == 136);
static_assert(offsetof(ZRMaterial, specularpower) == 152);
static_assert(offsetof(ZRMaterial, flags) == 164);
static_assert(offsetof(ZRMaterial, name) == 168);
static_assert(offsetof(ZRMaterial, refcount) == 176);
// The part of a material that a render proxy copies: the effects through the flags.
inline constexpr size_t kZRMaterialCopyBytes = offsetof(ZRMaterial, name);
