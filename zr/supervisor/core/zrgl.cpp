// The base bodies of the renderer interface. The renderer plug-ins compile this file into
// themselves; it must not depend on anything but the kernel.
#include "zr/supervisor/core/zrgl.h"

#include <cstdio>
#include <cstring>

// Supplies the parts of the interface that a driver may inherit: construction, colour packing,
// storing callbacks, and bodies for Flush and Do that do nothing. RGBindex packs for the current
// mode in m_bpp, while RGBofIndex unpacks for the depth it is given. The callback setters only
// store the function and its user pointer in the base fields, and a later call replaces both.
ZRGLEffect::~ZRGLEffect() = default;
ZRGLVB::~ZRGLVB() = default;
ZRGLIB::~ZRGLIB() = default;
ZRGLCB::~ZRGLCB() = default;

ZRGL::ZRGL()
    : m_bpp(0), m_modekind(0), m_width(0), m_height(0),
      m_charfunc(nullptr), m_keyfunc(nullptr), m_mousemovefunc(nullptr), m_mousebuttonfunc(nullptr),
      m_loadtexturesfunc(nullptr), m_loadunmanagedfunc(nullptr),
      m_charuser(nullptr), m_keyuser(nullptr), m_mousemoveuser(nullptr), m_mousebuttonuser(nullptr),
      m_loadtexturesuser(nullptr), m_loadunmanageduser(nullptr)
{
    // Must come before pthread_mutex_init: the union shares these bytes with the mutex, and
    // clearing them later would wipe it.
    std::memset(m_mutexspace, 0, sizeof m_mutexspace);
    pthread_mutex_init(&m_mutex, nullptr);
}

ZRGL::~ZRGL() { pthread_mutex_destroy(&m_mutex); }

void ZRGL::Flush() {}

unsigned long ZRGL::RGBindex(unsigned long c) const
{
    switch (m_bpp) {
    case 8: return 255;
    case 15: return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F);
    // Keeps the top 5, 6 and 5 bits of the channels: 0x123456 gives 0x1000 | 0x1A0 | 0xA = 0x11AA.
    case 16: return ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
    case 24: return c & 0xFFFFFF;
    case 32: return c;
    default: return 0xFFFFFFFF;
    }
}

unsigned long ZRGL::RGBofIndex(unsigned long p, int bpp) const
{
    switch (bpp) {
    case 8:
        printf("uhh, yeah.");
        return 0xFFFFFF;
    case 15: return ((p << 9) & 0xF80000) | ((p << 6) & 0xF800) | ((p & 0x1F) << 3);
    case 16: return ((p << 8) & 0xF80000) | ((p << 5) & 0xFC00) | ((p & 0x1F) << 3);
    case 24:
    // Passed through unmasked, so a top byte in the pixel stays in the result.
    case 32: return p;
    default: return 0xFFFFFFFF;
    }
}

void ZRGL::CharCallback(ZRGLCharFunc func, void* user) { m_charfunc = func; m_charuser = user; }
void ZRGL::KeyCallback(ZRGLKeyFunc func, void* user) { m_keyfunc = func; m_keyuser = user; }
void ZRGL::MouseMoveCallback(ZRGLMouseMoveFunc func, void* user) { m_mousemovefunc = func; m_mousemoveuser = user; }
void ZRGL::MouseButtonCallback(ZRGLMouseButtonFunc func, void* user) { m_mousebuttonfunc = func; m_mousebuttonuser = user; }
void ZRGL::LoadTexturesCallback(ZRGLLoadFunc func, void* user) { m_loadtexturesfunc = func; m_loadtexturesuser = user; }
void ZRGL::LoadUnmanagedResourcesCallback(ZRGLLoadFunc func, void* user) { m_loadunmanagedfunc = func; m_loadunmanageduser = user; }

int ZRGL::Do(unsigned, void*) { return 0; }
