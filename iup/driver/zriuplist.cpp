#include "iup/driver/zriuplist.h"

#include "iup/core/iup.h"
#include "iup/driver/iupkr_tables.h"

namespace {

using KeyAny = int (*)(Ihandle*, int);

}  // namespace

bool iupkrKeyAnyFirst(ZRWnd* widget, int key, int down, int* result)
{
    if (!down)
        return false;
    Ihandle* e = iupkrElementFromWindow(widget);
    if (!e)
        return false;
    auto cb = reinterpret_cast<KeyAny>(reinterpret_cast<void (*)()>(IupGetFunction(IupGetAttribute(e, "K_ANY"))));
    if (!cb)
        return false;
    // The callback may destroy the element and this widget: only the answer is used after it.
    const uint64_t serial = e->serial;
    const int answer = cb(e, key);
    if (answer == IUP_CONTINUE) {
        if (iupkrIsLiveHandleSerial(e, serial) && e->handle == widget)
            return false;
        *result = 1;  // the widget is gone: the key stays handled
        return true;
    }
    *result = answer == IUP_IGNORE ? 0 : answer;
    return true;
}

ZRiupList::ZRiupList(CmdTarget* owner, ZRWnd* parent) : ZRListBox(owner, parent) {}

int ZRiupList::OnKey(int key, int down, unsigned modifiers)
{
    int result = 0;
    if (iupkrKeyAnyFirst(this, key, down, &result))
        return result;
    return ZRListBox::OnKey(key, down, modifiers);
}

ZRiupList* iupkrCreateListWidget(CmdTarget* owner, ZRWnd* parent)
{
    return new ZRiupList(owner, parent);
}
