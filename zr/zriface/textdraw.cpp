/*
 * Lays out a text string as batches of glyph quads and draws them, with word wrap, alignment,
 * tabs, inline colour codes and one highlighted character. Setters store a value and mark the
 * layout dirty; the next draw or width query clears the mark and rebuilds the quads in m_pen, so
 * several changes cost one layout. The same glyph walk also runs in a measure-only mode, which
 * turns a byte index into a position or a point into a byte index. Indices throughout count bytes
 * of the text, colour codes included. Layout works in the window's own coordinates, while the
 * measuring walk starts at 0, 0 and its callers add or subtract the position.
 */
#include "zr/zriface/textdraw.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/srgb.h"

namespace {

// The shared formatting buffer of SetTextf.
char s_formatBuffer[255];

// Takes either letter case. Any other character counts as 0, so a malformed colour code still
// gives a colour rather than stopping the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// A tab stop is four advances of 'A', or of glyph 127 when the set ends before 'A'. With a
// tracking of 10 and a scale of 1 the stops lie 40 apart.
float TabWidth(const AFontSelection& sel)
{
    const AFontGlyph& a = AFont::GlyphOf(*sel.set, sel.set->lastcode < 'A' ? 127 : 'A');
    return float(a.tracking) * sel.scale * 4.0f;
}

// Moves w on to the next stop: with t = 40, a w of 50 gives floor(2.2501) * 40 = 80, and a w of
// exactly 40 also gives 80. The extra 0.0001 makes a width that rounding left just short of a stop
// count as on it. A zero t leaves w alone and avoids the division.
float Tab(float w, float t)
{
    return t > 0 ? floorf(w / t + 1.0001f) * t : w;
}

}  // namespace

CTextDraw::CTextDraw(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_TEXT) {}

CTextDraw::CTextDraw(const char* text, CmdTarget* owner, ZRWnd* parent, float x, float y, float fontsize)
    : ZRWnd(owner, parent, ZRWND_KIND_TEXT)
{
    SetText(text);
    SetPos(x, y);
    SetFontSize(fontsize);
}

CTextDraw::~CTextDraw()
{
    m_pen.Empty();
}

void CTextDraw::SetText(const char* text)
{
    if (!text)
        text = "";
    // Setting the same text again keeps the finished layout, so callers may do it every frame.
    if (m_text == text)
        return;
    m_text = text;
    MarkDirty();
}

// The result is cut to 254 characters plus the terminator. The buffer is shared by all objects of
// this class, so its contents last only until the next call.
void CTextDraw::SetTextf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(s_formatBuffer, sizeof s_formatBuffer, format, args);
    va_end(args);
    SetText(s_formatBuffer);
}

void CTextDraw::SetFontSize(float size)
{
    m_fontsize = size;
    MarkDirty();
    m_width = 0;
}

void CTextDraw::SetFont(const char* name)
{
    m_font = AFont::GetFont(name);
    MarkDirty();
}

void CTextDraw::SetAlignment(int alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        MarkDirty();
    }
}

// Reads four floats: r, g, b, a. They are used as given, whereas the colours of inline codes are
// converted from sRGB to linear.
void CTextDraw::SetColor(const float* c)
{
    if (c[0] != m_color.r || c[1] != m_color.g || c[2] != m_color.b || c[3] != m_color.a) {
        m_color = gcolor(c[0], c[1], c[2], c[3]);
        MarkDirty();
    }
}

void CTextDraw::SetColor(float r, float g, float b)
{
    const float c[4] = {r, g, b, m_color.a};
    SetColor(c);
}

void CTextDraw::SetAlpha(float a)
{
    const float c[4] = {m_color.r, m_color.g, m_color.b, a};
    SetColor(c);
}

// An integer argument picks this overload, which changes the alpha alone: 255 gives 1.0 and 128
// about 0.502.
void CTextDraw::SetColor(int alpha)
{
    SetAlpha(float(alpha) * (1.0f / 255.0f));
}

void CTextDraw::SetHighlightColor(const float* c)
{
    if (c[0] != m_highlightcolor.r || c[1] != m_highlightcolor.g || c[2] != m_highlightcolor.b ||
        c[3] != m_highlightcolor.a) {
        m_highlightcolor = gcolor(c[0], c[1], c[2], c[3]);
        MarkDirty();
    }
}

void CTextDraw::SetHighlightIndex(int index)
{
    m_highlightindex = index;
    MarkDirty();
}

// The dirty mark is a bit of the same m_layoutflags, so the wrap bit is set or cleared without
// touching the others.
void CTextDraw::SetWordWrap(bool on)
{
    m_layoutflags = on ? (m_layoutflags | kWordWrap) : (m_layoutflags & ~kWordWrap);
    MarkDirty();
}

void CTextDraw::SetHangingIndent(bool on)
{
    m_layoutflags = on ? (m_layoutflags | kHangingIndent) : (m_layoutflags & ~kHangingIndent);
    MarkDirty();
}

void CTextDraw::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    MarkDirty();
}

void CTextDraw::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    MarkDirty();
}

// Layout copies the parent's clip rectangle into m_pen, so a changed rectangle takes effect only
// through a new layout.
void CTextDraw::UpdateClipRects()
{
    ZRWnd::UpdateClipRects();
    MarkDirty();
}

// The id decides which member of value is read: the integer, the float or the pointer. A null font
// name or highlight colour is ignored, and unlisted ids go to the base class.
void CTextDraw::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 8:
        SetAlignment(value->i);
        break;
    case 28:
        SetFontSize(value->f);
        break;
    case 29:
        if (value->p)
            SetFont(static_cast<const char*>(value->p));
        break;
    case 62:
        if (value->p)
            SetHighlightColor(static_cast<const float*>(value->p));
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

// Fetches the default font on first use and keeps it in m_font. AddGlyphs reads m_font directly,
// so its callers must come through here first.
AFont* CTextDraw::Font()
{
    if (!m_font)
        m_font = AFont::GetDefaultFont();
    return m_font;
}

AFontSelection CTextDraw::GetGlyphSet()
{
    return Font()->SelectGlyphSet(m_sizesnap, m_fontsize);
}

float CTextDraw::GetLineHeight()
{
    const AFontSelection sel = GetGlyphSet();
    return sel.set ? float(sel.set->size) * sel.scale : 0.0f;
}

float CTextDraw::GetCharWidth(int c)
{
    const AFontSelection sel = GetGlyphSet();
    return sel.set ? float(AFont::GlyphOf(*sel.set, c).tracking) * sel.scale : 0.0f;
}

// Runs a pending layout first, since m_textwidth is a result of Layout. With word wrap it is the
// widest of the lines that fell within the clip's height.
float CTextDraw::GetTextWidth()
{
    if (IsDirty()) {
        m_layoutflags &= ~kDirty;
        Layout();
    }
    return m_textwidth;
}

// Measures the first n bytes; a negative n or one past the end means the whole text. With word
// wrap a line break starts a new width and the widest wins: "ab", a newline and "cde" at 10 per
// glyph give max(20, 30) = 30. Without it the break counts as a glyph.
float CTextDraw::MeasureText(int n)
{
    const AFontSelection sel = GetGlyphSet();
    if (!sel.set)
        return 0;
    const size_t len = m_text.size();
    const size_t count = (n < 0 || size_t(n) > len) ? len : size_t(n);
    const float tab = TabWidth(sel);
    float w = 0, m = 0;
    for (size_t i = 0; i < count; i++) {
        const unsigned char c = static_cast<unsigned char>(m_text[i]);
        if (c == 9) {
            w = Tab(w, tab);
        } else if ((c == 10 || c == 13) && (m_layoutflags & kWordWrap)) {
            m = fmaxf(m, w);
            w = 0;
        } else if (c == 127) {
            // The code's bytes carry no width.
            i += (i + 1 < len && m_text[i + 1] == 'o') ? 1 : 6;
        } else {
            w += float(AFont::GlyphOf(*sel.set, c).tracking) * sel.scale;
        }
    }
    return fmaxf(m, w);
}

// Handles the byte 127 at i and returns how many bytes the code takes: 2 for the restoring form, 7
// for the marker with six hex digits, 0 when there is no complete code, which leaves state
// unchanged. Digits "ff8000" give 1.0, 0.502 and 0 before the conversion to linear.
size_t CTextDraw::ApplyColorCode(size_t i, size_t end, ColorState& state) const
{
    if (i + 1 < end && m_text[i + 1] == 'o') {
        state.current = state.restore;
        return 2;
    }
    // All six digits must lie within the run (and so before the text's terminator).
    if (i + 6 < end && i + 6 < m_text.size()) {
        auto at = [&](size_t k) { return m_text[k]; };
        // One level is remembered: after two colours in a row, a restore goes back to the first of
        // them, not to the base colour.
        state.restore = state.current;
        float c[4];
        for (size_t k = 0; k < 3; k++)
            c[k] = float(HexDigit(at(i + 1 + 2 * k)) * 16 + HexDigit(at(i + 2 + 2 * k))) / 255.0f;
        // The digits carry no alpha, so the text's current one is carried over.
        c[3] = state.current.a;
        SRGBToLinear(c, c);
        state.current = gcolor(c[0], c[1], c[2], c[3]);
        return 7;
    }
    return 0;
}

// Rebuilds m_pen from nothing, first noting the screen size that Draw compares against. Without a
// glyph set, or with the text starting beyond the clip's right or bottom edge, the pen stays
// empty.
void CTextDraw::Layout()
{
    m_screenwidth = float(GetHMDXSize());
    m_screenheight = float(GetHMDYSize());
    m_pen.Empty();
    const AFontSelection sel = Font()->SelectGlyphSet(m_sizesnap, m_fontsize);
    if (!sel.set)
        return;
    if (m_parent) {
        memcpy(m_pen.clip, m_parent->m_clip, sizeof m_pen.clip);
    } else {
        m_pen.clip[0] = 0;
        m_pen.clip[1] = 0;
        m_pen.clip[2] = m_screenwidth;
        m_pen.clip[3] = m_screenheight;
    }
    if ((m_y > m_pen.clip[3] && !(m_layoutflags & kWordWrap)) || m_x > m_pen.clip[2])
        return;
    const float lineheight = float(sel.set->size) * sel.scale;
    ColorState state{m_color, m_color};
    if (!(m_layoutflags & kWordWrap)) {
        // One line: every byte counts with its own glyph (glyph 127 for those outside the set).
        float width = 0;
        for (char ch : m_text)
            width += float(AFont::GlyphOf(*sel.set, static_cast<unsigned char>(ch)).tracking) * sel.scale;
        m_textwidth = width;
        if (m_y + lineheight >= m_pen.clip[1] && m_x + width >= m_pen.clip[0] && m_y < m_pen.clip[3])
            AddGlyphs(m_pen, 0, m_text.size(), state, sel, m_x, m_y, width, false, nullptr);
        return;
    }
    // The room left from the text's x to the parent's right edge: a parent at 100 with width 400
    // and a text at 150 leave 350.
    const float wrap = m_parent ? m_parent->m_width - (m_x - m_parent->m_x) : m_screenwidth;
    const size_t len = m_text.size();
    m_textwidth = 0;
    float indent = 0;
    float y = m_y;
    size_t pos = 0;
    while (pos < len) {
        AFont::Line line = AFont::MeasureLine(sel, m_text.c_str(), pos, len, pos != 0, wrap - indent);
        if (line.start >= len)
            break;
        // Every line takes at least one byte, so a glyph wider than the wrap width still moves on.
        if (line.end <= line.start)
            line.end = line.start + 1;
        // Lines wholly above or below the clip make no quads, but y still advances for them below.
        if (y + lineheight >= m_pen.clip[1] && y < m_pen.clip[3]) {
            AddGlyphs(m_pen, line.start, line.end - line.start, state, sel, m_x + indent, y, line.width, false,
                      nullptr);
            if (line.width > m_textwidth)
                m_textwidth = line.width;
        } else {
            // Only the line's colour codes take effect, so that later lines keep their colours.
            for (size_t i = line.start; i < line.end; i++)
                if (m_text[i] == 127) {
                    const size_t used = ApplyColorCode(i, line.end, state);
                    if (used)
                        i += used - 1;
                }
        }
        if (m_pen.clip[3] > m_screenheight)
            m_pen.clip[3] = m_screenheight;
        // A line continued by wrapping is indented by 50, while one that follows a newline starts
        // at the margin again. The indent also narrows the next line's wrap width.
        if (m_layoutflags & kHangingIndent)
            indent = m_text[line.end - 1] == '\n' ? 0.0f : 50.0f;
        y += lineheight;
        pos = line.end;
    }
}

// Walks count bytes from start and returns how many it passed, relative to start. With xlimit it
// stops once the pen reaches the limit, which is how a point is turned into an index. linewidth
// matters only for right and centre alignment.
int CTextDraw::AddGlyphs(Pen2D& pen, size_t start, size_t count, ColorState& state, const AFontSelection& sel,
                         float x, float y, float linewidth, bool measureonly, const float* xlimit)
{
    const float avail = m_parent ? m_parent->m_width - (m_x - m_parent->m_x) : pen.clip[2] - pen.clip[0];
    // Unscaled glyphs of a snapping set are placed on whole pixels, so the start position is
    // rounded down.
    const bool whole = sel.scale == 1.0f && sel.snap;
    float linestart = x;
    if (m_alignment == kAlignRight)
        linestart = x + avail - linewidth;
    else if (m_alignment == kAlignCentre)
        linestart = x + (avail - linewidth) / 2;
    if (whole) {
        linestart = floorf(linestart);
        y = floorf(y);
    }
    pen.x = linestart;
    pen.y = y;
    const float tab = TabWidth(sel);
    const float lineheight = float(sel.set->size) * sel.scale;
    const size_t end = start + count < m_text.size() ? start + count : m_text.size();
    const bool disabled = (m_flags & ZRWND_DISABLED) || (m_parent && (m_parent->m_flags & ZRWND_DISABLED));
    // The bytes passed and the pen's x around the last one, for the index under a limit.
    size_t passed = 0;
    float before = pen.x, after = pen.x;
    for (size_t i = start; i < end; i++) {
        if (xlimit && pen.x >= *xlimit)
            break;
        unsigned c = static_cast<unsigned char>(m_text[i]);
        if (c == 0)
            break;
        before = pen.x;
        size_t used = 1;
        if (c == 9) {
            // Stops are counted from the line's own start, so alignment or an indent does not
            // shift them against the text.
            pen.x = Tab(pen.x - linestart, tab) + linestart;
        } else if (c == 10 || c == 13) {
            float nx = x;
            if (m_alignment == kAlignCentre)
                nx += avail / 2;
            else if (m_alignment == kAlignRight)
                nx += avail;
            pen.x = whole ? floorf(nx) : nx;
            pen.y += lineheight;
        } else {
            // An incomplete code returns 0, and the byte 127 is then drawn as an ordinary glyph.
            const size_t code = c == 127 ? ApplyColorCode(i, end, state) : 0;
            if (code) {
                used = code;
            } else {
                if (c != 127 && (c < 32 || c >= 160)) {
                    printf("CTextDraw warning: trying to display character %u 0x%02x ('%c')\n", c, c, int(c));
                    fflush(stdout);
                    c = 127;
                }
                const bool hl = int(i) == m_highlightindex;
                // A disabled text or parent keeps the running colour even on the highlighted
                // character.
                const gcolor& color = hl && !disabled ? m_highlightcolor : state.current;
                m_font->DrawChar(&pen, sel, int(c), color, hl, measureonly);
            }
        }
        after = pen.x;
        passed += used;
        i += used - 1;
    }
    // Picks the nearer side of the last glyph: for one from 10 to 20, a limit of 14 lies before
    // the middle at 15 and gives the index before it, while 16 gives the one after. A colour code
    // has no width, so it never causes the step back.
    int index = int(passed);
    if (xlimit && passed > 0 && (before + after) / 2 > *xlimit)
        index--;
    return index;
}

// Mode 0 reads *index and writes *x and *y; mode 1 reads *x and *y and writes *index. Positions
// are relative to the text's own corner. The glyph walk is measure-only here, with a local pen, so
// m_pen and the dirty mark stay as they are.
void CTextDraw::LocateChar(int mode, int* index, float* x, float* y)
{
    Font();
    const AFontSelection sel = GetGlyphSet();
    const int len = int(m_text.size());
    if (mode == 0) {
        *x = 0;
        *y = 0;
    }
    if (!sel.set) {
        if (mode == 1)
            *index = 0;
        return;
    }
    Pen2D pen;
    const float sw = float(GetHMDXSize()), sh = float(GetHMDYSize());
    if (m_parent) {
        memcpy(pen.clip, m_parent->m_clip, sizeof pen.clip);
    } else {
        pen.clip[0] = 0;
        pen.clip[1] = 0;
        pen.clip[2] = sw;
        pen.clip[3] = sh;
    }
    ColorState state{m_color, m_color};
    const float lineheight = float(sel.set->size) * sel.scale;
    int target = mode == 0 ? *index : 0;
    // An index out of range, such as the -1 passed by GetTextHeight, means the end of the text.
    if (target < 0 || target > len)
        target = len;

    if (!(m_layoutflags & kWordWrap)) {
        float width = 0;
        for (char ch : m_text)
            width += float(AFont::GlyphOf(*sel.set, static_cast<unsigned char>(ch)).tracking) * sel.scale;
        if (mode == 0) {
            AddGlyphs(pen, 0, size_t(target), state, sel, 0, 0, width, true, nullptr);
            *x = pen.x;
            *y = pen.y;
        } else {
            const float limit = *x;
            *index = AddGlyphs(pen, 0, size_t(len), state, sel, 0, 0, width, true, &limit);
        }
        pen.Empty();
        return;
    }

    float wrap;
    if (m_parent)
        wrap = m_parent->m_width - (m_x - m_parent->m_x);
    else
        wrap = m_width != 0 ? m_width : sw;
    struct Line {
        size_t start, end;
        float width, indent, y;
    };
    // The wrapped lines are collected first, because the index search below needs the start of the
    // line after the one it looks at.
    std::vector<Line> lines;
    float indent = 0, ly = 0;
    size_t pos = 0;
    while (pos < size_t(len)) {
        AFont::Line line = AFont::MeasureLine(sel, m_text.c_str(), pos, size_t(len), pos != 0, wrap - indent);
        if (line.start >= size_t(len))
            break;
        if (line.end <= line.start)
            line.end = line.start + 1;
        lines.push_back({line.start, line.end, line.width, indent, ly});
        if (m_layoutflags & kHangingIndent)
            indent = m_text[line.end - 1] == '\n' ? 0.0f : 50.0f;
        ly += lineheight;
        pos = line.end;
    }

    if (mode == 1) {
        const float px = *x, py = *y;
        int result = len;
        for (const Line& l : lines) {
            // Takes the first line whose bottom lies below py. With a line height of 20, a py of
            // 20 skips the first line and finds the second. A py above the text finds the first
            // line, and one below the last line leaves the result at the text's end.
            if (l.y + lineheight <= py)
                continue;
            int found = AddGlyphs(pen, l.start, l.end - l.start, state, sel, l.indent, l.y, l.width, true, &px);
            result = int(l.start) + found;
            // A point to the right of a line that ends in a newline gives the index before the
            // newline, so it stays on that line.
            if (px > l.width && result > 0 && m_text[size_t(result - 1)] == '\n')
                result--;
            break;
        }
        *index = result;
        pen.Empty();
        return;
    }

    for (size_t k = 0; k < lines.size(); k++) {
        const Line& l = lines[k];
        // Reaching to the next line's start, not to this line's end, covers bytes skipped between
        // the two. An index equal to that start matches the earlier line first.
        const size_t next = k + 1 < lines.size() ? lines[k + 1].start : size_t(len);
        if (!(l.start <= size_t(target) && size_t(target) <= next))
            continue;
        AddGlyphs(pen, l.start, size_t(target) - l.start, state, sel, l.indent, l.y, l.width, true, nullptr);
        // Bytes hanging past the wrap width put the position at the start of the following line.
        if (pen.x > wrap) {
            *x = 0;
            *y = l.y + lineheight;
        } else {
            *x = pen.x;
            *y = l.y;
        }
        pen.Empty();
        return;
    }
    // No line (an empty text, or only spaces after a wrapped end): the start of the line after.
    *x = 0;
    *y = lines.empty() ? 0 : lines.back().y + lineheight;
    pen.Empty();
}

// The top of the line holding the text's end plus one font size, so an empty text is one font size
// high.
float CTextDraw::GetTextHeight()
{
    int index = -1;
    float x, y;
    LocateChar(0, &index, &x, &y);
    return y + m_fontsize;
}

void CTextDraw::GetCharPos(int index, float* x, float* y)
{
    LocateChar(0, &index, x, y);
    *x += m_x;
    *y += m_y;
}

int CTextDraw::CharIndexAt(float x, float y)
{
    int index = 0;
    float px = x - m_x, py = y - m_y;
    LocateChar(1, &index, &px, &py);
    return index;
}

// Hidden or empty text returns before any layout, so its dirty mark waits for a later draw.
void CTextDraw::Draw(ZRGL* gl)
{
    if (!IsShown() || m_text.empty())
        return;
    const float sw = float(GetHMDXSize()), sh = float(GetHMDYSize());
    // This must come before the dirty check, so that a changed screen size is laid out in the same
    // draw.
    if (sw != m_screenwidth || sh != m_screenheight) {
        MarkDirty();
        m_screenwidth = sw;
        m_screenheight = sh;
        if (m_parent)
            m_parent->SetSize(m_parent->m_width, m_parent->m_height);
    }
    if (IsDirty()) {
        m_layoutflags &= ~kDirty;
        Layout();
    }
    DrawQuadBatches(&m_pen, gl);
    DrawChildren(gl);
}
