// The supervisor's scene object lists.
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zrmaterial.h"
#include "zr/supervisor/zrobject.h"
#include "zr/supervisor/zrprimitive.h"

namespace {
constexpr const char kSource[] = "zr/supervisor/supervisor";
}

// Hands back the node that UnpostObject needs later. The number also picks the end: 2 appends to
// the draw list, -2 puts the object first. An unknown number posts nothing and gives null.
ZRObjectNode* ZRSupervisor::PostObject(ZRObject* object, int list)
{
    switch (list) {
    case 0: return m_objectList.PushBack(object);
    case 1: return m_lateobjectList.PushFront(object);
    case 2: return m_drawList.PushBack(object);
    case -2: return m_drawList.PushFront(object);
    case 3: return m_backgroundList.PushBack(object);
    case 4: return m_backgroundList.PushFront(object);
    default: return nullptr;
    }
}

// The number must name the list the node is in: Remove refuses a node owned by another list, so a
// wrong number leaves it posted without a report.
void ZRSupervisor::UnpostObject(ZRObjectNode* node, int list)
{
    switch (list) {
    case 0: m_objectList.Remove(node); break;
    case 1: m_lateobjectList.Remove(node); break;
    case 2:
    case -2: m_drawList.Remove(node); break;
    case 3:
    case 4: m_backgroundList.Remove(node); break;
    default: break;
    }
}

void ZRSupervisor::RemoveMeshObject(ZRObjectNode* node)
{
    if (!m_meshobjectList.Remove(node))
        _ZRassert("__i != m_meshobjectList.end()", kSource, 1167);
}

void ZRSupervisor::RemoveFogVolumeObject(ZRObjectNode* node)
{
    if (!m_fogvolumeobjectList.Remove(node))
        _ZRassert("__i != m_fogvolumeobjectList.end()", kSource, 1191);
}

void ZRSupervisor::DetachSceneObjects()
{
    for (ZRObjectList* list : {&m_objectList, &m_lateobjectList, &m_drawList, &m_backgroundList,
                               &m_meshobjectList, &m_fogvolumeobjectList}) {
        // The links go first because Clear frees the nodes they point to. Each listed object must
        // still be alive, since it is written through its node.
        for (ZRObjectNode* n = list->Front(); n; n = n->next)
            n->object->m_postlink = nullptr;
        list->Clear();
    }
    for (ZRObjectNode* n = m_updateList.Front(); n; n = n->next)
        n->object->m_updatelink = nullptr;
    m_updateList.Clear();
}

void ZRSupervisor::InitSceneLists()
{
    // Walks of lists in one group form a single chain, where Remove and Clear look for cursors to
    // adjust. Changing the group during a walk would hide its cursor from them.
    for (ZRObjectList* list : {&m_objectList, &m_lateobjectList, &m_drawList, &m_backgroundList, &m_updateList})
        list->SetWalkGroup(&m_listwalk);
    m_meshobjectList.SetWalkGroup(&m_meshwalk);
    m_fogvolumeobjectList.SetWalkGroup(&m_meshwalk);
    m_queryresult.reserve(256);
}

ZRRenderBucketNode* ZRSupervisor::AddToRenderBucket(const ZROPrimitive* entry, ZRMeshObject* object)
{
    const ZRMaterial* m = entry->primitive ? entry->primitive->material : nullptr;
    const uint32_t flags = m ? m->flags : 0;
    // 0x8000 is tested before 1: flags 0x8001 give bucket 1, flags 1 give bucket 2. A missing
    // primitive or material counts as flags 0, so bucket 0.
    const int bucket = (flags & 0x8000) ? 1 : (flags & 1) ? 2 : 0;
    return m_renderbuckets[bucket].PushFront(entry, object);
}

void ZRSupervisor::RemoveFromRenderBucket(ZRRenderBucketNode* node)
{
    // The node's own bucket: a material whose flags changed since does not misfile it.
    if (node && node->owner)
        node->owner->Remove(node);
}
