// The script zone: an invisible box (or sphere) that scripts create under the definition
// name "lua_zone" and that keeps the ships inside it.
#pragma once

#include <cstdint>
#include <set>

#include "oe/objectdef.h"
#include "oe/oeobject.h"

class ParameterTable;

class GenericZoneObject : public OEObject {
public:
    // "size" (three numbers, default 5 5 5) gives the half extents, "issphere" the shape
    // (a sphere only for the unsigned decimal 1).
    explicit GenericZoneObject(ParameterTable* params);
    GenericZoneObject(const GenericZoneObject& other);
    ~GenericZoneObject() override;
    Object* Clone() override { return new GenericZoneObject(*this); }
    // 28: the size from a three-float vector; 29: twice the base half extents.
    int32_t Do(uint32_t code, va_list args) override;

    const gvector& GetBaseHalfExtents() const { return m_baseHalf; }
    const gvector& GetHalfExtents() const { return m_half; }
    bool IsSphere() const { return m_sphere; }

private:
    void SetSize(const gvector& size);

    gvector m_baseHalf;
    gvector m_half;
    bool m_sphere = false;
    // The objects inside, each holding one reference.
    std::set<Object*> m_inside;
};

// The definition of "lua_zone": its prototype is a GenericZoneObject built from its own
// parameters (no outline, blank name, not selectable).
class GenericZoneObjectCreator : public ObjectDef {
public:
    GenericZoneObjectCreator();
    void BuildPrototype() override;
};

constexpr uint32_t kLuaZoneTypeId = 10000;
constexpr int32_t kLuaZoneClassType = 10;

// Registers "lua_zone" (type id 10000, class type 10) with the object manager.
void RegisterLuaZoneDef(ObjectManager& manager);
