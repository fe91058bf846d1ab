/*
 * Feeds effect definition text to an FXInfoDatabase and checks what its lookups, parse flag and
 * log output say afterwards. Text usually goes in as in-memory media files, Load adds each file to
 * what the database already holds, and items, effects, lists and backgrounds are then fetched by
 * name. Load order matters, because a derived item copies its parent's parameters and a later
 * definition replaces an earlier one. A result of 1 from Load doesn't mean the text was valid:
 * syntax errors show only in HasParseError and in the captured log. The last tests build
 * definitions by direct calls, load files from disk and read the database through the supervisor's
 * interface.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "zr/archive/media.h"
#include "zr/fx/fxinfo.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/effects/effectinfo.h"

namespace {

// Collects every line written to the game log while it is installed.
class CaptureLog : public GameLog {
public:
    // SetGameLog hands back the log it replaces and the destructor puts that one back, so two
    // captures alive at once must end in reverse order of creation.
    CaptureLog() { m_previous = SetGameLog(this); }
    ~CaptureLog() override { SetGameLog(m_previous); }
    void Write(const char* text) override { lines.emplace_back(text); }
    // Joins the pieces without a separator, since the logged texts carry their own newlines.
    std::string All() const
    {
        std::string s;
        for (const auto& l : lines)
            s += l;
        return s;
    }
    // One element per Write call, not per message: a duplicate key warning fills two elements and
    // a refused file three, which is what the size checks in the tests count.
    std::vector<std::string> lines;

private:
    GameLog* m_previous;
};

// A string of every byte of a literal, zero bytes included.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    // N counts the terminator the compiler adds, hence N - 1: the literal
    // "\x00\x01\x02\x03\xfe\xff" has N = 7 and gives 6 bytes. The length must be passed, because
    // building the string from the pointer alone would stop at the first zero byte.
    return std::string(text, N - 1);
}

// Keeps the media files of one test from leaking into the next: whatever File inserts is
// remembered in m_files and removed in TearDown, also when an ASSERT ended the test early.
class FXInfoTest : public ::testing::Test {
protected:
    // The numbered message table has to be in place before a Load reports anything, as the tests
    // compare the logged text literally.
    void SetUp() override { SetLogMessageTable(g_LogMessages, kLogMessageCount); }
    void TearDown() override
    {
        for (const auto& n : m_files)
            RemoveMediaFile(n.c_str());
    }
    // Puts an in-memory media file of that name and content.
    void File(const char* name, const std::string& text)
    {
        // The size is passed along with the data so that zero bytes inside the text reach the
        // parser.
        InsertMediaFile(name, text.data(), text.size());
        m_files.emplace_back(name);
    }
    // Loads the text as a file; returns Load's result.
    int LoadText(FXInfoDatabase& db, const std::string& text, const char* name = "test/fx.dat")
    {
        File(name, text);
        return db.Load(name);
    }
    // May hold the same name more than once, since a test can insert a file again; TearDown then
    // calls RemoveMediaFile once per insertion.
    std::vector<std::string> m_files;
};

// Defines five named entries: two items, one effect, one list and one background. The parent
// ExampleSpark stands before the item derived from it, and the missing final newline checks that
// the last entry is still completed at the end of the text.
const char kExample[] =
    "# a comment line\n"
    "FXPGroupSprite \"ExampleSpark\" { Material = \"ExampleMat\" ; Scale = \"0.5\" ; }\n"
    "FXPGroupSprite \"ExampleBigSpark\" : \"ExampleSpark\" { Scale = \"2\" ; }\n"
    "Explosion \"ExampleBoom\" { FXEmitterExplosion { PGroup = \"ExampleSpark\" ; PPS = \"40\" ; Duration = \"0\" ; } }\n"
    "InfoList \"ExampleList\" { - \"alpha 12 4\" ; - \"beta 6 2\" ; }\n"
    "Background \"ExampleBackground\" { Key1 = \"0.2 0.1 0.4\" ; - Group1 { Key2 = \"0.3\" ; } }";  // no final newline

}  // namespace

TEST_F(FXInfoTest, ParsesEveryKindOfEntry)
{
    FXInfoDatabase db;
    CaptureLog log;
    EXPECT_EQ(LoadText(db, kExample), 1);
    EXPECT_EQ(db.IsLoaded(), 1);
    EXPECT_EQ(db.HasParseError(), 0);
    // Valid text must load silently; the captured text is printed if it does not.
    EXPECT_TRUE(log.lines.empty()) << log.All();

    FXInfoItem* spark = db.FindItem("ExampleSpark");
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->GetType(), FXINFO_FXPGroupSprite);
    EXPECT_STREQ(spark->GetParam("Material"), "ExampleMat");
    EXPECT_STREQ(spark->GetParam("Scale"), "0.5");
    EXPECT_EQ(spark->GetParam(nullptr), nullptr);
    EXPECT_EQ(spark->GetParam("scale"), nullptr);  // keys are case-sensitive

    FXInfoItem* big = db.FindItem("ExampleBigSpark");
    ASSERT_NE(big, nullptr);
    // The plain 2 pins the number behind FXINFO_FXPGroupSprite, the type the same header word gave
    // the parent above.
    EXPECT_EQ(big->GetType(), 2);
    EXPECT_STREQ(big->GetParam("Material"), "ExampleMat");  // copied from the parent
    EXPECT_STREQ(big->GetParam("Scale"), "2");               // overridden
    EXPECT_STREQ(spark->GetParam("Scale"), "0.5");           // the parent keeps its own

    FXInfoEffect* boom = db.FindEffect("ExampleBoom");
    ASSERT_NE(boom, nullptr);
    ASSERT_EQ(boom->GetItemCount(), 1);
    FXInfoItem* emitter = boom->GetItem(0);
    EXPECT_EQ(emitter->GetType(), FXINFO_FXEmitterExplosion);
    // Items written without a quoted name have a null name, not an empty one, and can be reached
    // only through their effect.
    EXPECT_EQ(emitter->GetName(), nullptr);
    EXPECT_STREQ(emitter->GetParam("PPS"), "40");
    // An effect answers null for an index outside its items on either side. A list's GetRow
    // behaves differently: it appends a row at or beyond the count.
    EXPECT_EQ(boom->GetItem(1), nullptr);
    EXPECT_EQ(boom->GetItem(-1), nullptr);

    FXInfoList* list = db.FindList("ExampleList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 2);
    // The quoted row text is cut into words, so "alpha 12 4" gives three strings, while a
    // parameter value such as the background's Key1 stays one string.
    EXPECT_EQ(list->GetRow(0)->GetCount(), 3);
    EXPECT_STREQ(list->GetRow(0)->GetString(0), "alpha");
    EXPECT_STREQ(list->GetRow(1)->GetString(2), "2");
    EXPECT_EQ(list->GetRow(1)->GetString(3), nullptr);
    EXPECT_EQ(list->GetRow(1)->GetString(-1), nullptr);

    FXInfoBackground* bg = db.FindBackground("ExampleBackground");
    ASSERT_NE(bg, nullptr);
    ASSERT_EQ(bg->GetParams().size(), 1u);
    EXPECT_STREQ(bg->GetParams()[0].key, "Key1");
    EXPECT_STREQ(bg->GetParams()[0].value, "0.2 0.1 0.4");  // blanks kept
    ASSERT_EQ(bg->GetGroups().size(), 1u);
    EXPECT_STREQ(bg->GetGroups()[0]->GetName(), "Group1");
    EXPECT_STREQ(bg->GetGroups()[0]->GetParam("Key2"), "0.3");

    // Lookups are exact; the kinds live in separate maps.
    EXPECT_EQ(db.FindItem("examplespark"), nullptr);
    EXPECT_EQ(db.FindItem(nullptr), nullptr);
    EXPECT_EQ(db.FindList("ExampleBoom"), nullptr);
    EXPECT_EQ(db.FindEffect("ExampleList"), nullptr);
    // Two items, one effect, one list and one background. The unnamed emitter inside ExampleBoom
    // belongs to its effect and is not counted.
    EXPECT_EQ(db.GetEntryCount(), 5u);
}

TEST_F(FXInfoTest, GrammarDetails)
{
    FXInfoDatabase db;
    CaptureLog log;
    // Each definition carries one special case, checked by name further down. The 600-character
    // comment ends in a bogus header on purpose: a reader that gave up on the comment at the token
    // limit would take FXBogus for a type word and refuse the whole file.
    const std::string text =
        "}\n"                                                    // ignored at the top level
        "# FXMat \"Commented\" { A = \"1\" ; }\n"               // a comment
        "# " + std::string(600, 'x') + " FXBogus {\n"           // a comment longer than a token
        "Effect \"Mixed\" {\n"
        "  FXMat { A = \"1\" ; }\n"
        "  FXMat \"NamedInside\" { B = \"2\" ; }\n"
        "  FXEmitterTrail { C = \"3\" ; }\n"
        "}\n"
        "Effect \"Empty\" { }\n"
        "FXMat \"Dup\" { K = \"first\" ; K = \"second\" ; L = \"x\" ; }\n"
        "FXMat \"Twice\" { V = \"old\" ; }\n"
        "FXMat \"Twice\" { V = \"new\" ; }\n"
        "FXMat { Lost = \"1\" ; }\n"                             // unnamed at the top level: dropped
        "FXMat \"Blank\" { E = \"\" ; S = \"  two  words \" ; }\n"
        "FXMat \"Child\" : \"Dup\" { K = \"child\" ; K = \"again\" ; N = \"new\" ; }\n"
        "FXMat \"Orphan\" : \"NoSuchParent\" { P = \"1\" ; }\n"
        "TextureList \"Punct\" { - \"a,b ( c\" ; - \"\" ; }\n";
    EXPECT_EQ(LoadText(db, text), 1);
    EXPECT_EQ(db.IsLoaded(), 1) << log.All();

    EXPECT_EQ(db.FindItem("Commented"), nullptr);

    // Named items inside an effect move to the items; the unnamed ones keep their order.
    FXInfoEffect* mixed = db.FindEffect("Mixed");
    ASSERT_NE(mixed, nullptr);
    ASSERT_EQ(mixed->GetItemCount(), 2);
    EXPECT_STREQ(mixed->GetItem(0)->GetParam("A"), "1");
    EXPECT_EQ(mixed->GetItem(1)->GetType(), FXINFO_FXEmitterTrail);
    ASSERT_NE(db.FindItem("NamedInside"), nullptr);
    EXPECT_STREQ(db.FindItem("NamedInside")->GetParam("B"), "2");

    ASSERT_NE(db.FindEffect("Empty"), nullptr);
    EXPECT_EQ(db.FindEffect("Empty")->GetItemCount(), 0);

    // A repeated key keeps the first value, with a warning; parsing goes on.
    FXInfoItem* dup = db.FindItem("Dup");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup->GetParam("K"), "first");
    EXPECT_STREQ(dup->GetParam("L"), "x");
    // Exactly one warning, written in two pieces. The count also shows that the stray brace, the
    // dropped unnamed item, the redefined Twice, the repeated key in Child and the unknown parent
    // of Orphan log nothing.
    ASSERT_EQ(log.lines.size(), 2u) << log.All();
    // The message gives the file name without its folder: test/fx.dat was loaded.
    EXPECT_EQ(log.lines[0], "Warning in fx.dat\n");
    EXPECT_EQ(log.lines[1], "Dup/Duplicate parameter 'K' = 'second'\n");

    EXPECT_STREQ(db.FindItem("Twice")->GetParam("V"), "new");  // the later definition wins
    EXPECT_STREQ(db.FindItem("Blank")->GetParam("E"), "");
    EXPECT_STREQ(db.FindItem("Blank")->GetParam("S"), "  two  words ");

    // In a derived item repeated keys override without a warning.
    FXInfoItem* child = db.FindItem("Child");
    ASSERT_NE(child, nullptr);
    // K starts as "first", copied from Dup, then becomes "child" and finally "again". Dup itself
    // differs: there the first value stays.
    EXPECT_STREQ(child->GetParam("K"), "again");
    EXPECT_STREQ(child->GetParam("L"), "x");
    EXPECT_STREQ(child->GetParam("N"), "new");
    // An unknown parent gives no parameters.
    ASSERT_NE(db.FindItem("Orphan"), nullptr);
    EXPECT_EQ(db.FindItem("Orphan")->GetParams().size(), 1u);

    FXInfoList* punct = db.FindList("Punct");
    ASSERT_NE(punct, nullptr);
    // The count must be asserted before any GetRow call. On a shorter list GetRow(1) would append
    // an empty row, and the check for zero words below would pass for the wrong reason.
    ASSERT_EQ(punct->GetRowCount(), 2);
    FXInfoRow* row = punct->GetRow(0);
    ASSERT_EQ(row->GetCount(), 5);
    // Punctuation forms words of its own even without blanks around it, so "a,b ( c" gives five.
    const char* words[] = {"a", ",", "b", "(", "c"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(row->GetString(i), words[i]);
    // An empty quoted text still makes a row, one with no words.
    EXPECT_EQ(punct->GetRow(1)->GetCount(), 0);
}

TEST_F(FXInfoTest, FilesAddUpAndLaterFilesOverride)
{
    FXInfoDatabase db;
    CaptureLog log;
    // This is the name Load uses when called without an argument.
    File("dat/effects.dat", "FXMat \"Base\" { Tex = \"a.dds\" ; Glow = \"1\" ; }\nInfoList \"L\" { - \"one\" ; }\n");
    File("dat/effects.dds.dat", "FXMat \"Base\" { Tex = \"a.dxt.dds\" ; }\n");
    File("dat/materials.dat", "FXMat \"Derived\" : \"Base\" { Glow = \"2\" ; }\n");
    EXPECT_EQ(db.Load(), 1);  // the default file
    EXPECT_EQ(db.Load("dat/effects.dds.dat"), 1);
    EXPECT_EQ(db.Load("dat/materials.dat"), 1);
    // The override replaced the whole item, so the derived one sees only the later keys.
    EXPECT_STREQ(db.FindItem("Base")->GetParam("Tex"), "a.dxt.dds");
    // Definitions of the same name are not merged: Glow was only in the first one, so it is gone.
    EXPECT_EQ(db.FindItem("Base")->GetParam("Glow"), nullptr);
    EXPECT_STREQ(db.FindItem("Derived")->GetParam("Tex"), "a.dxt.dds");
    EXPECT_STREQ(db.FindItem("Derived")->GetParam("Glow"), "2");
    EXPECT_NE(db.FindList("L"), nullptr);


    // A missing file is logged (message 80) and changes nothing.
    const size_t before = db.GetEntryCount();
    // Only a file that cannot be opened makes Load answer 0, in contrast to a syntax error.
    EXPECT_EQ(db.Load("dat/effectcomponents.dat"), 0);
    EXPECT_EQ(db.GetEntryCount(), before);
    // Comparing the whole capture also shows that the three successful loads before logged
    // nothing.
    EXPECT_EQ(log.All(), "\nFXInfo: Error opening 'dat/effectcomponents.dat'.\n");
    EXPECT_EQ(db.IsLoaded(), 1);

    db.Clear();
    EXPECT_EQ(db.GetEntryCount(), 0u);
    EXPECT_EQ(db.IsLoaded(), 0);
    EXPECT_EQ(db.FindItem("Base"), nullptr);
    // Base is gone after Clear, so Derived now names an unknown parent; it is still created, with
    // only its own parameters.
    EXPECT_EQ(db.Load("dat/materials.dat"), 1);  // loading again after Clear works
    EXPECT_NE(db.FindItem("Derived"), nullptr);

    // A repeated key's warning names the file it is in.
    log.lines.clear();
    // Inserting under a name already in use has to replace the old content, or the Load below
    // would read the Derived definition again.
    File("dat/materials.dat", "FXMat \"Twice\" { K = \"1\" ; K = \"2\" ; }\n");
    EXPECT_EQ(db.Load("dat/materials.dat"), 1);
    ASSERT_EQ(log.lines.size(), 2u) << log.All();
    EXPECT_EQ(log.lines[0], "Warning in materials.dat\n");
    EXPECT_EQ(log.lines[1], "Twice/Duplicate parameter 'K' = '2'\n");
}

// A file counts as a whole: Broken is well formed, yet it must vanish because of the error after
// it. That error is the missing semicolon after PPS, noticed when the parser meets Duration
// instead.
TEST_F(FXInfoTest, AFileWithASyntaxErrorAddsNothingAndTheOthersStillLoad)
{
    // Three good files and one bad one, the bad one first, in the middle or last.
    const std::string bad =
        "FXMat \"Broken\" { A = \"1\" ; }\n"
        "Explosion \"ExampleBoom\" { FXEmitterExplosion { PGroup = \"X\" ; PPS = \"40\"\n"
        "  Duration = \"0\" ; } }\n"
        "next line\n";
    const std::vector<std::pair<std::string, std::string>> good = {
        {"dat/a.dat", "FXMat \"A\" { K = \"a\" ; }\nFXMat \"Shared\" { K = \"a\" ; }\n"},
        // A parent from an earlier file is found; a name defined again replaces the first.
        {"dat/b.dat", "FXMat \"B\" : \"A\" { L = \"b\" ; }\nFXMat \"Shared\" { K = \"b\" ; }\n"},
        {"dat/c.dat", "InfoList \"C\" { - \"x y\" ; }\n"},
    };
    // Runs four times, with badAt from 0 to 3; the last value places the bad file after all the
    // good ones. Database and log are new in each round.
    for (size_t badAt = 0; badAt <= good.size(); ++badAt) {
        SCOPED_TRACE("bad file at " + std::to_string(badAt));
        FXInfoDatabase db;
        CaptureLog log;
        std::vector<std::string> order;
        for (const auto& g : good) {
            File(g.first.c_str(), g.second);
            order.push_back(g.first);
        }
        File("dat/bad.dat", bad);
        // The good files keep their relative order, which B needs to find A and Shared needs to
        // end as "b". With badAt = 1 the order is a, bad, b, c.
        order.insert(order.begin() + long(badAt), "dat/bad.dat");
        for (const std::string& name : order)
            EXPECT_EQ(db.Load(name.c_str()), 1) << name;  // a syntax error still answers 1
        // The flag stays set even when good files load after the bad one, so it speaks for all
        // loads so far and not for the latest.
        EXPECT_EQ(db.HasParseError(), 1);
        EXPECT_EQ(db.FindItem("Broken"), nullptr);  // nothing of the bad file
        EXPECT_EQ(db.FindEffect("ExampleBoom"), nullptr);
        ASSERT_NE(db.FindItem("A"), nullptr);
        ASSERT_NE(db.FindItem("B"), nullptr);
        EXPECT_STREQ(db.FindItem("B")->GetParam("K"), "a");  // copied from A
        EXPECT_STREQ(db.FindItem("Shared")->GetParam("K"), "b");
        EXPECT_NE(db.FindList("C"), nullptr);
        // A, Shared, B and C; the second definition of Shared replaces the first and adds no
        // entry.
        EXPECT_EQ(db.GetEntryCount(), 4u);
        EXPECT_EQ(db.IsLoaded(), 1);
        ASSERT_EQ(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[0], "Error in bad.dat file:\n") << "the file read, not effects.dat";
        // The path lists the readers from the outermost to the one that failed. After it comes the
        // line following the offending token's line: Duration was the token, so the rest of its
        // line is skipped and "next line" is printed.
        EXPECT_EQ(log.lines[1], "Explosion/ExampleBoom/FXEmitterExplosion/PPS\nnext line\n");
        EXPECT_EQ(log.lines[2], "FXInfo: 'dat/bad.dat' was not loaded; the definitions before it stay.\n");
    }
}

// Damaged files: each one is refused with the message path of the readers that met it.
TEST_F(FXInfoTest, DamagedFilesAreRefused)
{
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // the second log line; empty: only check that it failed
    };
    const std::string longWord(300, 'w');
    // One character more than the longest value accepted in LongestValidTokensAreKept.
    const std::string longValue(255, 'v');
    // Where nothing follows the offending line, the message ends in an empty line, hence the
    // "\n\n". A comma or colon ends a parameter value and makes it an error, though a comma is
    // fine in a list row. A hash starts a comment only between definitions; inside a block it is
    // read as a key, and the error comes at the missing equals sign.
    const std::vector<Case> cases = {
        {"unknown type word", "FXBogus \"X\" { }\nctx\n", "FXBogus/FXBogus\nctx\n"},
        {"header without quote", "FXMat X { }\n", ""},
        {"header without brace", "FXMat \"X\" A = \"1\" ; }\n", "FXMat/FXMat\n\n"},
        {"derived header without brace", "FXMat \"X\" : \"Y\" A = \"1\" ; }\n", "FXMat/FXMat\n\n"},
        {"parameter without =", "FXMat \"X\" { A \"1\" ; }\n", "FXMat/X/A\n\n"},
        {"value ended by a comma", "FXMat \"X\" { A = \"1,2\" ; }\n", "FXMat/X/A\n\n"},
        {"value ended by a colon", "FXMat \"X\" { A = \"1:2\" ; }\n", ""},
        {"missing semicolon at the end", "FXMat \"X\" { A = \"1\" }", "FXMat/X/A\n\n"},
        {"unterminated item", "FXMat \"X\" { A = \"1\" ;", "FXMat/X\n\n"},
        {"unterminated value", "FXMat \"X\" { A = \"1", "FXMat/X/A\n\n"},
        {"unterminated effect", "Effect \"E\" { FXMat { A = \"1\" ; }\n", "Effect/E\n\n"},
        {"hash inside a block is a key", "FXMat \"X\" { # comment\n A = \"1\" ; }\n", "FXMat/X/#\n A = \"1\" ; }\n"},
        {"row without its opening quote", "InfoList \"L\" { - a b ; }\n", "InfoList/L/string\n\n"},
        {"row without its semicolon", "InfoList \"L\" { - \"a b\" }\n", "InfoList/L/string\n\n"},
        {"unterminated row", "InfoList \"L\" { - \"a b", "InfoList/L/string\n\n"},
        {"other token in a list", "InfoList \"L\" { x }\n", "InfoList/L\n\n"},
        {"unterminated list", "InfoList \"L\" { - \"a\" ;", "InfoList/L\n\n"},
        {"unterminated background group", "Background \"B\" { - G { K = \"1\" ;", "Background/B/G\n\n"},
        {"background group without brace", "Background \"B\" { - G K = \"1\" ; } }", ""},
        {"background parameter", "Background \"B\" { K = 1 ; }", "Background/B/K\n\n"},
        {"overlong word", "FXMat \"" + longWord + "\" { }\n", ""},
        {"overlong key", "FXMat \"X\" { " + longWord + " = \"1\" ; }\n", ""},
        {"overlong value", "FXMat \"X\" { A = \"" + longValue + "\" ; }\n", "FXMat/X/A\n\n"},
        {"binary junk", Bytes("FXMat \"X\" {\x01\x02\xff\x00\x7f"), ""},
        {"junk only", Bytes("\x00\x01\x02\x03\xfe\xff"), ""},
        {"zero byte in a value", Bytes("FXMat \"X\" { A = \"1\x00\" ; }"), "FXMat/X/A\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FXInfoDatabase db;
        CaptureLog log;
        EXPECT_EQ(LoadText(db, c.text), 1);
        EXPECT_EQ(db.HasParseError(), 1);
        EXPECT_EQ(db.GetEntryCount(), 0u);
        // Must be an ASSERT, as the checks below index up to lines[2].
        ASSERT_EQ(log.lines.size(), 3u) << log.All();  // the error, its path, the file dropped
        EXPECT_EQ(log.lines[0], "Error in fx.dat file:\n");
        EXPECT_EQ(log.lines[2], "FXInfo: 'test/fx.dat' was not loaded; the definitions before it stay.\n");
        if (!c.message.empty()) {
            EXPECT_EQ(log.lines[1], c.message);
        }
        // Runs for every case, so the limit is also checked for the overlong words whose exact
        // message is not compared.
        EXPECT_LT(log.lines[1].size(), FXInfoDatabase::kMessageSize);
    }
}

// Takes both lengths to the accepted edge: 255 characters for a name and 254 for a parameter
// value.
TEST_F(FXInfoTest, LongestValidTokensAreKept)
{
    FXInfoDatabase db;
    CaptureLog log;
    const std::string name(255, 'n');
    const std::string value(254, 'v');
    EXPECT_EQ(LoadText(db, "FXMat \"" + name + "\" { A = \"" + value + "\" ; }\n"), 1);
    ASSERT_EQ(db.HasParseError(), 0) << log.All();
    ASSERT_NE(db.FindItem(name.c_str()), nullptr);
    EXPECT_EQ(std::string(db.FindItem(name.c_str())->GetParam("A")), value);
}

TEST_F(FXInfoTest, GetRowAppendsAtOrBeyondTheCount)
{
    FXInfoDatabase db;
    ASSERT_EQ(LoadText(db, "InfoList \"L\" { - \"a 1\" ; - \"b 2\" ; }"), 1);
    FXInfoList* list = db.FindList("L");
    ASSERT_NE(list, nullptr);
    // Despite the variable's name this is the second row; index 1 is below the count of 2, so
    // nothing is appended.
    FXInfoRow* first = list->GetRow(1);
    EXPECT_STREQ(first->GetString(0), "b");
    // Appends a single row however far the index lies beyond the end: asking for 5 in a list of
    // two gives a row at index 2 and a count of 3, with no filler rows.
    FXInfoRow* added = list->GetRow(5);
    EXPECT_EQ(list->GetRowCount(), 3);
    EXPECT_EQ(added->GetCount(), 0);
    EXPECT_EQ(added->GetString(0), nullptr);
    EXPECT_EQ(list->GetRow(2), added);  // the new row is the last one
    list->GetRow(3);                    // exactly at the count appends too
    EXPECT_EQ(list->GetRowCount(), 4);
}

// AddDefinition takes a type word, a name, a key and a value, and what a call does depends on the
// type word and on whether the name already exists. The order of the calls is therefore part of
// each check.
TEST_F(FXInfoTest, AddDefinition)
{
    FXInfoDatabase db;
    // Effects: the first call only creates the effect; later calls build FXMat items.
    db.AddDefinition("Effect", "X", "Key", "Value");
    ASSERT_NE(db.FindEffect("X"), nullptr);
    EXPECT_EQ(db.FindEffect("X")->GetItemCount(), 0);
    db.AddDefinition("Effect", "X", "Key", "Value");
    // One item after two calls: the first call's key and value were not stored.
    ASSERT_EQ(db.FindEffect("X")->GetItemCount(), 1);
    EXPECT_EQ(db.FindEffect("X")->GetItem(0)->GetType(), FXINFO_FXMat);
    EXPECT_STREQ(db.FindEffect("X")->GetItem(0)->GetParam("Key"), "Value");
    db.AddDefinition("Exhaust", "X", "ignored", nullptr);  // appends a new pass item
    db.AddDefinition("Explosion", "X", "Other", "2");      // sets on the last item
    // Effect, Exhaust and Explosion all reach the same effect X. The null value added the second
    // item, and the Explosion call then set its key there and left the first item alone.
    ASSERT_EQ(db.FindEffect("X")->GetItemCount(), 2);
    EXPECT_EQ(db.FindEffect("X")->GetItem(1)->GetParam("ignored"), nullptr);
    EXPECT_STREQ(db.FindEffect("X")->GetItem(1)->GetParam("Other"), "2");
    EXPECT_EQ(db.FindEffect("X")->GetItem(0)->GetParam("Other"), nullptr);

    // Lists: the first call creates, later ones append a row of the value's words.
    db.AddDefinition("InfoList", "L", "k", "first row");
    ASSERT_NE(db.FindList("L"), nullptr);
    EXPECT_EQ(db.FindList("L")->GetRowCount(), 0);
    // ObjectList and TextureList find the list that InfoList created. The value is split as in a
    // file: runs of blanks separate words and the comma is a word, which gives a, b, the comma and
    // c.
    db.AddDefinition("ObjectList", "L", nullptr, "  a  b,c ");
    db.AddDefinition("TextureList", "L", nullptr, nullptr);
    // Only the middle call added a row: the first created the list without storing "first row",
    // and a null value adds none.
    ASSERT_EQ(db.FindList("L")->GetRowCount(), 1);
    FXInfoRow* row = db.FindList("L")->GetRow(0);
    ASSERT_EQ(row->GetCount(), 4);
    EXPECT_STREQ(row->GetString(0), "a");
    EXPECT_STREQ(row->GetString(1), "b");
    EXPECT_STREQ(row->GetString(2), ",");
    EXPECT_STREQ(row->GetString(3), "c");

    // Items: a derived material copy, then its parameters.
    db.AddDefinition("FXMat", "Base", nullptr, nullptr);
    db.AddDefinition("FXMat", "Base", "Texture", "base.dds");
    db.AddDefinition("FXMat", "Base", "Glow", "1");
    // Copy does not exist yet, so the key is read as the name of a parent and not as a parameter.
    // Copy starts with Texture = base.dds and Glow = 1, and the next call sets Glow to 3.
    db.AddDefinition("FXMat", "Copy", "Base", nullptr);
    db.AddDefinition("FXMat", "Copy", "Glow", "3");
    db.AddDefinition("FXMat", "Copy", nullptr, "dropped");
    // Copying the parent a second time here would set Glow back to 1, which the check for "3"
    // would catch.
    db.AddDefinition("FXMat", "Copy", "Base", nullptr);  // a null value changes nothing
    FXInfoItem* copy = db.FindItem("Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetParam("Texture"), "base.dds");
    EXPECT_STREQ(copy->GetParam("Glow"), "3");
    EXPECT_EQ(copy->GetParams().size(), 2u);
    EXPECT_STREQ(db.FindItem("Base")->GetParam("Glow"), "1");
    // An unknown parent does not prevent the item from being created with the type asked for; an
    // unknown type word, below, creates nothing.
    db.AddDefinition("FXPGroupSprite", "Unknown", "NoSuchParent", nullptr);
    ASSERT_NE(db.FindItem("Unknown"), nullptr);
    EXPECT_EQ(db.FindItem("Unknown")->GetType(), FXINFO_FXPGroupSprite);
    db.AddDefinition("NotAType", "Nothing", nullptr, nullptr);
    EXPECT_EQ(db.FindItem("Nothing"), nullptr);
}

// The codes are written as plain numbers, so renumbering the enumerators breaks this test.
// Matching is exact and case-sensitive, and unknown, empty and null words all give -1.
TEST_F(FXInfoTest, TypeCodes)
{
    EXPECT_EQ(FXInfoTypeCode("FXMat"), 1);
    EXPECT_EQ(FXInfoTypeCode("FXPGroupPlane"), 8);
    EXPECT_EQ(FXInfoTypeCode("FXEmitterExplosion"), 10);
    EXPECT_EQ(FXInfoTypeCode("FXEmitterTrail"), 14);
    EXPECT_EQ(FXInfoTypeCode("FXContinuousTrail"), 20);
    EXPECT_EQ(FXInfoTypeCode("FXContinuousTexLine"), 22);
    EXPECT_EQ(FXInfoTypeCode("fxmat"), -1);
    EXPECT_EQ(FXInfoTypeCode(""), -1);
    EXPECT_EQ(FXInfoTypeCode(nullptr), -1);
}

TEST_F(FXInfoTest, SampleContentParses)
{
    // The sample data script writes the effect files into a fresh folder.
    char tmpl[] = "/tmp/fxinfo_sample_XXXXXX";
    // mkdtemp writes the generated name over the X's, so tmpl must be a writable array and can be
    // read only after this call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // KR_SOURCE_DIR has to be a string literal, as it is joined with its neighbours at compile
    // time. The single quotes keep the outer shell from expanding $root, leaving that to bash,
    // which gets it from the environment; a path containing a single quote would break the
    // command.
    const std::string command = "src='" + dir + "' root='" KR_SOURCE_DIR "' out='" + dir +
                                "' bash -c '. \"$root/data/parts/20-effects.sh\"'";
    // The script writes more than the effect files (its textures too): the whole folder goes.
    struct Remove {
        // Does its work in the destructor so that the folder also goes when the test is skipped or
        // an ASSERT returns early.
        std::string dir;
        ~Remove()
        {
            // The overload taking an error code reports failures there and does not throw, which
            // matters inside a destructor.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } remove{dir};
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "cannot run the sample data script";
    const char* files[] = {"dat/effects.dat", "dat/effects.dds.dat", "dat/effects.pvr.dat", "dat/materials.dat",
                           "dat/effectcomponents.dat"};
    FXInfoDatabase db;
    CaptureLog log;
    for (const char* f : files) {
        const std::string path = dir + "/" + f;
        EXPECT_EQ(db.Load(path.c_str()), 1) << path;
    }
    EXPECT_EQ(db.HasParseError(), 0) << log.All();
    EXPECT_TRUE(log.lines.empty()) << log.All();
    ASSERT_NE(db.FindList("IntroLoaderTextures"), nullptr);
    // If the list had fewer than five rows, GetRow would append an empty one and GetString would
    // return null, so the check fails without a crash.
    EXPECT_STREQ(db.FindList("IntroLoaderTextures")->GetRow(4)->GetString(0), "images/krlogo.startup.dds");
    EXPECT_NE(db.FindItem("SampleSparkMat"), nullptr);
    EXPECT_NE(db.FindItem("SampleShockwaveMat"), nullptr);
    EXPECT_NE(db.FindEffect("SampleHullTwoPass"), nullptr);
    EXPECT_EQ(db.FindEffect("SampleExplosion")->GetItemCount(), 2);
}

TEST_F(FXInfoTest, TheSupervisorReadsTheListsAndItemsOfTheLoadedDatabase)
{
    // Holds only while no database is alive, so no earlier test may leave one behind.
    EXPECT_EQ(GetEffectInfoLists(), nullptr);
    {
        FXInfoDatabase db;
        File("dat/effects.dat",
             "InfoList \"ShaderList\" { - \"shaders/ship.cg Dot3ClassFactory GenericFPClassFactory\" ; }\n"
             "FXMat \"hull\" { Tex = \"a.dds\" ; }\n");
        EXPECT_EQ(db.Load(), 1);
        ZREffectInfoLists* lists = GetEffectInfoLists();
        ASSERT_NE(lists, nullptr);
        EXPECT_EQ(lists->GetRowCount("ShaderList"), 1);
        // An unknown list answers -1, which keeps it apart from any real row count.
        EXPECT_EQ(lists->GetRowCount("NoSuchList"), -1);
        // Slashes and dots do not split words, so the path stays whole and the row has three
        // strings.
        EXPECT_STREQ(lists->GetRowString("ShaderList", 0, 0), "shaders/ship.cg");
        EXPECT_STREQ(lists->GetRowString("ShaderList", 0, 2), "GenericFPClassFactory");
        EXPECT_EQ(lists->GetRowString("ShaderList", 0, 3), nullptr);
        EXPECT_EQ(lists->GetRowString("ShaderList", 1, 0), nullptr);  // no row is added by asking
        // Confirms that the lookup of row 1 above did not go through the appending GetRow.
        EXPECT_EQ(db.FindList("ShaderList")->GetRowCount(), 1);
        EXPECT_TRUE(lists->HasItem("hull"));
        EXPECT_FALSE(lists->HasItem("deck"));
    }
    EXPECT_EQ(GetEffectInfoLists(), nullptr);  // gone with its database
}
