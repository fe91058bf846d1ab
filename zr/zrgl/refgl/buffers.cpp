// Vertex buffers carved out of 3 MiB storage pools, and the cached binding of their arrays to
// the fixed-function vertex, normal and colour arrays.
#include <cstdlib>
#include <cstring>

#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

// ---- pool ranges ----

bool VBPool::TakeRange(uint64_t size, uint32_t& offset)
{
    // First fit: the earliest free range that is large enough is cut from its front, so the
    // remainder stays one range. Taking 1200 bytes from {0, 3145728} answers offset 0 and leaves
    // {1200, 3144528}.
    for (auto it = freeList.begin(); it != freeList.end(); ++it) {
        // size has 64 bits and the ranges 32. Past this test it is at most it->size, so the casts
        // below lose nothing.
        if (it->size < size)
            continue;
        offset = it->offset;
        if (it->size == size) {
            freeList.erase(it);
        } else {
            it->offset += uint32_t(size);
            it->size -= uint32_t(size);
        }
        usedList.push_back({offset, uint32_t(size)});
        return true;
    }
    return false;
}

// Puts a used range back and joins it with the free ranges that touch it. No two free ranges touch
// between calls, so at most one lies before the released range and one behind it. With {0, 100}
// and {150, 200} free, releasing {100, 50} first makes {0, 150}, then {0, 350}, and the entry
// joined first is erased.
void free_vb_range(VBPool* pool, uint32_t offset)
{
    auto used = pool->usedList.begin();
    while (used != pool->usedList.end() && used->offset != offset)
        ++used;
    if (used == pool->usedList.end())
        return;
    // The released range grows with each join, so a range between two free ones ends as one.
    VBRange released = *used;
    // Kept apart from joined, which goes back to the end after a second join and would then look
    // like no join at all.
    bool anyJoin = false;
    auto joined = pool->freeList.end();
    for (auto it = pool->freeList.begin(); it != pool->freeList.end(); ++it) {
        if (uint64_t(it->offset) + it->size == released.offset) {
            it->size += released.size;
        } else if (uint64_t(released.offset) + released.size == it->offset) {
            it->offset = released.offset;
            it->size += released.size;
        } else {
            continue;
        }
        released = *it;
        anyJoin = true;
        if (joined != pool->freeList.end()) {
            pool->freeList.erase(joined);
            joined = pool->freeList.end();
            break;
        }
        joined = it;
    }
    if (!anyJoin)
        pool->freeList.push_front(released);
    pool->usedList.erase(used);
}

// ---- the buffer ----

bool OGLVB::Stale() const { return !owner || owner->vbGeneration != generation; }

// A stale buffer's pool has been deleted, so its range must not be handed back. Subtracting
// poolMemory gives the offset for both kinds of pool: with a buffer object poolMemory is null and
// data is the offset itself.
OGLVB::~OGLVB()
{
    if (!Stale() && pool)
        free_vb_range(pool, uint32_t(uintptr_t(data) - uintptr_t(poolMemory)));
}

// Gives the caller a pointer to write through and needs a matching Unlock. A buffer object is
// mapped whole, so a second buffer of the same pool can't be locked until the first is unlocked.
int OGLVB::Lock(unsigned offset, unsigned bytes, void** out, unsigned)
{
    if (!out || Stale())
        return 0;
    if (bytes > size || offset >= size || uint64_t(offset) + bytes > size)
        return 0;
    if (pool->target == GL_ARRAY_BUFFER_ARB) {
        // set_vb answers 0 both when nothing had to change and when there is no state. Only the
        // second case needs the direct bind.
        if (!owner->set_vb(this) && !owner->state)
            _glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        // The mapping starts at the pool's first byte, so the buffer's own offset is added: data
        // 1200 and offset 36 give mapped + 1236.
        auto* mapped = static_cast<uint8_t*>(_glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
        if (!mapped)
            return 0;
        *out = mapped + uintptr_t(data) + offset;
        return 1;
    }
    *out = data + offset;
    return 1;
}

int OGLVB::Unlock()
{
    if (Stale())
        return 0;
    // Unmapping acts on whatever is bound, and another buffer may have been bound since Lock. A 0
    // from GL means the contents were lost and have to be written again.
    if (pool->target == GL_ARRAY_BUFFER_ARB) {
        if (!owner->set_vb(this) && !owner->state)
            _glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        return _glUnmapBufferARB(GL_ARRAY_BUFFER_ARB) ? 1 : 0;
    }
    // After the flush the range is dropped in GL and in the cache, so the next set_vb with such a
    // buffer finds a difference and declares the pool again.
    if (name == 1 && SUPPORTS_GL_APPLE_vertex_array_range) {
        _glFlushVertexArrayRangeAPPLE(GLsizei(size), data);
        _glVertexArrayRangeAPPLE(0, nullptr);
        if (owner->state)
            owner->state->vertexArrayRange = nullptr;
    }
    return 1;
}

unsigned OGLVB::GetID() const { return poolMemory ? unsigned(uintptr_t(poolMemory)) : name; }

// ---- the driver's buffer operations ----

bool OpenGLRef::create_vb_pool(VBPool* pool, uint32_t bytes, unsigned dynamic, unsigned target)
{
    pool->name = 0;
    pool->dynamic = dynamic;
    pool->target = target;
    if (SUPPORTS_GL_ARB_vertex_buffer_object) {
        GLuint buffer = 0;
        _glGenBuffersARB(1, &buffer);
        _glBindBufferARB(target, buffer);
        _glBufferDataARB(target, bytes, nullptr, dynamic ? GL_DYNAMIC_DRAW_ARB : GL_STATIC_DRAW_ARB);
        if (glGetError() == GL_OUT_OF_MEMORY) {
            _glDeleteBuffersARB(1, &buffer);
            pool->name = 0;
            return false;
        }
        pool->name = buffer;
    } else {
        // Here 1 is no generated buffer name but the mark by which Unlock and set_vb recognise
        // vertex array range memory.
        if (SUPPORTS_GL_APPLE_vertex_array_range)
            pool->name = 1;
        // The extra 4096 bytes leave room for rounding up to a multiple of 4096: raw 0x1010
        // becomes 0x2000. rawMemory is kept because free needs the original address.
        pool->rawMemory = static_cast<uint8_t*>(std::malloc(size_t(bytes) + 4096));
        if (!pool->rawMemory)
            return false;
        std::memset(pool->rawMemory, 0, size_t(bytes) + 4096);
        pool->memory = reinterpret_cast<uint8_t*>((uintptr_t(pool->rawMemory) + 4095) & ~uintptr_t(4095));
    }
    pool->freeList.push_back({0, bytes});
    return true;
}

ZRGLVB* OpenGLRef::CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned dynamic)
{
    if (!SUPPORTS_GL_ARB_vertex_program && !SUPPORTS_GL_APPLE_vertex_array_range)
        return nullptr;
    if (!(optionFlags & kOptVertexBuffers)) {
        SUPPORTS_GL_ARB_vertex_buffer_object = 0;
        SUPPORTS_GL_APPLE_vertex_array_range = 0;
    }
    if (count == 0 || stride == 0)
        return nullptr;
    // Multiplied in 64 bits, so a huge count times stride fits no range instead of wrapping to a
    // small size.
    const uint64_t size = uint64_t(count) * stride;
    VBPool* pool = nullptr;
    uint32_t offset = 0;
    for (VBPool* p : vertexPools)
        if (p->dynamic == dynamic && p->TakeRange(size, offset)) {
            pool = p;
            break;
        }
    if (!pool) {
        auto* fresh = new VBPool;
        const unsigned target = SUPPORTS_GL_ARB_vertex_buffer_object ? GL_ARRAY_BUFFER_ARB : 0;
        if (!create_vb_pool(fresh, kVBPoolBytes, dynamic, target)) {
            std::free(fresh->rawMemory);
            delete fresh;
            return nullptr;
        }
        // create_vb_pool bound the new object without telling the cache. Left alone, set_vb would
        // compare against the old name and could skip a bind it needs.
        if (target && state)
            state->arrayBuffer = fresh->name;
        vertexPools.push_back(fresh);
        if (!fresh->TakeRange(size, offset))
            return nullptr;
        pool = fresh;
    }
    auto* vb = new OGLVB;
    vb->owner = this;
    vb->name = pool->name;
    // With a buffer object there is no memory address. The offset travels as a pointer, the form
    // the gl*Pointer calls expect while a buffer is bound.
    vb->data = pool->memory ? pool->memory + offset : reinterpret_cast<uint8_t*>(uintptr_t(offset));
    vb->poolMemory = pool->memory;
    vb->pool = pool;
    vb->count = count;
    vb->size = uint32_t(size);
    vb->fvf = fvf;
    vb->stride = stride;
    vb->generation = vbGeneration;
    return vb;
}

void OpenGLRef::DestroyVertexBuffer(ZRGLVB* buffer)
{
    if (!buffer)
        return;
    if (SUPPORTS_GL_APPLE_vertex_array_range) {
        glDisableClientState(GL_VERTEX_ARRAY_RANGE_APPLE);
        if (state) {
            state->clientBits &= ~4u;
            state->vertexArrayRange = nullptr;
        }
    }
    // With buffer objects, unbinding makes the next bind count as a change. A new buffer may get
    // the same offset with another stride, and comparing pointers alone would not notice.
    set_vb(nullptr);
    delete buffer;
}

void OpenGLRef::DestroyIndexBuffer(ZRGLIB* buffer)
{
    if (state && state->elementBuffer != 0 && SUPPORTS_GL_ARB_vertex_buffer_object) {
        _glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        if (optionFlags & kOptTrace)
            errorprintf("glBindBufferARB", 0, "GL_ELEMENT_ARRAY_BUFFER_ARB");
        state->elementBuffer = 0;
    }
    delete buffer;
}

// Makes a buffer current, skipping GL calls that the cached state shows as done. Answers 1 when
// the array buffer or the vertex array range changed, not when only the pointers were set.
int OpenGLRef::set_vb(OGLVB* vb)
{
    if (!state)
        return 0;
    // A stale buffer's pool pointer dangles and is read just below, so the buffer is treated as
    // none.
    if (vb && vb->Stale())
        vb = nullptr;
    int changed = 0;
    if (SUPPORTS_GL_ARB_vertex_buffer_object) {
        const unsigned wanted = (vb && vb->pool->target == GL_ARRAY_BUFFER_ARB) ? vb->name : 0;
        if (wanted != state->arrayBuffer) {
            _glBindBufferARB(GL_ARRAY_BUFFER_ARB, wanted);
            state->arrayBuffer = wanted;
            changed = 1;
            if (optionFlags & kOptTrace)
                errorprintf("glBindBufferARB", int(wanted), "GL_ARRAY_BUFFER_ARB");
        }
    }
    if (SUPPORTS_GL_APPLE_vertex_array_range) {
        const void* wanted = nullptr;
        if (vb && vb->name == 1 && vb->poolMemory) {
            if (!(state->clientBits & 4u)) {
                glEnableClientState(GL_VERTEX_ARRAY_RANGE_APPLE);
                state->clientBits |= 4u;
            }
            wanted = vb->poolMemory;
        }
        if (wanted != state->vertexArrayRange) {
            if (wanted) {
                // The range spans the entire pool, so moving between two buffers of one pool needs
                // no new declaration.
                _glVertexArrayRangeAPPLE(GLsizei(kVBPoolBytes), const_cast<void*>(wanted));
                _glVertexArrayParameteriAPPLE(GL_VERTEX_ARRAY_STORAGE_HINT_APPLE,
                                              vb->pool->dynamic ? GL_STORAGE_CACHED_APPLE : GL_STORAGE_SHARED_APPLE);
                state->vertexArrayRange = wanted;
                changed = 1;
            } else if (state->clientBits & 4u) {
                glDisableClientState(GL_VERTEX_ARRAY_RANGE_APPLE);
                state->clientBits &= ~4u;
            }
        }
    }
    if (!vb)
        return changed;
    // An offset inside a buffer object means nothing for another buffer: the cached pointers
    // count only for the array buffer they were set with (a new pool's creation binds it).
    const int reset = changed || state->pointerBuffer != state->arrayBuffer;
    state->pointerBuffer = state->arrayBuffer;
    const GLsizei stride = GLsizei(vb->stride);
    if (reset || state->vertexPointer != vb->data) {
        glVertexPointer(3, GL_FLOAT, stride, vb->data);
        state->vertexPointer = vb->data;
    }
    // Positions take bytes 0 to 11 of a vertex. Bit 0x10 puts normals at 12 and moves colours from
    // 12 to 24, so with fvf 0x50 the three start at 0, 12 and 24.
    uint32_t colourAt = 12;
    if (vb->fvf & 0x10) {
        if (!(state->clientBits & 2u)) {
            glEnableClientState(GL_NORMAL_ARRAY);
            state->clientBits |= 2u;
        }
        const void* normals = VBAt(vb, 12);
        if (reset || state->normalPointer != normals) {
            glNormalPointer(GL_FLOAT, stride, normals);
            state->normalPointer = normals;
        }
        colourAt = 24;
    } else if (state->clientBits & 2u) {
        glDisableClientState(GL_NORMAL_ARRAY);
        state->clientBits &= ~2u;
    }
    if (vb->fvf & 0x40) {
        if (!(state->clientBits & 1u)) {
            glEnableClientState(GL_COLOR_ARRAY);
            state->clientBits |= 1u;
        }
        const void* colours = VBAt(vb, colourAt);
        if (reset || state->colorPointer != colours) {
            glColorPointer(4, GL_UNSIGNED_BYTE, stride, colours);
            state->colorPointer = colours;
        }
    } else if (state->clientBits & 1u) {
        glDisableClientState(GL_COLOR_ARRAY);
        state->clientBits &= ~1u;
    }
    vb->lastBindChanged = uint32_t(changed);
    return changed;
}

void OpenGLRef::set_ib(unsigned name)
{
    if (!SUPPORTS_GL_ARB_vertex_buffer_object || !state || state->elementBuffer == name)
        return;
    _glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, name);
    state->elementBuffer = name;
    if (optionFlags & kOptTrace)
        errorprintf("glBindBufferARB", int(name), "GL_ELEMENT_ARRAY_BUFFER_ARB");
}

void OpenGLRef::clear_vb_pool(VBPool* pool)
{
    if (pool->rawMemory) {
        // GL has to let go of the range before the memory behind it is freed. The free takes
        // rawMemory, since memory is the rounded-up address.
        if (SUPPORTS_GL_APPLE_vertex_array_range && _glVertexArrayRangeAPPLE) {
            _glVertexArrayRangeAPPLE(0, nullptr);
            glDisableClientState(GL_VERTEX_ARRAY_RANGE_APPLE);
        }
        std::free(pool->rawMemory);
    } else if (pool->target) {
        GLuint buffer = pool->name;
        _glBindBufferARB(pool->target, 0);
        _glDeleteBuffersARB(1, &buffer);
    }
    pool->freeList.clear();
    pool->usedList.clear();
    pool->name = 0;
    pool->memory = pool->rawMemory = nullptr;
}

// Needs a current context, because clear_vb_pool makes GL calls.
void OpenGLRef::ClearVBO()
{
    for (auto* list : {&vertexPools, &indexPools}) {
        for (VBPool* pool : *list) {
            clear_vb_pool(pool);
            delete pool;
        }
        list->clear();
    }
    if (state) {
        state->arrayBuffer = state->elementBuffer = 0;
        state->vertexArrayRange = nullptr;
        state->clientBits &= ~4u;
        state->vertexPointer = state->normalPointer = state->colorPointer = nullptr;
        // No buffer in use has the name ~0u, and 0 would match the unbound state, so this makes
        // the next set_vb with a buffer set its pointers again.
        state->pointerBuffer = ~0u;
    }
    // Surviving buffers still point at the deleted pools. The new generation keeps their Lock,
    // Unlock and destructor away from them.
    vbGeneration++;
}

void OpenGLRef::FreePoolMemory()
{
    // Without a context: the buffer objects went with it, only system memory is left to free.
    for (auto* list : {&vertexPools, &indexPools}) {
        for (VBPool* pool : *list) {
            std::free(pool->rawMemory);
            delete pool;
        }
        list->clear();
    }
    vbGeneration++;
}
