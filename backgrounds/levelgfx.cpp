#include "backgrounds/levelgfx.h"

#include "backgrounds/background.h"

namespace {
Background* s_current = nullptr;
uint32_t s_previousId = 0;
const int* s_stormFlag = nullptr;
}  // namespace

void SetSectorBackground(uint32_t id, int nonSector)
{
    if (s_current)
        return;
    // The planet texture cache flush (ids differing above their low 8 bits) and the clearing
    // of cached particle groups and trail lines (new id or a non-sector background) come with
    // planets, particle groups and trail lines.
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
    // Clearing the cached particle groups and trail lines comes with them.
}

Background* GetSectorBackground() { return s_current; }

uint32_t GetPreviousSectorBackgroundId() { return s_previousId; }

void BindBackgroundStormFlag(const int* stormFlag) { s_stormFlag = stormFlag; }
