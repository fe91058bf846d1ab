// The worker-thread template shared by the physics workers, the network worker and the
// shadow worker: an input ring of jobs, an output ring of results, a "go" and a "done"
// signal (each a flag with its mutex and condition variable) and a stop flag.
//
// Protocol: the owner fills the input ring, raises go, waits for done, then drains the
// output ring. The worker drains the whole input ring on each go, calling Process for every
// job, and raises done. The owner never touches the rings between go and done, so the ring
// indices need no atomics: the signals' mutexes order every access.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

template <typename In, typename Out, uint32_t N>
class ZRWorkerThread {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "the ring size is a power of two");

public:
    static constexpr uint32_t kMask = N - 1;
    // One slot stays empty.
    static constexpr uint32_t kCapacity = N - 1;

    ZRWorkerThread() = default;
    // A derived class calls Stop in its own destructor, before its Process goes away.
    virtual ~ZRWorkerThread() { Stop(); }
    ZRWorkerThread(const ZRWorkerThread&) = delete;
    ZRWorkerThread& operator=(const ZRWorkerThread&) = delete;

    // ---- virtual operations, in table order ----
    // Called once on the worker thread when it starts.
    virtual void OnStart() {}
    // One job; the result goes to the output ring when the answer is true.
    virtual bool Process(const In& job, Out& result) = 0;

    // Starts the thread (nothing when it runs).
    void Start()
    {
        if (m_thread.joinable()) return;
        m_stop.store(false);
        m_go = false;
        m_done = false;
        m_thread = std::thread([this] { ThreadProc(); });
    }
    // Sets the stop flag, raises go and joins the thread.
    void Stop()
    {
        if (!m_thread.joinable()) return;
        m_stop.store(true);
        RaiseGo();
        m_thread.join();
    }
    bool Running() const { return m_thread.joinable(); }

    // Owner side, between done and go only.
    bool PushJob(const In& job)
    {
        uint32_t next = (m_inHead + 1) & kMask;
        if (next == m_inTail) return false;
        m_in[m_inHead] = job;
        m_inHead = next;
        return true;
    }
    bool PopResult(Out& result)
    {
        if (m_outTail == m_outHead) return false;
        result = m_out[m_outTail];
        m_outTail = (m_outTail + 1) & kMask;
        return true;
    }
    uint32_t PendingJobs() const { return (m_inHead - m_inTail) & kMask; }
    bool InputFull() const { return ((m_inHead + 1) & kMask) == m_inTail; }

    void RaiseGo()
    {
        std::lock_guard<std::mutex> lock(m_goMutex);
        m_go = true;
        m_goCond.notify_all();
    }
    // Waits for the done signal and clears it.
    void WaitDone()
    {
        std::unique_lock<std::mutex> lock(m_doneMutex);
        m_doneCond.wait(lock, [this] { return m_done; });
        m_done = false;
    }
    // Go, then wait for done.
    void RunJobs()
    {
        RaiseGo();
        WaitDone();
    }

private:
    void ThreadProc()
    {
        OnStart();
        while (!m_stop.load()) {
            {
                std::unique_lock<std::mutex> lock(m_goMutex);
                m_goCond.wait(lock, [this] { return m_go; });
                m_go = false;
            }
            while (m_inTail != m_inHead) {
                Out result{};
                bool keep = Process(m_in[m_inTail], result);
                m_inTail = (m_inTail + 1) & kMask;
                if (keep) {
                    uint32_t next = (m_outHead + 1) & kMask;
                    if (next != m_outTail) {
                        m_out[m_outHead] = result;
                        m_outHead = next;
                    }
                }
            }
            {
                std::lock_guard<std::mutex> lock(m_doneMutex);
                m_done = true;
                m_doneCond.notify_all();
            }
        }
    }

    In m_in[N]{};
    uint32_t m_inHead = 0, m_inTail = 0;
    Out m_out[N]{};
    uint32_t m_outHead = 0, m_outTail = 0;
    std::mutex m_doneMutex;
    std::condition_variable m_doneCond;
    bool m_done = false;
    std::mutex m_goMutex;
    std::condition_variable m_goCond;
    bool m_go = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
