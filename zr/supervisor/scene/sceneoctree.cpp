// The scene's loose octree.
#include "zr/supervisor/scene/sceneoctree.h"

#include <cmath>

#include "zr/collide/boxtests.h"
#include "zr/kernel/fsa_alloc.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

using NodePool = FSA_Alloc<104, 39>;
using LinkPool = FSA_Alloc<24, 170>;

constexpr float kFar = 1e8f;

SceneOctreeNode* NewNode(SceneOctreeNode* parent)
{
    auto* node = static_cast<SceneOctreeNode*>(NodePool::Alloc());
    for (SceneOctreeNode*& c : node->children)
        c = nullptr;
    node->parent = parent;
    node->list.prev = node->list.next = &node->list;
    node->list.entry = nullptr;
    node->childcount = 0;
    node->spare = 0;
    return node;
}

gvector OwnerPosition(const SceneOctreeEntry* entry)
{
    gvector pos;
    entry->owner->GetWorldTransform(&pos, nullptr);
    return pos;
}

bool WithinLimits(float v) { return v >= -kFar && v <= kFar; }  // false for NaN

void Unlink(SceneOctreeLink* link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
}

}  // namespace

SceneOctreeEntry::SceneOctreeEntry(ZR3DObject* o) : owner(o), filedsize(0), cellsize(0), querystamp(0)
{
    for (int i = 0; i < 8; i++) {
        cells[i] = nullptr;
        links[i] = nullptr;
    }
    cellmin[0] = cellmin[1] = cellmin[2] = 0;
}

SceneOctree::SceneOctree() : m_root(NewNode(nullptr)) {}

SceneOctree::~SceneOctree()
{
    FreeChildren(m_root);
    FreeNodeLinks(m_root);
    NodePool::Free(m_root);
}

void SceneOctree::FreeNodeLinks(SceneOctreeNode* node)
{
    SceneOctreeLink* l = node->list.next;
    while (l != &node->list) {
        SceneOctreeLink* next = l->next;
        LinkPool::Free(l);
        l = next;
    }
    node->list.prev = node->list.next = &node->list;
}

void SceneOctree::FreeChildren(SceneOctreeNode* node)
{
    for (SceneOctreeNode*& child : node->children) {
        if (!child)
            continue;
        FreeChildren(child);
        FreeNodeLinks(child);
        NodePool::Free(child);
        child = nullptr;
        m_nodecount--;
    }
    node->childcount = 0;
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
            m_root->parent = root;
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
            m_root->parent = root;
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

SceneOctreeNode* SceneOctree::FindCell(const gvector& p, bool setCube, SceneOctreeEntry* entry, float s)
{
    auto coord = [&](float v) -> uint32_t {
        double c = double(v - m_rootmin) / double(m_rootsize) * 536870912.0;
        if (!(c > 0))
            return 0;
        if (c >= double(0x1fffffff))
            return 0x1fffffff;
        return uint32_t(c);
    };
    const uint32_t cx = coord(p.x), cy = coord(p.y), cz = coord(p.z);
    auto index = [&](int bit) {
        return int((cx >> bit) & 1) + 2 * int((cy >> bit) & 1) + 4 * int((cz >> bit) & 1);
    };
    SceneOctreeNode* node = m_root;
    float b = m_rootsize;
    float t = b / 2;
    int m = 28;
    int i = index(28);
    while (t > s && t > m_mincellsize && m > 0) {
        if (!node->children[i]) {
            node->children[i] = NewNode(node);
            node->childcount++;
            m_nodecount++;
        }
        node = node->children[i];
        i = index(m - 1);
        m--;
        b = t;
        t = t / 2;
    }
    if (setCube) {
        entry->cellsize = b;
        entry->cellmin[0] = m_rootmin + float(cx >> (m + 1)) * b;
        entry->cellmin[1] = m_rootmin + float(cy >> (m + 1)) * b;
        entry->cellmin[2] = m_rootmin + float(cz >> (m + 1)) * b;
    }
    return node;
}

int SceneOctree::Insert(SceneOctreeEntry* entry)
{
    const float r = entry->owner->radius;
    entry->filedsize = 2 * r;
    m_querystamp++;
    const gvector pos = OwnerPosition(entry);
    const gvector m{pos.x - r, pos.y - r, pos.z - r};
    if (!WithinLimits(m.x) || !WithinLimits(m.y) || !WithinLimits(m.z)) {
        LogPrintfLevel(3, "octree warning: worldpos %f,%f,%f   point %f,%f,%f\n", pos.x, pos.y, pos.z, m.x, m.y,
                       m.z);
        for (int i = 0; i < 8; i++) {
            entry->cells[i] = nullptr;
            entry->links[i] = nullptr;
        }
        return 0;
    }
    m_insertcount++;
    float g = 0;
    for (int i = 0; i < 8; i++) {
        gvector corner = m;
        if (i > 0) {
            corner.x += (i & 1) ? g : 0;
            corner.y += (i & 2) ? g : 0;
            corner.z += (i & 4) ? g : 0;
        }
        GrowToContain(corner);
        SceneOctreeNode* cell = FindCell(corner, i == 0, entry, 2 * r);
        if (i == 0)
            g = entry->cellsize;
        auto* link = static_cast<SceneOctreeLink*>(LinkPool::Alloc());
        link->entry = entry;
        link->next = &cell->list;
        link->prev = cell->list.prev;
        cell->list.prev->next = link;
        cell->list.prev = link;
        entry->cells[i] = cell;
        entry->links[i] = link;
    }
    return 1;
}

int SceneOctree::Remove(SceneOctreeEntry* entry)
{
    m_removecount++;
    for (int i = 0; i < 8; i++) {
        SceneOctreeNode* cell = entry->cells[i];
        if (!cell)
            continue;
        Unlink(entry->links[i]);
        LinkPool::Free(entry->links[i]);
        entry->links[i] = nullptr;
        while (cell->list.next == &cell->list && cell->childcount == 0 && cell->parent) {
            SceneOctreeNode* parent = cell->parent;
            for (SceneOctreeNode*& c : parent->children)
                if (c == cell)
                    c = nullptr;
            NodePool::Free(cell);
            parent->childcount--;
            m_nodecount--;
            // A later cell of this entry may be the node just freed: forget it.
            for (int j = i + 1; j < 8; j++)
                if (entry->cells[j] == cell)
                    entry->cells[j] = nullptr;
            cell = parent;
        }
        entry->cells[i] = nullptr;
    }
    return 1;
}

int SceneOctree::Update(SceneOctreeEntry* entry)
{
    const float h = entry->filedsize / 2;
    const gvector pos = OwnerPosition(entry);
    const float m[3] = {pos.x - h, pos.y - h, pos.z - h};
    bool inside = entry->IsFiled();
    for (int k = 0; k < 3 && inside; k++)
        inside = entry->cellmin[k] <= m[k] && m[k] < entry->cellmin[k] + entry->cellsize;
    if (inside)
        return 0;
    Remove(entry);
    Insert(entry);
    return 1;
}

int SceneOctree::QuerySphere(std::vector<SceneOctreeEntry*>* result, const gvector& centre, float radius)
{
    m_querystamp++;
    const gvector rootmin{m_rootmin, m_rootmin, m_rootmin};
    const gvector rootmax{m_rootmin + m_rootsize, m_rootmin + m_rootsize, m_rootmin + m_rootsize};
    if (!SphereOverlapsBox(centre, radius, rootmin, rootmax))
        return 0;
    int count = 0;
    Visit(m_root, rootmin, m_rootsize, centre, radius, result, &count);
    return count;
}

void SceneOctree::Visit(SceneOctreeNode* node, const gvector& nodemin, float nodesize, const gvector& c, float R,
                        std::vector<SceneOctreeEntry*>* result, int* count)
{
    for (SceneOctreeLink* l = node->list.next; l != &node->list; l = l->next) {
        SceneOctreeEntry* e = l->entry;
        if (e->querystamp == m_querystamp)
            continue;
        e->querystamp = m_querystamp;
        const float reach = R + e->owner->radius;
        if (LengthSquared(c - OwnerPosition(e)) <= reach * reach) {
            result->push_back(e);
            (*count)++;
        }
    }
    const float half = nodesize / 2;
    for (int i = 0; i < 8; i++) {
        SceneOctreeNode* child = node->children[i];
        if (!child)
            continue;
        const gvector cmin{nodemin.x + ((i & 1) ? half : 0), nodemin.y + ((i & 2) ? half : 0),
                           nodemin.z + ((i & 4) ? half : 0)};
        const gvector cmax{cmin.x + half, cmin.y + half, cmin.z + half};
        if (SphereOverlapsBox(c, R, cmin, cmax))
            Visit(child, cmin, half, c, R, result, count);
    }
}
