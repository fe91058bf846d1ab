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

// The recorded points: per cascade the eight corners of its slice of the view frustum, then
// the eight corners of its light box (near four, then far four, corner k paired with k + 4).
struct ZRFrozenFrustums {
    gvector points[4][2][8];
};
ZRFrozenFrustums& GetFrozenFrustums();
// Records one set of eight corners (which 0: the slice, 1: the light box) of a cascade.
void RecordFrozenFrustum(int cascade, int which, const gvector* corners);
// Draws the recorded boxes in red, green, blue and white, one colour per cascade:
// `freezefrustums` 1 or 2 all four (the light box of cascade 2 also filled with 256 lines),
// 3 to 6 only cascade `freezefrustums` − 3, larger values none.
void DrawFrozenFrustums(ZRGL* gl);
