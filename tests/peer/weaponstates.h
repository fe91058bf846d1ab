// The peer's own reading and writing of weapon states, field by field from their layouts (not
// from the client's weapon classes): missiles and laser bolts (time, position in full floats,
// the velocity quantised: its length with a 16-bit mantissa and its direction in 8 bits, and
// for a torpedo the owner id), the hit report a client sends when its weapon strikes an object
// of another node, and mines (the motion fields; a plain mine then its owner's character id
// when it has one, a weapon mine the node and object ids of its candidate, then the owner's
// character id when it has one).
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/peerserver.h"
#include "tests/peer/worldstates.h"

namespace krpeer {

struct MissileState {
    uint32_t timeMs = 0;
    float position[3] = {};
    float velocity[3] = {};
    bool torpedo = false;  // the owner id follows
    uint16_t ownerId = 0;
};

// The hit report's event code.
constexpr uint8_t kHitReportEvent = 23;

struct WeaponHit {
    uint32_t weaponTimeMs = 0;  // the weapon's state time
    uint16_t victimNode = 0;
    uint16_t victimObject = 0;
    uint16_t weaponObject = 0;
};

// A mine's class: 4 a plain mine, 5 a weapon mine.
struct MineState {
    Motion motion;
    bool weaponMine = false;
    uint16_t candidateNode = 0, candidateObject = 0;  // weapon mines; 0 without a candidate
    uint32_t ownerCharId = 0;                          // 0: none (and not sent)
};

// Each reader answers false (with the reason) when the bits end early, hold more than the
// layout, are not what the values read code to again, or a number is not finite. (A hit
// report the client codes in other tables than the layout's is therefore refused.)
bool ReadMissileState(const Bits& bits, bool torpedo, MissileState* out, std::string* problem);
void WriteMissileState(EncodeBuffer& o, const MissileState& s);
// A game event body: the event code 23 first.
bool ReadHitReport(const Bits& bits, WeaponHit* out, std::string* problem);
void WriteHitReport(EncodeBuffer& o, const WeaponHit& h);
bool ReadMineState(const Bits& bits, bool weaponMine, MineState* out, std::string* problem);
void WriteMineState(EncodeBuffer& o, const MineState& s);

}  // namespace krpeer
