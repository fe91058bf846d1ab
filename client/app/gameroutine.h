// The game routine: the client engine with the Lua state, the settings, the start of demo
// mode, a test-bed script or the normal start, the main loop and the teardown.
#pragma once

// Runs once, on the game thread (or the main thread when single-threaded). Answers 0.
int RunGame();
