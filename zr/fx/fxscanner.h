// Two scene objects that game objects build without the effect database: the scanner fan a
// ship shows for one second while it scans (a green sector with a sweeping line that tilts
// once across its range), and the filled, outlined polygon of a polygon zone. Both carry
// their own materials and primitives and draw without textures in the translucent stage.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

class ZRScannerEffect : public ZR3DObject {
public:
    // radius: the fan's length; sectorAngle: its full opening (degrees); tiltAngle: the full
    // range of the tilt (degrees).
    ZRScannerEffect(float radius, float sectorAngle, float tiltAngle);
    ~ZRScannerEffect() override;
    ZRObject* Clone() override { return new ZRScannerEffect(m_radius, m_sectorangle, m_tiltangle); }
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void Post(int list) override;
    void Unpost(int list) override;
    // Starts a new one-second scan.
    void Restart() { m_sweep = m_tilt = 0; }
    // The current tilt about x in degrees.
    float TiltDegrees() const { return m_tiltangle * m_tilt - m_tiltangle / 2; }

    ZRMaterial m_fillmaterial;
    ZRMaterial m_linematerial;
    ZRPrimitive m_fill{};
    ZRPrimitive m_lines{};
    float m_sweep = 0;
    float m_tilt = 0;
    float m_sectorangle;
    float m_tiltangle;
    float m_radius;

private:
    gvector ArcPoint(float degrees) const;
};

class ZRPolygonEffect : public ZR3DObject {
public:
    ZRPolygonEffect();
    ~ZRPolygonEffect() override;
    ZRObject* Clone() override { return new ZRPolygonEffect; }
    void Render(ZRGL* gl, int pass) override;
    // Fill (r, g, b, a), outline (r, g, b, 1).
    void SetColor(float r, float g, float b, float a);
    // The zone writes the corner points itself and clears built after every change.
    std::vector<gvector>& Points() { return m_points; }

    uint8_t m_built = 0;
    uint8_t m_closed = 0;
    std::vector<gvector> m_points;
    ZRMaterial m_fillmaterial;
    ZRMaterial m_outlinematerial;
    ZRPrimitive m_fill{};
    ZRPrimitive m_outline{};

private:
    void Unclose();
};
