// The cascade maths of the shadow maps: the two cascade sets and their splits, the light
// cameras and boxes of each cascade, the set prepared for drawing, and the recorded frusta
// of the freezefrustums display.
#include "zr/supervisor/passes/shadows.h"

#include <cmath>

#include "zr/math/quaternion.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/scenelists.h"
#include "zr/supervisor/scene/zrobject.h"

// Each value is the distance along the view at which a cascade ends, and 0 marks an unused one:
// the cockpit set is one cascade reaching to 5.
const float g_cockpitSplits[4] = {5.0f, 0, 0, 0};
float g_cockpitSplitsCopy[4] = {5.0f, 0, 0, 0};
namespace {
// The cascade sets: main (0) and cockpit (1).
ZRCascadeSet g_cascadeSets[2];
// points[c][0] holds the corners of cascade c's view slice and points[c][1] those of its light
// box. They are written just while freezefrustums is 1, so the other modes show the last
// recording.
ZRFrozenFrustums g_frozen;
}  // namespace

ZRFrozenFrustums& GetFrozenFrustums() { return g_frozen; }

// Modes 1 and 2 append all four cascades, 3 to 6 a single one (5 gives from = 2 and to = 3, the
// third cascade), and other values nothing.
void FrozenFrustumLines(int freeze, std::vector<ZRFrustumLine>& out)
{
    int from = 0, to = 0;
    if (freeze == 1 || freeze == 2) {
        to = 4;
    } else if (freeze >= 3 && freeze <= 6) {
        from = freeze - 3;
        to = from + 1;
    }
    static const gcolor kColours[4] = {gcolor(1, 0, 0, 1), gcolor(0, 1, 0, 1), gcolor(0, 0, 1, 1),
                                       gcolor(1, 1, 1, 1)};
    for (int c = from; c < to; c++) {
        for (const gvector* p : {g_frozen.points[c][0], g_frozen.points[c][1]}) {
            for (int k = 0; k < 4; k++) {
                out.push_back({kColours[c], p[k], p[(k + 1) & 3]});
                out.push_back({kColours[c], p[4 + k], p[4 + ((k + 1) & 3)]});
                out.push_back({kColours[c], p[k], p[k + 4]});
            }
        }
        // With all four shown, the third cascade's light box also gets its face 4-5-6-7 hatched;
        // dividing by 255 puts the last of the 256 lines right on the edge 5-6.
        if (c == 2 && to - from == 4) {
            const gvector* p = g_frozen.points[2][1];
            for (int k = 0; k < 256; k++) {
                const float t = float(k) / 255.0f;
                const gvector a(p[4].x + (p[5].x - p[4].x) * t, p[4].y + (p[5].y - p[4].y) * t,
                                p[4].z + (p[5].z - p[4].z) * t);
                const gvector b(p[7].x + (p[6].x - p[7].x) * t, p[7].y + (p[6].y - p[7].y) * t,
                                p[7].z + (p[6].z - p[7].z) * t);
                out.push_back({kColours[2], a, b});
            }
        }
    }
}

// Rounds up to the next sixteenth, so the box still holds the farthest corner: 10.01 gives 160.16,
// then 161, then 10.0625.
float RoundCascadeRadius(float r) { return std::ceil(r * 16.0f) * 0.0625f; }

// Clears the cached radii, which belong to the old splits, and lifts a split that lies before its
// predecessor: {10, 5, 40, 0} becomes {10, 10, 40, 0}. Zeros stay, as they mean an unused cascade.
void ValidateCascadeSplits(float* splits, ZRCascadeSet& set)
{
    for (float& r : set.radii)
        r = 0;
    for (int i = 1; i < 4; i++)
        if (splits[i] > 0 && splits[i] < splits[i - 1])
            splits[i] = splits[i - 1];
}

void RecomputeShadowCascades() { ValidateCascadeSplits(g_zrShadowSettings.splits, g_cascadeSets[0]); }

void MapLightDepth(zrmatrix& m)
{
    // z becomes 0.5z + 0.5, so -1 gives 0 and 1 gives 1. Adding to the fourth column alone is
    // enough because w stays 1 in an orthographic matrix.
    for (int c = 0; c < 4; c++)
        m[2][c] *= 0.5f;
    m[2][3] += 0.5f;
}

void BuildShadowFrustum(ZRFrustum& out, const gvector& C, const gvector& L, const gvector& up, float r)
{
    // The box's planes come as x-min, x-max, y-min, y-max, far, near; the frustum keeps
    // near before far.
    float planes[6][4];
    // The box reaches r to each side but 20000 both ways along L, so casters between the light and
    // the view slice are kept even when they are out of view.
    BuildFrustumPlanes(planes, gvector(-r, -r, -20000), gvector(r, r, 20000), C, L, CrossProduct(up, L), up);
    static const int kOrder[6] = {0, 1, 2, 3, 5, 4};
    for (int i = 0; i < 6; i++) {
        const float* p = planes[kOrder[i]];
        out.planes[i] = ZRPlane{p[0], p[1], p[2], p[3]};
    }
}

ZRCascadeSet& GetCascadeSet(int set) { return g_cascadeSets[set == 1 ? 1 : 0]; }

// The result is the second row of the rotation that takes +z to L. It depends on the light alone,
// so the shadow map doesn't roll when the viewer turns.
gvector ShadowLightUp(const gvector& L)
{
    quaternion q;
    ShortestArcQuaternion(q, gvector(0, 0, 1), L);
    float m[9];
    QuaternionToMatrix3x3(m, q);
    return gvector(m[3], m[4], m[5]);
}

namespace {
gvector Add(const gvector& a, const gvector& b, float t) { return gvector(a.x + b.x * t, a.y + b.y * t, a.z + b.z * t); }
float Distance(const gvector& a, const gvector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}
gvector LightDirection(const ZRLight* light)
{
    // The position is used as a direction towards the light, so its negative points the way the
    // light travels. Without a light the result is +z.
    return light ? gvector(-light->position.x, -light->position.y, -light->position.z) : gvector(0, 0, 1);
}
// t = (O × V) applied to the world origin: its x and y (the fourth column of the product).
void OriginInLight(const zrmatrix& O, const zrmatrix& V, float* t)
{
    zrmatrix ov;
    multmat(O, V, ov);
    t[0] = ov[0][3];
    t[1] = ov[1][3];
}
// Clip space from -1 to 1 spans rshadowmapsize texels, and the result is the shift that takes t to
// a whole one: with size 1024, t = 0.3 lies at 153.6 texels, so 0.4 texel, about 0.00078, is
// returned.
float TexelSnap(float t)
{
    const float half = 0.5f * float(g_zrShadowSettings.rshadowmapsize);
    return (std::round(t * half) - t * half) * 2.0f / float(g_zrShadowSettings.rshadowmapsize);
}
}  // namespace

// Fits the light box of cascade i to its slice of the view, caches the box's radius and writes the
// view-to-light matrix. The main camera is borrowed for the light on the way.
void ZRSupervisor::ComputeShadowCascade(ZRGL* gl, int i, const zrmatrix& eyeView, const float* splits, float* radii,
                                        zrmatrix& out, gvector* scale, gvector* offset)
{
    const float f = gl->GetFarZClip(), n = gl->GetNearZClip();
    gvector P, D, U;
    gl->GetCameraInfo(ZRGL_EYE_MAIN, &P, &D, &U);
    // 1. The view frustum's corners.
    zrmatrix proj = {}, view = {}, M = {}, inv = {};
    gl->ProjectionMatrix(proj, gl->GetFOV(), m_invaspect, n, f);
    gl->ViewMatrix(view, P, D, U);
    multmat(proj, view, M);
    InvertMatrix(inv, M);
    static const float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    gvector corners[8];
    for (int k = 0; k < 8; k++)
        multmat_w(inv, gvector(kCorners[k & 3][0], kCorners[k & 3][1], k < 4 ? 0.0f : 1.0f), corners[k]);
    // 2. The slice of this cascade along the four edges.
    const float e = i > 0 ? splits[i - 1] / f : 0.0f;
    const float h = splits[i] / f;
    gvector slice[8];
    for (int k = 0; k < 4; k++) {
        const gvector edge(corners[k + 4].x - corners[k].x, corners[k + 4].y - corners[k].y,
                           corners[k + 4].z - corners[k].z);
        slice[k] = Add(corners[k], edge, e);
        slice[k + 4] = Add(corners[k], edge, h);
    }
    // 3. The slice for the frozen-frustum display.
    const bool freeze = g_zrShadowSettings.freezefrustums == 1 && i >= 0 && i < 4;
    if (freeze)
        for (int k = 0; k < 8; k++)
            g_frozen.points[i][0][k] = slice[k];
    // 4.-5. Centre and the cached radius.
    const gvector C = Add(P, D, (f - n) * ((h - e) * 0.5f + e));
    // Radius 0 means not measured yet. Keeping the measured value holds the box, and so the size
    // of a shadow texel, constant while the camera moves and turns.
    float r = radii[i];
    if (r == 0) {
        for (const gvector& c : slice)
            r = std::max(r, Distance(C, c));
        r = RoundCascadeRadius(r);
        radii[i] = r;
    }
    // 6.-7. The light camera.
    gvector L = LightDirection(GetLight(0));
    gvector up = ShadowLightUp(L);
    gl->SetCamera(ZRGL_EYE_MAIN, const_cast<gvector*>(&C), &L, &up);
    zrmatrix V = {}, O = {};
    gl->GetViewMatrix(ZRGL_EYE_MAIN, V);
    gl->OrthoProjectionMatrix(O, gvector(-r, -r, -20000), gvector(r, r, 20000));
    if (freeze) {
        // The light box: the clip-space corners back through O × V.
        zrmatrix OV = {}, box = {};
        multmat(O, V, OV);
        InvertMatrix(box, OV);
        for (int k = 0; k < 8; k++)
            multmat_w(box, gvector(kCorners[k & 3][0], kCorners[k & 3][1], k < 4 ? 0.0f : 1.0f),
                      g_frozen.points[i][1][k]);
    }
    // 8.-9.
    if (scale)
        *scale = gvector(1 / r, 1 / r, 1);
    if (offset) {
        *offset = gvector(V[0][3] / r, V[1][3] / r, -V[2][3] / 40000);
        if (splits[1] > 0) {
            float t[2];
            OriginInLight(O, V, t);
            offset->x += TexelSnap(t[0]);
            offset->y += TexelSnap(t[1]);
        }
    }
    // 10. View space to light space, depth mapped to 0…1.
    zrmatrix lightView = {}, unitOrtho = {}, lo = {}, eyeInverse = {};
    // This light camera stands at the origin with a unit box, so out holds neither the cascade's
    // centre nor its radius and is the same for each cascade of one eye view.
    gl->ViewMatrix(lightView, gvector(0, 0, 0), L, up);
    gl->OrthoProjectionMatrix(unitOrtho, gvector(-1, -1, -20000), gvector(1, 1, 20000));
    multmat(unitOrtho, lightView, lo);
    identitymat(eyeInverse);
    InvertMatrix(eyeInverse, eyeView);
    multmat(lo, eyeInverse, out);
    MapLightDepth(out);
    // 11.
    gl->SetCamera(ZRGL_EYE_MAIN, &P, &D, &U);
}

void ZRSupervisor::ComputeShadowCascades(ZRGL* gl, int set)
{
    if (!gl)
        return;
    PublishShadowSet(set, true);
    ZRCascadeSet& cs = GetCascadeSet(set);
    const float* splits = set == 1 ? g_cockpitSplitsCopy : g_zrShadowSettings.splits;
    zrmatrix E = {};
    gl->GetViewMatrix(ZRGL_EYE_MAIN, E);
    if (GetLight(0))
        for (int i = 0; i < 4; i++)
            if (splits[i] != 0)
                ComputeShadowCascade(gl, i, E, splits, cs.radii, cs.matrices[i], nullptr, nullptr);
}

// Fills the job with the camera, casters and viewport of each cascade, up to the first zero split.
// The radii must have been measured by ComputeShadowCascade before, as r = 0 gives an empty box.
void ZRSupervisor::PrepareShadowSet(ZRGL* gl, const float* splits, const float* radii, ZRShadowSetJob& job)
{
    job.count = 0;
    job.fog = m_fogon;
    job.blurpasses = g_zrShadowSettings.rblurshadow;
    for (ZRShadowCascadeJob& c : job.cascades)
        c.casters.clear();
    // A second split selects the atlas; a set of one cascade draws to the cockpit map.
    job.target = splits[1] != 0 ? m_shadow->maps[0] : m_shadow->cockpit;
    if (!job.target)
        return;
    gvector P, D, U;
    gl->GetCameraInfo(ZRGL_EYE_MAIN, &P, &D, &U);
    const gvector L = LightDirection(GetLight(0));
    const gvector up = ShadowLightUp(L);
    for (int i = 0; i < 4 && splits[i] != 0; i++) {
        ZRShadowCascadeJob& c = job.cascades[i];
        // The cascade's centre along the view over the fixed 20000-unit range.
        const float a = i > 0 ? splits[i - 1] / 20000.0f : 0.0f;
        // This is ComputeShadowCascade's centre with near 1 and far 20000 written in: splits 5 and
        // 20 put cascade 1 at 0.000625 * 19999, about 12.5 along the view.
        c.centre = Add(P, D, ((splits[i] / 20000.0f - a) * 0.5f + a) * 19999.0f);
        c.direction = L;
        c.up = up;
        const float r = radii[i];
        gvector cc = c.centre, cd = c.direction, cu = c.up;
        gl->SetCamera(ZRGL_EYE_MAIN, &cc, &cd, &cu);
        zrmatrix V = {};
        gl->GetViewMatrix(ZRGL_EYE_MAIN, V);
        gl->OrthoProjectionMatrix(c.projection, gvector(-r, -r, -20000), gvector(r, r, 20000));
        if (splits[1] != 0) {
            float t[2];
            OriginInLight(c.projection, V, t);
            // The world origin lands on a whole texel, so shadow edges don't crawl as the camera
            // moves. The shift must come before the flip below, which then mirrors it too.
            c.projection[0][3] += TexelSnap(t[0]);
            c.projection[1][3] += TexelSnap(t[1]);
        }
        // The casters inside the cascade's light box, sorted.
        ZRFrustum box;
        BuildShadowFrustum(box, c.centre, L, up, r);
        CollectShadowCasters(m_scenelists->meshobjects, box, c.casters);
        SortShadowCasters(c.casters);
        if (gl->IsEnabled(ZRGL_RTFLIP)) {
            zrmatrix flip, flipped;
            identitymat(flip);
            scalemat(flip, 1, -1, 1);
            multmat(flip, c.projection, flipped);
            copymat(flipped, c.projection);
        }
        if (splits[1] != 0) {
            // The cascades fill the quadrants of the atlas: cascade 2 gets x = 0 and y = 0.5.
            c.viewport[0] = float(i & 1) * 0.5f;
            c.viewport[1] = float((i >> 1) & 1) * 0.5f;
            c.viewport[2] = c.viewport[3] = 0.5f;
        } else {
            c.viewport[0] = c.viewport[1] = 0;
            c.viewport[2] = c.viewport[3] = 1;
        }
        job.count = i + 1;
    }
    gl->SetCamera(ZRGL_EYE_MAIN, &P, &D, &U);
}
