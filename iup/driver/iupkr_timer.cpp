// The "timer" class: elements without a widget that call their "ACTION_CB" once per period,
// driven by the toolkit's frame tick. "TIME" is the period in milliseconds; "RUN" "YES" starts
// a period from now and "NO" stops. A period that has passed fires once in that tick and the
// next one starts from that tick, so a long frame never gives a burst of calls.
#include "iup/driver/iupkr_timer.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "iup/core/iup.h"
#include "iup/driver/iupkr_driver.h"

namespace {

struct RunningTimer {
    double start = 0;  // seconds of toolkit time
};

double s_now = 0;  // toolkit time: the sum of the ticks' frame times
std::map<Ihandle*, RunningTimer>* s_running = nullptr;

std::map<Ihandle*, RunningTimer>& Running()
{
    if (!s_running)
        s_running = new std::map<Ihandle*, RunningTimer>;
    return *s_running;
}

double PeriodOf(Ihandle* self)
{
    const char* time = iupGetEnv(self, "TIME");
    return time ? std::atof(time) / 1000.0 : 0.0;
}

Ihandle* TimerCreate(Iclass*, void**) { return IupUser(); }

void TimerDestroy(Ihandle* self)
{
    if (s_running)
        s_running->erase(self);
}

void TimerSetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!self || !name)
        return;
    if (iupStrEqualNoCase(name, "RUN") == 0) {
        if (value && iupkrStringToBool(value))
            Running()[self].start = s_now;
        else if (s_running)
            s_running->erase(self);
    }
}

char* TimerGetAttr(Ihandle* self, const char* name)
{
    if (self && name && iupStrEqualNoCase(name, "RUN") == 0)
        return const_cast<char*>(s_running && s_running->count(self) ? "YES" : "NO");
    return nullptr;
}

int TimerMap(Ihandle*, Ihandle*) { return 0; }

}  // namespace

void iupkrTimerOpen()
{
    Iclass* ic = iupCpiCreateClass("timer", nullptr);
    if (!ic)
        return;
    iupCpiSetClassMethods(ic, {nullptr, nullptr, nullptr, TimerCreate,
                               TimerDestroy, TimerGetAttr, TimerSetAttr, TimerMap});
}

void iupkrTimerTick(float dt)
{
    s_now += dt;
    if (!s_running || s_running->empty())
        return;
    // The due timers first: a callback may stop, start or destroy any timer.
    std::vector<Ihandle*> due;
    for (auto& [self, t] : *s_running) {
        const double period = PeriodOf(self);
        if (period > 0 && s_now - t.start >= period)
            due.push_back(self);
    }
    for (Ihandle* self : due) {
        auto i = s_running ? s_running->find(self) : decltype(s_running->end()){};
        if (!s_running || i == s_running->end())
            continue;
        i->second.start = s_now;
        const char* name = IupGetAttribute(self, "ACTION_CB");
        Icallback cb = name ? IupGetFunction(name) : nullptr;
        if (cb)
            cb(self);
    }
}

void iupkrTimerCloseAll()
{
    delete s_running;
    s_running = nullptr;
}
