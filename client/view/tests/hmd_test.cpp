// The simulated head-mounted display: the fixed answers, the VR probe, the eye and frame
// steps against a recording renderer, and the mouse-steered head view.
#include <gtest/gtest.h>

#include <cmath>

#include "client/view/camera.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "client/tests/framefixture.h"
#include "input/inputmanager.h"

using R = RecordingRenderer;

namespace {

struct HMDTest : FrameFixture {
    HMDTest()
    {
        ResetHMDState();
        ResetCameraState();
        ResetFrameRenderState();
    }
    ~HMDTest() override
    {
        SetInputManager(nullptr);
        ResetHMDState();
        ResetCameraState();
        ResetFrameRenderState();
    }
};

void ExpectMatrix(const float* m, const float* expect, const char* what)
{
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(m[i], expect[i], 1e-5) << what << " element " << i;
}

const float kI[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

TEST_F(HMDTest, ProbeAndFixedAnswers)
{
    g_fakeVRMode = 0;
    EXPECT_EQ(ProbeVR(), 0);
    g_fakeVRMode = 1;
    EXPECT_EQ(ProbeVR(), 2);
    // The window stands in for the headset.
    EXPECT_EQ(GetHMDXSize(), 1280);
    EXPECT_EQ(GetHMDYSize(), 720);
    EXPECT_EQ(GetHMDXViewport(), 1280);
    EXPECT_EQ(GetHMDYViewport(), 720);
    EXPECT_EQ(GetHMDRenderXSize(), 1280);
    EXPECT_EQ(GetHMDRenderYSize(), 720);
    EXPECT_EQ(GetHMDWidth(), 0);
    EXPECT_EQ(GetHMDHeight(), 0);
    EXPECT_EQ(GetHMDFieldOfView(), 60.0f);
    EXPECT_EQ(GetHMDRenderScale(), 1.0f);
    EXPECT_TRUE(IsHMDReady());
    EXPECT_EQ(PollHMD(), 0);
    EXPECT_EQ(SetHMDFrameTime(0.016f), 0.016f);
    EXPECT_FALSE(HasHMDController(-1));
    gvector p(1, 2, 3);
    quaternion q(0, 0, 0, 1);
    EXPECT_EQ(GetHMDHandPose(0, &p, &q), 0);
    EXPECT_EQ(GetHMDHandAimPose(1, &p, &q), 0);
    EXPECT_EQ(p, gvector(1, 2, 3)) << "the outputs stay untouched";
    SetHMDMSAAMode(4);
    EXPECT_EQ(GetHMDMSAAMode(), 0);
    EXPECT_EQ(SetHMDDynamicScalingPercentage(0.7f), 0.7f);
    EXPECT_EQ(GetHMDDynamicScalingPercentage(), 1.0f);
    SetHMDHQCompositorFlag(1);
    EXPECT_EQ(GetHMDHQCompositorFlag(), 0);
    // The start-up and shutdown steps touch nothing.
    BeginHMDSession(1);
    HMDThreadHandover();
    StartHMDTracking();
    ShutdownHMD();
    ResetHMDOrientation();
    EXPECT_TRUE(gl->ops.empty());
    // Without a renderer the window sizes are 0.
    delete sup;
    sup = nullptr;
    EXPECT_EQ(GetHMDXSize(), 0);
    EXPECT_EQ(GetHMDYViewport(), 0);
}

TEST_F(HMDTest, EyeAndFrameSteps)
{
    // Each eye sets the stereo switch to 2 * eye - 1 and the three cameras at the eye.
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // looking along +x
    for (int eye : {-1, 0, 1}) {
        gl->ops.clear();
        BeginHMDEye(gl, turned, gvector(4, 5, 6), eye);
        EXPECT_EQ(gl->Of(R::kEnable), (std::vector<FrameOp>{{R::kEnable, ZRGL_STEREOEYE, 2 * eye - 1}}));
        EXPECT_EQ(gl->Count(R::kSetViewport), 1);
        EXPECT_EQ(gl->Count(R::kSetCamera), 3);
    }
    for (int slot = 0; slot < 3; slot++) {
        EXPECT_EQ(sup->GetCameraRecord(slot).position, gvector(4, 5, 6));
        EXPECT_EQ(sup->GetCameraRecord(slot).direction, gvector(1, 0, 0));
        EXPECT_EQ(sup->GetCameraRecord(slot).up, gvector(0, 1, 0));
    }
    EXPECT_EQ(EndHMDEye(gl, 0), 1);

    // The pending clear: set at start, taken by the first eye target, set again by the end
    // of each frame and by a request (which also clears switch 13).
    gl->ops.clear();
    EXPECT_EQ(IsHMDClearPending(), 1);
    PrepareHMDEyeTarget(gl);
    PrepareHMDEyeTarget(gl);
    EXPECT_EQ(gl->Of(R::kCLS), (std::vector<FrameOp>{{R::kCLS, 7}}));
    EXPECT_EQ(gl->Count(R::kSetRenderTarget), 2);
    EXPECT_EQ(IsHMDClearPending(), 0);
    EXPECT_EQ(EndHMDFrame(gl), 1);
    EXPECT_EQ(IsHMDClearPending(), 1);
    PrepareHMDEyeTarget(gl);
    EXPECT_EQ(gl->Count(R::kCLS), 2);
    gl->switches[ZRGL_VALUE13] = 3;
    RequestHMDClear(gl);
    EXPECT_EQ(IsHMDClearPending(), 1);
    EXPECT_EQ(gl->switches[ZRGL_VALUE13], 0);
}

TEST_F(HMDTest, HeadViewTurnsWithTheMouse)
{
    InputManager input;
    SetInputManager(&input);
    // A quarter turn's worth of yaw (1000 units per radian) about the head's up row.
    BeginHeadLookDrag();
    EXPECT_TRUE(IsHeadLookDragging());
    AddHeadLookDelta(1000.0f * 3.1415927f / 2, 0);
    float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float H[9];
    gl->ops.clear();
    ComputeHMDHeadView(gl, C, H);
    const float quarter[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // forward +x, right -z
    ExpectMatrix(H, quarter, "head");
    ExpectMatrix(C, quarter, "combined");
    ExpectMatrix(GetHMDHeadOrientation(), quarter, "kept head");
    // Switches 11, 13, 12 cleared in that order, then the configured field of view.
    EXPECT_EQ(gl->Of(R::kEnable), (std::vector<FrameOp>{{R::kEnable, ZRGL_VALUE11, 0},
                                                       {R::kEnable, ZRGL_VALUE13, 0},
                                                       {R::kEnable, ZRGL_VALUE12, 0}}));
    EXPECT_EQ(sup->GetFOV(), g_gameSettings.fov);

    // The combined orientation is the head applied to the camera: H · C.
    const float camera[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // rolled a quarter turn
    float C2[9];
    for (int i = 0; i < 9; i++)
        C2[i] = camera[i];
    ComputeHMDHeadView(gl, C2, H);
    const float product[9] = {0, 0, -1, -1, 0, 0, 0, 1, 0};
    ExpectMatrix(C2, product, "H·C");

    // The accumulators were used up: another frame keeps the head.
    ComputeHMDHeadView(gl, C, H);
    ExpectMatrix(H, quarter, "head again");

    // A drag ends in head-look mode 0 with the head back to straight ahead.
    EndHeadLookDrag();
    EXPECT_FALSE(IsHeadLookDragging());
    ExpectMatrix(GetHMDHeadOrientation(), kI, "after the drag");
}

TEST_F(HMDTest, LookingStraightUpOrDownKeepsTheHead)
{
    InputManager input;
    SetInputManager(&input);
    // First turn a little so that the head is not the identity.
    AddHeadLookDelta(300, 0);
    float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, H[9];
    ComputeHMDHeadView(gl, C, H);
    float before[9];
    for (int i = 0; i < 9; i++)
        before[i] = H[i];
    // A pitch of a quarter turn points the look straight down: the head stays and the look
    // returns to the head's forward row.
    AddHeadLookDelta(0, 1000.0f * 3.1415927f / 2);
    ComputeHMDHeadView(gl, C, H);
    ExpectMatrix(H, before, "head kept");
    // The accumulators were reset: the next frame changes nothing either.
    ComputeHMDHeadView(gl, C, H);
    ExpectMatrix(H, before, "still kept");
}

TEST_F(HMDTest, WithoutAnInputManagerTheTurnWaits)
{
    SetInputManager(nullptr);
    AddHeadLookDelta(500, 0);
    float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, H[9];
    ComputeHMDHeadView(gl, C, H);
    ExpectMatrix(H, kI, "no turn yet");
    InputManager input;
    SetInputManager(&input);
    ComputeHMDHeadView(gl, C, H);
    EXPECT_NEAR(H[6], std::sin(0.5f), 1e-5) << "the kept yaw turns the head now";
    EXPECT_NEAR(H[8], std::cos(0.5f), 1e-5);

    // A recentre request puts the head straight again (before an input manager steers it:
    // with one, the head is rebuilt from the look direction in the same call).
    SetInputManager(nullptr);
    SetRecenterRequested(1);
    float C2[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ComputeHMDHeadView(gl, C2, H);
    ExpectMatrix(H, kI, "recentred");
}

#include "client/view/loadingscreenvr.h"
#include "zr/supervisor/main/loadingscreen.h"

namespace {
int s_loadingTexts = 0;
}

TEST_F(HMDTest, TheLoadingScreenDrawsOncePerEyeInVRMode)
{
    InstallLoadingScreenHMD();
    ZRLoadingScreenHooks hooks = GetLoadingScreenHooks();
    hooks.drawText = [](ZRGL*, const char*, float, float, float) { s_loadingTexts++; };
    SetLoadingScreenHooks(hooks);
    for (int vr : {1, 0}) {
        g_vrMode = vr;
        s_loadingTexts = 0;
        {
            SimpleProgressTicker ticker(nullptr, 10);
            gl->ops.clear();
            for (int i = 0; i < 10; i++)
                ticker.Tick("x", 1);
        }
        if (vr) {
            // Both eyes, each with its stereo switch, then the layer's presentation (the
            // driver's Flip, then the switch back to 0); no clear of the whole screen.
            EXPECT_EQ(s_loadingTexts, 8);
            std::vector<FrameOp> stereo;
            for (const FrameOp& op : gl->Of(R::kEnable))
                if (op.a == ZRGL_STEREOEYE)
                    stereo.push_back(op);
            EXPECT_EQ(stereo, (std::vector<FrameOp>{{R::kEnable, ZRGL_STEREOEYE, -1},
                                                               {R::kEnable, ZRGL_STEREOEYE, 1},
                                                               {R::kEnable, ZRGL_STEREOEYE, 0}}));
            EXPECT_EQ(gl->Of(R::kCLS), (std::vector<FrameOp>{{R::kCLS, 7}}));  // the first eye's target
        } else {
            EXPECT_EQ(s_loadingTexts, 4);
            EXPECT_EQ(gl->Of(R::kCLS), (std::vector<FrameOp>{{R::kCLS, 3}}));
            EXPECT_EQ(gl->Count(R::kEnable), 0);
        }
        EXPECT_EQ(gl->Count(R::kFlip), 1);
        EXPECT_EQ(gl->Count(R::kBeginScene), 1);
    }
    SetLoadingScreenHooks({});
}
