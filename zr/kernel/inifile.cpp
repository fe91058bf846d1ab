#include "zr/kernel/inifile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zr/kernel/textstrip.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// A line is read as at most this many characters; line buffers hold one more byte.
constexpr int kLineChars = 767;
constexpr int kLineBuffer = kLineChars + 1;
// A section name contributes at most this many characters to the header searched for.
constexpr size_t kSectionChars = 250;

const char kAssertExpr[] = "inidata";
const char kAssertFile[] = "../../zr/kernel/inifile";

// Removes trailing spaces, CRs and LFs and then leading spaces in place; returns the line.
char* StripLine(char* line) {
    StripTrailingSpace(line);
    StripLeadingSpaces(line, strlen(line));
    return line;
}

bool IsSectionHeader(const char* line) {
    size_t len = strlen(line);
    return len > 0 && line[0] == '[' && line[len - 1] == ']';
}

std::string MakeHeader(const char* section) {
    std::string header = "[";
    header.append(section, strnlen(section, kSectionChars));
    header += ']';
    return header;
}

// Splits a stripped line at its first "=", leading "=" characters skipped (so "==a=b" has
// the name "a"). The name loses its trailing blanks and is terminated in place; the rest
// after the "=" is returned unchanged, or null when the line has no "=" after the name.
// A line made only of "=" characters has an empty name.
char* SplitAtEquals(char* line, char** name) {
    while (*line == '=') ++line;
    *name = line;
    char* eq = strchr(line, '=');
    if (!eq) {
        StripTrailingSpace(line);
        return nullptr;
    }
    *eq = '\0';
    StripTrailingSpace(line);
    return eq + 1;
}

// Copies text into buffer the way the getter answers: cut to buflen - 1 characters.
int CopyOut(const char* text, char* buffer, int buflen) {
    size_t len = strlen(text);
    if (len < static_cast<size_t>(buflen)) {
        memcpy(buffer, text, len + 1);
        return static_cast<int>(len);
    }
    memcpy(buffer, text, static_cast<size_t>(buflen) - 1);
    buffer[buflen - 1] = '\0';
    return buflen - 1;
}

bool HasLineBreak(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

// One line as the getter reads it (raw holds what the media layer's line reader gave).
struct IniLine {
    enum Kind { kOther, kHeader, kKey } kind = kOther;
    const char* text = nullptr;   // the header line, or the key's name
    const char* value = nullptr;  // a key's value: leading spaces skipped, never empty
};

IniLine ReadIniLine(char* raw) {
    raw[kLineChars] = '\0';
    char* line = StripLine(raw);
    if (IsSectionHeader(line)) return {IniLine::kHeader, line, nullptr};
    char* name;
    char* value = SplitAtEquals(line, &name);
    if (!value) return {};
    while (*value == ' ') ++value;
    if (*value == '\0') return {};  // "key=" with nothing after it: not a key line
    return {IniLine::kKey, name, value};
}

// ---- The read cache ----
//
// A file is read once and its answers kept while the plain file stays as it was: same device,
// inode, size, modification and change time, and no change to the media index since. Only
// a plain file whose media-layer text is the plain file's own is kept, and only when the file
// system's clock had moved past its last modification before it was read (see
// ChangesWillShow), so that a rewrite within one tick of that clock cannot go unseen. A write
// of this process puts what it wrote in place of the kept answers.

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

using KeyValues = std::unordered_map<std::string, std::string>;

struct CachedFile {
    FileStamp stamp;
    uint64_t mediaGeneration = 0;
    std::string text;  // the file's bytes (what a first set starts from)
    bool settled = false;  // ChangesWillShow held before it was read
    std::unordered_map<std::string, KeyValues> sections;  // the first section of each header
};

constexpr size_t kMaxCachedFiles = 16;

std::mutex s_cacheMutex;
std::unordered_map<std::string, CachedFile>* s_cache = nullptr;  // never freed: plug-ins read at exit
std::atomic<uint64_t> s_mediaGeneration{0};

// The media layer's own service and its index look-up (SetMediaEntryLookup).
std::atomic<bool (*)(const char*)> s_hasMediaEntry{nullptr};
std::atomic<const ZRtavlibFuncsIF*> s_lookupService{nullptr};

// Whether media reads the plain file under that name: 1 yes, 0 no (an entry of its index has
// that name), -1 unknown (another service than the one with the look-up).
int MediaReadsPlain(const ZRtavlibFuncsIF* media, const char* file) {
    if (media != s_lookupService.load()) return -1;
    bool (*hasEntry)(const char*) = s_hasMediaEntry.load();
    if (!hasEntry) return -1;
    return hasEntry(file) ? 0 : 1;
}

// All bytes of a handle opened through the media layer.
std::string ReadAllMedia(ZRtavlibFuncsIF* media, MediaFile* handle) {
    std::string text;
    char block[65536];
    for (uint64_t n; (n = media->Read(block, sizeof block, handle)) > 0;) text.append(block, n);
    return text;
}

// The plain file's bytes and its stamp, unchanged while they were read; false otherwise.
bool ReadPlainFile(const char* file, std::string* text, FileStamp* stamp) {
    FILE* in = fopen(file, "rb");
    if (!in) return false;
    struct stat before{}, after{};
    bool ok = fstat(fileno(in), &before) == 0 && S_ISREG(before.st_mode);
    char block[65536];
    for (size_t n; ok && (n = fread(block, 1, sizeof block, in)) > 0;) text->append(block, n);
    ok = ok && !ferror(in) && fstat(fileno(in), &after) == 0 && StampOf(before) == StampOf(after);
    fclose(in);
    *stamp = StampOf(before);
    return ok;
}

// Whether every later change of a file's bytes will show in its status: the clock the kernel
// stamps files with (the coarse real-time clock) has moved past the file's last modification,
// so that the next one gets a later time. A file system that keeps times finer than a
// millisecond needs the clock a millisecond past it; one that may keep whole seconds only,
// more than a second. Asked before the file is read, so that a change made while it is read
// shows too.
bool ChangesWillShow(const FileStamp& s) {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const bool fine = s.mtime.tv_nsec % 1000000 != 0;
    const int64_t ns = (int64_t(now.tv_sec) - s.mtime.tv_sec) * 1000000000 + (now.tv_nsec - s.mtime.tv_nsec);
    return fine ? ns >= 1000000 : ns > 1000000000;
}

// The status each file had right after this process last wrote it (by the path written). A
// file young enough to fail ChangesWillShow but still showing that status holds what was written
// here: it need not be read again on every get. (Another writer's change within the same tick
// of the file system's clock would have to keep inode, size and both times to pass unseen.)
std::mutex s_ownMutex;
std::unordered_map<std::string, FileStamp>* s_ownWrites = nullptr;  // never freed, as the cache

void NoteOwnWrite(const std::string& path, const FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(s_ownMutex);
    if (!s_ownWrites) s_ownWrites = new std::unordered_map<std::string, FileStamp>;
    if (s_ownWrites->size() >= 64) s_ownWrites->clear();
    (*s_ownWrites)[path] = stamp;
}

bool IsOwnWrite(const std::string& path, const FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(s_ownMutex);
    if (!s_ownWrites) return false;
    auto it = s_ownWrites->find(path);
    return it != s_ownWrites->end() && it->second == stamp;
}

// Builds the answers of a text the way the getter reads it, through the media layer's own
// line reader over a copy of the bytes.
bool IndexText(ZRtavlibFuncsIF* media, const std::string& text, CachedFile* out) {
    void* copy = ZRmalloc(text.size() ? text.size() : 1);
    if (!copy) return false;
    memcpy(copy, text.data(), text.size());
    MediaFile* handle = media->OpenMemory(copy, text.size());
    if (!handle) {
        ZRfree(copy);
        return false;
    }
    KeyValues* current = nullptr;
    char raw[kLineBuffer];
    while (media->GetLine(raw, kLineChars, handle)) {
        const IniLine line = ReadIniLine(raw);
        if (line.kind == IniLine::kHeader) {
            auto [it, fresh] = out->sections.try_emplace(line.text);
            current = fresh ? &it->second : nullptr;
        } else if (line.kind == IniLine::kKey && current) {
            current->try_emplace(line.text, line.value);
        }
    }
    media->Close(handle);
    return true;
}

// The cached answers for file, read now when they may be kept; null when the file is to be
// read through the media layer as it stands. Called with s_cacheMutex held.
std::string ResolveTarget(const char* file);

const CachedFile* CachedAnswers(ZRtavlibFuncsIF* media, const char* file) {
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (!s_cache) s_cache = new std::unordered_map<std::string, CachedFile>;
    const uint64_t generation = s_mediaGeneration.load();
    auto it = s_cache->find(file);
    if (it != s_cache->end()) {
        if (it->second.stamp == StampOf(st) && it->second.mediaGeneration == generation) return &it->second;
        s_cache->erase(it);
    }
    const bool settled = ChangesWillShow(StampOf(st));
    if (!settled && !IsOwnWrite(ResolveTarget(file), StampOf(st))) return nullptr;

    // The plain file is read once; through the media layer as well only where it cannot say
    // whether an entry of its own shadows the file.
    const int readsPlain = MediaReadsPlain(media, file);
    if (readsPlain == 0) return nullptr;  // shadowed by a media entry
    std::string viaMedia;
    if (readsPlain < 0) {
        MediaFile* handle = media->Open(file, "r", nullptr);
        if (!handle) return nullptr;
        viaMedia = ReadAllMedia(media, handle);
        media->Close(handle);
    }
    std::string text;
    FileStamp stamp;
    if (!ReadPlainFile(file, &text, &stamp) || (readsPlain < 0 && text != viaMedia) || !(stamp == StampOf(st)) ||
        generation != s_mediaGeneration.load())
        return nullptr;  // shadowed by a media entry, or changed while it was read

    CachedFile entry;
    entry.stamp = stamp;
    entry.mediaGeneration = generation;
    entry.settled = settled;
    if (!IndexText(media, text, &entry)) return nullptr;
    entry.text = text;
    if (s_cache->size() >= kMaxCachedFiles) s_cache->clear();
    CachedFile& kept = (*s_cache)[file];
    kept = std::move(entry);
    return &kept;
}

void DropCache() {
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    if (s_cache) s_cache->clear();
}

// After this process wrote file (by the name the caller gave): the kept answers of that name,
// where they were kept (so the media layer reads the plain file under it), become those of
// what was written, which need not be read back. Other names of the same file see its new
// status and read it again.
void RefreshCache(const std::string& file, const std::string& contents, const FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    if (!s_cache) return;
    auto it = s_cache->find(file);
    if (it == s_cache->end()) return;
    ZRtavlibFuncsIF* media = g_tavlibFuncs;
    CachedFile entry;
    entry.stamp = stamp;
    entry.mediaGeneration = s_mediaGeneration.load();
    if (!media || it->second.mediaGeneration != entry.mediaGeneration || !IndexText(media, contents, &entry)) {
        s_cache->erase(it);
        return;
    }
    entry.text = contents;
    it->second = std::move(entry);
}

// A first set of file starts from the bytes a get has kept, while they are still the file's:
// the file need not be read again. false when nothing fits (then the file is read).
bool SeedFromCache(const char* file, const std::string& path, std::string* disk, FileStamp* stamp, int* mode,
                   bool* settled) {
    if (path != file) return false;  // a symbolic link: the kept answers are of another name
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    if (!s_cache) return false;
    auto it = s_cache->find(file);
    // The media index may have changed since: the bytes kept are the plain file's all the same.
    if (it == s_cache->end() || !(it->second.stamp == StampOf(st))) return false;
    *disk = it->second.text;
    *stamp = it->second.stamp;
    *mode = st.st_mode & 07777;
    *settled = it->second.settled;
    return true;
}

// Writes the new contents of path: to a fresh temporary file beside it, flushed to disk,
// closed, then renamed over path. On any failure the temporary file is removed and path
// is left as it was. mode is applied to the new file (-1: the default creation mode).
// A full disk gets one line on standard error, as a folder the program cannot write into does
// at start: the log itself may be on the same full disk.
void SayIfDiskFull(const std::string& path, int error) {
    static std::atomic<bool> said{false};
    if ((error == ENOSPC || error == EDQUOT) && !said.exchange(true))
        fprintf(stderr, "cannot write %s: the disk is full; settings will not be saved\n", path.c_str());
}

bool ReplaceFileOnce(const std::string& path, const std::string& contents, int mode, int* error);

bool ReplaceFile(const std::string& path, const std::string& contents, int mode) {
    int error = 0;
    const bool ok = ReplaceFileOnce(path, contents, mode, &error);
    if (!ok) SayIfDiskFull(path, error);
    return ok;
}

bool ReplaceFileOnce(const std::string& path, const std::string& contents, int mode, int* error) {
    std::string tmp;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    if (fd < 0) return false;
    bool ok = mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0;
    FILE* out = ok ? fdopen(fd, "w") : nullptr;
    if (!out) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    const auto fail = [&](bool step) {
        if (!step && !*error) *error = errno;
        return step;
    };
    ok = fail(fwrite(contents.data(), 1, contents.size(), out) == contents.size());
    ok = fail(fflush(out) == 0) && ok;
    // Some file systems cannot sync (EINVAL); the data is still written.
    ok = fail(fsync(fileno(out)) == 0 || errno == EINVAL) && ok;
    ok = fail(fclose(out) == 0) && ok;
    if (ok) ok = fail(rename(tmp.c_str(), path.c_str()) == 0);
    if (!ok) unlink(tmp.c_str());
    return ok;
}

// A symbolic link is followed so that the file it names is rewritten, not the link.
std::string ResolveTarget(const char* file) {
    struct stat st;
    if (lstat(file, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(file, nullptr);
        if (real) {
            std::string target = real;
            free(real);
            return target;
        }
    }
    return file;
}

// ---- The kept files of the setters ----
//
// A file that is set is read once (or taken from the bytes a get has read) into a list of its
// lines, normalised as a rewrite leaves them (stripped, empty lines dropped), and kept with the
// bytes and status it had on disk. A set changes the list; writing it out gives exactly the
// file that rereading and rewriting for each set would give. The list is trusted while the
// file's status is unchanged (for a file read before the file system's clock had moved past
// its last change: while its bytes are unchanged); otherwise it is read again and the sets
// not yet written are made once more on the new contents.

using LineIter = std::list<std::string>::iterator;

// The lines of one key within the occurrences of a section (see SectionIndex).
struct KeyLines {
    std::vector<LineIter> lines;  // every line of the key, first occurrence or later ones
    bool inFirst = false;         // one of them lies in the first occurrence
};

// A section as the setter's walk meets it: an occurrence starts at a header line equal to the
// section's header that does not itself end an occurrence of the same section (a header right
// after its own occurrence ends it and opens nothing), and runs to the next header line.
struct SectionIndex {
    LineIter insertAt;  // where a new key goes: the end of the first occurrence
    std::unordered_map<std::string, KeyLines> keys;
    std::vector<LineIter> reshaped;  // lines that a set writes otherwise (see RewrittenLine)
};

struct PendingSet {
    std::string header, key, keyLine;
};

struct KeptFile {
    std::string path;  // the file written (a symbolic link resolved)
    bool exists = false;
    FileStamp stamp;   // of the file as last read or written
    bool settled = false;  // ChangesWillShow held before it was last read
    std::string disk;  // its bytes then
    int mode = -1;     // its permission bits (-1: the creation default)

    std::list<std::string> lines;  // the contents as the next write puts them
    // Key lines of the last set written as given (with blanks a later read strips).
    std::vector<LineIter> unstripped;
    bool indexed = false;
    std::unordered_map<std::string, SectionIndex> sections;
    SectionIndex* tail = nullptr;  // the section whose first occurrence runs to the end
    std::vector<PendingSet> pending;  // the sets since the last write
    uint64_t batchEpoch = 0;          // the batch in which the file was last checked
    // The answers of gets while sets are not yet written (built on the first such get).
    CachedFile answers;
    bool answersValid = false;
    // Whether the media layer reads the plain file under the file's name, as last seen, and
    // for which media index and file status.
    bool mediaShowsPlain = false;
    bool mediaChecked = false;
    uint64_t mediaCheckGeneration = 0;
    FileStamp mediaCheckStamp;
};

constexpr size_t kMaxKeptFiles = 16;

std::mutex s_keptMutex;
std::unordered_map<std::string, KeptFile>* s_kept = nullptr;  // by the name the caller gave
std::atomic<int> s_pendingFiles{0};  // kept files with sets not yet written
uint64_t s_batchEpoch = 0;           // counts outermost batches (under s_keptMutex)
thread_local int t_batchDepth = 0;
int s_allThreadsDepth = 0;           // open batches of every thread (under s_keptMutex)

// Whether the calling thread's sets are held for a batch's end. Called with s_keptMutex held.
bool SetsHeld() { return t_batchDepth > 0 || s_allThreadsDepth > 0; }

void OutOfMemory(unsigned line) { _ZRassert(kAssertExpr, kAssertFile, line); }

// The lines a rewrite reads from bytes: the C library's line reader with a 768-byte buffer
// (at most 767 characters a line, a zero byte ending what is looked at), each line
// stripped, empty ones dropped.
void SplitLines(const std::string& bytes, std::list<std::string>* out) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t take = std::min(static_cast<size_t>(kLineChars), bytes.size() - pos);
        const void* nl = memchr(bytes.data() + pos, '\n', take);
        if (nl) take = static_cast<const char*>(nl) - (bytes.data() + pos) + 1;
        char raw[kLineBuffer];
        memcpy(raw, bytes.data() + pos, take);
        raw[take] = '\0';
        pos += take;
        const char* line = StripLine(raw);
        if (*line) out->emplace_back(line);
    }
}

std::string Serialise(const std::list<std::string>& lines) {
    std::string contents;
    bool first = true;
    for (const std::string& line : lines) {
        if (!first && IsSectionHeader(line.c_str())) contents += '\n';
        first = false;
        contents += line;
        contents += '\n';
    }
    return contents;
}

// The file's bytes, mode and status. false when an existing file cannot be read (or is a
// directory); a missing file reads as empty with exists false.
bool ReadForSet(KeptFile* f) {
    f->exists = false;
    f->disk.clear();
    f->mode = -1;
    f->stamp = {};
    f->settled = false;
    FILE* in = fopen(f->path.c_str(), "r");
    if (!in) return errno == ENOENT;  // only a missing file may be created
    struct stat st;
    bool ok = fstat(fileno(in), &st) == 0 && !S_ISDIR(st.st_mode);
    f->settled = ok && ChangesWillShow(StampOf(st));
    if (ok && S_ISREG(st.st_mode)) f->mode = st.st_mode & 07777;
    char block[65536];
    for (size_t n; ok && (n = fread(block, 1, sizeof block, in)) > 0;) f->disk.append(block, n);
    // A read error would lose the rest of the file: it is not replaced.
    ok = ok && !ferror(in);
    fclose(in);
    f->stamp = StampOf(st);
    f->exists = ok;
    return ok;
}

// ---- The setter's walk, line by line, over the kept lines ----

// A key line of the last set as a rereading would find it: stripped.
void StripUnstripped(KeptFile* f) {
    for (LineIter it : f->unstripped) {
        std::string& line = *it;
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        line = StripLine(buf.data());
    }
    f->unstripped.clear();
}

// A line of the set's section that does not hold the key, as the rewrite writes it: the name
// without its trailing blanks, "=" and the rest after the first "=" unchanged, so a line without
// "=" gains one at its end. A line that begins with "[" stays as read, and so does one whose name
// is empty (one beginning with "="): put together from the reader's parts, "=[=k]" would read
// as the header "[=k]". A line that the "=" would make longer than a line also stays: it would
// read back as two, the second a line "=" of its own, and every rewrite would add one more.
std::string RewrittenLine(const std::string& line) {
    if (line.empty() || line[0] == '[') return line;
    const size_t eq = line.find('=');
    size_t nameEnd = eq == std::string::npos ? line.size() : eq;
    while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\r' || line[nameEnd - 1] == '\n'))
        --nameEnd;
    if (nameEnd == 0) return line;
    std::string out(line, 0, nameEnd);
    out += '=';
    if (eq != std::string::npos) out.append(line, eq + 1, std::string::npos);
    return out.size() <= static_cast<size_t>(kLineChars) ? out : line;
}

// The walk as a rewrite makes it, for a set the index cannot take (see FastSetPossible).
void WalkSet(KeptFile* f, const std::string& header, const char* key, const std::string& keyLine) {
    bool inSection = false;
    bool done = false;
    for (LineIter it = f->lines.begin(); it != f->lines.end(); ++it) {
        if (!inSection) {
            if (header == *it) inSection = true;
            continue;
        }
        if (IsSectionHeader(it->c_str())) {
            inSection = false;
            if (!done) {
                f->unstripped.push_back(f->lines.insert(it, keyLine));
                done = true;
            }
            continue;
        }
        *it = RewrittenLine(*it);
        std::vector<char> buf(it->begin(), it->end());
        buf.push_back('\0');
        char* name;
        SplitAtEquals(buf.data(), &name);
        if (strcmp(name, key) == 0) {
            *it = keyLine;
            f->unstripped.push_back(it);
            done = true;
        }
    }
    if (!done) {
        if (!inSection) f->lines.push_back(header);
        f->lines.push_back(keyLine);
        f->unstripped.push_back(std::prev(f->lines.end()));
    }
    f->indexed = false;
}

void BuildIndex(KeptFile* f) {
    f->sections.clear();
    f->tail = nullptr;
    const std::string* previousHeader = nullptr;
    bool previousOpened = false;
    SectionIndex* current = nullptr;   // the occurrence the walk is in
    bool currentIsFirst = false;
    SectionIndex* firstOpen = nullptr;  // a first occurrence not yet ended
    for (LineIter it = f->lines.begin(); it != f->lines.end(); ++it) {
        if (IsSectionHeader(it->c_str())) {
            if (firstOpen) firstOpen->insertAt = it;
            firstOpen = nullptr;
            const bool opens = !(previousOpened && *previousHeader == *it);
            previousHeader = &*it;
            previousOpened = opens;
            current = nullptr;
            if (opens) {
                auto [s, fresh] = f->sections.try_emplace(*it);
                current = &s->second;
                currentIsFirst = fresh;
                if (fresh) firstOpen = current;
            }
            continue;
        }
        if (!current) continue;
        if (RewrittenLine(*it) != *it) current->reshaped.push_back(it);
        std::vector<char> buf(it->begin(), it->end());
        buf.push_back('\0');
        char* name;
        SplitAtEquals(buf.data(), &name);
        KeyLines& k = current->keys[name];
        k.lines.push_back(it);
        if (currentIsFirst) k.inFirst = true;
    }
    if (firstOpen) {
        firstOpen->insertAt = f->lines.end();
        f->tail = firstOpen;
    }
    f->indexed = true;
}

// Whether the key line reads back as written and under the key's own name, so that the index
// can place it: no blanks a rereading strips, no "=" in the key or at its start, and no line
// that reads as a header.
bool FastSetPossible(const char* key, const char* value, const std::string& keyLine) {
    const size_t keyLen = strlen(key), valueLen = strlen(value);
    return keyLen > 0 && key[0] != ' ' && key[0] != '=' && key[keyLen - 1] != ' ' && !strchr(key, '=') &&
           (valueLen == 0 || value[valueLen - 1] != ' ') && !IsSectionHeader(keyLine.c_str());
}

// The set made through the index; the lines end up as WalkSet would leave them.
void IndexedSet(KeptFile* f, const std::string& header, const char* key, const std::string& keyLine) {
    auto s = f->sections.find(header);
    if (s == f->sections.end()) {
        // No such section: the header and the key go to the end, a first occurrence that
        // ends the previous last one.
        f->lines.push_back(header);
        const LineIter h = std::prev(f->lines.end());
        f->lines.push_back(keyLine);
        if (f->tail) f->tail->insertAt = h;
        SectionIndex& added = f->sections[header];
        added.insertAt = f->lines.end();
        KeyLines& k = added.keys[key];
        k.lines.push_back(std::prev(f->lines.end()));
        k.inFirst = true;
        f->tail = &added;
        return;
    }
    for (LineIter it : s->second.reshaped) *it = RewrittenLine(*it);
    s->second.reshaped.clear();
    KeyLines& k = s->second.keys[key];
    for (LineIter it : k.lines) *it = keyLine;
    if (!k.inFirst) {
        k.lines.push_back(f->lines.insert(s->second.insertAt, keyLine));
        k.inFirst = true;
    }
}

void ApplySet(KeptFile* f, const PendingSet& set) {
    f->answersValid = false;
    StripUnstripped(f);
    const size_t eq = set.key.size();
    const char* key = set.key.c_str();
    const std::string value = set.keyLine.substr(eq + 1);
    if (FastSetPossible(key, value.c_str(), set.keyLine)) {
        if (!f->indexed) BuildIndex(f);
        IndexedSet(f, set.header, key, set.keyLine);
    } else {
        WalkSet(f, set.header, key, set.keyLine);
    }
}

// Reads the file into f anew and makes the sets not yet written once more.
bool Reload(KeptFile* f) {
    f->answersValid = false;
    f->lines.clear();
    f->unstripped.clear();
    f->indexed = false;
    f->sections.clear();
    f->tail = nullptr;
    if (!ReadForSet(f)) return false;
    SplitLines(f->disk, &f->lines);
    for (const PendingSet& set : f->pending) ApplySet(f, set);
    return true;
}

// Whether the file on disk is still the one f was read from or written as.
bool StillOnDisk(KeptFile& f) {
    struct stat st;
    if (stat(f.path.c_str(), &st) != 0) return !f.exists && errno == ENOENT;
    if (!f.exists || !(StampOf(st) == f.stamp)) return false;
    if (f.settled || IsOwnWrite(f.path, f.stamp)) return true;
    // Read while the file system's clock had not moved past its last change: a change in the
    // same tick of that clock may not show in the status. The bytes tell; once they are
    // compared after the clock has moved on, the status alone does.
    const bool settled = ChangesWillShow(f.stamp);
    std::string now;
    FileStamp stamp;
    const bool same = ReadPlainFile(f.path.c_str(), &now, &stamp) && stamp == f.stamp && now == f.disk;
    if (same && settled) f.settled = true;
    return same;
}

// Writes f's lines through when they differ from the file. false when the write failed; the
// file then keeps its old contents.
// check: whether the file must first be checked against the disk (for sets of a batch).
bool WriteThrough(const std::string& name, KeptFile* f, bool check) {
    const bool wasPending = !f->pending.empty();
    if (check && wasPending && !StillOnDisk(*f) && !Reload(f)) return false;
    f->pending.clear();
    if (wasPending) s_pendingFiles.fetch_sub(1);
    const std::string contents = Serialise(f->lines);
    if (f->exists && contents == f->disk) return true;  // nothing to change
    if (!ReplaceFile(f->path, contents, f->mode)) return false;
    struct stat st;
    f->exists = stat(f->path.c_str(), &st) == 0;
    f->stamp = f->exists ? StampOf(st) : FileStamp{};
    f->settled = false;
    f->disk = contents;
    if (f->exists) {
        NoteOwnWrite(f->path, f->stamp);
        RefreshCache(name, contents, f->stamp);
    } else {
        DropCache();
    }
    return true;
}

// Forgets a kept file (its pending sets too): the next set reads the file again.
void Forget(const std::string& name) {
    auto it = s_kept->find(name);
    if (it == s_kept->end()) return;
    if (!it->second.pending.empty()) s_pendingFiles.fetch_sub(1);
    s_kept->erase(it);
}

// The kept file of that name, checked against the disk; null when the file cannot be read.
// Called with s_keptMutex held.
KeptFile* KeptFor(const char* file) {
    if (!s_kept) s_kept = new std::unordered_map<std::string, KeptFile>;
    auto it = s_kept->find(file);
    if (it != s_kept->end()) {
        KeptFile& f = it->second;
        // Inside a batch the file is checked once; the write at its end checks it again.
        if (SetsHeld() && f.batchEpoch == s_batchEpoch) return &f;
        if (f.path == ResolveTarget(file) && StillOnDisk(f)) {
            f.batchEpoch = s_batchEpoch;
            return &f;
        }
        if (f.path == ResolveTarget(file) && Reload(&f)) {
            f.batchEpoch = s_batchEpoch;
            return &f;
        }
        Forget(file);
    }
    if (s_kept->size() >= kMaxKeptFiles) {
        for (auto k = s_kept->begin(); k != s_kept->end();)
            k = k->second.pending.empty() ? s_kept->erase(k) : std::next(k);
    }
    KeptFile f;
    f.path = ResolveTarget(file);
    if (SeedFromCache(file, f.path, &f.disk, &f.stamp, &f.mode, &f.settled))
        f.exists = true;
    else if (!ReadForSet(&f))
        return nullptr;
    SplitLines(f.disk, &f.lines);
    f.batchEpoch = s_batchEpoch;
    KeptFile& kept = (*s_kept)[file];
    kept = std::move(f);
    return &kept;
}

// Writes every kept file with sets not yet written; false when one failed.
bool WritePending() {
    bool ok = true;
    if (!s_kept) return ok;
    std::vector<std::string> failed;
    for (auto& [name, f] : *s_kept) {
        if (f.pending.empty()) continue;
        if (!WriteThrough(name, &f, true)) {
            ok = false;
            failed.push_back(name);
        }
    }
    for (const std::string& name : failed) Forget(name);
    return ok;
}

// The answer of a get of a file with sets not yet written: what reading the file would answer
// once they are written. 1 when answered (the value or the default copied, its length in
// *result); 0 when the file has no such sets, or when the media layer reads something else
// under its name (an archived or in-memory entry), which answers as it always does.
int AnswerFromPending(ZRtavlibFuncsIF* media, const char* file, const std::string& header, const char* key,
                      const char* def, char* buffer, int buflen, int* result) {
    if (s_pendingFiles.load() == 0) return 0;
    std::lock_guard<std::mutex> lock(s_keptMutex);
    if (!s_kept) return 0;
    auto it = s_kept->find(file);
    if (it == s_kept->end() || it->second.pending.empty()) return 0;
    KeptFile& f = it->second;
    if (!StillOnDisk(f) && !Reload(&f)) {
        Forget(file);
        return 0;
    }
    // Whether the media layer reads the plain file under that name (looked at again only when
    // the media index or the file has changed since).
    const uint64_t generation = s_mediaGeneration.load();
    if (!f.mediaChecked || f.mediaCheckGeneration != generation || !(f.mediaCheckStamp == f.stamp)) {
        const int readsPlain = MediaReadsPlain(media, file);
        if (readsPlain >= 0) {
            f.mediaShowsPlain = readsPlain == 1;
        } else if (MediaFile* handle = media->Open(file, "r", nullptr)) {
            const std::string seen = ReadAllMedia(media, handle);
            media->Close(handle);
            f.mediaShowsPlain = f.exists && seen == f.disk;
        } else {
            f.mediaShowsPlain = !f.exists;
        }
        f.mediaChecked = true;
        f.mediaCheckGeneration = generation;
        f.mediaCheckStamp = f.stamp;
    }
    if (!f.mediaShowsPlain) return 0;
    if (!f.answersValid) {
        f.answers = CachedFile{};
        if (!IndexText(media, Serialise(f.lines), &f.answers)) return 0;
        f.answersValid = true;
    }
    auto sec = f.answers.sections.find(header);
    if (sec != f.answers.sections.end()) {
        auto k = sec->second.find(key);
        if (k != sec->second.end()) {
            *result = CopyOut(k->second.c_str(), buffer, buflen);
            return 1;
        }
    }
    *result = CopyOut(def, buffer, buflen);
    return 1;
}

// The one service object. It lives in static storage from constant initialisation on and
// is never destroyed, so plug-ins may call it at any time while the process runs.
union IniHolder {
    ZRIniFuncs funcs;
    constexpr IniHolder() : funcs() {}
    ~IniHolder() {}
};
constinit IniHolder s_ini;

}  // namespace

ZRIniFuncsIF* g_iniFuncs = &s_ini.funcs;

ZRIniFuncs* GetIniFuncs() { return &s_ini.funcs; }

int ZRIniFuncs::GetString(const char* section, const char* key, const char* def, char* buffer,
                          int buflen, const char* file) {
    if (buflen <= 0 || !section || !key || !def || !buffer || !file) return 0;

    // The file is read through the media layer so that archived and in-memory entries are
    // found first. When the media layer is not part of the program (no service installed),
    // the file counts as not openable and the default is answered.
    ZRtavlibFuncsIF* media = g_tavlibFuncs;
    if (!media) return CopyOut(def, buffer, buflen);
    const std::string header = MakeHeader(section);
    int pendingResult;
    if (AnswerFromPending(media, file, header, key, def, buffer, buflen, &pendingResult)) return pendingResult;
    {
        std::lock_guard<std::mutex> lock(s_cacheMutex);
        if (const CachedFile* cached = CachedAnswers(media, file)) {
            auto s = cached->sections.find(header);
            if (s != cached->sections.end()) {
                auto k = s->second.find(key);
                if (k != s->second.end()) return CopyOut(k->second.c_str(), buffer, buflen);
            }
            return CopyOut(def, buffer, buflen);
        }
    }

    MediaFile* handle = media->Open(file, "r", nullptr);
    if (!handle) return CopyOut(def, buffer, buflen);
    char raw[kLineBuffer];
    bool inSection = false;
    int result = -1;
    while (media->GetLine(raw, kLineChars, handle)) {
        const IniLine line = ReadIniLine(raw);
        if (!inSection) {
            inSection = line.kind == IniLine::kHeader && header == line.text;
            continue;
        }
        if (line.kind == IniLine::kHeader) break;  // only the first section of that name counts
        if (line.kind != IniLine::kKey || strcmp(line.text, key) != 0) continue;
        result = CopyOut(line.value, buffer, buflen);
        break;
    }
    media->Close(handle);
    return result >= 0 ? result : CopyOut(def, buffer, buflen);
}

int ZRIniFuncs::GetInt(const char* section, const char* key, int def, const char* file) {
    char defText[32];
    char value[32];
    snprintf(defText, sizeof defText, "%d", def);
    value[0] = '\0';
    GetString(section, key, defText, value, sizeof value, file);
    // The standard text-to-integer conversion: leading digits count, anything else gives 0.
    // Out-of-range text wraps modulo 2^32 as the C library's conversion does.
    return static_cast<int>(strtol(value, nullptr, 10));
}

int ZRIniFuncs::SetString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !key || !value || !file) return 0;
    // Refused so that no argument can add lines to the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return 0;

    const std::string header = MakeHeader(section);
    std::string keyLine = key;
    keyLine += '=';
    keyLine += value;
    // Longer lines would be read back as several lines.
    if (keyLine.size() > static_cast<size_t>(kLineChars)) return 0;

    std::lock_guard<std::mutex> lock(s_keptMutex);
    try {
        KeptFile* f = KeptFor(file);
        if (!f) return 0;
        const bool wasPending = !f->pending.empty();
        f->pending.push_back({header, key, keyLine});
        if (!wasPending) s_pendingFiles.fetch_add(1);
        ApplySet(f, f->pending.back());
        if (SetsHeld()) return 1;
        if (WriteThrough(file, f, false)) return 1;
    } catch (const std::bad_alloc&) {
        OutOfMemory(381);
    }
    Forget(file);
    DropCache();
    return 0;
}

int ZRIniFuncs::SetInt(const char* section, const char* key, int value, const char* file) {
    char text[40];
    snprintf(text, sizeof text, "%d", value);
    return SetString(section, key, text, file);
}

IniSaveBatch::IniSaveBatch() {
    if (t_batchDepth++ == 0) {
        std::lock_guard<std::mutex> lock(s_keptMutex);
        ++s_batchEpoch;
    }
}

IniSaveBatch::IniSaveBatch(AllThreads) : allThreads_(true) {
    std::lock_guard<std::mutex> lock(s_keptMutex);
    if (s_allThreadsDepth++ == 0) ++s_batchEpoch;
}

IniSaveBatch::~IniSaveBatch() { End(); }

int IniSaveBatch::End() {
    if (!open_) return 1;
    open_ = false;
    if (!allThreads_ && --t_batchDepth > 0) return 1;
    std::lock_guard<std::mutex> lock(s_keptMutex);
    if (allThreads_) --s_allThreadsDepth;
    // Still held: by a batch of every thread, or (ending one of those) by this thread's own.
    if (SetsHeld()) return 1;
    try {
        return WritePending() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        OutOfMemory(426);
    }
    return 0;
}

void SetMediaEntryLookup(const ZRtavlibFuncsIF* service, bool (*hasEntry)(const char* name)) {
    s_lookupService.store(nullptr);
    s_hasMediaEntry.store(hasEntry);
    s_lookupService.store(hasEntry ? service : nullptr);
}

void NoteMediaIndexChanged() {
    s_mediaGeneration.fetch_add(1);
}

int RemoveStaleIniTemporaries(const char* file) {
    if (!file || !*file) return 0;
    const std::string path = file;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        // Exactly <pid>_<n> after the prefix, both decimal.
        const char* p = name + prefix.size();
        char* end = nullptr;
        errno = 0;
        const long pid = strtol(p, &end, 10);
        if (end == p || *end != '_' || errno || pid <= 0 || pid > INT_MAX) continue;
        const char* n = end + 1;
        if (!*n || strspn(n, "0123456789") != strlen(n)) continue;
        if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        if (unlinkat(dirfd(dir), name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}
