// The set of live elements: every element is entered when it is made and left when it is
// destroyed. The set itself is one of the driver's registries (iupkrCreateTables makes it,
// iupkrDestroyTables frees it); while it does not exist nothing is entered.
#pragma once

#include <cstdint>
#include <set>

struct Ihandle;

using IupkrHandleSet = std::set<Ihandle*>;
extern IupkrHandleSet* s_handles;

// Live elements. A pointer alone can name a new element at a destroyed one's address; the
// check with the serial read when the element was taken cannot be fooled that way.
void iupkrRegisterHandle(Ihandle* self);
void iupkrUnregisterHandle(Ihandle* self);
bool iupkrIsLiveHandle(Ihandle* self);
bool iupkrIsLiveHandleSerial(Ihandle* self, uint64_t serial);
