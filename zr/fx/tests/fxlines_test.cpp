// Lines and the two plain effects through a renderer that keeps what it is given: the strip
// of a textured line (side vectors, the minimum width on screen, averaged joints, the pass
// rule), the lightning bolt's displacement order, the trail ribbon's widths, texture
// coordinates, colours and ageing out, the scanner fan and its sweep and tilt, polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "zr/fx/fxlines.h"
#include "zr/fx/fxmaterial.h"
#include "zr/fx/fxscanner.h"
#include "zr/fx/tests/fxtestutil.h"

namespace {
const char kDefinitions[] =
    "FXMat \"Beam\" { RGBInitial = \"0.2 0.4 0.6\" ; AlphaInitial = \"0.8\" ; RGBFinal = \"0.2 0.4 0.6\" ;"
    " AlphaFinal = \"0.8\" ; Blend = \"oneone\" ; }\n";

class LineTest : public FXTest {
protected:
    const char* Definitions() const override { return kDefinitions; }
    void SetUp() override
    {
        FXTest::SetUp();
        beam = manager->GetMaterial(Item("Beam"));
        opaque.flags = 0;
        translucent.flags = 1;
    }
    static gvector Vertex(const DrawnPrimitive& d, int v)
    {
        return {d.positions[3 * v], d.positions[3 * v + 1], d.positions[3 * v + 2]};
    }
    static void ExpectNear(const gvector& a, const gvector& b, float eps = 1e-5f)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
    FXMaterial* beam = nullptr;
    ZRMaterial opaque, translucent;
};
}  // namespace

TEST_F(LineTest, StripEdgesFaceTheCameraAndJointsAreAveraged)
{
    // Camera at the origin; a bent line in the plane z = 10, one unit wide on each side.
    const gvector pts[3] = {{0, 0, 10}, {10, 0, 10}, {10, 10, 10}};
    ZRTexturedLine line(&translucent, pts, 3, 1);
    line.Render(gl, 0);
    EXPECT_TRUE(gl->drawn.empty());  // translucent: not in the opaque pass
    line.Render(gl, 1);
    ASSERT_EQ(gl->drawn.size(), 1u);
    const DrawnPrimitive& d = gl->drawn[0];
    EXPECT_EQ(d.type, ZRPRIM_TRISTRIP);
    ASSERT_EQ(d.numitems, 6);
    // Segment 0 runs along x: the side vector is d × e = (10,0,0) × (0,0,-10) = (0,100,0).
    ExpectNear(Vertex(d, 0), {0, -1, 10});
    ExpectNear(Vertex(d, 1), {0, 1, 10});
    // Segment 1 runs along y: side (10,0,0)·… = (0,10,0) × (-10,0,-10) → (-100, 0, 100)/|…|.
    const float k = 1 / std::sqrt(2.0f);
    ExpectNear(Vertex(d, 2), (gvector(10, -1, 10) + gvector(10 + k, 0, 10 - k)) * 0.5f);
    ExpectNear(Vertex(d, 3), (gvector(10, 1, 10) + gvector(10 - k, 0, 10 + k)) * 0.5f);
    ExpectNear(Vertex(d, 4), {10 + k, 10, 10 - k});
    ExpectNear(Vertex(d, 5), {10 - k, 10, 10 + k});
    // Texture coordinates: v = i / (count − 1).
    EXPECT_FLOAT_EQ(d.texcoords[2 * 2 + 1], 0.5f);
    EXPECT_FLOAT_EQ(d.texcoords[2 * 5], 1);

    // An opaque line draws in the opaque pass only; none without a material.
    gl->drawn.clear();
    ZRTexturedLine solid(&opaque, pts[0], pts[1], 1);
    solid.Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
    solid.Render(gl, 0);
    EXPECT_EQ(gl->drawn.size(), 1u);
    ZRTexturedLine bare(nullptr, pts[0], pts[1], 1);
    bare.Render(gl, 0);
    bare.Render(gl, 1);
    EXPECT_EQ(gl->drawn.size(), 1u);
}

TEST_F(LineTest, FarLinesKeepTheMinimumWidthOnScreen)
{
    ZRTexturedLine line(&translucent, gvector(0, 0, 10), gvector(0, 10, 10), 1e-4f);
    line.Render(gl, 1);
    ASSERT_EQ(gl->drawn.size(), 1u);
    const gvector a = Vertex(gl->drawn[0], 0), b = Vertex(gl->drawn[0], 1);
    // Identity projection and view: the screen position is (x / z, y / z).
    const float m = 3.5f / 1280;
    EXPECT_NEAR(std::fabs(a.x / a.z - b.x / b.z), m, 1e-7);
    // A wide line keeps its width.
    gl->drawn.clear();
    ZRTexturedLine wide(&translucent, gvector(0, 0, 10), gvector(0, 10, 10), 2);
    wide.Render(gl, 1);
    EXPECT_NEAR(std::fabs(Vertex(gl->drawn[0], 1).x - Vertex(gl->drawn[0], 0).x), 4, 1e-5);
}

TEST_F(LineTest, DegenerateLinesCollapseOrDrawNothing)
{
    // Pointing straight at the camera: no side vector, the strip collapses onto the line.
    ZRTexturedLine toward(&translucent, gvector(0, 0, 10), gvector(0, 0, 20), 1);
    toward.Render(gl, 1);
    ASSERT_EQ(gl->drawn.size(), 1u);
    ExpectNear(Vertex(gl->drawn[0], 0), {0, 0, 10});
    ExpectNear(Vertex(gl->drawn[0], 1), {0, 0, 10});
    ExpectNear(Vertex(gl->drawn[0], 3), {0, 0, 20});
    gl->drawn.clear();
    const gvector one(1, 2, 3);
    ZRTexturedLine single(&translucent, &one, 1, 1);
    single.Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
    // Point counts stay within the capacity; endpoints are laid evenly.
    ZRTexturedLine seg(&translucent, gvector(0, 0, 0), gvector(4, 0, 0), 4, 1);
    EXPECT_EQ(seg.GetPointCount(), 5);
    EXPECT_FLOAT_EQ(seg.GetPoint(3).x, 3);
    seg.SetEndpoints(gvector(0, 0, 0), gvector(0, 8, 0), 5);
    EXPECT_FLOAT_EQ(seg.GetPoint(2).y, 4);
    seg.SetPointCount(9);
    EXPECT_EQ(seg.GetPointCount(), 5);
}

TEST_F(LineTest, LightningDisplacesTheInnerPointsMidpointFirst)
{
    const float A = 8;
    ZRLightningLine bolt(&translucent, gvector(0, 0, 0), gvector(10, 0, 0), 10, 0.1f, A);
    RandomSeed(99);
    bolt.Animate(0.016f);
    // The same draws, replayed in the documented order: point, end points of its span,
    // amplitude (in units of A).
    struct Step {
        int point, lo, hi;
        float amplitude;
    } steps[] = {{5, 0, 10, 1},   {2, 0, 5, 0.5f},   {1, 0, 2, 0.25f},  {3, 2, 5, 0.25f}, {4, 3, 5, 0.125f},
                 {7, 5, 10, 0.5f}, {6, 5, 7, 0.25f}, {8, 7, 10, 0.25f}, {9, 8, 10, 0.125f}};
    RandomSeed(99);
    std::vector<gvector> model(11);
    for (int i = 0; i <= 10; i++)
        model[i] = gvector(float(i), 0, 0);
    for (const Step& s : steps) {
        const float x = RandomFloat01(), y = RandomFloat01(), z = RandomFloat01();
        const float a = A * s.amplitude;
        model[s.point] = (model[s.lo] + model[s.hi]) * 0.5f + gvector((x - 0.5f) * a, (y - 0.5f) * a, (z - 0.5f) * a);
    }
    for (int i = 0; i <= 10; i++)
        ExpectNear(bolt.GetPoint(i), model[i]);
    // The shape is rebuilt from the end points each time, which never move.
    bolt.Animate(0.016f);
    ExpectNear(bolt.GetPoint(0), {0, 0, 0});
    ExpectNear(bolt.GetPoint(10), {10, 0, 0});
    std::unique_ptr<ZRLightningLine> copy(static_cast<ZRLightningLine*>(bolt.Clone()));
    EXPECT_EQ(copy->GetPointCount(), 11);
    EXPECT_FLOAT_EQ(copy->m_jitter, A);
}

TEST_F(LineTest, TrailRibbonsNarrowFadeInAndAgeOut)
{
    // Widths 1 → 3 over the first second, → 0 at 3 s; capacity 4.
    auto* trail = new ZRTrailLine(beam, nullptr, 4, 1, 3, 0, 1, 3);
    TrailLineRegistry()[trail] = nullptr;
    trail->Post(0);
    EXPECT_FLOAT_EQ(trail->m_agelimit, 3 * 1.25f);
    EXPECT_EQ(trail->GetPointCount(), 1);
    for (int i = 0; i < 6; i++) {
        trail->Animate(0.5f);
        trail->AddPoint(gvector(float(i + 1), 0, 20));
    }
    EXPECT_EQ(trail->GetPointCount(), 4);  // full: the oldest fell off
    EXPECT_FLOAT_EQ(trail->GetAge(0), 0);
    EXPECT_FLOAT_EQ(trail->GetAge(3), 1.5f);
    EXPECT_FLOAT_EQ(trail->WidthAt(0.5f), 2);
    EXPECT_FLOAT_EQ(trail->WidthAt(2), 1.5f);
    trail->Render(gl, 1);
    ASSERT_EQ(gl->drawn.size(), 1u);
    const DrawnPrimitive& d = gl->drawn[0];
    ASSERT_EQ(d.numitems, 8);
    // v = age / FinalTime; alpha age / PeakTime before the peak, the material's after it;
    // the newest pair transparent.
    EXPECT_FLOAT_EQ(d.texcoords[2 * 2 + 1], 0.5f / 3);
    EXPECT_FLOAT_EQ(d.texcoords[2 * 6 + 1], 1.5f / 3);
    EXPECT_FLOAT_EQ(d.colors[3], 0);
    EXPECT_FLOAT_EQ(d.colors[4 + 3], 0);
    EXPECT_FLOAT_EQ(d.colors[4 * 2 + 3], 0.5f);
    EXPECT_FLOAT_EQ(d.colors[4 * 6 + 3], 0.8f);
    EXPECT_FLOAT_EQ(d.colors[4 * 6], 0.2f);
    // The last segment's far end is as wide as its near end's age says (width 2 at 1 s
    // ... 1.5 s: WidthAt(1) = 3 for point 2, the strip of segment 2 ends at point 3).
    const gvector l = Vertex(d, 6), r = Vertex(d, 7);
    EXPECT_NEAR(std::sqrt((r.x - l.x) * (r.x - l.x) + (r.y - l.y) * (r.y - l.y) + (r.z - l.z) * (r.z - l.z)),
                2 * trail->WidthAt(1), 1e-4);
    // Left alone, the line drops its points as they pass the age limit, then deletes itself.
    int frames = 0;
    for (; frames < 10 && TrailLineRegistry().count(trail); frames++)
        trail->Animate(0.5f);
    EXPECT_TRUE(TrailLineRegistry().empty());
    EXPECT_EQ(frames, 8);  // the newest point passes 3.75 s in the eighth frame
}

TEST_F(LineTest, ATrailWithoutRoomForAPointLeavesAtOnce)
{
    auto* trail = new ZRTrailLine(beam, nullptr, 0, 1, 1, 1, 0, 0.1f);
    TrailLineRegistry()[trail] = nullptr;
    trail->Post(0);
    EXPECT_EQ(trail->GetPointCount(), 0);
    trail->AddPoint(gvector(1, 1, 1));
    trail->SetHead(gvector(1, 1, 1));
    trail->Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
    trail->Animate(0.016f);
    EXPECT_TRUE(TrailLineRegistry().empty());
}

TEST_F(LineTest, DestroyAllTrailLinesDeletesEveryRegisteredLine)
{
    for (int i = 0; i < 3; i++) {
        auto* t = new ZRTrailLine(beam, nullptr, 5, 1, 1, 1, 0, 1);
        TrailLineRegistry()[t] = nullptr;
        t->Post(0);
    }
    EXPECT_EQ(TrailLineRegistry().size(), 3u);
    DestroyAllTrailLines();
    EXPECT_TRUE(TrailLineRegistry().empty());
}

TEST_F(LineTest, ScannerFanSweepsAndTiltsForOneSecond)
{
    ZRScannerEffect scanner(300, 80, 20);
    EXPECT_EQ(scanner.visible, 0);
    ASSERT_EQ(scanner.m_fill.numitems, 16);
    ASSERT_EQ(scanner.m_lines.numitems, 6);
    auto fan = [&](int v) {
        const float* p = scanner.m_fill.positions + 3 * v;
        return gvector(p[0], p[1], p[2]);
    };
    const float r = 0.017453292f;
    ExpectNear(fan(0), {0, 0, 0});
    ExpectNear(fan(1), {300 * std::sin(-40 * r), 0, 300 * std::cos(-40 * r)}, 1e-3f);
    ExpectNear(fan(8), {300 * std::sin(40 * r), 0, 300 * std::cos(40 * r)}, 1e-3f);
    ExpectNear(fan(15), fan(1), 1e-3f);  // back along the arc
    ExpectNear(fan(9), fan(7), 1e-3f);
    EXPECT_FLOAT_EQ(scanner.m_fillmaterial.diffuse.g, 0.7f);
    EXPECT_EQ(scanner.m_fillmaterial.flags, 7u);

    ZR3DObject ship;
    ship.AddChild(&scanner);
    scanner.Post(0);
    scanner.Animate(0.25f);
    const float* sweep = scanner.m_lines.positions + 15;
    EXPECT_NEAR(std::atan2(sweep[0], sweep[2]) / r, -20, 1e-3);
    scanner.Render(gl, 1);
    EXPECT_NEAR(gl->eulerAngle, (20 * 0.25f - 10) * r, 1e-6);
    EXPECT_FLOAT_EQ(gl->eulerAxis.x, 1);
    ASSERT_EQ(gl->drawn.size(), 2u);
    EXPECT_EQ(gl->drawn[0].type, ZRPRIM_TRIFAN);
    EXPECT_EQ(gl->drawn[1].type, ZRPRIM_LINES);
    gl->drawn.clear();
    scanner.Render(gl, 0);
    gl->renderMode = 1;
    scanner.Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
    // The tilt wraps after one second: the scan leaves its parent and its list.
    scanner.Animate(0.8f);
    EXPECT_EQ(scanner.parent, nullptr);
    EXPECT_EQ(ship.firstchild, nullptr);
    EXPECT_EQ(scanner.m_post, -1);

    ZRScannerEffect narrow(10, 0, 0);
    for (int v = 1; v < 16; v++)
        ExpectNear({narrow.m_fill.positions[3 * v], 0, narrow.m_fill.positions[3 * v + 2]}, {0, 0, 10});
}

TEST_F(LineTest, PolygonsBuildAFanAndAClosedOutline)
{
    ZRPolygonEffect poly;
    EXPECT_EQ(poly.visible, 0);
    poly.Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
    poly.SetColor(1, 0.5f, 0, 0.25f);
    poly.Points().push_back(gvector(3, 4, 5));
    poly.Render(gl, 1);
    ASSERT_EQ(gl->drawn.size(), 2u);
    EXPECT_EQ(gl->drawn[0].type, ZRPRIM_TRIFAN);
    EXPECT_EQ(gl->drawn[0].numitems, 1);
    EXPECT_EQ(gl->drawn[1].type, ZRPRIM_LINESTRIP);
    ASSERT_EQ(gl->drawn[1].numitems, 2);
    ExpectNear(Vertex(gl->drawn[1], 1), {3, 4, 5});
    EXPECT_FLOAT_EQ(poly.m_outlinematerial.diffuse.a, 1);
    EXPECT_FLOAT_EQ(poly.m_fillmaterial.diffuse.a, 0.25f);
    // A changed list is rebuilt without the old closing point.
    poly.Points().pop_back();  // the closing copy, as the zone sees the list
    poly.Points().push_back(gvector(6, 4, 5));
    poly.m_closed = 0;
    poly.m_built = 0;
    gl->drawn.clear();
    poly.Render(gl, 1);
    EXPECT_EQ(gl->drawn[0].numitems, 2);
    EXPECT_EQ(gl->drawn[1].numitems, 3);
    gl->drawn.clear();
    poly.Render(gl, 0);
    EXPECT_TRUE(gl->drawn.empty());
}
