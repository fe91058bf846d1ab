/*
 * Owns the one current background and swaps it by sector id. SetSectorBackground does nothing
 * while a background is current, so ClearSectorBackground must run between two sectors; both drop
 * the live effects that belong to the old scene.
 */
#include "backgrounds/levelgfx.h"

#include "backgrounds/background.h"
#include "backgrounds/skyobjects.h"
#include "zr/fx/fxlines.h"
#include "zr/fx/fxmanager.h"

namespace {
Background* s_current = nullptr;
uint32_t s_previousId = 0;
const int* s_stormFlag = nullptr;
const int* s_cacheResources = nullptr;

void ClearLiveEffects()
{
    if (g_fxManager)
        g_fxManager->ClearParticleGroups();
    DestroyAllTrailLines();
}
}  // namespace

// Ids 1 and 256 give 0 ^ 255 = 255 and share textures; ids 1 and 257 give 256 and do not.
bool BackgroundIdsShareTextures(uint32_t previousId, uint32_t id) { return ((previousId - 1u) ^ (id - 1u)) <= 255u; }

void SetSectorBackground(uint32_t id, int nonSector)
{
    if (s_current)
        return;
    if (!(s_cacheResources && *s_cacheResources) && !BackgroundIdsShareTextures(s_previousId, id))
        FlushPlanetTextureCache();
    if (nonSector || id != s_previousId)
        ClearLiveEffects();
    // ClearSectorBackground leaves this value alone, so building the same id again flushes no
    // textures.
    s_previousId = id;
    s_current = new Background(id, nonSector);
    s_current->Activate();
    if (s_stormFlag && *s_stormFlag)
        s_current->StartStormFX(true);
}

void ClearSectorBackground()
{
    if (s_current) {
        s_current->Deactivate();
        delete s_current;
        s_current = nullptr;
    }
    ClearLiveEffects();
}

Background* GetSectorBackground() { return s_current; }

uint32_t GetPreviousSectorBackgroundId() { return s_previousId; }

void BindBackgroundStormFlag(const int* stormFlag) { s_stormFlag = stormFlag; }

void BindBackgroundCacheResources(const int* cacheResources) { s_cacheResources = cacheResources; }
