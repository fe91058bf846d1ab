// GTX files: "Kr4d" binary images and "GTX!" recipes that build a texture from other images.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/display/imageio.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// Bytes per stored pixel of a Kr4d type (0 for the 4-bit and unknown types).
int Kr4dPixelBytes(int type)
{
    switch (type) {
    case GIMAGE_888:
    case GIMAGE_8888:
        return 4;
    case GIMAGE_8bit:
    case GIMAGE_L8:
    case GIMAGE_BUMPU8V8:
        return 1;
    case GIMAGE_565:
    case GIMAGE_555:
    case GIMAGE_1555:
    case GIMAGE_4444:
    case GIMAGE_BUMPU5V5L6:
    case GIMAGE_BUMPU8V8L8:
        return 2;
    default:
        return 0;
    }
}

// Bits 1 to 4 of the flags hold the number of levels; bit 0 is the sRGB mark that Run sets. For
// flags 0x0B the field reads 5.
int LevelBits(uint32_t flags)
{
    return int((flags >> 1) & 15);
}

// A zero field counts as one level, so an image whose flags name no levels still gets room for its
// full-size pixels.
int Levels(uint32_t flags)
{
    const int n = LevelBits(flags);
    return n < 1 ? 1 : n;
}

// Replaces the level field and keeps the other bits: flags 0x0B with 3 levels become 0x01 | 0x06 =
// 0x07. The field holds 0 to 15, so 16 would wrap to 0.
uint32_t WithLevels(uint32_t flags, int levels)
{
    return (flags & ~0x1Eu) | ((uint32_t(levels) * 2) & 0x1E);
}

// Each level halves both sides, rounding down, and a side stops at 1: level 2 of an 8x2 image is
// 2x1, so 2 pixels.
size_t LevelPixels(int width, int height, int k)
{
    const size_t w = (width >> k) > 1 ? size_t(width >> k) : 1;
    const size_t h = (height >> k) > 1 ? size_t(height >> k) : 1;
    return w * h;
}

// Levels lie back to back, largest first, so an 8x2 image with three levels takes 16 + 4 + 2 = 22
// pixels.
size_t ChainPixels(int width, int height, int levels)
{
    size_t total = 0;
    for (int k = 0; k < levels; k++)
        total += LevelPixels(width, height, k);
    return total;
}

bool IsContainer(int format)
{
    return format == GIMAGE_DDS || format == GIMAGE_PVR || format == GIMAGE_KTX || format == GIMAGE_ARRAY ||
           format == GIMAGE_ASTC;
}

// Reads the pixels of a source image at their own size: 4-byte pixels as they are, 1-byte
// pixels as their own grey (opaque); 2-byte and container sources cannot be read this way.
class Source {
public:
    // A refused image leaves m_data null, which makes Readable false for every size. The object
    // borrows img.ptr, so it has to be built after decompress and resample, which free the buffer
    // they replace.
    explicit Source(const GImage& img)
    {
        if (!img.ptr || IsContainer(img.format) || img.width <= 0 || img.height <= 0)
            return;
        if (img.shift != 0 && img.shift != 2)
            return;
        m_data = static_cast<const uint8_t*>(img.ptr);
        m_bytes = img.shift == 2 ? 4 : 1;
        // Counts the whole level chain that the flags name, not level 0 alone, so LuminanceAlpha
        // and ColourAlpha can read on into the lower levels with one running index.
        m_pixels = img.ChainBytes() / size_t(m_bytes);
    }
    // Get, Avg and Byte check no range; a caller must first ask here for the number of pixels it
    // is going to read.
    bool Readable(size_t pixels) const { return m_data && pixels <= m_pixels; }
    // Blue, green, red, alpha of pixel i.
    void Get(size_t i, uint8_t px[4]) const
    {
        if (m_bytes == 4) {
            memcpy(px, m_data + i * 4, 4);
        } else {
            px[0] = px[1] = px[2] = m_data[i];
            px[3] = 255;
        }
    }
    // Integer mean of the three colour bytes, rounded down, with alpha left out: 10, 20 and 31
    // give 61 / 3 = 20.
    int Avg(size_t i) const
    {
        if (m_bytes == 1)
            return m_data[i];
        const uint8_t* p = m_data + i * 4;
        return (p[0] + p[1] + p[2]) / 3;
    }
    uint8_t Byte(size_t i) const { return m_bytes == 1 ? m_data[i] : m_data[i * 4]; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_pixels = 0;
    int m_bytes = 0;
};

// Rebuilds the third component of a unit normal from two components stored as bytes. For 128, 128
// the root is just under 1 and the scaled value 254.998; the added 0.01 lifts it to 255 before
// truncation. For 255, 255 the vector is longer than 1, q is -1, and the clamp gives 127 instead
// of the root of a negative number.
int Z(int x, int y)
{
    const float u = float(x) / 255.0f - 0.5f, v = float(y) / 255.0f - 0.5f;
    const float q = 1.0f - (2 * u) * (2 * u) - (2 * v) * (2 * v);
    const float root = q < 0.0f ? 0.0f : std::sqrt(q);
    return int((root + 1.0f) * 0.5f * 255.0f + 0.01f);
}

// The largest overlay factor of a recipe (its magnitude); 255 times it stays an integer that
// multiplies a colour difference without overflow.
constexpr double kMaxOverlayFactor = 256.0;

// Mixes the doubled product m and its inverse s on a 16-bit scale, then moves the result towards a
// by k / 256. With a = 200 and b = 100, m is 40000, s is 48485, f is 189 and r becomes 180; k = 0
// keeps 180, while k = 255 adds (255 * 20) >> 8 = 19 and gives 199. The final clamp is needed
// because a k above 255 can overshoot the byte range.
int Overlay(int a, int b, int k)
{
    const int s = 65535 - 2 * (255 - b) * (255 - a);
    const int m = 2 * a * b;
    const int f = (a >= 128 ? s : m) >> 8;
    int r = (s * f + (255 - f) * m) >> 16;
    r = r + ((k * (a - r)) >> 8);
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

// Recipes load their images through loadfile, which may reach another recipe: a recipe that
// names itself must not recurse without end.
thread_local int t_recipeDepth = 0;
constexpr int kMaxRecipeDepth = 16;

// Builds one target image from one recipe and is used once. Run reads the option lines, loads the
// first image into m_a and picks one builder by target format; the builder loads any further
// images itself. Builders return 0 or -1, and after a failure the target may already hold a new
// size or format.
class Recipe {
public:
    Recipe(GImage& target, MediaFile* file) : m_t(target), m_file(file) {}
    int Run();

private:
    // The next line; false at the end of the file.
    bool NextLine()
    {
        if (!MediaGetLine(m_line, 255, m_file)) {
            // An empty line makes the later keyword tests miss and keeps the previous line from
            // being taken for a path.
            m_line[0] = 0;
            return false;
        }
        return true;
    }
    void Resize(size_t bytes)
    {
        GImage& img = m_t;
        // At least one byte is requested so that a size of 0 still yields a buffer. Zeroing
        // matters because levels without a source file are not written afterwards.
        img.ptr = ZRrealloc(img.ptr, bytes ? bytes : 1);
        ZRASSERT(img.ptr);
        memset(img.ptr, 0, bytes);
    }
    void FreePalette()
    {
        if (m_t.palette)
            ZRfree(m_t.palette);
        m_t.palette = nullptr;
    }
    void SizeFrom(const GImage& a)
    {
        m_t.width = a.width;
        m_t.height = a.height;
    }
    int Luminance();
    int LuminanceAlpha();
    int Bump8();
    int Bump16();
    int Array();
    int Container();
    int Colour888();
    int ColourAlpha();
    // The level files of T 8 and T 4: loads each following path into A and hands its pixels
    // to fill(k, source); answers the number of levels filled.
    template <typename Fill>
    int LevelFiles(int levels, bool havePath, Fill fill);

    GImage& m_t;
    MediaFile* m_file;
    char m_line[256] = {};
    char m_pathB[256] = {};
    bool m_haveB = false;
    // 0 leaves the pixels alone; 1 takes one normal component from alpha, 2 expects both
    // components in the red and green bytes.
    int m_normalMode = 0;
    // A negative value, as here, means no overlay blend.
    float m_overlay = -1.0f;
    // Builders may hand m_a's buffer to the target; they then clear m_a.ptr so that the buffer has
    // a single owner.
    GImage m_a, m_b;
};

// The first path is m_pathB, and each later one is read from the recipe only after the level
// before it was filled, so the filled levels have no gaps. The count starts at 1 for level 0,
// which the caller must have copied already: the first pass frees m_a's buffer.
template <typename Fill>
int Recipe::LevelFiles(int levels, bool havePath, Fill fill)
{
    int filled = 1;
    char path[256];
    strcpy(path, m_pathB);
    for (int k = 1; k < levels && havePath; k++) {
        // Each level file is read into an empty image (a reader fills held pixels only at
        // their own size).
        m_a.FreeBuffers();
        m_a.width = m_a.height = m_a.bpp = m_a.shift = m_a.format = m_a.count = 0;
        m_a.flags = 0;
        if (m_a.loadfile(path) < 0)
            break;
        Source src(m_a);
        const size_t need = LevelPixels(m_t.width, m_t.height, k);
        if (!src.Readable(need))
            break;
        fill(k, src, need);
        filled++;
        havePath = NextLine();
        strcpy(path, m_line);
    }
    return filled;
}

int Recipe::Luminance()
{
    Source a(m_a);
    const size_t n0 = size_t(m_a.width) * size_t(m_a.height);
    if (!a.Readable(n0))
        return -1;
    SizeFrom(m_a);
    m_t.bpp = 8;
    m_t.shift = 0;
    m_t.count = m_a.count;
    FreePalette();
    const int levels = Levels(m_t.flags);
    Resize(ChainPixels(m_t.width, m_t.height, levels));
    auto* out = static_cast<uint8_t*>(m_t.ptr);
    for (size_t i = 0; i < n0; i++)
        out[i] = uint8_t(a.Avg(i));
    // start[k] is the pixel offset of level k: a 4x4 target with three levels gives 0, 16, 20 and,
    // as the end, 21.
    std::vector<size_t> start(size_t(levels) + 1, 0);
    for (int k = 0; k < levels; k++)
        start[size_t(k) + 1] = start[size_t(k)] + LevelPixels(m_t.width, m_t.height, k);
    const int filled = LevelFiles(levels, m_haveB, [&](int k, const Source& src, size_t need) {
        for (size_t i = 0; i < need; i++)
            out[start[size_t(k)] + i] = uint8_t(src.Avg(i));
    });
    // The flags must not promise levels that were not filled: three wanted levels with one usable
    // level file leave filled at 2.
    if (filled < levels)
        m_t.flags = WithLevels(m_t.flags, filled);
    return 0;
}

// Interleaves two images as byte pairs, A's grey first and B's second, for every level that both
// sources hold.
int Recipe::LuminanceAlpha()
{
    if (m_b.loadfile(m_pathB) < 0)
        return -1;
    SizeFrom(m_a);
    m_t.bpp = 16;
    m_t.shift = 1;
    m_t.count = m_a.count;
    FreePalette();
    int levels = Levels(m_t.flags);
    m_b.resample(m_a.width, m_a.height);
    // resample refuses some formats and then leaves the size alone, so the sizes are compared
    // instead of trusting the call.
    if (m_a.width != m_b.width || m_a.height != m_b.height)
        return -1;
    Source a(m_a), b(m_b);
    // The sources are read on level after level as far as they hold pixels.
    int filled = 0;
    // A resized B has lost its level bits and offers one level, so filled ends at 1 even when A
    // holds more.
    while (filled < levels && a.Readable(ChainPixels(m_t.width, m_t.height, filled + 1)) &&
           b.Readable(ChainPixels(m_t.width, m_t.height, filled + 1)))
        filled++;
    if (filled == 0)
        return -1;
    if (filled < levels)
        m_t.flags = WithLevels(m_t.flags, filled);
    const size_t n = ChainPixels(m_t.width, m_t.height, filled);
    Resize(n * 2);
    auto* out = static_cast<uint8_t*>(m_t.ptr);
    const bool a8 = m_a.format == GIMAGE_L8, b8 = m_b.format == GIMAGE_L8;
    for (size_t i = 0; i < n; i++) {
        out[i * 2] = uint8_t(a8 ? a.Byte(i) : a.Avg(i));
        out[i * 2 + 1] = uint8_t(b8 ? b.Byte(i) : b.Avg(i));
    }
    return 0;
}

int Recipe::Bump8()
{
    SizeFrom(m_a);
    m_t.flags = WithLevels(m_t.flags, 0);  // one level is stored
    // An image that is already L8 gives its buffer away without a copy; m_a.ptr is cleared so that
    // it is not owned twice.
    if (m_a.format == GIMAGE_L8 && m_a.ptr) {
        if (m_t.ptr)
            ZRfree(m_t.ptr);
        m_t.ptr = m_a.ptr;
        m_a.ptr = nullptr;
        m_t.bpp = 8;
        m_t.shift = 0;
        return 0;
    }
    // Leaves anything but a DDS image unchanged; a container that stays compressed is then refused
    // by Source.
    m_a.decompress(0);
    Source a(m_a);
    const size_t n = size_t(m_a.width) * size_t(m_a.height);
    if (!a.Readable(n))
        return -1;
    m_t.bpp = 8;
    m_t.shift = 0;
    Resize(n);
    auto* out = static_cast<uint8_t*>(m_t.ptr);
    for (size_t i = 0; i < n; i++)
        out[i] = uint8_t(a.Avg(i));
    return 0;
}

int Recipe::Bump16()
{
    SizeFrom(m_a);
    m_t.flags = WithLevels(m_t.flags, 0);
    // An L8A8 image already has the two-byte layout, so its buffer is moved over and the second
    // path is not loaded.
    if (m_a.format == GIMAGE_L8A8 && m_a.ptr) {
        if (m_t.ptr)
            ZRfree(m_t.ptr);
        m_t.ptr = m_a.ptr;
        m_a.ptr = nullptr;
        m_t.bpp = 16;
        m_t.shift = 1;
        return 0;
    }
    if (m_b.loadfile(m_pathB) < 0)
        return -1;
    m_a.decompress(0);
    m_b.decompress(0);
    const size_t n = size_t(m_a.width) * size_t(m_a.height);
    Source a(m_a), b(m_b);
    if (m_b.width != m_a.width || m_b.height != m_a.height || !a.Readable(n) || !b.Readable(n))
        return -1;
    SizeFrom(m_a);
    m_t.bpp = 16;
    m_t.shift = 1;
    Resize(n * 2);
    auto* out = static_cast<uint8_t*>(m_t.ptr);
    for (size_t i = 0; i < n; i++) {
        uint8_t px[4];
        b.Get(i, px);
        // The first byte averages A's grey with B's blue and green, the second is B's red: grey 90
        // with blue 30, green 60 and red 200 gives 60 and 200.
        out[i * 2] = uint8_t((a.Avg(i) + px[0] + px[1]) / 3);
        out[i * 2 + 1] = px[2];
    }
    return 0;
}

int Recipe::Array()
{
    // Allocated with new[] because Run releases the pixels of an array image with delete[]. Both
    // elements exist even when the second load fails; count then stays 1.
    auto* images = new GImage[2];
    images[0].take(m_a);
    m_t.count = 1;
    if (images[1].loadfile(m_pathB) >= 0)
        m_t.count = 2;
    if (m_t.ptr)
        ZRfree(m_t.ptr);
    m_t.ptr = images;
    m_t.width = images[0].width;
    m_t.height = images[0].height;
    m_t.bpp = 32;
    return 0;
}

// Moves a DDS or PVR image over as it is, with no conversion; a source of another format fails.
int Recipe::Container()
{
    const int wanted = m_t.format == GIMAGE_PVR ? GIMAGE_PVR : GIMAGE_DDS;
    if (m_a.format != wanted || !m_a.ptr)
        return -1;
    SizeFrom(m_a);
    m_t.bpp = m_a.bpp;
    m_t.shift = m_a.shift;
    if (m_t.ptr)
        ZRfree(m_t.ptr);
    m_t.ptr = m_a.ptr;
    m_a.ptr = nullptr;
    m_t.count = m_a.count;
    // A's level bits are taken here because Run masks them out when it merges A's flags.
    m_t.flags = WithLevels(m_t.flags, LevelBits(m_a.flags));
    return 0;
}

int Recipe::Colour888()
{
    const bool dds = m_a.format == GIMAGE_DDS, pvr = m_a.format == GIMAGE_PVR;
    SizeFrom(m_a);
    m_t.bpp = 24;
    m_t.shift = 2;
    m_t.count = m_a.count;
    FreePalette();
    int levels = Levels(m_t.flags);
    if (pvr) {
        Resize(ChainPixels(m_t.width, m_t.height, levels) * 4 - LevelPixels(m_t.width, m_t.height, 0) * 4);
        return 0;
    }
    if (dds) {
        // Level 0 is dropped: the chain needs a level 1 inside the file.
        levels = imageio::DdsLevelsInside(m_a, levels);
        if (levels < 2)
            return -1;
        const int w = m_a.width > 1 ? m_a.width / 2 : 1, h = m_a.height > 1 ? m_a.height / 2 : 1;
        // The output chain starts at A's level 1: an 8x8 file with four levels gives a 4x4 image
        // of 16 + 4 + 1 = 21 pixels.
        const size_t n = ChainPixels(w, h, levels - 1);
        Resize(n * 4);
        if (decompressDXTChain(static_cast<const uint8_t*>(m_a.ptr), m_t.ptr, m_a.width, m_a.height, 2, levels, 1) ==
            GIMAGE_DDS)
            return -1;
        m_t.width = w;
        m_t.height = h;
        // The count copied from A was the byte length of the DDS file, which means nothing for
        // decoded pixels.
        m_t.count = 0;
        m_t.flags = WithLevels(m_t.flags, levels - 1);
        auto* px = static_cast<uint8_t*>(m_t.ptr);
        for (size_t i = 0; i < n; i++, px += 4) {
            if (m_normalMode == 2 && m_t.format == GIMAGE_DDS) {
                // Alpha has to take byte 2 before byte 2 is overwritten: bytes 0, 90, 200, 255
                // become 90, 90, 90, 200.
                px[3] = px[2];
                px[0] = px[1];
                px[2] = px[1];
            } else if (m_normalMode == 2) {
                px[3] = 255;
                px[0] = uint8_t(Z(px[2], px[1]));
            } else if (m_normalMode == 1) {
                // The component in alpha must be moved before alpha is set to 255, and before Z
                // reads it from byte 2.
                px[2] = px[3];
                px[3] = 255;
                px[0] = uint8_t(Z(px[2], px[1]));
            }
        }
        if (m_normalMode == 2 && m_t.format == GIMAGE_DDS) {
            size_t size = 0;
            uint8_t* encoded = compressDXT5Chain(w, h, m_t.ptr, levels - 1, size);
            ZRfree(m_t.ptr);
            m_t.ptr = encoded;
            // For a DDS image count is the byte length, which ChainBytes relies on.
            m_t.count = int32_t(size);
        }
        return 0;
    }
    Source a(m_a);
    const size_t n0 = size_t(m_a.width) * size_t(m_a.height);
    if (!a.Readable(n0))
        return -1;
    Resize(ChainPixels(m_t.width, m_t.height, levels) * 4);
    auto* out = static_cast<uint8_t*>(m_t.ptr);
    for (size_t i = 0; i < n0; i++)
        a.Get(i, out + i * 4);
    std::vector<size_t> start(size_t(levels) + 1, 0);
    for (int k = 0; k < levels; k++)
        start[size_t(k) + 1] = start[size_t(k)] + LevelPixels(m_t.width, m_t.height, k);
    const int filled = LevelFiles(levels, m_haveB, [&](int k, const Source& src, size_t need) {
        // start counts pixels, hence the factor 4 on the byte offset.
        for (size_t i = 0; i < need; i++)
            src.Get(i, out + (start[size_t(k)] + i) * 4);
    });
    if (filled < levels)
        m_t.flags = WithLevels(m_t.flags, filled);
    return 0;
}

int Recipe::ColourAlpha()
{
    if (m_b.loadfile(m_pathB) < 0)
        return -1;
    SizeFrom(m_a);
    m_t.bpp = 32;
    m_t.shift = 2;
    m_t.count = m_a.count;
    FreePalette();
    // Decompression comes before resampling, since resample takes only 888, 8888 and L8 pixels.
    m_a.decompress(0);
    m_b.decompress(0);
    if (IsContainer(m_a.format) || IsContainer(m_b.format))
        return -1;
    m_b.resample(m_a.width, m_a.height);
    // The smaller level count wins and replaces whatever numlevels= had set. If B was resized its
    // field is 0, so just level 0 is stored.
    const int e = LevelBits(m_a.flags) < LevelBits(m_b.flags) ? LevelBits(m_a.flags) : LevelBits(m_b.flags);
    m_t.flags = WithLevels(m_t.flags, e);
    if (m_a.width != m_b.width || m_a.height != m_b.height)
        return -1;
    SizeFrom(m_a);
    const size_t n = ChainPixels(m_t.width, m_t.height, e < 1 ? 1 : e);
    Source a(m_a), b(m_b);
    if (!a.Readable(n) || !b.Readable(n))
        return -1;
    Resize(n * 4);
    auto* out = static_cast<uint8_t*>(m_t.ptr);
    const int fa = m_a.format, fb = m_b.format;
    const bool overlay = m_overlay >= 0.0f;
    const int k = int(m_overlay * 255.0f);
    // These pairs take alpha straight from B and ignore the overlay. The list must match the first
    // four tests in the loop; otherwise the target could be marked 888 while alpha is still being
    // written.
    const bool special = (fa == GIMAGE_888 && (fb == GIMAGE_L8 || fb == GIMAGE_8888)) ||
                         (fa == GIMAGE_L8 && (fb == GIMAGE_L8 || fb == GIMAGE_888));
    if (!special && overlay)
        m_t.format = GIMAGE_888;
    for (size_t i = 0; i < n; i++) {
        uint8_t pa[4], pb[4];
        a.Get(i, pa);
        b.Get(i, pb);
        uint8_t* o = out + i * 4;
        o[0] = pa[0];
        o[1] = pa[1];
        o[2] = pa[2];
        if (fa == GIMAGE_888 && fb == GIMAGE_L8)
            o[3] = b.Byte(i);
        else if (fa == GIMAGE_888 && fb == GIMAGE_8888)
            o[3] = pb[3];
        else if (fa == GIMAGE_L8 && fb == GIMAGE_L8)
            o[3] = b.Byte(i);
        else if (fa == GIMAGE_L8 && fb == GIMAGE_888)
            o[3] = uint8_t(b.Avg(i));
        else if (overlay) {
            for (int c = 0; c < 3; c++)
                o[c] = uint8_t(Overlay(pa[c], pb[c], k));
            o[3] = 0;
        } else
            o[3] = uint8_t(b.Avg(i));
    }
    return 0;
}

// Option lines are optional but their order is fixed: each test either consumes the current line
// and reads the next or leaves it for the following test. The first line that no remaining test
// consumes is the path of A, and the line after it that of B.
int Recipe::Run()
{
    // The pixels the target held are replaced by what the recipe builds.
    if (m_t.ptr) {
        // The release has to match the allocation, so the old format is tested before it is reset
        // below.
        if (m_t.format == GIMAGE_ARRAY)
            delete[] static_cast<GImage*>(m_t.ptr);
        else
            ZRfree(m_t.ptr);
        m_t.ptr = nullptr;
    }
    m_t.format = GIMAGE_8888;
    NextLine();  // the rest of the "GTX!" line
    NextLine();
    {
        char name[256];
        strcpy(name, m_line);
        // An optional number may follow the name: "GIMAGE_L8 2.5" sets formatparam to 2.5 and
        // leaves the bare name for the lookup.
        char* space = strchr(name, ' ');
        if (space) {
            *space = 0;
            m_t.formatparam = float(atof(space + 1));
        }
        m_t.format = GImageFormatByName(name);
    }
    NextLine();
    if (const char* q = strstr(m_line, "quality=")) {
        q += 8;
        while (*q == ' ')
            q++;
        // Any other text, "High" included, gives 0.
        m_t.quality = !strcmp(q, "Very Low") ? 3 : !strcmp(q, "Low") ? 2 : !strcmp(q, "Medium") ? 1
                    : !strcmp(q, "Very High") ? -1 : 0;
        NextLine();
    }
    if (strstr(m_line, "sRGB")) {
        m_t.flags |= 1;
        NextLine();
    }
    if (!strcmp(m_line, "deswizzlenormal")) {
        m_normalMode = 1;
        NextLine();
    } else if (!strcmp(m_line, "deswizzlenormal_BC5")) {
        m_normalMode = 2;
        NextLine();
    }
    if (const char* n = strstr(m_line, "numlevels=")) {
        m_t.flags |= (uint32_t(atoi(n + 10)) * 2) & 0x1E;
        NextLine();
    }
    if (const char* o = strstr(m_line, "overlayblend=")) {
        // The factor scales a colour difference in integers: one beyond the bound (or no
        // number at all) would overflow them.
        const double factor = atof(o + 13);
        // Written as a negated range because comparisons with NaN are false, so NaN is refused as
        // well.
        if (!(factor >= -kMaxOverlayFactor && factor <= kMaxOverlayFactor)) {
            printf("GTX recipe: overlayblend=%s refused: the factor goes from %g to %g\n", o + 13, -kMaxOverlayFactor,
                   kMaxOverlayFactor);
            fflush(stdout);
            return -1;
        }
        m_overlay = float(factor);
        NextLine();
    }
    char pathA[256];
    // Copied out because NextLine reuses m_line for the second path.
    strcpy(pathA, m_line);
    m_haveB = NextLine();
    strcpy(m_pathB, m_line);
    if (m_a.loadfile(pathA) < 0)
        return -1;

    const int target = m_t.format;
    int result;
    switch (target) {
    case GIMAGE_L8:
        result = Luminance();
        break;
    case GIMAGE_L8A8:
        result = LuminanceAlpha();
        break;
    case GIMAGE_BUMPU8V8:
        // Returning directly skips the merge of A's formatparam and flags below; the bump and
        // array targets all do this.
        return Bump8();
    case GIMAGE_BUMPU5V5L6:
    case GIMAGE_BUMPU8V8L8:
        return Bump16();
    case GIMAGE_ARRAY:
        return Array();
    case GIMAGE_PVR:
        result = Container();
        break;
    case GIMAGE_DDS:
        // DDS data is decoded and encoded again only for the BC5 normal mode; otherwise the file
        // image moves over unchanged.
        result = m_normalMode == 2 ? Colour888() : Container();
        break;
    case GIMAGE_888:
        result = Colour888();
        break;
    default:
        result = ColourAlpha();
        break;
    }
    if (result < 0)
        return result;
    m_t.formatparam = m_a.formatparam;
    // A's level bits say how many levels A holds, not the target: only its other bits join.
    m_t.flags |= m_a.flags & ~0x1Eu;
    return 0;
}

// After the magic come five little-endian 32-bit values (compression, width, height, type, palette
// count), then three bytes per palette entry, then the pixels.
int LoadKr4d(GImage& img, MediaFile* file)
{
    uint8_t h[20];
    if (MediaRead(h, sizeof h, file) != sizeof h)
        return -1;
    const uint32_t compression = imageio::Le32(h), fileWidth = imageio::Le32(h + 4), fileHeight = imageio::Le32(h + 8);
    const int32_t type = int32_t(imageio::Le32(h + 12));
    const uint32_t paletteCount = imageio::Le32(h + 16);
    std::vector<uint8_t> data;
    if (!imageio::ReadRest(file, data))
        return -1;
    // The 64-bit product cannot wrap, so the palette copy and the start of the pixels stay inside
    // data.
    if (uint64_t(paletteCount) * 3 > data.size())
        return -1;
    const int bytes = Kr4dPixelBytes(type);
    // Pixels are decoded at the file's size only: into a fresh image, or one of that size.
    if (img.ptr && (int64_t(fileWidth) != img.width || int64_t(fileHeight) != img.height))
        return -1;
    const bool known = bytes > 0 || type == GIMAGE_4bit;
    // The limit is inclusive: 16384 x 16384 at 4 bytes is exactly the 1 << 30 bytes allowed.
    if (known && !imageio::SizeFits(fileWidth, fileHeight, bytes == 4 ? 2 : bytes == 2 ? 1 : 0))
        return -1;
    if (paletteCount) {
        img.count = int32_t(paletteCount);
        if (img.palette)
            ZRfree(img.palette);
        img.palette = static_cast<unsigned char*>(ZRmalloc(size_t(paletteCount) * 3));
        memcpy(img.palette, data.data(), size_t(paletteCount) * 3);
    }
    const uint8_t* in = data.data() + size_t(paletteCount) * 3;
    const uint8_t* end = data.data() + data.size();
    if (!img.ptr) {
        img.width = int32_t(fileWidth);
        img.height = int32_t(fileHeight);
    }
    img.format = type;
    if (type == 9 || type > 12 || type < 0) {
        printf("ERROR! unknown GTX file format\n");
        fflush(stdout);
        return -1;  // no pixels: a failure, as the line says
    }
    if (compression != 1 && compression != 2) {
        // No pixels could be read: refused, rather than a blank image of the file's size
        // (up to a gigabyte) counted as loaded.
        printf("ERROR! unknown GTX compression %u\n", compression);
        fflush(stdout);
        return -1;
    }
    const size_t count = size_t(fileWidth) * size_t(fileHeight);
    if (type == GIMAGE_4bit) {
        img.bpp = 4;
        img.shift = 0;
        if (!img.ptr) {
            img.ptr = ZRmalloc(count / 2 ? count / 2 : 1);
            memset(img.ptr, 0, count / 2 ? count / 2 : 1);
        }
        if (compression == 2)
            printf("Error: 4bit compressed currently not supported due to laziness.\n");
        else if (compression == 1)
            printf("Error: 4bit raw currently not supported due to laziness.\n");
        fflush(stdout);
        return 0;
    }
    // 888 pixels are stored in 4 bytes but reported as 24 bits.
    img.bpp = bytes * 8 == 32 ? (type == GIMAGE_888 ? 24 : 32) : bytes * 8;
    img.shift = bytes == 4 ? 2 : bytes == 2 ? 1 : 0;
    if (compression == 1 && uint64_t(end - in) < uint64_t(count) * uint64_t(bytes))
        return -1;
    // A packet covers at most 128 pixels and takes at least 1 + bytes bytes. A 256x256 image of
    // 4-byte pixels thus needs 512 * 5 = 2560 bytes; less is refused before the pixel buffer is
    // allocated.
    if (compression == 2 && uint64_t(end - in) < (uint64_t(count) + 127) / 128 * uint64_t(1 + bytes))
        return -1;
    if (!img.ptr) {
        img.ptr = ZRmalloc(count * size_t(bytes));
        memset(img.ptr, 0, count * size_t(bytes));
    }
    auto* out = static_cast<uint8_t*>(img.ptr);
    if (compression == 1) {
        memcpy(out, in, count * size_t(bytes));
    } else if (compression == 2) {
        // Packets run on from row to row and stop at the last pixel.
        size_t done = 0;
        while (done < count && in < end) {
            // The low seven bits hold the length minus one and the high bit marks a repeated
            // pixel: 0x83 repeats the next pixel four times, 0x03 is followed by four separate
            // pixels.
            const int control = *in++;
            const size_t n = size_t(control & 0x7F) + 1;
            if (control & 0x80) {
                // Data that ends early still counts as loaded; the remaining pixels keep their
                // former content, which is 0 in a fresh buffer.
                if (end - in < bytes)
                    break;
                for (size_t k = 0; k < n && done < count; k++, done++)
                    memcpy(out + done * size_t(bytes), in, size_t(bytes));
                in += bytes;
            } else {
                for (size_t k = 0; k < n && done < count; k++, done++) {
                    if (end - in < bytes)
                        return 0;
                    memcpy(out + done * size_t(bytes), in, size_t(bytes));
                    in += bytes;
                }
            }
        }
    }
    return 0;
}

}  // namespace

// The first four bytes choose the reader. Binary images cannot load other files, so only recipes
// count towards the nesting depth.
int GImage::loadgtx(MediaFile* file)
{
    char magic[4];
    if (MediaRead(magic, 4, file) != 4)
        return -1;
    if (!memcmp(magic, "Kr4d", 4))
        return LoadKr4d(*this, file);
    if (memcmp(magic, "GTX!", 4) != 0)
        return -1;
    // Tested before the increment, so a refused recipe leaves the counter balanced.
    if (t_recipeDepth >= kMaxRecipeDepth)
        return -1;
    t_recipeDepth++;
    int result;
    {
        Recipe recipe(*this, file);
        result = recipe.Run();
    }
    t_recipeDepth--;
    return result;
}
