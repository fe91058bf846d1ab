// The game thread's event loop: watched descriptors and millisecond timers, served once
// per frame without ever waiting.
//
// The loop's descriptor pass behaves like select() on a read and a write set (a descriptor is
// in a set once however many handlers watch it, its bit is taken out of the set before its
// handler is called, and the count is the number of set bits), but it is served with poll(),
// so descriptors of any number are fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct pollfd;
class EventLoop;

// Wall-clock time of the loop's timers, in milliseconds and in microseconds. Both come from
// the system's monotonic clock, so they never step backwards when the date is changed.
uint64_t GetMilliseconds();
uint64_t GetMicroseconds();

// The base of every descriptor handler.
class IO_Event {
public:
    // Mask bits.
    static constexpr int kWantWrite = 1;  // bit 0: tell me when fd is writable
    static constexpr int kWantRead = 2;   // bit 1: tell me when fd is readable

    explicit IO_Event(int initialMask = 0) : mask(initialMask) {}
    virtual ~IO_Event();
    virtual void OnReadable() {}
    virtual void OnWritable() {}

    void SetMask(int newMask) {
        if (newMask != mask) mask = newMask;
    }

    int32_t mask;       // kWantWrite | kWantRead; 0 watches nothing
    int32_t dead = 0;   // nonzero: the next pass removes and deletes this handler
    int32_t spare = 0;  // not used by the loop
    int32_t fd = -1;    // set by the derived class; negative takes part in nothing
};

// The registration of one handler; the handler keeps it to leave the loop.
struct IO_EventNode;

// The base of every timer.
class Timer_Event {
public:
    explicit Timer_Event(EventLoop* loop) : m_loop(loop) {}
    virtual ~Timer_Event();
    Timer_Event(const Timer_Event&) = delete;
    Timer_Event& operator=(const Timer_Event&) = delete;

    // Called with the loop's current time once the timer is due; the timer is no longer
    // scheduled when this runs, so it may schedule itself again.
    virtual void OnTimer(uint64_t now) = 0;

    // (Re)schedules the timer the given milliseconds from now (0: at the next pass).
    void SetTimeout(int64_t milliseconds);
    // Unschedules the timer.
    void Kill();

    bool IsActive() const { return m_active != 0; }
    EventLoop* GetLoop() const { return m_loop; }

private:
    friend class EventLoop;
    std::multimap<uint64_t, Timer_Event*>::iterator m_entry;  // valid while active
    EventLoop* m_loop;
    uint8_t m_active = 0;
};

// A participant called on every pass. Nothing in the program registers one, so the loop
// keeps no pollers; the class is only declared for the code that names it.
class Poll_Event {
public:
    virtual ~Poll_Event();
};

class EventLoop {
public:
    using Clock = std::function<uint64_t()>;

    // The loop's timers run on GetMilliseconds; a test may give another clock.
    EventLoop();
    explicit EventLoop(Clock clock);
    // Frees the registrations and the timer entries; handlers and timers are not deleted
    // (timers still scheduled are left inactive).
    virtual ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Clears the handler's dead flag and appends it to the descriptor list.
    IO_EventNode* AddIOEvent(IO_Event* handler);
    // Takes the handler out of the list; the handler itself is not deleted.
    void RemoveIOEvent(IO_EventNode* node);

    // Fires the due timers for at most 2000 ms of callbacks. Answers the milliseconds until
    // the next timer is due, 0 when no timer is scheduled, or 1 when the budget ran out.
    uint64_t RunTimers();

    // The frame's pass: timers, then every ready descriptor, repeated while any descriptor was
    // ready, at most kMostPassesPerCall times and while less than kPassBudgetMs of the loop's
    // clock have gone by. Answers the sum of the ready counts. Never waits.
    int ProcessIO();
    static constexpr int kMostPassesPerCall = 64;
    static constexpr uint64_t kPassBudgetMs = 20;

    // The loop's clock.
    uint64_t Now() const { return m_clock(); }

    size_t GetIOEventCount() const { return m_count; }
    size_t GetTimerCount() const { return m_timers.size(); }

    // Time budget of one RunTimers call, and the age beyond which an overdue timer counts as
    // later than every recent one.
    static constexpr uint64_t kTimerBudgetMs = 2000;
    static constexpr uint64_t kOverdueLimitMs = 2147483648ull;

protected:
    // The system call behind a pass; a test may replace it to simulate failures.
    virtual int SystemPoll(pollfd* fds, size_t count, int timeoutMs);

private:
    friend class Timer_Event;

    // One descriptor of the pass: what the handlers asked for and what the system reported,
    // as bits kWantWrite / kWantRead.
    struct Watched {
        int fd;
        int wanted;
        int ready;
    };

    void Unlink(IO_EventNode* node);
    int BuildSets();  // highest fd + 1, 0 when no descriptor is watched
    int PollSets();   // the ready count, -1 when the call failed (already logged)
    void Dispatch();
    bool TakeReady(int fd, int bit);

    IO_EventNode* m_head = nullptr;
    IO_EventNode* m_tail = nullptr;
    size_t m_count = 0;
    std::multimap<uint64_t, Timer_Event*> m_timers;
    uint8_t m_changed = 0;

    Clock m_clock;
    uint64_t m_listGeneration = 0;   // bumped by every add and remove
    std::vector<Watched> m_watched;  // sorted by fd
    std::vector<pollfd> m_pollfds;
};
