// The mesh manager's cache of meshes by name.
#include "zr/supervisor/mesh/meshcache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zr/kernel/zrlog.h"
#include "zr/archive/media.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/loadhxm.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/pmobject.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {
// Compares the text and not the pointers, since a lookup comes with a different pointer than the
// stored key. Neither side may be null, so callers test the name first.
struct CStrLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
using MeshMap = std::map<const char*, ZRMesh*, CStrLess>;
// Null before the first use and again after FreeAllMeshes; the functions that only look things up
// treat null as an empty map. The keys are ZRstrdup copies owned by the map.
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
    // The first mesh under a name wins and stays mapped.
    if (map.count(name)) {
        LogPrintf("Warning: Loading duplicate mesh '%s'. This will leak memory.\n", name);
        return;
    }
    // The key is copied because the loader's name string may end with the parsed file. The mesh is
    // stored without a new reference: the map takes over the loader's.
    map.emplace(ZRstrdup(name), mesh);
}

void ParseLODLine(const char* line, float& threshold, int& second, int& first)
{
    // Starts from the old threshold so that a line without a number leaves it unchanged. "12.5
    // 3/7" gives threshold 12.5, first 3 and second 7; "12.5 3" gives first 3 and second 0. Note
    // that second comes before first in the parameters.
    float t = threshold;
    int a = 0, b = 0;
    const int n = std::sscanf(line, "%f %d/%d", &t, &a, &b);
    if (n >= 1)
        threshold = t;
    if (n < 2)
        a = b = 0;
    first = a;
    second = b;
}

namespace {

// One group of a .lod list: mesh name, model file, LOD line; false at the end.
bool ReadLODGroup(MediaFile* f, char (&name)[256], char (&file)[256], char (&lod)[256], int lodlimit)
{
    // The reads stop at the first line that is missing, so a group cut off by the end of the file
    // is dropped as a whole.
    return MediaGetLine(name, 254, f) && MediaGetLine(file, 254, f) && MediaGetLine(lod, lodlimit, f);
}

}  // namespace

ZRMesh* LoadMesh(const char* path, const char* name, ZRMeshLoadedFunc callback)
{
    MeshMap& map = Meshes();
    ZRMesh* mesh = nullptr;
    if (name) {
        auto it = map.find(name);
        if (it != map.end())
            mesh = it->second;
    }
    if (!mesh) {
        if (!path)
            return nullptr;
        // The loaders called below thus get a callback in every case, and the mesh they answer is
        // a borrowed pointer whose reference went to that callback.
        if (!callback)
            callback = RegisterMesh;
        ZRMesh* loaded = nullptr;
        // The extension is looked for anywhere in the path, and ".hxm" is tested first.
        if (std::strstr(path, ".hxm")) {
            loaded = LoadHXM(name, path, g_supervisor, callback);
        } else if (std::strstr(path, ".lod")) {
            MediaFile* f = MediaOpen(path, "rb", nullptr);
            if (!f)
                return nullptr;
            char meshname[256], file[256], lod[256];
            while (ReadLODGroup(f, meshname, file, lod, 30)) {
                // Each call answers with a new reference. The first is kept for the caller and the
                // others are given back; those meshes stay loaded through the callback.
                ZRMesh* found = LoadMesh(file, meshname, callback);
                if (found && !mesh)
                    mesh = found;
                else if (found)
                    found->Release();
            }
            MediaClose(f);
            // Passing through the NewInstance at the end would add a second reference that nobody
            // gives back.
            return mesh;  // already with its new reference
        } else {
            loaded = LoadZRMeshes(name, path, g_supervisor, callback);
        }
        // The map is asked again because the callback may have filled it, and its mesh goes before
        // the loader's. If a chunked file holds two objects of this name, the loader answers the
        // last, but RegisterMesh kept the first, and that one is answered.
        if (name) {
            auto it = map.find(name);
            if (it != map.end())
                mesh = it->second;
        }
        if (!mesh)
            mesh = loaded;  // kept by a callback other than the map's
    }
    return mesh ? mesh->NewInstance() : nullptr;
}

ZRMeshObject* CreateMeshObject(ZRMesh* mesh, ZRMesh* lod1, ZRMesh* lod2)
{
    if (!mesh)
        return nullptr;
    // The main mesh alone decides the class; the two further meshes are not looked at.
    if (mesh->m_progressive)
        return new PMeshObject(mesh, lod1, lod2);
    return new ZRMeshObject(mesh, lod1, lod2);
}

namespace {

// Tested before a name is added, so the path holds at most this many names.
constexpr int kMaxMeshObjectDepth = 16;
// The type-1 node names being loaded, outermost first.
thread_local std::vector<std::string> t_nodepath;

void LoadSubObjects(ZRMeshObject* object, const char* path, int flags)
{
    if (!object || object->m_lods.empty() || !object->m_lods.front().mesh)
        return;
    // Only the mesh of the first entry supplies the hierarchy; nodes of further detail levels are
    // not read.
    const std::vector<ZRMeshNode>* nodes = object->m_lods.front().mesh->m_nodes;
    if (!nodes)
        return;
    for (const ZRMeshNode& n : *nodes) {
        if (n.type != 1 || !n.name)
            continue;
        // A node already being loaded further up (a list that names itself) and a hierarchy
        // deeper than any model has are skipped: neither would end.
        if (int(t_nodepath.size()) >= kMaxMeshObjectDepth ||
            std::find(t_nodepath.begin(), t_nodepath.end(), n.name) != t_nodepath.end())
            continue;
        // The name stays on the path just while its own sub-objects load. With B and C on the
        // path, a B node under C is skipped, whereas two B nodes side by side both load.
        t_nodepath.emplace_back(n.name);
        ZRMeshObject* child = LoadMeshObject(n.name, path, flags);
        t_nodepath.pop_back();
        if (!child)
            continue;
        child->position = n.position;
        child->orientation = n.orientation;
        object->AddChild(child);
    }
}

}  // namespace

ZRMeshObject* LoadMeshObjectList(MediaFile* f, const char* path, int flags)
{
    ZRMeshObject* object = nullptr;
    char meshname[256], file[256], lod[256];
    // Declared outside the loop so that an entry without a readable threshold takes over that of
    // the entry before it.
    float threshold = 0;
    while (ReadLODGroup(f, meshname, file, lod, 254)) {
        int second = 0, first = 0;
        ParseLODLine(lod, threshold, second, first);
        ZRMesh* mesh = LoadMesh(file, meshname, RegisterMesh);
        // A missing mesh costs only its own entry; the rest of the list is still read.
        if (!mesh) {
            LogPrintf("Notice: '%s' in '%s' referenced by '%s' not found.\n", meshname, file, path);
            continue;
        }
        const bool firstfound = !object;
        // The first mesh found fixes the class for the whole list. The object starts without
        // meshes, and the entries are added below with the references from LoadMesh.
        if (!object)
            object = mesh->m_progressive ? new PMeshObject(nullptr, nullptr, nullptr)
                                         : new ZRMeshObject(nullptr, nullptr, nullptr);
        object->m_lods.push_back({mesh, threshold, second, first});
        // Has to follow the push, because the object was constructed with null meshes and has its
        // first entry only now.
        if (firstfound)
            if (auto* pm = dynamic_cast<PMeshObject*>(object))
                pm->TakeFirstEntry();
        object->radius = object->m_lods.front().mesh->m_radius;
    }
    // A list without a single mesh still gives an object, one without entries, and LoadSubObjects
    // leaves it as it is.
    if (!object)
        object = new ZRMeshObject(nullptr, nullptr, nullptr);
    LoadSubObjects(object, path, flags);
    return object;
}

ZRMeshObject* LoadMeshObject(const char* name, const char* path, int flags)
{
    if (!path)
        return nullptr;
    ZRMeshObject* object = nullptr;
    // For a list, name only labels the object and does not select an entry. Sub-objects are loaded
    // with the same path and so read the same list again, which is why LoadSubObjects has to track
    // the names in progress.
    if (std::strstr(path, ".lod")) {
        MediaFile* f = MediaOpen(path, "rb", nullptr);
        if (!f)
            return nullptr;
        object = LoadMeshObjectList(f, path, flags);
        MediaClose(f);
    } else {
        ZRMesh* mesh = LoadMesh(path, name, RegisterMesh);
        ZRMesh* lod1 = nullptr;
        ZRMesh* lod2 = nullptr;
        const char* dot = std::strrchr(path, '.');
        const char* slash = std::strrchr(path, '/');
        // The dot must lie behind the last slash, or it belongs to a directory. For "ships/a.dfs",
        // name "hull" and flags 3, the further meshes are "hull_lod1" in "ships/a_lod1.dfs" and
        // "hull_lod2" in "ships/a_lod2.dfs".
        if (mesh && flags && dot && (!slash || dot > slash) && name) {
            const std::string stem(path, size_t(dot - path));
            if (flags & 1)
                lod1 = LoadMesh((stem + "_lod1.dfs").c_str(), (std::string(name) + "_lod1").c_str(), RegisterMesh);
            if (flags & 2)
                lod2 = LoadMesh((stem + "_lod2.dfs").c_str(), (std::string(name) + "_lod2").c_str(), RegisterMesh);
        }
        object = CreateMeshObject(mesh, lod1, lod2);
        if (!object)
            return nullptr;
        LoadSubObjects(object, path, flags);
    }
    // The string must outlive the object; for a sub-object it is the name held by the parent
    // mesh's node.
    object->name = name;
    return object;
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
        // The tick comes before the work, so when it answers 0 this mesh and the ones after it are
        // left without new buffers.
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
        // The answer of the tick is ignored here, so the release goes through all meshes.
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
    // The key is saved first because erasing invalidates the iterator, and the map does not free
    // the string itself.
    const char* key = it->first;
    s_meshes->erase(it);
    ZRfree(const_cast<char*>(key));
}

void FreeAllMeshes()
{
    if (!s_meshes)
        return;
    MeshMap* map = s_meshes;
    // The map is detached before the walk, so a lookup or UnregisterMesh during a release sees an
    // empty cache and cannot change the map being walked. A later load starts a new map.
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

// The function must not unregister the mesh it is called with, since the loop still needs that
// entry to find the next.
void ForEachMesh(void (*f)(const char* name, ZRMesh* mesh))
{
    if (s_meshes)
        for (auto& entry : *s_meshes)
            f(entry.first, entry.second);
}
