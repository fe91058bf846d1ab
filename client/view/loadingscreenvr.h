// The texture reload's loading screen in VR mode: drawn once per eye through the
// head-mounted display layer and presented like the game's frames.
#pragma once

// Installs both into the supervisor's loading-screen hooks (the others are kept).
void InstallLoadingScreenHMD();
