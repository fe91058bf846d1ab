/*
 * Loads bitmap fonts from a text description and PNG pages, caches them by name, and measures and
 * draws text with them. LoadFont builds one glyph set per header and fills in texture coordinates
 * once the page sizes are known. SelectGlyphSet picks a set and scale for a requested size, and
 * both MeasureLine and DrawChar work from that selection, advancing by tracking times scale. Codes
 * a set lacks fall back to glyph 127, while codes from 128 to 159 can be added at run time.
 */
#include "zr/zriface/afont.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/kernel/zrsysfuncs.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/batch2d.h"

namespace {

constexpr uint32_t kPageFlags = 0x8000110;
constexpr const char* kReallyDefaultFontName = "default";

// Several names can map to the same pointer, because GetFont stores the default font under each
// name that failed to load.
std::map<std::string, AFont*>& FontCache()
{
    static std::map<std::string, AFont*> cache;
    return cache;
}

AFont* s_defaultFont = nullptr;

bool SimulatedVR()
{
    return g_vrMode != 0 && g_simulatedVR != 0;
}

void ToLower(char* s)
{
    for (; *s; s++)
        *s = char(tolower(static_cast<unsigned char>(*s)));
}

// Tries the path as written, then in lower case. Without a supervisor it yields null, which makes
// LoadFont fail.
ZRTexture* FetchPage(const char* path)
{
    if (!g_supervisor)
        return nullptr;
    ZRTexture* t = g_supervisor->GetTexture(path, kPageFlags);
    if (!t) {
        char lower[300];
        snprintf(lower, sizeof lower, "%s", path);
        ToLower(lower);
        t = g_supervisor->GetTexture(lower, kPageFlags);
    }
    return t;
}

}  // namespace

AFont::AFont()
{
    m_name[0] = 0;
}

namespace {

// No font page is larger than a texture can be.
constexpr int kMaxPageSide = 16384;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

// Closes the file itself, so a caller must return at once and not close it again. Clearing both
// lists keeps a half-read font from being used.
void AFont::RefuseFontLine(const char* name, const char* path, const char* line, MediaFile* file)
{
    LogPrintf("Font %s: %s holds a number out of range: %.80s\n", name, path, line);
    MediaClose(file);
    m_sets.clear();
    m_pages.clear();
}

// A missing text file returns before anything is cleared; a later failure leaves the font with no
// sets and no pages.
bool AFont::LoadFont(const char* name)
{
    char path[300];
    snprintf(path, sizeof path, "fonts/%s.txt", name);
    MediaFile* f = MediaOpen(path, "rb", nullptr);
    if (!f) {
        ToLower(path);
        f = MediaOpen(path, "rb", nullptr);
        if (!f)
            return false;
    }
    m_sets.clear();
    m_pages.clear();
    snprintf(m_name, sizeof m_name, "%s", name);

    // The quads' page rectangles in pixels, until the pages' sizes are known.
    struct PixelRect {
        int l, t, r, b;
    };
    std::vector<PixelRect> rects;  // 96 per set
    char line[1025];
    int size = 16;  // a first header of two numbers has no earlier size to keep
    int values[6] = {0, 0, 0, 0, 0, 0};
    int maxpage = 0;
    bool more = true;
    while (more) {
        // A set header; "#" lines are skipped here only.
        char* got;
        do {
            got = MediaGetLine(line, 1024, f);
        } while (got && line[0] == '#');
        if (!got)
            break;
        // The third number is optional and defaults to the previous set's size: after a header "0
        // 0 24", a header "0 0" also means 24.
        int h[3] = {0, 0, size};
        const int n = sscanf(line, "%d %d %d", &h[0], &h[1], &h[2]);
        if (n < 2)
            break;
        if (!InRange(h[0], INT16_MIN, INT16_MAX) || !InRange(h[1], INT16_MIN, INT16_MAX) || !InRange(h[2], 1, kMaxPageSide)) {
            RefuseFontLine(name, path, line, f);
            return false;
        }
        size = h[2];
        AFontGlyphSet set;
        memset(&set, 0, sizeof set);
        set.header[0] = int16_t(h[0]);
        set.header[1] = int16_t(h[1]);
        set.size = int16_t(size);
        set.lastcode = 127;
        for (int g = 0; g < 96; g++) {
            if (!MediaGetLine(line, 1024, f)) {
                // A file that ends inside a set still yields that set: its remaining glyphs stay
                // zeroed, and the outer loop stops after storing it.
                more = false;
                break;
            }
            // Fewer numbers keep the previous line's values for the rest.
            sscanf(line, "%d %d %d %d %d %d", &values[0], &values[1], &values[2], &values[3], &values[4],
                   &values[5]);
            // Each number must fit its field and a page: a glyph's cell lies within a page.
            if (!InRange(values[0], 0, INT8_MAX) || !InRange(values[1], 0, kMaxPageSide) ||
                !InRange(values[2], 0, kMaxPageSide) || !InRange(values[3], INT8_MIN, INT8_MAX) ||
                !InRange(values[4], INT8_MIN, INT8_MAX) || !InRange(values[5], INT8_MIN, INT8_MAX)) {
                RefuseFontLine(name, path, line, f);
                return false;
            }
            AFontGlyph& glyph = set.glyphs[g];
            glyph.texid = int8_t(values[0]);
            glyph.tracking = int8_t(values[3]);
            glyph.advance = int8_t(values[4]);
            glyph.totalwidth = int8_t(values[5]);
            if (glyph.texid > maxpage)
                maxpage = glyph.texid;
            // The cell starts at the line's x plus advance, which acts as a left offset here. With
            // x 10, y 20, advance 1, totalwidth 6 and size 16, the rectangle runs from 11 to 17
            // across and 20 to 36 down.
            const int left = values[1] + glyph.advance;
            rects.push_back({left, values[2], left + glyph.totalwidth, values[2] + set.size});
        }
        // Pads a short set to 96 entries, so that rects[s * 96 + g] keeps matching glyph g of set
        // s.
        rects.resize((m_sets.size() + 1) * 96, PixelRect{0, 0, 0, 0});
        m_sets.push_back(set);
    }
    MediaClose(f);

    // The pages: as written, then in lower case. A font with a missing page does not load.
    for (int p = 0; p <= maxpage; p++) {
        // Page 0 is requested even if no glyph was read, since maxpage starts at 0.
        snprintf(path, sizeof path, "fonts/%s_%d.png", name, p);
        ZRTexture* t = FetchPage(path);
        if (!t) {
            LogPrintf("Font %s: page %s does not load\n", name, path);
            m_sets.clear();
            m_pages.clear();
            return false;
        }
        m_pages.push_back(t);
    }
    for (size_t s = 0; s < m_sets.size(); s++) {
        for (int g = 0; g < 96; g++) {
            AFontGlyph& glyph = m_sets[s].glyphs[g];
            const PixelRect& r = rects[s * 96 + size_t(g)];
            ZRTexture* page = glyph.texid >= 0 && size_t(glyph.texid) < m_pages.size() ? m_pages[size_t(glyph.texid)] : nullptr;
            // Pixel positions become fractions of the page: x 64 on a page 256 wide gives 0.25. An
            // unknown page size gives 0 instead of a division by zero.
            const float w = page && page->m_width > 0 ? float(page->m_width) : 0.0f;
            const float hgt = page && page->m_height > 0 ? float(page->m_height) : 0.0f;
            glyph.u0 = w > 0 ? float(r.l) / w : 0;
            glyph.u1 = w > 0 ? float(r.r) / w : 0;
            glyph.v0 = hgt > 0 ? float(r.t) / hgt : 0;
            glyph.v1 = hgt > 0 ? float(r.b) / hgt : 0;
        }
    }
    return true;
}

// A failed name is cached as well, so later requests get the default font without trying the files
// again.
AFont* AFont::GetFont(const char* name)
{
    auto& cache = FontCache();
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    AFont* font = new AFont;
    if (!font->LoadFont(name)) {
        delete font;
        font = GetDefaultFont();
    }
    cache[name] = font;
    return font;
}

AFont* AFont::GetDefaultFont()
{
    if (s_defaultFont)
        return s_defaultFont;
    s_defaultFont = new AFont;
    const char* builtin = g_vrMode ? "DejaVuSansCondensed-Bold" : "Play-Bold";
    char name[129];
    g_iniFuncs->GetString("Kestrune", "font", builtin, name, 128, "config.ini");
    // LoadFont clears the lists before reading, so each attempt starts afresh on the same object.
    // The order is the configured name, the built-in one, then the last resort.
    if (!s_defaultFont->LoadFont(name) && !s_defaultFont->LoadFont(builtin) &&
        !s_defaultFont->LoadFont(kReallyDefaultFontName)) {
        // Nothing could show text: the program ends with the reason rather than a failed check.
        LogPrintf("No font could be loaded (fonts/%s.txt, fonts/%s.txt, fonts/%s.txt and their pages); "
                  "the program cannot show text and ends.\n",
                  name, builtin, kReallyDefaultFontName);
        fprintf(stderr, "Fatal Error: no font could be loaded from fonts/ (\"%s\" is the last one tried).\n",
                kReallyDefaultFontName);
        exit(1);
    }
    return s_defaultFont;
}

// Cache entries that alias the default font go first; left in place, they would hand out a deleted
// pointer. Fonts loaded under their own names stay cached.
void AFont::ReleaseDefaultFont()
{
    if (!s_defaultFont)
        return;
    auto& cache = FontCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second == s_defaultFont)
            it = cache.erase(it);
        else
            ++it;
    }
    delete s_defaultFont;
    s_defaultFont = nullptr;
}

int AFont::AddFontTexture(const char* texturename) { return AddPage(GetDefaultFont(), texturename); }

int AFont::AddFontGlyph(const AFontGlyph& glyph) { return AddGlyph(GetDefaultFont(), glyph); }

void AFont::UpdateFontGlyph(int code, const AFontGlyph& glyph, int size)
{
    UpdateGlyph(GetDefaultFont(), code, glyph, size);
}

// Answers the page's index, which is what a glyph's texid refers to, or -1 on failure. A texture
// already in the list under exactly this name is reused.
int AFont::AddPage(AFont* font, const char* texturename)
{
    if (!font || !texturename)
        return -1;
    for (size_t i = 0; i < font->m_pages.size(); i++) {
        const ZRTexture* t = font->m_pages[i];
        if (t && t->m_name && strcmp(t->m_name, texturename) == 0)
            return int(i);
    }
    ZRTexture* t = g_supervisor ? g_supervisor->GetTexture(texturename, kPageFlags) : nullptr;
    if (!t) {
        LogPrintf("Font texture %s does not load\n", texturename);
        return -1;
    }
    font->m_pages.push_back(t);
    return int(font->m_pages.size() - 1);
}

int AFont::AddGlyph(AFont* font, const AFontGlyph& glyph)
{
    if (!font)
        return 0;
    int code = 0;
    // Sets start with lastcode 127 and grow together, so the new glyph gets the same code in each:
    // 128 first, 159 last. The result is 0 when there is no room or no set.
    for (AFontGlyphSet& set : font->m_sets) {
        if (set.lastcode + 1 > 159)
            break;
        set.lastcode = int16_t(set.lastcode + 1);
        set.glyphs[set.lastcode - 32] = glyph;
        code = set.lastcode;
    }
    return code & 0xff;
}

void AFont::UpdateGlyph(AFont* font, int code, const AFontGlyph& glyph, int height)
{
    if (!font || code < 32 || code > 159)
        return;
    // Changes just the first set of exactly this size, and only for a code it already has;
    // otherwise nothing happens.
    for (AFontGlyphSet& set : font->m_sets)
        if (set.size == height && set.lastcode >= code) {
            set.glyphs[code - 32] = glyph;
            return;
        }
}

void AFont::LoadDefaultFontPages()
{
    AFont* font = GetDefaultFont();
    if (!g_supervisor)
        return;
    for (ZRTexture* t : font->m_pages)
        if (t && !t->IsLoaded())
            g_supervisor->EnsureTextureLoaded(t);
}

AFontSelection AFont::SelectGlyphSet(bool snap, float s) const
{
    AFontSelection sel;
    sel.snap = snap;
    // The larger size selects a more detailed set, and the factor of two thirds below undoes the
    // enlargement. A request for 20 looks for 30; a set of 30 then ends at scale 0.667, drawn 20
    // high.
    if (SimulatedVR())
        s *= 1.5f;
    float best = 1000.0f;
    for (const AFontGlyphSet& set : m_sets) {
        const float d = fabsf(s - float(set.size));
        // Stops once the distance grows, so the sets need to be in order of size. A tie goes to
        // the later set: for 12 among 10, 14 and 20, the choice is 14.
        if (d > best)
            break;
        best = d;
        sel.set = &set;
    }
    if (!sel.set)
        return sel;
    // Small snapped text uses the set's own pixel size instead of being resampled: 12 with a set
    // of 14 is drawn at 14.
    if (snap && s > 5 && s <= 17)
        sel.scale = 1.0f;
    else
        sel.scale = sel.set->size ? s / float(sel.set->size) : 1.0f;
    if (SimulatedVR())
        sel.scale *= 0.6666667f;
    // Sizes within a tenth of the set's are drawn unscaled too, such as 19 with a set of 20
    // (0.95).
    if (snap && sel.scale > 0.9f && sel.scale < 1.1f)
        sel.scale = 1.0f;
    return sel;
}

const AFontGlyph& AFont::GlyphOf(const AFontGlyphSet& set, int c)
{
    if (c < 32 || c > set.lastcode)
        c = 127;
    return set.glyphs[c - 32];
}

void AFont::DrawChar(Pen2D* pen, const AFontSelection& sel, int c, const gcolor& color, bool underline,
                     bool measureonly) const
{
    if (!sel.set)
        return;
    const AFontGlyphSet& set = *sel.set;
    if (c < 32 || c > set.lastcode)
        c = 127;
    const AFontGlyph& g = set.glyphs[c - 32];
    const float k = sel.scale;
    const float x0 = pen->x;
    // The pen moves before the early return, so spaces and measuring advance it as drawing does.
    // With x 100, tracking 8, advance 1, totalwidth 6 and scale 2, the pen goes to 116 and the
    // quad spans 102 to 114.
    pen->x += float(g.tracking) * k;
    if (c == 32 || measureonly)
        return;
    const float left = x0 + float(g.advance) * k;
    const float right = left + float(g.totalwidth) * k;
    const float top = pen->y;
    const float bottom = top + float(set.size) * k;
    if (g.texid >= 0 && size_t(g.texid) < m_pages.size()) {
        Batch2D* batch = GetQuadBatch(pen, color, m_pages[size_t(g.texid)]);
        AddQuadToBatch(batch, color, pen, left, top, right, bottom, g.u0, g.v0, g.u1, g.v1);
    }
    if (underline) {
        // The underline is the '_' glyph stretched across this character's cell, starting one unit
        // further left. Its page may differ from the character's, so it asks for its own batch.
        const AFontGlyph& u = set.glyphs['_' - 32];
        if (u.texid >= 0 && size_t(u.texid) < m_pages.size()) {
            Batch2D* batch = GetQuadBatch(pen, color, m_pages[size_t(u.texid)]);
            AddQuadToBatch(batch, color, pen, left - 1, top, right, bottom, u.u0, u.v0, u.u1, u.v1);
        }
    }
}

// len is the end index in text, not a count from start. With trackings of 8 and a limit of 36, "ab
// cd" breaks at index 2 with width 16, because 'd' would reach 40; a next call with skipspaces
// then begins at 'c'.
AFont::Line AFont::MeasureLine(const AFontSelection& sel, const char* text, size_t start, size_t len, bool skipspaces,
                               float limit)
{
    size_t i = start;
    if (skipspaces)
        while (i < len && text[i] == ' ')
            i++;
    Line line{i, i, 0.0f};
    if (i >= len || !sel.set)
        return line;
    const AFontGlyphSet& set = *sel.set;
    const float tab = float(GlyphOf(set, set.lastcode < 'A' ? 127 : 'A').tracking) * sel.scale * 4.0f;
    float w = 0;
    // Starting as if inside a space keeps leading blanks from being recorded as a break point.
    bool inspace = true;
    bool havebreak = false;
    size_t breakat = 0;
    float breakwidth = 0;
    while (i < len) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 13) {
            i++;
        } else if (c == 10) {
            // The newline is consumed by the line but adds no width, so the next line can start at
            // end.
            line.end = i + 1;
            line.width = w;
            return line;
        } else if (c == ' ' || c == 9 || c == 11 || c == 12) {
            // Only the first blank of a run is a break point, which leaves the run's width out of
            // a line broken at spaces. Blanks are not checked against the limit.
            const bool record = !inspace;
            if (record) {
                havebreak = true;
                breakat = i;
                breakwidth = w;
            }
            if (c == 9) {
                // Moves to the next tab stop, even from exactly on one: with stops every 32, both
                // 32 and 40 go to 64. The extra 0.0001 absorbs rounding just below a whole stop.
                w = tab > 0 ? floorf(w / tab + 1.0001f) * tab : w;
                if (record)
                    breakwidth = w;
            } else {
                w += float(GlyphOf(set, ' ').tracking) * sel.scale;
            }
            inspace = true;
            i++;
        } else if (c == 127) {
            // Code 127 starts an escape of two bytes (with 'o') or seven. It is skipped without
            // width and leaves the break state alone.
            if (i + 1 < len && text[i + 1] == 'o')
                i += 2;
            else if (i + 6 < len)  // six digits within the run
                i += 7;
            else
                i++;
        } else {
            const float wn = w + float(GlyphOf(set, c).tracking) * sel.scale;
            if (wn > limit) {
                // Goes back to the last break point; a word with none is cut before the glyph that
                // does not fit.
                if (havebreak) {
                    line.end = breakat;
                    line.width = breakwidth;
                } else {
                    line.end = i;
                    line.width = w;
                }
                return line;
            }
            w = wn;
            // A line may break after a hyphen inside a word, and the hyphen counts in the width.
            // One that follows a blank, as in " -5", stays with what comes next.
            if (c == '-' && !inspace) {
                havebreak = true;
                breakat = i + 1;
                breakwidth = wn;
            }
            inspace = false;
            i++;
        }
    }
    line.end = len < i ? len : i;
    line.width = w;
    return line;
}
