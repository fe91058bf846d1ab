// What the reliable UDP transport reports to its user, and how a listening socket asks whether
// a new peer is wanted.
#pragma once

#include <cstdint>

class UDPXcvr;

// The receiver of one transport's callbacks. The transport passed in is a counted handle: the
// transport holds a reference of its own for the duration of each callback, and a receiver that
// keeps the pointer takes a reference with AddRef.
class UDPReceiver {
public:
    virtual ~UDPReceiver() = default;
    virtual int OnPacket(UDPXcvr* xcvr, int type, const uint8_t* payload, int length) = 0;
    virtual int OnBadPacket(UDPXcvr* xcvr, void* unused, int length, int error) { return 0; }
    virtual void OnDisconnect(UDPXcvr* xcvr) {}
    virtual void OnConnect(UDPXcvr* xcvr) {}
    virtual int OnCanSend(UDPXcvr* xcvr, int room) { return 0; }
    virtual int OnSendQueueEmpty(UDPXcvr* xcvr) { return 1; }
    virtual int OnControl(int code, void* value) { return 0; }
};

// Asked by a listening socket for every new peer ("%d.%d.%d.%d:%d"); null refuses it.
class ConnectionUDPReceiver {
public:
    virtual ~ConnectionUDPReceiver() = default;
    virtual UDPReceiver* OnNewConnection(const char* peer) = 0;
};
