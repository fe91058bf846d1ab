// The driver object as a whole: the plug-in's record and entries, construction and
// destruction, the [refgl] settings, the extension query and the error logs.
#include <GL/glew.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/osglue/osglue.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

// Stays null until _sysfuncs stores the host's table. RefIniGet, RefIniSet and RefLog each test it
// first, so before that call settings read as their defaults, writes are dropped and nothing is
// logged.
ZRSysFuncs* sysfuncs = nullptr;
void* g_inHandlerCallRef = nullptr;
int WINDOWMODE = 0;
int desired_freq = 0;
int window_xsize = 0, window_ysize = 0, window_xpos = 0, window_ypos = 0;
int gDefaultWidth = 800, gDefaultHeight = 600;
int USE_GMA950_HACK = 0;
int CRAPPY_INTEL_DRIVERS = 0;
// The constructor sets this before Init runs and the destructor clears it. Free functions such as
// FindExt reach the driver's option flags through it, and a driver built later takes the pointer
// over.
OpenGLRef* g_refDriver = nullptr;

static const unsigned char* DefaultGetString(unsigned name) { return glGetString(name); }
const unsigned char* (*g_refGetString)(unsigned name) = DefaultGetString;

// ---- services ----

int RefIniGet(const char* key, int def, const char* file)
{
    // Without a host ini service the caller's default comes back, so the settings code needs no
    // check of its own.
    if (!sysfuncs || !sysfuncs->ini)
        return def;
    return sysfuncs->ini->GetInt(kRefSection, key, def, file);
}

void RefIniSet(const char* key, int value, const char* file)
{
    if (sysfuncs && sysfuncs->ini)
        sysfuncs->ini->SetInt(kRefSection, key, value, file);
}

void RefLog(const char* path, const char* format, ...)
{
    if (!sysfuncs || !sysfuncs->log)
        return;
    // vsnprintf cuts longer messages to 4095 characters plus the terminator. The finished text is
    // then passed as an argument to "%s", so a percent sign inside it is not read as a format a
    // second time.
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    sysfuncs->log->LogToFile(path, "%s", buf);
}

void OpenGLRef::errorprintf(const char* name, int number, const char* message)
{
    RefLog(kRefErrLog, "%s(%d): %s\n", name, number, message);
}

void OpenGLRef::DrainGLErrors(const char* file, int line)
{
    // A context that was lost keeps answering errors; the drain stops after a bounded number.
    for (int i = 0; i < 64; i++) {
        // glGetError hands out and clears one recorded error per call, so a single call could
        // leave older errors to be blamed on a later check.
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        RefLog(kRefErrLog, "%s(%d) : glGetError() returned '%s'\n", file, line,
               reinterpret_cast<const char*>(gluErrorString(e)));
    }
}

// The result is 0 whether or not errors were found. They show up only in the error log, under the
// caller's file and line.
int OpenGLRef::CheckGLError(const char* file, int line)
{
    DrainGLErrors(file, line);
    return 0;
}

// ---- the record and the entries ----

DriverInfo _dllinfo1 = {kRefDriverName, 138, 0, ZRDRIVER_RENDERER, 0, _instantiate, _destroy, _sysfuncs};
// The null entry ends the list that the exported function hands to the host.
DriverInfo* _dllinfo[2] = {&_dllinfo1, nullptr};

ZR_EXPORT_GETDRIVERS { return _dllinfo; }

extern "C" void _sysfuncs(ZRSysFuncs* funcs) { sysfuncs = funcs; }

extern "C" void* _instantiate(void* eventref)
{
    g_inHandlerCallRef = eventref;
    // The conversion to ZRGL* must come before the one to void*, because _destroy casts the void*
    // back to ZRGL*. If the base did not sit at the start of the object, a plain OpenGLRef* would
    // come back as a wrong address. The object is returned even when Init failed inside the
    // constructor.
    return static_cast<ZRGL*>(new OpenGLRef());
}

extern "C" void _destroy(void* driver)
{
    if (driver)
        delete static_cast<ZRGL*>(driver);
}

// ---- helpers ----

int clamp(int low, int high, int value) { return value < low ? low : value > high ? high : value; }

// An exact match returns at once. Otherwise the last mode of the right size wins, whatever its
// depth, and -1 means that no mode has that size. With 800x600x16 at index 0 and 800x600x32 at
// index 1, a request for 800x600x24 returns 1.
int FindClosestMode(int width, int height, int bpp, ZRGLDispInfo* info)
{
    if (!info || !info->modes)
        return -1;
    int sameSize = -1;
    for (int i = 0; i < info->nummodes; i++) {
        const ZRGLDispMode& m = info->modes[i];
        if (m.width == width && m.height == height) {
            if (m.bpp == bpp)
                return i;
            sameSize = i;
        }
    }
    return sameSize;
}

int CheckMacOSX()
{
    int32_t v = 0;
    // A failed query and a version word up to 0xfff both give 0, so callers can use the result as
    // a yes or no as well as a version.
    if (OSGestalt(kOSSelectorSystemVersion, &v) != 0 || v <= 0xfff)
        return 0;
    return v;
}

bool ExtensionInList(const char* all, const char* name)
{
    if (!all || !name || !*name)
        return false;
    const size_t n = std::strlen(name);
    // A hit that runs on into a longer name is skipped by n characters, which lands at most on the
    // terminator. Looking for GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture", the first hit
    // is followed by '3' and rejected, and the second ends the string and returns true.
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + n, name)) {
        // The name must end where the listed one ends.
        if (p[n] == ' ' || p[n] == '\0')
            return true;
    }
    return false;
}

bool OpenGLRef::QueryExtension(const char* name)
{
    // A 0 under the extension's own name in the extension ini switches it off even if the context
    // offers it; an absent key counts as 1. The GL query below needs a current context, and a null
    // string from it ends as false.
    if (!name || !*name || RefIniGet(name, 1, kRefGLExt) == 0)
        return false;
    return ExtensionInList(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

// ---- construction ----

OpenGLRef::OpenGLRef()
{
    // 1.
    remove(kRefErrLog);
    // Set ahead of Init so that code called during start-up can already find the driver.
    g_refDriver = this;
    // 2.
    int32_t sysv = 0;
    // A failed version query is treated like an old system and turns the hack on.
    if (OSGestalt(kOSSelectorSystemVersion, &sysv) != 0 || sysv <= 0x1046)
        USE_GMA950_HACK = 1;
    // 3.
    window_xsize = window_ysize = window_xpos = window_ypos = 0;
    m_width = 800;
    m_height = 600;
    m_bpp = 32;
    m_modekind = 2;
    // Both buffers are allocated before Init can fail, which is why the two branches of the
    // destructor each free them.
    vertexScratch[0] = static_cast<uint8_t*>(ZRmalloc(kVertexScratchBytes));
    vertexScratch[1] = static_cast<uint8_t*>(ZRmalloc(kVertexScratchBytes));
    aaModes[0] = {0, GL_FASTEST};
    numAAModes = 1;
    desired_freq = 0;
    CRAPPY_INTEL_DRIVERS = 0;
    gDone = 0;
    // 4.
    gDefaultWidth = RefIniGet("default_width", m_width);
    // A stored -1 means "no preference" and is replaced by the built-in 800; the height below
    // works the same way with 600.
    if (gDefaultWidth == -1)
        gDefaultWidth = m_width;
    gDefaultHeight = RefIniGet("default_height", m_height);
    if (gDefaultHeight == -1)
        gDefaultHeight = m_height;
    // 5.
    const int rtw = RefIniGet("rt_width", gDefaultWidth);
    const int rth = RefIniGet("rt_height", gDefaultHeight);
    // The size comparison only supplies the default, so a use_rt key in the ini always decides.
    // With default_width=1024 and no rt_width, rtw becomes 1024, differs from 800, and use_rt
    // defaults to 1.
    use_rt = RefIniGet("use_rt", (rtw != m_width || rth != m_height) ? 1 : 0);
    baseModeWidth = m_width;
    baseModeHeight = m_height;
    // 6.
    initialised = Init();
    // After a failed Init the settings are neither loaded nor saved, and the destructor takes its
    // short branch.
    if (!initialised)
        return;
    // The order matters: LoadSettings uses the values already in the members as fallbacks, so the
    // defaults must be in place first. Saving straight afterwards writes the clamped and corrected
    // values back to the ini.
    SetupDefaultValues();
    LoadSettings();
    SaveSettings();
    EnumerateModes();
}

OpenGLRef::~OpenGLRef()
{
    if (initialised) {
        CloseDisp();
        UnInit();
        // Each texture is taken off the list before DeleteTexture gets it, so the loop never looks
        // at a deleted entry again.
        while (!textures.empty()) {
            ZRGLTexture* t = textures.front();
            textures.pop_front();
            DeleteTexture(t);
        }
        initialised = 0;
        ZRfree(vertexScratch[0]);
        ZRfree(vertexScratch[1]);
        vertexScratch[0] = vertexScratch[1] = nullptr;
        // The title is released with the C library's free, unlike the scratch buffers, which came
        // from ZRmalloc and must go back through ZRfree. A null title is harmless here.
        free(windowTitle);
        windowTitle = nullptr;
        // Only an initialised driver saves. A failed start would otherwise overwrite the user's
        // ini with values that were never loaded.
        SaveSettings();
    } else {
        ZRfree(vertexScratch[0]);
        ZRfree(vertexScratch[1]);
        vertexScratch[0] = vertexScratch[1] = nullptr;
    }
    DestroyAllPrograms();
    FreePoolMemory();
    // The test keeps the pointer intact when another driver object has taken it over in the
    // meantime.
    if (g_refDriver == this)
        g_refDriver = nullptr;
}

// ---- settings ----

static void SetBit(uint64_t& word, uint64_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// Chooses quality by video memory in tiers whose upper bounds are inclusive. A larger
// textureResolution means coarser textures: 2 is shown as "Low" in the menu and -1 as "Very High".
// With 48 MiB and no S3TC the third tier applies, giving resolution 1, compression on and
// anisotropy off; with S3TC the same card gets resolution 0 and anisotropy on.
void OpenGLRef::SetupDefaultValues()
{
    videoMemory = GetTotalVideoMemory();
    const uint64_t s3tc = optionFlags & kOptS3TC;
    const uint32_t MiB = 1u << 20;
    bool illum = true, bump = true, tc = false, aniso = true;
    minFilter = GL_LINEAR_MIPMAP_LINEAR;
    textureQuality = 32;
    aaMode = 0;
    if (videoMemory <= 16 * MiB) {
        textureResolution = 2;
        textureQuality = 16;
        minFilter = GL_LINEAR_MIPMAP_NEAREST;
        bump = false;
        tc = true;
        aniso = false;
    } else if (videoMemory <= 32 * MiB) {
        textureResolution = 1;
        tc = true;
        aniso = false;
    } else if (videoMemory <= 64 * MiB) {
        textureResolution = s3tc ? 0 : 1;
        tc = true;
        aniso = s3tc != 0;
    } else if (videoMemory <= 128 * MiB) {
        textureResolution = s3tc ? 0 : 1;
        tc = s3tc != 0;
    } else if (videoMemory <= 0x10600000u) {
        // The bound 0x10600000 is 262 MiB, so a total of exactly 256 MiB still lands here and does
        // not get the antialiasing default of the tier above.
        textureResolution = -1;
    } else {
        textureResolution = -1;
        aaMode = 1;
    }
    m_width = 800;
    m_height = 600;
    m_bpp = 32;
    magFilter = GL_LINEAR;
    SetBit(optionFlags, kOptIllumMaps, illum);
    SetBit(optionFlags, kOptEnvMaps, illum);
    SetBit(optionFlags, kOptBumpMaps, bump);
    SetBit(optionFlags, kOptTextureCompression, tc);
    SetBit(optionFlags, kOptAnisotropic, aniso);
    // Runs after the tiers so that it overrides whichever resolution they chose; 3 is the coarsest
    // step, "Very Low" in the menu.
    if (CRAPPY_INTEL_DRIVERS)
        textureResolution = 3;
    displayDepth = 32;
}

// Maps the ini's shaderversion to shaderLevel. The order differs from the menu's kShaderValues:
// level 265 is number 4 here but entry 2 there, so an ini number must not be used as a menu index
// or the reverse.
static const int kShaderLevels[11] = {0, 260, 512, 65535, 265, 0, 0, 0, 0, 0, 0};

void OpenGLRef::LoadSettings()
{
    // Settings stored under another version are ignored as a whole. The defaults stay in force,
    // and the constructor's SaveSettings then writes them over the old entries.
    if (RefIniGet("version", 0) != 3) {
        RefIniSet("version", 3);
        return;
    }
    // The bit's present state is the fallback for a missing key. A stored value of 1 or more sets
    // the bit; 0 and negative values clear it.
    auto flag = [&](const char* key, uint64_t bit) { SetBit(optionFlags, bit, RefIniGet(key, (optionFlags & bit) ? 1 : 0) >= 1); };
    flag("illummap", kOptIllumMaps);
    flag("envmap", kOptEnvMaps);
    flag("bumpmap", kOptBumpMaps);
    flag("tc", kOptTextureCompression);
    aaMode = clamp(0, 16, RefIniGet("aa_mode", aaMode));
    const int mf = RefIniGet("minfilter", int(minFilter));
    switch (mf) {
    case GL_NEAREST: case GL_LINEAR: case GL_NEAREST_MIPMAP_NEAREST: case GL_LINEAR_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR: case GL_LINEAR_MIPMAP_LINEAR:
        minFilter = unsigned(mf);
        break;
    default:
        // A number that is not a GL minification filter would make glTexParameter fail, so it is
        // replaced by a valid one.
        minFilter = GL_LINEAR_MIPMAP_NEAREST;
        break;
    }
    // One key carries two settings. kAnisotropyKey stands for anisotropic filtering on top of
    // GL_LINEAR, while another number names the magnification filter and turns anisotropy off,
    // even if the defaults had it on.
    const int xf = RefIniGet("maxfilter", (optionFlags & kOptAnisotropic) ? int(kAnisotropyKey) : int(magFilter));
    if (xf == int(kAnisotropyKey)) {
        magFilter = GL_LINEAR;
        optionFlags |= kOptAnisotropic;
    } else {
        magFilter = (xf == GL_NEAREST || xf == GL_LINEAR) ? unsigned(xf) : GL_LINEAR;
        optionFlags &= ~kOptAnisotropic;
    }
    flag("specular", kOptSpecular);
    WINDOWMODE = clamp(0, 1, RefIniGet("windowmode", WINDOWMODE));
    textureResolution = clamp(-1, 3, RefIniGet("textureresolution", textureResolution));
    const int tq = RefIniGet("texturequality", textureQuality);
    // The only accepted values are 16 and 32; a stored 24, for instance, becomes 32.
    textureQuality = (tq == 16 || tq == 32) ? tq : 32;
    gammaLevel = clamp(0, 19, RefIniGet("gamma", gammaLevel));
    desired_freq = RefIniGet("def_freq", desired_freq);
    flag("tfactor_hack", kOptTFactorHack);
    flag("doshaders", kOptShaders);
    // A missing key reads as 3, which is level 65535. Numbers 5 to 10 are accepted but give 0, the
    // same as "off", and larger ones are clamped to 10.
    shaderLevel = kShaderLevels[clamp(0, 10, RefIniGet("shaderversion", 3))];
    flag("dovertexbuffers", kOptVertexBuffers);
    flag("doindexbuffers", kOptIndexBuffers);
    flag("do_compiled_vertex_array", kOptCompiledArraysWanted);
    flag("do_env_combine", kOptEnvCombineWanted);
    flag("do_extensions", kOptExtensions);
    vsync = clamp(0, 1, RefIniGet("vbl", vsync));
    flag("stupid_flip", kOptStupidFlip);
    flag("multitexture", kOptMultitexture);
    flag("normalizenormalmaps", kOptNormalizeNormalMaps);
    flag("do_gamma", kOptGammaTextures);
    flag("wantsRetina", kOptRetina);
    window_xsize = RefIniGet("xsize", 0);
    window_ysize = RefIniGet("ysize", 0);
    window_xpos = RefIniGet("xpos", 0);
    window_ypos = RefIniGet("ypos", 0);
}

// Writes under the same keys that LoadSettings reads, so a new setting needs a line in both. A few
// keys are read only, among them stupid_flip, multitexture, do_gamma and the window rectangle;
// what the ini holds for them is left as it is.
void OpenGLRef::SaveSettings()
{
    auto bit = [&](uint64_t b) { return (optionFlags & b) ? 1 : 0; };
    RefIniSet("illummap", bit(kOptIllumMaps));
    RefIniSet("envmap", bit(kOptEnvMaps));
    RefIniSet("bumpmap", bit(kOptBumpMaps));
    RefIniSet("tc", bit(kOptTextureCompression));
    RefIniSet("aa_mode", aaMode);
    RefIniSet("minfilter", int(minFilter));
    RefIniSet("maxfilter", (optionFlags & kOptAnisotropic) ? int(kAnisotropyKey) : int(magFilter));
    RefIniSet("specular", bit(kOptSpecular));
    RefIniSet("windowmode", WINDOWMODE);
    RefIniSet("textureresolution", textureResolution);
    RefIniSet("texturequality", textureQuality);
    RefIniSet("gamma", gammaLevel);
    RefIniSet("wantsRetina", bit(kOptRetina));
    RefIniSet("def_freq", desired_freq);
    RefIniSet("tfactor_hack", bit(kOptTFactorHack));
    RefIniSet("doshaders", bit(kOptShaders));
    // Turns the level back into its ini number by searching the five meaningful rows, so 512 is
    // stored as 2. A level found in none of them leaves the stored number untouched.
    for (int i = 0; i < 5; i++)
        if (kShaderLevels[i] == shaderLevel) {
            RefIniSet("shaderversion", i);
            break;
        }
    RefIniSet("dovertexbuffers", bit(kOptVertexBuffers));
    RefIniSet("doindexbuffers", bit(kOptIndexBuffers));
    RefIniSet("do_compiled_vertex_array", bit(kOptCompiledArraysWanted));
    RefIniSet("do_env_combine", bit(kOptEnvCombineWanted));
    RefIniSet("do_extensions", bit(kOptExtensions));
    RefIniSet("vbl", vsync);
    RefIniSet("normalizenormalmaps", bit(kOptNormalizeNormalMaps));
}

// ---- scene brackets and the render-state word ----

int OpenGLRef::BeginScene()
{
    // The 20 ms sleep keeps a host that loops on BeginScene from using a full processor while
    // nothing is visible. The counters keep the values of the last drawn scene.
    if (windowHidden) {
        usleep(20000);
        return 0;
    }
    polyCount = vertCount = drawCallCount = 0;
    return displayOpen;
}

void OpenGLRef::EndScene() { glFlush(); }

void OpenGLRef::SetState(unsigned word)
{
    if (!state)
        return;
    // Comparing with the previous word gives the bits that were just turned on and just turned
    // off, so GL is called only for changes. Going from 0110 to 0011, set is 0001 and cleared is
    // 0100. GL state changed behind this function's back is not noticed, because the stored word
    // still claims the old value.
    const unsigned set = word & ~state->stateWord;
    const unsigned cleared = state->stateWord & ~word;
    state->stateWord = word;
    if ((word & kStateAdditive) && (word & kStateAlphaBlend))
        errorprintf("../../../zr/zrgl/refgl/state", __LINE__, "Both G3D_ADDITIVEBLEND and G3D_ALPHABLEND are set in material.\n");
    if (set & kStateNoDepthWrite) glDepthMask(GL_FALSE);
    if (cleared & kStateNoDepthWrite) glDepthMask(GL_TRUE);
    if (set & kStateBlend) glEnable(GL_BLEND);
    if (cleared & kStateBlend) glDisable(GL_BLEND);
    // GL holds a single blend function, so at most one of these modes is applied per call. When
    // several bits are newly set, the first in this chain wins: additive comes before alpha
    // blending.
    if (set & kStateAdditive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else if (set & kStateAlphaBlend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else if (set & kStateOneOne) glBlendFunc(GL_ONE, GL_ONE);
    else if (set & kStatePremultiplied) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (set & kStateNoDepthTest) glDisable(GL_DEPTH_TEST);
    if (cleared & kStateNoDepthTest) glEnable(GL_DEPTH_TEST);
    if (set & kStateAlphaTest) glEnable(GL_ALPHA_TEST);
    if (cleared & kStateAlphaTest) glDisable(GL_ALPHA_TEST);
    if (set & kStateWireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (cleared & kStateWireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void OpenGLRef::GetRenderTargetSize(float& width, float& height) { TargetSize(width, height); }

// ---- resources of the display ----

void OpenGLRef::ReloadTextures()
{
    // The driver asks the host to supply its textures again, managed ones first. A callback that
    // was not registered is skipped.
    if (m_loadtexturesfunc)
        m_loadtexturesfunc(m_loadtexturesuser);
    if (m_loadunmanagedfunc)
        m_loadunmanagedfunc(m_loadunmanageduser);
}
