// The debug displays of the shadow pass: the shadow maps as screen icons and the frusta of
// the four cascades recorded while `freezefrustums` is 1. The icon and the lines are drawn by
// layers above the supervisor (the widget toolkit's icon, the client's immediate-mode lines),
// which install their drawing here; without them the displays draw nothing.
#pragma once

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"

class ZRGL;
struct ZRTexture;

struct ZRDebugDrawHooks {
    // One screen icon (made on first use with the texture coordinates uv) showing a texture
    // at (x, y) with the size (w, h).
    void (*drawIcon)(ZRTexture* texture, const float uv[4], float x, float y, float w, float h, ZRGL* gl) = nullptr;
    // The colour of the following lines, and one line in world space drawn at once.
    void (*setColor)(const gcolor& c) = nullptr;
    void (*line3d)(const gvector& a, const gvector& b, ZRGL* gl) = nullptr;
};
extern ZRDebugDrawHooks g_debugDrawHooks;

// Draws the frusta recorded by the shadow pass (`FrozenFrustumLines` for the current
// `freezefrustums`), one colour per cascade.
void DrawFrozenFrustums(ZRGL* gl);
