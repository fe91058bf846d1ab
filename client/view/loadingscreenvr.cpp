/*
 * Runs the loading screen's draw callback once per eye, both eyes under a single head pose with
 * the camera at the origin, and hooks that and the present step into the supervisor.
 */
#include "client/view/loadingscreenvr.h"

#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "zr/supervisor/main/loadingscreen.h"

namespace {

void DrawEachEye(ZRGL* gl, void (*draw)(ZRGL* gl, void* user), void* user)
{
    float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, H[9];
    // C starts as identity, so it comes back as the head orientation itself.
    ComputeHMDHeadView(gl, C, H);
    for (int eye = 0; eye < 2; eye++) {
        BeginHMDEye(gl, C, gvector(0, 0, 0), eye);
        PrepareHMDEyeTarget(gl);
        draw(gl, user);
        EndHMDEye(gl, eye);
    }
    EndHMDFrame(gl);
}

void PresentFrame(ZRGL* gl, int began) { FlipFrame(gl, began, 1); }

}  // namespace

void InstallLoadingScreenHMD()
{
    ZRLoadingScreenHooks hooks = GetLoadingScreenHooks();
    hooks.drawEachEye = &DrawEachEye;
    hooks.presentFrame = &PresentFrame;
    SetLoadingScreenHooks(hooks);
}
