// The VR aim direction and the aim cursor.
#include "client/view/aimdirection.h"

#include <algorithm>
#include <cmath>

#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/view/framerender.h"
#include "input/gamepadcursor.h"
#include "input/inputmanager.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gmouse.h"

namespace {

// The UI pixel on the HUD panel, in world units.
constexpr float kHUDPixel = 0.0053f;
// The panel's centre in front of the viewer.
const gvector kPanelCentre(0.0f, 0.0f, 3.0f);

AimState s_aim;

void Copy9(float* out, const float* in) { std::copy(in, in + 9, out); }

// out = a · b (row-major 3x3); out may not alias the inputs.
void Multiply(float* out, const float* a, const float* b)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

// The engine's normalisation: a vector of squared length below 1e-6 becomes zero.
gvector Normalised(const gvector& v)
{
    const float d = DotProduct(v, v);
    return d < 1e-6f ? gvector() : v * (1.0f / std::sqrt(d));
}

// The head with its forward row kept in the forward half: rows r, u, f from the head's
// forward flattened onto the horizontal plane and its up row.
void ForwardHalfHead(const float* H, float* R)
{
    const gvector f = Normalised(gvector(H[6], H[7], 0.0f));
    const gvector r = Normalised(CrossProduct(gvector(H[3], H[4], H[5]), f));
    const gvector u = CrossProduct(f, r);
    const gvector rows[3] = {r, u, f};
    for (int i = 0; i < 3; i++) {
        R[3 * i] = rows[i].x;
        R[3 * i + 1] = rows[i].y;
        R[3 * i + 2] = rows[i].z;
    }
}

int HeadLookMode()
{
    const InputManager* input = GetInputManager();
    const int mode = input ? input->GetHeadMouseLookMode() : 0;
    if (mode == 0 && GetFixedWorldHeadLookFlag()) return 3;
    return mode;
}

bool InputHasFocus()
{
    const InputManager* input = GetInputManager();
    return input && input->HasFocus();
}

}  // namespace

void ComputeAimDirection(const AimConditions& c, const float C[9], const float E[9], const float H[9],
                         const gvector& P, AimState& state)
{
    const bool seatView = c.cameraMode == 6;
    const bool cockpitView = c.cameraMode == 1 || (c.cameraMode == 0 && c.cinematicCockpit);
    const bool headLook = c.headLookMode >= 1 && c.headLookMode <= 3;

    // 1. The candidate orientation.
    float A[9];
    if (seatView && !c.demoPlaying) {
        if (c.focus) {
            float R[9];
            if (H[8] >= 0.0f)
                Copy9(R, H);
            else
                ForwardHalfHead(H, R);
            Multiply(A, R, C);
        } else {
            Copy9(A, C);
        }
    } else if (cockpitView) {
        if (c.headLookMode == 3) {
            static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            Copy9(A, kIdentity);
        } else if ((c.headLookMode == 1 || c.headLookMode == 2) && c.focus) {
            Multiply(A, H, C);
        } else {
            Copy9(A, C);
        }
    } else {
        Copy9(A, C);
    }

    // 2. While a dialog holds the keyboard in the cockpit's head look, the aim stays put
    // (until a recentre).
    const bool frozen = cockpitView && headLook && !c.focus;
    if (!(frozen && !c.recentrePending)) Copy9(state.orientation, A);

    // 3.
    state.position = P;
    state.controllerAim = 0;
    state.gazeOrigin = gvector();
    state.aimOffset = gvector();

    // 4.
    const float* a = state.orientation;
    if (frozen)
        state.gaze = gvector(a[0] * E[6] + a[1] * E[7] + a[2] * E[8], a[3] * E[6] + a[4] * E[7] + a[5] * E[8],
                             a[6] * E[6] + a[7] * E[7] + a[8] * E[8]);
    else
        state.gaze = gvector(H[6], H[7], H[8]);
}

void AimPanelPoint(const gvector& d, const gvector& o, float w, float h, gvector* hit, float screen[2])
{
    // The panel's rotation is the identity: its normal is minus its third row.
    const gvector n(0.0f, 0.0f, -1.0f);
    const float t = DotProduct(kPanelCentre - o, n) / std::min(DotProduct(d, n), -1e-6f);
    const gvector p = o + d * t;
    const gvector l = p - kPanelCentre;
    *hit = p;
    screen[0] = l.x / kHUDPixel + w * 0.5f;
    screen[1] = l.y / -kHUDPixel + h * 0.5f;
}

void UpdateAimDirection(const float C[9], const float E[9], const float H[9], const gvector& P)
{
    AimConditions c;
    c.cameraMode = GetEffectiveCameraMode();
    c.cinematicCockpit = IsCinematicRunning() && CinematicShowsCockpit();
    c.demoPlaying = g_demoPlaying != 0;
    c.focus = InputHasFocus();
    c.headLookMode = HeadLookMode();
    c.recentrePending = IsRecenterRequested() != 0;
    ComputeAimDirection(c, C, E, H, P, s_aim);
    UpdateAimScreenPoint(s_aim.gaze, s_aim.gazeOrigin);
}

void UpdateAimScreenPoint(const gvector& d, const gvector& o)
{
    if (!g_headMouseMode) return;
    float point[3] = {0, 0, 0};
    gvector hit;
    if (PickDialog3D(o, d, point, &hit)) {
        s_aim.screen[0] = point[0];
        s_aim.screen[1] = point[1];
        s_aim.hudHit = hit;
        return;
    }
    const float w = g_vrMode ? 800.0f : float(GetHMDXSize());
    const float h = g_vrMode ? 500.0f : float(GetHMDYSize());
    AimPanelPoint(d, o, w, h, &s_aim.hudHit, s_aim.screen);
}

void AimCursorScale(float hitDistance, float* distance, float* s)
{
    const float d = std::min(hitDistance, 1000.0f);
    *distance = d;
    *s = d * 32.0f / 80.0f;
}

void DrawAimCursor(ZRGL* gl, const gvector& position)
{
    if (!gl) return;
    float distance, s;
    AimCursorScale(Length(s_aim.hudHit), &distance, &s);
    const float* e = GetFrameEyeOrientation();
    // The rigid transform whose rotation rows are the eye orientation's columns.
    const zrmatrix rigid = {{e[0], e[3], e[6], position.x},
                            {e[1], e[4], e[7], position.y},
                            {e[2], e[5], e[8], position.z},
                            {0, 0, 0, 1}};
    gl->IdentityMatrix();
    gl->MultiplyMatrix(rigid);
    gl->TranslateMatrix(gvector(0.0f, 0.0f, distance));
    gl->ScaleMatrix(gvector(kHUDPixel * s, -kHUDPixel * s, kHUDPixel * s));
    GMouse* mouse = GetMouseCursorWidget();
    if (!mouse) return;
    // The widget's position is the UI pointer as well: it is put back after the draw.
    float x = 0, y = 0;
    mouse->GetPos(&x, &y);
    mouse->SetCursorPos(0.0f, 0.0f);
    mouse->Draw(gl);
    mouse->SetCursorPos(x, y);
}

const AimState& GetAimState() { return s_aim; }

void ResetAimState() { s_aim = AimState(); }
