// ZRPrimitive: the drawable primitive record (64 bytes; the renderer plug-ins read it by
// offset). Only the record exists so far; its allocation helpers come with the meshes.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZRMaterial;

// Primitive type codes.
enum : uint8_t {
    ZRPRIM_POINTS = 0,
    ZRPRIM_TEXTUREDPOINTS = 1,
    ZRPRIM_LINESTRIP = 2,
    ZRPRIM_LINES = 3,
    ZRPRIM_TRIFAN = 4,
    ZRPRIM_TRISTRIP = 5,
    ZRPRIM_TRIANGLES = 6,
    ZRPRIM_INDEXEDSTRIP = 7,
    ZRPRIM_TEXTUREDPOINTS2 = 8,
};

// Flag bits.
enum : uint8_t {
    ZRPRIM_TWOTEXSETS = 0x20,   // type 6: a second texture-coordinate set follows the first
    ZRPRIM_SCREENPIXELS = 0x40, // screen space, pixels of the viewport
    ZRPRIM_SCREENUNITS = 0x80,  // screen space, 0 to 1 across the viewport
};

struct ZRPrimitive {
    ZRMaterial* material;
    uint8_t type;
    uint8_t flags;
    uint16_t zero;
    int32_t numitems;
    float* positions;  // x, y, z per vertex
    float* colors;     // r, g, b, a per vertex
    union {
        float* texcoords;  // u, v per vertex (types 4-7)
        float pointsize;   // types 1 and 8
    };
    union {
        float* normals;     // x, y, z per vertex
        float* pointsizes;  // types 1 and 8: one size per point
    };
    union {
        struct {
            int32_t numindices;
            int32_t pad;
        } trianglearray;    // types 6 and 7
        float* rotations;   // types 1 and 8: one angle per point
    } data;
    uint16_t* indices;
};
static_assert(sizeof(ZRPrimitive) == 64);
static_assert(offsetof(ZRPrimitive, type) == 8);
static_assert(offsetof(ZRPrimitive, flags) == 9);
static_assert(offsetof(ZRPrimitive, numitems) == 12);
static_assert(offsetof(ZRPrimitive, positions) == 16);
static_assert(offsetof(ZRPrimitive, colors) == 24);
static_assert(offsetof(ZRPrimitive, texcoords) == 32);
static_assert(offsetof(ZRPrimitive, normals) == 40);
static_assert(offsetof(ZRPrimitive, data) == 48);
static_assert(offsetof(ZRPrimitive, indices) == 56);
