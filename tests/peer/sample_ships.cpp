/*
 * Keeps the table of ships a player can choose and turns a choice into a change of ship.
 * ReadShipChoice takes the name from the client's event, FindShipFit finds its row, and
 * PutShipChange writes that row out as a game event. The two text functions give the matching log
 * lines.
 */
#include "tests/peer/sample_ships.h"

#include "tests/peer/sample_beams.h"
#include "tests/peer/sample_weapons.h"
#include "tests/peer/samplegame.h"
#include "tests/peer/shipitemstate.h"
#include "tests/peer/statebits.h"

namespace krpeer {
namespace sample {

namespace {

// The start Kestrel's items as its grant names them, and the Lancer's.
const ShipFit::Item kStartItems[] = {
    {kEngineItemId, kEngineItemName},       {kCellItemId, kCellItemName},
    {kLaserItemId, kLaserItemName},         {kBeamGunItemId, kBeamGunItemName},
    {kLightningItemId, kLightningItemName}, {kLockBeamItemId, kLockBeamItemName},
    {kScannerItemId, kScannerItemName},     {kLauncherItems[0].id, kLauncherItems[0].name},
    {kLauncherItems[1].id, kLauncherItems[1].name}, {kLauncherItems[2].id, kLauncherItems[2].name},
};
const ShipFit::Item kLancerItems[] = {
    {kEngineItemId, kEngineItemName},       {kCellItemId, kCellItemName},
    {kLaserItemId, kLaserItemName},         {kLightningItemId, kLightningItemName},
    {kLockBeamItemId, kLockBeamItemName},
};
// StartFit takes row 0, so the start ship must stay first. The counts come from the arrays, so an
// item added above is sent without a change here.
const ShipFit kFits[] = {
    {kShipItemId, kShipItemName, "Kestrel", 2, kStartItems, int(sizeof kStartItems / sizeof kStartItems[0])},
    {kLancerItemId, kLancerItemName, "Kestrel Lancer", kLancerColor, kLancerItems,
     int(sizeof kLancerItems / sizeof kLancerItems[0])},
};

}  // namespace

// The match is exact, case included. The pointer is into the static table, so it stays valid and
// nobody frees it; an unknown name gives null.
const ShipFit* FindShipFit(const std::string& name)
{
    for (const ShipFit& f : kFits)
        if (name == f.name) return &f;
    return nullptr;
}

const ShipFit& StartFit() { return kFits[0]; }

bool ReadShipChoice(const Bits& event, std::string* name)
{
    StateReader b(event);
    if (b.b.GetUInt8(enctbl::GETYPE) != kShipChoiceEvent) return false;
    char text[64] = {};
    b.b.GetString(text, sizeof text, enctbl::ASCII);
    if (b.Ended()) return false;
    *name = text;
    // An unknown name is still stored in *name though the result is false; a different event or a
    // short one leaves *name untouched.
    return FindShipFit(*name) != nullptr;
}

void PutShipChange(EncodeBuffer& o, const ShipFit& fit)
{
    EventBuf e;
    e.BeginWrite();
    e.PutUInt8(kShipChangeEvent, enctbl::GETYPE);
    e.PutUInt32(fit.id, enctbl::NONE);
    e.PutString(fit.name, enctbl::ASCII);
    // The count goes before the items and must equal the number of id and name pairs that follow;
    // it is written as one byte.
    e.PutUInt8(uint8_t(fit.count), enctbl::NONE);
    for (int i = 0; i < fit.count; ++i) {
        e.PutUInt32(fit.items[i].id, enctbl::NONE);
        e.PutString(fit.items[i].name, enctbl::ASCII);
    }
    // As the grant's: the engine at port 0 and the power cell at port 1; the scripts connect
    // the other add-ons to their default locations.
    ShipItemState s = ShipItem();
    // Only the colour differs from the state ShipItem() gives, whichever ship is chosen.
    s.color = fit.color;
    EventBuf state;
    state.BeginWrite();
    WriteShipItemState(state, s);
    state.EndWrite();
    e.PutPacket(state, enctbl::STATESIZE);
    e.EndWrite();
    PutGameEvent(o, 0, e);
}

std::string DescribeShipChoice(const Bits& event)
{
    StateReader b(event);
    // Other events give an empty string, and the texts below start with a space, so the result can
    // be appended to a log line as it is.
    if (b.b.GetUInt8(enctbl::GETYPE) != kShipChoiceEvent) return "";
    char text[64] = {};
    b.b.GetString(text, sizeof text, enctbl::ASCII);
    if (b.Ended()) return " ship-choice short";
    return Format(" ship-choice item=%s%s", text, FindShipFit(text) ? "" : " unknown");
}

std::string ShipChangeLine(const ShipFit& fit)
{
    std::string items;
    for (int i = 0; i < fit.count; ++i) items += Format("%s%u", i ? "," : "", unsigned(fit.items[i].id));
    return Format("send event GETYPE=%d ship-change item=%u name=%s addons=%s", kShipChangeEvent, unsigned(fit.id),
                  fit.name, items.c_str());
}

}  // namespace sample
}  // namespace krpeer
