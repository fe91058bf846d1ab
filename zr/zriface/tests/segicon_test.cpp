// Nine-slice frames, framed windows and 2D lines: geometry against an independent model,
// minimum sizes, styles, images and what reaches the renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zr/zriface/afont.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

// Geometry is checked first, by feeding the numbers of a Python script's output lines to the
// nine-slice builder and to 2D lines and comparing vertices. The later tests share a fixture that
// makes images in a temporary folder and captures what is drawn; they follow sizes, styles,
// texture references and texture movement through the widgets. ModelLines picks the lines of one
// kind and strips the kind, and Numbers then reads them piece by piece, so the order of the reads
// is the line format. A script that cannot start gives an empty list, which the size checks catch.
std::vector<std::string> ModelLines(const char* kind)
{
    const std::string cmd = "/usr/bin/python3 " + std::string(KR_SOURCE_DIR) + "/zr/zriface/tests/geometry_model.py";
    std::vector<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[8192];
    while (fgets(buf, sizeof buf, p))
        if (strncmp(buf, kind, strlen(kind)) == 0)
            out.push_back(buf + strlen(kind));
    pclose(p);
    return out;
}

// Each call goes on where the last one stopped in the stream. A line that runs out early gives
// zeros for the missing values and no error, so a short line shows up as a mismatch in the
// comparisons.
std::vector<float> Numbers(std::istringstream& in, int n)
{
    std::vector<float> v(static_cast<size_t>(n), 0.0f);
    for (float& f : v)
        in >> f;
    return v;
}

TEST(SegmentedIcon, NineSliceGeometryMatchesTheModel)
{
    const std::vector<std::string> cases = ModelLines("nine");
    ASSERT_GE(cases.size(), 22u) << "the model did not run";
    for (const std::string& line : cases) {
        std::istringstream in(line);
        // The three reads share one declaration but still run from left to right, as the line
        // format needs; as arguments of one call their order would not be fixed.
        const std::vector<float> clip = Numbers(in, 4), uv = Numbers(in, 4), cuv = Numbers(in, 4);
        int orientation, built;
        in >> orientation;
        const std::vector<float> r = Numbers(in, 6);
        in >> built;
        float pos[48], tex[32];
        // The marks -7 and 99 are there to tell an untouched primitive from a written one when the
        // builder returns false.
        for (float& f : pos)
            f = -7;
        for (float& f : tex)
            f = -7;
        ZRPrimitive prim{};
        prim.positions = pos;
        prim.texcoords = tex;
        prim.type = 99;
        const bool got = ZRSegmentedIcon::BuildGeometry(clip.data(), uv.data(), cuv.data(), orientation, &prim, r[0],
                                                        r[1], r[2], r[3], r[4], r[5]);
        ASSERT_EQ(got, built != 0) << line;
        if (!built) {
            EXPECT_EQ(prim.type, 99);  // left as it was
            EXPECT_EQ(pos[0], -7);
            continue;
        }
        EXPECT_EQ(prim.type, ZRPRIM_TRIANGLES);
        // Nine cells need a grid of 4 by 4 vertices: 16, with three position floats (48) and two
        // texture floats (32) each. The model gives x, y, u and v for each, 64 numbers.
        EXPECT_EQ(prim.numitems, 16);
        const std::vector<float> expect = Numbers(in, 64);
        for (int v = 0; v < 16; v++) {
            EXPECT_NEAR(pos[v * 3 + 0], expect[size_t(v * 4 + 0)], 1e-3) << "vertex " << v << ": " << line;
            EXPECT_NEAR(pos[v * 3 + 1], expect[size_t(v * 4 + 1)], 1e-3) << "vertex " << v << ": " << line;
            EXPECT_NEAR(tex[v * 2 + 0], expect[size_t(v * 4 + 2)], 1e-4) << "vertex " << v << ": " << line;
            EXPECT_NEAR(tex[v * 2 + 1], expect[size_t(v * 4 + 3)], 1e-4) << "vertex " << v << ": " << line;
        }
    }
}

TEST(Line2D, ClippingMatchesTheModel)
{
    const std::vector<std::string> cases = ModelLines("line");
    ASSERT_GE(cases.size(), 7u) << "the model did not run";
    for (const std::string& line : cases) {
        std::istringstream in(line);
        const std::vector<float> clip = Numbers(in, 4), r = Numbers(in, 4);
        int textured, hidden;
        in >> textured;
        const std::vector<float> hl = Numbers(in, 2);
        in >> hidden;
        const std::vector<float> v = Numbers(in, 2);
        ZRWnd parent(nullptr, nullptr);
        parent.SetPos(clip[0], clip[1]);
        // The model gives the clip rectangle as edges, whereas the parent takes a position and a
        // size, so the size is the difference of the edges.
        parent.SetSize(clip[2] - clip[0], clip[3] - clip[1]);
        ZR2DLine l(textured, nullptr, &parent);
        // Both values go in before the position and size, so that geometry worked out from then on
        // already uses them.
        l.m_halfwidth = hl[0];
        l.m_texturelength = hl[1];
        l.SetPos(r[0], r[1]);
        l.SetSize(r[2], r[3]);
        EXPECT_FALSE(l.HitTest(r[0], r[1]));
        ASSERT_EQ(l.m_hidden, hidden) << line;
        EXPECT_NEAR(l.m_vstart, v[0], 1e-3) << line;
        EXPECT_NEAR(l.m_vend, v[1], 1e-3) << line;
        // The texture range is compared for hidden lines too, but their points are not.
        if (hidden)
            continue;
        const int n = textured ? 4 : 2;
        EXPECT_EQ(l.m_primitive.numitems, n);
        EXPECT_EQ(l.m_primitive.type, textured ? ZRPRIM_TRISTRIP : ZRPRIM_LINES);
        const std::vector<float> p = Numbers(in, 2 * n);
        for (int k = 0; k < n; k++) {
            EXPECT_NEAR(l.m_positions[k].x, p[size_t(2 * k)], 1e-3) << line;
            EXPECT_NEAR(l.m_positions[k].y, p[size_t(2 * k + 1)], 1e-3) << line;
        }
        if (textured) {
            // With two floats a vertex, index 1 is v of the first vertex, 2 is u of the second and
            // 7 is v of the fourth.
            EXPECT_FLOAT_EQ(l.m_texcoords[1], v[0]);
            EXPECT_FLOAT_EQ(l.m_texcoords[2], 1);
            EXPECT_FLOAT_EQ(l.m_texcoords[7], v[1]);
        }
    }
}

// Members are destroyed in reverse order, so the supervisor goes before the temporary folder. It
// is created in SetUp, after the content has been made, and a skip there keeps the test body from
// running.
class Skins : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dir.MakeSampleContent() || !dir.MakeSkins())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
    }
    // Runs after the widgets of the test body are gone and before the supervisor is destroyed with
    // the fixture.
    void TearDown() override { AFont::ReleaseDefaultFont(); }
    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
};

TEST_F(Skins, MinimumSizeFollowsTheBordersAndTheOrientation)
{
    ZRSegmentedIcon icon(nullptr, nullptr, nullptr);
    EXPECT_EQ(icon.m_kind, ZRWND_KIND_SEGMENTED);
    EXPECT_EQ(icon.m_width, 32);
    icon.SetSize(16, 16);
    EXPECT_EQ(icon.m_width, 16);  // no image size: no minimum
    EXPECT_EQ(icon.m_primitive.type, ZRPRIM_TRISTRIP);
    icon.SetCenterUV(0.25f, 0.25f, 0.75f, 0.75f);
    // The borders are 0.25 x 64 on each side, 32 in all, so giving the image size raises the width
    // from 16 to 32 without another SetSize.
    icon.SetImageSize(64, 64);
    EXPECT_EQ(icon.m_width, 32);
    EXPECT_EQ(icon.m_height, 32);
    EXPECT_EQ(icon.m_primitive.type, ZRPRIM_TRIANGLES);
    // A wide border turns with the quarter turns.
    icon.SetCenterUV(0.5f, 0.25f, 0.75f, 0.75f);  // borders 32 + 16 across, 16 + 16 down
    // Needed again after each SetCenterUV, which on its own puts the icon back to a single quad
    // with no minimum.
    icon.SetImageSize(64, 64);
    icon.SetSize(10, 10);
    EXPECT_EQ(icon.m_width, 48);
    EXPECT_EQ(icon.m_height, 32);
    // The sums of the borders change places: 48 by 32 becomes 32 by 48.
    for (int o : {2, 4}) {
        icon.SetOrientation(o);
        icon.SetSize(10, 10);
        EXPECT_EQ(icon.m_width, 32) << o;
        EXPECT_EQ(icon.m_height, 48) << o;
    }
    // SetCenterUV alone: one stretched quad again.
    icon.SetOrientation(0);
    icon.SetCenterUV(0.1f, 0.1f, 0.9f, 0.9f);
    icon.SetSize(60, 60);
    EXPECT_EQ(icon.m_primitive.type, ZRPRIM_TRISTRIP);
    // Attribute 69 with 0 does the same; other values nothing.
    icon.SetImageSize(64, 64);
    ZRAttrValue v{};
    v.i = 1;
    icon.SetAttr(69, &v);
    EXPECT_EQ(icon.m_imagewidth, 64);
    v.i = 0;
    icon.SetAttr(69, &v);
    EXPECT_EQ(icon.m_imagewidth, 0);
}

TEST_F(Skins, ImageNamesColoursAndTextureReferences)
{
    // A "c" followed by three numbers is a colour, each number divided by 255; no texture is
    // loaded and the image name reads back empty.
    ZRSegmentedIcon icon("c255,128,0", nullptr, nullptr);
    EXPECT_EQ(icon.m_material.textures[0], nullptr);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse.r, 1);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse.g, 128.0f / 255);
    EXPECT_FLOAT_EQ(icon.m_material.diffuse.b, 0);
    ZRAttrValue v{};
    ASSERT_EQ(icon.GetAttr(13, &v), ZRATTR_STRING);
    EXPECT_STREQ(static_cast<const char*>(v.p), "");

    icon.SetImage("images/station/progressbar.png", 0);
    ZRTexture* t = icon.m_material.textures[0];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_flags & ZRSegmentedIcon::kTextureFlags, ZRSegmentedIcon::kTextureFlags);
    const int held = t->m_refcount;  // the icon's and the cache's own
    icon.GetAttr(13, &v);
    EXPECT_STREQ(static_cast<const char*>(v.p), "images/station/progressbar.png");
    {
        // The inner scope ends the second icon's life, so the count must rise by one with
        // SetTexture and fall again with the destructor.
        ZRSegmentedIcon other(nullptr, nullptr, nullptr);
        other.SetTexture(t);
        EXPECT_EQ(t->m_refcount, held + 1);
    }
    EXPECT_EQ(t->m_refcount, held);
    // Fewer than three numbers: a file name.
    icon.SetImage("c12,3", 0);
    // Read as a colour, the 12 would have given about 0.05. The texture pointer can still be read
    // below because the cache keeps its own reference.
    EXPECT_EQ(icon.m_material.diffuse.r, 1);
    EXPECT_EQ(t->m_refcount, held - 1);  // released
    v.i = 3;
    // Bits 4 and 8 are added to the value given: 3 becomes 15.
    icon.SetAttr(71, &v);
    EXPECT_EQ(icon.m_material.flags, 15u);
}

TEST_F(Skins, AnInvisibleFrameWithFlagBitOneDrawsOnlyItsChildren)
{
    CaptureRenderer* gl = sup->Renderer();
    ZRWnd root(nullptr, nullptr);
    root.SetSize(800, 600);
    GWindow frame(nullptr, &root);
    frame.SetPos(10, 10);
    ZRSegmentedIcon child("images/station/progressbar.png", nullptr, &frame);
    child.SetPos(20, 20);
    struct Case {
        float alpha;
        uint32_t flags;
        size_t drawn;
    };
    // The frame is left out when alpha is 0 and bit 1 is set, as in 31. With 12 the bit is clear,
    // and with 0.5 the frame is still partly visible, so both draw frame and child.
    const Case cases[] = {{1, 31, 2}, {0, 31, 1}, {0, 12, 2}, {0.5f, 13, 2}};
    for (const Case& k : cases) {
        gl->m_drawn.clear();
        frame.m_material.diffuse.a = k.alpha;
        frame.m_material.flags = k.flags;
        frame.Draw(gl);
        EXPECT_EQ(gl->m_drawn.size(), k.drawn) << k.alpha << " " << k.flags;
    }
    // Clipped away (or an empty clip), nothing is drawn, children neither.
    frame.m_material.diffuse.a = 1;
    gl->m_drawn.clear();
    // The frame begins at 10,10, wholly outside a root of 5 by 5. Restoring the root's size brings
    // both draws back, the frame before its child.
    root.SetSize(5, 5);
    frame.Draw(gl);
    EXPECT_TRUE(gl->m_drawn.empty());
    root.SetSize(800, 600);
    frame.Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 2u);
    // Nine cells of two triangles, three indices each.
    EXPECT_EQ(gl->m_drawn[0].numindices, 54);
    EXPECT_EQ(gl->m_drawn[0].flags, ZRPRIM_SCREENPIXELS);
    EXPECT_EQ(gl->m_drawn[1].texture, "images/station/progressbar.png");
}

TEST_F(Skins, FramedWindowStyles)
{
    GWindow w(nullptr, nullptr);
    EXPECT_EQ(w.m_width, 224);
    EXPECT_EQ(w.m_height, 192);
    EXPECT_EQ(w.m_material.flags, 31u);
    EXPECT_EQ(w.m_primitive.data.trianglearray.numindices, 54);
    struct Case {
        int byte;
        int style;
        const char* image;
        float insets[4];
        float minw, minh;
    };
    // The byte set is not the style read back: 9 becomes 65, while 12 and 200 both give 0. The
    // style's lowest bit is the orientation and swaps the first and third insets, as 64 against 65
    // and 0 against 1 show.
    const Case cases[] = {
        {9, 65, "images/station/hud_display.png", {8, 12, 18, 8}, 44, 48},
        {8, 64, "images/station/hud_display.png", {18, 12, 8, 8}, 44, 48},
        {12, 0, "", {44, 92, 20, 76}, 224, 192},
        {200, 0, "", {44, 92, 20, 76}, 224, 192},
        {1, 1, "", {20, 92, 44, 76}, 224, 192},
        {5, 33, "", {20, 36, 44, 20}, 224, 192},
        {6, 48, "", {18, 18, 18, 18}, 52, 52},
        {11, 81, "images/station/hud_logpanel_display.tga", {13, 7, 13, 3}, 58, 48},
    };
    for (const Case& k : cases) {
        ZRAttrValue v{};
        v.i = k.byte;
        w.SetAttr(0, &v);
        ASSERT_EQ(w.GetAttr(0, &v), ZRATTR_INT);
        EXPECT_EQ(v.i, k.style) << k.byte;
        EXPECT_EQ(w.m_orientation, k.style & 1) << k.byte;
        w.GetAttr(13, &v);
        EXPECT_STREQ(static_cast<const char*>(v.p), k.image) << k.byte;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(w.GetInsets()[i], k.insets[i]) << k.byte << " inset " << i;
        // Asking for far too little makes the window settle at the minimum of its style.
        w.SetSize(1, 1);
        EXPECT_NEAR(w.m_width, k.minw, 1e-3) << k.byte;
        EXPECT_NEAR(w.m_height, k.minh, 1e-3) << k.byte;
    }
    // Six indices fewer than 54: one cell, two triangles, is left out.
    w.SetStyle(2, 0, false);
    EXPECT_EQ(w.m_primitive.data.trianglearray.numindices, 48);
    w.SetInsets(1, 2, 3, 4);
    EXPECT_EQ(w.GetInsets()[3], 4);
}

// An icon's four UV values are its image rectangle; a frame's are its insets, while the frame's
// image rectangle stays reachable as a segmented icon's.
TEST_F(Skins, UVValuesOfIconsAndFrames)
{
    ZRWnd parent(nullptr, nullptr);
    ZRSegmentedIcon icon(nullptr, nullptr, &parent);
    float got[4];
    icon.GetUV(got);
    EXPECT_EQ(std::vector<float>(got, got + 4), (std::vector<float>{0, 0, 1, 1}));
    const float uv[4] = {0.25f, 0.5f, 0.75f, 1};
    icon.SetUV(uv);
    icon.GetUV(got);
    EXPECT_EQ(std::vector<float>(got, got + 4), std::vector<float>(uv, uv + 4));

    GWindow frame(nullptr, &parent);
    frame.GetUV(got);
    EXPECT_EQ(std::vector<float>(got, got + 4), (std::vector<float>{44, 92, 20, 76}));
    const float insets[4] = {5, 6, 7, 8};
    frame.SetUV(insets);
    EXPECT_EQ(std::vector<float>(frame.GetInsets(), frame.GetInsets() + 4), std::vector<float>(insets, insets + 4));
    frame.GetUV(got);
    EXPECT_EQ(std::vector<float>(got, got + 4), std::vector<float>(insets, insets + 4));
    // Through the base reference the same object answers with its image rectangle, through its own
    // type with its insets. GetUV must therefore go by the static type; a virtual one would return
    // the insets in both places.
    ZRSegmentedIcon& asIcon = frame;
    asIcon.SetSegments(uv);
    asIcon.GetUV(got);
    EXPECT_EQ(std::vector<float>(got, got + 4), std::vector<float>(uv, uv + 4));
    frame.GetUV(got);
    EXPECT_EQ(got[0], 5);
}

TEST_F(Skins, TexturedStripSlidesItsTexture)
{
    ZRWnd parent(nullptr, nullptr);
    parent.SetSize(100, 100);
    ZR2DLine strip(1, nullptr, &parent);
    EXPECT_EQ(strip.m_material.flags, 15u);
    strip.SetPos(10, 10);
    strip.SetSize(50, 0);
    strip.Animate(0.5f);  // no texture: nothing moves
    EXPECT_EQ(strip.m_phase, 0);
    strip.SetImage("images/station/progressbar.png");
    ZRTexture* t = strip.m_material.textures[0];
    ASSERT_NE(t, nullptr);
    const int held = t->m_refcount;
    EXPECT_EQ(t->m_flags, 257u);
    EXPECT_TRUE(strip.WantsUpdates());
    // Five steps of 0.3 add up to 1.5, and the phase keeps just the fraction, 0.5. It is added to
    // v at both ends, 10 and 0, so the texture slides without stretching.
    for (int i = 0; i < 5; i++)
        strip.Animate(0.3f);
    EXPECT_NEAR(strip.m_phase, 0.5f, 1e-5);  // 1.5 wrapped
    EXPECT_NEAR(strip.m_texcoords[1], 10 + 0.5f, 1e-5);
    EXPECT_NEAR(strip.m_texcoords[5], 0 + 0.5f, 1e-5);
    // Taking the image away drops the strip's reference and ends its wish for updates, but the
    // strip itself is still drawn.
    strip.SetImage(nullptr);
    EXPECT_FALSE(strip.WantsUpdates());
    EXPECT_EQ(t->m_refcount, held - 1);
    CaptureRenderer* gl = sup->Renderer();
    gl->m_drawn.clear();
    strip.Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 1u);
    EXPECT_EQ(gl->m_drawn[0].type, ZRPRIM_TRISTRIP);
    ZR2DLine plain(0, nullptr, &parent);
    plain.SetImage("images/station/progressbar.png");  // plain lines take no texture
    EXPECT_EQ(plain.m_material.textures[0], nullptr);
    plain.SetRenderFlags(1);
    EXPECT_EQ(plain.m_material.flags, 13u);
}

}  // namespace
