// Feeds arbitrary bytes to the TCP framing (two-byte big-endian length, then the payload)
// through a real socket pair, in chunks whose sizes the first byte chooses. Every packet handed
// on lies within what was sent, no frame exceeds the payload bound, and the end of the stream
// is reported once.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zr/kernel/zrlog.h"
#include "zr/net/netsock.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

class Framing : public ZRPacketTCP {
public:
    Framing(int fd) : ZRPacketTCP(fd, kWantRead) {}
    void OnPacket(const uint8_t* data, int length) override
    {
        if (length < 0 || length > kMaxPayload || !data)
            std::abort();
        consumed += size_t(length) + 2;
        packets.emplace_back(data, data + length);
    }
    void OnDisconnect() override { ++disconnects; }
    size_t consumed = 0;
    int disconnects = 0;
    std::vector<std::vector<uint8_t>> packets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static bool once = (SetGameLog(&log), true);
    (void)once;
    if (size < 1)
        return 0;
    const size_t chunk = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        std::abort();
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    Framing in(sv[0]);
    size_t sent = 0;
    while (sent < size && in.fd >= 0) {
        const size_t n = size - sent < chunk ? size - sent : chunk;
        if (write(sv[1], data + sent, n) != ssize_t(n))
            std::abort();
        sent += n;
        in.OnReadable();
        if (in.FillCount() < 0 || in.FillCount() > ZRPacketTCP::kBufferSize || in.consumed > sent)
            std::abort();
    }
    close(sv[1]);
    in.OnReadable();
    if (in.disconnects != 1 || in.consumed > size)
        std::abort();
    // Each packet is the bytes of its frame in the stream.
    size_t at = 0;
    for (const auto& p : in.packets) {
        if (at + 2 + p.size() > size || size_t(data[at]) * 256 + data[at + 1] != p.size())
            std::abort();
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] != data[at + 2 + i])
                std::abort();
        at += 2 + p.size();
    }
    return 0;
}
