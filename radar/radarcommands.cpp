#include "radar/radarcommands.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <vector>

#include "commonlua/luacall.h"
#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "radar/radartypes.h"
#include "zr/console/command.h"

namespace {

constexpr float kNoMetric = 1.0e27f;
constexpr float kMinParentRadius = 20.0f;
constexpr float kFrontPickLength = 800.0f;
constexpr float kPickRadius = 1.0f;

// Command 86: the object answers with a non-zero targetable flag.
bool AnswersTargetable(Object* o)
{
    int32_t flag = 0;
    return o->DoCmd(86, &flag) && flag != 0;
}

// Command 105 answered with sighter 0.
bool AnswersUnsighted(Object* o)
{
    uint32_t sighter = 0;
    return o->DoCmd(105, &sighter) && sighter == 0;
}

bool HasSmallParent(const Object* o) { return o->parent && o->parent->shape.radius < kMinParentRadius; }

// The objects filed for collision whose position lies within radius + their own radius of
// the segment, of definition family 0 and any class, each once, in the order the octree's
// cylinder query gives them.
void QueryAimCylinder(ObjectEngine* oe, std::vector<Object*>& out, const gvector& from,
                      const gvector& to, float radius)
{
    static std::vector<OctreeEntry*> found;  // game thread only, reused between picks
    found.clear();
    oe->GetOctree().QueryCylinder(found, from, to, 0, -1, radius);
    for (OctreeEntry* e : found) out.push_back(e->object);
}

// The closest point of an object's bounding sphere to p: the squared distance (0 inside).
float BoundingClosestPoint(const Object* o, const gvector& p, gvector* point)
{
    const gvector d = p - o->position;
    const float dist = Length(d);
    const float r = o->shape.radius;
    if (dist <= r) {
        *point = p;
        return 0.0f;
    }
    *point = o->position + d * (r / dist);
    return (dist - r) * (dist - r);
}

// The node of obj in the table's insertion-ordered list, found through its bucket.
bool FindListNode(const ObjectHashTable& table, Object* obj, std::list<Object*>::const_iterator* out)
{
    for (auto it : table.Bucket(ObjectHashTable::BucketOf(obj->GetID()))) {
        if (*it == obj) {
            *out = it;
            return true;
        }
    }
    return false;
}

gvector ViewerPosition(const RadarModel* r) { return r->m_viewerPosition; }
gvector ViewerForward(const RadarModel* r)
{
    return {r->m_viewerOrientation[6], r->m_viewerOrientation[7], r->m_viewerOrientation[8]};
}

// The one search of a target command; all of them pass no reference but the Prev searches
// for enemies and power-ups, which step from the current target.
void RunTargetSearch(bool backward, bool useReference, int classId, bool enemiesOnly, bool cone, int family)
{
    RadarModel* radar = GetRadarModel();
    if (!radar || !GetObjectEngine()) return;
    Object* reference = useReference ? radar->GetTargetObject() : nullptr;
    radar->SetTargetObject(FindNextTarget(backward, reference, true, classId, ViewerForward(radar),
                                          ViewerPosition(radar), enemiesOnly, cone, family));
}

void RadarNoneFunc(const CommandWords&, void*)
{
    if (RadarModel* radar = GetRadarModel()) radar->SetTarget(0);
}

void RadarNextFrontFunc(const CommandWords&, void*)
{
    RadarModel* radar = GetRadarModel();
    if (!radar || !GetObjectEngine()) return;
    radar->SetTargetObject(FindTargetByCommand(ViewerPosition(radar), ViewerForward(radar), "RadarNextFront"));
}

void RadarPrevFrontFunc(const CommandWords&, void*) { RunTargetSearch(true, false, -1, false, true, -1); }
void RadarNextFrontEnemyFunc(const CommandWords&, void*) { RunTargetSearch(false, false, 1, true, true, 1); }
void RadarPrevFrontEnemyFunc(const CommandWords&, void*) { RunTargetSearch(true, false, 1, true, true, 1); }
void RadarNextNearestEnemyFunc(const CommandWords&, void*) { RunTargetSearch(false, false, 1, true, false, 1); }
void RadarPrevNearestEnemyFunc(const CommandWords&, void*) { RunTargetSearch(true, true, 1, true, false, 1); }
void RadarNextNearestPowerupFunc(const CommandWords&, void*) { RunTargetSearch(false, false, 6, true, false, -1); }
void RadarPrevNearestPowerupFunc(const CommandWords&, void*) { RunTargetSearch(true, true, 6, true, false, -1); }

// The first accepted object after start (before it, walking backward), or from the list's
// head (tail) when there is no start; null at the end: the walk never wraps round.
template <typename Accept>
Object* WalkList(const std::list<Object*>& list, bool fromStart, std::list<Object*>::const_iterator start,
                 bool backward, Accept accept)
{
    if (!backward) {
        for (auto it = fromStart ? std::next(start) : list.begin(); it != list.end(); ++it)
            if (accept(*it)) return *it;
    } else {
        for (auto it = fromStart ? std::make_reverse_iterator(start) : list.rbegin(); it != list.rend(); ++it)
            if (accept(*it)) return *it;
    }
    return nullptr;
}

// RadarNext / RadarPrev: the remote list from the current target on (or from its head or
// tail); the first exactly valid, targetable object is selected, the end clears the target.
void RemoteListWalk(bool backward)
{
    RadarModel* radar = GetRadarModel();
    ObjectEngine* oe = GetObjectEngine();
    if (!radar || !oe) return;
    const ObjectHashTable& table = oe->RemoteObjects();
    const std::list<Object*>& list = table.Objects();
    Object* current = radar->GetTargetObject();
    std::list<Object*>::const_iterator start = list.end();
    const bool fromCurrent = current && !oe->IsLocalNode(current->nodeid) && FindListNode(table, current, &start);
    auto accept = [&](Object* o) { return radar->IsTargetValid(o->GetID()) == 1 && AnswersTargetable(o); };
    radar->SetTargetObject(WalkList(list, fromCurrent, start, backward, accept));
}

// LocalRadarNext / LocalRadarPrev: from the current target in its own list (or from the
// local list's head or tail), the first object that is not a missile, explosion, zone or
// fence goes to the selection; the end clears it.
void LocalListWalk(bool backward)
{
    RadarModel* radar = GetRadarModel();
    ObjectEngine* oe = GetObjectEngine();
    if (!radar || !oe) return;
    Object* current = radar->GetTargetObject();
    const ObjectHashTable& table =
        current && !oe->IsLocalNode(current->nodeid) ? oe->RemoteObjects() : oe->LocalObjects();
    const std::list<Object*>& list = table.Objects();
    std::list<Object*>::const_iterator start = list.end();
    const bool fromCurrent = current && FindListNode(table, current, &start);
    auto accept = [](Object* o) {
        const int c = o->classType;
        return c != 2 && c != 9 && c != 14 && c != 15;
    };
    radar->SetTargetObject(WalkList(list, fromCurrent, start, backward, accept));
}

void RadarNextFunc(const CommandWords&, void*) { RemoteListWalk(false); }
void RadarPrevFunc(const CommandWords&, void*) { RemoteListWalk(true); }
void LocalRadarNextFunc(const CommandWords&, void*) { LocalListWalk(false); }
void LocalRadarPrevFunc(const CommandWords&, void*) { LocalListWalk(true); }

// The radar type commands: each word a type number; only 1 to 23 act.
template <typename F>
void ForEachRadarType(const CommandWords& words, F f)
{
    if (!g_radarTypeTable) return;
    for (const std::string& w : words) {
        const int type = std::atoi(w.c_str());
        if (type >= 1 && type < kRadarTypeCount) f(g_radarTypeTable->entries[type]);
    }
}

void RadarToggleFunc(const CommandWords& words, void*)
{
    ForEachRadarType(words, [](RadarTypeEntry& e) { e.shown = e.shown ? 0 : 1; });
}
void RadarHideFunc(const CommandWords& words, void*)
{
    ForEachRadarType(words, [](RadarTypeEntry& e) { e.shown = 0; });
}
void RadarShowFunc(const CommandWords& words, void*)
{
    ForEachRadarType(words, [](RadarTypeEntry& e) { e.shown = 1; });
}

// The result vector of the aim pick, reused between calls.
std::vector<Object*> s_pickResult;

}  // namespace

Object* FindNextTarget(bool backward, Object* current, bool remoteList, int classId,
                       const gvector& forward, const gvector& position, bool enemiesOnly,
                       bool frontCone, int family)
{
    ObjectEngine* oe = GetObjectEngine();
    if (!oe) return nullptr;
    Object* reference = current && current->classType == classId ? current : nullptr;

    float floor = 0.0f;
    float ceiling = kNoMetric;
    if (reference) {
        const gvector d = reference->position - position;
        const float d2 = LengthSquared(d);
        if (backward) {
            ceiling = d2;
        } else if (frontCone) {
            const float c = DotProduct(Normalize(d), forward);
            if (c < kRadarFrontCone)
                reference = nullptr;
            else
                floor = d2 * (1.0f - std::fabs(c));
        } else {
            floor = d2;
        }
    }

    const std::list<Object*>& list = (remoteList ? oe->RemoteObjects() : oe->LocalObjects()).Objects();
    Object* choice = nullptr;
    float best = backward ? 0.0f : kNoMetric;
    auto node = list.begin();
    for (size_t n = list.size(); n > 0; --n, ++node) {
        Object* o = *node;
        if (classId != -1 && o->classType != classId) continue;
        if (!backward && family != -1 && o->genericType != family) continue;
        if (classId == -1 && !AnswersTargetable(o)) continue;
        if (AnswersUnsighted(o) && (backward || o->genericType == 1)) continue;
        if (o == reference) continue;
        if (enemiesOnly && GetFriendlyStatus(o->nodeid, nullptr, nullptr) > 2) continue;
        if (HasSmallParent(o)) continue;
        const gvector d = o->position - position;
        const float d2 = LengthSquared(d);
        const float c = DotProduct(Normalize(d), forward);
        if (frontCone && c < kRadarFrontCone) continue;
        if (!backward) {
            const float m = frontCone ? d2 * (1.0f - std::fabs(c)) : d2;
            // Without a reference, an object dead ahead (metric 0) is as eligible as any
            // other in the cone.
            const bool aboveFloor = m > floor || (frontCone && !reference && m == 0.0f);
            if (aboveFloor && m < best) {
                best = m;
                choice = o;
            }
        } else if (d2 < ceiling && d2 > best) {
            best = d2;
            choice = o;
        }
    }
    return choice;
}

Object* PickTargetAlongAim(const gvector& position, const gvector& forward, float length)
{
    ObjectEngine* oe = GetObjectEngine();
    if (!oe) return nullptr;
    s_pickResult.clear();
    QueryAimCylinder(oe, s_pickResult, position, position + forward * length, kPickRadius);

    float limit = length * length;
    float best = kNoMetric;
    Object* choice = nullptr;
    for (Object* o : s_pickResult) {
        if (oe->IsLocalNode(o->nodeid)) continue;
        if (!AnswersTargetable(o)) continue;
        if (HasSmallParent(o)) continue;
        if (AnswersUnsighted(o)) continue;
        gvector point;
        const float q = BoundingClosestPoint(o, position, &point);
        if (q >= limit) continue;
        const float c = DotProduct(Normalize(point - position), forward);
        if (c < kRadarFrontCone) continue;
        const float score = (1.0f - std::fabs(c)) * std::sqrt(q);
        if (score < best) {
            choice = o;
            limit = q;
        }
        best = std::fmin(best, score);
    }
    return choice;
}

Object* FindTargetByCommand(const gvector& position, const gvector& direction, const char* command)
{
    const char* name = command ? command : "";
    if (std::strcmp(name, "RadarNextFront") == 0) {
        if (RadarModel* radar = GetRadarModel())
            if (Object* o = PickTargetAlongAim(ViewerPosition(radar), ViewerForward(radar), kFrontPickLength))
                return o;
        return FindNextTarget(false, nullptr, true, -1, direction, position, false, true, -1);
    }
    if (std::strcmp(name, "RadarNextNearestEnemy") == 0)
        return FindNextTarget(false, nullptr, true, 1, direction, position, true, false, 1);
    if (std::strcmp(name, "RadarNextNearestPowerup") == 0)
        return FindNextTarget(false, nullptr, true, 6, direction, position, true, false, -1);
    return FindNextTarget(false, nullptr, true, 1, direction, position, true, true, 1);
}

int SelectTargetAlong(const gvector& position, const gvector& direction, const char* command)
{
    RadarModel* radar = GetRadarModel();
    if (!radar) return 0;
    Object* o = FindTargetByCommand(position, direction, command);
    if (!o || !radar->IsTargetValid(o->GetID())) return 0;
    radar->SetTarget(o->GetID());
    return 1;
}

void RegisterRadarCommands()
{
    struct Entry {
        const char* name;
        CommandCallback callback;
    };
    static const Entry kCommands[] = {
        {"radartoggle", RadarToggleFunc},
        {"radarhide", RadarHideFunc},
        {"radarshow", RadarShowFunc},
        {"RadarNone", RadarNoneFunc},
        {"RadarNextFront", RadarNextFrontFunc},
        {"RadarPrevFront", RadarPrevFrontFunc},
        {"RadarNextFrontEnemy", RadarNextFrontEnemyFunc},
        {"RadarPrevFrontEnemy", RadarPrevFrontEnemyFunc},
        {"RadarNextNearestEnemy", RadarNextNearestEnemyFunc},
        {"RadarPrevNearestEnemy", RadarPrevNearestEnemyFunc},
        {"RadarNextNearestPowerup", RadarNextNearestPowerupFunc},
        {"RadarPrevNearestPowerup", RadarPrevNearestPowerupFunc},
        {"RadarNext", RadarNextFunc},
        {"RadarPrev", RadarPrevFunc},
        {"LocalRadarNext", LocalRadarNextFunc},
        {"LocalRadarPrev", LocalRadarPrevFunc},
    };
    for (const Entry& e : kCommands) new CommandFunc(e.name, e.callback, nullptr);
}
