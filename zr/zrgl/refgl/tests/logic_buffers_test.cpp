// The vertex-buffer pools on plain system memory (no buffer objects, no vertex array range),
// so no GL context is needed: first-fit placement, joins on release, locking and the
// buffers that outlive a ClearVBO.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

namespace {

// Checks how vertex buffers are carved out of pools of 0x300000 bytes. A test asks for a buffer
// through Make, which forwards to the driver, and then reads the pool's freeList and usedList
// directly to see where the range went and what is left. The buffer keeps a pointer to its pool
// and a data pointer into the pool's memory, so placement can be checked by plain subtraction. The
// global support flags pick the storage, so they are set before the driver is used and restored
// after it is gone.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These flags are globals shared by the whole test process. They are saved before being
        // overwritten, or later tests would inherit this fixture's settings.
        saved[0] = SUPPORTS_GL_ARB_vertex_program;
        saved[1] = SUPPORTS_GL_ARB_vertex_buffer_object;
        saved[2] = SUPPORTS_GL_APPLE_vertex_array_range;
        SUPPORTS_GL_ARB_vertex_program = 1;
        SUPPORTS_GL_ARB_vertex_buffer_object = 0;
        SUPPORTS_GL_APPLE_vertex_array_range = 0;
        drv = std::make_unique<OpenGLRef>();
    }
    void TearDown() override
    {
        // The driver goes first, while the flags still describe the storage used in the test; only
        // then do the process-wide values return.
        drv.reset();
        SUPPORTS_GL_ARB_vertex_program = saved[0];
        SUPPORTS_GL_ARB_vertex_buffer_object = saved[1];
        SUPPORTS_GL_APPLE_vertex_array_range = saved[2];
    }
    // The driver takes fvf before dynamic, the reverse of the order here. Both are unsigned, so
    // swapping them would compile without a word.
    OGLVB* Make(unsigned count, unsigned stride, unsigned dynamic = 0, unsigned fvf = 0x2)
    {
        return static_cast<OGLVB*>(drv->CreateVertexBuffer(count, stride, fvf, dynamic));
    }
    // Byte distance from the start of the pool. It needs a buffer with plain pool memory behind
    // it, and fits 32 bits because a pool is 0x300000 bytes.
    static uint32_t Offset(const OGLVB* vb) { return uint32_t(vb->data - vb->poolMemory); }

    uint8_t saved[3] = {};
    std::unique_ptr<OpenGLRef> drv;
};

TEST_F(PoolTest, PreconditionsAndTheIndexBufferThatIsNeverMade)
{
    EXPECT_EQ(Make(0, 12), nullptr);
    EXPECT_EQ(Make(10, 0), nullptr);
    EXPECT_EQ(drv->CreateIndexBuffer(100, 2, 0), nullptr);
    EXPECT_EQ(drv->CreateIndexBuffer(0x1000000, 4, 1), nullptr);
    drv->DestroyIndexBuffer(nullptr);
    drv->DestroyVertexBuffer(nullptr);
    SUPPORTS_GL_ARB_vertex_program = 0;
    EXPECT_EQ(Make(10, 12), nullptr);  // neither vertex programs nor the range
    // A zero count, a zero stride and missing support are turned down before a pool is created,
    // unlike an oversized request, which leaves one behind.
    EXPECT_TRUE(drv->vertexPools.empty());
}

TEST_F(PoolTest, WholePoolFitsOneByteMoreLeavesAnEmptyPool)
{
    // 0x300000 / 16 = 196608 vertices of 16 bytes use up the pool exactly. The free range must
    // then disappear from the list, not stay with size zero.
    OGLVB* whole = Make(0x300000 / 16, 16);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(drv->vertexPools.size(), 1u);
    VBPool* pool = drv->vertexPools.front();
    EXPECT_TRUE(pool->freeList.empty());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool->memory) % 4096, 0u);
    EXPECT_EQ(pool->name, 0u);
    // With no buffer object the name is 0, and the ID is the pool's address cut to its low 32
    // bits.
    EXPECT_EQ(whole->GetID(), unsigned(uintptr_t(pool->memory)));
    // The first pool is full, so a second is added before the request turns out to be one byte too
    // large. That pool stays, with its whole range free for later buffers.
    EXPECT_EQ(Make(0x300001, 1), nullptr);
    ASSERT_EQ(drv->vertexPools.size(), 2u);
    VBPool* empty = drv->vertexPools.back();
    ASSERT_EQ(empty->freeList.size(), 1u);
    EXPECT_EQ(empty->freeList.front().size, 0x300000u);
    EXPECT_TRUE(empty->usedList.empty());
    // A fresh pool's memory is zeroed.
    void* p = nullptr;
    ASSERT_EQ(whole->Lock(0, 0x300000, &p, 0), 1);
    const auto* bytes = static_cast<const uint8_t*>(p);
    EXPECT_EQ(bytes[0] | bytes[0x2fffff] | bytes[0x12345], 0);
    drv->DestroyVertexBuffer(whole);
    ASSERT_EQ(pool->freeList.size(), 1u);
    EXPECT_EQ(pool->freeList.front().size, 0x300000u);
}

TEST_F(PoolTest, SizeIsCountedInSixtyFourBits)
{
    // 0x10000 x 0x10000 wraps to 0 in 32 bits, which any range would hold.
    EXPECT_EQ(Make(0x10000, 0x10000), nullptr);
    // The true product is 0xfffffffe00000001, which is 1 in 32 bits: a one-byte request that would
    // wrongly succeed.
    EXPECT_EQ(Make(0xffffffffu, 0xffffffffu), nullptr);
    // Failed requests may leave pools behind, so the check is that no range is in use, not that
    // there are no pools.
    for (VBPool* pool : drv->vertexPools)
        EXPECT_TRUE(pool->usedList.empty());
}

TEST_F(PoolTest, ReleasingFirstThirdSecondLeavesOneRange)
{
    // All six release orders of three neighbours. A release may find a free range after it, before
    // it, on both sides or on neither, and each must end in the same single range.
    struct Case {
        int order[3];
    } cases[] = {{{0, 2, 1}}, {{2, 0, 1}}, {{1, 0, 2}}, {{1, 2, 0}}, {{0, 1, 2}}, {{2, 1, 0}}};
    for (const Case& c : cases) {
        OGLVB* vb[3];
        for (auto& v : vb)
            ASSERT_NE(v = Make(100, 32), nullptr);
        // The pool pointer is taken while the buffer still exists, since vb[0] is destroyed before
        // the pool is examined.
        VBPool* pool = vb[0]->pool;
        // The tail of the pool is free too: all of it joins into one.
        for (int i : c.order)
            drv->DestroyVertexBuffer(vb[i]);
        ASSERT_EQ(pool->freeList.size(), 1u) << c.order[0] << c.order[1] << c.order[2];
        EXPECT_EQ(pool->freeList.front().offset, 0u);
        EXPECT_EQ(pool->freeList.front().size, 0x300000u);
        EXPECT_TRUE(pool->usedList.empty());
    }
    // With the tail taken, the three still join between their neighbours.
    OGLVB* head = Make(10, 8);
    OGLVB* vb[3];
    for (auto& v : vb)
        v = Make(100, 32);
    // The head takes 10 x 8 = 80 bytes and the three take 3 x 3200 = 9600. The remainder, 3136048,
    // divides evenly by 8, so the tail leaves no free bytes.
    OGLVB* tail = Make((0x300000 - 80 - 9600) / 8, 8);
    ASSERT_NE(tail, nullptr);
    VBPool* pool = head->pool;
    ASSERT_TRUE(pool->freeList.empty());
    // The first two releases leave separate ranges at 80 and 6480. Freeing the middle one at 3280
    // must join both sides: 80 up to 9680, or 9600 bytes.
    drv->DestroyVertexBuffer(vb[0]);
    drv->DestroyVertexBuffer(vb[2]);
    drv->DestroyVertexBuffer(vb[1]);
    ASSERT_EQ(pool->freeList.size(), 1u);
    EXPECT_EQ(pool->freeList.front().offset, 80u);
    EXPECT_EQ(pool->freeList.front().size, 9600u);
    drv->DestroyVertexBuffer(head);
    drv->DestroyVertexBuffer(tail);
    ASSERT_EQ(pool->freeList.size(), 1u);
    EXPECT_EQ(pool->freeList.front().size, 0x300000u);
}

// Against first-fit over the free lists as they stand before each call: the chosen pool is
// the first of the same dynamic flag with a free range large enough, the offset that
// range's start; a new pool only when none has one. Live buffers never overlap, free and
// used ranges tile every pool, and no two free ranges touch.
TEST_F(PoolTest, RandomCreateDestroyFollowsFirstFit)
{
    // The fixed seed repeats the same sequence on each run, so a step number printed by a failure
    // can be reached again.
    std::mt19937 rng(29);
    struct Live {
        OGLVB* vb;
        unsigned dynamic;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; step++) {
        // Creating is slightly likelier than destroying, so the live set tends to grow; an empty
        // set forces a create because there is nothing to pick.
        if (live.empty() || rng() % 100 < 55) {
            const unsigned dynamic = rng() % 2;
            // Strides are 4, 8, 16 or 32. The largest request is 40000 x 32 = 1280000 bytes, below
            // the pool size, so a null result is a failure.
            const unsigned stride = 4u << (rng() % 4);
            const unsigned count = rng() % 4 == 0 ? 1 + rng() % 40000 : 1 + rng() % 2000;
            const uint64_t size = uint64_t(count) * stride;
            VBPool* wantPool = nullptr;
            uint32_t wantOffset = 0;
            // The expected place is worked out before Make, because the call itself changes the
            // free lists.
            for (VBPool* p : drv->vertexPools) {
                if (p->dynamic != dynamic)
                    continue;
                for (const VBRange& r : p->freeList)
                    if (r.size >= size) {
                        wantPool = p;
                        wantOffset = r.offset;
                        break;
                    }
                // The inner break leaves only the free-list loop. Without this one a later pool
                // would replace the first match.
                if (wantPool)
                    break;
            }
            const size_t poolsBefore = drv->vertexPools.size();
            OGLVB* vb = Make(count, stride, dynamic);
            ASSERT_NE(vb, nullptr);
            EXPECT_EQ(vb->pool->dynamic, dynamic);
            if (wantPool) {
                EXPECT_EQ(vb->pool, wantPool) << step;
                EXPECT_EQ(Offset(vb), wantOffset) << step;
                EXPECT_EQ(drv->vertexPools.size(), poolsBefore);
            } else {
                EXPECT_EQ(drv->vertexPools.size(), poolsBefore + 1);
                EXPECT_EQ(vb->pool, drv->vertexPools.back());
                EXPECT_EQ(Offset(vb), 0u);
            }
            live.push_back({vb, dynamic});
        } else {
            const size_t i = rng() % live.size();
            drv->DestroyVertexBuffer(live[i].vb);
            // The last entry fills the hole, which keeps removal cheap; the order of live buffers
            // has no meaning here.
            live[i] = live.back();
            live.pop_back();
        }
        // The full check sorts each pool and compares its free ranges pairwise, so it runs on one
        // step in fifty.
        if (step % 50 != 0)
            continue;
        for (VBPool* p : drv->vertexPools) {
            std::vector<VBRange> all(p->freeList.begin(), p->freeList.end());
            all.insert(all.end(), p->usedList.begin(), p->usedList.end());
            std::sort(all.begin(), all.end(), [](const VBRange& a, const VBRange& b) { return a.offset < b.offset; });
            // In offset order, each range has to start where the one before it ended, and the last
            // has to end at the pool size.
            uint64_t at = 0;
            for (const VBRange& r : all) {
                ASSERT_EQ(r.offset, at) << "gap or overlap at step " << step;
                ASSERT_GT(r.size, 0u);
                at += r.size;
            }
            ASSERT_EQ(at, 0x300000u);
            for (const VBRange& a : p->freeList)
                for (const VBRange& b : p->freeList)
                    ASSERT_NE(uint64_t(a.offset) + a.size, b.offset) << "free ranges left unjoined";
        }
        size_t used = 0;
        for (VBPool* p : drv->vertexPools)
            used += p->usedList.size();
        // Each live buffer owns exactly one used range, so a leaked or doubly released range shows
        // up as a difference.
        ASSERT_EQ(used, live.size());
    }
    for (const Live& l : live)
        drv->DestroyVertexBuffer(l.vb);
}

TEST_F(PoolTest, LockBoundsAndAddresses)
{
    OGLVB* vb = Make(10, 16);  // 160 bytes
    ASSERT_NE(vb, nullptr);
    // The offset must lie below the buffer's size, even for zero bytes: 0+0 passes but 160+0 does
    // not. The last two cases add up to 0 in 32 bits, so a wrapped sum would let them through.
    struct Case {
        unsigned offset, bytes;
        int ok;
    } cases[] = {
        {0, 160, 1},  {0, 0, 1},      {159, 1, 1},          {40, 120, 1},
        {160, 0, 0},  {0, 161, 0},    {100, 100, 0},        // each within, the sum past the end
        {159, 2, 0},  {0xffffffffu, 1, 0}, {1, 0xffffffffu, 0},
    };
    for (const Case& c : cases) {
        // A non-null marker, so a successful Lock that forgets to write the pointer fails the
        // comparison below.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(vb->Lock(c.offset, c.bytes, &out, 0), c.ok) << c.offset << "+" << c.bytes;
        if (c.ok) {
            EXPECT_EQ(out, vb->data + c.offset);
        }
    }
    EXPECT_EQ(vb->Unlock(), 1);
    EXPECT_EQ(vb->BufferData(16, nullptr, 0), 0);
    EXPECT_EQ(vb->BufferSubData(0, 16, nullptr), 0);
    EXPECT_EQ(vb->GetFVF(), 0x2u);
    drv->DestroyVertexBuffer(vb);
}

TEST_F(PoolTest, BuffersOlderThanClearVBOLockNothingAndFreeOnlyThemselves)
{
    OGLVB* old1 = Make(100, 12);
    // The dynamic flag puts this buffer in a pool of its own, so ClearVBO has two pools to
    // release.
    OGLVB* old2 = Make(100, 12, 1);
    ASSERT_TRUE(old1 && old2);
    drv->ClearVBO();
    EXPECT_TRUE(drv->vertexPools.empty());
    OGLVB* fresh = Make(100, 12);
    ASSERT_NE(fresh, nullptr);
    void* out = nullptr;
    EXPECT_EQ(old1->Lock(0, 12, &out, 0), 0);
    EXPECT_EQ(old1->Unlock(), 0);
    EXPECT_EQ(fresh->Lock(0, 12, &out, 0), 1);
    // Destroying the old buffers touches neither the released pools nor the new one.
    drv->DestroyVertexBuffer(old1);
    drv->DestroyVertexBuffer(old2);
    // The new buffer sits at offset 0 with 1200 bytes, just as old1 did. A release matched by
    // offset alone would have freed it.
    ASSERT_EQ(drv->vertexPools.size(), 1u);
    EXPECT_EQ(drv->vertexPools.front()->usedList.size(), 1u);
    drv->DestroyVertexBuffer(fresh);
    EXPECT_TRUE(drv->vertexPools.front()->usedList.empty());
}

TEST_F(PoolTest, VertexBuffersSettingOffClearsBothStorageFlags)
{
    // Both kinds of storage are announced, but the cleared option bit wins: creating a buffer
    // turns the two global flags off and falls back to plain memory.
    SUPPORTS_GL_ARB_vertex_buffer_object = 1;
    SUPPORTS_GL_APPLE_vertex_array_range = 1;
    drv->optionFlags &= ~kOptVertexBuffers;
    OGLVB* vb = Make(4, 16);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(SUPPORTS_GL_ARB_vertex_buffer_object, 0);
    EXPECT_EQ(SUPPORTS_GL_APPLE_vertex_array_range, 0);
    EXPECT_NE(vb->poolMemory, nullptr);  // plain memory
    drv->DestroyVertexBuffer(vb);
}

}  // namespace
