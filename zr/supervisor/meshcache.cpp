// The mesh manager's cache of meshes by name.
#include "zr/supervisor/meshcache.h"

#include <cstring>
#include <map>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/zrmesh.h"

namespace {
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
    map.emplace(ZRstrdup(name), mesh);
}

ZRMesh* LoadMesh(const char* path, const char* name, ZRMeshLoadedFunc callback)
{
    (void)callback;
    MeshMap& map = Meshes();
    if (name) {
        auto it = map.find(name);
        if (it != map.end())
            return it->second ? it->second->NewInstance() : nullptr;
    }
    if (!path)
        return nullptr;
    // The model-file readers (chunked, old and .lod lists) are not part of the program yet.
    return nullptr;
}

void (*g_fxReloadMaterials)() = nullptr;

ZRMesh* FindMesh(const char* name)
{
    if (!name || !s_meshes)
        return nullptr;
    auto it = s_meshes->find(name);
    return it == s_meshes->end() ? nullptr : it->second;
}

void CreateAllMeshBuffers()
{
    if (!s_meshes)
        return;
    for (auto& entry : *s_meshes) {
        if (!ProgressTick(__FILE__, __LINE__))
            return;
        if (entry.second)
            entry.second->CreateBuffers();
    }
}

void ReleaseAllMeshBuffers()
{
    if (!s_meshes)
        return;
    for (auto& entry : *s_meshes) {
        ProgressTick(__FILE__, __LINE__);
        if (entry.second)
            entry.second->ReleaseBuffers();
    }
}

void UnregisterMesh(const char* name)
{
    if (!name || !s_meshes)
        return;
    auto it = s_meshes->find(name);
    if (it == s_meshes->end())
        return;
    const char* key = it->first;
    s_meshes->erase(it);
    ZRfree(const_cast<char*>(key));
}

void FreeAllMeshes()
{
    if (!s_meshes)
        return;
    MeshMap* map = s_meshes;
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
