// The main loop and the frame tick.
#include "client/loop/gameloop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/engine/clientengine.h"
#include "client/data/configvars.h"
#include "client/loop/demo.h"
#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "client/data/startupsettings.h"
#include "client/luafunctions.h"
#include "input/gamepadcursor.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "oe/objectengine.h"
#include "voicechat/voicechatevents.h"
#include "input/inputmanager.h"
#include "zr/console/command.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"

std::atomic<int> g_quitFlag{0};
int g_exitCode = 0;
std::atomic<int> g_quitSignalled{0};
DriverInfo* g_pendingVideoDriver = nullptr;
uint32_t g_minFramePeriodMs = 0;

namespace {

bool s_haveFrameEnd = false;
uint32_t s_previousFrameEnd = 0;

int ClockNow()
{
    GameClock* clock = GetClientGameClock();
    return clock ? clock->GetTime() : 0;
}

void SleepMicroseconds(uint32_t us)
{
    usleep(us);
}

}  // namespace

int GameMsgPump(int flags)
{
    if (!g_supervisor)
        return 0;
    ZRGL* driver = g_supervisor->GetVideoDriver();
    if (g_doMP.load()) {
        // The drawing interface is the first render proxy: it delivers the input that the
        // render thread queued and answers 0 once the window has gone.
        if (!driver || !driver->GameMsgPump(flags))
            return 0;
        // The render loop has ended: the window has gone, even when the quit flag that it
        // set was cleared again by the game routine's start.
        return g_renderLoopEnded.load() ? 0 : 1;
    }
    if (!driver)
        return 1;
    if (!driver->GameMsgPump(flags))
        return 0;
    // No render thread: the window's events are served here too.
    ZRGL* direct = g_supervisor->GetDirectVideoDriver();
    if (direct && !direct->RenderMsgPump(0))
        return 0;
    return 1;
}

uint32_t FramePeriodForRate(int fps)
{
    if (fps <= 0)
        return 0;
    if (fps < 5)
        fps = 5;
    return uint32_t(1000 / fps);
}

int GetMaxFramerateSetting()
{
    return GetIniFuncs()->GetInt("Kestrune", "maxframerate", 0, "config.ini");
}

void ApplyMaxFramerate(int fps)
{
    if (fps > 0 && fps < 5)
        fps = 5;
    if (fps < 0)
        fps = 0;
    // The current setting: config.ini is not rewritten, the period stays.
    if (fps == GetMaxFramerateSetting())
        return;
    GetIniFuncs()->SetInt("Kestrune", "maxframerate", fps, "config.ini");
    g_minFramePeriodMs = FramePeriodForRate(fps);
}

void ResetFrameLimiter()
{
    s_haveFrameEnd = false;
    s_previousFrameEnd = 0;
}

void LimitFrameRate(int (*nowMs)(), void (*sleepUs)(uint32_t))
{
    if (g_minFramePeriodMs == 0)
        return;
    const uint32_t now = uint32_t(nowMs());
    if (!s_haveFrameEnd) {
        s_previousFrameEnd = now;
        s_haveFrameEnd = true;
    }
    const uint32_t elapsed = now - s_previousFrameEnd;
    if (elapsed < g_minFramePeriodMs)
        sleepUs((g_minFramePeriodMs - elapsed) * 1000u);
    s_previousFrameEnd = uint32_t(nowMs());
}

void GameFrame(int present)
{
    GameClock* clock = GetClientGameClock();
    // 1. The clock.
    const float dt = clock ? clock->Update() : 0.0f;
    // 2. Input.
    if (InputManager* input = GetInputManager())
        input->Update(dt);
    // 3.
    if (g_vrMode)
        SetHMDFrameTime(dt);
    // 4. The desired speed.
    UpdateDesiredSpeed();
    // 5. The fixed simulation steps with flight control, then the states of the own objects
    // that drifted go to the server, once per frame however many steps ran.
    RunSimulationSteps();
    // 6. The frame's drawing.
    RenderGameFrame(present);
    // 7. Timers, sockets and pipes, without waiting.
    if (EventLoop* loop = GetClientEventLoop())
        loop->ProcessIO();
    // 8. Demo playback up to the clock's time.
    if (g_demoPlaying && clock && FeedDemo(clock->GetTime()))
        EndPlayback(0);
    // 9. The user configuration.
    SaveUserConfig();
    // 10. The gamepad's cursor.
    UpdateGamepadCursor(dt);
    // 11. The script's idle call.
    if (lua_State* L = g_luaState) {
        lua_getglobal(L, "OnIdle");
        if (lua_isfunction(L, -1)) {
            lua_pushnumber(L, dt);
            LuaSafeCall(L, 1, 0);
        } else {
            lua_pop(L, 1);
        }
    }
    // 12. A pending change of video driver.
    if (g_pendingVideoDriver) {
        if (!g_supervisor || !g_supervisor->SetVideoDriver(g_pendingVideoDriver)) {
            LogPrintf("Can't set video driver!\n");
            fflush(stdout);
            std::_Exit(-1);
        }
        g_pendingVideoDriver = nullptr;
    }
    // 13. The voice-chat events.
    PumpVoiceChatEvents();
    // 14.
    if (g_vrMode)
        PollHMD();
    // 15. The frame-rate limit.
    LimitFrameRate(&ClockNow, &SleepMicroseconds);
}

namespace {

void OnQuitSignal(int sig)
{
    if (g_quitSignalled.exchange(1) != 0) {
        // The second request: the default action, at once.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    g_quitFlag = 1;
}

bool QuitRequested()
{
    if (g_quitSignalled.load())
        g_quitFlag = 1;
    return g_quitFlag.load() != 0;
}

}  // namespace

void InstallQuitSignalHandlers()
{
    static_assert(std::atomic<int>::is_always_lock_free, "the signal handler writes the flags");
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void GameLoop()
{
    while (GameMsgPump(0) && !g_leaveLoopFlag.load() && !QuitRequested())
        GameFrame(1);
    g_leaveLoopFlag = 0;
}

// ---- Script functions ----

// Game.Quit (exit code, default 0): the code becomes the program's exit status.
int LuaGameQuit(lua_State* L)
{
    g_exitCode = LuaOptInt(L, 1, 0);
    g_quitFlag = 1;
    return 0;
}

// Game.SetMaxFramerate (frames per second, plain): a value that is not a number reads as 0 (no
// cap), as does a negative one; one beyond the integer range is held at its end.
int LuaGameSetMaxFramerate(lua_State* L)
{
    const lua_Number n = lua_tonumber(L, 1);
    int fps = 0;
    if (n >= double(INT_MAX))
        fps = INT_MAX;
    else if (n > 0)
        fps = int(n);
    ApplyMaxFramerate(fps);
    return 0;
}

int LuaGameGetMaxFramerate(lua_State* L)
{
    lua_pushinteger(L, GetMaxFramerateSetting());
    return 1;
}

// zrinterface.SetVideoDriver (name, the topmost argument): a loaded video driver of that
// name that is not the current one becomes the pending driver; an unknown name, or the
// current driver's, leaves the pending choice as it is.
int LuaSetVideoDriver(lua_State* L)
{
    const char* name = luaL_checkstring(L, lua_gettop(L) > 0 ? lua_gettop(L) : 1);
    if (!g_supervisor)
        return 0;
    const char* current = g_supervisor->GetVideoDriverName();
    if (current && strcmp(current, name) == 0)
        return 0;
    for (DriverInfo* record : g_supervisor->GetDriverList())
        if (record && record->type == ZRDRIVER_RENDERER && record->name && strcmp(record->name, name) == 0) {
            g_pendingVideoDriver = record;
            break;
        }
    return 0;
}

// zrinterface.SetAudioDriver (name, the topmost argument): a sound driver record of that
// name that is not the current one becomes the sound driver at once; when the switch fails
// the program ends. Without an argument it raises the error of argument 1.
int LuaSetAudioDriver(lua_State* L)
{
    const char* name = luaL_checkstring(L, lua_gettop(L) > 0 ? lua_gettop(L) : 1);
    if (!g_supervisor)
        return 0;
    for (DriverInfo* record : g_supervisor->GetDriverList()) {
        if (!record || record->type != ZRDRIVER_SOUND || !record->name || strcmp(record->name, name) != 0 ||
            record == g_supervisor->GetCurrentSoundDriverInfo())
            continue;
        if (!g_supervisor->SetSoundDriver(record)) {
            LogPrintf("Can't set audio driver!\n");
            fflush(stdout);
            std::_Exit(-1);
        }
        break;
    }
    return 0;
}

int LuaZRSaveCfg(lua_State*)
{
    MarkUserConfigDirty();
    return 0;
}
