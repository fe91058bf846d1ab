// FXEvent: one running instance of an effect of the effect database, a scene object that owns
// one emitter per emitter item of the effect and moves them with itself every frame. It is
// posted to the scene or attached as a child of a scene object; it never deletes itself:
// owners read finished and delete it.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/supervisor/scene/zrobject.h"

class FXEmitter;

class FXEvent : public ZR3DObject {
public:
    // An unknown effect name gives a finished event without emitters.
    FXEvent(const char* name, float scale, float timeOffset);
    FXEvent(const FXEvent& other);
    ~FXEvent() override;

    ZRObject* Clone() override { return new FXEvent(*this); }
    void Animate(float dt) override;
    void Post(int list) override;
    void Unpost(int list) override;
    virtual void SetState(int s);
    virtual void SetIntensity(float i);
    virtual void SetParentVelocity(const gvector& v);
    // The names the objects that carry effects use: the mode (an engine's exhaust direction,
    // 1 or -1) and the carrier's velocity, passed to every emitter.
    void SetEmitterMode(int mode) { SetState(mode); }
    void SetEmitterVelocity(const gvector& v) { SetParentVelocity(v); }

    std::vector<FXEmitter*> emitters;
    float timeoffset;
    float effectscale;
    int32_t state = 1;
    float intensity = 1;
    int32_t qualitycutoff = 0;
    uint8_t shutoff = 0;
    uint8_t finished = 0;

private:
    void Append(FXEmitter* emitter);
};

// Starts the effects named in the effect tags of the object's mesh nodes as children of the
// object (a mesh object; nothing for null or an object without a mesh).
void AttachMeshNodeEffects(ZR3DObject* object);
