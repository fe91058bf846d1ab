// The supervisor's lights: driver lights handed to the renderer, host lights in the light
// octree linked to the objects they reach, and the per-object light search.
#include <algorithm>

#include "zr/collide/obbdistance.h"

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/scenelists.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

// Widens a light's range to the distance at which it still counts: range 10 reaches 30 for a spot
// light and 20 for others. AddLight and CollectLights must use the same factor, or links and the
// distance test disagree.
float RangeFactor(const ZRLight* light) { return light->type == ZRLIGHT_SPOT ? 3.0f : 2.0f; }

gvector WorldPosition(const ZR3DObject* o)
{
    gvector p;
    o->GetWorldTransform(&p, nullptr);
    return p;
}

}  // namespace

// Returns the driver's index for a driver light and -1 for a host light. Without a drawing
// interface a driver light takes the host path too, which RemoveLight allows for.
int ZRSupervisor::AddLight(ZRLight* light)
{
    if (m_videodriver && light->type == ZRLIGHT_DRIVER) {
        const int index = m_videodriver->AddLight(light);
        m_driverlights.push_back({light, index});
        return index;
    }
    m_hostlights.push_back({light, -1});
    // Searches return octree entries, and the owner is the way back from an entry to its light.
    // The radius must be widened before linking, because LinkLightToObjects searches with it.
    light->octreeentry->owner = light;
    light->radius *= RangeFactor(light);
    m_lightoctree.Insert(light->octreeentry);
    LinkLightToObjects(light);
    return -1;
}

void ZRSupervisor::RemoveLight(ZRLight* light)
{
    if (light->type != ZRLIGHT_DRIVER) {
        auto it = std::find_if(m_hostlights.begin(), m_hostlights.end(),
                               [&](const LightNode& n) { return n.light == light; });
        if (it == m_hostlights.end())
            return;
        // The links are keyed by the entry's address, so they must go while the light is alive;
        // CollectLights would otherwise follow them to a dead light.
        m_lightoctree.Remove(light->octreeentry);
        UnlinkLight(light);
        m_hostlights.erase(it);
        return;
    }
    auto it = std::find_if(m_driverlights.begin(), m_driverlights.end(),
                           [&](const LightNode& n) { return n.light == light; });
    if (it != m_driverlights.end()) {
        // The stored index is the driver's own number for the light, not its position in
        // m_driverlights, which shifts when an earlier light is erased.
        if (m_videodriver)
            m_videodriver->RemoveLight(it->index);
        m_driverlights.erase(it);
        return;
    }
    // A type-0 light added without a drawing interface was made a host light.
    auto host = std::find_if(m_hostlights.begin(), m_hostlights.end(),
                             [&](const LightNode& n) { return n.light == light; });
    if (host != m_hostlights.end()) {
        m_lightoctree.Remove(light->octreeentry);
        UnlinkLight(light);
        m_hostlights.erase(host);
    }
}

// Here n is a position in m_driverlights: once the light at 0 is removed, the one that was at 1
// answers to 0.
ZRLight* ZRSupervisor::GetLight(int n) const
{
    if (n < 0 || size_t(n) >= m_driverlights.size())
        return nullptr;
    return m_driverlights[n].light;
}

void ZRSupervisor::UpdateLight(int n, ZRLight* light)
{
    if (n < 0 || size_t(n) >= m_driverlights.size())
        return;
    // The new light takes over the entry and its driver index, so RemoveLight finds it by the new
    // pointer and no longer by the old one.
    m_driverlights[n].light = light;
    if (m_videodriver)
        m_videodriver->UpdateLight(m_driverlights[n].index, light);
}

int ZRSupervisor::InsertSceneObject(SceneOctreeEntry* entry) { return m_objectoctree.Insert(entry); }

void ZRSupervisor::RemoveSceneObject(SceneOctreeEntry* entry)
{
    m_objectoctree.Remove(entry);
    UnlinkObject(entry);
}

// Reports whether the octree update returned non-zero, but leaves the light links as they are;
// UpdateLightLinks is what rebuilds them.
bool ZRSupervisor::UpdateSceneObject(SceneOctreeEntry* entry) { return m_objectoctree.Update(entry) != 0; }

// Stores each pair twice, ordered by object in one set and by light in the other, so either side
// can find its partners with a range scan. Both sets must change together. The result vector is
// shared scratch space, so nothing inside the loop may start another query.
void ZRSupervisor::LinkLightToObjects(ZRLight* light)
{
    m_queryresult.clear();
    m_objectoctree.QuerySphere(&m_queryresult, WorldPosition(light), light->radius);
    for (SceneOctreeEntry* object : m_queryresult) {
        m_objectlinks.insert({object, light->octreeentry});
        m_lightlinks.insert({light->octreeentry, object});
    }
}

void ZRSupervisor::LinkObjectToLights(SceneOctreeEntry* object)
{
    m_queryresult.clear();
    m_lightoctree.QuerySphere(&m_queryresult, WorldPosition(object->owner), object->owner->radius);
    for (SceneOctreeEntry* light : m_queryresult) {
        m_objectlinks.insert({object, light});
        m_lightlinks.insert({light, object});
    }
}

void ZRSupervisor::UnlinkObject(SceneOctreeEntry* object)
{
    // Pairs sort by object first, and the null partner is meant to sort before real ones, so the
    // scan starts at this object's first pair.
    auto first = m_objectlinks.lower_bound({object, nullptr});
    auto last = first;
    while (last != m_objectlinks.end() && last->first == object) {
        m_lightlinks.erase({last->second, object});
        ++last;
    }
    // The object's own range is erased only after the loop, which still reads its pairs to find
    // the mirrored ones.
    m_objectlinks.erase(first, last);
}

void ZRSupervisor::UnlinkLight(ZRLight* light)
{
    SceneOctreeEntry* entry = light->octreeentry;
    auto first = m_lightlinks.lower_bound({entry, nullptr});
    auto last = first;
    while (last != m_lightlinks.end() && last->first == entry) {
        m_objectlinks.erase({last->second, entry});
        ++last;
    }
    m_lightlinks.erase(first, last);
}

bool ZRSupervisor::IsLinked(const SceneOctreeEntry* object, const ZRLight* light) const
{
    return m_objectlinks.count({const_cast<SceneOctreeEntry*>(object), light->octreeentry}) != 0;
}

void ZRSupervisor::UpdateHostLights()
{
    for (size_t i = 0; i < m_hostlights.size(); i++) {
        ZRLight* light = m_hostlights[i].light;
        // Only a light whose octree update returns non-zero is relinked; the rest keep their
        // links. Objects that move are handled in UpdateLightLinks.
        if (m_lightoctree.Update(light->octreeentry)) {
            UnlinkLight(light);
            LinkLightToObjects(light);
        }
    }
}

void ZRSupervisor::UpdateLightLinks()
{
    m_scenelists->meshobjects.WalkNodes([this](ZRObjectNode* node) {
        ZRMeshSceneRecord* scene = node->scene;
        if (!scene || !scene->filed)
            return;
        if (m_objectoctree.Update(&scene->entry))
            scene->relink = 1;
        // A relink flag that was already set is honoured even when the octree update reports
        // nothing. Old links go first, so lights no longer in reach are dropped.
        if (scene->relink) {
            UnlinkObject(&scene->entry);
            LinkObjectToLights(&scene->entry);
            scene->relink = 0;
        }
    });
}

// Fills out with the lights for a point p of radius r and returns their number. Driver lights are
// always listed; host lights come only from the links of the given object, so a null object gets
// none.
int ZRSupervisor::CollectLights(const gvector& p, std::vector<LightKey>* out, const SceneOctreeEntry* object,
                                float r)
{
    out->clear();
    if (m_firstlightonly) {
        ZRLight* first = m_videodriver ? m_videodriver->GetLight(0) : nullptr;
        if (!first)
            return 0;
        out->push_back({first, -100.0f});
        return 1;
    }
    // The key uses the size before the push, giving -100, -99 and so on. Host keys are squared
    // distances, never negative, so the first hundred driver lights sort ahead of them.
    for (const LightNode& n : m_driverlights)
        out->push_back({n.light, float(out->size()) - 100.0f});
    // The light capacity is the real driver's (the render proxy does not answer it).
    ZRGL* driver = m_directvideodriver ? m_directvideodriver : m_videodriver;
    if (object && !object->owner->parent && driver && driver->IsEnabled(ZRGL_NUMLIGHTS) > 2) {
        auto it = m_objectlinks.lower_bound({const_cast<SceneOctreeEntry*>(object), nullptr});
        for (; it != m_objectlinks.end() && it->first == object; ++it) {
            auto* light = static_cast<ZRLight*>(it->second->owner);
            const float* c = light->color;
            // Drops nearly black lights: colour (0.05, 0.05, 0.05) sums to 0.0075 and is skipped,
            // while (0.2, 0, 0) gives 0.04 and stays.
            if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < 0.01f)
                continue;
            if (light->type != ZRLIGHT_POINT && light->type != ZRLIGHT_SPOT)
                continue;
            const float d2 = LengthSquared(p - WorldPosition(light));
            // A link shows only that an octree query returned the pair, so the distance is tested
            // again for this p and r. A point light of range 10 with r 5 reaches 25, and d2 is
            // compared with 625.
            const float reach = light->range * RangeFactor(light) + r;
            if (d2 <= reach * reach)
                out->push_back({light, d2});
        }
    }
    // Up to ten lights keep the order they were collected in, so callers can't rely on ascending
    // keys. Equal keys fall back to the address, which gives the sort a strict order.
    if (out->size() >= 11)
        std::sort(out->begin(), out->end(), [](const LightKey& a, const LightKey& b) {
            if (a.key != b.key)
                return a.key < b.key;
            return std::less<const ZRLight*>()(a.light, b.light);
        });
    return int(out->size());
}

int ZRSupervisor::GetCurrentLights(ZRLight** out, int n) const
{
    if (n <= 0 || !m_currentlights)
        return 0;
    int count = 0;
    for (const LightKey& k : *m_currentlights) {
        if (count >= n)
            break;
        out[count++] = k.light;
    }
    return count;
}

void ZRSupervisor::ForgetFiledCells()
{
    // Every entry filed anywhere in either tree forgets its cells and links.
    std::vector<SceneOctreeNode*> stack;
    for (SceneOctree* tree : {&m_lightoctree, &m_objectoctree}) {
        stack.push_back(tree->GetRoot());
        while (!stack.empty()) {
            SceneOctreeNode* node = stack.back();
            stack.pop_back();
            for (uint32_t k = 0; k < node->slotcount; k++)
                for (SceneOctreeNode*& cell : node->slots[k].entry->cells)
                    cell = nullptr;
            for (SceneOctreeNode* c : node->children)
                if (c)
                    stack.push_back(c);
        }
    }
}

void ZRSupervisor::ClearScene()
{
    // Must come before the trees are cleared, because the entries are found by walking the trees'
    // nodes.
    ForgetFiledCells();
    for (SceneOctree* tree : {&m_lightoctree, &m_objectoctree})
        tree->Clear();
    m_objectlinks.clear();
    m_lightlinks.clear();
    m_driverlights.clear();
    m_hostlights.clear();
}

// Returns 0 outside, 1 near the surface and 2 deep inside. With m 1 and alpha 2, an inside point
// needs a squared distance s above 9 for 2; an outside point gets 1 up to s 1, else 0.
int ClassifyFogVolume(const gvector& q, const ZR3DObject* volume, const OBBTree* tree, float alpha, float m)
{
    gvector pos;
    quaternion orient;
    volume->GetWorldTransform(&pos, &orient);
    float rot[9];
    QuaternionToMatrix3x3(rot, orient);
    const gvector scale = (volume->flags & 4) ? volume->scale : gvector(1, 1, 1);
    gvector c = pos, n(0, 0, 0);
    const float s = OBBTreeClosestPoint(tree, pos, rot, scale, q, &c, 1e30f, &n);
    gvector u = c - q;
    const float l2 = LengthSquared(u);
    // Within 0.001 of the surface the direction is too short to normalise. It becomes zero, the
    // dot product is 0, and the point is judged by the outside rule.
    u = l2 < 0.000001f ? gvector(0, 0, 0) : u * (1.0f / std::sqrt(l2));
    if (DotProduct(u, n) > 0) {
        const float deep = m + alpha;
        return s > deep * deep ? 2 : 1;
    }
    return s <= m * m ? 1 : 0;
}

int ZRSupervisor::ClassifyAgainstFogVolumes(const gvector& point, float margin)
{
    int best = 0;
    if (!m_fogshape)
        return 0;
    for (ZRObjectNode* n = m_scenelists->fogvolumes.Front(); n; n = n->next) {
        // Reset for each volume, so a callback that leaves alpha alone does not pass on the
        // previous volume's value.
        float alpha = 0;
        const OBBTree* tree = m_fogshape(n->object, &alpha);
        auto* volume = dynamic_cast<ZR3DObject*>(n->object);
        if (!tree || !volume)
            continue;
        // The highest class wins whatever the list order: one volume giving 2 outweighs others
        // giving 0 or 1.
        best = std::max(best, ClassifyFogVolume(point, volume, tree, alpha, margin));
    }
    return best;
}
