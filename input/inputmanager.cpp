#include "input/inputmanager.h"

#include <cstdio>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"

namespace {
InputManager* s_input = nullptr;
const char kUserFile[] = "whxm.cfg";
const char kMasterFile[] = "dat/whxm.cfg.master";

void BindFunc(const CommandWords& words, void*)
{
    if (InputManager* input = GetInputManager()) input->BindCommand(words);
}
}  // namespace

InputManager* GetInputManager() { return s_input; }
void SetInputManager(InputManager* input) { s_input = input; }

InputManager::InputManager() = default;
InputManager::~InputManager() = default;

void InputManager::Init()
{
    if (!CommandProcessor::FindEvent("bind")) new CommandFunc("bind", BindFunc, nullptr);
}

void InputManager::Update(float dt) { m_lastDt = dt; }

void InputManager::Bind(const std::string& key, const std::string& command)
{
    for (auto it = m_binds.begin(); it != m_binds.end(); ++it) {
        if (strcasecmp(it->key.c_str(), key.c_str()) == 0 && (key.size() != 1 || it->key == key)) {
            if (command.empty())
                m_binds.erase(it);
            else
                it->command = command;
            return;
        }
    }
    if (!command.empty()) m_binds.push_back({key, command});
}

void InputManager::BindCommand(const std::vector<std::string>& words)
{
    if (words.empty()) return;
    if (words.size() == 1) {
        for (const BindRecord& r : m_binds)
            if (r.key == words[0]) {
                LogPrintf("%s is bound to %s\n", r.key.c_str(), r.command.c_str());
                return;
            }
        LogPrintf("%s is not bound\n", words[0].c_str());
        return;
    }
    Bind(words[0], words[1]);
}

int InputManager::LoadBinds(const char* file)
{
    const char* path = file ? file : kUserFile;
    if (MediaFile* probe = MediaOpen(path, "r", nullptr))
        MediaClose(probe);
    else
        path = kMasterFile;
    int result = 0;
    m_loading = 1;
    if (g_commandProcessor) result = g_commandProcessor->LoadCommands(path);
    m_loading = 0;
    if (!result) {
        Bind("`", "ConsoleToggle");
        Bind("ESCAPE", "Quit");
    }
    return result;
}

int InputManager::SaveBinds(const char* file)
{
    const char* path = file ? file : kUserFile;
    if (g_commandProcessor) {
        g_commandProcessor->SaveAliases(path);
    } else {
        FILE* f = std::fopen(path, "w");
        if (f) std::fclose(f);
    }
    FILE* f = std::fopen(path, "a");
    if (!f) return 0;
    for (const BindRecord& r : m_binds) {
        if (r.key.size() == 1 && r.key[0] == '"')
            std::fprintf(f, "bind '%c' %s\n", r.key[0], r.command.c_str());
        else if (r.key.size() == 1)
            std::fprintf(f, "bind \"%c\" %s\n", r.key[0], r.command.c_str());
        else
            std::fprintf(f, "bind %s %s\n", r.key.c_str(), r.command.c_str());
    }
    std::fclose(f);
    return 1;
}

void UpdateDesiredSpeed() {}
