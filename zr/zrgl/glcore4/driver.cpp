// The driver core: the plug-in's record and entries, the life of the driver object, its
// settings and vendor defaults, its logs, the queries and the options list.
#include <GL/glew.h>

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/glcore4/glcore4.h"

// Null until glcore4_sysfuncs runs. Code in this file tests it, and the service it wants, before
// each use, so the driver also runs without settings or logs.
ZRSysFuncs* sysfuncs = nullptr;
void* g_inHandlerCallRef = nullptr;
int WINDOWMODE = 0;
int window_xsize = 0, window_ysize = 0;
int gDefaultWidth = 800, gDefaultHeight = 600;
uint8_t g_printtrace = 0;
// Copied from the overrideshader setting by the constructor; -1 stands until then.
int m_override_shaders = -1;
int g_do_shaders = 1;
uint8_t gDone = 0;

// ---- services ----

static int IniGet(const char* key, int def, const char* file = kGL4Config)
{
    // Without a settings service each key yields its default. The file argument exists so that
    // QueryExtension can read its switches from another file.
    if (!sysfuncs || !sysfuncs->ini)
        return def;
    return sysfuncs->ini->GetInt(kGL4Section, key, def, file);
}

// IniGet is static to this file; this is the form with external linkage.
int GL4IniGet(const char* key, int def) { return IniGet(key, def); }

static void IniSet(const char* key, int value)
{
    if (sysfuncs && sysfuncs->ini)
        sysfuncs->ini->SetInt(kGL4Section, key, value, kGL4Config);
}

// Lets the compiler check the arguments against the format, which is parameter 2, with the values
// starting at parameter 3.
void GL4Log(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
void GL4Log(const char* path, const char* format, ...)
{
    if (!sysfuncs || !sysfuncs->log)
        return;
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    // Text beyond 4095 characters is cut off, not overrun.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // The finished text goes in as an argument to "%s", so a percent sign inside a shader log or
    // path is not read as a format a second time.
    sysfuncs->log->LogToFile(path, "%s", buf);
}

void OpenGLES::errorprintf(const char* file, int line, const char* text)
{
    GL4Log(kGL4ErrLog, "%s(%d): %s\n", file, line, text);
}

// ---- the record ----

DriverInfo glcore4_dllinfo1 = {kGL4DriverName, 138, 0, ZRDRIVER_RENDERER, 2,
                               glcore4_instantiate, glcore4_destroy, glcore4_sysfuncs};
// The null entry ends the list for whoever walks it.
DriverInfo* glcore4_dllinfo[2] = {&glcore4_dllinfo1, nullptr};

ZR_EXPORT_GETDRIVERS { return glcore4_dllinfo; }

// Has to come before glcore4_instantiate if the settings and logs are to be used, because the
// constructor already reads keys and starts both log files.
extern "C" void glcore4_sysfuncs(ZRSysFuncs* funcs) { sysfuncs = funcs; }

extern "C" void* glcore4_instantiate(void* eventref)
{
    g_inHandlerCallRef = eventref;
    // The conversion to ZRGL* before void* matters: glcore4_destroy casts the void* back to ZRGL*,
    // and a derived pointer need not have the same address. An object is returned even when Init
    // failed; m_usable tells the difference.
    return static_cast<ZRGL*>(new OpenGLES());
}

extern "C" void glcore4_destroy(void* driver)
{
    if (driver)
        delete static_cast<ZRGL*>(driver);
}

// ---- vendor defaults ----

static bool ContainsNoCase(const char* s, const char* word) { return s && strcasestr(s, word) != nullptr; }

// The first match wins, so the order of the tests is part of the result. "AMD Radeon R9 200" takes
// the second row, "Intel(R) HD Graphics" the slow row, and a name that matches nothing, or a null
// one, the middle row at the end.
VendorDefaults DefaultsForRenderer(const char* r)
{
    if (ContainsNoCase(r, "NVIDIA") && ContainsNoCase(r, "GTX"))
        return {32, 1, ContainsNoCase(r, "AMD") ? 0 : 4};
    if (ContainsNoCase(r, "AMD") && ContainsNoCase(r, "R9"))
        return {32, 1, 0};
    // The AMD test keeps newer names that happen to contain these three letters out of this low
    // row.
    if (ContainsNoCase(r, "ATI") && !ContainsNoCase(r, "AMD"))
        return {2, 1, 0};
    if (ContainsNoCase(r, "INTEL") && !(ContainsNoCase(r, "IRIS") && std::strstr(r, "PRO")))
        return {0, 0, 0};
    // A software rasteriser draws every light and shadow map on the processor: it starts as
    // the slowest boards do.
    if (ContainsNoCase(r, "llvmpipe") || ContainsNoCase(r, "softpipe") || ContainsNoCase(r, "software"))
        return {0, 0, 0};
    return {10, 1, 0};
}

// Runs between Init, which supplies m_renderer, and the reading of the settings, so that a key in
// the settings file overrides the vendor's value and a missing key keeps it.
void OpenGLES::SetupDefaultValues()
{
    const VendorDefaults d = DefaultsForRenderer(m_renderer);
    m_set.numdynamiclights = d.numdynamiclights;
    m_set.doshadows = d.doshadows;
    m_set.aa_mode = d.aa_mode;
    m_set.dossao = 0;
}

// ---- construction ----

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The order is logs, neutral state, Init, vendor defaults, then the settings. When Init fails the
// constructor stops early: the object exists with m_usable at 0 and the destructor then skips
// closing the display.
OpenGLES::OpenGLES()
{
    // Mode "w" empties both logs, so each start of the driver begins with fresh ones; later
    // entries are added to them.
    if (sysfuncs && sysfuncs->log) {
        if (FILE* f = sysfuncs->log->FileOpen(kGL4InfoLog, "w")) {
            sysfuncs->log->FilePrintf(f, "Attempting to start OpenGL 4 driver.\n");
            sysfuncs->log->FileClose(f);
        }
        if (FILE* f = sysfuncs->log->FileOpen(kGL4ErrLog, "w")) {
            sysfuncs->log->FilePrintf(f, "\n");
            sysfuncs->log->FileClose(f);
        }
    }
    identitymat(m_view);
    identitymat(m_proj);
    identitymat(m_vp);
    for (auto& t : m_texstack)
        identitymat(t);
    m_enable[0] = m_enable[1] = m_enable[2] = 1;
    m_aamodes[0] = {0, GL_FASTEST};
    m_numaamodes = 1;
    m_bpp = 32;
    m_width = 800;
    m_height = 600;
    gDone = 0;

    window_xsize = IniGet("xsize", 0);
    window_ysize = IniGet("ysize", 0);

    m_usable = Init();
    if (!m_usable)
        return;

    m_set.default_width = IniGet("default_width", 800);
    // A stored -1 counts as "not set" and gets the same value as a missing key.
    if (m_set.default_width == -1)
        m_set.default_width = 800;
    m_set.default_height = IniGet("default_height", 600);
    if (m_set.default_height == -1)
        m_set.default_height = 600;
    m_set.rt_width = IniGet("rt_width", m_set.default_width);
    m_set.rt_height = IniGet("rt_height", m_set.default_height);
    // Each size falls back to the one before it, and the off-screen target defaults to on once its
    // size is not 800 by 600. A default_width of 1024 with no rt_width gives rt_width 1024 and
    // use_rt 1.
    m_set.use_rt = IniGet("use_rt", (m_set.rt_width != 800 || m_set.rt_height != 600) ? 1 : 0);
    m_set.overscan = 0;
    m_set.textureresolution = -1;
    m_set.minfilter = 9987;

    SetupDefaultValues();

    WINDOWMODE = Clamp(IniGet("windowmode", WINDOWMODE), 0, 1);
    m_set.overscan = IniGet("overscan", m_set.overscan);
    // Not clamped here; InitializeContext tests it against m_numaamodes before it indexes
    // m_aamodes.
    m_set.aa_mode = IniGet("aa_mode", m_set.aa_mode);
    m_set.generatemipmap = IniGet("generatemipmap", m_set.generatemipmap);
    m_set.useindexbuffers = IniGet("useindexbuffers", m_set.useindexbuffers);
    m_set.usevertexbuffers = IniGet("usevertexbuffers", m_set.usevertexbuffers);
    m_set.textureresolution = IniGet("textureresolution", m_set.textureresolution);
    m_set.usenonshader = IniGet("usenonshader", m_set.usenonshader);
    m_set.useffshader = IniGet("useffshader", m_set.useffshader);
    m_set.nodupchecks = IniGet("nodupchecks", m_set.nodupchecks);
    m_set.minfilter = IniGet("minfilter", m_set.minfilter);
    m_set.usefogshaders = IniGet("usefogshaders", m_set.usefogshaders);
    m_set.usedepthrenderbuffer = IniGet("usedepthrenderbuffer", m_set.usedepthrenderbuffer);
    m_set.overrideshader = IniGet("overrideshader", m_set.overrideshader);
    // The global copy must follow each change of the setting it mirrors.
    m_override_shaders = m_set.overrideshader;
    m_set.force16bitRT = IniGet("force16bitRT", m_set.force16bitRT);
    m_set.vsync = Clamp(IniGet("vsync", m_set.vsync), 0, 19);
    // The value is an index into gammaoptionstrings4, whose 20 entries set the upper bound of 19;
    // 8 is "Normal".
    m_set.gamma = Clamp(IniGet("gamma", m_set.gamma), 0, 19);
    m_set.wantsRetina = IniGet("wantsRetina", m_set.wantsRetina);
    m_set.numdynamiclights = Clamp(IniGet("numdynamiclights", m_set.numdynamiclights), 0, 32);
    // Any positive number in the file becomes 1, zero and negatives become 0, so later comparisons
    // of old and new values see just two states.
    m_set.doshadows = IniGet("doshadows", m_set.doshadows) > 0 ? 1 : 0;
    m_set.dossao = IniGet("dossao", m_set.dossao) > 0 ? 1 : 0;
    // The enable table carries its own copy of overscan, so it is filled after the key has been
    // read.
    m_enable[ZRGL_OVERSCAN] = m_set.overscan;

    EnumerateModes();
}

// The display is closed before UnInit, and the strings are freed after both. The window mode is
// written back here because it can change while the driver runs.
OpenGLES::~OpenGLES()
{
    ZRfree(m_readback);
    m_readback = nullptr;
    if (m_usable) {
        CloseDisp();
        UnInit();
        m_usable = 0;
        ZRfree(m_vendor);
        ZRfree(m_renderer);
        ZRfree(m_version);
        ZRfree(m_extensions);
        ZRfree(m_title);
        m_vendor = m_renderer = m_version = m_extensions = m_title = nullptr;
        IniSet("windowmode", WINDOWMODE);
        GL4Log(kGL4InfoLog, "m_uncompressedtexmemused = %u\n", m_uncompressedtexmemused);
        GL4Log(kGL4InfoLog, "m_compressedtexmemused = %u\n", m_compressedtexmemused);
        GL4Log(kGL4InfoLog, "m_vbmemused = %u\n", m_vbmemused);
        GL4Log(kGL4InfoLog, "m_fbmemused = %u\n", m_fbmemused);
        // The cast puts the sum into the type that %u expects, whatever types the four counters
        // have.
        GL4Log(kGL4InfoLog, "total memused = %u\n",
               uint32_t(m_uncompressedtexmemused + m_compressedtexmemused + m_vbmemused + m_fbmemused));
    }
    // On the usable path this pointer was already set to null above, so the string is not freed
    // twice.
    ZRfree(m_renderer);  // kept from Init when the driver was never usable
    m_renderer = nullptr;
    // ClearVBO deletes the stores and empties both lists, in which case these loops have nothing
    // to do.
    for (rawVBO* s : m_vertexstores)
        delete s;
    for (rawVBO* s : m_indexstores)
        delete s;
    m_vertexstores.clear();
    m_indexstores.clear();
}

// ---- queries ----

bool OpenGLES::QueryExtension(const char* name)
{
    // A 0 for the name in glext.ini hides an extension that the board has, which helps to test the
    // fallbacks. A missing key means 1.
    if (IniGet(name, 1, "glext.ini") == 0)
        return false;
    // With GLEW this is a function pointer and stays null when the entry was not loaded. The core
    // profile has no single extension string, so names are fetched one by one.
    if (!glGetStringi)
        return false;
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; i++) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        // Whole names are compared; a search for a substring would accept an extension whose name
        // merely begins the same way. Each query walks the full list, so keep it out of per-frame
        // code.
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// Reads the limits and extensions of the current context. The log flag lets a caller refresh the
// values without writing the messages again.
void OpenGLES::QueryCaps(bool log)
{
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxtexturesize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &m_numtextureunits);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &m_numattribs);
    if (QueryExtension("GL_NV_depth_nonlinear")) {
        m_depthformat = 0x8E2C;
        if (log)
            GL4Log(kGL4InfoLog, "Using GL_DEPTH_COMPONENT16_NONLINEAR_NV\n");
    } else {
        m_depthformat = GL_DEPTH_COMPONENT24;
        if (log)
            GL4Log(kGL4InfoLog, "Using GL_DEPTH_COMPONENT24\n");
    }
    m_maxanisotropy = 0.0f;
    // Rebuilt from zero on each call, one bit per compression family. QueryInfo tests bit 4 for
    // PVRTC, so the bit values must stay in step with their readers.
    m_compressionflags = 0;
    if (QueryExtension("GL_EXT_texture_compression_s3tc")) m_compressionflags |= 1;
    if (QueryExtension("GL_AMD_compressed_ATC_texture")) m_compressionflags |= 2;
    if (QueryExtension("GL_IMG_texture_compression_pvrtc")) m_compressionflags |= 4;
    if (QueryExtension("GL_OES_compressed_ETC1_RGB8_texture")) m_compressionflags |= 8;
    if (QueryExtension("GL_ARB_texture_compression_bptc")) m_compressionflags |= 0x40;
    // ETC1 mode rules out the path without shaders; GetOptions leaves out the shader row under the
    // same flag.
    if (m_enable[ZRGL_ETC1])
        m_set.usenonshader = 0;
    if (m_set.usenonshader && log)
        GL4Log(kGL4InfoLog, "Using non-shaders\n");
}

// Keys are compared without regard to case. The first four answers point at the driver's own
// strings: the caller must not free them, and they die with the driver.
const char* OpenGLES::QueryInfo(const char* key)
{
    if (!key)
        return "Unknown query";
    if (!strcasecmp(key, "GL_VENDOR")) return m_vendor;
    if (!strcasecmp(key, "GL_RENDERER")) return m_renderer;
    if (!strcasecmp(key, "GL_VERSION")) return m_version;
    if (!strcasecmp(key, "GL_EXTENSIONS")) return m_extensions;
    if (!strcasecmp(key, "GL_IMG_texture_compression_pvrtc")) return (m_compressionflags & 4) ? "YES" : "NO";
    if (!strcasecmp(key, "isnewhardware")) return "YES";
    if (!strcasecmp(key, "evicttextures")) return "huh?";
    if (!strcasecmp(key, "dumpinfo")) return "Not Supported";
    if (!strcasecmp(key, "printstuff")) {
        // This key changes state: each call flips the trace flag, so asking twice restores it.
        g_printtrace = !g_printtrace;
        return "done";
    }
    return "Unknown query";
}

// Needs a current context, since everything printed is asked of GL at that moment.
void OpenGLES::SaveOPENGLinfo()
{
    if (!sysfuncs || !sysfuncs->log)
        return;
    ZRLogFuncsIF* L = sysfuncs->log;
    // Append mode keeps the start-up lines the constructor wrote.
    FILE* f = L->FileOpen(kGL4InfoLog, "a");
    if (!f)
        return;
    char when[128];
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    strftime(when, sizeof when, "%c", &tmv);
    char line[200];
    snprintf(line, sizeof line, "[%s]\n", when);
    L->FilePuts(line, f);
    // glGetString may return null, for instance without a current context, and a null must not
    // reach %s.
    auto str = [](GLenum e) {
        const char* s = reinterpret_cast<const char*>(glGetString(e));
        return s ? s : "";
    };
    L->FilePrintf(f, "Vendor: %s\n", str(GL_VENDOR));
    L->FilePrintf(f, "Renderer: %s\n", str(GL_RENDERER));
    L->FilePrintf(f, "Version: %s\n", str(GL_VERSION));
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    L->FilePrintf(f, "GL_VIEWPORT: (%d,%d) - (%d,%d)\n", vp[0], vp[1], vp[2], vp[3]);
// Expands to the constant's name as text followed by its value, so the printed label cannot drift
// from the limit that is queried.
#define GL4LIMIT(e) { #e, e }
    static const struct { const char* name; GLenum e; } limits[] = {
        GL4LIMIT(GL_MAX_TEXTURE_IMAGE_UNITS), GL4LIMIT(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS),
        GL4LIMIT(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), GL4LIMIT(GL_MAX_TEXTURE_SIZE),
        GL4LIMIT(GL_MAX_CUBE_MAP_TEXTURE_SIZE), GL4LIMIT(GL_MAX_RENDERBUFFER_SIZE),
        GL4LIMIT(GL_MAX_VERTEX_ATTRIBS), GL4LIMIT(GL_MAX_VARYING_VECTORS),
        GL4LIMIT(GL_MAX_VERTEX_UNIFORM_VECTORS), GL4LIMIT(GL_MAX_FRAGMENT_UNIFORM_VECTORS),
        GL4LIMIT(GL_MAX_VERTEX_UNIFORM_BLOCKS), GL4LIMIT(GL_MAX_VERTEX_OUTPUT_COMPONENTS),
        GL4LIMIT(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS), GL4LIMIT(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
        GL4LIMIT(GL_MAX_FRAGMENT_INPUT_COMPONENTS), GL4LIMIT(GL_MAX_TEXTURE_IMAGE_UNITS),
        GL4LIMIT(GL_MAX_UNIFORM_BUFFER_BINDINGS), GL4LIMIT(GL_MAX_UNIFORM_BLOCK_SIZE),
        GL4LIMIT(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT), GL4LIMIT(GL_MAX_COMBINED_UNIFORM_BLOCKS),
        GL4LIMIT(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS),
        GL4LIMIT(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS), GL4LIMIT(GL_SUBPIXEL_BITS),
        GL4LIMIT(GL_MAX_VIEWPORT_DIMS),
    };
#undef GL4LIMIT
    for (const auto& l : limits) {
        // Two integers are needed because GL_MAX_VIEWPORT_DIMS writes a width and a height; a
        // single one would be overrun. The line printed shows the first.
        GLint v[2] = {0, 0};
        glGetIntegerv(l.e, v);
        L->FilePrintf(f, "%s: %d\n", l.name, v[0]);
    }
    GLfloat r[2] = {0, 0};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, r);
    L->FilePrintf(f, "GL_ALIASED_LINE_WIDTH_RANGE: %f - %f\n", r[0], r[1]);
    glGetFloatv(GL_POINT_SIZE_RANGE, r);  // the core profile's name of the point range
    L->FilePrintf(f, "GL_ALIASED_POINT_SIZE_RANGE: %f - %f\n", r[0], r[1]);
    // Asked for just when the extension exists, as GL otherwise raises an error for the unknown
    // enum.
    if (QueryExtension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat a = 0;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        L->FilePrintf(f, "GL_MAX_TEXTURE_MAX_ANISOTROPY: %f\n", a);
    }
    GLint v = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &v);
    L->FilePrintf(f, "GL_SAMPLE_BUFFERS: %d\n", v);
    glGetIntegerv(GL_SAMPLES, &v);
    L->FilePrintf(f, "GL_SAMPLES: %d\n", v);
    GLboolean sc = 0;
    glGetBooleanv(GL_SHADER_COMPILER, &sc);
    L->FilePrintf(f, "GL_SHADER_COMPILER: %u\n", unsigned(sc));
    auto formats = [&](GLenum countEnum, GLenum listEnum, const char* name) {
        GLint n = 0;
        glGetIntegerv(countEnum, &n);
        L->FilePrintf(f, "%s: %d\n", name, n);
        // The count sizes the vector, so a nonsensical number from the driver is printed but no
        // list is fetched for it.
        if (n > 0 && n < 4096) {
            std::vector<GLint> list(size_t(n), 0);
            glGetIntegerv(listEnum, list.data());
            for (GLint x : list)
                L->FilePrintf(f, "  0x%08x\n", unsigned(x));
        }
    };
    formats(GL_NUM_SHADER_BINARY_FORMATS, GL_SHADER_BINARY_FORMATS, "GL_NUM_SHADER_BINARY_FORMATS");
    formats(GL_NUM_COMPRESSED_TEXTURE_FORMATS, GL_COMPRESSED_TEXTURE_FORMATS, "GL_NUM_COMPRESSED_TEXTURE_FORMATS");
    L->FileClose(f);
}

// ---- context set-up and tear-down ----

static void glsl_log(GLuint object, bool program, const char* what)
{
    // Writes to the error log on failure alone; warnings from a successful compile or link are
    // dropped. Longer logs are cut to the 2048-byte buffer.
    GLint ok = 0;
    char info[2048] = {0};
    if (program) {
        glGetProgramiv(object, GL_LINK_STATUS, &ok);
        glGetProgramInfoLog(object, sizeof info, nullptr, info);
    } else {
        glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
        glGetShaderInfoLog(object, sizeof info, nullptr, info);
    }
    if (!ok)
        GL4Log(kGL4ErrLog, "%s failed: %s\n", what, info);
}

// Compiles and links one program and returns its name whether or not that worked; a failure shows
// up in the error log.
static GLuint BuildProgram(const char* vs, const char* fs)
{
    GLuint v = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glCompileShader(v);
    glsl_log(v, false, "vertex shader");
    GLuint f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(f);
    glsl_log(f, false, "fragment shader");
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    static const char* names[] = {"input_position", "input_normal", "input_color", "input_tex0", "input_tex1"};
    // Locations take effect at link time, so they must be set before glLinkProgram. Giving every
    // program the same numbers lets one attribute set-up serve them all; names a shader does not
    // use do no harm.
    for (GLuint i = 0; i < 5; i++)
        glBindAttribLocation(p, i, names[i]);
    glLinkProgram(p);
    glsl_log(p, true, "program link");
    // Attached shaders are merely marked here; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

// scaler maps pixel positions to clip space. With scaler (2/800, -2/600, 1, 1), position (0, 0)
// goes to (-1, 1) and (800, 600) to (1, -1), so y runs down the screen.
static const char* kBlitVS =
    "#version 100\n"
    "attribute vec3 input_position;\nattribute vec4 input_color;\nattribute vec2 input_tex0;\n"
    "uniform vec4 scaler;\nvarying vec4 v_color;\nvarying vec2 v_tex;\n"
    "void main() {\n"
    "  gl_Position = vec4(scaler.xyz * input_position + vec3(-1.0, scaler.w, 0.0), 1.0);\n"
    "  v_color = input_color;\n  v_tex = input_tex0;\n}\n";
static const char* kBlitFS =
    "#version 100\nprecision mediump float;\n"
    "uniform sampler2D texture0;\nvarying vec4 v_color;\nvarying vec2 v_tex;\n"
    "void main() { gl_FragColor = v_color * texture2D(texture0, v_tex); }\n";
// For images whose transparency sits in a second texture: colour comes from texture0, alpha from
// the red channel of textureAlpha0.
static const char* kBlitAlphaFS =
    "#version 100\nprecision mediump float;\n"
    "uniform sampler2D texture0;\nuniform sampler2D textureAlpha0;\nvarying vec4 v_color;\nvarying vec2 v_tex;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(v_color.rgb * texture2D(texture0, v_tex).rgb,\n"
    "                      v_color.a * texture2D(textureAlpha0, v_tex).r);\n}\n";
static const char* kSimpleVS =
    "#version 100\n"
    "attribute vec3 input_position;\nattribute vec4 input_color;\nattribute vec2 input_tex0;\n"
    "uniform mat4 mvp;\nuniform vec3 light_direction;\nvarying vec4 v_color;\nvarying vec2 v_tex;\n"
    "void main() {\n  gl_Position = mvp * vec4(input_position, 1.0);\n"
    "  v_color = input_color;\n  v_tex = input_tex0;\n}\n";
// Works with both vertex shaders because they write the same varyings, v_color and v_tex. Renaming
// one means changing all three sources.
static const char* kSimpleFS = kBlitFS;
static const char* kDepthVS =
    "#version 100\nattribute vec3 input_position;\nuniform mat4 mvp;\n"
    "void main() { gl_Position = mvp * vec4(input_position, 1.0); }\n";
// Writes no colour; depth is what a draw with this program is for.
static const char* kDepthFS = "#version 100\nprecision mediump float;\nvoid main() {}\n";

// Brings a current context and the driver's cached picture of it to the same known start.
// ReloadResources runs it again after UnloadResources, so whatever is created here must be
// released there. A GL state changed here without its cached twin makes later redundant-call
// checks skip a call that is needed.
void OpenGLES::InitializeContext()
{
    DoFBOstuff(m_set.use_rt == 1);
    // Copied once and kept over a reload; the tests avoid leaking the earlier copy, such as the
    // renderer name left by Init.
    if (!m_vendor) m_vendor = ZRstrdup(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    if (!m_renderer) m_renderer = ZRstrdup(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    if (!m_version) m_version = ZRstrdup(reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    SetTextureTransform(-1);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_multisample = 0;
    if (m_set.aa_mode != 0) {
        glEnable(GL_MULTISAMPLE);
        m_multisample = 1;
        // The index comes from the settings file or the options list, so it is checked against the
        // modes that were found before the table is read.
        if (QueryExtension("GL_NV_multisample_filter_hint") && m_set.aa_mode > 0 && m_set.aa_mode < m_numaamodes)
            glHint(GL_MULTISAMPLE_FILTER_HINT_NV, m_aamodes[m_set.aa_mode].hint);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DITHER);
    // Less-or-equal lets a surface drawn again at the same depth pass, which a second pass over
    // the same geometry depends on.
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    m_statebits = 0;

    // Called directly, not through bindArrayBuffer: on a fresh context the remembered name may be
    // wrong and would suppress the call.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_boundarray = m_boundelement = 0;
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // The core profile draws nothing and rejects attribute pointers unless a vertex-array object
    // is bound, so this precedes the attribute loop and the internal buffers.
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    // Wanted and bound records start out equal, with every array disabled. The constant value (0,
    // 0, 0, 1) is what a shader reads from a disabled array.
    for (GLuint i = 0; i < GLuint(kGL4NumAttribs); i++) {
        m_desiredattribs[i] = {0, 0, 0, 0};
        m_boundattribs[i] = {0, 0, 0, 0};
        glVertexAttribPointer(i, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDisableVertexAttribArray(i);
        glVertexAttrib4f(i, 0, 0, 0, 1);
    }
    m_constcolourknown = false;
    m_desiredfrom = m_boundfrom = nullptr;
    m_attribsready = false;
    // One entry per texture unit, where 0 means nothing bound. The size comes from the unit count
    // that QueryCaps read, and a count below zero gives an empty cache.
    m_unitcache.assign(size_t(m_numtextureunits > 0 ? m_numtextureunits : 0), 0u);
    glActiveTexture(GL_TEXTURE0);
    m_activeunit = 0;

    m_fogcolor = gcolor(0, 0, 0, 0);
    m_fogmode = GL_LINEAR;
    m_fogenabled = 0;
    m_fogdensity = 1.0f;
    m_fogstart = 0.0f;
    m_fogend = 1000.0f;
    // One over the fog range: 1 / (1000 - 0) = 0.001. It has to change whenever start or end does.
    m_fogscale = 0.001f;

    m_programs[0] = BuildProgram(kBlitVS, kBlitFS);
    m_programs[1] = BuildProgram(kBlitVS, kBlitAlphaFS);
    m_programs[2] = BuildProgram(kSimpleVS, kSimpleFS);
    m_programs[3] = BuildProgram(kDepthVS, kDepthFS);
    m_blitscaler = glGetUniformLocation(m_programs[0], "scaler");
    m_blittexture0 = glGetUniformLocation(m_programs[0], "texture0");
    // A program lacking a uniform yields -1, as program 0 does for textureAlpha0; GL ignores
    // writes to location -1.
    for (int i = 0; i < 2; i++) {
        m_blitloc[i][0] = glGetUniformLocation(m_programs[i], "scaler");
        m_blitloc[i][1] = glGetUniformLocation(m_programs[i], "texture0");
        m_blitloc[i][2] = glGetUniformLocation(m_programs[i], "textureAlpha0");
    }
    m_simplemvp = glGetUniformLocation(m_programs[2], "mvp");
    m_simpletexture0 = glGetUniformLocation(m_programs[2], "texture0");
    m_simplelight = glGetUniformLocation(m_programs[2], "light_direction");
    m_depthmvp = glGetUniformLocation(m_programs[3], "mvp");
    glUseProgram(0);
    m_programinuse = 0;
    createMaterials(m_enable[ZRGL_ETC1] != 0, m_set.usefogshaders == 1);
    // Repeated because building the materials may leave one of their programs in use.
    glUseProgram(0);
    m_programinuse = 0;
    m_material = nullptr;
    m_vbchanged = true;
    // NaN compares unequal to every number, so a comparison with these values reports a change the
    // first time.
    m_lastscaler[0] = m_lastscaler[1] = NAN;
    m_ibwritepos = 0;

    // Rows are taken as tightly packed; with GL's default of 4, rows of RGB data whose length is
    // not a multiple of four would be read skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    static const unsigned char white[3] = {255, 255, 255};
    // Multiplying by white leaves a colour unchanged, so this stands in where no texture is set.
    // UnloadResources puts it on the units before it deletes the real textures.
    glGenTextures(1, &m_whitetexture);
    glBindTexture(GL_TEXTURE_2D, m_whitetexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    SetupDefaultTexEnv();
    createinternalbuffers();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_freshframe = 1;
}

// Releases everything that InitializeContext and the host created in the context, which must still
// be current. ReloadResources can follow directly.
void OpenGLES::UnloadResources()
{
    // 1. Every unit shows the white texture.
    for (size_t u = 0; u < m_unitcache.size(); u++)
        if (m_unitcache[u] != m_whitetexture)
            bind_unit(int(u), GL_TEXTURE_2D, m_whitetexture);
    // 2. The textures: the handles the host holds become invalid.
    for (ZRGLTexture* t : m_textures) {
        // The render-target part goes first, while the texture it refers to still exists.
        DestroyRTTContext(t);
        glDeleteTextures(1, &t->texname);
        delete t;
    }
    m_textures.clear();
    m_rendertarget = nullptr;
    for (unsigned& name : m_unitcache)
        name = 0;
    // 3. The shared depth renderbuffers.
    for (auto& entry : m_rtdepth)
        glDeleteRenderbuffers(1, &entry.second);
    m_rtdepth.clear();
    // 4. Programs and effects.
    DestroyAllEffects();
    destroyMaterials();
    // GL merely marks a program that is in use and keeps it alive, so the current one is released
    // before the deletes below.
    glUseProgram(0);
    m_programinuse = 0;
    m_material = nullptr;
    for (GLuint& p : m_programs) {
        if (p)
            glDeleteProgram(p);
        p = 0;
    }
    if (m_whitetexture)
        glDeleteTextures(1, &m_whitetexture);
    m_whitetexture = 0;
    // 5. The internal buffers and the vertex-array object.
    DestroyIndexBuffer(m_quadindexbuffer);
    // createinternalbuffers builds the quad indices when both pointers are null, so leaving either
    // one set would skip the rebuild after a reload.
    m_quadindexbuffer = nullptr;
    ZRfree(m_quadindexclient);
    m_quadindexclient = nullptr;
    DestroyIndexBuffer(m_dynamiceIndexBuffer);
    m_dynamiceIndexBuffer = nullptr;
    DestroyVertexBuffer(m_unitquad);
    m_unitquad = nullptr;
    // Comes after the three driver-owned buffers above, which can thus return their regions to
    // stores that still exist.
    ClearVBO();
    if (m_vao) {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &m_vao);
    }
    m_vao = 0;
    for (int i = 0; i < kGL4NumAttribs; i++)
        m_boundattribs[i] = {0, 0, 0, 0};
    // The attribute records described buffers and an array object that are gone now.
    m_desiredfrom = m_boundfrom = nullptr;
    // 6. The off-screen frame.
    DestroyFBOstuff();
}

void OpenGLES::ReloadResources()
{
    // The callbacks come second because the host creates its textures in them and needs the
    // context state, programs and texture units in place.
    InitializeContext();
    if (m_loadtexturesfunc)
        m_loadtexturesfunc(m_loadtexturesuser);
    if (m_loadunmanagedfunc)
        m_loadunmanagedfunc(m_loadunmanageduser);
}

// Drops far more than textures: programs, effects and buffers go too. With no open display there
// is no context to release them from, so nothing happens.
void OpenGLES::UnloadTextures()
{
    if (m_isopen)
        UnloadResources();
}

// ---- options ----

static const char* visualqualitystrings[] = {"Custom", "Lowest (16meg)", "Low (32meg)", "Medium (64meg)",
                                             "High (128meg)", "Higher (256meg)", "Highest (>256meg)", nullptr};
static const char* testoptionstrings2[] = {"Off", "On", nullptr};
static const char* testoptionstrings3[] = {"Full Screen", "Window", nullptr};
static const char* testoptionstringsUnsupported[] = {"Unsupported", nullptr};
// Entry i stands for 2 to the power i samples, so index 3 is "8x"; AAName relies on that spacing.
static const char* aamodes[] = {"Off", "2x", "4x", "8x", "16x", "32x", "64x", "128x",
                                "256x", "512x", "1024x", "2048x", "4096x", "8192x", "16384x", "32768x"};
// Sixteen names at most plus the null that ends the list.
static const char* availableaamodes[17];
static const char* texres[] = {"Very Low", "Low", "Medium", "High", "Very High", nullptr};
// The order is "On" first because the row shows usenonshader, where 0 means that shaders are in
// use.
static const char* shaderlevels[] = {"On", "Off", nullptr};
static const char* vsyncstrings[] = {"Off", "On", nullptr};
static const char* gammaoptionstrings4[] = {"-8", "-7", "-6", "-5", "-4", "-3", "-2", "-1", "Normal", "+1",
                                            "+2", "+3", "+4", "+5", "+6", "+7", "+8", "+9", "+10", "+11",
                                            nullptr};
static const char* numlightsoptions[] = {"Disabled", "2", "10", "32", nullptr};
// Runs parallel to numlightsoptions: a choice of 2 shows "10" and stores 10. Both lists and the
// mapping in GetOptions must change together.
static const int numlightvalues[] = {0, 2, 10, 32};
static const char* shadowstrings[] = {"Off", "On", nullptr};
// Eleven rows is the full list with the shader row. It is static, so each GetOptions call
// overwrites what an earlier one returned.
static DLLoption testoptionlist[11];
static DLLoptions testoptions = {testoptionlist, 0};

const char* const* GL4ModeNames();  // window.cpp

static const char* AAName(int samples)
{
    // Doubles s along with i, so 4 samples stop at i = 2 and give "4x". Counts that are not a
    // power of two from 2 to 32768 give "?".
    for (int i = 1, s = 2; i < 16; i++, s *= 2)
        if (s == samples)
            return aamodes[i];
    return "?";
}

// Row order is a contract with SetOptions, which reads rows by position and not by title. The list
// has 11 rows, or 10 when ETC1 mode removes the shader row.
DLLoptions* OpenGLES::GetOptions()
{
    int n = 0;
    testoptionlist[n++] = {"Visual Quality", visualqualitystrings, 6};
    testoptionlist[n++] = {"Resolution", GL4ModeNames(), m_modenum};
    testoptionlist[n++] = {"Enable Retina Support", testoptionstrings2, m_set.wantsRetina};
    testoptionlist[n++] = {"Window/Full Screen", testoptionstrings3, WINDOWMODE};
    if (m_numaamodes <= 0) {
        testoptionlist[n++] = {"Antialiasing mode", testoptionstringsUnsupported, 0};
    } else {
        int k = 0;
        availableaamodes[k++] = "Off";
        // k stays below 16 so that the terminating null always has a place.
        for (int i = 1; i < m_numaamodes && k < 16; i++)
            availableaamodes[k++] = AAName(m_aamodes[i].samples);
        availableaamodes[k] = nullptr;
        testoptionlist[n++] = {"Antialiasing mode", availableaamodes, m_set.aa_mode};
    }
    // The display order runs opposite to the stored value: 3 shows "Very Low" at index 0 and -1
    // shows "Very High" at index 4. SetOptions applies the same subtraction to get back.
    testoptionlist[n++] = {"Texture Resolution", texres, 3 - m_set.textureresolution};
    if (m_enable[ZRGL_ETC1] == 0)
        testoptionlist[n++] = {"Shaders (requires restart)", shaderlevels, m_set.usenonshader};
    testoptionlist[n++] = {"VSync", vsyncstrings, m_set.vsync};
    testoptionlist[n++] = {"Gamma Correction", gammaoptionstrings4, m_set.gamma};
    const int l = m_set.numdynamiclights;
    testoptionlist[n++] = {"Dynamic Lights", numlightsoptions, l == 32 ? 3 : l == 10 ? 2 : l == 2 ? 1 : 0};
    testoptionlist[n++] = {"Shadows (requires Dynamic Lights)", shadowstrings, m_set.doshadows};
    testoptions.numoptions = n;
    return &testoptions;
}

// Takes a list in the layout GetOptions produced, applies it and saves it. Changes of resolution,
// antialiasing or retina reopen the display; the rest is applied to the open one. Row 0, the
// visual quality, is not read.
void OpenGLES::SetOptions(DLLoptions* list)
{
    if (!list || !list->options || list->numoptions < 10)
        return;
    const DLLoption* o = list->options;
    // Remembered before anything is overwritten, to find out what changed and to go back if the
    // new mode fails.
    const int oldres = m_set.textureresolution, oldmode = m_modenum, oldwindow = WINDOWMODE;
    const int oldaa = m_set.aa_mode, oldgamma = m_set.gamma, oldlights = m_set.numdynamiclights;
    const int oldshadows = m_set.doshadows, oldssao = m_set.dossao, oldretina = m_set.wantsRetina;

    const int newmode = o[1].selected;
    const int retina = o[2].selected;
    const int window = o[3].selected;
    m_set.aa_mode = o[4].selected;
    m_set.textureresolution = 3 - o[5].selected;
    int i = 6;
    // Eleven rows mean the shader row is present, and i then moves every later row down by one.
    // The setting is stored right here because SaveSettings does not write it.
    if (list->numoptions == 11) {
        m_set.usenonshader = o[i++].selected ? 1 : 0;
        IniSet("usenonshader", m_set.usenonshader);
    }
    m_set.vsync = o[i++].selected;
    m_set.gamma = o[i++].selected;
    const int lc = o[i++].selected;
    // A choice outside the table counts as entry 0, which disables the lights.
    m_set.numdynamiclights = numlightvalues[lc >= 0 && lc < 4 ? lc : 0];
    m_set.doshadows = o[i].selected != 0;
    // Shadows and ambient occlusion are forced off without dynamic lights, whatever their rows
    // say.
    if (m_set.numdynamiclights == 0) {
        m_set.doshadows = 0;
        m_set.dossao = 0;
    }

    if (newmode == oldmode && m_set.aa_mode == oldaa && retina == oldretina) {
        if (m_set.textureresolution != oldres || m_set.numdynamiclights != oldlights ||
            m_set.doshadows != oldshadows || m_set.dossao != oldssao) {
            // Textures and programs already made keep the old settings, so they are thrown away
            // and rebuilt. With no open display the new values simply wait for the next set-up.
            if (m_isopen) {
                UnloadResources();
                ReloadResources();
            }
            IniSet("textureresolution", m_set.textureresolution);
        }
        if (m_window)
            glfwSwapIntervalWrapper(m_set.vsync);
        SetWindowmode(window);
        if (m_set.gamma != oldgamma)
            SetGamma(m_set.gamma);
    } else {
        // The old display is closed before the new window values are stored, and SetMode then
        // opens the display with them.
        CloseDisp();
        m_set.wantsRetina = retina;
        WINDOWMODE = window;
        if (!SetMode(newmode, m_title)) {
            errorprintf("zr/zrgl/glcore4/driver", __LINE__, "failed to set mode.\n");
            // The window mode and antialiasing are put back first, so that the second SetMode
            // reopens the display as it was.
            WINDOWMODE = oldwindow;
            m_set.aa_mode = oldaa;
            SetMode(oldmode, m_title);
        }
    }
    // Runs after a possible fallback, so the antialiasing and window mode written are those in
    // force and not the ones that failed.
    SaveSettings();
}

// The keys match those the constructor reads, so a value saved here comes back at the next start,
// after the constructor's clamping.
void OpenGLES::SaveSettings()
{
    IniSet("textureresolution", m_set.textureresolution);
    IniSet("aa_mode", m_set.aa_mode);
    IniSet("windowmode", WINDOWMODE);
    IniSet("vsync", m_set.vsync);
    IniSet("gamma", m_set.gamma);
    IniSet("wantsRetina", m_set.wantsRetina);
    IniSet("numdynamiclights", m_set.numdynamiclights);
    IniSet("doshadows", m_set.doshadows);
    IniSet("dossao", m_set.dossao);
}
