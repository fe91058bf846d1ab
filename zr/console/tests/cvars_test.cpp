/*
 * Exercises the console variable table through a fixture that registers five variables of
 * different types and lets four of them report changes. Each test sets values by text and reads
 * them back as text or straight from the bound storage, so conversion, formatting and storing are
 * checked together. Changes arrive through file-level globals because the callback is a plain
 * function; the fixture resets them before each test. Saving is checked by comparing whole files
 * in the fixture's temporary directory.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "zr/console/cvars.h"
#include "zr/console/tests/console_fixture.h"

using namespace contest;

namespace {

struct Settings {
    int32_t i = 5;
    float f = 1.0f;
    double d = 2.0;
    char s[kCVarStringSize] = "Hail";
    uint32_t u = 7;
};

struct Change {
    std::string name;
    // The variable's text as read during the callback, which lets a test tell whether the value
    // was stored before or after the call.
    std::string textAtCall;
    void* arg;
};

std::vector<Change> g_changes;
ConsoleVars* g_table = nullptr;

// Reads the value back through the table instead of trusting the test's own input, so g_table must
// point at the live table before the first Set.
void OnChange(ConsoleVar* var, void* arg) {
    char text[kCVarTextSize];
    g_table->GetText(var->name, text, sizeof text);
    g_changes.push_back({var->name, text, arg});
}

class ConsoleVarsTest : public ConsoleTest {
protected:
    Settings v;
    ConsoleVars vars;
    // Only its address matters: it is the user argument that must come back unchanged in
    // Change::arg.
    int tag = 0;
    void SetUp() override {
        ConsoleTest::SetUp();
        g_changes.clear();
        g_table = &vars;
        vars.Register("i", &v.i, kCVarInt, &OnChange, &tag, 0);
        vars.Register("f", &v.f, kCVarFloat, &OnChange, &tag, 0);
        // Registered without a callback so that a Set on a variable that has none is covered too.
        vars.Register("d", &v.d, kCVarDouble, nullptr, nullptr, 0);
        vars.Register("s", v.s, kCVarString, &OnChange, &tag, 0);
        vars.Register("u", &v.u, kCVarUnsigned, &OnChange, &tag, 0);
    }
    std::string Text(const char* name) {
        char text[kCVarTextSize];
        if (!vars.GetText(name, text, sizeof text)) return "<none>";
        return text;
    }
};

TEST_F(ConsoleVarsTest, SetConvertsToEachTypeAndGetTextFormatsIt) {
    const struct {
        const char* name;
        const char* text;
        int result;
        const char* after;
    } cases[] = {
        {"i", "42", 1, "42"},
        {"i", "-17", 1, "-17"},
        {"i", "12abc", 1, "12"},
        {"i", "abc", 1, "0"},
        {"i", "99999999999", 1, "2147483647"},
        {"i", "-99999999999", 1, "-2147483648"},
        {"f", "0.5", 1, "0.500000"},
        {"f", "-3.25e2", 1, "-325.000000"},
        {"d", "2.125", 1, "2.125000"},
        {"s", "abc", 1, "'abc'"},
        {"s", "", 1, "''"},
        {"s", "it's", 1, "'it's'"},
        {"u", "12abc", 1, "12"},
        {"u", "4294967295", 1, "4294967295"},
        {"u", "99999999999", 1, "4294967295"},
        {"u", "-1", 0, "4294967295"},   // refused: the old value stays
        {"u", "  -5", 0, "4294967295"},
        {"u", "-0", 1, "0"},
        {"nosuch", "1", 0, "<none>"},
        {nullptr, "1", 0, "<none>"},
    };
    // The rows share one table and run in order: the refused "-1" for u expects 4294967295 because
    // the row before it stored that value.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " <- " + c.text);
        EXPECT_EQ(vars.Set(c.name, c.text), c.result);
        EXPECT_EQ(Text(c.name), c.after);
    }
    v.i = 3;
    EXPECT_EQ(vars.Set("i", nullptr), 0);
    EXPECT_EQ(v.i, 3);
    // Still the 2.125 from the table rows, so the later calls on other names left d alone.
    EXPECT_EQ(v.d, 2.125);
}

TEST_F(ConsoleVarsTest, CallbackRunsAfterEachStoredChangeOnly) {
    EXPECT_EQ(vars.Set("i", "9"), 1);
    EXPECT_EQ(vars.Set("u", "-1"), 0);
    EXPECT_EQ(vars.Set("s", "xyz"), 1);
    EXPECT_EQ(vars.Set("d", "1"), 1);  // no callback registered
    // Four calls leave two records: the refused "-1" and the variable without a callback add none.
    // ASSERT stops here on a wrong count, before the indexing below.
    ASSERT_EQ(g_changes.size(), 2u);
    EXPECT_EQ(g_changes[0].name, "i");
    EXPECT_EQ(g_changes[0].textAtCall, "9");  // the new value is already stored
    EXPECT_EQ(g_changes[0].arg, &tag);
    EXPECT_EQ(g_changes[1].textAtCall, "'xyz'");
}

TEST_F(ConsoleVarsTest, StringsKeepAtMost255Characters) {
    std::string text(300, 'q');
    EXPECT_EQ(vars.Set("s", text.c_str()), 1);
    EXPECT_EQ(strlen(v.s), 255u);
    EXPECT_EQ(std::string(v.s), text.substr(0, 255));
    // An owner that fills the buffer without a terminator is still read within it.
    memset(v.s, 'z', sizeof v.s);
    EXPECT_EQ(Text("s"), "'" + std::string(255, 'z') + "'");
}

TEST_F(ConsoleVarsTest, GetTextCutsToTheBufferAndRefusesMissingOnes) {
    // Room for three characters and the terminator, so the full text 'Hail' with its quotes is cut
    // after "Ha".
    char small[4];
    EXPECT_EQ(vars.GetText("s", small, sizeof small), 1);
    EXPECT_STREQ(small, "'Ha");
    EXPECT_EQ(vars.GetText("s", nullptr, 10), 0);
    EXPECT_EQ(vars.GetText(nullptr, small, sizeof small), 0);
    v.d = -DBL_MAX;
    // The minus sign, 309 digits, the point and six decimals make 1 + 309 + 1 + 6 = 317.
    EXPECT_EQ(Text("d").size(), 317u);  // the longest text fits kCVarTextSize
}

TEST_F(ConsoleVarsTest, FirstRegistrationWinsAndUnregisterRemovesOnlyIt) {
    int32_t second = 100;
    vars.Register("i", &second, kCVarInt, nullptr, nullptr, 0);
    vars.Register(nullptr, &second, kCVarInt, nullptr, nullptr, 0);  // adds nothing
    // Five from SetUp plus the second "i": a duplicate name is kept as its own entry, hidden
    // behind the first.
    EXPECT_EQ(vars.Entries().size(), 6u);
    EXPECT_EQ(vars.Find("i")->variable, &v.i);
    EXPECT_EQ(vars.Find("I"), nullptr);  // names compare exactly
    EXPECT_EQ(vars.Find(nullptr), nullptr);
    vars.Set("i", "1");
    EXPECT_EQ(v.i, 1);
    EXPECT_EQ(second, 100);

    EXPECT_EQ(vars.Unregister("i"), 1);
    EXPECT_EQ(vars.Find("i")->variable, &second);
    // With the first "i" gone, the order is f, d, s, u, i, the last being the duplicate.
    EXPECT_EQ(vars.Entries().back().name, std::string("i"));
    EXPECT_EQ(vars.Entries().front().name, std::string("f"));  // later entries moved up
    EXPECT_EQ(vars.Unregister("i"), 1);
    EXPECT_EQ(vars.Unregister("i"), 0);
    EXPECT_EQ(vars.Unregister(nullptr), 0);
}

TEST_F(ConsoleVarsTest, SaveWritesTheSetLinesReplacingOrAppending) {
    v.f = 0.5f;
    strcpy(v.s, "abc def");
    int32_t hidden = 1;
    int32_t strange = 2;
    vars.Register("hidden", &hidden, kCVarInt, nullptr, nullptr, kCVarNotSaved);
    vars.Register("strange", &strange, 9, nullptr, nullptr, 0);  // unknown type: skipped
    std::string path = TempPath("vars.cfg");
    WriteFile(path, "alias x \"y\"\n");

    // The lines follow registration order. Neither hidden nor strange appears, although both are
    // registered in the same table.
    const std::string lines =
        "set i \"5\"\n"
        "set f \"0.500000\"\n"
        "set d \"2.000000\"\n"
        "set s \"abc def\"\n"
        "set u \"7\"\n";
    EXPECT_EQ(vars.Save(path.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(path), "alias x \"y\"\n" + lines);
    // Modes 0 and 2 both append, so the alias line survives and the block appears twice; mode 1
    // below replaces everything.
    EXPECT_EQ(vars.Save(path.c_str(), 2), 0);
    EXPECT_EQ(ReadFile(path), "alias x \"y\"\n" + lines + lines);
    EXPECT_EQ(vars.Save(path.c_str(), 1), 0);
    EXPECT_EQ(ReadFile(path), lines);

    // Covers the three saves above: skipping the unknown type is not logged as a failure.
    EXPECT_TRUE(log.lines.empty());

    // Failures differ from success and are logged once each: a file that cannot be opened,
    // no file at all, and a device that takes nothing (the write fails when it is closed).
    struct Failure {
        const char* name;
        std::string path;
    };
    const Failure failures[] = {{"cannot open", TempPath("no/such/dir")}, {"no path", ""}, {"disk full", "/dev/full"}};
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        log.lines.clear();
        // The empty path stands for a null pointer here, because std::string cannot hold null.
        EXPECT_EQ(vars.Save(f.path.empty() ? nullptr : f.path.c_str(), 1), -1);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].back(), '\n');
    }
}

}  // namespace
