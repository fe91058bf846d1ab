// Reads the network states of the add-on, storage, mission and general items from arbitrary
// bytes. Byte 0 picks the kind (and, for the add-on item, the stack size), the rest is the
// coded state. Whatever an item read, it writes again; a fresh item that reads that back
// writes the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "addons/addonitem.h"
#include "addons/addonmanager.h"
#include "items/inventoryitemmanager.h"
#include "items/itemkinds.h"
#include "zr/encode/encodebuffer.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

InventoryItemManager& Store()
{
    static InventoryItemManager* s_store = [] {
        ParameterTable gun;
        gun.SetParameter("Type", "0");
        gun.SetParameter("MaxAmmo", "50");
        GetAddOnManager()->AddAddOnDef("gun", gun);
        auto* store = new InventoryItemManager;
        store->RegisterItemKind("addon", CreateAddonItem, 2);
        store->RegisterItemKind("storage", CreateStorageItem, 4);
        store->RegisterItemKind("mission", CreateMissionItem, 5);
        store->RegisterItemKind("generalitem", CreateGeneralItem, 0);
        const char* kinds[] = {"addon", "storage", "mission", "generalitem"};
        for (uint32_t i = 0; i < 4; ++i) {
            DefinitionRecord header{kinds[i], kinds[i], "0"};
            ParameterTable t;
            t.SetParameter("AddOn", "gun");
            t.SetParameter("DefaultAmmoQuantity", "10");
            store->AddItemDef(header, t, i + 1);
        }
        return store;
    }();
    return *s_store;
}

void Write(InventoryItemIF* item, EventBuf& out)
{
    out.BeginWrite();
    item->GetState(out);
    out.EndWrite();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) return 0;
    const uint32_t type = data[0] % 4 + 1;
    ItemRef item = Store().CreateItem(type);
    ItemRef fresh = Store().CreateItem(type);
    Check(item && fresh);
    item->m_quantity = fresh->m_quantity = (data[0] >> 2) % 5;

    // An exact-size heap copy, so that a read past its end is caught.
    std::vector<uint8_t> copy(data + 1, data + size);
    EncodeBuffer in;
    uint8_t* bytes = copy.empty() ? nullptr : static_cast<uint8_t*>(malloc(copy.size()));
    if (bytes) std::memcpy(bytes, copy.data(), copy.size());
    in.SetBuffer(bytes, static_cast<int>(copy.size()));
    in.BeginRead();
    item->SetState(in);

    EventBuf first, second;
    Write(item.Get(), first);
    first.BeginRead();
    fresh->SetState(first);
    Write(fresh.Get(), second);
    Check(first.GetBitLength() == second.GetBitLength());
    Check(first.GetLength() == 0 || std::memcmp(first.m_data, second.m_data, first.GetLength()) == 0);
    free(bytes);
    return 0;
}
