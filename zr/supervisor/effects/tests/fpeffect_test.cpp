// The fragment effects of materials and the full effects, over a program that declares a
// chosen set of parameters and records what is set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zr/math/quaternion.h"

#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/fulleffect.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/tests/effecttestutil.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

// An effect bound to its own program for the lifetime of the object. The program must be assigned
// before BindParameters, which looks the names up in it.
struct BoundFP {
    DeclaringProgram* prog;
    ZRFPEffect effect;
    explicit BoundFP(std::vector<std::string> names) : prog(new DeclaringProgram(std::move(names)))
    {
        effect.program = prog;
        effect.BindParameters(nullptr);
    }
    ~BoundFP()
    {
        // Unbinding still needs the program, so it comes first. The pointer is then cleared before
        // the delete, so the effect, destroyed after this body, no longer refers to a deleted
        // program.
        effect.UnbindParameters(nullptr);
        effect.program = nullptr;
        delete prog;
    }
};

// Changes the system-wide light count for one scope and restores the previous value at its end, so
// the tests do not influence one another.
class MaxLights {
public:
    explicit MaxLights(int n) : m_old(g_maxShaderLights) { g_maxShaderLights = n; }
    ~MaxLights() { g_maxShaderLights = m_old; }

private:
    int m_old;
};

}  // namespace

// The binding derives the instance count from the exact size in the name. A light array must have
// instances × lights entries: 8 × 32 = 256 fits the sixth case and 20 × 8 = 160 the seventh, while
// the last has one instance and 8 lights, so 16 entries are not accepted.
TEST(FPEffect, InstancingAndLightArrays)
{
    struct Case {
        int maxlights;
        std::vector<std::string> names;
        int instances;
        int lightarrays;
    } cases[] = {
        {32, {"SomeColor"}, 1, 0},
        {32, {"SomeColor_array[8]"}, 8, 0},
        {32, {"SomeColor_array[7]"}, 20, 0},  // only even sizes are tried
        {32, {}, 20, 0},
        {32, {"LightsPosition[32]"}, 1, 1},
        {32, {"SomeColor_array[8]", "LightsPosition[256]"}, 8, 1},
        {8, {"LightsPosition[160]"}, 20, 1},  // default instancing × 8 lights
        {8, {"SomeColor", "LightsPosition[16]"}, 1, 0},
    };
    for (const Case& c : cases) {
        // Must come before the effect is bound, because the light count in force at binding
        // decides which array sizes are looked up.
        MaxLights m(c.maxlights);
        BoundFP b(c.names);
        SCOPED_TRACE(c.names.empty() ? "none" : c.names.back());
        EXPECT_EQ(b.effect.numinstances, c.instances);
        EXPECT_EQ(b.effect.lightarrays, c.lightarrays);
        // The entries are counted per instance: with 8 instances and an array of 256 the result is
        // still 32.
        EXPECT_EQ(b.effect.LightEntries(), c.lightarrays ? c.maxlights : 0);
    }
}

TEST(FPEffect, LightArraysKeepTheCountOfTheirBinding)
{
    MatrixRenderer gl;
    // Held by pointer so that the effect outlives the inner scope in which the count is 8.
    BoundFP* b;
    {
        MaxLights m(8);
        b = new BoundFP({"LightsPosition[8]", "LightsColor[8]"});
    }
    MaxLights later(32);  // a later source load changed the system-wide count
    // Without a material or a list of current lights, Apply still has to fill the light arrays.
    b->effect.Apply(&gl, nullptr, 0);
    const auto colors = b->prog->Find("LightsColor[8]");
    ASSERT_EQ(colors.size(), 1u);
    // Eight entries of four floats. Using the new count of 32 would send 128 floats into an array
    // declared with 8 entries.
    ASSERT_EQ(colors[0]->v.size(), 8u * 4);
    for (int j = 0; j < 8; j++)
        EXPECT_EQ(colors[0]->v[j * 4 + 3], 0.0f) << j;  // no light near: every entry off
    delete b;
}

TEST(FPEffect, ValuesOfADrawAndOfAFurtherInstance)
{
    MaxLights m(4);
    MatrixRenderer gl;
    // The light array has 16 entries because 4 instances with 4 lights each are bound; the two
    // other arrays have one entry per instance.
    BoundFP b({"SomeColor_array[4]", "ModelInverseTranspose_matrix_array[4]", "LightsPosition[16]",
               "BaseTexture", "IllumTexture", "GlossTexture", "randomTexture", "SpecularColor",
               "SpecularColorXLight0Color", "Light0Color", "FogColor", "AmbientColor", "EyePositionW",
               "InvScreenSize", "SSAOParams", "Light0VecO"});
    ASSERT_EQ(b.effect.numinstances, 4);
    ZRMaterial mat;
    mat.objectcolor = {0.1f, 0.2f, 0.3f, 0.4f};
    mat.specular = {0.5f, 0.5f, 1.0f, 1.0f};
    mat.specularpower = 64;
    // A nonzero instance sets the array parameters alone; the textures and the single values are
    // left to the draw of instance 0.
    b.effect.Apply(&gl, &mat, 2);
    ASSERT_EQ(b.prog->sets.size(), 3u);  // the colour array, the matrix array, the light positions
    for (auto& s : b.prog->sets)
        EXPECT_EQ(s.element, 2) << s.name;
    // The colour is the first value recorded, so this check also depends on the order in which
    // Apply sends the parameters.
    EXPECT_EQ(b.prog->sets[0].v, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

    // Emptied so that the counts below cover the next Apply only.
    b.prog->sets.clear();
    b.effect.Apply(&gl, &mat, 0);
    // Requires that the parameter was set exactly once. If it was not set, an empty vector comes
    // back, so the comparison fails without reading a nonexistent record.
    auto one = [&](const char* n) {
        const auto s = b.prog->Find(n);
        EXPECT_EQ(s.size(), 1u) << n;
        return s.empty() ? std::vector<float>() : s[0]->v;
    };
    // textures on running units in the table's order
    EXPECT_EQ(one("BaseTexture"), (std::vector<float>{0, 0}));
    // The second value is 0 because the material has no textures. A null texture still uses up its
    // unit, so the numbering goes on to 1, 2 and 3.
    EXPECT_EQ(one("IllumTexture"), (std::vector<float>{1, 0}));
    EXPECT_EQ(one("GlossTexture"), (std::vector<float>{2, 0}));
    EXPECT_EQ(one("randomTexture"), (std::vector<float>{3, 0}));
    // The alpha is the specular power scaled by 128: 64 / 128 = 0.5. It replaces the 1.0 set in
    // the material.
    EXPECT_EQ(one("SpecularColor"), (std::vector<float>{0.5f, 0.5f, 1.0f, 0.5f}));
    EXPECT_EQ(mat.specular.a, 0.5f);  // keeps power / 128
    // The missing light makes the colour product black, but the alpha still carries the scaled
    // power.
    EXPECT_EQ(one("SpecularColorXLight0Color"), (std::vector<float>{0, 0, 0, 0.5f}));  // no light 0
    EXPECT_EQ(one("Light0Color"), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(one("FogColor"), (std::vector<float>{0.4f, 0.5f, 0.6f, 1.0f}));
    EXPECT_EQ(one("AmbientColor"), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(one("EyePositionW"), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(one("InvScreenSize"), (std::vector<float>{1 / 640.0f, 1 / 400.0f}));
    EXPECT_EQ(one("SSAOParams"), (std::vector<float>{1, 0, 1, 1}));
    gvector r;
    // With no light 0 the direction (0, 1, 0) is used. The expected value is that direction taken
    // through the model matrix and then normalised; the y component is compared.
    multmat2r(gl.model, gvector{0, 1, 0}, r);
    const auto o = one("Light0VecO");
    ASSERT_EQ(o.size(), 3u);
    EXPECT_NEAR(o[1], r.y / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), 1e-6);

    // an additive material: no fog colour; depth-only writing: nothing at all
    mat.flags = 0x0002;
    // The earlier records have to go, because the helper expects a single FogColor.
    b.prog->sets.clear();
    b.effect.Apply(&gl, &mat, 0);
    EXPECT_EQ(one("FogColor"), (std::vector<float>{0, 0, 0, 0}));
    gl.writemode = 1;
    b.prog->sets.clear();
    b.effect.Apply(&gl, &mat, 0);
    EXPECT_TRUE(b.prog->sets.empty());
}

// The vertex and the fragment part bind to one shared program, so they have to agree on the
// instance count: 16 matrices, 16 colours and 16 × 8 = 128 light positions.
TEST(FullEffect, BothPartsOnTheLinkedProgram)
{
    MaxLights m(8);
    MatrixRenderer gl;
    ZRVPEffect vp(0x112);
    ZRFPEffect fp;
    ZRFullEffect full(&vp, &fp);
    // The full effect takes over the vertex layout of the vertex effect it is built from.
    EXPECT_EQ(full.vertexpart.fvf, 0x112u);
    DeclaringProgram prog({"Model_matrix_array[16]", "SomeColor_array[16]", "LightsPosition[128]",
                           "diffuseMaterial", "FogColor"});
    // The program is assigned to the full effect only; BindParameters passes it on to both parts.
    full.program = &prog;
    full.BindParameters(&gl);
    EXPECT_EQ(full.vertexpart.program, &prog);
    EXPECT_EQ(full.numinstances, 16);
    EXPECT_EQ(full.lightarrays, 1);
    ZRMaterial mat;
    full.Apply(&gl, &mat, 0);
    // One parameter of the vertex part and one of the fragment part, to show that a single Apply
    // runs both.
    EXPECT_EQ(prog.Find("diffuseMaterial").size(), 1u);
    EXPECT_EQ(prog.Find("FogColor").size(), 1u);
    // Unbinding clears the program of the two parts. The full effect's own pointer is cleared by
    // hand below, because prog is a local that is destroyed before full.
    full.UnbindParameters(&gl);
    EXPECT_EQ(full.vertexpart.program, nullptr);
    EXPECT_EQ(full.fragmentpart.program, nullptr);
    full.program = nullptr;
}

// Each light type fills its entry differently: a spot has a position, a direction and a cone, a
// point light has no cone, and a directional light has a direction only. Entries are four floats
// wide, so light j starts at float 4j.
TEST(FPEffect, LightArraysFilledFromTheObjectsLights)
{
    // Apply is not handed the supervisor; the lights reach it through the list published with
    // SetCurrentLights.
    ZRSupervisor sup(nullptr, nullptr);
    MatrixRenderer gl;
    MaxLights m(8);
    BoundFP b({"LightsPosition[8]", "LightsDirection[8]", "LightsColor[8]", "LightsFalloffParams[8]"});
    ZRLight spot, point, sun;
    spot.type = ZRLIGHT_SPOT;
    spot.position = {1, 2, 3};
    spot.color[0] = 0.5f;
    spot.coneangle = 0.5f;
    spot.attenuation[1] = 0.25f;
    spot.orientation = {0, 0.70710678f, 0, 0.70710678f};  // a quarter turn about y
    point.type = ZRLIGHT_POINT;
    point.position = {4, 5, 6};
    point.attenuation[2] = 0.125f;
    sun.type = ZRLIGHT_DRIVER;
    sun.position = {0, 0, 1};
    // The entries of the arrays follow the order of this list: spot 0, point 1, sun 2.
    std::vector<ZRSupervisor::LightKey> near = {{&spot, 1}, {&point, 2}, {&sun, 3}};
    sup.SetCurrentLights(&near);
    b.effect.Apply(&gl, nullptr, 0);
    // The list is a local, so it is withdrawn as soon as the draw is done.
    sup.SetCurrentLights(nullptr);
    auto one = [&](const char* name) {
        const auto sets = b.prog->Find(name);
        EXPECT_EQ(sets.size(), 1u) << name;
        // The fallback has the full 32 floats, so the fixed indices below stay in range, and -9
        // matches none of the expected values.
        return sets.empty() ? std::vector<float>(32, -9) : sets[0]->v;
    };
    const auto pos = one("LightsPosition[8]"), dir = one("LightsDirection[8]");
    const auto col = one("LightsColor[8]"), fall = one("LightsFalloffParams[8]");
    ASSERT_EQ(col.size(), 32u);
    // Two whole entries: each position is followed by w = 1, which marks a light with a place in
    // the scene.
    EXPECT_EQ(std::vector<float>(pos.begin(), pos.begin() + 8), (std::vector<float>{1, 2, 3, 1, 4, 5, 6, 1}));
    EXPECT_EQ(pos[11], 0.0f);  // a directional light keeps only w = 0
    float rot[9];
    QuaternionToMatrix3x3(rot, spot.orientation);
    // The spot's direction is the last three of the nine matrix floats made from its orientation.
    EXPECT_FLOAT_EQ(dir[0], rot[6]);
    EXPECT_FLOAT_EQ(dir[2], rot[8]);
    EXPECT_EQ(dir[8], 0.0f);
    EXPECT_EQ(dir[10], -1.0f);  // the directional light shines against its position
    // Only the first channel was changed, so the other two show the light's default of 1. The
    // fourth float is the on flag.
    EXPECT_EQ(std::vector<float>(col.begin(), col.begin() + 4), (std::vector<float>{0.5f, 1, 1, 1}));
    // The cone is stored as the cosine of its angle.
    EXPECT_FLOAT_EQ(fall[0], std::cos(0.5f));
    EXPECT_EQ(fall[2], 0.25f);
    // The point light's cone value is -1, the lowest possible cosine, so a comparison against it
    // excludes no direction.
    EXPECT_EQ(fall[4], -1.0f);
    // Float 7 is the last of entry 1 (4 + 3) and holds attenuation[2]; the spot's attenuation[1]
    // sat one place earlier in its entry, at float 2.
    EXPECT_EQ(fall[7], 0.125f);
    for (int j = 0; j < 8; j++)
        EXPECT_EQ(col[size_t(j) * 4 + 3], j < 3 ? 1.0f : 0.0f) << j;  // entries 3-7 off
}

TEST(FPEffect, ShadowMapsAndSettingsFromThePublishedState)
{
    ZRSupervisor sup(nullptr, nullptr);
    MatrixRenderer gl;
    BoundFP b({"ShadowMap0", "ShadowMap1", "ShadowMap2", "ShadowMap3", "ShadowScale[4]", "ShadowOffset[4]",
               "ShadowParams", "ShadowBias", "PoissonKernelSizes", "ShadowCascadeSliceDistances", "BaseTexture"});
    ZRTexture t[4];
    // The addresses of these bytes serve as distinct non-null driver textures; the recording
    // program only tests the pointer for null.
    char driver[4];
    for (int k = 0; k < 4; k++)
        t[k].m_texture = reinterpret_cast<ZRGLTexture*>(&driver[k]);
    ZRTexture* maps[4] = {&t[0], &t[1], nullptr, &t[3]};  // map 2 does not exist
    ZRCascadeSet set;
    for (int k = 0; k < 4; k++) {
        // The cascade number is placed in x for the scales and in y for the offsets, so a mixed-up
        // cascade or component is noticed.
        set.scales[k] = {float(k), 2.0f, 3.0f};
        set.offsets[k] = {4.0f, float(k), 6.0f};
    }
    // The state is global and is about to point at locals, so the previous value is kept and put
    // back before the test ends.
    const ZRShadowState saved = g_shadowState;
    const float splits[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    g_shadowState = {maps, 4, splits, &set};
    ZRMaterial m;
    b.effect.Apply(&gl, &m, 0);
    auto one = [&](const char* name) {
        const auto sets = b.prog->Find(name);
        EXPECT_EQ(sets.size(), 1u) << name;
        return sets.empty() ? std::vector<float>() : sets[0]->v;
    };
    EXPECT_EQ(one("BaseTexture"), (std::vector<float>{0, 0}));  // the running units start at 0
    // The shadow maps have fixed units, 8 plus their number, apart from the running units of the
    // material textures. The absent map 2 still has unit 10 set, to null, and map 3 stays on 11.
    EXPECT_EQ(one("ShadowMap0"), (std::vector<float>{8, 1}));
    EXPECT_EQ(one("ShadowMap1"), (std::vector<float>{9, 1}));
    EXPECT_EQ(one("ShadowMap2"), (std::vector<float>{10, 0}));
    EXPECT_EQ(one("ShadowMap3"), (std::vector<float>{11, 1}));
    const auto scales = one("ShadowScale[4]"), offsets = one("ShadowOffset[4]");
    ASSERT_EQ(scales.size(), 16u);
    // Cascade 1 occupies floats 4 to 7. Scales are padded with 1 and offsets with 0 in the fourth
    // float.
    EXPECT_EQ(std::vector<float>(scales.begin() + 4, scales.begin() + 8), (std::vector<float>{1, 2, 3, 1}));
    ASSERT_EQ(offsets.size(), 16u);
    EXPECT_EQ(std::vector<float>(offsets.begin() + 8, offsets.begin() + 12), (std::vector<float>{4, 2, 6, 0}));
    const ZRShadowSettings& ss = g_zrShadowSettings;
    // The first three values come from the settings; the fourth is 0.5 here, where the second
    // split is above 0.
    EXPECT_EQ(one("ShadowParams"), (std::vector<float>{ss.params[0], ss.params[1], ss.params[2], 0.5f}));
    EXPECT_EQ(one("ShadowBias"), std::vector<float>(ss.bias, ss.bias + 4));
    EXPECT_EQ(one("PoissonKernelSizes"), std::vector<float>(ss.poisson, ss.poisson + 4));
    const float d = sup.GetFarZClip() - sup.GetNearZClip();
    const auto slices = one("ShadowCascadeSliceDistances");
    ASSERT_EQ(slices.size(), 4u);
    // The splits are fractions of the depth range: 0.1 gives a slice distance of a tenth of the
    // range between the near and far plane.
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_EQ(slices[size_t(k)], d * splits[k]);

    // shadows off: null maps, no attenuation floor, the whole depth range per slice
    BoundFP off({"ShadowMap0", "ShadowParams", "ShadowCascadeSliceDistances"});
    // The first split is large on purpose: the second one, 0, decides that there are no cascades,
    // so the 100 must not reach the slice distances.
    const float nosecond[4] = {100, 0, 0, 0};
    // The map count stays at 4 while the map list is null, so the count alone must not lead to a
    // read of the list.
    g_shadowState = {nullptr, 4, nosecond, &set};
    off.effect.Apply(&gl, &m, 0);
    // Restored before the checks, since at(0) throws if a parameter was not set and would skip
    // anything after it.
    g_shadowState = saved;
    EXPECT_EQ(off.prog->Find("ShadowMap0").at(0)->v, (std::vector<float>{8, 0}));
    const auto params = off.prog->Find("ShadowParams").at(0)->v;
    EXPECT_EQ(params[1], 1.0f);
    EXPECT_EQ(params[3], 1.0f);  // the second split is not above 0
    EXPECT_EQ(off.prog->Find("ShadowCascadeSliceDistances").at(0)->v, (std::vector<float>{d, d, d, d}));
}

// The texture is bound in render pass 0 only. In the other cases the parameter is set to null, and
// its unit stays reserved.
TEST(FPEffect, AmbientOcclusionTextureOnlyInTheMainPass)
{
    MatrixRenderer gl;
    BoundFP b({"BaseTexture", "ssaoTexture", "SpecularTexture1D"});
    ZRTexture ao;
    char driver;
    ao.m_texture = reinterpret_cast<ZRGLTexture*>(&driver);
    const ZRShadowState saved = g_shadowState;
    ZRMaterial m;
    struct Case {
        const char* what;
        ZRTexture* texture;
        int pass;
        float bound;
    } cases[] = {
        {"main pass", &ao, 0, 1},
        {"glow pass", &ao, 1, 0},
        {"shadow pass", &ao, 4, 0},
        {"no texture", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this member changes; the rest of the published state stays as it was found.
        g_shadowState.ssao = c.texture;
        gl.renderpass = c.pass;
        b.prog->sets.clear();
        b.effect.Apply(&gl, &m, 0);
        const auto sets = b.prog->Find("ssaoTexture");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0]->v, (std::vector<float>{1, c.bound}));  // the unit after the base texture
        const auto next = b.prog->Find("SpecularTexture1D");
        ASSERT_EQ(next.size(), 1u);
        // The next texture is on unit 2 in each case, so the unit numbers do not depend on the
        // pass or on whether the occlusion texture exists.
        EXPECT_EQ(next[0]->v[0], 2.0f);
    }
    g_shadowState = saved;
}
