/*
 * Implements the storage, mission and general item classes and the creators that wrap a new item
 * in a counted record. Callers reach an item's data through Do, where the code fixes the type of
 * the argument; codes a class does not handle go to GenericInventoryItem with the argument list
 * still unread. Data texts are private copies, freed by the destructor. GetState writes into the
 * buffer and SetState reads from it, so both must keep the same order and encoding tables. Clones
 * start without the data text.
 */
#include "items/itemkinds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oe/paramtable.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrmalloc.h"

namespace {

int32_t ReadSigned(const char* text, int32_t fallback)
{
    if (!text) return fallback;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Text without a leading number gives the fallback, while trailing text is ignored: "12abc"
    // reads as 12.
    return end == text ? fallback : static_cast<int32_t>(v);
}

// Replaces the copy unless it already holds an equal text. A null text clears it.
void SetDataText(char*& own, const char* text)
{
    // Also covers a caller passing back the pointer it got from ITEM_GET_DATA; freeing first would
    // leave nothing to copy.
    if (own && text && std::strcmp(own, text) == 0) return;
    if (!own && !text) return;
    ZRfree(own);
    own = text ? ZRstrdup(text) : nullptr;
}

template <typename T>
ItemRef Create(uint32_t typeId, const ParameterTable& params)
{
    return ItemRef::New(new T(typeId, params));
}

const char* OrEmpty(const char* s) { return s ? s : ""; }
// A null data text goes into the network state as this word, and SetState stores it as ordinary
// text. GeneralItem::Merge compares through this function too, so both forms count as equal.
const char* OrNull(const char* s) { return s ? s : "(null)"; }

}  // namespace

ItemRef CreateGenericInventoryItem(uint32_t typeId, const ParameterTable& params)
{
    return Create<GenericInventoryItem>(typeId, params);
}
ItemRef CreateStorageItem(uint32_t typeId, const ParameterTable& params) { return Create<StorageItem>(typeId, params); }
ItemRef CreateMissionItem(uint32_t typeId, const ParameterTable& params) { return Create<MissionItem>(typeId, params); }
ItemRef CreateGeneralItem(uint32_t typeId, const ParameterTable& params) { return Create<GeneralItem>(typeId, params); }

// ---- StorageItem ----------------------------------------------------------------------------

StorageItem::StorageItem(uint32_t typeId, const ParameterTable& params) : GenericInventoryItem(typeId, params)
{
    // The base constructor cannot reach this class's ReadParameters override, so the storage
    // values are read here.
    ReadOwnParameters(params);
}

// A copy starts with location 0 and no data text; copying the text pointer would make both
// destructors free it.
StorageItem::StorageItem(const StorageItem& o)
    : GenericInventoryItem(o), m_cargo(o.m_cargo), m_purchaseAmount(o.m_purchaseAmount)
{
}

StorageItem::~StorageItem() { ZRfree(m_storagedata); }

ItemRef StorageItem::Clone() { return ItemRef::New(new StorageItem(*this)); }

void StorageItem::ReadOwnParameters(const ParameterTable& params)
{
    m_cargo = ReadSigned(params.GetParameter("Cargo"), -1);
    m_purchaseAmount = ReadSigned(params.GetParameter("PurchaseAmount"), 0);
}

void StorageItem::ReadParameters(const ParameterTable& params)
{
    GenericInventoryItem::ReadParameters(params);
    ReadOwnParameters(params);
}

int32_t StorageItem::Capacity() const
{
    const double q = m_quantity;
    // Cargo 100, purchase amount 50 and quantity 3 give 100 + 2 x 50 = 200. Below quantity 1 the
    // cargo stands alone, which is -1 when the definition has no Cargo parameter.
    const double c = static_cast<double>(m_cargo) + (q >= 1.0 ? (q - 1.0) * static_cast<double>(m_purchaseAmount) : 0.0);
    // Clamped because casting a value outside the int32_t range is undefined. The negated test
    // also catches NaN, which fails every such comparison.
    if (!(c > -2147483648.0)) return INT32_MIN;
    if (c >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(c);
}

int32_t StorageItem::CargoInUse()
{
    // Prototypes have id 0; for them the scripts are not asked.
    if (m_itemId == 0) return 0;
    // Products are formed in 64 bits. Listed items whose container is another item are skipped; 3
    // of volume 2 and 5 of volume 4 directly inside give 26.
    uint64_t sum = 0;
    // The iteration state lives in the scripts; a bound keeps a script that never ends its
    // list from holding the game.
    size_t steps = 0;
    for (ItemRef it = LookupFirstInventoryItem(m_itemId); it && steps < 1000000; it = LookupNextInventoryItem(), ++steps)
        if (it->GetContainer() == m_itemId) sum += static_cast<uint64_t>(it->GetQuantity()) * it->m_volume;
    return static_cast<int32_t>(sum);
}

uint32_t StorageItem::Do(uint32_t code, va_list args)
{
    switch (code) {
    case ITEM_GET_EXTENDED_DESC: {
        std::string* out = va_arg(args, std::string*);
        if (!m_longDesc) return 0;
        if (out) out->append(m_longDesc);
        return 1;
    }
    case ITEM_GET_MAX_CARGO:
        if (int32_t* out = va_arg(args, int32_t*)) *out = Capacity();
        return 1;
    case ITEM_GET_CUR_CARGO:
        if (int32_t* out = va_arg(args, int32_t*)) *out = CargoInUse();
        return 1;
    case ITEM_GET_STORAGE_LOCATION:
        if (uint32_t* out = va_arg(args, uint32_t*)) *out = m_storageLocation;
        return 1;
    case ITEM_SET_STORAGE_LOCATION:
        if (const uint32_t* in = va_arg(args, const uint32_t*)) m_storageLocation = *in;
        return 1;
    case ITEM_GET_DATA:
        // Hands out the item's own buffer, which is freed when a different text is set or the item
        // is deleted. A null target is skipped and still answers 1.
        if (const char** out = va_arg(args, const char**)) *out = m_storagedata;
        return 1;
    case ITEM_SET_DATA: SetDataText(m_storagedata, va_arg(args, const char*)); return 1;
    default: return GenericInventoryItem::Do(code, args);
    }
}

// Only the location travels; the data text is not part of this state.
void StorageItem::SetState(EncodeBuffer& buf) { m_storageLocation = buf.GetUInt32(enctbl::NONE); }
void StorageItem::GetState(EncodeBuffer& buf) { buf.PutUInt32(m_storageLocation, enctbl::NONE); }

// ---- MissionItem ----------------------------------------------------------------------------

MissionItem::~MissionItem() { ZRfree(m_missiondata); }

ItemRef MissionItem::Clone() { return ItemRef::New(new MissionItem(*this)); }

uint32_t MissionItem::Do(uint32_t code, va_list args)
{
    switch (code) {
    case ITEM_GET_EXTENDED_DESC: return 0;
    case ITEM_GET_DATA:
        if (const char** out = va_arg(args, const char**)) *out = m_missiondata;
        return 1;
    case ITEM_SET_DATA: SetDataText(m_missiondata, va_arg(args, const char*)); return 1;
    default: return GenericInventoryItem::Do(code, args);
    }
}

void MissionItem::SetState(EncodeBuffer& buf)
{
    std::vector<char> text(kMissionDataMax + 1);
    buf.GetString(text.data(), static_cast<int>(text.size()), enctbl::ASCII);
    SetDataText(m_missiondata, text.data());
}

void MissionItem::GetState(EncodeBuffer& buf) { buf.PutString(OrNull(m_missiondata), enctbl::ASCII); }

// ---- GeneralItem ----------------------------------------------------------------------------

GeneralItem::GeneralItem(uint32_t typeId, const ParameterTable& params) : GenericInventoryItem(typeId, params)
{
    // Drops any text pointers left by the base constructor. From here on each is null or equal to
    // its own copy, which SetOwnText keeps in step.
    m_name = m_desc = m_longDesc = m_icon = nullptr;
}

GeneralItem::GeneralItem(const GeneralItem& o) : GenericInventoryItem(o)
{
    // A pointer copied from the other item would refer to that item's buffer and dangle once it is
    // freed.
    m_name = m_desc = m_longDesc = m_icon = nullptr;
}

GeneralItem::~GeneralItem()
{
    ZRfree(m_data);
    ClearOwnTexts();
}

void GeneralItem::ClearOwnTexts()
{
    SetOwnText(m_ownName, m_name, nullptr);
    SetOwnText(m_ownDesc, m_desc, nullptr);
    SetOwnText(m_ownLongDesc, m_longDesc, nullptr);
    SetOwnText(m_ownIcon, m_icon, nullptr);
}

void GeneralItem::SetOwnText(char*& own, const char*& ref, const char* text)
{
    // Copied before the free, since text may be the current own copy.
    char* copy = text ? ZRstrdup(text) : nullptr;
    ZRfree(own);
    own = copy;
    ref = copy;
}

ItemRef GeneralItem::Clone() { return ItemRef::New(new GeneralItem(*this)); }

uint32_t GeneralItem::Do(uint32_t code, va_list args)
{
    switch (code) {
    case ITEM_GET_DATA:
        if (const char** out = va_arg(args, const char**)) *out = m_data;
        return 1;
    case ITEM_SET_DATA: SetDataText(m_data, va_arg(args, const char*)); return 1;
    case ITEM_SET_NAME: SetOwnText(m_ownName, m_name, va_arg(args, const char*)); return 1;
    case ITEM_SET_DESC: SetOwnText(m_ownDesc, m_desc, va_arg(args, const char*)); return 1;
    case ITEM_SET_LONGDESC: SetOwnText(m_ownLongDesc, m_longDesc, va_arg(args, const char*)); return 1;
    case ITEM_SET_ICON: SetOwnText(m_ownIcon, m_icon, va_arg(args, const char*)); return 1;
    case ITEM_GET_PRICE:
        if (int32_t* out = va_arg(args, int32_t*)) *out = m_price;
        return 1;
    case ITEM_SET_PRICE: m_price = va_arg(args, int32_t); return 1;
    default: return GenericInventoryItem::Do(code, args);
    }
}

uint32_t GeneralItem::Merge(InventoryItemIF* other, uint32_t n)
{
    // Price, volume, long description and icon are not compared, so a difference in those does not
    // stop the merge here.
    if (!other || other->m_typeId != m_typeId || other->m_classType != m_classType ||
        other->m_classSubtype != m_classSubtype || other->m_mass != m_mass)
        return 0;
    const char* otherData = nullptr;
    other->Do(ITEM_GET_DATA, &otherData);
    if (std::strcmp(OrNull(m_data), OrNull(otherData)) != 0) return 0;
    if (std::strcmp(OrEmpty(m_name), OrEmpty(other->m_name)) != 0) return 0;
    if (std::strcmp(OrEmpty(m_desc), OrEmpty(other->m_desc)) != 0) return 0;
    return GenericInventoryItem::Merge(other, n);
}

ItemRef GeneralItem::Split(uint32_t n)
{
    ItemRef copy = GenericInventoryItem::Split(n);
    if (!copy) return copy;
    // A copied GeneralItem starts without texts and with price 0, so they are set again here. The
    // setters duplicate each string, so the two stacks share no buffer.
    if (m_data) copy->Do(ITEM_SET_DATA, m_data);
    if (m_name) copy->Do(ITEM_SET_NAME, m_name);
    if (m_desc) copy->Do(ITEM_SET_DESC, m_desc);
    if (m_longDesc) copy->Do(ITEM_SET_LONGDESC, m_longDesc);
    if (m_icon) copy->Do(ITEM_SET_ICON, m_icon);
    copy->Do(ITEM_SET_PRICE, m_price);
    return copy;
}

void GeneralItem::GetState(EncodeBuffer& buf)
{
    buf.PutString(OrNull(m_data), enctbl::ASCII);
    buf.PutString(OrEmpty(m_name), enctbl::ASCII);
    buf.PutString(OrEmpty(m_desc), enctbl::ASCII);
    buf.PutString(OrEmpty(m_longDesc), enctbl::ASCII);
    buf.PutString(OrEmpty(m_icon), enctbl::ASCII);
    // A negative price survives the unsigned form: -5 goes out as 4294967291 and SetState casts it
    // back to -5.
    buf.PutUInt32(static_cast<uint32_t>(m_price), enctbl::SCORE);
    buf.PutUInt32(m_volume, enctbl::SCORE);
    buf.PutFloat32(enctbl::FLOAT1_E, m_mass);
}

void GeneralItem::SetState(EncodeBuffer& buf)
{
    // One buffer serves all five strings, so each is copied before the next read overwrites it. A
    // name or description that was null comes back as an empty string, which Merge treats as equal
    // to null.
    char text[kGeneralTextMax + 1];
    buf.GetString(text, sizeof text, enctbl::ASCII);
    SetDataText(m_data, text);
    buf.GetString(text, sizeof text, enctbl::ASCII);
    SetOwnText(m_ownName, m_name, text);
    buf.GetString(text, sizeof text, enctbl::ASCII);
    SetOwnText(m_ownDesc, m_desc, text);
    buf.GetString(text, sizeof text, enctbl::ASCII);
    SetOwnText(m_ownLongDesc, m_longDesc, text);
    buf.GetString(text, sizeof text, enctbl::ASCII);
    SetOwnText(m_ownIcon, m_icon, text);
    m_price = static_cast<int32_t>(buf.GetUInt32(enctbl::SCORE));
    m_volume = buf.GetUInt32(enctbl::SCORE);
    m_mass = buf.GetFloat32(enctbl::FLOAT1_E);
}
