// Display modes: the wanted window size, the closest mode of the renderer, and setting it
// with its fallbacks. All of this acts on the renderer driver object itself.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/screen.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"

namespace {
// Only distances below this count.
constexpr int64_t kStartDistance = 432870953;
constexpr const char kSetModesSource[] = "zr/supervisor/setmodes";
// The largest window side config.ini may ask for.
constexpr int kMostWindowSide = 32768;
}  // namespace

// Returns what SetVideoMode returns: 1 with a mode set, 0 on failure. A negative result from
// FindClosestMode is passed on as it is, because SetVideoMode treats -1 differently from -2 and
// -3.
int ZRSupervisor::OpenWindow(const char* title)
{
    int width, height, bpp;
    if (g_vrMode && !g_simulatedVR) {
        width = GetHMDWidth();
        height = GetHMDHeight();
        bpp = (width && height) ? 32 : 0;
        if (m_directvideodriver)
            m_directvideodriver->Enable(ZRGL_HMD, GetHMDRenderFlags());
    } else {
        width = g_iniFuncs->GetInt(g_configSection, "xres", 0, "config.ini");
        height = g_iniFuncs->GetInt(g_configSection, "yres", 0, "config.ini");
        bpp = g_iniFuncs->GetInt(g_configSection, "bpp", 0, "config.ini");
        // A size no display has falls back to the default (the display's own size).
        const struct {
            const char* key;
            int* value;
            int most;
        } checks[] = {{"xres", &width, kMostWindowSide}, {"yres", &height, kMostWindowSide}, {"bpp", &bpp, 64}};
        // Each value is judged alone: xres=-5 with yres=600 becomes 0x600, and the height still
        // counts in the search.
        for (const auto& c : checks) {
            if (*c.value < 0 || *c.value > c.most) {
                LogPrintf("config.ini: %s=%d is out of range (0 to %d); using the default.\n", c.key, *c.value,
                          c.most);
                *c.value = 0;
            }
        }
    }
    // Configured values are not negative by now, so the sum is 0 only when all three are 0. With
    // 0x0x32 the display's size is not used, and the search settles on the smallest 32-bit mode.
    // The 64-bit sum cannot overflow.
    if (int64_t(width) + height + bpp == 0) {
        GetDisplaySize(width, height);
        bpp = 32;
    }
    return SetVideoMode(FindClosestMode(width, height, bpp), title);
}

// Returns an index into the driver's mode list, -1 when no mode is large enough, -2 without
// display information and -3 without a driver.
int ZRSupervisor::FindClosestMode(int width, int height, int bpp)
{
    if (!m_directvideodriver)
        return -3;
    ZRGLDispInfo* info = m_directvideodriver->GetDispInfo();
    if (!info)
        return -2;

    int best = -1;
    int64_t bestDistance = kStartDistance;
    for (int i = 0; i < info->nummodes; i++) {
        const ZRGLDispMode& m = info->modes[i];
        if (m.width < width || m.height < height)
            continue;
        // A shallower mode costs one more than its difference in depth, so a deeper one wins at
        // equal difference: for 24 bits, 32 costs 8 and 16 costs 9. Asking for 700x500x32 puts
        // 800x600x32 at 200 and 1024x768x32 at 592.
        int64_t d = m.bpp >= bpp ? int64_t(m.bpp) - bpp : 1 + (int64_t(bpp) - m.bpp);
        int64_t distance = (int64_t(m.width) - width) + (int64_t(m.height) - height) + d;
        if (distance == 0)
            return i;
        // The strict comparison keeps the earlier mode on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    LogPrintf("Note: Didn't find exact match for %dx%dx%d.\n", width, height, bpp);
    LogPrintf("Here are the available modes:\n");
    for (int i = 0; i < info->nummodes; i++)
        LogPrintf(" %d) %dx%dx%d\n", i, info->modes[i].width, info->modes[i].height, info->modes[i].bpp);
    LogPrintf("and it picked mode %d\n", best);
    return best;
}

// The driver must exist; both callers check it first. A mode outside the list leaves m_currentmode
// as it was.
void ZRSupervisor::CopyModeRecord(int mode)
{
    ZRGLDispInfo* info = m_directvideodriver->GetDispInfo();
    if (info && info->modes && mode >= 0 && mode < info->nummodes)
        m_currentmode = info->modes[mode];
    // The inverse aspect from the display's height over its width (the window's outside VR);
    // a window of no width leaves it as it was.
    int xsize = GetHMDXSize();
    if (xsize != 0)
        m_invaspect = float(GetHMDYSize()) / float(xsize);
}

// Returns 1 when some mode is running at the end, which may be the old one rather than the one
// asked for, so callers that need to know must ask GetMode.
int ZRSupervisor::SetVideoMode(int mode, const char* title)
{
    ZRGL* gl = m_directvideodriver;
    if (!m_currentvideodriverinfo || !gl) {
        LogPrintf("SetVideoMode failed, line %d: m_currentvideodriverinfo=%p, m_directvideodriver=%p\n", 39,
                  static_cast<void*>(m_currentvideodriverinfo), static_cast<void*>(gl));
        return 0;
    }
    // A null title keeps the stored one. Passing the stored title back in is harmless, since equal
    // text skips the free.
    if (title && (!m_windowtitle || strcmp(m_windowtitle, title) != 0)) {
        ZRfree(m_windowtitle);
        m_windowtitle = ZRstrdup(title);
    }

    if (mode < 0) {
        int closest = FindClosestMode(gl->m_width, gl->m_height, gl->m_bpp);
        if (closest < 0) {
            LogPrintf("SetVideoMode failed, line %d, mode %dx%dx%d, %d\n", 60, gl->m_width, gl->m_height,
                      int(gl->m_bpp), closest);
            // Only -1, a search that found nothing large enough, may end in mode 0; other negative
            // modes fail here when the second search, by the driver's own size, fails too.
            if (mode != -1)
                return 0;
            closest = 0;
        }
        mode = closest;
    }

    int oldmode = gl->GetMode();
    if (oldmode == mode)
        return 1;
    // A driver with no mode set yet has no mode to return to, so mode 0 becomes the fallback.
    if (oldmode < 0)
        oldmode = 0;

    gl->CloseDisp();
    gl->GetDispInfo();
    if (!gl->SetMode(mode, m_windowtitle)) {
        if (!gl->SetMode(oldmode, m_windowtitle)) {
            // The 92 is fixed text that the failed-switch test compares, not the position of this
            // call.
            LogPrintf("SetVideoMode failed, line %d. mode = %d, oldmode = %d\n", 92, mode, oldmode);
            return 0;
        }
        // The record copied below must describe the mode that is really running.
        mode = oldmode;
    }
    CopyModeRecord(mode);
    return 1;
}

// Brings m_invaspect and m_currentmode in line with the driver's present mode without setting one.
// The aspect is updated first, so it follows the window even if the mode number is negative; an
// 800x600 window gives 0.75.
void ZRSupervisor::UpdateModeInfo()
{
    ZRGL* gl = m_directvideodriver;
    if (!gl)
        return;
    int xsize = GetHMDXSize();
    if (xsize != 0)
        m_invaspect = float(GetHMDYSize()) / float(xsize);
    int vidmode = gl->GetMode();
    if (!(vidmode >= 0))
        _ZRassert("vidmode>=0", kSetModesSource, __LINE__);
    CopyModeRecord(vidmode);
}

void ZRSupervisor::GetDisplaySize(int& width, int& height)
{
    PlatformScreenSize size = PlatformGetMainScreenSize();
    width = size.width;
    height = size.height;
    printf("GetDisplaySize 1 returned %dx%d\n", width, height);
    // Flushing makes the line appear at once even when the output is buffered.
    fflush(stdout);
}

void ZRSupervisor::CloseDisplay()
{
    // This goes through m_videodriver, the drawing interface, where the mode-setting methods use
    // m_directvideodriver; without a driver it does nothing.
    if (m_videodriver)
        m_videodriver->CloseDisp();
}
