// 4096 stereo float frames at 48 kHz from a 44.1 kHz stereo float source: the audio layer's
// converter (linear, pulling its input through the input procedure) and SDL's audio stream,
// in the same run.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/audio/macaudio.h"

namespace {

constexpr uint32_t kOut = 4096;

AudioStreamBasicDescription Format(double rate)
{
    // Two interleaved 32-bit channels make 8 bytes a frame, and linear PCM holds one frame per
    // packet, so packet counts below are also frame counts.
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
}

struct Source {
    std::vector<float> samples;
    size_t pos = 0;
    // 8192 stereo frames: reads start below frame 4096 and take at most 4096, so the furthest ends
    // at 4095 + 4096 = 8191, inside the buffer.
    Source() : samples(2 * 8192)
    {
        // The integer i / 2 gives both channels of a frame the same sample.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(std::sin(double(i / 2) * 0.0627));
    }
};

OSStatus Input(AudioConverterRef, uint32_t* packets, AudioBufferList* data, AudioStreamPacketDescription**, void* ref)
{
    auto* s = static_cast<Source*>(ref);
    const uint32_t n = std::min<uint32_t>(*packets, 4096);
    // Lends a pointer into samples without copying, so the Source must stay alive and unresized
    // while the converter reads from it.
    data->mBuffers[0] = {2, n * 8, s->samples.data() + (s->pos % 4096) * 2};
    s->pos += n;
    *packets = n;
    return kAudioNoErr;
}

void LayerConverter(benchmark::State& state)
{
    const AudioStreamBasicDescription in = Format(44100), out = Format(48000);
    AudioConverterRef conv = nullptr;
    if (AudioConverterNew(&in, &out, &conv) != kAudioNoErr) {
        state.SkipWithError("no converter");
        return;
    }
    Source src;
    std::vector<float> buffer(kOut * 2);
    for (auto _ : state) {
        // In and out: the call overwrites the request with the frames produced, so it is set
        // afresh each round, as is the list's byte size.
        uint32_t packets = kOut;
        AudioBufferList list{1, {{2, kOut * 8, buffer.data()}}};
        AudioConverterFillComplexBuffer(conv, Input, &src, &packets, &list, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOut);
    AudioConverterDispose(conv);
}
BENCHMARK(LayerConverter);

void SDLAudioStream(benchmark::State& state)
{
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, 2, 44100, AUDIO_F32SYS, 2, 48000);
    if (!stream) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Source src;
    std::vector<float> buffer(kOut * 2);
    for (auto _ : state) {
        // Input until the stream holds a whole block of output.
        while (SDL_AudioStreamAvailable(stream) < int(kOut * 8)) {
            // Lengths are in bytes, 8 a frame. A block of 4096 output frames uses about 4096 x
            // 44100 / 48000 = 3763 input frames, so a round usually puts four chunks of 1024,
            // sometimes three, and the surplus carries over.
            SDL_AudioStreamPut(stream, src.samples.data() + (src.pos % 4096) * 2, 1024 * 8);
            src.pos += 1024;
        }
        SDL_AudioStreamGet(stream, buffer.data(), int(kOut * 8));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOut);
    SDL_FreeAudioStream(stream);
}
BENCHMARK(SDLAudioStream);

}  // namespace

BENCHMARK_MAIN();
