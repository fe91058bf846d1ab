/*
 * Checks the splitter through a table of lines, and the processor, aliases, command files and
 * saving through the ConsoleTest fixture. Recorder commands note each run in rec.runs as
 * "name(word|word)", and logged lines collect in log.lines, so most tests run a line and then
 * compare both lists. Commands live in one process-wide list, so the order in which a test creates
 * them decides what lookups and listings return. Both records are cleared between steps where a
 * test needs a fresh count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr/archive/media.h"
#include "zr/console/command.h"
#include "zr/console/tests/console_fixture.h"

using namespace contest;

namespace {

// "name(word|word)" for each parsed command.
std::vector<std::string> Split(const char* line) {
    std::vector<std::string> out;
    for (const ParsedCommand& c : SplitCommandLine(line)) {
        std::string s = c.name + "(";
        // The bar goes before every word but the first, so two empty words show as "cmd(|)", while
        // a single empty word looks the same as none.
        for (size_t i = 0; i < c.words.size(); ++i) s += (i ? "|" : "") + c.words[i];
        out.push_back(s + ")");
    }
    return out;
}

// One input line and the commands expected from it, in the form Split gives.
struct SplitCase {
    const char* line;
    std::vector<std::string> commands;
};

// An empty list means that the line holds no command at all. The cases cover separators, blanks,
// both quote characters and quotes left open.
const SplitCase kSplitCases[] = {
    {"set a 1; set b 2", {"set(a|1)", "set(b|2)"}},
    {"alias go \"say hi; fire\"", {"alias(go|say hi; fire)"}},
    {"", {}},
    {"   \t ", {}},
    {" ;; cmd", {"cmd()"}},
    {"cmd;", {"cmd()"}},
    {"cmd;other", {"cmd()", "other()"}},
    {"cmd a;b c", {"cmd(a)", "b(c)"}},
    {"cmd a ; b", {"cmd(a)", "b()"}},
    {"cmd\ta\t\tb", {"cmd(a|b)"}},
    {"cmd \"a b\"c", {"cmd(a b|c)"}},           // a word may follow a closing quote directly
    {"cmd 'a';next", {"cmd(a)", "next()"}},
    {"cmd \"a\" ;", {"cmd(a)"}},
    {"cmd \"open; x", {"cmd(open; x)"}},        // no closing quote: runs to the end
    {"cmd 'it\"s' \"x'y\"", {"cmd(it\"s|x'y)"}},
    {"cmd a\"b c'", {"cmd(a\"b|c')"}},          // quotes count only at a word's start
    {"cmd \"\" ''", {"cmd(|)"}},
    {"\"set\" x", {"\"set\"(x)"}},              // the name is never quoted
    {"a;b;;c", {"a()", "b()", "c()"}},
    {"# note", {"#(note)"}},
};

TEST(SplitCommandLine, CaseTable) {
    for (const SplitCase& c : kSplitCases) {
        // Names the failing line, since all cases share the same expectation.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Split(c.line), c.commands);
    }
    // Checked apart from the table: a null line gives no commands, just as an empty one does.
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

TEST_F(ConsoleTest, ProcessCommandRunsEachCommandFoundWithoutRegardToCase) {
    AddRecorder("rec");
    // The capital shows that runs are recorded under the registered name: the line says "other",
    // the record "Other".
    AddRecorder("Other");
    const struct {
        const char* line;
        std::vector<std::string> runs;
        std::vector<std::string> log;
    } cases[] = {
        {"rec a 1; rec b 2", {"rec(a|1)", "rec(b|2)"}, {}},
        {"REC x;other 'y z'", {"rec(x)", "Other(y z)"}, {}},
        {"nope 1; rec after", {"rec(after)"}, {"Error: no such command 'nope'\n"}},
        {"rec; bogus; Bogus2 x", {"rec()"},
         {"Error: no such command 'bogus'\n", "Error: no such command 'Bogus2'\n"}},
        {"# typed", {}, {"Error: no such command '#'\n"}},
        {"", {}, {}},
    };
    // The cases also show that an unknown command does not stop the ones after it, and that "#" is
    // no comment in a typed line, only in a file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared for each case, so that no run or message carries over from the one before.
        rec.runs.clear();
        log.lines.clear();
        g_commandProcessor->ProcessCommand(c.line);
        EXPECT_EQ(rec.runs, c.runs);
        EXPECT_EQ(log.lines, c.log);
    }
    // Has nothing to compare; the call just has to return.
    g_commandProcessor->ProcessCommand(nullptr);
}

// A command of another kind that records the state it ran with.
class StateEvent : public BaseEvent {
public:
    // The base constructor sets kEventPlain, so the wanted kind is assigned after it.
    StateEvent(const char* name, int32_t k) : BaseEvent(name) { kind = k; }
    void Execute(int state, const CommandWords&) override { states.push_back(state); }
    std::vector<int> states;
};

TEST_F(ConsoleTest, CommandLinesRunWithThePressStateAndNeverRunAnalogAxes) {
    // The command list owns these objects from construction on, so the test does not delete them.
    auto* fire = new StateEvent("Fire", kEventInput);
    auto* turn = new StateEvent("+TurnLeft", kEventInput);
    auto* pitch = new StateEvent("Pitch", kEventPlain);
    // Only "fire" may run. The rest are axis names in mixed case, two of them with a command
    // object here and two without, so both the run and the error message have to be suppressed.
    g_commandProcessor->ProcessCommand("fire; +TurnLeft; +turnleft 5; PITCH; stRafeUD; +lookx");
    EXPECT_EQ(fire->states, std::vector<int>{kCommandPressState});
    EXPECT_TRUE(turn->states.empty());
    EXPECT_TRUE(pitch->states.empty());
    EXPECT_TRUE(log.lines.empty());  // not even for the axes that have no command
    EXPECT_EQ(kCommandPressState, 1001);
    EXPECT_TRUE(IsAnalogAxisName("ACCEL"));
    // The whole name has to match: "Accel" is in the table without a plus, and "+Accelerate" is a
    // different entry.
    EXPECT_FALSE(IsAnalogAxisName("+Accel"));
    // Lookup still finds axis commands; it is ProcessCommand that passes over them.
    EXPECT_EQ(CommandProcessor::FindEvent("+TURNLEFT"), turn);
}

TEST_F(ConsoleTest, FindEventGivesTheNewestOfAName) {
    auto* older = new StateEvent("dup", kEventPlain);
    // Names that differ only in case count as the same name, so this object hides the older one
    // while both stay linked.
    auto* newer = new StateEvent("DUP", kEventInput);
    EXPECT_EQ(CommandProcessor::FindEvent("Dup"), newer);
    EXPECT_EQ(GetFirstEvent(), newer);
    EXPECT_EQ(newer->next, older);
    EXPECT_EQ(CommandProcessor::FindEvent("missing"), nullptr);
    EXPECT_EQ(CommandProcessor::FindEvent(nullptr), nullptr);
    // The constructor has linked the object already, so the call only reports success.
    EXPECT_EQ(CommandProcessor::AddEvent(newer), 1);
}

TEST_F(ConsoleTest, SetOnlyRunsExactlySetAndLogsNothing) {
    AddRecorder("set");
    AddRecorder("bind");
    g_commandProcessor->SetSetOnly(true);
    // Each part tests one rule: "bind" exists but is not "set", "SET" fails the exact comparison,
    // and "nosuch" would log an error in normal mode.
    g_commandProcessor->ProcessCommand("bind x Activate; SET a 1; set volume 3; nosuch 1");
    EXPECT_EQ(rec.runs, std::vector<std::string>{"set(volume|3)"});
    // The recorder named "set" is not an alias, so the definition is refused, here without the
    // usual message.
    EXPECT_EQ(g_commandProcessor->DefineAlias("set", "x"), 0);
    EXPECT_TRUE(log.lines.empty());

    // The same in a file.
    std::string path = TempPath("user.cfg");
    WriteFile(path, "bind x Activate\nset volume 3\n");
    rec.runs.clear();
    EXPECT_EQ(g_commandProcessor->LoadCommands(path.c_str()), 1);
    EXPECT_EQ(rec.runs, std::vector<std::string>{"set(volume|3)"});
    EXPECT_TRUE(log.lines.empty());

    // With the flag off the error comes back, which shows that the flag caused the silence above.
    g_commandProcessor->SetSetOnly(false);
    g_commandProcessor->ProcessCommand("nosuch");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Error: no such command 'nosuch'\n"});
}

TEST_F(ConsoleTest, SelfRunningAliasStopsAtTheDepthLimitSilently) {
    AddRecorder("count");
    // Each run of the text counts once and then calls itself, so the number of "count" runs equals
    // the number of alias calls that got through.
    ASSERT_EQ(g_commandProcessor->DefineAlias("a", "count; a"), 1);
    // The typed line is the first of the 11 calls; the alias text runs in the other 10.
    g_commandProcessor->ProcessCommand("a");
    // The typed line runs at depth 0 and the alias texts at depths 1 to 10; the next call finds
    // s_depth at 11 and returns.
    EXPECT_EQ(rec.runs.size(), 10u);
    EXPECT_TRUE(log.lines.empty());
    // The counter is back at zero: the next line runs at full depth again.
    rec.runs.clear();
    g_commandProcessor->ProcessCommand("count; a");
    // One run comes from the typed line itself and ten from the alias.
    EXPECT_EQ(rec.runs.size(), 11u);
}

TEST_F(ConsoleTest, FanningAliasesStopAtTheExpansionLimitWithOneLogLine) {
    // "a" runs itself three times: 3^10 calls at full depth without a bound on the total.
    AddRecorder("count");
    // Every name counts towards the limit, the "a" entries as well as "count", which is why the
    // recorder must stay below the limit itself.
    ASSERT_EQ(g_commandProcessor->DefineAlias("a", "count;a;a;a"), 1);
    g_commandProcessor->ProcessCommand("a");
    EXPECT_LT(rec.runs.size(), size_t(kCommandExpansionLimit));
    // A lower bound, to show that the line was cut by the total and not stopped near its start.
    EXPECT_GT(rec.runs.size(), 100u);
    // Many nested calls are still open when the limit is hit, yet the message appears once because
    // the flag makes each of them break before counting again.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Error: a command line expands to more than " +
                                                  std::to_string(kCommandExpansionLimit) +
                                                  " commands; the rest is not run\n"});
    // The next line has its own budget, and the depth limit still holds without a message.
    rec.runs.clear();
    log.lines.clear();
    // Uses 21 commands in all: the typed "b", then "count" and "b" in each of ten alias calls.
    // That is far below the limit, so only the depth stops it.
    ASSERT_EQ(g_commandProcessor->DefineAlias("b", "count; b"), 1);
    g_commandProcessor->ProcessCommand("b");
    EXPECT_EQ(rec.runs.size(), 10u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, AliasesDefineRedefineAndRunThroughTheGlobalProcessor) {
    AddRecorder("rec");
    // The quotes keep the ";" inside the alias text; without them the line would split into two
    // commands.
    g_commandProcessor->ProcessCommand("alias go \"rec one; rec two\"");
    // Words after an alias name are dropped and do not reach the commands in its text.
    g_commandProcessor->ProcessCommand("GO ignored words");
    EXPECT_EQ(rec.runs, (std::vector<std::string>{"rec(one)", "rec(two)"}));

    // Redefinition replaces the text in place; an alias may redefine itself while it runs.
    BaseEvent* go = CommandProcessor::FindEvent("go");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->kind, kEventAlias);
    rec.runs.clear();
    // The outer single quotes let the text hold double quotes of its own.
    g_commandProcessor->ProcessCommand("alias Go 'alias go \"rec second\"; rec first'");
    // The first "go" replaces its own text and still runs "rec first", because its line was split
    // beforehand. The second "go" is looked up afterwards and runs the new text.
    g_commandProcessor->ProcessCommand("go; go");
    EXPECT_EQ(rec.runs, (std::vector<std::string>{"rec(first)", "rec(second)"}));
    // Still the same object: redefining changed its text and linked nothing new.
    EXPECT_EQ(CommandProcessor::FindEvent("go"), go);
    EXPECT_STREQ(static_cast<AliasEvent*>(go)->text, "rec second");

    // A missing name or text is refused without a message.
    EXPECT_EQ(g_commandProcessor->DefineAlias(nullptr, "x"), 0);
    EXPECT_EQ(g_commandProcessor->DefineAlias("x", nullptr), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, AliasOfAReservedWordChangesNothing) {
    AddRecorder("fire");
    BaseEvent* first = GetFirstEvent();
    // The name matches the recorder despite its case, so the word counts as reserved.
    EXPECT_EQ(g_commandProcessor->DefineAlias("FIRE", "quit"), 0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"alias: 'FIRE' is a reserved word\n"});
    // An unchanged head shows that no alias was linked in front of the command.
    EXPECT_EQ(GetFirstEvent(), first);
    EXPECT_EQ(CommandProcessor::FindEvent("fire")->kind, kEventFunction);
}

TEST_F(ConsoleTest, AliasCommandUsageAndListing) {
    // One word is too few and three are too many; only none or exactly two are accepted.
    g_commandProcessor->ProcessCommand("alias one");
    g_commandProcessor->ProcessCommand("alias a b c");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Usage: alias <newcommand> <command>\n",
                                                   "Usage: alias <newcommand> <command>\n"}));
    log.lines.clear();
    g_commandProcessor->ProcessCommand("alias plain \"fire; fire\"");
    g_commandProcessor->ProcessCommand("alias quoted 'say \"hi\"'");
    // Lists the newest first. The text with double quotes is shown in single quotes, the other in
    // double quotes.
    g_commandProcessor->ProcessCommand("alias");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"quoted = 'say \"hi\"'\n", "plain = \"fire; fire\"\n"}));
}

TEST_F(ConsoleTest, ListCommandsByKind) {
    // The creation order in1, fn, al, in2 comes out reversed in the listing. The fixture's own
    // "alias" command is older than all of them and so comes last.
    new StateEvent("in1", kEventInput);
    AddRecorder("fn");
    g_commandProcessor->DefineAlias("al", "fn");
    new StateEvent("in2", kEventInput);
    const struct {
        int kind;
        std::vector<std::string> lines;
    } cases[] = {
        {0, {"in2\n", "al\n", "fn\n", "in1\n", "alias\n"}},
        {1, {"in2\n", "in1\n"}},
        {2, {"al = \"fn\"\n"}},
        {3, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        log.lines.clear();
        g_commandProcessor->ListCommands(c.kind);
        // Kind 3 lists nothing although "fn" is of that kind, since ListCommands handles only 0, 1
        // and 2.
        EXPECT_EQ(log.lines, c.lines);
    }
}

TEST_F(ConsoleTest, LoadCommandsLineRules) {
    AddRecorder("rec");
    // "rec " has 4 characters and the word 251, which is exactly the longest line accepted.
    const std::string full = "rec " + std::string(251, 'x');  // exactly 255 characters
    std::string path = TempPath("script.txt");
    WriteFile(path,
              "rec 1\r\n"
              "#rec skipped\n"
              "\n"
              "   \n"
              " #rec not-a-comment\n" +
              full + "\n" +
              full + "rec tail\n" +              // longer: refused whole
              std::string(3000, 'y') + ";rec z\n"  // far longer: one log line
              "rec last");                          // no line end at the end of the file
    EXPECT_EQ(g_commandProcessor->LoadCommands(path.c_str()), 1);
    // Three runs only: the first line without its carriage return, the line of full length, and
    // the last line, which has no line end.
    EXPECT_EQ(rec.runs, (std::vector<std::string>{"rec(1)", "rec(" + std::string(251, 'x') + ")", "rec(last)"}));
    const std::string tooLong = " of " + path + " is longer than 255 characters; not run\n";
    // The numbers 7 and 8 show that skipped, blank and overlong lines each count once. The
    // indented "#rec" is taken as a command, hence the first message.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Error: no such command '#rec'\n", "Error: line 7" + tooLong,
                                                   "Error: line 8" + tooLong}));

    log.lines.clear();
    // A file that cannot be opened, or a null path, is reported by the result alone.
    EXPECT_EQ(g_commandProcessor->LoadCommands(TempPath("missing.txt").c_str()), 0);
    EXPECT_EQ(g_commandProcessor->LoadCommands(nullptr), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, LoadCommandsReadsIndexEntriesThroughTheMediaLayer) {
    InstallMediaService();
    AddRecorder("rec");
    const std::string content = "rec mem\n# skipped\nrec 'two words'";
    // The content exists only in memory under this name, so the commands can run only if the file
    // is opened through the media layer.
    ASSERT_EQ(InsertMediaFile("cfg/console_test.cfg", content.data(), content.size()), 0);
    EXPECT_EQ(g_commandProcessor->LoadCommands("cfg/console_test.cfg"), 1);
    // Taken out once read, so that the entry does not linger for other tests.
    RemoveMediaFile("cfg/console_test.cfg");
    EXPECT_EQ(rec.runs, (std::vector<std::string>{"rec(mem)", "rec(two words)"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, SaveAliasesWritesDefinitionOrderWithTheQuoteChoice) {
    g_commandProcessor->DefineAlias("first", "fire; fire");
    // Contains double quotes, so it has to be saved in single quotes.
    g_commandProcessor->DefineAlias("second", "say \"hi\"");
    std::string path = TempPath("aliases.cfg");
    // Existing content shows that saving replaces the file and does not append to it.
    WriteFile(path, "old content that is replaced\n");
    EXPECT_EQ(g_commandProcessor->SaveAliases(path.c_str()), 1);
    // Oldest first, so that loading the file rebuilds the list in the same order.
    EXPECT_EQ(ReadFile(path), "alias first \"fire; fire\"\nalias second 'say \"hi\"'\n");
    EXPECT_EQ(g_commandProcessor->SaveAliases(nullptr), 0);
    // The directory does not exist, so the file cannot be created.
    EXPECT_EQ(g_commandProcessor->SaveAliases(TempPath("no/such/dir").c_str()), 0);
}

TEST_F(ConsoleTest, ClearEventsDeletesEveryCommandAndForgetsTheProcessor) {
    AddRecorder("rec");
    g_commandProcessor->DefineAlias("al", "rec");
    // Kept because ClearEvents sets the global pointer to null without deleting the object.
    CommandProcessor* processor = g_commandProcessor;
    CommandProcessor::ClearEvents();
    EXPECT_EQ(GetFirstEvent(), nullptr);
    EXPECT_EQ(CommandProcessor::FindEvent("rec"), nullptr);
    EXPECT_EQ(g_commandProcessor, nullptr);
    // The destructor calls ClearEvents again, which must cope with an empty list.
    delete processor;
    // Has to follow the delete, whose destructor would otherwise set the new pointer back to null.
    g_commandProcessor = new CommandProcessor;  // for TearDown
}

}  // namespace
