/*
 * Shows the recorded cascade frusta as world-space lines and a chosen shadow map as a screen icon,
 * both through g_debugDrawHooks, and draws nothing while a hook that the display needs is not
 * installed.
 */
#include "zr/supervisor/passes/shadowdisplay.h"

#include <cstring>
#include <vector>

#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"

ZRDebugDrawHooks g_debugDrawHooks;

void DrawFrozenFrustums(ZRGL* gl)
{
    if (!gl || !g_debugDrawHooks.setColor || !g_debugDrawHooks.line3d)
        return;
    std::vector<ZRFrustumLine> lines;
    FrozenFrustumLines(g_zrShadowSettings.freezefrustums, lines);
    for (size_t i = 0; i < lines.size(); i++) {
        const gcolor& c = lines[i].colour;
        // The colour hook is called just when the colour differs from the line before, so lines of
        // one cascade share a call.
        if (i == 0 || c.r != lines[i - 1].colour.r || c.g != lines[i - 1].colour.g || c.b != lines[i - 1].colour.b)
            g_debugDrawHooks.setColor(c);
        g_debugDrawHooks.line3d(lines[i].a, lines[i].b, gl);
    }
}

void ZRSupervisor::DrawShadowMapIcon(ZRGL* gl, int k)
{
    // A negative k selects the cockpit map, and a k above 3 gives no map and so no icon.
    ZRTexture* map = k < 0 ? m_shadow->cockpit : (k < 4 ? m_shadow->maps[k] : nullptr);
    if (!gl || !map || !m_shadow->material || !m_shadow->material->fragmenteffect || !g_debugDrawHooks.drawIcon)
        return;
    const ZRGLDispInfo* info = gl->GetDispInfo();
    const bool es = info && info->name && std::strstr(info->name, "OpenGL ES");
    static const float kFlipped[4] = {0, 1, 1, 0};
    static const float kPlain[4] = {0, 0, 1, 1};
    const float w = float(map->m_width), h = float(map->m_height);
    // Half-size icons form a two by two layout: k = 3 lands at (w / 2, h / 2).
    const float x = k < 0 ? 0.0f : float(k & 1) * w / 2;
    const float y = k < 0 ? 0.0f : float(k >> 1) * h / 2;
    g_debugDrawHooks.drawIcon(map, es ? kFlipped : kPlain, x, y, w / 2, h / 2, gl);
}
