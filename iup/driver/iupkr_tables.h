// The game driver's registries of the UI toolkit: the widget-to-element map, the set of live
// elements and the running animations. Created once at start-up before any element exists
// and destroyed once at teardown; destroying frees the registries and their entries, never
// the elements or widgets the entries point to.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "iup/core/ihandles.h"

struct Ihandle;
class ZRWnd;

// One running animation of an element.
struct IupkrAnimation {
    float start[4] = {0, 0, 0, 0};   // x, y, width, height
    float target[4] = {0, 0, 0, 0};  // x, y, width, height
    float rate = 0;                  // 1000 / duration in ms
    float elapsed = 0;               // seconds of frame time
    int32_t mode = 0;                // 0 linear, 1 bounce, 2 ease-out
    uint32_t changed = 0;            // 1 position, 2 size
};

enum : uint32_t {
    IUPKR_ANIM_POSITION = 1,
    IUPKR_ANIM_SIZE = 2,
};

// The geometry argument of IupAnimate that means the widget's current value.
constexpr int32_t IUPKR_ANIM_CURRENT = -2147483647;

using IupkrAnimationMap = std::map<Ihandle*, IupkrAnimation>;
using IupkrWindowMap = std::map<uintptr_t, Ihandle*>;  // widget id -> element

extern IupkrAnimationMap* s_animations;
extern IupkrWindowMap* s_wndlookup;

// Creates the three registries, empty, in the order animations, handles, window map
// (nothing for a registry that exists).
void iupkrCreateTables();
// Frees the window map, then the handles, then the animations, and clears the three pointers.
void iupkrDestroyTables();

// Window map. Registering keeps an entry that exists; unregistering a widget that is not
// registered stops the program; it also drops the element's animation.
void iupkrRegisterWindow(Ihandle* self, ZRWnd* widget);
Ihandle* iupkrElementFromId(uintptr_t id);
Ihandle* iupkrElementFromWindow(ZRWnd* widget);
void iupkrUnregisterWindow(ZRWnd* widget);

// Live elements: iup/core/ihandles.h (the core registers and unregisters them).

// Animations.
void IupAnimate(Ihandle* self, int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t x1, int32_t y1, int32_t w1,
                int32_t h1, unsigned duration, int mode);
void iupkrAnimateAdd(Ihandle* self, const float* start, const float* target, int mode, unsigned duration);
void iupkrAnimateRemove(Ihandle* self);
void IupUpdateAnimations(float dt);
// The eased value of progress b (0 to 1) in a mode.
float iupkrAnimationEase(int mode, float b);
