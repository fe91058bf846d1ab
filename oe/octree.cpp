/*
 * Files every inserted object's bounding cube in an octree and keeps the set of candidate pairs in
 * step with it. InsertObject grows the root as needed, sends eight corners through FindCell, which
 * pairs the object with what it meets on the way, and then links the entry into the eight cells
 * found. AddPair records a pair in three places, and RemoveObject takes it out of all three before
 * unlinking. Insertions and queries draw on one stamp counter to skip what they have already seen.
 * They also take the same non-recursive mutex, so nothing called under it may call InsertObject,
 * RemoveObject or a query.
 */
#include "oe/octree.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "zr/collide/boxtests.h"
#include "zr/collide/primitives.h"
#include "zr/kernel/fsa_alloc.h"
#include "zr/kernel/zrlog.h"

// What the descent reads first (the list's count and head, the stamp) leads, beside the
// first children.
struct OctreeNode {
    // Links in this cell alone, not in its children. A cell goes back to the pool only when this
    // and numChildren are both zero.
    int32_t count;
    int32_t numChildren;
    // The m_stamp value of the last insertion that paired against this cell; an equal value means
    // the cell is already done for the current insertion.
    int32_t stamp;
    int32_t index;  // its child index in its parent
    // The links live inside the entries themselves, so an entry must stay at its address while it
    // is filed.
    OctreeLink* head;
    // The slot number is built from one bit per axis: 1 for the upper half in x, 2 for y, 4 for z.
    // Slot 5 is upper x, lower y, upper z.
    OctreeNode* children[8];
    OctreeNode* parent;
};

namespace {

constexpr int kLevels = 29;
// Coordinates are quantised in double because a float's 24-bit mantissa cannot hold 29 bits.
constexpr double kQuantum = static_cast<double>(1 << kLevels);
constexpr int32_t kQuantMax = (1 << kLevels) - 1;

using NodePool = FSA_Alloc<(sizeof(OctreeNode) + alignof(void*) - 1) / alignof(void*) * alignof(void*), 39>;

GameClassHooks s_hooks;

// The cast runs no constructor, so each field is set by hand; a field added to OctreeNode needs
// its line here too.
OctreeNode* NewNode(OctreeNode* parent, int index = 0)
{
    OctreeNode* n = static_cast<OctreeNode*>(NodePool::Alloc());
    for (OctreeNode*& c : n->children) c = nullptr;
    n->parent = parent;
    n->index = index;
    n->head = nullptr;
    n->count = 0;
    n->numChildren = 0;
    n->stamp = 0;
    return n;
}

// Takes e out of the list (its order does not matter); false when it was not there.
bool Unlist(std::vector<OctreeEntry*>& list, const OctreeEntry* e)
{
    auto it = std::find(list.begin(), list.end(), e);
    if (it == list.end()) return false;
    *it = list.back();
    list.pop_back();
    return true;
}

bool Finite(const gvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Far(const gvector& p)
{
    // Written as a negated "within limits" so that a NaN, for which each comparison is false,
    // counts as far.
    return !(std::fabs(p.x) <= Octree::kFarLimit && std::fabs(p.y) <= Octree::kFarLimit &&
             std::fabs(p.z) <= Octree::kFarLimit);
}

}  // namespace

void InstallGameClassHooks(const GameClassHooks& hooks) { s_hooks = hooks; }
const GameClassHooks& GetGameClassHooks() { return s_hooks; }
// Without a shouldPair hook the answer is 0 and no pair is ever formed. PairWithCell calls this
// with the octree's mutex held, so a hook must not query or change the octree.
int ClassesPair(int32_t row, int32_t column, bool bothLocal)
{
    return s_hooks.shouldPair ? s_hooks.shouldPair(row, column, bothLocal) : 0;
}
int ClassesCollide(int32_t a, int32_t b, bool sameNode)
{
    return s_hooks.shouldCollide ? s_hooks.shouldCollide(a, b, sameNode) : 0;
}

// Linear probing from the key's home slot; a null pair.first marks an empty slot and ends the
// search. Insert keeps at least half the slots empty, so the loop ends.
const OctreePairSet::Slot* OctreePairSet::Find(uint64_t key) const
{
    if (m_slots.empty()) return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = Home(key); m_slots[i].pair.first; i = (i + 1) & mask)
        if (m_slots[i].key == key) return &m_slots[i];
    return nullptr;
}

void OctreePairSet::Grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    // The capacity stays a power of two, which the "& mask" wrap-around relies on.
    const size_t capacity = old.empty() ? 64 : old.size() * 2;
    m_slots.assign(capacity, Slot{0, OctreePair{nullptr, nullptr}});
    m_shift = 64;
    // Leaves 64 minus the base-2 logarithm of the capacity: 64 slots give 58, 128 give 57. It must
    // be set before the rehash below calls Home.
    for (size_t c = capacity; c > 1; c >>= 1) --m_shift;
    const size_t mask = capacity - 1;
    for (const Slot& s : old) {
        if (!s.pair.first) continue;
        size_t i = Home(s.key);
        while (m_slots[i].pair.first) i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

bool OctreePairSet::Insert(const OctreePair& p)
{
    // Grows before the table is more than half full: with 64 slots the 32nd pair still fits and
    // the 33rd doubles the table to 128. An empty table gets its first 64 slots here.
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    const uint64_t key = Key(p.first, p.second);
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(key);
    for (; m_slots[i].pair.first; i = (i + 1) & mask)
        if (m_slots[i].key == key) return false;
    m_slots[i] = Slot{key, p};
    ++m_count;
    // Sorting is put off: new pairs gather here until Order merges them into m_order.
    m_fresh.push_back(m_slots[i]);
    // Nobody walking: the fresh list is still kept within bounds.
    if (m_fresh.size() > 2 * m_count + 1024) Order();
    return true;
}

bool OctreePairSet::Erase(uint64_t key)
{
    if (m_slots.empty()) return false;
    const size_t mask = m_slots.size() - 1;
    size_t hole = Home(key);
    for (;; hole = (hole + 1) & mask) {
        if (!m_slots[hole].pair.first) return false;
        if (m_slots[hole].key == key) break;
    }
    // Linear probing without tombstones: the slots after the hole that may move into it do.
    for (size_t j = (hole + 1) & mask; m_slots[j].pair.first; j = (j + 1) & mask) {
        const size_t home = Home(m_slots[j].key);
        // An entry stays if its home lies cyclically after the hole and up to j, since its probe
        // never crosses the hole. With the hole at 62 and j wrapped to 1, homes 63, 0 and 1 stay,
        // while home 62 moves back; left behind, it would be cut off by the empty slot.
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        m_slots[hole] = m_slots[j];
        hole = j;
    }
    m_slots[hole].pair = OctreePair{nullptr, nullptr};
    --m_count;
    // m_order still lists the erased pair; this flag makes the next Order drop it.
    m_removedSinceOrder = true;
    return true;
}

// Empties only the set; the pairs and mirrors lists of the entries are not touched. The version
// still goes up, because the order has changed.
void OctreePairSet::Clear()
{
    m_slots.clear();
    m_count = 0;
    m_shift = 64;
    m_order.clear();
    m_fresh.clear();
    m_removedSinceOrder = false;
    ++m_orderVersion;
}

// Brings m_order up to date with the table, sorted by key. Only the fresh pairs are sorted and
// then merged into the already sorted rest. When nothing has changed it returns early and the
// version stays as it was.
void OctreePairSet::Order() const
{
    if (m_fresh.empty() && !m_removedSinceOrder) return;
    auto stale = [&](const Slot& s) { return !Holds(s); };
    if (m_removedSinceOrder) m_order.erase(std::remove_if(m_order.begin(), m_order.end(), stale), m_order.end());
    if (!m_fresh.empty()) {
        auto byKey = [](const Slot& a, const Slot& b) { return a.key < b.key; };
        auto sameKey = [](const Slot& a, const Slot& b) { return a.key == b.key; };
        m_fresh.erase(std::remove_if(m_fresh.begin(), m_fresh.end(), stale), m_fresh.end());
        std::sort(m_fresh.begin(), m_fresh.end(), byKey);
        // A pair taken out and put back since is in both lists (and maybe twice in the fresh one).
        m_merge.resize(m_order.size() + m_fresh.size());
        auto last = std::merge(m_order.begin(), m_order.end(), m_fresh.begin(), m_fresh.end(), m_merge.begin(), byKey);
        m_merge.erase(std::unique(m_merge.begin(), last, sameKey), m_merge.end());
        m_order.swap(m_merge);
        m_fresh.clear();
    }
    m_removedSinceOrder = false;
    ++m_orderVersion;
}

// Index of the first ordered pair whose key is greater than the given one, whether or not that key
// is still present: for keys 10, 20, 30 both 20 and 25 give 2, and 30 gives 3, the end. Pairs
// still in the fresh list are not seen, so Order has to run first.
size_t OctreePairSet::Following(uint64_t key) const
{
    auto it = std::upper_bound(m_order.begin(), m_order.end(), key,
                               [](uint64_t k, const Slot& s) { return k < s.key; });
    return size_t(it - m_order.begin());
}

// Answers for the reversed pair: once AddPair(a, b) has run, (b, a) counts 1, because a stands in
// b's mirrors.
size_t OctreeMirrors::count(const OctreePair& p) const
{
    const std::vector<OctreeEntry*>& list = p.first->mirrors;
    return std::find(list.begin(), list.end(), p.second) != list.end() ? 1 : 0;
}

Octree::Octree() { m_root = NewNode(nullptr); }

Octree::~Octree() { FreeTree(m_root); }

// Children go first, as their pointers are read from the node about to be freed.
void Octree::FreeTree(OctreeNode* node)
{
    for (OctreeNode* c : node->children)
        if (c) FreeTree(c);
    NodePool::Free(node);
}

// Doubles the root until it contains q; false also when q is too far out, in which case nothing
// changes. Existing cells keep their bounds, since each doubling puts the old cube exactly into
// one octant of the new one.
bool Octree::Grow(const gvector& q)
{
    if (Far(q)) return false;
    bool grew = false;
    // Downwards the old root becomes the new root's child 7 and the origin moves; upwards child 0.
    auto grow = [&](bool down) {
        // A root without children is simply stretched: what is listed in it is still covered by
        // the larger cube. With children, a new root is needed above, or their bounds would double
        // as well.
        if (m_root->numChildren) {
            OctreeNode* root = NewNode(nullptr);
            root->children[down ? 7 : 0] = m_root;
            root->numChildren = 1;
            m_root->parent = root;
            m_root->index = down ? 7 : 0;
            m_root = root;
            ++m_nodeCount;
        }
        // Must precede the doubling: origin 0 and size 8 become origin -8 and size 16, so the old
        // cube 0 to 8 is the upper half on each axis, child 7.
        if (down) m_origin -= m_size;
        m_size *= 2.0f;
        LogPrintfLevel(2, "octree::scale = %f\n", m_size);
        grew = true;
    };
    auto down = [&] { grow(true); };
    auto up = [&] { grow(false); };
    while (m_origin > q.x) down();
    while (m_origin > q.y) down();
    while (m_origin > q.z) down();
    while (q.x > m_origin + m_size) up();
    while (q.y > m_origin + m_size) up();
    while (q.z > m_origin + m_size) up();
    return grew;
}

// Walks from the root to the cell for p, creating missing cells and pairing the entry with
// everything listed on the way, then with everything below. Large objects sit high and small ones
// low, so both directions are needed. Only the primary call stores the cell's bounds in the entry.
OctreeNode* Octree::FindCell(OctreeEntry* entry, const gvector& p, float depth, bool primary)
{
    auto quantise = [&](float v) {
        double q = std::floor((static_cast<double>(v) - m_origin) / m_size * kQuantum);
        // Points outside the root are clamped to its border cells, which happens when Grow refused
        // a corner as too far. The negated test also sends NaN to 0.
        if (!(q >= 0)) return int32_t{0};
        if (q > kQuantMax) return kQuantMax;
        return static_cast<int32_t>(q);
    };
    const int32_t qx = quantise(p.x), qy = quantise(p.y), qz = quantise(p.z);
    OctreeNode* node = m_root;
    float c = m_size;
    int level = kLevels;
    for (;;) {
        if (node->count) PairWithCell(entry, node);
        // Stops at the smallest cell still larger than depth, unless the root, the minimum cell
        // size or the last level ends the descent first. With depth 4 the walk goes from 16 to 8
        // and stops there, as 4 >= 8 / 2.
        if (depth >= c / 2 || m_minCell >= c / 2 || level == 0) break;
        const int bit = level - 1;
        // The highest remaining bit of each coordinate picks the half. With origin -512 and size
        // 1024, x = 0 quantises to 2^28, so bit 28 is set and the first step goes to the upper
        // half.
        const int index = ((qx >> bit) & 1) | (((qy >> bit) & 1) << 1) | (((qz >> bit) & 1) << 2);
        OctreeNode*& child = node->children[index];
        if (!child) {
            child = NewNode(node, index);
            ++node->numChildren;
            ++m_nodeCount;
        }
        node = child;
        c /= 2;
        --level;
    }
    if (primary) {
        entry->cellSize = c;
        // The bits above level count whole cells of size c from the origin: in the same example,
        // one step down, 1 * 512 - 512 = 0.
        entry->cellMin = gvector(static_cast<float>(qx >> level) * c + m_origin,
                                 static_cast<float>(qy >> level) * c + m_origin,
                                 static_cast<float>(qz >> level) * c + m_origin);
    }
    if (node->numChildren) PairWithSubtree(entry, node);
    return node;
}

void Octree::PairWithSubtree(OctreeEntry* entry, OctreeNode* cell)
{
    for (OctreeNode* c : cell->children) {
        if (!c) continue;
        if (c->count) PairWithCell(entry, c);
        if (c->numChildren) PairWithSubtree(entry, c);
    }
}

void Octree::PairWithCell(OctreeEntry* entry, OctreeNode* cell)
{
    // The eight descents of one insertion share their upper cells; the stamp makes each cell count
    // once.
    if (cell->stamp == m_stamp) return;
    Object* e = entry->object;
    for (OctreeLink* l = cell->head; l; l = l->next) {
        OctreeEntry* other = l->entry;
        if (other == entry) continue;
        Object* q = other->object;
        // No pairs between parent and child or between children of one parent. The null test keeps
        // two parentless objects from passing as siblings.
        if (q->parent == e || e->parent == q || (e->parent && e->parent == q->parent)) continue;
        if (entry->local && other->local) {
            // For two local objects either order may pair, and the first that does wins, so the
            // pair is not entered both ways round. With one local object, that one always comes
            // first; two remote objects never pair.
            if (ClassesPair(e->classType, q->classType, true))
                AddPair(entry, other);
            else if (ClassesPair(q->classType, e->classType, true))
                AddPair(other, entry);
        } else if (entry->local) {
            if (ClassesPair(e->classType, q->classType, false)) AddPair(entry, other);
        } else if (other->local) {
            if (ClassesPair(q->classType, e->classType, false)) AddPair(other, entry);
        }
    }
    cell->stamp = m_stamp;
}

void Octree::AddPair(OctreeEntry* first, OctreeEntry* second)
{
    // Two objects can share several cells, so a repeat is normal; it is counted and leaves the
    // lists alone.
    if (!m_pairs.Insert(OctreePair{first, second})) {
        ++m_stats[kDuplicatePairs];
        return;
    }
    first->pairs.push_back(second);
    second->mirrors.push_back(first);
    ++m_mirrors.m_count;
    ++m_stats[kPairInsertions];
}

bool Octree::InsertObject(OctreeEntry* entry)
{
    Object* obj = entry->object;
    entry->edge = 2.0f * obj->shape.radius;
    const float r = entry->edge * 0.5f;
    ObjectEngine* oe = GetObjectEngine();
    entry->local = oe ? oe->IsLocalNode(obj->nodeid) : false;
    // Object id in the high half, so comparing ids as numbers orders by object, then node: object
    // 5 of node 2 gives 0x00050002.
    entry->pairId = (uint32_t(obj->objectid) << 16) | obj->nodeid;

    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_stamp;
    const gvector p = obj->position - gvector(r, r, r);
    // A value that is not finite is as far out as it gets; it is never quantised.
    if (!std::isfinite(entry->edge) || !Finite(obj->position) || !Finite(obj->velocity) || Far(p)) {
        LogPrintfLevel(3, "octree warning: point %f,%f,%f\n", p.x, p.y, p.z);
        // Nothing has been linked or paired yet, so clearing the cells is all there is to undo.
        for (OctreeNode*& c : entry->cells) c = nullptr;
        return false;
    }
    float depth = entry->edge;
    // Speed asks for a larger cell, which a fast object leaves less often. Radius 1 at rest gives
    // depth 2 and a cell of 4; at speed 10 depth is 4 and the cell 8.
    if (obj->shape.kind != kShapeLine) depth += 0.2f * Length(obj->velocity);

    Grow(p);
    OctreeNode* primary = FindCell(entry, p, depth, true);
    const float c = entry->cellSize;
    // Below the root the cube's edge is less than c, so it spans at most two cells per axis, and
    // the cells at p and at p plus c on each combination of axes cover it.
    OctreeNode* cells[8] = {primary};
    for (int i = 1; i < 8; ++i) {
        const gvector corner = p + gvector((i & 1) ? c : 0.0f, (i & 2) ? c : 0.0f, (i & 4) ? c : 0.0f);
        Grow(corner);
        cells[i] = FindCell(entry, corner, depth, false);
    }
    // Linking waits until all descents are done, so the entry does not meet itself in the cells
    // and the tree is complete before it is filed.
    for (int i = 0; i < 8; ++i) {
        OctreeLink& link = entry->links[i];
        link.entry = entry;
        link.prev = nullptr;
        link.next = cells[i]->head;
        if (cells[i]->head) cells[i]->head->prev = &link;
        cells[i]->head = &link;
        ++cells[i]->count;
        entry->cells[i] = cells[i];
    }
    ++m_stats[kInsertions];
    return true;
}

// Also succeeds for an entry that is not filed. The pairs must go while pairId is still the one
// they were entered under, because the keys are built from the entries.
bool Octree::RemoveObject(OctreeEntry* entry)
{
    if (!entry->IsFiled()) return true;
    // The pairs it comes first in, with their mirrors; then those it comes second in.
    for (OctreeEntry* second : entry->pairs) {
        if (m_pairs.Erase(OctreePairSet::Key(entry, second)))
            ++m_stats[kPairErasures];
        else
            ++m_stats[kFailedLookups];
        if (Unlist(second->mirrors, entry))
            --m_mirrors.m_count;
        else
            ++m_stats[kFailedLookups];
    }
    entry->pairs.clear();
    for (OctreeEntry* first : entry->mirrors) {
        if (m_pairs.Erase(OctreePairSet::Key(first, entry)))
            ++m_stats[kPairErasures];
        else
            ++m_stats[kFailedLookups];
        Unlist(first->pairs, entry);
        --m_mirrors.m_count;
    }
    entry->mirrors.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    Unfile(entry);
    ++m_stats[kRemovals];
    return true;
}

// Unlinks in constant time per cell through the entry's own links. A cell that a later link of
// this entry still uses has a count above zero, so it cannot be freed early. The caller holds the
// mutex.
void Octree::Unfile(OctreeEntry* entry)
{
    for (int i = 0; i < 8; ++i) {
        OctreeNode* cell = entry->cells[i];
        OctreeLink& link = entry->links[i];
        if (link.prev)
            link.prev->next = link.next;
        else
            cell->head = link.next;
        if (link.next) link.next->prev = link.prev;
        link.prev = link.next = nullptr;
        --cell->count;
        entry->cells[i] = nullptr;
        // Empty leaves go back to the pool, and so on up towards the root.
        while (cell != m_root && cell->count == 0 && cell->numChildren == 0) {
            OctreeNode* parent = cell->parent;
            parent->children[cell->index] = nullptr;
            --parent->numChildren;
            --m_nodeCount;
            NodePool::Free(cell);
            cell = parent;
        }
    }
}

// Refiles only when the cube's minimum corner has left the primary cell. Until then the same eight
// cells cover it, and since pairs depend on cells and not on exact distance, they stay right too.
// The radius used is the one stored at insertion.
void Octree::UpdateObject(OctreeEntry* entry)
{
    if (!entry->IsFiled()) return;
    ++m_updateCalls;
    Object* obj = entry->object;
    const float r = entry->edge * 0.5f;
    const gvector p = obj->position - gvector(r, r, r);
    // Half-open range: with a lower bound of 8 and size 4, 11.9 stays and 12 refiles. A NaN fails
    // the test, so the object is taken out and InsertObject then rejects it.
    auto inside = [&](float v, float lo) { return lo <= v && v < lo + entry->cellSize; };
    if (inside(p.x, entry->cellMin.x) && inside(p.y, entry->cellMin.y) && inside(p.z, entry->cellMin.z)) return;
    const float size = m_size;
    RemoveObject(entry);
    InsertObject(entry);
    if (m_size != size) {
        const ObjectManager* names = s_hooks.names;
        const char* name = names ? names->TypeToObjectName(obj->type) : nullptr;
        LogPrintfLevel(1, "octree: object %d:%d (%s) increased scale\n", obj->nodeid, obj->objectid,
                       name ? name : "");
    }
}

bool Octree::Accepts(const Object* o, int32_t generic, int32_t classType) const
{
    if (classType != -1 && o->classType != classType) return false;
    // Has to come before the flag tests, because -1 has bit 0x8000 set as well.
    if (generic == -1) return true;
    if (o->genericType != (generic & ~0x8000)) return false;
    // Bit 0x8000 of generic additionally demands the top bit of the object's type: 0x8003 takes
    // generic type 3 only with that bit, plain 3 takes it either way.
    return !(generic & 0x8000) || (o->type & 0x80000000u);
}

template <typename CellTest, typename ObjectTest>
int32_t Octree::Query(std::vector<OctreeEntry*>& result, int32_t generic, int32_t classType, CellTest cellTest,
                      ObjectTest objectTest)
{
    // Held for the whole walk, so the tests passed in run under it.
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t stamp = ++m_stamp;
    int32_t found = 0;
    std::function<void(OctreeNode*, const gvector&, float)> visit = [&](OctreeNode* node, const gvector& min,
                                                                       float c) {
        for (OctreeLink* l = node->head; l; l = l->next) {
            OctreeEntry* e = l->entry;
            if (e->queryStamp == stamp) continue;
            // Stamped before the tests, so an object listed in eight cells is tested once, even if
            // it is turned down.
            e->queryStamp = stamp;
            const Object* o = e->object;
            if (!Accepts(o, generic, classType) || !objectTest(o)) continue;
            // Results are appended; what the vector already held stays and is not in the returned
            // count.
            result.push_back(e);
            ++found;
        }
        const float h = c / 2;
        for (int i = 0; i < 8; ++i) {
            OctreeNode* child = node->children[i];
            if (!child) continue;
            const gvector cmin = min + gvector((i & 1) ? h : 0.0f, (i & 2) ? h : 0.0f, (i & 4) ? h : 0.0f);
            if (cellTest(cmin, h)) visit(child, cmin, h);
        }
    };
    const gvector rootMin(m_origin, m_origin, m_origin);
    if (cellTest(rootMin, m_size)) visit(m_root, rootMin, m_size);
    return found;
}

int32_t Octree::QuerySphere(std::vector<OctreeEntry*>& result, const gvector& centre, int32_t generic,
                            int32_t classType, float radius)
{
    return Query(
        result, generic, classType,
        [&](const gvector& min, float c) { return SphereOverlapsBox(centre, radius, min, min + gvector(c, c, c)); },
        [&](const Object* o) {
            const float reach = radius + o->shape.radius;
            // Touching counts as a hit: radius 5 and an object of radius 2 match up to a distance
            // of 7, compared as 49 to save the root.
            return LengthSquared(o->position - centre) <= reach * reach;
        });
}

// The volume is a capsule: the exact test measures the distance to the segment, so the ends are
// rounded.
int32_t Octree::QueryCylinder(std::vector<OctreeEntry*>& result, const gvector& start, const gvector& end,
                              int32_t generic, int32_t classType, float radius)
{
    OctreeCapsule capsule;
    capsule.start = start;
    capsule.end = end;
    capsule.radius = radius;
    const gvector d = end - start;
    const float len2 = LengthSquared(d);
    // Ends closer than 0.0001 are treated as a point, which avoids dividing by a length near zero;
    // dir is then not a unit vector.
    if (len2 < 1e-8f) {
        capsule.length = 0;
        capsule.dir = d;
    } else {
        capsule.length = std::sqrt(len2);
        capsule.dir = d * (1.0f / capsule.length);
    }
    capsule.mid = (start + end) * 0.5f;
    return Query(
        result, generic, classType,
        [&](const gvector& min, float c) {
            const float h = c / 2;
            return CapsuleOverlapsBox(capsule, min + gvector(h, h, h), h);
        },
        [&](const Object* o) {
            const float reach = radius + o->shape.radius;
            return PointSegmentDistanceSq(o->position, start, end, nullptr) <= reach * reach;
        });
}
