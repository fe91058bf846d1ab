// The current sector background: built and activated for a background id, deactivated and
// deleted again. The scripts' level-graphics calls and the client (demo start, game routine
// teardown) go through these two functions.
#pragma once

#include <cstdint>

class Background;

// When no background is current: flushes the planet texture cache when the id does not
// share textures with the previous one (unless resources are kept cached), clears the live
// particles and trail lines for a new id or a non-sector background, remembers the id as the previous one, builds the
// Background of that id (nonSector nonzero: from "lua/nonsectorbackgrounds.lua"), makes it
// current and activates it, and starts its storm look at once when the storm flag is set.
// When one is current nothing happens (callers clear first to change sectors).
void SetSectorBackground(uint32_t id, int nonSector);
// When a background is current: deactivates it, deletes it and forgets it; then always clears
// the live particles of the cached particle groups and every trail line.
void ClearSectorBackground();
// The current background, or null.
Background* GetSectorBackground();
// The id of the last background built (0 before the first).
uint32_t GetPreviousSectorBackgroundId();

// The level's storm flag (set by the scripts), bound by the client; unbound reads as 0.
void BindBackgroundStormFlag(const int* stormFlag);

// Whether two background ids keep their planet textures: they differ only in the low 8 bits
// of (id - 1), unsigned 32-bit arithmetic; with the previous id 0 (the start) the first
// build of a run always flushes.
bool BackgroundIdsShareTextures(uint32_t previousId, uint32_t id);
// The client's cache_resources setting (nonzero: planet textures are never flushed); unbound
// reads as 0.
void BindBackgroundCacheResources(const int* cacheResources);
