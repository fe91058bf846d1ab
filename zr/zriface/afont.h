// AFont: the bitmap fonts of the user interface. A font holds one glyph set per rendered
// pixel size, read from "fonts/<name>.txt" with the page images "fonts/<name>_<n>.png";
// text of any size is drawn with the nearest set, scaled. Loaded fonts stay in a cache
// for the rest of the run; the default font is made on first use and destroyed at shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zr/math/gcolor.h"

struct Pen2D;
struct ZRTexture;
struct MediaFile;

struct AFontGlyph {
    int8_t texid;       // page number
    int8_t tracking;    // how far the glyph moves the pen
    int8_t advance;     // from the pen to the quad's left edge
    int8_t totalwidth;  // the quad's width
    float u0, v0, u1, v1;
};

struct AFontGlyphSet {
    int16_t header[2];  // kept from the set's header line, not used
    int16_t size;       // the pixel size: every glyph cell's height, the line height at scale 1
    int16_t lastcode;   // the highest character code held (127 after loading)
    AFontGlyph glyphs[128];  // codes 32 to 159
};

// The glyph set and draw scale chosen for a requested text size.
struct AFontSelection {
    const AFontGlyphSet* set = nullptr;  // null for a font without sets
    float scale = 1.0f;
    bool snap = false;
};

class AFont {
public:
    AFont();

    // Empties the font and reads the font file and its pages. False when the text file opens
    // neither under the name as written nor in lower case (the font is unchanged then), or
    // when a number of the glyph table does not fit its field or a page, or a page does not
    // load (the font is left empty, logged).
    bool LoadFont(const char* name);

    // The cached font of that name, loaded on first request; a name that does not load maps
    // to the default font (and is not tried again).
    static AFont* GetFont(const char* name);
    // The default font: config.ini [Kestrune] "font", else "DejaVuSansCondensed-Bold" in VR
    // mode and "Play-Bold" otherwise, else "default"; when none loads the program ends with
    // a message saying so.
    static AFont* GetDefaultFont();
    // Destroys the default font at shutdown (its page textures stay in the texture cache) and
    // forgets it; cached names that stood for it are forgotten too.
    static void ReleaseDefaultFont();

    // The page of the texture with that name, else a new page with the texture fetched; -1
    // (logged) when it does not load.
    static int AddPage(AFont* font, const char* texturename);
    // Every glyph set takes the glyph at its next code, up to the first set that is full
    // (159); answers the low 8 bits of the last code given (0 without sets).
    static int AddGlyph(AFont* font, const AFontGlyph& glyph);
    // Replaces the glyph of the code in the first set whose pixel size is height and that
    // holds the code; nothing without such a set.
    static void UpdateGlyph(AFont* font, int code, const AFontGlyph& glyph, int height);
    // AddPage on the default font.
    static int AddFontTexture(const char* texturename);
    // AddGlyph and UpdateGlyph on the default font.
    static int AddFontGlyph(const AFontGlyph& glyph);
    static void UpdateFontGlyph(int code, const AFontGlyph& glyph, int size);
    // Makes sure every page of the default font is loaded into the renderer.
    static void LoadDefaultFontPages();
    // After the renderer lost its textures (their records forgotten by the supervisor's
    // reload): makes the default font's page textures again, for the loading screen.
    static void ReloadDefaultFontPages() { LoadDefaultFontPages(); }

    // The nearest glyph set for the size and its scale (snap: small text and text within
    // 10 % of a rendered size is drawn pixel for pixel).
    AFontSelection SelectGlyphSet(bool snap, float size) const;
    // Adds one character to the pen (clipped to its clip rectangle) and advances the pen.
    // Codes below 32 or above the set's last code draw as glyph 127; a space only moves the
    // pen; underline adds the glyph "_" over the character.
    void DrawChar(Pen2D* pen, const AFontSelection& sel, int c, const gcolor& color, bool underline,
                  bool measureonly) const;

    // One line of a word-wrapped text: from start (after leading spaces when skipspaces is
    // set) up to the last break point (a space, or after a hyphen) within the width limit,
    // a line break, or the end of the run; a word wider than the limit is cut inside.
    struct Line {
        size_t start;
        size_t end;   // one past the line's last byte
        float width;
    };
    static Line MeasureLine(const AFontSelection& sel, const char* text, size_t start, size_t len, bool skipspaces,
                            float limit);

    // The glyph of a character in a set (127 for codes outside it).
    static const AFontGlyph& GlyphOf(const AFontGlyphSet& set, int c);

    std::vector<AFontGlyphSet> m_sets;
    std::vector<ZRTexture*> m_pages;
    char m_name[128];

private:
    // Logs a glyph-table line out of range, closes the file and empties the font.
    void RefuseFontLine(const char* name, const char* path, const char* line, MediaFile* file);
};
