// The broad phase of the object engine: a loose octree that only grows. Every collidable
// object in the world has one entry, filed by its bounding cube into eight neighbouring cells
// at the level just above its size; the candidate pairs an entry forms with the entries of the
// cells around it are kept from its insertion until it is removed or re-filed. Sphere and
// capsule queries answer game objects and scripts.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "zr/math/gvector.h"

class Object;
class ObjectManager;
struct OctreeEntry;
struct OctreeNode;

// One filing of an entry in a cell's list.
struct OctreeLink {
    OctreeLink* prev = nullptr;
    OctreeLink* next = nullptr;
    OctreeEntry* entry = nullptr;
};

struct OctreeEntry {
    Object* object = nullptr;
    OctreeNode* cells[8] = {};  // primary first; all null while not filed
    OctreeLink links[8];
    float edge = 0.0f;  // cube edge: twice the bounding radius
    gvector cellMin;    // minimum corner of the primary cell
    float cellSize = 0.0f;
    int32_t queryStamp = 0;
    bool local = false;  // the object belonged to the own node when filed

    bool IsFiled() const { return cells[0] != nullptr; }
};

// The game layer's class matrices and type names, installed with the class registry. Without
// them no class pairs and no class collides.
struct GameClassHooks {
    int (*shouldPair)(int32_t row, int32_t column, bool bothLocal) = nullptr;
    int (*shouldCollide)(int32_t a, int32_t b, bool sameNode) = nullptr;
    const ObjectManager* names = nullptr;
};
void InstallGameClassHooks(const GameClassHooks& hooks);
const GameClassHooks& GetGameClassHooks();
int ClassesPair(int32_t row, int32_t column, bool bothLocal);
int ClassesCollide(int32_t a, int32_t b, bool sameNode);

// A candidate pair: the first entry's object is local.
struct OctreePair {
    OctreeEntry* first;
    OctreeEntry* second;
};
// By the first entry's object (object id, then node id), then by the second's.
struct OctreePairLess {
    bool operator()(const OctreePair& a, const OctreePair& b) const;
};
using OctreePairSet = std::set<OctreePair, OctreePairLess>;

class Octree {
public:
    // Coordinates beyond this are refused.
    static constexpr float kFarLimit = 10000000.0f;
    static constexpr float kInitialSize = 62.625f;
    static constexpr float kMinCellSize = 7.7f;

    Octree();
    ~Octree();
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    // Files the entry and forms its pairs; false (and not filed) when the object is too far
    // out or its position, radius or velocity is not finite.
    bool InsertObject(OctreeEntry* entry);
    // Drops the entry's pairs and unfiles it; always true.
    bool RemoveObject(OctreeEntry* entry);
    // Re-files a filed entry whose cube left its primary cell.
    void UpdateObject(OctreeEntry* entry);

    // Qualifying entries are appended to the result; the count found is returned. generic and
    // classType -1 accept anything; bit 0x8000 of generic also asks for the type's top flag.
    int32_t QuerySphere(std::vector<OctreeEntry*>& result, const gvector& centre, int32_t generic,
                        int32_t classType, float radius);
    int32_t QueryCylinder(std::vector<OctreeEntry*>& result, const gvector& start, const gvector& end,
                          int32_t generic, int32_t classType, float radius);

    const OctreePairSet& Pairs() const { return m_pairs; }
    const OctreePairSet& Mirrors() const { return m_mirrors; }

    float Size() const { return m_size; }
    float Origin() const { return m_origin; }
    int32_t NodeCount() const { return m_nodeCount; }
    int32_t NumFiled() const { return m_stats[kInsertions] - m_stats[kRemovals]; }

    enum Statistic { kPairErasures, kPairInsertions, kDuplicatePairs, kFailedLookups, kInsertions, kRemovals };
    int32_t Stat(Statistic s) const { return m_stats[s]; }
    // Update calls on filed entries, re-filed or not.
    int32_t UpdateCalls() const { return m_updateCalls; }

private:
    bool Grow(const gvector& q);
    OctreeNode* FindCell(OctreeEntry* entry, const gvector& p, float depth, bool primary);
    void PairWithCell(OctreeEntry* entry, OctreeNode* cell);
    void PairWithSubtree(OctreeEntry* entry, OctreeNode* cell);
    void AddPair(OctreeEntry* first, OctreeEntry* second);
    void Unfile(OctreeEntry* entry);
    void FreeTree(OctreeNode* node);
    bool Accepts(const Object* o, int32_t generic, int32_t classType) const;
    template <typename CellTest, typename ObjectTest>
    int32_t Query(std::vector<OctreeEntry*>& result, int32_t generic, int32_t classType, CellTest cellTest,
                  ObjectTest objectTest);

    OctreeNode* m_root = nullptr;
    float m_size = kInitialSize;
    float m_origin = 0.0f;
    float m_minCell = kMinCellSize;
    int32_t m_nodeCount = 1;
    OctreePairSet m_pairs;
    OctreePairSet m_mirrors;
    int32_t m_stamp = 0;
    int32_t m_stats[6] = {};
    int32_t m_updateCalls = 0;
    std::mutex m_mutex;
};
