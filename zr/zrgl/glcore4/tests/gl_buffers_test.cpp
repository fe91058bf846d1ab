// Vertex and index buffers on real GL stores: placement, reuse and merging, the range
// rules of writes and locks, and that a region's writes never lose the contents of the
// other regions in its store.
#include "gl_fixture.h"

#include <GL/glew.h>

#include <cstring>
#include <vector>

// Reads bytes of a GL buffer object back.
static std::vector<uint8_t> ReadBack(GLenum target, unsigned name, int64_t offset, size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    GLint old = 0;
    glGetIntegerv(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING, &old);
    glBindBuffer(target, name);
    glGetBufferSubData(target, GLintptr(offset), GLsizeiptr(bytes), out.data());
    glBindBuffer(target, GLuint(old));
    return out;
}

static std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

class GL4Buffers : public GL4Test {
protected:
    void SetUp() override
    {
        GL4Test::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Open());
    }
    OGLVB* VB(unsigned count, unsigned stride, unsigned fvf, unsigned usage)
    {
        return static_cast<OGLVB*>(drv->CreateVertexBuffer(count, stride, fvf, usage));
    }
};

TEST_F(GL4Buffers, InternalBuffers)
{
    // Sprite store, the four regions of the 8 MiB store, one static index store (quad
    // indices) and one dynamic index store, one static vertex store (unit quad).
    EXPECT_EQ(drv->m_vbmemused, 0x60000u + 0x180000 + 0x200000 + 0x200000 + 0x280000 + 0x80000 * 2 + 0x300000);
    ASSERT_NE(drv->m_spritebuffer, nullptr);
    EXPECT_EQ(drv->m_spritebuffer->m_count, 16384u);
    EXPECT_EQ(drv->m_dynregions[2]->m_offset, 0x380000);
    EXPECT_EQ(drv->m_dynregions[3]->m_stride, 40u);
    ASSERT_EQ(drv->m_indexstores.size(), 2u);
    ASSERT_EQ(drv->m_vertexstores.size(), 1u);
    // The quad pattern of the sprite index buffer.
    auto* q = static_cast<OGLIB*>(drv->m_quadindexbuffer);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_type, unsigned(GL_UNSIGNED_SHORT));
    std::vector<uint8_t> idx = ReadBack(GL_ELEMENT_ARRAY_BUFFER, q->m_name, q->m_offset, 24);
    const uint16_t* i16 = reinterpret_cast<const uint16_t*>(idx.data());
    const uint16_t want[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(i16[i], want[i]) << i;
    // The unit quad.
    auto* uq = static_cast<OGLVB*>(drv->m_unitquad);
    std::vector<uint8_t> quad = ReadBack(GL_ARRAY_BUFFER, uq->m_name, uq->m_offset, 96);
    const float* f = reinterpret_cast<const float*>(quad.data());
    EXPECT_EQ(f[6 + 0], 1.0f);   // vertex 1 x
    EXPECT_EQ(f[6 + 4], 1.0f);   // vertex 1 u
    EXPECT_EQ(f[6 + 5], 1.0f);   // vertex 1 v
    EXPECT_EQ(f[12 + 5], 0.0f);  // vertex 2 v
    uint32_t white = 0;
    std::memcpy(&white, quad.data() + 12, 4);
    EXPECT_EQ(white, 0xffffffffu);
}

TEST_F(GL4Buffers, PlacementReuseAndLimits)
{
    const size_t stores = drv->m_vertexstores.size();
    const uint32_t mem = drv->m_vbmemused;
    OGLVB* a = VB(4, 24, 0x142, 2);
    OGLVB* b = VB(4, 24, 0x142, 2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(drv->m_vertexstores.size(), stores + 1);  // one new stream store
    EXPECT_EQ(drv->m_vbmemused, mem + 0x300000);
    EXPECT_EQ(a->m_offset, 0);
    EXPECT_EQ(b->m_offset, 96);
    EXPECT_EQ(a->GetID(), b->GetID());
    EXPECT_EQ(a->GetFVF(), 0x142u);
    drv->DestroyVertexBuffer(a);
    a = VB(4, 24, 0x142, 2);
    EXPECT_EQ(a->m_offset, 0);  // reused
    // Another usage never shares a store.
    OGLVB* s = VB(4, 24, 0x142, 1);
    EXPECT_NE(s->GetID(), a->GetID());

    // Freeing between two free neighbours leaves one block for all three.
    OGLVB* c = VB(4, 24, 0x142, 2);
    OGLVB* d = VB(4, 24, 0x142, 2);
    EXPECT_EQ(d->m_offset, 288);
    rawVBO* store = a->m_store;
    drv->DestroyVertexBuffer(b);  // 96..192
    drv->DestroyVertexBuffer(d);  // 288..384 merges with the tail
    drv->DestroyVertexBuffer(c);  // 192..288: joins both
    ASSERT_EQ(store->freeList().size(), 1u);
    EXPECT_EQ(store->freeList()[0].offset, 96);
    EXPECT_EQ(store->freeList()[0].length, 0x300000u - 96);

    EXPECT_EQ(drv->CreateVertexBuffer(200000, 24, 0x142, 0), nullptr);  // 4.8 MB
    EXPECT_EQ(drv->CreateVertexBuffer(0, 24, 0x142, 0), nullptr);
    EXPECT_EQ(drv->CreateVertexBuffer(4, 0, 0x142, 0), nullptr);
    // A count times stride that wraps 32 bits to a small size is refused.
    EXPECT_EQ(drv->CreateVertexBuffer(0x40000001u, 4, 0x142, 0), nullptr);
    EXPECT_EQ(drv->CreateIndexBuffer(0x80001, 2, 0), nullptr);
    EXPECT_EQ(drv->CreateIndexBuffer(0, 2, 0), nullptr);
    ZRGLIB* ib = drv->CreateIndexBuffer(64, 4, 0);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(static_cast<OGLIB*>(ib)->m_type, unsigned(GL_UNSIGNED_INT));
    EXPECT_EQ(drv->CreateConstantBuffer(16, 0), nullptr);
    drv->DestroyConstantBuffer(nullptr);
    drv->DestroyIndexBuffer(ib);
    drv->DestroyVertexBuffer(nullptr);
    drv->DestroyIndexBuffer(nullptr);
    drv->DestroyVertexBuffer(a);
    drv->DestroyVertexBuffer(s);

    drv->m_set.usevertexbuffers = 0;
    EXPECT_EQ(drv->CreateVertexBuffer(4, 24, 0x142, 0), nullptr);
    drv->m_set.useindexbuffers = 0;
    EXPECT_EQ(drv->CreateIndexBuffer(64, 2, 0), nullptr);
}

TEST_F(GL4Buffers, WritesAndLocksStayInsideTheRegion)
{
    OGLVB* a = VB(4, 24, 0x142, 1);
    ASSERT_NE(a, nullptr);
    const std::vector<uint8_t> p = Pattern(96, 3);
    EXPECT_EQ(a->BufferSubData(0, 96, p.data()), 1);
    EXPECT_EQ(a->BufferSubData(95, 1, p.data()), 1);
    EXPECT_EQ(a->BufferSubData(96, 1, p.data()), 0);
    EXPECT_EQ(a->BufferSubData(90, 8, p.data()), 0);
    EXPECT_EQ(a->BufferSubData(0, 97, p.data()), 0);
    EXPECT_EQ(a->BufferSubData(8, 0xFFFFFFFCu, p.data()), 0);
    EXPECT_EQ(a->BufferData(97, p.data(), 1), 0);

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(a->Lock(8, 0, &out, 0), 0);           // size 0 only at offset 0
    EXPECT_EQ(a->Lock(90, 8, &out, 0), 0);          // runs past the region
    EXPECT_EQ(a->Lock(8, 0xFFFFFFFCu, &out, 0), 0); // wraps
    EXPECT_EQ(a->Lock(96, 1, &out, 0), 0);
    ASSERT_EQ(a->Lock(16, 8, &out, 0), 1);
    ASSERT_NE(out, nullptr);
    std::memset(out, 0xAB, 8);
    EXPECT_EQ(a->Unlock(), 1);
    std::vector<uint8_t> back = ReadBack(GL_ARRAY_BUFFER, a->m_name, a->m_offset, 96);
    for (size_t i = 0; i < 95; i++)
        EXPECT_EQ(back[i], (i >= 16 && i < 24) ? 0xAB : p[i]) << i;
    EXPECT_EQ(back[95], p[0]);
    // A binding of the buffer fills the attribute table from its format and offset.
    drv->set_vb(a);
    EXPECT_EQ(drv->m_desiredattribs[2].pointer, uint64_t(a->m_offset + 12));
    EXPECT_EQ(drv->m_desiredattribs[3].count, 2u);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(unsigned(bound), a->m_name);
    EXPECT_FALSE(drv->set_vb(a));  // cached: no second bind
    drv->DestroyVertexBuffer(a);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// Two regions of one store: re-specifying or locking the whole of one must leave the other
// region's contents as they were.
TEST_F(GL4Buffers, WholeBufferWritesKeepTheNeighboursContents)
{
    for (unsigned usage : {1u, 2u}) {
        SCOPED_TRACE(usage);
        OGLVB* a = VB(4, 24, 0x142, usage);
        OGLVB* b = VB(4, 24, 0x142, usage);
        ASSERT_EQ(a->GetID(), b->GetID());
        const std::vector<uint8_t> pa = Pattern(96, 1), pb = Pattern(96, 100), pc = Pattern(96, 200);
        ASSERT_EQ(a->BufferSubData(0, 96, pa.data()), 1);
        ASSERT_EQ(b->BufferSubData(0, 96, pb.data()), 1);

        ASSERT_EQ(a->BufferData(96, pc.data(), usage), 1);
        EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, b->m_name, b->m_offset, 96), pb);
        EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, a->m_name, a->m_offset, 96), pc);

        void* out = nullptr;
        ASSERT_EQ(a->Lock(0, 0, &out, 0), 1);
        std::memcpy(out, pa.data(), 96);
        ASSERT_EQ(a->Unlock(), 1);
        EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, b->m_name, b->m_offset, 96), pb);
        EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, a->m_name, a->m_offset, 96), pa);
        drv->DestroyVertexBuffer(a);
        drv->DestroyVertexBuffer(b);
    }
    // Index buffers alike.
    ZRGLIB* x = drv->CreateIndexBuffer(64, 2, 2);
    ZRGLIB* y = drv->CreateIndexBuffer(64, 2, 2);
    ASSERT_EQ(x->GetID(), y->GetID());
    const std::vector<uint8_t> px = Pattern(64, 9), py = Pattern(64, 90);
    ASSERT_EQ(y->BufferSubData(0, 64, py.data()), 1);
    ASSERT_EQ(x->BufferData(64, px.data(), 2), 1);
    void* out = nullptr;
    ASSERT_EQ(x->Lock(0, 0, &out, 0), 1);
    std::memcpy(out, px.data(), 64);
    ASSERT_EQ(x->Unlock(), 1);
    auto* yy = static_cast<OGLIB*>(y);
    EXPECT_EQ(ReadBack(GL_ELEMENT_ARRAY_BUFFER, yy->m_name, yy->m_offset, 64), py);
    EXPECT_EQ(x->Lock(0, 65, &out, 0), 0);
    drv->DestroyIndexBuffer(x);
    drv->DestroyIndexBuffer(y);
}

// Buffers the host still holds when the stores go lose their store and refuse work.
TEST_F(GL4Buffers, BuffersOutliveTheirStores)
{
    OGLVB* a = VB(4, 24, 0x142, 0);
    ZRGLIB* ib = drv->CreateIndexBuffer(64, 2, 0);
    drv->CloseDisp();
    EXPECT_EQ(a->GetID(), 0u);
    void* out = nullptr;
    EXPECT_EQ(a->Lock(0, 0, &out, 0), 0);
    EXPECT_EQ(a->BufferSubData(0, 8, &out), 1);  // no store: nothing to do
    EXPECT_EQ(ib->Unlock(), 1);
    drv->DestroyVertexBuffer(a);
    drv->DestroyIndexBuffer(ib);
}
