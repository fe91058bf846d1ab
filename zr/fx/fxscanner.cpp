/*
 * Builds and draws two untextured translucent shapes from geometry they hold themselves. The
 * scanner computes its sector once, then each Animate moves only the free end of one line and
 * advances the tilt that Render turns into a rotation; when the tilt completes, it detaches and
 * unposts itself. The polygon instead builds its primitives on demand in Render, pointing them
 * straight into its point list, so they hold only until that list changes.
 */
#include "zr/fx/fxscanner.h"

#include <cmath>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"

namespace {
constexpr float kDegrees = 0.017453292f;

ZRMaterial PlainMaterial(float r, float g, float b, float a)
{
    ZRMaterial m;
    m.diffuse = gcolor(r, g, b, a);
    m.specular = gcolor(0, 0, 0, 0);
    m.objectcolor = gcolor(0, 0, 0, 0);
    m.flags = 7;
    return m;
}

void SetMaterial(ZRGL* gl, ZRMaterial* m) { gl->SetMaterial(g_supervisor ? g_supervisor->LoadMaterialTextures(m) : m); }
}  // namespace

ZRScannerEffect::ZRScannerEffect(float radius, float sectorAngle, float tiltAngle)
    : m_fillmaterial(PlainMaterial(0, 0.7f, 0, 0.5f)), m_linematerial(PlainMaterial(0, 1, 0, 1)),
      m_sectorangle(sectorAngle), m_tiltangle(tiltAngle), m_radius(radius)
{
    visible = 0;
    m_fill.material = &m_fillmaterial;
    m_fill.type = ZRPRIM_TRIFAN;
    m_fill.numitems = 16;
    m_fill.positions = new float[16 * 3]();
    m_fill.texcoords = new float[16 * 2]();
    // The 16 fan points are the centre (left at zero), eight arc points from one edge to the
    // other, then seven back again. The return trip has the opposite winding, giving the sector
    // faces on both sides. With 70 degrees the step is 10.
    const float step = sectorAngle / 7;
    for (int k = 0; k <= 7; k++) {
        const gvector p = ArcPoint(-sectorAngle / 2 + float(k) * step);
        std::copy(&p.x, &p.x + 3, m_fill.positions + 3 * (1 + k));
    }
    for (int k = 1; k <= 7; k++) {
        const gvector p = ArcPoint(sectorAngle / 2 - float(k) * step);
        std::copy(&p.x, &p.x + 3, m_fill.positions + 3 * (8 + k));
    }
    m_lines.material = &m_linematerial;
    m_lines.type = ZRPRIM_LINES;
    m_lines.numitems = 6;
    // Three segments from the centre: two fixed edges and the sweeping line. Points 0, 2 and 4
    // stay zero; Animate rewrites only point 5, at offset 15.
    m_lines.positions = new float[6 * 3]();
    const gvector first = ArcPoint(-sectorAngle / 2), last = ArcPoint(sectorAngle / 2);
    std::copy(&first.x, &first.x + 3, m_lines.positions + 3);
    std::copy(&last.x, &last.x + 3, m_lines.positions + 9);
    std::copy(&last.x, &last.x + 3, m_lines.positions + 15);
}

ZRScannerEffect::~ZRScannerEffect()
{
    delete[] m_fill.positions;
    delete[] m_fill.texcoords;
    delete[] m_lines.positions;
}

// Zero degrees lies on +z and positive angles turn toward +x, in the plane y = 0.
gvector ZRScannerEffect::ArcPoint(float degrees) const
{
    const float t = degrees * kDegrees;
    return gvector(m_radius * std::sin(t), 0, m_radius * std::cos(t));
}

void ZRScannerEffect::Animate(float dt)
{
    ZR3DObject::Animate(dt);
    m_sweep += dt;
    if (m_sweep >= 1)
        m_sweep -= 1;
    m_tilt += dt;
    // One full tilt ends the showing. Unpost also restarts both counters, so the line computed
    // below is then back at the first edge.
    if (m_tilt >= 1) {
        m_tilt -= 1;
        if (parent)
            parent->RemoveChild(this);
        if (m_post != -1)
            Unpost(0);
    }
    // For a 60 degree sector, a sweep of 0.25 puts the line at -15 degrees.
    const gvector p = ArcPoint(m_sectorangle * m_sweep - m_sectorangle / 2);
    std::copy(&p.x, &p.x + 3, m_lines.positions + 15);
}

void ZRScannerEffect::Render(ZRGL* gl, int pass)
{
    if (pass == 0 || gl->IsEnabled(ZRGL_ENABLE(22)) != 0)
        return;
    gvector pos;
    quaternion orient(0, 0, 0, 1);
    GetWorldTransform(&pos, &orient);
    gl->PushMatrix();
    gl->TranslateMatrix(pos);
    gl->RotateMatrix(orient);
    // Applied after the orientation, so the fan tilts about its own x axis; a range of 20 runs
    // from -10 to 10.
    gl->RotateEulerMatrix(TiltDegrees() * kDegrees, gvector(1, 0, 0));
    SetMaterial(gl, &m_fillmaterial);
    gl->RenderPrimitive(&m_fill, 1);
    SetMaterial(gl, &m_linematerial);
    gl->RenderPrimitive(&m_lines, 1);
    gl->PopMatrix();
}

void ZRScannerEffect::Post(int list)
{
    ZRObject::Post(list);
    if (!parent)
        EnableUpdates();
    Restart();
}

void ZRScannerEffect::Unpost(int list)
{
    ZRObject::Unpost(list);
    if (!parent)
        DisableUpdates();
    Restart();
}

ZRPolygonEffect::ZRPolygonEffect()
{
    visible = 0;
    m_fillmaterial = PlainMaterial(0, 0, 0, 0);
    m_fillmaterial.flags = 0;
    m_outlinematerial = m_fillmaterial;
}

ZRPolygonEffect::~ZRPolygonEffect() { Unclose(); }

// Drops the last point whenever m_closed is set, so the closing copy must still be last at that
// time.
void ZRPolygonEffect::Unclose()
{
    if (m_closed) {
        m_points.pop_back();
        m_closed = 0;
    }
    delete[] m_fill.texcoords;
    m_fill.texcoords = nullptr;
}

void ZRPolygonEffect::SetColor(float r, float g, float b, float a)
{
    m_fillmaterial.diffuse = gcolor(r, g, b, a);
    m_outlinematerial.diffuse = gcolor(r, g, b, 1);
}

void ZRPolygonEffect::Render(ZRGL* gl, int pass)
{
    if (m_points.empty())
        return;
    if (!m_built) {
        Unclose();
        const int n = int(m_points.size());
        if (n > 0) {
            m_fillmaterial.flags = m_outlinematerial.flags = 7;
            // Append before taking addresses, since growth can move the storage. Four corners give
            // a fan of 4 points and a strip of 5 that returns to the start.
            m_points.push_back(m_points.front());
            m_closed = 1;
            m_fill.material = &m_fillmaterial;
            m_fill.type = ZRPRIM_TRIFAN;
            m_fill.numitems = n;
            m_fill.positions = &m_points[0].x;
            m_fill.texcoords = new float[2 * size_t(n)]();
            m_outline.material = &m_outlinematerial;
            m_outline.type = ZRPRIM_LINESTRIP;
            m_outline.numitems = n + 1;
            m_outline.positions = &m_points[0].x;
            m_built = 1;
        }
    }
    if (pass == 0 || gl->IsEnabled(ZRGL_ENABLE(22)) != 0)
        return;
    SetMaterial(gl, &m_fillmaterial);
    gl->RenderPrimitive(&m_fill, 1);
    SetMaterial(gl, &m_outlinematerial);
    gl->RenderPrimitive(&m_outline, 1);
}
