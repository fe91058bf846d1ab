// The start-up settings of the command line and config.ini's start-up keys, and the game
// main's rendering flags, read by every part of the client (set by the game main).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// The start-up settings (each with the value it has before the command line is parsed).
struct StartupSettings {
    int preloadResources = 0;                 // "-c"; key cache_resources
    std::optional<std::string> demoName;      // "-d"; key firsttime
    int demoLoopRequest = 0;                  // "-d" with "f" as third character
    int collisionDisplay = 0;                 // "-o"
    std::optional<std::string> password;      // "-p"
    std::optional<std::string> signup;        // "-s"
    std::optional<std::string> username;      // "-u"
    int64_t fixedTimestep = 0;                // "-t"; key fixed_timestep (ms per frame, 0 real time)
    int32_t logLevel = 0;                     // "-v"
    int multithreaded = 0;                    // "-mp"; key multithreaded; the renderer's name
    int noVR = 0;                             // "-noVR"
    int32_t physicsThreads = 4;               // "-oe"; key oethreads
    int32_t maxShaderLights = 32;             // "-maxshaderlights"
    int ovrMSAA = 1;                          // key ovrMSAA
    int fakeVR = 0;                           // key fakevrmode
    int mpGiven = 0;                          // "-mp" was on the command line
    int preloadGiven = 0;                     // "-c" was on the command line
};
extern StartupSettings g_startup;

// Whether the drivers are driven from a render thread (the multithreaded path).
extern std::atomic<int> g_doMP;
// Set when the render loop of the multithreaded path has ended.
extern std::atomic<int> g_renderLoopEnded;
