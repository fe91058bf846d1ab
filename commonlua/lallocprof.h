// The store of the Lua allocation profiler: the map of live allocations (block to size), the
// running totals per allocation site, and the label of the site allocations are currently
// counted under. Created when the game's subsystems are set up and freed at their shutdown.
//
// Nothing feeds the store yet: the tracing allocator and the hook that would record into it
// are not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct LuaAllocationProfile {
    std::map<const void*, size_t> allocations;
    std::map<std::string, int64_t> siteTotals;
    std::string currentSite = "(init)";
};

// Creates the store (nothing when it exists); the release frees it and clears the pointer.
void CreateLuaAllocationProfile();
void DestroyLuaAllocationProfile();
extern LuaAllocationProfile* g_luaAllocationProfile;
