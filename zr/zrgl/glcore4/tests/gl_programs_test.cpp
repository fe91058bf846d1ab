// GLSL programs: compiling the variants of a shader file, linking, parameters by name with
// their values read back from GL, uniform blocks, samplers with separate alpha, and the
// fogged variant.
#include "gl_fixture.h"

#include <GL/glew.h>

#include <cstring>
#include <string>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// A vertex section after a comment, without fog macros, and a fragment section that
// declares the fog colour: one vertex shader, two fragment variants.
const char* kShader = R"(// test shader
//!!GLSLvs1.5
in vec3 input_position;
uniform mat4 mvp;
layout(std140) uniform Params { vec3 axis; float weights[3]; };
varying_fog_spec
void main() {
  gl_Position = mvp * vec4(input_position, 1.0) + vec4(axis * weights[0] * weights[1] * weights[2], 0.0);
  varying_specularcolor.rgb = vec3(1.0);
}
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform vec4 tint;
uniform sampler2D diffuse;
uniform sampler2D diffuse_alpha;
uniform float textureFlip;
uniform float halfScreenCompensator;
uniform_fogcolor
varying_fog_spec
out vec4 fragColor;
void main() {
  vec4 c = texture(diffuse, vec2(0.5)) * tint;
  c.a *= texture(diffuse_alpha, vec2(0.5)).r;
  fragColor = vec4(AddFog_spec(c.rgb) * varying_specularcolor.rgb, c.a) * (textureFlip + halfScreenCompensator);
}
//end !!GLSLfs1.5
)";

// Both stages with fog: two vertex and two fragment variants, two linked programs.
const char* kFogShader = R"(//!!GLSLvs1.5
in vec3 input_position;
uniform mat4 mvp;
uniform_foginfo
varying_fog_spec
varying_fog_nospec
void main() {
  vec4 positionV = mvp * vec4(input_position, 1.0);
  gl_Position = positionV;
  varying_specularcolor.rgb = vec3(1.0);
  calcfog_nospec
}
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform vec4 tint;
uniform_fogcolor
varying_fog_spec
varying_fog_nospec
out vec4 fragColor;
void main() { fragColor = vec4(AddFog_nospec(tint.rgb) * varying_specularcolor.rgb, tint.a); }
//end !!GLSLfs1.5
)";

// The vector starts at -1 because GL writes nothing when the location is invalid, so a missing
// uniform reads back as -1 rather than as a plausible zero. GL writes as many floats as the
// uniform has components, whatever n says, so n must cover them: 4 for a vec4, 16 for a mat4.
std::vector<float> UniformFloats(unsigned program, const char* name, int n)
{
    std::vector<float> v(size_t(n), -1.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
    return v;
}

// For a sampler uniform the value read is the number of its texture unit.
GLint UniformInt(unsigned program, const char* name)
{
    GLint v = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
}

class GL4Programs : public GL4Test {
protected:
    // Compiles both stages from one source and links them. A failed compile is only recorded here
    // and the link is still tried, so callers must assert the returned pointer before using it.
    OGLEffect* Full(const char* source)
    {
        ZRGLEffect* vs = drv->CreateVertexProgram(source, 0, 0);
        ZRGLEffect* ps = drv->CreatePixelProgram(source, 0);
        EXPECT_TRUE(vs && ps);
        m_vs = static_cast<OGLEffect*>(vs);
        m_ps = static_cast<OGLEffect*>(ps);
        return static_cast<OGLEffect*>(drv->CreateFullProgram(vs, ps));
    }
    // The stage effects of the last Full() call, kept so that tests can compare their shader names
    // with the linked program's. The driver holds them in m_effectlist, and the fixture doesn't
    // destroy them itself.
    OGLEffect* m_vs = nullptr;
    OGLEffect* m_ps = nullptr;
};

}  // namespace

TEST_F(GL4Programs, OneSharedVertexShaderWithoutFogMacros)
{
    ASSERT_TRUE(Open());
    EXPECT_STREQ(drv->GetShaderFileExt(), ".glcore4");
    OGLEffect* full = Full(kShader);
    ASSERT_TRUE(full);
    EXPECT_EQ(m_vs->m_kind, unsigned(GL_VERTEX_SHADER));
    // Slot 0 of m_names is the plain variant and slot 1 the fogged one; equal names mean that a
    // single shader object serves both.
    EXPECT_EQ(m_vs->m_names[0], m_vs->m_names[1]);
    EXPECT_NE(m_ps->m_names[0], m_ps->m_names[1]);
    EXPECT_EQ(full->m_kind, unsigned(GL_CURRENT_PROGRAM));
    // The fragment variants differ, yet sharing the vertex shader is enough for both slots to hold
    // the same program.
    EXPECT_EQ(full->m_names[0], full->m_names[1]);  // linked once
    // Room for four names, so that a third attached shader would show in the count instead of
    // being cut off.
    GLuint attached[4] = {0, 0, 0, 0};
    GLsizei count = 0;
    glGetAttachedShaders(full->m_names[0], 4, &count, attached);
    ASSERT_EQ(count, 2);
    // GL promises no order for the attached shaders, so either place will do.
    EXPECT_TRUE(attached[0] == m_vs->m_names[0] || attached[1] == m_vs->m_names[0]);
    EXPECT_EQ(glGetAttribLocation(full->m_names[0], "input_position"), 0);
    GLint v = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    EXPECT_EQ(v, 0);  // nothing in use after linking
    // One entry each for the vertex effect, the pixel effect and the linked program.
    EXPECT_EQ(drv->m_effectlist.size(), 3u);
    // Vertex and pixel programs have no parameters and refuse values.
    ZRGLBindIter it;
    EXPECT_EQ(m_vs->GetBindByName("mvp", &it), 0);
    const float f[4] = {1, 2, 3, 4};
    EXPECT_EQ(m_vs->SetVector4(&it, f, drv, 0), 0);
}

TEST_F(GL4Programs, SourcesThatMakeNoProgram)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(drv->CreateVertexProgram(nullptr, 0, 0), nullptr);
    EXPECT_EQ(drv->CreateVertexProgram("no sections here", 0, 0), nullptr);
    EXPECT_EQ(drv->CreateVertexProgram("//!!GLSLvs1.5\nvoid main() {}\n", 0, 0), nullptr);  // no end marker
    // The markers are complete here, so this source gets past the section search and fails in the
    // GLSL compiler.
    EXPECT_EQ(drv->CreatePixelProgram("//!!GLSLfs1.5\nthis is not GLSL\n//end !!GLSLfs1.5", 0), nullptr);
    // A section longer than GL's 16-bit length is refused whole.
    std::string huge = "//!!GLSLvs1.5\nvoid main() { gl_Position = vec4(0.0); }\n";
    // Blanks keep the section valid GLSL, so its length, above 65535, is the one reason left to
    // refuse it.
    huge += std::string(70000, ' ');
    huge += "\n//end !!GLSLvs1.5";
    EXPECT_EQ(drv->CreateVertexProgram(huge.c_str(), 0, 0), nullptr);
    // None of the failures above may leave an entry behind.
    EXPECT_TRUE(drv->m_effectlist.empty());
    EXPECT_EQ(drv->CreateFullProgram(nullptr, nullptr), nullptr);
    // The same source compiles in the other tests; with this setting on, both stages are refused.
    drv->m_set.usenonshader = 1;
    EXPECT_EQ(drv->CreateVertexProgram(kShader, 0, 0), nullptr);
    EXPECT_EQ(drv->CreatePixelProgram(kShader, 0), nullptr);
}

TEST_F(GL4Programs, ValuesReachGLOnceAndMatricesTransposed)
{
    ASSERT_TRUE(Open());
    OGLEffect* full = Full(kShader);
    ASSERT_TRUE(full);
    const unsigned p = full->m_names[0];
    ZRGLBindIter tint, mvp, missing;
    ASSERT_EQ(full->GetBindByName("tint", &tint), 1);
    ASSERT_EQ(full->GetBindByName("mvp", &mvp), 1);
    EXPECT_EQ(full->GetBindByName("nothing", &missing), 0);
    // A failed lookup stores -1 in the iterator, which is how IsBindValid can tell it from a found
    // one.
    EXPECT_EQ(int32_t(missing.data[0]), -1);
    EXPECT_EQ(full->IsBindValid(&missing, drv), 0);
    EXPECT_EQ(full->IsBindValid(&tint, drv), 1);

    const float a[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // No UseFullProgram call comes first: setting a value makes the program current by itself, as
    // the query below confirms.
    EXPECT_EQ(full->SetVector4(&tint, a, drv, 0), 1);
    EXPECT_EQ(UniformFloats(p, "tint", 4), std::vector<float>(a, a + 4));
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), p);
    // An equal value sends nothing: a value GL got behind the driver's back stays.
    const float other[4] = {9, 9, 9, 9};
    // glUniform4fv writes to the current program, so this relies on the SetVector4 call above
    // having left p in use.
    glUniform4fv(glGetUniformLocation(p, "tint"), 1, other);
    // The result is still 1: a skipped upload counts as success.
    EXPECT_EQ(full->SetVector4(&tint, a, drv, 0), 1);
    EXPECT_EQ(UniformFloats(p, "tint", 4), std::vector<float>(other, other + 4));
    const float b[4] = {1, 0, 0, 1};
    full->SetVector4(&tint, b, drv, 0);
    EXPECT_EQ(UniformFloats(p, "tint", 4), std::vector<float>(b, b + 4));
    EXPECT_EQ(full->SetVector4(&tint, nullptr, drv, 0), 0);

    // Row-major matrices arrive as GL's column-major matrix of the same values.
    float m[16];
    // Sixteen distinct values, so that any misplaced element shows. Row 0, column 1 is m[1] = 2
    // and must come back at got[4].
    for (int i = 0; i < 16; i++)
        m[i] = float(i + 1);
    full->SetMatrix(&mvp, m, drv, 0);
    const std::vector<float> got = UniformFloats(p, "mvp", 16);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(got[size_t(c * 4 + r)], m[r * 4 + c]) << r << "," << c;
}

TEST_F(GL4Programs, Std140BlockMembersAtGLsOffsetsAndStrides)
{
    ASSERT_TRUE(Open());
    OGLEffect* full = Full(kShader);
    ASSERT_TRUE(full);
    ZRGLBindIter axis, weights;
    ASSERT_EQ(full->GetBindByName("axis", &axis), 1);
    ASSERT_EQ(full->GetBindByName("weights[3]", &weights), 1);  // an array listed with its size
    // The iterator's data holds one entry index per variant; data[0] belongs to the plain one and
    // so indexes m_entries[0].
    const OGLEffect::Entry& e = full->m_entries[0][axis.data[0]];
    EXPECT_EQ(e.code, (1u << 16) | 0u);  // block 0, offset 0
    const float ax[3] = {1, 2, 3};
    full->SetVector3(&axis, ax, drv, 0);
    for (int i = 0; i < 3; i++) {
        const float w = 10.0f + float(i);
        // The last argument is the array element to write, here 0 to 2.
        full->SetVector1(&weights, &w, drv, i);
    }
    // The dirty mark is the end of the written bytes: axis fills the first 16 with its padding,
    // element 2 starts at 16 + 2 * 16 = 48 and its float ends at 52. Setting values only changes
    // the driver's copy; UpdateUniformBuffers sends it and returns the mark to 0.
    EXPECT_EQ(full->m_slots[0][1].dirty, 16u + 2u * 16u + 4u);
    full->UpdateUniformBuffers(0);
    EXPECT_EQ(full->m_slots[0][1].dirty, 0u);
    float data[16];
    std::memset(data, 0, sizeof data);
    glBindBuffer(GL_UNIFORM_BUFFER, full->m_slots[0][1].buffer);
    // 52 bytes are 13 floats, so data[12], the last weight, is the last one read.
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, 52, data);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[1], 2.0f);
    EXPECT_EQ(data[2], 3.0f);
    // std140: a float array's elements are 16 bytes apart.
    EXPECT_EQ(data[4], 10.0f);
    EXPECT_EQ(data[8], 11.0f);
    EXPECT_EQ(data[12], 12.0f);
    // An element past the array's end writes nothing.
    const float w = 99.0f;
    // The call still answers 1, so the unchanged dirty mark is what shows that nothing was
    // written.
    EXPECT_EQ(full->SetVector1(&weights, &w, drv, 3), 1);
    EXPECT_EQ(full->m_slots[0][1].dirty, 0u);
    full->BindUniformBuffers(0);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    EXPECT_EQ(GLuint(bound), full->m_slots[0][1].buffer);
}

TEST_F(GL4Programs, SamplersWithSeparateAlphaBindUnitPlusSix)
{
    ASSERT_TRUE(Open());
    OGLEffect* full = Full(kShader);
    ASSERT_TRUE(full);
    ZRGLBindIter diffuse;
    ASSERT_EQ(full->GetBindByName("diffuse", &diffuse), 1);
    // The sampler exists in both variants, so no element may hold the -1 of a failed lookup.
    for (uint32_t d : diffuse.data)
        EXPECT_GE(int32_t(d), 0);
    // An image pair: colour and its separate alpha.
    GImage pair;
    pair.format = GIMAGE_ARRAY;
    auto* images = new GImage[2];
    for (int k = 0; k < 2; k++) {
        GImage& im = images[k];
        im.width = im.height = 4;
        im.format = GIMAGE_8888;
        im.shift = 2;
        // 4 x 4 pixels of 4 bytes each.
        im.ptr = ZRmalloc(64);
        std::memset(im.ptr, 0x80, 64);
    }
    pair.ptr = images;
    pair.count = 2;
    ZRGLTexture* t = drv->NewTexture(&pair, 0);
    ASSERT_TRUE(t && t->alphatex);
    // Setting one texture fills two units: colour goes to unit 2 and the separate alpha to 2 + 6 =
    // 8. The sampler uniforms and the driver's unit cache must agree on both.
    EXPECT_EQ(full->SetTexture(&diffuse, t, 2, drv), 1);
    EXPECT_EQ(UniformInt(full->m_names[0], "diffuse"), 2);
    EXPECT_EQ(UniformInt(full->m_names[0], "diffuse_alpha"), 8);
    EXPECT_EQ(drv->m_unitcache[2], t->texname);
    EXPECT_EQ(drv->m_unitcache[8], t->alphatex->texname);
    // Deleting the first deletes both.
    const unsigned alpha = t->alphatex->texname;
    drv->DeleteTexture(t);
    EXPECT_FALSE(glIsTexture(alpha));
    EXPECT_TRUE(drv->m_textures.empty());
}

TEST_F(GL4Programs, FogSwitchPicksTheFoggedVariant)
{
    ASSERT_TRUE(Open());
    OGLEffect* full = Full(kFogShader);
    ASSERT_TRUE(full);
    // Both stages depend on fog here, so each variant is a program of its own.
    ASSERT_NE(full->m_names[0], full->m_names[1]);
    ZRGLBindIter tint;
    ASSERT_EQ(full->GetBindByName("tint", &tint), 1);
    const float plain[4] = {1, 0, 0, 1}, fogged[4] = {0, 1, 0, 1};
    full->SetVector4(&tint, plain, drv, 0);
    drv->FogEnable(1);
    // The same iterator now reaches the other program, because the fog switch decides which
    // variant a value goes to.
    full->SetVector4(&tint, fogged, drv, 0);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), full->m_names[1]);
    EXPECT_EQ(UniformFloats(full->m_names[1], "tint", 4), std::vector<float>(fogged, fogged + 4));
    // The plain program keeps its earlier value: a value set under one fog state isn't carried
    // over to the other variant, so callers must set it under each.
    EXPECT_EQ(UniformFloats(full->m_names[0], "tint", 4), std::vector<float>(plain, plain + 4));
    ZRGLBindIter foginfo;
    // The lookup succeeds if one variant has the name, so a result of 1 doesn't mean that the bind
    // is usable in the current fog state.
    EXPECT_EQ(full->GetBindByName("foginfo", &foginfo), 1);
    EXPECT_EQ(int32_t(foginfo.data[0]), -1);  // only the fogged variant has it
    EXPECT_GE(int32_t(foginfo.data[1]), 0);
    drv->FogEnable(0);
    // Validity follows the variant in use: with fog off data[0] counts, and it is -1.
    EXPECT_EQ(full->IsBindValid(&foginfo, drv), 0);
}

TEST_F(GL4Programs, TextureFlipFollowsTheViewportAndDestroyForgetsTheProgram)
{
    ASSERT_TRUE(Open());
    OGLEffect* full = Full(kShader);
    ASSERT_TRUE(full);
    // The viewport is set before the program is used, since UseFullProgram delivers the values
    // that depend on it. A height of 0.5 gives a textureFlip of 0.5 and a halfScreenCompensator of
    // 0.25.
    drv->SetViewport(0, 0, 1, 0.5f);
    drv->UseFullProgram(full);
    EXPECT_EQ(drv->m_programswitches, 1);
    EXPECT_EQ(UniformFloats(full->m_names[0], "textureFlip", 1)[0], 0.5f);
    EXPECT_EQ(UniformFloats(full->m_names[0], "halfScreenCompensator", 1)[0], 0.25f);
    drv->UseFullProgram(full);
    EXPECT_EQ(drv->m_programswitches, 1);  // already in use
    // Kept for the check below, as full is gone after DestroyProgram.
    const unsigned name = full->m_names[0];
    drv->DestroyProgram(full);
    // GL puts off deleting a program that is current, so this holds only if the driver also takes
    // it out of use.
    EXPECT_FALSE(glIsProgram(name));
    EXPECT_EQ(drv->m_currenteffect, nullptr);
    // The two stage effects outlive the program linked from them.
    EXPECT_EQ(drv->m_effectlist.size(), 2u);
    drv->DestroyProgram(nullptr);
    // Tear-down destroys the rest.
    drv->UnloadTextures();
    EXPECT_TRUE(drv->m_effectlist.empty());
}
