// ZRPrimitive: the drawable primitive record (64 bytes; the renderer plug-ins read it by
// offset), its allocation by type, the mesh entry ZROPrimitive and the primitive generators of
// the effects and backgrounds.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZRMaterial;
class ZRGLVB;
class ZRGLIB;
struct FXMaterial;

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

    // The type word: type + flags × 256.
    int32_t TypeWord() const { return int32_t(type) | int32_t(flags) << 8; }
    // Frees the arrays the record owns by its type (nulls them, numitems 0); an unknown type
    // prints a line on standard output and frees nothing.
    void FreeData();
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

// A zeroed record (engine allocator) with the type word and numitems and the arrays of its
// type: 0, 2, 3 positions (and colours with extra); 1 positions and point size 1; 4, 5
// positions and texture coordinates (and normals with extra); 6, 7 as 4 and 5 plus indices.
ZRPrimitive* NewPrimitive(int typeWord, int numitems, int numindices, bool extra);

// One entry of a mesh's primitive lists.
struct ZROPrimitive {
    ZRPrimitive* primitive = nullptr;  // owned by the mesh that first created it
    ZRGLVB* vb = nullptr;              // null when drawn from memory
    ZRGLIB* ib = nullptr;
    ZROPrimitive* source = nullptr;    // the entry this one was copied from
    FXMaterial* fxmaterial = nullptr;  // the effect material, or null
};

// Generators: each fills the caller's record (arrays from the engine allocator, no material).
void GenerateSpherePrimitive(int slices, int stacks, bool normals, bool texcoords, bool inverted, ZRPrimitive* out,
                             float radius);
void GenerateCylinderPrimitive(unsigned segments, int stacks, bool normals, bool half, ZRPrimitive* out, float radius,
                               float height);
void GenerateConePrimitive(unsigned segments, int stacks, bool normals, bool half, ZRPrimitive* out,
                           float bottomRadius, float topRadius, float height);
void GenerateQuadPrimitive(int columns, int rows, bool twoSided, bool normals, ZRPrimitive* out, float width,
                           float height);
// A width x height plane in the x-y plane centred on the origin (GenerateQuadPrimitive's
// layout), two-sided when asked.
void GeneratePlanePrimitive(int segmentsX, int segmentsY, bool twoSided, bool normals, ZRPrimitive* out, float width,
                            float height);
void GenerateBoxPrimitive(ZRPrimitive* out, float sizeX, float sizeZ, float sizeY);
// x and y of every even vertex × topScale, of every odd one × bottomScale.
void ScaleConePrimitive(ZRPrimitive* cone, float topScale, float bottomScale);
// Type 6, every count 0, every array null.
void MakeEmptyPrimitive(ZRPrimitive* out);
