// Tangents of normal-mapped vertices: a fixture mesh against the Python writer's own
// computation, the triangle windows of strips, degenerate mappings and out-of-range indices.
#include "zr/supervisor/effects/tangents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "zr/supervisor/mesh/modelfile.h"

namespace {

// The one-set layout with tangents: 56 bytes (14 floats) per vertex.
std::vector<float> Layout(const modelfile::Primitive& p)
{
    // Per vertex, floats 0 to 2 are the position, 3 to 5 the normal, 6 and 7 the texture pair, and
    // 8 to 13 the tangent and bitangent. Those last six must start at zero, because
    // ComputeTangents adds to them.
    std::vector<float> v(size_t(p.numitems) * 14, 0.0f);
    for (int i = 0; i < p.numitems; i++) {
        for (int k = 0; k < 3; k++) {
            v[i * 14 + k] = p.positions[i * 3 + k];
            // A mesh without normals gets zeros.
            v[i * 14 + 3 + k] = p.normals.empty() ? 0 : p.normals[i * 3 + k];
        }
        v[i * 14 + 6] = p.texcoords[i * 2];
        v[i * 14 + 7] = p.texcoords[i * 2 + 1];
    }
    return v;
}

// Builds the same 14-float layout from short lists of five numbers per vertex; normal and tangents
// stay zero.
std::vector<float> Flat(std::initializer_list<std::initializer_list<float>> verts)
{
    std::vector<float> v;
    for (auto& x : verts) {
        std::vector<float> one(14, 0.0f);
        int i = 0;
        // The first three values go to floats 0 to 2; the next two skip the normal, so u, the
        // fourth value (i = 3), lands in float 6 and v in float 7.
        for (float f : x)
            one[i < 3 ? i : i + 3] = f, i++;  // x, y, z, u, v
        v.insert(v.end(), one.begin(), one.end());
    }
    return v;
}

}  // namespace

TEST(Tangents, FixtureMeshMatchesThePythonComputation)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    char tmpl[] = "/tmp/tangentfixXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The script runs inside the temporary directory, where its output files are read afterwards.
    ASSERT_EQ(std::system(("cd '" + dir + "' && /usr/bin/python3 '" KR_SOURCE_DIR "/zr/supervisor/mesh/tests/make_model_fixtures.py'").c_str()), 0);
    std::ifstream f(dir + "/tangents.dfs", std::ios::binary);
    const std::vector<uint8_t> data(std::istreambuf_iterator<char>(f), {});
    std::ifstream e(dir + "/tangents.txt");
    std::vector<float> expect;
    for (float x; e >> x;)
        expect.push_back(x);
    // Both files are in memory by now. Removing the directory before the assertions means a failed
    // one does not leave it behind.
    std::system(("rm -rf '" + dir + "'").c_str());

    const modelfile::Form form = modelfile::ReadForm(data.data(), data.size());
    ASSERT_EQ(form.objects.size(), 1u);
    const modelfile::Primitive& p = form.objects[0].primitives.at(0);
    // Six numbers per vertex: three of the tangent, three of the bitangent.
    ASSERT_EQ(expect.size(), size_t(p.numitems) * 6);
    std::vector<float> v = Layout(p);
    // The offsets are in bytes: 24 is float 6, the texture pair, and 32 is float 8, the tangent.
    ComputeTangents(v.data(), size_t(p.numitems), 56, 24, 32, p.indices.data(), p.indices.size(), false);
    // The expected values went through text and another implementation's arithmetic, so they are
    // compared with a tolerance.
    for (int i = 0; i < p.numitems; i++)
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(v[i * 14 + 8 + k], expect[i * 6 + k], 2e-5) << "vertex " << i << " value " << k;
}

TEST(Tangents, TriangleWindowsAndSkippedTriangles)
{
    // vertices on the plane z = 0 with u = x, v = y: tangent (1, 0, 0), bitangent (0, 1, 0)
    const auto plane = Flat({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {2, 0, 0, 2, 0}});
    // With 5 vertices, index 5 is the first invalid one and removes the whole triangle 0, 1, 5,
    // while 1, 3, 2 still counts. The list of five indices leaves 3 and 4 without a complete
    // group; the strip uses 0-1-2, 1-2-3 and 2-3-4.
    struct Case {
        const char* what;
        std::vector<uint16_t> indices;
        bool strip;
        std::vector<int> touched;  // vertices that get a tangent
    } cases[] = {
        {"list of 5 indices: one triangle", {0, 1, 2, 3, 4}, false, {0, 1, 2}},
        {"strip of 5 indices: three windows", {0, 1, 2, 3, 4}, true, {0, 1, 2, 3, 4}},
        {"index at the vertex count: skipped", {0, 1, 5, 1, 3, 2}, false, {1, 2, 3}},
        {"degenerate mapping adds nothing", {0, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, since the function writes its sums into the vertices.
        std::vector<float> v = plane;
        ComputeTangents(v.data(), 5, 56, 24, 32, c.indices.data(), c.indices.size(), c.strip);
        for (int i = 0; i < 5; i++) {
            const bool on = std::find(c.touched.begin(), c.touched.end(), i) != c.touched.end();
            const float* t = &v[i * 14 + 8];
            // The results have unit length however many triangles share the vertex: in the strip,
            // vertex 2 is in all three windows and still ends at 1.
            EXPECT_FLOAT_EQ(t[0], on ? 1.0f : 0.0f) << i;
            EXPECT_FLOAT_EQ(t[1], 0.0f) << i;
            EXPECT_FLOAT_EQ(t[4], on ? 1.0f : 0.0f) << i;
        }
    }
}
