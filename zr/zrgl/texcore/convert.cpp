// Pixel conversions between the image formats, the bump-map maker and the mip halving filter.
#include <cmath>
#include <cstring>

#include "zr/zrgl/texcore/texcore.h"

namespace {

// Converts images between packed pixel formats, makes bump maps from height maps and halves images
// for mip levels. Callers can look up a conversion in formatconverter by source and destination
// format code; the entries share one signature, so they are interchangeable. The 16-bit and 32-bit
// conversions run through PerPixel with a small bit-shuffling lambda, and the bump entries forward
// to ConvertToDUDVL. PerPixel works on tightly packed pixels, whereas resampleNone honours the row
// sizes it is given. halveImage_ubyte stands apart from the table and takes its own layout
// parameters.
template <typename Src, typename Dst, typename F>
void PerPixel(void* dst, const void* src, int width, int height, F f)
{
    if (width <= 0 || height <= 0)
        return;
    const auto* s = static_cast<const Src*>(src);
    auto* d = static_cast<Dst*>(dst);
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; i++) {
        // Each pixel goes through a local copy. When 16-bit pixels widen to 32 bits the buffers
        // must not overlap, since writing pixel 0 would already overwrite source pixel 1.
        Src p;
        memcpy(&p, s + i, sizeof p);
        Dst q = Dst(f(uint32_t(p)));
        memcpy(d + i, &q, sizeof q);
    }
}

struct ConverterTable {
    // The first index is the source format and the second the destination. Pairs not set in the
    // constructor stay null, so an entry has to be tested before it is called.
    TexelConverter t[30][30] = {};
    constexpr ConverterTable()
    {
        t[0][0] = resampleNone;
        t[0][4] = resample565_888;
        t[1][1] = resampleNone;
        t[1][4] = resample555_888;
        t[2][2] = resampleNone;
        t[2][5] = resample1555_8888;
        t[3][3] = resampleNone;
        t[3][5] = resample4444_8888;
        t[4][0] = resample888_565;
        t[4][1] = resample888_555;
        t[4][4] = resampleNone;
        t[5][3] = resample8888_4444;
        t[5][5] = resampleNone;
        for (int code = 6; code <= 9; code++)
            t[code][code] = resampleNone;
        t[10][4] = bumpU8U8_888;
        // Codes 11 and 12 share one function; ConvertToDUDVL treats both as two bytes per pixel.
        t[11][4] = bumpU8V8L8_888;
        t[12][4] = bumpU8V8L8_888;
    }
};

// Being constexpr, the table is filled at compile time and does not depend on the order of static
// initialisation.
constexpr ConverterTable kTable{};

}  // namespace

const TexelConverter (&formatconverter)[30][30] = kTable.t;

void resampleNone(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes)
{
    if (height <= 0)
        return;
    // Equal row sizes allow one copy of the whole block, including any row padding.
    if (dstRowBytes == srcRowBytes) {
        memcpy(dst, src, size_t(height) * size_t(srcRowBytes));
        return;
    }
    // Whole source rows are copied, so dstRowBytes must be the larger of the two here. The gap at
    // the end of a destination row is left as it was.
    for (int y = 0; y < height; y++)
        memcpy(static_cast<uint8_t*>(dst) + size_t(y) * size_t(dstRowBytes),
               static_cast<const uint8_t*>(src) + size_t(y) * size_t(srcRowBytes), size_t(srcRowBytes));
}

void resample565_888(void* dst, const void* src, int width, int height, int, int)
{
    PerPixel<uint16_t, uint32_t>(dst, src, width, height, [](uint32_t p) {
        // Channels move to the top of their bytes and the low bits stay zero rather than being
        // filled: 0xFFFF becomes 0x00F8FCF8. The top byte is 0.
        return ((p & 0x1F) << 3) | ((p << 5) & 0xFC00) | ((p << 8) & 0xF80000);
    });
}

void resample555_888(void* dst, const void* src, int width, int height, int, int)
{
    PerPixel<uint16_t, uint32_t>(dst, src, width, height, [](uint32_t p) {
        // Bit 15 of the source is masked away, so 0x7FFF and 0xFFFF both give 0x00F8F8F8.
        return ((p & 0x1F) << 3) | ((p << 6) & 0xF800) | ((p << 9) & 0xF80000);
    });
}

void resample1555_8888(void* dst, const void* src, int width, int height, int, int)
{
    PerPixel<uint16_t, uint32_t>(dst, src, width, height, [](uint32_t p) {
        // The single alpha bit expands to 0 or 255; 0x8000 becomes 0xFF000000.
        return ((p & 0x1F) << 3) | ((p << 6) & 0xF800) | ((p << 9) & 0xF80000) |
               ((p & 0x8000) ? 0xFF000000u : 0u);
    });
}

void resample4444_8888(void* dst, const void* src, int width, int height, int, int)
{
    PerPixel<uint16_t, uint32_t>(dst, src, width, height, [](uint32_t p) {
        // Each nibble becomes the high half of a byte, so the largest alpha is 0xF0, not 0xFF.
        return ((p & 0xF) << 4) | ((p & 0xF0) << 8) | ((p & 0xF00) << 12) | ((p & 0xF000) << 16);
    });
}

void resample888_565(void* dst, const void* src, int width, int height, int, int)
{
    PerPixel<uint32_t, uint16_t>(dst, src, width, height, [](uint32_t p) {
        // Low bits are dropped without rounding: 0x00FF8040 gives 0xF800 | 0x400 | 8 = 0xFC08.
        return ((p >> 3) & 0x1F) | ((p >> 5) & 0x7E0) | ((p >> 8) & 0xF800);
    });
}

void resample888_555(void* dst, const void* src, int width, int height, int, int)
{
    PerPixel<uint32_t, uint16_t>(dst, src, width, height, [](uint32_t p) {
        // Bit 15 of the result stays 0, so white becomes 0x7FFF.
        return ((p >> 3) & 0x1F) | ((p >> 6) & 0x3E0) | ((p >> 9) & 0x7C00);
    });
}

void resample8888_4444(void* dst, const void* src, int width, int height, int, int)
{
    PerPixel<uint32_t, uint16_t>(dst, src, width, height, [](uint32_t p) {
        // Keeps the high nibble of each byte, which exactly undoes resample4444_8888.
        return ((p >> 4) & 0xF) | ((p >> 8) & 0xF0) | ((p >> 12) & 0xF00) | ((p >> 16) & 0xF000);
    });
}

void bumpU8U8_888(void* dst, const void* src, int width, int height, int, int)
{
    // The output row size is computed from width; the one passed by the caller is ignored.
    ConvertToDUDVL(src, width, height, 10, dst, width * 4);
}

void bumpU8V8L8_888(void* dst, const void* src, int width, int height, int, int)
{
    ConvertToDUDVL(src, width, height, 12, dst, width * 4);
}

// Treats the first byte of each source pixel as a height and stores the surface slope. Formats
// other than 10, 11 and 12 return with dst untouched.
void ConvertToDUDVL(const void* src, int width, int height, int format, void* dst, int dstRowBytes)
{
    int stride;
    if (format == 10)
        stride = 1;
    else if (format == 11 || format == 12)
        stride = 2;
    else
        return;
    if (width <= 0 || height <= 0)
        return;
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    // The masks wrap neighbours around the edges so the map tiles: with width 8, column -1 & 7 is
    // 7 and column 8 & 7 is 0. This requires both sides to be powers of two.
    const int wm = width - 1, hm = height - 1;
    auto H = [&](int row, int col) {
        return float(in[(size_t(row & hm) * size_t(width) + size_t(col & wm)) * size_t(stride)]) / 255.0f;
    };
    for (int i = 0; i < height; i++) {
        uint8_t* o = out + size_t(i) * size_t(dstRowBytes);
        const int P = i - 1, C = i, N = i + 1;
        for (int j = 0; j < width; j++) {
            const int L = j - 1, M = j, R = j + 1;
            // Sobel filter over the 3 x 3 neighbourhood: dx is right minus left and dy is the row
            // above minus the row below, with the middle samples weighted twice.
            float dx = (H(P, R) + 2 * H(C, R) + H(N, R)) - (H(P, L) + 2 * H(C, L) + H(N, L));
            float dy = (H(P, L) + 2 * H(P, M) + H(P, R)) - (H(N, L) + 2 * H(N, M) + H(N, R));
            // The constant 1 is the z component, so len is at least 1 and the divisions are
            // defined even on flat ground.
            float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            float nx = dx / len, ny = dy / len;
            nx = nx < -1.0f ? -1.0f : nx > 1.0f ? 1.0f : nx;
            ny = ny < -1.0f ? -1.0f : ny > 1.0f ? 1.0f : ny;
            float u = -nx, v = -ny;
            // Two-byte sources carry their second byte through unchanged; one-byte sources get
            // 255.
            o[j * 4 + 0] = stride == 2 ? in[(size_t(i) * size_t(width) + size_t(j)) * 2 + 1] : 255;
            // Maps -1 to 1 onto 0 to 254, so a flat area stores 127. A step with dx = 4 gives u of
            // about -0.97 and stores 3.
            o[j * 4 + 1] = uint8_t(int(std::floor((v + 1.0f) * 127.0f)));
            o[j * 4 + 2] = uint8_t(int(std::floor((u + 1.0f) * 127.0f)));
            o[j * 4 + 3] = 255;
        }
    }
}

// rowBytes describes the input; the output is packed at groupSize bytes per pixel. Bytes of a
// group beyond components are not written.
void halveImage_ubyte(int components, int width, int height, const uint8_t* in, uint8_t* out,
                      int rowBytes, int groupSize)
{
    // A 1 x 1 image has nothing left to halve, and out stays untouched.
    if (width <= 0 || height <= 0 || (width == 1 && height == 1))
        return;
    if (width == 1 || height == 1) {
        // One row or one column: average pairs along its length.
        const int n = (width == 1 ? height : width) / 2;
        // Distance between neighbours: a whole row in a single column, one pixel in a single row.
        const size_t step = width == 1 ? size_t(rowBytes) : size_t(groupSize);
        for (int i = 0; i < n; i++) {
            const uint8_t* a = in + size_t(2 * i) * step;
            const uint8_t* b = a + step;
            uint8_t* o = out + size_t(i) * size_t(groupSize);
            for (int c = 0; c < components; c++)
                o[c] = uint8_t((a[c] + b[c]) / 2);
        }
        return;
    }
    // Odd sides round down, so the last row or column is dropped: a width of 5 gives 2 and ignores
    // column 4.
    const int nw = width / 2, nh = height / 2;
    for (int y = 0; y < nh; y++) {
        const uint8_t* r0 = in + size_t(2 * y) * size_t(rowBytes);
        const uint8_t* r1 = r0 + rowBytes;
        uint8_t* o = out + size_t(y) * size_t(nw) * size_t(groupSize);
        for (int x = 0; x < nw; x++) {
            const uint8_t* a = r0 + size_t(2 * x) * size_t(groupSize);
            const uint8_t* b = a + groupSize;
            const uint8_t* c = r1 + size_t(2 * x) * size_t(groupSize);
            const uint8_t* d = c + groupSize;
            // Adding 2 rounds to nearest: 1, 2, 2, 2 averages to 9 / 4 = 2. The pair average above
            // truncates instead, so 1 and 2 give 1.
            for (int k = 0; k < components; k++)
                o[size_t(x) * size_t(groupSize) + size_t(k)] = uint8_t((a[k] + b[k] + c[k] + d[k] + 2) / 4);
        }
    }
}
