// Fuzzes the UDP transport's datagram parsing. The input is a list of datagrams, each one
// length byte followed by that many bytes. The first input byte chooses the starting point:
// bit 0 brings the transport to the established state first (with a scripted handshake),
// bit 1 accepts control values, bit 2 fixes the packet size. Every datagram goes through the
// header parser on its own and then through the transport, which has no socket, so whatever
// it answers goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zr/events/eventloop.h"
#include "zr/net/udpxcvr.h"

namespace {

class SinkReceiver : public UDPReceiver {
public:
    int OnPacket(UDPXcvr*, int, const uint8_t* payload, int length) override {
        // Touch every byte: the payload must lie inside the datagram.
        for (int i = 0; i < length; ++i) sum += payload[i];
        return 1;
    }
    int OnCanSend(UDPXcvr* x, int room) override {
        uint8_t b[16] = {};
        return room > 16 && x->Send(5, b, 16) >= 0;
    }
    int OnControl(int code, void* value) override {
        if (code == 2) sum += *static_cast<uint32_t*>(value);
        return 0;
    }
    unsigned sum = 0;
};

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static uint64_t fakeNow = 1000000;
    EventLoop loop([] { return fakeNow; });
    SinkReceiver receiver;
    UDPXcvr* x = new UDPXcvr(&loop, &receiver);
    const uint8_t mode = data[0];
    if (mode & 2) x->SetOption(6, 1);
    if (mode & 4) x->SetOption(8, 400);
    if (mode & 1) {
        // The listening side's handshake with a requested size: the search ends at once.
        std::vector<uint8_t> req = {0x10, 253, 0};
        Put32(req, 0x12345678u);
        Put32(req, 600);
        x->NoteReceived(req.data(), int(req.size()));
        std::vector<uint8_t> confirm = {0x10, 255, 1};
        Put32(confirm, x->GetOwnCookie());
        x->NoteReceived(confirm.data(), int(confirm.size()));
    }
    size_t pos = 1;
    while (pos < size) {
        const size_t len = data[pos++];
        const size_t take = len < size - pos ? len : size - pos;
        // An exact-size copy so that any read past the datagram is caught.
        std::vector<uint8_t> d(data + pos, data + pos + take);
        pos += take;
        UdpHeader h;
        if (ParseUdpHeader(d.data(), d.size(), &h)) {
            if (h.headerLength + h.payloadLength != int(d.size())) __builtin_trap();
        }
        x->NoteReceived(d.data(), int(d.size()));
        fakeNow += 700;
        loop.RunTimers();
        x->HandleWriteReady();
    }
    x->Release();
    return 0;
}
