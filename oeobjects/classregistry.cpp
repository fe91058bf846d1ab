/*
 * Maps class names to factory functions and answers which classes may pair or collide.
 * ObjectClassTable feeds the single registry, which CreateObjectDef searches to make a definition.
 * SetClassDefs hands that registry to the object manager and installs the two matrix lookups as
 * hooks. ReloadObjectsOfType works on the shared map of live objects, where the factories also
 * file their prototypes.
 */
#include "oeobjects/classregistry.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "oeobjects/factories.h"
#include "zr/kernel/zrlog.h"

namespace {

template <typename F>
ObjectDef* Create()
{
    return new F;
}

// Same node: directed, row = the pair's first object.
const uint8_t kCollideSameNode[9][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},  // 0
    {1, 1, 1, 0, 0, 0, 0, 1, 0},  // 1
    {1, 0, 0, 1, 1, 1, 0, 0, 1},  // 2
    {1, 0, 1, 0, 1, 1, 0, 1, 1},  // 3
    {0, 0, 1, 1, 0, 0, 0, 1, 1},  // 4
    {0, 0, 1, 1, 0, 0, 0, 1, 1},  // 5
    {0, 1, 0, 0, 0, 0, 0, 0, 0},  // 6
    {1, 0, 0, 1, 1, 1, 0, 0, 1},  // 7
    {1, 0, 1, 1, 1, 1, 0, 1, 0},  // 8
};

// Different nodes: read both ways.
const uint8_t kCollideOtherNode[9][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},  // 0
    {1, 1, 1, 0, 0, 0, 0, 1, 1},  // 1
    {1, 1, 0, 1, 1, 1, 0, 1, 1},  // 2
    {1, 1, 1, 0, 1, 1, 0, 1, 1},  // 3
    {0, 1, 1, 1, 0, 1, 0, 1, 1},  // 4
    {0, 1, 1, 1, 1, 0, 0, 1, 1},  // 5
    {0, 1, 0, 0, 0, 0, 0, 0, 0},  // 6
    {1, 1, 0, 1, 1, 1, 0, 0, 1},  // 7
    {1, 1, 1, 1, 1, 1, 0, 1, 0},  // 8
};

// Both objects local.
const uint8_t kPairBothLocal[12][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 0
    {1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // 1
    {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0},  // 2
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0},  // 3
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0},  // 4
    {0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0},  // 5
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 6
    {1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0},  // 7
    {1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},  // 8
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 9
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 10
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 11
};

// Only the row's object local.
const uint8_t kPairRowLocal[12][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 0
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0},  // 1
    {1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0},  // 2
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0},  // 3
    {0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0},  // 4
    {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0},  // 5
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 6
    {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0},  // 7
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},  // 8
    {0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},  // 9
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 10
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 11
};

}  // namespace

// The array size is fixed: a row too many does not compile, and a row too few leaves a null name,
// which the constructor skips.
const ObjectClassRow ObjectClassTable[kObjectClassCount] = {
    {"StdObjectClass", &Create<StdObjectFactory>},
    {"StdShipClass", &Create<StdShipFactory>},
    {"StdMissileClass", &Create<StdMissileFactory>},
    {"StdTorpedoClass", &Create<StdTorpedoFactory>},
    {"UberMissileClass", &Create<UberMissileFactory>},
    {"SafeZoneClass", &Create<SafeZoneObjectFactory>},
    {"StdMineClass", &Create<StdMineFactory>},
    {"WeaponMineClass", &Create<WeaponMineFactory>},
    {"StdExplosionClass", &Create<StdExplosionFactory>},
    {"BeamClass", &Create<BeamFactory>},
    {"BeamFenceClass", &Create<BeamFenceFactory>},
    {"SpawnZoneClass", &Create<SpawnZoneObjectFactory>},
    {"PowerUpClass", &Create<PowerUpFactory>},
    {"StationObjectClass", &Create<StationObjectFactory>},
    {"NavPointClass", &Create<NavPointObjectFactory>},
    {"NGonClass", &Create<NGonFactory>},
};

DynamicClassMGR::DynamicClassMGR(const ObjectClassRow* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        const char* name = rows[i].className;
        if (!name) continue;
        if (m_classes.count(name)) {
            std::fprintf(stderr, GetLogMessage(42), name);
            continue;
        }
        LogPrintMsgLevel(4, 41, name);
        // The map keeps the name pointers and copies no text, so the names must outlive the
        // registry, as the table's literals do.
        m_classes.emplace(name, rows[i].create);
    }
}

DynamicClassMGR::~DynamicClassMGR() = default;

int32_t GenericTypeFromWord(const char* word)
{
    static const char* const kWords[] = {"Generic", "Ship", "Weapon", "Fixed"};
    if (!word) return -1;
    // The index in kWords is the answer, so the order of the words is fixed. The match is exact:
    // "Ship" gives 1, "ship" gives -1.
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(word, kWords[i]) == 0) return i;
    return -1;
}

ObjectDef* DynamicClassMGR::CreateObjectDef(const char* className, const char* genericType)
{
    auto it = className ? m_classes.find(className) : m_classes.end();
    if (it == m_classes.end()) {
        LogPrintMsg(40, className ? className : "(null)");
        return nullptr;
    }
    ObjectDef* def = it->second();
    int32_t g = GenericTypeFromWord(genericType);
    // An unknown generic type is logged and becomes 0, and the definition is still made; only an
    // unknown class name gives null.
    if (g < 0) {
        LogPrintMsg(98, genericType ? genericType : "(null)");
        g = 0;
    }
    def->genericType = g;
    return def;
}

DynamicClassMGR& GetDynamicClassMGR()
{
    // Built on first use, after the table of live objects it depends on.
    static DynamicClassMGR s_registry(ObjectClassTable, kObjectClassCount);
    return s_registry;
}

namespace {
// The registry exists before the program's entry.
[[maybe_unused]] DynamicClassMGR& s_builtAtStart = GetDynamicClassMGR();
}  // namespace

void SetClassDefs(ObjectManager& manager)
{
    manager.SetClassDefs(&GetDynamicClassMGR());
    // The broad phase and the collision pass read the class matrices and the type names.
    GameClassHooks hooks;
    hooks.shouldPair = ShouldClassesPair;
    hooks.shouldCollide = ShouldClassesCollide;
    // Beams look up their explosion type through names, so the manager must outlive the installed
    // hooks.
    hooks.names = &manager;
    InstallGameClassHooks(hooks);
}

void ReloadObjectsOfType(ParameterTable* params, uint32_t typeId)
{
    LiveObjectMap& live = LiveObjectsByType();
    // BuildPrototype files its prototype under the same key, so the prototype re-reads its
    // parameters here too and later copies start from the new values.
    const uint32_t key = LiveObjectKey(typeId);
    auto it = live.lower_bound(key);
    while (it != live.end() && it->first == key) {
        // The next position is taken first, in case this entry goes away with its object. The
        // added reference keeps the object alive while it reads.
        auto next = std::next(it);
        OEObject* obj = it->second;
        obj->AddRef();
        obj->ReadParameters(params);
        obj->Release();
        it = next;
    }
}

int ShouldClassesCollide(int32_t a, int32_t b, bool sameNode)
{
    // The bounds are those of the 9 by 9 matrices, so types 9 to 11 never collide here, though
    // ShouldClassesPair accepts them.
    if (a < 0 || b < 0 || a > 8 || b > 8) return 0;
    // Order counts on one node: (1, 2) gives 1 but (2, 1) gives 0.
    if (sameNode) return kCollideSameNode[a][b];
    // Between nodes one direction is enough: [1][4] is 0 but [4][1] is 1, so both orders give 1.
    return (kCollideOtherNode[a][b] || kCollideOtherNode[b][a]) ? 1 : 0;
}

int ShouldClassesPair(int32_t row, int32_t column, bool bothLocal)
{
    if (row < 0 || column < 0 || row > 11 || column > 11) return 0;
    // Nothing is read both ways here. When one object alone is local, the caller must put it in
    // the row: [3][1] is 1 but [1][3] is 0.
    return bothLocal ? kPairBothLocal[row][column] : kPairRowLocal[row][column];
}
