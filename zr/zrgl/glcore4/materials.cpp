// The built-in material programs: their texts, building and deleting the sets, choosing a
// program for a material and a primitive, and filling its uniforms with duplicate checks.
#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/glcore4/materials.h"

// Generates the GLSL of the built-in material programs, links them into sets and, for a draw,
// picks one and sends its uniforms. A set holds count lit programs followed by count unlit ones,
// and its location and last-sent tables use the same index. selectMaterial leads to the depth-only
// program, the simple program or fillFFProgram, which picks through chooseWhichProgram and
// currentMaterialSet. createMaterials has to build the fog-less set first, or fillFFProgram
// returns without sending anything. m_programinuse mirrors the bound program, so binds go through
// useProgram except while a set is being built.
const char* const kGL4MatUniformNames[kGL4MatUniforms] = {
    "mvp", "mv", "texmat", "diffuseMaterial", "specularMaterial", "illumMaterial", "light0VecV",
    "light0color", "light1VecV", "light1color", "ambientcolor", "foginfo", "lightvecO", "SomeColor",
    "FogColor", "texture0", "texture0a", "texture1", "texture2", "texture3"};

// GLSL wants the #version line first, so nothing may be put in front of this text.
const char kGL4MatFragmentPrefix[] = "#version 100\nprecision highp float;\n#define mix2(a,b,t) mix((a),(b),(t))\n";
// sizeof counts the closing zero, hence the minus one: lines of 13, 23 and 37 characters make 73.
// Editing the prefix stops the build here until the number follows.
static_assert(sizeof kGL4MatFragmentPrefix - 1 == 73);

namespace {

// One table row, from which GL4MatFragmentText writes a whole shader. The row's position is the
// program index that GL4ChooseProgramIndex computes by arithmetic, so rows can't be moved or
// inserted without changing that function.
struct FragDef {
    const char* name;
    const char* colour;  // without the specular term
    // When false the alpha is D.a alone, even in rows whose colour reads T.
    bool textured;       // alpha × T.a
    bool spec;           // + S.rgb
};

// D diffuse, S specular (alpha: fog factor), T texture0, B bump, I illumination, E sphere
// map, E2 bumped sphere map, L dot3 term, K object colour, TA separate alpha.
const FragDef kFrags[kGL4MatProgramsETC1] = {
    {"none_cmds", "D.rgb", false, true},
    {"tex1_cmds", "D.rgb * T.rgb", true, true},
    {"diffdot32_cmds", "L * D.rgb", false, true},
    {"difftexdot33_cmds", "L * T.rgb * D.rgb", true, true},
    {"env1_cmds", "D.rgb + E.rgb", false, true},
    {"envtex2_cmds", "D.rgb * T.rgb + E.rgb", true, true},
    {"bumpenv3_cmds", "D.rgb + E2.rgb * B.b", false, true},
    {"texbumpenv3_cmds", "D.rgb * T.rgb + E2.rgb * B.b", true, true},
    {"illum1_cmds", "D.rgb + I.rgb", false, true},
    {"illumtex2_cmds", "(D.rgb + I.rgb) * T.rgb", true, true},
    {"dot3illum3_cmds", "L * D.rgb + I.rgb", false, true},
    {"texdot3illum4_cmds", "(L * D.rgb + I.rgb) * T.rgb", true, true},
    {"envillum2_cmds", "D.rgb + I.rgb + E.rgb", false, true},
    {"envtexillum3_cmds", "(D.rgb + I.rgb + E.rgb) * T.rgb", true, true},
    {"bumpenvillum3_cmds", "D.rgb + I.rgb + E2.rgb * B.b", false, true},
    {"texbumpenvillum4_cmds", "(D.rgb + I.rgb) * T.rgb + E2.rgb * B.b", true, true},
    {"tfactor_cmds", "mix2(K.rgb, T.rgb, T.a) * D.rgb", false, true},
    {"two_uv_cmds", "D.rgb * T.rgb * texture2D(texture2, varying_tex1).rgb", false, true},
    {"invtfactor_cmds", "mix2(T.rgb, K.rgb * T.rgb, T.a) * D.rgb", false, true},
    {"invtfactorillum_cmds", "mix2(T.rgb, K.rgb * T.rgb, T.a) * (D.rgb + I.rgb)", false, true},
    {"tfactorillum_cmds", "mix2(K.rgb, T.rgb, T.a) * (D.rgb + I.rgb)", false, true},
    {"tex1simple_cmds", "D.rgb * T.rgb", true, false},
    {"tex1_separatealpha_cmds", "D.rgb * T.rgb", true, true},
};

// The texture macros stand for a fetch at each use. A sampler that a row doesn't use can be
// dropped by the GLSL compiler; its location is then -1, which the uniform code tests for.
const char kFragHeader[] =
    "uniform sampler2D texture0;\nuniform sampler2D texture0a;\nuniform sampler2D texture1;\n"
    "uniform sampler2D texture2;\nuniform sampler2D texture3;\n"
    "uniform vec3 lightvecO;\nuniform vec4 SomeColor;\n"
    "varying vec2 varying_tex0;\nvarying vec2 varying_tex1;\nvarying vec2 varying_texgen;\n"
    "varying vec4 varying_diffusecolor;\nvarying vec4 varying_specularcolor;\n"
    "#define D varying_diffusecolor\n#define S varying_specularcolor\n"
    "#define T texture2D(texture0, varying_tex0)\n#define TA texture2D(texture0a, varying_tex0).r\n"
    "#define B texture2D(texture1, varying_tex0)\n#define I texture2D(texture3, varying_tex0)\n"
    "#define E texture2D(texture2, varying_texgen)\n"
    "#define E2 texture2D(texture2, varying_texgen + (B.xy - 0.5) * 2.0)\n"
    "#define L dot(lightvecO, B.xyz)\n#define K SomeColor\n";

// The varyings must keep the names and types they have in kFragHeader, because each vertex shader
// is linked with every fragment shader of its set.
const char kVertexHeader[] =
    "#version 100\n"
    "attribute vec3 input_position;\nattribute vec3 input_normal;\nattribute vec4 input_color;\n"
    "attribute vec2 input_tex0;\nattribute vec2 input_tex1;\n"
    "uniform mat4 mvp;\nuniform mat4 mv;\nuniform mat4 texmat;\n"
    "varying vec2 varying_tex0;\nvarying vec2 varying_tex1;\nvarying vec2 varying_texgen;\n"
    "varying vec4 varying_diffusecolor;\nvarying vec4 varying_specularcolor;\n";

}  // namespace

// Takes a table row, without the offset of the unlit half; outside the table the result is null.
const char* GL4MatProgramName(int index)
{
    return index >= 0 && index < kGL4MatProgramsETC1 ? kFrags[index].name : nullptr;
}

std::string GL4MatVertexText(bool lit, bool fog)
{
    std::string s = kVertexHeader;
    if (lit)
        s += "uniform vec4 diffuseMaterial;\nuniform vec4 specularMaterial;\nuniform vec3 illumMaterial;\n"
             "uniform vec3 light0VecV;\nuniform vec3 light0color;\nuniform vec3 light1VecV;\n"
             "uniform vec3 light1color;\nuniform vec3 ambientcolor;\n";
    if (fog)
        s += "uniform vec4 foginfo;\n";
    s += "void main() {\n"
         "  varying_tex0 = (texmat * vec4(input_tex0, 0.0, 1.0)).xy;\n"
         "  varying_tex1 = input_tex1;\n"
         "  gl_Position = mvp * vec4(input_position, 1.0);\n";
    // Both the eye vector and the fog distance need the view-space position, so it is declared
    // once for either.
    if (lit || fog)
        s += "  vec3 positionV = (mv * vec4(input_position, 1.0)).xyz;\n";
    if (lit) {
        // The mat3 is put together from columns because GLSL ES 1.00 can't construct one from a
        // mat4.
        s += "  vec3 normalV = normalize(mat3(mv[0].xyz, mv[1].xyz, mv[2].xyz) * input_normal);\n"
             "  vec3 eye = normalize(-positionV);\n"
             "  vec3 dsum = vec3(0.0);\n  vec3 ssum = vec3(0.0);\n";
        for (int k = 0; k < 2; k++) {
            const std::string v = "light" + std::to_string(k) + "VecV", c = "light" + std::to_string(k) + "color";
            // step() removes the highlight on faces turned away from the light, and the inner
            // max() keeps a negative base out of pow(), where the result is undefined.
            s += "  {\n    vec3 h = normalize(" + v + " + eye);\n"
                 "    float NdotL = dot(normalV, " + v + ");\n"
                 "    float NdotH = dot(normalV, h);\n"
                 "    dsum += " + c + " * max(NdotL, 0.0);\n"
                 "    ssum += " + c + " * step(0.0, NdotL) * max(pow(max(NdotH, 0.0), specularMaterial.a), 0.0);\n"
                 "  }\n";
        }
        // The specular alpha starts at 0 and is left for the fog factor. For the sphere map, eye
        // and normal both (0,0,1) reflect to r = (0,0,-1), so m = (0,0,-2) and the coordinate is
        // (0.5, 0.5), the middle of the map.
        s += "  varying_diffusecolor = vec4((dsum + ambientcolor) * diffuseMaterial.rgb * input_color.rgb + illumMaterial,\n"
             "                              diffuseMaterial.a * input_color.a);\n"
             "  varying_specularcolor = vec4(ssum * specularMaterial.rgb, 0.0);\n"
             "  vec3 r = reflect(eye, normalV);\n"
             "  vec3 m = r + vec3(0.0, 0.0, -1.0);\n"
             "  varying_texgen = 0.5 * r.xy / length(m) + 0.5;\n";
    } else {
        // All varyings are still written, since the fragment shaders are shared with the lit half.
        s += "  varying_diffusecolor = input_color;\n"
             "  varying_specularcolor = vec4(0.0);\n"
             "  varying_texgen = vec2(0.0);\n";
    }
    // Has to come after both branches, which set this alpha to 0. With foginfo.z = 100 and
    // foginfo.w = 0.02, a distance of 75 gives 0.5; at 50 or nearer it is 1, no fog.
    if (fog)
        s += "  varying_specularcolor.a = clamp((foginfo.z - length(positionV)) * foginfo.w, 0.0, 1.0);\n";
    s += "}\n";
    return s;
}

std::string GL4MatFragmentText(int index, bool fog)
{
    if (index < 0 || index >= kGL4MatProgramsETC1)
        return {};
    const FragDef& f = kFrags[index];
    std::string s = kGL4MatFragmentPrefix;
    s += kFragHeader;
    if (fog)
        s += "uniform vec4 FogColor;\n";
    // Row 22 takes its alpha from the separate texture's red channel instead of T.a.
    const std::string alpha = !f.textured ? "D.a" : index == 22 ? "D.a * TA" : "D.a * T.a";
    std::string colour = f.colour;
    s += "void main() {\n";
    if (fog) {
        // The highlight is added before the mix so that fog covers it too. Only S.rgb may be
        // added, as S.a holds the fog factor here.
        if (f.spec)
            colour = "(" + colour + ") + S.rgb";
        s += "  gl_FragColor = vec4(mix2(FogColor.rgb, " + colour + ", S.a), " + alpha + ");\n";
    } else if (index == 0 || index == 1 || index == 22) {
        // S as a whole: its alpha (0 without fog) is added too.
        s += "  gl_FragColor = vec4(" + colour + ", " + alpha + ") + S;\n";
    } else {
        if (f.spec)
            colour = "(" + colour + ") + S.rgb";
        s += "  gl_FragColor = vec4(" + colour + ", " + alpha + ");\n";
    }
    s += "}\n";
    return s;
}

// Works out the row first and adds the offset of the unlit half last. The steps in between
// overwrite one another, so their order is the priority: flags and maps, two texture sets,
// override, separate alpha, plain white.
int GL4ChooseProgramIndex(const ZRMaterial* m, const ZRPrimitive* p, const GL4ChoiceState& s)
{
    // A map counts only when its slot is filled and its texture object exists. The base texture is
    // judged by the slot alone, through hasTex.
    auto loaded = [&](int slot) { return m->textures[slot] && m->textures[slot]->m_texture; };
    const bool hasTex = m->textures[0] != nullptr;
    const bool illum = s.illum && loaded(3);
    const bool env = s.env && loaded(2);
    int index;
    // These two flags bypass the bump and environment maps; 0x200 wins when both are set.
    if (m->flags & 0x200) {
        index = illum ? 20 : 16;
    } else if (m->flags & 0x1000) {
        index = illum ? 19 : 18;
    } else {
        // The row is a sum: base texture 1, bump 2, environment 4, illumination 8. A textured
        // material with bump and illumination gives 1 + 2 + 8 = 11, texdot3illum4_cmds.
        index = hasTex ? 1 : 0;
        // A material with an environment map in slot 2 gets bump only while that map is in use;
        // without it the plain dot3 row is not chosen instead.
        if (s.bump && loaded(1) && (!m->textures[2] || env))
            index += 2;
        if (env)
            index += 4;
        if (illum)
            index += 8;
    }
    // Row 17 multiplies in slot 2 at the second coordinate set, replacing the sum above and the
    // 0x200 rows, while 0x1000 keeps its own.
    if (p->type == ZRPRIM_TRIANGLES && (p->flags & ZRPRIM_TWOTEXSETS) && m->textures[0] && m->textures[2] &&
        !(m->flags & 0x1000))
        index = 17;
    // Only a valid program replaces the choice.
    if (s.overrideshader >= 0 && s.overrideshader < s.count)
        index = s.overrideshader;
    // Row 22 exists only in the separate-alpha sets, so s.etc1 guards it. An override that selects
    // row 1 is also swapped.
    if (index == 1 && s.etc1 && (s.statebits & 0x0001) && loaded(0) &&
        static_cast<const ZRGLTexture*>(m->textures[0]->m_texture)->alphatex)
        index = 22;
    // Normals may come from the primitive or from the vertex buffer's format.
    const bool lit = p->type >= 4 && p->type <= 7 && (p->normals || (s.vbfvf & ZRGL_FVF_NORMAL));
    if (!lit) {
        // With a white diffuse and no specular power, the unlit textured case uses row 21, which
        // has no specular term.
        if (index == 1 && m->specularpower == 0.0f && m->diffuse.r == 1.0f && m->diffuse.g == 1.0f &&
            m->diffuse.b == 1.0f && m->diffuse.a == 1.0f)
            index = 21;
        // The unlit half follows the lit one: row 5 becomes count + 5.
        index += s.count;
    }
    return index;
}

// ---- building and deleting the sets ----

static GLuint CompileShader(GLenum kind, const std::string& text)
{
    GLuint sh = glCreateShader(kind);
    const char* src = text.c_str();
    // The null length array makes GL read up to the closing zero. GL copies the text, so the
    // string may go when the call returns.
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    return sh;
}

// Fills a set from nothing: two vertex shaders are each linked with n fragment shaders into 2 * n
// programs, then locations and sampler units are set. Any earlier content is destroyed first.
void OpenGLES::createShaders(GL4ShaderSet& set, bool fog, bool etc1)
{
    // Must run before count changes, because destroyShaders uses the old count to walk the old
    // list.
    destroyShaders(set);
    set.fog = fog;
    set.etc1 = etc1;
    set.count = etc1 ? kGL4MatProgramsETC1 : kGL4MatPrograms;
    const int n = set.count;
    const GLuint vlit = CompileShader(GL_VERTEX_SHADER, GL4MatVertexText(true, fog));
    const GLuint vunlit = CompileShader(GL_VERTEX_SHADER, GL4MatVertexText(false, fog));
    set.materiallist = static_cast<unsigned*>(ZRmalloc(sizeof(unsigned) * 2 * size_t(n)));
    static const char* inputs[] = {"input_position", "input_normal", "input_color", "input_tex0", "input_tex1"};
    for (int i = 0; i < n; i++) {
        const GLuint f = CompileShader(GL_FRAGMENT_SHADER, GL4MatFragmentText(i, fog));
        for (int half = 0; half < 2; half++) {
            const GLuint p = glCreateProgram();
            glAttachShader(p, half == 0 ? vlit : vunlit);
            glAttachShader(p, f);
            // Takes effect at link time only, so it comes before glLinkProgram. Fixed locations 0
            // to 4 let one vertex layout serve all programs of the set.
            for (GLuint a = 0; a < 5; a++)
                glBindAttribLocation(p, a, inputs[a]);
            glLinkProgram(p);
            // A shader marked for deletion lives on while attached; detaching lets the deletes
            // below free it.
            glDetachShader(p, half == 0 ? vlit : vunlit);
            glDetachShader(p, f);
            set.materiallist[half * n + i] = p;
        }
        glDeleteShader(f);
    }
    glDeleteShader(vlit);
    glDeleteShader(vunlit);
    set.bindinglist = static_cast<GL4Bindings*>(ZRmalloc(sizeof(GL4Bindings) * 2 * size_t(n)));
    set.bindingdatalist = static_cast<GL4BindingsDup*>(ZRmalloc(sizeof(GL4BindingsDup) * 2 * size_t(n)));
    // All bits set makes each location -1, which means absent.
    memset(set.bindinglist, 0xff, sizeof(GL4Bindings) * 2 * size_t(n));
    // As floats these bits are NaNs, which ordinary values don't match byte for byte, so the first
    // checked fill sends its uniforms.
    memset(set.bindingdatalist, 0xff, sizeof(GL4BindingsDup) * 2 * size_t(n));
    // chooseWhichProgram binds the textures to these same units; the two lists have to change
    // together.
    static const int units[5] = {0, 4, 1, 2, 3};  // texture0, texture0a, texture1, texture2, texture3
    // Set-up work: not a program switch of the frame.
    for (int i = 0; i < 2 * n; i++) {
        glUseProgram(set.materiallist[i]);
        m_programinuse = set.materiallist[i];
        GL4Bindings& b = set.bindinglist[i];
        // Names and kU constants share one order, and the five samplers must stay consecutive from
        // kUTex0 for the loop below.
        for (int u = 0; u < kGL4MatUniforms; u++)
            b.loc[u] = glGetUniformLocation(set.materiallist[i], kGL4MatUniformNames[u]);
        // A sampler's unit is stored in the program, so setting it once here is enough for later
        // draws.
        for (int t = 0; t < 5; t++)
            if (b.loc[kUTex0 + t] >= 0)
                glUniform1i(b.loc[kUTex0 + t], units[t]);
    }
}

void OpenGLES::destroyShaders(GL4ShaderSet& set)
{
    if (set.materiallist) {
        for (int i = 0; i < 2 * set.count; i++) {
            // A program in use is only marked for deletion by GL. Unbinding it first also keeps
            // m_programinuse from holding a dead name that a new program could receive, which
            // useProgram would then take as already bound.
            if (m_programinuse == set.materiallist[i])
                useProgram(0);
            glDeleteProgram(set.materiallist[i]);
        }
    }
    ZRfree(set.materiallist);
    ZRfree(set.bindinglist);
    ZRfree(set.bindingdatalist);
    // The null pointers and zero count mark the set as unbuilt, so a second destroy finds no
    // programs and currentMaterialSet can build it again.
    set.materiallist = nullptr;
    set.bindinglist = nullptr;
    set.bindingdatalist = nullptr;
    set.count = 0;
}

// Set slots: 0 fog-less, 1 fogged, 2 and 3 the same with the separate alpha program. The
// fogged set is built by the first draw with fog on (currentMaterialSet): until then it would
// only hold memory (some 15 MB of compiled programs on the software stack at the login).
void OpenGLES::createMaterials(bool etc1, bool fogsets)
{
    // Only the fog-less set is built here; fogsets merely permits the later build of its fogged
    // partner.
    createShaders(m_matsets[etc1 ? 2 : 0], false, etc1);
    m_fogsetsonuse = fogsets;
}

void OpenGLES::destroyMaterials()
{
    for (GL4ShaderSet& s : m_matsets)
        destroyShaders(s);
}

void OpenGLES::useProgram(unsigned program)
{
    // Skips a redundant bind, which also leaves the remembered scaler and the switch count alone.
    if (program == m_programinuse)
        return;
    glUseProgram(program);
    m_programinuse = program;
    m_programswitches++;
    // NAN compares unequal to everything, itself included, so no scaler can pass for the one last
    // sent to the new program.
    m_lastscaler[0] = m_lastscaler[1] = NAN;
}

// ---- choosing and filling ----

GL4ShaderSet* OpenGLES::currentMaterialSet()
{
    const bool etc1 = m_enable[ZRGL_ETC1] != 0;
    const bool fog = m_set.usefogshaders && m_fogenabled;
    GL4ShaderSet* s = &m_matsets[(etc1 ? 2 : 0) + (fog ? 1 : 0)];
    // The fogged set is built only when allowed and when its fog-less partner exists, so a draw
    // before createMaterials builds nothing.
    if (!s->materiallist && fog && m_fogsetsonuse && m_matsets[etc1 ? 2 : 0].materiallist) {
        // Building binds each of its programs in turn (m_programinuse follows): what was
        // sent for the program bound before no longer holds.
        createShaders(*s, true, etc1);
        m_lastscaler[0] = m_lastscaler[1] = NAN;
    }
    // Falls back to the fog-less partner: separate alpha with fog wants slot 3 and takes slot 2.
    // If that is unbuilt as well, the result is null.
    if (!s->materiallist)
        s = &m_matsets[etc1 ? 2 : 0];
    return s->materiallist ? s : nullptr;
}

// Binds the program and its textures and hands back the matching table entries. On -1 nothing was
// bound and b and d are untouched.
int OpenGLES::chooseWhichProgram(ZRMaterial* m, ZRPrimitive* p, GL4Bindings** b, GL4BindingsDup** d, OGLVB* vb)
{
    GL4ShaderSet* set = currentMaterialSet();
    if (!set)
        return -1;
    GL4ChoiceState s;
    s.bump = m_enable[ZRGL_BUMPMAP] != 0;
    s.illum = m_enable[ZRGL_ILLUMMAP] != 0;
    s.env = m_enable[ZRGL_ENVMAP] != 0;
    // Taken from the set actually found, so the index stays within its count.
    s.etc1 = set->etc1;
    s.statebits = m_statebits;
    s.vbfvf = vb ? vb->m_fvf : 0;
    s.overrideshader = m_set.overrideshader;
    s.count = set->count;
    const int index = GL4ChooseProgramIndex(m, p, s);
    useProgram(set->materiallist[index]);
    m_currenteffect = nullptr;
    auto tex = [&](int slot) -> const ZRGLTexture* {
        return m->textures[slot] ? m->textures[slot]->m_texture : nullptr;
    };
    // Units 3, 2, 1, (4,) 0 in this order.
    const ZRGLTexture* texture0 = tex(0);
    const int units[5] = {3, 2, 1, 4, 0};
    const ZRGLTexture* const textures[5] = {tex(3), tex(2), tex(1), texture0 ? texture0->alphatex : nullptr, texture0};
    if (set->etc1) {
        set_textures(units, textures, 5);
    } else {
        // Without separate alpha, entry 3 of the lists (unit 4) is skipped: units 3, 2 and 1 are
        // set, then unit 0.
        set_textures(units, textures, 3);
        set_textures(units + 4, textures + 4, 1);
    }
    *b = &set->bindinglist[index];
    *d = &set->bindingdatalist[index];
    return index;
}

// A light of the table when it exists and is on; its position holds the direction
// towards the light.
__attribute__((no_sanitize("vptr")))
static bool LightValues(const LightSlot& slot, gvector& dir, float color[3])
{
    if (!slot.light || !slot.enabled)
        return false;
    dir = slot.light->position;
    // Three floats; color is a pointer here, so sizeof would not give the array's size.
    memcpy(color, slot.light->color, 12);
    return true;
}

void OpenGLES::updateFFProgram(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb) { fillFFProgram(m, p, vb, true); }

void OpenGLES::updateFFProgramNoDupCheck(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb) { fillFFProgram(m, p, vb, false); }

// Each uniform is sent only if the chosen program has it. Matrices that depend on the model matrix
// go out on each call; the others pass through changed(), whose copies belong to the program, as
// uniform values do in GL.
void OpenGLES::fillFFProgram(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb, bool dupcheck)
{
    GL4Bindings* b = nullptr;
    GL4BindingsDup* d = nullptr;
    if (chooseWhichProgram(m, p, &b, &d, vb) < 0)
        return;
    const int* loc = b->loc;
    // Sends when the location exists and (with duplicate checks) the value changed.
    auto changed = [&](float* copy, const float* v, size_t floats) {
        if (!dupcheck)
            return true;
        // Compares bytes, not values, so 0.0 and -0.0 count as different and merely cause one more
        // send.
        if (memcmp(copy, v, floats * 4) == 0)
            return false;
        memcpy(copy, v, floats * 4);
        return true;
    };
    const zrmatrix& model = matrix_stack_top();
    zrmatrix prod, t;
    if (loc[kUMvp] >= 0) {
        multmat(m_vp, model, prod);
        // With GL_FALSE, GL reads the sixteen floats column by column, hence the transposed copy.
        TransposeMatrix(t, prod);
        glUniformMatrix4fv(loc[kUMvp], 1, GL_FALSE, &t[0][0]);
    }
    if (loc[kUMv] >= 0) {
        multmat(m_view, model, prod);
        TransposeMatrix(t, prod);
        glUniformMatrix4fv(loc[kUMv], 1, GL_FALSE, &t[0][0]);
    }
    if (loc[kUTexmat] >= 0) {
        TransposeMatrix(t, m_texstack[m_texdepth]);
        if (changed(d->texmat, &t[0][0], 16))
            glUniformMatrix4fv(loc[kUTexmat], 1, GL_FALSE, &t[0][0]);
    }
    if (loc[kUDiffuse] >= 0) {
        float v[4] = {m->diffuse.r, m->diffuse.g, m->diffuse.b, m->diffuse.a};
        // At full illumination the lit part is blacked out and illumMaterial alone carries the
        // colour: a diffuse red of 0.8 sends 0 here and 0.8 there. Alpha becomes 1 whatever the
        // material holds.
        if (m->illumination == 1.0f)
            v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f;
        if (changed(d->diffuse, v, 4))
            glUniform4fv(loc[kUDiffuse], 1, v);
    }
    if (loc[kUSpecular] >= 0) {
        // The power travels in the alpha, where the vertex shader takes it as the exponent.
        const float v[4] = {m->specular.r, m->specular.g, m->specular.b, m->specularpower};
        if (changed(d->specular, v, 4))
            glUniform4fv(loc[kUSpecular], 1, v);
    }
    if (loc[kUIllum] >= 0) {
        const float l = m->illumination;
        // Four values are compared but three are sent, since illumMaterial is a vec3.
        const float v[4] = {l * m->diffuse.r, l * m->diffuse.g, l * m->diffuse.b, l * m->diffuse.a};
        if (changed(d->illum, v, 4))
            glUniform3fv(loc[kUIllum], 1, v);
    }
    for (int k = 0; k < 2; k++) {
        // A light that is missing or off keeps these defaults; its zero colour removes it from
        // both sums in the shader.
        gvector dir{0, -1, 0}, out{0, -1, 0};
        float col[3] = {0, 0, 0};
        if (LightValues(m_lights[k], dir, col))
            multmat2(m_view, dir, out);
        const float v[3] = {out.x, out.y, out.z};
        const int lv = k ? kULight1V : kULight0V, lc = k ? kULight1C : kULight0C;
        if (loc[lv] >= 0 && changed(k ? d->light1v : d->light0v, v, 3))
            glUniform3fv(loc[lv], 1, v);
        if (loc[lc] >= 0 && changed(k ? d->light1c : d->light0c, col, 3))
            glUniform3fv(loc[lc], 1, col);
    }
    if (loc[kUAmbient] >= 0) {
        const float v[4] = {m_ambient[0], m_ambient[1], m_ambient[2], 0.0f};
        if (changed(d->ambient, v, 4))
            glUniform3fv(loc[kUAmbient], 1, v);
    }
    if (loc[kUSomeColor] >= 0) {
        const float v[4] = {m->objectcolor.r, m->objectcolor.g, m->objectcolor.b, m->objectcolor.a};
        if (changed(d->somecolor, v, 4))
            glUniform4fv(loc[kUSomeColor], 1, v);
    }
    if (loc[kUFogColor] >= 0) {
        // The current material's blend flag goes before that of the material passed in.
        const ZRMaterial* cur = m_material ? m_material : m;
        float v[4] = {m_fogcolor.r, m_fogcolor.g, m_fogcolor.b, m_fogcolor.a};
        // An additive surface must fade to black: mixing towards the fog colour would add that
        // colour again to what is already fogged behind it.
        if (cur->flags & G3D_ADDITIVEBLEND)
            v[0] = v[1] = v[2] = v[3] = 0.0f;
        if (changed(d->fogcolor, v, 4))
            glUniform4fv(loc[kUFogColor], 1, v);
    }
    if (loc[kUFoginfo] >= 0) {
        // The order matters: the shader reads the end from z and the scale from w.
        const float v[4] = {m_fogdensity, m_fogstart, m_fogend, m_fogscale};
        if (changed(d->foginfo, v, 4))
            glUniform4fv(loc[kUFoginfo], 1, v);
    }
    // The dot3 rows use this direction in the fragment shader. It goes through the model matrix,
    // unlike the view-space light vectors above.
    if (loc[kULightO] >= 0) {
        gvector dir{0, -1, 0}, out{0, -1, 0};
        float col[3];
        if (LightValues(m_lights[0], dir, col))
            multmat2r(model, dir, out);
        const float v[3] = {out.x, out.y, out.z};
        if (changed(d->lightO, v, 3))
            glUniform3fv(loc[kULightO], 1, v);
    }
}

// Needs only the combined matrix; no material value or texture is touched.
void OpenGLES::updateZOnlyProgram()
{
    useProgram(m_programs[3]);
    m_currenteffect = nullptr;
    zrmatrix prod, t;
    multmat(m_vp, matrix_stack_top(), prod);
    TransposeMatrix(t, prod);
    if (m_depthmvp >= 0)
        glUniformMatrix4fv(m_depthmvp, 1, GL_FALSE, &t[0][0]);
}

void OpenGLES::updateSimpleProgram(ZRMaterial* m)
{
    // A full program stays bound, and its textures stay as they are.
    if (m_fullprogram)
        return;
    set_texture(0, m->textures[0] ? m->textures[0]->m_texture : nullptr);
    useProgram(m_programs[2]);
    m_currenteffect = nullptr;
    if (m_simpletexture0 >= 0)
        glUniform1i(m_simpletexture0, 0);
    zrmatrix prod, t;
    multmat(m_vp, matrix_stack_top(), prod);
    TransposeMatrix(t, prod);
    if (m_simplemvp >= 0)
        glUniformMatrix4fv(m_simplemvp, 1, GL_FALSE, &t[0][0]);
    if (m_simplelight >= 0) {
        // Without light 0 this downward default is sent as it stands.
        gvector dir{0, -1, 0}, out{0, -1, 0};
        float col[3];
        if (LightValues(m_lights[0], dir, col)) {
            multmat2r(matrix_stack_top(), dir, out);
            const float l2 = out.x * out.x + out.y * out.y + out.z * out.z;
            // Compares the squared length, so anything shorter than 0.001 becomes zero instead of
            // being divided by almost nothing. Otherwise (0, 3, 4) has length 5 and becomes (0,
            // 0.6, 0.8).
            if (l2 < 0.000001f)
                out = gvector{0, 0, 0};
            else {
                const float l = std::sqrt(l2);
                out = gvector{out.x / l, out.y / l, out.z / l};
            }
        }
        glUniform3f(m_simplelight, out.x, out.y, out.z);
    }
}

void OpenGLES::selectMaterial(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb)
{
    // Write mode 1 is tested first and so replaces even a full program; in the other branches a
    // full program is left bound.
    if (m_enable[ZRGL_WRITEMODE] == 1)
        updateZOnlyProgram();
    else if (!m_set.useffshader)
        updateSimpleProgram(m);
    else if (!m_fullprogram && m_set.nodupchecks)
        updateFFProgramNoDupCheck(m, p, vb);
    else if (!m_fullprogram)
        updateFFProgram(m, p, vb);
}
