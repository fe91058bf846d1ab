// The Game table's own services: the version list (the part identifiers, default and part
// lines, "v" lines, the end of the list, a missing file, the text kept for the run), the fixed
// answers, and the web browser through a stand-in opener that records its arguments.
#include "client/lua/gamelua.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/luafunctions.h"
#include "client/tests/luatablestest.h"
#include "zr/utils/zrhash.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, the working directory while the test runs.
class TempDir {
public:
    // The old working directory has to be read before the change, since the destructor returns to
    // it.
    TempDir()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/kr-gamelua-XXXXXX";
        path = mkdtemp(name);
        old = fs::current_path();
        fs::current_path(path);
    }
    // The process leaves the folder before it is deleted; otherwise the tests that follow would
    // run in a directory that no longer exists.
    ~TempDir()
    {
        fs::current_path(old);
        fs::remove_all(path);
    }
    void Write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps "\r\n" exactly as the case gives it. The temporary stream is closed at
        // the end of the statement, so the text is complete on disk before anything reads it, and
        // a second write under the same name replaces the first.
        std::ofstream(path / name, std::ios::binary) << text;
    }
    fs::path path, old;
};

// The terminating zero is not hashed. The seed is what chains identifiers: the result of one call
// becomes the seed of the next.
unsigned H(const char* s, unsigned seed) { return HashBytes(s, unsigned(strlen(s)), seed); }

// Eight digits with leading zeros, the form of the identifiers in the version list: 0x1f becomes
// "0000001f".
std::string Hex(unsigned id)
{
    char b[16];
    snprintf(b, sizeof b, "%08x", id);
    return b;
}

std::string Upper(std::string s)
{
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(ClientVersion, PartIdentifiersChainFromThePlatform)
{
    const ClientPartIds ids = GetClientPartIds();
    // Every other identifier is seeded, directly or through another one, by the platform's. common
    // hashes its name over p and pvr hashes its own over common, while etc1 and astc hash their
    // name over p first and then "parts" over that result.
    const unsigned p = H("linux64", 0xacce55ed);
    EXPECT_EQ(ids.platform, p);
    EXPECT_EQ(ids.common, H("common", p));
    EXPECT_EQ(ids.pvr, H("pvr", H("common", p)));
    EXPECT_EQ(ids.etc1, H("parts", H("etc1", p)));
    EXPECT_EQ(ids.astc, H("parts", H("astc", p)));
    // Five distinct keys, none of them the default key 0.
    const std::vector<unsigned> all = {ids.platform, ids.common, ids.pvr, ids.etc1, ids.astc};
    // Starting j at i + 1 compares each pair once, ten pairs for the five identifiers. Zero is
    // excluded because the list's default line uses the key 00000000, so a part with that key
    // could not be told from it.
    for (size_t i = 0; i < all.size(); i++) {
        EXPECT_NE(all[i], 0u);
        for (size_t j = i + 1; j < all.size(); j++) EXPECT_NE(all[i], all[j]);
    }
}

TEST(ClientVersion, VersionListCases)
{
    const ClientPartIds ids = GetClientPartIds();
    const std::string C = Hex(ids.common), V = Hex(ids.pvr), E = Hex(ids.etc1), A = Hex(ids.astc);
    const std::string P = Hex(ids.platform);
    // 201 characters in all, well over the limit; the last case expects the "v" and the first 126
    // sevens.
    const std::string longV = "v" + std::string(200, '7');
    struct Case {
        const char* what;
        std::string text;
        std::string version;
    } cases[] = {
        {"empty file", "", "???"},
        {"default line", "00000000 1.2.3\n", "1.2.3"},
        {"default, no match after it", "00000000 1.2.3\n12345678 other\n", "1.2.3"},
        {"a part line overrides the default", "00000000 1.2.3\n" + C + " 2.0\n", "2.0"},
        {"a part line ends the list", V + " 3.1\n00000000 9\n", "3.1"},
        {"etc1 part", "11111111 x\n" + E + " e-ver\n", "e-ver"},
        {"astc part", A + " a-ver\n", "a-ver"},
        {"the platform's own id is no part", P + " p\n", "???"},
        {"another id only", "12345678 other\n", "???"},
        {"a later default replaces an earlier one", "00000000 d1\n00000000 d2\n", "d2"},
        {"v line as it stands", "v1.4.2 build 7\n00000000 no\n", "v1.4.2 build 7"},
        {"v line after a default", "00000000 d\nv9\n", "v9"},
        {"v line with CR LF", "v2.1\r\n", "v2.1"},
        {"v line without newline", "v5", "v5"},
        {"a line that is no identifier ends the list", "00000000 d\nzz top\n" + C + " c\n", "d"},
        {"an identifier without a word ends the list", "00000000 d\n12345678\n" + C + " c\n", "d"},
        {"hexadecimal identifiers in any case", "00000000 d\n" + Upper(C) + " upper\n", "upper"},
        {"a blank line ends the list", "\n" + C + " c\n", "???"},
        {"lines of 127 characters", longV + "\n", longV.substr(0, 127)},
    };
    TempDir dir;
    // Each pass overwrites the same file, so the cases hold only if ReadClientVersion reads the
    // file anew on every call and keeps nothing between calls.
    for (const Case& c : cases) {
        dir.Write("kestrune.lfv", c.text);
        EXPECT_EQ(ReadClientVersion("kestrune.lfv"), c.version) << c.what;
    }
    EXPECT_EQ(ReadClientVersion("no-such.lfv"), "???");
}

// Game.GetClientVersion reads the file once: "???" for a missing file stays for the run,
// even after the file appears.
TEST(ClientVersion, TheScriptsTextIsKeptForTheRun)
{
    // The new folder is empty, so the first call below finds no file. That call has to come before
    // the write, because its answer is the one that is kept.
    TempDir dir;
    lua_State* L = luaL_newstate();
    RegisterClientLuaTable(L, "Game");
    ASSERT_EQ(0, luaL_dostring(L, "return Game.GetClientVersion()"));
    EXPECT_STREQ(lua_tostring(L, -1), "???");
    dir.Write("kestrune.lfv", "00000000 4.5\n");
    ASSERT_EQ(0, luaL_dostring(L, "return Game.GetClientVersion(), Game.GetClientVersion()"));
    EXPECT_STREQ(lua_tostring(L, -2), "???");
    EXPECT_STREQ(lua_tostring(L, -1), "???");
    lua_close(L);
}

TEST(GameTable, FixedAnswersAndStubs)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterClientLuaTable(L, "Game");
    // Assigning a call to one table slot keeps only its first result, so select("#", ...) is used
    // to count how many values a function really returns. A function that returns nothing shows up
    // as its name followed by 0, as in "ShowKeyboard0".
    ASSERT_EQ(0, luaL_dostring(L, R"LUA(
        local r = {}
        r[#r + 1] = Game.GetClientBuildNumber()
        r[#r + 1] = type(Game.GetClientBuildNumber())
        r[#r + 1] = Game.GetScreenSize()
        r[#r + 1] = select("#", Game.GetScreenSize())
        for _, f in ipairs({"ShowKeyboard", "HideKeyboard", "SetPrefString", "RemovePrefString"}) do
            r[#r + 1] = f .. select("#", Game[f]("key", "value"))
        end
        r[#r + 1] = "[" .. Game.GetPrefString("key", "def") .. "]"
        r[#r + 1] = tostring(Game.ContainsPrefString("key"))
        r[#r + 1] = "open" .. select("#", Game.OpenWebBrowser(5))
        return table.concat(r, " ")
    )LUA")) << lua_tostring(L, -1);
    // The brackets make an empty string visible: GetPrefString answers "" and not the default
    // "def" it was given.
    EXPECT_STREQ(lua_tostring(L, -1),
                 "1 string 5 1 ShowKeyboard0 HideKeyboard0 SetPrefString0 RemovePrefString0 [] false open0");
    lua_close(L);
}

TEST(WebBrowser, OnlyHttpAndHttpsURLs)
{
    struct Case {
        std::string url;
        bool opens;
    } cases[] = {
        {"http://example.org/", true},
        {"https://example.org/a b", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"https://x;touch y", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {" https://leading.blank", false},
        {"https:/one.slash", false},
        {"httpx://example.org", false},
        {"http", false},
        {"", false},
        {std::string("https://a\0b", 11), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebBrowserURL(c.url.data(), c.url.size()), c.opens) << c.url;
}

// A stand-in "xdg-open" first on the PATH writes each argument list to a file of its own
// (the argument count, then each argument on a line in brackets, then a line when it got the
// game's file 57).
class WebBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = dir.path / "bin";
        records = dir.path / "records";
        fs::create_directories(bin);
        fs::create_directories(records);
        const fs::path opener = bin / "xdg-open";
        // The script names its record after its own process id, so two starts do not write to the
        // same file. It writes to a .tmp name and renames it when done, so a reader that skips
        // .tmp files never sees half a record.
        std::ofstream(opener) << "#!/bin/sh\n"
                                 "out=\"$KR_OPENER_RECORDS/$$\"\n"
                                 "[ -e /proc/$$/fd/57 ] && leak=1\n"
                                 "{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done;\n"
                                 "  [ -n \"$leak\" ] && echo 'fd 57 inherited'; } > \"$out.tmp\"\n"
                                 "mv \"$out.tmp\" \"$out\"\n";
        // A file written through a stream is not executable, and without this permission the
        // opener could not be started.
        fs::permissions(opener, fs::perms::owner_all);
        const char* path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
        setenv("KR_OPENER_RECORDS", records.c_str(), 1);
        // A file of the game's own that is not closed on exec: the opener must not get it.
        const int file = open("/dev/null", O_RDONLY);
        // dup2 puts the file at a known number and leaves close-on-exec off on the copy, so a
        // started program inherits it unless the launching code prevents that. An inherited file
        // adds a line to the record, and the exact comparisons in the tests then fail.
        ASSERT_EQ(dup2(file, kGameFile), kGameFile);
        close(file);
        L = luaL_newstate();
        RegisterClientLuaTable(L, "Game");
    }
    void TearDown() override
    {
        lua_close(L);
        close(kGameFile);
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("KR_OPENER_RECORDS");
    }
    // Calls the function as a script would, with the length given explicitly so that the URL's
    // bytes pass unchanged. A raised Lua error fails the assertion.
    void Open(const std::string& url)
    {
        lua_getglobal(L, "Game");
        lua_getfield(L, -1, "OpenWebBrowser");
        lua_pushlstring(L, url.data(), url.size());
        ASSERT_EQ(0, lua_pcall(L, 1, LUA_MULTRET, 0));
        // The Game table is still at index 1, while pcall has removed the function and its
        // argument. A height of 1 therefore means that nothing was returned.
        EXPECT_EQ(lua_gettop(L), 1);  // no results
        lua_settop(L, 0);
    }
    // The next record (waits up to 20 s), removed once read; "" when none came.
    std::string NextRecord()
    {
        // The opener runs as a process of its own and may finish after Open returns, so its record
        // has to be waited for. The steady clock keeps the limit independent of changes to the
        // system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& e : fs::directory_iterator(records)) {
                if (e.path().extension() == ".tmp") continue;
                std::stringstream text;
                text << std::ifstream(e.path()).rdbuf();
                // Removing the record keeps the next call from reading it again. The function
                // returns at once, so the directory iterator is not used after the removal.
                // Directory order is unspecified, so tests should read one record before opening
                // the next URL.
                fs::remove(e.path());
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

    // The same number is written out in the script's text, in the /proc path and in its message;
    // change them together.
    static constexpr int kGameFile = 57;
    TempDir dir;
    fs::path bin, records;
    std::string oldPath;
    lua_State* L = nullptr;
};

TEST_F(WebBrowserTest, TheURLIsTheOpenersOnlyArgumentAndNoShellSeesIt)
{
    Open("https://example.org/a b");
    EXPECT_EQ(NextRecord(), "1\n[https://example.org/a b]\n");

    // A shell would split this at the semicolon and run "touch y" in the working directory, which
    // is the test's folder. That is why the checks below look for a file named y there.
    Open("https://x;touch y");
    EXPECT_EQ(NextRecord(), "1\n[https://x;touch y]\n");
    EXPECT_FALSE(fs::exists(dir.path / "y"));
    EXPECT_FALSE(fs::exists(dir.path / "touch"));

    // Refused URLs start nothing: the next record is the URL after them.
    Open("file:///etc/passwd");
    Open("javascript:alert(1)");
    Open("https://after.example.org/");
    // Had a refused URL started the opener, its record would either be read here in place of this
    // one or be left in the folder, where the next check finds it.
    EXPECT_EQ(NextRecord(), "1\n[https://after.example.org/]\n");
    EXPECT_TRUE(fs::is_empty(records));
}

TEST_F(WebBrowserTest, AMissingOpenerIsReportedNotRaised)
{
    setenv("PATH", (dir.path / "nothing-here").c_str(), 1);
    EXPECT_FALSE(SpawnWebBrowser("https://example.org/"));
    // The failed start must stay invisible to scripts: Open itself checks that there is no Lua
    // error and no result.
    Open("https://example.org/");
}

}  // namespace
