// The client's start-up hook check over the real installers.
#include "client/loop/starthooks.h"

#include <gtest/gtest.h>

#include <string>

#include "client/view/cockpit.h"
#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "client/loop/inputwiring.h"
#include "client/engine/inventorylua.h"
#include "client/view/loadingscreenvr.h"
#include "client/data/shiphooks.h"
#include "client/view/turret.h"
#include "radar/radarmodel.h"
#include "addons/engineaddon.h"
#include "addons/laseraddon.h"
#include "oeobjects/ship.h"
#include "commonlua/luastate.h"
#include "input/inputdispatch.h"
#include "items/inventoryitem.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "iup/iuplua5/iupkr_ui.h"
#include "tests/support/capturelog.h"
#include "client/data/configvars.h"
#include "zr/fx/fxmaterial.h"
#include "zr/fx/fxpgroups.h"
#include "zr/kernel/hookcheck.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/main/loadingscreen.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/passes/shadowdisplay.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/gmouse.h"
#include "zr/zriface/loadingtext.h"
#include "zr/zriface/zricon.h"

namespace {

// Runs the client's real installers and checks what the start-up hook check reports: the number of
// unset hooks and a log line naming each. The installers write process-wide tables, so the fixture
// copies such tables before a test and writes the copies back afterwards. The first test brings
// everything to the installed state, clears chosen hooks and compares log and count. The other two
// install only the toolkit hooks and watch them follow the registered cursor widget. The small
// class here stands in for the effect lists and has no rows to offer.
class NoLists : public ZREffectInfoLists {
public:
    int GetRowCount(const char*) override { return -1; }
    const char* GetRowString(const char*, int, int) override { return nullptr; }
};

const char kOptional[] = "";

class StartupHookCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        input = g_inputClientHooks;
        loading = GetLoadingScreenHooks();
        debug = g_debugDrawHooks;
        eye = g_hmdPrepareEyeTarget;
        toolkit = GetLuaUIToolkit();
        fx = g_fxMaterialHooks;
        lists = GetEffectInfoLists();
        lookups = g_inventoryItemLookups;
        // The two accessors here hand out the live tables by reference; assigning to a member
        // copies the table, so a later GetShipServices().trigger = nullptr leaves the saved one
        // intact.
        ships = GetShipServices();
        engines = GetEngineSettings();
        cockpit = g_shadowCockpitHooks;
        turretSeat = GetRadarTurretSeat();
    }
    void TearDown() override
    {
        g_inputClientHooks = input;
        SetLoadingScreenHooks(loading);
        g_debugDrawHooks = debug;
        g_hmdPrepareEyeTarget = eye;
        SetLuaUIToolkit(toolkit);
        g_fxMaterialHooks = fx;
        SetEffectInfoLists(lists);
        // SetUp took no copy of the quality source or of the toolkit's host hooks, so these two
        // are emptied instead of going back to an earlier value.
        FXSetEffectQualitySource(nullptr);
        InstallToolkitHostHooks({});
        g_inventoryItemLookups = lookups;
        GetShipServices() = ships;
        GetEngineSettings() = engines;
        g_shadowCockpitHooks = cockpit;
        SetRadarTurretSeat(turretSeat);
    }
    // The installers of the start-up, in its order.
    void InstallAll()
    {
        InstallLoadingScreenText();
        InstallLoadingScreenHMD();
        InstallSceneHooks();
        InstallCockpitShadowHooks();
        InstallDebugDrawIcon();
        InstallFXMaterialHooks();
        SetEffectInfoLists(&noLists);
        FXSetEffectQualitySource(&g_gameSettings.rDoEffects);
        InstallGameToolkitHooks();
        InstallLuaUserInterface();
        InstallInputHooks();
        InstallInventoryItemLookups();
        InstallRadarTurretSeat();
        InstallShipHooks();
    }
    // Returns the text logged during the check and passes the check's own result out through
    // missing, so that one run gives both. Read missing in a later statement than the call, as the
    // tests do.
    std::string Check(int* missing)
    {
        return LogOf([&] { *missing = CheckStartupHooks(); });
    }

    InputClientHooks input;
    ZRLoadingScreenHooks loading;
    ZRDebugDrawHooks debug;
    void (*eye)(ZRGL*) = nullptr;
    LuaUIToolkit toolkit;
    ZRFXMaterialHooks fx;
    ZREffectInfoLists* lists = nullptr;
    InventoryItemLookups lookups;
    ShipServices ships;
    EngineSettings engines;
    ZRShadowCockpitHooks cockpit;
    RadarTurretSeat turretSeat;
    // Registered by address in InstallAll, so it must outlive that call. As a member it lasts
    // until after TearDown, which puts the earlier lists back.
    NoLists noLists;
};

TEST_F(StartupHookCheck, OnlyTheOptionalOnesAfterTheStartUpAndEachUnsetOneByName)
{
    InstallAll();
    // Starts at a value no count can have, so the 0 expected below must come from the check.
    int missing = -1;
    EXPECT_EQ(Check(&missing), kOptional);
    EXPECT_EQ(missing, 0);

    // One left unset: its line.
    SetUIPointerQuery(nullptr);
    std::string log = Check(&missing);
    EXPECT_EQ(missing, 1);
    // The whole log is compared, so a line about any other hook would fail the test too.
    EXPECT_EQ(log, std::string("hook not installed: SetUIPointerQuery\n"));

    // Every row of the table is a hook the start-up installs, or one of the optional ones.
    int count = 0;
    const HookCheck* table = StartupHooks(&count);
    int optional = 0;
    for (int i = 0; i < count; i++) optional += table[i].optional;
    EXPECT_EQ(optional, 0);
    // A default table drops the thirteen input hooks. No installer has run since the pointer query
    // was cleared, so that one still counts: 1 + 13 = 14.
    g_inputClientHooks = InputClientHooks();
    Check(&missing);
    EXPECT_EQ(missing, 1 + 13) << "the pointer query and the input dispatch's thirteen installed hooks";

    // The ships' add-on calls and the engines' flight mode, each by its own line.
    InstallAll();
    // The full install just before brought back the hooks cleared so far, so these three are the
    // only ones unset and the count is exactly 3.
    GetShipServices().trigger = nullptr;
    GetEngineSettings().flymodeflag = nullptr;
    GetLaserSettings().autoaim = nullptr;
    log = Check(&missing);
    EXPECT_EQ(missing, 3);
    // Searching for each line leaves their order open; the count of 3 already rules out a further
    // hook.
    EXPECT_NE(log.find("hook not installed: laser autoaim\n"), std::string::npos) << log;
    EXPECT_NE(log.find("hook not installed: ship services trigger\n"), std::string::npos) << log;
    EXPECT_NE(log.find("hook not installed: engine flymodeflag\n"), std::string::npos) << log;

    // The radar's view of the turret seat.
    InstallAll();
    // This is a copy: clearing its parent has no effect on the radar until the setter registers
    // the changed seat.
    RadarTurretSeat seat = GetRadarTurretSeat();
    seat.parent = nullptr;
    SetRadarTurretSeat(seat);
    EXPECT_EQ(Check(&missing), "hook not installed: radar turret seat parent\n");
    EXPECT_EQ(missing, 1);
}

TEST_F(StartupHookCheck, ThePointerIsTheCursorWidgetsPosition)
{
    InstallGameToolkitHooks();
    // Values other than 0, so that the zeros expected without a widget must have been written by
    // the query.
    float x = -1, y = -1;
    SetMouseCursorWidget(nullptr);
    GetUIPointer(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    static const char* const kNone[] = {nullptr};
    static const float kHot[2] = {0, 0};
    GMouse mouse(kNone, kHot);
    SetMouseCursorWidget(&mouse);
    GetUIPointer(&x, &y);
    EXPECT_EQ(x, 0) << "0, 0 until the first motion";
    EXPECT_EQ(y, 0);
    mouse.SetCursorPos(120, 45);
    GetUIPointer(&x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 45);
    // The widget is a local of this test; the global pointer to it has to be cleared before it
    // goes out of scope.
    SetMouseCursorWidget(nullptr);
}

TEST_F(StartupHookCheck, DragAndDropSwitchesTheCursorWidgetsImages)
{
    InstallGameToolkitHooks();
    SetMouseCursorWidget(nullptr);
    EXPECT_EQ(iupkrCursorWidget(), nullptr);
    static const char* const kNone[] = {nullptr};
    static const float kHot[2] = {0, 0};
    GMouse mouse(kNone, kHot);
    SetMouseCursorWidget(&mouse);
    EXPECT_EQ(iupkrCursorWidget(), &mouse);
    SetMouseCursorWidget(nullptr);
}

}  // namespace
