// The numbers that cross the renderer interface: capability and switch ids, the render-state
// bit word, compare, blend and stencil values, texture-stage and render states, the
// vertex-format word, texture flags, clear bits, eye numbers and the input encodings.
// The program and every renderer plug-in are built against these values; never renumber.
#pragma once

#include <cstdint>

// Ids of ZRGL::IsEnabled and ZRGL::Enable. An id a driver does not handle answers 0 and is
// ignored by Enable. Ids 3 and 18 are not used.
enum ZRGL_ENABLE : int {
    ZRGL_BUMPMAP = 0,             // bump (normal) mapping
    ZRGL_ILLUMMAP = 1,            // illumination maps
    ZRGL_ENVMAP = 2,              // environment mapping
    ZRGL_SHADERS = 4,             // shader programs
    ZRGL_SHADERVERSION = 5,       // read only: 0x300, 0x200, 0x104 or 0
    ZRGL_SRGB = 6,                // gamma-correct (sRGB) rendering
    ZRGL_TRIPLESCREEN = 7,        // three-screen span
    ZRGL_WRITEMODE = 8,           // 0 normal, 1 depth only, 2 colour only
    ZRGL_OVERSCAN = 9,            // overscan of screen-space primitives, thousandths
    ZRGL_STEREOEYE = 10,          // -1 left, +1 right, 0 none
    ZRGL_VALUE11 = 11,            // kept in thousandths
    ZRGL_VALUE12 = 12,            // kept in thousandths
    ZRGL_VALUE13 = 13,            // stored unchanged
    ZRGL_VALUE14 = 14,            // stored as 0 or 2, then the SetState bits are applied again
    ZRGL_ETC1 = 15,               // colour and alpha from separate textures
    ZRGL_HMD = 16,                // head-mounted display output
    ZRGL_RTFLIP = 17,             // render targets need a vertical flip of the projection
    ZRGL_NUMLIGHTS = 19,          // dynamic lights the driver's shaders take
    ZRGL_SHADOWMAPS = 20,         // shadow maps enabled
    ZRGL_SSAO = 21,               // screen-space ambient occlusion enabled
    ZRGL_RENDERPASS = 22,         // kind of the current render pass (ZRGL_PASS_*)
    ZRGL_SCREENPRIMMATERIAL = 23, // screen-space primitives through the material path
    ZRGL_PACKEDBGRA = 24,         // packed vertex colours in blue, green, red, alpha order
};

// Values of ZRGL_RENDERPASS.
enum : int {
    ZRGL_PASS_MAIN = 0,
    ZRGL_PASS_GLOW = 1,
    ZRGL_PASS_SENSOR = 2,
    ZRGL_PASS_SHADOW = 4,
};

// Values of ZRGL_WRITEMODE.
enum : int {
    ZRGL_WRITE_NORMAL = 0,
    ZRGL_WRITE_DEPTHONLY = 1,
    ZRGL_WRITE_COLORONLY = 2,
};

// ZRGL_SHADERVERSION answers.
enum : int {
    ZRGL_SHADERVERSION_NONE = 0,
    ZRGL_SHADERVERSION_1_4 = 0x104,
    ZRGL_SHADERVERSION_2_0 = 0x200,
    ZRGL_SHADERVERSION_3_0 = 0x300,
};

// The SetState bit word (also the low bits of a material's flag word). Only the bits that
// change against the previous call are applied.
enum : unsigned {
    G3D_BLEND = 0x0001,               // blending on
    G3D_ADDITIVEBLEND = 0x0002,       // src * src alpha + dst
    G3D_NODEPTHWRITE = 0x0004,        // depth writes off
    G3D_NODEPTHTEST = 0x0008,         // depth test off
    G3D_ALPHATEST = 0x0010,           // alpha test on
    G3D_ALPHABLEND = 0x0020,          // src * src alpha + dst * (1 - src alpha)
    G3D_PREMULADDITIVE = 0x0400,      // src + dst
    G3D_PREMULALPHA = 0x2000,         // src + dst * (1 - src alpha)
    G3D_WIREFRAME = 0x4000,           // wireframe
};

// What a driver writes to its error log when both blend bits are set.
inline constexpr const char* kZRGLBothBlendsMessage =
    "Both G3D_ADDITIVEBLEND and G3D_ALPHABLEND are set in material.\n";

// The blend function that a SetState call selects: newly set bits (set in next, clear in
// prev) are looked at in the order 0x0002, 0x0020, 0x0400, 0x2000 and the first one wins;
// 0 when none of them is newly set (the blend function stays). *both is set to true when
// next holds both 0x0002 and 0x0020 and one of them is newly set (the driver logs the
// message above; the additive blend applies).
unsigned ZRGLChooseBlendBit(unsigned prev, unsigned next, bool* both);

// The state word a driver applies: while ZRGL_WRITEMODE is 2 the depth-writes-off bit is
// forced on.
constexpr unsigned ZRGLEffectiveState(unsigned bits, int writemode)
{
    return writemode == ZRGL_WRITE_COLORONLY ? (bits | G3D_NODEPTHWRITE) : bits;
}

// Depth, stencil and alpha-test compare. Any other value means ZRGL_CMP_LEQUAL.
enum ZRGL_CMP_FUNC : int {
    ZRGL_CMP_NEVER = 0,
    ZRGL_CMP_LESS = 1,
    ZRGL_CMP_EQUAL = 2,
    ZRGL_CMP_LEQUAL = 3,
    ZRGL_CMP_GREATER = 4,
    ZRGL_CMP_NOTEQUAL = 5,
    ZRGL_CMP_GEQUAL = 6,
    ZRGL_CMP_ALWAYS = 7,
};

// Blend factors. Any other value means ZRGL_BLEND_ONE.
enum ZRGL_BLEND_OP : int {
    ZRGL_BLEND_ZERO = 0,
    ZRGL_BLEND_ONE = 1,
    ZRGL_BLEND_SRCALPHA = 2,
    ZRGL_BLEND_INVSRCALPHA = 3,
    ZRGL_BLEND_DESTALPHA = 4,
    ZRGL_BLEND_INVDESTALPHA = 5,
    ZRGL_BLEND_SRCCOLOR = 6,
    ZRGL_BLEND_INVSRCCOLOR = 7,
    ZRGL_BLEND_DESTCOLOR = 8,
    ZRGL_BLEND_INVDESTCOLOR = 9,
    ZRGL_BLEND_SRCALPHASAT = 10,
};

// Stencil operations. Any other value means ZRGL_STENCIL_KEEP.
enum ZRGL_STENCIL_OP : int {
    ZRGL_STENCIL_KEEP = 0,
    ZRGL_STENCIL_ZERO = 1,
    ZRGL_STENCIL_REPLACE = 2,
    ZRGL_STENCIL_INCR = 3,
    ZRGL_STENCIL_DECR = 4,
    ZRGL_STENCIL_INVERT = 5,
};

// The fallbacks of values a driver does not know.
constexpr ZRGL_CMP_FUNC ZRGLCmpFuncOrDefault(int v)
{
    return (v >= ZRGL_CMP_NEVER && v <= ZRGL_CMP_ALWAYS) ? ZRGL_CMP_FUNC(v) : ZRGL_CMP_LEQUAL;
}
constexpr ZRGL_BLEND_OP ZRGLBlendOpOrDefault(int v)
{
    return (v >= ZRGL_BLEND_ZERO && v <= ZRGL_BLEND_SRCALPHASAT) ? ZRGL_BLEND_OP(v) : ZRGL_BLEND_ONE;
}
constexpr ZRGL_STENCIL_OP ZRGLStencilOpOrDefault(int v)
{
    return (v >= ZRGL_STENCIL_KEEP && v <= ZRGL_STENCIL_INVERT) ? ZRGL_STENCIL_OP(v) : ZRGL_STENCIL_KEEP;
}

// Texture-stage states, numbered like the Direct3D 8 texture-stage states; the ones in use.
enum ZRGL_TEXTURESTAGESTATE : int {
    ZRGL_TSS_COLOROP = 1,
    ZRGL_TSS_COLORARG1 = 2,
    ZRGL_TSS_COLORARG2 = 3,
    ZRGL_TSS_ALPHAOP = 4,
    ZRGL_TSS_ALPHAARG1 = 5,
    ZRGL_TSS_ALPHAARG2 = 6,
    ZRGL_TSS_ADDRESSU = 13,   // SetTextureState: value bit 31 clamps, else repeat
    ZRGL_TSS_ADDRESSV = 14,   // SetTextureState: value bit 30 clamps, else repeat
    ZRGL_TSS_MAGFILTER = 16,  // ZRGL_FILTER_*
    ZRGL_TSS_MINFILTER = 17,
    ZRGL_TSS_COLORARG0 = 26,
    ZRGL_TSS_ALPHAARG0 = 27,
};

// SetTextureState values of ZRGL_TSS_ADDRESSU / ZRGL_TSS_ADDRESSV.
enum : unsigned {
    ZRGL_CLAMP_U = 0x80000000u,
    ZRGL_CLAMP_V = 0x40000000u,
};

// Filter values of ZRGL_TSS_MAGFILTER / ZRGL_TSS_MINFILTER; anything else is linear.
enum : unsigned {
    ZRGL_FILTER_NEAREST = 1,
    ZRGL_FILTER_ANISOTROPIC = 3,
};

// Texture operations of SetStageState (Direct3D 8 numbering; the ones honoured).
enum : unsigned {
    ZRGL_TOP_DISABLE = 1,
    ZRGL_TOP_SELECTARG1 = 2,
    ZRGL_TOP_MODULATE = 4,
    ZRGL_TOP_ADD = 7,
    ZRGL_TOP_DOTPRODUCT3 = 24,
    ZRGL_TOP_LERP = 26,
};

// Combiner arguments of SetStageState, in the low four bits.
enum : unsigned {
    ZRGL_TA_DIFFUSE = 0,
    ZRGL_TA_CURRENT = 1,
    ZRGL_TA_TEXTURE = 2,
    ZRGL_TA_TFACTOR = 6,
    ZRGL_TA_SELECTMASK = 0x0F,
};

// Render states, numbered like the Direct3D 8 render states; the host sets only 60.
enum ZRGL_RENDERSTATE : int {
    ZRGL_RS_TEXTUREFACTOR = 60,
};

// Eyes of SetCamera and the camera queries.
enum ZRGL_RenderEyeTypes : int {
    ZRGL_EYE_MAIN = 0,
    ZRGL_EYE_LEFT = 1,
    ZRGL_EYE_RIGHT = 2,
};
inline constexpr int kZRGLNumEyes = 3;

// Clear bits of CLS. Clearing depth also turns depth writes back on.
enum : int {
    ZRGL_CLEAR_COLOR = 1,
    ZRGL_CLEAR_DEPTH = 2,
    ZRGL_CLEAR_STENCIL = 4,
};

// The flexible vertex-format word of CreateVertexBuffer and GetFVF.
enum : unsigned {
    ZRGL_FVF_POSITION_MASK = 0x00E,
    ZRGL_FVF_XYZ = 0x002,     // 12 bytes
    ZRGL_FVF_XYZRHW = 0x004,  // 16
    ZRGL_FVF_XYZB1 = 0x006,   // 16
    ZRGL_FVF_XYZB2 = 0x008,   // 20
    ZRGL_FVF_XYZB3 = 0x00A,   // 24
    ZRGL_FVF_XYZB4 = 0x00C,   // 28
    ZRGL_FVF_XYZB5 = 0x00E,   // 32
    ZRGL_FVF_NORMAL = 0x010,  // 12
    ZRGL_FVF_PSIZE = 0x020,   // 4
    ZRGL_FVF_DIFFUSE = 0x040, // 4
    ZRGL_FVF_SPECULAR = 0x080,// 4
    ZRGL_FVF_TEXCOUNT_MASK = 0xF00,
    ZRGL_FVF_TEXCOUNT_SHIFT = 8,
};

// Size codes of texture set i, in the two bits at 16 + 2i.
enum : unsigned {
    ZRGL_FVF_TEXSIZE2 = 0,  // two floats
    ZRGL_FVF_TEXSIZE3 = 1,  // three
    ZRGL_FVF_TEXSIZE4 = 2,  // four
    ZRGL_FVF_TEXSIZE1 = 3,  // one
};
constexpr unsigned ZRGLFVFTexSize(unsigned code, int set) { return code << (16 + 2 * set); }

// The formats the host uses.
enum : unsigned {
    ZRGL_FVF_HOST1 = 0x112,  // position, normal, one 2-float set: 32 bytes
    ZRGL_FVF_HOST2 = 0x212,  // position, normal, two 2-float sets: 40 bytes
};

// Texture-coordinate sets of a vertex format (0 to 15).
constexpr int ZRGLFVFTexCount(unsigned fvf) { return int((fvf & ZRGL_FVF_TEXCOUNT_MASK) >> ZRGL_FVF_TEXCOUNT_SHIFT); }
// Floats of texture set i.
constexpr int ZRGLFVFTexFloats(unsigned fvf, int set)
{
    switch ((fvf >> (16 + 2 * set)) & 3u) {
    case ZRGL_FVF_TEXSIZE3: return 3;
    case ZRGL_FVF_TEXSIZE4: return 4;
    case ZRGL_FVF_TEXSIZE1: return 1;
    default: return 2;
    }
}
// Bytes of the position part (0 when the position bits are 0).
constexpr int ZRGLFVFPositionBytes(unsigned fvf)
{
    switch (fvf & ZRGL_FVF_POSITION_MASK) {
    case ZRGL_FVF_XYZ: return 12;
    case ZRGL_FVF_XYZRHW: return 16;
    case ZRGL_FVF_XYZB1: return 16;
    case ZRGL_FVF_XYZB2: return 20;
    case ZRGL_FVF_XYZB3: return 24;
    case ZRGL_FVF_XYZB4: return 28;
    case ZRGL_FVF_XYZB5: return 32;
    default: return 0;
    }
}
// The vertex size: position, normal, point size, diffuse, specular, texture sets in order.
// Sets beyond 8 have no size bits in the word and count as two floats each.
constexpr int ZRGLFVFVertexSize(unsigned fvf)
{
    int size = ZRGLFVFPositionBytes(fvf);
    if (fvf & ZRGL_FVF_NORMAL) size += 12;
    if (fvf & ZRGL_FVF_PSIZE) size += 4;
    if (fvf & ZRGL_FVF_DIFFUSE) size += 4;
    if (fvf & ZRGL_FVF_SPECULAR) size += 4;
    for (int i = 0; i < ZRGLFVFTexCount(fvf); i++)
        size += 4 * (i < 8 ? ZRGLFVFTexFloats(fvf, i) : 2);
    return size;
}
// Byte offset of the texture sets within a vertex.
constexpr int ZRGLFVFTexOffset(unsigned fvf, int set)
{
    int off = ZRGLFVFPositionBytes(fvf);
    if (fvf & ZRGL_FVF_NORMAL) off += 12;
    if (fvf & ZRGL_FVF_PSIZE) off += 4;
    if (fvf & ZRGL_FVF_DIFFUSE) off += 4;
    if (fvf & ZRGL_FVF_SPECULAR) off += 4;
    for (int i = 0; i < set; i++)
        off += 4 * (i < 8 ? ZRGLFVFTexFloats(fvf, i) : 2);
    return off;
}

// Texture flags of NewTexture (kept in the host's texture records).
enum : unsigned {
    ZRGL_TEX_MIPMAP = 0x00000001u,       // dropped when a side is below 16 pixels
    ZRGL_TEX_RENDERTARGET = 0x00000002u, // gets a framebuffer
    ZRGL_TEX_CUBEMAP = 0x00000004u,
    ZRGL_TEX_FULLRES = 0x00000010u,      // never reduced; refused above the device's limit
    ZRGL_TEX_NORMALMAP = 0x00000020u,    // linear data, may be renormalised
    ZRGL_TEX_SCREENTARGET = 0x00000040u, // window-sized render target, no mipmaps
    ZRGL_TEX_SRGB = 0x00000100u,
    ZRGL_TEX_NOPROGRESS = 0x00000400u,   // host only: no loading checkpoint
    ZRGL_TEX_UNUSED800 = 0x00000800u,    // set by some callers, read by no driver
    ZRGL_TEX_FILTER_MASK = 0x1C000000u,
    ZRGL_TEX_FILTER_LINEAR = 0x08000000u,
    ZRGL_TEX_FILTER_NEAREST = 0x10000000u,
    ZRGL_TEX_FILTER_ANISOTROPIC = 0x18000000u,
    ZRGL_TEX_UNUSED20000000 = 0x20000000u,  // set by some callers, read by no driver
    ZRGL_TEX_CLAMP_V = 0x40000000u,      // clamp the second coordinate
    ZRGL_TEX_CLAMP_U = 0x80000000u,      // clamp the first coordinate
};

// The host's usual words.
enum : unsigned {
    ZRGL_TEX_COLORMAP_FLAGS = 0x101u,  // diffuse, environment, illumination maps
    ZRGL_TEX_BUMPMAP_FLAGS = 0x21u,
};

// Mipmaps are built only when both sides are at least 16 pixels.
constexpr bool ZRGLWantsMipmaps(unsigned flags, int width, int height)
{
    return (flags & ZRGL_TEX_MIPMAP) && width >= 16 && height >= 16;
}

// Input callbacks: modifier word.
enum : unsigned {
    ZRGL_MOD_SHIFT = 1u << 31,
    ZRGL_MOD_CONTROL = 1u << 30,
    ZRGL_MOD_ALT = 1u << 29,
    ZRGL_MOD_RELATIVE = 1u << 27,  // mouse move: relative motion (mouse captured)
};

// Input callbacks: mouse button events (or-ed with ZRGL_MOUSE_PRESS for a press).
enum : int {
    ZRGL_MOUSE_PRESS = 1,
    ZRGL_MOUSE_LEFT = 8,
    ZRGL_MOUSE_MIDDLE = 16,
    ZRGL_MOUSE_RIGHT = 32,
    ZRGL_MOUSE_WHEEL_A = 128,  // one wheel step: 129 then 128
    ZRGL_MOUSE_WHEEL_B = 64,   // the other direction: 65 then 64
    ZRGL_MOUSE_BUTTON4 = 256,  // buttons 4 to 11: 256 << (n - 4)
};

// The button bit of mouse button n (1 left, 2 right, 3 middle, 4 to 11 further); 0 otherwise.
constexpr int ZRGLMouseButtonBit(int n)
{
    if (n == 1) return ZRGL_MOUSE_LEFT;
    if (n == 2) return ZRGL_MOUSE_RIGHT;
    if (n == 3) return ZRGL_MOUSE_MIDDLE;
    if (n >= 4 && n <= 11) return ZRGL_MOUSE_BUTTON4 << (n - 4);
    return 0;
}
