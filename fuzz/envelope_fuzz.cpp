// Reads arbitrary bytes as an envelope file. A refused file leaves an empty envelope; a kept
// one holds finite keys and values only, and is evaluated and searched across its keys.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/envelope.h"

namespace {
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static bool once = (SetGameLog(&log), InstallMediaService(), true);
    (void)once;
    void* block = ZRmalloc(size ? size : 1);
    std::memcpy(block, data, size);
    MediaFile* file = MediaOpenMemory(block, size);
    ZREnvelope e;
    e.Load(file);
    MediaClose(file);
    if (e.KeyCount() == 0)
        return 0;
    if (!e.values || e.channels > unsigned(ZREnvelope::kMaxChannels))
        std::abort();
    for (unsigned k = 0; k < e.KeyCount(); ++k) {
        const ZREnvelopeKey& key = e.keys[k];
        if (!std::isfinite(key.time) || !std::isfinite(key.tension) || !std::isfinite(key.continuity) ||
            !std::isfinite(key.bias))
            std::abort();  // the reader refuses keys that are no finite numbers
        for (unsigned m = 0; m < e.channels; ++m)
            if (!std::isfinite(e.KeyValue(k, m)))
                std::abort();
    }
    const float first = e.keys.front().time, last = e.keys.back().time;
    for (float t : {first - 1.0f, first, (first + last) * 0.5f, last, last + 7.5f, 0.0f})
        (void)e.Evaluate(t);
    (void)e.FindKeyInRange(first, last);
    return 0;
}
