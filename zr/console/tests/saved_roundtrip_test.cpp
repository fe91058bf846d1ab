// The user configuration file is a console script: saved aliases and variables must read back
// as the same single commands, whatever their texts hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zr/console/command.h"
#include "zr/console/cvars.h"
#include "zr/console/savedline.h"
#include "zr/console/tests/console_fixture.h"

using namespace contest;

namespace {

struct Store {
    char s[kCVarStringSize] = "";
    char t[kCVarStringSize] = "";
    int32_t i = 0;
    float f = 0.0f;
};

// The game's "set <name> <value>" in its simplest form.
void SetCommand(const CommandWords& words, void* arg) {
    if (words.size() == 2) static_cast<ConsoleVars*>(arg)->Set(words[0].c_str(), words[1].c_str());
}

class SavedRoundTrip : public ConsoleTest {
protected:
    Store store;
    ConsoleVars vars;

    void SetUp() override {
        ConsoleTest::SetUp();
        vars.Register("s", store.s, kCVarString, nullptr, nullptr, 0);
        vars.Register("t", store.t, kCVarString, nullptr, nullptr, 0);
        vars.Register("i", &store.i, kCVarInt, nullptr, nullptr, 0);
        vars.Register("f", &store.f, kCVarFloat, nullptr, nullptr, 0);
        RegisterCommands();
    }
    // The commands a hostile text might try to reach, and the two that saved files use.
    void RegisterCommands() {
        new CommandFunc("set", &SetCommand, &vars);
        AddRecorder("quit");
        AddRecorder("rec");
        AddRecorder("x");
    }
    // Like the next start: a fresh command list, the variables at their start values.
    void Restart() {
        delete g_commandProcessor;
        g_commandProcessor = new CommandProcessor;
        new CommandFunc("alias", &CommandProcessor::AliasCommandFunc, nullptr);
        RegisterCommands();
        store = Store{};
    }
    // Aliases first (replacing the file), then the variables appended.
    std::string SaveAll(const char* name) {
        std::string path = TempPath(name);
        EXPECT_EQ(g_commandProcessor->SaveAliases(path.c_str()), 1);
        EXPECT_EQ(vars.Save(path.c_str(), 0), 0);
        return ReadFile(path);
    }
    std::string AliasText(const char* name) {
        BaseEvent* e = CommandProcessor::FindEvent(name);
        if (!e || e->kind != kEventAlias) return "<none>";
        return static_cast<AliasEvent*>(e)->text;
    }
};

TEST_F(SavedRoundTrip, HostileTextsLoadBackAsTheSameCommandsAndSaveIdentically) {
    const char* const values[] = {
        "a\"; quit \"",       // double quote and ";"
        "it's; quit",         // single quote and ";"
        "#x; quit",
        ";;;",
        "  lead and trail  ",
        "\"",
        "'",
        "",
        "tab\there",
    };
    const std::vector<std::pair<std::string, std::string>> aliases = {
        {"go", "say \"hi\"; quit"},
        {"back", "rec 'q'; quit"},
        {"x;quit", "rec 1"},     // a name that is not a plain word is quoted
        {"a b", "rec; quit"},
        {"\"q", "rec"},
        {"it's", "x \"y\""},
        {"empty", ""},
    };
    for (size_t n = 0; n < std::size(values); ++n) {
        SCOPED_TRACE(std::string("value [") + values[n] + "]");
        store = Store{};
        strcpy(store.s, values[n]);
        strcpy(store.t, "plain");
        store.i = -12;
        store.f = 0.25f;
        for (const auto& [name, text] : aliases) {
            ASSERT_EQ(g_commandProcessor->DefineAlias(name.c_str(), text.c_str()), 1);
        }
        std::string first = SaveAll("first.cfg");

        Restart();
        log.lines.clear();
        ASSERT_EQ(g_commandProcessor->LoadCommands(TempPath("first.cfg").c_str()), 1);
        EXPECT_TRUE(rec.runs.empty()) << first;
        EXPECT_TRUE(log.lines.empty()) << first;
        EXPECT_STREQ(store.s, values[n]) << first;
        EXPECT_STREQ(store.t, "plain");
        EXPECT_EQ(store.i, -12);
        EXPECT_EQ(store.f, 0.25f);
        for (const auto& [name, text] : aliases) EXPECT_EQ(AliasText(name.c_str()), text);

        EXPECT_EQ(SaveAll("second.cfg"), first);
        Restart();
    }
}

TEST_F(SavedRoundTrip, TextsThatCannotBeOneLineAreLeftOutWithALogLine) {
    const struct {
        std::string value;
    } refused[] = {
        {"a\"b'; quit"},             // both quote characters
        {"a\nquit"},                 // a line break would start the next command line
        {"a\rb"},                    // carriage returns are dropped on reading
        {std::string(248, 'v')},     // "set s \"...\"" longer than one 255-character read
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.value);
        strcpy(store.s, c.value.c_str());
        strcpy(store.t, "kept");
        log.lines.clear();
        std::string saved = SaveAll("refused.cfg");
        EXPECT_EQ(saved, "set t \"kept\"\nset i \"0\"\nset f \"0.000000\"\n");
        EXPECT_EQ(log.lines, std::vector<std::string>{
                                 "set: 's' not saved: its value cannot be written as one command line\n"});
    }

    // The longest value that still fits one line is saved.
    store = Store{};
    std::string longest(247, 'v');
    strcpy(store.s, longest.c_str());
    log.lines.clear();
    std::string saved = SaveAll("longest.cfg");
    EXPECT_TRUE(log.lines.empty());
    Restart();
    g_commandProcessor->LoadCommands(TempPath("longest.cfg").c_str());
    EXPECT_EQ(store.s, longest);
    EXPECT_TRUE(rec.runs.empty());

    // Aliases the same way.
    g_commandProcessor->DefineAlias("both", "say \"it's\"; quit");
    g_commandProcessor->DefineAlias("broken", "rec\nquit");
    g_commandProcessor->DefineAlias("fine", "rec");
    vars.Unregister("s");
    vars.Unregister("t");
    vars.Unregister("i");
    vars.Unregister("f");
    log.lines.clear();
    EXPECT_EQ(SaveAll("aliases.cfg"), "alias fine \"rec\"\n");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "alias: 'both' not saved: its text cannot be written as one command line\n",
                  "alias: 'broken' not saved: its text cannot be written as one command line\n"}));
}

TEST_F(SavedRoundTrip, PlainExistingLinesStillLoad) {
    std::string path = TempPath("old.cfg");
    WriteFile(path,
              "alias go \"rec 1; rec 2\"\n"
              "alias say 'msg \"hello\"'\n"
              "set s \"Hail\"\n"
              "set t \"two words; and more\"\n"
              "set i \"3\"\n");
    ASSERT_EQ(g_commandProcessor->LoadCommands(path.c_str()), 1);
    EXPECT_STREQ(store.s, "Hail");
    EXPECT_STREQ(store.t, "two words; and more");
    EXPECT_EQ(store.i, 3);
    EXPECT_EQ(AliasText("go"), "rec 1; rec 2");
    EXPECT_EQ(AliasText("say"), "msg \"hello\"");
    // Saving writes the same lines back.
    EXPECT_EQ(SaveAll("resaved.cfg"),
              "alias go \"rec 1; rec 2\"\n"
              "alias say 'msg \"hello\"'\n"
              "set s \"Hail\"\n"
              "set t \"two words; and more\"\n"
              "set i \"3\"\n"
              "set f \"0.000000\"\n");
}

TEST(SavedLine, QuoteChoiceAndLineForm) {
    EXPECT_EQ(ChooseSaveQuote("plain"), '"');
    EXPECT_EQ(ChooseSaveQuote("say 'x'"), '"');
    EXPECT_EQ(ChooseSaveQuote("say \"x\""), '\'');
    EXPECT_EQ(ChooseSaveQuote("\"'"), 0);
    const struct {
        const char* name;
        const char* value;
        const char* line;  // null: refused
    } cases[] = {
        {"fov", "75.000000", "set fov \"75.000000\"\n"},
        {"a;b", "v", "set \"a;b\" \"v\"\n"},
        {"a b", "v", "set \"a b\" \"v\"\n"},
        {"'n", "v", "set \"'n\" \"v\"\n"},
        {"\"n", "v", "set '\"n' \"v\"\n"},
        {"n\"", "v", "set n\" \"v\"\n"},
        {"", "v", "set \"\" \"v\"\n"},
        {"n\n", "v", nullptr},
        {"\"'", "v", nullptr},
        {"n", "\"'", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        std::string out = "untouched";
        bool ok = FormatSavedCommand(out, "set", c.name, c.value);
        EXPECT_EQ(ok, c.line != nullptr);
        EXPECT_EQ(out, c.line ? c.line : "untouched");
        if (ok) {
            // And it splits back into exactly the one command with the two words.
            auto commands = SplitCommandLine(out.c_str());
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].words, (CommandWords{c.name, c.value}));
        }
    }
}

}  // namespace

namespace {

// Any text made of the characters that matter to the splitter is either refused or written
// so that it splits back into exactly the one command with the same two words.
TEST(SavedLine, RandomHostileTextsSplitBackOrAreRefused) {
    const char alphabet[] = {'"', '\'', ';', '#', ' ', '\t', '\n', '\r', 'a', 'b', '\v'};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto randomText = [&](size_t maxLen) {
        std::string text;
        size_t len = next() % (maxLen + 1);
        for (size_t k = 0; k < len; ++k) text += alphabet[next() % sizeof alphabet];
        return text;
    };
    int written = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string name = randomText(4);
        std::string value = randomText(12);
        std::string line;
        if (!FormatSavedCommand(line, "alias", name.c_str(), value.c_str())) continue;
        ++written;
        ASSERT_LE(line.size(), static_cast<size_t>(kCommandLineMax) + 1);
        ASSERT_EQ(line.back(), '\n');
        ASSERT_EQ(line.find_first_of("\r\n"), line.size() - 1);
        auto commands = SplitCommandLine(line.c_str());
        ASSERT_EQ(commands.size(), 1u) << line;
        EXPECT_EQ(commands[0].name, "alias");
        EXPECT_EQ(commands[0].words, (CommandWords{name, value})) << line;
    }
    EXPECT_GT(written, 2000);  // the generator reaches the written cases often enough
}

}  // namespace
