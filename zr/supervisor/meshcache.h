// The mesh manager's cache: every loaded mesh by name, program-wide.
#pragma once

class ZRMesh;

// Called for every mesh a loader makes, with its object name.
typedef void (*ZRMeshLoadedFunc)(ZRMesh* mesh, const char* name);

// The default callback: maps the mesh under the name (a name already mapped is refused with
// a warning).
void RegisterMesh(ZRMesh* mesh, const char* name);
// The mapped mesh of that name, else the mesh that loading the file maps under it (an old
// ".hxm" file, else a chunked one; callback null: RegisterMesh), with one more reference;
// null when there is none.
ZRMesh* LoadMesh(const char* path, const char* name, ZRMeshLoadedFunc callback);
// Takes the name out of the map; the mesh keeps its references.
void UnregisterMesh(const char* name);
// Releases the map's reference of every mapped mesh and empties the map (the end of the
// game routine).
void FreeAllMeshes();
void FreeMeshCache();
// The number of mapped meshes; calls f for each in name order.
int GetMeshCount();
void ForEachMesh(void (*f)(const char* name, ZRMesh* mesh));
