// The scene octree: growth, filing in a block of eight cells, the out-of-range warning, queries
// against brute force over moving scenes, pruning on removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "zr/supervisor/scene/sceneoctree.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

// The entry takes the object's address, so object is declared before it and initialised first. The
// tree in turn keeps the entry's address in its slots, so a filed Thing must not be copied or
// moved; this is why the larger tests hold their Things by unique_ptr, where a growing vector
// moves only the pointers.
struct Thing {
    ZR3DObject object;
    SceneOctreeEntry entry{&object};
    Thing(gvector p, float r)
    {
        object.position = p;
        object.radius = r;
    }
};

}  // namespace

TEST(SceneOctree, FirstObjectAtTheOriginEnlargesTheRootAndFilesEightCells)
{
    SceneOctree tree;
    EXPECT_EQ(tree.GetRootSize(), 62.625f);
    EXPECT_EQ(tree.GetNodeCount(), 1);
    Thing t({0, 0, 0}, 1);
    ASSERT_EQ(tree.Insert(&t.entry), 1);
    // The minimum corner -1 lies below the first root [0, 62.625], so the root doubles downwards
    // on all three axes and covers [-62.625, 62.625].
    EXPECT_EQ(tree.GetRootMin(), -62.625f);
    EXPECT_EQ(tree.GetRootSize(), 125.25f);
    // Halving 125.25 four times gives 7.828. The object's size 2 would also fit the next level,
    // 3.914, but that is below the tree's minimum cell size of 7.7, so the descent ends here.
    EXPECT_EQ(t.entry.cellsize, 125.25f / 16);
    std::set<SceneOctreeNode*> cells(std::begin(t.entry.cells), std::end(t.entry.cells));
    EXPECT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells.count(nullptr), 0u);
    // The cell holding the minimum corner (-1, -1, -1).
    for (float m : t.entry.cellmin) {
        // The cell is closed below and open above. Here it runs from -7.828 to 0 on each axis, and
        // the block's other cells reach up to 7.828, which covers the object's far side at 1.
        EXPECT_LE(m, -1.0f);
        EXPECT_GT(m + t.entry.cellsize, -1.0f);
    }
    tree.Remove(&t.entry);
    EXPECT_EQ(tree.GetNodeCount(), 1);  // everything pruned back to the root
}

// Growth puts a new root above the old one instead of re-filing what is there, so cells already
// held by entries stay valid. The old root becomes child 7 when the new space is added below it
// and child 0 when it is added above.
TEST(SceneOctree, GrowthKeepsTheOldRootAsChildSevenOrZero)
{
    {
        SceneOctree tree;
        Thing a({30, 30, 30}, 1);  // no growth: lies inside [0, 62.625]
        tree.Insert(&a.entry);
        EXPECT_EQ(tree.GetRootMin(), 0);
        SceneOctreeNode* oldRoot = tree.GetRoot();
        // Only x leaves the root (its corner is -11), yet the root stays a cube and y and z grow
        // downwards too. The old root is then the upper half on each axis, hence child 7.
        Thing b({-10, 30, 30}, 1);
        tree.Insert(&b.entry);
        EXPECT_EQ(tree.GetRootMin(), -62.625f);
        EXPECT_EQ(tree.GetRootSize(), 125.25f);
        EXPECT_EQ(tree.GetRoot()->children[7], oldRoot);
        EXPECT_EQ(oldRoot->parent, tree.GetRoot());
    }
    {
        SceneOctree tree;
        Thing a({30, 30, 30}, 1);
        tree.Insert(&a.entry);
        SceneOctreeNode* oldRoot = tree.GetRoot();
        Thing b({100, 30, 30}, 1);
        tree.Insert(&b.entry);
        EXPECT_EQ(tree.GetRootMin(), 0);
        EXPECT_EQ(tree.GetRootSize(), 125.25f);
        EXPECT_EQ(tree.GetRoot()->children[0], oldRoot);
    }
}

TEST(SceneOctree, FarOrBrokenPositionsAreRefusedWithAWarning)
{
    CaptureLog log(3);
    SceneOctree tree;
    // The second position checks NaN, for which every ordered comparison is false: a range check
    // written as "refuse if beyond the limit" would let it through.
    for (gvector p : {gvector(2e8f, 0, 0), gvector(0, NAN, 0)}) {
        Thing t(p, 1);
        EXPECT_EQ(tree.Insert(&t.entry), 0);
        EXPECT_FALSE(t.entry.IsFiled());
        EXPECT_EQ(tree.Remove(&t.entry), 1);  // nothing to do
    }
    // The point logged is the minimum corner, the position less the radius. In y and z that is 0 -
    // 1 = -1; in x floats near 2e8 are 16 apart, so 2e8 - 1 rounds back to 2e8.
    EXPECT_TRUE(log.Has("octree warning: worldpos 200000000.000000,0.000000,0.000000   point "
                        "200000000.000000,-1.000000,-1.000000"));
    EXPECT_EQ(tree.GetRootSize(), 62.625f);  // the far point grew nothing
    EXPECT_EQ(tree.GetNodeCount(), 1);
}

TEST(SceneOctree, UpdateRefilesOnlyWhenTheCellIsLeft)
{
    SceneOctree tree;
    Thing t({20, 20, 20}, 1);
    tree.Insert(&t.entry);
    // The corner 19 falls in the cell from 15.656 to 23.484 (62.625 / 8 = 7.828 wide), so top is
    // 23.484.
    const float top = t.entry.cellmin[0] + t.entry.cellsize;
    t.object.position.x = top + 1 - 0.01f;  // the minimum corner just inside
    EXPECT_EQ(tree.Update(&t.entry), 0);
    // Update takes the corner from the size the entry was filed with, not from the present radius.
    // With radius 5 the y corner would be 20 - 5 = 15, below the cell's 15.656, and the entry
    // would have to move.
    t.object.radius = 5;  // a new radius alone re-files nothing
    EXPECT_EQ(tree.Update(&t.entry), 0);
    // The filed radius is still 1, so the corner is exactly top, which belongs to the next cell.
    // Only this re-filing picks up the new radius, and filedsize becomes 2 × 5 = 10.
    t.object.position.x = top + 1;  // the minimum corner on the upper boundary: outside
    EXPECT_EQ(tree.Update(&t.entry), 1);
    EXPECT_EQ(t.entry.filedsize, 10);
    std::vector<SceneOctreeEntry*> found;
    EXPECT_EQ(tree.QuerySphere(&found, t.object.position, 0.5f), 1);
    EXPECT_EQ(found, std::vector<SceneOctreeEntry*>{&t.entry});
}

// Random inserts, removals and moves are mixed in one tree, and after each round its answers are
// compared with a plain loop over all objects. The fixed seed makes a failure repeatable.
TEST(SceneOctree, QueriesEqualBruteForceOverMovingScenes)
{
    std::mt19937 rng(123);
    std::uniform_real_distribution<float> pos(-300, 300), rad(0.1f, 30), step(-20, 20), unit(0, 1);
    SceneOctree tree;
    std::vector<std::unique_ptr<Thing>> things;
    for (int i = 0; i < 400; i++) {
        things.push_back(std::make_unique<Thing>(gvector(pos(rng), pos(rng), pos(rng)), rad(rng)));
        ASSERT_EQ(tree.Insert(&things.back()->entry), 1);
    }
    std::vector<bool> filed(things.size(), true);
    std::vector<SceneOctreeEntry*> found;
    for (int round = 0; round < 30; round++) {
        for (size_t i = 0; i < things.size(); i++) {
            Thing& t = *things[i];
            // An object does one thing a round: a filed one is removed or moved, an unfiled one
            // stays where it is until it is filed again, through the same entry.
            if (filed[i] && unit(rng) < 0.05f) {
                tree.Remove(&t.entry);
                filed[i] = false;
            } else if (!filed[i] && unit(rng) < 0.3f) {
                tree.Insert(&t.entry);
                filed[i] = true;
            } else if (filed[i]) {
                t.object.position += gvector(step(rng), step(rng), step(rng));
                tree.Update(&t.entry);
            }
        }
        for (int q = 0; q < 20; q++) {
            gvector c(pos(rng), pos(rng), pos(rng));
            float r = 80 * unit(rng);
            found.clear();
            found.push_back(nullptr);  // the array is the caller's: not emptied
            int n = tree.QuerySphere(&found, c, r);
            ASSERT_EQ(size_t(n) + 1, found.size());
            std::vector<SceneOctreeEntry*> got(found.begin() + 1, found.end()), want;
            for (size_t i = 0; i < things.size(); i++) {
                const Thing& t = *things[i];
                // Two spheres meet when their centres are no farther apart than the sum of the
                // radii. Touching counts, hence <=, and comparing squares avoids the root.
                float reach = r + t.object.radius;
                if (filed[i] && LengthSquared(c - t.object.position) <= reach * reach)
                    want.push_back(const_cast<SceneOctreeEntry*>(&t.entry));
            }
            // The order of a query's answers is not part of its contract, so both sides are sorted
            // by address. An entry reported twice would still show, as got would be longer than
            // want.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << "round " << round << " query " << q;  // each once
        }
    }
    for (size_t i = 0; i < things.size(); i++)
        if (filed[i])
            tree.Remove(&things[i]->entry);
    EXPECT_EQ(tree.GetNodeCount(), 1);
}

TEST(SceneOctree, RemovingTheLastEntryOfADeepBranchStopsAtANodeStillInUse)
{
    SceneOctree tree;
    // The big object (size 40) is filed in cells of 62.625, since 31.3 would be too small. The
    // small one goes into cells of 7.828 below one of these, so pruning its branch has to stop at
    // a cell the big one still holds.
    Thing big({0, 0, 0}, 20), small({1, 1, 1}, 0.5f);
    tree.Insert(&big.entry);
    const int withBig = tree.GetNodeCount();
    tree.Insert(&small.entry);
    EXPECT_GT(tree.GetNodeCount(), withBig);
    tree.Remove(&small.entry);
    EXPECT_EQ(tree.GetNodeCount(), withBig);
    std::vector<SceneOctreeEntry*> found;
    EXPECT_EQ(tree.QuerySphere(&found, {0, 0, 0}, 1), 1);
    // Clear runs with big still filed, which leaves its cell pointers stale, so the entry must not
    // be passed to the tree again.
    tree.Clear();
    EXPECT_EQ(tree.GetNodeCount(), 1);
}

namespace {

// Every filed entry is listed once, in its cell 0 at its slot, and each cell's count of listed
// entries below it is right; answers the number of entries listed in the tree.
int CheckListing(const SceneOctreeNode* node)
{
    int listed = int(node->slotcount);
    for (uint32_t i = 0; i < node->slotcount; i++) {
        // An entry and its slot refer to each other: cells[0] and slot must lead back to this very
        // place, also after other entries have left the array.
        EXPECT_EQ(node->slots[i].entry->cells[0], node);
        EXPECT_EQ(node->slots[i].entry->slot, i);
    }
    for (int i = 0; i < 8; i++)
        if (const SceneOctreeNode* c = node->children[i]) {
            EXPECT_EQ(c->parent, node);
            EXPECT_EQ(c->index, i);
            const int below = CheckListing(c);
            // A query skips a child whose bit is clear, so a missing bit would hide everything
            // below that child. A child may exist with nothing listed below it, when it only
            // serves as another cell of some block; its bit must then be clear.
            EXPECT_EQ((node->livemask >> i) & 1, below > 0 ? 1 : 0);
            listed += below;
        }
    EXPECT_EQ(node->listed, listed);
    return listed;
}

}  // namespace

TEST(SceneOctree, HugeAndTinyObjectsGrowingTheRootAreFoundAsByBruteForce)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> unit(0, 1);
    SceneOctree tree;
    std::vector<std::unique_ptr<Thing>> things;
    // Objects from a tenth of a metre to far larger than the first root, ever further out, so
    // the root grows (also between the corners of one block) and big objects sit in the root.
    for (int i = 0; i < 300; i++) {
        // The range goes from ±10 for the first object to ±11970 for the last, so the root has to
        // double many times while entries are already filed.
        const float reach = 10.0f + 40.0f * float(i);
        const float r = unit(rng) < 0.1f ? 50 + 400 * unit(rng) : 0.1f + 20 * unit(rng);
        things.push_back(std::make_unique<Thing>(
            gvector(reach * (2 * unit(rng) - 1), reach * (2 * unit(rng) - 1), reach * (2 * unit(rng) - 1)), r));
        ASSERT_EQ(tree.Insert(&things.back()->entry), 1);
    }
    EXPECT_EQ(CheckListing(tree.GetRoot()), 300);
    std::vector<SceneOctreeEntry*> found;
    for (int round = 0; round < 10; round++) {
        for (auto& t : things) {
            t->object.position += gvector(60 * unit(rng) - 30, 60 * unit(rng) - 30, 60 * unit(rng) - 30);
            tree.Update(&t->entry);
        }
        EXPECT_EQ(CheckListing(tree.GetRoot()), 300);
        for (int q = 0; q < 30; q++) {
            const float reach = 12000 * unit(rng);
            gvector c(reach * (2 * unit(rng) - 1), reach * (2 * unit(rng) - 1), reach * (2 * unit(rng) - 1));
            // The product of two draws favours small spheres but still allows radii up to 2000.
            const float r = 2000 * unit(rng) * unit(rng);
            found.clear();
            tree.QuerySphere(&found, c, r);
            std::vector<SceneOctreeEntry*> want;
            for (auto& t : things) {
                const float d = r + t->object.radius;
                if (LengthSquared(c - t->object.position) <= d * d)
                    want.push_back(&t->entry);
            }
            std::sort(found.begin(), found.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(found, want) << "round " << round << " query " << q;
        }
    }
    for (auto& t : things)
        tree.Remove(&t->entry);
    EXPECT_EQ(CheckListing(tree.GetRoot()), 0);
    EXPECT_EQ(tree.GetRoot()->childcount, 0);
}

// Two trees get the same objects and moves; one re-files through Update, the other through Remove
// and Insert. Update may reuse the cells its old and new paths share, and this checks that the
// shortcut leaves the same cells, root and counters.
TEST(SceneOctree, UpdateLeavesTheTreeAsRemoveAndInsertDo)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> pos(-200, 200), rad(0.2f, 25), step(-15, 15);
    SceneOctree updated, refiled;
    std::vector<std::unique_ptr<Thing>> a, b;
    for (int i = 0; i < 150; i++) {
        // Position and step are each drawn once and given to both trees. Separate draws would make
        // the two scenes differ.
        const gvector p(pos(rng), pos(rng), pos(rng));
        const float r = rad(rng);
        a.push_back(std::make_unique<Thing>(p, r));
        b.push_back(std::make_unique<Thing>(p, r));
        updated.Insert(&a.back()->entry);
        refiled.Insert(&b.back()->entry);
    }
    for (int round = 0; round < 20; round++) {
        for (size_t i = 0; i < a.size(); i++) {
            const gvector d(step(rng), step(rng), step(rng));
            a[i]->object.position += d;
            b[i]->object.position += d;
            const int moved = updated.Update(&a[i]->entry);
            // The second tree re-files only when Update did. Doing so every time would raise its
            // insert and remove counts, and could file an entry anew that Update left in its cell.
            if (moved) {
                refiled.Remove(&b[i]->entry);
                refiled.Insert(&b[i]->entry);
            }
            EXPECT_EQ(a[i]->entry.cellsize, b[i]->entry.cellsize);
            EXPECT_EQ(a[i]->entry.cellmin[0], b[i]->entry.cellmin[0]);
        }
        EXPECT_EQ(updated.GetNodeCount(), refiled.GetNodeCount()) << "round " << round;
        EXPECT_EQ(updated.GetRootSize(), refiled.GetRootSize());
        EXPECT_EQ(updated.GetRootMin(), refiled.GetRootMin());
        EXPECT_EQ(updated.GetInsertCount(), refiled.GetInsertCount());
        EXPECT_EQ(updated.GetRemoveCount(), refiled.GetRemoveCount());
    }
}
