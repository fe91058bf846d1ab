// The driver's attribute getters: attributes of mapped elements read back their widgets.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iup/driver/giupdialog.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/zrcanvas.h"
#include "iup/driver/zrmenu.h"
#include "iup/driver/zriupedit.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrtextlist.h"

namespace {

// Answers attribute queries from the live widgets through one table that ties a name to a getter
// and a default. iupkrGetAttribute runs the row's getter, while iupkrGetDefaultAttribute reads the
// default of the same row without asking the widget for its value. Null means the driver has no
// answer. Many getters write into a static buffer of their own, so a result lasts until that
// getter runs again and must be copied to be kept. Getters check the element's type before casting
// the handle, because boxes and menu entries carry a widget that belongs to another element.
ZRWnd* W(Ihandle* self) { return self ? static_cast<ZRWnd*>(self->handle) : nullptr; }

// Lists the types that have a widget of their own. Boxes, radios and fills carry the dialog's
// widget, so measuring theirs would give the dialog's size. Types are compared by address: a
// string with equal text but another address does not match.
bool IsWidgetKind(Ihandle* self)
{
    const char* t = self->type;
    return t == BUTTON_ || t == CANVAS_ || t == TOGGLE_ || t == FRAME_ || t == LABEL_ || t == LIST_ || t == MULTILINE_ ||
           t == TEXT_ || t == DIALOG_;
}

// Map sets this flag on the element it is called for and clears it at the end. Until then the size
// getters answer null, as the widget may not have its laid-out size yet.
bool Mapping(Ihandle* self) { return iupGetEnvLocal(self, "IUPWIN_IS_MAPPING") != nullptr; }

bool IsControlList(Ihandle* self) { return self->firstchild != nullptr || iupCheck(self, "CONTROL") == 1; }

char* RasterSize(Ihandle* self, const char*)
{
    static char buffer[32];
    ZRWnd* w = W(self);
    if (!w || !IsWidgetKind(self) || Mapping(self))
        return nullptr;
    float fw = 0, fh = 0;
    w->GetSize(&fw, &fh);
    int iw = int(fw), ih = int(fh);
    // A dialog reports its size without the border, the counterpart of ResizeObjects, which adds
    // it. With a border of 8 by 30, a widget of 208x130 reads "200x100".
    if (self->type == DIALOG_) {
        iw -= iupdrvDialogBorderWidth(self);
        ih -= iupdrvDialogBorderHeight(self);
    }
    std::snprintf(buffer, sizeof buffer, "%dx%d", iw, ih);
    return buffer;
}

char* Size(Ihandle* self, const char* name)
{
    // A second buffer, so a SIZE result survives a later RASTERSIZE query. The text is the same;
    // no units are converted.
    static char buffer[32];
    char* r = RasterSize(self, name);
    if (!r)
        return nullptr;
    std::snprintf(buffer, sizeof buffer, "%s", r);
    return buffer;
}

char* Visible(Ihandle* self, const char*)
{
    ZRWnd* w = W(self);
    if (!w)
        return nullptr;
    if (IsWidgetKind(self))
        return const_cast<char*>(w->IsShown() ? "YES" : "NO");
    // Elements without a widget of their own take the nearest VISIBLE set on themselves or an
    // ancestor, and count as visible when there is none.
    for (Ihandle* p = self; p; p = p->parent)
        if (char* v = iupGetEnvLocal(p, "VISIBLE"))
            return v;
    return const_cast<char*>("YES");
}

char* Active(Ihandle* self, const char*)
{
    ZRWnd* w = W(self);
    if (!w)
        return nullptr;
    return const_cast<char*>((w->m_flags & ZRWND_DISABLED) ? "NO" : "YES");
}

// Leaves the output untouched when the widget answers with another kind of value, so callers must
// set it beforehand.
bool AskInt(ZRWnd* w, int id, int32_t* out)
{
    ZRAttrValue v{};
    if (w->GetAttr(id, &v) != ZRATTR_INT)
        return false;
    *out = v.i;
    return true;
}

const char* AskString(ZRWnd* w, int id)
{
    ZRAttrValue v{};
    if (w->GetAttr(id, &v) != ZRATTR_STRING)
        return nullptr;
    return static_cast<const char*>(v.p);
}

char* ListValue(Ihandle* self)
{
    static char number[16];
    static std::string multiple;
    ZRWnd* w = W(self);
    // A fixed answer whatever row is selected; iupkrListNotify relies on its own row number for
    // these lists.
    if (IsControlList(self))
        return const_cast<char*>("1");
    if (iupCheck(self, "DROPDOWN") == 1) {
        const auto* c = static_cast<ZRChoice*>(w);
        // An index outside the items counts as no selection: with 3 items, index 2 prints "3",
        // while index 3 becomes -1 and prints "0".
        const int current = c->m_current >= 0 && c->m_current < int(c->m_items.size()) ? c->m_current : -1;
        std::snprintf(number, sizeof number, "%d", current + 1);
        return number;
    }
    const auto* l = static_cast<ZRTextListbox*>(w);
    if (iupCheck(self, "MULTIPLE") == 1) {
        const int count = l->GetItemCount();
        // One mark per item: three items with the second selected give "-+-". The string is static
        // so that the returned pointer outlives the call.
        multiple.assign(size_t(count), '-');
        for (int i = 0; i < count; ++i)
            if (l->IsItemSelected(i) == 1)
                multiple[size_t(i)] = '+';
        return multiple.data();
    }
    std::snprintf(number, sizeof number, "%d", l->GetSelection() + 1);
    return number;
}

char* Value(Ihandle* self, const char*)
{
    const char* t = self->type;
    ZRWnd* w = W(self);
    // Handled before the widget test, since the answer comes from the element tree. Without a
    // VALUE the first child counts as shown, the same choice MapZbox makes.
    if (t == ZBOX_) {
        if (char* v = iupGetEnvLocal(self, "VALUE"))
            return v;
        return self->firstchild ? IupGetName(self->firstchild) : nullptr;
    }
    if (t == RADIO_) {
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            if (Ihandle* on = iupkrFindRadioOnToggle(c))
                return IupGetName(on);
        return nullptr;
    }
    if (!w)
        return nullptr;
    if (t == TEXT_ || t == MULTILINE_)
        return const_cast<char*>(AskString(w, 9));
    if (t == TOGGLE_) {
        int32_t state = 0;
        if (!AskInt(w, 25, &state))
            return nullptr;
        return const_cast<char*>(state ? "ON" : "OFF");
    }
    if (t == LIST_)
        return ListValue(self);
    if (t == ITEM_) {
        // An item's handle is the menu that holds it, so the entry is found by its number. A
        // negative answer is passed on as no value.
        const int check = static_cast<ZRMenu*>(w)->GetItemCheck(self->number);
        return check < 0 ? nullptr : const_cast<char*>(check ? "ON" : "OFF");
    }
    return nullptr;
}

char* FgColor(Ihandle* self, const char*)
{
    for (Ihandle* p = self; p; p = p->parent)
        if (char* v = iupGetEnvLocal(p, "FGCOLOR"))
            return v;
    return const_cast<char*>("0 0 0");
}

// Gives a row a getter that answers null, which callers of iupkrGetAttribute cannot tell from a
// row with no getter.
char* Null(Ihandle*, const char*) { return nullptr; }

char* PosY(Ihandle* self, const char*)
{
    static char buffer[16];
    // Clears the text of the previous query, so an element that is neither a mapped canvas nor a
    // list gets an empty string and not a stale number.
    buffer[0] = 0;
    ZRWnd* w = W(self);
    int32_t pos = 0;
    if (w && self->type == CANVAS_)
        std::snprintf(buffer, sizeof buffer, "%d", iupkrGetCanvasPosY(static_cast<ZRCanvas*>(w)));
    else if (w && self->type == LIST_ && AskInt(w, 10, &pos))
        std::snprintf(buffer, sizeof buffer, "%d", pos);
    return buffer;
}

char* PosX(Ihandle* self, const char*)
{
    static char buffer[16];
    buffer[0] = 0;
    if (ZRWnd* w = W(self); w && self->type == CANVAS_)
        std::snprintf(buffer, sizeof buffer, "%d", iupkrGetCanvasPosX(static_cast<ZRCanvas*>(w)));
    return buffer;
}

// The index picks x, y, width or height, 0 to 3. Callers bring their own buffers, so X and Y can
// be held together. Fractions are cut off, and an unmapped element reads "0". Place adds the
// parent's origin before it positions a widget, so X and Y are not offsets from the parent.
char* Geometry(Ihandle* self, int which, char* buffer, size_t size)
{
    ZRWnd* w = W(self);
    float v[4] = {0, 0, 0, 0};
    if (w) {
        w->GetPos(&v[0], &v[1]);
        w->GetSize(&v[2], &v[3]);
    }
    std::snprintf(buffer, size, "%d", int(v[which]));
    return buffer;
}

char* GetX(Ihandle* self, const char*)
{
    static char b[16];
    return Geometry(self, 0, b, sizeof b);
}
char* GetY(Ihandle* self, const char*)
{
    static char b[16];
    return Geometry(self, 1, b, sizeof b);
}
char* GetW(Ihandle* self, const char*)
{
    static char b[16];
    return Geometry(self, 2, b, sizeof b);
}
char* GetH(Ihandle* self, const char*)
{
    static char b[16];
    return Geometry(self, 3, b, sizeof b);
}

char* Caret(Ihandle* self, const char*)
{
    static char buffer[16];
    ZRWnd* w = W(self);
    if (!w || (self->type != TEXT_ && self->type != MULTILINE_))
        return nullptr;
    std::snprintf(buffer, sizeof buffer, "%u", unsigned(static_cast<ZREdit*>(w)->m_caret));
    return buffer;
}

char* SelectedText(Ihandle* self, const char*)
{
    ZRWnd* w = W(self);
    if (!w || (self->type != TEXT_ && self->type != MULTILINE_ && self->type != LIST_))
        return nullptr;
    const char* s = AskString(w, 9);
    // An empty string stands for no text, which leaves null to mean an unmapped element or an
    // unsuitable type.
    return const_cast<char*>(s ? s : "");
}

char* DrawSize(Ihandle* self, const char*)
{
    static char buffer[32];
    ZRWnd* w = W(self);
    if (!w || self->type != CANVAS_ || Mapping(self))
        return nullptr;
    float fw = 0, fh = 0;
    w->GetSize(&fw, &fh);
    std::snprintf(buffer, sizeof buffer, "%dx%d", int(fw), int(fh));
    return buffer;
}

// Returns the widget pointer itself under a text type; it must not be printed or measured as a
// string. CONID gives the printable form.
char* Wid(Ihandle* self, const char*) { return static_cast<char*>(self->handle); }

char* ConId(Ihandle* self, const char*)
{
    static char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", self->handle);
    return buffer;
}

char* TabStop(Ihandle* self, const char*)
{
    ZRWnd* w = W(self);
    if (!w)
        return nullptr;
    return const_cast<char*>((w->m_flags & ZRWND_TABSTOP) ? "YES" : "NO");
}

char* Protected(Ihandle* self, const char*)
{
    ZRWnd* w = W(self);
    if (!w || self->type != TEXT_)
        return nullptr;
    auto* e = dynamic_cast<ZRiupEdit*>(w);
    return const_cast<char*>(e && e->m_protected ? "YES" : "NO");
}

char* TextWidth(Ihandle* self, const char*)
{
    static char buffer[16];
    ZRWnd* w = W(self);
    if (!w || self->type != LABEL_)
        return nullptr;
    // A label with an IMAGE is mapped as an icon, so the cast is checked; such a label reads "0".
    auto* label = dynamic_cast<ZRLabel*>(w);
    const float width = label && label->m_text ? label->m_text->GetTextWidth() : 0.0f;
    std::snprintf(buffer, sizeof buffer, "%d", int(width));
    return buffer;
}

char* DefaultExpand(Ihandle* self, const char*)
{
    const char* t = self->type;
    const bool yes = t == CANVAS_ || t == FILL_ || t == FRAME_ || t == HBOX_ || t == RADIO_ || t == VBOX_ || t == ZBOX_;
    return const_cast<char*>(yes ? "YES" : "NO");
}

char* DefaultBgColor(Ihandle*, const char*) { return const_cast<char*>("0 0 0"); }
char* DefaultImMargin(Ihandle*, const char*) { return const_cast<char*>("2"); }

using Getter = char* (*)(Ihandle*, const char*);
// The getter reads the live value, and null there means the widget is not asked. For defaults the
// function wins over the text.
struct GetterRow {
    const char* name;
    Getter get;
    const char* defaultText;
    Getter defaultFunction;
};

// The order is free because the search is linear. The size must match the rows: a surplus entry
// would have a null name, which Find would pass to the comparison.
const GetterRow kGetters[42] = {
    {"SIZE", Size, nullptr, nullptr},
    {"RASTERSIZE", RasterSize, nullptr, nullptr},
    {"EXPAND", nullptr, nullptr, DefaultExpand},
    {"VISIBLE", Visible, nullptr, nullptr},
    {"ACTIVE", Active, "YES", nullptr},
    {"VALUE", Value, nullptr, nullptr},
    {"TITLE", nullptr, nullptr, nullptr},
    {"MULTIPLE", nullptr, "NO", nullptr},
    {"IMAGE", nullptr, nullptr, nullptr},
    {"BGCOLOR", nullptr, nullptr, DefaultBgColor},
    {"FGCOLOR", FgColor, nullptr, nullptr},
    {"BORDER", nullptr, "YES", nullptr},
    {"FULLSCREEN", Null, nullptr, nullptr},
    {"CURSOR", nullptr, "ARROW", nullptr},
    {"NC", nullptr, "32767", nullptr},
    {"POSY", PosY, "0.0", nullptr},
    {"POSX", PosX, "0.0", nullptr},
    {"VERTICAL", nullptr, "NO", nullptr},
    {"MIN", nullptr, "0.0", nullptr},
    {"MAX", nullptr, "1.0", nullptr},
    {"XMIN", nullptr, "0.0", nullptr},
    {"XMAX", nullptr, "1.0", nullptr},
    {"YMAX", nullptr, "1.0", nullptr},
    {"YMIN", nullptr, "0.0", nullptr},
    {"DY", nullptr, "0.1", nullptr},
    {"DX", nullptr, "0.1", nullptr},
    {"SCROLLBAR", nullptr, "NO", nullptr},
    {"FONT", Null, nullptr, nullptr},
    {"X", GetX, nullptr, nullptr},
    {"Y", GetY, nullptr, nullptr},
    {"W", GetW, nullptr, nullptr},
    {"H", GetH, nullptr, nullptr},
    {"IMMARGIN", nullptr, nullptr, DefaultImMargin},
    {"CARET", Caret, nullptr, nullptr},
    {"SELECTEDTEXT", SelectedText, nullptr, nullptr},
    {"SELECTION", Null, nullptr, nullptr},
    {"DRAWSIZE", DrawSize, nullptr, nullptr},
    {"WID", Wid, nullptr, nullptr},
    {"CONID", ConId, nullptr, nullptr},
    {"TABSTOP", TabStop, nullptr, nullptr},
    {"PROTECTED", Protected, nullptr, nullptr},
    {"TEXTWIDTH", TextWidth, nullptr, nullptr},
};

const GetterRow* Find(const char* name)
{
    // iupStrEqualNoCase answers 0 for equal texts, like strcmp, so the comparison with 0 is the
    // match.
    for (const auto& r : kGetters)
        if (iupStrEqualNoCase(r.name, name) == 0)
            return &r;
    return nullptr;
}

}  // namespace

char* iupkrGetAttribute(Ihandle* self, const char* name)
{
    if (!self || !name)
        return nullptr;
    const GetterRow* r = Find(name);
    return r && r->get ? r->get(self, name) : nullptr;
}

char* iupkrGetDefaultAttribute(Ihandle* self, const char* name)
{
    if (!self || !name)
        return nullptr;
    const GetterRow* r = Find(name);
    if (!r)
        return nullptr;
    if (r->defaultFunction)
        return r->defaultFunction(self, name);
    return const_cast<char*>(r->defaultText);
}

// Searches depth first, in child order, and returns the first toggle that is on. Frames and boxes
// are entered but a nested radio is not, so its toggles do not count for the outer one.
Ihandle* iupkrFindRadioOnToggle(Ihandle* self)
{
    if (!self)
        return nullptr;
    const char* t = self->type;
    if (t == FRAME_ || t == VBOX_ || t == HBOX_ || t == ZBOX_) {
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            if (Ihandle* on = iupkrFindRadioOnToggle(c))
                return on;
        return nullptr;
    }
    if (t != TOGGLE_ || !self->handle)
        return nullptr;
    int32_t state = 0;
    return AskInt(static_cast<ZRWnd*>(self->handle), 25, &state) && state ? self : nullptr;
}
