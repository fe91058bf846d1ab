// Vertex buffers in GL buffer objects on Mesa: locking through the mapping, the cached array
// bindings of set_vb, drawing from a pool and the release at the display's reset.
#include "gl_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Counts the binds that go through the driver's _glBindBufferARB pointer, so a test can tell a
// cached binding from a repeated one. Tests reset it to 0 just before the calls they measure.
int g_binds = 0;
// The real entry point while the hook is installed; null means there is nothing to restore. Tests
// call it directly when a bind of their own must not be counted.
PFNGLBINDBUFFERARBPROC g_realBind = nullptr;
// APIENTRY has to match the GL calling convention, as the driver calls this through the same
// pointer type. The bind is forwarded, so GL behaves as usual.
void APIENTRY CountingBind(GLenum target, GLuint name)
{
    g_binds++;
    g_realBind(target, name);
}

class BufferTest : public RefTest {
protected:
    void SetUp() override
    {
        RefTest::SetUp();
        // A skip in the base SetUp ends just that function, so this one has to stop by itself
        // before it tries to open a display.
        if (IsSkipped())
            return;
        ASSERT_TRUE(Open(800, 600));
        ASSERT_EQ(SUPPORTS_GL_ARB_vertex_buffer_object, 1);
        g_realBind = _glBindBufferARB;
        _glBindBufferARB = CountingBind;
        g_binds = 0;
    }
    void TearDown() override
    {
        // After a skip or a failed assertion in SetUp the hook was not installed, and restoring
        // would overwrite the pointer with null.
        if (g_realBind)
            _glBindBufferARB = g_realBind;
        g_realBind = nullptr;
        RefTest::TearDown();
    }
    OGLVB* Make(unsigned count, unsigned stride, unsigned fvf, unsigned dynamic = 0)
    {
        return static_cast<OGLVB*>(drv->CreateVertexBuffer(count, stride, fvf, dynamic));
    }
    // With a buffer object bound when the array was set, GL returns the byte offset into that
    // buffer, which is why results are compared with data and VBAt.
    static const void* Pointer(GLenum which)
    {
        void* p = nullptr;
        glGetPointerv(which, &p);
        return p;
    }
};

// Three floats and four bytes make 16 bytes without padding, the stride passed with 0x42, so
// arrays of it can be copied straight into a locked range.
struct ColouredVertex {
    float x, y, z;
    uint8_t rgba[4];
};

TEST_F(BufferTest, LockWritesThroughTheMappingIntoThePoolsBuffer)
{
    OGLVB* a = Make(3, 16, 0x42);
    OGLVB* b = Make(5, 16, 0x42);
    ASSERT_TRUE(a && b);
    VBPool* pool = a->pool;
    EXPECT_EQ(b->pool, pool);
    EXPECT_EQ(pool->target, unsigned(GL_ARRAY_BUFFER_ARB));
    // No system-memory copy exists here: the vertices live in the buffer object alone.
    EXPECT_EQ(pool->memory, nullptr);
    EXPECT_NE(pool->name, 0u);
    EXPECT_EQ(a->GetID(), pool->name);
    EXPECT_EQ(b->GetID(), pool->name);
    // Buffer a takes 3 * 16 = 48 bytes at the start of the pool, and b follows it directly.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data), 48u);  // the offset inside the buffer
    void* p = nullptr;
    // Offset 16 and size 32 cover the second and third of b's five vertices.
    ASSERT_EQ(b->Lock(16, 32, &p, 0), 1);
    const ColouredVertex v[2] = {{1, 2, 3, {4, 5, 6, 7}}, {8, 9, 10, {11, 12, 13, 14}}};
    std::memcpy(p, v, sizeof v);
    EXPECT_EQ(b->Unlock(), 1);
    // b holds 5 * 16 = 80 bytes, so 81 is the smallest size from offset 0 that must be refused.
    EXPECT_EQ(b->Lock(0, 81, &p, 0), 0);  // past the end
    ColouredVertex back[2] = {};
    // glGetBufferSubData reads the bound buffer and fails on a mapped one, so this comes after
    // Unlock. The data sits at byte 64 of the pool: 48 for b's start plus the lock offset 16.
    g_realBind(GL_ARRAY_BUFFER_ARB, pool->name);
    glGetBufferSubData(GL_ARRAY_BUFFER, 48 + 16, sizeof back, back);
    EXPECT_EQ(std::memcmp(back, v, sizeof v), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    drv->DestroyVertexBuffer(a);
    drv->DestroyVertexBuffer(b);
}

TEST_F(BufferTest, SetVBBindsOncePerPoolAndPlacesNormalAndColour)
{
    OGLVB* plain = Make(4, 12, 0x2);
    OGLVB* coloured = Make(4, 16, 0x42);
    OGLVB* lit = Make(4, 28, 0x52);
    OGLVB* other = Make(4, 16, 0x42, 1);  // dynamic: another pool
    ASSERT_TRUE(plain && coloured && lit && other);
    EXPECT_NE(other->pool, plain->pool);
    // Creating a pool binds it, so the binding is dropped first; otherwise the first set_vb could
    // find its pool already bound and the count would be off.
    drv->set_vb(nullptr);
    g_binds = 0;

    EXPECT_EQ(drv->set_vb(plain), 1);
    EXPECT_EQ(g_binds, 1);
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_EQ(Pointer(GL_VERTEX_ARRAY_POINTER), plain->data);

    EXPECT_EQ(drv->set_vb(coloured), 0);  // same pool: only the pointers move
    EXPECT_EQ(g_binds, 1);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    // The colour follows the 12 bytes of position. In the 28-byte layout below, the normal takes
    // offset 12 and the colour moves to 24.
    EXPECT_EQ(Pointer(GL_COLOR_ARRAY_POINTER), VBAt(coloured, 12));
    GLint stride = 0;
    glGetIntegerv(GL_COLOR_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 16);

    EXPECT_EQ(drv->set_vb(lit), 0);
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_EQ(Pointer(GL_NORMAL_ARRAY_POINTER), VBAt(lit, 12));
    EXPECT_EQ(Pointer(GL_COLOR_ARRAY_POINTER), VBAt(lit, 24));
    // lastBindChanged repeats the result of set_vb: 0 when the pool was already bound, 1 when it
    // had to be bound.
    EXPECT_EQ(lit->lastBindChanged, 0u);

    EXPECT_EQ(drv->set_vb(other), 1);
    EXPECT_EQ(g_binds, 2);
    EXPECT_EQ(other->lastBindChanged, 1u);
    EXPECT_EQ(drv->set_vb(other), 0);
    EXPECT_EQ(g_binds, 2);

    // Going back to a position-only layout must switch off the colour array left on by the
    // previous buffer, or GL would go on reading colours from it.
    EXPECT_EQ(drv->set_vb(plain), 1);
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    for (OGLVB* vb : {plain, coloured, lit, other})
        drv->DestroyVertexBuffer(vb);
    // Destroying unbinds the array buffer.
    GLint bound = -1;
    // Starting from -1 shows that the 0 came from the query. The driver's cached name must drop to
    // 0 as well, or a later bind could be skipped wrongly.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(drv->state->arrayBuffer, 0u);
}

TEST_F(BufferTest, ATriangleDrawnFromThePoolShowsItsVertexColour)
{
    OGLVB* vb = Make(3, 16, 0x42);
    ASSERT_NE(vb, nullptr);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 48, &p, 0), 1);
    // With identity matrices these are clip coordinates, and the oversized triangle covers the
    // whole -1 to 1 square. Equal colours at the three corners make the result independent of
    // interpolation.
    const ColouredVertex tri[3] = {{-1, -1, 0, {0, 200, 40, 255}}, {3, -1, 0, {0, 200, 40, 255}},
                                   {-1, 3, 0, {0, 200, 40, 255}}};
    std::memcpy(p, tri, sizeof tri);
    ASSERT_EQ(vb->Unlock(), 1);
    drv->set_vb(vb);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Culling, depth test and texturing could hide or tint the triangle, so they are turned off
    // directly in GL.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    uint8_t px[4] = {};
    // (400, 300) is the middle of the 800 by 600 display. The clear was black, so a green of 200
    // can come just from the vertex colour.
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 40);
    drv->DestroyVertexBuffer(vb);
}

// The pointers cached for one buffer object are not those of another: a buffer at the same
// offset of a new pool (whose creation bound it) still gets its own arrays.
TEST_F(BufferTest, SameOffsetInANewPoolIsPointedAtAgain)
{
    // 0x300000 / 16 vertices of 16 bytes take 3 MiB, enough that the next 48 bytes land in another
    // pool, as asserted below.
    OGLVB* first = Make(0x300000 / 16, 16, 0x42);
    ASSERT_NE(first, nullptr);
    drv->set_vb(first);
    OGLVB* second = Make(3, 16, 0x42);  // a second pool, bound by its creation
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->pool, first->pool);
    // Equal offsets are the point of the test: a cache comparing offsets alone would leave the
    // arrays on the first pool.
    ASSERT_EQ(second->data, first->data);
    drv->set_vb(second);
    GLint vertexBuffer = 0, colourBuffer = 0;
    // These queries give the buffer captured when each array pointer was set, not the one bound
    // now, so they expose a skipped pointer call.
    glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &vertexBuffer);
    glGetIntegerv(GL_COLOR_ARRAY_BUFFER_BINDING, &colourBuffer);
    EXPECT_EQ(unsigned(vertexBuffer), second->pool->name);
    EXPECT_EQ(unsigned(colourBuffer), second->pool->name);
    drv->DestroyVertexBuffer(first);
    drv->DestroyVertexBuffer(second);
}

TEST_F(BufferTest, ResetReleasesThePoolsAndOldBuffersFailToLock)
{
    OGLVB* vb = Make(100, 16, 0x42);
    ASSERT_NE(vb, nullptr);
    // Saved now because the pool is gone after UnloadTextures, and the name is still needed to ask
    // GL about it.
    const GLuint name = vb->pool->name;
    EXPECT_TRUE(g_realBind && glIsBuffer(name));
    drv->UnloadTextures();
    EXPECT_FALSE(glIsBuffer(name));
    EXPECT_TRUE(drv->vertexPools.empty());
    EXPECT_EQ(drv->state->arrayBuffer, 0u);
    void* p = nullptr;
    // The vertex buffer object outlives its pool, so Lock has to notice the loss and return 0
    // instead of mapping a deleted buffer.
    EXPECT_EQ(vb->Lock(0, 16, &p, 0), 0);
    EXPECT_EQ(drv->set_vb(vb), 0);  // a stale buffer binds nothing
    // Destroying a stale buffer must still work, and must not bring a pool back.
    drv->DestroyVertexBuffer(vb);
    EXPECT_TRUE(drv->vertexPools.empty());
}

TEST_F(BufferTest, TheTraceLogsEachArrayAndElementBinding)
{
    drv->optionFlags |= kOptTrace;
    OGLVB* vb = Make(3, 12, 0x2);
    ASSERT_NE(vb, nullptr);
    // Make left the pool bound; unbinding makes the next set_vb bind again and write its line.
    drv->set_vb(nullptr);
    drv->set_vb(vb);
    drv->set_ib(7);
    drv->set_ib(7);  // cached: no second line
    // Even with a null buffer this resets the element binding, giving the bind of 0 checked below.
    drv->DestroyIndexBuffer(nullptr);
    const std::string log = Log("openglerr.log");
    const std::string array = "glBindBufferARB(" + std::to_string(vb->pool->name) + "): GL_ARRAY_BUFFER_ARB\n";
    EXPECT_NE(log.find(array), std::string::npos) << log;
    EXPECT_NE(log.find("glBindBufferARB(7): GL_ELEMENT_ARRAY_BUFFER_ARB\n"), std::string::npos) << log;
    // First and last match at the same position mean that the line occurs once, so the repeated
    // set_ib(7) logged nothing.
    EXPECT_EQ(log.find("glBindBufferARB(7)"), log.rfind("glBindBufferARB(7)"));
    EXPECT_NE(log.find("glBindBufferARB(0): GL_ELEMENT_ARRAY_BUFFER_ARB\n"), std::string::npos) << log;
    EXPECT_EQ(drv->state->elementBuffer, 0u);
    drv->optionFlags &= ~kOptTrace;
    drv->DestroyVertexBuffer(vb);
}

}  // namespace
