/*
 * Flies a ship from its control inputs and gives the engine its sounds and exhaust effects.
 * Trigger takes a counted reference to the ship, pays for the step with energy, and adds thrust,
 * drag, brake and turning torque to the ship's totals. Update then follows the ship's position and
 * speed with sounds and exhausts, using the holder and the turboRanOut flag that Trigger left
 * behind. Inputs arrive beforehand through SetProperty with kAddOnControls and stay in force until
 * they are replaced or reset.
 */
#include "addons/engineaddon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oe/object.h"
#include "oe/objectengine.h"
#include "oeobjects/ship.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"

EngineSettings& GetEngineSettings()
{
    static EngineSettings settings;
    return settings;
}

namespace {
constexpr int kDoPorts = 20;
constexpr int kDoExhaustPoints = 21;
constexpr int kDoSceneObject = 57;

bool FlightAssist()
{
    // An unset flag pointer counts as assist off.
    const int32_t* flag = GetEngineSettings().flymodeflag;
    return flag && *flag != 0;
}

void SetVoiceParam(ZR3DSoundObject* sound, unsigned id, float value)
{
    if (sound && sound->m_sound && sound->m_sound->voice) sound->m_sound->voice->SetParam(id, value);
}

// Stops with the engine fade and lets go of the sound.
void FadeAndRelease(ZR3DSoundObject*& sound)
{
    // The pointer is taken by reference so that the caller's field is cleared together with the
    // release.
    if (!sound) return;
    SetVoiceParam(sound, kSndParamFadeOut, EngineAddOn::kSoundStopFade);
    sound->Release();
    sound = nullptr;
}

// Stops, unposts and releases (the engine going away).
void StopAndRelease(ZR3DSoundObject*& sound)
{
    if (!sound) return;
    StopSound(sound->m_sound);
    sound->Unpost(0);
    sound->Release();
    sound = nullptr;
}

// The force share of one thrust axis a with input c: thrust P along a, and a drag along the
// velocity that grows with the speed s towards the axis' limit M.
gvector AxisForce(const gvector& a, float c, float P, float M, float s, const gvector& u, const gvector& v)
{
    // At the limit the drag cancels the thrust. With P = 50, M = 50, full input and motion along
    // a, a speed of 25 gives k = 0.5 and a drag of 12.5, so 37.5 remains; at 50, k is 1 and
    // nothing remains. If M exceeds P, k would be negative below M - P, and the clamp leaves the
    // full thrust there.
    float k = std::fabs(DotProduct(u, a));
    if (M != 0.0f) k *= (P / M) * ((s - M + P) / P);
    k = std::max(0.0f, k);
    return a * (c * P) - v * (std::fabs(c) * k);
}
}  // namespace

EngineAddOn::EngineAddOn(const char* name, const AddOnDef& def) : AddOn(name, def)
{
    EngineAddOn::ReadParameters(def);
}

// Only the settings are copied. Holder, sounds, exhausts and inputs belong to one running engine,
// and sharing their pointers would release them twice.
EngineAddOn::EngineAddOn(const EngineAddOn& o)
    : AddOn(o),
      thrust(o.thrust),
      maxSpeed(o.maxSpeed),
      turboThrust(o.turboThrust),
      turboMaxSpeed(o.turboMaxSpeed),
      brake(o.brake),
      brakePoint(o.brakePoint),
      spinConst(o.spinConst),
      spinDamper(o.spinDamper),
      energyUse(o.energyUse),
      turboEnergyUse(o.turboEnergyUse),
      exhaustType(o.exhaustType),
      soundName(o.soundName),
      soundTurbo(o.soundTurbo),
      soundBOV(o.soundBOV),
      idleFrequency(o.idleFrequency),
      fullFrequency(o.fullFrequency),
      exhaustDirection(o.exhaustDirection)
{
}

EngineAddOn::~EngineAddOn()
{
    // The exhausts go while the ship is still referenced, because they may hang in its scene and
    // have to be taken out of it.
    DeleteExhausts();
    StopAndRelease(engineSound);
    StopAndRelease(secondSound);
    if (holder) {
        // The ship's engine port no longer holds this engine.
        std::vector<ShipPort>* ports = nullptr;
        if (holder->DoCmd(kDoPorts, &ports) && ports && !ports->empty()) (*ports)[0].addon = nullptr;
        ReleaseHolder();
    }
}

void EngineAddOn::ReadParameters(const AddOnDef& def)
{
    // The exhaust type may change, so the old effects are dropped and the next UpdateExhausts
    // builds new ones. Sounds already playing keep their old names until they are started again.
    DeleteExhausts();
    AddOn::ReadParameters(def);
    thrust = ReadAddOnFloat(def, "ThrustConst", 50.0f);
    maxSpeed = ReadAddOnFloat(def, "MaxSpeed", 50.0f);
    turboThrust = ReadAddOnFloat(def, "TurboThrustConst", 75.0f);
    turboMaxSpeed = ReadAddOnFloat(def, "TurboMaxSpeed", 75.0f);
    brake = ReadAddOnFloat(def, "BrakeConst", 5.0f);
    brakePoint = ReadAddOnFloat(def, "BrakePoint", 10.0f);
    spinConst = ReadAddOnFloat(def, "SpinConst", 5.0f);
    spinDamper = ReadAddOnFloat(def, "SpinDamperConst", 4000.0f);
    energyUse = ReadAddOnFloat(def, "EnergyUsage", 0.0f);
    turboEnergyUse = ReadAddOnFloat(def, "TurboEnergyUsage", 0.0f);
    const float maxTurn = ReadAddOnFloat(def, "MaxTurnSpeed", 0.0f);
    // A turn speed takes precedence over "SpinDamperConst". With SpinConst 5 and MaxTurnSpeed 0.5
    // the damper becomes 10, and the target rate in Trigger, input * spinConst / spinDamper, is
    // 0.5 at full input.
    if (maxTurn != 0.0f) spinDamper = spinConst / maxTurn;
    const ParameterTable& p = def.parameters;
    auto name = [&](const char* key, const char* fallback) {
        const char* v = p.GetParameter(key);
        return std::string(v ? v : fallback);
    };
    exhaustType = name("ExhaustType", "");
    soundName = name("Sound", "ship.engine");
    soundTurbo = name("SoundTurbo", "ship.engine.turbo");
    soundBOV = name("SoundBOV", "ship.engine.bov");
    idleFrequency = ReadAddOnFloat(def, "SoundIdleFreq", 22050.0f);
    fullFrequency = ReadAddOnFloat(def, "SoundWOTFreq", 88200.0f);
    exhaustDirection = 1;
}

void EngineAddOn::DeleteExhausts()
{
    for (FXEvent* e : exhausts) {
        // Detached first, or the parent would keep a pointer to a deleted child.
        if (e->parent) e->parent->RemoveChild(e);
        delete e;
    }
    exhausts.clear();
    exhaustsBuilt = false;
}

void EngineAddOn::ReleaseHolder()
{
    if (Object* h = holder) {
        // Cleared before Release, which may destroy the ship, so that nothing running from there
        // finds the old pointer.
        holder = nullptr;
        h->Release();
    }
}

void EngineAddOn::Trigger(int, ItemRef item, Object* newHolder)
{
    // An engine that can neither push nor turn does not even take hold of the ship.
    if (spinConst == 0.0f && thrust == 0.0f) return;
    turboRanOut = false;
    if (newHolder != holder) {
        DeleteExhausts();
        // The new ship is referenced before the old one is let go, in case the old one held its
        // last reference. A null newHolder just disconnects the engine.
        if (newHolder) newHolder->AddRef();
        ReleaseHolder();
        holder = newHolder;
    }
    if (!holder) return;
    const float t = OEStep();

    float* c = controls;
    bool granted = false;
    // A refused turbo draw locks the turbo until its input has returned to 0, so holding the
    // button does not restart it as soon as a little energy is back. turboRanOut is true only for
    // the step of the refusal.
    if (c[kEngineTurbo] == 0.0f) {
        turboAllowed = true;
    } else if (turboAllowed) {
        granted = DrawAddOnEnergy(item, holder, c[kEngineTurbo] * turboEnergyUse * t);
        if (!granted) {
            turboAllowed = false;
            turboRanOut = true;
        }
    }
    // Without turbo, the normal draw decides granted afresh: inputs adding up to 1.5, an energyUse
    // of 2 and a step of 0.05 ask for 0.15.
    const bool turbo = TurboRunning();
    // Reverse inputs count with their sign: full reverse asks for a negative amount.
    if (!turbo)
        granted = DrawAddOnEnergy(item, holder, (c[kEngineSide] + c[kEngineVertical] + c[kEngineForward]) * energyUse * t);

    // The rows of R serve as the ship's side, up and forward axes in world space, the space in
    // which velocity and force are kept.
    const float* R = holder->GetRotationMatrix();
    const gvector side(R[0], R[1], R[2]);
    const gvector up(R[3], R[4], R[5]);
    const gvector forward(R[6], R[7], R[8]);
    gvector F;
    // Without energy there is no force at all, neither brake nor overspeed drag, but the turning
    // below still works.
    if (thrust != 0.0f && granted && maxSpeed != 0.0f) {
        const float limit = turbo ? turboMaxSpeed : maxSpeed;
        const gvector v = holder->velocity;
        const float s2 = DotProduct(v, v);
        float s = 0.0f;
        gvector u;
        // Below a speed of about 0.0003 no direction is computed, as the division would be by
        // nearly zero.
        if (s2 >= 1e-7f) {
            s = std::sqrt(s2);
            u = v * (1.0f / s);
        }
        if (s > limit && !FlightAssist()) F = u * (-2.0f * thrust);
        const float b = c[kEngineBrake];
        // The brake is constant above brakePoint and proportional to the speed below it, and both
        // meet at that point. With brake 5 and brakePoint 10, full braking gives 5 at speeds 20
        // and 10 but 2 at speed 4, so it fades out as the ship stops.
        if (s > brakePoint)
            F = F - u * (b * brake);
        else if (brakePoint != 0.0f)
            F = F - v * (b * (brake / brakePoint));
        if (turbo) {
            const float T = turboThrust, S = turboMaxSpeed, in = c[kEngineTurbo];
            // The same balance as in AxisForce, along forward only and with the turbo figures: at
            // turboMaxSpeed straight ahead the drag equals the push.
            float k = std::fabs(DotProduct(u, forward));
            if (T != 0.0f && S != 0.0f) k *= (T / S) * ((s - S + T) / T);
            k = std::max(0.0f, k);
            F = F + forward * (in * T) - v * (in * k);
        } else {
            // Above maxSpeed, as after a turbo run, the limit moves up to the present speed. At 70
            // with thrust 50, k is 50/70 and the drag 50, so thrust along the motion adds nothing
            // but does not slow the ship either.
            const float M = std::max(s, maxSpeed);
            const gvector axes[3] = {forward, side, up};
            const float inputs[3] = {c[kEngineForward], c[kEngineSide], c[kEngineVertical]};
            for (int i = 0; i < 3; ++i)
                if (inputs[i] != 0.0f) F = F + AxisForce(axes[i], inputs[i], thrust, M, s, u, v);
        }
    }
    if (turbo) {
        // Cleared in controls itself, so these two turns stay at 0 until new inputs arrive; the
        // third turn input remains usable.
        c[kEngineTurnX] = 0.0f;
        c[kEngineTurnY] = 0.0f;
    }
    // Limits how fast a turn input takes effect: with t = 0.05 it moves by at most 0.2 per call,
    // so going from 0 to 1 takes five calls.
    const float step = 4.0f * t;
    for (int i = 0; i < 3; ++i) {
        const float d = c[kEngineTurnX + i] - smoothed[i];
        smoothed[i] += std::clamp(d, -step, step);
    }
    if (!holder->dynamic) return;

    // The turn rate is brought into the ship's own axes, where inputs and inverse inertia apply;
    // the torque goes back to world space below.
    const gvector w = MatrixTimesColumn(R, holder->angvelocity);
    const float wl[3] = {w.x, w.y, w.z};
    const float* inv = holder->bodyInvInertia;
    float tau[3];
    for (int k = 0; k < 3; ++k) {
        const float column = inv[k] + inv[3 + k] + inv[6 + k];
        // The cap keeps the gain from growing too large for a light ship or a long step. At t =
        // 0.05, a column sum of 0.01 allows 40000, so a damper of 4000 stands, while a sum of 1
        // allows only 400. The target rate is not affected.
        const float g = std::min(spinDamper, 1.0f / (column * t * t));
        tau[k] = g * (smoothed[k] * spinConst / spinDamper - wl[k]);
    }
    const gvector torque = RowTimesMatrix(gvector(tau[0], tau[1], tau[2]), R) * t;
    // Added, not assigned, so contributions already collected on the ship are kept.
    holder->force = holder->force + F;
    holder->torque = holder->torque + torque;
}

float EngineAddOn::GetProperty(int code)
{
    switch (code) {
    case kAddOnAmmo: return -1.0f;
    case kAddOnMaxSpeed: return maxSpeed;
    case kAddOnTurnConst: return spinConst;
    case kAddOnSpinDamper: return spinDamper;
    case kAddOnThrust: return thrust;
    case kAddOnTurboThrust: return turboThrust;
    case kAddOnTurboMaxSpeed: return turboMaxSpeed;
    case kAddOnTurboEnergy: return turboEnergyUse;
    case kAddOnTurboInput: return turboAllowed ? controls[kEngineTurbo] : 0.0f;
    default: return BaseProperty(code);
    }
}

void EngineAddOn::SetProperty(int code, const void* value)
{
    switch (code) {
    case kAddOnExhaustDirection:
        // For this code and kAddOnStopSounds the pointer itself is the flag and is not read: null
        // means direction -1 here, and a stop there.
        exhaustDirection = value ? 1 : -1;
        for (FXEvent* e : exhausts) e->SetEmitterMode(exhaustDirection);
        break;
    case kAddOnStopSounds:
        if (!value) StopSounds();
        break;
    case kAddOnControls:
        // Unlike the usual 32-bit value, this one must point at a whole array as large as
        // controls.
        if (value) std::memcpy(controls, value, sizeof controls);
        break;
    case kAddOnReset:
        std::memset(smoothed, 0, sizeof smoothed);
        std::memset(controls, 0, sizeof controls);
        break;
    default: break;
    }
}

void EngineAddOn::StopSounds()
{
    FadeAndRelease(engineSound);
    FadeAndRelease(secondSound);
    secondSoundState = 0;
}

void EngineAddOn::Update(float)
{
    if (!holder) return;
    // The engine's own reference keeps the object in memory after it has become invalid, so it is
    // given up here.
    if (!holder->IsValid()) {
        DeleteExhausts();
        ReleaseHolder();
        return;
    }
    const float speed = Length(holder->velocity);
    // A maxSpeed near zero gives 0 instead of a huge ratio, and the cap of 4 bounds the pitch of a
    // ship far above its limit.
    const float x = maxSpeed > 0.001f ? std::min(4.0f, speed / maxSpeed) : 0.0f;
    UpdateSounds(TurboRunning(), turboRanOut, x);
    const float fwd = controls[kEngineForward];
    // Half the forward input counts once it exceeds the idle glow: 0.8 gives 0.4, while 0.1 or
    // reverse stays at 0.1.
    float intensity = 0.1f;
    if (TurboRunning())
        intensity = controls[kEngineTurbo];
    else if (fwd != 0.0f && 0.5f * fwd > 0.1f)
        intensity = 0.5f * fwd;
    UpdateExhausts(intensity);
}

void EngineAddOn::PlaceSound(ZR3DSoundObject* sound)
{
    sound->position = holder->position;
    sound->orientation = holder->orientation;
    sound->velocity = holder->velocity;
    sound->angularvelocity = holder->angvelocity;
    sound->lastupdate = OENow();
    // Posted once; later calls just move the sound along with the ship.
    if (!sound->IsRegistered()) sound->Post(0);
}

ZR3DSoundObject* EngineAddOn::StartSound(const std::string& name)
{
    auto* sound = new ZR3DSoundObject(name.c_str());
    PlaceSound(sound);
    return sound;
}

void EngineAddOn::UpdateSounds(bool turboOn, bool ranOut, float x)
{
    if (!g_supervisor || !g_supervisor->GetSoundDriver()) return;
    if (!engineSound) engineSound = StartSound(soundName);
    if (engineSound) {
        PlaceSound(engineSound);
        // With the default frequencies, half of maxSpeed gives 22050 + 66150 * 0.5 = 55125.
        SetVoiceParam(engineSound, kSndParamFrequency, idleFrequency + (fullFrequency - idleFrequency) * x);
    }
    if (secondSound) PlaceSound(secondSound);
    // State 1 means secondSound is the turbo sound; in state 0 it is empty or the soundBOV one.
    // Running out of energy switches to soundBOV, whereas letting go of the turbo only fades the
    // sound.
    if (secondSoundState == 1) {
        if (!turboOn || ranOut) {
            FadeAndRelease(secondSound);
            secondSoundState = 0;
            if (ranOut) secondSound = StartSound(soundBOV);
        }
    } else if (turboOn) {
        FadeAndRelease(secondSound);
        secondSound = StartSound(soundTurbo);
        secondSoundState = 1;
    }
}

void EngineAddOn::UpdateExhausts(float intensity)
{
    // An empty type switches off all exhausts, even at points that name an effect of their own.
    if (exhaustType.empty()) return;
    std::vector<ShipExhaustPoint>* points = nullptr;
    if (!holder->DoCmd(kDoExhaustPoints, &points) || !points) return;
    const gvector v = holder->velocity;
    if (exhaustsBuilt) {
        for (FXEvent* e : exhausts) {
            e->SetEmitterVelocity(v);
            e->SetIntensity(intensity);
        }
        return;
    }
    holderLastVelocity = v;
    ZRMeshObject* scene = nullptr;
    holder->DoCmd(kDoSceneObject, &scene);
    for (const ShipExhaustPoint& p : *points) {
        const char* name = p.effect ? p.effect->GetName() : exhaustType.c_str();
        auto* e = new FXEvent(name, p.scale, 0.0f);
        if (scene) scene->AddChild(e);
        e->position = p.position;
        // A half turn, as the real part is 0.
        e->orientation = quaternion(0.0f, 1.0f, 0.0f, 0.0f);
        e->SetEmitterVelocity(v);
        e->SetIntensity(intensity);
        e->SetEmitterMode(exhaustDirection);
        exhausts.push_back(e);
    }
    // Set even when the ship listed no points, so the list is not asked for building again until
    // DeleteExhausts resets it.
    exhaustsBuilt = true;
}
