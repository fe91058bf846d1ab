// Assembly programs on Mesa: the variant chosen, header and placeholder rewrites, the fog
// pair, parameters set by name, binding by the fog state, the assembler's error line.
#include "gl_fixture.h"

#include <string>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// Two variants, the 3.0 one first, each closed by an "#end" line that repeats its header. "tint"
// is declared in both, "scale" only in the 1.0 variant, so looking up "scale" shows which one was
// taken.
const char* kVertexText =
    "!!ARBvp3.0\n"
    "#var tint 0\n"
    "PARAM t = program.local[0];\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.color, t;\n"
    "END\n"
    "#end !!ARBvp3.0\n"
    "!!ARBvp1.0\n"
    "#var scale 2\n"
    "#var tint 0\n"
    "PARAM s = program.local[2];\n"
    "MUL result.position, vertex.position, s;\n"
    "MOV result.color, vertex.color;\n"
    "END\n"
    "#end !!ARBvp1.0\n";

// Both placeholder lines start with '#', so the assembler reads them as comments if they are left
// alone. "colour" names local parameter 1. "matrix" starts at local 4, which the program body
// never reads; the tests only write it and read it back.
const char* kFragmentText =
    "!!ARBfp1.0\n"
    "#%PRECISION_OPTION%\n"
    "#%FOG_OPTION%\n"
    "#var colour 1\n"
    "#var matrix 4\n"
    "PARAM c = program.local[1];\n"
    "MOV result.color, c;\n"
    "END\n"
    "#end !!ARBfp1.0\n"
    "!!ATIfs1.0\n"
    "#end !!ATIfs1.0\n";

class ProgramTest : public RefTest {
protected:
    // A skip in the base SetUp leaves only that function, so IsSkipped() is checked before a
    // window is opened. The skip at the end keeps the test bodies from running on a context
    // without both program types.
    void SetUp() override
    {
        RefTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Open(800, 600));
        if (!(drv->optionFlags & kOptVertexPrograms) || !(drv->optionFlags & kOptFragmentPrograms))
            GTEST_SKIP() << "no ARB programs on this context";
    }
    // Reads the text of whatever program is bound to the target, not of a given effect. After a
    // Create call that is the object uploaded last, so call order decides what the checks see.
    static std::string Source(GLenum target)
    {
        GLint length = 0;
        _glGetProgramivARB(target, GL_PROGRAM_LENGTH_ARB, &length);
        std::string s(size_t(length), '\0');
        _glGetProgramStringARB(target, GL_PROGRAM_STRING_ARB, s.data());
        return s;
    }
    static GLint Binding(GLenum target)
    {
        GLint name = 0;
        _glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &name);
        return name;
    }
    // Local parameters belong to the program object, so this reads those of the bound one. The
    // vector starts at -9 so that a query which writes nothing cannot pass for zeros.
    static std::vector<float> Local(GLenum target, unsigned index)
    {
        std::vector<float> v(4, -9);
        _glGetProgramLocalParameterfvARB(target, index, v.data());
        return v;
    }
};

// The option bits are switched by hand, so both variants and the refusals are reached whatever the
// context itself reports.
TEST_F(ProgramTest, VertexVariantsAndTheirHeaders)
{
    // Without shader-model 3 hardware the 1.0 variant, submitted as it stands.
    drv->optionFlags &= ~kOptShaderModel3;
    auto* e = static_cast<OGLEffect*>(drv->CreateVertexProgram(kVertexText, 0, 0));
    ASSERT_NE(e, nullptr);
    // This text has no fog placeholder, so both name slots hold the same object.
    EXPECT_EQ(e->names[0], e->names[1]);
    std::string src = Source(GL_VERTEX_PROGRAM_ARB);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The "#var
    // scale 2" line follows the header only in the 1.0 variant.
    EXPECT_EQ(src.rfind("!!ARBvp1.0\n#var scale 2", 0), 0u) << src;
    EXPECT_EQ(src.find("#end"), std::string::npos) << src;
    ZRGLBindIter it{};
    EXPECT_EQ(e->GetBindByName("scale", &it), 1);
    // The iterator carries the index from the "#var" line: "scale 2" gives 2, matching
    // program.local[2].
    EXPECT_EQ(it.data[0], 2u);
    // With the shader-model 3 bit the 3.0 variant, its header rewritten.
    drv->optionFlags |= kOptShaderModel3;
    auto* e3 = static_cast<OGLEffect*>(drv->CreateVertexProgram(kVertexText, 0, 0));
    ASSERT_NE(e3, nullptr);
    src = Source(GL_VERTEX_PROGRAM_ARB);
    // The header alone would not tell the variants apart after the rewrite. "tint" directly
    // followed by "PARAM t" occurs only in the 3.0 body.
    EXPECT_EQ(src.rfind("!!ARBvp1.0\n#var tint 0\nPARAM t", 0), 0u) << src;
    drv->optionFlags &= ~kOptShaderModel3;
    // ATI fragment shaders without ARB fragment programs want an ATIvs variant: none here.
    const uint64_t saved = drv->optionFlags;
    drv->optionFlags = (drv->optionFlags | kOptATIFragmentShaders) & ~kOptFragmentPrograms;
    EXPECT_EQ(drv->CreateVertexProgram(kVertexText, 0, 0), nullptr);
    drv->optionFlags = saved;
    // Refusals: no text, no end marker, too few texture units, programs off.
    EXPECT_EQ(drv->CreateVertexProgram(nullptr, 0, 0), nullptr);
    EXPECT_EQ(drv->CreateVertexProgram("!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n", 0, 0), nullptr);
    const int units = drv->numTextureUnits;
    drv->numTextureUnits = 2;
    EXPECT_EQ(drv->CreateVertexProgram(kVertexText, 0, 0), nullptr);
    drv->numTextureUnits = units;
    drv->Enable(ZRGL_ENABLE(4), 0);
    EXPECT_EQ(drv->CreateVertexProgram(kVertexText, 0, 0), nullptr);
    drv->Enable(ZRGL_ENABLE(4), 1);
    // Only the two successful creations are listed; the refused ones left no entry behind.
    EXPECT_EQ(drv->programs.size(), 2u);
    EXPECT_EQ(drv->programs.front(), e3);  // newest first
    drv->DestroyProgram(e3);
    drv->DestroyProgram(e);
    EXPECT_TRUE(drv->programs.empty());
}

TEST_F(ProgramTest, FogPairPrecisionHintAndBindingByFog)
{
    drv->shaderLevel = 265;
    auto* e = static_cast<OGLEffect*>(drv->CreatePixelProgram(kFragmentText, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->target, unsigned(GL_FRAGMENT_PROGRAM_ARB));
    // Slot 0 is the plain program and slot 1 the fogged one. The binding checks below mean nothing
    // if the two are equal, hence the ASSERT.
    ASSERT_NE(e->names[0], e->names[1]);
    // The plain one was uploaded last: its text, with the hint and without the fog option.
    std::string plain = Source(GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_NE(plain.find("OPTION ARB_precision_hint_fastest;"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("ARB_fog_linear"), std::string::npos) << plain;
    // No placeholder is left, so the fog line was taken out of the plain text too, although no
    // option replaced it.
    EXPECT_EQ(plain.find("#%"), std::string::npos) << plain;
    drv->SetPixelProgram(e);
    EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), GLint(e->names[0]));
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    drv->SetPixelProgram(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    // Fog is switched on before the program is set, and the same effect now binds names[1] instead
    // of names[0].
    drv->FogEnable(1);
    drv->SetPixelProgram(e);
    EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), GLint(e->names[1]));
    std::string fogged = Source(GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_NE(fogged.find("OPTION ARB_fog_linear;"), std::string::npos) << fogged;
    drv->FogEnable(0);
    drv->SetPixelProgram(nullptr);
    // At another level the hint stays a comment.
    drv->shaderLevel = 512;
    auto* f = static_cast<OGLEffect*>(drv->CreatePixelProgram(kFragmentText, 0));
    ASSERT_NE(f, nullptr);
    EXPECT_NE(Source(GL_FRAGMENT_PROGRAM_ARB).find("#%PRECISION_OPTION%"), std::string::npos);
    // Below 265 with only ATI text shaders missing on this context: nothing.
    drv->shaderLevel = 260;
    EXPECT_EQ(drv->CreatePixelProgram(kFragmentText, 0), nullptr);
    drv->shaderLevel = 0;
    EXPECT_EQ(drv->CreatePixelProgram(kFragmentText, 0), nullptr);
    drv->shaderLevel = 65535;
}

TEST_F(ProgramTest, ParametersByNameBindTheirProgram)
{
    auto* e = static_cast<OGLEffect*>(drv->CreatePixelProgram(kFragmentText, 0));
    ASSERT_NE(e, nullptr);
    ZRGLBindIter colour{}, matrix{};
    ASSERT_EQ(e->GetBindByName("colour", &colour), 1);
    ASSERT_EQ(e->GetBindByName("matrix", &matrix), 1);
    const float v[4] = {0.25f, 0.5f, 0.75f, 1};
    // Nothing is bound at this point, so the check after SetVector4 proves that setting a
    // parameter binds the program by itself.
    drv->SetPixelProgram(nullptr);
    EXPECT_EQ(e->SetVector4(&colour, v, drv, 0), 1);
    EXPECT_EQ(drv->state->pixelProgram, e);  // made current
    EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 1), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    // A short vector is padded with zeros.
    const float two[2] = {7, 8};
    EXPECT_EQ(e->SetVector2(&colour, two, drv, 0), 1);
    EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 1), (std::vector<float>{7, 8, 0, 0}));
    EXPECT_EQ(e->SetVector4(&colour, nullptr, drv, 0), 0);
    // A matrix sets four rows; data one parameter per 16 bytes, a partial tail padded.
    float m[16];
    for (int i = 0; i < 16; i++)
        m[i] = float(i);
    // Rows go to consecutive locals from the declared index, 4 to 7. With m[i] = i, local 5
    // receives {4, 5, 6, 7}, so the matrix is not transposed.
    EXPECT_EQ(e->SetMatrix(&matrix, m, drv, 0), 1);
    for (unsigned r = 0; r < 4; r++)
        EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 4 + r),
                  (std::vector<float>{m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]}));
    float data[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    // 48 bytes are twelve floats, or three parameters: locals 4, 5 and 6.
    EXPECT_EQ(e->SetData(&matrix, data, 48, drv, 0), 1);
    for (unsigned k = 0; k < 3; k++)
        EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 4 + k), std::vector<float>(4, float(k + 1)));
    // 20 bytes are five floats: one full parameter and one float over. Local 5 held {2, 2, 2, 2}
    // from the call before and becomes {2, 0, 0, 0}, so the tail is zeroed, not left as it was.
    EXPECT_EQ(e->SetData(&matrix, data, 20, drv, 0), 1);
    EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 5), (std::vector<float>{2, 0, 0, 0}));
    // A texture through the program's slot: the unit is the parameter's index.
    std::vector<uint8_t> texels(16 * 16 * 4, 99);
    GImage image;
    image.ptr = texels.data();
    image.format = 5;
    image.width = image.height = 16;
    image.shift = 2;
    ZRGLTexture* t = drv->NewTexture(&image, kTexKeepSize);
    // The vector owns the pixels, so the image gives up its pointer once the texture has been
    // made.
    image.ptr = nullptr;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(e->SetTexture(&colour, t, 0, drv), 1);
    // "colour" has index 1, hence unit 1. The binding and enable queries answer for the active
    // unit only, so it is selected first, and again after the next call.
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, GLint(t->texname));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(e->SetTexture(&colour, nullptr, 0, drv), 1);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    e->FreeBindIter(&colour);
    // A freed iterator no longer names a parameter, and the call reports 0.
    EXPECT_EQ(e->SetTexture(&colour, t, 0, drv), 0);
    drv->active_texture(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    drv->DestroyProgram(e);
    // The destroyed program was the current one, so the state must not keep pointing at it.
    EXPECT_EQ(drv->state->pixelProgram, nullptr);
}

TEST_F(ProgramTest, AssemblyErrorsAreLoggedWithTheirPosition)
{
    // "nonsense" is never declared, so the assembler rejects the line.
    const char* bad = "!!ARBfp1.0\nMOV result.color, nonsense;\nEND\n#end !!ARBfp1.0\n";
    EXPECT_EQ(drv->CreatePixelProgram(bad, 0), nullptr);
    const std::string log = Log("openglerr.log");
    EXPECT_NE(log.find("../../../zr/zrgl/refgl/shaders("), std::string::npos) << log;
    // A rejected program string raises an invalid operation in GL. The log should hold the
    // assembler's position line and not that general message as well.
    EXPECT_EQ(log.find("glGetError() returned 'invalid operation'"), std::string::npos) << log;
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_TRUE(drv->programs.empty());
    // A fog pair whose text fails goes whole.
    const char* badFog = "!!ARBfp1.0\n#%FOG_OPTION%\nMOV result.color, nonsense;\nEND\n#end !!ARBfp1.0\n";
    EXPECT_EQ(drv->CreatePixelProgram(badFog, 0), nullptr);
    EXPECT_TRUE(drv->programs.empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramTest, SwitchedOffProgramsAreNotBoundAndAModeChangeDropsThem)
{
    auto* e = drv->CreatePixelProgram(kFragmentText, 0);
    ASSERT_NE(e, nullptr);
    drv->Enable(ZRGL_ENABLE(4), 0);
    // While programs are off the request is dropped and not remembered: the effect has to be set
    // again after they are switched on.
    drv->SetPixelProgram(e);
    EXPECT_EQ(drv->state->pixelProgram, nullptr);
    drv->Enable(ZRGL_ENABLE(4), 1);
    drv->SetPixelProgram(e);
    EXPECT_EQ(drv->state->pixelProgram, e);
    drv->Enable(ZRGL_ENABLE(4), 0);  // also unbinds
    EXPECT_EQ(drv->state->pixelProgram, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    drv->Enable(ZRGL_ENABLE(4), 1);
    ASSERT_TRUE(drv->SetMode(ModeIndex(1024, 768), "again"));
    EXPECT_TRUE(drv->programs.empty());
}

TEST_F(ProgramTest, APrimitiveUnderABoundFragmentProgramShowsItsParameter)
{
    auto* e = static_cast<OGLEffect*>(drv->CreatePixelProgram(kFragmentText, 0));
    ASSERT_NE(e, nullptr);
    ZRMaterial m;
    m.flags = kStateNoDepthTest;
    // The material is set before the parameter: setting one without a fragment effect unbinds the
    // pixel program, as the end of this test shows.
    drv->SetMaterial(&m);
    ZRGLBindIter colour{};
    ASSERT_EQ(e->GetBindByName("colour", &colour), 1);
    const float v[4] = {0, 1, 0.5f, 1};
    e->SetVector4(&colour, v, drv, 0);  // binds it
    // Four corners of a unit square, three floats each; the indices split it into two triangles
    // along the diagonal from corner 0 to corner 2.
    float pos[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    ZRPrimitive p{};
    p.material = &m;
    p.type = 6;
    p.flags = 0x80;
    p.numitems = 4;
    p.positions = pos;
    p.texcoords = uv;
    p.data.trianglearray.numindices = 6;
    p.indices = idx;
    // With culling off the winding of the square does not matter. The black clear makes green 255
    // proof that something was drawn.
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drv->RenderPrimitive(&p, 1);
    uint8_t px[4];
    // The centre of the 800 by 600 window.
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    // 0.5 * 255 is 127.5, which may round either way, hence the tolerance of 1.
    EXPECT_NEAR(px[2], 128, 1);
    // A material without a fragment effect unbinds it: the fixed-function colour again.
    m.diffuse = {1, 0, 0, 1};
    drv->SetMaterial(&m);
    EXPECT_EQ(drv->state->pixelProgram, nullptr);
    drv->RenderPrimitive(&p, 1);
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
}

}  // namespace
