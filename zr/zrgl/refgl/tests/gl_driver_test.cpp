// The driver object on Mesa's compatibility context: settings, the entry-point loader, the
// capability probe with its logs, the mode set and the read-backs.
#include "gl_fixture.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "zr/archive/media.h"

// Drives the driver object through construction, mode setting and teardown, and judges it by its
// fields, the ini values it writes back and the text of its log files. Tests put keys into ini
// first, since settings are read during construction, then call Make for a driver without a window
// or Open for one with a mode set. Destroy lets a test start over while the ini contents remain,
// which is how restarts are played out. Loader flags, entry points and the lookup hooks are
// globals that outlive a driver, so a test that needs a known start resets them before Open.
extern "C" DriverInfo** GetDrivers();

// ---- construction and settings ----

TEST_F(RefTest, RecordAndConstructionOrder)
{
    // The list ends with a null pointer, so exactly one driver is offered.
    DriverInfo** list = GetDrivers();
    ASSERT_TRUE(list[0]);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_STREQ(list[0]->name, "OpenGL Reference ZRGL driver");
    EXPECT_EQ(list[0]->major, 138);
    EXPECT_EQ(list[0]->type, ZRDRIVER_RENDERER);
    EXPECT_EQ(list[0]->priority, 0);

    // A stale error log goes at construction, before anything else is written.
    { FILE* f = fopen("openglerr.log", "w"); fputs("stale\n", f); fclose(f); }
    ASSERT_TRUE(Make());
    ASSERT_TRUE(*drv);
    EXPECT_EQ(Log("openglerr.log").find("stale"), std::string::npos);
    // The probe's bits are still clear and no mode is set.
    EXPECT_EQ(drv->optionFlags & (kOptS3TC | kOptVertexPrograms | kOptTransposeMatrix), 0u);
    EXPECT_EQ(drv->GetMode(), -1);
    const std::string info = Log("openglinfo.log");
    const char* order[] = {"GLFW initialized.\n", "glewInit succeeded!\n", "GL_VENDOR = ", "GL_VERSION = ",
                           "Extension 0: ", "max samples = ", "opengl 2.0 is supported.\n",
                           "found ES2 compatibility.\n"};
    size_t at = 0;
    for (const char* line : order) {
        // Searching from the previous match checks the order as well as the presence. A line that
        // is not found leaves the position alone, so the later ones are still judged.
        const size_t p = info.find(line, at);
        EXPECT_NE(p, std::string::npos) << line;
        if (p != std::string::npos)
            at = p;
    }
    // The antialiasing table: "Off" then the powers of two up to the renderer's maximum.
    GLint maxSamples = 0;
    sscanf(info.c_str() + info.find("max samples = "), "max samples = %d", &maxSamples);
    // With a maximum of 8 the table would read 0, 2, 4, 8. A renderer without multisampling has no
    // such list to check.
    if (maxSamples > 1) {
        EXPECT_EQ(drv->aaModes[0].samples, 0);
        int expect = 2;
        for (int i = 1; i < drv->numAAModes; i++, expect *= 2)
            EXPECT_EQ(drv->aaModes[i].samples, expect);
        EXPECT_LE(drv->aaModes[drv->numAAModes - 1].samples, maxSamples);
    }
    // Only the constructor's keys of the window layer, then the settings: use_rt chosen
    // from the render-target size.
    EXPECT_EQ(drv->use_rt, 0);
}

TEST_F(RefTest, RenderTargetSizeOnlyChoosesTheDefaultOfUseRT)
{
    // No use_rt key is stored at this point, so the width alone turns the default to 1.
    ini.Put("config.ini", "rt_width", 1600);
    ASSERT_TRUE(Make());
    EXPECT_EQ(drv->use_rt, 1);
    Destroy();
    // The width of 1600 is still stored, yet an explicit 0 wins over the default derived from it.
    ini.Put("config.ini", "use_rt", 0);
    ASSERT_TRUE(Make());
    EXPECT_EQ(drv->use_rt, 0);
}

TEST_F(RefTest, MissingSectionIsWrittenBackInSaveOrderReadableByConfigParser)
{
    // The program's own ini service on a real file, read back by an independent parser.
    InstallMediaService();
    // Replaces the fixture's ini service before Make, so the driver reads and writes a real
    // config.ini on disk.
    funcs.ini = g_iniFuncs;
    { FILE* f = fopen("config.ini", "w"); fputs("[other]\nkey=1\n", f); fclose(f); }
    ASSERT_TRUE(Make());
    ASSERT_TRUE(*drv);
    Destroy();
    // Setting optionxform to str keeps the case of keys such as wantsRetina, which the parser
    // would otherwise lower. Items come out in file order, so one string checks names, values and
    // order. The last line printed shows that the unrelated section survived.
    const std::string keys = RunCommand(
        "/usr/bin/python3 -c \"import configparser; c = configparser.ConfigParser(); c.optionxform = str; "
        "c.read('config.ini'); print(' '.join(k + '=' + v for k, v in c['refgl'].items())); "
        "print(c['other']['key'])\"");
    // 9985 is GL_LINEAR_MIPMAP_NEAREST and 9729 is GL_LINEAR, stored as plain numbers.
    EXPECT_EQ(keys,
              "version=3 illummap=1 envmap=1 bumpmap=0 tc=1 aa_mode=0 minfilter=9985 maxfilter=9729 specular=1 "
              "windowmode=0 textureresolution=2 texturequality=16 gamma=8 wantsRetina=0 def_freq=0 tfactor_hack=0 "
              "doshaders=1 shaderversion=3 dovertexbuffers=1 doindexbuffers=1 do_compiled_vertex_array=1 "
              "do_env_combine=1 do_extensions=1 vbl=0 normalizenormalmaps=0\n1\n");
}

TEST_F(RefTest, OtherVersionKeepsTheDefaultsAndWritesThree)
{
    // A version other than 3 makes the stored section count for nothing: gamma 3 and window mode 1
    // are ignored, and the defaults 8 and 0 take their place.
    ini.Put("config.ini", "version", 2);
    ini.Put("config.ini", "gamma", 3);
    ini.Put("config.ini", "windowmode", 1);
    ASSERT_TRUE(Make());
    EXPECT_EQ(drv->gammaLevel, 8);
    EXPECT_EQ(WINDOWMODE, 0);
    // Construction has already saved the settings, so the old values in the file are overwritten
    // as well.
    EXPECT_EQ(ini.Value("config.ini", "version"), 3);
    EXPECT_EQ(ini.Value("config.ini", "gamma"), 8);
    // Keys SaveSettings never writes.
    for (const char* k : {"stupid_flip", "multitexture", "do_gamma", "xsize", "rt_width", "use_rt"})
        EXPECT_FALSE(ini.Has("config.ini", k)) << k;
}

TEST_F(RefTest, EdgeValuesAreClampedOrReplaced)
{
    // Some values go to the nearest bound, as aa_mode 40 to 16 and gamma -3 to 0. Others are
    // replaced, as minfilter 1234 by the default 9985. maxfilter 34046 is the anisotropy constant
    // and comes back unchanged.
    struct Row {
        const char* key;
        int stored;
        int saved;  // what SaveSettings writes back
    } rows[] = {
        {"aa_mode", 40, 16},        {"gamma", -3, 0},           {"texturequality", 24, 32},
        {"shaderversion", 7, 0},    {"maxfilter", 34046, 34046}, {"textureresolution", 9, 3},
        {"minfilter", 1234, 9985},  {"vbl", 5, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        // Make writes a whole section, so without this a row would start from what the row before
        // it saved.
        ini.values.clear();
        ini.writes.clear();
        // Without a matching version the stored value would be dropped and the row would test the
        // default.
        ini.Put("config.ini", "version", 3);
        ini.Put("config.ini", r.key, r.stored);
        ASSERT_TRUE(Make());
        ASSERT_TRUE(*drv) << Log("openglinfo.log");
        // SaveSettings is not called here: the corrected value is written back during
        // construction.
        EXPECT_EQ(ini.Value("config.ini", r.key), r.saved);
        if (!strcmp(r.key, "shaderversion")) {
            EXPECT_EQ(drv->shaderLevel, 0);
            // A level outside the five known ones is not written back.
            drv->shaderLevel = 300;
            // Forgets the writes made by Make, so that what follows comes from this one save.
            ini.writes.clear();
            drv->SaveSettings();
            bool written = false;
            // A recorded write is named by file and key with a bar between them.
            for (auto& w : ini.writes)
                written |= w.first == "config.ini|shaderversion";
            EXPECT_FALSE(written);
            // Guards the check above, which would also pass if nothing at all had been saved.
            EXPECT_FALSE(ini.writes.empty());
        }
        // The number stands for two things in the driver: plain linear filtering and a separate
        // anisotropy bit. Saving has to join them again, or the user's choice would turn into
        // 9729.
        if (!strcmp(r.key, "maxfilter")) {
            EXPECT_EQ(drv->magFilter, unsigned(GL_LINEAR));
            EXPECT_TRUE(drv->optionFlags & kOptAnisotropic);
        }
        Destroy();
    }
}

TEST_F(RefTest, VideoMemoryRowsAtEachBoundAndOneByteAbove)
{
    // The bounds are 16, 32, 64, 128 and 262 MiB, and each belongs to the row below it. At
    // 67108864 bytes compression is still on and anisotropy off; one byte more swaps the two.
    struct Row {
        const char* bytes;
        int texres, texq, aa;
        unsigned minf;
        bool bump, tc, aniso;
    } rows[] = {
        {"0", 2, 16, 0, GL_LINEAR_MIPMAP_NEAREST, false, true, false},
        {"16777216", 2, 16, 0, GL_LINEAR_MIPMAP_NEAREST, false, true, false},
        {"16777217", 1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, true, false},
        {"33554432", 1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, true, false},
        {"33554433", 1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, true, false},  // no s3tc yet
        {"67108864", 1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, true, false},
        {"67108865", 1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, false, true},
        {"134217728", 1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, false, true},
        {"134217729", -1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, false, true},
        {"274726912", -1, 32, 0, GL_LINEAR_MIPMAP_LINEAR, true, false, true},  // 0x10600000
        {"274726913", -1, 32, 1, GL_LINEAR_MIPMAP_LINEAR, true, false, true},
    };
    ini.values.clear();  // no section: the defaults stand
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes);
        // Set before Make, because the defaults are worked out from the memory size during
        // construction.
        setenv("KR_TEST_VIDEO_MEMORY", r.bytes, 1);
        ASSERT_TRUE(Make());
        ASSERT_TRUE(*drv) << Log("openglinfo.log");
        // The largest row, 274726913, still fits in an int.
        EXPECT_EQ(drv->GetVideoMemory(), int(strtoul(r.bytes, nullptr, 10)));
        EXPECT_EQ(drv->textureResolution, r.texres);
        EXPECT_EQ(drv->textureQuality, r.texq);
        EXPECT_EQ(drv->aaMode, r.aa);
        EXPECT_EQ(drv->minFilter, r.minf);
        EXPECT_EQ(bool(drv->optionFlags & kOptBumpMaps), r.bump);
        EXPECT_EQ(bool(drv->optionFlags & kOptTextureCompression), r.tc);
        EXPECT_EQ(bool(drv->optionFlags & kOptAnisotropic), r.aniso);
        EXPECT_TRUE(drv->optionFlags & kOptIllumMaps);
        EXPECT_TRUE(drv->optionFlags & kOptEnvMaps);
        // Both the driver and the section it has just written must go, or the next row would read
        // stored values instead of computing defaults.
        Destroy();
        ini.values.clear();
    }
    // More than 32 bits of bytes saturate; llvmpipe itself is not accelerated.
    setenv("KR_TEST_VIDEO_MEMORY", "6442450944", 1);
    // 6442450944 is 6 GiB. Cut to 32 bits it would look like 2 GiB, so the result stays at the
    // largest 32-bit value instead.
    EXPECT_EQ(GetTotalVideoMemory(), 0xFFFFFFFFu);
    // The log still holds the text of the last row, since no driver has been constructed after it.
    EXPECT_NE(Log("openglerr.log").find("max vram(274726913): .\n"), std::string::npos);
    // The environment belongs to the whole process, so the variable must not stay for later tests.
    unsetenv("KR_TEST_VIDEO_MEMORY");
    EXPECT_EQ(GetTotalVideoMemory(), 0u);
}

TEST_F(RefTest, QueryExtensionHonoursGlextIni)
{
    // The query reads the extension string, which needs a current context.
    ASSERT_TRUE(Open());
    ASSERT_TRUE(OpenGLRef::QueryExtension("GL_ARB_multitexture"));
    // One letter short of a listed name: a mere prefix does not count as a match.
    EXPECT_FALSE(OpenGLRef::QueryExtension("GL_ARB_multitextur"));
    // Mesa lists GL_EXT_texture3D and GL_EXT_texture itself.
    const std::string all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(all.find("GL_EXT_texture3D"), std::string::npos);
    // A space on both sides keeps GL_EXT_texture from being found inside GL_EXT_texture3D. The
    // space put in front lets the first name of the list match too.
    EXPECT_EQ(OpenGLRef::QueryExtension("GL_EXT_texture"), (" " + all).find(" GL_EXT_texture ") != std::string::npos);
    EXPECT_FALSE(OpenGLRef::QueryExtension("GL_EXT_texture3"));
    // The key changes while the window is open, so the answer has to come from the ini at the time
    // of the call and not from an earlier result.
    ini.Put("glext.ini", "GL_ARB_multitexture", 0);
    EXPECT_FALSE(OpenGLRef::QueryExtension("GL_ARB_multitexture"));
}

// ---- the loader ----

static std::string CompatExtensions()
{
    // glxinfo lists the compatibility profile's extensions after its version string.
    const std::string out = RunCommand("glxinfo 2>/dev/null");
    // Starting after this line steps over the core profile's list, which comes earlier in the
    // output and has a heading of its own.
    const size_t v = out.find("OpenGL version string");
    const size_t e = out.find("OpenGL extensions:", v == std::string::npos ? 0 : v);
    // Also the result when glxinfo is not installed. The caller takes the empty string as a reason
    // to skip.
    if (e == std::string::npos)
        return "";
    // A blank line closes the list. Without one, the rest of the output is taken.
    const size_t end = out.find("\n\n", e);
    return out.substr(e, end == std::string::npos ? std::string::npos : end - e);
}

TEST_F(RefTest, FlagsFollowTheCompatibilityProfileAndTheProbeBits)
{
    const std::string glx = CompatExtensions();
    if (glx.empty())
        GTEST_SKIP() << "glxinfo lists no extensions";
    ASSERT_TRUE(Open());
    // The loader's table is compared entry by entry with a list from another program, so a flag
    // set wrongly in either direction is caught.
    for (int i = 0; i < kLoaderExtensions; i++) {
        const char* name = LoaderExtensionName(i);
        EXPECT_EQ(*LoaderExtensionFlag(i) != 0, glx.find(name) != std::string::npos) << name;
    }
    // A name counts when a comma, a line end or a space follows it. GL_ARB_texture_compression is
    // thus not satisfied by GL_ARB_texture_compression_bptc.
    auto listed = [&](const char* n) { return glx.find(std::string(n) + ",") != std::string::npos ||
                                              glx.find(std::string(n) + "\n") != std::string::npos ||
                                              glx.find(std::string(n) + " ") != std::string::npos; };
    EXPECT_EQ(bool(drv->optionFlags & kOptS3TC),
              listed("GL_ARB_texture_compression") && listed("GL_EXT_texture_compression_s3tc"));
    EXPECT_EQ(bool(drv->optionFlags & kOptTransposeMatrix), listed("GL_ARB_transpose_matrix"));
    EXPECT_EQ(bool(drv->optionFlags & kOptCubeMaps), listed("GL_ARB_texture_cube_map"));
    // Vertex programs depend on S3TC as well as on their own extension, because the probe turns
    // shaders off where S3TC is lacking.
    EXPECT_EQ(bool(drv->optionFlags & kOptVertexPrograms),
              listed("GL_ARB_vertex_program") && (drv->optionFlags & kOptS3TC));
    const std::string info = Log("openglinfo.log");
    EXPECT_NE(info.find("Using ARB_vertex_buffer_object.\n"), std::string::npos);
    EXPECT_NE(info.find("Not using fences.\n"), std::string::npos);
    EXPECT_NE(info.find("GL_MAX_TEXTURE_UNITS: "), std::string::npos);
    // The loader writes here when an entry point is missing, so an empty log means none was.
    EXPECT_EQ(Log("opengl.log"), "");
}

// Number of entry points asked for since the fixture's set-up.
static int g_lookups = 0;
// Name of the one function the lookup pretends not to have, or null to refuse none.
static const char* g_refuse = nullptr;
// Passes requests on to GLFW, counting them first, so a refused name is counted too.
static void* CountingLookup(const char* name)
{
    g_lookups++;
    if (g_refuse && !strcmp(name, g_refuse))
        return nullptr;
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

// Puts the counting lookup in place of the normal one. The hook is a global and would reach into
// other tests, so TearDown puts a plain GLFW lookup back, and does so after RefTest::TearDown so
// that the driver goes away under the hook it was opened with.
class LoaderTest : public RefTest {
protected:
    void SetUp() override
    {
        RefTest::SetUp();
        // Reset here because the counter and the refused name are shared by all tests of this
        // fixture.
        g_lookups = 0;
        g_refuse = nullptr;
        g_refGetProcAddress = CountingLookup;
    }
    void TearDown() override
    {
        RefTest::TearDown();
        g_refGetProcAddress = [](const char* n) { return reinterpret_cast<void*>(glfwGetProcAddress(n)); };
    }
};

TEST_F(LoaderTest, DoExtensionsOffClearsEveryFlagAndFetchesNothing)
{
    ini.Put("config.ini", "do_extensions", 0);
    ASSERT_TRUE(Open());
    for (int i = 0; i < kLoaderExtensions; i++)
        EXPECT_EQ(*LoaderExtensionFlag(i), 0) << LoaderExtensionName(i);
    // A cleared flag alone would not show this: the loader must not even ask for the functions.
    EXPECT_EQ(g_lookups, 0);
    // Without S3TC the probe turns programs off and says why.
    EXPECT_EQ(drv->optionFlags & (kOptS3TC | kOptVertexPrograms | kOptFragmentPrograms), 0u);
    EXPECT_NE(Log("openglinfo.log").find("Disabling shaders because of lack of s3tc/dxtc support.\n"),
              std::string::npos);
}

TEST_F(LoaderTest, GlextIniSwitchesVertexBufferObjectsOff)
{
    ini.Put("glext.ini", "GL_ARB_vertex_buffer_object", 0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(SUPPORTS_GL_ARB_vertex_buffer_object, 0);
    // A second extension serves as a control, showing that the key switched off one and not the
    // loader as a whole.
    EXPECT_EQ(SUPPORTS_GL_ARB_multitexture, 1);
    EXPECT_NE(Log("openglinfo.log").find("Not using vertex buffers.\n"), std::string::npos);
    EXPECT_EQ(Log("opengl.log"), "");  // switched off: nothing to report
}

TEST_F(LoaderTest, AMissingEntryPointIsReportedOnceAndDropsItsExtension)
{
    // The pointers are global and an earlier test may have filled this one. The loader would then
    // not look it up again and the refusal would go unnoticed.
    _glUnmapBufferARB = nullptr;  // found pointers stay; start this one over
    g_refuse = "glUnmapBufferARB";
    ASSERT_TRUE(Open());
    // One missing function is enough to drop the extension, even though its other functions were
    // found.
    EXPECT_EQ(SUPPORTS_GL_ARB_vertex_buffer_object, 0);
    EXPECT_EQ(Log("opengl.log"), "   Missing function 'glUnmapBufferARB' for '_GL_ARB_vertex_buffer_object' support");
    EXPECT_TRUE(_glBindBufferARB);  // fetched before the failure, kept
    // The next window asks again and the next failure runs on in the file.
    drv->CloseDisp();
    // Closing the display and setting a mode runs the loader again on the same driver object.
    ASSERT_TRUE(drv->SetMode(ModeIndex(1024, 768), "again"));
    EXPECT_EQ(Log("opengl.log"),
              "   Missing function 'glUnmapBufferARB' for '_GL_ARB_vertex_buffer_object' support"
              "   Missing function 'glUnmapBufferARB' for '_GL_ARB_vertex_buffer_object' support");
    g_refuse = nullptr;
    drv->CloseDisp();
    ASSERT_TRUE(drv->SetMode(ModeIndex(1024, 768), "found"));
    // The failure is not remembered: once the function can be found, the next window has the
    // extension back.
    EXPECT_EQ(SUPPORTS_GL_ARB_vertex_buffer_object, 1);
}

// ---- the probe's workarounds ----

static const char* g_renderer = nullptr;
// Changes the renderer name alone. Other strings, such as the version and the extension list,
// still come from the real context.
static const unsigned char* FakeRenderer(unsigned name)
{
    return name == GL_RENDERER ? reinterpret_cast<const unsigned char*>(g_renderer) : glGetString(name);
}

TEST_F(RefTest, MesaIntelWorkaroundByNameOnTheFirstRunThenByTheKey)
{
    g_renderer = "Mesa DRI Intel(R) Ivybridge Mobile";
    // Installed before Open, because the probe reads the name when the window opens.
    g_refGetString = FakeRenderer;
    ASSERT_TRUE(Open());
    EXPECT_EQ(CRAPPY_INTEL_DRIVERS, 1);
    EXPECT_EQ(drv->textureResolution, 3);
    EXPECT_EQ(drv->maxAnisotropy, 0);
    EXPECT_EQ(drv->optionFlags & (kOptS3TC | kOptVertexPrograms | kOptFragmentPrograms), 0u);
    EXPECT_EQ(SUPPORTS_GL_ARB_vertex_buffer_object, 0);
    // The stored 0 is what switches the workaround off on the next run. The check for the key's
    // presence tells it from a value that was never written.
    EXPECT_EQ(ini.Value("config.ini", "old_mesa_intel_drivers"), 0);
    EXPECT_TRUE(ini.Has("config.ini", "old_mesa_intel_drivers"));
    Destroy();

    // The restart reads 0: no workaround.
    ASSERT_TRUE(Open());
    EXPECT_EQ(CRAPPY_INTEL_DRIVERS, 0);
    // The loader's flags are globals, so this also shows that the first run's cleared flag does
    // not carry over.
    EXPECT_EQ(SUPPORTS_GL_ARB_vertex_buffer_object, 1);
    Destroy();

    // 1 applies it on every run, whatever the name.
    ini.Put("config.ini", "old_mesa_intel_drivers", 1);
    g_renderer = "Mesa DRI Intel(R) Something Else";
    // Two runs, because the first-run case above stores 0 and lasts once. A stored 1 has to
    // survive its own run and apply again.
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(Open());
        EXPECT_EQ(CRAPPY_INTEL_DRIVERS, 1) << run;
        EXPECT_EQ(ini.Value("config.ini", "old_mesa_intel_drivers"), 1);
        Destroy();
    }
}

TEST_F(RefTest, GMA950TextOnlyWithTheOldSystemHack)
{
    g_renderer = "Intel GMA 950 OpenGL Engine";
    g_refGetString = FakeRenderer;
    ASSERT_TRUE(Open());
    EXPECT_EQ(USE_GMA950_HACK, 0);  // this system reports a current version
    EXPECT_EQ(Log("openglinfo.log").find("Intel GMA 950 chipsets"), std::string::npos);
    Destroy();
    ASSERT_TRUE(Make());
    // Raised between construction and the mode set, since the probe that reads it runs when the
    // window opens.
    USE_GMA950_HACK = 1;
    ASSERT_TRUE(Open());
    const std::string info = Log("openglinfo.log");
    const size_t gma = info.find("Disabling s3tc/dxtc support because of opengl driver bug for Intel GMA 950 chipsets.\n");
    ASSERT_NE(gma, std::string::npos);
    // The order shows cause and effect: S3TC is dropped first, and the shaders go because of it.
    EXPECT_GT(info.find("Disabling shaders because of lack of s3tc/dxtc support.\n"), gma);
    EXPECT_EQ(drv->optionFlags & kOptS3TC, 0u);
    // A global, so it is put back for the tests that follow.
    USE_GMA950_HACK = 0;
}

// ---- modes, logs and queries ----

TEST_F(RefTest, BadModeIndexWritesTwoLinesAndTouchesNoWindow)
{
    ASSERT_TRUE(Make());
    EXPECT_EQ(drv->SetMode(-1, "x"), 0);
    // The count itself is the first index past the end, so both sides of the valid range are
    // tried.
    EXPECT_EQ(drv->SetMode(drv->GetDispInfo()->nummodes, "x"), 0);
    EXPECT_EQ(drv->window, nullptr);
    const std::string err = Log("openglerr.log");
    EXPECT_NE(err.find("display("), std::string::npos);
    // Matches the fixed text after the closing parenthesis, together with the rejected number.
    EXPECT_NE(err.find("): modenum is out of range.\n(-1): \n\n"), std::string::npos);
    EXPECT_EQ(drv->GetMode(), -1);
}

TEST_F(RefTest, ModeListAndDisplayInfo)
{
    ASSERT_TRUE(Make());
    ZRGLDispInfo* di = drv->GetDispInfo();
    EXPECT_STREQ(di->name, "OpenGL Reference ZRGL driver");
    ASSERT_EQ(di->nummodes, 6);
    EXPECT_STREQ(di->modenames[0], "800x600 32bpp");
    EXPECT_STREQ(di->modenames[2], "1024x768 16bpp");
    // Six names sit at 0 to 5 and a null pointer ends the list.
    EXPECT_EQ(di->modenames[6], nullptr);
    EXPECT_EQ(di->modes[2].kind, 1);
    EXPECT_EQ(di->modes[3].kind, 2);
    // Comparing neighbours is enough to prove the whole list sorted. Equal neighbours are allowed.
    for (int i = 0; i + 1 < di->nummodes; i++)
        EXPECT_LE(mode_compare(&di->modes[i], &di->modes[i + 1]), 0);
}

TEST_F(RefTest, SetModeOpensProbesAndReloadsWithTheHostsCallbacks)
{
    ASSERT_TRUE(Make());
    std::vector<std::string> calls;
    // The second argument comes back as the callback's pointer, which lets a lambda without
    // captures reach the vector.
    drv->LoadTexturesCallback([](void* u) { static_cast<std::vector<std::string>*>(u)->push_back("textures"); },
                              &calls);
    drv->LoadUnmanagedResourcesCallback(
        [](void* u) { static_cast<std::vector<std::string>*>(u)->push_back("unmanaged"); }, &calls);
    ASSERT_TRUE(drv->SetMode(ModeIndex(1024, 768), "title one"));
    // Textures are reloaded before the unmanaged resources, and each callback runs once for a mode
    // set.
    EXPECT_EQ(calls, (std::vector<std::string>{"textures", "unmanaged"}));
    EXPECT_STREQ(drv->windowTitle, "title one");
    EXPECT_EQ(drv->m_width, 1024);
    EXPECT_EQ(drv->m_height, 768);
    EXPECT_EQ(drv->displayOpen, 1);
    ASSERT_TRUE(drv->state);
    EXPECT_EQ(drv->maxLights, 8);
    const std::string info = Log("openglinfo.log");
    // A reverse search from position 0 can match nowhere but at the start, so this asks whether
    // the log begins with the bracket.
    EXPECT_EQ(info.rfind("[", 0), 0u);  // rewritten: starts with the time stamp
    for (const char* l : {"Vendor: ", "Renderer: ", "GLU Version: ", "GL_MAX_LIGHTS: 8\n", "GL_DOUBLEBUFFER: 1\n",
                          "GL_LINE_WIDTH_GRANULARITY: ", "viewport: 1024x768, (diff = 0x0), screen=1024x768\n"})
        EXPECT_NE(info.find(l), std::string::npos) << l;
    // A second mode set on the open display replaces it without leaving the old one behind.
    uint8_t* first = drv->pixelBuffer;
    ASSERT_TRUE(first);
    // The display is not closed first, so SetMode itself has to deal with the open window.
    ASSERT_TRUE(drv->SetMode(ModeIndex(800, 600), "title two"));
    EXPECT_EQ(drv->m_width, 800);
    EXPECT_STREQ(drv->windowTitle, "title two");
    // Neither mode set may have logged an OpenGL error.
    EXPECT_EQ(Log("openglerr.log").find("glGetError"), std::string::npos);
}

TEST_F(RefTest, QueryInfoIgnoresCase)
{
    ASSERT_TRUE(Open());
    EXPECT_STREQ(drv->QueryInfo("gl_vendor"), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_STREQ(drv->QueryInfo("RGB"), "display depth is at 32bpp\n");
    EXPECT_STREQ(drv->QueryInfo("evictTextures"), "");
    EXPECT_STREQ(drv->QueryInfo("what"), "Unknown query");
    // This query is a switch: the first call turns tracing on and the second one below turns it
    // off.
    EXPECT_STREQ(drv->QueryInfo("PRINTSTUFF"), "done");
    EXPECT_TRUE(drv->optionFlags & kOptTrace);
    drv->PushMatrix();
    drv->PopMatrix();
    // While tracing is on, matrix calls write a line each to the error log. The two lines must
    // follow one another directly.
    EXPECT_NE(Log("openglerr.log").find("glPushMatrix(0): \nglPopMatrix(0): \n"), std::string::npos);
    EXPECT_STREQ(drv->QueryInfo("printstuff"), "done");
    EXPECT_FALSE(drv->optionFlags & kOptTrace);
    // Removing the log first proves that the query writes it, since Open has already left one with
    // the same text.
    remove("openglinfo.log");
    EXPECT_STREQ(drv->QueryInfo("DumpInfo"), "done");
    EXPECT_NE(Log("openglinfo.log").find("Vendor: "), std::string::npos);
}

TEST_F(RefTest, ClearingDepthTurnsDepthWritesBackOnFirst)
{
    ASSERT_TRUE(Open());
    // glClear obeys the depth mask. With depth writes off, a clear would leave the old depth
    // values in place without any error.
    drv->SetState(kStateNoDepthWrite);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    ASSERT_EQ(mask, GL_FALSE);
    drv->SetClearDepth(0.25f);
    // Of the bits in the argument, 2 clears depth and 1 clears colour; 3 clears both.
    drv->CLS(2);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    // The driver keeps its own copy of the state, which has to change along with OpenGL's or the
    // two would disagree from here on.
    EXPECT_EQ(drv->state->stateWord & kStateNoDepthWrite, 0u);
    float depth = 0;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // The depth buffer stores a rounded value, hence the tolerance.
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
}

// ---- read-backs ----

TEST_F(RefTest, ScreenDumpBeforeAModeWritesNothing)
{
    ASSERT_TRUE(Make());
    drv->ScreenDump("shot.tga");
    EXPECT_NE(access("shot.tga", F_OK), 0);
}

TEST_F(RefTest, ScreenDumpIsABottomUpTGAOfTheBackBuffer)
{
    // An odd width on purpose: a row is 1023 * 3 = 3069 bytes, which is no multiple of 4. OpenGL's
    // default packing would pad it to 3072 and slant the picture.
    ASSERT_TRUE(Open(1023, 768));
    drv->SetClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    drv->CLS(3);
    // A white band over the lowest 10 rows shows the row order.
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits glClear, and OpenGL counts y from the bottom, so this covers rows 0
    // to 9 at the lower edge.
    glScissor(0, 0, 1023, 10);
    drv->SetClearColor(1, 1, 1, 1);
    drv->CLS(1);
    glDisable(GL_SCISSOR_TEST);
    drv->ScreenDump("shot.tga");
    const std::string tga = Log("shot.tga");
    // The 18-byte header and rows without padding. Padded rows would add 3 bytes each and fail
    // here.
    ASSERT_EQ(tga.size(), 18u + 1023u * 768u * 3u);
    const uint8_t* h = reinterpret_cast<const uint8_t*>(tga.data());
    // Type 2 is uncompressed true colour. Sizes are stored low byte first, so 1023 is 0xFF and
    // then 0x03, and a zero descriptor puts the origin at the bottom left.
    EXPECT_EQ(h[2], 2);
    EXPECT_EQ(h[12] | h[13] << 8, 1023);
    EXPECT_EQ(h[14] | h[15] << 8, 768);
    EXPECT_EQ(h[16], 24);
    EXPECT_EQ(h[17], 0);
    // A separate program has to accept the header as well, not just the byte checks above.
    EXPECT_EQ(RunCommand("identify -format '%m %w %h' shot.tga"), "TGA 1023 768");
    // The file's first row is the bottom one: the white band, seen at the bottom once the
    // reader applies the bottom-left origin; a pixel above it has the clear colour.
    EXPECT_EQ(RunCommand("convert shot.tga -auto-orient -format '%[pixel:p{5,760}] %[pixel:p{5,100}]' info:"),
              "srgb(255,255,255) srgb(51,102,153)");
    // The first pixel after the header lies in the white band. The reader above counts y from the
    // top, where row 760 is 7 rows above the bottom edge.
    EXPECT_EQ(std::string(tga, 18, 3), "\xff\xff\xff");
    // Row 20 from the bottom is clear of the 10-row band. 0.2, 0.4 and 0.6 of 255 are 51, 102 and
    // 153, or 0x33, 0x66 and 0x99, stored blue first.
    EXPECT_EQ(std::string(tga, 18 + 20 * 1023 * 3, 3), "\x99\x66\x33");  // B, G, R
}

TEST_F(RefTest, ScreenDumpMatchesTheWindowGrab)
{
    const OSDisplayMode fits[] = {{1000, 600, 32, 60}};
    // Injected before Open, so that a 1000x600 mode is there to be chosen.
    OSDisplayInjectModes(fits, 1);
    ASSERT_TRUE(Open(1000, 600));
    drv->SetClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    drv->CLS(3);
    glEnable(GL_SCISSOR_TEST);
    glScissor(100, 50, 300, 200);
    drv->SetClearColor(1, 0.5f, 0, 1);
    drv->CLS(1);
    glDisable(GL_SCISSOR_TEST);
    // Taken before the flip, because the back buffer's contents are undefined once it has been
    // swapped.
    drv->ScreenDump("shot.tga");
    drv->Flip();
    glFinish();
    // The grab comes from the X server, so the frame needs time to reach the window after OpenGL
    // has finished.
    Pump(50);
    char cmd[256];
    // The dump is turned upright before the comparison. The AE metric counts differing pixels and
    // compare prints it on the error stream, so that stream is joined to the output and a plain 0
    // means the pictures are identical.
    snprintf(cmd, sizeof cmd,
             "import -window %lu grab.png 2>/dev/null && convert shot.tga -auto-orient shot.png && "
             "compare -metric AE shot.png grab.png null: 2>&1",
             static_cast<unsigned long>(glfwGetX11Window(drv->window)));
    EXPECT_EQ(RunCommand(cmd), "0");
}

TEST_F(RefTest, GetBufferReadsBGRAWithTightRows)
{
    ASSERT_TRUE(Open(1023, 768));
    drv->SetClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    drv->CLS(1);
    unsigned pitch = 0;
    const uint8_t* p = static_cast<const uint8_t*>(drv->GetBuffer(pitch));
    ASSERT_TRUE(p);
    // Four bytes a pixel and no padding, so 4092 bytes a row.
    EXPECT_EQ(pitch, 1023u * 4u);
    // The last pixel of the last row, at x 1022 and y 767. It would hold something else if the
    // rows were longer or shorter than the pitch says.
    const uint8_t* last = p + (size_t(767) * 1023 + 1022) * 4;
    EXPECT_EQ(last[0], 0);
    // Half of 255 is 127.5, which may be rounded either way.
    EXPECT_NEAR(last[1], 128, 1);
    EXPECT_EQ(last[2], 255);
    // Drawn back where it came from, the picture stays.
    drv->SetClearColor(0, 0, 0, 1);
    // Black now, so the orange found below must have been drawn by ReleaseBuffer.
    drv->CLS(1);
    // Pixel drawing starts at the current raster position, so it is moved to the lower left corner
    // first.
    glWindowPos2i(0, 0);
    EXPECT_EQ(drv->ReleaseBuffer(), 1);
    uint8_t px[4] = {};
    glReadPixels(500, 400, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[0], 0);
}
