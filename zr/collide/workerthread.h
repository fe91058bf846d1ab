// The worker-thread template shared by the physics workers, the network worker and the
// shadow worker: an input ring of jobs, an output ring of results, a "go" and a "done"
// signal (each a flag with its mutex and condition variable) and a stop flag.
//
// Protocol: the owner fills the input ring, raises go, waits for done, then drains the
// output ring. The worker drains the whole input ring on each go, calling Process for every
// job, and raises done. Each ring index is written by one side only and is atomic (released
// by its writer, acquired by the reader), so a ring stays sound even when its owner pushes
// or pops while the worker runs; the go and done flags are read and written under their
// mutexes.
#pragma once

#include <string.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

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

    // Overwrites every job slot, for jobs that carry secrets; only once the worker is stopped.
    void WipeJobSlots()
    {
        static_assert(std::is_trivially_copyable_v<In>, "a job slot is wiped byte by byte");
        explicit_bzero(static_cast<void*>(m_in), sizeof(m_in));
    }

    // Starts the thread (nothing when it runs). False when the system cannot start one (no
    // threads or memory left): the worker then stays stopped.
    bool Start()
    {
        if (m_thread.joinable()) return true;
        m_stop.store(false);
        m_go = false;
        m_done = false;
        try {
            m_thread = std::thread([this] { ThreadProc(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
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
    // False (the job dropped) when the input ring is full.
    bool PushJob(const In& job)
    {
        const uint32_t head = m_inHead.load(std::memory_order_relaxed);
        const uint32_t next = (head + 1) & kMask;
        if (next == m_inTail.load(std::memory_order_acquire)) return false;
        m_in[head] = job;
        m_inHead.store(next, std::memory_order_release);
        return true;
    }
    bool PopResult(Out& result)
    {
        const uint32_t tail = m_outTail.load(std::memory_order_relaxed);
        if (tail == m_outHead.load(std::memory_order_acquire)) return false;
        result = m_out[tail];
        m_outTail.store((tail + 1) & kMask, std::memory_order_release);
        return true;
    }
    uint32_t PendingJobs() const { return (m_inHead.load() - m_inTail.load()) & kMask; }
    bool InputFull() const { return ((m_inHead.load() + 1) & kMask) == m_inTail.load(); }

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
            for (;;) {
                const uint32_t tail = m_inTail.load(std::memory_order_relaxed);
                if (tail == m_inHead.load(std::memory_order_acquire)) break;
                // The slot stays the worker's until the read index moves past it.
                Out result{};
                const bool keep = Process(m_in[tail], result);
                m_inTail.store((tail + 1) & kMask, std::memory_order_release);
                if (keep) {
                    const uint32_t head = m_outHead.load(std::memory_order_relaxed);
                    const uint32_t next = (head + 1) & kMask;
                    if (next != m_outTail.load(std::memory_order_acquire)) {
                        m_out[head] = result;
                        m_outHead.store(next, std::memory_order_release);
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
    std::atomic<uint32_t> m_inHead{0}, m_inTail{0};
    Out m_out[N]{};
    std::atomic<uint32_t> m_outHead{0}, m_outTail{0};
    std::mutex m_doneMutex;
    std::condition_variable m_doneCond;
    bool m_done = false;
    std::mutex m_goMutex;
    std::condition_variable m_goCond;
    bool m_go = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
