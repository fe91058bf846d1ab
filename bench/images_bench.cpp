// Image work side by side with peer libraries: PNG, JPEG and TGA loads against stb_image,
// DXT1 and DXT5 decoding against libsquish, resampling against stb_image_resize and the PNG
// writer against stb_image_write. Each benchmark times both in the same loop and reports
// ours/s, peer/s and ratio (ours / peer; above 1 is faster than the peer).
#include <benchmark/benchmark.h>
#include <squish.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "zr/archive/media.h"
#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/texcore/texcore.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

constexpr int kW = 256, kH = 256;

// A smooth picture with some noise (R, G, B, A bytes).
const std::vector<uint8_t>& Picture()
{
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(size_t(kW) * kH * 4);
        std::mt19937 rng(3);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                uint8_t* p = &v[size_t(y * kW + x) * 4];
                p[0] = uint8_t(x + (rng() & 7));
                p[1] = uint8_t(y ^ x);
                p[2] = uint8_t((x * y) >> 8);
                p[3] = 255;
            }
        return v;
    }();
    return px;
}

void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Encoded(const char* kind)
{
    std::vector<uint8_t> out;
    if (!strcmp(kind, "png"))
        stbi_write_png_to_func(Append, &out, kW, kH, 4, Picture().data(), kW * 4);
    else if (!strcmp(kind, "jpg"))
        stbi_write_jpg_to_func(Append, &out, kW, kH, 3, Picture().data(), 90);
    else
        stbi_write_tga_to_func(Append, &out, kW, kH, 4, Picture().data());
    return out;
}

// Times ours and the peer alternately and reports both rates and their ratio.
void SideBySide(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& peer)
{
    using clock = std::chrono::steady_clock;
    double oursTime = 0, peerTime = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        ours();
        auto t1 = clock::now();
        peer();
        auto t2 = clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        peerTime += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["ours/s"] = n / oursTime;
    state.counters["peer/s"] = n / peerTime;
    state.counters["ratio"] = peerTime / oursTime;
}

void Load(benchmark::State& state, const char* kind, int (GImage::*reader)(MediaFile*))
{
    const std::vector<uint8_t> file = Encoded(kind);
    SideBySide(
        state,
        [&] {
            void* copy = ZRmalloc(file.size());
            memcpy(copy, file.data(), file.size());
            MediaFile* f = MediaOpenMemory(copy, file.size());
            GImage img;
            benchmark::DoNotOptimize((img.*reader)(f));
            MediaClose(f);
        },
        [&] {
            int w, h, n;
            unsigned char* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
            benchmark::DoNotOptimize(p);
            stbi_image_free(p);
        });
}

void BM_LoadPNG(benchmark::State& state) { Load(state, "png", &GImage::loadpng); }
void BM_LoadJPEG(benchmark::State& state) { Load(state, "jpg", &GImage::loadjpg); }
void BM_LoadTGA(benchmark::State& state) { Load(state, "tga", &GImage::loadtga); }

void Decode(benchmark::State& state, bool dxt5)
{
    std::vector<uint8_t> blocks(size_t(kW / 4) * (kH / 4) * (dxt5 ? 16 : 8));
    std::mt19937 rng(9);
    for (auto& b : blocks)
        b = uint8_t(rng());
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    SideBySide(
        state, [&] { (dxt5 ? decompressDXT5 : decompressDXT1)(blocks.data(), out.data(), kW, kH, 2); },
        [&] { squish::DecompressImage(out.data(), kW, kH, blocks.data(), dxt5 ? squish::kDxt5 : squish::kDxt1); });
    benchmark::DoNotOptimize(out.data());
}

void BM_DecodeDXT1(benchmark::State& state) { Decode(state, false); }
void BM_DecodeDXT5(benchmark::State& state) { Decode(state, true); }

void BM_Resample(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kW) * kH * 4 * 4);
    SideBySide(
        state,
        [&] {
            GImage img;
            img.format = GIMAGE_8888;
            img.shift = 2;
            img.width = kW;
            img.height = kH;
            img.ptr = ZRmalloc(Picture().size());
            memcpy(img.ptr, Picture().data(), Picture().size());
            benchmark::DoNotOptimize(img.resample(kW * 3 / 2, kH * 3 / 2));
        },
        [&] {
            std::vector<uint8_t> copy = Picture();
            stbir_resize_uint8(copy.data(), kW, kH, 0, out.data(), kW * 3 / 2, kH * 3 / 2, 0, 4);
        });
}

void BM_WritePNG(benchmark::State& state)
{
    SideBySide(
        state, [&] { WritePNGFile("/tmp/kr_bench_ours.png", kW, kH, kW * 4, 32, Picture().data(), false, false); },
        [&] { stbi_write_png("/tmp/kr_bench_peer.png", kW, kH, 4, Picture().data(), kW * 4); });
    std::remove("/tmp/kr_bench_ours.png");
    std::remove("/tmp/kr_bench_peer.png");
}

}  // namespace

BENCHMARK(BM_LoadPNG);
BENCHMARK(BM_LoadJPEG);
BENCHMARK(BM_LoadTGA);
BENCHMARK(BM_DecodeDXT1);
BENCHMARK(BM_DecodeDXT5);
BENCHMARK(BM_Resample);
BENCHMARK(BM_WritePNG);
