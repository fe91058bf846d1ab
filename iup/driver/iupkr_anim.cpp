// Timed move-and-resize animations of elements' widgets, advanced once per frame.
#include <cmath>

#include "iup/core/iup.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/iupkr_timer.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/zrwnd.h"

namespace {

ZRWnd* WidgetOf(Ihandle* self) { return self ? static_cast<ZRWnd*>(self->handle) : nullptr; }

// A dialog moves by its drawing offset (the shift it draws itself and its children with),
// every other widget by its position.
void GetWidgetPos(ZRWnd* w, float* x, float* y)
{
    if (w->m_kind == ZRWND_KIND_DIALOG) {
        const GDialog* d = static_cast<GDialog*>(w);
        *x = d->m_offset[0];
        *y = d->m_offset[1];
        return;
    }
    w->GetPos(x, y);
}

void SetWidgetPos(ZRWnd* w, float x, float y)
{
    if (w->m_kind == ZRWND_KIND_DIALOG) {
        GDialog* d = static_cast<GDialog*>(w);
        d->m_offset[0] = x;
        d->m_offset[1] = y;
        return;
    }
    w->SetPos(x, y);
}

// r holds x, y, width, height; a part whose bit is clear is left alone.
void Apply(ZRWnd* w, uint32_t changed, const float* r)
{
    if (!w)
        return;
    if (changed & IUPKR_ANIM_POSITION)
        SetWidgetPos(w, r[0], r[1]);
    if (changed & IUPKR_ANIM_SIZE)
        w->SetSize(r[2], r[3]);
}

void CallAnimCb(Ihandle* self)
{
    const char* name = IupGetAttribute(self, "ANIM_CB");
    if (!name)
        return;
    // The callback is called as int(Ihandle*, int) whatever Icallback declares, so the function
    // registered under this name must have that signature.
    if (Icallback cb = IupGetFunction(name))
        reinterpret_cast<int (*)(Ihandle*, int)>(reinterpret_cast<void (*)()>(cb))(self, 1);
}

// A part counts as changed when its current value differs from the start or from the target. A
// widget at 10,10 animated from 10,10 to 10,50 at a constant size gets the position bit only, and
// its SetSize is not called.
uint32_t ChangedParts(ZRWnd* w, const float* start, const float* target)
{
    float cx = 0, cy = 0, cw = 0, ch = 0;
    GetWidgetPos(w, &cx, &cy);
    w->GetSize(&cw, &ch);
    uint32_t changed = 0;
    if (cx != start[0] || cx != target[0] || cy != start[1] || cy != target[1])
        changed |= IUPKR_ANIM_POSITION;
    if (cw != start[2] || cw != target[2] || ch != start[3] || ch != target[3])
        changed |= IUPKR_ANIM_SIZE;
    return changed;
}

}  // namespace

// Maps progress b in 0..1 to the fraction of the way to the target. Mode 2 starts fast and slows
// down: b = 0.5 gives about 0.87. Mode 1 swings out and back twice: it peaks at 1 near b = 0.33,
// returns to 0 near 0.67, peaks at 0.5 near 0.83 and ends at 0. Other modes are linear.
float iupkrAnimationEase(int mode, float b)
{
    if (mode == 2)
        return std::sqrt(1.0f - (b - 1.0f) * (b - 1.0f));
    if (mode == 1) {
        if (b < 0.6666f)
            return float(std::sin(4.7124 * double(b)));
        return float(0.5 * std::sin(9.4248 * double(b) - 6.2832));
    }
    return b;
}

void IupAnimate(Ihandle* self, int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t x1, int32_t y1, int32_t w1,
                int32_t h1, unsigned duration, int mode)
{
    ZRWnd* w = WidgetOf(self);
    if (!w)
        return;
    float cx = 0, cy = 0, cw = 0, ch = 0;
    GetWidgetPos(w, &cx, &cy);
    w->GetSize(&cw, &ch);
    // The "current" marker is resolved once, when the animation is requested; later moves of the
    // widget do not shift the start or target.
    auto pick = [](int32_t v, float current) { return v == IUPKR_ANIM_CURRENT ? current : float(v); };
    const float start[4] = {pick(x0, cx), pick(y0, cy), pick(w0, cw), pick(h0, ch)};
    const float target[4] = {pick(x1, cx), pick(y1, cy), pick(w1, cw), pick(h1, ch)};
    iupkrAnimateAdd(self, start, target, mode, duration);
}

void iupkrAnimateAdd(Ihandle* self, const float* start, const float* target, int mode, unsigned duration)
{
    ZRWnd* w = WidgetOf(self);
    if (!w || !s_animations)
        return;
    const uint32_t changed = ChangedParts(w, start, target);
    auto found = s_animations->find(self);
    if (duration > 0) {
        IupkrAnimation& a = found != s_animations->end() ? found->second : (*s_animations)[self];
        if (found == s_animations->end())
            a.changed = changed;
        for (int i = 0; i < 4; ++i) {
            a.start[i] = start[i];
            a.target[i] = target[i];
        }
        a.elapsed = 0;
        // The duration is in milliseconds and elapsed in seconds, so rate * elapsed is the
        // progress: 500 ms gives rate 2, and after 0.25 s the progress is 0.5. The test for a
        // duration above 0 also keeps this division from dividing by zero.
        a.rate = 1000.0f / float(duration);
        a.mode = mode;
        Apply(w, changed, start);
        return;
    }
    // Without a duration the widget jumps to the target and the callback runs before this returns;
    // no record is created. An existing record is set to progress 1, so the next update takes its
    // finishing branch.
    if (found != s_animations->end()) {
        IupkrAnimation& a = found->second;
        for (int i = 0; i < 4; ++i) {
            a.start[i] = start[i];
            a.target[i] = target[i];
        }
        a.elapsed = 1.0f;
        a.rate = 1.0f;
        a.mode = mode;
    }
    Apply(w, changed, target);
    CallAnimCb(self);
}

void iupkrAnimateRemove(Ihandle* self)
{
    if (s_animations)
        s_animations->erase(self);
}

void IupUpdateAnimations(float dt)
{
    // Widgets whose elements died during their own events go now (no event runs here).
    iupkrFlushDeadWidgets();
    // Timers advance before the animations, and also when there is no animation table.
    iupkrTimerTick(dt);
    if (!s_animations)
        return;
    auto i = s_animations->begin();
    while (s_animations && i != s_animations->end()) {
        Ihandle* self = i->first;
        IupkrAnimation& a = i->second;
        // Progress is taken before elapsed advances, so the first update draws the start: with 125
        // ms and dt = 0.0625 the updates see 0, 0.5 and 1, and the third finishes.
        const float b = a.rate * a.elapsed;
        ZRWnd* w = WidgetOf(self);
        if (b < 1.0f) {
            a.elapsed += dt;
            const float e = iupkrAnimationEase(a.mode, b);
            float r[4];
            for (int k = 0; k < 4; ++k)
                r[k] = a.start[k] + (a.target[k] - a.start[k]) * e;
            Apply(w, a.changed, r);
            // The next record is found by key instead of by advancing i, so the walk does not
            // depend on this record still being there after Apply.
            i = s_animations->upper_bound(self);
            continue;
        }
        // Mode 1 eases back to 0, so its resting place is the start; the others end exactly on the
        // target, free of rounding.
        Apply(w, a.changed, a.mode == 1 ? a.start : a.target);
        // Erased before the callback, so an animation that the callback starts on the same element
        // becomes a fresh record. The walk resumes after this key and first advances that record
        // in the next update.
        s_animations->erase(i);
        // The callback may add, replace or drop any record, or destroy elements: the walk
        // goes on from the records present afterwards.
        CallAnimCb(self);
        if (!s_animations)
            return;
        i = s_animations->upper_bound(self);
    }
}
