// 4x4 float matrices with a current matrix and a 20-slot stack, in the manner of a
// fixed-function pipeline, and two small dense linear solvers.
//
// A matrix is four rows of four floats, m[r][c]; points are column vectors and the fourth
// column holds the translation. The rotation, look-at and projection builders produce the
// transposes of the textbook column-vector matrices, while translatemat puts the translation
// into the fourth column. Each builder multiplies its operand on the right: m = m × X.
//
// This library is compiled into the renderer plug-ins too; every deliverable has its own
// current matrix, stack and solver permutation. Nothing here takes a lock or allocates.
#pragma once

#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

typedef float zrmatrix[4][4];

// The current matrix (all zeros until identitymat or setmat).
zrmatrix& matrix_stack_top();

// Stack: slot[depth] = current, depth = min(depth + 1, 19); slot 19 is never read back.
void pushmat();
// depth = max(depth − 1, 0); current = slot[depth].
void popmat();
void setmat(const zrmatrix& m);
void identitymat();
void multmat(const zrmatrix& m);  // current = current × m

void identitymat(zrmatrix& m);
void copymat(const zrmatrix& src, zrmatrix& dst);
// True when the 64 bytes are identical.
bool comparemat(const zrmatrix& a, const zrmatrix& b);
void TransposeMatrix(zrmatrix& out, const zrmatrix& in);
// By cofactors; out is untouched when the determinant is exactly 0.
void InvertMatrix(zrmatrix& out, const zrmatrix& in);

// Products (out must differ from every input).
// out = a × b, out[i][j] = ((a[i][0]·b[0][j] + a[i][1]·b[1][j]) + a[i][2]·b[2][j]) + a[i][3]·b[3][j].
// Defined here so that the callers in every library keep it in registers instead of calling out.
inline void multmat(const zrmatrix& a, const zrmatrix& b, zrmatrix& out)
{
#if defined(__SSE__)
    // Row i of the product is the rows of b weighted by row i of a, four columns at once, each
    // element summed in the same order as the scalar form. Everything is read before the first
    // store, so nothing is reloaded after a store to out.
    const __m128 b0 = _mm_loadu_ps(b[0]), b1 = _mm_loadu_ps(b[1]), b2 = _mm_loadu_ps(b[2]), b3 = _mm_loadu_ps(b[3]);
    const auto row = [&](const float* ai) {
        const __m128 r = _mm_loadu_ps(ai);
        const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(r, r, 0x00), b0), _mm_mul_ps(_mm_shuffle_ps(r, r, 0x55), b1));
        return _mm_add_ps(_mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(r, r, 0xaa), b2)), _mm_mul_ps(_mm_shuffle_ps(r, r, 0xff), b3));
    };
    const __m128 r0 = row(a[0]), r1 = row(a[1]), r2 = row(a[2]), r3 = row(a[3]);
    _mm_storeu_ps(out[0], r0);
    _mm_storeu_ps(out[1], r1);
    _mm_storeu_ps(out[2], r2);
    _mm_storeu_ps(out[3], r3);
#else
    // Built in a local so that the compiler need not assume out aliases a or b.
    zrmatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = ((a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j]) + a[i][3] * b[3][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = r[i][j];
#endif
}
void multmat(const zrmatrix& m, const gvector& v, gvector& out);    // point (w = 1)
void multmat2(const zrmatrix& m, const gvector& v, gvector& out);   // direction
void multmat2r(const zrmatrix& m, const gvector& v, gvector& out);  // transposed direction
void multmat_w(const zrmatrix& m, const gvector& v, gvector& out);  // divided by w when w > 0

// Builders.
void translatemat(const gvector& v);
void translatemat(float x, float y, float z);
void translatemat(zrmatrix& m, const gvector& v);
void translatemat(zrmatrix& m, float x, float y, float z);
void scalemat(const gvector& v);
void scalemat(float x, float y, float z);
void scalemat(zrmatrix& m, const gvector& v);
void scalemat(zrmatrix& m, float x, float y, float z);
// A quaternion with its scalar part first.
void rotatemat(float w, float x, float y, float z);
void rotatemat(zrmatrix& m, float w, float x, float y, float z);
void rotatemat(const quaternion& q);
void rotatemat(zrmatrix& m, const quaternion& q);
// Overwrites m with the (transposed) rotation by angle radians about the unit axis.
void rotateanglemat(zrmatrix& m, const gvector& axis, float angle);
void lookatmat(const gvector& eye, const gvector& at, const gvector& up, zrmatrix& m);
void lookatmatoptneg(zrmatrix& m, float ex, float ey, float ez, float ax, float ay, float az,
                     float ux, float uy, float uz);  // does nothing
void frustummat(float l, float r, float b, float t, float n, float f, zrmatrix& m);
void frustummat(float l, float r, float b, float t, float n, float f);
// fovy in degrees.
void perspectivemat(float fovy, float aspect, float znear, float zfar, zrmatrix& m);
void perspectivemat(float fovy, float aspect, float znear, float zfar);

// Solvers. A system of n <= 15 equations is stored as rows of 15 floats (a[15·i + j]).
constexpr int kSolverRowStride = 15;
constexpr int kSolverMaxEquations = 15;
void LUswap(int32_t& a, int32_t& b);
// In-place LU with partial pivoting through the shared permutation, which the caller must
// have initialised. 1 on success, 0 when a pivot is below 1e-15.
int LUfactorize(float* a, int n);
// The shared row permutation of the solvers (16 entries).
int32_t* LUpermutation();
int LUsolver(float* a, int n, float* b, float* x);
// Gauss-Seidel from the values in x: 1 when converged (largest residual < 1e-6), 0 after 9 sweeps.
int gaussseidelsolver(const float* a, int n, const float* b, float* x);
int matrixsolver(float* a, int n, float* b, float* x);
