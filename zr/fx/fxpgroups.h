// Particle groups: the shared holders of the live particles of one group item of the effect
// database. Emitters only add particles; the group ages, moves, sizes, colours, lights and
// draws them once per frame (it sits in scene list 0 for its whole life).
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

class FXInfoItem;
class ZREnvelope;
struct FXMaterial;

// The effect-quality setting (rDoEffects, 0 to 3): the game's settings own it and hand the
// effect layer its address; without one the value is 3.
int FXEffectQuality();
void FXSetEffectQualitySource(const int32_t* setting);
bool FXEffectQualitySourceInstalled();

class FXParticleGroup : public ZRObject {
public:
    // Reads the keys every kind shares ("Material", "MatAgeScale", "Scale", "LightColor",
    // "LightScale").
    explicit FXParticleGroup(const FXInfoItem* item);
    // Groups are shared, never copied: the group itself.
    ZRObject* Clone() override { return this; }
    void Animate(float) override {}
    virtual void Init() {}
    virtual void AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity,
                             float scale, float age) = 0;
    virtual void Clear() = 0;

    FXMaterial* material = nullptr;
    gvector lightcolor{1, 1, 1};
    float lightscale = -1;
    float matagescale = 1;  // the reciprocal of "MatAgeScale"
    float scale = 1;
    uint8_t transparent = 0;
};

class FXSpriteParticles : public FXParticleGroup {
public:
    // Growth step of every per-particle array.
    static constexpr int kGrowth = 1024;

    struct Info {
        gvector velocity;
        gvector damping;
        float age;
        float scale;
        int32_t stamp;  // scene-clock time (ms) of the frame that last advanced it
    };

    explicit FXSpriteParticles(const FXInfoItem* item);
    ~FXSpriteParticles() override;

    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity, float scale,
                     float age) override;
    void Clear() override;

    void UpdateParticle(int i);
    void RemoveParticle(int i);
    // The size curve without an envelope at age t for a particle of scale 1.
    float CurveSize(float t) const;
    int GetCount() const { return m_prim.numitems; }

    Info* m_pinfo = nullptr;
    ZREnvelope* envelope = nullptr;
    bool envelopeevaluated = false;  // the envelope's output holds a value
    ZRLight** lights = nullptr;
    ZRPrimitive m_prim{};
    int capacity = 0;
    float sizeinitial = 1, sizepeak = 1, sizefinal = 1;
    float peaktime = 0, finaltime = 1;
    float velocitydamper = 0;
    int scaletype = 2;
    float k = 0;

private:
    void Grow();
};
