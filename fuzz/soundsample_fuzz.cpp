// Loads arbitrary bytes as a sound file and mixes what came out. The first byte chooses
// the kind (0: ".wav" name, read as WAV or else as headerless samples; 1: ".ogg" decoded
// into memory; 2: ".ogg" streamed) and the second the definition's flag bits (stereo,
// 16-bit, loops); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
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
    if (size < 2)
        return 0;
    const int kind = data[0] % 3;
    char name[] = "fuzz.wav";
    char oggname[] = "fuzz.ogg";
    SoundDef def;
    def.name = name;
    def.file = kind == 0 ? name : oggname;
    def.flags = data[1] & (kSndStereo | kSnd16Bit | kSndLoops);
    def.loopstart = data[1] >> 4;
    InsertMediaFile(def.file, data + 2, size - 2);

    static float buffer[2 * 1024];
    std::unique_ptr<ZRSoundSource> voice;
    std::unique_ptr<ZRSoundSource> templ;
    if (kind == 2) {
        def.flags |= kSndStream;
        templ.reset(CreateSoundSource(&def));
    } else {
        auto* source = new ZRStaticSoundSource;
        source->Load(&def);
        templ.reset(source);
    }
    voice.reset(templ->Clone());
    voice->SetParam(kSndParamState, 1);
    voice->SetParam(kSndParamPan, -0.25f);
    for (int i = 0; i < 4; ++i)
        if (voice->Mix(0, buffer, 2, ZR_SND_F32, i & 1, 1.0f, 0, 1024) < 0)
            break;
    voice.reset();
    templ.reset();
    FreeSampleCache();
    RemoveMediaFile(def.file);
    return 0;
}
