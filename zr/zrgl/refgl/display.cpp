// Display modes, the capability probe that follows every mode set, the two logs, the screen
// clears, the frame read-backs and the driver's query strings.
#include <GL/glew.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

// Opens and closes a display mode and, after each opening, asks GL what the new context can do.
// SetMode closes a display that is still open, opens the window, starts the info log, allocates
// pixelBuffer and runs Init3d, which records the answers in optionFlags and the SUPPORTS_ globals
// and creates a fresh ContextState. Clears, read-backs and the screen dump then work at the size
// of that mode, and the last two share pixelBuffer. CloseDisp undoes this in turn, with the
// textures first and the cached state after the context.
static const char* const kDisplaySource = "../../../zr/zrgl/refgl/display";

static ZRGLDispInfo s_dispinfo = {kRefDriverName, nullptr, nullptr, nullptr, 0};

// The record is one static object that points at the driver's own mode arrays: callers must not
// free it, and the next call refills it.
ZRGLDispInfo* OpenGLRef::GetDispInfo()
{
    s_dispinfo.modenames = const_cast<const char* const*>(modenames);
    s_dispinfo.modes = modes;
    s_dispinfo.nummodes = nummodes;
    return &s_dispinfo;
}

int OpenGLRef::SetMode(int mode, const char* title)
{
    // 1.
    if (mode < 0 || mode >= nummodes) {
        errorprintf(kDisplaySource, __LINE__, "modenum is out of range.");
        errorprintf("", mode, "\n");
        return 0;
    }
    // A display that is open is closed first, so nothing of it (window, pixel buffer,
    // context record) is left behind.
    if (displayOpen)
        CloseDisp();
    // 2.
    viewportFrac[0] = viewportFrac[1] = 0;
    viewportFrac[2] = viewportFrac[3] = 1;
    viewportPx[2] = float(modes[mode].width);
    viewportPx[3] = float(modes[mode].height);
    m_width = modes[mode].width;
    m_height = modes[mode].height;
    m_bpp = uint8_t(modes[mode].bpp);
    m_modekind = uint8_t(modes[mode].kind);
    // Set ahead of Open and taken back to -1 if Open fails. The sizes above keep the refused
    // mode's values even then.
    modeIndex = mode;
    // 3.
    if (!Open(mode, title)) {
        displayOpen = 0;
        modeIndex = -1;
        return 0;
    }
    // 4.
    if (title && title != windowTitle) {
        // The copy is made before the old string is freed, so title may point into that string.
        char* copy = strdup(title);
        free(windowTitle);
        windowTitle = copy;
    }
    displayOpen = 1;
    // 5.
    SaveOPENGLinfo();
    SetGamma(gammaLevel);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glViewport(0, 0, m_width, m_height);
    glMatrixMode(GL_MODELVIEW);
    // Four bytes a pixel hold both the BGRA read of GetBuffer and the smaller BGR read of
    // ScreenDump.
    pixelBuffer = static_cast<uint8_t*>(ZRmalloc(size_t(m_width) * size_t(m_height) * 4));
    // 6.
    RenderMsgPump(0);
    // Init3d adds lines to the info log, which SaveOPENGLinfo opens with mode w, so the other
    // order would erase them. It also sets the format options by which textures are uploaded, and
    // so comes before ReloadTextures.
    Init3d();
    CLS(3);
    Flip();
    ReloadTextures();
    // 7.
    DrainGLErrors(kDisplaySource, __LINE__);
    return 1;
}

void OpenGLRef::CloseDisp()
{
    if (!displayOpen)
        return;
    // Runs before Close, while there is still a context for GL calls.
    UnloadTextures();
    Close();
    if (state) {
        ZRfree(state->units);
        delete state;
        state = nullptr;
    }
    ZRfree(pixelBuffer);
    pixelBuffer = nullptr;
    displayOpen = 0;
    windowHidden = 0;
}

static bool RendererHas(const char* renderer, const char* word) { return renderer && std::strstr(renderer, word); }

// Records what this context supports. The bit helper sets or clears, so an answer left from a
// former mode is replaced, while the bits with Wanted in their name hold the request and stay as
// they are. Later steps withdraw what earlier ones granted, so the order of the steps matters.
void OpenGLRef::Init3d()
{
    auto ext = [](const char* name) { return QueryExtension(name); };
    auto bit = [&](uint64_t b, bool on) { optionFlags = on ? (optionFlags | b) : (optionFlags & ~b); };
    const bool doext = (optionFlags & kOptExtensions) != 0;
    // 1.
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    maxTextureSize = v;
    // 2.
    numTextureUnits = numTexCoordUnits = 0;
    if ((ext("GL_ARB_multitexture") || ext("GL_SGIS_multitexture")) && _glActiveTextureARB) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        // A single unit or a switched-off option leaves both counts at 0, not 1.
        if (units > 1 && (optionFlags & kOptMultitexture))
            numTextureUnits = numTexCoordUnits = units;
    }
    // 3.
    maxAnisotropy = 0;
    if (ext("GL_EXT_texture_filter_anisotropic")) {
        GLint a = 0;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        maxAnisotropy = a;
    }
    // 4.
    clampMode = (ext("GL_EXT_texture_edge_clamp") || ext("GL_SGIS_texture_edge_clamp")) ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    // 5.
    bit(kOptCompiledArrays, _glLockArraysEXT && ext("GL_EXT_compiled_vertex_array") &&
                                (optionFlags & kOptCompiledArraysWanted));
    bit(1ull << 1, false);
    // 6.
    if (SUPPORTS_EXT_texture_sRGB)
        bit(kOptSRGBInUse, (optionFlags & kOptGammaTextures) && ext("GL_EXT_texture_sRGB"));
    else
        bit(kOptSRGBInUse, false);
    // 7.
    bit(kOptSeparateSpecular, doext && ext("GL_EXT_separate_specular_color"));
    if ((optionFlags & kOptSeparateSpecular) && (optionFlags & kOptSpecular))
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    // 8.
    addEnvMode = (ext("GL_ARB_texture_env_add") || ext("GL_EXT_texture_env_add")) ? GL_ADD : GL_BLEND;
    // 9.
    bit(kOptS3TC, doext && ext("GL_ARB_texture_compression") && ext("GL_EXT_texture_compression_s3tc"));
    bit(kOptBPTC, doext && ext("GL_ARB_texture_compression_bptc"));
    bit(kOpt3Dc, doext && (ext("GL_ATI_texture_compression_3dc") || ext("GL_ARB_texture_compression_rgtc") ||
                           ext("GL_EXT_texture_compression_rgtc")));
    // 10.
    bit(1ull << 2, false);
    bit(kOptTransposeMatrix, _glLoadTransposeMatrixfARB && ext("GL_ARB_transpose_matrix"));
    bit(1ull << 14, false);
    bit(kOptCubeMaps, doext && (ext("GL_ARB_texture_cube_map") || ext("GL_EXT_texture_cube_map")));
    // 11.
    if (!doext || !(ext("GL_ARB_texture_env_combine") || ext("GL_EXT_texture_env_combine"))) {
        bit(kOptEnvCombine, false);
        bit(kOptDot3, false);
    } else {
        const bool want = (optionFlags & kOptEnvCombineWanted) != 0;
        bit(kOptEnvCombine, want);
        bit(kOptDot3, want && (ext("GL_ARB_texture_env_dot3") || ext("GL_EXT_texture_env_dot3")));
    }
    // 12.
    const bool progs = _glBindProgramARB && _glGenProgramsARB;
    bit(kOptVertexPrograms, ext("GL_ARB_vertex_program") && progs);
    if (ext("GL_ARB_fragment_program") && progs) {
        bit(kOptFragmentPrograms, true);
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &units);
        // Fragment programs may sample more images than there are fixed-function units: with 8 of
        // those and 16 image units, numTextureUnits becomes 16 while numTexCoordUnits stays 8.
        if (units > numTextureUnits)
            numTextureUnits = units;
        bit(kOptShaderModel3, ext("GL_NV_vertex_program3") || ext("GL_ATI_shader_texture_lod"));
    } else {
        bit(kOptFragmentPrograms, false);
        bit(kOptShaderModel3, false);
    }
    bit(kOptATIFragmentShaders, ext("GL_ATI_text_fragment_shader") && progs);
    // 13.
    const int sysv = CheckMacOSX();
    // This step lowers support flags and raises none: each one goes when its entry point is
    // missing, and buffer objects also go by the value CheckMacOSX answers.
    if (sysv <= 0x104F || (SUPPORTS_GL_ARB_vertex_buffer_object && !_glBindBufferARB))
        SUPPORTS_GL_ARB_vertex_buffer_object = 0;
    if (!_glGenFencesAPPLE)
        SUPPORTS_GL_APPLE_fence = 0;
    if (!_glGenFencesNV)
        SUPPORTS_GL_NV_fence = 0;
    // 14.
    const uint64_t programBits = kOptVertexPrograms | kOptFragmentPrograms | kOptATIFragmentShaders | kOptShaderModel3;
    // Programs are used as a set. Vertex programs with neither kind of fragment program, or
    // fragment programs without vertex programs, clear all four bits.
    if (!(optionFlags & kOptVertexPrograms) || !(optionFlags & (kOptFragmentPrograms | kOptATIFragmentShaders)))
        optionFlags &= ~programBits;
    // 15.
    const char* renderer = reinterpret_cast<const char*>(g_refGetString(GL_RENDERER));
    if (RendererHas(renderer, "Mesa DRI Intel(R)")) {
        // An ini value of 0 skips the workaround and other values apply it, except -1, which
        // leaves the choice to the renderer's name.
        const int key = RefIniGet("old_mesa_intel_drivers", -1);
        bool apply;
        if (key == -1) {
            apply = RendererHas(renderer, "Ivybridge") || RendererHas(renderer, "Sandybridge") ||
                    RendererHas(renderer, "Haswell");
            RefIniSet("old_mesa_intel_drivers", 0);
        } else {
            apply = key != 0;
        }
        if (apply) {
            // The log lines of step 19 come later and so report buffer objects as they stand after
            // this withdrawal.
            optionFlags &= ~(kOptS3TC | programBits);
            CRAPPY_INTEL_DRIVERS = 1;
            textureResolution = 3;
            maxAnisotropy = 0;
            SUPPORTS_GL_ARB_vertex_buffer_object = 0;
        }
    }
    // 16.
    if (USE_GMA950_HACK && renderer && std::strcmp(renderer, "Intel GMA 950 OpenGL Engine") == 0) {
        RefLog(kRefInfoLog, "Disabling s3tc/dxtc support because of opengl driver bug for Intel GMA 950 chipsets.\n");
        optionFlags &= ~kOptS3TC;
    }
    // 17.
    if (!(optionFlags & kOptS3TC)) {
        RefLog(kRefInfoLog, "Disabling shaders because of lack of s3tc/dxtc support.\n");
        // Taking S3TC away in step 15 or 16 therefore takes the programs away as well.
        optionFlags &= ~programBits;
    }
    // 18.
    currentMaterial = nullptr;
    // The preset 8 stands if the query writes nothing, and the result is capped at 8.
    GLint lightsMax = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lightsMax);
    maxLights = lightsMax < 8 ? lightsMax : 8;
    // 19.
    if (SUPPORTS_GL_ARB_vertex_buffer_object)
        RefLog(kRefInfoLog, "Using ARB_vertex_buffer_object.\n");
    else if (SUPPORTS_GL_APPLE_vertex_array_range)
        RefLog(kRefInfoLog, "Using APPLE_vertex_array_range.\n");
    else
        RefLog(kRefInfoLog, "Not using vertex buffers.\n");
    if (SUPPORTS_GL_APPLE_fence)
        RefLog(kRefInfoLog, "Using APPLE_fence.\n");
    else if (SUPPORTS_GL_NV_fence)
        RefLog(kRefInfoLog, "Using NV_fence.\n");
    else
        RefLog(kRefInfoLog, "Not using fences.\n");
    // 20.
    if (state) {
        // A cache kept from the former context would make the driver skip calls that the new one
        // needs. units is a separate allocation and is freed before the state that points at it.
        ZRfree(state->units);
        delete state;
    }
    state = new ContextState();
    InitializeContext();
}

// In what, 1 stands for colour, 2 for depth and 4 for stencil, so 3 clears colour and depth. With
// the display closed or hidden it still answers 1 but makes no GL call.
int OpenGLRef::CLS(int what)
{
    if (!displayOpen || windowHidden)
        return 1;
    GLbitfield bits = 0;
    if (what & 1)
        bits |= GL_COLOR_BUFFER_BIT;
    if (what & 2) {
        bits |= GL_DEPTH_BUFFER_BIT;
        // glClear obeys the depth mask: with writes off, the depth buffer would keep its old
        // values. The state bit is cleared along with it so that the cache matches GL.
        if (state && (state->stateWord & kStateNoDepthWrite)) {
            state->stateWord &= ~kStateNoDepthWrite;
            glDepthMask(GL_TRUE);
        }
    }
    if (what & 4)
        bits |= GL_STENCIL_BUFFER_BIT;
    glClear(bits);
    frameCleared = 1;
    return 1;
}

void OpenGLRef::SetClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void OpenGLRef::SetClearDepth(float depth) { glClearDepth(depth); }
void OpenGLRef::SetClearStencil(unsigned stencil) { glClearStencil(GLint(stencil)); }

// ---- read-backs ----

void* OpenGLRef::GetBuffer(unsigned& pitch)
{
    // Set even when null is returned. A mode 640 wide gives 2560.
    pitch = unsigned(m_width) * 4;
    if (!pixelBuffer)
        return nullptr;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL delivers the bottom row first, and the buffer keeps that order.
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, pixelBuffer);
    return pixelBuffer;
}

// Draws pixelBuffer back at GL's current raster position, at the full size of the mode. The buffer
// stays allocated for the next GetBuffer.
int OpenGLRef::ReleaseBuffer()
{
    if (pixelBuffer) {
        // The buffer holds what GetBuffer read: 4-byte BGRA.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, pixelBuffer);
    }
    return 1;
}

// Writes the frame as an uncompressed 24-bit TGA. It reads into the same pixelBuffer that
// GetBuffer hands out, so a dump between GetBuffer and ReleaseBuffer would replace the pixels to
// be drawn back.
void OpenGLRef::ScreenDump(const char* path)
{
    if (!pixelBuffer || !path || !sysfuncs || !sysfuncs->log)
        return;
    // Rows must come without padding: 1022 pixels take 3066 bytes, and GL's default alignment of 4
    // would make that 3068 and skew the image.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_BGR, GL_UNSIGNED_BYTE, pixelBuffer);
    FILE* f = sysfuncs->log->FileOpen(path, "wb");
    if (!f)
        return;
    uint8_t header[18] = {};
    // Type 2 is uncompressed true colour. Width and height follow as 16-bit values with the low
    // byte first, so 1024 is stored as 0x00, 0x04.
    header[2] = 2;
    header[12] = uint8_t(m_width & 0xFF);
    header[13] = uint8_t((m_width >> 8) & 0xFF);
    header[14] = uint8_t(m_height & 0xFF);
    header[15] = uint8_t((m_height >> 8) & 0xFF);
    header[16] = 24;
    // Descriptor 0 places the origin at the bottom left, which matches the row order of
    // glReadPixels, so no flip is needed.
    header[17] = 0;
    sysfuncs->log->FileWrite(header, 1, sizeof header, f);
    sysfuncs->log->FileWrite(pixelBuffer, 3, size_t(m_width) * size_t(m_height), f);
    sysfuncs->log->FileClose(f);
}

// ---- the info log ----

void OpenGLRef::SaveOPENGLinfo()
{
    // Errors left by earlier calls are drained first, so that those of the queries below are not
    // mixed with them.
    DrainGLErrors(kDisplaySource, __LINE__);
    if (!sysfuncs || !sysfuncs->log)
        return;
    ZRLogFuncsIF* log = sysfuncs->log;
    FILE* f = log->FileOpen(kRefInfoLog, "w");
    if (!f)
        return;
    char when[128];
    const time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    strftime(when, sizeof when, "[%c]\n", &tmv);
    log->FilePuts(when, f);
    // glGetString can answer null, which %s must not be given, so an empty string takes its place.
    auto str = [](GLenum e) {
        const char* s = reinterpret_cast<const char*>(e == GL_RENDERER ? g_refGetString(e) : glGetString(e));
        return s ? s : "";
    };
    auto glu = [](GLenum e) {
        const char* s = reinterpret_cast<const char*>(gluGetString(e));
        return s ? s : "";
    };
    log->FilePrintf(f, "Vendor: %s\n", str(GL_VENDOR));
    log->FilePrintf(f, "Renderer: %s\n", str(GL_RENDERER));
    log->FilePrintf(f, "Version: %s\n", str(GL_VERSION));
    log->FilePrintf(f, "Extensions: %s\n", str(GL_EXTENSIONS));
    log->FilePrintf(f, "GLU Version: %s\n", glu(GLU_VERSION));
    log->FilePrintf(f, "GLU Extensions: %s\n", glu(GLU_EXTENSIONS));
    auto geti = [](GLenum e) {
        // Two elements, because GL_MAX_VIEWPORT_DIMS writes a width and a height. Only the first
        // is logged.
        GLint v[2] = {0, 0};
        glGetIntegerv(e, v);
        return int(v[0]);
    };
    auto getb = [](GLenum e) {
        GLboolean b = GL_FALSE;
        glGetBooleanv(e, &b);
        return int(b);
    };
    static const struct {
        const char* format;
        GLenum e;
    } ints[] = {
        {"GL_MAX_LIGHTS: %d\n", GL_MAX_LIGHTS},
        {"GL_MAX_CLIP_PLANES: %d\n", GL_MAX_CLIP_PLANES},
        {"GL_MAX_MODELVIEW_STACK_DEPTH: %d\n", GL_MAX_MODELVIEW_STACK_DEPTH},
        {"GL_MAX_PROJECTION_STACK_DEPTH: %d\n", GL_MAX_PROJECTION_STACK_DEPTH},
        {"GL_MAX_TEXTURE_STACK_DEPTH: %d\n", GL_MAX_TEXTURE_STACK_DEPTH},
        {"GL_SUBPIXEL_BITS: %d\n", GL_SUBPIXEL_BITS},
        {"GL_MAX_TEXTURE_SIZE: %d\n", GL_MAX_TEXTURE_SIZE},
        {"GL_MAX_PIXEL_MAP_TABLE: %d\n", GL_MAX_PIXEL_MAP_TABLE},
        {"GL_MAX_NAME_STACK_DEPTH: %d\n", GL_MAX_NAME_STACK_DEPTH},
        {"GL_MAX_LIST_NESTING: %d\n", GL_MAX_LIST_NESTING},
        {"GL_MAX_EVAL_ORDER: %d\n", GL_MAX_EVAL_ORDER},
        {"GL_MAX_VIEWPORT_DIMS: %d\n", GL_MAX_VIEWPORT_DIMS},
        {"GL_MAX_ATTRIB_STACK_DEPTH: %d\n", GL_MAX_ATTRIB_STACK_DEPTH},
    };
    for (const auto& row : ints)
        log->FilePrintf(f, row.format, geti(row.e));
    log->FilePrintf(f, "GL_AUX_BUFFERS: %d\n", getb(GL_AUX_BUFFERS));
    log->FilePrintf(f, "GL_RGBA_MODE: %d\n", getb(GL_RGBA_MODE));
    log->FilePrintf(f, "GL_INDEX_MODE: %d\n", getb(GL_INDEX_MODE));
    log->FilePrintf(f, "GL_DOUBLEBUFFER: %d\n", getb(GL_DOUBLEBUFFER));
    log->FilePrintf(f, "GL_STEREO: %d\n", getb(GL_STEREO));
    GLfloat fv[2] = {0, 0};
    glGetFloatv(GL_POINT_SIZE_RANGE, fv);
    log->FilePrintf(f, "GL_POINT_SIZE_RANGE: %f - %f\n", double(fv[0]), double(fv[1]));
    glGetFloatv(GL_POINT_SIZE_GRANULARITY, fv);
    log->FilePrintf(f, "GL_POINT_SIZE_GRANULARITY: %f\n", double(fv[0]));
    glGetFloatv(GL_LINE_WIDTH_RANGE, fv);
    log->FilePrintf(f, "GL_LINE_WIDTH_RANGE: %f - %f\n", double(fv[0]), double(fv[1]));
    glGetFloatv(GL_LINE_WIDTH_GRANULARITY, fv);
    log->FilePrintf(f, "GL_LINE_WIDTH_GRANULARITY: %f\n", double(fv[0]));
    auto getf = [](GLenum e) {
        GLfloat v[2] = {0, 0};
        glGetFloatv(e, v);
        return double(v[0]);
    };
    // The limits below are asked for only when their extension is present, since GL answers an
    // unknown enum with an error. The second name is an alternative that serves as well.
    auto q = [](const char* a, const char* b = nullptr) { return QueryExtension(a) || (b && QueryExtension(b)); };
    if (q("GL_ARB_multitexture", "GL_SGIS_multitexture"))
        log->FilePrintf(f, "GL_MAX_TEXTURE_UNITS: %d\n", geti(GL_MAX_TEXTURE_UNITS_ARB));
    if (q("GL_ARB_texture_cube_map", "GL_EXT_texture_cube_map"))
        log->FilePrintf(f, "GL_MAX_CUBE_MAP_TEXTURE_SIZE: %d\n", geti(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB));
    if (q("GL_EXT_texture3D"))
        log->FilePrintf(f, "GL_MAX_3D_TEXTURE_SIZE: %d\n", geti(GL_MAX_3D_TEXTURE_SIZE_EXT));
    if (q("GL_EXT_draw_range_elements")) {
        log->FilePrintf(f, "GL_MAX_ELEMENTS_VERTICES: %d\n", geti(GL_MAX_ELEMENTS_VERTICES_EXT));
        log->FilePrintf(f, "GL_MAX_ELEMENTS_INDICES: %d\n", geti(GL_MAX_ELEMENTS_INDICES_EXT));
    }
    if (q("GL_ARB_point_parameters", "GL_EXT_point_parameters")) {
        log->FilePrintf(f, "GL_POINT_SIZE_MIN: %f\n", getf(GL_POINT_SIZE_MIN_ARB));
        log->FilePrintf(f, "GL_POINT_SIZE_MAX: %f\n", getf(GL_POINT_SIZE_MAX_ARB));
        log->FilePrintf(f, "GL_POINT_FADE_THRESHOLD_SIZE: %f\n", getf(GL_POINT_FADE_THRESHOLD_SIZE_ARB));
    }
    if (q("GL_EXT_texture_filter_anisotropic"))
        log->FilePrintf(f, "GL_MAX_TEXTURE_MAX_ANISOTROPY: %f\n", getf(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT));
    if (q("GL_APPLE_vertex_array_range"))
        log->FilePrintf(f, "GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_APPLE: %d\n", geti(GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_APPLE));
    if (q("GL_ARB_multisample")) {
        log->FilePrintf(f, "GL_SAMPLE_BUFFERS_ARB: %d\n", geti(GL_SAMPLE_BUFFERS_ARB));
        log->FilePrintf(f, "GL_SAMPLES_ARB: %d\n", geti(GL_SAMPLES_ARB));
    }
    if (q("GL_ARB_fragment_program"))
        log->FilePrintf(f, "GL_MAX_TEXTURE_IMAGE_UNITS_ARB: %d\n", geti(GL_MAX_TEXTURE_IMAGE_UNITS_ARB));
    log->FileClose(f);
    // Queries that this context doesn't know may have raised errors. They are drained so that a
    // later check doesn't report them as its own.
    DrainGLErrors(kDisplaySource, __LINE__);
}

// ---- queries ----

const char* OpenGLRef::QueryInfo(const char* what)
{
    // Static because its address is returned; the text lasts until the next rgb query.
    static char rgb[64];
    if (!what)
        return "Unknown query";
    // Names are compared without regard to case. The string returned belongs to GL, so the caller
    // must not free it.
    if (!strcasecmp(what, "GL_VENDOR")) return reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    if (!strcasecmp(what, "GL_RENDERER")) return reinterpret_cast<const char*>(g_refGetString(GL_RENDERER));
    if (!strcasecmp(what, "GL_VERSION")) return reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!strcasecmp(what, "GL_EXTENSIONS")) return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!strcasecmp(what, "evicttextures")) return "";
    if (!strcasecmp(what, "rgb")) {
        snprintf(rgb, sizeof rgb, "display depth is at %dbpp\n", displayDepth);
        return rgb;
    }
    if (!strcasecmp(what, "dumpinfo")) {
        // This starts the info log anew, so the lines Init3d added after the mode set are lost.
        SaveOPENGLinfo();
        return "done";
    }
    if (!strcasecmp(what, "printstuff")) {
        // Flips the trace bit: while it is set, set_vb, set_ib and DestroyIndexBuffer log their
        // buffer binds.
        optionFlags ^= kOptTrace;
        return "done";
    }
    return "Unknown query";
}
