// Reads arbitrary bytes as a collision-mesh file. A refused file leaves nothing behind; a kept
// tree is walked from the root (every node once, every link inside the tree's arrays) and
// queried: a point, a segment and the tree against itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "oe/readobb.h"
#include "zr/archive/media.h"
#include "zr/collide/obbdistance.h"
#include "zr/collide/obbqueries.h"
#include "zr/kernel/zrmalloc.h"

namespace {

size_t Walk(const OBBTree* t, const OBBNode* n, size_t depth)
{
    if (n < t->nodes || n >= t->nodes + t->numnodes || depth > t->numnodes)
        std::abort();
    if (n->IsLeaf()) {
        const OBBFace* f = n->Face();
        if (f < t->faces || f >= t->faces + t->numfaces)
            std::abort();
        for (const float* c : f->corners)
            if (c < t->vertices || c + 3 > t->vertices + 3 * size_t(t->numverts))
                std::abort();
        return 1;
    }
    return 1 + Walk(t, n->a, depth + 1) + Walk(t, n->ChildB(), depth + 1);
}

int Count(const gvector&, const gvector&, void* n)
{
    ++*static_cast<int*>(n);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* block = ZRmalloc(size ? size : 1);
    std::memcpy(block, data, size);
    MediaFile* file = MediaOpenMemory(block, size);
    const char* failure = nullptr;
    OBBTree* tree = ReadOBBFile(file, &failure);
    MediaClose(file);
    if (!tree)
        return 0;
    if (tree->nodes && tree->numnodes < 4096) {
        if (Walk(tree, &tree->nodes[0], 0) > tree->numnodes)
            std::abort();
        const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        gvector closest, normal;
        OBBTreeClosestPoint(tree, {0, 0, 0}, I, {1, 1, 1}, {0.5f, 0.25f, 2}, &closest, 1e30f, &normal);
        int calls = 0;
        OBBTreeIntersectSegment(tree, {0, 0, 0}, I, {1, 1, 1}, {-3, 0.1f, 0.2f}, {3, 0.1f, 0.2f}, Count, &calls);
        ContactRecord r;
        r.b.position = gvector(0.1f, 0.2f, 0.3f);
        r.b.displacement = gvector(0, -1, 0);
        CollideTreesSwept(tree, tree, &r);
        CollideTreesStatic(tree, tree, &r);
    }
    // Trees are kept for the whole run by the program; here the one block goes.
    ZRfree(tree);
    return 0;
}
