// Render buckets and the render-list order.
#include "zr/supervisor/scene/renderbuckets.h"

#include <algorithm>
#include <functional>

#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

// Appending to m_pushed files the entry in front, because that array is read backwards. The bucket
// keeps ownership of the returned node: Remove or Clear deletes it, so the caller must drop its
// handle then. The key 0.0f is a placeholder until Sort reads the object's.
ZRRenderBucketNode* ZRRenderBucket::PushFront(const ZROPrimitive* entry, ZRMeshObject* object)
{
    auto* node = new ZRRenderBucketNode;
    node->entry = entry;
    node->object = object;
    node->owner = this;
    // Taken before the push_back, while the array's size still equals the index the new element
    // will get.
    node->slot = uint32_t(m_pushed.size());
    node->pushed = true;
    m_pushed.push_back({entry, object, node, 0.0f});
    m_count++;
    return node;
}

bool ZRRenderBucket::Remove(ZRRenderBucketNode* node)
{
    if (!node || node->owner != this)
        return false;
    // The slot stays valid between sorts because nothing shifts: PushFront only appends, and a
    // removal blanks its element instead of erasing it.
    ZRRenderBucketItem& item = (node->pushed ? m_pushed : m_body)[node->slot];
    item.entry = nullptr;
    item.object = nullptr;
    item.node = nullptr;
    // The count drops while the array keeps its size; Gather detects empty places in the body from
    // that difference.
    m_count--;
    delete node;
    return true;
}

void ZRRenderBucket::Clear()
{
    // Empty places hold a null node, which delete ignores. Every handle still held for this bucket
    // dangles after this call.
    for (auto* list : {&m_pushed, &m_body})
        for (const ZRRenderBucketItem& item : *list)
            delete item.node;
    m_pushed.clear();
    m_body.clear();
    m_count = 0;
}

const ZRRenderBucketItem* ZRRenderBucket::Front() const
{
    // The index is unsigned, so it is tested before the decrement takes effect in the body; the
    // loop visits index 0 and then ends, and an empty array is skipped.
    for (size_t i = m_pushed.size(); i-- > 0;)
        if (m_pushed[i].node)
            return &m_pushed[i];
    for (const ZRRenderBucketItem& item : m_body)
        if (item.node)
            return &item;
    return nullptr;
}

std::vector<ZRRenderBucketItem> ZRRenderBucket::Items() const
{
    std::vector<ZRRenderBucketItem> out;
    out.reserve(m_count);
    for (size_t i = m_pushed.size(); i-- > 0;)
        if (m_pushed[i].node)
            out.push_back(m_pushed[i]);
    for (const ZRRenderBucketItem& item : m_body)
        if (item.node)
            out.push_back(item);
    return out;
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
    // std::less gives a total order even for pointers into unrelated objects, which the built-in <
    // does not promise; the sort needs that consistency.
    std::less<const T*> less;
    return less(a, b) ? -1 : (less(b, a) ? 1 : 0);
}

// Bits 2 and 3 stand for slots 3 and 2, the rest for the slot of their own number. Textures in
// slots 0 and 2 alone give 1 + 8 = 9.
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
    // With one primitive missing, Cmp(false, true) is -1, so the entry without one comes first;
    // with both missing the result is 0.
    if (!pa || !pb)
        return Cmp(pa != nullptr, pb != nullptr);
    const ZRMaterial* ma = pa->material;
    const ZRMaterial* mb = pb->material;
    // Equal materials need no state comparison, so only the positions can differ. Two null
    // materials also end here, which leaves just the one-sided null for the next test.
    if (ma == mb)
        return a == b ? 0 : CmpPtr(pa->positions, pb->positions);
    if (!ma || !mb)
        return Cmp(ma != nullptr, mb != nullptr);
    // Compared ahead of the effects so that this flag splits the whole order in two; the full flag
    // word only counts among entries with the same effects.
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
    // The same slot order as in TextureMask: slot 3 is compared before slot 2.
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
float DistanceKey(const ZRMeshObject* object)
{
    return object ? object->m_distancekey : 0.0f;
}

// a before b in the bucket's order (farFirst: larger distance keys first on ties).
template <bool FarFirst>
inline bool ItemLess(const ZRRenderBucketItem& a, const ZRRenderBucketItem& b)
{
    // The same entry filed for several objects compares equal to itself, so the full comparison is
    // skipped and the distance key decides.
    if (a.entry != b.entry)
        if (int c = CompareRenderEntries(a.entry, b.entry))
            return c < 0;
    return FarFirst ? a.distancekey > b.distancekey : a.distancekey < b.distancekey;
}

// Natural merge sort: the array's ascending runs are found, then neighbouring runs merged
// pairwise until one is left; on ties the element of the left run comes first, so the sort
// is stable. A bucket changes little between frames: its runs are long and few.
template <bool FarFirst>
void MergeSort(std::vector<ZRRenderBucketItem>& a, std::vector<ZRRenderBucketItem>& work,
               std::vector<uint32_t>& runs)
{
    const size_t n = a.size();
    runs.clear();
    runs.push_back(0);
    // A new run starts only where an element is strictly less than the one before it, so equal
    // neighbours stay in one run. Keys 1 3 2 5 4 of one entry, nearest first, start runs at 0, 2
    // and 4.
    for (size_t i = 1; i < n; i++)
        if (ItemLess<FarFirst>(a[i], a[i - 1]))
            runs.push_back(uint32_t(i));
    // Already in order, or with fewer than two elements: the work array is not touched.
    if (runs.size() == 1)
        return;
    // The end of the array closes the last run, so run r always spans runs[r] to runs[r + 1].
    runs.push_back(uint32_t(n));
    work.resize(n);
    ZRRenderBucketItem* src = a.data();
    ZRRenderBucketItem* dst = work.data();
    // Each pass about halves the runs. Keys 1 3 2 5 4 with boundaries 0 2 4 5 become 1 2 3 5 4
    // with 0 4 5, then 1 2 3 4 5 with 0 5, where the loop stops.
    while (runs.size() > 2) {
        size_t out = 0;
        size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            const uint32_t lo = runs[r], mid = runs[r + 1], hi = runs[r + 2];
            uint32_t i = lo, j = mid, k = lo;
            // The right element goes first only when strictly less; taking it on a tie would break
            // stability.
            while (i < mid && j < hi)
                dst[k++] = ItemLess<FarFirst>(src[j], src[i]) ? src[j++] : src[i++];
            while (i < mid)
                dst[k++] = src[i++];
            while (j < hi)
                dst[k++] = src[j++];
            // The boundaries are rewritten in place: two runs yield one, so out never passes r and
            // no unread boundary is overwritten.
            runs[out++] = lo;
        }
        if (r + 2 == runs.size()) {
            // An odd run left over: copied as it is.
            for (uint32_t k = runs[r]; k < runs[r + 1]; k++)
                dst[k] = src[k];
            runs[out++] = runs[r];
        }
        runs[out++] = uint32_t(n);
        runs.resize(out);
        std::swap(src, dst);
    }
    // After an odd number of passes the result lies in the work array and has to be copied back.
    if (src != a.data())
        std::copy(src, src + n, a.data());
}

}  // namespace

// Folds both arrays into m_body in the bucket's order and drops empty places. It leaves the nodes'
// slot and pushed stale, so a caller must renumber them before any Remove.
void ZRRenderBucket::Gather()
{
    // Nothing was filed and the body has no empty places, so it already is the gathered array.
    if (m_pushed.empty() && m_body.size() == m_count)
        return;
    m_work.clear();
    m_work.reserve(m_count);
    for (size_t i = m_pushed.size(); i-- > 0;)
        if (m_pushed[i].node)
            m_work.push_back(m_pushed[i]);
    for (const ZRRenderBucketItem& item : m_body)
        if (item.node)
            m_work.push_back(item);
    // The swap hands the old body's storage to m_work, where the next gather or merge reuses it.
    m_body.swap(m_work);
    m_pushed.clear();
}

void ZRRenderBucket::Compact()
{
    Gather();
    // Gather left no empty places, so each element has a node to renumber.
    for (size_t i = 0; i < m_body.size(); i++) {
        m_body[i].node->slot = uint32_t(i);
        m_body[i].node->pushed = false;
    }
}

void ZRRenderBucket::Sort(bool farFirst)
{
    Gather();
    // The comparison reads the copied keys, so they are refreshed before sorting; they then stay
    // fixed throughout the sort.
    for (ZRRenderBucketItem& item : m_body)
        item.distancekey = DistanceKey(item.object);
    if (farFirst)
        MergeSort<true>(m_body, m_work, m_runs);
    else
        MergeSort<false>(m_body, m_work, m_runs);
    // Sorting moved the elements, and Remove finds them through their nodes' slots, so each node
    // gets its new index.
    for (size_t i = 0; i < m_body.size(); i++) {
        m_body[i].node->slot = uint32_t(i);
        m_body[i].node->pushed = false;
    }
}
