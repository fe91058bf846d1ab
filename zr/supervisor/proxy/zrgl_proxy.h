// ZRGL_Proxy: the render-thread proxy. A ZRGL that records the calls of one recording thread
// into two command buffers, answers questions from its own copy of the renderer state and
// lets the render thread replay each finished buffer, in order, on the real driver. Input
// goes the other way through two event rings filled on the render thread. Textures, buffers
// and shader programs made through the proxy are small proxy-side objects that the replay of
// the creating record fills in.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/utils/zrringbuffer.h"

// Whether a buffer proxy accepts a lock of bytes at offset (bytes 0: the whole buffer).
bool ProxyLockRangeValid(unsigned offset, unsigned bytes, unsigned total);

struct DriverInfo;
class ZRGL_Proxy;

// The supervisor's operations that a proxy runs on its behalf: the driver switch it replays on
// the render thread, and the texture reload after a lost renderer that the game thread takes
// from the first proxy. The supervisor installs its own when it starts; a null one is skipped.
struct ZRProxySupervisorCalls {
    int (*switchVideoDriverDirect)(DriverInfo* record, int width, int height, int bpp) = nullptr;
    void (*reloadAllTextures)() = nullptr;
};
extern ZRProxySupervisorCalls g_proxySupervisorCalls;

// A record's replay: called on the render thread with the driver being replayed on and the
// record's arguments.
typedef void (*ZRProxyReplayFunc)(ZRGL* driver, void* args);

// The 16-byte header of a command record; the arguments follow it.
struct ZRProxyRecordHeader {
    ZRProxyReplayFunc replay;
    uint32_t size;      // a multiple of 16, header included
    uint32_t reserved;  // not written
};
static_assert(sizeof(ZRProxyRecordHeader) == 16);

// The size of a record with the given argument bytes.
constexpr uint32_t ZRProxyRecordSize(size_t argbytes) { return uint32_t((16 + argbytes + 15) & ~size_t(15)); }

// A growable byte array; start is always 0, end is the bytes used.
class ZRSimpleBuffer {
public:
    ZRSimpleBuffer() = default;
    ZRSimpleBuffer(const ZRSimpleBuffer&) = delete;
    ZRSimpleBuffer& operator=(const ZRSimpleBuffer&) = delete;
    virtual ~ZRSimpleBuffer();
    // Adds the given number of bytes of capacity.
    virtual void Grow(unsigned bytes) = 0;

    bool IsEmpty() const { return end == start; }

    unsigned char* data = nullptr;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t capacity = 0;
};

// One command buffer of a proxy: 1 MiB at first, growing in whole MiB, never shrinking.
class CommandBuffer : public ZRSimpleBuffer {
public:
    static constexpr unsigned kStep = 0x100000;
    CommandBuffer();
    ~CommandBuffer() override;
    void Grow(unsigned bytes) override;
};

// A release ring: a byte ring that doubles instead of failing when a write does not fit.
class ZRSimpleLockBuffer final : public ZRRingBuffer {
public:
    explicit ZRSimpleLockBuffer(unsigned size);
    ~ZRSimpleLockBuffer();
    void WaitForSpace(unsigned bytesWanted) override;

private:
    std::mutex m_lock;
};

// Kinds of release entries.
enum : uint32_t {
    ZRPROXY_RELEASE_IMAGE = 0,
    ZRPROXY_RELEASE_TEXTURE = 1,
    ZRPROXY_RELEASE_STAGING = 2,
    ZRPROXY_RELEASE_VB = 3,
    ZRPROXY_RELEASE_IB = 4,
    ZRPROXY_RELEASE_CB = 5,
};

// A texture made through a proxy. Its leading fields line up with ZRTexture, so a driver that
// reads a texture record's first field finds the driver texture.
struct ZRGLTexture_Proxy {
    ZRGLTexture* texture = nullptr;  // written by replays only
    void* nullname = nullptr;
    uint32_t flags = 0;
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    int32_t zero = 0;
};
static_assert(offsetof(ZRGLTexture_Proxy, flags) == 16);
// A texture handle stays registered with the proxy that made it until the handle's release
// is collected; a proxy that goes away frees the handles its textures still hold (the texture
// records do not give their driver textures back at shutdown).
class ZRGL_Proxy;
void RegisterProxyTexture(const ZRGL_Proxy* owner, ZRGLTexture_Proxy* handle);
void ForgetProxyTexture(ZRGLTexture_Proxy* handle);
void FreeProxyTextures(const ZRGL_Proxy* owner);
static_assert(offsetof(ZRGLTexture_Proxy, width) == 20);
static_assert(offsetof(ZRGLTexture_Proxy, height) == 24);

// A replay lock: taken by the recording thread for the buffer it writes and tried by the
// render thread before it replays that buffer. Unlike a plain mutex it may be left held when
// the recording thread ends.
class ZRProxyReplayLock {
public:
    void lock();
    bool try_lock();
    void unlock();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_held = false;
};

// The pending lock of a buffer proxy.
struct ZRProxyLock {
    unsigned flags = 0;
    unsigned bytes = 0;
    unsigned offset = 0;
    void* staging = nullptr;
};

class ZRGLVB_Proxy : public ZRGLVB {
public:
    ~ZRGLVB_Proxy() override;
    unsigned GetFVF() override { return fvf; }
    int BufferSubData(unsigned, unsigned, const void*) override;
    int BufferData(unsigned, const void*, unsigned) override;
    int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) override;
    int Unlock() override;
    unsigned GetID() const override { return 0; }

    ZRGLVB* driverbuffer = nullptr;
    void* cpucopy = nullptr;
    ZRGL_Proxy* owner = nullptr;
    unsigned count = 0, total = 0, fvf = 0, usage = 0;
    ZRProxyLock pending;
};

class ZRGLIB_Proxy : public ZRGLIB {
public:
    ~ZRGLIB_Proxy() override;
    int BufferSubData(unsigned, unsigned, const void*) override;
    int BufferData(unsigned, const void*, unsigned) override;
    int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) override;
    int Unlock() override;
    unsigned GetID() const override { return 0; }

    ZRGLIB* driverbuffer = nullptr;
    void* cpucopy = nullptr;
    ZRGL_Proxy* owner = nullptr;
    unsigned total = 0, indexbytes = 0, usage = 0;
    ZRProxyLock pending;
};

class ZRGLCB_Proxy : public ZRGLCB {
public:
    ~ZRGLCB_Proxy() override;
    int BufferSubData(unsigned, unsigned, const void*) override;
    int BufferData(unsigned, const void*, unsigned) override;
    int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) override;
    int Unlock() override;
    unsigned GetID() const override { return 0; }

    ZRGLCB* driverbuffer = nullptr;
    void* cpucopy = nullptr;
    ZRGL_Proxy* owner = nullptr;
    unsigned total = 0, second = 0;
    ZRProxyLock pending;
};

// A driver program wrapped for recording: its setters record into the render proxy passed
// as their ZRGL argument; the queries go to the program at once.
class ZRGLEffect_Proxy : public ZRGLEffect {
public:
    explicit ZRGLEffect_Proxy(ZRGLEffect* wrapped, int directx) : program(wrapped), dxflag(directx) {}
    ~ZRGLEffect_Proxy() override;
    int SetData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element) override;
    int SetIData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element) override;
    int SetVector4(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetVector3(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetVector2(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetVector1(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetMatrix(ZRGLBindIter* bind, const float* m, ZRGL* gl, int element) override;
    int SetTexture(ZRGLBindIter* bind, const ZRGLTexture* texture, int unit, ZRGL* gl) override;
    int SetConstantBuffer(ZRGLBindIter* bind, ZRGLCB* buffer, ZRGL* gl) override;
    int GetBindByName(const char* name, ZRGLBindIter* bind) override;
    void FreeBindIter(ZRGLBindIter* bind) override;
    int IsBindValid(ZRGLBindIter* bind, ZRGL* gl) override;
    const char* GetProgramName() override;
    void DumpShaderCode(const char* file) override;

    ZRGLEffect* const program;  // not owned; may be null
    const int32_t dxflag;       // the renderer's display name contains "DirectX"
};

// Ends the program for an operation that a render proxy does not support.
[[noreturn]] void ZRGLProxyUnsupported(unsigned line);

// A new wrapper of a driver program; the flag from the renderer's display name.
ZRGLEffect_Proxy* CreateEffectProxy(ZRGL* renderer, ZRGLEffect* program);
// Deletes the wrapper (null does nothing); the wrapped program is not touched.
void DestroyEffectProxy(ZRGL* renderer, ZRGLEffect_Proxy* proxy);

inline constexpr int kZRProxyLights = 8;
inline constexpr int kZRProxyMatrixDepth = 20;  // the matrix library's stack slots

class ZRGL_Proxy : public ZRGL {
public:
    ZRGL_Proxy();
    ~ZRGL_Proxy() override;

    // ---- The proxy's own operations ----
    // ResetState, ConnectDriver, then RefreshState from the driver (not full).
    void Attach(ZRGL* driver);
    // Stores the driver, registers the four input-queue callbacks on it and fills the
    // query cache.
    void ConnectDriver(ZRGL* driver);
    // Takes the replay lock of buffer 0; the recording thread calls it once first.
    void BeginRecording();
    // Hands the current buffer over and waits until the render thread has replayed it.
    void FlushAndWait();
    // Appends a record that replays the other proxy's ready buffer on the same driver.
    void RecordProxyReplay(ZRGL_Proxy* other);
    // Runs the supervisor's renderer switch on the render thread; its result.
    int SwitchDriver(DriverInfo* record, const ZRGLDispMode* mode);
    // Releases what the current buffer's release ring holds.
    void CollectGarbage();
    void RequestTextureReload() { m_texturereload.store(1, std::memory_order_release); }
    void RequestResourceReload() { m_resourcereload.store(1, std::memory_order_release); }
    void ResetState();
    // Copies the renderer state from the source (the driver or another proxy).
    void RefreshState(ZRGL* source, bool full);

    ZRGL* GetDriver() const { return m_driver; }
    bool IsQuitting() const { return m_quit.load(std::memory_order_acquire); }
    int GetCaptureState() const { return m_capture; }
    int GetCharInput() const { return m_charinput; }
    unsigned GetGameIndex() const { return m_gameindex; }
    ZRGLTexture_Proxy* GetCurrentRenderTarget() const { return m_rendertarget; }
    ZRMaterial* GetCurrentMaterial() const { return m_material; }
    // Bytes recorded in the buffer the recording thread writes (for tests and statistics).
    const CommandBuffer& GetRecordingBuffer() const { return m_buffers[m_gameindex]; }
    // Bytes of release entries waiting in the release ring of buffer i.
    unsigned GetPendingReleaseBytes(int i) const { return m_release[i]->GetUsedSpace(); }

    // ---- ZRGL ----
    char* GetClipboardText() override;
    void FreeClipboardText(char* text) override;
    void SetClipboardText(const char* text, unsigned length) override;
    ZRGLDispInfo* GetDispInfo() override;
    int GetVideoMemory() override { return m_videomemory; }
    int SetMode(int mode, const char* title) override;
    int GetMode() override;
    void CloseDisp() override;
    int SetCursor(unsigned hotx, unsigned hoty, GImage* image) override;
    int OnSetCursor() override;
    int ShowCursor(bool show) override;
    int CaptureMouse(int on) override;
    int CaptureChar(int on) override;
    int Flip() override;
    void Flush() override;
    const char* QueryInfo(const char* key) override;
    int GetPolys() const override { return m_polys.load(std::memory_order_relaxed); }
    int GetVerts() const override { return m_verts.load(std::memory_order_relaxed); }
    int GetDrawCalls() const override { return m_drawcalls; }
    void SetFOV(float degrees) override;
    void SetAspect(float heightOverWidth) override;
    void SetProjectionOffset(const gvector& scale, const gvector& offset) override;
    void SetNearZClip(float z) override;
    void SetFarZClip(float z) override;
    void SetOrthoProjectionMatrix(const gvector& minimum, const gvector& maximum) override;
    void SetAmbientLight(float r, float g, float b) override;
    void GetAmbientLight(float& r, float& g, float& b) const override;
    float GetFOV() const override { return m_fov; }
    float GetNearZClip() const override { return m_near; }
    float GetFarZClip() const override { return m_far; }
    void* GetBuffer(unsigned& pitch) override;
    int ReleaseBuffer() override;
    void ScreenDump(const char* file) override;
    int CLS(int buffers) override;
    void SetClearColor(float r, float g, float b, float a) override;
    void SetClearDepth(float depth) override;
    void SetClearStencil(unsigned stencil) override;
    int GameMsgPump(int arg) override;
    int RenderMsgPump(int arg) override;
    operator int() const override;
    ZRGLTexture* NewTexture(GImage* image, int flags) override;
    void SetRenderTarget(ZRGLTexture* target, int arg) override;
    void ModifyTexture(GImage* image, ZRGLTexture* texture) override;
    void DeleteTexture(ZRGLTexture* texture) override;
    void UnloadTextures() override;
    int BeginScene() override;
    void SetState(unsigned bits) override;
    int SetMaterial(ZRMaterial* material) override;
    void RenderPrimitive(ZRPrimitive* primitive, unsigned instances) override;
    void EndScene() override;
    int RenderFrame() override;
    void SetCamera(ZRGL_RenderEyeTypes eye, gvector* position, gvector* direction, gvector* up) override;
    void SetMatrix(const zrmatrix& m) override;
    void SetViewMatrix(const zrmatrix& m) override;
    void SetProjectionMatrix(const zrmatrix& m) override;
    void GetCameraInfo(ZRGL_RenderEyeTypes eye, gvector* position, gvector* direction, gvector* up) override;
    void GetProjectionMatrix(ZRGL_RenderEyeTypes eye, zrmatrix& out) override;
    void GetModelMatrix(zrmatrix& out) override;
    void GetViewMatrix(ZRGL_RenderEyeTypes eye, zrmatrix& out) override;
    void SetTextureTransform(int unit) override;
    void GetRenderTargetSize(float& width, float& height) override;
    void PushMatrix() override;
    void PopMatrix() override;
    void MultiplyMatrix(const zrmatrix& m) override;
    void IdentityMatrix() override;
    void TranslateMatrix(const gvector& v) override;
    void RotateMatrix(const quaternion& q) override;
    void RotateEulerMatrix(float angle, const gvector& axis) override;
    void ScaleMatrix(const gvector& v) override;
    void OrthoProjectionMatrix(zrmatrix& out, const gvector& minimum, const gvector& maximum) override;
    void ProjectionMatrix(zrmatrix& out, float fov, float heightOverWidth, float znear, float zfar) override;
    void ViewMatrix(zrmatrix& out, const gvector& position, const gvector& direction, const gvector& up) override;
    void SetViewport(float x, float y, float width, float height) override;
    void GetViewport(float* out) override;
    void SetScissorRect(float x, float y, float width, float height) override;
    void GetScissorRect(float* out) override;
    void Set2DOffset(float x, float y) override;
    void Get2DOffset(float& x, float& y) override;
    void FogMode(int mode) override;
    void FogDensity(float density) override;
    void FogStart(float start) override;
    void FogEnd(float end) override;
    void FogColor(const gcolor& color) override;
    void GetFogColor(gcolor& out) const override { out = m_fogcolor; }
    void FogEnable(int on) override;
    int IsFogEnabled() override { return (m_switches & 0x1) ? 1 : 0; }
    void DepthEnable(int on) override;
    void DepthFunc(ZRGL_CMP_FUNC func) override;
    void DepthWriteEnable(int on) override;
    void DepthBias(float factor, float units) override;
    int HasStencil() override;
    void StencilEnable(int on) override;
    void StencilFunc(ZRGL_CMP_FUNC func, int reference, unsigned mask) override;
    void StencilWriteMask(unsigned mask) override;
    void StencilOp(ZRGL_STENCIL_OP fail, ZRGL_STENCIL_OP depthfail, ZRGL_STENCIL_OP pass) override;
    void BlendEnable(int on) override;
    void BlendFunc(ZRGL_BLEND_OP source, ZRGL_BLEND_OP destination) override;
    void AlphaTestEnable(int on) override;
    void AlphaTestFunc(ZRGL_CMP_FUNC func, float reference) override;
    int AddLight(ZRLight* light) override;
    void RemoveLight(int index) override;
    void EnableLight(int index, int on) override;
    ZRLight* GetLight(int index) override;
    void UpdateLight(int index, ZRLight* light) override;
    const char* GetShaderFileExt() override;
    ZRGLEffect* CreateVertexProgram(const char* source, unsigned length, unsigned fvf) override;
    ZRGLEffect* CreatePixelProgram(const char* source, unsigned length) override;
    ZRGLEffect* CreateFullProgram(ZRGLEffect* vertex, ZRGLEffect* pixel) override;
    void DestroyProgram(ZRGLEffect* program) override;
    void SetVertexProgram(const ZRGLEffect* program) override;
    void SetPixelProgram(const ZRGLEffect* program) override;
    void UseFullProgram(const ZRGLEffect* program) override;
    void InvalidateProgram(ZRGLEffect* program) override;
    ZRGLCB* CreateConstantBuffer(unsigned bytes, unsigned second) override;
    void DestroyConstantBuffer(ZRGLCB* buffer) override;
    ZRGLVB* CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned usage) override;
    void DestroyVertexBuffer(ZRGLVB* buffer) override;
    ZRGLIB* CreateIndexBuffer(unsigned bytes, unsigned indexBytes, unsigned usage) override;
    void DestroyIndexBuffer(ZRGLIB* buffer) override;
    void RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* primitive, unsigned instances) override;
    DLLoptions* GetOptions() override;
    void SetOptions(DLLoptions* options) override;
    int IsEnabled(ZRGL_ENABLE id) override;
    void Enable(ZRGL_ENABLE id, int value) override;
    void SetTexture(int unit, const ZRGLTexture* texture) override;
    void SetTextureState(ZRGLTexture* texture, ZRGL_TEXTURESTAGESTATE state, unsigned value) override;
    void SetRenderState(ZRGL_RENDERSTATE state, unsigned value) override;
    int SetStageState(int stage, ZRGL_TEXTURESTAGESTATE state, unsigned value) override;
    int ValidateStages() override;
    int Do(unsigned command, void* data) override;

    // ---- Used by the records, the resources and the input queues ----
    // Appends a record and answers its argument area (valid until the next append).
    void* Append(ZRProxyReplayFunc replay, size_t argbytes, bool variable = false);
    template <class T>
    T* Record(ZRProxyReplayFunc replay)
    {
        return new (Append(replay, sizeof(T))) T;
    }
    // Queues an object for release once the current buffer has been replayed.
    void QueueRelease(uint32_t kind, void* object);

    struct LightSlot {
        int32_t driverindex = -1;
        ZRLight light;
    };

private:
    friend struct ZRGLProxyCore;
    friend struct ZRGLProxyRecords;
    friend struct ZRGLProxyResources;
    friend struct ZRGLProxyInput;

    // Replays every record of the buffer on the driver that driverref names (read again for
    // each record, since a switch record replaces it), then empties the buffer.
    static void ReplayBuffer(CommandBuffer& buffer, ZRGL* const* driverref);
    void CollectRing(int index);
    void MarkReplayed(int index);
    void WaitReplayed(int index);
    void RebuildProjections();
    void UpdateAspect();
    void RecordLight(int slot, ZRLight* light, bool add);
    void RecordMaterialCopy(ZRMaterial* material);
    void RecordCurrentMaterial();
    void TakePendingRequests(bool afterOptions);


    // The real driver (not owned).
    ZRGL* m_driver = nullptr;

    // ---- State copy (recording thread) ----
    ZRMaterial* m_material = nullptr;
    bool m_materialrecorded = false;  // the current material is in the current buffer
    ZRGLTexture_Proxy* m_rendertarget = nullptr;
    float m_viewport[4] = {0, 0, 1, 1};
    float m_scissor[4] = {0, 0, 1, 1};
    float m_fov = 0.5f, m_aspect = 1.0f, m_near = 1.0f, m_far = 100.0f;
    float m_offset2d[2] = {0, 0};
    float m_ambient[3] = {0, 0, 0};
    gcolor m_fogcolor{0, 0, 0, 0};
    struct Camera {
        gvector position, lookat, up;
    } m_cameras[kZRGLNumEyes];
    // The model matrix and its stack, kept as the matrix library keeps them: a push stores
    // the current matrix in slot depth and raises depth up to 19, a pop lowers it down to 0
    // and reloads the current matrix from that slot.
    int32_t m_matdepth = 0;
    zrmatrix m_matcur;
    zrmatrix m_matstack[kZRProxyMatrixDepth] = {};
    zrmatrix m_view[kZRGLNumEyes];
    zrmatrix m_proj[kZRGLNumEyes];
    int32_t m_matrixtarget = -1;
    ZRLight* m_lighttable[kZRProxyLights] = {};
    float m_rtwidth = 0, m_rtheight = 0;
    int32_t m_videomemory = 0;
    uint32_t m_switches = 0;
    int32_t m_values[25] = {};  // the value-kept ids, indexed by id
    void* m_keptpointer = nullptr;
    int32_t m_charinput = 0;
    int32_t m_capture = 0;
    std::atomic<int32_t> m_polys{0};
    std::atomic<int32_t> m_verts{0};
    int32_t m_drawcalls = 0;
    std::map<std::string, std::string> m_querycache;

    // ---- Light slots (render thread) ----
    LightSlot m_slots[kZRProxyLights];

    std::atomic<bool> m_quit{false};

    // ---- Buffers and their hand-over ----
    ZRProxyReplayLock m_replaylock[2];
    std::mutex m_bufmutex[2];
    std::condition_variable m_bufcond[2];
    bool m_replayed[2] = {true, true};
    uint32_t m_gameindex = 0;
    uint32_t m_renderindex = 0;
    CommandBuffer m_buffers[2];
    std::atomic<int32_t> m_texturereload{0};
    std::atomic<int32_t> m_resourcereload{0};
    ZRSimpleLockBuffer* m_release[2] = {};
    int32_t m_switchresult = 0;
};
