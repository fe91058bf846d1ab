// The VR aim: the aim orientation and gaze over views, focus and head-look modes against the
// independent model of aim_model.py (its table aim_model_cases.inc), the gaze meeting the HUD
// panel, the head-mouse switch, and the aim cursor's transform through a recording renderer.
#include "client/view/aimdirection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/view/camera.h"
#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "client/tests/framefixture.h"
#include "input/gamepadcursor.h"
#include "input/inputmanager.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

namespace {

struct ModelCase {
    const char* name;
    int mode, look, focus, demo, recentre, cinematicCockpit;
    float C[9], E[9], H[9], previous[9];
    float aim[9];
    float gaze[3];
    float hit[3];
    float vrScreen[2];
    float desktopScreen[2];
    float cursorDistance, cursorScale;
};

const ModelCase kModelCases[] = {
#include "client/tests/aim_model_cases.inc"
};

// Float agreement with the double-precision model, relative for large values (far hits).
void ExpectClose(float actual, float expected, const char* what, const char* name, int i = 0)
{
    const float tolerance = 2e-5f * std::max(1.0f, std::fabs(expected));
    EXPECT_NEAR(actual, expected, tolerance) << name << ": " << what << " [" << i << "]";
}

class AimDirection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameRenderState();
        savedVR = g_vrMode;
        savedHeadMouse = g_headMouseMode;
    }
    void TearDown() override
    {
        ResetAimState();
        g_vrMode = savedVR;
        g_headMouseMode = savedHeadMouse;
    }
    int savedVR = 0, savedHeadMouse = 0;
};

}  // namespace

TEST_F(AimDirection, ViewsFocusAndHeadLookAgainstTheModel)
{
    for (const ModelCase& m : kModelCases) {
        AimState state;
        std::copy(m.previous, m.previous + 9, state.orientation);
        // Values the frame must overwrite.
        state.controllerAim = 1;
        state.gazeOrigin = gvector(1, 2, 3);
        state.aimOffset = gvector(4, 5, 6);
        AimConditions c;
        c.cameraMode = m.mode;
        c.headLookMode = m.look;
        c.focus = m.focus != 0;
        c.demoPlaying = m.demo != 0;
        c.recentrePending = m.recentre != 0;
        c.cinematicCockpit = m.cinematicCockpit != 0;
        const gvector P(120, -40, 7);
        ComputeAimDirection(c, m.C, m.E, m.H, P, state);
        for (int i = 0; i < 9; i++) ExpectClose(state.orientation[i], m.aim[i], "aim", m.name, i);
        ExpectClose(state.gaze.x, m.gaze[0], "gaze", m.name, 0);
        ExpectClose(state.gaze.y, m.gaze[1], "gaze", m.name, 1);
        ExpectClose(state.gaze.z, m.gaze[2], "gaze", m.name, 2);
        EXPECT_EQ(state.position, P) << m.name;
        EXPECT_EQ(state.controllerAim, 0) << m.name;
        EXPECT_EQ(state.gazeOrigin, gvector()) << m.name;
        EXPECT_EQ(state.aimOffset, gvector()) << m.name;

        // The gaze from the viewer meets the panel where the model says, on both layers.
        gvector hit;
        float screen[2];
        AimPanelPoint(state.gaze, gvector(), 800.0f, 500.0f, &hit, screen);
        ExpectClose(hit.x, m.hit[0], "hit", m.name, 0);
        ExpectClose(hit.y, m.hit[1], "hit", m.name, 1);
        ExpectClose(hit.z, m.hit[2], "hit", m.name, 2);
        ExpectClose(screen[0], m.vrScreen[0], "VR screen", m.name, 0);
        ExpectClose(screen[1], m.vrScreen[1], "VR screen", m.name, 1);
        AimPanelPoint(state.gaze, gvector(), 1024.0f, 768.0f, &hit, screen);
        ExpectClose(screen[0], m.desktopScreen[0], "desktop screen", m.name, 0);
        ExpectClose(screen[1], m.desktopScreen[1], "desktop screen", m.name, 1);
        float distance, s;
        AimCursorScale(Length(hit), &distance, &s);
        ExpectClose(distance, m.cursorDistance, "cursor distance", m.name);
        ExpectClose(s, m.cursorScale, "cursor scale", m.name);
    }
}

// The forward half of a head turned back: the forward row lies level (no third component) and
// the rows stay orthonormal.
TEST_F(AimDirection, SeatViewWithTheHeadTurnedBackKeepsTheForwardRowLevel)
{
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The head turned 150 degrees about the up axis and tipped down a little.
    const float a = 150.0f * 3.14159265f / 180.0f, b = 0.2f;
    const float H[9] = {std::cos(a), 0, -std::sin(a),
                        std::sin(a) * std::sin(b), std::cos(b), std::cos(a) * std::sin(b),
                        std::sin(a) * std::cos(b), -std::sin(b), std::cos(a) * std::cos(b)};
    ASSERT_LT(H[8], 0.0f);
    AimConditions c;
    c.cameraMode = 6;
    c.focus = true;
    AimState state;
    ComputeAimDirection(c, I, H, H, gvector(), state);
    const float* A = state.orientation;
    EXPECT_EQ(A[8], 0.0f);
    const float level = std::sqrt(H[6] * H[6] + H[7] * H[7]);
    EXPECT_NEAR(A[6], H[6] / level, 1e-5f);
    EXPECT_NEAR(A[7], H[7] / level, 1e-5f);
    for (int r = 0; r < 3; r++)
        for (int q = 0; q < 3; q++) {
            const float dot = A[3 * r] * A[3 * q] + A[3 * r + 1] * A[3 * q + 1] + A[3 * r + 2] * A[3 * q + 2];
            EXPECT_NEAR(dot, r == q ? 1.0f : 0.0f, 1e-5f) << r << "," << q;
        }
}

// A dialog opened while the head looks around in the cockpit freezes the aim over frames,
// until the dialog lets the keyboard go or a recentre is pending.
TEST_F(AimDirection, ADialogFreezesTheCockpitHeadLookUntilTheFocusReturns)
{
    const float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const float other[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    AimConditions c;
    c.cameraMode = 1;
    c.headLookMode = 2;
    c.focus = true;
    AimState state;
    ComputeAimDirection(c, C, turned, turned, gvector(), state);
    EXPECT_TRUE(std::equal(state.orientation, state.orientation + 9, turned));
    c.focus = false;
    for (int frame = 0; frame < 3; frame++) {
        ComputeAimDirection(c, C, other, other, gvector(), state);
        EXPECT_TRUE(std::equal(state.orientation, state.orientation + 9, turned)) << frame;
    }
    c.recentrePending = true;
    ComputeAimDirection(c, C, other, other, gvector(), state);
    EXPECT_TRUE(std::equal(state.orientation, state.orientation + 9, C));
    c.recentrePending = false;
    c.focus = true;
    ComputeAimDirection(c, C, other, other, gvector(), state);
    EXPECT_TRUE(std::equal(state.orientation, state.orientation + 9, other));
}

// The screen point follows the gaze only in head-mouse mode; with it off both the screen
// point and the hit point keep their last values.
TEST_F(AimDirection, HeadMouseModeSwitchesTheScreenPoint)
{
    g_vrMode = 2;
    g_headMouseMode = 1;
    // 0.0053 * 100 to the right of the centre, 0.0053 * 50 above it, at the panel's depth.
    UpdateAimScreenPoint(gvector(0.53f, 0.265f, 3.0f), gvector());
    EXPECT_NEAR(GetAimState().screen[0], 500.0f, 1e-3f);
    EXPECT_NEAR(GetAimState().screen[1], 200.0f, 1e-3f);
    EXPECT_NEAR(GetAimState().hudHit.z, 3.0f, 1e-6f);
    // From an origin off the viewer the line is followed from there.
    UpdateAimScreenPoint(gvector(0, 0, 2.0f), gvector(0.053f, 0, 1.0f));
    EXPECT_NEAR(GetAimState().screen[0], 410.0f, 1e-3f);
    EXPECT_NEAR(GetAimState().screen[1], 250.0f, 1e-3f);

    g_headMouseMode = 0;
    UpdateAimScreenPoint(gvector(0, 0, 1), gvector());
    EXPECT_NEAR(GetAimState().screen[0], 410.0f, 1e-3f);
    EXPECT_NEAR(GetAimState().hudHit.x, 0.053f, 1e-6f);
}

// A gaze parallel to the panel: the denominator is -1e-6, the hit point lies far out, and the
// cursor is drawn at distance 1000 with s = 400 along the eye's forward, scaled so that a UI
// pixel keeps its apparent size.
TEST_F(AimDirection, ParallelGazeDrawsTheCursorAtTheCappedDistance)
{
    g_vrMode = 2;
    g_headMouseMode = 1;
    UpdateAimScreenPoint(gvector(1, 0, 0), gvector());
    const gvector hit = GetAimState().hudHit;
    EXPECT_NEAR(hit.x, 3.0e6f, 1.0f);
    EXPECT_EQ(hit.z, 0.0f);
    float distance, s;
    AimCursorScale(Length(hit), &distance, &s);
    EXPECT_EQ(distance, 1000.0f);
    EXPECT_EQ(s, 400.0f);
    // At 2.5 units a UI pixel is drawn at its own size.
    AimCursorScale(2.5f, &distance, &s);
    EXPECT_FLOAT_EQ(s, 1.0f);

    RecordingRenderer gl([](int, void*) {}, nullptr);
    identitymat();
    const gvector position(10, 20, 30);
    DrawAimCursor(&gl, position);
    // The frame's eye orientation is the identity here: forward is +z.
    zrmatrix& m = matrix_stack_top();
    gvector origin, unitX, unitY;
    multmat(m, gvector(0, 0, 0), origin);
    multmat2(m, gvector(1, 0, 0), unitX);
    multmat2(m, gvector(0, 1, 0), unitY);
    EXPECT_NEAR(origin.x, 10.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 20.0f, 1e-3f);
    EXPECT_NEAR(origin.z, 1030.0f, 1e-3f);
    EXPECT_NEAR(unitX.x, 0.0053f * 400.0f, 1e-5f);
    EXPECT_NEAR(unitY.y, -0.0053f * 400.0f, 1e-5f);
}

// ---- the frame ----

namespace {

struct AimFrame : FrameFixture {
    AimFrame() { Reset(); }
    ~AimFrame() override { Reset(); }
    static void Reset()
    {
        ResetFrameRenderState();
        ResetHMDState();
        ResetCameraState();
    }
};

}  // namespace

// In VR mode the frame's aim is the aim direction's, not the head-turned eye: in a view
// that is neither the cockpit nor a seat (camera mode 0 without a cinematic) the aim stays the
// camera's while the head looks aside; on the desktop it stays the identity.
TEST_F(AimFrame, TheFrameTakesTheAimDirection)
{
    SetCameraMode(&g_cameraRecord, 0, false);  // mode 0 keeps the record as set
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    std::copy(turned, turned + 9, g_cameraRecord.orientation);
    g_cameraRecord.viewPosition = gvector(4, 5, 6);
    RenderGameFrame(1);
    const float* aim = GetFrameAimOrientation();
    for (int i = 0; i < 9; i++) EXPECT_EQ(aim[i], i % 4 == 0 ? 1.0f : 0.0f) << "desktop " << i;

    g_vrMode = 2;
    g_fakeVRMode = 1;
    InputManager input;  // the simulated head turns only with an input manager
    SetInputManager(&input);
    BeginHeadLookDrag();
    AddHeadLookDelta(150.0f, -60.0f);
    RenderGameFrame(1);
    EndHeadLookDrag();
    SetInputManager(nullptr);
    const float* eye = GetFrameEyeOrientation();
    EXPECT_FALSE(std::equal(eye, eye + 9, turned)) << "the head turned the eye";
    aim = GetFrameAimOrientation();
    for (int i = 0; i < 9; i++) EXPECT_NEAR(aim[i], turned[i], 1e-6f) << "VR " << i;
    EXPECT_EQ(GetAimState().position, gvector(4, 5, 6));
    // The gaze is the head's forward row.
    const float* H = GetFrameHeadOrientation();
    EXPECT_EQ(GetAimState().gaze, gvector(H[6], H[7], H[8]));
}
