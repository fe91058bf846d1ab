// Socket helpers shared by the transports: name lookup on a thread of its own with a time-out,
// datagram sockets, address texts, and the small TCP layer (plain, listening and
// length-framed sockets) that lives in the event loop.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zr/events/eventloop.h"

struct addrinfo;

// Name lookup. The lookup runs getaddrinfo on its own thread; the caller checks every 100 ms
// whether it finished and gives up after (time-out setting * 10) checks. The setting is in
// seconds, 30 at start.
void SetGetaddrinfoTimeout(int seconds);
int GetGetaddrinfoTimeout();

// Resolves host and port for the socket type, protocol and family hint (0 any family). An IPv6
// result wins over IPv4 ones; otherwise the last IPv4 result is taken. Answers 1 with the
// address in out (cleared first), or 0 (logged).
int ResolveAddress(sockaddr_storage* out, const char* host, int port, int socketType, int protocol,
                   int family);

// The function the lookup thread calls in place of getaddrinfo; null restores getaddrinfo.
// The results it hands back are released with freeaddrinfo unless a matching release function
// is given. Tests use it to simulate slow lookups and mixed-family answers.
using AddressLookupFn = int (*)(const char* host, const char* service, const addrinfo* hints,
                                addrinfo** result);
using AddressReleaseFn = void (*)(addrinfo* result);
void SetAddressLookupFunction(AddressLookupFn lookup, AddressReleaseFn release);

// A UDP socket of the family; with a nonzero port also address reuse and a bind to that port
// on every IPv4 address. Answers the descriptor or -1 (logged).
int MakeDatagramSocket(int port, int family);
void SetNonBlocking(int fd);
void SetBroadcast(int fd);
// Asks the system to refuse datagrams longer than the path allows (EMSGSIZE) instead of
// fragmenting them.
void SetDontFragment(int fd, int family);

// Socket address length for the family: 28 for IPv6, 16 otherwise.
socklen_t AddressLength(const sockaddr_storage& address);

// "%s:%d" of the connected peer; 1, or 0 when getpeername fails.
int PeerAddressText(int fd, char* buffer, size_t size);
// Numeric text of an IPv4 or IPv6 address and its port; "?" and port -1 for another family;
// the system's error text on a conversion failure. Answers whether the conversion worked.
bool AddressText(const sockaddr* address, char* buffer, size_t size, int* port);

// A non-blocking TCP socket living in the event loop. The owner registers it with the loop and
// takes it out again; destruction stops watching and closes an open descriptor.
class ZRTCP : public IO_Event {
public:
    ZRTCP();
    ZRTCP(int fd, int mask);
    ~ZRTCP() override;
    ZRTCP(const ZRTCP&) = delete;
    ZRTCP& operator=(const ZRTCP&) = delete;

    void OnReadable() override {}
    void OnWritable() override {}
    virtual bool IsOpen() const { return fd >= 0; }

    // 1 connected or connecting, 0 failure (logged), -1 host name not resolved.
    int Connect(const char* host, int port);
    // The system's text for the socket's pending error, or null when there is none.
    const char* GetSocketError();
    int GetSocketErrorCode();
    // Stops watching and closes the descriptor.
    void CloseSocket();

    sockaddr_storage m_peer;
};

// A listening IPv4 TCP socket on every local address; accepted connections go to OnAccept.
class ZRTCPListen : public ZRTCP {
public:
    explicit ZRTCPListen(int port);
    void OnReadable() override;
    virtual void OnAccept(int fd, const sockaddr_in& address) = 0;
};

// A TCP socket that frames messages with a 16-bit big-endian length (at most 8190 bytes).
class ZRPacketTCP : public ZRTCP {
public:
    static constexpr int kBufferSize = 8192;
    static constexpr int kMaxPayload = 8190;

    ZRPacketTCP() = default;
    ZRPacketTCP(int fd, int mask) : ZRTCP(fd, mask) {}

    void OnReadable() override;
    virtual void OnPacket(const uint8_t* data, int length) = 0;
    virtual void OnDisconnect() = 0;

    int Connect(const char* host, int port);
    // Most bytes of frames kept for a socket that cannot take them yet.
    static constexpr size_t kMaxPending = 65536;

    // 1 when the frame went out or is kept whole to follow the frames before it (what the
    // socket does not take at once leaves when it becomes writable); 0 when the frame is too
    // large, the send failed, or kMaxPending bytes are already waiting. Never raises
    // SIGPIPE: a reset or closed peer is a failed send.
    int SendPacket(const void* data, int length);
    // Sends what is kept; a failure other than would-block closes the connection. With nothing
    // kept (the connection has just completed) it stops watching for writability.
    void OnWritable() override;

    int FillCount() const { return m_fill; }
    size_t PendingBytes() const { return m_pending.size() - m_pendingSent; }

private:
    // Sends kept bytes: true when nothing is left over or the rest waits for the socket.
    bool FlushPending();

    uint8_t m_buffer[kBufferSize];
    int m_fill = 0;
    std::vector<uint8_t> m_pending;
    size_t m_pendingSent = 0;
};
