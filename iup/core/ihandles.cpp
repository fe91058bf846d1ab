/*
 * Answers from a set of addresses whether an element is live; membership is tested before the
 * serial is read, so a destroyed element is not dereferenced.
 */
#include "iup/core/ihandles.h"

#include "iup/core/iup.h"

IupkrHandleSet* s_handles = nullptr;

void iupkrRegisterHandle(Ihandle* self)
{
    if (s_handles)
        s_handles->insert(self);
}

void iupkrUnregisterHandle(Ihandle* self)
{
    if (s_handles)
        s_handles->erase(self);
}

bool iupkrIsLiveHandle(Ihandle* self) { return s_handles && s_handles->count(self) != 0; }

bool iupkrIsLiveHandleSerial(Ihandle* self, uint64_t serial)
{
    return iupkrIsLiveHandle(self) && self->serial == serial;
}
