// The scene's loose octree.
#include "zr/supervisor/scene/sceneoctree.h"

#include <algorithm>
#include <cmath>

#include "zr/kernel/fsa_alloc.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

using NodePool = FSA_Alloc<sizeof(SceneOctreeNode), 39>;

constexpr float kFar = 1e8f;

// The owner's world position; an object without a parent is where it stands.
inline gvector OwnerPosition(const ZR3DObject* owner)
{
    if (!owner->parent)
        return owner->position;
    gvector pos;
    owner->GetWorldTransform(&pos, nullptr);
    return pos;
}

bool WithinLimits(float v) { return v >= -kFar && v <= kFar; }  // false for NaN

void AddSlot(SceneOctreeNode* node, SceneOctreeEntry* entry, bool single)
{
    if (node->slotcount == node->slotcapacity) {
        node->slotcapacity = node->slotcapacity ? node->slotcapacity * 2 : 4;
        node->slots = static_cast<SceneOctreeSlot*>(
            ZRrealloc(node->slots, sizeof(SceneOctreeSlot) * node->slotcapacity));
    }
    entry->slot = node->slotcount;
    node->slots[node->slotcount++] = {entry, entry->owner, single ? 1u : 0u};
    if (node->slotcount == 1 && node->parent)
        node->parent->ownmask = uint8_t(node->parent->ownmask | (1u << node->index));
}

// Takes the entry out of its cell's array; the last entry of the array takes its place.
bool RemoveSlot(SceneOctreeNode* node, SceneOctreeEntry* entry)
{
    const uint32_t i = entry->slot;
    if (i >= node->slotcount || node->slots[i].entry != entry)
        return false;
    const uint32_t last = --node->slotcount;
    if (i != last) {
        node->slots[i] = node->slots[last];
        node->slots[i].entry->slot = i;
    }
    if (last == 0 && node->parent)
        node->parent->ownmask = uint8_t(node->parent->ownmask & ~(1u << node->index));
    return true;
}

}  // namespace

SceneOctreeEntry::SceneOctreeEntry(ZR3DObject* o) : owner(o), slot(0), filedsize(0), cellsize(0), querystamp(0)
{
    for (SceneOctreeNode*& c : cells)
        c = nullptr;
    cellmin[0] = cellmin[1] = cellmin[2] = 0;
}

SceneOctree::SceneOctree() : m_root(nullptr) { m_root = NewNode(nullptr); }

SceneOctree::~SceneOctree()
{
    FreeChildren(m_root);
    FreeNode(m_root);
    for (SceneOctreeNode* node : m_spare) {
        ZRfree(node->slots);
        NodePool::Free(node);
    }
}

SceneOctreeNode* SceneOctree::NewNode(SceneOctreeNode* parent, int index)
{
    SceneOctreeNode* node;
    if (!m_spare.empty()) {
        // A node given up before, with its array.
        node = m_spare.back();
        m_spare.pop_back();
    } else {
        node = static_cast<SceneOctreeNode*>(NodePool::Alloc());
        node->slots = nullptr;
        node->slotcapacity = 0;
    }
    for (SceneOctreeNode*& c : node->children)
        c = nullptr;
    node->parent = parent;
    node->slotcount = 0;
    node->filings = 0;
    node->childcount = 0;
    node->listed = 0;
    node->index = uint8_t(index);
    node->livemask = 0;
    node->ownmask = 0;
    return node;
}

void SceneOctree::EmptyNode(SceneOctreeNode* node)
{
    ZRfree(node->slots);
    node->slots = nullptr;
    node->slotcount = node->slotcapacity = 0;
    node->filings = 0;
    AddListed(node, -node->listed);
}

void SceneOctree::FreeNode(SceneOctreeNode* node)
{
    // Cells come and go as objects move: a few thousand are kept for reuse with their arrays.
    if (m_spare.size() < kSpareNodes) {
        m_spare.push_back(node);
        return;
    }
    ZRfree(node->slots);
    NodePool::Free(node);
}

void SceneOctree::AddListed(SceneOctreeNode* node, int32_t delta, const SceneOctreeNode* stop)
{
    for (SceneOctreeNode* n = node; n && n != stop && delta; n = n->parent) {
        const bool was = n->listed > 0;
        n->listed += delta;
        const bool is = n->listed > 0;
        if (was != is && n->parent) {
            if (is)
                n->parent->livemask = uint8_t(n->parent->livemask | (1u << n->index));
            else
                n->parent->livemask = uint8_t(n->parent->livemask & ~(1u << n->index));
        }
    }
}

void SceneOctree::FreeChildren(SceneOctreeNode* node)
{
    // The entries listed below leave the counts of this node and its ancestors.
    AddListed(node, int32_t(node->slotcount) - node->listed);
    for (SceneOctreeNode*& child : node->children) {
        if (!child)
            continue;
        FreeChildren(child);
        FreeNode(child);
        child = nullptr;
        m_nodecount--;
    }
    node->childcount = 0;
    node->livemask = 0;
    node->ownmask = 0;
}

void SceneOctree::GrowToContain(const gvector& p)
{
    if (!WithinLimits(p.x) || !WithinLimits(p.y) || !WithinLimits(p.z))
        return;
    auto growDown = [&] {
        if (m_root->childcount > 0) {
            SceneOctreeNode* root = NewNode(nullptr);
            root->children[7] = m_root;
            root->childcount = 1;
            root->listed = m_root->listed;
            root->livemask = m_root->listed > 0 ? uint8_t(1u << 7) : 0;
            root->ownmask = m_root->slotcount > 0 ? uint8_t(1u << 7) : 0;
            m_root->parent = root;
            m_root->index = 7;
            m_root = root;
            m_nodecount++;
        }
        m_rootmin -= m_rootsize;
        m_rootsize *= 2;
    };
    auto growUp = [&] {
        if (m_root->childcount > 0) {
            SceneOctreeNode* root = NewNode(nullptr);
            root->children[0] = m_root;
            root->childcount = 1;
            root->listed = m_root->listed;
            root->livemask = m_root->listed > 0 ? uint8_t(1u << 0) : 0;
            root->ownmask = m_root->slotcount > 0 ? uint8_t(1u << 0) : 0;
            m_root->parent = root;
            m_root->index = 0;
            m_root = root;
            m_nodecount++;
        }
        m_rootsize *= 2;
    };
    while (m_rootmin > p.x)
        growDown();
    while (m_rootmin > p.y)
        growDown();
    while (m_rootmin > p.z)
        growDown();
    while (p.x > m_rootmin + m_rootsize)
        growUp();
    while (p.y > m_rootmin + m_rootsize)
        growUp();
    while (p.z > m_rootmin + m_rootsize)
        growUp();
}

uint32_t SceneOctree::Coordinate(float v) const
{
    double c = double(v - m_rootmin) / double(m_rootsize) * 536870912.0;
    if (!(c > 0))
        return 0;
    if (c >= double(0x1fffffff))
        return 0x1fffffff;
    return uint32_t(c);
}

SceneOctreeNode* SceneOctree::Descend(SceneOctreeNode* node, int depth, const uint32_t c[3], float s, int* mOut,
                                      float* bOut)
{
    auto index = [&](int bit) {
        return int((c[0] >> bit) & 1) + 2 * int((c[1] >> bit) & 1) + 4 * int((c[2] >> bit) & 1);
    };
    // The cell size at the depth (a power-of-two division is exact, as ldexp is).
    float b = depth < 31 ? m_rootsize / float(1u << depth) : std::ldexp(m_rootsize, -depth);
    float t = b / 2;
    int m = 28 - depth;
    int i = index(m);
    while (t > s && t > m_mincellsize && m > 0) {
        if (!node->children[i]) {
            node->children[i] = NewNode(node, i);
            node->childcount++;
            m_nodecount++;
        }
        node = node->children[i];
        i = index(m - 1);
        m--;
        b = t;
        t = t / 2;
    }
    *mOut = m;
    *bOut = b;
    return node;
}

SceneOctreeNode* SceneOctree::FindCell(const gvector& p, bool setCube, SceneOctreeEntry* entry, float s)
{
    const uint32_t c[3] = {Coordinate(p.x), Coordinate(p.y), Coordinate(p.z)};
    int m = 0;
    float b = 0;
    SceneOctreeNode* node = Descend(m_root, 0, c, s, &m, &b);
    if (setCube) {
        entry->cellsize = b;
        entry->cellmin[0] = m_rootmin + float(c[0] >> (m + 1)) * b;
        entry->cellmin[1] = m_rootmin + float(c[1] >> (m + 1)) * b;
        entry->cellmin[2] = m_rootmin + float(c[2] >> (m + 1)) * b;
    }
    return node;
}

int SceneOctree::Insert(SceneOctreeEntry* entry) { return File(entry, nullptr, nullptr); }

int SceneOctree::File(SceneOctreeEntry* entry, SceneOctreeNode* hint, SceneOctreeNode** common)
{
    const float r = entry->owner->radius;
    entry->filedsize = 2 * r;
    m_querystamp++;
    const gvector pos = OwnerPosition(entry->owner);
    const gvector m{pos.x - r, pos.y - r, pos.z - r};
    if (!WithinLimits(m.x) || !WithinLimits(m.y) || !WithinLimits(m.z)) {
        LogPrintfLevel(3, "octree warning: worldpos %f,%f,%f   point %f,%f,%f\n", pos.x, pos.y, pos.z, m.x, m.y,
                       m.z);
        for (SceneOctreeNode*& c : entry->cells)
            c = nullptr;
        return 0;
    }
    m_insertcount++;
    const float s = 2 * r;
    GrowToContain(m);
    const uint32_t c0[3] = {Coordinate(m.x), Coordinate(m.y), Coordinate(m.z)};
    // Cell 0 is found from the root, or (a move within the tree at the same level) from the
    // last cell its path shares with the hint, the old cell 0 of the entry.
    SceneOctreeNode* from = m_root;
    int fromDepth = 0;
    if (hint) {
        int hintDepth = 0;
        for (const SceneOctreeNode* n = hint; n->parent; n = n->parent)
            hintDepth++;
        const float h = entry->cellsize / 2;
        const uint32_t differ = (c0[0] ^ Coordinate(entry->cellmin[0] + h)) |
                                (c0[1] ^ Coordinate(entry->cellmin[1] + h)) |
                                (c0[2] ^ Coordinate(entry->cellmin[2] + h));
        fromDepth = differ ? std::min(hintDepth, 28 - (31 - __builtin_clz(differ))) : hintDepth;
        from = hint;
        for (int k = hintDepth; k > fromDepth; k--)
            from = from->parent;
    }
    if (common)
        *common = from;
    int level = 0;
    float g = 0;
    SceneOctreeNode* first = Descend(from, fromDepth, c0, s, &level, &g);
    entry->cellsize = g;
    for (int k = 0; k < 3; k++)
        entry->cellmin[k] = m_rootmin + float(c0[k] >> (level + 1)) * g;
    // Where cell 0 lies: the root it was found in and its depth.
    const SceneOctreeNode* root0 = m_root;
    const float rootsize0 = m_rootsize, rootmin0 = m_rootmin;
    const int depth0 = 28 - level;
    first->filings++;
    entry->cells[0] = first;
    bool single = true;
    for (int i = 1; i < 8; i++) {
        const gvector corner{m.x + ((i & 1) ? g : 0), m.y + ((i & 2) ? g : 0), m.z + ((i & 4) ? g : 0)};
        GrowToContain(corner);
        SceneOctreeNode* cell;
        if (m_root == root0 && m_rootsize == rootsize0 && m_rootmin == rootmin0) {
            // The corner's path leaves cell 0's below their last common cell: descend from there.
            const uint32_t c[3] = {Coordinate(corner.x), Coordinate(corner.y), Coordinate(corner.z)};
            const uint32_t differ = (c[0] ^ c0[0]) | (c[1] ^ c0[1]) | (c[2] ^ c0[2]);
            int depth = depth0;
            if (differ)
                depth = std::min(depth0, 28 - (31 - __builtin_clz(differ)));
            SceneOctreeNode* from = first;
            for (int k = depth0; k > depth; k--)
                from = from->parent;
            int lm = 0;
            float lb = 0;
            cell = Descend(from, depth, c, s, &lm, &lb);
        } else {
            cell = FindCell(corner, false, entry, s);
        }
        if (cell != first)
            single = false;
        cell->filings++;
        entry->cells[i] = cell;
    }
    AddSlot(first, entry, single);
    AddListed(first, 1, common ? from : nullptr);
    return 1;
}

void SceneOctree::ReleaseCells(SceneOctreeNode* cells[8])
{
    for (int i = 0; i < 8; i++) {
        SceneOctreeNode* cell = cells[i];
        if (!cell)
            continue;
        cell->filings--;
        while (cell->filings == 0 && cell->childcount == 0 && cell->parent) {
            SceneOctreeNode* parent = cell->parent;
            parent->children[cell->index] = nullptr;
            FreeNode(cell);
            parent->childcount--;
            m_nodecount--;
            // A later cell of the entry may be the node just freed: forget it.
            for (int j = i + 1; j < 8; j++)
                if (cells[j] == cell)
                    cells[j] = nullptr;
            cell = parent;
        }
        cells[i] = nullptr;
    }
}

int SceneOctree::Remove(SceneOctreeEntry* entry)
{
    m_removecount++;
    if (entry->cells[0] && RemoveSlot(entry->cells[0], entry))
        AddListed(entry->cells[0], -1);
    ReleaseCells(entry->cells);
    return 1;
}

int SceneOctree::Update(SceneOctreeEntry* entry)
{
    const float h = entry->filedsize / 2;
    const gvector pos = OwnerPosition(entry->owner);
    const float m[3] = {pos.x - h, pos.y - h, pos.z - h};
    bool inside = entry->IsFiled();
    for (int k = 0; k < 3 && inside; k++)
        inside = entry->cellmin[k] <= m[k] && m[k] < entry->cellmin[k] + entry->cellsize;
    if (inside)
        return 0;
    // When the new block needs no growth of the root, the entry is filed anew before its old
    // cells are given up, so that the cells both share are not pruned and made again; the tree
    // ends as Remove and Insert would leave it.
    const float r = entry->owner->radius;
    const float reach = std::min(m_rootsize, 2 * std::max(2 * r, m_mincellsize));
    const float lo[3] = {pos.x - r, pos.y - r, pos.z - r};
    bool fits = true;
    for (int k = 0; k < 3; k++)
        fits = fits && lo[k] >= m_rootmin && lo[k] + reach <= m_rootmin + m_rootsize;
    if (!fits || !entry->IsFiled()) {
        Remove(entry);
        Insert(entry);
        return 1;
    }
    m_removecount++;
    SceneOctreeNode* old[8];
    std::copy(entry->cells, entry->cells + 8, old);
    const bool listed = RemoveSlot(old[0], entry);
    // At the same radius the new cell 0 lies at the old one's level, below their last common
    // cell, whose count and those above it do not change.
    SceneOctreeNode* common = nullptr;
    if (listed && entry->filedsize == 2 * r) {
        File(entry, old[0], &common);
        AddListed(old[0], -1, common);
    } else {
        if (listed)
            AddListed(old[0], -1);
        Insert(entry);
    }
    ReleaseCells(old);
    return 1;
}

// The query sphere, its bounding cube and what the query found.
struct SceneOctree::Query {
    gvector c;
    float R;
    float lo[3], hi[3];
    int32_t stamp;
    std::vector<SceneOctreeEntry*>* result;
    int count;

    // The cube [x, x + size]³ meets the sphere's bounding cube.
    bool Meets(float x, float y, float z, float size) const
    {
        return !(x > hi[0] || lo[0] > x + size || y > hi[1] || lo[1] > y + size || z > hi[2] || lo[2] > z + size);
    }
    void Test(const SceneOctreeSlot& s)
    {
        const ZR3DObject* o = s.owner;
        const float reach = R + o->radius;
        if (LengthSquared(c - OwnerPosition(o)) <= reach * reach) {
            s.entry->querystamp = stamp;
            result->push_back(s.entry);
            count++;
        }
    }
};

int SceneOctree::QuerySphere(std::vector<SceneOctreeEntry*>* result, const gvector& centre, float radius)
{
    m_querystamp++;
    Query q{centre, radius, {centre.x - radius, centre.y - radius, centre.z - radius},
            {centre.x + radius, centre.y + radius, centre.z + radius}, m_querystamp, result, 0};
    if (!q.Meets(m_rootmin, m_rootmin, m_rootmin, m_rootsize))
        return 0;
    // Everything listed in the root is looked at once the root is met.
    for (uint32_t i = 0; i < m_root->slotcount; i++)
        q.Test(m_root->slots[i]);
    VisitChildren(m_root, m_rootmin, m_rootmin, m_rootmin, m_rootsize, q);
    return q.count;
}

// The cells below a cell of minimum corner (x, y, z) and edge size that list entries and whose
// reach meets the query: the blocks of a cell's own entries lie within twice its size upwards,
// those of the entries below it within one and a half times its size.
void SceneOctree::VisitChildren(const SceneOctreeNode* node, float x, float y, float z, float size, Query& q)
{
    const float half = size / 2;
    const float below = size * 0.75f;
    // The children met are picked first and fetched together, so that their loads overlap.
    const SceneOctreeNode* met[8];
    float corner[8][3];
    int n = 0;
    for (unsigned mask = node->livemask; mask; mask &= mask - 1) {
        const int i = __builtin_ctz(mask);
        const float cx = x + ((i & 1) ? half : 0), cy = y + ((i & 2) ? half : 0), cz = z + ((i & 4) ? half : 0);
        if (!q.Meets(cx, cy, cz, ((node->ownmask >> i) & 1) ? size : below))
            continue;
        met[n] = node->children[i];
        __builtin_prefetch(met[n]);
        corner[n][0] = cx;
        corner[n][1] = cy;
        corner[n][2] = cz;
        n++;
    }
    for (int k = 0; k < n; k++) {
        const SceneOctreeNode* child = met[k];
        const float cx = corner[k][0], cy = corner[k][1], cz = corner[k][2];
        if (child->slotcount) {
            const bool cube = q.Meets(cx, cy, cz, half);
            for (uint32_t j = 0; j < child->slotcount; j++) {
                const SceneOctreeSlot& s = child->slots[j];
                if (!s.single || cube)
                    q.Test(s);
            }
        }
        if (child->livemask)
            VisitChildren(child, cx, cy, cz, half, q);
    }
}
