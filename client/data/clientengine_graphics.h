// The client engine's graphics defaults of a first start (or a new settings version) and the
// hardware adjustments for renderers known to need lower or allow higher settings. They work
// on the game's configuration variables by name; a variable that is not registered is read
// as -1 and its writes are dropped.
#pragma once

#include <cstdint>
#include <functional>

class ConsoleVars;

// The variables are reached through the client table (configvars.h: GetClientVariableTable).

// The current value of an int or float variable (floats truncated), -1 when not registered.
int GetConfigInt(ConsoleVars* vars, const char* name);
float GetConfigFloat(ConsoleVars* vars, const char* name);
// Sets the variable from the number; nothing when not registered.
void SetConfigInt(ConsoleVars* vars, const char* name, int value);
void SetConfigFloat(ConsoleVars* vars, const char* name, float value);

// Whether the graphics defaults run: not when rHiRezBK is set (not -1) and the settings
// version is already 4.
bool GraphicsDefaultsNeeded(ConsoleVars* vars, int version);

// The hardware adjustments. query answers the renderer's text for a key ("hardwaredesc",
// "GL_RENDERER"; null when none), driverName is the selected video driver's name, forceHQ
// the config.ini key of that name.
void ApplyHardwareAdjustments(ConsoleVars* vars, const std::function<const char*(const char*)>& query,
                              const char* driverName, int forceHQ);

// The fog blobs after the bindings loaded: rDoFogBlobs still -1 becomes 1 with 256 MB or
// more of video memory, else the value it had before.
void ResolveFogBlobs(ConsoleVars* vars, int previous, uint32_t videoMemory);
