// The client's radar model: what the player can sense (blips, sighting, the selected target).
// One instance, created while the client engine initialises and destroyed with it; a
// process-wide pointer gives the rest of the game access to it.
//
// So far: the model's state, the viewpoint, the player's range and the selected target
// (selection, validity, the target event and the target message to the server). The
// per-frame update (blips, target grace, sighting queue), the AWACS and friendly-status
// operations, aiming and the lock warning come with the radar's own work.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "oe/object.h"
#include "zr/math/gvector.h"

class GameClock;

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

    // ---- viewer ----
    // The camera's position and orientation (rows right, up, forward) of the frame; the
    // position is then replaced by GetViewerPosition().
    void SetViewpoint(const gvector& position, const float orientation[9]);
    // The player's ship's position when it exists and is in the world, else the model's.
    gvector GetViewerPosition() const;
    // The player's ship's orientation when it exists, else the model's (9 floats, row-major).
    const float* GetViewerOrientation() const;
    // The third row of the viewer orientation.
    gvector GetViewerForward() const;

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
    gvector m_viewerPosition;
    float m_viewerOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

private:
    int NowMs() const;
    const GameClock* m_clock = nullptr;
};

// The process-wide radar model (null before creation and after destruction).
RadarModel* GetRadarModel();

// The storm flag (Game.Storm) and the base ranges: normal, in fog, in a storm (metres).
extern int g_radarStorm;
extern float g_radarBaseRange, g_radarFogRange, g_radarStormRange;
// The target grace clock: the game time (ms) of the last successful target validity check.
extern int g_radarGraceClock;

// The player's ship: the ship object of the controlled ship item. Null while the ship item
// carries no ship object (the inventory's ship items do not hold one yet).
Object* GetRadarPlayerShip();
