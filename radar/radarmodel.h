// The client's radar model: what the player can sense (blips, sighting, the selected target).
// One instance, created while the client engine initialises and destroyed with it; a
// process-wide pointer gives the rest of the game access to it.
//
// So far the model holds its state and nothing updates it yet; the per-frame update, the
// sighting queue, target tracking and the lock warning come with the radar's own work.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "oe/object.h"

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
};

// The process-wide radar model (null before creation and after destruction).
RadarModel* GetRadarModel();

// The storm flag (Game.Storm) and the base ranges: normal, in fog, in a storm (metres).
extern int g_radarStorm;
extern float g_radarBaseRange, g_radarFogRange, g_radarStormRange;
