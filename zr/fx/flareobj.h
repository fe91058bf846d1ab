// Continuous effect objects: GEffect, the scene object an effect event keeps alive while it
// lives, and FlareObj, a camera-facing flare sprite (with an optional light) drawn through the
// flare batcher.
#pragma once

#include <cstdint>

#include "zr/supervisor/scene/zrobject.h"

struct ZRMaterial;

class GEffect : public ZR3DObject {
public:
    GEffect() = default;
    GEffect(const GEffect& other) = default;
    ZRObject* Clone() override { return nullptr; }

    gvector parentvelocity{0, 0, 0};
    int32_t state = 1;      // -1 hides the object
    float intensity = 1.0f; // never negative
    float effectscale = 1.0f;
};

struct FlareSettings {
    const char* texture = "";
    float color[4] = {1, 1, 1, 1};
    int additive = 0;
    int noglowpass = 0;
    float lightcolor[3] = {1, 1, 1};
    float size = 1;
    float flickerrate = 0;
    float spotlightangle = 0;
    float cameraoffset = 0;
    float ramptime = 1;
    float glow = 1;
    float scale = 1;
    float lightscale = 0;
};

class FlareObj : public GEffect {
public:
    explicit FlareObj(const FlareSettings& settings);
    ~FlareObj() override;
    ZRObject* Clone() override;
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void Post(int list) override;
    void Unpost(int list) override;

    ZRMaterial* material = nullptr;
    ZRLight* light = nullptr;
    float color[4] = {1, 1, 1, 1};  // a is the current alpha
    float lightcolor[3] = {1, 1, 1};
    float basealpha = 1, targetalpha = 1;
    float size = 1;
    float ramprate = 1;
    float flickerrate = 0;
    float cameraoffset = 0;
    float glow = 1;
    float currentsize = 1;
    float lightscale = 0;
    float spotlightangle = 0;
    int32_t noglowpass = 0;
    uint8_t ownsmaterial = 1;
    uint8_t transparent = 0;

private:
    FlareObj(const FlareObj& other);
    // The light's reach: 10 for the 1.57 spot, else current size × 6 × LightScale.
    float LightRange() const;
    // The flare's world place (its parent's transform applied when it has one).
    void WorldPlace(gvector* pos, quaternion* orient) const;
    // The light's colour factor, position, orientation, range and attenuation.
    void PlaceLight(float f);
};
