// The cinematic manager's state, the start by type and the scripts' functions.
#include "client/view/cinematics.h"

#include "client/view/camera.h"
#include "client/view/cinematicclasses.h"
#include "client/engine/clientengine.h"
#include "client/view/flightcontrol.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "oe/object.h"
#include "zr/events/gameclock.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

// The manager owns this object. DestroyRunning deletes it, or UpdateCinematic does once it has
// ended by itself.
Cinematic* s_running = nullptr;
int s_firstPerson = 0;
int s_exitStation = 0;
int s_stationSound = 0;

constexpr float kStillLoginAngle = 1.410781f;  // radians
constexpr float kFarListener = 1000000.0f;

void DestroyRunning()
{
    // The pointer is cleared before the delete, so code reached from the destructor finds no
    // running cinematic instead of one that is half destroyed.
    Cinematic* c = s_running;
    s_running = nullptr;
    delete c;
}

// The Lua global CinematicFinished, without arguments or results, when it is a function.
void RaiseCinematicFinished()
{
    lua_State* L = g_luaState;
    if (!L)
        return;
    // This pushes a value whatever the global holds, so the branch without a call has to pop it to
    // leave the stack as it was.
    lua_getglobal(L, "CinematicFinished");
    if (lua_isfunction(L, -1))
        LuaSafeCall(L, 0, 0);
    else
        lua_pop(L, 1);
}

// The menu scenes keep the sound listener far away from everything.
void MoveListenerAway()
{
    if (!g_supervisor)
        return;
    const ZRSupervisor::Listener& l = g_supervisor->GetListener();
    // Only the position changes; velocity and orientation go back as they were read.
    const float orientation[9] = {l.orientation[0], l.orientation[1], l.orientation[2], l.orientation[3], l.orientation[4],
                                  l.orientation[5], l.orientation[6], l.orientation[7], l.orientation[8]};
    g_supervisor->SetListener(gvector(kFarListener, kFarListener, kFarListener), l.velocity, orientation);
}

int NowMs()
{
    GameClock* clock = GetClientGameClock();
    return clock ? clock->GetTime() : 0;
}

}  // namespace

void StartCinematic(int type)
{
    // The old cinematic goes before the new one is constructed, so nothing its destructor restores
    // can overwrite what the new constructor sets up. RunCinematic then finds nothing left to
    // destroy.
    DestroyRunning();
    SetSpaceViewFlag(1);
    s_stationSound = 0;
    const int now = NowMs();
    Object* object = GetControlledShipObject();
    s_exitStation = 0;

    Cinematic* c = nullptr;
    switch (type) {
    case 0:
        c = new EnterWormholeCinematic(object, now);
        break;
    case 1:
        c = new DeathCinematic(object, now);
        break;
    case 2:
        c = new InsideWormholeCinematic(now);
        break;
    case 3:
        c = new ExitWormholeCinematic(object, now);
        break;
    case 4:
        c = new ExitStationCinematic(object, now);
        // The flag outlives the cinematic: StopCinematic leaves it set. It is cleared by
        // TakeExitStationFlag, by SetExitStationFlag(0) or by the next StartCinematic.
        s_exitStation = 1;
        break;
    case 5:
        c = new JumpOutCinematic(object, now);
        break;
    case 6:
        c = new JumpDestinationCinematic(object, now);
        break;
    case 7: {
        c = new JumpDestinationStormCinematic(object, now);
        // In third person the storm sends the ship into a random spin.
        if (!g_vrMode && !s_firstPerson && c->GetObject()) {
            gvector spin;
            RandomVectorOnSphereMT(spin, 1.0f, -1.0f, 1.0f);
            // This replaces the angular velocity instead of adding to it, so the spin the ship had
            // before is lost.
            c->GetObject()->angvelocity = spin;
        }
        break;
    }
    case 100:
        MoveListenerAway();
        c = new StartMenuCinematic(now);
        break;
    case 101: {
        MoveListenerAway();
        auto* menu = new StartMenuCinematic(now);
        // The speed must be 0 before SetupLoginSkyBox, which is meant for a camera that stands
        // still.
        menu->SetTurnSpeed(0.0f);
        menu->SetupLoginSkyBox();
        menu->SetAngle(kStillLoginAngle);
        // This overrides the 1 set at the top for all types; type 201 does the same.
        SetSpaceViewFlag(0);
        c = menu;
        break;
    }
    case 200:
        s_stationSound = 1;
        // RunCinematic is not reached, but the old cinematic is already gone, so nothing runs
        // after type 200.
        return;
    case 201: {
        auto* station = new InStationMenuCinematic(now);
        station->SetupStationScene(1);
        SetSpaceViewFlag(0);
        s_stationSound = 1;
        c = station;
        break;
    }
    default:
        return;
    }
    RunCinematic(c);
}

void RunCinematic(Cinematic* cinematic)
{
    // Callers may come here without StartCinematic, so the old cinematic is destroyed here as
    // well. The argument must not be the running cinematic itself, as that is deleted before the
    // pointer is stored.
    DestroyRunning();
    if (!cinematic)
        return;
    // Stored before the camera mode changes, so IsCinematicRunning already answers true during
    // that change.
    s_running = cinematic;
    if (GetDoFirstPersonCinematics())
        SetCameraModeMapped(0, true);
}

Cinematic* GetRunningCinematic() { return s_running; }

bool UpdateCinematic(CameraRecord* record, int now)
{
    Cinematic* c = s_running;
    if (!c)
        return false;
    if (c->Update(now, record))
        return true;
    // It has ended by itself: the frame still uses the camera it wrote.
    s_running = nullptr;
    c->Stop();
    delete c;
    // Called last, with s_running already null and the object deleted, so the script may start
    // another cinematic from here. That one gets its first Update on the next call.
    RaiseCinematicFinished();
    return true;
}

void StopCinematic()
{
    DestroyRunning();
    SetSpaceViewFlag(1);
    s_stationSound = 0;
}

bool IsCinematicRunning() { return s_running != nullptr; }

bool CinematicShowsCockpit() { return s_running && s_running->ShowsCockpit(); }

bool TakeExitStationFlag()
{
    const bool was = s_exitStation != 0;
    s_exitStation = 0;
    return was;
}

void SetExitStationFlag(int on) { s_exitStation = on ? 1 : 0; }

// RunCinematic reads the option when a cinematic starts, so a change made while one runs does not
// switch the camera mode for it.
void SetDoFirstPersonCinematics(int on) { s_firstPerson = on ? 1 : 0; }

bool GetDoFirstPersonCinematics() { return g_vrMode != 0 || s_firstPerson != 0; }

int GetStationSceneSoundFlag() { return s_stationSound; }
void SetStationSceneSoundFlag(int on) { s_stationSound = on ? 1 : 0; }

// ---- script functions ----

int LuaStartCinematic(lua_State* L)
{
    if (lua_gettop(L) < 1 || lua_isnil(L, 1))
        return 0;
    StartCinematic(LuaCheckInt(L, 1));
    return 0;
}

int LuaStopCinematic(lua_State*)
{
    StopCinematic();
    return 0;
}

int LuaIsCinematicRunning(lua_State* L)
{
    lua_pushboolean(L, IsCinematicRunning());
    return 1;
}

int LuaSetDoFirstPersonCinematics(lua_State* L)
{
    // By Lua truth, nil or a missing argument switches the option off, while the number 0 switches
    // it on.
    SetDoFirstPersonCinematics(lua_toboolean(L, 1));
    return 0;
}

int LuaGetDoFirstPersonCinematics(lua_State* L)
{
    lua_pushboolean(L, GetDoFirstPersonCinematics());
    return 1;
}

int LuaSetSustainedPerformanceMode(lua_State*)
{
    if (s_running)
        (void)s_running->IsMenuScene();
    return 0;
}
