// The cockpit model: a mesh drawn around the viewer in the cockpit view and in VR mode,
// placed at the camera every frame, turned with the ship or with the viewer's aim, and drawn
// after the 3D scene with a light of its own.
#pragma once

class Object;
class ZRGL;
class ZRMeshObject;

// The model loaded when there is none: object "Cockpit01" of "hxm/stick.cockpit5.dfs".
extern const char kDefaultCockpitFile[];
extern const char kDefaultCockpitObject[];

// Stores the enabled flag (non-zero: on).
void SetCockpitEnabled(int on);
int IsCockpitEnabled();
// The visibility rule: enabled; no cinematic runs or the running one shows the cockpit; and
// either camera mode 0 or 1 with a controlled ship, or camera mode 6 with a camera target
// while a demo plays back.
bool IsCockpitVisible();

// Replaces the model by the named object of the model file. A replaced model hands its
// position and orientation to the new one when that loads. Answers whether there is a model
// now (after a failure there is none until the next visible frame loads the default).
bool LoadCockpitModel(const char* file, const char* object);
// The model while the visibility rule holds, else null (the cockpit shadow set draws it).
ZRMeshObject* GetVisibleCockpitObject();
// The model, visible or not (null until one is loaded).
ZRMeshObject* GetCockpitModel();

// The per-frame pose while enabled, for the viewed object (may be null): the default model
// is loaded when there is none, the model goes to the camera's view position and takes the
// aim's orientation (head look, seat view) or the object's scene orientation.
void UpdateCockpitModel(Object* object);
// Draws the model while the visibility rule holds: with its own light and ambient colour when
// the driver's light slot 0 is empty, the cockpit shadow set prepared while shadows are on, and
// a near clip of 0.01 in fakevrmode.
void RenderCockpit(ZRGL* gl);

// The cockpit shadow set's view of the cockpit (visibility, the object the view is in, the
// model shown), installed at start-up.
void InstallCockpitShadowHooks();

// Back to the start-up state: disabled, the model and the light destroyed; for the tests.
void ResetCockpitState();
