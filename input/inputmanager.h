// The input manager: turns raw input into the state of named input commands and keeps the
// key bindings. One instance lives inside the client engine.
//
// So far: the second-stage set-up (the "bind" console command), the per-frame update hook,
// and reading and writing the binding files (the bind lines are kept as written; the input
// code table, the input commands and the joystick profiles come with the manager's own work).
#pragma once

#include <string>
#include <vector>

class InputManager {
public:
    InputManager();
    ~InputManager();
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Second-stage set-up: registers the console command "bind" (once per process; the
    // command works on the current process-wide input manager).
    void Init();
    // The per-frame update (dt: the frame's seconds).
    void Update(float dt);

    // Reads the bindings: the file (null: "whxm.cfg"), or "dat/whxm.cfg.master" when that does
    // not open, run as a console script with the loading flag set; when it cannot be run,
    // the fallback bindings ` -> ConsoleToggle and Escape -> Quit. Returns the script's result.
    int LoadBinds(const char* file);
    // Writes the file (null: "whxm.cfg"): the aliases (which create or truncate it), then one
    // "bind" line per binding. 1, or 0 when it cannot be opened for appending.
    int SaveBinds(const char* file);

    // The "bind" command: two words bind, one word prints the binding, an empty command
    // clears it.
    void BindCommand(const std::vector<std::string>& words);

    struct BindRecord {
        std::string key;      // the key name as written
        std::string command;  // the command text
    };
    const std::vector<BindRecord>& Binds() const { return m_binds; }
    void ClearAllBinds() { m_binds.clear(); }
    bool IsLoading() const { return m_loading != 0; }

    float m_lastDt = 0;
    // The mouse sensitivity (3.0 at start); the gamepad cursor's speed follows it.
    float m_mouseSensitivity = 3.0f;

private:
    void Bind(const std::string& key, const std::string& command);

    std::vector<BindRecord> m_binds;
    int m_loading = 0;
};

// The process-wide input manager (published by the client engine; null when none).
InputManager* GetInputManager();
void SetInputManager(InputManager* input);

// The desired-speed control of the frame tick (after InputManager::Update). It works only
// while a controlled ship with a ship object is in the world; no ship item carries a ship
// object yet, so for now it always stops at that first test and changes nothing.
void UpdateDesiredSpeed();
