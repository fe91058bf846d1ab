/*
 * Builds camera-facing triangle strips from polylines and draws them. When drawn, each segment
 * gets a side vector, its two ends are offset by it into vertex pairs, pairs shared by two
 * segments are averaged, and the strip goes to the renderer unless no segment is in view. The
 * lightning line moves its inner points before that step; the trail line ages its points and
 * derives width, colour and texture position from age. Trail lines share a registry with their
 * emitters, and unposting or deleting a line takes it out, which matters because a trail line can
 * delete itself while being animated.
 */
#include "zr/fx/fxlines.h"

#include <cmath>
#include <cstring>

#include "zr/fx/fxemitters.h"
#include "zr/fx/fxmaterial.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/utils/zrrandom.h"

// The renderer gets the vertices as a bare float pointer, so a gvector must be three packed floats
// without padding.
static_assert(sizeof(gvector) == 3 * sizeof(float));

namespace {
constexpr ZRGL_RenderEyeTypes kEye = ZRGL_RenderEyeTypes(2);

float Dot(const gvector& a, const gvector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
gvector Cross(const gvector& a, const gvector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The combined projection × view × model matrix and the minimum half width on screen.
struct ScreenWidth {
    zrmatrix c;
    float m;

    explicit ScreenWidth(ZRGL* gl)
    {
        zrmatrix p, v, model, pv;
        gl->GetProjectionMatrix(kEye, p);
        gl->GetViewMatrix(kEye, v);
        gl->GetModelMatrix(model);
        multmat(p, v, pv);
        multmat(pv, model, c);
        const int w = GetHMDXViewport();
        // A viewport 700 wide gives 3.5 / 700 = 0.005. A width of zero gives 0, which turns the
        // widening off, since no squared distance is below it.
        m = w > 0 ? 3.5f / float(w) : 0.0f;
    }
    // The edge points at p with side vector s, widened to the minimum on screen.
    void Edges(const gvector& p, gvector s, gvector* a, gvector* b) const
    {
        *a = p - s;
        *b = p + s;
        gvector ta, tb;
        multmat(c, *a, ta);
        multmat(c, *b, tb);
        // A zero depth cannot be divided by, so the plain edge points stored above remain the
        // result.
        if (ta.z == 0 || tb.z == 0)
            return;
        const float dx = ta.x / ta.z - tb.x / tb.z, dy = ta.y / ta.z - tb.y / tb.z;
        const float q = dx * dx + dy * dy;
        // With m = 0.005 and a projected distance of 0.001, s grows fivefold. The test for q > 0
        // keeps a zero side vector, which Side returns for a segment aimed at the camera, from
        // causing a division by zero.
        if (q < m * m && q > 0) {
            s *= m / std::sqrt(q);
            *a = p - s;
            *b = p + s;
        }
    }
};

std::map<ZRTrailLine*, FXTrailEmitter*> s_trails;
}  // namespace

std::map<ZRTrailLine*, FXTrailEmitter*>& TrailLineRegistry() { return s_trails; }

void DestroyAllTrailLines()
{
    // Unpost already erases the line's entry, so the pointer is copied out first and begin() is
    // fetched anew each round. For a line that is not posted, the destructor erases the entry.
    while (!s_trails.empty()) {
        ZRTrailLine* line = s_trails.begin()->first;
        if (line->m_post != -1)
            line->Unpost(line->m_post);
        delete line;  // leaves the registry
    }
}

// ---- ZRTexturedLine ----

void ZRTexturedLine::Allocate(int capacity)
{
    // A capacity of zero or less still gets one element per array, so that the address of
    // m_vertices[0] exists and point 0 can be written. The constructors must set the material and
    // m_count afterwards.
    m_capacity = capacity > 0 ? capacity : 0;
    const size_t n = size_t(m_capacity);
    m_points = new gvector[n ? n : 1];
    m_vertices = new gvector[2 * (n ? n : 1)];
    m_texcoords = new float[4 * (n ? n : 1)]();
    m_prim.type = ZRPRIM_TRISTRIP;
    m_prim.flags = 0;
    m_prim.positions = &m_vertices[0].x;
    m_prim.colors = nullptr;
    m_prim.texcoords = m_texcoords;
    m_prim.normals = nullptr;
}

// Runs v evenly from the first point to the last: five points give 0, 0.25, 0.5, 0.75 and 1. It
// also sets the strip's vertex count, so it has to follow every change of m_count.
void ZRTexturedLine::BuildTexcoords()
{
    for (int i = 0; i < m_count; i++) {
        const float v = m_count > 1 ? float(i) / float(m_count - 1) : 0.0f;
        float* t = m_texcoords + 4 * i;
        t[0] = 0;
        t[1] = v;
        t[2] = 1;
        t[3] = v;
    }
    m_prim.numitems = 2 * m_count;
}

ZRTexturedLine::ZRTexturedLine(ZRMaterial* material, const gvector& start, const gvector& end, float width)
    : m_width(width)
{
    Allocate(2);
    m_prim.material = material;
    m_points[0] = start;
    m_points[1] = end;
    m_count = 2;
    BuildTexcoords();
}

ZRTexturedLine::ZRTexturedLine(ZRMaterial* material, const gvector& start, const gvector& end, int segments,
                               float width)
    : m_width(width)
{
    // One point more than segments: 4 segments give 5 points, at s = 0, 0.25, 0.5, 0.75 and 1.
    Allocate(segments + 1);
    m_prim.material = material;
    m_count = m_capacity;
    float s = 0;
    for (int i = 0; i < m_count; i++) {
        m_points[i] = start + (end - start) * s;
        s += 1.0f / float(segments);
    }
    BuildTexcoords();
}

ZRTexturedLine::ZRTexturedLine(ZRMaterial* material, const gvector* points, int n, float width) : m_width(width)
{
    Allocate(n);
    m_prim.material = material;
    m_count = m_capacity;
    // Null points put the whole line at the origin; ZRTrailLine::Clone relies on this.
    for (int i = 0; i < m_count; i++)
        m_points[i] = points ? points[i] : gvector(0, 0, 0);
    BuildTexcoords();
}

ZRTexturedLine::~ZRTexturedLine()
{
    delete[] m_points;
    delete[] m_vertices;
    delete[] m_texcoords;
}

void ZRTexturedLine::SetEndpoints(const gvector& start, const gvector& end, int n)
{
    if (n < 1)
        return;
    m_points[0] = start;
    float s = 0;
    // The spacing comes from n, while the capacity only stops the writing: n = 5 with room for 3
    // lays points at 0, 0.25 and 0.5 of the way. For n = 1 the loop is skipped, so n - 1 is never
    // a zero divisor.
    for (int i = 1; i < n && i < m_capacity; i++) {
        s += 1.0f / float(n - 1);
        m_points[i] = start + (end - start) * s;
    }
}

void ZRTexturedLine::SetPointCount(int n)
{
    // AddPoint counts on this clamp: it asks for one point more even when the line is full.
    if (n > m_capacity)
        n = m_capacity;
    if (n < 0)
        n = 0;
    if (n == m_count)
        return;
    m_count = n;
    BuildTexcoords();
}

bool ZRTexturedLine::DrawsInPass(int pass) const
{
    if (!m_prim.material)
        return false;
    const bool translucent = (m_prim.material->flags & 1) != 0;
    return translucent ? pass != 0 : pass == 0;
}

// The cross product is perpendicular to both the segment and the direction to the camera, which
// turns the strip's face to the viewer. The result is added on both sides of a point, so the strip
// is twice this length wide. Segments of almost no length also give zero.
gvector ZRTexturedLine::Side(const gvector& a, const gvector& b, const gvector& camera, float length)
{
    gvector s = Cross(b - a, camera - a);
    const float l2 = Dot(s, s);
    if (l2 > 1e-6f)
        return s * (length / std::sqrt(l2));
    return gvector(0, 0, 0);
}

bool ZRTexturedLine::SegmentOutOfView(const gvector& a, const gvector& b)
{
    if (!g_supervisor)
        return false;
    const ZRPlane* planes = g_supervisor->GetFrustum();
    for (int k = 0; k < 6; k++) {
        const ZRPlane& p = planes[k];
        // If both ends are behind the same plane, so is everything between them. Ends behind two
        // different planes do not count, as the middle may still be visible.
        if (p.a * a.x + p.b * a.y + p.c * a.z + p.d < 0 && p.a * b.x + p.b * b.y + p.c * b.z + p.d < 0)
            return true;
    }
    return false;
}

// The first and last pairs belong to one segment only and stay whole: with 4 points there are
// vertices 0 to 7, and 2 to 5 are halved.
void ZRTexturedLine::AverageJoints()
{
    for (int v = 2; v <= 2 * m_count - 3; v++)
        m_vertices[v] *= 0.5f;
}

void ZRTexturedLine::Render(ZRGL* gl, int pass)
{
    if (!DrawsInPass(pass) || m_count < 2)
        return;
    const ScreenWidth screen(gl);
    // Each segment adds to its near pair and overwrites its far pair, which the next segment then
    // adds to. The first pair has no earlier segment to overwrite it, so it must be cleared here
    // or the last frame's values would pile up.
    m_vertices[0] = m_vertices[1] = gvector(0, 0, 0);
    const gvector camera = g_supervisor ? g_supervisor->GetCameraRecord(0).position : gvector(0, 0, 0);
    bool inView = false;
    for (int i = 0; i + 1 < m_count; i++) {
        const gvector& p0 = m_points[i];
        const gvector& p1 = m_points[i + 1];
        const gvector s = Side(p0, p1, camera, m_width);
        gvector a, b;
        screen.Edges(p0, s, &a, &b);
        m_vertices[2 * i] += a;
        m_vertices[2 * i + 1] += b;
        screen.Edges(p1, s, &a, &b);
        m_vertices[2 * i + 2] = a;
        m_vertices[2 * i + 3] = b;
        if (!inView && !SegmentOutOfView(p0, p1))
            inView = true;
    }
    if (!inView)
        return;
    AverageJoints();
    gl->SetMaterial(g_supervisor ? g_supervisor->LoadMaterialTextures(m_prim.material) : m_prim.material);
    gl->RenderPrimitive(&m_prim, 1);
}

// ---- ZRLightningLine ----

ZRLightningLine::ZRLightningLine(ZRMaterial* material, const gvector& start, const gvector& end, int segments,
                                 float width, float jitter)
    : ZRTexturedLine(material, start, end, segments, width), m_jitter(jitter), m_start(start), m_end(end)
{
}

// The copy starts as a straight line between the stored ends; its bends come with its first
// Animate.
ZRObject* ZRLightningLine::Clone()
{
    return new ZRLightningLine(m_prim.material, m_start, m_end, m_count - 1, m_width, m_jitter);
}

void ZRLightningLine::SetEndpoints(const gvector& start, const gvector& end)
{
    m_start = start;
    m_end = end;
    ZRTexturedLine::SetEndpoints(start, end, m_count);
}

// Midpoint displacement: the middle point is moved off the average of its neighbours, the left
// half is handled by recursion and the right half by the loop, with half the amplitude. For points
// 0 to 4, point 2 moves with the full amplitude, then 1 and 3 with half of it. The points at lo
// and hi are not moved, and neighbouring indices end the loop.
void ZRLightningLine::Displace(int lo, int hi, float amplitude)
{
    int mid = (lo + hi) / 2;
    while (mid != lo && mid != hi) {
        const gvector avg = (m_points[lo] + m_points[hi]) * 0.5f;
        const float x = (RandomFloat01() - 0.5f) * amplitude;
        const float y = (RandomFloat01() - 0.5f) * amplitude;
        const float z = (RandomFloat01() - 0.5f) * amplitude;
        m_points[mid] = avg + gvector(x, y, z);
        amplitude *= 0.5f;
        Displace(lo, mid, amplitude);
        lo = mid;
        mid = (mid + hi) / 2;
    }
}

// The ends stay fixed and each inner point is computed anew from them, so the jitter does not
// build up from frame to frame.
void ZRLightningLine::Animate(float)
{
    if (m_count > 0)
        Displace(0, m_count - 1, m_jitter);
}

// ---- ZRTrailLine ----

ZRTrailLine::ZRTrailLine(FXMaterial* material, const gvector* points, int capacity, float widthInitial,
                         float widthPeak, float widthFinal, float peakTime, float finalTime)
    : ZRTexturedLine(nullptr, points, capacity, widthInitial), m_finaltime(finalTime),
      m_agelimit(finalTime * (1.0f + (capacity > 0 ? 1.0f / float(capacity) : 0.0f))),
      m_widthinitial(widthInitial), m_widthpeak(widthPeak), m_widthfinal(widthFinal), m_peaktime(peakTime),
      m_fxmaterial(material)
{
    m_ages = new float[size_t(m_capacity > 0 ? m_capacity : 1)]();
    if (m_fxmaterial) {
        m_fxmaterial->Update(0);
        m_prim.material = m_fxmaterial->m_material;
    }
    m_colors = new float[8 * size_t(m_capacity > 0 ? m_capacity : 1)]();
    m_prim.colors = m_colors;
    // The line starts with its head alone, whatever the capacity; AddPoint lets it grow. A
    // capacity of zero leaves the count at 0, which Animate handles.
    SetPointCount(1);
}

ZRTrailLine::~ZRTrailLine()
{
    Forget();
    delete[] m_ages;
    delete[] m_colors;
}

// Copies the settings but not the trail: the new line has one point at the origin with age 0.
ZRObject* ZRTrailLine::Clone()
{
    return new ZRTrailLine(m_fxmaterial ? m_fxmaterial->Clone() : nullptr, nullptr, m_capacity, m_widthinitial,
                           m_widthpeak, m_widthfinal, m_peaktime, m_finaltime);
}

void ZRTrailLine::AddPoint(const gvector& p)
{
    if (m_capacity == 0)
        return;
    SetPointCount(m_count + 1);
    // Shifts from the tail forwards so that no point is overwritten before it is copied. Index 0
    // stays the newest and ages rise with the index, which Animate depends on.
    for (int i = m_count - 1; i > 0; i--) {
        m_points[i] = m_points[i - 1];
        m_ages[i] = m_ages[i - 1];
    }
    m_points[0] = p;
    m_ages[0] = 0;
}

void ZRTrailLine::SetHead(const gvector& p)
{
    if (m_capacity == 0)
        return;
    m_points[0] = p;
    m_ages[0] = 0;
}

// May delete the line, so a caller must not touch it afterwards unless it knows that the line
// survived.
void ZRTrailLine::Animate(float dt)
{
    m_time += dt;
    if (m_count == 0) {
        // A line without room for a point (FinalTime × points per second below 1) would
        // never age out: it leaves at once.
        if (m_post != -1)
            Unpost(m_post);
        delete this;
        return;
    }
    for (int i = 0; i < m_count; i++) {
        m_ages[i] += dt;
        // Ages rise along the line, so the first point past the limit means that all later ones
        // are too, and cutting the count here drops them together.
        if (m_ages[i] >= m_agelimit) {
            SetPointCount(i);
            if (i == 0) {
                if (m_post != -1)
                    Unpost(m_post);
                delete this;
            }
            return;
        }
    }
}

// With widths 1, 3 and 0, a peak at 1 and an end at 5, age 0.5 gives 2 and age 3 gives 1.5.
float ZRTrailLine::WidthAt(float age) const
{
    // PeakTime 0 puts every age after the peak; FinalTime at PeakTime gives the final width.
    if (age < m_peaktime)
        return m_widthinitial + age * (m_widthpeak - m_widthinitial) / m_peaktime;
    if (m_finaltime == m_peaktime)
        return m_widthfinal;
    return m_widthpeak + (age - m_peaktime) / (m_finaltime - m_peaktime) * (m_widthfinal - m_widthpeak);
}

void ZRTrailLine::Render(ZRGL* gl, int pass)
{
    if (!DrawsInPass(pass) || !m_fxmaterial)
        return;
    gvector camera(0, 0, 0);
    gl->GetCameraInfo(kEye, &camera, nullptr, nullptr);
    m_fxmaterial->Update(m_time);
    m_prim.material = m_fxmaterial->m_material;
    const int mode = gl->IsEnabled(ZRGL_ENABLE(22));
    float rgba[4] = {1, 1, 1, 1};
    // Opens pass 0 without drawing, just to read the diffuse colour for the vertices; if the pass
    // does not begin, the colour stays white.
    if (m_fxmaterial->BeginPass(gl, 0, mode, 0)) {
        if (ZRMaterial* m = m_fxmaterial->m_passes.empty() ? m_fxmaterial->m_material
                                                            : m_fxmaterial->m_passes[0]->m_material)
            std::memcpy(rgba, &m->diffuse, sizeof rgba);
        m_fxmaterial->EndPass(gl, mode);
    }
    if (m_count < 2)
        return;
    m_vertices[0] = m_vertices[1] = gvector(0, 0, 0);
    bool inView = false;
    auto colour = [&](int pair, float age) {
        // Alpha climbs from 0 to 1 until the peak time, then takes the material's alpha. A peak
        // time of 0 never reaches the division.
        const float a = age < m_peaktime ? age / m_peaktime : rgba[3];
        for (int side = 0; side < 2; side++) {
            float* c = m_colors + 8 * pair + 4 * side;
            c[0] = rgba[0];
            c[1] = rgba[1];
            c[2] = rgba[2];
            c[3] = a;
        }
    };
    auto texcoord = [&](int pair, float age) {
        float* t = m_texcoords + 4 * pair;
        t[0] = 0;
        t[1] = age / m_finaltime;
        t[2] = 1;
        t[3] = t[1];
    };
    for (int i = 0; i + 1 < m_count; i++) {
        const gvector& p0 = m_points[i];
        const gvector& p1 = m_points[i + 1];
        // Both ends of a segment use the width at its newer point, so averaging a joint also
        // blends the widths of its two segments.
        const gvector s = Side(p0, p1, camera, WidthAt(m_ages[i]));
        m_vertices[2 * i] += p0 - s;
        m_vertices[2 * i + 1] += p0 + s;
        m_vertices[2 * i + 2] = p1 - s;
        m_vertices[2 * i + 3] = p1 + s;
        texcoord(i, m_ages[i]);
        texcoord(i + 1, m_ages[i + 1]);
        colour(i, m_ages[i]);
        colour(i + 1, m_ages[i + 1]);
        if (!inView && !SegmentOutOfView(p0, p1))
            inView = true;
    }
    if (!inView)
        return;
    // Makes the newest pair fully transparent, even when the peak time is 0. It must follow the
    // loop, which writes these entries.
    m_colors[3] = m_colors[7] = 0;
    AverageJoints();
    // The same strip is drawn once per material pass, until BeginPass reports that there is no
    // further one.
    for (int p = 0; m_fxmaterial->BeginPass(gl, p, mode, 0); p++) {
        gl->RenderPrimitive(&m_prim, 1);
        m_fxmaterial->EndPass(gl, mode);
    }
}

// Does nothing on a second call, so Unpost followed by the destructor is fine.
void ZRTrailLine::Forget()
{
    auto it = s_trails.find(this);
    if (it != s_trails.end()) {
        if (it->second)
            it->second->ForgetLine(this);
        s_trails.erase(it);
    }
}

// An unposted line is out of the registry, and DestroyAllTrailLines no longer finds it; whoever
// unposts it has to delete it as well.
void ZRTrailLine::Unpost(int list)
{
    Forget();
    ZRObject::Unpost(list);
}
