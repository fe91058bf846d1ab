// The shader effect classes that the eleven class factories make. Their parameter binding
// (matrices, lights, fog, textures) is added together with the effects' drawing code; until
// then an effect of these classes binds no parameters.
#pragma once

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

class ZRGlowEffect : public ZRVPEffect {
public:
    ZRGlowEffect() : ZRVPEffect(0x142) {}
};

class ZRShadowBlurEffect : public ZRVPEffect {
public:
    ZRShadowBlurEffect() : ZRVPEffect(0x142) {}
};

class ZROculusRiftEffect : public ZRVPEffect {
public:
    ZROculusRiftEffect() : ZRVPEffect(0x142) {}
};

// Fragment-program effects.
class ZRFPEffect : public ZREffect {
public:
    void BindParameters(ZRGL* gl) override;
    void UnbindParameters(ZRGL* gl) override;
};

class ZRFPGlowEffect : public ZRFPEffect {};
class ZRFPShadowBlurEffect : public ZRFPEffect {};
class ZRFPOculusRiftEffect : public ZRFPEffect {};

// The class factories by name: "GenericVPClassFactory" … "OculusRiftDistortionFPClassFactory".
struct ZRShaderFactoryEntry {
    const char* name;
    ZREffect* (*factory)();
};
inline constexpr int kZRShaderFactoryCount = 11;
extern const ZRShaderFactoryEntry g_shaderFactoryTable[kZRShaderFactoryCount];
