// Assembly programs: ARB vertex and fragment programs and text fragment shaders, picked out of
// program texts that carry several hardware variants, with parameters bound by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

namespace {

// Turns a program text holding several hardware variants into one GL program object with named
// parameters. Creation picks a header by option flags and shader level, cuts the text at the
// matching end marker, uploads it, then reads the #var lines into the effect's name table. Setters
// look up a parameter index through a bind iterator and make the effect current before writing,
// since GL writes local parameters to the bound program. The driver's state caches the current
// vertex and pixel effect; uploading, binding and destroying must all keep that cache in step with
// GL.
constexpr const char* kSourceName = "../../../zr/zrgl/refgl/shaders";
// Both placeholders start with #, which opens a comment in ARB assembly, so one that is left
// unreplaced has no effect on the program.
constexpr const char* kPrecisionPlaceholder = "#%PRECISION_OPTION%";
constexpr const char* kFogPlaceholder = "#%FOG_OPTION%";
constexpr size_t kMaxParamName = 255;

// The first header in text that is not part of an end marker ("#end " + header).
const char* FindHeader(const char* text, const char* header)
{
    // Searching resumes one character after a rejected hit, so a header that follows an end marker
    // is still found.
    for (const char* p = std::strstr(text, header); p; p = std::strstr(p + 1, header)) {
        // The distance test keeps the comparison from reading before the start of text. In "#end
        // !!ARBvp1.0" the header sits at offset 5, the preceding five characters match, and the
        // hit is skipped.
        if (p - text >= 5 && std::strncmp(p - 5, "#end ", 5) == 0)
            continue;
        return p;
    }
    return nullptr;
}

// The end marker of the variant that starts at begin, or null.
const char* FindEnd(const char* begin, const char* header)
{
    const std::string marker = std::string("#end ") + header;
    return std::strstr(begin, marker.c_str());
}

// text with the first placeholder in [0, length) replaced.
std::string Replace(const char* text, size_t length, const char* placeholder, const char* with)
{
    std::string s(text, length);
    const size_t at = s.find(placeholder);
    if (at != std::string::npos)
        s.replace(at, std::strlen(placeholder), with);
    return s;
}

}  // namespace

// A null text gives two null pointers. When just the end marker is missing, begin is still set
// although the result is false, so callers must go by the result.
bool FindProgramVariant(const char* text, const char* header, const char*& begin, const char*& end)
{
    begin = text ? FindHeader(text, header) : nullptr;
    end = begin ? FindEnd(begin, header) : nullptr;
    return begin && end;
}

namespace {

bool Contains(const char* text, size_t length, const char* what)
{
    // The view stops at length, so a placeholder belonging to a later variant in the same text
    // does not count.
    return std::string_view(text, length).find(what) != std::string_view::npos;
}

}  // namespace

// ---- the effect object ----

bool OGLEffect::Less::operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }

// names[0] is the plain program and names[1] the fog one; a program without a fog version passes
// the same name twice.
OGLEffect::OGLEffect(OpenGLRef* o, unsigned t, unsigned plain, unsigned fog) : names{plain, fog}, target(t), owner(o) {}

// The table's keys are strdup copies owned by this object. The GL names are not deleted here;
// DestroyProgram does that before it deletes the effect.
OGLEffect::~OGLEffect()
{
    for (auto& [name, index] : params)
        std::free(const_cast<char*>(name));
}

void OGLEffect::ReadDeclarations(const char* begin, const char* end)
{
    int index = -1;
    const char* p = begin;
    while (p < end) {
        // strstr knows nothing of end and may hit a declaration beyond it, hence the test that
        // follows. The text must be null-terminated.
        const char* hit = std::strstr(p, "#var ");
        if (!hit || hit >= end)
            break;
        p = hit + 5;
        // The line the declaration sits on.
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r' && *lineEnd)
            lineEnd++;
        const char* q = p;
        while (q < lineEnd && (*q == ' ' || *q == '\t'))
            q++;
        const char* nameStart = q;
        while (q < lineEnd && *q != ' ' && *q != '\t')
            q++;
        const size_t nameLength = size_t(q - nameStart);
        // A number on the same line replaces the index; without one the previous line's stays.
        char* after = nullptr;
        // The copy confines strtol to this line: it skips leading white space, newlines included,
        // and would otherwise take a number from the next line.
        const std::string rest(q, lineEnd);
        const long value = std::strtol(rest.c_str(), &after, 10);
        if (after != rest.c_str())
            index = int(value);
        // Advancing before the checks below lets each continue move on to the next line instead of
        // finding the same one again.
        p = lineEnd;
        // No usable index yet: a first declaration without a number, or a negative number, ends
        // the whole scan. With "#var a 3" followed by "#var b", both names get 3.
        if (index < 0)
            break;
        if (nameLength == 0 || nameLength > kMaxParamName)
            continue;  // no name, or one longer than a declaration may be: left out
        const std::string name(nameStart, nameLength);
        if (params.count(name.c_str()))
            continue;  // the first declaration of a name wins
        // The map compares the characters behind its key pointers, so a key needs storage that
        // outlives the local string. The duplicate check comes first so that no copy is made and
        // then dropped.
        params.emplace(strdup(name.c_str()), index);
    }
}

// An unknown or null name stores -1 in both words of the iterator and returns 0. Index 0 is a
// valid parameter, so validity is judged by the sign.
int OGLEffect::GetBindByName(const char* name, ZRGLBindIter* bind)
{
    if (!bind)
        return 0;
    const auto it = name ? params.find(name) : params.end();
    const int index = it == params.end() ? -1 : it->second;
    bind->data[0] = bind->data[1] = uint32_t(index);
    return index >= 0;
}

void OGLEffect::FreeBindIter(ZRGLBindIter* bind)
{
    if (bind)
        bind->data[0] = bind->data[1] = uint32_t(-1);
}

int OGLEffect::IsBindValid(ZRGLBindIter* bind, ZRGL*) { return bind && int32_t(bind->data[0]) >= 0; }

int OGLEffect::Upload(const ZRGLBindIter* bind, const float* values, int count, int floatsInLast)
{
    // An unbound iterator names no parameter: nothing is set.
    if (!values || !bind || int32_t(bind->data[0]) < 0 || !owner || !_glProgramLocalParameter4fvARB)
        return 0;
    // The parameter call below acts on whatever program is bound to the target, so this effect is
    // made current first, and it stays current afterwards.
    if (target == GL_VERTEX_PROGRAM_ARB)
        owner->SetVertexProgram(this);
    else
        owner->SetPixelProgram(this);
    const unsigned index = bind->data[0];
    // A count of 0 writes nothing, yet the effect has become current and the result is 1. A matrix
    // bound at index 8 fills parameters 8 to 11.
    for (int k = 0; k < count; k++) {
        const float* v = values + 4 * k;
        float padded[4] = {0, 0, 0, 0};
        if (k == count - 1 && floatsInLast < 4) {
            // A short last parameter is read only as far as it goes; the rest is 0.
            std::memcpy(padded, v, size_t(floatsInLast) * sizeof(float));
            v = padded;
        }
        _glProgramLocalParameter4fvARB(target, index + unsigned(k), v);
    }
    return 1;
}

int OGLEffect::SetVector4(ZRGLBindIter* bind, const float* v, ZRGL*, int) { return Upload(bind, v, 1, 4); }
int OGLEffect::SetVector3(ZRGLBindIter* bind, const float* v, ZRGL*, int) { return Upload(bind, v, 1, 3); }
int OGLEffect::SetVector2(ZRGLBindIter* bind, const float* v, ZRGL*, int) { return Upload(bind, v, 1, 2); }
int OGLEffect::SetVector1(ZRGLBindIter* bind, const float* v, ZRGL*, int) { return Upload(bind, v, 1, 1); }
int OGLEffect::SetMatrix(ZRGLBindIter* bind, const float* m, ZRGL*, int) { return Upload(bind, m, 4, 4); }

int OGLEffect::SetData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL*, int)
{
    if (!data)
        return 0;
    // Bytes beyond a whole float are dropped. For 30 bytes, floats is 7, count is (7 + 3) / 4 = 2
    // and last is 7 - 4 = 3, so the second parameter is sent with a fourth component of 0.
    const unsigned floats = bytes / 4;
    if (floats == 0)
        return Upload(bind, static_cast<const float*>(data), 0, 4);
    const int count = int((floats + 3) / 4);
    const int last = int(floats - 4 * unsigned(count - 1));
    return Upload(bind, static_cast<const float*>(data), count, last);
}

int OGLEffect::SetTexture(ZRGLBindIter* bind, const ZRGLTexture* texture, int, ZRGL*)
{
    if (!bind || int32_t(bind->data[0]) < 0 || !owner)
        return 0;
    // For a texture the declared index is the texture unit, not a program parameter, so the
    // program need not be current. A null texture switches the unit's target off.
    const int unit = int(bind->data[0]);
    if (texture) {
        owner->enable_tex2d(unit, texture->target);
        owner->set_texture(unit, texture);
    } else {
        owner->disable_tex2d(unit);
    }
    return 1;
}

// ---- creation ----

bool OpenGLRef::UploadProgram(unsigned target, unsigned name, const char* text, size_t length)
{
    _glBindProgramARB(target, name);
    // The bind above went past the cache. Were the old effect left there, the next call to set it
    // would return early with a different program bound.
    if (target == GL_VERTEX_PROGRAM_ARB)
        state->vertexProgram = nullptr;
    else
        state->pixelProgram = nullptr;
    _glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(length), text);
    if (glGetError() == GL_INVALID_OPERATION) {
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        const GLubyte* error = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
        // The number in parentheses is the error's position in the submitted text, not a line
        // number.
        RefLog(kRefErrLog, "%s(%d): %s\n", kSourceName, int(position),
               error ? reinterpret_cast<const char*>(error) : "");
        CheckGLError(kSourceName, __LINE__);
        _glBindProgramARB(target, 0);
        GLuint n = name;
        // A refused name is deleted here, so callers clean up just the other names they generated.
        _glDeleteProgramsARB(1, &n);
        glDisable(target);
        return false;
    }
    CheckGLError(kSourceName, __LINE__);
    return true;
}

ZRGLEffect* OpenGLRef::CreateVertexProgram(const char* text, unsigned, unsigned)
{
    if (!text || !state || !(optionFlags & kOptShaders) || !(optionFlags & kOptVertexPrograms) ||
        numTextureUnits <= 2 || !_glProgramStringARB)
        return nullptr;
    const char* begin = nullptr;
    const char* header = nullptr;
    // With ATI fragment shaders and no ARB fragment programs, the ATI vertex variant is required:
    // a text without it yields null and does not fall back to !!ARBvp1.0. The 3.0 variant, by
    // contrast, is chosen only if the text has it.
    if ((optionFlags & kOptATIFragmentShaders) && !(optionFlags & kOptFragmentPrograms)) {
        header = "!!ATIvs1.0";
    } else if ((optionFlags & kOptShaderModel3) && FindHeader(text, "!!ARBvp3.0")) {
        header = "!!ARBvp3.0";
    } else {
        header = "!!ARBvp1.0";
    }
    begin = FindHeader(text, header);
    if (!begin)
        return nullptr;
    const char* end = FindEnd(begin, header);
    if (!end)
        return nullptr;
    // A rewritten header goes into a private copy; the variant is submitted from there.
    std::string copy;
    const char* source = begin;
    size_t length = size_t(end - begin);
    if (std::strcmp(header, "!!ARBvp1.0") != 0) {
        copy.assign(begin);
        // The headers are all ten characters long, so length, measured in the original text, still
        // ends the variant at the same place in the copy.
        copy.replace(0, std::strlen(header), "!!ARBvp1.0");
        source = copy.c_str();
    }
    GLuint name = 0;
    _glGenProgramsARB(1, &name);
    if (!UploadProgram(GL_VERTEX_PROGRAM_ARB, name, source, length))
        return nullptr;
    // Starts at 1 so that a program is accepted when the query function is not available.
    GLint native = 1;
    if (_glGetProgramivARB)
        _glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    if (native == 0) {
        _glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        glDisable(GL_VERTEX_PROGRAM_ARB);
        _glDeleteProgramsARB(1, &name);
        return nullptr;
    }
    auto* effect = new OGLEffect(this, GL_VERTEX_PROGRAM_ARB, name, name);
    programs.push_front(effect);
    // The scan runs to the end of the text, past this variant's end marker, so later #var lines
    // can add names. A name declared in this variant keeps its index, because the first
    // declaration wins.
    effect->ReadDeclarations(source, source + std::strlen(source));
    return effect;
}

ZRGLEffect* OpenGLRef::CreatePixelProgram(const char* text, unsigned)
{
    if (!text || !state || !(optionFlags & kOptShaders) || !_glProgramStringARB)
        return nullptr;
    const char* header = nullptr;
    unsigned target = GL_FRAGMENT_PROGRAM_ARB;
    // The order sets the preference: fp3.0 from level 512, then fp1.0 from 265, then the ATI text
    // shader from 260. At level 262 a text with both of the latter gives the ATI one, and below
    // 260 there is no pixel program.
    if ((optionFlags & kOptShaderModel3) && (optionFlags & kOptFragmentPrograms) && shaderLevel >= 512 &&
        FindHeader(text, "!!ARBfp3.0")) {
        header = "!!ARBfp3.0";
    } else if (shaderLevel < 260) {
        return nullptr;
    } else if (shaderLevel >= 265 && (optionFlags & kOptFragmentPrograms) && FindHeader(text, "!!ARBfp1.0")) {
        header = "!!ARBfp1.0";
    } else if ((optionFlags & kOptATIFragmentShaders) && FindHeader(text, "!!ATIfs1.0")) {
        header = "!!ATIfs1.0";
        target = GL_TEXT_FRAGMENT_SHADER_ATI;
    } else {
        return nullptr;
    }
    // Cannot be null here, since each branch that sets a header has already found it in the text.
    const char* begin = FindHeader(text, header);
    const char* end = FindEnd(begin, header);
    if (!end)
        return nullptr;
    std::string copy;
    const char* source = begin;
    size_t length = size_t(end - begin);
    if (std::strcmp(header, "!!ARBfp3.0") == 0) {
        copy.assign(begin);
        copy.replace(0, std::strlen(header), "!!ARBfp1.0");
        source = copy.c_str();
    }
    // The precision hint: a rebuilt variant, which ends where its end marker was.
    std::string rebuilt;
    bool rebuiltVariant = false;
    if (shaderLevel == 265 && Contains(source, length, kPrecisionPlaceholder)) {
        // The replacement changes the size, so source and length both move to the rebuilt string,
        // which must stay unmodified until the declarations are read.
        rebuilt = Replace(source, length, kPrecisionPlaceholder, "OPTION ARB_precision_hint_fastest;");
        source = rebuilt.c_str();
        length = rebuilt.size();
        rebuiltVariant = true;
    }
    GLuint plain = 0, fog = 0;
    // One text becomes two programs that differ in the fog option, so that binding can choose by
    // fog state without assembling again.
    if (Contains(source, length, kFogPlaceholder)) {
        GLuint pair[2] = {0, 0};
        _glGenProgramsARB(2, pair);
        plain = pair[0];
        fog = pair[1];
        const std::string fogText = Replace(source, length, kFogPlaceholder, "OPTION ARB_fog_linear;");
        const std::string plainText = Replace(source, length, kFogPlaceholder, "");
        if (!UploadProgram(target, fog, fogText.data(), fogText.size())) {
            _glDeleteProgramsARB(1, &plain);  // the pair goes together
            return nullptr;
        }
        if (!UploadProgram(target, plain, plainText.data(), plainText.size())) {
            // The fog program was already accepted, while the refused plain one was deleted by
            // UploadProgram; this removes the survivor.
            _glDeleteProgramsARB(1, &fog);
            return nullptr;
        }
    } else {
        _glGenProgramsARB(1, &plain);
        // Equal names mark a program without a separate fog version, and DestroyProgram then
        // deletes just one.
        fog = plain;
        if (!UploadProgram(target, plain, source, length))
            return nullptr;
    }
    auto* effect = new OGLEffect(this, target, plain, fog);
    programs.push_front(effect);
    effect->ReadDeclarations(source, rebuiltVariant ? source + length : source + std::strlen(source));
    return effect;
}

// ---- binding and destruction ----

void OpenGLRef::SetVertexProgram(const ZRGLEffect* effect)
{
    if (!state)
        return;
    // With the options off, a request for an effect becomes a request for none, which also unbinds
    // the one that is current.
    if (!(optionFlags & kOptShaders) || !(optionFlags & kOptVertexPrograms))
        effect = nullptr;
    if (effect == state->vertexProgram)
        return;
    if (effect) {
        const auto* e = static_cast<const OGLEffect*>(effect);
        // The target is already enabled while another vertex program is current, so it is switched
        // on just when coming from none.
        if (!state->vertexProgram)
            glEnable(e->target);
        _glBindProgramARB(e->target, e->Name(state->fogEnabled != 0));
    } else {
        // The cached effect is not null here: a null effect equal to the cache has already
        // returned above.
        const auto* old = static_cast<const OGLEffect*>(state->vertexProgram);
        _glBindProgramARB(old->target, 0);
        glDisable(old->target);
    }
    state->vertexProgram = effect;
}

void OpenGLRef::SetPixelProgram(const ZRGLEffect* effect)
{
    if (!state)
        return;
    if (!(optionFlags & kOptShaders) || !(optionFlags & (kOptFragmentPrograms | kOptATIFragmentShaders)))
        effect = nullptr;
    if (effect == state->pixelProgram)
        return;
    const auto* old = static_cast<const OGLEffect*>(state->pixelProgram);
    if (effect) {
        const auto* e = static_cast<const OGLEffect*>(effect);
        // Pixel effects use one of two targets, ARB fragment program or ATI text shader. When the
        // kind changes, the old target is disabled so that both are not left enabled.
        if (old && old->target != e->target) {
            glDisable(old->target);
            glEnable(e->target);
        } else if (!old) {
            glEnable(e->target);
        }
        _glBindProgramARB(e->target, e->Name(state->fogEnabled != 0));
    } else {
        _glBindProgramARB(old->target, 0);
        glDisable(old->target);
    }
    state->pixelProgram = effect;
}

void OpenGLRef::InvalidateProgram(ZRGLEffect* effect)
{
    if (!effect || !state)
        return;
    const auto* e = static_cast<const OGLEffect*>(effect);
    _glBindProgramARB(e->target, 0);
    glDisable(e->target);
    // Forgetting the effect makes the next set call bind again, and keeps the cache from pointing
    // at an object that DestroyProgram is about to delete.
    if (state->vertexProgram == effect)
        state->vertexProgram = nullptr;
    else if (state->pixelProgram == effect)
        state->pixelProgram = nullptr;
}

void OpenGLRef::DestroyProgram(ZRGLEffect* effect)
{
    if (!effect || !state)
        return;
    InvalidateProgram(effect);
    auto* e = static_cast<OGLEffect*>(effect);
    // Without a fog version both entries hold the same name, which the second call below deletes
    // once.
    if (e->names[1] != e->names[0])
        _glDeleteProgramsARB(1, &e->names[1]);
    _glDeleteProgramsARB(1, &e->names[0]);
    programs.remove(effect);
    delete e;
}

void OpenGLRef::DestroyAllPrograms()
{
    if (state) {
        // Unbinding reads the target from the cached effects, so it has to happen while they still
        // exist.
        SetVertexProgram(nullptr);
        SetPixelProgram(nullptr);
    }
    // Both branches must shrink the list for the loop to end. DestroyProgram returns without
    // removing anything when there is no state, which is why that case is handled separately.
    while (!programs.empty()) {
        ZRGLEffect* effect = programs.front();
        if (state) {
            DestroyProgram(effect);
        } else {
            // No context to delete in: the objects alone go.
            programs.pop_front();
            delete static_cast<OGLEffect*>(effect);
        }
    }
}
