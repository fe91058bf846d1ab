// The frame render: the fixed simulation steps against the game clock, the frame's drawing
// order through the drawing interface, the HUD panel, the screen fade and the frame-rate
// readout.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "client/tests/luatablestest.h"
#include "client/view/camera.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/loop/gameloop.h"
#include "client/view/hmd.h"
#include "client/tests/framefixture.h"
#include "input/gamepadcursor.h"
#include "iup/core/iup.h"
#include "iup/driver/iupkr_tables.h"
#include "commonlua/luacall.h"
#include "client/luafunctions.h"
#include "commonlua/luastate.h"
#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/events/gameclock.h"
#include "zr/math/matrix.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrwnd.h"
#include "zr/supervisor/scene/uispace.h"

#include <lua.hpp>

using R = RecordingRenderer;

namespace {

struct FrameStateReset {
    FrameStateReset()
    {
        ResetFrameRenderState();
        ResetHMDState();
        ResetCameraState();
    }
    ~FrameStateReset()
    {
        ResetFrameRenderState();
        ResetHMDState();
        ResetCameraState();
    }
};

struct FrameTest : FrameFixture {
    FrameStateReset reset;
};

}  // namespace

// ---- fixed simulation steps ----

TEST(SimulationSteps, FixedStepsFollowTheGameClock)
{
    FrameStateReset reset;
    const int64_t oldStep = g_fixedtimestep, oldTime = g_simulatedtime;
    g_fixedtimestep = 16;  // each frame advances the clock by 16 ms
    g_simulatedtime = 0;
    {
        ObjectEngine engine;
        engine.SetStep(64);
        GameClock clock(0);
        int steps = 0;
        // Frame by frame: a step is due whenever the clock reaches the next step time, the
        // first one at once (time 0).
        const int expected[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        for (int frame = 0; frame < 10; frame++) {
            const int ran = RunSimulationStepsTo(engine, clock.GetTime());
            EXPECT_EQ(ran, expected[frame]) << "frame " << frame << " at " << clock.GetTime();
            steps += ran;
            clock.Update();
        }
        EXPECT_EQ(steps, 3);
        EXPECT_EQ(engine.GetTime(), 192);
        EXPECT_DOUBLE_EQ(g_simulationTime, 3.0 * double(0.064f));

        // A long frame catches up with every step it covers: 192 ... 640.
        EXPECT_EQ(RunSimulationStepsTo(engine, 640), 8);
        EXPECT_EQ(engine.GetTime(), 704);
    }
    g_fixedtimestep = oldStep;
    g_simulatedtime = oldTime;
}

TEST(SimulationSteps, ClockJumpsResynchroniseAndTimeWraps)
{
    FrameStateReset reset;
    ObjectEngine engine;
    engine.SetStep(64);
    struct Case {
        int32_t next, now;
        int steps;
        int32_t after;
    } cases[] = {
        // A 200-second pause: the next step time jumps to now with its low five bits
        // cleared, and one step runs.
        {0, 200017, 1, 200000 + 64},
        // Back in time by more than 50 s: the same.
        {100000, 40, 1, 32 + 64},
        // 50 s exactly is no jump: every missed step runs.
        {0, 50000, 50000 / 64 + 1, (50000 / 64 + 1) * 64},
        // The clock behind the next step: nothing.
        {1000, 999, 0, 1000},
        // Across the 32-bit wrap: the signed difference decides.
        {INT_MAX - 15, int32_t(uint32_t(INT_MAX) + 100u), 2, int32_t(uint32_t(INT_MAX) - 15u + 128u)},
    };
    for (const Case& c : cases) {
        engine.SetTime(c.next);
        EXPECT_EQ(RunSimulationStepsTo(engine, c.now), c.steps) << c.next << " -> " << c.now;
        EXPECT_EQ(engine.GetTime(), c.after) << c.next << " -> " << c.now;
    }
    // A step of no length would loop for ever: nothing runs.
    engine.SetStep(0);
    engine.SetTime(0);
    EXPECT_EQ(RunSimulationStepsTo(engine, 1000), 0);
}

// ---- the frame's drawing ----

TEST_F(FrameTest, DesktopFrameOrder)
{
    const std::vector<int> keep = {R::kSetFarZClip, R::kSetCamera, R::kSetFOV, R::kBeginScene, R::kCLS,
                                   R::kPushMatrix, R::kPopMatrix, R::kEndScene, R::kFlip};
    EXPECT_EQ(RenderGameFrame(1), 0u);
    // The scene between the full clear and the 2D layer's depth clear: the three eyes and the
    // field of view, the depth clear of the main target, the background's far clip and back,
    // the field of view again.
    const std::vector<int> scene = {R::kSetCamera, R::kSetCamera, R::kSetCamera, R::kSetFOV,   R::kCLS,
                                    R::kSetFarZClip, R::kSetFarZClip, R::kSetFOV};
    std::vector<int> frame = {R::kSetFarZClip, R::kSetCamera, R::kSetCamera, R::kBeginScene, R::kCLS};
    frame.insert(frame.end(), scene.begin(), scene.end());
    frame.insert(frame.end(), {R::kCLS, R::kEndScene, R::kFlip});
    EXPECT_EQ(gl->Slots(keep), frame);
    EXPECT_EQ(gl->Of(R::kCLS), (std::vector<FrameOp>{{R::kCLS, 7}, {R::kCLS, 6}, {R::kCLS, 6}}));
    // The desktop's flat 2D layer leaves the matrix stack and switch 23 alone.
    EXPECT_EQ(gl->Count(R::kEnable), 0);
    EXPECT_FLOAT_EQ(sup->GetFarZClip(), 20000.0f);
    // The camera slots 0 and 2 look along the camera record's forward row.
    EXPECT_EQ(sup->GetCameraRecord(0).direction, gvector(0, 0, 1));
    EXPECT_EQ(GetFrameFOV(), 75.0f);

    // A failed BeginScene while presenting draws nothing but still presents.
    gl->ops.clear();
    gl->beginAnswer = 0;
    RenderGameFrame(1);
    EXPECT_EQ(gl->Slots(keep), (std::vector<int>{R::kSetFarZClip, R::kSetCamera, R::kSetCamera, R::kBeginScene,
                                                 R::kFlip}));
    // Without present the frame is drawn whatever BeginScene answered, and neither ended
    // nor presented.
    gl->ops.clear();
    RenderGameFrame(0);
    frame.resize(frame.size() - 2);
    EXPECT_EQ(gl->Slots(keep), frame);
}

TEST_F(FrameTest, FogSetsTheFarClipAndAChangedFieldOfViewIsApplied)
{
    sup->FogEnable(1);
    sup->FogEnd(3500.0f);
    g_gameSettings.fov = 80.0f;
    RenderGameFrame(1);
    EXPECT_FLOAT_EQ(sup->GetFarZClip(), 3500.0f);  // no radar model: the fog's end
    EXPECT_FLOAT_EQ(GetFrameFOV(), 80.0f);
    // Only the scene's own two (its frustum and the restore): the configured field of view is
    // the frame's.
    EXPECT_EQ(gl->Count(R::kSetFOV), 2);

    // Mode 8 puts the camera at the origin looking down +z.
    SetCameraMode(&g_cameraRecord, 8, false);
    g_cameraRecord.viewPosition = gvector(5, 6, 7);
    RenderGameFrame(1);
    EXPECT_EQ(GetFrameCameraPosition(), gvector(0, 0, 0));
    EXPECT_EQ(sup->GetCameraRecord(2).position, gvector(0, 0, 0));
    g_gameSettings.fov = 75.0f;
}

TEST_F(FrameTest, HeadMountedFrameDrawsOneEyeInFakeVR)
{
    InstallSceneHooks();  // the start-up's: the scene drawing reaches the eye target step
    g_vrMode = 2;
    g_fakeVRMode = 1;
    g_hudProjectionMode = 2;
    gl->switches[ZRGL_VALUE13] = 5;
    EXPECT_EQ(RenderGameFrame(1), 0u);
    // The stereo switch: the shadow pass's eye -1 (-3), the left eye (-1), then back to 0
    // when the frame is presented through the head-mounted display.
    std::vector<int> eyes;
    std::vector<int> hud;
    for (const FrameOp& op : gl->Of(R::kEnable)) {
        if (op.a == ZRGL_STEREOEYE)
            eyes.push_back(op.b);
        if (op.a == ZRGL_SCREENPRIMMATERIAL)
            hud.push_back(op.b);
    }
    EXPECT_EQ(eyes, (std::vector<int>{-3, -1, 0}));
    EXPECT_EQ(hud, (std::vector<int>{1, 0})) << "one HUD panel: eye 1 is skipped in fakevrmode";
    // The eye's scene takes the eye target, which clears whole while a clear is pending (the
    // first frame), and the HUD layer clears its own depth.
    EXPECT_EQ(gl->Of(R::kCLS), (std::vector<FrameOp>{{R::kCLS, 7}, {R::kCLS, 6}}));
    EXPECT_EQ(gl->Count(R::kPushMatrix), gl->Count(R::kPopMatrix));
    EXPECT_EQ(gl->Count(R::kFlip), 1);
    EXPECT_EQ(gl->Count(R::kEndScene), 1);
    EXPECT_EQ(gl->switches[ZRGL_VALUE13], 0) << "the head view clears switch 13 for the frame";
    EXPECT_EQ(GetFrameFOV(), 60.0f);
    // The end of the frame's drawing: the default target, then the scene's end and the
    // present.
    // (The scene's main target, then the default target at the end of the eye.)
    const std::vector<int> tail = gl->Slots({R::kSetRenderTarget, R::kEndScene, R::kFlip});
    EXPECT_EQ(tail, (std::vector<int>{R::kSetRenderTarget, R::kSetRenderTarget, R::kEndScene, R::kFlip}));
    EXPECT_EQ(IsHMDClearPending(), 1);
}

TEST_F(FrameTest, RenderHUDForEyeSkipsTheRightEyeOnlyInFakeVR)
{
    g_vrMode = 2;
    g_fakeVRMode = 1;
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(RenderHUDForEye(1, I, gvector(0, 0, 0), gl), 0u);
    EXPECT_TRUE(gl->ops.empty());
    g_fakeVRMode = 0;
    RenderHUDForEye(1, I, gvector(1, 2, 3), gl);
    EXPECT_EQ(gl->Of(R::kEnable).front(), (FrameOp{R::kEnable, ZRGL_STEREOEYE, 1}));
    EXPECT_EQ(sup->GetCameraRecord(1).position, gvector(1, 2, 3));
}

TEST_F(FrameTest, FlipFrame)
{
    EXPECT_EQ(FlipFrame(gl, 1, 0), 0);
    EXPECT_TRUE(gl->ops.empty());
    EXPECT_EQ(FlipFrame(gl, 0, 1), 1);
    EXPECT_EQ(gl->Count(R::kFlip), 1);
    // In VR mode a begun frame is presented through the head-mounted display (Flip, then the
    // stereo switch back to 0); one that did not begin goes through Flip alone.
    g_vrMode = 2;
    gl->ops.clear();
    FlipFrame(gl, 1, 1);
    EXPECT_EQ(gl->ops, (std::vector<FrameOp>{{R::kFlip}, {R::kEnable, ZRGL_STEREOEYE, 0}}));
    gl->ops.clear();
    FlipFrame(gl, 0, 1);
    EXPECT_EQ(gl->ops, (std::vector<FrameOp>{{R::kFlip}}));
}

// ---- HUD panel ----

namespace {

gvector Apply(const zrmatrix& m, const gvector& p)
{
    gvector out;
    multmat(m, p, out);
    return out;
}

}  // namespace

TEST_F(FrameTest, HUDPanelLiesThreeUnitsInFrontOfTheViewer)
{
    g_vrMode = 2;
    g_hudProjectionMode = 2;
    identitymat();
    // A viewer at (10, 0, 0) looking along +x (right -z, up +y, forward +x).
    const float orientation[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    BeginHUDProjection(gl, gvector(10, 0, 0), orientation);
    zrmatrix m;
    copymat(matrix_stack_top(), m);
    EXPECT_EQ(gl->Slots({R::kPushMatrix, R::kIdentityMatrix, R::kMultiplyMatrix, R::kTranslateMatrix,
                         R::kRotateMatrix, R::kScaleMatrix}),
              (std::vector<int>{R::kPushMatrix, R::kIdentityMatrix, R::kMultiplyMatrix, R::kTranslateMatrix,
                                R::kRotateMatrix, R::kScaleMatrix, R::kTranslateMatrix}));
    // The UI's centre (400, 250) is on the line of sight, 3 units ahead; a UI pixel is 0.0053
    // units, y pointing down and x to the viewer's right.
    const gvector centre = Apply(m, gvector(400, 250, 0));
    EXPECT_NEAR(centre.x, 13.0f, 1e-4);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4);
    EXPECT_NEAR(centre.z, 0.0f, 1e-4);
    const gvector corner = Apply(m, gvector(800, 0, 0));
    EXPECT_NEAR(corner.y, 250 * 0.0053f, 1e-4);
    EXPECT_NEAR(corner.z, -400 * 0.0053f, 1e-4);
    EXPECT_EQ(gl->switches[ZRGL_SCREENPRIMMATERIAL], 1);
    EndHUDProjection(gl);
    EXPECT_EQ(gl->switches[ZRGL_SCREENPRIMMATERIAL], 0);
    EXPECT_EQ(gl->Count(R::kPushMatrix), 1);
    EXPECT_EQ(gl->Count(R::kPopMatrix), 1);

    // Mode 0 touches neither the matrix stack nor switch 23.
    gl->ops.clear();
    g_hudProjectionMode = 0;
    BeginHUDProjection(gl, gvector(10, 0, 0), orientation);
    EndHUDProjection(gl);
    EXPECT_TRUE(gl->ops.empty());
}

TEST_F(FrameTest, FakeVRCursorMapping)
{
    g_fakeVRMode = 1;
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        int vr;
        float scale, x, y;
    };
    const float b = std::tan(30.0f * 3.1415927f / 180.0f);
    const float W = 1280, H = 720;
    const Case cases[] = {
        {2, 3 * b / (H * 0.0053f * 0.5f), (W / H * b * 3 - 2.12f) / 0.0053f, (3 * b - 1.325f) / 0.0053f},
        {0, 3 * b / (H * 0.0053f * 0.5f), (W / H * b * 3 - W * 0.0053f * 0.5f) / 0.0053f,
         (3 * b - H * 0.0053f * 0.5f) / 0.0053f},
    };
    for (const Case& c : cases) {
        g_vrMode = c.vr;
        BeginHUDProjection(gl, gvector(), I);
        EndHUDProjection(gl);
        float m[3];
        GetHUDCursorMapping(m);
        EXPECT_NEAR(m[0], c.scale, 1e-4);
        EXPECT_NEAR(m[1], c.x, 1e-2);
        EXPECT_NEAR(m[2], c.y, 1e-2);
        float x0 = 100, y0 = 50, x1 = 200, y1 = 300;
        MapScreenToHUD(x0, y0, x1, y1);
        EXPECT_NEAR(x0, 100 * c.scale - c.x, 1e-2);
        EXPECT_NEAR(y1, 300 * c.scale - c.y, 1e-2);
    }
    // On the desktop (fakevrmode with VR off) the window's centre maps to the panel's: the
    // panel is the window seen 3 units ahead.
    float x = 640, y = 360, x1 = 0, y1 = 0;
    MapScreenToHUD(x, y, x1, y1);
    EXPECT_NEAR(x, 640, 1e-2);
    EXPECT_NEAR(y, 360, 1e-2);
}

// ---- screen fade ----

TEST(ScreenFade, AlphaOverTime)
{
    FrameStateReset reset;
    StartScreenFade(1, 0, 2);
    EXPECT_FLOAT_EQ(DrawScreenFade(nullptr, 1), 1.0f) << "fully black at its start";
    EXPECT_LT(DrawScreenFade(nullptr, 2), 0.0f) << "another pass draws nothing";
    AdvanceScreenFade(1);
    EXPECT_FLOAT_EQ(DrawScreenFade(nullptr, 1), 0.5f);
    AdvanceScreenFade(1);
    EXPECT_LT(DrawScreenFade(nullptr, 1), 0.0f) << "no longer drawn after its duration";
    AdvanceScreenFade(5);
    EXPECT_LT(DrawScreenFade(nullptr, 1), 0.0f);

    // Held: keeps drawing opaque black after the duration...
    StartScreenFade(0, 1, 2);
    SetScreenFadeHold(1);
    AdvanceScreenFade(3);
    EXPECT_FLOAT_EQ(DrawScreenFade(nullptr, 1), 1.0f);
    // ...but a held fade that ends at alpha 0 draws nothing.
    StartScreenFade(1, 0, 2);
    SetScreenFadeHold(1);
    AdvanceScreenFade(2);
    EXPECT_LT(DrawScreenFade(nullptr, 1), 0.0f);
    // A held fade of no length draws opaque black (0 / 0 is not a number).
    StartScreenFade(0, 0, 0);
    SetScreenFadeHold(1);
    EXPECT_FLOAT_EQ(DrawScreenFade(nullptr, 1), 1.0f);
    // Alpha above 1 is clamped; a stopped fade draws nothing.
    StartScreenFade(3, 3, 1);
    EXPECT_FLOAT_EQ(DrawScreenFade(nullptr, 1), 1.0f);
    StopScreenFade();
    EXPECT_LT(DrawScreenFade(nullptr, 1), 0.0f);
    EXPECT_LT(DrawScreenFade(nullptr, 0), 0.0f);
}

TEST_F(FrameTest, TheFadeIsOneBlackWidgetOverTheWindowInItsPass)
{
    RenderGameFrame(1);
    const int plain = gl->Count(R::kRenderPrimitive);
    struct Case {
        float from, to, seconds, advance;
        int hold, pass;
        float alpha;  // negative: not drawn
    } cases[] = {
        {1, 0, 2, 0, 0, 1, 1.0f},    // black at its start, after the 3D scene
        {1, 0, 2, 1, 0, 2, 0.5f},    // half way, after the 2D layer
        {1, 0, 2, 2, 0, 1, -1},      // over
        {0, 1, 2, 3, 1, 1, 1.0f},    // held at its opaque end
        {1, 0, 2, 2, 1, 1, -1},      // held at alpha 0: never drawn
        {0, 0, 0, 0, 1, 2, 1.0f},    // held, of no length: opaque
    };
    for (const Case& c : cases) {
        StartScreenFade(c.from, c.to, c.seconds);
        SetScreenFadeHold(c.hold);
        SetScreenFadePass(c.pass);
        AdvanceScreenFade(c.advance);
        ZRIcon* widget = GetScreenFadeWidget();
        float x, y, w, h;
        widget->GetPos(&x, &y);
        widget->GetSize(&w, &h);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, float(GetHMDXSize()));
        EXPECT_EQ(h, float(GetHMDYSize()));
        // The frame's own clock moves the fade a little: the alpha is read back exactly
        // from the widget the frame drew.
        gl->ops.clear();
        SetScreenFadeElapsed(c.advance);
        const float drawn = DrawScreenFade(gl, c.pass);
        if (c.alpha < 0) {
            EXPECT_LT(drawn, 0) << c.from << " " << c.to << " " << c.advance;
            EXPECT_EQ(gl->Count(R::kRenderPrimitive), 0);
            continue;
        }
        EXPECT_FLOAT_EQ(drawn, c.alpha);
        EXPECT_EQ(gl->Count(R::kRenderPrimitive), 1);
        const gcolor colour = widget->m_material.diffuse;
        EXPECT_EQ(colour.r + colour.g + colour.b, 0.0f);
        EXPECT_FLOAT_EQ(colour.a, c.alpha);
        ZRAttrValue flags{};
        widget->GetAttr(71, &flags);
        EXPECT_EQ(flags.i, 33 | 0xc);  // blended over what lies below
        // Drawn in its pass of the whole frame: one primitive more than a plain frame.
        gl->ops.clear();
        StartScreenFade(1, 1, 10);
        SetScreenFadePass(c.pass);
        RenderGameFrame(1);
        EXPECT_EQ(gl->Count(R::kRenderPrimitive), plain + 1);
        StopScreenFade();
    }
}

// ---- frame-rate readout ----

TEST(FrameRateReadout, OneReadoutPerQuarterSecond)
{
    FrameStateReset reset;
    // Frames of 0.1 s: the readout comes with the third frame (0.3 s), not the second.
    UpdateFPSDisplay(0.1f);
    UpdateFPSDisplay(0.1f);
    EXPECT_STREQ(GetFPSDisplayText(), "");
    UpdateFPSDisplay(0.1f);
    EXPECT_STREQ(GetFPSDisplayText(),
                 "10.0 fps, 10.0 high, 10.0 low, 0 draws, 0 polys, 0 verts, 0 polys/s, 100.0 ms/f");
    // Mixed frames: the high and low rates come from the shortest and longest frames.
    UpdateFPSDisplay(0.05f);
    UpdateFPSDisplay(0.25f);
    EXPECT_STREQ(GetFPSDisplayText(),
                 "6.7 fps, 20.0 high, 4.0 low, 0 draws, 0 polys, 0 verts, 0 polys/s, 150.0 ms/f");
    // After a readout both extremes restart at the frame that made it (0.25 s here).
    g_vrMode = 2;
    UpdateFPSDisplay(0.125f);
    UpdateFPSDisplay(0.125f);
    g_vrMode = 0;
    EXPECT_STREQ(GetFPSDisplayText(),
                 "8.0 fps\n\t\t8.0 high, 4.0 low\n\t\t0 draws\n\t\t0 polys, 0 verts\n\t\t0 polys/s\n\t\t125.0 ms/f");
}

TEST(FrameRateReadout, TheReadoutWidgetShowsTheText)
{
    FrameStateReset reset;
    CTextDraw text("", nullptr, nullptr, 0, 0, 16);
    SetFrameRateText(&text);
    for (int i = 0; i < 3; i++)
        UpdateFPSDisplay(0.1f);
    EXPECT_STREQ(text.GetText(), GetFPSDisplayText());
    EXPECT_NE(std::string(text.GetText()), "");
    SetFrameRateText(nullptr);
}

namespace {

// A dialog that notes its drawing in the renderer's record as slot -id.
struct NotedWnd : GDialog {
    NotedWnd(FrameRenderer* r, int id) : GDialog(nullptr, nullptr), m_r(r), m_id(id) {}
    void Draw(ZRGL*) override { m_r->ops.push_back({-m_id}); }
    FrameRenderer* m_r;
    int m_id;
};

}  // namespace

TEST_F(FrameTest, DialogLayerAndReadoutInTheFrame)
{
    InitDialogLists();
    NotedWnd a(gl, 1), b(gl, 2), overlay(gl, 3);
    g_dialogLists->dialogs = {&a, &b};
    g_dialogLists->overlays = {&overlay};
    CTextDraw text("", nullptr, nullptr, 0, 0, 16);
    SetFrameRateText(&text);
    text.SetVisible(0);

    // The dialogs back to front, then the overlays, between the depth clear and the end of
    // the scene; the answer is the number of dialogs.
    EXPECT_EQ(RenderGameFrame(1), 2u);
    EXPECT_EQ(gl->Slots({R::kCLS, -1, -2, -3, R::kEndScene, R::kFlip}),
              (std::vector<int>{R::kCLS, R::kCLS, R::kCLS, -1, -2, -3, R::kEndScene, R::kFlip}));

    // The script functions switch the readout and the graph.
    lua_State* L = luaL_newstate();
    RegisterClientLuaTable(L, "Game");
    RegisterClientLuaTable(L, "zrinterface");
    ASSERT_EQ(luaL_dostring(L, "Game.ShowFPS() Game.ToggleFPSgraph()"), 0);
    EXPECT_TRUE(text.IsShown());
    EXPECT_EQ(g_showFrameTimeGraph, 1);
    ASSERT_EQ(luaL_dostring(L, "Game.ToggleFPS() Game.HideFPSgraph()"), 0);
    EXPECT_FALSE(text.IsShown());
    EXPECT_EQ(g_showFrameTimeGraph, 0);
    ASSERT_EQ(luaL_dostring(L, "Game.ToggleFPS() Game.ShowFPSgraph() Game.ToggleFPSgraph()"), 0);
    EXPECT_TRUE(text.IsShown());
    EXPECT_EQ(g_showFrameTimeGraph, 0);
    lua_close(L);

    g_dialogLists->dialogs.clear();
    g_dialogLists->overlays.clear();
    FreeDialogLists();
}

namespace {

FrameRenderer* s_markRenderer = nullptr;

// DisplayPacketLossIndicator's call, noted in the renderer's record as slot -50.
int MarkPacketLoss(lua_State*)
{
    if (s_markRenderer)
        s_markRenderer->ops.push_back({-50});
    return 0;
}

}  // namespace

TEST_F(FrameTest, PacketLossIndicatorComesAfterTheReadoutAndBeforeTheEndOfTheScene)
{
    InitDialogLists();
    NotedWnd dialog(gl, 1);
    g_dialogLists->dialogs = {&dialog};
    struct Readout : CTextDraw {
        Readout(FrameRenderer* r) : CTextDraw("", nullptr, nullptr, 0, 0, 16), m_r(r) {}
        void Draw(ZRGL*) override { m_r->ops.push_back({-2}); }
        FrameRenderer* m_r;
    } readout(gl);
    SetFrameRateText(&readout);
    // The indicator samples at most every 7501 ms of wall-clock time: a first call at time 0
    // makes the frame's call (at the monotonic clock's time) a sample.
    UpdatePacketLossIndicator([](int) { return 0; }, 0);
    lua_State* L = luaL_newstate();
    lua_pushcfunction(L, &MarkPacketLoss);
    lua_setglobal(L, "DisplayPacketLossIndicator");
    lua_State* before = g_luaState;
    g_luaState = L;
    s_markRenderer = gl;
    RenderGameFrame(1);
    EXPECT_EQ(gl->Slots({-1, -2, -50, R::kEndScene, R::kFlip}),
              (std::vector<int>{-1, -2, -50, R::kEndScene, R::kFlip}));
    s_markRenderer = nullptr;
    g_luaState = before;
    lua_close(L);
    SetFrameRateText(nullptr);
    g_dialogLists->dialogs.clear();
    FreeDialogLists();
}

TEST_F(FrameTest, ShowFPSStartsTheReadoutAfreshAndToggleFPSLooksAtTheWholeChain)
{
    ZRWnd parent(nullptr, nullptr);
    CTextDraw text("", nullptr, &parent, 0, 0, 16);
    SetFrameRateText(&text);
    lua_State* L = luaL_newstate();
    RegisterClientLuaTable(L, "Game");
    RegisterClientLuaTable(L, "zrinterface");
    // A readout with a text and counters under way.
    for (int i = 0; i < 3; i++)
        UpdateFPSDisplay(0.1f);
    UpdateFPSDisplay(0.05f);
    ASSERT_NE(std::string(text.GetText()), "");
    // ShowFPS: the text empty, the counters at zero (the next readout counts only new frames).
    ASSERT_EQ(luaL_dostring(L, "Game.ShowFPS()"), 0);
    EXPECT_STREQ(text.GetText(), "");
    EXPECT_STREQ(GetFPSDisplayText(), "");
    EXPECT_TRUE(text.IsShown());
    UpdateFPSDisplay(0.125f);
    UpdateFPSDisplay(0.125f);
    EXPECT_STREQ(text.GetText(), GetFPSDisplayText());
    EXPECT_EQ(std::string(text.GetText()).rfind("8.0 fps, 8.0 high, 8.0 low", 0), 0u) << text.GetText();

    // The parent hidden: the readout is not shown though its own visible bit is set, and
    // ToggleFPS shows it (it does not hide it).
    parent.SetVisible(0);
    ASSERT_FALSE(text.IsShown());
    ASSERT_EQ(luaL_dostring(L, "Game.ToggleFPS()"), 0);
    EXPECT_NE(text.m_flags & ZRWND_VISIBLE, 0u);
    parent.SetVisible(1);
    EXPECT_TRUE(text.IsShown());
    ASSERT_EQ(luaL_dostring(L, "Game.ToggleFPS()"), 0);
    EXPECT_FALSE(text.IsShown());
    lua_close(L);
    SetFrameRateText(nullptr);
}

TEST_F(FrameTest, SetVideoDriverRefusesTheCurrentDriverAndKeepsAPendingChoiceOnAnUnknownName)
{
    ZRSupervisor* before = g_supervisor;
    g_supervisor = sup;
    DriverInfo other = framefixture::s_info;
    other.name = "Other test ZRGL driver";
    DriverInfo* list[] = {&other, nullptr};
    sup->RegisterDrivers(list, nullptr);
    lua_State* L = luaL_newstate();
    RegisterClientLuaTable(L, "Game");
    RegisterClientLuaTable(L, "zrinterface");
    g_pendingVideoDriver = nullptr;
    ASSERT_EQ(luaL_dostring(L, "zrinterface.SetVideoDriver('Frame test ZRGL driver')"), 0);
    EXPECT_EQ(g_pendingVideoDriver, nullptr) << "the current driver is not a switch";
    ASSERT_EQ(luaL_dostring(L, "zrinterface.SetVideoDriver('Other test ZRGL driver')"), 0);
    EXPECT_EQ(g_pendingVideoDriver, &other);
    ASSERT_EQ(luaL_dostring(L, "zrinterface.SetVideoDriver('No such driver')"), 0);
    EXPECT_EQ(g_pendingVideoDriver, &other) << "an unknown name leaves the choice alone";
    g_pendingVideoDriver = nullptr;
    lua_close(L);
    g_supervisor = before;
}

// The frame tick runs the toolkit's animations (the first step puts the widget on the start
// rectangle) and publishes the aim as the placement frame of 3D dialogs.
TEST_F(FrameTest, TheFrameRunsTheToolkitAnimationsAndPublishesTheAimFrame)
{
    iupkrCreateTables();
    Ihandle* button = IupButton("a", nullptr);
    ZRWnd widget(nullptr, nullptr);
    widget.SetPos(50, 50);
    button->handle = &widget;
    iupkrRegisterWindow(button, &widget);
    IupAnimate(button, 0, 0, IUPKR_ANIM_CURRENT, IUPKR_ANIM_CURRENT, 100, 0, IUPKR_ANIM_CURRENT,
               IUPKR_ANIM_CURRENT, 1000, 0);
    g_cameraRecord.viewPosition = gvector(5, 6, 7);
    RenderGameFrame(1);
    float x = -1, y = -1;
    widget.GetPos(&x, &y);
    EXPECT_EQ(x, 0.0f) << "the animation's first step ran";
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(AimFrame.position[0], GetFrameCameraPosition().x);
    EXPECT_EQ(AimFrame.position[2], GetFrameCameraPosition().z);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(AimFrame.rotation[i], GetFrameAimOrientation()[i]) << i;
    iupkrUnregisterWindow(&widget);
    button->handle = nullptr;
    IupDestroy(button);
    iupkrDestroyTables();
}

// Step 7 of the frame, seen from a toolkit animation that ends in it: the radar already has
// this frame's viewpoint and has run its update, and the render lists are not built yet (an
// entry filed since the last sort is still in front of the sorted body). After the frame the
// lists are built.
namespace {
struct StepSevenSeen {
    int calls = 0;
    gvector viewer;
    float nearestDistance = 0;
    size_t unsorted = 0;
};
StepSevenSeen s_stepSeven;

int NoteStepSeven(Ihandle*, int)
{
    ++s_stepSeven.calls;
    RadarModel* radar = GetRadarModel();
    s_stepSeven.viewer = radar->GetViewerPosition();
    s_stepSeven.nearestDistance = radar->m_nearestDistance;
    s_stepSeven.unsorted = g_supervisor->GetRenderBucket(ZRSupervisor::kOpaqueBucket).Pushed().size();
    return IUP_DEFAULT;
}
}  // namespace

TEST_F(FrameTest, StepSevenRunsTheRadarThenTheAnimationsThenBuildsTheRenderLists)
{
    iupkrCreateTables();
    RadarModel radar;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    radar.SetViewpoint(gvector(99, 99, 99), identity);
    radar.m_nearestDistance = 5.0f;  // the radar's update writes the nearest distance it found
    ZROPrimitive entry;
    ZRRenderBucket& opaque = sup->GetRenderBucket(ZRSupervisor::kOpaqueBucket);
    opaque.PushFront(&entry, nullptr);
    ASSERT_EQ(opaque.Pushed().size(), 1u);

    Ihandle* button = IupButton("a", nullptr);
    ZRWnd widget(nullptr, nullptr);
    button->handle = &widget;
    iupkrRegisterWindow(button, &widget);
    // A running animation cut to duration 0 is at its end: the frame's update of the animations
    // ends it and calls its handler (set only now, so the cut itself reports to nobody).
    IupAnimate(button, 0, 0, IUPKR_ANIM_CURRENT, IUPKR_ANIM_CURRENT, 10, 10, IUPKR_ANIM_CURRENT,
               IUPKR_ANIM_CURRENT, 1000, 0);
    IupAnimate(button, 0, 0, IUPKR_ANIM_CURRENT, IUPKR_ANIM_CURRENT, 10, 10, IUPKR_ANIM_CURRENT,
               IUPKR_ANIM_CURRENT, 0, 0);
    const Icallback note = reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(NoteStepSeven));
    IupSetFunction("STEP_SEVEN_CB", note);
    const bool hadFunctions = IupGetFunction("STEP_SEVEN_CB") == note;  // the named functions' table
    if (!hadFunctions) {
        iupFuncInit();
        IupSetFunction("STEP_SEVEN_CB", note);
    }
    IupSetAttribute(button, "ANIM_CB", "STEP_SEVEN_CB");
    s_stepSeven = {};
    g_cameraRecord.viewPosition = gvector(5, 6, 7);
    RenderGameFrame(1);

    ASSERT_EQ(s_stepSeven.calls, 1) << "the animation did not end in the frame";
    EXPECT_EQ(s_stepSeven.viewer, GetFrameCameraPosition()) << "the viewpoint is set before the animations";
    EXPECT_NE(s_stepSeven.viewer, gvector(99, 99, 99));
    EXPECT_NE(s_stepSeven.nearestDistance, 5.0f) << "the radar's update runs before the animations";
    EXPECT_EQ(s_stepSeven.nearestDistance, radar.m_nearestDistance);
    EXPECT_EQ(s_stepSeven.unsorted, 1u) << "the render lists are built after the animations";
    EXPECT_TRUE(opaque.Pushed().empty()) << "the frame builds the render lists";
    ASSERT_EQ(opaque.Body().size(), 1u);
    EXPECT_EQ(opaque.Body()[0].entry, &entry);

    opaque.Clear();
    IupSetFunction("STEP_SEVEN_CB", nullptr);
    if (!hadFunctions)
        iupFuncFinish();
    iupkrUnregisterWindow(&widget);
    button->handle = nullptr;
    IupDestroy(button);
    iupkrDestroyTables();
}

// The scripts' render frame in VR mode takes the same head-mounted path as the game's frame:
// the display's field of view, the shadow pass's eye, one eye in fakevrmode, one present.
TEST_F(FrameTest, ScriptFrameInFakeVRDrawsThroughTheHeadMountedDisplay)
{
    InstallSceneHooks();
    g_vrMode = 2;
    g_fakeVRMode = 1;
    g_hudProjectionMode = 2;
    lua_State* L = luaL_newstate();
    lua_pushnumber(L, 0.016);
    EXPECT_EQ(LuaZRRenderFrame(L), 0);
    lua_close(L);
    std::vector<int> eyes;
    for (const FrameOp& op : gl->Of(R::kEnable))
        if (op.a == ZRGL_STEREOEYE)
            eyes.push_back(op.b);
    EXPECT_EQ(eyes, (std::vector<int>{-3, -1, 0}));
    EXPECT_EQ(GetFrameFOV(), 60.0f);
    EXPECT_EQ(gl->Count(R::kEndScene), 1);
    EXPECT_EQ(gl->Count(R::kFlip), 1);
    EXPECT_EQ(gl->Count(R::kPushMatrix), gl->Count(R::kPopMatrix));
}

// The scripts' render frame ends by moving the gamepad cursor, also when there is nothing to draw
// with: in VR mode with head mouse mode on the cursor starts from the frame.
TEST_F(FrameTest, ScriptFrameMovesTheGamepadCursor)
{
    g_vrMode = 2;
    g_fakeVRMode = 1;
    g_headMouseMode = 1;
    g_gamepadCursor = GamepadCursorState();
    lua_State* L = luaL_newstate();
    lua_pushnumber(L, 0.016);
    EXPECT_EQ(LuaZRRenderFrame(L), 0);
    lua_close(L);
    EXPECT_EQ(g_gamepadCursor.active, 1);
    g_headMouseMode = 0;
    g_gamepadCursor = GamepadCursorState();
}

// The head-fly feed of a head orientation, against values numpy computed for rotations of
// yaw, pitch and roll (60 degrees field of view, a 1280 x 720 window).
TEST(HeadFlyFeed, GazeAndAxisOfHeadOrientations)
{
    struct Case {
        float H[9];
        float gaze[3];
        float axis[3];
    } cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1}, {1, 0, 0}},
        {{0.95533651f, 0, 0.29552022f, 0, 1, 0, -0.29552022f, 0, 0.95533651f}, {0.1506898f, 0, 0.9553365f},
         {0.9553365f, 0, -0.2955202f}},
        {{1, 0, 0, 0, 0.98006660f, 0.19866933f, 0, -0.19866933f, 0.98006660f}, {0, -0.1755520f, 0.9800666f},
         {1, 0, 0}},
        {{0.90682483f, -0.34325919f, 0.24462588f, 0.38504559f, 0.91071850f, -0.14943813f, -0.17148930f, 0.22970633f,
          0.95803261f},
         {0.1243871f, 0.1350864f, 0.9580326f},
         {0.9068248f, 0.3850456f, -0.1714893f}},
        {{0.84203446f, 0.00043177f, -0.53942358f, -0.18979606f, 0.93629336f, -0.29552022f, 0.50493109f, 0.35121867f,
          0.78847325f},
         {-0.3332699f, 0.3245868f, 0.7884732f},
         {0.8420345f, -0.1897961f, 0.5049311f}},
    };
    const float t = std::tan(30.0f * 3.14159265f / 180.0f), a = 720.0f / 1280.0f;
    for (const Case& c : cases) {
        float gaze[3], axis[3];
        HeadFlyFeed(c.H, t, a, gaze, axis);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(gaze[i], c.gaze[i], 2e-6f) << i;
            EXPECT_NEAR(axis[i], c.axis[i], 1e-7f) << i;
        }
    }
}
