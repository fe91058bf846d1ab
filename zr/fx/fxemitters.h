// Emitters: the active part of an effect event. One emitter per emitter item of the effect,
// placed every frame at the event's position, decides when and where particles are born and
// hands them to the shared particle groups (or, for a trail emitter, points to its ribbon).
// The effect manager keeps one prototype per item; every event gets clones.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class FXInfoItem;
class FXParticleGroup;
class FXEvent;
class ZRTrailLine;
struct FXMaterial;

class FXEmitter {
public:
    explicit FXEmitter(const FXInfoItem* item);
    FXEmitter(const FXEmitter& other);
    FXEmitter& operator=(const FXEmitter&) = delete;
    virtual ~FXEmitter() = default;

    virtual void SetScale(float eventScale) = 0;
    virtual FXEmitter* Clone() = 0;
    // 1 while the emitter may still emit, 0 once it has finished.
    virtual int Animate(float dt) = 0;
    virtual void SetState(int s) { state = s; }
    virtual void SetIntensity(float i) { intensity = i; }
    virtual void SetTimeOffset(float) {}
    virtual void SetParentVelocity(const gvector& v)
    {
        if (useparentvelocity)
            parentvelocity = v;
    }

    quaternion orientation{0, 0, 0, 1};
    gvector position{0, 0, 0};
    gvector parentvelocity{0, 0, 0};
    float scale = 1;
    float intensity = 1;
    int32_t state = 1;
    bool useparentvelocity = false;
};

// The emission clock that particle and planar emitters share: delay, duration (0 one burst,
// -1 endless), the time to the next particle and the frame fractions of the last count.
struct FXEmissionClock {
    float timetonext = 0;
    float duration = 0;
    float delay = 0;

    enum Result { kWaiting, kFinished, kEmit };
    // Counts this frame's particles for the two rates; rates at or below 0 count none.
    Result Count(float dt, float rateMin, float rateMax, int* count, float* first, float* last);
    // The frame fraction of particle i of n.
    static float Fraction(int i, int n, float first, float last);
};

// The emitter item's group list ("PGroup": names separated by blanks); names that are no
// group are skipped.
std::vector<FXParticleGroup*> FXReadGroups(const FXInfoItem* item);

// What the particle and planar emitters share: the groups they feed, the rates, the emission
// clock, the age offset and the speeds and offsets with their unscaled values.
class FXSpawningEmitter : public FXEmitter {
public:
    explicit FXSpawningEmitter(const FXInfoItem* item);
    FXSpawningEmitter(const FXSpawningEmitter& other);
    // scale = event scale × "Scale"; the speeds and offsets follow it.
    void SetScale(float s) override;

    std::vector<FXParticleGroup*> groups;
    float minspeed = 0, maxspeed = 0;
    float pps = 1, ppsmax = 1;
    FXEmissionClock clock;
    float ageoffset = 0;
    float particleagerate = 0;
    bool degradationoverride = false;
    float minoffset = 0, maxoffset = 0;
    float itemscale = 1, baseminspeed = 0, basemaxspeed = 0, baseminoffset = 0, basemaxoffset = 0;

protected:
    // This frame's count and frame fractions, the age offset moved on and the orientation's
    // rows: -1 when particles may be made, else the result of the frame (1 waiting for the
    // delay, 0 finished).
    int BeginFrame(float dt, float rateMin, float rateMax, int* count, float* first, float* last, float rows[9]);
};

class FXParticleEmitter : public FXSpawningEmitter {
public:
    explicit FXParticleEmitter(const FXInfoItem* item);
    FXParticleEmitter(const FXParticleEmitter& other);
    FXEmitter* Clone() override { return new FXParticleEmitter(*this); }
    int Animate(float dt) override;

    float cosminangle = 1, cosmaxangle = -1;
    float deviation = 0;
    float converge = 0;
    gvector prevpos, prevpos2, prevpv, prevpv2;
    int32_t history = 0;
};

class FXPlanarEmitter : public FXSpawningEmitter {
public:
    explicit FXPlanarEmitter(const FXInfoItem* item);
    FXPlanarEmitter(const FXPlanarEmitter& other);
    void SetScale(float s) override;
    FXEmitter* Clone() override { return new FXPlanarEmitter(*this); }
    int Animate(float dt) override;

    float minradius = 0, maxradius = 0;
    float baseminradius = 0, basemaxradius = 0;
};

// What the multi and event emitters share: the name of what they start ("EventName"), the
// delay before it starts, the time since the event began and the item's "Scale".
class FXNestingEmitter : public FXEmitter {
public:
    explicit FXNestingEmitter(const FXInfoItem* item);
    FXNestingEmitter(const FXNestingEmitter& other);
    ~FXNestingEmitter() override;

    char* eventname = nullptr;
    float delay = 0;
    float elapsed = 0;
    float itemscale = 1;

protected:
    // Counts the time; true once the delay has passed.
    bool Started(float dt)
    {
        elapsed += dt;
        return elapsed >= delay;
    }
};

class FXMultiEmitter : public FXNestingEmitter {
public:
    explicit FXMultiEmitter(const FXInfoItem* item) : FXNestingEmitter(item) {}
    FXMultiEmitter(const FXMultiEmitter& other) : FXNestingEmitter(other) {}
    ~FXMultiEmitter() override;
    void SetScale(float s) override;
    FXEmitter* Clone() override { return new FXMultiEmitter(*this); }
    int Animate(float dt) override;
    void SetParentVelocity(const gvector& v) override;

    FXEmitter* child = nullptr;
};

class FXEventEmitter : public FXNestingEmitter {
public:
    explicit FXEventEmitter(const FXInfoItem* item) : FXNestingEmitter(item) {}
    FXEventEmitter(const FXEventEmitter& other) : FXNestingEmitter(other) {}
    ~FXEventEmitter() override;
    void SetScale(float s) override;
    FXEmitter* Clone() override { return new FXEventEmitter(*this); }
    int Animate(float dt) override;
    void SetParentVelocity(const gvector& v) override;

    FXEvent* child = nullptr;
};

class FXTrailEmitter : public FXEmitter {
public:
    explicit FXTrailEmitter(const FXInfoItem* item);
    FXTrailEmitter(const FXTrailEmitter& other);
    ~FXTrailEmitter() override;
    void SetScale(float s) override;
    FXEmitter* Clone() override { return new FXTrailEmitter(*this); }
    // Never finishes.
    int Animate(float dt) override;
    // The line tells its emitter when it leaves the scene: the emitter stops feeding it.
    void ForgetLine(ZRTrailLine* l)
    {
        if (line == l)
            line = nullptr;
    }

    ZRTrailLine* line = nullptr;  // not owned
    FXMaterial* material = nullptr;
    float interval = 1;
    int pointcount = 1;
    float timetonext = 0;
    float delay = 0;
    float sizeinitial = 1, sizepeak = 1, sizefinal = 1;
    float peaktime = 1, finaltime = 1;
    float itemscale = 1;

private:
    // Hands the current line to the registry without an emitter (it fades on its own).
    void ReleaseLine();
};
