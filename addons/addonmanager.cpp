/*
 * Owns the add-on definitions and turns them into add-ons. The loader feeds each "addon" section
 * to AddAddOnDef, a prototype of the class chosen by kind is built when first asked for, and
 * CreateAddOn clones it. Definitions are found by the text of their name, but live add-ons are
 * found by the address of the definition's own copy of it, so that copy must stay in place as long
 * as add-ons are filed under it.
 */
#include "addons/addonmanager.h"

#include <cerrno>
#include <cstdlib>

#include "addons/addon.h"
#include "addons/engineaddon.h"
#include "addons/laseraddon.h"
#include "addons/lightningaddon.h"
#include "addons/mineaddon.h"
#include "addons/missileaddon.h"
#include "addons/passiveaddon.h"
#include "addons/poweraddon.h"
#include "addons/triggeraddon.h"
#include "zr/kernel/zrmalloc.h"

namespace {
AddOnManager* s_manager = nullptr;

// The kind of "Type": 0-7, or -1 when missing, without digits or above 7.
int32_t ReadKind(const char* text)
{
    if (!text) return -1;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (end == text) return -1;
    // The test works on the low 32 bits. strtoul accepts a minus sign and wraps, so "-1" becomes
    // 4294967295 and is refused as above 7.
    const uint32_t low = static_cast<uint32_t>(v);
    return low > 7 ? -1 : static_cast<int32_t>(low);
}
}  // namespace

void CopyParameterTable(ParameterTable& target, const ParameterTable& source)
{
    // Collecting the entries in a local table first means source is read to its end before target
    // changes, even if both are the same table.
    ParameterTable copy;
    for (const auto& [k, v] : source.Entries()) copy.SetParameter(k, v);
    target.Assign(copy);
}

void AddOnDef::BuildPrototype()
{
    if (prototype) return;
    switch (kind) {
    case 0: prototype = new LaserAddOn(name, *this); break;
    case 1: prototype = new MissileAddOn(name, *this); break;
    case 2: prototype = new PowerAddOn(name, *this); break;
    case 3: prototype = new EngineAddOn(name, *this); break;
    case 4: prototype = new MineAddOn(name, *this); break;
    case 5: prototype = new LightningAddOn(name, *this); break;
    case 6: prototype = new TriggerAddOn(name, *this); break;
    // Kind 7 lands here, as ReadKind lets nothing above it through.
    default: prototype = new PassiveAddOn(name, *this); break;
    }
}

AddOnManager::AddOnManager() : m_loader(BoundDefinitionLoader<AddOnManager>::Install<AddOnDefLoader>(this)) {}

void AddOnDefLoader::Clear()
{
    if (m_store) m_store->Clear();
}

void AddOnDefLoader::Load(ParameterTable* table, const DefinitionRecord* record)
{
    if (m_store && table && record) m_store->AddAddOnDef(record->name, *table);
}

AddOnManager::~AddOnManager()
{
    Clear();
    // The loader was installed with a pointer to this manager, so it has to be removed before the
    // manager is gone.
    BoundDefinitionLoader<AddOnManager>::Remove(m_loader);
}

AddOnDef* AddOnManager::Find(const char* name) const
{
    auto it = name ? m_defs.find(name) : m_defs.end();
    return it == m_defs.end() ? nullptr : it->second;
}

int AddOnManager::AddAddOnDef(const char* name, const ParameterTable& table)
{
    if (!name) return 0;
    if (AddOnDef* def = Find(name)) {
        // Only the parameters are replaced. The kind and the built prototype stay, so a different
        // "Type" in the reloaded table does not change the class.
        CopyParameterTable(def->parameters, table);
        // The lookup must use def->name: the caller's name has the same text but usually another
        // address, and would find nothing. The prototype is filed here too, so later clones also
        // get the new values.
        auto [it, end] = LiveAddOns().equal_range(def->name);
        for (; it != end; ++it) it->second->ReadParameters(*def);
        return 1;
    }
    const int32_t kind = ReadKind(table.GetParameter("Type"));
    if (kind < 0) return 0;
    auto* def = new AddOnDef;
    def->kind = kind;
    def->name = ZRstrdup(name);
    // The key is the definition's own copy, because the caller's text need not outlive this call.
    m_defs.emplace(def->name, def);
    CopyParameterTable(def->parameters, table);
    return 1;
}

const char* AddOnManager::GetParameter(const char* name, const char* key) const
{
    const AddOnDef* def = Find(name);
    return def ? def->parameters.GetParameter(key) : nullptr;
}

AddOn* AddOnManager::GetPrototype(const char* name)
{
    AddOnDef* def = Find(name);
    if (!def) return nullptr;
    def->BuildPrototype();
    return def->prototype;
}

AddOn* AddOnManager::CreateAddOn(const char* name)
{
    AddOn* proto = GetPrototype(name);
    return proto ? proto->Clone() : nullptr;
}

void AddOnManager::LoadAllPrototypes()
{
    for (auto& [name, def] : m_defs) def->BuildPrototype();
}

void AddOnManager::Clear()
{
    LiveAddOnMap& live = LiveAddOns();
    for (auto& [name, def] : m_defs) {
        // The add-ons made from the definition outlive its name and parameters: they lose
        // both pointers (which would dangle, and a later copy of the name could take the same
        // address and reach them) and stay filed under no name.
        auto [it, end] = live.equal_range(def->name);
        while (it != end) {
            AddOn* addOn = it->second;
            // Erasing leaves end valid, and the entry refiled under null lies outside this range,
            // so the loop does not meet it again. Key and m_name change together because ~AddOn
            // searches by m_name.
            it = live.erase(it);
            addOn->m_name = nullptr;
            addOn->m_icon = nullptr;
            live.emplace(nullptr, addOn);
        }
        if (AddOn* p = def->prototype) {
            def->prototype = nullptr;
            p->Release();
        }
        // The map still holds this pointer as its key. Walking on and clear() compare no keys, but
        // a lookup in m_defs before the clear would read freed text.
        ZRfree(def->name);
        def->name = nullptr;
        delete def;
    }
    m_defs.clear();
}

AddOnManager* GetAddOnManager()
{
    if (!s_manager) s_manager = new AddOnManager;
    return s_manager;
}

void DestroyAddOnManager()
{
    delete s_manager;
    s_manager = nullptr;
}
