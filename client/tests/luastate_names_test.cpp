// The game's Lua state against the list of every name it must hold (data/luastate_names.txt):
// each table, class and registry metatable with exactly its names, the global values, no
// global besides them and the standard libraries, and the order in which the fixed lists, the
// single functions and the UI openers are registered.
#include "client/lua/luatables.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "iup/iuplua5/iupkr_ui.h"
#include "zr/archive/media.h"

namespace {

using Names = std::vector<std::string>;

// The names still being written elsewhere (data/luastate_pending.txt; see there).
struct PendingList {
    std::set<std::string> names, tables;
};
PendingList ReadPending()
{
    PendingList p;
    std::ifstream in(std::string(KR_TEST_DIR) + "/data/luastate_pending.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ".*") == 0)
            p.tables.insert(line.substr(0, line.size() - 2));
        else
            p.names.insert(line);
    }
    return p;
}
const PendingList& ThePending()
{
    static const PendingList pending = ReadPending();
    return pending;
}

bool Pending(const std::string& table, const std::string& name)
{
    return ThePending().tables.count(table) || ThePending().names.count(table + "." + name);
}

Names WithoutPending(const std::string& table, const Names& names)
{
    Names out;
    for (const std::string& n : names)
        if (!Pending(table, n)) out.push_back(n);
    return out;
}

// ---- the list ----

struct Entry {
    std::string kind, name, detail;  // detail: the step, or the value's type
    std::string text;                // a value's text
    Names names;
};

std::vector<Entry> ReadList()
{
    std::ifstream in(std::string(KR_TEST_DIR) + "/data/luastate_names.txt");
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (line[0] != ' ') {
            Entry e;
            words >> e.kind >> e.name >> e.detail;
            std::getline(words >> std::ws, e.text);
            if (e.text == "\"\"") e.text.clear();
            entries.push_back(e);
        } else if (!entries.empty()) {
            for (std::string n; words >> n;) entries.back().names.push_back(n);
        }
    }
    return entries;
}

const std::vector<Entry>& List()
{
    static const std::vector<Entry> list = ReadList();
    return list;
}

// Every table's, class's and metatable's whole set of names (a table filled in two steps
// gets both lists).
std::map<std::string, Names> ExpectedTables(std::map<std::string, std::string>* kinds)
{
    std::map<std::string, Names> tables;
    for (const Entry& e : List()) {
        if (e.kind == "table" || e.kind == "class" || e.kind == "metatable" || e.kind == "single") {
            if (e.kind == "single" && e.name == "-") continue;
            Names& names = tables[e.name];
            names.insert(names.end(), e.names.begin(), e.names.end());
            if (kinds && !kinds->count(e.name)) (*kinds)[e.name] = e.kind == "single" ? "table" : e.kind;
        }
    }
    return tables;
}

// ---- what the state holds ----

Names FunctionsOf(lua_State* L, int index)
{
    Names names;
    index = lua_gettop(L) + 1 + index;  // absolute, for a negative index
    lua_pushnil(L);
    while (lua_next(L, index)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) names.push_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return names;
}

// The binder's metamethods that come from a class's method list (the others are its own).
const char* const kListMetamethods[] = {"__add", "__sub", "__mul", "__div", "__unm", "__newindex"};

// The names a table, class or registry metatable holds; false when it does not exist.
bool Holds(lua_State* L, const std::string& kind, const std::string& name, Names* names)
{
    if (kind == "metatable") {
        luaL_getmetatable(L, name.c_str());
        const bool exists = lua_istable(L, -1);
        if (exists)
            for (const std::string& n : FunctionsOf(L, -1))
                if (n != "__index") names->push_back(n);
        lua_pop(L, 1);
        return exists;
    }
    lua_getglobal(L, name.c_str());
    const bool exists = lua_istable(L, -1);
    if (exists) *names = FunctionsOf(L, -1);
    lua_pop(L, 1);
    if (exists && kind == "class") {
        luaL_getmetatable(L, name.c_str());
        for (const char* m : kListMetamethods) {
            lua_getfield(L, -1, m);
            if (lua_isfunction(L, -1)) names->push_back(m);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return exists;
}

// ---- the registrations as they happen ----

struct Record {
    LuaRegistrationKind kind;
    std::string table, name;
};
std::vector<Record> g_records;

void Observe(LuaRegistrationKind kind, const char* table, const char* name)
{
    g_records.push_back({kind, table ? table : "-", name});
}

// The state of the game, made with the observer installed (and the UI when asked).
class GameLuaState : public ::testing::Test {
protected:
    lua_State* Make(bool withUI)
    {
        if (withUI) {
            InsertToolkitScripts();
            InstallLuaUserInterface();
        }
        g_records.clear();
        SetLuaRegistrationObserver(Observe);
        L = CreateClientLuaState();
        SetLuaRegistrationObserver(nullptr);
        g_luaState = L;
        return L;
    }
    void TearDown() override
    {
        if (L) CloseLuaState(L);
        g_luaState = nullptr;
        SetLuaStateContents({});
        SetLuaUIToolkit(LuaUIToolkit{nullptr, nullptr});
        for (const std::string& n : m_inserted) RemoveMediaFile(n.c_str());
    }
    // The toolkit's own scripts (lua/iup) in the media layer.
    void InsertToolkitScripts()
    {
        const std::string dir = std::string(KR_SOURCE_DIR) + "/data/iup";
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n.size() < 5 || n.substr(n.size() - 4) != ".lua") continue;
                std::ifstream in(dir + "/" + n, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                const std::string name = "lua/iup/" + n;
                InsertMediaFile(name.c_str(), text.str().data(), text.str().size());
                m_inserted.push_back(name);
            }
            closedir(d);
        }
    }
    std::string Eval(const std::string& code)
    {
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string e = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "ERR: " + e;
        }
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return out;
    }

    lua_State* L = nullptr;
    std::vector<std::string> m_inserted;
};

// The counts of the state's overview: a check of the list itself against a second place of
// the same description (a class counts its method list with metamethods).
TEST(LuaStateNameList, EveryTableHasItsCount)
{
    const std::map<std::string, size_t> kCounts = {
        {"gvector", 30}, {"quaternion", 23}, {"math3d", 11}, {"bit", 7}, {"joystick", 31}, {"zrmisc", 7},
        {"zrsys", 11}, {"cypher", 5}, {"base64", 2}, {"zlib", 4}, {"OEObject", 85}, {"OE", 42},
        {"OManager", 11}, {"zrinterface", 130}, {"zrrender", 5}, {"zrsound", 12}, {"SharedPreferences", 2},
        {"Analytics", 4}, {"OVR", 35}, {"TextToSpeech", 8}, {"SpeechToText", 6}, {"InventoryItem", 91},
        {"InvManager", 5}, {"zrnet", 14}, {"zrini", 4}, {"Timer", 3}, {"EventBuffer", 49}, {"TCPSocket", 11},
        {"SoundEffect", 7}, {"Game", 66}, {"radar", 24}, {"VoiceChat", 37}, {"cURL", 7}};
    const std::map<std::string, Names> tables = ExpectedTables(nullptr);
    for (const auto& [name, count] : kCounts) {
        ASSERT_TRUE(tables.count(name)) << name;
        EXPECT_EQ(tables.at(name).size(), count) << name;
        const std::set<std::string> unique(tables.at(name).begin(), tables.at(name).end());
        EXPECT_EQ(unique.size(), tables.at(name).size()) << name << " has a name twice";
    }
    // The three curl metatables besides their getters and setters.
    for (const auto& [name, count] : std::map<std::string, size_t>{{"CURL.easy", 7}, {"CURL.shared", 2}, {"CURL.multi", 3}}) {
        size_t own = 0;
        for (const std::string& n : tables.at(name)) own += n.rfind("getinfo_", 0) != 0 && n.rfind("setopt_", 0) != 0;
        EXPECT_EQ(own + (name == "CURL.shared"), count) << name;  // setopt_share is the shared handle's own
    }
    EXPECT_EQ(tables.size(), kCounts.size() + 3);
}

TEST_F(GameLuaState, EveryTableHoldsExactlyItsNames)
{
    Make(false);
    std::map<std::string, std::string> kinds;
    const std::map<std::string, Names> tables = ExpectedTables(&kinds);
    std::vector<std::string> wrong;
    for (const auto& [table, all] : tables) {
        Names held;
        const bool exists = Holds(L, kinds[table], table, &held);
        const Names expected = WithoutPending(table, all);
        if (!exists) {
            if (!expected.empty()) wrong.push_back(table + ": missing " + kinds[table]);
            continue;
        }
        const std::set<std::string> want(expected.begin(), expected.end()), have(held.begin(), held.end());
        for (const std::string& n : want)
            if (!have.count(n)) wrong.push_back(table + "." + n + ": missing");
        for (const std::string& n : have) {
            if (want.count(n)) continue;
            const bool listed = std::find(all.begin(), all.end(), n) != all.end();
            wrong.push_back(table + "." + n + (listed ? ": registered, take it off the pending list" : ": extra"));
        }
    }
    std::string report;
    for (const std::string& w : wrong) report += "  " + w + "\n";
    EXPECT_TRUE(wrong.empty()) << report;
}

TEST_F(GameLuaState, GlobalsAreTheListedOnesAndTheStandardLibraries)
{
    Make(false);
    // What the standard libraries and the runtime changes of the loader give a state.
    std::set<std::string> standard;
    {
        lua_State* plain = luaL_newstate();
        luaL_openlibs(plain);
        lua_pushnil(plain);
        while (lua_next(plain, LUA_GLOBALSINDEX)) {
            standard.insert(lua_tostring(plain, -2));
            lua_pop(plain, 1);
        }
        lua_close(plain);
    }
    standard.insert("_TRACEBACK");
    std::set<std::string> listed;
    for (const Entry& e : List()) {
        if (e.kind == "table" || e.kind == "class" || e.kind == "global" || e.kind == "value") listed.insert(e.name);
        if (e.kind == "single") {
            if (e.name != "-") listed.insert(e.name);
            else listed.insert(e.names.begin(), e.names.end());
        }
    }
    std::set<std::string> have;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING) have.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    for (const std::string& n : have)
        EXPECT_TRUE(standard.count(n) || listed.count(n)) << "extra global " << n;
    const std::map<std::string, Names> tables = ExpectedTables(nullptr);
    for (const std::string& n : listed)
        if (!tables.count(n) || !WithoutPending(n, tables.at(n)).empty()) {
            EXPECT_TRUE(have.count(n)) << "missing global " << n;
        }

    // The values, with their types; the global functions.
    for (const Entry& e : List()) {
        if (e.kind == "value") {
            lua_getglobal(L, e.name.c_str());
            EXPECT_STREQ(lua_typename(L, lua_type(L, -1)), e.detail.c_str()) << e.name;
            EXPECT_EQ(std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil"), e.text) << e.name;
            lua_pop(L, 1);
        } else if (e.kind == "global") {
            lua_getglobal(L, e.name.c_str());
            EXPECT_TRUE(lua_iscfunction(L, -1)) << e.name;
            lua_pop(L, 1);
        }
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(GameLuaState, FixedListsAndSingleFunctionsRegisterInTheirOrder)
{
    Make(false);
    // The interface tables' fixed lists (step 10): table by table, name by name.
    std::vector<std::string> expected10, seen10, expected19, seen19;
    for (const Entry& e : List()) {
        if (e.kind == "table" && e.detail == "10")
            for (const std::string& n : WithoutPending(e.name, e.names)) expected10.push_back(e.name + "." + n);
        if (e.kind == "single")
            for (const std::string& n : WithoutPending(e.name, e.names)) expected19.push_back(e.name + "." + n);
    }
    // The records of the fixed lists come first, those of RegisterLuaFunction after them (the
    // registrar list of this program is empty).
    const std::set<std::string> interfaceTables(kLuaInterfaceTables, kLuaInterfaceTables + kLuaInterfaceTableCount);
    size_t i = 0;
    for (; i < g_records.size() && i < expected10.size(); i++)
        seen10.push_back(g_records[i].table + "." + g_records[i].name);
    for (; i < g_records.size(); i++)
        if (g_records[i].kind == LuaRegistrationKind::Function)
            seen19.push_back(g_records[i].table + "." + g_records[i].name);
    EXPECT_EQ(seen10, expected10);
    for (const std::string& s : seen10) EXPECT_TRUE(interfaceTables.count(s.substr(0, s.find('.')))) << s;
    EXPECT_EQ(seen19, expected19);
}

TEST_F(GameLuaState, UIOpenersInTheirOrderAndResetIupRepeatsThem)
{
    Make(true);
    Names expected, seen;
    for (const Entry& e : List())
        if (e.kind == "ui") expected = WithoutPending("ui", e.names);
    auto openers = [] {
        Names names;
        for (const Record& r : g_records)
            if (r.kind == LuaRegistrationKind::Opener) names.push_back(r.name);
        return names;
    };
    EXPECT_EQ(openers(), expected);
    // The UI is opened after every other registration.
    ASSERT_FALSE(g_records.empty());
    EXPECT_EQ(g_records.back().kind, LuaRegistrationKind::Opener);

    const char* iupNames =
        "local n = {} for k in pairs(iup) do n[#n + 1] = tostring(k) end table.sort(n) return table.concat(n, ' ')";
    const std::string first = Eval(iupNames);
    ASSERT_EQ(first.rfind("ERR", 0), std::string::npos) << first;
    ASSERT_EQ(Eval("oldIup, oldGame, oldGvector = iup, Game, gvector; OnIdle = function() end; oldIdle = OnIdle; "
                   "oldCount = 0 for _ in pairs(Game) do oldCount = oldCount + 1 end return 'ok'"),
              "ok");
    for (int round = 0; round < 2; round++) {
        g_records.clear();
        SetLuaRegistrationObserver(Observe);
        ASSERT_EQ(Eval("ResetIup() return 'ok'"), "ok");
        SetLuaRegistrationObserver(nullptr);
        EXPECT_EQ(openers(), expected) << "round " << round;
        // Nothing but the UI's openers runs again.
        for (const Record& r : g_records) EXPECT_EQ(r.kind, LuaRegistrationKind::Opener) << r.table << "." << r.name;
        EXPECT_EQ(Eval(iupNames), first) << "round " << round;
        EXPECT_EQ(Eval("local c = 0 for _ in pairs(Game) do c = c + 1 end "
                       "return tostring(iup ~= oldIup and Game == oldGame and gvector == oldGvector and "
                       "OnIdle == oldIdle and c == oldCount)"),
                  "true");
        ASSERT_EQ(Eval("oldIup = iup return 'ok'"), "ok");
    }
}

// Made, reset and closed again and again (the sanitizer build's leak checker watches this).
TEST_F(GameLuaState, MadeResetAndClosedRepeatedly)
{
    for (int round = 0; round < 3; round++) {
        Make(true);
        ASSERT_EQ(Eval("ResetIup() ResetIup() return type(iup) .. type(Game)"), "tabletable");
        CloseLuaState(L);
        L = nullptr;
        g_luaState = nullptr;
    }
}

}  // namespace
