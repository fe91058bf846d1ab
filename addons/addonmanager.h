// The ship add-on definitions: one "addon" definition per name (its parameters, its kind 0-7
// from "Type", its prototype of that kind's class), and the clones handed out of the
// prototypes. Reloading a definition under an existing name makes every live add-on of that
// name re-read its parameters at once. One process-wide manager.
#pragma once

#include <cstdint>
#include <map>

#include "items/definitionloader.h"
#include "oe/paramtable.h"

class AddOn;

struct AddOnDef {
    ParameterTable parameters;
    AddOn* prototype = nullptr;  // one reference held; null until built
    int32_t kind = 0;
    char* name = nullptr;        // the definition's own copy; also the map key

    void BuildPrototype();
};

class AddOnDefLoader;

class AddOnManager {
public:
    // Registers its "addon" loader.
    AddOnManager();
    ~AddOnManager();
    AddOnManager(const AddOnManager&) = delete;
    AddOnManager& operator=(const AddOnManager&) = delete;

    // 1 when the definition was added or replaced, 0 when it was refused (a new name whose
    // "Type" is missing, without digits or above 7). The table is copied.
    int AddAddOnDef(const char* name, const ParameterTable& table);
    // The value of a key in the named definition, or null.
    const char* GetParameter(const char* name, const char* key) const;
    // The named definition's prototype, built on first use (no reference added), or null.
    AddOn* GetPrototype(const char* name);
    // A clone of the prototype; the caller owns its one reference. Null for an unknown name.
    AddOn* CreateAddOn(const char* name);
    // Builds every missing prototype, in name order.
    void LoadAllPrototypes();
    // Removes every definition; clones made earlier live on, orphaned.
    void Clear();
    size_t Size() const { return m_defs.size(); }

private:
    friend class AddOnDefLoader;
    friend class BoundDefinitionLoader<AddOnManager>;
    AddOnDef* Find(const char* name) const;

    std::map<const char*, AddOnDef*, StrLess> m_defs;
    AddOnDefLoader* m_loader = nullptr;
};

// The manager's loader of "addon" definition sections.
class AddOnDefLoader final : public BoundDefinitionLoader<AddOnManager> {
public:
    explicit AddOnDefLoader(AddOnManager* manager) : BoundDefinitionLoader(manager) {}
    void Clear() override;
    const char* GetName() override { return "addon"; }
    void Load(ParameterTable* table, const DefinitionRecord* record) override;

private:
    friend class BoundDefinitionLoader<AddOnManager>;
};

// Copies every entry of source into target (target's entries are replaced).
void CopyParameterTable(ParameterTable& target, const ParameterTable& source);

// The process-wide manager: created on first use, destroyed by DestroyAddOnManager.
AddOnManager* GetAddOnManager();
void DestroyAddOnManager();
