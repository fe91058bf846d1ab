// The reference renderer driver: the ZRGL implementation on fixed-function OpenGL (a
// compatibility context), over the shared GLFW window layer.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "zr/kernel/zrsysfuncs.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zrgl/winlayer/callbacks.h"
#include "zr/zrgl/winlayer/keydispatch.h"
#include "zr/zrgl/winlayer/modes.h"

struct GLFWwindow;
class OpenGLRef;

// ---- plug-in globals (one driver object exists at a time) ----
extern ZRSysFuncs* sysfuncs;
extern void* g_inHandlerCallRef;
extern int WINDOWMODE;
extern int desired_freq;
extern int window_xsize, window_ysize, window_xpos, window_ypos;
extern int gDefaultWidth, gDefaultHeight;
extern int USE_GMA950_HACK;
extern int CRAPPY_INTEL_DRIVERS;
extern int nummodes;
extern ZRGLDispMode* modes;
extern char** modenames;
extern int _windowwidth, _windowheight, _fbwidth, _fbheight;
extern int gDone;
extern int activated;
extern float gOriginalRedTable[256], gOriginalGreenTable[256], gOriginalBlueTable[256];
extern int gsampleCount;
extern zrmatrix sProjMat, sViewMat, sViewProjMat;

inline constexpr const char* kRefSection = "refgl";
inline constexpr const char* kRefConfig = "config.ini";
inline constexpr const char* kRefGLExt = "glext.ini";
inline constexpr const char* kRefErrLog = "openglerr.log";
inline constexpr const char* kRefInfoLog = "openglinfo.log";
inline constexpr const char* kRefLoaderLog = "opengl.log";
inline constexpr const char* kRefDriverName = "OpenGL Reference ZRGL driver";
inline constexpr uint32_t kVertexScratchBytes = 0x60000;
inline constexpr int kMaxAAModes = 16;
inline constexpr int kMaxModes = 64;
inline constexpr unsigned kAnisotropyKey = 34046;  // GL_TEXTURE_MAX_ANISOTROPY_EXT

// optionFlags bits.
enum : uint64_t {
    kOptCompiledArrays = 1ull << 0,
    kOptTransposeMatrix = 1ull << 3,
    kOptS3TC = 1ull << 4,
    kOpt3Dc = 1ull << 5,
    kOptBPTC = 1ull << 6,
    kOptCubeMaps = 1ull << 7,
    kOptEnvCombine = 1ull << 8,
    kOptDot3 = 1ull << 9,
    kOptVertexPrograms = 1ull << 10,
    kOptFragmentPrograms = 1ull << 11,
    kOptATIFragmentShaders = 1ull << 12,
    kOptSeparateSpecular = 1ull << 13,
    kOptSRGBInUse = 1ull << 15,
    kOptIllumMaps = 1ull << 16,
    kOptBumpMaps = 1ull << 17,
    kOptEnvMaps = 1ull << 18,
    kOptShaders = 1ull << 19,
    kOptVertexBuffers = 1ull << 20,
    kOptIndexBuffers = 1ull << 21,
    kOptSpecular = 1ull << 22,
    kOptTextureCompression = 1ull << 23,
    kOptAnisotropic = 1ull << 24,
    kOptTFactorHack = 1ull << 25,
    kOptCompiledArraysWanted = 1ull << 26,
    kOptMultitexture = 1ull << 27,
    kOptEnvCombineWanted = 1ull << 28,
    kOptExtensions = 1ull << 29,
    kOptStupidFlip = 1ull << 30,
    kOptTrace = 1ull << 31,
    kOptNormalizeNormalMaps = 1ull << 32,
    kOptShaderModel3 = 1ull << 33,
    kOptGammaTextures = 1ull << 34,
    kOptRetina = 1ull << 35,
};
// The word after construction, before the settings.
inline constexpr uint64_t kDefaultOptionFlags = kOptIllumMaps | kOptBumpMaps | kOptEnvMaps | kOptShaders |
                                                kOptVertexBuffers | kOptIndexBuffers | kOptSpecular |
                                                kOptCompiledArraysWanted | kOptMultitexture |
                                                kOptEnvCombineWanted | kOptExtensions | kOptStupidFlip;

// Render-state word bits.
enum : unsigned {
    kStateBlend = 0x1,
    kStateAdditive = 0x2,
    kStateNoDepthWrite = 0x4,
    kStateNoDepthTest = 0x8,
    kStateAlphaTest = 0x10,
    kStateAlphaBlend = 0x20,
    kStateOneOne = 0x400,
    kStatePremultiplied = 0x2000,
    kStateWireframe = 0x4000,
};

// Vertex buffers are carved out of storage pools of this size.
inline constexpr uint32_t kVBPoolBytes = 0x300000;

// One storage pool: a GL buffer object, or page-aligned system memory (declared as a vertex
// array range where that is offered). Ranges are handed out first-fit in free-list order.
struct VBRange {
    uint32_t offset, size;
};
struct VBPool {
    unsigned name = 0;     // buffer object name; 1 for a vertex-array-range pool; 0 plain memory
    unsigned dynamic = 0;  // the creating call's dynamic argument
    unsigned target = 0;   // GL_ARRAY_BUFFER_ARB for a buffer object, else 0
    uint8_t* memory = nullptr;     // the aligned start (null for a buffer object)
    uint8_t* rawMemory = nullptr;  // the block as allocated
    std::list<VBRange> freeList;
    std::list<VBRange> usedList;

    // The first free range of at least size bytes, shrunk from the front (removed when it
    // fits exactly); the range taken goes on the used list. False when none is large enough.
    bool TakeRange(uint64_t size, uint32_t& offset);
};

// Returns the pool's used range that starts at offset to its free list, joined with the free
// ranges right before and after it. An unknown offset does nothing.
void free_vb_range(VBPool* pool, uint32_t offset);

// A vertex buffer: a range of a pool. Buffers made before the driver's last ClearVBO are
// stale: their pool is gone, so they lock nothing and free only themselves.
class OGLVB final : public ZRGLVB {
public:
    ~OGLVB() override;
    unsigned GetFVF() override { return fvf; }
    int BufferSubData(unsigned, unsigned, const void*) override { return 0; }
    int BufferData(unsigned, const void*, unsigned) override { return 0; }
    int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) override;
    int Unlock() override;
    unsigned GetID() const override;
    bool Stale() const;

    OpenGLRef* owner = nullptr;
    unsigned name = 0;
    uint8_t* data = nullptr;  // the first byte, or the offset in the buffer object
    uint8_t* poolMemory = nullptr;
    VBPool* pool = nullptr;
    uint32_t count = 0;
    uint32_t size = 0;
    uint32_t fvf = 0;
    uint32_t stride = 0;
    uint32_t lastBindChanged = 0;
    uint32_t generation = 0;
};

// The address of byte offset of a buffer's vertex data: an address in system memory, or an
// offset inside the bound buffer object (so computed as an integer).
inline const void* VBAt(const OGLVB* vb, uint32_t offset)
{
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(vb->data) + offset);
}

// One assembly program (a vertex or fragment program, or a text fragment shader) with the
// parameters its text declares, looked up by name.
class OGLEffect final : public ZRGLEffect {
public:
    OGLEffect(OpenGLRef* owner, unsigned target, unsigned plain, unsigned fog);
    ~OGLEffect() override;
    int SetData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element) override;
    int SetIData(ZRGLBindIter*, const void*, unsigned, ZRGL*, int) override { return 0; }
    int SetVector4(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetVector3(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetVector2(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetVector1(ZRGLBindIter* bind, const float* v, ZRGL* gl, int element) override;
    int SetMatrix(ZRGLBindIter* bind, const float* m, ZRGL* gl, int element) override;
    int SetTexture(ZRGLBindIter* bind, const ZRGLTexture* texture, int unit, ZRGL* gl) override;
    int SetConstantBuffer(ZRGLBindIter*, ZRGLCB*, ZRGL*) override { return 0; }
    int GetBindByName(const char* name, ZRGLBindIter* bind) override;
    void FreeBindIter(ZRGLBindIter* bind) override;
    int IsBindValid(ZRGLBindIter* bind, ZRGL* gl) override;
    const char* GetProgramName() override { return nullptr; }
    void DumpShaderCode(const char*) override {}

    // Reads the "#var name index" lines of [begin, end) into the table.
    void ReadDeclarations(const char* begin, const char* end);
    // The program name to bind: the fog variant while fog is on.
    unsigned Name(bool fog) const { return fog ? names[1] : names[0]; }
    int ParameterCount() const { return int(params.size()); }

    unsigned names[2] = {0, 0};
    unsigned target = 0;
    OpenGLRef* owner = nullptr;

private:
    struct Less {
        bool operator()(const char* a, const char* b) const;
    };
    // Makes the program current on its slot and sets count parameters from index on, 4 floats each.
    int Upload(const ZRGLBindIter* bind, const float* values, int count, int floatsInLast);
    std::map<const char*, int, Less> params;
};

// An index buffer has the same shape over an index pool; the driver offers none.
class OGLIB final : public ZRGLIB {
public:
    int BufferSubData(unsigned, unsigned, const void*) override { return 0; }
    int BufferData(unsigned, const void*, unsigned) override { return 0; }
    int Lock(unsigned, unsigned, void**, unsigned) override { return 0; }
    int Unlock() override { return 1; }
    unsigned GetID() const override { return name; }

    OpenGLRef* owner = nullptr;
    unsigned name = 0;
    uint32_t count = 0;
    unsigned type = 0;
};

struct RefAAMode {
    int samples;
    int hint;  // GL_FASTEST or GL_NICEST
};

// One texture unit's cached state. Sources and operands interleave colour and alpha:
// index 2 x n + channel (channel 0 colour, 1 alpha).
struct TexUnitState {
    unsigned texture2D;  // the bound texture name
    unsigned envMode;
    unsigned combine[2];
    unsigned source[6];
    unsigned operand[6];
    unsigned enabled2D;  // the enabled texture target, 0 none
    uint8_t bits;        // 1 generation S, 2 generation T, 4 coordinate array
    const void* coordPointer;
};

// The driver's texture record, handed to the host as an opaque pointer.
class ZRGLTexture {
public:
    unsigned texname = 0;
    unsigned target = 0x0DE1;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_RECTANGLE_EXT
    unsigned flags = 0;        // the creation flags; 0x100 for an sRGB image
    int width = 0, height = 0;
    unsigned fbo = 0;  // a render target's framebuffer
};

// Creation flags of NewTexture.
enum : unsigned {
    kTexMipmaps = 0x1,
    kTexRenderTarget = 0x2,
    kTexCubeMap = 0x4,
    kTexKeepSize = 0x10,
    kTexNormalMap = 0x20,
    kTexRectangle = 0x40,
    kTexNoCompression = 0x80,
    kTexSRGB = 0x100,
    kTexFilterMask = 0x18000000,
    kTexClampT = 0x40000000,
    kTexClampS = 0x80000000,
};

// The cache of GL client, texture-unit and render state; made by the capability probe at
// each mode set.
inline constexpr int kMatrixTargetModelView = -1;
struct ContextState {
    unsigned stateWord = 0;
    unsigned arrayBuffer = 0, elementBuffer = 0;
    const void* vertexArrayRange = nullptr;
    const void* vertexPointer = nullptr;
    const void* normalPointer = nullptr;
    const void* colorPointer = nullptr;
    unsigned pointerBuffer = ~0u;  // the array buffer the cached pointers were set with
    const ZRGLEffect* vertexProgram = nullptr;
    const ZRGLEffect* pixelProgram = nullptr;
    unsigned clientBits = 0;
    int matrixTarget = kMatrixTargetModelView;
    int activeUnit = 0;
    int clientActiveUnit = 0;
    TexUnitState* units = nullptr;
    int numUnits = 0;
    int fogEnabled = 0;
    int fogColorActive = 0;
    int fogMode = 0x2601;  // GL_LINEAR
    float fogDensity = 1.0f, fogStart = 0.0f, fogEnd = 1000.0f;
    float fogColor[4] = {0, 0, 0, 0};
    float ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    float currentColor[4] = {0, 0, 0, 1};
    int alphaFunc = 0x0204;  // GL_GREATER
    float alphaRef = 0.0f;
};

// The host's settings and log services, skipped without them.
int RefIniGet(const char* key, int def, const char* file = kRefConfig);
void RefIniSet(const char* key, int value, const char* file = kRefConfig);
void RefLog(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The interface's comparison, blend and stencil codes as GL enums (out-of-range codes fall
// back to GL_LEQUAL, GL_ONE and GL_KEEP).
unsigned RefCmpFunc(int f);
unsigned RefBlendOp(int op);
unsigned RefStencilOp(int op);

// Helpers without a driver object.
int clamp(int low, int high, int value);
int FindClosestMode(int width, int height, int bpp, ZRGLDispInfo* info);
int CheckMacOSX();
// Whether name is listed in the extension string all: found and followed by a blank or the
// end (a longer name that starts with it does not count).
bool ExtensionInList(const char* all, const char* name);
// The mode list from the display's modes: below 16 bits per pixel or 540 pixels high
// skipped, duplicates dropped, sorted, at most max entries (the list must be zeroed).
int BuildResolutionList(ResDepth* list, int max);
// Bytes of video memory of the largest accelerated renderer, saturated to 32 bits.
uint32_t GetTotalVideoMemory();
// The display gamma of setting g: every entry raised to 1 / a², a = (g + 14) / 22.
void RefGammaTables(const float* in, float* out, int count, int g);
// The look-at of the driver's view: m = m × [s; u; -f] × translation(-eye).
void ___gluLookAt(zrmatrix& m, float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy,
                  float uz);
void ___gluPerspective(float fov, float aspect, float znear, float zfar, zrmatrix& out);
// Writes the rotation by angle radians about the unit axis into the upper-left 3x3 block of
// m (rows); the fourth row and column are left as they were.
void RotateAngleMatrix(float m[4][4], gvector axis, float angle);
// The variant of a program text that starts at header (not an end marker's copy of it) and
// ends before its "#end " marker; false when either is missing.
bool FindProgramVariant(const char* text, const char* header, const char*& begin, const char*& end);
// The scratch buffer each kind of billboard batch fills next (0 or 1): [0] world space,
// [1] screen space.
extern int g_billboardScratch[2];

// The GL strings the probe reads; tests may stand in for the renderer string.
extern const unsigned char* (*g_refGetString)(unsigned name);

class OpenGLRef final : public ZRGL, public LayerClient {
public:
    OpenGLRef();
    ~OpenGLRef() override;

    static gvector camup, camright;

    // ---- ZRGL ----
    char* GetClipboardText() override;
    void FreeClipboardText(char* text) override {}
    void SetClipboardText(const char* text, unsigned length) override;
    ZRGLDispInfo* GetDispInfo() override;
    int GetVideoMemory() override { return int(videoMemory); }
    int SetMode(int mode, const char* title) override;
    int GetMode() override { return modeIndex; }
    void CloseDisp() override;
    int SetCursor(unsigned, unsigned, GImage*) override { return 1; }
    int OnSetCursor() override { return 1; }
    int ShowCursor(bool) override { return 1; }
    int CaptureMouse(int on) override;
    int CaptureChar(int on) override;
    int Flip() override;
    const char* QueryInfo(const char* what) override;
    int GetPolys() const override { return int(polyCount); }
    int GetVerts() const override { return int(vertCount); }
    int GetDrawCalls() const override { return int(drawCallCount); }
    void SetFOV(float degrees) override;
    void SetAspect(float a) override;
    void SetProjectionOffset(const gvector& scale, const gvector& offset) override;
    void SetNearZClip(float z) override;
    void SetFarZClip(float z) override;
    void SetOrthoProjectionMatrix(const gvector&, const gvector&) override {}
    void SetAmbientLight(float r, float g, float b) override;
    void GetAmbientLight(float& r, float& g, float& b) const override;
    float GetFOV() const override { return fov; }
    float GetNearZClip() const override { return zNear; }
    float GetFarZClip() const override { return zFar; }
    void* GetBuffer(unsigned& pitch) override;
    int ReleaseBuffer() override;
    void ScreenDump(const char* path) override;
    int CLS(int what) override;
    void SetClearColor(float r, float g, float b, float a) override;
    void SetClearDepth(float depth) override;
    void SetClearStencil(unsigned stencil) override;
    int GameMsgPump(int) override { return 1; }
    int RenderMsgPump(int) override;
    operator int() const override { return initialised; }
    ZRGLTexture* NewTexture(GImage* image, int flags) override;
    void SetRenderTarget(ZRGLTexture* texture, int) override;
    void ModifyTexture(GImage*, ZRGLTexture*) override {}
    void DeleteTexture(ZRGLTexture* texture) override;
    void UnloadTextures() override;
    int BeginScene() override;
    void SetState(unsigned word) override;
    int SetMaterial(ZRMaterial* material) override;
    void RenderPrimitive(ZRPrimitive* prim, unsigned count) override;
    void EndScene() override;
    int RenderFrame() override { return 1; }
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
    void RotateEulerMatrix(float radians, const gvector& axis) override;
    void ScaleMatrix(const gvector& v) override;
    void OrthoProjectionMatrix(zrmatrix& out, const gvector& minimum, const gvector& maximum) override;
    void ProjectionMatrix(zrmatrix& out, float fov, float a, float znear, float zfar) override;
    void ViewMatrix(zrmatrix& out, const gvector& position, const gvector& direction, const gvector& up) override;
    void SetViewport(float x, float y, float w, float h) override;
    void GetViewport(float* out) override;
    void SetScissorRect(float x, float y, float w, float h) override;
    void GetScissorRect(float* out) override;
    void Set2DOffset(float x, float y) override;
    void Get2DOffset(float& x, float& y) override;
    void FogMode(int mode) override;
    void FogDensity(float density) override;
    void FogStart(float start) override;
    void FogEnd(float end) override;
    void FogColor(const gcolor& color) override;
    void GetFogColor(gcolor& out) const override;
    void FogEnable(int on) override;
    int IsFogEnabled() override;
    void DepthEnable(int on) override;
    void DepthFunc(ZRGL_CMP_FUNC f) override;
    void DepthWriteEnable(int on) override;
    void DepthBias(float factor, float units) override;
    int HasStencil() override { return hasStencil; }
    void StencilEnable(int on) override;
    void StencilFunc(ZRGL_CMP_FUNC f, int ref, unsigned mask) override;
    void StencilWriteMask(unsigned mask) override;
    void StencilOp(ZRGL_STENCIL_OP a, ZRGL_STENCIL_OP b, ZRGL_STENCIL_OP c) override;
    void BlendEnable(int on) override;
    void BlendFunc(ZRGL_BLEND_OP src, ZRGL_BLEND_OP dst) override;
    void AlphaTestEnable(int on) override;
    void AlphaTestFunc(ZRGL_CMP_FUNC f, float ref) override;
    int AddLight(ZRLight* light) override;
    void RemoveLight(int index) override;
    void EnableLight(int index, int on) override;
    ZRLight* GetLight(int index) override;
    void UpdateLight(int index, ZRLight* light) override;
    const char* GetShaderFileExt() override { return nullptr; }
    ZRGLEffect* CreateVertexProgram(const char* text, unsigned, unsigned) override;
    ZRGLEffect* CreatePixelProgram(const char* text, unsigned) override;
    ZRGLEffect* CreateFullProgram(ZRGLEffect*, ZRGLEffect*) override { return nullptr; }
    void DestroyProgram(ZRGLEffect* effect) override;
    void SetVertexProgram(const ZRGLEffect* effect) override;
    void SetPixelProgram(const ZRGLEffect* effect) override;
    void UseFullProgram(const ZRGLEffect*) override {}
    void InvalidateProgram(ZRGLEffect* effect) override;
    ZRGLCB* CreateConstantBuffer(unsigned, unsigned) override { return nullptr; }
    void DestroyConstantBuffer(ZRGLCB*) override {}
    ZRGLVB* CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned dynamic) override;
    void DestroyVertexBuffer(ZRGLVB* buffer) override;
    ZRGLIB* CreateIndexBuffer(unsigned, unsigned, unsigned) override { return nullptr; }
    void DestroyIndexBuffer(ZRGLIB* buffer) override;
    void RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* prim, unsigned count) override;
    DLLoptions* GetOptions() override;
    void SetOptions(DLLoptions* record) override;
    int IsEnabled(ZRGL_ENABLE id) override;
    void Enable(ZRGL_ENABLE id, int value) override;
    void SetTexture(int stage, const ZRGLTexture* texture) override { set_texture(stage, texture); }
    void SetTextureState(ZRGLTexture* texture, ZRGL_TEXTURESTAGESTATE state, unsigned value) override;
    void SetRenderState(ZRGL_RENDERSTATE, unsigned) override {}
    int SetStageState(int stage, ZRGL_TEXTURESTAGESTATE state, unsigned value) override;
    int ValidateStages() override { return 1; }

    // ---- settings and logs ----
    static bool QueryExtension(const char* name);
    void SetupDefaultValues();
    void LoadSettings();
    void SaveSettings();
    void errorprintf(const char* name, int number, const char* message);
    int CheckGLError(const char* file, int line);
    void DrainGLErrors(const char* file, int line);
    void SaveOPENGLinfo();
    void Init3d();
    void ReloadTextures();

    // ---- window layer ----
    int Init();
    int UnInit();
    void EnumerateModes() {}
    int Open(int mode, const char* title);
    int Close();
    void InitializeContext();
    void RefreshContext() {}
    void DoFBOstuff(bool useRenderTarget);
    void DestroyFBOstuff();
    void RenderTextureToFrameBuffer(uint32_t texture, int stage);
    void SetWindowmode(int windowMode);
    void SetGamma(int gamma);
    void OnMouseMove(float x, float y, uint32_t modifiers);
    void OnKeyboardEvent(const NativeKeyEvent* event);
    void OnKeyPress(const NativeKeyEvent* event, int down, uint32_t modifiers);
    // The shared key dispatch over this driver's callbacks and capture flags.
    KeyDispatchTarget KeyTarget();
    // LayerClient.
    void LayerClose() override;
    void LayerCursorEnter(GLFWwindow* window, int entered) override;
    void LayerMouseButton(int button, int action, int mods) override;
    void LayerCursorPos(double x, double y, unsigned modifiers) override;
    void LayerKey(const NativeKeyEvent* event) override;
    // Text outside ASCII, typed without a key of its own.
    void LayerChar(unsigned codepoint) override;
    void LayerFramebufferSize(GLFWwindow* window, int width, int height) override;
    // The window's framebuffer took another size: the frame is scaled onto it.
    void FollowFramebufferSize(int width, int height);
    void LayerScroll(double dx, double dy, unsigned modifiers) override;

    // ---- textures and texture units ----
    ZRGLTexture* AllocateTexture(GImage* image, unsigned flags);
    ZRGLTexture* AllocateCubeMap(GImage* image, unsigned flags);
    // A framebuffer for a render-target texture, with the depth renderbuffer of its size.
    int CreateRTTContext(ZRGLTexture* t);
    void DestroyRTTContext(ZRGLTexture* t);
    ZRGLTexture* NewDDS(GImage* image, unsigned flags);
    ZRGLTexture* DecodeDDS(GImage* image, unsigned flags, const struct DDSHeader& header);
    int SetTexMipFilterMode(int filter, int mipmode);
    void SetTextureParameters(ZRGLTexture* t, unsigned flags);
    bool UnitOK(int stage, bool combineOnly) const;
    void TraceStage(int stage, const char* call);
    void active_texture(int stage);
    void client_active_texture(int stage);
    void set_texture(int stage, const ZRGLTexture* t);
    void set_env_mode(int stage, unsigned mode);
    void set_combine(int channel, int stage, unsigned function);
    void set_source(int n, int channel, int stage, unsigned source);
    void set_operand(int n, int channel, int stage, unsigned operand);
    void set_source0(int channel, int stage, unsigned s) { set_source(0, channel, stage, s); }
    void set_source1(int channel, int stage, unsigned s) { set_source(1, channel, stage, s); }
    void set_source2(int channel, int stage, unsigned s) { set_source(2, channel, stage, s); }
    void set_operand0(int channel, int stage, unsigned o) { set_operand(0, channel, stage, o); }
    void set_operand1(int channel, int stage, unsigned o) { set_operand(1, channel, stage, o); }
    void set_operand2(int channel, int stage, unsigned o) { set_operand(2, channel, stage, o); }
    void enable_tex2d(int stage, unsigned target);
    void disable_tex2d(int stage);
    void enable_texgen_s(int stage);
    void disable_texgen_s(int stage);
    void enable_texgen_t(int stage);
    void disable_texgen_t(int stage);
    void enable_clientstate(int stage);
    void disable_clientstate(int stage);
    void set_texcoordpointer(int stage, const void* pointer, int stride);
    void disable_all(int firstStage);
    void SetupDefaultTexEnv();
    int set_op(int channel, int stage, unsigned operation);
    int set_arg(int channel, int stage, int index, unsigned argument);

    // ---- primitives ----
    void RenderPrimitive2(OGLVB* vb, OGLIB* ib, ZRPrimitive* prim, unsigned count);
    void RenderByType(ZRPrimitive* prim, OGLVB* vb);
    void SetArrayStates(ZRPrimitive* prim, OGLVB* vb);
    void do_vb_thing(OGLVB* vb, bool force);
    void Draw(unsigned mode, const ZRPrimitive* prim, bool indexed);
    void render_simple(ZRPrimitive* prim, OGLVB* vb, unsigned mode);
    void render_fan_strip(ZRPrimitive* prim, OGLVB* vb, unsigned mode);
    void render_triangle_array(ZRPrimitive* prim, OGLVB* vb, unsigned mode);
    void render_point_textures(ZRPrimitive* prim, OGLVB* vb);
    // Draws the quads of a billboard batch (vertices of 24 bytes in buffer) and turns to the
    // other scratch buffer of its kind.
    void DrawBillboardBatch(uint8_t* buffer, int vertices, bool screen);
    void SetColour(float r, float g, float b, float a);
    void SetLighting(bool on);
    void Lighting(const ZRPrimitive* prim, const OGLVB* vb);
    void DiffuseCoords(int unit, const ZRPrimitive* prim, const OGLVB* vb);
    void SphereCoords(int unit);
    void UnitTexture(int unit, const ZRGLTexture* t, unsigned envMode);
    void MarkAlphaBlend();
    void DoRaw(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoBasic(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void Do2uv(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoTFactor1Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoTFactor2Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoIllumMappingWithDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoIllumMappingWithoutDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoEnvMappingWithDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoEnvMappingWithoutDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoTFactorINV1Pass3stage(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoTFactorINV1Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoTFactorINV2Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoTFactorIllum3Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoEnvIllumMappingWithDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoEnvIllumMappingWithoutDiffuseTexture(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoDot3DiffuseTexture3Stage1Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    void DoDot3DiffuseTexture2Stage2Pass(unsigned mode, ZRPrimitive* prim, OGLVB* vb);
    // The light vector of slot 0 in model space as a colour (0.5, 1, 0.5, 1 without a light).
    void Dot3LightColour(float out[4]);
    void EnvColour(int unit, const float colour[4]);
    void SetEmission(float r, float g, float b, float a);
    void MarkAdditive();
    // Colour channel of a combine stage: function(source0, source1), both as colour.
    void CombineRGB(int stage, unsigned function, unsigned source0, unsigned source1);
    // Colour channel: the texture and source1 mixed by the texture's operand2.
    void CombineInterpolate(int stage, unsigned source1, unsigned operand2);
    void CombineAlphaReplace(int stage, unsigned source);
    // Colour times the vertex colour, alpha the vertex alpha.
    void CombineLitStage(int stage);
    // The unit takes no coordinates: no array, no generation.
    void NoCoords(int unit);
    // The start of a later pass over the same pixels: blending on, depth writes off, GL_EQUAL.
    void BeginOverlayPass(unsigned source, unsigned dest, bool additive);
    // The end of a multi-pass path: GL_LESS with depth writes, and the word says so.
    void EndPasses();

    // ---- assembly programs ----
    // Uploads text[0, length) as program name on target; false (logged, the name deleted,
    // the target disabled) when the assembler refuses it.
    bool UploadProgram(unsigned target, unsigned name, const char* text, size_t length);
    void DestroyAllPrograms();

    // ---- vertex buffers ----
    bool create_vb_pool(VBPool* pool, uint32_t bytes, unsigned dynamic, unsigned target);
    void clear_vb_pool(VBPool* pool);
    int set_vb(OGLVB* vb);
    void set_ib(unsigned name);
    void ClearVBO();
    void FreePoolMemory();

    // ---- transforms ----
    void setViewport(float x, float y, float w, float h);
    void SetupLight(int index, ZRLight* light);
    void LoadMatrix(const zrmatrix& m);
    void MultMatrix(const zrmatrix& m);
    void UpdateViewProj();
    // Loads m as GL's projection and leaves the model-view matrix current.
    void LoadProjection(const zrmatrix& m);
    // The depth terms of the projection from zNear and zFar, into GL while the display is open.
    void ApplyDepthRange();
    void TargetSize(float& w, float& h) const;
    bool OnModelView() const;

    // ---- members ----
    float viewportFrac[4] = {0, 0, 1, 1};
    float viewportPx[4] = {0, 0, 800, 600};
    float scissorFrac[4] = {0, 0, 1, 1};
    float offset2D[2] = {0, 0};
    float glViewportCache[4] = {-1, -1, -1, -1};
    int initialised = 0;
    int displayOpen = 0;
    int windowHidden = 0;
    char* windowTitle = nullptr;
    uint8_t* pixelBuffer = nullptr;
    int displayDepth = 0;
    uint32_t videoMemory = 0;
    float fov = 60.0f, aspect = 1.0f, zNear = 1.0f, zFar = 20000.0f;
    std::list<ZRGLTexture*> textures;
    std::map<unsigned, unsigned> textureMap;
    ZRLight* lights[8] = {};
    ContextState* state = nullptr;
    std::list<ZRGLTexture*> renderTargets;
    ZRGLTexture* renderTarget = nullptr;
    ZRMaterial* currentMaterial = nullptr;  // points at materialCopy or is null
    ZRMaterial materialCopy;
    int maxAnisotropy = 0;
    int numTextureUnits = 0;
    int numTexCoordUnits = 0;
    uint64_t optionFlags = kDefaultOptionFlags;
    int enableValues[8] = {};  // ids 10, 14, 16, 22, 23
    float enableFloats[3] = {};  // ids 11, 12, 13
    // Presentation.
    int baseModeWidth = 800, baseModeHeight = 600;
    int use_rt = 0;
    int rtWidth = 0, rtHeight = 0;
    int rtOffsetX = 0, rtOffsetY = 0;
    int fbWidth = 0, fbHeight = 0;
    unsigned rtFramebuffer[2] = {0, 0};
    unsigned rtTexture[2] = {0, 0};
    unsigned rtDepth = 0;
    int rtIndex = 0;
    int aaMode = 0;
    RefAAMode aaModes[kMaxAAModes] = {};
    int numAAModes = 1;
    int shaderLevel = 65535;
    int vsync = 0;
    unsigned addEnvMode = 0x0BE2;  // GL_BLEND
    unsigned clampMode = 0x2900;   // GL_CLAMP
    uint8_t* vertexScratch[2] = {nullptr, nullptr};
    std::list<VBPool*> vertexPools, indexPools;
    uint32_t vbGeneration = 0;  // counts ClearVBO calls
    int modeIndex = -1;
    int textureResolution = 0;
    int textureQuality = 32;
    unsigned minFilter = 0x2701;  // GL_LINEAR_MIPMAP_NEAREST
    unsigned magFilter = 0x2601;  // GL_LINEAR
    int gammaLevel = 8;
    uint32_t polyCount = 0, vertCount = 0, drawCallCount = 0;
    uint8_t frameCleared = 1;
    int hasStencil = 0;
    int maxLights = 8;
    int maxTextureSize = 0;
    gvector camPosition{0, 0, 0}, camDirection{0, 0, 1};
    std::list<ZRGLEffect*> programs;
    GLFWwindow* window = nullptr;
    // Input.
    int mouseCaptured = 0;
    int charCapture = 0;
    int captureChanged = 0;
    double lastCursorX = 0, lastCursorY = 0;
    uint32_t lastModifiers = 0;
};

// The driver object while one exists.
extern OpenGLRef* g_refDriver;

// The plug-in's entries and record.
extern DriverInfo _dllinfo1;
extern DriverInfo* _dllinfo[2];
extern "C" void* _instantiate(void* eventref);
extern "C" void _destroy(void* driver);
extern "C" void _sysfuncs(ZRSysFuncs* funcs);
