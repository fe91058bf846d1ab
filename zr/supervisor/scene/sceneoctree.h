// The scene's loose octree (one for the host lights, one for the posted mesh objects): an
// entry is filed in a 2 × 2 × 2 block of cells of the level whose cell size is just above the
// object's size, so a sphere query never looks at ancestor cells. Nodes and links come from
// fixed-size pools. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"

class ZR3DObject;
class ZRMeshObject;
struct SceneOctreeNode;
struct SceneOctreeLink;

struct SceneOctreeEntry {
    explicit SceneOctreeEntry(ZR3DObject* owner);

    ZR3DObject* owner;
    SceneOctreeNode* cells[8];
    SceneOctreeLink* links[8];
    float filedsize;     // twice the owner's radius when filed
    float cellmin[3];    // minimum corner of the cell holding the owner's minimum corner
    float cellsize;      // that cell's size
    int32_t querystamp;  // the last query that reported the entry

    bool IsFiled() const { return cells[0] != nullptr; }
};

// What a mesh object gives the supervisor when it is posted: its entry in the object octree
// (filed only while the object has a mesh to show), the mark that its light links must be
// rebuilt, and its fog-volume class (0 outside, 1 near, 2 deep inside; the largest over the
// posted volumes, -1 before it was classified).
struct ZRMeshSceneRecord {
    explicit ZRMeshSceneRecord(ZR3DObject* owner, ZRMeshObject* meshobject = nullptr)
        : entry(owner), mesh(meshobject)
    {
    }

    SceneOctreeEntry entry;
    ZRMeshObject* mesh;  // the owner as a mesh object, when it is one (its kind for the frame)
    uint8_t filed = 0;   // in the object octree
    uint8_t relink = 0;  // its light links are rebuilt at the next UpdateLightLinks
    int32_t fogclass = -1;
};

struct SceneOctreeLink {
    SceneOctreeLink* prev;
    SceneOctreeLink* next;
    SceneOctreeEntry* entry;
};
static_assert(sizeof(SceneOctreeLink) == 24);

struct SceneOctreeNode {
    SceneOctreeNode* children[8];
    SceneOctreeNode* parent;
    SceneOctreeLink list;  // sentinel of the cell's circular link list (its entry is null)
    int32_t childcount;
    int32_t spare;
};
static_assert(sizeof(SceneOctreeNode) == 104);

class SceneOctree {
public:
    SceneOctree();
    ~SceneOctree();
    SceneOctree(const SceneOctree&) = delete;
    SceneOctree& operator=(const SceneOctree&) = delete;

    // Files the entry: 0 (with a log line, no cells) when its position lies beyond ±1e8.
    int Insert(SceneOctreeEntry* entry);
    // Unfiles the entry, pruning emptied cells; always 1.
    int Remove(SceneOctreeEntry* entry);
    // 0 while the owner's minimum corner stays in its cell, else re-files it and answers 1.
    int Update(SceneOctreeEntry* entry);
    // Appends every entry whose owner's sphere meets the sphere (each once); answers the count
    // appended. The array is not emptied.
    int QuerySphere(std::vector<SceneOctreeEntry*>* result, const gvector& centre, float radius);
    // Frees every node below the root and the root's links (filed entries keep stale cells).
    void Clear()
    {
        FreeChildren(m_root);
        FreeNodeLinks(m_root);
    }
    // Frees the subtree below the node (its entries keep stale cell pointers).
    void FreeChildren(SceneOctreeNode* node);
    void GrowToContain(const gvector& p);
    SceneOctreeNode* FindCell(const gvector& p, bool setCube, SceneOctreeEntry* entry, float size);

    SceneOctreeNode* GetRoot() const { return m_root; }
    float GetRootSize() const { return m_rootsize; }
    float GetRootMin() const { return m_rootmin; }
    int GetNodeCount() const { return m_nodecount; }
    int GetInsertCount() const { return m_insertcount; }
    int GetRemoveCount() const { return m_removecount; }

private:
    void Visit(SceneOctreeNode* node, const gvector& nodemin, float nodesize, const gvector& centre, float radius,
               std::vector<SceneOctreeEntry*>* result, int* count);
    void FreeNodeLinks(SceneOctreeNode* node);

    SceneOctreeNode* m_root;
    float m_rootsize = 62.625f;
    float m_rootmin = 0.0f;
    float m_mincellsize = 7.7f;
    int32_t m_nodecount = 1;
    int32_t m_querystamp = 0;
    int32_t m_insertcount = 0;
    int32_t m_removecount = 0;
};
