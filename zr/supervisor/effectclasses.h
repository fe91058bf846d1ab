// The shader effect classes that the eleven class factories make. Their parameter binding
// (matrices, lights, fog, textures) is added together with the effects' drawing code; until
// then an effect of these classes binds no parameters.
#pragma once

#include "zr/supervisor/posteffects.h"
#include "zr/supervisor/zreffect.h"

// Vertex-program effects.
class ZRVPEffect : public ZREffect {
public:
    explicit ZRVPEffect(uint32_t vertexFormat) { fvf = vertexFormat; }
    void BindParameters(ZRGL* gl) override;
    void UnbindParameters(ZRGL* gl) override;
};

class ZRdot3Effect : public ZRVPEffect {
public:
    using ZRVPEffect::ZRVPEffect;
};

// Fragment-program effects.
class ZRFPEffect : public ZREffect {
public:
    void BindParameters(ZRGL* gl) override;
    void UnbindParameters(ZRGL* gl) override;
};

// The full-screen quad effects (glow, shadow blur, lens warp) are in posteffects.h.

// The class factories by name: "GenericVPClassFactory" … "OculusRiftDistortionFPClassFactory".
struct ZRShaderFactoryEntry {
    const char* name;
    ZREffect* (*factory)();
};
inline constexpr int kZRShaderFactoryCount = 11;
extern const ZRShaderFactoryEntry g_shaderFactoryTable[kZRShaderFactoryCount];
