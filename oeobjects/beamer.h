// Beamer: the object a beam gun fires (class type 7). Instead of travelling it is a straight
// textured beam of a given length from its position along its forward axis. On the firing
// node it shortens itself to the first object in its path, records the nearest object its
// line touches and, once per tick, turns that hit into an explosion at the hit point and the
// weapon's hit. On every node it draws its line and fades out over its life.
//
// Keys (after the weapon's): "Length" (500), "Explosion" (default "LaserSparks"; 0xffff when
// unknown: no explosion), "BeamTexture".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oeobjects/weapon.h"

class EncodeBuffer;
class ParameterTable;
class ZRTexturedLine;
struct ZRMaterial;

class Beamer : public StdWeapon {
public:
    static constexpr const char* kDefaultExplosion = "LaserSparks";
    static constexpr float kDefaultLength = 500.0f;
    // What the beam runs past the first object in its path.
    static constexpr float kOvershoot = 2.0f;
    static constexpr float kSegmentRadius = 0.01f;

    explicit Beamer(ParameterTable* params);
    // The parameters; no hit, no line, no material, no mass.
    Beamer(const Beamer& other);
    ~Beamer() override;
    Beamer& operator=(const Beamer&) = delete;

    // On the firing node the length is cut to the first object in the path.
    void SetState(const _object* s) override;
    Object* Clone() override { return new Beamer(*this); }
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    void WriteState(EncodeBuffer& buf) override;
    // A state with a number that is not finite is refused ("weird: " in the log).
    void ReadState(EncodeBuffer& buf) override;
    // Records the nearest hit of the tick (firing node, other nodes' objects only).
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    void ReadParameters(ParameterTable* params) override;

    ZRTexturedLine* GetLine() const { return m_line; }
    ZRMaterial* GetMaterial() const { return m_material; }
    Object* GetHitObject() const { return m_hitObject; }

    float length = kDefaultLength;
    const char* beamTexture = nullptr;  // points into the definition
    float initialLife = 0.0f;
    int32_t hitFlag = 0;
    int32_t hitTime = 0;
    gvector hitPoint;
    gvector hitNormal;
    float nearest2 = -1.0f;  // -1: no hit

private:
    void ReadBeamKeys(ParameterTable* params, bool keepLength);
    // After each step: the line shape, the fading, the kept hit applied.
    void UpdateHit();
    void DropLine();

    ZRTexturedLine* m_line = nullptr;
    ZRMaterial* m_material = nullptr;
    Object* m_hitObject = nullptr;
};
