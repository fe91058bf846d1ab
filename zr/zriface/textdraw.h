// CTextDraw: the window that shows a piece of text in one colour, font and size. The text
// is laid out into glyph quads (AFont) collected in a Pen2D and drawn every frame without
// rebuilding until something changes. Tabs expand to four advances of "A"; byte 127 starts
// an inline colour code (127 "o" restores the colour, 127 and six hex digits RRGGBB set it);
// bytes 10 and 13 break lines.
#pragma once

#include <string>

#include "zr/math/gcolor.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/batch2d.h"
#include "zr/zriface/zrwnd.h"

class CTextDraw : public ZRWnd {
public:
    // Layout flags.
    enum : uint32_t { kDirty = 1, kWordWrap = 2, kHangingIndent = 8 };
    // Alignments.
    enum : int { kAlignCentre = 0, kAlignLeft = 1, kAlignRight = 2 };

    CTextDraw(CmdTarget* owner, ZRWnd* parent);
    // As above, then the text, SetPos (x, y), the font size and the window width 0.
    CTextDraw(const char* text, CmdTarget* owner, ZRWnd* parent, float x, float y, float fontsize);
    ~CTextDraw() override;

    // Null counts as empty; an unchanged text does not mark the layout dirty.
    void SetText(const char* text);
    // printf-style into one buffer shared by every text drawer (at most 254 characters kept).
    void SetTextf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* GetText() const { return m_text.c_str(); }
    // Marks dirty and sets the window width to 0.
    void SetFontSize(float size);
    float GetFontSize() const { return m_fontsize; }
    void SetFont(const char* name);
    void SetSizeSnap(bool on) { m_sizesnap = on; }
    void SetAlignment(int alignment);
    // Four floats; dirty only when a component differs.
    void SetColor(const float* color);
    void SetColor(float r, float g, float b);  // keeps the alpha
    void SetAlpha(float a);
    void SetColor(int alpha);  // the alpha alone, 0 to 255
    void SetHighlightColor(const float* color);
    void SetHighlightIndex(int index);
    // Layout flags 2 and 8; both always mark the layout dirty.
    void SetWordWrap(bool on);
    void SetHangingIndent(bool on);

    // ---- ZRWnd (the position, size and clip changes mark the layout dirty) ----
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void UpdateClipRects() override;
    void SetAttr(int id, ZRAttrValue* value) override;
    // A shown, non-empty text: re-lays out when dirty or when the window size changed, then
    // draws the prepared batches, then the children.
    void Draw(ZRGL* gl) override;

    // The glyph set, scale and snap flag for the font size.
    AFontSelection GetGlyphSet();
    // The glyph set's size times the scale (0 for a font without sets).
    float GetLineHeight();
    float GetCharWidth(int c);
    // Lays out when dirty, then the width the layout recorded.
    float GetTextWidth();
    // The width of the first n bytes (-1 or more than the length: the whole text).
    float MeasureText(int n = -1);
    // The y after the last character (LocateChar mode 0) plus the font size.
    float GetTextHeight();
    // Where the byte at the index lies (-1: the end), in screen pixels.
    void GetCharPos(int index, float* x, float* y);
    // The byte index under a screen point.
    int CharIndexAt(float x, float y);
    // The layout repeated, measuring only, in a pen of its own; positions relative to the
    // window's top-left corner. Mode 0: *index (-1: the length) to *x, *y; mode 1: the
    // point *x, *y to *index.
    void LocateChar(int mode, int* index, float* x, float* y);
    bool IsDirty() const { return (m_layoutflags & kDirty) != 0; }
    const Pen2D& GetPen() const { return m_pen; }

    std::string m_text;
    gcolor m_color{1, 1, 1, 1};
    Pen2D m_pen;
    AFont* m_font = nullptr;
    int m_highlightindex = -1;
    gcolor m_highlightcolor{1.0f / 255.0f, 241.0f / 255.0f, 1, 1};
    float m_fontsize = 16;
    float m_screenwidth = 0, m_screenheight = 0;
    float m_textwidth = 0;
    bool m_sizesnap = true;
    uint32_t m_layoutflags = kDirty;
    int m_alignment = kAlignLeft;

private:
    struct ColorState {
        gcolor current;
        gcolor restore;
    };
    void MarkDirty() { m_layoutflags |= kDirty; }
    AFont* Font();
    void Layout();
    // Emits count bytes from the text offset as one run at (x, y) into the pen (only moving
    // it when measuring). With an x limit the run stops once the pen reaches it; the answer
    // is the index within the run of the byte under the limit.
    int AddGlyphs(Pen2D& pen, size_t start, size_t count, ColorState& state, const AFontSelection& sel, float x,
                  float y, float linewidth, bool measureonly, const float* xlimit);
    // Applies the colour code at text offset i (byte 127); the bytes it takes, or 0 when it
    // is no complete code within the end.
    size_t ApplyColorCode(size_t i, size_t end, ColorState& state) const;
};
