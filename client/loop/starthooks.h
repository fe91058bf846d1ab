// The hooks the client installs into the layers below it at start-up, and their check: once
// the start-up has installed them, every hook is asked whether it is set, and each unset one
// is logged ("hook not installed: <name>").
#pragma once

struct HookCheck;

// The toolkit's host hooks of the game: the main loop as the nested frame loop, the mouse
// cursor widget's position as the pointer (0, 0 until it exists and has moved), and the
// scripts' head-mouse mode.
void InstallGameToolkitHooks();

// The table of every hook (count in *count), optional ones marked.
const HookCheck* StartupHooks(int* count);

// Logs each unset hook; answers the number of unset hooks that are not optional.
int CheckStartupHooks();
