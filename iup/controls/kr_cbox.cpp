// The absolute-position box "cbox": its children sit at the pixel offsets of their "CX" and
// "CY" inside the cbox's canvas, whatever their natural sizes.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "zr/kernel/zrmalloc.h"

namespace {

constexpr const char* kBox = "__cbox_box";

Ihandle* Box(Ihandle* self) { return static_cast<Ihandle*>(static_cast<void*>(iupGetEnvLocal(self, kBox))); }

int cboxSetNaturalSize(Ihandle* self)
{
    int w = 0, h = 0;
    iupGetUserSize(self, &w, &h);
    // The box is measured for the sake of the children's own natural sizes; its result does not
    // enter the size of the cbox. That comes from the user size alone, with 32 for a missing side:
    // 200 by 0 becomes 200 by 32.
    if (Ihandle* box = Box(self))
        iupSetNaturalSize(box);
    self->naturalwidth = w ? w : 32;
    self->naturalheight = h ? h : 32;
    return int(self->expand);
}

// Every child gets the room from its place (of the previous layout) to the far edges.
void SizeChildren(Ihandle* parent, int w, int h)
{
    for (Ihandle* c = parent->firstchild; c; c = c->brother)
        iupSetCurrentSize(c, w - c->posx, h - c->posy);
}

int cboxSetCurrentSize(Ihandle* self, int w, int h)
{
    self->currentwidth = w;
    self->currentheight = h;
    Ihandle* box = Box(self);
    // Children live in two places: those given at creation sit in the inner box, those appended
    // later hang directly under the cbox. Either kind is sized by the same rule: in a width of 400
    // a child at 30 gets 370.
    for (Ihandle* c = self->firstchild; c; c = c->brother)
        if (c == box)
            SizeChildren(box, w, h);
        else
            iupSetCurrentSize(c, w - c->posx, h - c->posy);
    return int(self->expand);
}

void cboxSetPosition(Ihandle* self, int x, int y)
{
    // Stored before the children are placed, since cboxPlaceChildren adds this position to the
    // direct children.
    self->posx = x;
    self->posy = y;
    cboxPlaceChildren(self);
}

Ihandle* cboxCreate(Iclass*, void** params)
{
    Ihandle* self = IupCanvas(nullptr);
    Ihandle* box = IupHbox(nullptr);
    // The list ends at the first null, and a null list gives an empty box. The box becomes a child
    // of the cbox, so the stored pointer is only a shortcut to it.
    for (Ihandle** c = reinterpret_cast<Ihandle**>(params); c && *c; ++c)
        IupAppend(box, *c);
    IupAppend(self, box);
    iupSetEnv(self, kBox, reinterpret_cast<const char*>(box));
    return self;
}

int cboxMap(Ihandle* self, Ihandle* parent)
{
    // The canvas has to be mapped first: its window is the one the box is mapped into.
    iupkrMapBorderless(self, parent);
    iupkrMapInto(Box(self), static_cast<ZRWnd*>(self->handle));
    return 0;
}

char* cboxGetAttr(Ihandle* self, const char* name)
{
    // These two read "NO" whatever a script has set.
    if (name && (std::strcmp(name, "EXPAND") == 0 || std::strcmp(name, "SCROLLBAR") == 0))
        return const_cast<char*>("NO");
    return iupCpiDefaultGetAttr(self, name);
}

void cboxSetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!name)
        return;
    // Works as a command whose value is ignored: a script changes "CX" or "CY" and then sets
    // "REFRESH" to move the children.
    if (std::strcmp(name, "REFRESH") == 0)
        cboxPlaceChildren(self);
    else
        iupCpiDefaultSetAttr(self, name, value);
}

}  // namespace

void cboxPlaceChildren(Ihandle* self)
{
    Ihandle* box = Box(self);
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        if (c == box) {
            for (Ihandle* b = box->firstchild; b; b = b->brother) {
                // Children of the box count from the cbox's own window, direct children from the
                // same origin as the cbox. With the cbox at 100,50 and offsets 10,20 the first
                // kind goes to 10,20 and the second to 110,70.
                iupSetPosition(b, IupGetInt(b, "CX"), IupGetInt(b, "CY"));
                iupdrvResizeObjects(b);
            }
        } else {
            iupSetPosition(c, self->posx + IupGetInt(c, "CX"), self->posy + IupGetInt(c, "CY"));
            iupdrvResizeObjects(c);
        }
    }
}

Ihandle* IupCboxv(Ihandle** children) { return IupCreatev("cbox", reinterpret_cast<void**>(children)); }

Ihandle* IupCbox(Ihandle* first, ...)
{
    size_t capacity = 10, count = 0;
    auto** children = static_cast<Ihandle**>(std::malloc(capacity * sizeof(Ihandle*)));
    if (!children)
        _ZRassert("children", "kr_cbox", __LINE__);
    va_list args;
    va_start(args, first);
    for (Ihandle* c = first;; c = va_arg(args, Ihandle*)) {
        // Tested before storing, so the closing null has room too: ten children fill the first
        // block and the null makes it grow to eleven. That null is stored because IupCboxv finds
        // the end of the array by it.
        if (count == capacity) {
            ++capacity;
            auto** grown = static_cast<Ihandle**>(std::realloc(children, capacity * sizeof(Ihandle*)));
            if (!grown)
                _ZRassert("children", "kr_cbox", __LINE__);
            children = grown;
        }
        children[count++] = c;
        if (!c)
            break;
    }
    va_end(args);
    Ihandle* self = IupCboxv(children);
    std::free(children);
    return self;
}

void IupCboxOpen()
{
    Iclass* ic = iupCpiCreateClass("cbox", "C");
    if (!ic)
        return;
    // The empty slot is the destroy method: the cbox allocates nothing beyond its child elements.
    iupCpiSetClassMethods(ic, {cboxSetNaturalSize, cboxSetCurrentSize, cboxSetPosition, cboxCreate,
                               nullptr, cboxGetAttr, cboxSetAttr, cboxMap});
}
