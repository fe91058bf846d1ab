// The resource archive format (TLB) and the reading of one archive: checking the file and
// its directory, and decoding an entry's stored bytes. The media index (media.h) mounts
// archives through these routines; tlbtool lists and extracts with them.
//
// Layout (integers little-endian, unsigned 32-bit):
//   0                 "TLB " magic
//   4                 entry data, back to back in directory order
//   dir_offset        the directory, LZHUF-compressed
//   file size - 16    dir_offset, dir_stored_len, dir_size, end marker 0xDEADBEEF
// Directory record: name_len, size, stored_len, flags, then name_len bytes of name
// (zero-terminated). Flags: bits 0-2 method, bit 3 enciphered, bit 4 in-memory mark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr unsigned char kTlbMagic[4] = {'T', 'L', 'B', ' '};
constexpr uint32_t kTlbEndMarker = 0xDEADBEEF;
constexpr uint32_t kTlbTrailerSize = 16;
constexpr uint32_t kTlbRecordHeaderSize = 16;
constexpr uint32_t kTlbDataStart = 4;

constexpr uint32_t kTlbMethodMask = 0x07;
constexpr uint32_t kTlbEnciphered = 0x08;
constexpr uint32_t kTlbInMemory = 0x10;

enum TlbMethod : uint32_t {
    kTlbStored = 0,
    kTlbLZSS = 1,
    kTlbLZHUF = 2,
    kTlbLZ4 = 3,
    kTlbLZ4Alt = 4,  // read as LZ4 framing too
};

// Result codes shared with MountArchive.
constexpr int kTlbOk = 0;
constexpr int kTlbDamaged = 2;
constexpr int kTlbCannotOpen = 3;

// The key of enciphered entries when the opener gives none: an 8-byte setting of the
// archive layer, "Tq4vNb9X" unless changed.
void SetArchiveKey(const unsigned char* key8);
const unsigned char* GetArchiveKey();
void ResetArchiveKey();

// One directory record, with its data offset worked out (entries follow each other from 4).
struct TlbRecord {
    std::string name;
    uint32_t size = 0;
    uint32_t stored_len = 0;
    uint32_t flags = 0;  // bit 4 is cleared when read
    uint32_t data_offset = 0;
};

// The method a record's flags select, with 5-7 read as stored.
uint32_t TlbEffectiveMethod(uint32_t flags);
// True when the entry's bytes are read straight from the archive (stored, not enciphered).
bool TlbIsStreamEntry(uint32_t flags);
// A short name of the method in the flags ("stored", "lzss", "lzhuf", "lz4").
const char* TlbMethodName(uint32_t flags);

// Reads and checks the archive open in f: the magic, the trailer, the size rule, the
// directory and every record (names end with their zero inside the directory, entry data
// lies inside [4, dir_offset), decoded sizes are within what the method can produce).
// kTlbOk with the records in directory order, or kTlbDamaged with a reason in *error.
int ReadTlbDirectory(FILE* f, std::vector<TlbRecord>* records, std::string* error);

// Decodes one entry from the archive open in f (any position): reads its stored bytes,
// deciphers them (bit 3) with key, or the archive key when key is null, and decompresses
// them. A block from ZRmalloc of record.size bytes (at least one byte is allocated), or
// null with a reason in *error when the bytes cannot be read or do not decode to exactly
// record.size bytes.
unsigned char* DecodeTlbEntry(FILE* f, const TlbRecord& record, const unsigned char* key,
                              std::string* error);
