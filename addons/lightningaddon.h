// Kind 5: the lightning, a continuous beam. While the button is held it draws energy, shows a
// jittering line from the holder to its target, damages the target every tick and tells the
// server what it strikes. Without damage it is a scanner: energy once per activation, the
// scanner effect on the holder, and the first object ahead reported.
//
// Keys: "EnergyUsage" (0: per second with damage, per activation without), "DamageType" (2),
// "BatteryDrain" (0), "Damage" (per second, 0), "Range" (0), "LightningTexture".
#pragma once

#include <cstdint>

#include "addons/addon.h"

class ZRLightningLine;
struct ZRMaterial;

class LightningAddOn : public AddOn {
public:
    static constexpr int kLinePoints = 10;
    static constexpr float kLineWidth = 0.1f;
    static constexpr float kLineJitter = 5.0f;
    static constexpr uint32_t kLineMaterialFlags = 3;
    static constexpr float kSegmentRadius = 0.01f;

    LightningAddOn(const char* name, const AddOnDef& def);
    // Stops the beam (its events), deletes the line and releases the material.
    ~LightningAddOn() override;

    AddOn* Clone() override { return new LightningAddOn(*this); }
    // Re-reads the keys; the line and its material stay as they are.
    void ReadParameters(const AddOnDef& def) override;
    // 0: Fire; 1: Stop; others nothing.
    void Trigger(int phase, ItemRef item, Object* holder) override;
    // Ends the scanner effect of a holder that left the world.
    void Update(float seconds) override;
    // 1 reads -1 (unlimited), 26 and 27 the grid values.
    float GetProperty(int code) override;
    // 22 turns the beam off.
    void SetProperty(int code, const void* value) override;

    // One press tick.
    void Fire(const ItemRef& item, Object* holder);
    void Stop();
    // Reports what the beam strikes (the given object, or the first one on the holder's
    // forward segment of the range) with the beam event; the struck object or null.
    Object* SendStrike(Object* holder, Object* given, uint32_t itemId, float range);

    ZRLightningLine* GetLine() const { return m_line; }
    ZRMaterial* GetMaterial() const { return m_material; }
    Object* GetScannerHolder() const { return m_scannerHolder; }

    float m_energyUsage = 0.0f;
    int32_t m_active = 0;
    int32_t m_damageType = 2;
    float m_batteryDrain = 0.0f;
    float m_damage = 0.0f;
    float m_range = 0.0f;
    const char* m_texture = nullptr;  // points into the definition

private:
    // The clone: the parameters; inactive, no scanner holder; a line and its material when a
    // texture is named.
    LightningAddOn(const LightningAddOn& source);
    void ShowLine();
    void HideLine();
    // The holder takes the scanner effect (92 with the mount position), counted.
    void StartScanner(Object* holder);
    void EndScanner();

    Object* m_scannerHolder = nullptr;
    ZRLightningLine* m_line = nullptr;
    ZRMaterial* m_material = nullptr;
};
