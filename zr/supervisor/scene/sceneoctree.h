// The scene's loose octree (one for the host lights, one for the posted mesh objects): an
// entry is filed in a 2 × 2 × 2 block of cells of the level whose cell size is just above the
// object's size, so a sphere query never looks at ancestor cells. The entry is listed once, in
// a contiguous array of the block's first cell (the one holding the owner's minimum corner);
// the other cells of the block only count it. A query visits a cell when the sphere meets the
// cell's block (twice its size upwards), which holds everything listed in the cell and below.
// Nodes come from a fixed-size pool. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"

class ZR3DObject;
class ZRMeshObject;
struct SceneOctreeNode;

struct SceneOctreeEntry {
    explicit SceneOctreeEntry(ZR3DObject* owner);

    ZR3DObject* owner;
    SceneOctreeNode* cells[8];  // the block's cells, cell 0 the one that lists the entry
    uint32_t slot;              // the entry's place in cell 0's array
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

// An entry listed in a cell: the entry and its owner (read at query time), and whether the
// entry's eight cells are this one cell (an object the size of the root when it was filed),
// whose block is then the cell itself.
struct SceneOctreeSlot {
    SceneOctreeEntry* entry;
    const ZR3DObject* owner;
    uint32_t single;
};

struct SceneOctreeNode {
    // What a query reads first.
    uint8_t livemask;  // bit i: child i lists entries (a query visits no other child)
    uint8_t ownmask;   // bit i: child i lists entries itself, not only below it
    uint8_t index;     // the child index of the cell in its parent
    uint32_t slotcount;
    SceneOctreeSlot* slots;  // the entries whose cell 0 this is
    SceneOctreeNode* children[8];
    SceneOctreeNode* parent;
    uint32_t slotcapacity;
    int32_t filings;  // the cells of filed entries that are this one (an empty cell has none)
    int32_t childcount;
    int32_t listed;  // entries listed in this cell and below it
};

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
    // Frees every node below the root and empties the root (filed entries keep stale cells).
    void Clear()
    {
        FreeChildren(m_root);
        EmptyNode(m_root);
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
    struct Query;
    void VisitChildren(const SceneOctreeNode* node, float x, float y, float z, float size, Query& q);
    uint32_t Coordinate(float v) const;
    // FindCell's descent from a node at the depth given, for the integer coordinates c; the
    // level bit and the cell size it stopped at.
    SceneOctreeNode* Descend(SceneOctreeNode* node, int depth, const uint32_t c[3], float s, int* m, float* b);
    // Gives up an entry's filings of its cells, pruning cells left empty; clears the array.
    void ReleaseCells(SceneOctreeNode* cells[8]);
    static void EmptyNode(SceneOctreeNode* node);
    // Adds delta to the listed count of the node and its ancestors, keeping their masks.
    // (up to the stop node, which with its ancestors is left alone).
    static void AddListed(SceneOctreeNode* node, int32_t delta, const SceneOctreeNode* stop = nullptr);
    // Insert; with a hint (the entry's old cell 0, still filed) cell 0 is found from the last
    // cell their paths share, answered in *common, whose count and its ancestors' stay as
    // they are (the caller takes the old listing out below it).
    int File(SceneOctreeEntry* entry, SceneOctreeNode* hint, SceneOctreeNode** common);
    SceneOctreeNode* NewNode(SceneOctreeNode* parent, int index = 0);
    void FreeNode(SceneOctreeNode* node);
    static constexpr size_t kSpareNodes = 4096;
    std::vector<SceneOctreeNode*> m_spare;  // nodes given up, kept with their arrays

    SceneOctreeNode* m_root;
    float m_rootsize = 62.625f;
    float m_rootmin = 0.0f;
    float m_mincellsize = 7.7f;
    int32_t m_nodecount = 1;
    int32_t m_querystamp = 0;
    int32_t m_insertcount = 0;
    int32_t m_removecount = 0;
};
