// The image widget and the static text widget.
#include <gtest/gtest.h>

#include <memory>

#include "zr/zriface/afont.h"
#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zricon.h"

namespace {

// Checks the image widget and the label by setting them up through direct calls and numbered
// attributes, then reading their fields and the primitives a capturing renderer recorded. The
// fixture gives each test a temporary folder of sample content, a capturing supervisor and an 800
// x 600 root window above the widgets. Tests that count primitives clear the recorded list before
// the draw in question, so counts never include earlier draws.
class IconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so sup stays null and the test body does not run.
        if (!dir.MakeSampleContent() || !dir.MakeSkins())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
        root.SetSize(800, 600);
    }
    // Runs before the fixture's members are destroyed, so the font goes while sup still exists.
    // GoogleTest calls it after a skipped SetUp too.
    void TearDown() override { AFont::ReleaseDefaultFont(); }
    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
    // Declared last, so it is destroyed first, ahead of the supervisor and the folder.
    ZRWnd root{nullptr, nullptr};
};

TEST_F(IconTest, ImageNamesPickTextureColourOrTheInterfaceSwitch)
{
    // A file whose name begins with "c".
    std::filesystem::copy_file(dir.Path() / "images/station/progressbar.png", dir.Path() / "images/cargo.png");
    struct Case {
        const char* name;
        const char* texture;  // "" for none
        uint32_t flags;       // the texture's flags
        float r, g, b;
        int sw;
    };
    const Case cases[] = {
        {"images/station/progressbar.png", "images/station/progressbar.png", 0xe8000510u, 1, 1, 1, 0},
        {"c255,128,0", "", 0, 1, 128.0f / 255, 0, 0},
        {"c1", "", 0, 1, 1, 1, 1},
        {"images/cargo.png", "images/cargo.png", 0xe8000510u, 1, 1, 1, 0},
        {"cimages/station/progressbar.png", "", 0, 1, 1, 1, 0},  // no such file: no texture
        {"", "", 0, 1, 1, 1, 0},
    };
    for (const Case& k : cases) {
        // A new icon for each case, so no colour, texture or switch carries over from the case
        // before.
        ZRIcon icon(nullptr, nullptr, &root);
        ZRAttrValue v{};
        v.p = k.name;
        icon.SetAttr(13, &v);
        // The same v is reused: the read replaces the name just set with the held texture's name,
        // or "" when there is none.
        ASSERT_EQ(icon.GetAttr(13, &v), ZRATTR_STRING);
        EXPECT_STREQ(static_cast<const char*>(v.p), k.texture) << k.name;
        // Cases without a texture skip this, so their flags column is not compared.
        if (icon.m_material.textures[0])
            EXPECT_EQ(icon.m_material.textures[0]->m_flags, k.flags) << k.name;
        EXPECT_FLOAT_EQ(icon.m_material.diffuse.r, k.r) << k.name;
        EXPECT_FLOAT_EQ(icon.m_material.diffuse.g, k.g) << k.name;
        EXPECT_FLOAT_EQ(icon.m_material.diffuse.b, k.b) << k.name;
        EXPECT_EQ(icon.m_3dswitch, k.sw) << k.name;
    }
    // A "c" name that is a file: loaded with 0x100, not 0x500.
    std::filesystem::copy_file(dir.Path() / "images/station/progressbar.png", dir.Path() / "c5,6.png");
    ZRIcon icon(nullptr, nullptr, &root);
    icon.SetImage("c5,6.png", 0x20);
    ASSERT_NE(icon.m_material.textures[0], nullptr);
    // The caller's flag is kept beside the loader's: 0x20 | 0x100 = 0x120.
    EXPECT_EQ(icon.m_material.textures[0]->m_flags, 0x120u);
}

TEST_F(IconTest, DrawingClipsSwitchesTheInterfaceModeAndSkipsInvisibleQuads)
{
    CaptureRenderer* gl = sup->Renderer();
    ZRWnd panel(nullptr, &root);
    panel.SetPos(100, 100);
    panel.SetSize(100, 100);
    ZRIcon icon("images/station/progressbar.png", nullptr, &panel);
    // Has no image, yet draws one primitive of its own; that is how the counts below tell whether
    // children were drawn.
    ZRIcon child(nullptr, nullptr, &icon);
    icon.SetPos(150, 150);
    icon.SetSize(100, 20);  // half outside the panel
    gl->m_drawn.clear();
    icon.Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 2u);
    const DrawnPrimitive& q = gl->m_drawn[0];
    EXPECT_EQ(q.type, ZRPRIM_TRISTRIP);
    // Three floats per vertex, so index 3 is the second vertex's x. The icon spans 150 to 250 and
    // the panel ends at 200.
    EXPECT_EQ(q.positions[3], 200);  // top right clipped to the panel
    // Two floats per vertex, so index 2 is the second vertex's u: (200 - 150) / 100 = 0.5, which
    // crops the image instead of squeezing it.
    EXPECT_FLOAT_EQ(q.texcoords[2], 0.5f);
    // Entirely outside: nothing, the children neither.
    gl->m_drawn.clear();
    icon.SetPos(300, 150);
    icon.Draw(gl);
    EXPECT_TRUE(gl->m_drawn.empty());
    icon.SetPos(150, 150);
    // Alpha 0 with flag bit 1 (and not 0x2000): only the children.
    const float clear[4] = {1, 1, 1, 0};
    ZRAttrValue v{};
    v.p = clear;
    icon.SetAttr(6, &v);
    struct Case {
        int flags;
        size_t drawn;
    };
    // With alpha 0 throughout, only flags 1 drops the icon's own quad and leaves the child's;
    // 0x2001 and 0 draw both.
    for (const Case& k : {Case{1, 1}, Case{0x2001, 2}, Case{0, 2}}) {
        v.i = k.flags;
        icon.SetAttr(71, &v);
        gl->m_drawn.clear();
        icon.Draw(gl);
        EXPECT_EQ(gl->m_drawn.size(), k.drawn) << k.flags;
    }
    // The interface switch: off while drawing, then back.
    icon.SetImage("c1", 0);
    // Counts are taken as differences because the earlier draws already made renderer calls. One
    // query and two enable calls are expected for the whole draw, child included.
    const int enables = gl->Calls(RecordingRenderer::kEnable), queries = gl->Calls(RecordingRenderer::kIsEnabled);
    icon.Draw(gl);
    EXPECT_EQ(gl->Calls(RecordingRenderer::kEnable), enables + 2);
    EXPECT_EQ(gl->Calls(RecordingRenderer::kIsEnabled), queries + 1);
    v.i = 0x83;
    icon.SetAttr(0, &v);
    // Only the low part of the value is kept: 0x83 gives 3, with bit 0x80 dropped.
    EXPECT_EQ(icon.m_orientation, 3);
}

TEST_F(IconTest, LabelTextAlignmentAndBackground)
{
    CaptureRenderer* gl = sup->Renderer();
    ZRLabel label("Cargo hold", nullptr, &root);
    EXPECT_EQ(label.m_kind, ZRWND_KIND_LABEL);
    EXPECT_EQ(label.m_flags, ZRWND_VISIBLE | ZRWND_GROUP);
    EXPECT_EQ(label.m_inputflag, 1);
    ASSERT_NE(label.m_text, nullptr);
    EXPECT_EQ(label.m_text->m_parent, &label);
    // The text hangs under the label as its parent but has no owner set.
    EXPECT_EQ(label.m_text->m_owner, nullptr);
    EXPECT_EQ(label.m_text->m_alignment, 0);
    label.SetPos(40, 50);
    label.SetSize(200, 30);
    EXPECT_EQ(label.m_text->m_x, 40);

    // The same text again does not re-place the text.
    label.m_text->GetTextWidth();
    ASSERT_FALSE(label.m_text->IsDirty());
    ZRAttrValue v{};
    v.p = "Cargo hold";
    label.SetAttr(7, &v);
    EXPECT_FALSE(label.m_text->IsDirty());
    v.p = "Fuel";
    // Attributes 7 and 9 both set the text; 7 also reads it back.
    label.SetAttr(9, &v);
    EXPECT_TRUE(label.m_text->IsDirty());
    label.GetAttr(7, &v);
    EXPECT_STREQ(static_cast<const char*>(v.p), "Fuel");

    label.SetAlignment(5);
    EXPECT_EQ(label.m_alignment, 0);
    label.SetAlignment(2);
    EXPECT_EQ(label.m_text->m_alignment, 2);
    v.i = 7;
    label.SetAttr(8, &v);
    // The alignment was 2 before this, so an out-of-range value resets it to 0 and does not keep
    // the old one.
    EXPECT_EQ(label.m_alignment, 0);

    // A background only for a visible colour; later colours go to it.
    const float none[4] = {1, 0, 0, 0}, red[4] = {1, 0, 0, 0.5f};
    label.SetBackgroundColor(none);
    EXPECT_EQ(label.m_background, nullptr);
    v.p = red;
    label.SetAttr(6, &v);
    ASSERT_NE(label.m_background, nullptr);
    EXPECT_EQ(label.m_background->m_material.flags, 45u);
    // The background is created after the label was placed, so it has to take over the label's
    // current position and size.
    EXPECT_EQ(label.m_background->m_x, 40);
    EXPECT_EQ(label.m_background->m_width, 200);
    label.SetBackgroundColor(none);
    // An invisible colour creates no background, but an existing one stays and takes the colour,
    // here alpha 0.
    EXPECT_EQ(label.m_background->m_material.diffuse.a, 0);
    // Makes the background visible again for the draw that follows.
    label.SetBackgroundColor(red);
    gl->m_drawn.clear();
    label.Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 2u);  // the background, then the text
    // An untextured first primitive shows that the background comes before the text, which would
    // otherwise be covered.
    EXPECT_EQ(gl->m_drawn[0].texture, "");
    label.SetFontSize(24);
    EXPECT_EQ(label.m_text->GetFontSize(), 24);

    // Without a text: no drawer until the first text.
    ZRLabel bare(nullptr, nullptr, &root);
    EXPECT_EQ(bare.m_text, nullptr);
    v.f = 20;
    // The font size arrives while there is no drawer, so the label must remember it and apply it
    // when the first text creates one.
    bare.SetAttr(28, &v);
    v.p = "Late";
    bare.SetAttr(7, &v);
    ASSERT_NE(bare.m_text, nullptr);
    EXPECT_EQ(bare.m_text->GetFontSize(), 20);
}

}  // namespace
