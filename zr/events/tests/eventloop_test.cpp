// The event loop against real pipes and socket pairs, with a hand-driven clock for timers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zr/events/eventloop.h"
#include "zr/kernel/zrlog.h"

namespace {

class CaptureLog : public GameLog {
public:
    std::vector<std::string> lines;
    void Write(const char* text) override { lines.emplace_back(text); }
};

using Journal = std::vector<std::string>;

// A loop that notes every system call in the journal and can be told to fail them.
class TestLoop : public EventLoop {
public:
    TestLoop(Journal* journal, uint64_t* clock)
        : EventLoop([clock] { return *clock; }), m_journal(journal) {}

    std::vector<int> failures;  // errno values the next calls fail with, front first
    int polls = 0;

protected:
    int SystemPoll(pollfd* fds, size_t count, int timeoutMs) override {
        ++polls;
        EXPECT_EQ(timeoutMs, 0);
        if (!failures.empty()) {
            errno = failures.front();
            failures.erase(failures.begin());
            m_journal->push_back("poll-fail");
            return -1;
        }
        m_journal->push_back("poll");
        return EventLoop::SystemPoll(fds, count, timeoutMs);
    }

private:
    Journal* m_journal;
};

// A handler that writes "<name>.r" / "<name>.w" / "~<name>" into the journal.
class Handler : public IO_Event {
public:
    Handler(Journal* journal, std::string name, int fd, int mask)
        : IO_Event(mask), m_journal(journal), m_name(std::move(name)) {
        this->fd = fd;
    }
    ~Handler() override {
        m_journal->push_back("~" + m_name);
        if (onDestroy) onDestroy(*this);
    }
    void OnReadable() override {
        m_journal->push_back(m_name + ".r");
        if (onRead) onRead(*this);
        if (deleteAfterRead) delete this;
    }
    void OnWritable() override {
        m_journal->push_back(m_name + ".w");
        if (onWrite) onWrite(*this);
    }

    std::function<void(Handler&)> onRead, onWrite, onDestroy;
    IO_EventNode* node = nullptr;
    bool deleteAfterRead = false;

private:
    Journal* m_journal;
    std::string m_name;
};

// Reads whatever is waiting on the handler's descriptor.
void Drain(Handler& h) {
    char buffer[256];
    while (read(h.fd, buffer, sizeof buffer) > 0) {
    }
}

class Timer : public Timer_Event {
public:
    Timer(EventLoop* loop, Journal* journal, std::string name)
        : Timer_Event(loop), m_journal(journal), m_name(std::move(name)) {}
    void OnTimer(uint64_t now) override {
        m_journal->push_back(m_name + "@" + std::to_string(now));
        ++fired;
        if (onTimer) onTimer(*this);
    }
    std::function<void(Timer&)> onTimer;
    int fired = 0;

private:
    Journal* m_journal;
    std::string m_name;
};

// A non-blocking pipe whose ends are closed with the fixture.
struct Pipe {
    int r = -1, w = -1;
};

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override { m_previousLog = SetGameLog(&log); }
    void TearDown() override {
        SetGameLog(m_previousLog);
        for (int fd : m_fds) close(fd);
    }

    Pipe MakePipe(bool withData = false) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        for (int fd : fds) fcntl(fd, F_SETFL, O_NONBLOCK);
        m_fds.push_back(fds[0]);
        m_fds.push_back(fds[1]);
        if (withData) {
            EXPECT_EQ(write(fds[1], "x", 1), 1);
        }
        return {fds[0], fds[1]};
    }
    // A connected pair of stream sockets.
    Pipe MakeSocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        for (int fd : fds) fcntl(fd, F_SETFL, O_NONBLOCK);
        m_fds.push_back(fds[0]);
        m_fds.push_back(fds[1]);
        return {fds[0], fds[1]};
    }
    void Forget(int fd) { std::erase(m_fds, fd); }

    // A registered handler the loop may delete; the test keeps a plain pointer.
    Handler* Add(const std::string& name, int fd, int mask) {
        auto* h = new Handler(&journal, name, fd, mask);
        h->node = loop.AddIOEvent(h);
        m_owned.emplace_back(h);
        return h;
    }
    // Hands the handler over to the loop (it marks itself dead or deletes itself).
    void Release(Handler* h) {
        for (auto& p : m_owned)
            if (p.get() == h) p.release();
    }

    uint64_t clock = 5000000000ull;  // well past 2^31, so the overdue rule is in play
    Journal journal;
    CaptureLog log;
    TestLoop loop{&journal, &clock};

private:
    GameLog* m_previousLog = nullptr;
    std::vector<int> m_fds;
    std::vector<std::unique_ptr<Handler>> m_owned;  // destroyed before the loop
};

// ------------------------------------------------------------------------------------------
// Timers

TEST_F(EventLoopTest, TimersFireInDueOrderAndFirstInFirstOutAmongEquals) {
    Timer late(&loop, &journal, "late"), a(&loop, &journal, "a"), b(&loop, &journal, "b"),
        c(&loop, &journal, "c"), early(&loop, &journal, "early");
    late.SetTimeout(30);
    a.SetTimeout(20);
    b.SetTimeout(20);
    early.SetTimeout(10);
    c.SetTimeout(20);

    EXPECT_EQ(loop.RunTimers(), 10u);  // nothing due yet: the wait for "early"
    EXPECT_TRUE(journal.empty());

    clock += 20;
    const std::string t = std::to_string(clock);
    EXPECT_EQ(loop.RunTimers(), 10u);
    EXPECT_EQ(journal, (Journal{"early@" + t, "a@" + t, "b@" + t, "c@" + t}));
    EXPECT_FALSE(a.IsActive());
    EXPECT_TRUE(late.IsActive());

    clock += 10;
    EXPECT_EQ(loop.RunTimers(), 0u);  // map now empty
    EXPECT_EQ(late.fired, 1);
}

TEST_F(EventLoopTest, RescheduleKillAndDestructionUnschedule) {
    Timer a(&loop, &journal, "a"), b(&loop, &journal, "b");
    a.SetTimeout(5);
    a.SetTimeout(50);  // moved, not added twice
    EXPECT_EQ(loop.GetTimerCount(), 1u);
    b.SetTimeout(10);
    b.Kill();
    EXPECT_FALSE(b.IsActive());
    {
        Timer gone(&loop, &journal, "gone");
        gone.SetTimeout(1);
    }
    EXPECT_EQ(loop.GetTimerCount(), 1u);
    clock += 50;
    loop.RunTimers();
    EXPECT_EQ(journal, Journal{"a@" + std::to_string(clock)});
}

TEST_F(EventLoopTest, CallbackMayDestroyAnotherDueTimerAndRescheduleOthers) {
    auto victim = std::make_unique<Timer>(&loop, &journal, "victim");
    Timer killer(&loop, &journal, "killer"), later(&loop, &journal, "later");
    killer.SetTimeout(0);
    victim->SetTimeout(0);
    later.SetTimeout(0);
    killer.onTimer = [&](Timer&) {
        victim.reset();
        later.SetTimeout(0);  // still due now: rescheduled, it fires in this call
    };
    loop.RunTimers();
    const std::string t = std::to_string(clock);
    EXPECT_EQ(journal, (Journal{"killer@" + t, "later@" + t}));
}

TEST_F(EventLoopTest, TimersFallingDueDuringCallbacksFireInTheSameCall) {
    Timer slow(&loop, &journal, "slow"), next(&loop, &journal, "next");
    slow.SetTimeout(0);
    next.SetTimeout(30);
    slow.onTimer = [&](Timer&) { clock += 50; };  // a callback that takes 50 ms
    const uint64_t start = clock;
    EXPECT_EQ(loop.RunTimers(), 0u);
    EXPECT_EQ(journal, (Journal{"slow@" + std::to_string(start), "next@" + std::to_string(start + 50)}));
}

TEST_F(EventLoopTest, SelfReschedulingTimerStopsAtTheBudgetAndAnswersOne) {
    Timer t(&loop, &journal, "t");
    t.onTimer = [&](Timer& self) {
        clock += 10;
        self.SetTimeout(0);
    };
    t.SetTimeout(0);
    EXPECT_EQ(loop.RunTimers(), 1u);
    // Fired at start, start + 10, ..., start + 2000 (the budget is inclusive).
    EXPECT_EQ(t.fired, 201);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(loop.RunTimers(), 1u);  // the next call goes on
    EXPECT_EQ(t.fired, 402);
}

TEST_F(EventLoopTest, LongOverdueTimersCountAsLaterThanRecentOnes) {
    Timer ancient(&loop, &journal, "ancient"), recent(&loop, &journal, "recent"),
        future(&loop, &journal, "future");
    ancient.SetTimeout(-int64_t(EventLoop::kOverdueLimitMs) - 10);
    recent.SetTimeout(-100);
    future.SetTimeout(40);
    // The recent timer fires; then the first entry above now - 2^31 is "future", which is
    // not due, so the ancient one waits although its due time is the smallest.
    EXPECT_EQ(loop.RunTimers(), 40u);
    EXPECT_EQ(journal, Journal{"recent@" + std::to_string(clock)});
    EXPECT_TRUE(ancient.IsActive());

    clock += 40;
    journal.clear();
    EXPECT_EQ(loop.RunTimers(), 0u);
    // With nothing recent left the first entry of the map is taken.
    EXPECT_EQ(journal, (Journal{"future@" + std::to_string(clock), "ancient@" + std::to_string(clock)}));
}

TEST_F(EventLoopTest, TimersWithoutDescriptorsFireAndThePassAnswersZero) {
    Timer t(&loop, &journal, "t");
    t.SetTimeout(0);
    Add("idle", -1, IO_Event::kWantRead);  // takes part in nothing
    Pipe p = MakePipe(true);
    Add("masked", p.r, 0);  // ready but not watched
    EXPECT_EQ(loop.ProcessIO(), 0);
    EXPECT_EQ(journal, Journal{"t@" + std::to_string(clock)});
    EXPECT_EQ(loop.polls, 0);
}

TEST_F(EventLoopTest, DestroyingTheLoopLeavesScheduledTimersInactive) {
    auto own = std::make_unique<TestLoop>(&journal, &clock);
    Timer t(own.get(), &journal, "t");
    t.SetTimeout(10);
    own.reset();
    EXPECT_FALSE(t.IsActive());  // its destruction must not touch the freed map
}

TEST(EventLoopClock, MillisecondsAndMicrosecondsAgreeAndNeverGoBack) {
    const uint64_t ms1 = GetMilliseconds();
    const uint64_t us = GetMicroseconds();
    const uint64_t ms2 = GetMilliseconds();
    EXPECT_LE(ms1, us / 1000);
    EXPECT_LE(us / 1000, ms2);
    EventLoop loop;
    EXPECT_GE(loop.Now(), ms2);
}

// ------------------------------------------------------------------------------------------
// Descriptors

TEST_F(EventLoopTest, ReadinessFollowsTheMaskBits) {
    Pipe withData = MakePipe(true), empty = MakePipe(), hungUp = MakePipe(), noReader = MakePipe();
    close(hungUp.w);  // end of file: readable
    Forget(hungUp.w);
    close(noReader.r);  // writing end of a pipe without reader: an error, reported writable
    Forget(noReader.r);
    Pipe sock = MakeSocketPair();
    EXPECT_EQ(write(sock.w, "hello", 5), 5);

    Handler* r = Add("data", withData.r, IO_Event::kWantRead);
    Add("empty", empty.r, IO_Event::kWantRead);
    Handler* eof = Add("eof", hungUp.r, IO_Event::kWantRead);
    Handler* err = Add("noreader", noReader.w, IO_Event::kWantWrite);
    Handler* both = Add("sock", sock.r, IO_Event::kWantRead | IO_Event::kWantWrite);
    Add("pipe-writer", withData.w, IO_Event::kWantRead);  // a writing end is never readable
    r->onRead = Drain;
    eof->onRead = [](Handler& h) { h.SetMask(0); };
    err->onWrite = [](Handler& h) { h.SetMask(0); };
    both->onRead = Drain;
    both->onWrite = [](Handler& h) { h.SetMask(IO_Event::kWantRead); };

    // First call: data.r, eof.r, noreader.w, sock.w and sock.r = 5 set bits; then one more
    // call that finds nothing ready.
    EXPECT_EQ(loop.ProcessIO(), 5);
    EXPECT_EQ(journal, (Journal{"poll", "data.r", "eof.r", "noreader.w", "sock.w", "sock.r", "poll"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EventLoopTest, DispatchFollowsRegistrationOrderWriteBeforeRead) {
    // Descriptors made in one order, registered in the other.
    Pipe p1 = MakePipe(true), p2 = MakePipe(true);
    Pipe s = MakeSocketPair();
    EXPECT_EQ(write(s.w, "x", 1), 1);
    Handler* sock = Add("sock", s.r, IO_Event::kWantRead | IO_Event::kWantWrite);
    Handler* b = Add("b", p2.r, IO_Event::kWantRead);
    Handler* a = Add("a", p1.r, IO_Event::kWantRead);
    for (Handler* h : {sock, b, a}) h->onRead = Drain;
    sock->onWrite = [](Handler& h) { h.SetMask(IO_Event::kWantRead); };
    EXPECT_EQ(loop.ProcessIO(), 4);
    EXPECT_EQ(journal, (Journal{"poll", "sock.w", "sock.r", "b.r", "a.r", "poll"}));
}

TEST_F(EventLoopTest, ADescriptorIsOneBitHoweverManyHandlersWatchIt) {
    Pipe p = MakePipe(true);
    Handler* first = Add("first", p.r, IO_Event::kWantRead);
    Add("second", p.r, IO_Event::kWantRead);
    first->onRead = Drain;
    EXPECT_EQ(loop.ProcessIO(), 1);
    EXPECT_EQ(journal, (Journal{"poll", "first.r", "poll"}));
}

TEST_F(EventLoopTest, ThePassGoesOnWhileDescriptorsStayReadyWithTimersBeforeEachCall) {
    Pipe p = MakePipe();
    EXPECT_EQ(write(p.w, "abc", 3), 3);
    Handler* h = Add("h", p.r, IO_Event::kWantRead);
    h->onRead = [this](Handler& self) {  // one byte per callback, 5 ms each
        char c;
        EXPECT_EQ(read(self.fd, &c, 1), 1);
        clock += 5;
    };
    Timer t(&loop, &journal, "t");
    t.onTimer = [](Timer& self) { self.SetTimeout(5); };
    t.SetTimeout(0);
    const uint64_t t0 = clock;
    auto at = [&](uint64_t ms) { return "t@" + std::to_string(t0 + ms); };
    EXPECT_EQ(loop.ProcessIO(), 3);
    EXPECT_EQ(journal, (Journal{at(0), "poll", "h.r", at(5), "poll", "h.r", at(10), "poll", "h.r",
                                at(15), "poll"}));
}

// A descriptor that stays ready (data nobody reads, a peer's end of file, a socket that is
// always writable) ends the pass at its bound: a number of passes, or the pass's time budget
// on the loop's clock. Due timers and the next frame's pass still run.
TEST_F(EventLoopTest, ADescriptorThatStaysReadyEndsThePassAtItsBound) {
    Pipe unread = MakePipe(true), hungUp = MakePipe();
    close(hungUp.w);
    Forget(hungUp.w);
    Pipe sock = MakeSocketPair();
    int reads = 0, eofs = 0, writes = 0;
    Handler* unreadHandler = Add("unread", unread.r, IO_Event::kWantRead);
    unreadHandler->onRead = [&](Handler&) { ++reads; };
    Add("eof", hungUp.r, IO_Event::kWantRead)->onRead = [&](Handler&) { ++eofs; };
    Add("writable", sock.w, IO_Event::kWantWrite)->onWrite = [&](Handler&) { ++writes; };
    Timer t(&loop, &journal, "t");
    t.SetTimeout(0);
    const int most = EventLoop::kMostPassesPerCall;
    EXPECT_EQ(loop.ProcessIO(), 3 * most);
    EXPECT_EQ(loop.polls, most);
    EXPECT_EQ(reads, most);
    EXPECT_EQ(eofs, most);
    EXPECT_EQ(writes, most);
    EXPECT_EQ(t.fired, 1);
    // The next frame's pass serves them again.
    t.SetTimeout(0);
    EXPECT_EQ(loop.ProcessIO(), 3 * most);
    EXPECT_EQ(reads, 2 * most);
    EXPECT_EQ(t.fired, 2);
    // Callbacks that take the loop's time: the budget ends the pass first.
    reads = 0;
    loop.polls = 0;
    journal.clear();
    unreadHandler->onRead = [&](Handler&) {
        ++reads;
        clock += 7;
    };
    loop.ProcessIO();
    const int budgetPasses = int((EventLoop::kPassBudgetMs + 6) / 7);
    EXPECT_EQ(reads, budgetPasses);
    EXPECT_EQ(loop.polls, budgetPasses);
}

struct RemovalCase {
    const char* name;
    int remover;  // index of the handler whose read callback removes
    int removed;  // index of the handler removed (== remover: removes and deletes itself)
    Journal expected;
};

class RemovalDuringDispatch : public EventLoopTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalDuringDispatch, RestartsFromTheHeadWithoutRepeatingAHandler) {
    const RemovalCase& c = GetParam();
    Handler* h[3];
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        Pipe p = MakePipe(true);
        h[i] = Add(names[i], p.r, IO_Event::kWantRead);
        h[i]->onRead = Drain;
    }
    Handler* victim = h[c.removed];
    h[c.remover]->onRead = [this, victim](Handler& self) {
        Drain(self);
        loop.RemoveIOEvent(victim->node);
    };
    if (c.remover == c.removed) {
        Release(victim);
        victim->deleteAfterRead = true;  // leaves and deletes itself inside its callback
    }
    loop.ProcessIO();
    EXPECT_EQ(journal, c.expected);
    EXPECT_EQ(loop.GetIOEventCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EventLoop, RemovalDuringDispatch,
    ::testing::Values(
        // c is ready but gone after the restart; a and b are not called twice.
        RemovalCase{"LaterHandler", 1, 2, {"poll", "a.r", "b.r", "poll"}},
        // The restart skips a (bit taken) and b (bit taken) and serves c.
        RemovalCase{"EarlierHandler", 1, 0, {"poll", "a.r", "b.r", "c.r", "poll"}},
        RemovalCase{"Itself", 0, 0, {"poll", "a.r", "~a", "b.r", "c.r", "poll"}}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

TEST_F(EventLoopTest, AHandlerAddedDuringDispatchWaitsForTheNextCall) {
    Pipe pa = MakePipe(true), pb = MakePipe(true), pd = MakePipe(true);
    Handler* a = Add("a", pa.r, IO_Event::kWantRead);
    Handler* b = Add("b", pb.r, IO_Event::kWantRead);
    b->onRead = Drain;
    Handler* d = nullptr;
    a->onRead = [&](Handler& self) {
        Drain(self);
        d = Add("d", pd.r, IO_Event::kWantRead);
        d->onRead = Drain;
    };
    EXPECT_EQ(loop.ProcessIO(), 3);
    EXPECT_EQ(journal, (Journal{"poll", "a.r", "b.r", "poll", "d.r", "poll"}));
}

TEST_F(EventLoopTest, ADeadHandlerIsDeletedAtTheNextBuildNotDuringItsPass) {
    Pipe pa = MakePipe(true), pb = MakePipe(true);
    Handler* a = Add("a", pa.r, IO_Event::kWantRead);
    Handler* b = Add("b", pb.r, IO_Event::kWantRead);
    Release(a);  // the loop owns it once it is dead
    a->onRead = [](Handler& self) { self.dead = 1; };  // leaves its data unread
    b->onRead = [&](Handler& self) {
        Drain(self);
        journal.push_back(a->dead ? "a-still-alive" : "?");
    };
    // The destructor unregisters, as the transports' destructors do: no double free.
    a->onDestroy = [this](Handler& self) { loop.RemoveIOEvent(self.node); };
    EXPECT_EQ(loop.ProcessIO(), 2);
    EXPECT_EQ(journal, (Journal{"poll", "a.r", "b.r", "a-still-alive", "~a", "poll"}));
    EXPECT_EQ(loop.GetIOEventCount(), 1u);

    // Adding again clears the dead flag.
    Handler h(&journal, "h", -1, 0);
    h.dead = 1;
    IO_EventNode* node = loop.AddIOEvent(&h);
    EXPECT_EQ(h.dead, 0);
    loop.RemoveIOEvent(node);
}

TEST_F(EventLoopTest, ADeadHandlerWhoseDestructorRemovesAnotherLeavesTheListSound) {
    Pipe pc = MakePipe(true);
    Handler* a = Add("a", -1, 0);
    Handler* b = Add("b", -1, 0);
    Handler* c = Add("c", pc.r, IO_Event::kWantRead);
    c->onRead = Drain;
    Release(a);
    a->dead = 1;
    a->onDestroy = [this, b](Handler&) { loop.RemoveIOEvent(b->node); };  // the walk's next node
    EXPECT_EQ(loop.ProcessIO(), 1);
    EXPECT_EQ(journal, (Journal{"~a", "poll", "c.r", "poll"}));
    EXPECT_EQ(loop.GetIOEventCount(), 1u);
}

// Descriptors beyond the 1024 bits of a select() set.
TEST_F(EventLoopTest, DescriptorsOfAnyNumberAreServed) {
    constexpr int kHigh = 1500;
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    if (limit.rlim_cur <= rlim_t(kHigh + 10)) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= rlim_t(kHigh + 10))
            GTEST_SKIP() << "the descriptor limit " << limit.rlim_max << " cannot be raised past " << kHigh;
        limit.rlim_cur = kHigh + 10;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) GTEST_SKIP() << "cannot raise the descriptor limit";
    }
    Pipe low = MakePipe(true), p = MakePipe(true), s = MakeSocketPair();
    const int high = fcntl(p.r, F_DUPFD, kHigh);
    ASSERT_GE(high, 1024);
    const int highSock = fcntl(s.r, F_DUPFD, kHigh + 2);
    ASSERT_GE(highSock, 1024);
    // A dup2 to an exact number far beyond the set size.
    ASSERT_EQ(dup2(low.r, kHigh + 5), kHigh + 5);

    Handler* h1 = Add("high", high, IO_Event::kWantRead);
    Handler* h2 = Add("highsock", highSock, IO_Event::kWantWrite);
    Handler* h3 = Add("low", low.r, IO_Event::kWantRead);
    Add("dup2", kHigh + 5, IO_Event::kWantRead);  // the same pipe as "low": its bit was set
    h1->onRead = Drain;
    h2->onWrite = [](Handler& h) { h.SetMask(0); };
    h3->onRead = Drain;
    EXPECT_EQ(loop.ProcessIO(), 4);
    EXPECT_EQ(journal, (Journal{"poll", "high.r", "highsock.w", "low.r", "dup2.r", "poll"}));
    close(high);
    close(highSock);
    close(kHigh + 5);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(EventLoopTest, AFailingCallIsLoggedDispatchesNothingAndEndsThePass) {
    Pipe p = MakePipe(true);
    Handler* h = Add("h", p.r, IO_Event::kWantRead);
    h->onRead = Drain;
    Timer t(&loop, &journal, "t");
    t.SetTimeout(0);
    loop.failures = {EIO, EIO, EIO};  // a lasting error
    EXPECT_EQ(loop.ProcessIO(), 0);
    EXPECT_EQ(journal, (Journal{"t@" + std::to_string(clock), "poll-fail"}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "poll: Input/output error\n");
}

TEST_F(EventLoopTest, AnInterruptedCallIsRepeated) {
    Pipe p = MakePipe(true);
    Add("h", p.r, IO_Event::kWantRead)->onRead = Drain;
    loop.failures = {EINTR, EINTR};
    EXPECT_EQ(loop.ProcessIO(), 1);
    EXPECT_EQ(journal, (Journal{"poll-fail", "poll-fail", "poll", "h.r", "poll"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EventLoopTest, AClosedDescriptorFailsThePassLikeSelect) {
    Pipe p = MakePipe(true), q = MakePipe(true);
    Add("ok", p.r, IO_Event::kWantRead)->onRead = Drain;
    close(q.r);
    Forget(q.r);
    Add("stale", q.r, IO_Event::kWantRead);
    EXPECT_EQ(loop.ProcessIO(), 0);
    EXPECT_EQ(journal, Journal{"poll"});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "poll: descriptor " + std::to_string(q.r) + " is not open\n");
}

}  // namespace
