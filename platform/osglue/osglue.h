// Our own small stand-ins for the desktop-system services the reference renderer was first
// written against: the system version probe, the display services (mode list, transfer
// tables, system cursor) and the renderer information (video memory). Each answers from
// what this system offers, or from values that tests inject.
#pragma once

#include <cstdint>

// ---- System version ----
// Four-character selectors.
constexpr uint32_t OSFourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}
inline constexpr uint32_t kOSSelectorSystemVersion = OSFourCC("sysv");
inline constexpr int32_t kOSSelectorUnknown = -5551;
// The version this system reports: a current one, so no old-system workaround applies.
inline constexpr int32_t kOSSystemVersion = 0x1099;
// 0 and *response filled for a known selector; kOSSelectorUnknown otherwise.
int32_t OSGestalt(uint32_t selector, int32_t* response);

// ---- Display services ----
struct OSDisplayMode {
    int width;
    int height;
    int bpp;
    double refresh;
};
// The main display's available modes (at most capacity); -1 when the display answers none.
// Injected modes take the place of the display's own.
int OSDisplayAvailableModes(OSDisplayMode* out, int capacity);
// Tests: a mode list to answer instead of the display's (count 0: the display's again;
// count -1: the display answers none).
void OSDisplayInjectModes(const OSDisplayMode* modes, int count);
// The main display's bounds; false when there is no display.
bool OSDisplayBounds(int* width, int* height);
// The current display mode's bits per pixel, -1 when unknown.
int OSDisplayCurrentDepth();

// Transfer tables (gamma), floats 0..1. Where the display has a ramp of the same size they
// go to it; the last tables set are kept in memory either way and are what is read back
// (before any: the display's ramp, or a linear table without one). Answers the entry count.
int OSDisplayGetTransfer(float* red, float* green, float* blue, int capacity);
void OSDisplaySetTransfer(const float* red, const float* green, const float* blue, int count);
// Back to the display's own settings (forgets the recorded tables).
void OSDisplayRestoreColorSettings();

// The system cursor over the main display.
void OSDisplayHideCursor();
void OSDisplayShowCursor();
bool OSDisplayCursorHidden();

// ---- Renderer information ----
// Records the renderer information of the current GL context (call it while a context of
// the main display is current). Bytes of video memory of the largest accelerated renderer
// recorded; 0 when none is accelerated. The environment variable KR_TEST_VIDEO_MEMORY (bytes)
// stands in for the renderer's answer when it is set.
void OSRecordRendererInfo();
uint64_t OSMaxAcceleratedVideoMemory();
