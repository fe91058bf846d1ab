// The fixed-function depth, stencil, blend and alpha-test switches and the feature switches
// behind IsEnabled and Enable.
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

// Translates small engine enums into GL constants and passes render state on to GL, while the
// feature switches are kept as plain values. The depth switches compare a request with the state
// word and skip GL when nothing changes; blend and alpha test update the word and call GL again.
// Those four switches and AlphaTestFunc do nothing without a state record, while the stencil,
// depth function and bias calls go straight through. Enable and IsEnabled share numeric ids over
// optionFlags, enableValues and enableFloats. An out-of-range comparison falls back to GL_LEQUAL,
// and 3 gives GL_LEQUAL too, since GL numbers its comparisons consecutively from GL_NEVER.
unsigned RefCmpFunc(int f) { return (f >= 0 && f <= 7) ? GLenum(GL_NEVER + f) : GL_LEQUAL; }

unsigned RefBlendOp(int op)
{
    // GL's blend factors are not numbered consecutively, so a table is needed where RefCmpFunc can
    // add. The order is the engine's numbering: 2 gives GL_SRC_ALPHA, and 11 or -1 gives GL_ONE.
    static const GLenum kOps[11] = {GL_ZERO,      GL_ONE,           GL_SRC_ALPHA,          GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR,    GL_ONE_MINUS_SRC_COLOR,
                                    GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return (op >= 0 && op <= 10) ? kOps[op] : GL_ONE;
}

unsigned RefStencilOp(int op)
{
    static const GLenum kOps[6] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT};
    return (op >= 0 && op <= 5) ? kOps[op] : GL_KEEP;
}

void OpenGLRef::DepthEnable(int on)
{
    // The bit means "off", so it equals !on when GL is already in the wanted state. With the bit
    // clear, on = 1 returns here, while on = 0 goes on to set the bit and disable the test. A
    // direct glEnable or glDisable elsewhere leaves the bit stale, and a later call may then be
    // skipped.
    if (!state || bool(state->stateWord & kStateNoDepthTest) == !on)
        return;
    // The guard has shown that bit and request differ, so flipping the bit gives the requested
    // value.
    state->stateWord ^= kStateNoDepthTest;
    on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
}

void OpenGLRef::DepthWriteEnable(int on)
{
    if (!state || bool(state->stateWord & kStateNoDepthWrite) == !on)
        return;
    state->stateWord ^= kStateNoDepthWrite;
    // The mask also governs glClear: with depth writes off, a depth clear changes nothing.
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void OpenGLRef::DepthFunc(ZRGL_CMP_FUNC f) { glDepthFunc(RefCmpFunc(int(f))); }

void OpenGLRef::DepthBias(float factor, float units)
{
    units != 0 ? glEnable(GL_POLYGON_OFFSET_LINE) : glDisable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(factor, units);
}

void OpenGLRef::StencilEnable(int on) { on ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST); }
void OpenGLRef::StencilFunc(ZRGL_CMP_FUNC f, int ref, unsigned mask) { glStencilFunc(RefCmpFunc(int(f)), ref, mask); }
void OpenGLRef::StencilWriteMask(unsigned mask) { glStencilMask(mask); }
void OpenGLRef::StencilOp(ZRGL_STENCIL_OP a, ZRGL_STENCIL_OP b, ZRGL_STENCIL_OP c)
{
    // GL takes these in the order stencil test fails, depth test fails, both pass.
    glStencilOp(RefStencilOp(int(a)), RefStencilOp(int(b)), RefStencilOp(int(c)));
}

// Without a context record (before the first mode set) there is no word to keep: nothing.
void OpenGLRef::BlendEnable(int on)
{
    if (!state)
        return;
    // Here the bit means "on", the reverse of the depth bits.
    state->stateWord = on ? state->stateWord | kStateBlend : state->stateWord & ~kStateBlend;
    on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
}

void OpenGLRef::BlendFunc(ZRGL_BLEND_OP src, ZRGL_BLEND_OP dst) { glBlendFunc(RefBlendOp(int(src)), RefBlendOp(int(dst))); }

void OpenGLRef::AlphaTestEnable(int on)
{
    if (!state)
        return;
    state->stateWord = on ? state->stateWord | kStateAlphaTest : state->stateWord & ~kStateAlphaTest;
    on ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
}

void OpenGLRef::AlphaTestFunc(ZRGL_CMP_FUNC f, float ref)
{
    if (!state)
        return;
    // The cache holds the translated GL value, so 9 and 3 both become GL_LEQUAL and count as the
    // same function when ref matches too.
    const int func = int(RefCmpFunc(int(f)));
    if (func == state->alphaFunc && ref == state->alphaRef)
        return;
    state->alphaFunc = func;
    state->alphaRef = ref;
    glAlphaFunc(GLenum(func), ref);
}

int OpenGLRef::IsEnabled(ZRGL_ENABLE id)
{
    // Reduced to 0 or 1 because the flags are 64 bits wide and a high bit would be lost in the int
    // result.
    auto bit = [&](uint64_t b) { return (optionFlags & b) ? 1 : 0; };
    switch (int(id)) {
    case 0: return bit(kOptBumpMaps);
    case 1: return bit(kOptIllumMaps);
    case 2: return bit(kOptEnvMaps);
    case 4: return bit(kOptShaders);
    case 5: {
        if (!(optionFlags & kOptShaders))
            return 0;
        // The strongest flag present sets the ceiling, and the answer is the lower of that and
        // shaderLevel. With shaderLevel 512 and just kOptATIFragmentShaders beside kOptShaders,
        // the result is 260.
        const int hw = (optionFlags & kOptShaderModel3)       ? 768
                       : (optionFlags & kOptFragmentPrograms)   ? 512
                       : (optionFlags & kOptATIFragmentShaders) ? 260
                                                                : 0;
        return shaderLevel < hw ? shaderLevel : hw;
    }
    case 6: return bit(kOptGammaTextures);
    case 10: return enableValues[0];
    // Ids 11 and 12 travel as thousandths: Enable stores 1500 as 1.5 and this returns 1500.
    case 11: return int(enableFloats[0] * 1000);
    case 12: return int(enableFloats[1] * 1000);
    case 13: return int(enableFloats[2]);
    case 14: return enableValues[1] != 0;
    case 16: return 1;
    case 22: return enableValues[3];
    case 23: return enableValues[4];
    default: return 0;
    }
}

void OpenGLRef::Enable(ZRGL_ENABLE id, int value)
{
    // The lowest bit of value decides, so 3 sets the flag and 2 clears it. Ids 5 and 6 have no
    // case below: they can be read but not set here.
    auto setBit = [&](uint64_t b) { optionFlags = (value & 1) ? optionFlags | b : optionFlags & ~b; };
    switch (int(id)) {
    case 0: setBit(kOptBumpMaps); break;
    case 1: setBit(kOptIllumMaps); break;
    case 2: setBit(kOptEnvMaps); break;
    case 4:
        setBit(kOptShaders);
        if (value == 0) {
            // The flag is already cleared when these two run, so they see shaders switched off.
            SetVertexProgram(nullptr);
            SetPixelProgram(nullptr);
        }
        break;
    case 10: enableValues[0] = value; break;
    case 11: enableFloats[0] = float(value) / 1000; break;
    case 12: enableFloats[1] = float(value) / 1000; break;
    case 13: enableFloats[2] = float(value); break;
    case 14:
        // Stored as 0 or 2, though IsEnabled reports it as 0 or 1. The state word is then handed
        // to SetState unchanged.
        enableValues[1] = value ? 2 : 0;
        if (state)
            SetState(state->stateWord);
        break;
    case 16: enableValues[2] = 1; break;
    case 22: enableValues[3] = value; break;
    case 23: enableValues[4] = value; break;
    default: break;
    }
}
