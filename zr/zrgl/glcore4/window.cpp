// The window, the display-mode list, full screen, presenting frames, the event pump, the
// display gamma and the clipboard.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/winlayer/charset.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/winlayer/glfwlayer.h"

// Runs the window's whole life through GLFW and keeps the table of display modes behind it. Init()
// starts the library, records the desktop's gamma, builds the table and probes the driver in a
// hidden window. SetMode() then takes an index into that table, and Open() creates the real window
// and makes its context current, which the GL calls after it depend on. Flip() and RenderMsgPump()
// serve the running program. CloseDisp() undoes SetMode(), and UnInit() puts the gamma back and
// frees the table. The mode table, the gamma tables and the sizes here are file-wide state, not
// per object.
int _fbwidth = 0, _fbheight = 0, _windowwidth = 0, _windowheight = 0;

// The desktop's own gamma curves, as read in Init(). Only the first gsampleCount entries count,
// and a count of zero or less switches off both SetGamma() and the restore in UnInit().
static float gOriginalRedTable[256], gOriginalGreenTable[256], gOriginalBlueTable[256];
static int gsampleCount = 0;

// Stands in for the mode table until Init() has built one, so GetDispInfo() has a mode to report
// from the start. It has static storage and must not reach ZRfree, which is why FreeModeTables()
// compares against it.
static ZRGLDispMode s_placeholder[1] = {{1024, 768, 24, 2, 0}};
static char s_placeholdername[] = "1024x768 24bpp";
static const char* s_placeholdernames[2] = {s_placeholdername, nullptr};

static ZRGLDispMode* modes = s_placeholder;
static char** modenames = nullptr;
static int nummodes = 1;
static ZRGLDispInfo dispinfo = {kGL4DriverName, s_placeholdernames, nullptr, s_placeholder, 1};

const char* const* GL4ModeNames()
{
    return modenames ? const_cast<const char* const*>(modenames) : s_placeholdernames;
}

// Returns to the placeholder state, so it can run before the first build, before a rebuild and at
// shutdown. The name loop stops at the null entry, so modenames must be terminated before this is
// called.
static void FreeModeTables()
{
    if (modes != s_placeholder)
        ZRfree(modes);
    if (modenames) {
        for (int i = 0; modenames[i]; i++)
            ZRfree(modenames[i]);
        ZRfree(modenames);
    }
    modes = s_placeholder;
    modenames = nullptr;
    nummodes = 1;
}

void glfwSwapIntervalWrapper(int interval) { glfwSwapInterval(interval); }

// Copies the usable modes into list, sorted, and returns how many there are. Modes of 16 bits or
// less, or under 540 lines, are dropped: 640x480x32 goes, 800x600x32 stays. A mode listed twice,
// as when only its refresh rate differs, is kept once.
int FilterResolutionList(const ResDepth* raw, int rawCount, ResDepth* list, int capacity)
{
    // The zeroed entries mark the end of the list: the duplicate search below stops at the first
    // width of 0.
    std::memset(list, 0, sizeof(ResDepth) * size_t(capacity));
    int n = 0;
    for (int i = 0; i < rawCount && n < capacity; i++) {
        ResDepth m{raw[i].width & 0xFFFF, raw[i].height & 0xFFFF, raw[i].bpp};
        if (m.bpp <= 16 || m.height < 540)
            continue;
        bool dup = false;
        for (int j = 0; j < capacity && list[j].width; j++)
            if (list[j].width == m.width && list[j].height == m.height && list[j].bpp == m.bpp) {
                dup = true;
                break;
            }
        if (!dup)
            list[n++] = m;
    }
    // Only the n filled entries are sorted, so the zeroed tail stays at the end.
    qsort(list, size_t(n), sizeof(ResDepth), mode_compare);
    return n;
}

// The window size of the host's settings (config.ini's xres, yres), 0 when unset.
static int HostIniGet(const char* key)
{
    return sysfuncs && sysfuncs->ini ? sysfuncs->ini->GetInt(kLayerHostSection, key, 0, kGL4Config) : 0;
}

// Gathers up to 256 raw modes and filters them into list. It returns 0 when no mode is reported,
// and Init() then carries on with an empty list.
static int BuildResolutionList(ResDepth* list, int capacity)
{
    LayerVideoMode raw[256];
    int count = LayerVideoModes(raw, 256);
    if (count <= 0) {
        printf("Error: CGDisplatAvailableModes returned NULL.\n");
        return 0;
    }
    int dw = 0, dh = 0, dbpp = 0;
    // The host's configured size joins the raw modes before filtering, so it is subject to the
    // same depth, height and duplicate rules. Without a desktop mode to compare with, it is not
    // added.
    if (LayerDesktopMode(&dw, &dh, &dbpp))
        count = LayerAddWindowSize(raw, count, 256, HostIniGet("xres"), HostIniGet("yres"), dw, dh, dbpp);
    ResDepth r[256];
    for (int i = 0; i < count; i++)
        r[i] = {raw[i].width, raw[i].height, raw[i].bpp};
    return FilterResolutionList(r, count, list, capacity);
}

// The same static structure is refilled and returned on each call. Its pointers lead into the
// current tables, so they go stale when Init() rebuilds them or UnInit() frees them; fetch it
// again after either.
ZRGLDispInfo* OpenGLES::GetDispInfo()
{
    dispinfo.modenames = GL4ModeNames();
    dispinfo.modes = modes;
    dispinfo.nummodes = nummodes;
    return &dispinfo;
}

// Returns 1 on success. On failure it returns 0, and GLFW has been shut down again if it had
// started.
int OpenGLES::Init()
{
    if (!LayerInit()) {
        GL4Log(kGL4InfoLog, "Failed to initialize GLFW!\n");
        return 0;
    }
    GL4Log(kGL4InfoLog, "GLFW initialized.\n");
    // Read before SetMode() first calls SetGamma(), so these are the desktop's values and not ones
    // already altered here.
    gsampleCount = LayerGetGamma(gOriginalRedTable, gOriginalGreenTable, gOriginalBlueTable, 256);

    ResDepth list[64];
    const int n = BuildResolutionList(list, 64);
    FreeModeTables();
    // Two slots beyond the n listed modes: one for the custom size, one for the null that ends
    // modenames. With 10 modes and a custom size, the custom entry is index 10, the null is index
    // 11 and nummodes is 11.
    modes = static_cast<ZRGLDispMode*>(ZRmalloc(sizeof(ZRGLDispMode) * size_t(n + 2)));
    modenames = static_cast<char**>(ZRmalloc(sizeof(char*) * size_t(n + 2)));
    std::memset(modes, 0, sizeof(ZRGLDispMode) * size_t(n + 2));
    int k = 0;
    for (; k < n; k++) {
        modes[k] = {list[k].width, list[k].height, list[k].bpp, list[k].bpp == 16 ? 1 : 2, 0};
        modenames[k] = static_cast<char*>(ZRmalloc(32));
        snprintf(modenames[k], 32, "%dx%d %dbpp", list[k].width, list[k].height, list[k].bpp);
    }
    // The custom size is added only if both dimensions are set. It bypasses the filter, so it may
    // be smaller than 540 lines or repeat a listed mode.
    if (window_xsize && window_ysize) {
        GL4Log(kGL4InfoLog, "adding custom res %dx%d.\n", window_xsize, window_ysize);
        modes[k] = {window_xsize, window_ysize, 32, 2, 4};
        modenames[k] = static_cast<char*>(ZRmalloc(32));
        snprintf(modenames[k], 32, "%dx%d %dbpp (Custom)", window_xsize, window_ysize, 32);
        k++;
    }
    modenames[k] = nullptr;
    nummodes = k;

    m_charcapture = 0;
    m_mousecapture = 0;

    // GLFW keeps hints until they are changed. Open() does not set the profile, version and
    // resizable hints again, so what is chosen here also matters for the real window.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    bool ok = false;
    // GL strings, extensions and sample counts can be read only with a current context, so a
    // hidden window is created to supply one and destroyed afterwards.
    GLFWwindow* query = glfwCreateWindow(640, 480, "query window", nullptr, nullptr);
    if (!query) {
        GL4Log(kGL4InfoLog, "Failed to create GLFW window!\n");
    } else {
        glfwMakeContextCurrent(query);
        // Must be set before glewInit(): it makes GLEW load entry points even where the driver's
        // extension string does not announce them, which a core profile may need.
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) {
            GL4Log(kGL4InfoLog, "glewInit failed!\n");
        } else {
            ok = true;
            GL4Log(kGL4InfoLog, "glewInit succeeded!\n");
            GL4Log(kGL4InfoLog, "GL_VENDOR = %s\n", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
            GL4Log(kGL4InfoLog, "GL_VERSION = %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
            ZRfree(m_renderer);
            m_renderer = ZRstrdup(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
            GLint ne = 0;
            glGetIntegerv(GL_NUM_EXTENSIONS, &ne);
            for (GLint i = 0; i < ne; i++)
                GL4Log(kGL4InfoLog, "Extension %d: %s\n", i,
                       reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))));
            m_maxsamples = glfwGetSamplesForCurrentRenderer(query);
            GL4Log(kGL4InfoLog, "max samples = %d\n", m_maxsamples);
        }
    }
    GL4Log(kGL4InfoLog, GLEW_VERSION_2_0 ? "opengl 2.0 is supported.\n" : "opengl 2.0 is NOT supported.\n");
    // Both lookups come before the query context is released, and ok keeps them from running when
    // there was no window or GLEW failed. That also leaves es2 false, so those failures end in the
    // return below.
    const bool es2 = ok && QueryExtension("GL_ARB_ES2_compatibility");
    const bool nvhint = ok && QueryExtension("GL_NV_multisample_filter_hint");
    if (query) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(query);
    }
    if (!es2) {
        GL4Log(kGL4InfoLog, "failed to find ES2 compatibility.\n");
        LayerTerminate();
        return 0;
    }
    GL4Log(kGL4InfoLog, "found ES2 compatibility.\n");

    const unsigned hint = nvhint ? GL_NICEST : GL_FASTEST;
    // Sample counts double from 2 up to the driver's limit, starting at slot 1, as slot 0 is not
    // written here. A limit of 8 fills slots 1 to 3 with 2, 4 and 8 and gives m_numaamodes = 4.
    // The table holds at most 16 entries.
    if (m_maxsamples > 1) {
        m_numaamodes = 1;
        for (int s = 2; s <= m_maxsamples && m_numaamodes < 16; s *= 2)
            m_aamodes[m_numaamodes++] = {s, hint};
    } else {
        m_numaamodes = 0;
    }
    return 1;
}

int OpenGLES::UnInit()
{
    // The gamma is restored while the window layer is still running; after LayerTerminate() there
    // is nothing left to set it through.
    if (gsampleCount > 0)
        LayerSetGamma(gOriginalRedTable, gOriginalGreenTable, gOriginalBlueTable, gsampleCount);
    LayerTerminate();
    FreeModeTables();
    return 1;
}

// Opens the mode with the given index and sets up the GL state. An index outside the table returns
// 0 and leaves the object untouched. If opening fails, m_modenum becomes -1, so a caller wanting
// to return to the earlier mode must have saved its index.
int OpenGLES::SetMode(int mode, const char* title)
{
    if (mode < 0 || mode >= nummodes) {
        errorprintf("zr/zrgl/glcore4/window", __LINE__, "modenum is out of range.");
        char num[32];
        snprintf(num, sizeof num, "%d", mode);
        errorprintf("zr/zrgl/glcore4/window", __LINE__, num);
        return 0;
    }
    m_viewportf[0] = m_viewportf[1] = 0.0f;
    m_viewportf[2] = m_viewportf[3] = 1.0f;
    // The size is stored before Open(), which creates the window from m_width and m_height.
    m_modewidth = m_width = modes[mode].width;
    m_modeheight = m_height = modes[mode].height;
    m_viewportpx[2] = m_width;
    m_viewportpx[3] = m_height;
    m_bpp = uint8_t(modes[mode].bpp);
    m_modekind = uint8_t(modes[mode].kind);
    m_modenum = mode;

    if (!Open(mode, title)) {
        m_isopen = 0;
        m_modenum = -1;
        return 0;
    }
    // The pointers are compared because SetWindowmode() passes m_title itself; freeing it first
    // would destroy the text about to be copied.
    if (title && title != m_title) {
        ZRfree(m_title);
        m_title = ZRstrdup(title);
    }
    m_viewportpx[2] = m_width;
    m_viewportpx[3] = m_height;
    m_isopen = 1;

    SaveOPENGLinfo();
    SetGamma(m_set.gamma);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glViewport(0, 0, m_width, m_height);
    m_glviewport[0] = 0;
    m_glviewport[1] = 0;
    m_glviewport[2] = m_width;
    m_glviewport[3] = m_height;

    // Four bytes per pixel, sized anew for each mode: 1024x768 takes 3,145,728 bytes.
    ZRfree(m_readback);
    m_readback = static_cast<uint8_t*>(ZRmalloc(size_t(m_width) * size_t(m_height) * 4));

    RenderMsgPump(0);
    QueryCaps(true);
    ReloadResources();
    return 1;
}

// Creates the window for modes[mode] and makes its context current. SetMode() must have stored the
// size first, and WINDOWMODE decides between a window (1) and full screen.
int OpenGLES::Open(int mode, const char* title)
{
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    glfwWindowHint(GLFW_COCOA_RETINA_FRAMEBUFFER, m_set.wantsRetina != 0);
    int samples = 0;
    // An aa_mode outside the table built by Init() falls back to 0 samples, meaning no
    // multisampling.
    if (m_set.aa_mode >= 0 && m_set.aa_mode < m_numaamodes)
        samples = m_aamodes[m_set.aa_mode].samples;
    glfwWindowHint(GLFW_SAMPLES, samples);

    int dw = 0, dh = 0, dbpp = -1;
    const bool desk = LayerDesktopMode(&dw, &dh, &dbpp);
    if (WINDOWMODE == 1) {
        GL4Log(kGL4InfoLog, "window res being set to %dx%dx%d\n", m_width, m_height, desk ? dbpp : -1);
        GL4Log(kGL4InfoLog, "desktop res is %dx%d\n", dw, dh);
        m_window = LayerCreateWindow(m_width, m_height, title ? title : "", false);
        if (m_window)
            glfwShowWindow(m_window);
    } else {
        GL4Log(kGL4InfoLog, "full screen res set to %dx%dx%d\n", m_width, m_height, m_bpp <= 8 ? 16 : m_bpp);
        m_window = LayerCreateWindow(m_width, m_height, title ? title : "", true);
    }
    if (!m_window)
        return 0;
    GL4Log(kGL4InfoLog, "NSAppKitVersionNumber = %f\n", 0.0);

    glfwGetFramebufferSize(m_window, &_fbwidth, &_fbheight);
    GL4Log(kGL4InfoLog, "framebuffer res is %dx%d\n", _fbwidth, _fbheight);
    m_screenwidth = _fbwidth;
    m_screenheight = _fbheight;
    // On a high-density display the framebuffer can have more pixels than the mode asked for. A
    // 1024x768 mode with a 2048x1536 framebuffer sets use_rt to 1; equal sizes leave it 0.
    m_set.use_rt = (_fbwidth > modes[mode].width || _fbheight > modes[mode].height) ? 1 : 0;
    gDefaultWidth = modes[mode].width;
    gDefaultHeight = modes[mode].height;
    glfwGetWindowSize(m_window, &_windowwidth, &_windowheight);
    GL4Log(kGL4InfoLog, "window res is %dx%d\n", _windowwidth, _windowheight);

    // The context has to be current before glfwSwapInterval(), which acts on the calling thread's
    // current context.
    glfwMakeContextCurrent(m_window);
    LayerInstallCallbacks(m_window, this);
    CaptureMouse(m_mousecapture);
    glfwSwapInterval(m_set.vsync);
    return 1;
}

int OpenGLES::Close()
{
    if (m_window) {
        glfwSetInputMode(m_window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        m_mousecapture = 0;
        // The context is detached from this thread before its window is destroyed.
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(m_window);
    }
    m_window = nullptr;
    LayerResetModifiers();
    return 1;
}

// Does nothing if no display is open. The textures are unloaded first, while the context that owns
// them still exists.
void OpenGLES::CloseDisp()
{
    if (!m_isopen)
        return;
    UnloadTextures();
    Close();
    m_isopen = 0;
    m_suspended = 0;
}

// Presents the finished frame. A windowed display that is hidden or minimised is suspended and
// swaps nothing. The call that finds it visible again only clears the flag, so presenting resumes
// with the next call.
int OpenGLES::Flip()
{
    if (!m_suspended && WINDOWMODE == 1 && m_window && !glfwGetWindowAttrib(m_window, GLFW_VISIBLE))
        m_suspended = 1;
    if (!m_suspended && WINDOWMODE == 1 && m_window && glfwGetWindowAttrib(m_window, GLFW_ICONIFIED))
        m_suspended = 1;
    if (m_isopen && !m_suspended && m_window) {
        if (m_fbos[0]) {
            // The off-screen frame, letterboxed onto the window.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            // glClear is not limited by the viewport, so the bars around the picture are cleared
            // too.
            glClear(GL_COLOR_BUFFER_BIT);
            SetState(12);
            // The margins are totals for both sides, hence the halving: a screen 1920 wide with
            // m_marginx 480 draws at x = 240, 1440 wide.
            setViewport(m_marginx / 2, m_marginy / 2, m_screenwidth - m_marginx, m_screenheight - m_marginy);
            RenderTextureToFrameBuffer(m_fbotex[m_fboindex], 0);
            bind_unit(0, GL_TEXTURE_2D, 0);
            glfwSwapBuffers(m_window);
            // The two off-screen targets alternate: 0 becomes 1 and 1 becomes 0. The next frame is
            // drawn into the other one, with the viewport back at the off-screen size.
            m_fboindex ^= 1;
            glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[m_fboindex]);
            setViewport(0, 0, m_rtwidth, m_rtheight);
        } else {
            glfwSwapBuffers(m_window);
        }
    } else if (m_suspended && WINDOWMODE == 1 && m_window && glfwGetWindowAttrib(m_window, GLFW_VISIBLE) &&
               !glfwGetWindowAttrib(m_window, GLFW_ICONIFIED)) {
        m_suspended = 0;
    }
    return 1;
}

// Handles the waiting events without blocking, and returns 0 once gDone is set, otherwise 1.
int OpenGLES::RenderMsgPump(int)
{
    glfwPollEvents();
    return gDone ? 0 : 1;
}

// Switches between window and full screen by closing the display and opening the same mode again.
// WINDOWMODE must change before SetMode(), as Open() reads it. If the new window fails, the old
// setting is put back and tried once more.
void OpenGLES::SetWindowmode(int windowmode)
{
    if (windowmode == WINDOWMODE || !m_isopen)
        return;
    // Saved because a failed SetMode() resets m_modenum to -1, and the second attempt needs the
    // index.
    const int before = m_modenum;
    const int oldwindow = WINDOWMODE;
    CloseDisp();
    WINDOWMODE = windowmode;
    if (!SetMode(before, m_title)) {
        errorprintf("zr/zrgl/glcore4/window", __LINE__, "Error switching Windowmode.\n");
        WINDOWMODE = oldwindow;
        if (!SetMode(before, m_title))
            errorprintf("zr/zrgl/glcore4/window", __LINE__, "Failed to switch windowmode back.\n");
    }
}

// Raises each entry to the power 1/a², with a = (g + 14) / 22. At g = 8, a is 1 and the curve is
// unchanged; at g = 30, a is 2, the exponent is 0.25, and 0.5 becomes about 0.84.
void GammaTable(const float* in, float* out, int count, int g)
{
    const double a = (g + 14) / 22.0;
    const double e = 1.0 / (a * a);
    for (int i = 0; i < count; i++)
        out[i] = float(std::pow(double(in[i]), e));
}

// Always starts from the saved desktop curves, so repeated calls do not build on each other.
void OpenGLES::SetGamma(int g)
{
    if (gsampleCount <= 0)
        return;
    float r[256], gr[256], b[256];
    GammaTable(gOriginalRedTable, r, gsampleCount, g);
    GammaTable(gOriginalGreenTable, gr, gsampleCount, g);
    GammaTable(gOriginalBlueTable, b, gsampleCount, g);
    LayerSetGamma(r, gr, b, gsampleCount);
}

// The clipboard speaks UTF-8; the host its 8-bit text. The text handed out is the caller's
// until FreeClipboardText.
char* OpenGLES::GetClipboardText()
{
    const char* utf8 = m_window ? glfwGetClipboardString(m_window) : nullptr;
    if (!utf8)
        return nullptr;
    const std::string text = UTF8ToHostText(utf8);
    // Allocated with malloc because FreeClipboardText() releases it with free; the two must stay
    // matched. The extra byte holds the terminating NUL.
    char* out = static_cast<char*>(malloc(text.size() + 1));
    if (out)
        memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

void OpenGLES::FreeClipboardText(char* text) { free(text); }

// The text is NUL-terminated; the length is not used.
void OpenGLES::SetClipboardText(const char* text, unsigned)
{
    // The converted string is a temporary that lives until the call returns, which is enough
    // because GLFW makes its own copy.
    if (m_window && text)
        glfwSetClipboardString(m_window, HostTextToUTF8(text, strlen(text)).c_str());
}
