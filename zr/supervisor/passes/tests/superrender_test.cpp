// The frame's scene passes on a recording renderer: the order of the passes and lists, the
// sensor outline pass's conditions and geometry, the fog-class filter, instanced batches,
// the background pass's light and flare handling, walks whose objects unpost themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "zr/supervisor/passes/flares.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/mesh/primdraw.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/scenetestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// A renderer that keeps its switch values, hands out a camera and notes its draws.
class PassRenderer : public SceneRenderer {
public:
    // Id 19 is answered from dynamicLights, so an Enable of 19 lands in values[19] but never shows
    // up here. Other ids are masked to 32 slots, so 33 would share the slot of 1.
    int IsEnabled(ZRGL_ENABLE id) override
    {
        Record(kIsEnabled);
        return int(id) == 19 ? dynamicLights : values[int(id) & 31];
    }
    void Enable(ZRGL_ENABLE id, int value) override
    {
        Record(kEnable);
        values[int(id) & 31] = value;
    }
    ZRLight* GetLight(int index) override
    {
        Record(kGetLight);
        return index == 1 ? light1 : (index == 0 ? light0 : nullptr);
    }
    // The history in farclips shows a change and its undoing, while far keeps the latest value for
    // GetFarZClip, so a caller that saves and restores the clip gets its own value back.
    void SetFarZClip(float z) override
    {
        Record(kSetFarZClip);
        farclips.push_back(z);
        far = z;
    }
    float GetFarZClip() const override { return far; }
    void SetNearZClip(float z) override
    {
        Record(kSetNearZClip);
        nearclips.push_back(z);
    }
    void FogEnable(int on) override
    {
        Record(kFogEnable);
        fog.push_back(on);
    }
    void SetAspect(float a) override
    {
        Record(kSetAspect);
        aspects.push_back(a);
    }
    void GetViewport(float* v) override
    {
        Record(kGetViewport);
        std::copy(viewport, viewport + 4, v);
    }
    void SetViewport(float x, float y, float w, float h) override
    {
        Record(kSetViewport);
        viewport[0] = x;
        viewport[1] = y;
        viewport[2] = w;
        viewport[3] = h;
        viewports.push_back({x, y, w, h});
    }
    void GetCameraInfo(ZRGL_RenderEyeTypes, gvector* p, gvector* d, gvector* u) override
    {
        *p = camPos;
        *d = camDir;
        *u = camUp;
    }
    // The vertex count is copied at the moment of the draw, because a batch may be emptied
    // straight afterwards: the line batch test finds 8192 here while the primitive itself already
    // holds 0.
    void RenderPrimitive(ZRPrimitive* prim, unsigned n) override
    {
        Record(kRenderPrimitive);
        draws.push_back({prim, n, prim ? prim->numitems : 0});
    }
    // Buffer draws go into the same list as plain ones, so a test can count draws without knowing
    // which of the two paths was taken.
    void RenderPrimitive(ZRGLVB*, ZRGLIB*, ZRPrimitive* prim, unsigned n) override
    {
        Record(kRenderPrimitiveBuffers);
        draws.push_back({prim, n, prim ? prim->numitems : 0});
    }
    struct Draw {
        ZRPrimitive* prim;
        unsigned count;
        int items;
    };
    // One slot for each masked id. Tests also write here directly, which sets a switch without
    // leaving an Enable in the call record.
    int values[32] = {};
    ZRLight* light1 = nullptr;
    float far = 20000;
    std::vector<float> farclips, nearclips;
    std::vector<int> fog;
    std::vector<float> aspects;
    float viewport[4] = {0, 0, 1, 1};
    std::vector<std::vector<float>> viewports;
    std::vector<Draw> draws;
    gvector camPos{0, 0, 0}, camDir{0, 0, 1}, camUp{0, 1, 0};
};

// The pointer becomes a ZRGL before it becomes a void pointer, so casting it back to ZRGL gives
// the right address even if that base sits at an offset inside PassRenderer.
inline void* InstantiatePassRenderer(void*) { return static_cast<ZRGL*>(new PassRenderer); }
DriverInfo g_passDriverInfo = {"Pass ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                               InstantiatePassRenderer, DestroySceneRenderer, nullptr};

// A scene object that notes every call with its pass and the renderer's pass marker.
class Probe : public ZR3DObject {
public:
    // The log is borrowed, not owned, and several probes share one, which is what makes the order
    // between objects visible.
    Probe(std::string t, std::vector<std::string>* l) : tag(std::move(t)), log(l) {}
    ZRObject* Clone() override { return nullptr; }
    void Update(float) override { log->push_back(tag + ".U"); }
    void Animate(float) override { log->push_back(tag + ".A"); }
    void Draw(ZRGL*) override { log->push_back(tag + ".D"); }
    void Render(ZRGL* gl, int pass) override
    {
        // An entry reads tag, pass argument, pass marker: "obj.R0m2" is obj rendered with pass 0
        // while the renderer's ZRGL_RENDERPASS value is 2.
        log->push_back(tag + ".R" + std::to_string(pass) + "m" + std::to_string(gl->IsEnabled(ZRGL_RENDERPASS)));
        // The action runs after the entry is written, so an object that unposts itself here still
        // leaves a trace of this call.
        if (action)
            action();
    }
    std::string tag;
    std::vector<std::string>* log;
    std::function<void()> action;
};

class SceneRenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The list ends with a null pointer and is static, so it stays valid after SetUp returns.
        static DriverInfo* records[] = {&g_passDriverInfo, nullptr};
        sup.RegisterDrivers(records, nullptr);
        ASSERT_TRUE(sup.SetVideoDriver(&g_passDriverInfo));
        // The downcast holds because the driver selected just above is created by
        // InstantiatePassRenderer. The fixture only borrows this pointer.
        gl = static_cast<PassRenderer*>(sup.GetDirectVideoDriver());
        // These are globals that outlive a test, and the sensor case table leaves storm values
        // behind, so each test starts from a range of 500 and no storm.
        g_sensorFogRange = 500;
        g_sensorStormRange = 500;
        g_sensorStorm = 0;
    }
    // The log entries of one object, in order.
    std::vector<std::string> Of(const std::string& tag) const
    {
        std::vector<std::string> out;
        // The dot is part of the compared prefix, so the tag "b" does not also collect the entries
        // of "bg".
        for (const std::string& s : log)
            if (s.compare(0, tag.size() + 1, tag + ".") == 0)
                out.push_back(s);
        return out;
    }
    TempWorkDir dir;
    CaptureLog capture{1};
    // Members are destroyed in reverse order, so the supervisor goes before the log capture and
    // the working directory declared ahead of it. It also outlives the locals of a test body,
    // which is why tests take their stack objects out of its lists themselves.
    ZRSupervisor sup{nullptr, nullptr};
    PassRenderer* gl = nullptr;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(SceneRenderTest, PassesRunInTheirOrderAndTheSensorPassSkipsTheLateObjects)
{
    Probe bg("bg", &log), obj("obj", &log), mesh("mesh", &log), late("late", &log), draw("draw", &log);
    // The post number selects the list: 3 background, 0 ordinary objects, 1 late objects, 2 draw
    // list. Late is posted before draw but expected after it, so the result reflects the order of
    // the passes and not that of posting.
    bg.Post(3);
    obj.Post(0);
    late.Post(1);
    draw.Post(2);
    mesh.m_postlink = sup.AddMeshObject(&mesh);
    // With fog ending at 300 and a sensor range of 500 the sensor pass takes part in this frame.
    // Without it the two m2 entries would be missing.
    sup.FogStart(100);
    sup.FogEnd(300);
    sup.FogEnable(1);
    sup.RenderScene(gl);
    // The opaque and sensor passes visit the posted object before the mesh object, and the
    // translucent pass visits them the other way round.
    const std::vector<std::string> expected = {
        "bg.R0m0",   "bg.R1m0",                             // background
        "obj.R0m0",  "mesh.R0m0",                           // opaque pass
        "mesh.R1m0", "obj.R1m0",                            // translucent pass
        "obj.R0m2",  "mesh.R0m2",                           // sensor outline pass (opaque only)
        "draw.D",    "late.R0m0", "late.R1m0",              // draw list, late objects
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(gl->values[ZRGL_RENDERPASS], 0);
    // The mesh list would otherwise keep pointing at a probe that dies with this function. The
    // link is cleared because its node is gone.
    sup.GetMeshObjectList().Remove(mesh.m_postlink);
    mesh.m_postlink = nullptr;
}

TEST_F(SceneRenderTest, SensorPassRunsOnlyInFogWithItsRangeBeyondTheFogEnd)
{
    struct Case {
        int fog;
        float fogEnd;
        int storm;
        float stormRange;
        bool runs;
    };
    // Equality does not count as beyond: fog end 500 with range 500 gives no pass. During a storm
    // the storm range replaces the normal one, so 600 against 700 runs although 500 would not, and
    // 300 against 200 does not run although 500 would.
    const Case cases[] = {
        {1, 300, 0, 500, true},  {1, 600, 0, 500, false}, {0, 300, 0, 500, false},
        {1, 500, 0, 500, false}, {1, 600, 1, 700, true},  {1, 300, 1, 200, false},
    };
    Probe obj("obj", &log);
    obj.Post(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fog << " " << c.fogEnd << " " << c.storm);
        log.clear();
        g_sensorStorm = c.storm;
        g_sensorStormRange = c.stormRange;
        sup.FogStart(100);
        sup.FogEnd(c.fogEnd);
        sup.FogEnable(c.fog);
        sup.RenderScene(gl);
        // Two entries come from the opaque and translucent passes, which run in every case; the
        // third is the sensor pass.
        EXPECT_EQ(Of("obj").size(), c.runs ? 3u : 2u);
    }
    // The same condition asked directly, with the fog switch, the fog end and the range as
    // arguments.
    EXPECT_TRUE(SensorPassRuns(1, 300, 500));
    EXPECT_FALSE(SensorPassRuns(1, 600, 500));
    EXPECT_FALSE(SensorPassRuns(0, 300, 500));
}

TEST_F(SceneRenderTest, SensorPassMovesTheFrustumToTheFadeStartAndRestoresIt)
{
    sup.SetNearZClip(2);
    sup.FogStart(100);
    sup.FogEnd(300);
    sup.FogEnable(1);
    // Cleared after the setup, so the lists compared below hold just what RenderScene itself sets.
    gl->nearclips.clear();
    gl->fog.clear();
    sup.RenderScene(gl);
    // fadeStart = 100 + 0.8 × 200 = 260; the renderer's near clip n + 0.008 in between.
    const SensorState& st = GetSensorState();
    EXPECT_FLOAT_EQ(st.fadestart, 260);
    EXPECT_FLOAT_EQ(st.fadeend, 500);
    // The middle lies halfway between start and end: (260 + 500) / 2 = 380.
    EXPECT_FLOAT_EQ(st.fademiddle, 380);
    // GetFOV is the full angle in degrees, so multiplying by π / 360 gives half of it in radians.
    const float halfFov = sup.GetFOV() * float(M_PI) / 360.0f;
    // A point at distance 260 on the side edge of the view has a smaller depth than one straight
    // ahead, so the near plane is pulled in by the cosine of the edge angle. With a field of view
    // of 90 degrees and an inverse aspect of 1 that would be 260 × cos 45° ≈ 183.8.
    const float expectNear = 260 * std::cos(std::atan(std::tan(halfFov) / sup.GetInverseAspect()));
    ASSERT_EQ(gl->nearclips.size(), 3u);
    EXPECT_NEAR(gl->nearclips[0], expectNear, 1e-3);
    EXPECT_FLOAT_EQ(gl->nearclips[1], 2.008f);
    EXPECT_FLOAT_EQ(gl->nearclips[2], 2.0f);
    // The supervisor's own near clip must read 2 again, not the moved plane or the value with the
    // small offset.
    EXPECT_FLOAT_EQ(sup.GetNearZClip(), 2.0f);
    // Background: fog off and on again; sensor: off, then the previous switch.
    EXPECT_EQ(gl->fog, (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(SceneRenderTest, SceneSwitchGatesThePasses)
{
    Probe obj("obj", &log), draw("draw", &log);
    obj.Post(0);
    draw.Post(2);
    sup.SetSceneRender(2);  // nonzero: background and glow, but not the 1-only passes
    sup.RenderScene(gl);
    // The draw list runs whatever the switch says, while obj, on list 0, appears neither at 2 nor
    // at 0.
    EXPECT_EQ(log, (std::vector<std::string>{"draw.D"}));
    log.clear();
    sup.SetSceneRender(0);
    sup.RenderScene(gl);
    EXPECT_EQ(log, (std::vector<std::string>{"draw.D"}));
    sup.SetSceneRender(1);
}

TEST_F(SceneRenderTest, BackgroundTakesLightOneOutAndDrawsFlaresAtOnce)
{
    Probe bg("bg", &log);
    ZRLight sun;
    gl->light1 = &sun;
    // Three outcomes can be told apart: -1 if the probe was never rendered, -2 if there was no
    // flare list, otherwise the flag as it stood during the background walk.
    int immediate = -1;
    bg.action = [&] { immediate = g_allFlares ? g_allFlares->m_immediate : -2; };
    bg.Post(3);
    sup.SetBaseAmbient(0.1f, 0.2f, 0.3f);
    gl->farclips.clear();
    gl->slots.clear();
    sup.RenderBackground(0, gl);
    EXPECT_EQ(immediate, 1);
    // The flag is up only while the background is drawn; left set, it would change how flares of
    // later passes are handled.
    EXPECT_EQ(g_allFlares->m_immediate, 0);
    // Light 1 is taken out once and the same object is put back at the end, so later passes find
    // the light they had before.
    EXPECT_EQ(gl->removed, (std::vector<int>{1}));
    ASSERT_FALSE(gl->lights.empty());
    EXPECT_EQ(gl->lights.back(), &sun);
    EXPECT_EQ(sup.GetFirstLightOnly(), 0);
    // The far clip is widened to 60000 for the background, then returned to 20000, the value this
    // renderer starts with.
    EXPECT_EQ(gl->farclips, (std::vector<float>{60000, 20000}));
    // With keepLights no light moves.
    gl->removed.clear();
    const size_t lights = gl->lights.size();
    sup.RenderBackground(1, gl);
    EXPECT_TRUE(gl->removed.empty());
    EXPECT_EQ(gl->lights.size(), lights);
}

TEST_F(SceneRenderTest, ObjectsMayUnpostThemselvesWhileTheyRender)
{
    Probe a("a", &log), b("b", &log), c("c", &log);
    a.Post(0);
    b.Post(0);
    c.Post(0);
    b.action = [&] {
        // A post value of -1 means the object is on no list, so a second call of the action does
        // nothing.
        if (b.m_post != -1)
            b.Unpost(0);
    };
    sup.RenderOpaquePass(0, gl);
    // b leaves the list in the middle of the walk, yet c is still reached: the walk must not
    // depend on the current object's link once that object has rendered.
    EXPECT_EQ(log, (std::vector<std::string>{"a.R0m0", "b.R0m0", "c.R0m0"}));
    log.clear();
    sup.RenderTranslucentPass(gl);
    EXPECT_EQ(log, (std::vector<std::string>{"a.R1m0", "c.R1m0"}));
}

TEST_F(SceneRenderTest, UpdateOrdersItsListsAndRunsTheSweepBackwards)
{
    Probe up("up", &log), bg("bg", &log), mesh("mesh", &log), obj("obj", &log), late("late", &log);
    // This puts the probe among the updated objects without posting it to a render list, and those
    // are served before the others.
    up.EnableUpdates();
    bg.Post(3);
    mesh.m_postlink = sup.AddMeshObject(&mesh);
    obj.Post(0);
    late.Post(1);
    // A time step of zero or less must reach no object at all.
    sup.UpdateObjects(0);
    sup.UpdateObjects(-1);
    EXPECT_TRUE(log.empty());
    sup.UpdateObjects(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"up.U", "bg.U", "mesh.U", "obj.U", "late.U"}));
    log.clear();
    GetSensorState().sweep = 0;
    sup.Update(0.5f);
    // Update calls Animate on the lists in the same order in which UpdateObjects calls Update.
    EXPECT_EQ(log, (std::vector<std::string>{"up.A", "bg.A", "mesh.A", "obj.A", "late.A"}));
    // The sweep falls by the time step: 0 - 0.5 = -0.5.
    EXPECT_FLOAT_EQ(GetSensorState().sweep, -0.5f);
    // The angle stays within one turn: fmod keeps the sign, 2π as the nearest float.
    sup.Update(7.0f);
    // -0.5 - 7 = -7.5, which is more than one turn; removing one turn of about 6.283 leaves about
    // -1.217, still negative.
    EXPECT_FLOAT_EQ(GetSensorState().sweep, std::fmod(-7.5f, float(2.0 * M_PI)));
    log.clear();
    sup.Update(0);
    EXPECT_TRUE(log.empty());
    // The probes live on the stack, so the update list and the mesh list have to let go of them
    // before the function ends.
    up.DisableUpdates();
    sup.GetMeshObjectList().Remove(mesh.m_postlink);
    mesh.m_postlink = nullptr;
}

// An object of class -1 passes for every camera class listed. Camera class 2 rejects just object
// class 0; the other camera classes reject just object class 2.
TEST(SceneFogClass, FilterFollowsTheCameraClass)
{
    // camera class, object class, passes
    const int table[][3] = {
        {2, -1, 1}, {2, 0, 0}, {2, 1, 1}, {2, 2, 1},   //
        {1, -1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 0},   //
        {0, -1, 1}, {0, 0, 1}, {0, 1, 1}, {0, 2, 0},   //
        {-1, -1, 1}, {-1, 2, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(PassesFogClass(row[0], row[1]), row[2] != 0) << row[0] << " " << row[1];
}

TEST(SceneBatch, EntriesOfOnePrimitiveShareOneDrawUpToTheCapacity)
{
    PassRenderer gl;
    ZRPrimitive prim{};
    prim.type = ZRPRIM_TRIANGLES;
    prim.numitems = 3;
    ZROPrimitive a, b;
    a.primitive = &prim;
    b.primitive = &prim;
    // b stands for a copy of a. Both draw the same primitive, which lets them share a batch.
    b.source = &a;
    // Capacity 4: two entries, one draw of two instances.
    PrimBatch batch;
    AppendPrimBatch(&batch, &a, 4, &gl);
    AppendPrimBatch(&batch, &b, 4, &gl);
    // Two entries stay below the capacity of 4, so appending has only collected them and the flush
    // has to issue the draw.
    EXPECT_TRUE(gl.draws.empty());
    EXPECT_EQ(batch.entry, &a);  // the copy draws from its source's buffers
    FlushPrimBatch(&batch, &gl);
    ASSERT_EQ(gl.draws.size(), 1u);
    EXPECT_EQ(gl.draws[0].count, 2u);
    // Flushing also empties the record, so the same one can be used for the next batch.
    EXPECT_EQ(batch.count, 0u);
    // Capacity 1: each entry is its own draw.
    gl.draws.clear();
    AppendPrimBatch(&batch, &a, 1, &gl);
    AppendPrimBatch(&batch, &b, 1, &gl);
    // At capacity 1 every append fills the record and draws at once, without a flush by the
    // caller.
    ASSERT_EQ(gl.draws.size(), 2u);
    EXPECT_EQ(gl.draws[0].count, 1u);
    EXPECT_EQ(gl.draws[1].count, 1u);
    // An empty record draws nothing.
    FlushPrimBatch(&batch, &gl);
    EXPECT_EQ(gl.draws.size(), 2u);
}

TEST(SceneSensor, OutlineAlphasFadeWithDistanceAndSweep)
{
    PassRenderer gl;
    SensorState& st = GetSensorState();
    // The sensor state is shared and set by hand here, because no scene pass runs in this test to
    // work out the fade distances.
    st.sweep = 0;
    st.fadestart = 260;
    st.fademiddle = 380;
    st.fadeend = 500;
    // One triangle straight ahead at distances 300, 380 and ~450.
    ZRPrimitive* prim = NewPrimitive(ZRPRIM_TRIANGLES, 3, 3, false);
    const float pos[9] = {0, 0, 300, 0, 0, 380, 0, 100, 440};
    std::copy(pos, pos + 9, prim->positions);
    prim->indices[0] = 0;
    prim->indices[1] = 1;
    prim->indices[2] = 2;
    ZR3DObject object;
    // The line batch is shared between tests, so leftovers would shift the indices checked below.
    GetSensorLineBatch()->numitems = 0;
    DrawSensorOutline(&gl, prim, &object);
    ZRPrimitive* lines = GetSensorLineBatch();
    // Three edges with two vertices each; corners are repeated, not shared.
    ASSERT_EQ(lines->numitems, 6);
    // Vertex 0 at 300: f = 40/120, s = 1; vertex 1 at 380: f = 1; vertex 2: d = √(100² + 440²).
    const float d2 = std::sqrt(100.0f * 100 + 440.0f * 440);
    // The first factor is the fade beyond the middle, the second weakens points off the view axis.
    // With d2 ≈ 451.2 they are about 0.406 and 0.988, so a2 ≈ 0.401.
    const float a2 = (1 - (d2 - 380) / 120) * ((440 / d2 + 1) * 0.5f);
    // The edges run 0-1, 1-2, 2-0, so the alphas come in pairs: (1/3, 1), (1, a2), (a2, 1/3).
    const float expect[6] = {40.0f / 120, 1, 1, a2, a2, 40.0f / 120};
    for (int i = 0; i < 6; i++) {
        // Colors are four floats per vertex with alpha last, so vertex i has its alpha at i × 4 +
        // 3.
        EXPECT_NEAR(lines->colors[i * 4 + 3], expect[i], 1e-5) << i;
        EXPECT_FLOAT_EQ(lines->colors[i * 4 + 0], 0.5f);
    }
    // The sweep plane: with the camera at (10, 0, 0), N = P × D = (0, −10, 0), so vertex 2
    // (y = 100) lies behind it and gets alpha 0; vertices 0 and 1 lie on it and keep theirs.
    gl.camPos = gvector(10, 0, 0);
    lines->numitems = 0;
    // Only x changes. The plane's normal has nothing but a y part, so each vertex stays on the
    // side it was on.
    for (int i = 0; i < 3; i++)
        prim->positions[i * 3] = -50;
    DrawSensorOutline(&gl, prim, &object);
    EXPECT_EQ(lines->numitems, 6);
    // Line vertex 3 is the end of edge 1-2, which is triangle vertex 2.
    EXPECT_FLOAT_EQ(lines->colors[3 * 4 + 3], 0.0f);
    lines->numitems = 0;
    // The arrays go first, through the primitive, and then the primitive itself; the other order
    // would read freed memory.
    prim->FreeData();
    ZRfree(prim);
    EXPECT_EQ(GetSensorLineMaterial()->flags, kSensorLineFlags);
}

TEST(SceneSensor, LineBatchIsDrawnWhenItHolds8192Vertices)
{
    PassRenderer gl;
    GetSensorLineBatch()->numitems = 0;
    const gvector a(0, 0, 1), b(1, 0, 1);
    // 4095 segments make 8190 vertices, one segment short of a full batch.
    for (int i = 0; i < 4095; i++)
        AddOutlineSegment(a, b, &gl, 1, 1);
    EXPECT_TRUE(gl.draws.empty());
    AddOutlineSegment(a, b, &gl, 1, 1);
    // The segment that brings the batch to 8192 vertices draws it within the same call and leaves
    // it empty.
    ASSERT_EQ(gl.draws.size(), 1u);
    EXPECT_EQ(gl.draws[0].items, 8192);
    EXPECT_EQ(GetSensorLineBatch()->numitems, 0);
    AddOutlineSegment(a, b, &gl, 1, 1);
    // A partly filled batch is not drawn on its own, so the remaining two vertices need this
    // flush.
    FlushSensorLines(&gl);
    ASSERT_EQ(gl.draws.size(), 2u);
    EXPECT_EQ(gl.draws[1].items, 2);
}

namespace {

// An effect whose program the renderer never looks into; it notes the instance indices.
class NotingEffect : public ZREffect {
public:
    void Apply(ZRGL*, ZRMaterial*, unsigned instance) override { applied.push_back(instance); }
    void BindParameters(ZRGL*) override {}
    void UnbindParameters(ZRGL*) override {}
    std::vector<unsigned> applied;
};

// Effect-material hooks standing in for the effect system: a capacity, a pass count, and the
// instance indices BeginPass is given.
struct FakeFX {
    // The hooks are lambdas without captures and cannot carry an object, so they reach the fake
    // through this pointer. Only one FakeFX may therefore exist at a time.
    static FakeFX* current;
    int capacity = 4;
    int passes = 1;
    std::vector<unsigned> instances;
    std::vector<int> lightcounts;  // the designated light list's length at each pass
    ZRSupervisor* sup = nullptr;
    ZRFXMaterialHooks saved;
    FakeFX()
    {
        // The whole hook table is saved before any entry is replaced, so the destructor can put
        // back every hook, including the two set to null.
        saved = g_fxMaterialHooks;
        current = this;
        g_fxMaterialHooks.bindObject = nullptr;
        g_fxMaterialHooks.update = nullptr;
        // The answer serves as the batch capacity: with 1 each entry is drawn on its own, with 4
        // up to four entries share a draw.
        g_fxMaterialHooks.programKind = [](const FXMaterial*, int) { return current->capacity; };
        g_fxMaterialHooks.beginPass = [](FXMaterial*, ZRGL*, int pass, int, unsigned instance) {
            // Returning false ends the passes of an entry. With passes at 1, pass 0 is noted and
            // pass 1 is refused without leaving an index.
            if (pass >= current->passes)
                return false;
            current->instances.push_back(instance);
            if (current->sup) {
                ZRLight* lights[8];
                current->lightcounts.push_back(current->sup->GetCurrentLights(lights, 8));
            }
            return true;
        };
        g_fxMaterialHooks.endPass = [](FXMaterial*, ZRGL*, int) {};
    }
    ~FakeFX()
    {
        g_fxMaterialHooks = saved;
        current = nullptr;
    }
};
FakeFX* FakeFX::current = nullptr;

// Primitives with three vertices and three indices (or none), and entries drawing them.
struct BatchScene {
    BatchScene()
    {
        for (ZRPrimitive* p : {&a, &b, &empty, &noindices}) {
            p->type = ZRPRIM_TRIANGLES;
            p->numitems = 3;
            p->data.trianglearray.numindices = 3;
            p->material = &plain;
        }
        // Each of the two lacks one thing only: this one has indices but no vertices, the next has
        // vertices but no indices, so both reasons for skipping are tested separately.
        empty.numitems = 0;
        noindices.data.trianglearray.numindices = 0;
    }
    // The caster-style array of entries of the given primitives, one object each.
    std::vector<ZRCollectedPrimitive> Entries(const std::vector<ZRPrimitive*>& prims, FXMaterial* fx)
    {
        entries.clear();
        // Sized in full before any address is taken, since growing the vector later would move the
        // entries. The returned list points into this scene, and the next call of Entries
        // invalidates it.
        entries.resize(prims.size());
        objects.clear();
        std::vector<ZRCollectedPrimitive> out;
        for (size_t i = 0; i < prims.size(); i++) {
            entries[i].primitive = prims[i];
            entries[i].fxmaterial = fx;
            // Objects are held by pointer, so they keep their addresses while the vector grows.
            objects.push_back(std::make_unique<ZRMeshObject>(nullptr, nullptr, nullptr));
        }
        for (size_t i = 0; i < prims.size(); i++)
            out.push_back({&entries[i], objects[i].get()});
        return out;
    }
    ZRMaterial plain{};
    ZRPrimitive a{}, b{}, empty{}, noindices{};
    std::vector<ZROPrimitive> entries;
    std::vector<std::unique_ptr<ZRMeshObject>> objects;
};

std::vector<unsigned> Counts(const PassRenderer& gl)
{
    std::vector<unsigned> out;
    for (const auto& d : gl.draws)
        out.push_back(d.count);
    return out;
}

}  // namespace

TEST_F(SceneRenderTest, ConsecutiveEntriesOfOnePrimitiveShareOneInstancedDraw)
{
    BatchScene scene;
    ZRPrimitive *A = &scene.a, *B = &scene.b, *E = &scene.empty, *N = &scene.noindices;
    struct Case {
        const char* name;
        int capacity;
        bool instancing;
        std::vector<ZRPrimitive*> prims;
        std::vector<unsigned> draws;
    };
    // Skipped primitives do not break a batch: A, E, N, A still gives one draw of 2. Five entries
    // at capacity 4 give a draw of 4 as soon as it is full, and the fifth is drawn when the
    // container ends.
    const Case cases[] = {
        {"two of one at 4", 4, true, {A, A}, {2}},
        {"capacity 1 flushes each", 1, true, {A, A}, {1, 1}},
        {"another primitive flushes", 4, true, {A, B, B}, {1, 2}},
        {"reaching the capacity draws at once", 4, true, {A, A, A, A, A}, {4, 1}},
        {"no vertices or no indices: skipped", 4, true, {A, E, N, A}, {2}},
        {"shader programs off: one draw each", 4, false, {A, A}, {1, 1}},
    };
    NotingEffect full;
    int programDummy = 0;
    // The address of a local integer serves as a handle that is merely non-null; it must not be
    // read as an effect.
    full.program = reinterpret_cast<ZRGLEffect*>(&programDummy);
    ZRMaterial shadow{};
    shadow.programeffect = &full;
    FakeFX fx;
    FXMaterial* fxmat = reinterpret_cast<FXMaterial*>(&programDummy);
    for (const Case& c : cases)
        for (int withMaterial = 0; withMaterial < 2; withMaterial++) {
            SCOPED_TRACE(testing::Message() << c.name << (withMaterial ? " (given material)" : " (effect material)"));
            gl->values[ZRGL_SHADERS] = c.instancing;
            full.numinstances = c.capacity;
            fx.capacity = c.capacity;
            fx.instances.clear();
            full.applied.clear();
            gl->draws.clear();
            gl->slots.clear();
            const auto list = scene.Entries(c.prims, withMaterial ? nullptr : fxmat);
            render_prim_container(list, withMaterial ? &shadow : nullptr, gl);
            EXPECT_EQ(Counts(*gl), c.draws);
            // The instance index of each draw is what its batch held before it; state is set
            // for the first entry of a batch only.
            std::vector<unsigned> indices;
            // Draws of {4, 1} give the indices 0, 1, 2, 3, 0. With shader programs off nothing is
            // collected, so two entries give 0, 0.
            for (unsigned n : c.draws)
                for (unsigned i = 0; i < n; i++)
                    indices.push_back(c.instancing ? i : 0);
            EXPECT_EQ(withMaterial ? full.applied : fx.instances, indices);
            if (withMaterial) {
                // One state change per draw, not per entry: five entries drawn as {4, 1} set the
                // state twice.
                EXPECT_EQ(gl->Count(SceneRenderer::kSetState), int(c.draws.size()));
                EXPECT_EQ(gl->Count(SceneRenderer::kSetMaterial), int(c.draws.size()));
            }
        }
    gl->values[ZRGL_SHADERS] = 0;
}

TEST_F(SceneRenderTest, BucketsDrawThroughTheBatchesAndTheLateBucketOnlyInTheMainPass)
{
    BatchScene scene;
    FakeFX fx;
    int dummy = 0;
    FXMaterial* fxmat = reinterpret_cast<FXMaterial*>(&dummy);
    ZRMaterial late{};
    // With this flag the entry goes to a bucket that pass 0 draws after the opaque entries and
    // pass 2 leaves out.
    late.flags = 0x8000;
    scene.b.material = &late;
    const auto list = scene.Entries({&scene.a, &scene.a, &scene.b}, fxmat);
    for (const auto& c : list)
        c.object->m_prims.push_back(sup.AddToRenderBucket(c.primitive, c.object));
    gl->values[ZRGL_SHADERS] = 1;
    sup.RenderOpaquePass(0, gl);
    // The two opaque entries share one draw; the late entry follows on its own.
    ASSERT_EQ(Counts(*gl), (std::vector<unsigned>{2, 1}));
    EXPECT_EQ(gl->draws[1].prim, &scene.b);
    gl->draws.clear();
    sup.RenderOpaquePass(2, gl);
    EXPECT_EQ(Counts(*gl), (std::vector<unsigned>{2}));
    gl->values[ZRGL_SHADERS] = 0;
    // The buckets belong to the fixture's supervisor and outlive the scene, so they must drop its
    // entries before the scene is destroyed.
    for (auto& o : scene.objects)
        o->RemoveFromBuckets();
}

TEST_F(SceneRenderTest, EntriesWithoutARecordUseTheOneTheRendererKeeps)
{
    BatchScene scene;
    FakeFX fx;
    int dummy = 0;
    const auto list = scene.Entries({&scene.a, &scene.a, &scene.a}, reinterpret_cast<FXMaterial*>(&dummy));
    // A render proxy keeps the record handed over with Do (10) and gives it back with Do (11).
    ZRGL_Proxy proxy;
    PrimBatch kept;
    proxy.Do(10, &kept);
    RenderPrimEntry(list[0].primitive, list[0].object, true, &proxy, nullptr);
    RenderPrimEntry(list[1].primitive, list[1].object, true, &proxy, nullptr);
    // Both entries wait in the proxy's record, because two is below the capacity of 4, and the
    // static record stays untouched.
    EXPECT_EQ(kept.count, 2u);
    EXPECT_EQ(kept.primitive, &scene.a);
    EXPECT_EQ(StaticPrimBatch()->count, 0u);
    // Without a kept record (the proxy forgot it, or a driver that keeps none) the static one.
    proxy.Do(10, nullptr);
    RenderPrimEntry(list[2].primitive, list[2].object, true, &proxy, nullptr);
    // A record the proxy no longer holds is left as it was; the third entry goes to the static one
    // instead.
    EXPECT_EQ(kept.count, 2u);
    EXPECT_EQ(StaticPrimBatch()->count, 1u);
    gl->draws.clear();
    RenderPrimEntry(list[2].primitive, list[2].object, true, gl, nullptr);
    // The plain renderer keeps no record either, so this entry joins the one already waiting: 1 +
    // 1 = 2.
    EXPECT_EQ(StaticPrimBatch()->count, 2u);
    // The static record outlives the test and points at primitives of this scene, so it has to be
    // emptied here.
    FlushPrimBatch(StaticPrimBatch(), gl);
    EXPECT_EQ(Counts(*gl), (std::vector<unsigned>{2}));
}

TEST_F(SceneRenderTest, EffectEntriesTakeTheLightsOfTheirTopmostParent)
{
    BatchScene scene;
    FakeFX fx;
    fx.capacity = 1;
    fx.sup = &sup;
    int dummy = 0;
    NotingEffect lit;
    // This marks the effect as one that takes light arrays; without it no lights would be chosen
    // for the entry.
    lit.lightarrays = 1;
    ZRMaterial litMaterial{};
    litMaterial.fragmenteffect = &lit;
    scene.a.material = &litMaterial;
    const auto list = scene.Entries({&scene.a}, reinterpret_cast<FXMaterial*>(&dummy));
    ZRMeshObject parent(nullptr, nullptr, nullptr);
    ZRMeshObject* child = list[0].object;
    parent.AddChild(child);
    std::unique_ptr<ZRLight> sun(new ZRLight);
    sun->type = ZRLIGHT_DRIVER;
    sun->Post(0);
    // An empty array of the parent is gathered (the driver light) and designated.
    RenderPrimEntry(list[0].primitive, child, false, gl, nullptr);
    ASSERT_EQ(parent.m_nearbylights.size(), 1u);
    EXPECT_EQ(parent.m_nearbylights[0].light, sun.get());
    // The lights are gathered into the array of the topmost parent, so the child's own array stays
    // empty.
    EXPECT_TRUE(child->m_nearbylights.empty());
    // A filled array is used as it is.
    ZRLight other;
    // Two entries, although one light is posted: a count of 2 later shows that the array was not
    // gathered afresh.
    parent.m_nearbylights = {{&other, 1}, {&other, 2}};
    RenderPrimEntry(list[0].primitive, child, false, gl, nullptr);
    // Outside the main pass, or with an effect that takes no light arrays, nothing is chosen.
    sup.SetCurrentLights(nullptr);
    gl->values[ZRGL_RENDERPASS] = ZRGL_PASS_GLOW;
    RenderPrimEntry(list[0].primitive, child, false, gl, nullptr);
    gl->values[ZRGL_RENDERPASS] = 0;
    // One number per draw: the gathered light, the two given ones, and none in the glow pass.
    EXPECT_EQ(fx.lightcounts, (std::vector<int>{1, 2, 0}));
    // The bucket drawing lets go of the list at its end.
    render_prim_container(list, nullptr, gl);
    ZRLight* lights[4];
    EXPECT_EQ(sup.GetCurrentLights(lights, 4), 0);
    // Both links are undone while the objects still exist: the child belongs to the scene, and the
    // light is deleted when its pointer goes out of scope.
    parent.RemoveChild(child);
    sun->Unpost(0);
}

namespace {
// The hook is a plain function without context, so its calls are counted here and the count is
// reset for each case.
int s_eyeTargets = 0;
void NoteEyeTarget(ZRGL*) { s_eyeTargets++; }
}  // namespace

TEST_F(SceneRenderTest, HeadMountedModePreparesTheEyeTargetInsteadOfClearing)
{
    struct Case {
        int vr, scene;
        int eyeTargets, targets, clears;
        // A value of -1 means that neither the aspect nor the viewport may be touched, which is
        // the case with both the headset mode and the scene switch off.
        float aspect;  // the inverse aspect set for the eyes
    };
    // Window 1000 × 500; the 3D viewport takes the left half: (1 / 0.5) × 500 / 1000.
    const Case cases[] = {
        {0, 1, 0, 1, 1, 1.0f},
        {1, 1, 1, 0, 0, 1.0f},
        {0, 0, 0, 1, 1, -1},
        {1, 0, 1, 0, 0, 1.0f},
    };
    gl->m_width = 1000;
    gl->m_height = 500;
    sup.Set3DViewport(0, 0, 0.5f, 1);
    g_hmdPrepareEyeTarget = NoteEyeTarget;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vr " << c.vr << " scene " << c.scene);
        g_vrMode = c.vr;
        sup.SetSceneRender(c.scene);
        s_eyeTargets = 0;
        gl->slots.clear();
        gl->aspects.clear();
        gl->viewports.clear();
        gl->viewport[2] = 1;
        // The stored inverse aspect must survive the frame exactly, so it is compared without
        // tolerance below.
        const float before = sup.GetInverseAspect();
        sup.RenderScene(gl);
        EXPECT_EQ(s_eyeTargets, c.eyeTargets);
        EXPECT_EQ(gl->Count(SceneRenderer::kSetRenderTarget), c.targets);
        EXPECT_EQ(gl->Count(SceneRenderer::kCLS), c.clears);
        EXPECT_EQ(sup.GetInverseAspect(), before);
        if (c.aspect > 0) {
            // The eyes' aspect, then the stored one back; the viewport changed and restored.
            ASSERT_EQ(gl->aspects.size(), 2u);
            EXPECT_FLOAT_EQ(gl->aspects[0], c.aspect);
            EXPECT_EQ(gl->aspects[1], before);
            ASSERT_EQ(gl->viewports.size(), 2u);
            EXPECT_EQ(gl->viewports[0], (std::vector<float>{0, 0, 0.5f, 1}));
            EXPECT_EQ(gl->viewports[1], (std::vector<float>{0, 0, 1, 1}));
        } else {
            EXPECT_TRUE(gl->aspects.empty());
            EXPECT_TRUE(gl->viewports.empty());
        }
    }
    // These globals outlive the fixture and SetUp does not reset them, so later tests would
    // otherwise run in headset mode.
    g_vrMode = 0;
    g_hmdPrepareEyeTarget = nullptr;
    sup.SetSceneRender(1);
}
