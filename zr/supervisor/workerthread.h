// ZRWorkerThread: a thread that waits for a go signal, works through the jobs of a ring
// that the game thread filled, queues results in a second ring and raises a done signal.
// One side writes each ring index; the indices are atomics so the other side sees the
// entries written before them.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

template <typename In, typename Out, unsigned N>
class ZRWorkerThread {
    static_assert((N & (N - 1)) == 0, "the ring size is a power of two");

public:
    ZRWorkerThread() = default;
    ZRWorkerThread(const ZRWorkerThread&) = delete;
    ZRWorkerThread& operator=(const ZRWorkerThread&) = delete;
    virtual ~ZRWorkerThread() = default;

    // Runs on the worker before its first wait.
    virtual void OnStart() {}
    // Works on one job; true queues the result.
    virtual bool Process(In* job, Out* result) = 0;

    // Initialises the signals and starts the thread (once). False when it cannot start.
    bool Start()
    {
        if (m_started)
            return true;
        pthread_mutex_init(&m_donemutex, nullptr);
        pthread_cond_init(&m_donecond, nullptr);
        pthread_mutex_init(&m_gomutex, nullptr);
        pthread_cond_init(&m_gocond, nullptr);
        m_doneflag = 0;
        m_goflag = 0;
        m_reserved = 0;
        m_stop = 0;
        if (pthread_create(&m_thread, nullptr, &ZRWorkerThread::threadproc, this) != 0)
            return false;
        m_started = true;
        return true;
    }
    bool IsStarted() const { return m_started; }

    // Queues a job; a full ring drops it silently (false).
    bool Push(const In& job)
    {
        const uint32_t w = m_inwrite.load(std::memory_order_relaxed);
        if (((w + 1) & kMask) == m_inread.load(std::memory_order_acquire))
            return false;
        m_in[w] = job;
        m_inwrite.store((w + 1) & kMask, std::memory_order_release);
        return true;
    }
    // Takes the oldest queued result.
    bool PopResult(Out* out)
    {
        const uint32_t r = m_outread.load(std::memory_order_relaxed);
        if (r == m_outwrite.load(std::memory_order_acquire))
            return false;
        *out = m_out[r];
        m_outread.store((r + 1) & kMask, std::memory_order_release);
        return true;
    }
    // Lets the worker run through the queued jobs.
    void Go()
    {
        pthread_mutex_lock(&m_gomutex);
        m_goflag = 1;
        pthread_cond_broadcast(&m_gocond);
        pthread_mutex_unlock(&m_gomutex);
    }
    // Waits for the worker's done signal and clears it.
    void WaitDone()
    {
        pthread_mutex_lock(&m_donemutex);
        while (!m_doneflag)
            pthread_cond_wait(&m_donecond, &m_donemutex);
        m_doneflag = 0;
        pthread_mutex_unlock(&m_donemutex);
    }
    // Ends the thread after its current round and joins it (the shadow worker runs until
    // the program exits; tests end theirs).
    void StopAndJoin()
    {
        if (!m_started)
            return;
        m_stop.store(1);
        Go();
        pthread_join(m_thread, nullptr);
        m_started = false;
        pthread_mutex_destroy(&m_donemutex);
        pthread_cond_destroy(&m_donecond);
        pthread_mutex_destroy(&m_gomutex);
        pthread_cond_destroy(&m_gocond);
    }

    static constexpr uint32_t kMask = N - 1;

private:
    static void* threadproc(void* worker)
    {
        static_cast<ZRWorkerThread*>(worker)->Run();
        return nullptr;
    }
    void Run()
    {
        OnStart();
        while (!m_stop.load()) {
            pthread_mutex_lock(&m_gomutex);
            while (!m_goflag)
                pthread_cond_wait(&m_gocond, &m_gomutex);
            m_goflag = 0;
            pthread_mutex_unlock(&m_gomutex);
            for (;;) {
                const uint32_t r = m_inread.load(std::memory_order_relaxed);
                if (r == m_inwrite.load(std::memory_order_acquire))
                    break;
                In job = m_in[r];
                m_inread.store((r + 1) & kMask, std::memory_order_release);
                Out result{};
                if (Process(&job, &result)) {
                    const uint32_t w = m_outwrite.load(std::memory_order_relaxed);
                    if (((w + 1) & kMask) != m_outread.load(std::memory_order_acquire)) {
                        m_out[w] = result;
                        m_outwrite.store((w + 1) & kMask, std::memory_order_release);
                    }
                }
            }
            pthread_mutex_lock(&m_donemutex);
            m_doneflag = 1;
            pthread_cond_broadcast(&m_donecond);
            pthread_mutex_unlock(&m_donemutex);
        }
    }

    In m_in[N] = {};
    std::atomic<uint32_t> m_inwrite{0}, m_inread{0};
    Out m_out[N] = {};
    std::atomic<uint32_t> m_outwrite{0}, m_outread{0};
    pthread_mutex_t m_donemutex;
    pthread_cond_t m_donecond;
    int m_doneflag = 0;
    pthread_mutex_t m_gomutex;
    pthread_cond_t m_gocond;
    int m_goflag = 0;
    pthread_t m_thread{};
    int m_reserved = 0;
    std::atomic<int> m_stop{0};
    bool m_started = false;
};
