/*
 * Converts a ship item's network state between packed bits and ShipItemState. Reader and writer
 * walk the same field order, so a change to one must be matched in the other. No flag announces
 * the optional fields after the colour; the reader infers them from the bits left.
 */
#include "tests/peer/shipitemstate.h"

#include <algorithm>
#include <cstring>

namespace krpeer {

// *out is written only on success, but *problem can be set on success too, when bits are left
// over.
bool ReadShipItemState(const Bits& bits, ShipItemState* out, std::string* problem)
{
    EventBuf b(int(bits.bytes.size()) + 8);
    std::memcpy(b.m_data, bits.bytes.data(), bits.bytes.size());
    b.m_len = int(bits.bytes.size());
    b.m_lastbits = bits.bits & 7;
    b.BeginRead();
    ShipItemState s;
    for (uint16_t& d : s.damage16) d = b.GetUInt16(enctbl::NONE);
    for (int i = 0; i < 3; ++i) b.GetUInt8(enctbl::NONE);
    const uint32_t n = b.GetUInt32(enctbl::NONE);
    if (n > 128) {
        if (problem) *problem = std::to_string(n) + " connections";
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) s.connections.push_back(b.GetUInt32(enctbl::NONE));
    s.groups.resize(b.GetUInt8(enctbl::NONE));
    for (auto& g : s.groups) {
        g.resize(b.GetUInt8(enctbl::NONE));
        for (uint8_t& port : g) port = b.GetUInt8(enctbl::NONE);
    }
    s.color = b.GetUInt8(enctbl::NONE);
    // One check covers all the reads above: running past the end shows as a negative count.
    if (BitsLeft(b) < 0) {
        if (problem) *problem = "the state ends before the colour";
        return false;
    }
    // Fewer than 8 leftover bits do not count as damage values.
    s.hasFullDamage = BitsLeft(b) >= 8;
    if (s.hasFullDamage)
        for (uint32_t& d : s.damage) d = b.GetUInt32(enctbl::NONE);
    s.hasOverlay = s.hasFullDamage && BitsLeft(b) > 0;
    if (s.hasOverlay) s.overlay = b.GetUInt8(enctbl::NONE);
    if (BitsLeft(b) > 0 && problem) *problem = std::to_string(BitsLeft(b)) + " bits after the skin byte";
    *out = s;
    return true;
}

void WriteShipItemState(EncodeBuffer& o, const ShipItemState& s)
{
    // Saturates instead of wrapping: 70000 goes out as 65535, not 4464.
    for (uint32_t d : s.damage) o.PutUInt16(uint16_t(std::min<uint32_t>(d, 0xffff)), enctbl::NONE);
    for (int i = 0; i < 3; ++i) o.PutUInt8(0, enctbl::NONE);
    o.PutUInt32(uint32_t(s.connections.size()), enctbl::NONE);
    for (uint32_t id : s.connections) o.PutUInt32(id, enctbl::NONE);
    o.PutUInt8(uint8_t(s.groups.size()), enctbl::NONE);
    for (const auto& g : s.groups) {
        o.PutUInt8(uint8_t(g.size()), enctbl::NONE);
        for (uint8_t port : g) o.PutUInt8(port, enctbl::NONE);
    }
    o.PutUInt8(s.color, enctbl::NONE);
    // Without full damage the overlay is dropped too, since the reader would take its 8 bits for
    // damage.
    if (!s.hasFullDamage) return;
    for (uint32_t d : s.damage) o.PutUInt32(d, enctbl::NONE);
    if (s.hasOverlay) o.PutUInt8(s.overlay, enctbl::NONE);
}

}  // namespace krpeer
