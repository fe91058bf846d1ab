// The n-gon: a fixed object that shows a coloured flat polygon (a zone outline) through the
// points its network state carries.
#pragma once

#include <cstdint>
#include <vector>

#include "oeobjects/fixedobject.h"
#include "zr/fx/fxscanner.h"

class EncodeBuffer;
class ParameterTable;

class NGon : public FixedObject {
public:
    explicit NGon(ParameterTable* params);
    // No vertices, no collision shape, no parent, no mass.
    NGon(const NGon& other);
    ~NGon() override;
    NGon& operator=(const NGon&) = delete;

    Object* Clone() override { return new NGon(*this); }
    // The polygon shows while the n-gon is in the world.
    void EnterWorld() override;
    void LeaveWorld() override;
    // The time, vertex 0, the colour bytes, the count and the other vertices (no motion).
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;

    const std::vector<gvector>& GetVertices() const { return m_vertices; }
    const float* GetColor() const { return m_color; }
    ZRPolygonEffect& GetPolygon() { return m_polygon; }

private:
    void NoShape();

    ZRPolygonEffect m_polygon;
    float m_color[4] = {0, 0, 0, 0};
    std::vector<gvector> m_vertices;
};
