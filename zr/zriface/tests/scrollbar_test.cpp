// The scroll bar: layout of the track, arrows and thumb; range rules; what each press, drag,
// key and pan tells the owner; the arrow repeat and the glide against a model of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/zrscrollbar.h"

namespace {

class Owner : public CmdTarget {
public:
    int OnCommand(uint64_t, int code, intptr_t value, float x, float) override
    {
        codes.push_back(code);
        values.push_back(value);
        positions.push_back(x);
        return 0;
    }
    void OnChar(unsigned char, unsigned) override {}
    int OnKey(int, int, unsigned) override { return 0; }
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override {}
    void Clear()
    {
        codes.clear();
        values.clear();
        positions.clear();
    }
    std::vector<int> codes;
    std::vector<intptr_t> values;
    std::vector<float> positions;
};

// A parent that records the keys and buttons reaching it.
class Parent : public ZRWnd {
public:
    Parent() : ZRWnd(nullptr, nullptr) {}
    int OnKey(int key, int down, unsigned) override
    {
        keys.push_back(key * 2 + down);
        return 1;
    }
    std::vector<int> keys;
};

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.SetPos(0, 0);
        parent.SetSize(800, 600);
    }
    void TearDown() override
    {
        if (CmdTarget::GetCapture())
            CmdTarget::GetCapture()->ReleaseCapture();
        if (CmdTarget::GetFocus())
            CmdTarget::GetFocus()->KillFocus();
    }
    std::unique_ptr<ZRScrollBar> Bar(float x, float y, float w, float h, float min, float max, float page)
    {
        auto b = std::make_unique<ZRScrollBar>(&owner, &parent);
        b->SetPos(x, y);
        b->SetSize(w, h);
        b->SetRange(min, max, page);
        return b;
    }
    static std::string Run(const std::string& args)
    {
        const std::string cmd =
            "/usr/bin/python3 " + std::string(KR_SOURCE_DIR) + "/zr/zriface/tests/scrollbar_model.py " + args;
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    }
    QuietLog quiet;
    Parent parent;
    Owner owner;
};

TEST_F(ScrollBarTest, LayoutTable)
{
    const struct {
        float w, h;
        int noarrows;
        float min, max, page, pos;
        int horizontal, attr56;
        float trackstart, trackend, thumbstart, thumbend;
    } cases[] = {
        // 16 exceeds the 8 px left between full arrows: each arrow takes a third.
        {16, 40, 0, 0, 100, 100, 0, 0, 1, 40.0f / 3, 80.0f / 3, 40.0f / 3, 80.0f / 3},
        // Full arrows, half the content visible, at the middle of the range.
        {16, 200, 0, 0, 100, 50, 50, 0, 1, 16, 184, 16 + 42, 16 + 42 + 84},
        // No arrows: the track spans the bar.
        {16, 200, 1, 0, 100, 50, 100, 0, 1, 0, 200, 100, 200},
        // As wide as high: laid out horizontally, yet 1 for attribute 56.
        {30, 30, 0, 0, 10, 5, 0, 1, 1, 10, 20, 10, 15},
        // Wider than high: horizontal and 3.
        {200, 16, 0, 10, 20, 5, 20, 1, 3, 16, 184, 16 + 84, 184},
    };
    for (const auto& c : cases) {
        auto b = std::make_unique<ZRScrollBar>(&owner, &parent);
        ZRAttrValue v{};
        v.i = c.noarrows;
        b->SetAttr(0, &v);
        b->SetPos(0, 0);
        b->SetSize(c.w, c.h);
        b->SetRange(c.min, c.max, c.page);
        b->SetScrollPos(c.pos);
        const std::string what = std::to_string(int(c.w)) + "x" + std::to_string(int(c.h));
        EXPECT_EQ(b->m_horizontal, c.horizontal) << what;
        EXPECT_EQ(b->GetAttr(56, &v), ZRATTR_INT);
        EXPECT_EQ(v.i, c.attr56) << what;
        EXPECT_FLOAT_EQ(b->m_trackstart, c.trackstart) << what;
        EXPECT_FLOAT_EQ(b->m_trackend, c.trackend) << what;
        EXPECT_FLOAT_EQ(b->m_thumbstart, c.thumbstart) << what;
        EXPECT_FLOAT_EQ(b->m_thumbend, c.thumbend) << what;
    }
}

TEST_F(ScrollBarTest, QuadsAlongTheAxisWithCapsAndTransposedTexture)
{
    // A 10-px thumb: caps of 5. Track 16..184 (168 px), fraction 10/168.
    auto b = Bar(100, 50, 16, 200, 0, 168, 10);
    const float* ts = b->m_positions[ZRScrollBar::kThumbStart];
    const float* tm = b->m_positions[ZRScrollBar::kThumbMiddle];
    const float* te = b->m_positions[ZRScrollBar::kThumbEnd];
    // Strip order: top left, top right, bottom left, bottom right.
    EXPECT_FLOAT_EQ(ts[1], 66);
    EXPECT_FLOAT_EQ(ts[7], 71);
    EXPECT_FLOAT_EQ(tm[1], 71);
    EXPECT_FLOAT_EQ(tm[7], 71);
    EXPECT_FLOAT_EQ(te[1], 71);
    EXPECT_FLOAT_EQ(te[7], 76);
    // Track caps of 8 px with v 0-0.5, the middle row 0.5, 0.5-1; u across the bar.
    const float* cap = b->m_positions[ZRScrollBar::kTrackStart];
    EXPECT_FLOAT_EQ(cap[0], 100);
    EXPECT_FLOAT_EQ(cap[3], 116);
    EXPECT_FLOAT_EQ(cap[1], 50);
    EXPECT_FLOAT_EQ(cap[7], 58);
    const float* tc = b->m_texcoords[ZRScrollBar::kTrackStart];
    EXPECT_FLOAT_EQ(tc[0], 0);
    EXPECT_FLOAT_EQ(tc[1], 0);
    EXPECT_FLOAT_EQ(tc[2], 1);
    EXPECT_FLOAT_EQ(tc[5], 0.5f);
    const float* mid = b->m_texcoords[ZRScrollBar::kTrackMiddle];
    EXPECT_FLOAT_EQ(mid[1], 0.5f);
    EXPECT_FLOAT_EQ(mid[5], 0.5f);
    const float* arrow = b->m_positions[ZRScrollBar::kArrowSecond];
    EXPECT_FLOAT_EQ(arrow[1], 234);
    EXPECT_FLOAT_EQ(arrow[7], 250);

    // Horizontal: v runs along x, u across from the top.
    auto h = Bar(0, 0, 200, 16, 0, 10, 10);
    const float* p = h->m_positions[ZRScrollBar::kTrackStart];
    const float* t = h->m_texcoords[ZRScrollBar::kTrackStart];
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(t[2 * i], p[3 * i + 1] / 16) << i;      // u from y
        EXPECT_FLOAT_EQ(t[2 * i + 1], p[3 * i] / 16) << i;      // v from x over the 8-px cap
    }
}

TEST_F(ScrollBarTest, RangeRules)
{
    auto b = Bar(0, 0, 16, 200, 0, 100, 20);
    b->SetScrollPos(50);
    // The page beyond the maximum, or not above 0, becomes the maximum.
    for (float page : {0.0f, -3.0f, 150.0f}) {
        b->SetRange(0, 100, page);
        EXPECT_FLOAT_EQ(b->m_page, 100) << page;
        EXPECT_FLOAT_EQ(b->m_fraction, 1) << page;
        EXPECT_FLOAT_EQ(b->m_pos, 0);
    }
    // A maximum below the minimum (attribute 12, as scripts reach it) is raised to it.
    ZRAttrValue v{};
    v.i = 40;
    b->SetAttr(11, &v);
    v.i = 10;
    b->SetAttr(12, &v);
    EXPECT_FLOAT_EQ(b->m_min, 40);
    EXPECT_FLOAT_EQ(b->m_max, 40);
    EXPECT_FLOAT_EQ(b->m_fraction, 1);
    EXPECT_FLOAT_EQ(b->m_thumbstart, b->m_trackstart);
    EXPECT_FLOAT_EQ(b->m_thumbend, b->m_trackend);
    // Positions clamp into the range.
    b->SetRange(0, 100, 10);
    b->SetScrollPos(500);
    EXPECT_EQ(b->GetAttr(10, &v), ZRATTR_INT);
    EXPECT_EQ(v.i, 100);
    b->SetScrollPos(-5);
    b->GetAttr(10, &v);
    EXPECT_EQ(v.i, 0);
}

TEST_F(ScrollBarTest, PressesDragsAndWheel)
{
    auto b = Bar(0, 0, 16, 200, 0, 100, 50);  // track 16-184, thumb 16-100
    b->SetScrollPos(50);                     // thumb 58-142
    const struct {
        unsigned flags;
        float y;
        std::vector<int> codes;
        int state;
        int handled;
    } cases[] = {
        {9, 10, {131}, 2, 1},     // first arrow
        {8, 10, {}, 0, 1},        // its release
        {9, 16, {131}, 2, 1},     // at the track start: still the arrow
        {8, 16, {}, 0, 1},
        {9, 190, {132}, 3, 1},    // second arrow
        {8, 190, {}, 0, 1},
        {9, 30, {133}, 0, 1},     // track before the thumb
        {9, 160, {134}, 0, 1},    // after it
        {9 | 0x80, 100, {133}, 0, 1},  // wheel bits with the left-button bit
        {9 | 0x40, 100, {134}, 0, 1},
        {1 | 0x80, 100, {}, 0, 0},     // without: not the bar's
        {9, 300, {}, 0, 1},       // outside: nothing
    };
    for (const auto& c : cases) {
        owner.Clear();
        EXPECT_EQ(b->OnMouseButton(c.flags, 0, 8, c.y), c.handled) << c.flags << " at " << c.y;
        EXPECT_EQ(owner.codes, c.codes) << c.flags << " at " << c.y;
        EXPECT_EQ(b->m_state, c.state) << c.flags << " at " << c.y;
    }
    EXPECT_FALSE(b->WantsUpdates());

    // Dragging the thumb: 137 with the new position, the bar itself stays; 138 at release.
    owner.Clear();
    b->OnMouseButton(9, 0, 8, 100);
    EXPECT_EQ(CmdTarget::GetCapture(), b.get());
    EXPECT_EQ(b->OnMouseMove(0, 8, 121), 1);  // 21 px of 84 free: a quarter of the range
    EXPECT_EQ(owner.codes, std::vector<int>{137});
    EXPECT_FLOAT_EQ(owner.positions[0], 75);
    EXPECT_FLOAT_EQ(b->m_pos, 50);
    b->OnMouseMove(0, 8, 400);
    EXPECT_FLOAT_EQ(owner.positions[1], 100);  // clamped
    b->SetScrollPos(100);
    b->OnMouseButton(8, 0, 8, 400);
    EXPECT_EQ(owner.codes, (std::vector<int>{137, 137, 138}));
    EXPECT_FLOAT_EQ(owner.positions[2], 100);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);

    // Hover over the arrows.
    b->OnMouseMove(0, 8, 5);
    EXPECT_FLOAT_EQ(b->m_hover, 1);
    b->OnMouseMove(0, 8, 195);
    EXPECT_FLOAT_EQ(b->m_hover, 2);
    b->OnMouseLeave();
    EXPECT_FLOAT_EQ(b->m_hover, 0);

    // A whole range visible: the thumb does not drag.
    owner.Clear();
    b->SetRange(0, 0, 1);
    b->OnMouseButton(9, 0, 8, 100);
    EXPECT_EQ(b->m_state, 1);
    EXPECT_EQ(b->OnMouseMove(0, 8, 150), 0);
    EXPECT_TRUE(owner.codes.empty());

    // A disabled bar or one without an owner sends nothing.
    b->OnMouseButton(8, 0, 8, 150);
    owner.Clear();
    b->SetRange(0, 100, 50);
    b->SetDisabled(1);
    EXPECT_EQ(b->OnMouseButton(9, 0, 8, 10), 1);
    EXPECT_TRUE(owner.codes.empty());
    ZRScrollBar lone(nullptr, &parent);
    lone.SetPos(0, 0);
    lone.SetSize(16, 200);
    lone.SetRange(0, 100, 50);
    EXPECT_EQ(lone.OnMouseButton(9, 0, 8, 10), 1);
    EXPECT_EQ(lone.OnKey(3841, 1, 0), 1);
    lone.OnMouseButton(8, 0, 8, 10);
}

TEST_F(ScrollBarTest, KeysOfTheBarsAxis)
{
    auto v = Bar(0, 0, 16, 200, 0, 100, 50);
    auto h = Bar(0, 0, 200, 16, 0, 100, 50);
    const struct {
        int key;
        int vcode, hcode;  // 0: bubbled to the parent
    } cases[] = {
        {3841, 135, 135}, {3844, 136, 136}, {3851, 133, 133}, {3852, 134, 134},
        {3870, 131, 0},   {7955, 131, 0},   {3871, 132, 0},   {7956, 132, 0},
        {3868, 0, 131},   {7957, 0, 131},   {3869, 0, 132},   {7958, 0, 132},
        {'a', 0, 0},
    };
    for (const auto& c : cases) {
        for (auto [bar, code] : {std::pair{v.get(), c.vcode}, std::pair{h.get(), c.hcode}}) {
            owner.Clear();
            parent.keys.clear();
            bar->OnKey(c.key, 1, 0x1234);
            if (code) {
                EXPECT_EQ(owner.codes, std::vector<int>{code}) << c.key;
                EXPECT_EQ(owner.values[0], 0x1234);
                EXPECT_TRUE(parent.keys.empty());
            } else {
                EXPECT_TRUE(owner.codes.empty()) << c.key;
                EXPECT_EQ(parent.keys, std::vector<int>{c.key * 2 + 1}) << c.key;
            }
        }
    }
    // Releases bubble on.
    owner.Clear();
    parent.keys.clear();
    v->OnKey(3841, 0, 0);
    EXPECT_TRUE(owner.codes.empty());
    EXPECT_EQ(parent.keys, std::vector<int>{3841 * 2});
}

TEST_F(ScrollBarTest, ArrowRepeatFollowsTheModel)
{
    auto b = Bar(0, 0, 16, 200, 0, 100, 50);
    const float dt = 0.007f;
    const int frames = 200;
    std::string got;
    b->OnMouseButton(9, 0, 8, 5);
    for (size_t i = 0; i < owner.codes.size(); i++)
        got += "0 " + std::to_string(owner.codes[i]) + "\n";
    EXPECT_TRUE(b->WantsUpdates());
    for (int f = 1; f <= frames; f++) {
        owner.Clear();
        b->Animate(dt);
        for (int c : owner.codes)
            got += std::to_string(f) + " " + std::to_string(c) + "\n";
    }
    const std::string want = Run("repeat 0.007 200");
    ASSERT_FALSE(want.empty()) << "the model needs /usr/bin/python3";
    EXPECT_EQ(got, want);
    // 131 at once, after 0.38 s (frame 55), then every 0.05 s.
    EXPECT_NE(got.find("\n55 131\n"), std::string::npos);
    b->OnMouseButton(8, 0, 8, 5);
    EXPECT_FALSE(b->WantsUpdates());
    owner.Clear();
    b->Animate(1);
    EXPECT_TRUE(owner.codes.empty());
}

TEST_F(ScrollBarTest, PanReanchorsAndFlickGlidesLikeTheModel)
{
    // L = 100, maximum 100, page 50: m = (200 / 100) x 50 / 100 = 1.
    auto b = Bar(0, 0, 16, 100, 0, 100, 50);
    float at[2] = {0, 50};
    b->OnCommand(0, 139, reinterpret_cast<intptr_t>(at), 0, 0);
    at[1] = 40;
    b->OnCommand(0, 140, reinterpret_cast<intptr_t>(at), 0, 0);
    ASSERT_EQ(owner.codes, std::vector<int>{137});
    EXPECT_FLOAT_EQ(owner.positions[0], 10);
    // Beyond the top: clamped, and the pan starts again from there.
    at[1] = 80;
    b->OnCommand(0, 140, reinterpret_cast<intptr_t>(at), 0, 0);
    EXPECT_FLOAT_EQ(owner.positions[1], 0);
    at[1] = 70;
    b->OnCommand(0, 140, reinterpret_cast<intptr_t>(at), 0, 0);
    EXPECT_FLOAT_EQ(owner.positions[2], 10);

    // A flick with scaled velocity 5: -500 clamped to -400, then decaying.
    auto g = Bar(0, 0, 16, 100, 0, 100000, 50000);
    g->SetScrollPos(60000);
    owner.Clear();
    float start[2] = {0, 50};
    g->OnCommand(0, 139, reinterpret_cast<intptr_t>(start), 0, 0);
    // m = (100100 / 100000) x 50000 / 100: a pointer velocity of 5 / m.
    const float m = (100.0f + 100000.0f) / 100000.0f * 50000.0f / 100.0f;
    g->OnCommand(0, 141, reinterpret_cast<intptr_t>(start), 0, 5 / m);
    EXPECT_FLOAT_EQ(g->m_velocity, -400);
    EXPECT_TRUE(g->WantsUpdates());
    std::string got;
    for (int f = 1; f <= 300 && g->WantsUpdates(); f++) {
        owner.Clear();
        g->Animate(0.01f);
        char line[64];
        if (!owner.codes.empty()) {
            snprintf(line, sizeof line, "%d %.3f\n", f, double(owner.positions[0]));
            got += line;
        } else {
            snprintf(line, sizeof line, "stop %d\n", f);
            got += line;
        }
    }
    const std::string want = Run("glide 0.01 300 5 60000 0 100000");
    ASSERT_FALSE(want.empty());
    // Compare tick by tick, positions within a float's rounding.
    std::vector<std::string> a, w;
    for (auto [text, out] : {std::pair<const std::string*, std::vector<std::string>*>{&got, &a}, {&want, &w}}) {
        size_t p = 0, q;
        while ((q = text->find('\n', p)) != std::string::npos) {
            out->push_back(text->substr(p, q - p));
            p = q + 1;
        }
    }
    ASSERT_EQ(a.size(), w.size());
    for (size_t i = 0; i < a.size(); i++) {
        int fa = 0, fw = 0;
        double pa = 0, pw = 0;
        if (a[i].rfind("stop", 0) == 0) {
            EXPECT_EQ(a[i], w[i]);
            continue;
        }
        ASSERT_EQ(sscanf(a[i].c_str(), "%d %lf", &fa, &pa), 2);
        ASSERT_EQ(sscanf(w[i].c_str(), "%d %lf", &fw, &pw), 2) << w[i];
        EXPECT_EQ(fa, fw);
        EXPECT_NEAR(pa, pw, 0.05) << a[i] << " / " << w[i];
    }
    EXPECT_FALSE(g->WantsUpdates());
    EXPECT_EQ(g->m_velocity, 0);
}

TEST_F(ScrollBarTest, DrawsEightQuadsWithTheSkinAndHoverImages)
{
    WidgetTempDir dir;
    if (!dir.RunPart("60-scrollbarskins.sh"))
        GTEST_SKIP() << "the skins need /usr/bin/python3 with PIL";
    CaptureSupervisor sup;
    parent.SetSize(800, 600);
    auto b = Bar(10, 10, 16, 200, 0, 100, 50);
    CaptureRenderer* gl = sup.Renderer();
    auto names = [&] {
        std::vector<std::string> n;
        for (const DrawnPrimitive& d : gl->m_drawn) {
            n.push_back(d.texture.substr(d.texture.rfind('/') + 1));
            EXPECT_EQ(d.type, ZRPRIM_TRISTRIP);
            EXPECT_EQ(d.flags, ZRPRIM_SCREENPIXELS);
            EXPECT_EQ(d.materialflags, 45u);
        }
        gl->m_drawn.clear();
        return n;
    };
    b->Draw(gl);
    const std::string bg = "scrollbar_background.png", th = "scrollbar_button.png";
    EXPECT_EQ(names(), (std::vector<std::string>{bg, bg, bg, "scrollbar_button_up.png", "scrollbar_button_down.png",
                                                 th, th, th}));
    b->OnMouseMove(0, 15, 205);
    b->Draw(gl);
    EXPECT_EQ(names()[4], "scrollbar_button_down_sel.png");
    b->OnMouseMove(0, 15, 100);
    b->SetFocus();
    b->Draw(gl);
    const auto focused = names();
    EXPECT_EQ(focused[3], "scrollbar_button_up_sel.png");
    EXPECT_EQ(focused[4], "scrollbar_button_down_sel.png");
    ZRAttrValue v{};
    v.i = 1;
    b->SetAttr(0, &v);
    b->Draw(gl);
    EXPECT_EQ(names().size(), 6u);
    // An image by attribute; the skin folder from config.ini.
    v.p = "images/station/scrollbar_button_up.png";
    b->SetAttr(53, &v);
    v.i = 1;
    b->SetAttr(71, &v);
    EXPECT_EQ(b->GetAttr(71, &v), ZRATTR_INT);
    EXPECT_EQ(v.i, 13);
    b.reset();
    dir.Write("config.ini", "[Kestrune]\nskin=images/other/\n");
    std::filesystem::create_directories(dir.Path() / "images/other");
    std::filesystem::copy_file(dir.Path() / "images/station/scrollbar_background.png",
                               dir.Path() / "images/other/scrollbar_background.png");
    ZRScrollBar other(&owner, &parent);
    ASSERT_NE(other.m_materials[0].textures[0], nullptr);
    EXPECT_STREQ(other.m_materials[0].textures[0]->m_name, "images/other/scrollbar_background.png");
}

}  // namespace
