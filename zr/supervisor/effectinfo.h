// What the supervisor reads of the effect database: named info lists whose rows are lists
// of strings. The effect database installs itself here when it is loaded.
#pragma once

class ZREffectInfoLists {
public:
    virtual ~ZREffectInfoLists();
    // The number of rows of the named list, or -1 when there is no such list.
    virtual int GetRowCount(const char* list) = 0;
    // String i of row r of the named list, or null past the row's end.
    virtual const char* GetRowString(const char* list, int row, int i) = 0;
};

// The installed effect database (null until one is loaded).
void SetEffectInfoLists(ZREffectInfoLists* lists);
ZREffectInfoLists* GetEffectInfoLists();
