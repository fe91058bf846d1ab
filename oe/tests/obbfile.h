// OBB files built field by field for the reader's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Holds an OBB file as plain fields and turns them into the byte string for a reader, so a test
// can alter one field and leave the rest as it was. The counts, vertices, faces, nodes and mass
// data follow one another without padding. Counts come from the vector sizes unless overridden,
// which lets a header disagree with its data.
struct ObbFileNode {
    float centre[3];
    float axes[3][3];  // each scaled by its half-extent
    uint16_t a, b;     // a = 0xFFFF: a leaf, b its face
};

struct ObbFile {
    uint32_t version = 1;
    std::vector<float> vertices;  // 3 each
    std::vector<uint16_t> faces;  // 3 each
    std::vector<ObbFileNode> nodes;
    float radius = 1, volume = -1, com[3] = {}, moments[3] = {}, products[3] = {};
    // Counts written in place of the real ones, when set.
    int64_t numverts = -1, numfaces = -1, numnodes = -1;

    std::string Bytes() const
    {
        std::string s;
        auto u32 = [&](uint32_t v) {
            // Low byte first on any host: 0x00000102 goes out as 02 01 00 00.
            for (int i = 0; i < 4; i++)
                s += char(v >> (8 * i));
        };
        auto u16 = [&](uint16_t v) {
            s += char(v & 0xFF);
            s += char(v >> 8);
        };
        auto f32 = [&](float f) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            u32(u);
        };
        u32(version);
        // Zero is an override too; only a negative value selects the vector's size.
        u32(numverts >= 0 ? uint32_t(numverts) : uint32_t(vertices.size() / 3));
        u32(numfaces >= 0 ? uint32_t(numfaces) : uint32_t(faces.size() / 3));
        u32(numnodes >= 0 ? uint32_t(numnodes) : uint32_t(nodes.size()));
        for (float f : vertices)
            f32(f);
        for (uint16_t i : faces)
            u16(i);
        for (const ObbFileNode& n : nodes) {
            for (float f : n.centre)
                f32(f);
            for (const auto& a : n.axes)
                for (float f : a)
                    f32(f);
            u16(n.a);
            u16(n.b);
        }
        f32(radius);
        f32(volume);
        for (const float* v : {com, moments, products})
            for (int k = 0; k < 3; k++)
                f32(v[k]);
        return s;
    }
};

// Two triangles under a root with two leaves.
inline ObbFile TwoTriangleFile(float radius = 2)
{
    ObbFile f;
    f.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    f.faces = {0, 1, 2, 0, 1, 3};
    // The root's 1 and 2 are node indices. A triangle is flat, so each leaf's third axis is zero.
    f.nodes = {{{0.5f, 0.5f, 0.5f}, {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}, 1, 2},
               {{0.5f, 0.5f, 0}, {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}}, 0xFFFF, 0},
               {{0.5f, 0, 0.5f}, {{0.5f, 0, 0}, {0, 0, 0.5f}, {0, 0, 0}}, 0xFFFF, 1}};
    f.radius = radius;
    return f;
}
