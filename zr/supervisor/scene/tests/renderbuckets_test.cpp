// The render buckets and the render-list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

// Covers three layers of render ordering: which bucket an entry is filed in, how two entries
// compare, and how a bucket sorts itself. Filing is checked through the supervisor, whose returned
// node is the handle needed to take an entry out again. Comparison is checked first by hand-picked
// pairs, then by brute force over random entries, because sorting depends on it being a consistent
// order. The last test puts both together: a bucket's own sort must give the same sequence as a
// standard stable sort, and each handle must follow its entry to the new slot.
TEST(RenderBuckets, ChosenByTheMaterialFlagsInsertedAtTheFront)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    ZRMaterial plain, blended, special;
    blended.flags = 1;
    // Bit 0 and 0x8000 are both set, yet the entry is expected in bucket 1 and not with the
    // blended one in bucket 2, so 0x8000 outranks bit 0.
    special.flags = 0x8001;
    ZRPrimitive p1{}, p2{}, p3{}, p4{};
    p1.material = &plain;
    p2.material = &blended;
    p3.material = &special;
    p4.material = &plain;
    ZROPrimitive e1{&p1}, e2{&p2}, e3{&p3}, e4{&p4};
    ZRRenderBucketNode* n1 = sup.AddToRenderBucket(&e1, nullptr);
    sup.AddToRenderBucket(&e2, nullptr);
    sup.AddToRenderBucket(&e3, nullptr);
    ZRRenderBucketNode* n4 = sup.AddToRenderBucket(&e4, nullptr);
    EXPECT_EQ(sup.GetRenderBucket(0).Size(), 2u);
    EXPECT_EQ(sup.GetRenderBucket(0).Front()->entry, &e4);
    EXPECT_EQ(sup.GetRenderBucket(1).Front()->entry, &e3);
    EXPECT_EQ(sup.GetRenderBucket(2).Front()->entry, &e2);
    plain.flags = 1;  // a later flag change does not misfile the removal
    // The plain material would now choose bucket 2, but removal goes by the node: bucket 0 drops
    // from 2 entries to 0 and bucket 2 keeps its one.
    sup.RemoveFromRenderBucket(n4);
    sup.RemoveFromRenderBucket(n1);
    EXPECT_EQ(sup.GetRenderBucket(0).Size(), 0u);
    EXPECT_EQ(sup.GetRenderBucket(2).Size(), 1u);
}

TEST(RenderOrder, RulesInTheirOrder)
{
    ZRMaterial m1, m2;
    float pos1[3], pos2[3];
    ZRPrimitive a{}, b{}, c{};
    a.material = b.material = &m1;
    a.positions = pos1;
    b.positions = pos1;
    c.material = &m2;
    c.positions = pos2;
    ZROPrimitive none{}, ea{&a}, eb{&b}, ec{&c};
    // An entry without a primitive sorts before one that has one, and two such entries are equal,
    // so the comparison has to test for null before it reads a material.
    EXPECT_LT(CompareRenderEntries(&none, &ea), 0);
    EXPECT_EQ(CompareRenderEntries(&none, &none), 0);
    // Same material, shared positions: equal whatever the buffers.
    ea.vb = reinterpret_cast<ZRGLVB*>(0x10);
    // These addresses point at no object, so the comparison must not read through the buffer
    // pointers.
    eb.vb = reinterpret_cast<ZRGLVB*>(0x20);
    EXPECT_EQ(CompareRenderEntries(&ea, &eb), 0);
    // The 0x8000 material goes last, before anything else about it.
    m1.flags = 0x8000;
    // The value 5 stays set to the end of the test. By illumination alone ea (0) would come before
    // ec (5), so the next check shows that 0x8000 decides earlier.
    m2.illumination = 5;
    EXPECT_GT(CompareRenderEntries(&ea, &ec), 0);
    m1.flags = 0;
    // Flags ascending, then the texture mask (an illumination map is bit 4, the environment
    // map bit 8), then illumination.
    m2.flags = 2;
    EXPECT_LT(CompareRenderEntries(&ea, &ec), 0);
    m2.flags = 0;
    ZRTexture* tex = reinterpret_cast<ZRTexture*>(0x100);
    m1.textures[2] = tex;  // environment map: mask 8
    m2.textures[3] = tex;  // illumination map: mask 4
    // Mask 8 against 4 puts ea later although its illumination is the lower one, so the mask is
    // compared first.
    EXPECT_GT(CompareRenderEntries(&ea, &ec), 0);
    m1.textures[2] = nullptr;
    m2.textures[3] = nullptr;
    EXPECT_LT(CompareRenderEntries(&ea, &ec), 0);  // illumination 0 before 5
    // The distance key breaks the remaining ties one way or the other.
    ZRRenderItem near{&ea, nullptr, 1}, far{&eb, nullptr, 9};
    EXPECT_TRUE(RenderItemNearFirst(near, far));
    EXPECT_FALSE(RenderItemNearFirst(far, near));
    EXPECT_TRUE(RenderItemFarFirst(far, near));
}

TEST(RenderOrder, StrictWeakOrderOnRandomEntries)
{
    std::mt19937 rng(5);
    std::vector<std::unique_ptr<ZRMaterial>> materials;
    for (int i = 0; i < 6; i++) {
        materials.push_back(std::make_unique<ZRMaterial>());
        ZRMaterial& m = *materials.back();
        // The tiny value ranges are deliberate: they make ties frequent, and ties are where an
        // inconsistent order shows.
        m.flags = (rng() % 2) | ((rng() % 3 == 0) ? 0x8000 : 0);
        m.illumination = float(rng() % 2);
        if (rng() % 2)
            m.textures[rng() % 8] = reinterpret_cast<ZRTexture*>(uintptr_t(0x1000 * (1 + rng() % 2)));
        // Some materials alike in every property.
        if (i == 5)
            *materials.back() = *materials[4];
    }
    // The four arrays hold the same zeros, so only their addresses tell them apart.
    static float arrays[4][3];
    std::vector<std::unique_ptr<ZRPrimitive>> prims;
    std::vector<ZROPrimitive> entries(60);
    for (ZROPrimitive& e : entries) {
        if (rng() % 10 == 0)
            continue;  // no primitive
        // Each primitive has its own allocation, so the pointers stored in the entries stay valid
        // while the vector grows.
        prims.push_back(std::make_unique<ZRPrimitive>());
        ZRPrimitive& p = *prims.back();
        p = ZRPrimitive{};
        p.material = materials[rng() % materials.size()].get();
        p.positions = arrays[rng() % 4];
        e.primitive = &p;
        e.vb = reinterpret_cast<ZRGLVB*>(uintptr_t(16 * (1 + rng() % 5)));
    }
    const size_t n = entries.size();
    auto cmp = [&](size_t i, size_t j) { return CompareRenderEntries(&entries[i], &entries[j]); };
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(cmp(i, i), 0);
        for (size_t j = 0; j < n; j++) {
            // Swapping the arguments must flip the sign; with i equal to j both sides are false.
            EXPECT_EQ(cmp(i, j) < 0, cmp(j, i) > 0) << i << " " << j;
            for (size_t k = 0; k < n; k++) {
                // "Before" must be transitive, or a sort built on this comparison has undefined
                // results.
                if (cmp(i, j) < 0 && cmp(j, k) < 0)
                    EXPECT_LT(cmp(i, k), 0) << i << " " << j << " " << k;
                // Ties must be transitive too. This is the part of a strict weak order that a
                // chain of tie-breaking rules breaks most easily.
                if (cmp(i, j) == 0 && cmp(j, k) == 0)
                    EXPECT_EQ(cmp(i, k), 0) << i << " " << j << " " << k;
            }
        }
    }
}

TEST(RenderBuckets, SortIsTheStableRenderOrderWithConsistentHandles)
{
    std::mt19937 rng(7);
    ZRMaterial materials[4];
    // Specular power runs 0, 1, 0, 1, so materials 0 and 2 carry equal values, as do 1 and 3.
    for (int i = 0; i < 4; i++)
        materials[i].specularpower = float(i % 2);
    for (int count : {0, 1, 2, 3, 7, 64, 257}) {
        // One spare element keeps the vectors non-empty at count 0. Both are sized once, so the
        // addresses handed to the bucket do not move.
        std::vector<ZRPrimitive> prims(size_t(count) + 1);
        std::vector<ZROPrimitive> entries(prims.size());
        ZRRenderBucket bucket;
        std::vector<ZRRenderItem> items;
        for (int i = 0; i < count; i++) {
            prims[size_t(i)] = ZRPrimitive{};
            prims[size_t(i)].material = &materials[rng() % 4];
            entries[size_t(i)].primitive = &prims[size_t(i)];
            bucket.PushFront(&entries[size_t(i)], nullptr);
        }
        // The expected list has to be taken before Sort rearranges the bucket, since stability is
        // judged against this starting order. All keys are 0, so they decide nothing.
        for (const ZRRenderBucketItem& n : bucket.Items())
            items.push_back({n.entry, nullptr, 0.0f});
        std::stable_sort(items.begin(), items.end(), RenderItemNearFirst);
        bucket.Sort(false);
        ASSERT_EQ(bucket.Size(), unsigned(count));
        size_t i = 0;
        for (const ZRRenderBucketItem& n : bucket.Body()) {
            // Stops the test before items is read past its end if the bucket yields too many
            // entries.
            ASSERT_LT(i, items.size());
            EXPECT_EQ(n.entry, items[i].entry) << count << " at " << i;
            // The handle knows where its entry stands.
            EXPECT_FALSE(n.node->pushed);
            EXPECT_EQ(n.node->slot, i);
            EXPECT_EQ(n.node->entry, n.entry);
            i++;
        }
        // Catches the opposite case, a body that ends too early.
        EXPECT_EQ(i, items.size());
    }
}
