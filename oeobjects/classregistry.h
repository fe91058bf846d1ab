// The object class registry: class names to factories, the factories that build each class's
// prototype from a definition, the reload of every live object of a re-defined type, and the
// class matrices that decide which classes are paired by the broad phase and which collide.
#pragma once

#include <cstdint>
#include <map>

#include "oe/objectdef.h"
#include "oe/oeobject.h"
#include "oe/paramtable.h"

using ObjectDefCreateFn = ObjectDef* (*)();

struct ObjectClassRow {
    const char* className;
    ObjectDefCreateFn create;
};

constexpr int kObjectClassCount = 16;
extern const ObjectClassRow ObjectClassTable[kObjectClassCount];

class DynamicClassMGR : public ObjectClassDefs {
public:
    // Files the rows in order; a repeated name keeps the first row ("%s already defined").
    DynamicClassMGR(const ObjectClassRow* rows, int count);
    ~DynamicClassMGR() override;
    ObjectDef* CreateObjectDef(const char* className, const char* genericType) override;

    const std::map<const char*, ObjectDefCreateFn, StrLess>& Classes() const { return m_classes; }

private:
    std::map<const char*, ObjectDefCreateFn, StrLess> m_classes;
};

// The program's one registry, built from ObjectClassTable.
DynamicClassMGR& GetDynamicClassMGR();
// Points the manager's class registry at the program's registry.
void SetClassDefs(ObjectManager& manager);

// Generic-type words: "Generic" 0, "Ship" 1, "Weapon" 2, "Fixed" 3; -1 for any other word.
int32_t GenericTypeFromWord(const char* word);

// Every live object of the type re-reads the parameters, in filing order.
void ReloadObjectsOfType(ParameterTable* params, uint32_t typeId);

// 0 or 1. a and b are class types; sameNode: both objects have the same node id.
int ShouldClassesCollide(int32_t a, int32_t b, bool sameNode);
// 0 or 1. bothLocal: both objects belong to this client's own node.
int ShouldClassesPair(int32_t row, int32_t column, bool bothLocal);

// The factory of one class: the prototype is a T built from the definition's parameters.
template <typename T, int32_t ClassType>
class ClassFactory : public ObjectDef {
public:
    ClassFactory() { classType = ClassType; }
    void BuildPrototype() override
    {
        if (prototype) {
            ReloadObjectsOfType(&parameters, static_cast<uint32_t>(typeId));
            return;
        }
        T* obj = new T(&parameters);
        obj->AddRef();
        prototype = obj;
        LiveObjectsByType().emplace(LiveObjectKey(static_cast<uint32_t>(typeId)), obj);
    }
};
