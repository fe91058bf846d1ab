// The media file layer: one read-only, stdio-like handle for every data file of the
// program, whether it is an entry of a mounted resource archive, an in-memory entry, a
// memory block or a plain file. Also the process-wide media index that mounting fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr/kernel/zrsysfuncs.h"

// The handle of an open media file; owned by the caller until MediaClose.
struct MediaFile;

// ---- The media index ---------------------------------------------------------------

// 0 mounted; 1 this exact path string is already mounted; 2 not a valid (or a damaged)
// archive, nothing added; 3 null path or the file cannot be opened.
int MountArchive(const char* path);
// Frees every entry, the index and the set of mounted archive paths. Returns 0.
int UnmountAllArchives();
// Adds an in-memory entry holding a copy of the name and of size bytes of data, replacing
// any entry of that name. Returns 0.
int InsertMediaFile(const char* name, const void* data, uint64_t size);
// Removes the entry of that name (archive or in-memory); unknown names change nothing. Returns 0.
int RemoveMediaFile(const char* name);
// 1 when the index holds an entry of exactly that name or the path opens as a plain file.
int MediaFileExists(const char* path);
// The memory taken by the index (24 + per entry name length + 49 + in-memory data); 0 without an index.
uint64_t GetMediaIndexSize();

// ---- Opening and reading -----------------------------------------------------------

// Opens an index entry of exactly that name, or else the plain file. mode is ignored (always
// read-only); key is the 8-byte key of enciphered entries, or null for the archive layer's
// default key. Null when nothing can be opened or the entry cannot be decoded.
MediaFile* MediaOpen(const char* path, const char* mode, const unsigned char* key);
// A handle over a block allocated with ZRmalloc; the handle owns the block and frees it on close.
MediaFile* MediaOpenMemory(void* data, uint64_t size);
// 0, or -1 for no handle.
int MediaClose(MediaFile* file);

// Bytes read (never past an entry's end).
uint64_t MediaRead(void* buffer, uint64_t length, MediaFile* file);
// MediaRead of size * count bytes; the result counts bytes, not items.
uint64_t MediaReadItems(void* buffer, uint64_t size, uint64_t count, MediaFile* file);
// 0-255, or -1 at the end or for no handle.
int MediaGetChar(MediaFile* file);
// Moves back one character; the character, or -1 at position 0 or for no handle.
int MediaUngetChar(int c, MediaFile* file);
// whence 0 set, 1 current, 2 end. 0, or -1 for no handle (plain files: fseek's result).
int MediaSeek(MediaFile* file, int64_t offset, int whence);
// The position, or -1 for no handle.
int64_t MediaTell(MediaFile* file);
// Non-zero at the end; -1 for no handle.
int MediaEof(MediaFile* file);
// Reads one line of at most n characters (CR dropped, LF not stored) and writes a zero after
// them: the buffer must hold n + 1 bytes. Null when the data ended before any character.
char* MediaGetLine(char* buffer, int n, MediaFile* file);
// The next two bytes as an unsigned little-endian 16-bit value; 0 for no handle.
int MediaGetWord(MediaFile* file);

// Reverse the 2, 4 or 8 bytes at the pointer in place.
void SwapEndian_2(void* p);
void SwapEndian_4(void* p);
void SwapEndian_8(void* p);

// Little-endian typed reads; 0 when the value cannot be read whole.
int8_t MediaReadInt8(MediaFile* file);
int16_t MediaReadInt16(MediaFile* file);
int32_t MediaReadInt32(MediaFile* file);
uint8_t MediaReadUInt8(MediaFile* file);
uint16_t MediaReadUInt16(MediaFile* file);
uint32_t MediaReadUInt32(MediaFile* file);
float MediaReadFloat(MediaFile* file);

// ---- Memory cursor reads (host order); each advances *cursor by the value's width ----

int8_t MemReadInt8(const unsigned char** cursor);
int16_t MemReadInt16(const unsigned char** cursor);
int32_t MemReadInt32(const unsigned char** cursor);
uint8_t MemReadUInt8(const unsigned char** cursor);
uint16_t MemReadUInt16(const unsigned char** cursor);
uint32_t MemReadUInt32(const unsigned char** cursor);
float MemReadFloat(const unsigned char** cursor);
// Copies characters up to the terminating zero, at most n of them, then writes a zero (the
// buffer holds n + 1 bytes). Leaves the cursor on the character that stopped the copy and
// returns the count copied plus one.
int MemReadString(const unsigned char** cursor, char* buffer, int n);

// ---- Tokenizer ----------------------------------------------------------------------
// A word character is any character that is neither blank nor punctuation, or one of
// "-", ".", "/" and "_". Every function that stores a token takes the size of the caller's
// buffer in bytes (including the terminating zero) and never stores past it: the part of a
// token that does not fit is read and skipped. A size of 0 stores nothing at all.
// The end of data is the read that yields no character, for every kind of handle: a word
// running up to the very end of an archive entry keeps its last character, as in a plain
// file, and the mark that ends a word is always put back.

// 1 when every character is a word character (an empty string gives 1), else 0.
int IsPlainWord(const char* text);
// Reads one token from a zero-terminated string; returns where the next call continues.
const char* NextTokenFromString(const char* pos, char* buffer, size_t bufsize, int skipBlanks);
// Reads one token from a media file; returns the length stored.
int MediaReadToken(MediaFile* file, char* buffer, size_t bufsize, int skipBlanks);
// After an opening double quote: reads up to the closing quote (not stored); returns the
// count stored. 0 and an empty buffer when the data or a zero byte comes before the quote.
int MediaReadQuoted(MediaFile* file, char* buffer, size_t bufsize);
// Skips the rest of the line and every following CR and LF; puts back the first character
// of the next non-empty line.
void MediaSkipNewlines(MediaFile* file);

// ---- The file service for the driver plug-ins ---------------------------------------

// Sets g_tavlibFuncs to the media layer's ZRtavlibFuncs object and returns it. (A static
// constructor of the media layer does the same; this call makes it explicit.)
ZRtavlibFuncsIF* InstallMediaService();
