/*
 * Answers version, display mode, gamma, cursor and video memory queries from file-level statics
 * first, and from the window layer or GLX where nothing is recorded. Injected modes hide the
 * display's own list, and recorded transfer tables hide its ramp until they are forgotten. Video
 * memory reads as 0 until the recording call has run with a GL context current, unless the
 * environment supplies a figure.
 */
#include "platform/osglue/osglue.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zr/zrgl/winlayer/glfwlayer.h"

int32_t OSGestalt(uint32_t selector, int32_t* response)
{
    if (selector != kOSSelectorSystemVersion || !response)
        return kOSSelectorUnknown;
    *response = kOSSystemVersion;
    return 0;
}

// ---- modes ----

static std::vector<OSDisplayMode> s_injected;
static bool s_injectNone = false;

void OSDisplayInjectModes(const OSDisplayMode* modes, int count)
{
    s_injected.clear();
    s_injectNone = count < 0;
    if (count > 0)
        s_injected.assign(modes, modes + count);
}

int OSDisplayAvailableModes(OSDisplayMode* out, int capacity)
{
    if (s_injectNone)
        return -1;
    if (!s_injected.empty()) {
        int n = 0;
        for (const OSDisplayMode& m : s_injected)
            if (n < capacity)
                out[n++] = m;
        return n;
    }
    // At least one element, so data() is a usable pointer even for a capacity of 0 or less.
    std::vector<LayerVideoMode> raw(size_t(capacity > 0 ? capacity : 1));
    const int count = LayerVideoModes(raw.data(), capacity);
    if (count <= 0)
        return -1;
    // No refresh rate is taken from the layer, so the field is set to 0.0.
    for (int i = 0; i < count; i++)
        out[i] = {raw[size_t(i)].width, raw[size_t(i)].height, raw[size_t(i)].bpp, 0.0};
    return count;
}

bool OSDisplayBounds(int* width, int* height)
{
    int bpp = 0;
    return LayerDesktopMode(width, height, &bpp);
}

int OSDisplayCurrentDepth()
{
    int w = 0, h = 0, bpp = 0;
    return LayerDesktopMode(&w, &h, &bpp) ? bpp : -1;
}

// ---- transfer tables ----

static float s_red[256], s_green[256], s_blue[256];
static int s_count = 0;

int OSDisplayGetTransfer(float* red, float* green, float* blue, int capacity)
{
    // The tables last set, where there are any; else the display's ramp; else linear.
    if (!s_count) {
        const int n = LayerGetGamma(red, green, blue, capacity);
        if (n > 0)
            return n;
    }
    // The linear table has 256 entries, so entry 51 is 51/255 = 0.2. A smaller capacity cuts the
    // table short; it does not resample it.
    const int have = s_count ? s_count : 256;
    const int m = have < capacity ? have : capacity;
    for (int i = 0; i < m; i++) {
        red[i] = s_count ? s_red[i] : float(i) / 255.0f;
        green[i] = s_count ? s_green[i] : float(i) / 255.0f;
        blue[i] = s_count ? s_blue[i] : float(i) / 255.0f;
    }
    return m;
}

void OSDisplaySetTransfer(const float* red, const float* green, const float* blue, int count)
{
    if (count <= 0)
        return;
    s_count = count < 256 ? count : 256;
    std::memcpy(s_red, red, sizeof(float) * size_t(s_count));
    std::memcpy(s_green, green, sizeof(float) * size_t(s_count));
    std::memcpy(s_blue, blue, sizeof(float) * size_t(s_count));
    LayerSetGamma(red, green, blue, count);
}

void OSDisplayRestoreColorSettings() { s_count = 0; }

// ---- cursor ----

static bool s_cursorHidden = false;
void OSDisplayHideCursor() { s_cursorHidden = true; }
void OSDisplayShowCursor() { s_cursorHidden = false; }
bool OSDisplayCursorHidden() { return s_cursorHidden; }

// ---- renderer information ----

static uint64_t s_vram = 0;

void OSRecordRendererInfo()
{
    // Cleared first, so the early returns below leave 0 and not the figure of an earlier context.
    s_vram = 0;
    typedef Bool (*QueryFn)(int attribute, unsigned int* value);
    auto query = reinterpret_cast<QueryFn>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
    if (!query || !glXGetCurrentContext())
        return;
    unsigned accelerated = 0, megabytes = 0;
    if (!query(GLX_RENDERER_ACCELERATED_MESA, &accelerated) || !accelerated)
        return;
    // The answer is in megabytes. Widening before the shift matters from 4096 up, where the byte
    // count no longer fits in 32 bits.
    if (query(GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes))
        s_vram = uint64_t(megabytes) << 20;
}

uint64_t OSMaxAcceleratedVideoMemory()
{
    // Base 0 accepts decimal or 0x hexadecimal text; text that is no number gives 0.
    if (const char* v = getenv("KR_TEST_VIDEO_MEMORY"))
        return strtoull(v, nullptr, 0);
    return s_vram;
}
