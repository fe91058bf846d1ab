// Power-ups: collectable items floating in space. A power-up knows the item type and quantity
// it gives, expires after its time-out and reports the ships of other nodes that touch it, both
// as local game events for the scripts: kind 2 (touched) with the 14-byte record
// {item type u32, quantity i32, ship node id u16, power-up id u32} packed without gaps and two
// zero bytes; kind 3 (timed out) with the power-up's 32-bit id followed by zeros. Either is
// passed as a 16-byte localevent::Values record.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "oe/eventbaseclient.h"
#include "oeobjects/stdobject.h"

class EncodeBuffer;
class ParameterTable;

// A massless standard object.
class SoftObject : public StdObject {
public:
    explicit SoftObject(ParameterTable* params);
    SoftObject(const SoftObject& other) = default;
    Object* Clone() override { return new SoftObject(*this); }
};

class PowerUpObject : public SoftObject {
public:
    static constexpr float kDefaultTimeout = 1000.0f;
    // Local game event kinds.
    static constexpr int kEventTouched = 2;
    static constexpr int kEventTimedOut = 3;

    // Reads "ItemType" and "Timeout"; quantity 1.
    explicit PowerUpObject(ParameterTable* params);
    // Copies item type, quantity and time-out; no stored state.
    PowerUpObject(const PowerUpObject& other);

    Object* Clone() override { return new PowerUpObject(*this); }
    // The standard tick; the time-out runs down and raises kind 3 once when it ends.
    void UpdateLocal() override;
    // The networked object's fields, then item type and quantity.
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    // A ship of another node raises kind 2.
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    // 12 / 13 (get / set quantity), 38 / 39 (set / get item type), 73 / 74 (get / set the
    // time-out), 82 (append the stored state to an EncodeBuffer; 0 without one), 83 (store a
    // copy of an EncodeBuffer's bits; an empty one clears it and answers 0). Setting quantity
    // or item type queues an update while in the world. Others: the standard object's.
    int32_t Do(uint32_t code, va_list args) override;
    // "Timeout" only while the time-out runs; "ItemType" when given and not empty.
    void ReadParameters(ParameterTable* params) override;

    bool HasStoredState() const { return !m_stored.empty(); }

    uint32_t itemType = 0;
    int32_t quantity = 1;
    float timeout = kDefaultTimeout;

    // The record of kind 2 as the scripts receive it.
    static localevent::Values TouchRecord(uint32_t itemType, int32_t quantity, uint16_t shipNode, uint32_t powerUpId);

private:
    void ReadItemType(ParameterTable* params);
    void QueueUpdate();

    // A copy of an item's encoded state: its bytes and the used bits of the last byte.
    std::vector<uint8_t> m_stored;
    int32_t m_storedLastBits = 0;
};
