// The game's network client: the one implementation of WHXMClientIF. It owns a client-side
// UDP transport, decodes the records the server sends and hands them to its EventIF receiver,
// runs the login from Connect to the logged-in state (with a worker thread for the name lookup
// and the password proof), and queues and packs what the game sends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "oe/workerthread.h"
#include "whxmnet/clienttransport.h"
#include "whxmnet/login.h"
#include "whxmnet/networkif.h"
#include "whxmnet/records.h"
#include "whxmnet/sendqueue.h"
#include "zr/events/eventloop.h"

// One job of the network worker.
struct InputWorkerdata {
    char host[whxm::kServerLength + 1] = {};
    int port = 0;
    int family = 0;
    int jobNumber = 0;
    int kind = 0;  // 0 connect (name lookup), 1 proof
    char password[whxm::kPasswordLength + 1] = {};
    uint8_t challenge[32] = {};
    char salt[whxm::kSaltLength + 1] = {};
};

struct OutputWorkerdata {
    int kind = 0;
    int jobNumber = 0;
    int ok = 0;
    char address[64] = {};  // job 0: the numeric address found
    whxm::LoginProof proof;
    char error[160] = {};
};

class WHXMClientInst;

// The network worker: jobs run on its thread; each result is handed back to the event-loop
// thread, which continues the login there (so the transport, the send queue and the login
// state are only ever used on the event-loop thread).
class ZRWHXMNetWorkerThread final : public ZRWorkerThread<InputWorkerdata, OutputWorkerdata, 2> {
public:
    explicit ZRWHXMNetWorkerThread(int wakeFd) : m_wakeFd(wakeFd) {}
    // Stopped first; then no job's password stays behind in the ring.
    ~ZRWHXMNetWorkerThread() override {
        Stop();
        WipeJobSlots();
    }
    bool Process(const InputWorkerdata& job, OutputWorkerdata& result) override;

private:
    int m_wakeFd;
};

class WHXMClientInst : public WHXMClientIF, public UDPReceiver, public Timer_Event, private whxm::TransportEvents {
public:
    enum LoginState : int { kIdle = 1, kConnecting = 2, kVersionSent = 3, kLoginSent = 4, kLoggedIn = 5 };
    using ClockFn = std::function<uint64_t()>;

    static constexpr int kTimerMs = 250;
    static constexpr uint64_t kKeepAliveMs = 2000;
    static constexpr int kDatagramBytes = 2047;
    static constexpr int kDefaultPort = 21141;

    // transport: null creates the client-side UDP transport; otherwise the client owns the
    // given one and registers itself as its events.
    WHXMClientInst(EventLoop* loop, EventIF* receiver, int startWorker, whxm::ClientTransport* transport = nullptr);
    ~WHXMClientInst() override;
    WHXMClientInst(const WHXMClientInst&) = delete;
    WHXMClientInst& operator=(const WHXMClientInst&) = delete;

    // ---- NetworkIF ----
    int Connect(const char* server, const char* loginname, const char* password, uint8_t flag) override;
    void Close() override;
    bool IsConnected() override;
    int SetTransportOption(int code, intptr_t value) override;
    void AddObject(int nodeid, int objectid, int type, EncodeBuffer* state) override;
    void RemoveObject(int nodeid, int objectid) override;
    void UpdateObject(int nodeid, int objectid, EncodeBuffer* state) override;
    void UnsupportedCall() override;
    void SendGameEvent(int unused, EncodeBuffer* event, uint32_t target) override;
    void SendServerRequest(uint8_t kind, EncodeBuffer* buf) override;
    int GetStats(int index) override;
    void Notify(int code, intptr_t a, intptr_t b) override;
    // ---- WHXMClientIF ----
    bool VerifyPassword(const char* text) override;
    void Disconnect(uint32_t reason) override;
    // ---- WHXMClientInst ----
    virtual void ProcessPacket(EncodeBuffer* buf);
    virtual void HandleFragment(EncodeBuffer* buf);
    int OnPacket(UDPXcvr* xcvr, int type, const uint8_t* payload, int length) override;
    int OnBadPacket(UDPXcvr* xcvr, void* ignored, int length, int error) override;
    void OnDisconnect(UDPXcvr* xcvr) override;
    void OnConnect(UDPXcvr* xcvr) override;
    int OnCanSend(UDPXcvr* xcvr, int room) override;
    int OnSendQueueEmpty(UDPXcvr* xcvr) override;
    int OnControl(int code, void* value) override;
    void OnTimer(uint64_t now) override;

    // ---- settings and test seams ----
    // The game server's port (21141).
    void SetServerPort(int port) { m_port = port; }
    // The millisecond clock of the keep-alive (GetMilliseconds).
    void SetClock(ClockFn clock) { m_clock = std::move(clock); }
    // The game time written to the recording stream.
    void SetGameTime(whxm::DemoRecorder::GameTimeFn fn) { m_recorder.SetGameTime(std::move(fn)); }
    // The recording stream (null: none); the caller opens and closes the file.
    void SetRecordingStream(FILE* stream) { m_recorder.SetStream(stream); }
    // Hands finished worker jobs back (the event loop does it when the worker wakes it).
    void PollWorker();

    int GetLoginState() const { return m_state; }
    const char* GetServer() const { return m_server; }
    const char* GetLoginName() const { return m_loginName; }
    int GetRequestCounter() const { return m_requestCounter; }
    bool HasWorker() const { return m_worker != nullptr; }
    whxm::ClientTransport* GetTransport() const { return m_transport; }
    const whxm::SendQueue& GetSendQueue() const { return m_queue; }
    const whxm::FragmentWriter& GetFragmentWriter() const { return m_fragments; }
    whxm::RecordDecoder& GetDecoder() { return m_decoder; }
    uint64_t GetLastActivity() const { return m_lastActivity; }

private:
    class WakeEvent;
    // Hands the job to the worker, or keeps it (replacing an older kept one) until the
    // worker's current job is done.
    void SubmitJob(const InputWorkerdata& job);

    // whxm::TransportEvents: the transport's callbacks.
    int TransportPacket(UDPXcvr* x, int type, const uint8_t* payload, int length) override {
        return OnPacket(x, type, payload, length);
    }
    void TransportDisconnect(UDPXcvr* x) override { OnDisconnect(x); }
    void TransportConnect(UDPXcvr* x) override { OnConnect(x); }
    int TransportCanSend(UDPXcvr* x, int room) override { return OnCanSend(x, room); }
    int TransportSendQueueEmpty(UDPXcvr* x) override { return OnSendQueueEmpty(x); }
    int TransportControl(int code, void* value) override { return OnControl(code, value); }

    uint64_t Now() const { return m_clock ? m_clock() : GetMilliseconds(); }
    void StartConnection();
    void ConnectTransport(const char* host);
    void SendVersionRequest();
    void LoginReply(EncodeBuffer& reply);
    void StartProof(const whxm::VersionReply& reply);
    void SendLoginInfo(const whxm::LoginProof& proof);
    void FailLogin(const char* text);
    void WorkerResult(const OutputWorkerdata& result);
    void ConnectionLost(const char* text);
    bool Idle() const { return m_state == kIdle; }

    EventLoop* m_loop;
    EventIF* m_receiver;
    whxm::ClientTransport* m_transport;
    int m_state = kIdle;
    char m_server[whxm::kServerLength + 1] = {};
    char m_loginName[whxm::kLoginNameLength + 1] = {};
    char m_password[whxm::kPasswordLength + 1] = {};
    uint8_t m_flag = 0;
    int m_port = kDefaultPort;
    int m_family = 0;
    int m_requestCounter = 0;
    bool m_workerBusy = false;
    // The newest job offered while the worker was busy; it runs when the worker is free.
    InputWorkerdata m_nextJob{};
    bool m_haveNextJob = false;
    std::unique_ptr<ZRWHXMNetWorkerThread> m_worker;
    std::unique_ptr<WakeEvent> m_wake;
    int m_wakePipe[2] = {-1, -1};
    uint64_t m_lastActivity = 0;
    ClockFn m_clock;
    whxm::SendQueue m_queue;
    whxm::FragmentWriter m_fragments;
    whxm::RecordDecoder m_decoder;
    whxm::DemoRecorder m_recorder;
};

// The text sent in the version request: what followed the command-line switch -s (empty
// when absent). The command-line reader sets it.
void SetVersionRequestText(const char* text);
const char* GetVersionRequestText();

// A new client with the client-side UDP transport; with startWorker set, also the worker.
WHXMClientInst* CreateWHXMClient(EventLoop* loop, EventIF* receiver, int startWorker);

