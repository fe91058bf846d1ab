// The window base, the 2D batcher, the bitmap fonts, the text drawer and the mouse cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/batch2d.h"
#include "zr/zriface/gmouse.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrwnd.h"

namespace {

// ---- Window base ----

class Owner : public CmdTarget {
public:
    int OnCommand(uint64_t id, int code, intptr_t value, float, float) override
    {
        log.push_back({id, code, value});
        return 0;
    }
    void OnChar(unsigned char, unsigned) override {}
    int OnKey(int, int, unsigned) override { return 0; }
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override { lostFocus++; }
    struct Entry {
        uint64_t id;
        int code;
        intptr_t value;
    };
    std::vector<Entry> log;
    int lostFocus = 0;
};

TEST(ZRWnd, VisibleBitAndShownThroughAncestors)
{
    ZRWnd root(nullptr, nullptr);
    ZRWnd child(nullptr, &root);
    EXPECT_EQ(root.m_flags, 8u);
    EXPECT_EQ(child.m_parent, &root);
    EXPECT_TRUE(child.IsShown());
    root.SetVisible(0);
    EXPECT_EQ(root.m_flags & 8u, 0u);
    EXPECT_EQ(child.m_flags, 8u);  // the child's own flag is untouched
    EXPECT_FALSE(child.IsShown());
    root.SetVisible(1);
    child.SetVisible(0);
    EXPECT_FALSE(child.IsShown());
    EXPECT_TRUE(root.IsShown());
    // Attribute 20 replaces the flags directly; 67 answers the kind.
    ZRAttrValue v{};
    v.i = 0x29;
    child.SetAttr(20, &v);
    EXPECT_EQ(child.m_flags, 0x29u);
    EXPECT_EQ(child.GetAttr(67, &v), ZRATTR_INT);
    EXPECT_EQ(v.i, 0);
    EXPECT_EQ(child.GetAttr(99, &v), ZRATTR_NONE);
}

TEST(ZRWnd, ChildrenFollowMovesAndClipToTheParent)
{
    ZRWnd root(nullptr, nullptr);
    root.SetSize(100, 100);
    ZRWnd a(nullptr, &root), b(nullptr, &root);
    a.SetPos(90, 10);
    a.SetSize(20, 20);  // sticks out on the right
    b.SetPos(10, 10);
    b.SetSize(10, 10);
    EXPECT_EQ(root.m_firstchild, &a);
    EXPECT_EQ(root.m_lastchild, &b);
    EXPECT_FLOAT_EQ(a.m_clip[2], 100);
    EXPECT_TRUE(a.HitTest(99, 15));
    EXPECT_FALSE(a.HitTest(101, 15));   // outside the parent
    EXPECT_FALSE(b.HitTest(20, 15));    // the right edge is not inside
    root.SetPos(5, 7);
    EXPECT_FLOAT_EQ(a.m_x, 95);
    EXPECT_FLOAT_EQ(a.m_y, 17);
    EXPECT_FLOAT_EQ(a.m_clip[2], 105);
    // AddChild moves a child between parents; a repeated AddChild changes nothing.
    ZRWnd other(nullptr, nullptr);
    other.AddChild(&a);
    other.AddChild(&a);
    EXPECT_EQ(a.m_parent, &other);
    EXPECT_EQ(root.m_firstchild, &b);
    EXPECT_EQ(b.m_prevsibling, nullptr);
    EXPECT_EQ(other.m_firstchild, &a);
    EXPECT_EQ(other.m_lastchild, &a);
}

TEST(ZRWnd, FocusAndMouseNotifications)
{
    Owner owner;
    {
        ZRWnd w(&owner, nullptr);
        w.SetFocus();
        w.SetFocus();  // again: no 175, but 173/174 again
        ASSERT_EQ(owner.log.size(), 2u);
        EXPECT_EQ(owner.log[1].code, 173);
        EXPECT_EQ(owner.log[1].value, 174);
        w.OnMouseEnter();
        w.OnMouseLeave();
        w.OnMouseLeave();  // only once
        ASSERT_EQ(owner.log.size(), 4u);
        EXPECT_EQ(owner.log[2].code, 159);
        EXPECT_EQ(owner.log[3].code, 160);
        EXPECT_EQ(owner.log[3].id, w.m_id);
        w.SetCapture();
    }
    // The dying window leaves no focus and no capture behind.
    EXPECT_EQ(CmdTarget::GetFocus(), nullptr);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    EXPECT_EQ(owner.log.size(), 4u);
}

// ---- Clipped quads and the batcher ----

TEST(ClipQuad, EdgesCutInterpolateAlongTheWholeQuad)
{
    const float clip[4] = {5, 5, 100, 100};
    float pos[12], tex[8];
    ClipBatchQuad(0, 0, 10, 10, 0, 0, 1, 1, 0, clip, pos, tex);
    // Top left, top right, bottom right, bottom left.
    EXPECT_FLOAT_EQ(pos[0], 5);
    EXPECT_FLOAT_EQ(pos[1], 5);
    EXPECT_FLOAT_EQ(tex[0], 0.5f);
    EXPECT_FLOAT_EQ(tex[1], 0.5f);
    EXPECT_FLOAT_EQ(tex[4], 1);  // bottom right keeps its coordinates
    EXPECT_FLOAT_EQ(tex[5], 1);
    EXPECT_FLOAT_EQ(pos[9], 5);   // bottom left x
    EXPECT_FLOAT_EQ(pos[10], 10);
    // Half a turn with the left edge cut: the values come from the texture's right-hand side.
    const float clipLeft[4] = {2.5f, 0, 100, 100};
    ClipImageQuad(0, 0, 10, 10, 0, 0, 1, 1, 3, clipLeft, pos, tex);
    EXPECT_FLOAT_EQ(tex[0], 0.75f);  // top left u: from uR = 1 towards uL = 0
    EXPECT_FLOAT_EQ(tex[1], 1);      // top left v: vB
    EXPECT_FLOAT_EQ(tex[2], 0);      // top right u: uL
}

TEST(Batch2D, QuadsClipAlphaAndBatchesPerTexture)
{
    Pen2D pen;
    pen.clip[2] = pen.clip[3] = 100;
    ZRTexture a, b;
    const gcolor white(1, 1, 1, 1);
    Batch2D* ba = GetQuadBatch(&pen, white, &a);
    EXPECT_EQ(AddQuadToBatch(ba, gcolor(1, 1, 1, 0), &pen, 0, 0, 10, 10, 0, 0, 1, 1), 0);
    EXPECT_EQ(AddQuadToBatch(ba, white, &pen, 200, 0, 210, 10, 0, 0, 1, 1), 0);  // wholly outside
    EXPECT_EQ(ba->VertexCount(), 0);
    EXPECT_EQ(AddQuadToBatch(ba, white, &pen, 100, 0, 110, 10, 0, 0, 1, 1), 1);  // clipped to zero width
    EXPECT_EQ(ba->VertexCount(), 4);
    EXPECT_EQ(ba->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    Batch2D* bb = GetQuadBatch(&pen, white, &b);
    AddQuadToBatch(bb, white, &pen, 0, 0, 10, 10, 0, 0, 1, 1);
    Batch2D* ba2 = GetQuadBatch(&pen, white, &a);
    EXPECT_NE(ba2, ba);  // only the last batch is reused
    EXPECT_EQ(pen.batches.size(), 3u);
    EXPECT_EQ(GetQuadBatch(&pen, white, &a), ba2);

    // 16383 quads fill one batch; the next quad of the same texture opens another.
    Pen2D full;
    full.clip[2] = full.clip[3] = 100;
    for (int i = 0; i < 16384; i++)
        AddQuadToBatch(GetQuadBatch(&full, white, &a), white, &full, 0, 0, 1, 1, 0, 0, 1, 1);
    ASSERT_EQ(full.batches.size(), 2u);
    EXPECT_EQ(full.batches[0]->VertexCount(), 65532);
    EXPECT_EQ(full.batches[1]->VertexCount(), 4);
}

// ---- Fonts and text ----

// Reads the tracking values of the set of that size from a font file: code -> tracking.
std::vector<int> Trackings(const std::string& path, int size)
{
    std::ifstream in(path);
    std::string line;
    std::vector<int> out;
    bool inset = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::vector<int> v;
        int x;
        while (ls >> x)
            v.push_back(x);
        if (v.size() == 3) {
            if (inset)
                break;
            inset = v[2] == size;
        } else if (inset && v.size() == 6) {
            out.push_back(v[3]);
        }
    }
    return out;
}

class WidgetFixture : public FontFixture {};

TEST_F(WidgetFixture, FontFileSetsPagesAndGlyphSetChoice)
{
    // Sets of 12 and 16 whose glyph lines name pages 0 and 2; the file exists only in lower case.
    std::string text = "# fixture\n1 2 12\n";
    for (int i = 0; i < 96; i++)
        text += "0 " + std::to_string(i * 2) + " 0 6 1 4\n";
    text += "3 4 16\n";
    for (int i = 0; i < 96; i++)
        text += std::string(i == 5 ? "2" : "0") + " 0 20 8 0 8\n";
    dir.Write("fonts/mixed.txt", text);
    for (int p : {0, 1, 2})
        std::filesystem::copy_file(dir.Path() / "fonts/default_0.png",
                                   dir.Path() / ("fonts/Mixed_" + std::to_string(p) + ".png"));
    AFont font;
    EXPECT_FALSE(font.LoadFont("nosuchfont"));
    ASSERT_TRUE(font.LoadFont("Mixed"));
    ASSERT_EQ(font.m_sets.size(), 2u);
    EXPECT_EQ(font.m_pages.size(), 3u);
    EXPECT_EQ(font.m_sets[0].size, 12);
    EXPECT_EQ(font.m_sets[0].lastcode, 127);
    // Glyph 3 of the first set: x 6 + advance 1 over a 256-pixel page, width 4, height 12.
    const AFontGlyph& g = font.m_sets[0].glyphs[3];
    EXPECT_FLOAT_EQ(g.u0, 7.0f / 256);
    EXPECT_FLOAT_EQ(g.u1, 11.0f / 256);
    EXPECT_FLOAT_EQ(g.v1, 12.0f / 256);
    struct Case {
        bool snap;
        float size;
        int set;
        float scale;
    } cases[] = {
        {false, 14, 16, 0.875f}, {true, 14, 16, 1.0f}, {false, 13, 12, 13.0f / 12}, {false, 30, 16, 1.875f},
        {true, 17.5f, 16, 1.0f},  // within 10 % snaps
        {true, 20, 16, 1.25f},
    };
    for (const Case& c : cases) {
        AFontSelection sel = font.SelectGlyphSet(c.snap, c.size);
        ASSERT_NE(sel.set, nullptr);
        EXPECT_EQ(sel.set->size, c.set) << c.size;
        EXPECT_NEAR(sel.scale, c.scale, 1e-5) << c.size << " snap " << c.snap;
    }
}

TEST_F(WidgetFixture, SampleFontMeasuresLikeItsFile)
{
    const std::vector<int> t16 = Trackings((dir.Path() / "fonts/default.txt").string(), 16);
    ASSERT_EQ(t16.size(), 96u);
    auto tr = [&](char c) { return float(t16[size_t(c - 32)]); };
    CTextDraw text("Hi there", nullptr, nullptr, 10, 20, 16);
    EXPECT_FLOAT_EQ(text.GetLineHeight(), 16);
    float expected = 0;
    for (char c : std::string("Hi there"))
        expected += tr(c);
    EXPECT_FLOAT_EQ(text.MeasureText(), expected);
    EXPECT_FLOAT_EQ(text.MeasureText(2), tr('H') + tr('i'));
    // A tab at x 0 moves to one tab stop (four advances of "A"); a colour code has no width.
    text.SetText("\tA\x7f" "ff0000B");
    EXPECT_FLOAT_EQ(text.MeasureText(), 4 * tr('A') + tr('A') + tr('B'));
    // A size between two sets takes the larger one on equal distances: 20 from the 16 and 24 sets.
    text.SetFontSize(20);
    EXPECT_FLOAT_EQ(text.GetLineHeight(), 20);
    EXPECT_EQ(text.GetGlyphSet().set->size, 24);
    text.SetFontSize(24);
    EXPECT_FLOAT_EQ(text.GetLineHeight(), 24);
}

TEST_F(WidgetFixture, TextDrawsOneQuadPerGlyphAndOnlyWhenShown)
{
    CaptureRenderer* gl = sup->Renderer();
    CTextDraw text("", nullptr, nullptr, 10, 20, 16);
    text.Draw(gl);  // empty: nothing
    EXPECT_TRUE(gl->m_drawn.empty());
    text.SetText("A B");
    EXPECT_TRUE(text.IsDirty());
    text.Draw(gl);
    EXPECT_FALSE(text.IsDirty());
    text.SetText("A B");
    EXPECT_FALSE(text.IsDirty());  // the same text changes nothing
    ASSERT_EQ(gl->m_drawn.size(), 1u);
    const DrawnPrimitive& p = gl->m_drawn[0];
    EXPECT_EQ(p.type, ZRPRIM_TRIANGLES);
    EXPECT_EQ(p.flags, 0x40);
    EXPECT_EQ(p.numitems, 8);  // the space draws nothing
    EXPECT_EQ(p.numindices, 12);
    EXPECT_EQ(p.materialflags, 45u);
    EXPECT_EQ(p.texture, "fonts/default_1.png");  // the 16 set's page
    EXPECT_FLOAT_EQ(p.positions[1], 20);           // the top at the window's y
    EXPECT_FLOAT_EQ(p.positions[7], 36);           // the bottom one line height lower
    text.SetVisible(0);
    text.Draw(gl);
    EXPECT_EQ(gl->m_drawn.size(), 1u);
}

TEST_F(WidgetFixture, TextColourCodes)
{
    CaptureRenderer* gl = sup->Renderer();
    CTextDraw text("A\x7f" "FF0000B\x7fo" "C", nullptr, nullptr, 0, 0, 16);
    const float blue[4] = {0, 0, 1, 1};
    text.SetColor(blue);
    text.Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 1u);
    const std::vector<float>& c = gl->m_drawn[0].colors;
    ASSERT_EQ(c.size(), 3u * 4 * 4);
    auto vertexColor = [&](int glyph) { return std::vector<float>(c.begin() + glyph * 16, c.begin() + glyph * 16 + 4); };
    EXPECT_EQ(vertexColor(0), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(vertexColor(1), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(vertexColor(2), (std::vector<float>{0, 0, 1, 1}));
}

// The quads of a drawn text as (line top, left x) pairs.
std::vector<std::pair<float, float>> QuadCorners(const DrawnPrimitive& p)
{
    std::vector<std::pair<float, float>> out;
    for (size_t q = 0; q + 12 <= p.positions.size(); q += 12)
        out.push_back({p.positions[q + 1], p.positions[q]});
    return out;
}

TEST_F(WidgetFixture, WordWrapBreaksAtSpacesHyphensAndInsideLongWords)
{
    const std::vector<int> t16 = Trackings((dir.Path() / "fonts/default.txt").string(), 16);
    auto tr = [&](const std::string& s) {
        float w = 0;
        for (char c : s)
            w += float(t16[size_t(c - 32)]);
        return w;
    };
    CaptureRenderer* gl = sup->Renderer();
    struct Case {
        const char* text;
        float width;
        bool hanging;
        std::vector<int> perLine;  // glyph quads per line
        float secondLineX;
    } cases[] = {
        {"AAAA BBBB", tr("AAAA B"), false, {4, 4}, 0},
        {"AA-BBBB", tr("AA-BB"), false, {3, 4}, 0},
        {"AAAAAAAA", tr("AAA") + 1, false, {3, 3, 2}, 0},
        {"AAAAAAAA BB", tr("AAAAAAAA") + 1, true, {8, 2}, 50},
        {"AAAA\nBBBB", 500, true, {4, 4}, 0},  // after a line break the indent is 0
    };
    for (const Case& c : cases) {
        gl->m_drawn.clear();
        ZRWnd parent(nullptr, nullptr);
        parent.SetSize(c.width, 200);
        CTextDraw text(c.text, nullptr, &parent, 0, 0, 16);
        text.SetWordWrap(true);
        text.SetHangingIndent(c.hanging);
        text.Draw(gl);
        ASSERT_EQ(gl->m_drawn.size(), 1u) << c.text;
        std::vector<int> perLine;
        float lastTop = -1, secondX = -1;
        for (auto [top, x] : QuadCorners(gl->m_drawn[0])) {
            if (top != lastTop) {
                perLine.push_back(0);
                if (perLine.size() == 2)
                    secondX = x;
                lastTop = top;
            }
            perLine.back()++;
        }
        EXPECT_EQ(perLine, c.perLine) << c.text;
        const float advanceB = float(AFont::GetDefaultFont()->m_sets[1].glyphs['B' - 32].advance);
        EXPECT_FLOAT_EQ(secondX, c.secondLineX + advanceB) << c.text;
    }
}

TEST_F(WidgetFixture, DefaultFontComesFromTheFallbackName)
{
    AFont* font = AFont::GetDefaultFont();
    EXPECT_STREQ(font->m_name, "default");  // "Play-Bold" is not installed
    EXPECT_EQ(AFont::GetFont("NoSuchFontAnywhere"), font);
    AFont::ReleaseDefaultFont();
    AFont* again = AFont::GetFont("NoSuchFontAnywhere");  // forgotten with the default font
    EXPECT_STREQ(again->m_name, "default");
}

// ---- Mouse cursor ----

const char* const kCursorNames[] = {
    "images/int_mouse_pointer.png", "images/int_mouse_pointer_no_hires.png", "images/int_mouse_pointer_copy.png",
    "images/missing_pointer.png", "images/int_mouse_pointer.png", nullptr,
};
const float kHotSpots[] = {0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0};

TEST_F(WidgetFixture, CursorImagesHotSpotsAndDrawing)
{
    CaptureRenderer* gl = sup->Renderer();
    auto* mouse = new GMouse(kCursorNames, kHotSpots);
    EXPECT_EQ(mouse->GetCount(), 5);
    EXPECT_EQ(mouse->GetCurrentIndex(), 0);
    EXPECT_FLOAT_EQ(mouse->m_imagewidth, 32);
    mouse->SetCursorPos(100, 50);
    mouse->Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 1u);
    const DrawnPrimitive& p = gl->m_drawn[0];
    EXPECT_EQ(p.type, ZRPRIM_TRISTRIP);
    EXPECT_EQ(p.flags, 0x40);
    EXPECT_EQ(p.texture, "images/int_mouse_pointer.png");
    EXPECT_EQ(p.materialflags, 61u);
    EXPECT_EQ(p.positions, (std::vector<float>{100, 50, 0, 132, 50, 0, 100, 82, 0, 132, 82, 0}));
    EXPECT_EQ(p.texcoords, (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));

    // (0.5, 0.5) on the 33 × 33 image: hot spot (16, 16); at extra scale 0.25 the quad runs
    // from 4 pixels left of and above the pointer.
    mouse->SetCursor(1);
    EXPECT_FLOAT_EQ(mouse->m_hotx, 16);
    EXPECT_FLOAT_EQ(mouse->m_hoty, 16);
    mouse->SetScale(0.25f, 0.25f);
    mouse->Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 2u);
    EXPECT_EQ(gl->m_drawn[1].texture, "images/int_mouse_pointer_no_hires.png");
    EXPECT_FLOAT_EQ(gl->m_drawn[1].positions[0], 96);
    EXPECT_FLOAT_EQ(gl->m_drawn[1].positions[1], 46);
    EXPECT_FLOAT_EQ(gl->m_drawn[1].positions[9], 96 + 8.25f);
    mouse->SetScale(1, 1);

    // Out-of-range indices change nothing; a missing image has no size and is not drawn.
    mouse->SetCursor(5);
    mouse->SetCursor(-1);
    EXPECT_EQ(mouse->GetCurrentIndex(), 1);
    mouse->SetCursor(3);
    EXPECT_FLOAT_EQ(mouse->m_imagewidth, 0);
    mouse->Draw(gl);
    EXPECT_EQ(gl->m_drawn.size(), 2u);
    // Hidden: not drawn.
    mouse->SetCursor(2);
    mouse->Show(0);
    mouse->Draw(gl);
    EXPECT_EQ(gl->m_drawn.size(), 2u);
    // A negative alpha is kept without its sign and makes the flags 31.
    const float color[4] = {1, 1, 1, -0.5f};
    mouse->SetCursorColor(2, color);
    EXPECT_FLOAT_EQ(mouse->GetCursorMaterial(2)->diffuse.a, 0.5f);
    EXPECT_EQ(mouse->GetCursorMaterial(2)->flags, 31u);

    // The cursor holds one texture reference per image (the cache keeps its own) until it
    // is destroyed.
    ZRTexture* pointer = (*sup)->FindTexture("images/int_mouse_pointer.png");
    ZRTexture* copy = (*sup)->FindTexture("images/int_mouse_pointer_copy.png");
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pointer->m_refcount, 3);  // images 0 and 4
    EXPECT_EQ(copy->m_refcount, 2);
    delete mouse;
    EXPECT_EQ(pointer->m_refcount, 1);
    EXPECT_EQ(copy->m_refcount, 1);
}

}  // namespace
