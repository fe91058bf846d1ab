// Image files: GImage::loadfile with its JPEG and PNG readers over the media layer.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#ifndef JCS_EXTENSIONS
#error "the JPEG reader needs a libjpeg with the extended colour spaces (B, G, R, A output)"
#endif

#include "zr/archive/media.h"
#include "zr/display/gimage.h"
#include "zr/display/imageio.h"
#include "zr/kernel/zrmalloc.h"

namespace {

using imageio::SizeFits;

// ---- JPEG ----

struct JpegSource {
    jpeg_source_mgr pub;
    MediaFile* file;
    JOCTET buffer[4096];
    bool startOfFile;
};

void JpegInitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true;
}

boolean JpegFillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t n = size_t(MediaRead(src->buffer, sizeof src->buffer, src->file));
    if (n == 0) {
        if (src->startOfFile)
            throw 123u;  // an empty file
        printf("JWRN_JPEG_EOF\n");
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = false;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        JpegFillInput(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void JpegTermSource(j_decompress_ptr) {}

void JpegErrorExit(j_common_ptr cinfo)
{
    printf("jpg error exit: msg=%d, ", cinfo->err->msg_code);
    for (int i = 0; i < 8; i++)
        printf(" 0x%08x", unsigned(cinfo->err->msg_parm.i[i]));
    printf("\n");
    jpeg_destroy(cinfo);
    printf("throwing 124.\n");
    fflush(stdout);
    throw 124u;
}

// Warnings of a damaged file are written once per file, whatever the library's trace level;
// trace messages are not written.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->num_warnings++ == 0)
        cinfo->err->output_message(cinfo);
}

void JpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    printf("%s\n", text);
}

// ---- PNG ----

void PngError(png_structp, png_const_charp message)
{
    printf("Failed to load png: %s\nthrowing 125.\n", message);
    fflush(stdout);
    throw 125u;
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<MediaFile*>(png_get_io_ptr(png));
    if (MediaRead(data, length, file) != length)
        png_error(png, "Read Error");
}

}  // namespace

int GImage::loadjpg(MediaFile* file)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    JpegSource* src = nullptr;
    bool created = false;
    try {
        cinfo.err = jpeg_std_error(&jerr);
        jerr.error_exit = JpegErrorExit;
        jerr.output_message = JpegOutputMessage;
        jerr.emit_message = JpegEmitMessage;
        jpeg_create_decompress(&cinfo);
        created = true;
        src = new JpegSource;
        src->file = file;
        src->startOfFile = true;
        src->pub.init_source = JpegInitSource;
        src->pub.fill_input_buffer = JpegFillInput;
        src->pub.skip_input_data = JpegSkipInput;
        src->pub.resync_to_restart = jpeg_resync_to_restart;
        src->pub.term_source = JpegTermSource;
        src->pub.bytes_in_buffer = 0;
        src->pub.next_input_byte = nullptr;
        cinfo.src = &src->pub;

        if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
            jpeg_destroy_decompress(&cinfo);
            delete src;
            return -1;
        }
        // Colour pictures come out of the library as B, G, R, 255 rows (its extended colour
        // spaces), grey ones as they are; every other kind (CMYK and YCCK among them) keeps
        // the library's own output and is refused below.
        if (cinfo.out_color_space == JCS_RGB)
            cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_calc_output_dimensions(&cinfo);
        const int components = cinfo.output_components;
        // Only grey and colour rows can be stored.
        const bool grey = components == 1 && cinfo.out_color_space == JCS_GRAYSCALE;
        const bool colour = components == 4 && cinfo.out_color_space == JCS_EXT_BGRA;
        if ((!grey && !colour) || !SizeFits(cinfo.output_width, cinfo.output_height, grey ? 0 : 2)) {
            jpeg_destroy_decompress(&cinfo);
            delete src;
            return -1;
        }
        if (grey) {
            format = GIMAGE_L8;
            bpp = 8;
            shift = 0;
        } else {
            format = GIMAGE_888;
            bpp = 24;
            shift = 2;
        }
        width = int32_t(cinfo.output_width);
        height = int32_t(cinfo.output_height);
        if (ptr)
            ZRfree(ptr);
        ptr = ZRmalloc(size_t(width) * size_t(height) << shift);

        jpeg_start_decompress(&cinfo);
        // The library writes its rows straight into the picture, as many a call as it has.
        const size_t pitch = size_t(width) << shift;
        auto* out = static_cast<JSAMPLE*>(ptr);
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION y = cinfo.output_scanline;
            const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - y);
            for (JDIMENSION i = 0; i < n; i++)
                rows[i] = out + size_t(y + i) * pitch;
            if (jpeg_read_scanlines(&cinfo, rows, n) == 0)
                break;  // cannot happen with a source that never suspends
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        delete src;
        return 0;
    } catch (unsigned code) {
        printf("caught %u\n", code);
        fflush(stdout);
        // The error handler destroyed the decompressor already; an empty file did not.
        if (code == 123u && created)
            jpeg_destroy_decompress(&cinfo);
        delete src;
        return -1;
    }
}

int GImage::loadpng(MediaFile* file)
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    try {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    } catch (unsigned code) {
        printf("caught %u.\n", code);
        fflush(stdout);
        return -1;
    }
    if (!png)
        return -1;
    info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    try {
        png_set_read_fn(png, file, PngRead);
        png_read_info(png, info);
        png_uint_32 w = 0, h = 0;
        int depth = 0, colorType = 0;
        png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
        const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        bool filler = false;
        switch (colorType) {
        case PNG_COLOR_TYPE_RGB_ALPHA:
            format = GIMAGE_8888;
            bpp = 32;
            break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_PALETTE:
            if (trns) {
                format = GIMAGE_8888;
                bpp = 32;
            } else {
                format = GIMAGE_888;
                bpp = 24;
                filler = true;
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(png);
            format = GIMAGE_8888;
            bpp = 32;
            break;
        default:  // grey
            png_set_gray_to_rgb(png);
            format = GIMAGE_888;
            bpp = 24;
            filler = true;
            break;
        }
        shift = 2;
        if (filler)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_strip_16(png);
        png_set_packing(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if ((colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (trns)
            png_set_tRNS_to_alpha(png);
        png_set_bgr(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);

        // Every row must come out as four bytes a pixel (a grey image with a transparency
        // chunk, for one, would not): anything else is refused, not written past the buffer.
        if (!SizeFits(w, h, 2) || png_get_rowbytes(png, info) != size_t(w) * 4)
            png_error(png, "Unsupported pixel layout");

        width = int32_t(w);
        height = int32_t(h);
        if (ptr)
            ZRfree(ptr);
        ptr = ZRmalloc(size_t(w) * size_t(h) * 4);
        rows = static_cast<png_bytep*>(ZRmalloc(sizeof(png_bytep) * h));
        for (png_uint_32 r = 0; r < h; r++)
            rows[r] = static_cast<png_bytep>(ptr) + size_t(r) * size_t(w) * 4;
        png_read_image(png, rows);
        png_read_end(png, nullptr);
        ZRfree(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    } catch (unsigned code) {
        printf("caught %u\n", code);
        fflush(stdout);
        if (rows)
            ZRfree(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
}

int GImage::loadfile(const char* path)
{
    MediaFile* file = path ? MediaOpen(path, "rb", nullptr) : nullptr;
    if (!file)
        return -1;
    const char* dot = strrchr(path, '.');
    auto is = [dot](const char* ext) { return dot && strcasecmp(dot, ext) == 0; };
    int result;
    if (is(".jpg")) {
        result = loadjpg(file);
    } else if (is(".png")) {
        result = loadpng(file);
    } else if (is(".gtx")) {
        result = loadgtx(file);
    } else if (is(".dds")) {
        result = loaddds(file);
    } else if (is(".pvr")) {
        result = loadpvr(file);
    } else if (is(".ktx")) {
        result = loadktx(file);
    } else if (is(".astc")) {
        result = loadastc(file);
    } else if (is(".tga")) {
        result = loadtga(file);
    } else if (is(".raw")) {
        result = loadraw(file);
    } else {
        printf("GImage::loadfile(\"%s\"): Unknown extension.\n", path);
        result = -1;
    }
    MediaClose(file);
    if (result < 0) {
        printf("GImage::loadfile(\"%s\"): Failed to load image.\n", path);
        fflush(stdout);
        width = height = bpp = 0;
        if (ptr) {
            if (format == GIMAGE_ARRAY)
                delete[] static_cast<GImage*>(ptr);
            else
                ZRfree(ptr);
        }
        ptr = nullptr;
    }
    return result;
}

// ---- PNG writer ----

namespace {

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    FILE* file = nullptr;
};

// The writes that can fail, apart from the caller's frame (libpng jumps back here).
int WritePngRows(PngWriteState& s, int width, int height, int pitch, int bpp, const void* pixels, bool flip,
                 bool bgr)
{
    if (setjmp(png_jmpbuf(s.png)))
        return -3;
    png_init_io(s.png, s.file);
    const int colorType = bpp == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : bpp == 8 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screenshots are taken in the middle of play: the rows keep the library's per-row filter
    // choice, and the filtered bytes are packed as runs and Huffman codes only. That is a
    // third of the default string search's time for files about as small (rendered frames)
    // to a tenth larger (flat interface pictures); the pixels read back are the same.
    png_set_compression_strategy(s.png, Z_RLE);
    png_color_8 sig = {};
    sig.red = sig.green = sig.blue = 8;
    sig.gray = 8;
    if (bpp == 32 || bpp == 24)
        sig.alpha = 8;
    png_set_sBIT(s.png, s.info, &sig);
    png_write_info(s.png, s.info);
    // Every file is written at 8 bits a sample: no monochrome samples to invert (the library
    // would invert 8-bit grey rows too).
    png_set_shift(s.png, &sig);
    png_set_packing(s.png);
    if (bpp == 24)
        png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    if (bgr)
        png_set_bgr(s.png);
    png_set_swap(s.png);
    png_set_packswap(s.png);
    if (height < 0)
        png_error(s.png, "Image is too tall to process in memory");
    s.rows = static_cast<png_bytep*>(ZRmalloc(sizeof(png_bytep) * (size_t(height) + 1)));
    auto* base = static_cast<const uint8_t*>(pixels);
    for (int i = 0; i < height; i++)
        s.rows[i] = const_cast<png_bytep>(base + ptrdiff_t(flip ? height - 1 - i : i) * ptrdiff_t(pitch));
    png_write_image(s.png, s.rows);
    png_write_end(s.png, nullptr);
    return 1;
}

}  // namespace

int WritePNGFile(const char* path, int width, int height, int pitch, int bpp, const void* pixels, bool flip,
                 bool bgr)
{
    PngWriteState s;
    s.file = path ? fopen(path, "wb") : nullptr;
    if (!s.file)
        return 0;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) {
        fclose(s.file);
        return -1;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_write_struct(&s.png, nullptr);
        fclose(s.file);
        return -2;
    }
    const int result = WritePngRows(s, width, height, pitch, bpp, pixels, flip, bgr);
    if (s.rows)
        ZRfree(s.rows);
    png_destroy_write_struct(&s.png, &s.info);
    fclose(s.file);
    return result;
}
