// The effect database: the lists, items and effects that the effect files describe. One
// process-wide instance, created with the game's subsystems and deleted at their shutdown.
//
// So far the database exists empty and can be cleared; loading the effect files and the
// look-ups come with the effects' own work.
#pragma once

#include <cstddef>

class FXInfoDatabase {
public:
    FXInfoDatabase() = default;
    ~FXInfoDatabase();
    FXInfoDatabase(const FXInfoDatabase&) = delete;
    FXInfoDatabase& operator=(const FXInfoDatabase&) = delete;

    // Empties the database.
    void Clear();
    // The number of entries (lists, items and effects) loaded so far.
    size_t GetEntryCount() const { return m_entryCount; }

private:
    size_t m_entryCount = 0;
};

// The process-wide database (null before the subsystems are set up and after shutdown).
extern FXInfoDatabase* g_fxInfoDatabase;
