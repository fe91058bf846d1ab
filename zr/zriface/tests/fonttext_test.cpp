// The default font's added pages and glyphs, fonts whose pages are missing, and where the
// text drawer places each byte (checked against a model that works from the font file's
// glyph table alone).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "zr/zriface/afont.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/textdraw.h"

namespace {

class FontText : public FontFixture {};

AFontGlyph Glyph(int texid, int tracking)
{
    AFontGlyph g{};
    g.texid = int8_t(texid);
    g.tracking = int8_t(tracking);
    g.u1 = g.v1 = 1;
    return g;
}

TEST_F(FontText, AddedPagesAndGlyphsOfTheDefaultFont)
{
    AFont* font = AFont::GetDefaultFont();
    ASSERT_EQ(font->m_sets.size(), 3u);  // 12, 16 and 24
    const size_t pages = font->m_pages.size();

    // A page of a texture already held comes back; a new one is appended; one that does
    // not load gives no page.
    const int icons = AFont::AddFontTexture("images/int_mouse_pointer.png");
    EXPECT_EQ(icons, int(pages));
    EXPECT_EQ(AFont::AddFontTexture("images/int_mouse_pointer.png"), icons);
    EXPECT_EQ(AFont::AddFontTexture("fonts/default_0.png"), 0);
    EXPECT_EQ(AFont::AddFontTexture("images/no_such_icon.png"), -1);
    EXPECT_EQ(font->m_pages.size(), pages + 1);

    // Every set takes the glyph at its next code; the code is the last set's.
    EXPECT_EQ(AFont::AddFontGlyph(Glyph(icons, 20)), 128);
    for (const AFontGlyphSet& s : font->m_sets) {
        EXPECT_EQ(s.lastcode, 128);
        EXPECT_EQ(s.glyphs[128 - 32].tracking, 20);
    }
    // The text drawer now measures code 128 with it.
    CTextDraw text("\x80", nullptr, nullptr, 0, 0, 16);
    EXPECT_FLOAT_EQ(text.MeasureText(), 20);

    // Only the first set that holds the code with that size changes.
    AFont::UpdateFontGlyph(128, Glyph(icons, 33), 16);
    EXPECT_EQ(font->m_sets[1].glyphs[96].tracking, 33);
    EXPECT_EQ(font->m_sets[0].glyphs[96].tracking, 20);
    AFont::UpdateFontGlyph(129, Glyph(icons, 44), 16);  // beyond the set's last code
    AFont::UpdateFontGlyph(128, Glyph(icons, 44), 15);  // no set of that size
    EXPECT_EQ(font->m_sets[1].glyphs[97].tracking, 0);
    EXPECT_EQ(font->m_sets[1].glyphs[96].tracking, 33);

    // A set that is full stops the walk: the sets after it are not changed either.
    font->m_sets[1].lastcode = 159;
    EXPECT_EQ(AFont::AddFontGlyph(Glyph(icons, 7)), 129);  // only the 12 set
    EXPECT_EQ(font->m_sets[0].lastcode, 129);
    EXPECT_EQ(font->m_sets[2].lastcode, 128);
    font->m_sets[0].lastcode = 159;
    EXPECT_EQ(AFont::AddFontGlyph(Glyph(icons, 7)), 0);
    // The code's low 8 bits: a set at 255 would answer 0 for 256.
    std::vector<AFontGlyphSet> saved = font->m_sets;
    font->m_sets.clear();
    EXPECT_EQ(AFont::AddFontGlyph(Glyph(icons, 7)), 0);
    font->m_sets = saved;

    AFont::LoadDefaultFontPages();
    for (ZRTexture* t : font->m_pages)
        EXPECT_TRUE(t->IsLoaded());
}

TEST_F(FontText, AFontWithAMissingPageDoesNotLoadAndTheDefaultChainGoesOn)
{
    // Two fonts whose files name page 1, which is missing: the configured-by-default
    // "Play-Bold" and "Broken".
    std::string text = "0 0 16\n";
    for (int i = 0; i < 96; i++)
        text += std::string(i == 3 ? "1" : "0") + " 0 0 8 0 8\n";
    dir.Write("fonts/Play-Bold.txt", text);
    dir.Write("fonts/Broken.txt", text);
    for (const char* page : {"fonts/Play-Bold_0.png", "fonts/Broken_0.png"})
        std::filesystem::copy_file(dir.Path() / "fonts/default_0.png", dir.Path() / page);
    AFont font;
    EXPECT_FALSE(font.LoadFont("Broken"));
    EXPECT_TRUE(font.m_sets.empty());
    EXPECT_TRUE(font.m_pages.empty());
    AFont* fallback = AFont::GetFont("Broken");
    EXPECT_EQ(fallback, AFont::GetDefaultFont());
    EXPECT_STREQ(fallback->m_name, "default");
    ASSERT_FALSE(fallback->m_sets.empty());
}

TEST_F(FontText, GlyphTableNumbersOutOfRangeAreRefused)
{
    // Each line a glyph of a good table but for one number; the page itself is fine. The
    // large numbers once overflowed the rectangle arithmetic.
    std::filesystem::copy_file(dir.Path() / "fonts/default_0.png", dir.Path() / "fonts/Edge_0.png");
    struct Case {
        const char* header;
        const char* glyph;
        bool loads;
    } cases[] = {
        {"0 0 16", "0 0 0 8 0 8", true},
        {"0 0 16", "0 16384 16384 127 -128 127", true},
        {"0 0 16", "0 2147483647 0 8 0 8", false},
        {"0 0 16", "0 0 2147483647 8 0 8", false},
        {"0 0 16", "0 -1 0 8 0 8", false},
        {"0 0 16", "300 0 0 8 0 8", false},
        {"0 0 16", "-1 0 0 8 0 8", false},
        {"0 0 16", "0 0 0 128 0 8", false},
        {"0 0 16", "0 0 0 8 -129 8", false},
        {"0 0 16", "0 0 0 8 0 1000", false},
        {"0 0 2147483647", "0 0 0 8 0 8", false},
        {"0 0 0", "0 0 0 8 0 8", false},
        {"70000 0 16", "0 0 0 8 0 8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " / " + c.glyph);
        std::string text = std::string(c.header) + "\n";
        for (int i = 0; i < 96; i++)
            text += std::string(i == 5 ? c.glyph : "0 0 0 8 0 8") + "\n";
        dir.Write("fonts/Edge.txt", text);
        AFont font;
        EXPECT_EQ(font.LoadFont("Edge"), c.loads);
        EXPECT_EQ(font.m_sets.empty(), !c.loads);
    }
}

// The working folder of a death test's child, which ends in exit(): the fixture's destructor
// never runs there, so an exit handler removes it.
std::filesystem::path s_childFolder;

void RemoveChildFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(s_childFolder, ec);
}

TEST_F(FontText, NoDefaultFontEndsWithAMessageNotAFailedCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            s_childFolder = dir.Path();
            std::atexit(RemoveChildFolder);
            AFont::ReleaseDefaultFont();
            std::filesystem::remove_all(dir.Path() / "fonts");
            AFont::GetDefaultFont();
        },
        testing::ExitedWithCode(1), "no font could be loaded from fonts/");
}

// ---- Where each byte lies ----

struct ModelAnswers {
    std::map<int, std::pair<float, float>> pos;  // index -> x, y
    std::vector<std::array<int, 3>> at;          // x, y, index
};

ModelAnswers RunModel(const WidgetTempDir& dir, const std::string& text, float wrap)
{
    dir.Write("model_text.bin", text);
    const std::string cmd = "/usr/bin/python3 " + std::string(KR_SOURCE_DIR) +
                            "/zr/zriface/tests/textlayout_model.py '" + (dir.Path() / "fonts/default.txt").string() +
                            "' 16 " + std::to_string(wrap) + " '" + (dir.Path() / "model_text.bin").string() + "'";
    ModelAnswers out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        int i, x, y;
        float fx, fy;
        if (sscanf(line, "pos %d %f %f", &i, &fx, &fy) == 3)
            out.pos[i] = {fx, fy};
        else if (sscanf(line, "at %d %d %d", &x, &y, &i) == 3)
            out.at.push_back({x, y, i});
    }
    pclose(p);
    return out;
}

void CheckAgainstModel(CTextDraw& draw, const ModelAnswers& model, const std::string& what)
{
    ASSERT_EQ(model.pos.size(), draw.m_text.size() + 1) << what;
    const size_t batches = draw.GetPen().batches.size();
    const bool dirty = draw.IsDirty();
    for (auto& [i, xy] : model.pos) {
        float x, y;
        draw.GetCharPos(i, &x, &y);
        EXPECT_NEAR(x - draw.m_x, xy.first, 1e-3) << what << " index " << i;
        EXPECT_NEAR(y - draw.m_y, xy.second, 1e-3) << what << " index " << i;
    }
    for (auto& a : model.at)
        EXPECT_EQ(draw.CharIndexAt(draw.m_x + float(a[0]), draw.m_y + float(a[1])), a[2])
            << what << " at " << a[0] << "," << a[1];
    // Locating measures in a pen of its own: the prepared drawing is untouched.
    EXPECT_EQ(draw.GetPen().batches.size(), batches);
    EXPECT_EQ(draw.IsDirty(), dirty);
}

TEST_F(FontText, CharPositionsAndIndicesMatchTheGlyphTableModel)
{
    // One line: tabs, a colour code and its restore, a byte outside the set.
    const std::string line = "Tab\there, \x7f" "ff8000orange\x7fo and\t\xc8 done\x7f";
    CTextDraw one(line.c_str(), nullptr, nullptr, 30, 40, 16);
    ModelAnswers m1 = RunModel(dir, line, 0);
    CheckAgainstModel(one, m1, "one line");
    EXPECT_FLOAT_EQ(one.GetTextHeight(), 16);  // one line: y 0 plus the font size

    // Word wrap within the window's own width (no parent): a long word cut inside, a
    // hyphenated word, a line break, colour codes across lines, runs of spaces.
    std::string para =
        "The quick brown fox jumps over the lazy dog; a well-known sentence-with-hyphens "
        "and an extraordinarilylongwordthatcannotfitononeline.\nNew\x7f" "00ff00 paragraph\x7fo    with  spaces "
        "that wrap";
    CTextDraw wrapped(para.c_str(), nullptr, nullptr, 12, 8, 16);
    wrapped.SetSize(150, 0);
    wrapped.SetWordWrap(true);
    ModelAnswers m2 = RunModel(dir, para, 150);
    CheckAgainstModel(wrapped, m2, "wrapped");
    float x, y;
    wrapped.GetCharPos(-1, &x, &y);
    EXPECT_FLOAT_EQ(wrapped.GetTextHeight(), y - wrapped.m_y + 16);
    EXPECT_GT(wrapped.GetTextHeight(), 3 * 16);
}

TEST_F(FontText, AColourCodeNeedsAllSixDigitsBeforeTheEnd)
{
    // Five digits at the end: byte 127 and the digits are drawn as glyphs; locating never
    // answers past the text.
    CaptureRenderer* gl = sup->Renderer();
    struct Case {
        const char* text;
        size_t quads;  // glyphs drawn
    };
    const Case cases[] = {
        {"A\x7f" "FF000", 7},   // 127 and five digits: all drawn
        {"A\x7f" "FF0000", 1},  // a whole code: only "A"
        {"A\x7f", 2},           // 127 last: glyph 127
        {"A\x7fo", 1},          // a restore code
    };
    for (const Case& k : cases) {
        gl->m_drawn.clear();
        CTextDraw t(k.text, nullptr, nullptr, 0, 0, 16);
        t.Draw(gl);
        ASSERT_EQ(gl->m_drawn.size(), 1u) << k.text;
        EXPECT_EQ(gl->m_drawn[0].positions.size(), k.quads * 4 * 3) << k.text;
        const int len = int(strlen(k.text));
        EXPECT_EQ(t.CharIndexAt(1000, 5), len) << k.text;
        t.SetWordWrap(true);
        EXPECT_EQ(t.CharIndexAt(1000, 5), len) << k.text;
    }
}

TEST_F(FontText, SetColorForms)
{
    CTextDraw t("x", nullptr, nullptr, 0, 0, 16);
    t.GetTextWidth();
    ASSERT_FALSE(t.IsDirty());
    t.SetColor(255);  // alpha already 1
    EXPECT_FALSE(t.IsDirty());
    t.SetColor(51);
    EXPECT_TRUE(t.IsDirty());
    EXPECT_FLOAT_EQ(t.m_color.a, 0.2f);
    EXPECT_FLOAT_EQ(t.m_color.r, 1);
}

}  // namespace
