// Quaternion to matrix, 4x4 product and vector rotation, with GLM and Eigen beside them.
// The *_vs_glm cases time a batch of ours and a batch of GLM's on the same inputs in
// alternating rounds in one process (x_peer: the median of ours / GLM's), so that a loaded
// machine moves both alike. Both sides run in the same loop shape, read the same inputs,
// compute the same values (checked before the timing) and hand every result to DoNotOptimize.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/peerrounds.h"
#include "zr/math/matrix.h"
#include "zr/math/quaternion.h"

#if KR_BENCH_REFERENCES
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#endif

namespace {

// Times the math routines one call per iteration over a shared set of random inputs, then, when
// the reference libraries are built in, the same work in GLM and Eigen. The paired cases at the
// end first run a Same* check over the whole set and return without timing if the results differ.
// The single-call loops wrap their index with & (kCount - 1), so kCount must stay a power of two:
// index 1024 becomes 0, where a count of 1000 would skip entries.
constexpr int kCount = 1024;

struct Inputs {
    std::vector<quaternion> quats;
    std::vector<gvector> vectors;
    std::vector<float> matrices;  // kCount row-major 4x4
    Inputs()
    {
        // The fixed seed gives every run the same sequence. All inputs draw from this one
        // generator, so adding or reordering a draw changes the values after it.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
        for (int i = 0; i < kCount; ++i) {
            quaternion q(uni(rng), uni(rng), uni(rng), uni(rng));
            // Scales to unit length, which the matrix conversions rely on. With all four
            // components 0.25 the dot product is 0.25, k is 2 and each component becomes 0.5.
            float k = 1.0f / std::sqrt(QuaternionDot(q, q));
            quats.emplace_back(q.x * k, q.y * k, q.z * k, q.w * k);
            vectors.emplace_back(uni(rng), uni(rng), uni(rng));
            for (int j = 0; j < 16; ++j) matrices.push_back(uni(rng));
        }
    }
};

const Inputs& Data()
{
    // Built on the first call and shared from then on. The first caller pays for it, so the
    // benchmarks fetch it before their loops.
    static Inputs inputs;
    return inputs;
}

void BM_QuaternionToMatrix_zr(benchmark::State& state)
{
    const Inputs& in = Data();
    float m[9];
    int i = 0;
    for (auto _ : state) {
        QuaternionToMatrix3x3(m, in.quats[i++ & (kCount - 1)]);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_QuaternionToMatrix_zr);

void BM_MatrixProduct_zr(benchmark::State& state)
{
    const Inputs& in = Data();
    // Views the flat floats as matrices without copying: mats[i] starts at float 16 * i. This
    // holds only while zrmatrix is exactly sixteen floats.
    const auto* mats = reinterpret_cast<const zrmatrix*>(in.matrices.data());
    zrmatrix out;
    int i = 0;
    for (auto _ : state) {
        // Multiplies each matrix by its successor; number 1023 pairs with number 0.
        multmat(mats[i & (kCount - 1)], mats[(i + 1) & (kCount - 1)], out);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixProduct_zr);

void BM_VectorRotation_zr(benchmark::State& state)
{
    const Inputs& in = Data();
    gvector out;
    int i = 0;
    for (auto _ : state) {
        // The axis has unit length (0.36 + 0.64 = 1). The angle uses the unwrapped i and keeps
        // growing while the vector index wraps: call 2000 turns vector 976 by 2.0.
        RotateVectorAroundAxis(out, in.vectors[i & (kCount - 1)], gvector(0.6f, 0.0f, 0.8f), 0.001f * i);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VectorRotation_zr);

void BM_VectorRotationByMatrix_zr(benchmark::State& state)
{
    const Inputs& in = Data();
    const auto* mats = reinterpret_cast<const zrmatrix*>(in.matrices.data());
    gvector out;
    int i = 0;
    for (auto _ : state) {
        // Matrix and vector share one index, so entry i of one set is always paired with entry i
        // of the other.
        multmat2(mats[i & (kCount - 1)], in.vectors[i & (kCount - 1)], out);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VectorRotationByMatrix_zr);

#if KR_BENCH_REFERENCES

void BM_QuaternionToMatrix_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        const quaternion& q = in.quats[i++ & (kCount - 1)];
        // This constructor takes w first, while quaternion is built with w last; passing the
        // components in the wrong order would give another rotation.
        glm::mat3 m = glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_QuaternionToMatrix_glm);

void BM_QuaternionToMatrix_eigen(benchmark::State& state)
{
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        const quaternion& q = in.quats[i++ & (kCount - 1)];
        // Eigen's constructor also takes w first, whatever order it stores them in.
        Eigen::Matrix3f m = Eigen::Quaternionf(q.w, q.x, q.y, q.z).toRotationMatrix();
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_QuaternionToMatrix_eigen);

void BM_MatrixProduct_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    const auto* mats = reinterpret_cast<const glm::mat4*>(in.matrices.data());
    int i = 0;
    for (auto _ : state) {
        glm::mat4 out = mats[(i + 1) & (kCount - 1)] * mats[i & (kCount - 1)];  // ours' product, transposed
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixProduct_glm);

void BM_MatrixProduct_eigen(benchmark::State& state)
{
    const Inputs& in = Data();
    using RowMat4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
    int i = 0;
    for (auto _ : state) {
        // Map reads the shared floats in place. The row-major type matches our layout, so the
        // factors keep the order a * b, unlike in the GLM case.
        Eigen::Map<const RowMat4> a(in.matrices.data() + 16 * (i & (kCount - 1)));
        Eigen::Map<const RowMat4> b(in.matrices.data() + 16 * ((i + 1) & (kCount - 1)));
        // Naming the result type makes Eigen compute the product here; with auto it would be an
        // unevaluated expression.
        RowMat4 out = a * b;
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixProduct_eigen);

void BM_VectorRotation_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        const gvector& v = in.vectors[i & (kCount - 1)];
        // The quaternion is built from angle and axis inside the loop because our function also
        // starts from an angle and an axis on each call.
        glm::vec3 out = glm::angleAxis(0.001f * i, glm::vec3(0.6f, 0.0f, 0.8f)) * glm::vec3(v.x, v.y, v.z);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VectorRotation_glm);

void BM_VectorRotation_eigen(benchmark::State& state)
{
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        const gvector& v = in.vectors[i & (kCount - 1)];
        // As in the GLM case, the rotation is set up anew on each call, and the Vector3f type
        // forces the result to be computed.
        Eigen::Vector3f out =
            Eigen::AngleAxisf(0.001f * i, Eigen::Vector3f(0.6f, 0.0f, 0.8f)) * Eigen::Vector3f(v.x, v.y, v.z);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VectorRotation_eigen);

// Both sides of a *_vs_glm case compute the same values from the same inputs (equal to the
// bit where both use the same formula, the rotation within rounding): checked once before the
// timing, and a case whose sides disagree is skipped with an error.
bool Agree(benchmark::State& state, bool same)
{
    // This marks the case as failed but does not leave it, so callers must return when they get
    // false.
    if (!same) state.SkipWithError("ours and GLM's results differ");
    return same;
}

bool SameMatrices(const Inputs& in)
{
    for (const quaternion& q : in.quats) {
        float m[9];
        QuaternionToMatrix3x3(m, q);
        glm::mat3 g = glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
        // Ours is indexed by row and GLM by column first: for r = 0, c = 1 this compares m[1] with
        // g[1][0]. The comparison is exact, with no tolerance.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (m[3 * r + c] != g[c][r]) return false;
    }
    return true;
}

bool SameProducts(const Inputs& in)
{
    const auto* mats = reinterpret_cast<const zrmatrix*>(in.matrices.data());
    const auto* glms = reinterpret_cast<const glm::mat4*>(in.matrices.data());
    for (int i = 0; i < kCount; ++i) {
        zrmatrix out;
        multmat(mats[i], mats[(i + 1) & (kCount - 1)], out);
        glm::mat4 g = glms[(i + 1) & (kCount - 1)] * glms[i];
        // Compares the raw bytes, which is stricter than != on floats: 0 and -0 would count as
        // different. Both matrices are laid out alike in memory because GLM's factors are swapped.
        if (std::memcmp(&out[0][0], &g[0][0], sizeof(out)) != 0) return false;
    }
    return true;
}

bool SameRotations(const Inputs& in)
{
    for (int i = 0; i < kCount; ++i) {
        const gvector& v = in.vectors[i];
        gvector out;
        RotateVectorAroundAxis(out, v, gvector(0.6f, 0.0f, 0.8f), 0.001f * i);
        glm::vec3 g = glm::angleAxis(0.001f * i, glm::vec3(0.6f, 0.0f, 0.8f)) * glm::vec3(v.x, v.y, v.z);
        // The two rotations use different formulas, so each component may differ by up to 1e-5.
        // That is an absolute bound, suited to input components between -1 and 1.
        if (std::fabs(out.x - g.x) > 1e-5f || std::fabs(out.y - g.y) > 1e-5f || std::fabs(out.z - g.z) > 1e-5f)
            return false;
    }
    return true;
}

// A round of each: every input once.
void BM_QuaternionToMatrix_vs_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    if (!Agree(state, SameMatrices(in))) return;
    peerrounds::Run(
        state, 64,
        [&] {
            float m[9];
            for (const quaternion& q : in.quats) {
                QuaternionToMatrix3x3(m, q);
                benchmark::DoNotOptimize(m);
            }
        },
        [&] {
            // Walks the same quaternions in the same order as the first batch, so the two differ
            // only in the conversion.
            for (const quaternion& q : in.quats) {
                glm::mat3 m = glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
                benchmark::DoNotOptimize(m);
            }
        });
}
// Asks for at least one second of measuring, which gives the median more rounds to draw on.
BENCHMARK(BM_QuaternionToMatrix_vs_glm)->MinTime(1.0);

void BM_MatrixProduct_vs_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    const auto* mats = reinterpret_cast<const zrmatrix*>(in.matrices.data());
    const auto* glms = reinterpret_cast<const glm::mat4*>(in.matrices.data());
    if (!Agree(state, SameProducts(in))) return;
    peerrounds::Run(
        state, 64,
        [&] {
            zrmatrix out;
            for (int i = 0; i < kCount; ++i) {
                // These are the very pairs SameProducts has compared, including the last one, 1023
                // with 0.
                multmat(mats[i], mats[(i + 1) & (kCount - 1)], out);
                benchmark::DoNotOptimize(out);
            }
        },
        [&] {
            // GLM is column-major: its memory holds the transposes, and bᵀaᵀ = (ab)ᵀ, so this
            // is the same product as ours, to the bit.
            for (int i = 0; i < kCount; ++i) {
                glm::mat4 out = glms[(i + 1) & (kCount - 1)] * glms[i];
                benchmark::DoNotOptimize(out);
            }
        });
}
BENCHMARK(BM_MatrixProduct_vs_glm)->MinTime(1.0);

void BM_VectorRotation_vs_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    if (!Agree(state, SameRotations(in))) return;
    peerrounds::Run(
        state, 64,
        [&] {
            gvector out;
            for (int i = 0; i < kCount; ++i) {
                // Here the angle restarts at 0 with every pass and ends at 1.023, the range
                // SameRotations checked, whereas in the single-call cases it keeps growing.
                RotateVectorAroundAxis(out, in.vectors[i], gvector(0.6f, 0.0f, 0.8f), 0.001f * i);
                benchmark::DoNotOptimize(out);
            }
        },
        [&] {
            for (int i = 0; i < kCount; ++i) {
                const gvector& v = in.vectors[i];
                glm::vec3 out = glm::angleAxis(0.001f * i, glm::vec3(0.6f, 0.0f, 0.8f)) * glm::vec3(v.x, v.y, v.z);
                benchmark::DoNotOptimize(out);
            }
        });
}
BENCHMARK(BM_VectorRotation_vs_glm)->MinTime(1.0);

#endif

}  // namespace
