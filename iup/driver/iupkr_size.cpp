// The driver's natural sizes of the built-in element kinds, measured with the engine's fonts,
// the character size of an element's font, dialog decorations and frame insets.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/zrlistbox.h"
#include "zr/zriface/zrtextlist.h"
#include "iup/core/itable.h"

namespace {

bool IsYes(Ihandle* self, const char* name)
{
    const char* v = iupGetEnv(self, name);
    return v && iupStrEqualNoCase(v, "YES") == 0;
}

int CharWidth() { return int(g_iupkrCharWidth); }
int CharHeight() { return int(g_iupkrCharHeight); }

// The user size; fills *w and *h with it and answers the given bits.
int UserSize(Ihandle* self, int* w, int* h)
{
    int uw = 0, uh = 0;
    const int given = iupGetUserSize(self, &uw, &uh);
    *w = uw;
    *h = uh;
    return given;
}

}  // namespace

void iupkrGetCharSize(Ihandle* self, int* width, int* height)
{
    const char* font = iupGetEnv(self, "FONT");
    if (!font) {
        *width = CharWidth();
        *height = CharHeight();
        return;
    }
    const char* name = nullptr;
    const float size = iupkrFontSize(font, &name);
    AFont* f = name ? AFont::GetFont(name) : AFont::GetDefaultFont();
    const AFontSelection sel = f ? f->SelectGlyphSet(true, size) : AFontSelection{};
    if (!sel.set) {
        *width = CharWidth();
        *height = CharHeight();
        return;
    }
    const int code = sel.set->lastcode < 'x' ? 127 : 'x';
    const int index = code - 32;
    const float glyphWidth = index >= 0 && index < 128 ? float(sel.set->glyphs[index].tracking) : 0.0f;
    *width = int(glyphWidth * sel.scale);
    *height = int(float(sel.set->size) * sel.scale);
}

void iupkrListItemsWidth(Ihandle* self, int* count, int* widthChars, int* widthPixels)
{
    int cw = 0, ch = 0;
    iupkrGetCharSize(self, &cw, &ch);
    int items = 0, widest = 0;
    if (self && self->env)
        for (const void* k = iupTableFirst(self->env); k; k = iupTableNext(self->env)) {
            const char* key = static_cast<const char*>(k);
            char* end = nullptr;
            const long n = std::strtol(key, &end, 10);
            if (end == key || *end != '\0' || n <= 0)
                continue;
            const char* item = static_cast<const char*>(iupTableGetCurr(self->env));
            ++items;
            int w = 0;
            iupkrGetTextSize(self, item ? item : "", &w, nullptr, 0);
            if (w > widest)
                widest = w;
        }
    if (count)
        *count = items;
    if (widthChars)
        *widthChars = cw > 0 ? widest / cw : 0;
    if (widthPixels)
        *widthPixels = widest;
}

int iupkrLineCount(const char* title)
{
    int lines = 1;
    for (const char* p = title; p && *p; ++p) {
        if (*p == '\n')
            ++lines;
        else if (p[0] == '\\' && p[1] == 'n') {
            ++lines;
            ++p;
        }
    }
    return lines;
}

namespace {

void TextSize(Ihandle* self, const char* text, int* w, int* h, int wrap)
{
    if (!(*w == 0 || (h && *h == 0)))
        return;
    const char* name = nullptr;
    const float size = float(int(iupkrFontSize(iupGetEnv(self, "FONT"), &name)));
    CTextDraw draw(text ? text : "", nullptr, nullptr, 0, 0, size);
    if (name)
        draw.SetFont(name);
    draw.SetWordWrap(wrap == 1);
    if (*w != 0)
        draw.SetSize(float(*w), 100000000.0f);
    else
        *w = int(std::ceil(draw.MeasureText(-1)));
    if (h && *h == 0)
        *h = int(draw.GetTextHeight());
}

void ButtonNaturalSize(Ihandle* self, const char* title, int* w, int* h)
{
    UserSize(self, w, h);
    if (*w < 1) {
        int margin = 4;
        if (const char* b = iupGetEnv(self, "BORDER"); !b || std::sscanf(b, "%d", &margin) != 1)
            margin = 4;
        int tw = 0;
        iupkrGetTextSize(self, title, &tw, nullptr, 0);
        *w = margin * CharWidth() + tw;
        if (g_vrMode && *w < 8 * CharWidth())
            *w = 8 * CharWidth();
    }
    if (*h < 1) {
        const int screen = int(GetUIYSize());
        int extra = 8;
        if (screen > 1200 || (screen > 1000 && GetScreenSizeCategory() <= 2)) {
            extra = screen * 8 / 540;
            if (extra > 16)
                extra = 16;
        }
        *h = CharHeight() + extra;
    }
}

void LabelNaturalSize(Ihandle* self, const char* title, int* w, int* h)
{
    UserSize(self, w, h);
    if (const char* image = iupGetEnv(self, "IMAGE")) {
        const char* filter = iupGetEnv(self, "FILTER");
        unsigned flags = 0xe8000110;
        if (filter && std::strcmp(filter, "POINT") == 0)
            flags = 0xf0000110;
        else if (filter && std::strcmp(filter, "ANISO") == 0)
            flags = 0xf8000110;
        if (*image && g_supervisor) {
            if (ZRTexture* t = g_supervisor->GetTexture(image, flags)) {
                if (*w < 1)
                    *w = t->m_width;
                if (*h < 1)
                    *h = t->m_height;
            }
        }
        return;
    }
    if (*w < 1) {
        int tw = 0;
        iupkrGetTextSize(self, title, &tw, nullptr, 1);
        *w = tw + 1;
    } else {
        int tw = *w, th = *h < 1 ? 0 : *h;
        iupkrGetTextSize(self, title, &tw, &th, iupGetEnv(self, "WORDWRAP") ? 1 : 0);
        if (*h < 1)
            *h = th;
    }
    if (*h < 1)
        *h = iupkrLineCount(title) * CharHeight();
}

void ToggleNaturalSize(Ihandle* self, const char* title, int* w, int* h)
{
    UserSize(self, w, h);
    int tw = 0;
    if (*w >= 1) {
        tw = *w - CharHeight() - 1;
        int th = *h < 1 ? 0 : *h;
        if (tw != 0)
            iupkrGetTextSize(self, title, &tw, &th, 1);
        if (*h < 1)
            *h = th;
    } else {
        iupkrGetTextSize(self, title, &tw, nullptr, 0);
    }
    *w = tw + CharHeight() + 1;
    if (*h < 1)
        *h = iupkrLineCount(title) * CharHeight();
    if (*h < CharHeight())
        *h = CharHeight();
}

void TextNaturalSize(Ihandle* self, int* w, int* h)
{
    UserSize(self, w, h);
    const char* value = iupGetEnvLocal(self, "VALUE");
    const int pad = IsYes(self, "BORDER") ? 2 : 0;
    const int mx = iupGetEnvInt(self, "MARGINX"), my = iupGetEnvInt(self, "MARGINY");
    if (*w < 1) {
        int tw = 0;
        if (value)
            iupkrGetTextSize(self, value, &tw, nullptr, 0);
        else
            tw = 6 * CharWidth();
        *w = 2 * mx + pad + tw;
    }
    if (*h < 1)
        *h = pad + 2 * my + CharHeight();
}

void MultilineNaturalSize(Ihandle* self, int* w, int* h)
{
    UserSize(self, w, h);
    if (!iupGetEnvLocal(self, "IUPWIN_IS_MAPPING"))
        return;
    const char* value = iupGetEnvLocal(self, "VALUE");
    const int border = IsYes(self, "BORDER") ? 2 : 0;
    const int padx = border + 2 * iupGetEnvInt(self, "MARGINX");
    const int pady = border + 2 * iupGetEnvInt(self, "MARGINY");
    if (value) {
        int lines = 1, line = 0, widest = 0;
        for (const char* p = value; *p; ++p) {
            if (*p == '\n' || (p[0] == '\\' && p[1] == 'n')) {
                if (*p == '\\')
                    ++p;
                ++lines;
                line = 0;
                continue;
            }
            if (p[0] == '\\' && p[1] == '\\')
                ++p;
            line += CharWidth();
            if (line > widest)
                widest = line;
        }
        if (*w < 1)
            *w = padx + widest + 2 * CharWidth() + 12;
        if (*h < 1)
            *h = pady + int((0.5f + float(lines)) * float(CharHeight()));
    } else {
        if (*w < 1)
            *w = padx + 6 * CharWidth() + 12;
        if (*h < 1)
            *h = pady + int(1.5f * float(CharHeight()));
    }
}

void ListNaturalSize(Ihandle* self, int* w, int* h)
{
    const int previousHeight = self->naturalheight;
    UserSize(self, w, h);
    const int bw = IsYes(self, "BORDER") ? 2 : 0;
    int widest = 0;
    iupkrListItemsWidth(self, nullptr, nullptr, &widest);
    const bool dropdown = IsYes(self, "DROPDOWN");
    const bool editbox = IsYes(self, "EDITBOX");
    const bool control = self->firstchild || IsYes(self, "CONTROL");
    if (*h < 1) {
        *h = dropdown ? bw + CharHeight() : control ? bw + 20 : bw + 2 * CharHeight();
        if (!dropdown && editbox)
            *h += CharHeight() + 10;
    }
    // The horizontal margin the list's widget already has (none while unmapped).
    int margins = 0;
    if (ZRWnd* lw = static_cast<ZRWnd*>(self->handle)) {
        if (control)
            margins = int(static_cast<ZRListBox*>(lw)->m_insetx);
        else if (dropdown)
            margins = int(static_cast<ZRCombo*>(lw)->m_list.m_list.m_insetx);
        else
            margins = int(static_cast<ZRTextListbox*>(lw)->m_list.m_insetx);
    }
    if (*w < 1) {
        if ((dropdown || editbox) && previousHeight != -1)
            *w = bw + 3 * CharWidth() + widest + 2 * CharHeight();
        else
            *w = bw + widest + 3 * CharWidth() + 2 * margins;
    }
}

int CanvasNaturalSize(Ihandle* self, int* w, int* h)
{
    const int given = UserSize(self, w, h);
    const char* sb = iupGetEnv(self, "SCROLLBAR");
    const bool both = sb && iupStrEqualNoCase(sb, "YES") == 0;
    const bool vertical = both || (sb && iupStrEqualNoCase(sb, "VERTICAL") == 0);
    const bool horizontal = both || (sb && iupStrEqualNoCase(sb, "HORIZONTAL") == 0);
    const char* size = iupGetEnv(self, "SCROLLBARSIZE");
    const int thickness = size ? std::atoi(size) : int(g_iupkrScrollBarWidth);
    const bool border = IsYes(self, "BORDER");
    int computed = 0;
    if (*w < 1) {
        *w = vertical ? thickness + (border ? 2 : 0) : border ? 4 : 2;
        computed |= 1;
    }
    if (*h < 1) {
        *h = horizontal ? thickness + (border ? 2 : 0) : border ? 4 : 2;
        computed |= 2;
    }
    (void)given;
    return computed;
}

void FrameNaturalSize(Ihandle* self, int* w, int* h)
{
    UserSize(self, w, h);
    ZRWnd* widget = static_cast<ZRWnd*>(self->handle);
    if (!widget || self->type != FRAME_)
        return;
    float ow = 0, oh = 0;
    widget->GetSize(&ow, &oh);
    widget->SetSize(float(*w), float(*h));
    float nw = 0, nh = 0;
    widget->GetSize(&nw, &nh);
    *w = int(nw);
    *h = int(nh);
    widget->SetSize(ow, oh);
}

bool Decorated(Ihandle* self)
{
    return IsYes(self, "MAXBOX") || IsYes(self, "MINBOX") || iupkrGetBoolAttribute(self, "MENUBOX") > 0 ||
           iupGetEnv(self, "TITLE");
}

bool NoDecorations(Ihandle* self)
{
    if (!self || self->type != DIALOG_)
        return true;
    const char* full = iupGetEnv(self, "FULLSCREEN");
    return full && iupStrEqualNoCase(full, "YES") == 0;
}

int DialogBorderWidth(Ihandle* self)
{
    if (NoDecorations(self))
        return 0;
    if (iupkrGetBoolAttribute(self, "RESIZE") > 0)
        return 8;
    return Decorated(self) || iupkrGetBoolAttribute(self, "BORDER") > 0 ? 4 : 0;
}

int DialogBorderHeight(Ihandle* self)
{
    if (NoDecorations(self))
        return 0;
    const bool decorated = Decorated(self);
    int h = 0;
    if (iupkrGetBoolAttribute(self, "RESIZE") > 0)
        h = 8 + (decorated ? CharHeight() : 0);
    else if (decorated)
        h = 4 + CharHeight();
    else if (iupkrGetBoolAttribute(self, "BORDER") > 0)
        h = 4;
    if (iupGetEnv(self, "MENU"))
        h += int(g_iupkrCharHeight + 4.0f);
    return h;
}

// A frame with a widget reports its border insets; anything else 18, 12, 8, 8.
int FrameInset(Ihandle* self, int side)
{
    static const int kDefaults[4] = {18, 12, 8, 8};
    ZRWnd* widget = self && self->type == FRAME_ ? static_cast<ZRWnd*>(self->handle) : nullptr;
    if (!widget)
        return kDefaults[side];
    float insets[4];
    static_cast<GWindow*>(widget)->GetUV(insets);
    return int(insets[side]);
}

int FrameBorderLeft(Ihandle* self) { return FrameInset(self, 0); }
int FrameBorderTop(Ihandle* self) { return FrameInset(self, 1); }
int FrameBorderRight(Ihandle* self) { return FrameInset(self, 2); }
int FrameBorderBottom(Ihandle* self) { return FrameInset(self, 3); }

}  // namespace

// The size entries of the driver table.
void iupkrFillSizeSlots(IupDriver& d)
{
    d.buttonNaturalSize = ButtonNaturalSize;
    d.labelNaturalSize = LabelNaturalSize;
    d.toggleNaturalSize = ToggleNaturalSize;
    d.textNaturalSize = TextNaturalSize;
    d.multilineNaturalSize = MultilineNaturalSize;
    d.listNaturalSize = ListNaturalSize;
    d.canvasNaturalSize = CanvasNaturalSize;
    d.frameNaturalSize = FrameNaturalSize;
    d.dialogBorderWidth = DialogBorderWidth;
    d.dialogBorderHeight = DialogBorderHeight;
    d.frameBorderLeft = FrameBorderLeft;
    d.frameBorderRight = FrameBorderRight;
    d.frameBorderTop = FrameBorderTop;
    d.frameBorderBottom = FrameBorderBottom;
    d.getTextSize = TextSize;
}
