#include "oe/octree.h"

#include <cmath>

#include "oe/object.h"
#include "oe/objectengine.h"
#include "zr/kernel/zrlog.h"

bool Octree::InsertObject(OctreeEntry* entry)
{
    Object* obj = entry->object;
    entry->edge = 2.0f * obj->shape.radius;
    float r = entry->edge * 0.5f;
    ObjectEngine* oe = GetObjectEngine();
    entry->local = oe ? oe->IsLocalNode(obj->nodeid) : false;
    gvector p = obj->position - gvector(r, r, r);
    if (!(std::fabs(p.x) <= kFarLimit && std::fabs(p.y) <= kFarLimit && std::fabs(p.z) <= kFarLimit)) {
        LogPrintfLevel(3, "octree warning: point %f,%f,%f\n", p.x, p.y, p.z);
        entry->filed = false;
        return false;
    }
    entry->filed = true;
    ++m_insertions;
    return true;
}

bool Octree::RemoveObject(OctreeEntry* entry)
{
    if (entry->filed) {
        entry->filed = false;
        ++m_removals;
    }
    return true;
}

void Octree::UpdateObject(OctreeEntry* entry)
{
    if (entry->filed) ++m_updates;
}
