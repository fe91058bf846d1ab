// StdShip: the ship. A standard object with equipment ports found in its model, a shield
// bubble, a scanner sweep, damage effects that appear as the hull weakens, exhaust points for
// the engine's flames and turret mounts; it takes damage and repairs, its shield absorbs hits
// and regenerates, its energy pool fills from its power cells, and it exchanges its own
// network state (status byte, colour, attachment, shield and skin after the motion).
//
// ship.cpp: data, definition keys, ports and node tags, copies, world entry and exit.
// ship_damage.cpp: damage, repair, shield, energy, the tick, Do commands, network state.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "oeobjects/stdobject.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class AddOn;
class FXEvent;
class FXInfoEffect;
class ObjectManager;
class ParameterTable;
class ZRMeshObject;
class ZRScannerEffect;
struct ZRMeshNode;

// The argument of the object commands 9 (damage query) and 10 (apply damage).
struct DamageRecord {
    Object* source = nullptr;
    gvector vector;
    int32_t sign = 1;  // 1 damage, any other value repair
    float batteryDrain = 0.0f;
    int32_t type = 0;  // 0 collision, 1 physical, 2 energy, 4 not scaled
};

// The damage block that Do codes 7 and 58 pass as a whole (eight 32-bit values): six counters
// (0 -z, 1 +z, 2 +x, 3 -x, 4 -y, 5 +y), the hull maximum and the hull value. Ships, ship items
// and stations share it.
struct ShipDamageBlock {
    uint32_t counters[6] = {};
    uint32_t hullMax = 0;
    uint32_t hull = 0;
};
static_assert(sizeof(ShipDamageBlock) == 32, "the damage block is eight 32-bit values");

// Port types.
enum : int32_t {
    kPortSmallWeapon = 0,
    kPortLargeWeapon = 1,
    kPortEngine = 3,
    kPortPowerCell = 4,
    kPortTurret = 5,
};

struct ShipPort {
    const char* name = nullptr;  // owned by the ship that holds the port
    gvector position;
    quaternion orientation;
    AddOn* addon = nullptr;  // mounted by the ship item; the port holds one reference
    int32_t type = 0;
};

struct ShipExhaustPoint {
    FXInfoEffect* effect = nullptr;
    gvector position;
    float scale = 1.0f;
};

struct ShipDamageEffect {
    FXEvent* event = nullptr;  // owned
    int32_t index = 0;
    uint8_t shown = 0;
};

// The controls as the ship item hands them over: turn about body x, y, z; side, vertical,
// forward; brake; turbo.
struct ShipControls {
    float turn[3] = {};
    float side = 0, vertical = 0, forward = 0;
    float brake = 0, turbo = 0;
};
static_assert(sizeof(ShipControls) == 32, "the controls are eight floats");

// The ship's power information (Do code 17): the caller's leading fields, then what the ship
// writes.
struct ShipPowerInfo {
    uint32_t leading[2] = {};
    std::vector<ShipPort>* ports = nullptr;
    float energy = 0.0f;
    float fraction = 0.0f;
    float rate = 0.0f;
    float capacity = 0.0f;
};

// What a ship needs from the layers above it, installed at start-up by the client and the
// add-on framework; everything may stay null (then: friendly fire off, no collision-mesh
// display, no turrets, no add-on calls).
struct ShipServices {
    const int32_t* friendlyFire = nullptr;  // "sFriendlyFire"
    int collisionMeshDisplay = 0;           // "-o": ships get the extra port "Small Port"
    ObjectManager* objects = nullptr;       // turret types and their creation
    // The add-on calls a ship makes (the add-on framework installs them).
    int32_t (*getProperty)(AddOn* addon, int32_t code, void* out) = nullptr;
    void (*setProperty)(AddOn* addon, int32_t code, const void* value) = nullptr;
    void (*update)(AddOn* addon, float dt) = nullptr;
    // Trigger with phase 0 and the holder (null: none); the item handle it returns released.
    void (*trigger)(AddOn* addon, Object* holder) = nullptr;
    AddOn* (*create)(const char* definitionName) = nullptr;
    void (*setMountPoint)(AddOn* addon, const gvector& position) = nullptr;
    void (*release)(AddOn* addon) = nullptr;
    AddOn* (*clone)(AddOn* addon) = nullptr;
    // One more reference (a copied port holds its own).
    void (*retain)(AddOn* addon) = nullptr;
};
ShipServices& GetShipServices();

class StdShip : public StdObject {
public:
    static constexpr float kMaxSpeed = 230.0f;
    static constexpr float kInvulnerableSeconds = 2.0f;
    // Hulls at or above this radius send full-precision motion.
    static constexpr float kLargeShipRadius = 100.0f;
    static constexpr const char* kTurretType = "addon_generic_turret_02";

    explicit StdShip(ParameterTable* params);
    StdShip(const StdShip& other);
    ~StdShip() override;
    StdShip& operator=(const StdShip&) = delete;

    void SetState(const _object* s) override;
    Object* Clone() override { return new StdShip(*this); }
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    int32_t Do(uint32_t code, va_list args) override;
    float DeadReckoningError() override;
    void ReadParameters(ParameterTable* params) override;

    void SetupPorts(ParameterTable* params);

    // Damage (Do code 10); returns 1.
    int32_t ApplyDamage(const DamageRecord* record);
    // Hides the effects whose index is below the hull's tenth threshold, shows the others.
    void ShowDamageEffects();
    // Threshold of the damage effects for the current hull: 7 from 70 % up, else tenths.
    int DamageThreshold() const;
    void ScannerOn(const gvector* at);
    void ScannerOff();
    // Linked under the ship's scene object, or posted on its own.
    bool ScannerInScene() const;

    // The status byte of the network state, and its reading with a received shield.
    uint8_t StatusByte() const;
    void ApplyStatus(uint8_t status, int32_t shieldValue);
    // Hull level 0..31 of the status byte.
    static uint32_t HullLevel(uint32_t hull, uint32_t hullMax);
    static uint32_t HullFromLevel(uint32_t level, uint32_t hullMax);
    // hull × 100 / max (100 for a maximum of 0).
    static uint32_t HullPercent(uint32_t hull, uint32_t hullMax);
    bool IsLargeShip() const { return shape.radius >= kLargeShipRadius; }

    void RegenerateShield(float t);
    void SetShield(int32_t value);
    void SetDamageBlock(const ShipDamageBlock& block);
    // Energy rate and capacity: the largest properties 8 and 7 of the power-cell add-ons.
    void PowerCellFigures(float* rate, float* capacity) const;
    void UpdateEnergy(float t);

    bool HasExploded();
    bool IsOwnNode() const;

    // ---- data, in order ----
    std::string activePorts;  // this ship's copy of "ActivePorts" (cut at parse time)
    const char* remoteEngineName = "Engine01";
    uint32_t hitPoints = 3000;
    int32_t shieldMax = 0;
    int32_t shieldRegenRate = 0;
    int32_t shieldRepairTime = 0;
    float speed = 0.0f;
    float invulnerableTime = 0.0f;  // seconds
    int32_t shield = 0;
    int32_t scannerOn = 0;
    uint32_t reportedHullPercent = 0xffffffffu;
    float damageModifiers[3] = {1.0f, 1.0f, 1.0f};  // collision, physical, energy
    uint16_t lastAttackerNode = 0;
    uint32_t lastAttackerType = 0;
    int32_t colorIndex = 0;
    int32_t scriptValue1 = 0;
    int32_t scriptValue2 = 0;
    std::vector<ShipPort> ports;
    int32_t enginePortIndex = 0;
    int32_t secondPortIndex = 1;
    float energy = 0.0f;
    Object* heldObject = nullptr;
    ZRMeshObject* shieldBubble = nullptr;
    ZRScannerEffect* scanner = nullptr;
    std::vector<Object*> turrets;
    ShipDamageBlock damage;
    ShipControls controls;
    std::vector<ShipExhaustPoint> exhaustPoints;
    std::vector<ShipDamageEffect> damageEffects;
    std::vector<ZRMeshNode*> unassignedNodes;

private:
    // Port names this ship owns (stable addresses).
    const char* OwnName(const char* name);
    void ReadShipKeys(ParameterTable* params, bool reload);
    void LoadShieldBubble(ParameterTable* params);
    void DeleteDamageEffects();
    void TakeBubbleOutOfScene();
    void FlashBubble();
    void TakeScannerOutOfScene();
    void ReleaseHeld();
    // Empties every port, releasing the reference each port holds on its add-on.
    void ReleasePortAddOns();
    void Die();
    void QueueStateUpdate();
    void RaiseHullEvent();
    void SpawnTurrets();
    void EnergyFromPowerCells();
    AddOn* EngineAddOn() const;
    void TriggerEngine(bool withHolder);
    int32_t BaseDo(uint32_t code, ...);
    void ApplyColor(int32_t index);

    std::list<std::string> m_names;
};
