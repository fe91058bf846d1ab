// The render proxy's resources: texture handles, vertex, index and constant buffer proxies
// with their staging memory, the texture and program bindings, and the effect proxies.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

namespace {

// The handle receives the driver's texture at replay; image is the proxy's own GImage, not the
// caller's.
struct ArgNewTexture {
    ZRGLTexture_Proxy* handle;
    GImage* image;
    int32_t flags;
};

// The meaning of value depends on the record: the extra argument for a render target, the unit for
// a texture binding, and unused for a deletion.
struct ArgHandle {
    ZRGLTexture_Proxy* handle;
    int32_t value;
};

struct ArgTextureState {
    ZRGLTexture_Proxy* handle;
    int32_t state;
    uint32_t value;
};

// The creation arguments in the order in which the driver takes them. A vertex buffer uses all
// four, an index buffer the first three.
struct ArgCreateBuffer {
    void* object;
    unsigned a, b, c, d;
};

struct ArgUnlock {
    void* object;
    void* staging;
    unsigned offset, bytes, flags;
};

struct ArgObject {
    void* object;
};

struct ArgEffectPtr {
    const ZRGLEffect* program;
};

// Head of a record whose data, bytes long, follows directly behind it.
struct ArgEffectData {
    ZRGLEffect* program;
    uint32_t bind[2];
    uint32_t bytes;
    int32_t element;
};
static_assert(sizeof(ArgEffectData) == 24);

template <int N>
struct ArgEffectFloats {
    ZRGLEffect* program;
    uint32_t bind[2];
    int32_t element;
    float v[N];
};

struct ArgEffectTexture {
    ZRGLEffect* program;
    ZRGLTexture_Proxy* handle;
    // Texture bindings keep four words of the bind, where the other effect records keep two.
    uint32_t bind[4];
    int32_t unit;
};

struct ArgEffectCB {
    ZRGLEffect* program;
    ZRGLCB_Proxy* buffer;
    uint32_t bind[2];
};

// Call this only while replaying: h->texture is set by the replay of NewTexture, so during
// recording it may still be null.
ZRGLTexture* DriverTexture(const ZRGLTexture_Proxy* h) { return h ? h->texture : nullptr; }

// Rebuilds a bind from its recorded words, since the caller's object may be gone by the time of
// the replay. Words beyond n are 0.
ZRGLBindIter BindOf(const uint32_t* words, int n)
{
    ZRGLBindIter b{};
    for (int i = 0; i < n; i++)
        b.data[i] = words[i];
    return b;
}

// Lock of a buffer proxy: the staging memory the caller fills.
template <class B>
int LockStaging(B* b, unsigned offset, unsigned bytes, void** out, unsigned flags)
{
    // Locking again without an unlock throws away the first staging block, and the pointer handed
    // out for it is dead.
    ZRfree(b->pending.staging);
    b->pending = {};
    b->pending.bytes = bytes ? bytes : b->total;
    // The block is not filled with the buffer's present contents. Unlock copies the full range, so
    // the caller has to write all of it. With bytes 0 on a buffer of 1200 bytes the range is all
    // 1200.
    b->pending.staging = ZRmalloc(b->pending.bytes);
    b->pending.offset = offset;
    b->pending.flags = flags;
    if (out)
        *out = b->pending.staging;
    return 1;
}

// Carries a filled staging block into the driver's buffer, or into a CPU copy if the driver made
// none. Runs during replay, after the buffer's creation record, so driverbuffer is settled by
// then.
template <class B>
void ReplayUnlock(void* a)
{
    auto* r = static_cast<ArgUnlock*>(a);
    B* b = static_cast<B*>(r->object);
    if (b->driverbuffer) {
        void* p = nullptr;
        // The data is written only if the driver's lock succeeds and yields memory; otherwise this
        // range is skipped.
        if (b->driverbuffer->Lock(r->offset, r->bytes, &p, r->flags) && p) {
            std::memcpy(p, r->staging, r->bytes);
            b->driverbuffer->Unlock();
        }
    } else {
        // The CPU copy holds the whole buffer; each unlock writes its range in place.
        if (!b->cpucopy)
            b->cpucopy = std::calloc(b->total ? b->total : 1, 1);
        // The sum is taken in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10
        // and pass the test.
        if (b->cpucopy && uint64_t(r->offset) + r->bytes <= b->total)
            std::memcpy(static_cast<uint8_t*>(b->cpucopy) + r->offset, r->staging, r->bytes);
    }
}


template <class B>
int UnlockStaging(B* b)
{
    // An unlock without a pending lock counts as success and records nothing.
    if (!b->pending.staging)
        return 1;
    auto* r = b->owner->template Record<ArgUnlock>(+[](ZRGL*, void* a) { ReplayUnlock<B>(a); });
    r->object = b;
    r->staging = b->pending.staging;
    r->offset = b->pending.offset;
    r->bytes = b->pending.bytes;
    r->flags = b->pending.flags;
    // The record still points at the staging block, so the block goes to the release queue instead
    // of being freed here.
    b->owner->QueueRelease(ZRPROXY_RELEASE_STAGING, b->pending.staging);
    // The block now belongs to the release queue. Clearing pending keeps the next lock or the
    // destructor from freeing it a second time.
    b->pending = {};
    return 1;
}

}  // namespace

// A lock range within a buffer of total bytes; bytes 0 means the whole buffer.
bool ProxyLockRangeValid(unsigned offset, unsigned bytes, unsigned total)
{
    const uint64_t count = bytes ? bytes : total;
    // With a total of 100, offset 96 with 4 bytes is valid and with 8 is not. Because bytes 0
    // stands for 100 here, it passes only from offset 0. The last clause admits an empty range on
    // an empty buffer.
    return uint64_t(offset) + count <= total && (offset < total || (offset == 0 && count == 0));
}

// ---- Textures ----

namespace {
// Guards the handle map, which all proxies share.
std::mutex s_handleLock;
std::unordered_map<ZRGLTexture_Proxy*, const ZRGL_Proxy*>& LiveHandles()
{
    // Built on first use, so the map does not depend on the order in which static objects are set
    // up.
    static std::unordered_map<ZRGLTexture_Proxy*, const ZRGL_Proxy*> handles;
    return handles;
}
}  // namespace

// Notes which proxy a handle belongs to, so that FreeProxyTextures can find the ones left over.
// Registering a handle again replaces its owner.
void RegisterProxyTexture(const ZRGL_Proxy* owner, ZRGLTexture_Proxy* handle)
{
    std::lock_guard<std::mutex> hold(s_handleLock);
    LiveHandles()[handle] = owner;
}

// Takes the handle out of the map without deleting it; an unknown handle changes nothing.
void ForgetProxyTexture(ZRGLTexture_Proxy* handle)
{
    std::lock_guard<std::mutex> hold(s_handleLock);
    LiveHandles().erase(handle);
}

void FreeProxyTextures(const ZRGL_Proxy* owner)
{
    std::lock_guard<std::mutex> hold(s_handleLock);
    auto& handles = LiveHandles();
    for (auto it = handles.begin(); it != handles.end();) {
        if (it->second == owner) {
            delete it->first;
            // erase returns the next entry, so the walk goes on correctly after a removal.
            it = handles.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns a handle at once, while the driver's texture is created later, during replay. The caller
// gets the handle disguised as a ZRGLTexture, and the proxy's other texture methods cast it back,
// so a real driver texture must not be passed to them.
ZRGLTexture* ZRGL_Proxy::NewTexture(GImage* image, int flags)
{
    auto* handle = new ZRGLTexture_Proxy;
    RegisterProxyTexture(this, handle);
    handle->flags = uint32_t(flags);
    auto* copy = new GImage;
    if (image)
        copy->take(*image);
    // A screen target without pixels takes the size of the current render target, and that size is
    // written back to the caller's image too.
    if ((flags & ZRGL_TEX_SCREENTARGET) && !copy->ptr) {
        if (image) {
            image->width = int32_t(m_rtwidth);
            image->height = int32_t(m_rtheight);
        }
        handle->width = int32_t(m_rtwidth);
        handle->height = int32_t(m_rtheight);
    } else {
        handle->width = copy->width;
        handle->height = copy->height;
    }
    auto* rec = Record<ArgNewTexture>(+[](ZRGL* d, void* a) {
        auto* r = static_cast<ArgNewTexture*>(a);
        r->handle->texture = d->NewTexture(r->image, r->flags);
        // The sizes set while recording are provisional. Here they are replaced by those the image
        // has after the driver's NewTexture, and SetRenderTarget may load them from the other
        // thread.
        r->handle->width = r->image->width;
        r->handle->height = r->image->height;
    });
    rec->handle = handle;
    rec->image = copy;
    rec->flags = flags;
    // Handed over after recording, because the record goes on using the copy until it is replayed.
    QueueRelease(ZRPROXY_RELEASE_IMAGE, copy);
    return reinterpret_cast<ZRGLTexture*>(handle);
}

void ZRGL_Proxy::DeleteTexture(ZRGLTexture* texture)
{
    if (!texture)
        return;
    auto* handle = reinterpret_cast<ZRGLTexture_Proxy*>(texture);
    // The proxy must not keep a pointer to a handle that is about to be released.
    if (handle == m_rendertarget)
        m_rendertarget = nullptr;
    Record<ArgHandle>(+[](ZRGL* d, void* a) {
        ZRGLTexture_Proxy* h = static_cast<ArgHandle*>(a)->handle;
        d->DeleteTexture(h->texture);
        h->texture = nullptr;
    })->handle = handle;
    // Records made earlier still reach the driver texture through this handle, so it can't be
    // deleted on the spot.
    QueueRelease(ZRPROXY_RELEASE_TEXTURE, handle);
}

void ZRGL_Proxy::SetRenderTarget(ZRGLTexture* target, int arg)
{
    auto* handle = reinterpret_cast<ZRGLTexture_Proxy*>(target);
    // A null target means the screen, whose size is m_width by m_height.
    if (handle) {
        m_rtwidth = float(handle->width.load());
        m_rtheight = float(handle->height.load());
    } else {
        m_rtwidth = float(m_width);
        m_rtheight = float(m_height);
    }
    UpdateAspect();
    // With ZRGL_RTFLIP the projections are mirrored in y only on a change between screen and
    // texture. Going from screen to texture scales y by -1, from one texture to another changes
    // nothing, and going back to the screen gives -1 * -1 = 1, the original.
    if (m_driver && m_driver->IsEnabled(ZRGL_RTFLIP) && ((handle != nullptr) != (m_rendertarget != nullptr))) {
        zrmatrix f, out;
        identitymat(f);
        scalemat(f, 1.0f, -1.0f, 1.0f);
        for (zrmatrix& p : m_proj) {
            multmat(f, p, out);
            copymat(out, p);
        }
    }
    // Has to come after the test above, which compares the new target with the old one.
    m_rendertarget = handle;
    auto* rec = Record<ArgHandle>(+[](ZRGL* d, void* a) {
        auto* r = static_cast<ArgHandle*>(a);
        d->SetRenderTarget(DriverTexture(r->handle), r->value);
    });
    rec->handle = handle;
    rec->value = arg;
}

// The handle is recorded and not the driver texture, so a texture can be bound right after
// NewTexture, before the driver has made it. A null texture is passed on as null.
void ZRGL_Proxy::SetTexture(int unit, const ZRGLTexture* texture)
{
    auto* rec = Record<ArgHandle>(+[](ZRGL* d, void* a) {
        auto* r = static_cast<ArgHandle*>(a);
        d->SetTexture(r->value, DriverTexture(r->handle));
    });
    rec->handle = reinterpret_cast<ZRGLTexture_Proxy*>(const_cast<ZRGLTexture*>(texture));
    rec->value = unit;
}

void ZRGL_Proxy::SetTextureState(ZRGLTexture* texture, ZRGL_TEXTURESTAGESTATE state, unsigned value)
{
    // Unlike SetTexture, a null texture is ignored here, as there is nothing whose state could be
    // set.
    if (!texture)
        return;
    auto* rec = Record<ArgTextureState>(+[](ZRGL* d, void* a) {
        auto* r = static_cast<ArgTextureState*>(a);
        d->SetTextureState(DriverTexture(r->handle), ZRGL_TEXTURESTAGESTATE(r->state), r->value);
    });
    rec->handle = reinterpret_cast<ZRGLTexture_Proxy*>(texture);
    rec->state = state;
    rec->value = value;
}

// ---- Programs ----

namespace {
// The cast is unchecked, so each program given to the proxy has to be a ZRGLEffect_Proxy or null.
const ZRGLEffect* Wrapped(const ZRGLEffect* program)
{
    return program ? static_cast<const ZRGLEffect_Proxy*>(program)->program : nullptr;
}
}  // namespace

void ZRGL_Proxy::SetVertexProgram(const ZRGLEffect* program)
{
    // The program is unwrapped while recording, so the effect proxy itself need not live until the
    // replay; the wrapped program must.
    Record<ArgEffectPtr>(+[](ZRGL* d, void* a) { d->SetVertexProgram(static_cast<ArgEffectPtr*>(a)->program); })
        ->program = Wrapped(program);
}

void ZRGL_Proxy::SetPixelProgram(const ZRGLEffect* program)
{
    Record<ArgEffectPtr>(+[](ZRGL* d, void* a) { d->SetPixelProgram(static_cast<ArgEffectPtr*>(a)->program); })
        ->program = Wrapped(program);
}

void ZRGL_Proxy::UseFullProgram(const ZRGLEffect* program)
{
    Record<ArgEffectPtr>(+[](ZRGL* d, void* a) { d->UseFullProgram(static_cast<ArgEffectPtr*>(a)->program); })
        ->program = Wrapped(program);
}

// ---- Buffers ----

ZRGLVB* ZRGL_Proxy::CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned usage)
{
    // An empty buffer is refused with null and nothing is recorded.
    if (count == 0 || stride == 0)
        return nullptr;
    // The proxy can be locked and drawn from at once, since those uses are recorded behind its
    // creation. total is in bytes: 100 vertices of 32 bytes give 3200.
    auto* vb = new ZRGLVB_Proxy;
    vb->owner = this;
    vb->count = count;
    vb->total = count * stride;
    vb->fvf = fvf;
    vb->usage = usage;
    auto* rec = Record<ArgCreateBuffer>(+[](ZRGL* d, void* a) {
        auto* r = static_cast<ArgCreateBuffer*>(a);
        static_cast<ZRGLVB_Proxy*>(r->object)->driverbuffer = d->CreateVertexBuffer(r->a, r->b, r->c, r->d);
    });
    *rec = {vb, count, stride, fvf, usage};
    return vb;
}

void ZRGL_Proxy::DestroyVertexBuffer(ZRGLVB* buffer)
{
    if (!buffer)
        return;
    // The driver's buffer and the CPU copy go away at this point of the replay, after earlier
    // records have used them. std::free matches the std::calloc in ReplayUnlock.
    Record<ArgObject>(+[](ZRGL* d, void* a) {
        auto* b = static_cast<ZRGLVB_Proxy*>(static_cast<ArgObject*>(a)->object);
        if (b->driverbuffer)
            d->DestroyVertexBuffer(b->driverbuffer);
        std::free(b->cpucopy);
        b->driverbuffer = nullptr;
        b->cpucopy = nullptr;
    })->object = buffer;
    // The proxy object has to outlive its records, which hold its address.
    QueueRelease(ZRPROXY_RELEASE_VB, buffer);
}

// The size is given in bytes, not as a number of indices, and becomes the limit for lock ranges as
// it is.
ZRGLIB* ZRGL_Proxy::CreateIndexBuffer(unsigned bytes, unsigned indexBytes, unsigned usage)
{
    if (bytes == 0)
        return nullptr;
    auto* ib = new ZRGLIB_Proxy;
    ib->owner = this;
    ib->total = bytes;
    ib->indexbytes = indexBytes;
    ib->usage = usage;
    auto* rec = Record<ArgCreateBuffer>(+[](ZRGL* d, void* a) {
        auto* r = static_cast<ArgCreateBuffer*>(a);
        static_cast<ZRGLIB_Proxy*>(r->object)->driverbuffer = d->CreateIndexBuffer(r->a, r->b, r->c);
    });
    *rec = {ib, bytes, indexBytes, usage, 0};
    return ib;
}

void ZRGL_Proxy::DestroyIndexBuffer(ZRGLIB* buffer)
{
    if (!buffer)
        return;
    // Same order as for vertex buffers: the contents go during replay, the proxy object through
    // the release queue.
    Record<ArgObject>(+[](ZRGL* d, void* a) {
        auto* b = static_cast<ZRGLIB_Proxy*>(static_cast<ArgObject*>(a)->object);
        if (b->driverbuffer)
            d->DestroyIndexBuffer(b->driverbuffer);
        std::free(b->cpucopy);
        b->driverbuffer = nullptr;
        b->cpucopy = nullptr;
    })->object = buffer;
    QueueRelease(ZRPROXY_RELEASE_IB, buffer);
}

// Only the size is used here, for lock ranges; second is stored and passed on to the driver
// unchanged.
ZRGLCB* ZRGL_Proxy::CreateConstantBuffer(unsigned bytes, unsigned second)
{
    if (bytes == 0)
        return nullptr;
    auto* cb = new ZRGLCB_Proxy;
    cb->owner = this;
    cb->total = bytes;
    cb->second = second;
    struct ArgCB {
        void* object;
        unsigned a, b;
    };
    auto* rec = Record<ArgCB>(+[](ZRGL* d, void* a) {
        auto* r = static_cast<ArgCB*>(a);
        static_cast<ZRGLCB_Proxy*>(r->object)->driverbuffer = d->CreateConstantBuffer(r->a, r->b);
    });
    *rec = {cb, bytes, second};
    return cb;
}

void ZRGL_Proxy::DestroyConstantBuffer(ZRGLCB* buffer)
{
    if (!buffer)
        return;
    Record<ArgObject>(+[](ZRGL* d, void* a) {
        auto* b = static_cast<ZRGLCB_Proxy*>(static_cast<ArgObject*>(a)->object);
        if (b->driverbuffer)
            d->DestroyConstantBuffer(b->driverbuffer);
        std::free(b->cpucopy);
        b->driverbuffer = nullptr;
        b->cpucopy = nullptr;
    })->object = buffer;
    QueueRelease(ZRPROXY_RELEASE_CB, buffer);
}

// Frees the block of a lock that was never followed by an unlock; after an unlock pending no
// longer refers to one.
ZRGLVB_Proxy::~ZRGLVB_Proxy() { ZRfree(pending.staging); }
// Data can enter a buffer proxy only through Lock and Unlock; the two direct upload calls are not
// supported.
int ZRGLVB_Proxy::BufferSubData(unsigned, unsigned, const void*) { ZRGLProxyUnsupported(__LINE__); }
int ZRGLVB_Proxy::BufferData(unsigned, const void*, unsigned) { ZRGLProxyUnsupported(__LINE__); }
int ZRGLVB_Proxy::Lock(unsigned offset, unsigned bytes, void** out, unsigned flags)
{
    // A bad range answers 0 before anything is touched, so out keeps its value and an earlier
    // pending lock stays valid.
    if (!ProxyLockRangeValid(offset, bytes, total))
        return 0;
    return LockStaging(this, offset, bytes, out, flags);
}
int ZRGLVB_Proxy::Unlock() { return UnlockStaging(this); }

ZRGLIB_Proxy::~ZRGLIB_Proxy() { ZRfree(pending.staging); }
int ZRGLIB_Proxy::BufferSubData(unsigned, unsigned, const void*) { ZRGLProxyUnsupported(__LINE__); }
int ZRGLIB_Proxy::BufferData(unsigned, const void*, unsigned) { ZRGLProxyUnsupported(__LINE__); }
int ZRGLIB_Proxy::Lock(unsigned offset, unsigned bytes, void** out, unsigned flags)
{
    if (!ProxyLockRangeValid(offset, bytes, total))
        return 0;
    return LockStaging(this, offset, bytes, out, flags);
}
int ZRGLIB_Proxy::Unlock() { return UnlockStaging(this); }

ZRGLCB_Proxy::~ZRGLCB_Proxy() { ZRfree(pending.staging); }
int ZRGLCB_Proxy::BufferSubData(unsigned, unsigned, const void*) { ZRGLProxyUnsupported(__LINE__); }
int ZRGLCB_Proxy::BufferData(unsigned, const void*, unsigned) { ZRGLProxyUnsupported(__LINE__); }
int ZRGLCB_Proxy::Lock(unsigned offset, unsigned bytes, void** out, unsigned flags)
{
    if (!ProxyLockRangeValid(offset, bytes, total))
        return 0;
    return LockStaging(this, offset, bytes, out, flags);
}
int ZRGLCB_Proxy::Unlock() { return UnlockStaging(this); }

// ---- Effect proxies ----

ZRGLEffect_Proxy* CreateEffectProxy(ZRGL* renderer, ZRGLEffect* program)
{
    // Found once from the renderer's display name and kept in the proxy, where IsBindValid uses it
    // to choose the word to test. Without a renderer or a name it stays 0.
    int dx = 0;
    if (renderer) {
        ZRGLDispInfo* info = renderer->GetDispInfo();
        dx = info && info->name && std::strstr(info->name, "DirectX") != nullptr;
    }
    return new ZRGLEffect_Proxy(program, dx);
}

void DestroyEffectProxy(ZRGL*, ZRGLEffect_Proxy* proxy) { delete proxy; }

// The wrapped program is a plain pointer and is not deleted along with the proxy.
ZRGLEffect_Proxy::~ZRGLEffect_Proxy() = default;

namespace {
int RecordData(ZRGLEffect* program, ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element,
               bool integer)
{
    // The cast is unchecked: gl has to be the render proxy, as the record is appended to it.
    // Without gl or data the answer is 0 and nothing is recorded.
    auto* proxy = static_cast<ZRGL_Proxy*>(gl);
    if (!data || !proxy)
        return 0;
    ZRProxyReplayFunc replay = integer ? +[](ZRGL*, void* a) {
        auto* r = static_cast<ArgEffectData*>(a);
        ZRGLBindIter b = BindOf(r->bind, 2);
        if (r->program)
            r->program->SetIData(&b, r + 1, r->bytes, nullptr, r->element);
    } : +[](ZRGL*, void* a) {
        auto* r = static_cast<ArgEffectData*>(a);
        ZRGLBindIter b = BindOf(r->bind, 2);
        if (r->program)
            r->program->SetData(&b, r + 1, r->bytes, nullptr, r->element);
    };
    // The data is copied behind the head, so 64 bytes of data need 24 + 64 = 88 bytes, and the
    // caller's memory is free afterwards.
    auto* rec = static_cast<ArgEffectData*>(proxy->Append(replay, sizeof(ArgEffectData) + bytes, true));
    rec->program = program;
    // The words are copied because the caller's bind may not exist any more at replay.
    rec->bind[0] = bind->data[0];
    rec->bind[1] = bind->data[1];
    rec->bytes = bytes;
    rec->element = element;
    std::memcpy(rec + 1, data, bytes);
    return 1;
}

template <int N>
int RecordFloats(ZRGLEffect* program, ZRGLBindIter* bind, const float* v, ZRGL* gl, int element,
                 ZRProxyReplayFunc replay)
{
    auto* proxy = static_cast<ZRGL_Proxy*>(gl);
    if (!v || !proxy)
        return 0;
    auto* rec = proxy->Record<ArgEffectFloats<N>>(replay);
    rec->program = program;
    rec->bind[0] = bind->data[0];
    rec->bind[1] = bind->data[1];
    rec->element = element;
    // Copies N floats whatever element says, so v has to hold at least N; for a matrix that is 64
    // bytes.
    std::memcpy(rec->v, v, sizeof rec->v);
    return 1;
}

// Makes the replay function for one setter. N has to equal the N of the RecordFloats call it is
// passed to, or the record would be read with the wrong layout.
#define ZR_EFFECT_FLOATS_REPLAY(N, SETTER)                                         \
    +[](ZRGL*, void* a) {                                                          \
        auto* r = static_cast<ArgEffectFloats<N>*>(a);                             \
        ZRGLBindIter b = BindOf(r->bind, 2);                                       \
        if (r->program)                                                            \
            r->program->SETTER(&b, r->v, nullptr, r->element);                     \
    }
}  // namespace

// These pin the record sizes. For four floats the struct is 8 + 8 + 4 + 16 = 36 bytes, padded to
// 40 for the pointer's alignment, and its full record takes 64.
static_assert(ZRProxyRecordSize(sizeof(ArgEffectFloats<4>)) == 64);
static_assert(ZRProxyRecordSize(sizeof(ArgEffectFloats<3>)) == 48);
static_assert(ZRProxyRecordSize(sizeof(ArgEffectFloats<16>)) == 112);
static_assert(ZRProxyRecordSize(sizeof(ArgEffectTexture)) == 64);
static_assert(ZRProxyRecordSize(sizeof(ArgEffectCB)) == 48);

int ZRGLEffect_Proxy::SetData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element)
{
    return RecordData(program, bind, data, bytes, gl, element, false);
}

int ZRGLEffect_Proxy::SetIData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element)
{
    return RecordData(program, bind, data, bytes, gl, element, true);
}

int ZRGLEffect_Proxy::SetVector4(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element)
{
    return RecordFloats<4>(program, bind, v, gl, element, ZR_EFFECT_FLOATS_REPLAY(4, SetVector4));
}

int ZRGLEffect_Proxy::SetVector3(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element)
{
    return RecordFloats<3>(program, bind, v, gl, element, ZR_EFFECT_FLOATS_REPLAY(3, SetVector3));
}

int ZRGLEffect_Proxy::SetVector2(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element)
{
    return RecordFloats<2>(program, bind, v, gl, element, ZR_EFFECT_FLOATS_REPLAY(2, SetVector2));
}

int ZRGLEffect_Proxy::SetVector1(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element)
{
    return RecordFloats<1>(program, bind, v, gl, element, ZR_EFFECT_FLOATS_REPLAY(1, SetVector1));
}

int ZRGLEffect_Proxy::SetMatrix(ZRGLBindIter* bind, const float* m, ZRGL* gl, int element)
{
    // The 16 floats are recorded in the caller's order, without a transpose.
    return RecordFloats<16>(program, bind, m, gl, element, ZR_EFFECT_FLOATS_REPLAY(16, SetMatrix));
}

int ZRGLEffect_Proxy::SetTexture(ZRGLBindIter* bind, const ZRGLTexture* texture, int unit, ZRGL* gl)
{
    auto* proxy = static_cast<ZRGL_Proxy*>(gl);
    // Only a missing proxy is refused. A null texture is recorded and reaches the program as null.
    if (!proxy)
        return 0;
    auto* rec = proxy->Record<ArgEffectTexture>(+[](ZRGL*, void* a) {
        auto* r = static_cast<ArgEffectTexture*>(a);
        ZRGLBindIter b = BindOf(r->bind, 4);
        if (r->program)
            r->program->SetTexture(&b, DriverTexture(r->handle), r->unit, nullptr);
    });
    rec->program = program;
    rec->handle = reinterpret_cast<ZRGLTexture_Proxy*>(const_cast<ZRGLTexture*>(texture));
    // Copies all four words, matching the BindOf(r->bind, 4) in the replay.
    std::memcpy(rec->bind, bind->data, sizeof rec->bind);
    rec->unit = unit;
    return 1;
}

int ZRGLEffect_Proxy::SetConstantBuffer(ZRGLBindIter* bind, ZRGLCB* buffer, ZRGL* gl)
{
    auto* proxy = static_cast<ZRGL_Proxy*>(gl);
    if (!proxy)
        return 0;
    auto* rec = proxy->Record<ArgEffectCB>(+[](ZRGL*, void* a) {
        auto* r = static_cast<ArgEffectCB*>(a);
        // Whether the driver made the buffer is known only at replay, so the binding is dropped
        // here if it did not, though the caller was already told 1.
        if (!r->program || !r->buffer || !r->buffer->driverbuffer)
            return;
        ZRGLBindIter b = BindOf(r->bind, 2);
        r->program->SetConstantBuffer(&b, r->buffer->driverbuffer, nullptr);
    });
    rec->program = program;
    rec->buffer = static_cast<ZRGLCB_Proxy*>(buffer);
    rec->bind[0] = bind->data[0];
    rec->bind[1] = bind->data[1];
    return 1;
}

int ZRGLEffect_Proxy::GetBindByName(const char* name, ZRGLBindIter* bind)
{
    // The caller needs the answer at once, so the wrapped program is asked directly instead of
    // through a record. Without a program the answer is 0.
    return program ? program->GetBindByName(name, bind) : 0;
}

void ZRGLEffect_Proxy::FreeBindIter(ZRGLBindIter* bind)
{
    if (program)
        program->FreeBindIter(bind);
}

int ZRGLEffect_Proxy::IsBindValid(ZRGLBindIter* bind, ZRGL* gl)
{
    if (!program || !bind)
        return 0;
    // Outside DirectX, word 1 is tested while fog is on and word 0 otherwise; with DirectX it is
    // word 0 in both cases. A word of 0xFFFFFFFF reads as -1 and makes the bind invalid.
    int word = dxflag ? 0 : (gl && gl->IsFogEnabled() ? 1 : 0);
    return int32_t(bind->data[word]) >= 0 ? 1 : 0;
}

const char* ZRGLEffect_Proxy::GetProgramName() { return program ? program->GetProgramName() : nullptr; }

void ZRGLEffect_Proxy::DumpShaderCode(const char* file)
{
    if (program)
        program->DumpShaderCode(file);
}
