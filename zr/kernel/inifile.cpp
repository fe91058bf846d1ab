#include "zr/kernel/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zr/kernel/zrmalloc.h"

namespace {

// A line is read as at most this many characters; line buffers hold one more byte.
constexpr int kLineChars = 767;
constexpr int kLineBuffer = kLineChars + 1;
// A section name contributes at most this many characters to the header searched for.
constexpr size_t kSectionChars = 250;

const char kAssertExpr[] = "inidata";
const char kAssertFile[] = "../../zr/kernel/inifile";

// Removes leading spaces and trailing spaces, CRs and LFs in place; returns the start.
char* StripLine(char* line) {
    while (*line == ' ') ++line;
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\r' || line[len - 1] == '\n'))
        line[--len] = '\0';
    return line;
}

// Removes trailing spaces, CRs and LFs in place.
void StripTrailing(char* text) {
    size_t len = strlen(text);
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\r' || text[len - 1] == '\n'))
        text[--len] = '\0';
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
        StripTrailing(line);
        return nullptr;
    }
    *eq = '\0';
    StripTrailing(line);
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
// a plain file whose media-layer text is the plain file's own is kept, and only when it was
// last modified more than a second before it was read, so that a rewrite within one tick of
// the file system's clock cannot go unseen. Every set drops the cache.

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
    std::unordered_map<std::string, KeyValues> sections;  // the first section of each header
};

constexpr size_t kMaxCachedFiles = 16;

std::mutex s_cacheMutex;
std::unordered_map<std::string, CachedFile>* s_cache = nullptr;  // never freed: plug-ins read at exit
std::atomic<uint64_t> s_mediaGeneration{0};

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

// Whether a file modified at mtime may be trusted to show each later change in its stamp.
bool SettledSince(const timespec& mtime) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - mtime.tv_sec > 1 ||
           (now.tv_sec - mtime.tv_sec == 1 && now.tv_nsec >= mtime.tv_nsec);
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
    if (!SettledSince(st.st_mtim)) return nullptr;

    MediaFile* handle = media->Open(file, "r", nullptr);
    if (!handle) return nullptr;
    const std::string text = ReadAllMedia(media, handle);
    media->Close(handle);
    std::string plain;
    FileStamp stamp;
    if (!ReadPlainFile(file, &plain, &stamp) || plain != text || !(stamp == StampOf(st)) ||
        generation != s_mediaGeneration.load())
        return nullptr;  // shadowed by a media entry, or changed while it was read

    CachedFile entry;
    entry.stamp = stamp;
    entry.mediaGeneration = generation;
    if (!IndexText(media, text, &entry)) return nullptr;
    if (s_cache->size() >= kMaxCachedFiles) s_cache->clear();
    CachedFile& kept = (*s_cache)[file];
    kept = std::move(entry);
    return &kept;
}

void DropCache() {
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    if (s_cache) s_cache->clear();
}

// The rewritten file's lines. Growing the list stops the program when memory runs out.
class LineList {
public:
    ~LineList() {
        for (size_t i = 0; i < count_; ++i) ZRfree(lines_[i]);
        ZRfree(lines_);
    }
    void Add(const char* text, unsigned assertLine) {
        if (count_ == capacity_) {
            size_t newCapacity = capacity_ ? capacity_ * 2 : 64;
            void* grown = ZRrealloc(lines_, newCapacity * sizeof(char*));
            if (!grown) _ZRassert(kAssertExpr, kAssertFile, assertLine);
            lines_ = static_cast<char**>(grown);
            capacity_ = newCapacity;
        }
        lines_[count_++] = ZRstrdup(text);
    }
    size_t Count() const { return count_; }
    const char* operator[](size_t i) const { return lines_[i]; }

private:
    char** lines_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

// Writes the new contents of path: to a fresh temporary file beside it, flushed to disk,
// closed, then renamed over path. On any failure the temporary file is removed and path
// is left as it was. mode is applied to the new file (-1: the default creation mode).
bool ReplaceFile(const std::string& path, const std::string& contents, int mode) {
    std::string tmp;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0;
    FILE* out = ok ? fdopen(fd, "w") : nullptr;
    if (!out) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    ok = fwrite(contents.data(), 1, contents.size(), out) == contents.size();
    ok = fflush(out) == 0 && ok;
    // Some file systems cannot sync (EINVAL); the data is still written.
    ok = (fsync(fileno(out)) == 0 || errno == EINVAL) && ok;
    ok = fclose(out) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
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

    struct DropWhenDone {
        ~DropWhenDone() { DropCache(); }
    } dropWhenDone;
    const std::string path = ResolveTarget(file);
    FILE* in = fopen(path.c_str(), "r");
    if (!in) {
        // Only a file that does not exist is created; an existing file that cannot be read
        // is left alone rather than replaced by a file with just this key.
        if (errno != ENOENT) return 0;
        return ReplaceFile(path, header + "\n" + keyLine + "\n", -1) ? 1 : 0;
    }
    int mode = -1;
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

    LineList list;
    bool inSection = false;
    bool done = false;
    char raw[kLineBuffer];
    while (fgets(raw, sizeof raw, in)) {
        char* line = StripLine(raw);
        if (*line == '\0') continue;  // empty lines are dropped
        if (!inSection) {
            if (header == line) inSection = true;
            list.Add(line, 355);
            continue;
        }
        if (IsSectionHeader(line)) {
            inSection = false;
            if (!done) {
                list.Add(keyLine.c_str(), 366);
                done = true;
            }
            list.Add(line, 355);
            continue;
        }
        // A line that is not the key's is kept as it was read: put together again from its
        // split parts it could read differently ("=[=k]" would become the header "[=k]").
        const std::string original = line;
        char* name;
        SplitAtEquals(line, &name);
        if (strcmp(name, key) == 0) {
            list.Add(keyLine.c_str(), 381);
            done = true;
        } else {
            list.Add(original.c_str(), 381);
        }
    }
    // A read error would lose the rest of the file: keep the old file.
    const bool readFailed = ferror(in) != 0;
    fclose(in);
    if (readFailed) return 0;

    if (!done) {
        if (inSection) {
            list.Add(keyLine.c_str(), 426);
        } else {
            list.Add(header.c_str(), 433);
            list.Add(keyLine.c_str(), 437);
        }
    }

    std::string contents;
    for (size_t i = 0; i < list.Count(); ++i) {
        if (i > 0 && IsSectionHeader(list[i])) contents += '\n';
        contents += list[i];
        contents += '\n';
    }
    return ReplaceFile(path, contents, mode) ? 1 : 0;
}

int ZRIniFuncs::SetInt(const char* section, const char* key, int value, const char* file) {
    char text[40];
    snprintf(text, sizeof text, "%d", value);
    return SetString(section, key, text, file);
}

void NoteMediaIndexChanged() {
    s_mediaGeneration.fetch_add(1);
}
