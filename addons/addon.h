// The add-on base: what every piece of ship equipment shares (definition name, icon, power
// grid values, mount point and orientation, the projectile summary values, the id of the
// item it belongs to, an intrusive count) and the small virtual interface through which
// ships, items, the HUD and scripts drive any kind: clone, re-read parameters, trigger,
// per-tick update and numbered properties.
//
// Every add-on is in LiveAddOns (keyed by its definition's name pointer, by address) for its
// whole life, so that a reloaded definition reaches the add-ons made from it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>

#include "addons/addonmanager.h"
#include "items/itemhandle.h"

class Object;
struct AddOnDef;

// The property codes (AddOn::GetProperty and AddOn::SetProperty).
enum AddOnProperty : int {
    kAddOnAmmo = 1,
    kAddOnMaxAmmo = 2,
    kAddOnAddAmmo = 3,
    kAddOnReloadDelay = 4,
    kAddOnEnergy = 5,
    kAddOnEnergyFraction = 6,
    kAddOnEnergyMax = 7,
    kAddOnRecharge = 8,
    kAddOnAddEnergy = 9,
    kAddOnRemoveEnergy = 10,
    kAddOnExhaustDirection = 11,
    kAddOnStopSounds = 12,
    kAddOnControls = 13,
    kAddOnMaxSpeed = 14,
    kAddOnTurnConst = 15,
    kAddOnSpinDamper = 16,
    kAddOnThrust = 17,
    kAddOnTurboThrust = 18,
    kAddOnTurboMaxSpeed = 19,
    kAddOnTurboEnergy = 20,
    kAddOnTurboInput = 21,
    kAddOnReset = 22,
    kAddOnAutoAimThreshold = 23,
    kAddOnProjectileSpeed = 24,
    kAddOnReloadRemaining = 25,
    kAddOnGridPower = 26,
    kAddOnGridUsage = 27,
    kAddOnLockedOn = 28,
};

// The trigger phases (AddOn::Trigger).
enum AddOnPhase : int {
    kAddOnFire = 0,
    kAddOnRelease = 1,
    kAddOnCancelLock = 2,
    kAddOnShowLock = 3,
};

class AddOn {
public:
    // From a definition: count 1, the base parameters read, mount block 0, orientation
    // (0, 0, 0, 1), item id 0; enters LiveAddOns under the name pointer.
    AddOn(const char* name, const AddOnDef& def);
    // Leaves LiveAddOns (exactly its own entry).
    virtual ~AddOn();
    AddOn& operator=(const AddOn&) = delete;

    // A new add-on of the same kind (count 1, item id 0, run-time state reset).
    virtual AddOn* Clone() = 0;
    // "GridPower", "GridUsage" (strtol, 0 without digits) and "Icon"; each kind adds its own.
    virtual void ReadParameters(const AddOnDef& def);
    // The fire button and other commands (phase), with the ship item's counted handle (may be
    // empty; a kind that keeps it keeps its own count) and the object that fires.
    virtual void Trigger(int phase, ItemRef item, Object* holder) = 0;
    virtual void Update(float seconds) = 0;
    // An unknown code reads 0.
    virtual float GetProperty(int code) = 0;
    // value points at a 32-bit int or float (by code); an unknown code writes nothing.
    virtual void SetProperty(int code, const void* value) = 0;

    void AddRef() { ++m_refCount; }
    // The release that brings the count from 1 to 0 destroys the add-on.
    void Release();

    int32_t m_refCount = 1;
    const char* m_name = nullptr;
    const char* m_icon = nullptr;
    int32_t m_gridPower = 0;
    int32_t m_gridUsage = 0;
    float m_mount[3] = {0.0f, 0.0f, 0.0f};
    float m_projectileLife = 0.0f;
    float m_autoAimThreshold = 0.0f;
    float m_projectileSpeed = 0.0f;
    float m_mountOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    uint32_t m_itemId = 0;

protected:
    // The base part of every Clone: CopyBase.
    AddOn(const AddOn& source) { CopyBase(source); }
    // Copies name, icon, grid values, mount block and orientation from source (count 1 and
    // item id 0 stay) and enters LiveAddOns. Run once per add-on, by the copy constructor.
    void CopyBase(const AddOn& source);
    // 26 and 27 from the grid fields, 0 for the rest.
    float BaseProperty(int code) const;
};

// Every live add-on by its definition's name pointer (compared by address); no references.
using LiveAddOnMap = std::multimap<const char*, AddOn*>;
LiveAddOnMap& LiveAddOns();

// The value a SetProperty call hands over, read as both the whole number and the float it may be
// (null reads as 0 and 0.0).
struct PropertyValue {
    int32_t i = 0;
    float f = 0.0f;
};
PropertyValue ReadPropertyValue(const void* value);

// A signed decimal parameter of the definition (strtol), or fallback without digits.
int32_t ReadAddOnInt(const AddOnDef& def, const char* key, int32_t fallback);
// A decimal parameter of the definition (strtod), or fallback without digits.
float ReadAddOnFloat(const AddOnDef& def, const char* key, float fallback);

// Draws energy for an add-on: through the item (its command 3 with the amount as a double)
// when the handle is not empty, else through the holder's command 18 (a pointer to the float
// amount). True when the energy was taken.
bool DrawAddOnEnergy(const ItemRef& item, Object* holder, float amount);

// The add-ons' game events go to the server.
constexpr uint32_t kAddOnEventTarget = 0x80000000u;
constexpr uint8_t kAddOnAmmoEvent = 4;
// A game event to the server: the code (table 2) and 32-bit values (table 0).
void SendAddOnEvent(uint8_t code, std::initializer_list<uint32_t> values);
constexpr uint8_t kAddOnBeamEvent = 9;
// The beam event (9) to the server: the engine time (table 16), the item id, on, and while on
// the struck object's node and object ids (tables 7 and 8; left out without an object).
void SendAddOnBeamEvent(uint32_t itemId, bool on, const Object* struck);
// After a shot: tells the item (its command 4 with the add-on's item id) and, when rounds were
// used, sends the ammunition event (4, item id, count).
void ReportAddOnAmmo(const ItemRef& item, uint32_t itemId, uint32_t used);
// Local event 12: the type launched, the item id, the energy use as an integer, 0.
void AddOnNoEnergy(uint32_t type, uint32_t itemId, float energy);
// Local event 11: a player message (nothing for null).
void AddOnMessage(const char* text);

