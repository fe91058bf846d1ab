// The start-up settings and the game main's rendering flags.
#include "client/data/startupsettings.h"

StartupSettings g_startup;
std::atomic<int> g_doMP{0};
std::atomic<int> g_renderLoopEnded{0};
