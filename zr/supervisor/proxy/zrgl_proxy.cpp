// The render-thread proxy: command buffers and their hand-over between the recording thread
// and the render thread, the state copy and the operations that are answered from it.
#include "zr/supervisor/proxy/zrgl_proxy.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "zr/kernel/zrmalloc.h"
#include "zr/display/gimage.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/supervisor.h"

namespace {
constexpr const char kProxySource[] = "zr/supervisor/zrgl_proxy";
constexpr const char kUnsupportedSource[] = "zr/supervisor/zrgl_proxy.func";

// Argument layouts of the simple records.
struct ArgF1 { float v; };
struct ArgI1 { int32_t v; };
struct ArgU1 { uint32_t v; };
struct ArgF2 { float v[2]; };
struct ArgF3 { float v[3]; };
struct ArgF4 { float v[4]; };
struct ArgMat { zrmatrix m; };
struct ArgVec { gvector v; };
// The meaning of a and b depends on the operation: scale then offset for the projection offset,
// minimum then maximum for the orthographic matrix.
struct ArgVec2 { gvector a, b; };
struct ArgQuat { quaternion q; };
struct ArgAngleAxis { float angle; gvector axis; };
struct ArgColor { gcolor c; };
struct ArgPtr { void* p; };
struct ArgEnable { int32_t id; int32_t value; };
// Holds the vectors by value, because the caller's may be gone when the record is replayed.
struct ArgCamera { int32_t eye; gvector position, lookat, up; };
// Points at a local variable of the recording thread. Such a record needs FlushAndWait before the
// recording function returns, or the replay would write into a dead stack frame. ArgGetBuffer
// follows the same rule.
struct ArgClipboard { char** answer; };
struct ArgSetClipboard { const char* text; unsigned length; };
struct ArgGetBuffer { void** answer; unsigned* pitch; };
struct ArgProxy { ZRGL_Proxy* proxy; };
struct ArgSwitch { ZRGL_Proxy* proxy; DriverInfo* record; const ZRGLDispMode* mode; };

// Builds the identity with y negated, which turns a projection upside down.
void MakeFlip(zrmatrix& f)
{
    identitymat(f);
    scalemat(f, 1.0f, -1.0f, 1.0f);
}
}  // namespace

// Callers with a return type have no return statement after this call, so the assert must not come
// back.
void ZRGLProxyUnsupported(unsigned line) { _ZRassert("false", kUnsupportedSource, line); }

// ---- Buffers and locks ----

ZRSimpleBuffer::~ZRSimpleBuffer() = default;

CommandBuffer::CommandBuffer()
{
    data = new unsigned char[kStep];
    capacity = kStep;
}

CommandBuffer::~CommandBuffer() { delete[] data; }

// Adds bytes to the capacity and moves the contents to a new block. Pointers into the old block
// die here, so a record's arguments must be filled in before the next one is appended.
void CommandBuffer::Grow(unsigned bytes)
{
    auto* bigger = new unsigned char[size_t(capacity) + bytes];
    std::memcpy(bigger, data, capacity);
    delete[] data;
    data = bigger;
    capacity += bytes;
}

ZRSimpleLockBuffer::ZRSimpleLockBuffer(unsigned size) : ZRRingBuffer(size) {}
ZRSimpleLockBuffer::~ZRSimpleLockBuffer() = default;

// Does not wait, despite the name: it enlarges the ring until the bytes fit. It loops because a
// single growth step may not be enough for a large request.
void ZRSimpleLockBuffer::WaitForSpace(unsigned bytesWanted)
{
    std::lock_guard<std::mutex> guard(m_lock);
    while (GetAvailableSpace() < bytesWanted)
        Grow();
}

// The lock is a flag guarded by a mutex, so the mutex itself is held only for a moment while a
// buffer is recorded or replayed for much longer. The predicate also covers spurious wake-ups.
void ZRProxyReplayLock::lock()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_cond.wait(guard, [this] { return !m_held; });
    m_held = true;
}

// Gives up at once when the flag is taken, which keeps the render thread from stalling on a buffer
// that is still being recorded.
bool ZRProxyReplayLock::try_lock()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_held)
        return false;
    m_held = true;
    return true;
}

void ZRProxyReplayLock::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held = false;
    }
    // Notifies after the mutex is released, so that a woken thread does not run straight into it.
    m_cond.notify_all();
}

// The replays that reach the proxy's private state.
struct ZRGLProxyCore {
    // Reads the counters before the driver flips, so they belong to the frame that is being
    // finished. Relaxed order is enough because they are plain statistics and no other data
    // depends on them.
    static void Flip(ZRGL* d, void* a)
    {
        ZRGL_Proxy* p = static_cast<ArgProxy*>(a)->proxy;
        p->m_polys.store(d->GetPolys(), std::memory_order_relaxed);
        p->m_verts.store(d->GetVerts(), std::memory_order_relaxed);
        d->Flip();
    }
    // Replays another proxy's pending buffer into the driver that is running this record, then
    // moves that proxy on to its other buffer. An empty buffer leaves its index alone, so the same
    // buffer is tried next time.
    static void ProxyReplay(ZRGL* d, void* a)
    {
        ZRGL_Proxy* o = static_cast<ArgProxy*>(a)->proxy;
        uint32_t r = o->m_renderindex;
        if (o->m_buffers[r].IsEmpty())
            return;
        // A local pointer is enough here: the nested records run against this one driver from
        // start to end.
        ZRGL* driver = d;
        ZRGL_Proxy::ReplayBuffer(o->m_buffers[r], &driver);
        o->MarkReplayed(int(r));
        o->m_renderindex = 1 - r;
    }
    // Closes the old display before the new driver is created. The result stays 0 when the
    // supervisor, its hook, the record or the mode is missing.
    static void Switch(ZRGL* d, void* a)
    {
        auto* s = static_cast<ArgSwitch*>(a);
        if (d)
            d->CloseDisp();
        int result = 0;
        if (g_supervisor && g_proxySupervisorCalls.switchVideoDriverDirect && s->record && s->mode)
            result = g_proxySupervisorCalls.switchVideoDriverDirect(s->record, s->mode->width, s->mode->height,
                                                                    s->mode->bpp);
        s->proxy->m_switchresult = result;
    }
};

// ---- Construction ----

void ZRGLProxyResetInputRings();

ZRGL_Proxy::ZRGL_Proxy()
{
    identitymat(m_matcur);
    // One ring per command buffer; each queued release takes 12 bytes, and the ring grows when 256
    // bytes are not enough.
    m_release[0] = new ZRSimpleLockBuffer(256);
    m_release[1] = new ZRSimpleLockBuffer(256);
    ZRGLProxyResetInputRings();
    ResetState();
}

ZRGL_Proxy::~ZRGL_Proxy()
{
    m_driver = nullptr;
    // Nothing is replayed any more: what still waits for release is released here rather
    // than lost with the rings.
    CollectRing(0);
    CollectRing(1);
    FreeProxyTextures(this);
    delete m_release[0];
    delete m_release[1];
}

// Puts the state copy back to its defaults. Recorded commands, buffer indices and release rings
// are not touched, so it does not cancel pending work.
void ZRGL_Proxy::ResetState()
{
    for (int i = 0; i < kZRProxyLights; i++) {
        // -1 marks a slot that has no light in the driver.
        m_slots[i].driverindex = -1;
        m_lighttable[i] = nullptr;
    }
    m_material = nullptr;
    m_materialrecorded = false;
    m_rendertarget = nullptr;
    // The viewport is kept as fractions of the target, so 0, 0, 1, 1 covers all of it.
    m_viewport[0] = m_viewport[1] = 0;
    m_viewport[2] = m_viewport[3] = 1;
    m_ambient[0] = m_ambient[1] = m_ambient[2] = 0;
    m_fogcolor = gcolor(0, 0, 0, 0);
    // -1 means that matrix calls act on the model matrix; another value is the texture unit they
    // act on.
    m_matrixtarget = -1;
    for (int e = 0; e < kZRGLNumEyes; e++) {
        m_cameras[e] = Camera{};
        identitymat(m_view[e]);
        identitymat(m_proj[e]);
    }
    m_fov = 0.5f;
    m_aspect = 1.0f;
    m_near = 1.0f;
    m_far = 100.0f;
    m_switches = 0;
    std::memset(m_values, 0, sizeof m_values);
    m_keptpointer = nullptr;
    m_charinput = 0;
    m_capture = 0;
    m_polys.store(0);
    m_verts.store(0);
    m_drawcalls = 0;
}

// Resets first, so nothing of a former driver remains, then reads the size, switches and video
// memory of the new one. The partial refresh keeps the default field of view, clip planes and
// cameras.
void ZRGL_Proxy::Attach(ZRGL* driver)
{
    ResetState();
    ConnectDriver(driver);
    if (driver)
        RefreshState(driver, false);
}

void QueueCharEvent(unsigned char character, void* user);
void QueueKeyEvent(int key, int pressed, unsigned modifiers, void* user);
void QueueMouseMove(float x, float y, float z, float w, unsigned flags, void* user);
void QueueMouseButton(int button, float x, float y, float z, float w, unsigned flags, void* user);

// Sends the driver's input callbacks to this proxy and caches the answers to a fixed set of
// queries. With a null driver it only drops the old one and keeps the cache.
void ZRGL_Proxy::ConnectDriver(ZRGL* driver)
{
    m_driver = driver;
    if (!driver)
        return;
    driver->CharCallback(&QueueCharEvent, this);
    driver->KeyCallback(&QueueKeyEvent, this);
    driver->MouseMoveCallback(&QueueMouseMove, this);
    driver->MouseButtonCallback(&QueueMouseButton, this);
    static const char* const kKeys[] = {"GL_RENDERER", "hardwaredesc", "evicttextures", "dummy?", "slow?",
                                        "GL_IMG_texture_compression_pvrtc", "isnewhardware"};
    for (const char* key : kKeys) {
        const char* answer = driver->QueryInfo(key);
        // A null answer is stored as an empty string, so for these keys QueryInfo later gives ""
        // rather than null.
        m_querycache[key] = answer ? answer : "";
    }
}

// Brings the state copy in line with a driver. A full refresh also takes over the field of view,
// clip planes, ambient and fog colours, cameras, viewport, lights and the fog switch; a partial
// one keeps the copy's own values for these.
void ZRGL_Proxy::RefreshState(ZRGL* source, bool full)
{
    if (!source)
        return;
    m_bpp = source->m_bpp;
    m_width = source->m_width;
    m_height = source->m_height;
    if (full) {
        m_fov = source->GetFOV();
        m_near = source->GetNearZClip();
        m_far = source->GetFarZClip();
        source->GetAmbientLight(m_ambient[0], m_ambient[1], m_ambient[2]);
        source->GetFogColor(m_fogcolor);
        for (int e = 0; e < kZRGLNumEyes; e++)
            source->GetCameraInfo(ZRGL_RenderEyeTypes(e), &m_cameras[e].position, &m_cameras[e].lookat,
                                  &m_cameras[e].up);
        source->GetViewport(m_viewport);
        for (int i = 0; i < kZRProxyLights; i++)
            m_lighttable[i] = source->GetLight(i);
        if (source->IsFogEnabled())
            m_switches |= 0x1;
        else
            m_switches &= ~0x1u;
    }
    // Keeps only the fog bit. The loop below sets bits but does not clear any, so the old ones
    // have to go first.
    m_switches &= 0x1;
    m_values[8] = 0;
    // An entry with a bit is kept as on or off in the switch word; one with 0 keeps the whole
    // answer in m_values. A nonzero answer for id 4 sets 0x2, while that for id 24 goes to
    // m_values[24].
    static const struct {
        int id;
        uint32_t bit;
    } kAsk[] = {{4, 0x2}, {8, 0}, {0, 0x8}, {2, 0x10}, {15, 0x40}, {17, 0x80}, {18, 0x100}, {24, 0}, {5, 0}};
    for (const auto& ask : kAsk) {
        int answer = source->IsEnabled(ZRGL_ENABLE(ask.id));
        if (ask.bit) {
            if (answer)
                m_switches |= ask.bit;
        } else {
            m_values[ask.id] = answer;
        }
    }
    m_videomemory = source->GetVideoMemory();
    // The target size must be set before the aspect is computed from it, and the aspect before the
    // projections are rebuilt.
    m_rtwidth = float(m_width);
    m_rtheight = float(m_height);
    UpdateAspect();
    for (int e = 0; e < kZRGLNumEyes; e++)
        source->ViewMatrix(m_view[e], m_cameras[e].position, m_cameras[e].lookat, m_cameras[e].up);
    RebuildProjections();
}

// The aspect is height over width of the visible area. A 640 by 480 target with a viewport of half
// the width gives 480 / 320 = 1.5. A zero width keeps the former aspect instead of dividing by
// zero.
void ZRGL_Proxy::UpdateAspect()
{
    float w = m_rtwidth * m_viewport[2];
    float h = m_rtheight * m_viewport[3];
    if (w != 0.0f)
        m_aspect = h / w;
}

// Recomputes the projection copies by asking the driver directly, without a record. This
// overwrites a matrix set by SetProjectionMatrix or SetProjectionOffset. Without a driver the old
// matrices stay.
void ZRGL_Proxy::RebuildProjections()
{
    if (!m_driver)
        return;
    // The flip applies only while a texture is the render target and the driver says that it draws
    // such targets upside down.
    bool flip = m_rendertarget && m_driver->IsEnabled(ZRGL_RTFLIP);
    for (int e = 0; e < kZRGLNumEyes; e++) {
        m_driver->ProjectionMatrix(m_proj[e], m_fov, m_aspect, m_near, m_far);
        if (flip) {
            zrmatrix f, out;
            MakeFlip(f);
            multmat(f, m_proj[e], out);
            copymat(out, m_proj[e]);
        }
    }
}

// ---- Recording and hand-over ----

void* ZRGL_Proxy::Append(ZRProxyReplayFunc replay, size_t argbytes, bool variable)
{
    const uint32_t n = ZRProxyRecordSize(argbytes);
    CommandBuffer& b = m_buffers[m_gameindex];
    if (b.capacity - b.end < n) {
        unsigned step = CommandBuffer::kStep;
        // A fixed record grows the buffer by a single step, so it must fit in one. A variable
        // record rounds its size up to whole steps: one and a half steps of data grow the buffer
        // by two.
        b.Grow(variable ? (n + step - 1) / step * step : step);
    }
    unsigned char* at = b.data + b.end;
    auto* header = reinterpret_cast<ZRProxyRecordHeader*>(at);
    header->replay = replay;
    // The size includes the header, and ReplayBuffer adds it to reach the next record.
    header->size = n;
    // Fixed arguments start as zeros; the caller of a variable record must fill in all that the
    // replay will read.
    if (!variable)
        std::memset(at + 16, 0, n - 16);
    // The end moves before the caller has written the arguments. The render thread cannot see this
    // half-filled record, since the recording side holds the buffer's lock until the hand-over.
    b.end += n;
    return at + 16;
}

// Defers a deletion until the buffer now being recorded has been replayed, because its records may
// still use the object. Kind and pointer go in as 4 and 8 bytes, which relies on 64-bit pointers
// and must match CollectRing.
void ZRGL_Proxy::QueueRelease(uint32_t kind, void* object)
{
    ZRSimpleLockBuffer* ring = m_release[m_gameindex];
    ring->Write(&kind, 4);
    ring->Write(&object, 8);
}

// Runs the records in order and leaves the buffer empty for recording. The driver comes through a
// pointer to the caller's variable and is read again for each record, because a renderer switch
// inside the buffer can replace it.
void ZRGL_Proxy::ReplayBuffer(CommandBuffer& buffer, ZRGL* const* driverref)
{
    uint32_t at = buffer.start;
    while (at < buffer.end) {
        auto* header = reinterpret_cast<ZRProxyRecordHeader*>(buffer.data + at);
        // Read before the replay runs, so the step to the next record does not depend on what the
        // replay does.
        uint32_t size = header->size;
        // A record is skipped when there is no driver (a failed renderer switch).
        if (*driverref)
            header->replay(*driverref, buffer.data + at + 16);
        at += size;
    }
    buffer.start = 0;
    buffer.end = 0;
}

// Sets the flag under the mutex, so a thread that has just checked it in WaitReplayed cannot miss
// the wake-up.
void ZRGL_Proxy::MarkReplayed(int index)
{
    {
        std::lock_guard<std::mutex> guard(m_bufmutex[index]);
        m_replayed[index] = true;
    }
    m_bufcond[index].notify_all();
}

// Returns at once unless the buffer has been handed over and is still waiting for its replay.
void ZRGL_Proxy::WaitReplayed(int index)
{
    std::unique_lock<std::mutex> guard(m_bufmutex[index]);
    m_bufcond[index].wait(guard, [&] { return m_replayed[index]; });
}

// Call this on the recording thread before the first hand-over: Flush unlocks the lock of the
// buffer being recorded, so that lock has to be held by then.
void ZRGL_Proxy::BeginRecording() { m_replaylock[0].lock(); }

// Hands the current buffer to the render thread and goes on in the other one. With buffer 0
// current, it unlocks 0, waits until 1 has been replayed and locks 1. Recording can thus be one
// buffer ahead, but no more.
void ZRGL_Proxy::Flush()
{
    const uint32_t g = m_gameindex;
    if (m_buffers[g].IsEmpty())
        return;
    {
        std::lock_guard<std::mutex> guard(m_bufmutex[g]);
        // Must come before the unlock. Otherwise the render thread could finish first, its true
        // would be overwritten with false, and the next wait on this buffer would not end.
        m_replayed[g] = false;
    }
    m_replaylock[g].unlock();
    m_gameindex = 1 - g;
    // Wait first, lock second: taking the lock of a buffer that still awaits replay would make
    // try_lock in RenderFrame fail, and both sides would be stuck.
    WaitReplayed(int(m_gameindex));
    m_replaylock[m_gameindex].lock();
    m_materialrecorded = false;
    // The ring that now becomes current was filled while this buffer was last recorded. That
    // buffer has been replayed since, so its objects are no longer in use.
    CollectGarbage();
}

// Like Flush, but returns only when the buffer just recorded has been replayed, so answers written
// by its records can be read. It must not run on the thread that calls RenderFrame, since nobody
// would then do the replay.
void ZRGL_Proxy::FlushAndWait()
{
    const uint32_t g = m_gameindex;
    if (m_buffers[g].IsEmpty()) {
        // Nothing recorded in this buffer: only the one handed over before has to finish.
        WaitReplayed(int(1 - g));
        // Both rings can be emptied: the other buffer has been replayed and this one holds no
        // records that could refer to an object.
        CollectRing(int(1 - g));
        CollectRing(int(g));
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_bufmutex[g]);
        m_replayed[g] = false;
    }
    m_replaylock[g].unlock();
    WaitReplayed(int(g));
    CollectRing(int(g));
    m_gameindex = 1 - g;
    // Normally returns at once, because the render thread takes the buffers in turn and had to
    // finish this one before the one waited for above.
    WaitReplayed(int(m_gameindex));
    m_replaylock[m_gameindex].lock();
    m_materialrecorded = false;
    CollectRing(int(m_gameindex));
}

// Render-thread side: replays one buffer and returns 1, or returns 0 at once when there is nothing
// to do. It takes the buffers strictly in turn, which keeps the order of recording.
int ZRGL_Proxy::RenderFrame()
{
    const uint32_t r = m_renderindex;
    if (!m_replaylock[r].try_lock())
        return 0;
    // The lock can be free with nothing recorded. The index stays, so the next call looks at the
    // same buffer again.
    if (m_buffers[r].IsEmpty()) {
        m_replaylock[r].unlock();
        return 0;
    }
    ReplayBuffer(m_buffers[r], &m_driver);
    // Marks before unlocking; a recording thread woken by this still waits in lock() until the
    // next line has run.
    MarkReplayed(int(r));
    m_replaylock[r].unlock();
    m_renderindex = 1 - r;
    // Checked again because a switch during the replay may have left no driver.
    if (m_driver) {
        m_polys.store(m_driver->GetPolys(), std::memory_order_relaxed);
        m_verts.store(m_driver->GetVerts(), std::memory_order_relaxed);
    }
    return 1;
}

// Queues the replay of another proxy's commands at this point of the stream; they are run by this
// proxy's driver, not by the other's.
void ZRGL_Proxy::RecordProxyReplay(ZRGL_Proxy* other)
{
    Record<ArgProxy>(&ZRGLProxyCore::ProxyReplay)->proxy = other;
}

// The switch runs on the render thread as a record, after all that was recorded before it. Waiting
// keeps record and mode valid and makes the result readable here. The answer is 0 when the switch
// fails or when there is no driver to replay the record.
int ZRGL_Proxy::SwitchDriver(DriverInfo* record, const ZRGLDispMode* mode)
{
    m_switchresult = 0;
    auto* a = Record<ArgSwitch>(&ZRGLProxyCore::Switch);
    a->proxy = this;
    a->record = record;
    a->mode = mode;
    FlushAndWait();
    return m_switchresult;
}

void ZRGL_Proxy::CollectGarbage() { CollectRing(int(m_gameindex)); }

// Deletes what was queued in one ring. The caller must know that the buffer of the same index has
// been replayed or is empty.
void ZRGL_Proxy::CollectRing(int index)
{
    ZRSimpleLockBuffer* ring = m_release[index];
    // Handles whole entries of 12 bytes only. A null object is consumed and skipped.
    while (ring->GetUsedSpace() >= 12) {
        uint32_t kind = 0;
        void* object = nullptr;
        ring->Read(&kind, 4);
        ring->Read(&object, 8);
        if (!object)
            continue;
        // The kind picks the real type, so the matching destructor runs; staging memory came from
        // the engine's allocator and goes back there.
        switch (kind) {
        case ZRPROXY_RELEASE_IMAGE: delete static_cast<GImage*>(object); break;
        case ZRPROXY_RELEASE_TEXTURE:
            // The texture is forgotten while the pointer is still valid, before the delete.
            ForgetProxyTexture(static_cast<ZRGLTexture_Proxy*>(object));
            delete static_cast<ZRGLTexture_Proxy*>(object);
            break;
        case ZRPROXY_RELEASE_STAGING: ZRfree(object); break;
        case ZRPROXY_RELEASE_VB: delete static_cast<ZRGLVB_Proxy*>(object); break;
        case ZRPROXY_RELEASE_IB: delete static_cast<ZRGLIB_Proxy*>(object); break;
        case ZRPROXY_RELEASE_CB: delete static_cast<ZRGLCB_Proxy*>(object); break;
        default: break;
        }
    }
}

// ---- Synchronous operations ----

char* ZRGL_Proxy::GetClipboardText()
{
    // Lives on this stack; the wait below keeps it valid during the replay. It stays null when no
    // driver runs the record.
    char* answer = nullptr;
    Record<ArgClipboard>(+[](ZRGL* d, void* a) { *static_cast<ArgClipboard*>(a)->answer = d->GetClipboardText(); })
        ->answer = &answer;
    FlushAndWait();
    return answer;
}

// Needs no wait, because the record carries the pointer itself. The caller must not touch the text
// afterwards.
void ZRGL_Proxy::FreeClipboardText(char* text)
{
    Record<ArgPtr>(+[](ZRGL* d, void* a) { d->FreeClipboardText(static_cast<char*>(static_cast<ArgPtr*>(a)->p)); })
        ->p = text;
}

void ZRGL_Proxy::SetClipboardText(const char* text, unsigned length)
{
    auto* a = Record<ArgSetClipboard>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgSetClipboard*>(p);
        d->SetClipboardText(s->text, s->length);
    });
    a->text = text;
    a->length = length;
    // The record holds only the caller's pointer, so the text has to stay alive until the replay
    // is done.
    FlushAndWait();
}

ZRGLDispInfo* ZRGL_Proxy::GetDispInfo() { return m_driver ? m_driver->GetDispInfo() : nullptr; }
int ZRGL_Proxy::GetMode() { return m_driver ? m_driver->GetMode() : -1; }

void ZRGL_Proxy::CloseDisp()
{
    // The empty record makes the buffer non-empty, so the wait below goes through a full
    // hand-over. The driver's own CloseDisp is not called here but in the switch.
    Append(+[](ZRGL*, void*) {}, 0);
    FlushAndWait();
}

// The replay writes the answer and the pitch through pointers into the caller's variables, hence
// the wait. Without a driver the answer is null and the pitch keeps its value.
void* ZRGL_Proxy::GetBuffer(unsigned& pitch)
{
    void* answer = nullptr;
    auto* a = Record<ArgGetBuffer>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgGetBuffer*>(p);
        *s->answer = d->GetBuffer(*s->pitch);
    });
    a->answer = &answer;
    a->pitch = &pitch;
    FlushAndWait();
    return answer;
}

// Returns 1 without waiting, whatever the driver answers later.
int ZRGL_Proxy::ReleaseBuffer()
{
    Append(+[](ZRGL* d, void*) { d->ReleaseBuffer(); }, 0);
    return 1;
}

DLLoptions* ZRGL_Proxy::GetOptions()
{
    Append(+[](ZRGL*, void*) {}, 0);
    // Lets the earlier records take effect, for example a changed driver, before the options are
    // read straight from it.
    FlushAndWait();
    return m_driver ? m_driver->GetOptions() : nullptr;
}

void ZRGL_Proxy::SetOptions(DLLoptions* options)
{
    Record<ArgPtr>(+[](ZRGL* d, void* a) { d->SetOptions(static_cast<DLLoptions*>(static_cast<ArgPtr*>(a)->p)); })
        ->p = options;
    FlushAndWait();
    // New options can change what the driver reports, so the state copy is refreshed once they
    // have been applied.
    TakePendingRequests(true);
}

void ZRGL_Proxy::TakePendingRequests(bool)
{
    // The exchange reads and clears in one step, so a request that arrives after it is kept for
    // the next call. The state copy is refreshed before the reloads, which may then rely on it.
    bool resources = m_resourcereload.exchange(0) != 0;
    bool textures = m_texturereload.exchange(0) != 0;
    RefreshState(m_driver, false);
    if (textures && g_supervisor && g_proxySupervisorCalls.reloadAllTextures)
        g_proxySupervisorCalls.reloadAllTextures();
    if (resources && g_supervisor)
        g_supervisor->CallUnmanagedResourcesCallback();
}

// ---- Unsupported operations ----

int ZRGL_Proxy::SetMode(int, const char*) { ZRGLProxyUnsupported(__LINE__); }
// These functions pass their own line, since __LINE__ inside the shared helper would name the same
// place for all of them.
int ZRGL_Proxy::SetCursor(unsigned, unsigned, GImage*) { ZRGLProxyUnsupported(__LINE__); }
int ZRGL_Proxy::OnSetCursor() { ZRGLProxyUnsupported(__LINE__); }
int ZRGL_Proxy::ShowCursor(bool) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::ScreenDump(const char*) { ZRGLProxyUnsupported(__LINE__); }
ZRGL_Proxy::operator int() const { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::ModifyTexture(GImage*, ZRGLTexture*) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::UnloadTextures() { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::DepthEnable(int) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::DepthFunc(ZRGL_CMP_FUNC) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::DepthWriteEnable(int) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::DepthBias(float, float) { ZRGLProxyUnsupported(__LINE__); }
int ZRGL_Proxy::HasStencil() { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::StencilEnable(int) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::StencilFunc(ZRGL_CMP_FUNC, int, unsigned) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::StencilWriteMask(unsigned) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::StencilOp(ZRGL_STENCIL_OP, ZRGL_STENCIL_OP, ZRGL_STENCIL_OP) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::BlendEnable(int) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::BlendFunc(ZRGL_BLEND_OP, ZRGL_BLEND_OP) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::AlphaTestEnable(int) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::AlphaTestFunc(ZRGL_CMP_FUNC, float) { ZRGLProxyUnsupported(__LINE__); }
const char* ZRGL_Proxy::GetShaderFileExt() { ZRGLProxyUnsupported(__LINE__); }
ZRGLEffect* ZRGL_Proxy::CreateVertexProgram(const char*, unsigned, unsigned) { ZRGLProxyUnsupported(__LINE__); }
ZRGLEffect* ZRGL_Proxy::CreatePixelProgram(const char*, unsigned) { ZRGLProxyUnsupported(__LINE__); }
ZRGLEffect* ZRGL_Proxy::CreateFullProgram(ZRGLEffect*, ZRGLEffect*) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::DestroyProgram(ZRGLEffect*) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::InvalidateProgram(ZRGLEffect*) { ZRGLProxyUnsupported(__LINE__); }
void ZRGL_Proxy::SetRenderState(ZRGL_RENDERSTATE, unsigned) { ZRGLProxyUnsupported(__LINE__); }
int ZRGL_Proxy::SetStageState(int, ZRGL_TEXTURESTAGESTATE, unsigned) { ZRGLProxyUnsupported(__LINE__); }
int ZRGL_Proxy::ValidateStages() { ZRGLProxyUnsupported(__LINE__); }

// ---- Recorded operations and the state copy ----

int ZRGL_Proxy::CaptureMouse(int on)
{
    m_capture = on ? 0x8000000 : 0;
    Record<ArgI1>(+[](ZRGL* d, void* a) { d->CaptureMouse(static_cast<ArgI1*>(a)->v); })->v = on;
    return on;
}

int ZRGL_Proxy::CaptureChar(int on)
{
    m_charinput = on;
    Record<ArgI1>(+[](ZRGL* d, void* a) { d->CaptureChar(static_cast<ArgI1*>(a)->v); })->v = on;
    return on;
}

// Ends the frame: records the flip and hands the buffer over. It may block until the render thread
// has finished the previous buffer.
int ZRGL_Proxy::Flip()
{
    Record<ArgProxy>(&ZRGLProxyCore::Flip)->proxy = this;
    Flush();
    return 1;
}

// Answers from the cache without touching the driver. The pointer belongs to the cached string and
// holds until ConnectDriver stores a new answer or the proxy is destroyed. Keys that were not
// cached give null.
const char* ZRGL_Proxy::QueryInfo(const char* key)
{
    if (!key)
        return nullptr;
    auto it = m_querycache.find(key);
    return it == m_querycache.end() ? nullptr : it->second.c_str();
}

// The usual pattern of the setters: the copy changes now, so getters on the recording thread agree
// with it, and the driver follows at replay.
void ZRGL_Proxy::SetFOV(float degrees)
{
    m_fov = degrees;
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->SetFOV(static_cast<ArgF1*>(a)->v); })->v = degrees;
    RebuildProjections();
}

void ZRGL_Proxy::SetAspect(float heightOverWidth)
{
    m_aspect = heightOverWidth;
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->SetAspect(static_cast<ArgF1*>(a)->v); })->v = heightOverWidth;
    RebuildProjections();
}

// The driver rebuilds its projection and applies the offset and scale to it; the copies
// here do the same, so that they read back what the driver holds.
void ZRGL_Proxy::SetProjectionOffset(const gvector& scale, const gvector& offset)
{
    // Starting from a fresh projection keeps repeated calls from piling up: two calls with the
    // same values leave the copies as one would.
    RebuildProjections();
    for (zrmatrix& p : m_proj) {
        translatemat(p, offset);
        scalemat(p, scale);
    }
    auto* a = Record<ArgVec2>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgVec2*>(p);
        d->SetProjectionOffset(s->a, s->b);
    });
    a->a = scale;
    a->b = offset;
}

void ZRGL_Proxy::SetNearZClip(float z)
{
    m_near = z;
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->SetNearZClip(static_cast<ArgF1*>(a)->v); })->v = z;
    RebuildProjections();
}

void ZRGL_Proxy::SetFarZClip(float z)
{
    m_far = z;
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->SetFarZClip(static_cast<ArgF1*>(a)->v); })->v = z;
    RebuildProjections();
}

void ZRGL_Proxy::SetOrthoProjectionMatrix(const gvector& minimum, const gvector& maximum)
{
    auto* a = Record<ArgVec2>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgVec2*>(p);
        d->SetOrthoProjectionMatrix(s->a, s->b);
    });
    a->a = minimum;
    a->b = maximum;
}

void ZRGL_Proxy::SetAmbientLight(float r, float g, float b)
{
    m_ambient[0] = r;
    m_ambient[1] = g;
    m_ambient[2] = b;
    auto* a = Record<ArgF3>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgF3*>(p);
        d->SetAmbientLight(s->v[0], s->v[1], s->v[2]);
    });
    a->v[0] = r;
    a->v[1] = g;
    a->v[2] = b;
}

void ZRGL_Proxy::GetAmbientLight(float& r, float& g, float& b) const
{
    r = m_ambient[0];
    g = m_ambient[1];
    b = m_ambient[2];
}

int ZRGL_Proxy::CLS(int buffers)
{
    Record<ArgI1>(+[](ZRGL* d, void* a) { d->CLS(static_cast<ArgI1*>(a)->v); })->v = buffers;
    return 1;
}

void ZRGL_Proxy::SetClearColor(float r, float g, float b, float a)
{
    auto* s = Record<ArgF4>(+[](ZRGL* d, void* p) {
        auto* c = static_cast<ArgF4*>(p);
        d->SetClearColor(c->v[0], c->v[1], c->v[2], c->v[3]);
    });
    s->v[0] = r;
    s->v[1] = g;
    s->v[2] = b;
    s->v[3] = a;
}

void ZRGL_Proxy::SetClearDepth(float depth)
{
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->SetClearDepth(static_cast<ArgF1*>(a)->v); })->v = depth;
}

void ZRGL_Proxy::SetClearStencil(unsigned stencil)
{
    Record<ArgU1>(+[](ZRGL* d, void* a) { d->SetClearStencil(static_cast<ArgU1*>(a)->v); })->v = stencil;
}

void ZRGL_Proxy::EndScene()
{
    Append(+[](ZRGL* d, void*) { d->EndScene(); }, 0);
}

void ZRGL_Proxy::SetState(unsigned bits)
{
    Record<ArgU1>(+[](ZRGL* d, void* a) { d->SetState(static_cast<ArgU1*>(a)->v); })->v = bits;
}

void ZRGL_Proxy::SetCamera(ZRGL_RenderEyeTypes eye, gvector* position, gvector* direction, gvector* up)
{
    if (!position)
        _ZRassert("pos!=NULL", kProxySource, __LINE__);
    if (!direction)
        _ZRassert("lookat!=NULL", kProxySource, __LINE__);
    if (!up)
        _ZRassert("_up!=NULL", kProxySource, __LINE__);
    // A camera for an eye out of range is still recorded, but no copy changes.
    if (eye >= 0 && eye < kZRGLNumEyes) {
        m_cameras[eye] = {*position, *direction, *up};
        if (m_driver)
            m_driver->ViewMatrix(m_view[eye], *position, *direction, *up);
    }
    // Setting a camera makes the model matrix the target of later matrix calls again.
    m_matrixtarget = -1;
    // The driver rebuilds its projection with the camera (flipped while a texture is the
    // target), replacing one set by SetProjectionMatrix: so do the copies.
    RebuildProjections();
    auto* a = Record<ArgCamera>(+[](ZRGL* d, void* p) {
        auto* c = static_cast<ArgCamera*>(p);
        d->SetCamera(ZRGL_RenderEyeTypes(c->eye), &c->position, &c->lookat, &c->up);
    });
    a->eye = eye;
    a->position = *position;
    a->lookat = *direction;
    a->up = *up;
}

void ZRGL_Proxy::SetMatrix(const zrmatrix& m)
{
    // With a texture unit selected the matrix belongs to that unit, so the model matrix copy stays
    // as it is.
    if (m_matrixtarget == -1)
        copymat(m, m_matcur);
    copymat(m, Record<ArgMat>(+[](ZRGL* d, void* a) { d->SetMatrix(static_cast<ArgMat*>(a)->m); })->m);
}

void ZRGL_Proxy::SetViewMatrix(const zrmatrix& m)
{
    // With this switch on, the copy has its x axis mirrored, while the record carries the matrix
    // as given. Only the copy of the first eye changes.
    if (m_driver && m_driver->IsEnabled(ZRGL_ENABLE(18))) {
        zrmatrix mirror;
        identitymat(mirror);
        scalemat(mirror, -1.0f, 1.0f, 1.0f);
        multmat(mirror, m, m_view[0]);
    } else {
        copymat(m, m_view[0]);
    }
    copymat(m, Record<ArgMat>(+[](ZRGL* d, void* a) { d->SetViewMatrix(static_cast<ArgMat*>(a)->m); })->m);
}

void ZRGL_Proxy::SetProjectionMatrix(const zrmatrix& m)
{
    // Changes the first eye's copy only, and lasts until a call that rebuilds the projections,
    // such as SetFOV or SetViewport.
    copymat(m, m_proj[0]);
    copymat(m, Record<ArgMat>(+[](ZRGL* d, void* a) { d->SetProjectionMatrix(static_cast<ArgMat*>(a)->m); })->m);
}

// Each output is optional; for an eye out of range nothing is written.
void ZRGL_Proxy::GetCameraInfo(ZRGL_RenderEyeTypes eye, gvector* position, gvector* direction, gvector* up)
{
    if (eye < 0 || eye >= kZRGLNumEyes)
        return;
    if (position)
        *position = m_cameras[eye].position;
    if (direction)
        *direction = m_cameras[eye].lookat;
    if (up)
        *up = m_cameras[eye].up;
}

void ZRGL_Proxy::GetProjectionMatrix(ZRGL_RenderEyeTypes eye, zrmatrix& out)
{
    if (eye >= 0 && eye < kZRGLNumEyes)
        copymat(m_proj[eye], out);
}

void ZRGL_Proxy::GetModelMatrix(zrmatrix& out) { copymat(m_matcur, out); }

void ZRGL_Proxy::GetViewMatrix(ZRGL_RenderEyeTypes eye, zrmatrix& out)
{
    if (eye >= 0 && eye < kZRGLNumEyes)
        copymat(m_view[eye], out);
}

// The following matrix calls then go to this unit and leave the model matrix copy alone, until -1
// is given or a camera is set.
void ZRGL_Proxy::SetTextureTransform(int unit)
{
    m_matrixtarget = unit;
    Record<ArgI1>(+[](ZRGL* d, void* a) { d->SetTextureTransform(static_cast<ArgI1*>(a)->v); })->v = unit;
}

void ZRGL_Proxy::GetRenderTargetSize(float& width, float& height)
{
    width = m_rtwidth;
    height = m_rtheight;
}

// m_matdepth is the next free slot: the first push fills slot 0 and moves to 1, and the matching
// pop steps back to 0 and reads it.
void ZRGL_Proxy::PushMatrix()
{
    if (m_matrixtarget == -1) {
        copymat(m_matcur, m_matstack[m_matdepth]);
        if (m_matdepth < kZRProxyMatrixDepth - 1)
            m_matdepth++;
    }
    Append(+[](ZRGL* d, void*) { d->PushMatrix(); }, 0);
}

void ZRGL_Proxy::PopMatrix()
{
    if (m_matrixtarget == -1) {
        if (m_matdepth > 0)
            m_matdepth--;
        copymat(m_matstack[m_matdepth], m_matcur);
    }
    Append(+[](ZRGL* d, void*) { d->PopMatrix(); }, 0);
}

void ZRGL_Proxy::MultiplyMatrix(const zrmatrix& m)
{
    if (m_matrixtarget == -1) {
        // The product goes to a separate matrix because m_matcur is one of the factors.
        zrmatrix out;
        multmat(m_matcur, m, out);
        copymat(out, m_matcur);
    }
    copymat(m, Record<ArgMat>(+[](ZRGL* d, void* a) { d->MultiplyMatrix(static_cast<ArgMat*>(a)->m); })->m);
}

void ZRGL_Proxy::IdentityMatrix()
{
    if (m_matrixtarget == -1)
        identitymat(m_matcur);
    Append(+[](ZRGL* d, void*) { d->IdentityMatrix(); }, 0);
}

void ZRGL_Proxy::TranslateMatrix(const gvector& v)
{
    if (m_matrixtarget == -1)
        translatemat(m_matcur, v);
    Record<ArgVec>(+[](ZRGL* d, void* a) { d->TranslateMatrix(static_cast<ArgVec*>(a)->v); })->v = v;
}

void ZRGL_Proxy::RotateMatrix(const quaternion& q)
{
    if (m_matrixtarget == -1)
        rotatemat(m_matcur, q);
    Record<ArgQuat>(+[](ZRGL* d, void* a) { d->RotateMatrix(static_cast<ArgQuat*>(a)->q); })->q = q;
}

void ZRGL_Proxy::RotateEulerMatrix(float angle, const gvector& axis)
{
    if (m_matrixtarget == -1) {
        // The driver turns the model matrix by the textbook rotation: the transpose of the
        // library's builder.
        zrmatrix t, r, out;
        rotateanglemat(t, axis, angle);
        // Destination first here, whereas copymat takes its source first.
        TransposeMatrix(r, t);
        multmat(m_matcur, r, out);
        copymat(out, m_matcur);
    }
    auto* a = Record<ArgAngleAxis>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgAngleAxis*>(p);
        d->RotateEulerMatrix(s->angle, s->axis);
    });
    a->angle = angle;
    a->axis = axis;
}

void ZRGL_Proxy::ScaleMatrix(const gvector& v)
{
    if (m_matrixtarget == -1)
        scalemat(m_matcur, v);
    Record<ArgVec>(+[](ZRGL* d, void* a) { d->ScaleMatrix(static_cast<ArgVec*>(a)->v); })->v = v;
}

// Answered by the driver at once, without a record, since the caller needs the matrix now. Without
// a driver out is left as it was.
void ZRGL_Proxy::OrthoProjectionMatrix(zrmatrix& out, const gvector& minimum, const gvector& maximum)
{
    if (m_driver)
        m_driver->OrthoProjectionMatrix(out, minimum, maximum);
}

void ZRGL_Proxy::ProjectionMatrix(zrmatrix& out, float fov, float heightOverWidth, float znear, float zfar)
{
    if (m_driver)
        m_driver->ProjectionMatrix(out, fov, heightOverWidth, znear, zfar);
}

void ZRGL_Proxy::ViewMatrix(zrmatrix& out, const gvector& position, const gvector& direction, const gvector& up)
{
    if (m_driver)
        m_driver->ViewMatrix(out, position, direction, up);
}

void ZRGL_Proxy::SetViewport(float x, float y, float width, float height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    auto* a = Record<ArgF4>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgF4*>(p);
        d->SetViewport(s->v[0], s->v[1], s->v[2], s->v[3]);
    });
    std::memcpy(a->v, m_viewport, sizeof a->v);
    // The viewport replaces an aspect set by SetAspect. On a 640 by 480 target, width 1 and height
    // 0.5 give 240 / 640 = 0.375. The aspect must be updated before the projections that use it.
    UpdateAspect();
    RebuildProjections();
}

// The caller provides room for four floats.
void ZRGL_Proxy::GetViewport(float* out) { std::memcpy(out, m_viewport, sizeof m_viewport); }

void ZRGL_Proxy::SetScissorRect(float x, float y, float width, float height)
{
    m_scissor[0] = x;
    m_scissor[1] = y;
    m_scissor[2] = width;
    m_scissor[3] = height;
    auto* a = Record<ArgF4>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgF4*>(p);
        d->SetScissorRect(s->v[0], s->v[1], s->v[2], s->v[3]);
    });
    std::memcpy(a->v, m_scissor, sizeof a->v);
}

void ZRGL_Proxy::GetScissorRect(float* out) { std::memcpy(out, m_scissor, sizeof m_scissor); }

void ZRGL_Proxy::Set2DOffset(float x, float y)
{
    m_offset2d[0] = x;
    m_offset2d[1] = y;
    auto* a = Record<ArgF2>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgF2*>(p);
        d->Set2DOffset(s->v[0], s->v[1]);
    });
    a->v[0] = x;
    a->v[1] = y;
}

void ZRGL_Proxy::Get2DOffset(float& x, float& y)
{
    x = m_offset2d[0];
    y = m_offset2d[1];
}

void ZRGL_Proxy::FogMode(int mode)
{
    // The fog mode, density, start and end have no copy here and cannot be read back from the
    // proxy; they only reach the driver.
    Record<ArgI1>(+[](ZRGL* d, void* a) { d->FogMode(static_cast<ArgI1*>(a)->v); })->v = mode;
}

void ZRGL_Proxy::FogDensity(float density)
{
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->FogDensity(static_cast<ArgF1*>(a)->v); })->v = density;
}

void ZRGL_Proxy::FogStart(float start)
{
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->FogStart(static_cast<ArgF1*>(a)->v); })->v = start;
}

void ZRGL_Proxy::FogEnd(float end)
{
    Record<ArgF1>(+[](ZRGL* d, void* a) { d->FogEnd(static_cast<ArgF1*>(a)->v); })->v = end;
}

void ZRGL_Proxy::FogColor(const gcolor& color)
{
    m_fogcolor = color;
    Record<ArgColor>(+[](ZRGL* d, void* a) { d->FogColor(static_cast<ArgColor*>(a)->c); })->c = color;
}

void ZRGL_Proxy::FogEnable(int on)
{
    // Bit 0x1 belongs to fog alone and is the one bit that a partial RefreshState keeps.
    if (on)
        m_switches |= 0x1;
    else
        m_switches &= ~0x1u;
    Record<ArgI1>(+[](ZRGL* d, void* a) { d->FogEnable(static_cast<ArgI1*>(a)->v); })->v = on;
}

namespace {
// The switch-word bit of the ids kept as bits (0 for the others).
uint32_t SwitchBit(int id)
{
    switch (id) {
    case 0: return 0x8;
    case 2: return 0x10;
    case 4: return 0x2;
    case 14: return 0x20;
    case 15: return 0x40;
    case 17: return 0x80;
    case 18: return 0x100;
    default: return 0;
    }
}
}  // namespace

int ZRGL_Proxy::IsEnabled(ZRGL_ENABLE id)
{
    switch (int(id)) {
    case 0: case 2: case 4: case 14: case 15: case 17: case 18:
        // Returns the masked bit, not 1: id 18 answers 256 when on. Callers should compare with
        // zero.
        return int(m_switches & SwitchBit(id));
    case 7:
        // Not kept in the copy, so the driver is asked directly on the calling thread.
        return m_driver ? m_driver->IsEnabled(id) : 0;
    case 5: case 8: case 9: case 10: case 11: case 12: case 13: case 22: case 23: case 24:
        return m_values[id];
    default:
        ZRGLProxyUnsupported(__LINE__);
    }
}

// Updates the copy and records the call. Fewer ids are accepted than IsEnabled can read: 5, 7, 17,
// 18 and 24 end in the assert and are not recorded.
void ZRGL_Proxy::Enable(ZRGL_ENABLE id, int value)
{
    switch (int(id)) {
    case 0: case 2: case 4: case 14: case 15:
        // The copy keeps only on or off, while the driver gets the full value: after 5 for id 4
        // the driver receives 5 and IsEnabled answers 2.
        if (value)
            m_switches |= SwitchBit(id);
        else
            m_switches &= ~SwitchBit(id);
        break;
    case 8: case 9: case 10: case 11: case 12: case 13: case 22: case 23:
        m_values[id] = value;
        break;
    default:
        ZRGLProxyUnsupported(__LINE__);
    }
    auto* a = Record<ArgEnable>(+[](ZRGL* d, void* p) {
        auto* s = static_cast<ArgEnable*>(p);
        d->Enable(ZRGL_ENABLE(s->id), s->value);
    });
    a->id = id;
    a->value = value;
}
