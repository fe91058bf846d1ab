// The fifteen separating axes of two oriented boxes (the three axes of each, then the nine
// cross products Ai × Bj), shared by the overlap tests and the distance bound: for an axis, the
// signed projection of the centre offset and the sum of both boxes' radii on it. Projections
// use R = Ai·Bj, radii |R| + 1e-6.
#pragma once

#include <cmath>

#include "zr/collide/obbtree.h"
#include "zr/math/gvector.h"

// Axis codes: 0-2 A0-A2, 3-5 B0-B2, 6 + 3i + j for Ai × Bj.
inline constexpr int kStaticAxisOrder[15] = {0, 1, 2, 3, 4, 5, 6, 9, 12, 7, 10, 13, 8, 11, 14};
inline constexpr int kSweptAxisOrder[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

struct BoxPair {
    float R[3][3], Ra[3][3], t[3], ea[3], eb[3];

    BoxPair(const OBBNode* a, const OBBNode* b, const gvector* axesA, const gvector& centreA, const gvector& scaleA,
            const gvector* axesB, const gvector& centreB, const gvector& scaleB)
    {
        const gvector T = centreB - centreA;
        const float sa[3] = {scaleA.x, scaleA.y, scaleA.z}, sb[3] = {scaleB.x, scaleB.y, scaleB.z};
        for (int i = 0; i < 3; i++) {
            t[i] = DotProduct(T, axesA[i]);
            ea[i] = a->extent[i] * std::fabs(sa[i]);
            eb[i] = b->extent[i] * std::fabs(sb[i]);
            for (int j = 0; j < 3; j++) {
                R[i][j] = DotProduct(axesA[i], axesB[j]);
                Ra[i][j] = std::fabs(R[i][j]) + 1e-6f;
            }
        }
    }

    void Axis(int code, float& p, float& r) const
    {
        if (code < 3) {
            const int i = code;
            p = t[i];
            r = ea[i] + eb[0] * Ra[i][0] + eb[1] * Ra[i][1] + eb[2] * Ra[i][2];
            return;
        }
        if (code < 6) {
            const int j = code - 3;
            p = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
            r = eb[j] + ea[0] * Ra[0][j] + ea[1] * Ra[1][j] + ea[2] * Ra[2][j];
            return;
        }
        const int i = (code - 6) / 3, j = (code - 6) % 3;
        const int k = j == 0 ? 1 : 0, l = j == 2 ? 1 : 2;
        switch (i) {
        case 0:
            p = t[2] * R[1][j] - t[1] * R[2][j];
            r = ea[1] * Ra[2][j] + ea[2] * Ra[1][j] + eb[k] * Ra[0][l] + eb[l] * Ra[0][k];
            break;
        case 1:
            p = t[0] * R[2][j] - t[2] * R[0][j];
            r = ea[0] * Ra[2][j] + ea[2] * Ra[0][j] + eb[k] * Ra[1][l] + eb[l] * Ra[1][k];
            break;
        default:
            p = t[1] * R[0][j] - t[0] * R[1][j];
            r = ea[0] * Ra[1][j] + ea[1] * Ra[0][j] + eb[k] * Ra[2][l] + eb[l] * Ra[2][k];
            break;
        }
    }
};
