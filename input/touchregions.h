// Touch, trackpad and forcepad regions: rectangles that act as a virtual stick and button. A
// touch that starts inside a touch region presses its button command and drives its X and Y
// commands like a joystick axis pair, through an optional response curve and smoothing. The
// input manager keeps the three lists (touchregions.cpp holds its region operations); only
// touches drive regions, trackpad and forcepad regions are kept, resized, destroyed and
// released on focus loss. Game thread only.
#pragma once

#include <cstdint>

class BaseEvent;
class ZREnvelope;

// Region flags.
constexpr uint8_t kRegionRelativeX = 0x04;
constexpr uint8_t kRegionRelativeY = 0x08;
constexpr uint8_t kRegionInvertX = 0x10;
constexpr uint8_t kRegionInvertY = 0x20;
constexpr uint8_t kRegionCentre = 0x40;  // stored, no effect
constexpr uint8_t kRegionDisc = 0x80;    // thumb disc visible (only with both X and Y commands)

// The low byte of a region's curve.
enum : int {
    kRegionCurveNone = 0,
    kRegionCurveCubic = 1,
    kRegionCurveRadial = 2,
    kRegionCurveRadialCubic = 3,
    kRegionCurveEnvelope = 4,
};

constexpr int kTouchCount = 10;  // touch indexes 0 .. 9

struct TouchRegion {
    BaseEvent* xCommand = nullptr;
    BaseEvent* yCommand = nullptr;
    BaseEvent* buttonCommand = nullptr;
    BaseEvent* releaseCommand = nullptr;
    float left = 0, top = 0, right = 0, bottom = 0;
    int order = 0;
    int activeTouch = -1;  // the touch bits that own the region, -1 = none
    int id = 0;
    int active = 0;        // 1 while pressed
    int curve = 0;         // low byte: the curve; a non-zero second byte turns smoothing off
    float stickX = 0, stickY = 0;
    float lastX = 0, lastY = 0;    // last normalised touch position
    float touchX = 0, touchY = 0;  // absolute position of the owning touch
    float smoothX = 0, smoothY = 0;
    uint8_t flags = 0;

    bool Contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The touch index of a mouse event's button bits: 1-9 for the single bits 0x200 .. 0x20000,
// 0 for anything else.
int TouchIndexOfBits(unsigned bits);

// The response curve of a stick (steps 1-3 of the stick computation: invert, curve, clamp).
// envelope may be null (curve 4 then leaves the stick unchanged).
void ApplyRegionCurve(int curve, uint8_t flags, ZREnvelope* envelope, float* x, float* y);

// The program-wide touch-sensitivity envelope, or null.
ZREnvelope* GetTouchSensitivityEnvelope();
// Loads "envelope/joystick.mot" through the media layer into a new program-wide envelope and
// reports the result on standard output; a file that does not open leaves no envelope and
// prints nothing.
void LoadTouchSensitivityEnvelope();
// Releases the program-wide envelope (also done at program exit).
void ReleaseTouchSensitivityEnvelope();

// The Lua events of a touch region: the globals OnTouchPress / OnTouchRelease (region id,
// x, y) through the protected call, when they are functions.
void OnTouchPress(int id, float x, float y);
void OnTouchRelease(int id, float x, float y);
