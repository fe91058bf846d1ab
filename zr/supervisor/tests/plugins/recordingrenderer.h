// A renderer that records the slot number of every operation called on it and keeps a
// display-mode table that the test chooses. Used inside the recording plug-in (which
// reports each slot through the host's log service) and directly by the host-side tests.
#pragma once

#include <vector>

#include "zr/supervisor/core/zrgl.h"

// Each override reports its slot first and then mostly gives a fixed answer. Real behaviour
// remains where state matters: the mode table is kept here, while the callbacks, the colour index
// conversions, Do and the matrix stack operations go on to ZRGL. The public fields let a test
// choose answers and read counts without making a recorded call.
class RecordingRenderer : public ZRGL {
public:
    // The slot numbers of the operations; the destructor takes slots 0 and 1.
    enum Slot {
        // The values run on from 2 in this order, so SetMode reports 7 and CloseDisp 9. Inserting
        // a name in the middle renumbers those after it, and with them the numbers that a reader
        // of the log compares against.
        kGetClipboardText = 2, kFreeClipboardText, kSetClipboardText, kGetDispInfo, kGetVideoMemory,
        kSetMode, kGetMode, kCloseDisp, kSetCursor, kOnSetCursor, kShowCursor, kCaptureMouse,
        kCaptureChar, kFlip, kFlush, kQueryInfo, kGetPolys, kGetVerts, kGetDrawCalls, kSetFOV,
        kSetAspect, kSetProjectionOffset, kSetNearZClip, kSetFarZClip, kSetOrthoProjectionMatrix,
        kSetAmbientLight, kGetAmbientLight, kGetFOV, kGetNearZClip, kGetFarZClip, kRGBindex,
        kRGBofIndex, kGetBuffer, kReleaseBuffer, kScreenDump, kCLS, kSetClearColor, kSetClearDepth,
        kSetClearStencil, kCharCallback, kKeyCallback, kMouseMoveCallback, kMouseButtonCallback,
        kLoadTexturesCallback, kLoadUnmanagedResourcesCallback, kGameMsgPump, kRenderMsgPump,
        kOperatorInt, kNewTexture, kSetRenderTarget, kModifyTexture, kDeleteTexture, kUnloadTextures,
        kBeginScene, kSetState, kSetMaterial, kRenderPrimitive, kEndScene, kRenderFrame, kSetCamera,
        kSetMatrix, kSetViewMatrix, kSetProjectionMatrix, kGetCameraInfo, kGetProjectionMatrix,
        kGetModelMatrix, kGetViewMatrix, kSetTextureTransform, kGetRenderTargetSize, kPushMatrix,
        kPopMatrix, kMultiplyMatrix, kIdentityMatrix, kTranslateMatrix, kRotateMatrix,
        kRotateEulerMatrix, kScaleMatrix, kOrthoProjectionMatrix, kProjectionMatrix, kViewMatrix,
        kSetViewport, kGetViewport, kSetScissorRect, kGetScissorRect, kSet2DOffset, kGet2DOffset,
        kFogMode, kFogDensity, kFogStart, kFogEnd, kFogColor, kGetFogColor, kFogEnable, kIsFogEnabled,
        kDepthEnable, kDepthFunc, kDepthWriteEnable, kDepthBias, kHasStencil, kStencilEnable,
        kStencilFunc, kStencilWriteMask, kStencilOp, kBlendEnable, kBlendFunc, kAlphaTestEnable,
        kAlphaTestFunc, kAddLight, kRemoveLight, kEnableLight, kGetLight, kUpdateLight,
        kGetShaderFileExt, kCreateVertexProgram, kCreatePixelProgram, kCreateFullProgram,
        kDestroyProgram, kSetVertexProgram, kSetPixelProgram, kUseFullProgram, kInvalidateProgram,
        kCreateConstantBuffer, kDestroyConstantBuffer, kCreateVertexBuffer, kDestroyVertexBuffer,
        kCreateIndexBuffer, kDestroyIndexBuffer, kRenderPrimitiveBuffers, kGetOptions, kSetOptions,
        kIsEnabled, kEnable, kSetTexture, kSetTextureState, kSetRenderState, kSetStageState,
        kValidateStages, kDo,
        kSlotCount
    };
    // Catches a slot added or removed on one side only. It compares the total, so two names
    // swapped in the list would still compile.
    static_assert(kSlotCount == kZRGLSlots);

    typedef void (*RecordFunc)(int slot, void* user);
    // The mode table starts empty, so SetMode refuses every index until SetModes has been given
    // some modes.
    RecordingRenderer(RecordFunc record, void* user, const char* name = "Recording ZRGL driver")
        : m_record(record), m_user(user)
    {
        m_info.name = name;
    }
    // The destructor's body runs for both of its slots; it reports slot 0.
    ~RecordingRenderer() override { Record(0); }

    // Reports the slot number of an operation.
    void Record(int slot) const
    {
        // A null function turns reporting off, while the counters and the mode state go on
        // working.
        if (m_record)
            m_record(slot, m_user);
    }
    RecordFunc m_record;
    // Handed back to m_record unchanged and not looked at here, so its meaning and lifetime are up
    // to whoever constructs the renderer.
    void* m_user;

    // The mode table; mode records get kind 1 for 16-bit modes and 2 otherwise.
    void SetModes(const std::vector<ZRGLDispMode>& modes)
    {
        // The table is copied first because m_info.modes has to point into the renderer's own
        // storage. The copy may move that storage, so the pointer and the count are taken again at
        // each call. The kind of a record is stored as the caller gave it, and m_mode is left
        // alone, so an index chosen earlier now refers to the new table.
        m_modes = modes;
        m_info.modes = m_modes.data();
        m_info.nummodes = int32_t(m_modes.size());
    }
    // SetMode refuses the modes listed here.
    std::vector<int> m_refused;
    // When false, operator int answers 0, which lets a test present a renderer that reports itself
    // as not usable.
    bool m_usable = true;
    // When true, GetDispInfo answers null even if modes have been set.
    bool m_noDispInfo = false;
    // What IsEnabled answers for ZRGL_SRGB. Enable does not change it, so a test sets it directly.
    int m_srgb = 0;
    // An index into the mode table, or -1 while no mode is set: at the start, after a failed
    // SetMode and after CloseDisp.
    int m_mode = -1;
    // Counts refused calls as well, since it is raised before the mode is checked.
    int m_setModeCalls = 0;
    int m_closeCalls = 0;

    // ---- ZRGL ----
    char* GetClipboardText() override { Record(kGetClipboardText); return nullptr; }
    void FreeClipboardText(char*) override { Record(kFreeClipboardText); }
    void SetClipboardText(const char*, unsigned) override { Record(kSetClipboardText); }
    // The address is the same at each call, so a pointer fetched earlier also shows the table of a
    // later SetModes.
    ZRGLDispInfo* GetDispInfo() override { Record(kGetDispInfo); return m_noDispInfo ? nullptr : &m_info; }
    // 256 << 20 is 268435456, which still fits a 32-bit int.
    int GetVideoMemory() override { Record(kGetVideoMemory); return 256 << 20; }
    int SetMode(int mode, const char*) override
    {
        Record(kSetMode);
        m_setModeCalls++;
        // The refusal list is tested before the range, so a mode that is in the table can be made
        // to fail. A failure also forgets the mode set before it, leaving m_mode at -1, but the
        // width, height and depth of that earlier mode stay.
        for (int r : m_refused)
            if (r == mode) {
                m_mode = -1;
                return 0;
            }
        // With two modes in the table, 0 and 1 pass while -1 and 2 fail. The size is cast to int
        // so that the comparison is a signed one.
        if (mode < 0 || mode >= int(m_modes.size())) {
            m_mode = -1;
            return 0;
        }
        m_mode = mode;
        // These are written only once the mode is accepted; GetRenderTargetSize later answers from
        // the width and height.
        m_width = m_modes[mode].width;
        m_height = m_modes[mode].height;
        m_bpp = uint8_t(m_modes[mode].bpp);
        m_modekind = uint8_t(m_modes[mode].kind);
        return 1;
    }
    int GetMode() override { Record(kGetMode); return m_mode; }
    // Only the index is dropped. GetRenderTargetSize goes on giving the size of the last mode that
    // was set.
    void CloseDisp() override { Record(kCloseDisp); m_closeCalls++; m_mode = -1; }
    int SetCursor(unsigned, unsigned, GImage*) override { Record(kSetCursor); return 1; }
    int OnSetCursor() override { Record(kOnSetCursor); return 1; }
    int ShowCursor(bool) override { Record(kShowCursor); return 1; }
    // The requested state is echoed, so the caller sees its capture request as granted;
    // CaptureChar does the same.
    int CaptureMouse(int on) override { Record(kCaptureMouse); return on; }
    int CaptureChar(int on) override { Record(kCaptureChar); return on; }
    int Flip() override { Record(kFlip); return 1; }
    void Flush() override { Record(kFlush); }
    const char* QueryInfo(const char*) override { Record(kQueryInfo); return ""; }
    // This and the two counters below stay 0 however many primitives are submitted, because the
    // drawing calls are recorded and not counted.
    int GetPolys() const override { Record(kGetPolys); return 0; }
    int GetVerts() const override { Record(kGetVerts); return 0; }
    int GetDrawCalls() const override { Record(kGetDrawCalls); return 0; }
    void SetFOV(float) override { Record(kSetFOV); }
    void SetAspect(float) override { Record(kSetAspect); }
    void SetProjectionOffset(const gvector&, const gvector&) override { Record(kSetProjectionOffset); }
    void SetNearZClip(float) override { Record(kSetNearZClip); }
    void SetFarZClip(float) override { Record(kSetFarZClip); }
    void SetOrthoProjectionMatrix(const gvector&, const gvector&) override { Record(kSetOrthoProjectionMatrix); }
    void SetAmbientLight(float, float, float) override { Record(kSetAmbientLight); }
    // All three references are written, so the caller never reads unset values. They do not follow
    // SetAmbientLight, whose colour is not kept.
    void GetAmbientLight(float& r, float& g, float& b) const override { Record(kGetAmbientLight); r = g = b = 0; }
    // The camera getters give constants that do not follow their setters: after SetFOV(90) this
    // still answers 60.
    float GetFOV() const override { Record(kGetFOV); return 60; }
    float GetNearZClip() const override { Record(kGetNearZClip); return 1; }
    float GetFarZClip() const override { Record(kGetFarZClip); return 20000; }
    // The qualified name calls the base conversion directly. An unqualified call would come back
    // to this override and recurse without end.
    unsigned long RGBindex(unsigned long c) const override { Record(kRGBindex); return ZRGL::RGBindex(c); }
    unsigned long RGBofIndex(unsigned long p, int bpp) const override { Record(kRGBofIndex); return ZRGL::RGBofIndex(p, bpp); }
    // The pitch is set along with the null buffer, so a caller that reads it first still gets a
    // defined value.
    void* GetBuffer(unsigned& pitch) override { Record(kGetBuffer); pitch = 0; return nullptr; }
    int ReleaseBuffer() override { Record(kReleaseBuffer); return 0; }
    void ScreenDump(const char*) override { Record(kScreenDump); }
    int CLS(int) override { Record(kCLS); return 1; }
    void SetClearColor(float, float, float, float) override { Record(kSetClearColor); }
    void SetClearDepth(float) override { Record(kSetClearDepth); }
    void SetClearStencil(unsigned) override { Record(kSetClearStencil); }
    // The function and its user pointer are passed on to ZRGL, as in the five registrations below.
    // Recording alone would leave the base class without the callback.
    void CharCallback(ZRGLCharFunc f, void* u) override { Record(kCharCallback); ZRGL::CharCallback(f, u); }
    void KeyCallback(ZRGLKeyFunc f, void* u) override { Record(kKeyCallback); ZRGL::KeyCallback(f, u); }
    void MouseMoveCallback(ZRGLMouseMoveFunc f, void* u) override { Record(kMouseMoveCallback); ZRGL::MouseMoveCallback(f, u); }
    void MouseButtonCallback(ZRGLMouseButtonFunc f, void* u) override { Record(kMouseButtonCallback); ZRGL::MouseButtonCallback(f, u); }
    void LoadTexturesCallback(ZRGLLoadFunc f, void* u) override { Record(kLoadTexturesCallback); ZRGL::LoadTexturesCallback(f, u); }
    void LoadUnmanagedResourcesCallback(ZRGLLoadFunc f, void* u) override { Record(kLoadUnmanagedResourcesCallback); ZRGL::LoadUnmanagedResourcesCallback(f, u); }
    int GameMsgPump(int) override { Record(kGameMsgPump); return 1; }
    int RenderMsgPump(int) override { Record(kRenderMsgPump); return 1; }
    operator int() const override { Record(kOperatorInt); return m_usable ? 1 : 0; }
    // No texture is created, so the caller has to cope with null. The other texture operations
    // ignore the pointers they are given.
    ZRGLTexture* NewTexture(GImage*, int) override { Record(kNewTexture); return nullptr; }
    void SetRenderTarget(ZRGLTexture*, int) override { Record(kSetRenderTarget); }
    void ModifyTexture(GImage*, ZRGLTexture*) override { Record(kModifyTexture); }
    void DeleteTexture(ZRGLTexture*) override { Record(kDeleteTexture); }
    void UnloadTextures() override { Record(kUnloadTextures); }
    int BeginScene() override { Record(kBeginScene); return 0; }
    void SetState(unsigned) override { Record(kSetState); }
    // Answers -1 for any material, null included, since the argument is not looked at.
    int SetMaterial(ZRMaterial*) override { Record(kSetMaterial); return -1; }
    void RenderPrimitive(ZRPrimitive*, unsigned) override { Record(kRenderPrimitive); }
    void EndScene() override { Record(kEndScene); }
    int RenderFrame() override { Record(kRenderFrame); return 1; }
    void SetCamera(ZRGL_RenderEyeTypes, gvector*, gvector*, gvector*) override { Record(kSetCamera); }
    // Recorded only: unlike IdentityMatrix or MultiplyMatrix, it does not reach the base class's
    // matrix helpers.
    void SetMatrix(const zrmatrix&) override { Record(kSetMatrix); }
    void SetViewMatrix(const zrmatrix&) override { Record(kSetViewMatrix); }
    void SetProjectionMatrix(const zrmatrix&) override { Record(kSetProjectionMatrix); }
    // The three vectors are not written, so a caller that reads them afterwards must have filled
    // them beforehand. The same holds for the matrix getters that follow.
    void GetCameraInfo(ZRGL_RenderEyeTypes, gvector*, gvector*, gvector*) override { Record(kGetCameraInfo); }
    void GetProjectionMatrix(ZRGL_RenderEyeTypes, zrmatrix&) override { Record(kGetProjectionMatrix); }
    void GetModelMatrix(zrmatrix&) override { Record(kGetModelMatrix); }
    void GetViewMatrix(ZRGL_RenderEyeTypes, zrmatrix&) override { Record(kGetViewMatrix); }
    void SetTextureTransform(int) override { Record(kSetTextureTransform); }
    // After a successful SetMode to an 800 by 600 mode this gives 800 and 600, whatever
    // SetRenderTarget was last called with.
    void GetRenderTargetSize(float& w, float& h) override { Record(kGetRenderTargetSize); w = float(m_width); h = float(m_height); }
    // The base helper does the stack work after the call is recorded, so nested transforms behave
    // as a sequence of real pushes and pops.
    void PushMatrix() override { Record(kPushMatrix); pushmat(); }
    void PopMatrix() override { Record(kPopMatrix); popmat(); }
    void MultiplyMatrix(const zrmatrix& m) override { Record(kMultiplyMatrix); multmat(m); }
    void IdentityMatrix() override { Record(kIdentityMatrix); identitymat(); }
    void TranslateMatrix(const gvector& v) override { Record(kTranslateMatrix); translatemat(v); }
    void RotateMatrix(const quaternion& q) override { Record(kRotateMatrix); rotatemat(q); }
    // Unlike RotateMatrix, this is recorded without calling a base helper, so the rotation does
    // not enter the matrix stack.
    void RotateEulerMatrix(float, const gvector&) override { Record(kRotateEulerMatrix); }
    void ScaleMatrix(const gvector& v) override { Record(kScaleMatrix); scalemat(v); }
    void OrthoProjectionMatrix(zrmatrix&, const gvector&, const gvector&) override { Record(kOrthoProjectionMatrix); }
    void ProjectionMatrix(zrmatrix&, float, float, float, float) override { Record(kProjectionMatrix); }
    void ViewMatrix(zrmatrix&, const gvector&, const gvector&, const gvector&) override { Record(kViewMatrix); }
    void SetViewport(float, float, float, float) override { Record(kSetViewport); }
    // The array is left untouched, as it is in GetScissorRect, so its contents afterwards are
    // whatever the caller put there.
    void GetViewport(float*) override { Record(kGetViewport); }
    void SetScissorRect(float, float, float, float) override { Record(kSetScissorRect); }
    void GetScissorRect(float*) override { Record(kGetScissorRect); }
    void Set2DOffset(float, float) override { Record(kSet2DOffset); }
    // Gives 0 for both even after Set2DOffset, which keeps nothing.
    void Get2DOffset(float& x, float& y) override { Record(kGet2DOffset); x = y = 0; }
    void FogMode(int) override { Record(kFogMode); }
    void FogDensity(float) override { Record(kFogDensity); }
    void FogStart(float) override { Record(kFogStart); }
    void FogEnd(float) override { Record(kFogEnd); }
    void FogColor(const gcolor&) override { Record(kFogColor); }
    void GetFogColor(gcolor&) const override { Record(kGetFogColor); }
    void FogEnable(int) override { Record(kFogEnable); }
    // Answers 0 even after FogEnable(1), so code that asks the renderer about fog takes its
    // fog-off path.
    int IsFogEnabled() override { Record(kIsFogEnabled); return 0; }
    void DepthEnable(int) override { Record(kDepthEnable); }
    void DepthFunc(ZRGL_CMP_FUNC) override { Record(kDepthFunc); }
    void DepthWriteEnable(int) override { Record(kDepthWriteEnable); }
    void DepthBias(float, float) override { Record(kDepthBias); }
    // With 0 here, a caller that asks first finds no stencil; the stencil calls below are still
    // recorded if it makes them.
    int HasStencil() override { Record(kHasStencil); return 0; }
    void StencilEnable(int) override { Record(kStencilEnable); }
    void StencilFunc(ZRGL_CMP_FUNC, int, unsigned) override { Record(kStencilFunc); }
    void StencilWriteMask(unsigned) override { Record(kStencilWriteMask); }
    void StencilOp(ZRGL_STENCIL_OP, ZRGL_STENCIL_OP, ZRGL_STENCIL_OP) override { Record(kStencilOp); }
    void BlendEnable(int) override { Record(kBlendEnable); }
    void BlendFunc(ZRGL_BLEND_OP, ZRGL_BLEND_OP) override { Record(kBlendFunc); }
    void AlphaTestEnable(int) override { Record(kAlphaTestEnable); }
    void AlphaTestFunc(ZRGL_CMP_FUNC, float) override { Record(kAlphaTestFunc); }
    // No light is stored: the index is -1 and GetLight answers null for any index, so the caller
    // keeps ownership of what it passed.
    int AddLight(ZRLight*) override { Record(kAddLight); return -1; }
    void RemoveLight(int) override { Record(kRemoveLight); }
    void EnableLight(int, int) override { Record(kEnableLight); }
    ZRLight* GetLight(int) override { Record(kGetLight); return nullptr; }
    void UpdateLight(int, ZRLight*) override { Record(kUpdateLight); }
    const char* GetShaderFileExt() override { Record(kGetShaderFileExt); return ".test"; }
    // The three create calls answer null, so code under test runs without any shader effect and
    // must accept that.
    ZRGLEffect* CreateVertexProgram(const char*, unsigned, unsigned) override { Record(kCreateVertexProgram); return nullptr; }
    ZRGLEffect* CreatePixelProgram(const char*, unsigned) override { Record(kCreatePixelProgram); return nullptr; }
    ZRGLEffect* CreateFullProgram(ZRGLEffect*, ZRGLEffect*) override { Record(kCreateFullProgram); return nullptr; }
    void DestroyProgram(ZRGLEffect*) override { Record(kDestroyProgram); }
    void SetVertexProgram(const ZRGLEffect*) override { Record(kSetVertexProgram); }
    void SetPixelProgram(const ZRGLEffect*) override { Record(kSetPixelProgram); }
    void UseFullProgram(const ZRGLEffect*) override { Record(kUseFullProgram); }
    void InvalidateProgram(ZRGLEffect*) override { Record(kInvalidateProgram); }
    ZRGLCB* CreateConstantBuffer(unsigned, unsigned) override { Record(kCreateConstantBuffer); return nullptr; }
    void DestroyConstantBuffer(ZRGLCB*) override { Record(kDestroyConstantBuffer); }
    ZRGLVB* CreateVertexBuffer(unsigned, unsigned, unsigned, unsigned) override { Record(kCreateVertexBuffer); return nullptr; }
    void DestroyVertexBuffer(ZRGLVB*) override { Record(kDestroyVertexBuffer); }
    ZRGLIB* CreateIndexBuffer(unsigned, unsigned, unsigned) override { Record(kCreateIndexBuffer); return nullptr; }
    void DestroyIndexBuffer(ZRGLIB*) override { Record(kDestroyIndexBuffer); }
    // The overload that draws from buffers has a slot of its own, so a log tells it apart from the
    // plain RenderPrimitive.
    void RenderPrimitive(ZRGLVB*, ZRGLIB*, ZRPrimitive*, unsigned) override { Record(kRenderPrimitiveBuffers); }
    DLLoptions* GetOptions() override { Record(kGetOptions); return nullptr; }
    void SetOptions(DLLoptions*) override { Record(kSetOptions); }
    // ZRGL_SHADERS therefore answers 0, and render_prim_container runs with instancing off on this
    // renderer. Enable is recorded without being remembered, so it does not alter a later answer.
    int IsEnabled(ZRGL_ENABLE id) override { Record(kIsEnabled); return id == ZRGL_SRGB ? m_srgb : 0; }
    void Enable(ZRGL_ENABLE, int) override { Record(kEnable); }
    void SetTexture(int, const ZRGLTexture*) override { Record(kSetTexture); }
    void SetTextureState(ZRGLTexture*, ZRGL_TEXTURESTAGESTATE, unsigned) override { Record(kSetTextureState); }
    void SetRenderState(ZRGL_RENDERSTATE, unsigned) override { Record(kSetRenderState); }
    int SetStageState(int, ZRGL_TEXTURESTAGESTATE, unsigned) override { Record(kSetStageState); return 0; }
    int ValidateStages() override { Record(kValidateStages); return 0; }
    // The code and data go on to the base class and its answer is returned, which is where
    // render_prim_container gets its starting limit.
    int Do(unsigned c, void* d) override { Record(kDo); return ZRGL::Do(c, d); }

private:
    // Owns the records that m_info.modes points to, so a change to this vector must be followed by
    // refreshing that pointer and the count, as SetModes does.
    std::vector<ZRGLDispMode> m_modes;
    // Starts with null pointers and a count of 0; the constructor fills in the name and SetModes
    // the table.
    ZRGLDispInfo m_info{nullptr, nullptr, nullptr, nullptr, 0};
};
