// Drag and drop between toolkit elements: the state the input dispatch consults and the two
// calls it makes while a drag is active. Starting a drag is not available yet, so no drag is
// ever in progress and neither call is reached.
#pragma once

struct lua_State;

// Whether a drag is in progress (the active flag).
bool iupkrDragActive();
// A pointer motion during a drag (state bits: buttons and modifiers; x, y in pixels): the
// source's feedback answer. Without an active drag: 0, nothing happens.
int iupkrDragMotion(unsigned state, float x, float y);
// A button event or a change of the modifier keys during a drag. Without an active drag:
// nothing happens.
void iupkrDragQueryContinue(lua_State* L, int zero, unsigned state, float x, float y);
