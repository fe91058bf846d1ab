/*
 * Backs the ship item with six damage counters and one counted reference to a ship object, which
 * the destructor gives up through ReleaseShip.
 */
#include "items/shipitem.h"

#include "oe/object.h"

ShipItem::~ShipItem() { ReleaseShip(); }

uint32_t ShipItem::Do(uint32_t code, va_list args)
{
    if (code != ITEM_GET_DAMAGE && code != ITEM_SET_DAMAGE) return GenericInventoryItem::Do(code, args);
    // Each counter takes one pointer argument, so the caller passes six in order; a null one is
    // still consumed and skips its counter.
    for (uint32_t& part : m_damage) {
        uint32_t* p = va_arg(args, uint32_t*);
        if (!p) continue;
        if (code == ITEM_GET_DAMAGE)
            *p = part;
        else
            part = *p;
    }
    return code == ITEM_GET_DAMAGE ? 1 : 0;
}

ItemRef ShipItem::Clone() { return ItemRef::New(new ShipItem(*this)); }

void ShipItem::ReleaseShip()
{
    if (Object* ship = m_ship) {
        m_ship = nullptr;
        ship->Release();
    }
    m_shipCompanion = 0;
}

Object* ShipItem::CreateShip(InventoryItemRef*, const gvector&, const quaternion&, const gvector&, const gvector&)
{
    return nullptr;
}

ItemRef CreateShipItem(uint32_t typeId, const ParameterTable& params)
{
    return ItemRef::New(new ShipItem(typeId, params));
}
