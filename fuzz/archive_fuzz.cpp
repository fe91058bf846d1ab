// Mounts the fuzz bytes as an archive and reads every entry, through the media layer and
// through the direct decoder. Damage must give result 2 or a failed open, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zr/archive/archive.h"
#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

const std::string& ArchivePath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/fuzz_archive_" + std::to_string(getpid()) + ".tlb";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietLog quiet;
    SetGameLog(&quiet);
    const std::string& path = ArchivePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    UnmountAllArchives();
    const int mounted = MountArchive(path.c_str());
    if (mounted != 0 && mounted != 2)
        __builtin_trap();
    FILE* a = fopen(path.c_str(), "rb");
    std::vector<TlbRecord> records;
    std::string why;
    if (a && ReadTlbDirectory(a, &records, &why) == kTlbOk) {
        if (mounted != 0)
            __builtin_trap();  // the mount and the reader must agree
        unsigned char buf[512];
        for (const TlbRecord& r : records) {
            if (unsigned char* block = DecodeTlbEntry(a, r, nullptr, &why))
                ZRfree(block);
            if (MediaFile* m = MediaOpen(r.name.c_str(), "rb", nullptr)) {
                uint64_t total = 0, n;
                while ((n = MediaRead(buf, sizeof buf, m)) > 0)
                    total += n;
                if (total > r.size)
                    __builtin_trap();
                MediaClose(m);
            }
        }
    }
    if (a)
        fclose(a);
    UnmountAllArchives();
    SetGameLog(nullptr);
    return 0;
}
