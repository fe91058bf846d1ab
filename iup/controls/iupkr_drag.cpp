#include "iup/controls/iupkr_drag.h"

#include <lua.hpp>

#include "iup/core/iup.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gmouse.h"
#include "zr/zriface/zrwnd.h"

namespace {

IupkrDragState s_drag;

constexpr int kNoDrop = 1;

// The element's callback of that name, cast to its C type; null when the element or the
// callback is missing.
template <typename F>
F Callback(Ihandle* self, const char* name)
{
    const char* fn = self ? IupGetAttribute(self, name) : nullptr;
    Icallback cb = fn ? IupGetFunction(fn) : nullptr;
    return cb ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(cb)) : nullptr;
}

Ihandle* Element(uintptr_t id) { return id ? iupkrElementFromId(id) : nullptr; }

using DataCb = int (*)(Ihandle*, int, int, int, double, double);  // ref, state, effects, x, y
using OverCb = int (*)(Ihandle*, int, int, double, double);      // state, effects, x, y
using PlainCb = int (*)(Ihandle*);
using EffectCb = int (*)(Ihandle*, int);
using QueryCb = int (*)(Ihandle*, int, int);

// An answer counts when it is 0 or more and shares a bit with the allowed effects.
int Accepted(int answer, int allowed) { return answer >= 0 && (answer & allowed) != 0 ? answer : kNoDrop; }

int CallData(uintptr_t id, const char* name, unsigned state, float x, float y)
{
    Ihandle* self = Element(id);
    DataCb cb = Callback<DataCb>(self, name);
    if (!cb)
        return kNoDrop;
    return Accepted(cb(self, s_drag.dataRef, int(state), s_drag.effects, double(x), double(y)), s_drag.effects);
}

int CallOver(uintptr_t id, unsigned state, float x, float y)
{
    Ihandle* self = Element(id);
    OverCb cb = Callback<OverCb>(self, "DRAGOVER_CB");
    if (!cb)
        return kNoDrop;
    return Accepted(cb(self, int(state), s_drag.effects, double(x), double(y)), s_drag.effects);
}

void CallLeave(uintptr_t id)
{
    Ihandle* self = Element(id);
    if (PlainCb cb = Callback<PlainCb>(self, "DRAGLEAVE_CB"))
        cb(self);
}

void CallResult(uintptr_t id, int effect)
{
    Ihandle* self = Element(id);
    if (EffectCb cb = Callback<EffectCb>(self, "DRAGRESULT_CB"))
        cb(self, effect);
}

void SetCursor(int index)
{
    if (GMouse* mouse = iupkrCursorWidget())
        mouse->SetCursor(index);
}

// The cursor image of an effect: 1, 2, 4, 8 show the images 1 to 4; others none (-1).
int CursorOf(int effect)
{
    switch (effect) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    default: return -1;
    }
}

// The source's feedback answer (0 without the callback); unless it answered 1 (it set the
// cursor itself) or the drag ended meanwhile, the cursor shows the effect.
int Feedback(int effect)
{
    Ihandle* self = Element(s_drag.source);
    int answer = 0;
    if (EffectCb cb = Callback<EffectCb>(self, "GIVEFEEDBACK_CB"))
        answer = cb(self, effect);
    if (answer != 1 && s_drag.active) {
        const int cursor = CursorOf(effect);
        if (cursor >= 0)
            SetCursor(cursor);
    }
    return answer;
}

void ReleaseReference()
{
    if (s_drag.dataRef != -2 && s_drag.L)
        luaL_unref(s_drag.L, LUA_REGISTRYINDEX, s_drag.dataRef);
    s_drag.dataRef = -2;
}

// Ends the drag with the final effect. The state is cleared before the source hears the
// result, so a drag its handler starts is the one that runs afterwards.
void Finish(int effect)
{
    const uintptr_t source = s_drag.source;
    SetCursor(0);
    ReleaseReference();
    s_drag.active = 0;
    s_drag.source = 0;
    s_drag.target = 0;
    CallResult(source, effect);
}

}  // namespace

const IupkrDragState& iupkrGetDragState() { return s_drag; }

bool iupkrDragActive() { return s_drag.active != 0; }

int iupkrDragStart(lua_State* L, int dataRef, uintptr_t source, int effects)
{
    s_drag.active = 1;
    ReleaseReference();
    s_drag.L = L;
    s_drag.dataRef = dataRef;
    s_drag.source = source;
    s_drag.target = 0;
    s_drag.effects = effects;
    float x = 0, y = 0;
    if (GMouse* mouse = iupkrCursorWidget())
        mouse->GetPos(&x, &y);
    iupkrDragMotion(iupkrModifierKeys(), x, y);
    return 1;
}

int iupkrDragMotion(unsigned state, float x, float y)
{
    if (!s_drag.active)
        return 0;
    ZRWnd* under = FindDialogWindowAt(x, y);
    const uintptr_t target = under ? uintptr_t(under->m_id) : 0;
    int effect = kNoDrop;
    if (target != s_drag.target) {
        if (s_drag.target)
            CallLeave(s_drag.target);
        s_drag.target = target;
        if (target)
            effect = CallData(target, "DRAGENTER_CB", state, x, y);
    } else if (target) {
        effect = CallOver(target, state, x, y);
    }
    return s_drag.source ? Feedback(effect) : 0;
}

void iupkrDragQueryContinue(lua_State*, int zero, unsigned state, float x, float y)
{
    if (!s_drag.active)
        return;
    int answer = 1;
    Ihandle* source = Element(s_drag.source);
    if (QueryCb cb = Callback<QueryCb>(source, "QUERYCONTINUEDRAG_CB")) {
        answer = cb(source, zero, int(state));
        if (answer < 0)
            answer = 1;
    }
    switch (answer) {
    case 1: Feedback(s_drag.target ? CallOver(s_drag.target, state, x, y) : kNoDrop); break;
    case 3:
        if (s_drag.target)
            CallLeave(s_drag.target);
        Finish(kNoDrop);
        break;
    case 2: Finish(s_drag.target ? CallData(s_drag.target, "DROP_CB", state, x, y) : kNoDrop); break;
    default: break;
    }
}

void iupkrDragCancel()
{
    // As at a finish, the state is idle before the callbacks run.
    ReleaseReference();
    const uintptr_t source = s_drag.source;
    const uintptr_t target = s_drag.target;
    s_drag.active = 0;
    s_drag.source = 0;
    s_drag.target = 0;
    if (target)
        CallLeave(target);
    if (source) {
        SetCursor(0);
        CallResult(source, kNoDrop);
    }
}
