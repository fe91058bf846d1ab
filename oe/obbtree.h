// The collision mesh record as the object base reads it: the mass properties of the solid.
// The box hierarchy and the triangles belong to the collision-mesh reader.
#pragma once

#include "zr/math/gvector.h"

struct OBBTree {
    float radius = 0.0f;      // bounding radius of the mesh
    float volume = -1.0f;     // -1: the file carries no mass properties
    gvector centerOfMass;     // model space
    gvector moments;          // ∫x² dV, ∫y² dV, ∫z² dV about the model origin, unit density
    gvector products;         // ∫xy dV, ∫yz dV, ∫zx dV
};

// The collision-mesh layer's shutdown: it holds nothing process-wide, so there is nothing to do.
inline void OBBShutdown() {}
