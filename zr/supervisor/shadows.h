// Cascaded shadow maps: the settings, the two cascade sets (main and cockpit), the state the
// material effects read and the shadow worker that records the shadow drawing into the
// second render proxy.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"
#include "zr/math/matrix.h"
#include <atomic>

#include "oe/workerthread.h"

class ZRSupervisor;
struct ZRTexture;

// The shadow settings (the client's configuration variables write them).
struct ZRShadowSettings {
    int32_t rdoshadows = 1;
    uint32_t rshadowmapsize = 1024;
    float splits[4] = {100.0f, 500.0f, 3000.0f, 20000.0f};  // rcasecadistance0-2, then 20000
    int32_t rblurshadow = 0;
    float bias[4] = {0.005f, 0.003f, 0.003f, 0.01f};
    float poisson[4] = {1300.0f, 2000.0f, 2500.0f, 3000.0f};
    float params[3] = {0.35f, 0.35f, 0.35f};  // cascade blend, minimum attenuation, light bleed
    int32_t freezefrustums = 0;
    int32_t rshowshadowmaps = 0;
};
extern ZRShadowSettings g_zrShadowSettings;

// One cascade set: its view-to-light matrices, scales, offsets and cached radii (0: not
// computed yet).
struct ZRCascadeSet {
    zrmatrix matrices[4] = {};
    gvector scales[4] = {};
    gvector offsets[4] = {};
    float radii[4] = {0, 0, 0, 0};
};

// One cascade's light camera as the game thread prepared it for the drawing.
struct ZRShadowCascadeJob {
    gvector centre{0, 0, 0}, direction{0, 0, 1}, up{0, 1, 0};
    zrmatrix projection = {};
    float viewport[4] = {0, 0, 1, 1};
};
// One set's drawing: its target and its cascades (count 0: the set is not drawn).
struct ZRShadowSetJob {
    ZRTexture* target = nullptr;
    int count = 0;
    ZRShadowCascadeJob cascades[4];
};

// The published shadow state the effect binders read.
struct ZRShadowState {
    ZRTexture* const* maps = nullptr;  // null while shadows are off
    int count = 4;
    const float* splits = nullptr;
    const ZRCascadeSet* set = nullptr;
    ZRTexture* ssao = nullptr;  // the ambient-occlusion texture, when one is made
};
extern ZRShadowState g_shadowState;

// The cockpit set's splits: one cascade of 5 units.
extern const float g_cockpitSplits[4];

// Resets the main set's radii and makes the positive splits non-decreasing.
void ValidateCascadeSplits();
void ValidateCascadeSplits(float* splits, ZRCascadeSet& set);
// A cascade radius rounded up to a multiple of 1/16.
float RoundCascadeRadius(float r);
// The light camera's up vector for light direction L: the second row of the shortest-arc
// rotation from +z to L.
gvector ShadowLightUp(const gvector& L);
// The cascade sets (0 main, 1 cockpit).
ZRCascadeSet& GetCascadeSet(int set);
// The third row of a view-to-light matrix maps depth from −1…1 to 0…1.
void MapLightDepth(zrmatrix& m);

// The shadow worker: each job is a supervisor whose prepared shadow sets it records into the
// second render proxy, which it then flushes.
class ZRShadowMapWorkerThread : public ZRWorkerThread<ZRSupervisor*, int, 4096> {
public:
    ~ZRShadowMapWorkerThread() override { Stop(); }
    void OnStart() override;
    bool Process(ZRSupervisor* const& job, int& result) override;
};
extern ZRShadowMapWorkerThread g_shadowWorker;
// 1 while a job is out (the game thread waits for it at the end of its frame).
extern std::atomic<int> g_shadowWorkerBusy;
// Waits for the worker's done signal when a job is out.
void WaitForShadowWorker();
