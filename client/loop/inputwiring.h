// The client's side of the input dispatch: the game clock, the event loop, the interface's
// mouse cursor, the simulated headset's head-look drag and screen mapping, and the settings
// the input manager reads, handed to the input folder.
#pragma once

// Installs every hook (idempotent).
void InstallInputHooks();

// The input hooks, then the supervisor's four input callbacks (character, key, mouse movement,
// mouse buttons) to the game's input dispatch (removed by RemoveClientInputCallbacks).
void InstallClientInputCallbacks(void* user);
