// Camera-facing lines: ZRTexturedLine, a flat strip along a polyline that turns its face to
// the camera and keeps a minimum width on screen; ZRLightningLine, which re-shapes its inner
// points into a jagged bolt every frame; ZRTrailLine, the ageing ribbon a trail emitter
// feeds, which deletes itself once its newest point is too old. Every live trail line is
// kept in one registry so that a level change can delete them all.
#pragma once

#include <cstdint>
#include <map>

#include "zr/math/gvector.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

struct FXMaterial;
struct ZRMaterial;
class FXTrailEmitter;

class ZRTexturedLine : public ZRObject {
public:
    ZRTexturedLine(ZRMaterial* material, const gvector& start, const gvector& end, float width);
    ZRTexturedLine(ZRMaterial* material, const gvector& start, const gvector& end, int segments, float width);
    ZRTexturedLine(ZRMaterial* material, const gvector* points, int n, float width);
    ~ZRTexturedLine() override;

    ZRObject* Clone() override { return nullptr; }
    void Animate(float) override {}
    void Render(ZRGL* gl, int pass) override;

    // Point 0 = start, the others laid evenly up to end (n: the number of points to lay).
    void SetEndpoints(const gvector& start, const gvector& end, int n);
    // The points in use (at most the capacity); the texture coordinates follow.
    void SetPointCount(int n);
    int GetPointCount() const { return m_count; }
    const gvector& GetPoint(int i) const { return m_points[i]; }
    void SetPoint(int i, const gvector& p) { m_points[i] = p; }
    // The strip vertices (two per point, left then right).
    const gvector* GetVertices() const { return m_vertices; }

    gvector* m_vertices = nullptr;
    float* m_texcoords = nullptr;
    ZRPrimitive m_prim{};
    float m_width = 0;
    gvector* m_points = nullptr;
    int m_count = 0;
    int m_capacity = 0;

protected:
    // The pass rule: opaque materials in pass 0, translucent ones in the others.
    bool DrawsInPass(int pass) const;
    // The side vector of the segment from a to b seen from the camera, of the given length
    // (zero when the segment points at the camera).
    static gvector Side(const gvector& a, const gvector& b, const gvector& camera, float length);
    // Whether the segment lies wholly behind one plane of the supervisor's view frustum.
    static bool SegmentOutOfView(const gvector& a, const gvector& b);
    // Halves every inner vertex pair (they hold the edges of two segments).
    void AverageJoints();

private:
    void Allocate(int capacity);
    void BuildTexcoords();
};

class ZRLightningLine : public ZRTexturedLine {
public:
    ZRLightningLine(ZRMaterial* material, const gvector& start, const gvector& end, int segments, float width,
                    float jitter);
    ZRObject* Clone() override;
    // Re-jitters every inner point from the two end points.
    void Animate(float dt) override;
    void SetEndpoints(const gvector& start, const gvector& end);

    float m_jitter;
    gvector m_start;
    gvector m_end;

private:
    void Displace(int lo, int hi, float amplitude);
};

class ZRTrailLine : public ZRTexturedLine {
public:
    ZRTrailLine(FXMaterial* material, const gvector* points, int capacity, float widthInitial, float widthPeak,
                float widthFinal, float peakTime, float finalTime);
    ~ZRTrailLine() override;
    ZRObject* Clone() override;
    // Ages the points; drops those past the age limit; deletes itself when none is left.
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void Post(int list) override { ZRObject::Post(list); }
    void Unpost(int list) override;

    // A new newest point (the oldest falls off when the line is full).
    void AddPoint(const gvector& p);
    // Moves the newest point (it stays age 0).
    void SetHead(const gvector& p);
    // The width of a point of that age.
    float WidthAt(float age) const;
    float GetAge(int i) const { return m_ages[i]; }

    float m_finaltime;
    float m_agelimit;
    float* m_ages = nullptr;
    float m_widthinitial, m_widthpeak, m_widthfinal;
    float m_peaktime;
    float m_time = 0;
    FXMaterial* m_fxmaterial;
    float* m_colors = nullptr;

private:
    // Leaves the registry; the emitter that fed the line forgets it.
    void Forget();
};

// Every live trail line with the emitter that feeds it (null once that emitter is gone).
std::map<ZRTrailLine*, FXTrailEmitter*>& TrailLineRegistry();
// Unposts and deletes every registered trail line and empties the registry.
void DestroyAllTrailLines();
