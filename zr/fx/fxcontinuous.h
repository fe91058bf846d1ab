// The continuous emitters: each keeps one effect object (a trail, a flare or a beam) alive for
// as long as its effect event lives, moves it with the event every frame, posts it while
// effects are on and hands it the event's state, intensity and parent velocity.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "zr/fx/fxemitters.h"

class ExhaustObj;
class ExhaustTexLine;
class FlareObj;
class ZREnvelope;

// What the three share: the scene list of the object and whether it is posted there.
template <typename Object>
class FXContinuousEmitter : public FXEmitter {
public:
    explicit FXContinuousEmitter(const FXInfoItem* item);
    // A clone: the settings without the object, not posted.
    FXContinuousEmitter(const FXContinuousEmitter& other)
        : FXEmitter(other), texture(other.texture), renderlist(other.renderlist)
    {
        std::copy(other.color, other.color + 4, color);
    }
    FXContinuousEmitter& operator=(const FXContinuousEmitter&) = delete;
    ~FXContinuousEmitter() override;

    // Follows the emitter, posted while effects are on; never finishes.
    int Animate(float dt) override;
    void SetState(int s) override;
    void SetIntensity(float i) override;
    // Whatever the item's "UseParentVelocity".
    void SetParentVelocity(const gvector& v) override;

    Object* object = nullptr;
    std::string texture;
    float color[4] = {1, 1, 1, 1};
    int32_t renderlist = 0;
    uint8_t posted = 0;

protected:
    // The object's part of a frame while it is posted (the flare's envelope).
    virtual void Follow(float) {}
    // Hands the emitter's state, intensity and parent velocity to a new object.
    void Adopt(Object* o);
};

class FXContinuousTrailEmitter : public FXContinuousEmitter<ExhaustObj> {
public:
    explicit FXContinuousTrailEmitter(const FXInfoItem* item);
    FXContinuousTrailEmitter(const FXContinuousTrailEmitter& other) = default;
    void SetScale(float s) override;
    FXEmitter* Clone() override { return new FXContinuousTrailEmitter(*this); }

    float startdelay = 0, lifespan = 0.3f, numpersec = 150, deviation = 2, sizefactor = 1.2f;
    int32_t flags = 0;
    float exhaustspeed = 50;
    uint8_t degradationoverride = 0;
};

// An envelope shared by reference count among the clones of one flare emitter.
struct FXSharedEnvelope {
    ZREnvelope* envelope;
    int references;
};

class FXContinuousFlareEmitter : public FXContinuousEmitter<FlareObj> {
public:
    explicit FXContinuousFlareEmitter(const FXInfoItem* item);
    FXContinuousFlareEmitter(const FXContinuousFlareEmitter& other);
    ~FXContinuousFlareEmitter() override;
    void SetScale(float s) override;
    FXEmitter* Clone() override { return new FXContinuousFlareEmitter(*this); }
    void SetTimeOffset(float t) override { envelopetime = -t; }

    FXSharedEnvelope* alphaenvelope = nullptr;
    float lightcolor[3] = {1, 1, 1};
    float flickerrate = 0, size = 9;
    int32_t isadditive = 1;
    float cameraoffset = 0, ramptime = 0.5f, glow = 1;
    int32_t noglowpass = 0;
    float envelopetime = 0;
    float lightscale = 1, spotlightangle = 0;

protected:
    void Follow(float dt) override;
};

class FXContinuousTexLineEmitter : public FXContinuousEmitter<ExhaustTexLine> {
public:
    explicit FXContinuousTexLineEmitter(const FXInfoItem* item);
    FXContinuousTexLineEmitter(const FXContinuousTexLineEmitter& other) = default;
    void SetScale(float s) override;
    FXEmitter* Clone() override { return new FXContinuousTexLineEmitter(*this); }

    float length = 1, width = 0.5f;
};
