// tlbtool: lists, extracts and creates resource archives.
//
//   tlbtool list ARCHIVE
//   tlbtool extract ARCHIVE NAME [OUT]        (OUT "-" or none: standard output)
//   tlbtool create ARCHIVE [--method stored|lzss|lzhuf|lz4] [--encipher] FILE...
//
// Archives are read through the same routines the program mounts them with. A damaged
// archive or entry gives a message on standard error and exit status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "zr/archive/archive.h"
#include "zr/archive/tlbwriter.h"
#include "zr/kernel/zrmalloc.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    fprintf(stderr,
            "usage: tlbtool list ARCHIVE\n"
            "       tlbtool extract ARCHIVE NAME [OUT]\n"
            "       tlbtool create ARCHIVE [--method stored|lzss|lzhuf|lz4] [--encipher] FILE...\n"
            "  (create: --method and --encipher apply to the files that follow them)\n");
    return 2;
}

int Error(const char* format, const std::string& a, const std::string& b = std::string()) {
    fputs("tlbtool: ", stderr);
    fprintf(stderr, format, a.c_str(), b.c_str());
    fputc('\n', stderr);
    return 1;
}

// Opens and checks an archive; null after printing the reason.
FILE* OpenArchive(const char* path, std::vector<TlbRecord>* records) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        Error("cannot open %s: %s", path, strerror(errno));
        return nullptr;
    }
    std::string why;
    if (ReadTlbDirectory(f, records, &why) != kTlbOk) {
        fclose(f);
        Error("%s is not a valid archive: %s", path, why);
        return nullptr;
    }
    return f;
}

int List(const char* path) {
    std::vector<TlbRecord> records;
    FILE* f = OpenArchive(path, &records);
    if (!f)
        return 1;
    fclose(f);
    printf("%10s %10s  %-6s  %-3s  %s\n", "size", "stored", "method", "enc", "name");
    for (const TlbRecord& r : records)
        printf("%10u %10u  %-6s  %-3s  %s\n", r.size, r.stored_len, TlbMethodName(r.flags),
               (r.flags & kTlbEnciphered) ? "yes" : "no", r.name.c_str());
    return 0;
}

int Extract(const char* path, const char* name, const char* out) {
    std::vector<TlbRecord> records;
    FILE* f = OpenArchive(path, &records);
    if (!f)
        return 1;
    // A later record of the same name replaces an earlier one, as when mounting.
    const TlbRecord* found = nullptr;
    for (const TlbRecord& r : records)
        if (r.name == name)
            found = &r;
    if (!found) {
        fclose(f);
        return Error("%s has no entry %s", path, name);
    }
    std::string why;
    unsigned char* data = DecodeTlbEntry(f, *found, nullptr, &why);
    fclose(f);
    if (!data)
        return Error("cannot decode %s: %s", name, why);
    const bool toStdout = !out || std::strcmp(out, "-") == 0;
    FILE* o = toStdout ? stdout : fopen(out, "wb");
    if (!o) {
        ZRfree(data);
        return Error("cannot write %s: %s", out, strerror(errno));
    }
    bool ok = fwrite(data, 1, found->size, o) == found->size;
    ok = (toStdout ? fflush(o) == 0 : fclose(o) == 0) && ok;
    ZRfree(data);
    if (!ok)
        return Error("cannot write %s", toStdout ? "standard output" : out);
    return 0;
}

// The entry name of a file: its path relative to the current folder, with forward slashes.
bool EntryName(const std::string& arg, std::string* name) {
    fs::path p(arg);
    std::error_code ec;
    fs::path rel = p.is_absolute() ? p.lexically_relative(fs::current_path(ec)) : p.lexically_normal();
    if (ec || rel.empty() || rel.is_absolute() || *rel.begin() == "..")
        return false;
    *name = rel.generic_string();
    return !name->empty() && *name != ".";
}

int Create(const char* path, int argc, char** argv) {
    std::vector<TlbWriterEntry> entries;
    std::set<std::string> names;
    uint32_t method = kTlbStored;
    bool encipher = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--method") {
            if (++i >= argc)
                return Usage();
            const std::string m = argv[i];
            if (m == "stored") method = kTlbStored;
            else if (m == "lzss") method = kTlbLZSS;
            else if (m == "lzhuf") method = kTlbLZHUF;
            else if (m == "lz4") method = kTlbLZ4;
            else return Error("unknown method %s", m);
            continue;
        }
        if (arg == "--encipher") {
            encipher = true;
            continue;
        }
        TlbWriterEntry e;
        if (!EntryName(arg, &e.name))
            return Error("%s is not a file inside the current folder", arg);
        if (!names.insert(e.name).second)
            return Error("%s is given twice", e.name);
        std::error_code ec;
        if (!fs::is_regular_file(arg, ec))
            return Error("%s is not a regular file", arg);
        std::ifstream in(arg, std::ios::binary);
        if (!in)
            return Error("cannot read %s", arg);
        e.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return Error("cannot read %s", arg);
        e.method = method;
        e.encipher = encipher;
        entries.push_back(std::move(e));
    }
    if (entries.empty())
        return Usage();
    // Written beside the target and renamed over it, so a failure leaves no half archive.
    const std::string tmp = std::string(path) + ".tmp";
    std::string why;
    if (!WriteTlbArchive(tmp, entries, nullptr, &why))
        return Error("cannot create %s: %s", path, why);
    if (std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return Error("cannot create %s: %s", path, strerror(errno));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string cmd = argv[1];
    if (cmd == "list" && argc == 3)
        return List(argv[2]);
    if (cmd == "extract" && (argc == 4 || argc == 5))
        return Extract(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (cmd == "create" && argc >= 4)
        return Create(argv[2], argc - 3, argv + 3);
    return Usage();
}
