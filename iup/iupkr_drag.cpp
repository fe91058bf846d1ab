#include "iup/iupkr_drag.h"

namespace {
// Set by a drag's start, cleared by its finish; nothing starts one yet.
bool s_dragActive = false;
}  // namespace

bool iupkrDragActive() { return s_dragActive; }

int iupkrDragMotion(unsigned, float, float) { return 0; }

void iupkrDragQueryContinue(lua_State*, int, unsigned, float, float) {}
