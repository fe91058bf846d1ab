// The station: a fixed object with hit points, a colour that travels over the network and
// damage effects, effect nodes named in the station's mesh that appear one after another as
// its hit points fall.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "oeobjects/fixedobject.h"
#include "oeobjects/ship.h"

class EncodeBuffer;
class FXEvent;
class ParameterTable;

// What a mesh node's text tag asks for: an effect of that type (5: a damage effect), shown
// from that index, of that scale and name.
struct StationEffectTag {
    int32_t type = -1;
    int32_t index = -1;
    float scale = 1.0f;
    std::string name;
};
// Reads the tag (its first 1023 characters): entries separated by ";", each a key, an equals
// sign and a value as separate blank-separated tokens; any other token skips to the next ";".
StationEffectTag ParseStationEffectTag(const char* tag);

// The damage level at current of max hit points: 7 from 70 % up, else the tenths.
int32_t StationDamageLevel(uint32_t current, uint32_t max);

class StationObject : public FixedObject {
public:
    struct DamageEffect {
        FXEvent* effect = nullptr;  // owned
        int32_t index = 0;
        bool attached = false;
    };

    // "HitPoints" (decimal, default 0; 0: no damage, no effects, no hit-point byte).
    explicit StationObject(ParameterTable* params);
    // The damage block and clones of every effect, none attached.
    StationObject(const StationObject& other);
    ~StationObject() override;
    StationObject& operator=(const StationObject&) = delete;

    Object* Clone() override { return new StationObject(*this); }
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    // 6: the maximum; 7: the damage block's address; 10: damage; 58: the current hit points
    // from a damage block (these four then answer the standard object's result); 79 and 80:
    // set and get the colour (sRGB).
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    const ShipDamageBlock& GetDamageBlock() const { return m_damage; }
    const std::vector<DamageEffect>& GetDamageEffects() const { return m_effects; }
    // Effects below the level leave the scene object, the others are attached to it.
    void UpdateDamageEffects();

private:
    void ReadHitPoints(ParameterTable* params);
    void BuildDamageEffects();
    void DestroyDamageEffects();
    void ApplyDamage(const DamageRecord& record);
    // The colour in sRGB (four floats) into the scene object and its "Color" value.
    void SetColor(const float* rgba);
    int32_t BaseDo(uint32_t code, ...);

    ShipDamageBlock m_damage;
    std::vector<DamageEffect> m_effects;
};
