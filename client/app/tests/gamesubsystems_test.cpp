// The global subsystems of the game: what InitGameSubsystems publishes and what
// ShutdownGameSubsystems releases.
#include <gtest/gtest.h>

#include <vector>

#include "client/app/gamemain.h"
#include "commonlua/lallocprof.h"
#include "iup/driver/iupkr_tables.h"
#include "radar/radartypes.h"
#include "zr/console/command.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxparticles.h"
#include "zr/supervisor/scene/renderlayer.h"
#include "zr/zriface/dialoglists.h"

namespace {

// The pointer is held as const void* so that globals of unrelated types fit in one list; it is
// only compared with null, never followed.
struct Published {
    const char* name;
    const void* pointer;
};

// Reads the globals at the moment of the call and returns copies of their values. A list taken
// before a set-up or shutdown does not follow the change, so the test calls this again after each
// step.
std::vector<Published> Subsystems()
{
    return {
        {"effect database", g_fxInfoDatabase},
        {"effect manager", g_fxManager},
        {"command processor", g_commandProcessor},
        {"Lua allocation profile", g_luaAllocationProfile},
        {"particle meshes", g_fxParticleMeshes},
        {"effect name map", g_fxNameMap},
        {"particle sprite batch", g_particleSpriteBatch},
        {"dialog lists", g_dialogLists},
        {"toolkit animations", s_animations},
        {"toolkit handles", s_handles},
        {"toolkit window map", s_wndlookup},
        {"render layer list", g_renderLayerList},
        {"radar type table", g_radarTypeTable},
    };
}

}  // namespace

TEST(GameSubsystems, InitPublishesEveryObjectAndShutdownReleasesThem)
{
    // Fatal, unlike the checks in the loop: with a pointer already set, a non-null value after the
    // set-up would not show that InitGameSubsystems published it.
    for (const Published& p : Subsystems())
        ASSERT_EQ(p.pointer, nullptr) << p.name << " exists before the set-up";

    // Twice round: a shutdown leaves nothing behind that stops the next set-up.
    for (int round = 0; round < 2; round++) {
        InitGameSubsystems();
        for (const Published& p : Subsystems())
            EXPECT_NE(p.pointer, nullptr) << p.name << " not published (round " << round << ")";

        // The objects are created in their initial state.
        EXPECT_EQ(g_fxInfoDatabase->GetEntryCount(), 0u);
        EXPECT_EQ(g_luaAllocationProfile->currentSite, "(init)");
        EXPECT_TRUE(g_luaAllocationProfile->allocations.empty() && g_luaAllocationProfile->siteTotals.empty());
        // In round 1 this also shows that the map is a fresh or emptied one, since round 0 put
        // "spark" into it before its shutdown.
        EXPECT_TRUE(g_fxNameMap->empty());
        EXPECT_EQ(g_particleSpriteBatch->capacity, 512);
        EXPECT_TRUE(g_dialogLists->dialogs.empty());
        EXPECT_TRUE(g_dialogLists->overlays.empty());
        EXPECT_TRUE(s_animations->empty() && s_handles->empty() && s_wndlookup->empty());
        EXPECT_TRUE(g_renderLayerList->empty());
        for (const RadarTypeEntry& e : g_radarTypeTable->entries)
            EXPECT_EQ(e.shown, 1);
        // The alias command is registered with the command processor.
        EXPECT_NE(CommandProcessor::FindEvent("alias"), nullptr);

        // Objects filled while the game runs are released with their contents.
        const float rgba[4] = {1, 0, 0, 1};
        // Gives the shutdown a radar table and a name map that are no longer in their initial
        // state; the null value under "spark" still counts as an entry, so the map is not empty.
        g_radarTypeTable->AddPoint(2, gvector(1, 2, 3), rgba);
        (*g_fxNameMap)["spark"] = nullptr;

        ShutdownGameSubsystems();
        // A new snapshot is needed here, as one taken before the shutdown would still hold the old
        // addresses.
        for (const Published& p : Subsystems())
            EXPECT_EQ(p.pointer, nullptr) << p.name << " left after the shutdown (round " << round << ")";
    }
}
