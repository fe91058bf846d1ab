// A static voice mixing one block of the mixer (4096 stereo frames), at the output rate
// and at half of it, mono and stereo samples, with and without a running fade.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "zr/archive/media.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {

void MixStatic(benchmark::State& state)
{
    const bool stereo = state.range(0) != 0;
    const int rate = int(state.range(1));
    const bool fading = state.range(2) != 0;
    // A looping second of 16-bit samples, held in memory as a media entry.
    const int channels = stereo ? 2 : 1;
    std::vector<unsigned char> wav(44 + size_t(rate) * channels * 2, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav[at + i] = uint8_t(v >> (8 * i));
    };
    memcpy(wav.data(), "RIFF", 4);
    put32(4, uint32_t(wav.size() - 8));
    memcpy(wav.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    wav[20] = 1;
    wav[22] = uint8_t(channels);
    put32(24, uint32_t(rate));
    put32(28, uint32_t(rate * channels * 2));
    wav[32] = uint8_t(channels * 2);
    wav[34] = 16;
    memcpy(wav.data() + 36, "data", 4);
    put32(40, uint32_t(rate * channels * 2));
    for (size_t i = 44; i < wav.size(); i += 2)
        wav[i + 1] = uint8_t((i / 2) % 64);
    char name[] = "bench.wav";
    InsertMediaFile(name, wav.data(), wav.size());
    SoundDef def;
    def.name = name;
    def.file = name;
    def.flags = kSndLoops;
    ZRStaticSoundSource source;
    source.Load(&def);
    std::unique_ptr<ZRSoundSource> voice(source.Clone());
    voice->SetParam(kSndParamState, 1);
    voice->SetParam(kSndParamPan, 0.3f);
    std::vector<float> buffer(2 * 4096, 0.0f);
    for (auto _ : state) {
        if (fading && voice->GetParam(kSndParamFadeIn) >= 1.0f)
            voice->SetParam(kSndParamFadeIn, 1000.0f);
        benchmark::DoNotOptimize(voice->Mix(0, buffer.data(), 2, ZR_SND_F32, 0, 0.8f, 0, 4096));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
    voice.reset();
    FreeSampleCache();
    RemoveMediaFile(name);
}
BENCHMARK(MixStatic)->ArgsProduct({{0, 1}, {44100, 22050}, {0, 1}});

// The arithmetic of a fading static mix in a plain loop (mono or stereo samples at the output
// rate, a looping position in 32.32, the fade stepped every frame), for comparison with
// MixStatic/<stereo>/44100/1.
void PlainFadeLoop(benchmark::State& state)
{
    const bool stereo = state.range(0) != 0;
    const size_t length = 44100;
    std::vector<float> data(length * 2);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(i % 64) / 64.0f;
    std::vector<float> buffer(2 * 4096, 0.0f);
    uint64_t pos = 0;
    const uint64_t step = uint64_t(1) << 32;
    const uint64_t end = uint64_t(length) << 32;
    const float l = 0.8f * 0.7f, r = 0.8f;
    float fade = 0.00001f;
    const float rate = -1.0f / (1000.0f * 44100.0f);
    for (auto _ : state) {
        if (fade >= 1.0f)
            fade = 0.00001f;
        for (unsigned k = 0; k < 4096; ++k) {
            const uint64_t i = pos >> 32;
            float* out = buffer.data() + 2 * k;
            if (stereo) {
                out[0] += data[2 * i] * l * fade;
                out[1] += data[2 * i + 1] * r * fade;
            } else {
                out[0] += l * fade * data[i];
                out[1] += r * fade * data[i];
            }
            pos += step;
            if (pos >= end)
                pos -= end;
            fade -= rate;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(PlainFadeLoop)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
