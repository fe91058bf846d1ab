// The game routine.
#include "client/gameroutine.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "client/clientengine.h"
#include "client/gameloop.h"
#include "client/gamemain.h"
#include "client/testbed.h"
#include "commonlua/luacall.h"
#include "input/ginput.h"
#include "items/inventoryitemmanager.h"
#include "commonlua/luastate.h"
#include "oe/obbtree.h"
#include "oe/objectdef.h"
#include "oe/paramtable.h"
#include "zr/console/command.h"
#include "zr/fx/fxinfo.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/supervisor.h"

namespace {

// Raises the demo mode's event.
void RaiseDemoModeEvent()
{
    const std::string& name = *g_startup.demoName;
    if (name == "loop") {
        ProcessEvent("STARTDEMOMODELOOP");
    } else if (name == "tutorial") {
        ProcessEvent("STARTDEMOMODETUTORIAL");
    } else if (g_startup.demoLoopRequest) {
        lua_State* L = g_luaState;
        if (!L)
            return;
        lua_getglobal(L, "ProcessEvent");
        if (lua_isfunction(L, -1)) {
            lua_pushstring(L, "STARTDEMOMODELOOP");
            lua_pushstring(L, name.c_str());
            LuaSafeCall(L, 2, 0);
        } else {
            lua_pop(L, 1);
        }
    } else {
        ProcessEvent("STARTDEMOMODE");
    }
}

}  // namespace

int RunGame()
{
    // 1. The supervisor's render state for this thread: with render proxies this thread
    // records into the first one from now on, and the cached effects get effect proxies.
    if (g_supervisor)
        g_supervisor->AttachEffectsToProxy();

    // 3. The client engine, published as the event receiver.
    ClientEngine* engine = new ClientEngine;
    SetEventReceiver(engine);

    // 4. The Lua state; the engine keeps it and installs the Lua log.
    lua_State* L = CreateLuaState();
    engine->SetLuaState(L);
    RegisterGameLoopLuaFunctions(L);

    // 6. Only the "set" lines of the user file take effect now.
    if (g_commandProcessor) {
        g_commandProcessor->SetSetOnly(true);
        g_commandProcessor->LoadCommands("whxm.cfg");
        g_commandProcessor->SetSetOnly(false);
    }

    // 8. The standard library's generator.
    srand(unsigned(time(nullptr)));

    // 10. The frame-rate cap.
    ProgressTick(__FILE__, __LINE__);
    g_minFramePeriodMs = FramePeriodForRate(GetMaxFramerateSetting());
    ResetFrameLimiter();

    // 12. The input driver.
    if (GInput* in = GetInputDriver(); in && in->Init())
        puts("Input driver initialized.");

    // 18. The physics worker threads, between two ticks.
    ProgressTick(__FILE__, __LINE__);
    engine->GetEngine().SetNumWorkerThreads(g_startup.physicsThreads);
    ProgressTick(__FILE__, __LINE__);
    // 19. The client engine's set-up.
    if (engine->Init(g_startup.preloadResources)) {
        ProgressTick(__FILE__, __LINE__);
        // 21. The modes.
        g_quitFlag = 0;
        if (g_startup.demoName) {
            // Demo mode without a recorded scene.
            RaiseDemoModeEvent();
            GameLoop();
        } else {
            char testbed[128] = "";
            GetIniFuncs()->GetString("Testbed", "file", "", testbed, sizeof(testbed), "config.ini");
            if (testbed[0]) {
                PrepareTestbed(g_luaState, engine->GetNetClient());
                LuaRunFile(g_luaState, testbed);
                lua_settop(g_luaState, 0);
            } else {
                ProcessEvent("START");
                GameLoop();
            }
        }
    }

    // 26. Teardown, in order (the scene, caches, cursor, sounds and input driver are not
    // built yet): the inventory manager, the effect database's contents, the object
    // definitions, their loaders. The object manager itself goes with the subsystems.
    DestroyInventoryItemManager();
    if (g_fxInfoDatabase)
        g_fxInfoDatabase->Clear();
    GetObjectManager()->Clear();
    ParameterTableLoader::DestroyAll();
    GetInputDriver()->Shutdown();
    // 27. The client engine (it closes the Lua state).
    delete engine;
    SetEventReceiver(nullptr);
    // 28.
    ShutdownGameSubsystems();
    OBBShutdown();
    GameLog* log = SetGameLog(nullptr);
    delete log;
    return 0;
}
