// The render buckets' order on a randomised scene: filing, removal and the frame's sort give
// the order of a plain list with entries put in front, taken out and stably sorted by the
// render-list order with the mesh objects' distance keys; and a walk of a bucket survives the
// removal of entries while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primdraw.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

// Materials alike in many properties, primitives sharing materials and position arrays, and
// objects whose distance keys repeat, so that the sort meets every kind of tie.
struct RandomScene {
    std::mt19937 rng;
    std::vector<std::unique_ptr<ZRMaterial>> materials;
    std::vector<std::unique_ptr<ZRPrimitive>> prims;
    std::vector<std::unique_ptr<ZROPrimitive>> entries;
    std::vector<std::unique_ptr<ZRMeshObject>> objects;
    float arrays[5][3] = {};

    explicit RandomScene(unsigned seed) : rng(seed)
    {
        for (int i = 0; i < 7; i++) {
            materials.push_back(std::make_unique<ZRMaterial>());
            ZRMaterial& m = *materials.back();
            m.flags = (rng() % 3 == 0) ? 2 : 0;
            m.specularpower = float(rng() % 2);
            if (rng() % 2)
                m.textures[rng() % 8] = reinterpret_cast<ZRTexture*>(uintptr_t(0x1000 * (1 + rng() % 2)));
        }
        for (int i = 0; i < 40; i++) {
            prims.push_back(std::make_unique<ZRPrimitive>());
            prims.back()->material = materials[rng() % materials.size()].get();
            prims.back()->positions = arrays[rng() % 5];
            entries.push_back(std::make_unique<ZROPrimitive>());
            entries.back()->primitive = prims.back().get();
        }
        for (int i = 0; i < 30; i++)
            objects.push_back(std::make_unique<ZRMeshObject>(nullptr, nullptr, nullptr));
        Rekey();
    }
    void Rekey()
    {
        for (auto& o : objects)
            o->m_distancekey = float(rng() % 6);
    }
    const ZROPrimitive* AnyEntry() { return entries[rng() % entries.size()].get(); }
    ZRMeshObject* AnyObject() { return objects[rng() % objects.size()].get(); }
};

struct Filed {
    const ZROPrimitive* entry;
    ZRMeshObject* object;
    ZRRenderBucketNode* node;
};

// The bucket's order as a list with entries in front, sorted stably when asked.
void ModelSort(std::vector<Filed>& model, bool farFirst)
{
    auto item = [](const Filed& f) { return ZRRenderItem{f.entry, f.object, f.object->m_distancekey}; };
    std::stable_sort(model.begin(), model.end(), [&](const Filed& a, const Filed& b) {
        return farFirst ? RenderItemFarFirst(item(a), item(b)) : RenderItemNearFirst(item(a), item(b));
    });
}

void ExpectSameOrder(const ZRRenderBucket& bucket, const std::vector<Filed>& model, int round)
{
    const std::vector<ZRRenderBucketItem> items = bucket.Items();
    ASSERT_EQ(items.size(), model.size()) << "round " << round;
    ASSERT_EQ(bucket.Size(), unsigned(model.size()));
    for (size_t i = 0; i < items.size(); i++) {
        EXPECT_EQ(items[i].entry, model[i].entry) << "round " << round << " at " << i;
        EXPECT_EQ(items[i].node, model[i].node) << "round " << round << " at " << i;
    }
    // A walk hands out the same entries, the removed places empty.
    std::vector<const ZROPrimitive*> walked;
    for (const ZRRenderBucketItem& it : BucketRange(bucket))
        if (it.entry)
            walked.push_back(it.entry);
    ASSERT_EQ(walked.size(), model.size());
    for (size_t i = 0; i < walked.size(); i++)
        EXPECT_EQ(walked[i], model[i].entry) << "round " << round << " walk at " << i;
}

}  // namespace

TEST(RenderBucketOrder, RandomisedFilingRemovalAndSortsMatchAStableListSort)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        for (bool farFirst : {false, true}) {
            RandomScene scene(seed);
            ZRRenderBucket bucket;
            std::vector<Filed> model;
            for (int round = 0; round < 60; round++) {
                // Entries come and go between frames, in bursts of varying size.
                const int adds = int(scene.rng() % (round == 0 ? 200 : 12));
                for (int i = 0; i < adds; i++) {
                    Filed f{scene.AnyEntry(), scene.AnyObject(), nullptr};
                    f.node = bucket.PushFront(f.entry, f.object);
                    model.insert(model.begin(), f);
                }
                const int removes = model.empty() ? 0 : int(scene.rng() % 10);
                for (int i = 0; i < removes && !model.empty(); i++) {
                    const size_t k = scene.rng() % model.size();
                    EXPECT_TRUE(bucket.Remove(model[k].node));
                    model.erase(model.begin() + long(k));
                }
                ExpectSameOrder(bucket, model, round);
                if (scene.rng() % 4 == 0)
                    scene.Rekey();
                if (round % 7 == 3) {
                    // The late bucket: its order is kept as filed.
                    bucket.Compact();
                } else {
                    bucket.Sort(farFirst);
                    ModelSort(model, farFirst);
                }
                ExpectSameOrder(bucket, model, round);
            }
        }
    }
}

TEST(RenderBucketOrder, AWalkSurvivesRemovalsAndFilingWhileItRuns)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    RandomScene scene(9);
    ZRRenderBucket bucket;
    std::vector<ZRRenderBucketNode*> nodes;
    for (int i = 0; i < 6; i++)
        nodes.push_back(bucket.PushFront(scene.entries[size_t(i)].get(), scene.AnyObject()));
    bucket.Sort(false);
    const std::vector<ZRRenderBucketItem> before = bucket.Items();
    for (int i = 0; i < 3; i++)  // three more in front, not sorted yet
        nodes.push_back(bucket.PushFront(scene.entries[size_t(6 + i)].get(), scene.AnyObject()));
    std::vector<const ZROPrimitive*> seen;
    int step = 0;
    for (const ZRRenderBucketItem& it : BucketRange(bucket)) {
        if (step == 1) {
            // The walk's current entry and one ahead of it (in the sorted part) go; one more
            // is filed in front of everything.
            ZRRenderBucketNode* current = it.node;
            bucket.Remove(current);
            for (ZRRenderBucketNode*& n : nodes)
                if (n == current) n = nullptr;  // given back by the removal
            for (ZRRenderBucketNode*& n : nodes)
                if (n && n->entry == before[2].entry) {
                    bucket.Remove(n);
                    n = nullptr;
                }
            bucket.PushFront(scene.entries[20].get(), scene.AnyObject());
        }
        if (it.entry)
            seen.push_back(it.entry);
        step++;
    }
    // 9 places were walked: the 3 newest, then the sorted 6 without the removed one.
    EXPECT_EQ(step, 9);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], scene.entries[8].get());
    EXPECT_EQ(seen[1], scene.entries[7].get());
    EXPECT_EQ(seen[3], before[0].entry);
    EXPECT_EQ(seen[4], before[1].entry);
    EXPECT_EQ(seen[5], before[3].entry);
    EXPECT_EQ(bucket.Size(), 8u);
    bucket.Compact();
    EXPECT_EQ(bucket.Items().front().entry, scene.entries[20].get());
}
