// Elements: the kinds, creation, the tree, detaching and destruction, the open-dialog list,
// the version and the element fields the driver and the classes read and write.
#include "iup/core/iup.h"

#include <cstdlib>

#include "iup/core/iupdrv.h"
#include "iup/core/ihandles.h"
#include "zr/kernel/zrmalloc.h"

// Kinds are compared by address, so an element's type must be set from these constants; equal text
// from elsewhere does not match. The extern declarations in the header give them external linkage,
// which a namespace-scope const would otherwise lack.
const char* const UNKNOWN_ = "unknown";
const char* const COLOR_ = "color";
const char* const IMAGE_ = "image";
const char* const BUTTON_ = "button";
const char* const CANVAS_ = "canvas";
const char* const DIALOG_ = "dialog";
const char* const FILL_ = "fill";
const char* const FRAME_ = "frame";
const char* const HBOX_ = "hbox";
const char* const ITEM_ = "item";
const char* const SEPARATOR_ = "separator";
const char* const SUBMENU_ = "submenu";
const char* const KEYACTION_ = "keyaction";
const char* const LABEL_ = "label";
const char* const LIST_ = "list";
const char* const MENU_ = "menu";
const char* const RADIO_ = "radio";
const char* const TEXT_ = "text";
const char* const TOGGLE_ = "toggle";
const char* const VBOX_ = "vbox";
const char* const ZBOX_ = "zbox";
const char* const MULTILINE_ = "multiline";
const char* const USER_ = "user";
const char* const CONTROL_ = "control";

namespace {

// Starts at 1, so no created element carries serial 0.
uint64_t s_nextSerial = 1;

// A node of the open-dialog list. It refers to the dialog without owning it; removing a node frees
// the node only.
struct Idlglist {
    Ihandle* dialog;
    Idlglist* next;
};

Idlglist* s_dlgHead = nullptr;
// The node the next iupDlgListNext call will return, not the one returned last. There is one
// cursor for the whole program, so walks cannot be nested.
Idlglist* s_dlgCursor = nullptr;

}  // namespace

// With a parent given, the result is the parent and not the new element, which becomes the
// parent's last child. Without one, the new element is returned. Null means the element could not
// be allocated.
Ihandle* iupElementCreate(Ihandle* parent)
{
    // Zeroed memory gives the element its starting state: no class, no widget, no data and no tree
    // links. The null parent is what lets iupTreeAppend accept it.
    auto* self = static_cast<Ihandle*>(std::calloc(1, sizeof(Ihandle)));
    if (!self)
        return nullptr;
    self->env = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    self->number = -1;
    self->type = UNKNOWN_;
    self->serial = s_nextSerial++;
    iupkrRegisterHandle(self);
    if (parent) {
        iupTreeAppend(parent, self);
        return parent;
    }
    return self;
}

// ---- Tree ----

Ihandle* iupTreeAppend(Ihandle* parent, Ihandle* child)
{
    // An element has at most one parent. A child that already has one is refused with null and
    // must go through IupDetach first.
    if (!parent || !child || child->parent)
        return nullptr;
    child->parent = parent;
    child->brother = nullptr;
    if (!parent->firstchild) {
        parent->firstchild = child;
    } else {
        // Children are singly linked with no tail pointer, so each append walks the whole list.
        // This keeps them in the order they were added.
        Ihandle* last = parent->firstchild;
        while (last->brother)
            last = last->brother;
        last->brother = child;
    }
    return parent;
}

Ihandle* IupAppend(Ihandle* parent, Ihandle* child) { return iupTreeAppend(parent, child); }

// Takes the element out of its parent's child list and keeps its own children attached to it. An
// element without a parent is left alone, and its widgets are not touched.
void IupDetach(Ihandle* self)
{
    if (!self || !self->parent)
        return;
    Ihandle* parent = self->parent;
    Ihandle* previous = nullptr;
    Ihandle* c = parent->firstchild;
    while (c && c != self) {
        previous = c;
        c = c->brother;
    }
    if (!c)
        return;
    // The driver is called here while the parent and brother links are still intact, and again
    // below once they are cleared. Moving either call changes the tree the driver sees.
    iupkrDetachButton(self);
    // With children A, B and C, detaching B makes C the brother of A; detaching A makes B the
    // first child.
    if (previous)
        previous->brother = self->brother;
    else
        parent->firstchild = self->brother;
    self->brother = nullptr;
    self->parent = nullptr;
    iupkrDestroyTreeWidgets(self);
}

// Destroys the element and its whole subtree. Children go before the element's own widget, and
// every outside reference kept by the dialog list, the names and the handle registry is dropped
// before the memory is freed.
void IupDestroy(Ihandle* self)
{
    if (!self)
        return;
    IupDetach(self);
    iupCpiDestroy(self);
    // The loop advances because each recursive call begins with IupDetach, which makes the next
    // brother the first child. Without that step it would revisit a freed child.
    while (self->firstchild)
        IupDestroy(self->firstchild);
    if (self->handle)
        iupdrvDestroyHandle(self);
    // Otherwise the list would keep a pointer to freed memory, which a later walk would return.
    if (self->type == DIALOG_)
        iupDlgListRemove(self);
    // The data field has no single owner rule: its meaning depends on the kind, so only images and
    // key actions release it here.
    if (self->type == IMAGE_) {
        std::free(self->data);
        self->data = nullptr;
    }
    if (self->type == KEYACTION_) {
        iupTableDestroy(static_cast<Itable*>(self->data));  // the key table a LED file gave it
        self->data = nullptr;
    }
    iupNamesRemoveElement(self);
    iupTableDestroy(self->env);
    iupkrUnregisterHandle(self);
    std::free(self);
}

Ihandle* IupGetParent(Ihandle* self) { return self ? self->parent : nullptr; }

Ihandle* IupGetBrother(Ihandle* self) { return self ? self->brother : nullptr; }

Ihandle* iupGetParentField(Ihandle* self) { return self ? self->parent : nullptr; }

Ihandle* iupGetFirstChildField(Ihandle* self) { return self ? self->firstchild : nullptr; }

Ihandle* iupGetBrotherField(Ihandle* self) { return self ? self->brother : nullptr; }

// Steps through the children: a null child asks for the first, and each result is passed back to
// get the next, until null. The child must belong to the given parent.
Ihandle* IupGetNextChild(Ihandle* parent, Ihandle* child)
{
    if (!child)
        return parent ? parent->firstchild : nullptr;
    if (parent != IupGetParent(child))
        _ZRassert("parent == IupGetParent(next)", "iup/itraverse", __LINE__);
    return child->brother;
}

namespace {

// Searches depth first, testing each element before its descendants, and stops at the first
// non-zero answer. The root is passed to every test but is not tested itself.
Ihandle* ForEach(Ihandle* root, Ihandle* first, int (*test)(Ihandle*, Ihandle*))
{
    for (Ihandle* c = first; c; c = c->brother) {
        if (test(root, c))
            return c;
        if (Ihandle* found = ForEach(root, c->firstchild, test))
            return found;
    }
    return nullptr;
}

}  // namespace

Ihandle* iupTreeForEachChild(Ihandle* self, int (*test)(Ihandle*, Ihandle*))
{
    if (!self || !test)
        return nullptr;
    return ForEach(self, self->firstchild, test);
}

// Climbs to the nearest dialog, which may be the element itself. A menu tree need not hang below a
// dialog, so when the climb ends at a menu, the listed dialogs are searched for one whose MENU
// attribute names that menu.
Ihandle* IupGetDialog(Ihandle* self)
{
    if (!self)
        return nullptr;
    Ihandle* top = self;
    for (Ihandle* e = self; e; e = e->parent) {
        if (e->type == DIALOG_)
            return e;
        top = e;
    }
    if (top->type != MENU_)
        return nullptr;
    // This restarts the shared cursor, so a caller in the middle of its own dialog walk loses its
    // place.
    for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext()) {
        const char* menu = IupGetAttribute(d, "MENU");
        if (menu && IupGetHandle(menu) == top)
            return d;
    }
    return nullptr;
}

// Returns the nearest enclosing radio, or null if the toggle stands in none. With nested radios
// the inner one wins.
Ihandle* iupGetRadio(Ihandle* toggle)
{
    if (IupGetType(toggle) != TOGGLE_)
        _ZRassert("IupGetType(n) == TOGGLE_", "iup/icreate", __LINE__);
    for (Ihandle* e = toggle; e; e = e->parent)
        if (IupGetType(e) == RADIO_)
            return e;
    return nullptr;
}

// An element made by a control class reports the class name, which takes precedence over its type
// field.
const char* IupGetType(Ihandle* self)
{
    if (!self)
        _ZRassert("n", "iup/iup", __LINE__);
    return self->iclass ? self->iclass->name : self->type;
}

// ---- Open-dialog list ----

void iupDlgListAdd(Ihandle* dialog)
{
    if (!dialog)
        return;
    auto* node = static_cast<Idlglist*>(std::malloc(sizeof(Idlglist)));
    if (!node)
        return;
    // New dialogs go to the front, so walks and iupDlgListPop give the latest first. Duplicates
    // are not checked: a dialog added twice has two nodes, and one removal takes out one.
    node->dialog = dialog;
    node->next = s_dlgHead;
    s_dlgHead = node;
}

void iupDlgListRemove(Ihandle* dialog)
{
    Idlglist* previous = nullptr;
    for (Idlglist* n = s_dlgHead; n; previous = n, n = n->next) {
        if (n->dialog != dialog)
            continue;
        // Moves a cursor that waits on this node to the following one before the node is freed, so
        // a walk continues after the removal.
        if (s_dlgCursor == n)
            s_dlgCursor = n->next;
        if (previous)
            previous->next = n->next;
        else
            s_dlgHead = n->next;
        std::free(n);
        // The loop must end here, because its step expression would read the freed node.
        return;
    }
}

// Removes the most recently added dialog and returns it, or null when the list is empty. The
// dialog itself is not destroyed.
Ihandle* iupDlgListPop()
{
    Idlglist* n = s_dlgHead;
    if (!n)
        return nullptr;
    if (s_dlgCursor == n)
        s_dlgCursor = n->next;
    s_dlgHead = n->next;
    Ihandle* dialog = n->dialog;
    std::free(n);
    return dialog;
}

Ihandle* iupDlgListFirst()
{
    s_dlgCursor = s_dlgHead;
    return iupDlgListNext();
}

Ihandle* iupDlgListNext()
{
    if (!s_dlgCursor)
        return nullptr;
    Ihandle* dialog = s_dlgCursor->dialog;
    // The cursor moves on before the dialog is returned, so the caller may destroy that dialog and
    // still continue the walk.
    s_dlgCursor = s_dlgCursor->next;
    return dialog;
}

// ---- Version and hooks ----

const char* IupVersion() { return "2.4.0"; }

const char* iupVersionDate() { return "2005/09/26"; }

int IupVersionNumber() { return 204000; }

void iupCoreOpenHook() {}

void iupCoreCloseHook() {}

// ---- Element fields ----

void* iupGetImageData(Ihandle* self) { return self->data; }
// Unlike the tree queries above, these accessors need a non-null element. The setters only store a
// value; they call no driver and start no layout. A non-null handle makes IupDestroy call the
// driver to release it.
void* iupGetNativeHandle(Ihandle* self) { return self->handle; }
void iupSetNativeHandle(Ihandle* self, void* handle) { self->handle = handle; }
void iupSetPosX(Ihandle* self, int x) { self->posx = x; }
void iupSetPosY(Ihandle* self, int y) { self->posy = y; }
int iupGetPosX(Ihandle* self) { return self->posx; }
int iupGetPosY(Ihandle* self) { return self->posy; }
void iupSetCurrentWidth(Ihandle* self, int w) { self->currentwidth = w; }
void iupSetCurrentHeight(Ihandle* self, int h) { self->currentheight = h; }
int iupGetCurrentWidth(Ihandle* self) { return self->currentwidth; }
int iupGetCurrentHeight(Ihandle* self) { return self->currentheight; }
void iupSetNaturalWidth(Ihandle* self, int w) { self->naturalwidth = w; }
void iupSetNaturalHeight(Ihandle* self, int h) { self->naturalheight = h; }
int iupGetNaturalWidth(Ihandle* self) { return self->naturalwidth; }
int iupGetNaturalHeight(Ihandle* self) { return self->naturalheight; }
