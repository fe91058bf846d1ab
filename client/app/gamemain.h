// The game main: the log, the command line and the start-up keys of config.ini, the VR
// decision, the global subsystems and console commands, the supervisor with its driver
// plug-ins, the choice of single- or multithreaded rendering, the window, and the game
// routine on the main thread or on a game thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// The start-up settings g_startup and the flags g_doMP and g_renderLoopEnded.
#include "client/data/startupsettings.h"

// The game thread's state: the mutex, condition and finished flag it sets as its last act.
struct GameThreadState;

// Runs the game; the process's exit status (0 normal, -1 no window, 1 set-up abandoned).
int GameMain(int argc, char** argv);

// Resets g_startup, parses the arguments, then reads the start-up keys of config.ini. A
// password given with "-p" is wiped from the argument vector as soon as it is read, so
// that it no longer shows in the process list.
void ParseCommandLine(int argc, char** argv);

// The console commands and the global subsystems of the game; undone by
// ShutdownGameSubsystems at the end of the game routine.
void InitGameSubsystems();
void ShutdownGameSubsystems();

// InitGameSubsystems, the message catalogue and the supervisor (which loads the driver
// plug-ins beside the program). Always 1.
int StartEngine();

// 0 when the window is open and the renderer is ready, -1 when the window cannot be opened.
int OpenGameWindow();

// The multithreaded path: window, render proxies, game thread, and the render loop on the
// calling (main) thread, which replays the first proxy into the driver.
int RunMultithreaded();
void GameThreadMain();

// The settings a run writes reach config.ini twice: once when the start-up has finished and
// once when the program has shut down. GameMain holds the sets of every thread (the driver
// plug-ins' on the render thread too) from its start; RunGame ends that hold once its set-up
// is done (EndStartupSettingsHold) and begins the one of the quit when its teardown begins
// (BeginQuitSettingsHold), which GameMain ends after the supervisor and its plug-ins are gone.
// Between the two, sets are written as they are made (the player's options at once). Outside
// a run of GameMain (RunGame driven on its own) the calls do nothing.
void BeginStartupSettingsHold();
void EndStartupSettingsHold();
void BeginQuitSettingsHold();
// 1 when what was held was written (or nothing was to be written), 0 when a write failed.
int EndQuitSettingsHold();
