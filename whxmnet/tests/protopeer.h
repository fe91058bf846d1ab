// The server's side of the game records and the login, written for the tests from the protocol
// description: server-to-client record writers, a fragmenter that can shuffle its fragments,
// a decoder of what the client sends (with its own reassembly), login reply builders, a
// scripted transport and a receiver that writes down every event.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "whxmnet/complaint.h"
#include "whxmnet/clienttransport.h"
#include "whxmnet/networkif.h"
#include "zr/encode/encodebuffer.h"

namespace peer {

using Bytes = std::vector<uint8_t>;

// The valid bits of a buffer as bytes plus a bit count.
struct Bits {
    // Equality compares whole bytes, so the unused low bits of the last byte have to be zero.
    // BitsOf clears them.
    Bytes bytes;
    int bits = 0;
    bool operator==(const Bits& o) const { return bits == o.bits && bytes == o.bytes; }
};

// Copies the bits, so the result outlives the buffer. A null pointer gives zero bits, which
// compares equal to an empty packet; Event::null tells the two apart.
inline Bits BitsOf(const EncodeBuffer* b) {
    Bits out;
    if (!b) return out;
    out.bits = b->GetBitLength();
    out.bytes.assign(b->GetData(), b->GetData() + (out.bits + 7) / 8);
    // Bits fill a byte from the top. For 13 bits two bytes were copied, 13 & 7 is 5, and the mask
    // 0xFF << 3 = 0xF8 keeps the upper five bits of the second byte. The condition also keeps
    // back() away from an empty vector.
    if (out.bits & 7) out.bytes.back() &= static_cast<uint8_t>(0xFF << (8 - (out.bits & 7)));
    return out;
}

// A packet body of n raw bytes of a seeded pattern.
inline std::unique_ptr<EventBuf> Pattern(int n, uint32_t seed) {
    // The bytes go straight into m_data, past the Put methods, so the length is set by hand
    // afterwards. The generator is fully specified by the standard: one seed gives the same bytes
    // everywhere.
    auto b = std::make_unique<EventBuf>(n + 8);
    std::mt19937 rng(seed);
    b->BeginWrite();
    for (int i = 0; i < n; ++i) b->m_data[i] = static_cast<uint8_t>(rng());
    b->m_len = n;
    // m_lastbits is the number of bits used in the last byte, with 0 standing for a full one, so
    // the length is exactly n * 8 bits.
    b->m_lastbits = 0;
    return b;
}

// ---- records the server sends ----
inline void PutType(EncodeBuffer& out, int type) { out.PutSymbol(static_cast<uint8_t>(type), enctbl::EVENT); }
// Like the other record writers here, this appends at the current position and leaves BeginWrite
// and EndWrite to the caller, so records can follow one another without padding. Fields carry no
// tags: their order and their tables must match what the reader uses.
inline void GameEvent(EncodeBuffer& o, uint16_t src, const EncodeBuffer& ev) {
    PutType(o, 0);
    o.PutUInt16(src, enctbl::UID);
    o.PutPacket(ev, enctbl::GESIZE);
}
inline void ObjectAdd(EncodeBuffer& o, uint16_t uid, uint16_t oid, uint16_t type, const EncodeBuffer& st) {
    PutType(o, 1);
    o.PutUInt16(uid, enctbl::UID);
    o.PutUInt16(oid, enctbl::OID);
    o.PutUInt16(type, enctbl::OTYPE);
    o.PutPacket(st, enctbl::STATESIZE);
}
inline void ObjectRemove(EncodeBuffer& o, uint16_t uid, uint16_t oid) {
    PutType(o, 2);
    o.PutUInt16(uid, enctbl::UID);
    o.PutUInt16(oid, enctbl::OID);
}
inline void ObjectUpdate(EncodeBuffer& o, uint16_t uid, uint16_t oid, const EncodeBuffer& st) {
    PutType(o, 3);
    o.PutUInt16(uid, enctbl::UID);
    o.PutUInt16(oid, enctbl::OID);
    o.PutPacket(st, enctbl::STATESIZE);
}
// Readers stop at this record, so the filler bits that round a datagram up to whole bytes are not
// taken for another record.
inline void End(EncodeBuffer& o) { PutType(o, 4); }
inline void UserAdd(EncodeBuffer& o, uint16_t uid, uint32_t value, const EncodeBuffer& p) {
    PutType(o, 5);
    o.PutUInt16(uid, enctbl::UID);
    o.PutUInt32(value, enctbl::NONE);
    o.PutPacket(p, enctbl::STATESIZE);
}
inline void UserRemove(EncodeBuffer& o, uint16_t uid) {
    PutType(o, 6);
    o.PutUInt16(uid, enctbl::UID);
}
inline void UserUpdate(EncodeBuffer& o, uint16_t uid, const EncodeBuffer& p) {
    PutType(o, 7);
    o.PutUInt16(uid, enctbl::UID);
    o.PutPacket(p, enctbl::STATESIZE);
}
inline void ServerMessage(EncodeBuffer& o, uint8_t kind, const EncodeBuffer& body) {
    PutType(o, 8);
    o.PutUInt8(kind, enctbl::SNTYPE);
    o.PutPacket(body, enctbl::SNSIZE);
}
inline void LoginReply(EncodeBuffer& o, const EncodeBuffer& body) {
    PutType(o, 9);
    o.PutPacket(body, enctbl::SNSIZE);
}

// The fragment records of one whole record (its bits cut into stretches of at most
// bitsPerFragment), the closing fragment last; each fragment record in a buffer of its own.
inline std::vector<std::unique_ptr<EventBuf>> Fragments(const EncodeBuffer& record, uint8_t group,
                                                        int bitsPerFragment) {
    // Data fragments count from 1, because index 0 marks the closing one. A record of 1000 bits
    // cut at 300 gives pieces of 300, 300, 300 and 100 bits with indices 1 to 4, then index 0 with
    // the count 4. bitsPerFragment must be positive, or the loop never advances.
    std::vector<std::unique_ptr<EventBuf>> out;
    const int total = record.GetBitLength();
    int index = 0;
    for (int pos = 0; pos < total; pos += bitsPerFragment) {
        const int n = std::min(bitsPerFragment, total - pos);
        // A cut may fall inside a byte, so the stretch is first copied into a buffer of its own,
        // whose bit length PutPacket can then record.
        EventBuf piece;
        piece.BeginWrite();
        piece.Concatenate(record, pos, n);
        piece.EndWrite();
        auto f = std::make_unique<EventBuf>();
        f->BeginWrite();
        PutType(*f, 10);
        f->PutUInt8(group, enctbl::NONE);
        f->PutUInt16(static_cast<uint16_t>(++index), enctbl::NONE);
        f->PutPacket(piece, enctbl::GESIZE);
        f->EndWrite();
        out.push_back(std::move(f));
    }
    auto c = std::make_unique<EventBuf>();
    c->BeginWrite();
    PutType(*c, 10);
    c->PutUInt8(group, enctbl::NONE);
    c->PutUInt16(0, enctbl::NONE);
    // The count tells a receiver when the group is complete, even if this fragment overtakes the
    // data.
    c->PutUInt16(static_cast<uint16_t>(index), enctbl::NONE);
    c->EndWrite();
    out.push_back(std::move(c));
    return out;
}

// Packs record buffers into datagram payloads of at most maxBytes each (end record added).
inline std::vector<Bytes> Pack(const std::vector<EventBuf*>& records, int maxBytes) {
    std::vector<Bytes> out;
    EventBuf d;
    d.BeginWrite();
    bool any = false;
    // Closes the current datagram and starts the next. The bytes are copied into out before
    // BeginWrite resets d.
    auto flush = [&] {
        End(d);
        d.EndWrite();
        out.emplace_back(d.GetData(), d.GetData() + d.GetLength());
        d.BeginWrite();
        any = false;
    };
    for (EventBuf* r : records) {
        const int64_t used = static_cast<int64_t>(d.m_ptr) * 8 + d.m_bit;
        // The 32 spare bits leave room for the end record. Since any must be set, a record larger
        // than maxBytes still goes out, in a datagram of its own, with no empty datagram before
        // it.
        if (any && used + r->GetBitLength() + 32 > static_cast<int64_t>(maxBytes) * 8) flush();
        // Offset 0 with count 0 appends the whole record.
        d.Concatenate(*r, 0, 0);
        any = true;
    }
    // Without this test an empty list of records would still yield a payload, holding just an end
    // record.
    if (any) flush();
    return out;
}

// ---- what the client sends, decoded on the server's side ----
struct ClientRecord {
    // ClientDecoder stores -2 here for a type it does not know. Fields that a type does not carry
    // keep their defaults.
    int type = -1;
    uint32_t target = 0;
    int objectId = 0;
    int objectType = 0;
    int kind = 0;
    Bits packet;
};

// Appends to records over any number of calls and keeps unfinished groups in between, so the
// fragments of one group may arrive in several datagrams. A test that needs counts from zero needs
// a new decoder.
class ClientDecoder {
public:
    // Decodes one type-5 payload; a rebuilt group goes through the same reader.
    void Datagram(const uint8_t* data, int length) {
        EventBuf b(length + 1);
        b.BeginWrite();
        for (int i = 0; i < length; ++i) b.m_data[i] = data[i];
        b.m_len = length;
        b.m_lastbits = 0;
        Records(b);
    }
    std::vector<ClientRecord> records;
    int endRecords = 0;
    int fragments = 0;

private:
    struct Group {
        // Keyed by fragment index, so the parts are joined in record order however they arrived,
        // and a repeated index replaces its entry without raising the size.
        std::map<int, Bits> parts;
        // Stays -1 until the closing fragment arrives, since 0 is a possible count.
        int closingCount = -1;
    };
    void Records(EventBuf& b) {
        b.BeginRead();
        for (;;) {
            // m_bit counts down from 7 within a byte: with m_ptr at 3 and m_bit at 5, two bits of
            // the fourth byte are used and the position is 24 + 2 = 26. This check is what ends a
            // rebuilt group that has no end record.
            const int64_t pos = static_cast<int64_t>(b.m_ptr) * 8 + (7 - b.m_bit);
            if (pos >= b.GetBitLength()) break;
            const int type = static_cast<int8_t>(b.GetUInt8(enctbl::EVENT));
            if (type == 4) {
                ++endRecords;
                return;
            }
            ClientRecord r;
            r.type = type;
            EventBuf p;
            switch (type) {
            case 0:
                r.target = b.GetUInt32(enctbl::SCOPE);
                b.GetPacket(p, enctbl::GESIZE);
                break;
            case 1:
                r.objectId = b.GetUInt16(enctbl::OID);
                r.objectType = b.GetUInt16(enctbl::OTYPE);
                b.GetPacket(p, enctbl::STATESIZE);
                break;
            case 2:
                r.objectId = b.GetUInt16(enctbl::OID);
                break;
            case 3:
                r.objectId = b.GetUInt16(enctbl::OID);
                b.GetPacket(p, enctbl::STATESIZE);
                break;
            case 8:
                r.kind = b.GetUInt8(enctbl::SRTYPE);
                b.GetPacket(p, enctbl::SRSIZE);
                break;
            case 10: {
                ++fragments;
                const int group = b.GetUInt8(enctbl::NONE);
                const int index = b.GetUInt16(enctbl::NONE);
                Group& g = m_groups[group];
                if (index == 0) {
                    g.closingCount = b.GetUInt16(enctbl::NONE);
                } else {
                    b.GetPacket(p, enctbl::GESIZE);
                    g.parts[index] = BitsOf(&p);
                }
                // Checked after data and closing fragments alike, so the group completes on
                // whichever comes last.
                if (g.closingCount >= 0 && static_cast<int>(g.parts.size()) == g.closingCount) {
                    EventBuf whole;
                    whole.BeginWrite();
                    for (auto& part : g.parts) {
                        EventBuf piece(static_cast<int>(part.second.bytes.size()) + 1);
                        piece.BeginWrite();
                        std::copy(part.second.bytes.begin(), part.second.bytes.end(), piece.m_data);
                        piece.m_len = static_cast<int>(part.second.bytes.size());
                        // A part of 13 bits takes two bytes and sets m_lastbits to 5, so the next
                        // part joins on at bit 13 and not at the next byte.
                        piece.m_lastbits = part.second.bits & 7;
                        whole.Concatenate(piece, 0, 0);
                    }
                    whole.EndWrite();
                    // Erased before the nested call, so that a group inside this one may use the
                    // same number and start empty. The reference g is dead from here on; whole
                    // holds its own copy of the bits.
                    m_groups.erase(group);
                    Records(whole);
                }
                continue;
            }
            default:
                // The length of an unknown record cannot be told, so neither can the start of the
                // next one. The rest of the payload is given up and the -2 entry makes that
                // visible to the test.
                r.type = -2;
                records.push_back(r);
                return;
            }
            r.packet = BitsOf(&p);
            records.push_back(r);
        }
    }
    std::map<int, Group> m_groups;
};

// ---- login replies ----
inline std::unique_ptr<EventBuf> VersionReplyBody(bool current, const uint8_t* challenge8, const uint8_t* extra24,
                                                  const char* salt) {
    // A version that is not current is answered with a single bit. Otherwise challenge8 must point
    // at 8 bytes, and extra24 at 24 bytes or be null. The salt goes out together with extra24 and
    // is ignored without it.
    auto b = std::make_unique<EventBuf>();
    b->BeginWrite();
    b->PutBool(current);
    if (current) {
        for (int i = 0; i < 8; ++i) b->PutUInt8(challenge8[i], enctbl::NONE);
        if (extra24) {
            for (int i = 0; i < 24; ++i) b->PutUInt8(extra24[i], enctbl::NONE);
            b->PutString(salt, enctbl::ASCII);
        }
    }
    b->EndWrite();
    return b;
}

inline std::unique_ptr<EventBuf> LoginResultBody(bool accepted, const char* text, bool values = false, int32_t a = 0,
                                                 int32_t bval = 0, const char* text2 = nullptr) {
    // The two numbers and text2 depend on values: when it is false, a text2 passed in is not
    // written.
    auto b = std::make_unique<EventBuf>();
    b->BeginWrite();
    b->PutBool(accepted);
    b->PutString(text, enctbl::ASCII);
    if (values) {
        b->PutInt32(a, enctbl::NONE);
        b->PutInt32(bval, enctbl::NONE);
        if (text2) b->PutString(text2, enctbl::ASCII);
    }
    b->EndWrite();
    return b;
}

// A whole type-5 payload holding one login reply.
inline Bytes LoginReplyDatagram(const EncodeBuffer& body) {
    EventBuf d;
    d.BeginWrite();
    LoginReply(d, body);
    End(d);
    d.EndWrite();
    return Bytes(d.GetData(), d.GetData() + d.GetLength());
}

// ---- the client's scripted transport ----
class FakeTransport : public whxm::ClientTransport {
public:
    struct Sent {
        int type;
        Bytes data;
    };
    int Connect(const char* host, int port) override {
        // A null host is recorded as an empty string, since std::string cannot be built from a
        // null pointer.
        connects.emplace_back(host ? host : "");
        lastPort = port;
        state = 1;
        return 1;
    }
    int Send(int type, const void* data, int length) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // The payload is copied, so the caller may reuse its buffer at once.
        sent.push_back({type, Bytes(p, p + length)});
        // Results run from 0 to 254 and start over: the 255th call returns 254 and the 256th
        // returns 0.
        return static_cast<int>(sent.size() - 1) % 255;
    }
    int SetOption(int code, intptr_t value) override {
        options.emplace_back(code, value);
        return 1;
    }
    int RequestWrite() override {
        ++writeRequests;
        return 1;
    }
    void Shutdown() override {
        ++shutdowns;
        state = 7;
    }
    int GetState() const override { return state; }
    void GetStats(whxm::TransportStats* out) override { *out = stats; }
    // Serves as a recognisable non-null value. There is no UDPXcvr at this address, so it must not
    // be dereferenced.
    UDPXcvr* Handle() const override { return reinterpret_cast<UDPXcvr*>(const_cast<FakeTransport*>(this)); }

    std::vector<std::string> connects;
    int lastPort = 0;
    std::vector<Sent> sent;
    std::vector<std::pair<int, intptr_t>> options;
    int writeRequests = 0;
    int shutdowns = 0;
    int state = 0;
    whxm::TransportStats stats;
};

// ---- a receiver that writes everything down ----
struct Event {
    std::string what;
    // The callback's numbers in the order of its parameters, with 0 where it has fewer.
    uint32_t a = 0, b = 0, c = 0;
    Bits buf;
    // Set by Add when the callback had no buffer to hand over. TimeSync, Notify and ReportError
    // bypass Add and leave it false.
    bool null = false;
};

class CaptureReceiver : public EventIF {
public:
    void TimeSync(uint32_t v, uint32_t rtt) override { events.push_back({"TimeSync", v, rtt, 0, {}, false}); }
    void Notify(int code, intptr_t a, intptr_t b) override {
        // Pointer-sized arguments are cut to their low 32 bits, so -1 is recorded as 0xFFFFFFFF.
        events.push_back({"Notify", static_cast<uint32_t>(code), static_cast<uint32_t>(a), static_cast<uint32_t>(b), {}, false});
    }
    void ReportError(const char* text) override {
        Event e;
        e.what = "ReportError";
        // Stored without the terminator and with the bit count left at 0, so tests have to compare
        // the bytes.
        e.buf.bytes.assign(text, text + strlen(text));
        events.push_back(e);
    }
    void ObjectAdd(uint16_t u, uint16_t o, uint16_t t, EncodeBuffer* s) override { Add("ObjectAdd", u, o, t, s); }
    void ObjectRemove(uint16_t u, uint16_t o) override { Add("ObjectRemove", u, o, 0, nullptr); }
    void ObjectUpdate(uint16_t u, uint16_t o, EncodeBuffer* s) override { Add("ObjectUpdate", u, o, 0, s); }
    void UserAdd(uint16_t u, uint32_t v, EncodeBuffer* b) override { Add("UserAdd", u, v, 0, b); }
    void UserRemove(uint16_t u) override { Add("UserRemove", u, 0, 0, nullptr); }
    void UserUpdate(uint16_t u, EncodeBuffer* b) override { Add("UserUpdate", u, 0, 0, b); }
    void GameEvent(EncodeBuffer* e, uint32_t src, uint32_t zero) override { Add("GameEvent", src, zero, 0, e); }
    void ServerNotify(uint8_t kind, EncodeBuffer* b) override {
        Add("ServerNotify", kind, 0, 0, b);
        if (b) {
            // Every buffer handed on is positioned at its first bit.
            positionedAtStart = positionedAtStart && b->m_ptr == 0 && b->m_bit == 7;
        }
    }
    std::vector<Event> events;
    // Once false it stays false: a later buffer at its first bit cannot hide an earlier one that
    // was not.
    bool positionedAtStart = true;

private:
    void Add(const char* what, uint32_t a, uint32_t b, uint32_t c, EncodeBuffer* buf) {
        Event e{what, a, b, c, BitsOf(buf), buf == nullptr};
        if (buf) positionedAtStart = positionedAtStart && buf->m_ptr == 0 && buf->m_bit == 7;
        events.push_back(e);
    }
};

// Strings of a notify body, read from its start.
inline std::vector<std::string> BodyStrings(const Bits& bits, int count) {
    // Bits has no read position, so a buffer is rebuilt around a copy. The extra byte keeps the
    // capacity above zero when the body is empty.
    EventBuf b(static_cast<int>(bits.bytes.size()) + 1);
    std::copy(bits.bytes.begin(), bits.bytes.end(), b.m_data);
    b.m_len = static_cast<int>(bits.bytes.size());
    b.m_lastbits = bits.bits & 7;
    b.BeginRead();
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        char text[256];
        b.GetString(text, sizeof(text), enctbl::ASCII);
        out.emplace_back(text);
    }
    return out;
}

// Turns captured bits back into a buffer set to its first bit, so that a test can read a body
// field by field.
inline std::unique_ptr<EventBuf> BufferOf(const Bits& bits) {
    auto b = std::make_unique<EventBuf>(static_cast<int>(bits.bytes.size()) + 1);
    std::copy(bits.bytes.begin(), bits.bytes.end(), b->m_data);
    b->m_len = static_cast<int>(bits.bytes.size());
    b->m_lastbits = bits.bits & 7;
    b->BeginRead();
    return b;
}

}  // namespace peer

#include "zr/kernel/zrlog.h"

namespace peer {

// Takes the game log's lines for the scope of a test.
class LogCapture : public GameLog {
public:
    // Each capture starts with fresh complaint limits, so that tests stay independent.
    LogCapture() : m_prev(SetGameLog(this)), m_level(g_loglevel) {
        g_loglevel = 10;
        ResetComplaints();
    }
    ~LogCapture() override {
        // Puts back whatever log was active before, so nested captures must end in the reverse
        // order of their start, as local variables do.
        SetGameLog(m_prev);
        g_loglevel = m_level;
    }
    void Write(const char* text) override { lines.emplace_back(text); }
    // Matches a whole line, including its newline.
    bool Has(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
    bool HasPrefix(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    // Declared ahead of m_prev, whose initializer installs this object as the game log, so the
    // vector exists before a line can arrive.
    std::vector<std::string> lines;

private:
    GameLog* m_prev;
    int m_level;
};

}  // namespace peer
