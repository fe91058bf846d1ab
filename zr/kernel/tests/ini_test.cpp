#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zr/kernel/inifile.h"
#include "zr/kernel/zrsysfuncs.h"

#include "zr/archive/media.h"

namespace {

namespace fs = std::filesystem;

class IniTest : public ::testing::Test {
protected:
    fs::path dir;
    std::string file;
    ZRIniFuncsIF* ini = g_iniFuncs;

    void SetUp() override {
        InstallMediaService();
        char tmpl[] = "/tmp/kr_ini_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = (dir / "config.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& text, const std::string& path = "") {
        std::ofstream(path.empty() ? file : path, std::ios::binary) << text;
    }
    std::string Read(const std::string& path = "") {
        std::ifstream in(path.empty() ? file : path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string Get(const char* section, const char* key, const char* def = "DEF", int len = 256) {
        char buf[1024];
        int n = ini->GetString(section, key, def, buf, len, file.c_str());
        EXPECT_EQ(n, static_cast<int>(strlen(buf)));
        return buf;
    }
    // Names in the folder besides config.ini (temporary files must not stay behind).
    std::vector<std::string> Others() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "config.ini") names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(IniTest, ServiceObjectExistsFromStart) {
    ASSERT_NE(g_iniFuncs, nullptr);
    EXPECT_EQ(g_iniFuncs, static_cast<ZRIniFuncsIF*>(GetIniFuncs()));
}

TEST_F(IniTest, GetStringRefusesBadArguments) {
    Write("[S]\nk=v\n");
    char buf[8] = "keep";
    const char* f = file.c_str();
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, 0, f), 0);
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, -1, f), 0);
    EXPECT_EQ(ini->GetString(nullptr, "k", "d", buf, 8, f), 0);
    EXPECT_EQ(ini->GetString("S", nullptr, "d", buf, 8, f), 0);
    EXPECT_EQ(ini->GetString("S", "k", nullptr, buf, 8, f), 0);
    EXPECT_EQ(ini->GetString("S", "k", "d", nullptr, 8, f), 0);
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, 8, nullptr), 0);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, 8, f), 1);
    EXPECT_STREQ(buf, "v");
}

TEST_F(IniTest, GetStringLineRules) {
    Write("  [Main]  \r\n"
          "   name   =   some value   \r\n"
          "\ttab=1\n"
          "Case=upper\n"
          "==lead=x\n"
          "eq==y\n"
          "empty=\n"
          "spaces=    \n"
          "novalue\n"
          "   \n"
          "# comment=not special\n"
          "last=end");  // no final line end
    EXPECT_EQ(Get("Main", "name"), "some value");
    EXPECT_EQ(Get("Main", "tab"), "DEF");  // a tab is part of the key
    EXPECT_EQ(Get("Main", "\ttab"), "1");
    EXPECT_EQ(Get("Main", "case"), "DEF");  // case matters
    EXPECT_EQ(Get("Main", "Case"), "upper");
    EXPECT_EQ(Get("main", "Case"), "DEF");
    EXPECT_EQ(Get("Main", "lead"), "x");   // leading "=" skipped by the split
    EXPECT_EQ(Get("Main", "eq"), "=y");    // split at the first "="
    EXPECT_EQ(Get("Main", "empty"), "DEF");  // nothing after the "="
    EXPECT_EQ(Get("Main", "spaces"), "DEF");
    EXPECT_EQ(Get("Main", "novalue"), "DEF");
    EXPECT_EQ(Get("Main", "# comment"), "not special");
    EXPECT_EQ(Get("Main", "last"), "end");
    EXPECT_EQ(Get("Main", "missing"), "DEF");
    EXPECT_EQ(Get("Other", "name"), "DEF");
}

TEST_F(IniTest, OnlyFirstSectionOfANameIsSearched) {
    Write("[A]\nx=1\n[B]\ny=2\n[A]\nz=3\n");
    EXPECT_EQ(Get("A", "x"), "1");
    EXPECT_EQ(Get("B", "y"), "2");
    EXPECT_EQ(Get("A", "z"), "DEF");
    EXPECT_EQ(Get("A", "y"), "DEF");  // the next header ends the section
    Write("x=0\n[A]\n[A]\nx=1\n");   // a repeated header also ends it
    EXPECT_EQ(Get("A", "x"), "DEF");
}

TEST_F(IniTest, GetStringCutsToBuffer) {
    Write("[S]\nk=abcdef\n");
    char buf[8];
    memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, 4, file.c_str()), 3);
    EXPECT_EQ(std::string(buf, 4), std::string("abc\0", 4));
    EXPECT_EQ(buf[4], 'Z');
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, 7, file.c_str()), 6);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, 6, file.c_str()), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(ini->GetString("S", "no", "default", buf, 4, file.c_str()), 3);  // default too
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(ini->GetString("S", "no", "default", buf, 1, file.c_str()), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(IniTest, MissingFileOrNoMediaLayerGivesDefault) {
    EXPECT_EQ(Get("S", "k", "fallback"), "fallback");
    Write("[S]\nk=v\n");
    EXPECT_EQ(Get("S", "k"), "v");
    ZRtavlibFuncsIF* saved = g_tavlibFuncs;
    g_tavlibFuncs = nullptr;
    EXPECT_EQ(Get("S", "k", "fallback"), "fallback");
    g_tavlibFuncs = saved;
}

TEST_F(IniTest, SectionNameLimitedTo250Characters) {
    std::string longName(300, 's');
    Write("[" + std::string(250, 's') + "]\nk=v\n");
    EXPECT_EQ(Get(longName.c_str(), "k"), "v");
    EXPECT_EQ(ini->SetString(longName.c_str(), "k", "w", file.c_str()), 1);
    EXPECT_EQ(Get(longName.c_str(), "k"), "w");
}

TEST_F(IniTest, LongLinesAreReadAsSeveralLines) {
    // 767 characters make one line; what follows is read as a line of its own.
    std::string filler = "f=" + std::string(765, 'x');
    Write("[S]\n" + filler + "k=v\n");
    EXPECT_EQ(Get("S", "k"), "v");
    EXPECT_EQ(Get("S", "f", "DEF", 1000), std::string(765, 'x'));
}

TEST_F(IniTest, GetInt) {
    Write("[S]\nyes=YES\nneg=-5\nmixed=12ab\nbig=99999999999\nspace=  42\n");
    const char* f = file.c_str();
    EXPECT_EQ(ini->GetInt("S", "yes", 7, f), 0);
    EXPECT_EQ(ini->GetInt("S", "neg", 7, f), -5);
    EXPECT_EQ(ini->GetInt("S", "mixed", 7, f), 12);
    EXPECT_EQ(ini->GetInt("S", "space", 7, f), 42);
    EXPECT_EQ(ini->GetInt("S", "missing", -123, f), -123);
    EXPECT_EQ(ini->GetInt("S", "missing", INT32_MIN, f), INT32_MIN);
    EXPECT_EQ(ini->GetInt("S", "big", 7, f), static_cast<int>(atol("99999999999")));
    EXPECT_EQ(ini->GetInt("S", "neg", 7, "/nonexistent/dir/x.ini"), 7);
}

TEST_F(IniTest, SetCreatesMissingFile) {
    EXPECT_EQ(ini->SetString("Kestrune", "width", "1024", file.c_str()), 1);
    EXPECT_EQ(Read(), "[Kestrune]\nwidth=1024\n");
    EXPECT_EQ(ini->SetInt("Kestrune", "height", -768, (dir / "b.ini").c_str()), 1);
    EXPECT_EQ(Read((dir / "b.ini").string()), "[Kestrune]\nheight=-768\n");
}

// Each case: file before, set (section, key, value), file after.
struct RewriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class IniRewrite : public IniTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(IniRewrite, Layout) {
    const RewriteCase& c = GetParam();
    Write(c.before);
    ASSERT_EQ(ini->SetString(c.section, c.key, c.value, file.c_str()), 1);
    EXPECT_EQ(Read(), c.after);
    EXPECT_EQ(Get(c.section, c.key), c.value);
    EXPECT_TRUE(Others().empty());
}

const RewriteCase kRewriteCases[] = {
    {"InsertBeforeNextHeader", "[A]\na=1\n[B]\nb=2\n", "A", "k", "v",
     "[A]\na=1\nk=v\n\n[B]\nb=2\n"},
    {"AppendSectionAtEnd", "[A]\na=1\n", "B", "k", "v", "[A]\na=1\n\n[B]\nk=v\n"},
    {"AppendInLastSection", "[A]\na=1\n\n[B]\nb=2", "B", "k", "v",
     "[A]\na=1\n\n[B]\nb=2\nk=v\n"},
    {"ReplaceInPlace", "[A]\na=1\nk=old\nc=3\n", "A", "k", "new", "[A]\na=1\nk=new\nc=3\n"},
    {"EveryMatchReplaced", "[A]\nk=1\nk = 2\n  k=\nk\n", "A", "k", "v", "[A]\nk=v\nk=v\nk=v\nk=v\n"},
    {"Normalised",
     "\n\n   top line  \n\n[A]  \n\n  name  =  value with blanks  \r\n\nflag\n\tt =x\n==lead=y\n"
     "[B]\n\n\n  other line \n \n",
     "A", "k", "v",
     "top line\n\n[A]\nname=  value with blanks\nflag=\n\tt=x\n==lead=y\nk=v\n\n[B]\nother line\n"},
    // A line of the section without "=" gains one; one that begins with "[" stays as read, and
    // so do the lines of other sections.
    {"BareLinesGainEquals", "[A]\nflag\n[open\nx=1\n[B]\nbare\n[A]\nagain\n", "A", "k", "v",
     "[A]\nflag=\n[open\nx=1\nk=v\n\n[B]\nbare\n\n[A]\nagain=\n"},
    // The name of every other line of the section loses its trailing blanks; the rest after the
    // first "=" stays as it was, blanks, further "=" and all. Not in a line beginning with "[",
    // nor in other sections.
    {"NamesLoseTrailingBlanks",
     "[A]\nname   =  two  words\ntab\t = x = y\nmid dle =\n[open  = 1\n[B]\nother  = 1\n[A]\nlater  =2\n",
     "A", "k", "v",
     "[A]\nname=  two  words\ntab\t= x = y\nmid dle=\n[open  = 1\nk=v\n\n[B]\nother  = 1\n\n[A]\nlater=2\n"},
    // Lines of the section with an empty name (beginning with "=") are written back as they were
    // read: put together again from their parts, "=[=k]" would become the header "[=k]" and the
    // key would land in a section of that name.
    {"OtherLinesKeptAsRead", "[A]\n=[=k]\n==x\n", "A", "k", "v", "[A]\n=[=k]\n==x\nk=v\n"},
    {"OtherSectionsUntouched", "[B]\nno equals\nx  =1\n[A]\n", "A", "k", "v",
     "[B]\nno equals\nx  =1\n\n[A]\nk=v\n"},
    {"HeaderOnFirstLineHasNoBlankBefore", "\n\n[A]\n", "A", "k", "v", "[A]\nk=v\n"},
    {"RepeatedHeaderEndsSection", "[A]\n[A]\nk=1\n", "A", "k", "v", "[A]\nk=v\n\n[A]\nk=1\n"},
    {"EmptyFile", "", "A", "k", "v", "[A]\nk=v\n"},
    {"CaseMatters", "[a]\nK=1\n", "a", "k", "v", "[a]\nK=1\nk=v\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniRewrite, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same rules on the line-by-line rewrite, taken by keys the index cannot place.
TEST_F(IniTest, BareLinesGainEqualsOnTheWalk) {
    Write("[A]\nflag\nname  = x \n[open = 1\n[B]\nbare\nb  =1\n[A]\nagain\n");
    ASSERT_EQ(ini->SetString("A", "k ", "v", file.c_str()), 1);
    EXPECT_EQ(Read(), "[A]\nflag=\nname= x\n[open = 1\nk =v\n\n[B]\nbare\nb  =1\n\n[A]\nagain=\n");
    // The key line written as given loses its blank at the next set of that section.
    ASSERT_EQ(ini->SetString("A", "j", "w", file.c_str()), 1);
    EXPECT_EQ(Read(), "[A]\nflag=\nname= x\n[open = 1\nk=v\nj=w\n\n[B]\nbare\nb  =1\n\n[A]\nagain=\n");
}

TEST_F(IniTest, SetFailures) {
    const char* f = file.c_str();
    EXPECT_EQ(ini->SetString(nullptr, "k", "v", f), 0);
    EXPECT_EQ(ini->SetString("S", nullptr, "v", f), 0);
    EXPECT_EQ(ini->SetString("S", "k", nullptr, f), 0);
    EXPECT_EQ(ini->SetString("S", "k", "v", nullptr), 0);
    EXPECT_FALSE(fs::exists(file));
    // A file name in a missing directory.
    std::string missing = (dir / "nodir" / "config.ini").string();
    EXPECT_EQ(ini->SetString("S", "k", "v", missing.c_str()), 0);
    EXPECT_EQ(ini->SetInt("S", "k", 1, missing.c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "nodir"));
    EXPECT_TRUE(Others().empty());
}

TEST_F(IniTest, SetIntRoundTrip) {
    const char* f = file.c_str();
    for (int v : {0, 1, -1, 2147483647, INT32_MIN}) {
        ASSERT_EQ(ini->SetInt("S", "n", v, f), 1);
        EXPECT_EQ(ini->GetInt("S", "n", 99, f), v);
    }
    EXPECT_EQ(Read(), "[S]\nn=-2147483648\n");
}

TEST_F(IniTest, LineBreaksInArgumentsAreRefused) {
    const std::string before = "[S]\nk=v\n";
    Write(before);
    const char* f = file.c_str();
    const char* bad[] = {"a\nb", "a\rb", "\n", "x\r", "\r\n[Evil]\nk=1"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(ini->SetString(b, "k", "v", f), 0);
        EXPECT_EQ(ini->SetString("S", b, "v", f), 0);
        EXPECT_EQ(ini->SetString("S", "k", b, f), 0);
        EXPECT_EQ(Read(), before);
    }
    std::string fresh = (dir / "fresh.ini").string();
    EXPECT_EQ(ini->SetString("S", "k", "1\n[Other]\nx=2", fresh.c_str()), 0);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(Others().empty());
}

// A line of a full 767 characters without "=" would read back as two lines once it gained
// one: it stays as it is, and sets in a row leave the file as the first left it.
TEST_F(IniTest, AFullLineWithoutEqualsStaysAsItIs) {
    const std::string full(767, 'x');
    const std::string want = "[S]\n" + full + "\nshort=\nk=3\n";
    Write("[S]\n" + full + "\nshort\n");
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(ini->SetInt("S", "k", i, file.c_str()), 1);
        // Changed on disk (an empty line a rewrite drops): the next set reads the file anew.
        Write(Read() + "\n");
    }
    EXPECT_EQ(Read(), want + "\n");
    EXPECT_EQ(Get("S", "k"), "3");
}

TEST_F(IniTest, KeyLineLongerThanALineIsRefused) {
    // Written out, a longer key line would read back as two lines: the tail would become a
    // key of its own.
    Write("[S]\nk=v\n");
    const char* f = file.c_str();
    std::string tail = "evil=1";
    std::string longValue = std::string(767 - 2 - tail.size() + 1, 'x') + tail;  // 768 chars
    EXPECT_EQ(ini->SetString("S", "k", longValue.c_str(), f), 0);
    EXPECT_EQ(Read(), "[S]\nk=v\n");
    std::string fits(765, 'y');  // "k=" + 765 = 767 characters
    EXPECT_EQ(ini->SetString("S", "k", fits.c_str(), f), 1);
    EXPECT_EQ(Get("S", "k", "DEF", 1000), fits);
}

TEST_F(IniTest, FailedSaveKeepsOldFile) {
    // The new contents cannot be written (file size limit below their size): the old file
    // must stay whole and no temporary file may remain.
    std::string before = "[S]\nk=v\n" + std::string(3000, 'p') + "\n";
    Write(before);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = ini->SetString("S", "k", "changed", file.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read(), before);
    EXPECT_TRUE(Others().empty());
}

TEST_F(IniTest, SaveKeepsModeAndFollowsLinks) {
    Write("[S]\nk=v\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(ini->SetString("S", "k", "w", file.c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::string link = (dir / "link.ini").string();
    ASSERT_EQ(symlink("config.ini", link.c_str()), 0);
    ASSERT_EQ(ini->SetString("S", "k", "x", link.c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(), "[S]\nk=x\n");
}

TEST_F(IniTest, UnreadableFileIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Write("[S]\nk=v\n");
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    EXPECT_EQ(ini->SetString("S", "k", "w", file.c_str()), 0);
    chmod(file.c_str(), 0600);
    EXPECT_EQ(Read(), "[S]\nk=v\n");
}

TEST_F(IniTest, SetOnDirectoryFails) {
    std::string sub = (dir / "sub").string();
    ASSERT_TRUE(fs::create_directory(sub));
    EXPECT_EQ(ini->SetString("S", "k", "v", sub.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_TRUE(fs::is_empty(sub));
    EXPECT_EQ(Others(), std::vector<std::string>{"sub"});
}


TEST_F(IniTest, MediaEntryIsReadBeforePlainFile) {
    Write("[S]\nk=plain\n");
    const char entry[] = "[S]\r\n  k = memory \r\n";
    ASSERT_EQ(InsertMediaFile(file.c_str(), entry, sizeof entry - 1), 0);
    EXPECT_EQ(Get("S", "k"), "memory");
    // Sets work on the plain file only; the entry keeps shadowing it.
    EXPECT_EQ(ini->SetString("S", "k", "set", file.c_str()), 1);
    EXPECT_EQ(Read(), "[S]\nk=set\n");
    EXPECT_EQ(Get("S", "k"), "memory");
    RemoveMediaFile(file.c_str());
    EXPECT_EQ(Get("S", "k"), "set");

    // An entry that exists only in memory is read although no plain file exists.
    const char only[] = "[Kestrune]\nwidth=640";
    ASSERT_EQ(InsertMediaFile("kr_ini_test/only.ini", only, sizeof only - 1), 0);
    EXPECT_EQ(ini->GetInt("Kestrune", "width", 1, "kr_ini_test/only.ini"), 640);
    RemoveMediaFile("kr_ini_test/only.ini");
    EXPECT_EQ(ini->GetInt("Kestrune", "width", 1, "kr_ini_test/only.ini"), 1);
}

// A media layer that counts the files opened through it and passes everything on.
class CountingMedia : public ZRtavlibFuncsIF {
public:
    explicit CountingMedia(ZRtavlibFuncsIF* real) : real_(real) {}
    int opens = 0;
    int Exists(const char* p) override { return real_->Exists(p); }
    MediaFile* Open(const char* p, const char* m, const unsigned char* k) override {
        ++opens;
        return real_->Open(p, m, k);
    }
    MediaFile* OpenMemory(void* d, uint64_t n) override { return real_->OpenMemory(d, n); }
    uint64_t Read(void* b, uint64_t n, MediaFile* f) override { return real_->Read(b, n, f); }
    uint64_t ReadItems(void* b, uint64_t s, uint64_t c, MediaFile* f) override { return real_->ReadItems(b, s, c, f); }
    int GetChar(MediaFile* f) override { return real_->GetChar(f); }
    int Seek(MediaFile* f, int64_t o, int w) override { return real_->Seek(f, o, w); }
    int Close(MediaFile* f) override { return real_->Close(f); }
    int Eof(MediaFile* f) override { return real_->Eof(f); }
    int64_t Tell(MediaFile* f) override { return real_->Tell(f); }
    int UngetChar(int c, MediaFile* f) override { return real_->UngetChar(c, f); }
    char* GetLine(char* b, int n, MediaFile* f) override { return real_->GetLine(b, n, f); }
    int GetWord(MediaFile* f) override { return real_->GetWord(f); }
    int8_t ReadInt8(MediaFile* f) override { return real_->ReadInt8(f); }
    int16_t ReadInt16(MediaFile* f) override { return real_->ReadInt16(f); }
    int32_t ReadInt32(MediaFile* f) override { return real_->ReadInt32(f); }
    uint8_t ReadUInt8(MediaFile* f) override { return real_->ReadUInt8(f); }
    uint16_t ReadUInt16(MediaFile* f) override { return real_->ReadUInt16(f); }
    uint32_t ReadUInt32(MediaFile* f) override { return real_->ReadUInt32(f); }
    float ReadFloat(MediaFile* f) override { return real_->ReadFloat(f); }

private:
    ZRtavlibFuncsIF* real_;
};

class IniCache : public IniTest {
protected:
    CountingMedia* counting = nullptr;
    ZRtavlibFuncsIF* saved = nullptr;
    void SetUp() override {
        IniTest::SetUp();
        saved = g_tavlibFuncs;
        counting = new CountingMedia(saved);
        g_tavlibFuncs = counting;
    }
    void TearDown() override {
        g_tavlibFuncs = saved;
        delete counting;
        IniTest::TearDown();
    }
    // Moves the file's modification time back, as for a file written a while ago.
    void Age(int seconds = 10) {
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - seconds, st.st_mtim.tv_nsec}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
};

TEST_F(IniCache, ManyGetsOfASettledFileReadItOnce) {
    std::string text;
    for (int s = 0; s < 200; ++s) {
        text += "[S" + std::to_string(s) + "]\n";
        for (int k = 0; k < 50; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\n";
    }
    text += "[S7]\nk1=second section\n[T]\nk= \nk=x\n" + std::string(767, 'y') + "z=long\n";
    Write(text);
    Age();
    for (int i = 0; i < 2000; ++i) {
        const int s = i % 200, k = i % 50;
        ASSERT_EQ(ini->GetInt(("S" + std::to_string(s)).c_str(), ("k" + std::to_string(k)).c_str(), -1, file.c_str()),
                  s * 100 + k);
    }
    EXPECT_EQ(Get("S7", "k1"), "701") << "the first section of a name";
    EXPECT_EQ(Get("S7", "k99"), "DEF");
    EXPECT_EQ(Get("Nowhere", "k1"), "DEF");
    EXPECT_EQ(Get("T", "k"), "x") << "an empty value is not the key's line";
    EXPECT_EQ(Get("T", "z"), "long") << "767 characters make a line";
    EXPECT_EQ(Get("T", "k", "DEF", 1), "") << "cut to the buffer";
    EXPECT_EQ(counting->opens, 1);
}

TEST_F(IniCache, AChangedFileOrMediaIndexIsReadAgain) {
    Write("[S]\nk=one\n");
    Age();
    EXPECT_EQ(Get("S", "k"), "one");
    EXPECT_EQ(Get("S", "k"), "one");
    EXPECT_EQ(counting->opens, 1);

    // Rewritten in place by another program, same size: new times.
    Write("[S]\nk=two\n");
    EXPECT_EQ(Get("S", "k"), "two");
    // Again, with its modification time put back exactly: the change time still moved.
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    Write("[S]\nk=tri\n");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(Get("S", "k"), "tri");

    // Kept again once settled; an entry of the same name then shadows it at once.
    Age();
    EXPECT_EQ(Get("S", "k"), "tri");
    const int opens = counting->opens;
    EXPECT_EQ(Get("S", "k"), "tri");
    EXPECT_EQ(counting->opens, opens);
    const char entry[] = "[S]\nk=memory\n";
    ASSERT_EQ(InsertMediaFile(file.c_str(), entry, sizeof entry - 1), 0);
    EXPECT_EQ(Get("S", "k"), "memory");
    EXPECT_EQ(Get("S", "k"), "memory");
    RemoveMediaFile(file.c_str());
    EXPECT_EQ(Get("S", "k"), "tri");

    // A set is seen by the next get, and so is a file removed.
    EXPECT_EQ(ini->SetString("S", "k", "set", file.c_str()), 1);
    EXPECT_EQ(Get("S", "k"), "set");
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(Get("S", "k"), "DEF");
}

TEST_F(IniTest, ZeroByteEndsALine) {
    // The media layer's line reader ends a line at a zero byte; the rest is a line of its own.
    const char entry[] = "[S]\na=1\0k=v\n";
    ASSERT_EQ(InsertMediaFile(file.c_str(), entry, sizeof entry - 1), 0);
    EXPECT_EQ(Get("S", "a"), "1");
    EXPECT_EQ(Get("S", "k"), "v");
    RemoveMediaFile(file.c_str());
}

// ---- Save batches and the kept lines ----

// One set as the rewrite rule states it, on the bytes of a file: lines read 767 characters at
// most, stripped, empty ones dropped; the key replaced in every occurrence of the section,
// else put at the end of its first occurrence, else appended with the header; the section's
// other lines are written as their name without trailing blanks, "=" and the rest after the
// first "=" (a line without "=" gains one), except lines beginning with "[" and lines with an
// empty name; one empty line before each header after the first line.
std::string ModelSet(const std::string& text, const std::string& section, const std::string& key,
                     const std::string& value) {
    auto strip = [](std::string l) {
        l = l.substr(0, l.find('\0'));
        size_t b = l.find_first_not_of(' ');
        l = b == std::string::npos ? "" : l.substr(b);
        while (!l.empty() && (l.back() == ' ' || l.back() == '\r' || l.back() == '\n')) l.pop_back();
        return l;
    };
    auto isHeader = [](const std::string& l) { return !l.empty() && l.front() == '[' && l.back() == ']'; };
    const std::string header = "[" + section.substr(0, 250) + "]";
    const std::string keyLine = key + "=" + value;
    std::vector<std::string> out;
    bool in = false, done = false;
    for (size_t pos = 0; pos < text.size();) {
        size_t n = std::min<size_t>(767, text.size() - pos);
        size_t nl = text.find('\n', pos);
        if (nl != std::string::npos && nl < pos + n) n = nl - pos + 1;
        std::string line = strip(text.substr(pos, n));
        pos += n;
        if (line.empty()) continue;
        if (!in) {
            in = line == header;
        } else if (isHeader(line)) {
            in = false;
            if (!done) out.push_back(keyLine);
            done = true;
        } else {
            size_t s0 = line.find_first_not_of('=');
            std::string rest = s0 == std::string::npos ? "" : line.substr(s0);
            std::string name = rest.substr(0, rest.find('='));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\r' || name.back() == '\n')) name.pop_back();
            if (name == key) {
                line = keyLine;
                done = true;
            } else if (line.front() != '[') {
                const size_t eq = line.find('=');
                std::string n = line.substr(0, eq);
                while (!n.empty() && (n.back() == ' ' || n.back() == '\r' || n.back() == '\n')) n.pop_back();
                const std::string out = n + "=" + (eq == std::string::npos ? "" : line.substr(eq + 1));
                if (!n.empty() && out.size() <= 767) line = out;
            }
        }
        out.push_back(line);
    }
    if (!done) {
        if (!in) out.push_back(header);
        out.push_back(keyLine);
    }
    std::string result;
    for (size_t i = 0; i < out.size(); ++i) result += (i > 0 && isHeader(out[i]) ? "\n" : "") + out[i] + "\n";
    return result;
}

// Counts the files renamed into a folder under one name (each a finished save).
// Counts the file-system events of one kind that a name in a folder meets: renames onto it, or
// (kOpens) its opens. The closes are watched as well, so that the kernel cannot fold two opens
// in a row into one event.
class RenameWatch {
public:
    static constexpr uint32_t kOpens = IN_OPEN;
    RenameWatch(const fs::path& dir, std::string name, uint32_t kind = IN_MOVED_TO)
        : name_(std::move(name)), kind_(kind) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), kind == kOpens ? IN_OPEN | IN_CLOSE : kind);
    }
    ~RenameWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    int Count() {
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len && name_ == e->name && (e->mask & kind_)) ++count_;
                p += sizeof(inotify_event) + e->len;
            }
        return count_;
    }

private:
    std::string name_;
    uint32_t kind_;
    int fd_ = -1;
    int count_ = 0;
};

struct SetCall {
    std::string section, key, value;
};

// A random run of sets over sections that repeat, follow each other and are missing, with
// keys the index places and keys only the line walk can (blanks, "=", header-like lines).
std::vector<SetCall> RandomSets(unsigned seed, int count) {
    std::mt19937 rng(seed);
    const char* sections[] = {"A", "B", "C", "New", "a=b", "x"};
    const char* keys[] = {"k", "k2", "enabled", "JOYBUTTON3", " lead", "trail ", "=eq", "a=b", "", "[x", "k"};
    const char* values[] = {"1", "0", "", "-", "Some Command", "y]", "v  ", "=", "[x]"};
    std::vector<SetCall> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back({sections[rng() % 6], keys[rng() % 11], values[rng() % 9]});
    return calls;
}

const char kMessyFile[] =
    "  top=1  \n\n[A]\nk=old\n  k2 = two \r\nnoequals\n[A]\nk=adjacent repeat\n[B]\n\n==k=lead\n"
    "[A]\nk=third occurrence\nenabled=only in a later occurrence\n[x]\n[C]\n[x]\n[C]\nJOYBUTTON3=later\n";

TEST_F(IniTest, BatchWritesWhatOneSetAfterAnotherWrites) {
    // Sections added one after another: a new key of the one added first goes before the
    // header of the next; keys of a section only in a later occurrence.
    std::vector<std::vector<SetCall>> runs = {{{"New", "k", "1"}, {"Other", "k", "1"}, {"New", "k2", "2"},
                                               {"Third", "k", "3"}, {"Other", "k2", "2"}, {"New", "k", "9"},
                                               {"A", "enabled", "0"}, {"C", "JOYBUTTON3", "x"}, {"A", "enabled", "1"}}};
    for (unsigned seed = 1; seed <= 6; ++seed) runs.push_back(RandomSets(seed, 400));
    for (size_t run = 0; run < runs.size(); ++run) {
        SCOPED_TRACE(run);
        const std::vector<SetCall>& calls = runs[run];
        std::string want = kMessyFile;
        for (const SetCall& c : calls) want = ModelSet(want, c.section, c.key, c.value);
        Write(kMessyFile);
        {
            IniSaveBatch batch;
            for (const SetCall& c : calls)
                ASSERT_EQ(ini->SetString(c.section.c_str(), c.key.c_str(), c.value.c_str(), file.c_str()), 1);
            EXPECT_EQ(Read(), kMessyFile) << "nothing written before the batch ends";
            EXPECT_EQ(batch.End(), 1);
        }
        EXPECT_EQ(Read(), want);
        EXPECT_TRUE(Others().empty());
    }
}

TEST_F(IniTest, SetsOutsideABatchWriteAfterEachSet) {
    const std::vector<SetCall> calls = RandomSets(99, 60);
    std::string want = kMessyFile;
    Write(kMessyFile);
    for (const SetCall& c : calls) {
        want = ModelSet(want, c.section, c.key, c.value);
        ASSERT_EQ(ini->SetString(c.section.c_str(), c.key.c_str(), c.value.c_str(), file.c_str()), 1);
        ASSERT_EQ(Read(), want) << c.section << "/" << c.key << "=" << c.value;
    }
}

TEST_F(IniTest, ABatchWritesEachChangedFileOnceAndAnUnchangedFileNever) {
    Write("[S]\na=1\n");
    RenameWatch watch(dir, "config.ini");
    ASSERT_TRUE(watch.Ok());
    const std::string other = (dir / "other.ini").string();
    {
        IniSaveBatch outer;
        for (int i = 0; i < 200; ++i) ini->SetInt("S", ("k" + std::to_string(i)).c_str(), i, file.c_str());
        {
            IniSaveBatch inner;  // an inner batch leaves the write to the outer one
            ini->SetInt("T", "n", 5, file.c_str());
            ini->SetInt("S", "x", 1, other.c_str());
            EXPECT_EQ(inner.End(), 1);
        }
        // Gets answer the changes not yet written.
        EXPECT_EQ(ini->GetInt("S", "k150", -1, file.c_str()), 150);
        EXPECT_EQ(ini->GetInt("T", "n", -1, file.c_str()), 5);
        EXPECT_EQ(ini->GetInt("S", "a", -1, file.c_str()), 1);
        EXPECT_EQ(Get("S", "missing"), "DEF");
        EXPECT_EQ(watch.Count(), 0);
        EXPECT_FALSE(fs::exists(other));
    }
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(ini->GetInt("S", "k199", -1, file.c_str()), 199);
    EXPECT_EQ(ini->GetInt("S", "x", -1, other.c_str()), 1);

    // The same values again, in a batch and one by one: the file is left as it is.
    {
        IniSaveBatch batch;
        for (int i = 0; i < 200; ++i) ini->SetInt("S", ("k" + std::to_string(i)).c_str(), i, file.c_str());
    }
    EXPECT_EQ(ini->SetInt("T", "n", 5, file.c_str()), 1);
    EXPECT_EQ(watch.Count(), 1);
    // A change and its undoing within one batch write nothing either.
    {
        IniSaveBatch batch;
        ini->SetInt("T", "n", 6, file.c_str());
        ini->SetInt("T", "n", 5, file.c_str());
    }
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(ini->SetInt("T", "n", 7, file.c_str()), 1);
    EXPECT_EQ(watch.Count(), 2);
}

TEST_F(IniTest, AnUnnormalisedFileIsWrittenByTheFirstSetEvenOfTheSameValue) {
    Write("[S]\n\n  k=1\n");
    EXPECT_EQ(ini->SetInt("S", "k", 1, file.c_str()), 1);
    EXPECT_EQ(Read(), "[S]\nk=1\n");
}

TEST_F(IniTest, ChangesByAnotherProgramAreKept) {
    // Outside a batch: the next set reads the file again.
    Write("[S]\na=1\n");
    ASSERT_EQ(ini->SetInt("S", "b", 2, file.c_str()), 1);
    Write("[S]\na=1\nb=2\n[Other]\nz=9\n");
    ASSERT_EQ(ini->SetInt("S", "c", 3, file.c_str()), 1);
    EXPECT_EQ(Read(), "[S]\na=1\nb=2\nc=3\n\n[Other]\nz=9\n");
    // Same size and within the same second: the bytes tell.
    Write("[S]\na=1\nb=2\nc=3\n\n[Other]\nz=8\n");
    ASSERT_EQ(ini->SetInt("S", "d", 4, file.c_str()), 1);
    EXPECT_EQ(Read(), "[S]\na=1\nb=2\nc=3\nd=4\n\n[Other]\nz=8\n");

    // Within a batch: the batch's sets are made on what the other program wrote.
    {
        IniSaveBatch batch;
        ini->SetInt("S", "a", 10, file.c_str());
        Write("[Other]\nz=7\n[S]\nd=4\n");
        EXPECT_EQ(ini->GetInt("S", "a", -1, file.c_str()), 10);
        EXPECT_EQ(ini->GetInt("Other", "z", -1, file.c_str()), 7);
        ini->SetInt("S", "e", 5, file.c_str());
    }
    EXPECT_EQ(Read(), "[Other]\nz=7\n\n[S]\nd=4\na=10\ne=5\n");
}

TEST_F(IniTest, AMediaEntryStillAnswersWithinABatch) {
    Write("[S]\nk=plain\n");
    const char entry[] = "[S]\nk=memory\n";
    ASSERT_EQ(InsertMediaFile(file.c_str(), entry, sizeof entry - 1), 0);
    {
        IniSaveBatch batch;
        ini->SetString("S", "k", "set", file.c_str());
        EXPECT_EQ(Get("S", "k"), "memory");
    }
    EXPECT_EQ(Read(), "[S]\nk=set\n");
    RemoveMediaFile(file.c_str());
    EXPECT_EQ(Get("S", "k"), "set");
}

TEST_F(IniTest, AFailedBatchWriteKeepsTheOldFile) {
    std::string before = "[S]\nk=v\n" + std::string(3000, 'p') + "\n";
    Write(before);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    int ended;
    {
        IniSaveBatch batch;
        EXPECT_EQ(ini->SetString("S", "k", "changed", file.c_str()), 1);
        struct rlimit small = saved;
        small.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        ended = batch.End();
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(Read(), before);
    EXPECT_TRUE(Others().empty());
    EXPECT_EQ(Get("S", "k"), "v") << "the lost change is not answered";
    EXPECT_EQ(ini->SetString("S", "j", "1", file.c_str()), 1);
    EXPECT_EQ(Read(), ModelSet(before, "S", "j", "1"));
}

// The start-up and the quit of the program: the sets of every thread (a driver plug-in's on its
// render thread too) are held and written once at the end, the file is opened once for all the
// gets and the sets, and sets after the hold are written at once again.
TEST_F(IniTest, ABatchOfEveryThreadWritesOnceAndTheFileIsReadOnce) {
    const std::string before = "[Kestrune]\nfirsttime=0\n[gl4]\nwindowmode=1\n";
    Write(before);
    // Written a while ago, as a settings file a program starts with.
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - 10, st.st_mtim.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    RenameWatch writes(dir, "config.ini");
    RenameWatch opens(dir, "config.ini", RenameWatch::kOpens);
    ASSERT_TRUE(writes.Ok() && opens.Ok());

    std::string want = before;
    const auto model = [&](const char* section, const char* key, int value) {
        want = ModelSet(want, section, key, std::to_string(value));
    };
    {
        IniSaveBatch hold(IniSaveBatch::kAllThreads);
        EXPECT_EQ(ini->GetInt("Kestrune", "firsttime", -1, file.c_str()), 0);
        // The render thread: the plug-in reads and saves its keys one by one, in a batch of its
        // own as well, which must not write while the hold is open.
        std::thread render([&] {
            for (int round = 0; round < 3; ++round) {
                EXPECT_EQ(ini->GetInt("gl4", "windowmode", -1, file.c_str()), round == 0 ? 1 : 0);
                IniSaveBatch own;
                for (const char* key : {"windowmode", "vsync", "gamma"})
                    EXPECT_EQ(ini->SetInt("gl4", key, 0, file.c_str()), 1);
                EXPECT_EQ(own.End(), 1);
            }
        });
        render.join();
        for (const char* key : {"windowmode", "vsync", "gamma"}) model("gl4", key, 0);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(ini->SetInt("Kestrune", "version", i, file.c_str()), 1);
            EXPECT_EQ(ini->GetInt("Kestrune", "version", -1, file.c_str()), i);
            EXPECT_EQ(ini->GetInt("gl4", "gamma", -1, file.c_str()), 0);
        }
        model("Kestrune", "version", 19);
        EXPECT_EQ(writes.Count(), 0) << "nothing written while the hold is open";
        EXPECT_EQ(opens.Count(), 1) << "one read for every get and set";
        EXPECT_EQ(hold.End(), 1);
    }
    EXPECT_EQ(writes.Count(), 1);
    // What was written is what the gets answer, without reading it back.
    EXPECT_EQ(ini->GetInt("Kestrune", "version", -1, file.c_str()), 19);
    EXPECT_EQ(ini->GetInt("gl4", "vsync", -1, file.c_str()), 0);
    EXPECT_EQ(opens.Count(), 1);
    EXPECT_EQ(Read(), want);

    // After the hold, a set (the player's option) is written at once.
    EXPECT_EQ(ini->SetInt("gl4", "vsync", 1, file.c_str()), 1);
    EXPECT_EQ(writes.Count(), 2);
    model("gl4", "vsync", 1);
    EXPECT_EQ(Read(), want);
    EXPECT_TRUE(Others().empty());
}

// Two threads set and get at the same time while a batch of every thread is open, and the
// batch ends on the other thread than the one that began it: one write holding every key.
TEST_F(IniTest, ABatchOfEveryThreadEndsOnAnotherThreadWithEveryThreadsKeys) {
    Write("[S]\nfirst=1\n");
    RenameWatch writes(dir, "config.ini");
    ASSERT_TRUE(writes.Ok());
    auto* hold = new IniSaveBatch(IniSaveBatch::kAllThreads);
    const auto work = [&](const char* section) {
        for (int i = 0; i < 100; ++i) {
            const std::string key = "k" + std::to_string(i);
            EXPECT_EQ(ini->SetInt(section, key.c_str(), i, file.c_str()), 1);
            EXPECT_EQ(ini->GetInt(section, key.c_str(), -1, file.c_str()), i);
            EXPECT_EQ(ini->GetInt("S", "first", -1, file.c_str()), 1);
        }
    };
    int ended = -1;
    std::thread other([&] {
        work("Render");
        // The game thread's end of the start-up.
        ended = hold->End();
        delete hold;
    });
    work("Game");
    other.join();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(writes.Count(), 1);
    const std::string text = Read();
    for (const char* section : {"Game", "Render"}) {
        const size_t start = text.find(std::string("[") + section + "]\n");
        ASSERT_NE(start, std::string::npos) << text;
        const std::string lines = "\n" + text.substr(start, text.find("\n[", start) - start);
        for (int i = 0; i < 100; ++i)
            EXPECT_NE(lines.find("\nk" + std::to_string(i) + "=" + std::to_string(i) + "\n"), std::string::npos)
                << section << " " << i;
    }
}

// How long ago the file was last modified decides whether its status alone is trusted: once the
// file system's clock has moved past that time, every later change shows in it.
TEST_F(IniCache, AFileIsKeptOnceTheClockHasMovedPastItsLastChange) {
    struct Case {
        const char* what;
        int64_t offsetNs;  // the modification time against now
        long nsec;         // its sub-second part (-1: as the offset gives it)
        bool kept;
    } const cases[] = {
        {"fine times, 50 ms ago", -50000000, -1, true},
        {"fine times, in the future", 500000000, -1, false},
        {"whole seconds, 3 s ago", -3000000000, 0, true},
        {"whole seconds, in the future", 100000000000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("[S]\nk=v\n");
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        int64_t t = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec + c.offsetNs;
        timespec m = {time_t(t / 1000000000), long(t % 1000000000)};
        if (c.nsec >= 0) m.tv_nsec = c.nsec;
        else if (m.tv_nsec % 1000000 == 0) m.tv_nsec += 1;  // keep it finer than a millisecond
        const timespec times[2] = {now, m};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        const int start = counting->opens;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(Get("S", "k"), "v");
        EXPECT_EQ(counting->opens - start, c.kept ? 1 : 10);
    }
}

}  // namespace

namespace {

// A process id that no longer runs: a child that has ended and been waited for.
pid_t EndedPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

}  // namespace

// Saves killed half-way leave "<file>.tmp<pid>_<n>": a start removes those of processes that
// no longer run, and nothing else.
TEST_F(IniTest, StaleTemporariesOfKilledSavesAreRemoved) {
    Write("[S]\nk=v\n");
    const std::string dead = std::to_string(EndedPid());
    const std::string alive = std::to_string(getpid());
    const std::vector<std::string> stale = {"config.ini.tmp" + dead + "_0", "config.ini.tmp" + dead + "_17"};
    const std::vector<std::string> kept = {
        "config.ini.tmp" + alive + "_3",  // a save of this process may be under way
        "config.ini.tmp" + dead + "_",    "config.ini.tmp" + dead + "_1x", "config.ini.tmpx_1",
        "other.ini.tmp" + dead + "_0",    "config.ini.bak"};
    for (const std::string& name : stale) Write("half", (dir / name).string());
    for (const std::string& name : kept) Write("keep", (dir / name).string());
    EXPECT_EQ(RemoveStaleIniTemporaries(file.c_str()), 2);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(Read(), "[S]\nk=v\n");
    EXPECT_EQ(RemoveStaleIniTemporaries(file.c_str()), 0);
    EXPECT_EQ(RemoveStaleIniTemporaries(nullptr), 0);
}

// A file this process has just written is read once, not again on every get while it is young.
TEST_F(IniCache, AFileJustWrittenHereIsReadOnce) {
    EXPECT_EQ(ini->SetString("S", "k", "one", file.c_str()), 1);
    EXPECT_EQ(ini->SetInt("S", "n", 5, file.c_str()), 1);
    const int before = counting->opens;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Get("S", "k"), "one");
        EXPECT_EQ(ini->GetInt("S", "n", -1, file.c_str()), 5);
    }
    EXPECT_LE(counting->opens - before, 1) << "a young file of our own is not read again on every get";
    // Another writer's change, even within the same second, is still seen.
    Write("[S]\nk=other\nn=6\n");
    EXPECT_EQ(Get("S", "k"), "other");
    EXPECT_EQ(ini->GetInt("S", "n", -1, file.c_str()), 6);
}
