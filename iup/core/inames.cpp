// Element names: names to elements and each element's latest name.
#include <cstring>
#include <string>
#include <vector>

#include "iup/core/iup.h"

namespace {

// Keeps two tables that mirror each other: one finds an element by name, the other gives the name
// an element received last. IupSetHandle writes both, and iupNamesRemoveElement clears an element
// from both. An element may have several names in the first table but has a single entry in the
// second. Before iupNamesInit and after iupNamesFinish the functions find null tables and answer
// null or 0.
Itable* s_names = nullptr;     // name -> element
Itable* s_elements = nullptr;  // element -> owned copy of its latest name

int WriteNames(char** names, int max, bool dialogsOnly)
{
    if (!s_names || !names || max <= 0)
        return 0;
    int n = 0;
    for (const void* key = iupTableFirst(s_names); key && n < max; key = iupTableNext(s_names)) {
        auto* e = static_cast<Ihandle*>(iupTableGetCurr(s_names));
        if (dialogsOnly && (!e || e->type != DIALOG_))
            continue;
        // The caller receives the table's own keys, not copies, and must neither change nor free
        // them.
        names[n++] = const_cast<char*>(static_cast<const char*>(key));
    }
    // The terminating null only when there is room: index max is never written.
    if (n < max)
        names[n] = nullptr;
    // With three names and max 3 no null is written, so callers have to rely on this count.
    return n;
}

}  // namespace

void iupNamesInit()
{
    if (!s_names)
        s_names = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    if (!s_elements)
        s_elements = iupTableCreateDefault(IUPTABLE_POINTERINDEXED);
}

void iupNamesFinish()
{
    iupTableDestroy(s_names);
    s_names = nullptr;
    iupTableDestroy(s_elements);
    s_elements = nullptr;
}

// Returns the element that held the name before, or null; a null self removes the name.
Ihandle* IupSetHandle(const char* name, Ihandle* self)
{
    if (!s_names || !name)
        return nullptr;
    auto* previous = static_cast<Ihandle*>(iupTableGet(s_names, name));
    if (self) {
        iupTableSet(s_names, name, self, IUP_POINTER);
        iupTableSet(s_elements, self, const_cast<char*>(name), IUP_STRING);
    } else if (previous) {
        iupTableRemove(s_names, name);
        iupTableRemove(s_elements, previous);
    }
    return previous;
}

Ihandle* IupGetHandle(const char* name)
{
    if (!s_names || !name)
        return nullptr;
    return static_cast<Ihandle*>(iupTableGet(s_names, name));
}

char* IupGetName(Ihandle* self)
{
    if (!s_elements || !self)
        return nullptr;
    return static_cast<char*>(iupTableGet(s_elements, self));
}

int IupNames(char** names, int max) { return WriteNames(names, max, false); }

int IupDialogNames(char** names, int max) { return WriteNames(names, max, true); }

void iupNamesRemoveElement(Ihandle* self)
{
    if (!s_names || !self)
        return;
    // The walk keeps its position inside the table, so names are collected first and removed
    // afterwards. They are copied because a key belongs to the entry being removed.
    std::vector<std::string> mine;
    for (const void* key = iupTableFirst(s_names); key; key = iupTableNext(s_names))
        if (iupTableGetCurr(s_names) == self)
            mine.emplace_back(static_cast<const char*>(key));
    for (const std::string& name : mine)
        iupTableRemove(s_names, name.c_str());
    iupTableRemove(s_elements, self);
}
