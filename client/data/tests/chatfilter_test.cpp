// The chat filter: the scan over a table of texts with hidden and harmless words, the list
// files (every other line, trimming, upper-case words, a missing file looked for again), and
// zrmisc.chatfilter with chat_filter on and off.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "client/tests/luatablestest.h"
#include "client/data/chatfilter.h"
#include "client/data/clientengine_graphics.h"
#include "client/data/configvars.h"
#include "zr/archive/media.h"
#include "zr/console/cvars.h"

namespace {

class ChatFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty working folder: list files of the sample data where the test is started
        // must not be found as plain files.
        char folder[] = "/tmp/chatfilterXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        FreeChatFilter();
        RemoveMediaFile(kProfanityListPath);
        RemoveMediaFile(kNonProfanityListPath);
    }
    void TearDown() override
    {
        FreeChatFilter();
        RemoveMediaFile(kProfanityListPath);
        RemoveMediaFile(kNonProfanityListPath);
        if (!m_oldcwd.empty()) {
            std::filesystem::current_path(m_oldcwd);
            std::error_code ec;
            std::filesystem::remove_all(m_folder, ec);
        }
    }
    std::filesystem::path m_folder, m_oldcwd;
    static void Lists(const std::string& hide, const std::string& harmless)
    {
        if (!hide.empty()) InsertMediaFile(kProfanityListPath, hide.data(), hide.size());
        if (!harmless.empty()) InsertMediaFile(kNonProfanityListPath, harmless.data(), harmless.size());
    }
    static std::string Filter(const char* text)
    {
        std::string copy(text);
        return FilterChat(copy.data());
    }
};

TEST_F(ChatFilterTest, ScanHidesWordsAndKeepsHarmlessOnes)
{
    // Words on odd lines; the even lines are ignored.
    Lists("bad\n\nass\n\nugly\n\n", "badge\n\nassistant\n\n");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"so bad!", "so ***!"},
        {"BAD", "***"},            // lower-cased for the look-up only
        {"BaD news", "*** news"},  // the stars replace the characters as typed
        {"badge", "badge"},
        {"badger", "badger"},       // the harmless word is complete after five characters
        {"badg", "***g"},           // the walk passes four characters
        {"badgbad", "***g***"},     // the scan resumes after the fourth character
        {"assist", "***ist"},       // six characters walked without reaching a mark 2
        {"assistant", "assistant"},
        {"assistants", "assistants"},
        {"xbadx", "x***x"},         // found inside longer words
        {"ugly ugly", "**** ****"},
        {"", ""},
        {"nothing here", "nothing here"},
    };
    for (const Case& c : cases) EXPECT_EQ(Filter(c.in), c.out) << "text: " << c.in;
}

TEST_F(ChatFilterTest, ListFilesEveryOtherLineTrimmedExactCase)
{
    // bad, xyz and ugly as three lines: xyz is the ignored second line. CRs, leading and
    // trailing spaces go; an upper-case word never matches; an empty word line adds nothing.
    Lists("bad\r\nxyz\r\n  ugly  \r\nskip\nNASTY\nskip\n\nskip\n", "");
    EXPECT_EQ(Filter("bad xyz ugly"), "*** xyz ****");
    EXPECT_EQ(Filter("nasty NASTY"), "nasty NASTY");
    EXPECT_EQ(Filter("skip"), "skip");
    EXPECT_TRUE(IsChatFilterLoaded());
}

TEST_F(ChatFilterTest, WordInBothListsIsHarmless)
{
    Lists("darn\n\nheck\n\n", "darn\n\n");
    EXPECT_EQ(Filter("darn heck"), "darn ****");
}

TEST_F(ChatFilterTest, LongLineIsReadInPartsOf255)
{
    // A line of 255 'a' followed by "bad": the rest counts as the next line (ignored), then
    // "ugly" is the third line and a word.
    std::string list = std::string(255, 'a') + "bad\nugly\n";
    Lists(list, "");
    EXPECT_EQ(Filter("bad"), "bad");
    EXPECT_EQ(Filter("ugly"), "****");
    EXPECT_EQ(Filter(std::string(255, 'a').c_str()), std::string(255, '*'));
}

TEST_F(ChatFilterTest, MissingFilesLeaveTextAndAreLookedForAgain)
{
    EXPECT_EQ(Filter("so bad"), "so bad");
    EXPECT_FALSE(IsChatFilterLoaded());
    char* none = FilterChat(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    // The next call finds the list that has appeared since.
    Lists("bad\n", "");
    EXPECT_EQ(Filter("so bad"), "so ***");
    // Loaded now: a changed list is not read again until the tree is freed.
    RemoveMediaFile(kProfanityListPath);
    Lists("so\n", "");
    EXPECT_EQ(Filter("so bad"), "so ***");
    FreeChatFilter();
    EXPECT_EQ(Filter("so bad"), "** bad");
}

TEST_F(ChatFilterTest, AddFilterWordDirectly)
{
    AddFilterWord("", kChatFilterHide);
    AddFilterWord(nullptr, kChatFilterHide);
    AddFilterWord("zap", kChatFilterHide);
    // A tree built by hand is not loaded: the first filter reads the (missing) lists and,
    // with neither read, leaves the text unchanged.
    EXPECT_EQ(Filter("zap"), "zap");
    EXPECT_EQ(LoadFilterWordList(kProfanityListPath, kChatFilterHide), 0);
    Lists("\n", "");
    EXPECT_EQ(LoadFilterWordList(kProfanityListPath, kChatFilterHide), 1);
    EXPECT_EQ(Filter("zap"), "***");
}

TEST_F(ChatFilterTest, BufferStopsAtLength)
{
    Lists("bad\n", "");
    char text[] = "badbad";
    FilterChatBuffer(text, 4);  // "badb": the second word is cut off by the length
    EXPECT_STREQ(text, "***bad");
}

class ChatFilterLuaTest : public ChatFilterTest {
protected:
    void SetUp() override
    {
        ChatFilterTest::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterClientLuaTable(L, "zrmisc");
        vars.Register("chat_filter", &chatFilter, kCVarInt, nullptr, nullptr, 0);
        SetClientVariableTableInUse(&vars);
    }
    void TearDown() override
    {
        SetClientVariableTableInUse(nullptr);
        lua_close(L);
        ChatFilterTest::TearDown();
    }
    // The results of the chunk as "type:value" joined by commas.
    std::string Call(const char* chunk)
    {
        const int top = lua_gettop(L);
        if (luaL_dostring(L, chunk) != 0) {
            std::string err = lua_tostring(L, -1);
            lua_settop(L, top);
            return "error: " + err;
        }
        std::string out;
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            if (!out.empty()) out += ",";
            const std::string type = luaL_typename(L, i);  // before lua_tostring converts a number
            out += type + ":" + (lua_isstring(L, i) ? lua_tostring(L, i) : "");
        }
        lua_settop(L, top);
        return out;
    }
    lua_State* L = nullptr;
    ConsoleVars vars;
    int32_t chatFilter = 1;
};

TEST_F(ChatFilterLuaTest, OnOffAndArguments)
{
    // On, no list files: the text unchanged.
    EXPECT_EQ(Call("return zrmisc.chatfilter('so bad')"), "string:so bad");
    Lists("bad\n", "");
    EXPECT_EQ(Call("return zrmisc.chatfilter('so bad')"), "string:so ***");
    EXPECT_EQ(Call("return zrmisc.chatfilter({})"), "string:");
    EXPECT_EQ(Call("return zrmisc.chatfilter()"), "string:");
    // The script's own string is not changed.
    EXPECT_EQ(Call("local s = 'bad' local f = zrmisc.chatfilter(s) return s, f"), "string:bad,string:***");
    // Bytes after an embedded zero come back as they were.
    EXPECT_EQ(Call("return #zrmisc.chatfilter('bad\\0bad')"), "number:7");
    chatFilter = 0;
    EXPECT_EQ(Call("return zrmisc.chatfilter('so bad')"), "");
}

}  // namespace
