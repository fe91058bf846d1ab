// The view frustum: six planes (left, right, bottom, top, near, far) with their normals
// pointing into the view volume.
#pragma once

// A frustum plane: a point p is inside when a·px + b·py + c·pz + d ≥ 0.
struct ZRPlane {
    float a, b, c, d;
};

struct ZRFrustum {
    ZRPlane planes[6];
};
