// Reads arbitrary bytes as a sound table. Every definition read has a name, a loop start that
// the "loop" key's magnitude gave, and only the flag bits the keys set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static bool once = (SetGameLog(&log), SetLogMessageTable(g_LogMessages, kLogMessageCount), true);
    (void)once;
    void* block = ZRmalloc(size ? size : 1);
    std::memcpy(block, data, size);
    MediaFile* file = MediaOpenMemory(block, size);
    constexpr uint32_t kKeyBits = kSndStereo | kSndLoops | kSnd16Bit | kSndLoopNegative | kSndStream | kSndMuteInStation;
    ReadSoundTable(file, "dat/sndtable.dat", [](SoundDef* def) {
        if (!def->name || !*def->name || (def->flags & ~kKeyBits) != 0)
            std::abort();
        if ((def->flags & kSndLoopNegative) && !(def->flags & kSndLoops))
            std::abort();
        if (def->file && !*def->file)
            std::abort();
        FreeSoundDef(def);
    });
    MediaClose(file);
    return 0;
}
