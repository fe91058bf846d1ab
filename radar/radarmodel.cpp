/*
 * Keeps the radar's state: the target, the blips for the frame, who sights which ship, and the aim
 * and missile warnings. Update checks the target, refreshes the sighting of at most one queued
 * ship and then runs ClassifyBlip over the remote and local objects to refill the blip array. That
 * pass also queues player ships for sighting and records the nearest missile and large object, so
 * it does more than choose blip types. SetViewpoint should come before Update, since distances and
 * directions use the stored viewpoint, and UpdateLockWarning after it, because it uses up the
 * missile distance. Sightings are kept twice, on the ship through commands and in per-sighter
 * lists, and SetSightedBy keeps the two in step.
 */
#include "radar/radarmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "addons/addon.h"
#include "addons/shipitem.h"
#include "items/itemhandle.h"
#include "oe/eventbaseclient.h"
#include "commonlua/luacall.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "zr/encode/encodebuffer.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/collide/obbqueries.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {
RadarModel* s_radar = nullptr;

// The target message: event code 63, then the target's node and object ids.
constexpr uint8_t kTargetEventCode = 63;
constexpr uint32_t kTargetEventTarget = 0x80000000u;
// How long a player ship that is no longer sighted stays acceptable as the current target.
constexpr int kGraceMs = 2000;

bool IsPlayerShip(const Object* o) { return o->classType == 1 && o->genericType == 1; }

// The octree result vector every line-of-sight query reuses.
std::vector<OctreeEntry*> s_losResult;

// A held reference, released on every path.
struct HeldObject {
    explicit HeldObject(Object* o) : object(o)
    {
        if (object) object->AddRef();
    }
    ~HeldObject()
    {
        if (object) object->Release();
    }
    // A copy would release the same reference twice, so copying is ruled out.
    HeldObject(const HeldObject&) = delete;
    HeldObject& operator=(const HeldObject&) = delete;
    Object* object;
};

// The id of whoever sights the object, or 0 when nobody does or the object does not answer.
uint32_t SighterOf(Object* o)
{
    int32_t sighter = 0;
    if (!o->DoCmd(105, &sighter)) sighter = 0;
    return uint32_t(sighter);
}

// Changes the value held by the object alone. The lists in m_sightedBy are not touched, so a
// change of sighter normally goes through SetSightedBy.
void TellSighter(Object* o, uint32_t sighter)
{
    const int32_t value = int32_t(sighter);
    o->DoCmd(106, &value);
}

// The scene object's world position when the object has one, else the object's.
gvector DisplayPosition(Object* o, ZR3DObject** sceneOut = nullptr)
{
    ZR3DObject* scene = nullptr;
    if (!o->DoCmd(57, &scene)) scene = nullptr;
    if (sceneOut) *sceneOut = scene;
    if (!scene) return o->position;
    gvector p;
    scene->GetWorldTransform(&p, nullptr);
    return p;
}

// The linear fade: full at the viewer, nothing from 200 m short of the range on. Written out
// rather than through std::clamp, whose bounds cross for a range under 200 m (nothing shows).
float Fade(float range, float h)
{
    // For a range of 5000 and a distance of 2600, kept is 2400 and the result 2200 / 4800 = 0.46.
    // For a range under 200, kept is 200 and the result is zero; for exactly 200 it is 0 / 0, a
    // NaN, which ClassifyBlip's last test also hides.
    const float kept = std::max(200.0f, std::min(range - h, range));
    return (kept - 200.0f) / (range - 200.0f);
}
}  // namespace

int g_radarStorm = 0;
float g_radarBaseRange = 5000.0f;
float g_radarFogRange = 500.0f;
float g_radarStormRange = 500.0f;
// One clock for whichever target was checked last, not one per object.
int g_radarGraceClock = 0;
// Ids of the player ships waiting for a sighting check. Update takes them from the front and puts
// live ones back at the end. Commands 122 and 123 read and set the mark on the ship that keeps it
// from being queued twice.
std::list<uint32_t> g_radarSightingQueue;
float g_radarSightingClock = 0;

RadarModel* GetRadarModel() { return s_radar; }

// Makes the same choice as DisplayPosition and also gives the orientation, for which null may be
// passed.
gvector GetRadarDisplayTransform(Object* o, quaternion* orientation)
{
    ZR3DObject* scene = nullptr;
    if (!o->DoCmd(57, &scene)) scene = nullptr;
    if (!scene) {
        if (orientation) *orientation = o->orientation;
        return o->position;
    }
    gvector p;
    scene->GetWorldTransform(&p, orientation);
    return p;
}

namespace {
// Null when nothing is controlled, the reference holds no item, or the item is not a ship. The
// weapon queries and GetRadarPlayerShip rely on this.
ShipItem* ControlledShipItem()
{
    InventoryItemRef* ref = GetControlledShip();
    InventoryItemIF* item = ref ? ref->m_item : nullptr;
    if (!item || item->m_classType != kItemClassShip) return nullptr;
    return dynamic_cast<ShipItem*>(item);
}
}  // namespace

Object* GetRadarPlayerShip()
{
    ShipItem* ship = ControlledShipItem();
    return ship ? ship->GetShipObject() : nullptr;
}

ShipItem* RadarModel::PlayerShipItem() const { return ControlledShipItem(); }

float g_radarAimDirIconSize = 32.0f;
float g_radarWormholeIconSize = 32.0f;
float g_radarDestArrowSize = 16.0f;
float g_radarNavFontHeight = 18.0f;

namespace {
void MixerLockSound(SoundHandle* handle, int, int start)
{
    if (start)
        StartSound(handle);
    else
        StopSound(handle);
}
}  // namespace

// The lock warning starts and stops its sounds through this pointer, so another function can take
// the place of the mixer.
void (*g_radarLockSound)(SoundHandle* handle, int which, int start) = MixerLockSound;

RadarModel::RadarModel()
{
    if (g_supervisor) {
        m_lockTone = g_supervisor->NewSound("lockon_continuous");
        m_lockBeep = g_supervisor->NewSound("lockon");
    }
    CreateDrawingResources();
    // Published last, when the sounds and drawing resources are already set up.
    s_radar = this;
}

RadarModel::~RadarModel()
{
    // The array grows through ZRrealloc in AppendBlip, so it has to go back through ZRfree.
    if (m_blips) ZRfree(m_blips);
    m_blips = nullptr;
    for (SoundHandle** sound : {&m_lockBeep, &m_lockTone}) {
        if (!*sound) continue;
        StopSound(*sound);
        ReleaseSound(*sound);
        *sound = nullptr;
    }
    DestroyDrawingResources();
    // A newer model may have taken the global pointer; it is cleared only if it still refers to
    // this one.
    if (s_radar == this) s_radar = nullptr;
}

int RadarModel::NowMs() const { return m_clock ? m_clock->GetTime() : 0; }

void RadarModel::SetViewpoint(const gvector& position, const float orientation[9])
{
    m_viewerPosition = position;
    // The given position is stored first because GetViewerPosition falls back to the stored one.
    // With a valid player ship the ship's position replaces it. The orientation is kept as given
    // in either case.
    m_viewerPosition = GetViewerPosition();
    std::memcpy(m_viewerOrientation, orientation, sizeof m_viewerOrientation);
}

gvector RadarModel::GetViewerPosition() const
{
    if (Object* ship = GetRadarPlayerShip(); ship && ship->valid) return ship->position;
    return m_viewerPosition;
}

namespace {
RadarTurretSeat s_turretSeat;
}  // namespace

void SetRadarTurretSeat(const RadarTurretSeat& seat) { s_turretSeat = seat; }
const RadarTurretSeat& GetRadarTurretSeat() { return s_turretSeat; }
// A non-null answer means the player sits in a turret. The weapon queries below then use the
// turret and ignore the port number.
AddOn* GetRadarTurretAddOn() { return s_turretSeat.addOn ? s_turretSeat.addOn() : nullptr; }

gvector RadarModel::GetViewerVelocity() const
{
    if (GetRadarTurretAddOn()) {
        // The seat moves with its object at the mount point.
        Object* parent = s_turretSeat.parent ? s_turretSeat.parent() : nullptr;
        if (!parent) return {};
        const gvector offset = s_turretSeat.mountOffset ? s_turretSeat.mountOffset() : gvector();
        // The mount offset is in the parent's axes, so it is rotated into the world and added to
        // the parent's position. Taking the velocity at that point includes the part that comes
        // from the parent turning.
        return parent->VelocityAtPoint(RowTimesMatrix(offset, parent->GetRotationMatrix()) + parent->position);
    }
    if (Object* ship = GetRadarPlayerShip()) return ship->velocity;
    return {};
}

// ---- weapons ----

float RadarModel::GetWeaponSpeed(int port) const
{
    // The turret comes first, then the controlled ship. With neither the speed is 0, which
    // ComputeLeadPoint takes to mean that no lead can be worked out.
    if (AddOn* turret = GetRadarTurretAddOn()) return turret->GetProperty(kAddOnProjectileSpeed);
    const ShipItem* ship = PlayerShipItem();
    return ship ? ship->GetLaserSpeed(port) : 0.0f;
}

float RadarModel::GetWeaponLife(int port) const
{
    if (AddOn* turret = GetRadarTurretAddOn()) return turret->m_projectileLife;
    const ShipItem* ship = PlayerShipItem();
    return ship ? ship->GetLaserLife(port) : 0.0f;
}

float RadarModel::GetAutoAimThreshold(int port) const
{
    if (AddOn* turret = GetRadarTurretAddOn()) return turret->GetProperty(kAddOnAutoAimThreshold);
    const ShipItem* ship = PlayerShipItem();
    return ship ? ship->GetAutoAimThreshhold(port) : 0.0f;
}

gvector RadarModel::GetGunPortOffset(int port) const
{
    gvector offset;
    if (GetRadarTurretAddOn()) return offset;  // the turret's gun sits at the seat
    if (const ShipItem* ship = PlayerShipItem()) ship->GetGunPortPosition(port, &offset);
    return offset;
}

// -1 means no limit is known: no turret seat, no turret object, or no answer from it.
float RadarModel::GetTurretAimLimit(int, const gvector&) const
{
    if (!GetRadarTurretAddOn()) return -1.0f;
    Object* turret = s_turretSeat.turretObject ? s_turretSeat.turretObject() : nullptr;
    // The shooter answers the limit whatever the direction.
    float limit = -1.0f;
    if (!turret || !turret->DoCmd(115, &limit)) return -1.0f;
    return limit;
}

// Gives the point to aim at, relative to the gun port, and returns 0 with out untouched when there
// is no target. With no weapon speed it still returns 1 and gives the target's present position. A
// null out turns the call into a test for a target.
int RadarModel::ComputeLeadPoint(gvector* out, int port)
{
    Object* target = PeekTargetObject();
    if (!target) return 0;
    const gvector rel = DisplayPosition(target) - m_viewerPosition;
    const float speed = GetWeaponSpeed(port);
    const gvector g = rel - GetGunPortOffset(port);
    gvector lead = g;
    if (speed > 0) {
        // The target's relative movement per metre the shot travels; multiplied by a distance it
        // gives the shift during the flight. Each pass uses the length of the previous estimate.
        // At 1000 m, crossing at 50 m/s against a shot of 500 m/s, v is 0.1 and the shifts are
        // 100, 100.5 and 100.5 m, so three passes are enough to settle.
        const gvector v = (target->velocity - GetViewerVelocity()) * (1.0f / speed);
        const gvector p1 = g + v * Length(rel);
        const gvector p2 = g + v * Length(p1);
        lead = g + v * Length(p2);
    }
    if (out) *out = lead;
    return 1;
}

// ---- aim point and lock warning ----

void RadarModel::UpdateAimPoint(float dt)
{
    const float minimum = m_hud.forwardAimOffset ? *m_hud.forwardAimOffset : 5.0f;
    float a = minimum;
    if (Object* target = PeekTargetObject())
        a = std::max(Length(DisplayPosition(target) - m_viewerPosition), minimum);
    // Once a distance is held, the aim point closes half of the gap per second and not more than
    // half in one call, so a new target does not make it jump. From 100 m towards 300 m with dt =
    // 0.1, k is 0.05 and the distance becomes 110.
    if (m_aimDistance > 0) {
        const float k = dt > 1.0f ? 0.5f : 0.5f * std::max(dt, 0.0f);
        a = m_aimDistance + (a - m_aimDistance) * k;
    }
    m_aimDistance = a;
    const float* m = GetViewerOrientation();
    // The third row of the matrix is the forward direction. DrawAimMarker draws the point this
    // offset leads to.
    m_aimOffset = gvector(m[6], m[7], m[8]) * a;
}

void RadarModel::UpdateLockWarning(float dt)
{
    // The two helpers record whether their sound is playing, so that the code below can act on
    // changes.
    auto beep = [&](int start) {
        g_radarLockSound(m_lockBeep, 0, start);
        m_lockBeepPlaying = uint8_t(start);
    };
    auto tone = [&](int start) {
        g_radarLockSound(m_lockTone, 1, start);
        m_lockTonePlaying = uint8_t(start);
    };
    // -1 stands for no missile and has to be ruled out before the square root. The timer is set to
    // -1 so that the next missile beeps at once.
    if (m_nearestMissile2 == -1.0f) {
        if (m_lockBeepPlaying) beep(0);
        m_lockBeepTimer = -1.0f;
        if (m_lockTonePlaying) tone(0);
    } else {
        // The distance beyond 50 m, at most 450. At 50 m or less the beeps give way to the
        // continuous tone.
        const float d = std::min(500.0f, std::sqrt(m_nearestMissile2)) - 50.0f;
        if (d <= 0) {
            if (m_lockBeepPlaying) beep(0);
            if (!m_lockTonePlaying) tone(1);
            m_lockBeepTimer = dt;
        } else if (m_lockTonePlaying) {
            tone(0);
            m_lockBeepTimer = dt;
        } else {
            // The pause in seconds: a missile at 300 m gives 250 / 500 = 0.5, and one at 500 m or
            // more gives 0.9.
            const float interval = d / 500.0f;
            float t = m_lockBeepTimer;
            // A beep is cut after a quarter second and the timer starts again from 0, so at 300 m
            // it sounds for about 0.25 s and rests for 0.5 s. Nearer than 175 m the interval is
            // below 0.25 s, and the beep is normally started again before this cut is reached.
            if (t > 0 && m_lockBeepPlaying && t >= 0.25f && interval > 0) {
                beep(0);
                t = 0;
            }
            if (t < 0 || (t > 0 && t >= interval)) {
                beep(1);
                m_lockBeepTimer = dt;
            } else {
                m_lockBeepTimer = t + dt;
            }
        }
    }
    // The distance is used up here and Update has to supply it again; otherwise the warning would
    // go on after the missile is gone.
    m_nearestMissile2 = -1.0f;
}

// Prefers the ship's own matrix to the stored view. Blip directions use the stored view instead,
// so the two can differ when the camera is turned.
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

// A storm takes precedence over fog, and fog over the normal range. An id with its own AWACS entry
// uses that entry's three ranges, any other id the global ones.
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
    // The own node with object number 0 stands for the viewer, so an AWACS entry under that id
    // changes the player's own range.
    return GetRangeOf(MakeID(oe ? oe->GetNodeID() : 0, 0));
}

// Answers 1 for valid, 2 for a player ship that is valid only through the grace time, and 0 for
// invalid. Callers that accept any non-zero value keep a target through the grace time.
int RadarModel::IsTargetValid(uint32_t id)
{
    ObjectEngine* oe = GetObjectEngine();
    Object* o = oe ? oe->GetObjectByID(id) : nullptr;
    // No target at all counts as valid, so GetTargetObject does not try to clear a target that is
    // already 0.
    if (!o) return IDObject(id) == 0 ? 1 : 0;
    if (!o->valid) return 0;
    int32_t targetable = 1;
    // An object that does not answer the command counts as targetable.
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
    // Objects other than player ships are judged by distance alone and get no grace time.
    if (LengthSquared(o->position - GetViewerPosition()) > range * range) return 0;
    g_radarGraceClock = now;
    return 1;
}

void RadarModel::SetTarget(uint32_t id)
{
    if (id == m_target) return;
    if (id != 0) {
        m_targetGrace = 0;
        // A new target has to be fully valid; the answer 2 is not enough. A refused request leaves
        // the present target in place, but the grace timer is already cleared.
        if (IsTargetValid(id) != 1) return;
    }
    // Both ids are changed before the event goes out, so that a handler asking for the target gets
    // the new one.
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
        // The ship is told as well, with a null object when the target is cleared.
        ship->DoCmd(23, id && oe ? oe->GetObjectByID(id) : static_cast<Object*>(nullptr));
    }
}

void RadarModel::SetTargetObject(Object* object) { SetTarget(object ? object->GetID() : 0); }

// Returns the target if it is still acceptable and otherwise drops it, so this getter can change
// state and send events. PeekTargetObject is the one to use where that is not wanted.
Object* RadarModel::GetTargetObject()
{
    if (IsTargetValid(m_target)) {
        ObjectEngine* oe = GetObjectEngine();
        return oe && m_target ? oe->GetObjectByID(m_target) : nullptr;
    }
    m_previousTarget = m_target;
    // Setting id 0 leaves the timer alone, so these two seconds survive the call below and Update
    // can bring the target back. After a deliberate SetTarget(0) the timer is still 0 and the old
    // target is forgotten.
    m_targetGrace = 2.0f;
    SetTarget(0);
    return nullptr;
}

Object* RadarModel::PeekTargetObject() const
{
    ObjectEngine* oe = GetObjectEngine();
    return oe ? oe->GetObjectByID(m_target) : nullptr;
}

// ---- the frame ----

void RadarModel::AppendBlip(int type, const gvector& direction, float intensity)
{
    if (m_blipCount >= m_blipCapacity) {
        // Grows by 16 entries at a time and may move the array, so a pointer to a blip must not be
        // kept across a call. Update resets the count but not the capacity, so later frames reuse
        // the memory.
        const int capacity = m_blipCapacity + 16;
        auto* grown = static_cast<RadarBlip*>(ZRrealloc(m_blips, sizeof(RadarBlip) * size_t(capacity)));
        ZRASSERT(grown != nullptr);
        m_blips = grown;
        m_blipCapacity = capacity;
    }
    RadarBlip& b = m_blips[m_blipCount++];
    b.type = type;
    b.x = direction.x;
    b.y = direction.y;
    b.z = direction.z;
    b.intensity = intensity;
}

void RadarModel::Update(float dt)
{
    ObjectEngine* oe = GetObjectEngine();

    // Target grace: a lost target comes back when it turns valid again in time.
    if (m_target == 0 && m_previousTarget != 0) {
        if (m_targetGrace > 0) {
            m_targetGrace -= dt;
            if (IsTargetValid(m_previousTarget)) SetTarget(m_previousTarget);
        } else {
            m_previousTarget = m_target;
        }
    }

    // Collected under a separate name and published at the end of Update, so that
    // m_nearestDistance holds a finished value meanwhile. -1 means that nothing is near.
    m_nearestWorking = -1.0f;
    m_destSeen = 0;
    Object* target = GetTargetObject();

    // One sighting update per frame at most, paced at 0.02 s.
    g_radarSightingClock += dt;
    if (g_radarSightingClock > 0.02f) {
        // The remainder is carried over to keep the average pace. After a very long frame the
        // backlog is dropped: a step of 3 s leaves 2.98, which becomes 0.
        g_radarSightingClock -= 0.02f;
        if (g_radarSightingClock > 1.0f) g_radarSightingClock = 0;
        // Ids whose object is gone or invalid are dropped on the way. The first live one is
        // checked and goes to the back, so the ships take turns; with 30 ships and enough frames a
        // round takes about 0.6 s.
        while (!g_radarSightingQueue.empty()) {
            const uint32_t id = g_radarSightingQueue.front();
            g_radarSightingQueue.pop_front();
            Object* o = oe ? oe->GetObjectByID(id) : nullptr;
            if (!o || !o->IsValid()) continue;
            UpdateSighting(o);
            g_radarSightingQueue.push_back(id);
            break;
        }
    }

    m_blipCount = 0;
    const float range = GetRadarRange();
    // Objects are classified even with the radar hidden, as long as the player has a ship, because
    // the missile warning, the nearest distance and the destination come out of the same pass.
    // Only the storing of blips depends on the display.
    if (oe && (m_radarShown || GetRadarPlayerShip())) {
        const bool store = m_radarShown != 0;
        for (const ObjectHashTable* table : {&oe->RemoteObjects(), &oe->LocalObjects()}) {
            // Copied: classification may tell objects things, never adds or removes them, but
            // the copy keeps the walk safe either way.
            const std::vector<Object*> objects(table->Objects().begin(), table->Objects().end());
            for (Object* o : objects) {
                gvector direction;
                float intensity = 1.0f;
                const int type = ClassifyBlip(o, range, &direction, &intensity);
                if (!store || type < 0) continue;
                AppendBlip(type, direction, intensity);
                // The target gets a second blip of type 0 at full intensity, besides its normal
                // one.
                if (o == target) AppendBlip(0, direction, 1.0f);
            }
        }
    } else if (!m_radarShown) {
        m_nearestWorking = 0;
    }

    m_blinkTimer -= dt;
    // The timer runs between 0.1665 and -0.1665, so it is at or above 0 for about half of each
    // 0.333 s. ClassifyBlip shows a missile aimed at the player as type 3 during that half.
    if (m_blinkTimer < -0.1665f) m_blinkTimer += 0.333f;
    m_nearestDistance = m_nearestWorking;
}

// Returns the blip type, or -1 for no blip. An object that answers command 84 names its own type;
// for others the class decides. The steps then find the direction, update the nearest distance and
// fade by range. Calls also change state on the model and the object even when the answer is -1,
// so this is not a plain query.
int RadarModel::ClassifyBlip(Object* o, float range, gvector* directionOut, float* intensityOut)
{
    ZRASSERT(o != nullptr);
    ObjectEngine* oe = GetObjectEngine();
    const uint16_t ownNode = oe ? oe->GetNodeID() : 0;
    float intensity = 1.0f;
    const int cls = o->classType;
    if (cls == 2 || cls == 9) return -1;

    int type = 2;
    bool explicitType = false;
    bool playerShip = false;
    int32_t override = 0;
    // Marks the ship as its own sighter and takes it off the queue, so it shows without a
    // line-of-sight check.
    auto sightedAsOwn = [&]() {
        TellSighter(o, o->GetID());
        const int32_t off = 0;
        o->DoCmd(123, &off);
        g_radarSightingQueue.remove(o->GetID());
    };
    if (o->DoCmd(84, &override)) {
        explicitType = true;
        type = override;
        if (type == 13 && m_showNavPoint3000 == 0) return -1;
        if (type == m_destArrowType) {
            m_destPosition = o->position;
            m_destSeen = 1;
        }
        if (type == 8) sightedAsOwn();
    } else {
        switch (cls) {
        case 6:
            type = 10;
            break;
        case 3: {
            type = oe && oe->IsLocalNode(o->nodeid) ? 2 : 6;
            Object* missileTarget = nullptr;
            if (o->DoCmd(25, &missileTarget) && missileTarget && missileTarget->nodeid == ownNode &&
                missileTarget->classType == 1) {
                const float d2 = LengthSquared(o->position - m_viewerPosition);
                // Kept as a squared distance until UpdateLockWarning takes the root. A missile
                // counts if its target is a class 1 object of the player's node.
                if (m_nearestMissile2 == -1.0f || m_nearestMissile2 > d2) m_nearestMissile2 = d2;
                if (m_blinkTimer >= 0) type = 3;
            }
            break;
        }
        case 0: {
            type = 9;
            int32_t targetable = 1;
            if (o->DoCmd(86, &targetable) && targetable == 0) intensity = 0.2f;
            break;
        }
        case 4:
        case 5: {
            uint32_t owner = 0;
            if (!o->DoCmd(108, &owner)) owner = 0;
            const uint32_t me = m_playerCharId ? *m_playerCharId : 0;
            const bool friendlyFire = m_friendlyFire && *m_friendlyFire != 0;
            // Own node, own character and group members count as friendly in any case; teammates
            // do so only while friendly fire is off.
            if ((oe && oe->IsLocalNode(o->nodeid)) || owner == me || IsCharInMyGroup(owner) ||
                (!friendlyFire && IsCharTeammate(owner, ownNode))) {
                type = 2;
            } else {
                int32_t inert = 0;
                if (o->DoCmd(119, &inert) && inert != 0) {
                    type = 9;
                    intensity = 0.2f;
                } else {
                    type = 6;
                }
            }
            break;
        }
        case 1: {
            if (o->genericType != 1) {
                type = 9;
                break;
            }
            playerShip = true;
            FriendlyStatus status;
            if (auto it = m_friendly.find(o->nodeid); it != m_friendly.end()) status = it->second;
            // The player's own ship gives no blip, but it is marked as sighted by itself.
            if (oe && oe->IsLocalNode(o->nodeid) && (o->type & 0x8000u)) {
                TellSighter(o, o->GetID());
                return -1;
            }
            // Value 2 is tested before value 1, so flags of 3 give type 8. That type counts as
            // explicit and skips both the sighting check and the fade.
            if (status.flags & 2) {
                explicitType = true;
                type = 8;
                sightedAsOwn();
            } else if (status.flags & 1) {
                type = 7;
            } else {
                switch (status.status) {
                case 1: type = 22; break;
                case 2: type = 23; break;
                case 3: type = 4; break;
                default: type = 5; break;
                }
            }
            break;
        }
        default:
            return -1;
        }
    }

    // The direction in the viewer's frame.
    ZR3DObject* scene = nullptr;
    const gvector position = DisplayPosition(o, &scene);
    if (scene && scene->visible == 0) return -1;
    const gvector d = position - m_viewerPosition;
    const float h = Length(d);
    // An object exactly at the viewer gets a zero direction instead of a division by zero.
    const gvector u = h > 0 ? d * (1.0f / h) : gvector{};
    const float* m = m_viewerOrientation;
    const gvector direction{m[0] * u.x + m[1] * u.y + m[2] * u.z, m[3] * u.x + m[4] * u.y + m[5] * u.z,
                            m[6] * u.x + m[7] * u.y + m[8] * u.z};

    // The nearest large object.
    if (cls == 0 || (cls == 13 && type == 21)) {
        float proximity = 0;
        if (o->DoCmd(121, &proximity)) {
            // The distance to the surface, not the centre: 1500 m away with a radius of 400 is
            // 1100. It counts only if it lies below the proximity the object answers, and the
            // smallest one is kept.
            const float surface = std::max(0.0f, h - o->shape.radius);
            if (proximity > surface && (m_nearestWorking < 0 || m_nearestWorking > surface))
                m_nearestWorking = surface;
        }
    } else if (cls == 13 && type == 12) {
        float activation = 0;
        if (!o->DoCmd(90, &activation)) activation = 0;
        // This assigns the value outright instead of keeping the smaller one. 3000 is the distance
        // from which DrawNavPointMarkers treats a type 13 point as ready, and 0 makes it not
        // ready.
        m_nearestWorking = LengthSquared(m_viewerPosition - o->position) <= activation * activation ? 3000.0f : 0.0f;
    }

    if (directionOut) *directionOut = direction;
    // Explicit types are shown at any distance and do not fade.
    if (explicitType) {
        if (intensityOut) *intensityOut = intensity;
        return type;
    }

    if (playerShip) {
        int32_t queued = 0;
        if (!o->DoCmd(122, &queued)) queued = 0;
        if (queued == 0) {
            g_radarSightingQueue.push_back(o->GetID());
            const int32_t on = 1;
            o->DoCmd(123, &on);
        }
        const uint32_t sighter = SighterOf(o);
        // A ship queued for the first time stays hidden until UpdateSighting finds someone who
        // sees it.
        if (sighter == 0) return -1;
        // The fade reaches past the radar range, so a ship at its edge is still visible. With a
        // range of 5000 and an own sighting the reach is 5500, and at 5000 m the intensity is 300
        // / 5300 = 0.06. A sighting by another node adds 4000 instead.
        const float reach = IDNode(sighter) == ownNode ? range + 500.0f : range + 4000.0f;
        intensity *= Fade(reach, h);
    } else {
        intensity *= Fade(range, h);
    }
    // The negated test also drops a NaN.
    if (!(intensity > 0)) return -1;
    if (intensityOut) *intensityOut = intensity;
    return type;
}

// ---- line of sight and sighting ----

int RadarModel::HasLineOfSight(const gvector& from, const gvector& to)
{
    ObjectEngine* oe = GetObjectEngine();
    if (!oe) return 1;
    // The vector is shared by all queries, so a command handler that started another one during
    // the loop below would change it under the loop.
    s_losResult.clear();
    oe->GetOctree().QueryCylinder(s_losResult, from, to, -1, 0, 1.0f);
    for (OctreeEntry* entry : s_losResult) {
        Object* o = entry ? entry->object : nullptr;
        if (!o) continue;
        float scratch[16] = {};
        // An object that answers this command does not block the view. Of the rest, kind 1 blocks
        // as soon as the query returns it, while kind 3 blocks only if its box tree touches the
        // line widened by 1 m. Other kinds let the view pass.
        if (o->DoCmd(80, scratch)) continue;
        int32_t kind = 0;
        if (!o->DoCmd(104, &kind)) kind = 0;
        if (kind == 1) return 0;
        if (kind == 3 && o->shape.tree && (o->shape.kind == 1 || o->shape.kind == 2) &&
            OBBTreeIntersectCapsule(o->shape.tree, o->position, o->GetRotationMatrix(), o->scale, from, to, 1.0f))
            return 0;
    }
    return 1;
}

// Looks for another AWACS within reach of the anchor that sees the target itself. The first match
// in map order is taken, not the nearest, and 0 means none. reach2 is a squared distance.
uint32_t RadarModel::FindRelay(uint32_t excludedA, uint32_t excludedB, const gvector& target,
                               const gvector& anchor, float reach2)
{
    ObjectEngine* oe = GetObjectEngine();
    // A copy, so that the walk does not depend on the map staying unchanged.
    const auto awacs = m_awacs;
    for (const auto& [key, entry] : awacs) {
        if (key == excludedA || key == excludedB) continue;
        HeldObject relay(oe ? oe->GetObjectByID(key) : nullptr);
        if (!relay.object) continue;
        const gvector x = relay.object->position;
        const float range = GetRangeOf(key);
        // The two distance tests come first because the line-of-sight query costs far more.
        if (reach2 >= LengthSquared(x - anchor) && range * range >= LengthSquared(x - target) &&
            HasLineOfSight(x, target))
            return key;
    }
    return 0;
}

// Decides who sights the ship: the viewer directly, then an AWACS, then a relay one step further
// on. The result is handed to SetSightedBy even when it is 0, which is how a lost ship disappears
// from the radar. Ships that are AWACS themselves are left as they are.
void RadarModel::UpdateSighting(Object* ship)
{
    const auto awacs = m_awacs;
    if (awacs.count(ship->GetID())) return;
    // The reference is held until the method returns, so the ship stays alive through the queries.
    HeldObject held(ship);
    ObjectEngine* oe = GetObjectEngine();
    const gvector p = ship->position;
    const gvector v = GetViewerPosition();
    const uint16_t own = oe ? oe->GetNodeID() : 0;
    const uint32_t self = MakeID(own, 0);
    const float range = GetRadarRange();

    uint32_t sighter = 0;
    if (LengthSquared(v - p) <= range * range && HasLineOfSight(v, p)) {
        sighter = self;
    } else {
        for (const auto& [key, entry] : awacs) {
            if (!(entry.reach2 > 1.0f)) continue;
            // For an entry of the own node the relay is sought from the viewer's position. The
            // search ends here whether or not one is found.
            if (IDNode(key) == own) {
                sighter = FindRelay(key, self, p, v, entry.reach2);
                break;
            }
            HeldObject awacsObject(oe ? oe->GetObjectByID(key) : nullptr);
            if (!awacsObject.object || !awacsObject.object->IsValid()) continue;
            const gvector q = awacsObject.object->position;
            const float reach = GetRangeOf(key);
            if (LengthSquared(q - p) <= reach * reach && HasLineOfSight(q, p)) {
                sighter = key;
                break;
            }
            // The AWACS does not see the ship itself but has the viewer within its reach, so a
            // relay is sought from its position. This also ends the search.
            if (entry.reach2 >= LengthSquared(v - q)) {
                sighter = FindRelay(key, self, p, q, entry.reach2);
                break;
            }
        }
    }
    SetSightedBy(ship->GetID(), sighter);
}

// Moves the ship from its old sighter's list to the new one and tells the ship. The lists are what
// RemoveAWACS uses to find the ships that depended on an AWACS.
void RadarModel::SetSightedBy(uint32_t id, uint32_t sighter)
{
    ObjectEngine* oe = GetObjectEngine();
    Object* ship = oe ? oe->GetObjectByID(id) : nullptr;
    if (!ship) return;
    const uint32_t old = SighterOf(ship);
    if (old == sighter) return;
    if (old != 0) {
        // The old sighter may have no list, for example after ClearAWACS or when a ship was marked
        // directly, so a missing one is accepted.
        if (auto it = m_sightedBy.find(old); it != m_sightedBy.end()) it->second.remove(id);
    }
    if (sighter != 0) m_sightedBy[sighter].push_back(id);
    TellSighter(ship, sighter);
}

// ---- AWACS and friendly status ----

void RadarModel::AddAWACS(uint32_t id, float relayReach, float normal, float fog, float storm)
{
    // relayReach is compared with squared distances, so it has to be passed squared; the three
    // ranges are plain metres. An existing entry for the id is replaced.
    m_awacs[id] = AwacsEntry{relayReach, normal, fog, storm};
}

void RadarModel::RemoveAWACS(uint32_t id)
{
    m_awacs.erase(id);
    auto it = m_sightedBy.find(id);
    if (it == m_sightedBy.end()) return;
    ObjectEngine* oe = GetObjectEngine();
    // Tells the ships directly, since SetSightedBy would remove entries from the list being
    // walked. The ships stay hidden until a later check finds another sighter.
    for (uint32_t shipId : it->second)
        if (Object* ship = oe ? oe->GetObjectByID(shipId) : nullptr) TellSighter(ship, 0);
    m_sightedBy.erase(it);
}

void RadarModel::ClearAWACS(bool keepSightings)
{
    m_awacs.clear();
    if (!keepSightings) {
        ObjectEngine* oe = GetObjectEngine();
        const uint16_t own = oe ? oe->GetNodeID() : 0;
        for (const auto& [sighter, ships] : m_sightedBy) {
            // Ships sighted by the own node did not depend on an AWACS, so they keep their
            // sighter. The lists themselves are emptied in any case, even when the sightings are
            // kept.
            if (IDNode(sighter) == own) continue;
            for (uint32_t shipId : ships)
                if (Object* ship = oe ? oe->GetObjectByID(shipId) : nullptr) TellSighter(ship, 0);
        }
    }
    m_sightedBy.clear();
}

void RadarModel::SetFriendlyStatus(uint16_t node, int32_t status, int32_t flags)
{
    // A negative status removes the entry, after which ClassifyBlip uses a default FriendlyStatus
    // for ships of that node.
    if (status < 0)
        m_friendly.erase(node);
    else
        m_friendly[node] = FriendlyStatus{status, flags};
}
