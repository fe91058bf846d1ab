// The cinematic manager: at most one running cinematic, which supplies the camera record
// every frame while it runs; the first-person option, the exit-station flag and the
// station-scene sound flag.
#pragma once

struct CameraRecord;

// A scripted camera sequence (the classes of the game's events derive from it).
class Cinematic {
public:
    virtual ~Cinematic() = default;
    // Writes the camera record for the time now (ms); false once the cinematic has ended.
    virtual bool Update(int now, CameraRecord* record) = 0;
    // Runs when the cinematic ended by itself, before it is destroyed.
    virtual void Stop() {}
    virtual bool ShowsCockpit() { return false; }
    virtual bool IsMenuScene() { return false; }
};

// Makes a created cinematic the running one (a running one is destroyed first, without its
// Stop and without telling the scripts); in first person (VR mode or the option) the camera
// mode becomes 0. Null destroys the running one only.
void RunCinematic(Cinematic* cinematic);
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
