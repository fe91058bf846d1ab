// Quaternion to matrix, 4x4 product and vector rotation, with GLM and Eigen beside them.
// The *_vs_glm cases time a batch of ours and a batch of GLM's on the same inputs in
// alternating rounds in one process (x_peer: the median of ours / GLM's), so that a loaded
// machine moves both alike.
#include <benchmark/benchmark.h>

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

constexpr int kCount = 1024;

struct Inputs {
    std::vector<quaternion> quats;
    std::vector<gvector> vectors;
    std::vector<float> matrices;  // kCount row-major 4x4
    Inputs()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
        for (int i = 0; i < kCount; ++i) {
            quaternion q(uni(rng), uni(rng), uni(rng), uni(rng));
            float k = 1.0f / std::sqrt(QuaternionDot(q, q));
            quats.emplace_back(q.x * k, q.y * k, q.z * k, q.w * k);
            vectors.emplace_back(uni(rng), uni(rng), uni(rng));
            for (int j = 0; j < 16; ++j) matrices.push_back(uni(rng));
        }
    }
};

const Inputs& Data()
{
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
    const auto* mats = reinterpret_cast<const zrmatrix*>(in.matrices.data());
    zrmatrix out;
    int i = 0;
    for (auto _ : state) {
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
        glm::mat4 out = mats[i & (kCount - 1)] * mats[(i + 1) & (kCount - 1)];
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
        Eigen::Map<const RowMat4> a(in.matrices.data() + 16 * (i & (kCount - 1)));
        Eigen::Map<const RowMat4> b(in.matrices.data() + 16 * ((i + 1) & (kCount - 1)));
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
        Eigen::Vector3f out =
            Eigen::AngleAxisf(0.001f * i, Eigen::Vector3f(0.6f, 0.0f, 0.8f)) * Eigen::Vector3f(v.x, v.y, v.z);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VectorRotation_eigen);

// A round of each: every input once.
void BM_QuaternionToMatrix_vs_glm(benchmark::State& state)
{
    const Inputs& in = Data();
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
            for (const quaternion& q : in.quats) {
                glm::mat3 m = glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
                benchmark::DoNotOptimize(m);
            }
        });
}
BENCHMARK(BM_QuaternionToMatrix_vs_glm)->MinTime(1.0);

void BM_MatrixProduct_vs_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    const auto* mats = reinterpret_cast<const zrmatrix*>(in.matrices.data());
    const auto* glms = reinterpret_cast<const glm::mat4*>(in.matrices.data());
    peerrounds::Run(
        state, 64,
        [&] {
            zrmatrix out;
            for (int i = 0; i < kCount; ++i) {
                multmat(mats[i], mats[(i + 1) & (kCount - 1)], out);
                benchmark::DoNotOptimize(out);
            }
        },
        [&] {
            for (int i = 0; i < kCount; ++i) {
                glm::mat4 out = glms[i] * glms[(i + 1) & (kCount - 1)];
                benchmark::DoNotOptimize(out);
            }
        });
}
BENCHMARK(BM_MatrixProduct_vs_glm)->MinTime(1.0);

void BM_VectorRotation_vs_glm(benchmark::State& state)
{
    const Inputs& in = Data();
    peerrounds::Run(
        state, 64,
        [&] {
            gvector out;
            for (int i = 0; i < kCount; ++i) {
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
