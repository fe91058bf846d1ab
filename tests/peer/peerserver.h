// The test peer's game side: the server's records (both directions, fragments sent shuffled),
// the login replies of every kind with the check of the client's password proof, keep-alive
// and closing, above PeerTransport.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/peer/peernet.h"
#include "zr/encode/encodebuffer.h"

namespace krpeer {

// The valid bits of a coded buffer.
struct Bits {
    Bytes bytes;
    int bits = 0;
    bool operator==(const Bits& o) const { return bits == o.bits && bytes == o.bytes; }
};
Bits BitsOf(const EncodeBuffer& b);
// Bits of the buffer's read position onward still to be read.
int BitsLeft(const EncodeBuffer& b);

// ---- records from the server to the client ----
void PutRecordType(EncodeBuffer& o, int type);
void PutGameEvent(EncodeBuffer& o, uint16_t source, const EncodeBuffer& event);
void PutObjectAdd(EncodeBuffer& o, uint16_t user, uint16_t object, uint16_t type, const EncodeBuffer& state);
void PutObjectRemove(EncodeBuffer& o, uint16_t user, uint16_t object);
void PutObjectUpdate(EncodeBuffer& o, uint16_t user, uint16_t object, const EncodeBuffer& state);
void PutUserAdd(EncodeBuffer& o, uint16_t user, uint32_t value, const EncodeBuffer& packet);
void PutUserRemove(EncodeBuffer& o, uint16_t user);
void PutServerMessage(EncodeBuffer& o, uint8_t kind, const EncodeBuffer& body);
void PutLoginReply(EncodeBuffer& o, const EncodeBuffer& body);
// An object's network state: time, position, velocity, orientation, angular velocity.
void PutObjectState(EncodeBuffer& o, uint32_t timeMs, float x, float y, float z);

// ---- what the client sends ----
struct ClientRecord {
    int type = -1;       // 0 game event, 1 add, 2 remove, 3 update, 8 server message
    uint32_t target = 0; // game event
    uint16_t object = 0;
    uint16_t objectType = 0;
    uint8_t kind = 0;    // server message
    Bits body;           // event, state or message body
    bool fromGroup = false;
};

// Decodes the records of one datagram payload (and of rebuilt fragment groups), keeping the
// groups being rebuilt. Groups are bounded in size and number; a group nested in a group is
// refused.
class ClientDecoder {
public:
    static constexpr int kMaxGroupBits = 8 * 1024 * 1024;
    void Decode(const uint8_t* payload, int length);
    std::vector<ClientRecord> records;
    std::vector<std::string> problems;
    int groupsCompleted = 0;

private:
    void DecodeBuffer(EncodeBuffer& b, int depth);
    void Fragment(EncodeBuffer& b, int depth);
    struct Group {
        std::map<int, std::unique_ptr<EventBuf>> pieces;
        int64_t bits = 0;
        int pending = 0;
    };
    std::map<int, Group> m_groups;
};

// ---- the server ----

enum class LoginMode { kAccept, kRefuse, kDefer, kOldVersion, kLegacy };
const char* LoginModeName(LoginMode m);
bool ParseLoginMode(const char* text, LoginMode* out);

struct ServerConfig {
    LoginMode login = LoginMode::kAccept;
    std::string password;          // empty: the proof is read but not checked
    int deferMs = 300;             // a deferred login is accepted this long after the deferral
    int bcryptCost = 4;
    uint32_t seed = 1;             // fragment shuffling
    uint64_t keepAliveMs = 2000;   // an empty data packet after this long without one of ours
};

// The login's outcome as the server saw it.
struct LoginSeen {
    bool versionRequest = false;
    uint8_t first = 0, flag = 0, third = 0, oemId = 0;
    std::string loginName, versionText;
    bool loginInfo = false;
    std::string infoName;
    uint8_t shortProof[8] = {};
    uint8_t longProof[32] = {};
    bool proofChecked = false;
    bool proofGood = false;
    bool accepted = false;
};

class PeerServer : public PeerTransport::Events {
public:
    PeerServer(PeerTransport& transport, ServerConfig config);
    ~PeerServer() override;
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // Runs the conversation: the transport's poll, the login's timers, packing, keep-alive.
    void Poll();

    // Queues one coded record (or several, read back to back) for the client; a record longer
    // than a datagram is sent as a fragment group, its fragments in shuffled order.
    void QueueRecords(const EncodeBuffer& records);
    // Queues the bits as one fragment group whatever their size.
    void QueueGroup(const EncodeBuffer& records);
    // Closes from this side: a disconnect packet (15) with a body of bool 1 and the text.
    void Disconnect(const char* text);

    bool LoggedIn() const { return m_login.accepted; }
    bool Idle() const { return m_out.empty() && m_transport.Pending() == 0; }
    const LoginSeen& Login() const { return m_login; }
    ClientDecoder& Received() { return m_decoder; }
    PeerTransport& Transport() { return m_transport; }

    int keepAlivesReceived = 0;
    int keepAlivesSent = 0;
    int dataPackets = 0;
    int groupsSent = 0;
    bool clientClosed = false;   // the client sent its disconnect (15)
    uint32_t closeReason = 0;
    bool closed = false;         // the conversation is over, either way
    std::vector<std::string> loginReplies;  // the kinds sent, in order: "version", "accept", ...

    void OnUserPacket(int type, const uint8_t* payload, int length) override;
    void OnEstablished() override;
    void OnClosed(const char* why) override;

private:
    void LoginMessage(const Bits& body);
    void SendVersionReply();
    void SendLoginResult(bool accepted, const char* text, bool values, int32_t a, int32_t b, const char* text2);
    bool CheckProof();
    void Pack();
    void SendBody(const EncodeBuffer& body);

    PeerTransport& m_transport;
    ServerConfig m_config;
    ClientDecoder m_decoder;
    size_t m_loginRecords = 0;  // records already looked at for login messages
    LoginSeen m_login;
    uint8_t m_challenge[32] = {};
    std::string m_salt;
    int m_loginStep = 0;  // 0 waiting for the version request, 1 for the login information, 2 done
    uint64_t m_deferUntil = 0;
    uint64_t m_disconnectUntil = 0;
    uint64_t m_lastData = 0;  // when this side last queued a data packet (records or keep-alive)  // nonzero: our disconnect is on its way
    std::deque<std::unique_ptr<EventBuf>> m_out;  // each entry: whole records, or one fragment record
    uint8_t m_group = 0;
    std::mt19937 m_rng;
};

// printf into a string of at most 511 characters: the scenarios' log lines.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace krpeer
