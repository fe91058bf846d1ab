// Mapping elements onto the engine's widgets, the relayout of mapped trees, the teardown of
// their widgets and the attribute veto.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iup/driver/giupdialog.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/zriupbutton.h"
#include "iup/driver/zriupedit.h"
#include "iup/driver/zrcanvas.h"
#include "iup/driver/zrmenu.h"
#include "iup/driver/iupkr_theme.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/display/gimage.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/zrlistbox.h"
#include "zr/zriface/zrtextlist.h"

// Creates, places and tears down the engine widgets behind an element tree, and installs the
// driver table the core calls. Map goes through MapStep and CreateObjects, which pick a function
// by element class, then computes the layout and moves the widgets into place. These functions
// share a mapping context, the current dialog and its widget, which tells where new widgets go and
// is restored after use. Creation also serves elements that already have a widget, which are
// refilled. Teardown releases focus, unregisters the widget, deletes or defers it, and clears the
// handles.
#define KR_ASSERT(cond, text) ((cond) ? (void)0 : _ZRassert(text, "kr", __LINE__))

namespace {

// The mapping context: null between mappings.
Ihandle* s_dialog = nullptr;
// Parent and owner of the widgets being created. Reuse and ShareDialogWidget read it too, so an
// element mapped without it does not land on a dialog.
GiupDialog* s_dialogWidget = nullptr;
// The style new toggles take: 256, 512 (radio button) while a radio's children are mapped.
int s_toggleStyle = 256;

const char* Env(Ihandle* self, const char* name) { return iupGetEnv(self, name); }

// Null counts as no match. iupStrEqualNoCase returns 0 for equal texts, hence the comparison with
// 0.
bool Is(const char* v, const char* text) { return v && iupStrEqualNoCase(v, text) == 0; }
bool IsYes(Ihandle* self, const char* name) { return Is(Env(self, name), "YES"); }
// True just for an explicit NO or OFF; an unset attribute is false, which is why ACTIVE and
// VISIBLE default to on.
bool IsNoOrOff(Ihandle* self, const char* name)
{
    const char* v = Env(self, name);
    return Is(v, "NO") || Is(v, "OFF");
}

ZRWnd* WidgetOf(Ihandle* self) { return self ? static_cast<ZRWnd*>(self->handle) : nullptr; }

// SetAttr receives no type with the value, so the id must be one that expects an integer. SetFloat
// and SetPtr follow the same rule for their kinds.
void SetInt(ZRWnd* w, int id, int32_t i)
{
    ZRAttrValue v{};
    v.i = i;
    w->SetAttr(id, &v);
}

void SetFloat(ZRWnd* w, int id, float f)
{
    ZRAttrValue v{};
    v.f = f;
    w->SetAttr(id, &v);
}

void SetPtr(ZRWnd* w, int id, const void* p)
{
    ZRAttrValue v{};
    v.p = p;
    w->SetAttr(id, &v);
}

// The mask may hold several bits. The rest of the flag word is read back and passed on unchanged.
void SetFlag(ZRWnd* w, uint32_t bit, bool on) { w->SetFlags(on ? (w->m_flags | bit) : (w->m_flags & ~bit)); }

// The theme's text colour in linear light, as the colour texts arrive.
IupkrColor ThemeTextColor()
{
    float c[4];
    SRGBToLinear(iupkrTheme.textColor, c);
    return IupkrColor{c[0], c[1], c[2], c[3]};
}

void CopyColor(float* dst, const IupkrColor& c)
{
    dst[0] = c.r;
    dst[1] = c.g;
    dst[2] = c.b;
    dst[3] = c.a;
}

// ROTATION as an orientation code: "90" 2, "180" 3, "270" 4, "MIRROR" 1, else 0.
int RotationCode(Ihandle* self)
{
    const char* r = Env(self, "ROTATION");
    if (!r)
        return 0;
    if (std::strcmp(r, "90") == 0)
        return 2;
    if (std::strcmp(r, "180") == 0)
        return 3;
    if (std::strcmp(r, "270") == 0)
        return 4;
    if (std::strcmp(r, "MIRROR") == 0)
        return 1;
    return 0;
}

void MapStep(Ihandle* self);

// The element's widget when it has one: reowned by the dialog widget and appended to it.
ZRWnd* Reuse(Ihandle* self)
{
    ZRWnd* w = WidgetOf(self);
    if (w && s_dialogWidget) {
        w->m_owner = s_dialogWidget;
        s_dialogWidget->AddChild(w);
    }
    return w;
}

// Elements without a widget of their own borrow the dialog's as a handle, which also marks them as
// mapped. They do not own it, and DestroyHandle relies on that to leave it alone.
void ShareDialogWidget(Ihandle* self)
{
    KR_ASSERT(s_dialogWidget != nullptr, "hwnd");
    self->handle = s_dialogWidget;
}

void MapChildren(Ihandle* self)
{
    for (Ihandle* c = self->firstchild; c; c = c->brother)
        MapStep(c);
}

// Picks one of three widgets: a segmented icon when IMAGE and a readable SEGMENTED are given, a
// plain icon for IMAGE alone, otherwise a text label.
void MapLabel(Ihandle* self)
{
    const int x = self->posx, y = self->posy;
    const char* image = Env(self, "IMAGE");
    ZRWnd* w = nullptr;
    float seg[4], uv[4];
    if (image && iupkrStringToRect(Env(self, "SEGMENTED"), seg)) {
        ZRWnd* old = Reuse(self);
        ZRSegmentedIcon* icon = old ? static_cast<ZRSegmentedIcon*>(old) : new ZRSegmentedIcon(image, s_dialogWidget, s_dialogWidget);
        if (old)
            icon->SetImage(image, 0);
        icon->SetCenterUV(seg);
        // The pixel size can be read from a loaded texture only; until then the icon keeps the
        // image size it has.
        if (ZRTexture* t = icon->m_material.textures[0]; t && t->IsLoaded()) {
            icon->SetImageSize(float(t->m_width), float(t->m_height));
            icon->SetSize(icon->m_width, icon->m_height);
        }
        if (iupkrStringToRect(Env(self, "UV"), uv))
            icon->SetSegments(uv);
        w = icon;
    } else if (image) {
        ZRWnd* old = Reuse(self);
        ZRIcon* icon = old ? static_cast<ZRIcon*>(old) : new ZRIcon(nullptr, s_dialogWidget, s_dialogWidget);
        // Filter names are matched exactly, case included. A missing or unknown name keeps the
        // first flags value.
        const char* filter = Env(self, "FILTER");
        unsigned flags = 0xe8000010;
        if (filter && std::strcmp(filter, "POINT") == 0)
            flags = 0xf0000010;
        else if (filter && std::strcmp(filter, "ANISO") == 0)
            flags = 0xf8000010;
        else if (filter && std::strcmp(filter, "MIPMAPLINEAR") == 0)
            flags = 0xe8000011;
        // IMAGE may name an image element, whose own pixels become the texture; otherwise the text
        // goes to the icon as an image name.
        if (Ihandle* element = IupGetHandle(image))
            icon->SetTexture(iupkrGetImageTexture(element, flags));
        else
            icon->SetImage(image, int(flags));
        if (iupkrStringToRect(Env(self, "UV"), uv))
            icon->SetUV(uv);
        w = icon;
    }
    // The widget is still null here only when neither icon branch ran, so this also decides
    // whether a text label is built.
    if (w) {
        SetInt(w, 0, RotationCode(self));
        SetInt(w, 71, 33);
    } else {
        const char* align = Env(self, "ALIGNMENT");
        // Codes are 0 for centre, 1 for left and 2 for right. A label falls back to left, while a
        // button falls back to centre.
        const int a = Is(align, "ARIGHT") ? 2 : Is(align, "ACENTER") ? 0 : 1;
        const char* title = Env(self, "TITLE");
        ZRWnd* old = Reuse(self);
        ZRLabel* label = old ? static_cast<ZRLabel*>(old) : new ZRLabel(title, s_dialogWidget, s_dialogWidget);
        if (old)
            SetPtr(label, 9, title);
        label->SetFontSize(g_iupkrCharHeight);
        label->SetAlignment(a);
        // Both tests are needed: an unset WORDWRAP must not turn wrapping on, whatever the boolean
        // reader answers for a missing attribute.
        if (label->m_text)
            label->m_text->SetWordWrap(Env(self, "WORDWRAP") != nullptr && iupkrGetBoolAttribute(self, "WORDWRAP") != 0);
        const char* fg = Env(self, "FGCOLOR");
        if (!fg) {
            const float* white = iupkrTheme.textColor;
            label->SetFgColor(white);
        } else {
            iupkrSetWindowFgColor(label, fg);
        }
        w = label;
    }
    iupkrApplyCommonAttributes(self, w, x, y);
}

// Sets the text first, then the frame images, hotkey and sound, and leaves the handle, position
// and visibility to iupkrApplyCommonAttributes at the end.
void MapButton(Ihandle* self)
{
    const int x = self->posx, y = self->posy;
    const char* image = Env(self, "IMAGE");
    const char* iminactive = Env(self, "IMINACTIVE");
    const char* impress = Env(self, "IMPRESS");
    const char* immouseover = Env(self, "IMMOUSEOVER");
    const char* centeruv = Env(self, "CENTERUV");
    const char* title = Env(self, "TITLE");
    ZRWnd* old = Reuse(self);
    ZRButton* b = old ? static_cast<ZRButton*>(old) : iupkrCreateButtonWidget(title, s_dialogWidget, s_dialogWidget, nullptr);
    // A new button got its title on creation; a reused one still shows the old title.
    if (old)
        SetPtr(b, 9, title);
    const char* align = Env(self, "ALIGNMENT");
    b->SetTextAlignment(Is(align, "ARIGHT") ? 2 : Is(align, "ALEFT") ? 1 : 0);
    b->SetFontSize(g_iupkrCharHeight);
    SetInt(b, 0, 128);
    if (iupkrGetBoolAttribute(self, "TABSTOP") == 0)
        SetFlag(b, ZRWND_TABSTOP, false);
    const char* fg = Env(self, "FGCOLOR");
    const IupkrColor text = fg ? iupkrStringToColor(fg) : ThemeTextColor();
    CopyColor(b->m_normaltext, text);
    CopyColor(b->m_hottext, text);
    if (const char* d = Env(self, "DISABLEDTEXTCOLOR"))
        CopyColor(b->m_disabledtext, iupkrStringToColor(d));
    if (const char* u = Env(self, "UNDERLINETEXTCOLOR")) {
        float c[4];
        CopyColor(c, iupkrStringToColor(u));
        b->SetHighlightColor(c);
    }
    if (const char* o = Env(self, "3DHIGHTLIGHTOFFSET")) {
        // Numbers missing from the text stay 0: "1 2" gives 1, 2, 0.
        float v[3] = {0, 0, 0};
        std::sscanf(o, "%f %f %f", &v[0], &v[1], &v[2]);
        SetPtr(b, 61, v);
    }
    if (image) {
        if (const char* g = Env(self, "GLOWBORDER"))
            b->SetInset(float(std::atof(g)));
        // An empty IMAGE clears the button's image but still sets up the frame, unlike an unset
        // IMAGE, which skips this whole block.
        SetPtr(b, 13, *image ? image : nullptr);
        float r[4];
        if (iupkrStringToRect(centeruv, r))
            b->SetFrameCenterUV(r);
        SetInt(b, 69, 0);
        // The state images are set even when null, so a reused button drops those it had before.
        SetPtr(b, 14, impress);
        SetPtr(b, 15, iminactive);
        SetPtr(b, 16, immouseover);
        if (const char* bg = Env(self, "BGCOLOR")) {
            const IupkrColor c = iupkrStringToColor(bg);
            CopyColor(b->m_normalframe, c);
            CopyColor(b->m_hotframe, c);
            iupkrSetWindowBgColor(&b->m_frame, bg);
        }
        if (iupkrStringToRect(Env(self, "UV"), r))
            b->SetFrameUV(r);
        // Has to follow BGCOLOR, which writes the hot frame colour as well and would otherwise
        // overwrite this one.
        if (const char* m = Env(self, "MOUSEOVERCOLOR")) {
            CopyColor(b->m_hotframe, iupkrStringToColor(m));
            b->m_stateword |= ZRButton::kHotFrameColourSet;
        }
    }
    int border = 0;
    const char* bt = Env(self, "BORDER");
    // Half the BORDER number becomes the margin: "6" gives 3.0. An unset or unreadable BORDER
    // gives 2.0.
    b->SetTextMargin(bt && std::sscanf(bt, "%d", &border) == 1 ? float(border) * 0.5f : 2.0f);
    if (const char* hk = Env(self, "HOTKEY")) {
        Ihandle* dialog = IupGetDialog(self);
        // The hotkey is kept by the dialog's widget, so the dialog must be mapped already.
        // MapDialog sets its handle before mapping children for this reason, and DetachButton
        // removes the entry again.
        if (dialog && dialog->type == DIALOG_ && dialog->handle) {
            const int key = std::atoi(hk);
            static_cast<GDialog*>(dialog->handle)->AddHotkey(uint32_t(key), b);
            SetInt(b, 19, key);
        }
    }
    if (const char* s = Env(self, "MOUSECLICKSOUND"))
        SetPtr(b, 55, s);
    iupkrApplyCommonAttributes(self, b, x, y);
}

// Common attributes are applied before VALUE and ACTIVE, because those go through
// iupdrvSetAttribute, which works on an element whose handle is set.
void MapToggle(Ihandle* self)
{
    const int x = self->posx, y = self->posy;
    const char* image = Env(self, "IMAGE");
    const char* title = Env(self, "TITLE");
    ZRWnd* old = Reuse(self);
    ZRButton* b = old ? static_cast<ZRButton*>(old) : new ZRButton(title, s_dialogWidget, s_dialogWidget, image);
    if (old) {
        SetPtr(b, 9, title);
        SetPtr(b, 13, image);
    }
    b->SetFontSize(g_iupkrCharHeight);
    iupkrApplyCommonAttributes(self, b, x, y);
    SetInt(b, 71, 33);
    // Below a radio this is 512, otherwise 256; CreateObjects switches it around the radio's
    // child.
    SetInt(b, 0, s_toggleStyle);
    static const struct {
        const char* name;
        int id;
    } kImages[] = {{"IMPRESS", 14}, {"IMINACTIVE", 15}, {"IMMOUSEOVER", 16}, {"IMCHECK", 17}, {"IMCHECKINACTIVE", 18}};
    for (const auto& i : kImages)
        if (const char* v = Env(self, i.name))
            SetPtr(b, i.id, v);
    for (const char* name : {"VALUE", "ACTIVE"})
        if (const char* v = Env(self, name)) {
            // Copied because the pointer leads into the element's environment, which setting the
            // same attribute may rewrite while the text is still in use.
            const std::string copy = v;
            iupdrvSetAttribute(self, name, copy.c_str());
        }
    float r[4];
    if (iupkrStringToRect(Env(self, "UV"), r))
        b->SetFrameUV(r);
    // Set after the common attributes, so these text colours are the last written to the button.
    const char* fg = Env(self, "FGCOLOR");
    const IupkrColor text = fg ? iupkrStringToColor(fg) : ThemeTextColor();
    CopyColor(b->m_normaltext, text);
    CopyColor(b->m_hottext, text);
    if (const char* s = Env(self, "MOUSECLICKSOUND"))
        SetPtr(b, 55, s);
}

// Takes its look from VALUE or SEGMENTED, then maps its child on the dialog's widget, not inside
// the frame's widget.
void MapFrame(Ihandle* self)
{
    const int x = self->posx, y = self->posy;
    ZRWnd* old = Reuse(self);
    GWindow* f = old ? static_cast<GWindow*>(old) : new GWindow(s_dialogWidget, s_dialogWidget);
    const char* value = Env(self, "VALUE");
    float seg[4];
    const bool segmented = iupkrStringToRect(Env(self, "SEGMENTED"), seg) != 0;
    if (value) {
        // VALUE packs two settings: the low bit is the second argument and the rest is the style,
        // so "5" gives style 2 with 1.
        const int v = std::atoi(value);
        f->SetStyle(v >> 1, v & 1, true);
    } else if (!Env(self, "SEGMENTED")) {
        f->SetStyle(4, 0, true);
    }
    if (segmented) {
        // Comes after VALUE and replaces its style. The image must be set before the texture is
        // read from the material below.
        f->SetStyle(100, RotationCode(self), iupkrGetBoolAttribute(self, "DRAWCENTER") != 0);
        f->SetCenterUV(seg);
        SetPtr(f, 13, Env(self, "IMAGE"));
        float insets[4] = {0, 0, 0, 0};
        const bool given = iupkrStringToRect(Env(self, "BORDER"), insets) != 0;
        ZRTexture* t = f->m_material.textures[0];
        if (t && t->IsLoaded()) {
            const float tw = float(t->m_width), th = float(t->m_height);
            SetFloat(f, 23, tw);
            SetFloat(f, 24, th);
            // Without BORDER the insets follow from the segment rectangle: 0.25 0.25 0.75 0.75 on
            // a 64 by 32 texture gives 16, 8, 16 and 8 pixels. With no loaded texture they stay 0.
            if (!given) {
                insets[0] = seg[0] * tw;
                insets[1] = seg[1] * th;
                insets[2] = (1 - seg[2]) * tw;
                insets[3] = (1 - seg[3]) * th;
            }
        }
        f->SetUV(insets);
    }
    iupkrApplyCommonAttributes(self, f, x, y);
    // One child is mapped, and its siblings are not visited; a frame holding several elements
    // needs a box around them.
    if (self->firstchild)
        MapStep(self->firstchild);
}

// The scroll-bar images every widget with scroll bars takes, then SCROLLBARWIDTH.
void ApplyScrollBarImages(Ihandle* self, ZRWnd* w)
{
    static const struct {
        const char* name;
        int id;
    } kImages[18] = {
        {"IMAGESCROLLTHUMB", 53},       {"IMAGESCROLLBACKGROUND", 52},  {"IMAGESCROLLUP", 32},
        {"IMPRESSEDSCROLLUP", 33},      {"IMINACTIVESCROLLUP", 34},     {"IMMOUSEOVERSCROLLUP", 35},
        {"IMAGESCROLLDOWN", 37},        {"IMPRESSEDSCROLLDOWN", 38},    {"IMINACTIVESCROLLDOWN", 39},
        {"IMMOUSEOVERSCROLLDOWN", 40},  {"IMAGESCROLLRIGHT", 47},       {"IMPRESSEDSCROLLRIGHT", 48},
        {"IMINACTIVESCROLLRIGHT", 49},  {"IMMOUSEOVERSCROLLRIGHT", 50}, {"IMAGESCROLLLEFT", 42},
        {"IMPRESSEDSCROLLLEFT", 43},    {"IMINACTIVESCROLLLEFT", 44},   {"IMMOUSEOVERSCROLLLEFT", 45},
    };
    // Unset names are skipped, so the widget keeps the image it has for that part.
    for (const auto& i : kImages)
        if (const char* v = IupGetAttribute(self, i.name))
            SetPtr(w, i.id, v);
    if (const char* sw = IupGetAttribute(self, "SCROLLBARWIDTH"))
        SetFloat(w, 54, float(std::atof(sw)));
}

IupkrColor ColorOr(Ihandle* self, const char* name, const char* fallback)
{
    const char* v = Env(self, name);
    return iupkrStringToColor(v ? v : fallback);
}

// MARGINX and MARGINY (either given; the other counts 0).
bool Margins(Ihandle* self, float* mx, float* my)
{
    const char* x = Env(self, "MARGINX");
    const char* y = Env(self, "MARGINY");
    *mx = x ? float(std::atof(x)) : 0.0f;
    *my = y ? float(std::atof(y)) : 0.0f;
    return x || y;
}

// The theme's text colour is a starting value: FGCOLOR, when given, is applied later by
// iupkrApplyCommonAttributes.
void EditColours(Ihandle* self, ZREdit* e)
{
    const float* white = iupkrTheme.textColor;
    e->SetTextColor(white);
    float c[4];
    CopyColor(c, ColorOr(self, "BORDERCOLOR", iupkrTheme.frameColor));
    e->SetBorderColor(c);
    CopyColor(c, ColorOr(self, "BOXCOLOR", iupkrTheme.editColor));
    e->SetNormalColor(c);
    CopyColor(c, ColorOr(self, "MOUSEOVERBOXCOLOR", iupkrTheme.editFocusColor));
    e->SetFocusColor(c);
}

void EditFrame(Ihandle* self, ZREdit* e)
{
    if (const char* image = Env(self, "IMAGE"))
        SetPtr(e, 13, image);
    float mx, my;
    if (Margins(self, &mx, &my)) {
        // The insets are written straight into the widget, so its layout and then its scroll bar
        // must be recomputed by hand.
        e->m_inset[0] = mx;
        e->m_inset[1] = my;
        e->Layout();
        e->UpdateScrollBar();
    }
    float r[4];
    if (iupkrStringToRect(Env(self, "UV"), r))
        e->SetFrameUV(r);
    if (iupkrStringToRect(Env(self, "CENTERUV"), r))
        e->SetFrameCenterUV(r);
}

// One widget class serves both kinds; the multi-line branch adds alignment, indentation and scroll
// bars, while PROTECTED and WANTTAB are read for single-line text.
void MapText(Ihandle* self, bool multiline)
{
    const int x = self->posx, y = self->posy;
    ZRWnd* old = Reuse(self);
    ZRiupEdit* e = old ? static_cast<ZRiupEdit*>(old) : iupkrCreateEditWidget(nullptr, s_dialogWidget, s_dialogWidget);
    if (iupkrGetBoolAttribute(self, "BORDER") == 0)
        SetFlag(e, 0x20, false);
    const char* nc = Env(self, "NC");
    if (!multiline) {
        if (nc)
            SetInt(e, 68, std::atoi(nc));
        EditFrame(self, e);
        e->SetFontSize(g_iupkrCharHeight);
        e->SetText(Env(self, "VALUE"));
        // Comes after the text is set, so the field opens with the caret at its start.
        e->SetCaretPos(0);
        e->m_readonly = IsYes(self, "READONLY");
        e->SetPassword(IsYes(self, "PASSWORD"));
        if (IsYes(self, "PROTECTED"))
            e->m_protected = true;
        if (IsYes(self, "WANTTAB"))
            SetInt(e, 27, 1);
        EditColours(self, e);
    } else {
        // A multi-line text gets a limit of 32767 without NC, matching the getter table's default;
        // a single-line one keeps the widget's own limit.
        SetInt(e, 68, nc ? std::atoi(nc) : 32767);
        EditFrame(self, e);
        const char* align = Env(self, "ALIGNMENT");
        e->SetAlignment(Is(align, "ARIGHT") ? 2 : Is(align, "ACENTER") ? 0 : 1);
        e->SetFontSize(g_iupkrCharHeight);
        e->SetMultiLine(true, IsYes(self, "INDENT"));
        if (const char* v = Env(self, "VALUE"))
            e->AppendText(v);
        e->SetCaretPos(0);
        e->m_readonly = IsYes(self, "READONLY");
        e->SetPassword(IsYes(self, "PASSWORD"));
        EditColours(self, e);
        if (const char* st = Env(self, "SCROLLBARSTYLE"))
            e->SetScrollBarStyle(std::atoi(st));
        ApplyScrollBarImages(self, e);
    }
    iupkrApplyCommonAttributes(self, e, x, y);
}

// The items "1", "2", ... up to the first unset one.
template <typename Add>
void AddItems(Ihandle* self, Add add)
{
    // A gap ends the list: with "1", "2" and "4" set, two items are added. Eight characters are
    // enough because the number stops at 999.
    char name[8];
    for (int i = 1; i <= 999; ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        const char* item = iupGetEnvLocal(self, name);
        if (!item)
            break;
        add(item);
    }
}

void ListMargins(Ihandle* self, ZRListBox* box)
{
    float mx, my;
    if (Margins(self, &mx, &my)) {
        box->m_insetx = mx;
        box->m_insety = my;
        // The margins are written directly, so the box is laid out again with its own unchanged
        // rectangle to make them count.
        box->Layout(box->m_x, box->m_y, box->m_width, box->m_height);
    }
}

// Builds one of three widgets. Children or CONTROL make a list of controls, which wins over
// DROPDOWN; DROPDOWN makes a combo box; the rest are text lists. A reused widget is emptied before
// it is filled again.
void MapList(Ihandle* self)
{
    const int x = self->posx, y = self->posy;
    const bool dropdown = IsYes(self, "DROPDOWN");
    float c[4];
    if (self->firstchild || IsYes(self, "CONTROL")) {
        ZRWnd* old = Reuse(self);
        ZRiupList* l = old ? static_cast<ZRiupList*>(old) : iupkrCreateListWidget(s_dialogWidget, s_dialogWidget);
        if (old) {
            // Counts down because deleting a row moves the later ones up; going upwards would skip
            // rows.
            for (int i = l->GetRowCount() - 1; i >= 0; --i)
                l->DeleteRow(i);
            l->RemoveAllRows();
        }
        CopyColor(c, ColorOr(self, "BORDERCOLOR", iupkrTheme.frameColor));
        l->SetBorderColor(c);
        const char* sp = Env(self, "SPACING");
        l->SetRowSpacing(sp ? float(std::atoi(sp)) : 0.0f);
        ApplyScrollBarImages(self, l);
        // Applied before the children are mapped, since it gives the box its size and the rows
        // below take their width from the client area.
        iupkrApplyCommonAttributes(self, l, x, y);
        if (const char* image = Env(self, "IMAGE"))
            SetPtr(l, 13, image);
        ListMargins(self, l);
        // Each child is laid out on its own, as wide as the client area and as high as its natural
        // height, at position 0, 0. It has to be sized before it becomes a row.
        for (Ihandle* child = self->firstchild; child; child = child->brother) {
            MapStep(child);
            iupSetNaturalSize(child);
            iupSetCurrentSize(child, int(l->GetClientWidth()), child->naturalheight);
            iupSetPosition(child, 0, 0);
            iupdrvResizeObjects(child);
            if (ZRWnd* cw = WidgetOf(child))
                l->AddRow(cw);
        }
        // The scroll-bar images and common attributes were already applied above, so the shared
        // ending is left out.
        return;
    }
    ZRWnd* w = nullptr;
    if (dropdown) {
        ZRWnd* old = Reuse(self);
        ZRCombo* combo = old ? static_cast<ZRCombo*>(old) : new ZRCombo(s_dialogWidget, s_dialogWidget);
        if (old)
            combo->ClearItems();
        combo->SetFontSize(g_iupkrCharHeight);
        const float* white = iupkrTheme.textColor;
        combo->m_label.SetFgColor(white);
        CopyColor(c, ColorOr(self, "SELCOLOR", iupkrTheme.selColor));
        combo->m_list.SetFocusedSelectionColor(c);
        combo->m_list.SetUnfocusedSelectionColor(c);
        CopyColor(c, ColorOr(self, "BORDERCOLOR", iupkrTheme.frameColor));
        combo->SetBorderColor(c);
        if (const char* f = Env(self, "FOCUSEDBORDERCOLOR")) {
            CopyColor(c, iupkrStringToColor(f));
            combo->SetFocusedBorderColor(c);
        }
        if (const char* image = Env(self, "IMAGE"))
            SetPtr(combo, 13, image);
        ListMargins(self, &combo->m_list.m_list);
        const char* vi = Env(self, "VISIBLE_ITEMS");
        const int rows = vi ? std::atoi(vi) : 0;
        // An unset VISIBLE_ITEMS, or one below 1, shows up to 30 rows.
        combo->m_visiblerows = rows < 1 ? 30.0f : float(rows);
        AddItems(self, [combo](const char* item) { combo->AddItem(item); });
        const char* value = Env(self, "VALUE");
        // VALUE counts from 1 and the widget from 0: "3" becomes index 2. Unset picks the first
        // item, while "0" gives -1, no selection. The index is written directly, so Refresh has to
        // follow.
        combo->m_current = value ? std::atoi(value) - 1 : 0;
        combo->Refresh();
        w = combo;
    } else {
        const bool multiple = IsYes(self, "MULTIPLE");
        // The flags combine: MULTIPLE with WORDWRAP gives 3. WORDWRAPINDENT, 6, already contains
        // the wrap bit and is tested first.
        const int style = (multiple ? 1 : 0) | (IsYes(self, "WORDWRAPINDENT") ? 6 : IsYes(self, "WORDWRAP") ? 2 : 0);
        ZRWnd* old = Reuse(self);
        ZRTextListbox* l = old ? static_cast<ZRTextListbox*>(old) : new ZRTextListbox(style, s_dialogWidget, s_dialogWidget);
        if (old) {
            // A reused list follows a changed MULTIPLE, but its wrapping stays as it was created.
            l->m_style = multiple ? (l->m_style | 1) : (l->m_style & ~1);
            l->DeleteAllItems();
        }
        const float* white = iupkrTheme.textColor;
        l->SetTextColor(white);
        CopyColor(c, ColorOr(self, "SELCOLOR", iupkrTheme.selColor));
        l->SetFocusedSelectionColor(c);
        CopyColor(c, ColorOr(self, "UNFOCUSEDSELCOLOR", iupkrTheme.unfocusedSelColor));
        l->SetUnfocusedSelectionColor(c);
        CopyColor(c, ColorOr(self, "BORDERCOLOR", iupkrTheme.frameColor));
        l->m_list.SetBorderColor(c);
        if (const char* image = Env(self, "IMAGE"))
            SetPtr(l, 13, image);
        ListMargins(self, &l->m_list);
        int cw = 0, ch = 0;
        iupkrGetCharSize(self, &cw, &ch);
        l->m_list.SetHeaderFontSize(float(ch));
        AddItems(self, [l](const char* item) { l->AddItem(item); });
        // Runs after the items are added, as it selects among them. For a multiple list "+-+"
        // selects items 1 and 3, and the loop stops at the shorter of text and list; a single list
        // takes a 1-based number.
        if (const char* value = Env(self, "VALUE")) {
            if (multiple) {
                for (int i = 0; value[i] && i < l->GetItemCount(); ++i)
                    if (value[i] == '+')
                        l->SetItemSelected(i, true);
            } else {
                l->SetSelection(std::atoi(value) - 1);
            }
        }
        w = l;
    }
    ApplyScrollBarImages(self, w);
    iupkrApplyCommonAttributes(self, w, x, y);
}

int AlignmentCode(const char* a) { return iupkr3DAlignmentCode(a); }

// Numbers that are missing keep what the caller put in the array, so callers fill in their
// defaults first. Any count other than 3 reads four numbers.
void ReadFloats(const char* text, float* out, int n)
{
    if (!text)
        return;
    if (n == 3)
        std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
    else
        std::sscanf(text, "%f %f %f %f", &out[0], &out[1], &out[2], &out[3]);
}

ZRWnd* CreateMenu(Ihandle* dialog);

// Creates the menu bar, works out the style, creates or reuses the widget and then maps the first
// child with this dialog as the context.
void MapDialog(Ihandle* self)
{
    // Dialogs nest: a list of controls may hold dialogs, and mapping one must hand the outer
    // dialog's context back to the siblings that follow.
    Ihandle* savedDialog = s_dialog;
    GiupDialog* savedWidget = s_dialogWidget;
    // The menu bar comes first because the dialog widget takes it on creation.
    ZRWnd* menu = CreateMenu(self);
    if (menu)
        static_cast<ZRMenu*>(menu)->LayoutItems(1);
    const bool decorated = Env(self, "TITLE") || IsYes(self, "MAXBOX") || IsYes(self, "MINBOX") ||
                           iupkrGetBoolAttribute(self, "MENUBOX") > 0;
    const bool framed = decorated || iupkrGetBoolAttribute(self, "BORDER") > 0;
    uint32_t base = (IsYes(self, "MAXBOX") ? 0x20000u : 0) | (IsYes(self, "MINBOX") ? 0x40000u : 0) |
                    (iupkrGetBoolAttribute(self, "MENUBOX") > 0 ? 0x10000u : 0) |
                    (iupkrGetBoolAttribute(self, "RESIZE") > 0 ? 0x80000u : 0);
    uint32_t style;
    CmdTarget* owner = nullptr;
    if (const char* pd = Env(self, "PARENTDIALOG")) {
        style = base | (decorated ? 0x300020u : framed ? 0x100020u : 0x100000u);
        // An owner has to have a widget, so a parent dialog that is not mapped yet is mapped now.
        // If the name gives no dialog, the owner stays null but the style is still that of an
        // owned dialog.
        if (Ihandle* parent = IupGetHandle(pd); parent && parent->type == DIALOG_) {
            if (!parent->handle)
                IupMap(parent);
            owner = static_cast<ZRWnd*>(parent->handle);
        }
    } else {
        style = base | (decorated ? 0x400000u : framed ? 0x100020u : 0x100000u);
    }
    // Needs "YES" in capitals: the first test guards against null and the second rejects "yes". It
    // replaces the whole style, title and border bits included, and TOPMOST is added afterwards.
    if (Is(Env(self, "FULLSCREEN"), "YES") && std::strcmp(Env(self, "FULLSCREEN"), "YES") == 0)
        style = 0x100000;
    if (IsYes(self, "TOPMOST"))
        style |= 0x10000000;
    GiupDialog* d = static_cast<GiupDialog*>(WidgetOf(self));
    // An existing widget gets the new owner but keeps the style it was created with.
    if (d)
        d->m_owner = owner;
    else
        d = iupkrCreateDialogWidget(Env(self, "TITLE"), style, menu, owner, savedWidget, g_iupkrCharHeight);
    d->SetDisabled(IsNoOrOff(self, "ACTIVE"));
    iupkrSetWindowBgColor(d, Env(self, "BGCOLOR"));
    // Set before the children are mapped: buttons look up the dialog's handle to register their
    // hotkeys.
    self->handle = d;
    iupkrRegisterWindow(self, d);
    if (Env(self, "BEGINPAN_CB"))
        d->SetFlags(d->m_flags | GIUPDLG_PAN);
    if (const char* mode = Env(self, "3DMODE")) {
        d->Set3DMode(std::atoi(mode));
        // The defaults leave the dialog unturned and unscaled: orientation 0 0 0 1, scale 1 and no
        // offset. They stand where an attribute is missing.
        float p[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1}, a[3] = {0, 0, 0};
        ReadFloats(Env(self, "3DPOSITION"), p, 3);
        ReadFloats(Env(self, "3DORIENTATION"), q, 4);
        ReadFloats(Env(self, "3DSCALE"), s, 3);
        ReadFloats(Env(self, "3DANCHOROFFSET"), a, 3);
        d->Set3DPosition(p);
        d->Set3DOrientation(q);
        d->Set3DScale(s);
        d->Set3DAnchorOffset(a);
        d->Set3DAlignment(AlignmentCode(Env(self, "3DALIGNMENT")));
    }
    s_dialog = self;
    s_dialogWidget = d;
    if (self->firstchild)
        MapStep(self->firstchild);
    s_dialog = savedDialog;
    s_dialogWidget = savedWidget;
}

// VALUE names the visible child and falls back to the first one. The name is stored in
// DRV_ZBOX_OLDVALUE.
void MapZbox(Ihandle* self)
{
    const char* value = Env(self, "VALUE");
    std::string visible = value ? value : "";
    if (!value && self->firstchild)
        if (const char* n = IupGetName(self->firstchild))
            visible = n;
    ShareDialogWidget(self);
    iupSetEnv(self, "DRV_ZBOX_OLDVALUE", nullptr);
    iupStoreEnv(self, "DRV_ZBOX_OLDVALUE", visible.c_str());
    const bool all = IsYes(self, "ALL");
    Ihandle* shown = all || visible.empty() ? nullptr : IupGetHandle(visible.c_str());
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        // Set before the child is mapped, so its widget is created hidden. The shown child keeps
        // its own VISIBLE. When no child matches, they are all hidden, unless ALL is set.
        if (!all && c != shown)
            iupSetEnv(c, "VISIBLE", "NO");
        MapStep(c);
    }
}

// Canvas: the canvas widget with its bars, border and lines.
void MapCanvas(Ihandle* self)
{
    const int x = self->posx, y = self->posy;
    const char* sb = Env(self, "SCROLLBAR");
    uint32_t bars = 0;
    if (Is(sb, "YES"))
        bars = ZRCANVAS_HSCROLL | ZRCANVAS_VSCROLL;
    else if (Is(sb, "HORIZONTAL"))
        bars = ZRCANVAS_HSCROLL;
    else if (Is(sb, "VERTICAL"))
        bars = ZRCANVAS_VSCROLL;
    uint32_t style = bars | 0x8000001u;
    if (IsYes(self, "BORDER"))
        style |= ZRCANVAS_BORDER;
    if (IsYes(self, "CLIPCHILDREN"))
        style |= 0x4000000u;
    ZRWnd* old = Reuse(self);
    ZRCanvas* c = old ? static_cast<ZRCanvas*>(old) : iupkrCreateCanvasWidget(style, s_dialogWidget, s_dialogWidget);
    if (const char* size = Env(self, "SCROLLBARSIZE"))
        iupkrSetCanvasScrollbarSize(c, float(std::atof(size)));
    // Passes on numbers that are given; an unset attribute leaves the canvas as it is.
    auto number = [&](const char* name, void (*set)(ZRCanvas*, float)) {
        if (const char* v = Env(self, name))
            set(c, float(std::atof(v)));
    };
    // The bar exists only if the style asked for it. POSX follows XMAX, XMIN and DX, so the
    // position is set on a bar that already has its range.
    if (c->m_hbar) {
        number("XMAX", iupkrSetCanvasXMax);
        number("XMIN", iupkrSetCanvasXMin);
        number("DX", iupkrSetCanvasDX);
        number("POSX", iupkrSetCanvasPosX);
        if (const char* v = Env(self, "XSTYLE"))
            iupkrSetCanvasXStyle(c, std::atoi(v));
    }
    if (c->m_vbar) {
        number("YMAX", iupkrSetCanvasYMax);
        number("YMIN", iupkrSetCanvasYMin);
        number("DY", iupkrSetCanvasDY);
        number("POSY", iupkrSetCanvasPosY);
        if (const char* v = Env(self, "YSTYLE"))
            iupkrSetCanvasYStyle(c, std::atoi(v));
    }
    if (c->m_hbar || c->m_vbar)
        ApplyScrollBarImages(self, c);
    if (const char* lines = Env(self, "CANVASLINES"))
        iupkrSetCanvasLines(c, lines);
    iupkrApplyCommonAttributes(self, c, x, y);
}

// The one menu counter: numbers for menus and their entries, never reused.
int s_menuNumber = 0;

// A dialog's menu bar: the element named by MENU, mapped with the dialog as its parent.
ZRWnd* CreateMenu(Ihandle* dialog)
{
    const char* name = Env(dialog, "MENU");
    Ihandle* menu = name ? IupGetHandle(name) : nullptr;
    if (!menu)
        return nullptr;
    // The menu is not a child of the dialog in the tree, so the link is set here to let its
    // elements find their dialog through their parents.
    menu->parent = dialog;
    MapStep(menu);
    return WidgetOf(menu);
}

// A container control's child: mapped in the current dialog's context, then every widget
// the mapping put on the dialog widget moves into the container's widget, so that the
// child's positions count from the container.
void MoveIntoContainer(Ihandle* self, ZRWnd* container)
{
    // An element with a widget of its own is moved and the walk stops there. A box shares the
    // dialog's widget, so its children are visited instead. Widgets that already sit elsewhere,
    // such as in a list row, stay put.
    ZRWnd* w = WidgetOf(self);
    if (w && w != s_dialogWidget && w != container) {
        if (w->m_parent == s_dialogWidget)
            container->AddChild(w);
        return;
    }
    for (Ihandle* c = self->firstchild; c; c = c->brother)
        MoveIntoContainer(c, container);
}

}  // namespace

void iupkrMapInto(Ihandle* child, ZRWnd* container)
{
    if (!child || !container)
        return;
    // Mapping puts the widgets on the current dialog, so moving them has to come second.
    MapStep(child);
    MoveIntoContainer(child, container);
}

// Builds the menu's widget and adds an entry for each child, calling itself for submenus. A null
// element gives null, so a submenu without a menu gets an entry with no widget behind it.
ZRMenu* iupkrCreateMenuWidgets(Ihandle* self)
{
    if (!self)
        return nullptr;
    ZRMenu* m = iupkrCreateMenuWidget(nullptr, nullptr);
    m->m_itemheight = g_iupkrCharHeight;
    m->LayoutItems(0);
    self->handle = m;
    // Menus and entries draw from one counter, so a number identifies one entry across all menus.
    // The VALUE getter finds an item's check mark by it.
    self->number = ++s_menuNumber;
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        c->number = ++s_menuNumber;
        const char* title = Env(c, "TITLE");
        if (c->type == ITEM_) {
            // Items and separators borrow the menu's widget as their handle; DestroyHandle does
            // not count them as owners and merely clears it.
            c->handle = m;
            KR_ASSERT(c->number > 0, "number(c)>0");
            m->AddItem(c, ZRMENU_ITEM, c->number, title, nullptr);
            m->SetItemActive(c->number, IsNoOrOff(c, "ACTIVE") ? 0 : 1);
            const char* v = Env(c, "VALUE");
            if (v && std::strcmp(v, "ON") == 0)
                m->SetItemCheck(c->number, 1);
        } else if (c->type == MENU_ || c->type == SUBMENU_) {
            // A SUBMENU_ element wraps its menu as first child and borrows that menu's widget,
            // while a MENU_ placed here directly is built as itself and keeps its own.
            ZRMenu* sub = c->type == SUBMENU_ ? iupkrCreateMenuWidgets(c->firstchild) : iupkrCreateMenuWidgets(c);
            if (c->type == SUBMENU_)
                c->handle = sub;
            m->AddItem(c, IsNoOrOff(c, "ACTIVE") ? (ZRMENU_SUBMENU | ZRMENU_INACTIVE_SUBMENU) : ZRMENU_SUBMENU, 0,
                       title, sub);
        } else if (c->type == SEPARATOR_) {
            c->handle = m;
            m->AddItem(c, ZRMENU_SEPARATOR, c->number, nullptr, nullptr);
        }
    }
    return m;
}

namespace {

// The class dispatch for one element.
int CreateObjects(Ihandle* self)
{
    // Types are compared by address, as in the getters. A type without a branch, such as an image,
    // gets no widget, and the result is 0 either way.
    const char* t = self->type;
    if (t == FILL_) {
        ShareDialogWidget(self);
    } else if (t == HBOX_ || t == VBOX_) {
        ShareDialogWidget(self);
        MapChildren(self);
    } else if (t == ZBOX_) {
        MapZbox(self);
    } else if (t == RADIO_) {
        ShareDialogWidget(self);
        // Toggles anywhere below the radio take this style while its child is mapped. It is put
        // back at once so that later toggles outside are ordinary ones.
        s_toggleStyle = 512;
        if (self->firstchild)
            MapStep(self->firstchild);
        s_toggleStyle = 256;
    } else if (t == LABEL_) {
        MapLabel(self);
    } else if (t == BUTTON_) {
        MapButton(self);
    } else if (t == TOGGLE_) {
        MapToggle(self);
    } else if (t == CANVAS_) {
        MapCanvas(self);
    } else if (t == MENU_) {
        if (!self->handle)
            iupkrCreateMenuWidgets(self);
    } else if (t == FRAME_) {
        MapFrame(self);
    } else if (t == DIALOG_) {
        MapDialog(self);
    } else if (t == TEXT_) {
        MapText(self, false);
    } else if (t == MULTILINE_) {
        MapText(self, true);
    } else if (t == LIST_) {
        MapList(self);
    }
    return 0;
}

// Maps one element and supplies the dialog context when there is none, by looking up the element's
// dialog. Elements that need no dialog widget, such as menus and images, are left out of the
// lookup.
void MapStep(Ihandle* self)
{
    bool setContext = false;
    const char* t = self->type;
    if (t != DIALOG_ && t != COLOR_ && t != IMAGE_ && t != MENU_ && !s_dialogWidget) {
        Ihandle* dialog = IupGetDialog(self);
        if (dialog && dialog->type == DIALOG_) {
            s_dialog = dialog;
            s_dialogWidget = static_cast<GiupDialog*>(dialog->handle);
            setContext = true;
        }
    }
    // An element with a class of its own is created by that class, which is handed the current
    // dialog; the built-in types go through CreateObjects.
    if (self->iclass)
        iupCpiMap(self, s_dialog);
    else
        CreateObjects(self);
    // Null is the right value to restore, as the context is set here only when no dialog widget
    // was current.
    if (setContext) {
        s_dialog = nullptr;
        s_dialogWidget = nullptr;
    }
}

// Runs in a fixed order: create the widgets, compute the layout, move the widgets to it, then tell
// a dialog's map callback, which therefore sees final sizes.
void Map(Ihandle* self)
{
    KR_ASSERT(self != nullptr, "n != NULL");
    // An element that has a widget is not created again; the walk goes on to children that may
    // have been added since.
    if (self->handle) {
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            IupMap(c);
        return;
    }
    // Makes the size getters answer null for this element until mapping is over, the map callback
    // included.
    iupSetEnv(self, "IUPWIN_IS_MAPPING", "YES");
    MapStep(self);
    iupLayoutCompute(self);
    iupdrvResizeObjects(self);
    if (self->type == DIALOG_)
        iupCallMapCb(self);
    iupSetEnv(self, "IUPWIN_IS_MAPPING", nullptr);
}

// Maps an element under a dialog given by the caller and restores the previous context, so it can
// be called in the middle of another mapping. With a null dialog, MapStep looks one up itself.
int CreateChild(Ihandle* self, Ihandle* dialog)
{
    Ihandle* savedDialog = s_dialog;
    GiupDialog* savedWidget = s_dialogWidget;
    s_dialog = dialog;
    s_dialogWidget = dialog ? static_cast<GiupDialog*>(dialog->handle) : nullptr;
    MapStep(self);
    s_dialog = savedDialog;
    s_dialogWidget = savedWidget;
    return 0;
}

// ---- Relayout ----

void Place(Ihandle* self)
{
    ZRWnd* w = WidgetOf(self);
    if (!w)
        return;
    float ox = 0, oy = 0;
    if (ZRWnd* parent = w->m_parent) {
        parent->GetPos(&ox, &oy);
        float ix = 0, iy = 0;
        iupkrClientInset(parent, &ix, &iy);
        ox += ix;
        oy += iy;
    }
    w->SetPos(ox + float(self->posx), oy + float(self->posy));
    w->SetSize(float(self->currentwidth), float(self->currentheight));
}

// Walks the tree and gives widgets their computed rectangles. Dialogs and radios pass on to their
// first child through the loop, boxes and frames recurse and return.
void ResizeObjects(Ihandle* self)
{
    // A missing child ends the walk: a dialog, radio or frame without one has nothing below.
    for (Ihandle* n = self; n; n = n->firstchild) {
        const char* t = n->type;
        if (t == DIALOG_) {
            // The computed size is that of the client area, so the border is added; RASTERSIZE
            // takes it off again. The position is left alone.
            if (ZRWnd* w = WidgetOf(n))
                w->SetSize(float(n->currentwidth + iupdrvDialogBorderWidth(n)),
                           float(n->currentheight + iupdrvDialogBorderHeight(n)));
            continue;
        }
        if (t == RADIO_)
            continue;
        if (t == HBOX_ || t == VBOX_ || t == ZBOX_) {
            for (Ihandle* c = n->firstchild; c; c = c->brother)
                ResizeObjects(c);
            return;
        }
        if (t == FRAME_) {
            Place(n);
            if (n->firstchild)
                ResizeObjects(n->firstchild);
            return;
        }
        if (t == CANVAS_ || t == LIST_ || t == TOGGLE_ || t == BUTTON_ || t == LABEL_ || t == TEXT_ || t == MULTILINE_)
            Place(n);
        return;
    }
}

// ---- Teardown ----

void FreeElementData(Ihandle* self)
{
    if (!self)
        return;
    const char* t = self->type;
    if (t == DIALOG_) {
        self->handle = nullptr;
        FreeElementData(self->firstchild);
        return;
    }
    if (t == MENU_) {
        self->handle = nullptr;
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            FreeElementData(c);
        return;
    }
    if (t == IMAGE_ || t == BUTTON_ || t == LABEL_ || t == LIST_ || t == MULTILINE_ || t == ITEM_ || t == TEXT_ ||
        t == SUBMENU_ || t == TOGGLE_ || t == SEPARATOR_ || t == CANVAS_ || t == FRAME_ || t == HBOX_ || t == ZBOX_ ||
        t == VBOX_ || t == FILL_)
        self->handle = nullptr;
}

// A widget about to go: the capture and focus it holds are released and it leaves the
// overlay list.
void LetGo(ZRWnd* w)
{
    if (CmdTarget::GetCapture() == w)
        w->ReleaseCapture();
    if (CmdTarget::GetFocus() == w)
        w->KillFocus();
    // The list may not exist. Erasing invalidates the iterator, so the loop goes on from the one
    // erase returns and drops every occurrence of the widget.
    if (g_dialogLists) {
        auto& o = g_dialogLists->overlays;
        for (auto i = o.begin(); i != o.end();)
            i = *i == w ? o.erase(i) : i + 1;
    }
}

// Deletes a widget, or while a widget event runs (the widget may be the one whose event it
// is) takes it out of sight and input and deletes it once the event is over.
void Delete(ZRWnd* w)
{
    if (!iupkrInDispatch()) {
        delete w;
        return;
    }
    // Hidden and taken from its parent first, so a parent that is deleted before the flush no
    // longer holds it.
    w->SetVisible(0);
    if (w->m_parent)
        w->m_parent->RemoveChild(w);
    iupkrDeferDelete(w);
}

// A child dialog of a list of controls sits in a row of the list box: the row goes with it
// (the box would otherwise keep a cell of a deleted window).
void DropListRow(ZRWnd* w)
{
    // Looks at the nearest list box above the widget and deletes at most one row. It climbs
    // through m_parent, so it must run while the widget is still attached.
    for (ZRWnd* p = w->m_parent; p; p = p->m_parent)
        if (auto* box = dynamic_cast<ZRListBox*>(p)) {
            for (int row = box->GetRowCount() - 1; row >= 0; --row)
                for (int column = 0; column < box->GetColumnCount(); ++column)
                    if (box->GetCell(row, column) == w) {
                        box->DeleteRow(row);
                        return;
                    }
            return;
        }
}

// Deletes the widget an element owns and clears its handle; with no widget, or a borrowed one, it
// clears handles and nothing else. Dialogs also end their modal loop and take their menu bar
// along.
void DestroyHandle(Ihandle* self)
{
    KR_ASSERT(self != nullptr, "n");
    ZRWnd* w = WidgetOf(self);
    const char* t = self->type;
    if (!w) {
        FreeElementData(self);
        return;
    }
    // The types that own their widget. Boxes, fills and radios borrow the dialog's, and items and
    // submenus that of a menu; deleting through those would free a widget still in use.
    const bool owns = t == DIALOG_ || t == CANVAS_ || t == TEXT_ || t == MULTILINE_ || t == LABEL_ || t == LIST_ ||
                      t == TOGGLE_ || t == BUTTON_ || t == FRAME_ || t == IMAGE_ || t == MENU_;
    if (!owns) {
        FreeElementData(self);
        return;
    }
    iupSetEnv(self, "NOT_WM_DESTROY", "YES");
    if (t == DIALOG_) {
        // Cleared before the rest, so a nested call for the same dialog finds no widget and stops
        // early.
        self->handle = nullptr;
        GiupDialog* d = static_cast<GiupDialog*>(w);
        // A modal dialog that goes while shown ends the frame loop that shows it (one hidden
        // earlier keeps the flag of its ended popup: its loop is gone already).
        if ((d->m_flags & GIUPDLG_MODAL) && d->IsShown())
            g_leaveLoopFlag = 1;
        LetGo(d);
        // Done while the dialog still has its parent, which is how the list box is found.
        DropListRow(d);
        RemoveDialog(d, 1);
        iupkrUnregisterWindow(d);
        // The menu bar goes with the dialog widget, before it (the bar's owner).
        Ihandle* m = nullptr;
        if (const char* menu = iupGetEnv(self, "MENU"))
            m = IupGetHandle(menu);
        // The named menu is taken down only if its bar sits on this very dialog; one that belongs
        // elsewhere keeps its widget here.
        if (m && WidgetOf(m) && static_cast<ZRWnd*>(WidgetOf(m))->m_parent == d) {
            auto* bar = static_cast<ZRMenu*>(WidgetOf(m));
            bar->Close();
            LetGo(bar);
            Delete(bar);
            m->handle = nullptr;
        }
        Delete(d);
        if (m) {
            // With the handle cleared, destroying the menu element does not delete the bar a
            // second time.
            m->handle = nullptr;
            IupDestroy(m);
        }
    } else if (t == IMAGE_) {
        // An image's widget field is not a widget (it holds nothing in this driver).
    } else if (t == MENU_) {
        KR_ASSERT(self->number != -1, "number(n)!=-1");
        // Closed first: hidden, off the overlay list, its open submenus closed.
        static_cast<ZRMenu*>(w)->Close();
        LetGo(w);
        Delete(w);
        self->handle = nullptr;
    } else {
        LetGo(w);
        iupkrUnregisterWindow(w);
        Delete(w);
        self->handle = nullptr;
    }
    FreeElementData(self);
}

// Children go before their parent, so their widgets are dealt with while the dialog's widget still
// exists.
void DestroyTreeWidgets(Ihandle* self)
{
    for (Ihandle* c = self->firstchild; c; c = c->brother)
        DestroyTreeWidgets(c);
    iupdrvDestroyHandle(self);
}

// The dialog's hotkey entries point at the button's widget, so they have to be dropped while the
// handle still tells which widget that is.
void DetachButton(Ihandle* self)
{
    if (!self || self->type != BUTTON_ || !self->handle)
        return;
    Ihandle* dialog = IupGetDialog(self);
    if (dialog && dialog->type == DIALOG_ && dialog->handle)
        static_cast<GDialog*>(dialog->handle)->RemoveHotkeys(static_cast<ZRWnd*>(self->handle));
}

// Answers 0 for ACTIONLOCKED on a button, and for ACTION once the lock is on and an ACTION is set;
// the rest get 1. A locked button without an ACTION can therefore still receive its first.
int AttributeVeto(Ihandle* self, const char* name)
{
    if (!self || self->type != BUTTON_ || !name)
        return 1;
    if (std::strcmp(name, "ACTIONLOCKED") == 0)
        return 0;
    if (std::strcmp(name, "ACTION") == 0 && iupCheck(self, "ACTIONLOCKED") == 1 && iupGetEnvLocal(self, "ACTION"))
        return 0;
    return 1;
}

}  // namespace

// Null outside a mapping, so a caller has to ask while its element is being mapped.
Ihandle* iupkrCurrentDialog() { return s_dialog; }
GDialog* iupkrCurrentDialogWidget() { return s_dialogWidget; }

void iupkrClientInset(ZRWnd* widget, float* x, float* y) { iupkrDialogClientOffset(widget, x, y); }

// Gives the absolute point from which positions inside the widget count, with fractions cut off. A
// null widget gives 0, 0.
void iupkrGetParentOrigin(ZRWnd* widget, int* x, int* y)
{
    *x = *y = 0;
    if (!widget)
        return;
    float ox = 0, oy = 0, ix = 0, iy = 0;
    widget->GetPos(&ox, &oy);
    iupkrClientInset(widget, &ix, &iy);
    *x = int(ox + ix);
    *y = int(oy + iy);
}

// The step shared by the functions that create widgets: ties element and widget together, then
// places it and applies the attributes common to them. The handle is set first because BLENDMODE
// goes through iupdrvSetAttribute, which looks for it.
void iupkrApplyCommonAttributes(Ihandle* self, ZRWnd* w, int x, int y)
{
    KR_ASSERT(w != nullptr, "hwnd");
    self->handle = w;
    iupkrRegisterWindow(self, w);
    if (iupkrGetBoolAttribute(self, "BORDER") == 0)
        SetFlag(w, 0x20, false);
    if (const char* font = Env(self, "FONT")) {
        const char* name = nullptr;
        // One FONT text yields a size and perhaps a face name; without a name the widget keeps its
        // face.
        SetFloat(w, 28, iupkrFontSize(font, &name));
        if (name)
            SetPtr(w, 29, name);
    }
    float ox = 0, oy = 0;
    // Positions count from the dialog's client area, whatever the widget's parent. A dialog at
    // 100, 50 with an offset of 4, 20 puts position 10, 5 at 114, 75. Without a dialog they are
    // used as they are.
    if (s_dialogWidget) {
        s_dialogWidget->GetPos(&ox, &oy);
        float ix = 0, iy = 0;
        s_dialogWidget->ClientOffset(&ix, &iy);
        ox += ix;
        oy += iy;
    }
    w->SetPos(ox + float(x), oy + float(y));
    w->SetSize(float(self->currentwidth), float(self->currentheight));
    w->SetVisible(!IsNoOrOff(self, "VISIBLE"));
    w->SetDisabled(IsNoOrOff(self, "ACTIVE"));
    if (const char* fg = Env(self, "FGCOLOR"))
        iupkrSetWindowFgColor(w, fg);
    iupkrSetWindowBgColor(w, Env(self, "BGCOLOR"));
    if (const char* blend = Env(self, "BLENDMODE"))
        iupdrvSetAttribute(self, "BLENDMODE", blend);
    if (IsYes(self, "TOUCHHOVER"))
        SetFlag(w, 0x40, true);
    // Three cases: YES sets the flag, NO clears it, and an unset or other value leaves what the
    // widget was created with. GROUPSTOP works the same way.
    if (const char* ts = Env(self, "TABSTOP")) {
        if (Is(ts, "YES"))
            SetFlag(w, ZRWND_TABSTOP, true);
        else if (Is(ts, "NO"))
            SetFlag(w, ZRWND_TABSTOP, false);
    }
    if (const char* gs = Env(self, "GROUPSTOP")) {
        if (Is(gs, "YES"))
            SetFlag(w, ZRWND_GROUP, true);
        else if (Is(gs, "NO"))
            SetFlag(w, ZRWND_GROUP, false);
    }
    // The drag callback sets both bits, the one for WANTSLONGPRESS included, so that attribute
    // matters only without the callback.
    if (Env(self, "BEGINDRAG_CB"))
        SetFlag(w, 0x20000000u | 0x40000000u, true);
    else if (IsYes(self, "WANTSLONGPRESS"))
        SetFlag(w, 0x20000000u, true);
}

// Makes a texture from an image element's pixels once and keeps it with the element. The flags
// count for the first successful call; later calls get the same texture whatever flags they pass.
ZRTexture* iupkrGetImageTexture(Ihandle* image, unsigned flags)
{
    if (!image || image->type != IMAGE_)
        return nullptr;
    // The cached pointer is stored as text and read back with the same %p format that wrote it.
    if (const char* cached = iupGetEnvLocal(image, "CACHED_TEXTURE")) {
        void* p = nullptr;
        if (std::sscanf(cached, "%p", &p) == 1)
            return static_cast<ZRTexture*>(p);
    }
    // The three sizes are multiplied as 64-bit numbers for the check below, because 65536 by 65536
    // would already wrap to 0 in 32 bits.
    const int width = iupGetEnvInt(image, "WIDTH"), height = iupGetEnvInt(image, "HEIGHT");
    int depth = iupGetEnvInt(image, "DEPTH");
    // A missing or zero DEPTH counts as one byte per pixel.
    if (depth == 0)
        depth = 1;
    // Never describe more bytes than the image was created with.
    if (width <= 0 || height <= 0 || depth < 0 || !image->data ||
        uint64_t(width) * uint64_t(height) * uint64_t(depth) > uint64_t(image->datasize))
        return nullptr;
    if (!g_supervisor)
        return nullptr;
    GImage gi;
    gi.width = width;
    gi.height = height;
    // DEPTH is in bytes: 3 gives 24 bits, shift 2 and the 888 format, while 4 gives 32 bits, shift
    // 2 and 8888.
    gi.bpp = 8 * depth;
    gi.shift = depth == 1 ? 0 : depth == 2 ? 1 : 2;
    gi.format = depth == 1 ? GIMAGE_8bit : depth <= 3 ? GIMAGE_888 : GIMAGE_8888;
    gi.ptr = image->data;
    ZRTexture* t = g_supervisor->CreateTexture(&gi, flags, nullptr, nullptr);
    gi.ptr = nullptr;  // the pixels stay the element's; the texture keeps its own copy
    // Only a texture that was created is cached, so a failed attempt is tried again on the next
    // call.
    if (t) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", static_cast<void*>(t));
        iupSetEnv(image, "CACHED_TEXTURE", nullptr);
        iupStoreEnv(image, "CACHED_TEXTURE", text);
    }
    return t;
}

void iupkrFillSizeSlots(IupDriver& d);

const IupDriver* iupkrInstallDriver()
{
    // Filled once, on the first call, and static because the core is given its address and not a
    // copy.
    static IupDriver table = [] {
        IupDriver d{};
        iupkrFillSizeSlots(d);
        d.map = Map;
        d.createObjects = CreateObjects;
        d.createChild = CreateChild;
        d.resizeObjects = ResizeObjects;
        d.destroyHandle = DestroyHandle;
        d.destroyTreeWidgets = DestroyTreeWidgets;
        d.detachButton = DetachButton;
        d.attributeVeto = AttributeVeto;
        d.setAttribute = iupkrSetAttribute;
        d.getAttribute = iupkrGetAttribute;
        d.getDefaultAttribute = iupkrGetDefaultAttribute;
        d.getGlobal = iupkrGetGlobal;
        return d;
    }();
    return iupdrvInstall(&table);
}
