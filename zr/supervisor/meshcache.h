// The mesh manager's cache: every loaded mesh by name, program-wide.
#pragma once

class ZRMesh;

// Called for every mesh a loader makes, with its object name.
typedef void (*ZRMeshLoadedFunc)(ZRMesh* mesh, const char* name);

// The default callback: maps the mesh under the name (a name already mapped is refused with
// a warning).
void RegisterMesh(ZRMesh* mesh, const char* name);
// The mapped mesh of that name, else the mesh that loading the file maps under it, with one
// more reference; null when there is none. The model readers are not part of the program
// yet: a name that is not mapped answers null.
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
// Takes the name out of the map; the mesh keeps its references.
void UnregisterMesh(const char* name);
// Releases the map's reference of every mapped mesh and empties the map (the end of the
// game routine).
void FreeAllMeshes();
void FreeMeshCache();
// The number of mapped meshes; calls f for each in name order.
int GetMeshCount();
void ForEachMesh(void (*f)(const char* name, ZRMesh* mesh));
