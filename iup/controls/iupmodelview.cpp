/*
 * Wraps the engine's single-object view as a toolkit element, turning a few attributes into calls
 * on the view and leaving the rest to the default methods. Element and view find each other
 * through a link record in DATA. Either may go first, so each side clears the other's pointer as
 * it goes.
 */
#include "iup/controls/iupmodelview.h"

#include <cstdlib>
#include <cstring>

#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_gamectl.h"

ZRiupModelView::~ZRiupModelView()
{
    // When the view is deleted before its element, the link is left with a null widget, which Map,
    // SetAttr and Destroy test for.
    if (m_link && m_link->widget == this)
        m_link->widget = nullptr;
}

namespace {

IupkrModelviewLink* LinkOf(Ihandle* self)
{
    return self ? reinterpret_cast<IupkrModelviewLink*>(iupGetEnv(self, "DATA")) : nullptr;
}

// A width or height of exactly 0 becomes 32.
int SetNaturalSize(Ihandle* self)
{
    int w = 0, h = 0;
    iupGetUserSize(self, &w, &h);
    self->naturalwidth = w == 0 ? 32 : w;
    self->naturalheight = h == 0 ? 32 : h;
    return 3;
}

Ihandle* Create(Iclass*, void**)
{
    Ihandle* self = IupUser();
    if (!self)
        return nullptr;
    auto* link = new IupkrModelviewLink;
    link->self = self;
    link->widget = new ZRiupModelView(link);
    ZRAttrValue mode{};
    mode.i = 2;  // a control's model spins from the start
    link->widget->SetAttr(0, &mode);
    iupSetEnv(self, "DATA", reinterpret_cast<const char*>(link));
    return self;
}

void Destroy(Ihandle* self)
{
    IupkrModelviewLink* link = LinkOf(self);
    iupSetEnv(self, "DATA", nullptr);
    if (link) {
        if (ZRiupModelView* w = link->widget) {
            // Cleared before the view goes, because a deferred delete runs its destructor after
            // the link is freed.
            w->m_link = nullptr;
            iupkrGameCtlDestroyWidget(self, w);
        }
        delete link;
    }
    self->handle = nullptr;
}

int Map(Ihandle* self, Ihandle* parent)
{
    IupkrModelviewLink* link = LinkOf(self);
    if (link && link->widget)
        iupkrGameCtlMap(self, parent, link->widget);
    return 0;
}

char* GetAttr(Ihandle* self, const char* name)
{
    return self && name ? iupCpiDefaultGetAttr(self, name) : nullptr;
}

void SetText(ZRiupModelView* w, int id, const char* text)
{
    ZRAttrValue v{};
    v.p = text;
    w->SetAttr(id, &v);
}

// A null value goes to the default setter even for the names handled here, while a null name with
// a value is ignored.
void SetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!self || !value) {
        iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    if (!name)
        return;
    IupkrModelviewLink* link = LinkOf(self);
    ZRiupModelView* w = link ? link->widget : nullptr;
    // Without a view, VALUE, MODE and the other view attributes go to the default setter too.
    if (!w) {
        iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    if (std::strcmp(name, "VALUE") == 0) {
        SetText(w, 7, value);
    } else if (std::strcmp(name, "REPLACEMENTMATERIALSUFFIX") == 0) {
        SetText(w, 13, value);
    } else if (std::strcmp(name, "MODE") == 0) {
        ZRAttrValue v{};
        v.i = std::atoi(value);
        w->SetAttr(0, &v);
    } else if (std::strcmp(name, "ACTIVE") == 0) {
        // The sense is inverted: ACTIVE text that converts to 0 passes 1 to SetDisabled.
        w->SetDisabled(iupkrStringToBool(value) == 0 ? 1 : 0);
    } else if (std::strcmp(name, "FGCOLOR") == 0) {
        iupkrSetWindowFgColor(w, value);
    } else {
        iupCpiDefaultSetAttr(self, name, value);
    }
}

}  // namespace

// DATA is cast without a check, so the element must be a modelview; the answer is also null once
// its view has been deleted.
ZRiupModelView* iupkrModelviewOf(Ihandle* self)
{
    IupkrModelviewLink* link = LinkOf(self);
    return link ? link->widget : nullptr;
}

void IupModelviewOpen()
{
    iupkrGameCtlClass("modelview",
                      {SetNaturalSize, iupkrGameCtlCurrentSize, iupkrGameCtlPosition, Create, Destroy, GetAttr, SetAttr, Map});
}

Ihandle* IupModelview() { return IupCreate("modelview"); }
