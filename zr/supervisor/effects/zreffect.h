// ZREffect: the engine's wrapper of one renderer shader program.
#pragma once

#include <cstdint>

#include "zr/supervisor/core/zrgl.h"

struct ZROPrimitive;

// Effect kinds.
enum : int32_t {
    ZREFFECT_VERTEX = 0,
    ZREFFECT_FRAGMENT = 1,
    ZREFFECT_FULL = 2,
};

class ZREffect {
public:
    ZREffect() = default;
    ZREffect(const ZREffect&) = delete;
    ZREffect& operator=(const ZREffect&) = delete;

    // Destroying an effect does not free its name; whoever drops the effect frees it.
    virtual ~ZREffect();
    // Sets the program's parameters for one draw or one further instance. Base: nothing.
    virtual void Apply(ZRGL* gl, ZRMaterial* material, unsigned instance);
    // Looks up the program's parameters after the program was made.
    virtual void BindParameters(ZRGL* gl) = 0;
    // Releases the parameter handles.
    virtual void UnbindParameters(ZRGL* gl) = 0;
    // Builds a mesh primitive's buffers in this effect's vertex layout. Base: nothing, 1.
    virtual int CreateBuffers(ZRGL* gl, ZROPrimitive* entry);

    ZRGLEffect* program = nullptr;
    char* name = nullptr;
    int32_t kind = 0;
    uint32_t fvf = 0;
    int32_t lightarrays = 0;
    int32_t refcount = 0;
    int32_t numinstances = 1;
};
