// The broad phase of the object engine: a loose octree that only grows. Every collidable
// object in the world has one entry, filed by its bounding cube into eight neighbouring cells
// at the level just above its size; the candidate pairs an entry forms with the entries of the
// cells around it are kept from its insertion until it is removed or re-filed. Sphere and
// capsule queries answer game objects and scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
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
    // The object's object id << 16 | node id when filed: the pairs' order and hash key.
    uint32_t pairId = 0;
    // Its candidate pairs: the second entries of those it comes first in, and the first
    // entries of those it comes second in (its mirrors). Emptied when it is unfiled.
    std::vector<OctreeEntry*> pairs;
    std::vector<OctreeEntry*> mirrors;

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

// The candidate pairs, stored flat: an open-addressing hash set on the two entries' 32-bit
// ids, with the walk order (the first entry's object id, then its node id, then the same of
// the second) kept as a sorted array that is brought up to date when the pairs are walked
// (the pairs formed since then sorted and merged in). Each pair is in the set once by the
// two ids, as in an ordered set of them.
class OctreePairSet {
    struct Slot {
        uint64_t key;
        OctreePair pair;  // pair.first null: an empty slot
    };

public:
    class const_iterator {
    public:
        explicit const_iterator(const Slot* s) : m_slot(s) {}
        const OctreePair& operator*() const { return m_slot->pair; }
        const OctreePair* operator->() const { return &m_slot->pair; }
        const_iterator& operator++()
        {
            ++m_slot;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_slot == o.m_slot; }
        bool operator!=(const const_iterator& o) const { return m_slot != o.m_slot; }

    private:
        const Slot* m_slot;
    };

    static uint64_t Key(const OctreeEntry* first, const OctreeEntry* second)
    {
        return (uint64_t(first->pairId) << 32) | second->pairId;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // In the walk order.
    const_iterator begin() const
    {
        Order();
        return const_iterator(m_order.data());
    }
    const_iterator end() const
    {
        Order();
        return const_iterator(m_order.data() + m_order.size());
    }
    // 1 when a pair of the same two objects (by their ids) is in the set.
    size_t count(const OctreePair& p) const { return Find(Key(p.first, p.second)) ? 1 : 0; }

    // False (and nothing changes) when a pair of the same ids is there already.
    bool Insert(const OctreePair& p);
    // False when no pair of these ids is there.
    bool Erase(uint64_t key);
    void Clear();

    // visit(pair) for every pair in the walk order. The visitor may add and remove pairs: the
    // walk goes on with the first pair after the current one that is still in the set.
    template <typename Visit>
    void Walk(Visit&& visit)
    {
        Order();
        for (size_t i = 0; i < m_order.size(); ++i) {
            const Slot s = m_order[i];
            if (m_removedSinceOrder && !Holds(s)) continue;
            const uint64_t version = m_orderVersion;
            visit(s.pair);
            if (!m_fresh.empty() || version != m_orderVersion) {
                Order();
                i = Following(s.key) - 1;
            }
        }
    }

private:
    const Slot* Find(uint64_t key) const;
    bool Holds(const Slot& s) const
    {
        const Slot* f = Find(s.key);
        return f && f->pair.first == s.pair.first && f->pair.second == s.pair.second;
    }
    size_t Home(uint64_t key) const { return size_t((key * 0x9e3779b97f4a7c15ull) >> m_shift); }
    void Grow();
    // Brings m_order up to date: the stale pairs dropped, the fresh ones merged in.
    void Order() const;
    // The index of the first ordered pair whose key is above key.
    size_t Following(uint64_t key) const;

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    int m_shift = 64;
    mutable std::vector<Slot> m_order;  // sorted by key; stale pairs while m_removedSinceOrder
    mutable std::vector<Slot> m_fresh;  // inserted since m_order was brought up to date
    mutable std::vector<Slot> m_merge;
    mutable bool m_removedSinceOrder = false;
    mutable uint64_t m_orderVersion = 0;
};

// The mirror set: every pair (F, S) seen from its second entry as (S, F), kept in the second
// entry's mirror list.
class OctreeMirrors {
public:
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // 1 when p.second is in p.first's mirror list.
    size_t count(const OctreePair& p) const;

private:
    friend class Octree;
    size_t m_count = 0;
};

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
    const OctreeMirrors& Mirrors() const { return m_mirrors; }
    // The collision pass's walk: visit(pair) for every candidate pair in the pair set's order.
    // The visitor may remove and re-file entries; the walk then goes on with the first pair
    // after the current one that is still in the set.
    template <typename Visit>
    void WalkPairs(Visit&& visit)
    {
        m_pairs.Walk(visit);
    }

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
    OctreeMirrors m_mirrors;
    int32_t m_stamp = 0;
    int32_t m_stats[6] = {};
    int32_t m_updateCalls = 0;
    std::mutex m_mutex;
};
