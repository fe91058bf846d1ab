// The window layer of the driver: the display-mode list, starting and stopping the window
// library, the window, the context's start state, the presentation targets, presenting
// frames, the display gamma, the event pump and the clipboard.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/osglue/osglue.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"
#include "zr/zrgl/winlayer/glfwlayer.h"

// Brings the display up and down and moves finished frames to the window. Init saves the gamma
// tables, builds the mode list and probes GL through a hidden window; Open then creates the real
// window and its context, and InitializeContext puts GL and the state block into matching start
// values. When the framebuffer is larger than the mode, DoFBOstuff sets up two texture targets,
// which Flip scales onto the window in turn. Close, DestroyFBOstuff and UnInit undo these steps,
// and the GL objects must go while the window still exists. The mode tables and saved gamma tables
// are globals shared by these steps.
int _windowwidth = 0, _windowheight = 0, _fbwidth = 0, _fbheight = 0;
int gDone = 0;
int activated = 0;
float gOriginalRedTable[256], gOriginalGreenTable[256], gOriginalBlueTable[256];
int gsampleCount = 0;

// The list at load, before the display is asked.
static ZRGLDispMode s_loadModes[4] = {{800, 600, 32, 2, 0}, {1024, 768, 32, 2, 0}, {1280, 1024, 32, 2, 0}, {}};
static char s_loadName0[32] = "800x600 32bpp", s_loadName1[32] = "1024x768 32bpp", s_loadName2[32] = "1280x1024 32bpp";
static char* s_loadNames[4] = {s_loadName0, s_loadName1, s_loadName2, nullptr};

int nummodes = 3;
// Points either at the static table above or at a block from ZRmalloc; FreeModeTables tells them
// apart by address. Both kinds end with a zeroed entry, and modenames ends with a null pointer.
ZRGLDispMode* modes = s_loadModes;
char** modenames = s_loadNames;

static void FreeModeTables()
{
    // The static tables must not reach ZRfree. Names are freed up to the null terminator, so a
    // heap table needs that terminator before this runs. Afterwards the globals point at the
    // static tables again and are never left dangling.
    if (modes != s_loadModes)
        ZRfree(modes);
    if (modenames != s_loadNames) {
        for (int i = 0; modenames[i]; i++)
            ZRfree(modenames[i]);
        ZRfree(modenames);
    }
    modes = s_loadModes;
    modenames = s_loadNames;
    nummodes = 3;
}

int BuildResolutionList(ResDepth* list, int max)
{
    OSDisplayMode raw[256];
    int count = OSDisplayAvailableModes(raw, 256);
    if (count < 0) {
        printf("Error: CGDisplatAvailableModes returned NULL.\n");
        return 0;
    }
    // The window size of the host's settings (config.ini's xres, yres) when it fits on the
    // desktop (see LayerAddWindowSize).
    int dw = 0, dh = 0;
    // The extra size needs a free place in raw, hence the count check. It is added as an ordinary
    // entry and passes through the same filter, duplicate check and sort as the display's own
    // modes.
    if (sysfuncs && sysfuncs->ini && count < 256 && OSDisplayBounds(&dw, &dh)) {
        LayerVideoMode size[256];
        for (int i = 0; i < count; i++)
            size[i] = {raw[i].width, raw[i].height, raw[i].bpp};
        const int w = sysfuncs->ini->GetInt(kLayerHostSection, "xres", 0, kRefConfig);
        const int h = sysfuncs->ini->GetInt(kLayerHostSection, "yres", 0, kRefConfig);
        if (LayerAddWindowSize(size, count, 256, w, h, dw, dh, OSDisplayCurrentDepth()) > count) {
            raw[count] = {size[count].width, size[count].height, size[count].bpp, 0.0};
            count++;
        }
    }
    int n = 0;
    for (int i = 0; i < count && n < max; i++) {
        const ResDepth m{raw[i].width, raw[i].height, raw[i].bpp};
        // Drops modes below 16 bits or 540 rows: 800x600 at 32 bits stays, 640x480 goes.
        if (m.bpp < 16 || m.height < 540)
            continue;
        // Only width, height and depth are compared, so display modes that differ in nothing else
        // collapse into one entry.
        bool dup = false;
        for (int j = 0; max > 0 && j < n; j++)
            if (list[j].width == m.width && list[j].height == m.height && list[j].bpp == m.bpp)
                dup = true;
        if (dup)
            continue;
        list[n++] = m;
    }
    qsort(list, size_t(n), sizeof(ResDepth), mode_compare);
    return n;
}

uint32_t GetTotalVideoMemory()
{
    const uint64_t bytes = OSMaxAcceleratedVideoMemory();
    // Saturates instead of wrapping: 6 GB would otherwise be cut to its low 32 bits and be
    // reported as 2 GB.
    const uint32_t v = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
    if (g_refDriver)
        g_refDriver->errorprintf("max vram", int(v), ".\n");
    return v;
}

void RefGammaTables(const float* in, float* out, int count, int g)
{
    // The exponent is 1 / a². At g = 8, a is 1 and the table is copied unchanged; at g = 30, a is
    // 2, the exponent 0.25, and 0.5 rises to about 0.84; at g = -3 the exponent is 4 and 0.5 falls
    // to 0.0625. g must not be -14, which makes a zero.
    const double a = (g + 14) / 22.0;
    const double e = 1.0 / (a * a);
    for (int i = 0; i < count; i++)
        out[i] = float(std::pow(double(in[i]), e));
}

// ---- start and stop ----

int OpenGLRef::Init()
{
    if (!LayerInit()) {
        RefLog(kRefInfoLog, "Failed to initialize GLFW!\n");
        return 0;
    }
    RefLog(kRefInfoLog, "GLFW initialized.\n");
    // Saved before SetGamma can change the display. SetGamma computes from these tables and UnInit
    // writes them back; a count of zero or less turns both off.
    gsampleCount = OSDisplayGetTransfer(gOriginalRedTable, gOriginalGreenTable, gOriginalBlueTable, 256);

    ResDepth list[kMaxModes];
    std::memset(list, 0, sizeof list);
    const int n = BuildResolutionList(list, kMaxModes);
    // Frees the tables of an earlier Init before the globals are overwritten. The new ones get one
    // entry more than n, so that the list ends in a zeroed mode and a null name even when n is 0.
    FreeModeTables();
    modes = static_cast<ZRGLDispMode*>(ZRmalloc(sizeof(ZRGLDispMode) * size_t(n + 1)));
    modenames = static_cast<char**>(ZRmalloc(sizeof(char*) * size_t(n + 1)));
    std::memset(modes, 0, sizeof(ZRGLDispMode) * size_t(n + 1));
    for (int i = 0; i < n; i++) {
        modes[i] = {list[i].width, list[i].height, list[i].bpp, list[i].bpp == 16 ? 1 : 2, 0};
        modenames[i] = static_cast<char*>(ZRmalloc(32));
        snprintf(modenames[i], 32, "%dx%d %dbpp", list[i].width, list[i].height, list[i].bpp);
    }
    modenames[n] = nullptr;
    nummodes = n;
    mouseCaptured = charCapture = captureChanged = 0;

    bool glewOK = false, es2 = false, gl20 = false, filterHint = false;
    int maxSamples = 0;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
    // GLEW can only look up entry points with a context current, and the display's window does not
    // exist yet. A hidden window supplies the context for the queries and is destroyed before Init
    // goes on.
    if (GLFWwindow* q = glfwCreateWindow(640, 480, "query window", nullptr, nullptr)) {
        glfwMakeContextCurrent(q);
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) {
            RefLog(kRefInfoLog, "glewInit failed!\n");
        } else {
            glewOK = true;
            RefLog(kRefInfoLog, "glewInit succeeded!\n");
            RefLog(kRefInfoLog, "GL_VENDOR = %s\n", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
            RefLog(kRefInfoLog, "GL_VERSION = %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
            GLint count = 0;
            // glGetStringi is a GL 3.0 entry point, so on an older context the pointer is null and
            // the extension listing is skipped.
            if (glGetStringi) {
                glGetIntegerv(GL_NUM_EXTENSIONS, &count);
                for (GLint i = 0; i < count; i++)
                    RefLog(kRefInfoLog, "Extension %d: %s\n", int(i),
                           reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))));
            }
            glGetError();
            maxSamples = glfwGetSamplesForCurrentRenderer(q);
            RefLog(kRefInfoLog, "max samples = %d\n", maxSamples);
            gl20 = GLEW_VERSION_2_0;
            es2 = GLEW_ARB_ES2_compatibility;
            filterHint = GLEW_NV_multisample_filter_hint;
            OSRecordRendererInfo();
        }
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(q);
    } else {
        RefLog(kRefInfoLog, "Failed to create GLFW window!\n");
    }
    RefLog(kRefInfoLog, gl20 ? "opengl 2.0 is supported.\n" : "opengl 2.0 is NOT supported.\n");
    // The ES2 compatibility extension is required. Without it, or when the query window or GLEW
    // failed, the window library is shut down again before 0 is returned.
    if (!glewOK || !es2) {
        RefLog(kRefInfoLog, "failed to find ES2 compatibility.\n");
        LayerTerminate();
        return 0;
    }
    RefLog(kRefInfoLog, "found ES2 compatibility.\n");
    if (maxSamples > 1) {
        // Fills the table with powers of two up to the renderer's limit: a maximum of 8 gives 2, 4
        // and 8 samples at indices 0, 1 and 2. The loop also stops when the table is full.
        for (int s = 2; s <= maxSamples && numAAModes < kMaxAAModes; s *= 2)
            aaModes[numAAModes++] = {s, filterHint ? GL_NICEST : GL_FASTEST};
    } else {
        std::memset(aaModes, 0, sizeof aaModes);
        numAAModes = 0;
    }
    return 1;
}

int OpenGLRef::UnInit()
{
    // The saved tables go back while the display can still be reached.
    if (gsampleCount > 0)
        OSDisplaySetTransfer(gOriginalRedTable, gOriginalGreenTable, gOriginalBlueTable, gsampleCount);
    OSDisplayRestoreColorSettings();
    LayerTerminate();
    return 1;
}

// The antialiasing entry that aaMode selects (0 when the table is empty).
static int AAIndex(int aaMode, int count) { return count <= 0 ? -1 : clamp(0, count - 1, aaMode); }

int OpenGLRef::Open(int mode, const char* title)
{
    activated = 1;
    // GLFW reads its hints when a window is created, so they all come before LayerCreateWindow.
    // The reset clears those left from the query window, which was asked to be invisible.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    LayerWindowHint(kLayerHintRetinaFramebuffer, (optionFlags & kOptRetina) ? 1 : 0);
    // aaMode is clamped to the table: with entries for 2, 4 and 8 samples, a mode of 5 takes index
    // 2. An empty table gives -1, which asks for no multisampling.
    const int aa = AAIndex(aaMode, numAAModes);
    glfwWindowHint(GLFW_SAMPLES, aa >= 0 ? aaModes[aa].samples : 0);

    if (WINDOWMODE == 1) {
        int dw = 0, dh = 0;
        OSDisplayBounds(&dw, &dh);
        RefLog(kRefInfoLog, "window res being set to %dx%dx%d\n", m_width, m_height, OSDisplayCurrentDepth());
        RefLog(kRefInfoLog, "desktop res is %dx%d\n", dw, dh);
        window = LayerCreateWindow(m_width, m_height, title ? title : "", false);
        if (window)
            glfwShowWindow(window);
    } else {
        RefLog(kRefInfoLog, "full screen res set to %dx%dx%d\n", m_width, m_height, m_bpp > 8 ? int(m_bpp) : 16);
        window = LayerCreateWindow(m_width, m_height, title ? title : "", true);
    }
    if (!window)
        return 0;
    RefLog(kRefInfoLog, "NSAppKitVersionNumber = %f\n", 0.0);
    glfwGetFramebufferSize(window, &_fbwidth, &_fbheight);
    RefLog(kRefInfoLog, "framebuffer res is %dx%d\n", _fbwidth, _fbheight);
    fbWidth = _fbwidth;
    fbHeight = _fbheight;
    // A high-density or full-screen framebuffer can have more pixels than the mode. An 800x600
    // mode on 1600x1200 pixels sets use_rt, so that InitializeContext renders at 800x600, the
    // default target size, and Flip scales the result up.
    if (m_width < fbWidth || m_height < fbHeight) {
        use_rt = 1;
        gDefaultWidth = m_width;
        gDefaultHeight = m_height;
    }
    glfwGetWindowSize(window, &_windowwidth, &_windowheight);
    RefLog(kRefInfoLog, "window res is %dx%d\n", _windowwidth, _windowheight);

    // The swap interval and FindProcs both work on the current context, so it has to be made
    // current before them.
    glfwMakeContextCurrent(window);
    LayerInstallCallbacks(window, this);
    CaptureMouse(mouseCaptured);
    glfwSwapInterval(vsync);
    FindProcs(true);
    return 1;
}

int OpenGLRef::Close()
{
    if (window) {
        // The cursor is released while the window still exists, and the context is detached before
        // its window is destroyed. Clearing the pointer afterwards makes Flip, DestroyFBOstuff and
        // a second Close skip their window work.
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        mouseCaptured = 0;
        OSDisplayShowCursor();
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window);
    }
    window = nullptr;
    LayerResetModifiers();
    return 1;
}

// ---- the context's start state ----

void OpenGLRef::InitializeContext()
{
    // 1.
    DoFBOstuff(use_rt == 1);
    glMatrixMode(GL_MODELVIEW);
    state->matrixTarget = kMatrixTargetModelView;
    // 2.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    const int aa = AAIndex(aaMode, numAAModes);
    if (aaMode != 0 && aa >= 0) {
        glEnable(GL_MULTISAMPLE_ARB);
        if (SUPPORTS_GL_NV_multisample_filter_hint)
            glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GLenum(aaModes[aa].hint));
    }
    // 3.
    glHint(GL_FOG_HINT, GL_FASTEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_DITHER);
    // The view matrix mirrors x, which reverses winding on the screen, so clockwise triangles are
    // the front ones here.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    if ((optionFlags & kOptSpecular) && (optionFlags & kOptSeparateSpecular))
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    // 4.
    state->stateWord = 0;
    // From here on each cached field is set along with the GL call it stands for. Code that skips
    // redundant calls trusts these fields, so a start value changed on one side must be changed on
    // the other.
    state->arrayBuffer = state->elementBuffer = 0;
    if (SUPPORTS_GL_ARB_vertex_buffer_object && _glBindBufferARB) {
        _glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        _glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    state->vertexArrayRange = nullptr;
    if (SUPPORTS_GL_APPLE_vertex_array_range && _glVertexArrayRangeAPPLE) {
        _glVertexArrayRangeAPPLE(0, nullptr);
        glDisableClientState(GL_VERTEX_ARRAY_RANGE_APPLE);
    }
    state->vertexPointer = state->normalPointer = state->colorPointer = nullptr;
    state->pointerBuffer = ~0u;
    state->vertexProgram = state->pixelProgram = nullptr;
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    state->clientBits = 0;
    // 5.
    const float ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    std::memcpy(state->ambient, ambient, sizeof ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glDisable(GL_LIGHT0);
    // Set before GL_COLOR_MATERIAL is enabled, because enabling makes the material follow the
    // current colour at once, and the default mode would also overwrite the back faces.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_NORMALIZE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    state->alphaFunc = GL_GREATER;
    state->alphaRef = 0.0f;
    const float white[4] = {1, 1, 1, 1};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
    // 6. The unit array and the units' default set-up.
    state->numUnits = numTextureUnits > 1 ? numTextureUnits : 1;
    state->units = static_cast<TexUnitState*>(ZRmalloc(sizeof(TexUnitState) * size_t(state->numUnits)));
    std::memset(state->units, 0, sizeof(TexUnitState) * size_t(state->numUnits));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    const float border[4] = {1, 0, 0, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    SetupDefaultTexEnv();
    // 7.
    const float black[4] = {0, 0, 0, 1};
    glColor4f(0, 0, 0, 1);
    std::memcpy(state->currentColor, black, sizeof black);
    glMaterialfv(GL_FRONT, GL_EMISSION, black);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    const float nofog[4] = {0, 0, 0, 0};
    std::memcpy(state->fogColor, nofog, sizeof nofog);
    glFogfv(GL_FOG_COLOR, nofog);
    state->fogMode = GL_LINEAR;
    glFogi(GL_FOG_MODE, GL_LINEAR);
    state->fogDensity = 1.0f;
    glFogf(GL_FOG_DENSITY, 1.0f);
    state->fogStart = 0.0f;
    glFogf(GL_FOG_START, 0.0f);
    state->fogEnd = 1000.0f;
    glFogf(GL_FOG_END, 1000.0f);
    state->fogEnabled = 0;
    // 8.
    CLS(3);
    CheckGLError("../../../zr/zrgl/refgl/refresh", 167);
}

// ---- presentation targets ----

// Render targets need the framebuffer extension's entry points.
static bool RenderTargetsAvailable()
{
    // One missing entry point is enough to refuse; DoFBOstuff then draws straight into the
    // window's framebuffer.
    return _glGenFramebuffersEXT && _glBindFramebufferEXT && _glGenRenderbuffersEXT && _glFramebufferTexture2DEXT &&
           _glFramebufferRenderbufferEXT && _glRenderbufferStorageEXT && _glBindRenderbufferEXT &&
           _glCheckFramebufferStatusEXT;
}

// The letterbox of a frame of rt pixels on a framebuffer of fb pixels: the rows (or else the
// columns) the scaled frame leaves free.
static void Letterbox(int fbWidth, int fbHeight, int rtWidth, int rtHeight, int* x, int* y)
{
    *x = 0;
    *y = fbHeight - int(std::floor(double(fbWidth) / rtWidth * rtHeight));
    // Fits the width first and falls back to the height when no row is left over. 800x600 on
    // 1920x1080 would need 1440 rows, so y is -360; it becomes 0 and x = 1920 - 1440 = 480.
    // 1280x720 on 1280x1024 leaves y = 304. These are totals for both sides, which Flip halves to
    // centre the frame.
    if (*y < 1) {
        *y = 0;
        *x = fbWidth - int(std::floor(double(fbHeight) / rtHeight * rtWidth));
    }
}

void OpenGLRef::DoFBOstuff(bool useRenderTarget)
{
    if (useRenderTarget && !RenderTargetsAvailable())
        useRenderTarget = false;
    if (useRenderTarget) {
        rtWidth = RefIniGet("rt_width", gDefaultWidth);
        rtHeight = RefIniGet("rt_height", gDefaultHeight);
        if (rtWidth < 1) rtWidth = 1;
        if (rtHeight < 1) rtHeight = 1;
        rtDepth = 0;
        const int bits = RefIniGet("rt_bits", 32);
        for (int i = 0; i < 2; i++) {
            _glGenFramebuffersEXT(1, &rtFramebuffer[i]);
            _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rtFramebuffer[i]);
            glGenTextures(1, &rtTexture[i]);
            glBindTexture(GL_TEXTURE_2D, rtTexture[i]);
            // The default minifying filter expects mipmaps, and with only level 0 present the
            // texture would be incomplete. Linear filtering also smooths the scaling done by Flip.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (bits == 16) {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, rtWidth, rtHeight, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
                RefLog(kRefInfoLog, "Using %dx%dx16bit render target\n", rtWidth, rtHeight);
            } else {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, rtWidth, rtHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
                RefLog(kRefInfoLog, "Using %dx%dx24bit render target\n", rtWidth, rtHeight);
            }
            _glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, rtTexture[i], 0);
            // One depth buffer serves both framebuffers. It is created in the first pass and
            // attached in each, which works because only one target is drawn at a time and both
            // have the same size.
            if (i == 0) {
                _glGenRenderbuffersEXT(1, &rtDepth);
                _glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rtDepth);
                _glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, rtWidth, rtHeight);
                RefLog(kRefInfoLog, "Using depth renderbuffer\n");
            }
            _glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, rtDepth);
            glBindTexture(GL_TEXTURE_2D, 0);
            _glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
            (void)_glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        }
        rtIndex = 0;
        // From now on the mode's size is the target's size, so viewport fractions and the camera's
        // aspect refer to the rendered frame and not to the window.
        m_width = rtWidth;
        m_height = rtHeight;
        Letterbox(fbWidth, fbHeight, rtWidth, rtHeight, &rtOffsetX, &rtOffsetY);
    } else {
        rtFramebuffer[0] = rtFramebuffer[1] = 0;
        rtTexture[0] = rtTexture[1] = 0;
        rtDepth = 0;
        m_width = rtWidth = fbWidth;
        m_height = rtHeight = fbHeight;
        rtOffsetX = rtOffsetY = 0;
    }
    if (_glBindFramebufferEXT)
        _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rtFramebuffer[0]);
    // A real viewport has no negative width or height, so the -1 entries cannot match and
    // SetViewport is sure to send glViewport for the new target.
    for (float& v : glViewportCache)
        v = -1;
    SetViewport(0, 0, 1, 1);
    RefLog(kRefInfoLog, "viewport: %dx%d, (diff = %dx%d), screen=%dx%d\n", rtWidth, rtHeight, rtOffsetX, rtOffsetY,
           fbWidth, fbHeight);
}

void OpenGLRef::FollowFramebufferSize(int width, int height)
{
    // A window resized from outside (a window manager or a tool): the frame keeps the mode's
    // size and is scaled onto the new framebuffer, letterboxed, as a full-screen window over a
    // larger desktop shows it; the render targets start when the window no longer has the
    // mode's size (without them the frame stays as it is drawn).
    if (!displayOpen || width <= 0 || height <= 0)
        return;
    fbWidth = width;
    fbHeight = height;
    // A non-zero name means the targets exist; their size stays and only the bars are worked out
    // again. An 800x600 frame in a window stretched to 1000x600 gets rtOffsetX = 200.
    if (rtFramebuffer[0]) {
        Letterbox(fbWidth, fbHeight, rtWidth, rtHeight, &rtOffsetX, &rtOffsetY);
    } else if ((width != m_width || height != m_height) && RenderTargetsAvailable()) {
        // Stored before DoFBOstuff, which takes its default target size from them and then
        // overwrites m_width and m_height.
        gDefaultWidth = m_width;
        gDefaultHeight = m_height;
        use_rt = 1;
        DoFBOstuff(true);
    }
}

void OpenGLRef::DestroyFBOstuff()
{
    // The names belong to the window's context, so this has to run before Close clears the
    // pointer. With the names back at zero, Flip takes the plain swap path.
    if (!window)
        return;
    if (_glBindFramebufferEXT)
        _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (rtFramebuffer[0]) {
        _glDeleteFramebuffersEXT(1, &rtFramebuffer[0]);
        glDeleteTextures(1, &rtTexture[0]);
        _glDeleteRenderbuffersEXT(1, &rtDepth);
        _glDeleteFramebuffersEXT(1, &rtFramebuffer[1]);
        glDeleteTextures(1, &rtTexture[1]);
    }
    rtFramebuffer[0] = rtFramebuffer[1] = 0;
    rtTexture[0] = rtTexture[1] = 0;
    rtDepth = 0;
}

// ---- presenting ----

static bool WindowVisible(GLFWwindow* w)
{
    return w && glfwGetWindowAttrib(w, GLFW_VISIBLE) && !glfwGetWindowAttrib(w, GLFW_ICONIFIED);
}

int OpenGLRef::Flip()
{
    // Once hidden, frames are dropped until a windowed display is visible again. The call that
    // notices this only clears the flag; the next one presents.
    if (windowHidden) {
        if (WINDOWMODE == 1 && WindowVisible(window))
            windowHidden = 0;
        return 1;
    }
    if (WINDOWMODE == 1 && !WindowVisible(window))
        windowHidden = 1;
    if (!displayOpen || windowHidden || !window)
        return 1;
    if (rtFramebuffer[rtIndex]) {
        _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        // The scaled frame does not cover the letterbox bars, so the whole window is cleared first
        // to keep old pixels out of them.
        glClear(GL_COLOR_BUFFER_BIT);
        SetState(kStateNoDepthWrite | kStateNoDepthTest);
        setViewport(float(rtOffsetX / 2), float(rtOffsetY / 2), float(fbWidth - rtOffsetX), float(fbHeight - rtOffsetY));
        RenderTextureToFrameBuffer(rtTexture[rtIndex], 0);
        // This texture becomes a render target again two frames later, and sampling a texture
        // while drawing into it is undefined in GL. The unit's cached name is cleared with it, or
        // a later bind could be skipped as redundant.
        glBindTexture(GL_TEXTURE_2D, 0);
        if (state && state->numUnits > 0)
            state->units[0].texture2D = 0;
        glfwSwapBuffers(window);
        // The next frame goes to the other target: 0, 1, 0, and so on. Its full-size viewport goes
        // through setViewport so that the shared cache matches GL.
        rtIndex = 1 - rtIndex;
        _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rtFramebuffer[rtIndex]);
        setViewport(0, 0, float(rtWidth), float(rtHeight));
    } else {
        glfwSwapBuffers(window);
    }
    return 1;
}

void OpenGLRef::RenderTextureToFrameBuffer(uint32_t texture, int stage)
{
    if (!state)
        return;
    // The state word and the programs are kept here and put back at the end. The programs are
    // cleared only after SetState, so the quad is drawn with no program recorded.
    const unsigned savedWord = state->stateWord;
    const ZRGLEffect* savedVP = state->vertexProgram;
    const ZRGLEffect* savedPP = state->pixelProgram;
    SetState(kStateNoDepthWrite | kStateNoDepthTest);
    state->vertexProgram = state->pixelProgram = nullptr;
    if (_glActiveTextureARB)
        _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + stage));
    glBindTexture(GL_TEXTURE_2D, texture);
    if (stage >= 0 && stage < state->numUnits)
        state->units[stage].texture2D = texture;
    // No buffer objects bound: the quad's arrays are in client memory.
    if (SUPPORTS_GL_ARB_vertex_buffer_object && _glBindBufferARB) {
        _glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        _glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    state->arrayBuffer = state->elementBuffer = 0;
    glMatrixMode(GL_PROJECTION);
    // Uses GL's own stack, not PushMatrix, so the CPU matrix stack never sees the quad's matrices.
    // GL guarantees only two projection entries, so a caller should not already hold one pushed.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    // A strip over the unit square, with y running down as glOrtho sets it up. The top-left corner
    // (0, 0) gets texture coordinate (0, 1), the top of a rendered texture, so the frame appears
    // upright. The arrays are static because state->coordPointer still holds the address of uv
    // after the return.
    static const float pos[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    static const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, pos);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (_glClientActiveTextureARB)
        _glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
    glEnable(GL_TEXTURE_2D);
    state->units[0].enabled2D = GL_TEXTURE_2D;
    state->units[0].bits = 4;
    state->units[0].coordPointer = uv;
    state->clientActiveUnit = 0;
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // Texturing is turned off on the other units so that they cannot blend into the copy. This
    // moves the active unit, so the requested stage is selected again afterwards.
    for (int u = 1; u < state->numUnits && _glActiveTextureARB; u++) {
        _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + u));
        glDisable(GL_TEXTURE_2D);
        state->units[u].enabled2D = 0;
    }
    if (_glActiveTextureARB)
        _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + stage));
    state->activeUnit = stage;
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    drawCallCount++;
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    state->units[0].bits = 0;
    // GL's vertex pointer now refers to the quad, so the cached one no longer holds and is
    // cleared.
    state->vertexPointer = nullptr;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // matrixTarget was left alone during the draw, so it still tells which matrix mode the caller
    // had, and a texture matrix becomes current again.
    if (state->matrixTarget != kMatrixTargetModelView)
        glMatrixMode(GL_TEXTURE);
    glColor4fv(state->currentColor);
    state->vertexProgram = savedVP;
    state->pixelProgram = savedPP;
    SetState(savedWord);
}

// ---- events, mode switches, gamma, clipboard ----

int OpenGLRef::RenderMsgPump(int)
{
    glfwPollEvents();
    // Input callbacks run inside glfwPollEvents, so gDone is read after it and a request made
    // during this pump counts at once. 0 means stop.
    return gDone ? 0 : 1;
}

void OpenGLRef::SetWindowmode(int windowMode)
{
    if (windowMode == WINDOWMODE || !displayOpen)
        return;
    // The mode index is copied before the display closes, and WINDOWMODE changes between closing
    // and SetMode because Open reads it to choose between a window and full screen. If the new
    // kind fails, the old value returns and the same mode is tried once more.
    const int mode = modeIndex;
    CloseDisp();
    const int old = WINDOWMODE;
    WINDOWMODE = windowMode;
    if (!SetMode(mode, windowTitle)) {
        errorprintf("../../../zr/zrgl/refgl/agl_glfw", 1393, "Error switching Windowmode.\n");
        WINDOWMODE = old;
        if (!SetMode(mode, windowTitle))
            errorprintf("../../../zr/zrgl/refgl/agl_glfw", 1397, "Failed to switch windowmode back.\n");
    }
}

void OpenGLRef::SetGamma(int gamma)
{
    // Entries beyond the saved tables are not set.
    const int n = gsampleCount < 256 ? gsampleCount : 256;
    if (n <= 0)
        return;
    float r[256], g[256], b[256];
    // Starts from the saved tables and not from the display's present ones, so repeated calls do
    // not compound and a gamma of 8 gives the original curves back.
    RefGammaTables(gOriginalRedTable, r, n, gamma);
    RefGammaTables(gOriginalGreenTable, g, n, gamma);
    RefGammaTables(gOriginalBlueTable, b, n, gamma);
    OSDisplaySetTransfer(r, g, b, n);
}

char* OpenGLRef::GetClipboardText()
{
    // GLFW owns the string and may replace it at the next clipboard read, so the caller must
    // neither free nor write to it and should copy what it wants to keep. The result is null when
    // the clipboard holds no text.
    return const_cast<char*>(glfwGetClipboardString(window));
}

void OpenGLRef::SetClipboardText(const char* text, unsigned)
{
    if (text)
        glfwSetClipboardString(window, text);
}
