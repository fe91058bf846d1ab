// The renderer interface ZRGL, its resource classes and the records that cross it.
//
// The program and the renderer plug-ins are built separately from these declarations: the
// order of the virtual operations, their argument types and the layout of the base class
// and of the records are a binary contract. Never reorder, insert or remove anything here.
// The numbers that cross the interface are in zrgl_enums.h.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"
#include "zr/math/matrix.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/zrgl_enums.h"

// Host records that cross the interface by pointer; the driver reads them during the call.
struct ZRPrimitive;
struct ZRMaterial;
class ZRLight;
class GImage;

class ZRGL;

// An opaque driver texture made by NewTexture and destroyed by DeleteTexture.
class ZRGLTexture;

// The handle of one bound shader parameter, owned by the caller; its contents belong to the
// driver. A failed lookup and FreeBindIter leave it invalid.
struct ZRGLBindIter {
    uint32_t data[4];
};
static_assert(sizeof(ZRGLBindIter) == 16);

// One display mode (24 bytes); a mode number is an index into ZRGLDispInfo::modes.
struct ZRGLDispMode {
    int32_t width;
    int32_t height;
    int32_t bpp;
    int32_t kind;    // low byte: 1 for 16-bit modes, 2 otherwise
    uint64_t extra;  // 0 for listed modes
};
static_assert(sizeof(ZRGLDispMode) == 24);
static_assert(offsetof(ZRGLDispMode, width) == 0);
static_assert(offsetof(ZRGLDispMode, height) == 4);
static_assert(offsetof(ZRGLDispMode, bpp) == 8);
static_assert(offsetof(ZRGLDispMode, kind) == 12);
static_assert(offsetof(ZRGLDispMode, extra) == 16);

// The display information of a driver; static for the driver's lifetime.
struct ZRGLDispInfo {
    const char* name;          // display name, e.g. "OpenGL 4 ZRGL driver"
    const char* const* modenames;  // null-terminated, "%dx%d %dbpp" per mode
    void* reserved;            // null
    ZRGLDispMode* modes;
    int32_t nummodes;
};
static_assert(offsetof(ZRGLDispInfo, name) == 0);
static_assert(offsetof(ZRGLDispInfo, modenames) == 8);
static_assert(offsetof(ZRGLDispInfo, reserved) == 16);
static_assert(offsetof(ZRGLDispInfo, modes) == 24);
static_assert(offsetof(ZRGLDispInfo, nummodes) == 32);
static_assert(sizeof(ZRGLDispInfo) == 40);

// One driver option (24 bytes): its display name, its null-terminated choice names and the
// selected choice (0-based).
struct DLLoption {
    const char* name;
    const char* const* choices;
    int32_t selected;
};
static_assert(sizeof(DLLoption) == 24);
static_assert(offsetof(DLLoption, name) == 0);
static_assert(offsetof(DLLoption, choices) == 8);
static_assert(offsetof(DLLoption, selected) == 16);

// The driver's option list; the record and its strings belong to the driver, the host only
// rewrites the selected indices and hands the record back to SetOptions.
struct DLLoptions {
    DLLoption* options;
    int32_t numoptions;
};
static_assert(sizeof(DLLoptions) == 16);
static_assert(offsetof(DLLoptions, options) == 0);
static_assert(offsetof(DLLoptions, numoptions) == 8);

// A compiled shader program of the driver.
class ZRGLCB;
class ZRGLEffect {
public:
    virtual ~ZRGLEffect();
    virtual int SetData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element) = 0;
    virtual int SetIData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element) = 0;
    virtual int SetVector4(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) = 0;
    virtual int SetVector3(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) = 0;
    virtual int SetVector2(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) = 0;
    virtual int SetVector1(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) = 0;
    virtual int SetMatrix(ZRGLBindIter* bind, const float* m, ZRGL* gl, int element) = 0;
    virtual int SetTexture(ZRGLBindIter* bind, const ZRGLTexture* texture, int unit, ZRGL* gl) = 0;
    virtual int SetConstantBuffer(ZRGLBindIter* bind, ZRGLCB* buffer, ZRGL* gl) = 0;
    virtual int GetBindByName(const char* name, ZRGLBindIter* bind) = 0;
    virtual void FreeBindIter(ZRGLBindIter* bind) = 0;
    virtual int IsBindValid(ZRGLBindIter* bind, ZRGL* gl) = 0;
    virtual const char* GetProgramName() = 0;
    virtual void DumpShaderCode(const char* file) = 0;
};

// A vertex buffer. The writers and Lock answer 0 when the range does not fit.
class ZRGLVB {
public:
    virtual ~ZRGLVB();
    virtual unsigned GetFVF() = 0;
    virtual int BufferSubData(unsigned offset, unsigned bytes, const void* data) = 0;
    virtual int BufferData(unsigned bytes, const void* data, unsigned usage) = 0;
    // bytes 0: the whole buffer; offset 0 and bytes 0 also discard the old contents.
    virtual int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) = 0;
    virtual int Unlock() = 0;
    virtual unsigned GetID() const = 0;
};

// An index buffer.
class ZRGLIB {
public:
    virtual ~ZRGLIB();
    virtual int BufferSubData(unsigned offset, unsigned bytes, const void* data) = 0;
    virtual int BufferData(unsigned bytes, const void* data, unsigned usage) = 0;
    virtual int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) = 0;
    virtual int Unlock() = 0;
    virtual unsigned GetID() const = 0;
};

// A constant buffer (only the render proxy's companion class makes one).
class ZRGLCB {
public:
    virtual ~ZRGLCB();
    virtual int BufferSubData(unsigned offset, unsigned bytes, const void* data) = 0;
    virtual int BufferData(unsigned bytes, const void* data, unsigned usage) = 0;
    virtual int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) = 0;
    virtual int Unlock() = 0;
    virtual unsigned GetID() const = 0;
};

// The input and resource callbacks a driver calls.
typedef void (*ZRGLCharFunc)(unsigned char character, void* user);
typedef void (*ZRGLKeyFunc)(int key, int pressed, unsigned modifiers, void* user);
typedef void (*ZRGLMouseMoveFunc)(float x, float y, float z, float w, unsigned modifiers, void* user);
typedef void (*ZRGLMouseButtonFunc)(int event, float x, float y, float z, float w, unsigned modifiers,
                                    void* user);
typedef void (*ZRGLLoadFunc)(void* user);

// Indices of the callback arrays of the base class.
enum : int {
    ZRGL_CB_CHAR = 0,
    ZRGL_CB_KEY = 1,
    ZRGL_CB_MOUSEMOVE = 2,
    ZRGL_CB_MOUSEBUTTON = 3,
    ZRGL_CB_LOADTEXTURES = 4,
    ZRGL_CB_LOADUNMANAGED = 5,
    ZRGL_NUM_CALLBACKS = 6,
};

// The renderer interface. 140 virtual slots (the destructor takes two). The drivers and the
// render proxy put their own fields behind the base part, which ends at offset 184.
class ZRGL {
public:
    ZRGL();
    ZRGL(const ZRGL&) = delete;
    ZRGL& operator=(const ZRGL&) = delete;

    // Slots 0 and 1.
    virtual ~ZRGL();
    virtual char* GetClipboardText() = 0;
    virtual void FreeClipboardText(char* text) = 0;
    virtual void SetClipboardText(const char* text, unsigned length) = 0;
    virtual ZRGLDispInfo* GetDispInfo() = 0;
    virtual int GetVideoMemory() = 0;
    virtual int SetMode(int mode, const char* title) = 0;
    virtual int GetMode() = 0;
    virtual void CloseDisp() = 0;
    virtual int SetCursor(unsigned hotx, unsigned hoty, GImage* image) = 0;
    virtual int OnSetCursor() = 0;  // slot 11
    virtual int ShowCursor(bool show) = 0;
    virtual int CaptureMouse(int on) = 0;
    virtual int CaptureChar(int on) = 0;
    virtual int Flip() = 0;
    virtual void Flush();
    virtual const char* QueryInfo(const char* key) = 0;
    virtual int GetPolys() const = 0;
    virtual int GetVerts() const = 0;
    virtual int GetDrawCalls() const = 0;
    virtual void SetFOV(float degrees) = 0;  // slot 21
    virtual void SetAspect(float heightOverWidth) = 0;
    virtual void SetProjectionOffset(const gvector& scale, const gvector& offset) = 0;
    virtual void SetNearZClip(float z) = 0;
    virtual void SetFarZClip(float z) = 0;
    virtual void SetOrthoProjectionMatrix(const gvector& minimum, const gvector& maximum) = 0;
    virtual void SetAmbientLight(float r, float g, float b) = 0;
    virtual void GetAmbientLight(float& r, float& g, float& b) const = 0;
    virtual float GetFOV() const = 0;
    virtual float GetNearZClip() const = 0;
    virtual float GetFarZClip() const = 0;  // slot 31
    virtual unsigned long RGBindex(unsigned long rgb) const;
    virtual unsigned long RGBofIndex(unsigned long pixel, int bpp) const;
    virtual void* GetBuffer(unsigned& pitch) = 0;
    virtual int ReleaseBuffer() = 0;
    virtual void ScreenDump(const char* file) = 0;
    virtual int CLS(int buffers) = 0;
    virtual void SetClearColor(float r, float g, float b, float a) = 0;
    virtual void SetClearDepth(float depth) = 0;
    virtual void SetClearStencil(unsigned stencil) = 0;
    virtual void CharCallback(ZRGLCharFunc func, void* user);  // slot 41
    virtual void KeyCallback(ZRGLKeyFunc func, void* user);
    virtual void MouseMoveCallback(ZRGLMouseMoveFunc func, void* user);
    virtual void MouseButtonCallback(ZRGLMouseButtonFunc func, void* user);
    virtual void LoadTexturesCallback(ZRGLLoadFunc func, void* user);
    virtual void LoadUnmanagedResourcesCallback(ZRGLLoadFunc func, void* user);
    virtual int GameMsgPump(int arg) = 0;
    virtual int RenderMsgPump(int arg) = 0;
    virtual operator int() const = 0;
    virtual ZRGLTexture* NewTexture(GImage* image, int flags) = 0;
    virtual void SetRenderTarget(ZRGLTexture* target, int arg) = 0;  // slot 51
    virtual void ModifyTexture(GImage* image, ZRGLTexture* texture) = 0;
    virtual void DeleteTexture(ZRGLTexture* texture) = 0;
    virtual void UnloadTextures() = 0;
    virtual int BeginScene() = 0;
    virtual void SetState(unsigned bits) = 0;
    virtual int SetMaterial(ZRMaterial* material) = 0;
    virtual void RenderPrimitive(ZRPrimitive* primitive, unsigned instances) = 0;
    virtual void EndScene() = 0;
    virtual int RenderFrame() = 0;
    virtual void SetCamera(ZRGL_RenderEyeTypes eye, gvector* position, gvector* direction,
                           gvector* up) = 0;  // slot 61
    virtual void SetMatrix(const zrmatrix& m) = 0;
    virtual void SetViewMatrix(const zrmatrix& m) = 0;
    virtual void SetProjectionMatrix(const zrmatrix& m) = 0;
    virtual void GetCameraInfo(ZRGL_RenderEyeTypes eye, gvector* position, gvector* direction,
                               gvector* up) = 0;
    virtual void GetProjectionMatrix(ZRGL_RenderEyeTypes eye, zrmatrix& out) = 0;
    virtual void GetModelMatrix(zrmatrix& out) = 0;
    virtual void GetViewMatrix(ZRGL_RenderEyeTypes eye, zrmatrix& out) = 0;
    virtual void SetTextureTransform(int unit) = 0;
    virtual void GetRenderTargetSize(float& width, float& height) = 0;
    virtual void PushMatrix() = 0;  // slot 71
    virtual void PopMatrix() = 0;
    virtual void MultiplyMatrix(const zrmatrix& m) = 0;
    virtual void IdentityMatrix() = 0;
    virtual void TranslateMatrix(const gvector& v) = 0;
    virtual void RotateMatrix(const quaternion& q) = 0;
    virtual void RotateEulerMatrix(float angle, const gvector& axis) = 0;
    virtual void ScaleMatrix(const gvector& v) = 0;
    virtual void OrthoProjectionMatrix(zrmatrix& out, const gvector& minimum, const gvector& maximum) = 0;
    virtual void ProjectionMatrix(zrmatrix& out, float fov, float heightOverWidth, float znear,
                                  float zfar) = 0;
    virtual void ViewMatrix(zrmatrix& out, const gvector& position, const gvector& direction,
                            const gvector& up) = 0;  // slot 81
    virtual void SetViewport(float x, float y, float width, float height) = 0;
    virtual void GetViewport(float* out) = 0;
    virtual void SetScissorRect(float x, float y, float width, float height) = 0;
    virtual void GetScissorRect(float* out) = 0;
    virtual void Set2DOffset(float x, float y) = 0;
    virtual void Get2DOffset(float& x, float& y) = 0;
    virtual void FogMode(int mode) = 0;
    virtual void FogDensity(float density) = 0;
    virtual void FogStart(float start) = 0;
    virtual void FogEnd(float end) = 0;  // slot 91
    virtual void FogColor(const gcolor& color) = 0;
    virtual void GetFogColor(gcolor& out) const = 0;
    virtual void FogEnable(int on) = 0;
    virtual int IsFogEnabled() = 0;
    virtual void DepthEnable(int on) = 0;
    virtual void DepthFunc(ZRGL_CMP_FUNC func) = 0;
    virtual void DepthWriteEnable(int on) = 0;
    virtual void DepthBias(float factor, float units) = 0;
    virtual int HasStencil() = 0;
    virtual void StencilEnable(int on) = 0;  // slot 101
    virtual void StencilFunc(ZRGL_CMP_FUNC func, int reference, unsigned mask) = 0;
    virtual void StencilWriteMask(unsigned mask) = 0;
    virtual void StencilOp(ZRGL_STENCIL_OP fail, ZRGL_STENCIL_OP depthfail, ZRGL_STENCIL_OP pass) = 0;
    virtual void BlendEnable(int on) = 0;
    virtual void BlendFunc(ZRGL_BLEND_OP source, ZRGL_BLEND_OP destination) = 0;
    virtual void AlphaTestEnable(int on) = 0;
    virtual void AlphaTestFunc(ZRGL_CMP_FUNC func, float reference) = 0;
    virtual int AddLight(ZRLight* light) = 0;
    virtual void RemoveLight(int index) = 0;
    virtual void EnableLight(int index, int on) = 0;  // slot 111
    virtual ZRLight* GetLight(int index) = 0;
    virtual void UpdateLight(int index, ZRLight* light) = 0;
    virtual const char* GetShaderFileExt() = 0;
    virtual ZRGLEffect* CreateVertexProgram(const char* source, unsigned length, unsigned fvf) = 0;
    virtual ZRGLEffect* CreatePixelProgram(const char* source, unsigned length) = 0;
    virtual ZRGLEffect* CreateFullProgram(ZRGLEffect* vertex, ZRGLEffect* pixel) = 0;
    virtual void DestroyProgram(ZRGLEffect* program) = 0;
    virtual void SetVertexProgram(const ZRGLEffect* program) = 0;
    virtual void SetPixelProgram(const ZRGLEffect* program) = 0;
    virtual void UseFullProgram(const ZRGLEffect* program) = 0;  // slot 121
    virtual void InvalidateProgram(ZRGLEffect* program) = 0;
    virtual ZRGLCB* CreateConstantBuffer(unsigned a, unsigned b) = 0;
    virtual void DestroyConstantBuffer(ZRGLCB* buffer) = 0;
    virtual ZRGLVB* CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned usage) = 0;
    virtual void DestroyVertexBuffer(ZRGLVB* buffer) = 0;
    virtual ZRGLIB* CreateIndexBuffer(unsigned bytes, unsigned indexBytes, unsigned usage) = 0;
    virtual void DestroyIndexBuffer(ZRGLIB* buffer) = 0;
    virtual void RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* primitive, unsigned instances) = 0;
    virtual DLLoptions* GetOptions() = 0;
    virtual void SetOptions(DLLoptions* options) = 0;  // slot 131
    virtual int IsEnabled(ZRGL_ENABLE id) = 0;
    virtual void Enable(ZRGL_ENABLE id, int value) = 0;
    virtual void SetTexture(int unit, const ZRGLTexture* texture) = 0;
    virtual void SetTextureState(ZRGLTexture* texture, ZRGL_TEXTURESTAGESTATE state, unsigned value) = 0;
    virtual void SetRenderState(ZRGL_RENDERSTATE state, unsigned value) = 0;
    virtual int SetStageState(int stage, ZRGL_TEXTURESTAGESTATE state, unsigned value) = 0;
    virtual int ValidateStages() = 0;
    virtual int Do(unsigned command, void* data);  // slot 139

    // ---- Base fields (read by the host; part of the plug-in contract) ----
    uint8_t m_bpp;       // offset 8: bits per pixel of the current mode
    uint8_t m_modekind;  // offset 9: copied from the mode record when a mode is set
    int32_t m_width;     // offset 12
    int32_t m_height;    // offset 16
    // Offset 24: a mutex that nothing locks; the record keeps 64 bytes for it whatever the
    // size of the platform's mutex type.
    union {
        pthread_mutex_t m_mutex;
        unsigned char m_mutexspace[64];
    };
    // Offset 88: the callbacks, offset 136: their user pointers (order: ZRGL_CB_*).
    ZRGLCharFunc m_charfunc;
    ZRGLKeyFunc m_keyfunc;
    ZRGLMouseMoveFunc m_mousemovefunc;
    ZRGLMouseButtonFunc m_mousebuttonfunc;
    ZRGLLoadFunc m_loadtexturesfunc;
    ZRGLLoadFunc m_loadunmanagedfunc;
    void* m_charuser;
    void* m_keyuser;
    void* m_mousemoveuser;
    void* m_mousebuttonuser;
    void* m_loadtexturesuser;
    void* m_loadunmanageduser;
};

// The number of virtual slots of ZRGL and its resource classes (destructors count twice).
inline constexpr int kZRGLSlots = 140;
inline constexpr int kZRGLEffectSlots = 16;
inline constexpr int kZRGLVBSlots = 8;
inline constexpr int kZRGLIBSlots = 7;
inline constexpr int kZRGLCBSlots = 7;

// The base part's layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ZRGL, m_bpp) == 8);
static_assert(offsetof(ZRGL, m_modekind) == 9);
static_assert(offsetof(ZRGL, m_width) == 12);
static_assert(offsetof(ZRGL, m_height) == 16);
static_assert(offsetof(ZRGL, m_mutex) == 24);
static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(offsetof(ZRGL, m_charfunc) == 88);
static_assert(offsetof(ZRGL, m_keyfunc) == 96);
static_assert(offsetof(ZRGL, m_mousemovefunc) == 104);
static_assert(offsetof(ZRGL, m_mousebuttonfunc) == 112);
static_assert(offsetof(ZRGL, m_loadtexturesfunc) == 120);
static_assert(offsetof(ZRGL, m_loadunmanagedfunc) == 128);
static_assert(offsetof(ZRGL, m_charuser) == 136);
static_assert(offsetof(ZRGL, m_keyuser) == 144);
static_assert(offsetof(ZRGL, m_mousemoveuser) == 152);
static_assert(offsetof(ZRGL, m_mousebuttonuser) == 160);
static_assert(offsetof(ZRGL, m_loadtexturesuser) == 168);
static_assert(offsetof(ZRGL, m_loadunmanageduser) == 176);
#pragma GCC diagnostic pop
static_assert(sizeof(ZRGL) == 184);
static_assert(sizeof(unsigned long) == 8 && sizeof(void*) == 8, "the contract is for 64-bit pointers");
