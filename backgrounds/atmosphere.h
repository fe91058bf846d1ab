// Planet atmospheres: two translucent shells around a background planet, an inner one on the
// surface and an outer band around the rim, coloured by single scattering of the background's
// first light (Rayleigh and Mie terms over a precomputed optical-depth table). The colour of
// every shell vertex is computed once on the CPU when the lights are set; drawing is a plain
// coloured mesh with an effect material.
#pragma once

#include <cstdint>

#include "zr/math/quaternion.h"
#include "backgrounds/skyobjects.h"
#include "zr/supervisor/scene/zrobject.h"

class FXMaterial;
struct ZRPrimitive;

// Optical depths by height (columns) and view angle (rows): 128 × 128 entries of four floats,
// 0 Rayleigh density at that height, 1 Rayleigh optical depth along the ray, 2 Mie density,
// 3 Mie optical depth. The entries are 64-byte aligned inside one allocation.
struct OpticalDepthTable {
    static constexpr int kSize = 128;
    static constexpr int kChannels = 4;

    OpticalDepthTable() = default;
    ~OpticalDepthTable();
    OpticalDepthTable(const OpticalDepthTable&) = delete;
    OpticalDepthTable& operator=(const OpticalDepthTable&) = delete;

    void Build(float innerRadius, float outerRadius, float rayleighScaleDepth, float mieScaleDepth);
    // Bilinear lookup at a height fraction (0 the surface, 1 the outer radius) and an angle
    // fraction (0 straight up, 1 straight down).
    void Lookup(float out[4], float heightFraction, float angleFraction) const;
    // The entry at a row (angle) and column (height).
    const float* Entry(int row, int column) const { return data + (size_t(row) * kSize + size_t(column)) * kChannels; }

    int width = 0;
    int height = 0;
    float* data = nullptr;  // inside block, aligned
    void* block = nullptr;

private:
    float* At(int row, int column) { return data + (size_t(row) * kSize + size_t(column)) * kChannels; }
};

// A star mesh of 16-byte vertices (position, packed colour): no texture coordinates.
class AtmosphereMesh : public StarMesh {
public:
    void CreateBuffers() override;
};

// A sphere band of rings × segments vertices between two latitudes (radians), as indexed
// triangles: forward, the first ring lies at latitude0 and each next (latitude1 - latitude0)
// / rings further; otherwise it starts at latitude1 and steps towards latitude0.
void BuildLatLongSphere(int segments, int rings, bool normals, bool texCoords, bool forward, ZRPrimitive* out,
                        float latitude0, float latitude1, float radius);

class PlanetAtmosphere : public ZRObject {
public:
    PlanetAtmosphere(const float colour[3], int rings, int segments, float innerRadius, float outerRadius);
    ~PlanetAtmosphere() override;

    ZRObject* Clone() override { return nullptr; }
    void Animate(float) override {}
    void Render(ZRGL* gl, int pass) override;
    void Post(int list) override;
    void Unpost(int list) override;

    // The planet's place relative to the viewer; builds the outer band facing the viewer.
    void SetPosition(const float p[3]);
    void SetOrientation(const quaternion& q);
    void SetLights(const float light1Pos[3], const float light1Col[3], const float light2Pos[3],
                   const float light2Col[3]);
    void Rebuild();
    void Scatter(float out[3], const float vertex[3], const OpticalDepthTable& table) const;

    int samples = 4;
    float kr = 0.0025f;
    float kr4pi = 0.031415928f;
    float km = 0.0025f;
    float km4pi = 0.031415928f;
    float eSun = 7.5f;
    float g = -0.75f;
    float innerRadius = 0;
    float outerRadius = 0;
    float scale = 0;
    float wavelength[3] = {0, 0, 0};
    float wavelength4[3] = {0, 0, 0};
    float rayleighScaleDepth = 0.25f;
    float mieScaleDepth = 0.1f;
    float lightDirection[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    quaternion innerOrientation{0, 0, 0, 1};
    quaternion outerOrientation{0, 0, 0, 1};
    FXMaterial* innerFxMaterial = nullptr;
    FXMaterial* outerFxMaterial = nullptr;
    ZRPrimitive* innerShell = nullptr;
    ZRPrimitive* outerShell = nullptr;
    AtmosphereMesh* innerMesh = nullptr;
    AtmosphereMesh* outerMesh = nullptr;
    float light1Position[3] = {0, 0, 0};
    float light2Position[3] = {0, 0, 0};
    float light1Colour[3] = {0, 0, 0};
    float light2Colour[3] = {0, 0, 0};
    float colour[3] = {0, 0, 0};
    int built = 0;

private:
    void ColourShell(ZRPrimitive* shell, const quaternion& orientation, const OpticalDepthTable& table);
    // The shell's material: the effect material's of that item, else the supervisor's of
    // that name (supervisorMaterial tells which, for the release).
    ZRMaterial* ShellMaterial(const char* itemName, FXMaterial** fx, bool* supervisorMaterial);
    bool innerOwnsRef = false;
    bool outerOwnsRef = false;
};
