// The game main and start-up.
#include "client/app/gamemain.h"
#include "client/view/loadingscreenvr.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "addons/addonmanager.h"
#include "backgrounds/background.h"
#include "client/view/camera.h"
#include "client/data/chatfilter.h"
#include "client/view/cinematics.h"
#include "client/engine/clientengine.h"
#include "client/view/cockpit.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/loop/gamecommands.h"
#include "client/loop/gameloop.h"
#include "client/app/gameroutine.h"
#include "client/view/hmd.h"
#include "client/loop/progresstickers.h"
#include "client/loop/starthooks.h"
#include "client/view/turret.h"
#include "commonlua/lallocprof.h"
#include "commonlua/luastate.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/iuplua5/iupkr_ui.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "items/inventoryitemmanager.h"
#include "radar/radarcommands.h"
#include "radar/radartypes.h"
#include "zr/console/command.h"
#include "zr/events/gameclock.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxlines.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxparticles.h"
#include "zr/fx/fxpgroups.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/renderlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/loadingtext.h"
#include "zr/zriface/sndlistrenderer.h"
#include "zr/zriface/zricon.h"


namespace {

const char* const kSection = "Kestrune";
const char* const kConfig = "config.ini";

int ConfigInt(const char* key, int def)
{
    return GetIniFuncs()->GetInt(kSection, key, def, kConfig);
}

// The game thread's finished signal and the second mutex and condition pair.
struct ThreadSync {
    std::mutex mutex;
    std::condition_variable cond;
    int finished = 0;
    std::mutex mutex2;
    std::condition_variable cond2;
};
ThreadSync* s_threadSync = nullptr;

// Wipes a text in the argument vector in place.
void WipeArgument(char* arg)
{
    if (!arg)
        return;
    volatile char* p = arg;
    while (*p)
        *p++ = 0;
}

}  // namespace

void ParseCommandLine(int argc, char** argv)
{
    g_startup = StartupSettings();
    // The arguments are examined from copies, so that a value wiped from the vector (the
    // password) is still examined in its own right as the parse requires.
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++)
        args.emplace_back(argv[i] ? argv[i] : "");
    auto next = [&](int i) -> const std::string* { return i + 1 < argc ? &args[size_t(i) + 1] : nullptr; };

    for (int i = 0; i < argc; i++) {
        const std::string& a = args[size_t(i)];
        if (a.empty() || a[0] != '-')
            continue;
        if (a == "-mp") {
            g_startup.multithreaded = 1;
            g_startup.mpGiven = 1;  // and on to the one-letter switches, where it matches nothing
        } else if (a == "-doVR") {
            continue;
        } else if (a == "-noVR") {
            g_startup.noVR = 1;
            continue;
        } else if (a == "-oe") {
            if (const std::string* v = next(i))
                g_startup.physicsThreads = atoi(v->c_str());
            i++;
            continue;
        } else if (a == "-maxshaderlights") {
            if (const std::string* v = next(i))
                g_startup.maxShaderLights = atoi(v->c_str());
            i++;
            continue;
        } else if (a == "-maxnearestlights") {
            i++;
            continue;
        }
        const char c = a.size() > 1 ? a[1] : 0;
        const std::string* v = next(i);
        switch (c) {
        case 'c':
            g_startup.preloadResources = 1;
            g_startup.preloadGiven = 1;
            break;
        case 'd':
            g_startup.demoName = v ? std::optional<std::string>(*v) : std::nullopt;
            if (a.size() > 2 && a[2] == 'f')
                g_startup.demoLoopRequest = 1;
            i++;
            break;
        case 'o':
            g_startup.collisionDisplay = 1;
            break;
        case 'p':
            g_startup.password = v ? std::optional<std::string>(*v) : std::nullopt;
            if (v)
                WipeArgument(argv[i + 1]);  // read but not consumed
            break;
        case 's':
            g_startup.signup = v ? std::optional<std::string>(*v) : std::nullopt;
            i++;
            break;
        case 't':
            if (v)
                g_startup.fixedTimestep = atoll(v->c_str());
            i++;
            break;
        case 'u':
            g_startup.username = v ? std::optional<std::string>(*v) : std::nullopt;
            break;
        case 'v':
            if (v)
                g_startup.logLevel = atoi(v->c_str());
            i++;
            break;
        default:
            break;
        }
    }
    for (std::string& s : args)
        std::fill(s.begin(), s.end(), '\0');

    // The start-up keys.
    g_startup.multithreaded = ConfigInt("multithreaded", g_startup.mpGiven ? 1 : 0) != 0;
    {
        // Each worker is a thread: a count no machine runs falls back to the default (4, or
        // the command line's value when that is in range).
        constexpr int kMostPhysicsThreads = ObjectEngine::kMostWorkerThreads;
        if (g_startup.physicsThreads < 0 || g_startup.physicsThreads > kMostPhysicsThreads) {
            LogPrintf("-oe %d is out of range (0 to %d); using 4.\n", g_startup.physicsThreads, kMostPhysicsThreads);
            g_startup.physicsThreads = 4;
        }
        const int threads = ConfigInt("oethreads", g_startup.physicsThreads);
        if (threads < 0 || threads > kMostPhysicsThreads)
            LogPrintf("config.ini: oethreads=%d is out of range (0 to %d); using %d.\n", threads,
                      kMostPhysicsThreads, g_startup.physicsThreads);
        else
            g_startup.physicsThreads = threads;
    }
    g_startup.ovrMSAA = ConfigInt("ovrMSAA", 1) != 0;
    {
        // 0 runs on real time, a positive step advances the game clock by that much a frame;
        // anything else keeps the command line's value (or 0).
        if (g_startup.fixedTimestep < 0) {
            LogPrintf("-t %lld is out of range (0 or more); using 0.\n", (long long)g_startup.fixedTimestep);
            g_startup.fixedTimestep = 0;
        }
        const int step = ConfigInt("fixed_timestep", int(g_startup.fixedTimestep));
        if (step < 0)
            LogPrintf("config.ini: fixed_timestep=%d is out of range (0 or more); using %lld.\n", step,
                      (long long)g_startup.fixedTimestep);
        else
            g_startup.fixedTimestep = step;
    }
    if (!g_startup.preloadGiven)
        g_startup.preloadResources = ConfigInt("cache_resources", 0) != 0;
    if (ConfigInt("firsttime", 2) == 2) {
        // A settings file without the mark (damaged, or not one of ours) says so before the
        // first-start tutorial runs: its settings are lost, not silently replaced.
        struct stat st;
        if (stat(kConfig, &st) == 0 && st.st_size > 0)
            LogPrintf("%s: no [%s] firsttime setting could be read from it (a damaged file?); starting as a first "
                      "start with the tutorial\n",
                      kConfig, kSection);
        g_startup.demoName = "tutorial";
    }

    g_fixedtimestep = g_startup.fixedTimestep;
    g_loglevel = g_startup.logLevel;
}

void InitGameSubsystems()
{
    // 1. The console commands, in registration order.
    RegisterGameCommands();
    RegisterRadarCommands();
    RegisterSoundCommands();
    InstallSoundListOverlay();
    InstallLoadingScreenText();
    InstallLoadingScreenHMD();
    InstallSceneHooks();
    InstallCockpitShadowHooks();
    InstallDebugDrawIcon();
    new CommandFunc("alias", &CommandProcessor::AliasCommandFunc, nullptr);
    // 2. The configuration-variable tables.
    CreateConfigVariableTables();
    // 3.
    // The global subsystems, created and published in this order.
    if (!g_fxInfoDatabase)
        g_fxInfoDatabase = new FXInfoDatabase;
    if (!g_fxManager)
        g_fxManager = new FXManager;
    FXSetEffectQualitySource(&g_gameSettings.rDoEffects);
    if (!g_commandProcessor)
        g_commandProcessor = new CommandProcessor;
    GetInventoryItemManager();
    CreateLuaAllocationProfile();
    CreateFXParticleMeshes();
    CreateFXNameMap();
    CreateParticleSpriteBatch();
    InitDialogLists();
    InstallGameToolkitHooks();  // the toolkit's modal popups run frames through the main loop
    iupkrCreateTables();
    iupkrInstallDriver();
    // The Lua state opens the user interface as its last step (and ResetIup reopens it).
    InstallLuaUserInterface();
    GetObjectManager();
    GetAddOnManager();
    CreateRenderLayer();
    CreateRadarTypeTable();
}

void ShutdownGameSubsystems()
{
    // The global subsystems, released in this order.
    ShutdownTurretSeats();
    ReleaseCameraTarget();
    StopCinematic();
    DestroyRadarTypeTable();
    FreeChatFilter();
    DestroyRenderLayer();
    DestroyAddOnManager();
    DestroyObjectManager();
    iupkrDestroyTables();
    InstallToolkitHostHooks({});
    FreeDialogLists();
    DestroyParticleSpriteBatch();
    DestroyFXNameMap();
    DestroyFXParticleMeshes();
    DestroyLuaAllocationProfile();
    DestroyInventoryItemManager();
    // The command processor, with all its commands.
    delete g_commandProcessor;
    g_commandProcessor = nullptr;
    CommandProcessor::ClearEvents();
    DestroyAllTrailLines();
    delete g_fxManager;
    g_fxManager = nullptr;
    FXSetEffectQualitySource(nullptr);
    delete g_fxInfoDatabase;
    g_fxInfoDatabase = nullptr;
    AFont::ReleaseDefaultFont();
    FreeConfigVariableTables();
    ResetBackgroundRenderTargets();
}

int StartEngine()
{
    InitGameSubsystems();
    SetLogMessageTable(g_LogMessages, kLogMessageCount);
    if (g_fxInfoDatabase->GetEntryCount() == 0)
        g_fxInfoDatabase->Load("dat/effects.dat");
    g_maxShaderLights = g_startup.maxShaderLights;
    new ZRSupervisor();  // loads the plug-ins from drivers/ and publishes itself
    return 1;
}

int OpenGameWindow()
{
    if (!g_supervisor || !g_supervisor->OpenWindow("Kestrune")) {
        // The cause first, where it is known: no renderer at all (a renderer that could not
        // start has given the window layer's reason itself).
        if (g_supervisor && g_supervisor->GetRendererRecordCount() == 0) {
            fputs("no renderer plug-in in drivers/\n", stderr);
            printf("no renderer plug-in in drivers/\n");
        }
        fputs("Fatal Error: Couldn't open window.\n", stderr);
        printf("Fatal Error: Couldn't open window.\n");
        ShutdownGameSubsystems();
        GameLog* log = SetGameLog(nullptr);
        delete log;
        return -1;
    }
    // 2. The sound mixer.
    if (g_supervisor->GetSoundDriver())
        g_supervisor->StartSoundMixer();
    // 3. The effect table of the renderer's texture formats.
    ZRGL* gl = g_supervisor->GetVideoDriver();
    const char* pvr = gl ? gl->QueryInfo("GL_IMG_texture_compression_pvrtc") : nullptr;
    g_fxInfoDatabase->Load(pvr && !strcmp(pvr, "YES") ? "dat/effects.pvr.dat" : "dat/effects.dds.dat");
    // 4.
    if (g_vrMode) {
        BeginHMDSession(1);
        RequestHMDClear(gl);
    }
    // 5. The first intro screen while the shaders and effects are built; closing it
    // abandons the start (the ticker stays installed).
    IntroPart1ProgressTickerRT* intro = new IntroPart1ProgressTickerRT(180);
    SetProgressTicker(intro);
    if (!ProgressTick(__FILE__, __LINE__) || !g_supervisor->CompileShaders())
        return 1;
    // 6.
    SetProgressTicker(nullptr);
    delete intro;
    if (g_vrMode && g_startup.multithreaded)
        HMDThreadHandover();
    return 0;
}

void GameThreadMain()
{
    puts("Starting game thread.");
    RunGame();
    // What the routine recorded after its last frame (its teardown) goes to the render
    // thread too, which keeps replaying until this thread has finished.
    if (ZRGL_Proxy* proxy = g_supervisor ? g_supervisor->GetProxy(0) : nullptr)
        proxy->Flush();
    puts("Ending game thread.");
    if (s_threadSync) {
        std::lock_guard<std::mutex> lock(s_threadSync->mutex);
        s_threadSync->finished = 1;
        s_threadSync->cond.notify_all();
    }
}

int RunMultithreaded()
{
    ThreadSync sync;
    s_threadSync = &sync;
    const int opened = OpenGameWindow();
    if (opened != 0) {
        s_threadSync = nullptr;
        return opened;
    }
    // From here on the game thread draws into the proxies and this thread replays them into
    // the driver.
    g_supervisor->CreateRenderProxies();
    ZRGL_Proxy* proxy = g_supervisor->GetProxy(0);
    g_doMP = 1;
    g_renderLoopEnded = 0;
    std::thread game(GameThreadMain);
    auto gameFinished = [&] {
        std::lock_guard<std::mutex> lock(sync.mutex);
        return sync.finished != 0;
    };
    // The render loop: the main thread owns the renderer; it pumps the window's events and
    // replays the frames the game thread has handed over.
    while (!g_quitFlag.load()) {
        // A game routine that ended without a quit request (a test-bed script that
        // returned, a failed engine start) ends the render loop too.
        if (gameFinished())
            break;
        const int alive = proxy->RenderMsgPump(0);
        const int replayed = proxy->RenderFrame();
        if (!alive)
            break;
        // Nothing handed over yet: give the core back for a moment instead of spinning.
        if (!replayed)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    g_quitFlag = 1;
    g_renderLoopEnded = 1;
    // The game thread may be waiting for a buffer to be replayed (its frame's flush or a
    // synchronous call) before it sees the quit: keep replaying until it has finished, then
    // take what it handed over last.
    for (;;) {
        proxy->RenderFrame();
        std::unique_lock<std::mutex> lock(sync.mutex);
        if (sync.cond.wait_for(lock, std::chrono::milliseconds(1), [&] { return sync.finished != 0; }))
            break;
    }
    game.join();
    while (proxy->RenderFrame()) {
    }
    g_doMP = 0;
    s_threadSync = nullptr;
    return 0;
}

namespace {

// The settings holds of a run (see BeginStartupSettingsHold): none, the start-up's, the
// game's (no hold), the quit's, then done. Begun and ended on different threads.
enum class SettingsPhase { kNone, kStartup, kGame, kQuit, kDone };
std::mutex s_settingsMutex;
SettingsPhase s_settingsPhase = SettingsPhase::kNone;
IniSaveBatch* s_settingsHold = nullptr;

}  // namespace

void BeginStartupSettingsHold()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    if (s_settingsPhase != SettingsPhase::kNone && s_settingsPhase != SettingsPhase::kDone)
        return;
    s_settingsHold = new IniSaveBatch(IniSaveBatch::kAllThreads);
    s_settingsPhase = SettingsPhase::kStartup;
}

void EndStartupSettingsHold()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    if (s_settingsPhase != SettingsPhase::kStartup)
        return;
    delete s_settingsHold;  // writes what the start-up set
    s_settingsHold = nullptr;
    s_settingsPhase = SettingsPhase::kGame;
}

void BeginQuitSettingsHold()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    if (s_settingsPhase == SettingsPhase::kStartup) {
        // A start that never finished: what it set goes out with the quit's sets.
        s_settingsPhase = SettingsPhase::kQuit;
        return;
    }
    if (s_settingsPhase != SettingsPhase::kGame)
        return;
    s_settingsHold = new IniSaveBatch(IniSaveBatch::kAllThreads);
    s_settingsPhase = SettingsPhase::kQuit;
}

int EndQuitSettingsHold()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    if (s_settingsPhase != SettingsPhase::kQuit)
        return 1;
    const int written = s_settingsHold->End();
    delete s_settingsHold;
    s_settingsHold = nullptr;
    s_settingsPhase = SettingsPhase::kDone;
    return written;
}

int GameMain(int argc, char** argv)
{
    // What every thread sets goes to config.ini in one write when the start-up has finished.
    BeginStartupSettingsHold();
    // 1. The log.
    SetGameLog(new GameLog);
    // 2, 3, 4. Command line, keys, VR decision.
    ParseCommandLine(argc, argv);
    g_startup.fakeVR = ConfigInt("fakevrmode", 0) != 0;
    g_fakeVRMode = g_startup.fakeVR;
    g_vrMode = g_startup.noVR ? 0 : ProbeVR();
    g_simulatedVR = g_vrMode ? 1 : 0;
    g_luaVRMode = g_vrMode;
    g_luaFakeVRMode = g_startup.fakeVR;
    // 5. Engine.
    StartEngine();
    // 6. Rendering mode.
    int mp = g_startup.multithreaded;
    if (const char* name = g_supervisor->GetVideoDriverName()) {
        if (strstr(name, "DirectX11 ZRGL") || strstr(name, "OpenGL 4 ZRGL"))
            mp = 1;
    }
    mp = ConfigInt("multithreaded", mp) != 0;
    g_startup.multithreaded = mp;
    // 7. The head-mounted display flies with the fixed camera and draws the HUD on its panel.
    if (g_vrMode) {
        g_gameSettings.flightCameraMode = 0;
        g_hudProjectionMode = 2;
    }
    // 8. The report.
    puts(mp ? "Using multithreaded rendering." : "Using singlethreaded rendering.");
    printf("Using %d physics worker threads. and g_do_mp = %d\n", g_startup.physicsThreads, mp);
    puts("using other arch.");
    // 9. Run.
    int result;
    if (mp) {
        result = RunMultithreaded();
    } else {
        result = OpenGameWindow();
        if (result == 0)
            RunGame();
    }
    // 10. What the teardown and the drivers set goes out in one write, once the supervisor is
    // gone (a run that did not reach the game routine's teardown begins that hold here; one
    // whose start-up never finished writes that start-up's sets with it).
    BeginQuitSettingsHold();
    if (g_vrMode)
        ShutdownHMD();
    // 11. The supervisor.
    delete g_supervisor;
    g_supervisor = nullptr;
    EndQuitSettingsHold();
    // A run that ended through Game.Quit ends with the exit code given there.
    return result != 0 ? result : g_exitCode;
}
