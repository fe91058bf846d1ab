// The cinematics of the game's events: the ship cinematics (wormhole entry and exit, leaving a
// station, jumping out and arriving), the death circle, the inside of a wormhole and the two
// menu scenes. The manager (client/view/cinematics.h) creates and drives them.
#pragma once

#include "client/view/cinematics.h"
#include "zr/math/gvector.h"

class ZR3DSoundObject;

// The values that tell the ship cinematics apart.
struct ShipCinematicKind {
    int thirdPersonDuration;  // ms
    int firstPersonDuration;  // ms
    float invulnerability;    // the second timer value (seconds), 0 for none
    int motion;               // kMotion* bits set at the start
    float cameraFactor;       // k: the camera's offset along the forward axis, in r
    bool recentre;            // first person: RecenterHeadLook with the ship's orientation
    float fadeFrom, fadeTo;   // first person: the screen fade (from == to: none)
    int fovCurve;             // first person: 0 unchanged, 1 widens to 180, 2 narrows from 180
    bool refreshUp;           // third person: the stored up follows the ship's up
    bool exitStation;         // r = 11.3879 below radius 100, else 2 radius (else 5 radius);
                              // the destructor leaves the screen fade alone
};

// The ship cinematics' shared behaviour (see ShipCinematicKind).
class ShipCinematic : public Cinematic {
public:
    enum : int { kMotionForwardSpeed = 1, kMotionJump = 2, kMotionStopSpin = 4 };
    ShipCinematic(const ShipCinematicKind& kind, Object* object, int now);
    ~ShipCinematic() override;
    void Stop() override;
    bool Update(int now, CameraRecord* record) override;
    bool ShowsCockpit() override;
    bool IsMenuScene() override { return false; }

    int GetDuration() const { return m_duration; }
    const gvector& GetStoredUp() const { return m_storedUp; }

protected:
    const ShipCinematicKind& m_kind;
    int m_duration = 0;
    gvector m_storedUp;
};

class EnterWormholeCinematic : public ShipCinematic {
public:
    EnterWormholeCinematic(Object* object, int now);
};
class ExitWormholeCinematic : public ShipCinematic {
public:
    ExitWormholeCinematic(Object* object, int now);
};
class ExitStationCinematic : public ShipCinematic {
public:
    ExitStationCinematic(Object* object, int now);
    void Stop() override;
};
class JumpOutCinematic : public ShipCinematic {
public:
    JumpOutCinematic(Object* object, int now);
};
class JumpDestinationCinematic : public ShipCinematic {
public:
    JumpDestinationCinematic(Object* object, int now);
};
// Plays as JumpDestinationCinematic; the manager sets the ship's spin.
class JumpDestinationStormCinematic : public JumpDestinationCinematic {
public:
    JumpDestinationStormCinematic(Object* object, int now);
};

// The camera circles the point of death for 3 s.
class DeathCinematic : public Cinematic {
public:
    DeathCinematic(Object* object, int now);
    bool Update(int now, CameraRecord* record) override;
    const gvector& GetCentre() const { return m_centre; }

private:
    gvector m_storedUp;
    int m_lastUpdate = 0;
    gvector m_centre;
};

// Nothing is drawn of the 3D scene until the scripts stop it.
class InsideWormholeCinematic : public Cinematic {
public:
    explicit InsideWormholeCinematic(int now);
    ~InsideWormholeCinematic() override;
    bool Update(int now, CameraRecord* record) override;
    bool ShowsCockpit() override;

private:
    int m_savedSceneSwitch = 0;
};

// The start menu's scene: the camera turns around a point below it (types 100 and 101).
class StartMenuCinematic : public Cinematic {
public:
    explicit StartMenuCinematic(int now);
    bool Update(int now, CameraRecord* record) override;
    bool IsMenuScene() override { return true; }
    bool ShowsCockpit() override { return false; }
    // In VR mode, while the camera stands still and the station is not drawn in the login
    // menu: the shared menu sky box shows the login sky.
    void SetupLoginSkyBox();
    void SetTurnSpeed(float radiansPerMs) { m_turnSpeed = radiansPerMs; }
    void SetAngle(float radians) { m_angle = radians; }
    float GetAngle() const { return m_angle; }
    float GetTurnSpeed() const { return m_turnSpeed; }

private:
    gvector m_storedUp;
    float m_angle = 0;
    float m_turnSpeed = 0;
    gvector m_lookAt;
    float m_radius = 0;
};

// The in-station menu's scene: a still camera and the station's two sounds (type 201).
class InStationMenuCinematic : public Cinematic {
public:
    explicit InStationMenuCinematic(int now);
    ~InStationMenuCinematic() override;
    // Scene switch = on; when on: the station sky box in VR mode and the two sounds posted.
    void SetupStationScene(int on);
    void Stop() override;
    bool Update(int now, CameraRecord* record) override;
    bool IsMenuScene() override { return true; }
    bool ShowsCockpit() override { return false; }
    int GetSceneSwitch() const { return m_sceneSwitch; }
    ZR3DSoundObject* GetBuzz() const { return m_buzz; }
    ZR3DSoundObject* GetAmbience() const { return m_ambience; }

private:
    void StopSounds();
    int m_sceneSwitch = 0;
    ZR3DSoundObject* m_buzz = nullptr;
    ZR3DSoundObject* m_ambience = nullptr;
};
