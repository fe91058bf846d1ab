// The supervisor's initialisation, the settings it writes back and its shutdown.
#include <gtest/gtest.h>

#include <filesystem>

#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/passes/flares.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

// Reads config.ini with Python's configparser and prints section Kestrune as key=value lines
// in file order. The option names are kept as written.
std::string ReadBackWithConfigparser(const std::filesystem::path& file, bool* ran)
{
    // False together with "missing" tells the callers to skip. A script that fails also gives
    // false, but with its own output, and then the callers' assertion fails and prints it.
    if (!std::filesystem::exists("/usr/bin/python3")) {
        *ran = false;
        return "missing";
    }
    // Without interpolation a percent sign in a value is read as it stands, and optionxform=str
    // stops configparser from lowering the option names. c.read passes over a file it can't open,
    // so an absent config.ini shows up as a KeyError on the section.
    std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "print(sorted(c.sections()))\n"
        "for k,v in c['Kestrune'].items(): print(k+'='+v)\n";
    std::filesystem::path py = file.parent_path() / "readback.py";
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before Python opens it.
    std::ofstream(py) << script;
    return RunCommand("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>&1", ran);
}

// Picks the renderer's calls out of the log: "slot 49" gives 49, and lines with another beginning
// are passed over. The order of the calls is kept.
std::vector<int> Slots(const CaptureLog& log)
{
    std::vector<int> slots;
    for (const std::string& l : log.Lines())
        if (l.rfind("slot ", 0) == 0)
            slots.push_back(std::stoi(l.substr(5)));
    return slots;
}

// An in-memory shader list. Each row holds the shader's name, its vertex factory and its fragment
// factory, in that order, and a row may be shorter.
class ShaderList : public ZREffectInfoLists {
public:
    std::vector<std::vector<const char*>> rows;
    int GetRowCount(const char* list) override
    {
        // Any list but ShaderList is reported as absent with -1, which differs from an empty
        // list's 0.
        return std::string(list) == "ShaderList" ? int(rows.size()) : -1;
    }
    const char* GetRowString(const char* list, int row, int i) override
    {
        // A column past the end of a short row gives null, as the row for shaders/only.cg needs.
        // The row is checked before its size is read.
        if (std::string(list) != "ShaderList" || row >= int(rows.size()) || i >= int(rows[row].size()))
            return nullptr;
        return rows[row][i];
    }
};

}  // namespace

TEST(Supervisor, InitTalksToTheRendererInOrder)
{
    TempWorkDir dir;
    // The plug-in has to be in place before the supervisor is made, because the constructor
    // already looks for a renderer and talks to it.
    dir.AddPlugin("recorder");
    CaptureLog log(0);
    ZRSupervisor sup(nullptr, nullptr);
    EXPECT_EQ(g_supervisor, &sup);
    EXPECT_STREQ(g_configSection, "Kestrune");
    // Usability check; sRGB query; the two load handlers; the display name; camera 0;
    // field of view, near and far clip.
    EXPECT_EQ(Slots(log), (std::vector<int>{49, 132, 45, 46, 5, 61, 21, 24, 25}));
    ZRGL* gl = sup.GetDirectVideoDriver();
    // The renderer is given the supervisor as user pointer for both load handlers, not a pointer
    // from the application.
    EXPECT_EQ(gl->m_loadtexturesuser, &sup);
    EXPECT_EQ(gl->m_loadunmanageduser, &sup);
    ASSERT_NE(g_allFlares, nullptr);
    EXPECT_EQ(g_allFlares->GetBatchCount(), 0u);
}

TEST(Supervisor, ViewDefaults)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    EXPECT_FLOAT_EQ(sup.GetFOV(), 60);
    // The tangent is that of half the angle: tan(30°) = 0.57735 for a field of view of 60 degrees.
    EXPECT_NEAR(sup.GetFOVTan(), 0.57735f, 1e-5);
    EXPECT_FLOAT_EQ(sup.GetNearZClip(), 1);
    EXPECT_FLOAT_EQ(sup.GetFarZClip(), 20000);
    // Height divided by width, as for 640 x 480.
    EXPECT_FLOAT_EQ(sup.GetInverseAspect(), 0.75f);
    const float* vp = sup.Get3DViewport();
    EXPECT_EQ((std::vector<float>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<float>{0, 0, 1, 1}));
    const float* amb = sup.GetAmbientColor();
    EXPECT_EQ((std::vector<float>{amb[0], amb[1], amb[2], amb[3]}), (std::vector<float>{0.3f, 0.3f, 0.3f, 1}));
    EXPECT_EQ(sup.GetFogColor(), gcolor(0, 0, 0, 1));
    EXPECT_EQ(sup.IsFogEnabled(), 0);
    EXPECT_EQ(sup.GetFogMode(), 0);
    EXPECT_FLOAT_EQ(sup.GetFogStart(), 100);
    EXPECT_FLOAT_EQ(sup.GetFogEnd(), 1000);
    EXPECT_FLOAT_EQ(sup.GetFogDensity(), 1);
    EXPECT_EQ(sup.GetSceneRender(), 1);
    EXPECT_EQ(sup.IsInstancingEnabled(), 1);
    for (int eye = 0; eye < 3; eye++) {
        EXPECT_EQ(sup.GetCameraRecord(eye).position, gvector(0, 0, 0));
        EXPECT_EQ(sup.GetCameraRecord(eye).direction, gvector(0, 0, 1));
        EXPECT_EQ(sup.GetCameraRecord(eye).up, gvector(0, 1, 0));
    }
    // The default frustum's near and far planes.
    const ZRPlane* f = sup.GetFrustum();
    // A point is inside a plane when a*x + b*y + c*z + d is not negative. The near plane therefore
    // reads z - 1 >= 0 and the far plane 20000 - z >= 0, which matches the clip distances above.
    EXPECT_FLOAT_EQ(f[4].c, 1);
    EXPECT_FLOAT_EQ(f[4].d, -1);
    EXPECT_FLOAT_EQ(f[5].c, -1);
    EXPECT_FLOAT_EQ(f[5].d, 20000);
    // A point straight ahead is inside every plane; one behind the camera is not.
    auto inside = [&](gvector p) {
        for (int i = 0; i < 6; i++)
            if (f[i].a * p.x + f[i].b * p.y + f[i].c * p.z + f[i].d < 0)
                return false;
        return true;
    };
    EXPECT_TRUE(inside({0, 0, 100}));
    EXPECT_FALSE(inside({0, 0, -5}));
    // At depth 100 the view reaches about 58 units from the axis, or 77 when widened by the 0.75
    // aspect, so x = 1000 lies far beyond a side plane.
    EXPECT_FALSE(inside({1000, 0, 100}));
}

TEST(Supervisor, InstancingBypass)
{
    TempWorkDir dir;
    dir.WriteFile("config.ini", "[Kestrune]\ndoinstancing=0\n");
    CaptureLog log(1);
    // The capture spans the supervisor's whole life, so the exact comparison below also shows that
    // its shutdown prints nothing.
    testing::internal::CaptureStdout();
    {
        ZRSupervisor sup;
        EXPECT_EQ(sup.IsInstancingEnabled(), 0);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Bypassing instanced rendering.\n");
}

TEST(Supervisor, SettingsWrittenAtShutdownReadBackByConfigparser)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_alpha");
    dir.AddPlugin("snd_test");
    dir.WriteFile("config.ini", "[Kestrune]\nxres=1024\nyres=768\nbpp=32\nother=kept\n\n[gl4]\nfoo=1\n");
    CaptureLog log(1);
    {
        // The inner scope ends the supervisor before the file is read back, since the settings are
        // written by its destructor.
        ZRSupervisor sup;
        ASSERT_EQ(sup.OpenWindow("Kestrune"), 1);
        // The sizes in config.ini select mode 2. Changing to mode 1 afterwards makes the written
        // size differ from the one read, so a file left untouched can't pass.
        EXPECT_EQ(sup.GetMode(), 2);
        ASSERT_EQ(sup.SetVideoMode(1, nullptr), 1);
    }
    // The log is declared outside the scope and still holds the lines the drivers wrote as they
    // were destroyed.
    EXPECT_EQ(log.Count("destroy Alpha ZRGL driver"), 1);
    EXPECT_EQ(log.Count("destroy Test sound driver"), 1);
    EXPECT_EQ(g_supervisor, nullptr);
    EXPECT_EQ(g_allFlares, nullptr);

    bool ran;
    std::string out = ReadBackWithConfigparser(dir.Path() / "config.ini", &ran);
    if (!ran && out == "missing")
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    ASSERT_TRUE(ran) << out;
    // Known keys change in place, new ones are added at the end of their section, and both the
    // foreign key "other" and the section gl4 survive.
    EXPECT_EQ(out,
              "['Kestrune', 'gl4']\n"
              "xres=800\n"
              "yres=600\n"
              "bpp=32\n"
              "other=kept\n"
              "AudioDriver=Test sound driver\n"
              "VideoDriver=Alpha ZRGL driver\n");
}

TEST(Supervisor, NoSoundPluginWritesAnEmptyAudioDriver)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_gamma");
    // The setting names a driver that no plug-in provides, so the old value must be replaced with
    // an empty one rather than kept.
    dir.WriteFile("config.ini", "[Kestrune]\nAudioDriver=Gone sound driver\n");
    CaptureLog log(1);
    { ZRSupervisor sup; }
    bool ran;
    std::string out = ReadBackWithConfigparser(dir.Path() / "config.ini", &ran);
    if (!ran && out == "missing")
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    ASSERT_TRUE(ran) << out;
    // The line break is part of the search, so a driver name after the equals sign would not
    // match.
    EXPECT_NE(out.find("AudioDriver=\n"), std::string::npos) << out;
    EXPECT_NE(out.find("VideoDriver=Gamma ZRGL driver\n"), std::string::npos) << out;
    // No mode was set: the driver's size and depth are 0.
    EXPECT_NE(out.find("xres=0\n"), std::string::npos) << out;
}

TEST(Supervisor, VRModeLeavesTheDisplaySettings)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_gamma");
    dir.WriteFile("config.ini", "[Kestrune]\nxres=1234\nyres=567\nbpp=16\n");
    CaptureLog log(1);
    g_vrMode = 1;
    {
        ZRSupervisor sup;
        // With a mode set, the driver has a size of its own that could be written; the unusual
        // 1234 x 567 in the file shows whether it was.
        ASSERT_EQ(sup.SetVideoMode(0, "Kestrune"), 1);
    }
    // The flag is put back only after the supervisor is gone, because it must still be set while
    // the settings are written.
    g_vrMode = 0;
    std::string text = dir.ReadFile("config.ini");
    EXPECT_NE(text.find("xres=1234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("yres=567\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bpp=16\n"), std::string::npos) << text;
    // The driver names are still written in VR mode; only the size and depth are left alone.
    EXPECT_NE(text.find("VideoDriver=Gamma ZRGL driver\n"), std::string::npos) << text;
}

TEST(Supervisor, NoDriversWritesNothing)
{
    TempWorkDir dir;
    CaptureLog log(1);
    { ZRSupervisor sup; }
    // With no driver chosen, shutdown must not even create the file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "config.ini"));
}

TEST(Supervisor, RegistersTheShaderListFactories)
{
    TempWorkDir dir;
    ShaderList list;
    // The rows cover a shader with both factories, one whose fragment factory is unknown, and one
    // where neither can be found.
    list.rows = {
        {"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"},
        {"shaders/mesh.cg", "Dot3V2PClassFactory", "NoSuchFactory"},
        {"shaders/only.cg", "Missing"},
    };
    // The constructor reads the lists, so they are set before it runs. They are taken away again
    // below because the list is a local object and the pointer to it is global.
    SetEffectInfoLists(&list);
    CaptureLog log(1);
    testing::internal::CaptureStdout();
    ZRSupervisor sup(nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    SetEffectInfoLists(nullptr);

    EXPECT_EQ(out,
              "Error registering shader 'shaders/mesh.cg' fragment factory 'NoSuchFactory'\n"
              "Error registering shader 'shaders/only.cg' vertex factory 'Missing'\n"
              "Error registering shader 'shaders/only.cg' fragment factory '(null)'\n");
    // A shader with at least one known factory is registered under two names. shaders/only.cg has
    // none and adds nothing.
    EXPECT_EQ(sup.GetShaderFactoryCount(), 4u);  // glow, glow.0lights, mesh, mesh.0lights
    for (const char* name : {"shaders/glow.cg", "shaders/glow.cg.0lights"}) {
        ZRSupervisor::FactoryPair f = sup.GetShaderFactories(name);
        ASSERT_NE(f.vertex, nullptr) << name;
        ASSERT_NE(f.fragment, nullptr) << name;
        ZREffect* v = f.vertex();
        // The vertex and fragment effects have different classes, so this check and the one below
        // would notice the two factories being swapped.
        EXPECT_NE(dynamic_cast<ZRGlowEffect*>(v), nullptr);
        EXPECT_EQ(v->fvf, 0x142u);
        EXPECT_EQ(v->numinstances, 1);
        // A new effect starts without references and belongs to whoever called the factory, so the
        // test deletes it itself.
        EXPECT_EQ(v->refcount, 0);
        EXPECT_EQ(v->program, nullptr);
        delete v;
        ZREffect* p = f.fragment();
        EXPECT_NE(dynamic_cast<ZRFPGlowEffect*>(p), nullptr);
        delete p;
    }
    ZRSupervisor::FactoryPair mesh = sup.GetShaderFactories("shaders/mesh.cg");
    ASSERT_NE(mesh.vertex, nullptr);
    // The unknown fragment factory stays null without costing the shader its vertex factory.
    EXPECT_EQ(mesh.fragment, nullptr);
    ZREffect* e = mesh.vertex();
    EXPECT_EQ(e->fvf, 0x500412u);
    delete e;
    EXPECT_EQ(sup.GetShaderFactories("shaders/only.cg").vertex, nullptr);
}

TEST(Supervisor, FactoryTableFormats)
{
    struct Case {
        const char* name;
        unsigned fvf;
    } cases[] = {
        {"GenericVPClassFactory", 0x112}, {"GenericV2PClassFactory", 0x212}, {"Dot3ClassFactory", 0x140312},
        {"Dot3V2PClassFactory", 0x500412}, {"GlowVPClassFactory", 0x142}, {"ShadowBlurVPClassFactory", 0x142},
        {"OculusRiftDistortionVPClassFactory", 0x142},
    };
    for (const Case& c : cases) {
        // Without this flag a name that is absent from the table would pass unnoticed, as no check
        // in the inner loop would run for it.
        bool found = false;
        for (const ZRShaderFactoryEntry& e : g_shaderFactoryTable)
            if (std::string(e.name) == c.name) {
                ZREffect* effect = e.factory();
                EXPECT_EQ(effect->fvf, c.fvf) << c.name;
                delete effect;
                found = true;
            }
        EXPECT_TRUE(found) << c.name;
    }
    EXPECT_EQ(ZRGLFVFVertexSize(0x140312), 56);
    EXPECT_EQ(ZRGLFVFVertexSize(0x500412), 64);
}

TEST(Supervisor, RegisterShaderFactoryKeepsTheOtherKind)
{
    TempWorkDir dir;
    ZRSupervisor sup(nullptr, nullptr);
    // Any two entries will do, because the factories are only stored and compared here, never
    // called.
    ZRShaderFactory a = g_shaderFactoryTable[0].factory, b = g_shaderFactoryTable[4].factory;
    sup.RegisterShaderFactory("x", a, 0);
    sup.RegisterShaderFactory("x", b, 1);
    // Kind 0 is vertex and 1 is fragment. Another kind stores no factory but still creates the
    // entry, which makes the count 2.
    sup.RegisterShaderFactory("y", a, 7);  // the name without factories
    EXPECT_EQ(sup.GetShaderFactories("x").vertex, a);
    EXPECT_EQ(sup.GetShaderFactories("x").fragment, b);
    EXPECT_EQ(sup.GetShaderFactoryCount(), 2u);
    EXPECT_EQ(sup.GetShaderFactories("y").vertex, nullptr);
}

TEST(Supervisor, SettersStoreWithoutARendererAndPassOnWithOne)
{
    TempWorkDir dir;
    dir.AddPlugin("recorder");
    CaptureLog log(0);
    ZRSupervisor sup(nullptr, nullptr);
    // Removes the calls made by the constructor, leaving only those of the setters.
    log.Clear();
    sup.FogStart(5);
    sup.FogEnable(1);
    sup.SetAmbientLight(1, 0, 0);
    auto loader = [](void*) {};
    sup.LoadTexturesCallback(loader, nullptr);  // stored only
    // Three calls for four setters: the fog start, the fog switch and the ambient light are passed
    // on in that order, while the load handler adds none.
    EXPECT_EQ(Slots(log), (std::vector<int>{90, 94, 27}));
    EXPECT_FLOAT_EQ(sup.GetFogStart(), 5);
    // The renderer still points to the supervisor, not to the null user pointer given with the new
    // handler.
    EXPECT_EQ(sup.GetDirectVideoDriver()->m_loadtexturesuser, &sup);
}

TEST(Supervisor, DuckLevelIsClamped)
{
    // The return value is the argument as given; only the stored level is limited to the range 0
    // to 1. So 1.5 comes back as 1.5 but is kept as 1, and -2 is kept as 0.
    EXPECT_FLOAT_EQ(SetDuckLevel(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(GetDuckLevel(), 1.0f);
    SetDuckLevel(-2);
    EXPECT_FLOAT_EQ(GetDuckLevel(), 0.0f);
    SetDuckLevel(0.25f);
    EXPECT_FLOAT_EQ(GetDuckLevel(), 0.25f);
}
