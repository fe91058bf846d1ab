// Textures: the upload layouts of the host's images, the filters and wraps of new
// textures, the texture list, the per-unit binding cache (with the background-buffer
// textures that show the frame drawn so far) and deleting textures.
#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/glcore4/texcontainers.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

constexpr int kTexMipmap = 0x01;
constexpr int kTexRenderTarget = 0x02;
constexpr int kTexCube = 0x04;
constexpr int kTexFullRes = 0x10;
constexpr int kTexBackBuffer = 0x40;
constexpr unsigned kTexSRGB = 0x100;

// The bytes member must agree with format and type, because buffer sizes, row pitches, face
// offsets and the memory count are all computed from it.
struct UploadLayout {
    int upload;  // the image format code of the uploaded pixels; -1: none can be made
    GLenum internal, format, type;
    int bytes;  // per pixel
};

// The 16-bit layouts follow the image's own bit order: 565 with red in the top bits
// (GL_RGB, 5_6_5), 555 and 1555 with alpha (or an unused bit) on top of red, green and
// blue (GL_BGRA, 1_5_5_5_REV), 4444 as alpha, red, green, blue from the top (GL_BGRA,
// 4_4_4_4_REV); two bytes a pixel as the image holds them.
UploadLayout LayoutFor(int format, int flags)
{
    const bool target = (flags & (kTexRenderTarget | kTexBackBuffer)) != 0;
    switch (format) {
    case GIMAGE_8888: return {5, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    case GIMAGE_L8: return {8, GL_RED, GL_RED, GL_UNSIGNED_BYTE, 1};
    case GIMAGE_L8A8: return {9, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    case 10: case 11: case 12: return {4, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    case GIMAGE_565: return {0, GLenum(target ? GL_RGB : GL_RGB5), GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case GIMAGE_555:
        return {1, GLenum(target ? GL_RGB : GL_RGB5), GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    case GIMAGE_1555: return {2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    case GIMAGE_4444: return {3, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    // Palette images have no upload layout.
    case GIMAGE_8bit: case GIMAGE_4bit: return {-1, 0, 0, 0, 0};
    default: return {4, GL_RGB, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    }
}

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Gives the smallest n with 2^n >= v, so it rounds up: 256 gives 8 and 5 gives 3. For a power of
// two this is also the index of its 1x1 mip level.
int Log2(int v)
{
    int n = 0;
    while ((1 << n) < v)
        n++;
    return n;
}

// Size of a tightly packed chain, each side halving down to 1. A 4x2 image with three levels of 4
// bytes has 8 + 2 + 1 texels, 44 bytes.
size_t ChainBytes(int w, int h, int levels, int bytes)
{
    size_t total = 0;
    for (int k = 0; k < levels; k++)
        total += size_t(std::max(1, w >> k)) * size_t(std::max(1, h >> k)) * size_t(bytes);
    return total;
}

}  // namespace

// ---- units ----

void OpenGLES::active_texture(int u)
{
    // Skipping the call relies on m_activeunit matching the GL, so a direct glActiveTexture
    // elsewhere must update it too, as SetupDefaultTexEnv does.
    if (u == m_activeunit)
        return;
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    m_activeunit = u;
    if (g_printtrace)
        errorprintf("stage", u, "glActiveTexture");
}

// The cache keeps one name per unit and no target. That suffices because GL texture names are
// shared by all targets. When the name is already cached the method returns without making u the
// active unit.
void OpenGLES::bind_unit(int u, unsigned target, unsigned name)
{
    if (u < 0 || u >= m_numtextureunits || size_t(u) >= m_unitcache.size())
        return;
    if (m_unitcache[size_t(u)] == name)
        return;
    m_unitcache[size_t(u)] = name;
    active_texture(u);
    glBindTexture(target, name);
    m_texturebinds++;
    if (g_printtrace)
        errorprintf("stage", u, "glBindTexture");
}

void OpenGLES::set_textureIMMEDIATE(int u, const ZRGLTexture* t)
{
    if (t)
        bind_unit(u, t->target, t->texname);
    else
        bind_unit(u, GL_TEXTURE_2D, m_whitetexture);
}

// Skips units that already hold the wanted name. Back-buffer textures with a width take the full
// path even when cached, because set_texture may have to refresh the frame they show.
void OpenGLES::set_textures(const int* units, const ZRGLTexture* const* textures, int count)
{
    for (int i = 0; i < count; i++) {
        const int u = units[i];
        const ZRGLTexture* t = textures[i];
        if ((!t || !(t->flags & kTexBackBuffer) || t->width == 0) && u >= 0 && u < m_numtextureunits &&
            size_t(u) < m_unitcache.size() && m_unitcache[size_t(u)] == (t ? t->texname : m_whitetexture))
            continue;
        set_texture(u, t);
    }
}

// Ordinary textures, null and back-buffer records of width 0 are simply bound. For the others the
// source depends on whether off-screen framebuffers exist: the other framebuffer's texture, or the
// record's own texture filled by a copy.
void OpenGLES::set_texture(int u, const ZRGLTexture* t)
{
    if (!t || !(t->flags & kTexBackBuffer) || t->width == 0) {
        set_textureIMMEDIATE(u, t);
        return;
    }
    if (u < 0 || u >= m_numtextureunits)
        return;
    if (m_fbos[0]) {
        // The flag is cleared before the copy, so further units that ask for the frame reuse the
        // same picture until the flag is set again.
        if (m_freshframe) {
            // The other framebuffer of the pair becomes current and starts as a copy of the
            // frame so far; the unit reads the previous one.
            m_freshframe = 0;
            const int previous = m_fboindex;
            // The index is 0 or 1, so the exclusive-or swaps the pair. Afterwards m_fboindex ^ 1
            // names the frame just finished, which is what the unit must read: sampling the
            // framebuffer being drawn to is undefined in GL.
            m_fboindex ^= 1;
            glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[m_fboindex]);
            // The copy needs a viewport over the whole target. The four values are kept aside
            // first so that the caller's viewport can be put back.
            const int saved[4] = {m_glviewport[0], m_glviewport[1], m_glviewport[2], m_glviewport[3]};
            setViewport(0, 0, m_rtwidth, m_rtheight);
            RenderTextureToFrameBuffer(m_fbotex[previous], u);
            setViewport(saved[0], saved[1], saved[2], saved[3]);
        }
        bind_unit(u, GL_TEXTURE_2D, m_fbotex[m_fboindex ^ 1]);
        return;
    }
    set_textureIMMEDIATE(u, t);
    if (m_freshframe) {
        // Without the off-screen frame the texture receives a copy of the target.
        m_freshframe = 0;
        // The record is const to callers, but its size has to follow that of the target.
        auto* tex = const_cast<ZRGLTexture*>(t);
        int w = 0, h = 0;
        TargetSize(w, h);
        // Needed although the texture was just bound: bind_unit may have returned early on a
        // cached name and left another unit active, and the copy below writes to the active unit's
        // texture.
        active_texture(u);
        if (w != tex->width || h != tex->height) {
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(tex->format), w, h, 0, tex->format, GL_UNSIGNED_BYTE, nullptr);
            tex->width = w;
            tex->height = h;
        }
        glCopyTexImage2D(GL_TEXTURE_2D, 0, tex->format, 0, 0, w, h, 0);
    }
}

// Brings the cache and the active unit to a known state. It calls the GL directly, since
// active_texture and bind_unit would skip calls on the strength of the values being reset here.
void OpenGLES::SetupDefaultTexEnv()
{
    m_unitcache.assign(size_t(std::max(m_numtextureunits, 0)), 0u);
    for (int u = 0; u < m_numtextureunits / 2; u++) {
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    m_activeunit = 0;
}

void OpenGLES::SetTextureState(ZRGLTexture* t, ZRGL_TEXTURESTAGESTATE state, unsigned value)
{
    if (!t)
        return;
    // This bind goes around the cache, so the unit's cached name has to be bound again after the
    // switch.
    glBindTexture(t->target, t->texname);
    switch (int(state)) {
    // Bit 31 of the value clamps S and bit 30 clamps T, the same bits SetFiltersAndWrap reads from
    // the texture flags.
    case 13: glTexParameteri(t->target, GL_TEXTURE_WRAP_S, (value & 0x80000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
    case 14: glTexParameteri(t->target, GL_TEXTURE_WRAP_T, (value & 0x40000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
    case 16: glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, value == 1 ? GL_NEAREST : GL_LINEAR); break;
    // Neither of these filters reads mip levels, so setting this state on a mipmapped texture
    // confines it to its base level.
    case 17: glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER, value == 1 ? GL_NEAREST : GL_LINEAR); break;
    default: break;
    }
    const unsigned cached = size_t(m_activeunit) < m_unitcache.size() ? m_unitcache[size_t(m_activeunit)] : 0;
    glBindTexture(t->target, cached);
}

// ---- creation ----

void OpenGLES::SetFiltersAndWrap(ZRGLTexture* t, bool mipmapped)
{
    // The parameter calls act on the texture bound at the active unit, so t must already be bound
    // there to its own target.
    GLint mag = GL_LINEAR;
    switch (t->flags & 0x1C000000u) {
    case 0x10000000u: mag = GL_NEAREST; break;
    default: break;  // 0x18000000 (anisotropic), 0x08000000 and the default: linear
    }
    // Without mip levels, shrinking uses the same filter as enlarging, so a nearest-filtered
    // texture stays nearest both ways.
    const GLint min = mipmapped ? GLint(m_set.minfilter) : mag;
    glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER, min);
    const bool rt = (t->flags & kTexRenderTarget) != 0;
    // Render targets clamp on both axes whatever their wrap bits say.
    glTexParameteri(t->target, GL_TEXTURE_WRAP_S, rt || (t->flags & 0x80000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(t->target, GL_TEXTURE_WRAP_T, rt || (t->flags & 0x40000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    // Where no anisotropy is available the parameter is left alone. Otherwise a value of 1
    // switches it off for textures that did not ask for it.
    if (m_maxanisotropy > 0.0f)
        glTexParameterf(t->target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        (t->flags & 0x1C000000u) == 0x18000000u ? m_maxanisotropy : 1.0f);
}

// Picks the loader by image format and records the result in m_textures. DeleteTexture ignores
// anything outside that list, so the loaders called here must leave registration to this method.
ZRGLTexture* OpenGLES::NewTexture(GImage* image, int flags)
{
    if (!image)
        return nullptr;
    ZRGLTexture* t = nullptr;
    switch (image->format) {
    case GIMAGE_DDS: t = NewDDS(image, flags); break;
    case GIMAGE_PVR: t = NewPVR(image, flags); break;
    case GIMAGE_KTX: t = NewKTX(image, flags); break;
    case GIMAGE_ASTC: return nullptr;
    case GIMAGE_ARRAY: {
        auto* images = static_cast<GImage*>(image->ptr);
        if (!images || image->count < 1)
            return nullptr;
        // The recursive calls put both textures into the list.
        ZRGLTexture* first = NewTexture(&images[0], flags);
        // A second image that fails to load leaves alphatex null, and the first texture is still
        // returned.
        if (first && image->count > 1)
            first->alphatex = NewTexture(&images[1], flags);
        return first;
    }
    default: t = AllocateTexture(image, flags); break;
    }
    if (t)
        m_textures.push_back(t);
    return t;
}

// One halving of a level of 8-bit components into out (which may be the level itself).
static void HalveLevel(const uint8_t* in, uint8_t* out, int w, int h, int bytes)
{
    // A 1x1 level cannot shrink further and is only copied; memmove allows in and out to be the
    // same memory.
    if (w == 1 && h == 1) {
        std::memmove(out, in, size_t(bytes));
        return;
    }
    halveImage_ubyte(bytes, w, h, in, out, w * bytes, bytes);
}

// Works in stages: settle size and format, convert the pixels, reduce them, then create and fill
// the texture. The refusals come before glGenTextures, so a null result leaves no GL object
// behind. On success the image receives the final width and height.
ZRGLTexture* OpenGLES::AllocateTexture(GImage* image, int flags)
{
    // Full-resolution textures may not be reduced, so one the device cannot hold is refused.
    if ((flags & kTexFullRes) && (image->width > m_maxtexturesize || image->height > m_maxtexturesize))
        return nullptr;
    int w = image->width, h = image->height;
    const bool backbuffer = (flags & kTexBackBuffer) != 0;
    if (backbuffer) {
        if (m_fbos[0] && m_fbos[m_fboindex]) {
            // With off-screen framebuffers this texture is only a placeholder, because set_texture
            // binds a framebuffer texture instead. The size is 1 and not 0, since set_texture
            // treats a width of 0 as an ordinary texture.
            w = h = 1;
        } else {
            w = m_rtwidth;
            h = m_rtheight;
        }
        // The frame copy refreshes level 0 only, so a mip chain would show old contents.
        flags &= ~kTexMipmap;
    }
    if ((flags & kTexMipmap) && (w < 16 || h < 16))
        flags &= ~kTexMipmap;
    if ((flags & (kTexRenderTarget | kTexBackBuffer)) && (m_set.usenonshader || m_set.force16bitRT))
        image->format = GIMAGE_565;
    const UploadLayout layout = LayoutFor(image->format, flags);
    if (layout.upload < 0)
        return nullptr;

    // 7. The pixels in the upload layout: the image's own, or a converted copy of its levels.
    const int levels = std::max(1, int((image->flags >> 1) & 15u));
    // A back-buffer texture starts without contents; its pixels come from the frame later.
    uint8_t* pixels = backbuffer ? nullptr : static_cast<uint8_t*>(image->ptr);
    uint8_t* buffer = nullptr;
    // The image's memory is used directly only if it already has the upload format and the
    // resolution setting asks for no reduction. With a setting of 1 or more a matching image is
    // copied too, because the reduction overwrites the pixels it works on.
    if (pixels && !(layout.upload == image->format && ((flags & kTexFullRes) || m_set.textureresolution < 1))) {
        // The range test keeps an unknown format code from indexing outside the converter table.
        const TexelConverter convert = (image->format >= 0 && image->format < 30)
                                           ? formatconverter[image->format][layout.upload]
                                           : nullptr;
        if (!convert)
            return nullptr;  // nothing to fill the upload with
        buffer = static_cast<uint8_t*>(ZRmalloc(ChainBytes(w, h, levels, layout.bytes)));
        if (!buffer) {
            errorprintf("zr/zrgl/glcore4/textures", __LINE__, "malloc returned NULL");
            return nullptr;
        }
        const uint8_t* src = pixels;
        uint8_t* dst = buffer;
        for (int k = 0; k < levels; k++) {
            const int lw = std::max(1, w >> k), lh = std::max(1, h >> k);
            // The shift is the base-2 logarithm of the source bytes per pixel: with shift 2 a row
            // of 64 pixels is 256 bytes. The output rows are packed.
            convert(dst, src, lw, lh, lw * layout.bytes, lw << image->shift);
            src += size_t(lw) * size_t(lh) << image->shift;
            dst += size_t(lw) * size_t(lh) * size_t(layout.bytes);
        }
        pixels = buffer;
    }

    // 8. Reduction by the texture-resolution setting and the device limit, every level in
    // place. Packed 16-bit texels are not halved by components: they keep their size unless
    // the device cannot take it.
    const bool bytewise = layout.bytes != 2;
    if (pixels && (((w > 64 || h > 64) && !(flags & kTexFullRes)) || w > m_maxtexturesize || h > m_maxtexturesize)) {
        // The quality value counts as halvings already done. With quality 0 and a setting of 2, a
        // 256x256 image ends at 64x64. The 64-texel threshold only decides whether to start, so
        // 128x128 ends at 32x32.
        for (int i = image->quality;
             (bytewise && i < m_set.textureresolution) || w > m_maxtexturesize || h > m_maxtexturesize; i++) {
            if (!bytewise || (w == 1 && h == 1))
                break;
            const uint8_t* src = pixels;
            uint8_t* dst = pixels;
            for (int k = 0; k < levels; k++) {
                const int lw = std::max(1, w >> k), lh = std::max(1, h >> k);
                // Halving in place works because an output level is never larger than its input,
                // so dst never gets ahead of src and no unread level is overwritten. Afterwards
                // the chain is packed again for the smaller size.
                HalveLevel(src, dst, lw, lh, layout.bytes);
                src += size_t(lw) * size_t(lh) * size_t(layout.bytes);
                dst += size_t(std::max(1, lw / 2)) * size_t(std::max(1, lh / 2)) * size_t(layout.bytes);
            }
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        if (w > m_maxtexturesize || h > m_maxtexturesize) {
            // Frees buffer and not pixels, which may point at the image's own memory.
            ZRfree(buffer);
            return nullptr;
        }
    }

    auto* t = new ZRGLTexture;
    t->flags = unsigned(flags) | ((image->flags & 1u) ? kTexSRGB : 0u);
    t->target = (flags & kTexCube) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const bool mip = (flags & kTexMipmap) != 0;
    glGenTextures(1, &t->texname);
    // Binding through the cache keeps it in step with the GL; the parameter and upload calls that
    // follow act on this binding.
    set_textureIMMEDIATE(m_activeunit, t);
    SetFiltersAndWrap(t, mip);

    // 10. The levels.
    int top = 0;  // the last level uploaded
    // Every level goes through here, so that the memory count and the highest level index stay
    // right. The data may be null, which reserves storage without filling it.
    auto upload = [&](GLenum target, int level, int lw, int lh, const void* data) {
        glTexImage2D(target, level, GLint(layout.internal), lw, lh, 0, layout.format, layout.type, data);
        m_uncompressedtexmemused += uint32_t(lw) * uint32_t(lh) * uint32_t(layout.bytes);
        top = std::max(top, level);
    };
    // Levels from+1 .. n made from level `from` (at data, lw x lh) by the driver's halving.
    auto halvedLevels = [&](const uint8_t* data, int lw, int lh, int from, int n) {
        if (from >= n)
            return;
        // The halving overwrites its input, so it runs on a copy and leaves the caller's pixels
        // alone. From a 64x16 level 0 with n = 6 it makes 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1.
        std::vector<uint8_t> scratch(size_t(lw) * size_t(lh) * size_t(layout.bytes));
        std::memcpy(scratch.data(), data, scratch.size());
        for (int k = from + 1; k <= n; k++) {
            HalveLevel(scratch.data(), scratch.data(), lw, lh, layout.bytes);
            lw = std::max(1, lw / 2);
            lh = std::max(1, lh / 2);
            upload(GL_TEXTURE_2D, k, lw, lh, scratch.data());
        }
    };
    const int larger = std::max(w, h);
    if (t->target == GL_TEXTURE_CUBE_MAP) {
        // Six faces of width x width, one after the other.
        const size_t face = size_t(w) * size_t(w) * size_t(layout.bytes);
        for (int k = 0; k < 6; k++)
            upload(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k), 0, w, w, pixels ? pixels + face * size_t(k) : nullptr);
    } else if (levels < 2 || !mip || !pixels) {
        upload(GL_TEXTURE_2D, 0, w, h, pixels);
        if (mip && pixels) {
            if (m_set.generatemipmap || !bytewise) {
                // Packed 16-bit texels are halved by the GL.
                glGenerateMipmap(GL_TEXTURE_2D);
                top = Log2(larger);
            } else if (IsPowerOfTwo(larger)) {
                // Other sizes get no further levels here: top stays 0 and sampling is confined to
                // the base level.
                halvedLevels(pixels, w, h, 0, Log2(larger));
            }
        }
    } else {
        const uint8_t* p = pixels;
        const uint8_t* last = p;
        int lw = w, lh = h;
        for (int k = 0; k < levels; k++) {
            lw = std::max(1, w >> k);
            lh = std::max(1, h >> k);
            upload(GL_TEXTURE_2D, k, lw, lh, p);
            last = p;
            p += size_t(lw) * size_t(lh) * size_t(layout.bytes);
        }
        // Adds the levels the image did not bring. A 64x64 image with three levels supplies 0 to
        // 2, and 3 to 6 are halved from the last one. The variables last, lw and lh still describe
        // that level after the loop.
        if (bytewise && IsPowerOfTwo(larger) && Log2(larger) >= levels)
            halvedLevels(last, lw, lh, levels - 1, Log2(larger));
    }
    // Sampling reads only the levels that exist: a chain the driver did not complete (a
    // side that is not a power of two, given levels only) is still complete.
    glTexParameteri(t->target, GL_TEXTURE_MAX_LEVEL, top);

    // The GL has copied the texels by the time each upload returns, so the buffer can go. It is
    // null when the image's own pixels were used.
    ZRfree(buffer);
    t->format = layout.internal;
    t->width = w;
    t->height = h;
    image->width = w;
    image->height = h;
    if (flags & kTexRenderTarget)
        CreateRTTContext(t);
    return t;
}

// A new texture record of a container, bound, with its filters and wrap.
static ZRGLTexture* ContainerRecord(OpenGLES* d, GImage* image, int flags, unsigned target, unsigned format,
                                    int w, int h, bool mip)
{
    auto* t = new ZRGLTexture;
    t->flags = unsigned(flags | (mip ? kTexMipmap : 0)) | ((image->flags & 1u) ? kTexSRGB : 0u);
    t->target = target;
    t->format = format;
    t->width = w;
    t->height = h;
    glGenTextures(1, &t->texname);
    // Leaves the new texture bound at the active unit. Callers upload straight afterwards and must
    // not bind anything else in between.
    d->set_textureIMMEDIATE(d->m_activeunit, t);
    d->SetFiltersAndWrap(t, mip);
    return t;
}

// For a DDS image, count is the file size in bytes. A file is uploaded as it is, uploaded with
// rewritten colour blocks, or decoded on the CPU, as ChooseDDSFormat decides.
ZRGLTexture* OpenGLES::NewDDS(GImage* image, int flags)
{
    const auto* file = static_cast<const uint8_t*>(image->ptr);
    const size_t size = image->count > 0 ? size_t(image->count) : 0;
    const DDSHeader h = ReadDDSHeader(file, size);
    if (!h.valid)
        return nullptr;
    const bool mip = (flags & kTexMipmap) || h.mipcount > 1;
    const DDSChoice choice = ChooseDDSFormat(h, m_compressionflags);
    if (choice.path == DDSChoice::kNone)
        return nullptr;

    if (choice.path == DDSChoice::kDecode) {
        // Decoded on the CPU: the levels that lie in the file, the image's level count for
        // BC7, one level otherwise.
        const bool bc7 = h.dxgi == 98 || h.dxgi == 99;
        int levels = bc7 ? std::max(1, int((image->flags >> 1) & 15u)) : 1;
        // Counting the levels that fit keeps the decoder from being asked for blocks beyond the
        // end of the file.
        const int fit = int(WalkBlockLevels(size, h.data, h.width, h.height, levels, choice.blockbytes).size());
        levels = std::min(levels, fit);
        if (levels < 1 || h.width < 1 || h.height < 1)
            return nullptr;
        auto* pixels = static_cast<uint8_t*>(ZRmalloc(ChainBytes(h.width, h.height, levels, 4)));
        if (!pixels) {
            errorprintf("zr/zrgl/glcore4/textures", __LINE__, "malloc returned NULL");
            return nullptr;
        }
        const int result = decompressDXTChain(file, pixels, h.width, h.height, 2, levels, 0);
        // The decoder returns the format of the pixels it made; GIMAGE_DDS means that nothing was
        // decoded.
        if (result == GIMAGE_DDS) {
            ZRfree(pixels);
            return nullptr;
        }
        // The image carries the decoded data for the time of the upload.
        void* const oldptr = image->ptr;
        const int oldformat = image->format, oldcount = image->count, oldshift = image->shift;
        const int oldw = image->width, oldh = image->height;
        const uint32_t oldflags = image->flags;
        ZRGLTexture* t = nullptr;
        // Bits 1 to 4 of the flags hold the level count, which AllocateTexture reads back: three
        // levels are stored as 6.
        image->flags = (oldflags & ~0x1Eu) | (uint32_t(levels) << 1);
        image->width = h.width;
        image->height = h.height;
        // With S3TC or ATC present, decoded BC7 is packed again as DXT5 to save texture memory.
        // Either flag gives DXT formats an upload path, so the recursive call does not come back
        // to this branch.
        if (bc7 && (m_compressionflags & 3u)) {
            size_t ddsSize = 0;
            uint8_t* dds = compressDXT5Chain(h.width, h.height, pixels, levels, ddsSize);
            ZRfree(pixels);
            // From here pixels owns the new file, and the common free at the end releases it.
            pixels = dds;
            if (dds && ddsSize <= size_t(INT32_MAX)) {
                image->ptr = dds;
                image->format = GIMAGE_DDS;
                image->count = int(ddsSize);
                t = NewDDS(image, flags);
            }
        } else {
            image->ptr = pixels;
            image->format = result;
            image->shift = 2;
            t = AllocateTexture(image, flags | (levels > 1 ? kTexMipmap : 0));
        }
        // The borrowed fields must be put back before the pixels are freed, or the image would
        // keep a dangling pointer. Width and height are included because AllocateTexture writes
        // the reduced size into them.
        image->ptr = oldptr;
        image->format = GIMAGE_DDS;
        image->count = oldcount;
        image->flags = oldflags;
        image->shift = oldshift;
        image->width = oldw;
        image->height = oldh;
        (void)oldformat;
        ZRfree(pixels);
        return t;
    }

    const std::vector<TexLevelSpan> levels =
        WalkBlockLevels(size, h.data, h.width, h.height, h.mipcount, choice.blockbytes);
    if (h.mipcount > 0 && levels.empty())
        return nullptr;  // not even the first level is in the file
    ZRGLTexture* t = ContainerRecord(this, image, flags, GL_TEXTURE_2D, choice.format, h.width, h.height, mip);
    int next = 0;
    std::vector<uint8_t> scratch;
    for (const TexLevelSpan& l : levels) {
        // Drops the largest levels according to the resolution setting. With quality 0 and a
        // setting of 1, file level 0 is skipped and file level 1 becomes GL level 0, which is why
        // next is counted apart from l.level.
        if (!((flags & kTexFullRes) || image->quality + l.level >= m_set.textureresolution))
            continue;
        const uint8_t* data = file + l.offset;
        if (choice.path == DDSChoice::kUploadATC) {
            // The host's bytes stay as they are: the conversion works on a copy.
            scratch.assign(data, data + l.size);
            const size_t step = size_t(choice.blockbytes);
            // In 16-byte blocks the first 8 bytes hold alpha and stay unchanged, so only the
            // second half is converted.
            for (size_t b = 0; b + step <= scratch.size(); b += step)
                convertblock(scratch.data() + b + (step == 16 ? 8 : 0));
            data = scratch.data();
        }
        glCompressedTexImage2D(GL_TEXTURE_2D, next, choice.format, l.width, l.height, 0, GLsizei(l.size), data);
        m_compressedtexmemused += uint32_t(l.size);
        next++;
    }
    // Ends the chain at the last level uploaded; otherwise the GL would expect levels down to 1x1
    // and treat a shorter chain as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(0, next - 1));
    return t;
}

// Needs compression flag 4. The header and the levels are checked before any GL object is made, so
// a refused file leaves nothing to clean up.
ZRGLTexture* OpenGLES::NewPVR(GImage* image, int flags)
{
    if (!(m_compressionflags & 4u))
        return nullptr;
    const auto* file = static_cast<const uint8_t*>(image->ptr);
    const size_t size = image->count > 0 ? size_t(image->count) : 0;
    const PVRHeader h = ReadPVRHeader(file, size);
    if (!h.valid)
        return nullptr;
    const std::vector<TexLevelSpan> levels = WalkPVRLevels(h, size);
    if (levels.empty())
        return nullptr;
    const bool mip = h.mipcount > 1 || (flags & kTexMipmap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ZRGLTexture* t = ContainerRecord(this, image, flags, GL_TEXTURE_2D, h.format, h.width, h.height, mip);
    int next = 0;
    for (const TexLevelSpan& l : levels) {
        if (!((flags & kTexFullRes) || image->quality + l.level >= m_set.textureresolution))
            continue;
        glCompressedTexImage2D(GL_TEXTURE_2D, next++, h.format, l.width, l.height, 0, GLsizei(l.size),
                               file + l.offset);
        m_compressedtexmemused += uint32_t(l.size);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(0, next - 1));
    return t;
}

ZRGLTexture* OpenGLES::NewKTX(GImage* image, int flags)
{
    if (!(m_compressionflags & 8u))
        return nullptr;
    const auto* file = static_cast<const uint8_t*>(image->ptr);
    const size_t size = image->count > 0 ? size_t(image->count) : 0;
    const KTXHeader h = ReadKTXHeader(file, size);
    // Type and format must be both zero, for compressed data, or both set, for plain pixels. Array
    // textures and face counts other than 1 and 6 are refused.
    if (!h.valid || (h.faces != 1 && h.faces != 6) || h.arrays != 0 || ((h.gltype == 0) != (h.glformat == 0)))
        return nullptr;
    const bool compressed = h.gltype == 0;
    const unsigned target = h.faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const std::vector<TexLevelSpan> spans = WalkKTXLevels(h, file, size);
    if (h.levels > 0 && spans.empty())
        return nullptr;
    // KTX pads the rows of uncompressed images to 4 bytes. The alignment goes back to 1 after the
    // uploads, as the packed rows used elsewhere need.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ZRGLTexture* t =
        ContainerRecord(this, image, flags, target, h.internalformat, h.width, h.height, h.levels >= 2);
    // A file with a single level starts at the setting itself, so the test below cannot drop its
    // only level.
    const int first = h.levels == 1 ? m_set.textureresolution : image->quality;
    int next = -1, lastlevel = -1;
    for (const TexLevelSpan& l : spans) {
        if (!((flags & kTexFullRes) || first + l.level >= m_set.textureresolution))
            continue;
        // The six faces of a cube level arrive as separate spans, so the GL level moves on only
        // when the file level changes.
        if (l.level != lastlevel) {
            lastlevel = l.level;
            next++;
        }
        const GLenum faceTarget = h.faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + l.face) : GL_TEXTURE_2D;
        if (compressed)
            glCompressedTexImage2D(faceTarget, next, h.internalformat, l.width, l.height, 0, GLsizei(l.size),
                                   file + l.offset);
        else
            glTexImage2D(faceTarget, next, GLint(h.internalformat), l.width, l.height, 0, h.glformat, h.gltype,
                         file + l.offset);
        // Uncompressed KTX levels are added to this same counter.
        m_compressedtexmemused += uint32_t(l.size);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, std::max(0, next));
    return t;
}

// ---- deletion ----

void OpenGLES::DeleteTexture(ZRGLTexture* t)
{
    // Null is accepted, and this also ends the recursion for textures without an alpha texture.
    if (!t)
        return;
    // The pointer is looked up before it is dereferenced, so one that is not in the list is
    // ignored.
    auto it = std::find(m_textures.begin(), m_textures.end(), t);
    if (it == m_textures.end())
        return;
    m_textures.erase(it);
    DestroyRTTContext(t);
    glDeleteTextures(1, &t->texname);
    // The GL may hand a deleted name out again. A stale cache entry would then make bind_unit skip
    // the bind of the new texture.
    for (unsigned& name : m_unitcache)
        if (name == t->texname)
            name = 0;
    // Read before the record is deleted. The alpha texture has its own place in the list, so the
    // call below removes it in the same way.
    ZRGLTexture* alpha = t->alphatex;
    delete t;
    DeleteTexture(alpha);
}
