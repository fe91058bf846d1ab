// The effect database: the lists, effects, items and backgrounds that the effect definition
// files describe, merged from every file loaded. One process-wide instance, created with the
// game's subsystems and deleted at their shutdown.
//
// File grammar (all files alike): a sequence of top-level entries.
//   Explosion|Exhaust|Effect "name" { <items> }
//   InfoList|ObjectList|TextureList "name" { - "word word ..." ; ... }
//   Background "name" { key = "value" ; - Group { key = "value" ; } }
//   # comment up to the end of the line
//   <TypeWord> { ... } | <TypeWord> "name" { ... } | <TypeWord> "name" : "parent" { ... }
// with parameters  key = "value" ;  inside the braces. A later entry of the same name
// replaces an earlier one, so files loaded later override earlier files.
#pragma once

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

struct MediaFile;
class FXInfoDatabase;

// Orders C strings with strcmp (case-sensitive).
struct FXInfoNameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Item type codes (the type word that begins an item).
enum FXInfoType : int {
    FXINFO_UNKNOWN = -1,
    FXINFO_FXMat = 1,
    FXINFO_FXPGroupSprite = 2,
    FXINFO_FXPGroupSphere = 3,
    FXINFO_FXPGroupTexturedLine = 4,
    FXINFO_FXPGroupMeshObject = 5,
    FXINFO_FXPGroupEmitter = 6,
    FXINFO_FXPGroupCylinder = 7,
    FXINFO_FXPGroupPlane = 8,
    FXINFO_FXEmitterExplosion = 10,
    FXINFO_FXEmitterMultiEvent = 11,
    FXINFO_FXEmitterPlanar = 12,
    FXINFO_FXEmitterEvent = 13,
    FXINFO_FXEmitterTrail = 14,
    FXINFO_FXContinuousTrail = 20,
    FXINFO_FXContinuousFlare = 21,
    FXINFO_FXContinuousTexLine = 22,
};

// The type code of a type word (exact comparison); -1 for any other word or null.
int FXInfoTypeCode(const char* word);

// One key and its value, both private copies.
struct FXInfoParam {
    char* key = nullptr;
    char* value = nullptr;
};

// Parameters with unique keys, in key order; the map owns the records.
using FXInfoParamMap = std::map<const char*, FXInfoParam*, FXInfoNameLess>;

// One row of a list: its words.
class FXInfoRow {
public:
    FXInfoRow() = default;
    // A row of the words of a string (the tokenizer's word rules) until it is exhausted.
    explicit FXInfoRow(const char* text);
    ~FXInfoRow();
    FXInfoRow(const FXInfoRow&) = delete;
    FXInfoRow& operator=(const FXInfoRow&) = delete;

    // The word at that index, or null when the index is negative or not below the count.
    const char* GetString(int index) const;
    int GetCount() const { return m_count; }
    // Appends a copy of the word.
    void AddWord(const char* word);

private:
    char** m_words = nullptr;
    int m_count = 0;
};

// A named list of rows.
class FXInfoList {
public:
    explicit FXInfoList(const char* name);
    ~FXInfoList();
    FXInfoList(const FXInfoList&) = delete;
    FXInfoList& operator=(const FXInfoList&) = delete;

    const char* GetName() const { return m_name; }
    int GetRowCount() const { return m_count; }
    // The row at that index; an index at or past the end (or negative) appends one new
    // empty row and returns it.
    FXInfoRow* GetRow(int index);
    // Appends the row and takes it over.
    void AddRow(FXInfoRow* row);

private:
    char* m_name;
    FXInfoRow** m_rows = nullptr;
    int m_count = 0;
};

// A typed definition: its type code, its name (null for an unnamed item) and parameters.
class FXInfoItem {
public:
    FXInfoItem(int type, const char* name);
    ~FXInfoItem();
    FXInfoItem(const FXInfoItem&) = delete;
    FXInfoItem& operator=(const FXInfoItem&) = delete;

    int GetType() const { return m_type; }
    const char* GetName() const { return m_name; }
    // The value of that key, or null (a null key gives null).
    const char* GetParam(const char* key) const;
    // A null key or a null value does nothing; an existing key gets a copy of the value;
    // else a new parameter is added.
    void SetParam(const char* key, const char* value);
    // Copies every parameter of the other item into this one (SetParam of each).
    void CopyParams(const FXInfoItem& other);
    const FXInfoParamMap& GetParams() const { return m_params; }

private:
    friend class FXInfoDatabase;
    int m_type;
    char* m_name;
    FXInfoParamMap m_params;
};

// An effect: its unnamed items in file order.
class FXInfoEffect {
public:
    explicit FXInfoEffect(const char* name);
    ~FXInfoEffect();
    FXInfoEffect(const FXInfoEffect&) = delete;
    FXInfoEffect& operator=(const FXInfoEffect&) = delete;

    const char* GetName() const { return m_name; }
    int GetItemCount() const { return m_count; }
    // The item at that index, or null when the index is negative or not below the count.
    FXInfoItem* GetItem(int index) const;
    // Appends the item and takes it over.
    void AddItem(FXInfoItem* item);
    // Takes the item at that index out (the order of the rest is kept) and hands it over.
    FXInfoItem* RemoveItem(int index);

private:
    char* m_name;
    FXInfoItem** m_items = nullptr;
    int m_count = 0;
};

// A named group of parameters inside a background.
class FXInfoGroup {
public:
    explicit FXInfoGroup(const char* name);
    ~FXInfoGroup();
    FXInfoGroup(const FXInfoGroup&) = delete;
    FXInfoGroup& operator=(const FXInfoGroup&) = delete;

    const char* GetName() const { return m_name; }
    const char* GetParam(const char* key) const;
    const FXInfoParamMap& GetParams() const { return m_params; }

private:
    friend class FXInfoDatabase;
    char* m_name;
    FXInfoParamMap m_params;
};

// A background definition: parameters in file order (repeated keys kept) and groups.
class FXInfoBackground {
public:
    explicit FXInfoBackground(const char* name);
    ~FXInfoBackground();
    FXInfoBackground(const FXInfoBackground&) = delete;
    FXInfoBackground& operator=(const FXInfoBackground&) = delete;

    const char* GetName() const { return m_name; }
    const std::vector<FXInfoParam>& GetParams() const { return m_params; }
    const std::vector<FXInfoGroup*>& GetGroups() const { return m_groups; }

private:
    friend class FXInfoDatabase;
    char* m_name;
    std::vector<FXInfoParam> m_params;
    std::vector<FXInfoGroup*> m_groups;
};

class FXInfoDatabase {
public:
    // The file a Load without a name reads.
    static constexpr const char* kDefaultFile = "dat/effects.dat";
    // Sizes of the parser's token and message buffers (terminating zero included).
    static constexpr size_t kTokenSize = 256;
    static constexpr size_t kMessageSize = 256;

    FXInfoDatabase() = default;
    ~FXInfoDatabase();
    FXInfoDatabase(const FXInfoDatabase&) = delete;
    FXInfoDatabase& operator=(const FXInfoDatabase&) = delete;

    // Adds the definitions of a file (null: "dat/effects.dat") read through the media layer.
    // 0 when the file cannot be opened (logged). Otherwise 1: after a clean parse its
    // definitions join the database (replacing those of the same name) and the database is
    // marked loaded; a file with a syntax error (logged) adds nothing and leaves the
    // definitions loaded before it, and later loads go on.
    int Load(const char* file = nullptr);
    // Parses an open file into the database: 1 when the whole file was read without error,
    // else 0 (a null file gives 0). name is the file's name in the error line (null:
    // "effects.dat").
    int Parse(MediaFile* file, const char* name = nullptr);
    // Deletes every entry and marks the database not loaded.
    void Clear();

    FXInfoItem* FindItem(const char* name) const;
    FXInfoList* FindList(const char* name) const;
    FXInfoEffect* FindEffect(const char* name) const;
    FXInfoBackground* FindBackground(const char* name) const;

    // Run-time additions (scripts, per-mesh material copies); see the kinds in fxinfo.cpp.
    // Any argument but kind may be null.
    void AddDefinition(const char* kind, const char* name, const char* key, const char* value);

    // 1 after a file was parsed without error, 0 after Clear.
    int IsLoaded() const { return m_loaded; }
    // The number of lists, effects, items and backgrounds held.
    size_t GetEntryCount() const
    {
        return m_lists.size() + m_effects.size() + m_items.size() + m_backgrounds.size();
    }
    // 1 once a file with a syntax error was met.
    int HasParseError() const { return m_error; }

    const std::map<const char*, FXInfoList*, FXInfoNameLess>& GetLists() const { return m_lists; }
    const std::map<const char*, FXInfoEffect*, FXInfoNameLess>& GetEffects() const { return m_effects; }
    const std::map<const char*, FXInfoItem*, FXInfoNameLess>& GetItems() const { return m_items; }

private:
    struct Reader;
    friend struct Reader;

    void StoreList(FXInfoList* list);
    void StoreEffect(FXInfoEffect* effect);
    void StoreItem(FXInfoItem* item);
    void StoreBackground(FXInfoBackground* background);
    // Takes over every entry of a staging database that parsed cleanly.
    void Adopt(FXInfoDatabase& staging);

    std::map<const char*, FXInfoList*, FXInfoNameLess> m_lists;
    std::map<const char*, FXInfoEffect*, FXInfoNameLess> m_effects;
    std::map<const char*, FXInfoItem*, FXInfoNameLess> m_items;
    std::map<const char*, FXInfoBackground*, FXInfoNameLess> m_backgrounds;
    int m_loaded = 0;
    // The parser's error flag and message (shared by every reader).
    int m_error = 0;
    char m_message[kMessageSize] = {};
    // While a file is read into a staging copy: the database it joins, where parents defined
    // by earlier files are found.
    const FXInfoDatabase* m_base = nullptr;
};

// The process-wide database (null before the subsystems are set up and after shutdown).
extern FXInfoDatabase* g_fxInfoDatabase;
