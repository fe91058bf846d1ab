// The cockpit model against a recording renderer: the visibility rule, loading with the
// default fallback, the per-frame pose, the drawing with its own light, the near clip and the
// cockpit shadow set, the shadow pass's hooks and zrinterface.Cockpit.
#include "client/view/cockpit.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "addons/shipitem.h"
#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/loop/demo.h"
#include "client/luafunctions.h"
#include "client/tests/framefixture.h"
#include "input/inputmanager.h"
#include "items/itemhandle.h"
#include "oe/object.h"
#include "oe/paramtable.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/effects/shadowstate.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

using R = RecordingRenderer;

// The frame renderer with a light table of one slot, an ambient colour and a near clip that
// keep what they are given, and a render target of the window's size.
class CockpitRenderer : public FrameRenderer {
public:
    int AddLight(ZRLight* light) override
    {
        Record(kAddLight);
        added.push_back(light);
        slot0 = light;
        return 0;
    }
    void RemoveLight(int index) override
    {
        Record(kRemoveLight);
        removed.push_back(index);
        if (index == 0)
            slot0 = nullptr;
    }
    ZRLight* GetLight(int index) override
    {
        Record(kGetLight);
        return index == 0 ? slot0 : nullptr;
    }
    void SetAmbientLight(float r, float g, float b) override
    {
        Record(kSetAmbientLight);
        ambient.push_back({r, g, b});
    }
    void SetNearZClip(float z) override
    {
        Record(kSetNearZClip);
        nearClip = z;
        nearClips.push_back(z);
    }
    float GetNearZClip() const override
    {
        Record(kGetNearZClip);
        return nearClip;
    }
    void GetRenderTargetSize(float& w, float& h) override
    {
        Record(kGetRenderTargetSize);
        w = float(m_width);
        h = float(m_height);
    }

    ZRLight* slot0 = nullptr;
    std::vector<ZRLight*> added;
    std::vector<int> removed;
    std::vector<std::vector<float>> ambient;
    float nearClip = 1.0f;
    std::vector<float> nearClips;
};

// One little-endian model file of one object: a material and one indexed triangle.
void WriteModel(const std::string& path, const std::string& object)
{
    std::vector<uint8_t> b;
    auto u32 = [](std::vector<uint8_t>& o, uint32_t v) {
        for (int i = 0; i < 4; i++)
            o.push_back(uint8_t(v >> (8 * i)));
    };
    auto f32 = [&u32](std::vector<uint8_t>& o, float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(o, u);
    };
    auto padded = [](std::vector<uint8_t>& o, const std::string& s) {
        o.insert(o.end(), s.begin(), s.end());
        o.push_back(0);
        if ((s.size() + 1) & 1)
            o.push_back(0);
    };
    auto chunk = [&u32](std::vector<uint8_t>& o, const char* id, const std::vector<uint8_t>& data) {
        o.insert(o.end(), id, id + 4);
        u32(o, uint32_t(data.size()));
        o.insert(o.end(), data.begin(), data.end());
    };
    std::vector<uint8_t> body = {'H', 'X', 'M', '1'};
    std::vector<uint8_t> mat, colr, spec;
    padded(mat, "frame");
    for (float f : {0.3f, 0.3f, 0.3f, 1.0f})
        f32(colr, f);
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f})
        f32(spec, f);
    chunk(mat, "COLR", colr);
    chunk(mat, "SPEC", spec);
    chunk(body, "MAT2", mat);
    const float p[3][3] = {{-1, -0.5f, 1}, {1, -0.5f, 1}, {0, 0.6f, 1}};
    std::vector<uint8_t> obj, info, prim;
    padded(obj, object);
    f32(info, 1.5f);
    f32(info, 2.25f);
    chunk(obj, "INFO", info);
    for (uint32_t v : {1u, 6u, 3u, 3u, 1u, 1u, 1u, 1u})
        u32(prim, v);
    for (const auto& v : p)
        for (float f : v)
            f32(prim, f);
    for (int i = 0; i < 3; i++)
        for (float f : {0.0f, 0.0f, -1.0f})
            f32(prim, f);
    for (int i = 0; i < 6; i++)
        f32(prim, 0.5f);
    for (uint32_t i : {0u, 2u, 1u})
        u32(prim, i);
    padded(prim, "frame");
    chunk(obj, "PRI3", prim);
    chunk(body, "GOB2", obj);
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
    u32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// A cinematic that runs until stopped and answers whether it shows the cockpit.
struct HeldCinematic : Cinematic {
    explicit HeldCinematic(bool cockpit) : m_cockpit(cockpit) {}
    bool Update(int, CameraRecord*) override { return true; }
    bool ShowsCockpit() override { return m_cockpit; }
    bool m_cockpit;
};

// An object in the world (or not) that answers message 57 with its scene object.
struct SceneOwner : Object {
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code == 57) {
            *va_arg(args, ZR3DObject**) = scene;
            return 1;
        }
        return Object::Do(code, args);
    }
    void SetInWorld(int on) { valid = on; }
    ZR3DObject* scene = nullptr;
};

ItemRef Ship() { return ItemRef::New(new ShipItem(1, ParameterTable())); }

struct CockpitFixture : testing::Test {
    CockpitFixture()
    {
        char tmpl[] = "/tmp/cockpittestXXXXXX";
        m_dir = mkdtemp(tmpl);
        m_oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        sup = new ZRSupervisor(nullptr, nullptr);
        framefixture::s_next = gl = new CockpitRenderer;
        sup->RegisterDrivers(framefixture::s_list, nullptr);
        sup->SetVideoDriver(&framefixture::s_info);
        gl->m_width = 1280;
        gl->m_height = 720;
        gvector eye{0, 0, 0}, dir{0, 0, 1}, up{0, 1, 0};
        sup->SetCamera(ZRGL_RenderEyeTypes(0), &eye, &dir, &up);
        gl->ops.clear();
        ResetCameraState();
        ResetCockpitState();
        hooks = g_shadowCockpitHooks;
    }
    ~CockpitFixture() override
    {
        g_shadowCockpitHooks = hooks;
        StopCinematic();
        ResetCockpitState();
        ReleaseCameraTarget();
        ReleaseControlledShip();
        ResetCameraState();
        SetInputManager(nullptr);
        g_demoPlaying = 0;
        FreeAllMeshes();
        delete sup;
        std::filesystem::current_path(m_oldcwd);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        g_vrMode = 0;
        g_fakeVRMode = 0;
    }
    // The cockpit shown in mode 1 with a controlled ship and the default model loaded.
    void ShowCockpit()
    {
        WriteModel(kDefaultCockpitFile, kDefaultCockpitObject);
        SetControlledShip(Ship().Detach());
        SetCameraMode(&g_cameraRecord, 1, false);
        SetCockpitEnabled(1);
        UpdateCockpitModel(nullptr);
        ASSERT_NE(GetCockpitModel(), nullptr);
        gl->ops.clear();
    }
    // Whether the model was drawn: its world transform is pushed for each of the two passes.
    int Drawn() const { return gl->Count(R::kPushMatrix); }
    int IndexOf(int slot) const
    {
        for (size_t i = 0; i < gl->ops.size(); i++)
            if (gl->ops[i].slot == slot)
                return int(i);
        return -1;
    }

    ZRSupervisor* sup = nullptr;
    CockpitRenderer* gl = nullptr;
    ZRShadowCockpitHooks hooks;

private:
    std::filesystem::path m_dir, m_oldcwd;
};

}  // namespace

TEST_F(CockpitFixture, VisibilityTable)
{
    auto* target = new SceneOwner;
    target->AddRef();
    struct Case {
        const char* name;
        int enabled, mode, ship, cinematic, demo, target;  // cinematic: 0 none, 1 hides, 2 shows
        bool visible;
    } cases[] = {
        {"mode 1 with a ship", 1, 1, 1, 0, 0, 0, true},
        {"mode 0 with a ship", 1, 0, 1, 0, 0, 0, true},
        {"disabled", 0, 1, 1, 0, 0, 0, false},
        {"mode 1 without a ship", 1, 1, 0, 0, 0, 0, false},
        {"a cinematic that hides it", 1, 1, 1, 1, 0, 0, false},
        {"a cinematic that shows it", 1, 1, 1, 2, 0, 0, true},
        {"mode 0, a cinematic that shows it", 1, 0, 1, 2, 0, 0, true},
        {"mode 5", 1, 5, 1, 0, 0, 0, false},
        {"mode 6 seat, no demo", 1, 6, 1, 0, 0, 1, false},
        {"mode 6, demo, target", 1, 6, 0, 0, 1, 1, true},
        {"mode 6, demo, no target", 1, 6, 0, 0, 1, 0, false},
        {"mode 6, demo, target, hiding cinematic", 1, 6, 0, 1, 1, 1, false},
        {"mode 1, demo", 1, 1, 1, 0, 1, 0, true},
    };
    WriteModel(kDefaultCockpitFile, kDefaultCockpitObject);
    ASSERT_TRUE(LoadCockpitModel(kDefaultCockpitFile, kDefaultCockpitObject));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCockpitEnabled(c.enabled);
        if (c.ship)
            SetControlledShip(Ship().Detach());
        else
            ReleaseControlledShip();
        SetCameraTarget(c.target ? target : nullptr);
        SetCameraMode(&g_cameraRecord, c.mode, false);
        g_demoPlaying = c.demo;
        StopCinematic();
        if (c.cinematic)
            RunCinematic(new HeldCinematic(c.cinematic == 2));
        EXPECT_EQ(IsCockpitVisible(), c.visible);
        EXPECT_EQ(GetVisibleCockpitObject(), c.visible ? GetCockpitModel() : nullptr);
        // The shadow pass asks through its hooks, which give the same answers.
        InstallCockpitShadowHooks();
        EXPECT_EQ(g_shadowCockpitHooks.isCockpitVisible(), c.visible);
        EXPECT_EQ(g_shadowCockpitHooks.visibleCockpitObject(), GetVisibleCockpitObject());
        EXPECT_EQ(g_shadowCockpitHooks.cockpitCameraObject(), GetCockpitCameraInfo());
        // Drawn exactly when visible.
        gl->ops.clear();
        RenderCockpit(gl);
        EXPECT_EQ(Drawn() > 0, c.visible);
    }
    StopCinematic();
    SetCameraTarget(nullptr);
    target->Release();
}

TEST_F(CockpitFixture, AFailedLoadFallsBackToTheDefaultModelOnTheNextVisibleFrame)
{
    SetControlledShip(Ship().Detach());
    SetCameraMode(&g_cameraRecord, 1, false);
    g_cameraRecord.viewPosition = gvector(3, 4, 5);
    // Disabled: nothing is loaded.
    UpdateCockpitModel(nullptr);
    EXPECT_EQ(GetCockpitModel(), nullptr);
    SetCockpitEnabled(1);
    // Neither the given file nor the default one is there: no model, nothing drawn.
    EXPECT_FALSE(LoadCockpitModel("hxm/none.dfs", kDefaultCockpitObject));
    UpdateCockpitModel(nullptr);
    EXPECT_EQ(GetCockpitModel(), nullptr);
    RenderCockpit(gl);
    EXPECT_EQ(Drawn(), 0);
    // With the default file the next frame loads "Cockpit01" from it, at the camera.
    WriteModel(kDefaultCockpitFile, kDefaultCockpitObject);
    UpdateCockpitModel(nullptr);
    ASSERT_NE(GetCockpitModel(), nullptr);
    EXPECT_STREQ(GetCockpitModel()->name, "Cockpit01");
    EXPECT_EQ(GetCockpitModel()->position, gvector(3, 4, 5));
    // A replacement keeps the old pose; a failed one leaves no model until the next frame.
    GetCockpitModel()->orientation = quaternion(0, 0.6f, 0, 0.8f);
    WriteModel("hxm/other.dfs", "Other01");
    ASSERT_TRUE(LoadCockpitModel("hxm/other.dfs", "Other01"));
    EXPECT_STREQ(GetCockpitModel()->name, "Other01");
    EXPECT_EQ(GetCockpitModel()->position, gvector(3, 4, 5));
    EXPECT_EQ(GetCockpitModel()->orientation, quaternion(0, 0.6f, 0, 0.8f));
    EXPECT_FALSE(LoadCockpitModel("hxm/none.dfs", "Missing01"));
    EXPECT_EQ(GetCockpitModel(), nullptr);
    UpdateCockpitModel(nullptr);
    ASSERT_NE(GetCockpitModel(), nullptr);
    EXPECT_STREQ(GetCockpitModel()->name, "Cockpit01");
    EXPECT_EQ(GetCockpitModel()->orientation, quaternion()) << "a fresh model: no pose handed over";
}

TEST_F(CockpitFixture, ItsOwnLightOnlyWhenSlotZeroIsEmptyAndTheAmbientColourComesBack)
{
    ShowCockpit();
    sup->SetAmbientLight(0.1f, 0.2f, 0.25f);
    // Turned a quarter about +y: right (0, 0, 1), up (0, 1, 0), forward (-1, 0, 0).
    GetCockpitModel()->orientation = quaternion(0, 0.70710678f, 0, 0.70710678f);
    gl->ambient.clear();
    gl->ops.clear();
    RenderCockpit(gl);
    ASSERT_EQ(gl->added.size(), 1u);
    ZRLight* light = gl->added[0];
    EXPECT_EQ(light->type, ZRLIGHT_DRIVER);
    EXPECT_NEAR(light->position.x, -0.8944272f, 1e-6);
    EXPECT_NEAR(light->position.y, 0.4472136f, 1e-6);
    EXPECT_NEAR(light->position.z, 0.0f, 1e-6);
    EXPECT_EQ(light->orientation, quaternion(1, 0, 0, 0));
    EXPECT_EQ(std::vector<float>(light->color, light->color + 3), (std::vector<float>{0.4f, 0.4f, 0.4f}));
    // Added before the drawing, removed after it from slot 0 and from the supervisor.
    EXPECT_LT(IndexOf(R::kAddLight), IndexOf(R::kPushMatrix));
    EXPECT_EQ(gl->removed, (std::vector<int>{0}));
    EXPECT_EQ(sup->GetLight(0), nullptr);
    EXPECT_GT(IndexOf(R::kRemoveLight), IndexOf(R::kPopMatrix));
    // The cockpit's ambient colour while it is drawn, then the supervisor's again.
    float dim[4] = {0.3f, 0.3f, 0.3f, 1};
    SRGBToLinear(dim, dim);
    ASSERT_EQ(gl->ambient.size(), 2u);
    EXPECT_EQ(gl->ambient[0], (std::vector<float>{dim[0], dim[1], dim[2]}));
    EXPECT_EQ(gl->ambient[1], (std::vector<float>{0.1f, 0.2f, 0.25f}));
    EXPECT_EQ(sup->GetAmbientColor()[0], 0.1f) << "the supervisor's own colour is untouched";
    // The same light on the next frame.
    RenderCockpit(gl);
    ASSERT_EQ(gl->added.size(), 2u);
    EXPECT_EQ(gl->added[1], light);

    // A scene light in slot 0: drawn with it, lights and ambient colour untouched.
    ZRLight scene;
    gl->slot0 = &scene;
    gl->added.clear();
    gl->removed.clear();
    gl->ambient.clear();
    gl->ops.clear();
    RenderCockpit(gl);
    EXPECT_GT(Drawn(), 0);
    EXPECT_TRUE(gl->added.empty());
    EXPECT_TRUE(gl->removed.empty());
    EXPECT_TRUE(gl->ambient.empty());
    EXPECT_EQ(gl->slot0, &scene);
    gl->slot0 = nullptr;
}

TEST_F(CockpitFixture, NearClipOfOneCentimetreInFakeVRModeRestoredAfterwards)
{
    ShowCockpit();
    // Without fakevrmode: neither the depth clear nor the near clip.
    RenderCockpit(gl);
    EXPECT_TRUE(gl->nearClips.empty());
    EXPECT_EQ(gl->Of(R::kCLS).size(), 0u);
    g_fakeVRMode = 1;
    gl->nearClip = 2.5f;
    gl->ops.clear();
    RenderCockpit(gl);
    EXPECT_EQ(gl->nearClips, (std::vector<float>{0.01f, 2.5f}));
    EXPECT_EQ(gl->Of(R::kCLS), (std::vector<FrameOp>{{R::kCLS, 6}}));
    EXPECT_LT(IndexOf(R::kSetNearZClip), IndexOf(R::kPushMatrix));
    EXPECT_EQ(gl->nearClip, 2.5f);
    // A saved near clip of 0 is not restored.
    gl->nearClip = 0;
    gl->nearClips.clear();
    RenderCockpit(gl);
    EXPECT_EQ(gl->nearClips, (std::vector<float>{0.01f}));
}

TEST_F(CockpitFixture, OrientationFrozenWhileADialogHoldsTheFocusInHeadLookMode)
{
    ShowCockpit();
    InputManager input;
    SetInputManager(&input);
    g_vrMode = 2;  // head look is the head-mounted view's
    input.SetHeadMouseLookMode(1);
    ASSERT_EQ(input.GetHeadMouseLookMode(), 1);
    const quaternion turned(0, 0.6f, 0, 0.8f);
    ZRMeshObject* model = GetCockpitModel();
    model->orientation = turned;
    SetRecenterRequested(0);
    // A dialog has the keyboard: the model keeps its orientation, but follows the camera.
    input.KillFocus();
    g_cameraRecord.viewPosition = gvector(1, 2, 3);
    UpdateCockpitModel(nullptr);
    EXPECT_EQ(model->orientation, turned);
    EXPECT_EQ(model->position, gvector(1, 2, 3));
    // A recentre takes the aim's orientation (the identity here) and is cleared.
    SetRecenterRequested(1);
    UpdateCockpitModel(nullptr);
    EXPECT_EQ(model->orientation, quaternion());
    EXPECT_EQ(IsRecenterRequested(), 0);
    model->orientation = turned;
    UpdateCockpitModel(nullptr);
    EXPECT_EQ(model->orientation, turned);
    // The input manager has the focus again: the aim's orientation.
    input.SetFocus();
    UpdateCockpitModel(nullptr);
    EXPECT_EQ(model->orientation, quaternion());

    // During demo playback head look does not apply: the viewed object's scene orientation.
    g_demoPlaying = 1;
    SceneOwner owner;
    ZR3DObject scene;
    scene.orientation = turned;
    owner.scene = &scene;
    UpdateCockpitModel(&owner);
    EXPECT_EQ(model->orientation, quaternion()) << "not in the world";
    owner.SetInWorld(1);
    UpdateCockpitModel(&owner);
    EXPECT_EQ(model->orientation, turned);
    owner.SetInWorld(0);
    input.KillFocus();
    SetInputManager(nullptr);
}

TEST_F(CockpitFixture, WithoutHeadLookTheModelFollowsTheViewedObject)
{
    ShowCockpit();
    SceneOwner owner;
    owner.SetInWorld(1);
    ZR3DObject scene;
    scene.orientation = quaternion(0.6f, 0, 0, 0.8f);
    owner.scene = &scene;
    UpdateCockpitModel(&owner);
    EXPECT_EQ(GetCockpitModel()->orientation, scene.orientation);
    // Disabled: the model keeps its pose and is neither updated nor drawn.
    SetCockpitEnabled(0);
    scene.orientation = quaternion();
    g_cameraRecord.viewPosition = gvector(9, 9, 9);
    UpdateCockpitModel(&owner);
    EXPECT_EQ(GetCockpitModel()->orientation, quaternion(0.6f, 0, 0, 0.8f));
    EXPECT_NE(GetCockpitModel()->position, gvector(9, 9, 9));
    RenderCockpit(gl);
    EXPECT_EQ(Drawn(), 0);
    owner.SetInWorld(0);
}

// With nothing to follow, the fixed-world head look holds the model to the camera's attached
// orientation (the identity before any view has set it); without the flag it stays as it is.
TEST_F(CockpitFixture, FixedWorldHeadLookHoldsTheModelToTheAttachedOrientation)
{
    ShowCockpit();
    const quaternion turned(0, 0.6f, 0, 0.8f);
    ZRMeshObject* model = GetCockpitModel();
    model->orientation = turned;
    UpdateCockpitModel(nullptr);
    EXPECT_EQ(model->orientation, turned);
    SetFixedWorldHeadLookFlag(1);
    UpdateCockpitModel(nullptr);
    const float* a = GetAttachedOrientation();
    quaternion expected;
    Matrix3x3ToQuaternion(expected, a);
    EXPECT_EQ(model->orientation, expected);
    EXPECT_NE(model->orientation, turned);
    SetFixedWorldHeadLookFlag(0);
}

TEST_F(CockpitFixture, CockpitShadowSetBeforeTheDrawingOnlyWithShadowsOn)
{
    ShowCockpit();
    // The supervisor's shadow switch comes from the renderer's capability when shaders load.
    gl->switches[ZRGL_SHADOWMAPS] = 1;
    unsigned length = 0;
    delete[] sup->LoadShaderSource("shaders/none.cg", &length);
    ASSERT_EQ(sup->GetShadowSwitch(), 1);
    const int doshadows = g_zrShadowSettings.rdoshadows;
    g_zrShadowSettings.rdoshadows = 1;
    g_shadowState.splits = g_zrShadowSettings.splits;
    gl->ops.clear();
    RenderCockpit(gl);
    // The cockpit set is published and its cascades are taken from eye 0's view, then the
    // model is drawn.
    EXPECT_EQ(g_shadowState.splits, g_cockpitSplitsCopy);
    EXPECT_EQ(g_shadowState.count, 1);
    ASSERT_GE(IndexOf(R::kGetViewMatrix), 0);
    EXPECT_LT(IndexOf(R::kGetViewMatrix), IndexOf(R::kPushMatrix));
    // Off by the variable, or by the supervisor's switch: not prepared.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        g_zrShadowSettings.rdoshadows = pass == 0 ? 0 : 1;
        if (pass == 1) {
            gl->switches[ZRGL_SHADOWMAPS] = 0;
            delete[] sup->LoadShaderSource("shaders/none.cg", &length);
            ASSERT_EQ(sup->GetShadowSwitch(), 0);
        }
        g_shadowState.splits = g_zrShadowSettings.splits;
        gl->ops.clear();
        RenderCockpit(gl);
        EXPECT_EQ(gl->Count(R::kGetViewMatrix), 0);
        EXPECT_EQ(g_shadowState.splits, g_zrShadowSettings.splits);
        EXPECT_GT(Drawn(), 0);
    }
    g_zrShadowSettings.rdoshadows = doshadows;
}

TEST_F(CockpitFixture, LuaCockpitSwitchesAndLoads)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, LuaCockpit);
    lua_setglobal(L, "Cockpit");
    auto run = [L](const char* chunk) {
        EXPECT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    };
    auto answer = [L](const char* name) {
        lua_getglobal(L, name);
        const char* text = lua_tostring(L, -1);
        const std::string s = text ? text : "";
        lua_pop(L, 1);
        return s;
    };
    run("Cockpit(true)");
    EXPECT_EQ(IsCockpitEnabled(), 1);
    run("Cockpit(false)");
    EXPECT_EQ(IsCockpitEnabled(), 0);
    run("Cockpit(1) Cockpit(nil)");
    EXPECT_EQ(IsCockpitEnabled(), 0) << "other arguments do nothing";
    WriteModel("hxm/frame.dfs", "Cockpit01");
    WriteModel("hxm/frame2.dfs", "Frame02");
    // A missing or empty object name means "Cockpit01".
    run("a = tostring(Cockpit('hxm/frame.dfs'))");
    EXPECT_EQ(answer("a"), "true");
    EXPECT_STREQ(GetCockpitModel()->name, "Cockpit01");
    run("a = tostring(Cockpit('hxm/frame2.dfs', 'Frame02'))");
    EXPECT_EQ(answer("a"), "true");
    EXPECT_STREQ(GetCockpitModel()->name, "Frame02");
    run("a = tostring(Cockpit('hxm/frame.dfs', ''))");
    EXPECT_EQ(answer("a"), "true");
    EXPECT_STREQ(GetCockpitModel()->name, "Cockpit01");
    // (A mesh is cached by its object name once loaded: a missing file needs a new name.)
    run("a = tostring(Cockpit('hxm/none.dfs', 'None01'))");
    EXPECT_EQ(answer("a"), "false");
    EXPECT_EQ(GetCockpitModel(), nullptr);
    run("a = select('#', Cockpit(true))");
    EXPECT_EQ(answer("a"), "0");
    lua_close(L);
}

TEST_F(CockpitFixture, TheShadowHooksNameTheSeatOfADemoAndNoCockpitInATurret)
{
    ShowCockpit();
    InstallCockpitShadowHooks();
    // The viewed object: the camera target in a demo's seat view.
    auto* owner = new SceneOwner;
    owner->AddRef();
    ZR3DObject scene;
    owner->scene = &scene;
    owner->SetInWorld(1);
    SetCameraTarget(owner);
    SetCameraMode(&g_cameraRecord, 6, false);
    g_demoPlaying = 1;
    EXPECT_EQ(g_shadowCockpitHooks.cockpitCameraObject(), &scene);
    EXPECT_EQ(g_shadowCockpitHooks.visibleCockpitObject(), GetCockpitModel());
    g_demoPlaying = 0;
    EXPECT_EQ(g_shadowCockpitHooks.visibleCockpitObject(), nullptr) << "the turret seat shows none";
    EXPECT_FALSE(g_shadowCockpitHooks.isCockpitVisible());
    SetCameraMode(&g_cameraRecord, 5, false);
    SetCameraTarget(nullptr);
    owner->SetInWorld(0);
    owner->Release();
}
