/*
 * Plays the server's side of a conversation with a game client, on top of a packet transport.
 * Incoming data packets pass from OnUserPacket to the decoder, which turns them into records and
 * rebuilds fragment groups; records of type 8 and kind 20 then drive a login in two steps.
 * Outgoing records wait in m_out, split into a shuffled group when too large, until Pack joins
 * them into datagrams. Login replies and the disconnect skip that queue and go straight to the
 * transport. The owner has to keep calling Poll, because packing, a deferred acceptance,
 * keep-alives and the close after Disconnect happen there.
 */
#include "tests/peer/peerserver.h"

#include <crypt.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zr/archive/blowfish.h"
#include "zr/utils/sha2.h"

namespace krpeer {

// ---- bits ----

Bits BitsOf(const EncodeBuffer& b) {
    // Copies only the bytes that hold valid bits and clears the unused low bits of the last one,
    // so that comparing two Bits compares content alone. For 13 bits that is 2 bytes, and the mask
    // 0xFF << 3 keeps the top 5 bits of the second.
    Bits out;
    out.bits = b.GetBitLength();
    out.bytes.assign(b.GetData(), b.GetData() + (out.bits + 7) / 8);
    if (out.bits & 7) out.bytes.back() &= uint8_t(0xFF << (8 - (out.bits & 7)));
    return out;
}

// m_bit counts down from 7 within the byte at m_ptr, so m_ptr 2 with m_bit 4 means 16 + 3 = 19
// bits have been consumed.
int BitsLeft(const EncodeBuffer& b) { return b.GetBitLength() - (b.m_ptr * 8 + (7 - b.m_bit)); }

namespace {
// A readable buffer over the bits (the bytes are copied into the buffer's own array).
std::unique_ptr<EventBuf> Readable(const Bits& bits) {
    auto b = std::make_unique<EventBuf>(int(bits.bytes.size()) + 8);
    std::memcpy(b->m_data, bits.bytes.data(), bits.bytes.size());
    b->m_len = int(bits.bytes.size());
    // The number of bits used in the last byte, 0 when that byte is full; it has to be set before
    // reading starts, since the length in bytes alone would count the padding as data.
    b->m_lastbits = bits.bits & 7;
    b->BeginRead();
    return b;
}

void RandomBytes(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        // getrandom may return fewer bytes than asked, or -1 when a signal interrupts it, so the
        // loop goes on from the bytes already filled until all n are there.
        const ssize_t r = getrandom(out + done, n - done, 0);
        if (r > 0) done += size_t(r);
    }
}
}  // namespace

// ---- server records ----

void PutRecordType(EncodeBuffer& o, int type) { o.PutSymbol(uint8_t(type), enctbl::EVENT); }

// Nothing in the stream names a field, so the order of the Put calls and the table given to each
// are the format itself; changing either one here without the reader garbles everything after it.
void PutGameEvent(EncodeBuffer& o, uint16_t source, const EncodeBuffer& event) {
    PutRecordType(o, 0);
    o.PutUInt16(source, enctbl::UID);
    o.PutPacket(event, enctbl::GESIZE);
}
// The server names the owning user before the object. Records from the client have no such field:
// DecodeBuffer reads the object right after the type.
void PutObjectAdd(EncodeBuffer& o, uint16_t user, uint16_t object, uint16_t type, const EncodeBuffer& state) {
    PutRecordType(o, 1);
    o.PutUInt16(user, enctbl::UID);
    o.PutUInt16(object, enctbl::OID);
    o.PutUInt16(type, enctbl::OTYPE);
    o.PutPacket(state, enctbl::STATESIZE);
}
void PutObjectRemove(EncodeBuffer& o, uint16_t user, uint16_t object) {
    PutRecordType(o, 2);
    o.PutUInt16(user, enctbl::UID);
    o.PutUInt16(object, enctbl::OID);
}
void PutObjectUpdate(EncodeBuffer& o, uint16_t user, uint16_t object, const EncodeBuffer& state) {
    PutRecordType(o, 3);
    o.PutUInt16(user, enctbl::UID);
    o.PutUInt16(object, enctbl::OID);
    o.PutPacket(state, enctbl::STATESIZE);
}
void PutUserAdd(EncodeBuffer& o, uint16_t user, uint32_t value, const EncodeBuffer& packet) {
    PutRecordType(o, 5);
    o.PutUInt16(user, enctbl::UID);
    o.PutUInt32(value, enctbl::NONE);
    o.PutPacket(packet, enctbl::STATESIZE);
}
void PutUserRemove(EncodeBuffer& o, uint16_t user) {
    PutRecordType(o, 6);
    o.PutUInt16(user, enctbl::UID);
}
void PutServerMessage(EncodeBuffer& o, uint8_t kind, const EncodeBuffer& body) {
    PutRecordType(o, 8);
    o.PutUInt8(kind, enctbl::SNTYPE);
    o.PutPacket(body, enctbl::SNSIZE);
}
void PutLoginReply(EncodeBuffer& o, const EncodeBuffer& body) {
    PutRecordType(o, 9);
    o.PutPacket(body, enctbl::SNSIZE);
}
// Only time and position vary. The velocity is fixed at one unit along x, the orientation is the
// identity quaternion (w last) and there is no spin.
void PutObjectState(EncodeBuffer& o, uint32_t timeMs, float x, float y, float z) {
    o.PutUInt32(timeMs, enctbl::TIMER);
    o.PutVector3f(enctbl::POSITION_E, x, y, z);
    o.PutVector3f(enctbl::VELOCITY_E, 1.0f, 0.0f, 0.0f);
    o.PutUnitQuat4f(enctbl::ORIENTATION, 0.0f, 0.0f, 0.0f, 1.0f);
    o.PutVector3f(enctbl::ANGVELOCITY_E, 0.0f, 0.0f, 0.0f);
}

// ---- decoding what the client sends ----

void ClientDecoder::Decode(const uint8_t* payload, int length) {
    EncodeBuffer b;
    // SetBuffer takes a pointer to non-const bytes, hence the cast; the buffer is only read from
    // here on.
    b.SetBuffer(const_cast<uint8_t*>(payload), length);
    b.BeginRead();
    DecodeBuffer(b, 0);
}

// Reads records back to back until the end marker or the last bit. Depth is 0 for a datagram and 1
// for a rebuilt group. Records found before a truncated one stay in the list, because each is
// appended as soon as it is complete.
void ClientDecoder::DecodeBuffer(EncodeBuffer& b, int depth) {
    while (BitsLeft(b) > 0) {
        uint8_t t = 0;
        if (!b.GetSymbol(&t, enctbl::EVENT)) return;
        ClientRecord r;
        // The symbol is taken as signed, so codes from 128 up become negative and end in the
        // default case.
        r.type = int8_t(t);
        r.fromGroup = depth > 0;
        EventBuf packet;
        switch (r.type) {
            // Type 4 marks the end of the records. What follows it is the padding that fills up
            // the last byte, which would otherwise be read as another record.
            case 4:
                return;
            case 0:
                r.target = b.GetUInt32(enctbl::SCOPE);
                if (!b.GetPacket(packet, enctbl::GESIZE)) {
                    problems.push_back("truncated game event");
                    return;
                }
                break;
            case 1:
                r.object = b.GetUInt16(enctbl::OID);
                r.objectType = b.GetUInt16(enctbl::OTYPE);
                if (!b.GetPacket(packet, enctbl::STATESIZE)) {
                    problems.push_back("truncated object add");
                    return;
                }
                break;
            case 2:
                r.object = b.GetUInt16(enctbl::OID);
                break;
            case 3:
                r.object = b.GetUInt16(enctbl::OID);
                if (!b.GetPacket(packet, enctbl::STATESIZE)) {
                    problems.push_back("truncated object update");
                    return;
                }
                break;
            case 8:
                r.kind = b.GetUInt8(enctbl::SRTYPE);
                if (!b.GetPacket(packet, enctbl::SRSIZE)) {
                    problems.push_back("truncated server message");
                    return;
                }
                break;
            case 10:
                // A fragment yields no record of its own, so the code after the switch is skipped.
                // When it completes a group, Fragment has already appended the group's records by
                // the time it returns.
                Fragment(b, depth);
                continue;
            default:
                problems.push_back("unknown record type " + std::to_string(r.type));
                continue;
        }
        r.body = BitsOf(packet);
        records.push_back(std::move(r));
    }
}

// Takes one fragment record. Index 0 carries the number of pieces and any other index carries a
// piece; they may come in any order, and the group is decoded when the last of them arrives.
void ClientDecoder::Fragment(EncodeBuffer& b, int depth) {
    const int id = b.GetUInt8(enctbl::NONE);
    const int index = b.GetUInt16(enctbl::NONE);
    Group& g = m_groups[id];
    if (index != 0) {
        auto piece = std::make_unique<EventBuf>();
        if (!b.GetPacket(*piece, enctbl::GESIZE)) {
            problems.push_back("truncated fragment");
            // Moving the read position to the end leaves BitsLeft at zero or below, which stops
            // the loop in DecodeBuffer.
            b.m_ptr = b.m_len;  // nothing after it can be trusted
            return;
        }
        // A repeated piece is dropped before it is counted; counting it would bring pending to
        // zero while another piece was still absent.
        if (g.pieces.count(index)) {
            problems.push_back("fragment index repeated");
            return;
        }
        // Checked before the piece is stored, so a group never holds more than kMaxGroupBits. The
        // whole group is dropped, not just this piece.
        if (g.bits + piece->GetBitLength() > kMaxGroupBits || m_groups.size() > 256) {
            problems.push_back("fragment group too large");
            m_groups.erase(id);
            return;
        }
        g.bits += piece->GetBitLength();
        g.pieces[index] = std::move(piece);
        ++g.pending;
    } else {
        // Pieces add one and the count record subtracts the total, so zero means complete in any
        // order. With three pieces and the count arriving second, pending runs 1, -2, -1, 0.
        g.pending -= b.GetUInt16(enctbl::NONE);
    }
    if (g.pending != 0) return;
    EventBuf whole(int((g.bits + 7) / 8) + 16);
    whole.BeginWrite();
    int expect = 1;
    bool contiguous = true;
    // The map iterates by ascending index, which puts the pieces back in order. Indexes have to
    // run 1, 2, 3 and so on: pieces 1, 2 and 4 with a count of 3 reach zero pending too, but are
    // caught here as a gap.
    for (auto& [i, piece] : g.pieces) {
        contiguous = contiguous && i == expect++;
        if (piece->GetBitLength() > 0) whole.Concatenate(*piece, 0, piece->GetBitLength());
    }
    whole.EndWrite();
    // The group's bits are in whole by now, and g must not be used past this point. Erasing before
    // decoding also keeps the nested call free to change the map.
    m_groups.erase(id);
    // Ids wrap at 256, so a group left incomplete half the range away is dropped before its id
    // comes round again. Completing group 5 clears 133, and completing 200 clears 72.
    m_groups.erase((id + 128) & 255);
    ++groupsCompleted;
    if (!contiguous) {
        problems.push_back("fragment group with a gap");
        return;
    }
    // Refusing a group at depth 1 bounds the recursion to a single level, whatever the data
    // contains.
    if (depth > 0) {
        problems.push_back("fragment group inside a group");
        return;
    }
    whole.BeginRead();
    DecodeBuffer(whole, depth + 1);
}

// ---- the server ----

const char* LoginModeName(LoginMode m) {
    switch (m) {
        case LoginMode::kAccept: return "accept";
        case LoginMode::kRefuse: return "refuse";
        case LoginMode::kDefer: return "defer";
        case LoginMode::kOldVersion: return "oldversion";
        case LoginMode::kLegacy: return "legacy";
    }
    return "?";
}

// Compares with the names LoginModeName gives, so the spelling lives in one place, but a new mode
// has to be added to this list as well. Without a match, out is left unchanged.
bool ParseLoginMode(const char* text, LoginMode* out) {
    for (LoginMode m : {LoginMode::kAccept, LoginMode::kRefuse, LoginMode::kDefer, LoginMode::kOldVersion,
                        LoginMode::kLegacy}) {
        if (std::strcmp(text, LoginModeName(m)) == 0) {
            *out = m;
            return true;
        }
    }
    return false;
}

PeerServer::PeerServer(PeerTransport& transport, ServerConfig config)
    : m_transport(transport), m_config(std::move(config)), m_rng(m_config.seed) {
    // The transport keeps a pointer to this object, which the destructor takes back; the transport
    // therefore has to outlive the server.
    m_transport.SetEvents(this);
}

PeerServer::~PeerServer() { m_transport.SetEvents(nullptr); }

void PeerServer::OnEstablished() {}

void PeerServer::OnClosed(const char* why) { closed = true; }

void PeerServer::OnUserPacket(int type, const uint8_t* payload, int length) {
    if (type == 15) {
        clientClosed = true;
        // The reason is optional: with an empty payload closeReason keeps its earlier value, 0 at
        // the start.
        if (length > 0) {
            EncodeBuffer b;
            b.SetBuffer(const_cast<uint8_t*>(payload), length);
            b.BeginRead();
            closeReason = b.GetUInt32(enctbl::NONE);
        }
        std::fprintf(stderr, "krpeer: the client disconnected (reason %u)\n", closeReason);
        m_transport.Close("disconnect from the client");
        return;
    }
    if (type != 5) return;
    // Counts keep-alives too, as they are data packets with no payload.
    ++dataPackets;
    if (length == 0) {
        ++keepAlivesReceived;
        return;
    }
    m_decoder.Decode(payload, length);
    // m_loginRecords remembers how far the list has been searched, so each login message is
    // handled once although records keeps growing. Shortening the list from outside would leave
    // this index beyond newly added records.
    for (; m_loginRecords < m_decoder.records.size(); ++m_loginRecords) {
        const ClientRecord& r = m_decoder.records[m_loginRecords];
        if (r.type == 8 && r.kind == 20) LoginMessage(r.body);
    }
}

void PeerServer::SendBody(const EncodeBuffer& body) {
    // Restarts the keep-alive interval, since a packet with records serves the same purpose.
    m_lastData = m_transport.Now();
    m_transport.Send(5, Bytes(body.GetData(), body.GetData() + body.GetLength()));
}

// Advances the login by m_loginStep. Step 0 expects the version request and step 1 the login
// information; at step 2 further messages are ignored, so a client gets one attempt at the
// password.
void PeerServer::LoginMessage(const Bits& bits) {
    auto b = Readable(bits);
    char text[256];
    if (m_loginStep == 0) {
        m_login.versionRequest = true;
        m_login.first = b->GetUInt8(enctbl::NONE);
        m_login.flag = b->GetUInt8(enctbl::NONE);
        m_login.third = b->GetUInt8(enctbl::NONE);
        m_login.oemId = b->GetUInt8(enctbl::NONE);
        b->GetString(text, sizeof(text), enctbl::ASCII);
        m_login.loginName = text;
        b->GetString(text, sizeof(text), enctbl::ASCII);
        m_login.versionText = text;
        std::fprintf(stderr, "krpeer: version request %u/%u/%u oem %u from \"%s\"\n", m_login.first, m_login.flag,
                     m_login.third, m_login.oemId, m_login.loginName.c_str());
        // This moves to step 1 only if the version is accepted. After a refusal the step stays 0
        // and the client may send another version request.
        SendVersionReply();
        return;
    }
    if (m_loginStep != 1) return;
    m_login.loginInfo = true;
    b->GetString(text, sizeof(text), enctbl::ASCII);
    m_login.infoName = text;
    for (uint8_t& v : m_login.shortProof) v = b->GetUInt8(enctbl::NONE);
    for (uint8_t& v : m_login.longProof) v = b->GetUInt8(enctbl::NONE);
    m_loginStep = 2;
    // A wrong password answers at once and returns, so the configured login mode matters only
    // after a good or unchecked proof.
    if (!m_config.password.empty()) {
        m_login.proofChecked = true;
        m_login.proofGood = CheckProof();
        std::fprintf(stderr, "krpeer: password proof %s\n", m_login.proofGood ? "good" : "WRONG");
        if (!m_login.proofGood) {
            SendLoginResult(false, "Wrong password.", true, 0, 0, "");
            return;
        }
    }
    switch (m_config.login) {
        case LoginMode::kRefuse:
            SendLoginResult(false, "Your account is closed.", true, 0, 0, "Ask the operators.");
            break;
        case LoginMode::kDefer:
            SendLoginResult(false, "The server is full.", true, 3, 15, "You are third in line.");
            // The client first gets a refusal carrying the numbers 3 and 15; Poll sends the
            // acceptance once this time has passed.
            m_deferUntil = m_transport.Now() + uint64_t(m_config.deferMs);
            break;
        // Covers kAccept and kLegacy. kOldVersion does not get this far, because SendVersionReply
        // leaves the step at 0 in that mode.
        default:
            SendLoginResult(true, "Welcome to the test server.", false, 0, 0, "");
    }
}

void PeerServer::SendVersionReply() {
    EventBuf body;
    body.BeginWrite();
    if (m_config.login == LoginMode::kOldVersion || m_login.first != 133 || m_login.third != 12) {
        body.PutBool(false);
        loginReplies.push_back("oldversion");
    } else {
        body.PutBool(true);
        // All 32 bytes are drawn, but the first 8 are sent in either form of the reply. The client
        // has to work from the same bytes CheckProof will use.
        RandomBytes(m_challenge, sizeof(m_challenge));
        for (int i = 0; i < 8; ++i) body.PutUInt8(m_challenge[i], enctbl::NONE);
        if (m_config.login == LoginMode::kLegacy) {
            // The legacy reply carries neither the other 24 bytes nor a salt, so both are cleared
            // here and CheckProof leaves out the bcrypt part.
            std::memset(m_challenge + 8, 0, 24);
            m_salt.clear();
            loginReplies.push_back("legacy");
        } else {
            char setting[CRYPT_GENSALT_OUTPUT_SIZE];
            // With a null pointer for the random bytes, the library gathers its own randomness for
            // the salt.
            if (!crypt_gensalt_rn("$2a$", m_config.bcryptCost, nullptr, 0, setting, sizeof(setting))) {
                std::fprintf(stderr, "krpeer: no bcrypt setting\n");
                setting[0] = 0;
            }
            m_salt = setting;
            for (int i = 8; i < 32; ++i) body.PutUInt8(m_challenge[i], enctbl::NONE);
            body.PutString(m_salt.c_str(), enctbl::ASCII);
            loginReplies.push_back("challenge");
        }
        m_loginStep = 1;
    }
    body.EndWrite();
    EventBuf rec;
    rec.BeginWrite();
    PutLoginReply(rec, body);
    // Login replies bypass m_out and Pack, so the end marker has to be added here.
    PutRecordType(rec, 4);
    rec.EndWrite();
    SendBody(rec);
    std::fprintf(stderr, "krpeer: version reply sent (%s)\n", loginReplies.back().c_str());
}

void PeerServer::SendLoginResult(bool accepted, const char* text, bool values, int32_t a, int32_t b,
                                 const char* text2) {
    EventBuf body;
    body.BeginWrite();
    body.PutBool(accepted);
    body.PutString(text, enctbl::ASCII);
    if (values) {
        body.PutInt32(a, enctbl::NONE);
        body.PutInt32(b, enctbl::NONE);
        // An empty second text is left out altogether, so the body then ends after the two
        // numbers.
        if (text2 && *text2) body.PutString(text2, enctbl::ASCII);
    }
    body.EndWrite();
    EventBuf rec;
    rec.BeginWrite();
    PutLoginReply(rec, body);
    PutRecordType(rec, 4);
    rec.EndWrite();
    SendBody(rec);
    if (accepted) m_login.accepted = true;
    // The log name for a refusal depends on a alone: 3 gives "defer" and 0 gives "refuse", which
    // is also what a wrong password records.
    loginReplies.push_back(accepted ? "accept" : (a > 0 ? "defer" : "refuse"));
    std::fprintf(stderr, "krpeer: login result sent: %s \"%s\"\n", loginReplies.back().c_str(), text);
}

// The proof the client must send for the password, computed here on its own.
bool PeerServer::CheckProof() {
    uint8_t key[64] = {};
    // The password is padded with zeros to 64 bytes and cut off beyond that.
    std::memcpy(key, m_config.password.data(), std::min(m_config.password.size(), sizeof(key)));
    BlowfishContext first{}, second{};
    BlowfishInit(&first, key);
    uint8_t block[8] = {};
    // Encrypting a block of zeros under the password gives the key for the second pass, which
    // encrypts the first 8 challenge bytes into the short proof.
    BlowfishEncrypt(&first, block, 8);
    BlowfishInit(&second, block);
    uint8_t shortProof[8];
    std::memcpy(shortProof, m_challenge, 8);
    BlowfishEncrypt(&second, shortProof, 8);
    uint8_t longProof[32] = {};
    if (!m_salt.empty()) {
        crypt_data data{};
        const char* hash = crypt_rn(m_config.password.c_str(), m_salt.c_str(), &data, sizeof(data));
        if (!hash || std::strlen(hash) != 60) return false;
        // A bcrypt string has 60 characters: 7 for the prefix and cost, 22 for the salt and 31 for
        // the hash. Skipping 29 leaves the hash characters, the part that isn't sent to the client
        // in the salt.
        const char* tail = hash + 29;
        uint8_t d1[32], d2[32], both[64];
        Sha256Digest(tail, 31, d1);
        std::memcpy(both, d1, 32);
        std::memcpy(both + 32, m_challenge, 32);
        Sha256Digest(both, 64, d2);
        // The 31 hash characters are masked with SHA-256 of their own digest followed by the full
        // challenge. Byte 31 has no character, so there the mask stands alone.
        for (int i = 0; i < 32; ++i) longProof[i] = uint8_t((i < 31 ? uint8_t(tail[i]) : 0) ^ d2[i]);
    }
    return std::memcmp(shortProof, m_login.shortProof, 8) == 0 && std::memcmp(longProof, m_login.longProof, 32) == 0;
}

void PeerServer::QueueRecords(const EncodeBuffer& records) {
    // The limit is in bits and keeps 64 in reserve: a payload of 1000 bytes leaves 8000 - 64 =
    // 7936.
    const int room = m_transport.PayloadRoom() * 8 - 64;
    if (records.GetBitLength() > room) {
        QueueGroup(records);
        return;
    }
    // The bits are copied, so the caller may reuse its buffer as soon as this returns.
    auto e = std::make_unique<EventBuf>(records.GetLength() + 8);
    e->BeginWrite();
    e->Concatenate(records, 0, records.GetBitLength());
    e->EndWrite();
    m_out.push_back(std::move(e));
}

void PeerServer::QueueGroup(const EncodeBuffer& records) {
    const int total = records.GetBitLength();
    // Room for a fragment's bits in a datagram of its own, less what its header may take.
    const int room = std::max(64, m_transport.PayloadRoom() * 8 - 64 - 200);
    // Aims at three pieces of at least 8 bits, or more pieces when a third does not fit. 100 bits
    // split into 34, 34 and 32; 30000 bits with a payload of 1000 bytes are limited to 7736 each
    // and make four.
    const int per = std::min(room, std::max(8, (total + 2) / 3));
    std::vector<std::unique_ptr<EventBuf>> pieces;
    int index = 0;
    for (int pos = 0; pos < total; pos += per) {
        const int n = std::min(per, total - pos);
        EventBuf bits;
        bits.BeginWrite();
        bits.Concatenate(records, pos, n);
        bits.EndWrite();
        auto f = std::make_unique<EventBuf>();
        f->BeginWrite();
        PutRecordType(*f, 10);
        f->PutUInt8(m_group, enctbl::NONE);
        // Numbering starts at 1 because index 0 is reserved for the count record below.
        f->PutUInt16(uint16_t(++index), enctbl::NONE);
        f->PutPacket(bits, enctbl::GESIZE);
        f->EndWrite();
        pieces.push_back(std::move(f));
    }
    auto c = std::make_unique<EventBuf>();
    c->BeginWrite();
    PutRecordType(*c, 10);
    c->PutUInt8(m_group, enctbl::NONE);
    c->PutUInt16(0, enctbl::NONE);
    c->PutUInt16(uint16_t(index), enctbl::NONE);
    c->EndWrite();
    pieces.push_back(std::move(c));
    // The count record is shuffled along with the pieces, so the client may see it first, last or
    // in between. The generator is seeded from the configuration, which makes the order
    // repeatable.
    std::shuffle(pieces.begin(), pieces.end(), m_rng);
    for (auto& p : pieces) m_out.push_back(std::move(p));
    // Wraps from 255 to 0, so ids are reused after 256 groups.
    ++m_group;
    ++groupsSent;
}

void PeerServer::Disconnect(const char* text) {
    EventBuf body;
    body.BeginWrite();
    body.PutBool(true);
    body.PutString(text, enctbl::ASCII);
    body.EndWrite();
    // Records still queued are dropped. The connection stays open until Poll sees the packet
    // delivered or 2000 ms have gone by.
    m_out.clear();
    m_transport.Send(15, Bytes(body.GetData(), body.GetData() + body.GetLength()));
    m_disconnectUntil = m_transport.Now() + 2000;
    std::fprintf(stderr, "krpeer: disconnect sent (\"%s\")\n", text);
}

void PeerServer::Pack() {
    if (m_out.empty()) return;
    // Space for the end marker is set aside first, so that it still fits after the last record.
    const int capacity = m_transport.PayloadRoom() * 8 - EncodeBuffer::GetCodeBits(uint8_t(4), enctbl::EVENT);
    EventBuf d(m_transport.PayloadRoom() + 8);
    d.BeginWrite();
    int used = 0, items = 0;
    while (!m_out.empty()) {
        const int bits = m_out.front()->GetBitLength();
        // The first entry is taken whatever its size; otherwise one over the capacity would stay
        // at the front and the loop in Poll would never finish. With 7990 bits of capacity,
        // entries of 5000 and 2500 go together and a following 1000 waits.
        if (items > 0 && used + bits > capacity) break;
        d.Concatenate(*m_out.front(), 0, bits);
        used += bits;
        ++items;
        m_out.pop_front();
    }
    PutRecordType(d, 4);
    d.EndWrite();
    SendBody(d);
}

void PeerServer::Poll() {
    m_transport.Poll();
    if (m_transport.GetState() != PeerTransport::kEstablished) return;
    const uint64_t now = m_transport.Now();
    // Once a disconnect is under way nothing else is sent, and records queued after it stay in
    // m_out.
    if (m_disconnectUntil) {
        if (m_transport.Pending() == 0 || now >= m_disconnectUntil) m_transport.Close("disconnect sent");
        return;
    }
    if (m_deferUntil && now >= m_deferUntil) {
        // Cleared first so that the acceptance goes out once; zero means no login is deferred.
        m_deferUntil = 0;
        SendLoginResult(true, "Your turn: welcome to the test server.", false, 0, 0, "");
    }
    while (!m_out.empty() && m_transport.Pending() < 2) Pack();
    // Starts the keep-alive interval at the first established poll if nothing has been sent yet.
    if (m_lastData == 0) m_lastData = now;
    if (m_transport.Pending() == 0 && now - m_lastData > m_config.keepAliveMs) {
        // An empty packet doesn't go through SendBody, so the time is noted here.
        m_lastData = now;
        m_transport.Send(5, {});
        ++keepAlivesSent;
    }
    // A second turn lets the transport work on what was just handed to it without waiting for the
    // next call.
    m_transport.Poll();
}

std::string Format(const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Longer output is cut to fit and still ends with a zero byte.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

}  // namespace krpeer
