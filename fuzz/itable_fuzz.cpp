// Fuzzes the hash table against a model: the input is a program of set, store, remove and
// get operations on short keys; every answer and the final size must match a std::map.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "iup/core/itable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Byte 0 only chooses the third argument, 0 to 2. Empty input still creates a table and goes
    // through the final checks.
    Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, size ? data[0] % 3 : 0);
    std::map<std::string, std::string> model;
    static const char* const kValues[] = {"a", "bb", "", "value"};
    size_t i = 1;
    // A step needs its op byte and at least one key byte, so no key is empty.
    while (i + 1 < size) {
        const uint8_t op = data[i++];
        // Op 0x25 gives a key length of 1 + 2 % 6 = 3, value index 1 ("bb") and operation 1, a
        // set. The key is shorter if the input ends first.
        const size_t len = 1 + (op >> 4) % 6;
        std::string key;
        for (size_t k = 0; k < len && i < size; ++k) {
            const char c = char(data[i++]);
            // A zero byte would end the key for the table but not for the std::string in the
            // model, and the two would disagree.
            key.push_back(c ? c : 'z');
        }
        const char* value = kValues[(op >> 2) & 3];
        switch (op & 3) {
        case 0:
        case 1:
            iupTableSet(t, key.c_str(), const_cast<char*>(value), IUP_STRING);
            model[key] = value;
            break;
        case 2:
            iupTableRemove(t, key.c_str());
            model.erase(key);
            break;
        default: {
            auto* got = static_cast<const char*>(iupTableGet(t, key.c_str()));
            auto m = model.find(key);
            // Presence is compared before content, because a stored "" must come back as an empty
            // string and not as null.
            if ((got == nullptr) != (m == model.end()))
                abort();
            if (got && m->second != got)
                abort();
        }
        }
    }
    if (t->numberOfElements != model.size())
        abort();
    size_t walked = 0;
    // iupTableGetCurr reads the entry that the last First or Next call stopped at. The count
    // afterwards catches a key that was skipped or visited twice.
    for (const void* k = iupTableFirst(t); k; k = iupTableNext(t)) {
        auto m = model.find(static_cast<const char*>(k));
        if (m == model.end() || m->second != static_cast<const char*>(iupTableGetCurr(t)))
            abort();
        ++walked;
    }
    if (walked != model.size())
        abort();
    iupTableDestroy(t);
    return 0;
}
