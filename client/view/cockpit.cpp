// The cockpit model: its switch, visibility rule, loading, per-frame pose and drawing.
#include "client/view/cockpit.h"

#include <string>

#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/view/framerender.h"
#include "client/luafunctions.h"
#include "client/view/hmd.h"
#include "input/inputmanager.h"
#include "items/itemhandle.h"
#include "oe/object.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/shadowstate.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/zrobject.h"

const char kDefaultCockpitFile[] = "hxm/stick.cockpit5.dfs";
const char kDefaultCockpitObject[] = "Cockpit01";

namespace {

int s_enabled = 0;
ZRMeshObject* s_model = nullptr;
// The model's object name: the mesh object keeps a pointer to it.
std::string s_modelName;
ZRLight* s_light = nullptr;

bool DemoPlaying() { return g_demoPlaying != 0; }

// The input manager's head-look mode (0 without one).
int HeadLookMode()
{
    const InputManager* input = GetInputManager();
    return input ? input->GetHeadMouseLookMode() : 0;
}

// The input manager holds the keyboard focus (no dialog has it).
bool InputHasFocus()
{
    const InputManager* input = GetInputManager();
    return input && input->HasFocus();
}

quaternion AimQuaternion()
{
    quaternion q;
    Matrix3x3ToQuaternion(q, GetFrameAimOrientation());
    return q;
}

// A tracked hand controller with a valid pose (bit 2); the simulated layer never has one.
bool HandPoseValid(int hand)
{
    gvector p;
    quaternion q;
    return (GetHMDHandPose(hand, &p, &q) & 2) != 0;
}

void DestroyModel()
{
    delete s_model;  // never posted: nothing to take out of the scene lists
    s_model = nullptr;
}

}  // namespace

void SetCockpitEnabled(int on) { s_enabled = on; }

int IsCockpitEnabled() { return s_enabled; }

bool IsCockpitVisible()
{
    if (!s_enabled)
        return false;
    if (IsCinematicRunning() && !CinematicShowsCockpit())
        return false;
    const int mode = GetCameraMode();
    if ((mode == 0 || mode == 1) && GetControlledShip())
        return true;
    return mode == 6 && DemoPlaying() && GetCameraTarget();
}

bool LoadCockpitModel(const char* file, const char* object)
{
    const bool hadModel = s_model != nullptr;
    gvector position;
    quaternion orientation;
    if (hadModel) {
        position = s_model->position;
        orientation = s_model->orientation;
        DestroyModel();
    }
    s_modelName = object ? object : "";
    s_model = LoadMeshObject(s_modelName.c_str(), file, 0);
    if (hadModel && s_model) {
        s_model->position = position;
        s_model->orientation = orientation;
    }
    return s_model != nullptr;
}

ZRMeshObject* GetVisibleCockpitObject() { return IsCockpitVisible() ? s_model : nullptr; }

ZRMeshObject* GetCockpitModel() { return s_model; }

void UpdateCockpitModel(Object* object)
{
    if (!s_enabled)
        return;
    // 1. The default model when there is none.
    if (!s_model && !LoadCockpitModel(kDefaultCockpitFile, kDefaultCockpitObject))
        return;
    // 2.
    s_model->position = g_cameraRecord.viewPosition;
    // 3.
    const int h = IsCinematicRunning() ? 0 : HeadLookMode();
    // 4. Head look or the seat view: the aim's orientation, taken only while no dialog holds
    // the focus (or on a recentre), so that the model stays put while the UI is used.
    if (!DemoPlaying() && (h != 0 || GetCameraMode() == 6)) {
        if (InputHasFocus() || IsRecenterRequested()) {
            s_model->orientation = AimQuaternion();
            SetRecenterRequested(0);
        }
        return;
    }
    // 5.
    const int look = HeadLookMode();
    if (IsCinematicRunning() && (look == 1 || look == 2)) {
        s_model->orientation = AimQuaternion();
        return;
    }
    ZR3DObject* scene = nullptr;
    if (object && object->IsValid() && object->DoCmd(57, &scene) && scene) {
        s_model->orientation = scene->orientation;
        return;
    }
    // Without a scene object to follow, the fixed-world head look holds the model to the
    // camera's attached orientation; otherwise the orientation stays.
    if (GetFixedWorldHeadLookFlag())
        Matrix3x3ToQuaternion(s_model->orientation, GetAttachedOrientation());
}

void RenderCockpit(ZRGL* gl)
{
    if (!gl || !s_model || !IsCockpitVisible())
        return;
    ZRSupervisor* sup = g_supervisor;
    // 1. The light: a driver light with the engine's light defaults.
    if (!s_light) {
        s_light = new ZRLight;
        s_light->type = ZRLIGHT_DRIVER;
    }
    // 2. Only when the driver has no light of its own in slot 0: from above and in front of
    // the viewer, (U + 2F) / sqrt(5), with a dim ambient colour.
    bool added = false;
    float savedAmbient[3] = {0, 0, 0};
    if (!gl->GetLight(0)) {
        float m[9];
        QuaternionToMatrix3x3(m, s_model->orientation);
        const gvector U(m[3], m[4], m[5]), F(m[6], m[7], m[8]);
        s_light->position = U * 0.4472136f + F * 0.8944272f;
        s_light->orientation = quaternion(1, 0, 0, 0);
        s_light->color[0] = s_light->color[1] = s_light->color[2] = 0.4f;
        // The supervisor hands its driver lights to its own drawing interface.
        if (!sup || sup->GetVideoDriver() != gl)
            gl->AddLight(s_light);
        if (sup) {
            sup->AddLight(s_light);
            const float* a = sup->GetAmbientColor();
            savedAmbient[0] = a[0];
            savedAmbient[1] = a[1];
            savedAmbient[2] = a[2];
        } else {
            gl->GetAmbientLight(savedAmbient[0], savedAmbient[1], savedAmbient[2]);
        }
        float ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        SRGBToLinear(ambient, ambient);
        gl->SetAmbientLight(ambient[0], ambient[1], ambient[2]);
        added = true;
    }
    // 3. The cockpit shadow set's receivers for this driver's eye.
    if (sup && sup->GetShadowSwitch() && g_zrShadowSettings.rdoshadows)
        sup->ComputeShadowCascades(gl, 1);
    // 4. Close to the eye: a fresh depth buffer and a near clip of 1 cm.
    float savedNear = 0;
    if (g_fakeVRMode || HandPoseValid(0) || HandPoseValid(1)) {
        gl->CLS(6);
        savedNear = gl->GetNearZClip();
        gl->SetNearZClip(0.01f);
    }
    // 5. Opaque, then translucent.
    s_model->RenderImmediate(gl, 0, false);
    s_model->RenderImmediate(gl, 1, false);
    // 6.
    if (savedNear > 0)
        gl->SetNearZClip(savedNear);
    // 7.
    if (added) {
        if (sup)
            sup->RemoveLight(s_light);
        if (!sup || sup->GetVideoDriver() != gl)
            gl->RemoveLight(0);
        gl->SetAmbientLight(savedAmbient[0], savedAmbient[1], savedAmbient[2]);
    }
}

void InstallCockpitShadowHooks()
{
    g_shadowCockpitHooks.isCockpitVisible = IsCockpitVisible;
    g_shadowCockpitHooks.cockpitCameraObject = GetCockpitCameraInfo;
    g_shadowCockpitHooks.visibleCockpitObject = GetVisibleCockpitObject;
}

int LuaCockpit(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TBOOLEAN) {
        SetCockpitEnabled(lua_toboolean(L, 1) ? 1 : 0);
        return 0;
    }
    if (lua_type(L, 1) == LUA_TSTRING) {
        const char* object = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
        if (!*object)
            object = kDefaultCockpitObject;
        lua_pushboolean(L, LoadCockpitModel(lua_tostring(L, 1), object));
        return 1;
    }
    return 0;
}

void ResetCockpitState()
{
    s_enabled = 0;
    DestroyModel();
    s_modelName.clear();
    delete s_light;
    s_light = nullptr;
}
