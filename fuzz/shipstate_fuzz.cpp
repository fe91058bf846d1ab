// Reads arbitrary bytes as a ship's network state. The first byte chooses the case: bit 0 a
// large ship, bit 1 a carrier (object 1 of the ship's node) in the world, bit 2 a ship that
// has had a state before. Whatever is read, the ship writes a state that it reads back, and
// its hull, shield and damage effects stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"
#include "zr/encode/encodebuffer.h"

namespace {

struct Sink : EventBaseClient {
    void SendGameEvent(EncodeBuffer*, uint32_t) override {}
    void LocalGameEvent(int kind, const void* data) override
    {
        if (!data || (kind != 9 && kind != 10)) std::abort();
    }
};

StdShip* NewShip(uint16_t node, uint16_t object, float radius)
{
    ParameterTable keys;
    keys.SetParameter("HitPoints", "3000");
    keys.SetParameter("ShieldMaxStrength", "200");
    keys.SetParameter("ShieldRegenRate", "40");
    auto* prototype = new StdShip(&keys);
    prototype->AddRef();
    auto* ship = static_cast<StdShip*>(prototype->Clone());
    prototype->Release();
    ship->AddRef();
    ship->nodeid = node;
    ship->objectid = object;
    ship->shape.radius = radius;
    ship->shape.radius2 = radius * radius;
    return ship;
}

void Check(const StdShip* ship)
{
    if (ship->damage.hull > ship->damage.hullMax) std::abort();
    if (ship->shield < 0 || ship->shield > ship->shieldMax) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    ObjectEngine engine;
    SetObjectEngine(&engine);
    engine.SetTime(100000);
    Sink sink;
    WHXMObject::SetEventClient(&sink);

    const float radius = (flags & 1) ? 150.0f : 12.0f;
    StdShip* carrier = nullptr;
    if (flags & 2) {
        carrier = NewShip(3, 1, 400.0f);
        engine.AddObject(carrier, true);
    }
    StdShip* ship = NewShip(3, 2, radius);
    std::vector<uint8_t> bytes(data + 1, data + size);
    EventBuf in(int(bytes.size()) + 8);
    if (!bytes.empty()) std::memcpy(in.m_data, bytes.data(), bytes.size());
    in.m_len = int(bytes.size());
    in.BeginRead();
    if (flags & 4) {
        EventBuf first;
        first.BeginWrite();
        ship->WriteState(first);
        first.EndWrite();
        first.BeginRead();
        ship->ReadState(first);
    }
    ship->ReadState(in);
    Check(ship);

    EventBuf out;
    out.BeginWrite();
    ship->WriteState(out);
    out.EndWrite();
    out.BeginRead();
    StdShip* echo = NewShip(3, 3, radius);
    echo->ReadState(out);
    Check(echo);

    for (StdShip* s : {ship, echo}) {
        if (s->parent) s->parent->RemoveChild(s);
        engine.RemoveOrphan(s->GetID());
        s->Release();
    }
    if (carrier) {
        engine.RemoveObject(carrier->GetID(), false);
        carrier->Release();
    }
    WHXMObject::SetEventClient(nullptr);
    SetObjectEngine(nullptr);
    return 0;
}
