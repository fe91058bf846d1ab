// The HUD overlays through a recording renderer: the marker projection and clamping, the
// destination arrows, the nav-point texts, the target brackets (against a projection of the
// target's box written out here) and the wireframe box with its edge order, the aim marker's
// rule and the viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "input/inputmanager.h"
#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "zr/collide/tests/obbtestutil.h"
#include "zr/math/matrix.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxmaterial.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

constexpr float kNear = 0.1f;

// A capture renderer with a projection of 90 degrees both ways (in the drivers' view space,
// z backwards), its switches, and the matrix operations in order with the draws.
class HUDRenderer : public CaptureRenderer {
public:
    enum Op { kPush, kTranslate, kRotate, kDraw, kPop };
    void GetProjectionMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) override
    {
        identitymat(out);
        out[2][2] = -1.0f;
        out[2][3] = -2.0f * kNear;
        out[3][2] = -1.0f;
        out[3][3] = 0.0f;
    }
    int IsEnabled(ZRGL_ENABLE id) override { return switches[id]; }
    void Enable(ZRGL_ENABLE id, int value) override { switches[id] = value; }
    void PushMatrix() override { ops.push_back(kPush); }
    void PopMatrix() override { ops.push_back(kPop); }
    void TranslateMatrix(const gvector& v) override
    {
        ops.push_back(kTranslate);
        translated = v;
    }
    void RotateMatrix(const quaternion& q) override
    {
        ops.push_back(kRotate);
        rotated = q;
    }
    // The primitive's geometry (the materials the text batches go through are not read).
    void RenderPrimitive(ZRPrimitive* p, unsigned) override
    {
        ops.push_back(kDraw);
        DrawnPrimitive d;
        d.type = p->type;
        d.flags = p->flags;
        d.numitems = p->numitems;
        if (p->positions) d.positions.assign(p->positions, p->positions + 3 * p->numitems);
        if (p->type >= ZRPRIM_TRIFAN && p->texcoords) d.texcoords.assign(p->texcoords, p->texcoords + 2 * p->numitems);
        if (p->colors) d.colors.assign(p->colors, p->colors + 4 * p->numitems);
        m_drawn.push_back(d);
    }
    int switches[32] = {};
    std::vector<int> ops;
    gvector translated;
    quaternion rotated;
};

// A world object answering the nav-point commands.
class HUDObject : public Object {
public:
    int32_t Do(uint32_t code, va_list args) override
    {
        switch (code) {
        case 5:
            if (!name) return 0;
            *va_arg(args, const char**) = name;
            return 1;
        case 84:
            if (radarType < 0) return 0;
            *va_arg(args, int32_t*) = radarType;
            return 1;
        case 88:
            *va_arg(args, int32_t*) = icon;
            return 1;
        case 90:
            *va_arg(args, float*) = reach;
            return 1;
        default:
            return 0;
        }
    }
    const char* name = nullptr;
    int32_t radarType = -1;
    int32_t icon = 0;
    float reach = 0;
};

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct HUDWorld : ::testing::Test {
    WidgetTempDir dir;
    QuietLog quiet;
    SupervisorWith<HUDRenderer> sup;
    ObjectEngine engine;
    std::unique_ptr<RadarModel> radar;
    HUDRenderer* gl = nullptr;
    ZRMaterial* plain = nullptr;

    void SetUp() override
    {
        // The label's font comes with the widgets' sample content.
        if (!dir.MakeSampleContent()) GTEST_SKIP() << "the sample content needs python3-pil";
        engine.SetNodeID(1);
        SetObjectEngine(&engine);
        gl = sup.Renderer();
        radar = std::make_unique<RadarModel>();
        radar->SetViewpoint({0, 0, 0}, kIdentity);
        radar->m_radarShown = 1;
        plain = sup->GetMaterial(nullptr);
        plain->diffuse = gcolor(0.2f, 0.4f, 0.6f, 1.0f);
    }
    void TearDown() override
    {
        if (plain) sup->ReleaseMaterial(plain);
        radar.reset();
        engine.Clear();
        SetObjectEngine(nullptr);
    }

    HUDObject* Put(uint16_t id, int classId, gvector position, uint16_t node = 2)
    {
        auto* o = new HUDObject;
        o->SetID(MakeID(node, id));
        o->classType = classId;
        o->position = position;
        EXPECT_TRUE(engine.AddObject(o, false));
        return o;
    }
    void Marker(gvector rel, bool clamp, float size = 10.0f)
    {
        radar->DrawMarker(gl, rel, nullptr, nullptr, nullptr, 0, size, nullptr, false, plain, clamp);
    }
    // The drawn primitives of one type.
    std::vector<DrawnPrimitive> Drawn(int type) const
    {
        std::vector<DrawnPrimitive> out;
        for (const DrawnPrimitive& d : gl->m_drawn)
            if (d.type == type) out.push_back(d);
        return out;
    }
};

// The projection of a viewer-frame point to the viewport's unit square, as the test's
// renderer defines it: 90 degrees both ways, so x / z from -1 to 1 spans the view.
void Project(const gvector& c, float* x, float* y)
{
    *x = 0.5f + 0.5f * c.x / c.z;
    *y = 0.5f - 0.5f * c.y / c.z;
}

}  // namespace

TEST_F(HUDWorld, MarkersAreProjectedIntoTheViewportAndClampedOnlyWhenAsked)
{
    struct Case {
        const char* name;
        gvector rel;
        bool clamp;
        float viewport[4];
        bool drawn;
        float x, y;  // the marker's centre in pixels (800 x 600)
    } cases[] = {
        {"straight ahead", {0, 0, 50}, false, {0, 0, 1, 1}, true, 400, 300},
        {"on the right edge, clamped", {50, 0, 50}, true, {0, 0, 1, 1}, true, 800, 300},
        {"on the right edge", {50, 0, 50}, false, {0, 0, 1, 1}, true, 800, 300},
        {"just outside, clamped", {51, 0, 50}, true, {0, 0, 1, 1}, true, 800, 300},
        {"just outside", {51, 0, 50}, false, {0, 0, 1, 1}, false, 0, 0},
        {"far off to the left, clamped", {-500, 20, 50}, true, {0, 0, 1, 1}, true, 0, 180},
        {"above, up is y down", {0, 25, 50}, false, {0, 0, 1, 1}, true, 400, 150},
        {"behind", {0, 0, -50}, true, {0, 0, 1, 1}, false, 0, 0},
        {"in a quarter viewport", {0, 0, 50}, false, {0.5f, 0.5f, 0.5f, 0.5f}, true, 600, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl->m_drawn.clear();
        std::copy(c.viewport, c.viewport + 4, radar->m_viewport);
        Marker(c.rel, c.clamp);
        ASSERT_EQ(gl->m_drawn.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        const DrawnPrimitive& d = gl->m_drawn[0];
        EXPECT_EQ(d.type, ZRPRIM_TRISTRIP);
        EXPECT_EQ(d.flags, ZRPRIM_SCREENPIXELS);
        // (right, top), (right, bottom), (left, top), (left, bottom).
        const std::vector<float> corners = {c.x + 10, c.y - 10, 0, c.x + 10, c.y + 10, 0,
                                            c.x - 10, c.y - 10, 0, c.x - 10, c.y + 10, 0};
        ASSERT_EQ(d.positions.size(), corners.size());
        for (size_t i = 0; i < corners.size(); i++) EXPECT_NEAR(d.positions[i], corners[i], 1e-3f) << i;
        EXPECT_EQ(d.texcoords, (std::vector<float>{1, 0, 1, 1, 0, 0, 0, 1}));
    }

    // Three screens: the marker moves left by a third of the display.
    gl->m_drawn.clear();
    std::fill(radar->m_viewport, radar->m_viewport + 4, 0.0f);
    radar->m_viewport[2] = radar->m_viewport[3] = 1.0f;
    gl->switches[ZRGL_TRIPLESCREEN] = 1;
    Marker({0, 0, 50}, false);
    ASSERT_EQ(gl->m_drawn.size(), 1u);
    EXPECT_NEAR(gl->m_drawn[0].positions[6], 400.0f - 800.0f / 3.0f - 10.0f, 1e-3f);
}

TEST_F(HUDWorld, DestinationArrowsSitBesideTheMarkerMirroredOnTheLeft)
{
    radar->DrawMarker(gl, {0, 0, 50}, nullptr, nullptr, nullptr, 0, 10, nullptr, true, plain, false);
    // The quad, then three arrows on the left, three on the right.
    ASSERT_EQ(gl->m_drawn.size(), 7u);
    const float G = g_radarDestArrowSize;
    const float lefts[6] = {390 - G, 390 - 2 * G, 390 - 3 * G, 410, 410 + G, 410 + 2 * G};
    for (int i = 0; i < 6; i++) {
        const DrawnPrimitive& a = gl->m_drawn[size_t(i + 1)];
        ASSERT_EQ(a.positions.size(), 12u);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int k = 0; k < 4; k++) {
            x0 = std::min(x0, a.positions[3 * size_t(k)]);
            x1 = std::max(x1, a.positions[3 * size_t(k)]);
            y0 = std::min(y0, a.positions[3 * size_t(k) + 1]);
            y1 = std::max(y1, a.positions[3 * size_t(k) + 1]);
        }
        EXPECT_NEAR(x0, lefts[i], 1e-3f) << i;
        EXPECT_NEAR(x1 - x0, G, 1e-3f);
        EXPECT_NEAR(y0, 300 - G / 2, 1e-3f);
        EXPECT_NEAR(y1 - y0, G, 1e-3f);
        // Same orientation on one side, mirrored across.
        EXPECT_EQ(a.texcoords, gl->m_drawn[i < 3 ? 1 : 4].texcoords) << i;
    }
    EXPECT_NE(gl->m_drawn[1].texcoords, gl->m_drawn[4].texcoords) << "left and right arrows face apart";
}

TEST_F(HUDWorld, NavPointTextsShowTheDistanceOrTheActivationLine)
{
    HUDObject* p = Put(5, 13, {0, 0, 2500});
    p->name = "Gate";
    struct Case {
        const char* name;
        int type;
        float reach;
        float nearest;
        const char* second;  // the line under the name
    } cases[] = {
        {"a plain point", -1, 0, -1, "2500m"},
        {"a point with an activation reach", 12, 1000, -1, "1500m"},
        {"inside its reach", 12, 3000, -1, "Activate now."},
        {"the 3000 m point, nothing near", 13, 0, -1, "Activate now."},
        {"the 3000 m point, nothing within 3000 m", 13, 0, 3200, "Activate now."},
        {"the 3000 m point, a large object at 1500 m", 13, 1000, 1500, "1500m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->radarType = c.type;
        p->reach = c.reach;
        radar->m_nearestDistance = c.nearest;
        radar->m_label->SetText("");
        radar->DrawNavPointMarkers(gl);
        EXPECT_STREQ(radar->m_label->GetText(), c.second);
    }
    // Hidden 3000 m points draw nothing.
    p->radarType = 13;
    radar->m_showNavPoint3000 = 0;
    radar->m_label->SetText("");
    radar->DrawNavPointMarkers(gl);
    EXPECT_STREQ(radar->m_label->GetText(), "");
    // The destination's name goes above the marker.
    radar->m_showNavPoint3000 = 1;
    radar->m_destArrowType = 13;
    std::strcpy(radar->m_destName, "Home");
    radar->DrawNavPointMarkers(gl);
    EXPECT_STREQ(radar->m_label->GetText(), "Home");
}

TEST_F(HUDWorld, BracketsFrameTheProjectedBoxWithFadingCorners)
{
    auto tree = MakeBoxTree(10, 5, 20);
    HUDObject* t = Put(7, 0, {30, -10, 200});
    t->shape.kind = 1;
    t->shape.tree = &tree->tree;
    radar->m_target = t->GetID();
    radar->m_selMaterial->diffuse = gcolor(1.0f, 0.5f, 0.0f, 0.8f);
    // The target turned a quarter about y: its 20 m half-length now lies across the view.
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    radar->DrawTargetBrackets(gl, t, t->position, turned, 1.0f);
    const auto drawn = Drawn(ZRPRIM_LINES);
    ASSERT_EQ(drawn.size(), 1u);
    const DrawnPrimitive& d = drawn[0];
    EXPECT_EQ(d.flags, ZRPRIM_SCREENUNITS);
    ASSERT_EQ(d.numitems, 16);

    // The rectangle: the box's eight corners, turned and projected.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < 8; i++) {
        const gvector local(i & 1 ? 10 : -10, i & 2 ? 5 : -5, i & 4 ? 20 : -20);
        const gvector world = gvector(turned[0], turned[1], turned[2]) * local.x +
                              gvector(turned[3], turned[4], turned[5]) * local.y +
                              gvector(turned[6], turned[7], turned[8]) * local.z + t->position;
        float x, y;
        Project(world, &x, &y);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const float g = (x1 - x0) / 4, h = (y1 - y0) / 4;
    const float want[16][2] = {{x0, y0},     {x0 + g, y0}, {x1 - g, y0}, {x1, y0},     {x1, y0},     {x1, y0 + h},
                               {x1, y1 - h}, {x1, y1},     {x1, y1},     {x1 - g, y1}, {x0 + g, y1}, {x0, y1},
                               {x0, y1},     {x0, y1 - h}, {x0, y0 + h}, {x0, y0}};
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(d.positions[3 * size_t(i)], want[i][0], 1e-5f) << i;
        EXPECT_NEAR(d.positions[3 * size_t(i) + 1], want[i][1], 1e-5f) << i;
        const bool corner = (i % 4 == 0) || (i % 4 == 3);
        EXPECT_EQ(d.colors[4 * size_t(i)], 1.0f);
        EXPECT_EQ(d.colors[4 * size_t(i) + 1], 0.5f);
        EXPECT_EQ(d.colors[4 * size_t(i) + 3], corner ? 0.8f : 0.0f) << i;
    }
    EXPECT_EQ(radar->m_selMaterial->flags & 3u, 3u);

    // Three screens stretch x.
    gl->m_drawn.clear();
    gl->switches[ZRGL_TRIPLESCREEN] = 1;
    radar->DrawTargetBrackets(gl, t, t->position, turned, 1.0f);
    EXPECT_NEAR(Drawn(ZRPRIM_LINES).at(0).positions[0], 3 * x0 - 1, 1e-5f);
    gl->switches[ZRGL_TRIPLESCREEN] = 0;

    // Behind the viewer: nothing.
    gl->m_drawn.clear();
    radar->DrawTargetBrackets(gl, t, {0, 0, -200}, turned, 1.0f);
    EXPECT_TRUE(gl->m_drawn.empty());
}

TEST_F(HUDWorld, BracketsNeverShrinkBelowTheMinimumSquare)
{
    auto tree = MakeBoxTree(1, 1, 1);
    // A root without children: a tree of depth 1.
    TestTree single({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    for (auto [name, obb, position, scale] :
         {std::tuple{"far away", &tree->tree, gvector(0, 0, 5000), 1.0f},
          std::tuple{"far away, wide viewport", &tree->tree, gvector(0, 0, 5000), 0.5f},
          std::tuple{"depth 1", &single.tree, gvector(100, 0, 1000), 1.0f}}) {
        SCOPED_TRACE(name);
        gl->m_drawn.clear();
        HUDObject t;
        t.shape.kind = 1;
        t.shape.tree = obb;
        t.position = position;
        radar->DrawTargetBrackets(gl, &t, position, kIdentity, scale);
        const auto drawn = Drawn(ZRPRIM_LINES);
        ASSERT_EQ(drawn.size(), 1u);
        const std::vector<float>& p = drawn[0].positions;
        float cx, cy;
        Project(position, &cx, &cy);
        EXPECT_NEAR(p[0], cx - 0.01f * scale, 1e-5f);
        EXPECT_NEAR(p[1], cy - 0.01f, 1e-5f);
        EXPECT_NEAR(p[3 * 7], cx + 0.01f * scale, 1e-5f) << "bottom-right x";
        EXPECT_NEAR(p[3 * 7 + 1], cy + 0.01f, 1e-5f) << "bottom-right y";
    }
}

TEST_F(HUDWorld, TheBoxIsDrawnInTheTargetsFrameInEdgeOrder)
{
    auto tree = MakeBoxTree(2, 3, 4);
    HUDObject* t = Put(7, 0, {5, 6, 70});
    t->shape.kind = 1;
    t->shape.tree = &tree->tree;
    t->scale = {1, 2, 1};
    const quaternion q(0, 0.38268343f, 0, 0.92387953f);
    radar->DrawTargetBox(gl, t, t->position, q);
    EXPECT_EQ(gl->ops, (std::vector<int>{HUDRenderer::kPush, HUDRenderer::kTranslate, HUDRenderer::kRotate,
                                         HUDRenderer::kDraw, HUDRenderer::kPop}));
    EXPECT_EQ(gl->translated, t->position);
    EXPECT_EQ(gl->rotated.y, q.y);
    const auto drawn = Drawn(ZRPRIM_LINES);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].flags, 0);
    ASSERT_EQ(drawn[0].numitems, 24);
    EXPECT_TRUE(drawn[0].colors.empty()) << "the selection material colours it";
    // Corner (s1, s2, s3) of the root box, scaled by the collision scale.
    auto corner = [](int s1, int s2, int s3) { return std::vector<float>{2.0f * s1, 6.0f * s2, 4.0f * s3}; };
    const std::vector<std::vector<int>> order = {
        {1, 1, 1},   {1, 1, -1},   {1, -1, 1},   {1, -1, -1}, {-1, 1, 1},   {-1, 1, -1},  {-1, -1, 1},  {-1, -1, -1},
        {1, 1, 1},   {1, -1, 1},   {1, -1, 1},   {-1, -1, 1}, {-1, -1, 1},  {-1, 1, 1},   {-1, 1, 1},   {1, 1, 1},
        {1, 1, -1},  {1, -1, -1},  {1, -1, -1},  {-1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, -1},  {1, 1, -1}};
    for (size_t i = 0; i < 24; i++) {
        const std::vector<float> want = corner(order[i][0], order[i][1], order[i][2]);
        for (size_t k = 0; k < 3; k++) EXPECT_FLOAT_EQ(drawn[0].positions[3 * i + k], want[k]) << i;
    }
}

TEST_F(HUDWorld, OverlaysNeedTheRadarAndKeepTheViewport)
{
    auto tree = MakeBoxTree(10, 10, 10);
    HUDObject* t = Put(7, 0, {0, 0, 300});
    t->shape.kind = 1;
    t->shape.tree = &tree->tree;
    radar->m_target = t->GetID();

    radar->m_radarShown = 0;
    radar->DrawHUDOverlays(gl);
    EXPECT_TRUE(gl->m_drawn.empty());

    radar->m_radarShown = 1;
    const float vp[4] = {0, 0, 1, 1};
    std::copy(vp, vp + 4, gl->m_viewport);
    const float hud[4] = {0.1f, 0.2f, 0.5f, 0.6f};
    std::copy(hud, hud + 4, radar->m_viewport);
    int32_t boxMode = 0;
    RadarHUDSources sources;
    sources.targetBoxMode = &boxMode;
    radar->SetHUDSources(sources);
    const int viewportsBefore = gl->Calls(RecordingRenderer::kSetViewport);
    radar->DrawHUDOverlays(gl);
    EXPECT_EQ(gl->Calls(RecordingRenderer::kSetViewport) - viewportsBefore, 2) << "set, then restored";
    EXPECT_TRUE(std::equal(vp, vp + 4, gl->m_viewport));
    ASSERT_EQ(Drawn(ZRPRIM_LINES).size(), 1u);
    EXPECT_EQ(Drawn(ZRPRIM_LINES)[0].numitems, 16) << "brackets";

    gl->m_drawn.clear();
    boxMode = 1;
    radar->DrawHUDOverlays(gl);
    ASSERT_EQ(Drawn(ZRPRIM_LINES).size(), 1u);
    EXPECT_EQ(Drawn(ZRPRIM_LINES)[0].numitems, 24) << "the box";

    // A target without a collision tree gets neither.
    gl->m_drawn.clear();
    t->shape.kind = 3;
    radar->DrawHUDOverlays(gl);
    EXPECT_TRUE(Drawn(ZRPRIM_LINES).empty());
}

TEST(RadarAimMarker, ShownByTheFlightCameraModeAndTheLookModes)
{
    struct Case {
        int flight, mouseLook, headMouseLook, camera;
        bool shown;
    } cases[] = {
        {2, 0, 0, 0, true},  {2, 1, 1, 3, true}, {0, 1, 0, 0, true},  {0, 0, 1, 1, true},
        {0, 0, 1, 2, false}, {0, 0, 0, 1, false}, {1, 1, 1, 1, false}, {3, 1, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RadarModel::AimMarkerShown(c.flight, c.mouseLook, c.headMouseLook, c.camera), c.shown)
            << c.flight << c.mouseLook << c.headMouseLook << c.camera;
}

// The sample data gives the HUD its effect materials: three usable nav icons (whatever the
// list's length), the three arrows, and the textures of the aim icon and the arrow.
TEST(RadarSampleHUD, TheSampleEffectsGiveTheIconsAndArrows)
{
    WidgetTempDir dir;
    if (!dir.MakeSampleContent() || system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the sample content needs python3-pil and sox";
    ASSERT_TRUE(dir.RunPart("20-effects.sh"));
    ASSERT_TRUE(dir.RunPart("66-radarhud.sh"));
    QuietLog quiet;
    SupervisorWith<HUDRenderer> sup;
    FXInfoDatabase db;
    ASSERT_EQ(db.Load("dat/effects.dat"), 1);
    ASSERT_EQ(db.HasParseError(), 0);
    g_fxInfoDatabase = &db;
    {
        FXManager manager;
        g_fxManager = &manager;
        {
            RadarModel radar;
            EXPECT_EQ(radar.m_hudIconCount, 3);
            for (int i = 0; i < 3; i++) {
                ASSERT_NE(radar.GetHUDIcon(i), nullptr) << i;
                EXPECT_NE(radar.GetHUDIcon(i)->m_material, nullptr);
            }
            EXPECT_EQ(radar.GetHUDIcon(3), nullptr);
            for (FXMaterial* arrow : radar.m_arrowMaterials) EXPECT_NE(arrow, nullptr);
            ASSERT_NE(radar.m_aimMaterial, nullptr);
            EXPECT_NE(radar.m_aimMaterial->textures[0], nullptr) << "images/station/hud_aimdir.png";
            EXPECT_EQ(radar.m_aimMaterial->flags, 15u);
            EXPECT_NE(radar.m_navArrow->m_material.textures[0], nullptr) << "hud_nav_target.png";
            EXPECT_EQ(radar.m_markerQuad->material, radar.GetHUDIcon(0)->m_material);
            EXPECT_EQ(radar.m_navArrow->m_width, g_radarDestArrowSize);
            EXPECT_EQ(radar.m_selMaterial->diffuse.g, 0.6f) << "the supervisor's default colour";
        }
        g_fxManager = nullptr;
    }
    g_fxInfoDatabase = nullptr;
}

// ---- VR: markers in flat layers facing the viewer ----

namespace {

// One layer the marker pushed: its placement and what was drawn inside it.
struct VRLayer {
    gvector position;
    float basis[9];
    gvector scale, offset;
    size_t firstDraw = 0, endDraw = 0;  // the draws between push and pop
};

struct VRRecord {
    HUDRenderer* gl = nullptr;
    std::vector<VRLayer> layers;
    int open = 0;
};
VRRecord s_vr;

struct VRHUDWorld : HUDWorld {
    int savedVR = 0;
    InputManager input;

    void SetUp() override
    {
        HUDWorld::SetUp();
        if (IsSkipped()) return;
        savedVR = g_vrMode;
        g_vrMode = 2;
        SetInputManager(&input);
        s_vr = VRRecord();
        s_vr.gl = gl;
        RadarHUDSources hud;
        hud.pushHUDTransform = [](int mode, ZRGL*, const gvector& position, const float orientation[9],
                                  const gvector& scale, const gvector& offset) {
            EXPECT_EQ(mode, 1);
            VRLayer layer;
            layer.position = position;
            std::copy(orientation, orientation + 9, layer.basis);
            layer.scale = scale;
            layer.offset = offset;
            layer.firstDraw = s_vr.gl->m_drawn.size();
            s_vr.layers.push_back(layer);
            s_vr.open++;
        };
        hud.popHUDTransform = [](int mode, ZRGL*) {
            EXPECT_EQ(mode, 1);
            ASSERT_FALSE(s_vr.layers.empty());
            s_vr.layers.back().endDraw = s_vr.gl->m_drawn.size();
            s_vr.open--;
        };
        radar->SetHUDSources(hud);
    }
    void TearDown() override
    {
        SetInputManager(nullptr);
        g_vrMode = savedVR;
        s_vr = VRRecord();
        HUDWorld::TearDown();
    }
};

gvector Unit(const gvector& v) { return v * (1.0f / Length(v)); }

}  // namespace

// Each marker is its own layer at its world point, facing the viewer and scaled with its
// distance; the quad sits at (500, 500) of the layer whatever the projection would say, and
// the layer is popped after the marker.
TEST_F(VRHUDWorld, MarkersAreLayersFacingTheViewerAtTheirPoints)
{
    // A viewer at (10, 0, 0) turned a quarter round to look along +x.
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    radar->SetViewpoint({10, 0, 0}, turned);
    struct Case {
        const char* name;
        gvector rel;
        float size;
    } cases[] = {
        {"ahead", {50, 0, 0}, 10.0f},
        {"up and to the left", {40, 30, -20}, 16.0f},
        {"off the screen square (never clamped in VR)", {5, 0, -60}, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl->m_drawn.clear();
        s_vr.layers.clear();
        Marker(c.rel, false, c.size);
        ASSERT_EQ(s_vr.layers.size(), 1u);
        EXPECT_EQ(s_vr.open, 0) << "pushed and popped";
        const VRLayer& layer = s_vr.layers[0];
        EXPECT_EQ(layer.position, c.rel + gvector(10, 0, 0));
        // Forward along the line of sight, side = forward x the viewer's up, up = side x forward.
        const gvector f = Unit(c.rel);
        const gvector side = Unit(CrossProduct(f, gvector(0, 1, 0)));
        const gvector up = Unit(CrossProduct(side, f));
        const gvector rows[3] = {side, up, f};
        for (int r = 0; r < 3; r++) {
            EXPECT_NEAR(layer.basis[3 * r], rows[r].x, 1e-5f) << r;
            EXPECT_NEAR(layer.basis[3 * r + 1], rows[r].y, 1e-5f) << r;
            EXPECT_NEAR(layer.basis[3 * r + 2], rows[r].z, 1e-5f) << r;
        }
        const float k = Length(c.rel) * c.size / 100.0f;
        EXPECT_NEAR(layer.scale.x, 0.0053f * k, 1e-6f);
        EXPECT_NEAR(layer.scale.y, -0.0053f * k, 1e-6f);
        EXPECT_NEAR(layer.scale.z, 0.0053f * k, 1e-6f);
        EXPECT_EQ(layer.offset, gvector(-500, -500, 0));
        // The quad, inside the layer, around (500, 500).
        ASSERT_EQ(layer.endDraw - layer.firstDraw, 1u);
        const DrawnPrimitive& d = gl->m_drawn[layer.firstDraw];
        const float s = c.size;
        const std::vector<float> corners = {500 + s, 500 - s, 0, 500 + s, 500 + s, 0,
                                            500 - s, 500 - s, 0, 500 - s, 500 + s, 0};
        ASSERT_EQ(d.positions.size(), corners.size());
        for (size_t i = 0; i < corners.size(); i++) EXPECT_NEAR(d.positions[i], corners[i], 1e-4f) << i;
    }
}

// Behind the viewer a VR marker still shows (the head may turn to it) unless head-mouse look
// is on; on the desktop it never shows.
TEST_F(VRHUDWorld, BehindTheViewerOnlyWithoutHeadMouseLook)
{
    struct Case {
        const char* name;
        int vr, headMouseLook;
        size_t layers, draws;
    } cases[] = {
        {"VR, head-mouse look off", 2, 0, 1, 1},
        {"VR, head-mouse look 1", 2, 1, 0, 0},
        {"VR, head-mouse look 2", 2, 2, 0, 0},
        {"desktop", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_vrMode = 2;
        input.SetHeadMouseLookMode(c.headMouseLook);
        g_vrMode = c.vr;
        gl->m_drawn.clear();
        s_vr.layers.clear();
        Marker({0, 0, -80}, true);
        EXPECT_EQ(s_vr.layers.size(), c.layers);
        EXPECT_EQ(gl->m_drawn.size(), c.draws);
    }
}

// In VR the texts keep no screen bounds: the name and the distance go under the quad and the
// destination's name above it, inside the layer; the arrows sit beside the quad at (500, 500).
TEST_F(VRHUDWorld, TextsAndArrowsStayInTheLayer)
{
    // A display 20 pixels high: on the desktop no line would fit in it.
    const int savedHeight = gl->m_height;
    gl->m_height = 20;
    const float size = 12.0f, G = g_radarDestArrowSize;
    const float line = radar->m_label->GetLineHeight();
    struct Case {
        const char* name;
        const char* subtitle;
        const char* extra;
        float reach;
        const char* last;  // the last line drawn
        float lastY;
    } cases[] = {
        {"the distance under the name", nullptr, nullptr, 1000.0f, "1500m", 500 + size + line},
        {"the subtitle once in reach", "Activate now.", nullptr, 3000.0f, "Activate now.", 500 + size + line},
        {"the destination's name above", "Activate now.", "Home", 1000.0f, "Home", 500 - size - line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl->m_drawn.clear();
        s_vr.layers.clear();
        radar->m_label->SetText("");
        radar->DrawMarker(gl, {0, 0, 2500}, "Gate", c.subtitle, c.extra, c.reach, size, nullptr, true, plain, false);
        ASSERT_EQ(s_vr.layers.size(), 1u);
        EXPECT_EQ(s_vr.open, 0);
        const VRLayer& layer = s_vr.layers[0];
        // Everything of the marker is drawn inside its layer.
        EXPECT_EQ(layer.firstDraw, 0u);
        EXPECT_EQ(layer.endDraw, gl->m_drawn.size());
        EXPECT_STREQ(radar->m_label->GetText(), c.last);
        float x = 0, y = 0;
        radar->m_label->GetPos(&x, &y);
        EXPECT_NEAR(y, c.lastY, 1e-3f);
        EXPECT_NEAR(x, 500 - radar->m_label->MeasureText() / 2, 1e-3f) << "centred on the marker";

        // The quad, then the six arrows beside it.
        ASSERT_GE(gl->m_drawn.size(), 7u);
        const float lefts[6] = {500 - size - G, 500 - size - 2 * G, 500 - size - 3 * G,
                                500 + size,     500 + size + G,     500 + size + 2 * G};
        for (int i = 0; i < 6; i++) {
            const DrawnPrimitive& a = gl->m_drawn[size_t(i + 1)];
            ASSERT_EQ(a.positions.size(), 12u) << i;
            float x0 = 1e9f, y0 = 1e9f;
            for (int k = 0; k < 4; k++) {
                x0 = std::min(x0, a.positions[3 * size_t(k)]);
                y0 = std::min(y0, a.positions[3 * size_t(k) + 1]);
            }
            EXPECT_NEAR(x0, lefts[i], 1e-3f) << i;
            EXPECT_NEAR(y0, 500 - G / 2, 1e-3f) << i;
        }
    }

    // The same marker on the desktop, below that display, draws no text at all.
    g_vrMode = 0;
    radar->m_label->SetText("");
    radar->DrawMarker(gl, {0, 0, 2500}, "Gate", nullptr, nullptr, 0, size, nullptr, false, plain, true);
    EXPECT_STREQ(radar->m_label->GetText(), "");
    gl->m_height = savedHeight;
}
