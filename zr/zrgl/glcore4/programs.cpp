// GLSL programs: compiling the sections of the system's shader files into fog-less and
// fogged variants, linking full programs, their parameters by name with client copies, and
// the uniform blocks uploaded once per draw.
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zr/kernel/zrmalloc.h"
#include "zr/math/matrix.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/glcore4/glslsource.h"

namespace {

// The position in this array is the attribute location: CreateFullProgram binds entry a to
// location a, so reordering the names changes which vertex array feeds which input.
constexpr const char* kAttribNames[7] = {"input_position", "input_normal", "input_color", "input_tex0",
                                         "input_tex1",     "input_tex2",   "input_tex3"};

// Counts the 4-byte scalars of a uniform type; BuildParameters turns this into strides and slot
// sizes. Samplers count as one because their value is an int unit number. A type not listed gives
// 0.
int Components(GLenum type)
{
    switch (type) {
    case GL_FLOAT: case GL_INT: case GL_BOOL: case GL_SAMPLER_2D: case GL_SAMPLER_CUBE: return 1;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: return 3;
    case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_BOOL_VEC4: return 4;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
    }
}

bool Failed(GLuint object, bool program)
{
    // Starting from GL_FALSE makes a query that writes nothing count as a failure.
    GLint ok = GL_FALSE;
    if (program)
        glGetProgramiv(object, GL_LINK_STATUS, &ok);
    else
        glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
    return ok != GL_TRUE;
}

// Read as int32_t, each word becomes -1, the "no entry" index that IsBindValid, Store and
// SetTexture test for.
void InvalidIter(ZRGLBindIter* b)
{
    for (uint32_t& d : b->data)
        d = uint32_t(-1);
}

}  // namespace

// ---- compiling and linking ----

OGLEffect* OpenGLES::CompileProgram(const char* source, bool fragment)
{
    if (!source || m_set.usenonshader)
        return nullptr;
    const size_t length = std::strlen(source);
    const GLSLSection section = FindGLSLSection(source, length, fragment);
    // A section that GL would have to take cut short is refused, not truncated.
    if (!section.found || section.end - section.start > kGLSLMaxSection)
        return nullptr;
    // Two variants are built when fog shaders are switched on and the source needs them; variant 0
    // is fog-less, variant 1 fogged.
    const int variants =
        (m_set.usefogshaders == 0 || !GLSLNeedsFogVariant(source, length, section, fragment)) ? 1 : 2;
    const bool es100 = std::strcmp(section.version, "#version 100\n") == 0;
    GLuint shaders[2] = {0, 0};
    for (int v = 0; v < variants; v++) {
        const bool fogged = v == 1;
        const std::string preamble = GLSLPreamble(fragment, fogged);
        const std::string varyings = GLSLVaryings(fragment, fogged, es100);
        const std::string modes = fragment ? GLSLTextureModeLines(m_enable[ZRGL_ETC1] != 0) : std::string();
        // GL joins the strings in this order. The version line has to lead because GLSL allows
        // nothing but comments and white space before #version.
        const char* strings[5] = {section.version, preamble.c_str(), varyings.c_str(), modes.c_str(),
                                  source + section.start};
        // A length of -1 means null-terminated. The section is a slice of the source with no
        // terminator at its end, so its length is given explicitly.
        const GLint lengths[5] = {-1, -1, -1, -1, GLint(section.end - section.start)};
        shaders[v] = glCreateShader(fragment ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
        glShaderSource(shaders[v], 5, strings, lengths);
        glCompileShader(shaders[v]);
        if (Failed(shaders[v], false)) {
            // Runs up to and including v, so when the fogged variant fails, the fog-less shader
            // already compiled is deleted as well.
            for (int k = 0; k <= v; k++)
                glDeleteShader(shaders[k]);
            return nullptr;
        }
    }
    // Equal names in both places are the mark of a single variant; linking, parameter building and
    // destruction test for it.
    if (variants == 1)
        shaders[1] = shaders[0];
    auto* e = new OGLEffect(this, fragment ? OGLEffect::kPixel : OGLEffect::kVertex, shaders[0], shaders[1]);
    m_effectlist.push_back(e);
    return e;
}

ZRGLEffect* OpenGLES::CreateVertexProgram(const char* source, unsigned, unsigned)
{
    return CompileProgram(source, false);
}

ZRGLEffect* OpenGLES::CreatePixelProgram(const char* source, unsigned) { return CompileProgram(source, true); }

ZRGLEffect* OpenGLES::CreateFullProgram(ZRGLEffect* vertex, ZRGLEffect* pixel)
{
    auto* vs = dynamic_cast<OGLEffect*>(vertex);
    auto* ps = dynamic_cast<OGLEffect*>(pixel);
    if (!vs || !ps)
        return nullptr;
    // With one variant a single program is linked and then stored for both fog states.
    const int count = vs->m_names[0] == vs->m_names[1] ? 1 : 2;
    GLuint programs[2] = {0, 0};
    for (int v = 0; v < count; v++) {
        programs[v] = glCreateProgram();
        glAttachShader(programs[v], vs->m_names[v]);
        // A pixel shader with one variant holds the same name in both places, so it can link into
        // both programs.
        glAttachShader(programs[v], ps->m_names[v]);
        // Attribute bindings take effect at link time, so they must come before glLinkProgram.
        for (GLuint a = 0; a < 7; a++)
            glBindAttribLocation(programs[v], a, kAttribNames[a]);
        glLinkProgram(programs[v]);
        if (Failed(programs[v], true)) {
            for (int k = 0; k <= v; k++)
                glDeleteProgram(programs[k]);
            return nullptr;
        }
    }
    if (count == 1)
        programs[1] = programs[0];
    auto* e = new OGLEffect(this, OGLEffect::kFull, programs[0], programs[1]);
    // Has to follow a successful link, since it asks GL for the active uniforms of the programs.
    e->BuildParameters();
    m_effectlist.push_back(e);
    glUseProgram(0);
    // The cached name is reset together with GL's, otherwise UseFullProgram could take a program
    // for current and skip glUseProgram.
    m_programinuse = 0;
    m_fullprogram = nullptr;
    m_currenteffect = nullptr;
    return e;
}

// The argument is tested for null and nothing more: whichever program is in use is dropped, not
// just this one.
void OpenGLES::InvalidateProgram(ZRGLEffect* effect)
{
    if (!effect)
        return;
    glUseProgram(0);
    m_fullprogram = nullptr;
    m_programinuse = 0;
    m_currenteffect = nullptr;
}

void OpenGLES::DestroyProgram(ZRGLEffect* effect)
{
    auto* e = dynamic_cast<OGLEffect*>(effect);
    if (!e)
        return;
    // Clears the driver's pointers before the object goes away, so none of them is left pointing
    // at freed memory.
    InvalidateProgram(e);
    const bool full = e->m_kind == OGLEffect::kFull;
    for (int v = 0; v < 2; v++) {
        // A single-variant effect has one GL object under two names, which is deleted once.
        if (v == 1 && e->m_names[1] == e->m_names[0])
            break;
        if (full)
            glDeleteProgram(e->m_names[v]);
        else
            glDeleteShader(e->m_names[v]);
    }
    // Removing the entry is also what lets the loop in DestroyAllEffects come to an end.
    m_effectlist.erase(std::remove(m_effectlist.begin(), m_effectlist.end(), e), m_effectlist.end());
    if (m_currenteffect == e)
        m_currenteffect = nullptr;
    delete e;
}

void OpenGLES::DestroyAllEffects()
{
    while (!m_effectlist.empty())
        DestroyProgram(m_effectlist.back());
    m_fullprogram = nullptr;
    m_currenteffect = nullptr;
}

// Makes the variant for the present fog state current and skips the GL call when it already is.
// Null or a lone shader clears m_fullprogram but leaves GL's program as it was.
void OpenGLES::UseFullProgram(const ZRGLEffect* effect)
{
    m_currenteffect = dynamic_cast<const OGLEffect*>(effect);
    auto* e = const_cast<OGLEffect*>(m_currenteffect);
    if (!e || e->m_kind != OGLEffect::kFull) {
        m_fullprogram = nullptr;
        return;
    }
    m_fullprogram = e;
    const unsigned program = e->m_names[e->Variant()];
    if (program == m_programinuse)
        return;
    glUseProgram(program);
    // Must be set before the SetVector1 calls below: they go through Store, which calls this
    // method again, and the match with m_programinuse is what stops the recursion.
    m_programinuse = program;
    m_programswitches++;
    if (e->IsBindValid(&e->m_flip, this)) {
        int tw = 0, th = 0;
        TargetSize(tw, th);
        // The share of the target's height that the viewport covers, and half of the rest. A
        // 540-pixel viewport in a 1080-pixel target gives r = 0.5 and half = 0.25. A target height
        // of 0 gives 1 and 0.
        const float r = th > 0 ? float(m_viewportpx[3]) / float(th) : 1.0f;
        const float half = (1.0f - r) * 0.5f;
        e->SetVector1(&e->m_flip, &r, this, 0);
        // Needs no validity test of its own, because Store ignores an index of -1.
        e->SetVector1(&e->m_half, &half, this, 0);
    }
}

// ---- the program object ----

OGLEffect::OGLEffect(OpenGLES* owner, unsigned kind, unsigned fogless, unsigned fogged)
    : m_names{fogless, fogged}, m_kind(kind), m_owner(owner)
{
    // Lone shaders keep these invalid; for full programs BuildParameters looks them up.
    InvalidIter(&m_flip);
    InvalidIter(&m_half);
}

OGLEffect::~OGLEffect()
{
    // A single-variant program shares its slots between both variants.
    const int variants = m_names[1] == m_names[0] ? 1 : 2;
    // Frees the uniform buffers, the client block and the parameter names. The GL programs or
    // shaders themselves are deleted by DestroyProgram.
    for (int v = 0; v < variants; v++)
        for (Slot& s : m_slots[v])
            if (s.buffer)
                glDeleteBuffers(1, &s.buffer);
    ZRfree(m_block);
    for (Param& p : m_params)
        ZRfree(p.name);
}

// Picks the index into m_names, m_entries and m_slots. It follows the owner's fog switch, so the
// result can change between two calls on the same effect.
int OGLEffect::Variant() const { return m_owner && m_owner->m_fogenabled ? 1 : 0; }

void OGLEffect::BuildParameters()
{
    // Per variant: the entries with their offsets inside their slots; then the client
    // block is laid out slot after slot over both variants.
    std::vector<uint32_t> offsets[2];
    // Slot 0 holds plain uniforms, slots 1 to 6 hold uniform blocks 0 to 5. Sizes are gathered
    // first, then offsets, then the block is allocated, and last the copy pointers are set.
    const int variants = m_names[1] == m_names[0] ? 1 : 2;
    for (int v = 0; v < 2; v++) {
        const GLuint program = m_names[v];
        if (v == 1 && variants == 1) {
            m_entries[1] = m_entries[0];
            offsets[1] = offsets[0];
            for (Param& p : m_params)
                p.index[1] = p.index[0];
            for (int s = 0; s < 7; s++)
                m_slots[1][s] = m_slots[0][s];
            // The fogged variant is the same program: its copies are the same bytes.
            continue;
        }
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; i++) {
            char name[128] = {0};
            GLsizei len = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, GLuint(i), sizeof name, &len, &size, &type, name);
            const GLint location = glGetUniformLocation(program, name);
            GLint block = -1, offset = -1, stride = 0;
            const GLuint index = GLuint(i);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &stride);
            // Built-ins report neither a location nor a block: nothing may write them.
            if (location < 0 && (block < 0 || block >= 6))
                continue;
            std::string listed = name;
            // GL reports an array by its first element; it is listed with its length instead.
            // "lights[0]" of size 4 becomes "lights[4]", and that is the name a lookup must use.
            if (listed.size() > 3 && listed.compare(listed.size() - 3, 3, "[0]") == 0)
                listed = listed.substr(0, listed.size() - 3) + "[" + std::to_string(size) + "]";
            const int comps = Components(type);
            Entry entry{};
            uint32_t own = 0;
            if (location >= 0) {
                entry.slot = 0;
                entry.code = uint32_t(location);
                entry.stride = uint32_t(comps) * 4u;
                // Plain uniforms are packed without padding: a vec4, a float and a mat4 get
                // offsets 0, 16 and 20, and the slot ends at 84 bytes.
                own = m_slots[v][0].size;
                m_slots[v][0].size += uint32_t(comps) * uint32_t(size) * 4u;
            } else {
                // Block members sit at GL's offsets and strides, so the slot's bytes are the
                // block's layout and upload as they are.
                entry.slot = block + 1;
                // Slot in the upper 16 bits, byte offset in the lower: offset 64 in slot 2 gives
                // 0x20040.
                entry.code = (uint32_t(entry.slot) << 16) | uint32_t(offset);
                entry.stride = stride > 0 ? uint32_t(stride) : uint32_t(comps) * 4u;
                own = uint32_t(offset);
                GLint datasize = 0;
                glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_DATA_SIZE, &datasize);
                m_slots[v][entry.slot].size = uint32_t(datasize);
            }
            const int entryIndex = int(m_entries[v].size());
            m_entries[v].push_back(entry);
            offsets[v].push_back(own);
            // Both variants share one parameter per name. GL may number the uniforms differently
            // in each, so an index is kept per variant, and -1 stays where a variant lacks the
            // name.
            auto it = std::find_if(m_params.begin(), m_params.end(),
                                   [&](const Param& p) { return listed == p.name; });
            if (it != m_params.end()) {
                it->index[v] = entryIndex;
            } else {
                Param p{ZRstrdup(listed.c_str()), {-1, -1}};
                p.index[v] = entryIndex;
                m_params.push_back(p);
            }
        }
        for (int s = 1; s < 7; s++) {
            Slot& slot = m_slots[v][s];
            if (!slot.size)
                continue;
            glGenBuffers(1, &slot.buffer);
            glBindBuffer(GL_UNIFORM_BUFFER, slot.buffer);
            glBufferData(GL_UNIFORM_BUFFER, slot.size, nullptr, GL_DYNAMIC_DRAW);
            // Block s - 1 reads from binding point s - 1, the same numbering BindUniformBuffers
            // uses.
            glUniformBlockBinding(program, GLuint(s - 1), GLuint(s - 1));
        }
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    uint32_t total = 0;
    for (int v = 0; v < variants; v++)
        for (Slot& s : m_slots[v]) {
            s.offset = total;
            total += s.size;
        }
    // Repeats the earlier copy because the offsets were assigned after it.
    if (variants == 1)
        for (int s = 0; s < 7; s++)
            m_slots[1][s] = m_slots[0][s];
    m_block = static_cast<uint8_t*>(ZRmalloc(std::max<uint32_t>(total, 1)));
    // The 0xff fill matches no ordinary value, so the first Store of a parameter differs from its
    // copy and gets sent.
    std::memset(m_block, 0xff, std::max<uint32_t>(total, 1));
    for (int v = 0; v < 2; v++)
        for (size_t i = 0; i < m_entries[v].size(); i++) {
            Entry& e = m_entries[v][i];
            // Possible only now, when the block's address and the slot offsets are both known.
            e.copy = m_block + m_slots[v][e.slot].offset + offsets[v][i];
        }
    GetBindByName("textureFlip", &m_flip);
    GetBindByName("halfScreenCompensator", &m_half);
}

// Fills words 0 and 1 with the fog-less and fogged entry indices, and words 2 and 3 with those of
// a companion named with "_alpha", if there is one. Returns 1 when either variant has the name, so
// one index may still be -1.
int OGLEffect::GetBindByName(const char* name, ZRGLBindIter* bind)
{
    if (!bind)
        return 0;
    InvalidIter(bind);
    if (!name || m_kind != kFull)
        return 0;
    auto find = [&](const char* n) -> const Param* {
        for (const Param& p : m_params)
            if (std::strcmp(p.name, n) == 0)
                return &p;
        return nullptr;
    };
    const Param* p = find(name);
    if (!p)
        return 0;
    bind->data[0] = uint32_t(p->index[0]);
    bind->data[1] = uint32_t(p->index[1]);
    char alpha[80];
    const int n = snprintf(alpha, sizeof alpha, "%s_alpha", name);
    // snprintf returns the length it needed, so a name over 73 characters, whose "_alpha" form
    // would be cut short, gets no companion lookup.
    if (n > 0 && size_t(n) < sizeof alpha)
        if (const Param* a = find(alpha)) {
            bind->data[2] = uint32_t(a->index[0]);
            bind->data[3] = uint32_t(a->index[1]);
        }
    return 1;
}

void OGLEffect::FreeBindIter(ZRGLBindIter* bind)
{
    if (bind)
        InvalidIter(bind);
}

// Answers for the current fog state; the same binding can be valid with fog on and invalid with it
// off.
int OGLEffect::IsBindValid(ZRGLBindIter* bind, ZRGL*)
{
    return bind && int32_t(bind->data[Variant()]) >= 0 ? 1 : 0;
}

namespace {
enum Upload : unsigned { kU4f, kU3f, kU2f, kU1f, kUMat, kU4i };
}

int OGLEffect::Store(ZRGLBindIter* bind, const void* data, unsigned bytes, int element, unsigned upload,
                     unsigned count)
{
    if (!data || !bind || m_kind != kFull)
        return 0;
    // glUniform calls write to the program in use, so this one has to be current first.
    m_owner->UseFullProgram(this);
    const int v = Variant();
    const int index = int32_t(bind->data[v]);
    if (index < 0 || size_t(index) >= m_entries[v].size())
        return 1;
    Entry& e = m_entries[v][size_t(index)];
    // For a run of several vec4s, element counts whole runs: with 64 bytes, element 2 starts at
    // byte 128 and location code + 8. Otherwise it counts array elements by the uniform's stride,
    // which in a block includes the padding.
    const uint32_t step = (upload == kU4f || upload == kU4i) && count != 1 ? bytes : e.stride;
    uint8_t* at = e.copy + size_t(element) * step;
    Slot& slot = m_slots[v][e.slot];
    // Nothing is written outside the program's own copies.
    const size_t used = size_t(at - (m_block + slot.offset)) + bytes;
    // Tested before the memcmp, which would already read at that address.
    if (element < 0 || used > slot.size)
        return 1;
    if (std::memcmp(at, data, bytes) == 0)
        return 1;
    std::memcpy(at, data, bytes);
    if (e.slot != 0) {
        // Block data waits for UpdateUniformBuffers. The mark is the furthest byte written: 16
        // bytes at offset 32 raise it to 48, and a lower write leaves it there.
        slot.dirty = std::max<uint32_t>(slot.dirty, uint32_t(used));
        return 1;
    }
    // The max keeps the division defined for a type whose stride is 0.
    const GLint location = GLint(e.code) + element * GLint(step / std::max<uint32_t>(e.stride, 1));
    const auto* f = reinterpret_cast<const GLfloat*>(at);
    switch (upload) {
    case kU4f: glUniform4fv(GLint(e.code) + element * GLint(count), GLsizei(count), f); break;
    case kU4i: glUniform4iv(GLint(e.code) + element * GLint(count), GLsizei(count), reinterpret_cast<const GLint*>(at)); break;
    case kU3f: glUniform3fv(location, 1, f); break;
    case kU2f: glUniform2fv(location, 1, f); break;
    case kU1f: glUniform1fv(location, 1, f); break;
    case kUMat: glUniformMatrix4fv(location, 1, GL_FALSE, f); break;
    default: break;
    }
    return 1;
}

// In these four the byte count is four per component, and the upload kind must fit the uniform's
// GLSL type, or GL rejects the call.
int OGLEffect::SetVector4(ZRGLBindIter* b, const float* v, ZRGL*, int element) { return Store(b, v, 16, element, kU4f, 1); }
int OGLEffect::SetVector3(ZRGLBindIter* b, const float* v, ZRGL*, int element) { return Store(b, v, 12, element, kU3f, 1); }
int OGLEffect::SetVector2(ZRGLBindIter* b, const float* v, ZRGL*, int element) { return Store(b, v, 8, element, kU2f, 1); }
int OGLEffect::SetVector1(ZRGLBindIter* b, const float* v, ZRGL*, int element) { return Store(b, v, 4, element, kU1f, 1); }

int OGLEffect::SetMatrix(ZRGLBindIter* b, const float* m, ZRGL*, int element)
{
    if (!m)
        return 0;
    zrmatrix in, out;
    std::memcpy(in, m, sizeof in);
    // The upload passes GL_FALSE for transpose, so GL takes the floats in column order; the matrix
    // is turned here, and the stored copy holds the turned form.
    TransposeMatrix(out, in);
    return Store(b, out, 64, element, kUMat, 1);
}

int OGLEffect::SetData(ZRGLBindIter* b, const void* data, unsigned bytes, ZRGL*, int element)
{
    // The count is in vec4s: 48 bytes make 3, and element 1 then starts 48 bytes and 3 locations
    // further on.
    return Store(b, data, bytes, element, kU4f, bytes / 16);
}

int OGLEffect::SetIData(ZRGLBindIter* b, const void* data, unsigned bytes, ZRGL*, int element)
{
    return Store(b, data, bytes, element, kU4i, bytes / 16);
}

// Binds the texture to the unit and points the sampler at it. A program with an "_alpha" sampler
// also gets the texture's alphatex six units higher, so unit 1 pairs with unit 7.
int OGLEffect::SetTexture(ZRGLBindIter* b, const ZRGLTexture* texture, int unit, ZRGL*)
{
    if (!b || m_kind != kFull)
        return 0;
    m_owner->UseFullProgram(this);
    const int v = Variant();
    m_owner->set_texture(unit, texture);
    auto sampler = [&](int index, int u) {
        if (index < 0 || size_t(index) >= m_entries[v].size())
            return;
        Entry& e = m_entries[v][size_t(index)];
        if (e.slot != 0)
            return;
        const GLint value = u;
        // The unit number is resent when it changed, or regardless when the texture carries flag
        // 0x40.
        if (std::memcmp(e.copy, &value, 4) != 0 || (texture && (texture->flags & 0x40))) {
            std::memcpy(e.copy, &value, 4);
            glUniform1i(GLint(e.code), value);
        }
    };
    sampler(int32_t(b->data[v]), unit);
    if (int32_t(b->data[2 + v]) >= 0) {
        m_owner->set_texture(unit + 6, texture ? texture->alphatex : nullptr);
        sampler(int32_t(b->data[2 + v]), unit + 6);
    }
    return 1;
}

// Sends what Store has left in the client block for variant v, from the start of each changed slot
// to its furthest written byte, in one call per slot.
void OGLEffect::UpdateUniformBuffers(int v)
{
    bool uploaded = false;
    for (int s = 1; s < 7; s++) {
        Slot& slot = m_slots[v][s];
        if (!slot.buffer || slot.dirty == 0)
            continue;
        const uint32_t end = slot.dirty;
        slot.dirty = 0;
        glBindBuffer(GL_UNIFORM_BUFFER, slot.buffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, end, m_block + slot.offset);
        uploaded = true;
    }
    if (uploaded)
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Indexed binding points belong to the context, not the program, so another program's buffers may
// occupy them until this runs.
void OGLEffect::BindUniformBuffers(int v)
{
    for (int s = 1; s < 7; s++)
        if (m_slots[v][s].buffer)
            glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(s - 1), m_slots[v][s].buffer);
}
