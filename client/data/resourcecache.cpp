// The start-up's resource cache over the effect database's lists.
#include "client/data/resourcecache.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "zr/fx/fxinfo.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/zrmesh.h"

const char* const kCachedImagesList = "CachedImages";
const char* const kCachedTexturesList = "CachedTextures";
const char* const kCachedObjectsList = "CachedObjects";

namespace {

// The names whose references the walks took, in order; a release drops exactly these.
std::vector<std::string> s_cachedImages;
std::vector<std::string> s_cachedTextures;

FXInfoList* FindCacheList(const char* name)
{
    return g_fxInfoDatabase ? g_fxInfoDatabase->FindList(name) : nullptr;
}

// Walks the rows of the list below its count (GetRow past the end would append one): a tick,
// then load (row). 0 when a tick asked to stop.
template <typename Load>
int WalkList(const char* listName, Load load)
{
    FXInfoList* list = FindCacheList(listName);
    if (!list) return 1;
    for (int i = 0; i < list->GetRowCount(); ++i) {
        if (!ProgressTick(__FILE__, __LINE__)) return 0;
        load(*list->GetRow(i));
    }
    return 1;
}

}  // namespace

uint32_t CachedTextureFlags(const char* flagsText)
{
    if (!flagsText) return 0xe0000001u;
    return uint32_t(std::strtoul(flagsText, nullptr, 10)) | 0xe0000000u;
}

int CacheImages()
{
    return WalkList(kCachedImagesList, [](FXInfoRow& row) {
        const char* name = row.GetString(0);
        if (name && g_supervisor && g_supervisor->GetImage(name)) s_cachedImages.emplace_back(name);
    });
}

int CacheTextures()
{
    return WalkList(kCachedTexturesList, [](FXInfoRow& row) {
        const char* name = row.GetString(0);
        if (!name || !g_supervisor) return;
        if (g_supervisor->GetTexture(name, CachedTextureFlags(row.GetString(1)) | 0x100u))
            s_cachedTextures.emplace_back(name);
    });
}

int CacheObjects()
{
    return WalkList(kCachedObjectsList, [](FXInfoRow& row) {
        const char* file = row.GetString(0);
        if (!file) return;
        // The mesh stays only in the mesh table.
        if (ZRMesh* mesh = LoadMesh(file, row.GetString(1), nullptr)) mesh->Release();
    });
}

void ReleaseCachedTextures()
{
    if (g_supervisor)
        for (const std::string& name : s_cachedTextures) g_supervisor->ReleaseTextureByName(name.c_str());
    s_cachedTextures.clear();
}

void ReleaseCachedImages()
{
    if (g_supervisor)
        for (const std::string& name : s_cachedImages) g_supervisor->ReleaseImage(name.c_str());
    s_cachedImages.clear();
}
