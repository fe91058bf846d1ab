// The plug-in's record and loading, its logs, settings, queries, the window, clearing and
// read-back, and a window close reaching RenderMsgPump.
#include "gl_fixture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Drives the plug-in as a host would, through dlopen and its record, and leaves the fixture's drv
// null. The fixture still supplies the settings, the log and the working directory.
TEST_F(GL4Test, ModuleLoadsOpensClearsAndReadsBack)
{
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a later call;
    // RTLD_LOCAL keeps the module's symbols apart from the driver copy linked into this test.
    void* lib = dlopen(GLCORE4_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // The module exports its entry and nothing of its compiled-in copies.
    EXPECT_EQ(dlsym(lib, "ZRmalloc"), nullptr);
    // The fixture calls a function of this name in the test binary, but dlsym on a handle searches
    // just the module and its dependencies, so that copy cannot answer here.
    EXPECT_EQ(dlsym(lib, "glcore4_instantiate"), nullptr);
    auto get = reinterpret_cast<GetDriversFunc>(dlsym(lib, ZR_DRIVER_ENTRY));
    ASSERT_NE(get, nullptr);
    // The entry answers a null-terminated array of record pointers, here with a single record.
    DriverInfo** recs = get();
    ASSERT_NE(recs, nullptr);
    ASSERT_NE(recs[0], nullptr);
    EXPECT_EQ(recs[1], nullptr);
    const DriverInfo* r = recs[0];
    EXPECT_STREQ(r->name, "OpenGL 4 ZRGL driver");
    EXPECT_EQ(r->major, 138);
    EXPECT_EQ(r->minor, 0);
    EXPECT_EQ(r->type, ZRDRIVER_RENDERER);
    EXPECT_EQ(r->priority, 2);

    // SetUp gave the services to the linked copy of the driver. The module holds its own, so it
    // has to be given them before instantiate.
    r->sysfuncs(&funcs);
    ZRGL* gl = static_cast<ZRGL*>(r->instantiate(nullptr));
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(int(*gl));
    const ZRGLDispInfo* di = gl->GetDispInfo();
    ASSERT_GE(di->nummodes, 1);
    EXPECT_STREQ(di->name, "OpenGL 4 ZRGL driver");
    // The custom mode is built from the fixture's xsize and ysize and sits last, followed by a
    // null name that ends the list.
    EXPECT_STREQ(di->modenames[di->nummodes - 1], "800x600 32bpp (Custom)");
    EXPECT_EQ(di->modenames[di->nummodes], nullptr);
    EXPECT_EQ(di->modes[di->nummodes - 1].extra, 4u);
    ASSERT_EQ(gl->SetMode(di->nummodes - 1, "glcore4 module"), 1);
    EXPECT_EQ(gl->GetMode(), di->nummodes - 1);
    EXPECT_EQ(gl->m_width, 800);
    EXPECT_EQ(gl->m_height, 600);
    EXPECT_EQ(gl->m_bpp, 32);

    EXPECT_EQ(gl->BeginScene(), 1);
    gl->SetClearColor(1.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_EQ(gl->CLS(ZRGL_CLEAR_COLOR | ZRGL_CLEAR_DEPTH), 1);
    // The bottom ten rows green: the read-back starts with the bottom row.
    glEnable(GL_SCISSOR_TEST);
    // These are GL 1.x calls linked from the GL library, so they act on the context the module
    // made current without GLEW being set up in the test. The scissor box limits glClear to rows 0
    // to 9, counted from the bottom.
    glScissor(0, 0, 800, 10);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    unsigned pitch = 0;
    const uint8_t* px = static_cast<const uint8_t*>(gl->GetBuffer(pitch));
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(pitch, 800u * 4);
    const uint8_t* bottom = px;
    // The middle pixel of the top row: 599 rows of 3200 bytes plus 400 pixels of 4 bytes is byte
    // 1918400.
    const uint8_t* top = px + size_t(599) * pitch + 400 * 4;
    EXPECT_EQ(bottom[0], 0);    // B
    EXPECT_EQ(bottom[1], 255);  // G
    EXPECT_EQ(bottom[2], 0);    // R
    // Bytes come as B, G, R, A. The clear colour's blue 0.25 * 255 = 63.75 rounds to 64, and its
    // green 0.5 * 255 = 127.5 gives 128.
    EXPECT_EQ(top[0], 64);
    EXPECT_EQ(top[1], 128);
    EXPECT_EQ(top[2], 255);
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(gl->ReleaseBuffer(), 0);
    EXPECT_EQ(gl->Flip(), 1);
    EXPECT_EQ(gl->RenderMsgPump(0), 1);

    // The object's code lives in the module, so it must be destroyed before dlclose can unmap it.
    r->destroy(gl);
    EXPECT_EQ(dlclose(lib), 0);

    const std::string info = ReadFile("glcore4info.log");
    // Entries that end after a label, such as the vendor and version, stop there because the value
    // depends on the machine.
    const char* lines[] = {"Attempting to start OpenGL 4 driver.\n", "GLFW initialized.\n", "adding custom res 800x600.\n", "glewInit succeeded!\n",
                           "GL_VENDOR = ", "GL_VERSION = ", "Extension 0: ", "max samples = ",
                           "opengl 2.0 is supported.\n", "found ES2 compatibility.\n",
                           "window res being set to 800x600x32\n", "desktop res is 1280x720\n",
                           "framebuffer res is 800x600\n", "window res is 800x600\n", "Vendor: ", "Renderer: ",
                           "GL_VIEWPORT: (0,0) - (800,600)\n", "GL_MAX_TEXTURE_IMAGE_UNITS: ",
                           "GL_MAX_VIEWPORT_DIMS: ", "GL_ALIASED_LINE_WIDTH_RANGE: ", "GL_SAMPLES: ",
                           "GL_NUM_COMPRESSED_TEXTURE_FORMATS: ", "Using GL_DEPTH_COMPONENT24\n",
                           "m_uncompressedtexmemused = 0\n", "m_compressedtexmemused = 0\n", "m_vbmemused = ",
                           "m_fbmemused = 0\n", "total memused = "};
    size_t at = 0;
    for (const char* l : lines) {
        // The search resumes from the last match, which enforces the order. A missing line leaves
        // the position alone, so one gap does not make the lines after it fail too.
        const size_t p = info.find(l, at);
        EXPECT_NE(p, std::string::npos) << "missing or out of order: " << l;
        if (p != std::string::npos)
            at = p;
    }
    // rfind with position 0 can match just at the start, so this checks that the log begins with
    // the line.
    EXPECT_EQ(info.rfind("Attempting to start OpenGL 4 driver.\n", 0), 0u);
    // The total is the sum of the four counters (only buffers are in use here).
    const size_t vb = info.find("m_vbmemused = ");
    const size_t tot = info.find("total memused = ");
    ASSERT_NE(vb, std::string::npos);
    ASSERT_NE(tot, std::string::npos);
    // The offsets skip the labels, 14 and 16 characters long; stoul then stops at the end of the
    // number.
    EXPECT_EQ(std::stoul(info.substr(vb + 14)), std::stoul(info.substr(tot + 16)));
    // The internal programs compile and link: the error log holds only its first line.
    EXPECT_EQ(ReadFile("glcore4err.log"), "\n");
}

TEST_F(GL4Test, ModeListFromTheVirtualScreen)
{
    // Made but not opened: the last checks of this test need a driver that has no mode set.
    ASSERT_TRUE(Make());
    ASSERT_TRUE(*drv);
    const ZRGLDispInfo* di = drv->GetDispInfo();
    // Xvfb offers its screen size; the custom mode comes last.
    ASSERT_GE(di->nummodes, 2);
    EXPECT_STREQ(di->modenames[0], "1280x720 32bpp");
    EXPECT_EQ(di->modes[0].kind, 2);
    EXPECT_EQ(di->modes[0].extra, 0u);
    // The bound leaves out the custom mode, which is appended last whatever its size. With three
    // modes just the pair 0 and 1 is compared, and equal neighbours pass.
    for (int i = 0; i + 2 < di->nummodes; i++)
        EXPECT_LE(mode_compare(&di->modes[i], &di->modes[i + 1]), 0);
    // Valid indices run from 0 to nummodes - 1. Either side of that range is refused with 0,
    // logged with the offending number, and leaves the current mode at -1.
    EXPECT_EQ(drv->SetMode(di->nummodes, "x"), 0);
    EXPECT_EQ(drv->SetMode(-1, "x"), 0);
    const std::string err = ReadFile("glcore4err.log");
    EXPECT_NE(err.find("modenum is out of range."), std::string::npos);
    EXPECT_NE(err.find(": -1\n"), std::string::npos);
    EXPECT_EQ(drv->GetMode(), -1);
    EXPECT_EQ(drv->BeginScene(), 0);  // no display
}

TEST_F(GL4Test, WindowCloseMakesRenderMsgPumpAnswerZero)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(drv->RenderMsgPump(0), 1);
    Display* dpy = glfwGetX11Display();
    const Window win = glfwGetX11Window(drv->m_window);
    ASSERT_NE(win, 0u);
    // What a window manager sends when the user closes the window.
    XEvent ev;
    // Zeroed first so that the fields not set below do not go to the server as stack garbage.
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    // GLFW takes a client message as a close request when its type is WM_PROTOCOLS and its first
    // long is the WM_DELETE_WINDOW atom. Format 32 means the data is read as longs.
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is GLFW's own connection.
    ASSERT_NE(XSendEvent(dpy, win, False, NoEventMask, &ev), 0);
    XFlush(dpy);
    int answer = 1;
    // The event makes a round trip through the server, so the answer may take several pumps to
    // change; 200 tries of 5 ms allow about a second.
    for (int i = 0; i < 200 && answer; i++) {
        answer = drv->RenderMsgPump(0);
        usleep(5000);
    }
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(drv->RenderMsgPump(0), 0);  // from then on
}

TEST_F(GL4Test, SettingsAreClampedAndWrittenBack)
{
    // Values on both sides of the ranges: 25 and 40 come down to 19, -3 and -2 go up to 0,
    // switches above 1 become 1, and a negative width falls back to 800.
    ini.Put("config.ini", "gl4", "vsync", 25);
    ini.Put("config.ini", "gl4", "numdynamiclights", -3);
    ini.Put("config.ini", "gl4", "doshadows", 7);
    ini.Put("config.ini", "gl4", "dossao", -2);
    ini.Put("config.ini", "gl4", "gamma", 40);
    ini.Put("config.ini", "gl4", "windowmode", 5);
    ini.Put("config.ini", "gl4", "default_width", -1);
    ini.Put("config.ini", "gl4", "rt_height", 720);
    ASSERT_TRUE(Make());
    ASSERT_TRUE(*drv);
    EXPECT_EQ(drv->m_set.vsync, 19);
    EXPECT_EQ(drv->m_set.numdynamiclights, 0);
    EXPECT_EQ(drv->m_set.doshadows, 1);
    EXPECT_EQ(drv->m_set.dossao, 0);
    EXPECT_EQ(drv->m_set.gamma, 19);
    EXPECT_EQ(WINDOWMODE, 1);
    EXPECT_EQ(drv->m_set.default_width, 800);
    EXPECT_EQ(drv->m_set.rt_width, 800);
    EXPECT_EQ(drv->m_set.use_rt, 1);  // 800x720 differs from 800x600
    // IsEnabled must report the clamped values, not the stored ones.
    EXPECT_EQ(drv->IsEnabled(ZRGL_NUMLIGHTS), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SHADOWMAPS), 1);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SSAO), 0);
    // llvmpipe, a software rasteriser, takes the slow boards' defaults.
    EXPECT_EQ(drv->m_set.aa_mode, 0);

    // Drops what was recorded while the driver was made, so that the count and order below belong
    // to SaveSettings alone.
    ini.writes.clear();
    drv->SaveSettings();
    const char* order[] = {"textureresolution", "aa_mode", "windowmode", "vsync", "gamma",
                           "wantsRetina", "numdynamiclights", "doshadows", "dossao"};
    ASSERT_EQ(ini.writes.size(), 9u);
    for (size_t i = 0; i < 9; i++)
        EXPECT_EQ(ini.writes[i].first, std::string("gl4/") + order[i]);
    ini.writes.clear();
    // Destroying the driver stores the window mode and none of the other settings, so changes to
    // those must be saved beforehand.
    Destroy();
    ASSERT_EQ(ini.writes.size(), 1u);
    EXPECT_EQ(ini.writes[0].first, "gl4/windowmode");
}

TEST_F(GL4Test, VendorDefaultsYieldToStoredSettings)
{
    // Both values differ from what the software renderer gets by default, 0 lights and mode 0, so
    // a default that overrode them would show.
    ini.Put("config.ini", "gl4", "numdynamiclights", 32);
    ini.Put("config.ini", "gl4", "aa_mode", 1);
    ASSERT_TRUE(Make());
    EXPECT_EQ(drv->m_set.numdynamiclights, 32);
    EXPECT_EQ(drv->m_set.aa_mode, 1);
}

TEST_F(GL4Test, SoftwareRasteriserStartsWithoutLightsAndShadows)
{
    // The test runs on the software GL stack: the renderer string Init reads picks the slow
    // boards' defaults, and stored settings still win over them.
    ASSERT_TRUE(Make());
    // strcasestr must not be given null, so the pointer is asserted before the name is searched.
    ASSERT_TRUE(drv->m_renderer);
    ASSERT_TRUE(strcasestr(drv->m_renderer, "llvmpipe") || strcasestr(drv->m_renderer, "softpipe") ||
                strcasestr(drv->m_renderer, "software"))
        << drv->m_renderer;
    EXPECT_EQ(drv->IsEnabled(ZRGL_NUMLIGHTS), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SHADOWMAPS), 0);
    // Make overwrites drv without freeing it, so the first driver has to go before the second is
    // made.
    Destroy();
    ini.Put("config.ini", "gl4", "numdynamiclights", 10);
    ini.Put("config.ini", "gl4", "doshadows", 1);
    ASSERT_TRUE(Make());
    EXPECT_EQ(drv->IsEnabled(ZRGL_NUMLIGHTS), 10);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SHADOWMAPS), 1);
}

TEST_F(GL4Test, QueryInfoAndExtensionSwitches)
{
    ASSERT_TRUE(Open());
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Query names match in either case: this one is lower case, the next upper case.
    EXPECT_STREQ(drv->QueryInfo("gl_renderer"), renderer);
    EXPECT_STREQ(drv->QueryInfo("GL_VENDOR"), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    // This query answers null while an unknown one answers a text, so a caller has to check the
    // pointer before using it.
    EXPECT_EQ(drv->QueryInfo("GL_EXTENSIONS"), nullptr);
    EXPECT_STREQ(drv->QueryInfo("GL_IMG_texture_compression_pvrtc"), "NO");
    EXPECT_STREQ(drv->QueryInfo("isnewhardware"), "YES");
    EXPECT_STREQ(drv->QueryInfo("EvictTextures"), "huh?");
    EXPECT_STREQ(drv->QueryInfo("dumpinfo"), "Not Supported");
    EXPECT_STREQ(drv->QueryInfo("hardwaredesc"), "Unknown query");
    // Each call flips the global trace flag; the second call also puts it back for the tests that
    // follow.
    EXPECT_STREQ(drv->QueryInfo("printstuff"), "done");
    EXPECT_EQ(g_printtrace, 1);
    EXPECT_STREQ(drv->QueryInfo("printstuff"), "done");
    EXPECT_EQ(g_printtrace, 0);
    EXPECT_EQ(drv->GetVideoMemory(), 0x10000000);
    EXPECT_EQ(drv->RenderFrame(), 1);

    // S3TC as the renderer reports it, and absent once glext.ini switches it off.
    EXPECT_TRUE(drv->QueryExtension("GL_ARB_ES2_compatibility"));
    EXPECT_FALSE(drv->QueryExtension("GL_ARB_ES2_compat"));  // exact names only
    // Whether S3TC is present depends on the GL library, so the flag is compared with the driver's
    // own answer and not with a fixed value.
    const bool s3tc = drv->QueryExtension("GL_EXT_texture_compression_s3tc");
    drv->QueryCaps(false);
    EXPECT_EQ((drv->m_compressionflags & 1) != 0, s3tc);
    // The switch is stored while the driver is running: QueryExtension sees it at once, and
    // QueryCaps is run again to rebuild the flags from it.
    ini.Put("glext.ini", "gl4", "GL_EXT_texture_compression_s3tc", 0);
    EXPECT_FALSE(drv->QueryExtension("GL_EXT_texture_compression_s3tc"));
    drv->QueryCaps(false);
    EXPECT_EQ(drv->m_compressionflags & 1, 0u);
    GLint maxtex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxtex);
    EXPECT_EQ(drv->m_maxtexturesize, maxtex);
}

TEST_F(GL4Test, OptionsListAndChanges)
{
    // The lights and shadows the list shows, stored (the software rasteriser's own defaults
    // have none).
    ini.Put("config.ini", "gl4", "numdynamiclights", 10);
    ini.Put("config.ini", "gl4", "doshadows", 1);
    ASSERT_TRUE(Open());
    DLLoptions* o = drv->GetOptions();
    ASSERT_EQ(o->numoptions, 11);
    EXPECT_STREQ(o->options[0].name, "Visual Quality");
    EXPECT_EQ(o->options[0].selected, 6);
    EXPECT_STREQ(o->options[1].name, "Resolution");
    EXPECT_EQ(o->options[1].selected, drv->GetMode());
    EXPECT_STREQ(o->options[3].choices[1], "Window");
    EXPECT_EQ(o->options[3].selected, 1);
    EXPECT_STREQ(o->options[4].name, "Antialiasing mode");
    EXPECT_STREQ(o->options[4].choices[0], drv->m_numaamodes ? "Off" : "Unsupported");
    // A second choice can be relied on just when the driver found more than one mode.
    if (drv->m_numaamodes > 1) {
        EXPECT_STREQ(o->options[4].choices[1], "2x");
    }
    EXPECT_STREQ(o->options[5].name, "Texture Resolution");
    EXPECT_EQ(o->options[5].selected, 4);  // 3 - (-1)
    EXPECT_STREQ(o->options[6].name, "Shaders (requires restart)");
    EXPECT_STREQ(o->options[8].name, "Gamma Correction");
    EXPECT_STREQ(o->options[8].choices[8], "Normal");
    // Twenty choices, 0 to 19, match the range gamma is clamped to; the null ends the list.
    EXPECT_EQ(o->options[8].choices[20], nullptr);
    EXPECT_STREQ(o->options[9].name, "Dynamic Lights");
    EXPECT_EQ(o->options[9].selected, 2);  // 10 lights
    EXPECT_STREQ(o->options[10].name, "Shadows (requires Dynamic Lights)");

    // Only the texture resolution changes: one reload, textureresolution written twice.
    int reloads = 0;
    // A lambda without captures converts to the plain function pointer, so the counter travels
    // through the user pointer.
    drv->LoadTexturesCallback([](void* u) { ++*static_cast<int*>(u); }, &reloads);
    ini.writes.clear();
    // The list runs opposite to the setting: entry 2 stands for 3 - 2 = 1, the value checked
    // below.
    o->options[5].selected = 2;
    drv->SetOptions(o);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(drv->m_set.textureresolution, 1);
    int resWrites = 0;
    for (const auto& w : ini.writes)
        resWrites += w.first == "gl4/textureresolution";
    EXPECT_EQ(resWrites, 2);
    EXPECT_EQ(drv->GetMode(), o->options[1].selected);

    // "Disabled" lights turn shadows off in the saved settings.
    o = drv->GetOptions();
    o->options[9].selected = 0;
    o->options[10].selected = 1;
    drv->SetOptions(o);
    EXPECT_EQ(ini.Value("config.ini", "gl4", "numdynamiclights"), 0);
    EXPECT_EQ(ini.Value("config.ini", "gl4", "doshadows"), 0);

    // With separate-alpha textures the shaders entry goes.
    drv->Enable(ZRGL_ETC1, 1);
    // The entries after the removed one move up, so a fixed index into the list holds for one
    // configuration only.
    EXPECT_EQ(drv->GetOptions()->numoptions, 10);
    EXPECT_STREQ(drv->GetOptions()->options[6].name, "VSync");
}

TEST_F(GL4Test, WindowModeSwitchAndClipboard)
{
    ASSERT_TRUE(Open());
    const int mode = drv->GetMode();
    drv->SetWindowmode(1);  // the current value: nothing happens
    EXPECT_EQ(drv->m_isopen, 1);
    GLFWwindow* before = drv->m_window;
    int reloads = 0;
    drv->LoadTexturesCallback([](void* u) { ++*static_cast<int*>(u); }, &reloads);
    drv->SetWindowmode(0);  // full screen on the virtual screen, no mode change
    EXPECT_EQ(WINDOWMODE, 0);
    EXPECT_EQ(drv->m_isopen, 1);
    EXPECT_EQ(drv->GetMode(), mode);
    // The switch keeps the driver open and the mode index, but the host is asked once to load its
    // textures again.
    EXPECT_EQ(reloads, 1);
    EXPECT_NE(drv->m_window, nullptr);
    EXPECT_EQ(_fbwidth, 1280);  // the screen's size; the mode stays 800x600
    EXPECT_EQ(drv->m_width, 800);
    // The render target is in use while the framebuffer differs from the mode, here 1280 against
    // 800 wide, and goes off again once the window is back at 800.
    EXPECT_EQ(drv->m_set.use_rt, 1);
    (void)before;
    drv->SetWindowmode(1);
    EXPECT_EQ(WINDOWMODE, 1);
    EXPECT_EQ(_fbwidth, 800);
    EXPECT_EQ(drv->m_set.use_rt, 0);

    drv->SetClipboardText("kestrune clipboard", 0);
    const char* t = drv->GetClipboardText();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "kestrune clipboard");
    // The text has to be handed back to the driver; the cast removes just the const added by the
    // local pointer.
    drv->FreeClipboardText(const_cast<char*>(t));

    drv->CloseDisp();
    EXPECT_EQ(drv->m_isopen, 0);
    EXPECT_EQ(drv->m_window, nullptr);
    drv->SetWindowmode(0);  // no display open: nothing
    EXPECT_EQ(WINDOWMODE, 1);
}

TEST_F(GL4Test, GammaFormulaAndRestore)
{
    GLFWmonitor* mon = nullptr;
    ASSERT_TRUE(Open());
    // Asked for after Open, because GLFW answers monitor queries only once it is initialised,
    // which the driver does.
    mon = glfwGetPrimaryMonitor();
    const GLFWgammaramp* r = mon ? glfwGetGammaRamp(mon) : nullptr;
    // A virtual server answers a ramp of zeros, and sometimes one of arbitrary values: only a
    // ramp that rises from its first entry to its last without falling is a display's ramp.
    bool usable = r && r->size >= 2 && r->green[r->size - 1] > r->green[0];
    // usable is tested first, so a null ramp is not dereferenced and the loop stops at the first
    // fall.
    for (unsigned i = 1; usable && i < r->size; i++)
        usable = r->green[i] >= r->green[i - 1];
    if (!usable)
        GTEST_SKIP() << "the display has no usable gamma ramp (a virtual server's placeholder)";
    const unsigned n = r->size;
    // Copied, because GLFW owns the ramp and frees it at the next glfwGetGammaRamp for this
    // monitor.
    const std::vector<unsigned short> saved(r->green, r->green + n);
    const unsigned mid = n / 2;
    drv->SetGamma(0);  // exponent 1 / (14/22)^2, darker
    r = glfwGetGammaRamp(mon);
    ASSERT_EQ(r->size, n);
    const double x = saved[mid] / 65535.0;
    // The exponent is about 2.47, so an entry at 0.5 drops to about 0.18. The tolerance is a
    // little over one 16-bit step, 1 / 65535, and covers rounding.
    EXPECT_NEAR(r->green[mid] / 65535.0, std::pow(x, 1.0 / ((14.0 / 22) * (14.0 / 22))), 2e-5);
    EXPECT_LT(r->green[mid], saved[mid]);
    drv->SetGamma(19);
    r = glfwGetGammaRamp(mon);
    EXPECT_GT(r->green[mid], saved[mid]);
    drv->SetGamma(8);  // the saved tables exactly
    r = glfwGetGammaRamp(mon);
    EXPECT_EQ(std::vector<unsigned short>(r->green, r->green + n), saved);
    // Leaves a changed ramp in place, so that Destroy has something to undo.
    drv->SetGamma(3);
    Destroy();  // the saved tables go back at the end
    // The monitor pointer from before Destroy may no longer be valid, so GLFW is started again and
    // the ramp is read from the display through a new one.
    glfwInit();
    mon = glfwGetPrimaryMonitor();
    r = glfwGetGammaRamp(mon);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<unsigned short>(r->green, r->green + n), saved);
    // The test started GLFW itself this time, and TearDown finds no driver left that would end it.
    glfwTerminate();
}
