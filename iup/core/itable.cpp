/*
 * Stores key/value items in an array of buckets, each a small growable array searched in order. A
 * key is reduced to a 64-bit index, the text hash for string tables or the address for pointer
 * tables, and that index modulo the bucket count picks the bucket. Lookup, insertion and removal
 * share this path, so the index kept in an item must stay the one its key produces. Insertion may
 * first move all items to a larger bucket array. Iteration keeps its position in the table itself,
 * so one table supports one walk at a time.
 */
#include "iup/core/itable.h"

#include <cstdlib>
#include <cstring>

#include "zr/kernel/zrmalloc.h"

// The condition is evaluated in every build, with no switch to drop it, and its source text
// becomes the message.
#define ITABLE_ASSERT(cond) ((cond) ? (void)0 : _ZRassert(#cond, "iup/itable", __LINE__))

namespace {

// Bucket counts by size index. Index 8 is the last, and a table that has reached it grows no
// further; its buckets just get longer.
const unsigned kPrimes[9] = {31, 101, 401, 1601, 4001, 8009, 16001, 32003, 64007};
constexpr unsigned kNoIndex = ~0u;
constexpr unsigned kBucketStep = 5;

// For a string table the key must be zero-terminated text, because it is hashed. For a pointer
// table it is never dereferenced.
uint64_t KeyIndex(const Itable* it, const void* key)
{
    if (it->indexType == IUPTABLE_STRINGINDEXED)
        return iupTableHash(static_cast<const char*>(key));
    return uint64_t(uintptr_t(key));
}

// String keys are one key only when their texts are equal too: distinct texts with one hash
// are distinct keys in the same bucket.
bool Matches(const Itable* it, const ItableItem& item, uint64_t keyIndex, const void* key)
{
    // Comparing the stored index first avoids a strcmp for nearly all non-matching items in a
    // bucket.
    if (item.keyIndex != keyIndex)
        return false;
    if (it->indexType == IUPTABLE_STRINGINDEXED)
        return std::strcmp(static_cast<const char*>(item.key), static_cast<const char*>(key)) == 0;
    return item.key == key;
}

// The bucket is reported even when the key is absent, while the position is written only on a
// match. The returned pointer leads into the bucket's array, so a later append to that bucket can
// invalidate it.
ItableItem* FindIndexed(Itable* it, const void* key, uint64_t keyIndex, ItableEntry** entryOut, unsigned* indexOut)
{
    ItableEntry* entry = &it->entries[keyIndex % it->size];
    if (entryOut)
        *entryOut = entry;
    for (unsigned i = 0; i < entry->count; ++i) {
        if (Matches(it, entry->items[i], keyIndex, key)) {
            if (indexOut)
                *indexOut = i;
            return &entry->items[i];
        }
    }
    return nullptr;
}

ItableItem* Find(Itable* it, const void* key, ItableEntry** entryOut, unsigned* indexOut)
{
    return FindIndexed(it, key, KeyIndex(it, key), entryOut, indexOut);
}

void Append(ItableEntry* entry, const ItableItem& item)
{
    // A fresh bucket is all zero from calloc, so its first append calls realloc on a null pointer,
    // which acts as malloc. Capacity then goes 5, 10, 15 and so on.
    if (entry->count == entry->capacity) {
        const unsigned capacity = entry->capacity + kBucketStep;
        auto* items = static_cast<ItableItem*>(std::realloc(entry->items, capacity * sizeof(ItableItem)));
        if (items)
            entry->items = items;
        else
            _ZRassert("entry->items", "iup/itable", __LINE__);
        entry->capacity = capacity;
    }
    entry->items[entry->count++] = item;
}

// Frees only what the table owns: the key copy of a string table and the value copy of an
// IUP_STRING item. The slot itself is left for the caller to close or discard.
void FreeItem(const Itable* it, ItableItem& item)
{
    if (it->indexType == IUPTABLE_STRINGINDEXED)
        std::free(item.key);
    if (item.itemType == IUP_STRING)
        std::free(item.value);
}

// Builds the bucket array of the next prime and moves every item there in iteration order.
void Grow(Itable* it)
{
    const unsigned newIndex = it->tableSizeIndex + 1;
    const unsigned newSize = iupTablePrime(newIndex);
    auto* entries = static_cast<ItableEntry*>(std::calloc(newSize, sizeof(ItableEntry)));
    if (!entries)
        _ZRassert("itable->entries", "iup/itable", __LINE__);
    for (unsigned b = 0; b < it->size; ++b) {
        ItableEntry& old = it->entries[b];
        for (unsigned i = 0; i < old.count; ++i) {
            // Items are copied bitwise, so ownership of key and value strings moves along. Only
            // the old bucket arrays are freed, not the strings.
            ItableItem item = old.items[i];
            if (it->indexType == IUPTABLE_STRINGINDEXED)
                item.keyIndex = iupTableHash(static_cast<const char*>(item.key));
            // The bucket has to be chosen again because the modulus changed: the key "ab" hashes
            // to 3105, which is bucket 75 of 101 but bucket 298 of 401.
            Append(&entries[item.keyIndex % newSize], item);
        }
        std::free(old.items);
    }
    std::free(it->entries);
    it->entries = entries;
    it->size = newSize;
    it->tableSizeIndex = newIndex;
    // Bucket positions mean nothing after the move, so a walk in progress ends here and
    // iupTableNext returns null until iupTableFirst is called.
    it->context = {kNoIndex, kNoIndex};
}

char* CopyText(const void* value) { return ZRstrdup(static_cast<const char*>(value)); }

}  // namespace

unsigned iupTablePrime(unsigned sizeIndex) { return kPrimes[sizeIndex > 8 ? 8 : sizeIndex]; }

uint32_t iupTableHash(const char* key)
{
    uint32_t h = 0;
    // Bytes from 0x80 up count as negative on every platform, whatever the signedness of plain
    // char. For "ab" the steps are 97, then 97 * 31 + 98 = 3105.
    for (const char* p = key; *p; ++p)
        h = h * 31u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

Itable* iupTableCreate(int indexType, unsigned sizeIndex)
{
    // Clamped before it is stored, because kPrimes is read with it directly and growth compares it
    // with 7.
    if (sizeIndex > 8)
        sizeIndex = 8;
    auto* it = static_cast<Itable*>(std::malloc(sizeof(Itable)));
    if (!it)
        _ZRassert("itable", "iup/itable", __LINE__);
    it->size = kPrimes[sizeIndex];
    it->numberOfElements = 0;
    it->tableSizeIndex = sizeIndex;
    it->indexType = indexType;
    it->entries = static_cast<ItableEntry*>(std::calloc(it->size, sizeof(ItableEntry)));
    if (!it->entries)
        _ZRassert("itable->entries", "iup/itable", __LINE__);
    it->context = {kNoIndex, kNoIndex};
    return it;
}

Itable* iupTableCreateDefault(int indexType) { return iupTableCreate(indexType, 1); }

// Accepts null. Values stored as IUP_POINTER are not freed and stay with the caller.
void iupTableDestroy(Itable* it)
{
    if (!it)
        return;
    for (unsigned b = 0; b < it->size; ++b) {
        ItableEntry& entry = it->entries[b];
        for (unsigned i = 0; i < entry.count; ++i)
            FreeItem(it, entry.items[i]);
        std::free(entry.items);
    }
    std::free(it->entries);
    std::free(it);
}

void iupTableSet(Itable* it, const void* key, void* value, int itemType)
{
    ITABLE_ASSERT(it && key);
    if (!value)
        return;
    // Replacing the value of a present key neither grows the table nor moves its items, so it can
    // be done during a walk without losing the position.
    if (ItableItem* item = Find(it, key, nullptr, nullptr)) {
        // Storing the same text again keeps the old copy, so pointers handed out by iupTableGet
        // stay valid.
        if (itemType == IUP_STRING && item->itemType == IUP_STRING &&
            (item->value == value || std::strcmp(static_cast<char*>(item->value), static_cast<const char*>(value)) == 0))
            return;
        // The copy is made before the old text is freed, since the new value may point into that
        // old text.
        void* newValue = itemType == IUP_STRING ? CopyText(value) : value;
        if (item->itemType == IUP_STRING)
            std::free(item->value);
        item->value = newValue;
        item->itemType = itemType;
        return;
    }
    // Growth starts when integer division of buckets by items falls below 2. With 101 buckets, 50
    // items give 2 and nothing happens; 51 items give 1, so inserting the 52nd moves to 401
    // buckets first. The test for at least one item prevents a division by zero.
    if (it->numberOfElements >= 1 && it->tableSizeIndex <= 7 && it->size / it->numberOfElements < 2)
        Grow(it);
    ItableItem item;
    item.itemType = itemType;
    item.keyIndex = KeyIndex(it, key);
    item.key = it->indexType == IUPTABLE_STRINGINDEXED ? CopyText(key) : const_cast<void*>(key);
    item.value = itemType == IUP_STRING ? CopyText(value) : value;
    // The bucket is computed from the current size, so this must come after Grow.
    Append(&it->entries[item.keyIndex % it->size], item);
    ++it->numberOfElements;
}

void iupTableRemove(Itable* it, const void* key)
{
    ITABLE_ASSERT(it && key);
    ItableEntry* entry = nullptr;
    unsigned index = 0;
    ItableItem* item = Find(it, key, &entry, &index);
    if (!item)
        return;
    FreeItem(it, *item);
    // Closing the gap by shifting keeps the insertion order of the remaining items. The bucket
    // keeps its capacity and the table never shrinks.
    std::memmove(&entry->items[index], &entry->items[index + 1], (entry->count - index - 1) * sizeof(ItableItem));
    --entry->count;
    --it->numberOfElements;
}

// An IUP_STRING value is returned as the table's own copy, which lives until the item is replaced
// or removed or the table is destroyed.
void* iupTableGet(Itable* it, const void* key)
{
    ITABLE_ASSERT(it && key);
    ItableItem* item = Find(it, key, nullptr, nullptr);
    return item ? item->value : nullptr;
}

// The hash must be exactly iupTableHash(key). Another value searches the wrong bucket or fails the
// index comparison, and the key seems absent.
void* iupTableGetHashed(Itable* it, const char* key, uint32_t hash)
{
    ITABLE_ASSERT(it && key && it->indexType == IUPTABLE_STRINGINDEXED);
    ItableItem* item = FindIndexed(it, key, hash, nullptr, nullptr);
    return item ? item->value : nullptr;
}

int iupTableGetItemType(Itable* it, const void* key)
{
    ITABLE_ASSERT(it && key);
    ItableItem* item = Find(it, key, nullptr, nullptr);
    return item ? item->itemType : -1;
}

namespace {

// Puts the cursor on the first item at or after the given bucket, skipping empty ones, or clears
// it when none is left.
const void* FirstFrom(Itable* it, unsigned bucket)
{
    for (unsigned b = bucket; b < it->size; ++b) {
        if (it->entries[b].count) {
            it->context = {b, 0};
            return it->entries[b].items[0].key;
        }
    }
    it->context = {kNoIndex, kNoIndex};
    return nullptr;
}

}  // namespace

const void* iupTableFirst(Itable* it)
{
    ITABLE_ASSERT(it);
    return FirstFrom(it, 0);
}

const void* iupTableNext(Itable* it)
{
    ITABLE_ASSERT(it);
    ItableContext& c = it->context;
    // A cleared cursor must stop here: adding 1 to ~0u below would wrap to bucket 0 and start the
    // walk over.
    if (c.entryIndex == kNoIndex || c.entryIndex >= it->size)
        return nullptr;
    ItableEntry& entry = it->entries[c.entryIndex];
    if (c.itemIndex + 1 < entry.count) {
        ++c.itemIndex;
        return entry.items[c.itemIndex].key;
    }
    return FirstFrom(it, c.entryIndex + 1);
}

void* iupTableGetCurr(Itable* it)
{
    ITABLE_ASSERT(it);
    const ItableContext& c = it->context;
    // The item index is checked against the present count because removals may have shortened the
    // bucket since the cursor was set.
    if (c.entryIndex == kNoIndex || c.entryIndex >= it->size || c.itemIndex >= it->entries[c.entryIndex].count)
        return nullptr;
    return it->entries[c.entryIndex].items[c.itemIndex].value;
}
