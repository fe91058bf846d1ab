/*
 * Answers the UI size queries and forwards the nested loop and the pointer query to function
 * pointers that start out null, so both calls also work before anything is installed.
 */
#include "zr/supervisor/uispace.h"

#include "zr/supervisor/hmdlayer.h"

float GetUIXSize() { return g_vrMode ? 800.0f : float(GetHMDXSize()); }

float GetUIYSize() { return g_vrMode ? 500.0f : float(GetHMDYSize()); }

int GetScreenSizeCategory() { return 5; }

UIPlacementFrame AimFrame;
UIPlacementFrame VRViewFrame;

std::atomic<int> g_leaveLoopFlag{0};

namespace {
void (*s_nestedLoop)() = nullptr;
}

void SetNestedFrameLoop(void (*loop)()) { s_nestedLoop = loop; }
bool NestedFrameLoopInstalled() { return s_nestedLoop != nullptr; }

void RunNestedFrameLoop()
{
    // With no loop to consume it, a pending exit request would end the next loop early.
    if (s_nestedLoop)
        s_nestedLoop();
    else
        g_leaveLoopFlag = 0;
}

namespace {
void (*s_pointerQuery)(float*, float*) = nullptr;
}

void SetUIPointerQuery(void (*query)(float*, float*)) { s_pointerQuery = query; }
bool UIPointerQueryInstalled() { return s_pointerQuery != nullptr; }

void GetUIPointer(float* x, float* y)
{
    *x = *y = 0;
    if (s_pointerQuery)
        s_pointerQuery(x, y);
}
