// The radar display control through iup.radar in the Lua state: its attributes, the blip
// projections of each mode (against the formulas written out here), the arrow and the lead
// marker with the auto-aim swap, and the type commands acting on every control.
#include <cmath>
#include <cstring>
#include <memory>

#include "iup/iuplua5/tests/iupluatest.h"
#include "oe/objectengine.h"
#include "radar/radarcommands.h"
#include "radar/radarcontrol.h"
#include "radar/radarmodel.h"
#include "radar/radartypes.h"
#include "zr/console/command.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

// Fixture for one radar control inside a dialog, with its own model, object engine and type table.
// The tests set attributes through Lua, then read the control's fields, the global type table or
// the primitives recorded by the renderer. If the base class leaves no supervisor, SetUp and
// TearDown both stop before touching any radar state.
class RadarControlTest : public IupLuaWidgetTest {
protected:
    void SetUp() override
    {
        IupLuaWidgetTest::SetUp();
        if (!sup) return;
        CreateRadarTypeTable();
        // The commands are registered once per process, while the type table they act on is made
        // and destroyed for each test.
        static bool registered = false;
        if (!registered) {
            RegisterRadarCommands();
            registered = true;
        }
        engine.SetNodeID(1);
        SetObjectEngine(&engine);
        radar = std::make_unique<RadarModel>();
        // With the viewer at the origin and an identity orientation, world positions can be read
        // directly as right, up and forward.
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        radar->SetViewpoint({0, 0, 0}, identity);
        Run("r = iup.radar{} d = iup.dialog{r}");
        control = iupkrRadarOf(Element("r"));
        ASSERT_NE(control, nullptr);
        // Together with the size this puts the centre at (200, 150), the cx and cy of the tests.
        // Width and height differ, so a projection that mixed up the two axes would fail.
        control->SetPos(100, 100);
        control->SetSize(200, 100);
    }
    void TearDown() override
    {
        if (!sup) return;
        // The dialog goes first, while the model, the engine and the type table still exist. It
        // takes the radar with it, so control must not be used after this.
        Run("iup.Destroy(d)");
        radar.reset();
        engine.Clear();
        SetObjectEngine(nullptr);
        DestroyRadarTypeTable();
        IupLuaWidgetTest::TearDown();
    }
    // The model's blips of the frame.
    void Blips(std::initializer_list<RadarBlip> blips)
    {
        // The array is replaced with the allocator pair ZRmalloc and ZRfree. One spare element
        // keeps the allocation non-empty for an empty list: five blips give a count of 5 and a
        // capacity of 6.
        if (radar->m_blips) ZRfree(radar->m_blips);
        radar->m_blips = static_cast<RadarBlip*>(ZRmalloc(sizeof(RadarBlip) * (blips.size() + 1)));
        radar->m_blipCount = radar->m_blipCapacity = 0;
        for (const RadarBlip& b : blips) radar->m_blips[radar->m_blipCount++] = b;
        radar->m_blipCapacity = int32_t(blips.size() + 1);
    }
    // The table is shared by all controls, and a rebuild replaces its lists, so the points and
    // counts read here belong to the control that rebuilt last.
    const RadarTypeEntry& Type(int t) const { return g_radarTypeTable->entries[t]; }
    // Runs a console line by looking up its first word and executing the event directly, in the
    // press state only. A failed lookup ends this helper but not the calling test.
    static void Command(const char* line)
    {
        char name[32];
        std::sscanf(line, "%31s", name);
        BaseEvent* e = CommandProcessor::FindEvent(name);
        ASSERT_NE(e, nullptr) << name;
        std::vector<std::string> args;
        std::string rest = std::strchr(line, ' ') ? std::strchr(line, ' ') + 1 : "";
        // Splits at single spaces: "2 6" gives "2" from p = 0 and "6" from p = 2, then p reaches
        // the end. Two spaces in a row would yield an empty argument.
        for (size_t p = 0; p < rest.size();) {
            const size_t q = rest.find(' ', p);
            args.push_back(rest.substr(p, q == std::string::npos ? std::string::npos : q - p));
            p = q == std::string::npos ? rest.size() : q + 1;
        }
        e->Execute(kCommandPressState, args);
    }

    ObjectEngine engine;
    std::unique_ptr<RadarModel> radar;
    // Not owned: the pointer is looked up from the Lua element and is valid only while the dialog
    // exists.
    ZRiupRadar* control = nullptr;
};

}  // namespace

TEST_F(RadarControlTest, AttributesAndDefaults)
{
    EXPECT_EQ(Eval("return iup.GetAttribute(r.handle, 'HASCOLOROVER')"), "YES");
    EXPECT_EQ(control->m_mode, kRadarFront);
    EXPECT_FLOAT_EQ(control->m_blipSizes[0], 17.066668f);
    EXPECT_FLOAT_EQ(control->m_blipSizes[5], 6.8266673f);
    EXPECT_FLOAT_EQ(control->m_blipSizes[11], 12.8f);
    EXPECT_EQ(control->m_arrowSize, 24.0f) << "768 pixels high";
    ASSERT_NE(control->m_blipMaterials[9], nullptr);
    EXPECT_FLOAT_EQ(control->m_blipMaterials[9]->diffuse.r, 0.6f);
    EXPECT_EQ(control->m_blipMaterials[9]->flags, 45u);
    EXPECT_EQ(control->m_blipMaterials[9]->illumination, 1.0f);
    // These types have no material, which is why setting BLIPCOLOR15 below must leave a null
    // pointer instead of creating one.
    for (int t = 14; t <= 20; t++) EXPECT_EQ(control->m_blipMaterials[t], nullptr) << t;

    // Good and bad values go through one script, so the bad ones must neither raise an error nor
    // stop the assignments after them.
    Run("r.BLIPCOLOR3 = '255 0 0' r.BLIPCOLOR4 = '255 0' r.BLIPCOLOR5 = '0 128 255 64' r.BLIPCOLOR15 = '1 2 3'"
        " r.BLIPCOLOR24 = '1 2 3' r.BLIPSIZE7 = '9.5' r.BLIPSCALE = '2' r.PORTID = '3' r.ARROWSIZE = '30'");
    const gcolor& three = control->m_blipMaterials[3]->diffuse;
    EXPECT_EQ(three.r, 1.0f);
    EXPECT_EQ(three.g, 0.0f);
    EXPECT_EQ(three.a, 1.0f) << "three numbers: opaque";
    // Type 4 keeps its default green; a partly applied '255 0' would have turned red to 1.
    EXPECT_EQ(control->m_blipMaterials[4]->diffuse.r, 0.0f) << "two numbers are ignored";
    EXPECT_EQ(control->m_blipMaterials[4]->diffuse.g, 1.0f);
    const gcolor& five = control->m_blipMaterials[5]->diffuse;
    // 128 / 255 is about 0.502; an sRGB conversion would give about 0.216.
    EXPECT_FLOAT_EQ(five.g, 128 / 255.0f) << "no sRGB conversion";
    EXPECT_FLOAT_EQ(five.a, 64 / 255.0f);
    EXPECT_EQ(control->m_blipMaterials[15], nullptr);
    EXPECT_EQ(control->m_blipSizes[7], 9.5f);
    EXPECT_EQ(control->m_blipScale, 2.0f);
    EXPECT_EQ(control->m_port, 3);
    EXPECT_EQ(control->m_arrowSize, 30.0f);

    // Both expected zeros after the first LEADOFF follow a mode of 5, so a word that left the mode
    // unchanged would fail. An unknown word selects the front mode.
    for (auto [text, mode] : {std::pair{"BACK", 1}, {"WRAPAROUND", 2}, {"3D", 3}, {"ARROW", 4}, {"LEADOFF", 5},
                              {"front", 0}, {"LEADOFF", 5}, {"SIDEWAYS", 0}}) {
        Run(std::string("r.TYPE = '") + text + "'");
        EXPECT_EQ(control->m_mode, mode) << text;
    }
    Run("r.TYPE = 'ARROW'");
    EXPECT_EQ(std::vector<float>(control->m_texcoords, control->m_texcoords + 8),
              (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    // COLOROVER goes through the toolkit's colour reading (sRGB to linear).
    Run("r.COLOROVER = '255 0 0 128'");
    EXPECT_EQ(control->m_overColor[0], 1.0f);
    EXPECT_NEAR(control->m_overColor[3], 128 / 255.0f, 0.01f);
}

TEST_F(RadarControlTest, FrontAndBackSplitAtZeroAndWraparoundFollowsTheFormula)
{
    // Each blip is a type, a direction (right, up, forward) and an intensity. The set covers the
    // dz = 0 boundary, one blip ahead, one behind, and type 8 exactly on the axis both ways.
    Blips({{2, 0.6f, 0.0f, 0.0f, 0.5f}, {6, 0.3f, -0.4f, 0.866f, 1.0f}, {9, -0.2f, 0.1f, -0.97f, 0.25f},
           {8, 0, 0, 1, 1}, {8, 0, 0, -1, 1}});
    const float cx = 200, cy = 150, w = 200, h = 100;

    Run("r.TYPE = 'FRONT'");
    control->RebuildBlipLists();
    ASSERT_EQ(Type(2).count, 1) << "dz = 0 is in front";
    // 0.425 * 200 = 85 pixels is the horizontal radius, so dx = 0.6 lands at x = 200 + 51 = 251.
    EXPECT_FLOAT_EQ(Type(2).points[0].x, cx + 0.425f * w * 0.6f);
    EXPECT_FLOAT_EQ(Type(2).points[0].y, cy);
    EXPECT_FLOAT_EQ(Type(2).colors[3], 0.5f) << "the intensity is the alpha";
    EXPECT_EQ(Type(2).colors[2], 1.0f) << "type 2 is blue";
    ASSERT_EQ(Type(6).count, 1);
    // Screen y grows downwards, so dy = -0.4 moves the blip down: 150 + 42.5 * 0.4 = 167.
    EXPECT_FLOAT_EQ(Type(6).points[0].y, cy + 0.425f * h * 0.4f);
    EXPECT_EQ(Type(9).count, 0);

    Run("r.TYPE = 'BACK'");
    control->RebuildBlipLists();
    EXPECT_EQ(Type(2).count, 0) << "dz = 0 is not behind";
    EXPECT_EQ(Type(6).count, 0);
    ASSERT_EQ(Type(9).count, 1);

    Run("r.TYPE = 'WRAPAROUND'");
    control->RebuildBlipLists();
    struct {
        int type;
        float dx, dy, dz;
    } all[] = {{2, 0.6f, 0.0f, 0.0f}, {6, 0.3f, -0.4f, 0.866f}, {9, -0.2f, 0.1f, -0.97f}};
    // The distance from the centre is the angle off the forward axis, 0 ahead and 1 behind. Type 2
    // has acos(0) / pi = 0.5 and dx / p = 1, giving x = 200 + 85 * 0.5 = 242.5. Type 8 is left out
    // because its p is 0 and the formula would divide by it.
    for (const auto& b : all) {
        ASSERT_EQ(Type(b.type).count, 1) << b.type;
        const float f = std::acos(b.dz) / 3.1415927f, p = std::hypot(b.dx, b.dy);
        EXPECT_NEAR(Type(b.type).points[0].x, cx + 0.425f * w * (b.dx / p) * f, 1e-3f) << b.type;
        EXPECT_NEAR(Type(b.type).points[0].y, cy - 0.425f * h * (b.dy / p) * f, 1e-3f) << b.type;
    }
    // On the axis: ahead at the centre, behind at the rim below it.
    ASSERT_EQ(Type(8).count, 2);
    EXPECT_EQ(Type(8).points[0], gvector(cx, cy, 1));
    // The point's z keeps dz, here -1, and y is 150 + 42.5 = 192.5.
    EXPECT_EQ(Type(8).points[1], gvector(cx, cy + 0.425f * h, -1));

    Run("r.TYPE = '3D'");
    const size_t before = sup->Renderer()->m_drawn.size();
    control->Draw(sup->Renderer());
    EXPECT_EQ(sup->Renderer()->m_drawn.size(), before + 1) << "only the image";

    // The point sprites: one primitive per type with points, the size times the scale.
    Run("r.TYPE = 'FRONT' r.BLIPSCALE = '2'");
    sup->Renderer()->m_drawn.clear();
    control->Draw(sup->Renderer());
    const auto& drawn = sup->Renderer()->m_drawn;
    // Type 9 is behind and has no points in front mode. The primitives come in type order, not
    // blip order, so drawn[3] is type 8.
    ASSERT_EQ(drawn.size(), 4u) << "image, types 2, 6 and 8";
    EXPECT_EQ(drawn[1].type, ZRPRIM_TEXTUREDPOINTS);
    EXPECT_EQ(drawn[1].flags, ZRPRIM_SCREENPIXELS);
    EXPECT_EQ(drawn[1].numitems, 1);
    EXPECT_FLOAT_EQ(drawn[1].pointsize, 2 * 4.2666669f);
    EXPECT_FLOAT_EQ(drawn[3].pointsize, 2 * 6.8266673f);
}

TEST_F(RadarControlTest, TypeCommandsActOnEveryControl)
{
    Run("r2 = iup.radar{} d2 = iup.dialog{r2}");
    ZRiupRadar* second = iupkrRadarOf(Element("r2"));
    ASSERT_NE(second, nullptr);
    second->SetPos(0, 0);
    second->SetSize(100, 100);
    // All four blips lie dead ahead, so in the default front mode only a type's shown flag can
    // remove one.
    Blips({{2, 0, 0, 1, 1}, {6, 0, 0, 1, 1}, {9, 0, 0, 1, 1}, {0, 0, 0, 1, 1}});

    // Types 0 and 24 cannot be toggled: neither command may change any flag.
    Command("radartoggle 0");
    Command("radartoggle 24");
    for (int t = 0; t < kRadarTypeCount; t++) EXPECT_EQ(Type(t).shown, 1) << t;
    Command("radarhide 2 6");
    for (ZRiupRadar* c : {control, second}) {
        c->RebuildBlipLists();
        EXPECT_EQ(Type(2).count, 0);
        EXPECT_EQ(Type(6).count, 0);
        EXPECT_EQ(Type(9).count, 1);
        EXPECT_EQ(Type(0).count, 1);
    }
    Command("radartoggle 2");
    Command("radarshow 6");
    control->RebuildBlipLists();
    EXPECT_EQ(Type(2).count, 1);
    EXPECT_EQ(Type(6).count, 1);
    // TearDown destroys only the first dialog, so the second must go here, while the radar state
    // still exists.
    Run("iup.Destroy(d2)");
}

namespace {

// A target object for the arrow and the lead marker.
class Target : public Object {
public:
    // Answers no command, so the radar has only the object's own fields, such as ID and position,
    // to work with.
    int32_t Do(uint32_t, va_list) override { return 0; }
};

}  // namespace

TEST_F(RadarControlTest, ArrowPointsAtTheTargetOutsideTheFifteenDegreeCone)
{
    auto* t = new Target;
    t->SetID(MakeID(2, 5));
    t->position = {0, 0, 100};
    ASSERT_TRUE(engine.AddObject(t, false));
    radar->m_target = t->GetID();
    Run("r.TYPE = 'ARROW' r.ARROWSIZE = '20'");
    auto& drawn = sup->Renderer()->m_drawn;

    // Straight ahead, then 14 degrees off: nothing.
    for (float degrees : {0.0f, 14.0f}) {
        drawn.clear();
        const float a = degrees * 3.1415927f / 180;
        t->position = {100 * std::sin(a), 0, 100 * std::cos(a)};
        control->Draw(sup->Renderer());
        EXPECT_TRUE(drawn.empty()) << degrees;
    }
    // To the right and up at 45 degrees off the axis: tip, two sides, tail along (1, -1)/√2.
    drawn.clear();
    // The vector is 100 long with z / length = 0.7071, hence 45 degrees off the axis. Right and up
    // are equal, which on screen is (1, -1) / sqrt(2).
    t->position = {50, 50, 70.710678f};
    control->Draw(sup->Renderer());
    ASSERT_EQ(drawn.size(), 1u);
    const float u = 1 / std::sqrt(2.0f), W = 200, S = 20, cx = 200, cy = 150;
    // W is the tip's distance from the centre and S the arrow size. The sides lie S behind the tip
    // and S out to each side, the tail 2 * S behind it. Here the tip is at about (341.4, 8.6) and
    // the tail at about (313.1, 36.9).
    const float want[4][2] = {{cx + u * W, cy - u * W},
                              {cx + u * (W - S) + u * S, cy - u * (W - S) + u * S},
                              {cx + u * (W - S) - u * S, cy - u * (W - S) - u * S},
                              {cx + u * (W - 2 * S), cy - u * (W - 2 * S)}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(drawn[0].positions[3 * size_t(i)], want[i][0], 1e-3f) << i;
        EXPECT_NEAR(drawn[0].positions[3 * size_t(i) + 1], want[i][1], 1e-3f) << i;
    }
    // Strip order: the texture's (0, 0) corner is at the tip and its (1, 1) corner at the tail.
    EXPECT_EQ(drawn[0].texcoords, (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));

    // No target and no destination seen: nothing; a destination seen: the arrow.
    radar->m_target = 0;
    drawn.clear();
    control->Draw(sup->Renderer());
    EXPECT_TRUE(drawn.empty());
    radar->m_destSeen = 1;
    // At 90 degrees to the left this is well outside the cone, so the tip lands at x = 200 - 200 =
    // 0.
    radar->m_destPosition = {-100, 0, 0};
    control->Draw(sup->Renderer());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].positions[0], cx - W, 1e-3f) << "the tip points left";
}

TEST_F(RadarControlTest, LeadMarkerSwapsToTheOverImageWithinTheAutoAimCone)
{
    auto* t = new Target;
    t->SetID(MakeID(2, 5));
    t->position = {0, 0, 200};
    ASSERT_TRUE(engine.AddObject(t, false));
    int32_t autoaim = 0;
    RadarHUDSources hud;
    // The model is given the address, so the later change to autoaim takes effect without setting
    // the sources again.
    hud.autoaim = &autoaim;
    radar->SetHUDSources(hud);
    Run("r.TYPE = 'LEADOFF' r.IMAGE = 'images/int_mouse_pointer.png' r.IMAGEOVER = 'images/int_mouse_pointer_copy.png'"
        " r.COLOROVER = '255 0 0'");
    auto& drawn = sup->Renderer()->m_drawn;

    control->Draw(sup->Renderer());
    EXPECT_TRUE(drawn.empty()) << "no target";

    radar->m_target = t->GetID();
    control->Draw(sup->Renderer());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, "images/int_mouse_pointer.png") << "auto-aim off";
    // The quad: half the control's width around the projected lead point.
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < 4; i++) {
        minX = std::min(minX, drawn[0].positions[3 * size_t(i)]);
        maxX = std::max(maxX, drawn[0].positions[3 * size_t(i)]);
    }
    // The quad reaches 100 pixels, half the control's width, to each side of the lead point.
    EXPECT_FLOAT_EQ(maxX - minX, 200.0f);

    autoaim = 1;
    drawn.clear();
    control->Draw(sup->Renderer());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, "images/int_mouse_pointer_copy.png") << "dead ahead: the over-image";
    // The over colour is red with green 0, so a green of 1 shows that the swap lasted only for the
    // drawing.
    EXPECT_EQ(control->m_material.diffuse.g, 1.0f) << "restored after the drawing";

    // Off the cone of a gun without a threshold (0: 90 degrees): behind the viewer, nothing.
    t->position = {0, 0, -200};
    drawn.clear();
    control->Draw(sup->Renderer());
    EXPECT_TRUE(drawn.empty());
}
