// Navigation points: invisible, massless, unmoving markers that carry their radar and HUD
// icons, a radius and a name to every node.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oe/oeobject.h"

class EncodeBuffer;
class ParameterTable;

class NavPointObject : public OEObject {
public:
    // The longest name a received state carries.
    static constexpr int kMaxNameLength = 255;
    // The jump prevention range every navigation point answers (code 121).
    static constexpr float kJumpPreventionRange = 3000.0f;

    // Reads "RadarBlip", "HUDicon" and "radius"; no shape, not dynamic, no mass or inertia.
    explicit NavPointObject(ParameterTable* params);
    // Copies the three parameters and the mass block; the copy has no name.
    NavPointObject(const NavPointObject& other);
    ~NavPointObject() override;
    NavPointObject& operator=(const NavPointObject&) = delete;

    Object* Clone() override { return new NavPointObject(*this); }
    // The networked object's fields, then blip, icon, radius and name.
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    // 4 (set the name from a C string, null frees it), 5 (get the name, "" when none),
    // 84 / 85 (get / set "RadarBlip": the get answers 1 also for -1), 88 / 89 (get / set
    // "HUDicon"), 90 / 91 (get / set "radius"), 121 (get 3000). Others: the base (0).
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    // Null frees the name; an equal name is kept; a name not longer than the stored one
    // reuses its buffer.
    void SetName(const char* name);
    // Null when the point has no name.
    const char* GetName() const { return m_name; }

    int32_t radarBlip = -1;
    int32_t hudIcon = 0;
    float radius = 0.0f;

private:
    void ReadKeys(ParameterTable* params);

    char* m_name = nullptr;
};
