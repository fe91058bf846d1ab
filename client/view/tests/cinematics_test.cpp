// The cinematic manager, the camera target and the cockpit's visibility.
#include <gtest/gtest.h>

#include <cstdarg>

#include <lua.hpp>

#include "client/view/camera.h"
#include "client/data/configvars.h"
#include "client/view/cinematics.h"
#include "client/view/cockpit.h"
#include "client/loop/demo.h"
#include "commonlua/luastate.h"
#include "items/itemhandle.h"
#include "addons/shipitem.h"
#include "oe/paramtable.h"
#include "oe/object.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

// A cinematic that writes the camera for a number of frames and then ends.
struct CountedCinematic : Cinematic {
    CountedCinematic(int frames, bool cockpit, int* destroyed, int* stopped)
        : m_frames(frames), m_cockpit(cockpit), m_destroyed(destroyed), m_stopped(stopped)
    {
    }
    ~CountedCinematic() override { ++*m_destroyed; }
    bool Update(int now, CameraRecord* record) override
    {
        record->viewPosition = gvector(float(now), 0, 0);
        return --m_frames > 0;
    }
    void Stop() override { ++*m_stopped; }
    bool ShowsCockpit() override { return m_cockpit; }
    int m_frames;
    bool m_cockpit;
    int* m_destroyed;
    int* m_stopped;
};

struct CinematicTest : testing::Test {
    CinematicTest()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        EXPECT_EQ(luaL_dostring(L, "finished = 0 function CinematicFinished() finished = finished + 1 end"), 0);
        g_luaState = L;
        ResetCameraState();
    }
    ~CinematicTest() override
    {
        StopCinematic();
        SetDoFirstPersonCinematics(0);
        SetCockpitEnabled(0);
        g_vrMode = 0;
        g_luaState = nullptr;
        lua_close(L);
        ResetCameraState();
    }
    int Finished()
    {
        lua_getglobal(L, "finished");
        const int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }
    lua_State* L = nullptr;
    int destroyed = 0, stopped = 0;
};

}  // namespace

TEST_F(CinematicTest, EndingByItselfTellsTheScriptsOnce)
{
    CameraRecord record;
    EXPECT_FALSE(UpdateCinematic(&record, 10)) << "none runs";
    RunCinematic(new CountedCinematic(2, false, &destroyed, &stopped));
    EXPECT_TRUE(IsCinematicRunning());
    EXPECT_EQ(GetEffectiveCameraMode(), 0);
    EXPECT_EQ(GetCameraMode(), 5) << "third person keeps the stored mode";
    EXPECT_TRUE(UpdateCinematic(&record, 100));
    // The frame in which it ends still uses the camera it wrote.
    EXPECT_TRUE(UpdateCinematic(&record, 200));
    EXPECT_EQ(record.viewPosition, gvector(200, 0, 0));
    EXPECT_FALSE(IsCinematicRunning());
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Finished(), 1);
    EXPECT_FALSE(UpdateCinematic(&record, 300));
    EXPECT_EQ(Finished(), 1);
    EXPECT_EQ(GetEffectiveCameraMode(), 5);
}

TEST_F(CinematicTest, StoppingNeverTellsTheScripts)
{
    SetSpaceViewFlag(0);
    SetStationSceneSoundFlag(1);
    RunCinematic(new CountedCinematic(5, false, &destroyed, &stopped));
    // A new cinematic replaces the running one without its Stop.
    RunCinematic(new CountedCinematic(5, false, &destroyed, &stopped));
    EXPECT_EQ(destroyed, 1);
    StopCinematic();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(Finished(), 0);
    EXPECT_FALSE(IsCinematicRunning());
    EXPECT_EQ(GetSpaceViewFlag(), 1);
    EXPECT_EQ(GetStationSceneSoundFlag(), 0);
    StopCinematic();  // nothing running: only the flags
}

TEST_F(CinematicTest, FirstPersonOption)
{
    EXPECT_FALSE(GetDoFirstPersonCinematics());
    SetDoFirstPersonCinematics(7);
    EXPECT_TRUE(GetDoFirstPersonCinematics());
    SetDoFirstPersonCinematics(0);
    g_vrMode = 2;
    EXPECT_TRUE(GetDoFirstPersonCinematics()) << "VR mode is always first person";
    // In first person the camera mode becomes 0 and stays there after the cinematic.
    RunCinematic(new CountedCinematic(1, true, &destroyed, &stopped));
    EXPECT_EQ(GetCameraMode(), 0);
    CameraRecord record;
    UpdateCinematic(&record, 0);
    EXPECT_EQ(GetCameraMode(), 0);
    // The exit-station flag is answered once.
    SetExitStationFlag(1);
    EXPECT_TRUE(TakeExitStationFlag());
    EXPECT_FALSE(TakeExitStationFlag());
}

namespace {

struct ShownObject : Object {
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code == 1) {
            shown.push_back(va_arg(args, void*) != nullptr ? 1 : 0);  // the flag is a pointer
            return 1;
        }
        return Object::Do(code, args);
    }
    std::vector<int> shown;
};

ItemRef Ship() { return ItemRef::New(new ShipItem(1, ParameterTable())); }

}  // namespace

TEST_F(CinematicTest, CameraTargetHoldsOneReference)
{
    auto* a = new ShownObject;
    auto* b = new ShownObject;
    a->AddRef();  // the test's own references
    b->AddRef();
    SetCameraTarget(a);
    EXPECT_EQ(a->GetRefCount(), 2);
    SetCameraTarget(a);
    EXPECT_EQ(a->GetRefCount(), 2) << "the same object keeps its one reference";
    SetCameraTarget(b);
    EXPECT_EQ(a->GetRefCount(), 1) << "the previous target is released";
    EXPECT_EQ(GetCameraTarget(), b);
    SetCameraMode(&g_cameraRecord, 6, false);
    EXPECT_EQ(GetViewedObject(), b);
    SetCameraMode(&g_cameraRecord, 5, false);
    EXPECT_EQ(GetViewedObject(), nullptr);
    // The shutdown's release: the model is shown again, then the reference goes.
    ReleaseCameraTarget();
    EXPECT_EQ(b->shown, (std::vector<int>{1}));
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(GetCameraTarget(), nullptr);
    ReleaseCameraTarget();  // none: nothing
    EXPECT_EQ(b->shown.size(), 1u);
    a->Release();
    b->Release();
}

TEST_F(CinematicTest, CameraModesAndFlags)
{
    const struct {
        int set, stored;
    } cases[] = {{0, 0}, {8, 8}, {9, 1}, {-1, 1}, {6, 6}};
    for (const auto& c : cases) {
        SetCameraMode(&g_cameraRecord, c.set, false);
        EXPECT_EQ(GetCameraMode(), c.stored) << c.set;
    }
    // The free camera holds the ship; a flight view or the station camera lets it go.
    const struct {
        int mode, hold;
    } holds[] = {{5, 1}, {6, 1}, {1, 0}, {5, 1}, {7, 0}, {5, 1}, {9, 0}};
    for (const auto& h : holds) {
        SetCameraMode(&g_cameraRecord, h.mode, false);
        EXPECT_EQ(GetCameraHoldFlag(), h.hold) << h.mode;
    }
    SetCameraMode(&g_cameraRecord, 8, false);
    EXPECT_FALSE(IsSpaceViewActive());
    SetCameraMode(&g_cameraRecord, 5, false);
    EXPECT_TRUE(IsSpaceViewActive());
    SetSpaceViewFlag(0);
    EXPECT_FALSE(IsSpaceViewActive());
    // The view toggle: modes 1 to 5 step on (5 to 1) and set the flight camera; others stay.
    const struct {
        int from, to, flight;
    } cycles[] = {{1, 2, 1}, {2, 3, 2}, {3, 4, 0}, {4, 5, 0}, {5, 1, 0}, {0, 0, 7}, {6, 6, 7}, {8, 8, 7}};
    for (const auto& c : cycles) {
        SetCameraMode(&g_cameraRecord, c.from, false);
        g_gameSettings.flightCameraMode = 7;
        CycleCameraMode();
        EXPECT_EQ(GetCameraMode(), c.to) << c.from;
        EXPECT_EQ(g_gameSettings.flightCameraMode, c.flight) << c.from;
    }
    g_gameSettings.flightCameraMode = 0;
}

TEST_F(CinematicTest, CockpitVisibility)
{
    SetCameraMode(&g_cameraRecord, 1, false);
    SetCockpitEnabled(1);
    EXPECT_FALSE(IsCockpitVisible()) << "no controlled ship";
    SetControlledShip(Ship().Detach());
    EXPECT_TRUE(IsCockpitVisible());
    SetCameraMode(&g_cameraRecord, 0, false);
    EXPECT_TRUE(IsCockpitVisible());
    // A cinematic that does not show the cockpit hides it; one that does keeps it.
    RunCinematic(new CountedCinematic(5, false, &destroyed, &stopped));
    EXPECT_FALSE(IsCockpitVisible());
    RunCinematic(new CountedCinematic(5, true, &destroyed, &stopped));
    EXPECT_TRUE(IsCockpitVisible());
    StopCinematic();
    // The turret seat's mode 6 without demo playback: not drawn; a demo's view from the
    // camera target: drawn.
    SetCameraMode(&g_cameraRecord, 6, false);
    EXPECT_FALSE(IsCockpitVisible());
    auto* target = new ShownObject;
    SetCameraTarget(target);
    EXPECT_FALSE(IsCockpitVisible());
    g_demoPlaying = 1;
    EXPECT_TRUE(IsCockpitVisible());
    g_demoPlaying = 0;
    SetCameraTarget(nullptr);
    SetCameraMode(&g_cameraRecord, 1, false);
    SetCockpitEnabled(0);
    EXPECT_FALSE(IsCockpitVisible());
    ReleaseControlledShip();
}

namespace {

// An object that answers message 57 with its scene object.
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

}  // namespace

TEST_F(CinematicTest, CockpitCameraInfoIsTheViewedObjectsSceneObjectInTheWorld)
{
    auto* o = new SceneOwner;
    o->AddRef();
    ZR3DObject* scene = reinterpret_cast<ZR3DObject*>(o);  // any address: it is only handed on
    o->scene = scene;
    SetCameraTarget(o);
    SetCameraMode(&g_cameraRecord, 5, false);
    EXPECT_EQ(GetCockpitCameraInfo(), nullptr) << "mode 5 views no object";
    SetCameraMode(&g_cameraRecord, 6, false);
    EXPECT_EQ(GetCockpitCameraInfo(), nullptr) << "not in the world";
    o->SetInWorld(1);
    EXPECT_EQ(GetCockpitCameraInfo(), scene);
    o->scene = nullptr;
    EXPECT_EQ(GetCockpitCameraInfo(), nullptr);
    o->SetInWorld(0);
    SetCameraMode(&g_cameraRecord, 5, false);
    ReleaseCameraTarget();
    o->Release();
}
