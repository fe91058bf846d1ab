// Vertex and index buffers: regions of a few large GL buffer objects ("stores"), their
// locks and uploads, the vertex-format attribute table and the driver's internal buffers.
#include <GL/glew.h>

#include <algorithm>
#include <type_traits>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/glcore4/glcore4.h"

static GLenum UsageGL(int usage)
{
    return usage == 0 ? GL_STATIC_DRAW : usage == 1 ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW;
}

// Folds every value above 1 into the stream usage. Place compares usages for equality, so without
// this a buffer asked for with usage 7 would never share a store with one asked for with 2.
static int NormalUsage(unsigned usage) { return usage <= 1 ? int(usage) : 2; }

// Only one region lives in the store: re-specifying the store's data loses nobody else's.
static bool SoleOccupant(const rawVBO* store) { return store->usedList().size() == 1; }

// ---- binding ----

void OpenGLES::bindArrayBuffer(unsigned name)
{
    // The remembered name saves a GL call when nothing changes. Code that calls glBindBuffer
    // directly must update m_boundarray too, or a later bind is skipped while another buffer is
    // bound.
    if (m_boundarray == name)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    m_boundarray = name;
    m_arraybinds++;
}

void OpenGLES::bindElementBuffer(unsigned name)
{
    // GL keeps the element binding inside the vertex-array object, so m_boundelement describes the
    // array object that is bound now; binding another one would make it stale.
    if (m_boundelement == name)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    m_boundelement = name;
    m_elementbinds++;
}

// Returns true when the GL binding had to change. A null buffer unbinds and leaves the wanted
// attributes as they were.
bool OpenGLES::set_vb(OGLVB* vb)
{
    const unsigned name = vb ? vb->m_name : 0;
    const bool bound = m_boundarray != name;
    bindArrayBuffer(name);
    if (vb) {
        // Done even when the name was already bound: two regions of one store share a name but
        // differ in offset, stride or format.
        FVFToAttribs(vb->m_fvf, vb->m_stride, uint64_t(vb->m_offset), m_desiredattribs);
        m_desiredfrom = vb;
    }
    return bound;
}

bool OpenGLES::set_ib(OGLIB* ib)
{
    const unsigned name = ib ? ib->m_name : 0;
    const bool bound = m_boundelement != name;
    bindElementBuffer(name);
    return bound;
}

// ---- stores ----

rawVBO* OpenGLES::openStore(std::vector<rawVBO*>& list, uint32_t size, unsigned target, int usage)
{
    // Leaves the new store bound to its target. The caller's list receives the rawVBO pointer and
    // with it the duty to delete it.
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (target == GL_ARRAY_BUFFER)
        bindArrayBuffer(name);
    else
        bindElementBuffer(name);
    glBufferData(target, size, nullptr, UsageGL(usage));
    m_vbmemused += size;
    rawVBO* store = new rawVBO(size, usage, target, name);
    list.push_back(store);
    return store;
}

// Finds room for bytes in the stores of a list with that usage, opening a store when none
// has it. Null when even a new store cannot take the request.
static rawVBO* Place(OpenGLES* d, std::vector<rawVBO*>& list, uint32_t bytes, uint32_t storeBytes,
                     unsigned target, int usage, int32_t* offset)
{
    // First fit among the stores of the same usage; allocate answers with a negative offset when a
    // store has no room for the request.
    for (rawVBO* s : list) {
        if (s->usage() != usage)
            continue;
        const int32_t off = s->allocate(bytes);
        if (off >= 0) {
            *offset = off;
            return s;
        }
    }
    rawVBO* s = d->openStore(list, storeBytes, target, usage);
    const int32_t off = s->allocate(bytes);
    if (off < 0)
        return nullptr;
    *offset = off;
    return s;
}

ZRGLVB* OpenGLES::CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned usage)
{
    if (!m_set.usevertexbuffers || count == 0 || stride == 0)
        return nullptr;
    uint32_t bytes = 0;
    // A product that wraps 32 bits would give a region far smaller than the caller's buffer.
    if (!RegionBytes(count, stride, &bytes) || bytes > kVertexStoreBytes)
        return nullptr;
    int32_t off = 0;
    rawVBO* s = Place(this, m_vertexstores, bytes, kVertexStoreBytes, GL_ARRAY_BUFFER, NormalUsage(usage), &off);
    if (!s)
        return nullptr;
    return new OGLVB(this, s, off, count, stride, fvf);
}

ZRGLIB* OpenGLES::CreateIndexBuffer(unsigned bytes, unsigned indexBytes, unsigned usage)
{
    // The length here is in bytes, not indices. An indexBytes of 2 selects 16-bit indices and any
    // other value 32-bit ones.
    if (bytes == 0 || !m_set.useindexbuffers || bytes > kIndexStoreBytes)
        return nullptr;
    int32_t off = 0;
    rawVBO* s = Place(this, m_indexstores, bytes, kIndexStoreBytes, GL_ELEMENT_ARRAY_BUFFER, NormalUsage(usage), &off);
    if (!s)
        return nullptr;
    return new OGLIB(this, s, off, bytes, indexBytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT);
}

void OpenGLES::DestroyVertexBuffer(ZRGLVB* vb)
{
    if (!vb)
        return;
    // Whatever array buffer is bound gets unbound, not just this one, and the cache follows. The
    // GL object itself lives on with its store; deleting vb gives back its region.
    if (m_boundarray) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_boundarray = 0;
        m_arraybinds++;
    }
    delete vb;
}

void OpenGLES::DestroyIndexBuffer(ZRGLIB* ib)
{
    if (!ib)
        return;
    if (m_boundelement) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        m_boundelement = 0;
        m_elementbinds++;
    }
    delete ib;
}

// ---- buffer objects ----

OGLVB::OGLVB(OpenGLES* owner, rawVBO* store, int64_t offset, uint32_t count, uint32_t stride, uint32_t fvf)
    : m_owner(owner), m_name(store ? store->name() : 0), m_offset(offset), m_store(store), m_count(count),
      m_size(count * stride), m_fvf(fvf), m_stride(stride)
{
    // The live list is how ClearVBO finds buffers the host still holds, so that it can detach them
    // before their stores are deleted.
    m_owner->m_livevbs.push_back(this);
}

OGLVB::~OGLVB()
{
    // A block from an open lock is dropped here without being uploaded.
    ZRfree(m_lockblock);
    // m_store is null once ClearVBO has run; the region then went away together with its store.
    if (m_store)
        m_store->unallocate(int32_t(m_offset));
    auto& live = m_owner->m_livevbs;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A buffer made later at this address is another buffer.
    if (m_owner->m_desiredfrom == this)
        m_owner->m_desiredfrom = nullptr;
    if (m_owner->m_boundfrom == this)
        m_owner->m_boundfrom = nullptr;
}

// Shared bodies of the two buffer classes.
template <typename B>
static void Bind(B* b)
{
    // For a vertex buffer this goes through set_vb, so an upload or a lock also makes that buffer
    // the source of the wanted attributes.
    if constexpr (std::is_same_v<B, OGLVB>)
        b->m_owner->set_vb(b);
    else
        b->m_owner->set_ib(b);
}

template <typename B>
static int SubData(B* b, uint32_t region, unsigned offset, unsigned bytes, const void* data)
{
    // The sum is taken in 64 bits so that it cannot wrap. For a region of 96 bytes, offset 90 with
    // 10 bytes reaches 100 and fails; an offset equal to the region's size fails even for zero
    // bytes.
    if (!(offset < region && bytes <= region && uint64_t(offset) + bytes <= region))
        return 0;
    // A buffer detached by ClearVBO reports success and uploads nothing, but a range outside the
    // region has already failed above.
    if (!b->m_name || !b->m_store)
        return 1;
    Bind(b);
    if (data && bytes)
        glBufferSubData(b->m_store->target(), GLintptr(b->m_offset + offset), bytes, data);
    return 1;
}

template <typename B>
static int Data(B* b, uint32_t region, unsigned bytes, const void* data, unsigned usage)
{
    // Uploads from the start of the region. When the store is re-specified first, bytes of the
    // region past the given length become undefined. The usage argument reaches GL just in that
    // case; otherwise the store keeps the usage it has.
    if (bytes > region)
        return 0;
    if (!b->m_name || !b->m_store)
        return 1;
    Bind(b);
    const GLenum target = b->m_store->target();
    // Orphaning the whole store would drop the other regions' contents; it is done only
    // while this region is the store's one occupant.
    if (SoleOccupant(b->m_store))
        glBufferData(target, b->m_store->size(), nullptr, UsageGL(NormalUsage(usage)));
    if (data && bytes)
        glBufferSubData(target, GLintptr(b->m_offset), bytes, data);
    return 1;
}

// Gives the caller a pointer to write through, either mapped GL memory or a client block that
// UnlockRange uploads. The mapping asks for write access alone, so the old contents must not be
// read through it.
template <typename B>
static int LockRange(B* b, uint32_t region, unsigned offset, unsigned bytes, void** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!b->m_name || !b->m_store)
        return 0;
    if (!RegionRangeValid(offset, bytes, region))
        return 0;
    // Zero bytes is the request for the whole region. For a non-static store it also permits the
    // old contents to be thrown away, so the driver need not wait for draws that still read them.
    const bool whole = bytes == 0;
    const uint32_t len = whole ? region : bytes;
    Bind(b);
    const GLenum target = b->m_store->target();
    GLbitfield access = GL_MAP_WRITE_BIT;
    if (whole && b->m_store->usage() != 0) {
        // The whole region's old contents may go, but not those of the store's other regions.
        if (SoleOccupant(b->m_store))
            glBufferData(target, b->m_store->size(), nullptr, UsageGL(b->m_store->usage()));
        else
            access |= GL_MAP_INVALIDATE_RANGE_BIT;
    }
    void* p = len ? glMapBufferRange(target, GLintptr(b->m_offset + offset), len, access) : nullptr;
    // Mapping failed or was not tried. The block stands in for it, and m_lockoffset and m_locksize
    // record where its bytes belong in the region.
    if (!p) {
        b->m_lockblock = ZRmalloc(len ? len : 1);
        b->m_locksize = len;
        b->m_lockoffset = offset;
        p = b->m_lockblock;
    } else {
        b->m_mapped = true;
    }
    *out = p;
    return 1;
}

template <typename B>
static int UnlockRange(B* b)
{
    // The client block takes precedence over the mapped path. If the buffer was detached while
    // locked, the block is freed without an upload and the call still returns 1.
    if (b->m_lockblock) {
        if (b->m_name && b->m_store) {
            Bind(b);
            glBufferSubData(b->m_store->target(), GLintptr(b->m_offset + b->m_lockoffset), b->m_locksize,
                            b->m_lockblock);
        }
        ZRfree(b->m_lockblock);
        b->m_lockblock = nullptr;
        b->m_locksize = 0;
        return 1;
    }
    if (!b->m_name || !b->m_store)
        return 1;
    Bind(b);
    b->m_mapped = false;
    // GL answers false when the store's contents were lost while mapped; the 0 passed on tells the
    // caller to write the data again.
    return glUnmapBuffer(b->m_store->target()) == GL_TRUE ? 1 : 0;
}

int OGLVB::BufferSubData(unsigned offset, unsigned bytes, const void* data)
{
    return SubData(this, m_size, offset, bytes, data);
}
int OGLVB::BufferData(unsigned bytes, const void* data, unsigned usage) { return Data(this, m_size, bytes, data, usage); }
int OGLVB::Lock(unsigned offset, unsigned bytes, void** out, unsigned)
{
    return LockRange(this, m_size, offset, bytes, out);
}
int OGLVB::Unlock() { return UnlockRange(this); }

OGLIB::OGLIB(OpenGLES* owner, rawVBO* store, int64_t offset, uint32_t length, unsigned type)
    : m_owner(owner), m_name(store ? store->name() : 0), m_offset(offset), m_store(store), m_length(length),
      m_type(type)
{
    m_owner->m_liveibs.push_back(this);
}

OGLIB::~OGLIB()
{
    ZRfree(m_lockblock);
    if (m_store)
        m_store->unallocate(int32_t(m_offset));
    auto& live = m_owner->m_liveibs;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

int OGLIB::BufferSubData(unsigned offset, unsigned bytes, const void* data)
{
    return SubData(this, m_length, offset, bytes, data);
}
int OGLIB::BufferData(unsigned bytes, const void* data, unsigned usage) { return Data(this, m_length, bytes, data, usage); }
int OGLIB::Lock(unsigned offset, unsigned bytes, void** out, unsigned)
{
    return LockRange(this, m_length, offset, bytes, out);
}
int OGLIB::Unlock() { return UnlockRange(this); }

// ---- internal buffers ----

static const uint32_t kDynOffsets[4] = {0, 0x180000, 0x380000, 0x580000};
// 65536 vertices at these strides take 0x180000, 0x200000, 0x200000 and 0x280000 bytes. Added up
// they give the offsets above and end exactly at 0x800000, so a change to one stride moves every
// later offset and the store's size.
static const uint32_t kDynStrides[4] = {24, 32, 32, 40};
static const uint32_t kDynFVF[4] = {0x142, 0x112, 0x112, 0x112};

// Builds the driver's own buffers on a current context, after the vertex-array object is bound.
// InitializeContext calls it, and UnloadResources with ClearVBO undoes it.
void OpenGLES::createinternalbuffers()
{
    // Sprite store: private, stream.
    {
        // The throwaway list keeps this store out of m_vertexstores, so Place cannot hand parts of
        // it to the host. From here m_spritestore is what ClearVBO frees it by.
        std::vector<rawVBO*> tmp;
        m_spritestore = openStore(tmp, 0x60000, GL_ARRAY_BUFFER, 2);
        // Claims the whole store: 16384 vertices of 24 bytes are 0x60000 bytes, which is why the
        // region below starts at offset 0.
        m_spritestore->allocate(0x60000);
        m_spritebuffer = new OGLVB(this, m_spritestore, 0, 16384, 24, 0x142);
        m_staging[0] = ZRmalloc(0x60000);
    }
    if (!m_quadindexbuffer && !m_quadindexclient) {
        m_quadindexbuffer = CreateIndexBuffer(0xc000, 2, 0);
        uint16_t* idx = nullptr;
        void* p = nullptr;
        // Without index buffers the same indices live in client memory, and exactly one of the two
        // pointers is set.
        if (!m_quadindexbuffer) {
            m_quadindexclient = static_cast<uint16_t*>(ZRmalloc(0xc000));
            idx = m_quadindexclient;
        } else if (m_quadindexbuffer->Lock(0, 0, &p, 0)) {
            idx = static_cast<uint16_t*>(p);
        }
        if (idx) {
            // 4096 quads of six 16-bit indices fill the 0xc000 bytes. Quad 1 becomes 4, 5, 6, 4,
            // 6, 7; the highest index is 4 * 4095 + 3 = 16383, the last vertex of the sprite
            // buffer.
            for (uint32_t k = 0; k < 4096; k++) {
                const uint16_t b = uint16_t(4 * k);
                uint16_t* q = idx + 6 * k;
                q[0] = b; q[1] = uint16_t(b + 1); q[2] = uint16_t(b + 2);
                q[3] = b; q[4] = uint16_t(b + 2); q[5] = uint16_t(b + 3);
            }
            if (m_quadindexbuffer)
                m_quadindexbuffer->Unlock();
        }
    }
    // The 8 MiB dynamic store and its four regions.
    {
        std::vector<rawVBO*> tmp;
        // openStore adds the full 8 MiB to the total. That is taken back here and added again
        // region by region, so the memory counts once.
        const uint32_t before = m_vbmemused;
        m_dynamicstore = openStore(tmp, 0x800000, GL_ARRAY_BUFFER, 1);
        m_vbmemused = before;
        for (int i = 0; i < 4; i++) {
            const uint32_t bytes = 65536 * kDynStrides[i];
            // The returned offset is not read: the region uses kDynOffsets, so the table must
            // agree with the order in which allocate hands out space.
            m_dynamicstore->allocate(bytes);
            m_dynregions[i] = new OGLVB(this, m_dynamicstore, kDynOffsets[i], 65536, kDynStrides[i], kDynFVF[i]);
            m_vbmemused += bytes;
            m_staging[1 + i] = ZRmalloc(bytes);
        }
    }
    m_dynamiceIndexBuffer = CreateIndexBuffer(0x80000, 2, 1);
    m_unitquad = CreateVertexBuffer(4, 24, 0x142, 0);
    if (m_unitquad) {
        struct V {
            float x, y, z;
            uint32_t c;
            float u, v;
        };
        // Four vertices of 24 bytes in triangle-strip order. The v coordinate runs against y,
        // being 1 at y = 0 and 0 at y = 1.
        static const V quad[4] = {{0, 0, 0, 0xffffffffu, 0, 1},
                                  {1, 0, 0, 0xffffffffu, 1, 1},
                                  {0, 1, 0, 0xffffffffu, 0, 0},
                                  {1, 1, 0, 0xffffffffu, 1, 0}};
        static_assert(sizeof quad == 96);
        m_unitquad->BufferSubData(0, sizeof quad, quad);
    }
    for (uint32_t& w : m_writepos)
        w = 0;
    m_spriteindexoffset = 0;
}

// Order matters: the driver's own regions are deleted while their stores still exist, since the
// OGLVB destructor calls into the store. Then the remaining buffers are detached, and the stores
// go last.
void OpenGLES::ClearVBO()
{
    for (void*& s : m_staging) {
        ZRfree(s);
        s = nullptr;
    }
    delete m_spritebuffer;
    m_spritebuffer = nullptr;
    for (OGLVB*& r : m_dynregions) {
        delete r;
        r = nullptr;
    }
    std::vector<rawVBO*> all(m_vertexstores);
    all.insert(all.end(), m_indexstores.begin(), m_indexstores.end());
    if (m_spritestore) all.push_back(m_spritestore);
    if (m_dynamicstore) all.push_back(m_dynamicstore);
    // Buffers the host still holds lose their store: their operations then fail or do
    // nothing instead of reaching a deleted store.
    for (OGLVB* vb : m_livevbs) {
        vb->m_store = nullptr;
        vb->m_name = 0;
    }
    for (OGLIB* ib : m_liveibs) {
        ib->m_store = nullptr;
        ib->m_name = 0;
    }
    for (rawVBO* s : all) {
        GLuint name = s->name();
        if (name)
            glDeleteBuffers(1, &name);
        delete s;
    }
    m_vertexstores.clear();
    m_indexstores.clear();
    m_spritestore = m_dynamicstore = nullptr;
    for (uint32_t& w : m_writepos)
        w = 0;
    // Deleting a bound buffer resets GL's binding to 0, and the cache has to say the same.
    m_boundarray = m_boundelement = 0;
}
