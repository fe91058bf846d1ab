// The media file layer over the three kinds of handle: a block (in-memory entry, decoded
// entry or memory handle), a stored archive entry read from its stream, and a plain file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "zr/archive/media.h"
#include "zr/archive/tlbwriter.h"
#include "zr/kernel/zrmalloc.h"

namespace {

enum class Kind { Block, Stream, Plain };

const char* KindName(Kind k) {
    return k == Kind::Block ? "block" : k == Kind::Stream ? "stream" : "plain";
}

// Opens the bytes as a handle of the given kind.
class Media : public ::testing::TestWithParam<Kind> {
protected:
    // Mounted archives are shared by the whole process, so entries left by an earlier test are
    // dropped before this one opens names of its own.
    void SetUp() override { UnmountAllArchives(); }
    void TearDown() override {
        // Handles are closed before the archives are unmounted, so none outlives the archive it
        // reads from. A failed open leaves a null in open_, which MediaClose answers with -1.
        for (MediaFile* f : open_)
            MediaClose(f);
        UnmountAllArchives();
    }

    // The fixture keeps each handle made here and closes it in TearDown, so tests must not close
    // them. The checks are EXPECT rather than ASSERT because GoogleTest's ASSERT macros return
    // without a value and do not compile in a function that returns one.
    MediaFile* Open(const std::string& bytes, Kind kind) {
        const std::string dir = arctest::ScratchDir();
        // The counter starts at 0 for each test, since GoogleTest builds a new fixture per test;
        // it keeps files and entries apart when one test opens several.
        const std::string name = "media_" + std::to_string(counter_++) + ".bin";
        MediaFile* f = nullptr;
        if (kind == Kind::Block) {
            InsertMediaFile(name.c_str(), bytes.data(), bytes.size());
            f = MediaOpen(name.c_str(), "rb", nullptr);
        } else if (kind == Kind::Stream) {
            // Stored entries read straight from the archive; other entries around it make
            // sure reads stop at the entry's own end.
            std::vector<TlbWriterEntry> e(3);
            e[0].name = "before";
            // The 4 magic bytes and these 5 put the tested entry at offset 9 of the archive, so a
            // position counted from the start of the archive instead of the entry would fail the
            // checks.
            e[0].data.assign(5, 'B');
            e[1].name = name;
            e[1].data.assign(bytes.begin(), bytes.end());
            e[2].name = "after";
            e[2].data.assign(7, 'A');
            const std::string tlb = dir + "/" + name + ".tlb";
            std::string why;
            EXPECT_TRUE(WriteTlbArchive(tlb, e, nullptr, &why)) << why;
            EXPECT_EQ(MountArchive(tlb.c_str()), 0);
            f = MediaOpen(name.c_str(), "rb", nullptr);
        } else {
            const std::string path = dir + "/" + name;
            arctest::WriteFile(path, bytes);
            f = MediaOpen(path.c_str(), "rb", nullptr);
        }
        EXPECT_NE(f, nullptr);
        open_.push_back(f);
        return f;
    }
    MediaFile* Open(const std::string& bytes) { return Open(bytes, GetParam()); }

    std::vector<MediaFile*> open_;
    int counter_ = 0;
};

// Collects tokens up to and including the first empty one, so expected lists finish with "". The
// cap of 50 ends the loop even if a reader never reports the end.
std::vector<std::string> Tokens(MediaFile* f, int skip, size_t bufsize = 64) {
    std::vector<std::string> out;
    for (int i = 0; i < 50; ++i) {
        std::vector<char> buf(bufsize + 1, '#');
        const int n = MediaReadToken(f, buf.data(), bufsize, skip);
        EXPECT_EQ(buf[bufsize], '#') << "stored past the buffer";
        EXPECT_EQ((size_t)n, strlen(buf.data()));
        out.push_back(buf.data());
        if (n == 0)
            break;
    }
    return out;
}

using V = std::vector<std::string>;

TEST_P(Media, ReadStopsAtTheEndAndCountsBytes) {
    MediaFile* f = Open("0123456789");
    char buf[32] = {0};
    EXPECT_EQ(MediaRead(buf, 4, f), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(MediaReadItems(buf, 2, 2, f), 4u);  // bytes, not items
    EXPECT_EQ(MediaRead(buf, 32, f), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(MediaRead(buf, 32, f), 0u);
    EXPECT_EQ(MediaGetChar(f), -1);
    EXPECT_NE(MediaEof(f), 0);
}

TEST_P(Media, EofOfEntriesIsTheSizeOfPlainFilesFeof) {
    MediaFile* f = Open("ab");
    MediaGetChar(f);
    MediaGetChar(f);
    if (GetParam() == Kind::Plain) {
        EXPECT_EQ(MediaEof(f), 0);  // feof is set only by a read that fails
        EXPECT_EQ(MediaGetChar(f), -1);
        EXPECT_NE(MediaEof(f), 0);
    } else {
        // An entry is at its end once the position equals its size: two characters read from "ab"
        // are enough, with no failing read.
        EXPECT_EQ(MediaEof(f), -1);
    }
}

// Plain files follow fseek and ungetc; these rules are the entries' own.
using EntryMedia = Media;

TEST_P(EntryMedia, SeekRules) {
    // The data is 10 bytes long. A target outside it goes to the end when counted from the start
    // or the current position (3 - 4 = -1 gives 10), but to 0 when counted from the end (10 - 16
    // and 10 + 5 both give 0). An unknown whence such as 7 leaves the position at 3.
    struct Case {
        int64_t start, offset;
        int whence;
        int64_t want;
    } cases[] = {
        {3, 0, 2, 10}, {3, -16, 2, 0}, {3, 5, 2, 0},  {3, -3, 0, 10}, {3, -4, 2, 6},
        {3, 4, 0, 4},  {3, 2, 1, 5},   {3, -2, 1, 1}, {3, -4, 1, 10}, {3, 20, 0, 10},
        {3, 1, 7, 3},
    };
    MediaFile* f = Open("abcdefghij");
    for (const Case& c : cases) {
        MediaSeek(f, c.start, 0);
        EXPECT_EQ(MediaSeek(f, c.offset, c.whence), 0);
        EXPECT_EQ(MediaTell(f), c.want) << c.offset << " from " << c.whence;
        const int ch = MediaGetChar(f);
        EXPECT_EQ(ch, c.want < 10 ? 'a' + c.want : -1) << "the stream follows the position";
    }
}

TEST_P(Media, GetLine) {
    // The 18 bytes are 17 characters and the literal's terminating zero, so the data ends in a
    // zero byte right after "last".
    MediaFile* f = Open(std::string("abcdef\r\nxy\r\n\nlast", 18));
    char buf[16];
    // The count leaves out the terminator, so the buffer needs one byte more. A line cut at 3
    // characters goes on with the next call.
    EXPECT_STREQ(MediaGetLine(buf, 3, f), "abc");
    EXPECT_STREQ(MediaGetLine(buf, 15, f), "def");
    EXPECT_STREQ(MediaGetLine(buf, 15, f), "xy");
    EXPECT_STREQ(MediaGetLine(buf, 15, f), "");
    EXPECT_STREQ(MediaGetLine(buf, 15, f), "last");
    EXPECT_EQ(MediaGetLine(buf, 15, f), nullptr);
    std::strcpy(buf, "same");
    // A count of 0 returns the buffer untouched, even here at the end of the data.
    EXPECT_EQ(MediaGetLine(buf, 0, f), buf);
    EXPECT_STREQ(buf, "same");

    MediaFile* z = Open(std::string("ab\0cd\n", 6));
    char line[8];
    ASSERT_NE(MediaGetLine(line, 7, z), nullptr);
    EXPECT_EQ(std::memcmp(line, "ab\0\0", 4), 0);  // the zero is stored and ends the line
    EXPECT_STREQ(MediaGetLine(line, 7, z), "cd");
}

TEST_P(Media, TypedReadsAreLittleEndianAndNeedAllTheirBytes) {
    // The first five reads take 1 + 2 + 2 + 4 + 4 bytes, which leaves the last 2 of 15. 00 00 C0
    // 3F is 0x3FC00000, or 1.5 as a float.
    const unsigned char bytes[] = {0xFE, 0x34, 0x12, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12,
                                   0x00, 0x00, 0xC0, 0x3F, 0xAA, 0xBB};
    MediaFile* f = Open(std::string((const char*)bytes, sizeof bytes));
    EXPECT_EQ(MediaReadInt8(f), -2);
    EXPECT_EQ(MediaReadUInt16(f), 0x1234);
    EXPECT_EQ(MediaReadInt16(f), -1);
    EXPECT_EQ(MediaReadUInt32(f), 0x12345678u);
    EXPECT_EQ(MediaReadFloat(f), 1.5f);
    EXPECT_EQ(MediaReadInt32(f), 0);  // 2 bytes left
    // The short read still uses up what was left: the position is 15, not 13.
    EXPECT_EQ(MediaTell(f), (int64_t)sizeof bytes);
    EXPECT_EQ(MediaReadUInt8(f), 0);
    MediaSeek(f, 13, 0);
    EXPECT_EQ(MediaGetWord(f), 0xBBAA);
    MediaSeek(f, 14, 0);
    EXPECT_EQ(MediaGetWord(f), 0xBB);  // one byte left: the rest reads as zero
}

TEST_P(EntryMedia, UngetChar) {
    MediaFile* f = Open("abcdefgh");
    EXPECT_EQ(MediaUngetChar('x', f), -1);  // at position 0
    // Pushing back from position 5 steps to position 4, where the data holds 'e'. Whichever
    // character comes back from there, the read after it goes on with 'f'.
    MediaSeek(f, 5, 0);
    EXPECT_EQ(MediaUngetChar('z', f), 'z');
    EXPECT_EQ(MediaTell(f), 4);
    // A block keeps its own byte; a stream returns what was pushed back.
    EXPECT_EQ(MediaGetChar(f), GetParam() == Kind::Block ? 'e' : 'z');
    EXPECT_EQ(MediaGetChar(f), 'f');
}

TEST_P(Media, TokensWithBlanksSkipped) {
    // Marks such as = and ; are tokens of their own even with no blank around them, while - . /
    // and _ belong to words.
    EXPECT_EQ(Tokens(Open("  size=12;\n"), 1), (V{"size", "=", "12", ";", ""}));
    // A word or a mark at the very end of the data is kept, for every kind of handle.
    EXPECT_EQ(Tokens(Open("size = 12;"), 1), (V{"size", "=", "12", ";", ""}));
    EXPECT_EQ(Tokens(Open("alpha beta"), 1), (V{"alpha", "beta", ""}));
    EXPECT_EQ(Tokens(Open("a-b.c/d_e(x)"), 1), (V{"a-b.c/d_e", "(", "x", ")", ""}));
    EXPECT_EQ(Tokens(Open("\t\r\n  "), 1), (V{""}));
}

TEST_P(Media, TokenWithBlanksKeptReadsAQuotedValue) {
    MediaFile* f = Open("name = \"hello world\";");
    char buf[64];
    MediaReadToken(f, buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "name");
    MediaReadToken(f, buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "=");
    MediaReadToken(f, buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "\"");
    // The data has no blank after the mark; the reader puts one in front, so the length is 1 + 11
    // = 12. The closing mark stays unread for the next call.
    EXPECT_EQ(MediaReadToken(f, buf, sizeof buf, 0), 12);
    EXPECT_STREQ(buf, " hello world");  // the starting blank, then up to the mark
    MediaReadToken(f, buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "\"");
}

TEST_P(Media, TokensNeverOverrunTheBuffer) {
    // A 5-byte buffer holds 4 characters and the zero. The rest of the long word is dropped rather
    // than returned as another token.
    EXPECT_EQ(Tokens(Open("abcdefghijkl mn;"), 1, 5), (V{"abcd", "mn", ";", ""}));
    MediaFile* f = Open("word");
    char one[1] = {'#'};
    EXPECT_EQ(MediaReadToken(f, one, 1, 1), 0);
    EXPECT_EQ(one[0], 0);
    char canary[2] = {'#', '#'};
    EXPECT_EQ(MediaReadToken(Open("x"), canary, 0, 1), 0);
    EXPECT_EQ(canary[0], '#');
}

TEST_P(Media, QuotedStrings) {
    char buf[32];
    // Reading starts behind the opening mark. The closing mark is consumed but not stored, so the
    // next character is the blank.
    MediaFile* f = Open("abc\" more");
    EXPECT_EQ(MediaReadQuoted(f, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(MediaGetChar(f), ' ');
    // Without a closing mark, or with a zero byte before it, the result is an empty string and 0.
    EXPECT_EQ(MediaReadQuoted(Open("abc"), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(MediaReadQuoted(Open(std::string("ab\0c\"", 5)), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    char small[5] = {0};
    char guard = '#';
    MediaFile* g = Open("0123456789\"x");
    EXPECT_EQ(MediaReadQuoted(g, small, 4), 3);
    EXPECT_STREQ(small, "012");
    EXPECT_EQ(guard, '#');
    EXPECT_EQ(MediaGetChar(g), 'x') << "the rest of the string is skipped";
}

TEST_P(Media, SkipNewlines) {
    MediaFile* f = Open("rest of line\r\n\r\n\nNext\n");
    MediaSkipNewlines(f);
    EXPECT_EQ(MediaGetChar(f), 'N');
    MediaFile* g = Open("no newline");
    MediaSkipNewlines(g);
    EXPECT_EQ(MediaGetChar(g), -1);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Media, ::testing::Values(Kind::Block, Kind::Stream, Kind::Plain),
                         [](const auto& info) { return std::string(KindName(info.param)); });
// The alias EntryMedia is a suite of its own to GoogleTest, so it needs this second instantiation;
// leaving out Plain here keeps the entry rules away from plain files.
INSTANTIATE_TEST_SUITE_P(Entries, EntryMedia, ::testing::Values(Kind::Block, Kind::Stream),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST(MediaStrings, NextTokenFromString) {
    auto split = [](const char* s, int skip, size_t bufsize) {
        V out;
        const char* p = s;
        for (int i = 0; i < 50; ++i) {
            std::vector<char> buf(bufsize + 1, '#');
            p = NextTokenFromString(p, buf.data(), bufsize, skip);
            EXPECT_EQ(buf[bufsize], '#');
            out.push_back(buf.data());
            if (!buf[0])
                break;
        }
        EXPECT_EQ(*p, 0) << "ends on the terminating zero";
        return out;
    };
    EXPECT_EQ(split("a b(", 1, 64), (V{"a", "b", "(", ""}));
    EXPECT_EQ(split("  x1=\t-2.5 ;", 1, 64), (V{"x1", "=", "-2.5", ";", ""}));
    EXPECT_EQ(split("", 1, 64), (V{""}));
    EXPECT_EQ(split("longword,x", 1, 4), (V{"lon", ",", "x", ""}));
    char buf[16];
    const char* s = "a b,c";
    const char* p = NextTokenFromString(s, buf, sizeof buf, 0);
    EXPECT_STREQ(buf, " a b");  // blanks are kept and do not end the token
    // The leading blank is added by the reader, so 4 characters are stored although only 3 were
    // passed over.
    EXPECT_EQ(p, s + 3);
}

TEST(MediaStrings, IsPlainWord) {
    EXPECT_EQ(IsPlainWord(""), 1);
    EXPECT_EQ(IsPlainWord("lua/dat/ship_palette-2.lua"), 1);
    EXPECT_EQ(IsPlainWord("two words"), 0);
    EXPECT_EQ(IsPlainWord("a=b"), 0);
    EXPECT_EQ(IsPlainWord("quote\""), 0);
}

TEST(MediaMemory, CursorReads) {
    unsigned char b[32] = {0xFF, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x20,
                           0x40, 'h', 'e', 'l', 'l', 'o', 0, 'x'};
    const unsigned char* c = b;
    // Each read moves the cursor by its own size: 1 + 2 + 2 + 4 + 4 = 13, where the text starts.
    EXPECT_EQ(MemReadInt8(&c), -1);
    EXPECT_EQ(MemReadUInt16(&c), 0x1234);
    EXPECT_EQ(MemReadInt16(&c), -2);
    EXPECT_EQ(MemReadUInt32(&c), 0x12345678u);
    EXPECT_EQ(MemReadFloat(&c), 2.5f);
    EXPECT_EQ(c, b + 13);
    char s[8];
    const unsigned char* d = c;
    // The result is the copied length plus 1: 5 + 1 here, 3 + 1 when the limit of 3 cuts the word.
    // The limit leaves out the terminator, and a caller must step over the stopping character
    // itself.
    EXPECT_EQ(MemReadString(&d, s, 7), 6);
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(*d, 0) << "the cursor stays on the character that stopped the copy";
    d = c;
    EXPECT_EQ(MemReadString(&d, s, 3), 4);
    EXPECT_STREQ(s, "hel");
    EXPECT_EQ(*d, 'l');
}

TEST(MediaMemory, SwapEndian) {
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapEndian_2(b);
    EXPECT_EQ(b[0], 2);
    SwapEndian_4(b + 4);
    EXPECT_EQ(b[4], 8);
    EXPECT_EQ(b[7], 5);
    unsigned char c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapEndian_8(c);
    EXPECT_EQ(c[0], 8);
    EXPECT_EQ(c[7], 1);
}

TEST(MediaMemory, OpenMemoryOwnsItsBlock) {
    // The block comes from ZRmalloc because the handle takes it over and MediaClose frees it; the
    // test must not free it again.
    char* block = (char*)ZRmalloc(4);
    std::memcpy(block, "wxyz", 4);
    MediaFile* f = MediaOpenMemory(block, 4);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(MediaGetChar(f), 'w');
    MediaSeek(f, -1, 2);
    EXPECT_EQ(MediaGetChar(f), 'z');
    EXPECT_EQ(MediaClose(f), 0);  // frees the block (the sanitizer build checks)
}

// Without a handle, the calls return the values that also stand for failure or the end of the
// data: -1, 0 or null.
TEST(MediaNull, EveryOperationAcceptsNoHandle) {
    char buf[8] = "keep";
    EXPECT_EQ(MediaClose(nullptr), -1);
    EXPECT_EQ(MediaRead(buf, 4, nullptr), 0u);
    EXPECT_EQ(MediaReadItems(buf, 2, 2, nullptr), 0u);
    EXPECT_EQ(MediaGetChar(nullptr), -1);
    EXPECT_EQ(MediaUngetChar('a', nullptr), -1);
    EXPECT_EQ(MediaSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(MediaTell(nullptr), -1);
    EXPECT_EQ(MediaEof(nullptr), -1);
    EXPECT_EQ(MediaGetLine(buf, 4, nullptr), nullptr);
    EXPECT_EQ(MediaGetWord(nullptr), 0);
    EXPECT_EQ(MediaReadInt32(nullptr), 0);
    EXPECT_EQ(MediaReadFloat(nullptr), 0.0f);
    EXPECT_EQ(MediaReadToken(nullptr, buf, sizeof buf, 1), 0);
    EXPECT_EQ(MediaReadQuoted(nullptr, buf, sizeof buf), 0);
    MediaSkipNewlines(nullptr);
    EXPECT_EQ(MediaOpen(nullptr, "rb", nullptr), nullptr);
    EXPECT_EQ(MediaOpen("", "rb", nullptr), nullptr);
    EXPECT_EQ(MediaOpen("/no/such/file/anywhere", "rb", nullptr), nullptr);
}

TEST(MediaService, InstalledAndForwarding) {
    ASSERT_NE(g_tavlibFuncs, nullptr) << "installed during static initialisation";
    EXPECT_EQ(InstallMediaService(), g_tavlibFuncs);
    UnmountAllArchives();
    // The escape \x04 ends before r, which is no hexadecimal digit: 4 bytes and "rest" make 8.
    InsertMediaFile("svc/entry", "\x01\x02\x03\x04rest", 8);
    ZRtavlibFuncsIF* s = g_tavlibFuncs;
    EXPECT_EQ(s->Exists("svc/entry"), 1);
    EXPECT_EQ(s->Exists("svc/none"), 0);
    MediaFile* f = s->Open("svc/entry", "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(s->ReadUInt32(f), 0x04030201u);
    EXPECT_EQ(s->GetChar(f), 'r');
    // Pushing back the character just read gives the same next character whether the handle keeps
    // its own byte or the pushed one.
    EXPECT_EQ(s->UngetChar('r', f), 'r');
    EXPECT_EQ(s->Tell(f), 4);
    char line[8];
    EXPECT_STREQ(s->GetLine(line, 7, f), "rest");
    EXPECT_NE(s->Eof(f), 0);
    EXPECT_EQ(s->Seek(f, 0, 0), 0);
    EXPECT_EQ(s->GetWord(f), 0x0201);
    EXPECT_EQ(s->Close(f), 0);
    UnmountAllArchives();
}

}  // namespace
