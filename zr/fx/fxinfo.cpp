#include "zr/fx/fxinfo.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/effects/effectinfo.h"

FXInfoDatabase* g_fxInfoDatabase = nullptr;

namespace {

constexpr const char* kSourceName = "zr/fx/fxinfo";
// The longest word and the longest quoted value the files may hold.
constexpr size_t kMaxToken = FXInfoDatabase::kTokenSize - 1;
constexpr size_t kMaxValue = FXInfoDatabase::kTokenSize - 2;

// Grows an array of pointers by exactly one element.
template <typename T>
T** GrowByOne(T** array, int count)
{
    T** grown = static_cast<T**>(ZRrealloc(array, sizeof(T*) * size_t(count + 1)));
    if (!grown)
        _ZRassert("m_items", kSourceName, __LINE__);
    return grown;
}

char* CopyString(const char* text) { return ZRstrdup(text ? text : ""); }

// Writes the texts one after another into out (size bytes), cut to fit.
void JoinCut(char* out, size_t size, std::initializer_list<const char*> parts)
{
    size_t used = 0;
    for (const char* part : parts) {
        for (const char* p = part ? part : ""; *p && used + 1 < size; ++p)
            out[used++] = *p;
    }
    out[used] = 0;
}

void FreeParam(FXInfoParam* param)
{
    ZRfree(param->key);
    ZRfree(param->value);
}

void FreeParamMap(FXInfoParamMap& params)
{
    for (auto& entry : params) {
        FreeParam(entry.second);
        delete entry.second;
    }
    params.clear();
}

// Sets or adds a parameter of a unique-key map.
void SetMapParam(FXInfoParamMap& params, const char* key, const char* value)
{
    if (!key || !value)
        return;
    auto it = params.find(key);
    if (it != params.end()) {
        ZRfree(it->second->value);
        it->second->value = CopyString(value);
        return;
    }
    FXInfoParam* param = new FXInfoParam;
    param->key = CopyString(key);
    param->value = CopyString(value);
    params.emplace(param->key, param);
}

const char* GetMapParam(const FXInfoParamMap& params, const char* key)
{
    if (!key)
        return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : it->second->value;
}

bool IsListKind(const char* word)
{
    return !std::strcmp(word, "InfoList") || !std::strcmp(word, "ObjectList") || !std::strcmp(word, "TextureList");
}

bool IsEffectKind(const char* word)
{
    return !std::strcmp(word, "Explosion") || !std::strcmp(word, "Exhaust") || !std::strcmp(word, "Effect");
}

// Replaces the entry of the record's name in a map (the old record is deleted).
template <typename Map, typename T>
void StoreIn(Map& map, T* record)
{
    auto it = map.find(record->GetName());
    if (it != map.end()) {
        T* old = it->second;
        map.erase(it);
        delete old;
    }
    map.emplace(record->GetName(), record);
}

}  // namespace

int FXInfoTypeCode(const char* word)
{
    static const struct {
        const char* word;
        int code;
    } kTypes[] = {
        {"FXMat", FXINFO_FXMat},
        {"FXPGroupSprite", FXINFO_FXPGroupSprite},
        {"FXPGroupSphere", FXINFO_FXPGroupSphere},
        {"FXPGroupTexturedLine", FXINFO_FXPGroupTexturedLine},
        {"FXPGroupMeshObject", FXINFO_FXPGroupMeshObject},
        {"FXPGroupEmitter", FXINFO_FXPGroupEmitter},
        {"FXPGroupCylinder", FXINFO_FXPGroupCylinder},
        {"FXPGroupPlane", FXINFO_FXPGroupPlane},
        {"FXEmitterExplosion", FXINFO_FXEmitterExplosion},
        {"FXEmitterMultiEvent", FXINFO_FXEmitterMultiEvent},
        {"FXEmitterPlanar", FXINFO_FXEmitterPlanar},
        {"FXEmitterEvent", FXINFO_FXEmitterEvent},
        {"FXEmitterTrail", FXINFO_FXEmitterTrail},
        {"FXContinuousTrail", FXINFO_FXContinuousTrail},
        {"FXContinuousFlare", FXINFO_FXContinuousFlare},
        {"FXContinuousTexLine", FXINFO_FXContinuousTexLine},
    };
    if (!word)
        return FXINFO_UNKNOWN;
    for (const auto& t : kTypes)
        if (!std::strcmp(word, t.word))
            return t.code;
    return FXINFO_UNKNOWN;
}

// ---- Records ---------------------------------------------------------------------------

FXInfoRow::FXInfoRow(const char* text)
{
    char word[FXInfoDatabase::kTokenSize];
    const char* pos = text;
    while (pos && *pos) {
        pos = NextTokenFromString(pos, word, sizeof(word), 1);
        if (!word[0])
            break;
        AddWord(word);
    }
}

FXInfoRow::~FXInfoRow()
{
    for (int i = 0; i < m_count; ++i)
        ZRfree(m_words[i]);
    ZRfree(m_words);
}

const char* FXInfoRow::GetString(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_words[index];
}

void FXInfoRow::AddWord(const char* word)
{
    m_words = GrowByOne(m_words, m_count);
    m_words[m_count++] = CopyString(word);
}

FXInfoList::FXInfoList(const char* name) : m_name(CopyString(name)) {}

FXInfoList::~FXInfoList()
{
    for (int i = 0; i < m_count; ++i)
        delete m_rows[i];
    ZRfree(m_rows);
    ZRfree(m_name);
}

FXInfoRow* FXInfoList::GetRow(int index)
{
    if (index >= 0 && index < m_count)
        return m_rows[index];
    FXInfoRow* row = new FXInfoRow;
    AddRow(row);
    return row;
}

void FXInfoList::AddRow(FXInfoRow* row)
{
    m_rows = GrowByOne(m_rows, m_count);
    m_rows[m_count++] = row;
}

FXInfoItem::FXInfoItem(int type, const char* name) : m_type(type), m_name(name ? CopyString(name) : nullptr) {}

FXInfoItem::~FXInfoItem()
{
    FreeParamMap(m_params);
    ZRfree(m_name);
}

const char* FXInfoItem::GetParam(const char* key) const { return GetMapParam(m_params, key); }

void FXInfoItem::SetParam(const char* key, const char* value) { SetMapParam(m_params, key, value); }

void FXInfoItem::CopyParams(const FXInfoItem& other)
{
    for (const auto& entry : other.m_params)
        SetMapParam(m_params, entry.second->key, entry.second->value);
}

FXInfoEffect::FXInfoEffect(const char* name) : m_name(CopyString(name)) {}

FXInfoEffect::~FXInfoEffect()
{
    for (int i = 0; i < m_count; ++i)
        delete m_items[i];
    ZRfree(m_items);
    ZRfree(m_name);
}

FXInfoItem* FXInfoEffect::GetItem(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_items[index];
}

void FXInfoEffect::AddItem(FXInfoItem* item)
{
    m_items = GrowByOne(m_items, m_count);
    m_items[m_count++] = item;
}

FXInfoItem* FXInfoEffect::RemoveItem(int index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    FXInfoItem* item = m_items[index];
    std::memmove(m_items + index, m_items + index + 1, sizeof(FXInfoItem*) * size_t(m_count - index - 1));
    --m_count;
    return item;
}

FXInfoGroup::FXInfoGroup(const char* name) : m_name(CopyString(name)) {}

FXInfoGroup::~FXInfoGroup()
{
    FreeParamMap(m_params);
    ZRfree(m_name);
}

const char* FXInfoGroup::GetParam(const char* key) const { return GetMapParam(m_params, key); }

FXInfoBackground::FXInfoBackground(const char* name) : m_name(CopyString(name)) {}

FXInfoBackground::~FXInfoBackground()
{
    for (FXInfoParam& p : m_params)
        FreeParam(&p);
    for (FXInfoGroup* g : m_groups)
        delete g;
    ZRfree(m_name);
}

// ---- The parser ------------------------------------------------------------------------

// Reads one file. Every reader returns false with the database's error flag set after a
// syntax error; the message then names the path of readers from the top level down to the
// one that met the error, and the context line that follows the error.
struct FXInfoDatabase::Reader {
    FXInfoDatabase& db;
    MediaFile* file;
    const char* name;  // the file's name in the error line

    // One token with blanks skipped; false when it is longer than a token may be or holds
    // a zero byte (text files hold none). An empty token is the end of the file.
    bool Token(char (&buffer)[kTokenSize + 1])
    {
        const int length = MediaReadToken(file, buffer, sizeof(buffer), 1);
        return size_t(length) <= kMaxToken && std::strlen(buffer) == size_t(length);
    }

    // The first reader to meet a syntax error sets the flag and the message.
    bool Fail(const char* name)
    {
        if (db.m_error)
            return false;
        char context[kMessageSize];
        context[0] = 0;
        MediaGetLine(context, 80, file);
        context[0] = 0;
        if (!MediaGetLine(context, 80, file))
            context[0] = 0;
        JoinCut(db.m_message, sizeof(db.m_message), {name, "\n", context, "\n"});
        db.m_error = 1;
        return false;
    }

    // A reader that returns with the error flag set puts its own name in front.
    bool Prefix(const char* name)
    {
        char joined[kMessageSize];
        JoinCut(joined, sizeof(joined), {name, "/", db.m_message});
        std::memcpy(db.m_message, joined, sizeof(joined));
        return false;
    }

    bool Expect(const char* want, const char* name)
    {
        char token[kTokenSize + 1];
        if (!Token(token) || std::strcmp(token, want))
            return Fail(name);
        return true;
    }

    // A quoted name: quote, word, quote. The word lands in out.
    bool QuotedName(char (&out)[kTokenSize + 1], const char* name)
    {
        if (!Expect("\"", name))
            return false;
        if (!Token(out) || !out[0])
            return Fail(name);
        return Expect("\"", name);
    }

    // The rest of a parameter after its key: = " value " ;
    bool Param(const char* key, char (&value)[kTokenSize + 2])
    {
        if (!Expect("=", key) || !Expect("\"", key))
            return false;
        const int length = MediaReadToken(file, value, sizeof(value), 0);
        if (length < 1 || size_t(length) - 1 > kMaxValue || std::strlen(value) != size_t(length))
            return Fail(key);
        std::memmove(value, value + 1, size_t(length));  // drops the blank in front
        if (!Expect("\"", key) || !Expect(";", key))
            return false;
        return true;
    }

    // Writes the duplicate-parameter warning for the item or group of that name.
    void DuplicateWarning(const char* owner, const char* key, const char* value)
    {
        char text[kMessageSize];
        JoinCut(text, sizeof(text), {"Duplicate parameter '", key, "' = '", value, "'\n"});
        JoinCut(db.m_message, sizeof(db.m_message), {owner, "/", text});
        GameLog* log = GetGameLog();
        // As the error line, the warning names the file read (the catalogue says effects.dat).
        char head[320];
        std::snprintf(head, sizeof(head), "Warning in %s\n", name);
        log->Write(head);
        log->Write(db.m_message);
        db.m_message[0] = 0;
        db.m_error = 0;
    }

    // Parameters up to "}" into a unique-key map. With keepFirst a repeated key keeps its
    // first value (with the warning), else the new value replaces it.
    bool ParamBlock(FXInfoParamMap& params, const char* owner, bool keepFirst)
    {
        char key[kTokenSize + 1];
        char value[kTokenSize + 2];
        for (;;) {
            if (!Token(key))
                return Fail(owner);
            if (!std::strcmp(key, "}"))
                return true;
            if (!key[0])
                return Fail(owner);  // the end of the file inside the block
            if (!Param(key, value))
                return Prefix(owner);
            if (keepFirst && params.count(key)) {
                DuplicateWarning(owner, key, value);
                continue;
            }
            SetMapParam(params, key, value);
        }
    }

    // An item of the given type word; null after an error.
    FXInfoItem* Item(const char* typeWord)
    {
        const int type = FXInfoTypeCode(typeWord);
        if (type == FXINFO_UNKNOWN) {
            Fail(typeWord);
            return nullptr;
        }
        char token[kTokenSize + 1];
        char name[kTokenSize + 1];
        char parent[kTokenSize + 1];
        bool named = false, derived = false;
        if (!Token(token)) {
            Fail(typeWord);
            return nullptr;
        }
        if (!std::strcmp(token, "\"")) {
            if (!Token(name) || !name[0] || !Expect("\"", typeWord) || !Token(token)) {
                Fail(typeWord);
                return nullptr;
            }
            named = true;
            if (!std::strcmp(token, ":")) {
                if (!QuotedName(parent, typeWord) || !Expect("{", typeWord))
                    return nullptr;
                derived = true;
            } else if (std::strcmp(token, "{")) {
                Fail(typeWord);
                return nullptr;
            }
        } else if (std::strcmp(token, "{")) {
            Fail(typeWord);
            return nullptr;
        }
        FXInfoItem* item = new FXInfoItem(type, named ? name : nullptr);
        if (derived) {
            // The parent must be defined before the child; an unknown parent gives nothing.
            FXInfoItem* base = db.FindItem(parent);
            if (!base && db.m_base)
                base = db.m_base->FindItem(parent);  // defined by a file loaded before
            if (base)
                item->CopyParams(*base);
        }
        if (!ParamBlock(item->m_params, named ? name : typeWord, !derived)) {
            delete item;
            return nullptr;
        }
        return item;
    }

    bool Effect()
    {
        char name[kTokenSize + 1];
        name[0] = 0;
        if (!QuotedName(name, name) || !Expect("{", name))
            return false;
        FXInfoEffect* effect = new FXInfoEffect(name);
        char token[kTokenSize + 1];
        for (;;) {
            if (!Token(token) || !token[0]) {
                delete effect;
                return Fail(name);
            }
            if (!std::strcmp(token, "}"))
                break;
            FXInfoItem* item = Item(token);
            if (!item) {
                delete effect;
                return Prefix(name);
            }
            effect->AddItem(item);
        }
        db.StoreEffect(effect);
        // Named items are global definitions that happen to be written in the effect.
        for (int i = 0; i < effect->GetItemCount();) {
            if (effect->GetItem(i)->GetName())
                db.StoreItem(effect->RemoveItem(i));
            else
                ++i;
        }
        return true;
    }

    // A row after its "-".
    bool Row(FXInfoList* list)
    {
        if (!Expect("\"", "string"))
            return false;
        FXInfoRow* row = new FXInfoRow;
        char word[kTokenSize + 1];
        for (;;) {
            if (!Token(word) || !word[0]) {
                delete row;
                return Fail("string");
            }
            if (!std::strcmp(word, "\""))
                break;
            row->AddWord(word);
        }
        if (!Expect(";", "string")) {
            delete row;
            return false;
        }
        list->AddRow(row);
        return true;
    }

    bool List()
    {
        char name[kTokenSize + 1];
        name[0] = 0;
        if (!QuotedName(name, name) || !Expect("{", name))
            return false;
        FXInfoList* list = new FXInfoList(name);
        char token[kTokenSize + 1];
        for (;;) {
            if (!Token(token)) {
                delete list;
                return Fail(name);
            }
            if (!std::strcmp(token, "}"))
                break;
            if (std::strcmp(token, "-")) {
                delete list;
                return Fail(name);
            }
            if (!Row(list)) {
                delete list;
                return Prefix(name);
            }
        }
        db.StoreList(list);
        return true;
    }

    bool Background()
    {
        char name[kTokenSize + 1];
        name[0] = 0;
        if (!QuotedName(name, name) || !Expect("{", name))
            return false;
        FXInfoBackground* background = new FXInfoBackground(name);
        char token[kTokenSize + 1];
        char value[kTokenSize + 2];
        for (;;) {
            if (!Token(token) || !token[0]) {
                delete background;
                return Fail(name);
            }
            if (!std::strcmp(token, "}"))
                break;
            if (!std::strcmp(token, "-")) {
                char group[kTokenSize + 1];
                if (!Token(group) || !group[0] || !Expect("{", group)) {
                    Fail(group);
                    delete background;
                    return Prefix(name);
                }
                FXInfoGroup* g = new FXInfoGroup(group);
                if (!ParamBlock(g->m_params, group, true)) {
                    delete g;
                    delete background;
                    return Prefix(name);
                }
                background->m_groups.push_back(g);
                continue;
            }
            if (!Param(token, value)) {
                delete background;
                return Prefix(name);
            }
            background->m_params.push_back(FXInfoParam{CopyString(token), CopyString(value)});
        }
        db.StoreBackground(background);
        return true;
    }

    // The top level: 1 when the whole file was read without error.
    int File()
    {
        char word[kTokenSize + 1];
        for (;;) {
            bool ok;
            if (!Token(word)) {
                ok = Fail(word);
            } else if (!word[0]) {
                return 1;  // the end of the file
            } else if (!std::strcmp(word, "#")) {
                // A comment runs to the end of its line, however long the line is.
                char line[kTokenSize];
                while (MediaGetLine(line, int(kMaxToken), file) && std::strlen(line) == kMaxToken) {
                }
                continue;
            } else if (!std::strcmp(word, "}")) {
                continue;
            } else if (IsEffectKind(word)) {
                ok = Effect();
            } else if (IsListKind(word)) {
                ok = List();
            } else if (!std::strcmp(word, "Background")) {
                ok = Background();
            } else {
                FXInfoItem* item = Item(word);
                ok = item != nullptr;
                if (item && item->GetName())
                    db.StoreItem(item);
                else
                    delete item;  // an unnamed item outside an effect has nowhere to go
            }
            if (!ok) {
                Prefix(word);
                GameLog* log = GetGameLog();
                // The catalogue's line names effects.dat: the line names the file read.
                char head[320];
                std::snprintf(head, sizeof(head), "Error in %s file:\n", name);
                log->Write(head);
                log->Write(db.m_message);
                db.m_message[0] = 0;
                return 0;
            }
        }
    }
};

// ---- The database ----------------------------------------------------------------------

namespace {

// What the supervisor reads of the last loaded database: its info lists (the "ShaderList")
// and whether an item of a name exists (effect materials win over model materials).
class FXInfoListsView : public ZREffectInfoLists {
public:
    int GetRowCount(const char* list) override
    {
        const FXInfoList* l = db && list ? db->FindList(list) : nullptr;
        return l ? l->GetRowCount() : -1;
    }
    const char* GetRowString(const char* list, int row, int i) override
    {
        FXInfoList* l = db && list ? db->FindList(list) : nullptr;
        if (!l || row < 0 || row >= l->GetRowCount())
            return nullptr;
        const FXInfoRow* r = l->GetRow(row);
        return r && i >= 0 && i < r->GetCount() ? r->GetString(i) : nullptr;
    }
    bool HasItem(const char* name) override { return db && name && db->FindItem(name) != nullptr; }

    const FXInfoDatabase* db = nullptr;
};
FXInfoListsView s_view;

}  // namespace

FXInfoDatabase::~FXInfoDatabase()
{
    if (s_view.db == this) {
        s_view.db = nullptr;
        if (GetEffectInfoLists() == &s_view)
            SetEffectInfoLists(nullptr);
    }
    Clear();
}

int FXInfoDatabase::Load(const char* file)
{
    if (!file)
        file = kDefaultFile;
    MediaFile* media = MediaOpen(file, nullptr, nullptr);
    if (!media) {
        GetGameLog()->PrintMsg(80, file);
        return 0;
    }
    // The file is read into a staging copy first: one with a syntax error adds nothing, and
    // what earlier files defined, and the files after it, still count.
    FXInfoDatabase staging;
    staging.m_base = this;
    const char* slash = std::strrchr(file, '/');
    if (staging.Parse(media, slash ? slash + 1 : file)) {
        Adopt(staging);
        m_loaded = 1;
    } else {
        m_error = 1;
        char line[320];
        std::snprintf(line, sizeof(line), "FXInfo: '%s' was not loaded; the definitions before it stay.\n", file);
        GetGameLog()->Write(line);
    }
    MediaClose(media);
    s_view.db = this;  // the supervisor reads the lists of the database last loaded
    SetEffectInfoLists(&s_view);
    return 1;
}

void FXInfoDatabase::Adopt(FXInfoDatabase& staging)
{
    // Later definitions replace earlier ones of the same name, as within one file.
    for (auto& e : staging.m_lists)
        StoreList(e.second);
    staging.m_lists.clear();
    for (auto& e : staging.m_effects)
        StoreEffect(e.second);
    staging.m_effects.clear();
    for (auto& e : staging.m_items)
        StoreItem(e.second);
    staging.m_items.clear();
    for (auto& e : staging.m_backgrounds)
        StoreBackground(e.second);
    staging.m_backgrounds.clear();
}

int FXInfoDatabase::Parse(MediaFile* file, const char* name)
{
    if (!file)
        return 0;
    Reader reader{*this, file, name ? name : "effects.dat"};
    return reader.File();
}

void FXInfoDatabase::Clear()
{
    for (auto& e : m_lists)
        delete e.second;
    m_lists.clear();
    for (auto& e : m_effects)
        delete e.second;
    m_effects.clear();
    for (auto& e : m_items)
        delete e.second;
    m_items.clear();
    for (auto& e : m_backgrounds)
        delete e.second;
    m_backgrounds.clear();
    m_loaded = 0;
}

template <typename Map>
static typename Map::mapped_type FindIn(const Map& map, const char* name)
{
    if (!name)
        return nullptr;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

FXInfoItem* FXInfoDatabase::FindItem(const char* name) const { return FindIn(m_items, name); }
FXInfoList* FXInfoDatabase::FindList(const char* name) const { return FindIn(m_lists, name); }
FXInfoEffect* FXInfoDatabase::FindEffect(const char* name) const { return FindIn(m_effects, name); }
FXInfoBackground* FXInfoDatabase::FindBackground(const char* name) const { return FindIn(m_backgrounds, name); }

void FXInfoDatabase::StoreList(FXInfoList* list) { StoreIn(m_lists, list); }
void FXInfoDatabase::StoreEffect(FXInfoEffect* effect) { StoreIn(m_effects, effect); }
void FXInfoDatabase::StoreItem(FXInfoItem* item) { StoreIn(m_items, item); }
void FXInfoDatabase::StoreBackground(FXInfoBackground* background) { StoreIn(m_backgrounds, background); }

// Kinds:
//   Explosion, Exhaust, Effect: a new name makes an empty effect (key and value dropped).
//     Otherwise a value is set under the key on the effect's last item (an FXMat item is
//     appended first when it has none); no value appends a new unnamed FXMat item.
//   InfoList, ObjectList, TextureList: a new name makes an empty list; otherwise a row of
//     the value's words is appended (nothing without a value).
//   any other word: an existing item of that name gets the key set to the value; else a new
//     item of that type word and name, with the parameters of the item named by the key
//     copied (none when the key is null or names no item). An unknown type word makes none.
void FXInfoDatabase::AddDefinition(const char* kind, const char* name, const char* key, const char* value)
{
    if (!kind || !name)
        return;
    if (IsEffectKind(kind)) {
        FXInfoEffect* effect = FindEffect(name);
        if (!effect) {
            StoreEffect(new FXInfoEffect(name));
            return;
        }
        if (value) {
            if (effect->GetItemCount() == 0)
                effect->AddItem(new FXInfoItem(FXINFO_FXMat, nullptr));
            effect->GetItem(effect->GetItemCount() - 1)->SetParam(key, value);
        } else {
            effect->AddItem(new FXInfoItem(FXINFO_FXMat, nullptr));
        }
        return;
    }
    if (IsListKind(kind)) {
        FXInfoList* list = FindList(name);
        if (!list) {
            StoreList(new FXInfoList(name));
            return;
        }
        if (value)
            list->AddRow(new FXInfoRow(value));
        return;
    }
    if (FXInfoItem* item = FindItem(name)) {
        item->SetParam(key, value);
        return;
    }
    const int type = FXInfoTypeCode(kind);
    if (type == FXINFO_UNKNOWN)
        return;
    FXInfoItem* item = new FXInfoItem(type, name);
    if (FXInfoItem* parent = FindItem(key))
        item->CopyParams(*parent);
    StoreItem(item);
}
