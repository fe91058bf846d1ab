// The supervisor's scene object lists.
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
constexpr const char kSource[] = "zr/supervisor/supervisor";
}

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

ZRObjectNode* ZRSupervisor::AddMeshObject(ZRObject* object, ZRMeshSceneRecord* scene, bool file)
{
    ZRObjectNode* node = m_meshobjectList.PushBack(object);
    node->scene = scene;
    if (!scene)
        return node;
    if (file && !scene->filed) {
        m_objectoctree.Insert(&scene->entry);
        scene->filed = 1;
        scene->relink = 1;
    }
    if (!m_fogvolumeobjectList.Empty()) {
        gvector p;
        scene->entry.owner->GetWorldTransform(&p, nullptr);
        const int cls = ClassifyAgainstFogVolumes(p, scene->entry.owner->radius);
        if (cls > scene->fogclass)
            scene->fogclass = cls;
    }
    return node;
}

void ZRSupervisor::RemoveMeshObject(ZRObjectNode* node)
{
    ZRMeshSceneRecord* scene = node && node->owner == &m_meshobjectList ? node->scene : nullptr;
    if (!m_meshobjectList.Remove(node))
        _ZRassert("__i != m_meshobjectList.end()", kSource, 1167);
    if (scene && scene->filed) {
        m_objectoctree.Remove(&scene->entry);
        UnlinkObject(&scene->entry);
        scene->filed = 0;
        scene->relink = 0;
    }
}

ZRObjectNode* ZRSupervisor::AddFogVolumeObject(ZRObject* object)
{
    float alpha = 0;
    const OBBTree* tree = m_fogshape ? m_fogshape(object, &alpha) : nullptr;
    auto* volume = dynamic_cast<ZR3DObject*>(object);
    if (tree && volume)
        for (ZRObjectNode* n = m_meshobjectList.Front(); n; n = n->next) {
            if (!n->scene)
                continue;
            const ZR3DObject* o = n->scene->entry.owner;
            gvector p;
            o->GetWorldTransform(&p, nullptr);
            n->scene->fogclass = ClassifyFogVolume(p, volume, tree, alpha, o->radius);
        }
    return m_fogvolumeobjectList.PushBack(object);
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
        for (ZRObjectNode* n = list->Front(); n; n = n->next) {
            n->object->m_postlink = nullptr;
            // A mesh object's record forgets the octree that goes with this supervisor.
            if (ZRMeshSceneRecord* scene = n->scene) {
                for (SceneOctreeNode*& cell : scene->entry.cells)
                    cell = nullptr;
                scene->filed = 0;
                scene->relink = 0;
            }
        }
        list->Clear();
    }
    for (ZRObjectNode* n = m_updateList.Front(); n; n = n->next)
        n->object->m_updatelink = nullptr;
    m_updateList.Clear();
}

void ZRSupervisor::InitSceneLists()
{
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
    const int bucket = (flags & 0x8000) ? 1 : (flags & 1) ? 2 : 0;
    return m_renderbuckets[bucket].PushFront(entry, object);
}

void ZRSupervisor::RemoveFromRenderBucket(ZRRenderBucketNode* node)
{
    // The node's own bucket: a material whose flags changed since does not misfile it.
    if (node && node->owner)
        node->owner->Remove(node);
}
