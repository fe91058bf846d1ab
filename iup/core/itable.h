// Itable: the toolkit's hash table. String or pointer keys to pointer values, string values
// optionally owned by the table, growth through a fixed list of prime bucket counts, and one
// iteration cursor per table (bucket by bucket, each bucket in insertion order).
#pragma once

#include <cstdint>

enum : int {
    IUPTABLE_POINTERINDEXED = 10,
    IUPTABLE_STRINGINDEXED = 11,
};

// Item types: the value is the caller's, or a heap copy of a string the table owns.
enum : int {
    IUP_POINTER = 0,
    IUP_STRING = 1,
};

struct ItableItem {
    int itemType;
    uint64_t keyIndex;  // the 32-bit hash of a string key, the value of a pointer key
    void* key;          // an owned copy of a string key, or the pointer key itself
    void* value;
};

struct ItableEntry {
    unsigned count;
    unsigned capacity;
    ItableItem* items;
};

struct ItableContext {
    unsigned entryIndex;  // both ~0u: no current item
    unsigned itemIndex;
};

struct Itable {
    unsigned size;
    unsigned numberOfElements;
    unsigned tableSizeIndex;
    int indexType;
    ItableEntry* entries;
    ItableContext context;
};

// The bucket count of a size index (indices above 8 count as 8).
unsigned iupTablePrime(unsigned sizeIndex);
// The hash of a string key: h = h * 31 + c over the bytes taken as signed chars, mod 2^32.
uint32_t iupTableHash(const char* key);

Itable* iupTableCreate(int indexType, unsigned sizeIndex);
Itable* iupTableCreateDefault(int indexType);  // 101 buckets
void iupTableDestroy(Itable* it);
// A null value changes nothing. With IUP_STRING the value is copied (a present owned copy of
// the same text is kept).
void iupTableSet(Itable* it, const void* key, void* value, int itemType);
void iupTableRemove(Itable* it, const void* key);
void* iupTableGet(Itable* it, const void* key);
// The same for a string-indexed table, with the key's iupTableHash already known (callers that
// look one fixed name up again and again).
void* iupTableGetHashed(Itable* it, const char* key, uint32_t hash);
// The item type of the key's item, -1 when absent.
int iupTableGetItemType(Itable* it, const void* key);
const void* iupTableFirst(Itable* it);
const void* iupTableNext(Itable* it);
void* iupTableGetCurr(Itable* it);
