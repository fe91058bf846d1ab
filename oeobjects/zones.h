// Zones: invisible box-shaped (script zones also spherical) regions that notice ships entering
// and leaving them. StdZoneObject is the base of the server's zones; a safe zone draws its box
// as an outline of textured beams with marker meshes at the corners, a spawn zone is a safe
// zone that takes no proximity calls. The script zone ("lua_zone") keeps the ships inside it
// and raises "EnterZone" and "LeaveZone".
#pragma once

#include <cstdarg>
#include <cstdint>
#include <set>

#include "oe/objectdef.h"
#include "oeobjects/stdobject.h"

class EncodeBuffer;
class ParameterTable;
class ZR3DObject;
class ZRTexturedLine;
struct ZRMaterial;

class StdZoneObject : public StdObject {
public:
    // "size" (three numbers) halved: the half extents (default 2.5 each).
    explicit StdZoneObject(ParameterTable* params);
    StdZoneObject(const StdZoneObject& other);
    Object* Clone() override { return new StdZoneObject(*this); }
    // The zone's own mesh is never shown.
    void EnterWorld() override;
    void LeaveWorld() override;
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    // Ships entering or leaving, told by the user record's current zone.
    void OnProximity(Object* other, float distance2) override;
    // 28: set the size; 29: get it; 50 and 51: the zone command with flag 1 or 0.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    virtual void OnEnterZone(Object* /*other*/) {}
    virtual void OnLeaveZone(Object* /*other*/) {}
    virtual void OnZoneCommand(void* /*argument*/, int32_t /*flag*/) {}

    const gvector& GetHalfExtents() const { return m_half; }
    // Inside: within the bounding sphere and the box along the zone's axes.
    bool IsInside(const Object* other, float distance2);

protected:
    void SetSize(const gvector& size);

    gvector m_half{2.5f, 2.5f, 2.5f};

private:
    void ReadSize(ParameterTable* params);
};

class SafeZoneObject : public StdZoneObject {
public:
    static constexpr int kMarkers = 8;
    static constexpr int kLines = 12;
    static constexpr float kLineWidth = 0.7f;

    // "BeamTexture": the material of the outline's beams (the prototype owns it).
    explicit SafeZoneObject(ParameterTable* params);
    SafeZoneObject(const SafeZoneObject& other);
    ~SafeZoneObject() override;
    Object* Clone() override { return new SafeZoneObject(*this); }
    // The outline: corner markers and edge beams while in the world.
    void EnterWorld() override;
    void LeaveWorld() override;
    void ReadParameters(ParameterTable* params) override;

    void OnEnterZone(Object*) override {}
    void OnLeaveZone(Object*) override {}
    void OnZoneCommand(void*, int32_t) override {}

    ZRMaterial* GetBeamMaterial() const { return m_material; }
    ZR3DObject* GetMarker(int i) const { return m_markers[i]; }
    ZRTexturedLine* GetLine(int i) const { return m_lines[i]; }

private:
    void ReadBeamTexture(ParameterTable* params);
    void BuildOutline();
    void DestroyOutline();

    ZRMaterial* m_material = nullptr;
    bool m_ownsMaterial = false;
    ZR3DObject* m_markers[kMarkers] = {};
    ZRTexturedLine* m_lines[kLines] = {};
};

class SpawnZoneObject : public SafeZoneObject {
public:
    explicit SpawnZoneObject(ParameterTable* params);
    SpawnZoneObject(const SpawnZoneObject& other) = default;
    Object* Clone() override { return new SpawnZoneObject(*this); }
};

// The script zone.
class GenericZoneObject : public StdObject {
public:
    // "size" (three numbers, default 5 5 5) gives the half extents, "issphere" the shape
    // (a sphere only for the unsigned decimal 1).
    explicit GenericZoneObject(ParameterTable* params);
    GenericZoneObject(const GenericZoneObject& other);
    ~GenericZoneObject() override;
    GenericZoneObject& operator=(const GenericZoneObject&) = delete;
    Object* Clone() override { return new GenericZoneObject(*this); }
    void EnterWorld() override;
    // Every member leaves ("LeaveZone") first.
    void LeaveWorld() override;
    // Members no longer valid or no longer contained leave.
    void UpdateLocal() override;
    void OnProximity(Object* other, float distance2) override;
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    // 28: the size from a three-float vector; 29: twice the base half extents.
    int32_t Do(uint32_t code, va_list args) override;

    // The containment test with the squared distance between the centres.
    bool Contains(const Object* other, float distance2);

    const gvector& GetBaseHalfExtents() const { return m_baseHalf; }
    const gvector& GetHalfExtents() const { return m_half; }
    bool IsSphere() const { return m_sphere; }
    const std::set<Object*>& GetMembers() const { return m_inside; }

private:
    void SetSize(const gvector& size);
    // The effective half extents from the base ones and the parent's scale, and the radius.
    void UpdateExtents();
    void Leave(Object* other);
    void EmptyMembers();

    gvector m_baseHalf;
    gvector m_half;
    bool m_sphere = false;
    // The objects inside, each holding one reference.
    std::set<Object*> m_inside;
};

// The definition of "lua_zone": its prototype is a GenericZoneObject built from its own
// parameters (no collision tree, blank name, not selectable).
class GenericZoneObjectCreator : public ObjectDef {
public:
    GenericZoneObjectCreator();
    void BuildPrototype() override;
};

constexpr uint32_t kLuaZoneTypeId = 10000;
constexpr int32_t kLuaZoneClassType = 10;

// Registers "lua_zone" (type id 10000, class type 10) with the object manager.
void RegisterLuaZoneDef(ObjectManager& manager);
