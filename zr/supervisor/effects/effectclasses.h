// The shader effect classes that the eleven class factories make. The vertex effects of
// materials bind and fill their parameters; the fragment effects and the post-process
// effects bind nothing yet.
#pragma once

#include "zr/supervisor/effects/posteffects.h"
#include "zr/supervisor/effects/zreffect.h"

struct ZRTexture;

// Vertex-program effects of materials: the named parameters of the program (matrices, the
// first two lights, the material, fog, eye) looked up once and filled for every draw.
class ZRBaseVPEffect : public ZREffect {
public:
    static constexpr int kHandles = 33;
    // The handles in lookup order.
    enum Param {
        MODELVIEWPROJ, MODELVIEW, VIEW, PROJ, MODELVIEWPROJ_RIGHT, MODELVIEW_RIGHT, STEREOINFO,
        MODEL, MODELINVTRANS, MODEL_ARRAY, MODELINVTRANS_ARRAY, VIEW0TOLIGHT, VIEW1TOLIGHT,
        VIEW2TOLIGHT, VIEW3TOLIGHT, LIGHT0VECO, LIGHT0VEC, LIGHT0VECW, LIGHT0COLOR, LIGHT1VECO,
        LIGHT1VECV, LIGHT1VECW, LIGHT1COLOR, DIFFUSEMATERIAL, SPECULARMATERIAL, ILLUMMATERIAL,
        AMBIENTCOLOR, EYEPOSO, EYEPOSW, TIME, FOGINFO, FOGCOLOR, REFRACTIONSOURCESCALE,
    };
    explicit ZRBaseVPEffect(uint32_t vertexFormat) { fvf = vertexFormat; }
    void Apply(ZRGL* gl, ZRMaterial* material, unsigned instance) override;
    void BindParameters(ZRGL* gl) override;
    void UnbindParameters(ZRGL* gl) override;

    bool Has(Param p) const { return (parammask >> p) & 1; }

    ZRGLBindIter handles[kHandles] = {};
    uint64_t parammask = 0;

private:
    bool Valid(ZRGL* gl, Param p);
};

// Mesh buffers of position, normal and texture set(s): 32 bytes (0x112), or 40 (0x212) for a
// primitive with a second texture set; 16-bit indices always.
class ZRVPEffect : public ZRBaseVPEffect {
public:
    using ZRBaseVPEffect::ZRBaseVPEffect;
    int CreateBuffers(ZRGL* gl, ZROPrimitive* entry) override;
};

// Normal mapping: with a program, the vertices also carry a tangent and a bitangent computed
// from texture set 0 (56 bytes, 0x140312; 64, 0x500412, with a second set).
class ZRdot3Effect : public ZRBaseVPEffect {
public:
    using ZRBaseVPEffect::ZRBaseVPEffect;
    int CreateBuffers(ZRGL* gl, ZROPrimitive* entry) override;
};

// The system-wide value of the "time" parameter (grows by 0.001 each time it is set).
extern float g_vpeffecttime;

// Fragment-program effects of materials: textures on running units, lights, colours, fog,
// the lookup textures, instancing and arrays of per-object lights.
class ZRFPEffect : public ZREffect {
public:
    static constexpr int kHandles = 45;
    enum Param {
        BASETEXTURE, ENVTEXTURE, DOT3TEXTURE, ILLUMTEXTURE, DETAILNORMALTEXTURE, DETAILCOLORTEXTURE,
        GLOSSTEXTURE, DETAILGLOSSTEXTURE, SHADOWMAP0, SHADOWMAP1, SHADOWMAP2, SHADOWMAP3,
        SHADOWCASCADESLICEDISTANCES, SHADOWPARAMS, SHADOWBIAS, POISSONKERNELSIZES, NORMALIZER,
        SOMECOLOR, AMBIENTCOLOR, SPECULARCOLOR, SPECULARCOLORXLIGHT0COLOR, SPECULARTEXTURE1D,
        SPECULARTEXTURE, LIGHT0COLOR, LIGHT0VECO, LIGHT0VECV, LIGHT1COLOR, LIGHT1VECO, LIGHT1VECV,
        FOGCOLOR, ENVTEXSIZE, EYEPOSITIONW, MODELINVTRANS, MODELINVTRANS_ARRAY, SOMECOLOR_ARRAY,
        LIGHTSPOSITION, LIGHTSDIRECTION, LIGHTSCOLOR, LIGHTSFALLOFF, SHADOWSCALE, SHADOWOFFSET,
        RANDOMTEXTURE, SSAOTEXTURE, SSAOPARAMS, INVSCREENSIZE,
    };
    ZRFPEffect() = default;
    ~ZRFPEffect() override;
    void Apply(ZRGL* gl, ZRMaterial* material, unsigned instance) override;
    void BindParameters(ZRGL* gl) override;
    void UnbindParameters(ZRGL* gl) override;

    bool Has(Param p) const { return (parammask >> p) & 1; }
    // Entries of each light array (the max shader lights when bound; 0 without arrays).
    int LightEntries() const { return m_lightentries; }
    const float* LightColors() const { return m_lightcolors; }

    ZRGLBindIter handles[kHandles] = {};
    float* m_lightpositions = nullptr;
    float* m_lightdirections = nullptr;
    float* m_lightcolors = nullptr;
    float* m_lightfalloff = nullptr;
    ZRTexture* m_noisetexture = nullptr;
    uint64_t parammask = 0;

private:
    bool Valid(ZRGL* gl, Param p);
    void FreeLightArrays();
    void ReleaseNoise();
    int m_lightentries = 0;  // kept from binding: later source loads change the system-wide count
};

// The full-screen quad effects (glow, shadow blur, lens warp) are in posteffects.h.

// The class factories by name: "GenericVPClassFactory" … "OculusRiftDistortionFPClassFactory".
struct ZRShaderFactoryEntry {
    const char* name;
    ZREffect* (*factory)();
};
inline constexpr int kZRShaderFactoryCount = 11;
extern const ZRShaderFactoryEntry g_shaderFactoryTable[kZRShaderFactoryCount];
