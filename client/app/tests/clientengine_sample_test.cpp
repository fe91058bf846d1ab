// The sample content as the start-up path reads it: the script makes the program folder's
// files, the client engine initialises on them (object tables, main script, default
// bindings), the start-up script answers "START" and quits after the frames config.ini asks
// for, and the ship palette reads as colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "addons/addon.h"
#include "addons/addonmanager.h"
#include "addons/engineaddon.h"
#include "client/tests/luatablestest.h"
#include "client/engine/clientengine.h"
#include "client/view/flightcontrol.h"
#include "client/loop/gameloop.h"
#include "client/view/turret.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/inputmanager.h"
#include "items/inventoryitem.h"
#include "items/inventoryitemmanager.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oeobjects/ship.h"
#include "zr/archive/media.h"
#include "zr/console/command.h"

namespace fs = std::filesystem;

TEST(ClientEngineSample, TheSampleFolderStartsAndQuitsOnRequest)
{
    const std::string tlbtool = std::string(KR_BUILD_DIR) + "/tools/tlbtool/tlbtool";
    if (access(tlbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "tlbtool is not built at " << tlbtool;
    fs::path dir = fs::temp_directory_path() / ("ce_sample_" + std::to_string(getpid()));
    fs::remove_all(dir);
    // The script writes its sources under data/src of the tree; run it on a copy of data/.
    fs::path tree = dir / "tree";
    fs::create_directories(tree / "data");
    fs::copy_file(fs::path(KR_SOURCE_DIR) / "data/make_sample_data.sh", tree / "data/make_sample_data.sh");
    const std::string cmd = "TLBTOOL='" + tlbtool + "' sh -c '\"" + (tree / "data/make_sample_data.sh").string() +
                            "\" \"" + (dir / "run").string() + "\"' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* f : {"media.tlb", "config.ini", "oem.ini", "kr/kr.lua", "lua/datagen/makeobjtable_direct.lua",
                          "lua/dat/shippalette.lua", "dat/whxm.cfg.master"})
        EXPECT_TRUE(fs::exists(dir / "run" / f)) << f;

    // Plain files only here (the archive holds the same); quit after three frames.
    {
        std::ifstream in(dir / "run/config.ini");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The renderer's name chooses the rendering mode: the sample does not force one.
        EXPECT_EQ(text.find("multithreaded="), std::string::npos);
        ASSERT_NE(text.find("quitafterframes=0"), std::string::npos);
        text.replace(text.find("quitafterframes=0"), 17, "quitafterframes=3");
        std::ofstream(dir / "run/config.ini") << text;
    }
    fs::path old = fs::current_path();
    fs::current_path(dir / "run");
    {
        CommandProcessor processor;
        g_commandProcessor = &processor;
        g_userConfigLoaded = 0;
        auto engine = std::make_unique<ClientEngine>();
        lua_State* L = CreateClientLuaState();
        engine->SetLuaState(L);
        ASSERT_EQ(engine->Init(0), 1);

        ObjectManager* om = GetObjectManager();
        for (const char* n : {"ship_shuttle", "rock_small", "station_outpost", "ship_frigate_damage_01",
                              "ship_frigate_damage_08"})
            EXPECT_NE(om->FindObjectDef(n), nullptr) << n;
        EXPECT_NE(om->FindObjectDef("ship_frigate_damage_08")->prototype, nullptr);
        EXPECT_STREQ(GetAddOnManager()->GetParameter("laser_basic", "Damage"), "12");
        // The sample's item sections came through the "item" loader with hashed type ids.
        InventoryItemManager* items = GetInventoryItemManager();
        for (const char* n : {"ship_shuttle_item", "laser_basic_item", "cargo_hold", "ore", "courier_package"})
            EXPECT_NE(items->ItemNameToType(n), InventoryItemManager::kNoType) << n;
        ItemRef hold = items->CreateItem(items->ItemNameToType("cargo_hold"));
        ASSERT_TRUE(hold);
        EXPECT_EQ(hold->m_classType, 4u);
        ItemRef laser = items->CreateItem(items->ItemNameToType("laser_basic_item"));
        int32_t max = 0;
        EXPECT_EQ(laser->Do(ITEM_GET_MAXIMUM, &max), 1u);
        EXPECT_EQ(max, 50) << "the add-on item reads its add-on's prototype";
        // The sample's turret gun seats a player with a clone of its laser.
        EnterTurret(items->ItemNameToType("Blaster01"), nullptr, -1, -1);
        ASSERT_TRUE(IsInTurret());
        EXPECT_EQ(g_turretAddOn->GetProperty(kAddOnProjectileSpeed), 400.0f);
        EXPECT_FLOAT_EQ(g_turretAddOn->GetProperty(kAddOnAutoAimThreshold), 0.98f);
        EXPECT_FLOAT_EQ(g_turretAddOn->GetProperty(kAddOnReloadDelay), 0.5f);
        ShutdownTurretSeats();
        // A ship of another node of the sample's ship type gets its remote engine on entering
        // the world, through the ship services installed with the object tables, and lets it
        // go on leaving.
        {
            ObjectEngine* oe = GetObjectEngine();
            ASSERT_NE(oe, nullptr);
            _object record;
            record.SetID(MakeID(0x4d, 5));
            record.type = om->ObjectNameToType("ship_shuttle");
            Object* o = om->CreateObject(&record);
            auto* ship = dynamic_cast<StdShip*>(o);
            ASSERT_NE(ship, nullptr);
            EXPECT_EQ(o->GetRefCount(), 1) << "the creator's reference, given back below";
            ASSERT_FALSE(oe->IsLocalNode(0x4d));
            ASSERT_TRUE(oe->AddObject(o, false));
            ASSERT_FALSE(ship->ports.empty());
            auto* e = dynamic_cast<EngineAddOn*>(ship->ports[0].addon);
            ASSERT_NE(e, nullptr) << "the sample's DefaultRemoteEngine";
            EXPECT_EQ(e->GetProperty(kAddOnThrust), 60.0f);
            // SpinConst 8000 over MaxTurnSpeed 2: a damper that stops a bump's spin within a step.
            EXPECT_EQ(e->GetProperty(kAddOnSpinDamper), 4000.0f);
            EXPECT_EQ(e->Holder(), ship);
            oe->RemoveObject(o->GetID(), false);
            EXPECT_EQ(ship->ports[0].addon, nullptr);
            o->Release();
        }
        EXPECT_GE(engine->GetInput()->Binds().size(), 20u);
        for (const char* g : {"logerror", "ProcessEvent", "OnIdle", "GameLog"}) {
            lua_getglobal(L, g);
            EXPECT_TRUE(lua_isfunction(L, -1)) << g;
            lua_pop(L, 1);
        }

        testing::internal::CaptureStdout();
        ProcessEvent("START");
        g_quitFlag = 0;
        int frames = 0;
        while (!g_quitFlag && frames < 10) {
            lua_getglobal(L, "OnIdle");
            lua_pushnumber(L, 0.016);
            LuaSafeCall(L, 1, 0);
            ++frames;
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(frames, 3);
        EXPECT_NE(out.find("sample: START"), std::string::npos) << out;
        g_quitFlag = 0;

        // The palette reads as colours (gvectors): the second is the gold one, red > green > blue.
        const float* c = GetShipPaletteColor(1);
        EXPECT_GT(c[0], c[1]);
        EXPECT_GT(c[1], c[2]);
        EXPECT_GT(c[2], 0.0f);
        EXPECT_EQ(c[3], 1.0f);
        EXPECT_NE(GetShipPaletteColor(0)[0], 1.0f) << "not the white of an unreadable palette";

        engine.reset();
        g_commandProcessor = nullptr;
    }
    EXPECT_TRUE(fs::exists(dir / "run/whxm.cfg")) << "the bindings are saved at the end";
    fs::current_path(old);
    DestroyObjectManager();
    DestroyInventoryItemManager();
    fs::remove_all(dir);
}
