/*
 * Fills render materials from model-file records and finds the textures they name. For a chunked
 * form, ApplyModelMaterials fetches each material that is not an effect item by name, and
 * ApplyModelMaterial runs its chunks over it in file order, looking textures up through the
 * candidate list of ModelTextureNames. Old records go through ConvertOldMaterial, which asks for
 * one exact path under textures/ instead. The returned pointers carry references that the caller
 * has to release.
 */
#include "zr/supervisor/mesh/modelmaterials.h"

#include <cstdio>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

bool g_astctextures = false;

namespace {

enum { kTexturemap = 0, kBumpmap = 1, kEnvmap = 2, kIllummap = 3 };

std::string WithExtension(const std::string& name, const char* ext)
{
    // Only the last dot counts: "hull.tga" with ".dds" gives "hull.dds". A name without a dot
    // comes back unchanged, with no extension added.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    return name.substr(0, dot) + ext;
}

void SetTexture(ZRSupervisor* s, ZRMaterial* mat, int slot, const std::string& name, int flags)
{
    // A texture already in the slot stays. A failed lookup leaves the slot null, so a later chunk
    // can still fill it.
    if (!mat->textures[slot])
        mat->textures[slot] = FindModelTexture(name.c_str(), s, flags);
}

}  // namespace

std::vector<std::string> ModelTextureNames(const char* name, bool astc)
{
    const std::string n = name ? name : "";
    std::vector<std::string> out;
    // The order decides which file wins. For "hull.tga" without ASTC it is textures/hull.tga, then
    // .dds, .gtx, .jpg and .tga there, the same under temp/, and last pvrtextures/hull.pvr.
    out.push_back("textures/" + n);
    for (const char* ext : {".dds", ".gtx", ".astc", ".jpg", ".tga"})
        if (astc || std::strcmp(ext, ".astc") != 0)
            out.push_back("textures/" + WithExtension(n, ext));
    out.push_back("temp/" + n);
    for (const char* ext : {".dds", ".gtx", ".jpg", ".tga"})
        out.push_back("temp/" + WithExtension(n, ext));
    out.push_back("pvrtextures/" + WithExtension(n, ".pvr"));
    return out;
}

ZRTexture* FindModelTexture(const char* name, ZRSupervisor* supervisor, int flags)
{
    if (!name || !supervisor)
        return nullptr;
    if (std::strstr(name, "cubemap"))
        flags |= 4;
    for (const std::string& n : ModelTextureNames(name, g_astctextures))
        if (ZRTexture* t = supervisor->GetTexture(n.c_str(), uint32_t(flags)))
            return t;
    return nullptr;
}

void ApplyModelMaterial(ZRSupervisor* s, ZRMaterial* mat, const modelfile::Material& m)
{
    for (const modelfile::MaterialChunk& c : m.chunks) {
        const std::string id = c.id;
        if (id == "COLR") {
            SRGBToLinear(c.values, &mat->diffuse.r);
        } else if (id == "AMBI") {
            SRGBToLinear(c.values, &mat->ambient.r);
        } else if (id == "SPEC") {
            // The fourth value is the power, not an alpha, so 1 takes its place in the conversion.
            // A black specular gets power 0; otherwise the power is capped, so 200 is stored as
            // 128.
            const float rgba[4] = {c.values[0], c.values[1], c.values[2], 1.0f};
            SRGBToLinear(rgba, &mat->specular.r);
            const bool black = c.values[0] == 0 && c.values[1] == 0 && c.values[2] == 0;
            mat->specularpower = black ? 0.0f : (c.values[3] < 128.0f ? c.values[3] : 128.0f);
        } else if (id == "DIFF") {
            SetTexture(s, mat, kTexturemap, c.name, 257);
            // Set even when no texture was found. Alpha is left for the translucency rule below,
            // and a COLR chunk later in the file overwrites this white.
            mat->diffuse.r = mat->diffuse.g = mat->diffuse.b = 1.0f;
        } else if (id == "BUMP") {
            SetTexture(s, mat, kBumpmap, c.name, 33);
        } else if (id == "REFL") {
            SetTexture(s, mat, kEnvmap, c.name, 257);
        } else if (id == "ILUM") {
            mat->illumination = c.values[0];
            if (c.hasname)
                SetTexture(s, mat, kIllummap, c.name, 257);
        } else if (id == "SHAD") {
            if (!mat->fragmenteffect)
                mat->fragmenteffect = s->FindEffect(("shaders/" + c.name).c_str(), 1);
        } else if (id == "FLAG") {
            mat->flags = c.flags & ~0x100u;
        }
    }
    // Runs after the loop because COLR and FLAG may come in either order. It replaces the flags
    // outright: alpha 0.5 with flags 0x40 ends as 37, while flags that already hold bit 1 are
    // kept.
    if (mat->diffuse.a < 1.0f && !(mat->flags & 1))
        mat->flags = 37;
}

std::vector<ZRMaterial*> ApplyModelMaterials(ZRSupervisor* s, const modelfile::Form& form,
                                             const std::function<bool(const char*)>& isEffectItem)
{
    std::vector<ZRMaterial*> kept;
    for (const modelfile::Material& m : form.materials) {
        if (isEffectItem && isEffectItem(m.name.c_str()))
            continue;
        ZRMaterial* mat = s->GetMaterial(m.name.c_str());
        ApplyModelMaterial(s, mat, m);
        // Skipped effect items add nothing, so positions here need not match form.materials.
        kept.push_back(mat);
    }
    return kept;
}

ZRMaterial* ConvertOldMaterial(ZRSupervisor* s, modelfile::OldVersion version, const modelfile::OldMaterial& r)
{
    // Every use converts the record afresh: an unnamed material belongs to the one primitive
    // that takes it (its first release deletes it), so it is never shared.
    using modelfile::OldVersion;
    if (version == OldVersion::TEST2) {
        ZRMaterial* m = new ZRMaterial;
        m->illumination = 0;
        if (r.text.find("color") != std::string::npos) {
            // Numbers that cannot be read stay 0. "color 255 128 0" gives 1.0, about 0.502 and 0
            // before the conversion.
            int c[3] = {0, 0, 0};
            if (r.text.size() > 6)
                std::sscanf(r.text.c_str() + 6, "%d %d %d", &c[0], &c[1], &c[2]);
            const float rgba[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, m->diffuse.a};
            SRGBToLinear(rgba, &m->diffuse.r);
        } else {
            m->diffuse = {1, 1, 1, 1};
            m->textures[kTexturemap] = s->GetTexture(("textures/" + r.text).c_str(), 257);
        }
        return m;
    }
    const std::string ilm = version == OldVersion::TEST4B ? r.illummap : "";
    ZRMaterial* m;
    if (r.texture.empty() && ilm.empty()) {
        // a plain colour: the named material "%d %d %d" of its colour
        char text[64];
        // The casts truncate, so 0.5 becomes 127, and colours that differ by less than one step
        // can meet in the same named material.
        std::snprintf(text, sizeof text, "%d %d %d", int(r.rgb[0] * 255), int(r.rgb[1] * 255),
                      int(r.rgb[2] * 255));
        m = s->GetMaterial(text);
    } else {
        m = new ZRMaterial;
    }
    for (ZRTexture*& t : m->textures)  // cleared (a reused named material gives its own back)
        if (t) {
            s->ReleaseTexture(t);
            t = nullptr;
        }
    m->illumination = r.illumination;
    // A transparency of 0.25 gives alpha 0.75. Any nonzero value also adds 0x25, the same bits as
    // the 37 of the chunk path.
    m->diffuse.a = float(1.0 - double(r.transparency));
    if (r.transparency != 0)
        m->flags |= 0x25;
    const float rgba[4] = {r.rgb[0], r.rgb[1], r.rgb[2], m->diffuse.a};
    SRGBToLinear(rgba, &m->diffuse.r);
    if (!r.texture.empty()) {
        // Has to follow the conversion, which writes the record's colour into diffuse.
        m->diffuse.r = m->diffuse.g = m->diffuse.b = 1.0f;
        m->textures[kTexturemap] = s->GetTexture(("textures/" + r.texture).c_str(), 257);
    }
    if (!ilm.empty())
        m->textures[kIllummap] = s->GetTexture(("textures/" + ilm).c_str(), 257);
    return m;
}

std::vector<ZRMaterial*> ConvertOldMaterials(ZRSupervisor* s, const modelfile::OldFile& file)
{
    std::vector<ZRMaterial*> table;
    for (const modelfile::OldMaterial& r : file.materials)
        table.push_back(ConvertOldMaterial(s, file.version, r));
    return table;
}
