// The collision-mesh display: a collision tree drawn as flat-shaded triangles of one colour
// per mesh, and the switch that makes every standard object draw its collision mesh in place
// of its model.
#pragma once

#include <cstdint>

class ZRMesh;
struct OBBTree;

// At most this many faces go into one primitive, so that every 16-bit index fits.
constexpr uint32_t kMaxFacesPerPrimitive = 65535 / 3;

// A new mesh (one reference, no name) of the tree's faces: type-6 primitives with three items
// per face, the face normal on each corner, texture coordinates 0 and indices counting up,
// coloured by an unnamed material of the current hue (lightness 0.5, saturation 1). A tree of
// more faces than kMaxFacesPerPrimitive gets several primitives. The mesh's radius is the
// tree's. Null for a null tree; a tree without nodes gives an empty mesh and keeps the hue.
ZRMesh* MakePrimFromOBB(const OBBTree* tree);

// The hue (degrees) of the next mesh made; it advances by 19 modulo 360 per mesh.
int GetCollisionMeshHue();

// HLS to RGB (hue in degrees, lightness and saturation 0 to 1).
void HLSToRGB(float hue, float lightness, float saturation, float rgb[3]);

// The collision-mesh display switch of the command line (off until the game client sets it).
void SetCollisionMeshDisplay(bool on);
bool GetCollisionMeshDisplay();
