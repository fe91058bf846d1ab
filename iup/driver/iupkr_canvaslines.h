// The canvas's text-described lines ("CANVASLINES") and the mouse-button status string that
// every widget of the driver passes to its button and motion callbacks.
#pragma once

#include <cstdint>
#include <vector>

// One straight segment of a "CANVASLINES" text: placed at (x, y), sized (w, h) (the step,
// lengthened by the line width along its direction), with its width, colour (0..1) and the
// render flags (33 opaque or 3 alpha-blended, OR 0xc).
struct IupkrCanvasSegment {
    float x, y, w, h;
    float width;
    float color[4];
    unsigned flags;
};

// The segments of a "CANVASLINES" text whose points are relative to (originX, originY).
// Tokens end at "-", ";" or the end: "c<r>,<g>,<b>,<a>" opaque colour, "a<r>,<g>,<b>,<a>"
// blended colour, "w<n>" width, "<x>,<y>" a point; a point token ending in ";" ends the
// polyline. Malformed tokens are skipped. Null or empty: none.
std::vector<IupkrCanvasSegment> iupkrParseCanvasLines(const char* text, float originX, float originY);

// Writes the 17-character status string of a button code OR modifier flags (and its zero)
// into buffer (at least 18 bytes): S C 1 2 3 4 5 6 7 8 9 A B U D L J, a blank where a flag is
// clear.
void iupkrButtonStatus(char* buffer, uint32_t flags);
