// The fragment effects of materials and the full effects that join a vertex and a fragment
// part on one linked program.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zr/math/matrix.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/fulleffect.h"
#include "zr/supervisor/effects/lookuptextures.h"
#include "zr/supervisor/effects/shadowstate.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

// The position of a name is its Param value, 0 for BASETEXTURE to 20 for
// SPECULARCOLORXLIGHT0COLOR. BindParameters walks both together, so a change of order here needs
// the same change in the enum.
const char* const kPlainNames[] = {
    "BaseTexture", "EnvTexture", "Dot3Texture", "IllumTexture", "DetailNormalTexture",
    "DetailColorTexture", "GlossTexture", "DetailGlossTexture", "ShadowMap0", "ShadowMap1",
    "ShadowMap2", "ShadowMap3", "ShadowCascadeSliceDistances", "ShadowParams", "ShadowBias",
    "PoissonKernelSizes", "Normalizer", "SomeColor", "AmbientColor", "SpecularColor",
    "SpecularColorXLight0Color"};

// A vector shorter than about 0.001 becomes zero instead of being divided by almost nothing. For
// (0, 3, 4) the squared length is 25 and the factor 0.2, which gives (0, 0.6, 0.8).
void Normalised(gvector& v)
{
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 < 1e-6f) {
        v = gvector{0, 0, 0};
        return;
    }
    const float s = 1.0f / std::sqrt(l2);
    v = gvector{v.x * s, v.y * s, v.z * s};
}

ZRGLTexture* Handle(ZRTexture* t) { return t ? t->GetHandle() : nullptr; }

}  // namespace

ZRFPEffect::~ZRFPEffect()
{
    ReleaseNoise();
    FreeLightArrays();
}

// Clearing the pointer makes a repeated call harmless, as when the destructor runs after
// UnbindParameters. Without a supervisor the texture is only forgotten.
void ZRFPEffect::ReleaseNoise()
{
    if (m_noisetexture && g_supervisor)
        g_supervisor->ReleaseTexture(m_noisetexture);
    m_noisetexture = nullptr;
}

// The zero entry count also makes Apply skip its light block, so the null arrays are not touched.
void ZRFPEffect::FreeLightArrays()
{
    delete[] m_lightpositions;
    delete[] m_lightdirections;
    delete[] m_lightcolors;
    delete[] m_lightfalloff;
    m_lightpositions = m_lightdirections = m_lightcolors = m_lightfalloff = nullptr;
    m_lightentries = 0;
}

// Looks up every parameter the program may have and records the hits in parammask, which Apply
// consults before setting anything. It also works out how many instances one draw can hold and
// allocates the light arrays, whose size comes from g_maxShaderLights as the last source load left
// it.
void ZRFPEffect::BindParameters(ZRGL*)
{
    numinstances = 1;
    parammask = 0;
    if (!program)
        return;
    // A miss does not clear a bit, so an array found under one size stays marked when other sizes
    // are tried later. The mask is emptied once, at the start of binding.
    auto look = [&](Param p, const char* name) {
        if (program->GetBindByName(name, &handles[p]))
            parammask |= uint64_t(1) << p;
        return Has(p);
    };
    for (int i = 0; i <= SPECULARCOLORXLIGHT0COLOR; i++)
        look(Param(i), kPlainNames[i]);
    look(SPECULARTEXTURE, "SpecularTexture");
    look(SPECULARTEXTURE1D, "SpecularTexture1D");
    look(LIGHT0COLOR, "Light0Color");
    look(LIGHT0VECO, "Light0VecO");
    look(LIGHT0VECV, "Light0VecV");
    look(LIGHT1COLOR, "Light1Color");
    look(LIGHT1VECO, "Light1VecO");
    look(LIGHT1VECV, "Light1VecV");
    look(FOGCOLOR, "FogColor");
    look(ENVTEXSIZE, "envtexsize");
    look(EYEPOSITIONW, "EyePositionW");
    look(MODELINVTRANS, "ModelInverseTranspose_matrix");

    char name[64];
    // A program with a single colour or matrix takes one object per draw. Otherwise the even array
    // sizes from 2 to 32 are tried, and the first SomeColor_array that exists gives the instance
    // count: a declared size of 16 is found on the eighth try.
    if (Has(SOMECOLOR) || Has(MODELINVTRANS)) {
        look(MODELINVTRANS_ARRAY, "ModelInverseTranspose_matrix_array[32]");
        look(SOMECOLOR_ARRAY, "SomeColor_array[32]");
        numinstances = 1;
    } else {
        // Stays at 20 when none of the sizes matches.
        numinstances = 20;
        for (int n = 2; n <= 32; n += 2) {
            std::snprintf(name, sizeof name, "ModelInverseTranspose_matrix_array[%d]", n);
            look(MODELINVTRANS_ARRAY, name);
            std::snprintf(name, sizeof name, "SomeColor_array[%d]", n);
            if (look(SOMECOLOR_ARRAY, name)) {
                numinstances = n;
                break;
            }
        }
    }

    // The noise texture is fetched only for a program that samples it, and only if none is held
    // yet.
    if (look(RANDOMTEXTURE, "randomTexture") && !m_noisetexture && g_supervisor)
        m_noisetexture = g_supervisor->GetTexture("images/ssao_random.png", 0x90);
    look(SSAOTEXTURE, "ssaoTexture");
    look(SSAOPARAMS, "SSAOParams");
    look(INVSCREENSIZE, "InvScreenSize");

    FreeLightArrays();
    const int maxlights = g_maxShaderLights > 0 ? g_maxShaderLights : 1;
    int n = maxlights;
    // The first try is for the lights of one object, the second for those of all instances. With 8
    // lights and 16 instances it asks for "LightsPosition[8]" and then "LightsPosition[128]"; the
    // second hit gives 128 / 8 = 16 instances, the first would give 1.
    for (int attempt = 0; attempt < 2; attempt++) {
        std::snprintf(name, sizeof name, "LightsPosition[%d]", n);
        look(LIGHTSPOSITION, name);
        std::snprintf(name, sizeof name, "LightsDirection[%d]", n);
        look(LIGHTSDIRECTION, name);
        std::snprintf(name, sizeof name, "LightsColor[%d]", n);
        look(LIGHTSCOLOR, name);
        std::snprintf(name, sizeof name, "LightsFalloffParams[%d]", n);
        look(LIGHTSFALLOFF, name);
        if (Has(LIGHTSPOSITION)) {
            // Room for one object's lights is enough even when the program's array spans all
            // instances, because each Apply call sends only its own object's part. The arrays
            // start out zeroed.
            m_lightentries = maxlights;
            m_lightpositions = new float[size_t(maxlights) * 4]();
            m_lightdirections = new float[size_t(maxlights) * 4]();
            m_lightcolors = new float[size_t(maxlights) * 4]();
            m_lightfalloff = new float[size_t(maxlights) * 4]();
            lightarrays = 1;
            numinstances = n / maxlights;
            break;
        }
        lightarrays = 0;
        n = numinstances * maxlights;
    }
    look(SHADOWSCALE, "ShadowScale[4]");
    look(SHADOWOFFSET, "ShadowOffset[4]");
}

// Must run while program is still the one the handles came from, since they are given back through
// it. Without a program the textures and arrays are still released.
void ZRFPEffect::UnbindParameters(ZRGL*)
{
    if (program)
        for (auto& h : handles)
            program->FreeBindIter(&h);
    ReleaseNoise();
    FreeLightArrays();
    parammask = 0;
}

// The mask is tested first, so a handle that was never found does not reach the program. The
// caller has to make sure that program is not null.
bool ZRFPEffect::Valid(ZRGL* gl, Param p)
{
    return Has(p) && program->IsBindValid(&handles[p], gl);
}

// Called once per instance. The array parameters are written at the instance's own element; all
// that the whole draw shares, textures included, is set only by the call for instance 0.
void ZRFPEffect::Apply(ZRGL* gl, ZRMaterial* material, unsigned instance)
{
    if (!program || !gl || gl->IsEnabled(ZRGL_WRITEMODE) == 1)
        return;
    const int element = int(instance);
    zrmatrix model, inv, invtrans;
    gl->GetModelMatrix(model);
    // Normals need the inverse transpose to stay perpendicular to the surface under uneven
    // scaling: a model stretched by 2 along x has its normals scaled by 0.5 there.
    identitymat(inv);
    InvertMatrix(inv, model);
    TransposeMatrix(invtrans, inv);

    if (material && Valid(gl, SOMECOLOR_ARRAY))
        program->SetVector4(&handles[SOMECOLOR_ARRAY], &material->objectcolor.r, gl, element);
    if (Valid(gl, MODELINVTRANS_ARRAY))
        program->SetMatrix(&handles[MODELINVTRANS_ARRAY], &invtrans[0][0], gl, element);
    if (lightarrays && m_lightentries > 0) {
        // The lights the scene pass collected for the object; the entries past them are
        // switched off by their colour's w (their other values stay).
        std::vector<ZRLight*> lights(size_t(m_lightentries), nullptr);
        // Without a supervisor the count is 0 and the loop below switches every entry off.
        const int count = g_supervisor ? g_supervisor->GetCurrentLights(lights.data(), m_lightentries) : 0;
        for (int j = 0; j < count; j++) {
            const ZRLight* l = lights[size_t(j)];
            float* pos = m_lightpositions + j * 4;
            float* dir = m_lightdirections + j * 4;
            float* col = m_lightcolors + j * 4;
            float* fall = m_lightfalloff + j * 4;
            col[0] = l->color[0], col[1] = l->color[1], col[2] = l->color[2], col[3] = 1.0f;
            if (l->type == ZRLIGHT_SPOT || l->type == ZRLIGHT_POINT) {
                pos[0] = l->position.x, pos[1] = l->position.y, pos[2] = l->position.z, pos[3] = 1.0f;
                // A spot light sends the cosine of its cone angle. A point light sends -1, the
                // cosine of a half turn, as if its cone were open in all directions.
                fall[0] = l->type == ZRLIGHT_SPOT ? std::cos(l->coneangle) : -1.0f;
                fall[1] = l->attenuation[0], fall[2] = l->attenuation[1], fall[3] = l->attenuation[2];
                if (l->type == ZRLIGHT_SPOT) {
                    float m[9];
                    QuaternionToMatrix3x3(m, l->orientation);
                    // The spot's direction is the third row of its rotation matrix.
                    dir[0] = m[6], dir[1] = m[7], dir[2] = m[8];
                }
            } else {
                // Any other type is treated as directional, marked by w = 0. Its position holds
                // the vector towards the light, so the direction is the negated one: (0, 1, 0)
                // shines along (0, -1, 0).
                pos[3] = 0.0f;
                dir[0] = -l->position.x, dir[1] = -l->position.y, dir[2] = -l->position.z;
            }
        }
        for (int j = count; j < m_lightentries; j++)
            m_lightcolors[j * 4 + 3] = 0.0f;
        // Four floats of four bytes for each light, so 32 lights make 512 bytes.
        const unsigned bytes = unsigned(m_lightentries) * 16;
        const Param params[4] = {LIGHTSPOSITION, LIGHTSDIRECTION, LIGHTSCOLOR, LIGHTSFALLOFF};
        float* arrays[4] = {m_lightpositions, m_lightdirections, m_lightcolors, m_lightfalloff};
        for (int k = 0; k < 4; k++)
            if (Valid(gl, params[k]))
                program->SetData(&handles[params[k]], arrays[k], bytes, gl, element);
    }
    if (instance != 0)
        return;

    // Every driver texture of the draw is loaded or made first: making one binds it on the
    // renderer's active unit, which would undo a unit this draw had already set.
    ZRGLTexture* tex[kHandles] = {};
    // Translates the parameter order into the material's slot order. The two differ at the second
    // and third place: EnvTexture reads slot 2 and Dot3Texture slot 1.
    static const int kSlots[8] = {0, 2, 1, 3, 4, 5, 6, 7};  // texturemap, envmap, bumpmap, illummap, 5-8
    for (int k = 0; k < 8; k++)
        if (material && Valid(gl, Param(BASETEXTURE + k)))
            tex[BASETEXTURE + k] = Handle(material->textures[kSlots[k]]);
    if (Valid(gl, RANDOMTEXTURE))
        tex[RANDOMTEXTURE] = Handle(m_noisetexture);
    // The ambient-occlusion texture serves the main pass only.
    if (Valid(gl, SSAOTEXTURE) && g_shadowState.ssao && gl->IsEnabled(ZRGL_RENDERPASS) == 0)
        tex[SSAOTEXTURE] = Handle(g_shadowState.ssao);
    // The fraction is cut off, so powers of 12.2 and 12.9 ask for the same lookup texture. Without
    // a material the exponent is 0.
    const int exponent = material ? int(material->specularpower) : 0;
    if (Has(SPECULARTEXTURE1D))
        tex[SPECULARTEXTURE1D] = Handle(GetSpecularLookup1D(exponent, gl));
    if (Has(SPECULARTEXTURE))
        tex[SPECULARTEXTURE] = Handle(GetSpecularLookup2D(exponent, gl));
    if (Has(NORMALIZER))
        tex[NORMALIZER] = Handle(GetNormalizationCubeMap(256, 256));
    // The shadow worker draws its casters while the game thread may switch the maps off: the
    // list is read once.
    ZRTexture* const* shadowMaps = g_shadowState.maps;
    const bool shadows = shadowMaps != nullptr;
    // There are only four shadow map parameters; a larger count would run on into the parameters
    // after them.
    const int maps = std::min(g_shadowState.count, 4);
    for (int k = 0; shadowMaps && k < maps; k++)
        if (shadowMaps[k] && Valid(gl, Param(SHADOWMAP0 + k)))
            tex[SHADOWMAP0 + k] = Handle(shadowMaps[k]);

    // Units are handed out in call order and only to parameters the program has. With BaseTexture
    // and Dot3Texture but no EnvTexture, the two get units 0 and 1. A parameter whose texture is
    // null still uses up a unit, so the order of the calls below decides the layout.
    int unit = 0;
    auto texture = [&](Param p) {
        if (Valid(gl, p))
            program->SetTexture(&handles[p], tex[p], unit++, gl);
    };
    for (int k = 0; k < 8; k++)
        texture(Param(BASETEXTURE + k));
    // The shadow maps on units 8 to 11 and the shadow pass's settings.
    for (int k = 0; k < maps; k++)
        if (Valid(gl, Param(SHADOWMAP0 + k)))
            program->SetTexture(&handles[SHADOWMAP0 + k], tex[SHADOWMAP0 + k], 8 + k, gl);
    const ZRShadowSettings& ss = g_zrShadowSettings;
    // The splits of the current shadow state win over those in the settings.
    const float* splits = g_shadowState.splits ? g_shadowState.splits : ss.splits;
    if (Valid(gl, SHADOWSCALE) && g_shadowState.set) {
        float scales[16], offsets[16];
        for (int k = 0; k < 4; k++) {
            const gvector& a = g_shadowState.set->scales[k];
            const gvector& b = g_shadowState.set->offsets[k];
            // Each cascade's three values are widened to the four floats of an array element, with
            // a fourth value of 1 for scales and 0 for offsets.
            scales[k * 4] = a.x, scales[k * 4 + 1] = a.y, scales[k * 4 + 2] = a.z, scales[k * 4 + 3] = 1.0f;
            offsets[k * 4] = b.x, offsets[k * 4 + 1] = b.y, offsets[k * 4 + 2] = b.z, offsets[k * 4 + 3] = 0.0f;
        }
        program->SetData(&handles[SHADOWSCALE], scales, sizeof scales, gl, 0);
        if (Valid(gl, SHADOWOFFSET))
            program->SetData(&handles[SHADOWOFFSET], offsets, sizeof offsets, gl, 0);
    }
    if (Valid(gl, SHADOWPARAMS)) {
        // Without shadow maps the second value is forced to 1 whatever the settings say.
        const float v[4] = {ss.params[0], shadows ? ss.params[1] : 1.0f, ss.params[2], splits[1] > 0 ? 0.5f : 1.0f};
        program->SetVector4(&handles[SHADOWPARAMS], v, gl, 0);
    }
    if (Valid(gl, SHADOWBIAS))
        program->SetVector4(&handles[SHADOWBIAS], ss.bias, gl, 0);
    if (Valid(gl, POISSONKERNELSIZES))
        program->SetVector4(&handles[POISSONKERNELSIZES], ss.poisson, gl, 0);
    if (Valid(gl, SHADOWCASCADESLICEDISTANCES) && g_supervisor) {
        // The splits are fractions of the clip range. With near 1 and far 1001 the range is 1000,
        // and a split of 0.1 is sent as 100. Without shadow maps all four distances are the whole
        // range.
        const float d = g_supervisor->GetFarZClip() - g_supervisor->GetNearZClip();
        float v[4] = {d, d, d, d};
        if (shadows)
            for (int k = 0; k < 4; k++)
                v[k] *= splits[k];
        program->SetVector4(&handles[SHADOWCASCADESLICEDISTANCES], v, gl, 0);
    }
    texture(RANDOMTEXTURE);
    texture(SSAOTEXTURE);
    if (Valid(gl, INVSCREENSIZE)) {
        float w = 0, h = 0;
        gl->GetRenderTargetSize(w, h);
        // A target width or height of 0 sends 0 instead of dividing by it; a width of 800 sends
        // 0.00125.
        const float v[2] = {w != 0 ? 1.0f / w : 0.0f, h != 0 ? 1.0f / h : 0.0f};
        program->SetVector2(&handles[INVSCREENSIZE], v, gl, 0);
    }
    if (Valid(gl, SSAOPARAMS)) {
        const float v[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        program->SetVector4(&handles[SSAOPARAMS], v, gl, 0);
    }
    texture(SPECULARTEXTURE1D);
    texture(SPECULARTEXTURE);
    texture(NORMALIZER);
    if (material && Valid(gl, ENVTEXSIZE) && material->textures[2]) {
        const float v[2] = {float(material->textures[2]->m_width), float(material->textures[2]->m_height)};
        program->SetVector2(&handles[ENVTEXSIZE], v, gl, 0);
    }

    zrmatrix view2;
    // The view matrix is fetched when a light first needs it and then serves both lights.
    bool haveview = false;
    for (int l = 0; l < 2; l++) {
        const Param c = l ? LIGHT1COLOR : LIGHT0COLOR, o = l ? LIGHT1VECO : LIGHT0VECO;
        const Param v = l ? LIGHT1VECV : LIGHT0VECV;
        // Only the first light has a colour combined with the material's specular colour.
        const bool spec = l == 0 && Has(SPECULARCOLORXLIGHT0COLOR);
        if (!Has(c) && !Has(o) && !Has(v) && !spec)
            continue;
        ZRLight* light = gl->GetLight(l);
        // A missing light counts as black and placed at (0, 1, 0), so the parameters are still
        // overwritten and keep nothing from an earlier draw.
        const gvector pos = light ? light->position : gvector{0, 1, 0};
        const float zero[3] = {0, 0, 0};
        const float* color = light ? light->color : zero;
        if (Valid(gl, c))
            program->SetVector3(&handles[c], color, gl, 0);
        if (spec && material && Valid(gl, SPECULARCOLORXLIGHT0COLOR)) {
            // The fourth component carries the specular power divided by 128, so a power of 64 is
            // sent as 0.5.
            const float x[4] = {color[0] * material->specular.r, color[1] * material->specular.g,
                                color[2] * material->specular.b, material->specularpower / 128.0f};
            program->SetVector4(&handles[SPECULARCOLORXLIGHT0COLOR], x, gl, 0);
        }
        if (Valid(gl, o)) {
            gvector r;
            multmat2r(model, pos, r);
            Normalised(r);
            program->SetVector3(&handles[o], &r.x, gl, 0);
        }
        // Unlike the vector above, this one is sent without being normalised.
        if (Valid(gl, v)) {
            if (!haveview) {
                gl->GetViewMatrix(ZRGL_RenderEyeTypes(2), view2);
                haveview = true;
            }
            gvector r;
            multmat2(view2, pos, r);
            program->SetVector3(&handles[v], &r.x, gl, 0);
        }
    }
    if (material && Valid(gl, SOMECOLOR))
        program->SetVector3(&handles[SOMECOLOR], &material->objectcolor.r, gl, 0);
    if (Valid(gl, AMBIENTCOLOR)) {
        float a[3];
        gl->GetAmbientLight(a[0], a[1], a[2]);
        program->SetVector3(&handles[AMBIENTCOLOR], a, gl, 0);
    }
    if (material && Valid(gl, SPECULARCOLOR)) {
        // The scaled power is written into the material itself so that colour and power can go out
        // as one vector; any alpha stored there before is lost.
        material->specular.a = material->specularpower / 128.0f;
        program->SetVector4(&handles[SPECULARCOLOR], &material->specular.r, gl, 0);
    }
    if (Valid(gl, FOGCOLOR)) {
        // A material with flag 0x0002 gets a fog colour of all zeros. A draw without a material
        // uses the renderer's fog colour.
        gcolor c{0, 0, 0, 0};
        if (!material || !(material->flags & 0x0002))
            gl->GetFogColor(c);
        program->SetVector4(&handles[FOGCOLOR], &c.r, gl, 0);
    }
    if (Valid(gl, EYEPOSITIONW)) {
        gvector eye{0, 0, 0}, dir{0, 0, 1}, up{0, 1, 0};
        gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &eye, &dir, &up);
        program->SetVector3(&handles[EYEPOSITIONW], &eye.x, gl, 0);
    }
    if (Valid(gl, MODELINVTRANS))
        program->SetMatrix(&handles[MODELINVTRANS], &invtrans[0][0], gl, 0);
}

// ---- Full effects ---------------------------------------------------------------------------

ZRFullEffect::~ZRFullEffect()
{
    // The parts only borrow the linked program.
    vertexpart.program = nullptr;
    fragmentpart.program = nullptr;
}

void ZRFullEffect::Apply(ZRGL* gl, ZRMaterial* material, unsigned instance)
{
    vertexpart.Apply(gl, material, instance);
    fragmentpart.Apply(gl, material, instance);
}

// Both parts look their parameters up in the one linked program, so they have to be given it
// before they bind.
void ZRFullEffect::BindParameters(ZRGL* gl)
{
    vertexpart.program = program;
    fragmentpart.program = program;
    vertexpart.BindParameters(gl);
    fragmentpart.BindParameters(gl);
    lightarrays = (vertexpart.lightarrays || fragmentpart.lightarrays) ? 1 : 0;
    // The vertex part alone sets the instance count, even if the fragment part arrived at another,
    // while light arrays in either part are enough to set lightarrays.
    numinstances = vertexpart.numinstances;
}

// The parts give their handles back through the program, so their pointers are cleared only
// afterwards. The full effect's own program pointer is left as it is.
void ZRFullEffect::UnbindParameters(ZRGL* gl)
{
    vertexpart.UnbindParameters(gl);
    fragmentpart.UnbindParameters(gl);
    vertexpart.program = nullptr;
    fragmentpart.program = nullptr;
}
