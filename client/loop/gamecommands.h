// The game's console commands: the typed-in commands dump, set, query, msg and time; the
// built-in commands that key bindings and scripts use to fly and operate the ship (Throttle,
// Activate, the menu toggles, the weapon-group selectors, head look); the screenshot writer;
// and the Game functions through which the scripts add commands and set the state the
// commands work on.
#pragma once

#include <cstdint>

#include "zr/console/command.h"

// A command bound to an analog axis: Execute stores (state + 1000) / 2000 into the float it
// points at, so that the axis range -1000..1000 becomes 0..1; a null pointer does nothing.
class AnalogEvent : public BaseEvent {
public:
    AnalogEvent(const char* name, float* value);
    void Execute(int state, const CommandWords& words) override;

    float* value;
};

// ---- the commands' program-wide state ----
// 0..1, written only by the Throttle command.
extern float g_throttle;
// Sent by Activate; set by Game.SetJumpDest.
extern int32_t g_jumpDestination;
// Set by Game.SetCurrentSector; written into demo recordings.
extern int32_t g_currentSector;
// (The radar ranges that Game.SetControlledShip sets are the radar's own, radar/radarmodel.h.)

// Registers dump, set, query, msg and time (in this order, each a CommandFunc with a null
// user argument). The game's subsystem set-up calls it first of all its commands.
void RegisterGameCommands();

// Creates the built-in commands in their order (Throttle, Activate, ConsoleToggle, Quit,
// Help, nav, Jettison, +TopList, -TopList, CharInfo, toggleinventory, FlyModeToggle,
// toggleautoaim, toggleautofire, Weapon1, Weapon2, Missile1..3, Mine1, Weapon3..6, and
// +VRLook / -VRLook only while simulated VR is on). Once, by the client engine's set-up after
// the input callbacks are installed.
void RegisterBuiltinCommands();

// The console commands' bodies (the callbacks of RegisterGameCommands).
void DumpCommand(const CommandWords& words, void* arg);
void SetCommand(const CommandWords& words, void* arg);
void QueryCommand(const CommandWords& words, void* arg);
void MsgCommand(const CommandWords& words, void* arg);
void TimeCommand(const CommandWords& words, void* arg);

class EncodeBuffer;
class InventoryItemIF;
// Activate's energy level of a ship item: its energy fraction x 255, truncated and clamped to
// 0..255; 0 for another kind of item or when the ship information cannot be had.
int ActivationLevel(InventoryItemIF* item);
// The activation request as the server reads it: event type 20 (code table 2), the level and
// the jump destination (plain values).
void WriteActivateEvent(EncodeBuffer& event, int level, int32_t destination);

// Writes the video driver's frame buffer to path as a PNG image (the current mode's width and
// height, 24 bits per pixel, rows flipped for the drivers whose name begins with 'O'). 0 when
// there is no driver or no frame buffer (nothing is written), else the writer's result.
int SaveScreenshot(const char* path);

