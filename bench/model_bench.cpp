// Meshes read per second: the chunked model reader on a form in memory, and (when built
// with it) libassimp reading the same mesh from a binary PLY file in memory. The ratio of
// the two times per mesh is the figure to compare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zr/supervisor/mesh/modelfile.h"

#ifdef KR_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

// Builds one sphere and writes it as bytes in two formats, a chunked form and a binary PLY, each
// of which is then read repeatedly from memory. Positions and normals take three floats a vertex,
// texture coordinates two, and indices three a triangle. Both writers work out their counts from
// the array sizes, so the arrays must stay in step. Numbers are copied as they lie in memory, so
// the output has the machine's byte order, and the PLY header declares it little-endian.
struct Mesh {
    std::vector<float> pos, nrm, uv;
    std::vector<uint32_t> idx;
};

// A sphere of rings x segments vertices.
Mesh Sphere(int rings, int segs)
{
    Mesh m;
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segs; s++) {
            // th reaches both poles, hence rings - 1, and rings must be at least 2. ph stops one
            // step short of a full turn: with 16 segments the last lies at 15/16, and the index
            // wrap closes the gap.
            const float th = 3.14159265f * float(r) / float(rings - 1), ph = 6.2831853f * float(s) / float(segs);
            const float n[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
            for (float f : n) {
                // n has length 1 and serves as the normal; doubled, it gives a sphere of radius 2.
                m.pos.push_back(2 * f);
                m.nrm.push_back(f);
            }
            m.uv.push_back(float(s) / float(segs));
            m.uv.push_back(float(r) / float(rings - 1));
        }
    for (int r = 0; r + 1 < rings; r++)
        for (int s = 0; s < segs; s++) {
            // The modulo joins the last segment to the first: with 16 segments, r = 0 and s = 15
            // give a = 15, b = 0, c = 16, d = 31.
            const uint32_t a = uint32_t(r * segs + s), b = uint32_t(r * segs + (s + 1) % segs);
            const uint32_t c = b + uint32_t(segs), d = a + uint32_t(segs);
            // Splits each quad along a-c. A 16 x 16 sphere gets 15 * 16 * 2 = 480 triangles, or
            // 1,440 indices.
            m.idx.insert(m.idx.end(), {a, b, c, a, c, d});
        }
    return m;
}

void Put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
void U32(std::string& out, uint32_t v) { Put(out, &v, 4); }

std::string Chunk(const char* id, const std::string& data)
{
    // Takes exactly four characters of id. The size that follows counts the data alone: 8 bytes of
    // data make a 16-byte chunk that states 8.
    std::string out(id, 4);
    U32(out, uint32_t(data.size()));
    return out + data;
}

std::string Form(const Mesh& m)
{
    const uint32_t n = uint32_t(m.pos.size() / 3);
    std::string prim;
    // Eight words, 32 bytes, come before the arrays; the vertex count is third and the index count
    // fourth.
    for (uint32_t v : {0u, 6u, n, uint32_t(m.idx.size()), 1u, 1u, 1u, 1u})
        U32(prim, v);
    Put(prim, m.pos.data(), m.pos.size() * 4);
    Put(prim, m.nrm.data(), m.nrm.size() * 4);
    Put(prim, m.uv.data(), m.uv.size() * 4);
    Put(prim, m.idx.data(), m.idx.size() * 4);
    // The explicit length keeps the two zero bytes, which a plain C string would lose.
    std::string obj("ball\0\0", 6);
    const float info[2] = {2, 4};
    std::string infod;
    Put(infod, info, 8);
    obj += Chunk("INFO", infod) + Chunk("PRI2", prim);
    const std::string body = "HXM1" + Chunk("GOB2", obj);
    std::string out = "FORM";
    // The stated size includes the HXM1 tag but not these first 8 bytes.
    U32(out, uint32_t(body.size()));
    return out + body;
}

std::string Ply(const Mesh& m)
{
    const size_t n = m.pos.size() / 3, f = m.idx.size() / 3;
    std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n) +
                      "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\n"
                      "property float ny\nproperty float nz\nproperty float s\nproperty float t\n"
                      "element face " + std::to_string(f) +
                      "\nproperty list uchar uint vertex_indices\nend_header\n";
    for (size_t i = 0; i < n; i++) {
        // Here the arrays are interleaved, 12 + 12 + 8 = 32 bytes a vertex, in the order the
        // header lists the properties.
        Put(out, &m.pos[i * 3], 12);
        Put(out, &m.nrm[i * 3], 12);
        Put(out, &m.uv[i * 2], 8);
    }
    for (size_t i = 0; i < f; i++) {
        // The count byte matches the header's uchar, so a face takes 13 bytes.
        out.push_back(3);
        Put(out, &m.idx[i * 3], 12);
    }
    return out;
}

void BM_ChunkedReader(benchmark::State& state)
{
    const std::string file = Form(Sphere(int(state.range(0)), int(state.range(0))));
    for (auto _ : state) {
        // The result is destroyed at the end of each pass, so freeing it is part of the measured
        // time.
        modelfile::Form f = modelfile::ReadForm(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        benchmark::DoNotOptimize(f.objects.data());
        if (f.objects.size() != 1 || f.objects[0].failed)
            state.SkipWithError("the form did not read");
    }
    state.counters["meshes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkedReader)->Arg(16)->Arg(64)->Arg(200);

#ifdef KR_BENCH_ASSIMP
void BM_AssimpPly(benchmark::State& state)
{
    const std::string file = Ply(Sphere(int(state.range(0)), int(state.range(0))));
    Assimp::Importer importer;
    for (auto _ : state) {
        // The 0 asks for no post-processing, and the "ply" hint stands in for a file extension.
        const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "ply");
        if (!scene || scene->mNumMeshes != 1)
            state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
        // Freed inside the loop, so this side also pays for releasing its result.
        importer.FreeScene();
    }
    state.counters["meshes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssimpPly)->Arg(16)->Arg(64)->Arg(200);
#endif

}  // namespace

BENCHMARK_MAIN();
