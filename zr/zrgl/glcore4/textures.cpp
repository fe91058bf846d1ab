// Textures: the upload layouts of the host's images, the filters and wraps of new
// textures, the texture list, the per-unit binding cache (with the background-buffer
// textures that show the frame drawn so far) and deleting textures.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/glcore4/glcore4.h"

namespace {

constexpr int kTexMipmap = 0x01;
constexpr int kTexRenderTarget = 0x02;
constexpr int kTexCube = 0x04;
constexpr int kTexFullRes = 0x10;
constexpr int kTexBackBuffer = 0x40;
constexpr unsigned kTexSRGB = 0x100;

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

int Log2(int v)
{
    int n = 0;
    while ((1 << n) < v)
        n++;
    return n;
}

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
    if (u == m_activeunit)
        return;
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    m_activeunit = u;
    if (g_printtrace)
        errorprintf("stage", u, "glActiveTexture");
}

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

void OpenGLES::set_texture(int u, const ZRGLTexture* t)
{
    if (!t || !(t->flags & kTexBackBuffer) || t->width == 0) {
        set_textureIMMEDIATE(u, t);
        return;
    }
    if (u < 0 || u >= m_numtextureunits)
        return;
    if (m_fbos[0]) {
        if (m_freshframe) {
            // The other framebuffer of the pair becomes current and starts as a copy of the
            // frame so far; the unit reads the previous one.
            m_freshframe = 0;
            const int previous = m_fboindex;
            m_fboindex ^= 1;
            glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[m_fboindex]);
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
        auto* tex = const_cast<ZRGLTexture*>(t);
        int w = 0, h = 0;
        TargetSize(w, h);
        active_texture(u);
        if (w != tex->width || h != tex->height) {
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(tex->format), w, h, 0, tex->format, GL_UNSIGNED_BYTE, nullptr);
            tex->width = w;
            tex->height = h;
        }
        glCopyTexImage2D(GL_TEXTURE_2D, 0, tex->format, 0, 0, w, h, 0);
    }
}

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
    glBindTexture(t->target, t->texname);
    switch (int(state)) {
    case 13: glTexParameteri(t->target, GL_TEXTURE_WRAP_S, (value & 0x80000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
    case 14: glTexParameteri(t->target, GL_TEXTURE_WRAP_T, (value & 0x40000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
    case 16: glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, value == 1 ? GL_NEAREST : GL_LINEAR); break;
    case 17: glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER, value == 1 ? GL_NEAREST : GL_LINEAR); break;
    default: break;
    }
    const unsigned cached = size_t(m_activeunit) < m_unitcache.size() ? m_unitcache[size_t(m_activeunit)] : 0;
    glBindTexture(t->target, cached);
}

// ---- creation ----

void OpenGLES::SetFiltersAndWrap(ZRGLTexture* t, bool mipmapped)
{
    GLint mag = GL_LINEAR;
    switch (t->flags & 0x1C000000u) {
    case 0x10000000u: mag = GL_NEAREST; break;
    default: break;  // 0x18000000 (anisotropic), 0x08000000 and the default: linear
    }
    const GLint min = mipmapped ? GLint(m_set.minfilter) : mag;
    glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER, min);
    const bool rt = (t->flags & kTexRenderTarget) != 0;
    glTexParameteri(t->target, GL_TEXTURE_WRAP_S, rt || (t->flags & 0x80000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(t->target, GL_TEXTURE_WRAP_T, rt || (t->flags & 0x40000000u) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    if (m_maxanisotropy > 0.0f)
        glTexParameterf(t->target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        (t->flags & 0x1C000000u) == 0x18000000u ? m_maxanisotropy : 1.0f);
}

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

ZRGLTexture* OpenGLES::AllocateTexture(GImage* image, int flags)
{
    if ((flags & kTexFullRes) && (image->width > m_maxtexturesize || image->height > m_maxtexturesize))
        return nullptr;
    int w = image->width, h = image->height;
    if (flags & kTexBackBuffer) {
        if (m_fbos[0] && m_fbos[m_fboindex]) {
            w = h = 1;
        } else {
            w = m_rtwidth;
            h = m_rtheight;
        }
        flags &= ~kTexMipmap;
    }
    if ((flags & kTexMipmap) && (w < 16 || h < 16))
        flags &= ~kTexMipmap;
    if ((flags & (kTexRenderTarget | kTexBackBuffer)) && (m_set.usenonshader || m_set.force16bitRT))
        image->format = GIMAGE_565;
    const UploadLayout layout = LayoutFor(image->format, flags);
    if (layout.upload < 0)
        return nullptr;

    const int levels = std::max(1, int((image->flags >> 1) & 15u));
    const bool sizedByImage = !(flags & kTexBackBuffer);
    const uint8_t* pixels = sizedByImage ? static_cast<const uint8_t*>(image->ptr) : nullptr;
    uint8_t* buffer = nullptr;
    if (pixels && !(layout.upload == image->format && ((flags & kTexFullRes) || m_set.textureresolution < 1))) {
        if (layout.upload != image->format)
            return nullptr;  // conversions join with the converters
        const size_t bytes = ChainBytes(w, h, levels, layout.bytes);
        buffer = static_cast<uint8_t*>(ZRmalloc(bytes));
        if (!buffer) {
            errorprintf("zr/zrgl/glcore4/textures", __LINE__, "malloc returned NULL");
            return nullptr;
        }
        std::memcpy(buffer, pixels, bytes);
        pixels = buffer;
    }

    auto* t = new ZRGLTexture;
    t->flags = unsigned(flags) | ((image->flags & 1u) ? kTexSRGB : 0u);
    t->target = (flags & kTexCube) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const bool mip = (flags & kTexMipmap) != 0;
    glGenTextures(1, &t->texname);
    set_textureIMMEDIATE(m_activeunit, t);
    SetFiltersAndWrap(t, mip);

    int top = 0;  // the last level uploaded
    auto upload = [&](GLenum target, int level, int lw, int lh, const void* data) {
        glTexImage2D(target, level, GLint(layout.internal), lw, lh, 0, layout.format, layout.type, data);
        m_uncompressedtexmemused += uint32_t(lw) * uint32_t(lh) * uint32_t(layout.bytes);
        top = std::max(top, level);
    };
    if (t->target == GL_TEXTURE_CUBE_MAP) {
        // Six faces of width x width, one after the other.
        const size_t face = size_t(w) * size_t(w) * size_t(layout.bytes);
        for (int k = 0; k < 6; k++)
            upload(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k), 0, w, w, pixels ? pixels + face * size_t(k) : nullptr);
    } else if (levels < 2 || !mip || !pixels) {
        upload(GL_TEXTURE_2D, 0, w, h, pixels);
        if (mip && pixels && (m_set.generatemipmap || layout.bytes == 2)) {
            glGenerateMipmap(GL_TEXTURE_2D);
            top = Log2(std::max(w, h));
        }
    } else {
        const uint8_t* p = pixels;
        for (int k = 0; k < levels; k++) {
            const int lw = std::max(1, w >> k), lh = std::max(1, h >> k);
            upload(GL_TEXTURE_2D, k, lw, lh, p);
            p += size_t(lw) * size_t(lh) * size_t(layout.bytes);
        }
    }
    // Sampling reads only the levels that exist: a chain the driver did not complete is
    // still complete up to its last level.
    glTexParameteri(t->target, GL_TEXTURE_MAX_LEVEL, top);
    (void)IsPowerOfTwo;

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

ZRGLTexture* OpenGLES::NewDDS(GImage*, int) { return nullptr; }
ZRGLTexture* OpenGLES::NewPVR(GImage*, int) { return nullptr; }
ZRGLTexture* OpenGLES::NewKTX(GImage*, int) { return nullptr; }

// ---- deletion ----

void OpenGLES::DeleteTexture(ZRGLTexture* t)
{
    if (!t)
        return;
    auto it = std::find(m_textures.begin(), m_textures.end(), t);
    if (it == m_textures.end())
        return;
    m_textures.erase(it);
    DestroyRTTContext(t);
    glDeleteTextures(1, &t->texname);
    for (unsigned& name : m_unitcache)
        if (name == t->texname)
            name = 0;
    ZRGLTexture* alpha = t->alphatex;
    delete t;
    DeleteTexture(alpha);
}
