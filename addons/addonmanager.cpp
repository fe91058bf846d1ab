#include "addons/addonmanager.h"

uint32_t AddOnManager::AddAddOnDef(const char* name, const std::map<std::string, std::string>& params)
{
    if (!name || !*name) return 0;
    auto it = m_defs.find(name);
    if (it != m_defs.end()) {
        it->second.params = params;
        return it->second.typeId;
    }
    uint32_t id = m_nextId++;
    m_defs.emplace(name, Def{id, params});
    return id;
}

const char* AddOnManager::GetParameter(const char* name, const char* key) const
{
    if (!name || !key) return nullptr;
    auto it = m_defs.find(name);
    if (it == m_defs.end()) return nullptr;
    auto p = it->second.params.find(key);
    return p == it->second.params.end() ? nullptr : p->second.c_str();
}

namespace {
AddOnManager* s_manager = nullptr;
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
