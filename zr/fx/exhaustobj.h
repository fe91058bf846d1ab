// The continuous effect objects besides the flare: ExhaustObj, the trail of glowing points a
// moving emitter leaves (engine exhaust), and ExhaustTexLine, the beam along the emitter's
// axis whose length and brightness follow the intensity.
#pragma once

#include <cstdint>
#include <string>

#include "zr/fx/flareobj.h"
#include "zr/supervisor/mesh/zrprimitive.h"

class ZRTexturedLine;

// The blending and trail bits of a trail item's flag keys.
enum : int32_t {
    MAT_ADDITIVE = 1,
    MAT_ALPHA = 2,
    TRAIL_GROW = 4,
    TRAIL_SHRINK = 8,
    TRAIL_FADEOUT = 16,
    TRAIL_FADEIN = 32,
    TRAIL_GROWFAST = 64,
    TRAIL_GROWSLOW = 128,
    MAT_PREMUL = 256,
};

struct ExhaustSettings {
    float color[4] = {1, 1, 1, 1};
    int32_t flags = 0;
    const char* texture = "";
    bool degradationoverride = false;
    float startdelay = 0;
    float lifespan = 0.3f;
    float numpersec = 150;
    float deviation = 2;
    float sizefactor = 1.2f;
    float exhaustspeed = 50;
    float scale = 1;
};

class ExhaustObj : public GEffect {
public:
    explicit ExhaustObj(const ExhaustSettings& settings);
    ~ExhaustObj() override;
    ExhaustObj(const ExhaustObj&) = delete;
    ExhaustObj& operator=(const ExhaustObj&) = delete;

    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    // The capacity of a trail of those settings: (Lifespan + StartDelay) × NumPerSec × 1.5,
    // truncated, at least 1.
    static int Capacity(float lifespan, float startdelay, float numpersec);

    float* positions = nullptr;
    float* velocities = nullptr;
    float* colours = nullptr;
    float* lives = nullptr;
    float* sizes = nullptr;
    int count = 0;
    ZRPrimitive primitive{};
    ZRMaterial* material = nullptr;
    std::string texturename;
    float lifespan, deviation, sizefactor, startdelay, numpersec;
    int32_t flags;
    float alpha;
    float exhaustspeed;
    float accumulator = 0;
    int capacity;
    gvector prevposition{0, 0, 0};
    gvector prevparentvelocity{0, 0, 0};
    int32_t prevvalid = 0;
    float k;
    float cameradistance = 0;
    uint8_t degradationoverride;

private:
    void UpdatePoints(float dt);
    void Emit(float dt);
};

class ExhaustTexLine : public GEffect {
public:
    ExhaustTexLine(const char* texture, const float color[4], float length, float width, float scale);
    ~ExhaustTexLine() override;
    ExhaustTexLine(const ExhaustTexLine&) = delete;
    ExhaustTexLine& operator=(const ExhaustTexLine&) = delete;

    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;

    ZRMaterial* material = nullptr;
    ZRTexturedLine* line = nullptr;
    float length;
    float alpha;
};
