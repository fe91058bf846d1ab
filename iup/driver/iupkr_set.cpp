// The driver's attribute setters: a changed attribute of a mapped element changes its widget.
#include <cmath>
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
#include "zr/kernel/zrmalloc.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrtextlist.h"

namespace {

// The handle is an untyped pointer that is read back as a ZRWnd, so it must have been stored as
// one. Null means the element is not mapped, and the setters below use that as their test.
ZRWnd* W(Ihandle* self) { return self ? static_cast<ZRWnd*>(self->handle) : nullptr; }

// A null value matches nothing, so callers can pass an attribute's value without testing it first.
bool NoCase(const char* v, const char* text) { return v && iupStrEqualNoCase(v, text) == 0; }

void SetInt(ZRWnd* w, int id, int32_t i)
{
    ZRAttrValue v{};
    v.i = i;
    w->SetAttr(id, &v);
}

void SetPtr(ZRWnd* w, int id, const void* p)
{
    ZRAttrValue v{};
    v.p = p;
    w->SetAttr(id, &v);
}

// Types are compared by address, not by text, here and in the rest of the setters. An element's
// type must therefore be the shared constant itself; another string with the same letters would
// not match.
bool IsBox(Ihandle* self) { return self->type == HBOX_ || self->type == VBOX_ || self->type == FILL_; }

// The positions must be computed before they are applied to the widgets. An unmapped dialog is
// left alone and reported as false.
bool Relayout(Ihandle* dialog)
{
    if (!dialog->handle)
        return false;
    iupLayoutCompute(dialog);
    iupdrvResizeObjects(dialog);
    return true;
}

// The old value is removed first, so a null value leaves the attribute unset rather than empty.
void Store(Ihandle* self, const char* name, const char* value)
{
    iupSetEnv(self, name, nullptr);
    if (value)
        iupStoreEnv(self, name, value);
}

// ---- setters ----

void SetActive(Ihandle* self, const char*, const char* value);

// Goes depth first, so grandchildren are handled before their parent. The node passed in is not
// changed itself, and unmapped children are skipped by SetActive while the walk still goes through
// their own children.
void SetRadioActiveWalk(Ihandle* n, const char* value)
{
    for (Ihandle* c = n->firstchild; c; c = c->brother) {
        SetRadioActiveWalk(c, value);
        SetActive(c, "ACTIVE", value);
    }
}

// Only NO or OFF, in either case, disables. Null or an unknown text converts to -1, which is not 0
// and so counts as active in both the item and the widget branch.
void SetActive(Ihandle* self, const char* name, const char* value)
{
    if (!W(self))
        return;
    if (self->type == ITEM_) {
        // The item's widget is its menu's; the entry is found by the item's number.
        static_cast<ZRMenu*>(W(self))->SetItemActive(self->number, iupkrStringToBool(value) ? 1 : 0);
        return;
    }
    if (self->type == SUBMENU_)
        return;  // a submenu's entry carries no number in its parent menu
    if (self->type == RADIO_) {
        iupkrSetRadioActive(self, name, value);
        return;
    }
    W(self)->SetDisabled(iupkrStringToBool(value) == 0 ? 1 : 0);
}

void SetSize(Ihandle* self, const char*, const char*)
{
    if (self->type != DIALOG_)
        return;
    // SIZE and RASTERSIZE exclude each other: setting one removes the other before the layout
    // runs, so the latest one decides. SetRastersize does the mirror image. Elements other than
    // dialogs start no layout from here.
    iupSetEnv(self, "RASTERSIZE", nullptr);
    Relayout(self);
}

void SetRastersize(Ihandle* self, const char*, const char*)
{
    if (self->type != DIALOG_)
        return;
    iupSetEnv(self, "SIZE", nullptr);
    Relayout(self);
}

void SetTitle(Ihandle* self, const char*, const char* value)
{
    ZRWnd* w = W(self);
    if (!w)
        return;
    const char* t = self->type;
    if (t == DIALOG_ || t == TOGGLE_ || t == BUTTON_ || t == FRAME_ || t == LABEL_) {
        SetPtr(w, 9, value);
        // The parent is told after the widget has its new title, so a handler that reads the title
        // or measures the widget sees the new one.
        if (ZRWnd* parent = w->m_parent)
            parent->OnCommand(w->m_id, 1338, reinterpret_cast<intptr_t>(w), 0, 0);
    } else if (t == ITEM_) {
        // An item shares its menu's widget, so the entry is addressed by the item's number and the
        // parent is not notified.
        static_cast<ZRMenu*>(w)->SetItemText(self->number, value);
    }
}

void SetAlpha(Ihandle* self, const char*, const char* value)
{
    // Boxes are refused even if they have a handle, because they are layout elements with nothing
    // of their own to tint. The two colour setters below apply the same test.
    if (!W(self) || IsBox(self))
        return;
    iupkrSetWindowAlpha(W(self), self->type == LABEL_ ? 5 : 6, value);
}

void SetFgcolor(Ihandle* self, const char*, const char* value)
{
    if (W(self) && !IsBox(self))
        iupkrSetWindowFgColor(W(self), value);
}

void SetBgcolor(Ihandle* self, const char*, const char* value)
{
    if (W(self) && !IsBox(self))
        iupkrSetWindowBgColor(W(self), value);
}

// Gives the edit widget of a text or multiline element, and null for other types and for unmapped
// elements. The type test is what makes the static cast valid, so the edit setters go through
// here.
ZREdit* Edit(Ihandle* self)
{
    return W(self) && (self->type == TEXT_ || self->type == MULTILINE_) ? static_cast<ZREdit*>(W(self)) : nullptr;
}

void SetAppend(Ihandle* self, const char*, const char* value)
{
    if (ZREdit* e = Edit(self))
        e->AppendText(value ? value : "");
}

void SetInsert(Ihandle* self, const char*, const char* value)
{
    if (ZREdit* e = Edit(self))
        e->InsertText(value ? value : "");
}

void SetAlignment(Ihandle* self, const char*, const char* value)
{
    if (self->type == HBOX_ || self->type == VBOX_ || self->type == ZBOX_) {
        // Boxes have no alignment to set on a widget. Writing the dialog's own RASTERSIZE back to
        // it is what asks for a new layout; a dialog without a local RASTERSIZE is not touched.
        Ihandle* dialog = IupGetDialog(self);
        if (dialog && dialog->type == DIALOG_)
            if (const char* rs = iupGetEnvLocal(dialog, "RASTERSIZE")) {
                // The text is copied because it comes from the very attribute that is about to be
                // overwritten.
                const std::string copy = rs;
                IupStoreAttribute(dialog, "RASTERSIZE", copy.c_str());
            }
        return;
    }
    if (self->type != LABEL_ || !W(self) || !value)
        return;
    // -1 marks an unknown name, which leaves the label's present alignment. The comparison is
    // case-sensitive, so "aleft" changes nothing.
    int a = -1;
    if (std::strcmp(value, "ARIGHT") == 0)
        a = 2;
    else if (std::strcmp(value, "ALEFT") == 0)
        a = 1;
    else if (std::strcmp(value, "ACENTER") == 0)
        a = 0;
    if (a >= 0)
        static_cast<ZRLabel*>(W(self))->SetAlignment(a);
}

void SetReadonly(Ihandle* self, const char*, const char* value)
{
    if (ZREdit* e = Edit(self))
        e->m_readonly = value && std::strcmp(value, "YES") == 0;
}

void SetImage(Ihandle* self, const char*, const char* value)
{
    if (W(self))
        SetPtr(W(self), 13, value);
}

void SetIminactive(Ihandle* self, const char*, const char* value)
{
    if (W(self) && self->type == BUTTON_)
        SetPtr(W(self), 15, value);
}

void SetDisabledtextcolor(Ihandle* self, const char*, const char* value)
{
    if (!W(self) || self->type != BUTTON_)
        return;
    // The colour is copied by component into the button's own array, so nothing refers to the
    // value's text afterwards.
    const IupkrColor c = iupkrStringToColor(value);
    float* d = static_cast<ZRButton*>(W(self))->m_disabledtext;
    d[0] = c.r;
    d[1] = c.g;
    d[2] = c.b;
    d[3] = c.a;
}

void SetFont(Ihandle* self, const char*, const char* value)
{
    if (!W(self))
        return;
    // A value that starts with no number (a face name) keeps the default size, as no value
    // does: its size 0 would draw no text at all.
    char* end = nullptr;
    // strtol serves to show whether a number was found: without one, end equals value. "12 bold"
    // gives 12, while "bold" and null give 16.
    if (value)
        std::strtol(value, &end, 10);
    ZRAttrValue v{};
    v.f = value && end != value ? float(std::atoi(value)) : 16.0f;
    W(self)->SetAttr(28, &v);
}

// Lists: a control list, a drop-down or a text list.
bool IsControlList(Ihandle* self) { return self->firstchild != nullptr || iupCheck(self, "CONTROL") == 1; }
bool IsDropDown(Ihandle* self) { return !IsControlList(self) && iupCheck(self, "DROPDOWN") == 1; }
bool IsMultiple(Ihandle* self) { return iupCheck(self, "MULTIPLE") == 1; }

// Finds the list box that draws the rows. A control list is that box itself, a text list holds one
// as a member, and a drop-down gives null, so callers must test the result.
ZRListBox* InnerListBox(Ihandle* self)
{
    ZRWnd* w = W(self);
    if (!w || self->type != LIST_)
        return nullptr;
    if (IsControlList(self))
        return static_cast<ZRListBox*>(w);
    if (IsDropDown(self))
        return nullptr;
    return &static_cast<ZRTextListbox*>(w)->m_list;
}

void SetUv(Ihandle* self, const char*, const char* value)
{
    ZRWnd* w = W(self);
    float r[4];
    if (!w || !iupkrStringToRect(value, r))
        return;
    // The element's type alone does not settle the widget's class: a label may be an icon or a
    // segmented icon, for example. The kind is checked before each cast, and a combination not
    // listed here is ignored.
    const char* t = self->type;
    if (t == LABEL_ && w->m_kind == ZRWND_KIND_ICON)
        static_cast<ZRIcon*>(w)->SetUV(r);
    else if ((t == BUTTON_ || t == TOGGLE_) && w->m_kind == ZRWND_KIND_BUTTON)
        static_cast<ZRButton*>(w)->SetFrameUV(r);
    else if ((t == TEXT_ || t == MULTILINE_) && w->m_kind == ZRWND_KIND_EDIT)
        static_cast<ZREdit*>(w)->SetFrameUV(r);
    else if (t == FRAME_ && w->m_kind == ZRWND_KIND_SEGMENTED)
        static_cast<ZRSegmentedIcon*>(w)->SetSegments(r);
    else if (t == LIST_)
        if (ZRListBox* l = InnerListBox(self))
            l->m_frame.SetUV(r);
}

void SetVisibleItems(Ihandle* self, const char*, const char*)
{
    if (!W(self) || self->type != LIST_ || !IsDropDown(self))
        return;
    const int n = IupGetInt(self, "VISIBLE_ITEMS");
    // The count is read back from the element instead of from the argument. "8" shows 8 rows; 0, a
    // negative number or no number gives 30.
    static_cast<ZRCombo*>(W(self))->m_visiblerows = n < 1 ? 30.0f : float(n);
}

// Keeps a name in the table without any direct effect. The name is then recognised, so it is not
// tried as a list item number and can still reach the inheritance step in iupkrSetAttribute.
void SetNothing(Ihandle*, const char*, const char*) {}

void SetImmouseover(Ihandle* self, const char*, const char* value)
{
    if (W(self))
        SetPtr(W(self), 16, value);
}

void SetImdisabled(Ihandle* self, const char*, const char* value)
{
    if (W(self))
        SetPtr(W(self), 15, value);
}

void SetImpressed(Ihandle* self, const char*, const char* value)
{
    if (W(self))
        SetPtr(W(self), 14, value);
}

// The canvas's scroll positions and lines belong to the canvas widget.
void SetPosx(Ihandle* self, const char*, const char* value)
{
    if (W(self) && self->type == CANVAS_)
        iupkrSetCanvasPosX(static_cast<ZRCanvas*>(W(self)), value ? float(std::atof(value)) : 0.0f);
}

void SetPosy(Ihandle* self, const char*, const char* value)
{
    if (!W(self))
        return;
    // The same attribute has two meanings: a fractional scroll position for a canvas, a whole
    // number for a list. Null goes back to 0 in both.
    if (self->type == CANVAS_)
        iupkrSetCanvasPosY(static_cast<ZRCanvas*>(W(self)), value ? float(std::atof(value)) : 0.0f);
    if (self->type == LIST_)
        SetInt(W(self), 10, value ? std::atoi(value) : 0);
}

void SetNc(Ihandle* self, const char*, const char* value)
{
    if (ZREdit* e = Edit(self); e && value)
        SetInt(e, 68, std::atoi(value));
}

void SetCaret(Ihandle* self, const char*, const char* value)
{
    if (ZREdit* e = Edit(self); e && value)
        e->SetCaretPos(std::atoi(value));
}

void SetScroll(Ihandle* self, const char*, const char* value)
{
    if (!W(self) || !value)
        return;
    static const struct {
        const char* name;
        int code;
    } kCodes[] = {{"LINEUP", 131}, {"LINEDOWN", 132}, {"PAGEUP", 133}, {"PAGEDOWN", 134}, {"TOP", 135}, {"BOTTOM", 136}};
    // Names match in either case, and the matching code goes to the widget as a command, as if it
    // came from a control with id 0. An unknown name does nothing.
    for (const auto& c : kCodes)
        if (NoCase(value, c.name)) {
            W(self)->OnCommand(0, c.code, 0, 0, 0);
            return;
        }
}

void SetSegmented(Ihandle* self, const char*, const char* value)
{
    ZRWnd* w = W(self);
    if (!w)
        return;
    float r[4];
    const bool ok = iupkrStringToRect(value, r) != 0;
    const char* t = self->type;
    if (t == LABEL_) {
        // A label takes the value only if it has SEGMENTED set on itself and its widget is a
        // segmented icon. A label with a plain icon widget must not reach the cast below.
        if (!iupGetEnvLocal(self, "SEGMENTED") || w->m_kind != ZRWND_KIND_SEGMENTED || !ok)
            return;
        auto* icon = static_cast<ZRSegmentedIcon*>(w);
        icon->SetCenterUV(r);
        // The image size comes from the texture, so it can be set only once a texture is present.
        // The unchanged widget size is then applied again, after the image size is known.
        if (ZRTexture* tex = icon->m_material.textures[0]) {
            icon->SetImageSize(float(tex->m_width), float(tex->m_height));
            icon->SetSize(icon->m_width, icon->m_height);
        }
    } else if (t == BUTTON_ || t == TOGGLE_) {
        if (ok)
            static_cast<ZRButton*>(w)->SetFrameCenterUV(r);
        else
            SetInt(w, 69, 0);
    } else if (t == TEXT_ || t == MULTILINE_) {
        if (ok)
            static_cast<ZREdit*>(w)->SetFrameCenterUV(r);
        else
            SetInt(w, 69, 0);
    } else if (t == FRAME_) {
        if (ok)
            static_cast<ZRSegmentedIcon*>(w)->SetCenterUV(r);
    } else if (t == LIST_) {
        if (ZRListBox* l = InnerListBox(self); l && ok)
            l->SetFrameCenterUV(r[0], r[1], r[2], r[3]);
    }
}

void SetBlendmode(Ihandle* self, const char*, const char* value)
{
    if (!W(self) || !value)
        return;
    static const struct {
        const char* name;
        int flags;
    } kModes[] = {{"ADDITIVE", 3}, {"ALPHA", 33}, {"PREMULTIPLIED", 8193}, {"NONE", 0}};
    // Names match in either case. NONE is a real choice that sends 0, whereas an unknown name or
    // null leaves the present mode.
    for (const auto& m : kModes)
        if (NoCase(value, m.name)) {
            SetInt(W(self), 71, m.flags);
            return;
        }
}

void ClearControlList(ZRListBox* box)
{
    // Rows go from last to first, so the remaining indices stay valid: with three rows the order
    // is 2, 1, 0.
    for (int i = box->GetRowCount() - 1; i >= 0; --i)
        box->DeleteRow(i);
    box->RemoveAllRows();
}

void SetRepopulatelist(Ihandle* self, const char*, const char*)
{
    if (!W(self) || self->type != LIST_ || !IsControlList(self))
        return;
    auto* box = static_cast<ZRListBox*>(W(self));
    // The rows must be cleared first because the fill only appends, one row for each mapped child.
    // The value itself is not read; setting the attribute is the trigger.
    ClearControlList(box);
    iupkrFillControlList(self, box);
}

void SetMouseclicksound(Ihandle* self, const char*, const char* value)
{
    if (W(self) && (self->type == BUTTON_ || self->type == TOGGLE_))
        SetPtr(W(self), 55, value);
}

void SetTabstop(Ihandle* self, const char*, const char*)
{
    ZRWnd* w = W(self);
    if (!w)
        return;
    // The stored value: the getter would answer the widget's present flag.
    const bool on = iupkrStringToBool(iupGetEnv(self, "TABSTOP")) == 1;
    // Only the tab stop bit changes and the other flags are passed through. A missing or unknown
    // value clears the bit, because it does not convert to 1.
    w->SetFlags(on ? (w->m_flags | ZRWND_TABSTOP) : (w->m_flags & ~uint32_t(ZRWND_TABSTOP)));
}

void SetCanvaslines(Ihandle* self, const char*, const char* value)
{
    if (W(self) && self->type == CANVAS_)
        iupkrSetCanvasLines(static_cast<ZRCanvas*>(W(self)), value);
}

GiupDialog* Dialog(Ihandle* self)
{
    // The dynamic cast gives null when the dialog's widget is not a GiupDialog, and the 3D setters
    // then do nothing.
    return W(self) && self->type == DIALOG_ ? dynamic_cast<GiupDialog*>(W(self)) : nullptr;
}

void Floats3(const char* value, float* v, float fill)
{
    // The fill goes in first because sscanf stops at the first part that is no number. With fill
    // 0, "1 2" gives 1, 2, 0.
    v[0] = v[1] = v[2] = fill;
    if (value)
        std::sscanf(value, "%f %f %f", &v[0], &v[1], &v[2]);
}

void Set3Dposition(Ihandle* self, const char*, const char* value)
{
    if (GiupDialog* d = Dialog(self)) {
        float v[3];
        Floats3(value, v, 0);
        d->Set3DPosition(v);
    }
}

void Set3Dorientation(Ihandle* self, const char*, const char* value)
{
    GiupDialog* d = Dialog(self);
    if (!d)
        return;
    // Starts from the identity rotation, so null or an unreadable value resets the orientation.
    float q[4] = {0, 0, 0, 1};
    const int n = value ? std::sscanf(value, "%f %f %f %f", &q[0], &q[1], &q[2], &q[3]) : 0;
    // Only a full set of four numbers is scaled to unit length: "0 0 0 2" becomes 0, 0, 0, 1. The
    // length test keeps four zeros from causing a division by zero.
    if (n == 4) {
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (len > 0)
            for (float& c : q)
                c /= len;
    }
    d->Set3DOrientation(q);
}

void Set3Dscale(Ihandle* self, const char*, const char* value)
{
    if (GiupDialog* d = Dialog(self)) {
        // Missing parts stay 1, so "2" scales the first axis alone and null restores the natural
        // size.
        float v[3] = {1, 1, 1};
        if (value)
            std::sscanf(value, "%f %f %f", &v[0], &v[1], &v[2]);
        d->Set3DScale(v);
    }
}

void Set3Danchoroffset(Ihandle* self, const char*, const char* value)
{
    if (GiupDialog* d = Dialog(self)) {
        float v[3];
        Floats3(value, v, 0);
        d->Set3DAnchorOffset(v);
    }
}

void Set3Dalignment(Ihandle* self, const char*, const char* value)
{
    if (GiupDialog* d = Dialog(self))
        d->Set3DAlignment(iupkr3DAlignmentCode(value));
}

void Set3Dmode(Ihandle* self, const char*, const char* value)
{
    if (GiupDialog* d = Dialog(self))
        d->Set3DMode(value ? std::atoi(value) : 0);
}

void SetPopup3D(Ihandle* self, const char*, const char* value)
{
    if (GiupDialog* d = Dialog(self))
        d->m_popupdistance = value ? float(std::atof(value)) : 0.0f;
}

void SetPassword(Ihandle* self, const char*, const char*)
{
    if (ZREdit* e = Edit(self))
        e->SetPassword(iupCheck(self, "PASSWORD") == 1);
}

// ---- VALUE ----

void SetToggleValue(Ihandle* self, const char* value)
{
    // ON in either case is the one value that switches the toggle on; "YES" and null count as off.
    const bool on = NoCase(value, "ON");
    Ihandle* radio = iupGetRadio(self);
    auto* b = static_cast<ZRButton*>(W(self));
    if (b) {
        // Ends early when the widget already shows the wanted state, so the radio's record is not
        // rewritten and no other toggle is touched.
        if ((b->GetState() != 0) == on)
            return;
        if (on && radio) {
            auto* last = reinterpret_cast<Ihandle*>(iupGetEnvLocal(radio, "WIN_LASTTOGGLE"));
            // The radio remembers its last toggle as a raw pointer, and that toggle may have been
            // destroyed since. It must pass the live check before it is used.
            if (last && last != self && iupkrIsLiveHandle(last)) {
                // The old toggle is switched off through its stored value and its widget state,
                // not through this setter, so this does not recurse.
                iupSetEnv(last, "VALUE", "OFF");
                if (ZRWnd* lw = W(last))
                    static_cast<ZRButton*>(lw)->SetState(0);
            }
            iupSetEnv(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(self));
        }
        b->SetState(on ? 1 : 0);
    } else if (on && radio) {
        auto* last = reinterpret_cast<Ihandle*>(iupGetEnvLocal(radio, "WIN_LASTTOGGLE"));
        if (last && last != self && iupkrIsLiveHandle(last))
            iupSetEnv(last, "VALUE", "OFF");
        iupSetEnv(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(self));
    }
}

void SetListValue(Ihandle* self, const char* value)
{
    ZRWnd* w = W(self);
    if (!w)
        return;
    if (IsControlList(self)) {
        const int n = value ? std::atoi(value) : 0;
        if (n > 0) {
            // Item numbers start at 1 and rows at 0, so "3" scrolls to row 2. Zero, a negative
            // number or null forgets the selection and does not scroll.
            Store(self, "KR_LISTSEL", value);
            static_cast<ZRListBox*>(w)->ScrollToCell(n - 1, 0);
        } else {
            iupSetEnv(self, "KR_LISTSEL", nullptr);
        }
    } else if (IsDropDown(self)) {
        auto* c = static_cast<ZRChoice*>(w);
        // "1" selects index 0; null or "0" gives -1, which means no current item. The index is
        // assigned directly, so Refresh must follow to bring the display up to date.
        c->m_current = (value ? std::atoi(value) : 0) - 1;
        c->Refresh();
        Store(self, "KR_LISTSEL", value);
    } else if (IsMultiple(self)) {
        auto* l = static_cast<ZRTextListbox*>(w);
        // The loop below only ever selects, so the earlier selection has to be dropped first.
        l->SetItemSelected(-1, false);
        const int count = l->GetItemCount();
        const size_t len = value ? std::strlen(value) : 0;
        // The stored text gets exactly one mark per item. With four items, "+-+" is kept as
        // "+-+-", and marks beyond the last item are ignored.
        std::string sel(size_t(count), '-');
        for (int i = 0; i < count; ++i)
            if (size_t(i) < len && value[i] == '+') {
                l->SetItemSelected(i, true);
                sel[size_t(i)] = '+';
            }
        Store(self, "KR_LISTSEL", sel.c_str());
    } else {
        static_cast<ZRTextListbox*>(w)->SetSelection((value ? std::atoi(value) : 0) - 1);
        Store(self, "KR_LISTSEL", value);
    }
}

void SetZboxValue(Ihandle* self, const char* value)
{
    if (!W(self))
        return;
    // The previous layer is looked up before the attribute is overwritten, since its name is read
    // from that same attribute. The new name is stored even if it turns out to be no layer of this
    // zbox.
    const char* oldName = iupGetEnvLocal(self, "DRV_ZBOX_OLDVALUE");
    Ihandle* old = oldName ? IupGetHandle(oldName) : nullptr;
    Store(self, "DRV_ZBOX_OLDVALUE", value);
    Ihandle* shown = value ? IupGetHandle(value) : nullptr;
    // Layers that are not children of this zbox, or not mapped, are left alone.
    auto isLayer = [self](Ihandle* e) {
        if (!e)
            return false;
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            if (c == e)
                return true;
        return false;
    };
    if (!isLayer(old) || !old->handle)
        old = nullptr;
    if (!isLayer(shown) || !shown->handle)
        shown = nullptr;
    // Naming the layer already shown changes nothing. Without this test the hide and show at the
    // end would act on the same element.
    if (old == shown && old)
        return;
    if (iupCheck(self, "SLIDE") == 1) {
        // Child order decides the direction. The scan stops at whichever layer comes first; if
        // there is no old layer, oldFirst stays false and the new one enters from the left.
        bool oldFirst = false;
        for (Ihandle* c = self->firstchild; c; c = c->brother) {
            if (c == old) {
                oldFirst = true;
                break;
            }
            if (c == shown)
                break;
        }
        // The zbox's rectangle on the screen: its layers' widgets are placed in absolute pixels.
        int ox = 0, oy = 0;
        iupkrGetParentOrigin(W(self), &ox, &oy);
        const float R[4] = {float(ox + self->posx), float(oy + self->posy), float(self->currentwidth),
                            float(self->currentheight)};
        const float w = R[2];
        if (old) {
            // For a zbox at x 100 and 200 wide, moving to a later layer slides the old one from
            // 100 to -100 and the new one from 300 to 100. Moving to an earlier layer mirrors
            // both.
            float to[4] = {R[0] + (oldFirst ? -w : w), R[1], R[2], R[3]};
            iupkrAnimateAdd(old, R, to, 0, 500);
        }
        if (shown) {
            // The new layer has to be visible before its animation begins, or its way in would not
            // be seen.
            IupSetAttribute(shown, "VISIBLE", "YES");
            float from[4] = {R[0] + (oldFirst ? w : -w), R[1], R[2], R[3]};
            iupkrAnimateAdd(shown, from, R, 0, 500);
        }
        return;
    }
    if (old)
        IupSetAttribute(old, "VISIBLE", "NO");
    if (shown)
        IupSetAttribute(shown, "VISIBLE", "YES");
}

void SetValue(Ihandle* self, const char*, const char* value)
{
    const char* t = self->type;
    if (t == TEXT_ || t == MULTILINE_) {
        if (W(self))
            SetPtr(W(self), 9, value ? value : "");
    } else if (t == TOGGLE_) {
        SetToggleValue(self, value);
    } else if (t == RADIO_) {
        // A radio's value is the name of a toggle, not a state. The toggle is searched for below
        // each child, and a name that belongs to no toggle leaves the radio unchanged.
        Ihandle* toggle = value ? IupGetHandle(value) : nullptr;
        if (!toggle || toggle->type != TOGGLE_)
            return;
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            iupkrSetRadioValue(c, toggle);
    } else if (t == LIST_) {
        SetListValue(self, value);
    } else if (t == ZBOX_) {
        SetZboxValue(self, value);
    } else if (t == ITEM_) {
        // Menu items are checked by the menu widget.
        if (W(self))
            static_cast<ZRMenu*>(W(self))->SetItemCheck(self->number, value && std::strcmp(value, "ON") == 0 ? 1 : 0);
    }
}

// ---- VISIBLE ----

void SetVisible(Ihandle* self, const char*, const char* value)
{
    int b = iupkrStringToBool(value);
    // Neither yes nor no means inherit: the parent's value is used, and visible is the default if
    // that is undecided too.
    if (b < 0) {
        b = self->parent ? iupkrStringToBool(iupGetEnv(self->parent, "VISIBLE")) : -1;
        if (b < 0)
            b = 1;
    }
    if (b == 0) {
        iupkrSetVisibleTree(self, "NO");
        return;
    }
    // Hiding acts at once, but showing needs every ancestor to allow it. DRV_VISIBLE is checked as
    // well because iupkrSetVisibleTree records there that a box was hidden along with its
    // surroundings. When the ancestor is shown later, the tree walk reads this element's own
    // VISIBLE.
    for (Ihandle* p = self->parent; p; p = p->parent)
        if (iupkrStringToBool(iupGetEnvLocal(p, "VISIBLE")) == 0 || iupkrStringToBool(iupGetEnvLocal(p, "DRV_VISIBLE")) == 0)
            return;
    iupkrSetVisibleTree(self, "YES");
}

void ListItem(Ihandle* self, int n, const char* value);

using Setter = void (*)(Ihandle*, const char*, const char*);
// Pairs an attribute name with the function that applies it. Names are unique in the table, and
// the lookup takes the first match.
struct SetterRow {
    const char* name;
    Setter set;
};

const SetterRow kSetters[42] = {
    {"ACTIVE", SetActive},
    {"VALUE", SetValue},
    {"VISIBLE", SetVisible},
    {"SIZE", SetSize},
    {"TITLE", SetTitle},
    {"ALPHA", SetAlpha},
    {"FGCOLOR", SetFgcolor},
    {"BGCOLOR", SetBgcolor},
    {"APPEND", SetAppend},
    {"INSERT", SetInsert},
    {"ALIGNMENT", SetAlignment},
    {"READONLY", SetReadonly},
    {"IMAGE", SetImage},
    {"IMINACTIVE", SetIminactive},
    {"DISABLEDTEXTCOLOR", SetDisabledtextcolor},
    {"RASTERSIZE", SetRastersize},
    {"FONT", SetFont},
    {"UV", SetUv},
    {"VISIBLE_ITEMS", SetVisibleItems},
    {"MARGIN", SetNothing},
    {"IMMOUSEOVER", SetImmouseover},
    {"IMDISABLED", SetImdisabled},
    {"IMPRESSED", SetImpressed},
    {"POSX", SetPosx},
    {"POSY", SetPosy},
    {"NC", SetNc},
    {"CARET", SetCaret},
    {"SCROLL", SetScroll},
    {"SEGMENTED", SetSegmented},
    {"BLENDMODE", SetBlendmode},
    {"REPOPULATELIST", SetRepopulatelist},
    {"MOUSECLICKSOUND", SetMouseclicksound},
    {"TABSTOP", SetTabstop},
    {"CANVASLINES", SetCanvaslines},
    {"3DPOSITION", Set3Dposition},
    {"3DORIENTATION", Set3Dorientation},
    {"3DSCALE", Set3Dscale},
    {"3DANCHOROFFSET", Set3Danchoroffset},
    {"3DALIGNMENT", Set3Dalignment},
    {"3DMODE", Set3Dmode},
    {"POPUP3D", SetPopup3D},
    {"PASSWORD", SetPassword},
};

// Rows whose setters act on unmapped elements too.
bool ActsUnmapped(Setter s) { return s == SetValue || s == SetAlignment || s == SetVisible; }

// ---- list items by number ----

int ListSelIndex(Ihandle* self)
{
    // 0 stands for no stored selection. Item numbers start at 1, so the tests against a removed
    // range can never take it for a selected item.
    const char* s = iupGetEnvLocal(self, "KR_LISTSEL");
    return s ? std::atoi(s) : 0;
}

// Item n counts from 1, and the caller keeps it within 1 to 999. A text replaces item n or extends
// the list up to it; null removes item n and everything after it. The stored selection is adjusted
// along with the items.
void ListItem(Ihandle* self, int n, const char* value)
{
    ZRWnd* w = W(self);
    if (!w)
        return;
    if (IsControlList(self)) {
        auto* box = static_cast<ZRListBox*>(w);
        // A control list's rows are its children, so the number plays no part: any text fills the
        // list from the children and null empties it.
        if (value)
            iupkrFillControlList(self, box);
        else
            ClearControlList(box);
        return;
    }
    if (IsDropDown(self)) {
        auto* c = static_cast<ZRChoice*>(w);
        const int count = int(c->m_items.size());
        if (value) {
            if (n <= count) {
                c->SetItemText(n - 1, value);
                return;
            }
            // Gaps are filled with blank items so that the new one lands on its number. With 2
            // items, setting item 5 adds two blanks and then the text.
            while (int(c->m_items.size()) < n - 1)
                c->AddItem(" ");
            c->AddItem(value);
        } else {
            if (n > count)
                return;
            // The stored selection is dropped when it lies in the range being removed: with item 3
            // selected, removing from 2 clears it and removing from 4 keeps it.
            if (ListSelIndex(self) >= n)
                iupSetEnv(self, "KR_LISTSEL", nullptr);
            // Items are removed from the end so that lower indices stay valid; removing from item
            // 2 of 4 takes indices 3, 2 and 1.
            for (int i = count - 1; i >= n - 1; --i)
                c->RemoveItem(i);
        }
        // A drop-down that has items keeps a valid current one. If the index is out of range after
        // the change, the first item is selected and recorded as "1".
        if (!c->m_items.empty() && (c->m_current < 0 || c->m_current >= int(c->m_items.size()))) {
            c->m_current = 0;
            c->Refresh();
            Store(self, "KR_LISTSEL", "1");
        }
        return;
    }
    auto* l = static_cast<ZRTextListbox*>(w);
    const int count = l->GetItemCount();
    const bool multiple = IsMultiple(self);
    if (value) {
        if (n <= count) {
            l->SetItemText(n - 1, value);
            return;
        }
        while (l->GetItemCount() < n - 1)
            l->AddItem(" ");
        if (multiple) {
            const char* old = iupGetEnvLocal(self, "KR_LISTSEL");
            std::string sel = old ? old : "";
            // The marks are brought to length n, and those of the added items are reset. With 2
            // items marked "+-", setting item 4 gives "+---". The loop needs the count taken
            // before the blanks were added.
            if (sel.size() > size_t(n))
                sel.resize(size_t(n));
            if (sel.size() < size_t(n))
                sel.resize(size_t(n), '-');
            for (int i = count; i < n; ++i)
                sel[size_t(i)] = '-';
            Store(self, "KR_LISTSEL", sel.c_str());
        }
        l->AddItem(value);
        return;
    }
    if (n > count)
        return;
    // Only a single selection is a number that can be compared here; the marks of a multiple list
    // are shortened further down.
    if (!multiple && ListSelIndex(self) >= n)
        iupSetEnv(self, "KR_LISTSEL", nullptr);
    for (int i = count - 1; i >= n - 1; --i)
        l->DeleteItem(i);
    if (multiple)
        if (const char* old = iupGetEnvLocal(self, "KR_LISTSEL"); old && std::strlen(old) >= size_t(n)) {
            // Never cut below nothing: item 1 leaves an empty selection text.
            const std::string cut(old, size_t(n - 1));
            Store(self, "KR_LISTSEL", cut.c_str());
        }
}

}  // namespace

// Has three results: 1, 0, and -1 for null or any other text, "TRUE" and "1" included. Callers
// must compare with the result they mean, because -1 also tests as true.
int iupkrStringToBool(const char* text)
{
    if (!text)
        return -1;
    if (NoCase(text, "YES") || NoCase(text, "ON"))
        return 1;
    if (NoCase(text, "NO") || NoCase(text, "OFF"))
        return 0;
    return -1;
}

// Compass names and alignment names share codes for the four sides, so "NORTH" and "ATOP" both
// give 1. The match is case-sensitive, and null or an unknown name gives 0.
int iupkr3DAlignmentCode(const char* a)
{
    if (!a)
        return 0;
    static const struct {
        const char* name;
        int code;
    } kCodes[] = {{"NORTH", 1}, {"ATOP", 1}, {"SOUTH", 2}, {"ABOTTOM", 2}, {"WEST", 3}, {"ALEFT", 3}, {"EAST", 4},
                  {"ARIGHT", 4}, {"NE", 5},  {"SE", 6},   {"NW", 7},    {"SW", 8}};
    for (const auto& c : kCodes)
        if (std::strcmp(a, c.name) == 0)
            return c.code;
    return 0;
}

// Applies a changed attribute to the element's widget and then to the children that inherit it.
// The table is tried first, and a name not found there can only be a list item's number. The value
// is not stored on any element here, so setters that read it back rely on it having been stored
// already.
void iupkrSetAttribute(Ihandle* self, const char* name, const char* value)
{
    if (!self || !name)
        return;
    const SetterRow* row = nullptr;
    // Comparing addresses finds names that are the table's own strings without reading them; the
    // second loop compares the text for the rest.
    for (const auto& r : kSetters)
        if (r.name == name) {
            row = &r;
            break;
        }
    if (!row)
        for (const auto& r : kSetters)
            if (std::strcmp(r.name, name) == 0) {
                row = &r;
                break;
            }
    if (row) {
        // Most setters need a widget. The exceptions keep stored state, such as a radio's last
        // toggle, correct before mapping, or may map the element themselves.
        if (self->handle || ActsUnmapped(row->set))
            row->set(self, name, value);
    } else {
        int n = 0;
        char rest = 0;
        // A name that does not begin with a number ends here, before the inheritance step. Names
        // such as "3DMODE" begin with a digit too, which is why the table has to be searched
        // first.
        if (std::sscanf(name, "%d%c", &n, &rest) < 1)
            return;
        // Item names below 1 are no items; numbers above 999 are refused.
        if (self->handle && self->type == LIST_ && n >= 1 && n <= 999)
            ListItem(self, n, value);
        return;
    }
    // A child with its own value keeps it, and the walk does not go below that child. VISIBLE is
    // left out because its setter already walks the tree by its own rules.
    if (iupIsInheritable(name) && std::strcmp(name, "VISIBLE") != 0)
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            if (!iupGetEnvLocal(c, name))
                iupkrSetAttribute(c, name, value);
}

// Shows or hides an element together with its children, mapping it first if needed. Null counts as
// YES, which lets the walk pass on a child's missing VISIBLE as it is. Outside a mapped dialog
// nothing happens.
void iupkrSetVisibleTree(Ihandle* self, const char* value)
{
    if (!self)
        return;
    if (!value)
        value = "YES";
    if (self->type != DIALOG_) {
        Ihandle* dialog = IupGetDialog(self);
        if (!dialog || dialog->type != DIALOG_ || !dialog->handle)
            return;
    }
    const bool yes = std::strcmp(value, "YES") == 0 || std::strcmp(value, "ON") == 0;
    // A radio counts as mapped when its first child is. Hiding maps nothing.
    if (yes && !self->handle && !(self->type == RADIO_ && self->firstchild && self->firstchild->handle))
        IupMap(self);
    if (!self->handle)
        return;
    // Showing or hiding a child can run code that destroys this element. The serial number tells
    // it apart from a new element at the same address, and it is checked after each child before
    // self is used again.
    const uint64_t serial = self->serial;
    // Hiding forces NO on all descendants without changing their own VISIBLE, so showing can read
    // it and leave a child hidden that asked to be. A list's children are not walked.
    if (self->type != LIST_) {
        const bool no = iupkrStringToBool(value) == 0;
        for (Ihandle* c = self->firstchild; c; c = c->brother) {
            if (no)
                iupkrSetVisibleTree(c, "NO");
            else
                iupkrSetVisibleTree(c, iupGetEnvLocal(c, "VISIBLE"));
            if (!iupkrIsLiveHandleSerial(self, serial))
                return;
        }
    }
    const char* t = self->type;
    ZRWnd* w = W(self);
    const bool hide = iupkrStringToBool(value) == 0;
    if (t == DIALOG_) {
        if (hide) {
            IupHide(self);
            return;
        }
        // Focus is settled before the dialog is shown. STARTFOCUS holds an element's name; if the
        // name finds nothing, the focus is left alone, and IupNextField is used only when the
        // attribute is missing.
        if (const char* sf = iupGetEnv(self, "STARTFOCUS")) {
            if (Ihandle* f = IupGetHandle(sf))
                IupSetFocus(f);
        } else {
            IupNextField(self);
        }
        // Moving the focus may also destroy the dialog, so it is checked once more before it is
        // shown.
        if (!iupkrIsLiveHandleSerial(self, serial))
            return;
        if (iupCheck(self, "IUPWIN_SHOWING") != 1)
            IupShow(self);
    } else if (t == HBOX_ || t == VBOX_ || t == ZBOX_) {
        // Boxes have no widget to hide, so their state is recorded. SetVisible reads it when a
        // descendant asks to be shown.
        iupSetEnv(self, "DRV_VISIBLE", hide ? "NO" : "YES");
    } else if (t == LIST_) {
        if (!w)
            return;
        if (!hide) {
            // Puts back the selection that hiding saved: "3" selects index 2, and in a multiple
            // list "+-+" selects indices 0 and 2.
            const char* v = iupGetEnvLocal(self, "VALUE");
            if (!IsControlList(self) && v) {
                if (IsMultiple(self)) {
                    auto* l = static_cast<ZRTextListbox*>(w);
                    const size_t len = std::strlen(v);
                    for (int i = 0; i < l->GetItemCount() && size_t(i) < len; ++i)
                        if (v[i] == '+')
                            l->SetItemSelected(i, true);
                } else if (IsDropDown(self)) {
                    auto* c = static_cast<ZRChoice*>(w);
                    c->m_current = std::atoi(v) - 1;
                    c->Refresh();
                } else {
                    static_cast<ZRTextListbox*>(w)->SetSelection(std::atoi(v) - 1);
                }
            }
            w->SetVisible(1);
        } else {
            const char* now = iupdrvGetAttribute(self, "VALUE");
            // The answer is copied before Store, which removes the attribute before writing it and
            // could invalidate the pointer.
            const std::string copy = now ? now : "";
            if (now)
                Store(self, "VALUE", copy.c_str());
            w->SetVisible(0);
        }
    } else if (t == TOGGLE_ || t == BUTTON_ || t == LABEL_ || t == MULTILINE_ || t == TEXT_ || t == ITEM_ ||
               t == SUBMENU_ || t == CANVAS_ || t == MENU_ || t == FRAME_ || t == USER_) {
        if (w)
            w->SetVisible(hide ? 0 : 1);
    } else if (t == RADIO_) {
        // The radio's first child was handled with the children above.
    }
}

void iupkrSetRadioActive(Ihandle* radio, const char*, const char* value) { SetRadioActiveWalk(radio, value); }

// Searches boxes and frames for the toggle and turns it on; other containers are not entered. The
// toggle that was on before is switched off by SetToggleValue, through the radio's record.
void iupkrSetRadioValue(Ihandle* container, Ihandle* toggle)
{
    if (!container)
        return;
    const char* t = container->type;
    if (t == FRAME_ || t == VBOX_ || t == HBOX_ || t == ZBOX_) {
        for (Ihandle* c = container->firstchild; c; c = c->brother)
            iupkrSetRadioValue(c, toggle);
    } else if (container == toggle) {
        IupSetAttribute(toggle, "VALUE", "ON");
    }
}

// Maps and lays out each child and appends its widget as a row, in child order. Rows already in
// the box are kept.
void iupkrFillControlList(Ihandle* list, ZRListBox* box)
{
    const int w = int(box->GetClientWidth());
    int cw = w;
    // Large enough for two 32-bit numbers: at most 11 characters each, the "x" and the terminator
    // make 24.
    char text[32];
    for (Ihandle* c = list->firstchild; c; c = c->brother) {
        IupMap(c);
        // Only a dialog without SHRINK may be wider than the box. In a box 300 wide, a dialog of
        // 420 keeps 420 and widens the column to it, while a label of 500 is set to 300. The
        // height is the natural one in both cases.
        if (c->currentwidth > w && c->type == DIALOG_ && iupCheck(c, "SHRINK") != 1) {
            std::snprintf(text, sizeof text, "%ix%i", c->currentwidth, c->naturalheight);
            if (c->currentwidth > cw)
                cw = c->currentwidth;
        } else {
            std::snprintf(text, sizeof text, "%ix%i", w, c->naturalheight);
        }
        // The new size is stored and SIZE removed before the layout runs, so that the layout works
        // from this size alone.
        iupStoreEnv(c, "RASTERSIZE", text);
        iupSetEnv(c, "SIZE", nullptr);
        iupLayoutCompute(c);
        iupdrvResizeObjects(c);
        if (ZRWnd* cwnd = W(c))
            box->AddRow(cwnd);
    }
    // The column takes the widest row, or the client width if no row exceeds it. A box that has no
    // width yet keeps its column as it is.
    if (cw != 0)
        box->SetColumnWidth(0, float(cw));
}
