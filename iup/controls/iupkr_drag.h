// Drag and drop between toolkit elements. A script starts a drag from a source control with a
// Lua value and a set of allowed effects; while the pointer moves, the control under it is
// asked whether it takes the drop (DRAGENTER_CB, DRAGOVER_CB, DRAGLEAVE_CB), the source is
// told the effect that would result (GIVEFEEDBACK_CB) and may change the cursor; a change of
// buttons or modifier keys asks the source whether to go on, drop or cancel
// (QUERYCONTINUEDRAG_CB); the target gets the value (DROP_CB) and the source the result
// (DRAGRESULT_CB). At most one drag runs at a time; its state is global, game thread only.
//
// Effects are the scripts' bit values; the toolkit knows only 1 (no drop, the fallback
// answer) and the cursor images 1 to 4 it shows for the effects 1, 2, 4 and 8 (0 is the
// normal cursor). The state bits passed on are the mouse-button bits with the modifier bits,
// laid out as in the button-status text.
#pragma once

#include <cstdint>

struct lua_State;

// The drag state, for the input code and the tests.
struct IupkrDragState {
    int active = 0;          // 0 or 1
    int dataRef = -2;        // registry reference to the dragged value, -2 for none
    uintptr_t source = 0;    // window id of the source element's widget, 0 for none
    uintptr_t target = 0;    // window id of the window under the pointer, 0 for none
    int effects = 0;         // the allowed effects
    lua_State* L = nullptr;  // the state that holds the reference
};
const IupkrDragState& iupkrGetDragState();

// Whether a drag is in progress (the active flag).
bool iupkrDragActive();

// Starts a drag from the widget with window id source: the registry reference dataRef (made by
// the caller with luaL_ref; the drag releases it) names the dragged value. A drag already
// running is replaced without telling its source. The pointer is read from the game's cursor
// and one motion runs with the modifier keys as the state. Answers 1.
int iupkrDragStart(lua_State* L, int dataRef, uintptr_t source, int effects);

// A pointer motion during a drag (state bits; x, y in pixels): leave, enter or over on the
// window under the pointer, then the source's feedback; answers the feedback's answer (0 when
// there is no source). Without an active drag: 0, nothing happens.
int iupkrDragMotion(unsigned state, float x, float y);

// A button event or a change of the modifier keys during a drag: the source's
// QUERYCONTINUEDRAG_CB answers 1 go on, 2 drop, 3 cancel (others: nothing). Without an active
// drag: nothing happens.
void iupkrDragQueryContinue(lua_State* L, int zero, unsigned state, float x, float y);

// Cancels the drag: the reference released, DRAGLEAVE_CB on the target, DRAGRESULT_CB with 1
// on the source and the normal cursor. With no drag nothing is called.
void iupkrDragCancel();
