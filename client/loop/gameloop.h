// The main loop and its frame tick: clock, input, the event loop's pass, the user
// configuration save, the script's OnIdle, a pending video driver switch and the frame-rate
// limit.
#pragma once

#include <atomic>
#include <cstdint>

// The frame's drawing (RenderGameFrame) and its presentation (FlipFrame).
#include "client/view/framerender.h"
// The user configuration's save (MarkUserConfigDirty, SaveUserConfig, WriteUserConfig).
#include "client/engine/userconfig.h"

struct DriverInfo;
class InputManager;

// Ends every main loop and the render loop. Set by Game.Quit and by the render loop.
extern std::atomic<int> g_quitFlag;
// The exit code given to Game.Quit (0 by default): the program's exit status.
extern int g_exitCode;
// Set by SIGINT or SIGTERM: a quit request that the loading of the game does not reset; the
// next main-loop check turns it into the quit flag.
extern std::atomic<int> g_quitSignalled;
// SIGINT and SIGTERM ask the program to quit as Game.Quit does (the loop ends, the settings
// are written, status 0); a second one ends the process at once.
void InstallQuitSignalHandlers();
// g_leaveLoopFlag, the modal-exit flag that ends the innermost running main loop, lives in the
// UI space below the client (the toolkit sets it when a modal dialog closes).
#include "zr/supervisor/scene/uispace.h"
// The video driver the next frame tick switches to (null: none).
extern DriverInfo* g_pendingVideoDriver;
// The minimum frame period in milliseconds (0: no limit).
extern uint32_t g_minFramePeriodMs;

// Frame ticks while the window is there and neither flag is set; then clears the
// leave-loop flag.
void GameLoop();
// One frame tick (the main loop passes 1).
void GameFrame(int present);

// The window's side of the supervisor's pump: the driver's game-message pump and, without
// a render thread, the window events of the renderer too. 0 when the window has gone.
int GameMsgPump(int flags);

// The frame-rate cap: GetMaxFramerateSetting reads `maxframerate` (config.ini); 1 to 4
// become 5 and 0 means no cap. ApplyMaxFramerate stores the value and sets the period.
int GetMaxFramerateSetting();
void ApplyMaxFramerate(int fps);
// The period for a frame rate, without storing it (0 for no cap).
uint32_t FramePeriodForRate(int fps);

// The frame limiter (step 15): sleeps to fill the period since the previous frame's end,
// measured on the game clock. nowMs answers the game clock; sleepUs sleeps.
void LimitFrameRate(int (*nowMs)(), void (*sleepUs)(uint32_t));
// Forgets the previous frame's end.
void ResetFrameLimiter();
