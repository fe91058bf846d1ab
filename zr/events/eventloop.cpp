#include "zr/events/eventloop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zr/kernel/zrlog.h"

struct IO_EventNode {
    IO_EventNode* prev;
    IO_EventNode* next;
    IO_Event* event;
    // Cleared once the node is out of the list. The loop clears it before it deletes a dead
    // handler, so a handler whose destructor leaves the loop does not free the node twice.
    bool linked;
};

uint64_t GetMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t GetMilliseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

IO_Event::~IO_Event() = default;
Poll_Event::~Poll_Event() = default;

// ---------------------------------------------------------------------------------------
// Timers

Timer_Event::~Timer_Event() { Kill(); }

void Timer_Event::SetTimeout(int64_t milliseconds) {
    Kill();
    const uint64_t due = m_loop->Now() + uint64_t(milliseconds);
    // Equal keys go to the end of their range: timers due in the same millisecond fire in
    // the order they were scheduled.
    m_entry = m_loop->m_timers.emplace(due, this);
    m_active = 1;
}

void Timer_Event::Kill() {
    if (m_active) m_loop->m_timers.erase(m_entry);
    m_active = 0;
}

// ---------------------------------------------------------------------------------------
// The loop

EventLoop::EventLoop() : EventLoop(Clock(&GetMilliseconds)) {}

EventLoop::EventLoop(Clock clock) : m_clock(std::move(clock)) {}

EventLoop::~EventLoop() {
    for (auto& entry : m_timers) entry.second->m_active = 0;
    m_timers.clear();
    for (IO_EventNode* node = m_head; node != nullptr;) {
        IO_EventNode* next = node->next;
        delete node;
        node = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

IO_EventNode* EventLoop::AddIOEvent(IO_Event* handler) {
    handler->dead = 0;
    auto* node = new IO_EventNode{m_tail, nullptr, handler, true};
    if (m_tail != nullptr)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    ++m_listGeneration;
    m_changed = 1;
    return node;
}

void EventLoop::RemoveIOEvent(IO_EventNode* node) {
    if (node == nullptr || !node->linked) return;
    m_changed = 1;
    Unlink(node);
    delete node;
}

void EventLoop::Unlink(IO_EventNode* node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        m_tail = node->prev;
    node->prev = node->next = nullptr;
    node->linked = false;
    --m_count;
    ++m_listGeneration;
}

uint64_t EventLoop::RunTimers() {
    const uint64_t start = Now();
    uint64_t now = start;
    while (now - start <= kTimerBudgetMs) {
        if (m_timers.empty()) return 0;
        // A timer more than 2^31 ms overdue sorts after every recent one.
        auto it = m_timers.upper_bound(now - kOverdueLimitMs);
        if (it == m_timers.end()) it = m_timers.begin();
        const int64_t wait = int64_t(it->first - now);
        if (wait > 0) return uint64_t(wait);
        Timer_Event* timer = it->second;
        m_timers.erase(it);
        timer->m_active = 0;
        timer->OnTimer(now);
        now = Now();
    }
    return 1;
}

int EventLoop::BuildSets() {
restart:
    m_watched.clear();
    for (IO_EventNode* node = m_head; node != nullptr;) {
        IO_EventNode* next = node->next;
        IO_Event* handler = node->event;
        if (handler->dead) {
            Unlink(node);
            const uint64_t generation = m_listGeneration;
            delete handler;
            delete node;
            // The destructor added or removed other handlers: the walk's next node may be gone.
            if (generation != m_listGeneration) goto restart;
        } else if (handler->fd >= 0 && (handler->mask & (IO_Event::kWantWrite | IO_Event::kWantRead))) {
            m_watched.push_back({handler->fd, handler->mask & (IO_Event::kWantWrite | IO_Event::kWantRead), 0});
        }
        node = next;
    }
    if (m_watched.empty()) return 0;

    // One entry per descriptor, as a descriptor is one bit of a set.
    std::sort(m_watched.begin(), m_watched.end(),
              [](const Watched& a, const Watched& b) { return a.fd < b.fd; });
    size_t out = 0;
    for (size_t i = 1; i < m_watched.size(); ++i) {
        if (m_watched[i].fd == m_watched[out].fd)
            m_watched[out].wanted |= m_watched[i].wanted;
        else
            m_watched[++out] = m_watched[i];
    }
    m_watched.resize(out + 1);
    return m_watched.back().fd + 1;
}

int EventLoop::SystemPoll(pollfd* fds, size_t count, int timeoutMs) {
    return ::poll(fds, nfds_t(count), timeoutMs);
}

int EventLoop::PollSets() {
    m_pollfds.resize(m_watched.size());
    for (size_t i = 0; i < m_watched.size(); ++i) {
        pollfd& p = m_pollfds[i];
        p.fd = m_watched[i].fd;
        p.events = short(((m_watched[i].wanted & IO_Event::kWantRead) ? POLLIN : 0) |
                         ((m_watched[i].wanted & IO_Event::kWantWrite) ? POLLOUT : 0));
        p.revents = 0;
    }
    int result;
    do {
        result = SystemPoll(m_pollfds.data(), m_pollfds.size(), 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        LogPrintf("poll: %s\n", strerror(errno));
        return -1;
    }

    // The readiness a select() would report: a read bit for input, hang-up or error, a write
    // bit for output room or error, each only where it was asked for. A descriptor that is not
    // open fails the whole call, as it would fail select().
    int count = 0;
    for (size_t i = 0; i < m_watched.size(); ++i) {
        const short revents = m_pollfds[i].revents;
        if (revents & POLLNVAL) {
            LogPrintf("poll: descriptor %d is not open\n", m_watched[i].fd);
            return -1;
        }
        int ready = 0;
        if ((m_watched[i].wanted & IO_Event::kWantRead) &&
            (revents & (POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR)))
            ready |= IO_Event::kWantRead;
        if ((m_watched[i].wanted & IO_Event::kWantWrite) &&
            (revents & (POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR)))
            ready |= IO_Event::kWantWrite;
        m_watched[i].ready = ready;
        count += (ready & IO_Event::kWantRead ? 1 : 0) + (ready & IO_Event::kWantWrite ? 1 : 0);
    }
    return count;
}

bool EventLoop::TakeReady(int fd, int bit) {
    auto it = std::lower_bound(m_watched.begin(), m_watched.end(), fd,
                               [](const Watched& w, int value) { return w.fd < value; });
    if (it == m_watched.end() || it->fd != fd || !(it->ready & bit)) return false;
    it->ready &= ~bit;
    return true;
}

void EventLoop::Dispatch() {
restart:
    m_changed = 0;
    for (IO_EventNode* node = m_head; node != nullptr; node = node->next) {
        IO_Event* handler = node->event;
        if ((handler->mask & IO_Event::kWantWrite) && handler->fd >= 0 &&
            TakeReady(handler->fd, IO_Event::kWantWrite)) {
            handler->OnWritable();
            if (m_changed) goto restart;
        }
        if ((handler->mask & IO_Event::kWantRead) && handler->fd >= 0 &&
            TakeReady(handler->fd, IO_Event::kWantRead)) {
            handler->OnReadable();
            if (m_changed) goto restart;
        }
    }
}

int EventLoop::ProcessIO() {
    int sum = 0;
    const uint64_t start = Now();
    for (int pass = 1;; ++pass) {
        RunTimers();
        if (BuildSets() < 1) return sum;
        const int count = PollSets();
        // A failed call is no answer: nothing is dispatched, and the pass ends rather than
        // repeating a call that keeps failing.
        if (count < 0) return sum;
        Dispatch();
        sum += count;
        if (count == 0) return sum;
        // A descriptor that stays ready (a peer's end of file nobody reads, a writable socket
        // whose handler stays set) would keep the pass going for ever: the rest waits for the
        // next frame once the pass has had its share of calls or of time.
        if (pass >= kMostPassesPerCall || Now() - start >= kPassBudgetMs) return sum;
    }
}
