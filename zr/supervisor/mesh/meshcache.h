// The mesh manager's cache: every loaded mesh by name, program-wide.
#pragma once

class ZRMesh;
class ZRMeshObject;

// Called for every mesh a loader makes, with its object name.
typedef void (*ZRMeshLoadedFunc)(ZRMesh* mesh, const char* name);

// The default callback: maps the mesh under the name (a name already mapped is refused with
// a warning).
void RegisterMesh(ZRMesh* mesh, const char* name);
// The mapped mesh of that name, else the mesh that loading the file maps under it (an old
// ".hxm" file, else a chunked one; callback null: RegisterMesh), with one more reference;
// null when there is none. A .lod list loads every mesh it names and answers the first found.
ZRMesh* LoadMesh(const char* path, const char* name, ZRMeshLoadedFunc callback);
// The effect manager's material reload (installed by it; null without one), run by the
// supervisor's texture reload before the mesh buffers are remade.
extern void (*g_fxReloadMaterials)();

// The mapped mesh of that name without a new reference, or null.
ZRMesh* FindMesh(const char* name);
// Every mapped mesh in name order: one progress tick, then CreateBuffers; stops when the
// ticker answers 0.
void CreateAllMeshBuffers();
// Every mapped mesh: one progress tick, then ReleaseBuffers (before a driver switch).
void ReleaseAllMeshBuffers();
// A null mesh gives null; else a mesh object of the three meshes (their references pass to
// it).
ZRMeshObject* CreateMeshObject(ZRMesh* mesh, ZRMesh* lod1, ZRMesh* lod2);
// A mesh object by mesh name and model file (or a .lod list), with the sub-objects of the
// hierarchy's type-1 nodes; flags bit 0 and 1 add the "_lod1" and "_lod2" meshes. Null for
// a null path or when nothing could be built. The object's name points to the given name.
ZRMeshObject* LoadMeshObject(const char* name, const char* path, int flags);
// The .lod branch of LoadMeshObject on an open list (path names it in notices and for the
// sub-objects); never null.
struct MediaFile;
ZRMeshObject* LoadMeshObjectList(MediaFile* file, const char* path, int flags);
// A .lod line "%f %d/%d": the threshold when one was read (else it keeps its value), the two
// numbers, both 0 when fewer than two values were read.
void ParseLODLine(const char* line, float& threshold, int& second, int& first);
// Takes the name out of the map; the mesh keeps its references.
void UnregisterMesh(const char* name);
// Releases the map's reference of every mapped mesh and empties the map (the end of the
// game routine).
void FreeAllMeshes();
void FreeMeshCache();
// The number of mapped meshes; calls f for each in name order.
int GetMeshCount();
void ForEachMesh(void (*f)(const char* name, ZRMesh* mesh));
