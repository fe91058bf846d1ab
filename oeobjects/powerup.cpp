/*
 * Runs a power-up's life: it takes the item type and time-out from parameters, counts the time-out
 * down in UpdateLocal and reports expiry and touches through LocalGameEvent. These methods raise
 * the events but do not themselves hand over the item. Item type and quantity travel in the
 * network state; the time-out and the stored item state are not written to it.
 */
#include "oeobjects/powerup.h"

#include <cstring>

#include "items/inventoryitemmanager.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/defkeys.h"
#include "oeobjects/docommand.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"

SoftObject::SoftObject(ParameterTable* params) : StdObject(params)
{
    mass = 0.0f;
    invMass = 0.0f;
}

PowerUpObject::PowerUpObject(ParameterTable* params) : SoftObject(params)
{
    ReadItemType(params);
    timeout = ReadDefFloat(params, "Timeout", kDefaultTimeout);
}

PowerUpObject::PowerUpObject(const PowerUpObject& other)
    : SoftObject(other), itemType(other.itemType), quantity(other.quantity), timeout(other.timeout)
{
}

// A missing or empty name keeps the current type, but a name given while there is no item manager
// sets it to 0.
void PowerUpObject::ReadItemType(ParameterTable* params)
{
    const char* name = params ? params->GetParameter("ItemType") : nullptr;
    if (!name || !*name) return;
    InventoryItemManager* items = GetInventoryItemManager();
    itemType = items ? items->ItemNameToType(name) : 0;
}

void PowerUpObject::ReadParameters(ParameterTable* params)
{
    SoftObject::ReadParameters(params);
    // The remaining time serves as the default, so a table without the key changes nothing, and a
    // re-read does not restart an expired power-up.
    if (timeout > 0.0f) timeout = ReadDefFloat(params, "Timeout", timeout);
    ReadItemType(params);
}

localevent::Values PowerUpObject::TouchRecord(uint32_t itemType, int32_t quantity, uint16_t shipNode,
                                              uint32_t powerUpId)
{
    // The id starts at offset 10, where a plain struct would pad it to 12, so the fields are
    // copied in one by one.
    uint8_t packed[sizeof(localevent::Values)] = {};
    std::memcpy(packed, &itemType, 4);
    std::memcpy(packed + 4, &quantity, 4);
    std::memcpy(packed + 8, &shipNode, 2);
    std::memcpy(packed + 10, &powerUpId, 4);
    localevent::Values record;
    std::memcpy(&record, packed, sizeof record);
    return record;
}

void PowerUpObject::UpdateLocal()
{
    SoftObject::UpdateLocal();
    // Zero or less means stopped, which keeps the event from repeating: 0.05 left and a step of
    // 0.1 give -0.05, the event is raised, and the next tick returns here.
    if (timeout <= 0.0f) return;
    timeout -= OEStep();
    if (timeout > 0.0f) return;
    if (EventBaseClient* client = GetEventClient()) {
        const localevent::Values record{{GetID(), 0, 0, 0}};
        client->LocalGameEvent(kEventTimedOut, &record);
    }
}

void PowerUpObject::OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point)
{
    SoftObject::OnCollision(other, impact, second, normal, point);
    if (!other || other->genericType != kGenericShip) return;
    ObjectEngine* engine = GetObjectEngine();
    EventBaseClient* client = GetEventClient();
    if (!engine || !client || other->nodeid == engine->GetNodeID()) return;
    const localevent::Values record = TouchRecord(itemType, quantity, other->nodeid, GetID());
    client->LocalGameEvent(kEventTouched, &record);
}

void PowerUpObject::QueueUpdate()
{
    if (!IsValid()) return;
    if (ObjectEngine* engine = GetObjectEngine()) engine->QueueUpdate(this);
}

int32_t PowerUpObject::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 12:
        return AnswerValue(args, quantity);
    case 13:
        TakeValue(args, quantity);
        // Quantity and item type are part of WriteState, so changing them queues an update; the
        // time-out set by 74 is not sent and queues none.
        QueueUpdate();
        return 1;
    case 38:
        TakeValue(args, itemType);
        QueueUpdate();
        return 1;
    case 39:
        return AnswerValue(args, itemType);
    case 73:
        return AnswerValue(args, timeout);
    case 74:
        return TakeValue(args, timeout);
    case 82: {
        auto* out = va_arg(args, EncodeBuffer*);
        if (m_stored.empty() || !out) return 0;
        EncodeBuffer view;
        view.SetBuffer(m_stored.data(), static_cast<int>(m_stored.size()));
        view.m_lastbits = m_storedLastBits;
        out->Concatenate(view, 0, 0);
        return 1;
    }
    case 83: {
        auto* in = va_arg(args, const EncodeBuffer*);
        // Cleared before the check, so a null or empty buffer also removes the old copy.
        m_stored.clear();
        m_storedLastBits = 0;
        if (!in || in->GetLength() <= 0 || !in->GetData()) return 0;
        m_stored.assign(in->GetData(), in->GetData() + in->GetLength());
        m_storedLastBits = in->GetLastBits();
        return 1;
    }
    default:
        return SoftObject::Do(code, args);
    }
}

void PowerUpObject::WriteState(EncodeBuffer& buf)
{
    // Goes straight to WHXMObject, past SoftObject and StdObject; ReadState does the same, and the
    // two must stay matched.
    WHXMObject::WriteState(buf);
    buf.PutUInt32(itemType, enctbl::NONE);
    buf.PutUInt32(static_cast<uint32_t>(quantity), enctbl::NONE);
}

void PowerUpObject::ReadState(EncodeBuffer& buf)
{
    WHXMObject::ReadState(buf);
    // Both values are read even when the state is rejected, so the buffer still moves past them;
    // they are assigned only after the check.
    const uint32_t type = buf.GetUInt32(enctbl::NONE);
    const int32_t count = static_cast<int32_t>(buf.GetUInt32(enctbl::NONE));
    if (StateRejected()) {
        LogComplaint("weird: power-up %d:%d state with a number that is not finite or out of the world, ignored\n",
                  nodeid, objectid);
        return;
    }
    itemType = type;
    quantity = count;
}
