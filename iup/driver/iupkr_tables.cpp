#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"

#include <cmath>
#include <vector>

#include "iup/core/iup.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zriface/zrwnd.h"

IupkrAnimationMap* s_animations = nullptr;
IupkrWindowMap* s_wndlookup = nullptr;

void iupkrCreateTables()
{
    if (!s_animations)
        s_animations = new IupkrAnimationMap;
    if (!s_handles)
        s_handles = new IupkrHandleSet;
    if (!s_wndlookup)
        s_wndlookup = new IupkrWindowMap;
}

void iupkrDestroyTables()
{
    iupkrFlushDeadWidgets();
    delete s_wndlookup;
    s_wndlookup = nullptr;
    delete s_handles;
    s_handles = nullptr;
    delete s_animations;
    s_animations = nullptr;
}

// ---- Window map ----

void iupkrRegisterWindow(Ihandle* self, ZRWnd* widget)
{
    if (!s_wndlookup || !widget)
        return;
    s_wndlookup->emplace(uintptr_t(widget->m_id), self);
}

Ihandle* iupkrElementFromId(uintptr_t id)
{
    if (!s_wndlookup)
        return nullptr;
    auto i = s_wndlookup->find(id);
    return i == s_wndlookup->end() ? nullptr : i->second;
}

Ihandle* iupkrElementFromWindow(ZRWnd* widget)
{
    return widget ? iupkrElementFromId(uintptr_t(widget->m_id)) : nullptr;
}

void iupkrUnregisterWindow(ZRWnd* widget)
{
    if (!widget)
        return;
    auto _i = s_wndlookup ? s_wndlookup->find(uintptr_t(widget->m_id)) : IupkrWindowMap::iterator();
    if (!s_wndlookup || _i == s_wndlookup->end())
        _ZRassert("_i != s_wndlookup->end()", "kr", __LINE__);
    Ihandle* self = _i->second;
    s_wndlookup->erase(_i);
    iupkrAnimateRemove(self);
}

