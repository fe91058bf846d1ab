// Render entries of posted mesh objects: the three render buckets the supervisor keeps and the
// order the scene and shadow passes sort their render lists by.
#pragma once

#include <cstdint>
#include <vector>

struct ZROPrimitive;
class ZRMeshObject;
class ZRRenderBucket;

// The handle a mesh object keeps for each entry it filed: where the entry stands in its bucket.
struct ZRRenderBucketNode {
    const ZROPrimitive* entry = nullptr;
    ZRMeshObject* object = nullptr;
    ZRRenderBucket* owner = nullptr;
    uint32_t slot = 0;   // index in the bucket's array it stands in
    bool pushed = false;  // in the array of entries filed since the last sort
};

// One element of a bucket's arrays. An element whose entry was removed keeps its place with
// a null entry and node until the next sort or compaction.
struct ZRRenderBucketItem {
    const ZROPrimitive* entry;
    ZRMeshObject* object;
    ZRRenderBucketNode* node;
    float distancekey;  // the object's key, read when the bucket is sorted
};

// A bucket is kept in two contiguous arrays: the entries filed since the last sort (each one
// in front of the others, so the newest last) and the sorted body behind them. The order of
// the bucket is the first array backwards, then the body.
class ZRRenderBucket {
public:
    ZRRenderBucket() = default;
    ZRRenderBucket(const ZRRenderBucket&) = delete;
    ZRRenderBucket& operator=(const ZRRenderBucket&) = delete;
    ~ZRRenderBucket() { Clear(); }

    ZRRenderBucketNode* PushFront(const ZROPrimitive* entry, ZRMeshObject* object);
    // False for a null node or one of another bucket. The entry's place stays empty until the
    // next Sort or Compact, so a walk of the bucket may remove entries.
    bool Remove(ZRRenderBucketNode* node);
    void Clear();
    // The first entry in the bucket's order (null when it is empty).
    const ZRRenderBucketItem* Front() const;
    // The entries in the bucket's order, empty places left out.
    std::vector<ZRRenderBucketItem> Items() const;
    // Stable sort by the render-list order: ties broken by the objects' distance keys, larger
    // first when farFirst, else smaller first. Empty places go; the arrays it works in are
    // kept, so a frame's sort allocates nothing once the bucket reached its size.
    void Sort(bool farFirst);
    // Brings the bucket into one array in its order without sorting it (empty places go).
    void Compact();
    unsigned Size() const { return m_count; }

    // The arrays as a walk reads them (BucketRange).
    const std::vector<ZRRenderBucketItem>& Pushed() const { return m_pushed; }
    const std::vector<ZRRenderBucketItem>& Body() const { return m_body; }

private:
    void Gather();

    std::vector<ZRRenderBucketItem> m_pushed;
    std::vector<ZRRenderBucketItem> m_body;
    std::vector<ZRRenderBucketItem> m_work;  // the sort's second array
    std::vector<uint32_t> m_runs;           // the sort's run boundaries
    unsigned m_count = 0;
};

// Negative, zero or positive as a sorts before, with or after b. A strict weak order: entries
// without a primitive first; then by the material's 0x8000 flag, its two shader effects, its
// flag word, the mask of its filled texture slots and the slots' addresses, its illumination
// level and specular power, the material itself, and last the position array (entries whose
// primitives share positions are equal).
int CompareRenderEntries(const ZROPrimitive* a, const ZROPrimitive* b);

// One element of a render list: the entry, its mesh object and the object's distance key.
struct ZRRenderItem {
    const ZROPrimitive* entry;
    ZRMeshObject* object;
    float distancekey;
};
// CompareRenderEntries with remaining ties broken by the distance key: larger keys first (the
// blended bucket) or smaller keys first (the opaque bucket and the shadow casters).
bool RenderItemFarFirst(const ZRRenderItem& a, const ZRRenderItem& b);
bool RenderItemNearFirst(const ZRRenderItem& a, const ZRRenderItem& b);
