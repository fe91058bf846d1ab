// Demo playback over fuzz bytes: the file is an in-memory media entry; every state handed to
// the receiver is copied byte by byte up to its length, so a buffer that claims more than
// the reader filled shows up under the sanitizers.
#include <cstdint>
#include <vector>

#include "client/engine/clientengine.h"
#include "client/loop/demo.h"
#include "fuzz/whxm_fuzz_sink.h"
#include "zr/archive/media.h"
#include "zr/encode/encodebuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSink receiver;
    SetEventReceiver(&receiver);
    InsertMediaFile("fuzz.rec", data, size);
    if (StartPlayback("fuzz.rec", 0, 1, 0, 0)) {
        // Feeds in growing steps until the demo reports its end.
        int now = 0;
        for (int i = 0; i < 4096 && FeedDemo(now) == 0; ++i) now += 997;
    }
    EndPlayback(1);
    RemoveMediaFile("fuzz.rec");
    return 0;
}
