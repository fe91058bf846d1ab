/*
 * Owns the toolkit's three global registries; creation skips those that exist and destruction
 * nulls the pointers, so either call can be repeated and a later creation starts empty.
 */
#include "iup/iupkr_tables.h"

IupkrAnimationMap* s_animations = nullptr;
IupkrHandleSet* s_handles = nullptr;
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
    delete s_wndlookup;
    s_wndlookup = nullptr;
    delete s_handles;
    s_handles = nullptr;
    delete s_animations;
    s_animations = nullptr;
}
