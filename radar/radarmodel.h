// The client's radar model: what the player can sense (blips, sighting, the selected target).
// One instance, created while the client engine initialises and destroyed with it; a
// process-wide pointer gives the rest of the game access to it.
//
// The model keeps the viewpoint, the player's range, the selected target (selection,
// validity, the target event and the target message to the server), the frame pass (target
// grace, the rationed sighting queue, blip classification), line of sight, sighting, the
// AWACS and friendly-status tables, the weapon queries and gun lead, the smoothed aim point,
// the lock warning and the HUD overlays (radarhud.cpp) with their drawing resources.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "oe/object.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class AddOn;
class GameClock;
class ZRGL;
class ZRIcon;
class ZRSimpleObject;
class CTextDraw;
class ShipItem;
struct ZRMaterial;
struct ZRPrimitive;
struct FXMaterial;
struct SoundHandle;

// One blip of the frame.
struct RadarBlip {
    int32_t type = 0;  // 0..23
    float x = 0, y = 0, z = 0;  // unit direction in the viewer's frame
    float intensity = 0;
};

// An AWACS entry: relay reach (squared metres), normal, fog and storm range (metres).
struct AwacsEntry {
    float reach2 = 0, normal = 0, fog = 0, storm = 0;
};

struct FriendlyStatus {
    int32_t status = 0;
    int32_t flags = 0;
};

// What the HUD reads of the client: its configuration variables, the camera mode and the
// HUD layer's transform (null entries: the defaults rForwardAimOffset 5.0, rTargetBoxMode 0,
// flightCameraMode 0, autoaim 0, camera mode 0, no VR layer).
struct RadarHUDSources {
    const float* forwardAimOffset = nullptr;
    const int32_t* targetBoxMode = nullptr;
    const int32_t* flightCameraMode = nullptr;
    const int32_t* autoaim = nullptr;
    int (*cameraMode)() = nullptr;
    void (*pushHUDTransform)(int mode, ZRGL* gl, const gvector& position, const float orientation[9],
                             const gvector& scale, const gvector& offset) = nullptr;
    void (*popHUDTransform)(int mode, ZRGL* gl) = nullptr;
};

class RadarModel {
public:
    // Publishes itself as the process-wide radar model.
    RadarModel();
    // Frees the blip list and clears the process-wide pointer when it is this model.
    ~RadarModel();
    RadarModel(const RadarModel&) = delete;
    RadarModel& operator=(const RadarModel&) = delete;

    int GetBlipCount() const { return m_blipCount; }
    uint32_t GetTarget() const { return m_target; }
    uint32_t GetPreviousTarget() const { return m_previousTarget; }

    // The game clock whose time the target grace clock takes (the client engine's; null:
    // time 0).
    void SetGameClock(const GameClock* clock) { m_clock = clock; }

    // ---- the frame ----
    // The per-frame pass: target grace, one rationed sighting update, the blips.
    void Update(float dt);
    // Nothing to do at the end of a frame.
    void EndFrame() {}
    // The aim distance (the selected object's distance, at least rForwardAimOffset), eased
    // towards its new value, and the aim offset along the viewer's forward axis.
    void UpdateAimPoint(float dt);
    // The lock-warning beeps (closer incoming missiles beep faster; within 50 m the tone is
    // continuous); resets the incoming-missile distance for the next frame.
    void UpdateLockWarning(float dt);
    // The blips of the last Update; answers their count.
    int GetBlips(RadarBlip** out) const
    {
        if (out) *out = m_blips;
        return m_blipCount;
    }
    // An object's radar type for the frame (-1: not shown), its direction in the viewer's
    // frame and its intensity; range is the player's range. Also keeps the destination, the
    // nearest-object distance, the incoming missile and the sighting queue up to date.
    int ClassifyBlip(Object* object, float range, gvector* direction, float* intensity);
    // 1 when no fixed object or station blocks the segment, else 0.
    int HasLineOfSight(const gvector& from, const gvector& to);
    // Decides which sighter (the player, an AWACS, or one relay hop) lets the player see the
    // ship, and records it.
    void UpdateSighting(Object* ship);
    // Moves the ship's id from its old sighter's list to the new one's and tells the ship.
    void SetSightedBy(uint32_t id, uint32_t sighter);

    // ---- AWACS and friendly status ----
    void AddAWACS(uint32_t id, float relayReach, float normal, float fog, float storm);
    void RemoveAWACS(uint32_t id);
    void ClearAWACS(bool keepSightings);
    void SetFriendlyStatus(uint16_t node, int32_t status, int32_t flags);
    void ClearFriendlyStatus() { m_friendly.clear(); }

    // The values of the client the classification reads: the player's character id and the
    // friendly-fire switch (null: 0).
    void SetPlayerCharIdSource(const uint32_t* id) { m_playerCharId = id; }
    void SetFriendlyFireSource(const int32_t* on) { m_friendlyFire = on; }

    // ---- viewer ----
    // The camera's position and orientation (rows right, up, forward) of the frame; the
    // position is then replaced by GetViewerPosition().
    void SetViewpoint(const gvector& position, const float orientation[9]);
    // The player's ship's position when it exists and is in the world, else the model's.
    gvector GetViewerPosition() const;
    // The player's ship's orientation when it exists, else the model's (9 floats, row-major).
    const float* GetViewerOrientation() const;
    // Outside a turret the player's ship's velocity (zero without a ship); in a turret the
    // velocity of the seat's object at the mount point (zero without the object).
    gvector GetViewerVelocity() const;
    // The third row of the viewer orientation.
    gvector GetViewerForward() const;

    // ---- weapons ----
    // The gun port's projectile speed, projectile life, auto-aim threshold and mount offset
    // (world axes): in a turret from the seat's add-on (speed and threshold properties, its
    // life, a zero offset), else from the player's ship item; 0 (offset zero) without a ship.
    float GetWeaponSpeed(int port) const;
    float GetWeaponLife(int port) const;
    float GetAutoAimThreshold(int port) const;
    gvector GetGunPortOffset(int port) const;
    // In a turret the turret object's answer to the aim-limit command (115) when it answers,
    // else -1.0.
    float GetTurretAimLimit(int port, const gvector& direction) const;
    // The lead point for the gun port relative to the viewer: where a shot meets the selected
    // object moving at its velocity (three refinements). 0 without a selected object.
    int ComputeLeadPoint(gvector* out, int port);

    // ---- HUD overlays (radarhud.cpp) ----
    // The nav-point markers, the target box or brackets and the aim marker, inside the
    // model's viewport; nothing while the radar is hidden.
    void DrawHUDOverlays(ZRGL* gl);
    // One icon marker at relPos (relative to the viewer) with its label and distance lines.
    void DrawMarker(ZRGL* gl, const gvector& relPos, const char* label, const char* subtitle,
                    const char* extraText, float reach, float size, FXMaterial* effectMaterial,
                    bool withArrows, ZRMaterial* material, bool clampToScreen);
    void DrawNavPointMarkers(ZRGL* gl);
    // The wireframe of the target's root box, drawn in the target's frame.
    void DrawTargetBox(ZRGL* gl, Object* target, const gvector& position, const quaternion& orientation);
    // Four corner brackets around the target's projected boxes; scale is the viewport's and
    // the display's aspect product.
    void DrawTargetBrackets(ZRGL* gl, Object* target, const gvector& position, const float orientation[9],
                            float scale);
    void DrawAimMarker(ZRGL* gl);
    // The aim marker's rule: flightCameraMode 2, or 0 with mouse look or with head-mouse look
    // in camera mode 1.
    static bool AimMarkerShown(int flightCameraMode, int mouseLook, int headMouseLook, int cameraMode);
    void SetHUDSources(const RadarHUDSources& sources) { m_hud = sources; }
    // The material of HUD icon i (null past the usable count).
    FXMaterial* GetHUDIcon(int i) const;

    // ---- ranges ----
    // The range of an id under the current conditions: its AWACS entry's storm, fog or
    // normal range, or the base range of the condition without an entry.
    float GetRangeOf(uint32_t id) const;
    // The player's own range: the range of (object 0, own node).
    float GetRadarRange() const;

    // ---- targets ----
    // 0 (not a valid target), 1 (valid) or 2 (a player ship that lost its sighter, still
    // within 2000 ms of the last successful check).
    int IsTargetValid(uint32_t id);
    // Selects id (0: none) when it is exactly valid; on a change raises "TARGET_CHANGED",
    // sends the target message to the server and gives the player's ship its new target.
    void SetTarget(uint32_t id);
    // SetTarget with the object's id, or 0 for null.
    void SetTargetObject(Object* object);
    // The selected object while it is a valid target; a lost target starts the 2.0 s grace
    // (previous = selected, grace timer 2.0, selection cleared) and answers null.
    Object* GetTargetObject();
    // The selected object without any check (null when it does not exist).
    Object* PeekTargetObject() const;

    // Fields, in order.
    RadarBlip* m_blips = nullptr;
    int32_t m_blipCount = 0;
    int32_t m_blipCapacity = 0;
    uint32_t m_target = 0;
    uint32_t m_previousTarget = 0;
    float m_targetGrace = 0;
    std::map<uint32_t, AwacsEntry, ObjectIDLess> m_awacs;
    std::map<uint32_t, std::list<uint32_t>, ObjectIDLess> m_sightedBy;
    std::map<uint16_t, FriendlyStatus> m_friendly;
    float m_blinkTimer = 0;
    float m_nearestMissile2 = -1.0f;
    uint8_t m_showNavPoint3000 = 1;
    uint8_t m_lockBeepPlaying = 0;
    uint8_t m_radarShown = 0;
    uint8_t m_lockTonePlaying = 0;
    float m_lockBeepTimer = -1.0f;
    int32_t m_destArrowType = 0;
    float m_viewport[4] = {0, 0, 1, 1};
    float m_nearestWorking = -1.0f;
    float m_nearestDistance = -1.0f;
    gvector m_viewerPosition;
    float m_viewerOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector m_destPosition;
    int32_t m_destSeen = 0;
    char m_destName[64] = {};
    float m_aimDistance = 0;
    gvector m_aimOffset;

    // The lock sounds ("lockon", "lockon_continuous"; null without a mixer).
    SoundHandle* m_lockBeep = nullptr;
    SoundHandle* m_lockTone = nullptr;

    // The drawing resources (null without a supervisor).
    ZRSimpleObject* m_boxObject = nullptr;
    ZRPrimitive* m_boxPrimitive = nullptr;
    ZRMaterial* m_selMaterial = nullptr;
    ZRMaterial* m_aimMaterial = nullptr;
    gvector m_boxPositions[24];
    float m_boxColors[16 * 4] = {};
    ZRPrimitive* m_markerQuad = nullptr;
    float m_markerPositions[12] = {};
    float m_markerTexcoords[8] = {1, 0, 1, 1, 0, 0, 0, 1};
    std::vector<FXMaterial*> m_hudIcons;
    int32_t m_hudIconCount = 0;
    ZRIcon* m_navArrow = nullptr;
    FXMaterial* m_arrowMaterials[3] = {};  // "HUD_Desination_Arrow_3", _2, _1
    float m_arrowClock = 0;
    CTextDraw* m_label = nullptr;
    RadarHUDSources m_hud;

private:
    void CreateDrawingResources();
    void DestroyDrawingResources();
    ShipItem* PlayerShipItem() const;
    int NowMs() const;
    void AppendBlip(int type, const gvector& direction, float intensity);
    // The relay search (one hop) from anchor towards the target point.
    uint32_t FindRelay(uint32_t excludedA, uint32_t excludedB, const gvector& target,
                       const gvector& anchor, float reach2);
    const GameClock* m_clock = nullptr;
    const uint32_t* m_playerCharId = nullptr;
    const int32_t* m_friendlyFire = nullptr;
};

// The process-wide radar model (null before creation and after destruction).
RadarModel* GetRadarModel();

// The turret seat as the radar sees it, installed by the client at start-up (the seat lives
// above this library): the seat's add-on (null while the player is not seated), the object
// the seat is on, the seat's mount offset in that object's frame, and the object that
// answers the aim limit (command 115). Without the entries the player is never seated.
struct RadarTurretSeat {
    AddOn* (*addOn)() = nullptr;
    Object* (*parent)() = nullptr;
    gvector (*mountOffset)() = nullptr;
    Object* (*turretObject)() = nullptr;
};
void SetRadarTurretSeat(const RadarTurretSeat& seat);
const RadarTurretSeat& GetRadarTurretSeat();
// The seat's add-on while the player sits in a turret, else null.
AddOn* GetRadarTurretAddOn();

// The storm flag (Game.Storm) and the base ranges: normal, in fog, in a storm (metres).
extern int g_radarStorm;
extern float g_radarBaseRange, g_radarFogRange, g_radarStormRange;
// The target grace clock: the game time (ms) of the last successful target validity check.
extern int g_radarGraceClock;

// The sighting queue (ids waiting for their periodic sighting check) and its pace
// accumulator (seconds); they live for the whole process.
extern std::list<uint32_t> g_radarSightingQueue;
extern float g_radarSightingClock;

// The player's ship: the ship object of the controlled ship item (null without one).
Object* GetRadarPlayerShip();

// The scene object's world position and orientation when the object has a scene object,
// else its own; orientation may be null.
gvector GetRadarDisplayTransform(Object* object, quaternion* orientation);

// A point of the viewer's frame (x right, y up, z forward) through the driver's projection
// matrix: (x, y) in the unit square around the view axis (-0.5 to 0.5 across the view, y
// down); false for a point at or behind the viewer.
bool RadarProjectViewPoint(ZRGL* gl, const gvector& c, float* sx, float* sy);

// The HUD sizes: aim-direction icon, wormhole icon, destination arrow, nav-point label font.
extern float g_radarAimDirIconSize, g_radarWormholeIconSize, g_radarDestArrowSize, g_radarNavFontHeight;

// Starts (start 1) or stops (0) a lock sound: which is 0 for the beep, 1 for the continuous
// tone. The default starts and stops the mixer's voice; tests replace it.
extern void (*g_radarLockSound)(SoundHandle* handle, int which, int start);
