// The effect manager: the caches of effect materials built from the effect database. One
// process-wide instance, created with the game's subsystems and deleted at their shutdown.
//
// So far the manager exists with empty caches; the effect materials come with the effects'
// own work.
#pragma once

class FXManager {
public:
    FXManager() = default;
    ~FXManager() = default;
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;
};

// The process-wide manager (null before the subsystems are set up and after shutdown).
extern FXManager* g_fxManager;
