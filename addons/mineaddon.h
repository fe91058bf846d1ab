// Kind 4: the mine layer. It creates no mines itself: a press asks the server to drop one with
// a game event (133, item id, 1, mine type), energy, reload and mines permitting.
#pragma once

#include <cstdint>

#include "addons/addon.h"

class MineAddOn : public AddOn {
public:
    static constexpr const char* kMaxAmmoKey = "MaxMines";
    static constexpr int32_t kMaxAmmoDefault = 5;
    static constexpr uint8_t kDropEvent = 133;
    static constexpr unsigned kOutOfMinesMsg = 91;  // "<CLICK!> Out of mines!"

    MineAddOn(const char* name, const AddOnDef& def);

    AddOn* Clone() override { return new MineAddOn(*this); }
    void ReadParameters(const AddOnDef& def) override;
    void Trigger(int phase, ItemRef item, Object* holder) override;
    void Update(float seconds) override;
    float GetProperty(int code) override;
    void SetProperty(int code, const void* value) override;

    void Drop(const ItemRef& item, Object* holder);

    float m_energyUsage = 0.0f;
    float m_delay = 1.5f;
    float m_reload = 0.0f;
    int32_t m_mines = 0;
    int32_t m_maxAmmo = kMaxAmmoDefault;
    uint32_t m_mineType = 0xffff;

protected:
    MineAddOn(const MineAddOn&) = default;
};
