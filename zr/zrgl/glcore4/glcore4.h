// The OpenGL 4 renderer driver: the ZRGL implementation on a core-profile context with
// GLSL programs, over GLFW for its window, display modes and input.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "zr/kernel/zrsysfuncs.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zrgl/glcore4/fvfattribs.h"
#include "zr/zrgl/winlayer/callbacks.h"
#include "zr/zrgl/winlayer/keydispatch.h"
#include "zr/zrgl/winlayer/modes.h"
#include "zr/zrgl/glcore4/rawvbo.h"
#include "zr/zrgl/glcore4/materials.h"

struct GLFWwindow;
class OpenGLES;
class OGLEffect;

// A texture of this driver (owned by the driver's texture list).
class ZRGLTexture {
public:
    ZRGLTexture* alphatex = nullptr;  // the separate alpha of an image pair
    unsigned texname = 0;
    unsigned target = 0x0DE1;  // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
    unsigned format = 0;       // GL internal or compressed format
    unsigned flags = 0;        // the creation flags as adjusted; 0x100 sRGB
    int width = 0, height = 0;
    unsigned fbo = 0;  // a render target's framebuffer
};

// A shader program of this driver: a vertex or pixel program (shader objects) or a full
// program (linked), each in a fog-less and a fogged variant, with a client copy of every
// uniform so that unchanged values send nothing.
class OGLEffect final : public ZRGLEffect {
public:
    enum Kind : unsigned { kFull = 0x8B8D, kVertex = 0x8B31, kPixel = 0x8B30 };
    struct Param {
        char* name;
        int index[2];
    };
    struct Entry {
        uint8_t* copy;
        uint32_t code;    // location, or (slot << 16) | byte offset in the block
        uint32_t stride;  // bytes from one array element to the next
        int slot;         // 0 the default block
    };
    struct Slot {
        uint32_t offset;  // of the slot's copies in the client block
        unsigned buffer;
        uint32_t size;
        uint32_t dirty;
    };

    OGLEffect(OpenGLES* owner, unsigned kind, unsigned fogless, unsigned fogged);
    ~OGLEffect() override;
    int SetData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element) override;
    int SetIData(ZRGLBindIter* bind, const void* data, unsigned bytes, ZRGL* gl, int element) override;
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

    // Builds the entry tables of a full program's variants.
    void BuildParameters();
    void UpdateUniformBuffers(int variant);
    void BindUniformBuffers(int variant);
    int Variant() const;

    std::vector<Param> m_params;
    unsigned m_names[2];
    unsigned m_kind;
    OpenGLES* m_owner;
    ZRGLBindIter m_flip{}, m_half{};
    std::vector<Entry> m_entries[2];
    uint8_t* m_block = nullptr;
    Slot m_slots[2][7] = {};

private:
    // Compares and stores bytes at an entry's copy, then uploads or marks them; 1 unless
    // nothing can be set.
    int Store(ZRGLBindIter* bind, const void* data, unsigned bytes, int element, unsigned upload, unsigned count);
};

// The letterbox margins (screen pixels) of an off-screen frame shown on a screen: the
// frame is scaled to the screen's width when that fits its height, else to its height.
struct GL4Letterbox {
    int x, y;
};
GL4Letterbox ComputeLetterbox(int screenWidth, int screenHeight, int frameWidth, int frameHeight);

// Plug-in globals (one driver object exists at a time).
extern ZRSysFuncs* sysfuncs;
extern void* g_inHandlerCallRef;
extern int WINDOWMODE;
extern int window_xsize, window_ysize;
extern int gDefaultWidth, gDefaultHeight;
extern uint8_t g_printtrace;
extern int m_override_shaders;
extern int g_do_shaders;
extern uint8_t gDone;
extern int _fbwidth, _fbheight, _windowwidth, _windowheight;

inline constexpr const char* kGL4Section = "gl4";
inline constexpr const char* kGL4Config = "config.ini";
inline constexpr const char* kGL4InfoLog = "glcore4info.log";
inline constexpr const char* kGL4ErrLog = "glcore4err.log";
inline constexpr const char* kGL4DriverName = "OpenGL 4 ZRGL driver";

// Vertex and index store sizes.
inline constexpr uint32_t kVertexStoreBytes = 0x300000;
inline constexpr uint32_t kIndexStoreBytes = 0x80000;

struct AAMode {
    int samples;
    unsigned hint;  // GL_FASTEST or GL_NICEST
};

// Filters, de-duplicates and sorts a raw mode list in place; answers the count kept.
int FilterResolutionList(const ResDepth* raw, int rawCount, ResDepth* list, int capacity);

// The vendor defaults of SetupDefaultValues.
struct VendorDefaults {
    int numdynamiclights;
    int doshadows;
    int aa_mode;
};
VendorDefaults DefaultsForRenderer(const char* renderer);

// The display gamma of setting g (0 to 19, 8 unchanged): every entry raised to 1 / a²,
// a = (g + 14) / 22.
void GammaTable(const float* in, float* out, int count, int g);

// Perspective and look-at builders of the driver (row-major, column vectors).
// Answer false (out untouched) for degenerate parameters.
bool GL4Perspective(zrmatrix& out, float fovDegrees, float aspect, float znear, float zfar);
void GL4ViewMatrix(zrmatrix& out, const gvector& pos, const gvector& dir, const gvector& up);
void GL4OrthoMatrix(zrmatrix& out, const gvector& lo, const gvector& hi);

class OGLVB final : public ZRGLVB {
public:
    OGLVB(OpenGLES* owner, rawVBO* store, int64_t offset, uint32_t count, uint32_t stride, uint32_t fvf);
    ~OGLVB() override;
    unsigned GetFVF() override { return m_fvf; }
    int BufferSubData(unsigned offset, unsigned bytes, const void* data) override;
    int BufferData(unsigned bytes, const void* data, unsigned usage) override;
    int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) override;
    int Unlock() override;
    unsigned GetID() const override { return m_name; }

    OpenGLES* m_owner;
    unsigned m_name;
    int64_t m_offset;
    rawVBO* m_store;
    uint32_t m_count;
    uint32_t m_size;
    uint32_t m_fvf;
    uint32_t m_stride;
    void* m_lockblock = nullptr;
    uint32_t m_locksize = 0;
    uint32_t m_lockoffset = 0;
    bool m_mapped = false;
};

class OGLIB final : public ZRGLIB {
public:
    OGLIB(OpenGLES* owner, rawVBO* store, int64_t offset, uint32_t length, unsigned type);
    ~OGLIB() override;
    int BufferSubData(unsigned offset, unsigned bytes, const void* data) override;
    int BufferData(unsigned bytes, const void* data, unsigned usage) override;
    int Lock(unsigned offset, unsigned bytes, void** out, unsigned flags) override;
    int Unlock() override;
    unsigned GetID() const override { return m_name; }

    OpenGLES* m_owner;
    unsigned m_name;
    int64_t m_offset;
    rawVBO* m_store;
    uint32_t m_length;
    unsigned m_type;
    void* m_lockblock = nullptr;
    uint32_t m_locksize = 0;
    uint32_t m_lockoffset = 0;
    bool m_mapped = false;
};

struct LightSlot {
    ZRLight* light;
    int enabled;
};

// The driver's settings (section "gl4").
struct GL4Settings {
    int default_width = 800, default_height = 600;
    int rt_width = 800, rt_height = 600;
    int use_rt = 0;
    int overscan = 0;
    int aa_mode = 0;
    int generatemipmap = 0;
    int useindexbuffers = 1;
    int usevertexbuffers = 1;
    int textureresolution = -1;
    int usenonshader = 0;
    int useffshader = 1;
    int nodupchecks = 0;
    int minfilter = 9987;
    int usefogshaders = 1;
    int usedepthrenderbuffer = 1;
    int overrideshader = -1;
    int force16bitRT = 0;
    int vsync = 0;
    int gamma = 8;
    int wantsRetina = 0;
    int numdynamiclights = 10;
    int doshadows = 1;
    int dossao = 0;
};

class OpenGLES final : public ZRGL, public LayerClient {
public:
    OpenGLES();
    ~OpenGLES() override;

    // ---- ZRGL ----
    char* GetClipboardText() override;
    void FreeClipboardText(char* text) override;
    void SetClipboardText(const char* text, unsigned length) override;
    ZRGLDispInfo* GetDispInfo() override;
    int GetVideoMemory() override { return 0x10000000; }
    int SetMode(int mode, const char* title) override;
    int GetMode() override { return m_modenum; }
    void CloseDisp() override;
    int SetCursor(unsigned, unsigned, GImage*) override { return 1; }
    int OnSetCursor() override { return 1; }
    int ShowCursor(bool) override { return 1; }
    int CaptureMouse(int on) override;
    int CaptureChar(int on) override;
    int Flip() override;
    const char* QueryInfo(const char* key) override;
    int GetPolys() const override { return m_polys; }
    int GetVerts() const override { return m_verts; }
    int GetDrawCalls() const override { return m_drawcalls; }
    void SetFOV(float degrees) override;
    void SetAspect(float heightOverWidth) override;
    void SetProjectionOffset(const gvector& scale, const gvector& offset) override;
    void SetNearZClip(float z) override;
    void SetFarZClip(float z) override;
    void SetOrthoProjectionMatrix(const gvector&, const gvector&) override {}
    void SetAmbientLight(float r, float g, float b) override;
    void GetAmbientLight(float& r, float& g, float& b) const override;
    float GetFOV() const override { return m_fov; }
    float GetNearZClip() const override { return m_near; }
    float GetFarZClip() const override { return m_far; }
    unsigned long RGBindex(unsigned long) const override { return 0; }
    unsigned long RGBofIndex(unsigned long, int) const override { return 0; }
    void* GetBuffer(unsigned& pitch) override;
    int ReleaseBuffer() override { return 0; }
    void ScreenDump(const char*) override {}
    int CLS(int buffers) override;
    void SetClearColor(float r, float g, float b, float a) override;
    void SetClearDepth(float depth) override;
    void SetClearStencil(unsigned stencil) override;
    int GameMsgPump(int) override { return 1; }
    int RenderMsgPump(int) override;
    operator int() const override { return m_usable; }
    ZRGLTexture* NewTexture(GImage* image, int flags) override;
    void SetRenderTarget(ZRGLTexture* target, int) override;
    void ModifyTexture(GImage*, ZRGLTexture*) override {}
    void DeleteTexture(ZRGLTexture* texture) override;
    void UnloadTextures() override;
    int BeginScene() override;
    void SetState(unsigned bits) override;
    int SetMaterial(ZRMaterial* material) override;
    void RenderPrimitive(ZRPrimitive* prim, unsigned instances) override;
    void EndScene() override {}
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
    void FogMode(int mode) override { m_fogmode = mode; }
    void FogDensity(float density) override { m_fogdensity = density; }
    void FogStart(float start) override;
    void FogEnd(float end) override;
    void FogColor(const gcolor& color) override { m_fogcolor = color; }
    void GetFogColor(gcolor& out) const override { out = m_fogcolor; }
    void FogEnable(int on) override { m_fogenabled = on; }
    int IsFogEnabled() override { return m_fogenabled; }
    void DepthEnable(int on) override;
    void DepthFunc(ZRGL_CMP_FUNC func) override;
    void DepthWriteEnable(int on) override;
    void DepthBias(float factor, float units) override;
    int HasStencil() override { return 0; }
    void StencilEnable(int on) override;
    void StencilFunc(ZRGL_CMP_FUNC func, int reference, unsigned mask) override;
    void StencilWriteMask(unsigned mask) override;
    void StencilOp(ZRGL_STENCIL_OP fail, ZRGL_STENCIL_OP depthfail, ZRGL_STENCIL_OP pass) override;
    void BlendEnable(int on) override;
    void BlendFunc(ZRGL_BLEND_OP source, ZRGL_BLEND_OP destination) override;
    void AlphaTestEnable(int) override {}
    void AlphaTestFunc(ZRGL_CMP_FUNC, float) override {}
    int AddLight(ZRLight* light) override;
    void RemoveLight(int index) override;
    void EnableLight(int index, int on) override;
    ZRLight* GetLight(int index) override;
    void UpdateLight(int index, ZRLight* light) override;
    const char* GetShaderFileExt() override { return ".glcore4"; }
    ZRGLEffect* CreateVertexProgram(const char* source, unsigned, unsigned) override;
    ZRGLEffect* CreatePixelProgram(const char* source, unsigned) override;
    ZRGLEffect* CreateFullProgram(ZRGLEffect* vertex, ZRGLEffect* pixel) override;
    void DestroyProgram(ZRGLEffect* effect) override;
    void SetVertexProgram(const ZRGLEffect*) override {}
    void SetPixelProgram(const ZRGLEffect*) override {}
    void UseFullProgram(const ZRGLEffect* effect) override;
    void InvalidateProgram(ZRGLEffect* effect) override;
    ZRGLCB* CreateConstantBuffer(unsigned, unsigned) override { return nullptr; }
    void DestroyConstantBuffer(ZRGLCB*) override {}
    ZRGLVB* CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned usage) override;
    void DestroyVertexBuffer(ZRGLVB* buffer) override;
    ZRGLIB* CreateIndexBuffer(unsigned bytes, unsigned indexBytes, unsigned usage) override;
    void DestroyIndexBuffer(ZRGLIB* buffer) override;
    void RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* prim, unsigned instances) override;
    DLLoptions* GetOptions() override;
    void SetOptions(DLLoptions* options) override;
    int IsEnabled(ZRGL_ENABLE id) override;
    void Enable(ZRGL_ENABLE id, int value) override;
    void SetTexture(int unit, const ZRGLTexture* texture) override { set_texture(unit, texture); }
    void SetTextureState(ZRGLTexture* texture, ZRGL_TEXTURESTAGESTATE state, unsigned value) override;
    void SetRenderState(ZRGL_RENDERSTATE, unsigned) override {}
    int SetStageState(int, ZRGL_TEXTURESTAGESTATE, unsigned) override { return 1; }
    int ValidateStages() override { return 0; }

    // ---- driver-internal (7.101) ----
    void errorprintf(const char* file, int line, const char* text);
    void CheckGLError(const char*, int) {}
    bool QueryExtension(const char* name);
    void QueryCaps(bool log);
    void SetupDefaultValues();
    void SaveSettings();
    void SaveOPENGLinfo();
    void InitializeContext();
    void UnloadResources();
    void ReloadResources();
    void EnumerateModes() {}

    // ---- window (7.102) ----
    int Init();
    int UnInit();
    int Open(int mode, const char* title);
    int Close();
    void SetWindowmode(int windowmode);
    void SetGamma(int gamma);

    // ---- textures (7.103) ----
    ZRGLTexture* AllocateTexture(GImage* image, int flags);
    ZRGLTexture* NewDDS(GImage* image, int flags);
    ZRGLTexture* NewPVR(GImage* image, int flags);
    ZRGLTexture* NewKTX(GImage* image, int flags);
    void set_texture(int unit, const ZRGLTexture* texture);
    // set_texture for several units in turn, answering at once for a unit that already holds
    // its plain texture (the material path's every draw).
    void set_textures(const int* units, const ZRGLTexture* const* textures, int count);
    void set_textureIMMEDIATE(int unit, const ZRGLTexture* texture);
    void bind_unit(int unit, unsigned target, unsigned name);
    void active_texture(int unit);
    void SetupDefaultTexEnv();
    void SetFiltersAndWrap(ZRGLTexture* t, bool mipmapped);
    void DestroyRTTContext(ZRGLTexture* t);

    // ---- render targets and the off-screen frame (7.106) ----
    void DoFBOstuff(bool use);
    void DestroyFBOstuff();
    int CreateRTTContext(ZRGLTexture* t);
    void RenderTextureToFrameBuffer(unsigned name, int unit);
    void CheckFramebuffer(const char* what);
    void TargetSize(int& width, int& height) const;
    void bindattribs();

    // ---- GLSL programs (7.113) ----
    OGLEffect* CompileProgram(const char* source, bool fragment);
    void DestroyAllEffects();

    // ---- input (7.107) ----
    void OnMouseMove(double x, double y, unsigned modifiers);
    void OnKeyboardEvent(const NativeKeyEvent* ev);
    void OnKeyPress(const NativeKeyEvent* ev, int pressed, unsigned modifiers);
    // The shared key dispatch over this driver's callbacks and capture flags.
    KeyDispatchTarget KeyTarget();
    void OnMouseButton(int button, int action, int mods);
    void OnScroll(double dx, double dy, unsigned modifiers);
    void OnChar(unsigned codepoint);
    // The window layer's events.
    void LayerClose() override;
    void LayerCursorEnter(GLFWwindow* window, int entered) override;
    void LayerMouseButton(int button, int action, int mods) override;
    void LayerCursorPos(double x, double y, unsigned modifiers) override;
    void LayerKey(const NativeKeyEvent* event) override;
    void LayerChar(unsigned codepoint) override;
    void LayerFramebufferSize(GLFWwindow* window, int width, int height) override;
    void LayerScroll(double dx, double dy, unsigned modifiers) override;

    // ---- material programs ----
    void createShaders(GL4ShaderSet& set, bool fog, bool etc1);
    void destroyShaders(GL4ShaderSet& set);
    void createMaterials(bool etc1, bool fogsets);
    void destroyMaterials();
    void useProgram(unsigned program);
    GL4ShaderSet* currentMaterialSet();
    int chooseWhichProgram(ZRMaterial* m, ZRPrimitive* p, GL4Bindings** b, GL4BindingsDup** d, OGLVB* vb);
    // The built-in program's uniforms: sent when changed (updateFFProgram), or every time
    // without keeping copies (updateFFProgramNoDupCheck, the "nodupchecks" setting).
    void updateFFProgram(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb);
    void updateFFProgramNoDupCheck(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb);
    void fillFFProgram(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb, bool dupcheck);
    void updateZOnlyProgram();
    void updateSimpleProgram(ZRMaterial* m);
    void selectMaterial(ZRMaterial* m, ZRPrimitive* p, OGLVB* vb);

    // ---- drawing primitives ----
    void RenderPrimitive2(OGLVB* vb, OGLIB* ib, ZRPrimitive* p, unsigned instances);
    OGLVB* fill_dynamic_vb(ZRPrimitive* prim, uint32_t& pos);
    void BindArrays();
    void SetConstantColour(const float rgba[4]);
    // After binding attributes for a draw: a colour array in use leaves the constant value
    // unknown.
    void ForgetConstantColourIfArray() { m_constcolourknown = m_constcolourknown && !m_boundattribs[2].count; }
    bool screenSpaceProgram();
    void sendScaler(unsigned flags);
    void drawArrays(unsigned mode, ZRPrimitive* p, unsigned instances, int minimum, bool polys);
    void drawIndexed(ZRPrimitive* p, OGLIB* ib, unsigned instances);
    void drawTexturedPoints(ZRPrimitive* p, unsigned instances);

    // ---- state (7.104) ----
    void setViewport(int x, int y, int w, int h);
    void UpdateVP();
    void FlipProjectionY();

    // ---- buffers (7.112) ----
    ZRGLIB* CreateIndexBufferImpl(unsigned bytes, unsigned indexBytes, unsigned usage, bool internal);
    bool set_vb(OGLVB* vb);
    bool set_ib(OGLIB* ib);
    void bindArrayBuffer(unsigned name);
    void bindElementBuffer(unsigned name);
    void createinternalbuffers();
    void ClearVBO();
    rawVBO* openStore(std::vector<rawVBO*>& list, uint32_t size, unsigned target, int usage);

    // 1. Display.
    uint8_t m_isopen = 0;
    uint8_t m_suspended = 0;
    int m_modenum = -1;
    int m_usable = 0;
    // 2. Cached strings.
    char* m_vendor = nullptr;
    char* m_renderer = nullptr;
    char* m_version = nullptr;
    char* m_extensions = nullptr;
    char* m_title = nullptr;
    // 3. Memory statistics.
    uint32_t m_uncompressedtexmemused = 0;
    uint32_t m_compressedtexmemused = 0;
    uint32_t m_vbmemused = 0;
    uint32_t m_fbmemused = 0;
    // 4. Device limits.
    int m_numtextureunits = 0;
    int m_numattribs = 0;
    int m_maxtexturesize = 0;
    unsigned m_compressionflags = 0;
    float m_maxanisotropy = 0.0f;
    unsigned m_depthformat = 0;
    // 5. Textures: the per-unit binding cache, the active unit, the list.
    std::vector<unsigned> m_unitcache;
    int m_activeunit = 0;
    std::vector<ZRGLTexture*> m_textures;
    unsigned m_whitetexture = 0;
    // 6. Fog, lights, matrices, camera, viewport, state.
    gcolor m_fogcolor{0, 0, 0, 0};
    float m_fogdensity = 1.0f, m_fogstart = 0.0f, m_fogend = 1000.0f, m_fogscale = 0.001f;
    int m_fogmode = 0x2601;  // GL_LINEAR
    int m_fogenabled = 0;
    float m_ambient[3] = {0, 0, 0};
    LightSlot m_lights[8] = {};
    zrmatrix m_view, m_proj, m_vp;
    gvector m_campos{0, 0, 0}, m_camdir{0, 0, 1}, m_camup{0, 1, 0}, m_camright{0, 0, 0};
    float m_fov = 60.0f, m_aspect = 1.0f, m_near = 1.0f, m_far = 20000.0f;
    zrmatrix m_texstack[4];
    int m_texdepth = 0;
    int m_matrixtarget = -1;
    float m_viewportf[4] = {0, 0, 1, 1};
    int m_viewportpx[4] = {0, 0, 0, 0};
    int m_glviewport[4] = {-1, -1, -1, -1};
    float m_scissorf[4] = {0, 0, 1, 1};
    float m_offset2d[2] = {0, 0};
    unsigned m_statebits = 0;
    int m_enable[24] = {};
    float m_value11 = 0, m_value12 = 0, m_value13 = 0;
    int m_screenwidth = 800, m_screenheight = 600;  // the drawing surface
    int m_modewidth = 800, m_modeheight = 600;
    // 7. Programs, attributes, buffers.
    unsigned m_programs[4] = {0, 0, 0, 0};
    int m_blitscaler = -1, m_blittexture0 = -1;
    float m_lastscaler[2] = {0, 0};
    unsigned m_programinuse = 0;
    std::vector<OGLEffect*> m_effectlist;
    OGLEffect* m_fullprogram = nullptr;
    const OGLEffect* m_currenteffect = nullptr;
    unsigned m_vao = 0;
    AttribArray m_desiredattribs[kGL4NumAttribs] = {};
    AttribArray m_boundattribs[kGL4NumAttribs] = {};
    unsigned m_boundarray = 0, m_boundelement = 0;
    std::vector<rawVBO*> m_vertexstores, m_indexstores;
    rawVBO* m_spritestore = nullptr;
    rawVBO* m_dynamicstore = nullptr;
    OGLVB* m_spritebuffer = nullptr;
    OGLVB* m_dynregions[4] = {nullptr, nullptr, nullptr, nullptr};
    void* m_staging[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    uint32_t m_writepos[5] = {0, 0, 0, 0, 0};
    uint32_t m_spriteindexoffset = 0;
    ZRGLIB* m_quadindexbuffer = nullptr;
    uint16_t* m_quadindexclient = nullptr;
    ZRGLIB* m_dynamiceIndexBuffer = nullptr;
    ZRGLVB* m_unitquad = nullptr;
    uint8_t m_multisample = 0;
    uint32_t m_ibwritepos = 0;  // of m_dynamiceIndexBuffer
    bool m_vbchanged = false;
    // The constant value of the colour attribute last sent (SetMaterial): known until context
    // set-up or a draw that reads the colour from an array.
    float m_constcolour[4] = {0, 0, 0, 1};
    bool m_constcolourknown = false;
    // The buffer whose arrays the desired table holds (set_vb), and the one whose arrays the
    // last attribute bind specified (null: another source, or not known). A draw from the
    // buffer the bound table already holds, with its store still bound, specifies nothing.
    const OGLVB* m_desiredfrom = nullptr;
    const OGLVB* m_boundfrom = nullptr;
    bool m_attribsready = false;
    // The blit programs' "scaler", "texture0" and "textureAlpha0"; the simple program's
    // "mvp", "texture0" and "light_direction"; the depth-only program's "mvp".
    int m_blitloc[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
    int m_simplemvp = -1, m_simpletexture0 = -1, m_simplelight = -1, m_depthmvp = -1;
    int m_savedviewport[4] = {0, 0, 0, 0};
    // The material last made current (kept by pointer: the caller owns it).
    ZRMaterial* m_material = nullptr;
    // Material program sets: fog-less, fogged, and the two with the separate-alpha program.
    GL4ShaderSet m_matsets[4];
    // The fogged sets are wanted ("usefogshaders" 1 at the start): built on their first use.
    bool m_fogsetsonuse = false;
    // Every buffer object alive, so that deleting the stores can detach them.
    std::vector<OGLVB*> m_livevbs;
    std::vector<OGLIB*> m_liveibs;
    // 8. Render targets: the off-screen pair, its size and letterbox, the current target,
    // the depth renderbuffers shared by size (key width * 65536 + height).
    unsigned m_fbos[2] = {0, 0};
    unsigned m_fbotex[2] = {0, 0};
    unsigned m_fbodepth = 0;
    int m_fboindex = 0;
    int m_rtwidth = 800, m_rtheight = 600;
    int m_marginx = 0, m_marginy = 0;
    ZRGLTexture* m_rendertarget = nullptr;
    std::map<uint32_t, unsigned> m_rtdepth;
    uint8_t m_freshframe = 1;
    // 9. Frame counters.
    int m_polys = 0, m_verts = 0, m_drawcalls = 0, m_programswitches = 0;
    int m_arraybinds = 0, m_elementbinds = 0, m_texturebinds = 0;
    // 10. Settings and anti-aliasing modes.
    GL4Settings m_set;
    AAMode m_aamodes[16] = {};
    int m_numaamodes = 1;
    // 11. Window and input.
    GLFWwindow* m_window = nullptr;
    int m_mousecapture = 0;
    int m_charcapture = 0;
    int m_capturechanged = 0;
    uint8_t* m_readback = nullptr;
    int m_maxsamples = 0;
};

// Four bytes R, G, B, A of a colour, each × 255 truncated.
uint32_t GL4PackColor(const float* rgba);
// The screen-space "scaler" (sx, sy, 1, w) of a flags byte and a viewport.
void GL4ScreenScaler(unsigned flags, int viewportWidth, int viewportHeight, bool target, float out[4]);
// The rotation by angle radians about the unit axis (textbook orientation, column vectors).
void RotateAngleMatrix(zrmatrix& m, const gvector& axis, float angle);

// A setting of section "gl4" in "config.ini" (the default without a settings service).
int GL4IniGet(const char* key, int def);
// Log lines through the host's log service (skipped without one).
void GL4Log(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The swap interval of the current context.
void glfwSwapIntervalWrapper(int interval);

// The driver record and the plug-in's entries.
extern DriverInfo glcore4_dllinfo1;
extern DriverInfo* glcore4_dllinfo[2];
extern "C" void* glcore4_instantiate(void* eventref);
extern "C" void glcore4_destroy(void* driver);
extern "C" void glcore4_sysfuncs(ZRSysFuncs* funcs);
