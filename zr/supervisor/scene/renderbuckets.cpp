// Render buckets and the render-list order.
#include "zr/supervisor/scene/renderbuckets.h"

#include <functional>

#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

ZRRenderBucketNode* ZRRenderBucket::PushFront(const ZROPrimitive* entry, ZRMeshObject* object)
{
    auto* node = new ZRRenderBucketNode;
    node->entry = entry;
    node->object = object;
    node->owner = this;
    node->next = m_head;
    if (m_head)
        m_head->prev = node;
    m_head = node;
    m_count++;
    return node;
}

bool ZRRenderBucket::Remove(ZRRenderBucketNode* node)
{
    if (!node || node->owner != this)
        return false;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    m_count--;
    delete node;
    return true;
}

void ZRRenderBucket::Clear()
{
    for (ZRRenderBucketNode* n = m_head; n;) {
        ZRRenderBucketNode* next = n->next;
        delete n;
        n = next;
    }
    m_head = nullptr;
    m_count = 0;
}

namespace {

template <typename T>
int Cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename T>
int CmpPtr(const T* a, const T* b)
{
    std::less<const T*> less;
    return less(a, b) ? -1 : (less(b, a) ? 1 : 0);
}

unsigned TextureMask(const ZRMaterial* m)
{
    // texture map 1, bump map 2, illumination map 4, environment map 8, texture5 … 16 …
    static const int kSlot[8] = {0, 1, 3, 2, 4, 5, 6, 7};
    unsigned mask = 0;
    for (int bit = 0; bit < 8; bit++)
        if (m->textures[kSlot[bit]])
            mask |= 1u << bit;
    return mask;
}

}  // namespace

int CompareRenderEntries(const ZROPrimitive* a, const ZROPrimitive* b)
{
    const ZRPrimitive* pa = a->primitive;
    const ZRPrimitive* pb = b->primitive;
    if (!pa || !pb)
        return Cmp(pa != nullptr, pb != nullptr);
    const ZRMaterial* ma = pa->material;
    const ZRMaterial* mb = pb->material;
    if (ma == mb)
        return a == b ? 0 : CmpPtr(pa->positions, pb->positions);
    if (!ma || !mb)
        return Cmp(ma != nullptr, mb != nullptr);
    if (int c = Cmp((ma->flags & 0x8000) != 0, (mb->flags & 0x8000) != 0))
        return c;
    if (int c = CmpPtr(ma->fragmenteffect, mb->fragmenteffect))
        return c;
    if (int c = CmpPtr(ma->vertexeffect, mb->vertexeffect))
        return c;
    if (int c = Cmp(ma->flags, mb->flags))
        return c;
    if (int c = Cmp(TextureMask(ma), TextureMask(mb)))
        return c;
    static const int kOrder[8] = {0, 1, 3, 2, 4, 5, 6, 7};
    for (int slot : kOrder)
        if (int c = CmpPtr(ma->textures[slot], mb->textures[slot]))
            return c;
    if (int c = Cmp(ma->illumination, mb->illumination))
        return c;
    if (int c = Cmp(ma->specularpower, mb->specularpower))
        return c;
    if (int c = CmpPtr(ma, mb))
        return c;
    return CmpPtr(pa->positions, pb->positions);
}

bool RenderItemFarFirst(const ZRRenderItem& a, const ZRRenderItem& b)
{
    if (int c = CompareRenderEntries(a.entry, b.entry))
        return c < 0;
    return a.distancekey > b.distancekey;
}

bool RenderItemNearFirst(const ZRRenderItem& a, const ZRRenderItem& b)
{
    if (int c = CompareRenderEntries(a.entry, b.entry))
        return c < 0;
    return a.distancekey < b.distancekey;
}

namespace {

// The distance key is a field of the mesh object, a class of the mesh library above this
// one; the dynamic-type check of the undefined-behaviour sanitizer would make this library
// refer to that class's type information, which a link cannot resolve from below.
#if defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
ZRRenderItem ItemOf(const ZRRenderBucketNode* n)
{
    return {n->entry, n->object, n->object ? n->object->m_distancekey : 0.0f};
}

// Merges two sorted runs; on ties the node of the first run comes first.
ZRRenderBucketNode* MergeRuns(ZRRenderBucketNode* a, ZRRenderBucketNode* b, bool farFirst)
{
    auto less = farFirst ? RenderItemFarFirst : RenderItemNearFirst;
    ZRRenderBucketNode head;
    ZRRenderBucketNode* tail = &head;
    while (a && b) {
        if (less(ItemOf(b), ItemOf(a))) {
            tail->next = b;
            b = b->next;
        } else {
            tail->next = a;
            a = a->next;
        }
        tail = tail->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

}  // namespace

void ZRRenderBucket::Sort(bool farFirst)
{
    if (!m_head || !m_head->next)
        return;
    // Bottom-up: runs of width 1, 2, 4 … merged pairwise.
    ZRRenderBucketNode* list = m_head;
    for (unsigned width = 1;; width *= 2) {
        ZRRenderBucketNode* result = nullptr;
        ZRRenderBucketNode** tail = &result;
        unsigned merges = 0;
        ZRRenderBucketNode* p = list;
        while (p) {
            merges++;
            ZRRenderBucketNode* a = p;
            ZRRenderBucketNode* last = p;
            for (unsigned i = 1; i < width && last->next; i++)
                last = last->next;
            ZRRenderBucketNode* b = last->next;
            last->next = nullptr;
            ZRRenderBucketNode* q = b;
            if (q) {
                for (unsigned i = 1; i < width && q->next; i++)
                    q = q->next;
                p = q->next;
                q->next = nullptr;
            } else {
                p = nullptr;
            }
            *tail = MergeRuns(a, b, farFirst);
            while (*tail)
                tail = &(*tail)->next;
        }
        list = result;
        if (merges <= 1)
            break;
    }
    m_head = list;
    ZRRenderBucketNode* prev = nullptr;
    for (ZRRenderBucketNode* n = m_head; n; n = n->next) {
        n->prev = prev;
        prev = n;
    }
}
