// The vertex-format word to GL vertex attributes, fixed for the whole driver: 0 position,
// 1 normal, 2 colour (four normalized unsigned bytes), 3 + k texture set k.
#pragma once

#include <cstdint>

#include "zr/supervisor/core/zrgl_enums.h"

inline constexpr int kGL4NumAttribs = 8;
inline constexpr unsigned kGL4Float = 0x1406;         // GL_FLOAT
inline constexpr unsigned kGL4UnsignedByte = 0x1401;  // GL_UNSIGNED_BYTE

// One vertex-attribute table entry; count 0 = attribute not in use.
struct AttribArray {
    uint64_t pointer;  // client pointer or byte offset into the bound buffer
    unsigned type;
    uint32_t stride;
    uint32_t count;
};

// The vertex size the driver's table gives a format.
constexpr unsigned numbytesinFVF(unsigned fvf)
{
    unsigned size = 0;
    switch (fvf & ZRGL_FVF_POSITION_MASK) {
    case ZRGL_FVF_XYZ: size = 12; break;
    case ZRGL_FVF_XYZRHW:
    case ZRGL_FVF_XYZB1: size = 16; break;
    case ZRGL_FVF_XYZB2: size = 20; break;
    case ZRGL_FVF_XYZB3: size = 24; break;
    case ZRGL_FVF_XYZB4: size = 28; break;
    case ZRGL_FVF_XYZB5: size = 32; break;
    default: break;
    }
    if (fvf & ZRGL_FVF_NORMAL) size += 12;
    if (fvf & ZRGL_FVF_PSIZE) size += 4;
    if (fvf & ZRGL_FVF_DIFFUSE) size += 4;
    if (fvf & ZRGL_FVF_SPECULAR) size += 4;
    const unsigned sets = (fvf & ZRGL_FVF_TEXCOUNT_MASK) >> ZRGL_FVF_TEXCOUNT_SHIFT;
    for (unsigned k = 0; k < sets; k++) {
        constexpr unsigned bytes[4] = {8, 12, 16, 4};
        size += k < 8 ? bytes[(fvf >> (16 + 2 * k)) & 3u] : 8;
    }
    return size;
}

// Fills the table from a format, a stride and the region's base offset. A format without
// a position field binds nothing (every entry off). Texture sets beyond the attribute
// table (set 5 and up) are not bound.
inline void FVFToAttribs(unsigned fvf, uint32_t stride, uint64_t base, AttribArray out[kGL4NumAttribs])
{
    for (int i = 0; i < kGL4NumAttribs; i++)
        out[i] = {0, 0, 0, 0};
    unsigned off = 0;
    switch (fvf & ZRGL_FVF_POSITION_MASK) {
    case ZRGL_FVF_XYZ: out[0] = {base, kGL4Float, stride, 3}; off = 12; break;
    case ZRGL_FVF_XYZRHW:
    case ZRGL_FVF_XYZB1: out[0] = {base, kGL4Float, stride, 4}; off = 16; break;
    // More than one blend weight would need 5 to 8 position floats, which one attribute
    // cannot take; the system never makes such buffers, and they bind 4 floats.
    case ZRGL_FVF_XYZB2: out[0] = {base, kGL4Float, stride, 4}; off = 20; break;
    case ZRGL_FVF_XYZB3: out[0] = {base, kGL4Float, stride, 4}; off = 24; break;
    case ZRGL_FVF_XYZB4: out[0] = {base, kGL4Float, stride, 4}; off = 28; break;
    case ZRGL_FVF_XYZB5: out[0] = {base, kGL4Float, stride, 4}; off = 32; break;
    default: return;
    }
    if (fvf & ZRGL_FVF_NORMAL) {
        out[1] = {base + off, kGL4Float, stride, 3};
        off += 12;
    }
    if (fvf & ZRGL_FVF_PSIZE)
        off += 4;
    if (fvf & ZRGL_FVF_DIFFUSE) {
        out[2] = {base + off, kGL4UnsignedByte, stride, 4};
        off += 4;
    }
    if (fvf & ZRGL_FVF_SPECULAR)
        off += 4;
    const unsigned sets = (fvf & ZRGL_FVF_TEXCOUNT_MASK) >> ZRGL_FVF_TEXCOUNT_SHIFT;
    for (unsigned k = 0; k < sets; k++) {
        static constexpr unsigned floats[4] = {2, 3, 4, 1};
        const unsigned n = k < 8 ? floats[(fvf >> (16 + 2 * k)) & 3u] : 2;
        if (3 + k < unsigned(kGL4NumAttribs))
            out[3 + k] = {base + off, kGL4Float, stride, n};
        off += 4 * n;
    }
}
