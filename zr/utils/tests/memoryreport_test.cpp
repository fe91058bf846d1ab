/*
 * Checks the exact text WriteMemoryReport produces, using a fresh temporary file for each fixture
 * test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "zr/utils/memoryreport.h"

namespace {

class MemoryReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/memreport_XXXXXX";
        // mkstemp fills in the name and creates the file; only the name is needed, so the
        // descriptor is closed at once.
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
    }
    void TearDown() override { std::remove(path.c_str()); }

    std::string ReadFile() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string path;
};

TEST_F(MemoryReportTest, EmptyReportTruncatesToEmptyFile)
{
    {
        // Old contents make the test fail if the file is left alone instead of emptied.
        std::ofstream out(path);
        out << "old contents\n";
    }
    MemoryReport report;
    WriteMemoryReport(report, path.c_str());
    EXPECT_EQ(ReadFile(), "");
}

TEST_F(MemoryReportTest, LargestFirstAndLatestFirstAmongEqual)
{
    MemoryReport report;
    EXPECT_EQ(report.Add("a", 100), 100u);
    EXPECT_EQ(report.Add("b", 5000), 5000u);
    EXPECT_EQ(report.Add("c", 100), 100u);
    // An entry of size 0 must still be listed.
    report.Add("obj.octree", 0);
    report.Add("d", 100);
    WriteMemoryReport(report, path.c_str());
    EXPECT_EQ(ReadFile(),
              "      5000 b\n"
              "       100 d\n"
              "       100 c\n"
              "       100 a\n"
              "         0 obj.octree\n");
}

// The count is padded to 10 characters at least: 1234567890 fills the field exactly, and 12 digits
// push the name right instead of being cut.
TEST_F(MemoryReportTest, WideCountShiftsName)
{
    MemoryReport report;
    report.Add("big.params", size_t(123456789012ull));
    report.Add("ten", 1234567890);
    WriteMemoryReport(report, path.c_str());
    EXPECT_EQ(ReadFile(), "123456789012 big.params\n1234567890 ten\n");
}

// The directory does not exist, so opening fails; returning normally is the whole check.
TEST(MemoryReport, UnopenableFileWritesNothing)
{
    MemoryReport report;
    report.Add("x", 1);
    WriteMemoryReport(report, "/nonexistent-dir/for/sure/report.txt");  // must not crash
    SUCCEED();
}

}  // namespace
