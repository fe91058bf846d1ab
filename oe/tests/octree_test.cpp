/*
 * Exercises the octree that files bodies into cells, collects candidate pairs and answers sphere
 * and cylinder queries. The fixture makes node 1 the local node, installs a class matrix through
 * the game hooks and owns the bodies, whose embedded octreeEntry is what the tree files. Insertion
 * computes a body's pairs, UpdateObject files it again only when it leaves its primary cell, and
 * RemoveObject takes its pairs and cells away. Small tests pin down one rule each with exact
 * numbers; the last one compares pairs and queries with brute force over 500 random bodies.
 */
#include "oe/octree.h"

#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "oe/object.h"
#include "oe/tests/testutil.h"
#include "zr/collide/primitives.h"

namespace {

// Pairs every class in both orders unless told otherwise by the fixture's matrix.
int (*g_pairRule)(int32_t, int32_t, bool) = nullptr;

int AlwaysPair(int32_t, int32_t, bool) { return 1; }

// A mixed matrix: row pairs with column on a pattern that differs between the two modes.
int PatternPair(int32_t row, int32_t column, bool bothLocal)
{
    // Both local refuses classes that are equal modulo 4, otherwise those equal modulo 3. Classes
    // 1 and 5 give (3 + 5) % 4 = 0, no pair, when both are local, but (1 + 25) % 3 = 2, a pair,
    // when one is remote.
    return bothLocal ? ((row * 3 + column) % 4 != 0) : ((row + column * 5) % 3 != 0);
}

struct OctreeTest : EngineFixture {
    Octree tree;
    std::vector<std::unique_ptr<Object>> objects;
    CaptureLog log;
    // Read before the constructor body installs the test matrix, so the destructor can put the
    // earlier hooks back for later tests.
    GameClassHooks savedHooks = GetGameClassHooks();

    OctreeTest()
    {
        // Bodies made with node 1 are local from here on; other node numbers are remote.
        engine.SetNodeID(1);
        UseMatrix(AlwaysPair);
    }
    ~OctreeTest() override
    {
        // Members die in reverse order, so the objects go before the tree. Their entries must
        // leave it first, or the tree would be left with pointers into freed memory. An entry that
        // was never filed is accepted too.
        for (auto& o : objects) tree.RemoveObject(&o->octreeEntry);
        InstallGameClassHooks(savedHooks);
    }
    void UseMatrix(int (*rule)(int32_t, int32_t, bool))
    {
        // Starts from a default table, so the other hooks are replaced as well, not just the
        // pairing rule.
        GameClassHooks hooks;
        hooks.shouldPair = rule;
        InstallGameClassHooks(hooks);
        g_pairRule = rule;
    }
    // Creates a body without filing it, which lets a test set velocity or parent first; insertion
    // takes both into account.
    Object* Make(uint16_t node, uint16_t id, const gvector& pos, float radius, int32_t classType = 0)
    {
        // Held by pointer because the tree refers to entries inside the objects, and these must
        // not move when the vector grows.
        objects.push_back(std::make_unique<Object>());
        Object* o = objects.back().get();
        o->objectid = id;
        o->nodeid = node;
        o->position = pos;
        o->shape.radius = radius;
        o->shape.kind = kShapeSphere;
        o->classType = classType;
        return o;
    }
    Object* Add(uint16_t node, uint16_t id, const gvector& pos, float radius, int32_t classType = 0)
    {
        Object* o = Make(node, id, pos, radius, classType);
        EXPECT_TRUE(tree.InsertObject(&o->octreeEntry));
        return o;
    }
    std::set<std::pair<Object*, Object*>> PairObjects() const
    {
        std::set<std::pair<Object*, Object*>> s;
        // Keeps the order within a pair, so {a, b} and {b, a} are different results.
        for (const OctreePair& p : tree.Pairs()) s.insert({p.first->object, p.second->object});
        return s;
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        // Moves on by one character, so overlapping matches would be counted too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

bool CubesOverlap(const Object* a, const Object* b)
{
    const float ra = a->shape.radius, rb = b->shape.radius;
    // Touching cubes count as overlapping. Centres 10 and 13 with radius 2 give 3 <= 4 on that
    // axis.
    return std::fabs(a->position.x - b->position.x) <= ra + rb &&
           std::fabs(a->position.y - b->position.y) <= ra + rb &&
           std::fabs(a->position.z - b->position.z) <= ra + rb;
}

}  // namespace

// The edge is twice the radius, 4. Halving the root size of 62.625 gives 31.3125, 15.65625,
// 7.828125 and 3.9140625, and 7.828125 is the smallest that still holds 4. The low corner at 10 -
// 2 = 8 falls in the second cell of that size, which begins at 7.828125.
TEST_F(OctreeTest, FilesASmallBodyAtTheLevelAboveItsSize)
{
    Object* o = Add(1, 1, gvector(10, 10, 10), 2.0f);
    const OctreeEntry& e = o->octreeEntry;
    EXPECT_FLOAT_EQ(e.edge, 4.0f);
    EXPECT_FLOAT_EQ(e.cellSize, 7.828125f);
    EXPECT_FLOAT_EQ(e.cellMin.x, 7.828125f);
    EXPECT_FLOAT_EQ(e.cellMin.y, 7.828125f);
    // The body spans 8 to 12 and fits into one cell, yet all eight slots are filled. As a cell is
    // no smaller than the edge, a body whose corner is in the primary cell reaches at most the
    // next cell on each axis.
    for (OctreeNode* c : e.cells) EXPECT_NE(c, nullptr);
    EXPECT_EQ(tree.Size(), Octree::kInitialSize);
    EXPECT_EQ(tree.Stat(Octree::kInsertions), 1);
}

TEST_F(OctreeTest, VelocityDeepensTheCellExceptForLines)
{
    Object* o = Make(1, 1, gvector(10, 10, 10), 2.0f);
    o->velocity = gvector(0, 0, 40);  // depth 4 + 8 = 12: stops at 15.65625
    ASSERT_TRUE(tree.InsertObject(&o->octreeEntry));
    EXPECT_FLOAT_EQ(o->octreeEntry.cellSize, 15.65625f);
    Object* line = Make(1, 2, gvector(10, 10, 10), 2.0f);
    line->velocity = gvector(0, 0, 40);
    line->shape.kind = kShapeLine;
    ASSERT_TRUE(tree.InsertObject(&line->octreeEntry));
    // The same speed leaves a line at the level chosen from its edge of 4 alone.
    EXPECT_FLOAT_EQ(line->octreeEntry.cellSize, 7.828125f);
}

TEST_F(OctreeTest, GrowsDownOnceForAPointBelowTheOrigin)
{
    Add(1, 1, gvector(-1, 0, 0), 0.0f);
    // One doubling downward lowers the origin by the old size: 0 - 62.625, with the upper end
    // staying at 62.625.
    EXPECT_FLOAT_EQ(tree.Origin(), -62.625f);
    EXPECT_FLOAT_EQ(tree.Size(), 125.25f);
    EXPECT_EQ(Count(log.text, "octree::scale = "), 1u);
    EXPECT_TRUE(log.Has("octree::scale = 125.250000\n"));
}

// Repeating the downward step takes the origin through -62.625, -187.875 and -438.375 to -939.375,
// the first value below -500. The upper end is still 62.625 then, so the root has to grow upward
// as well to reach y = 900. The body filed before all this must still be found.
TEST_F(OctreeTest, GrowingKeepsFiledEntriesFindable)
{
    Object* a = Add(1, 1, gvector(10, 10, 10), 1.0f);
    Add(1, 2, gvector(-500, 900, 30), 1.0f);  // down, then up
    EXPECT_LT(tree.Origin(), -500.0f);
    std::vector<OctreeEntry*> found;
    // The two -1 arguments accept any generic type and any class.
    EXPECT_EQ(tree.QuerySphere(found, gvector(10, 10, 10), -1, -1, 0.5f), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], &a->octreeEntry);
}

// Such bodies must be turned away before the root starts to grow, since doubling would run very
// far for 2e7 and could never enclose an infinite point. A bad radius or velocity is refused just
// like a bad position.
TEST_F(OctreeTest, RefusesFarAndNonFiniteBodies)
{
    struct Case {
        gvector pos;
        float radius;
        gvector vel;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    const Case cases[] = {
        {gvector(2e7f, 0, 0), 1, gvector()},    {gvector(0, -2e7f, 0), 1, gvector()},
        {gvector(nan, 0, 0), 1, gvector()},     {gvector(0, 0, inf), 1, gvector()},
        {gvector(1, 1, 1), nan, gvector()},     {gvector(1, 1, 1), inf, gvector()},
        {gvector(1, 1, 1), 1, gvector(nan, 0, 0)}, {gvector(1, 1, 1), 1, gvector(0, -inf, 0)},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        // Cleared so that each case has to produce its own warning.
        log.text.clear();
        Object* o = Make(1, id++, c.pos, c.radius);
        o->velocity = c.vel;
        EXPECT_FALSE(tree.InsertObject(&o->octreeEntry));
        EXPECT_FALSE(o->octreeEntry.IsFiled());
        EXPECT_TRUE(log.Has("octree warning: point ")) << log.text;
        EXPECT_FALSE(log.Has("octree::scale"));
        tree.UpdateObject(&o->octreeEntry);  // not filed: nothing
        // Removing an entry that is not filed succeeds and is not counted as a removal.
        EXPECT_TRUE(tree.RemoveObject(&o->octreeEntry));
    }
    EXPECT_EQ(tree.Stat(Octree::kInsertions), 0);
    EXPECT_EQ(tree.Stat(Octree::kRemovals), 0);
    EXPECT_EQ(tree.Size(), Octree::kInitialSize);
    // Only the root node exists, so the refused bodies created no cells.
    EXPECT_EQ(tree.NodeCount(), 1);
}

// The remote body is filed first, yet the local one takes the first place in the pair. Three
// overlapping bodies give two pairs instead of three, because the two remotes are not paired with
// each other.
TEST_F(OctreeTest, LocalBodyComesFirstAndRemotesNeverPair)
{
    Object* remote = Add(2, 1, gvector(10, 10, 10), 1.0f);
    Object* local = Add(1, 2, gvector(11, 10, 10), 1.0f);
    Add(3, 3, gvector(10, 11, 10), 1.0f);  // remote: pairs with the local one only
    auto pairs = PairObjects();
    EXPECT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(pairs.count({local, remote}));
    for (const auto& p : pairs) EXPECT_EQ(p.first, local);
    EXPECT_EQ(tree.Mirrors().size(), tree.Pairs().size());
    // Mirrors holds each pair with its sides swapped, so the two sets must change together.
    for (const OctreePair& p : tree.Pairs()) EXPECT_TRUE(tree.Mirrors().count(OctreePair{p.second, p.first}));
}

TEST_F(OctreeTest, BothLocalAsksTheMatrixInBothOrders)
{
    // Class 1 pairs with class 0 but not the other way round.
    UseMatrix([](int32_t row, int32_t column, bool) { return int(row == 1 && column == 0); });
    Object* zero = Add(1, 1, gvector(10, 10, 10), 1.0f, 0);
    Object* one = Add(1, 2, gvector(11, 10, 10), 1.0f, 1);
    auto pairs = PairObjects();
    ASSERT_EQ(pairs.size(), 1u);
    // The body filed later supplies the row: class 1 against column 0 is accepted, which makes it
    // the first of the pair.
    EXPECT_EQ(*pairs.begin(), std::make_pair(one, zero));
}

TEST_F(OctreeTest, AttachedBodiesNeverPair)
{
    Object* parent = Add(1, 1, gvector(10, 10, 10), 2.0f);
    Object* a = Make(1, 2, gvector(10.5f, 10, 10), 1.0f);
    Object* b = Make(1, 3, gvector(10, 10.5f, 10), 1.0f);
    // Parents are set before insertion because that is when pairs are computed. Parent and child
    // are excluded, and so are two children of the same parent.
    a->parent = parent;
    b->parent = parent;
    ASSERT_TRUE(tree.InsertObject(&a->octreeEntry));
    ASSERT_TRUE(tree.InsertObject(&b->octreeEntry));
    EXPECT_TRUE(tree.Pairs().empty());
    Object* stranger = Add(1, 4, gvector(10, 10, 10.5f), 1.0f);
    // The stranger shares no parent with the others and pairs with all three.
    EXPECT_EQ(tree.Pairs().size(), 3u);
    for (const auto& p : PairObjects()) EXPECT_TRUE(p.first == stranger || p.second == stranger);
    // Detached so that no body still points to its parent when the fixture frees them.
    a->parent = b->parent = nullptr;
}

TEST_F(OctreeTest, QueryReportsAnEntryOnceThoughFiledInEightCells)
{
    // With an edge of 2 the cells measure 3.9140625. The body spans 6.8 to 8.8 and so crosses the
    // boundary at 7.828125 on all three axes.
    Object* o = Add(1, 1, gvector(7.8f, 7.8f, 7.8f), 1.0f);  // straddles cell boundaries
    std::set<OctreeNode*> cells(std::begin(o->octreeEntry.cells), std::end(o->octreeEntry.cells));
    EXPECT_EQ(cells.size(), 8u);
    std::vector<OctreeEntry*> found;
    EXPECT_EQ(tree.QuerySphere(found, gvector(7.8f, 7.8f, 7.8f), -1, -1, 20.0f), 1);
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    EXPECT_EQ(tree.QueryCylinder(found, gvector(0, 0, 0), gvector(20, 20, 20), -1, -1, 1.0f), 1);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(OctreeTest, ZeroLengthCylinderFindsNothing)
{
    Add(1, 1, gvector(10, 10, 10), 1.0f);
    std::vector<OctreeEntry*> found;
    // The ends differ by about 0.00001, which still counts as no length. Even a body centred on
    // the start, well within the radius of 5, is not reported.
    EXPECT_EQ(tree.QueryCylinder(found, gvector(10, 10, 10), gvector(10, 10, 10.00001f), -1, -1, 5.0f), 0);
    EXPECT_TRUE(found.empty());
}

TEST_F(OctreeTest, MovesWithinThePrimaryCellChangeNothing)
{
    Object* a = Add(1, 1, gvector(10, 10, 10), 2.0f);
    Object* b = Add(1, 2, gvector(13, 10, 10), 2.0f);
    Add(1, 3, gvector(40, 40, 40), 2.0f);
    ASSERT_EQ(PairObjects(), (std::set<std::pair<Object*, Object*>>{{b, a}}));  // the later one asks first
    OctreeNode* cells[8];
    std::copy(std::begin(a->octreeEntry.cells), std::end(a->octreeEntry.cells), cells);
    a->position = gvector(11, 11, 11);  // corner 9: still in [7.828125, 15.65625)
    tree.UpdateObject(&a->octreeEntry);
    EXPECT_EQ(tree.Stat(Octree::kInsertions), 3);
    EXPECT_TRUE(std::equal(std::begin(cells), std::end(cells), std::begin(a->octreeEntry.cells)));

    // The low corner goes from 9 to 38 on x, which is another cell. Filing again counts as one
    // removal and one insertion; the pair with b goes and one with the body at 40 appears.
    a->position = gvector(40, 38, 40);  // across: re-filed, its pairs recomputed
    tree.UpdateObject(&a->octreeEntry);
    EXPECT_EQ(tree.Stat(Octree::kInsertions), 4);
    EXPECT_EQ(tree.Stat(Octree::kRemovals), 1);
    auto pairs = PairObjects();
    EXPECT_EQ(pairs.size(), 1u);
    EXPECT_FALSE(pairs.count({b, a}));
    EXPECT_EQ(tree.Mirrors().size(), 1u);
    // The body ends at 42, inside the root of 62.625, so this move needs no growth.
    EXPECT_FALSE(log.Has("increased scale"));
}

TEST_F(OctreeTest, RefileThatGrowsTheRootIsReported)
{
    Object* a = Add(1, 7, gvector(10, 10, 10), 1.0f);
    a->position = gvector(10, -100, 10);
    tree.UpdateObject(&a->octreeEntry);
    // The message names the body by node and object id, here 1 and 7.
    EXPECT_TRUE(log.Has("octree: object 1:7 () increased scale\n")) << log.text;
}

TEST_F(OctreeTest, RemovalReturnsCellsToThePool)
{
    Object* a = Add(1, 1, gvector(10, 10, 10), 1.0f);
    Object* b = Add(1, 2, gvector(30, 30, 30), 1.0f);
    EXPECT_GT(tree.NodeCount(), 1);
    tree.RemoveObject(&a->octreeEntry);
    tree.RemoveObject(&b->octreeEntry);
    // Only the root remains once the last body has left.
    EXPECT_EQ(tree.NodeCount(), 1);
    EXPECT_TRUE(tree.Pairs().empty());
    EXPECT_TRUE(tree.Mirrors().empty());
    EXPECT_EQ(tree.Stat(Octree::kFailedLookups), 0);
}

// Random bodies against brute force: every pair of overlapping bounding cubes the class
// matrix allows is a candidate, oriented as the matrix says, after moves and removals too.
TEST_F(OctreeTest, PairsAndQueriesMatchBruteForce)
{
    UseMatrix(PatternPair);
    // The fixed seed repeats the same generator sequence on each run. The distributions are left
    // to the standard library, so another library may produce other bodies.
    std::mt19937 rng(37);
    std::uniform_real_distribution<float> coord(-150.0f, 250.0f), radius(0.1f, 12.0f), unit(0.0f, 1.0f);
    std::vector<Object*> live;
    std::map<const Object*, int> filedAt;  // the later insertion of two asks the matrix first
    int sequence = 0;
    for (uint16_t i = 1; i <= 500; ++i) {
        // About six in ten bodies are local; the rest are spread over nodes 2 to 4.
        const uint16_t node = unit(rng) < 0.6f ? 1 : static_cast<uint16_t>(2 + i % 3);
        Object* o = Make(node, i, gvector(coord(rng), coord(rng), coord(rng)) * 0.5f,
                         unit(rng) < 0.1f ? radius(rng) * 4 : radius(rng), static_cast<int32_t>(rng() % 12));
        o->genericType = static_cast<int32_t>(rng() % 3);
        // Sets the flag that a query with 0x8000 in its generic argument asks for.
        if (unit(rng) < 0.3f) o->type |= 0x80000000u;
        if (!live.empty() && unit(rng) < 0.1f) o->parent = live[rng() % live.size()];
        if (unit(rng) < 0.2f) o->velocity = gvector(unit(rng), unit(rng), unit(rng)) * 30.0f;
        ASSERT_TRUE(tree.InsertObject(&o->octreeEntry));
        filedAt[o] = ++sequence;
        live.push_back(o);
    }
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        std::set<std::pair<Object*, Object*>> expected;
        for (size_t i = 0; i < live.size(); ++i)
            for (size_t j = i + 1; j < live.size(); ++j) {
                Object *e = live[i], *q = live[j];
                // Afterwards e is the body filed later, the one whose class is tried as the row
                // first.
                if (filedAt[e] < filedAt[q]) std::swap(e, q);
                if (!CubesOverlap(e, q)) continue;
                if (e->parent == q || q->parent == e || (e->parent && e->parent == q->parent)) continue;
                // The mode depends on both sides: two local bodies may be asked in either order, a
                // mixed pair only with the local class as row, and two remotes not at all.
                const bool le = e->octreeEntry.local, lq = q->octreeEntry.local;
                if (le && lq) {
                    if (PatternPair(e->classType, q->classType, true))
                        expected.insert({e, q});
                    else if (PatternPair(q->classType, e->classType, true))
                        expected.insert({q, e});
                } else if (le) {
                    if (PatternPair(e->classType, q->classType, false)) expected.insert({e, q});
                } else if (lq) {
                    if (PatternPair(q->classType, e->classType, false)) expected.insert({q, e});
                }
            }
        std::set<std::pair<Object*, Object*>> overlapping;
        for (const auto& p : PairObjects()) {
            EXPECT_TRUE(p.first->octreeEntry.local);
            // Candidates come from shared cells and may include bodies whose cubes do not meet.
            // Those are allowed, so only the overlapping ones are compared.
            if (CubesOverlap(p.first, p.second)) overlapping.insert(p);
        }
        EXPECT_EQ(overlapping, expected);
        EXPECT_EQ(tree.Mirrors().size(), tree.Pairs().size());

        const gvector centres[] = {gvector(0, 0, 0), gvector(50, -20, 80), gvector(-70, 100, 10)};
        for (const gvector& c : centres)
            for (int32_t generic : {-1, 0, 1, 0x8000 | 1})
                for (int32_t cls : {-1, 3}) {
                    auto accepts = [&](const Object* o) {
                        if (cls != -1 && o->classType != cls) return false;
                        // Comes before the masks below, because -1 has every bit set and would be
                        // read as type 0x7fff with the flag.
                        if (generic == -1) return true;
                        if (o->genericType != (generic & 0x7fff)) return false;
                        // For 0x8001 the generic type must be 1 and the top bit of the body's type
                        // must be set.
                        return !(generic & 0x8000) || (o->type & 0x80000000u) != 0;
                    };
                    const float r = 35.0f;
                    std::set<Object*> want, got;
                    for (Object* o : live) {
                        // Spheres meet when the centres are no farther apart than both radii
                        // together: a body of radius 5 is found up to 40 from the centre.
                        const float reach = r + o->shape.radius;
                        if (accepts(o) && LengthSquared(o->position - c) <= reach * reach) want.insert(o);
                    }
                    std::vector<OctreeEntry*> found;
                    EXPECT_EQ(tree.QuerySphere(found, c, generic, cls, r), static_cast<int32_t>(want.size()));
                    for (OctreeEntry* e : found) got.insert(e->object);
                    EXPECT_EQ(got, want);
                    // The set drops duplicates, so equal sizes prove that no body was reported
                    // twice.
                    EXPECT_EQ(found.size(), got.size());

                    const gvector end = c + gvector(60, 30, -40);
                    want.clear();
                    got.clear();
                    for (Object* o : live) {
                        // The cylinder test measures the distance to the segment itself, so bodies
                        // near its ends are found by a rounded reach.
                        const float reach = 4.0f + o->shape.radius;
                        if (accepts(o) && PointSegmentDistanceSq(o->position, c, end, nullptr) <= reach * reach)
                            want.insert(o);
                    }
                    found.clear();
                    EXPECT_EQ(tree.QueryCylinder(found, c, end, generic, cls, 4.0f),
                              static_cast<int32_t>(want.size()));
                    for (OctreeEntry* e : found) got.insert(e->object);
                    EXPECT_EQ(got, want);
                }
    };
    check("after insertion");
    for (Object* o : live) {
        if (unit(rng) < 0.3f) {
            // Shifts each axis by up to 20 either way, so some bodies stay in their primary cell
            // and others leave it.
            o->position = o->position + gvector(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f) * 40.0f;
            const int32_t before = tree.Stat(Octree::kInsertions);
            tree.UpdateObject(&o->octreeEntry);
            // A counted insertion means the body was filed again and now asks first against all
            // others; a move inside the cell keeps its old place in that order.
            if (tree.Stat(Octree::kInsertions) != before) filedAt[o] = ++sequence;
        }
    }
    check("after moves");
    for (size_t i = 0; i < live.size();) {
        if (unit(rng) < 0.25f) {
            tree.RemoveObject(&live[i]->octreeEntry);
            for (Object* o : live)
                if (o->parent == live[i]) o->parent = nullptr;  // as if detached first
            // Erasing brings the next body to index i, so i advances only when nothing was
            // removed.
            live.erase(live.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    check("after removals");
    EXPECT_EQ(tree.Stat(Octree::kFailedLookups), 0);
    for (auto& o : objects) o->parent = nullptr;
}
