// Textures from the host's images and the fixed-function texture units: every unit change
// goes through the cached state of ContextState, so repeated set-ups issue no GL calls.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"
#include "zr/zrgl/texcore/texcore.h"

#include <GL/glu.h>

// Label that the error checks and log messages below pass along with a fixed number.
static const char* const kTexSource = "../../../zr/zrgl/refgl/texmanage";

// ---- the unit helpers ----

bool OpenGLRef::UnitOK(int stage, bool combineOnly) const
{
    // Without a state, or outside the cached units, the stage is refused, so a caller that got
    // true may index state->units directly.
    if (!state || stage < 0 || stage >= state->numUnits)
        return false;
    if (stage < numTextureUnits)
        return true;
    // With no multitexture units, stage 0 still stands for the one fixed texture unit, but not for
    // combiner calls. With 4 texture units and 8 cached ones, stage 5 passes the first test and is
    // refused here.
    return !combineOnly && stage == 0 && numTextureUnits == 0;
}

void OpenGLRef::TraceStage(int stage, const char* call)
{
    if (optionFlags & kOptTrace)
        errorprintf("stage", stage, call);
}

// Unit-specific GL calls act on the selected unit, so the setters below call this just before
// their own GL call. The cached number is what decides whether a switch is sent: a direct
// glActiveTexture elsewhere must update activeUnit too.
void OpenGLRef::active_texture(int stage)
{
    if (numTextureUnits == 0 || !state || state->activeUnit == stage || !_glActiveTextureARB)
        return;
    state->activeUnit = stage;
    _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + stage));
    TraceStage(stage, "glActiveTexture");
}

// GL keeps a separate selector for client arrays, so texture coordinate arrays need this one and
// not active_texture.
void OpenGLRef::client_active_texture(int stage)
{
    if (numTextureUnits == 0 || !state || state->clientActiveUnit == stage || !_glClientActiveTextureARB)
        return;
    state->clientActiveUnit = stage;
    _glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + stage));
    TraceStage(stage, "glClientActiveTexture");
}

void OpenGLRef::set_texture(int stage, const ZRGLTexture* t)
{
    if (!UnitOK(stage, false))
        return;
    // A null texture means name 0, which unbinds. The cache compares names, so a name that GL has
    // deleted must not stay in it: GL may hand it out again and the new bind would be skipped.
    const unsigned name = t ? t->texname : 0;
    TexUnitState& u = state->units[stage];
    if (u.texture2D != name) {
        u.texture2D = name;
        active_texture(stage);
        glBindTexture(t ? t->target : GL_TEXTURE_2D, name);
        TraceStage(stage, "glBindTexture");
    }
    // The first rectangle texture set after frameCleared was raised takes a copy of the
    // framebuffer from its lower left corner, even when the bind itself was skipped. Clearing the
    // flag limits this to one copy until it is raised again. A texture whose width is still 0 is
    // passed over, as there is no size to copy.
    if (t && t->target == GL_TEXTURE_RECTANGLE_EXT && t->width && frameCleared) {
        frameCleared = 0;
        if (SUPPORTS_GL_ARB_texture_rectangle || SUPPORTS_GL_EXT_texture_rectangle)
            glCopyTexImage2D(t->target, 0, GL_RGB8, 0, 0, t->width, t->height, 0);
    }
}

void OpenGLRef::set_env_mode(int stage, unsigned mode)
{
    if (!UnitOK(stage, false) || state->units[stage].envMode == mode)
        return;
    state->units[stage].envMode = mode;
    active_texture(stage);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(mode));
    TraceStage(stage, "GL_TEXTURE_ENV_MODE");
}

// Channel 0 is colour and 1 is alpha. The function has an effect in GL only while the unit's
// environment mode is GL_COMBINE_ARB, which SetStageState sets first.
void OpenGLRef::set_combine(int channel, int stage, unsigned function)
{
    if (!UnitOK(stage, true) || state->units[stage].combine[channel & 1] == function)
        return;
    state->units[stage].combine[channel & 1] = function;
    active_texture(stage);
    glTexEnvi(GL_TEXTURE_ENV, channel ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB, GLint(function));
    TraceStage(stage, channel ? "GL_COMBINE_ALPHA" : "GL_COMBINE_RGB");
}

void OpenGLRef::set_source(int n, int channel, int stage, unsigned source)
{
    static const char* const kNames[6] = {"GL_SOURCE0_RGB", "GL_SOURCE0_ALPHA", "GL_SOURCE1_RGB",
                                          "GL_SOURCE1_ALPHA", "GL_SOURCE2_RGB", "GL_SOURCE2_ALPHA"};
    // Colour and alpha entries alternate: argument 1 of the alpha channel gives 2 * 1 + 1 = 3,
    // "GL_SOURCE1_ALPHA". The index is used only after the range test on n has passed.
    const int i = 2 * n + (channel & 1);
    if (n < 0 || n > 2 || !UnitOK(stage, true) || state->units[stage].source[i] == source)
        return;
    state->units[stage].source[i] = source;
    active_texture(stage);
    // GL numbers the three source names of a channel consecutively, so adding n selects the
    // argument.
    glTexEnvi(GL_TEXTURE_ENV, GLenum((channel ? GL_SOURCE0_ALPHA_ARB : GL_SOURCE0_RGB_ARB) + n), GLint(source));
    TraceStage(stage, kNames[i]);
}

void OpenGLRef::set_operand(int n, int channel, int stage, unsigned operand)
{
    static const char* const kNames[6] = {"GL_OPERAND0_RGB", "GL_OPERAND0_ALPHA", "GL_OPERAND1_RGB",
                                          "GL_OPERAND1_ALPHA", "GL_OPERAND2_RGB", "GL_OPERAND2_ALPHA"};
    // The same layout as in set_source: argument 2 of the colour channel is entry 4. The operand
    // names are consecutive in GL as well.
    const int i = 2 * n + (channel & 1);
    if (n < 0 || n > 2 || !UnitOK(stage, true) || state->units[stage].operand[i] == operand)
        return;
    state->units[stage].operand[i] = operand;
    active_texture(stage);
    glTexEnvi(GL_TEXTURE_ENV, GLenum((channel ? GL_OPERAND0_ALPHA_ARB : GL_OPERAND0_RGB_ARB) + n), GLint(operand));
    TraceStage(stage, kNames[i]);
}

void OpenGLRef::enable_tex2d(int stage, unsigned target)
{
    if (!UnitOK(stage, false) || state->units[stage].enabled2D == target)
        return;
    active_texture(stage);
    // The old target has to go off first. GL lets an enabled cube map or rectangle target win over
    // GL_TEXTURE_2D, so a leftover one would hide the new texture. A target of 0 only switches the
    // old one off.
    if (state->units[stage].enabled2D)
        glDisable(state->units[stage].enabled2D);
    state->units[stage].enabled2D = target;
    if (target)
        glEnable(target);
    TraceStage(stage, "glEnable(GL_TEXTURE_2D)");
}

void OpenGLRef::disable_tex2d(int stage)
{
    if (!UnitOK(stage, false) || state->units[stage].enabled2D == 0)
        return;
    active_texture(stage);
    glDisable(state->units[stage].enabled2D);
    state->units[stage].enabled2D = 0;
    TraceStage(stage, "glDisable(GL_TEXTURE_2D)");
}

namespace {
// One cached flag with its GL capability and the trace text for either direction. Bits 1 and 2
// share their byte with bit 4, which marks the texture coordinate array as enabled.
struct BitCall {
    uint8_t bit;
    GLenum cap;
    const char* on;
    const char* off;
};
const BitCall kGenS{1, GL_TEXTURE_GEN_S, "glEnable(GL_TEXTURE_GEN_S)", "glDisable(GL_TEXTURE_GEN_S)"};
const BitCall kGenT{2, GL_TEXTURE_GEN_T, "glEnable(GL_TEXTURE_GEN_T)", "glDisable(GL_TEXTURE_GEN_T)"};
}  // namespace

static void SetGenBit(OpenGLRef* d, int stage, const BitCall& b, bool on)
{
    if (!d->UnitOK(stage, false))
        return;
    uint8_t& bits = d->state->units[stage].bits;
    if (bool(bits & b.bit) == on)
        return;
    // Only the one bit changes: with bits at 5, switching S generation off gives 5 & ~1 = 4, and
    // the coordinate array flag stays.
    bits = uint8_t(on ? bits | b.bit : bits & ~b.bit);
    d->active_texture(stage);
    on ? glEnable(b.cap) : glDisable(b.cap);
    d->TraceStage(stage, on ? b.on : b.off);
}

void OpenGLRef::enable_texgen_s(int stage) { SetGenBit(this, stage, kGenS, true); }
void OpenGLRef::disable_texgen_s(int stage) { SetGenBit(this, stage, kGenS, false); }
void OpenGLRef::enable_texgen_t(int stage) { SetGenBit(this, stage, kGenT, true); }
void OpenGLRef::disable_texgen_t(int stage) { SetGenBit(this, stage, kGenT, false); }

// Bit 4 of the unit's flags mirrors the array's enable state. The enable is client state, hence
// the client selector.
void OpenGLRef::enable_clientstate(int stage)
{
    if (!UnitOK(stage, false) || (state->units[stage].bits & 4))
        return;
    state->units[stage].bits |= 4;
    client_active_texture(stage);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    TraceStage(stage, "glEnableClientState(GL_TEXTURE_COORD_ARRAY)");
}

void OpenGLRef::disable_clientstate(int stage)
{
    if (!UnitOK(stage, false) || !(state->units[stage].bits & 4))
        return;
    state->units[stage].bits &= uint8_t(~4u);
    client_active_texture(stage);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    TraceStage(stage, "glDisableClientState(GL_TEXTURE_COORD_ARRAY)");
}

void OpenGLRef::set_texcoordpointer(int stage, const void* pointer, int stride)
{
    if (!UnitOK(stage, false) || state->units[stage].coordPointer == pointer)
        return;
    state->units[stage].coordPointer = pointer;
    client_active_texture(stage);
    glTexCoordPointer(2, GL_FLOAT, stride, pointer);
    TraceStage(stage, "glTexCoordPointer");
}

// Switches off firstStage and the stages after it: with 4 units, a firstStage of 2 clears 2 and 3
// and leaves 0 and 1 alone. A negative value starts at 0, and unit 0 is covered even when there
// are no multitexture units.
void OpenGLRef::disable_all(int firstStage)
{
    const int last = numTextureUnits > 0 ? numTextureUnits : 1;
    for (int s = firstStage < 0 ? 0 : firstStage; s < last; s++) {
        disable_tex2d(s);
        disable_clientstate(s);
    }
}

// Brings GL and the cache to the same known start. The calls go straight to GL, since the setters
// would skip any value the cache already claims, and the cache is rewritten beside them. A default
// changed here must be changed in both places.
void OpenGLRef::SetupDefaultTexEnv()
{
    if (!state)
        return;
    const bool combine = (optionFlags & kOptEnvCombine) != 0;
    // Counting down leaves unit 0 selected at the end, which is what the cache records after the
    // loop.
    for (int s = state->numUnits - 1; s >= 0; s--) {
        // There can be more image units than coordinate sets. Coordinate arrays and texture
        // generation exist only for the latter, so higher units skip those calls.
        const bool coords = s < std::max(numTexCoordUnits, 1);
        if (numTextureUnits > 0 && _glActiveTextureARB) {
            _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + s));
            if (coords && _glClientActiveTextureARB)
                _glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + s));
        }
        TexUnitState& u = state->units[s];
        // Zero stands for no texture, no enabled target, no flags and no coordinate pointer,
        // matching the calls below. The environment mode is not zero by default and is stored
        // separately.
        std::memset(&u, 0, sizeof u);
        u.envMode = GL_MODULATE;
        if (coords) {
            glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        }
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const float white[4] = {1, 1, 1, 1};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
        if (combine && s < std::max(numTextureUnits, 1)) {
            u.combine[0] = u.combine[1] = GL_MODULATE;
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
            // Argument 0 is the unit's texture, 1 the previous stage's result and 2 the constant
            // colour, so GL_MODULATE multiplies texture by previous result. In the cache, entry 2
            // * n is colour and 2 * n + 1 is alpha.
            const unsigned sources[3] = {GL_TEXTURE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB};
            const unsigned colourOps[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA};
            for (int n = 0; n < 3; n++) {
                u.source[2 * n] = u.source[2 * n + 1] = sources[n];
                u.operand[2 * n] = colourOps[n];
                u.operand[2 * n + 1] = GL_SRC_ALPHA;
                glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_RGB_ARB + n), GLint(sources[n]));
                glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_ALPHA_ARB + n), GLint(sources[n]));
                glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_RGB_ARB + n), GLint(colourOps[n]));
                glTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_ALPHA_ARB + n), GL_SRC_ALPHA);
            }
        }
    }
    state->activeUnit = 0;
    state->clientActiveUnit = 0;
    CheckGLError(kTexSource, 110);
}

// ---- combiner stages ----

int OpenGLRef::set_op(int channel, int stage, unsigned operation)
{
    // Returns 1 when the operation was handled and 0 when it has no mapping here or its option is
    // off; in the latter case the combiner keeps its function.
    unsigned function = 0;
    switch (operation) {
    case 1:
        // This operation ends the chain: the given stage and those after it lose their texture and
        // coordinate array, whichever channel asked.
        for (int s = stage; s < std::max(numTextureUnits, 1); s++) {
            disable_tex2d(s);
            disable_clientstate(s);
        }
        return 1;
    case 2: function = GL_REPLACE; break;
    case 4: function = GL_MODULATE; break;
    case 7: function = GL_ADD; break;
    case 24:
        if (!(optionFlags & kOptDot3))
            return 0;
        // GL's alpha combiner takes no dot product: the colour combiner's RGBA form puts it
        // into alpha as well.
        if (channel) {
            set_combine(0, stage, GL_DOT3_RGBA_ARB);
            return 1;
        }
        function = GL_DOT3_RGB_ARB;
        break;
    case 26: function = GL_INTERPOLATE_ARB; break;
    default: return 0;
    }
    set_combine(channel, stage, function);
    return 1;
}

int OpenGLRef::set_arg(int channel, int stage, int index, unsigned argument)
{
    unsigned source = 0;
    // Only the low four bits pick the source, so 0x12 selects the same as 2, GL_TEXTURE. The
    // higher bits are ignored and the operand is left as it was.
    switch (argument & 15u) {
    case 0: source = GL_PRIMARY_COLOR_ARB; break;
    case 1: source = GL_PREVIOUS_ARB; break;
    case 2: source = GL_TEXTURE; break;
    case 6: source = GL_CONSTANT_ARB; break;
    default: return 0;
    }
    set_source(index, channel, stage, source);
    return 1;
}

int OpenGLRef::SetStageState(int stage, ZRGL_TEXTURESTAGESTATE which, unsigned value)
{
    // This needs a real multitexture unit: the single-unit fallback of UnitOK does not count here.
    if (stage < 0 || stage >= numTextureUnits || !(optionFlags & kOptEnvCombine) || !state)
        return 0;
    // The mode is switched before the request is looked at, so it stays at combine even when the
    // request ends in 0. Repeated calls cost nothing, as the cache drops them.
    set_env_mode(stage, GL_COMBINE_ARB);
    // Colour uses channel 0 and alpha channel 1, with the third number naming the argument. State
    // 3 with value 1 becomes set_arg(0, stage, 1, 1), which makes GL_PREVIOUS_ARB the second
    // colour source.
    switch (int(which)) {
    case 1: return set_op(0, stage, value);
    case 4: return set_op(1, stage, value);
    case 2: return set_arg(0, stage, 0, value);
    case 3: return set_arg(0, stage, 1, value);
    case 26: return set_arg(0, stage, 2, value);
    case 5: return set_arg(1, stage, 0, value);
    case 6: return set_arg(1, stage, 1, value);
    case 27: return set_arg(1, stage, 2, value);
    default: return 0;
    }
}

void OpenGLRef::SetTextureState(ZRGLTexture* t, ZRGL_TEXTURESTAGESTATE which, unsigned value)
{
    if (!t || !state)
        return;
    // glTexParameter changes the texture bound to the active unit, so t is bound first. It stays
    // bound there afterwards, and the cache knows it.
    set_texture(state->activeUnit, t);
    const GLenum target = t->target;
    switch (int(which)) {
    // The top bit of the value asks for clamping in S and the next one for clamping in T:
    // 0x80000000 clamps S and, given to the T state, repeats.
    case 13: glTexParameteri(target, GL_TEXTURE_WRAP_S, (value & 0x80000000u) ? GLint(clampMode) : GL_REPEAT); break;
    case 14: glTexParameteri(target, GL_TEXTURE_WRAP_T, (value & 0x40000000u) ? GLint(clampMode) : GL_REPEAT); break;
    case 16:
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, value == 1 ? GL_NEAREST : GL_LINEAR);
        // Values other than 3 set the anisotropy back to 1, so that an earlier 3 does not linger
        // in the texture.
        if (maxAnisotropy > 0)
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, value == 3 ? float(maxAnisotropy) : 1.0f);
        break;
    case 17: glTexParameteri(target, GL_TEXTURE_MIN_FILTER, value == 1 ? GL_NEAREST : GL_LINEAR); break;
    default: break;
    }
}

int OpenGLRef::SetTexMipFilterMode(int filter, int mipmode)
{
    // The column is the mipmap mode: none, nearest level, or blended levels. Filter 2 with mode 2
    // gives GL_LINEAR_MIPMAP_LINEAR, and the call returns 1 because filter 2 is also the
    // anisotropic one. A mode outside 0 to 2 counts as no mipmaps.
    static const unsigned kNearest[3] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR};
    static const unsigned kLinear[3] = {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    const unsigned* row = filter == 0 ? kNearest : kLinear;
    const unsigned minification = (mipmode >= 0 && mipmode <= 2) ? row[mipmode] : row[0];
    const unsigned magnification = filter == 0 ? GL_NEAREST : GL_LINEAR;
    const bool anisotropic = filter == 2;
    if (minification == minFilter && magnification == magFilter && anisotropic == bool(optionFlags & kOptAnisotropic))
        return anisotropic;
    minFilter = minification;
    magFilter = magnification;
    optionFlags = anisotropic ? optionFlags | kOptAnisotropic : optionFlags & ~kOptAnisotropic;
    // The new filters are remembered even with the display closed, and SetTextureParameters
    // applies them to textures made later. Only textures that already exist in GL need the update
    // below.
    if (displayOpen && state) {
        for (ZRGLTexture* t : textures) {
            if (!t->texname)
                continue;
            set_texture(state->activeUnit, t);
            // A texture without mipmaps must not get a mipmap filter: GL would treat it as
            // incomplete and not sample it. It takes the magnification filter for both directions.
            glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER,
                            GLint((t->flags & kTexMipmaps) ? minification : magnification));
            glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, GLint(magnification));
            if (maxAnisotropy > 0)
                glTexParameterf(t->target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic ? float(maxAnisotropy) : 1.0f);
        }
    }
    return anisotropic;
}

// ---- textures ----

void OpenGLRef::SetTextureParameters(ZRGLTexture* t, unsigned flags)
{
    // The caller must have bound t to the active unit, since the calls below act on the bound
    // texture.
    const GLenum target = t->target;
    // Render targets clamp on both axes, whatever their clamp flags say.
    const bool rt = flags & kTexRenderTarget;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, (rt || (flags & kTexClampS)) ? GLint(clampMode) : GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, (rt || (flags & kTexClampT)) ? GLint(clampMode) : GL_REPEAT);
    unsigned mag = magFilter;
    float anisotropy = 1.0f;
    // The filter bits of the flags override the driver-wide magnification filter for this one
    // texture; with no bits set, magFilter holds.
    switch (flags & kTexFilterMask) {
    case 0x08000000: mag = GL_LINEAR; break;
    case 0x10000000: mag = GL_NEAREST; break;
    case 0x18000000:
        mag = GL_LINEAR;
        anisotropy = float(maxAnisotropy);
        break;
    default: break;
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(mag));
    // The override reaches minification only for a texture without mipmaps. With mipmaps the
    // driver-wide minFilter is used.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint((t->flags & kTexMipmaps) ? minFilter : mag));
    if (maxAnisotropy > 0)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
}

namespace {
// How one image format is handed to GL: four choices of internal format, then the layout of the
// converted texels. A zero in srgb means that the format has no sRGB variant, and bytes is the
// size of one texel after conversion.
struct UploadForm {
    GLint internal, compressed, srgb, srgbCompressed;
    int target;  // the converter's target code (the code itself: no conversion)
    GLenum format;
    int bytes;
};

// By format code; internal 0 marks a code that is not uploaded.
bool FormOf(int code, UploadForm& f)
{
    // The packed 16-bit internal formats are still uploaded as four-byte BGRA: code 2 is converted
    // to layout 5 and GL reduces it to GL_RGB5_A1. Code 5 already has target 5 and can go up
    // unconverted.
    switch (code) {
    case 0:
    case 1: f = {GL_RGB5, GL_COMPRESSED_RGB_ARB, 0, 0, 4, GL_BGRA, 4}; return true;
    case 2: f = {GL_RGB5_A1, GL_COMPRESSED_RGBA_ARB, 0, 0, 5, GL_BGRA, 4}; return true;
    case 3: f = {GL_RGBA4, GL_COMPRESSED_RGBA_ARB, 0, 0, 5, GL_BGRA, 4}; return true;
    case 4:
        f = {GL_RGB8, GL_COMPRESSED_RGB_ARB, GL_SRGB8_EXT, GL_COMPRESSED_SRGB_EXT, 4, GL_BGRA, 4};
        return true;
    case 5:
        f = {GL_RGBA8, GL_COMPRESSED_RGBA_ARB, GL_SRGB8_ALPHA8_EXT, GL_COMPRESSED_SRGB_ALPHA_EXT, 5, GL_BGRA, 4};
        return true;
    case 8: f = {GL_LUMINANCE8, GL_COMPRESSED_RGB_ARB, 0, 0, 8, GL_LUMINANCE, 1}; return true;
    case 9: f = {GL_LUMINANCE8_ALPHA8, GL_COMPRESSED_RGBA_ARB, 0, 0, 9, GL_LUMINANCE_ALPHA, 2}; return true;
    case 10:
    case 11:
    // The compressed entry repeats the plain one, so the compression option has no effect on these
    // codes.
    case 12: f = {GL_RGB8, GL_RGB8, 0, 0, 4, GL_BGRA, 4}; return true;
    default: return false;
    }
}

// Texels in a packed mipmap chain, with sides that stop at 1. An 8 x 2 image with 3 levels has 16
// + 4 + 2 = 22.
size_t ChainTexels(int w, int h, int levels)
{
    size_t n = 0;
    for (int k = 0; k < levels; k++) {
        n += size_t(w) * size_t(h);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return n;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, 48 & 47 is 32.
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
int Log2(int v)
{
    int n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return n;
}
}  // namespace

ZRGLTexture* OpenGLRef::AllocateTexture(GImage* image, unsigned flags)
{
    // FormOf comes first in the test below because it limits the codes that may index
    // formatconverter.
    UploadForm form{};
    // A code without a converter onto its upload layout is not uploaded.
    if (!FormOf(image->format, form) || !formatconverter[image->format][form.target])
        return nullptr;
    int w = image->width, h = image->height;
    if (w <= 0 || h <= 0)
        return nullptr;
    // 1.
    if ((flags & kTexKeepSize) && (w > maxTextureSize || h > maxTextureSize))
        return nullptr;
    // 2.
    const bool rect = flags & kTexRectangle;
    // A rectangle texture takes its size from the render target and not from the image, whose
    // pixels are not read. Rectangle textures cannot have mipmaps in GL, so the flag is dropped.
    if (rect) {
        if (!SUPPORTS_GL_ARB_texture_rectangle && !SUPPORTS_GL_EXT_texture_rectangle)
            return nullptr;
        flags &= ~kTexMipmaps;
        float tw = 0, th = 0;
        TargetSize(tw, th);
        w = int(tw);
        h = int(th);
        if (w <= 0 || h <= 0)
            return nullptr;
    }
    // 3.
    GLuint name = 0;
    glGenTextures(1, &name);
    // This has to come before the flags are copied into t, because later steps read the mipmap
    // flag from there.
    if (w < 16 || h < 16)
        flags &= ~kTexMipmaps;
    auto* t = new ZRGLTexture;
    t->texname = name;
    t->flags = flags | ((image->flags & 1u) ? kTexSRGB : 0u);
    t->target = (flags & kTexCubeMap) ? GL_TEXTURE_CUBE_MAP : rect ? GL_TEXTURE_RECTANGLE_EXT : GL_TEXTURE_2D;
    const int unit = state ? state->activeUnit : 0;
    // The texture goes onto the unit that is already active, so the parameter and upload calls
    // reach it without a unit switch.
    set_texture(unit, t);
    // 4.
    SetTextureParameters(t, flags);
    CheckGLError(kTexSource, 758);
    // 5.
    const bool srgb = (image->flags & 1u) && (optionFlags & kOptSRGBInUse) && form.srgb;
    GLint internal = srgb ? form.srgb : form.internal;
    // The level count sits in bits 1 to 4 of the image flags, above the sRGB bit: 0x0B means sRGB
    // with 11 >> 1 = 5 levels. A stored 0 counts as one level.
    const int levels = rect ? 1 : std::max(1, int((image->flags >> 1) & 15u));
    const int srcBytes = 1 << std::clamp(image->shift, 0, 3);
    const bool convert = form.target != image->format;
    // Unless the size is to be kept, a texture larger than 64 on either side may be reduced: 128 x
    // 32 qualifies, 64 x 64 does not. One beyond the GL limit is reduced in any case.
    const bool reduce = (!(flags & kTexKeepSize) && (w > 64 || h > 64)) || w > maxTextureSize || h > maxTextureSize;
    const bool renormalise = (flags & kTexNormalMap) && (optionFlags & kOptNormalizeNormalMaps) &&
                             !(optionFlags & kOptShaderModel3) && form.bytes == 4;
    // 6. The image's own pixels when nothing changes them, else one buffer for all levels.
    const uint8_t* pixels = static_cast<const uint8_t*>(image->ptr);
    uint8_t* buffer = nullptr;
    const bool own = !rect && pixels && !convert && ((flags & kTexKeepSize) || textureResolution < 1) && !reduce &&
                     !renormalise;
    if (!own) {
        // calloc also serves an image without pixels and a rectangle texture, which start out as
        // zeroes.
        buffer = static_cast<uint8_t*>(std::calloc(ChainTexels(w, h, levels), size_t(form.bytes)));
        if (!buffer) {
            errorprintf(kTexSource, 921, "malloc returned NULL");
            // The deleted name has to leave the unit's cache as well, or a later texture given the
            // same name would be taken for bound already.
            glDeleteTextures(1, &name);
            set_texture(unit, nullptr);
            delete t;
            return nullptr;
        }
        if (pixels && !rect) {
            const TexelConverter conv = formatconverter[image->format][form.target];
            const uint8_t* src = pixels;
            uint8_t* dst = buffer;
            int lw = w, lh = h;
            // The levels lie one after the other without padding on both sides. A 64 x 64 level of
            // two-byte texels moves src by 8192 bytes and, with four-byte output, dst by 16384.
            for (int k = 0; k < levels; k++) {
                conv(dst, src, lw, lh, lw * form.bytes, lw * srcBytes);
                src += size_t(lw) * size_t(lh) * size_t(srcBytes);
                dst += size_t(lw) * size_t(lh) * size_t(form.bytes);
                lw = std::max(1, lw / 2);
                lh = std::max(1, lh / 2);
            }
            // This driver's bump texels carry 0 as their fourth byte.
            if (image->format >= 10 && image->format <= 12)
                for (size_t i = 3, n = ChainTexels(w, h, levels) * 4; i < n; i += 4)
                    buffer[i] = 0;
        }
        pixels = buffer;
    }
    // 7. Halve every stored level in place, packed, while below the texture resolution or too large.
    if (buffer && reduce) {
        // Each round halves the size and raises the level, which starts at the image's own
        // quality. From quality 0 with a texture resolution of 2, 256 x 128 ends at 64 x 32. The
        // 64-texel rule was checked once, so the result can fall below it. Without the test on
        // maxTextureSize, a limit of 0 would shrink everything to 1 x 1.
        for (int level = image->quality; (level < textureResolution || w > maxTextureSize || h > maxTextureSize) &&
                                         (w > 1 || h > 1) && maxTextureSize > 0;
             level++) {
            uint8_t* src = buffer;
            uint8_t* dst = buffer;
            int lw = w, lh = h;
            for (int k = 0; k < levels; k++) {
                const size_t bytes = size_t(lw) * size_t(lh) * size_t(form.bytes);
                // The output of a level is no larger than its input, so dst never passes src and
                // one buffer is enough. A 1 x 1 level cannot shrink and is only moved down, which
                // keeps the level count: 4 x 4, 2 x 2, 1 x 1 becomes 2 x 2, 1 x 1, 1 x 1.
                if (lw > 1 || lh > 1) {
                    halveImage_ubyte(form.bytes, lw, lh, src, dst, lw * form.bytes, form.bytes);
                    dst += size_t(std::max(1, lw / 2)) * size_t(std::max(1, lh / 2)) * size_t(form.bytes);
                } else {
                    std::memmove(dst, src, bytes);
                    dst += bytes;
                }
                src += bytes;
                lw = std::max(1, lw / 2);
                lh = std::max(1, lh / 2);
            }
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        if (w < 16 || h < 16)
            t->flags &= ~kTexMipmaps;
    }
    // 8.
    if (buffer && renormalise) {
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; i++) {
            uint8_t* p = buffer + i * 4;
            // Bytes 0 to 255 map to -1 to 1 and back after scaling to unit length. A texel of
            // (200, 200, 200) reads as 0.569 in each part, becomes 0.577 and is stored as 201. The
            // fourth byte is not touched.
            float v[3] = {p[0] / 255.0f * 2 - 1, p[1] / 255.0f * 2 - 1, p[2] / 255.0f * 2 - 1};
            const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            const float len = len2 < 1e-6f ? 0.0f : std::sqrt(len2);
            for (int c = 0; c < 3; c++)
                p[c] = uint8_t(int(((len > 0 ? v[c] / len : 0.0f) + 1) * 0.5f * 255));
        }
    }
    // 9.
    if (!(flags & (kTexRenderTarget | kTexKeepSize | kTexNormalMap | kTexRectangle | kTexNoCompression)) &&
        (optionFlags & kOptTextureCompression) && (optionFlags & kOptS3TC)) {
        glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);
        // Only the internal format changes: the pixels go up uncompressed and GL does the
        // compressing.
        internal = srgb ? form.srgbCompressed : form.compressed;
    }
    // 10.
    const bool mip = t->flags & kTexMipmaps;
    const GLenum target = t->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_2D : t->target;
    if (levels < 2) {
        if (mip) {
            // GLU builds the whole chain from the one image and returns its own error code, so
            // glGetError is not asked here.
            const GLint r = gluBuild2DMipmaps(target, internal, w, h, form.format, GL_UNSIGNED_BYTE, pixels);
            if (r != 0)
                RefLog(kRefErrLog,
                       "%s(%d) : glGetError() returned '%s'\n gluBuild2DMipmaps(GL_TEXTURE_2D, 0x%x, %d, %d, 0x%x, "
                       "GL_UNSIGNED_BYTE, %p)\n",
                       kTexSource, 1172, reinterpret_cast<const char*>(gluErrorString(GLenum(r))), unsigned(internal),
                       w, h, unsigned(form.format), static_cast<const void*>(pixels));
        } else {
            glTexImage2D(target, 0, internal, w, h, 0, form.format, GL_UNSIGNED_BYTE, pixels);
            // Reading the error also clears it, so it is logged here, where the call's arguments
            // are known.
            const GLenum e = glGetError();
            if (e != GL_NO_ERROR)
                RefLog(kRefErrLog,
                       "%s(%d) : glGetError() returned '%s'\n glTexImage2D(GL_TEXTURE_2D, 0, 0x%x, %d, %d, 0, 0x%x, "
                       "GL_UNSIGNED_BYTE, %p)\n",
                       kTexSource, 1197, reinterpret_cast<const char*>(gluErrorString(e)), unsigned(internal), w, h,
                       unsigned(form.format), static_cast<const void*>(pixels));
        }
    } else {
        const uint8_t* src = pixels;
        int lw = w, lh = h;
        for (int k = 0; k < levels; k++) {
            glTexImage2D(target, k, internal, lw, lh, 0, form.format, GL_UNSIGNED_BYTE, src);
            src += size_t(lw) * size_t(lh) * size_t(form.bytes);
            // After the last level the size is not halved again: the code below needs lw and lh of
            // the level that src has just passed.
            if (k + 1 < levels) {
                lw = std::max(1, lw / 2);
                lh = std::max(1, lh / 2);
            }
        }
        const int larger = std::max(w, h);
        // Completes a chain that stops early, since GL needs all levels down to 1 x 1 for mipmap
        // filtering. A 64 x 64 image with 4 levels ends at 8 x 8; Log2 gives 6, which is at least
        // 4, so levels 4, 5 and 6 are made. With all 7 levels stored the test fails.
        if (PowerOfTwo(larger) && Log2(larger) >= levels && (lw > 1 || lh > 1)) {
            const uint8_t* last = src - size_t(lw) * size_t(lh) * size_t(form.bytes);
            uint8_t* scratch = static_cast<uint8_t*>(std::malloc(size_t(lw) * size_t(lh) * size_t(form.bytes)));
            if (scratch) {
                // The halving works in place, and the last level may lie in the image's own
                // memory, so it runs on a copy.
                std::memcpy(scratch, last, size_t(lw) * size_t(lh) * size_t(form.bytes));
                for (int k = levels; lw > 1 || lh > 1; k++) {
                    halveImage_ubyte(form.bytes, lw, lh, scratch, scratch, lw * form.bytes, form.bytes);
                    lw = std::max(1, lw / 2);
                    lh = std::max(1, lh / 2);
                    glTexImage2D(target, k, internal, lw, lh, 0, form.format, GL_UNSIGNED_BYTE, scratch);
                }
                std::free(scratch);
            }
        }
    }
    // 11.
    CheckGLError(kTexSource, 1200);
    // GL has taken its own copy by now. When the image's pixels were used directly, buffer is null
    // and free does nothing.
    std::free(buffer);
    enable_tex2d(unit, t->target);
    // The final size also goes back into the image, so the host sees any reduction or the
    // rectangle's size. CreateRTTContext reads width and height from t and must come after this.
    t->width = image->width = w;
    t->height = image->height = h;
    if (t->flags & kTexRenderTarget)
        CreateRTTContext(t);
    return t;
}

// The six faces of a cube map lie one below the other in the image, each width x width
// texels, in the order +X, -X, +Y, -Y, +Z, -Z; every face gets its mipmaps.
ZRGLTexture* OpenGLRef::AllocateCubeMap(GImage* image, unsigned flags)
{
    UploadForm form{};
    if (!FormOf(image->format, form) || !formatconverter[image->format][form.target])
        return nullptr;
    const int w = image->width;
    // All six faces must be inside the image.
    if (w <= 0 || !image->ptr || int64_t(image->height) < 6 * int64_t(w) || w > maxTextureSize)
        return nullptr;
    const int srcBytes = 1 << std::clamp(image->shift, 0, 3);
    const size_t faceTexels = size_t(w) * size_t(w);
    // One buffer holds all six faces, and the converter treats them as a single image of w x 6w
    // texels.
    uint8_t* buffer = static_cast<uint8_t*>(std::calloc(faceTexels * 6, size_t(form.bytes)));
    if (!buffer) {
        errorprintf(kTexSource, 921, "malloc returned NULL");
        return nullptr;
    }
    formatconverter[image->format][form.target](buffer, static_cast<const uint8_t*>(image->ptr), w, 6 * w,
                                                 w * form.bytes, w * srcBytes);
    if (image->format >= 10 && image->format <= 12)
        for (size_t i = 3, n = faceTexels * 6 * 4; i < n; i += 4)
            buffer[i] = 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    auto* t = new ZRGLTexture;
    t->texname = name;
    // Cube maps always carry mipmaps here and never become render targets, whatever the caller's
    // flags ask for.
    t->flags = (flags | kTexMipmaps | ((image->flags & 1u) ? kTexSRGB : 0u)) & ~kTexRenderTarget;
    t->target = GL_TEXTURE_CUBE_MAP;
    const int unit = state ? state->activeUnit : 0;
    set_texture(unit, t);
    SetTextureParameters(t, t->flags);
    // Overrides the wrap modes just set from the flags: with repeat, filtering at a face's edge
    // would pick up texels from its opposite side.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GLint(clampMode));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GLint(clampMode));
    CheckGLError(kTexSource, 758);
    const bool srgb = (image->flags & 1u) && (optionFlags & kOptSRGBInUse) && form.srgb;
    const GLint internal = srgb ? form.srgb : form.internal;
    // GL numbers the face targets consecutively from +X. For w = 64 and four-byte texels, face 2
    // starts at 4096 * 2 * 4 = 32768 bytes.
    for (int face = 0; face < 6; face++)
        gluBuild2DMipmaps(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), internal, w, w, form.format,
                          GL_UNSIGNED_BYTE, buffer + faceTexels * size_t(face) * size_t(form.bytes));
    CheckGLError(kTexSource, 1200);
    std::free(buffer);
    enable_tex2d(unit, t->target);
    // The size is that of one face. Unlike in AllocateTexture, the image's own size is left alone.
    t->width = w;
    t->height = w;
    return t;
}

// ---- render-target textures ----

int OpenGLRef::CreateRTTContext(ZRGLTexture* t)
{
    if (!t || !_glGenFramebuffersEXT)
        return 0;
    // The framebuffer binding is saved and put back at the end, so making a target does not
    // redirect current drawing.
    GLint oldFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &oldFramebuffer);
    _glGenFramebuffersEXT(1, &t->fbo);
    _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->fbo);
    _glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, t->target, t->texname, 0);
    // One depth renderbuffer for all targets of a size.
    const unsigned key = unsigned(t->width) << 16 | unsigned(t->height);
    // The key packs both sides into one number: 256 x 128 gives 256 * 65536 + 128 = 16777344. The
    // height must stay below 65536, or it would spill into the width's half.
    auto it = textureMap.find(key);
    if (it == textureMap.end()) {
        GLint oldRenderbuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &oldRenderbuffer);
        GLuint rb = 0;
        _glGenRenderbuffersEXT(1, &rb);
        _glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
        _glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, t->width, t->height);
        // The map owns the renderbuffer. Targets of equal size share its depth contents, and it
        // outlives them until UnloadTextures.
        it = textureMap.emplace(key, rb).first;
        _glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, GLuint(oldRenderbuffer));
    }
    _glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, it->second);
    (void)_glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(oldFramebuffer));
    return 1;
}

void OpenGLRef::DestroyRTTContext(ZRGLTexture* t)
{
    if (!t || !t->fbo || !_glDeleteFramebuffersEXT)
        return;
    // Framebuffer 0 is left bound, not the previous one. The depth renderbuffer stays, as other
    // targets may be using it.
    _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    _glDeleteFramebuffersEXT(1, &t->fbo);
    t->fbo = 0;
}

void OpenGLRef::SetRenderTarget(ZRGLTexture* t, int)
{
    // Drawing into a texture is flipped vertically so that the texture reads upright, with
    // the front face turned to match; only a switch between the frame and a texture flips.
    const bool toggle = (t != nullptr) != (renderTarget != nullptr);
    renderTarget = t;
    // The projection's second row is negated in place, so the switch back undoes the first one.
    // Going from one texture to another must not negate again. With the display closed only the
    // stored matrices change.
    if (toggle) {
        for (float& v : sProjMat[1])
            v = -v;
        UpdateViewProj();
        if (displayOpen) {
            LoadProjection(sProjMat);
            glFrontFace(t ? GL_CCW : GL_CW);
        }
    }
    if (_glBindFramebufferEXT) {
        // Without a texture, drawing returns to the driver's own framebuffer if use_rt is set,
        // else to the window's framebuffer 0.
        const GLuint frame = use_rt ? rtFramebuffer[rtIndex] : 0;
        _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t ? t->fbo : frame);
    }
    // The viewport follows the new target's size.
    SetViewport(viewportFrac[0], viewportFrac[1], viewportFrac[2], viewportFrac[3]);
}

// Refuses what the current options cannot draw, then hands the image to the matching loader. Only
// a texture that was really made enters the list, and DeleteTexture and UnloadTextures work from
// that list. Null is the answer to any refusal.
ZRGLTexture* OpenGLRef::NewTexture(GImage* image, int flags)
{
    // 1.
    if (!image || !displayOpen)
        return nullptr;
    // 2.
    if (image->format >= 10 && image->format <= 12 &&
        (!(optionFlags & kOptShaders) || !(optionFlags & (kOptFragmentPrograms | kOptATIFragmentShaders))))
        return nullptr;
    // 3.
    if (image->format == GIMAGE_PVR || image->format == GIMAGE_KTX || image->format == GIMAGE_ASTC)
        return nullptr;
    if ((flags & kTexCubeMap) && !(optionFlags & kOptCubeMaps))
        return nullptr;
    // 4.
    // (A DDS cube map's faces are not read: refused.)
    if ((flags & kTexCubeMap) && image->format == GIMAGE_DDS)
        return nullptr;
    ZRGLTexture* t = (flags & kTexCubeMap)         ? AllocateCubeMap(image, unsigned(flags))
                     : image->format == GIMAGE_DDS ? NewDDS(image, unsigned(flags))
                                                   : AllocateTexture(image, unsigned(flags));
    if (t)
        textures.push_back(t);
    return t;
}

void OpenGLRef::DeleteTexture(ZRGLTexture* t)
{
    if (!t || !displayOpen)
        return;
    // The pointer is looked up before it is read, so one that is not in the list is ignored and
    // not followed.
    auto it = std::find(textures.begin(), textures.end(), t);
    if (it == textures.end())
        return;
    if (t->texname && state) {
        const int last = std::max(numTextureUnits, 1);
        // All units are cleared, not just those using t, so that no cached name refers to the
        // texture once it is deleted.
        for (int s = 0; s < last; s++) {
            disable_tex2d(s);
            disable_clientstate(s);
            set_texture(s, nullptr);
        }
        glDeleteTextures(1, &t->texname);
    }
    textures.erase(it);
    // Drawing has to leave the texture before its framebuffer and the object itself go away.
    if (renderTarget == t)
        SetRenderTarget(nullptr, 0);
    DestroyRTTContext(t);
    delete t;
}

void OpenGLRef::UnloadTextures()
{
    if (state) {
        const int last = std::max(numTextureUnits, 1);
        for (int s = 0; s < last; s++) {
            disable_tex2d(s);
            disable_clientstate(s);
            set_texture(s, nullptr);
        }
    }
    if (renderTarget)
        SetRenderTarget(nullptr, 0);
    // Pointers that the host still holds to these textures are invalid from here on.
    for (ZRGLTexture* t : textures) {
        if (t->texname)
            glDeleteTextures(1, &t->texname);
        DestroyRTTContext(t);
        delete t;
    }
    textures.clear();
    // The shared depth buffers go last, once the framebuffers they were attached to have been
    // handled.
    for (auto& [key, renderbuffer] : textureMap) {
        GLuint rb = renderbuffer;
        if (_glDeleteRenderbuffersEXT)
            _glDeleteRenderbuffersEXT(1, &rb);
    }
    textureMap.clear();
    // Programs do not survive a mode change either: the host makes them again.
    DestroyAllPrograms();
    if (state) {
        // The cached program pointers are reset so that they do not outlast the programs destroyed
        // above.
        state->vertexProgram = state->pixelProgram = nullptr;
        set_vb(nullptr);
        set_ib(0);
    }
    ClearVBO();
    DestroyFBOstuff();
}
