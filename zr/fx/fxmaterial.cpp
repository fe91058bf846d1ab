/*
 * Builds a drawable material from an effect item's text parameters and drives it while meshes are
 * drawn. An FXMaterial either describes one renderer material or holds a list of passes,
 * themselves FXMaterials, and hands updates, bindings and pass starts on to them. Loading turns
 * text into colour keys, textures, programs and constants, and turns values that start with '_'
 * into bindings looked up by name on the object being drawn. Update sets the time and the colour
 * derived from it, BeginPass uses that time for the texture transform, and EndPass must follow
 * with the same render pass number to undo temporary changes. The hooks installed at the end give
 * other code access through function pointers.
 */
#include "zr/fx/fxmaterial.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "zr/archive/media.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/kernel/zrlog.h"
#include "zr/math/envelope.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

// Three numbers, missing ones 0.
void ReadVector(const char* s, float out[3])
{
    // sscanf leaves the outputs it does not reach untouched, so the defaults must be stored first:
    // "0.5 2" gives 0.5, 2, 0.
    out[0] = out[1] = out[2] = 0;
    std::sscanf(s, "%f %f %f", &out[0], &out[1], &out[2]);
}

// Four numbers, missing ones 1.
void ReadColor(const char* s, float out[4])
{
    // With the defaults at 1, a colour written with three numbers is opaque: "1 0 0" gives 1, 0,
    // 0, 1.
    out[0] = out[1] = out[2] = out[3] = 1;
    std::sscanf(s, "%f %f %f %f", &out[0], &out[1], &out[2], &out[3]);
}

// Text that does not start with a number gives 0, and anything after the number is ignored.
float ReadNumber(const char* s) { return float(std::strtod(s, nullptr)); }

void SetColor(gcolor& c, const float v[4])
{
    c.r = v[0];
    c.g = v[1];
    c.b = v[2];
    c.a = v[3];
}

// Folds "no effect" and "effect without a driver program" into one null result, so callers need a
// single test before they use a program. The attribute turns off the sanitizer's vptr check for
// this member access.
__attribute__((no_sanitize("vptr"))) ZRGLEffect* DriverProgram(const ZREffect* e) { return e ? e->program : nullptr; }

// Bends a blend fraction between 0 and 1 while leaving both ends where they are. For u = 0.25,
// fade 1 gives 0.0625 (slow start), fade 2 gives 0.5 (fast start) and other values give 0.25.
float Shape(int fade, float u)
{
    switch (fade) {
    case 1: return u * u;
    case 2: return std::sqrt(u);
    default: return u;
    }
}

// Gives back the references held in the three program slots and clears them. The linked program
// goes together with its two halves, so a slot cannot keep a link to a pair that has been
// replaced.
void ReleaseProgramSlots(ZRMaterial* m)
{
    for (ZREffect** slot : {&m->fragmenteffect, &m->vertexeffect, &m->programeffect}) {
        if (*slot && g_supervisor)
            g_supervisor->ReleaseEffect(*slot);
        *slot = nullptr;
    }
}

}  // namespace

// The name is kept because Reload finds the item again by it. A null item leaves an empty
// material, the same state in which LoadPasses starts a pass.
FXMaterial::FXMaterial(const FXInfoItem* item)
{
    if (!item)
        return;
    if (item->GetName())
        m_name = item->GetName();
    LoadTechniques(item);
}

// Passes and frames go before the material, because ReleaseFrames still needs the material to
// clear its first texture slot.
FXMaterial::~FXMaterial()
{
    ReleasePasses();
    ReleaseFrames();
    m_envelope.reset();
    if (m_material && g_supervisor)
        g_supervisor->ReleaseMaterial(m_material);
    m_material = nullptr;
}

// Fetches a parameter as text and handles the two indirect forms on the way. A null result means
// "keep the default", whether the key is absent or its value comes from the object at draw time.
const char* FXMaterial::Param(const FXInfoItem* item, const FXInfoItem* base, const char* key, int32_t kind)
{
    const char* v = item ? item->GetParam(key) : nullptr;
    // "/Tint" in a pass stands for the value of "Tint" in the base item. This goes one step deep,
    // but it comes before the '_' test, so the base value may itself be a binding.
    if (v && base && v[0] == '/')
        v = base->GetParam(v + 1);
    // "_glowcolor" is recorded as a binding to the object value "glowcolor" with the caller's
    // kind. It goes into set 0, which BindObjectTextures applies for render passes other than 1.
    if (v && v[0] == '_') {
        Binding b;
        b.value = v + 1;
        b.kind = kind;
        m_bindings[0].push_back(b);
        return nullptr;
    }
    return v;
}

void FXMaterial::ReleaseFrames()
{
    // Update puts frames into slot 0 without adding a reference. The slot is therefore emptied
    // first, so that the material is not left pointing at a texture that has been given back.
    if (!m_frames.empty() && m_material)
        m_material->textures[0] = nullptr;
    for (ZRTexture* t : m_frames)
        if (t && g_supervisor)
            g_supervisor->ReleaseTexture(t);
    m_frames.clear();
}

// An item without "Techniques" is read directly as a single pass. Otherwise the named list is
// tried in row order and the first technique whose passes can all be read is used, so rows should
// go from the most demanding to the simplest.
bool FXMaterial::LoadTechniques(const FXInfoItem* item)
{
    const char* list = item ? item->GetParam("Techniques") : nullptr;
    if (!list)
        return Read(item, nullptr);
    if (!m_material && g_supervisor)
        m_material = g_supervisor->GetMaterial(item->GetName());
    FXInfoList* techniques = g_fxInfoDatabase ? g_fxInfoDatabase->FindList(list) : nullptr;
    if (!techniques) {
        LogPrintf("Error: NULL technique list for effect '%s', technique '%s'!\n", item->GetName() ? item->GetName() : "",
                  list);
        return false;
    }
    for (int r = 0; r < techniques->GetRowCount(); r++) {
        const char* name = techniques->GetRow(r)->GetString(0);
        FXInfoEffect* technique = g_fxInfoDatabase->FindEffect(name);
        if (!technique) {
            LogPrintf("Error: NULL passes for technique '%s' in effect '%s!\n", name ? name : "",
                      item->GetName() ? item->GetName() : "");
            continue;
        }
        // When a pass cannot be read, LoadPasses drops the passes made so far, so the next
        // technique starts with an empty list.
        if (!LoadPasses(technique, item))
            continue;
        // The material presents its first pass to whoever reads its renderer material.
        FXMaterial* first = m_passes[0];
        m_instances[0] = first->m_instances[0];
        m_instances[1] = first->m_instances[1];
        ZRMaterial* src = first->m_material;
        if (m_material && src) {
            for (int i = 0; i < kZRMaterialTextures; i++) {
                ZRTexture* t = src->textures[i];
                // The new reference is taken before the old texture is released. If both slots
                // hold the same texture, its count cannot reach zero in between.
                if (t)
                    t->m_refcount++;
                if (m_material->textures[i] && g_supervisor)
                    g_supervisor->ReleaseTexture(m_material->textures[i]);
                m_material->textures[i] = t;
            }
            ZREffect* programs[3] = {src->fragmenteffect, src->vertexeffect, src->programeffect};
            // Same order as for the textures: count the incoming programs first, then release the
            // old ones, since they may be the same objects.
            for (ZREffect* e : programs)
                if (e)
                    e->refcount++;
            ReleaseProgramSlots(m_material);
            m_material->fragmenteffect = programs[0];
            m_material->vertexeffect = programs[1];
            m_material->programeffect = programs[2];
            m_material->diffuse = src->diffuse;
            m_material->ambient = src->ambient;
            m_material->specular = src->specular;
            m_material->objectcolor = src->objectcolor;
            m_material->specularpower = src->specularpower;
            m_material->illumination = src->illumination;
            m_material->reserved = src->reserved;
            m_material->flags = src->flags;
        }
        // The glow programs are copied without adding references. The pass keeps the references,
        // and ReleasePasses gives them back from there.
        m_glowpixel = first->m_glowpixel;
        m_glowvertex = first->m_glowvertex;
        m_glowfull = first->m_glowfull;
        m_alpharef = first->m_alpharef;
        break;
    }
    return true;
}

// Makes one FXMaterial per item of the technique, all or nothing: a single unreadable pass
// discards the ones before it. A technique without items counts as a failure, which is why the
// caller may use m_passes[0] after success.
bool FXMaterial::LoadPasses(const FXInfoEffect* technique, const FXInfoItem* base)
{
    if (!technique || technique->GetItemCount() == 0)
        return false;
    for (int i = 0; i < technique->GetItemCount(); i++) {
        auto* pass = new FXMaterial;
        // The pass item supplies the parameters and the effect item serves as base for its '/'
        // values. Read does not look at "Techniques", so passes are not nested further.
        if (!pass->Read(technique->GetItem(i), base)) {
            if (g_supervisor)
                g_supervisor->ReleaseMaterial(pass->m_material);
            // Cleared so that the destructor does not release the material a second time.
            pass->m_material = nullptr;
            delete pass;
            ReleasePasses();
            return false;
        }
        m_passes.push_back(pass);
    }
    return true;
}

namespace {

// Logs once per material name that it is drawn without its programs.
void NoteProgramFallback(const char* name)
{
    static std::mutex lock;
    static std::set<std::string> noted;
    const std::string key = name ? name : "";
    {
        // insert reports false in its second member when the name was already there. The inner
        // braces end the lock before the log call, so other threads do not wait for the output.
        std::lock_guard<std::mutex> hold(lock);
        if (!noted.insert(key).second)
            return;
    }
    LogPrintf("FX material '%s': the renderer cannot run its programs, drawn with its textures only\n",
              key.c_str());
}

}  // namespace

// Fills this material from one item, with base as the target of '/' values. It answers false
// without a material or item, when a texture cannot be had, or when the named programs cannot run.
// In the last case the remaining steps are still carried out, so the material can be drawn without
// programs.
bool FXMaterial::Read(const FXInfoItem* item, const FXInfoItem* base)
{
    // 1. Start.
    m_flags = 0;
    ReleaseFrames();
    m_glowpixel = m_glowvertex = m_glowfull = nullptr;
    if (!m_material && g_supervisor)
        m_material = g_supervisor->GetMaterial(item ? item->GetName() : nullptr);
    if (!m_material || !item)
        return false;
    ZRMaterial* m = m_material;
    const char* v;

    // 2. and 3. Colour, with or without an envelope.
    const char* envelope = Param(item, base, "Envelope", kNone);
    if (envelope) {
        // A file that opens but has no keys gives plain white and skips RGBInitial and
        // AlphaInitial. A file that does not open also leaves no envelope, but the two initial
        // values are still read.
        bool emptyEnvelope = false;
        if (MediaFile* f = MediaOpen(envelope, "rb", nullptr)) {
            auto e = std::make_shared<ZREnvelope>();
            e->Load(f);
            MediaClose(f);
            if (e->KeyCount() == 0) {
                m_envelope.reset();
                m->diffuse = gcolor(1, 1, 1, 1);
                emptyEnvelope = true;
            } else {
                m_envelope = e;
            }
        } else {
            m_envelope.reset();
        }
        if (!emptyEnvelope) {
            m->diffuse = gcolor(1, 1, 1, 1);
            if ((v = Param(item, base, "RGBInitial", kNone))) {
                float c[3];
                ReadVector(v, c);
                m->diffuse = gcolor(c[0], c[1], c[2], 1);
            }
            if ((v = Param(item, base, "AlphaInitial", kNone)))
                m->diffuse.a = ReadNumber(v);
        }
        // With three equal keys and both times 0, EvaluateColor returns this fixed colour for any
        // time from 0 on. The envelope then replaces the channels it has, and the others keep the
        // value set here.
        const float d[4] = {m->diffuse.r, m->diffuse.g, m->diffuse.b, m->diffuse.a};
        std::memcpy(m_initial, d, sizeof d);
        std::memcpy(m_peak, d, sizeof d);
        std::memcpy(m_final, d, sizeof d);
        m_peaktime = 0;
        m_finaltime = 0;
    } else {
        float c[3];
        m_initial[0] = m_initial[1] = m_initial[2] = m_initial[3] = 1;
        if ((v = Param(item, base, "RGBInitial", kInitialColor))) {
            ReadVector(v, c);
            m_initial[0] = c[0], m_initial[1] = c[1], m_initial[2] = c[2], m_initial[3] = 1;
        }
        // Each missing key takes over the one before it. RGBInitial "1 0 0" alone stays red
        // throughout, while adding RGBFinal "0 0 1" fades from red to blue.
        std::memcpy(m_peak, m_initial, sizeof m_peak);
        if ((v = Param(item, base, "RGBPeak", kPeakColor))) {
            ReadVector(v, c);
            m_peak[0] = c[0], m_peak[1] = c[1], m_peak[2] = c[2], m_peak[3] = 1;
        }
        std::memcpy(m_final, m_peak, sizeof m_final);
        if ((v = Param(item, base, "RGBFinal", kFinalColor))) {
            ReadVector(v, c);
            m_final[0] = c[0], m_final[1] = c[1], m_final[2] = c[2], m_final[3] = 1;
        }
        // Alpha has its own chain of defaults and is read after the colours, because each colour
        // that is read sets its alpha to 1. AlphaInitial 0.5 alone gives 0.5 in all three keys.
        m_initial[3] = (v = Param(item, base, "AlphaInitial", kInitialAlpha)) ? ReadNumber(v) : 1.0f;
        m_peak[3] = (v = Param(item, base, "AlphaPeak", kPeakAlpha)) ? ReadNumber(v) : m_initial[3];
        m_final[3] = (v = Param(item, base, "AlphaFinal", kFinalAlpha)) ? ReadNumber(v) : m_peak[3];
        // By default the peak is at 0 and the end at 1, so the whole fade runs from the peak key
        // to the final key.
        m_peaktime = (v = Param(item, base, "PeakTime", kNone)) ? ReadNumber(v) : 0.0f;
        m_finaltime = (v = Param(item, base, "FinalTime", kNone)) ? ReadNumber(v) : 1.0f;
        // The fade type sits in bits 4 and 5, where EvaluateColor picks it up: "2" is stored as
        // 0x20. The mask keeps other numbers from spilling into the neighbouring bits.
        if ((v = Param(item, base, "FadeType", kNone)))
            m_flags = uint8_t((m_flags & ~0x30) | ((std::atoi(v) & 3) << 4));
    }

    // 4. Texture flags.
    uint32_t texflags = 1;
    // Base 0 accepts decimal, hexadecimal and octal text: "16", "0x10" and "020" mean the same.
    if ((v = Param(item, base, "TextureFlags", kNone)))
        texflags = uint32_t(std::strtol(v, nullptr, 0));
    if ((v = Param(item, base, "ClampUVW", kNone)) && std::strcmp(v, "true") == 0)
        texflags += 0xE0000000u;
    Param(item, base, "sRGB", kNone);
    if ((v = Param(item, base, "Filter", kNone))) {
        if (std::strcmp(v, "Linear") == 0)
            texflags += 0x08000000u;
        else if (std::strcmp(v, "Point") == 0)
            texflags += 0x10000000u;
        else if (std::strcmp(v, "Anisotropic") == 0)
            texflags += 0x18000000u;
        else
            LogPrintfLevel(1, "Unknown FXMaterial Filter type: %s\n", v);
    }

    // 5. Texture animation, then the colour and frame of time 0.
    const char* anim = Param(item, base, "TextureAnim", kNone);
    FXInfoList* frames = anim && g_fxInfoDatabase ? g_fxInfoDatabase->FindList(anim) : nullptr;
    if (frames && frames->GetRowCount() > 0) {
        m_framerate = (v = Param(item, base, "TextureAnimRate", kNone)) ? ReadNumber(v) : 1.0f;
        for (int i = 0; i < frames->GetRowCount(); i++) {
            const char* name = frames->GetRow(i)->GetString(0);
            // A row without a usable texture still takes a place as null, so frame numbers keep
            // matching the rows of the list. The code that releases frames allows for null.
            m_frames.push_back(name && g_supervisor ? g_supervisor->GetTexture(name, texflags + 0x100) : nullptr);
        }
    }
    // Update returns early when the time has not changed. Storing -1 forces the call with 0 to do
    // its work, which needs the colour keys and frames read above.
    m_time = -1;
    Update(0);

    // 6. Texture-coordinate transform.
    auto setBits = [this](bool on, uint8_t bit) {
        // Bit 1 says that some transform may apply, and bits 2, 4 and 8 stand for scroll, rotation
        // and scale. Switching one off leaves bit 1 set, since another may still need it; with no
        // other bit set, BeginPass applies no matrix.
        if (on)
            m_flags |= uint8_t(1 | bit);
        else
            m_flags &= uint8_t(~bit);
    };
    if ((v = Param(item, base, "scroll", kScroll))) {
        ReadVector(v, m_scroll);
        // The sum of squares is above 0 as soon as one component is not zero, whatever its sign.
        setBits(m_scroll[0] * m_scroll[0] + m_scroll[1] * m_scroll[1] + m_scroll[2] * m_scroll[2] > 0, 2);
    }
    static const char* const kScrollKeys[3] = {"scroll.x", "scroll.y", "scroll.z"};
    static const char* const kScaleKeys[3] = {"scale.x", "scale.y", "scale.z"};
    for (int i = 0; i < 3; i++)
        Param(item, base, kScrollKeys[i], kScrollX + i);  // the binding form only
    if ((v = Param(item, base, "rotate", kRotate))) {
        m_rotate = ReadNumber(v);
        setBits(m_rotate != 0, 4);
    }
    if ((v = Param(item, base, "scale", kScale))) {
        ReadVector(v, m_scale);
        // A scale of "0 0 0" switches scaling off instead of collapsing the texture coordinates to
        // a point.
        setBits(m_scale[0] * m_scale[0] + m_scale[1] * m_scale[1] + m_scale[2] * m_scale[2] > 0, 8);
    }
    for (int i = 0; i < 3; i++)
        Param(item, base, kScaleKeys[i], kScaleX + i);

    // 7. Glow.
    m_glow = (v = Param(item, base, "Glow", kNone)) ? ReadNumber(v) : 1.0f;

    // 8. Renderer state flags.
    uint32_t state = 0;
    if ((v = Param(item, base, "AlphaTest", kNone))) {
        // The threshold is held between 0 and 1. BeginPass hands it to the renderer when flag 0x10
        // is set and a separate pixel program is in use.
        m_alpharef = std::fmin(1.0f, std::fmax(0.0f, ReadNumber(v)));
        state |= 0x10;
    }
    if ((v = Param(item, base, "Blend", kNone))) {
        static const struct {
            const char* word;
            uint32_t bits;
        } kBlends[] = {{"one", 0x3}, {"srcalpha", 0x21}, {"premultiplied", 0x2001}, {"oneone", 0x401}, {"destcolor", 0x41}};
        for (const auto& b : kBlends)
            if (std::strcmp(v, b.word) == 0)
                state |= b.bits;
    }
    if ((v = Param(item, base, "ZWriteEnable", kNone)) && std::strcmp(v, "false") == 0)
        state |= 0x4;
    if ((v = Param(item, base, "ZEnable", kNone)) && std::strcmp(v, "false") == 0)
        state |= 0x8;
    // Either of these two flags on a pass makes BeginPass replace the pass's object colour with
    // that of the material that owns it.
    if ((v = Param(item, base, "UseTFACTOR", kNone))) {
        if (std::strcmp(v, "true") == 0)
            state |= 0x200;
        else if (std::strcmp(v, "-1") == 0)
            state |= 0x1000;
    }
    // This is an assignment that discards the old flags. The texture and ambient steps add theirs
    // with |= and so have to come later.
    m->flags = state;

    // 9. Programs.
    bool programsFailed = false;
    const char* pixelName = Param(item, base, "PixelProgram", kNone);
    const char* vertexName = Param(item, base, "VertexProgram", kNone);
    if (pixelName || vertexName) {
        // The slots are cleared only when the item names a program, so an item without any leaves
        // them as they are.
        ReleaseProgramSlots(m);
        if (pixelName)
            m->fragmenteffect = g_supervisor ? g_supervisor->FindEffect(pixelName, 1) : nullptr;
        if (vertexName)
            m->vertexeffect = g_supervisor ? g_supervisor->FindEffect(vertexName, 0) : nullptr;
        // Every program that is named has to be usable. If one of the two fails, both are dropped,
        // so a vertex program is not paired with a missing pixel program.
        if ((pixelName && !DriverProgram(m->fragmenteffect)) || (vertexName && !DriverProgram(m->vertexeffect))) {
            // The renderer cannot run them: the material is drawn without programs, with the
            // textures and values read below, and the read answers false (a technique list then
            // goes on to its next technique).
            ReleaseProgramSlots(m);
            programsFailed = true;
            NoteProgramFallback(item->GetName());
        }
    }
    if (!programsFailed && (pixelName || vertexName)) {
        if (m->fragmenteffect && m->vertexeffect && g_supervisor)
            m->programeffect = g_supervisor->FindFullEffect(m->vertexeffect, m->fragmenteffect);
        // A linked program serves both roles, so VP_ and PP_ constants are looked up in the same
        // object. Otherwise each prefix goes to its own program.
        if (ZRGLEffect* full = DriverProgram(m->programeffect))
            LoadPrograms(item, base, full, full, 0);
        else
            LoadPrograms(item, base, DriverProgram(m->vertexeffect), DriverProgram(m->fragmenteffect), 0);
        // The glow programs: the same names with ".0lights".
        ZREffect* gp = nullptr;
        ZREffect* gv = nullptr;
        // For a pixel program "rock" this looks for "rock.0lights".
        if (pixelName && g_supervisor)
            gp = g_supervisor->FindEffect((std::string(pixelName) + ".0lights").c_str(), 1);
        if (vertexName && g_supervisor)
            gv = g_supervisor->FindEffect((std::string(vertexName) + ".0lights").c_str(), 0);
        m_glowpixel = DriverProgram(gp) ? gp : nullptr;
        m_glowvertex = DriverProgram(gv) ? gv : nullptr;
        // Glow constants go into set 1 with handles of their own, because a handle found in one
        // program belongs to that program. They are loaded when both glow halves can run.
        if (m_glowpixel && m_glowvertex) {
            m_glowfull = g_supervisor->FindFullEffect(m_glowvertex, m_glowpixel);
            if (ZRGLEffect* gfull = DriverProgram(m_glowfull)) {
                m_instances[1] = m_glowfull->numinstances;
                LoadPrograms(item, base, gfull, gfull, 1);
            } else {
                m_instances[1] = m_glowvertex->numinstances;
                LoadPrograms(item, base, DriverProgram(m_glowvertex), DriverProgram(m_glowpixel), 1);
            }
        }
        // The instance count comes from the program that will draw, the linked one before the
        // vertex one. Step 12 may still lower it to 1.
        if (DriverProgram(m->programeffect))
            m_instances[0] = m->programeffect->numinstances;
        else if (m->vertexeffect)
            m_instances[0] = m->vertexeffect->numinstances;
    }

    // 10. Textures.
    static const struct {
        const char* key;
        int slot;
        int flags;  // -1: the texture flags plus 0x100, -2: the texture flags
    } kTextures[] = {{"Texture", 0, -1},       {"EnvTexture", 2, -1},          {"IllumTexture", 3, -1},
                     {"BumpTexture", 1, 0x21}, {"DetailNormalTexture", 4, 0x21}, {"DetailColorTexture", 5, -1},
                     {"GlossTexture", 6, -2},  {"DetailGlossTexture", 7, -2}};
    for (const auto& t : kTextures) {
        if (!(v = Param(item, base, t.key, kNone)))
            continue;
        if (t.slot == 0 && !m_frames.empty()) {
            continue;  // the frames fill the slot
        }
        // With the default texture flags of 1, "Texture" is requested with 0x101, "GlossTexture"
        // with 1 and "BumpTexture" with its fixed 0x21.
        const uint32_t f = t.flags == -1 ? texflags + 0x100 : t.flags == -2 ? texflags : uint32_t(t.flags);
        ZRTexture* tex = g_supervisor ? g_supervisor->GetTexture(v, f) : nullptr;
        // A texture that cannot be had ends the read at once, before the lighting values. In a
        // technique list this moves on to the next technique.
        if (!tex)
            return false;
        // The old texture is released after the new one has been obtained, so asking for the same
        // texture again does not drop it in between.
        if (m->textures[t.slot] && g_supervisor)
            g_supervisor->ReleaseTexture(m->textures[t.slot]);
        m->textures[t.slot] = tex;
        if (std::strcmp(v, "BGBUFFER") == 0)
            m->flags |= 0x8000;
    }

    // 11. Lighting values.
    if ((v = Param(item, base, "Illum", kIllumination)))
        m->illumination = ReadNumber(v);
    v = Param(item, base, "SpecularPower", kNone);
    // Param also returns null for a value that starts with '_'. The second lookup tells that case
    // from a missing key, so the base value fills in only when the item says nothing itself.
    if (!v && base && !item->GetParam("SpecularPower"))
        v = base->GetParam("SpecularPower");
    if (v)
        m->specularpower = ReadNumber(v);
    v = Param(item, base, "SpecularColor", kNone);
    if (!v && base && !item->GetParam("SpecularColor"))
        v = base->GetParam("SpecularColor");
    if (v) {
        float c[4], lin[4];
        ReadColor(v, c);
        // A fourth number in SpecularColor is ignored; Ambient below keeps its own.
        c[3] = 1;
        SRGBToLinear(c, lin);
        SetColor(m->specular, lin);
    }
    if ((v = Param(item, base, "Ambient", kNone))) {
        float c[4], lin[4];
        ReadColor(v, c);
        SRGBToLinear(c, lin);
        SetColor(m->ambient, lin);
        m->flags |= 0x100;
    }
    if ((v = Param(item, base, "Factor", kFactorColor))) {
        float c[4];
        ReadColor(v, c);
        // Unlike the specular and ambient colours, the factor is stored as written, without
        // conversion to linear.
        SetColor(m->objectcolor, c);
    }

    // 12. A material that changes over time draws one instance per call.
    const bool constant = (m_flags & 0x3f) == 0 && m_frames.empty() && !m_envelope &&
                          std::memcmp(m_initial, m_peak, sizeof m_peak) == 0 &&
                          std::memcmp(m_peak, m_final, sizeof m_final) == 0;
    // The mask 0x3f takes in the transform bits and the fade type, so a scrolling texture is
    // enough to end up here even if its colour stays the same.
    if (!constant)
        m_instances[0] = m_instances[1] = 1;
    return !programsFailed;
}

// Goes through the item's parameters for keys that name a program constant: "PP_gloss" sets
// "gloss" in the pixel program and "VP_wind" sets "wind" in the vertex program. Plain numbers
// become constants and '_' values become bindings, both stored in the given set with the handle
// found here, so drawing needs no lookup by name.
void FXMaterial::LoadPrograms(const FXInfoItem* item, const FXInfoItem* base, ZRGLEffect* vertex, ZRGLEffect* pixel,
                              int set)
{
    if (!item)
        return;
    for (const auto& entry : item->GetParams()) {
        const char* key = entry.first;
        const bool isPixel = std::strncmp(key, "PP_", 3) == 0;
        if (!isPixel && std::strncmp(key, "VP_", 3) != 0)
            continue;
        ZRGLEffect* program = isPixel ? pixel : vertex;
        if (!program)
            continue;
        ZRGLBindIter handle{};
        // A constant the program does not have is skipped quietly. The same item can thus serve
        // the main and the glow programs even if they use different constants.
        if (!program->GetBindByName(key + 3, &handle))
            continue;
        const char* v = entry.second->value;
        if (v && base && v[0] == '/')
            v = base->GetParam(v + 1);
        if (!v)
            continue;
        const int32_t kind = isPixel ? kPixelConstant : kVertexConstant;
        if (v[0] == '_') {
            Binding b;
            b.value = v + 1;
            b.program = program;
            b.kind = kind;
            b.handle = handle;
            m_bindings[set].push_back(b);
        } else {
            Constant c;
            c.program = program;
            c.kind = kind;
            c.handle = handle;
            // Missing components become 1, so "0.5" is sent as 0.5, 1, 1, 1.
            ReadColor(v, c.value);
            m_constants[set].push_back(c);
        }
    }
}

// Brings the colour and texture frame to time t. A material with passes leaves its own values
// alone and updates the passes.
void FXMaterial::Update(float t)
{
    if (!m_passes.empty()) {
        for (FXMaterial* p : m_passes)
            p->Update(t);
        return;
    }
    // Repeated calls with the same time cost almost nothing. It also means that changed colour
    // keys reach the diffuse colour at the next call with a different time.
    if (t == m_time || !m_material)
        return;
    float c[4];
    EvaluateColor(t, c);
    SetColor(m_material->diffuse, c);
    if (!m_frames.empty()) {
        // Frames repeat: at time 2.5 with rate 10 and 8 frames, 25 % 8 gives frame 1. The
        // remainder of a negative time is negative, so -3 is moved up to frame 5.
        const long frame = long(std::trunc(t * m_framerate)) % long(m_frames.size());
        m_material->textures[0] = m_frames[size_t(frame < 0 ? frame + long(m_frames.size()) : frame)];
    }
}

// Blends from the initial key through the peak to the final key, lets the envelope override
// channels, and converts the result to linear last. It also stores the time that BeginPass and
// ApplyBinding rely on.
void FXMaterial::EvaluateColor(float t, float out[4])
{
    m_time = t;
    const int fade = (m_flags >> 4) & 3;
    // The end is tested before the start, so with a final time of 0 the final key already applies
    // at time 0.
    if (t >= m_finaltime) {
        std::memcpy(out, m_final, 4 * sizeof(float));
    } else if (t <= 0) {
        std::memcpy(out, m_initial, 4 * sizeof(float));
    } else if (t == m_peaktime) {
        std::memcpy(out, m_peak, 4 * sizeof(float));
    } else if (t > m_peaktime) {
        // Here t lies after the peak and before the end, so the divisor is above 0. With peak 1,
        // final 3 and t = 2 the fraction is 0.5.
        const float s = Shape(fade, (t - m_peaktime) / (m_finaltime - m_peaktime));
        for (int i = 0; i < 4; i++)
            out[i] = m_peak[i] + s * (m_final[i] - m_peak[i]);
    } else {
        // This is the rise before the peak: with peak time 2 and t = 0.5 the fraction is 0.25, or
        // 0.0625 with fade type 1.
        const float s = m_peaktime == 0 ? Shape(fade, 1) : Shape(fade, t / m_peaktime);
        for (int i = 0; i < 4; i++)
            out[i] = m_initial[i] + s * (m_peak[i] - m_initial[i]);
    }
    if (m_envelope) {
        if (m_envelope->lastTime != t || !m_envelope->output)
            m_envelope->Evaluate(t);
        if (const float* e = m_envelope->output) {
            // The envelope stores alpha first, then red, green and blue. One channel therefore
            // animates just the alpha, and the colour keeps its blended value.
            const unsigned n = m_envelope->channels;
            if (n >= 1)
                out[3] = e[0];
            if (n >= 2)
                out[0] = e[1];
            if (n >= 3)
                out[1] = e[2];
            if (n >= 4)
                out[2] = e[3];
        }
    }
    // The keys are blended as written and converted afterwards, so the conversion must stay after
    // the envelope step. The separate buffer keeps input and output apart.
    float lin[4];
    SRGBToLinear(out, lin);
    std::memcpy(out, lin, sizeof lin);
}

// Applies the object's named values and the fixed program constants before drawing. Despite its
// name it assigns no textures itself.
void FXMaterial::BindObjectTextures(ZRMeshObject* object, int renderPass, ZRGL* gl)
{
    if (!object)
        return;
    // Render pass 1 is the glow pass and uses set 1, which is filled by LoadPrograms alone.
    // Bindings recorded by Param, such as scroll or colour, are in set 0.
    const int set = renderPass == 1 ? 1 : 0;
    for (Binding& b : m_bindings[set]) {
        if (b.value.empty())
            continue;
        auto it = object->m_fxvalues.find(b.value);
        // A name the object does not have leaves the current value in place.
        if (it != object->m_fxvalues.end())
            ApplyBinding(b.kind, b.program, &b.handle, it->second.data(), gl);
    }
    for (Constant& c : m_constants[set])
        ApplyBinding(c.kind, c.program, &c.handle, c.value, gl);
    // The object is bound to all passes here, not just the active one, so this need not be
    // repeated for each pass.
    for (FXMaterial* p : m_passes)
        p->BindObjectTextures(object, renderPass, gl);
}

// Writes one value to where its kind belongs: a colour key, a material field, the texture
// transform or a program constant. Colour kinds read four floats, vectors three and single numbers
// one.
void FXMaterial::ApplyBinding(int32_t kind, ZRGLEffect* program, ZRGLBindIter* handle, const float v[4], ZRGL* gl)
{
    if (!m_material)
        return;
    auto lengthBits = [this](const float* xyz, uint8_t bit) {
        if (xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2] > 0)
            m_flags |= uint8_t(1 | bit);
        else
            m_flags &= uint8_t(~bit);
    };
    // Once the final time is reached, the initial key no longer affects the result. With final
    // time 1 and current time 5, a bound initial colour is written to the final key instead, so
    // that it still shows.
    const bool beforeFinal = m_time < m_finaltime;
    switch (kind) {
    case kInitialColor:
        std::memcpy(beforeFinal ? m_initial : m_final, v, 4 * sizeof(float));
        break;
    case kPeakColor: std::memcpy(m_peak, v, 4 * sizeof(float)); break;
    case kFinalColor: std::memcpy(m_final, v, 4 * sizeof(float)); break;
    case kFactorColor: SetColor(m_material->objectcolor, v); break;
    case kIllumination: m_material->illumination = v[0]; break;
    case kScroll:
        std::memcpy(m_scroll, v, 3 * sizeof(float));
        lengthBits(m_scroll, 2);
        break;
    case kRotate:
        m_rotate = v[0];
        if (m_rotate != 0)
            m_flags |= 1 | 4;
        else
            m_flags &= uint8_t(~4);
        break;
    case kScale:
        std::memcpy(m_scale, v, 3 * sizeof(float));
        lengthBits(m_scale, 8);
        break;
    // A bound colour overwrites all four components, alpha included. Read asks for the colours
    // before the alphas and bindings run in that order, so a bound alpha has the last word.
    case kInitialAlpha: (beforeFinal ? m_initial : m_final)[3] = v[0]; break;
    case kPeakAlpha: m_peak[3] = v[0]; break;
    case kFinalAlpha: m_final[3] = v[0]; break;
    case kScrollX:
    case kScrollX + 1:
    case kScrollX + 2:
        // The three kinds are consecutive, so the difference is the axis: kScrollX + 1 writes
        // component 1. The flag is then worked out from the whole vector, as another axis may
        // still be moving.
        m_scroll[kind - kScrollX] = v[0];
        lengthBits(m_scroll, 2);
        break;
    case kScaleX:
    case kScaleX + 1:
    case kScaleX + 2:
        m_scale[kind - kScaleX] = v[0];
        lengthBits(m_scale, 8);
        break;
    default:
        // Program constants are the kinds below 0. The handle is checked against the renderer
        // before the value is sent.
        if (kind < 0 && program && program->IsBindValid(handle, gl))
            program->SetVector4(handle, v, gl, 0);
        break;
    }
}

// Sets the renderer up for one pass. It answers false for an index beyond the last pass, so passes
// can be walked from 0 until that happens; a material without passes has just index 0.
bool FXMaterial::BeginPass(ZRGL* gl, int index, int renderPass, unsigned instance)
{
    // Instance 0 sets programs and state. Later instances rely on that still being in place and
    // just have their effects applied again.
    const bool skipState = instance != 0;
    if (!m_passes.empty()) {
        if (index < 0 || size_t(index) >= m_passes.size())
            return false;
        // Remembered so that EndPass can find the pass to restore.
        m_activepass = index;
        FXMaterial* pass = m_passes[size_t(index)];
        if (pass->m_material && m_material && (pass->m_material->flags & (0x200 | 0x1000)))
            pass->m_material->objectcolor = m_material->objectcolor;
        pass->BeginPass(gl, 0, renderPass, instance);
        return true;
    }
    if (index > 0 || !gl || !m_material)
        return false;
    ZRMaterial* m = m_material;
    // 3. The texture transform of stage 0.
    if (m_flags & 1) {
        const float t = m_time;
        gl->SetTextureTransform(0);
        // Whole units are cut off before translating: scroll 0.5 at time 4.5 is 2.25 and becomes
        // 0.25. For a repeating texture this looks the same and keeps the numbers small as time
        // grows.
        if (m_flags & 2)
            gl->TranslateMatrix(gvector(std::fmod(m_scroll[0] * t, 1.0f), std::fmod(m_scroll[1] * t, 1.0f),
                                        std::fmod(m_scroll[2] * t, 1.0f)));
        // The angle is in radians and wraps after a full turn.
        if (m_flags & 4)
            gl->RotateEulerMatrix(std::fmod(m_rotate * t, 6.2831854820251465f), gvector(0, 0, 1));
        if (m_flags & 8)
            gl->ScaleMatrix(gvector(m_scale[0], m_scale[1], m_scale[2]));
    }
    // 4. Which programs.
    const bool programs = renderPass != 3 && gl->IsEnabled(ZRGL_ENABLE(4)) != 0;
    const bool glow = renderPass == 1;
    ZREffect* full = nullptr;
    ZREffect* pixel = nullptr;
    ZREffect* vertex = nullptr;
    // The main program decides which route is taken, and the glow pass then swaps in its own
    // version. If there is no glow version the pointer stays null and the pass is drawn without
    // that program.
    if (programs && DriverProgram(m->programeffect)) {
        full = glow ? m_glowfull : m->programeffect;
    } else if (programs) {
        if (DriverProgram(m->fragmenteffect))
            pixel = glow ? m_glowpixel : m->fragmenteffect;
        if (DriverProgram(m->vertexeffect))
            vertex = glow ? m_glowvertex : m->vertexeffect;
    }
    // 5. The glow pass dims a material of glow below 1.
    if (glow && m_glow < 1) {
        // Effects read the material itself, so the dimmed values are written into it before Apply
        // and the old ones kept for EndPass. With glow 0.5 a diffuse red of 0.8 becomes 0.4 and
        // the illumination becomes 0.5; alpha is unchanged.
        m_savedillum = m->illumination;
        m_saveddiffuse[0] = m->diffuse.r;
        m_saveddiffuse[1] = m->diffuse.g;
        m_saveddiffuse[2] = m->diffuse.b;
        m_saveddiffuse[3] = m->diffuse.a;
        m->illumination = m_glow;
        m->diffuse.r *= m_glow;
        m->diffuse.g *= m_glow;
        m->diffuse.b *= m_glow;
    }
    // 6. and 7. The renderer's programs and state.
    if (full && DriverProgram(full)) {
        // A linked program covers both stages, so the separate pixel and vertex steps below are
        // skipped.
        full->Apply(gl, m, instance);
        if (!skipState) {
            gl->SetState(m->flags);
            gl->UseFullProgram(DriverProgram(full));
            gl->SetMaterial(nullptr);
        }
        return true;
    }
    // Clears a linked program that an earlier draw may have set, before the separate stages are
    // chosen.
    if (!skipState)
        gl->UseFullProgram(nullptr);
    if (pixel && DriverProgram(pixel)) {
        pixel->Apply(gl, m, instance);
        if (!skipState) {
            gl->SetPixelProgram(DriverProgram(pixel));
            gl->SetState(m->flags);
            gl->SetMaterial(nullptr);
            if (m->flags & 0x10)
                gl->AlphaTestFunc(ZRGL_CMP_FUNC(4), m_alpharef);
        }
    } else if (!skipState) {
        gl->SetPixelProgram(nullptr);
        // Without a pixel program the renderer gets the material itself. The program routes pass
        // null instead and set the state from the material's flags.
        gl->SetMaterial(g_supervisor ? g_supervisor->LoadMaterialTextures(m) : m);
    }
    if (vertex && DriverProgram(vertex)) {
        vertex->Apply(gl, m, instance);
        if (!skipState)
            gl->SetVertexProgram(DriverProgram(vertex));
    } else if (!skipState) {
        gl->SetVertexProgram(nullptr);
    }
    return true;
}

// Follows the recorded pass index down to the material that BeginPass actually changed. Without
// passes this is the material itself.
FXMaterial* FXMaterial::Begun()
{
    FXMaterial* m = this;
    while (!m->m_passes.empty() && size_t(m->m_activepass) < m->m_passes.size())
        m = m->m_passes[size_t(m->m_activepass)];
    return m;
}

// Undoes the texture transform and the glow dimming on the material that was begun. It has to run
// before another pass is begun, since that would change the recorded index.
void FXMaterial::EndPass(ZRGL* gl, int renderPass)
{
    FXMaterial* m = Begun();
    if (!gl)
        return;
    if (m->m_flags & 1) {
        gl->SetTextureTransform(0);
        gl->IdentityMatrix();
        gl->SetTextureTransform(-1);
    }
    // This repeats the condition under which BeginPass saved the values, so renderPass must be the
    // same in both calls; otherwise dimmed values stay or old ones are written back.
    if (renderPass == 1 && m->m_glow < 1 && m->m_material) {
        m->m_material->illumination = m->m_savedillum;
        m->m_material->diffuse = gcolor(m->m_saveddiffuse[0], m->m_saveddiffuse[1], m->m_saveddiffuse[2],
                                        m->m_saveddiffuse[3]);
    }
}

// Reads the item again by name. The renderer material is kept and refilled, so pointers to it
// remain usable. If the item is no longer found, the passes and frames are already gone and the
// answer is false.
bool FXMaterial::Reload()
{
    ReleasePasses();
    ReleaseFrames();
    const FXInfoItem* item = g_fxInfoDatabase && !m_name.empty() ? g_fxInfoDatabase->FindItem(m_name.c_str()) : nullptr;
    return item ? LoadTechniques(item) : false;
}

// Gives back what the passes hold, including their glow programs, and deletes them. Pointers to a
// pass do not outlive this call.
void FXMaterial::ReleasePasses()
{
    for (FXMaterial* p : m_passes) {
        if (g_supervisor) {
            g_supervisor->ReleaseMaterial(p->m_material);
            for (ZREffect* e : {p->m_glowpixel, p->m_glowvertex, p->m_glowfull})
                if (e)
                    g_supervisor->ReleaseEffect(e);
        }
        // Set to null so that the pass's destructor does not release the material again.
        p->m_material = nullptr;
        delete p;
    }
    m_passes.clear();
    // The counts were copied from the first pass, so without passes they return to one instance
    // per draw.
    m_instances[0] = m_instances[1] = 1;
}

namespace {

// Thin adapters that let plain function pointers reach the member functions. This one accepts
// null; those that forward to a member function need a valid material.
ZRMaterial* RenderMaterialOf(FXMaterial* m) { return m ? m->m_material : nullptr; }
void BindObject(FXMaterial* m, ZRMeshObject* object, int marker, ZRGL* gl) { m->BindObjectTextures(object, marker, gl); }
void UpdateMaterial(FXMaterial* m, float t) { m->Update(t); }
bool Begin(FXMaterial* m, ZRGL* gl, int pass, int marker, unsigned instance)
{
    return m->BeginPass(gl, pass, marker, instance);
}
int ProgramKind(const FXMaterial* m, int marker) { return m->GetProgramKind(marker); }
void End(FXMaterial* m, ZRGL* gl, int marker) { m->EndPass(gl, marker); }
// The effect material of a mesh entry's variant for a material spec: for an opaque entry
// whose renderer material has illumination 0 and a first shader effect, the item
// "<material>_<suffix>" (defined from the entry's material item and the spec's pairs when
// the spec has pairs and the database lacks it); for a translucent entry that item only when
// it exists.
FXMaterial* Variant(const ZROPrimitive* entry, const ZRMaterialSpec& spec, bool translucent)
{
    if (!entry || !g_fxManager || !g_fxInfoDatabase)
        return nullptr;
    // The name comes from the source entry's material when there is one, while the checks on
    // illumination and program further down use the entry's own.
    const FXMaterial* own = entry->source && entry->source->fxmaterial ? entry->source->fxmaterial : entry->fxmaterial;
    if (!own || own->m_name.empty())
        return nullptr;
    // Material "Rock" with suffix "Wet" gives the item "Rock_Wet".
    const std::string name = own->m_name + "_" + spec.suffix;
    if (translucent) {
        FXInfoItem* item = g_fxInfoDatabase->FindItem(name.c_str());
        return item ? g_fxManager->GetMaterial(item) : nullptr;
    }
    const ZRMaterial* m = entry->fxmaterial && entry->fxmaterial->m_material ? entry->fxmaterial->m_material
                                                                             : nullptr;
    if (!m || m->illumination != 0 || !m->fragmenteffect)
        return nullptr;
    // The item is defined on first use. Later calls find it in the database and leave its
    // parameters alone.
    if (!spec.pairs.empty() && !g_fxInfoDatabase->FindItem(name.c_str())) {
        g_fxInfoDatabase->AddDefinition("FXMat", name.c_str(), own->m_name.c_str(), nullptr);
        if (FXInfoItem* item = g_fxInfoDatabase->FindItem(name.c_str()))
            for (const auto& pair : spec.pairs) {
                if (pair.first == "Techniques") {
                    const char* before = item->GetParam("Techniques");
                    // "Techniques" is extended, not replaced: "Stone" with the pair value "Wet"
                    // becomes "StoneWet", the name of the list LoadTechniques will look for. Other
                    // pairs overwrite the parameter.
                    item->SetParam("Techniques", (std::string(before ? before : "") + pair.second).c_str());
                } else {
                    item->SetParam(pair.first.c_str(), pair.second.c_str());
                }
            }
    }
    // Looked up again because the step above may just have added it. If the spec has no pairs and
    // the item does not exist, the result is null.
    FXInfoItem* item = g_fxInfoDatabase->FindItem(name.c_str());
    return item ? g_fxManager->GetMaterial(item) : nullptr;
}

// Answers null for a name the database does not know, so a material is requested only for a
// defined item.
FXMaterial* Named(const char* name)
{
    if (!name || !g_fxManager || !g_fxInfoDatabase)
        return nullptr;
    FXInfoItem* item = g_fxInfoDatabase->FindItem(name);
    return item ? g_fxManager->GetMaterial(item) : nullptr;
}

void ReloadAll()
{
    if (g_fxManager)
        g_fxManager->ReloadMaterials();
}

}  // namespace

// Fills the global function pointers through which other code reaches these materials, so it has
// to run before they are called. Running it again stores the same values.
void InstallFXMaterialHooks()
{
    g_fxMaterialRenderMaterial = RenderMaterialOf;
    g_fxMaterialVariant = Variant;
    g_fxNamedMaterial = Named;
    g_fxReloadMaterials = ReloadAll;
    g_fxMaterialHooks.bindObject = BindObject;
    g_fxMaterialHooks.update = UpdateMaterial;
    g_fxMaterialHooks.beginPass = Begin;
    g_fxMaterialHooks.endPass = End;
    g_fxMaterialHooks.programKind = ProgramKind;
}
