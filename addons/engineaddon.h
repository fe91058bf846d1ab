// Kind 3: the engine, the ship's flight model. Each trigger turns the six control axes, the
// brake and the turbo input into a force and a torque on the ship it drives (the holder),
// drawing energy for thrust and turbo; each update plays the engine sounds and drives the
// exhaust effects at the ship's exhaust points.
#pragma once

#include <string>
#include <vector>

#include "addons/addon.h"
#include "zr/math/gvector.h"

class FXEvent;
class ZR3DSoundObject;

// What the engines read of the client: "flymodeflag" (nonzero: flight assist, no speed-cap
// drag). Null until the client installs it: treated as 0.
struct EngineSettings {
    const int32_t* flymodeflag = nullptr;
};
EngineSettings& GetEngineSettings();

// The control record of property 13: turn about body x, y, z; side, vertical, forward; brake;
// turbo.
enum EngineControl : int {
    kEngineTurnX = 0,
    kEngineTurnY = 1,
    kEngineTurnZ = 2,
    kEngineSide = 3,
    kEngineVertical = 4,
    kEngineForward = 5,
    kEngineBrake = 6,
    kEngineTurbo = 7,
};

class EngineAddOn : public AddOn {
public:
    // Voice parameter 6 value that stops an engine sound.
    static constexpr float kSoundStopFade = 0.04f;

    EngineAddOn(const char* name, const AddOnDef& def);
    // Every parameter, the exhaust type, direction and sound names; no holder, sounds or
    // exhausts, inputs 0, turbo allowed.
    EngineAddOn(const EngineAddOn& source);
    // Deletes the exhausts, stops and releases the sounds, and while it drives a ship clears
    // the ship's first port and lets the ship go.
    ~EngineAddOn() override;
    AddOn* Clone() override { return new EngineAddOn(*this); }
    void ReadParameters(const AddOnDef& def) override;
    // Any phase: the flight model for one engine step, on the holder.
    void Trigger(int phase, ItemRef item, Object* holder) override;
    // Sounds and exhausts.
    void Update(float seconds) override;
    float GetProperty(int code) override;
    void SetProperty(int code, const void* value) override;

    // The turbo input while the turbo is allowed and pressed.
    bool TurboRunning() const { return controls[kEngineTurbo] != 0.0f && turboAllowed; }
    Object* Holder() const { return holder; }

    // ---- parameters ----
    float thrust = 50.0f;
    float maxSpeed = 50.0f;
    float turboThrust = 75.0f;
    float turboMaxSpeed = 75.0f;
    float brake = 5.0f;
    float brakePoint = 10.0f;
    float spinConst = 5.0f;
    float spinDamper = 4000.0f;
    float energyUse = 0.0f;
    float turboEnergyUse = 0.0f;
    // ---- run-time state ----
    float smoothed[3] = {};
    float controls[8] = {};
    Object* holder = nullptr;  // counted
    gvector holderLastVelocity;
    // The names are the engine's own copies: its definition may go before it does.
    std::string exhaustType;  // empty: no exhausts
    std::vector<FXEvent*> exhausts;  // owned
    bool exhaustsBuilt = false;
    ZR3DSoundObject* engineSound = nullptr;
    ZR3DSoundObject* secondSound = nullptr;
    int32_t secondSoundState = 0;  // 0 none or blow-off, 1 turbo
    std::string soundName = "ship.engine";
    std::string soundTurbo = "ship.engine.turbo";
    std::string soundBOV = "ship.engine.bov";
    float idleFrequency = 22050.0f;
    float fullFrequency = 88200.0f;
    bool turboRanOut = false;
    int32_t exhaustDirection = 1;
    bool turboAllowed = true;

private:
    void DeleteExhausts();
    void ReleaseHolder();
    void StopSounds();
    void UpdateSounds(bool turboOn, bool ranOut, float x);
    void UpdateExhausts(float intensity);
    // A new sound of the name placed on the holder, posted.
    ZR3DSoundObject* StartSound(const std::string& name);
    void PlaceSound(ZR3DSoundObject* sound);
};
