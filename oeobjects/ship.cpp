/*
 * Builds a ship's ports, exhausts, damage effects and shield bubble from its parameter table and
 * the tagged nodes of its mesh, and ties them to the ship's time in the world. ReadShipKeys must
 * run before LoadShieldBubble, which depends on the shield strength, and SetupPorts fills the port
 * list that the engine, energy and turret code searches. EnterWorld starts the engine, shows
 * damage and spawns turrets; LeaveWorld undoes this. Add-ons are handled through the optional
 * callbacks in ShipServices, so each is checked before it is called.
 */
#include "oeobjects/ship.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/defkeys.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxscanner.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

// The words of a node tag: split at blanks, tabs, line ends and ";".
struct TagWords {
    const char* text;
    size_t pos = 0;

    static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';'; }
    // Returns an empty string only at the end of the text. "=" is not a separator, so "Type = 3"
    // gives three words but "Type=3" gives one, which ReadNodeTag does not know as a key.
    std::string Next()
    {
        while (text[pos] && IsSeparator(text[pos])) ++pos;
        const size_t start = pos;
        while (text[pos] && !IsSeparator(text[pos])) ++pos;
        return std::string(text + start, pos - start);
    }
    void SkipPastSemicolon()
    {
        while (text[pos] && text[pos] != ';') ++pos;
        if (text[pos]) ++pos;
    }
};

// hasToken and typed record what the tag really contained, so that a missing Type can be told from
// "Type = 0".
struct NodeTag {
    bool hasToken = false;
    bool typed = false;
    int type = 0;
    int index = 0;
    float scale = 1.0f;
    std::string name;
};

// Reads "key = value" groups, and a repeated key overwrites the earlier value. "Type = 5; Index =
// 2; Scale = 1.5" gives type 5, index 2 and scale 1.5, with the name left empty.
NodeTag ReadNodeTag(const char* text)
{
    NodeTag tag;
    TagWords words{text};
    for (;;) {
        const std::string key = words.Next();
        if (key.empty()) break;
        tag.hasToken = true;
        const bool known = key == "Type" || key == "Index" || key == "Scale" || key == "Size" || key == "Velocity" ||
                           key == "AngularVelocity" || key == "Name";
        if (!known) {
            words.SkipPastSemicolon();
            continue;
        }
        const size_t before = words.pos;
        if (words.Next() != "=") {
            // In "Type Index = 2" the word after Type is not "=", so the position goes back and
            // Index is read as a key: index becomes 2 and the tag stays untyped.
            words.pos = before;  // the key is skipped; its next word is read as a key
            continue;
        }
        const std::string value = words.Next();
        if (key == "Type") {
            tag.type = std::atoi(value.c_str());
            tag.typed = true;
        } else if (key == "Index") {
            tag.index = std::max(0, std::atoi(value.c_str()));
        } else if (key == "Scale" || key == "Size") {
            tag.scale = static_cast<float>(std::atof(value.c_str()));
        } else if (key == "Name") {
            tag.name = value.substr(0, 255);
        }
        // "Velocity" and "AngularVelocity" are read and not used by ships.
    }
    return tag;
}

// Engine ports first, then power cells (both in their order), then by type and name.
int PortRank(int32_t type) { return type == kPortEngine ? 0 : type == kPortPowerCell ? 1 : 2; }

// Engine ports compare equal to each other, and so do power cells; only a stable sort then keeps
// them in the order they were added. The rest compare by type and then name, with a null name
// counting as empty.
bool PortBefore(const ShipPort& a, const ShipPort& b)
{
    const int ra = PortRank(a.type), rb = PortRank(b.type);
    if (ra != rb) return ra < rb;
    if (ra < 2) return false;
    if (a.type != b.type) return a.type < b.type;
    return std::strcmp(a.name ? a.name : "", b.name ? b.name : "") < 0;
}

// Only detaches the object from its parent; whoever owns it still has to delete it.
void Unlink(ZR3DObject* object)
{
    if (object && object->parent) object->parent->RemoveChild(object);
}

}  // namespace

ShipServices& GetShipServices()
{
    static ShipServices services;
    return services;
}

// ---------------------------------------------------------------------------------------------

StdShip::StdShip(ParameterTable* params) : StdObject(params)
{
    speedLimited = true;
    maxSpeed = kMaxSpeed;
    maxSpeed2 = kMaxSpeed * kMaxSpeed;
    proximity = true;
    // Must come before the hull is filled from hitPoints below and before LoadShieldBubble tests
    // shieldMax.
    ReadShipKeys(params, false);
    damage = ShipDamageBlock{};
    damage.hullMax = damage.hull = hitPoints;
    shield = 0;
    SetupPorts(params);
    LoadShieldBubble(params);
}

StdShip::StdShip(const StdShip& o)
    : StdObject(o), remoteEngineName(o.remoteEngineName), hitPoints(o.hitPoints), shieldMax(o.shieldMax),
      shieldRegenRate(o.shieldRegenRate), shieldRepairTime(o.shieldRepairTime),
      damageModifiers{o.damageModifiers[0], o.damageModifiers[1], o.damageModifiers[2]},
      colorIndex(o.colorIndex), enginePortIndex(o.enginePortIndex), secondPortIndex(o.secondPortIndex),
      damage(o.damage), exhaustPoints(o.exhaustPoints), unassignedNodes(o.unassignedNodes)
{
    proximity = true;
    speedLimited = o.speedLimited;
    maxSpeed = o.maxSpeed;
    maxSpeed2 = o.maxSpeed2;
    // The copy owns its port names: the source may free or re-read its own at any time.
    ports = o.ports;
    const auto retain = GetShipServices().retain;
    for (ShipPort& p : ports) {
        // Replaces the pointer into the source's name storage, copied with the port, by one into
        // this ship's own.
        p.name = OwnName(p.name);
        // Each port holds one reference on its add-on, the copy's as well as the source's.
        if (p.addon && retain) retain(p.addon);
    }
    for (const ShipDamageEffect& e : o.damageEffects) {
        ShipDamageEffect copy;
        copy.event = e.event ? static_cast<FXEvent*>(e.event->Clone()) : nullptr;
        copy.index = e.index;
        // The clone is not linked into a scene yet, so it starts as hidden even if the source's
        // effect is showing.
        copy.shown = 0;
        damageEffects.push_back(copy);
    }
    if (o.shieldBubble) {
        shieldBubble = static_cast<ZRMeshObject*>(o.shieldBubble->Clone());
        shieldBubble->position = gvector();
    }
    if (o.scanner) scanner = static_cast<ZRScannerEffect*>(o.scanner->Clone());
}

StdShip::~StdShip()
{
    // Effects, bubble and scanner are unlinked before they are deleted, so the scene is not left
    // with pointers to freed children.
    ReleaseHeld();
    DeleteDamageEffects();
    TakeBubbleOutOfScene();
    TakeScannerOutOfScene();
    delete shieldBubble;
    delete scanner;
    for (Object* t : turrets) t->Release();
    ReleasePortAddOns();
}

void StdShip::ReleasePortAddOns()
{
    const auto release = GetShipServices().release;
    for (ShipPort& p : ports) {
        AddOn* a = p.addon;
        // The port lets go of the add-on before the callback runs, and does so even when no
        // release service is set.
        p.addon = nullptr;
        if (a && release) release(a);
    }
}

// Ports keep the returned pointer, so m_names must not move its strings as it grows and may be
// cleared only together with the ports.
const char* StdShip::OwnName(const char* name)
{
    if (!name) return nullptr;
    m_names.emplace_back(name);
    return m_names.back().c_str();
}

void StdShip::SetState(const _object* s) { WHXMObject::SetState(s); }

// On a reload the hull is reset only if HitPoints changed: a ship at 1200 of 3000 stays at 1200
// when 3000 is read again, but gets a full, undamaged 4000 when 4000 is read.
void StdShip::ReadShipKeys(ParameterTable* params, bool reload)
{
    damageModifiers[0] = ReadDefFloat(params, "CollisionDamageModifier", 1.0f);
    damageModifiers[1] = ReadDefFloat(params, "PhysicalDamageModifier", 1.0f);
    damageModifiers[2] = ReadDefFloat(params, "EnergyDamageModifier", 1.0f);
    const char* engine = params ? params->GetParameter("DefaultRemoteEngine") : nullptr;
    remoteEngineName = engine ? engine : "Engine01";
    const uint32_t hp = static_cast<uint32_t>(ReadDefUnsigned(params, "HitPoints", 3000));
    if (!reload) {
        hitPoints = hp;
    } else if (hp != hitPoints) {
        hitPoints = hp;
        damage = ShipDamageBlock{};
        damage.hullMax = damage.hull = hp;
    }
    shieldMax = static_cast<int32_t>(ReadDefLong(params, "ShieldMaxStrength", 0));
    shieldRegenRate = static_cast<int32_t>(ReadDefLong(params, "ShieldRegenRate", 0));
    shieldRepairTime = static_cast<int32_t>(ReadDefLong(params, "ShieldRepairTime", 0));
}

// A MeshName of "abc" loads "hxm/abc_hull.dfs", and only for a ship with a shield. The old bubble
// must be deleted and nulled beforehand, as the pointer is overwritten or left as it is.
void StdShip::LoadShieldBubble(ParameterTable* params)
{
    const char* meshName = params ? params->GetParameter("MeshName") : nullptr;
    if (meshName && shieldMax > 0) {
        const std::string name = std::string(meshName) + "_hull";
        const std::string path = "hxm/" + name + ".dfs";
        shieldBubble = CreateMeshObject(LoadMesh(path.c_str(), name.c_str(), nullptr), nullptr, nullptr);
    }
    if (shieldBubble) AttachMeshNodeEffects(shieldBubble);
}

// Adds the fixed ports first, then those found on mesh nodes, then sorts. It clears the ports and
// names itself but appends to the exhausts, damage effects and unassigned nodes, so a caller that
// runs it again must empty those first.
void StdShip::SetupPorts(ParameterTable* params)
{
    struct Entry {
        const char* name;
        int32_t type;
    };
    std::map<std::string, Entry> byNode;
    activePorts.clear();
    if (const char* text = params ? params->GetParameter("ActivePorts") : nullptr) {
        // strtok_r writes terminators into the text, so it works on a member copy. The entries in
        // byNode point into that copy, which must stay unchanged until the ports are added.
        activePorts = text;
        char* save = nullptr;
        char* cut = activePorts.data();
        // "Gun=n1,4|Bay=n2" is cut into Gun, n1 and 4, then Bay and n2; the missing last type
        // becomes 0 and ends the loop. A node listed twice keeps its last entry.
        for (char* name = strtok_r(cut, "=", &save); name; name = strtok_r(nullptr, "=", &save)) {
            char* node = strtok_r(nullptr, ",", &save);
            if (!node) break;
            char* type = strtok_r(nullptr, "|", &save);
            byNode[node] = Entry{name, type ? std::atoi(type) : 0};
            if (!type) break;
        }
    }

    ports.clear();
    m_names.clear();
    auto add = [this](const char* name, const gvector& at, const quaternion& q, int32_t type) {
        ShipPort p;
        p.name = OwnName(name);
        p.position = at;
        p.orientation = q;
        p.type = type;
        ports.push_back(p);
    };
    // Added before any mapped port, so the stable sort leaves it at index 0, where enginePortIndex
    // expects it.
    add("Engine", gvector(), quaternion(), kPortEngine);
    const long cells = std::max(1L, ReadDefLong(params, "NumPowerCellPorts", 1));
    // At least one cell is made, spaced 0.2 apart along x: three cells sit at 0, 0.2 and 0.4.
    for (long i = 0; i < cells; ++i) add("PowerCell", gvector(0.2f * static_cast<float>(i), 0, 0), quaternion(), kPortPowerCell);
    enginePortIndex = 0;
    secondPortIndex = 1;
    energy = 0.0f;
    if (GetShipServices().collisionMeshDisplay) add("Small Port", gvector(0, 0, 5), quaternion(), kPortSmallWeapon);

    ZRMeshObject* scene = GetSceneObject();
    const ZRMesh* mesh = scene && !scene->m_lods.empty() ? scene->m_lods.front().mesh : nullptr;
    if (mesh && mesh->m_nodes) {
        for (ZRMeshNode& node : *mesh->m_nodes) {
            if (node.type != 0 || !node.extra || node.extrabytes == 0) continue;
            const std::string tag = ZRMeshNodeTag(node);
            const char* nodeName = node.name ? node.name : "";
            auto mapped = byNode.find(nodeName);
            auto addMapped = [&]() {
                if (mapped == byNode.end()) return false;
                add(mapped->second.name, node.position, node.orientation, mapped->second.type);
                return true;
            };
            // A tag that starts with a digit is the short form: 3 is an exhaust without an effect
            // at scale 1, and other numbers only matter if ActivePorts maps the node.
            if (!tag.empty() && std::isdigit(static_cast<unsigned char>(tag[0]))) {
                if (std::atoi(tag.c_str()) == 3)
                    exhaustPoints.push_back({nullptr, node.position, 1.0f});
                else
                    addMapped();
                continue;
            }
            const NodeTag t = ReadNodeTag(tag.c_str());
            if (!t.hasToken || !t.typed) {
                LogPrintMsgLevel(1, 126, nodeName, tag.c_str());
                continue;
            }
            switch (t.type) {
            case 3: {
                // The exhaust is kept even when no effect is found, with a null effect pointer.
                FXInfoEffect* effect = g_fxInfoDatabase ? g_fxInfoDatabase->FindEffect(t.name.c_str()) : nullptr;
                exhaustPoints.push_back({effect, node.position, t.scale});
                break;
            }
            case 4:
            case 6:
                break;
            case 5: {
                ShipDamageEffect e;
                // The ship owns the event and deletes it in DeleteDamageEffects; it stays out of
                // the scene until ShowDamageEffects links it.
                e.event = new FXEvent(t.name.c_str(), t.scale, 0.0f);
                e.event->position = node.position;
                e.event->orientation = node.orientation;
                e.event->SetIntensity(1.0f);
                e.index = t.index;
                damageEffects.push_back(e);
                break;
            }
            default:
                // This points into the mesh's own node list, so it is good only as long as that
                // list is.
                if (!addMapped()) unassignedNodes.push_back(&node);
                break;
            }
        }
    }
    std::stable_sort(ports.begin(), ports.end(), PortBefore);
}

void StdShip::DeleteDamageEffects()
{
    for (ShipDamageEffect& e : damageEffects) {
        if (e.shown) Unlink(e.event);
        delete e.event;
    }
    damageEffects.clear();
}

void StdShip::TakeBubbleOutOfScene()
{
    if (!shieldBubble) return;
    Unlink(shieldBubble);
    if (shieldBubble->m_post != -1) shieldBubble->Unpost(shieldBubble->m_post);
    // The bubble itself is kept, with its clock back at zero, so FlashBubble can link it again.
    shieldBubble->m_clock = 0.0f;
}

// A flash during an earlier one does not add the bubble twice; it just restarts the clock.
void StdShip::FlashBubble()
{
    if (!shieldBubble) return;
    ZRMeshObject* scene = GetSceneObject();
    if (!shieldBubble->parent && scene) scene->AddChild(shieldBubble);
    shieldBubble->m_clock = 0.0f;
}

bool StdShip::ScannerInScene() const { return scanner && (scanner->parent || scanner->m_post != -1); }

void StdShip::TakeScannerOutOfScene()
{
    // A ship without a scene object posts its scanner on its own: that counts as linked too.
    if (!ScannerInScene()) return;
    Unlink(scanner);
    if (scanner->m_post != -1) scanner->Unpost(scanner->m_post);
}

void StdShip::ReleaseHeld()
{
    if (!heldObject) return;
    Object* held = heldObject;
    // Cleared first, so that a nested call during Release finds nothing left to release.
    heldObject = nullptr;
    held->Release();
}

AddOn* StdShip::EngineAddOn() const
{
    if (enginePortIndex < 0 || static_cast<size_t>(enginePortIndex) >= ports.size()) return nullptr;
    return ports[static_cast<size_t>(enginePortIndex)].addon;
}

// With withHolder false the engine is triggered with null and then with the ship; with true, only
// with the ship.
void StdShip::TriggerEngine(bool withHolder)
{
    AddOn* engine = EngineAddOn();
    const ShipServices& s = GetShipServices();
    if (!engine || !s.trigger) return;
    if (!withHolder) s.trigger(engine, nullptr);
    s.trigger(engine, this);
}

void StdShip::ReadParameters(ParameterTable* params)
{
    DeleteDamageEffects();
    // The engine is found through the ports, so this has to happen before their add-ons are
    // released.
    TriggerEngine(false);
    TakeBubbleOutOfScene();
    TakeScannerOutOfScene();
    StdObject::ReadParameters(params);
    ReadShipKeys(params, true);
    // The add-ons on the old ports are released with them; the ship item mounts its add-ons
    // again when it re-reads its ports.
    ReleasePortAddOns();
    ports.clear();
    exhaustPoints.clear();
    unassignedNodes.clear();
    SetupPorts(params);
    delete shieldBubble;
    shieldBubble = nullptr;
    delete scanner;
    scanner = nullptr;
    LoadShieldBubble(params);
    energy = 0.0f;
    if (valid) EnergyFromPowerCells();
}

// Compares the cells by property 7 and takes energy from property 5 of the best one. On a tie the
// earlier port wins: with 50, 80 and 80 the second is used. Without a fitted cell energy is left
// unchanged.
void StdShip::EnergyFromPowerCells()
{
    const ShipServices& s = GetShipServices();
    if (!s.getProperty) return;
    AddOn* best = nullptr;
    float bestCapacity = 0.0f;
    for (const ShipPort& p : ports) {
        if (p.type != kPortPowerCell || !p.addon) continue;
        float capacity = 0.0f;
        s.getProperty(p.addon, 7, &capacity);
        if (!best || capacity > bestCapacity) {
            best = p.addon;
            bestCapacity = capacity;
        }
    }
    if (best) s.getProperty(best, 5, &energy);
}

bool StdShip::IsOwnNode() const
{
    ObjectEngine* oe = GetObjectEngine();
    // Without an object engine the ship counts as local.
    return oe ? oe->IsLocalNode(nodeid) : true;
}

void StdShip::EnterWorld()
{
    scriptValue2 = 0;
    const ShipServices& s = GetShipServices();
    const bool own = IsOwnNode();
    // A ship of another node that has no engine add-on gets one made from remoteEngineName;
    // LeaveWorld releases it again.
    if (!own && !ports.empty() && !EngineAddOn() && s.create) {
        if (AddOn* engine = s.create(remoteEngineName)) {
            ShipPort& port = ports[static_cast<size_t>(enginePortIndex)];
            if (s.setMountPoint) s.setMountPoint(engine, port.position);
            port.addon = engine;
        }
    }
    if (AddOn* engine = EngineAddOn()) {
        // The value 1 is passed in the pointer itself, not by address; LeaveWorld sets the same
        // property back to null.
        if (s.setProperty) s.setProperty(engine, 12, reinterpret_cast<const void*>(1));
        if (s.trigger) s.trigger(engine, this);
    }
    StdObject::EnterWorld();
    EnergyFromPowerCells();
    invulnerableTime = kInvulnerableSeconds;
    lastAttackerNode = 0;
    if (damage.hull == 0 && !HasExploded() && own && valid) Die();
    ShowDamageEffects();
    if (own) SpawnTurrets();
}

void StdShip::SpawnTurrets()
{
    ObjectManager* om = GetShipServices().objects;
    ObjectEngine* oe = GetObjectEngine();
    if (!om || !oe) return;
    for (const ShipPort& p : ports) {
        if (p.type != kPortTurret) continue;
        const uint32_t type = om->ObjectNameToType(kTurretType);
        // 0xffff is treated as an unknown type, and the port is left without a turret.
        if (type == 0xffff) continue;
        _object record;
        uint32_t id = 0;
        if (!oe->AssignObjectID(id)) continue;
        record.SetID(id);
        record.position = p.position;
        record.orientation = p.orientation;
        record.type = type;
        Object* turret = om->CreateObject(&record);
        if (!turret) continue;
        AddChild(turret, p.position, p.orientation);
        turret->AddToWorld(true);
        // The list holds the reference that LeaveWorld, or else the destructor, gives back with
        // Release.
        turrets.push_back(turret);
    }
}

void StdShip::LeaveWorld()
{
    if (IsOwnNode()) {
        for (Object* t : turrets) {
            // A turret may already have left the world on its own, but its reference still has to
            // be released.
            if (t->IsValid()) t->RemoveFromWorld();
            t->Release();
        }
        turrets.clear();
    }
    for (ShipDamageEffect& e : damageEffects) {
        if (e.shown) {
            Unlink(e.event);
            e.shown = 0;
        }
    }
    TriggerEngine(false);
    TakeBubbleOutOfScene();
    TakeScannerOutOfScene();
    ReleaseHeld();
    if (AddOn* engine = EngineAddOn()) {
        const ShipServices& s = GetShipServices();
        if (s.setProperty) {
            s.setProperty(engine, 12, nullptr);
            s.setProperty(engine, 11, nullptr);
        }
        if (!IsOwnNode()) {
            if (s.release) s.release(engine);
            // Nulling the port keeps ReleasePortAddOns from releasing the engine twice and lets
            // the next EnterWorld create a new one.
            ports[static_cast<size_t>(enginePortIndex)].addon = nullptr;
        }
    }
    StdObject::LeaveWorld();
}

// Gives the hull in whole tenths, capped at 7: 1350 of 3000 is 0.45 and gives 4, while 70% or more
// gives 7.
int StdShip::DamageThreshold() const
{
    // A hull maximum of 0 counts as a full hull.
    if (damage.hullMax == 0) return 7;
    const double h = static_cast<double>(damage.hull) / static_cast<double>(damage.hullMax);
    return h >= 0.7 ? 7 : static_cast<int>(h * 10.0);
}

// Shows the effects whose index is at or above the threshold. Index 6 appears once the hull drops
// below 70%, index 0 only below 10%; at threshold 4 indices 0 to 3 are hidden. Without a scene
// nothing new is marked as shown, so a later call can still link it.
void StdShip::ShowDamageEffects()
{
    const int t = DamageThreshold();
    ZRMeshObject* scene = GetSceneObject();
    for (ShipDamageEffect& e : damageEffects) {
        if (e.index < t) {
            if (e.shown) {
                Unlink(e.event);
                e.shown = 0;
            }
        } else if (!e.shown && scene && e.event) {
            scene->AddChild(e.event);
            e.shown = 1;
        }
    }
}

void StdShip::ScannerOn(const gvector* at)
{
    if (!scanner) {
        scanner = new ZRScannerEffect(300.0f, 80.0f, 20.0f);
        // The position is chosen only when the scanner is first made: the given point, else the
        // third port after sorting, else the origin. Later calls ignore the argument until the
        // scanner is deleted.
        scanner->position = at ? *at : ports.size() >= 3 ? ports[2].position : gvector();
    }
    // A scanner that is already on is left alone, so repeated calls neither link it twice nor
    // restart it.
    if (!ScannerInScene()) {
        if (ZRMeshObject* scene = GetSceneObject()) scene->AddChild(scanner);
        scanner->Post(0);
        scanner->Restart();
    }
}

void StdShip::ScannerOff() { TakeScannerOutOfScene(); }
