// ZRMeshObject: the scene object that shows a mesh, with a level-of-detail list chosen each
// frame from the camera distance and the projected size, filed in the supervisor's render
// buckets while posted.
#pragma once

#include <cstdint>
#include <array>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zr/supervisor/scene/lightkey.h"
#include "zr/supervisor/scene/sceneoctree.h"
#include "zr/supervisor/scene/zrobject.h"

class ZRMesh;
class ZRLight;
struct OBBTree;
struct ZRRenderBucketNode;

// The global level-of-detail bias: (19 - detail level) × 4 / 19, 0 at the finest level.
extern float g_sceneLODBias;

struct ZRLODEntry {
    ZRMesh* mesh = nullptr;  // one reference held
    float threshold = 1.0f;  // chosen when the metric is at or below it; -1 never
    int32_t second = 0, first = 0;
};

// The entry index the metric chooses: walking from the last entry towards the first, the
// first whose threshold is at least the metric; the first entry when none is.
int ZRChooseLODIndex(const float* thresholds, int count, float metric);
// The metric R / (k × (1 + bias)) clamped to [0, 1], k = D × tan(fov / 2).
float ZRLODMetric(float radius, float distance, float tanHalfFov, float bias);

// The supervisor's shape of a posted fog volume: a mesh object's collision tree (null for any
// other object or one without a tree), its object colour's alpha the depth of the surface band.
const OBBTree* ZRMeshObjectFogVolumeShape(ZRObject* volume, float* alpha);

class ZRMeshObject : public ZR3DObject {
public:
    ZRMeshObject(ZRMesh* main, ZRMesh* lod1, ZRMesh* lod2);
    ZRMeshObject(const ZRMeshObject& src, bool withMeshes);
    ~ZRMeshObject() override;

    ZRObject* Clone() override { return new ZRMeshObject(*this, true); }
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void Post(int list) override;
    void Unpost(int list) override;
    void CollectPrimitives(std::vector<ZRCollectedPrimitive>* out) override;
    void UnpostPrimitives() override;
    virtual ZRMeshObject* CloneWithMaterials(const char* spec);
    virtual void SetMaterials(const char* spec);
    virtual void UpdateVisibility();
    virtual std::pair<ZRMesh*, float> SelectLOD();

    std::pair<ZRMesh*, float> ComputeLOD();
    void RenderImmediate(ZRGL* gl, int pass, bool useFirstLOD);
    void RenderWithMaterial(struct ZRMaterial* material, ZRGL* gl);
    void AddToBuckets(ZRMesh* mesh);
    void RemoveFromBuckets();

    float m_distancekey = 0;
    uint8_t m_lodvisible = 0;
    uint8_t m_handlevalid = 0;
    ZRObjectNode* m_listhandle = nullptr;
    ZRMesh* m_currentmesh = nullptr;
    std::vector<ZRRenderBucketNode*> m_prims;
    float m_clock = 0;
    std::list<ZRLODEntry> m_lods;
    float m_color[4] = {1, 1, 1, 1};
    void* m_obbtree = nullptr;
    // The named values that effect materials take per drawn object (name: 4 floats).
    std::map<std::string, std::array<float, 4>> m_fxvalues;
    // The object's octree entry, light-link flags and fog-volume class (-1 until classified).
    ZRMeshSceneRecord m_scene{this, this};
    std::vector<ZRLightKey> m_nearbylights;
    uint8_t m_inoctree = 0;

private:
    void PushWorldTransform(ZRGL* gl, bool identity);
    void FirstRadius();
};
