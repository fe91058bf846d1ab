/*
 * Holds the steps that control classes share for joining a widget to its parent, sizing, placing
 * and destroying it. self->handle is set at map and tells positioning and destruction whether the
 * widget is the element's registered window.
 */
#include "iup/controls/iupkr_gamectl.h"

#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/zriface/zrwnd.h"

void iupkrGameCtlMap(Ihandle* self, Ihandle* parent, ZRWnd* widget)
{
    ZRWnd* host = parent ? static_cast<ZRWnd*>(parent->handle) : nullptr;
    if (host) {
        host->AddChild(widget);
        widget->m_owner = host;
    }
    self->handle = widget;
    iupkrRegisterWindow(self, widget);
}

void iupkrGameCtlLetGo(ZRWnd* widget)
{
    if (CmdTarget::GetCapture() == widget)
        widget->ReleaseCapture();
    if (CmdTarget::GetFocus() == widget)
        widget->KillFocus();
}

void iupkrGameCtlDestroyWidget(Ihandle* self, ZRWnd* widget)
{
    if (!widget)
        return;
    iupkrGameCtlLetGo(widget);
    // An element destroyed before it was mapped has no such handle, so nothing is unregistered.
    if (self->handle == widget) {
        iupkrUnregisterWindow(widget);
        self->handle = nullptr;
    }
    if (!iupkrInDispatch()) {
        delete widget;
        return;
    }
    // Code of this widget may still be running, so it is only hidden and detached now and deleted
    // later.
    widget->SetVisible(0);
    if (widget->m_parent)
        widget->m_parent->RemoveChild(widget);
    iupkrDeferDelete(widget);
}

// With below 0 and size 32, a user size of 0 x 50 becomes 32 x 50 and answers 1.
int iupkrGameCtlNaturalSize(Ihandle* self, int below, int size)
{
    int w = 0, h = 0;
    iupGetUserSize(self, &w, &h);
    int answer = 0;
    if (w <= below) {
        w = size;
        answer |= 1;
    }
    if (h <= below) {
        h = size;
        answer |= 2;
    }
    self->naturalwidth = w;
    self->naturalheight = h;
    return answer;
}

int iupkrGameCtlCurrentSize(Ihandle* self, int w, int h)
{
    self->currentwidth = w;
    self->currentheight = h;
    return 0;
}

void iupkrGameCtlPosition(Ihandle* self, int x, int y)
{
    if (ZRWnd* w = static_cast<ZRWnd*>(self->handle)) {
        int ox = 0, oy = 0;
        // The element keeps parent-relative coordinates: x 10 under an origin of 100 puts the
        // widget at 110 while posx stays 10.
        iupkrGetParentOrigin(w->m_parent, &ox, &oy);
        w->SetPos(float(x + ox), float(y + oy));
        w->SetSize(float(self->currentwidth), float(self->currentheight));
    }
    self->posx = x;
    self->posy = y;
}

void iupkrGameCtlClass(const char* name, const IclassMethods& m)
{
    if (Iclass* ic = iupCpiCreateClass(name, nullptr))
        iupCpiSetClassMethods(ic, m);
}
