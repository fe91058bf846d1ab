// The model readers: meshes of the chunked "FORM"/"HXM1" files and of the older ".hxm" files,
// with their materials, textures, hierarchy nodes and primitives. Used on the game thread.
#pragma once

#include "zr/supervisor/mesh/meshcache.h"

class ZRMesh;
class ZRSupervisor;

// Reads every object of a chunked file into a mesh and passes each to callback (mesh, object
// name). Answers the last mesh whose object name equals meshName (over 128 characters), or
// null; a null meshName reads the whole file and answers null. Damaged objects are logged and
// neither passed on nor kept.
ZRMesh* LoadZRMeshes(const char* meshName, const char* path, ZRSupervisor* supervisor, ZRMeshLoadedFunc callback);

// Reads the object meshName of an old file and passes it to callback (mesh, meshName). A file
// that cannot be opened or is damaged, and an object that is not found, give a placeholder
// sphere instead; a file whose header is none of the four versions gives null.
ZRMesh* LoadHXM(const char* meshName, const char* path, ZRSupervisor* supervisor, ZRMeshLoadedFunc callback);

// The placeholder of a missing old-format mesh: radius 0, one small sphere with a white,
// fully illuminated unnamed material.
ZRMesh* MakePlaceholderMesh();
