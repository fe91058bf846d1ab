/*
 * Drives a client connection as a state machine on the event-loop thread: Connect leaves kIdle,
 * the transport's connect triggers the version request, its reply the password proof, and the
 * login result leads to kLoggedIn. Name lookup and proof run on the worker if there is one; its
 * results return through a pipe and PollWorker. What the game sends is queued, and OnCanSend packs
 * the queue into datagrams when the transport has room. Incoming data goes to the decoder, which
 * hands login messages back to LoginReply. A failed lookup, proof or connection ends in kIdle and
 * a ServerNotify to the receiver.
 */
#include "whxmnet/whxmclient.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "zr/events/gameclock.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/net/netsock.h"

using namespace whxm;

namespace {

bool s_tablesInstalled = false;
std::string s_versionText;

// Cuts text at limit characters and always terminates it, so out needs limit + 1 bytes. With limit
// 3, "abcd" becomes "abc" with the 0 in out[3]. Null is copied as an empty string.
void CopyLimited(char* out, const char* text, size_t limit) {
    if (!text) text = "";
    const size_t n = strnlen(text, limit);
    memcpy(out, text, n);
    out[n] = 0;
}

// A body built for a receiver: written, then positioned at its first bit.
void Finish(EventBuf& body) {
    body.EndWrite();
    body.BeginRead();
}

}  // namespace

void SetVersionRequestText(const char* text) { s_versionText = text ? text : ""; }
// The pointer is good only until the next SetVersionRequestText, which may move the text.
const char* GetVersionRequestText() { return s_versionText.c_str(); }

// ---------------------------------------------------------------------------------------------
// The worker

bool ZRWHXMNetWorkerThread::Process(const InputWorkerdata& job, OutputWorkerdata& result) {
    // The job number travels with the result so that WorkerResult can tell a stale answer from the
    // current one.
    result.kind = job.kind;
    result.jobNumber = job.jobNumber;
    if (job.kind == 0) {
        sockaddr_storage address;
        result.ok = ResolveAddress(&address, job.host, job.port, SOCK_DGRAM, IPPROTO_UDP, job.family);
        int port = 0;
        // A lookup counts as successful only if the address can also be written as text, because
        // ConnectTransport is given a string. The port returned here is not used; the connection
        // takes m_port.
        if (result.ok && !AddressText(reinterpret_cast<sockaddr*>(&address), result.address, sizeof(result.address), &port))
            result.ok = 0;
    } else {
        result.ok = ComputeLoginProof(job.password, job.challenge, job.salt, &result.proof, result.error,
                                      sizeof(result.error));
    }
    // Wake the event-loop thread, which takes the result once the worker is done.
    const char byte = 1;
    // The pipe is non-blocking, so a full pipe makes write fail instead of stalling the worker.
    // The result is ignored because the unread bytes already in the pipe still wake the loop.
    ssize_t written = write(m_wakeFd, &byte, 1);
    (void)written;
    return true;
}

// The read end of the worker's wake-up pipe, watched by the event loop.
class WHXMClientInst::WakeEvent final : public IO_Event {
public:
    WakeEvent(WHXMClientInst* client, int readFd) : IO_Event(kWantRead), m_client(client) { fd = readFd; }
    void OnReadable() override {
        char bytes[16];
        // Empties the pipe, so several wake-ups collapse into one PollWorker call, which takes all
        // finished results. The loop ends because the descriptor is non-blocking; on a blocking
        // one it would hang here.
        while (read(fd, bytes, sizeof(bytes)) > 0) {
        }
        m_client->PollWorker();
    }
    // The loop's handle for this event, kept because the client's destructor needs it to
    // unregister.
    IO_EventNode* node = nullptr;

private:
    WHXMClientInst* m_client;
};

// ---------------------------------------------------------------------------------------------
// Construction

WHXMClientInst::WHXMClientInst(EventLoop* loop, EventIF* receiver, int startWorker, ClientTransport* transport)
    : Timer_Event(loop), m_loop(loop), m_receiver(receiver) {
    if (!s_tablesInstalled) {
        InitEncodeTables(kEncodeTableCount, g_EncodeTrees, g_EncodeCodes, g_EncodeLengths);
        s_tablesInstalled = true;
    }
    // The client owns the transport from here on, a passed one included, and deletes it in its
    // destructor.
    m_transport = transport ? transport : CreateUDPClientTransport(loop, this);
    m_decoder.SetReceiver(receiver);
    m_decoder.SetRecorder(&m_recorder);
    m_decoder.SetLoginReply([this](EncodeBuffer& reply) { LoginReply(reply); });
    m_recorder.SetGameTime([] { return static_cast<int32_t>(GameClock::Now()); });
    // If no worker is asked for, there is no loop, or the pipe cannot be made, m_worker stays null
    // and StartConnection and StartProof do their work directly on the calling thread.
    if (startWorker && m_loop && pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_worker = std::make_unique<ZRWHXMNetWorkerThread>(m_wakePipe[1]);
        m_wake = std::make_unique<WakeEvent>(this, m_wakePipe[0]);
        m_wake->node = m_loop->AddIOEvent(m_wake.get());
        m_worker->Start();
    }
    if (m_loop) SetTimeout(kTimerMs);
}

WHXMClientInst::~WHXMClientInst() {
    if (s_tablesInstalled) {
        FreeEncodeTables(kEncodeTableCount);
        s_tablesInstalled = false;
    }
    // The order matters: destroying the worker stops its thread, so nothing writes to the pipe any
    // more; then the watch is removed while its descriptor is still open; only then are both ends
    // closed.
    m_worker.reset();
    if (m_wake) {
        m_loop->RemoveIOEvent(m_wake->node);
        m_wake.reset();
    }
    for (int& fd : m_wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    Kill();
    delete m_transport;
    m_transport = nullptr;
    m_decoder.Clear();
    m_queue.Clear();
    // The password is kept for the session's checks; it goes with the client.
    explicit_bzero(m_password, sizeof(m_password));
    // A proof job still waiting for the worker holds its own copy of the password.
    explicit_bzero(&m_nextJob, sizeof(m_nextJob));
}

WHXMClientInst* CreateWHXMClient(EventLoop* loop, EventIF* receiver, int startWorker) {
    return new WHXMClientInst(loop, receiver, startWorker);
}

// ---------------------------------------------------------------------------------------------
// NetworkIF

int WHXMClientInst::Connect(const char* server, const char* loginname, const char* password, uint8_t flag) {
    // A call during a running attempt or session keeps the server, names and password already in
    // use and only refreshes the activity time.
    if (Idle()) {
        m_fragments.Reset();
        m_flag = flag;
        m_queue.Clear();
        m_decoder.Clear();
        ChooseServer(server, loginname, m_server, m_loginName);
        CopyLimited(m_password, password, kPasswordLength);
    }
    if (m_state == kIdle) {
        LogPrintfLevel(1, "connecting to %s:%d\n", m_server, m_port);
        // Set before StartConnection, since without a worker that connects at once and OnConnect
        // ignores a connect in any other state.
        m_state = kConnecting;
        StartConnection();
    }
    m_lastActivity = Now();
    // The return value is 1 in every state; how the login went is told to the receiver through
    // ServerNotify.
    return 1;
}

void WHXMClientInst::Close() { Disconnect(0); }

// True only after an accepted login, not as soon as the transport is connected.
bool WHXMClientInst::IsConnected() { return m_state == kLoggedIn; }

int WHXMClientInst::SetTransportOption(int code, intptr_t value) {
    // The name lookup of the next connection (the worker's) follows the same family choice.
    if (code == 9) m_family = value ? 0 : AF_INET;
    return m_transport->SetOption(code, value);
}

// The recorder is called before the idle check, here and in RemoveObject and UpdateObject, so
// changes are recorded even without a connection. The node id goes only to the recorder.
void WHXMClientInst::AddObject(int nodeid, int objectid, int type, EncodeBuffer* state) {
    m_recorder.SentAdd(nodeid, objectid, type, state);
    if (Idle()) return;
    m_queue.AddObject(objectid, type, state);
    m_transport->RequestWrite();
}

void WHXMClientInst::RemoveObject(int nodeid, int objectid) {
    m_recorder.SentRemove(nodeid, objectid);
    if (Idle()) return;
    if (m_queue.RemoveObject(objectid)) m_transport->RequestWrite();
}

void WHXMClientInst::UpdateObject(int nodeid, int objectid, EncodeBuffer* state) {
    m_recorder.SentUpdate(nodeid, objectid, state);
    if (Idle()) return;
    m_queue.UpdateObject(objectid, state);
    m_transport->RequestWrite();
}

void WHXMClientInst::UnsupportedCall() { _ZRassert("not supported by the client", "whxmnet/whxmclient", __LINE__); }

void WHXMClientInst::SendGameEvent(int, EncodeBuffer* event, uint32_t target) {
    // Idle() is false from kConnecting on, so an event sent before the login is complete is queued
    // rather than dropped.
    if (Idle()) return;
    m_queue.GameEvent(target, event);
    m_transport->RequestWrite();
}

void WHXMClientInst::SendServerRequest(uint8_t kind, EncodeBuffer* buf) {
    // The login's own messages take this path too, so they are dropped unless the state has left
    // kIdle first.
    if (Idle()) return;
    m_queue.ServerMessage(kind, buf);
    m_transport->RequestWrite();
}

int WHXMClientInst::GetStats(int index) {
    TransportStats s;
    m_transport->GetStats(&s);
    // Keeps the low 32 bits, so large counters wrap: 4294967301 comes back as 5. Callers should
    // treat the int as unsigned.
    auto low = [](uint64_t v) { return static_cast<int>(static_cast<uint32_t>(v)); };
    switch (index) {
    case 1:
        LogPrintf("ping: %0.2f +/- %0.2f ms\n", static_cast<double>(s.rttMs), static_cast<double>(s.rttDevMs));
        LogPrintf("bps out/in: %u/%u\n", static_cast<unsigned>(s.bitRateOut / 60), static_cast<unsigned>(s.bitRateIn / 60));
        return 0;
    case 2: return low(s.bitRateOut);
    case 3: return low(s.bitRateIn);
    case 4: return low(s.bytesSent);
    case 5: return low(s.bytesReceived);
    // Scaled to keep fractions in an int: a round trip of 12.5 ms is returned as 125. The loss in
    // case 8 is scaled by 1000, so 1.5 percent gives 1500.
    case 6: return static_cast<int>(s.rttMs * 10);
    case 7: return static_cast<int>(s.rttDevMs * 10);
    case 8: return static_cast<int>(s.lossPercent * 1000);
    case 9: return s.packetSize;
    case 10: return s.largestReceived;
    case 11: return m_queue.Count();
    case 12: return low(s.lostPackets);
    default: return 0;
    }
}

void WHXMClientInst::Notify(int code, intptr_t a, intptr_t b) {
    if (m_receiver) m_receiver->Notify(code, a, b);
}

bool WHXMClientInst::VerifyPassword(const char* text) {
    // Compares at most kPasswordLength characters, because Connect cut the stored password to that
    // length; a longer password typed again in full still matches.
    return text && strncmp(text, m_password, kPasswordLength) == 0;
}

// Sends the reason in a type 15 packet before shutting the transport down; when already idle it
// sends nothing. Going to kIdle also makes WorkerResult drop a lookup or proof that finishes
// later.
void WHXMClientInst::Disconnect(uint32_t reason) {
    if (!Idle()) {
        EventBuf body;
        body.BeginWrite();
        body.PutUInt32(reason, enctbl::NONE);
        body.EndWrite();
        m_transport->Send(15, body.GetData(), body.GetLength());
        m_transport->SetOption(3, 0);
        m_transport->Shutdown();
    }
    m_state = kIdle;
}

// ---------------------------------------------------------------------------------------------
// Records

void WHXMClientInst::ProcessPacket(EncodeBuffer* buf) { m_decoder.ProcessPacket(*buf); }

void WHXMClientInst::HandleFragment(EncodeBuffer* buf) { m_decoder.HandleFragment(*buf); }

// ---------------------------------------------------------------------------------------------
// The transport's callbacks

int WHXMClientInst::OnPacket(UDPXcvr*, int type, const uint8_t* payload, int length) {
    if (type == 5) {
        m_lastActivity = Now();
        // An empty packet, such as a keep-alive, only refreshes the activity time and is not
        // decoded.
        if (length > 0) {
            EncodeBuffer view;
            view.SetBuffer(const_cast<uint8_t*>(payload), length);
            ProcessPacket(&view);
            view.SetBuffer(nullptr, 0);
        }
    } else if (type == 15) {
        m_state = kIdle;
        LogPrintfLevel(0, "Connection closed by server\n");
        EventBuf body;
        body.BeginWrite();
        if (length > 0) {
            EncodeBuffer view;
            view.SetBuffer(const_cast<uint8_t*>(payload), length);
            body.Copy(view);
            view.SetBuffer(nullptr, 0);
        } else {
            // The server gave no body, so one is built in the layout ConnectionLost uses: a bool,
            // then the text.
            body.PutBool(true);
            body.PutString("Connection closed by server\n", enctbl::ASCII);
            body.EndWrite();
        }
        body.BeginRead();
        if (m_receiver) m_receiver->ServerNotify(4, &body);
        m_transport->Shutdown();
    }
    return 1;
}

int WHXMClientInst::OnBadPacket(UDPXcvr*, void*, int length, int error) {
    LogPrintfLevel(1, "bad packet: len %d, err %d\n", length, error);
    return 0;
}

void WHXMClientInst::ConnectionLost(const char* text) {
    LogPrintfLevel(0, "%s", text);
    // Set before the receiver is told, so a Connect made from inside ServerNotify finds kIdle and
    // starts a new attempt.
    m_state = kIdle;
    EventBuf body;
    body.BeginWrite();
    body.PutBool(true);
    body.PutString(text, enctbl::ASCII);
    Finish(body);
    if (m_receiver) m_receiver->ServerNotify(4, &body);
}

void WHXMClientInst::OnDisconnect(UDPXcvr* xcvr) {
    // Events of a transport other than the current one are ignored. WorkerResult passes the
    // current handle itself, so a failed lookup is reported with the same time-out text.
    if (xcvr != m_transport->Handle()) return;
    ConnectionLost("Connection to server timed out\n");
}

void WHXMClientInst::OnConnect(UDPXcvr*) {
    // A connect that arrives after Disconnect, or once the login has moved on, must not restart
    // the version exchange.
    if (m_state != kConnecting) return;
    LogPrintfLevel(1, "sending protocol version\n");
    SendVersionRequest();
    m_state = kVersionSent;
}

int WHXMClientInst::OnCanSend(UDPXcvr*, int room) {
    // Takes the smaller of room and kDatagramBytes, less 8: a room of 1200 gives 1192, a room of
    // 5000 gives 2039. A room of 8 or less sends nothing.
    const int capacity = std::min(room, kDatagramBytes) - 8;
    if (capacity <= 0) return 0;
    // Room for the few bits a last code may run past the capacity.
    uint8_t storage[kDatagramBytes + 64];
    EncodeBuffer body;
    body.SetBuffer(storage, sizeof(storage));
    const int items = m_queue.FillDatagram(body, capacity, m_fragments);
    int answer = 0;
    if (items > 0) {
        m_transport->Send(5, body.GetData(), body.GetLength());
        m_lastActivity = Now();
        answer = 1;
    } else if (Now() - m_lastActivity > kKeepAliveMs) {
        // Keep-alive: an empty data packet.
        m_transport->Send(5, storage, 0);
        // Restarts the interval; otherwise each further call would send another empty packet.
        // Received data also moves this time, so a keep-alive goes out only after more than 2000
        // ms without traffic either way.
        m_lastActivity = Now();
        answer = 1;
    }
    body.SetBuffer(nullptr, 0);
    return answer;
}

int WHXMClientInst::OnSendQueueEmpty(UDPXcvr*) { return 1; }

int WHXMClientInst::OnControl(int code, void* value) {
    if (code == 2) {
        TransportStats s;
        m_transport->GetStats(&s);
        // The round trip is passed on in whole milliseconds, with the fraction cut off.
        if (m_receiver) m_receiver->TimeSync(*static_cast<uint32_t*>(value), static_cast<uint32_t>(s.rttMs));
        return 1;
    }
    if (code == 3) {
        if (m_receiver) m_receiver->ReportError(static_cast<const char*>(value));
        return 0;
    }
    return 0;
}

void WHXMClientInst::OnTimer(uint64_t) {
    const int state = m_transport->GetState();
    // This regular request gives OnCanSend a chance to send its keep-alive when the game has
    // queued nothing. A transport that is new or closed is left alone.
    if (state != ClientTransport::kStateNew && state != ClientTransport::kStateClosed) m_transport->RequestWrite();
    // The timer is armed again on each run, also while idle, so it is still ticking when a later
    // Connect comes.
    SetTimeout(kTimerMs);
}

// ---------------------------------------------------------------------------------------------
// Login

void WHXMClientInst::StartConnection() {
    if (!m_worker) {
        ConnectTransport(m_server);
        return;
    }
    // Raising the counter makes the result of any earlier job stale, whether it is running or
    // waiting.
    ++m_requestCounter;
    InputWorkerdata job;
    CopyLimited(job.host, m_server, kServerLength);
    job.port = m_port;
    job.family = m_family;
    job.jobNumber = m_requestCounter;
    job.kind = 0;
    SubmitJob(job);
}

void WHXMClientInst::SubmitJob(const InputWorkerdata& job) {
    // One waiting slot is enough: an overwritten job has an older number, so WorkerResult would
    // have ignored its result anyway.
    if (m_workerBusy || m_worker->InputFull()) {
        // The result of the job under way is stale once it arrives; this one runs next.
        m_nextJob = job;
        m_haveNextJob = true;
        return;
    }
    m_worker->PushJob(job);
    m_workerBusy = true;
    m_worker->RaiseGo();
}

void WHXMClientInst::ConnectTransport(const char* host) {
    m_transport->Connect(host, m_port);
    m_transport->SetOption(6, 1);
}

void WHXMClientInst::SendVersionRequest() {
    const int oemId = GetIniFuncs()->GetInt("oem", "oemid", 0, "oem.ini");
    EventBuf body;
    body.BeginWrite();
    // The cast keeps the low 8 bits of the ini value, so 300 would be sent as 44.
    PutVersionRequest(body, m_flag, static_cast<uint8_t>(oemId), m_loginName, GetVersionRequestText());
    body.EndWrite();
    SendServerRequest(kLoginMessageKind, &body);
}

void WHXMClientInst::FailLogin(const char* text) {
    LogPrintf("%s\n", text);
    EventBuf body;
    body.BeginWrite();
    body.PutString(text, enctbl::ASCII);
    // Fills the place of text2, so the receiver finds the two strings that LoginReply sends for a
    // refused login.
    body.PutString("", enctbl::ASCII);
    Finish(body);
    m_state = kIdle;
    if (m_receiver) m_receiver->ServerNotify(1, &body);
}

// The state decides how the reply is read: as a version reply in kVersionSent, as a login result
// in kLoginSent. In any other state it is ignored.
void WHXMClientInst::LoginReply(EncodeBuffer& reply) {
    if (m_state == kVersionSent) {
        VersionReply version;
        ReadVersionReply(reply, &version);
        if (!version.current) {
            LogPrintfLevel(0, "Protocol version does not match server.\n");
            LogPrintfLevel(0, "Please use the update utility to update your Kestrune installation.\n");
            EventBuf body;
            body.BeginWrite();
            body.PutString(
                "Your Kestrune installation is out of date.\nPlease quit the game, rerun to update and try again.",
                enctbl::ASCII);
            Finish(body);
            m_state = kIdle;
            if (m_receiver) m_receiver->ServerNotify(1, &body);
            return;
        }
        const uint8_t* c = version.challenge;
        LogPrintfLevel(1, "received challenge %02x%02x%02x%02x%02x%02x%02x%02x; sending login info\n", c[0], c[1],
                       c[2], c[3], c[4], c[5], c[6], c[7]);
        // A shortened salt would yield a wrong proof, so the login stops here with a clear
        // message.
        if (version.saltCut) {
            FailLogin("Login failed: the server sent a bad salt (longer than 29 characters).");
            return;
        }
        char why[96];
        // An empty salt skips the format check and goes on to the proof.
        if (version.salt[0] && !CheckBcryptSalt(version.salt, why, sizeof(why))) {
            char text[160];
            snprintf(text, sizeof(text), "Login failed: the server sent a bad salt (%s).", why);
            FailLogin(text);
            return;
        }
        // The state stays kVersionSent while the proof is computed; SendLoginInfo moves it on.
        StartProof(version);
        return;
    }
    if (m_state != kLoginSent) return;

    LoginResult result;
    ReadLoginResult(reply, &result);
    if (result.text[0]) LogPrintf("%s\n", result.text);
    if (result.accepted) {
        m_state = kLoggedIn;
        // Success is told in two steps, code 0 without a body and then code 35 with the server's
        // text. The state is already kLoggedIn, so IsConnected() is true in both.
        if (m_receiver) m_receiver->ServerNotify(0, nullptr);
        EventBuf body;
        body.BeginWrite();
        body.PutString(result.text, enctbl::ASCII);
        Finish(body);
        if (m_receiver) m_receiver->ServerNotify(35, &body);
        return;
    }
    EventBuf body;
    body.BeginWrite();
    body.PutString(result.text, enctbl::ASCII);
    // The two numbers are present only in a deferred login. With a = 5 the body is text, 5, b,
    // text2, sent as code 60, and the state stays kLoginSent; with a = 0 it is text, text2, sent
    // as code 1, and the state becomes kIdle.
    if (result.a > 0) {
        body.PutInt32(result.a, enctbl::NONE);
        body.PutInt32(result.b, enctbl::NONE);
    }
    body.PutString(result.text2, enctbl::ASCII);
    Finish(body);
    // A positive first value defers the login: a further result follows.
    if (result.a <= 0) m_state = kIdle;
    if (m_receiver) m_receiver->ServerNotify(result.a > 0 ? 60 : 1, &body);
}

void WHXMClientInst::StartProof(const VersionReply& reply) {
    // Without a worker the proof is computed here, and the event loop stands still until it is
    // done.
    if (!m_worker) {
        LoginProof proof;
        char error[160];
        if (ComputeLoginProof(m_password, reply.challenge, reply.salt, &proof, error, sizeof(error)))
            SendLoginInfo(proof);
        else
            FailLogin(error);
        return;
    }
    ++m_requestCounter;
    InputWorkerdata job;
    job.jobNumber = m_requestCounter;
    job.kind = 1;
    CopyLimited(job.password, m_password, kPasswordLength);
    memcpy(job.challenge, reply.challenge, sizeof(job.challenge));
    CopyLimited(job.salt, reply.salt, kSaltLength);
    SubmitJob(job);
    // SubmitJob has passed on its own copy by now, so the password in this local one is wiped.
    explicit_bzero(&job, sizeof(job));
}

void WHXMClientInst::SendLoginInfo(const LoginProof& proof) {
    EventBuf body;
    body.BeginWrite();
    PutLoginInfo(body, m_loginName, proof);
    body.EndWrite();
    SendServerRequest(kLoginMessageKind, &body);
    m_state = kLoginSent;
}

void WHXMClientInst::PollWorker() {
    if (!m_worker || !m_workerBusy) return;
    // The wake-up byte is written inside Process, before the worker has quite finished, so the
    // result may not be ready until this wait returns.
    m_worker->WaitDone();
    // Cleared before the results are handled, because a result can lead to a new job, for instance
    // a proof failure whose ServerNotify calls Connect. That is also why the flag is tested again
    // below.
    m_workerBusy = false;
    OutputWorkerdata result;
    while (m_worker->PopResult(result)) WorkerResult(result);
    if (m_haveNextJob && !m_workerBusy) {
        m_haveNextJob = false;
        // Worked on as a copy, since SubmitJob may write to m_nextJob and set m_haveNextJob again.
        InputWorkerdata next = m_nextJob;
        explicit_bzero(&m_nextJob, sizeof(m_nextJob));  // no second copy of a password stays behind
        SubmitJob(next);
        explicit_bzero(&next, sizeof(next));
    }
}

// If Connect, Disconnect and Connect follow each other during one lookup, the jobs are numbered 1
// and 2, and result 1 is dropped on arrival. The state checks below cover a Disconnect with no new
// job after it.
void WHXMClientInst::WorkerResult(const OutputWorkerdata& result) {
    // Only the latest job counts.
    if (result.jobNumber != m_requestCounter) return;
    if (result.kind == 0) {
        if (m_state != kConnecting) return;
        if (result.ok)
            ConnectTransport(result.address);
        else
            OnDisconnect(m_transport->Handle());
        return;
    }
    if (m_state != kVersionSent) return;
    if (result.ok)
        SendLoginInfo(result.proof);
    else
        FailLogin(result.error);
}
