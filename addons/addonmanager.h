// The ship add-on definitions: one parameter table per add-on name, numbered in the order
// they are defined. One process-wide manager.
//
// So far the definitions and their parameters; the add-on classes and their prototypes come
// with the add-ons' own work (LoadAllPrototypes has nothing to build yet).
#pragma once

#include <cstdint>
#include <map>
#include <string>

class AddOnManager {
public:
    AddOnManager() = default;
    ~AddOnManager() = default;
    AddOnManager(const AddOnManager&) = delete;
    AddOnManager& operator=(const AddOnManager&) = delete;

    // Defines (or redefines, keeping its number) the add-on; answers its type id, 0 when the
    // name is missing or empty.
    uint32_t AddAddOnDef(const char* name, const std::map<std::string, std::string>& params);
    // The parameter's text, or null.
    const char* GetParameter(const char* name, const char* key) const;
    void LoadAllPrototypes() {}
    void Clear() { m_defs.clear(); }
    size_t Size() const { return m_defs.size(); }

private:
    struct Def {
        uint32_t typeId;
        std::map<std::string, std::string> params;
    };
    std::map<std::string, Def> m_defs;
    uint32_t m_nextId = 1;
};

// The process-wide manager: created on first use, destroyed by DestroyAddOnManager.
AddOnManager* GetAddOnManager();
void DestroyAddOnManager();
