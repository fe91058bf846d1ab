// The accepting side of the reliable UDP transport: one datagram socket bound to a known port,
// shared by any number of peers, each with its own server-side UDPXcvr.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "zr/events/eventloop.h"
#include "zr/net/udpreceiver.h"

class UDPXcvr;

class UDPListen : public IO_Event {
public:
    UDPListen(EventLoop* loop, ConnectionUDPReceiver* receiver, int port);
    ~UDPListen() override;
    UDPListen(const UDPListen&) = delete;
    UDPListen& operator=(const UDPListen&) = delete;

    void OnReadable() override;
    void OnWritable() override;

    // Shuts the peer down and takes it out of the table.
    void RemovePeer(UDPXcvr* xcvr);

    bool IsOpen() const { return fd >= 0; }
    EventLoop* GetLoop() const { return m_loop; }
    // The peer of this IPv4 address and port, or null.
    UDPXcvr* FindPeer(const sockaddr_in& address) const;
    size_t TableSize() const { return m_table.size(); }
    size_t WriteListLength() const { return m_writeList.size(); }

    // Used by the server-side transports.
    void ScheduleWrite(UDPXcvr* xcvr, bool front);
    void UnscheduleWrite(UDPXcvr* xcvr);

    // The peer table's hash of an address and port as they stand in a socket address.
    static uint32_t HashKey(uint32_t addressBytes, uint16_t portBytes);

private:
    struct Entry {
        uint32_t address;  // as stored in sin_addr
        uint16_t port;     // as stored in sin_port
        UDPXcvr* xcvr;     // counted reference; null = empty or removed
        int next;          // next entry of the chain, -1 = none
        bool used;         // holds a key (possibly with a null transport)
    };

    int Lookup(uint32_t address, uint16_t port) const;
    void Set(uint32_t address, uint16_t port, UDPXcvr* xcvr);
    void Insert(uint32_t address, uint16_t port, UDPXcvr* xcvr);
    void Rebuild();
    int MainPosition(uint32_t address, uint16_t port) const;

    EventLoop* m_loop;
    IO_EventNode* m_node = nullptr;
    ConnectionUDPReceiver* m_receiver;
    std::vector<Entry> m_table;
    int m_free = 0;
    std::deque<UDPXcvr*> m_writeList;
};
