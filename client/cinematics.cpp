// The cinematic manager's state.
#include "client/cinematics.h"

#include "client/camera.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

Cinematic* s_running = nullptr;
int s_firstPerson = 0;
int s_exitStation = 0;
int s_stationSound = 0;

void DestroyRunning()
{
    // The pointer is cleared before the delete, so a destructor that asks IsCinematicRunning
    // already gets false.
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
    // The lookup pushes one value even when the global is missing; a value that is no function is
    // popped again, which keeps the Lua stack level.
    lua_getglobal(L, "CinematicFinished");
    if (lua_isfunction(L, -1))
        LuaSafeCall(L, 0, 0);
    else
        lua_pop(L, 1);
}

}  // namespace

void RunCinematic(Cinematic* cinematic)
{
    // The manager owns what it is given and frees it with delete, so the argument must come from
    // new and must not be the one already running.
    DestroyRunning();
    if (!cinematic)
        return;
    s_running = cinematic;
    if (GetDoFirstPersonCinematics())
        SetCameraMode(&g_cameraRecord, 0, true);
}

bool UpdateCinematic(CameraRecord* record, int now)
{
    Cinematic* c = s_running;
    if (!c)
        return false;
    if (c->Update(now, record))
        return true;
    // It has ended by itself: the frame still uses the camera it wrote.
    s_running = nullptr;
    // s_running is null before Stop and the Lua call run, so a cinematic that either of them
    // starts through RunCinematic stays in place.
    c->Stop();
    delete c;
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

void SetDoFirstPersonCinematics(int on) { s_firstPerson = on ? 1 : 0; }

// VR mode wins over the option: with g_vrMode set, switching the option off changes nothing here.
bool GetDoFirstPersonCinematics() { return g_vrMode != 0 || s_firstPerson != 0; }

int GetStationSceneSoundFlag() { return s_stationSound; }
void SetStationSceneSoundFlag(int on) { s_stationSound = on ? 1 : 0; }
