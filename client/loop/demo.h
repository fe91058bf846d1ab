// Demo recording and playback.
//
// A demo is a recording of what the server sent to the client: the scene when recording
// began, then every game event, object arrival, removal and update with its game-clock time.
// Playback rebuilds the scene and feeds the recorded events to the event receiver (the client
// engine) at their times; with a fixed time step it is also the program's benchmark.
//
// The demo file (all integers little-endian):
//   header        u32 start time (game-clock ms), u32 sector id (0 is read as 200),
//                 u16 the recording client's own node id (not used by playback)
//   scene block 1 u32 count, then count object records (the other nodes' objects)
//   scene block 2 u32 count, then count object records (the client's own objects; a type
//                 with bit 15 set is the recording player's ship)
//   event records until the end of the file
// Object record: u16 node id, u16 object id, u32 type, u32 bit count, ceil(bits / 8) bytes of
// coded state. Event record: u32 marker (skipped), u32 time, u32 kind, then by kind
//   0 game event    u32 target, u32 bit count, bytes
//   1 object add    u32 node, u32 object, u32 type, u32 bit count, bytes
//   2 object remove u32 node, u32 object
//   3 object update u32 node, u32 object, u32 bit count, bytes
//   other           nothing more (skipped)
// A state holds at most kDemoMaxStateBytes bytes; a longer one is passed over (its record is
// not played). A file whose header or scene blocks are cut short is refused before anything
// changes; an event record cut short ends the demo. No length read from the file makes the
// reader go past the file's end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "client/view/framerender.h"

constexpr int kDemoMaxStateBytes = 2048;
// The own node id playback gives the object engine, so that no recorded node is local.
constexpr uint16_t kDemoNodeID = 32765;
// The sector a demo recorded in sector 0 plays in.
constexpr int32_t kDemoDefaultSector = 200;
// The fixed step of fast-forwarding, in ms.
constexpr int kDemoFastForwardStepMs = 64;

// g_demoPlaying, set while a demo plays, is the frame render's (client/view/framerender.h).
// The current sector id is g_currentSector (client/loop/gamecommands.h): set by
// Game.SetCurrentSector and by playback, written into recordings.

// Starts playback of the demo file (read through the media layer). lengthMs 0 plays to the
// end; quiet skips the loading screen, the sector background and the events; fastForwardMs
// runs that much of the demo in 64 ms steps before the first frame; benchmark makes
// EndPlayback log the wall-clock time. Answers 0 when a progress tick asked to stop (the
// file then stays open and nothing plays), otherwise 1 (also when the file cannot be opened
// or is damaged: then nothing starts and the demo-playing flag stays clear).
int StartPlayback(const char* name, int lengthMs, int quiet, int fastForwardMs, int benchmark);

// Plays every record due at the game-clock time now. 0 while the demo goes on; nonzero when
// it has ended (-1 without a demo file, at the end time, or on a game event of code 15; the
// media layer's end-of-file answer at the end of the data). With the clock frozen (fixed step
// -1) it answers 0 and reads nothing.
int FeedDemo(int now);

// Ends playback (also when none runs): the benchmark line (fixed step set, not quiet), closes
// the file, clears the camera target, leaves the turret seat, returns to camera mode 1 with the
// head look recentred, clears the object engine, puts the input back, clears the
// demo-playing flag, raises "ENDDEMO" unless quiet, and restarts the Lua collector.
void EndPlayback(int quiet);

// The name of the demo file last started ("" before the first).
const char* GetDemoFileName();

// Recording: opens the file for binary writing (nothing happens when that fails; a recording
// already running is stopped first), writes the game-clock time, the current sector id and
// the object engine's scene dump (ObjectEngine::DumpScene), and gives the file to the network
// client, which appends one record for everything it then delivers. 1 when recording, 0 when
// the file cannot be made.
int StartRecording(const char* name);
// Closes the recording file and takes it away from the network client (nothing when not
// recording).
void StopRecording();
bool IsRecording();

