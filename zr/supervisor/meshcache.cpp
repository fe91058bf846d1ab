// The mesh manager's cache of meshes by name.
#include "zr/supervisor/meshcache.h"

#include <cstring>
#include <map>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/loadhxm.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zrmesh.h"

namespace {
// Keys are ordered by their characters. The default ordering of a const char* key would compare
// addresses, and a caller's own copy of a name would then miss its entry.
struct CStrLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
using MeshMap = std::map<const char*, ZRMesh*, CStrLess>;
MeshMap* s_meshes = nullptr;

MeshMap& Meshes()
{
    if (!s_meshes)
        s_meshes = new MeshMap;
    return *s_meshes;
}
}  // namespace

void RegisterMesh(ZRMesh* mesh, const char* name)
{
    if (!name)
        return;
    MeshMap& map = Meshes();
    if (map.count(name)) {
        LogPrintf("Warning: Loading duplicate mesh '%s'. This will leak memory.\n", name);
        return;
    }
    // The map stores just the key pointer, so it gets a private copy of the name that outlives the
    // caller's string. UnregisterMesh and FreeAllMeshes free that copy.
    map.emplace(ZRstrdup(name), mesh);
}

ZRMesh* LoadMesh(const char* path, const char* name, ZRMeshLoadedFunc callback)
{
    MeshMap& map = Meshes();
    // The lookup comes before the path is looked at, so a mapped name is served even with a null
    // path. A name mapped to a null mesh gives null without a load.
    if (name) {
        auto it = map.find(name);
        if (it != map.end())
            return it->second ? it->second->NewInstance() : nullptr;
    }
    if (!path)
        return nullptr;
    if (!callback)
        callback = RegisterMesh;
    ZRMesh* mesh = nullptr;
    if (strstr(path, ".hxm"))
        mesh = LoadHXM(name, path, g_supervisor, callback);
    else if (strstr(path, ".lod"))
        return nullptr;  // the .lod lists are read by the mesh manager's own loader
    else
        mesh = LoadZRMeshes(name, path, g_supervisor, callback);
    return mesh ? mesh->NewInstance() : nullptr;
}

void UnregisterMesh(const char* name)
{
    if (!name || !s_meshes)
        return;
    auto it = s_meshes->find(name);
    if (it == s_meshes->end())
        return;
    // The key pointer is taken out before the erase, which destroys the node holding it, and the
    // string is freed once no entry refers to it.
    const char* key = it->first;
    s_meshes->erase(it);
    ZRfree(const_cast<char*>(key));
}

void FreeAllMeshes()
{
    if (!s_meshes)
        return;
    MeshMap* map = s_meshes;
    // Cleared before the releases, so a cache call made from within a Release does not touch the
    // map being walked. The next Meshes call starts a new map.
    s_meshes = nullptr;
    for (auto& entry : *map) {
        if (entry.second)
            entry.second->Release();
        ZRfree(const_cast<char*>(entry.first));
    }
    delete map;
}

void FreeMeshCache() { FreeAllMeshes(); }

int GetMeshCount() { return s_meshes ? int(s_meshes->size()) : 0; }

void ForEachMesh(void (*f)(const char* name, ZRMesh* mesh))
{
    if (s_meshes)
        for (auto& entry : *s_meshes)
            f(entry.first, entry.second);
}
