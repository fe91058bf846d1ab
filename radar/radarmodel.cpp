#include "radar/radarmodel.h"

#include <cstring>

#include "oe/eventbaseclient.h"
#include "commonlua/luacall.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "zr/encode/encodebuffer.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"

namespace {
RadarModel* s_radar = nullptr;

// The target message: event code 63, then the target's node and object ids.
constexpr uint8_t kTargetEventCode = 63;
constexpr uint32_t kTargetEventTarget = 0x80000000u;
constexpr int kGraceMs = 2000;

bool IsPlayerShip(const Object* o) { return o->classType == 1 && o->genericType == 1; }
}  // namespace

int g_radarStorm = 0;
float g_radarBaseRange = 5000.0f;
float g_radarFogRange = 500.0f;
float g_radarStormRange = 500.0f;
int g_radarGraceClock = 0;

RadarModel* GetRadarModel() { return s_radar; }

Object* GetRadarPlayerShip() { return nullptr; }

RadarModel::RadarModel() { s_radar = this; }

RadarModel::~RadarModel()
{
    if (m_blips) ZRfree(m_blips);
    m_blips = nullptr;
    if (s_radar == this) s_radar = nullptr;
}

int RadarModel::NowMs() const { return m_clock ? m_clock->GetTime() : 0; }

void RadarModel::SetViewpoint(const gvector& position, const float orientation[9])
{
    m_viewerPosition = position;
    m_viewerPosition = GetViewerPosition();
    std::memcpy(m_viewerOrientation, orientation, sizeof m_viewerOrientation);
}

gvector RadarModel::GetViewerPosition() const
{
    if (Object* ship = GetRadarPlayerShip(); ship && ship->valid) return ship->position;
    return m_viewerPosition;
}

const float* RadarModel::GetViewerOrientation() const
{
    if (Object* ship = GetRadarPlayerShip()) return ship->GetRotationMatrix();
    return m_viewerOrientation;
}

gvector RadarModel::GetViewerForward() const
{
    const float* m = GetViewerOrientation();
    return {m[6], m[7], m[8]};
}

float RadarModel::GetRangeOf(uint32_t id) const
{
    const bool fog = g_supervisor && g_supervisor->IsFogEnabled();
    auto it = m_awacs.find(id);
    if (it == m_awacs.end())
        return g_radarStorm ? g_radarStormRange : fog ? g_radarFogRange : g_radarBaseRange;
    const AwacsEntry& e = it->second;
    return g_radarStorm ? e.storm : fog ? e.fog : e.normal;
}

float RadarModel::GetRadarRange() const
{
    ObjectEngine* oe = GetObjectEngine();
    return GetRangeOf(MakeID(oe ? oe->GetNodeID() : 0, 0));
}

int RadarModel::IsTargetValid(uint32_t id)
{
    ObjectEngine* oe = GetObjectEngine();
    Object* o = oe ? oe->GetObjectByID(id) : nullptr;
    if (!o) return IDObject(id) == 0 ? 1 : 0;
    if (!o->valid) return 0;
    int32_t targetable = 1;
    if (o->DoCmd(86, &targetable) && targetable == 0) return 0;
    const int now = NowMs();
    if (IsPlayerShip(o)) {
        const bool own = oe->IsLocalNode(o->nodeid) && (o->type & 0x8000u);
        uint32_t sighter = 0;
        if (!o->DoCmd(105, &sighter)) sighter = 0;
        if (own || IsInMyGroup(o->nodeid) || sighter != 0) {
            g_radarGraceClock = now;
            return 1;
        }
        // Computed in 32 bits, like the game clock.
        const int32_t since = int32_t(uint32_t(now) - uint32_t(g_radarGraceClock));
        return since <= kGraceMs ? 2 : 0;
    }
    const float range = GetRadarRange();
    if (LengthSquared(o->position - GetViewerPosition()) > range * range) return 0;
    g_radarGraceClock = now;
    return 1;
}

void RadarModel::SetTarget(uint32_t id)
{
    if (id == m_target) return;
    if (id != 0) {
        m_targetGrace = 0;
        if (IsTargetValid(id) != 1) return;
    }
    m_previousTarget = m_target;
    m_target = id;
    ProcessEvent("TARGET_CHANGED");
    if (EventBaseClient* sender = WHXMObject::GetEventClient()) {
        EventBuf event(32);
        event.BeginWrite();
        event.PutUInt8(kTargetEventCode, 2);
        event.PutUInt16(IDNode(id), 7);
        event.PutUInt16(IDObject(id), 8);
        event.EndWrite();
        sender->SendGameEvent(&event, kTargetEventTarget);
    }
    if (Object* ship = GetRadarPlayerShip()) {
        ObjectEngine* oe = GetObjectEngine();
        ship->DoCmd(23, id && oe ? oe->GetObjectByID(id) : static_cast<Object*>(nullptr));
    }
}

void RadarModel::SetTargetObject(Object* object) { SetTarget(object ? object->GetID() : 0); }

Object* RadarModel::GetTargetObject()
{
    if (IsTargetValid(m_target)) {
        ObjectEngine* oe = GetObjectEngine();
        return oe && m_target ? oe->GetObjectByID(m_target) : nullptr;
    }
    m_previousTarget = m_target;
    m_targetGrace = 2.0f;
    SetTarget(0);
    return nullptr;
}

Object* RadarModel::PeekTargetObject() const
{
    ObjectEngine* oe = GetObjectEngine();
    return oe ? oe->GetObjectByID(m_target) : nullptr;
}
