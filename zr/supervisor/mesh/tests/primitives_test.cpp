// Primitive records by type and the generators.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// Takes the count from data.trianglearray, so it suits only types that carry indices.
std::vector<int> IndexList(const ZRPrimitive& p)
{
    return std::vector<int>(p.indices, p.indices + p.data.trianglearray.numindices);
}

}  // namespace

TEST(Primitives, NewPrimitiveAllocatesByTypeAndFreeDataFreesByType)
{
    // The type word and the optional-array switch given to NewPrimitive, then the arrays expected
    // besides the positions.
    struct Case {
        int word;
        bool extra;
        bool colors, texcoords, normals, indices;
    };
    // The switch shows up as colours in type 3 and as normals in types 5 and 6. The high bits, as
    // in 0x8002 or 0x2006, do not affect the choice of arrays but must come back from TypeWord.
    const Case cases[] = {
        {0x8002, false, false, false, false, false}, {0x0003, true, true, false, false, false},
        {0x0004, false, false, true, false, false},  {0x0005, true, false, true, true, false},
        {0x2006, true, false, true, true, true},     {0x0007, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ZRPrimitive* p = NewPrimitive(c.word, 200, 30, c.extra);
        EXPECT_EQ(p->TypeWord(), c.word);
        EXPECT_EQ(p->numitems, 200);
        EXPECT_NE(p->positions, nullptr);
        EXPECT_EQ(p->colors != nullptr, c.colors);
        EXPECT_EQ(p->texcoords != nullptr, c.texcoords);
        EXPECT_EQ(p->normals != nullptr, c.normals);
        EXPECT_EQ(p->indices != nullptr, c.indices);
        if (c.indices)
            EXPECT_EQ(p->data.trianglearray.numindices, 30);
        p->FreeData();
        EXPECT_EQ(p->positions, nullptr);
        EXPECT_EQ(p->colors, nullptr);
        EXPECT_EQ(p->indices, nullptr);
        EXPECT_EQ(p->numitems, 0);
        EXPECT_EQ(p->data.trianglearray.numindices, 0);
        // FreeData clears pointers and counts but leaves the record itself, which is why the tests
        // below can refill one record several times.
        ZRfree(p);
    }
    // Textured points: a point size of 1 in place of texture coordinates; their optional
    // arrays are freed too.
    ZRPrimitive* points = NewPrimitive(1, 5, 0, false);
    EXPECT_EQ(points->pointsize, 1.0f);
    // Allocated with ZRmalloc, the kernel's own allocator, because FreeData is going to free them.
    points->pointsizes = static_cast<float*>(ZRmalloc(5 * sizeof(float)));
    points->data.rotations = static_cast<float*>(ZRmalloc(5 * sizeof(float)));
    points->FreeData();
    EXPECT_EQ(points->pointsizes, nullptr);
    EXPECT_EQ(points->data.rotations, nullptr);
    ZRfree(points);
    // Type codes above 8: nothing allocated, and FreeData only says so.
    ZRPrimitive* odd = NewPrimitive(0x4009, 3, 0, true);
    EXPECT_EQ(odd->positions, nullptr);
    // Put in by hand to show that FreeData leaves the arrays of an unknown type alone, so the test
    // has to free this one itself. The number in the message, 16393, is the whole word 0x4009.
    odd->positions = static_cast<float*>(ZRmalloc(9 * sizeof(float)));
    testing::internal::CaptureStdout();
    odd->FreeData();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZRPrimitive::FreeData: Unknown primitive 16393\n");
    EXPECT_NE(odd->positions, nullptr);
    EXPECT_EQ(odd->numitems, 3);
    ZRfree(odd->positions);
    ZRfree(odd);
}

TEST(Primitives, SphereVerticesAndOneStripOverAllColumns)
{
    ZRPrimitive s;
    // Each of the 4 + 1 columns has 2 + 1 vertices, which makes 15, and the strip has 4 × 3 × 2 =
    // 24 indices.
    GenerateSpherePrimitive(4, 2, true, true, false, &s, 3);
    EXPECT_EQ(s.type, ZRPRIM_INDEXEDSTRIP);
    EXPECT_EQ(s.numitems, 15);
    EXPECT_EQ(s.data.trianglearray.numindices, 24);
    EXPECT_EQ(s.colors, nullptr);
    std::vector<int> idx = IndexList(s);
    // Column 0 holds vertices 0 to 2 and column 1 starts at 3. Vertex 0 is doubled, then the strip
    // goes to and fro between the columns.
    EXPECT_EQ(std::vector<int>(idx.begin(), idx.begin() + 6), (std::vector<int>{0, 0, 3, 1, 4, 2}));
    // Vertex 1 × 3 + 1: φ = π/2, θ = π/2: (r, 0, 0) with texture coordinate (0.75, 0.5).
    EXPECT_NEAR(s.positions[12], 3, 1e-5f);
    EXPECT_NEAR(s.positions[13], 0, 1e-5f);
    EXPECT_NEAR(s.positions[14], 0, 1e-5f);
    EXPECT_FLOAT_EQ(s.texcoords[8], 0.75f);
    EXPECT_FLOAT_EQ(s.texcoords[9], 0.5f);
    EXPECT_FLOAT_EQ(s.positions[1], 3);  // the top pole
    s.FreeData();

    GenerateSpherePrimitive(4, 2, false, false, true, &s, 3);
    EXPECT_FLOAT_EQ(s.positions[1], -3);  // inverted: the second component negated
    EXPECT_EQ(s.normals, nullptr);
    EXPECT_EQ(s.texcoords, nullptr);
    s.FreeData();

    // The sizes include the extremes of one stack and one slice. For 32 × 31 the strip has 32 × 32
    // × 2 = 2048 indices.
    for (auto [slices, stacks] : {std::pair{3, 1}, {4, 2}, {7, 5}, {16, 8}, {32, 31}, {1, 9}}) {
        GenerateSpherePrimitive(slices, stacks, true, true, false, &s, 1);
        ASSERT_EQ(s.data.trianglearray.numindices, slices * (stacks + 1) * 2);
        for (int i : IndexList(s))
            EXPECT_LT(i, s.numitems) << slices << "x" << stacks;
        for (int v = 0; v < s.numitems; v++)
            EXPECT_NEAR(std::hypot(s.positions[3 * v], s.positions[3 * v + 1], s.positions[3 * v + 2]), 1, 1e-5f);
        s.FreeData();
    }
}

TEST(Primitives, CylinderOutsideAndInsideStrips)
{
    ZRPrimitive c;
    // Five columns of a top and a bottom vertex make 10 per side, so the inside of vertex v is at
    // v + 10 or its neighbour. The inside puts the bottom vertex first, which turns its triangles
    // round.
    GenerateCylinderPrimitive(4, 1, true, false, &c, 2, 5);
    EXPECT_EQ(c.type, ZRPRIM_TRISTRIP);
    EXPECT_EQ(c.numitems, 20);
    // Segment 1 (φ = π/2): outside top, outside bottom, then the inside pair.
    auto P = [&](int v) { return std::vector<float>{c.positions[3 * v], c.positions[3 * v + 1], c.positions[3 * v + 2]}; };
    auto N = [&](int v) { return std::vector<float>{c.normals[3 * v], c.normals[3 * v + 1], c.normals[3 * v + 2]}; };
    EXPECT_NEAR(P(2)[1], 2, 1e-5f);
    EXPECT_EQ(P(2)[2], 5);
    EXPECT_EQ(P(3)[2], 0);
    EXPECT_EQ(P(2 + 10)[2], 0);
    EXPECT_EQ(P(3 + 10)[2], 5);
    EXPECT_NEAR(N(2)[1], 1, 1e-5f);
    EXPECT_NEAR(N(12)[1], -1, 1e-5f);
    // −0.0 compares equal to 0.0, so only the sign bit can show that the inside normal is the
    // negated outside one.
    EXPECT_TRUE(std::signbit(N(12)[2]));  // the inside normals' -0.0
    EXPECT_FALSE(std::signbit(N(2)[2]));
    EXPECT_FLOAT_EQ(c.texcoords[2 * 2], 0.75f);
    EXPECT_FLOAT_EQ(c.texcoords[2 * 3 + 1], 1);
    c.FreeData();
    // Anything but one stack gives the empty record.
    GenerateCylinderPrimitive(4, 2, true, false, &c, 2, 5);
    EXPECT_EQ(c.type, ZRPRIM_TRIANGLES);
    EXPECT_EQ(c.numitems, 0);
    EXPECT_EQ(c.positions, nullptr);
}

TEST(Primitives, ConeRingsAndTheirIndices)
{
    ZRPrimitive c;
    // Radius 4 at the bottom, 1 at the top and height 3. The 96 indices are 8 segments × 2
    // triangles × 3 corners × 2 sides.
    GenerateConePrimitive(8, 1, false, false, &c, 4, 1, 3);
    EXPECT_EQ(c.type, ZRPRIM_TRIANGLES);
    EXPECT_EQ(c.numitems, 36);
    EXPECT_EQ(c.data.trianglearray.numindices, 96);
    std::vector<int> idx = IndexList(c);
    // The last six repeat the first two triangles with the winding reversed: 1, 0, 2 is the back
    // of 0, 1, 2.
    EXPECT_EQ(std::vector<int>(idx.begin(), idx.begin() + 12), (std::vector<int>{0, 1, 2, 1, 3, 2, 1, 0, 2, 1, 2, 3}));
    std::set<int> used(idx.begin(), idx.end());
    // Both sides use the same 9 × 2 vertices, so the upper half of the 36 is never indexed.
    EXPECT_EQ(used.size(), 18u);
    EXPECT_EQ(*used.rbegin(), 17);
    EXPECT_EQ(c.positions[0], 1);  // the top ring at height 3
    EXPECT_EQ(c.positions[2], 3);
    EXPECT_EQ(c.positions[3], 4);  // the bottom ring at 0
    EXPECT_EQ(c.positions[5], 0);
    // The first factor goes to the top ring, 1 × 2 = 2, and the second to the bottom ring, 4 × 0.5
    // = 2.
    ScaleConePrimitive(&c, 2, 0.5f);
    EXPECT_EQ(c.positions[0], 2);
    EXPECT_EQ(c.positions[3], 2);
    EXPECT_EQ(c.positions[2], 3);  // z untouched
    c.FreeData();
    GenerateConePrimitive(8, 1, false, true, &c, 4, 1, 3);
    EXPECT_EQ(c.numitems, 18);
    c.FreeData();
    // Normals or more stacks: the record is left as it was.
    ZRPrimitive untouched{};
    // A marker value that would change if either call wrote to the record.
    untouched.numitems = 77;
    GenerateConePrimitive(8, 1, true, false, &untouched, 4, 1, 3);
    GenerateConePrimitive(8, 2, false, false, &untouched, 4, 1, 3);
    EXPECT_EQ(untouched.numitems, 77);
    EXPECT_EQ(untouched.positions, nullptr);
}

TEST(Primitives, QuadAndBox)
{
    ZRPrimitive q;
    // A single cell becomes a strip of four corners for each side, so the back begins at vertex 4,
    // which is positions[12].
    GenerateQuadPrimitive(1, 1, true, true, &q, 4, 2);
    EXPECT_EQ(q.type, ZRPRIM_TRISTRIP);
    EXPECT_EQ(q.numitems, 8);
    EXPECT_EQ((std::vector<float>(q.positions, q.positions + 12)),
              (std::vector<float>{-2, -1, 0, 2, -1, 0, -2, 1, 0, 2, 1, 0}));
    EXPECT_EQ(q.positions[12], -2);
    EXPECT_EQ(q.positions[13], 1);  // the back side starts at the top
    EXPECT_EQ(q.normals[2], 1);
    EXPECT_EQ(q.normals[3 * 4 + 2], -1);
    q.FreeData();
    // More than one cell gives a triangle list instead: 4 × 3 vertices and 3 × 2 cells of two
    // triangles, 36 indices, for one side only.
    GenerateQuadPrimitive(3, 2, false, false, &q, 4, 2);
    EXPECT_EQ(q.type, ZRPRIM_TRIANGLES);
    EXPECT_EQ(q.numitems, 12);
    EXPECT_EQ(q.data.trianglearray.numindices, 36);
    for (int i : IndexList(q))
        EXPECT_LT(i, q.numitems);
    q.FreeData();

    ZRPrimitive b;
    // Four vertices for each of the six faces make 24. The box is centred, so the sizes 2, 6 and 4
    // give half extents of 1 in x, 3 in z and 2 in y.
    GenerateBoxPrimitive(&b, 2, 6, 4);  // (sizeX, sizeZ, sizeY)
    EXPECT_EQ(b.numitems, 24);
    EXPECT_EQ(b.data.trianglearray.numindices, 36);
    EXPECT_EQ(b.normals, nullptr);
    // Starting far outside the box makes the first vertex replace all six bounds.
    float lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int v = 0; v < 24; v++)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], b.positions[3 * v + k]);
            hi[k] = std::max(hi[k], b.positions[3 * v + k]);
        }
    EXPECT_EQ((std::vector<float>{hi[0], hi[1], hi[2]}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ((std::vector<float>{lo[0], lo[1], lo[2]}), (std::vector<float>{-1, -2, -3}));
    for (int i : IndexList(b))
        EXPECT_LT(i, 24);
    b.FreeData();
    // The empty record has a known type and no arrays, so FreeData accepts it.
    MakeEmptyPrimitive(&b);
    EXPECT_EQ(b.TypeWord(), ZRPRIM_TRIANGLES);
    b.FreeData();  // frees nothing, no line
}
