#include "oeobjects/segmenttest.h"

#include <vector>

#include "oe/object.h"
#include "oe/objectengine.h"
#include "oe/octree.h"
#include "zr/collide/obbqueries.h"

namespace {

// The best hit so far over all candidates of one test.
struct BestHit {
    gvector start;
    Object* candidate = nullptr;  // the object whose mesh is being crossed
    Object* object = nullptr;
    float distance2 = 0.0f;
    gvector point;
};

int KeepNearest(const gvector& point, const gvector&, void* user)
{
    auto* best = static_cast<BestHit*>(user);
    const float d = LengthSquared(point - best->start);
    if (!best->object || d < best->distance2) {
        best->point = point;
        best->distance2 = d;
        best->object = best->candidate;
    }
    return 0;
}

// The candidate list, kept for the whole run and emptied after each query.
std::vector<OctreeEntry*>& Candidates()
{
    static std::vector<OctreeEntry*> list;
    return list;
}

}  // namespace

Object* FindFirstObjectOnSegment(Object* excluded, const gvector& start, const gvector& end, float* distance2,
                                 float radius)
{
    BestHit best;
    best.start = start;
    best.distance2 = LengthSquared(end - start);
    if (ObjectEngine* engine = GetObjectEngine()) {
        std::vector<OctreeEntry*>& candidates = Candidates();
        engine->GetOctree().QueryCylinder(candidates, start, end, -1, -1, radius);
        for (OctreeEntry* entry : candidates) {
            Object* o = entry->object;
            if (o == excluded) continue;
            if (o->shape.kind != kShapeOBBTree && o->shape.kind != kShapeLine) continue;
            if (!o->shape.tree) continue;
            best.candidate = o;
            // The mesh query itself answers "no contact" for a segment shorter than 1e-6.
            OBBTreeIntersectSegment(o->shape.tree, o->position, o->GetRotationMatrix(), o->scale, start, end,
                                    KeepNearest, &best);
        }
        candidates.clear();
    }
    if (distance2) *distance2 = best.distance2;
    return best.object;
}
