// The supervisor's scene object lists.
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/scenelists.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
constexpr const char kSource[] = "zr/supervisor/supervisor";
}

// The number picks both list and end: 2 appends to the draw list and -2 puts in front of it, as 3
// and 4 do for the background list. Any other number files nothing and returns null.
ZRObjectNode* ZRSupervisor::PostObject(ZRObject* object, int list)
{
    switch (list) {
    case 0: return m_scenelists->objects.PushBack(object);
    case 1: return m_scenelists->lateobjects.PushFront(object);
    case 2: return m_scenelists->draw.PushBack(object);
    case -2: return m_scenelists->draw.PushFront(object);
    case 3: return m_scenelists->background.PushBack(object);
    case 4: return m_scenelists->background.PushFront(object);
    default: return nullptr;
    }
}

// The number must name the list the node was posted to. The sign of 2, or 3 against 4, makes no
// difference here, since each pair shares one list.
void ZRSupervisor::UnpostObject(ZRObjectNode* node, int list)
{
    switch (list) {
    case 0: m_scenelists->objects.Remove(node); break;
    case 1: m_scenelists->lateobjects.Remove(node); break;
    case 2:
    case -2: m_scenelists->draw.Remove(node); break;
    case 3:
    case 4: m_scenelists->background.Remove(node); break;
    default: break;
    }
}

ZRObjectNode* ZRSupervisor::AddMeshObject(ZRObject* object, ZRMeshSceneRecord* scene, bool file)
{
    ZRObjectNode* node = m_scenelists->meshobjects.PushBack(object);
    node->scene = scene;
    if (!scene)
        return node;
    // The filed flag keeps a record from entering the octree twice. It is set whatever Insert
    // returns: an entry refused for its position has null cells, which the octree's Remove skips.
    if (file && !scene->filed) {
        m_objectoctree.Insert(&scene->entry);
        scene->filed = 1;
        scene->relink = 1;
    }
    if (!m_scenelists->fogvolumes.Empty()) {
        gvector p;
        scene->entry.owner->GetWorldTransform(&p, nullptr);
        const int cls = ClassifyAgainstFogVolumes(p, scene->entry.owner->radius);
        // The class is only ever raised here, so a higher one already in the record stays.
        if (cls > scene->fogclass)
            scene->fogclass = cls;
    }
    return node;
}

void ZRSupervisor::RemoveMeshObject(ZRObjectNode* node)
{
    // The record is fetched while the node is still in its list. A null node or one of another
    // list yields no record, so the octree part below is skipped.
    ZRMeshSceneRecord* scene = node && node->owner == &m_scenelists->meshobjects ? node->scene : nullptr;
    if (!m_scenelists->meshobjects.Remove(node))
        _ZRassert("__i != m_meshobjectList.end()", kSource, 1167);
    // Undoes the filing of AddMeshObject. Clearing the flag lets the record be filed again later.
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
    // Without a shape callback, or when it returns no tree, the object still joins the list but no
    // mesh object is classified against it.
    const OBBTree* tree = m_fogshape ? m_fogshape(object, &alpha) : nullptr;
    auto* volume = dynamic_cast<ZR3DObject*>(object);
    // Mesh objects posted earlier are classified against the new volume here; those posted later
    // get their class in AddMeshObject.
    if (tree && volume)
        for (ZRObjectNode* n = m_scenelists->meshobjects.Front(); n; n = n->next) {
            if (!n->scene)
                continue;
            const ZR3DObject* o = n->scene->entry.owner;
            gvector p;
            o->GetWorldTransform(&p, nullptr);
            n->scene->fogclass = ClassifyFogVolume(p, volume, tree, alpha, o->radius);
        }
    return m_scenelists->fogvolumes.PushBack(object);
}

void ZRSupervisor::RemoveFogVolumeObject(ZRObjectNode* node)
{
    if (!m_scenelists->fogvolumes.Remove(node))
        _ZRassert("__i != m_fogvolumeobjectList.end()", kSource, 1191);
}

// Cuts the ties from objects to this supervisor's lists. The objects themselves are not deleted,
// and their link pointers must be nulled before Clear, since the walk reaches them through the
// nodes.
void ZRSupervisor::DetachSceneObjects()
{
    for (ZRObjectList* list : {&m_scenelists->objects, &m_scenelists->lateobjects, &m_scenelists->draw, &m_scenelists->background,
                               &m_scenelists->meshobjects, &m_scenelists->fogvolumes}) {
        for (ZRObjectNode* n = list->Front(); n; n = n->next) {
            n->object->m_postlink = nullptr;
            // A mesh object's record forgets the octree that goes with this supervisor.
            if (ZRMeshSceneRecord* scene = n->scene) {
                // With the cells null and filed at 0, the record no longer refers to octree nodes,
                // and a later AddMeshObject can file it anew.
                for (SceneOctreeNode*& cell : scene->entry.cells)
                    cell = nullptr;
                scene->filed = 0;
                scene->relink = 0;
            }
        }
        list->Clear();
    }
    // Update nodes are held through m_updatelink rather than m_postlink, so this list needs its
    // own walk.
    for (ZRObjectNode* n = m_scenelists->update.Front(); n; n = n->next)
        n->object->m_updatelink = nullptr;
    m_scenelists->update.Clear();
}

// Gives the lists their shared walk cursors: the mesh-object and fog-volume lists use one, the
// other five another.
void ZRSupervisor::InitSceneLists()
{
    for (ZRObjectList* list : {&m_scenelists->objects, &m_scenelists->lateobjects, &m_scenelists->draw, &m_scenelists->background, &m_scenelists->update})
        list->SetWalkGroup(&m_scenelists->listwalk);
    m_scenelists->meshobjects.SetWalkGroup(&m_scenelists->meshwalk);
    m_scenelists->fogvolumes.SetWalkGroup(&m_scenelists->meshwalk);
    // Room for 256 results up front, so that queries up to that size need not grow the vector.
    m_queryresult.reserve(256);
}

ZRRenderBucketNode* ZRSupervisor::AddToRenderBucket(const ZROPrimitive* entry, ZRMeshObject* object)
{
    const ZRMaterial* m = entry->primitive ? entry->primitive->material : nullptr;
    const uint32_t flags = m ? m->flags : 0;
    // 0x8000 is tested first and wins: flags 0x8001 go to bucket 1, flags 1 to bucket 2. An entry
    // without a primitive or material counts as flags 0 and goes to bucket 0.
    const int bucket = (flags & 0x8000) ? 1 : (flags & 1) ? 2 : 0;
    return m_scenelists->buckets[bucket].PushFront(entry, object);
}

void ZRSupervisor::RemoveFromRenderBucket(ZRRenderBucketNode* node)
{
    // The node's own bucket: a material whose flags changed since does not misfile it.
    if (node && node->owner)
        node->owner->Remove(node);
}

ZRObjectNode* ZRSupervisor::AddUpdateObject(ZRObject* object) { return m_scenelists->update.PushBack(object); }

void ZRSupervisor::RemoveUpdateObject(ZRObjectNode* node) { m_scenelists->update.Remove(node); }

// The index is used as it is and must be 0, 1 or 2, as AddToRenderBucket assigns them.
ZRRenderBucket& ZRSupervisor::GetRenderBucket(int i) { return m_scenelists->buckets[i]; }

// This accessor and those below return the live list, not a copy, so changes made through the
// reference act on the supervisor's own list.
ZRObjectList& ZRSupervisor::GetObjectList() { return m_scenelists->objects; }

ZRObjectList& ZRSupervisor::GetLateObjectList() { return m_scenelists->lateobjects; }

ZRObjectList& ZRSupervisor::GetDrawList() { return m_scenelists->draw; }

ZRObjectList& ZRSupervisor::GetBackgroundList() { return m_scenelists->background; }

ZRObjectList& ZRSupervisor::GetUpdateList() { return m_scenelists->update; }

ZRObjectList& ZRSupervisor::GetMeshObjectList() { return m_scenelists->meshobjects; }

ZRObjectList& ZRSupervisor::GetFogVolumeObjectList() { return m_scenelists->fogvolumes; }
