// Image work side by side with peer libraries: PNG, JPEG and TGA loads against stb_image,
// DXT1 and DXT5 decoding against libsquish, resampling against stb_image_resize and the PNG
// writer against stb_image_write. Each benchmark times both in the same loop and reports
// ours/s, peer/s and ratio (ours / peer; above 1 is faster than the peer). The JPEG reader
// against libjpeg-turbo decoding straight into BGRA and the PNG writer against
// stb_image_write also run in alternating rounds (bench/peerrounds.h: "x_peer", our time over
// the peer's, lower is better).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/peerrounds.h"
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

// ---- in alternating rounds ----

// A picture of side × side (R, G, B, A) with smooth areas, edges and some noise.
std::vector<uint8_t> Smooth(int w, int h)
{
    std::vector<uint8_t> v(size_t(w) * size_t(h) * 4);
    std::mt19937 rng(5);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &v[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const bool panel = ((x / 96) + (y / 64)) % 3 == 0;
            p[0] = uint8_t(panel ? 40 : x * 255 / w + (rng() & 7));
            p[1] = uint8_t(panel ? 60 : (x ^ y) & 0xf0);
            p[2] = uint8_t(panel ? 90 : y * 255 / h);
            p[3] = 255;
        }
    return v;
}

std::vector<uint8_t> JpegFile(int side)
{
    const std::vector<uint8_t> px = Smooth(side, side);
    std::vector<uint8_t> rgb(size_t(side) * size_t(side) * 3);
    for (size_t i = 0, j = 0; i < px.size(); i += 4, j += 3)
        memcpy(&rgb[j], &px[i], 3);
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(Append, &out, side, side, 3, rgb.data(), 90);
    return out;
}

// libjpeg-turbo on its own: the file's bytes from memory, rows written as B, G, R, A straight
// into the picture's buffer, as many a call as the library gives.
void* LibjpegTurboBgra(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const size_t pitch = size_t(cinfo.output_width) * 4;
    auto* px = static_cast<uint8_t*>(malloc(pitch * cinfo.output_height));
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline, n = std::min<JDIMENSION>(16, cinfo.output_height - y);
        for (JDIMENSION i = 0; i < n; i++)
            rows[i] = px + pitch * (y + i);
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return px;
}

// Both sides start from a private copy of the file's bytes (ours hands it to the media layer).
void BM_JpegVsLibjpegTurbo(benchmark::State& state)
{
    const std::vector<uint8_t> file = JpegFile(int(state.range(0)));
    peerrounds::Run(
        state, 1,
        [&] {
            void* copy = ZRmalloc(file.size());
            memcpy(copy, file.data(), file.size());
            MediaFile* f = MediaOpenMemory(copy, file.size());
            GImage img;
            benchmark::DoNotOptimize(img.loadjpg(f));
            MediaClose(f);
        },
        [&] {
            void* copy = ZRmalloc(file.size());
            memcpy(copy, file.data(), file.size());
            void* px = LibjpegTurboBgra(static_cast<uint8_t*>(copy), file.size());
            benchmark::DoNotOptimize(px);
            free(px);
            ZRfree(copy);
        });
}

// The screenshot call: B, G, R, x rows of the frame read back bottom row first, written as an
// RGB file. The peer gets the same picture already as R, G, B rows (the conversion is not
// timed) and flips on writing.
void BM_ScreenshotPngVsStbImageWrite(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<uint8_t> rgba = Smooth(w, h);
    std::vector<uint8_t> bgrx(rgba.size()), rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
        bgrx[i] = rgba[i + 2];
        bgrx[i + 1] = rgba[i + 1];
        bgrx[i + 2] = rgba[i];
        bgrx[i + 3] = 0;
        memcpy(&rgb[j], &rgba[i], 3);
    }
    peerrounds::Run(
        state, 1, [&] { WritePNGFile("/tmp/kr_bench_ours.png", w, h, w * 4, 24, bgrx.data(), true, true); },
        [&] {
            stbi_flip_vertically_on_write(1);
            stbi_write_png("/tmp/kr_bench_peer.png", w, h, 3, rgb.data(), w * 3);
            stbi_flip_vertically_on_write(0);
        });
    std::remove("/tmp/kr_bench_ours.png");
    std::remove("/tmp/kr_bench_peer.png");
}

// R, G, B, A rows written as they are, both sides.
void BM_RgbaPngVsStbImageWrite(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t> rgba = Smooth(side, side);
    peerrounds::Run(
        state, 1,
        [&] { WritePNGFile("/tmp/kr_bench_ours.png", side, side, side * 4, 32, rgba.data(), false, false); },
        [&] { stbi_write_png("/tmp/kr_bench_peer.png", side, side, 4, rgba.data(), side * 4); });
    std::remove("/tmp/kr_bench_ours.png");
    std::remove("/tmp/kr_bench_peer.png");
}

}  // namespace

BENCHMARK(BM_JpegVsLibjpegTurbo)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenshotPngVsStbImageWrite)->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbaPngVsStbImageWrite)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPNG);
BENCHMARK(BM_LoadJPEG);
BENCHMARK(BM_LoadTGA);
BENCHMARK(BM_DecodeDXT1);
BENCHMARK(BM_DecodeDXT5);
BENCHMARK(BM_Resample);
BENCHMARK(BM_WritePNG);
