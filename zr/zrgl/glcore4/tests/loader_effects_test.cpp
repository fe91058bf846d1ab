// The material effects on the OpenGL 4 plug-in through the program's own loader: small test
// shaders made into full effects by the registry, their instancing and light arrays as the
// linked programs declare them, the values that Apply leaves in the GL program (read back
// with glGetUniformfv and compared with GLM products), the texture of each unit, the lookup
// textures' texels, and the effects after ReloadShaders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// This has to come before the GL headers, or glext.h declares no prototypes and direct calls such
// as glGetUniformfv do not compile.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <string>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/effects/fulleffect.h"
#include "zr/supervisor/mesh/loadhxm.h"
#include "zr/supervisor/effects/lookuptextures.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "loaderfolder.h"

namespace {

// "ShaderList" rows: every shader with the generic vertex and fragment factories.
class Rows : public ZREffectInfoLists {
public:
    explicit Rows(std::vector<std::string> names) : m_names(std::move(names)) {}
    // Shared by all rows and public, so Start can swap the vertex factory before the lists are
    // registered.
    const char* vertexFactory = "GenericVPClassFactory";
    // -1 marks a list that does not exist here, as opposed to one with no rows.
    int GetRowCount(const char* list) override { return std::string(list) == "ShaderList" ? int(m_names.size()) : -1; }
    // Column 0 is the shader name, 1 the vertex factory and 2 the fragment factory. The name
    // pointer refers into m_names, so it is valid as long as this object lives and the vector is
    // unchanged. An unknown list, row or column gives null.
    const char* GetRowString(const char* list, int row, int i) override
    {
        if (std::string(list) != "ShaderList" || row < 0 || row >= int(m_names.size()))
            return nullptr;
        switch (i) {
        case 0: return m_names[size_t(row)].c_str();
        case 1: return vertexFactory;
        case 2: return "GenericFPClassFactory";
        default: return nullptr;
        }
    }

private:
    std::vector<std::string> m_names;
};

// Puts both stages into one text, each between its marker lines. The input_position and fragColor
// declarations are added here, so test shaders must not repeat them. Both arguments have to end
// with a newline, or the closing marker would land on the last line of shader code.
std::string Source(const std::string& vs, const std::string& fs)
{
    return "//!!GLSLvs1.5\nin vec3 input_position;\n" + vs + "//end !!GLSLvs1.5\n//!!GLSLfs1.5\nout vec4 fragColor;\n" +
           fs + "//end !!GLSLfs1.5\n";
}

// A working folder with the plug-in, its settings and the shader files; the supervisor over
// it with its window open and the shaders compiled.
class Effects : public ::testing::Test {
protected:
    // The order matters: the folder is entered first because the shader files have relative names,
    // and the files and effect lists must exist before the supervisor compiles. A false return
    // means some step failed, and the test cannot go on.
    bool Start(int lights, const std::map<std::string, std::string>& shaders, const char* vertexFactory = nullptr)
    {
        if (!m_folder.Enter("glcore4effects", 800, 600, "numdynamiclights=" + std::to_string(lights) + "\n"))
            return false;
        std::vector<std::string> names;
        for (auto& [name, text] : shaders) {
            // The name keeps its own extension, giving for example shaders/i16.cg.glcore4. The
            // temporary stream closes at the end of the statement, so the text is on disk before
            // the shaders are compiled.
            std::ofstream(name + ".glcore4") << text;
            names.push_back(name);
        }
        m_rows = std::make_unique<Rows>(names);
        if (vertexFactory)
            m_rows->vertexFactory = vertexFactory;
        // A bare pointer is registered, so m_rows must stay alive until TearDown clears it.
        SetEffectInfoLists(m_rows.get());
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        m_gl = m_sup->GetDirectVideoDriver();
        // The chain stops at the first failure, so no window is opened without a driver and
        // nothing is compiled without a window.
        return m_gl && m_sup->OpenWindow("effects") == 1 && m_sup->CompileShaders() == 1;
    }
    // Goes backwards through Start: the supervisor is destroyed while the lists and the folder
    // still exist, then the lists are unregistered, then the folder is left. It also runs after a
    // skipped test or a failed Start, when m_sup may be null.
    void TearDown() override
    {
        m_sup.reset();
        SetEffectInfoLists(nullptr);
        m_folder.Leave();
    }
    // The full effect is looked up by its pair of stages, which share one name in these tests. The
    // cast is unchecked and passes a null result through, so callers test the pointer first.
    ZRFullEffect* Full(const char* name)
    {
        ZREffect* vs = m_sup->FindEffect(name, ZREFFECT_VERTEX);
        ZREffect* fs = m_sup->FindEffect(name, ZREFFECT_FRAGMENT);
        return static_cast<ZRFullEffect*>(m_sup->FindFullEffect(vs, fs));
    }
    // The GL program that Apply left current, and a uniform of it.
    static GLint Current()
    {
        // Stays 0 when no program is current, which one test checks for explicitly.
        GLint p = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &p);
        return p;
    }
    // Reads one uniform or one array element, such as SomeColor_array[2]. floats must match the
    // GLSL type (16 for a mat4, 4 for a vec4), because GL writes as many values as the type has.
    static std::vector<float> Uniform(GLint program, const char* name, int floats)
    {
        // The filler -99 makes a uniform that was never read stand out in a failure message.
        std::vector<float> v(size_t(floats), -99.0f);
        const GLint loc = glGetUniformLocation(GLuint(program), name);
        // An EXPECT is used because gtest's ASSERT macros cannot leave a function that returns a
        // value. A missing uniform is reported and the filler comes back.
        EXPECT_GE(loc, 0) << name;
        if (loc >= 0)
            glGetUniformfv(GLuint(program), loc, v.data());
        return v;
    }
    // A sampler uniform holds the number of its texture unit as an integer. -1 comes back when the
    // program has no such sampler.
    static GLint Sampler(GLint program, const char* name)
    {
        GLint unit = -1;
        const GLint loc = glGetUniformLocation(GLuint(program), name);
        EXPECT_GE(loc, 0) << name;
        if (loc >= 0)
            glGetUniformiv(GLuint(program), loc, &unit);
        return unit;
    }
    // The texels of the texture bound to a unit (target 2D or one cube face), BGRA bytes.
    static std::vector<unsigned char> Texels(int unit, GLenum binding, GLenum target, int w, int h)
    {
        // Binding queries and reads apply to the active unit, so the unit is selected first. Unit
        // 0 is active again when the function returns.
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        GLint name = 0;
        glGetIntegerv(binding, &name);
        EXPECT_NE(name, 0) << unit;
        GLint tw = 0, th = 0;  // read only a texture of the size expected
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &th);
        EXPECT_EQ(tw, w) << unit;
        EXPECT_EQ(th, h) << unit;
        // The buffer is sized for the expected texture. If the real size differs it stays zero,
        // and GL does not write past its end.
        std::vector<unsigned char> px(size_t(w) * size_t(h) * 4, 0);
        if (tw == w && th == h)
            glGetTexImage(target, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        glActiveTexture(GL_TEXTURE0);
        return px;
    }

    // Members are destroyed in reverse order, so the supervisor would go before the rows and the
    // folder even without TearDown.
    LoaderFolder m_folder;
    std::unique_ptr<Rows> m_rows;
    std::unique_ptr<ZRSupervisor> m_sup;
    // Obtained from the supervisor and not freed here; it must not be used once m_sup is reset.
    ZRGL* m_gl = nullptr;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// end the test itself. It goes before Start, which opens a window.
#define NEED_DISPLAY()                                                                 \
    if (!getenv("DISPLAY"))                                                            \
    GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)"

// Where a vertex buffer of the plug-in starts in its buffer object. The buffer's class lives
// in the plug-in, whose type information the vptr check of this program cannot see.
__attribute__((no_sanitize("vptr"))) int64_t BufferOffset(ZRGLVB* vb) { return static_cast<OGLVB*>(vb)->m_offset; }

// Declares no uniforms, so any array found in the linked program comes from the vertex stage.
const char* kPlainFS = "void main() { fragColor = vec4(1.0); }\n";

// Both arrays are indexed with gl_InstanceID and feed gl_Position. Otherwise the linker could drop
// them as unused, and the program would report no arrays at all.
std::string ArrayVS(int n)
{
    const std::string s = std::to_string(n);
    return "uniform mat4 Model_matrix_array[" + s + "];\nuniform mat4 ModelInverseTranspose_matrix_array[" + s +
           "];\nvoid main() { vec4 p = vec4(input_position, 1.0);\n"
           "  gl_Position = Model_matrix_array[gl_InstanceID] * p + "
           "ModelInverseTranspose_matrix_array[gl_InstanceID] * p; }\n";
}

TEST_F(Effects, InstancingAndLightArraysAsTheProgramsDeclareThem)
{
    NEED_DISPLAY();
    // A fragment shader has no gl_InstanceID, so the number is handed over as a flat integer. The
    // matrix is a single one on purpose: this vertex stage is not instanced.
    const std::string instancedVS = "uniform mat4 ModelViewProj_matrix;\nflat out int inst;\n"
                                    "void main() { inst = gl_InstanceID; "
                                    "gl_Position = ModelViewProj_matrix * vec4(input_position, 1.0); }\n";
    // Each instance owns a run of 32 lights, so instance 2 starts at entry 64. The index depends
    // on inst, which keeps the linker from trimming the arrays to a few constant entries.
    const std::string lightsFS = "flat in int inst;\nuniform vec4 SomeColor_array[8];\n"
                                 "uniform vec4 LightsPosition[256];\nuniform vec4 LightsColor[256];\n"
                                 "void main() { fragColor = SomeColor_array[inst] + LightsPosition[inst * 32 + 3] + "
                                 "LightsColor[inst * 32]; }\n";
    // The three programs differ in what they declare: an even array size, an odd one, and colour
    // and light arrays in the fragment stage alone.
    ASSERT_TRUE(Start(32, {{"shaders/i16.cg", Source(ArrayVS(16), kPlainFS)},
                           {"shaders/i15.cg", Source(ArrayVS(15), kPlainFS)},
                           {"shaders/i8.cg", Source(instancedVS, lightsFS)}}));
    EXPECT_EQ(g_maxShaderLights, 32);

    ZRFullEffect* i16 = Full("shaders/i16.cg");
    ASSERT_TRUE(i16 && i16->program);
    EXPECT_EQ(i16->numinstances, 16);
    EXPECT_EQ(i16->fragmentpart.numinstances, 20);  // no colour array: the fragment default
    EXPECT_EQ(i16->lightarrays, 0);

    ZRFullEffect* i15 = Full("shaders/i15.cg");
    ASSERT_TRUE(i15 && i15->program);
    EXPECT_EQ(i15->numinstances, 1);  // only even sizes are looked up
    EXPECT_FALSE(i15->vertexpart.Has(ZRBaseVPEffect::MODEL_ARRAY));

    ZRFullEffect* i8 = Full("shaders/i8.cg");
    ASSERT_TRUE(i8 && i8->program);
    EXPECT_EQ(i8->fragmentpart.numinstances, 8);
    EXPECT_EQ(i8->fragmentpart.LightEntries(), 32);  // 256 entries: 8 instances of 32 lights
    EXPECT_EQ(i8->lightarrays, 1);
    EXPECT_EQ(i8->numinstances, 1);  // the vertex part is not instanced

    // a further instance sets only its own element of the arrays
    ZRMaterial m;
    m.objectcolor = {0.25f, 0.5f, 0.75f, 1.0f};
    // Instance 0 is applied before the matrix changes and instance 5 after. If the second call
    // rewrote the whole array, or element 0, the translation would show up in e0 as well.
    i16->Apply(m_gl, &m, 0);
    zrmatrix model;
    identitymat(model);
    model[0][3] = 3;  // a translation for instance 5
    m_gl->SetMatrix(model);
    i16->Apply(m_gl, &m, 5);
    const GLint p16 = Current();
    // Uniforms belong to the program, so both elements can be read after both calls.
    const auto e0 = Uniform(p16, "Model_matrix_array[0]", 16);
    const auto e5 = Uniform(p16, "Model_matrix_array[5]", 16);
    EXPECT_EQ(e0[12], 0.0f);
    EXPECT_EQ(e5[12], 3.0f);  // column-major in GL: the translation in the last column
    // The vertex part has one instance, yet the colour must still go into element 2 of the
    // fragment part's array.
    i8->Apply(m_gl, &m, 2);
    const auto c2 = Uniform(Current(), "SomeColor_array[2]", 4);
    EXPECT_EQ(c2, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(Effects, ValuesTexturesAndLookupsOfADraw)
{
    NEED_DISPLAY();
    // Every uniform contributes to an output. One that did not could be removed at link time, and
    // Uniform would then find no location for it.
    const std::string vs =
        "uniform mat4 ModelViewProj_matrix;\nuniform mat4 ModelView_matrix;\nuniform mat4 Model_matrix;\n"
        "uniform vec4 diffuseMaterial;\nuniform vec3 illumMaterial;\nuniform vec3 light0VecW;\n"
        "uniform vec3 light0color;\nuniform vec4 foginfo;\nout vec4 c;\n"
        "void main() { vec4 p = vec4(input_position, 1.0);\n"
        "  gl_Position = ModelViewProj_matrix * p + ModelView_matrix * p + Model_matrix * p;\n"
        "  c = diffuseMaterial + vec4(illumMaterial + light0VecW + light0color, 0.0) + foginfo; }\n";
    // The declaration order of the samplers is the order of the units checked further down. The
    // light index comes from a varying, so all eight entries stay active.
    const std::string fs =
        "in vec4 c;\nuniform vec4 LightsPosition[8];\nuniform vec4 LightsColor[8];\n"
        "uniform sampler2D BaseTexture;\nuniform sampler2D Dot3Texture;\nuniform sampler2D SpecularTexture1D;\n"
        "uniform sampler2D SpecularTexture;\nuniform samplerCube Normalizer;\nuniform vec4 FogColor;\n"
        "void main() { int i = int(c.w);\n"
        "  fragColor = c + LightsPosition[i] + LightsColor[i] + texture(BaseTexture, c.xy) +\n"
        "    texture(Dot3Texture, c.xy) + texture(SpecularTexture1D, c.xy) + texture(SpecularTexture, c.xy) +\n"
        "    texture(Normalizer, c.xyz) + FogColor; }\n";
    ASSERT_TRUE(Start(8, {{"shaders/v.cg", Source(vs, fs)}}));
    EXPECT_EQ(g_maxShaderLights, 8);
    ZRFullEffect* full = Full("shaders/v.cg");
    ASSERT_TRUE(full && full->program);
    ASSERT_EQ(full->lightarrays, 1);

    // the renderer's matrices, the supervisor's fog, three nearby lights
    zrmatrix model, view, proj;
    identitymat(model);
    rotatemat(model, 0.8f, 0.6f, 0.0f, 0.0f);
    // Elements are addressed as row, then column, so the translation stands in the last column: x
    // 5, y -2, z 1.
    model[0][3] = 5, model[1][3] = -2, model[2][3] = 1;
    m_gl->SetMatrix(model);
    gvector eye{1, 2, 30}, dir{0, 0, -1}, up{0, 1, 0};
    m_gl->ViewMatrix(view, eye, dir, up);
    m_gl->SetViewMatrix(view);
    m_gl->ProjectionMatrix(proj, 60.0f, 0.75f, 1.0f, 1000.0f);
    m_gl->SetProjectionMatrix(proj);
    m_sup->FogDensity(0.5f);
    m_sup->FogStart(100.0f);
    m_sup->FogEnd(300.0f);
    // The list holds pointers to these lights, so both arrays must outlive the Apply call that
    // reads them.
    ZRLight l[3];
    std::vector<ZRSupervisor::LightKey> near;
    for (ZRLight& x : l) {
        x.type = ZRLIGHT_POINT;
        near.push_back({&x, 1.0f});
    }
    m_sup->SetCurrentLights(&near);

    // a material at illumination 1.0 with two textures of known colours
    auto texture = [&](unsigned char b, unsigned char g, unsigned char r) {
        GImage img;
        img.width = img.height = 2;
        img.format = 5;
        img.bpp = 32;
        // 2x2 texels of 4 bytes are 16 bytes, written below as blue, green, red, alpha.
        img.ptr = ZRmalloc(16);
        auto* px = static_cast<unsigned char*>(img.ptr);
        for (int i = 0; i < 4; i++)
            px[i * 4] = b, px[i * 4 + 1] = g, px[i * 4 + 2] = r, px[i * 4 + 3] = 255;
        return m_sup->CreateTexture(&img, 0, nullptr, m_gl);
    };
    ZRMaterial m;
    m.diffuse = {0.2f, 0.4f, 0.6f, 0.8f};
    m.illumination = 1.0f;
    // The fraction tells truncation from rounding: 37.9 gives 37 when truncated and 38 when
    // rounded.
    m.specularpower = 37.9f;
    m.textures[0] = texture(0, 0, 255);  // texturemap: red
    m.textures[1] = texture(0, 255, 0);  // bumpmap: green
    ASSERT_TRUE(m.textures[0] && m.textures[1]);
    // The lookup textures must exist before Apply, which binds them to units 2 and 3.
    CreateSpecularLookupCaches();
    full->Apply(m_gl, &m, 0);
    // The supervisor is detached from the local list as soon as the values have been applied.
    m_sup->SetCurrentLights(nullptr);
    const GLint prog = Current();
    ASSERT_NE(prog, 0);

    // At illumination 1.0 the whole diffuse colour moves to illumMaterial and the diffuse term is
    // black. Its alpha is 1, not the material's 0.8.
    EXPECT_EQ(Uniform(prog, "diffuseMaterial", 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(Uniform(prog, "illumMaterial", 3), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    // The three point lights go to the light arrays. light0 is the renderer's own light, which was
    // never set, so an upward direction and black remain.
    EXPECT_EQ(Uniform(prog, "light0VecW", 3), (std::vector<float>{0, 1, 0}));  // no renderer light
    EXPECT_EQ(Uniform(prog, "light0color", 3), (std::vector<float>{0, 0, 0}));
    const auto fog = Uniform(prog, "foginfo", 4);
    EXPECT_EQ(fog[0], 0.5f);
    EXPECT_EQ(fog[1], 100.0f);
    EXPECT_EQ(fog[2], 300.0f);
    // The last component is the reciprocal of the fog range: 1 / (300 - 100) = 0.005.
    EXPECT_FLOAT_EQ(fog[3], 1.0f / 200.0f);

    // the matrices against GLM products of the renderer's own (row-major, column vectors)
    zrmatrix v0, p0, m0;
    m_gl->GetViewMatrix(ZRGL_EYE_MAIN, v0);
    m_gl->GetProjectionMatrix(ZRGL_EYE_MAIN, p0);
    m_gl->GetModelMatrix(m0);
    // make_mat4 reads its 16 floats column by column, while zrmatrix stores rows. The transpose
    // puts the elements right, so the products can be written projection, view, model.
    auto G = [](const zrmatrix& r) { return glm::transpose(glm::make_mat4(&r[0][0])); };
    // Both sides are column-major, so elements compare index by index. The tolerance grows with
    // the value: 0.0001 at 0 and about 0.0031 at 30.
    auto expectMatrix = [&](const char* name, const glm::mat4& want) {
        const auto got = Uniform(prog, name, 16);
        const float* w = glm::value_ptr(want);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(got[size_t(i)], w[i], 1e-4f * (1.0f + std::fabs(w[i]))) << name << " " << i;
    };
    expectMatrix("ModelViewProj_matrix", G(p0) * G(v0) * G(m0));
    expectMatrix("ModelView_matrix", G(v0) * G(m0));
    expectMatrix("Model_matrix", G(m0));

    // three lights of eight: entries 3 to 7 are switched off
    for (int j = 0; j < 8; j++) {
        const std::string n = "LightsColor[" + std::to_string(j) + "]";
        // The fourth component of the colour is the switch: 1 for a light in use and 0 for an
        // empty entry.
        EXPECT_EQ(Uniform(prog, n.c_str(), 4)[3], j < 3 ? 1.0f : 0.0f) << j;
    }

    // the textures on their running units, in the order of the parameters
    const std::pair<const char*, int> units[] = {
        {"BaseTexture", 0}, {"Dot3Texture", 1}, {"SpecularTexture1D", 2}, {"SpecularTexture", 3}, {"Normalizer", 4}};
    for (auto& [name, unit] : units)
        EXPECT_EQ(Sampler(prog, name), unit) << name;
    // Byte 2 of a BGRA texel is red, so the material's first texture is on unit 0.
    EXPECT_EQ(Texels(0, GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D, 2, 2)[2], 255);  // red on unit 0
    const auto bump = Texels(1, GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D, 2, 2);
    EXPECT_EQ(bump[1], 255);
    EXPECT_EQ(bump[2], 0);
    // exponent 37 (the power truncated): texel 128 is 255 x 0.5^37 truncated, 0
    const auto spec = Texels(2, GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D, 256, 1);
    EXPECT_EQ(spec[128 * 4], 0);
    // The last texel is 255 x (255/256)^37 = 220.6, truncated to 220. Exponent 38 would give 219,
    // so this texel shows which power was used.
    EXPECT_EQ(spec[255 * 4], int(255.0 * std::pow(255.0 / 256.0, 37)));
    const auto spec2 = Texels(3, GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D, 256, 256);
    // Row 255, column 64: the blue byte is 255 * 64 / 256 in integers, which is 63. The alpha byte
    // below holds the same power as the last texel of the one-row texture, 220.
    EXPECT_EQ(spec2[(255 * 256 + 64) * 4], 255 * 64 / 256);
    EXPECT_EQ(spec2[(255 * 256 + 64) * 4 + 3], int(255.0 * std::pow(255.0 / 256.0, 37)));
    // the cube map: z, y, x of the normalised face direction as 127c + 127
    const GLenum faces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    for (int f = 0; f < 6; f++) {
        const auto cube = Texels(4, GL_TEXTURE_BINDING_CUBE_MAP, faces[f], 256, 256);
        for (auto [c, r] : {std::pair{10, 20}, std::pair{128, 128}, std::pair{255, 0}}) {
            // Maps texel indices 0 to 255 onto -1 to 1, with the outer texels exactly on the
            // face's edges: column 255 gives s = 1 and row 0 gives t = -1.
            const double s = -1 + 2.0 * c / 255, t = -1 + 2.0 * r / 255;
            // The direction through (s, t) for each face, in the order of the faces array and by
            // GL's cube map convention.
            const std::array<std::array<double, 3>, 6> d = {{{1, -t, -s}, {-1, -t, s}, {s, 1, t},
                                                             {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}}};
            const auto& v = d[size_t(f)];
            const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const unsigned char* px = &cube[(size_t(r) * 256 + size_t(c)) * 4];
            // k counts blue, green, red, so v is read backwards and blue holds z. For the first
            // face at column 255, row 0, v is (1, 1, -1) with length 1.732, which gives red 200,
            // green 200 and blue 53.
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(px[k], int(127 * v[size_t(2 - k)] / len + 127), 1) << f << " " << c << "," << r << " " << k;
        }
    }
    // The lookup textures and the two material textures are released while the supervisor and its
    // GL context still exist.
    DestroySpecularLookupCaches();
    m_sup->ReleaseTexture(m.textures[0]);
    m_sup->ReleaseTexture(m.textures[1]);
}

TEST_F(Effects, ReloadShadersRelinksTheFullEffects)
{
    NEED_DISPLAY();
    ASSERT_TRUE(Start(32, {{"shaders/i16.cg", Source(ArrayVS(16), kPlainFS)}}));
    ZRFullEffect* full = Full("shaders/i16.cg");
    ASSERT_TRUE(full && full->program);
    // Kept for its address alone; the program behind it is not read after the reload.
    ZRGLEffect* before = full->program;
    m_sup->ReloadShaders();
    EXPECT_EQ(Full("shaders/i16.cg"), full);  // the same effect objects, new programs
    ASSERT_NE(full->program, nullptr);
    EXPECT_NE(full->program, before);
    // Both parts keep their own pointer to the program, and each has to follow the full effect to
    // the new one.
    EXPECT_EQ(full->vertexpart.program, full->program);
    EXPECT_EQ(full->fragmentpart.program, full->program);
    EXPECT_EQ(full->numinstances, 16);
    // the re-bound handles set the new program
    zrmatrix model;
    identitymat(model);
    model[1][3] = 7;
    m_gl->SetMatrix(model);
    // Apply accepts a null material; the model matrix is still set. The y translation at row 1,
    // column 3 is element 3 * 4 + 1 = 13 in GL's column order.
    full->Apply(m_gl, nullptr, 3);
    EXPECT_EQ(Uniform(Current(), "Model_matrix_array[3]", 16)[13], 7.0f);
}

TEST_F(Effects, NormalMappedMeshesGetTangentsInTheirVertexBuffer)
{
    NEED_DISPLAY();
    ASSERT_TRUE(Start(8, {{"shaders/bump.cg", Source("void main() { gl_Position = vec4(input_position, 1.0); }\n", kPlainFS)}},
                      "Dot3ClassFactory"));
    // The script runs in the working folder and leaves tangents.dfs and tangents.txt there, which
    // are opened by relative name below.
    const std::string fixtures = std::string("/usr/bin/python3 '") + KR_SOURCE_DIR +
                                 "/zr/supervisor/mesh/tests/make_model_fixtures.py' >/dev/null";
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_EQ(std::system(fixtures.c_str()), 0);
    ZREffect* dot3 = m_sup->FindEffect("shaders/bump.cg", ZREFFECT_VERTEX);
    ASSERT_TRUE(dot3 && dot3->program);
    EXPECT_EQ(dot3->fvf, 0x140312u);

    ZRMesh* mesh = LoadZRMeshes("bent", "tangents.dfs", m_sup.get(), nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->m_opaque.size(), 1u);
    ZROPrimitive& e = *mesh->m_opaque.front();
    // The vertex format is chosen from the material's vertex effect when the buffers are created.
    // Those made on loading have to go first and be rebuilt once the effect is in place.
    mesh->ReleaseBuffers();
    e.primitive->material->vertexeffect = dot3;  // the material of a normal-mapped mesh
    mesh->CreateBuffers();
    ASSERT_NE(e.vb, nullptr);
    ASSERT_NE(e.ib, nullptr);
    EXPECT_EQ(e.vb->GetFVF(), 0x140312u);
    const int n = e.primitive->numitems;
    // This format has 14 floats per vertex. Index 6 is the first texture coordinate, and 8 to 13
    // are the six tangent values compared below. The filler -9 shows up if the read fails.
    std::vector<float> v(size_t(n) * 14, -9.0f);
    glBindBuffer(GL_ARRAY_BUFFER, e.vb->GetID());
    // the driver's vertex buffers are ranges of shared buffer objects
    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(BufferOffset(e.vb)), GLsizeiptr(v.size() * 4), v.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    std::ifstream expect("tangents.txt");
    for (int i = 0; i < n; i++) {
        // The mesh keeps its texture coordinates in pairs, hence i * 2. A match here confirms the
        // stride and the start offset before the tangents are judged.
        EXPECT_EQ(v[size_t(i) * 14 + 6], e.primitive->texcoords[i * 2]) << i;
        for (int k = 0; k < 6; k++) {
            float want = 0;
            // The file lists six values per vertex in buffer order. The ASSERT ends the test when
            // the file is missing or too short, as later values could no longer be matched to
            // their vertices.
            ASSERT_TRUE(expect >> want);
            EXPECT_NEAR(v[size_t(i) * 14 + 8 + size_t(k)], want, 1e-5f) << "vertex " << i << " value " << k;
        }
    }
    // The test put this pointer into the material by hand, so it takes it out again before the
    // mesh is released.
    e.primitive->material->vertexeffect = nullptr;
    mesh->Release();
}

}  // namespace
