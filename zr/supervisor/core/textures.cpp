// The supervisor's materials and textures: the material map, the named-texture map and the
// list of unnamed textures, all reference-counted, over the renderer's NewTexture.
#include <algorithm>
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {
// Shares materials and textures by name and counts their holders, so that asking twice for a name
// gives the same record. A texture record is separate from its renderer handle: the handle can be
// deleted while the record stays, and EnsureTextureLoaded makes it again from the name when
// GetHandle, GetTexture or a reload needs it. Releasing a material's last reference releases the
// textures in its slots, and a texture's last release deletes its handle and record.
constexpr const char kSource[] = "zr/supervisor/supermat";
// Texture flag: load without passing the loading-progress checkpoint.
constexpr uint32_t kNoProgress = 0x400;
// The order in which a released material gives back its texture slots: texture map,
// illumination map, bump map, environment map, then texture5 ... texture8.
constexpr int kReleaseOrder[kZRMaterialTextures] = {0, 3, 1, 2, 4, 5, 6, 7};
}  // namespace

// Loads on first use. The result is still null when there is no supervisor or the load fails.
ZRGLTexture* ZRTexture::GetHandle()
{
    if (!m_texture && g_supervisor)
        g_supervisor->EnsureTextureLoaded(this);
    return m_texture;
}

// ---- Materials ----

ZRMaterial* ZRSupervisor::GetMaterial(const char* name)
{
    if (name) {
        auto it = m_materials.find(name);
        if (it != m_materials.end()) {
            it->second->refcount++;
            return it->second;
        }
    }
    ZRMaterial* material = new ZRMaterial;
    if (name) {
        material->name = ZRstrdup(name);
        m_materials.emplace(material->name, material);
    }
    return material;
}

// A hit adds a reference that the caller must give back with ReleaseMaterial. FindTexture, in
// contrast, adds none.
ZRMaterial* ZRSupervisor::FindMaterial(const char* name)
{
    if (!name)
        return nullptr;
    auto it = m_materials.find(name);
    if (it == m_materials.end())
        return nullptr;
    it->second->refcount++;
    return it->second;
}

// Unnamed materials are not counted: their first ReleaseMaterial destroys them.
void ZRSupervisor::AddMaterialReference(ZRMaterial* material)
{
    if (material && material->name)
        material->refcount++;
}

void ZRSupervisor::ReleaseMaterial(ZRMaterial* material)
{
    if (!material)
        return;
    if (material->name) {
        if (material->refcount > 1) {
            material->refcount--;
            return;
        }
        auto it = m_materials.find(material->name);
        // Erases the entry only if it is this very object, so another material under the same name
        // keeps its place.
        if (it != m_materials.end() && it->second == material)
            m_materials.erase(it);
        ZRfree(material->name);
        material->name = nullptr;
    }
    for (int slot : kReleaseOrder) {
        ReleaseTexture(material->textures[slot]);
        material->textures[slot] = nullptr;
    }
    // The effects stay in the effect cache; ReleaseEffect keeps them.
    ReleaseEffect(material->fragmenteffect);
    ReleaseEffect(material->vertexeffect);
    ReleaseEffect(material->programeffect);
    delete material;
}

void ZRSupervisor::ReleaseAllMaterials()
{
    std::vector<ZRMaterial*> all;
    for (auto& entry : m_materials)
        all.push_back(entry.second);
    m_materials.clear();
    for (ZRMaterial* material : all) {
        ZRfree(material->name);
        // Without a name ReleaseMaterial skips the count and the map and destroys the material at
        // once, whatever its count. Pointers still held elsewhere are invalid afterwards.
        material->name = nullptr;
        ReleaseMaterial(material);
    }
}

ZRMaterial* ZRSupervisor::LoadMaterialTextures(ZRMaterial* material)
{
    if (material)
        for (ZRTexture* texture : material->textures)
            if (texture && !texture->m_texture)
                EnsureTextureLoaded(texture);
    return material;
}

// ---- Textures ----

ZRTexture* ZRSupervisor::FindTexture(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_textures.find(name);
    return it == m_textures.end() ? nullptr : it->second;
}

ZRTexture* ZRSupervisor::GetTexture(const char* name, uint32_t flags)
{
    if (!name || !*name)
        return nullptr;
    auto it = m_textures.find(name);
    if (it != m_textures.end()) {
        ZRTexture* texture = it->second;
        // A known record keeps the flags it was first loaded with; of the new flags only the
        // progress bit is looked at. The reference is added even if loading again fails, so the
        // returned record may have no handle.
        texture->m_refcount++;
        if (!texture->m_texture) {
            EnsureTextureLoaded(texture);
            if (!(flags & kNoProgress))
                ProgressTick(kSource, 235);
        }
        return texture;
    }
    if (!(flags & kNoProgress) && !ProgressTick(kSource, 243))
        return nullptr;

    ZRTexture* texture = new ZRTexture;
    texture->m_name = ZRstrdup(name);
    texture->m_flags = flags;
    // One ReleaseTexture takes this to 1 and the record stays in the map; a second one destroys
    // it.
    texture->m_refcount = 2;  // the caller's and the map's
    // Both tests are needed, because EnsureTextureLoaded answers true even when NewTexture gave
    // null. The record is not in the map yet, so freeing it is enough.
    if (!EnsureTextureLoaded(texture) || !texture->m_texture) {
        ZRfree(texture->m_name);
        delete texture;
        return nullptr;
    }
    m_textures.emplace(texture->m_name, texture);
    return texture;
}

bool ZRSupervisor::EnsureTextureLoaded(ZRTexture* texture)
{
    // False also means that a handle already exists, so callers that need to know look at
    // m_texture.
    if (!texture || texture->m_texture || !m_videodriver)
        return false;
    // Neither kind has a file to read; their pixels can come only through CreateTexture or
    // ModifyTexture.
    if (!texture->m_name || strcmp(texture->m_name, "RENDERTARGET") == 0)
        return false;
    if (strcmp(texture->m_name, "BGBUFFER") == 0) {
        GImage image;
        image.width = 512;
        image.height = 512;
        image.bpp = 24;
        image.shift = 2;
        image.format = GIMAGE_888;
        // A screen-sized target: the renderer may give the image the screen's size.
        texture->m_texture = m_videodriver->NewTexture(&image, int(0xE0000050u));
        texture->m_width = image.width;
        texture->m_height = image.height;
        return true;
    }
    GImage image;
    if (image.loadfile(texture->m_name) < 0)
        return false;
    texture->m_width = image.width;
    texture->m_height = image.height;
    // Through a render proxy NewTexture takes over the pixels; the image frees what is left.
    texture->m_texture = m_videodriver->NewTexture(&image, int(texture->m_flags));
    return true;
}

ZRTexture* ZRSupervisor::CreateTexture(GImage* image, uint32_t flags, const char* name, ZRGL* driver)
{
    ZRGL* gl = driver ? driver : m_videodriver;
    if (name) {
        // A known name wins over the arguments: image and flags are ignored, and the image may
        // even be null.
        if (ZRTexture* existing = FindTexture(name)) {
            existing->m_refcount++;
            return existing;
        }
    }
    if (!gl || !image)
        return nullptr;
    // The size is read before NewTexture, which may change the image.
    const int width = image->width, height = image->height;
    ZRGLTexture* handle = gl->NewTexture(image, int(flags));
    if (!handle)
        return nullptr;
    ZRTexture* texture = new ZRTexture;
    texture->m_texture = handle;
    texture->m_flags = flags;
    texture->m_width = width;
    texture->m_height = height;
    if (name) {
        texture->m_name = ZRstrdup(name);
        texture->m_refcount = 2;
        m_textures.emplace(texture->m_name, texture);
    } else {
        texture->m_refcount = 1;
        m_unnamedtextures.push_back(texture);
    }
    return texture;
}

ZRTexture* ZRSupervisor::ModifyTexture(GImage* image, ZRTexture* texture, ZRGL* driver)
{
    ZRGL* gl = driver ? driver : m_videodriver;
    if (image && texture && gl) {
        // The record stays in place, so its holders see the new image through the pointer they
        // already have.
        if (texture->m_texture)
            gl->DeleteTexture(texture->m_texture);
        texture->m_width = image->width;
        texture->m_height = image->height;
        texture->m_texture = gl->NewTexture(image, int(texture->m_flags));
    }
    return texture;
}

// Answers the references left, 0 when the texture was destroyed, or -1 for null or a record the
// tables do not hold. A texture from one GetTexture call gives 1 and then 0.
int ZRSupervisor::ReleaseTexture(ZRTexture* texture)
{
    if (!texture)
        return -1;
    if (texture->m_name) {
        auto it = m_textures.find(texture->m_name);
        if (it == m_textures.end() || it->second != texture)
            return -1;
        if (--texture->m_refcount > 0)
            return texture->m_refcount;
        m_textures.erase(it);
    } else {
        auto it = std::find(m_unnamedtextures.begin(), m_unnamedtextures.end(), texture);
        if (it == m_unnamedtextures.end())
            return -1;
        if (--texture->m_refcount > 0)
            return texture->m_refcount;
        m_unnamedtextures.erase(it);
    }
    if (texture->m_texture && m_videodriver)
        m_videodriver->DeleteTexture(texture->m_texture);
    ZRfree(texture->m_name);
    delete texture;
    return 0;
}

// The lookup adds no reference, so this drops one that already existed.
int ZRSupervisor::ReleaseTextureByName(const char* name)
{
    ZRTexture* texture = FindTexture(name);
    return texture ? ReleaseTexture(texture) : -1;
}

// Record and count stay, and the null handle makes the next GetHandle load again.
int ZRSupervisor::UnloadTexture(ZRTexture* texture)
{
    if (texture && texture->m_texture) {
        if (m_videodriver)
            m_videodriver->DeleteTexture(texture->m_texture);
        texture->m_texture = nullptr;
    }
    return 1;
}

int ZRSupervisor::UnloadTextureByName(const char* name)
{
    ZRTexture* texture = FindTexture(name);
    return texture ? UnloadTexture(texture) : -1;
}

void ZRSupervisor::UnloadAllTextures()
{
    // Unnamed textures keep their handles, since EnsureTextureLoaded could not bring them back.
    for (auto& entry : m_textures)
        UnloadTexture(entry.second);
}

// Deletes the records whatever their counts and makes no renderer call, so pointers to them are
// invalid afterwards.
void ZRSupervisor::FreeTextureRecords()
{
    for (auto& entry : m_textures) {
        ZRfree(entry.second->m_name);
        delete entry.second;
    }
    m_textures.clear();
    for (ZRTexture* texture : m_unnamedtextures)
        delete texture;
    m_unnamedtextures.clear();
    // The glow targets were records of these tables.
    for (ZRTexture*& target : m_glowtargets)
        target = nullptr;
}

void ZRSupervisor::ReloadTextureRecords()
{
    for (auto& entry : m_textures) {
        // A false answer ends the whole reload; named textures not reached can still load later
        // through GetHandle.
        if (!ProgressTick(kSource, 748))
            return;
        EnsureTextureLoaded(entry.second);
    }
    for (ZRTexture* texture : m_unnamedtextures) {
        if (!ProgressTick(kSource, 753))
            return;
        EnsureTextureLoaded(texture);
    }
}
