// Progressive meshes: collapses and splits over random descriptions, the level chosen for an
// error threshold (against a direct search with the one-level hysteresis), descriptions
// that do not fit their primitives, and the refinement numbers of a progressive object.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrpmesh.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

using Records = ZRPMesh::Records;

// Frees in two steps, since the arrays and the record are separate allocations. FreeData has to
// run first because it reads the pointers out of the record.
struct PrimDeleter {
    void operator()(ZRPrimitive* p) const
    {
        p->FreeData();
        ZRfree(p);
    }
};
using PrimPtr = std::unique_ptr<ZRPrimitive, PrimDeleter>;

// Fills only the indices, each drawn from 0 to vertices − 1, so a triangle may name the same
// vertex twice. There must be at least one vertex, and an index has to fit 16 bits.
PrimPtr RandomPrimitive(std::mt19937& rng, int vertices, int triangles)
{
    PrimPtr p(NewPrimitive(ZRPRIM_TRIANGLES, vertices, triangles * 3, false));
    std::uniform_int_distribution<int> v(0, vertices - 1);
    for (int i = 0; i < triangles * 3; i++)
        p->indices[i] = uint16_t(v(rng));
    return p;
}

// Records that collapse the last vertex of each primitive onto a lower one: the last few
// active triangles disappear, every remaining index of the removed vertex moves.
std::shared_ptr<Records> RandomRecords(std::mt19937& rng, const std::vector<ZRPrimitive*>& prims, int count)
{
    // The records are worked out on copies of the counts and indices. The primitives stay at full
    // detail, while each record is described against the state that the records before it leave.
    auto records = std::make_shared<Records>();
    std::vector<int> items, active;
    std::vector<std::vector<uint16_t>> idx;
    for (ZRPrimitive* p : prims) {
        items.push_back(p->numitems);
        active.push_back(p->data.trianglearray.numindices);
        idx.emplace_back(p->indices, p->indices + p->data.trianglearray.numindices);
    }
    float error = 0;
    for (int r = 0; r < count; r++) {
        modelfile::Collapse rec;
        // Errors add up, so they never decrease from one record to the next, which is the order
        // the threshold search works on.
        error += std::uniform_real_distribution<float>(0, 1)(rng);
        rec.error = error;
        for (uint32_t k = 0; k < prims.size(); k++) {
            // With a single vertex left there is nothing lower to collapse onto. The random skip
            // leaves out about a quarter of the rest, so a record can touch some primitives only,
            // or none.
            if (items[k] < 2 || std::uniform_int_distribution<int>(0, 3)(rng) == 0)
                continue;
            modelfile::Collapse::Change ch;
            ch.primitive = k;
            // The removed vertex is always the last active one, so a collapse can simply lower
            // numitems by one and a split can raise it again.
            ch.vertex = items[k] - 1;
            const int t = std::min(active[k] / 3, std::uniform_int_distribution<int>(0, 2)(rng));
            for (int i = 0; i < t; i++) {
                // Triangles are cut from the end of the active part: with 30 active indices and t
                // = 2 the positions are 24 and 27. The three indices are stored as they are before
                // this record's moves, which is what a split has to write back.
                const int pos = active[k] - 3 * (t - i);
                ch.triangles.insert(ch.triangles.end(), {pos, idx[k][pos], idx[k][pos + 1], idx[k][pos + 2]});
            }
            const int left = active[k] - 3 * t;
            // items[k] is at least 2 here, so ch.vertex is at least 1 and the range is never
            // empty.
            std::uniform_int_distribution<int> onto(0, ch.vertex - 1);
            for (int pos = 0; pos < left; pos++)
                if (idx[k][pos] == ch.vertex) {
                    const int v = onto(rng);
                    // Only the position and the new vertex are recorded. The old value needs no
                    // place, because it is ch.vertex for every move of this change.
                    ch.moves.insert(ch.moves.end(), {pos, v});
                    // The copy has to follow the move, or a later record that removes v would miss
                    // this index.
                    idx[k][pos] = uint16_t(v);
                }
            items[k]--;
            active[k] = left;
            rec.changes.push_back(std::move(ch));
        }
        records->push_back(std::move(rec));
    }
    return records;
}

// Holds the active state only. Indices past numindices are not taken, so what a collapse leaves
// behind there cannot make two snapshots differ.
struct Snapshot {
    std::vector<int> items, numindices;
    std::vector<std::vector<uint16_t>> indices;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const std::vector<ZRPrimitive*>& prims)
{
    Snapshot s;
    for (ZRPrimitive* p : prims) {
        s.items.push_back(p->numitems);
        s.numindices.push_back(p->data.trianglearray.numindices);
        s.indices.emplace_back(p->indices, p->indices + p->data.trianglearray.numindices);
    }
    return s;
}

// A mesh of one primitive of 12 vertices whose records carry the given errors (one vertex
// each, nothing else).
struct ErrorMesh {
    // Declared before the mesh, so it is destroyed after it; the mesh is handed only the raw
    // pointer.
    PrimPtr prim;
    ZRPMesh mesh;
    explicit ErrorMesh(const std::vector<float>& errors)
    {
        prim.reset(NewPrimitive(ZRPRIM_TRIANGLES, 12, 3, false));
        auto records = std::make_shared<Records>();
        // Vertices go from 11 downwards, one per record, so level L leaves 12 − L items and
        // numitems shows the level. More than twelve errors would make the vertex negative.
        int v = 11;
        for (float e : errors) {
            modelfile::Collapse rec;
            rec.error = e;
            modelfile::Collapse::Change ch;
            ch.vertex = v--;
            rec.changes.push_back(ch);
            records->push_back(rec);
        }
        EXPECT_TRUE(mesh.SetDescription(records, {nullptr}, {prim.get()}));
    }
};

// The level that the threshold should reach, found by scanning the errors from either end.
int ExpectedLevel(const std::vector<float>& e, int c, float x)
{
    const int n = int(e.size());
    if (n == 0)
        return c;
    // A level counts the collapsed records, so e[c] is the error of the next record to collapse;
    // at full collapse the last record stands in for it. That error decides the direction of the
    // search.
    const int d = std::min(c, n - 1);
    int target;
    if (e[d] > x) {
        // Nothing lies below the first record. Together with the return for the last record below,
        // this means that a mesh with a single record never moves by threshold.
        if (d == 0)
            return c;
        // Stays −1 when even the smallest error is above x. The direction matters: for errors 1,
        // 2, 3, 4 and x = 2.5, coming from level 4 gives index 1, while coming from level 0 gives
        // index 2.
        target = -1;
        for (int i = 0; i <= d; i++)
            if (e[i] <= x)
                target = i;  // the last one found is the largest
    } else {
        if (d == n - 1)
            return c;
        // Stays n when every error is below x, which collapses all records.
        target = n;
        for (int i = n - 1; i >= d; i--)
            if (e[i] >= x)
                target = i;  // the last one found is the first
    }
    // The distance is measured before clamping, so from level 1 a target of −1 is two away and
    // moves to 0, while a target of 0 is one away and does not.
    if (std::abs(target - c) < 2)
        return c;
    return std::clamp(target, 0, n);
}

}  // namespace

TEST(ProgressiveMesh, CollapseThenSplitRestoresEveryIndexOnRandomDescriptions)
{
    // The seed is fixed, so a failing round comes back on the next run.
    std::mt19937 rng(27);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        std::vector<PrimPtr> owned;
        std::vector<ZRPrimitive*> prims;
        const int np = 1 + round % 3;
        for (int k = 0; k < np; k++) {
            owned.push_back(RandomPrimitive(rng, 8 + int(rng() % 40), 4 + int(rng() % 60)));
            prims.push_back(owned.back().get());
        }
        auto records = RandomRecords(rng, prims, 5 + int(rng() % 30));
        const Snapshot full = Take(prims);
        ZRPMesh mesh;
        // The materials are all null because the primitives are passed directly and need not be
        // looked up.
        ASSERT_TRUE(mesh.SetDescription(records, std::vector<ZRMaterial*>(size_t(np)), prims));
        const int n = mesh.GetRecordCount();
        // Each level's collapse is undone by its split.
        std::vector<Snapshot> levels{full};
        // levels[l] is the state after l collapses. Each pass goes one down, one back up for the
        // comparison, and down again so that the next pass starts at l + 1; in the end there are n
        // + 1 entries.
        for (int l = 0; l < n; l++) {
            mesh.SetLevel(l + 1);
            levels.push_back(Take(prims));
            mesh.SetLevel(l);
            ASSERT_EQ(Take(prims), levels[size_t(l)]) << "level " << l;
            mesh.SetLevel(l + 1);
        }
        // All the way down and back up, and a random walk of levels.
        mesh.SetLevel(0);
        EXPECT_EQ(Take(prims), full);
        for (int step = 0; step < 20; step++) {
            // The levels run from 0 to n inclusive, and a jump may cross many records in either
            // direction.
            const int l = int(rng() % unsigned(n + 1));
            mesh.SetLevel(l);
            EXPECT_EQ(Take(prims), levels[size_t(l)]);
        }
        mesh.SetLevel(n + 5);  // clamped
        EXPECT_EQ(mesh.GetLevel(), n);
        mesh.SetLevel(-3);
        EXPECT_EQ(mesh.GetLevel(), 0);
        EXPECT_EQ(Take(prims), full);
    }
}

TEST(ProgressiveMesh, ErrorThresholdMovesWithAOneLevelHysteresis)
{
    {
        ErrorMesh m({1, 2, 3, 4});
        // From level 0 the first error not below 2.5 is 3, at index 2, so two records collapse.
        m.mesh.SetErrorThreshold(2.5f);
        EXPECT_EQ(m.mesh.GetLevel(), 2);
        m.mesh.SetErrorThreshold(3.5f);  // target 3: within one level
        EXPECT_EQ(m.mesh.GetLevel(), 2);
        m.mesh.SetLevel(4);
        m.mesh.SetErrorThreshold(0.5f);  // target −1, clamped to 0
        EXPECT_EQ(m.mesh.GetLevel(), 0);
        EXPECT_EQ(m.prim->numitems, 12);
        m.mesh.SetLevel(1);  // SetLevel has no hysteresis
        EXPECT_EQ(m.mesh.GetLevel(), 1);
    }
    {
        ErrorMesh none({});
        // Without records no threshold, however large, can move the level.
        none.mesh.SetErrorThreshold(100);
        EXPECT_EQ(none.mesh.GetLevel(), 0);
    }
    // Random non-decreasing errors and thresholds against the scan.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; round++) {
        std::vector<float> e;
        float v = 0;
        const int n = 1 + int(rng() % 10);
        for (int i = 0; i < n; i++) {
            v += float(rng() % 3);  // repeated errors too
            e.push_back(v);
        }
        ErrorMesh m(e);
        // Carried from step to step, because the result depends on the level the mesh is at and
        // not on the threshold alone.
        int expected = 0;
        for (int step = 0; step < 30; step++) {
            // Runs from −1 to a little above the largest error v, so thresholds below and above
            // all errors occur as well.
            const float x = float(rng() % 100) / 100.0f * (v + 2) - 1;
            expected = ExpectedLevel(e, expected, x);
            m.mesh.SetErrorThreshold(x);
            ASSERT_EQ(m.mesh.GetLevel(), expected) << "round " << round << " step " << step << " x " << x;
            ASSERT_EQ(m.prim->numitems, 12 - expected);
        }
    }
}

TEST(ProgressiveMesh, DescriptionsThatDoNotFitArePassedOverAndTheMeshStaysWhole)
{
    std::mt19937 rng(9);
    PrimPtr owned = RandomPrimitive(rng, 20, 10);
    std::vector<ZRPrimitive*> prims{owned.get()};
    const auto good = RandomRecords(rng, prims, 6);
    // The undamaged records must pass, so that each refusal below can only come from the one
    // damage done.
    ASSERT_TRUE(ZRPMesh::Validate(*good, 1, prims));
    // Find a record with moves and one with triangles to damage.
    auto with = [&](const std::function<bool(const modelfile::Collapse::Change&)>& pred) {
        for (size_t r = 0; r < good->size(); r++)
            for (size_t c = 0; c < (*good)[r].changes.size(); c++)
                if (pred((*good)[r].changes[c]))
                    return std::pair<size_t, size_t>(r, c);
        // Stands for "not found". The asserts below rule it out before the pair is used as an
        // index.
        return std::pair<size_t, size_t>(SIZE_MAX, SIZE_MAX);
    };
    const auto moved = with([](const auto& ch) { return !ch.moves.empty(); });
    const auto tris = with([](const auto& ch) { return !ch.triangles.empty(); });
    ASSERT_NE(moved.first, SIZE_MAX);
    ASSERT_NE(tris.first, SIZE_MAX);
    using Change = modelfile::Collapse::Change;
    // One way to spoil a valid description: the record and change to alter, and the alteration.
    struct Case {
        const char* what;
        std::pair<size_t, size_t> at;
        std::function<void(Change&)> damage;
    };
    // The primitive has 20 vertices and 30 indices, so 30 and 20 are the first values out of
    // range, and a triangle at position 29 would need 29, 30 and 31. Moves are pairs of position
    // and vertex; triangles are groups of a position and three vertices.
    const Case cases[] = {
        {"primitive past the materials", moved, [](Change& c) { c.primitive = 1; }},
        {"move position past the indices", moved, [](Change& c) { c.moves[0] = 30; }},
        {"negative move position", moved, [](Change& c) { c.moves[0] = -1; }},
        {"move onto a vertex past the count", moved, [](Change& c) { c.moves[1] = 20; }},
        {"negative removed vertex", moved, [](Change& c) { c.vertex = -4; }},
        {"triangle position past the indices", tris, [](Change& c) { c.triangles[0] = 29; }},
        {"triangle vertex past the count", tris, [](Change& c) { c.triangles[2] = 4000; }},
        {"more triangles than indices", tris,
         [](Change& c) {
             // Twelve more triangles than the record had, while the whole primitive holds only
             // ten.
             for (int i = 0; i < 12; i++)
                 c.triangles.insert(c.triangles.end(), {0, 0, 0, 0});
         }},
        {"cut triangle record", tris, [](Change& c) { c.triangles.pop_back(); }},
    };
    const std::vector<uint16_t> before(owned->indices, owned->indices + 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A full copy of the records, so the damage of one case does not reach the next.
        auto bad = std::make_shared<Records>(*good);
        c.damage((*bad)[c.at.first].changes[c.at.second]);
        ZRPMesh mesh;
        EXPECT_FALSE(mesh.SetDescription(bad, {nullptr}, prims));
        EXPECT_EQ(mesh.GetRecordCount(), 0);
        // Level 6 would be valid for the good records. After a refusal the mesh has none, so
        // neither call may move the level or touch the primitive.
        mesh.SetLevel(6);
        mesh.SetErrorThreshold(1e9f);
        EXPECT_EQ(mesh.GetLevel(), 0);
        EXPECT_EQ(owned->numitems, 20);
        EXPECT_EQ(owned->data.trianglearray.numindices, 30);
        EXPECT_EQ(std::vector<uint16_t>(owned->indices, owned->indices + 30), before);
    }
    // A primitive that is missing or of another type.
    EXPECT_FALSE(ZRPMesh::Validate(*good, 1, {nullptr}));
    // Changed only for one check and then put back, since FreeData goes by the type when the
    // primitive is destroyed.
    owned->type = ZRPRIM_INDEXEDSTRIP;
    EXPECT_FALSE(ZRPMesh::Validate(*good, 1, prims));
    owned->type = ZRPRIM_TRIANGLES;
    // A description without records is kept.
    ZRPMesh empty;
    EXPECT_TRUE(empty.SetDescription(std::make_shared<Records>(), {nullptr}, prims));
    EXPECT_EQ(empty.GetRecordCount(), 0);
}

TEST(ProgressiveMesh, RefinementNumbersOfAProgressiveObject)
{
    // The first argument runs from 0 to 19 and is clamped at both ends. The factor is 10^(8 × (19
    // − q) / 19), so for 10 the exponent is 72 / 19.
    EXPECT_DOUBLE_EQ(ProgressiveSceneFactor(0), 1e8);
    EXPECT_DOUBLE_EQ(ProgressiveSceneFactor(19), 1);
    EXPECT_DOUBLE_EQ(ProgressiveSceneFactor(-5), 1e8);
    EXPECT_DOUBLE_EQ(ProgressiveSceneFactor(40), 1);
    EXPECT_DOUBLE_EQ(ProgressiveDistanceExponent(0), 3);
    EXPECT_DOUBLE_EQ(ProgressiveDistanceExponent(19), 0);
    EXPECT_NEAR(ProgressiveSceneFactor(10), std::pow(10.0, 72.0 / 19.0), 1e-6);
    // h = A × 2 × D^B × tan((fov π/360)/aspect × 0.6) / 76800.
    const float h = ProgressiveErrorScale(19, 19, 500, 60, 0.75f);
    EXPECT_NEAR(h, 2.0 * std::tan((M_PI / 6) / 0.75 * 0.6) / 76800.0, 1e-9);
    // Here B is 3, so the distance of 10 enters as 1000, and half of the 90 degrees is π/4.
    const float h2 = ProgressiveErrorScale(19, 0, 10, 90, 1);
    EXPECT_NEAR(h2, 2.0 * 1000.0 * std::tan(M_PI / 4 * 0.6) / 76800.0, 1e-6);
}

namespace {

// A progressive mesh over two random triangle lists (material a opaque, material b
// translucent), a line primitive of a third material and a hierarchy node; its
// description names a, b and a material no primitive has.
struct BuiltMesh {
    // The primitives point at these members, so the mesh has to be released while this object is
    // alive. There is no destructor for that; each test calls Release itself.
    ZRMaterial a, b, c, unused;
    ZRPMesh* mesh = new ZRPMesh;
    std::vector<ZRPrimitive*> tris;
    ZRPrimitive* line = nullptr;
    std::shared_ptr<Records> records;
    explicit BuiltMesh(std::mt19937& rng)
    {
        // Set before anything is added; this bit is what brings the primitive of b into the
        // translucent list.
        b.flags = 1;
        mesh->m_radius = 3;
        mesh->m_sqradius = 9;
        mesh->m_nodes = new std::vector<ZRMeshNode>(1);
        (*mesh->m_nodes)[0].name = ZRstrdup("node");
        line = NewPrimitive(ZRPRIM_LINES, 4, 0, false);
        line->material = &c;
        mesh->AddPrimitive(line, nullptr, nullptr, nullptr, nullptr);
        for (ZRMaterial* m : {&a, &b}) {
            // release() gives up the unique_ptr's ownership, as the mesh owns the primitive from
            // AddPrimitive on.
            ZRPrimitive* p = RandomPrimitive(rng, 30, 20).release();
            p->material = m;
            for (int i = 0; i < 30 * 3; i++)
                p->positions[i] = float(i);
            tris.push_back(p);
            mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
        }
        // A second triangle list of material a comes after the first: not the indexed one.
        ZRPrimitive* later = RandomPrimitive(rng, 5, 2).release();
        later->material = &a;
        mesh->AddPrimitive(later, nullptr, nullptr, nullptr, nullptr);
        // Built over a's and b's lists in that order, so primitive 0 and 1 in the records match
        // the first two materials that the tests pass.
        records = RandomRecords(rng, tris, 12);
    }
};

}  // namespace

TEST(ProgressiveMesh, PrimitiveIndexFollowsTheDescriptionsMaterials)
{
    std::mt19937 rng(41);
    BuiltMesh m(rng);
    EXPECT_EQ(m.mesh->m_progressive, 1);
    // Without a list of primitives the mesh looks them up itself, one per material: the first
    // triangle list that uses it.
    ASSERT_TRUE(m.mesh->SetDescription(m.records, {&m.a, &m.b, &m.unused}));
    ASSERT_EQ(m.mesh->GetPrimitives().size(), 3u);
    EXPECT_EQ(m.mesh->GetPrimitives()[0], m.tris[0]);  // the first entry of material a
    EXPECT_EQ(m.mesh->GetPrimitives()[1], m.tris[1]);  // from the translucent list
    // No primitive uses this material. The null entry is accepted because no record refers to
    // index 2.
    EXPECT_EQ(m.mesh->GetPrimitives()[2], nullptr);
    EXPECT_EQ(m.mesh->GetRecordCount(), 12);
    // The same records named against the materials in the other order do not fit.
    ZRPMesh* swapped = new ZRPMesh;
    ZRPrimitive* p = RandomPrimitive(rng, 3, 1).release();
    p->material = &m.a;
    swapped->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    // Index 0 now means b, which this mesh has no primitive for, and index 1 is a triangle of 3
    // vertices, far too small for the records.
    EXPECT_FALSE(swapped->SetDescription(m.records, {&m.b, &m.a}));
    EXPECT_EQ(swapped->GetRecordCount(), 0);
    swapped->Release();
    m.mesh->Release();
}

TEST(ProgressiveMesh, BakeKeepsTheTriangleListsAtTheThresholdsLevel)
{
    std::mt19937 rng(43);
    // One threshold that keeps full detail, one in between and one that collapses all 12 records.
    for (float x : {0.0f, 3.0f, 1e9f}) {
        SCOPED_TRACE(x);
        BuiltMesh m(rng);
        ASSERT_TRUE(m.mesh->SetDescription(m.records, {&m.a, &m.b, &m.unused}));
        m.mesh->SetErrorThreshold(x);
        const int level = m.mesh->GetLevel();
        if (x == 0.0f)
            EXPECT_EQ(level, 0);
        if (x == 1e9f)
            EXPECT_EQ(level, 12);
        // Everything to compare with is read before Bake, because Bake takes the vertex arrays and
        // the nodes away from the source.
        const Snapshot at = Take(m.tris);
        const float* positions[2] = {m.tris[0]->positions, m.tris[1]->positions};
        std::vector<ZRMeshNode>* nodes = m.mesh->m_nodes;
        ZRMesh* baked = m.mesh->Bake(x);
        EXPECT_EQ(baked->m_progressive, 0);
        EXPECT_EQ(baked->m_radius, 3.0f);
        EXPECT_EQ(baked->m_sqradius, 9.0f);
        EXPECT_EQ(baked->m_nodes, nodes);
        EXPECT_EQ(m.mesh->m_nodes, nullptr);
        // The line is dropped; the two lists of material a stay opaque, b translucent.
        ASSERT_EQ(baked->m_opaque.size(), 2u);
        ASSERT_EQ(baked->m_translucent.size(), 1u);
        // The first opaque entry is the indexed list of a; the small later list of the same
        // material comes second and is not compared.
        const ZRPrimitive* got[2] = {baked->m_opaque[0]->primitive, baked->m_translucent[0]->primitive};
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(got[k]->material, k ? &m.b : &m.a);
            EXPECT_EQ(got[k]->type, ZRPRIM_TRIANGLES);
            EXPECT_EQ(got[k]->numitems, at.items[size_t(k)]);
            EXPECT_EQ(got[k]->data.trianglearray.numindices, at.numindices[size_t(k)]);
            EXPECT_EQ(std::vector<uint16_t>(got[k]->indices, got[k]->indices + at.numindices[size_t(k)]),
                      at.indices[size_t(k)]);
            EXPECT_NE(got[k]->indices, m.tris[size_t(k)]->indices);  // its own copy
            EXPECT_EQ(got[k]->positions, positions[k]);               // taken over
            EXPECT_EQ(m.tris[size_t(k)]->positions, nullptr);
        }
        // The arrays that were taken over are null in the source by now, so releasing it first
        // leaves the baked mesh intact.
        m.mesh->Release();
        baked->Release();
    }
}

TEST(ProgressiveMesh, AnInstanceRefinesItsOwnIndexCopiesFromTheSourcesLevel)
{
    std::mt19937 rng(47);
    BuiltMesh m(rng);
    ASSERT_TRUE(m.mesh->SetDescription(m.records, {&m.a, &m.b, &m.unused}));
    std::vector<Snapshot> levels;
    // Records the source at each of the 13 levels, from 0 to 12, as the reference for the
    // instance.
    for (int l = 0; l <= 12; l++) {
        m.mesh->SetLevel(l);
        levels.push_back(Take(m.tris));
    }
    m.mesh->SetLevel(7);
    auto* inst = dynamic_cast<ZRPMesh*>(m.mesh->NewInstance());
    ASSERT_NE(inst, nullptr);
    EXPECT_NE(inst, m.mesh);
    EXPECT_EQ(inst->m_instance, 1);
    EXPECT_EQ(inst->m_source, nullptr);
    EXPECT_EQ(inst->GetRefCount(), 1);
    EXPECT_EQ(m.mesh->GetRefCount(), 2);  // the instance reads the source's vertex arrays
    EXPECT_EQ(inst->m_nodes, m.mesh->m_nodes);
    EXPECT_EQ(inst->GetRecordCount(), 12);
    // The instance starts from the level the source had when it was made, not from full detail.
    EXPECT_EQ(inst->GetLevel(), 7);
    ASSERT_EQ(inst->m_opaque.size(), 3u);  // every entry is copied, the line without arrays
    ASSERT_EQ(inst->m_translucent.size(), 1u);
    // Entry 0 is the line, because BuiltMesh adds it first. No record changes it, so the copy has
    // no arrays of its own and refers to the source's entry.
    EXPECT_EQ(inst->m_opaque[0]->primitive->positions, nullptr);
    EXPECT_EQ(inst->m_opaque[0]->source, m.mesh->m_opaque[0]);
    const std::vector<ZRPrimitive*> mine = inst->GetPrimitives();
    ASSERT_EQ(mine.size(), 3u);
    // Vertex arrays are shared with the source while the indices are copied, since a level change
    // rewrites indices only. This sharing is why the instance holds a reference.
    EXPECT_EQ(mine[0]->positions, m.tris[0]->positions);
    EXPECT_NE(mine[0]->indices, m.tris[0]->indices);
    EXPECT_EQ(Take({mine[0], mine[1]}), levels[7]);
    // The instance goes all the way to full detail and back, the source stays at 7.
    for (int l : {0, 12, 3, 0}) {
        // The first step is from 7 to 0, which puts back triangles that were not active when the
        // copy was made. The instance's index arrays therefore need room for the full count, not
        // just for the active part at level 7.
        inst->SetLevel(l);
        EXPECT_EQ(Take({mine[0], mine[1]}), levels[size_t(l)]) << l;
        EXPECT_EQ(Take(m.tris), levels[7]);
    }
    // Gives back the reference taken on the source, whose count falls from 2 to 1.
    inst->Release();
    EXPECT_EQ(m.mesh->GetRefCount(), 1);
    m.mesh->Release();
}
