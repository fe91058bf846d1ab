// Particle fields: a box around the viewer filled with small objects (tumbling debris meshes,
// small effect events, soft nebula puffs). The box moves with the camera: every wrap interval
// the objects that left it on one side are put back on the other, so the viewer flies through
// an endless field that is never regenerated. The space-junk level chooses how many of the
// objects are animated and drawn. Nebula puffs draw through the shared particle sprite batch
// (zr/fx/fxparticles.h).
#pragma once

#include <cstdint>

#include "zr/supervisor/scene/zrobject.h"

class FXEvent;
class FXInfoItem;
class ZRMeshObject;
struct ZRMaterial;
struct ParticleSpriteBatch;

// The settings the fields follow, bound by the client: rDoSpaceJunk (0..3, unbound reads 2)
// and whether the in-space view is active (unbound: active).
void BindParticleFieldSettings(const int32_t* spaceJunk, bool (*spaceViewActive)());
int GetSpaceJunkSetting();

// One object of a field.
class ParticleFieldObject : public ZR3DObject {
public:
    ParticleFieldObject() = default;
    ParticleFieldObject(const ParticleFieldObject& other) : ZR3DObject(other) {}
    virtual void SetColor(const float rgba[4]) = 0;
};

// A debris mesh of an object list row (word 0 the mesh file, word 1 the mesh name).
class MeshParticleObject : public ParticleFieldObject {
public:
    MeshParticleObject(const char* meshFile, const char* meshName);
    MeshParticleObject(const MeshParticleObject& other);
    ~MeshParticleObject() override;
    ZRObject* Clone() override { return new MeshParticleObject(*this); }
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void SetColor(const float*) override {}

    ZRMeshObject* meshObject = nullptr;  // owned
};

// A small effect event; its intensity grows with the distance from the camera.
class FXEventParticleObject : public ParticleFieldObject {
public:
    FXEventParticleObject(const char* effectName, float distanceScale);
    FXEventParticleObject(const FXEventParticleObject& other);
    ~FXEventParticleObject() override;
    ZRObject* Clone() override { return new FXEventParticleObject(*this); }
    void Animate(float dt) override;
    // The event's particles draw through their particle groups.
    void Render(ZRGL*, int) override {}
    void SetColor(const float*) override {}

    FXEvent* event = nullptr;  // owned
    float distanceScale = 0;
};

// A soft nebula puff of an effect database item: six crossed billboards faded by distance.
class FXNebulaParticleObject : public ParticleFieldObject {
public:
    explicit FXNebulaParticleObject(FXInfoItem* item);
    FXNebulaParticleObject(const FXNebulaParticleObject& other);
    ~FXNebulaParticleObject() override;
    ZRObject* Clone() override { return new FXNebulaParticleObject(*this); }
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void SetColor(const float rgba[4]) override;
    // The fade weight of a puff at distance x from the camera.
    float GetFade(float x) const;

    float inner = 0;
    float outer = 100;
    float radius = 100;
    float angle = 0;
    float rotation = 0;
    float spin = 0;
    float colour[4] = {1, 1, 1, 1};
    ZRMaterial* material = nullptr;  // the shared "nebulamat"
};

class ParticleField : public ZRObject {
public:
    // The largest count a field is built with (each object is an allocation of its own).
    static constexpr unsigned kMaxObjects = 10000;

    ParticleField(const char* name, unsigned count, const float box[3], int gridPlacement, bool noDistanceFade,
                  float wrapInterval);
    ParticleField(const ParticleField& other);
    ~ParticleField() override;

    ZRObject* Clone() override { return new ParticleField(*this); }
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void SetColor(const float rgba[4]);
    // How many of the objects are animated and drawn at the current space-junk level.
    unsigned GetShare() const;

    ParticleFieldObject** objects = nullptr;
    unsigned count = 0;
    int minShare = 0;
    float box[3] = {0, 0, 0};
    float wrapInterval = 0.25f;
    float wrapTime = 0;
    int gridPlacement = 0;
    int nebula = 0;

private:
    // The random start position of object i (grid indices advanced when grid-placed).
    gvector DrawPosition(int g, int& ix, int& iy, int& iz) const;
};
