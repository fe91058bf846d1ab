// The base of every game object: a networked object that re-reads its definition's
// parameters and that is filed in the table of live objects by type while it exists.
#pragma once

#include <cstdint>
#include <map>

#include "oe/whxmobject.h"

class ParameterTable;
class OEObject;

// Every prototype and clone of the game classes by type id (bit 15 cleared), in filing order
// within a type. Holds no references.
using LiveObjectMap = std::multimap<uint32_t, OEObject*>;
LiveObjectMap& LiveObjectsByType();

constexpr uint32_t LiveObjectKey(uint32_t type) { return type & ~0x8000u; }

class OEObject : public WHXMObject {
public:
    // Builds the networked part only; a factory files the prototype it builds.
    OEObject() = default;
    // Copies the networked part and files the copy under its type.
    OEObject(const OEObject& other);
    // Removes exactly this object's entry.
    ~OEObject() override;

    Object* Clone() override { return new OEObject(*this); }

    // 16: re-reads the definition's keys; nothing here. Overrides call their base first.
    virtual void ReadParameters(ParameterTable* params);

    // Files this object under its type (the factory does it for a prototype).
    void FileLive();
};
