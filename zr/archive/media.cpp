// The media file layer: handles over archive entries, memory blocks and plain files.
#include "zr/archive/media.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "zr/archive/archive.h"
#include "zr/archive/archive_index.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

// An open file in one of three forms: a plain file (stream only), a stored archive entry (stream
// plus dataOffset) or a memory block (data). The size and position fields are kept up for entries
// only; plain files leave both to stdio.
struct MediaFile {
    // Plain files have no entry; everything forwards to stdio.
    bool isEntry = false;
    // Keeps an in-memory entry (and its data block) alive while the handle reads it.
    std::shared_ptr<MediaEntry> entry;
    uint64_t size = 0;
    // For entries this stays at or below size: reads are cut to what is left and MediaSeek clamps.
    // MediaRead relies on it when it subtracts.
    uint64_t position = 0;
    uint64_t dataOffset = 0;     // stream entries: where the entry starts in the archive
    FILE* stream = nullptr;      // plain file, or the archive of a stored entry
    unsigned char* data = nullptr;
    bool ownsData = false;       // decoded blocks and MediaOpenMemory blocks
};

namespace {

// With owns set, MediaClose frees the block, so it must come from ZRmalloc. Without it, something
// else has to keep the block alive, as the entry pointer does for in-memory entries.
MediaFile* NewBlockHandle(unsigned char* data, uint64_t size, bool owns) {
    MediaFile* f = new MediaFile;
    f->isEntry = true;
    f->size = size;
    f->data = data;
    f->ownsData = owns;
    return f;
}

MediaFile* OpenPlain(const char* path) {
    FILE* s = fopen(path, "rb");
    if (!s)
        return nullptr;
    MediaFile* f = new MediaFile;
    f->stream = s;
    return f;
}

FILE* OpenTwice(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        f = fopen(path, "rb");
    return f;
}

// Opens an archive entry. Sets *lost when its archive cannot be opened any more.
MediaFile* OpenArchiveEntry(const std::shared_ptr<MediaEntry>& e, const unsigned char* key,
                            bool* lost) {
    *lost = false;
    // Every handle opens the archive for itself, so two open entries of one archive do not disturb
    // each other's stream position.
    FILE* a = OpenTwice(e->archive->c_str());
    if (!a) {
        *lost = true;
        return nullptr;
    }
    const TlbRecord r = e->Record();
    // Bytes that need no processing are read from the archive on demand. Anything else is decoded
    // whole into memory, and the archive is closed again before this returns.
    if (TlbIsStreamEntry(r.flags)) {
        if (fseeko(a, (off_t)r.data_offset, SEEK_SET) != 0) {
            fclose(a);
            LogPrintf("ERROR: cannot read %s from %s\n", r.name.c_str(), e->archive->c_str());
            return nullptr;
        }
        MediaFile* f = new MediaFile;
        f->isEntry = true;
        f->size = r.size;
        f->dataOffset = r.data_offset;
        f->stream = a;
        return f;
    }
    std::string why;
    unsigned char* block = DecodeTlbEntry(a, r, key, &why);
    fclose(a);
    // Here lost stays false, so MediaOpen returns null for a damaged entry and does not fall back
    // to a file on disk.
    if (!block) {
        LogPrintf("ERROR: cannot decode %s from %s: %s\n", r.name.c_str(), e->archive->c_str(),
                  why.c_str());
        return nullptr;
    }
    return NewBlockHandle(block, r.size, true);
}

// The test for negative values makes the end-of-data result -1 count as not blank, which ends the
// blank-skipping loop in MediaReadToken.
bool IsBlank(int c) { return c >= 0 && std::isspace(c); }
bool IsWordPunct(int c) { return c == '-' || c == '.' || c == '/' || c == '_'; }
// Punctuation that forms a token of its own.
bool IsTokenPunct(int c) { return c >= 0 && std::ispunct(c) && !IsWordPunct(c); }
// Everything that is neither space nor punctuation counts, control bytes included, plus the four
// marks that may stand inside words. The argument must be a byte value from 0 to 255.
bool IsWordChar(int c) { return IsWordPunct(c) || !(std::isspace(c) || std::ispunct(c)); }

// Stores c when the buffer has room for it and a terminating zero.
inline void Put(char* buffer, size_t bufsize, size_t* stored, int c) {
    // A character that does not fit is dropped without a sign, so an overlong token is cut but
    // still read to its end. With bufsize 4, "hello" leaves "hel".
    if (*stored + 1 < bufsize)
        buffer[(*stored)++] = (char)c;
}

inline void Terminate(char* buffer, size_t bufsize, size_t stored) {
    if (bufsize)
        buffer[stored] = 0;
}

}  // namespace

// ---- Opening and closing --------------------------------------------------------------

MediaFile* MediaOpen(const char* path, const char* mode, const unsigned char* key) {
    (void)mode;
    if (!path || !*path)
        return nullptr;
    // An index entry hides a file of the same name on disk.
    if (std::shared_ptr<MediaEntry> e = FindMediaEntry(path)) {
        if (e->InMemory()) {
            // The handle reads the entry's own block without copying it. Storing the shared
            // pointer in the handle keeps that block valid when the entry is removed or replaced.
            MediaFile* f = NewBlockHandle(e->data, e->size, false);
            f->entry = e;
            return f;
        }
        bool lost = false;
        MediaFile* f = OpenArchiveEntry(e, key, &lost);
        if (!lost)
            return f;
        printf("WARNING: lost %s, using direct file access now.\n", e->archive->c_str());
        // Dropping the entry lets later opens of this name go straight to the disk. Other entries
        // of the archive stay until they are opened themselves.
        DropMediaEntry(e);
    }
    return OpenPlain(path);
}

// Ownership of the block passes to the handle, and MediaClose gives it to ZRfree.
MediaFile* MediaOpenMemory(void* data, uint64_t size) {
    return NewBlockHandle(static_cast<unsigned char*>(data), size, true);
}

int MediaClose(MediaFile* file) {
    if (!file)
        return -1;
    if (file->ownsData)
        ZRfree(file->data);
    if (file->stream)
        fclose(file->stream);
    // Deleting the handle also releases its entry pointer, which frees the data of an entry that
    // has already left the index.
    delete file;
    return 0;
}

// ---- Reading ----------------------------------------------------------------------------

uint64_t MediaRead(void* buffer, uint64_t length, MediaFile* file) {
    if (!file)
        return 0;
    if (!file->isEntry)
        return fread(buffer, 1, length, file->stream);
    const uint64_t left = file->size - file->position;
    // Cutting the request to the rest of the entry keeps a stream read from running into the next
    // entry of the archive. At position 90 of 100, a request for 64 gives 10.
    const uint64_t want = length < left ? length : left;
    if (want == 0)
        return 0;
    uint64_t got;
    if (file->data) {
        std::memcpy(buffer, file->data + file->position, want);
        got = want;
    } else {
        got = fread(buffer, 1, want, file->stream);
    }
    // Advances by what was actually read, so the position still matches the stream after a short
    // read.
    file->position += got;
    return got;
}

uint64_t MediaReadItems(void* buffer, uint64_t size, uint64_t count, MediaFile* file) {
    // Refuses a product that would wrap around to a small number. The result is a count of bytes,
    // not of items as with fread.
    if (count && size > UINT64_MAX / count)
        return 0;
    return MediaRead(buffer, size * count, file);
}

int MediaGetChar(MediaFile* file) {
    if (!file)
        return -1;
    if (!file->isEntry)
        return fgetc(file->stream);
    // Tested before the stream is touched, because the archive goes on with other data behind the
    // entry.
    if (file->position >= file->size)
        return -1;
    int c;
    if (file->data) {
        c = file->data[file->position];
    } else {
        c = fgetc(file->stream);
        if (c == EOF)
            return -1;
    }
    ++file->position;
    return c;
}

int MediaUngetChar(int c, MediaFile* file) {
    if (!file)
        return -1;
    if (!file->isEntry)
        return ungetc(c, file->stream);
    // Nothing can be put back at the start of an entry; the byte before it belongs to something
    // else in the archive.
    if (file->position == 0)
        return -1;
    --file->position;
    // A memory block needs only the step back, and the old byte is read again whatever c is. For a
    // stream, c is pushed back into stdio; if that is refused, a seek to the same position does
    // the job.
    if (!file->data && ungetc(c, file->stream) == EOF)
        fseeko(file->stream, (off_t)(file->dataOffset + file->position), SEEK_SET);
    return c;
}

int MediaSeek(MediaFile* file, int64_t offset, int whence) {
    if (!file)
        return -1;
    if (!file->isEntry)
        return fseeko(file->stream, (off_t)offset, whence);
    uint64_t pos = file->position;
    switch (whence) {
        case 0: pos = (uint64_t)offset; break;
        // A negative offset works through unsigned wrap-around: from position 10, an offset of -4
        // gives 6.
        case 1: pos = file->position + (uint64_t)offset; break;
        case 2:
            // With a size of 100, an offset of -20 gives 80. An offset of 5 gives 105, which is
            // out of range and leads to the start of the entry.
            pos = file->size + (uint64_t)offset;
            if (pos > file->size)  // past the end, or before the start
                pos = 0;
            break;
        default: break;
    }
    // For the other origins, a target beyond the size lands on the end.
    if (pos > file->size)
        pos = file->size;
    file->position = pos;
    // The stream has to follow the position, shifted by the entry's place in the archive. An entry
    // at 5000 sought to 80 puts the stream at 5080.
    if (file->stream)
        fseeko(file->stream, (off_t)(file->dataOffset + pos), SEEK_SET);
    return 0;
}

int64_t MediaTell(MediaFile* file) {
    if (!file)
        return -1;
    if (!file->isEntry)
        return (int64_t)ftello(file->stream);
    return (int64_t)file->position;
}

int MediaEof(MediaFile* file) {
    if (!file)
        return -1;
    if (!file->isEntry)
        return feof(file->stream);
    // Entries report the end as soon as the last byte has been read, while a plain file reports it
    // only after a read has run into it. Any non-zero value means the end.
    if (file->position >= file->size)
        return -1;
    if (file->stream)
        return feof(file->stream);
    return 0;
}

char* MediaGetLine(char* buffer, int n, MediaFile* file) {
    if (!buffer)
        return nullptr;
    if (n <= 0)
        return buffer;
    int stored = 0;
    bool ended = false;
    while (stored < n) {
        const int c = MediaGetChar(file);
        if (c < 0) {
            ended = true;
            break;
        }
        // Carriage returns are dropped wherever they stand, so both line-end styles give the same
        // text.
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        // A zero byte is stored and then ends the line like a newline.
        buffer[stored++] = (char)c;
        if (c == 0)
            break;
    }
    buffer[stored] = 0;
    // An empty line gives an empty string and not null. Null means that the data ended before any
    // character was stored, so a last line without a newline is still delivered.
    return (ended && stored == 0) ? nullptr : buffer;
}

int MediaGetWord(MediaFile* file) {
    if (!file)
        return 0;
    // Starts from zeros, so a missing byte reads as 0. The bytes 34 12 give 0x1234, and a lone 34
    // at the end gives 0x34.
    unsigned char b[2] = {0, 0};
    MediaRead(b, 2, file);
    return b[0] | b[1] << 8;
}

void SwapEndian_2(void* p) {
    unsigned char* b = static_cast<unsigned char*>(p);
    std::swap(b[0], b[1]);
}

void SwapEndian_4(void* p) {
    unsigned char* b = static_cast<unsigned char*>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

// Swaps the outer pairs inwards: 01 02 03 04 05 06 07 08 becomes 08 07 06 05 04 03 02 01.
void SwapEndian_8(void* p) {
    unsigned char* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i)
        std::swap(b[i], b[7 - i]);
}

namespace {

// Reads exactly n little-endian bytes into out; false (value 0) when they are not all there.
bool ReadValue(MediaFile* file, unsigned char* out, unsigned n) {
    if (!file)
        return false;
    if (file->isEntry && file->position >= file->size)
        return false;
    // For a plain file this is set only once an earlier read has met the end; otherwise the length
    // comparison below catches the shortage.
    if (file->stream && feof(file->stream))
        return false;
    return MediaRead(out, n, file) == n;
}

template <typename T>
T ReadTyped(MediaFile* file) {
    unsigned char b[sizeof(T)];
    // A value cut off by the end gives 0, the same as a stored zero. Callers that must tell them
    // apart have to look at MediaEof or the position.
    if (!ReadValue(file, b, sizeof(T)))
        return 0;
    uint64_t v = 0;
    // Assembled by shifts, so the little-endian file format reads the same on every host.
    for (unsigned i = 0; i < sizeof(T); ++i)
        v |= (uint64_t)b[i] << (8 * i);
    T out;
    if constexpr (sizeof(T) == 1) {
        uint8_t u = (uint8_t)v;
        // The bits are copied, not converted, so the bytes FF FF become -1 as int16_t and a float
        // keeps its exact pattern. The last branch copies 4 bytes, so T has to be a type of 1, 2
        // or 4 bytes.
        std::memcpy(&out, &u, 1);
    } else if constexpr (sizeof(T) == 2) {
        uint16_t u = (uint16_t)v;
        std::memcpy(&out, &u, 2);
    } else {
        uint32_t u = (uint32_t)v;
        std::memcpy(&out, &u, 4);
    }
    return out;
}

template <typename T>
T MemRead(const unsigned char** cursor) {
    T v;
    // The copy allows any alignment of the cursor. It takes the bytes in host order and checks no
    // end, so the caller must know that enough data is left.
    std::memcpy(&v, *cursor, sizeof v);
    *cursor += sizeof v;
    return v;
}

}  // namespace

int8_t MediaReadInt8(MediaFile* file) { return ReadTyped<int8_t>(file); }
int16_t MediaReadInt16(MediaFile* file) { return ReadTyped<int16_t>(file); }
int32_t MediaReadInt32(MediaFile* file) { return ReadTyped<int32_t>(file); }
uint8_t MediaReadUInt8(MediaFile* file) { return ReadTyped<uint8_t>(file); }
uint16_t MediaReadUInt16(MediaFile* file) { return ReadTyped<uint16_t>(file); }
uint32_t MediaReadUInt32(MediaFile* file) { return ReadTyped<uint32_t>(file); }
float MediaReadFloat(MediaFile* file) { return ReadTyped<float>(file); }

int8_t MemReadInt8(const unsigned char** cursor) { return MemRead<int8_t>(cursor); }
int16_t MemReadInt16(const unsigned char** cursor) { return MemRead<int16_t>(cursor); }
int32_t MemReadInt32(const unsigned char** cursor) { return MemRead<int32_t>(cursor); }
uint8_t MemReadUInt8(const unsigned char** cursor) { return MemRead<uint8_t>(cursor); }
uint16_t MemReadUInt16(const unsigned char** cursor) { return MemRead<uint16_t>(cursor); }
uint32_t MemReadUInt32(const unsigned char** cursor) { return MemRead<uint32_t>(cursor); }
float MemReadFloat(const unsigned char** cursor) { return MemRead<float>(cursor); }

int MemReadString(const unsigned char** cursor, char* buffer, int n) {
    int count = 0;
    while (count < n && **cursor) {
        buffer[count++] = (char)**cursor;
        ++*cursor;
    }
    buffer[count] = 0;
    // Counts the terminating zero too: "abc" returns 4. The cursor itself stays on the source's
    // zero, or on the first byte not taken when n was reached.
    return count + 1;
}

// ---- Tokenizer -------------------------------------------------------------------------
// The end of data is the read that yields no character, for every kind of handle, so a
// word that runs up to the very end of an entry keeps its last character and a mark that
// ends a word is always put back.

int IsPlainWord(const char* text) {
    if (!text)
        return 1;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        if (!IsWordChar(*p))
            return 0;
    return 1;
}

// Returns the position after the token, to be passed in again for the next one. With blanks
// skipped, "  foo=a/b.c" gives "foo", then "=", then "a/b.c", since slash and dot belong to words.
const char* NextTokenFromString(const char* pos, char* buffer, size_t bufsize, int skipBlanks) {
    size_t stored = 0;
    if (!pos) {
        Terminate(buffer, bufsize, 0);
        return pos;
    }
    const unsigned char* p = (const unsigned char*)pos;
    int c = ' ';
    if (skipBlanks) {
        // The starting blank in c makes the loop fetch the first character. The test of *p keeps
        // it from passing the string's end.
        while (IsBlank(c) && *p)
            c = *p++;
        if (IsBlank(c)) {  // only blanks up to the end of the string
            Terminate(buffer, bufsize, 0);
            return (const char*)p;
        }
    }
    if (IsTokenPunct(c)) {
        Put(buffer, bufsize, &stored, c);
        Terminate(buffer, bufsize, stored);
        return (const char*)p;
    }
    for (;;) {
        Put(buffer, bufsize, &stored, c);
        c = *p;
        // The character that ends the word is only looked at and not consumed, so the next call
        // starts with it.
        if (!c || (skipBlanks && IsBlank(c)) || IsTokenPunct(c))
            break;
        ++p;
    }
    Terminate(buffer, bufsize, stored);
    return (const char*)p;
}

// The same rules as NextTokenFromString, but on a file, where looking ahead means reading a
// character and putting it back. Returns the number of characters stored; 0 with blanks skipped
// normally means the end of data.
int MediaReadToken(MediaFile* file, char* buffer, size_t bufsize, int skipBlanks) {
    size_t stored = 0;
    if (!file) {
        Terminate(buffer, bufsize, 0);
        return 0;
    }
    int c = ' ';
    if (skipBlanks) {
        while (IsBlank(c))
            c = MediaGetChar(file);
        if (c < 0) {
            Terminate(buffer, bufsize, 0);
            return 0;
        }
    }
    if (IsTokenPunct(c)) {
        Put(buffer, bufsize, &stored, c);
        Terminate(buffer, bufsize, stored);
        return (int)stored;
    }
    for (;;) {
        Put(buffer, bufsize, &stored, c);
        c = MediaGetChar(file);
        if (c < 0)
            break;
        if ((skipBlanks && IsBlank(c)) || IsTokenPunct(c)) {
            MediaUngetChar(c, file);
            break;
        }
    }
    Terminate(buffer, bufsize, stored);
    return (int)stored;
}

// Expects the opening quote to have been read already, for instance as a token of its own;
// otherwise that quote ends the text at once. There are no escapes, and newlines are kept. An
// empty text and a missing closing quote both return 0 with an empty buffer.
int MediaReadQuoted(MediaFile* file, char* buffer, size_t bufsize) {
    size_t stored = 0;
    for (;;) {
        const int c = MediaGetChar(file);
        if (c <= 0) {  // the data, or a zero byte, came before the closing quote
            Terminate(buffer, bufsize, 0);
            return 0;
        }
        if (c == '"')
            break;
        Put(buffer, bufsize, &stored, c);
    }
    Terminate(buffer, bufsize, stored);
    return (int)stored;
}

// Drops the rest of the current line and all empty lines after it. From "abc\n\r\n\nx" the next
// read gives 'x'. A line holding only spaces is not empty here, so reading resumes at its first
// space.
void MediaSkipNewlines(MediaFile* file) {
    int c;
    do {
        c = MediaGetChar(file);
        if (c <= 0)
            return;
    } while (c != '\n');
    do {
        c = MediaGetChar(file);
        if (c <= 0)
            return;
    } while (c == '\r' || c == '\n');
    // The first character of the next line was read to find the end of the run, so it goes back.
    MediaUngetChar(c, file);
}

// ---- The file service for the driver plug-ins -----------------------------------------

namespace {

// Puts the free functions of this layer behind a virtual interface. It holds no state of its own;
// constructing it registers it, and destroying it withdraws it.
class ZRtavlibFuncs final : public ZRtavlibFuncsIF {
public:
    ZRtavlibFuncs() {
        g_tavlibFuncs = this;
        // The settings service asks the index instead of reading a settings file twice.
        SetMediaEntryLookup(this, [](const char* name) { return FindMediaEntry(name) != nullptr; });
    }
    ~ZRtavlibFuncs() override {
        SetMediaEntryLookup(nullptr, nullptr);
        // Clears the global only if it still points here, so a service installed later stays in
        // place.
        if (g_tavlibFuncs == this)
            g_tavlibFuncs = nullptr;
    }
    int Exists(const char* path) override { return MediaFileExists(path); }
    MediaFile* Open(const char* path, const char* mode, const unsigned char* key) override {
        return MediaOpen(path, mode, key);
    }
    MediaFile* OpenMemory(void* data, uint64_t size) override { return MediaOpenMemory(data, size); }
    uint64_t Read(void* buffer, uint64_t length, MediaFile* file) override {
        return MediaRead(buffer, length, file);
    }
    uint64_t ReadItems(void* buffer, uint64_t size, uint64_t count, MediaFile* file) override {
        return MediaReadItems(buffer, size, count, file);
    }
    int GetChar(MediaFile* file) override { return MediaGetChar(file); }
    int Seek(MediaFile* file, int64_t offset, int whence) override {
        return MediaSeek(file, offset, whence);
    }
    int Close(MediaFile* file) override { return MediaClose(file); }
    int Eof(MediaFile* file) override { return MediaEof(file); }
    int64_t Tell(MediaFile* file) override { return MediaTell(file); }
    int UngetChar(int c, MediaFile* file) override { return MediaUngetChar(c, file); }
    char* GetLine(char* buffer, int n, MediaFile* file) override {
        return MediaGetLine(buffer, n, file);
    }
    int GetWord(MediaFile* file) override { return MediaGetWord(file); }
    int8_t ReadInt8(MediaFile* file) override { return MediaReadInt8(file); }
    int16_t ReadInt16(MediaFile* file) override { return MediaReadInt16(file); }
    int32_t ReadInt32(MediaFile* file) override { return MediaReadInt32(file); }
    uint8_t ReadUInt8(MediaFile* file) override { return MediaReadUInt8(file); }
    uint16_t ReadUInt16(MediaFile* file) override { return MediaReadUInt16(file); }
    uint32_t ReadUInt32(MediaFile* file) override { return MediaReadUInt32(file); }
    float ReadFloat(MediaFile* file) override { return MediaReadFloat(file); }
};

// Installed into g_tavlibFuncs during static initialisation.
ZRtavlibFuncs g_mediaService;

}  // namespace

// Makes this service the current one again if another was put in its place. It sets the pointer
// only; the entry lookup was registered by the constructor.
ZRtavlibFuncsIF* InstallMediaService() {
    g_tavlibFuncs = &g_mediaService;
    return &g_mediaService;
}
