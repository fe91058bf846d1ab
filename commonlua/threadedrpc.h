// A worker thread fed with fixed-size request records through one pipe, answering with
// fixed-size reply records through a second pipe whose reading end lives in the event loop, so
// that replies are handled on the loop's thread during its pass.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <type_traits>

#include "zr/events/eventloop.h"
#include "zr/kernel/zrlog.h"

// The writing end of the request pipe: one request that the pipe did not take at once waits
// here until the pipe is writable again.
template <typename Request>
class ThreadedRPCWriter : public IO_Event {
public:
    ThreadedRPCWriter(EventLoop* loop, int descriptor, std::function<void()> done)
        : IO_Event(0), m_loop(loop), m_done(std::move(done))
    {
        fd = descriptor;
        m_node = m_loop ? m_loop->AddIOEvent(this) : nullptr;
    }
    ~ThreadedRPCWriter() override
    {
        if (m_loop && m_node)
            m_loop->RemoveIOEvent(m_node);
    }

    bool Busy() const { return m_written >= 0; }

    // Writes the request, keeping what the pipe does not take. False when a request is already
    // waiting (the new one is dropped).
    bool Send(const Request& request)
    {
        if (Busy())
            return false;
        m_pending = request;
        m_written = 0;
        Flush();
        if (Busy())
            SetMask(kWantWrite);
        return true;
    }

    void OnWritable() override
    {
        Flush();
        if (!Busy()) {
            SetMask(0);
            if (m_done)
                m_done();
        }
    }

private:
    void Flush()
    {
        const char* bytes = reinterpret_cast<const char*>(&m_pending);
        while (m_written >= 0 && m_written < int(sizeof(Request))) {
            const ssize_t n = write(fd, bytes + m_written, sizeof(Request) - size_t(m_written));
            if (n <= 0)
                return;
            m_written += int(n);
        }
        m_written = -1;
    }

    EventLoop* m_loop;
    std::function<void()> m_done;
    IO_EventNode* m_node = nullptr;
    Request m_pending{};
    int m_written = -1;  // bytes of the pending request written; -1 when none waits
};

template <typename Request, typename Reply>
class ThreadedRPC : public IO_Event {
    static_assert(std::is_trivially_copyable_v<Request> && std::is_trivially_copyable_v<Reply>,
                  "records travel through pipes as bytes");

public:
    // The thread function gets this object; it reads requests with ReadRequest and answers with
    // WriteReply until ReadRequest fails.
    using ThreadFunction = void (*)(ThreadedRPC* rpc, void* argument);

    ThreadedRPC(EventLoop* loop, ThreadFunction thread, std::function<void(const Reply&)> replyHandler,
                std::function<void()> doneHandler, void* argument)
        : IO_Event(0), m_loop(loop), m_replyHandler(std::move(replyHandler))
    {
        int requests[2] = {-1, -1}, replies[2] = {-1, -1};
        if (pipe(requests) != 0 || pipe(replies) != 0)
            LogPrintf("ThreadedRPC: pipe: %s\n", std::strerror(errno));
        m_requestRead = requests[0];
        m_requestWrite = requests[1];
        m_replyRead = replies[0];
        m_replyWrite = replies[1];
        LogPrintf("allocated pipes: %d->%d, %d->%d\n", m_requestWrite, m_requestRead, m_replyWrite, m_replyRead);
        m_thread = std::thread(thread, this, argument);
        fd = m_replyRead;
        m_node = m_loop ? m_loop->AddIOEvent(this) : nullptr;
        m_received = 0;
        SetMask(kWantRead);
        SetNonBlocking(m_replyRead);
        SetNonBlocking(m_requestWrite);
        m_writer = new ThreadedRPCWriter<Request>(m_loop, m_requestWrite, std::move(doneHandler));
    }

    ~ThreadedRPC() override
    {
        Stop();
        if (m_loop && m_node)
            m_loop->RemoveIOEvent(m_node);
        if (m_replyRead >= 0)
            close(m_replyRead);
        fd = -1;
    }

    // Ends the worker: closing the request pipe ends its read (a request it is working on is
    // finished first).
    void Stop()
    {
        delete m_writer;
        m_writer = nullptr;
        // The writing end first: the worker's read then sees the end of the pipe. Its own end is
        // closed only once it has stopped reading.
        if (m_requestWrite >= 0) {
            close(m_requestWrite);
            m_requestWrite = -1;
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_requestRead >= 0) {
            close(m_requestRead);
            m_requestRead = -1;
        }
        if (m_replyWrite >= 0) {
            close(m_replyWrite);
            m_replyWrite = -1;
        }
    }

    // After Stop: hands every whole reply still in the pipe to f (so that what they own can be
    // freed).
    void DrainReplies(const std::function<void(const Reply&)>& f)
    {
        for (;;) {
            char* bytes = reinterpret_cast<char*>(&m_reply);
            const ssize_t n = read(m_replyRead, bytes + m_received, sizeof(Reply) - size_t(m_received));
            if (n <= 0)
                return;
            m_received += int(n);
            if (m_received == int(sizeof(Reply))) {
                m_received = 0;
                f(m_reply);
            }
        }
    }

    // False when the writer still holds an earlier request (this one is dropped).
    bool Send(const Request& request) { return m_writer && m_writer->Send(request); }

    // Worker side: the next request, whole; false when the pipe failed or closed.
    bool ReadRequest(Request& out)
    {
        char* bytes = reinterpret_cast<char*>(&out);
        size_t got = 0;
        while (got < sizeof(Request)) {
            const ssize_t n = read(m_requestRead, bytes + got, sizeof(Request) - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0)
                    std::perror("RPC thread");
                return false;
            }
            got += size_t(n);
        }
        return true;
    }

    // Worker side: one reply, whole.
    void WriteReply(const Reply& reply)
    {
        const char* bytes = reinterpret_cast<const char*>(&reply);
        size_t put = 0;
        while (put < sizeof(Reply)) {
            const ssize_t n = write(m_replyWrite, bytes + put, sizeof(Reply) - put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            put += size_t(n);
        }
    }

    // One reply record per readiness; the loop calls again while data remains.
    void OnReadable() override
    {
        char* bytes = reinterpret_cast<char*>(&m_reply);
        const ssize_t n = read(fd, bytes + m_received, sizeof(Reply) - size_t(m_received));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return;
            std::perror("RPC");
            SetMask(0);
            return;
        }
        if (n == 0) {
            SetMask(0);
            return;
        }
        m_received += int(n);
        if (m_received < int(sizeof(Reply)))
            return;
        m_received = 0;
        const Reply reply = m_reply;
        m_replyHandler(reply);
    }

private:
    static void SetNonBlocking(int descriptor)
    {
        if (descriptor >= 0)
            fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    }

    EventLoop* m_loop;
    int m_requestRead = -1, m_requestWrite = -1;
    int m_replyRead = -1, m_replyWrite = -1;
    std::thread m_thread;
    IO_EventNode* m_node = nullptr;
    Reply m_reply{};
    int m_received = 0;
    std::function<void(const Reply&)> m_replyHandler;
    ThreadedRPCWriter<Request>* m_writer = nullptr;
};
