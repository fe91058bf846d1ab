// Particle groups: the shared holders of the live particles of one group item of the effect
// database. Emitters only add particles; the group ages, moves, sizes, colours, lights and
// draws them once per frame (it sits in scene list 0 for its whole life).
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

class FXEmitter;
class FXInfoItem;
class FXInfoList;
class ZREnvelope;
class ZRMeshObject;
class ZRTexturedLine;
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

// The size curve of the solid, line and mesh kinds without an envelope: the stage before the
// peak up to PeakTime, the one after it beyond; ScaleType 2 shapes the fraction with a square
// root, 1 with a square, every other value leaves it linear.
float FXStageCurve(float t, float peaktime, float finaltime, int scaletype, float initial, float peak,
                   float final);

// Spheres: the shared sphere meshes, scaled to the particle's size, the detail level chosen
// from the camera distance.
class FXSphereParticles : public FXParticleGroup {
public:
    static constexpr int kGrowth = 256;

    struct Info {
        gvector position;
        gvector velocity;
        quaternion orientation;
        gvector damping;
        gvector angularvelocity;
        float age;
        float scale;
        int32_t stamp;
    };

    explicit FXSphereParticles(const FXInfoItem* item);
    ~FXSphereParticles() override;

    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity, float scale,
                     float age) override;
    void Clear() override { count = 0; }

    // The particle's size at its age (its record scale applied).
    float Size(const Info& r);
    // The detail level of a particle of size s at distance d: 3 for size 0, else the
    // truncated quotient limited to 0..3.
    static int DetailLevel(float distance, float detail, float s, int divisor);
    int GetCount() const { return count; }

    Info* m_pinfo = nullptr;
    ZREnvelope* envelope = nullptr;
    int capacity = 0;
    int count = 0;
    float detail = 1;
    float sizeinitial = 1, sizepeak = 1, sizefinal = 1;
    float peaktime = 0, finaltime = 1;
    float velocitydamper = 0;
    gvector rotation{0, 0, 0};
    gvector minangularvelocity{0, 0, 0};
    gvector maxangularvelocity{0, 0, 0};
    int scaletype = 2;

protected:
    // The envelope evaluated at t (once per distinct age).
    void EvaluateEnvelope(float t);
    // Draws the primitive through the material's passes at the particle's age.
    void DrawPasses(ZRGL* gl, ZRPrimitive* prim, float age, int mode);
    // Removes particle i (the last record moves into its slot).
    void RemoveParticle(int i);
    bool envelopeevaluated = false;
};

// Cylinders and cones along the particle's direction, lit by four lights each when the
// group has a light scale.
class FXCylinderParticles : public FXSphereParticles {
public:
    explicit FXCylinderParticles(const FXInfoItem* item);
    ~FXCylinderParticles() override;

    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity, float scale,
                     float age) override;
    void Clear() override;
    // Length, radius and second radius at the particle's age (record scale applied).
    void Evaluate(const Info& r, float* length, float* radius, float* radius2);

    ZRLight** lights = nullptr;
    float lengthinitial = 1, lengthpeak = 1, lengthfinal = 1;
    float radius2initial = 1, radius2peak = 1, radius2final = 1;
    uint8_t cone = 0;
};

// Two-sided squares, oriented and scaled.
class FXPlaneParticles : public FXSphereParticles {
public:
    explicit FXPlaneParticles(const FXInfoItem* item) : FXSphereParticles(item) {}
    void Render(ZRGL* gl, int pass) override;
};

// Camera-facing streaks from each particle's birth point to where it is now, all drawn
// through the group's one line.
class FXTextureLineParticles : public FXParticleGroup {
public:
    static constexpr int kGrowth = 256;

    struct Info {
        gvector birth;
        gvector current;
        gvector velocity;
        gvector damping;
        float age;
        float scale;
        int32_t stamp;
    };

    explicit FXTextureLineParticles(const FXInfoItem* item);
    ~FXTextureLineParticles() override;

    void Init() override;
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity, float scale,
                     float age) override;
    void Clear() override { count = 0; }
    float Size(const Info& r);
    int GetCount() const { return count; }

    ZRTexturedLine* line = nullptr;
    int capacity = 0;
    int count = 0;
    Info* m_pinfo = nullptr;
    ZREnvelope* envelope = nullptr;
    float sizeinitial = 1, sizepeak = 1, sizefinal = 1;
    float peaktime = 0, finaltime = 1;
    float velocitydamper = 0;
    int scaletype = 2;

private:
    bool envelopeevaluated = false;
};

// Tumbling mesh objects of their own, each picked at random from the group's object list.
class FXMeshObjectParticles : public FXParticleGroup {
public:
    static constexpr int kGrowth = 128;

    struct Info {
        ZRMeshObject* object;
        gvector position;
        gvector velocity;
        gvector damping;
        gvector angularvelocity;
        float age;
        float scale;
        int32_t stamp;
    };

    explicit FXMeshObjectParticles(const FXInfoItem* item);
    ~FXMeshObjectParticles() override;

    void Animate(float dt) override;
    void Render(ZRGL*, int) override {}
    void AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity, float scale,
                     float age) override;
    void Clear() override;
    int GetCount() const { return count; }

    Info* m_pinfo = nullptr;
    FXInfoList* objectlist = nullptr;
    int capacity = 0;
    int count = 0;
    float maxangularvelocity = 0;
    float sizeinitial = 1, sizepeak = 1, sizefinal = 1;
    float peaktime = 0, finaltime = 1;
    float velocitydamper = 0;
    int scaletype = 2;

private:
    void Remove(int i);
};

// Particles that carry an emitter of their own, emitting into other groups as they fly.
class FXEmitterParticles : public FXParticleGroup {
public:
    static constexpr int kGrowth = 256;

    struct Info {
        gvector position;
        gvector velocity;
        gvector damping;
        float age;
        float scale;
        FXEmitter* emitter;
        int32_t stamp;
    };

    explicit FXEmitterParticles(const FXInfoItem* item);
    ~FXEmitterParticles() override;

    void Animate(float dt) override;
    void Render(ZRGL*, int) override {}
    void AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity, float scale,
                     float age) override;
    void Clear() override;
    int GetCount() const { return count; }

    const char* emittername = nullptr;
    const FXInfoItem* emitteritem = nullptr;
    FXInfoList* emitterlist = nullptr;
    Info* m_pinfo = nullptr;
    int capacity = 0;
    int count = 0;
    float velocitydamper = 0;
    float finaltime = 1;

private:
    void Remove(int i);
};
