// The client's radar model: what the player can sense (blips, sighting, the selected target).
// One instance, created while the client engine initialises and destroyed with it; a
// process-wide pointer gives the rest of the game access to it.
//
// So far: the model's state, the viewpoint, the player's range, the selected target
// (selection, validity, the target event and the target message to the server), the frame
// pass (target grace, the rationed sighting queue, blip classification), line of sight,
// sighting and the AWACS and friendly-status tables. Aiming, the lock warning and the
// drawing resources come with the HUD's work.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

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

    // ---- the frame ----
    // The per-frame pass: target grace, one rationed sighting update, the blips.
    void Update(float dt);
    // Nothing to do at the end of a frame.
    void EndFrame() {}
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
    // The player's ship's velocity (zero without a ship).
    gvector GetViewerVelocity() const;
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
    int32_t m_destArrowType = 0;
    float m_viewport[4] = {0, 0, 1, 1};
    float m_nearestWorking = -1.0f;
    float m_nearestDistance = -1.0f;
    gvector m_viewerPosition;
    float m_viewerOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector m_destPosition;
    int32_t m_destSeen = 0;

private:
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
