// The collision mesh in memory: the box hierarchy over the mesh's triangles and the mass
// properties of the solid. The file reader fills it; the distance queries walk it.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"

// One triangle: three vertices of the tree's vertex array and the unit normal (or zero).
struct OBBFace {
    const float* corners[3];
    float normal[3];
};

// One box: unit axes (zero for a flat direction), centre and half-extents in model space; a
// leaf has no child a and b is its face.
struct OBBNode {
    float axis[3][3];
    float center[3];
    float extent[3];
    OBBNode* a;
    void* b;  // the second child, or in a leaf the OBBFace
    float volume;

    bool IsLeaf() const { return a == nullptr; }
    const OBBNode* ChildB() const { return static_cast<const OBBNode*>(b); }
    const OBBFace* Face() const { return static_cast<const OBBFace*>(b); }
};

struct OBBTree {
    uint32_t numnodes = 0;
    uint32_t numfaces = 0;
    uint32_t numverts = 0;
    OBBNode* nodes = nullptr;  // the first is the root
    OBBFace* faces = nullptr;
    float* vertices = nullptr;  // 3 floats each
    float radius2 = 0.0f;
    float radius = 0.0f;      // bounding radius of the mesh
    float volume = -1.0f;     // -1: the file carries no mass properties
    gvector centerOfMass;     // model space
    gvector moments;          // ∫x² dV, ∫y² dV, ∫z² dV about the model origin, unit density
    gvector products;         // ∫xy dV, ∫yz dV, ∫zx dV
};
