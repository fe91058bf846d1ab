// Immediate-mode drawing of one flat-coloured triangle, box or line through the renderer,
// without a mesh: the calibration bars and the scene's debug outlines. One static primitive,
// vertex array and material are shared, so a colour set once applies to everything drawn
// after it. Game thread only.
#pragma once

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"

class ZRGL;
struct ZRMaterial;
struct ZRPrimitive;

// The drawing material's diffuse colour; flags 45 (blended) when alpha is below 1, else 12.
void PrimSetColor(const gcolor& c);
// Screen-space shapes (pixel coordinates of the viewport).
void PrimDrawTriangle(ZRGL* gl, float x1, float y1, float x2, float y2, float x3, float y3);
void PrimDrawBox(ZRGL* gl, float x1, float y1, float x2, float y2);
void PrimDrawLine(ZRGL* gl, float x1, float y1, float x2, float y2);
// One line in world space.
void PrimDraw3DLine(const gvector& from, const gvector& to, ZRGL* gl);

// The shared records, for inspection.
const ZRMaterial* PrimDrawMaterial();
const ZRPrimitive* PrimDrawPrimitive();
