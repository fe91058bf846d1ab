// The user interface's part of the texture reload's loading screen: the default font's pages
// made again before the screen writes, and its texts drawn with the default font.
#pragma once

// Installs both into the supervisor's loading-screen hooks (the others are kept).
void InstallLoadingScreenText();
