// Render entries of posted mesh objects: the three render buckets the supervisor keeps and the
// order the scene and shadow passes sort their render lists by.
#pragma once

struct ZROPrimitive;
class ZRMeshObject;
class ZRRenderBucket;

struct ZRRenderBucketNode {
    const ZROPrimitive* entry = nullptr;
    ZRMeshObject* object = nullptr;
    ZRRenderBucketNode* prev = nullptr;
    ZRRenderBucketNode* next = nullptr;
    ZRRenderBucket* owner = nullptr;
};

class ZRRenderBucket {
public:
    ZRRenderBucket() = default;
    ZRRenderBucket(const ZRRenderBucket&) = delete;
    ZRRenderBucket& operator=(const ZRRenderBucket&) = delete;
    ~ZRRenderBucket() { Clear(); }

    ZRRenderBucketNode* PushFront(const ZROPrimitive* entry, ZRMeshObject* object);
    // False for a null node or one of another bucket.
    bool Remove(ZRRenderBucketNode* node);
    void Clear();
    ZRRenderBucketNode* Front() const { return m_head; }
    // Stable merge sort of the list (no allocation) by the render-list order: ties broken by
    // the objects' distance keys, larger first when farFirst, else smaller first.
    void Sort(bool farFirst);
    unsigned Size() const { return m_count; }

private:
    ZRRenderBucketNode* m_head = nullptr;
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
