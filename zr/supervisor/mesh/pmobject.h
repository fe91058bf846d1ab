// PMeshObject: the mesh object of a progressive mesh, which refines the mesh each frame from
// the camera distance and the detail levels.
#pragma once

#include <cstdint>
#include <utility>

#include "zr/supervisor/mesh/meshobject.h"

class ZRPMesh;

// The scene and distance detail levels (0 … 19, 19 the finest), set by the game client from
// its level-of-detail settings.
extern int32_t g_sceneLODLevel;
extern int32_t g_distanceLODLevel;

class PMeshObject : public ZRMeshObject {
public:
    PMeshObject(ZRMesh* mesh, ZRMesh* lod1, ZRMesh* lod2);
    PMeshObject(const PMeshObject& src);

    ZRObject* Clone() override { return new PMeshObject(*this); }
    ZRMeshObject* CloneWithMaterials(const char* spec) override;
    void SetMaterials(const char* spec) override;
    std::pair<ZRMesh*, float> SelectLOD() override;

    // The first LOD entry's mesh and numbers become the refined mesh and the offsets.
    void TakeFirstEntry();

    ZRPMesh* m_pmesh = nullptr;
    int32_t m_distanceoffset = 0;  // the second number of the first LOD line
    int32_t m_sceneoffset = 0;     // the first number of that line
    int32_t m_refine = 1;
};
