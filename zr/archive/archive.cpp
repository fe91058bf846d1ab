// Reading resource archives and the process-wide media index.
#include "zr/archive/archive.h"

#include <cstring>
#include <map>
#include <set>

#include "zr/archive/archive_index.h"
#include "zr/archive/blowfish.h"
#include "zr/archive/media.h"
#include "zr/encode/compr.h"
#include "zr/encode/lzhuf.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

// ---- The archive key -----------------------------------------------------------------

namespace {

// Decodes srclen bytes with a fresh coder of the method. The result is the byte count the
// coder produced, or -1 for damage. An LZHUF stream carries no end marker, so a stream that
// ran out before filling its output counts as damage too.
int64_t DecodeBlock(uint32_t method, void* dst, uint64_t dstlen, const void* src, uint64_t srclen) {
    Compressor* c = CreateCompressorForMethod(method);
    // A method for which no coder is created takes the same -1 path as damaged data, so callers
    // need only one failure test.
    if (!c) return -1;
    int64_t got = c->Decompress(dst, dstlen, src, srclen);
    // The overrun question has to be put before the coder is deleted, because the answer lives in
    // the coder object. For the other methods the cast gives null and the coder's own count
    // stands.
    if (auto* lzhuf = dynamic_cast<LZHUF*>(c); lzhuf && lzhuf->InputOverrun()) got = -1;
    delete c;
    return got;
}

constexpr unsigned char kDefaultArchiveKey[8] = {'T', 'q', '4', 'v', 'N', 'b', '9', 'X'};
// The live key, separate from the constant default so that ResetArchiveKey can restore it. It is
// read when an entry is decoded without a key of its own, so a change affects later opens and not
// blocks already decoded.
unsigned char g_archiveKey[8] = {'T', 'q', '4', 'v', 'N', 'b', '9', 'X'};

// Builds the value byte by byte, so it works at any alignment and on any host byte order. Each
// byte is widened to unsigned before its shift, since shifting a byte of 0x80 or more by 24 as an
// int would overflow.
uint32_t Get32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Gives the next multiple of 8, the cipher's block size: 13 + 7 = 20, which masks down to 16,
// while 16 + 7 = 23 masks back to 16.
uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~(uint64_t)7; }

// The most bytes a stream of n bytes can decode to with each method: LZSS at most 144
// bytes from a flag byte and eight 2-byte references; LZHUF at most 60 bytes from a match
// code of at least 10 bits; the LZ4 block format under 256 bytes per input byte.
uint64_t MaxDecodedSize(uint32_t flags, uint32_t stored_len) {
    // Widened to 64 bits first, because a 32-bit length times 256 would wrap and let a false size
    // pass the check.
    const uint64_t n = stored_len;
    switch (TlbEffectiveMethod(flags)) {
        // 144 bytes out of 1 + 8 * 2 = 17 bytes in is about 8.5, rounded up to 9. For LZHUF, 60
        // bytes per 10 bits is exactly 48 per byte.
        case kTlbLZSS: return n * 9;
        case kTlbLZHUF: return n * 48;
        case kTlbLZ4:
        case kTlbLZ4Alt: return n * 256;
        // Enciphered stored data may claim the padding of its last cipher block: 13 stored bytes
        // allow a size up to 16, but only 13 when not enciphered. DecodeTlbEntry allocates the
        // same rounded length, so its block covers this limit.
        default: return (flags & kTlbEnciphered) ? RoundUp8(n) : n;
    }
}

bool ReadAt(FILE* f, uint64_t offset, void* buffer, size_t length) {
    if (fseeko(f, (off_t)offset, SEEK_SET) != 0)
        return false;
    // A short read counts as failure, so on success the whole buffer is filled. Length 0 succeeds
    // once the seek has worked.
    return length == 0 || fread(buffer, 1, length, f) == length;
}

// Returns false in every case, so a caller can record the reason and clear its ok flag in one
// statement. The error string is optional.
bool Fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

}  // namespace

void SetArchiveKey(const unsigned char* key8) {
    if (key8)
        std::memcpy(g_archiveKey, key8, sizeof g_archiveKey);
}

// Returns the live buffer and not a copy, so a held pointer sees later changes of the key.
const unsigned char* GetArchiveKey() { return g_archiveKey; }

void ResetArchiveKey() { std::memcpy(g_archiveKey, kDefaultArchiveKey, sizeof g_archiveKey); }

// ---- Records -------------------------------------------------------------------------

uint32_t TlbEffectiveMethod(uint32_t flags) {
    const uint32_t m = flags & kTlbMethodMask;
    // Flags 0x0A have the low bits 2 and select LZHUF; flags 0x0D have the low bits 5, above the
    // last known method, and fall back to stored.
    return m <= kTlbLZ4Alt ? m : (uint32_t)kTlbStored;
}

bool TlbIsStreamEntry(uint32_t flags) {
    // A stored entry with the cipher bit is not a stream entry, because its bytes have to be
    // deciphered into a block first.
    return TlbEffectiveMethod(flags) == kTlbStored && !(flags & kTlbEnciphered);
}

const char* TlbMethodName(uint32_t flags) {
    switch (TlbEffectiveMethod(flags)) {
        case kTlbLZSS: return "lzss";
        case kTlbLZHUF: return "lzhuf";
        case kTlbLZ4:
        case kTlbLZ4Alt: return "lz4";
        default: return "stored";
    }
}

// Works from the end of the file inwards: size, magic, trailer, packed directory, then the
// records. Each step checks the numbers that the next one uses as an offset or an allocation size.
// The list is cleared first, so it is empty after any failure.
int ReadTlbDirectory(FILE* f, std::vector<TlbRecord>* records, std::string* error) {
    records->clear();
    if (!f) {
        Fail(error, "no file");
        return kTlbDamaged;
    }
    if (fseeko(f, 0, SEEK_END) != 0) {
        Fail(error, "cannot seek");
        return kTlbDamaged;
    }
    const off_t end = ftello(f);
    if (end < 0) {
        Fail(error, "cannot tell the file size");
        return kTlbDamaged;
    }
    const uint64_t fileSize = (uint64_t)end;
    unsigned char magic[4];
    if (fileSize < 4 || !ReadAt(f, 0, magic, 4) || std::memcmp(magic, kTlbMagic, 4) != 0) {
        Fail(error, "not an archive (no \"TLB \" magic)");
        return kTlbDamaged;
    }
    unsigned char trailer[kTlbTrailerSize];
    // The smallest archive is 4 + 16 = 20 bytes. Testing this before the read keeps fileSize -
    // kTlbTrailerSize from wrapping below zero.
    if (fileSize < kTlbDataStart + kTlbTrailerSize ||
        !ReadAt(f, fileSize - kTlbTrailerSize, trailer, sizeof trailer)) {
        Fail(error, "file too short for the trailer");
        return kTlbDamaged;
    }
    const uint32_t dirOffset = Get32(trailer), dirStored = Get32(trailer + 4);
    const uint32_t dirSize = Get32(trailer + 8), marker = Get32(trailer + 12);
    if (marker != kTlbEndMarker) {
        Fail(error, "bad end marker");
        return kTlbDamaged;
    }
    // The directory lies directly in front of the trailer, after the magic. The sum is
    // compared in full width: an archive cannot address more than 4 GiB.
    if ((uint64_t)dirOffset + dirStored + kTlbTrailerSize != fileSize || dirOffset < kTlbDataStart) {
        Fail(error, "the trailer does not match the file size");
        return kTlbDamaged;
    }
    // Applies the LZHUF limit before dirSize is used for an allocation: 10 packed bytes can
    // justify at most 480. It also means that a non-empty directory has at least one packed byte
    // by the time packed is allocated.
    if ((uint64_t)dirSize > (uint64_t)dirStored * 48) {
        Fail(error, "the directory's size is larger than its compressed bytes can hold");
        return kTlbDamaged;
    }
    // An archive without entries is valid and gives an empty list.
    if (dirSize == 0)
        return kTlbOk;

    unsigned char* packed = (unsigned char*)ZRmalloc(dirStored);
    if (!ReadAt(f, dirOffset, packed, dirStored)) {
        ZRfree(packed);
        Fail(error, "cannot read the directory");
        return kTlbDamaged;
    }
    unsigned char* dir = (unsigned char*)ZRmalloc(dirSize);
    const int64_t got = DecodeBlock(kTlbLZHUF, dir, dirSize, packed, dirStored);
    ZRfree(packed);
    // One comparison covers both a damaged stream (-1) and a stream that ends early.
    if (got != (int64_t)dirSize) {
        ZRfree(dir);
        Fail(error, "the directory does not decompress");
        return kTlbDamaged;
    }

    bool ok = true;
    uint64_t dataOffset = kTlbDataStart;
    // A record needs its 16-byte header and at least one name byte, hence the strict comparison. A
    // tail of 16 bytes or fewer is not read as a record.
    for (uint64_t at = 0; at + kTlbRecordHeaderSize < dirSize;) {
        const unsigned char* h = dir + at;
        const uint32_t nameLen = Get32(h), size = Get32(h + 4);
        const uint32_t storedLen = Get32(h + 8), flags = Get32(h + 12);
        const uint64_t room = dirSize - at - kTlbRecordHeaderSize;
        const std::string where = "record " + std::to_string(records->size()) + ": ";
        // The order of the tests matters: the length is proved to be non-zero and within the room
        // left before it indexes the last name byte. That byte being zero keeps the string
        // construction below inside the directory block.
        if (nameLen == 0 || nameLen > room || h[kTlbRecordHeaderSize + nameLen - 1] != 0) {
            ok = Fail(error, where + "the name runs past the directory");
            break;
        }
        // Entry offsets are not stored but summed up from the lengths before them. Keeping the sum
        // at or below dirOffset, a 32-bit value, also makes the narrowing cast below lossless.
        if (dataOffset + storedLen > dirOffset) {
            ok = Fail(error, where + "the entry's data runs past the entry area");
            break;
        }
        if ((uint64_t)size > MaxDecodedSize(flags, storedLen)) {
            ok = Fail(error, where + "the entry's size is larger than its stored bytes can hold");
            break;
        }
        TlbRecord r;
        r.name = (const char*)(h + kTlbRecordHeaderSize);
        r.size = size;
        r.stored_len = storedLen;
        // The in-memory mark belongs to the running index and not to the file. An archive entry
        // that kept it would be opened by MediaOpen through its data pointer, which is null for
        // archive entries.
        r.flags = flags & ~kTlbInMemory;
        r.data_offset = (uint32_t)dataOffset;
        records->push_back(std::move(r));
        dataOffset += storedLen;
        // A record with the name "a.txt" has a name length of 6 with its zero, so the next header
        // starts 16 + 6 = 22 bytes on.
        at += kTlbRecordHeaderSize + nameLen;
    }
    ZRfree(dir);
    // One bad record rejects the whole archive, since the offsets of all later entries depend on
    // the lengths before it.
    if (!ok) {
        records->clear();
        return kTlbDamaged;
    }
    return kTlbOk;
}

unsigned char* DecodeTlbEntry(FILE* f, const TlbRecord& record, const unsigned char* key,
                              std::string* error) {
    if (!f) {
        Fail(error, "no archive stream");
        return nullptr;
    }
    // Repeated here because a record may also come from MediaEntry::Record or from another caller,
    // not just straight from the directory. The stored case below returns its block without a
    // further size check.
    if ((uint64_t)record.size > MaxDecodedSize(record.flags, record.stored_len)) {
        Fail(error, "the entry's size is larger than its stored bytes can hold");
        return nullptr;
    }
    // The cipher works on whole 8-byte blocks, so the buffer is rounded up and its tail zeroed
    // before reading.
    const uint64_t blockLen = RoundUp8(record.stored_len);
    unsigned char* block = (unsigned char*)ZRmalloc(blockLen ? blockLen : 1);
    std::memset(block, 0, blockLen);
    if (!ReadAt(f, record.data_offset, block, record.stored_len)) {
        ZRfree(block);
        Fail(error, "cannot read the entry's stored bytes");
        return nullptr;
    }
    // Deciphering comes before decompression, because the cipher was laid over the compressed
    // bytes. The key schedule is rebuilt for each entry, so different entries can use different
    // keys.
    if (record.flags & kTlbEnciphered) {
        BlowfishContext bf;
        bf.initialised = 0;
        BlowfishInit(&bf, key ? key : GetArchiveKey());
        BlowfishDecrypt(&bf, block, blockLen);
    }
    const uint32_t method = TlbEffectiveMethod(record.flags);
    if (method == kTlbStored)
        return block;  // at least size bytes (checked above)

    unsigned char* out = (unsigned char*)ZRmalloc(record.size ? record.size : 1);
    const int64_t got = DecodeBlock(method, out, record.size, block, record.stored_len);
    ZRfree(block);
    if (got != (int64_t)record.size) {
        ZRfree(out);
        if (got < 0)
            Fail(error, std::string("the ") + TlbMethodName(record.flags) + " data is damaged");
        else
            Fail(error, std::string("the ") + TlbMethodName(record.flags) + " data decodes to " +
                            std::to_string(got) + " bytes instead of " + std::to_string(record.size));
        return nullptr;
    }
    return out;
}

// ---- The media index -------------------------------------------------------------------

MediaEntry::~MediaEntry() { ZRfree(data); }

// The size narrows to 32 bits. That loses nothing for archive entries, whose sizes came from
// 32-bit directory fields.
TlbRecord MediaEntry::Record() const {
    TlbRecord r;
    r.name = name;
    r.size = (uint32_t)size;
    r.stored_len = stored_len;
    r.flags = flags;
    r.data_offset = data_offset;
    return r;
}

namespace {

struct MediaIndex {
    std::map<std::string, std::shared_ptr<MediaEntry>> entries;  // byte-wise name order
    std::set<std::string> archives;
};

// A plain pointer that starts as null, so the index can be used from other static constructors. It
// is created on first mount or insertion; lookups treat null as an empty index.
MediaIndex* g_index = nullptr;

MediaIndex* Index() {
    if (!g_index)
        g_index = new MediaIndex;
    return g_index;
}

FILE* OpenTwice(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        f = fopen(path, "rb");
    return f;
}

}  // namespace

// The match is exact and byte-wise, so case and path separators count. The returned shared pointer
// keeps the entry alive even if it is replaced or unmounted meanwhile.
std::shared_ptr<MediaEntry> FindMediaEntry(const char* name) {
    if (!g_index || !name)
        return nullptr;
    auto it = g_index->entries.find(name);
    return it == g_index->entries.end() ? nullptr : it->second;
}

void DropMediaEntry(const std::shared_ptr<MediaEntry>& entry) {
    if (!g_index || !entry)
        return;
    auto it = g_index->entries.find(entry->name);
    // Compares identity and not just the name, so an entry that has since been replaced does not
    // take its successor out of the index.
    if (it != g_index->entries.end() && it->second == entry) {
        g_index->entries.erase(it);
        NoteMediaIndexChanged();
    }
}

int MountArchive(const char* path) {
    MediaIndex* index = Index();
    if (!path)
        return kTlbCannotOpen;
    // The path is compared as written, so two spellings of one file count as two archives.
    if (index->archives.count(path))
        return 1;
    FILE* f = OpenTwice(path);
    if (!f)
        return kTlbCannotOpen;
    std::vector<TlbRecord> records;
    std::string why;
    if (ReadTlbDirectory(f, &records, &why) != kTlbOk) {
        fclose(f);
        LogPrintf("ERROR: archive %s is damaged: %s\n", path, why.c_str());
        return kTlbDamaged;
    }
    // Recorded only after the directory has been read, so a damaged or missing archive can be
    // tried again later.
    index->archives.insert(path);
    // One path string is shared by all entries of this archive and lives as long as the last of
    // them.
    auto archive = std::make_shared<const std::string>(path);
    for (TlbRecord& r : records) {
        auto e = std::make_shared<MediaEntry>();
        e->name = std::move(r.name);
        e->size = r.size;
        e->stored_len = r.stored_len;
        e->data_offset = r.data_offset;
        e->flags = r.flags;
        e->archive = archive;
        std::string key = e->name;
        index->entries[key] = std::move(e);  // replaces an entry of the same name
    }
    fclose(f);
    NoteMediaIndexChanged();
    return 0;
}

int UnmountAllArchives() {
    // Drops the index's references only. An in-memory entry with an open handle survives through
    // that handle's shared pointer.
    delete g_index;
    g_index = nullptr;
    NoteMediaIndexChanged();
    return 0;
}

int InsertMediaFile(const char* name, const void* data, uint64_t size) {
    if (!name || (!data && size))
        return 0;
    auto e = std::make_shared<MediaEntry>();
    e->name = name;
    e->size = size;
    e->flags = kTlbInMemory;
    // The caller's bytes are copied, so its buffer may go after the call. At least one byte is
    // allocated, which gives an empty file a block too.
    e->data = (unsigned char*)ZRmalloc(size ? size : 1);
    if (size)
        std::memcpy(e->data, data, size);
    Index()->entries[name] = std::move(e);
    NoteMediaIndexChanged();
    return 0;
}

int RemoveMediaFile(const char* name) {
    if (g_index && name && g_index->entries.erase(name))
        NoteMediaIndexChanged();
    return 0;
}

int MediaFileExists(const char* path) {
    if (!path || !*path)
        return 0;
    // The index comes first, as in MediaOpen; the disk is tried only when no entry has that name.
    if (FindMediaEntry(path))
        return 1;
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

uint64_t GetMediaIndexSize() {
    if (!g_index)
        return 0;
    // Counts a fixed 24, then 49 plus the name length per entry, and the data of in-memory
    // entries. One in-memory file with a 5-letter name and 100 bytes gives 24 + 5 + 49 + 100 =
    // 178; an archive entry adds no data bytes.
    uint64_t total = 24;
    for (const auto& [name, e] : g_index->entries) {
        total += name.size() + 49;
        if (e->InMemory())
            total += e->size;
    }
    return total;
}
