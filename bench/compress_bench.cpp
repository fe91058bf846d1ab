// Decode throughput of each archive method on 4 MiB of text and of binary data.
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zr/encode/lz4comp.h"
#include "zr/encode/lzhuf.h"
#include "zr/encode/lzss.h"
#include "zr/encode/nullcomp.h"

namespace {

using Bytes = std::vector<unsigned char>;
// 4,194,304 bytes: the length of both sources and of the decoded output.
constexpr size_t kSize = 4 << 20;

// Word salad with line breaks.
Bytes Text() {
    static const char* const words[] = {"the", "ship", "docks", "at", "station", "sector", "cargo",
                                        "missile", "trade", "pilot", "engine", "shield", "of", "and",
                                        "nav", "point", "convoy", "asteroid", "laser", "credits"};
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < kSize) {
        s += words[rng() % 20];
        // About one separator in nine is a line break.
        s += rng() % 9 ? " " : "\n";
    }
    // The last word may run past the end, so the text is cut to the exact size.
    s.resize(kSize);
    return Bytes(s.begin(), s.end());
}

// Binary in the manner of meshes and images: little-endian floats and small integers with
// structure, plus some noise.
Bytes Binary() {
    std::mt19937 rng(2);
    Bytes out(kSize);
    // Records of 16 bytes, three floats and a tag; kSize is a multiple of 16, so they fill the
    // buffer.
    for (size_t i = 0; i + 16 <= kSize; i += 16) {
        // Two regular patterns and one noisy value. At i = 1600 the first is 623 * 0.25 = 155.75
        // and the second 100 % 61 = 39.
        float v[3] = {float(i % 977) * 0.25f, float((i / 16) % 61), float(rng() % 8)};
        memcpy(&out[i], v, 12);
        // The low part stays the same for 256 records and ends at 1023, so it never meets the top
        // byte, which is random in about a quarter of the records.
        uint32_t tag = uint32_t(i / 4096) | (rng() % 4 == 0 ? rng() : 0) << 24;
        memcpy(&out[i + 12], &tag, 4);
    }
    return out;
}

const Bytes& Data(int kind) {
    static const Bytes text = Text(), binary = Binary();
    return kind == 0 ? text : binary;
}

// Compressed blocks, made once per method and kind.
const Bytes& Packed(int method, int kind) {
    // An empty entry means not made yet. The first index is the method number, the second the
    // kind.
    static Bytes cache[4][2];
    Bytes& b = cache[method][kind];
    if (b.empty()) {
        const Bytes& src = Data(kind);
        std::unique_ptr<Compressor> c;
        // These numbers must agree with the ones the BM_ wrappers pass beside their codec type, or
        // a decoder gets another method's block.
        switch (method) {
        case 0: c = std::make_unique<NullCompressor>(); break;
        case 1: c = std::make_unique<LZSS>(); break;
        case 2: c = std::make_unique<LZHUF>(); break;
        default: c = std::make_unique<LZ4>(); break;
        }
        // Room for data that grows under compression; the next resize trims the block to the
        // length Compress returned.
        b.resize(src.size() * 3 + 1024);
        b.resize(c->Compress(b.data(), b.size(), src.data(), src.size()));
    }
    return b;
}

void Report(benchmark::State& state, int method, int kind) {
    // Throughput counts decoded bytes, so methods with different ratios compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    // Packed over original size: 0.25 means a quarter of the source, and lower is better.
    state.counters["ratio"] = double(Packed(method, kind).size()) / double(kSize);
}

template <class C>
void BM_Decode(benchmark::State& state, int method) {
    int kind = int(state.range(0));
    // Fetched ahead of the loop, so that making the source and compressing it stay untimed.
    const Bytes& packed = Packed(method, kind);
    Bytes out(kSize);
    for (auto _ : state) {
        C c;  // a new object per block, as the archive layer does
        int64_t n = c.Decompress(out.data(), out.size(), packed.data(), packed.size());
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the decoded bytes as read, so the writes to out are kept.
        benchmark::ClobberMemory();
    }
    state.SetLabel(kind == 0 ? "text" : "binary");
    Report(state, method, kind);
}

void BM_Stored(benchmark::State& s) { BM_Decode<NullCompressor>(s, 0); }
void BM_LZSS(benchmark::State& s) { BM_Decode<LZSS>(s, 1); }
void BM_LZHUF(benchmark::State& s) { BM_Decode<LZHUF>(s, 2); }
void BM_LZ4Framing(benchmark::State& s) { BM_Decode<LZ4>(s, 3); }

// The library's decoder straight on the block inside our framing.
void BM_LZ4DecompressSafe(benchmark::State& state) {
    int kind = int(state.range(0));
    const Bytes& packed = Packed(3, kind);
    Bytes out(kSize);
    for (auto _ : state) {
        // The LZ4 block starts after 4 bytes of framing, which are left out of both pointer and
        // length. The gap to BM_LZ4Framing is what our layer costs.
        int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data() + 4),
                                    reinterpret_cast<char*>(out.data()), int(packed.size() - 4), int(out.size()));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kind == 0 ? "text" : "binary");
    Report(state, 3, kind);
}

}  // namespace

BENCHMARK(BM_Stored)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZSS)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZHUF)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ4Framing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ4DecompressSafe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
