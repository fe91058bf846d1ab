// The renderer interface as a binary contract: every operation sits in its slot, calls made
// by the host land in the plug-in's operation of that slot, and the base class's bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/tests/testutil.h"
#include "tests/support/vslot.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrsounddriver.h"

namespace {

// Pins down the renderer interface from three sides: where each operation sits in the virtual
// table, which operation a call through the interface reaches, and what the base class stores and
// returns. AllOps builds one table of Op records that two tests share: one compares slot numbers,
// the other makes the calls on a driver from a plug-in and reads the log after each. Other tests
// build a RecordingRenderer directly to look at base fields and results. The ZRGLEnums tests need
// no driver and check helper functions against worked values.
struct Op {
    int slot;
    const char* name;
    int declared;  // the slot the header gives it
    std::function<void(ZRGL*)> call;
};

// Builds a record with three separate views of one operation: the slot typed by hand, the slot
// VSlot finds from the member pointer, and a lambda whose expression must call its parameter g.
// The cast to void drops the result, since only the place where the call lands matters.
#define OP(n, name, expr) Op{n, #name, VSlot(&ZRGL::name), [](ZRGL* g) { (void)(expr); }}
#define OPV(n, name, expr) Op{n, #name, VSlot(&ZRGL::name), [](ZRGL* g) { expr; }}

std::vector<Op> AllOps()
{
    // The lambdas capture nothing, so the variables they name must have static storage. Several
    // operations share them as outputs and no test reads them afterwards.
    static zrmatrix m;
    static gvector v;
    static quaternion q;
    static gcolor c;
    static float f4[4];
    static float a, b, d;
    static unsigned pitch;
    // The rows run in slot order from 2 to 139, because the slot test compares position with
    // number. RenderPrimitive is written out without the macros: slots 58 and 129 are its two
    // overloads, and only the static_cast with an argument list says which one is meant.
    return {
        OP(2, GetClipboardText, g->GetClipboardText()),
        OPV(3, FreeClipboardText, g->FreeClipboardText(nullptr)),
        OPV(4, SetClipboardText, g->SetClipboardText("x", 1)),
        OP(5, GetDispInfo, g->GetDispInfo()),
        OP(6, GetVideoMemory, g->GetVideoMemory()),
        OP(7, SetMode, g->SetMode(99, "t")),
        OP(8, GetMode, g->GetMode()),
        OPV(9, CloseDisp, g->CloseDisp()),
        OP(10, SetCursor, g->SetCursor(0, 0, nullptr)),
        OP(11, OnSetCursor, g->OnSetCursor()),
        OP(12, ShowCursor, g->ShowCursor(true)),
        OP(13, CaptureMouse, g->CaptureMouse(1)),
        OP(14, CaptureChar, g->CaptureChar(1)),
        OP(15, Flip, g->Flip()),
        OPV(16, Flush, g->Flush()),
        OP(17, QueryInfo, g->QueryInfo("GL_RENDERER")),
        OP(18, GetPolys, g->GetPolys()),
        OP(19, GetVerts, g->GetVerts()),
        OP(20, GetDrawCalls, g->GetDrawCalls()),
        OPV(21, SetFOV, g->SetFOV(60)),
        OPV(22, SetAspect, g->SetAspect(0.75f)),
        OPV(23, SetProjectionOffset, g->SetProjectionOffset(v, v)),
        OPV(24, SetNearZClip, g->SetNearZClip(1)),
        OPV(25, SetFarZClip, g->SetFarZClip(2)),
        OPV(26, SetOrthoProjectionMatrix, g->SetOrthoProjectionMatrix(v, v)),
        OPV(27, SetAmbientLight, g->SetAmbientLight(1, 1, 1)),
        OPV(28, GetAmbientLight, g->GetAmbientLight(a, b, d)),
        OP(29, GetFOV, g->GetFOV()),
        OP(30, GetNearZClip, g->GetNearZClip()),
        OP(31, GetFarZClip, g->GetFarZClip()),
        OP(32, RGBindex, g->RGBindex(0x123456)),
        OP(33, RGBofIndex, g->RGBofIndex(0x11AA, 16)),
        OP(34, GetBuffer, g->GetBuffer(pitch)),
        OP(35, ReleaseBuffer, g->ReleaseBuffer()),
        OPV(36, ScreenDump, g->ScreenDump("x.png")),
        OP(37, CLS, g->CLS(3)),
        OPV(38, SetClearColor, g->SetClearColor(0, 0, 0, 1)),
        OPV(39, SetClearDepth, g->SetClearDepth(1)),
        OPV(40, SetClearStencil, g->SetClearStencil(0)),
        OPV(41, CharCallback, g->CharCallback(nullptr, nullptr)),
        OPV(42, KeyCallback, g->KeyCallback(nullptr, nullptr)),
        OPV(43, MouseMoveCallback, g->MouseMoveCallback(nullptr, nullptr)),
        OPV(44, MouseButtonCallback, g->MouseButtonCallback(nullptr, nullptr)),
        OPV(45, LoadTexturesCallback, g->LoadTexturesCallback(nullptr, nullptr)),
        OPV(46, LoadUnmanagedResourcesCallback, g->LoadUnmanagedResourcesCallback(nullptr, nullptr)),
        OP(47, GameMsgPump, g->GameMsgPump(0)),
        OP(48, RenderMsgPump, g->RenderMsgPump(0)),
        Op{49, "operator int", VSlot(&ZRGL::operator int), [](ZRGL* g) { (void)int(*g); }},
        OP(50, NewTexture, g->NewTexture(nullptr, 0x101)),
        OPV(51, SetRenderTarget, g->SetRenderTarget(nullptr, 0)),
        OPV(52, ModifyTexture, g->ModifyTexture(nullptr, nullptr)),
        OPV(53, DeleteTexture, g->DeleteTexture(nullptr)),
        OPV(54, UnloadTextures, g->UnloadTextures()),
        OP(55, BeginScene, g->BeginScene()),
        OPV(56, SetState, g->SetState(0x22)),
        OP(57, SetMaterial, g->SetMaterial(nullptr)),
        Op{58, "RenderPrimitive", VSlot(static_cast<void (ZRGL::*)(ZRPrimitive*, unsigned)>(&ZRGL::RenderPrimitive)),
           [](ZRGL* g) { g->RenderPrimitive(nullptr, 1); }},
        OPV(59, EndScene, g->EndScene()),
        OP(60, RenderFrame, g->RenderFrame()),
        OPV(61, SetCamera, g->SetCamera(ZRGL_EYE_MAIN, &v, &v, &v)),
        OPV(62, SetMatrix, g->SetMatrix(m)),
        OPV(63, SetViewMatrix, g->SetViewMatrix(m)),
        OPV(64, SetProjectionMatrix, g->SetProjectionMatrix(m)),
        OPV(65, GetCameraInfo, g->GetCameraInfo(ZRGL_EYE_MAIN, nullptr, nullptr, nullptr)),
        OPV(66, GetProjectionMatrix, g->GetProjectionMatrix(ZRGL_EYE_MAIN, m)),
        OPV(67, GetModelMatrix, g->GetModelMatrix(m)),
        OPV(68, GetViewMatrix, g->GetViewMatrix(ZRGL_EYE_MAIN, m)),
        OPV(69, SetTextureTransform, g->SetTextureTransform(-1)),
        OPV(70, GetRenderTargetSize, g->GetRenderTargetSize(a, b)),
        OPV(71, PushMatrix, g->PushMatrix()),
        OPV(72, PopMatrix, g->PopMatrix()),
        OPV(73, MultiplyMatrix, g->MultiplyMatrix(m)),
        OPV(74, IdentityMatrix, g->IdentityMatrix()),
        OPV(75, TranslateMatrix, g->TranslateMatrix(v)),
        OPV(76, RotateMatrix, g->RotateMatrix(q)),
        OPV(77, RotateEulerMatrix, g->RotateEulerMatrix(1, v)),
        OPV(78, ScaleMatrix, g->ScaleMatrix(v)),
        OPV(79, OrthoProjectionMatrix, g->OrthoProjectionMatrix(m, v, v)),
        OPV(80, ProjectionMatrix, g->ProjectionMatrix(m, 60, 0.75f, 1, 100)),
        OPV(81, ViewMatrix, g->ViewMatrix(m, v, v, v)),
        OPV(82, SetViewport, g->SetViewport(0, 0, 1, 1)),
        OPV(83, GetViewport, g->GetViewport(f4)),
        OPV(84, SetScissorRect, g->SetScissorRect(0, 0, 1, 1)),
        OPV(85, GetScissorRect, g->GetScissorRect(f4)),
        OPV(86, Set2DOffset, g->Set2DOffset(0, 0)),
        OPV(87, Get2DOffset, g->Get2DOffset(a, b)),
        OPV(88, FogMode, g->FogMode(0)),
        OPV(89, FogDensity, g->FogDensity(1)),
        OPV(90, FogStart, g->FogStart(1)),
        OPV(91, FogEnd, g->FogEnd(2)),
        OPV(92, FogColor, g->FogColor(c)),
        OPV(93, GetFogColor, g->GetFogColor(c)),
        OPV(94, FogEnable, g->FogEnable(0)),
        OP(95, IsFogEnabled, g->IsFogEnabled()),
        OPV(96, DepthEnable, g->DepthEnable(1)),
        OPV(97, DepthFunc, g->DepthFunc(ZRGL_CMP_LEQUAL)),
        OPV(98, DepthWriteEnable, g->DepthWriteEnable(1)),
        OPV(99, DepthBias, g->DepthBias(0, 0)),
        OP(100, HasStencil, g->HasStencil()),
        OPV(101, StencilEnable, g->StencilEnable(0)),
        OPV(102, StencilFunc, g->StencilFunc(ZRGL_CMP_ALWAYS, 0, ~0u)),
        OPV(103, StencilWriteMask, g->StencilWriteMask(~0u)),
        OPV(104, StencilOp, g->StencilOp(ZRGL_STENCIL_KEEP, ZRGL_STENCIL_KEEP, ZRGL_STENCIL_KEEP)),
        OPV(105, BlendEnable, g->BlendEnable(0)),
        OPV(106, BlendFunc, g->BlendFunc(ZRGL_BLEND_ONE, ZRGL_BLEND_ZERO)),
        OPV(107, AlphaTestEnable, g->AlphaTestEnable(0)),
        OPV(108, AlphaTestFunc, g->AlphaTestFunc(ZRGL_CMP_GREATER, 0.5f)),
        OP(109, AddLight, g->AddLight(nullptr)),
        OPV(110, RemoveLight, g->RemoveLight(0)),
        OPV(111, EnableLight, g->EnableLight(0, 1)),
        OP(112, GetLight, g->GetLight(0)),
        OPV(113, UpdateLight, g->UpdateLight(0, nullptr)),
        OP(114, GetShaderFileExt, g->GetShaderFileExt()),
        OP(115, CreateVertexProgram, g->CreateVertexProgram("", 0, 0x112)),
        OP(116, CreatePixelProgram, g->CreatePixelProgram("", 0)),
        OP(117, CreateFullProgram, g->CreateFullProgram(nullptr, nullptr)),
        OPV(118, DestroyProgram, g->DestroyProgram(nullptr)),
        OPV(119, SetVertexProgram, g->SetVertexProgram(nullptr)),
        OPV(120, SetPixelProgram, g->SetPixelProgram(nullptr)),
        OPV(121, UseFullProgram, g->UseFullProgram(nullptr)),
        OPV(122, InvalidateProgram, g->InvalidateProgram(nullptr)),
        OP(123, CreateConstantBuffer, g->CreateConstantBuffer(0, 0)),
        OPV(124, DestroyConstantBuffer, g->DestroyConstantBuffer(nullptr)),
        OP(125, CreateVertexBuffer, g->CreateVertexBuffer(0, 0, 0, 0)),
        OPV(126, DestroyVertexBuffer, g->DestroyVertexBuffer(nullptr)),
        OP(127, CreateIndexBuffer, g->CreateIndexBuffer(0, 2, 0)),
        OPV(128, DestroyIndexBuffer, g->DestroyIndexBuffer(nullptr)),
        Op{129, "RenderPrimitive(buffers)",
           VSlot(static_cast<void (ZRGL::*)(ZRGLVB*, ZRGLIB*, ZRPrimitive*, unsigned)>(&ZRGL::RenderPrimitive)),
           [](ZRGL* g) { g->RenderPrimitive(nullptr, nullptr, nullptr, 1); }},
        OP(130, GetOptions, g->GetOptions()),
        OPV(131, SetOptions, g->SetOptions(nullptr)),
        OP(132, IsEnabled, g->IsEnabled(ZRGL_ENABLE(3))),
        OPV(133, Enable, g->Enable(ZRGL_RENDERPASS, 0)),
        OPV(134, SetTexture, g->SetTexture(0, nullptr)),
        OPV(135, SetTextureState, g->SetTextureState(nullptr, ZRGL_TSS_ADDRESSU, 0)),
        OPV(136, SetRenderState, g->SetRenderState(ZRGL_RS_TEXTUREFACTOR, 0)),
        OP(137, SetStageState, g->SetStageState(0, ZRGL_TSS_COLOROP, 4)),
        OP(138, ValidateStages, g->ValidateStages()),
        OP(139, Do, g->Do(7, nullptr)),
    };
}

}  // namespace

TEST(ZRGLContract, EveryOperationIsDeclaredInItsSlot)
{
    std::vector<Op> ops = AllOps();
    // 140 slots less 2 leaves 138 rows. A wrong count ends the test here, before positions are
    // compared.
    ASSERT_EQ(ops.size(), size_t(kZRGLSlots - 2));  // the destructor has slots 0 and 1
    for (size_t i = 0; i < ops.size(); i++) {
        // Index 0 must be slot 2 and index 137 slot 139, so a row that is missing, doubled or out
        // of order shows up here. A change of order in the header shows up in the next check
        // instead.
        EXPECT_EQ(ops[i].slot, int(i) + 2);
        EXPECT_EQ(ops[i].declared, ops[i].slot) << ops[i].name;
    }
    EXPECT_EQ(VSlot(&ZRSoundDriver::operator int), 2);
    EXPECT_EQ(VSlot(&ZRSoundDriver::InitSound), 3);
    EXPECT_EQ(VSlot(&ZRSoundDriver::CloseSound), 4);
    EXPECT_EQ(VSlot(&ZRSoundDriver::GetChannelSize), 7);
    EXPECT_EQ(VSlot(&ZRSoundDriver::EndPainting), kZRSoundDriverSlots - 1);
    EXPECT_EQ(VSlot(&SoundCallback::FillBuffer), 0);  // before its destructors
    EXPECT_EQ(VSlot(&ZRGLEffect::SetData), 2);
    EXPECT_EQ(VSlot(&ZRGLEffect::GetBindByName), 11);
    // Holding the last operation against the slot count ties the constant to the declarations:
    // DumpShaderCode is slot 15 of 16. An operation added or removed ahead of it would move it and
    // fail the check.
    EXPECT_EQ(VSlot(&ZRGLEffect::DumpShaderCode), kZRGLEffectSlots - 1);
    EXPECT_EQ(VSlot(&ZRGLVB::GetFVF), 2);
    EXPECT_EQ(VSlot(&ZRGLVB::GetID), kZRGLVBSlots - 1);
    EXPECT_EQ(VSlot(&ZRGLIB::BufferSubData), 2);
    EXPECT_EQ(VSlot(&ZRGLIB::GetID), kZRGLIBSlots - 1);
    EXPECT_EQ(VSlot(&ZRGLCB::GetID), kZRGLCBSlots - 1);
}

// Host calls through the interface of a driver made by a separately built plug-in land in
// the plug-in's operation of the same slot; the plug-in reports through the host's log.
TEST(ZRGLContract, CallsThroughTheInterfaceLandInThePluginsSlots)
{
    // The directory and the log are declared outside the supervisor's block so that they outlive
    // it; the log must still take the line written while the driver is destroyed.
    TempWorkDir dir;
    dir.AddPlugin("recorder");
    CaptureLog log(0);
    {
        ZRSupervisor sup(nullptr, nullptr);
        ZRGL* gl = sup.GetDirectVideoDriver();
        ASSERT_NE(gl, nullptr);
        // Stops the test if another renderer was loaded, because the calls below would then really
        // run there, with null pointers and mode 99.
        ASSERT_STREQ(sup.GetVideoDriverName(), "Recording ZRGL driver");
        for (const Op& op : AllOps()) {
            log.Clear();
            op.call(gl);
            // The whole text is compared, so a call that lands in a wrong slot, logs nothing or
            // logs twice fails. This also holds for operations that have a base body, such as
            // Flush and Do: the plug-in must override them to leave a line.
            EXPECT_EQ(log.m_text, "slot " + std::to_string(op.slot) + "\n") << op.name;
        }
        // Drops the line of the last call, slot 139, so that the count after the block sees only
        // what the shutdown logs.
        log.Clear();
    }
    // Shutdown destroys the driver through the plug-in's destroy entry and its destructor.
    EXPECT_EQ(log.Count("slot 0"), 1);
}

// The plug-in's matrix operations work on the plug-in's own matrix stack.
TEST(ZRGLContract, PluginHasItsOwnMatrixStack)
{
    TempWorkDir dir;
    dir.AddPlugin("recorder");
    CaptureLog log(0);
    ZRSupervisor sup(nullptr, nullptr);
    ZRGL* gl = sup.GetDirectVideoDriver();
    ASSERT_NE(gl, nullptr);
    // Gives the host's stack top a value other than the identity, so that even the plug-in's
    // IdentityMatrix would be noticed if it reached this stack.
    identitymat();
    translatemat(1, 2, 3);
    zrmatrix before;
    copymat(matrix_stack_top(), before);
    gl->IdentityMatrix();
    gl->TranslateMatrix(gvector(7, 8, 9));
    gl->ScaleMatrix(gvector(2, 2, 2));
    EXPECT_TRUE(comparemat(matrix_stack_top(), before));
}

// What the host reads of a driver object: the mode's width, height and depth at their
// offsets, and the callbacks the base class stores.
TEST(ZRGLContract, BaseFieldsSitAtTheirOffsets)
{
    RecordingRenderer r(nullptr, nullptr);
    r.SetModes({{1280, 720, 16, 1, 0}});
    ASSERT_EQ(r.SetMode(0, "t"), 1);
    // The cast to ZRGL makes the offsets count from the start of the base part. The test reads raw
    // bytes and not members, because members would follow a changed layout and hide the change.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(static_cast<ZRGL*>(&r));
    int32_t w, h;
    std::memcpy(&w, bytes + 12, 4);
    std::memcpy(&h, bytes + 16, 4);
    EXPECT_EQ(bytes[8], 16);
    EXPECT_EQ(bytes[9], 1);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);

    auto keyfunc = [](int, int, unsigned, void*) {};
    // Only the address is used, as a recognisable user pointer, so the variable needs no value.
    int user;
    r.KeyCallback(keyfunc, &user);
    void* stored[2];
    // The key callback has index 1 in both runs of 8-byte pointers: 88 + 8 = 96 for the function
    // and 136 + 8 = 144 for its user pointer.
    std::memcpy(&stored[0], bytes + 96, 8);
    std::memcpy(&stored[1], bytes + 144, 8);
    EXPECT_EQ(stored[0], reinterpret_cast<void*>(+keyfunc));
    EXPECT_EQ(stored[1], &user);
}

TEST(ZRGLBase, ColourPacking)
{
    // 0x123456 is red 0x12, green 0x34 and blue 0x56. At 15 bits each channel keeps its top five
    // bits, 2, 6 and 10, which gives 0x800 + 0xC0 + 0xA = 0x8CA. A depth without a case, such as
    // 12, answers 0xFFFFFFFF.
    struct Case {
        int bpp;
        unsigned long in, packed;
    } cases[] = {
        {16, 0x123456, 0x11AA}, {15, 0x123456, 0x08CA}, {12, 0x123456, 0xFFFFFFFF},
        {8, 0x123456, 255},     {24, 0xAB123456, 0x123456}, {32, 0xAB123456, 0xAB123456},
    };
    RecordingRenderer r(nullptr, nullptr);
    for (const Case& c : cases) {
        r.m_bpp = uint8_t(c.bpp);
        EXPECT_EQ(r.RGBindex(c.in), c.packed) << c.bpp;
    }
    // Unpacking goes by the depth argument and not by m_bpp, which is still 32 from the loop. Bits
    // lost in packing come back as zero: blue 0x56 was packed as 10 and returns as 10 * 8 = 0x50,
    // while green keeps six bits at depth 16 and 0x34 survives.
    EXPECT_EQ(r.RGBofIndex(0x11AA, 16), 0x103450u);
    EXPECT_EQ(r.RGBofIndex(0x08CA, 15), 0x103050u);
    EXPECT_EQ(r.RGBofIndex(0x123456, 24), 0x123456u);
    EXPECT_EQ(r.RGBofIndex(0x123456, 13), 0xFFFFFFFFu);
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.RGBofIndex(0x12, 8), 0xFFFFFFu);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "uhh, yeah.");
}

TEST(ZRGLBase, DoAnswersZeroForEveryCommand)
{
    RecordingRenderer r(nullptr, nullptr);
    for (unsigned c : {0u, 1u, 2u, 5u, 16u, 20u, 0xFFFFFFFFu})
        EXPECT_EQ(r.Do(c, nullptr), 0);
}

TEST(ZRGLEnums, VertexFormatSizes)
{
    // Sizes are in bytes. 0x212 has 12 for the position, 12 for the normal and two texture
    // coordinate sets of 8, 40 in all. From bit 16 up, two bits per set choose its width: in
    // 0x140312 the first set has 2 floats and the other two have 3, so 24 + 8 + 12 + 12 = 56.
    struct Case {
        unsigned fvf;
        int size;
    } cases[] = {
        {0x212, 40}, {0x112, 32}, {0x142, 24}, {0x002, 12}, {0x004, 16}, {0x00E, 32},
        {0x0F2 | 0x000, 12 + 12 + 4 + 4 + 4}, {0x140312, 56}, {0x500412, 64},
        {0x102 | ZRGLFVFTexSize(ZRGL_FVF_TEXSIZE1, 0), 16}, {0x102 | ZRGLFVFTexSize(ZRGL_FVF_TEXSIZE4, 0), 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRGLFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    EXPECT_EQ(ZRGLFVFTexOffset(0x212, 1), 32);
    EXPECT_EQ(ZRGLFVFTexCount(0x212), 2);
}

TEST(ZRGLEnums, UnknownValuesFallBack)
{
    // The blend and stencil pairs test both sides of the upper bound: 10 is kept and 11 falls
    // back, 5 is kept and 6 falls back. The comparison function also gets -1, which an upper bound
    // alone would let through.
    EXPECT_EQ(ZRGLCmpFuncOrDefault(9), ZRGL_CMP_LEQUAL);
    EXPECT_EQ(ZRGLCmpFuncOrDefault(-1), ZRGL_CMP_LEQUAL);
    EXPECT_EQ(ZRGLCmpFuncOrDefault(7), ZRGL_CMP_ALWAYS);
    EXPECT_EQ(ZRGLBlendOpOrDefault(11), ZRGL_BLEND_ONE);
    EXPECT_EQ(ZRGLBlendOpOrDefault(10), ZRGL_BLEND_SRCALPHASAT);
    EXPECT_EQ(ZRGLStencilOpOrDefault(6), ZRGL_STENCIL_KEEP);
    EXPECT_EQ(ZRGLStencilOpOrDefault(5), ZRGL_STENCIL_INVERT);
}

TEST(ZRGLEnums, StateBitsChooseTheBlendFunction)
{
    bool both;
    // Both blend bits: additive, reported once (the same word again changes nothing).
    EXPECT_EQ(ZRGLChooseBlendBit(0, 0x22, &both), unsigned(G3D_ADDITIVEBLEND));
    // The flag says that 0x02 and 0x20 arrived in the same change. With 0x22 following 0x22 no bit
    // is new, so the answer is 0 and the flag is false.
    EXPECT_TRUE(both);
    EXPECT_EQ(ZRGLChooseBlendBit(0x22, 0x22, &both), 0u);
    EXPECT_FALSE(both);
    // Only newly set bits count, the first in the fixed order wins.
    EXPECT_EQ(ZRGLChooseBlendBit(0x0002, 0x2402, &both), unsigned(G3D_PREMULADDITIVE));
    EXPECT_EQ(ZRGLChooseBlendBit(0, 0x2020, &both), unsigned(G3D_ALPHABLEND));
    // Here 0x2000 goes away and 0x0001 arrives. Clearing a blend bit chooses nothing and 0x0001 is
    // not a blend bit, so the answer is 0.
    EXPECT_EQ(ZRGLChooseBlendBit(0x2000, 0x0001, &both), 0u);
    EXPECT_EQ(ZRGLEffectiveState(0x1, ZRGL_WRITE_COLORONLY), 0x5u);
    EXPECT_EQ(ZRGLEffectiveState(0x1, ZRGL_WRITE_NORMAL), 0x1u);
}

TEST(ZRGLEnums, TextureFlagsAndInputEncodings)
{
    EXPECT_TRUE(ZRGLWantsMipmaps(ZRGL_TEX_COLORMAP_FLAGS, 16, 16));
    // One narrow side is enough to refuse mipmaps, however large the other is.
    EXPECT_FALSE(ZRGLWantsMipmaps(ZRGL_TEX_COLORMAP_FLAGS, 15, 256));
    EXPECT_EQ(0xe8000012u & ZRGL_TEX_FILTER_MASK, unsigned(ZRGL_TEX_FILTER_LINEAR));
    // Buttons 2 and 3 do not follow numeric order: they give 32 and 16. Button 11 has the highest
    // bit tested, 32768, and button 12 has none and answers 0.
    EXPECT_EQ(ZRGLMouseButtonBit(1), 8);
    EXPECT_EQ(ZRGLMouseButtonBit(2), 32);
    EXPECT_EQ(ZRGLMouseButtonBit(3), 16);
    EXPECT_EQ(ZRGLMouseButtonBit(4), 256);
    EXPECT_EQ(ZRGLMouseButtonBit(11), 32768);
    EXPECT_EQ(ZRGLMouseButtonBit(12), 0);
    EXPECT_EQ(ZRGL_MOD_SHIFT | ZRGL_MOD_CONTROL | ZRGL_MOD_ALT, 0xE0000000u);
}
