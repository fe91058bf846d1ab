// The cinematic classes.
#include "client/view/cinematicclasses.h"

#include <cmath>
#include <cstring>

#include "client/view/camera.h"
#include "client/view/framerender.h"
#include "client/luafunctions.h"
#include "client/data/configvars.h"
#include "backgrounds/skyobjects.h"
#include "oe/object.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/modelmaterials.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"

namespace {

constexpr float kStartInvulnerability = 10.0f;  // seconds, before the kind's own value
constexpr int kCmdShow = 1;
constexpr int kCmdSceneObject = 57;
constexpr int kCmdSetInvulnerableTimer = 76;
constexpr unsigned kSndParamReach = 5;

// Reads one row of a 3x3 matrix stored row by row: 0 is right, 1 is up, 2 is forward, as in the
// camera record.
gvector Row(const float* m, int r) { return gvector(m[3 * r], m[3 * r + 1], m[3 * r + 2]); }

void SetIdentity(float* m)
{
    for (int i = 0; i < 9; i++)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

// The frame from a forward direction and an up hint: right = normalise(up × forward),
// up = normalise(forward × right), forward as given.
void BuildFrame(float* m, const gvector& forward, const gvector& upHint)
{
    // The order of the factors fixes the handedness: up (0,1,0) with forward (0,0,1) gives right
    // (1,0,0) and then up (0,1,0) again. The hint must not be parallel to forward, as the cross
    // product is then zero and gives no direction for right.
    const gvector right = Normalize(CrossProduct(upHint, forward));
    const gvector up = Normalize(CrossProduct(forward, right));
    const gvector rows[3] = {right, up, forward};
    for (int r = 0; r < 3; r++) {
        m[3 * r] = rows[r].x;
        m[3 * r + 1] = rows[r].y;
        m[3 * r + 2] = rows[r].z;
    }
}

// The world position of the object's scene object; the origin without one.
gvector ScenePosition(Object* object)
{
    ZR3DObject* scene = nullptr;
    // Stays at the origin when the object is null, does not answer the message or has no scene
    // object, so callers need no check of their own.
    gvector p(0, 0, 0);
    if (object && object->DoCmd(kCmdSceneObject, &scene) && scene)
        scene->GetWorldTransform(&p, nullptr);
    return p;
}

// The message carries the address of the parameter, which is valid only for the length of the
// call.
void SetInvulnerability(Object* object, float seconds) { object->DoCmd(kCmdSetInvulnerableTimer, &seconds); }

// The view or, without head look, the object's own orientation.
void FirstPersonOrientation(Object* object, float* out)
{
    // The object is dereferenced without a check once head look is off, so callers pass a non-null
    // one.
    if (!GetFixedWorldOrientation(out))
        std::memcpy(out, object->GetRotationMatrix(), 9 * sizeof(float));
}

// The menu scenes' texture names follow the ASTC texture switch.
const char* MenuTexture(const char* dds, const char* astc) { return g_astctextures ? astc : dds; }

const ShipCinematicKind kEnterWormhole = {
    5000, 2500, 0.0f, ShipCinematic::kMotionForwardSpeed | ShipCinematic::kMotionStopSpin, -1.0f, false, -1.0f, 1.0f,
    1,    false, false};
const ShipCinematicKind kExitWormhole = {4500, 2250, 6.5f, ShipCinematic::kMotionStopSpin, 4.0f, true, 1.0f, -1.0f,
                                         2,    true, false};
// Equal fade ends start no fade, and motion 0 leaves the ship's velocity and spin as they are.
const ShipCinematicKind kExitStation = {2000, 2000, 4.0f, 0, 1.0f, true, 0.0f, 0.0f, 0, true, true};
const ShipCinematicKind kJumpOut = {
    2500, 1250, 0.0f, ShipCinematic::kMotionJump | ShipCinematic::kMotionStopSpin, -1.0f, false, -1.0f, 1.0f,
    1,    false, false};
const ShipCinematicKind kJumpDestination = {2500, 1500, 4.5f, ShipCinematic::kMotionStopSpin, 4.0f, true, 1.0f, -1.0f,
                                            2,    true, false};

}  // namespace

// ---- the base class ----

Cinematic::Cinematic(Object* object, int now) : m_startTime(now)
{
    if (g_supervisor)
        g_supervisor->SetFOV(g_gameSettings.fov);
    // The cinematic holds one counted reference of its own, given back by ReleaseObject.
    m_object = object;
    if (m_object)
        m_object->AddRef();
}

Cinematic::~Cinematic() { ReleaseObject(); }

void Cinematic::Stop() { ReleaseObject(); }

// The base version never ends by itself, while the ship and death versions answer false once their
// time is up.
bool Cinematic::Update(int, CameraRecord*)
{
    DropObjectOutOfWorld();
    return true;
}

void Cinematic::ReleaseObject()
{
    // The member is cleared before the release, so nothing reached from Release can find the old
    // pointer here. A second call, such as the destructor's after Stop, does nothing.
    Object* o = m_object;
    m_object = nullptr;
    if (o)
        o->Release();
}

void Cinematic::DropObjectOutOfWorld()
{
    // Run at the start of each Update, so the code after it has to test m_object only for null.
    if (m_object && !m_object->IsValid())
        ReleaseObject();
}

void Cinematic::WriteRecord(CameraRecord* record) const
{
    if (!record)
        return;
    // The listener is put at the eye. The field of view is left alone; ShipCinematic::Update
    // changes it afterwards.
    record->viewPosition = m_position;
    record->listenerPosition = m_position;
    std::memcpy(record->orientation, m_orientation, sizeof m_orientation);
}

// ---- the ship cinematics ----

ShipCinematic::ShipCinematic(const ShipCinematicKind& kind, Object* object, int now)
    : Cinematic(object, now), m_kind(kind)
{
    if (object) {
        SetInvulnerability(object, kStartInvulnerability);
        if (kind.invulnerability > 0)
            SetInvulnerability(object, kind.invulnerability);
    }
    // The duration is chosen once, here, whereas Update asks for the view again on each frame. A
    // switch of view midway therefore keeps the first duration.
    const bool firstPerson = GetDoFirstPersonCinematics();
    m_duration = firstPerson ? kind.firstPersonDuration : kind.thirdPersonDuration;
    // Without an object nothing is moved, hidden or faded; Update then runs on the stored up
    // vector alone.
    if (!object) {
        m_storedUp = gvector(0, -1, 0);
        return;
    }
    // A copy of the start orientation, so that the velocity, the camera place and the recentre all
    // use the same axes even after InvalidateCaches.
    float rows[9];
    std::memcpy(rows, object->GetRotationMatrix(), sizeof rows);
    const gvector R = Row(rows, 0), U = Row(rows, 1), F = Row(rows, 2);
    if (kind.motion & kMotionForwardSpeed) {
        // The ship keeps its speed but flies straight ahead; a speed of 2 or less becomes 20. So
        // 1.5 turns into 20, while 300 stays 300 along forward.
        float speed = Length(object->velocity);
        if (speed <= 2.0f)
            speed = 20.0f;
        object->velocity = F * speed;
    }
    if (kind.motion & kMotionJump) {
        // Runs after the forward-speed step and overrides it: the speed is 500 whatever it was
        // before.
        object->velocity = F * 500.0f;
        object->InvalidateCaches();
    }
    if (kind.motion & kMotionStopSpin)
        object->angvelocity = gvector(0, 0, 0);
    m_storedUp = U;
    const gvector P = ScenePosition(object);
    if (!firstPerson) {
        const float radius = object->shape.radius;
        // The camera distance grows with the ship: radius 30 gives 150. Leaving a station it is
        // closer, 11.3879 for radius 30 and 300 for radius 150.
        float r = 5.0f * radius;
        if (kind.exitStation)
            r = radius < 100.0f ? 11.3879f : 2.0f * radius;
        // To the right by r, up by a fifth of it, and ahead or behind by the sign of cameraFactor.
        // With r 150 and factor -1 that is 150 right, 30 up and 150 behind. The place is set once;
        // in this view Update only turns the camera.
        m_position = P + R * r + U * (0.2f * r) + F * (kind.cameraFactor * r);
        object->DoCmd(kCmdShow, 1);
        return;
    }
    m_position = P;
    // Must come before FirstPersonOrientation, which reads the fixed-world orientation that this
    // call renews.
    if (kind.recentre)
        RecenterHeadLook(rows);
    FirstPersonOrientation(object, m_orientation);
    // The eye sits at the ship's own position, so its model is hidden.
    object->DoCmd(kCmdShow, 0);
    if (kind.fadeFrom != kind.fadeTo)
        StartScreenFade(kind.fadeFrom, kind.fadeTo, float(kind.firstPersonDuration) / 1000.0f);
}

ShipCinematic::~ShipCinematic()
{
    // Leaving a station keeps the screen fade that the station's own screens run.
    if (!m_kind.exitStation)
        StopScreenFade();
}

void ShipCinematic::Stop()
{
    ReleaseObject();
    StopScreenFade();
}

// Outside, a standing camera turns to follow the ship; in first person the camera rides at the
// ship's position and the field of view follows the kind's curve. The record is written before the
// result is known, so the frame that ends the cinematic still has a camera.
bool ShipCinematic::Update(int now, CameraRecord* record)
{
    DropObjectOutOfWorld();
    const int elapsed = now - m_startTime;
    if (!GetDoFirstPersonCinematics()) {
        // Once the object is gone the outside camera looks along +Z.
        gvector forward(0, 0, 1);
        if (m_object) {
            // With refreshUp the picture rolls with the ship; otherwise the up vector of the
            // previous frame is carried on.
            if (m_kind.refreshUp)
                m_storedUp = Row(m_object->GetRotationMatrix(), 1);
            forward = Normalize(ScenePosition(m_object) - m_position);
        }
        BuildFrame(m_orientation, forward, m_storedUp);
        // The squared-up vector becomes the next frame's hint, so the roll changes smoothly as the
        // view turns.
        m_storedUp = Row(m_orientation, 1);
        WriteRecord(record);
    } else if (m_object) {
        m_position = ScenePosition(m_object);
        FirstPersonOrientation(m_object, m_orientation);
        if (record) {
            WriteRecord(record);
            // The curve stays within its ends: the frame past the duration is drawn at the
            // end value, not beyond 180 degrees.
            float t = m_duration > 0 ? float(elapsed) / float(m_duration) : 1.0f;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            // The curve blends from the value the record holds on entry, so that must be the plain
            // field of view each frame, or the changes would add up. With 75 and t 0.5 both curves
            // give 127.5; at t 1 curve 1 reaches 180 and curve 2 is back at 75.
            const float fov = record->fov;
            if (m_kind.fovCurve == 1)
                record->fov = (1.0f - t) * fov + t * 180.0f;
            else if (m_kind.fovCurve == 2)
                record->fov = t * fov + (1.0f - t) * 180.0f;
        }
    } else {
        // The ship has gone: the last position and orientation are repeated and the field of view
        // is left as it is.
        WriteRecord(record);
    }
    return elapsed <= m_duration;
}

bool ShipCinematic::ShowsCockpit() { return g_vrMode != 0; }

// The subclasses pick a kind and leave the work to ShipCinematic; the storm variant takes the jump
// destination's kind unchanged.
EnterWormholeCinematic::EnterWormholeCinematic(Object* object, int now) : ShipCinematic(kEnterWormhole, object, now)
{
}
ExitWormholeCinematic::ExitWormholeCinematic(Object* object, int now) : ShipCinematic(kExitWormhole, object, now) {}
ExitStationCinematic::ExitStationCinematic(Object* object, int now) : ShipCinematic(kExitStation, object, now) {}
JumpOutCinematic::JumpOutCinematic(Object* object, int now) : ShipCinematic(kJumpOut, object, now) {}
JumpDestinationCinematic::JumpDestinationCinematic(Object* object, int now)
    : ShipCinematic(kJumpDestination, object, now)
{
}
JumpDestinationStormCinematic::JumpDestinationStormCinematic(Object* object, int now)
    : JumpDestinationCinematic(object, now)
{
}

// Unlike ShipCinematic::Stop it leaves the screen fade running, and raises the exit-station flag
// before letting the ship go.
void ExitStationCinematic::Stop()
{
    SetExitStationFlag(1);
    ReleaseObject();
}

// ---- the death circle ----

namespace {
constexpr int kDeathDuration = 3000;     // ms
constexpr float kDeathCircleRadius = 40.0f;
constexpr int kDeathCameraSlot = 2;      // the supervisor's camera the frame render sets
}  // namespace

DeathCinematic::DeathCinematic(Object* object, int now) : Cinematic(object, now)
{
    gvector direction, up;
    if (object) {
        SetInvulnerability(object, kStartInvulnerability);
        const float* rows = object->GetRotationMatrix();
        up = Row(rows, 1);
        direction = Row(rows, 2);
        // The centre is fixed here, so the circle goes on unchanged when the object leaves the
        // world during the cinematic.
        m_centre = ScenePosition(object);
        object->DoCmd(kCmdShow, 1);
    } else if (g_supervisor) {
        const ZREyeCamera& camera = g_supervisor->GetCameraRecord(kDeathCameraSlot);
        m_centre = camera.position;
        direction = camera.direction;
        up = camera.up;
    } else {
        direction = gvector(0, 0, 1);
        up = gvector(0, 1, 0);
    }
    m_storedUp = up;
    // Only the direction of this offset matters, since Update stretches it to the circle's radius.
    // It must not be zero, or there would be nothing to normalise.
    m_position = m_centre - direction * 10.0f + up * 2.0f;
    m_lastUpdate = now;
}

bool DeathCinematic::Update(int now, CameraRecord* record)
{
    DropObjectOutOfWorld();
    const float dt = float(now - m_lastUpdate) / 1000.0f;
    m_lastUpdate = now;
    // Rescaling to 40 on each frame keeps rounding errors from changing the radius.
    const gvector v = Normalize(m_position - m_centre) * kDeathCircleRadius;
    gvector turned;
    // The angle is the elapsed time in seconds, 0.016 for a 16 ms frame, so the turning speed does
    // not depend on the frame rate.
    RotateVectorAroundAxis(turned, v, m_storedUp, dt);
    m_position = m_centre + turned;
    BuildFrame(m_orientation, Normalize(m_centre - m_position), m_storedUp);
    // The new up is perpendicular to the line of sight, so from the next frame on the camera turns
    // in a plane through the centre.
    m_storedUp = Row(m_orientation, 1);
    WriteRecord(record);
    return now - m_startTime <= kDeathDuration;
}

// ---- inside a wormhole ----

InsideWormholeCinematic::InsideWormholeCinematic(int now) : Cinematic(nullptr, now)
{
    // (The supervisor's sound pause hook would run here; it has nothing to pause.)
    if (g_supervisor) {
        // The previous value is kept so that the destructor restores what was set before, not
        // simply "on".
        m_savedSceneSwitch = g_supervisor->GetSceneRender();
        g_supervisor->SetSceneRender(0);
    }
}

InsideWormholeCinematic::~InsideWormholeCinematic()
{
    if (g_supervisor)
        g_supervisor->SetSceneRender(m_savedSceneSwitch);
}

bool InsideWormholeCinematic::Update(int, CameraRecord* record)
{
    DropObjectOutOfWorld();
    m_position = gvector(0, 0, 0);
    SetIdentity(m_orientation);
    WriteRecord(record);
    return true;
}

bool InsideWormholeCinematic::ShowsCockpit() { return g_vrMode != 0; }

// ---- the start menu ----

namespace {
constexpr float kTwoPi = 6.283185f;
constexpr float kMenuListener = 1000000.0f;  // the listener stays far from the scene
}  // namespace

StartMenuCinematic::StartMenuCinematic(int now) : Cinematic(nullptr, now)
{
    m_storedUp = gvector(0, 1, 0);
    m_angle = 0.0f;
    // Radians per millisecond: a full circle takes about 56.5 seconds.
    m_turnSpeed = 1.0f / 9000.0f;
    m_lookAt = gvector(0, -200, 0);
    m_radius = 800.0f;
    // Reads m_turnSpeed and m_radius, so both must be set first.
    SetupLoginSkyBox();
    // With no time elapsed the angle stays 0, which puts the camera at (0, 150, 800) with a valid
    // orientation before the first frame. The null record means that only the members are filled.
    Update(now, nullptr);
}

void StartMenuCinematic::SetupLoginSkyBox()
{
    if (!g_vrMode || m_turnSpeed != 0.0f || g_gameSettings.rRenderStationInLoginMenu != 0)
        return;
    SetupMenuSkyBox(MenuTexture("LoginMenuSkybox.dds", "LoginMenuSkybox.astc"), m_radius);
}

bool StartMenuCinematic::Update(int now, CameraRecord* record)
{
    DropObjectOutOfWorld();
    // The start time doubles as the time of the last update.
    const int elapsed = now - m_startTime;
    m_startTime = now;
    // Wrapping at a full circle keeps the angle small, so a long stay in the menu costs no float
    // precision. After 9000 ms the angle is 1 and the camera is near (673, 150, 432).
    m_angle = std::fmod(m_angle + float(elapsed) * m_turnSpeed, kTwoPi);
    m_position = gvector(std::sin(m_angle) * m_radius, 150.0f, std::cos(m_angle) * m_radius);
    m_storedUp = gvector(0, 1, 0);
    // The fixed world up keeps the horizon level. The camera is always 800 away sideways from the
    // point it looks at, so forward never becomes parallel to up.
    BuildFrame(m_orientation, Normalize(m_lookAt - m_position), gvector(0, 1, 0));
    m_storedUp = Row(m_orientation, 1);
    // Written out here instead of through WriteRecord, because the listener must not be placed at
    // the eye.
    if (record) {
        record->viewPosition = m_position;
        record->listenerPosition = gvector(kMenuListener, kMenuListener, kMenuListener);
        std::memcpy(record->orientation, m_orientation, sizeof m_orientation);
    }
    return true;
}

// ---- the in-station menu ----

namespace {

// A posted 3D sound at a place whose voice reaches that far; null when the sound has no voice.
ZR3DSoundObject* PostStationSound(const char* name, const gvector& at, float reach)
{
    auto* sound = new ZR3DSoundObject(name);
    sound->position = at;
    sound->orientation = quaternion(0, 0, 0, 1);
    // A sound without a voice skips the reach but is still posted and returned.
    if (sound->m_sound && sound->m_sound->voice)
        sound->m_sound->voice->SetParam(kSndParamReach, reach);
    sound->Post(1);
    return sound;
}

void StopStationSound(ZR3DSoundObject* sound)
{
    if (!sound)
        return;
    // Stops and unposts but keeps the reference; InStationMenuCinematic's destructor gives it
    // back.
    StopSound(sound->m_sound);
    sound->Unpost(1);
}

}  // namespace

InStationMenuCinematic::InStationMenuCinematic(int now) : Cinematic(nullptr, now) {}

void InStationMenuCinematic::SetupStationScene(int on)
{
    // Switching off only records the value; the sounds are ended by StopSounds.
    m_sceneSwitch = on;
    if (!on)
        return;
    if (g_vrMode)
        SetupMenuSkyBox(MenuTexture("StationSkybox01.dds", "StationSkybox01.astc"), 100.0f);
    // Without a sound driver both stay null, which StopStationSound and the destructor accept.
    m_buzz = nullptr;
    m_ambience = nullptr;
    if (g_supervisor && g_supervisor->GetSoundDriver()) {
        // Update keeps the listener at the origin, so the buzz is 3 units away with a reach of 3,
        // and the ambience 1000 away with a reach of 2000.
        m_buzz = PostStationSound("billboard.buzz", gvector(0, 0, 3), 3.0f);
        m_ambience = PostStationSound("station.ambient", gvector(-1000, 0, 0), 2000.0f);
    }
}

void InStationMenuCinematic::StopSounds()
{
    StopStationSound(m_buzz);
    StopStationSound(m_ambience);
}

void InStationMenuCinematic::Stop()
{
    StopSounds();
    ReleaseObject();
}

InStationMenuCinematic::~InStationMenuCinematic()
{
    // Has to come before the releases, as stopping still uses the sound objects.
    StopSounds();
    for (ZR3DSoundObject* sound : {m_buzz, m_ambience})
        if (sound)
            sound->Release();
    m_buzz = nullptr;
    m_ambience = nullptr;
}

bool InStationMenuCinematic::Update(int, CameraRecord* record)
{
    DropObjectOutOfWorld();
    m_position = gvector(0, 0, 0);
    SetIdentity(m_orientation);
    WriteRecord(record);
    return true;
}
