// The game's configuration variables: the client table (render detail, sound, HUD, chat
// channel filters, flight and aiming switches, shadow tuning) and the server table
// (sFriendlyFire), their settings with start values, change reactions and save flags, the
// user-file save, and the script functions Game.GetCVar, Game.SetCVar, Game.GetServerCVar and
// Game.SetServerCVar.
//
// Every setting is one program-wide value; a table entry only points at it, so engine code
// reads the field directly (g_gameSettings.fov) and the console, the user file and the
// scripts change it by name.
#pragma once

#include <cstdint>

#include "zr/console/cvars.h"

// The client table's settings, with their start values (the values before the user file is
// read). update_k is the object layer's own setting (g_update_k, oe/whxmobject.h).
struct GameSettings {
    float snd_vel = 3000.0f;
    float fov = 75.0f;
    int32_t rHiRezBK = -1;  // -1: no visual-quality preset chosen yet
    int32_t rDoFogBlobs = 1;
    int32_t rDoEffects = 3;
    int32_t rDoSpaceJunk = 2;
    float rSceneLODBias = 1.0f;
    float rDistanceLODBias = 0.0f;
    int32_t rRenderStationInMenu = 1;
    int32_t rRenderStationInLoginMenu = 1;
    int32_t rRenderStationInPDAMenu = 1;
    float rStationMenuAlpha = 0.7f;
    int32_t doKeyRamp = 0;
    int32_t flymodeflag = 0;
    int32_t useGamepadInUI = 0;
    int32_t chat_filter = 1;
    float snd_mixahead = 0.2f;
    float snd_volume = 1.0f;
    float snd_musicvolume = 1.0f;
    uint32_t snd_performAudioLimiting = 1;
    float tts_volume = 1.0f;
    int32_t autoaim = 1;
    int32_t autofire = 1;
    int32_t autodock = 1;
    int32_t flightCameraMode = 0;
    float rHUDfadeout = 4.0f;
    uint32_t filterprivatemsgs = 1;
    uint32_t filtersectormsgs = 1;
    uint32_t filterhelpmsgs = 1;
    uint32_t filtergroupmsgs = 1;
    uint32_t filterguildmsgs = 1;
    uint32_t filterlongrangemsgs = 0;
    uint32_t filterchannelmsgs = 1;
    float rHUDxscale = 640.0f;
    float rHUDyscale = 480.0f;
    int32_t rTargetBoxMode = 0;
    float rForwardAimOffset = 5.0f;
    char hailmsg[kCVarStringSize] = "Hail";
    int32_t convergence = 0;
    int32_t oculusuiwidth = 1536;
    int32_t nShowNetQualReport = 0;
    int32_t rdozprepass = 0;
    int32_t stopshipinuimode = 1;
    float controlresponse = 1.0f;
};
extern GameSettings g_gameSettings;

// The shadow renderer's settings that the shadow names reach once
// RegisterShadowConfigVariables has run. The cascade distances are four; the variables
// rcasecadistance0..2 name the first three.

// The server table's one setting: friendly fire allowed (0: hits between friendly players'
// objects do nothing).
extern int32_t g_sFriendlyFire;

// Values derived from the variables by their change reactions and by the visual-quality
// presets.
extern int32_t g_sceneLODLevel;      // 0..19, start 19
extern float g_sceneLODOffset;       // start 0
extern int32_t g_distanceLODLevel;   // 0..19, start 19
extern uint32_t g_sndMixAheadSamples;  // the mixer's mix-ahead in samples
// The mixer's output sample rate, which the mix-ahead samples are computed from.
extern uint32_t g_sndOutputRate;

// The level-of-detail tables: scene T[i] = 10^(8 (19 - i) / 19), from 1e8 down to 1;
// distance D[i] = 3 - 3i / 19, from 3 down to 0.
constexpr int kLODLevels = 20;
extern const float g_sceneLODTable[kLODLevels];
extern const float g_distanceLODTable[kLODLevels];
// The largest level i in 1..19 with bias <= table[i] (tested from 19 down), 0 when none.
int SceneLODLevelOf(float bias);
int DistanceLODLevelOf(float bias);
// (19 - level) * 4 / 19.
float SceneLODOffsetOf(int level);

// The two tables (null before CreateConfigVariableTables and after FreeConfigVariableTables).
ConsoleVars* GetClientVariableTable();
ConsoleVars* GetServerVariableTable();
// Points the client table at another table (the caller keeps it); FreeConfigVariableTables
// clears the pointer again.
void SetClientVariableTableInUse(ConsoleVars* table);

// Creates the empty client and server tables (the game's subsystem set-up, before anything
// registers).
void CreateConfigVariableTables();
// Deletes both tables (entries and names) and clears the handles (at shutdown).
void FreeConfigVariableTables();

// Registers every client variable in its order (the 25 shadow names as placeholders on one
// spare integer), then sFriendlyFire in the server table. Once, by the game routine right
// after the client engine is built.
void RegisterConfigVariables();
// Takes the 25 shadow placeholders out of the client table and registers the 19 shadow
// variables on the shadow renderer's settings (the six SSAO names are gone from then on).
// Once, in the client engine's set-up after the key bindings were loaded.
void RegisterShadowConfigVariables();
// Appends one "set" line per saved client variable to the file. 0 when it was written, -1
// (logged) when it cannot be opened, written or closed, or no client table exists.
int SaveConfigVariables(const char* path);

// The auto-aim toggle limiter of the autoaim variable and the toggleautoaim command: two
// changes within one second pass, a third is put back (with the log line "Auto aim may be
// toggled in %.02f seconds.") until one second after the second. An accepted change raises
// the script event named by event.
void LimitAutoAimToggle(const char* event);

