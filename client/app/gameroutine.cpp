// The game routine.
#include "client/app/gameroutine.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "backgrounds/particlefield.h"
#include "client/view/camera.h"
#include "client/data/chatfilter.h"
#include "client/view/cinematics.h"
#include "client/engine/clientengine.h"
#include "client/view/cockpit.h"
#include "client/data/configvars.h"
#include "client/loop/demo.h"
#include "client/view/framerender.h"
#include "client/loop/gamecommands.h"
#include "client/view/hmd.h"
#include "client/lua/luatables.h"
#include "client/loop/options.h"
#include "client/loop/progresstickers.h"
#include "client/data/resourcecache.h"
#include "client/loop/starthooks.h"
#include "client/loop/gameloop.h"
#include "client/app/gamemain.h"
#include "client/lua/testbed.h"
#include "commonlua/luacall.h"
#include "input/ginput.h"
#include "items/inventoryitemmanager.h"
#include "commonlua/luastate.h"
#include "oe/readobb.h"
#include "oe/objectdef.h"
#include "oe/paramtable.h"
#include "oeobjects/makeprimfromobb.h"
#include "zr/console/command.h"
#include "zr/fx/fxinfo.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "iup/core/iupkr_screen.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/passes/frametimegraph.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/zriface/gmouse.h"
#include "zr/zriface/textdraw.h"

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
    // What the start-up sets goes to config.ini in one write, when the scripts take over.
    IniSaveBatch startupBatch;
    // 1. The supervisor's render state for this thread.
    if (g_supervisor)
        g_supervisor->PrepareGameThread();

    // 2. First-person cinematics.
    SetDoFirstPersonCinematics(
        g_vrMode ? 1 : GetIniFuncs()->GetInt("Kestrune", "dofirstpersoncinematics", 0, "config.ini") != 0);

    // 3. The client engine, published as the event receiver.
    ClientEngine* engine = new ClientEngine;
    SetEventReceiver(engine);

    // 4. The Lua state; the engine keeps it and installs the Lua log.
    engine->SetLuaState(CreateClientLuaState());

    // 5. The configuration variables (the mixer and the backgrounds read theirs in place).
    RegisterConfigVariables();
    SetSoundMixerSettings(&g_gameSettings.snd_volume, &g_gameSettings.snd_musicvolume,
                          &g_gameSettings.snd_performAudioLimiting);
    Set3DSoundSettings(&g_gameSettings.snd_vel, GetStationSceneSoundFlag);
    BindBackgroundSettings(&g_gameSettings.rHiRezBK, &g_gameSettings.rDoFogBlobs);
    BindBackgroundStormFlag(&g_radarStorm);
    BindBackgroundCacheResources(&g_startup.preloadResources);
    BindParticleFieldSettings(&g_gameSettings.rDoSpaceJunk, IsSpaceViewActive);

    // 6. Only the "set" lines of the user file take effect now.
    if (g_commandProcessor) {
        g_commandProcessor->SetSetOnly(true);
        g_commandProcessor->LoadCommands("whxm.cfg");
        g_commandProcessor->SetSetOnly(false);
    }

    // 7. The effect materials and components.
    g_fxInfoDatabase->Load("dat/materials.dat");
    g_fxInfoDatabase->Load("dat/effectcomponents.dat");

    // 8. The standard library's generator.
    srand(unsigned(time(nullptr)));

    // 9. Menu music and the second intro screen, only in real time.
    IntroPart2ProgressTickerGT* intro = nullptr;
    if (g_startup.fixedTimestep == 0) {
        g_supervisor->PlayMusic("music/menu.ogg", 1.0f, 0, 1, 0);
        intro = new IntroPart2ProgressTickerGT(g_startup.preloadResources ? 1830 : 988);
        SetProgressTicker(intro);
    }
    auto removeIntro = [&intro] {
        if (intro && GetProgressTicker() == intro)
            SetProgressTicker(nullptr);
        delete intro;
        intro = nullptr;
    };

    // 10. The frame-rate cap.
    ProgressTick(__FILE__, __LINE__);
    g_minFramePeriodMs = FramePeriodForRate(GetMaxFramerateSetting());
    ResetFrameLimiter();

    // 11. The sound table.
    if (g_supervisor->GetSoundDriver())
        g_supervisor->LoadSoundTable("dat/sndtable.dat");

    // 12. The input driver.
    if (GInput* in = GetInputDriver(); in && in->Init())
        puts("Input driver initialized.");

    GMouse* mouse = nullptr;
    CTextDraw* fpsText = nullptr;
    FrameTimeGraph* graph = nullptr;
    // 25. The frame-time graph and the frame-rate text.
    auto destroyFrameWidgets = [&] {
        SetFrameTimeGraph(nullptr);
        SetFrameRateText(nullptr);
        delete graph;
        delete fpsText;
        graph = nullptr;
        fpsText = nullptr;
    };
    // 13. The resource caches; a give-up goes straight to the teardown.
    if (CacheImages() && CacheTextures() && CacheObjects()) {
        // 14.
        if (g_vrMode)
            SetCockpitEnabled(1);

        // 15. The mouse cursor (the hot-spot table holds one pair per image). Images 1 to 4
        // are the drag-and-drop cursors of the effects 1 (no drop), 2, 4 and 8.
        static const char* const kCursor[] = {
            "images/int_mouse_pointer.png", "images/int_mouse_drag_no.png", "images/int_mouse_drag_2.png",
            "images/int_mouse_drag_4.png", "images/int_mouse_drag_8.png", nullptr};
        static const char* const kCursorHiRes[] = {
            "images/int_mouse_pointer_hidpi.png", "images/int_mouse_drag_no_hidpi.png",
            "images/int_mouse_drag_2_hidpi.png", "images/int_mouse_drag_4_hidpi.png",
            "images/int_mouse_drag_8_hidpi.png", nullptr};
        static const float kHotSpots[10] = {0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0};
        const bool bigScreen = GetHMDXSize() >= 2001 && GetHMDYSize() > 1200;
        mouse = new GMouse(!g_vrMode && bigScreen ? kCursorHiRes : kCursor, kHotSpots);
        mouse->SetCursor(0);
        SetMouseCursorWidget(mouse);

        // 16. The frame-rate text, hidden.
        fpsText = new CTextDraw("", nullptr, nullptr, 0, 0, 16);
        fpsText->SetVisible(0);
        if (g_vrMode)
            fpsText->SetPos(512, 512);
        if (g_vrMode || bigScreen)
            fpsText->SetFontSize(48);
        SetFrameRateText(fpsText);

        // 17. The frame-time graph; head tracking.
        graph = new FrameTimeGraph(200, 100.0f, 10.0f, 0.1f, 0.7f, 0.1f);
        SetFrameTimeGraph(graph);
        StartHMDTracking();

        // 18. The physics worker threads, between two ticks.
        ProgressTick(__FILE__, __LINE__);
        engine->GetEngine().SetNumWorkerThreads(g_startup.physicsThreads);
        // The collision-mesh display ("-o") before any object definition is read.
        SetCollisionMeshDisplay(g_startup.collisionDisplay != 0);
        ProgressTick(__FILE__, __LINE__);

        // 19. The client engine's set-up.
        if (engine->Init(g_startup.preloadResources)) {
            // 20. Every hook is installed by now.
            ProgressTick(__FILE__, __LINE__);
            CheckStartupHooks();
            if (g_vrMode) {
                printf("GetUIXSize() = %f\n", 800.0);
                printf("GetUIYSize() = %f\n", 500.0);
                printf("GetHMDXSize() = %d\n", GetHMDXSize());
                printf("GetHMDYSize() = %d\n", GetHMDYSize());
                printf("GetHMDXViewport() = %d\n", GetHMDXViewport());
                printf("GetHMDYViewport() = %d\n", GetHMDYViewport());
                printf("GetHMDWidth() = %d\n", GetHMDWidth());
                printf("GetHMDHeight() = %d\n", GetHMDHeight());
                printf("GetXSize() = %d\n", iupkrGetScreenWidth());
                printf("GetYSize() = %d\n", iupkrGetScreenHeight());
            }
            // 21.
            startupBatch.End();
            EndStartupSettingsHold();
            g_quitFlag = 0;
            if (g_startup.demoName) {
                // 22. Demo mode: the recorded scene, loaded without loading screens.
                if (!StartPlayback("1.battle.rec", 60, 1, 0, 0)) {
                    // A tick asked to stop while the scene loaded: only the widgets and the
                    // engine go.
                    destroyFrameWidgets();
                    delete engine;
                    SetEventReceiver(nullptr);
                    return 0;
                }
                EndPlayback(1);
                removeIntro();
                RaiseDemoModeEvent();
                GameLoop();
                EndPlayback(1);
            } else {
                // 23. A test-bed script runs in place of the main loop.
                char testbed[128] = "";
                GetIniFuncs()->GetString("Testbed", "file", "", testbed, sizeof(testbed), "config.ini");
                if (testbed[0]) {
                    removeIntro();
                    PrepareTestbed(engine->GetNetClient());
                    LuaRunFile(g_luaState, testbed);
                    lua_settop(g_luaState, 0);
                } else {
                    // 24. The normal start: from here on the scripts drive the game.
                    ProcessEvent("START");
                    removeIntro();
                    GameLoop();
                }
            }
        }
        // 25.
        destroyFrameWidgets();
    }
    startupBatch.End();  // a start that gave up leaves its sets to the quit's write
    removeIntro();

    // 26. Teardown, in order; what it saves goes out in one write (in a run of the game main,
    // with what the drivers save when the supervisor goes).
    BeginQuitSettingsHold();
    IniSaveBatch teardownBatch;
    ClearSectorBackground();
    DestroyInventoryItemManager();
    ReleaseCachedTextures();
    ReleaseCachedImages();
    SetMouseCursorWidget(nullptr);
    delete mouse;
    if (g_fxInfoDatabase)
        g_fxInfoDatabase->Clear();
    GetObjectManager()->Clear();
    ParameterTableLoader::DestroyAll();
    if (g_supervisor) {
        g_supervisor->FreeSoundTable();
        g_supervisor->ShutdownSound();  // the driver's output closes before the samples go
        g_supervisor->FreeSoundSamples();
    }
    GetInputDriver()->Shutdown();
    // 27. The client engine (it closes the Lua state).
    delete engine;
    SetEventReceiver(nullptr);
    // 28.
    ShutdownGameSubsystems();
    FreeMeshCache();
    OBBShutdown();
    GameLog* log = SetGameLog(nullptr);
    delete log;
    if (g_vrMode)
        HMDThreadHandover();
    return 0;
}
