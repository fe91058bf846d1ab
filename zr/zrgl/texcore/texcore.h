// The renderers' texture core: converters between the image formats (GImageFormat codes), the
// 8-bit mip halving filter, height map to bump map conversion, and the block-texture codecs
// (DXT1-5, ATI1/BC4, ATI2/BC5, BC6H, BC7 decoding; DXT5 encoding of DDS mip chains).
//
// 32-bit pixels are the value 0xAARRGGBB (bytes B, G, R, A in memory); 16-bit pixels hold blue
// in the low bits (565, 555/1555 with alpha bit 15, 4444 with alpha in the top nibble).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Pixel conversions ----

// A converter (destination, source, width, height, destination row bytes, source row bytes).
// The per-pixel converters convert exactly width x height pixels stored one after another
// (they ignore the row sizes); resampleNone copies rows.
using TexelConverter = void (*)(void* dst, const void* src, int width, int height, int dstRowBytes,
                                int srcRowBytes);

// [source format][upload format]; null where no conversion exists.
extern const TexelConverter (&formatconverter)[30][30];

void resampleNone(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void resample565_888(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void resample555_888(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void resample1555_8888(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void resample4444_8888(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void resample888_565(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void resample888_555(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void resample8888_4444(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
// Height maps to 4-byte bump texels (ConvertToDUDVL with source format 10, resp. 12).
void bumpU8U8_888(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);
void bumpU8V8L8_888(void* dst, const void* src, int width, int height, int dstRowBytes, int srcRowBytes);

// Bump map from a height map (format 10: one byte a texel; 11 and 12: height, luminance) of
// power-of-two sides (neighbours wrap): each output texel is luminance (255 for format 10),
// (v + 1) * 127, (u + 1) * 127, 255, with (u, v) the negated normal of the Sobel gradient.
// Other formats write nothing.
void ConvertToDUDVL(const void* src, int width, int height, int format, void* dst, int dstRowBytes);

// Halves an image of 8-bit components (components per texel; groupSize bytes from one texel to
// the next; rowBytes from one source row to the next): each output component is the rounded mean
// of its 2x2 source texels, or of a pair for an image one texel wide or high. Output rows are
// packed (width / 2 x groupSize bytes); out may equal in.
void halveImage_ubyte(int components, int width, int height, const uint8_t* in, uint8_t* out,
                      int rowBytes, int groupSize);

// ---- Block-texture codecs ----

// Single-level decoders (blocks, output, width, height, shift): blocks left to right, top to
// bottom; output pixels of 1 << shift bytes (BC6H: 2 << shift, four half floats R, G, B, X),
// rows width pixels apart. DXT, ATI and BC7 output is B, G, R, A; ATI1 repeats its value in
// all four bytes; ATI2 gives first channel, second channel, first, second.
void decompressDXT1(const void* blocks, void* out, int width, int height, int shift);
void decompressDXT3(const void* blocks, void* out, int width, int height, int shift);
void decompressDXT5(const void* blocks, void* out, int width, int height, int shift);
void decompressATI1(const void* blocks, void* out, int width, int height, int shift);
void decompressATI2(const void* blocks, void* out, int width, int height, int shift, bool a2xy);
void decompressBC6_U(const void* blocks, void* out, int width, int height, int shift);
void decompressBC6_S(const void* blocks, void* out, int width, int height, int shift);
void decompressBC7(const void* blocks, void* out, int width, int height, int shift);

// The four colours of a DXT colour block (B, G, R, A each).
void decompresscolor(uint16_t c0, uint16_t c1, uint8_t palette[4][4]);

// Chain decoders (DDS file image, output, width, height, shift, level count, first level):
// skip the 128-byte header, then decode levels first .. count - 1 one after another into the
// output (each level half the previous, never below 1).
void decompressDXT1Chain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);
void decompressDXT3Chain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);
void decompressDXT5Chain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);
void decompressATI1Chain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);
void decompressATI2Chain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);
void decompressBC7Chain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);
void decompressBC6H_UChain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);
void decompressBC6H_SChain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);

// Decodes a DDS file image by its FourCC (and DXGI format for "DX10", whose data starts at
// byte 148): answers GIMAGE_888 (4) for DXT1 data, GIMAGE_8888 (5) for DXT2-5, ATI1, ATI2, BC7,
// and GIMAGE_DDS (13), writing nothing, for anything else, BC6H included (its half-float
// texels do not fit a 32-bit image; decompressBC6H_*Chain decode it).
int decompressDXTChain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first);

// Byte size of one level of blocks (blockBytes per 4x4 block).
size_t BlockLevelBytes(int width, int height, int blockBytes);

// 32-bit pixels (B, G, R, A) to DXT5 blocks, left to right, top to bottom. Levels under 4
// texels on a side fill their single block by repetition.
void compressDXT5(const void* pixels, void* blocks, int width, int height);
// A new DDS file image (ZRmalloc; the caller frees it) with the DXT5 chain of `levels` levels
// (0 counts as 1) of the pixels, stored one level after another; outSize receives its size.
uint8_t* compressDXT5Chain(int width, int height, const void* pixels, int levels, size_t& outSize);
