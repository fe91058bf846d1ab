// Showing, hiding and popping up dialogs on the engine's dialog list, the modal frame loop,
// closing a dialog from one of its widgets, and the capture and owner calls.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "iup/driver/giupdialog.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/zrmenu.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/dialoglists.h"

namespace {

int s_showCount = 0;
bool s_nestedShow = false;
float s_savedTopPos[2] = {0, 0};

GDialog* DialogWidgetOf(Ihandle* self)
{
    return self && self->type == DIALOG_ ? static_cast<GDialog*>(self->handle) : nullptr;
}

int CallShowCb(Ihandle* self, int state)
{
    const char* name = IupGetAttribute(self, "SHOW_CB");
    Icallback cb = name ? IupGetFunction(name) : nullptr;
    if (!cb)
        return IUP_DEFAULT;
    return reinterpret_cast<int (*)(Ihandle*, int)>(reinterpret_cast<void (*)()>(cb))(self, state);
}

// VISIBLE "YES" through the driver setter while IUPWIN_SHOWING is set.
void SetShowing(Ihandle* self)
{
    iupSetEnv(self, "IUPWIN_SHOWING", "YES");
    iupdrvSetAttribute(self, "VISIBLE", "YES");
    iupSetEnv(self, "IUPWIN_SHOWING", nullptr);
}

void ListIfTopLevel(GDialog* d, bool ontop)
{
    if (!d->m_parent && !IsDialogListed(d))
        AddDialog(d, ontop ? 1 : 0);
}

}  // namespace

void iupkrCenterDialog(int* x, int* y, int w, int h)
{
    float mx = 0, my = 0;
    if (*x == -5 || *y == -5)
        GetUIPointer(&mx, &my);
    const int sw = iupkrGetScreenWidth(), sh = iupkrGetScreenHeight();
    auto resolve = [](int v, int screen, int size, float mouse) {
        switch (v) {
        case -5: return int(mouse);
        case -3: return screen - size;
        case -2: return 0;
        case -4:
        case -1: return (screen - size) / 2;
        default: return v;
        }
    };
    *x = resolve(*x, sw, w, mx);
    *y = resolve(*y, sh, h, my);
}

int iupkrPlaceDialog(Ihandle* self, int x, int y, int* wasVisible)
{
    const bool hadWidget = self->handle != nullptr;
    IupMap(self);
    ZRWnd* w = static_cast<ZRWnd*>(self->handle);
    *wasVisible = w && w->IsShown() ? 8 : 0;
    if (hadWidget) {
        iupLayoutCompute(self);
        iupdrvResizeObjects(self);
    }
    GDialog* d = DialogWidgetOf(self);
    if (!d)
        return 0;
    const char* full = iupGetEnv(self, "FULLSCREEN");
    if (full && std::strcmp(full, "YES") == 0) {
        x = y = 0;
    } else {
        const int width = self->currentwidth + iupdrvDialogBorderWidth(self);
        const int height = self->currentheight + iupdrvDialogBorderHeight(self);
        const char* centered = iupGetEnv(self, "CENTERED");
        if (centered && iupStrEqualNoCase(centered, "YES") == 0)
            x = y = -1;
        iupkrCenterDialog(&x, &y, width, height);
    }
    d->SetPos(float(x), float(y));
    iupdrvResizeObjects(self);  // the controls follow the dialog's new origin
    d->SetFlags(d->m_flags & ~uint32_t(GIUPDLG_MODAL));
    d->Show(0);
    const uint64_t serial = self->serial;
    if (CallShowCb(self, 0) == IUP_CLOSE) {
        // The callback may have destroyed the dialog.
        if (iupkrIsLiveHandleSerial(self, serial) && self->handle == d)
            d->Hide();
        return 1;
    }
    return 0;
}

int IupShowXY(Ihandle* self, int x, int y)
{
    ZRASSERT(self != nullptr);
    s_nestedShow = s_showCount > 0;
    ++s_showCount;
    int wasVisible = 0;
    const uint64_t serial = self->serial;
    const int result = iupkrPlaceDialog(self, x, y, &wasVisible);
    if (result != 1 && iupkrIsLiveHandleSerial(self, serial) && self->type == DIALOG_ && !wasVisible) {
        if (GDialog* d = DialogWidgetOf(self)) {
            const char* order = iupGetEnv(self, "sortOrder");
            ListIfTopLevel(d, !(order && std::strcmp(order, "BOTTOM") == 0));
            SetShowing(self);
        }
    }
    --s_showCount;
    if (s_nestedShow) {
        if (GDialog* top = GetTopDialog())
            top->SetFocus();
        if (s_showCount == 0)
            s_nestedShow = false;
    }
    return result;
}

int IupShow(Ihandle* self)
{
    ZRASSERT(self != nullptr);
    if (!self->handle)
        return IupShowXY(self, -4, -4);
    float x = 0, y = 0;
    static_cast<ZRWnd*>(self->handle)->GetPos(&x, &y);
    return IupShowXY(self, int(x), int(y));
}

void iupkrCloseDialogOfWindow(ZRWnd* widget)
{
    Ihandle* e = iupkrElementFromWindow(widget);
    if (!e)
        return;
    Ihandle* dialog = e->type == DIALOG_ ? e : IupGetDialog(e);
    GDialog* d = DialogWidgetOf(dialog);
    if (!d || !d->IsShown())
        return;
    d->Hide();
    // HIDE_CB may have destroyed the dialog: its widget then left the dialog list with it.
    if (iupkrElementFromWindow(d) == dialog)
        RemoveDialog(d, 1);
}

int IupHide(Ihandle* self)
{
    if (!self || !self->handle)
        return 1;
    if (self->type == DIALOG_)
        iupkrCloseDialogOfWindow(static_cast<ZRWnd*>(self->handle));
    else
        IupSetAttribute(self, "VISIBLE", "NO");
    return 0;
}

int iupkrPopupDialog(Ihandle* self, int x, int y)
{
    int wasVisible = 0;
    const uint64_t serial = self->serial;
    if (iupkrPlaceDialog(self, x, y, &wasVisible) == 1 || wasVisible)
        return 1;
    if (!iupkrIsLiveHandleSerial(self, serial))
        return 0;
    GDialog* d = DialogWidgetOf(self);
    if (!d)
        return 1;
    d->SetFlags(d->m_flags | GIUPDLG_MODAL);
    ListIfTopLevel(d, true);
    SetShowing(self);
    RunNestedFrameLoop();
    return 0;
}

int IupPopup(Ihandle* self, int x, int y)
{
    if (!self || (self->type != DIALOG_ && self->type != MENU_))
        return 1;
    if (self->type == MENU_) {
        ZRMenu* m = self->handle ? static_cast<ZRMenu*>(static_cast<ZRWnd*>(self->handle)) : iupkrCreateMenuWidgets(self);
        if (!m)
            return 0;
        float mx = 0, my = 0;
        GetUIPointer(&mx, &my);
        m->SetPos(mx, my);
        m->Open(1);
        return 0;
    }
    iupkrPopupDialog(self, x, y);
    return 0;
}

Ihandle* IupSetCapture(Ihandle* self)
{
    CmdTarget* previous = CmdTarget::GetCapture();
    Ihandle* before = previous ? iupkrElementFromWindow(dynamic_cast<ZRWnd*>(previous)) : nullptr;
    if (self && self->handle)
        static_cast<ZRWnd*>(self->handle)->SetCapture();
    else if (previous)
        previous->ReleaseCapture();
    return before;
}

Ihandle* IupGetCapture()
{
    CmdTarget* c = CmdTarget::GetCapture();
    return c ? iupkrElementFromWindow(dynamic_cast<ZRWnd*>(c)) : nullptr;
}

void IupReleaseCapture(Ihandle* self)
{
    if (self && self->handle)
        static_cast<ZRWnd*>(self->handle)->ReleaseCapture();
    else if (CmdTarget* c = CmdTarget::GetCapture())
        c->ReleaseCapture();
}

void IupSetOwner(Ihandle* self, Ihandle* owner)
{
    if (self && owner && self->handle && owner->handle)
        static_cast<ZRWnd*>(self->handle)->m_owner = static_cast<ZRWnd*>(owner->handle);
}

namespace {
ZRWnd* RootOf(ZRWnd* w)
{
    while (w->m_parent)
        w = w->m_parent;
    return w;
}
}  // namespace

int IupForceControlVisible(Ihandle* self, int top, int bottom)
{
    if (!self || !self->handle)
        return 1;
    ZRWnd* w = static_cast<ZRWnd*>(self->handle);
    float x = 0, y = 0, width = 0, h = 0;
    w->GetPos(&x, &y);
    w->GetSize(&width, &h);
    const float band = float(bottom - top);
    float shift;
    if (h > band)
        shift = float(top) - y;
    else if (y > float(top) && y + h < float(bottom))
        shift = 0;
    else
        shift = band / 2 - (y + h / 2);
    ZRWnd* root = RootOf(w);
    root->GetPos(&s_savedTopPos[0], &s_savedTopPos[1]);
    root->SetPos(s_savedTopPos[0], s_savedTopPos[1] + std::min(float(top), shift));
    return 0;
}

int IupEndForceControlVisible(Ihandle* self)
{
    if (!self || !self->handle)
        return 1;
    RootOf(static_cast<ZRWnd*>(self->handle))->SetPos(s_savedTopPos[0], s_savedTopPos[1]);
    return 0;
}
