// Mounting and reading the archives of the independent fixture writer (tlb_fixtures.py):
// every method, enciphered entries, replacement between archives, in-memory entries, and
// damaged archives and entries refused cleanly. The fixture writer shares no code with
// ours: it codes LZSS, literal-only LZHUF (its own adaptive Huffman model, which is all a
// directory needs) and the cipher itself, and takes LZ4 blocks from python3-lz4.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "zr/archive/archive.h"
#include "zr/archive/media.h"
#include "zr/archive/tlbwriter.h"
#include "zr/kernel/zrlog.h"

namespace fs = std::filesystem;

namespace {

// Counts the lines written to the global log while it is installed.
class CountingLog : public GameLog {
public:
    // Construction puts this object in place of the current global log and keeps the one it
    // replaced, which the destructor puts back. Instances must therefore end in the reverse order
    // of their creation, as nested scopes do.
    CountingLog() { previous_ = SetGameLog(this); }
    ~CountingLog() override { SetGameLog(previous_); }
    // Each call counts as one line, whatever the text holds, and only the latest text is kept.
    void Write(const char* text) override {
        ++lines;
        last = text;
    }
    int lines = 0;
    std::string last;

private:
    GameLog* previous_;
};

// Reads until MediaRead returns 0, so a short read does not end the loop. The odd buffer size puts
// the chunk borders at uneven offsets: 2000 bytes can arrive as 777, 777 and 446. The handle is
// left open at its end for the caller to go on using and to close.
std::vector<unsigned char> ReadAll(MediaFile* f) {
    std::vector<unsigned char> out;
    unsigned char buf[777];
    for (;;) {
        const uint64_t n = MediaRead(buf, sizeof buf, f);
        if (n == 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// The result is empty both when the entry cannot be opened and when it holds no bytes. A test that
// must tell the two apart calls MediaOpen itself, as the tests of failing entries do.
std::vector<unsigned char> ReadEntry(const char* name, const unsigned char* key = nullptr) {
    MediaFile* f = MediaOpen(name, "rb", key);
    if (!f)
        return {};
    std::vector<unsigned char> out = ReadAll(f);
    MediaClose(f);
    return out;
}

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The index and the archive key are process-wide, so what one test mounts or sets would be seen by
// the next. Unmounting on both sides gives each test an absent index, and the key is reset because
// one of the tests changes it.
class Archive : public ::testing::Test {
protected:
    void SetUp() override { UnmountAllArchives(); }
    void TearDown() override {
        UnmountAllArchives();
        ResetArchiveKey();
    }
};

TEST_F(Archive, EveryEntryOfEveryMethodReadsBack) {
    REQUIRE_FIXTURES();
    const std::string path = fx + "/good/every.tlb";
    ASSERT_EQ(MountArchive(path.c_str()), 0);
    const fs::path expected = fx + "/expected/every.tlb";
    int count = 0;
    for (const auto& f : fs::recursive_directory_iterator(expected)) {
        if (!f.is_regular_file())
            continue;
        // The path below the expected directory, with forward slashes on every platform, is the
        // entry's name in the archive.
        const std::string name = f.path().lexically_relative(expected).generic_string();
        SCOPED_TRACE(name);
        MediaFile* h = MediaOpen(name.c_str(), "rb", nullptr);
        ASSERT_NE(h, nullptr);
        const std::vector<unsigned char> want = arctest::ReadFile(f.path().string());
        EXPECT_EQ(ReadAll(h), want);
        EXPECT_NE(MediaEof(h), 0);
        // Seeking to the end and asking for the position gives the entry's decoded length,
        // whatever its stored size is.
        EXPECT_EQ(MediaSeek(h, 0, 2), 0);
        EXPECT_EQ(MediaTell(h), (int64_t)want.size());
        MediaClose(h);
        ++count;
    }
    // Without this count the loop would also pass over a directory that is empty or only partly
    // filled.
    EXPECT_EQ(count, 12);
}

TEST_F(Archive, EmptyArchiveAndRepeatedMounts) {
    REQUIRE_FIXTURES();
    const std::string empty = fx + "/good/empty.tlb";
    EXPECT_EQ(fs::file_size(empty), 20u);
    EXPECT_EQ(MountArchive(empty.c_str()), 0);
    EXPECT_EQ(GetMediaIndexSize(), 24u);  // an index without entries
    const std::string media = fx + "/good/media.tlb";
    EXPECT_EQ(MountArchive(media.c_str()), 0);
    EXPECT_EQ(MountArchive(media.c_str()), 1);
    // The same file under another path string mounts again.
    const std::string other = fx + "/good/../good/media.tlb";
    // Mounted archives are remembered by their path string and not by the file behind it, so
    // result 1 depends on the exact spelling. The second mount brings the same names again, and
    // they stay readable.
    EXPECT_EQ(MountArchive(other.c_str()), 0);
    EXPECT_EQ(ReadEntry("lua/only1.lua"), Bytes("one\n"));
    EXPECT_EQ(MountArchive(nullptr), 3);
    EXPECT_EQ(MountArchive((fx + "/good/missing.tlb").c_str()), 3);
}

TEST_F(Archive, LaterArchivesAndInMemoryEntriesReplaceEarlierOnes) {
    REQUIRE_FIXTURES();
    ASSERT_EQ(MountArchive((fx + "/good/media.tlb").c_str()), 0);
    // Both archives hold the name below, and the one mounted last supplies it. Names that only one
    // of them holds are not affected by the other.
    ASSERT_EQ(MountArchive((fx + "/good/media2.tlb").c_str()), 0);
    const char* name = "lua/dat/shippalette.lua";
    EXPECT_EQ(ReadEntry(name), arctest::ReadFile(fx + "/expected/media2.tlb/" + name));
    EXPECT_EQ(ReadEntry("lua/only1.lua"), Bytes("one\n"));
    EXPECT_EQ(ReadEntry("lua/only2.lua"), Bytes("two\n"));

    EXPECT_EQ(InsertMediaFile(name, "mem", 3), 0);
    EXPECT_EQ(ReadEntry(name), Bytes("mem"));
    EXPECT_EQ(RemoveMediaFile(name), 0);
    EXPECT_EQ(MediaFileExists(name), 0);  // the replaced archive entry does not come back
    EXPECT_EQ(MediaOpen(name, "rb", nullptr), nullptr);
    EXPECT_EQ(RemoveMediaFile("no/such/entry"), 0);
}

TEST_F(Archive, DamagedArchivesAreRefusedWithResultTwo) {
    REQUIRE_FIXTURES();
    int count = 0;
    for (const auto& f : fs::directory_iterator(fx + "/damaged")) {
        SCOPED_TRACE(f.path().filename().string());
        // A fresh log for each file starts the count at 0. The second mount below logs after the
        // count has been checked, so it does not disturb it.
        CountingLog log;
        EXPECT_EQ(MountArchive(f.path().c_str()), 2);
        EXPECT_EQ(log.lines, 1) << "one line names the damage";
        // 24 is the size of an index without entries: a refused mount may create the index but
        // leaves nothing in it.
        EXPECT_EQ(GetMediaIndexSize(), 24u) << "nothing is added";
        EXPECT_EQ(MountArchive(f.path().c_str()), 2) << "a refused path is not remembered";
        ++count;
    }
    EXPECT_GE(count, 13);
}

TEST_F(Archive, DamagedEntriesFailToOpenAndAreLoggedOnce) {
    REQUIRE_FIXTURES();
    std::ifstream list(fx + "/bad_entries.txt");
    std::string archive, name;
    int count = 0;
    // Each pair is an archive file and its damaged entry, separated by white space, so neither
    // name can contain a blank.
    while (list >> archive >> name) {
        SCOPED_TRACE(archive);
        // Clears the previous round's archive, so that both names below can only come from this
        // one.
        UnmountAllArchives();
        // The mount succeeds although one entry is damaged: such damage shows only when that entry
        // is opened, and its neighbours stay readable.
        ASSERT_EQ(MountArchive((fx + "/bad_entries/" + archive).c_str()), 0);
        EXPECT_EQ(ReadEntry("ok.txt"), Bytes("fine\n"));
        CountingLog log;
        EXPECT_EQ(MediaOpen(name.c_str(), "rb", nullptr), nullptr);
        EXPECT_EQ(log.lines, 1);
        EXPECT_NE(log.last.find(name), std::string::npos) << log.last;
        EXPECT_EQ(MediaFileExists(name.c_str()), 1) << "the entry stays in the index";
        ++count;
    }
    EXPECT_EQ(count, 4);
}

TEST_F(Archive, TheArchiveKeyIsASettingAndOpenersMayGiveTheirOwn) {
    REQUIRE_FIXTURES();
    EXPECT_EQ(std::memcmp(GetArchiveKey(), "Tq4vNb9X", 8), 0);
    ASSERT_EQ(MountArchive((fx + "/good/every.tlb").c_str()), 0);
    const std::vector<unsigned char> want = Bytes("print(\"hi!\")\n");
    EXPECT_EQ(ReadEntry("lua/secret.lua"), want);  // 13 bytes from 16 stored ones

    const unsigned char other[8] = {'o', 't', 'h', 'e', 'r', 'k', 'e', 'y'};
    // This changes the default that a null key stands for, and it takes effect for archives that
    // are already mounted.
    SetArchiveKey(other);
    // A wrong key is not noticed for this entry: it still opens and gives 13 bytes, but with other
    // contents. Callers cannot take a successful open as proof of the right key.
    std::vector<unsigned char> wrong = ReadEntry("lua/secret.lua");
    EXPECT_EQ(wrong.size(), want.size());
    EXPECT_NE(wrong, want);
    const unsigned char right[8] = {'T', 'q', '4', 'v', 'N', 'b', '9', 'X'};
    // A key given by the opener wins over the default, which is still the other one here.
    EXPECT_EQ(ReadEntry("lua/secret.lua", right), want);
}

TEST_F(Archive, IndexSizeAndExistence) {
    EXPECT_EQ(GetMediaIndexSize(), 0u);
    EXPECT_EQ(MediaFileExists(""), 0);
    EXPECT_EQ(MediaFileExists(nullptr), 0);
    InsertMediaFile("abc", "12345", 5);
    InsertMediaFile("de", "", 0);
    // 24 for the index, 57 for "abc" with its 5 bytes and 51 for the empty "de" make 132. After
    // the replacement below, "abc" takes 53 and the sum is 128, so the old data is no longer
    // counted.
    EXPECT_EQ(GetMediaIndexSize(), 24u + (3 + 49 + 5) + (2 + 49));
    InsertMediaFile("abc", "1", 1);  // replaces
    EXPECT_EQ(GetMediaIndexSize(), 24u + (3 + 49 + 1) + (2 + 49));
    EXPECT_EQ(MediaFileExists("abc"), 1);
    EXPECT_EQ(MediaFileExists("ab"), 0);  // exact names only
    EXPECT_EQ(MediaFileExists("ABC"), 0);

    const std::string plain = arctest::ScratchDir() + "/plain.txt";
    arctest::WriteFile(plain, "x");
    EXPECT_EQ(MediaFileExists(plain.c_str()), 1);
    EXPECT_EQ(MediaFileExists((plain + ".missing").c_str()), 0);
}

TEST_F(Archive, HandlesOutliveTheirEntries) {
    InsertMediaFile("keep", "kept bytes", 10);
    MediaFile* a = MediaOpen("keep", "rb", nullptr);
    ASSERT_NE(a, nullptr);
    // One handle loses its entry by removal, the other by the freeing of the whole index. Both
    // must still read their data afterwards, so a handle cannot depend on memory that the index
    // owns.
    RemoveMediaFile("keep");
    InsertMediaFile("keep2", "x", 1);
    MediaFile* b = MediaOpen("keep2", "rb", nullptr);
    UnmountAllArchives();
    EXPECT_EQ(ReadAll(a), Bytes("kept bytes"));
    EXPECT_EQ(MediaGetChar(b), 'x');
    MediaClose(a);
    MediaClose(b);
}

// An archive that has gone since mounting: its entry is dropped with a warning and the
// plain file of the same path is read instead.
TEST_F(Archive, LostArchiveFallsBackToThePlainFile) {
    const std::string dir = arctest::ScratchDir();
    const std::string plain = dir + "/lost_entry.txt";
    const std::string tlb = dir + "/lost.tlb";
    std::vector<TlbWriterEntry> entries(2);
    // The entry is named after the plain file's own path, so one and the same string can lead to
    // either source.
    entries[0].name = plain;
    entries[0].data = Bytes("from the archive");
    entries[1].name = "other.txt";
    entries[1].data = Bytes("other");
    std::string why;
    ASSERT_TRUE(WriteTlbArchive(tlb, entries, nullptr, &why)) << why;
    ASSERT_EQ(MountArchive(tlb.c_str()), 0);
    EXPECT_EQ(ReadEntry(plain.c_str()), Bytes("from the archive"));
    arctest::WriteFile(plain, "from the plain file");
    // The index still lists both entries after the file is deleted. The loss is noticed only when
    // one of them is next opened.
    std::remove(tlb.c_str());
    // The warning goes to standard output, so the capture must start before the read that causes
    // it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadEntry(plain.c_str()), Bytes("from the plain file"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "WARNING: lost " + tlb + ", using direct file access now.\n");
    EXPECT_EQ(MediaFileExists("other.txt"), 1) << "the archive's other entries stay";
    // Only "other.txt" is left: 24 + 9 + 49 = 82. Archive entries add no data size, because that
    // part counts in-memory data only.
    EXPECT_EQ(GetMediaIndexSize(), 24u + 9 + 49);
}

// Our writer (used by tlbtool) against our reader, with every method and the cipher.
TEST_F(Archive, WriterRoundTripsEveryMethod) {
    std::vector<TlbWriterEntry> entries;
    std::string text;
    // The lines repeat after every 17, which gives the compressing methods matches to find. The
    // whole text is longer than 6000 bytes, so none of the cuts below runs past its end.
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i % 17) + " of the sample\n";
    for (uint32_t m = 0; m <= 3; ++m) {
        for (int enc = 0; enc < 2; ++enc) {
            TlbWriterEntry e;
            e.name = "m" + std::to_string(m) + (enc ? "e" : "");
            // The lengths differ for each entry. The enciphered ones have 1001, 1038, 1075 and
            // 1112 bytes, which leave 1, 6, 3 and 0 over a multiple of 8, so both partial and
            // whole last cipher blocks occur.
            e.data = Bytes(text.substr(0, 1000 + 37 * m + enc));
            e.method = m;
            e.encipher = enc != 0;
            entries.push_back(e);
        }
    }
    const std::string tlb = arctest::ScratchDir() + "/written.tlb";
    std::string why;
    ASSERT_TRUE(WriteTlbArchive(tlb, entries, nullptr, &why)) << why;
    ASSERT_EQ(MountArchive(tlb.c_str()), 0);
    for (const TlbWriterEntry& e : entries)
        EXPECT_EQ(ReadEntry(e.name.c_str()), e.data) << e.name;
}

}  // namespace
