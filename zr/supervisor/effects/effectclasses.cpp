/*
 * Makes the effect objects and lists their makers by name. The material vertex makers differ in
 * the vertex format given to the constructor, which CreateEffectProgram later hands to the driver
 * as fvf. A maker only allocates: ZRSupervisor::CreateEffect then sets name and kind, takes the
 * first reference and has the program made.
 */
#include "zr/supervisor/effects/effectclasses.h"


namespace {
ZREffect* GenericVPClassFactory() { return new ZRVPEffect(0x112); }
ZREffect* GenericV2PClassFactory() { return new ZRVPEffect(0x212); }
ZREffect* Dot3ClassFactory() { return new ZRdot3Effect(0x140312); }
ZREffect* Dot3V2PClassFactory() { return new ZRdot3Effect(0x500412); }
ZREffect* GenericFPClassFactory() { return new ZRFPEffect; }
ZREffect* GlowVPClassFactory() { return new ZRGlowEffect; }
ZREffect* GlowFPClassFactory() { return new ZRFPGlowEffect; }
ZREffect* ShadowBlurVPClassFactory() { return new ZRShadowBlurEffect; }
ZREffect* ShadowBlurFPClassFactory() { return new ZRFPShadowBlurEffect; }
ZREffect* OculusRiftDistortionVPClassFactory() { return new ZROculusRiftEffect; }
ZREffect* OculusRiftDistortionFPClassFactory() { return new ZRFPOculusRiftEffect; }
}  // namespace

// The size is fixed by kZRShaderFactoryCount, so a new row needs that constant raised; a missing
// row would leave a null entry.
const ZRShaderFactoryEntry g_shaderFactoryTable[kZRShaderFactoryCount] = {
    {"GenericVPClassFactory", GenericVPClassFactory},
    {"GenericV2PClassFactory", GenericV2PClassFactory},
    {"Dot3ClassFactory", Dot3ClassFactory},
    {"Dot3V2PClassFactory", Dot3V2PClassFactory},
    {"GenericFPClassFactory", GenericFPClassFactory},
    {"GlowVPClassFactory", GlowVPClassFactory},
    {"GlowFPClassFactory", GlowFPClassFactory},
    {"ShadowBlurVPClassFactory", ShadowBlurVPClassFactory},
    {"ShadowBlurFPClassFactory", ShadowBlurFPClassFactory},
    {"OculusRiftDistortionVPClassFactory", OculusRiftDistortionVPClassFactory},
    {"OculusRiftDistortionFPClassFactory", OculusRiftDistortionFPClassFactory},
};
