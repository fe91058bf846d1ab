// The focus order of a dialog's fields and the keyboard focus of elements.
#include <cstring>

#include "iup/core/iup.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/zriface/zrwnd.h"

namespace {

// Only an answer of 0 rules an element out; an answer that is neither yes nor no counts as active
// and visible.
bool NotNo(Ihandle* self) { return iupCheck(self, "ACTIVE") != 0 && iupCheck(self, "VISIBLE") != 0; }

// Types are compared by address, not by text, so self->type has to be one of the shared type
// constants.
bool FocusableKind(const char* t)
{
    return t == BUTTON_ || t == CANVAS_ || t == LIST_ || t == TEXT_ || t == MULTILINE_ || t == TOGGLE_;
}

bool IsMatrix(Ihandle* self)
{
    return self->type == USER_ && self->iclass && self->iclass->name && std::strcmp(self->iclass->name, "matrix") == 0;
}

// The next field in dialog order without moving the focus.
Ihandle* NextFieldOf(Ihandle* self)
{
    if (!self)
        return nullptr;
    // A container leads into its own content first. A focusable control finds itself here, so that
    // answer is passed over and the search moves on to what follows it.
    Ihandle* r = iupFirstFocusable(self);
    if (r && r != self)
        return r;
    Ihandle* p = self;
    // p stays one level below a: the brothers after p are tried at each level on the way up, and p
    // ends as the topmost element.
    for (Ihandle* a = p->parent; a; p = a, a = a->parent)
        for (Ihandle* s = p->brother; s; s = s->brother)
            if ((r = iupFirstFocusable(s)))
                return r;
    // Nothing follows, so the order wraps to the dialog's first field, which is self again when it
    // is the only one.
    return iupFirstFocusable(IupGetDialog(p));
}

Ihandle* ElementOf(CmdTarget* target)
{
    return target ? iupkrElementFromId(uintptr_t(target->m_id)) : nullptr;
}

}  // namespace

int iupIsFocusable(Ihandle* self)
{
    if (!self || !self->handle)
        return 0;
    // A matrix can take the focus directly, although iupFirstFocusable passes over USER_ elements
    // when walking.
    if (!FocusableKind(self->type) && !IsMatrix(self))
        return 0;
    return NotNo(self) ? 1 : 0;
}

Ihandle* iupFirstFocusable(Ihandle* self)
{
    if (!self)
        return nullptr;
    const char* t = self->type;
    if (t == DIALOG_ || t == FRAME_ || t == RADIO_)
        return iupFirstFocusable(self->firstchild);
    if (t == HBOX_ || t == VBOX_ || t == ZBOX_) {
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            if (Ihandle* r = iupFirstFocusable(c))
                return r;
        return nullptr;
    }
    if (FocusableKind(t)) {
        if (!self->handle || !NotNo(self))
            return nullptr;
        // Within a radio only the toggle that is on qualifies, which makes the whole group a
        // single stop in the order.
        if (t == TOGGLE_ && iupGetRadio(self) && iupCheck(self, "VALUE") != 1)
            return nullptr;
        return self;
    }
    if (t == FILL_ || t == LABEL_ || t == UNKNOWN_ || t == ITEM_ || t == SEPARATOR_ || t == SUBMENU_ ||
        t == KEYACTION_ || t == MENU_ || t == USER_)
        return nullptr;
    if (self->handle)
        return self;
    for (Ihandle* c = self->firstchild; c; c = c->brother)
        if (Ihandle* r = iupFirstFocusable(c))
            return r;
    return nullptr;
}

Ihandle* IupNextField(Ihandle* self)
{
    Ihandle* r = NextFieldOf(self);
    // The field found is returned whatever IupSetFocus answers.
    if (r)
        IupSetFocus(r);
    return r;
}

Ihandle* IupPreviousField(Ihandle* self)
{
    if (!self)
        return nullptr;
    Ihandle* top = self;
    while (top->parent)
        top = top->parent;
    Ihandle* first = iupFirstFocusable(top);
    if (!first)
        return nullptr;
    // There is no backward search: the walk goes forward from the first field until it meets the
    // one whose successor is self.
    Ihandle* cur = first;
    // Every step moves on in the dialog's order; the walk ends when it is back at its start.
    for (int guard = 0; guard < 1000000; ++guard) {
        Ihandle* next = NextFieldOf(cur);
        if (!next)
            return nullptr;
        // Tested before the wrap below, so the first field has a predecessor too: with A, B, C and
        // self = A, the walk reaches C, whose next is A, and focuses C.
        if (next == self) {
            IupSetFocus(cur);
            return cur;
        }
        if (next == first)
            return nullptr;
        cur = next;
    }
    return nullptr;
}

Ihandle* IupSetFocus(Ihandle* self)
{
    if (!self || !self->handle)
        return nullptr;
    if (!iupIsFocusable(self)) {
        // Passes the focus on once; a next field that cannot take it either ends the pass.
        static bool passing = false;
        if (!passing) {
            passing = true;
            IupNextField(self);
            passing = false;
        }
        // Null is returned even when the focus was passed on to another field.
        return nullptr;
    }
    // The result is the element of the target that the widget's SetFocus hands back, not self.
    CmdTarget* previous = static_cast<ZRWnd*>(self->handle)->SetFocus();
    return ElementOf(previous);
}

Ihandle* IupGetFocus() { return ElementOf(CmdTarget::GetFocus()); }
