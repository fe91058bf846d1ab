// The game driver's registries of the UI toolkit: the widget-to-element map, the set of live
// elements and the running animations. Created once at start-up before any element exists
// and destroyed once at teardown; destroying frees the registries and their entries, never
// the elements or widgets the entries point to.
//
// So far the registries exist; registering, look-ups and the animations come with the
// toolkit's own work.
#pragma once

#include <cstdint>
#include <map>
#include <set>

struct Ihandle;

// One running animation of an element.
struct IupkrAnimation {
    float start[4] = {0, 0, 0, 0};   // x, y, width, height
    float target[4] = {0, 0, 0, 0};  // x, y, width, height
    float rate = 0;                  // 1000 / duration in ms
    float elapsed = 0;               // seconds of frame time
    int32_t mode = 0;                // 0 linear, 1 bounce, 2 ease-out
    uint32_t changed = 0;            // 1 position, 2 size
};

using IupkrAnimationMap = std::map<Ihandle*, IupkrAnimation>;
using IupkrHandleSet = std::set<Ihandle*>;
using IupkrWindowMap = std::map<uintptr_t, Ihandle*>;  // widget id -> element

extern IupkrAnimationMap* s_animations;
extern IupkrHandleSet* s_handles;
extern IupkrWindowMap* s_wndlookup;

// Creates the three registries, empty, in the order animations, handles, window map
// (nothing for a registry that exists).
void iupkrCreateTables();
// Frees the window map, then the handles, then the animations, and clears the three pointers.
void iupkrDestroyTables();
