/*
 * Checks the log, its level filter and message table, the plug-in log service, the allocation
 * wrappers and the progress hook through their public functions. The LogTest fixture puts a
 * CaptureLog in place of the global log, so the text that would go to standard output collects in
 * a string. The log, level, message table and ticker are process-wide, so a test that changes one
 * has to put it back before its own objects go away. The plain log and the assertion report do
 * write to standard output, so those two tests redirect it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/kernel/zrsysfuncs.h"

namespace {

// Captures what reaches the global log, without the time stamp.
class CaptureLog : public GameLog {
public:
    std::string text;
    int writes = 0;
    void Write(const char* t) override {
        text += t;
        ++writes;
    }
};

class LogTest : public ::testing::Test {
protected:
    CaptureLog capture;
    GameLog* previous = nullptr;
    int savedLevel = 0;
    // Level 0 is set for each test so that the expectations do not depend on what ran before.
    void SetUp() override {
        previous = SetGameLog(&capture);
        savedLevel = g_loglevel;
        g_loglevel = 0;
    }
    void TearDown() override {
        // The old log must be back before the fixture is destroyed, or the global pointer would be
        // left on the dead capture member.
        SetGameLog(previous);
        g_loglevel = savedLevel;
        // One test installs a table that is a local array, and the table pointer would outlive it
        // without this reset.
        SetLogMessageTable(g_LogMessages, kLogMessageCount);
    }
};

TEST_F(LogTest, LevelsCompareSigned) {
    LogPrintfLevel(1, "one");
    LogPrintfLevel(0, "zero");
    // Levels compare as signed numbers: -5 is not above 0, so the line passes, while an unsigned
    // compare would make it huge and drop it.
    LogPrintfLevel(-5, "neg");
    EXPECT_EQ(capture.text, "zeroneg");
    capture.text.clear();
    g_loglevel = 2;
    LogPrintfLevel(2, "two");
    LogPrintfLevel(3, "three");
    // Level 3 is above 2, so this message is dropped before its format is looked up; the next one,
    // at level 2, passes.
    LogPrintMsgLevel(3, 4);
    LogPrintMsgLevel(2, 5, "x.png");
    EXPECT_EQ(capture.text, "twoscreen dumped to x.png.\n");
    g_loglevel = -3;
    capture.text.clear();
    // With the level at -3, even -2 is above it and is dropped.
    LogPrintfLevel(-2, "a");
    LogPrintfLevel(-3, "b");
    EXPECT_EQ(capture.text, "b");
}

TEST_F(LogTest, CatalogueAndOutOfRangeNumbers) {
    EXPECT_STREQ(GetLogMessage(7), "Error: variable '%s' not found.");
    EXPECT_STREQ(GetLogMessage(258), "Cargo: %u/%u cu");
    // 336 is the last of the 337 numbers and its entry is an empty string, which differs from the
    // "(null)" of the first number past the end.
    EXPECT_STREQ(GetLogMessage(336), "");
    EXPECT_STREQ(GetLogMessage(337), "(null)");
    EXPECT_STREQ(GetLogMessage(static_cast<unsigned>(-1)), "(null)");
    LogPrintMsg(337);
    EXPECT_EQ(capture.text, "(null)");
    capture.text.clear();
    LogPrintMsg(258, 3u, 40u);
    EXPECT_EQ(capture.text, "Cargo: 3/40 cu");

    const char* table[] = {"first %d", "second"};
    SetLogMessageTable(table, 2);
    capture.text.clear();
    LogPrintMsg(0, 9);
    // The table holds numbers 0 and 1, so 2 equals the count and is already out of range.
    LogPrintMsg(2);
    EXPECT_EQ(capture.text, "first 9(null)");
}

TEST_F(LogTest, LongTextIsCutAtBufferSize) {
    // 65636 characters go in and 65535 come out, because one place of the buffer is kept for the
    // terminating zero. The single write shows that the rest is dropped, not sent as a second
    // piece.
    std::string big(kLogBufferSize + 100, 'x');
    LogPrintf("%s", big.c_str());
    EXPECT_EQ(capture.text.size(), static_cast<size_t>(kLogBufferSize - 1));
    EXPECT_EQ(capture.writes, 1);
}

TEST_F(LogTest, PluginServiceWritesThroughGlobalLog) {
    g_logFuncs->Printf("value %d\n", 42);
    g_logFuncs->Print("plain");
    EXPECT_EQ(capture.text, "value 42\nplain");
}

TEST(PlainLog, WritesStampAndTextToStdout) {
    std::string path = testing::TempDir() + "plainlog.txt";
    // Empties the buffer first, or output waiting from earlier tests would land in the redirected
    // file.
    fflush(stdout);
    // Duplicates the descriptor before freopen closes it; this copy is the way back to the real
    // standard output.
    FILE* saved = fdopen(dup(fileno(stdout)), "w");
    ASSERT_TRUE(freopen(path.c_str(), "w", stdout));
    GameLog log;
    log.Printf("hello %s", "world");
    fflush(stdout);
    // Points standard output's descriptor at the saved target again, so that the test runner's
    // later output is visible.
    dup2(fileno(saved), fileno(stdout));
    fclose(saved);

    FILE* f = fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    char line[2048] = {};
    size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    std::string out(line, n);
    ASSERT_EQ(out.front(), '[');
    size_t close = out.find("] ");
    ASSERT_NE(close, std::string::npos);
    EXPECT_GT(close, 1u);  // the %c stamp is not empty
    EXPECT_EQ(out.substr(close + 2), "hello world");  // no line end added
}

TEST(PluginLogService, FilesAndMissingDirectories) {
    std::string path = testing::TempDir() + "logfuncs.txt";
    // Removes what an earlier run left, since the calls below append. The result is ignored
    // because the file may not exist.
    g_logFuncs->Remove(path.c_str());
    g_logFuncs->LogToFile(path.c_str(), "a=%d\n", 1);
    EXPECT_EQ(g_logFuncs->AppendToFile(path.c_str(), "b\n"), 0);  // fclose result
    FILE* f = g_logFuncs->FileOpen(path.c_str(), "a");
    ASSERT_TRUE(f);
    g_logFuncs->FilePrintf(f, "c%s", "\n");
    g_logFuncs->FilePuts("d\n", f);
    EXPECT_EQ(g_logFuncs->FileWrite("e\n", 1, 2, f), 2u);
    EXPECT_EQ(g_logFuncs->FileClose(f), 0);

    f = fopen(path.c_str(), "r");
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), "a=1\nb\nc\nd\ne\n");
    EXPECT_EQ(g_logFuncs->Remove(path.c_str()), 0);

    g_logFuncs->LogToFile("/nonexistent-dir/x/log.txt", "nothing %d", 1);
    // A file that cannot be opened gives 0, the same value as a successful close.
    EXPECT_EQ(g_logFuncs->AppendToFile("/nonexistent-dir/x/log.txt", "x"), 0);
    EXPECT_EQ(g_logFuncs->FileOpen("/nonexistent-dir/x/log.txt", "r"), nullptr);
}

TEST(Allocation, StrdupAndNull) {
    EXPECT_EQ(ZRstrdup(nullptr), nullptr);
    char* copy = ZRstrdup("abc");
    EXPECT_STREQ(copy, "abc");
    ZRfree(copy);
    void* p = ZRmalloc(16);
    p = ZRrealloc(p, 32);
    EXPECT_NE(p, nullptr);
    ZRfree(p);
}

TEST(AssertionDeathTest, PrintsExpressionFileLineAndAborts) {
    // The report goes to standard output; the child sends it to stderr for the matcher.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            _ZRassert("x > 0", "../../zr/kernel/test", 12);
        },
                 "\nAssertion failed!\n../../zr/kernel/test:12\nExpression: x > 0\n");
}

class CountingTicker : public ProgressTickerBase {
public:
    // Tick gives 1 for the first two calls and 0 from the third on, because the counter is raised
    // before it is compared with 3.
    int ticks = 0, total = 0;
    int Tick(const char*, int) override { return ++ticks < 3; }
    void SetTotal(int t) override { total = t; }
};

TEST(Progress, NoTickerGoesOnAndTickerCanStop) {
    SetProgressTicker(nullptr);
    EXPECT_EQ(ProgressTick(__FILE__, __LINE__), 1);
    CountingTicker t;
    SetProgressTicker(&t);
    EXPECT_EQ(ProgressTick(__FILE__, __LINE__), 1);
    EXPECT_EQ(ProgressTick(__FILE__, __LINE__), 1);
    EXPECT_EQ(ProgressTick(__FILE__, __LINE__), 0);
    // The ticker is a local object, so it is taken out before it goes out of scope.
    SetProgressTicker(nullptr);
    EXPECT_EQ(GetProgressTicker(), nullptr);
}

}  // namespace
