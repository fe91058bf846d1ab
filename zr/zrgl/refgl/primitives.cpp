// Primitives on the fixed-function pipeline: the material set-up, the per-type renderers and
// the material paths of indexed triangles, every unit and array change through the caches.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zr/math/matrix.h"

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

namespace {

// Bits of state->clientBits. The same word also holds two bits written as plain numbers below: 1
// while the colour array is enabled and 2 while the normal array is.
enum : unsigned { kBitLighting = 0x100, kBitColourMaterial = 0x80 };
// Bits of the material's own flags word, a different word from clientBits: 0x100 means colour
// material here and lighting there.
enum : unsigned { kMatTFactor = 0x200, kMatRaw = 0x800, kMatInvTFactor = 0x1000, kMatColourMaterial = 0x100 };

// A material texture counts when its record and the record's driver texture exist.
const ZRGLTexture* Tex(const ZRMaterial* m, int i)
{
    // A null material gives a null texture, so the renderers can pass currentMaterial unchecked.
    // The slots are 0 diffuse, 1 bump, 2 environment and 3 illumination, as render_triangle_array
    // reads them.
    const ZRTexture* t = m ? m->textures[i] : nullptr;
    return t ? t->m_texture : nullptr;
}
// The driver program in a host effect's second word (read as a word: the host's type
// information is not visible to the plug-in).
const void* EffectProgram(const ZREffect* e)
{
    // No effect and an effect without a program give the same null, so SetMaterial needs one test
    // for both.
    if (!e)
        return nullptr;
    const void* p = nullptr;
    std::memcpy(&p, reinterpret_cast<const unsigned char*>(e) + sizeof(void*), sizeof p);
    return p;
}

// Compiled vertex arrays around the draws of an unbuffered primitive, where the extension is on.
class CompiledArrays {
public:
    // Locks elements 0 to numitems - 1 for the lifetime of the object. The decision is kept in
    // on_, so the destructor unlocks exactly when the constructor locked, even if the option flags
    // change in between.
    CompiledArrays(uint64_t optionFlags, const ZRPrimitive* prim, const OGLVB* vb)
        : on_((optionFlags & kOptCompiledArrays) && !vb && _glLockArraysEXT && _glUnlockArraysEXT)
    {
        if (on_)
            _glLockArraysEXT(0, prim->numitems);
    }
    ~CompiledArrays()
    {
        if (on_)
            _glUnlockArraysEXT();
    }
    // A copy would unlock the arrays a second time.
    CompiledArrays(const CompiledArrays&) = delete;
    CompiledArrays& operator=(const CompiledArrays&) = delete;

private:
    bool on_;
};

}  // namespace

// Makes a material current and brings the GL state in line with it. Returns 0 on success and -1
// without a state or a material. A null material also clears currentMaterial, which lets
// RenderPrimitive2 pick up the next primitive's own material.
int OpenGLRef::SetMaterial(ZRMaterial* material)
{
    if (!state)
        return -1;
    if (!material) {
        currentMaterial = nullptr;
        return -1;
    }
    // A copy: no later primitive reads a host record that was freed or reused meanwhile.
    std::memcpy(static_cast<void*>(&materialCopy), material, kZRMaterialCopyBytes);
    // The byte copy is shallow. The name pointer is dropped, while the texture and effect pointers
    // still lead to the host's records.
    materialCopy.name = nullptr;
    currentMaterial = &materialCopy;
    const ZRMaterial* m = currentMaterial;
    // A program is only switched off here, when the material brings none; nothing in these three
    // steps binds one.
    if (!EffectProgram(m->programeffect))
        UseFullProgram(nullptr);
    if (!EffectProgram(m->vertexeffect))
        SetVertexProgram(nullptr);
    if (!EffectProgram(m->fragmenteffect))
        SetPixelProgram(nullptr);
    // SetState is skipped when the flags equal stateWord. Passes that change blending or depth
    // writes directly must therefore correct stateWord as well, which is what MarkAlphaBlend,
    // MarkAdditive and EndPasses do; otherwise the next material could be taken as already set.
    if (m->flags != state->stateWord)
        SetState(m->flags);
    // In this mode glColor drives only the diffuse part and ambient is uploaded by itself. The
    // glColorMaterial call has to come first: while ambient still follows the colour, a separate
    // ambient value would not hold. The client bit remembers which mode GL is in, so the call is
    // made only at a change.
    if (m->flags & kMatColourMaterial) {
        if (!(state->clientBits & kBitColourMaterial)) {
            glColorMaterial(GL_FRONT, GL_DIFFUSE);
            state->clientBits |= kBitColourMaterial;
        }
        const float ambient[4] = {m->ambient.r, m->ambient.g, m->ambient.b, m->ambient.a};
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    } else if (state->clientBits & kBitColourMaterial) {
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        state->clientBits &= ~kBitColourMaterial;
    }
    // Illumination splits the diffuse colour between lit colour and emission. With diffuse red 0.8
    // and illumination 0.25, the colour stays 0.8 and emission is 0.2. At exactly 1 the colour
    // turns black, so that lights add no diffuse on top of the full emission of 0.8; its alpha is
    // then 1 and not the material's.
    if (m->illumination == 1.0f)
        SetColour(0, 0, 0, 1);
    else
        SetColour(m->diffuse.r, m->diffuse.g, m->diffuse.b, m->diffuse.a);
    const float emission[4] = {m->diffuse.r * m->illumination, m->diffuse.g * m->illumination,
                               m->diffuse.b * m->illumination, 1};
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    if (optionFlags & kOptSpecular) {
        const float specular[4] = {m->specular.r, m->specular.g, m->specular.b, m->specular.a};
        glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT, GL_SHININESS, m->specularpower);
    }
    // With this flag the bytes of the reserved field are a float, the alpha test's reference. It
    // is compared with the cached value after SetState has run, and the comparison function is
    // taken from the state as it stands then.
    if (m->flags & 0x10) {
        float ref = 0;
        std::memcpy(&ref, &m->reserved, sizeof ref);
        if (ref != state->alphaRef) {
            state->alphaRef = ref;
            glAlphaFunc(GLenum(state->alphaFunc), ref);
        }
    }
    // The trace shows the host's pointer, not the copy's. The texture slots are not printed in
    // order: i is slot 3 and e is slot 2.
    if (optionFlags & kOptTrace) {
        char text[256];
        std::snprintf(text, sizeof text, "mat=%p t=%p b=%p i=%p e=%p l=%f s=%f", static_cast<const void*>(material),
                      static_cast<const void*>(m->textures[0]), static_cast<const void*>(m->textures[1]),
                      static_cast<const void*>(m->textures[3]), static_cast<const void*>(m->textures[2]),
                      double(m->illumination), double(m->specularpower));
        errorprintf("SetMaterial", 0, text);
    }
    return 0;
}

// The colour goes to GL on every call; the state's copy is a mirror for readers and does not
// filter repeats.
void OpenGLRef::SetColour(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    glColor4fv(c);
    if (state)
        std::memcpy(state->currentColor, c, sizeof c);
}

// Skips the GL call when the bit already agrees. Lighting switched by a direct glEnable would
// leave the bit wrong and make a later call here do nothing, so changes have to come through this
// method.
void OpenGLRef::SetLighting(bool on)
{
    if (bool(state->clientBits & kBitLighting) == on)
        return;
    on ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    state->clientBits = on ? state->clientBits | kBitLighting : state->clientBits & ~kBitLighting;
}

// The unbuffered form: vertices and indices are read from the primitive's own memory, which must
// stay valid until the draw returns.
void OpenGLRef::RenderPrimitive(ZRPrimitive* prim, unsigned)
{
    if (prim && prim->numitems != 0 && state)
        RenderPrimitive2(nullptr, nullptr, prim, 0);
}

// The casts are unchecked, so both handles must be buffers of this renderer. Only a count of zero
// is turned away here; the state is tested in RenderPrimitive2, and smaller limits belong to the
// renderers for each type.
void OpenGLRef::RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* prim, unsigned count)
{
    if (prim && prim->numitems != 0)
        RenderPrimitive2(static_cast<OGLVB*>(vb), static_cast<OGLIB*>(ib), prim, count);
}

// The common path of both RenderPrimitive forms: settle the material, buffers and fog colour,
// choose between scene and screen coordinates, then hand over to RenderByType.
void OpenGLRef::RenderPrimitive2(OGLVB* vb, OGLIB* ib, ZRPrimitive* prim, unsigned)
{
    if (!state || !prim)
        return;
    if (vb && vb->Stale())
        return;  // its pool went with a reset
    if (optionFlags & kOptTrace) {
        char text[128];
        std::snprintf(text, sizeof text, "v=%p i=%p t=%p", static_cast<const void*>(prim->positions),
                      static_cast<const void*>(prim->indices), static_cast<const void*>(prim->texcoords));
        errorprintf("RenderPrimitive", prim->numitems, text);
    }
    // With no material set, the primitive's own is copied as in SetMaterial, but colour, emission
    // and state flags are not sent to GL. It remains current after this draw.
    if (!currentMaterial && prim->material) {
        std::memcpy(static_cast<void*>(&materialCopy), prim->material, kZRMaterialCopyBytes);
        materialCopy.name = nullptr;
        currentMaterial = &materialCopy;
    }
    // The buffers come before any array set-up, because a gl*Pointer call records the array buffer
    // bound at that moment. Without an index buffer the name is 0, and glDrawElements then reads
    // indices from client memory.
    set_vb(vb);
    set_ib(ib ? ib->name : 0);
    // Additive materials fog towards black.
    if (state->fogEnabled && currentMaterial) {
        // Additive blending adds the whole fragment to the picture, so coloured fog would brighten
        // what lies behind it. fogColorActive is 1 while GL holds state->fogColor and 0 while it
        // holds black, which limits glFogfv to the switches between the two.
        if (currentMaterial->flags & kStateAdditive) {
            if (state->fogColorActive) {
                const float black[4] = {0, 0, 0, 0};
                glFogfv(GL_FOG_COLOR, black);
                state->fogColorActive = 0;
            }
        } else if (!state->fogColorActive) {
            glFogfv(GL_FOG_COLOR, state->fogColor);
            state->fogColorActive = 1;
        }
    }
    // Type bytes past the table draw nothing.
    if (prim->type > 8)
        return;
    // A mode outside the table counts as 0 samples, and multisampling is touched only for modes
    // with more than one.
    const int aa = aaMode >= 0 && aaMode < numAAModes ? aaModes[aaMode].samples : 0;
    // This compares the whole value and does not test one bit: any flag from 0x40 upwards selects
    // screen coordinates, unless enableValues[4] is set, which keeps the current matrices for all
    // primitives.
    if (enableValues[4] || prim->flags < 0x40) {
        if (aa > 1)
            glEnable(GL_MULTISAMPLE_ARB);
        RenderByType(prim, vb);
        return;
    }
    // Flag 0x40 means coordinates in pixels; otherwise they run from 0 to 1. On a viewport 640
    // wide, the middle is x = 320 in the first case and 0.5 in the second.
    const float w = (prim->flags & 0x40) ? viewportPx[2] : 1.0f;
    const float h = (prim->flags & 0x40) ? viewportPx[3] : 1.0f;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is h and top is 0, so y grows downwards from the upper edge.
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // It is not switched back on after the draw; the next primitive on the scene path does that.
    if (aa > 1)
        glDisable(GL_MULTISAMPLE_ARB);
    RenderByType(prim, vb);
    // The dispatch sits in a method of its own, so the early returns of the renderers cannot skip
    // these pops. Both stacks have to be balanced again before the next primitive.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // glMatrixMode was called directly, past the cached target, so the cache is told which stack
    // GL was left on.
    state->matrixTarget = kMatrixTargetModelView;
}

// Types 6 and 7 are drawn through indices; 0 and 2 to 5 take their vertices in array order.
void OpenGLRef::RenderByType(ZRPrimitive* prim, OGLVB* vb)
{
    switch (prim->type) {
    case 0: render_simple(prim, vb, GL_POINTS); break;
    case 2: render_simple(prim, vb, GL_LINE_STRIP); break;
    case 3: render_simple(prim, vb, GL_LINES); break;
    case 4: render_fan_strip(prim, vb, GL_TRIANGLE_FAN); break;
    case 5: render_fan_strip(prim, vb, GL_TRIANGLE_STRIP); break;
    case 6: render_triangle_array(prim, vb, GL_TRIANGLES); break;
    case 7: render_triangle_array(prim, vb, GL_TRIANGLE_STRIP); break;
    case 1:
    case 8: render_point_textures(prim, vb); break;
    default: break;
    }
}

// Without a buffer, this points GL at the primitive's arrays and enables those present. With one,
// it only switches off a colour array that neither the primitive nor the buffer's format asks for.
void OpenGLRef::SetArrayStates(ZRPrimitive* prim, OGLVB* vb)
{
    if (!vb) {
        // Only the address is compared. That is enough for plain client arrays, since GL reads
        // them at draw time and new contents at the same address are still seen.
        if (state->vertexPointer != prim->positions) {
            glVertexPointer(3, GL_FLOAT, 0, prim->positions);
            state->vertexPointer = prim->positions;
        }
        if (prim->normals) {
            if (!(state->clientBits & 2u)) {
                glEnableClientState(GL_NORMAL_ARRAY);
                state->clientBits |= 2u;
            }
            if (state->normalPointer != prim->normals) {
                glNormalPointer(GL_FLOAT, 0, prim->normals);
                state->normalPointer = prim->normals;
            }
        } else if (state->clientBits & 2u) {
            glDisableClientState(GL_NORMAL_ARRAY);
            state->clientBits &= ~2u;
        }
        if (prim->colors) {
            if (!(state->clientBits & 1u)) {
                glEnableClientState(GL_COLOR_ARRAY);
                state->clientBits |= 1u;
            }
            if (state->colorPointer != prim->colors) {
                glColorPointer(4, GL_FLOAT, 0, prim->colors);
                state->colorPointer = prim->colors;
            }
        }
    }
    // Format bit 0x40 marks a colour in the buffer's vertices, so the array stays on for such a
    // buffer even if the primitive itself has no colours.
    if (!prim->colors && !(vb && (vb->fvf & 0x40)) && (state->clientBits & 1u)) {
        glDisableClientState(GL_COLOR_ARRAY);
        state->clientBits &= ~1u;
    }
}

// Each pass of a multi-pass path comes through here, so drawCallCount counts passes and not
// primitives. The unsigned short indices are the reason for the 65535 limits in
// render_triangle_array.
void OpenGLRef::Draw(unsigned mode, const ZRPrimitive* prim, bool indexed)
{
    if (indexed)
        glDrawElements(mode, prim->data.trianglearray.numindices, GL_UNSIGNED_SHORT, prim->indices);
    else
        glDrawArrays(mode, 0, prim->numitems);
    drawCallCount++;
}

// Points and lines are drawn untextured and unlit, with colours per vertex where the primitive has
// them and the current colour otherwise.
void OpenGLRef::render_simple(ZRPrimitive* prim, OGLVB* vb, unsigned mode)
{
    if (prim->numitems <= 0)
        return;
    if (!vb && state->vertexPointer != prim->positions) {
        glVertexPointer(3, GL_FLOAT, 0, prim->positions);
        state->vertexPointer = prim->positions;
    }
    if (prim->colors) {
        if (!(state->clientBits & 1u)) {
            glEnableClientState(GL_COLOR_ARRAY);
            state->clientBits |= 1u;
        }
        // Buffered colours are four bytes at offset 12, right after the three position floats;
        // client colours are four floats. The buffered pointer is sent every time, because the
        // cache holds an address only and could not show a change of buffer, stride or type.
        const void* colours = vb ? VBAt(vb, 12) : prim->colors;
        if (vb)
            glColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(vb->stride), colours);
        else if (state->colorPointer != colours)
            glColorPointer(4, GL_FLOAT, 0, colours);
        state->colorPointer = colours;
    } else if (state->clientBits & 1u) {
        glDisableClientState(GL_COLOR_ARRAY);
        state->clientBits &= ~1u;
    }
    disable_all(0);
    // Normals serve no purpose in an unlit draw. Clearing the bit together with the array lets
    // SetArrayStates switch it on again for the next lit primitive.
    if (state->clientBits & 2u) {
        glDisableClientState(GL_NORMAL_ARRAY);
        state->clientBits &= ~2u;
    }
    SetLighting(false);
    {
        // The inner scope ends the lock right after the draw.
        CompiledArrays locked(optionFlags, prim, vb);
        Draw(mode, prim, false);
    }
    vertCount += uint32_t(prim->numitems);
}

// A vertex program replaces fixed-function lighting, so the state is left alone while one is set.
// Otherwise lighting needs normals, from the primitive or by format bit 0x10 of the buffer, and
// flags below 0x80: pixel-space primitives with normals can still be lit.
void OpenGLRef::Lighting(const ZRPrimitive* prim, const OGLVB* vb)
{
    if (state->vertexProgram)
        return;
    SetLighting(prim->flags < 0x80 && (prim->normals || (vb && (vb->fvf & 0x10))));
}

// Gives a unit the primitive's first set of texture coordinates. In a buffer they are expected at
// byte 24, which is where do_vb_thing also arrives for a position and a normal, 12 + 12.
void OpenGLRef::DiffuseCoords(int unit, const ZRPrimitive* prim, const OGLVB* vb)
{
    enable_clientstate(unit);
    if (vb) {
        const void* p = VBAt(vb, 24);
        // Offsets repeat from buffer to buffer, so after a new bind an equal address does not mean
        // an equal pointer. Dropping the cached one forces the call; a unit past the limit falls
        // back to slot 0 to stay inside the array.
        if (vb->lastBindChanged)
            state->units[unit < state->numUnits ? unit : 0].coordPointer = nullptr;
        set_texcoordpointer(unit, p, GLsizei(vb->stride));
    } else {
        set_texcoordpointer(unit, prim->texcoords, 0);
    }
}

// Environment maps take generated s and t coordinates in place of an array. Generation stays on
// after the draw, which is why paths that use plain coordinates switch it off.
void OpenGLRef::SphereCoords(int unit)
{
    disable_clientstate(unit);
    enable_texgen_s(unit);
    enable_texgen_t(unit);
}

// A null texture turns the unit off, yet the environment mode is still set and is in place when
// the unit is next enabled.
void OpenGLRef::UnitTexture(int unit, const ZRGLTexture* t, unsigned envMode)
{
    set_texture(unit, t);
    if (t)
        enable_tex2d(unit, t->target);
    else
        disable_tex2d(unit);
    set_env_mode(unit, envMode);
}

// Fans and strips are drawn without indices; n vertices make n - 2 triangles, so 5 vertices count
// as 3 polygons. At most the diffuse texture is applied, whatever other maps the material has.
void OpenGLRef::render_fan_strip(ZRPrimitive* prim, OGLVB* vb, unsigned mode)
{
    if (prim->numitems < 3)
        return;
    vertCount += uint32_t(prim->numitems);
    polyCount += uint32_t(prim->numitems - 2);
    Lighting(prim, vb);
    SetArrayStates(prim, vb);
    const ZRGLTexture* diffuse = Tex(currentMaterial, 0);
    // With a pixel program only the coordinates are supplied; texture bindings and environment
    // modes are left as they are.
    if (state->pixelProgram) {
        DiffuseCoords(0, prim, vb);
    } else if (mode == GL_TRIANGLE_FAN) {
        // A fan decides by its coordinates, a strip by whether a diffuse texture exists. A fan
        // with coordinates but no texture still comes out untextured, because UnitTexture turns
        // unit 0 off.
        if (prim->texcoords || vb) {
            DiffuseCoords(0, prim, vb);
            UnitTexture(0, diffuse, GL_MODULATE);
            // An earlier environment-mapped draw may have left coordinate generation on, and it
            // would override the array.
            disable_texgen_s(0);
            disable_texgen_t(0);
            disable_texgen_s(1);
            disable_texgen_t(1);
            disable_all(1);
        } else {
            disable_all(0);
        }
    } else if (diffuse) {
        DiffuseCoords(0, prim, vb);
        UnitTexture(0, diffuse, GL_MODULATE);
        disable_texgen_s(0);
        disable_texgen_t(0);
        disable_all(1);
    } else {
        disable_all(0);
    }
    // A pixel program's buffered primitive is drawn at once; the others may be compiled.
    CompiledArrays locked(optionFlags, prim, vb);
    Draw(mode, prim, false);
}

// Chooses one material path for an indexed list or strip. The order of the tests is the priority:
// raw or pixel program, tfactor, inverse tfactor, second coordinate set, illumination,
// environment, bump, then basic. A material with several maps gets the first path that matches, so
// a bump map shows only if no earlier case applies.
void OpenGLRef::render_triangle_array(ZRPrimitive* prim, OGLVB* vb, unsigned mode)
{
    const int n = prim->data.trianglearray.numindices;
    // Indices are 16 bits wide, so larger meshes are refused whole instead of being drawn in part.
    if (n < 3 || n > 65535 || prim->numitems > 65535 || !prim->indices)
        return;
    vertCount += uint32_t(prim->numitems);
    polyCount += uint32_t(n / 3);
    Lighting(prim, vb);
    SetArrayStates(prim, vb);
    const ZRMaterial* m = currentMaterial;
    // Without a material the flags are 0, so the tfactor branches below can use m without testing
    // it.
    const uint32_t flags = m ? m->flags : 0;
    const bool diffuse = Tex(m, 0), bump = Tex(m, 1), env = Tex(m, 2), illum = Tex(m, 3);
    if ((flags & kMatRaw) || state->pixelProgram)
        return DoRaw(mode, prim, vb);
    if (flags & kMatTFactor) {
        if (diffuse)
            return illum ? DoTFactorIllum3Pass(mode, prim, vb) : DoTFactor1Pass(mode, prim, vb);
        // With no diffuse texture there is no alpha to mix by, so the object colour alone becomes
        // the surface colour.
        SetColour(m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a);
        return DoBasic(mode, prim, vb);
    }
    if (flags & kMatInvTFactor) {
        if (diffuse)
            return DoTFactorINV1Pass3stage(mode, prim, vb);
        SetColour(m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a);
        return DoBasic(mode, prim, vb);
    }
    // Here slot 2 is a second texture with coordinates of its own and not a sphere-mapped
    // environment, so this test must come before the environment cases. It looks at the host's
    // records; a record without a driver texture just leaves its unit off.
    if ((prim->flags & 0x20) && m && m->textures[0] && m->textures[2])
        return Do2uv(mode, prim, vb);
    // A map whose option is off is ignored and the choice moves on. With illumination maps off and
    // environment maps on, a material that has both takes the environment path.
    const bool envOn = env && (optionFlags & kOptEnvMaps);
    if (illum && (optionFlags & kOptIllumMaps)) {
        if (diffuse)
            return envOn ? DoEnvIllumMappingWithDiffuseTexture(mode, prim, vb)
                         : DoIllumMappingWithDiffuseTexture(mode, prim, vb);
        return envOn ? DoEnvIllumMappingWithoutDiffuseTexture(mode, prim, vb)
                     : DoIllumMappingWithoutDiffuseTexture(mode, prim, vb);
    }
    if (envOn) {
        if (diffuse)
            return DoEnvMappingWithDiffuseTexture(mode, prim, vb);
        return DoEnvMappingWithoutDiffuseTexture(mode, prim, vb);
    }
    if (bump && (optionFlags & kOptBumpMaps))
        return DoDot3DiffuseTexture3Stage1Pass(mode, prim, vb);
    DoBasic(mode, prim, vb);
}

// Finds each texture coordinate set from the Direct3D vertex format bits and points one unit at
// it. For 0x252 the position takes 12 bytes, the normal 12 and the colour 4, so set 0 starts at
// 28; its size bits are 0, meaning two floats, and set 1 starts at 36.
void OpenGLRef::do_vb_thing(OGLVB* vb, bool force)
{
    const unsigned fvf = vb->fvf;
    uint32_t offset = 12 + ((fvf & 0x10) ? 12 : 0);
    for (unsigned bit : {0x40u, 0x80u, 0x20u})
        if (fvf & bit)
            offset += 4;
    const int sets = int((fvf >> 8) & 15u);
    // Sets beyond the available units are left unused.
    for (int i = 0; i < sets && i < state->numUnits; i++) {
        // The two size bits per set are not a plain count: 0 stands for 2 floats, 1 for 3, 2 for 4
        // and 3 for 1.
        static const int kFloats[4] = {2, 3, 4, 1};
        const int floats = kFloats[(fvf >> (16 + 2 * i)) & 3u];
        enable_clientstate(i);
        const void* p = VBAt(vb, offset);
        // force is set after a new bind, when an equal offset may belong to another buffer.
        if (force || state->units[i].coordPointer != p) {
            client_active_texture(i);
            glTexCoordPointer(floats, GL_FLOAT, GLsizei(vb->stride), p);
            state->units[i].coordPointer = p;
        }
        // The offset moves on even if the pointer was already set, since the next set's place
        // depends on it.
        offset += uint32_t(floats) * 4;
    }
}

// Supplies coordinates only. Textures and environment modes stay as they were, for raw materials
// and pixel programs alike.
void OpenGLRef::DoRaw(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if (vb) {
        do_vb_thing(vb, vb->lastBindChanged != 0);
    } else {
        enable_clientstate(0);
        set_texcoordpointer(0, prim->texcoords, 0);
        // The second set follows the whole first set in the same array: with 100 vertices it
        // begins at float 200. Only triangle lists with flag 0x20 carry one.
        if (prim->type == 6 && (prim->flags & 0x20) && prim->texcoords) {
            enable_clientstate(1);
            set_texcoordpointer(1, prim->texcoords + size_t(prim->numitems) * 2, 0);
        }
    }
    Draw(mode, prim, true);
}

// One texture times the lit colour, or the lit colour alone. It is also the last resort of the
// multi-texture paths when units or extensions are missing.
void OpenGLRef::DoBasic(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    const ZRGLTexture* diffuse = Tex(currentMaterial, 0);
    if (diffuse) {
        UnitTexture(0, diffuse, GL_MODULATE);
        if (vb) {
            do_vb_thing(vb, vb->lastBindChanged != 0);
        } else {
            enable_clientstate(0);
            set_texcoordpointer(0, prim->texcoords, 0);
        }
        disable_texgen_s(0);
        disable_texgen_t(0);
        // A count of 0 means that unit 1 must not be relied on; the two-unit paths below fall back
        // on the same test.
        if (numTextureUnits > 0) {
            disable_all(1);
            disable_texgen_s(1);
            disable_texgen_t(1);
        }
    } else {
        disable_all(0);
        set_texcoordpointer(0, prim->texcoords, 0);
    }
    Draw(mode, prim, true);
}

// Multiplies the lit colour by the slot 0 and slot 2 textures, each with its own coordinate set.
void OpenGLRef::Do2uv(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    const ZRMaterial* m = currentMaterial;
    if (vb) {
        do_vb_thing(vb, vb->lastBindChanged != 0);
    } else {
        enable_clientstate(0);
        set_texcoordpointer(0, prim->texcoords, 0);
        if (prim->type == 6 && prim->texcoords) {
            enable_clientstate(1);
            set_texcoordpointer(1, prim->texcoords + size_t(prim->numitems) * 2, 0);
        }
    }
    UnitTexture(0, Tex(m, 0), GL_MODULATE);
    UnitTexture(1, Tex(m, 2), GL_MODULATE);
    // Slot 2 is sphere-mapped in other paths, so generation may still be on for these units.
    for (int u : {0, 1}) {
        disable_texgen_s(u);
        disable_texgen_t(u);
    }
    disable_all(2);
    Draw(mode, prim, true);
}

// The leading 0 of the set_ calls selects the RGB combiner; CombineAlphaReplace passes 1 for the
// alpha one.
void OpenGLRef::CombineRGB(int stage, unsigned function, unsigned source0, unsigned source1)
{
    set_combine(0, stage, function);
    set_source0(0, stage, source0);
    set_operand0(0, stage, GL_SRC_COLOR);
    set_source1(0, stage, source1);
    set_operand1(0, stage, GL_SRC_COLOR);
}

// Mixes the texture with source1 by the texture's alpha. With texture 0.8, source1 0.4 and alpha
// 0.25, GL_SRC_ALPHA gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5, while GL_ONE_MINUS_SRC_ALPHA swaps the
// weights and gives 0.7.
void OpenGLRef::CombineInterpolate(int stage, unsigned source1, unsigned operand2)
{
    CombineRGB(stage, GL_INTERPOLATE_ARB, GL_TEXTURE, source1);
    set_source2(0, stage, GL_TEXTURE);
    set_operand2(0, stage, operand2);
}

void OpenGLRef::CombineAlphaReplace(int stage, unsigned source)
{
    set_combine(1, stage, GL_REPLACE);
    set_source0(1, stage, source);
    set_operand0(1, stage, GL_SRC_ALPHA);
}

// Multiplies the lit vertex colour in after the earlier stages, which mix texture and constant
// unlit. Alpha comes from the vertex colour, so the texture's alpha acts as a mask and not as
// transparency.
void OpenGLRef::CombineLitStage(int stage)
{
    CombineRGB(stage, GL_MODULATE, GL_PRIMARY_COLOR_ARB, GL_PREVIOUS_ARB);
    CombineAlphaReplace(stage, GL_PRIMARY_COLOR_ARB);
}

// For a unit whose combiner does not read its texture, so coordinates would be wasted work.
void OpenGLRef::NoCoords(int unit)
{
    disable_clientstate(unit);
    disable_texgen_s(unit);
    disable_texgen_t(unit);
}

// Prepares a further pass over geometry just drawn. GL_EQUAL limits it to the pixels the first
// pass left visible, so the same vertices and matrices must be used again. EndPasses has to
// follow, or later primitives would keep this depth set-up.
void OpenGLRef::BeginOverlayPass(unsigned source, unsigned dest, bool additive)
{
    glEnable(GL_BLEND);
    glBlendFunc(source, dest);
    if (additive)
        MarkAdditive();
    else
        MarkAlphaBlend();
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_EQUAL);
}

// Shows the texture over the object colour, by the texture's alpha, in a single draw. Without the
// combiners or a second unit, DoTFactor2Pass builds the same mix by blending.
void OpenGLRef::DoTFactor1Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if ((optionFlags & kOptTFactorHack) || !(optionFlags & kOptEnvCombine) || numTextureUnits == 0)
        return DoTFactor2Pass(mode, prim, vb);
    const ZRMaterial* m = currentMaterial;
    const ZRGLTexture* diffuse = Tex(m, 0);
    UnitTexture(0, diffuse, GL_COMBINE_ARB);
    DiffuseCoords(0, prim, vb);
    CombineInterpolate(0, GL_CONSTANT_ARB, GL_SRC_ALPHA);
    // glTexEnvfv acts on the active unit, so unit 0 is selected again before its constant is set.
    active_texture(0);
    const float tf[4] = {m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tf);
    // CombineLitStage does not read this texture. It is bound because GL skips a unit with no
    // texture enabled, and the lighting would then be lost.
    UnitTexture(1, diffuse, GL_COMBINE_ARB);
    NoCoords(1);
    CombineLitStage(1);
    disable_all(2);
    Draw(mode, prim, true);
}

// Records the blending that an overlay pass set directly. An opaque material that follows then
// differs from stateWord, and SetMaterial calls SetState for it.
void OpenGLRef::MarkAlphaBlend()
{
    state->stateWord &= ~(kStateAdditive | kStatePremultiplied | kStateOneOne);
    state->stateWord |= kStateBlend | kStateAlphaBlend;
}

// First the plain object colour, then the textured diffuse colour blended over it. A texel with
// alpha 0.25 leaves three quarters of the first pass showing.
void OpenGLRef::DoTFactor2Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    CompiledArrays locked(optionFlags, prim, vb);
    const ZRMaterial* m = currentMaterial;
    SetColour(m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a);
    set_texture(0, nullptr);
    disable_clientstate(0);
    disable_all(0);
    disable_texgen_s(0);
    disable_texgen_t(0);
    Draw(mode, prim, true);
    BeginOverlayPass(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false);
    SetColour(m->diffuse.r, m->diffuse.g, m->diffuse.b, m->diffuse.a);
    UnitTexture(0, Tex(m, 0), GL_MODULATE);
    DiffuseCoords(0, prim, vb);
    Draw(mode, prim, true);
    EndPasses();
}

// Restores depth test and depth writes but leaves blending on, as stateWord still records.
// Clearing the depth-write bit makes a material that wants no depth writes go through SetState
// again.
void OpenGLRef::EndPasses()
{
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    state->stateWord &= ~kStateNoDepthWrite;
}

// The illumination map joins the light before the diffuse texture multiplies both, so the order of
// the units matters. Where addEnvMode adds, light 0.3, map 0.5 and texture 0.5 give 0.4; the
// reverse order would give 0.65. With one unit the illumination map is dropped.
void OpenGLRef::DoIllumMappingWithDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if (numTextureUnits == 0)
        return DoBasic(mode, prim, vb);
    UnitTexture(0, Tex(currentMaterial, 3), addEnvMode);
    DiffuseCoords(0, prim, vb);
    UnitTexture(1, Tex(currentMaterial, 0), GL_MODULATE);
    DiffuseCoords(1, prim, vb);
    disable_all(2);
    Draw(mode, prim, true);
}

void OpenGLRef::DoIllumMappingWithoutDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    UnitTexture(0, Tex(currentMaterial, 3), addEnvMode);
    DiffuseCoords(0, prim, vb);
    disable_all(1);
    Draw(mode, prim, true);
}

// The environment comes after the diffuse texture, so the reflection is not tinted by it. With one
// unit the reflection is dropped.
void OpenGLRef::DoEnvMappingWithDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if (numTextureUnits == 0)
        return DoBasic(mode, prim, vb);
    UnitTexture(0, Tex(currentMaterial, 0), GL_MODULATE);
    DiffuseCoords(0, prim, vb);
    UnitTexture(1, Tex(currentMaterial, 2), addEnvMode);
    SphereCoords(1);
    disable_all(2);
    Draw(mode, prim, true);
}

// No coordinates are read from the primitive or a buffer, since both are generated.
void OpenGLRef::DoEnvMappingWithoutDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB*)
{
    UnitTexture(0, Tex(currentMaterial, 2), addEnvMode);
    SphereCoords(0);
    disable_all(1);
    Draw(mode, prim, true);
}

// ---- the inverse tfactor, the three-pass tfactor, environment with illumination, DOT3 ----

void OpenGLRef::EnvColour(int unit, const float colour[4])
{
    if (!UnitOK(unit, false))
        return;
    // The constant belongs to the active unit; it is what GL_CONSTANT_ARB yields in that unit's
    // combiner.
    active_texture(unit);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}

// No mirror is kept. SetMaterial uploads emission on every call, so a value left by a pass lasts
// until then at most.
void OpenGLRef::SetEmission(float r, float g, float b, float a)
{
    const float e[4] = {r, g, b, a};
    glMaterialfv(GL_FRONT, GL_EMISSION, e);
}

// The counterpart of MarkAlphaBlend for GL_ONE, GL_ONE. It records kStateOneOne and clears
// kStateAdditive, the bit that RenderPrimitive2 tests for fog.
void OpenGLRef::MarkAdditive()
{
    state->stateWord &= ~(kStateAdditive | kStatePremultiplied | kStateAlphaBlend);
    state->stateWord |= kStateBlend | kStateOneOne;
}

// Tints the texture by the object colour where its alpha is high and leaves it plain where it is
// low. With texture 0.8 and object colour 0.5, alpha 1 gives 0.4 and alpha 0 gives 0.8. Stage 0
// makes the tinted texture, stage 1 mixes it with the plain one and stage 2 applies the light.
void OpenGLRef::DoTFactorINV1Pass3stage(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if ((optionFlags & kOptTFactorHack) || !(optionFlags & kOptEnvCombine) || numTextureUnits < 3)
        return DoTFactorINV1Pass(mode, prim, vb);
    const ZRMaterial* m = currentMaterial;
    const ZRGLTexture* diffuse = Tex(m, 0);
    const float tf[4] = {m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a};
    UnitTexture(0, diffuse, GL_COMBINE_ARB);
    DiffuseCoords(0, prim, vb);
    EnvColour(0, tf);
    CombineRGB(0, GL_MODULATE, GL_TEXTURE, GL_CONSTANT_ARB);
    UnitTexture(1, diffuse, GL_COMBINE_ARB);
    DiffuseCoords(1, prim, vb);
    CombineInterpolate(1, GL_PREVIOUS_ARB, GL_ONE_MINUS_SRC_ALPHA);
    // Bound only to keep the unit active; the lit stage reads no texture.
    UnitTexture(2, diffuse, GL_COMBINE_ARB);
    disable_clientstate(2);
    CombineLitStage(2);
    disable_all(3);
    Draw(mode, prim, true);
}

// The two-unit form mixes the texture with the scaled object colour itself, not with a tinted
// texture. With texture 0.8, object colour 1 and alpha 0.25 the result before lighting is 0.8 *
// 0.75 + 0.6 * 0.25 = 0.75.
void OpenGLRef::DoTFactorINV1Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if ((optionFlags & kOptTFactorHack) || !(optionFlags & kOptEnvCombine) || numTextureUnits == 0)
        return DoTFactorINV2Pass(mode, prim, vb);
    const ZRMaterial* m = currentMaterial;
    const ZRGLTexture* diffuse = Tex(m, 0);
    UnitTexture(0, diffuse, GL_COMBINE_ARB);
    DiffuseCoords(0, prim, vb);
    CombineInterpolate(0, GL_CONSTANT_ARB, GL_ONE_MINUS_SRC_ALPHA);
    const float tf[4] = {m->objectcolor.r * 0.6f, m->objectcolor.g * 0.6f, m->objectcolor.b * 0.6f,
                         m->objectcolor.a * 0.6f};
    EnvColour(0, tf);
    UnitTexture(1, diffuse, GL_COMBINE_ARB);
    NoCoords(1);
    CombineLitStage(1);
    disable_all(2);
    Draw(mode, prim, true);
}

// Needs no combiners: the tinted texture is drawn first, then the diffuse version with reversed
// blend factors, so high alpha keeps the tint.
void OpenGLRef::DoTFactorINV2Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    CompiledArrays locked(optionFlags, prim, vb);
    const ZRMaterial* m = currentMaterial;
    const float level = m->illumination;
    SetColour(m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a);
    // SetMaterial uploaded an emission made from the diffuse colour. It is replaced so that the
    // self-lit part is tinted too, and the second pass puts the diffuse one back.
    if (level > 0)
        SetEmission(m->objectcolor.r * level, m->objectcolor.g * level, m->objectcolor.b * level, 1);
    UnitTexture(0, Tex(m, 0), GL_MODULATE);
    DiffuseCoords(0, prim, vb);
    disable_all(1);
    Draw(mode, prim, true);
    BeginOverlayPass(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, false);
    SetColour(m->diffuse.r, m->diffuse.g, m->diffuse.b, m->diffuse.a);
    if (level > 0)
        SetEmission(m->diffuse.r * level, m->diffuse.g * level, m->diffuse.b * level, 1);
    Draw(mode, prim, true);
    EndPasses();
    // Brings the blend function back to what MarkAlphaBlend recorded in stateWord.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void OpenGLRef::DoTFactorIllum3Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    CompiledArrays locked(optionFlags, prim, vb);
    const ZRMaterial* m = currentMaterial;
    const float level = m->illumination;
    const bool fog = state->fogEnabled != 0;
    float savedFog[4];
    std::memcpy(savedFog, state->fogColor, sizeof savedFog);
    // Black fog only dims the surface, so the fog colour does not pile up over the passes. It is
    // added once at the end: at a fog factor of 0.75 the surface passes keep 0.75 of their colour
    // and the last one adds 0.25 of the fog's.
    if (fog) {
        const float black[4] = {0, 0, 0, 1};
        glFogfv(GL_FOG_COLOR, black);
    }
    // 1: the tfactor colour through the diffuse texture, unlit.
    SetColour(m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a);
    UnitTexture(0, Tex(m, 0), GL_MODULATE);
    DiffuseCoords(0, prim, vb);
    disable_texgen_s(0);
    disable_texgen_t(0);
    SetLighting(false);
    disable_all(1);
    Draw(mode, prim, true);
    // 2: the diffuse colour blended over it by the texture's alpha.
    BeginOverlayPass(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false);
    SetColour(m->diffuse.r, m->diffuse.g, m->diffuse.b, m->diffuse.a);
    // Lighting is still off, so this emission first shows in the lit pass below.
    if (level > 0)
        SetEmission(m->diffuse.r * level, m->diffuse.g * level, m->diffuse.b * level, 1);
    Draw(mode, prim, true);
    // 3: lit, multiplied by the illumination map.
    SetLighting(true);
    // The picture is already dimmed by the fog, and a fogged multiplying pass would dim it again.
    if (fog)
        glDisable(GL_FOG);
    UnitTexture(0, Tex(m, 3), addEnvMode);
    // Source times destination: the pass multiplies what is on screen. Depth test and write mask
    // still stand from BeginOverlayPass.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    Draw(mode, prim, true);
    // 4: the fog on top.
    if (fog) {
        glEnable(GL_FOG);
        glFogfv(GL_FOG_COLOR, savedFog);
        SetEmission(0, 0, 0, 1);
        SetColour(0, 0, 0, m->diffuse.a);
        glBlendFunc(GL_ONE, GL_ONE);
        Draw(mode, prim, true);
    }
    EndPasses();
    // The multiplying and adding passes changed the function after MarkAlphaBlend ran, so GL is
    // matched to stateWord again.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Light plus illumination map, times the diffuse texture, plus the reflection. With fewer than
// three units the reflection is given up first.
void OpenGLRef::DoEnvIllumMappingWithDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if (numTextureUnits < 3)
        return DoIllumMappingWithDiffuseTexture(mode, prim, vb);
    UnitTexture(0, Tex(currentMaterial, 3), addEnvMode);
    DiffuseCoords(0, prim, vb);
    UnitTexture(1, Tex(currentMaterial, 0), GL_MODULATE);
    DiffuseCoords(1, prim, vb);
    UnitTexture(2, Tex(currentMaterial, 2), addEnvMode);
    SphereCoords(2);
    disable_all(3);
    Draw(mode, prim, true);
}

// With one unit the illumination map is kept and the reflection dropped.
void OpenGLRef::DoEnvIllumMappingWithoutDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if (numTextureUnits == 0)
        return DoIllumMappingWithoutDiffuseTexture(mode, prim, vb);
    UnitTexture(0, Tex(currentMaterial, 3), addEnvMode);
    DiffuseCoords(0, prim, vb);
    UnitTexture(1, Tex(currentMaterial, 2), addEnvMode);
    SphereCoords(1);
    disable_all(2);
    Draw(mode, prim, true);
}

// The host's light keeps its type information in the program: no dynamic-type check here.
#if defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
void OpenGLRef::Dot3LightColour(float out[4])
{
    if (!lights[0]) {
        // Decoded, this is the direction (0, 1, 0), used when no first light exists.
        out[0] = 0.5f, out[1] = 1.0f, out[2] = 0.5f, out[3] = 1.0f;
        return;
    }
    gvector v;
    multmat2r(matrix_stack_top(), lights[0]->position, v);
    // A unit vector, so the colour stays inside the texel range whatever the host's length.
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is left as it is, which avoids dividing by zero; it encodes to 0.5 in each
    // channel, and the DOT3 combiner turns that into 0.
    if (n > 0)
        v = {v.x / n, v.y / n, v.z / n};
    // Maps -1 to 1 onto 0 to 1, the form the DOT3 combiner expects. A transformed position of (3,
    // 0, 4) has length 5 and becomes (0.6, 0, 0.8), stored as (0.8, 0.5, 0.9).
    out[0] = v.x * 0.5f + 0.5f, out[1] = v.y * 0.5f + 0.5f, out[2] = v.z * 0.5f + 0.5f, out[3] = 1.0f;
}

// Computes (bump term + vertex light) * diffuse texture in one draw. Too few units or a missing
// option lead to the two-pass form, which tests the options again and may end in DoBasic.
void OpenGLRef::DoDot3DiffuseTexture3Stage1Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if (numTextureUnits == 0)
        return DoBasic(mode, prim, vb);
    if (numTextureUnits < 3 || (optionFlags & (kOptEnvCombine | kOptDot3)) != (kOptEnvCombine | kOptDot3))
        return DoDot3DiffuseTexture2Stage2Pass(mode, prim, vb);
    const ZRMaterial* m = currentMaterial;
    const ZRGLTexture* bump = Tex(m, 1);
    float light[4];
    Dot3LightColour(light);
    UnitTexture(0, bump, GL_COMBINE_ARB);
    DiffuseCoords(0, prim, vb);
    EnvColour(0, light);
    CombineRGB(0, GL_DOT3_RGB_ARB, GL_TEXTURE, GL_CONSTANT_ARB);
    UnitTexture(1, bump, GL_COMBINE_ARB);
    disable_clientstate(1);
    // Forgetting the pointer makes the next path that uses unit 1 send it again.
    if (state->numUnits > 1)
        state->units[1].coordPointer = nullptr;
    disable_texgen_s(1);
    disable_texgen_t(1);
    // Adds the lit vertex colour to the bump term from stage 0, before unit 2 multiplies the sum
    // by the diffuse texture.
    CombineRGB(1, GL_ADD, GL_PRIMARY_COLOR_ARB, GL_PREVIOUS_ARB);
    CombineAlphaReplace(1, GL_TEXTURE);
    UnitTexture(2, Tex(m, 0), GL_MODULATE);
    DiffuseCoords(2, prim, vb);
    disable_all(3);
    // Light 0 is in the bump term already.
    if (lights[0])
        glDisable(GL_LIGHT0);
    // Light 0 is off for this draw only. Both switches test the same pointer, so the light is not
    // turned on where none is set.
    Draw(mode, prim, true);
    if (lights[0])
        glEnable(GL_LIGHT0);
}

// Spreads the same sum over two additive passes: bump term times texture, then vertex light times
// texture.
void OpenGLRef::DoDot3DiffuseTexture2Stage2Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb)
{
    if (numTextureUnits == 0 || (optionFlags & (kOptEnvCombine | kOptDot3)) != (kOptEnvCombine | kOptDot3))
        return DoBasic(mode, prim, vb);
    CompiledArrays locked(optionFlags, prim, vb);
    const ZRMaterial* m = currentMaterial;
    float light[4];
    Dot3LightColour(light);
    // 1: the bump term times the diffuse texture, unlit.
    UnitTexture(0, Tex(m, 1), GL_COMBINE_ARB);
    DiffuseCoords(0, prim, vb);
    // The combiner takes its light direction from the constant, so neither vertex lighting nor
    // normals are needed in this pass.
    SetLighting(false);
    if (state->clientBits & 2u) {
        glDisableClientState(GL_NORMAL_ARRAY);
        state->clientBits &= ~2u;
    }
    EnvColour(0, light);
    CombineRGB(0, GL_DOT3_RGB_ARB, GL_TEXTURE, GL_CONSTANT_ARB);
    UnitTexture(1, Tex(m, 0), GL_MODULATE);
    DiffuseCoords(1, prim, vb);
    disable_all(2);
    const bool fog = state->fogEnabled != 0;
    float savedFog[4];
    // Read from GL and not from state->fogColor, because RenderPrimitive2 may have set black for
    // an additive material and that is what must come back.
    glGetFloatv(GL_FOG_COLOR, savedFog);
    Draw(mode, prim, true);
    // 2: the other lights added on top.
    const bool normals = prim->normals || (vb && (vb->fvf & 0x10));
    SetLighting(true);
    // Only the enable was dropped for the first pass; the normal pointer is still in place.
    if (normals && !(state->clientBits & 2u)) {
        glEnableClientState(GL_NORMAL_ARRAY);
        state->clientBits |= 2u;
    }
    if (lights[0])
        glDisable(GL_LIGHT0);
    disable_all(1);
    UnitTexture(0, Tex(m, 0), GL_COMBINE_ARB);
    // On unit 0 GL_PREVIOUS_ARB is the primary colour, so this is the texture times the lit
    // colour. The coordinates of unit 0 remain from the first pass.
    CombineRGB(0, GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    BeginOverlayPass(GL_ONE, GL_ONE, true);
    if (fog) {
        // The first pass has already received the fog colour; adding it again would brighten
        // distant surfaces.
        const float black[4] = {0, 0, 0, 1};
        glFogfv(GL_FOG_COLOR, black);
    }
    Draw(mode, prim, true);
    // Counts the second pass as well, on top of the count made in render_triangle_array: 100
    // vertices are reported as 200.
    vertCount += uint32_t(prim->numitems);
    polyCount += uint32_t(prim->data.trianglearray.numindices / 3);
    EndPasses();
    if (lights[0])
        glEnable(GL_LIGHT0);
    if (fog)
        glFogfv(GL_FOG_COLOR, savedFog);
}
