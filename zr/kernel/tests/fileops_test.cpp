/*
 * Checks the directory and file helpers against the real file system. The fixture gives each of
 * its tests a fresh temporary folder, in which the test builds files, folders and links before
 * calling the helper and comparing its result, and often errno as well. Listings arrive through
 * callbacks into a collector, whose contents are then compared with an expected set. The path
 * check at the end needs no folder, as it is given strings alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "zr/kernel/fileops.h"

namespace {

namespace fs = std::filesystem;

// Collects what a listing reports: (name, kind, directory) per entry.
class Collector : public EnumerateFilesCallbackIF {
public:
    struct Entry {
        std::string name;
        int kind;
        std::string directory;
        // Needed by the multiset. Comparing all three fields keeps entries apart that share a name
        // but differ in kind or directory.
        bool operator<(const Entry& o) const {
            return std::tie(name, kind, directory) < std::tie(o.name, o.kind, o.directory);
        }
        bool operator==(const Entry& o) const = default;
    };
    // Sorted, because the system returns directory entries in no fixed order, and multisets rather
    // than sets, so an entry reported twice makes the comparison fail.
    std::multiset<Entry> files, dirs;
    void FileFound(const char* name, int kind, const char* directory) override {
        files.insert({name, kind, directory});
    }
    void DirectoryFound(const char* name, int kind, const char* directory) override {
        dirs.insert({name, kind, directory});
    }
};

class FileOpsTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // A writable array, since mkdtemp replaces the six X characters in place with the name it
        // picked.
        char tmpl[] = "/tmp/kr_fileops_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const char* name) { return (dir / name).string(); }
    void Touch(const char* name) { std::ofstream(P(name)) << "x"; }
};

TEST_F(FileOpsTest, EmptyDirectoryListsDotEntries) {
    Collector c;
    std::string d = dir.string();
    EXPECT_EQ(EnumerateDirectory(d.c_str(), &c), 1);
    EXPECT_TRUE(c.files.empty());
    // Kind 1 marks a directory and kind 2 a file; the third field is the listed folder, not the
    // entry's own path.
    std::multiset<Collector::Entry> want{{".", 1, d}, {"..", 1, d}};
    EXPECT_EQ(c.dirs, want);
}

TEST_F(FileOpsTest, ListsFilesAndDirectoriesAbsoluteAndRelative) {
    Touch("a.txt");
    Touch("b");
    ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
    // Link targets are resolved from the folder holding the link, so "sub" works whatever the
    // working directory is.
    ASSERT_EQ(symlink("sub", P("tosub").c_str()), 0);   // a link to a directory is a directory
    ASSERT_EQ(symlink("a.txt", P("toa").c_str()), 0);
    Touch("sub/inner");  // not reported: listings are not recursive

    auto check = [](const Collector& c, const std::string& d) {
        std::multiset<Collector::Entry> files{{"a.txt", 2, d}, {"b", 2, d}, {"toa", 2, d}};
        std::multiset<Collector::Entry> dirs{{".", 1, d}, {"..", 1, d}, {"sub", 1, d}, {"tosub", 1, d}};
        EXPECT_EQ(c.files, files);
        EXPECT_EQ(c.dirs, dirs);
    };
    Collector abs;
    EXPECT_EQ(EnumerateDirectory(dir.c_str(), &abs), 1);
    check(abs, dir.string());

    // A relative path is taken from the working directory, for the open and for the status.
    fs::path saved = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the
    // listing, before the results are checked.
    fs::current_path(dir.parent_path());
    std::string rel = dir.filename().string();
    Collector relc;
    int r = EnumerateDirectory(rel.c_str(), &relc);
    fs::current_path(saved);
    EXPECT_EQ(r, 1);
    // The callback gets the directory as the caller spelled it: the relative name here, not an
    // absolute path.
    check(relc, rel);
}

TEST_F(FileOpsTest, EntryWithoutStatusIsSkippedWithErrnoLine) {
    Touch("ok");
    // The folder lists this link, but following it to ask for a status fails with ENOENT.
    ASSERT_EQ(symlink("nowhere", P("dangling").c_str()), 0);
    Collector c;
    testing::internal::CaptureStdout();
    int r = EnumerateDirectory(dir.c_str(), &c);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // One bad entry does not fail the listing: "ok", "." and ".." are still reported.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(out, "\terrno = " + std::to_string(ENOENT) + ", '" + strerror(ENOENT) + "'\n");
    EXPECT_EQ(c.files.size(), 1u);
    EXPECT_EQ(c.files.begin()->name, "ok");
    EXPECT_EQ(c.dirs.size(), 2u);
}

TEST_F(FileOpsTest, UnopenableDirectoryGivesZeroAndNoCallback) {
    Touch("file");
    // Shared by all three calls, so a callback from any of them would show in the final checks.
    Collector c;
    EXPECT_EQ(EnumerateDirectory(P("missing").c_str(), &c), 0);
    EXPECT_EQ(EnumerateDirectory(P("file").c_str(), &c), 0);
    EXPECT_EQ(EnumerateDirectory(nullptr, &c), 0);
    EXPECT_TRUE(c.files.empty());
    EXPECT_TRUE(c.dirs.empty());
}

TEST_F(FileOpsTest, FileExists) {
    Touch("file");
    EXPECT_EQ(FileExists(P("file").c_str()), 1);
    EXPECT_EQ(FileExists(dir.c_str()), 1);
    EXPECT_EQ(FileExists(P("missing").c_str()), 0);
    EXPECT_EQ(FileExists(P("missing/deeper").c_str()), 0);
    // The parent is a file: the system answers ENOTDIR, passed on as the negative result.
    errno = 0;
    EXPECT_EQ(FileExists(P("file/child").c_str()), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_LT(FileExists(nullptr), 0);
}

TEST_F(FileOpsTest, MakeDirectory) {
    // With a usual mask of 022 a request for 0777 would also end up as 0755; a mask of 0 shows the
    // mode really asked for.
    mode_t old = umask(0);
    EXPECT_EQ(MakeDirectory(P("new").c_str()), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(P("new").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u);  // not writable by others, even with a creation mask of 0
    errno = 0;
    EXPECT_EQ(MakeDirectory(P("new").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    // Missing parent folders are not created along the way.
    EXPECT_EQ(MakeDirectory(P("no/such").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileOpsTest, RenameAndRemove) {
    Touch("a");
    EXPECT_EQ(RenameFile(P("a").c_str(), P("b").c_str()), 0);
    EXPECT_FALSE(fs::exists(P("a")));
    EXPECT_TRUE(fs::exists(P("b")));
    errno = 0;
    EXPECT_EQ(RenameFile(P("a").c_str(), P("c").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(RemoveFile(P("b").c_str()), 0);
    EXPECT_FALSE(fs::exists(P("b")));
    EXPECT_EQ(RemoveFile(P("b").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(mkdir(P("d").c_str(), 0755), 0);
    EXPECT_EQ(RemoveFile(P("d").c_str()), -1);  // unlink does not remove directories
    EXPECT_TRUE(fs::is_directory(P("d")));
}

}  // namespace

// The path is judged by its components: one that is exactly ".." refuses it, even in "a//../b",
// which would resolve to "b" inside the folder, while "..a", "a.." and "b..c" are ordinary names.
TEST(FileOps, PathsBelowTheWorkingFolder) {
    const struct {
        const char* path;
        int below;
    } cases[] = {
        {"dump0001.png", 1}, {"shots/a.png", 1}, {"a/./b.rec", 1}, {"..a/b", 1}, {"a..", 1}, {"a/b..c", 1},
        {nullptr, 0}, {"", 0}, {"/etc/passwd", 0}, {"..", 0}, {"../x.png", 0}, {"a/../../x", 0},
        {"a/..", 0}, {"a//../b", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPathBelowWorkingFolder(c.path), c.below) << (c.path ? c.path : "(null)");
}
