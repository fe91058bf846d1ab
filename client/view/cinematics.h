// The cinematic manager: at most one running cinematic, which supplies the camera record
// every frame while it runs; the first-person option, the exit-station flag and the
// station-scene sound flag.
#pragma once

#include <lua.hpp>

#include "zr/math/gvector.h"

struct CameraRecord;
class Object;

// A scripted camera sequence (the classes of the game's events derive from it, see
// client/view/cinematicclasses.h).
class Cinematic {
public:
    // Start time = now; identity orientation at the origin; the supervisor's field of view
    // becomes the variable fov; the object (null for none) gets one reference.
    explicit Cinematic(Object* object = nullptr, int now = 0);
    // Releases the held object.
    virtual ~Cinematic();
    // Runs when the cinematic ended by itself, before it is destroyed: releases the held
    // object.
    virtual void Stop();
    // Writes the camera record (when one is given) for the time now (ms); false once the
    // cinematic has ended. The base releases the held object once it has left the world and
    // answers true.
    virtual bool Update(int now, CameraRecord* record);
    virtual bool ShowsCockpit() { return false; }
    virtual bool IsMenuScene() { return false; }

    int GetStartTime() const { return m_startTime; }
    Object* GetObject() const { return m_object; }
    const gvector& GetPosition() const { return m_position; }
    const float* GetOrientation() const { return m_orientation; }

protected:
    // Releases the held object and clears it.
    void ReleaseObject();
    // The held object is released once it is no longer in the world.
    void DropObjectOutOfWorld();
    // View and listener position, and the orientation, into the record (when given).
    void WriteRecord(CameraRecord* record) const;

    int m_startTime = 0;
    Object* m_object = nullptr;
    gvector m_position;
    float m_orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows right, up, forward
};

// Starts the cinematic of a type (0 to 7, 100, 101, 201; 200 only sets the station-scene
// sound flag; any other type runs none). A running one is destroyed first, without its Stop
// and without telling the scripts; the space-view flag becomes 1, the station-scene sound and
// exit-station flags 0, and the cinematic takes the controlled ship's object.
void StartCinematic(int type);
// Makes a created cinematic the running one (a running one is destroyed first, without its
// Stop and without telling the scripts); in first person (VR mode or the option) the camera
// mode becomes 0. Null destroys the running one only.
void RunCinematic(Cinematic* cinematic);
// The running cinematic (null when none runs).
Cinematic* GetRunningCinematic();
// The camera update's call: false when none runs; else the cinematic's Update, and when it
// answers false the cinematic is taken off, stopped and destroyed and the Lua global
// CinematicFinished is called. True whenever a cinematic wrote the camera this frame.
bool UpdateCinematic(CameraRecord* record, int now);
// Destroys the running cinematic, if any (no Stop, no CinematicFinished); space-view flag 1,
// station-scene sound flag 0.
void StopCinematic();
bool IsCinematicRunning();
// The running cinematic's ShowsCockpit; false when none runs.
bool CinematicShowsCockpit();
// Answers the exit-station flag and clears it.
bool TakeExitStationFlag();
void SetExitStationFlag(int on);
// The first-person option (non-zero: on).
void SetDoFirstPersonCinematics(int on);
// VR mode on, or the option set.
bool GetDoFirstPersonCinematics();
// Set while the in-station menu scene is active (read by the 3D sound objects).
int GetStationSceneSoundFlag();
void SetStationSceneSoundFlag(int on);

// ---- script functions (table Game) ----
// StartCinematic (type): nothing without an argument or with nil; else the type truncated.
int LuaStartCinematic(lua_State* L);
int LuaStopCinematic(lua_State* L);
int LuaIsCinematicRunning(lua_State* L);
// SetDoFirstPersonCinematics (flag, Lua truth); not written to the configuration file.
int LuaSetDoFirstPersonCinematics(lua_State* L);
int LuaGetDoFirstPersonCinematics(lua_State* L);
// SetSustainedPerformanceMode (any): asks the running cinematic whether it is a menu scene
// and does nothing with the answer.
int LuaSetSustainedPerformanceMode(lua_State* L);
