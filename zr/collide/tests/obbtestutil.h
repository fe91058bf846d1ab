// Hand-built collision trees for the tests: a box hierarchy over a triangle list, split in
// halves along the longest axis, with axis-aligned boxes, and the radius about the origin.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "zr/collide/obbtree.h"

// Turns a vertex array and index triples into a complete OBBTree that owns its storage. The
// constructor makes the faces, which point into the vertex array, then Build fills the nodes
// recursively, which point at each other and at the faces, and finally the public tree gets raw
// pointers to all three arrays. None of the vectors may therefore reallocate once something points
// into it, and the tree is valid only as long as this object. At least one triangle is needed,
// since the recursion ends at a single face.
class TestTree {
public:
    // vertices: 3 floats each; triangles: 3 vertex numbers each.
    TestTree(std::vector<float> vertices, const std::vector<int>& triangles) : m_vertices(std::move(vertices))
    {
        const size_t nf = triangles.size() / 3;
        m_faces.resize(nf);
        for (size_t f = 0; f < nf; f++) {
            OBBFace& face = m_faces[f];
            for (int k = 0; k < 3; k++)
                face.corners[k] = &m_vertices[3 * size_t(triangles[3 * f + k])];
            gvector a(face.corners[0][0], face.corners[0][1], face.corners[0][2]);
            gvector b(face.corners[1][0], face.corners[1][1], face.corners[1][2]);
            gvector c(face.corners[2][0], face.corners[2][1], face.corners[2][2]);
            gvector n = CrossProduct(b - a, c - a);
            float l = Length(n);
            // A triangle without area keeps a zero normal instead of dividing by zero.
            n = l > 0 ? n * (1 / l) : gvector(0, 0, 0);
            face.normal[0] = n.x;
            face.normal[1] = n.y;
            face.normal[2] = n.z;
        }
        // A binary tree with nf leaves has 2 * nf - 1 nodes (12 faces give 23), so the nodes never
        // move while Build stores pointers to them.
        m_nodes.reserve(2 * nf);
        std::vector<int> all(nf);
        for (size_t i = 0; i < nf; i++)
            all[i] = int(i);
        // The root takes slot 0 beforehand, because Build writes into a slot that already exists.
        m_nodes.emplace_back();
        Build(0, all);
        tree.numnodes = uint32_t(m_nodes.size());
        tree.numfaces = uint32_t(nf);
        tree.numverts = uint32_t(m_vertices.size() / 3);
        tree.nodes = m_nodes.data();
        tree.faces = m_faces.data();
        tree.vertices = m_vertices.data();
        for (size_t i = 0; i + 2 < m_vertices.size(); i += 3)
            tree.radius2 = std::max(tree.radius2, m_vertices[i] * m_vertices[i] + m_vertices[i + 1] * m_vertices[i + 1] +
                                                      m_vertices[i + 2] * m_vertices[i + 2]);
        tree.radius = std::sqrt(tree.radius2);
    }
    TestTree(const TestTree&) = delete;

    OBBTree tree;

private:
    // Fills slot index with the box around the given faces. The list is taken by value because it
    // gets sorted here.
    void Build(size_t index, std::vector<int> faces)
    {
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (int f : faces)
            for (const float* v : m_faces[size_t(f)].corners)
                for (int k = 0; k < 3; k++) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
        OBBNode node{};
        for (int k = 0; k < 3; k++) {
            node.axis[k][k] = 1;
            node.center[k] = (lo[k] + hi[k]) / 2;
            node.extent[k] = (hi[k] - lo[k]) / 2;
        }
        // The product of the half-sizes, an eighth of the box's volume; 0 for a leaf that is flat
        // along an axis.
        node.volume = node.extent[0] * node.extent[1] * node.extent[2];
        if (faces.size() == 1) {
            // A null a marks a leaf; b then holds the face instead of a child node.
            node.a = nullptr;
            node.b = &m_faces[size_t(faces[0])];
            m_nodes[index] = node;
            return;
        }
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (hi[k] - lo[k] > hi[axis] - lo[axis])
                axis = k;
        auto centre = [&](int f) {
            const OBBFace& face = m_faces[size_t(f)];
            // The sum of the corners is three times the centroid, which sorts the same without the
            // division.
            return face.corners[0][axis] + face.corners[1][axis] + face.corners[2][axis];
        };
        std::sort(faces.begin(), faces.end(), [&](int x, int y) { return centre(x) < centre(y); });
        // Splitting by count leaves both halves non-empty even when all centroids coincide: 3
        // faces become 1 and 2.
        std::vector<int> left(faces.begin(), faces.begin() + long(faces.size() / 2));
        std::vector<int> right(faces.begin() + long(faces.size() / 2), faces.end());
        const size_t a = m_nodes.size();
        m_nodes.emplace_back();
        const size_t b = m_nodes.size();
        m_nodes.emplace_back();
        Build(a, left);
        Build(b, right);
        node.a = &m_nodes[a];
        node.b = &m_nodes[b];
        m_nodes[index] = node;
    }

    std::vector<float> m_vertices;
    std::vector<OBBFace> m_faces;
    std::vector<OBBNode> m_nodes;
};

// A closed box of half-sizes (hx, hy, hz) about the origin, its faces wound outwards.
inline std::unique_ptr<TestTree> MakeBoxTree(float hx, float hy, float hz)
{
    std::vector<float> v;
    for (int i = 0; i < 8; i++) {
        // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z: corner 5 is (hx,
        // -hy, hz).
        v.push_back(i & 1 ? hx : -hx);
        v.push_back(i & 2 ? hy : -hy);
        v.push_back(i & 4 ? hz : -hz);
    }
    // Two triangles per side, in the order -z, +z, -y, +y, -x, +x. For 0, 2, 1 the edges run along
    // +y and +x, and their cross product points to -z, outwards.
    const std::vector<int> t = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return std::make_unique<TestTree>(v, t);
}

// One triangle over three given corners with its unit normal (counter-clockwise side).
struct TestFace {
    float v[3][3];
    OBBFace face;
    TestFace(gvector a, gvector b, gvector c)
    {
        const gvector* p[3] = {&a, &b, &c};
        for (int k = 0; k < 3; k++) {
            v[k][0] = p[k]->x;
            v[k][1] = p[k]->y;
            v[k][2] = p[k]->z;
            face.corners[k] = v[k];
        }
        const gvector n = Normalize(CrossProduct(b - a, c - a));
        face.normal[0] = n.x;
        face.normal[1] = n.y;
        face.normal[2] = n.z;
    }
    // A copy's face would still point at the corners held by the original.
    TestFace(const TestFace&) = delete;
};
