// The simulated head-mounted display.
#include "client/view/hmd.h"

#include <cmath>

#include "client/view/camera.h"
#include "client/data/configvars.h"
#include "client/view/primdraw.h"
#include "input/inputmanager.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/passes/shadowdisplay.h"
#include "zr/supervisor/core/supervisor.h"

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The rows of head are the right, up and forward axes. look is the gaze from which
// ComputeHMDHeadView rebuilds those rows, so code that sets head outside that function has to
// bring look in line with it. yaw and pitch hold mouse movement not yet applied.
struct HMDState {
    float head[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float savedHead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector look{0, 0, 1};
    float yaw = 0.0f;
    float pitch = 0.0f;
    bool dragging = false;
    // Starts at 1 so that the first eye drawn clears the target.
    int clearPending = 1;
};
HMDState s_hmd;

void Copy9(float* out, const float* in)
{
    for (int i = 0; i < 9; i++)
        out[i] = in[i];
}

// Row r fills elements 3r to 3r + 2: row 2, the forward axis, is elements 6 to 8.
gvector Row(const float* m, int r) { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }

void SetRow(float* m, int r, const gvector& v)
{
    m[3 * r] = v.x;
    m[3 * r + 1] = v.y;
    m[3 * r + 2] = v.z;
}

// The head-look mode (0 to 3): 1 and 2 are kept by the input manager, 3 by the camera's
// fixed-world flag (the input manager then holds 0).
int HeadLookMode()
{
    const InputManager* input = GetInputManager();
    const int mode = input ? input->GetHeadMouseLookMode() : 0;
    if (mode == 0 && GetFixedWorldHeadLookFlag())
        return 3;
    return mode;
}

}  // namespace

int ProbeVR() { return g_fakeVRMode ? 2 : 0; }
float GetHMDFieldOfView() { return 60.0f; }
float GetHMDRenderScale() { return 1.0f; }
bool IsHMDReady() { return true; }
int PollHMD() { return 0; }
float SetHMDFrameTime(float seconds) { return seconds; }
bool HasHMDController(int) { return false; }
int GetHMDHandPose(int, gvector*, quaternion*) { return 0; }
int GetHMDHandAimPose(int, gvector*, quaternion*) { return 0; }
void SetHMDMSAAMode(int) {}
int GetHMDMSAAMode() { return 0; }
float SetHMDDynamicScalingPercentage(float value) { return value; }
float GetHMDDynamicScalingPercentage() { return 1.0f; }
void SetHMDHQCompositorFlag(int) {}
int GetHMDHQCompositorFlag() { return 0; }
void ResetHMDOrientation() {}
void BeginHMDSession(int) {}
void HMDThreadHandover() {}
void ShutdownHMD() {}
void StartHMDTracking() {}

void BeginHMDEye(ZRGL* gl, const float orientation[9], const gvector& eyePosition, int eye)
{
    if (gl) {
        // Eye 0 gives -1 and eye 1 gives +1; 0 means no eye and comes back in PresentHMDFrame.
        gl->Enable(ZRGL_STEREOEYE, 2 * eye - 1);
        gl->SetViewport(0, 0, 1, 1);
    }
    if (!g_supervisor)
        return;
    g_supervisor->Set3DViewport(0, 0, 1, 1);
    const gvector direction = Row(orientation, 2);
    const gvector up = Row(orientation, 1);
    // The three slots get the same view, so none of them keeps the previous eye's camera.
    for (int slot = 0; slot < 3; slot++)
        g_supervisor->SetCamera(ZRGL_RenderEyeTypes(slot), &eyePosition, &direction, &up);
}

int EndHMDEye(ZRGL*, int) { return 1; }

void PrepareHMDEyeTarget(ZRGL* gl)
{
    if (!gl)
        return;
    gl->SetRenderTarget(nullptr, 0);
    gl->SetViewport(0, 0, 1, 1);
    // Both eyes share one target, so only the first call after a request clears it; a second clear
    // would wipe the eye already drawn.
    if (s_hmd.clearPending) {
        s_hmd.clearPending = 0;
        gl->CLS(7);
    }
}

void RequestHMDClear(ZRGL* gl)
{
    s_hmd.clearPending = 1;
    if (gl)
        gl->Enable(ZRGL_VALUE13, 0);
}

int EndHMDFrame(ZRGL* gl)
{
    if (gl)
        gl->SetRenderTarget(nullptr, 0);
    s_hmd.clearPending = 1;
    return 1;
}

void PresentHMDFrame()
{
    ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
    if (!gl)
        return;
    gl->Flip();
    gl->Enable(ZRGL_STEREOEYE, 0);
}

void ComputeHMDHeadView(ZRGL* gl, float C[9], float H[9])
{
    if (IsRecenterRequested())
        Copy9(s_hmd.head, kIdentity);
    if (gl) {
        gl->Enable(ZRGL_VALUE11, 0);
        gl->Enable(ZRGL_VALUE13, 0);
        gl->Enable(ZRGL_VALUE12, 0);
    }
    if (g_supervisor)
        g_supervisor->SetFOV(g_gameSettings.fov);
    Copy9(H, kIdentity);
    if (GetInputManager()) {
        // 1000 units of mouse movement turn the head by one radian.
        gvector turned, look;
        // Yaw turns the gaze about the head's up row, then pitch turns the result about the right
        // row as it was before the yaw. A yaw of 250 gives 0.25 radians, about 14 degrees.
        RotateVectorAroundAxis(turned, s_hmd.look, Row(s_hmd.head, 1), s_hmd.yaw / 1000.0f);
        RotateVectorAroundAxis(look, turned, Row(s_hmd.head, 0), s_hmd.pitch / 1000.0f);
        s_hmd.look = Normalize(look);
        // The limit is reached at about 87 degrees of elevation. Beyond it f.x and f.z are both
        // close to 0, and the right axis built from them would have almost no length to normalize.
        if (std::fabs(s_hmd.look.y) > 0.999f) {
            // Nearly straight up or down: the frame would degenerate; keep the head.
            s_hmd.look = Row(s_hmd.head, 2);
        } else {
            const gvector f = s_hmd.look;
            // The right axis has no y part, so the head never rolls. A gaze of (0, 0, 1) gives
            // right (1, 0, 0) and up (0, 1, 0).
            gvector right = Normalize(gvector(f.z, 0.0f, -f.x));
            const gvector up = Normalize(CrossProduct(f, right));
            right = Normalize(CrossProduct(up, f));
            SetRow(s_hmd.head, 0, right);
            SetRow(s_hmd.head, 1, up);
            SetRow(s_hmd.head, 2, f);
        }
        // The movement is used up here, even when the new gaze was refused; otherwise the same
        // movement would turn the head again on the next call.
        s_hmd.yaw = 0.0f;
        s_hmd.pitch = 0.0f;
    }
    Copy9(H, s_hmd.head);
    // C is read for all nine sums, so the result is collected apart and copied back at the end.
    // With an identity head C stays as it was.
    float product[9];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            product[3 * r + c] = H[3 * r] * C[c] + H[3 * r + 1] * C[3 + c] + H[3 * r + 2] * C[6 + c];
    Copy9(C, product);
}

void BeginHeadLookDrag()
{
    // Modes 1 and 3 carry on from the present head and save it for EndHeadLookDrag; the others
    // start each drag looking straight ahead.
    const int mode = HeadLookMode();
    if (mode == 1 || mode == 3) {
        Copy9(s_hmd.savedHead, s_hmd.head);
        s_hmd.look = Row(s_hmd.head, 2);
    } else {
        Copy9(s_hmd.head, kIdentity);
        s_hmd.look = gvector(0, 0, 1);
    }
    s_hmd.yaw = 0.0f;
    s_hmd.pitch = 0.0f;
    s_hmd.dragging = true;
}

void AddHeadLookDelta(float dx, float dy)
{
    // Movement only adds up here; the head turns at the next ComputeHMDHeadView, however many
    // deltas arrive before it.
    s_hmd.yaw += dx;
    s_hmd.pitch += dy;
}

void EndHeadLookDrag()
{
    const int mode = HeadLookMode();
    if (mode != 1 && mode != 3)
        Copy9(s_hmd.head, kIdentity);
    // In head-look modes 1 and 3 the head returns to the saved orientation while a dialog
    // holds the keyboard focus (the input manager is not the focus target).
    else if (const InputManager* input = GetInputManager(); input && !input->HasFocus())
        Copy9(s_hmd.head, s_hmd.savedHead);
    // Without this the next ComputeHMDHeadView would rebuild the head from the gaze of the drag
    // and undo the reset or restore above.
    s_hmd.look = Row(s_hmd.head, 2);
    s_hmd.dragging = false;
}

bool IsHeadLookDragging() { return s_hmd.dragging; }

// Points at the live state, not a copy: the contents change with the next head view or drag.
const float* GetHMDHeadOrientation() { return s_hmd.head; }
int IsHMDClearPending() { return s_hmd.clearPending; }
void ResetHMDState() { s_hmd = HMDState(); }

void InstallSceneHooks()
{
    g_hmdPrepareEyeTarget = PrepareHMDEyeTarget;
    g_hmdRenderScale = GetHMDRenderScale;
    g_debugDrawHooks.setColor = PrimSetColor;
    g_debugDrawHooks.line3d = PrimDraw3DLine;
}
