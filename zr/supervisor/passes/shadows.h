// Cascaded shadow maps: the settings, the two cascade sets (main and cockpit), the state the
// material effects read and the shadow worker that records the shadow drawing into the
// second render proxy.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"
#include "zr/math/matrix.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/effects/shadowstate.h"
#include "zr/supervisor/scene/frustum.h"

#include "zr/collide/workerthread.h"

class ZRSupervisor;
class ZR3DObject;
class ZRMeshObject;
class ZRObjectList;
struct ZROPrimitive;
struct ZRTexture;
struct ZRMaterial;
struct ZRPrimitive;

// One shadow caster: an entry of a mesh object with the object's distance key and world
// transform, taken on the game thread so that the drawing reads no live object.
struct ZRShadowCaster {
    const ZROPrimitive* entry = nullptr;
    ZRMeshObject* object = nullptr;
    float distancekey = 0;
    gvector position{0, 0, 0};
    quaternion orientation{0, 0, 0, 1};
    gvector scale{1, 1, 1};
    bool scaled = false;  // the object's scale flag (flag bit 2)
};
// One cascade's light camera and casters as the game thread prepared them for the drawing.
struct ZRShadowCascadeJob {
    gvector centre{0, 0, 0}, direction{0, 0, 1}, up{0, 1, 0};
    zrmatrix projection = {};
    float viewport[4] = {0, 0, 1, 1};
    std::vector<ZRShadowCaster> casters;  // emptied every pass, its storage kept
};
// One set's drawing: its target and its cascades (count 0: the set is not drawn).
struct ZRShadowSetJob {
    ZRTexture* target = nullptr;
    int count = 0;
    int fog = 0;         // the fog switch at the pass (the drawing turns it off and on again)
    int blurpasses = 0;  // rblurshadow at the pass
    ZRShadowCascadeJob cascades[4];
};


// The supervisor's shadow-map state (it owns one).
struct ZRShadowMaps {
    int ready = 0;                   // the targets exist
    zrmatrix cascadematrices[4] = {};  // identity from Init
    ZRTexture* maps[4] = {};         // the atlas and three slots that stay empty
    ZRShadowSetJob jobs[2];          // the prepared sets: main, cockpit
    ZRTexture* blur = nullptr;       // the blur's scratch target
    ZRTexture* cockpit = nullptr;    // the cockpit map (head-mounted display mode only)
    ZRMaterial* material = nullptr;
    ZRMaterial* blurmaterial = nullptr;
    // The blur's own copy of the glow pass's screen quad: the blur sets its texture
    // coordinates on the shadow worker while the game thread draws the glow.
    ZRPrimitive* blurquad = nullptr;
};

// The cockpit set's splits: one cascade of 5 units.
extern const float g_cockpitSplits[4];

// Resets the main set's radii and makes the positive splits non-decreasing.
void RecomputeShadowCascades();
void ValidateCascadeSplits(float* splits, ZRCascadeSet& set);
// A cascade radius rounded up to a multiple of 1/16.
float RoundCascadeRadius(float r);
// The light camera's up vector for light direction L: the second row of the shortest-arc
// rotation from +z to L.
gvector ShadowLightUp(const gvector& L);
// The cascade sets (0 main, 1 cockpit).
ZRCascadeSet& GetCascadeSet(int set);
// The cockpit set's splits as the cascades use them (its copy of g_cockpitSplits).
extern float g_cockpitSplitsCopy[4];
// The third row of a view-to-light matrix maps depth from −1…1 to 0…1.
void MapLightDepth(zrmatrix& m);
// The light box of a cascade: (−r, −r, −20000)…(r, r, 20000) about centre C, looking along
// L with the given up vector (right = up × L).
void BuildShadowFrustum(ZRFrustum& out, const gvector& C, const gvector& L, const gvector& up, float r);
// Appends the casters of a mesh-object list inside a light box: every object of fog class
// at most 1 with the cast-shadows bit (flag bit 3) whose sphere touches the box gives its
// collected entries; entries without vertices or indices are left out.
void CollectShadowCasters(ZRObjectList& objects, const ZRFrustum& box, std::vector<ZRShadowCaster>& out);
// Stable sort by the render-list order, ties by the smaller distance key.
void SortShadowCasters(std::vector<ZRShadowCaster>& casters);
// Appends the entries that drawing an object with a given material draws: the opaque entries
// of its current mesh (the first level's without one) but those whose material has flag
// 0x8000, at the object's world transform; its children are not included.
void AppendObjectCasters(ZRMeshObject* object, std::vector<ZRShadowCaster>& out);

// The cascade frusta recorded while freezefrustums is 1: per cascade its slice of the view
// frustum and its light box, eight corners each (the near four, then the far four).
struct ZRFrozenFrustums {
    gvector points[4][2][8] = {};
};
ZRFrozenFrustums& GetFrozenFrustums();
// One line of the frozen-frustum display.
struct ZRFrustumLine {
    gcolor colour;
    gvector a, b;
};
// The lines that show the recorded frusta for a freezefrustums value: with 1 or 2 all four
// cascades (red, green, blue, white), each box as its near loop, its far loop and the four
// edges between them, and 256 lines across the light box of cascade 2; with 3 to 6 only
// cascade (value − 3); otherwise none.
void FrozenFrustumLines(int freeze, std::vector<ZRFrustumLine>& out);

// The game client's cockpit, read by the cockpit shadow set (the client installs them; any
// left null means no cockpit).
struct ZRShadowCockpitHooks {
    bool (*isCockpitVisible)() = nullptr;
    // The object the cockpit camera views from, or null.
    ZR3DObject* (*cockpitCameraObject)() = nullptr;
    // The cockpit object shown, or null.
    ZRMeshObject* (*visibleCockpitObject)() = nullptr;
};
extern ZRShadowCockpitHooks g_shadowCockpitHooks;

// The shadow worker: each job is a supervisor whose prepared shadow sets it records into the
// second render proxy, which it then flushes.
class ZRShadowMapWorkerThread : public ZRWorkerThread<ZRSupervisor*, int, 4096> {
public:
    ~ZRShadowMapWorkerThread() override { Stop(); }
    void OnStart() override;
    bool Process(ZRSupervisor* const& job, int& result) override;

private:
    // The second proxy whose buffer the worker holds for its recording (worker thread only):
    // a supervisor made anew brings new proxies, taken before their first recorded call.
    class ZRGL_Proxy* m_recording = nullptr;
};
extern ZRShadowMapWorkerThread g_shadowWorker;
// 1 while a job is out (the game thread waits for it at the end of its frame).
extern std::atomic<int> g_shadowWorkerBusy;
// Waits for the worker's done signal when a job is out.
void WaitForShadowWorker();
