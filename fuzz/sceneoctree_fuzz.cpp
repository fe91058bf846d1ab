// Byte-coded operations on a scene octree of 16 objects: each op is one byte (operation and
// object) and, for positions and radii, three or four bytes more. Every query must equal
// brute force and report each object once; after removing everything one node is left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zr/kernel/zrlog.h"
#include "zr/supervisor/scene/sceneoctree.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

struct Thing {
    ZR3DObject object;
    SceneOctreeEntry entry{&object};
    bool filed = false;
};

float Coord(uint8_t b) { return (float(b) - 128.0f) * 4.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_loglevel = 0;
    SceneOctree tree;
    Thing things[16];
    std::vector<SceneOctreeEntry*> found;
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        Thing& t = things[op & 15];
        switch (op >> 4 & 3) {
        case 0: {  // place and file (or re-file)
            t.object.position = {Coord(next()), Coord(next()), Coord(next())};
            t.object.radius = float(next()) / 8.0f;
            if (t.filed)
                tree.Remove(&t.entry);
            t.filed = tree.Insert(&t.entry) == 1;
            break;
        }
        case 1:  // move and update
            t.object.position += gvector(Coord(next()) / 16, Coord(next()) / 16, Coord(next()) / 16);
            if (t.filed)
                tree.Update(&t.entry);
            break;
        case 2:  // remove
            if (t.filed) {
                tree.Remove(&t.entry);
                t.filed = false;
            }
            break;
        case 3: {  // query
            const gvector c(Coord(next()), Coord(next()), Coord(next()));
            const float r = float(next());
            found.clear();
            const int n = tree.QuerySphere(&found, c, r);
            if (n != int(found.size()))
                abort();
            std::vector<SceneOctreeEntry*> want;
            for (Thing& x : things) {
                const float reach = r + x.object.radius;
                if (x.filed && LengthSquared(c - x.object.position) <= reach * reach)
                    want.push_back(&x.entry);
            }
            std::sort(found.begin(), found.end());
            std::sort(want.begin(), want.end());
            if (found != want)
                abort();
            break;
        }
        }
    }
    for (Thing& x : things)
        if (x.filed)
            tree.Remove(&x.entry);
    if (tree.GetNodeCount() != 1)
        abort();
    return 0;
}
