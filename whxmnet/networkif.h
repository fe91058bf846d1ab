// The contracts between the game's network client and the rest of the program.
//
// NetworkIF / WHXMClientIF: what the game (client engine, object engine, scripts) calls on the
// network client. EventIF: what the client delivers to its receiver (the client engine).
// UDPReceiver / ConnectionUDPReceiver: what the UDP transport reports to its user.
//
// The order of the virtual operations is part of the contract: every interface starts with its
// two destructors, and the operations follow in the order declared here. Do not reorder.
//
// Message bodies are EncodeBuffers. A buffer handed to a receiver is positioned for reading; a
// buffer handed to the client is read from its start and copied before the call returns.
#pragma once

#include <cstdint>

#include "zr/encode/encodebuffer.h"
#include "zr/net/udpreceiver.h"

class NetworkIF {
public:
    virtual ~NetworkIF();
    virtual int Connect(const char* server, const char* loginname, const char* password, uint8_t flag) = 0;
    virtual void Close() = 0;
    virtual bool IsConnected() = 0;
    virtual int SetTransportOption(int code, intptr_t value) = 0;
    virtual void AddObject(int nodeid, int objectid, int type, EncodeBuffer* state) = 0;
    virtual void RemoveObject(int nodeid, int objectid) = 0;
    virtual void UpdateObject(int nodeid, int objectid, EncodeBuffer* state) = 0;
    // Not supported by the client: calling it is a broken invariant.
    virtual void UnsupportedCall() = 0;
    // The first argument is ignored by the client.
    virtual void SendGameEvent(int unused, EncodeBuffer* event, uint32_t target) = 0;
    // An empty body is sent when buf is null.
    virtual void SendServerRequest(uint8_t kind, EncodeBuffer* buf) = 0;
    virtual int GetStats(int index) = 0;
    // Forwarded unchanged to EventIF::Notify.
    virtual void Notify(int code, intptr_t a, intptr_t b) = 0;
};

class WHXMClientIF : public NetworkIF {
public:
    ~WHXMClientIF() override;
    virtual bool VerifyPassword(const char* text) = 0;
    virtual void Disconnect(uint32_t reason) = 0;
};

// What the UDP transport reports to its user (UDPReceiver, ConnectionUDPReceiver) lives with
// the transport.

// The receiver of what the server sends. Buffers are read during the call and not kept.
class EventIF {
public:
    virtual ~EventIF();
    virtual void TimeSync(uint32_t serverValue, uint32_t roundTripMs) = 0;
    virtual void Notify(int code, intptr_t a, intptr_t b) = 0;
    virtual void ReportError(const char* text) = 0;
    virtual void ObjectAdd(uint16_t userid, uint16_t objectid, uint16_t type, EncodeBuffer* state) = 0;
    virtual void ObjectRemove(uint16_t userid, uint16_t objectid) = 0;
    virtual void ObjectUpdate(uint16_t userid, uint16_t objectid, EncodeBuffer* state) = 0;
    virtual void UserAdd(uint16_t userid, uint32_t value, EncodeBuffer* buf) = 0;
    virtual void UserRemove(uint16_t userid) = 0;
    virtual void UserUpdate(uint16_t userid, EncodeBuffer* buf) = 0;
    virtual void GameEvent(EncodeBuffer* event, uint32_t source, uint32_t zero) = 0;
    // buf may be null.
    virtual void ServerNotify(uint8_t kind, EncodeBuffer* buf) = 0;
};
