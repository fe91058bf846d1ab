// The collision-mesh reader and its cache by mesh name, over in-memory media entries.
#include "oe/readobb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "oe/tests/obbfile.h"
#include "oe/tests/testutil.h"
#include "zr/archive/media.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/utils/memoryreport.h"

namespace {

// Runs meshes built with ObbFile through the collision-mesh reader by two routes. ReadBytes passes
// raw bytes to ReadOBBFile and owns the tree it gets, while Put files the bytes as media entries
// that LoadOBBTree finds by mesh name and caches. No test empties that cache, so mesh names are
// kept distinct between tests, and a "default" entry from one test may still be there in the next.
// The closing tests call the Jacobi eigenvalue solver directly on small matrices.
void Put(const std::string& path, const ObbFile& f)
{
    const std::string bytes = f.Bytes();
    InsertMediaFile(path.c_str(), bytes.data(), bytes.size());
}

// A tree read outside the cache, freed with the result.
struct Read {
    OBBTree* tree;
    std::string failure;
    ~Read() { ZRfree(tree); }
};

Read ReadBytes(const std::string& bytes)
{
    // The extra byte keeps the request above zero for an empty input, which the truncation loop
    // passes in first.
    void* block = ZRmalloc(bytes.size() + 1);
    std::memcpy(block, bytes.data(), bytes.size());
    MediaFile* file = MediaOpenMemory(block, bytes.size());
    // A marker the reader has to overwrite: tests that expect an empty failure text would see
    // "untouched" if a path returned without setting it.
    const char* failure = "untouched";
    OBBTree* tree = ReadOBBFile(file, &failure);
    MediaClose(file);
    // The result is built directly in the caller's variable. A real copy of Read would share the
    // pointer, and both destructors would free the same tree.
    return {tree, failure ? failure : ""};
}

// The search resumes one character past the start of each match, so overlapping matches count too:
// "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

}  // namespace

TEST(ReadOBB, AWellFormedFileLoadsWithItsLinksAndMassProperties)
{
    // The argument is the radius in the file header; the reader also derives its square, hence 3
    // and 9 below.
    ObbFile f = TwoTriangleFile(3);
    f.volume = 8;
    f.com[1] = 0.25f;
    f.moments[2] = 2.5f;
    f.products[0] = -1;
    // Extra bytes at the end must pass, so the size check is a lower bound and not an exact match.
    const Read r = ReadBytes(f.Bytes() + "trailing bytes are ignored");
    ASSERT_NE(nullptr, r.tree);
    EXPECT_EQ("", r.failure);
    const OBBTree& t = *r.tree;
    EXPECT_EQ(4u, t.numverts);
    EXPECT_EQ(2u, t.numfaces);
    EXPECT_EQ(3u, t.numnodes);
    // Child indices in the file become pointers into the node array: index 1 turns into the
    // address of nodes[1].
    EXPECT_EQ(&t.nodes[1], t.nodes[0].a);
    EXPECT_EQ(&t.nodes[2], t.nodes[0].ChildB());
    EXPECT_TRUE(t.nodes[1].IsLeaf());
    // A leaf has no children; its second index names a face instead, so node 2 leads to face 1.
    EXPECT_EQ(&t.faces[1], t.nodes[2].Face());
    // The vertices are a flat array of floats, three to a vertex, so element 9 is where vertex 3
    // begins.
    EXPECT_EQ(&t.vertices[9], t.faces[1].corners[2]);
    // One block: the vertices, faces and nodes follow the header.
    const char* base = reinterpret_cast<const char*>(&t);
    EXPECT_GT(reinterpret_cast<const char*>(t.vertices), base);
    EXPECT_GT(reinterpret_cast<const char*>(t.faces), reinterpret_cast<const char*>(t.vertices));
    EXPECT_GT(reinterpret_cast<const char*>(t.nodes), reinterpret_cast<const char*>(t.faces));
    // Normals face the side from which the corners run counter-clockwise.
    EXPECT_FLOAT_EQ(1, t.faces[0].normal[2]);
    EXPECT_FLOAT_EQ(-1, t.faces[1].normal[1]);
    // Unit axes, half-extents, the volume term.
    EXPECT_FLOAT_EQ(0.5f, t.nodes[0].extent[1]);
    EXPECT_FLOAT_EQ(1, t.nodes[0].axis[1][1]);
    // The term is the product of the half-extents, 0.5 × 0.5 × 0.5 = 0.125. It is separate from
    // the volume of the whole mesh, 8, checked further down.
    EXPECT_FLOAT_EQ(0.125f, t.nodes[0].volume);
    EXPECT_FLOAT_EQ(3, t.radius);
    EXPECT_FLOAT_EQ(9, t.radius2);
    EXPECT_FLOAT_EQ(8, t.volume);
    EXPECT_FLOAT_EQ(0.25f, t.centerOfMass.y);
    EXPECT_FLOAT_EQ(2.5f, t.moments.z);
    EXPECT_FLOAT_EQ(-1, t.products.x);
}

TEST(ReadOBB, FlatAxesAndSliverNormals)
{
    ObbFile f;
    // Triangle 0: corners 1 and 2 closer than 0.001; triangle 1: corner 0 within 0.001 of the
    // line through corners 1 and 2; triangle 2: an ordinary one.
    f.vertices = {0, 0, 0, 1, 0, 0, 1, 0.0005f, 0, 0.5f, 0.0005f, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0};
    // Corners 1 and 2 of triangle 0 are vertices 1 and 2, 0.0005 apart. Triangle 1 has vertex 3
    // only 0.0005 off the x axis, on which vertices 4 and 5 lie. Triangle 2 has edges (2, 0, 0)
    // and (0, 2, 0), so its normal is +z.
    f.faces = {0, 1, 2, 3, 4, 5, 4, 5, 6};
    // The third axis stored as zero becomes axis 0 × axis 1 with half-extent 0; a zero first
    // axis stays zero.
    f.nodes = {{{0, 0, 0}, {{0, 2, 0}, {0, 0, 3}, {0, 0, 0}}, 1, 2},
               {{0, 0, 0}, {{0, 0, 0}, {0, 4, 0}, {0, 0, 1}}, 0xFFFF, 0},
               {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, 3},
               {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0xFFFF, 1}};
    // Node 2 is given children 3 and 4, so the root reaches 1 and 2, and node 2 reaches the other
    // two. With its first links, 1 and 3, leaf 1 would have two parents and the reader would
    // refuse the file.
    f.nodes[2] = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 3, 4};
    f.nodes.push_back({{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0xFFFF, 2});
    const Read r = ReadBytes(f.Bytes());
    ASSERT_NE(nullptr, r.tree) << r.failure;
    const OBBNode& n0 = r.tree->nodes[0];
    EXPECT_FLOAT_EQ(0, n0.extent[2]);
    EXPECT_FLOAT_EQ(1, n0.axis[2][0]);  // (0, 1, 0) × (0, 0, 1)
    EXPECT_FLOAT_EQ(0, n0.axis[2][1]);
    EXPECT_FLOAT_EQ(0, n0.axis[2][2]);
    EXPECT_FLOAT_EQ(0, n0.volume);
    const OBBNode& n1 = r.tree->nodes[1];
    EXPECT_FLOAT_EQ(0, n1.extent[0]);
    // An exact zero also rules out NaN, which dividing the zero axis by its own length would give.
    EXPECT_EQ(0, n1.axis[0][0] * n1.axis[0][0] + n1.axis[0][1] * n1.axis[0][1] + n1.axis[0][2] * n1.axis[0][2]);
    // The stored axis (0, 4, 0) carries the half-extent as its length, 4, which is split off when
    // the axis is made a unit vector.
    EXPECT_FLOAT_EQ(4, n1.extent[1]);
    for (int f = 0; f < 2; f++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(0, r.tree->faces[f].normal[k]) << "face " << f;
    EXPECT_FLOAT_EQ(1, r.tree->faces[2].normal[2]);
}

TEST(ReadOBB, BrokenFilesAreRefusedWithTheCheckThatFailed)
{
    struct Case {
        const char* what;
        ObbFile file;
        const char* check;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh good file and changes one thing, so the check named in the
    // failure can only come from that change. The parameter is auto because every lambda has its
    // own type.
    auto add = [&](const char* what, auto change, const char* check) {
        ObbFile f = TwoTriangleFile();
        change(f);
        cases.push_back({what, f, check});
    };
    // Element 3 is corner 0 of the second triangle. With four vertices the largest valid index is
    // 3, so 4 tests the exact boundary.
    add("corner 0 out of range", [](ObbFile& f) { f.faces[3] = 4; }, "idx[0] < numverts");
    add("corner 1 out of range", [](ObbFile& f) { f.faces[1] = 60000; }, "idx[1] < numverts");
    add("corner 2 out of range", [](ObbFile& f) { f.faces[5] = 4; }, "idx[2] < numverts");
    add("leaf face = numfaces", [](ObbFile& f) { f.nodes[2].b = 2; }, "node.b_index<numfaces");
    add("child a out of range", [](ObbFile& f) { f.nodes[0].a = 3; }, "node.a_index<numnodes");
    add("child b out of range", [](ObbFile& f) { f.nodes[0].b = 0xFFFE; }, "node.b_index<numnodes");
    add("a cycle through the root", [](ObbFile& f) { f.nodes[0].b = 0; }, "each node reached once from the root");
    // The root's first child is node 1 already, so node 1 is reached twice and node 2 not at all.
    // There is no cycle here, so a test for cycles alone would let it through.
    add("a shared child", [](ObbFile& f) { f.nodes[0].b = 1; }, "each node reached once from the root");
    // Node 2 turns from a leaf into an inner node whose second child is the root, closing the loop
    // 0, 2, 0.
    add("a longer cycle", [](ObbFile& f) {
        f.nodes[2] = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, 0};
    }, "each node reached once from the root");
    add("vertex count past the data", [](ObbFile& f) { f.numverts = 0xFFFFFFFF; }, "file size");
    // Multiplied by an even record size in 32 bits, 0x80000000 wraps to 0 and would seem to fit,
    // so the size has to be computed in a wider type.
    add("face count past the data", [](ObbFile& f) { f.numfaces = 0x80000000; }, "file size");
    add("node count past the data", [](ObbFile& f) { f.numnodes = 4; }, "file size");
    // Values no geometry has: the narrow phase would hand NaN contacts on, a NaN radius would
    // switch collisions off.
    const float nan = std::nanf(""), inf = INFINITY;
    add("a NaN vertex", [=](ObbFile& f) { f.vertices[4] = nan; }, "isfinite(vertex)");
    add("an infinite vertex", [=](ObbFile& f) { f.vertices[11] = -inf; }, "isfinite(vertex)");
    add("a NaN box centre", [=](ObbFile& f) { f.nodes[1].centre[2] = nan; }, "isfinite(node.center)");
    add("an infinite box centre", [=](ObbFile& f) { f.nodes[0].centre[0] = inf; }, "isfinite(node.center)");
    add("a NaN axis", [=](ObbFile& f) { f.nodes[2].axes[1][0] = nan; }, "isfinite(node.axis)");
    add("an infinite axis", [=](ObbFile& f) { f.nodes[0].axes[2][2] = inf; }, "isfinite(node.axis)");
    add("a NaN radius", [=](ObbFile& f) { f.radius = nan; }, "isfinite(radius)");
    add("an infinite radius", [=](ObbFile& f) { f.radius = inf; }, "isfinite(radius)");
    for (const Case& c : cases) {
        const Read r = ReadBytes(c.file.Bytes());
        EXPECT_EQ(nullptr, r.tree) << c.what;
        EXPECT_EQ(c.check, r.failure) << c.what;
    }
    // Every truncation of a good file is refused.
    const std::string good = TwoTriangleFile().Bytes();
    // Starts at the empty file and stops one byte short of the whole, so each cut, inside the
    // header or inside an array, must give a reason along with the null.
    for (size_t n = 0; n < good.size(); n++) {
        const Read r = ReadBytes(good.substr(0, n));
        EXPECT_EQ(nullptr, r.tree) << n << " bytes";
        EXPECT_NE("", r.failure) << n << " bytes";
    }
    // A wrong version is no failure: simply no tree.
    ObbFile v2 = TwoTriangleFile();
    // A null tree therefore comes with or without a reason, and a caller has to look at the tree,
    // not just at the failure text.
    v2.version = 2;
    const Read r = ReadBytes(v2.Bytes());
    EXPECT_EQ(nullptr, r.tree);
    EXPECT_EQ("", r.failure);
}

TEST(LoadOBB, TheFourPathsInOrderAndTheCallersCase)
{
    CaptureLog log;
    Put("hxm/paths_lower.obb", TwoTriangleFile(11));
    OBBTree* lower = LoadOBBTree("Paths_Lower", false);
    ASSERT_NE(nullptr, lower);
    EXPECT_FLOAT_EQ(11, lower->radius);
    RemoveMediaFile("hxm/paths_lower.obb");
    EXPECT_EQ(lower, LoadOBBTree("Paths_Lower", false));  // cached under the caller's case

    Put("temp/Paths_Temp.obb", TwoTriangleFile(12));
    OBBTree* temp = LoadOBBTree("Paths_Temp", false);
    ASSERT_NE(nullptr, temp);
    EXPECT_FLOAT_EQ(12, temp->radius);
    // Only the lower-cased name exists, and only under temp/, which makes this the last of the
    // four places tried.
    Put("temp/paths_templower.obb", TwoTriangleFile(13));
    ASSERT_NE(nullptr, LoadOBBTree("Paths_TempLower", false));
    EXPECT_FLOAT_EQ(13, LoadOBBTree("Paths_TempLower", false)->radius);

    // hxm/ before its lower-cased form before temp/.
    Put("hxm/Paths_Both.obb", TwoTriangleFile(14));
    Put("hxm/paths_both.obb", TwoTriangleFile(15));
    Put("temp/Paths_Both.obb", TwoTriangleFile(16));
    EXPECT_FLOAT_EQ(14, LoadOBBTree("Paths_Both", false)->radius);
    // The file under temp/ matches the caller's case exactly, yet 17 wins: the directory outranks
    // the case.
    Put("hxm/paths_both2.obb", TwoTriangleFile(17));
    Put("temp/Paths_Both2.obb", TwoTriangleFile(18));
    EXPECT_FLOAT_EQ(17, LoadOBBTree("Paths_Both2", false)->radius);

    // The flag asks for .obb2 files.
    Put("hxm/paths_two.obb2", TwoTriangleFile(19));
    EXPECT_FLOAT_EQ(19, LoadOBBTree("paths_two", true)->radius);
    EXPECT_EQ("", log.text);
    // A null name gives null, not the default tree.
    EXPECT_EQ(nullptr, LoadOBBTree(nullptr, false));
}

TEST(LoadOBB, AMissingMeshGetsTheDefaultTreeAndAWarningEveryTime)
{
    CaptureLog log;
    // Without a default file: null, and "default" itself is never warned about.
    if (LoadOBBTree("default", false) == nullptr) {
        EXPECT_EQ("", log.text);
        EXPECT_EQ(nullptr, LoadOBBTree("missing_nodefault", false));
        EXPECT_EQ(1u, Count(log.text, "WARNING! Using default OBB for meshname: 'missing_nodefault'\n"));
        Put("hxm/default.obb", TwoTriangleFile(21));
        log.text.clear();
    }
    OBBTree* def = LoadOBBTree("default", false);
    ASSERT_NE(nullptr, def);
    // Two loads give the same default tree and two warnings, because the fallback is not stored
    // under the name "rock".
    EXPECT_EQ(def, LoadOBBTree("rock", false));
    EXPECT_EQ(def, LoadOBBTree("rock", false));
    EXPECT_EQ(2u, Count(log.text, "WARNING! Using default OBB for meshname: 'rock'\n"));
    // The missing name was not cached: a file that appears later is found.
    Put("hxm/rock.obb", TwoTriangleFile(22));
    OBBTree* rock = LoadOBBTree("rock", false);
    ASSERT_NE(nullptr, rock);
    EXPECT_NE(def, rock);
    // With the flag: no fallback and no warning.
    log.text.clear();
    EXPECT_EQ(nullptr, LoadOBBTree("missing_obb2", true));
    EXPECT_EQ("", log.text);
}

TEST(LoadOBB, AWrongVersionIsCachedAsNoTreeAndNeverReread)
{
    CaptureLog log;
    ObbFile v2 = TwoTriangleFile();
    v2.version = 2;
    Put("hxm/version2.obb", v2);
    // The null itself goes into the cache, so a lookup has to tell "known to have no tree" from
    // "not looked up yet". It also brings no default tree and no warning, unlike a missing file.
    EXPECT_EQ(nullptr, LoadOBBTree("version2", false));
    // A good file now in its place, and another under the next path: neither is looked at.
    RemoveMediaFile("hxm/version2.obb");
    Put("hxm/version2.obb", TwoTriangleFile());
    Put("temp/version2.obb", TwoTriangleFile());
    EXPECT_EQ(nullptr, LoadOBBTree("version2", false));
    EXPECT_EQ("", log.text);
}

TEST(LoadOBB, ABrokenFileCountsAsMissingAtItsPath)
{
    CaptureLog log;
    ObbFile broken = TwoTriangleFile();
    // The file has two faces, so face index 2 is the first invalid one.
    broken.nodes[2].b = 2;
    Put("hxm/brokenmesh.obb", broken);
    Put("temp/brokenmesh.obb", TwoTriangleFile(31));
    OBBTree* t = LoadOBBTree("brokenmesh", false);
    ASSERT_NE(nullptr, t);
    EXPECT_FLOAT_EQ(31, t->radius);
    // The name is already in lower case, so the first two paths are the same string; the broken
    // file must still be reported just once.
    EXPECT_EQ(1u, Count(log.text, "hxm/brokenmesh.obb"));
    EXPECT_TRUE(log.Has("node.b_index<numfaces"));
    EXPECT_EQ(1u, Count(log.text, "\n"));

    // Broken everywhere: the default fallback with its warning.
    log.text.clear();
    Put("hxm/brokenall.obb", broken);
    // Run alone, this test may find no default file and get null here. The comparison holds either
    // way, and the warning is due in both cases.
    OBBTree* def = LoadOBBTree("default", false);
    EXPECT_EQ(def, LoadOBBTree("brokenall", false));
    EXPECT_TRUE(log.Has("WARNING! Using default OBB for meshname: 'brokenall'"));
}

TEST(LoadOBB, LongNamesMakeLongPaths)
{
    // The whole path comes to 609 characters, more than a fixed buffer of 512 would hold.
    const std::string name(600, 'n');
    Put("temp/" + name + ".obb", TwoTriangleFile(41));
    OBBTree* t = LoadOBBTree(name.c_str(), false);
    ASSERT_NE(nullptr, t);
    EXPECT_FLOAT_EQ(41, t->radius);
}

TEST(ReadOBB, MemoryReports)
{
    Put("hxm/report_a.obb", TwoTriangleFile());
    OBBTree* t = LoadOBBTree("report_a", false);
    ASSERT_NE(nullptr, t);
    MemoryReport report;
    const size_t bytes = ReportOBBTreeMemory(t, report, "tree");
    // Four vertices of three 4-byte floats, two faces and three nodes. The bound is a minimum,
    // which leaves room for padding between the arrays.
    EXPECT_GE(bytes, sizeof(OBBTree) + 4 * 12 + 2 * sizeof(OBBFace) + 3 * sizeof(OBBNode));
    OBBTree header;
    // A header without arrays counts as its own size and nothing more.
    EXPECT_EQ(sizeof(OBBTree), ReportOBBTreeMemory(&header, report, "empty"));
    const size_t total = ReportOBBCacheMemory(report, "obb");
    EXPECT_GT(total, bytes);
    bool found = false;
    for (const auto& [n, name] : report.entries)
        if (name == "obb[report_a]") {
            found = true;
            EXPECT_EQ(bytes, n);
        }
    EXPECT_TRUE(found);
    // The holder's report adds its own size to the full size of the tree it points to.
    const OBBHolder holder{nullptr, t};
    EXPECT_EQ(sizeof(OBBHolder) + bytes, ReportOBBHolderMemory(&holder, report, "holder"));
}

TEST(JacobiEigen3, DiagonalAndOneSweepCases)
{
    double a[3][3] = {{4, 0, 0}, {0, -2, 0}, {0, 0, 7}}, v[3][3], d[3];
    // The return value is the number of sweeps: a diagonal matrix needs none, and its eigenvalues
    // stay in place, unsorted.
    EXPECT_EQ(0, JacobiEigen3(a, v, d));
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(i == j ? 1.0 : 0.0, v[i][j]);
    EXPECT_EQ(4, d[0]);
    EXPECT_EQ(-2, d[1]);
    EXPECT_EQ(7, d[2]);

    double b[3][3] = {{2, 1, 0}, {1, 2, 0}, {0, 0, 3}};
    // One 45-degree rotation in the plane of axes 0 and 1 clears the only off-diagonal pair and
    // gives 2 - 1 = 1 and 2 + 1 = 3. Axis 2 is not touched.
    EXPECT_EQ(1, JacobiEigen3(b, v, d));
    EXPECT_NEAR(1, d[0], 1e-12);
    EXPECT_NEAR(3, d[1], 1e-12);
    EXPECT_NEAR(3, d[2], 1e-12);
    const double h = std::sqrt(0.5);
    // Each row here is one eigenvector, while the solver stores them as columns of v, hence the
    // swapped indices in the comparison. The signs are compared as well.
    const double columns[3][3] = {{h, -h, 0}, {h, h, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(columns[k][i], v[i][k], 1e-12) << "column " << k;
}

TEST(JacobiEigen3, RandomSymmetricMatricesAreDecomposed)
{
    std::srand(5);
    for (int trial = 0; trial < 200; trial++) {
        double m[3][3];
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                m[i][j] = m[j][i] = std::rand() / double(RAND_MAX) * 20 - 10;
        double a[3][3], v[3][3], d[3];
        // The solver gets a copy, so the product below is checked against the original matrix.
        std::memcpy(a, m, sizeof(a));
        // Fewer than 50 sweeps means the solver converged before its limit.
        ASSERT_LT(JacobiEigen3(a, v, d), 50);
        // m·v_k = d_k·v_k for each column.
        for (int k = 0; k < 3; k++)
            for (int i = 0; i < 3; i++) {
                double mv = 0;
                for (int j = 0; j < 3; j++)
                    mv += m[i][j] * v[j][k];
                EXPECT_NEAR(d[k] * v[i][k], mv, 1e-9);
            }
    }
}

TEST(JacobiEigen3, TheSweepLimitLeavesTheIdentityForEigenVectors3)
{
    // A NaN off the diagonal never compares as zero, so the solver cannot see convergence and runs
    // into its limit.
    double a[3][3] = {{1, NAN, 0}, {NAN, 1, 0}, {0, 0, 1}}, v[3][3];
    testing::internal::CaptureStderr();
    // The result comes first here, the other way round from JacobiEigen3. After the failure it
    // must hold the identity, not a half-rotated matrix full of NaN.
    EigenVectors3(v, a);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("eigen: too many iterations in Jacobi transform (50).\n", err);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(i == j ? 1.0 : 0.0, v[i][j]);
}
