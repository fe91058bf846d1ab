/*
 * Shows the shadow pass on screen, as coloured boxes in the world and as icons of the maps. While
 * `freezefrustums` is 1 the cascade code copies corners into s_frozen, and DrawFrozenFrustums
 * reads them from there, so at higher settings the last recorded boxes stay put while the camera
 * moves on. Both displays draw through g_debugDrawHooks and test the pointers they need first.
 * DrawBox relies on the corner order the recorder used.
 */
#include "zr/supervisor/shadowdisplay.h"

#include <cstring>

#include "zr/supervisor/shadows.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zrgl.h"
#include "zr/supervisor/zrmaterial.h"

ZRDebugDrawHooks g_debugDrawHooks;

namespace {
ZRFrozenFrustums s_frozen;

gvector Lerp(const gvector& a, const gvector& b, float t)
{
    return gvector(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

void DrawBox(const gvector* p, ZRGL* gl)
{
    for (int k = 0; k < 4; k++) {
        // Each round draws a near edge, a far edge and the edge joining them, twelve in all; & 3
        // closes the loop from corner 3 to corner 0.
        g_debugDrawHooks.line3d(p[k], p[(k + 1) & 3], gl);
        g_debugDrawHooks.line3d(p[4 + k], p[4 + ((k + 1) & 3)], gl);
        g_debugDrawHooks.line3d(p[k], p[k + 4], gl);
    }
}
}  // namespace

ZRFrozenFrustums& GetFrozenFrustums() { return s_frozen; }

void RecordFrozenFrustum(int cascade, int which, const gvector* corners)
{
    if (cascade < 0 || cascade > 3 || which < 0 || which > 1)
        return;
    for (int k = 0; k < 8; k++)
        s_frozen.points[cascade][which][k] = corners[k];
}

void DrawFrozenFrustums(ZRGL* gl)
{
    const int mode = g_zrShadowSettings.freezefrustums;
    if (!gl || !g_debugDrawHooks.setColor || !g_debugDrawHooks.line3d || mode <= 0 || mode > 6)
        return;
    static const gcolor kColors[4] = {gcolor(1, 0, 0, 1), gcolor(0, 1, 0, 1), gcolor(0, 0, 1, 1),
                                      gcolor(1, 1, 1, 1)};
    // Modes 1 and 2 run over cascades 0 to 3, while mode 5 gives first = last = 2.
    const int first = mode >= 3 ? mode - 3 : 0;
    const int last = mode >= 3 ? mode - 3 : 3;
    for (int c = first; c <= last; c++) {
        g_debugDrawHooks.setColor(kColors[c]);
        DrawBox(s_frozen.points[c][0], gl);
        DrawBox(s_frozen.points[c][1], gl);
        if (mode <= 2 && c == 2) {
            const gvector* p = s_frozen.points[c][1];
            for (int k = 0; k < 256; k++) {
                const float t = float(k) / 255.0f;
                // Dividing by 255 makes the last of the 256 lines land exactly on the far face's
                // other side.
                g_debugDrawHooks.line3d(Lerp(p[4], p[5], t), Lerp(p[7], p[6], t), gl);
            }
        }
    }
}

void ZRSupervisor::DrawShadowMapIcon(ZRGL* gl, int k)
{
    ZRTexture* map = k < 0 ? m_cockpitshadow : (k < 4 ? m_shadowmaps[k] : nullptr);
    if (!gl || !map || !m_shadowmaterial || !m_shadowmaterial->fragmenteffect || !g_debugDrawHooks.drawIcon)
        return;
    const ZRGLDispInfo* info = gl->GetDispInfo();
    const bool es = info && info->name && std::strstr(info->name, "OpenGL ES");
    static const float kFlipped[4] = {0, 1, 1, 0};
    static const float kPlain[4] = {0, 0, 1, 1};
    const float w = float(map->m_width), h = float(map->m_height);
    // The icons form a 2 × 2 block of half-size pictures: k = 3 goes to (w / 2, h / 2). A negative
    // k shows the cockpit map at the origin.
    const float x = k < 0 ? 0.0f : float(k & 1) * w / 2;
    const float y = k < 0 ? 0.0f : float(k >> 1) * h / 2;
    g_debugDrawHooks.drawIcon(map, es ? kFlipped : kPlain, x, y, w / 2, h / 2, gl);
}
