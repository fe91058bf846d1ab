// The user configuration's save: the flag a changed user setting sets, and the rewrite of the
// user file "whxm.cfg" (aliases, binds, variables) once the bindings were loaded.
#pragma once

#include <cstdint>

class InputManager;

// 1 when a user setting changed since the last save.
extern uint8_t g_userConfigDirty;

void MarkUserConfigDirty();
// When dirty: clears the flag and, once the bindings were loaded, rewrites "whxm.cfg".
void SaveUserConfig();
// Writes the user file (aliases, binds, variables) through a temporary file in its folder that
// is renamed over it after the last line; on failure the old file stays, the temporary file is
// removed and the failure is logged. 1 when written.
int WriteUserConfig(InputManager* input, const char* path);
// The number of times SaveUserConfig has written the file (for the report and the tests).
extern uint32_t g_userConfigSaves;
