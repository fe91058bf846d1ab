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
    // Whether the database holds an item of that name (its effect materials win over the
    // model files' materials of the same name).
    virtual bool HasItem(const char* name);
};

// The installed effect database (null until one is loaded).
void SetEffectInfoLists(ZREffectInfoLists* lists);
ZREffectInfoLists* GetEffectInfoLists();
